/*
 * Holds the table definition as one flat list of rows and carries out the designer's edits on it.
 * Which table a row belongs to is not stored: it is found by searching upward for the nearest row
 * with a table name, and a table ends where the next such row begins. Inserting or removing rows
 * therefore regroups columns without further bookkeeping. Edits go through the bounds-checked cell
 * and row functions, which also set the changed flag, and the commands check names and positions
 * before they touch a row.
 */
#include "designer/TableDefGrid.h"

#include "shared/AppGlobals.h"
#include "shared/PersonText.h"

#include <cmath>

namespace tl::designer {

// The texts are fetched on the first call and kept for the rest of the run.
const std::array<QString, kGridColumns>& GridHeadings() {
  static const std::array<QString, kGridColumns> headings{
      {GetMessageText(-1, QStringLiteral("# Rows")), GetMessageText(-1, QStringLiteral("Table Name")),
       GetMessageText(-1, QStringLiteral("Column Name")), GetMessageText(-1, QStringLiteral("Column Type")),
       GetMessageText(-1, QStringLiteral("Column Description")), GetMessageText(-1, QStringLiteral("Column Source"))}};
  return headings;
}

// Letters are ASCII only, so accented ones are refused. "Sales(500)" passes, "2024Sales" does not.
bool IsValidName(const QString& text) {
  if (!text.isEmpty() && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')) return false;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                    c == u' ' || c == u'(' || c == u')';
    if (!ok) return false;
  }
  return true;
}

// "Price12" gives "Price", "Col2b" stays as it is, and "2024" is returned whole so that the base
// is not empty.
QString BaseColumnName(const QString& name) {
  int end = static_cast<int>(name.size());
  while (end > 0 && name.at(end - 1) >= QLatin1Char('0') && name.at(end - 1) <= QLatin1Char('9')) --end;
  if (end == 0) return name;
  return name.left(end);
}

TableDefGrid::TableDefGrid() {
  GridRow heading;
  heading.cells = GridHeadings();
  rows_.push_back(heading);
}

QString TableDefGrid::CellText(int r, int c) const {
  if (r < 0 || r >= RowCount() || c < 0 || c >= kGridColumns) return QString();
  return rows_[static_cast<size_t>(r)].cells[static_cast<size_t>(c)];
}

// The changed flag is set even when the new text equals the old.
void TableDefGrid::SetCell(int r, int c, const QString& text) {
  if (r < 0 || r >= RowCount() || c < 0 || c >= kGridColumns) return;
  rows_[static_cast<size_t>(r)].cells[static_cast<size_t>(c)] = text;
  changed = true;
}

int TableDefGrid::Level(int r) const { return (r < 0 || r >= RowCount()) ? 0 : rows_[static_cast<size_t>(r)].level; }
void TableDefGrid::SetLevel(int r, int level) {
  if (r >= 0 && r < RowCount()) rows_[static_cast<size_t>(r)].level = level;
}

// Row 0 is excluded because its cells hold the headings and would otherwise pass for a table and a
// column.
bool TableDefGrid::IsTableRow(int r) const { return r > 0 && !CellText(r, kTableCol).isEmpty(); }
bool TableDefGrid::IsColumnRow(int r) const { return r > 0 && !CellText(r, kColNameCol).isEmpty(); }

// A row past the end starts the search at the last row. A result of 1 normally means that no table
// was found, so callers that need a table must test for it.
int TableDefGrid::TableRowOf(int r) const {
  for (int i = std::min(r, LastRow()); i >= 1; --i)
    if (!CellText(i, kTableCol).isEmpty()) return i;
  return 1;
}

// Rows without a column name count as well, since only a table name ends the table.
int TableDefGrid::ColumnCountOf(int r) const {
  int n = 0;
  for (int i = TableRowOf(r) + 1; i <= LastRow() && CellText(i, kTableCol).isEmpty(); ++i) ++n;
  return n;
}

QString TableDefGrid::TableNameAt(int r) const {
  const QString cell = CellText(r, kTableCol);
  const qsizetype p = cell.indexOf(QLatin1Char('('));
  return p < 0 ? cell : cell.left(p);
}

bool TableDefGrid::TableNameExists(const QString& name, int exceptRow) const {
  for (int i = 1; i <= LastRow(); ++i)
    if (i != exceptRow && TableNameAt(i) == name) return true;
  return false;
}

bool TableDefGrid::ColumnNameExists(int r, const QString& name, int exceptRow) const {
  for (int i = TableRowOf(r) + 1; i <= LastRow() && CellText(i, kTableCol).isEmpty(); ++i)
    if (i != exceptRow && CellText(i, kColNameCol) == name) return true;
  return false;
}

bool TableDefGrid::TableHasSourcedColumn(int r) const {
  for (int i = TableRowOf(r) + 1; i <= LastRow() && CellText(i, kTableCol).isEmpty(); ++i)
    if (IsColumnRow(i) && !CellText(i, kSourceCol).isEmpty()) return true;
  return false;
}

// Tries the plain name, then the suffixes 1 to 100. Passing 0 as the excepted row excludes
// nothing, as the search starts at row 1.
QString TableDefGrid::NextNewTableName() const {
  const QString base = GetMessageText(-1, QStringLiteral("NewTable"));
  if (!TableNameExists(base, 0)) return base;
  for (int i = 1; i <= 100; ++i) {
    const QString name = base + QString::number(i);
    if (!TableNameExists(name, 0)) return name;
  }
  return QString();
}

// Trailing digits are dropped before numbering: a copy of "Price12" becomes "Price" if that is
// free in the table, otherwise "Price1", "Price2" and so on, rather than "Price121".
QString TableDefGrid::NextNewColumnName(int r, const QString& baseName) const {
  const QString base = baseName.isEmpty() ? GetMessageText(-1, QStringLiteral("NewColumn")) : BaseColumnName(baseName);
  if (!ColumnNameExists(r, base, 0)) return base;
  for (int i = 1; i <= 100; ++i) {
    const QString name = base + QString::number(i);
    if (!ColumnNameExists(r, name, 0)) return name;
  }
  return QString();
}

void TableDefGrid::InsertEmptyRow(int r) {
  // The lower bound keeps the heading at row 0; the upper bound, one past the last row, appends.
  r = std::clamp(r, 1, RowCount());
  rows_.insert(rows_.begin() + r, GridRow{});
  changed = true;
}

void TableDefGrid::AddRootRow(int r, const QString& text) {
  InsertEmptyRow(r);
  // Repeats the clamp of the insert so that the same row is filled. With 4 rows and r = 9, the
  // insert goes to row 4, which is now also the last row.
  r = std::clamp(r, 1, LastRow());
  SetCell(r, kRowsCol, text);
  SetLevel(r, 0);
}

void TableDefGrid::AddTableRow(int r, const QString& tableName, const QString& nRows) {
  InsertEmptyRow(r);
  r = std::clamp(r, 1, LastRow());
  SetCell(r, kRowsCol, nRows);
  SetCell(r, kTableCol, tableName);
  SetLevel(r, 1);
}

void TableDefGrid::AddColumnRow(int r, const QString& colName, const QString& colType, const QString& colDesc,
                                const QString& colSource) {
  InsertEmptyRow(r);
  r = std::clamp(r, 1, LastRow());
  SetCell(r, kColNameCol, colName);
  SetCell(r, kTypeCol, colType);
  SetCell(r, kDescCol, colDesc);
  SetCell(r, kSourceCol, colSource);
  SetLevel(r, 2);
}

void TableDefGrid::RemoveRow(int r) {
  if (r < 1 || r > LastRow()) return;
  rows_.erase(rows_.begin() + r);
  changed = true;
}

// Keeps the heading row and leaves the column widths alone.
void TableDefGrid::ClearGrid() {
  rows_.resize(1);
  changed = true;
}

bool TableDefGrid::NewTable(const QString& rootText) {
  const QString name = NextNewTableName();
  // Every new name taken: a table without a name would be no table for any rule, so nothing
  // is added.
  if (name.isEmpty()) return false;
  if (RowCount() == 1) AddRootRow(1, rootText);
  // The new table goes directly under the root row, ahead of existing tables, and its column must
  // follow at row 3 to belong to it.
  AddTableRow(2, name, QString());
  AddColumnRow(3, QStringLiteral("NewColumn"), kNewColumnType, QString(), QString());
  return true;
}

int TableDefGrid::NewColumn(int r) {
  if (GridIsEmpty() || r < 1) return -1;
  const QString name = NextNewColumnName(r, QString());
  if (name.isEmpty()) return -1;
  // Inserting directly after r keeps the column in r's table; when r is the table row, it becomes
  // the first column.
  AddColumnRow(r + 1, name, kNewColumnType, QString(), QString());
  return r + 1;
}

int TableDefGrid::DuplicateColumn(int r) {
  if (!IsColumnRow(r)) return -1;
  const QString name = NextNewColumnName(r, CellText(r, kColNameCol));
  if (name.isEmpty()) return -1;
  const QString type = CellText(r, kTypeCol);
  const QString source = CellText(r, kSourceCol);
  InsertEmptyRow(r + 1);
  SetCell(r + 1, kColNameCol, name);
  SetCell(r + 1, kTypeCol, type);
  SetCell(r + 1, kSourceCol, source);
  SetLevel(r + 1, 2);
  return r + 1;
}

// The answer depends on the current row as well as the block: each row of the block must have a
// column name, and a block size below 1 counts as one row. For a table at row 2 with columns in
// rows 3 to 5, a block of 3 rows from row 3 gives OnlyColumn, and one of 2 rows gives Ask.
RemoveColumnsCheck TableDefGrid::CheckRemoveColumns(int r, int blockTop, int blockRows) const {
  if (GridIsEmpty() || r < 2 || !CellText(r, kTableCol).isEmpty()) return RemoveColumnsCheck::Nothing;
  if (blockRows < 1) blockRows = 1;
  for (int i = blockTop; i < blockTop + blockRows; ++i)
    if (!IsColumnRow(i)) return RemoveColumnsCheck::Nothing;
  // Refused when the selection would leave a table without columns: a table needs one.
  for (int i = blockTop; i < blockTop + blockRows;) {
    const int t = TableRowOf(i);
    const int count = ColumnCountOf(t);
    int selected = 0;
    for (int j = t + 1; j <= t + count; ++j)
      if (j >= blockTop && j < blockTop + blockRows) ++selected;
    if (selected >= count) return RemoveColumnsCheck::OnlyColumn;
    // Continues behind the table just counted, so the loop advances on every pass.
    i = t + count + 1;
  }
  return RemoveColumnsCheck::Ask;
}

void TableDefGrid::RemoveColumns(int blockTop, int blockRows) {
  // Each removal moves the following rows up, so the same index is removed again.
  for (int i = 0; i < blockRows; ++i) RemoveRow(blockTop);
}

void TableDefGrid::RemoveTable(int r) {
  if (GridIsEmpty()) return;
  const int t = TableRowOf(r);
  if (t < 2) return;
  // Counted before the first removal, because the count would change with the rows. Three columns
  // mean four removals at t: the table row and its columns.
  const int n = ColumnCountOf(t);
  for (int i = 0; i <= n; ++i) RemoveRow(t);
}

bool TableDefGrid::CanMoveUp(int r, int blockRows) const {
  // From row 3 on, the row above cannot be the root row; a table's first column is stopped by the
  // table row above it.
  return blockRows == 1 && r >= 3 && IsColumnRow(r) && !IsTableRow(r - 1);
}

bool TableDefGrid::CanMoveDown(int r, int blockRows) const {
  return blockRows == 1 && r >= 2 && r < LastRow() && IsColumnRow(r) && !IsTableRow(r + 1);
}

namespace {
// Levels are not exchanged either; they stay with the row position.
void SwapColumnCells(TableDefGrid& g, int a, int b) {
  for (const int c : {kColNameCol, kTypeCol, kSourceCol}) {
    const QString t = g.CellText(a, c);
    g.SetCell(a, c, g.CellText(b, c));
    g.SetCell(b, c, t);
  }
}
}  // namespace

bool TableDefGrid::MoveUp(int r, int blockRows) {
  if (!CanMoveUp(r, blockRows)) return false;
  SwapColumnCells(*this, r, r - 1);
  return true;
}

bool TableDefGrid::MoveDown(int r, int blockRows) {
  if (!CanMoveDown(r, blockRows)) return false;
  SwapColumnCells(*this, r, r + 1);
  return true;
}

// 2.5 gives "2" and 3.5 gives "4", while 0.5 rounds to 0 and gives an empty text.
QString TableDefGrid::RowCountCell(const QString& typed) {
  // Typed in the session's form: a German "10.000" is ten thousand rows.
  const std::optional<double> read = ReadPersonNumber(typed);
  if (!read) return QString();
  const double v = *read;
  const double rounded = std::nearbyint(v);  // the default rounding mode: half to even
  // Values outside the 32-bit integer range count as no number. The test is made on the rounded
  // value, before the conversion.
  if (rounded > 2147483647.0 || rounded < -2147483648.0) return QString();
  return rounded > 0 ? QString::number(static_cast<qint64>(rounded)) : QString();
}

void TableDefGrid::SetRowCountText(int r, const QString& text) {
  const int t = TableRowOf(r);
  // With no table at or above r, t is the root row, whose first cell holds the file name and must
  // not be overwritten.
  if (!IsTableRow(t)) return;
  SetCell(t, kRowsCol, RowCountCell(text));
  SetLevel(t, 1);
}

}  // namespace tl::designer
