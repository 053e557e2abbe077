#pragma once
// Subtotal rows over a grid's rows, for display only: a proxy over the grid's model that shows,
// after each run of rows with the same value in the group column, one more row holding the group
// value and the sum of the total column, on a light grey background in bold. Nothing is written
// to the database. The rows are counted once when the proxy is made (a paged model is read to
// its end); a reset of the source model counts them anew.
//
// User-interface thread only.

#include <QAbstractProxyModel>
#include <QVector>

namespace tl {

class SubtotalsModel : public QAbstractProxyModel {
  Q_OBJECT

 public:
  // Columns by the source's column numbers. Group values compare by their display texts, exactly.
  SubtotalsModel(QAbstractItemModel* source, int groupColumn, int totalColumn, QObject* parent = nullptr);

  int groupColumn() const { return group_; }
  int totalColumn() const { return total_; }
  // Whether row (of this model) is a subtotal row.
  bool isSubtotal(int row) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void Rebuild();

  struct Row {
    int source = -1;  // the source row, -1 for a subtotal row
    QString group;    // a subtotal row's group value
    double sum = 0;   // a subtotal row's total
  };
  QVector<Row> rows_;
  QVector<int> proxyOfSource_;
  int group_;
  int total_;
};

}  // namespace tl
