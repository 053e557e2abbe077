#pragma once
// src/workspace (tl_workspace): this window and, in subfolders, its parts: database/ the database
// lifecycle and the hooks the program fills (WorkspaceServices.h), explorer/ the table list, tabs/
// the tab strip and open tabs with their grids, lineage grids and the one-record view, results/
// the stand-alone table and query window, folders/ the folders of tables, documents/ the attached
// documents, properties/ the table properties report, pickers/ the table, field, filter and
// password dialogs filed by name. The grid and table commands' launchers are in TableLaunchers.h.
//
// The main window with the analyst's workspace in it: the window's database (open, close, new,
// the sample database, further windows), the explorer's table list and the open tabs with their
// grids. The shell's frmMain keeps the window itself and asks for these through its virtual
// members; InstallWorkspace makes this the kind of window the program opens.
//
// User-interface thread only.

#include <QHash>
#include <QMenu>
#include <QStringList>
#include <QString>

#include <memory>

#include "shell/mainwindow/frmMain.h"
#include "workspace/explorer/PaneBars.h"

class QTreeWidgetItem;
#include "workspace/tabs/ExplorerSplitter.h"
#include "workspace/tabs/LineageBar.h"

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
  // Failures are shown, or left in failure when it is given: "Could not open the database " +
  // the reference (passwords masked), and on the next line the reason in words (OpenFailureReason); a
  // cancelled password prompt says nothing. An unattended run asks for no password: the
  // database's refusal is the failure.
  bool OpenDB(const QString& inMdb, QString* failure = nullptr) override;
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
  // The table list's item of the table or view name (keys "Table=" and "View=", the name in any
  // letter case), or null when the list does not show it.
  QTreeWidgetItem* TableListItem(const QString& name) const;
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

  // ---- Folder tree and folder commands ----
  // (defined in src/workspace/explorer/frmMainFolderTree.cpp)

  // Rebuilds the folder tree: the database root and the folders of the window's folder object.
  void LoadTreeView();
  // A node was clicked: the root lists the database root, a folder node its folder.
  Q_INVOKABLE void TreeView1_NodeClick(const QModelIndex& node);
  void TreeView1_KeyUp(int keyCode);
  void TreeView1_MouseDown(Qt::MouseButton button, const QPoint& pos);
  // A drag of table-list items over the tree selects the node under pos (the list stays); a drop
  // on a node moves the list's selected tables there, or copies them with Ctrl held.
  void TreeView1_OLEDragOver(const QPoint& pos);
  void TreeView1_OLEDragDrop(const QPoint& pos, Qt::KeyboardModifiers modifiers);
  // The in-place rename of the selected folder node: starts the edit (refused for the root)...
  bool TreeView1_BeforeLabelEdit();
  // ... and ends it with the edited text; false when the rename was refused (the node keeps its
  // old text).
  bool TreeView1_AfterLabelEdit(const QString& newText);
  void mnuFolderNew_Click();
  void mnuFolderRename_Click();
  void mnuFolderRemove_Click();
  void mnuFolderMove_Click();
  void mnuFolderCopy_Click();
  void mnuFolderShow_Click();
  // The tree's right-click menu, made on first use.
  QMenu* mnuFolderPopup();

  // ---- Open tabs, table tabs and saved views ----
  // (defined in src/workspace/tabs)

  // Selects the tab keyed tblName, or adds it as the leftmost tab: a table or view of the open
  // database (its name is the caption and the icon says which it is; bReadOnly opens it
  // read-only), a help page ("its:" + help file + "::/" + page), a web or local page, or "My
  // Computer". Any other document is handed to the desktop and gets no tab. While a macro is
  // recorded the call is recorded first, whatever follows ("tlm.ShowTable tlm.NewTableName" for
  // the table a command has just made).
  void ShowTable(const QString& tblName, const QString& caption, bool bReadOnly, const QString& useIcon) override;
  // Closes every tab of kind DocType ("tbl", "htm"), each with reselection, or without one every
  // tab from the left, stopping at a help tab unless bCloseHelpIndex. Records only
  // "tlm.CloseAllDocuments". False when the user cancelled at a save question.
  bool CloseAllDocuments(bool bCloseHelpIndex, const QString& DocType) override;
  // Closes every table tab (see IsTableTab) and the stand-alone table windows of this window;
  // the last tab that remains is selected and shown. Records only "tlm.CloseAllTables".
  void CloseAllTables();
  // Closes the tab of tblName and opens it again, editable, as the leftmost tab.
  void ReopenTable(const QString& tblName);
  // Whether a table tab is open.
  bool AnyTableTabOpen() const;
  // A tab that shows a table or view: its key holds no "." or its tab browser shows a table.
  bool IsTableTab(const QString& key) const;
  // CurrentTabKey = the selected tab's key; unchanged without a selected tab.
  void SetCurrentTabKey();
  // Hides every tab's view (the table list's database item); nothing is shown in their place.
  void HideBrowsersForPage(const QString& page);
  // The icon key of the tab of key: "table", "view", "help" or a document type's icon; "" for no tab.
  QString TabImage(const QString& key) const;
  // CurrentColumnName = the heading of the current column of the current tab's grid ("" without).
  void SetCurrentColumnName();

  // ---- The tab strip's events ----
  // A tab was selected: its view is shown, the explorer's folder and list follow a table tab
  // (its folder becomes current, its item is selected), a document tab selects its document in
  // the documents list, and the tab's description goes to status-bar pane 1.
  void TabStrip1_Click();
  // The right button selects the tab under the pointer (x in the strip's pixels) ...
  void TabStrip1_MouseDown(Qt::MouseButton button, const QPoint& pos);
  // ... and its release shows the tab's menu: the table menu (without the list's own open items)
  // for a table tab, the document menu for other tabs except help pages.
  void TabStrip1_MouseUp(Qt::MouseButton button, const QPoint& pos);
  // The tab's own close: its close button, a middle click, Ctrl+W (the selected tab). All come
  // here and go through CloseTable with reselection.
  void CloseTabAt(int index);
  // The document tab menu, made on first use.
  QMenu* mnuTabDocPopup();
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
  // "R:" row " C:" column (and " Selected: " rows "x" columns for a block) of the grid of control
  // index in status-bar pane 1; the tab's one-record view follows the current row. Nothing while
  // that grid is being filled or its tab is still counting rows.
  void UpdateGridStatus(int index);
  // True from the moment the user starts resizing a grid column until the resize ends or the
  // mouse next moves over a grid: a double-click on any table grid then does nothing (so the
  // double-click that begins a resize never sorts). One flag for all grids of the window.
  bool bSuppressGridDblClick = false;
  // A double-click on the heading of column heading of the grid of control index: sorts the
  // tab by it (ascending, then alternating); a double-click on a data cell: the one-record view.
  void Grid_HeaderDblClick(int index, const QString& heading);
  void Grid_CellDblClick(int index);
  // A double-click on the lineage grid under the tab of control index: a comment value opens the
  // comment dialog and stores the answer.
  void aGrid_DblClick(int index);
  // The lineage grid's context menu: Copy To Clipboard, Copy to Excel, Show In New Window.
  QMenu* mnuaGridContext();

  // ---- The bar between the explorer pane and the tab area ----
  // Its pointer events (x in twips within the bar). A drag stores the bar's place
  // (WindowPos/hSplitter); folding and unfolding by double-click do not.
  void hSplitter_MouseDown(int x);
  void hSplitter_MouseMove(int x);
  void hSplitter_MouseUp();
  void hSplitter_DblClick();

  // ---- The bar between a table tab's grid and its lineage grid (picSplitter) ----
  // Pointer events of the bar of control index (y in twips within the bar). A press makes the
  // selected tab the current one; a drag grows (up) or shrinks (down) the current tab's lineage
  // grid; a double-click folds it away and the next one gives it back the height it had. Each
  // change is stored (WindowPos/aGridHeight) for the tabs opened next.
  void picSplitter_MouseDown(int index, int y);
  void picSplitter_MouseMove(int index, int y);
  void picSplitter_MouseUp(int index);
  void picSplitter_DblClick(int index);

  // ---- The bars inside the explorer pane (explorer/PaneBars.cpp) ----
  // Pointer events of vSplitter (tree / table list) and vSplit (table list / documents), y in
  // twips within the bar. A drag stores the bar's place (WindowPos/vSplitter, vSplit); a
  // double-click on vSplitter gives the tree its smallest height and lists the database root.
  void vSplitter_MouseDown(int y);
  void vSplitter_MouseMove(int y);
  void vSplitter_DblClick();
  void vSplit_MouseDown(int y);
  void vSplit_MouseMove(int y);

  // ---- Attached documents, new documents, database archives, explore commands ----
  // (defined in src/workspace/documents)

  // Refills the documents list from the attachments: one item per document (key "Doc=" + path),
  // its file name (a web address whole), type, modified and created times. A file that is missing
  // just now stays listed, marked "Missing"; only Detach removes it. The list stays empty without
  // an attachments object. Callers lay the window out afterwards (Form_ResizeEX).
  void LoadAListView();
  // The documents list's events, as the table list's.
  void lvAttachments_Click();
  void lvAttachments_DblClick();
  void lvAttachments_KeyUp(int keyCode);
  void lvAttachments_MouseDown(Qt::MouseButton button, const QPoint& pos);
  void lvAttachments_ColumnClick(int column);
  // The end of an in-place rename of item to newName: the file and its attachment are renamed;
  // false, the item keeping its text, when refused (another file type, an existing file, a
  // failed rename).
  bool lvAttachments_AfterLabelEdit(QTreeWidgetItem* item, const QString& newName);
  // The documents menu (right click on the list), made on first use.
  QMenu* mnuFileDocPopup();
  // The Documents commands.
  void mnuFileDocOpen_Click();
  void mnuFileDocAttach_Click();
  void mnuFileDocDetach_Click();
  void mnuFileDocDelete_Click();
  void mnuFileDocRename_Click();
  void mnuFileDocOpenSelected_Click();
  void mnuFileDocOpenSelectedNewWindow_Click();
  void mnuAttachPopupClose_Click();
  void mnuFileDocCloseAll_Click();
  // New attached documents beside the database: a blank word-processor document ("Document.rtf")
  // or a blank workbook ("Book1.xlsx"), made unique ("Document(1).rtf"), attached, listed and
  // opened. The path made; empty when nothing was made (the reason was shown).
  QString mnuFileDocNewWord_Click();
  QString mnuFileDocNewExcel_Click();
  // A mail-merge document of kind DocType: the template "MailMerge" + DocType + "Template.odt" of
  // the program folder copied beside the database as DocType + ".odt" and attached. False, with
  // nothing attached or recorded, when the template cannot be copied.
  bool NewWordMailMergeDocument(const QString& DocType);
  // New Mail Merge Document: the dialog "frmMergeNew" (opened by name) picks a template and the
  // two tables with their ID fields; the template is copied beside the database as "Mail Merge
  // Document.odt" (made unique), the choices written into its configuration block, and the
  // document attached and opened with its mail-merge window. "Templates..." opens the template
  // manager instead. The path made; empty when nothing was made.
  QString mnuFileDocNewMM_Click();
  // The mail-merge window of a mail-merge document (opened by name, "frmMergeMail"): an open one
  // is brought to the front, else one is made for the document and shown modeless.
  void ShowMM(const QString& tblName);
  // Archive Database Contents: the save dialog, then ArchiveDatabase.
  void mnuToolsArchiveDB_Click();
  // Packs the open database file, its attached files and the archive marker into cabPath: the
  // attachment list is made local in a copy of the database file, which goes into the cabinet
  // under the database's name; the live database is not changed. Refuses a cabPath that is the
  // database or one of its attachments. "Database Archived To:" only after the cabinet was read
  // back; false (with a message) otherwise.
  bool ArchiveDatabase(const QString& cabPath);
  // Extract Contents From Archive: the open dialog, then the archive window with its listing.
  void mnuToolsArchiveExtract_Click();
  // The database file dialog started in folder (the folder an archive was extracted into); the
  // chosen database is opened as Open Database opens it.
  void OpenDatabaseFrom(const QString& folder);
  // Explore: the database's folder, the user's documents folder, the whole computer (a folder tab
  // each), the web start page.
  void mnuToolsExploreDB_Click();
  void mnuToolsExploreMyDocs_Click();
  void mnuToolsExploreMyComputer_Click();
  void mnuToolsExploreWeb_Click();
  // One properties report window per table or view named.
  void ShowTableProperties(const QStringList& tables);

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
  void WireTabStrip();
  void WireExplorerSplitter();
  void UpdateTablesOpen();
  int FindTab(const QString& key) const;
  // Selects strip tab index without raising the strip's click, then runs the click once.
  void SelectTab(int index);
  // Adds a tab for tblName at the left of the strip; false when its tab browser cannot open it.
  void AddTab(const QString& tblName, const QString& type, const QString& caption, bool bReadOnly, const QString& icon);
  // The strip tab under pos (pixels in the strip); -1 for none.
  int TabAtPoint(const QPoint& pos) const;

  void WireFolderTree();
  void MoveOrCopySelectedTables(bool copy);
  bool bTreeLoading = false;      // LoadTreeView is filling the tree
  bool bTreeDragOver = false;     // a drag over the tree is selecting a node
  bool bTreeDrop = false;         // a drop on the tree runs Move or Copy
  bool bFolderEditing = false;    // a folder node's label is being edited
  QString folderOldName_;         // the folder name when its label edit started
  QString lastNewFolderName_;     // the last answer of New Folder's prompt
  bool folderTreeWired_ = false;
  QMenu* folderPopup_ = nullptr;
  bool bListLoading = false;      // LoadListViewForFolder is filling the list
  bool bListDblClick = false;     // a double-click on the list is being handled
  bool tableListWired_ = false;
  int listSortOrder_ = 0;         // Qt::SortOrder of the last column click; ascending at load
  qint64 listRenameEndedMs_ = -1; // steady-clock milliseconds; -1 never
  QMenu* tableContextPopup_ = nullptr;
  QMenu* aGridContext_ = nullptr;

  std::shared_ptr<TabControlArrays> tabControls_;
  bool tabStripWired_ = false;
  QHash<QString, QString> tabImages_;  // icon key by lower-case tab key
  QMenu* tabDocPopup_ = nullptr;
  ExplorerSplitter hSplitterDrag_;
  LineageBarDrag picSplitterDrag_;
  void WireLineageBar(int index);
  void WirePaneBars();
  PaneBarDrag vSplitterDrag_;
  PaneBarDrag vSplitDrag_;


  // The documents list.
  void WireDocumentList();
  QStringList SelectedDocuments() const;
 public:
  // A file chosen through the desktop's file dialog, or the workspace's chooseFiles hook when one
  // is set; empty when none. choice is a WorkspaceHooks::FileChoice.
  QString AskFile(const QString& title, const QString& filter, const QString& preset, int choice, QStringList* many = nullptr);

 private:
  bool docListWired_ = false;
  bool bDocDblClick = false;          // a double-click on the documents list is being handled
  qint64 docRenameEndedMs_ = -1;      // steady-clock milliseconds; -1 never
  int docSortOrder_ = 0;              // Qt::SortOrder of the last column click; ascending at load
  QString docRenameFrom_;             // the path of the item being renamed in place
  QMenu* docPopup_ = nullptr;
};

// The workspace of window: the window itself when it is a WorkspaceWindow, else null.
WorkspaceWindow* WorkspaceOf(frmMain* window);

// Makes the workspace part of the program: main windows are WorkspaceWindows from now on, and
// the workspace's menu handlers are registered. Run once at start-up; later calls do nothing more.
void InstallWorkspace();

}  // namespace tl
