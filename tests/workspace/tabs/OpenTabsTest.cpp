// The open-tab collection as the main window uses it: opening, selecting and closing tabs, control
// indexes, layout of the tab area.

#include <QGroupBox>
#include <QTabBar>

#include "shared/ui/WindowPlacement.h"

#include "TabsTestSupport.h"
#include "workspace/tabs/TabControls.h"
#include "workspace/tabs/clsTableView.h"

namespace tabstest {
namespace {

using tl::clsBrowseTable;

TEST_F(TabsTest, TwoTabsOpenSelectAndClose) {
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->ShowTable(Q("Items"), QString(), false, QString());
  ASSERT_EQ(w->TabStrip1->count(), 2);
  ASSERT_EQ(w->BrowserTables->Count(), 2);
  clsBrowseTable* sales = Tab(w, Q("Sales"));
  clsBrowseTable* items = Tab(w, Q("Items"));
  ASSERT_TRUE(sales && items);
  EXPECT_EQ(sales->GridIndex, 1);
  EXPECT_EQ(items->GridIndex, 2);
  EXPECT_TRUE(w->bTablesOpen);
  EXPECT_TRUE(w->bTableOpen);

  // The newest tab is current and shown; the other is hidden.
  EXPECT_EQ(w->SelectedBrowserTable(), items);
  EXPECT_EQ(w->BrowserTables->CurrentDocument, Q("Items"));
  EXPECT_EQ(w->BrowserTables->CurrentDocumentType, Q("tbl"));
  EXPECT_TRUE(items->Grid->isVisible());
  EXPECT_FALSE(sales->Grid->isVisible());
  EXPECT_EQ(items->Adodc->Caption(), Q("Items - 2 Rows"));
  EXPECT_EQ(items->nRows, 2);

  // Opening an open key, in another letter case, selects its tab.
  w->ShowTable(Q("SALES"), QString(), false, QString());
  EXPECT_EQ(w->TabStrip1->count(), 2);
  EXPECT_EQ(w->SelectedBrowserTable(), sales);
  EXPECT_TRUE(sales->Grid->isVisible());
  EXPECT_FALSE(items->Grid->isVisible());

  // A second Add for a filed key (any case) changes nothing.
  EXPECT_FALSE(w->BrowserTables->Add(w->NewControlIndex(), Q("items"), QString(), false));
  EXPECT_EQ(w->BrowserTables->Count(), 2);

  w->CloseTable(Q("Sales"), true);
  EXPECT_EQ(w->TabStrip1->count(), 1);
  EXPECT_EQ(w->BrowserTables->Count(), 1);
  EXPECT_EQ(w->SelectedBrowserTable(), items);
  EXPECT_TRUE(items->Grid->isVisible());
  // Unknown keys change nothing.
  w->CloseTable(Q("Nothing"), true);
  w->BrowserTables->Remove(Q("Nothing"));
  EXPECT_EQ(w->BrowserTables->Count(), 1);

  EXPECT_TRUE(w->CloseAllDocuments(true, QString()));
  EXPECT_EQ(w->TabStrip1->count(), 0);
  EXPECT_EQ(w->BrowserTables->Count(), 0);
  EXPECT_FALSE(w->bTablesOpen);
  EXPECT_FALSE(w->bTableOpen);
  EXPECT_EQ(w->SelectedBrowserTable(), nullptr);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(TabsTest, FreedControlIndexIsReusedByTheNextTab) {
  Exec(db, "CREATE TABLE Third (x INTEGER); CREATE TABLE Fourth (y TEXT);");
  auto* w = NewWindow();
  for (const char* t : {"Sales", "Items", "Third"}) w->ShowTable(Q(t), QString(), false, QString());
  w->CloseTable(Q("Items"), false);
  EXPECT_EQ(w->NewControlIndex(), 2);
  w->ShowTable(Q("Fourth"), QString(), false, QString());
  clsBrowseTable* fourth = Tab(w, Q("Fourth"));
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(fourth->GridIndex, 2);
  std::shared_ptr<tl::TabControlArrays> arrays = w->TabControlsShared();
  EXPECT_EQ(arrays->Grid.Item(2), fourth->Grid.data());
  EXPECT_EQ(arrays->Grid.Item(2)->Tag, Q("Fourth"));
  EXPECT_EQ(arrays->AdoDC.Item(2), fourth->Adodc.data());
  EXPECT_EQ(arrays->aGrid.Item(2)->Outline()->Header(0), Q("Audit Trail For Fourth"));
  EXPECT_TRUE(arrays->picSplitter.IsLoaded(2));
  EXPECT_TRUE(arrays->cmbAddress.IsLoaded(2));
  EXPECT_TRUE(arrays->lblAddress.IsLoaded(2));
  EXPECT_TRUE(arrays->tbBrowser.IsLoaded(2));
  EXPECT_EQ(w->BrowserTables->GetBrowserByGridIndex(2), fourth);
  EXPECT_EQ(w->BrowserTables->GetBrowserByTableName(Q("Fourth")), fourth);
  EXPECT_EQ(w->BrowserTables->GetBrowserByTableName(Q("fourth")), nullptr);

  // Closing a tab unloads its elements.
  w->CloseTable(Q("Fourth"), false);
  EXPECT_FALSE(arrays->Grid.IsLoaded(2));
  EXPECT_FALSE(arrays->AdoDC.IsLoaded(2));
  EXPECT_FALSE(arrays->tbBrowser.IsLoaded(2));
}

TEST_F(TabsTest, AMissingTableGivesNoTab) {
  auto* w = NewWindow();
  w->ShowTable(Q("NoSuchTable"), QString(), false, QString());
  EXPECT_EQ(w->TabStrip1->count(), 0);
  ASSERT_TRUE(w->BrowserTables);
  EXPECT_EQ(w->BrowserTables->Count(), 0);
  EXPECT_FALSE(w->TabControlsShared()->Grid.IsLoaded(1));
}

TEST_F(TabsTest, HideShowAndLayoutOfTheTabArea) {
  tl::bAuditTrail = true;
  Exec(db, "CREATE TABLE Third (x INTEGER);");
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->ShowTable(Q("Items"), QString(), false, QString());
  clsBrowseTable* sales = Tab(w, Q("Sales"));
  clsBrowseTable* items = Tab(w, Q("Items"));

  w->BrowserTables->Hide(Q("Nothing"));
  EXPECT_TRUE(items->Grid->isVisible());
  w->BrowserTables->Hide(QString());
  EXPECT_FALSE(items->Grid->isVisible());
  EXPECT_FALSE(items->aGrid->isVisible());
  w->BrowserTables->Show(Q("Sales"));
  EXPECT_TRUE(sales->Grid->isVisible());
  EXPECT_TRUE(sales->aGrid->isVisible());
  EXPECT_TRUE(sales->picSplitter->isVisible());

  // The tab area: below the strip, as wide as the strip; the grid above the data control, the
  // splitter and the lineage grid (1755 twips at first).
  w->BrowserTables->Resize();
  const int stripHeight = tl::PixelsToTwips(w->TabStrip1->height());
  const int area = tl::PixelsToTwips(w->frameMain->height()) - stripHeight - tl::PixelsToTwips(w->TabStrip1->y());
  EXPECT_EQ(sales->GridTop(), stripHeight);
  EXPECT_EQ(sales->LineageGridHeight(), 1755);
  EXPECT_EQ(sales->GridHeight(), area - clsBrowseTable::kDataControlHeight - 1755 - clsBrowseTable::kSplitterHeight);
  EXPECT_EQ(sales->Grid->x(), 0);
  EXPECT_EQ(sales->Grid->width(), w->TabStrip1->width());
  EXPECT_EQ(sales->Adodc->y(), sales->Grid->y() + sales->Grid->height());

  // The splitter drag: relative and absolute heights, remembered for the next tab.
  w->BrowserTables->ResizeAGrid(Q("Sales"), -200, -1);
  EXPECT_EQ(sales->LineageGridHeight(), 1555);
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("aGridHeight"), 0, true).ToLong(), 1555);
  w->BrowserTables->ResizeAGrid(Q("Sales"), 0, 1500);
  EXPECT_EQ(sales->LineageGridHeight(), 1500);
  EXPECT_EQ(sales->GridHeight(), area - clsBrowseTable::kDataControlHeight - 1500 - clsBrowseTable::kSplitterHeight);
  w->ShowTable(Q("Third"), QString(), false, QString());
  EXPECT_EQ(Tab(w, Q("Third"))->LineageGridHeight(), 1500);

  // Without the audit trail there is no lineage grid under the data control.
  tl::bAuditTrail = false;
  w->BrowserTables->Resize();
  EXPECT_EQ(sales->GridHeight(), area - clsBrowseTable::kDataControlHeight);
}

TEST_F(TabsTest, RenameKeyRefilesTheTab) {
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->ShowTable(Q("Items"), QString(), false, QString());
  clsBrowseTable* sales = Tab(w, Q("Sales"));
  w->BrowserTables->RenameKey(Q("Sales"), Q("Revenue"));
  EXPECT_FALSE(w->BrowserTables->KeyExists(Q("Sales")));
  EXPECT_EQ(w->BrowserTables->GetBrowserByKey(Q("revenue")), sales);
  EXPECT_EQ(sales->key, Q("Revenue"));
  EXPECT_EQ(w->BrowserTables->Browsers.back().first, Q("Revenue"));
  EXPECT_EQ(sales->GridIndex, 1);
}

// (Only a help tab without its page: a live web engine does not run under the sanitizers here.)
TEST_F(TabsTest, HelpTabsAreDocumentTabs) {
  auto* w = NewWindow();
  const QString help = Q("its:") + dir + Q("/brivex.chm::/Main.html");
  w->ShowTable(help, Q("Help Index"), false, QString());
  w->ShowTable(Q("Sales"), QString(), false, QString());
  ASSERT_EQ(w->TabStrip1->count(), 2);
  // New tabs go in at the left.
  EXPECT_EQ(w->TabStrip1->tabText(1), Q("Help Index"));
  clsBrowseTable* helpTab = Tab(w, help);
  ASSERT_NE(helpTab, nullptr);
  EXPECT_EQ(helpTab->browserType, Q("htm"));
  EXPECT_EQ(Tab(w, Q("Sales"))->wBrowser, nullptr);  // table tabs start no web engine
  EXPECT_TRUE(w->bTableOpen);

  w->TabStrip1->setCurrentIndex(1);
  EXPECT_FALSE(w->bTableOpen);
  EXPECT_EQ(w->BrowserTables->CurrentDocumentType, Q("htm"));
  EXPECT_FALSE(Tab(w, Q("Sales"))->Grid->isVisible());

  // Closing a document tab stores no layout.
  w->CloseTable(help, false);
  tl::clsTableView view;
  view.Init(w->oConn);
  tl::FlexGrid grid;
  view.Grid = &grid;
  EXPECT_FALSE(view.LoadView(help));

  // Closing everything but help stops at the help tab.
  w->ShowTable(help, Q("Help Index"), false, QString());
  ASSERT_EQ(w->TabKey(0), help);  // the help tab is leftmost again
  EXPECT_TRUE(w->CloseAllDocuments(false, QString()));
  EXPECT_EQ(w->TabStrip1->count(), 2);
  EXPECT_TRUE(w->CloseAllDocuments(false, Q("tbl")));
  EXPECT_EQ(w->TabStrip1->count(), 1);
  EXPECT_TRUE(w->CloseAllDocuments(true, QString()));
  EXPECT_EQ(w->TabStrip1->count(), 0);
}

TEST_F(TabsTest, DocumentTypesOfTabKeys) {
  const QString file = tltest::WriteFile(dir + Q("/notes.doc"), "x");
  const QString sheet = tltest::WriteFile(dir + Q("/book.xlsx"), "x");
  const QString page = tltest::WriteFile(dir + Q("/page.html"), "<html></html>");
  const struct {
    QString name;
    const char* type;
  } cases[] = {
      {Q("Sales"), "tbl"},
      {Q("Sales.2024"), "tbl"},  // a dotted table name is no file
      {Q("its:x.chm::/a.html"), "htm"},
      {Q("https://example.org/"), "htm"},
      {Q("@home"), "htm"},
      {Q("My Computer"), "exp"},
      {file, "doc"},
      {sheet, "xls"},
      {page, "htm"},
  };
  for (const auto& c : cases) EXPECT_EQ(tl::TabDocumentType(c.name), Q(c.type)) << c.name.toStdString();
}

}  // namespace
}  // namespace tabstest
