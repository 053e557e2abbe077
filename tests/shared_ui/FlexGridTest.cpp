/*
 * Checks a grid whose row 0 holds the column headings, first with cells the tests fill in
 * themselves, then bound to an item model. The unbound tests start from one small grid, change its
 * columns and read the settings back. The bound ones put numbers into a QStandardItemModel and
 * compare the text the grid makes of them. A session locale is set up before a formatted number is
 * read, since the separators come from it.
 */
#include "shared/ui/FlexGrid.h"
#include "TestText.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <string>

#include "support/SessionLocale.h"

namespace {

using tl::FlexGrid;

// Fills g with headings a, b, c in row 0 and two rows below whose cells are row * 10 + column. Row
// 1 reads 10, 11, 12, so a moved cell can be traced to its old place.
FlexGrid* Grid3x2(FlexGrid& g) {
  g.SetCols(3);
  g.SetRows(3);
  const char* heads[] = {"a", "b", "c"};
  for (int c = 0; c < 3; ++c) {
    g.SetTextMatrix(0, c, Q(heads[c]));
    for (int r = 1; r < 3; ++r) g.SetTextMatrix(r, c, QString::number(r * 10 + c));
  }
  return &g;
}

TEST(FlexGrid, ColumnSettingsTravelWithMovedColumns) {
  tltest::SessionLocale english("en_US");  // the formatted text below is an English session's
  FlexGrid g;
  Grid3x2(g);
  g.SetColWidth(2, 1500);
  g.SetColFormat(2, Q("0.00"));
  g.SetColAlignment(2, FlexGrid::flexAlignRightTop);
  // The order becomes c, a, b. Cell (1, 0) now holds the 12 that stood in column 2, and width,
  // format and alignment are read back at index 0.
  ASSERT_TRUE(g.SetColPosition(2, 0));
  EXPECT_EQ(g.TextMatrix(0, 0), Q("c"));
  EXPECT_EQ(g.TextMatrix(0, 1), Q("a"));
  EXPECT_EQ(g.ColWidth(0), 1500);
  EXPECT_EQ(g.ColFormat(0), Q("0.00"));
  EXPECT_EQ(g.ColAlignment(0), FlexGrid::flexAlignRightTop);
  EXPECT_EQ(g.TextMatrix(1, 0), Q("12.00"));  // numeric text takes the format too
}

TEST(FlexGrid, HiddenColumnsKeepTheirWidth) {
  FlexGrid g;
  Grid3x2(g);
  g.SetColWidth(1, 1800);
  g.SetColHidden(1, true);
  EXPECT_TRUE(g.ColHidden(1));
  EXPECT_EQ(g.ColWidth(1), 1800);
  // A width set while the column is hidden is stored, and the column comes back with it.
  g.SetColWidth(1, 2400);
  EXPECT_EQ(g.ColWidth(1), 2400);
  g.SetColHidden(1, false);
  EXPECT_FALSE(g.ColHidden(1));
  EXPECT_EQ(g.ColWidth(1), 2400);
}

TEST(FlexGrid, OutOfRangeSettersFailAndChangeNothing) {
  FlexGrid g;
  Grid3x2(g);
  const struct {
    const char* what;
    bool result;
  } cases[] = {
      {"width", g.SetColWidth(3, 100)},      {"negative width", g.SetColWidth(0, -1)},
      {"alignment", g.SetColAlignment(0, 10)}, {"format", g.SetColFormat(-1, Q("x"))},
      {"position", g.SetColPosition(0, 3)},  {"hidden", g.SetColHidden(5, true)},
      {"frozen cols", g.SetFrozenCols(4)},   {"frozen rows", g.SetFrozenRows(3)},
      {"row", g.SetRow(3)},                  {"col", g.SetCol(3)},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.result) << c.what;
  EXPECT_EQ(g.ColWidth(3), -1);
  // All 3 columns may be frozen, but only 2 of the 3 rows; the 4 and 3 refused above are one past
  // these limits.
  EXPECT_TRUE(g.SetFrozenCols(3));
  EXPECT_TRUE(g.SetFrozenRows(2));
}

TEST(FlexGrid, SelectionCornersAndFormatsOfBoundValues) {
  QStandardItemModel m(4, 2);
  m.setHorizontalHeaderLabels({Q("n"), Q("t")});
  for (int r = 0; r < 4; ++r) {
    auto* item = new QStandardItem(QString::number(1234.5 * r));
    item->setData(QVariant::fromValue(tl::Variant(1234.5 * r)), tl::kGridValueRole);
    m.setItem(r, 0, item);
  }
  FlexGrid g;
  g.SetDataSource(&m);
  EXPECT_TRUE(g.IsBound());
  // Four model rows and the heading row: model row r is grid row r + 1, so the cell (2, 0) read
  // below is 1234.5.
  EXPECT_EQ(g.Rows(), 5);
  EXPECT_FALSE(g.SetTextMatrix(1, 0, Q("x")));
  g.SetColFormat(0, Q("#,##0.00"));
  {
    tltest::SessionLocale english("en_US");
    EXPECT_EQ(g.TextMatrix(2, 0), Q("1,234.50"));
  }
  {
    tltest::SessionLocale german("de_DE");
    EXPECT_EQ(g.TextMatrix(2, 0), Q("1.234,50"));
  }
  EXPECT_EQ(g.TextMatrix(0, 1), Q("t"));
  // The first corner stays the current cell even though it lies below and to the right of the
  // second; the corners are not sorted.
  ASSERT_TRUE(g.SetSelection(4, 1, 2, 0));
  EXPECT_EQ(g.Row(), 4);
  EXPECT_EQ(g.Col(), 1);
  EXPECT_EQ(g.RowSel(), 2);
  EXPECT_EQ(g.ColSel(), 0);
  g.SetDataSource(nullptr);
  EXPECT_FALSE(g.IsBound());
  EXPECT_EQ(g.Cols(), 0);
}

// A model that holds numbers as doubles shows them as the program shows every double (15
// significant digits), not in the shortest exact form the toolkit writes, with the session's
// decimal separator (and under a column format its grouping too).
TEST(FlexGrid, DoublesOfAModelShowInFifteenDigits) {
  struct Case {
    QVariant value;
    const char* en;  // en_US
    const char* de;  // de_DE and fr_FR
  };
  // 0.1 + 0.2 is 0.30000000000000004 in the shortest exact form, and 15 digits round it to 0.3.
  // The float 0.1f widened to a double would give 0.100000001490116, so a float has to be shown by
  // its own, lower precision.
  const Case cases[] = {
      {QVariant(191206.9 + 189565.55 + 29172.36), "409944.81", "409944,81"},
      {QVariant(0.1 + 0.2), "0.3", "0,3"},
      {QVariant(1e20), "1E+20", "1E+20"},
      {QVariant(-2472.7), "-2472.7", "-2472,7"},
      {QVariant(0.1f), "0.1", "0,1"},
      {QVariant(Q("0.30000000000000004")), "0.30000000000000004", "0.30000000000000004"},  // a text is shown as it is
  };
  QStandardItemModel m(static_cast<int>(std::size(cases)), 1);
  for (int r = 0; r < static_cast<int>(std::size(cases)); ++r) {
    auto* item = new QStandardItem;
    item->setData(cases[r].value, Qt::DisplayRole);
    m.setItem(r, 0, item);
  }
  const struct {
    const char* name;
    const char* formatted;
  } sessions[] = {{"en_US", "409,944.81"}, {"de_DE", "409.944,81"}, {"fr_FR", "409\u202f944,81"}};
  for (const auto& session : sessions) {
    tltest::SessionLocale locale(session.name);
    ASSERT_TRUE(locale.valid()) << session.name;
    const bool en = session.name == std::string("en_US");
    FlexGrid g;
    g.SetDataSource(&m);
    for (int r = 0; r < static_cast<int>(std::size(cases)); ++r)
      EXPECT_EQ(g.TextMatrix(r + 1, 0), Q(en ? cases[r].en : cases[r].de)) << session.name << " " << r;
    // A column format reads the double, not its text.
    g.SetColFormat(0, Q("#,##0.00"));
    EXPECT_EQ(g.TextMatrix(1, 0), QString::fromUtf8(session.formatted)) << session.name;
    g.SetDataSource(nullptr);
  }
}

}  // namespace
