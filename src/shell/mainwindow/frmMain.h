#pragma once
// The main window: the explorer pane on the left (folder tree, table list, attached documents),
// the tab area on the right (tables, documents, web and help pages in tabs) and the status bar.
// This is its life cycle (load, the unload question, layout) and the public members through which
// every other part of the program reaches a main window.
//
// Several main windows can exist. The first, made by start-up and held in oMainForm, is the root
// window (parentForm null); with the setting OpenDBInNewWindows at 1, opening a database while one
// is open makes a further window whose parentForm is the root. The root window's first load
// creates the process-wide objects (the four recent-item lists, the automation object, the audit
// trail). A root window that unloads while further windows stay hands the root role and those
// objects on to one of them (the others then point at it); the last main window's unload releases
// them. A window that needs a released list makes it again (EnsureRecentLists), and whatever is
// still alive at the end is released by start-up.
//
// A window is loaded hidden by Form_Load and shown by its opener. It is unloaded by closing it:
// the close runs Form_QueryUnload, which may keep the window, and a window that goes is deleted.
//
// Stand-ins until their subsystems arrive: the window's own status bar (two panes) and client
// area take the place of the command bars (client rectangle, status-bar panes, restoring the
// window's place and size at load); a tab stack under the tab strip takes the place of the tab
// browsers; a database opens with its table list only. The members that those subsystems own are
// declared here and stay null until then.
//
// Lengths in twips (1/1440 inch, 15 per pixel) wherever a value is stored or stated.
// User-interface thread only.

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "data/access/StatementExec.h"
#include "shell/mainwindow/MainWindowLayout.h"

class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QTabBar;
class QTreeWidget;

namespace tl {

namespace ado {
class Connection;
}

class clsTLCmdBars;
class clsDocumentAttachments;
class clsFolders;

class frmMain : public QMainWindow, public StatusForm {
  Q_OBJECT

 public:
  explicit frmMain(QWidget* parent = nullptr);
  ~frmMain() override;

  // ---- Public variables ----
  std::shared_ptr<clsTLCmdBars> oCmdBars;  // the window's command bars; null until they exist
  // The client rectangle inside the command bars, 120 twips in from each edge (set by the layout).
  int32_t clLeft = 0, clTop = 0, clRight = 0, clBot = 0;
  int32_t clHeight = 0, clWidth = 0;
  bool bShowTreeView = false;      // setting ShowFolderTree is 1
  bool bShowMacroToolbar = false;  // setting ShowMacroToolbar is 1
  std::shared_ptr<ado::Connection> oConn;  // the window's database connection
  QString dbName;      // display name of the open database
  QString dbFullName;  // its path or connection reference
  QString dbPW;        // the password it was opened with
  // True while the window is being filled; the layout does nothing meanwhile.
  bool Initializing = false;
  QPointer<frmMain> parentForm;  // the root window, for a further main window
  bool bDBOpen = false;
  bool bTablesOpen = false;
  bool bTableOpen = false;
  QPointer<QWidget> CurrentForm;  // the dialog the form factory shows
  std::shared_ptr<clsDocumentAttachments> Attachments;
  std::shared_ptr<clsFolders> Folders;
  int32_t dbSize = 0;
  QString dbSizeMB;

  // ---- Controls ----
  QGroupBox* frameLV = nullptr;        // explorer pane
  QTreeWidget* TreeView1 = nullptr;    // folder tree
  QFrame* vSplitter = nullptr;         // bar between folder tree and table list
  QTreeWidget* ListView1 = nullptr;    // table list (keys "Table=" + name ...)
  QFrame* vSplit = nullptr;            // bar between table list and attached documents
  QTreeWidget* lvAttachments = nullptr;
  QFrame* hSplitter = nullptr;         // bar between explorer pane and tab area
  QGroupBox* frameMain = nullptr;      // tab area
  QTabBar* TabStrip1 = nullptr;        // one tab per open item; the tab's data is its key
  QLabel* lblFontSize = nullptr;       // hidden; its height is one line of the table font

  // ---- Life cycle and layout ----

  // Loads the window (hidden): settings, process-wide objects on the first load, status bar.
  void Form_Load();
  // The unload question, run by every close of the window; cancel keeps the window.
  void Form_QueryUnload(bool& cancel);
  // Lays the window out now. The window's own resize event never does; the client area reports
  // its changes here, as do the members that move panes, lists, bars or tabs.
  void Form_ResizeEX();
  // Builds the grid context menu and sets the state of every command (both arrive with the
  // command bars).
  void InitializeMenus();
  // Whether this is the root window, the one start-up made (oMainForm). A further window stays
  // one after the root window has gone.
  bool IsRootWindow() const;
  // The geometry the last layout produced, in twips.
  const MainWindowLayout& Layout() const { return layout_; }
  // Puts the bar between the explorer pane and the tab area at position (twips from the client
  // area's left; 0 folds the explorer pane away) and lays the window out again. Stores nothing.
  void MoveHSplitter(int32_t position);
  // Puts the bar above the table list (vSplitter) or below it (vSplit) at top (twips within the
  // explorer pane) and lays the window out again. Stores nothing.
  void MoveVSplitter(int32_t top);
  void MoveVSplit(int32_t top);

  // ---- Status ----

  // The status sink of long operations: m1 to status-bar pane 1 and m2 to pane 2 when given;
  // unless bSB, the status window too (SetStatus(m1) when m2 is missing, else SetStatus(m1, m2,
  // missing, pc)).
  std::optional<QString> Name() const override;
  void UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2 = std::nullopt,
                    std::optional<int> pc = std::nullopt, bool bSB = false) override;
  // Status-bar panes 1 and 2 (the command bars' SetStatusBar); a pane not given is left alone.
  void SetStatusBarPanes(const std::optional<QString>& pane1, const std::optional<QString>& pane2);
  QString StatusBarPane(int pane) const;

  // The window's title.
  void SetCaption(const QString& caption);

  // ---- Tabs ----
  // The shell keeps the tab strip; what a tab holds comes from the workspace (WorkspaceWindow),
  // which overrides the virtual members of this window. A window without it opens no tabs.

  // Selects the tab keyed tblName, or adds it: a help page ("its:" + help file + "::/" + page)
  // or a local web page in a web view when its file exists, else an empty page; a table of the
  // open database sets bTablesOpen and bTableOpen. caption, when given, is the tab's text.
  virtual void ShowTable(const QString& tblName, const QString& caption, bool bReadOnly, const QString& useIcon);
  // Closes every tab of kind DocType ("tbl", "htm"), or without one every tab in turn, stopping
  // at a help tab unless bCloseHelpIndex. False when the user cancelled at a save question.
  virtual bool CloseAllDocuments(bool bCloseHelpIndex, const QString& DocType);
  // The key of tab index (0-based) of TabStrip1; empty when there is none.
  QString TabKey(int index) const;

  // ---- Commands the shell calls ----

  // Open Sample Database: the sample database SampleDBName in the user data folder (copied from
  // the program folder when missing there), opened through OpenDBForm.
  virtual void mnuFileOpenSample_Click();
  // Exit: unloads every window. With a modal dialog open (a screen reader reaches Exit past it),
  // the dialogs are closed first and the exit goes on once their loops have ended.
  void mnuFileClose_Click();
  // The automatic update check, run once by start-up after the window is shown (see
  // SetAutoUpdateCheck).
  void AutoUpdateCheck();

  // Members of the areas below are added under their own banner; each area defines them in
  // files of its own.

  // ---- Command bars ----

  // Makes the window's command bars (oCmdBars) from the layout file, with the saved state when
  // bSaveRibbonState is set, and joins them to the window: every executed control goes to
  // CmdBars_Execute, the area they leave free drives the layout, and their status bar takes the
  // place of the window's own panes. Part of the load.
  void CreateCommandBars();
  // The ribbon as a help map: a line per tab, "`" + group and "``" + control, each caption
  // (without "..." and "&") + "=" + id + ".html" and CR LF; "" without a ribbon.
  Q_INVOKABLE QString DumpMenu();
  // The window's menu items, one comma-separated line each after a header line: name, caption,
  // checked, enabled, index (left out, with its comma, for an item of no array), parent form,
  // tag, visible and window list.
  QString DumpMenu1();
  // Appends layout lines for one command to the four blocks below: a control line of the layout
  // file, an item line, an icon block and an id constant.
  void DumpMenuXML(const QString& category, const QString& mnuName, const QString& id, const QString& caption,
                   const QString& tooltipText, const QString& descriptionText);
  // The category of a menu name by its prefix; "Other" for every name (the table is empty).
  QString GetCategory(const QString& mnuname);
  // The blocks DumpMenuXML fills; empty at first, kept for the window's life.
  QString DumpXMLControls, DumpXMLItems, DumpXMLIcons, DumpXMLConstants;

  // ---- Command dispatch and form factory ----

  // The command bars' Execute: every executed control arrives here with its id and its
  // parameter text (a recent-file entry carries its database path). Sets the help context
  // "<id>.html" for every id, known or not, then runs the command of the id (DispatchTable.h);
  // an id without an entry runs nothing.
  void CmdBars_Execute(int id, const QString& parameter);
  // Runs the command named by a tag word of the grid context menu or a table window's popup;
  // compared exactly, a word no entry names does nothing. Table windows call it by name.
  Q_INVOKABLE void ProcessChildMenuClick(const QString& Tag);
  // Fills the grid context menu with its 25 items (captions of the current language); a rebuild
  // reuses the items.
  void BuildGridPopupMenu();
  void SetGridPopupItem(int16_t index, const QString& caption, const QString& tag);
  // Click of item Index of the grid context menu.
  void mnuGridPopup_Click(int16_t Index);
  // The grid context menu ("GridContextMenu"), built on first use; what a table grid's
  // right-click shows.
  QMenu* mnuGridPopupContext();
  // Item Index of the grid context menu; null for an index that is not loaded.
  QAction* mnuGridPopup(int16_t Index) const;
  // Tells the user in status-bar pane 1 that a command is not there yet (its subsystem is not
  // part of this build), naming it by caption.
  void CommandNotAvailable(const QString& caption, const QString& item);

  // Opens the dialog named formType (letter case counts): an open dialog of that name is only
  // brought to the front; otherwise a new one gets the window's connection, the current tab's
  // key, t2 when given and the window through its Initialize, and is shown modal or modeless. A
  // modal dialog that made a table (ResultTableName) has it opened afterwards. Other forms call
  // it by name.
  void DoForm(const QString& formType, const std::optional<Variant>& t2, bool bModal);
  Q_INVOKABLE void DoForm(const QString& formType, bool bModal) { DoForm(formType, std::nullopt, bModal); }
  // The form for callers by name that pass a second argument (a test-set tag or file, a kind of
  // import): t2 goes on as text.
  Q_INVOKABLE void DoForm(const QString& formType, const QString& t2, bool bModal) {
    DoForm(formType, std::optional<Variant>(Variant(t2)), bModal);
  }
  // A short modal variant (the About box): Initialize with param alone, or with nothing.
  void ShowFormByName(const QString& formType, const std::optional<Variant>& param = std::nullopt);
  // The form factory: a new, unshown instance of the dialog named formType (letter case counts),
  // or null for a name it does not know and for a dialog that is not part of this build.
  std::unique_ptr<class DialogForm> NewFormByName(const QString& formType);
  // Opens a table a command made: reloads the table list (bReload), selects and opens its item,
  // and says "Resulting rows saved to " + the name in the status bar. Nothing for "".
  void ShowResultTable(const QString& tableName, bool bReload);
  // The export to another open data source: the data-source dialog picks the destination
  // (ExportConnection), the export dialog runs, the destination is closed.
  void ExportToDataSource();
  // The subtotals and column-links windows: modeless, one each, brought to the front when open.
  void ShowSubtotals();
  void ShowColumnLinks();

 private:
  // Closes the modal dialogs that are shown, or whose loops still run, and calls again later
  // once none is left; false (nothing done) when there is none.
  bool AfterModalDialogs(void (frmMain::*again)());
  void CloseAgain() { close(); }
  // The key of the selected tab into CurrentTabKey; unchanged when no tab is selected.
  void TakeCurrentTabKey();
  // Brings a loaded form named formType to the front as the window's CurrentForm.
  bool ShowExistingDialog(const QString& formType);
  // The common steps of the subtotals and column-links windows.
  void ShowTableWindow(const QString& formType, const QString& caption);
  // A dialog the factory knows whose form is not part of this build: said in the status bar.
  void FormNotAvailable(const QString& formType);
  // A new dialog of formType from the factory; null after telling the user that it is not
  // available (a dialog of this program not in this build) or cannot be loaded (no such name).
  std::unique_ptr<DialogForm> MakeFactoryForm(const QString& formType);

  QMenu* gridPopupMenu_ = nullptr;
  std::vector<QAction*> gridPopupItems_;

 protected:
  // The next ShowTable of a recorded macro names the result table by tlm.NewTableName; set by
  // ShowResultTable, cleared by the ShowTable that records that line.
  bool bShowResultPending = false;

 public:

  // ---- Command state, window and recent menus, caption, fonts and grid lines ----

  // The window's own menu items by name ("mnuFileCloseDatabase", "mnuWinWindows" ...): never a
  // menu bar, but the context menus of the lists and the recent-item and window menus are made of
  // them, and their state follows the command-state rules. Each is a QAction owned by the window,
  // named as the item, made on first use; triggering it runs the item's Click handler
  // (RunMenuHandler with its index). Menu-item arrays (mnuFileRecent, mnuFileDocRecent,
  // mnuWinWindows) hold elements 0..Count-1; element 0 is designed with the caption "n/a". An
  // array element that is made is also added to the array's menu (MenuItemsPopup).
  QAction* MenuItem(const QString& name, int index = 0);
  // The item when it has been made, else null; never makes one.
  QAction* FindMenuItem(const QString& name, int index = 0) const;
  // Number of elements of a menu-item array that have been made (at least 1: element 0 is designed).
  int MenuItemCount(const QString& name) const;
  // The menu of an array's elements: "mnuFileRecent" (shown as "&Recent Databases"),
  // "mnuFileDocRecent" ("Recent Documents") and "mnuWinWindows" ("&Window").
  QMenu* MenuItemsPopup(const QString& arrayName);

  // Sets the enabled, visible and checked state of every command of the window from its state.
  Q_INVOKABLE void EnableMenuItems();
  // The recent-item menus: databases (oMRU) into the ribbon's recent-file list and mnuFileRecent,
  // documents (oMRUDOCS) into mnuFileDocRecent and the bars' popup 1021, web addresses (oMRUWEB)
  // into the address box (cmbAddress) of every tab.
  Q_INVOKABLE void UpdateMRU();
  Q_INVOKABLE void UpdateMRUDOC();
  Q_INVOKABLE void UpdateMRUWEB();
  void UpdateCmdBarRecentDocsMenu();
  // The window list. With ClosingTable, a result window of this window is closing: its entries
  // are hidden; otherwise the list is rebuilt from the loaded main windows, this window's tabs
  // and its result windows (forms named "frmBrowseTable" whose property "parentForm" is this
  // window; property "TableName" is their entry).
  Q_INVOKABLE void UpdateWindowMenu(const QString& ClosingTable = QString());
  void UpdateCmdBarWindowMenu();
  // The same refreshes on every loaded main window.
  void UpdateAllMRUs();
  void UpdateAllWindowMenus();
  // Click handlers of the array elements.
  void mnuWinWindows_Click(int Index);
  void mnuFileRecent_Click(int Index);
  void mnuFileDocRecent_Click(int Index);

  // The open database's name and its size or back-end into the window's title; sets dbSize and
  // dbSizeMB for a database file.
  void UpdateMDBFileSize();
  // Applies the stored font (settings FontName and FontSize) to the lists, the tab strip and the
  // table grid of control index, or every grid for -1. Nothing without a stored font.
  Q_INVOKABLE void SetFont(int16_t index);
  // Lets the user choose the font (the font dialog), then ShowFontChosen with its result.
  void ShowFont();
  // What ShowFont does once the dialog has closed: a non-empty fontName is stored with its size
  // (single precision) and applied to everything. Cancel passes the preset (stored) font, or ""
  // when none was stored.
  void ShowFontChosen(const QString& fontName, double fontSize);
  // Applies the stored grid-line setting (GridLines) to the lists and the table grids; bToggle
  // first stores the opposite.
  Q_INVOKABLE void ShowGridLines(bool bToggle);
  // Whether the last ShowGridLines left grid lines on.
  bool GridLinesOn() const { return bGridLinesOn; }

 private:
  bool MoreThanTwoWindowsListed() const;
  QString BackEndType() const;
  void SetMenuEnabled(const QString& name, bool on);
  void SetMenuVisible(const QString& name, bool on);
  void SetMenuChecked(const QString& name, bool on);

  bool bGridLinesOn = false;
  // The menu items and the arrays' menus (defined with the members that use them).
  struct MenuItemStore;
  std::shared_ptr<MenuItemStore> menuItems_;
  MenuItemStore& MenuItems() const;

 public:

  // ---- Help menu and About ----

  // The Help menu's commands, the Click handlers of its items (mnuHelpHelp ... mnuHelpAbout); the
  // command bars reach them by id through the dispatch.
  // Help: the help file at its table of contents.
  void mnuHelpHelp_Click();
  // The getting-started guide ("GettingStarted" + language prefix + ".doc" in the program folder)
  // in a read-only tab; the file is not checked.
  void mnuHelpStart_Click();
  // The welcome page (DataSubFolder + SplashPage + ".html" in the program folder) in a tab.
  void mnuHelpWelcome_Click();
  // The product web page (program variable produrl) in a tab.
  void mnuHelpWeb_Click();
  // The online update check. Without administrator rights only the message 1168. Start-up's
  // automatic check and the About box's Updates button run it too.
  void mnuHelpUpdates_Click();
  // The About box, modal; afterwards the command state, and the update check when the box was
  // left with its Updates button.
  void mnuHelpAbout_Click();

  // ---- SQL debugger, test-set menu and update check ----

  // Rebuilds the test-set menu from the test-set databases of the program folder's "TestSets"
  // folder (names ending in "TestSets.db", any letter case, with a name before it): one item per
  // database, tagged with its file name, then a separator and "&Advanced..." tagged "Advanced".
  // Without any, the menu is hidden. The test-set manager calls it by name after a save.
  Q_INVOKABLE void UpdateTestSetMenu();
  // The test-set menu ("&Test Sets", shown as a pop-up under the tool bar's Test Sets button);
  // built by the first call when the window's load has not built it yet.
  QMenu* mnuAnalysisTestSets();
  // Click of item Index of the test-set menu: "Advanced" opens the test-set manager, any other
  // tag the test-set wizard on that database (both modeless).
  void mnuAnalysisTS_Click(int Index);
  // SQL Debug Mode: toggles SQL debug mode and its setting, then shows the SQL debugger window
  // with the recent SQL text.
  void mnuToolsDebug_Click();
  // Starts the online update check (after the Online Updates command's own tests): the update
  // window opens and fetches the update page; returns at once.
  Q_INVOKABLE void StartUpdateCheck();

 private:
  QMenu* testSetsMenu_ = nullptr;
  bool testSetMenuBuilt_ = false;

 public:

  // ---- Options ----

  // ---- Database lifecycle and explorer table list ----
  // What the shell asks of the window's database and explorer. The workspace (WorkspaceWindow)
  // overrides these; a window without it opens no database and lists nothing.

  // Opens a database file or connection reference in this window (see WorkspaceWindow). With
  // failure given, a failure is not shown but left there in words (empty after a Cancel).
  virtual bool OpenDB(const QString& inMdb, QString* failure = nullptr);
  // OpenDB here or in a further main window (see WorkspaceWindow).
  Q_INVOKABLE virtual bool OpenDBForm(const QString& mdb);
  // Closes the window's database; harmless when none is open.
  Q_INVOKABLE virtual void CloseDB();
  // Close Selected Table(s).
  virtual void mnuEditCloseTable_Click();
  // Copies the sample database into the user data folder when it is not there; false when that
  // copy fails (the failure is shown).
  Q_INVOKABLE virtual bool MakeSureSampleDBExists();
  // Reloads the explorer pane and the table list for folderName ("" for the database root).
  Q_INVOKABLE virtual void LoadListView(const QString& folderName);
  // Refills the table list alone for folderName and makes it the current folder.
  Q_INVOKABLE virtual void LoadListViewForFolder(const QString& folderName);
  // The table list's Click (to the open tab of the selected object) and DblClick (opens it).
  Q_INVOKABLE virtual void ListView1_Click();
  Q_INVOKABLE virtual void ListView1_DblClick();
  // Enabled state and check marks of the View commands Tables, Views and Procedures.
  Q_INVOKABLE virtual void UpdateViewMenuForCurrentDatabase();
  // Makes the attached-documents list of the open database again (after the Documents option
  // changed), or empties it when there is no database or documents are off.
  virtual void RefreshAttachments();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // ---- What the shell asks of the open tabs (the workspace overrides these) ----

  // Removes strip tab index (0-based) and whatever the tab holds.
  virtual void RemoveTab(int index);
  // The kind of the open tab keyed key ("tbl", "htm", "doc" ...; see TabDocumentType), or
  // nothing when no tab has that key.
  virtual std::optional<QString> TabKind(const QString& key) const;
  // Brings the page of the tab keyed key to the front (not the strip tab); nothing for no tab.
  virtual void ShowTabPage(const QString& key);
  // Whether a document tab (neither a table nor a page) is open.
  virtual bool AnyDocumentTabOpen() const;
  // The table grids (Grid) or the lineage grids (aGrid) of control index, or of every tab for -1.
  virtual QList<QWidget*> TableGrids(bool lineage, int index);
  // The address boxes of every tab that has one.
  virtual QList<QComboBox*> AddressBoxes();

  QStackedWidget* tabPages_ = nullptr;     // one page per tab, below TabStrip1
  QString CurrentTabKey;
  int32_t SavedListWidth = 2600;

 private:
  void BuildControls();
  void ApplyLayout();

  MainWindowLayout layout_;
  QWidget* client_ = nullptr;              // the area the command bars leave free
  QLabel* pane1_ = nullptr;
  QLabel* pane2_ = nullptr;
  bool bInResizeEX = false;
  int32_t SavedAttachmentsWidth = 2600;
};

// Gives a form its place in load order (the order of the window list) unless it has one. Main
// windows and result windows take it when they are made; a form that did not is placed when the
// window list first sees it.
void StampFormOrder(QWidget* form);

// The root main window (oMainForm) as a frmMain; null when there is none.
frmMain* RootMainForm();

// Makes a new main window, not yet loaded: of the kind the program installed with
// SetMainWindowFactory (the workspace's window), else a bare frmMain. Start-up makes the root
// window this way, and the workspace its further windows.
frmMain* NewMainWindow();

// Installs the maker of NewMainWindow; an empty function goes back to the bare frmMain.
void SetMainWindowFactory(std::function<frmMain*()> factory);

// Makes the four recent-item lists that are not there (oMRU "MRU", oMRUMDB "MRUMDB", oMRUDOCS
// "MRUDOCS", oMRUWEB "MRUWEB"), each loaded from its section.
void EnsureRecentLists();

// Unloads every loaded window except the main windows (dialogs, table windows, the status
// window); with bMainWindowsToo the main windows as well. A main window's unload may be
// cancelled; it then stays.
void UnloadForms(bool bMainWindowsToo);

// How many dialogs the main windows are showing modally (their calls have not returned yet).
int ModalFormLoops();

// Installs the body of the automatic update check (an empty function: the check does nothing).
void SetAutoUpdateCheck(std::function<void(frmMain* window)> check);

// Where a help page tab ("its:" + help file + "::/" + page) is read from: the page in the folder
// "help" beside the help file. Empty for a name that is not a help page.
QString HelpPageFile(const QString& helpTabName);

}  // namespace tl
