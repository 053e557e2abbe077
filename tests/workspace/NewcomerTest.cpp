// The first session of a newcomer, end to end on one main window: the database's tables in the
// explorer, two of them opened in tabs, a column sorted and widened, the program closed, and on
// the next start (the last database opened again) the table comes back with its saved layout.
#include "workspace/database/DatabaseTestSupport.h"

#include "shared/ui/FlexGrid.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace {

using dbtest::Q;

class Newcomer : public dbtest::WindowTest {
 protected:
  static tl::clsBrowseTable* Tab(tl::WorkspaceWindow* w, const QString& key) {
    return w->BrowserTables ? w->BrowserTables->GetBrowserByKey(key) : nullptr;
  }
};

TEST_F(Newcomer, BrowsesTwoTablesSortsSavesAViewAndGetsItBackNextTime) {
  // A database of the analyst's own: no system tables yet.
  db = dbtest::MakeDatabase(dir + Q("/First Steps.db"),
                            "CREATE TABLE Sales (Region TEXT, Amount REAL);"
                            "INSERT INTO Sales VALUES ('North', 250), ('East', 75), ('South', 120);"
                            "CREATE TABLE \"My Table\" (\"Col One\" TEXT); INSERT INTO \"My Table\" VALUES ('a'), ('b');"
                            "CREATE TABLE \"O'Brien's\" (x INTEGER);");
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  EXPECT_EQ(dbtest::Sorted(dbtest::ListKeys(*w)),
            (std::vector<QString>{Q("Table=My Table"), Q("Table=O'Brien's"), Q("Table=Sales")}));

  for (const char* name : {"Sales", "My Table"}) {
    dbtest::SelectOnly(*w, Q(name));
    w->ListView1_DblClick();
  }
  // Each new tab goes in at the left.
  EXPECT_EQ(dbtest::TabKeys(*w), (std::vector<QString>{Q("My Table"), Q("Sales")}));

  tl::clsBrowseTable* sales = Tab(w, Q("Sales"));
  ASSERT_NE(sales, nullptr);
  sales->SortGrid(Q("Region"));
  QStringList regions;
  for (int r = 1; r < sales->Grid->Rows(); ++r) regions << sales->Grid->TextMatrix(r, 0);
  EXPECT_EQ(regions.join(QLatin1Char(',')), Q("East,North,South"));
  sales->Grid->SetColWidth(0, 2880);

  // Closing the program's window saves the open tabs' layouts.
  w->close();
  dbtest::DeliverDeletions();
  tl::oMainForm = nullptr;
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), db);

  // The next start opens the last database; the table opens with the saved width.
  auto* next = NewRoot();
  ASSERT_TRUE(next->OpenDB(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString()));
  dbtest::SelectOnly(*next, Q("Sales"));
  next->ListView1_DblClick();
  tl::clsBrowseTable* again = Tab(next, Q("Sales"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Grid->ColWidth(0), 2880);
  EXPECT_EQ(again->Grid->TextMatrix(0, 0), Q("Region"));
}

}  // namespace
