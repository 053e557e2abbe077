// The tab strip of a main window: where new tabs go and how they are described, re-selecting,
// closing and reopening tabs with the macro lines they record, the tab's own ways to close, the
// status line, the right-button menus, the grid position text, the explorer splitter, and the
// lineage grid under a table tab.

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTabBar>
#include <QTreeWidget>

#include "audit/clsAuditTrail.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/ExplorerSplitter.h"
#include "workspace/tabs/TabControls.h"

#include "TabsTestSupport.h"

namespace tabstest {
namespace {

using tl::clsBrowseTable;

// Records the macro lines of the test while recording is switched on.
class MacroLines {
 public:
  // The recorder lambda captures this, so the object has to stay where it is until its destructor
  // puts the former recorder back. The recorder is in place before the flag goes up, so no line
  // recorded meanwhile can reach the old one.
  MacroLines() {
    previous_ = tl::SetScriptLineRecorder([this](const QString& line) { lines << line; });
    tl::bMacroRecording = true;
  }
  // Recording is simply left off, whatever the flag was before; the recorder, by contrast, goes
  // back to the one found at construction. Lines recorded after this point no longer land in the
  // list.
  ~MacroLines() {
    tl::bMacroRecording = false;
    tl::SetScriptLineRecorder(previous_);
  }
  // The lines in the order they were recorded. Tests clear the list between steps, so a comparison
  // covers just the commands since then.
  QStringList lines;

 private:
  tl::ScriptLineRecorder previous_;
};

// The keys from left to right. New tabs go in at the left, so tables opened as A, B, C come back
// as C, B, A.
QStringList Keys(tl::WorkspaceWindow* w) {
  QStringList keys;
  for (int i = 0; i < w->TabStrip1->count(); ++i) keys << w->TabKey(i);
  return keys;
}

// Delivers the event at once through sendEvent, so its effect can be checked as soon as this
// returns. The position is in the target's own coordinates. A release reports no button still
// held, as Qt does when the last one goes up; a press or move reports the button as held, which
// makes a move read as a drag.
void Mouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& pos) {
  QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

class TabStripTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    // One name holds both a double quote and an apostrophe, so that the macro lines have something
    // to escape; the square brackets let SQLite take it without escaping either. The view is there
    // for tests that need a tab with the view icon.
    Exec(db,
         "CREATE TABLE Third (x INTEGER); CREATE TABLE Fourth (y TEXT);"
         "CREATE TABLE [O\"Brien's] (z INTEGER);"
         "CREATE VIEW BigSales AS SELECT * FROM Sales WHERE Amount > 100;");
  }
  // The trail is installed program-wide and holds a connection, so it is taken out before the base
  // fixture is torn down; otherwise the next test would start with it.
  void TearDown() override {
    tl::audit::InstallAuditTrail(nullptr);
    TabsTest::TearDown();
  }
};

// Tab descriptions are worked out from the arguments alone, so no window is needed. For a table
// the given caption is ignored and the tooltip is database path, dot, key. For a help address,
// matched in either letter case, a missing caption becomes the page name:
// "ITS:/h/brivex.chm::/a.html" gives "a.html". File addresses lose their scheme and their %20 in
// the tooltip, but not in a caption taken from the key. An explorer file's caption drops the
// folder and everything from the first dot: "report.final.txt" gives "report".
TEST(TabLabels, CaptionIconTooltipAndStatusText) {
  const QString db = Q("/data/Work.db");
  const struct {
    const char* key;
    const char* type;
    const char* caption;
    const char* icon;
    bool isView;
    const char* wantCaption;
    const char* wantImage;
    const char* wantTip;
    const char* wantStatus;
  } cases[] = {
      {"Sales", "tbl", "ignored", "table", false, "Sales", "table", "/data/Work.db.Sales", "/data/Work.db.Sales"},
      {"Big Sales", "tbl", "", "table", true, "Big Sales", "view", "/data/Work.db.Big Sales", "/data/Work.db.Big Sales"},
      {"its:/h/brivex.chm::/Main.html", "htm", "Help Index", "htm", false, "Help Index", "help", "Help Index", "Help Index"},
      {"ITS:/h/brivex.chm::/a.html", "htm", "", "htm", false, "a.html", "help", "Help Index", "Help Index"},
      {"file:///tmp/My%20Page.html", "htm", "", "htm", false, "file:///tmp/My%20Page.html", "htm", "/tmp/My Page.html",
       "/tmp/My Page.html"},
      {"/tmp/Start%20Here.html", "htm", "Start", "htm", false, "Start", "htm", "/tmp/Start Here.html", "/tmp/Start Here.html"},
      {"My Computer", "exp", "", "exp", false, "My Computer", "exp", "My Computer", "My Computer"},
      {"/tmp/folder/report.final.txt", "exp", "", "a", false, "report", "a", "/tmp/folder/report.final.txt",
       "/tmp/folder/report.final.txt"},
  };
  for (const auto& c : cases) {
    const tl::TabLabels l = tl::DescribeTab(Q(c.key), Q(c.type), Q(c.caption), Q(c.icon), db, c.isView);
    EXPECT_EQ(l.caption, Q(c.wantCaption)) << c.key;
    EXPECT_EQ(l.image, Q(c.wantImage)) << c.key;
    EXPECT_EQ(l.toolTip, Q(c.wantTip)) << c.key;
    EXPECT_EQ(tl::TabStatusText(l.toolTip, l.caption), Q(c.wantStatus)) << c.key;
  }
  // A tooltip a web tab set later is cleaned the same way; one naming a help page gives the caption.
  EXPECT_EQ(tl::TabStatusText(Q("its:/h/brivex.chm::/b.html"), Q("Topic")), Q("Topic"));
  // The caption "x" goes unused: it replaces the tooltip just for help addresses, while a file
  // address is turned into a plain path.
  EXPECT_EQ(tl::TabStatusText(Q("file:///srv/a%20b.html"), Q("x")), Q("/srv/a b.html"));
}

TEST_F(TabStripTest, NewTabsGoLeftWithTheirIconCaptionAndTooltip) {
  auto* w = NewWindow();
  const QString help = Q("its:") + dir + Q("/brivex.chm::/Main.html");
  w->ShowTable(Q("Sales"), Q("ignored caption"), false, QString());
  w->ShowTable(Q("BigSales"), QString(), false, QString());
  w->ShowTable(help, Q("Help Index"), false, QString());
  ASSERT_EQ(Keys(w), QStringList({help, Q("BigSales"), Q("Sales")}));
  EXPECT_EQ(w->TabStrip1->currentIndex(), 0);
  // The two flags differ here: the help tab is the selected one, so no table is open in front, yet
  // two table tabs stand behind it.
  EXPECT_FALSE(w->bTableOpen);
  EXPECT_TRUE(w->bTablesOpen);

  const struct {
    int index;
    QString caption;
    const char* image;
    QString tip;
  } cases[] = {
      {2, Q("Sales"), "table", w->dbFullName + Q(".Sales")},
      {1, Q("BigSales"), "view", w->dbFullName + Q(".BigSales")},
      {0, Q("Help Index"), "help", Q("Help Index")},
  };
  for (const auto& c : cases) {
    const QString key = w->TabKey(c.index);
    EXPECT_EQ(w->TabStrip1->tabText(c.index), c.caption) << key.toStdString();
    EXPECT_EQ(w->TabImage(key), Q(c.image)) << key.toStdString();
    EXPECT_EQ(w->TabStrip1->tabToolTip(c.index), c.tip) << key.toStdString();
  }
  // Selecting a tab puts its description in the status line.
  for (const auto& c : cases) {
    // Tab 0 is current when this loop starts, and QTabBar signals a change only when the index
    // really changes. Going 2, 1, 0 makes each step a real change; starting with 0 would test
    // nothing.
    w->TabStrip1->setCurrentIndex(c.index);
    EXPECT_EQ(w->StatusBarPane(1), c.tip);
    EXPECT_EQ(w->BrowserTables->CurrentDocument, w->TabKey(c.index));
  }
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(TabStripTest, ShowReselectCloseAndReopenRecordTheirLines) {
  auto* w = NewWindow();
  MacroLines macro;
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->ShowTable(Q("O\"Brien's"), QString(), false, QString());
  // The tab is found whatever the letter case, so the count stays at 2, but the recorded line
  // keeps the caller's spelling "sales".
  w->ShowTable(Q("sales"), QString(), false, QString());  // re-selected, recorded again
  EXPECT_EQ(w->TabStrip1->count(), 2);
  EXPECT_EQ(w->SelectedBrowserTable(), Tab(w, Q("Sales")));
  EXPECT_TRUE(Tab(w, Q("Sales"))->Grid->isVisible());
  EXPECT_FALSE(Tab(w, Q("O\"Brien's"))->Grid->isVisible());

  w->CloseTable(Q("O\"Brien's"), true);
  w->CloseTable(Q("Nothing"), true);  // no tab: nothing recorded
  // In a recorded line a double quote inside the name is doubled and an apostrophe is left alone:
  // O"Brien's becomes "O""Brien's".
  EXPECT_EQ(macro.lines, QStringList({Q("tlm.ShowTable \"Sales\""), Q("tlm.ShowTable \"O\"\"Brien's\""),
                                      Q("tlm.ShowTable \"sales\""), Q("tlm.CloseTable \"O\"\"Brien's\"")}));

  // A reopened tab is editable, leftmost, with the lowest free control index.
  macro.lines.clear();
  w->ShowTable(Q("Items"), QString(), false, QString());
  ASSERT_EQ(Keys(w), QStringList({Q("Items"), Q("Sales")}));
  // Reopening is a close followed by a show, and both are recorded. That is why the tab moves from
  // the right end to the left.
  w->ReopenTable(Q("Sales"));
  EXPECT_EQ(Keys(w), QStringList({Q("Sales"), Q("Items")}));
  // Sales held index 1 from the start, and Items was opened while it was still taken. Closing
  // Sales frees 1, and the reopened tab gets it back instead of a new higher number.
  EXPECT_EQ(Tab(w, Q("Sales"))->GridIndex, 1);
  EXPECT_FALSE(Tab(w, Q("Sales"))->bRO);
  EXPECT_EQ(macro.lines, QStringList({Q("tlm.ShowTable \"Items\""), Q("tlm.CloseTable \"Sales\""), Q("tlm.ShowTable \"Sales\"")}));

  // The table a command has just made is recorded by the result name.
  macro.lines.clear();
  // The recorded line refers to the variable, not to "Third", so a replay shows whatever table the
  // command makes then. This holds for the one call: the ShowTable of Fourth below is recorded
  // with its literal name again.
  w->ShowResultTable(Q("Third"), false);
  EXPECT_EQ(macro.lines.value(0), Q("tlm.ShowTable tlm.NewTableName"));
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("Third"));
  w->ShowTable(Q("Fourth"), QString(), false, QString());
  EXPECT_EQ(macro.lines.last(), Q("tlm.ShowTable \"Fourth\""));
}

TEST_F(TabStripTest, ClosingReselectsTheTabThatTookItsPlace) {
  auto* w = NewWindow();
  for (const char* t : {"Fourth", "Third", "Items", "Sales"}) w->ShowTable(Q(t), QString(), false, QString());
  ASSERT_EQ(Keys(w), QStringList({Q("Sales"), Q("Items"), Q("Third"), Q("Fourth")}));

  // Sales at index 0 is the current tab here, yet closing Items at index 1 moves the selection to
  // whatever now stands at index 1. So closing a tab in the background changes the selection too.
  w->CloseTable(Q("Items"), true);  // tab 2 of 4: Third moves into its place
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("Third"));
  EXPECT_TRUE(Tab(w, Q("Third"))->Grid->isVisible());
  EXPECT_EQ(w->BrowserTables->CurrentDocument, Q("Third"));

  w->CloseTable(Q("Fourth"), true);  // the last tab: the new last one
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("Third"));
  w->TabStrip1->setCurrentIndex(0);
  // Third is at index 1 of two tabs. After it goes, index 1 is past the end, so the selection
  // falls back to the last tab left, Sales at 0.
  w->CloseTable(Q("Third"), true);
  EXPECT_EQ(w->TabKey(w->TabStrip1->currentIndex()), Q("Sales"));
  EXPECT_TRUE(w->bTablesOpen);
  w->CloseTable(Q("Sales"), true);  // the only tab: nothing is selected
  EXPECT_EQ(w->TabStrip1->currentIndex(), -1);
  EXPECT_FALSE(w->bTablesOpen);
  EXPECT_FALSE(w->bTableOpen);
  EXPECT_EQ(w->StatusBarPane(1), QString());
  EXPECT_EQ(w->StatusBarPane(2), QString());
}

TEST_F(TabStripTest, CloseButtonMiddleClickAndCtrlWCloseThroughTheOneCommand) {
  auto* w = NewWindow();
  for (const char* t : {"Third", "Items", "Sales"}) w->ShowTable(Q(t), QString(), false, QString());
  MacroLines macro;

  // Emitting the signal stands in for a click on the close button, so this checks the window's
  // handling and not the drawing of the button. The index is that of the strip: 1 is Items in
  // Sales, Items, Third.
  emit w->TabStrip1->tabCloseRequested(1);  // the tab's close button
  EXPECT_EQ(Keys(w), QStringList({Q("Sales"), Q("Third")}));

  const QPoint onThird = w->TabStrip1->tabRect(1).center();
  Mouse(w->TabStrip1, QEvent::MouseButtonPress, Qt::MiddleButton, onThird);
  Mouse(w->TabStrip1, QEvent::MouseButtonRelease, Qt::MiddleButton, onThird);
  EXPECT_EQ(Keys(w), QStringList({Q("Sales")}));
  // A middle click beside the tabs closes nothing.
  const QPoint beyond(w->TabStrip1->tabRect(0).right() + 40, onThird.y());
  Mouse(w->TabStrip1, QEvent::MouseButtonRelease, Qt::MiddleButton, beyond);
  EXPECT_EQ(Keys(w), QStringList({Q("Sales")}));

  // The shortcut is looked up by its key sequence among the window's children and fired by its
  // signal, so the test doesn't depend on the window having the keyboard focus.
  QShortcut* closeKey = nullptr;
  for (QShortcut* s : w->findChildren<QShortcut*>())
    if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_W)) closeKey = s;
  ASSERT_NE(closeKey, nullptr);
  emit closeKey->activated();
  EXPECT_EQ(w->TabStrip1->count(), 0);
  emit closeKey->activated();  // no tab left: nothing happens

  // Three lines for three closes: neither the middle click beside the tabs nor the last shortcut
  // without a tab recorded anything. All three ways give the same form of line because they end in
  // the same command.
  EXPECT_EQ(macro.lines, QStringList({Q("tlm.CloseTable \"Items\""), Q("tlm.CloseTable \"Third\""), Q("tlm.CloseTable \"Sales\"")}));
  EXPECT_EQ(w->BrowserTables->Count(), 0);
}

TEST_F(TabStripTest, CloseAllRecordsOneLineAndLeavesDocumentTabs) {
  auto* w = NewWindow();
  const QString help = Q("its:") + dir + Q("/brivex.chm::/Main.html");
  // A help page without a dot in its key (and without its file, so no web view is started).
  const QString bare = Q("its:nohelp::/index");
  w->ShowTable(help, Q("Help Index"), false, QString());
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->ShowTable(bare, Q("Bare"), false, QString());
  w->ShowTable(Q("Items"), QString(), false, QString());
  MacroLines macro;

  // The closes of the single tabs must not be recorded on their own, or a replay would close them
  // twice; one line stands for all three. Recording is switched off meanwhile, so it has to be
  // switched on again at the end, which the last check of this test covers.
  w->CloseAllTables();
  // Keys without a dot count as tables, that page too; the help tab stays and is shown.
  EXPECT_EQ(Keys(w), QStringList({help}));
  EXPECT_EQ(w->TabStrip1->currentIndex(), 0);
  EXPECT_EQ(w->BrowserTables->CurrentDocument, help);
  EXPECT_FALSE(w->bTablesOpen);
  EXPECT_EQ(macro.lines, QStringList({Q("tlm.CloseAllTables")}));

  macro.lines.clear();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  // The second argument limits the call to tabs of one type: "htm" takes the help tab and leaves
  // Sales, and the call below, with no type, takes Sales as well. The recorded line is the same
  // for both, as the type is not part of it.
  EXPECT_TRUE(w->CloseAllDocuments(true, Q("htm")));
  EXPECT_EQ(Keys(w), QStringList({Q("Sales")}));
  EXPECT_TRUE(w->CloseAllDocuments(true, QString()));
  EXPECT_EQ(w->TabStrip1->count(), 0);
  EXPECT_EQ(macro.lines, QStringList({Q("tlm.ShowTable \"Sales\""), Q("tlm.CloseAllDocuments"), Q("tlm.CloseAllDocuments")}));
  EXPECT_TRUE(tl::bMacroRecording);  // switched back on
}

TEST_F(TabStripTest, SelectingATableTabSelectsItsListItem) {
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->ShowTable(Q("Items"), QString(), false, QString());
  // Opening Items has already touched the list selection. Clearing it first means that the one
  // item found selected below was put there by the change of tab.
  tl::DeselectAllItems(w->ListView1);
  w->TabStrip1->setCurrentIndex(1);
  ASSERT_EQ(w->ListView1->selectedItems().size(), 1);
  EXPECT_EQ(w->ListView1->selectedItems().first()->text(0), Q("Sales"));
  EXPECT_EQ(w->StatusBarPane(1), w->dbFullName + Q(".Sales"));
  w->SetCurrentTabKey();
  EXPECT_EQ(w->BrowserTables->CurrentDocument, Q("Sales"));

  // The column a column command starts from.
  clsBrowseTable* sales = Tab(w, Q("Sales"));
  // Grid columns count from 0 without a header column, so 1 is the second field of Sales, Amount.
  // Once both tabs are closed, the same call must empty the name and not leave Amount behind for
  // the next column command.
  sales->Grid->SetCol(1);
  w->SetCurrentColumnName();
  EXPECT_EQ(tl::CurrentColumnName, Q("Amount"));
  w->CloseTable(Q("Sales"), true);
  w->CloseTable(Q("Items"), true);
  w->SetCurrentColumnName();  // a stale key
  EXPECT_EQ(tl::CurrentColumnName, QString());
}

TEST_F(TabStripTest, SelectingATableTabOfAnotherFolderSwitchesTheExplorerToIt) {
  tl::WorkspaceHooks hooks;
  // Both branches return a filled optional: an empty folder name says the item lies at the
  // database root, which differs from returning no value. Names are compared without regard to
  // letter case.
  hooks.findItemFolder = [](tl::frmMain&, const QString& name) -> std::optional<QString> {
    return name.compare(Q("Items"), Qt::CaseInsensitive) == 0 ? Q("North") : QString();
  };
  // Hooks and setting are in place before the window is made, since the window takes the folder
  // tree setting into bShowTreeView as it loads. Both outlast the window, so the test puts them
  // back at its end.
  const tl::WorkspaceHooks previous = tl::SetWorkspaceHooks(hooks);
  tl::WriteSetting(Q("Settings"), Q("ShowFolderTree"), 1);
  auto* w = NewWindow();
  ASSERT_TRUE(w->bShowTreeView);
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->ShowTable(Q("Items"), QString(), false, QString());
  // Opening Items has not moved the explorer, though the hook files it in North. The switch
  // further down comes from selecting its tab.
  ASSERT_EQ(tl::CurrentFolderName, QString());

  w->TabStrip1->setCurrentIndex(1);  // Sales, in the current folder: the list stays
  EXPECT_EQ(tl::CurrentFolderName, QString());
  ASSERT_EQ(w->ListView1->selectedItems().size(), 1);
  EXPECT_EQ(w->ListView1->selectedItems().first()->text(0), Q("Sales"));

  w->TabStrip1->setCurrentIndex(0);  // Items, filed in North
  EXPECT_EQ(tl::CurrentFolderName, Q("North"));
  EXPECT_EQ(w->ListView1->headerItem()->text(0), Q("Tables in North"));
  ASSERT_EQ(w->ListView1->selectedItems().size(), 1);
  EXPECT_EQ(w->ListView1->selectedItems().first()->text(0), Q("Items"));

  w->TabStrip1->setCurrentIndex(1);  // back to the database root
  EXPECT_EQ(tl::CurrentFolderName, QString());
  ASSERT_EQ(w->ListView1->selectedItems().size(), 1);
  EXPECT_EQ(w->ListView1->selectedItems().first()->text(0), Q("Sales"));
  tl::SetWorkspaceHooks(previous);
  tl::WriteSetting(Q("Settings"), Q("ShowFolderTree"), 0);
}

TEST_F(TabStripTest, RightClickSelectsTheTabAndShowsItsMenu) {
  auto* w = NewWindow();
  w->show();
  const QString help = Q("its:") + dir + Q("/brivex.chm::/Main.html");
  w->ShowTable(help, Q("Help Index"), false, QString());
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->TabStrip1->setCurrentIndex(1);

  const QPoint onSales = w->TabStrip1->tabRect(0).center();
  // The press alone selects the tab, and the menu comes with the release. The help tab is current
  // beforehand, so the selection has to change to pass.
  Mouse(w->TabStrip1, QEvent::MouseButtonPress, Qt::RightButton, onSales);
  EXPECT_EQ(w->TabStrip1->currentIndex(), 0);
  EXPECT_TRUE(Tab(w, Q("Sales"))->Grid->isVisible());
  Mouse(w->TabStrip1, QEvent::MouseButtonRelease, Qt::RightButton, onSales);
  QMenu* menu = w->mnuTableContextPopup();
  ASSERT_TRUE(menu->isVisible());
  // The explorer list and the tab strip share this one menu. For a tab, the entries for opening
  // and the third entry are hidden.
  EXPECT_FALSE(w->MenuItem(Q("mnuTableContextOpen"))->isVisible());
  EXPECT_FALSE(w->MenuItem(Q("mnuTableContextNewWindow"))->isVisible());
  EXPECT_FALSE(menu->actions().at(2)->isVisible());
  EXPECT_TRUE(w->MenuItem(Q("mnuTableContextClose"))->isVisible());
  // Hiding the menu is what brings the entries back; they are checked straight after, without
  // running the event loop.
  menu->hide();
  // Back for the explorer list's own menu.
  EXPECT_TRUE(w->MenuItem(Q("mnuTableContextOpen"))->isVisible());
  EXPECT_TRUE(menu->actions().at(2)->isVisible());

  // A help tab is selected but shows no menu; beside the tabs nothing happens.
  const QPoint onHelp = w->TabStrip1->tabRect(1).center();
  Mouse(w->TabStrip1, QEvent::MouseButtonPress, Qt::RightButton, onHelp);
  Mouse(w->TabStrip1, QEvent::MouseButtonRelease, Qt::RightButton, onHelp);
  EXPECT_EQ(w->TabStrip1->currentIndex(), 1);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(w->mnuTabDocPopup()->isVisible());
  const QPoint beyond(w->TabStrip1->tabRect(1).right() + 40, onHelp.y());
  Mouse(w->TabStrip1, QEvent::MouseButtonPress, Qt::RightButton, beyond);
  Mouse(w->TabStrip1, QEvent::MouseButtonRelease, Qt::RightButton, beyond);
  EXPECT_EQ(w->TabStrip1->currentIndex(), 1);
  EXPECT_FALSE(menu->isVisible());

  // The document menu's Close closes the current tab.
  w->TabStrip1->setCurrentIndex(0);
  QMenu* docMenu = w->mnuTabDocPopup();
  ASSERT_EQ(docMenu->actions().size(), 5);
  EXPECT_EQ(docMenu->actions().last(), w->MenuItem(Q("mnuTabDocPopupClose")));
  // The Close entry has no tab of its own to refer to and acts on the current one, so Sales is
  // selected first. If the help tab were still current, that one would go instead.
  w->MenuItem(Q("mnuTabDocPopupClose"))->trigger();
  EXPECT_EQ(Keys(w), QStringList({help}));
}

TEST_F(TabStripTest, GridPositionTextInTheStatusLine) {
  Exec(db, "CREATE TABLE Grid6 (a INTEGER, b INTEGER, c INTEGER);"
           "INSERT INTO Grid6 VALUES (1,1,1),(2,2,2),(3,3,3),(4,4,4),(5,5,5),(6,6,6),(7,7,7),(8,8,8);");
  auto* w = NewWindow();
  w->ShowTable(Q("Grid6"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Grid6"));
  // The position is the cell where the selection starts, also when it runs up or to the left. The
  // size counts both ends: from 5,2 to 7,1 is |7-5|+1 = 3 rows and |1-2|+1 = 2 columns, "3x2". A
  // single cell gets no size.
  const struct {
    int row, col, rowSel, colSel;
    const char* text;
  } cases[] = {
      {5, 2, 5, 2, "R:5 C:2"},
      {5, 2, 7, 1, "R:5 C:2 Selected: 3x2"},
      {5, 1, 5, 2, "R:5 C:1 Selected: 1x2"},
      {7, 0, 5, 0, "R:7 C:0 Selected: 3x1"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tab->Grid->SetSelection(c.row, c.col, c.rowSel, c.colSel));
    w->UpdateGridStatus(tab->GridIndex);
    EXPECT_EQ(w->StatusBarPane(1), Q(c.text));
  }
  // While the tab still counts its rows, or for a grid without a tab, the text stays.
  tab->nRows = -1;
  tab->Grid->SetRow(1);
  w->UpdateGridStatus(tab->GridIndex);
  w->UpdateGridStatus(99);
  EXPECT_EQ(w->StatusBarPane(1), Q("R:7 C:0 Selected: 3x1"));
}

// The splitter's drag arithmetic, in twips and without a window. MouseDown keeps the grab point,
// and MouseMove takes the pointer and the bar's present place: 3015 + (100 - 60) = 3055. An empty
// result means the bar stays. EXPECT_FALSE tests for an empty optional, so a returned place of 0
// would still fail it.
TEST(ExplorerSplitter, DragsFoldsAndRestores) {
  tl::ExplorerSplitter s;
  EXPECT_FALSE(s.MouseMove(500, 3015));  // no drag under way
  s.MouseDown(60);
  EXPECT_FALSE(s.MouseMove(80, 3015));               // 20 twips: below the step
  EXPECT_EQ(s.MouseMove(100, 3015), std::optional<int>(3055));  // 40 twips
  EXPECT_EQ(s.MouseMove(60 - 1030, 3055), std::optional<int>(2025));  // onto the bound: allowed
  EXPECT_FALSE(s.MouseMove(60 - 40, 2025));          // past it: dropped, not pulled onto it
  EXPECT_FALSE(s.MouseMove(60 + 6401, 2025));        // beyond the right bound
  s.MouseUp();
  EXPECT_FALSE(s.MouseMove(200, 2025));

  // Fold and restore; a drag in between makes the next double-click fold again.
  EXPECT_EQ(s.DblClick(3015), 0);
  EXPECT_EQ(s.RestoreLeft(), 3015);
  EXPECT_EQ(s.DblClick(0), 3015);
  EXPECT_EQ(s.DblClick(3015), 0);
  s.MouseDown(0);
  EXPECT_FALSE(s.MouseMove(2024, 0));  // from folded: at least 2025 twips
  EXPECT_EQ(s.MouseMove(2500, 0), std::optional<int>(2500));
  // The drag out of the folded state has cleared the remembered place, so the next double-click
  // folds from 2500 and does not jump back to 3015.
  EXPECT_EQ(s.RestoreLeft(), 0);
  s.MouseUp();
  EXPECT_EQ(s.DblClick(2500), 0);
}

TEST_F(TabStripTest, TheSplitterBarMovesTheExplorerPaneAndStoresItsPlace) {
  auto* w = NewWindow();
  w->show();
  w->MoveHSplitter(3015);
  const int frame = w->frameMain->x();
  w->hSplitter_MouseDown(60);
  w->hSplitter_MouseMove(600);
  // 3015 + (600 - 60) = 3555. The place is stored during the move itself: the setting is read
  // before the button is released.
  EXPECT_EQ(w->Layout().hSplitter.Left, 3555);
  EXPECT_GT(w->frameMain->x(), frame);
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("hSplitter"), 0, true).ToLong(), 3555);
  w->hSplitter_MouseUp();
  w->hSplitter_DblClick();
  EXPECT_EQ(w->Layout().hSplitter.Left, 0);
  EXPECT_EQ(w->frameLV->width(), 0);
  w->hSplitter_DblClick();
  EXPECT_EQ(w->Layout().hSplitter.Left, 3555);
  // Folding is not stored.
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("hSplitter"), 0, true).ToLong(), 3555);

  // The bar's own pointer events drive it as well.
  const QPoint inBar(2, 10);
  Mouse(w->hSplitter, QEvent::MouseButtonPress, Qt::LeftButton, inBar);
  // Pointer events come in pixels while the bar's place is in twips, hence the conversion. Only
  // the direction is checked, since the exact place depends on the rounding.
  Mouse(w->hSplitter, QEvent::MouseMove, Qt::LeftButton, inBar + QPoint(tl::TwipsToPixels(600), 0));
  Mouse(w->hSplitter, QEvent::MouseButtonRelease, Qt::LeftButton, inBar);
  EXPECT_GT(w->Layout().hSplitter.Left, 3555);
}

TEST_F(TabStripTest, ADerivedTableShowsItsLineageUnderTheGrid) {
  tl::WriteSetting(Q("Settings"), Q("AuditTrail"), Q("1"));
  Exec(db, "CREATE TABLE Summary AS SELECT Region, SUM(Amount) AS Total FROM Sales GROUP BY Region;");
  auto* w = NewWindow();
  auto trail = std::make_shared<tl::audit::clsAuditTrail>();
  trail->Initialize(w->oConn, db);
  tl::audit::InstallAuditTrail(trail);
  ASSERT_TRUE(tl::bAuditTrail);
  // In the description %1 stands for the first parent and %cr for a line break, which gives
  // "Summary of Sales", CR LF, "by Region" in the outline below.
  trail->RecordDerivedTable(Q("Summary"), Q("Sales"), Q("Items"), Q("Summary of %1%crby Region"));
  trail->UpdateComments(Q("Summary"), Q("Checked by \"QA\""));

  w->ShowTable(Q("Summary"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Summary"));
  ASSERT_NE(tab, nullptr);
  // Each entry is a level and a name: 1 for the table itself, 2 for its parents. The table comes
  // last, and the outline shows the list from its end: Summary, Items, Sales.
  EXPECT_EQ(tab->Ancestors, QStringList({Q("2,Sales"), Q("2,Items"), Q("1,Summary")}));
  ASSERT_TRUE(tab->aGrid);
  EXPECT_TRUE(tab->aGrid->isVisible());
  tl::audit::OutlineModel* outline = tab->aGrid->Outline();
  EXPECT_EQ(outline->Header(0), Q("Audit Trail For Summary"));
  EXPECT_EQ(outline->Header(1), Q("Details"));
  // Three tables with four rows each: the name, then date, comments and description. Rows count
  // from 1, so the names stand at 1, 5 and 9. A name's level is its entry's level less one, and
  // its details lie one deeper: Sales at 1, its Date at 2.
  ASSERT_EQ(outline->RowCount(), 12);
  // The table, then its second parent, then its first, each with its date, comment, description.
  const struct {
    int row;
    int level;
    const char* label;
  } rows[] = {{1, 0, "Summary"}, {2, 1, "Date"}, {3, 1, "Comments"}, {4, 1, "Description"}, {5, 1, "Items"}, {9, 1, "Sales"}, {10, 2, "Date"}};
  for (const auto& r : rows) {
    EXPECT_EQ(outline->Text(r.row, 0), Q(r.label)) << r.row;
    EXPECT_EQ(outline->Level(r.row), r.level) << r.row;
  }
  EXPECT_EQ(outline->Text(3, 1), Q("Checked by \"QA\""));
  EXPECT_TRUE(outline->Text(4, 1).endsWith(Q("Summary of Sales\r\nby Region"))) << outline->Text(4, 1).toStdString();
  // The table's own node is open, its parents closed.
  EXPECT_TRUE(tab->aGrid->isExpanded(outline->IndexOfRow(1)));
  EXPECT_FALSE(tab->aGrid->isExpanded(outline->IndexOfRow(5)));

  // A reload reads the lineage anew.
  trail->RenameTable(Q("Items"), Q("Stock"));
  // Ancestors is a copy taken when the tab loads. The rename in the trail reaches it, and the
  // outline, only through this reload.
  tab->Refresh(false);
  EXPECT_EQ(tab->Ancestors, QStringList({Q("2,Sales"), Q("2,Stock"), Q("1,Summary")}));
  EXPECT_EQ(tab->aGrid->Outline()->Text(5, 0), Q("Stock"));

  // Without the audit trail the grid keeps only its header and the tab no lineage.
  tl::bAuditTrail = false;
  tab->Refresh(false);
  EXPECT_TRUE(tab->Ancestors.isEmpty());
  EXPECT_EQ(tab->aGrid->Outline()->RowCount(), 0);
  EXPECT_EQ(tab->aGrid->Outline()->Header(0), Q("Audit Trail For Summary"));
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(TabStripTest, AReadOnlyDatabaseShowsNotAvailableAndWritesNothing) {
  tl::WriteSetting(Q("Settings"), Q("AuditTrail"), Q("1"));
  tl::WorkspaceWindow* w = tltest::LoadMainWindow(true);
  // Mode=Read is what makes the connection read-only; the check below makes sure of it, because on
  // a writable one the rest of the test would prove nothing.
  ASSERT_TRUE(w->OpenDB(Q("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + db + Q(";Mode=Read")));
  ASSERT_TRUE(w->oConn && w->oConn->IsReadOnly());
  auto trail = std::make_shared<tl::audit::clsAuditTrail>();
  trail->Initialize(w->oConn, db);
  tl::audit::InstallAuditTrail(trail);
  ASSERT_TRUE(tl::bAuditTrail);

  w->ShowTable(Q("Sales"), QString(), false, QString());
  clsBrowseTable* tab = Tab(w, Q("Sales"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->Ancestors, QStringList({Q("1,Sales")}));
  tl::audit::OutlineModel* outline = tab->aGrid->Outline();
  // One table without parents gives four rows. Row 1 is its name, so the three details are rows 2
  // to 4.
  ASSERT_EQ(outline->RowCount(), 4);
  for (int row = 2; row <= 4; ++row) EXPECT_EQ(outline->Text(row, 1), Q("Not available")) << row;
  // Looking for the lineage must not create the trail's table when it is absent.
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("TallomirAuditTrail")));
  // Nor does the grid layout go anywhere: no layout table, no message.
  w->CloseTable(Q("Sales"), true);
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("TallomirViews")));
  // Goes through the messages instead of checking for an empty list, so that a failure prints the
  // text of each one.
  for (const auto& c : messages.calls) ADD_FAILURE() << c.prompt.toStdString();
}

TEST_F(TabStripTest, ATabOfAnotherDatabaseReadsItsOwnTrail) {
  tl::WriteSetting(Q("Settings"), Q("AuditTrail"), Q("1"));
  auto* w = NewWindow();
  auto trail = std::make_shared<tl::audit::clsAuditTrail>();
  trail->Initialize(w->oConn, db);
  // This goes into the window's database. The same trail object is pointed at Other.db afterwards,
  // which has an Items table too but no lineage for it.
  trail->RecordDerivedTable(Q("Items"), Q("Sales"), QString(), Q("From %1"));
  // The program's trail follows another database now.
  const QString other = dir + Q("/Other.db");
  Exec(other, "CREATE TABLE Items (q INTEGER);");
  std::shared_ptr<tl::ado::Connection> otherConn = tl::svOpenDB(other);
  ASSERT_TRUE(otherConn);
  trail->Initialize(otherConn, other);
  tl::audit::InstallAuditTrail(trail);

  w->ShowTable(Q("Items"), QString(), false, QString());
  // The parent Sales can come only from the database of the tab's own window; read through the
  // installed trail's connection, the list would hold Items alone.
  EXPECT_EQ(Tab(w, Q("Items"))->Ancestors, QStringList({Q("2,Sales"), Q("1,Items")}));
  EXPECT_FALSE(tl::svTableExists(otherConn, Q("TallomirAuditTrail")));
  tl::svCloseDB(otherConn);
}

}  // namespace
}  // namespace tabstest
