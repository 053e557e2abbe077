/*
 * Keeps an outline as a flat list of rows and presents it to Qt as a tree. AddRow works out a
 * row's parent, its place among its siblings and its entry in the parent's list of children; the
 * lookups then only follow these numbers. A model index carries the row number as its internal id,
 * which leads from Qt's calls back to the row. Rows are only appended, so a number stays valid
 * until Clear. Changes are announced through the model's signals, which keeps attached views in
 * step.
 */
#include "audit/ui/OutlineModel.h"

#include <QBrush>

namespace tl::audit {

// A count below 1 becomes 1, so every row has the cells[0] that ToText indents.
OutlineModel::OutlineModel(int columns, QObject* parent) : QAbstractItemModel(parent), columns_(std::max(1, columns)) {}

void OutlineModel::Clear() {
  beginResetModel();
  rows_.clear();
  topLevel_.clear();
  endResetModel();
}

void OutlineModel::SetHeaders(const QStringList& headers) {
  headers_ = headers;
  emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

QString OutlineModel::Header(int col) const { return col >= 0 && col < headers_.size() ? headers_[col] : QString(); }

// Null for row 0 and for numbers past the end, so the 0 that RowOf gives for an invalid index can
// be passed straight in. The pointer leads into rows_ and must not be kept across AddRow or Clear.
const OutlineModel::Row* OutlineModel::At(int row) const {
  return row >= 1 && row <= RowCount() ? &rows_[static_cast<size_t>(row - 1)] : nullptr;
}

int OutlineModel::AddRow(int level, const QStringList& cells) {
  Row r;
  r.level = std::max(0, level);
  // Surplus cells are dropped and missing ones added empty, so each row holds exactly columns_
  // cells and a check against columns_ is enough before reading one.
  r.cells = cells.mid(0, columns_);
  while (r.cells.size() < columns_) r.cells << QString();
  r.backgrounds.resize(static_cast<size_t>(columns_));
  // Searches upwards for the nearest lower level. With levels 0, 1, 1 in rows 1 to 3, a new row of
  // level 1 passes rows 3 and 2 and gets parent 1, while one of level 2 gets parent 3. If no row
  // qualifies, parent stays 0, the top level.
  for (int above = RowCount(); above >= 1; --above)
    if (rows_[static_cast<size_t>(above - 1)].level < r.level) {
      r.parent = above;
      break;
    }
  const int parent = r.parent;
  auto siblings = [this, parent]() -> std::vector<int>& {
    return parent == 0 ? topLevel_ : rows_[static_cast<size_t>(parent - 1)].children;
  };
  r.position = static_cast<int>(siblings().size());
  const QModelIndex parentIndex = parent == 0 ? QModelIndex() : IndexOfRow(parent);
  // Qt wants this call before the row counts change. The new row goes last among its siblings, so
  // its position is their count so far.
  beginInsertRows(parentIndex, r.position, r.position);
  rows_.push_back(std::move(r));  // may move every row: the parent's list is looked up again
  siblings().push_back(RowCount());
  endInsertRows();
  return RowCount();
}

void OutlineModel::SetBackground(int row, int col, const QColor& color) {
  if (!At(row) || col < 0 || col >= columns_) return;
  rows_[static_cast<size_t>(row - 1)].backgrounds[static_cast<size_t>(col)] = color;
  const QModelIndex i = IndexOfRow(row, col);
  emit dataChanged(i, i, {Qt::BackgroundRole});
}

void OutlineModel::SetText(int row, int col, const QString& text) {
  if (!At(row) || col < 0 || col >= columns_) return;
  rows_[static_cast<size_t>(row) - 1].cells[col] = text;
  const QModelIndex at = IndexOfRow(row, col);
  emit dataChanged(at, at);
}

int OutlineModel::Level(int row) const { return At(row) ? At(row)->level : 0; }

QString OutlineModel::Text(int row, int col) const {
  const Row* r = At(row);
  return r && col >= 0 && col < columns_ ? r->cells[col] : QString();
}

int OutlineModel::FindOutlineRow(int row) const {
  const Row* r = At(row);
  if (!r) return 0;
  return r->parent == 0 ? row : r->parent;
}

std::vector<int> OutlineModel::Children(int row) const {
  if (row == 0) return topLevel_;
  const Row* r = At(row);
  return r ? r->children : std::vector<int>{};
}

QModelIndex OutlineModel::IndexOfRow(int row, int col) const {
  const Row* r = At(row);
  if (!r || col < 0 || col >= columns_) return QModelIndex();
  // The index's row is the place among the siblings, counted from 0; the outline's own number
  // travels as the internal id.
  return createIndex(r->position, col, static_cast<quintptr>(row));
}

// An index of another model answers 0, since its internal id says nothing about rows here.
int OutlineModel::RowOf(const QModelIndex& index) const {
  return index.isValid() && index.model() == this ? static_cast<int>(index.internalId()) : 0;
}

QString OutlineModel::ToText(bool bHeader) const {
  QStringList lines;
  if (bHeader) lines << headers_.join(QLatin1Char('\t'));
  for (int row = 1; row <= RowCount(); ++row) {
    // A copy, so the indentation never gets into the stored text; a row of level 2 gets four
    // blanks.
    QStringList cells = At(row)->cells;
    cells[0] = QString(2 * Level(row), QLatin1Char(' ')) + cells[0];
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QStringLiteral("\r\n"));
}

QModelIndex OutlineModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= columns_ || row < 0) return QModelIndex();
  const std::vector<int>& siblings = parent.isValid() ? rows_[static_cast<size_t>(RowOf(parent) - 1)].children : topLevel_;
  if (row >= static_cast<int>(siblings.size())) return QModelIndex();
  return createIndex(row, column, static_cast<quintptr>(siblings[static_cast<size_t>(row)]));
}

QModelIndex OutlineModel::parent(const QModelIndex& child) const {
  const Row* r = At(RowOf(child));
  if (!r || r->parent == 0) return QModelIndex();
  // Gives the parent in column 0, in line with rowCount, which reports children for that column
  // only.
  return IndexOfRow(r->parent);
}

int OutlineModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(topLevel_.size());
  if (parent.column() != 0) return 0;
  const Row* r = At(RowOf(parent));
  return r ? static_cast<int>(r->children.size()) : 0;
}

int OutlineModel::columnCount(const QModelIndex&) const { return columns_; }

QVariant OutlineModel::data(const QModelIndex& index, int role) const {
  const Row* r = At(RowOf(index));
  if (!r) return QVariant();
  const int col = index.column();
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return r->cells[col];
  // A colour that was never set is invalid; the view then paints its usual background.
  if (role == Qt::BackgroundRole && r->backgrounds[static_cast<size_t>(col)].isValid())
    return QBrush(r->backgrounds[static_cast<size_t>(col)]);
  return QVariant();
}

QVariant OutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Header(section);
  return QVariant();
}

Qt::ItemFlags OutlineModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace tl::audit
