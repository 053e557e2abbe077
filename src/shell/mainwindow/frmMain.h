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
// trail) and only its unload releases them; a further window that needs a released list makes it
// again (EnsureRecentLists), and whatever is still alive at the end is released by start-up.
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

#include "data/StatementExec.h"
#include "shell/mainwindow/MainWindowLayout.h"

class QCloseEvent;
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
class clsBrowseTables;
class clsBrowseTable;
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
  std::shared_ptr<clsBrowseTables> BrowserTables;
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
  // The tab browser of the selected tab; null without tab browsers or without a selected tab.
  clsBrowseTable* CurrentBrowserTable();
  // Whether this is the root window, the one start-up made (oMainForm). A further window stays
  // one after the root window has gone.
  bool IsRootWindow() const;
  // The geometry the last layout produced, in twips.
  const MainWindowLayout& Layout() const { return layout_; }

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

  // ---- Database (the least the shell needs until the database workspace arrives) ----

  // Opens the database file or connection reference path in this window: true at once when it is
  // already open here; otherwise the open one is closed first, then the connection is made, the
  // table list filled, the caption set, the path added to the recent lists and written as
  // LastDB of section "MRU". A failure is shown (the connection error) and gives false.
  bool OpenDB(const QString& path);
  // OpenDB in this window, or, with OpenDBInNewWindows at 1 and a database open here, in a new
  // main window placed 720 twips right of and below this one and shown; a new window that fails
  // to open it is unloaded.
  bool OpenDBForm(const QString& path);
  // Closes the window's database and its table tabs; caption back to AppTitle.
  void CloseDB();
  // The window's title.
  void SetCaption(const QString& caption);

  // ---- Tabs (the least the shell needs until the table views arrive) ----

  // Selects the tab keyed tblName, or adds it: a help page ("its:" + help file + "::/" + page)
  // or a local web page in a web view when its file exists, else an empty page; a table of the
  // open database sets bTablesOpen and bTableOpen. caption, when given, is the tab's text.
  void ShowTable(const QString& tblName, const QString& caption, bool bReadOnly, const QString& useIcon);
  // Closes every tab of kind DocType ("tbl", "htm"), or without one every tab in turn, stopping
  // at a help tab unless bCloseHelpIndex. False when the user cancelled at a save question.
  bool CloseAllDocuments(bool bCloseHelpIndex, const QString& DocType);
  // The key of tab index (0-based) of TabStrip1; empty when there is none.
  QString TabKey(int index) const;

  // ---- Commands the shell calls ----

  // Open Sample Database: the sample database SampleDBName in the user data folder (copied from
  // the program folder when missing there), opened through OpenDBForm.
  void mnuFileOpenSample_Click();
  // Exit: unloads every window.
  void mnuFileClose_Click();
  // The automatic update check, run once by start-up after the window is shown (see
  // SetAutoUpdateCheck).
  void AutoUpdateCheck();

  // Members of the areas below are added under their own banner; each area defines them in
  // files of its own.

  // ---- Command bars ----

  // ---- Command dispatch and form factory ----

  // ---- Command state, window and recent menus, caption, fonts and grid lines ----

  // ---- Help menu and About ----

  // ---- SQL debugger, test-set menu and update check ----

  // ---- Options ----

  // ---- Database lifecycle and explorer table list ----

  // ---- Open tabs, table tabs and saved views ----

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ApplyLayout();
  void FillTableList();
  void ClearTableTabs();
  void RemoveTab(int index);
  int FindTab(const QString& key) const;

  MainWindowLayout layout_;
  QWidget* client_ = nullptr;              // the area the command bars leave free
  QStackedWidget* tabPages_ = nullptr;     // one page per tab, below TabStrip1
  QLabel* pane1_ = nullptr;
  QLabel* pane2_ = nullptr;
  QString CurrentTabKey;
  bool bInResizeEX = false;
  int32_t SavedListWidth = 2600;
  int32_t SavedAttachmentsWidth = 2600;
};

// The root main window (oMainForm) as a frmMain; null when there is none.
frmMain* RootMainForm();

// Makes the four recent-item lists that are not there (oMRU "MRU", oMRUMDB "MRUMDB", oMRUDOCS
// "MRUDOCS", oMRUWEB "MRUWEB"), each loaded from its section.
void EnsureRecentLists();

// Unloads every loaded window except the main windows (dialogs, table windows, the status
// window); with bMainWindowsToo the main windows as well. A main window's unload may be
// cancelled; it then stays.
void UnloadForms(bool bMainWindowsToo);

// Installs the body of the automatic update check (an empty function: the check does nothing).
void SetAutoUpdateCheck(std::function<void(frmMain* window)> check);

// Where a help page tab ("its:" + help file + "::/" + page) is read from: the page in the folder
// "help" beside the help file. Empty for a name that is not a help page.
QString HelpPageFile(const QString& helpTabName);

}  // namespace tl
