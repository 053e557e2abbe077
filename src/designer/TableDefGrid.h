#pragma once
// src/designer (tl_designer, no widgets) is the table designer's engine: the definition rows
// (here), the ".TableDef" files (TableDefFile.h), the seeded test-value generators (DataGen.h),
// the parameter texts with their links (MarkupText.h) and the create-and-fill run
// (TableGeneration.h). The windows are in ui/.
//
// The table designer's definition: one outline of rows, as the designer's grid shows it. Row 0
// is the heading row, row 1 the root row (column 0: the definition file's name), then each table
// row followed by its column rows. Rows are told apart by their cells alone: a table row has a
// table name, a column row a column name; outline levels are only for display.
//
// Row numbers are grid rows (0 = heading). Names compare exactly (letter case counts).

#include <QString>

#include <array>
#include <vector>

namespace tl::designer {

enum GridColumn { kRowsCol = 0, kTableCol = 1, kColNameCol = 2, kTypeCol = 3, kDescCol = 4, kSourceCol = 5 };
inline constexpr int kGridColumns = 6;

// The headings of the six columns, in order.
const std::array<QString, kGridColumns>& GridHeadings();

// Letters, digits, "_", blanks and parentheses, not starting with a digit; empty passes (blank
// names are refused separately).
bool IsValidName(const QString& text);
// The name without its trailing digits; a name of digits only is returned whole.
QString BaseColumnName(const QString& name);
// The type text new columns get.
inline const QString kNewColumnType = QStringLiteral("Character(30)");

struct GridRow {
  std::array<QString, kGridColumns> cells;
  int level = 0;  // 0 root, 1 table, 2 column (display only)
};

// What removing the selected columns would do.
enum class RemoveColumnsCheck { Nothing, OnlyColumn, Ask };

class TableDefGrid {
 public:
  TableDefGrid();

  // Rows including the heading row.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int LastRow() const { return RowCount() - 1; }
  QString CellText(int r, int c) const;  // out of range: empty
  // Writes a cell (rows and columns out of range are ignored) and marks the definition changed.
  void SetCell(int r, int c, const QString& text);
  int Level(int r) const;
  void SetLevel(int r, int level);

  bool GridIsEmpty() const { return RowCount() < 2; }
  bool IsTableRow(int r) const;
  bool IsColumnRow(int r) const;
  int TableRowOf(int r) const;      // 1 (the root row) when no table row is at or above r
  int ColumnCountOf(int r) const;   // rows after TableRowOf(r) up to the next table row
  QString TableNameAt(int r) const; // the table-name cell up to its first "("
  // Whether a table row other than exceptRow has TableNameAt equal to name (so Orders(1) blocks
  // Orders, while Orders does not block Orders(1)).
  bool TableNameExists(const QString& name, int exceptRow) const;
  // Whether a column of r's table other than exceptRow is named name.
  bool ColumnNameExists(int r, const QString& name, int exceptRow) const;
  // Whether r's table has a column with a source.
  bool TableHasSourcedColumn(int r) const;

  QString NextNewTableName() const;                               // empty when all 101 are taken
  QString NextNewColumnName(int r, const QString& baseName) const;  // empty when all are taken

  // Row builders: each inserts an empty row at r (clamped to the end) and fills it.
  void InsertEmptyRow(int r);
  void AddRootRow(int r, const QString& text);
  void AddTableRow(int r, const QString& tableName, const QString& nRows);
  void AddColumnRow(int r, const QString& colName, const QString& colType, const QString& colDesc,
                    const QString& colSource);
  void RemoveRow(int r);
  void ClearGrid();  // back to the heading row alone

  // ---- Commands (the window asks its questions around them) ----
  // A new table "NewTable..." with one column under the root row; the root row is made first
  // when the grid holds only the heading. False (nothing changed) when every new name is taken.
  bool NewTable(const QString& rootText);
  // A new column after row r, named after "NewColumn"; its row, or -1 (nothing changed).
  int NewColumn(int r);
  // A copy of column row r after it (description not copied); its row, or -1.
  int DuplicateColumn(int r);
  // What removing blockRows rows from blockTop (current row r) would do: nothing (not a column
  // selection), refused (the table would keep no column), or ask first.
  RemoveColumnsCheck CheckRemoveColumns(int r, int blockTop, int blockRows) const;
  void RemoveColumns(int blockTop, int blockRows);
  // Removes the table of row r with its columns.
  void RemoveTable(int r);
  // Exchanges name, type and source of column row r with its neighbour (descriptions stay);
  // false when the move is not allowed.
  bool CanMoveUp(int r, int blockRows) const;
  bool CanMoveDown(int r, int blockRows) const;
  bool MoveUp(int r, int blockRows);
  bool MoveDown(int r, int blockRows);
  // The row count typed for r's table, in the session's form: rounded half to even; not a number, or
  // not above 0, empties the "# Rows" cell.
  void SetRowCountText(int r, const QString& text);
  static QString RowCountCell(const QString& typed);

  std::array<int, kGridColumns> widths{{-1, -1, -1, -1, -1, 0}};
  bool changed = false;

 private:
  std::vector<GridRow> rows_;
};

}  // namespace tl::designer
