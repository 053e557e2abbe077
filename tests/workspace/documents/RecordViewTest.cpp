// The one-record view over a sorted table tab, and the table properties report of a derived
// table.

#include <QApplication>

#include <gtest/gtest.h>

#include "audit/clsAuditTrail.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Settings.h"
#include "shared/ui/FlexGrid.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/properties/TableProperties.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"
#include "workspace/tabs/frmBrowseGridRow.h"
#include "TestText.h"

namespace {

class RecordViewTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
    savedAuditTrail = tl::bAuditTrail;
    tl::bAuditTrail = false;
    db = MakeDatabase(tltest::FreshDir(Q("rows")) + Q("/Rows.db"),
                      "CREATE TABLE Sales (Region TEXT, Amount DOUBLE, Note TEXT);"
                      "INSERT INTO Sales VALUES ('North', 30, 'late'), ('South', 10, 'ok'), ('East', 20, 'two\nlines');");
  }
  void TearDown() override {
    tl::bAuditTrail = savedAuditTrail;
    tl::audit::InstallAuditTrail(nullptr);
    MainWindowFixture::TearDown();
  }
  bool savedAuditTrail = false;
  QString db;
};

TEST_F(RecordViewTest, MovesThroughASortedTab) {
  tl::WorkspaceWindow* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* tab = w->BrowserTables->GetBrowserByKey(Q("Sales"));
  ASSERT_TRUE(tab);
  tab->SortGrid(Q("Amount"));  // ascending: South 10, East 20, North 30
  tab->Grid->SetRow(1);
  tab->Grid->SetCol(0);
  tab->BrowseRow(true);
  tl::frmBrowseGridRow* view = tab->frmRowBrowser;
  ASSERT_TRUE(view);
  EXPECT_EQ(view->Grid->Rows(), 4);  // heading + three columns
  EXPECT_EQ(view->Grid->TextMatrix(1, 1), Q("Region"));
  EXPECT_EQ(view->Grid->TextMatrix(1, 2), Q("South"));
  EXPECT_EQ(view->windowTitle(), Q("Showing Row # 1 From Sales"));

  // The tab's row change refreshes the view through the window's grid status.
  view->cmdNextRow_Click();
  EXPECT_EQ(tab->Grid->Row(), 2);
  EXPECT_EQ(view->Grid->TextMatrix(1, 2), Q("East"));
  view->cmdBottomRow_Click();
  EXPECT_EQ(tab->Grid->Row(), 3);
  EXPECT_EQ(view->Grid->TextMatrix(1, 2), Q("North"));
  view->cmdNextRow_Click();  // the last row: nothing
  EXPECT_EQ(tab->Grid->Row(), 3);
  view->cmdTopRow_Click();
  view->cmdPreviousRow_Click();  // the first row: nothing
  EXPECT_EQ(tab->Grid->Row(), 1);
  EXPECT_EQ(view->Grid->TextMatrix(2, 2), tab->Grid->TextMatrix(1, 1));
  EXPECT_EQ(view->Grid->TextMatrix(2, 1), Q("Amount"));

  // Selecting line 3 makes the tab's third column current.
  view->Grid->SetRow(3);
  EXPECT_EQ(tab->Grid->Col(), 2);

  // Rows added to the table and reloaded are reachable: the last row is read from the grid.
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("INSERT INTO Sales VALUES ('West', 40, 'new')")));
  tab->Refresh(false);
  EXPECT_EQ(view->LastRow(), 4);

  // A long value that is not a number opens in the value editor; an edit goes to the tab.
  QString shown;
  tl::LongValueEditor previous = tl::SetLongValueEditor([&](QWidget*, const QString& caption, const QString& text, bool editable) {
    shown = caption + Q("=") + text + (editable ? Q(" (editable)") : QString());
    return std::optional<QString>(Q("changed"));
  });
  tab->Grid->SetRow(1);
  tab->BrowseRow(false);
  view->Grid->SetRow(3);
  view->Grid->SetCol(2);
  view->ShowValueText();
  EXPECT_EQ(shown, Q("Note=ok (editable)"));
  EXPECT_EQ(tab->Grid->TextMatrix(1, 2), Q("changed"));
  shown.clear();
  view->Grid->SetRow(2);  // the amount, a number: no editor
  view->Grid->SetCol(2);
  view->ShowValueText();
  EXPECT_TRUE(shown.isEmpty());
  tl::SetLongValueEditor(previous);

  // Closing the tab closes its view.
  QPointer<tl::frmBrowseGridRow> guard(view);
  w->CloseTable(Q("Sales"), true);
  tltest::DeliverDeletions();
  EXPECT_TRUE(guard.isNull());
}

TEST_F(RecordViewTest, PropertiesOfADerivedTable) {
  tl::bAuditTrail = true;
  tl::WorkspaceWindow* w = NewRoot();
  auto trail = std::make_shared<tl::audit::clsAuditTrail>();
  tl::audit::InstallAuditTrail(trail);
  ASSERT_TRUE(w->OpenDB(db));
  trail->Initialize(w->oConn, db);
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("SELECT Region, Amount INTO Big FROM Sales WHERE Amount > 15")));
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("CREATE INDEX BigRegion ON Big (Region, Amount)")));
  trail->RecordDerivedTable(Q("Big"), Q("Sales"), QString(), Q("Rows of %1 above 15"));

  const tl::TablePropertiesReport r = tl::ReadTableProperties(w->oConn, db, Q("Big"));
  auto find = [&r](const QString& text2) -> const tl::TablePropertiesRow* {
    for (const tl::TablePropertiesRow& row : r.rows)
      if (row.text2 == text2) return &row;
    return nullptr;
  };
  ASSERT_TRUE(find(Q("Table Name")));
  EXPECT_EQ(find(Q("Table Name"))->text3, Q("Big"));
  EXPECT_EQ(find(Q("Rows"))->text3, Q("2"));
  // Fields with class, type and length.
  ASSERT_TRUE(find(Q("Region")));
  EXPECT_TRUE(find(Q("Region"))->text3.startsWith(Q("C ("))) << find(Q("Region"))->text3.toStdString();
  ASSERT_TRUE(find(Q("Amount")));
  EXPECT_TRUE(find(Q("Amount"))->text3.startsWith(Q("N ("))) << find(Q("Amount"))->text3.toStdString();
  // The index with its columns.
  ASSERT_TRUE(find(Q("BigRegion")));
  EXPECT_EQ(find(Q("BigRegion"))->text3, Q("Region Amount "));
  int headings = 0;
  for (const tl::TablePropertiesRow& row : r.rows) headings += row.level == 0 ? 1 : 0;
  EXPECT_EQ(headings, 3);  // Meta Data, Fields, Indexes
  // The lineage: the header, the table itself and its parent.
  ASSERT_GE(r.lineage.size(), 3u);
  EXPECT_EQ(r.lineage[0][0], Q("Table"));
  bool big = false, sales = false;
  for (const auto& row : r.lineage) {
    big = big || row[0] == Q("Big");
    sales = sales || row[0] == Q("Sales");
  }
  EXPECT_TRUE(big);
  EXPECT_TRUE(sales);

  // The table properties command opens a report window from the table's grid.
  w->ShowTable(Q("Big"), QString(), false, QString());
  w->ShowTableProperties({Q("Big")});
  QWidget* report = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == Q("frmTableProperties") && top->isVisible()) report = top;
  ASSERT_TRUE(report);
  EXPECT_EQ(report->windowTitle(), Q("Properties For Big"));
  report->close();
}

TEST(TablePropertiesLength, ByColumnClass) {
  EXPECT_EQ(tl::FieldLengthText(6, 8, 19, 4), Q("19.Auto"));
  EXPECT_EQ(tl::FieldLengthText(5, 8, 15, 0), Q("15.0"));
  EXPECT_EQ(tl::FieldLengthText(7, 8, 0, 0), Q("n/a"));
  EXPECT_EQ(tl::FieldLengthText(202, 50, 0, 0), Q("50"));
}

}  // namespace
