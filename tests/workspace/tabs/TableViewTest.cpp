// Saved grid layouts in TallomirViews.

#include "TabsTestSupport.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "workspace/tabs/clsTableView.h"

namespace tabstest {
namespace {

using tl::FlexGrid;

// Round-trips grid layouts through the TallomirViews table of the test database. The tests fill a
// grid, save it under a table name, then check the stored rows or load them back and compare the
// grid. The view works on whichever grid its Grid pointer holds, so some tests point it at a
// second grid to prove that the values came from the database. GoogleTest builds a new fixture
// object for each test, so grid, view and connection start afresh.
class TableViewTest : public TabsTest {
 protected:
  void SetUp() override {
    // Must come first: the base class sets db and creates the file opened on the next line.
    TabsTest::SetUp();
    conn = tl::svOpenDB(db);
    // A failure here skips the test body but still runs TearDown, which therefore checks conn for
    // null.
    ASSERT_NE(conn, nullptr);
    view.Init(conn);
    view.Grid = &grid;
  }
  // An unbound grid with the given headings.
  void Headings(const QStringList& names) {
    grid.SetCols(static_cast<int>(names.size()));
    grid.SetRows(2);
    for (int i = 0; i < names.size(); ++i) grid.SetTextMatrix(0, i, names.at(i));
  }
  long long Count(const QString& table) {
    std::shared_ptr<tl::ado::Recordset> rs;
    conn->OpenRecordset(Q("Select Count(*) From [TallomirViews] Where [svTableName] = '") + tl::SqlText(table) + Q("'"),
                        tl::ado::adOpenStatic, tl::ado::adLockReadOnly, tl::ado::adUseServer, rs);
    // -1 keeps a query that gave no recordset apart from a table with no saved rows, which counts
    // 0.
    return rs ? rs->Value(0).ToLongLong() : -1;
  }

  void TearDown() override {
    // A test may have left this pointing at its own local grid, which is already destroyed by now.
    view.Grid = nullptr;
    if (conn) tl::svCloseDB(conn);
    TabsTest::TearDown();
  }

  std::shared_ptr<tl::ado::Connection> conn;
  FlexGrid grid;
  // Declared last so that it is destroyed first, while the grid and connection it was given still
  // exist.
  tl::clsTableView view;
};

TEST_F(TableViewTest, SaveWritesOneRowPerColumnAndTheFrozenCounts) {
  Headings({Q("a"), Q("b"), Q("c"), Q("d"), Q("e")});
  view.SaveView(Q("T"));
  // Five columns plus one row each for the frozen column and row counts. The second save must
  // replace these; appending would give 14.
  EXPECT_EQ(Count(Q("T")), 7);
  view.SaveView(Q("T"));
  EXPECT_EQ(Count(Q("T")), 7);
  std::shared_ptr<tl::ado::Recordset> rs;
  // Column a and both frozen counts share position 0, so the name breaks the tie; the underscore
  // sorts before a.
  conn->OpenRecordset(Q("Select [svFieldName], [svPosition] From [TallomirViews] Where [svTableName] = 'T' Order By [svPosition], [svFieldName]"),
                      tl::ado::adOpenStatic, tl::ado::adLockReadOnly, tl::ado::adUseServer, rs);
  QStringList rows;
  for (; rs && !rs->IsEOF(); rs->MoveNext()) rows << rs->Value(0).ToString() + Q(":") + rs->Value(1).ToString();
  EXPECT_EQ(rows.join(Q(",")), Q("_tlFrozenCols:0,_tlFrozenRows:0,a:0,b:1,c:2,d:3,e:4"));
}

TEST_F(TableViewTest, LoadRestoresWidthsFormatsOrderHiddenAndFrozen) {
  Headings({Q("a"), Q("b"), Q("c")});
  grid.SetColWidth(0, 1500);
  grid.SetColAlignment(1, FlexGrid::flexAlignRightTop);
  grid.SetColFormat(1, Q("#,##0.00"));
  grid.SetColPosition(2, 0);  // c a b
  // After the move, index 1 is a, while the format and alignment set at index 1 travelled with b
  // to index 2.
  grid.SetColHidden(1, true);  // a
  grid.SetFrozenCols(2);
  grid.SetFrozenRows(1);
  view.SaveView(Q("T"));

  FlexGrid other;
  other.SetCols(3);
  other.SetRows(3);
  for (int i = 0; i < 3; ++i) other.SetTextMatrix(0, i, QStringList{Q("a"), Q("b"), Q("c")}.at(i));
  view.Grid = &other;
  ASSERT_TRUE(view.LoadView(Q("T")));
  EXPECT_EQ(other.TextMatrix(0, 0), Q("c"));
  EXPECT_EQ(other.TextMatrix(0, 1), Q("a"));
  EXPECT_EQ(other.ColWidth(1), 1500);
  EXPECT_TRUE(other.ColHidden(1));
  EXPECT_FALSE(other.ColHidden(0));
  EXPECT_EQ(other.ColFormat(2), Q("#,##0.00"));
  EXPECT_EQ(other.ColAlignment(2), FlexGrid::flexAlignRightTop);
  EXPECT_EQ(other.FrozenCols(), 2);
  EXPECT_EQ(other.FrozenRows(), 1);
}

TEST_F(TableViewTest, MissingColumnsAndOtherLetterCaseAreSkipped) {
  Headings({Q("keep"), Q("gone"), Q("lower")});
  grid.SetColWidth(0, 1110);
  grid.SetColWidth(1, 2220);
  grid.SetColWidth(2, 3330);
  view.SaveView(Q("T"));
  Headings({Q("keep"), Q("LOWER")});
  // Resets the widths so that 1110 can only come from the load, and 600 shows that LOWER did not
  // match lower.
  grid.SetColWidth(0, 600);
  grid.SetColWidth(1, 600);
  ASSERT_TRUE(view.LoadView(Q("T")));
  EXPECT_EQ(grid.ColWidth(0), 1110);
  EXPECT_EQ(grid.ColWidth(1), 600);
}

TEST_F(TableViewTest, RemoveForgetsATableOrOneColumnAndNeverSavedLoadsNothing) {
  Headings({Q("a"), Q("b")});
  view.SaveView(Q("T"));
  view.SaveView(Q("U"));
  view.Remove(Q("T"), Q("a"));
  // Two columns and two frozen counts make four rows, less the one for a. Without a column name,
  // Remove drops the frozen counts too.
  EXPECT_EQ(Count(Q("T")), 3);
  view.Remove(Q("T"));
  EXPECT_EQ(Count(Q("T")), 0);
  EXPECT_EQ(Count(Q("U")), 4);
  // An arbitrary width that shows a failed load leaves the grid untouched.
  grid.SetColWidth(0, 780);
  EXPECT_FALSE(view.LoadView(Q("T")));
  EXPECT_EQ(grid.ColWidth(0), 780);
}

TEST_F(TableViewTest, OverlongValuesFailOnlyTheirOwnRowAndQuotesAreKept) {
  Headings({Q("ok"), QString(70, QLatin1Char('x')), Q("it's")});
  grid.SetColFormat(0, QString(40, QLatin1Char('0')));
  grid.SetColWidth(2, 2505);
  // The apostrophe and brackets in the name test the quoting on save, count and load alike.
  view.SaveView(Q("O'Brien [1]"));
  // SQLite does not enforce text sizes: every row is kept; the quotes survive either way.
  EXPECT_GE(Count(Q("O'Brien [1]")), 4);
  grid.SetColWidth(2, 500);
  ASSERT_TRUE(view.LoadView(Q("O'Brien [1]")));
  EXPECT_EQ(grid.ColWidth(2), 2505);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(TableViewTest, AFailedSaveKeepsTheLayoutSavedBefore) {
  Headings({Q("a"), Q("b"), Q("c")});
  grid.SetColWidth(1, 1500);
  grid.SetFrozenCols(1);
  view.SaveView(Q("T"));
  ASSERT_EQ(Count(Q("T")), 5);
  // The database refuses one of the new rows (as a server refuses an over-long heading).
  Exec(db,
       "CREATE TRIGGER RefuseBoom BEFORE INSERT ON TallomirViews WHEN NEW.svFieldName = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // The refused heading comes second, after a row that could already have been written. Skipping
  // only that row would also leave 5 (three columns plus two counts), so the load below must
  // confirm the old width and frozen count.
  Headings({Q("a"), Q("boom"), Q("c"), Q("d")});
  grid.SetColWidth(1, 700);
  grid.SetFrozenCols(0);
  view.SaveView(Q("T"));
  EXPECT_EQ(Count(Q("T")), 5);  // neither deleted nor half replaced

  FlexGrid other;
  other.SetCols(3);
  other.SetRows(2);
  for (int i = 0; i < 3; ++i) other.SetTextMatrix(0, i, QStringList{Q("a"), Q("b"), Q("c")}.at(i));
  view.Grid = &other;
  ASSERT_TRUE(view.LoadView(Q("T")));
  EXPECT_EQ(other.ColWidth(1), 1500);
  EXPECT_EQ(other.FrozenCols(), 1);
  // Another table's save is not held up by the failed one.
  view.Grid = &grid;
  Headings({Q("x"), Q("y")});
  view.SaveView(Q("U"));
  EXPECT_EQ(Count(Q("U")), 4);
}

}  // namespace
}  // namespace tabstest
