// The definition model: names, row kinds, the grid commands, and .TableDef files byte for byte.
#include "designer/TableDefFile.h"
#include "designer/TableDefGrid.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
// Exercises the grid that holds a table definition in memory, then the reader and writer that
// carry it to disk and back. Many tests start from the small grid that TwoTables builds, so the
// row numbers they expect are positions in it. Inserting or removing a row shifts those below,
// which is why the same column can have another number later in a test. The file tests compare the
// written bytes with a literal and read them into a second grid.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using namespace tl::designer;

// Root, table Orders (Id, Amount2), table Lines (Qty).
TableDefGrid TwoTables() {
  // Rows count from 1 in the order of the calls: 1 is the root, 2 Orders, 3 Id, 4 Amount2, 5
  // Lines, 6 Qty. The tests below rely on these numbers, so a row put in between would break them.
  TableDefGrid g;
  g.AddRootRow(1, QStringLiteral("x.TableDef"));
  g.AddTableRow(2, QStringLiteral("Orders"), QStringLiteral("10"));
  g.AddColumnRow(3, QStringLiteral("Id"), QStringLiteral("Integer"), QStringLiteral("key"), QStringLiteral("NumberSequence(1,1)"));
  g.AddColumnRow(4, QStringLiteral("Amount2"), QStringLiteral("Double"), QString(), QString());
  g.AddTableRow(5, QStringLiteral("Lines"), QString());
  g.AddColumnRow(6, QStringLiteral("Qty"), QStringLiteral("Integer"), QString(), QString());
  return g;
}

TEST(DesignerNames, ValidNamesAndBases) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"Orders", true}, {"_x", true}, {" a", true}, {"(a)", true}, {"", true}, {"1abc", false},
               {"a-b", false},   {"caf\xc3\xa9", false}, {"a|b", false}, {"a1 b_2", true}};
  for (const Case& c : cases) EXPECT_EQ(IsValidName(QString::fromUtf8(c.name)), c.valid) << c.name;
  struct Base {
    const char* name;
    const char* base;
  } bases[] = {{"Amount2", "Amount"}, {"Qty12", "Qty"}, {"2024", "2024"}, {"A1B", "A1B"}, {"", ""}};
  // Only trailing digits go: Qty12 gives Qty, but A1B keeps the digit inside it. A name of digits
  // alone, such as 2024, comes back whole, so it does not yield an empty base.
  for (const Base& b : bases) EXPECT_EQ(BaseColumnName(QString::fromUtf8(b.name)), QString::fromUtf8(b.base)) << b.name;
}

TEST(DesignerNames, RowKindsAndLookups) {
  const TableDefGrid g = TwoTables();
  EXPECT_FALSE(g.GridIsEmpty());
  EXPECT_TRUE(TableDefGrid().GridIsEmpty());
  struct Case {
    int row;
    bool table, column;
    int tableRow, count;
  } cases[] = {{1, false, false, 1, 0}, {2, true, false, 2, 2}, {3, false, true, 2, 2}, {4, false, true, 2, 2},
               {5, true, false, 5, 1},  {6, false, true, 5, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(g.IsTableRow(c.row), c.table) << c.row;
    EXPECT_EQ(g.IsColumnRow(c.row), c.column) << c.row;
    EXPECT_EQ(g.TableRowOf(c.row), c.tableRow) << c.row;
    EXPECT_EQ(g.ColumnCountOf(c.row), c.count) << c.row;
  }
  EXPECT_EQ(g.CellText(99, 1), QString());
  EXPECT_EQ(g.CellText(2, 9), QString());
  // The question is put to the whole table, not to the row: Amount2 in row 4 has no source, but Id
  // in the same table has one. Qty is the only column of Lines and has none.
  EXPECT_TRUE(g.TableHasSourcedColumn(4));
  EXPECT_FALSE(g.TableHasSourcedColumn(6));
}

TEST(DesignerNames, NewNamesSkipThoseInUse) {
  TableDefGrid g = TwoTables();
  EXPECT_EQ(g.NextNewTableName(), QStringLiteral("NewTable"));
  g.SetCell(5, kTableCol, QStringLiteral("NewTable(1)"));  // "(" ends the name that is compared
  EXPECT_EQ(g.NextNewTableName(), QStringLiteral("NewTable1"));
  // The second argument is a row to leave out of the search, so a table can be checked against the
  // others without meeting itself. Row 5 holds the only NewTable, and 0 leaves out no table.
  EXPECT_TRUE(g.TableNameExists(QStringLiteral("NewTable"), 0));
  EXPECT_FALSE(g.TableNameExists(QStringLiteral("NewTable"), 5));
  EXPECT_FALSE(g.TableNameExists(QStringLiteral("orders"), 0));  // letter case counts
  // Column names within one table only.
  EXPECT_EQ(g.NextNewColumnName(3, QStringLiteral("Amount2")), QStringLiteral("Amount"));
  // Inserted at row 5, the column becomes the last of Orders and pushes Lines to row 6 and Qty to
  // row 7. Amount is now taken in Orders but still free in Lines.
  g.AddColumnRow(5, QStringLiteral("Amount"), QStringLiteral("Double"), QString(), QString());
  EXPECT_EQ(g.NextNewColumnName(3, QStringLiteral("Amount2")), QStringLiteral("Amount1"));
  EXPECT_EQ(g.NextNewColumnName(7, QStringLiteral("Amount")), QStringLiteral("Amount"));
  EXPECT_EQ(g.NextNewColumnName(3, QString()), QStringLiteral("NewColumn"));
}

TEST(DesignerCommands, NewTableColumnDuplicateAndTheirLimits) {
  TableDefGrid g;
  ASSERT_TRUE(g.NewTable(QStringLiteral("Untitled.TableDef")));
  EXPECT_EQ(g.CellText(1, kRowsCol), QStringLiteral("Untitled.TableDef"));
  EXPECT_EQ(g.CellText(2, kTableCol), QStringLiteral("NewTable"));
  EXPECT_EQ(g.CellText(3, kColNameCol), QStringLiteral("NewColumn"));
  EXPECT_EQ(g.CellText(3, kTypeCol), QStringLiteral("Character(30)"));
  ASSERT_TRUE(g.NewTable(QString()));  // goes to the top
  EXPECT_EQ(g.CellText(2, kTableCol), QStringLiteral("NewTable1"));
  EXPECT_EQ(g.CellText(4, kTableCol), QStringLiteral("NewTable"));
  // After a table row the new column becomes the table's first.
  EXPECT_EQ(g.NewColumn(2), 3);
  EXPECT_EQ(g.CellText(3, kColNameCol), QStringLiteral("NewColumn1"));
  // Duplicates: Qty, Qty1 -> Qty2; a digits-only name keeps its digits as the base.
  TableDefGrid d;
  d.AddRootRow(1, QString());
  d.AddTableRow(2, QStringLiteral("T"), QString());
  d.AddColumnRow(3, QStringLiteral("Qty"), QStringLiteral("Integer"), QStringLiteral("desc"), QStringLiteral("RandomNumber(1,6)"));
  d.AddColumnRow(4, QStringLiteral("Qty1"), QStringLiteral("Integer"), QString(), QString());
  d.AddColumnRow(5, QStringLiteral("2024"), QStringLiteral("Integer"), QString(), QString());
  EXPECT_EQ(d.DuplicateColumn(3), 4);
  EXPECT_EQ(d.CellText(4, kColNameCol), QStringLiteral("Qty2"));
  EXPECT_EQ(d.CellText(4, kSourceCol), QStringLiteral("RandomNumber(1,6)"));
  EXPECT_EQ(d.CellText(4, kDescCol), QString());
  // The copy of Qty moved 2024 from row 5 to row 6. Its base is the full 2024, which is in use, so
  // a 1 is appended: 20241.
  EXPECT_EQ(d.DuplicateColumn(6), 7);
  EXPECT_EQ(d.CellText(7, kColNameCol), QStringLiteral("20241"));
  EXPECT_EQ(d.DuplicateColumn(2), -1);  // a table row is no column
  // Every new table name taken: refused, nothing added.
  TableDefGrid full;
  full.AddRootRow(1, QString());
  // Takes 101 names: NewTable and NewTable1 to NewTable100. RowCount includes row 0, so it is also
  // the number of the row just past the end, and each pass appends.
  for (int i = 0; i <= 100; ++i)
    full.AddTableRow(full.RowCount(), i == 0 ? QStringLiteral("NewTable") : QStringLiteral("NewTable%1").arg(i), QString());
  const int rows = full.RowCount();
  EXPECT_FALSE(full.NewTable(QString()));
  EXPECT_EQ(full.RowCount(), rows);
}

TEST(DesignerCommands, RemoveMoveAndRowCounts) {
  // The selection is count rows from top. Two rows from 3 would empty Orders and one row at 6
  // would empty Lines, so both give OnlyColumn. Two rows from 4 run on into the table row of
  // Lines, which rules out the whole selection.
  struct Remove {
    int current, top, count;
    RemoveColumnsCheck check;
  } removes[] = {
      {3, 3, 1, RemoveColumnsCheck::Ask},       {3, 3, 2, RemoveColumnsCheck::OnlyColumn},  // the whole table's columns
      {6, 6, 1, RemoveColumnsCheck::OnlyColumn}, {2, 2, 1, RemoveColumnsCheck::Nothing},    // a table row
      {4, 4, 2, RemoveColumnsCheck::Nothing},   {1, 1, 1, RemoveColumnsCheck::Nothing},
  };
  for (const Remove& r : removes) EXPECT_EQ(TwoTables().CheckRemoveColumns(r.current, r.top, r.count), r.check) << r.top << "+" << r.count;
  TableDefGrid g = TwoTables();
  g.RemoveColumns(3, 1);
  EXPECT_EQ(g.CellText(3, kColNameCol), QStringLiteral("Amount2"));
  g = TwoTables();
  g.RemoveTable(3);  // from a column row: its table
  EXPECT_EQ(g.RowCount(), 4);
  EXPECT_EQ(g.CellText(2, kTableCol), QStringLiteral("Lines"));

  g = TwoTables();
  EXPECT_FALSE(g.CanMoveUp(3, 1));    // first column of its table
  EXPECT_FALSE(g.CanMoveDown(4, 1));  // last column of its table
  EXPECT_FALSE(g.CanMoveDown(6, 1));  // last row
  EXPECT_FALSE(g.CanMoveUp(4, 2));    // one row only
  // A move swaps name, type and source with the neighbouring row, not the row as a whole: Amount2
  // and Double rise to row 3 while the source of Id goes down to row 4.
  ASSERT_TRUE(g.MoveUp(4, 1));
  EXPECT_EQ(g.CellText(3, kColNameCol), QStringLiteral("Amount2"));
  EXPECT_EQ(g.CellText(3, kTypeCol), QStringLiteral("Double"));
  EXPECT_EQ(g.CellText(4, kSourceCol), QStringLiteral("NumberSequence(1,1)"));
  EXPECT_EQ(g.CellText(3, kDescCol), QStringLiteral("key"));  // descriptions stay
  ASSERT_TRUE(g.MoveDown(3, 1));
  EXPECT_EQ(g.CellText(3, kColNameCol), QStringLiteral("Id"));

  // Halves go to the even neighbour, so 12.5 becomes 12 and 13.5 becomes 14. Text that is no
  // number, zero, a negative count and 3000000000, which does not fit a signed 32-bit integer,
  // clear the cell.
  struct Count {
    const char* typed;
    const char* cell;
  } counts[] = {{"12.5", "12"}, {"13.5", "14"}, {"abc", ""}, {"0", ""}, {"-3", ""}, {" 7 ", "7"}, {"3000000000", ""}};
  for (const Count& c : counts) {
    // The count is typed on a column row but stored on the row of its table, here row 2.
    g.SetRowCountText(4, QString::fromUtf8(c.typed));
    EXPECT_EQ(g.CellText(2, kRowsCol), QString::fromUtf8(c.cell)) << c.typed;
  }
}

TEST(TableDefFiles, ByteForByteAndBack) {
  const QString dir = FreshDir(QStringLiteral("tabledef"));
  TableDefGrid g;
  g.AddRootRow(1, QStringLiteral("old"));
  g.AddTableRow(2, QStringLiteral("Orders"), QStringLiteral("25"));
  g.AddColumnRow(3, QStringLiteral("Id"), QStringLiteral("Integer"), QStringLiteral("the key"), QStringLiteral("NumberSequence([From=1],[Increment=1])"));
  g.AddColumnRow(4, QStringLiteral("Name"), QStringLiteral("Character(30)"), QString(),
                 QStringLiteral("FixedValue([Text=A])\r\nFixedValue([Text=B])\r\nFixedValue([Text=C])"));
  // The width below zero shows how signs are written: a number from zero up has a blank where the
  // minus would stand, and a blank follows each number.
  g.widths = {{1200, 1500, -30, 0, 45, 0}};
  const QString path = dir + QStringLiteral("/Sales.TableDef");
  QString message;
  ASSERT_TRUE(WriteTableDefFile(g, path, &message)) << message.toStdString();
  // Each row has six cells and so five bars, also where cells are empty. Line ends inside a source
  // are written as a mark, because a real one would end the row.
  const QByteArray expected =
      "TableDef\r\n"
      " 1200 | 1500 |-30 | 0 | 45 | 0 \r\n"
      "old|||||\r\n"  // the root row as it stood; it shows the new name afterwards
      "25|Orders||||\r\n"
      "||Id|Integer|the key|NumberSequence([From=1],[Increment=1])\r\n"
      "||Name|Character(30)||FixedValue([Text=A])<crlf>FixedValue([Text=B])<crlf>FixedValue([Text=C])\r\n";
  EXPECT_EQ(QString::fromUtf8(ReadFile(path)), QString::fromUtf8(expected));
  EXPECT_FALSE(g.changed);

  TableDefGrid back;
  ASSERT_TRUE(ReadTableDefFile(back, path, &message)) << message.toStdString();
  EXPECT_EQ(back.RowCount(), 5);
  EXPECT_EQ(back.CellText(1, kRowsCol), QStringLiteral("Sales.TableDef"));
  // The marks are not turned back into line ends on reading, so this cell differs from the one in
  // g, yet both are written as the same bytes.
  EXPECT_EQ(back.CellText(4, kSourceCol), QStringLiteral("FixedValue([Text=A])<crlf>FixedValue([Text=B])<crlf>FixedValue([Text=C])"));
  EXPECT_EQ(back.widths[1], 1500);
  EXPECT_EQ(back.widths[2], -30);
  EXPECT_EQ(back.widths[5], 0);
  EXPECT_EQ(back.Level(2), 1);
  EXPECT_EQ(back.Level(3), 2);
  // Written again it is the same file.
  back.widths = g.widths;
  EXPECT_EQ(QString::fromUtf8(TableDefBytes(back)), QString::fromUtf8(expected).replace(QStringLiteral("old|"), QStringLiteral("Sales.TableDef|")));
}

TEST(TableDefFiles, ReaderCases) {
  const QString dir = FreshDir(QStringLiteral("tabledef"));
  // The first line must be TableDef exactly, in letter case and without a blank before it. In the
  // third case the blank lines after the width line are rows too: the root, table T and an empty
  // column row make 3, and row 0 brings RowCount to 4.
  struct Case {
    const char* bytes;
    bool ok;
    int rows;          // grid rows after a good read
    const char* cell;  // row 2's table cell, then column cell
  } cases[] = {
      {"tabledef\r\n 1 \r\nx\r\n", false, 0, ""},
      {" TableDef\r\n", false, 0, ""},
      {"TableDef\n 10|20\n\n5|T\n\n", true, 4, "T"},              // LF ends, short width line
      {"TableDef\r\n1|2|3|4|5|6\r\nr\r\n|\r\n", true, 3, ""},     // empty name: a column row
      {"TableDef\r\n\r\nr\r\n||C|Text|d|a|b\r\n", true, 3, ""},    // "|" inside a cell moves the rest on
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString path = WriteFile(dir + QStringLiteral("/c%1.TableDef").arg(++n), QByteArray(c.bytes));
    TableDefGrid g;
    // This row tells the outcomes apart: a refused file leaves it in place, and a good read
    // replaces it instead of adding to it.
    g.AddRootRow(1, QStringLiteral("keep"));
    QString message;
    EXPECT_EQ(ReadTableDefFile(g, path, &message), c.ok) << c.bytes;
    if (!c.ok) {
      EXPECT_EQ(message, QStringLiteral("The selected file is not a Table Definition."));
      EXPECT_EQ(g.CellText(1, 0), QStringLiteral("keep"));
      continue;
    }
    EXPECT_EQ(g.RowCount(), c.rows) << c.bytes;
    EXPECT_EQ(g.CellText(2, kTableCol), QString::fromUtf8(c.cell)) << c.bytes;
  }
  TableDefGrid g;
  QString message;
  EXPECT_FALSE(ReadTableDefFile(g, dir + QStringLiteral("/missing.TableDef"), &message));
  EXPECT_TRUE(message.startsWith(QStringLiteral("Unable to read from "))) << message.toStdString();
  EXPECT_FALSE(WriteTableDefFile(g, dir + QStringLiteral("/no/such/folder/x.TableDef"), &message));
  EXPECT_TRUE(message.startsWith(QStringLiteral("Unable to write to "))) << message.toStdString();
  // Width line of fewer numbers: the rest default; blanks do not matter.
  const QString p = WriteFile(dir + QStringLiteral("/w.TableDef"), "TableDef\r\n7|  8  \r\nr\r\n");
  ASSERT_TRUE(ReadTableDefFile(g, p, &message));
  EXPECT_EQ(g.widths[0], 7);
  EXPECT_EQ(g.widths[1], 8);
  EXPECT_EQ(g.widths[2], -1);

  // The word is looked for in the file name, not in the folders, in any letter case and also at
  // the end of a longer name. It needs a dot after it, so /a/Untitled does not count.
  struct Untitled {
    const char* path;
    bool untitled;
  } names[] = {{"/a/Untitled.TableDef", true}, {"/a/UNTITLED.tabledef", true}, {"/a/myuntitled.x", true},
               {"/Untitled.d/Sales.TableDef", false}, {"/a/Untitled", false}};
  for (const Untitled& u : names) EXPECT_EQ(IsUntitledTableDef(QString::fromUtf8(u.path)), u.untitled) << u.path;
}

}  // namespace
}  // namespace tltest
