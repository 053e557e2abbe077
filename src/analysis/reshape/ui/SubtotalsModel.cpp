/*
 * Lays computed total rows between the rows of a flat source model. Rebuild walks the source once
 * and fills two tables: rows_, which tells for each shown row its source row or its total, and
 * proxyOfSource_, which leads back from a source row to its shown row. The index mappings, data
 * and flags all rest on these two, so they must be rebuilt together. Ordinary rows are answered by
 * the source through the base class, subtotal rows from rows_.
 */
#include "analysis/reshape/ui/SubtotalsModel.h"

#include "shared/PersonText.h"
#include "shared/Variant.h"
#include "shared/ui/FlexGrid.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace tl {

namespace {

// The numeric value of a cell: the grid's value role when the model offers one, else its text.
double CellNumber(const QAbstractItemModel* model, int row, int column) {
  const QModelIndex at = model->index(row, column);
  const QVariant value = model->data(at, kGridValueRole);
  if (value.canConvert<Variant>()) return value.value<Variant>().ToDouble();
  bool ok = false;
  // Thousands commas would make the conversion fail, so "1,234.50" is read as 1234.5. A text that
  // is still no number adds 0 to the sum.
  const double number = model->data(at, Qt::DisplayRole).toString().remove(QLatin1Char(',')).toDouble(&ok);
  return ok ? number : 0.0;
}

}  // namespace

SubtotalsModel::SubtotalsModel(QAbstractItemModel* source, int groupColumn, int totalColumn, QObject* parent)
    : QAbstractProxyModel(parent), group_(groupColumn), total_(totalColumn) {
  setSourceModel(source);
  Rebuild();
  connect(source, &QAbstractItemModel::modelReset, this, [this] {
    // Rebuild replaces the row tables, so it runs between begin and end: views drop their old
    // indexes before they read the new rows.
    beginResetModel();
    Rebuild();
    endResetModel();
  });
}

// Groups A, A, B with amounts 10, 5, 7 give the rows 0, 1, "A" 15, 2, "B" 7, and proxyOfSource_
// becomes 0, 1, 3. Only neighbouring rows are compared: in an unsorted source, A, B, A gives two
// subtotals for A.
void SubtotalsModel::Rebuild() {
  rows_.clear();
  proxyOfSource_.clear();
  QAbstractItemModel* source = sourceModel();
  if (!source) return;
  while (source->canFetchMore(QModelIndex())) source->fetchMore(QModelIndex());
  const int n = source->rowCount();
  proxyOfSource_.resize(n);
  QString current;
  double sum = 0;
  for (int r = 0; r < n; ++r) {
    const QString value = source->data(source->index(r, group_)).toString();
    // Without r > 0 the first row would differ from the still empty current and put a subtotal
    // before the first group.
    if (r > 0 && value != current) {
      rows_.append(Row{-1, current, sum});
      sum = 0;
    }
    current = value;
    sum += CellNumber(source, r, total_);
    // Taken before the append, when the size of rows_ is the position the row is about to get.
    proxyOfSource_[r] = static_cast<int>(rows_.size());
    rows_.append(Row{r, QString(), 0});
  }
  // The loop closes a group when the next one begins, so the last group is closed here; an empty
  // source gets no subtotal.
  if (n > 0) rows_.append(Row{-1, current, sum});
}

bool SubtotalsModel::isSubtotal(int row) const { return row >= 0 && row < rows_.size() && rows_[row].source < 0; }

QModelIndex SubtotalsModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rows_.size() || column < 0 || column >= columnCount()) return {};
  return createIndex(row, column);
}

QModelIndex SubtotalsModel::parent(const QModelIndex&) const { return {}; }

int SubtotalsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

int SubtotalsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex SubtotalsModel::mapToSource(const QModelIndex& proxyIndex) const {
  // A subtotal has no source cell, so it maps to an invalid index; data and flags therefore handle
  // such rows before calling the base class.
  if (!proxyIndex.isValid() || !sourceModel() || isSubtotal(proxyIndex.row())) return {};
  return sourceModel()->index(rows_[proxyIndex.row()].source, proxyIndex.column());
}

QModelIndex SubtotalsModel::mapFromSource(const QModelIndex& sourceIndex) const {
  // Source rows beyond those counted by the last Rebuild have no shown row yet.
  if (!sourceIndex.isValid() || sourceIndex.row() >= proxyOfSource_.size()) return {};
  return index(proxyOfSource_[sourceIndex.row()], sourceIndex.column());
}

QVariant SubtotalsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (!isSubtotal(index.row())) return QAbstractProxyModel::data(index, role);
  const Row& row = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == group_) return row.group;
      if (index.column() == total_) return PersonNumber(row.sum, 2);
      return {};
    case Qt::BackgroundRole:
      return QBrush(QColor(192, 192, 192));
    case Qt::FontRole: {
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    case Qt::TextAlignmentRole:
      return index.column() == total_ ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
      return {};
  }
}

QVariant SubtotalsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!sourceModel()) return {};
  if (orientation == Qt::Horizontal) return sourceModel()->headerData(section, orientation, role);
  // Row numbers count the shown rows, subtotals included, so they run on without gaps.
  return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
}

Qt::ItemFlags SubtotalsModel::flags(const QModelIndex& index) const {
  // Enabled but not selectable, so a selection holds source rows only.
  if (isSubtotal(index.row())) return Qt::ItemIsEnabled;
  // Display only: no cell is edited through the subtotalled view.
  return QAbstractProxyModel::flags(index) & ~Qt::ItemIsEditable;
}

}  // namespace tl
