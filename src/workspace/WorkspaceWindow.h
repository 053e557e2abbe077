#pragma once
// The main window with the analyst's workspace in it: the window's database (open, close, new,
// the sample database, further windows), the explorer's table list and the open tabs with their
// grids. The shell's frmMain keeps the window itself and asks for these through its virtual
// members; InstallWorkspace makes this the kind of window the program opens.
//
// User-interface thread only.

#include <QMenu>
#include <QString>

#include <memory>

#include "shell/mainwindow/frmMain.h"

namespace tl {

class clsBrowseTables;
class clsBrowseTable;
struct TabControlArrays;

class WorkspaceWindow : public frmMain {
  Q_OBJECT

 public:
  explicit WorkspaceWindow(QWidget* parent = nullptr);
  ~WorkspaceWindow() override;

  // The window's tab browsers, made with the first tab.
  std::shared_ptr<clsBrowseTables> BrowserTables;

  // ---- Database lifecycle and explorer table list ----
  // (defined in src/workspace/database and src/workspace/explorer)

  // Opens a database file or connection reference in this window. True at once when exactly
  // that reference is open here already (letter case counts); otherwise the open database is
  // closed first, so a failed open leaves the window with none. A data-link file or connection
  // string under the program folder is opened, listed and remembered by its path relative to it.
  // Failures are shown (the connection error; a cancelled password prompt shows nothing).
  bool OpenDB(const QString& inMdb) override;
  // OpenDB here, or, with the setting OpenDBInNewWindows at 1 and a database open here, in a
  // further main window (parentForm the root window) placed 720 twips right of and below this
  // one; a further window that cannot open the database is unloaded.
  bool OpenDBForm(const QString& mdb) override;
  // Closes the window's database (tabs first, folder tables written back); harmless when none
  // is open.
  void CloseDB() override;
  // Open Database: the file dialog (setting UseOLEDB 0) or the open-database manager.
  void mnuFileOpen_Click();
  // Close Database, Close All Tables, Close Selected Table(s).
  void mnuFileCloseDatabase_Click();
  void mnuEditCloseTableAll_Click();
  void mnuEditCloseTable_Click() override;
  // Makes a new empty working database at dbFile; an existing file's name is first made unique
  // ("name(1).db") and handed back. False when it cannot be made (LastErrorText says why).
  bool NewDB(QString& dbFile);
  // New Database: a new database file (or, on a server, CREATE DATABASE), then opened.
  void mnuFileNewDB_Click();
  // Copies the sample database into the user data folder when it is not there; false when that
  // copy fails (the failure is shown).
  bool MakeSureSampleDBExists() override;
  // Open Sample Database: the sample database SampleDBName in the user data folder (copied from
  // the program folder when missing there), opened through OpenDBForm.
  void mnuFileOpenSample_Click() override;
  // Refresh Table List: the explorer reloaded for the current folder.
  void mnuTabRefresh_Click();

  // Reloads the explorer pane (tree, documents, layout) and the table list for folderName ("" for
  // the database root).
  void LoadListView(const QString& folderName) override;
  // Refills the table list alone for folderName and makes it the current folder.
  void LoadListViewForFolder(const QString& folderName) override;
  // The table list's events. Click switches to the tab of the selected object when it is open;
  // DblClick opens it in a tab.
  void ListView1_Click() override;
  void ListView1_DblClick() override;
  void ListView1_KeyUp(int keyCode);
  void ListView1_MouseUp();
  void ListView1_MouseDown(Qt::MouseButton button, const QPoint& pos);
  void ListView1_ColumnClick(int column);
  // "<n> tables selected" (+ " (R/O)" for one read-only table) in status-bar pane 1.
  void UpdateListSelectionStatus();
  // Enabled state and check marks of the View commands Tables, Views and Procedures.
  void UpdateViewMenuForCurrentDatabase() override;
  void mnuViewTables_Click();
  void mnuViewViews_Click();
  void mnuViewProcs_Click();
  // The table list's right-click menu, made on first use.
  QMenu* mnuTableContextPopup();
  // The in-place rename of a list item has ended: Enter opens nothing for the next 5 seconds.
  void ListRenameEnded();
  // The attached documents of the open database made again through WorkspaceHooks (with a
  // database open and documents allowed), or dropped and their list emptied.
  void RefreshAttachments() override;

  // ---- Open tabs, table tabs and saved views ----
  // (defined in src/workspace/tabs)

  // Selects the tab keyed tblName, or adds it: a help page ("its:" + help file + "::/" + page)
  // or a local web page in a web view when its file exists, else an empty page; a table of the
  // open database sets bTablesOpen and bTableOpen. caption, when given, is the tab's text.
  void ShowTable(const QString& tblName, const QString& caption, bool bReadOnly, const QString& useIcon) override;
  // Closes every tab of kind DocType ("tbl", "htm"), or without one every tab in turn, stopping
  // at a help tab unless bCloseHelpIndex. False when the user cancelled at a save question.
  bool CloseAllDocuments(bool bCloseHelpIndex, const QString& DocType) override;
  // The window's per-tab control arrays (workspace/tabs/TabControls.h), children of frameMain,
  // made on first use.
  std::shared_ptr<TabControlArrays> TabControlsShared();
  // The lowest control index from 1 whose Grid element is not loaded, else one past the highest.
  int NewControlIndex();
  // Closes the tab keyed name (letter case ignored); a table tab's grid layout is saved first.
  // With bReselect the tab that now stands at its place (or the last one) becomes current.
  // A name without a tab: nothing.
  void CloseTable(const QString& name, bool bReselect);
  // The tab of the selected strip tab; null without one.
  clsBrowseTable* SelectedBrowserTable();
  // The tab browser of the selected tab; null without tab browsers or without a selected tab.
  clsBrowseTable* CurrentBrowserTable() { return SelectedBrowserTable(); }
  // "R:" row " C:" column (and the selection's size) of the grid of control index in status-bar
  // pane 1; nothing while that grid is being filled or its tab is still counting rows.
  void UpdateGridStatus(int index);

 protected:
  void RemoveTab(int index) override;
  std::optional<QString> TabKind(const QString& key) const override;
  void ShowTabPage(const QString& key) override;
  bool AnyDocumentTabOpen() const override;
  QList<QWidget*> TableGrids(bool lineage, int index) override;
  QList<QComboBox*> AddressBoxes() override;

 private:
  QString AskDatabaseFile();
  QString ChooseDataSource();
  void RemoveTablesFromTabStrip();
  void ToggleViewCommand(int id, const QString& item, const QString& property);
  void WireTableList();

  void EnsureBrowserTables();
  void WireTabGrid(int index);
  void TabStripChanged(int index);
  void UpdateTablesOpen();
  void ClearTableTabs();
  int FindTab(const QString& key) const;

  bool bListLoading = false;      // LoadListViewForFolder is filling the list
  bool bListDblClick = false;     // a double-click on the list is being handled
  bool tableListWired_ = false;
  int listSortOrder_ = 0;         // Qt::SortOrder of the last column click; ascending at load
  qint64 listRenameEndedMs_ = -1; // steady-clock milliseconds; -1 never
  QMenu* tableContextPopup_ = nullptr;

  std::shared_ptr<TabControlArrays> tabControls_;
  bool tabStripWired_ = false;
};

// The workspace of window: the window itself when it is a WorkspaceWindow, else null.
WorkspaceWindow* WorkspaceOf(frmMain* window);

// Makes the workspace part of the program: main windows are WorkspaceWindows from now on, and
// the workspace's menu handlers are registered. Run once at start-up; later calls do nothing more.
void InstallWorkspace();

}  // namespace tl
