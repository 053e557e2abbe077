#pragma once
// An outline of rows for a tree view: rows are appended one after another, each with an outline
// level, and a row hangs under the last row above it whose level is lower, as an outline grid
// builds its nodes. Rows are numbered from 1 in the order they were added (row 0 is the header
// row), so callers keep thinking in grid rows while the view shows a tree that opens and closes.
//
// The lineage under each table tab, the audit-trail window, the quick statistics and the
// printouts of those all fill one of these. Cells are read-only.

#include <QAbstractItemModel>
#include <QColor>
#include <QStringList>

#include <vector>

namespace tl::audit {

class OutlineModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit OutlineModel(int columns = 2, QObject* parent = nullptr);

  // Removes every row; the headers stay.
  void Clear();
  void SetHeaders(const QStringList& headers);
  QString Header(int col) const;

  // Appends a row at the outline level (0 and below: top level) and answers its number.
  int AddRow(int level, const QStringList& cells);
  // Replaces the text of a cell.
  void SetText(int row, int col, const QString& text);
  // Gives a cell its background colour.
  void SetBackground(int row, int col, const QColor& color);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  int ColumnCount() const { return columns_; }
  int Level(int row) const;
  QString Text(int row, int col) const;
  // The row that owns row: the nearest row above it with a lower level; row itself for a
  // top-level row (and 0 for a row that does not exist).
  int FindOutlineRow(int row) const;
  // The rows directly under row (0: the top-level rows), in order.
  std::vector<int> Children(int row) const;

  QModelIndex IndexOfRow(int row, int col = 0) const;
  int RowOf(const QModelIndex& index) const;

  // The outline as tab-separated lines (columns joined by a tab, rows by CR LF), each row
  // indented by two blanks per level; with bHeader the header row comes first.
  QString ToText(bool bHeader) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Row {
    int level = 0;
    int parent = 0;    // owning row, 0 for the top level
    int position = 0;  // place among the parent's children
    QStringList cells;
    std::vector<QColor> backgrounds;
    std::vector<int> children;
  };
  const Row* At(int row) const;

  int columns_;
  QStringList headers_;
  std::vector<Row> rows_;      // rows_[i] is row i + 1
  std::vector<int> topLevel_;  // the top-level rows
};

}  // namespace tl::audit
