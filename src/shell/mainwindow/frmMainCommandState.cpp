// Which commands of a main window can be used: EnableMenuItems sets the Enabled, Visible and
// Checked state of the window's commands on its command bars (by command id) and on its own menu
// items (by name), both from the window's state as it is now. It keeps nothing but bTableOpen and
// CurrentTabKey, which other code of the window reads too.
//
// The menu items serve as the lists' context menus; their rules differ from the bars' in a few
// places (the documents popup, Compact, Move/Copy to folder), which is why both are set here.
//
// A rule that cannot read its input or set its control leaves that command as it was: setting a
// state on an id the bars do not hold changes nothing.

#include <QAction>
#include <QTabBar>
#include <QTreeWidget>

#include "data/backends/DBIConnections.h"
#include "shared/AppGlobals.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

namespace {

const QLatin1String kJet("JET");
const QLatin1String kTableKind("tbl");

}  // namespace

QString frmMain::BackEndType() const {
  if (!bDBOpen || !oConn) return kJet;
  const auto backEnd = clsDBIConnections::o(oConn);
  if (!backEnd || backEnd->dbType.isEmpty()) return kJet;
  return backEnd->dbType;
}

void frmMain::SetMenuEnabled(const QString& name, bool on) { MenuItem(name)->setEnabled(on); }
void frmMain::SetMenuVisible(const QString& name, bool on) { MenuItem(name)->setVisible(on); }
void frmMain::SetMenuChecked(const QString& name, bool on) {
  QAction* item = MenuItem(name);
  item->setCheckable(true);
  item->setChecked(on);
}

void frmMain::EnableMenuItems() {
  unsetCursor();

  const bool jet = BackEndType() == kJet;
  const bool db = bDBOpen;

  // The current tab: its key is remembered (other code reads it) and decides bTableOpen. With
  // no tab selected the key keeps its value; with no tab behind the key the flag keeps its value
  // (the tab code clears it when the last tab closes).
  const int selected = TabStrip1->currentIndex();
  if (selected >= 0) CurrentTabKey = TabKey(selected);
  const std::optional<QString> current = TabKind(CurrentTabKey);
  if (!db)
    bTableOpen = false;
  else if (current)
    bTableOpen = *current == kTableKind;
  const bool tab = bTableOpen;
  const bool tabs = bTablesOpen;
  const bool tree = bShowTreeView;
  const int selT = SelectedItemCount(ListView1);
  const int selD = SelectedItemCount(lvAttachments);
  // The database has folders of its own when the tree's root node (the database, its first
  // top-level node) has nodes below it.
  const bool fold = TreeView1->topLevelItem(0) && TreeView1->topLevelItem(0)->childCount() > 0;
  const QTreeWidgetItem* node = TreeView1->currentItem();
  const bool nodeChosen = node && node->isSelected() && node != TreeView1->topLevelItem(0);
  const bool docs = AnyDocumentTabOpen();
  const bool wins = MoreThanTwoWindowsListed();
  const bool acc = bAccessInstalled;
  const bool pre12 = (bAccessInstalled ? InstalledAccessVersion : 0) < 12;

  clsTLCmdBars* bars = oCmdBars.get();
  auto enable = [bars](std::initializer_list<int> ids, bool on) {
    if (!bars) return;
    for (int id : ids) bars->ControlEnabled(id, on);
  };
  auto show = [bars](std::initializer_list<int> ids, bool on) {
    if (!bars) return;
    for (int id : ids) bars->ControlVisible(id, on);
  };
  auto check = [bars](int id, bool on) {
    if (bars) bars->ControlChecked(id, on);
  };
  auto menus = [this](std::initializer_list<const char*> names, bool on) {
    for (const char* name : names) SetMenuEnabled(QString::fromLatin1(name), on);
  };

  // ---- File, database and import ----
  enable({20225, 1046}, db);
  menus({"mnuFileCloseDatabase"}, db);
  enable({20235, 1050}, jet && db);
  menus({"mnuFileSaveAs"}, jet && db);
  enable({20240}, db);
  menus({"mnuFileImport"}, db);
  enable({1039, 1048}, db);
  enable({20245, 20250, 20255, 20260, 20270}, db);
  enable({20265}, pre12 && jet && db);
  show({20265}, pre12 && jet && acc);
  menus({"mnuFileImportAccessWizard"}, pre12 && jet && db);
  SetMenuVisible(QStringLiteral("mnuFileImportAccessWizard"), pre12 && jet && acc);
  enable({20275, 1049}, db);
  menus({"mnuFileExportODBC"}, db);
  enable({20405}, tab);
  menus({"mnuFilePrint"}, tab);

  // ---- Documents ----
  enable({20290}, db);
  menus({"mnuFileDocAttach"}, db);
  enable({20300, 20305}, db);
  menus({"mnuFileDocNew"}, db);
  enable({20320, 20325}, selD > 0);
  menus({"mnuFileDocOpenSelected", "mnuFileDocOpenSelectedNewWindow"}, selD > 0);
  enable({20330}, selD == 1);
  menus({"mnuFileDocRename"}, selD == 1);
  enable({20335}, selD > 0);
  menus({"mnuFileDocDetach"}, selD > 0);
  enable({20340}, selD > 0);
  menus({"mnuFileDocCloseAll"}, docs);
  menus({"mnuAttachPopupOpen", "mnuAttachPopupOpenNew", "mnuAttachPopupDelete"}, selD > 0);
  menus({"mnuAttachPopupRename"}, selD == 1);
  menus({"mnuAttachPopupDocNew"}, db);
  menus({"mnuAttachPopupCloseAll"}, docs);
  menus({"mnuAttachPopupClose"}, docs && selD > 0);

  // ---- Folders ----
  enable({20480}, db);
  check(20480, tree);
  menus({"mnuFolderShow"}, db);
  enable({20365}, tree && db);
  menus({"mnuFolderNew"}, tree && db);
  enable({20370, 20375}, nodeChosen && tree && fold);
  menus({"mnuFolderRename", "mnuFolderRemove"}, nodeChosen && tree && fold);
  // Move and Copy stay enabled without folders: the command then says how to make one.
  enable({20380, 20385}, tree && selT > 0 && db);
  menus({"mnuFolderMove", "mnuFolderCopy"}, tree && selT > 0);

  // The View commands follow the open database's view settings.
  UpdateViewMenuForCurrentDatabase();

  // ---- Edit and the table list ----
  enable({20430}, tab);
  menus({"mnuEditGoto"}, tab);
  enable({20435}, tab);
  menus({"mnuEditTab2Worksheet"}, tab);
  enable({20440}, selT > 0);
  menus({"mnuEditDuplicateTables"}, selT > 0);
  enable({20445}, selT > 0);
  menus({"mnuEditDelete"}, selT > 0);
  enable({20450}, selT == 1);
  menus({"mnuEditRename"}, selT == 1);
  enable({20455, 20460}, db);
  menus({"mnuEditOpenTable", "mnuEditNewWindow"}, db);
  enable({20465}, tab);
  menus({"mnuEditCloseTable"}, tab);
  enable({20470}, wins || tabs);
  menus({"mnuEditCloseTableAll"}, wins || tabs);
  menus({"mnuTableContextClose"}, tab);
  menus({"mnuTableContextCloseAll"}, tabs);
  menus({"mnuTableContextProperties", "mnuTableContextRefresh"}, db);
  menus({"mnuTableContextDuplicate", "mnuTableContextDelete"}, selT > 0);
  menus({"mnuTableContextRename"}, selT == 1);

  // ---- Tables ----
  enable({20510, 20515, 20525, 20530, 20535, 20540, 20545, 20550}, tab);
  menus({"mnuTabMerge", "mnuTabCompare", "mnuTabQuery", "mnuTabFilter", "mnuTabSort", "mnuTabSplit"}, tab);
  enable({20520}, db);
  menus({"mnuTabAppend"}, db);
  enable({20555}, db);
  menus({"mnuTabCreate"}, db);
  enable({20560}, db);
  menus({"mnuTabProperties"}, db);
  enable({20565}, db);
  menus({"mnuTabRefresh"}, db);

  // ---- Columns and analysis ----
  enable({20580, 20585, 20590, 20595, 20600, 20605, 20610, 20615, 20620}, tab);
  menus({"mnuColsAdd", "mnuColsRename", "mnuColsRemove", "mnuColsSplit", "mnuColsAdjust", "mnuColsHide",
         "mnuColsFormat", "mnuColsArrange", "mnuColsReset"},
        tab);
  // Column links, subtotals and the advanced test sets are not offered.
  enable({1077, 1078, 1038}, false);
  show({1077, 1078, 1038}, false);
  enable({20630, 20635, 20640, 20645, 20650, 20655, 20660, 20665, 20670}, tab);
  menus({"mnuAnalysisSummarize", "mnuAnalysisTopBottom", "mnuAnalysisAge", "mnuAnalysisStrata", "mnuAnalysisDupes",
         "mnuAnalysisGaps", "mnuAnalysisStats", "mnuAnalysisSample", "mnuAnalysisDigital"},
        tab);

  // ---- Tools and help ----
  // The bars' Compact stays enabled for every back-end: the command itself refuses a server
  // database with a message, where a disabled button would say nothing.
  enable({20690}, db);
  menus({"mnuToolsCompact"}, jet && db);
  enable({20700, 20705}, db);
  menus({"mnuToolsArchiveDB"}, db);
  enable({20735}, db);
  menus({"mnuToolsExploreDB"}, db);
  enable({20740}, db);
  menus({"mnuToolsSqL"}, db);
  enable({20745}, jet && db);
  show({20745}, jet && acc);
  menus({"mnuToolsOpenDBInAccess"}, jet && db);
  SetMenuVisible(QStringLiteral("mnuToolsOpenDBInAccess"), jet && acc);
  enable({20765}, bInIDE);
  show({20765}, bInIDE);
  check(20770, bSQLDebugMode);
  SetMenuChecked(QStringLiteral("mnuToolsDebug"), bSQLDebugMode);
  SetMenuVisible(QStringLiteral("mnuToolsDebug"), bInIDE);
  menus({"mnuToolsMacro"}, true);
  show({20805}, !SplashPage.isEmpty());
  SetMenuVisible(QStringLiteral("mnuHelpWelcome"), !SplashPage.isEmpty());

  // Last: mail merge is a development feature.
  if (!bInIDE) {
    show({20310, 20315}, false);
    for (const char* name : {"mnuFileDocNewMM", "mnuFileDocMMTemplates", "mnuFileDocSep7"})
      SetMenuVisible(QString::fromLatin1(name), false);
  }
}

}  // namespace tl
