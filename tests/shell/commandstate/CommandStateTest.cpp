// Command state of the main window: the enabling rules as a table of situations, the window
// list, the recent-item menus, the caption with the database size, fonts and grid lines.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeWidget>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/access/DataAccess.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/commandbars/CommandBars.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/SessionLocale.h"
#include "support/TestEnv.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/TabControls.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"
#include "TestText.h"

namespace {

using tl::frmMain;

using tltest::DeliverDeletions;

// A back-end of a server database, for the rules and titles that depend on the back-end type.
class ServerBackEnd : public tl::clsDBInterface {
 public:
  // The type name goes to the base class, so this object answers as a server back-end without any
  // server. MakeServer hangs it on a connection that is really an open SQLite file.
  ServerBackEnd() : tl::clsDBInterface(QStringLiteral("MSSQL")) {}
};

// Every command id the command state sets, with the kind of control the layout gives it.
const std::vector<int>& StateIds() {
  // Built once, on the first call, and handed out by reference afterwards. NewWindow makes a plain
  // button for each number here. A rule test on an id missing from both this list and the loaded
  // layout would find no control to read. 1021 and 1037 are left out because they need a popup and
  // a gallery.
  static const std::vector<int> ids{
      20225, 1046,  20235, 1050,  20240, 1039,  1048,  20245, 20250, 20255, 20260, 20270, 20265, 20275, 1049,
      20405, 20290, 20300, 20305, 20320, 20325, 20330, 20335, 20340, 20310, 20315, 20480, 20365, 20370, 20375,
      20380, 20385, 20430, 20435, 20440, 20445, 20450, 20455, 20460, 20465, 20470, 20510, 20515, 20520, 20525,
      20530, 20535, 20540, 20545, 20550, 20555, 20560, 20565, 20580, 20585, 20590, 20595, 20600, 20605, 20610,
      20615, 20620, 1077,  1078,  20630, 20635, 20640, 20645, 20650, 20655, 20660, 20665, 20670, 1038,  20690,
      20700, 20705, 20735, 20740, 20745, 20765, 20770, 20805, 1043,  20485, 20490, 20495};
  return ids;
}

// Fixture for command-state tests. A test makes a window with NewWindow, brings it into a state
// with OpenDatabase, AddTab, SelectItems or NewResultWindow, calls the window's update method and
// reads the outcome through Enabled, Visible, Checked, WindowList or Gallery. The helpers are
// public because the arrange functions of the rule table call them through a CommandStateTest
// reference.
class CommandStateTest : public tltest::MainWindowFixture {
 public:
  void SetUp() override {
    MainWindowFixture::SetUp();
    dir = tltest::FreshDir(Q("cmdstate"));
    db = MakeDatabase(dir + Q("/Audit.db"), "CREATE TABLE Sales (Region TEXT); CREATE TABLE Orders (Id INTEGER);");
    // The values are matched to the fields of saved by position: acc, version, debug, ide, splash,
    // title. A new global needs the same place in both lists. This must come before ResetGlobals,
    // or TearDown would restore the cleared values.
    saved = {tl::bAccessInstalled, tl::InstalledAccessVersion, tl::bSQLDebugMode, tl::bInIDE, tl::SplashPage,
             tl::AppTitle};
    ResetGlobals();
    // The captions expected by the title tests end in this text, so it is fixed here and not taken
    // from the running program.
    tl::AppTitle = Q("Tallomir");
  }

  // Called by SetUp and again before each situation of the rule table, because an arrange function
  // may switch these on. AppTitle is not touched here, so it keeps the value SetUp gave it.
  static void ResetGlobals() {
    tl::bAccessInstalled = false;
    tl::InstalledAccessVersion = 0;
    tl::bSQLDebugMode = false;
    tl::bInIDE = false;
    tl::SplashPage.clear();
  }

  // Unloads every window; the stand-in tabs go first, as they have no content to close.
  void UnloadWindows() {
    // The fixture owns the result windows through raw pointers. They go before the main windows,
    // since each one refers to its main window through its parentForm property.
    for (QWidget* w : extraForms) delete w;
    extraForms.clear();
    for (const QPointer<frmMain>& w : windows) {
      // The QPointer has turned null if the window was destroyed earlier, and then there is
      // nothing to empty.
      if (!w) continue;
      {
        // Blocked signals keep the strip's change handling from running for each tab taken out.
        // Removing index 0 moves the rest down, so the loop ends with an empty strip.
        const QSignalBlocker quiet(w->TabStrip1);
        while (w->TabStrip1->count() > 0) w->TabStrip1->removeTab(0);
      }
      // The strip and Browsers describe the same tabs, so both are emptied, and bTablesOpen is
      // cleared with them, before the forms are unloaded.
      if (tl::WorkspaceWindow* ws = tl::WorkspaceOf(w); ws && ws->BrowserTables) ws->BrowserTables->Browsers.clear();
      w->bTablesOpen = false;
    }
    // The pointers are dropped first, so a later call to UnloadWindows starts from an empty list
    // and does not visit these windows again.
    windows.clear();
    tl::UnloadForms(true);
    DeliverDeletions();
  }

  void TearDown() override {
    // The windows go while the test's global values still hold; the saved values come back only
    // after that. Restoring first would let windows unload under settings they were not loaded
    // with.
    UnloadWindows();
    MainWindowFixture::TearDown();
    tl::bAccessInstalled = saved.acc;
    tl::InstalledAccessVersion = saved.version;
    tl::bSQLDebugMode = saved.debug;
    tl::bInIDE = saved.ide;
    tl::SplashPage = saved.splash;
    tl::AppTitle = saved.title;
  }

  // A loaded main window with command bars that hold every id the command state sets.
  frmMain* NewWindow(frmMain* root = nullptr) {
    auto* w = tl::NewMainWindow();
    // With a root given, the new window is a further one and points to it through parentForm;
    // otherwise it becomes tl::oMainForm. Either is set before Form_Load, so the load already
    // finds the window in its place.
    if (root)
      w->parentForm = root;
    else
      tl::oMainForm = w;
    windows.emplace_back(w);
    w->Form_Load();
    // Form_Load may have made the command bars already; a set is built here only if it has not.
    // From here on the code can rely on oCmdBars and its inner kit being present.
    if (!w->oCmdBars) {
      auto bars = std::make_shared<tl::clsTLCmdBars>();
      bars->oCmdBars = new tl::CommandBars(w);
      w->oCmdBars = bars;
    }
    tl::CommandBars* kit = w->oCmdBars->oCmdBars;
    // The caption is just the number, because the tests look these controls up by id and never by
    // text.
    for (int id : StateIds()) kit->EnsureControl(id, tl::kControlButton, QString::number(id));
    // The two list controls: the recent-documents test reads the buttons of 1021, and Gallery
    // reads the items of 1037.
    kit->EnsureControl(1021, tl::kControlPopup, Q("Recent Documents"));
    kit->EnsureControl(1037, tl::kControlGallery, Q("Windows"));
    if (!w->oCmdBars->RecentFiles) w->oCmdBars->RecentFiles = &kit->RecentFiles();
    w->resize(900, 600);
    w->show();
    // Lets the events posted by resize and show be handled now, so that they do not arrive in the
    // middle of a test.
    QCoreApplication::processEvents();
    return w;
  }

  // Opens the test database in w as the database lifecycle leaves it.
  void OpenDatabase(frmMain* w, const QString& path) {
    w->oConn = tl::svOpenDB(path);
    // A failed ASSERT leaves only this helper, not the calling test. The window then still has
    // bDBOpen, dbFullName and dbName as they were, and the test goes on with the failure recorded.
    ASSERT_NE(w->oConn, nullptr);
    w->bDBOpen = true;
    // The two names serve different ends: the title test reads the file size through dbFullName,
    // while the title itself shows dbName. For a path ending in /Audit.db the latter is Audit.db.
    w->dbFullName = path;
    w->dbName = QFileInfo(path).fileName();
  }

  // Makes the open database look like one on a server: its back-end and product label.
  static void MakeServer(frmMain* w, const QString& dbms) {
    // The entry is looked up by the open connection, so OpenDatabase has to come first. Only the
    // back-end object and the label are exchanged; oConn remains the SQLite file.
    const auto entry = tl::clsDBIConnections::Connection(w->oConn);
    ASSERT_NE(entry, nullptr);
    entry->oDBI = std::make_shared<ServerBackEnd>();
    entry->DBMS = dbms;
  }

  // A tab of kind type filed under key, made current; the strip's own handling is kept out.
  static void AddTab(frmMain* w, const QString& key, const QString& type) {
    tl::WorkspaceWindow* ws = tl::WorkspaceOf(w);
    // The collection is made with the first tab, so callers need no preparation beyond a window
    // from NewWindow.
    if (!ws->BrowserTables) ws->BrowserTables = std::make_shared<tl::clsBrowseTables>();
    auto tab = std::make_shared<tl::clsBrowseTable>();
    tab->key = key;
    tab->browserType = type;
    // The key ties the two halves of a tab together: it is filed in Browsers here and stored as
    // tab data on the strip below. A tab whose data matches no filed key has no known kind, which
    // TableOpenFollowsTheCurrentTab puts to use.
    ws->BrowserTables->Browsers.emplace_back(key, tab);
    const QSignalBlocker quiet(w->TabStrip1);
    const int at = w->TabStrip1->addTab(key);
    w->TabStrip1->setTabData(at, key);
    w->TabStrip1->setCurrentIndex(at);
    // Set for a table tab and never cleared here, so adding a help or document tab afterwards
    // leaves it true. The situation with a help page beside a table tab depends on that.
    if (type == Q("tbl")) w->bTablesOpen = true;
  }

  // Refills the list with three items and selects the first n. With n = 2, Item0 and Item1 are
  // selected and Item2 is not, so a selection of one or two always has unselected neighbours.
  static void SelectItems(QTreeWidget* list, int n) {
    list->clear();
    for (int i = 0; i < 3; ++i) {
      // The constructor puts the item into the list straight away. Selection belongs to the view,
      // so setSelected would have no effect on an item outside a list.
      auto* item = new QTreeWidgetItem(list, QStringList{QStringLiteral("Item%1").arg(i)});
      item->setSelected(i < n);
    }
  }

  // A result window of owner showing table.
  QWidget* NewResultWindow(frmMain* owner, const QString& table) {
    // A plain widget stands for a result window: its object name, its parentForm and its TableName
    // carry what the window list shows. parentForm decides whose list it joins, as the window
    // named NotMine demonstrates. The fixture deletes the form in UnloadWindows, so a test must
    // not delete it.
    auto* form = new QWidget();
    form->setObjectName(Q("frmBrowseTable"));
    form->setProperty("parentForm", QVariant::fromValue<QObject*>(owner));
    form->setProperty("TableName", table);
    tl::StampFormOrder(form);  // what a result window does when it is made
    form->show();
    extraForms.push_back(form);
    return form;
  }

  static bool Enabled(frmMain* w, int id) { return w->oCmdBars->ControlEnabled(id); }
  static bool Visible(frmMain* w, int id) { return w->oCmdBars->ControlVisible(id); }
  static bool Checked(frmMain* w, int id) { return w->oCmdBars->ControlChecked(id); }

  // The visible entries of the window list: caption and tag.
  static std::vector<std::pair<QString, QString>> WindowList(frmMain* w) {
    std::vector<std::pair<QString, QString>> entries;
    // Walks the whole menu array and skips hidden elements, since a list that gets shorter hides
    // its surplus elements. The size of the result can therefore be smaller than MenuItemCount.
    for (int i = 0; i < w->MenuItemCount(Q("mnuWinWindows")); ++i) {
      const QAction* item = w->FindMenuItem(Q("mnuWinWindows"), i);
      if (item && item->isVisible()) entries.emplace_back(item->text(), item->data().toString());
    }
    return entries;
  }

  static std::vector<QString> Gallery(frmMain* w) {
    std::vector<QString> entries;
    // Turns the gallery into comparable text: a label becomes [Open Items], an entry becomes its
    // id, a colon and its caption, as in 1:Sales. Without a gallery control the result is empty.
    const tl::CommandBarControl* gallery = w->oCmdBars->FindControl(1037);
    if (!gallery) return entries;
    for (const tl::GalleryItem& item : gallery->Items())
      entries.push_back((item.Label ? Q("[") + item.Caption + Q("]") : QString::number(item.Id) + Q(":") + item.Caption));
    return entries;
  }

  // Fresh for each test; db lies in it, so a test may write further files here without meeting
  // those of another.
  QString dir;
  QString db;
  // Owned by the fixture and deleted in UnloadWindows.
  std::vector<QWidget*> extraForms;
  // Guarded pointers, because a main window can be destroyed by the program's own unloading as
  // well as by the fixture.
  std::vector<QPointer<frmMain>> windows;
  // The globals as they were before the test. The field order must match the list assigned in
  // SetUp.
  struct {
    bool acc = false;
    int version = 0;
    bool debug = false;
    bool ide = false;
    QString splash;
    QString title;
  } saved;
};

// ---- The enabling rules ----

// One observed state: a command-bar control by id or a menu item by name, and one property.
struct Expect {
  int id = 0;           // command id, or 0 for a menu item
  // Name of the menu item, read only when id is 0; an entry with a command id leaves it null.
  const char* item = nullptr;
  char property = 'E';  // 'E'nabled, 'V'isible, 'C'hecked
  bool value = false;
};

// One row of the rule table. arrange runs on a window that is already loaded and before
// EnableMenuItems; expected holds just the states that matter for this row, so a control not
// listed is not checked.
struct Situation {
  const char* name;
  std::function<void(CommandStateTest&, frmMain*)> arrange;
  std::vector<Expect> expected;
};

class CommandStateRules : public CommandStateTest {
 protected:
  // Runs one row on a window of its own. The globals are reset before the window is made because
  // loading already depends on them: the load of a delivered build hides commands. EnableMenuItems
  // then computes the states from what arrange left behind.
  void Check(const Situation& s) {
    ResetGlobals();
    frmMain* w = NewWindow();
    s.arrange(*this, w);
    w->EnableMenuItems();
    for (const Expect& e : s.expected) {
      bool actual = false;
      std::string what;
      // A nonzero id means a command-bar control, 0 a menu item by name. The entry {20225,
      // nullptr, 'E', false} thus asks whether control 20225 is enabled and expects no.
      if (e.id) {
        actual = e.property == 'E' ? Enabled(w, e.id) : e.property == 'V' ? Visible(w, e.id) : Checked(w, e.id);
        what = std::to_string(e.id);
      } else {
        QAction* item = w->FindMenuItem(Q(e.item));
        // An item that was never set would otherwise be read through a null pointer. The ASSERT
        // leaves Check before the unloading below; the window stays in the list and goes in
        // TearDown.
        ASSERT_NE(item, nullptr) << s.name << ": menu item " << e.item << " was never set";
        actual = e.property == 'E' ? item->isEnabled() : e.property == 'V' ? item->isVisible() : item->isChecked();
        what = e.item;
      }
      EXPECT_EQ(actual, e.value) << s.name << ": " << what << " " << e.property;
    }
    // The next row runs in the same test, so its window must not meet this one in the shared form
    // state.
    UnloadWindows();
  }
};

// Leaves the window as it was loaded. It serves the rows whose point is the starting state itself.
void NoDatabase(CommandStateTest&, frmMain*) {}

TEST_F(CommandStateRules, SituationsGiveTheirStates) {
  // Captures nothing, so the rows can copy it into their own functions and build on an open
  // database file.
  const auto openJet = [](CommandStateTest& t, frmMain* w) { t.OpenDatabase(w, t.db); };
  // Each row differs from its neighbours in little, so that a wrong state points to one rule. When
  // adding a row, give it a distinct name: the failure message shows that name, the control and
  // the property letter.
  const std::vector<Situation> situations{
      {"no database", NoDatabase,
       {{20225, nullptr, 'E', false}, {1046, nullptr, 'E', false}, {20235, nullptr, 'E', false},
        {20240, nullptr, 'E', false}, {1039, nullptr, 'E', false}, {20275, nullptr, 'E', false},
        {20455, nullptr, 'E', false}, {20520, nullptr, 'E', false}, {20690, nullptr, 'E', false},
        {20405, nullptr, 'E', false}, {20470, nullptr, 'E', false}, {20480, nullptr, 'E', false},
        {0, "mnuFileCloseDatabase", 'E', false}, {0, "mnuToolsCompact", 'E', false},
        {0, "mnuTableContextProperties", 'E', false}, {0, "mnuToolsMacro", 'E', true},
        // No Access: the Access commands are hidden; the back-end counts as a file's.
        {20745, nullptr, 'V', false}, {20265, nullptr, 'V', false}}},
      {"no database, Access installed", [](CommandStateTest&, frmMain*) { tl::bAccessInstalled = true; tl::InstalledAccessVersion = 14; },
       {{20745, nullptr, 'V', true}, {20745, nullptr, 'E', false}, {0, "mnuToolsOpenDBInAccess", 'V', true}}},
      {"database file open, no tab", openJet,
       {{20225, nullptr, 'E', true}, {1046, nullptr, 'E', true}, {20235, nullptr, 'E', true},
        {1050, nullptr, 'E', true}, {20240, nullptr, 'E', true}, {20245, nullptr, 'E', true},
        {20270, nullptr, 'E', true}, {1048, nullptr, 'E', true}, {20275, nullptr, 'E', true},
        {1049, nullptr, 'E', true}, {20290, nullptr, 'E', true}, {20300, nullptr, 'E', true},
        {20455, nullptr, 'E', true}, {20460, nullptr, 'E', true}, {20520, nullptr, 'E', true},
        {20555, nullptr, 'E', true}, {20560, nullptr, 'E', true}, {20565, nullptr, 'E', true},
        {20690, nullptr, 'E', true}, {20700, nullptr, 'E', true}, {20705, nullptr, 'E', true},
        {20735, nullptr, 'E', true}, {20740, nullptr, 'E', true}, {20480, nullptr, 'E', true},
        {0, "mnuFileSaveAs", 'E', true}, {0, "mnuToolsCompact", 'E', true}, {0, "mnuFileDocNew", 'E', true},
        {0, "mnuAttachPopupDocNew", 'E', true}, {0, "mnuTabRefresh", 'E', true},
        // Nothing that needs a table tab or a selection.
        {20405, nullptr, 'E', false}, {20430, nullptr, 'E', false}, {20510, nullptr, 'E', false},
        {20580, nullptr, 'E', false}, {20630, nullptr, 'E', false}, {20465, nullptr, 'E', false},
        {20440, nullptr, 'E', false}, {20450, nullptr, 'E', false}, {20320, nullptr, 'E', false},
        {20470, nullptr, 'E', false}, {0, "mnuFilePrint", 'E', false}, {0, "mnuEditRename", 'E', false}}},
      {"table tab current", [openJet](CommandStateTest& t, frmMain* w) { openJet(t, w); t.AddTab(w, Q("Sales"), Q("tbl")); },
       {{20405, nullptr, 'E', true}, {20430, nullptr, 'E', true}, {20435, nullptr, 'E', true},
        {20465, nullptr, 'E', true}, {20470, nullptr, 'E', true}, {20510, nullptr, 'E', true},
        {20550, nullptr, 'E', true}, {20580, nullptr, 'E', true}, {20620, nullptr, 'E', true},
        {20630, nullptr, 'E', true}, {20670, nullptr, 'E', true}, {0, "mnuTabSplit", 'E', true},
        {0, "mnuColsReset", 'E', true}, {0, "mnuAnalysisDigital", 'E', true},
        {0, "mnuTableContextClose", 'E', true}, {0, "mnuTableContextCloseAll", 'E', true}}},
      {"help page current beside a table tab",
       [openJet](CommandStateTest& t, frmMain* w) {
         // The order counts, as the tab added last is the current one. Commands on the current
         // table go off with the help page in front, while 20470, which closes the open tables,
         // stays on because a table tab is still there.
         openJet(t, w);
         t.AddTab(w, Q("Sales"), Q("tbl"));
         t.AddTab(w, Q("its:/help/brivex.chm::/Main.html"), Q("htm"));
       },
       {{20405, nullptr, 'E', false}, {20430, nullptr, 'E', false}, {20630, nullptr, 'E', false},
        {20465, nullptr, 'E', false}, {20470, nullptr, 'E', true}, {0, "mnuTableContextCloseAll", 'E', true},
        {0, "mnuFileDocCloseAll", 'E', false}}},
      {"document tab open",
       [openJet](CommandStateTest& t, frmMain* w) {
         // Closing needs both halves: an open document tab and a selected document. With the
         // selection alone, as in the row for one selected document, mnuAttachPopupClose is
         // disabled.
         openJet(t, w);
         t.AddTab(w, Q("/docs/Plan.doc"), Q("doc"));
         t.SelectItems(w->lvAttachments, 1);
       },
       {{20405, nullptr, 'E', false}, {0, "mnuFileDocCloseAll", 'E', true}, {0, "mnuAttachPopupCloseAll", 'E', true},
        {0, "mnuAttachPopupClose", 'E', true}}},
      {"server database",
       [openJet](CommandStateTest& t, frmMain* w) {
         // Access 11 is present here on purpose. With a database file the same version shows 20265
         // and 20745, so their absence in this row comes from the back-end type and not from a
         // lack of Access.
         tl::bAccessInstalled = true;
         tl::InstalledAccessVersion = 11;
         openJet(t, w);
         t.MakeServer(w, Q("Microsoft SQL Server"));
       },
       {{20235, nullptr, 'E', false}, {1050, nullptr, 'E', false}, {0, "mnuFileSaveAs", 'E', false},
        {0, "mnuToolsCompact", 'E', false}, {20690, nullptr, 'E', true}, {20745, nullptr, 'V', false},
        {20745, nullptr, 'E', false}, {20265, nullptr, 'V', false}, {20265, nullptr, 'E', false},
        {20225, nullptr, 'E', true}}},
      {"Access 11 with a database file",
       [openJet](CommandStateTest& t, frmMain* w) {
         // Together with the next row this brackets the version limit of the import wizard: 11
         // offers 20265, 12 does not. Command 20745 is visible with both.
         tl::bAccessInstalled = true;
         tl::InstalledAccessVersion = 11;
         openJet(t, w);
       },
       {{20265, nullptr, 'V', true}, {20265, nullptr, 'E', true}, {0, "mnuFileImportAccessWizard", 'V', true},
        {0, "mnuFileImportAccessWizard", 'E', true}, {20745, nullptr, 'V', true}, {20745, nullptr, 'E', true}}},
      {"Access 12 with a database file",
       [openJet](CommandStateTest& t, frmMain* w) {
         tl::bAccessInstalled = true;
         tl::InstalledAccessVersion = 12;
         openJet(t, w);
       },
       {{20265, nullptr, 'V', false}, {20265, nullptr, 'E', false}, {0, "mnuFileImportAccessWizard", 'V', false},
        {20745, nullptr, 'V', true}}},
      {"one table selected",
       [openJet](CommandStateTest& t, frmMain* w) {
         // Commands that act on a single table, such as 20450 and the rename items, need exactly
         // one selected. The next row selects two and expects those off, with 20445 and 20440
         // still on.
         openJet(t, w);
         t.SelectItems(w->ListView1, 1);
       },
       {{20450, nullptr, 'E', true}, {20445, nullptr, 'E', true}, {20440, nullptr, 'E', true},
        {0, "mnuEditRename", 'E', true}, {0, "mnuTableContextRename", 'E', true},
        {0, "mnuTableContextDelete", 'E', true}}},
      {"two tables selected",
       [openJet](CommandStateTest& t, frmMain* w) {
         openJet(t, w);
         t.SelectItems(w->ListView1, 2);
       },
       {{20450, nullptr, 'E', false}, {20445, nullptr, 'E', true}, {20440, nullptr, 'E', true},
        {0, "mnuEditRename", 'E', false}, {0, "mnuEditDuplicateTables", 'E', true}}},
      {"one document selected",
       [openJet](CommandStateTest& t, frmMain* w) {
         // The same split for documents: 20320 works on one or several, 20330 and renaming on one
         // alone, as the row with two documents confirms.
         openJet(t, w);
         t.SelectItems(w->lvAttachments, 1);
       },
       {{20320, nullptr, 'E', true}, {20325, nullptr, 'E', true}, {20330, nullptr, 'E', true},
        {20335, nullptr, 'E', true}, {20340, nullptr, 'E', true}, {0, "mnuAttachPopupRename", 'E', true},
        {0, "mnuFileDocRename", 'E', true}, {0, "mnuAttachPopupClose", 'E', false}}},
      {"two documents selected",
       [openJet](CommandStateTest& t, frmMain* w) {
         openJet(t, w);
         t.SelectItems(w->lvAttachments, 2);
       },
       {{20320, nullptr, 'E', true}, {20330, nullptr, 'E', false}, {0, "mnuAttachPopupRename", 'E', false},
        {0, "mnuAttachPopupOpen", 'E', true}}},
      {"folder tree shown",
       [openJet](CommandStateTest& t, frmMain* w) {
         openJet(t, w);
         w->bShowTreeView = true;
         auto* root = new QTreeWidgetItem(w->TreeView1, QStringList{Q("Audit.db")});
         // Made under the root, because the root stands for the database itself. A current item
         // below it counts as a folder, which is what enables 20370 and 20375.
         auto* child = new QTreeWidgetItem(root, QStringList{Q("Folder")});
         w->TreeView1->setCurrentItem(child);
         t.SelectItems(w->ListView1, 1);
       },
       {{20480, nullptr, 'C', true}, {20365, nullptr, 'E', true}, {0, "mnuFolderNew", 'E', true},
        // A folder node chosen and a table selected: the folder commands all apply.
        {20370, nullptr, 'E', true}, {20375, nullptr, 'E', true}, {20380, nullptr, 'E', true},
        {20385, nullptr, 'E', true}, {0, "mnuFolderMove", 'E', true}}},
      {"folder tree without folders",
       [openJet](CommandStateTest& t, frmMain* w) {
         openJet(t, w);
         w->bShowTreeView = true;
         // The root is the current item and has no children, so there is a choice in the tree but
         // no folder behind it.
         auto* root = new QTreeWidgetItem(w->TreeView1, QStringList{Q("Audit.db")});
         w->TreeView1->setCurrentItem(root);
         t.SelectItems(w->ListView1, 1);
       },
       // No folder to rename or remove; Move and Copy stay enabled and say how to make one.
       {{20370, nullptr, 'E', false}, {20375, nullptr, 'E', false}, {20380, nullptr, 'E', true},
        {20385, nullptr, 'E', true}, {0, "mnuFolderCopy", 'E', true}}},
      {"folder tree hidden", openJet,
       {{20480, nullptr, 'C', false}, {20480, nullptr, 'E', true}, {20365, nullptr, 'E', false}}},
      {"development build",
       [](CommandStateTest&, frmMain* w) {
         // Set after the window was loaded, so the load ran with the values of ResetGlobals and
         // only EnableMenuItems sees the new ones. The next row is the counterpart with those
         // values left alone.
         tl::bInIDE = true;
         tl::bSQLDebugMode = true;
         tl::SplashPage = Q("Welcome.html");
         // The load already hid the mail-merge commands (a delivered build); a development
         // build leaves them as they stand.
         w->oCmdBars->ControlVisible(20310, true);
         w->oCmdBars->ControlVisible(20315, true);
       },
       {{20765, nullptr, 'E', true}, {20765, nullptr, 'V', true}, {20770, nullptr, 'C', true},
        {0, "mnuToolsDebug", 'V', true}, {0, "mnuToolsDebug", 'C', true}, {20805, nullptr, 'V', true},
        {0, "mnuHelpWelcome", 'V', true}, {20310, nullptr, 'V', true}, {20315, nullptr, 'V', true}}},
      {"delivered build", NoDatabase,
       {{20765, nullptr, 'E', false}, {20765, nullptr, 'V', false}, {20770, nullptr, 'C', false},
        {0, "mnuToolsDebug", 'V', false}, {20805, nullptr, 'V', false}, {0, "mnuHelpWelcome", 'V', false},
        {20310, nullptr, 'V', false}, {20315, nullptr, 'V', false}, {0, "mnuFileDocNewMM", 'V', false},
        {0, "mnuFileDocMMTemplates", 'V', false}, {0, "mnuFileDocSep7", 'V', false}}},
      {"commands never offered", openJet,
       {{1077, nullptr, 'E', false}, {1077, nullptr, 'V', false}, {1078, nullptr, 'E', false},
        {1078, nullptr, 'V', false}, {1038, nullptr, 'E', false}, {1038, nullptr, 'V', false}}},
  };
  // The rows run in order within a single test, and a failed EXPECT does not keep the later ones
  // from running.
  for (const Situation& s : situations) Check(s);
}

TEST_F(CommandStateTest, TableOpenFollowsTheCurrentTab) {
  frmMain* w = NewWindow();
  OpenDatabase(w, db);
  AddTab(w, Q("BigSales"), Q("tbl"));  // a view is a "tbl" tab as well
  w->EnableMenuItems();
  EXPECT_TRUE(w->bTableOpen);

  AddTab(w, Q("https://example.org/"), Q("htm"));
  w->EnableMenuItems();
  EXPECT_FALSE(w->bTableOpen);

  // A key no tab is filed under leaves the flag as it was.
  w->bTableOpen = true;
  {
    // bTableOpen was put to true by hand because the step before left it false; otherwise an
    // untouched flag could not be told from one computed as false. The tab goes on the strip only,
    // with no entry in Browsers.
    const QSignalBlocker quiet(w->TabStrip1);
    const int at = w->TabStrip1->addTab(Q("orphan"));
    w->TabStrip1->setTabData(at, Q("orphan"));
    w->TabStrip1->setCurrentIndex(at);
  }
  w->EnableMenuItems();
  EXPECT_TRUE(w->bTableOpen);

  // Without a database nothing counts as an open table.
  w->bDBOpen = false;
  // The flag was true a moment ago and the current tab is the same, so the change to false comes
  // from bDBOpen alone.
  w->EnableMenuItems();
  EXPECT_FALSE(w->bTableOpen);
}

TEST_F(CommandStateTest, CloseAllTablesFollowsTheWindowListWithoutTableTabs) {
  frmMain* w = NewWindow();
  OpenDatabase(w, db);
  AddTab(w, Q("its:/help/brivex.chm::/Main.html"), Q("htm"));
  w->bTablesOpen = false;
  w->UpdateWindowMenu();
  // The expected states rest on the length of this list: 2 entries leave Close All off, the 4
  // entries reached below turn it on. UpdateWindowMenu has to run before EnableMenuItems each
  // time, or the states would follow the old list.
  ASSERT_EQ(WindowList(w).size(), 2u);  // the window and its help tab
  w->EnableMenuItems();
  EXPECT_FALSE(Enabled(w, 20470));
  EXPECT_FALSE(w->FindMenuItem(Q("mnuEditCloseTableAll"))->isEnabled());

  NewResultWindow(w, Q("Sales"));
  w->UpdateWindowMenu();  // window, help tab, separator, result window
  w->EnableMenuItems();
  EXPECT_TRUE(Enabled(w, 20470));
  EXPECT_TRUE(w->FindMenuItem(Q("mnuEditCloseTableAll"))->isEnabled());
  // The table list's own Close All follows the table tabs alone.
  EXPECT_FALSE(w->FindMenuItem(Q("mnuTableContextCloseAll"))->isEnabled());
}

TEST_F(CommandStateTest, OpeningAPopupSetsItsItemsAndSaysNothing) {
  tl::RegisterCommandStateMenuHandlers();
  frmMain* w = NewWindow();
  OpenDatabase(w, db);
  // The state set last is stale: a table tab opened since without a refresh.
  w->EnableMenuItems();
  AddTab(w, Q("Sales"), Q("tbl"));
  // Makes sure the state really is out of date. If 20465 were enabled already, the check after the
  // loop would prove nothing about the popups.
  ASSERT_FALSE(Enabled(w, 20465));
  for (int popup : {20415, 21000}) {
    // Written anew for each popup, so that a message left by one cannot hide what the next one
    // does to the status bar.
    w->SetStatusBarPanes(Q("Ready"), std::nullopt);
    w->CmdBars_Execute(popup, QString());
    EXPECT_EQ(w->StatusBarPane(1), Q("Ready")) << popup;
  }
  EXPECT_TRUE(Enabled(w, 20465));
  // The recorder comes from the base fixture; an empty list means that neither popup put up a
  // message.
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(CommandStateTest, OptionsReachEveryWindowByName) {
  frmMain* w = NewWindow();
  OpenDatabase(w, db);
  tl::bInIDE = true;
  // A call by name succeeds only if the method is known to the meta-object system, and returns
  // false otherwise. The window was loaded with bInIDE off, so 20765 becoming visible shows that
  // the method ran.
  ASSERT_TRUE(QMetaObject::invokeMethod(w, "EnableMenuItems"));
  EXPECT_TRUE(Visible(w, 20765));
  // The argument type is part of the lookup: the method must be declared with a bool for this call
  // to find it.
  ASSERT_TRUE(QMetaObject::invokeMethod(w, "ShowGridLines", Q_ARG(bool, false)));
}

// ---- Window list ----

TEST_F(CommandStateTest, WindowListShowsTheWindowAndItsTabs) {
  frmMain* w = NewWindow();
  w->SetCaption(Q("Audit.db - Tallomir"));
  AddTab(w, Q("Sales"), Q("tbl"));
  AddTab(w, Q("Orders"), Q("tbl"));
  w->UpdateWindowMenu();
  using Entries = std::vector<std::pair<QString, QString>>;
  // A window has an empty tag, a tab has the tag 2 and three blanks after its key. The blanks are
  // part of the caption and are compared too.
  EXPECT_EQ(WindowList(w), (Entries{{Q("Audit.db - Tallomir"), QString()}, {Q("Sales   "), Q("2")}, {Q("Orders   "), Q("2")}}));
  // The gallery id equals the index in the window list: 0 for the window, 1 for Sales, 2 for
  // Orders. The label in front has no such number.
  EXPECT_EQ(Gallery(w), (std::vector<QString>{Q("[Open Items]"), Q("0:Audit.db - Tallomir"), Q("1:Sales   "), Q("2:Orders   ")}));
  EXPECT_EQ(w->oCmdBars->FindControl(1037)->Width, 390);

  // Fewer tabs: the elements past the list are hidden, not dropped.
  tl::CommandBarControl* gallery = w->oCmdBars->FindControl(1037);
  {
    const QSignalBlocker quiet(w->TabStrip1);
    // Takes Orders off the strip while its entry in Browsers remains. That it still leaves the
    // list shows that the tabs are read from the strip.
    w->TabStrip1->removeTab(1);
  }
  w->UpdateWindowMenu();
  EXPECT_EQ(WindowList(w), (Entries{{Q("Audit.db - Tallomir"), QString()}, {Q("Sales   "), Q("2")}}));
  // Three elements exist although two are visible; the third is kept hidden for the next longer
  // list.
  EXPECT_EQ(w->MenuItemCount(Q("mnuWinWindows")), 3);
  EXPECT_EQ(gallery->Items().size(), 3u);  // the label and two entries
}

TEST_F(CommandStateTest, AHelpTabIsCalledHelpInTheGallery) {
  frmMain* w = NewWindow();
  w->SetCaption(Q("Tallomir"));
  const QString key = Q("its:/opt/brivex.chm::/Main.html");
  AddTab(w, key, Q("htm"));
  w->UpdateWindowMenu();
  ASSERT_EQ(WindowList(w).size(), 2u);
  // The menu keeps the whole key with its three blanks. The gallery below shows the short word
  // without them, so the two captions cannot be compared with each other.
  EXPECT_EQ(WindowList(w)[1].first, key + Q("   "));
  EXPECT_EQ(Gallery(w), (std::vector<QString>{Q("[Open Items]"), Q("0:Tallomir"), Q("1:Help")}));
}

TEST_F(CommandStateTest, TwoWindowsListEachOtherInLoadOrder) {
  frmMain* root = NewWindow();
  root->SetCaption(Q("Root"));
  AddTab(root, Q("RootTab"), Q("tbl"));
  frmMain* second = NewWindow(root);
  second->SetCaption(Q("Second"));
  AddTab(second, Q("A"), Q("tbl"));
  AddTab(second, Q("B"), Q("tbl"));

  // Called on the second window alone, yet the list of the root is checked as well: one call has
  // to refresh both.
  second->UpdateAllWindowMenus();
  using Entries = std::vector<std::pair<QString, QString>>;
  // Windows stand in the order they were loaded, in either list. A window's tabs follow directly
  // after it, but only in its own list, so RootTab does not appear here and A and B do not appear
  // in the list of the root.
  EXPECT_EQ(WindowList(second),
            (Entries{{Q("Root"), QString()}, {Q("Second"), QString()}, {Q("A   "), Q("2")}, {Q("B   "), Q("2")}}));
  EXPECT_EQ(WindowList(root), (Entries{{Q("Root"), QString()}, {Q("RootTab   "), Q("2")}, {Q("Second"), QString()}}));
}

TEST_F(CommandStateTest, ResultWindowsFollowASeparatorAndLeaveAsTheyClose) {
  frmMain* w = NewWindow();
  w->SetCaption(Q("Main"));
  frmMain* other = NewWindow(w);
  other->SetCaption(Q("Other"));
  NewResultWindow(w, Q("Sales"));
  // Belongs to the other window, so it must not turn up in the list of w although it was made
  // between the two that do.
  NewResultWindow(other, Q("NotMine"));
  NewResultWindow(w, Q("Orders"));
  w->UpdateWindowMenu();
  using Entries = std::vector<std::pair<QString, QString>>;
  EXPECT_EQ(WindowList(w), (Entries{{Q("Main"), QString()},
                                    {Q("Other"), QString()},
                                    {Q("-"), QString()},
                                    {Q("Sales"), Q("1")},
                                    {Q("Orders"), Q("1")}}));

  // Naming a table leaves its result window out of the list while the form still exists, as is the
  // case when a window is just closing.
  w->UpdateWindowMenu(Q("Sales"));
  EXPECT_EQ(WindowList(w),
            (Entries{{Q("Main"), QString()}, {Q("Other"), QString()}, {Q("-"), QString()}, {Q("Orders"), Q("1")}}));
  EXPECT_EQ(Gallery(w).size(), 5u);  // label, two windows, separator, Orders

  // The last one goes: the separator with it.
  w->UpdateWindowMenu(Q("Orders"));
  // Sales does not come back, although this call names only Orders. With no result window left to
  // list, the separator has no purpose either.
  EXPECT_EQ(WindowList(w), (Entries{{Q("Main"), QString()}, {Q("Other"), QString()}}));
}

TEST_F(CommandStateTest, ChoosingAnEntrySelectsATabOrShowsAWindow) {
  frmMain* w = NewWindow();
  w->SetCaption(Q("Main"));
  AddTab(w, Q("Sales"), Q("tbl"));
  AddTab(w, Q("Orders"), Q("tbl"));
  frmMain* other = NewWindow(w);
  other->SetCaption(Q("Other"));
  QWidget* result = NewResultWindow(w, Q("Summary"));
  w->UpdateWindowMenu();
  // Main, Sales, Orders, Other, -, Summary
  ASSERT_EQ(WindowList(w).size(), 6u);

  tl::EnsureMenuHandlersRegistered();
  // Index 0 is the window itself, so index 1 is the first tab, Sales. AddTab had left Orders
  // current at strip index 1; a current index of 0 therefore proves that the choice took effect.
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuWinWindows"), 1));  // through the registered handler
  EXPECT_EQ(w->TabStrip1->currentIndex(), 0);
  EXPECT_FALSE(w->Initializing);

  // Both are hidden first, so that being visible afterwards can only come from the click. The
  // indices follow the order noted above: 3 is Other, 4 the separator, 5 Summary.
  other->hide();
  result->hide();
  w->mnuWinWindows_Click(4);  // the separator: nothing
  EXPECT_FALSE(other->isVisible());
  w->mnuWinWindows_Click(3);
  EXPECT_TRUE(other->isVisible());
  w->mnuWinWindows_Click(5);
  EXPECT_TRUE(result->isVisible());
  w->mnuWinWindows_Click(99);  // no such element: nothing
}

TEST_F(CommandStateTest, TheGalleryChoiceReachesTheWindowList) {
  frmMain* w = NewWindow();
  AddTab(w, Q("Sales"), Q("tbl"));
  AddTab(w, Q("Orders"), Q("tbl"));
  w->UpdateWindowMenu();
  tl::CommandBarControl* gallery = w->oCmdBars->FindControl(1037);
  ASSERT_NE(gallery, nullptr);
  // Gallery ids match window-list indices, so 1 leads to strip index 0. Orders was current before,
  // which makes the change visible.
  gallery->SelectedItemId = 1;  // the entry of Sales
  w->CmdBars_Execute(1037, QString());
  EXPECT_EQ(w->TabStrip1->currentIndex(), 0);
}

// ---- Recent-item menus ----

TEST_F(CommandStateTest, RecentDatabasesReachEveryWindowNewestFirst) {
  frmMain* root = NewWindow();
  frmMain* second = NewWindow(root);
  // Before anything was added the designed element keeps its caption.
  root->UpdateAllMRUs();
  // An empty list still has element 0 in the menu, whereas the ribbon's list has no entries at
  // all.
  EXPECT_EQ(root->MenuItem(Q("mnuFileRecent"), 0)->text(), Q("n/a"));
  EXPECT_EQ(root->oCmdBars->RecentFiles->Count(), 0);

  // One more than the 16 places. The oldest, 1.db, drops out: index 0 holds 17.db and index 15
  // holds 2.db. The ribbon's list counts from 1, so the same two are entries 1 and 16.
  for (int i = 1; i <= 17; ++i) tl::oMRU->Add(QStringLiteral("/db/%1.db").arg(i), QStringLiteral("/db/%1.db").arg(i));
  root->UpdateAllMRUs();
  // UpdateAllMRUs was called on the root only; the second window must have been filled by that
  // same call.
  for (frmMain* w : {root, second}) {
    ASSERT_EQ(w->MenuItemCount(Q("mnuFileRecent")), 16);
    EXPECT_EQ(w->FindMenuItem(Q("mnuFileRecent"), 0)->text(), Q("/db/17.db"));
    EXPECT_EQ(w->FindMenuItem(Q("mnuFileRecent"), 15)->text(), Q("/db/2.db"));
    EXPECT_TRUE(w->FindMenuItem(Q("mnuFileRecent"), 15)->isVisible());
    ASSERT_EQ(w->oCmdBars->RecentFiles->Count(), 16);
    EXPECT_EQ(w->oCmdBars->RecentFiles->Entry(1), Q("/db/17.db"));
    EXPECT_EQ(w->oCmdBars->RecentFiles->Entry(16), Q("/db/2.db"));
  }
  // The array's menu lists the elements in index order.
  const QList<QAction*> actions = root->MenuItemsPopup(Q("mnuFileRecent"))->actions();
  ASSERT_EQ(actions.size(), 16);
  EXPECT_EQ(actions.first()->text(), Q("/db/17.db"));
}

// A server database is listed with its password masked, in the menu and in the ribbon's list;
// each entry still opens the connection string as it was stored.
TEST_F(CommandStateTest, ARecentConnectionStringIsListedWithItsPasswordMasked) {
  frmMain* w = NewWindow();
  const QString stored = Q("DRIVER={MariaDB Unicode};SERVER=db1;DATABASE=audit;UID=ann;PWD=s3cret;");
  tl::oMRU->Add(Q("/db/a.db"), Q("/db/a.db"));
  // Added last, so it takes index 0 and pushes the plain path to index 1. The path has no password
  // part and is shown unchanged.
  tl::oMRU->Add(stored, stored);
  w->UpdateAllMRUs();
  const QString shown = Q("DRIVER={MariaDB Unicode};SERVER=db1;DATABASE=audit;UID=ann;PWD=***;");
  EXPECT_EQ(w->FindMenuItem(Q("mnuFileRecent"), 0)->text(), shown);
  // The full string travels in the action's data, apart from the text. Opening from the text would
  // pass on the three asterisks as the password.
  EXPECT_EQ(w->FindMenuItem(Q("mnuFileRecent"), 0)->data().toString(), stored);
  EXPECT_EQ(w->FindMenuItem(Q("mnuFileRecent"), 1)->text(), Q("/db/a.db"));
  ASSERT_EQ(w->oCmdBars->RecentFiles->Count(), 2);
  EXPECT_EQ(w->oCmdBars->RecentFiles->Controls().front()->text(), shown);
  EXPECT_EQ(w->oCmdBars->RecentFiles->Entry(1), stored);
}

TEST_F(CommandStateTest, RecentDocumentsRefillThePopupWithCurrentCaptions) {
  frmMain* w = NewWindow();
  tl::oMRUDOCS->Add(Q("/docs/a.doc"), Q("/docs/a.doc"));
  tl::oMRUDOCS->Add(Q("/docs/b.xls"), Q("/docs/b.xls"));
  w->UpdateMRUDOC();
  tl::CommandBarControl* popup = w->oCmdBars->FindControl(1021);
  ASSERT_NE(popup, nullptr);
  // Reads the popup anew at each call, so one function serves before and after the refill.
  // Positions count from 0, while the ids on the buttons count from 1.
  const auto captions = [popup] {
    std::vector<std::pair<int, QString>> out;
    for (int i = 0; i < popup->Controls().Count(); ++i)
      out.emplace_back(popup->Controls().At(i)->Id(), popup->Controls().At(i)->text());
    return out;
  };
  using Buttons = std::vector<std::pair<int, QString>>;
  EXPECT_EQ(captions(), (Buttons{{1, Q("/docs/b.xls")}, {2, Q("/docs/a.doc")}}));
  EXPECT_EQ(w->FindMenuItem(Q("mnuFileDocRecent"), 0)->text(), Q("/docs/b.xls"));

  // A document opened again moves to the top: the buttons show the new order.
  tl::oMRUDOCS->Add(Q("/docs/a.doc"), Q("/docs/a.doc"));
  // After b, a the list becomes a, b when a.doc is added again, and then c, a, b. The document
  // moves and is not listed twice, and the ids are given out afresh from the top.
  tl::oMRUDOCS->Add(Q("/docs/c.pdf"), Q("/docs/c.pdf"));
  w->UpdateMRUDOC();
  EXPECT_EQ(captions(), (Buttons{{1, Q("/docs/c.pdf")}, {2, Q("/docs/a.doc")}, {3, Q("/docs/b.xls")}}));
  EXPECT_EQ(w->FindMenuItem(Q("mnuFileDocRecent"), 2)->text(), Q("/docs/b.xls"));
}

TEST_F(CommandStateTest, RecentAddressesFillEveryAddressBoxAndKeepItsText) {
  frmMain* w = NewWindow();
  AddTab(w, Q("Sales"), Q("tbl"));
  const auto controls = tl::WorkspaceOf(w)->TabControlsShared();
  ASSERT_NE(controls, nullptr);
  // Tabs 1 and 3 are open, 2 was closed: both boxes are reached.
  ASSERT_TRUE(controls->cmbAddress.Load(1));
  ASSERT_TRUE(controls->cmbAddress.Load(3));
  // Typed before the refill. Qt makes the first item added to an empty combo box the current one
  // and puts its text into the edit field, so the typed text survives only if the refill preserves
  // it.
  controls->cmbAddress.Item(3)->setEditText(Q("typed address"));
  tl::oMRUWEB->Add(Q("https://one.example/"), Q("One"));
  tl::oMRUWEB->Add(Q("https://two.example/"), Q("Two"));
  w->UpdateAllMRUs();
  for (int j : {1, 3}) {
    const QComboBox* box = controls->cmbAddress.Item(j);
    // The boxes have a gap at 2, so a refill that counted from 1 up to the number of boxes would
    // miss the third.
    ASSERT_EQ(box->count(), 2) << j;
    // The box lists the address, not the title stored with it, which would be Two.
    EXPECT_EQ(box->itemText(0), Q("https://two.example/"));
    EXPECT_EQ(box->itemText(1), Q("https://one.example/"));
  }
  EXPECT_EQ(controls->cmbAddress.Item(3)->currentText(), Q("typed address"));
}

// ---- Caption ----

TEST_F(CommandStateTest, TheTitleShowsTheFileSizeOrTheBackEnd) {
  // The titles contain a comma for thousands and a point for decimals, which another session
  // language would write differently.
  tltest::SessionLocale english("en_US");  // the sizes below are an English session's
  frmMain* w = NewWindow();
  OpenDatabase(w, db);
  // The size is read from the file the window names; the open database itself stays whole.
  const QString file = tltest::WriteFile(dir + Q("/Sized.db"), QByteArray());
  // From here the name and the size have different sources: dbName is still Audit.db, while the
  // size is that of Sized.db.
  w->dbFullName = file;
  // A working database is named for what it is, not for the file back-end it answers to.
  const QString dbms = Q("SQLite");
  struct Case {
    qint64 bytes;
    QString title;
  };
  // A megabyte is 1,048,576 bytes. 5243 bytes are just over 0.005MB and round to 0.01, so the size
  // replaces the back-end name. The warning starts at exactly 1,999 x 1,048,576 = 2096103424; one
  // byte less shows the same rounded number without it.
  const std::vector<Case> cases{
      {0, Q("Audit.db (") + dbms + Q(") - Tallomir")},
      {4096, Q("Audit.db (") + dbms + Q(") - Tallomir")},  // shows as 0.00
      {5243, Q("Audit.db (0.01MB) - Tallomir")},
      {12345678, Q("Audit.db (11.77MB) - Tallomir")},
      {2096103423, Q("Audit.db (1,999.00MB) - Tallomir")},
      {2096103424, Q("Audit.db (!Warning: 1,999.00MB) - Tallomir")},
      {2100000000, Q("Audit.db (!Warning: 2,002.72MB) - Tallomir")},
      {3221225472LL, Q("Audit.db (!Warning: 3,072.00MB) - Tallomir")},  // past the 32-bit range
  };
  for (const Case& c : cases) {
    QFile f(file);
    // Sets the length without writing content. A failure, such as too little disk space, ends the
    // test here and does not show up as a wrong title.
    ASSERT_TRUE(f.resize(c.bytes));
    w->UpdateMDBFileSize();
    EXPECT_EQ(w->windowTitle(), c.title) << c.bytes;
  }
  // The last case must stay the largest: its 3221225472 bytes exceed 2147483647, so dbSize stops
  // at the 32-bit limit while dbSizeMB still gives the true size.
  EXPECT_EQ(w->dbSize, INT32_MAX);
  EXPECT_EQ(w->dbSizeMB, Q("3,072.00"));

  // A missing file reads as empty.
  w->dbFullName = dir + Q("/gone.db");
  w->UpdateMDBFileSize();
  EXPECT_EQ(w->windowTitle(), Q("Audit.db (") + dbms + Q(") - Tallomir"));
  EXPECT_EQ(w->dbSize, 0);
}

TEST_F(CommandStateTest, AServerDatabaseShowsItsNameCutAndItsProduct) {
  frmMain* w = NewWindow();
  OpenDatabase(w, db);
  MakeServer(w, Q("MSSQL"));
  // A marker that no size calculation would produce; finding it again at the end shows that the
  // field was not written.
  w->dbSizeMB = Q("kept");
  const QString forty = QString(40, QLatin1Char('n'));
  w->dbName = forty;
  w->UpdateMDBFileSize();
  // Forty characters still fit whole. One more, and the name is cut to 35 characters plus three
  // dots, 38 in all, so a cut name is shorter than the longest uncut one.
  EXPECT_EQ(w->windowTitle(), forty + Q(" (MSSQL) - Tallomir"));
  w->dbName = forty + Q("X");
  w->UpdateMDBFileSize();
  EXPECT_EQ(w->windowTitle(), QString(35, QLatin1Char('n')) + Q("... (MSSQL) - Tallomir"));
  EXPECT_EQ(w->dbSizeMB, Q("kept"));  // only a file's size is taken

  // No database: the title stays as it is.
  w->bDBOpen = false;
  w->SetCaption(Q("Tallomir"));
  w->UpdateMDBFileSize();
  EXPECT_EQ(w->windowTitle(), Q("Tallomir"));
}

// ---- Fonts and grid lines ----

TEST_F(CommandStateTest, TheStoredFontReachesTheListsAndTheChosenGrids) {
  frmMain* w = NewWindow();
  const auto controls = tl::WorkspaceOf(w)->TabControlsShared();
  // Tab 1 gets one grid, tab 2 one of each kind, so a font meant for tab 2 can be seen to reach
  // both of its grids and to pass by tab 1.
  ASSERT_TRUE(controls->Grid.Load(1));
  ASSERT_TRUE(controls->Grid.Load(2));
  ASSERT_TRUE(controls->aGrid.Load(2));
  const QString before = w->ListView1->font().family();

  // Nothing stored, or a size of 0: nothing changes.
  w->SetFont(-1);
  tl::WriteSetting(Q("Settings"), Q("FontName"), Q("Serif Test"));
  // The name is stored by now, so it is the size of 0 that keeps the font from being applied.
  tl::WriteSetting(Q("Settings"), Q("FontSize"), 0);
  w->SetFont(-1);
  EXPECT_EQ(w->ListView1->font().family(), before);

  tl::WriteSetting(Q("Settings"), Q("FontSize"), Q("13.5"));
  // The argument picks the tab whose grids change; the lists change in any case. With -1, as
  // below, the grid of tab 1 is reached too.
  w->SetFont(2);
  // The list type is spelled out because the pointers are of different widget classes, from which
  // the loop could not deduce one common type.
  for (QWidget* list : std::initializer_list<QWidget*>{w->ListView1, w->lvAttachments, w->TreeView1, w->TabStrip1, w->lblFontSize}) {
    EXPECT_EQ(list->font().family(), Q("Serif Test")) << list->objectName().toStdString();
    EXPECT_DOUBLE_EQ(list->font().pointSizeF(), 13.5);
  }
  EXPECT_EQ(controls->Grid.Item(2)->font().family(), Q("Serif Test"));
  EXPECT_EQ(controls->aGrid.Item(2)->font().family(), Q("Serif Test"));
  EXPECT_NE(controls->Grid.Item(1)->font().family(), Q("Serif Test"));

  w->SetFont(-1);
  EXPECT_EQ(controls->Grid.Item(1)->font().family(), Q("Serif Test"));
}

TEST_F(CommandStateTest, AChosenFontIsStoredAndCancelWithoutOneStoresNothing) {
  frmMain* w = NewWindow();
  // An empty name with size 0 stands for a cancelled dialog with no font chosen. Reading with the
  // default none tells a missing setting apart from a stored empty one.
  w->ShowFontChosen(QString(), 0);
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("FontName"), Q("none"), false).ToString(), Q("none"));

  w->ShowFontChosen(Q("Mono Test"), 10.25);
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("FontName"), QString(), false).ToString(), Q("Mono Test"));
  EXPECT_DOUBLE_EQ(tl::ReadSetting(Q("Settings"), Q("FontSize"), 0, true).ToDouble(), 10.25);
  // Choosing a font also applies it at once; no separate SetFont call is needed.
  EXPECT_EQ(w->ListView1->font().family(), Q("Mono Test"));
}

TEST_F(CommandStateTest, GridLinesStartFromTheStoredSettingAndToggle) {
  frmMain* w = NewWindow();
  const auto controls = tl::WorkspaceOf(w)->TabControlsShared();
  ASSERT_TRUE(controls->Grid.Load(1));
  // Switched on beforehand, so that finding it off after the next call shows that the grid was
  // really reached.
  controls->Grid.Item(1)->setShowGrid(true);

  // With false the stored setting is applied as it is; with true it is reversed, stored and then
  // applied.
  w->ShowGridLines(false);  // nothing stored: off
  EXPECT_FALSE(w->GridLinesOn());
  EXPECT_FALSE(Checked(w, 1043));
  EXPECT_FALSE(controls->Grid.Item(1)->showGrid());
  EXPECT_FALSE(w->ListView1->property("GridLines").toBool());

  w->ShowGridLines(true);
  EXPECT_TRUE(w->GridLinesOn());
  // The default of -1 is neither on nor off, so a setting that was never written cannot pass for
  // either.
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("GridLines"), -1, true).ToDouble(), 1);
  EXPECT_TRUE(Checked(w, 1043));
  EXPECT_TRUE(controls->Grid.Item(1)->showGrid());
  EXPECT_TRUE(w->ListView1->property("GridLines").toBool());
  EXPECT_TRUE(w->lvAttachments->property("GridLines").toBool());

  // Another window's toggle starts from what is stored, not from this window's state.
  tl::WriteSetting(Q("Settings"), Q("GridLines"), 0);
  // This window has its lines on while the stored value is 0. Toggling from the window's own state
  // would switch them off; starting from the stored 0 gives 1, so they stay on. The second toggle
  // goes from 1 back to 0.
  w->ShowGridLines(true);
  EXPECT_TRUE(w->GridLinesOn());
  w->ShowGridLines(true);
  EXPECT_FALSE(w->GridLinesOn());
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("GridLines"), -1, true).ToDouble(), 0);
}

}  // namespace
