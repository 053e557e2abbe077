// The database of a main window: opening it (with the password prompt and the start-up SQL),
// closing it, opening in a further window, the commands that lead there (Open, recent databases,
// Close, New, the sample database) and the two commands that close table tabs.
//
// A window is either closed (no connection, dbFullName empty, empty list and tree, caption
// AppTitle) or open on exactly one database. Every open other than a repeat of the open reference
// passes through the closed state, so a failed open never leaves the previous database half there.
//
// What the later subsystems keep per database (folders, attached documents, the automation
// object's and the audit trail's connection) is handed over through WorkspaceHooks; a hook that is
// not installed is skipped. Members of the tab collection that arrive with it are called once the
// window has them (decided at compile time), with a stand-in over the window's tab calls until then.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QTabBar>
#include <QTreeWidget>

#include "data/ado/Ado.h"
#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/backends/DbPropertyRead.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionPairs.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PlatformServices.h"
#include "shared/ScriptText.h"
#include "shared/Settings.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/WorkspaceWindow.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/DatabaseReference.h"
#include "workspace/database/ConnectingGuard.h"
#include "workspace/database/WorkspaceServices.h"

namespace tl {

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kCancelAnswer = QStringLiteral("@cancel");

// Hourglass for the lifetime of the object. Override cursors nest, so an open inside a command
// that already shows the hourglass restores only its own.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// One pass of the event loop, so the status window paints and input is not held up.
void Yield() { QCoreApplication::processEvents(); }

QString TrueFalse(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

QString ConnectionBackEnd(const std::shared_ptr<ado::Connection>& conn) {
  const std::shared_ptr<clsDBInterface> dbi = conn ? clsDBIConnections::o(conn) : nullptr;
  return dbi ? dbi->dbType : QString();
}

// The connection for a reference: a connection reference goes as the connection text, a file as
// the path; the log-in only after the database has asked for one.
std::shared_ptr<ado::Connection> Connect(const QString& reference, bool isConnection, const QString& user,
                                         const QString& password) {
  if (isConnection) return svOpenDB(QString(), ConnectionTarget(reference), user, password);
  return svOpenDB(reference, QString(), user, password);
}

// A strip tab that shows a table or view: its key is a bare name, not a document path, web
// address, help page, the start page or a shell folder.
bool IsTableTabKey(const QString& key) {
  if (key.isEmpty() || key.contains(QLatin1Char('.'))) return false;
  if (key.startsWith(QLatin1String("its:"), Qt::CaseInsensitive)) return false;
  if (key.compare(QLatin1String("@home"), Qt::CaseInsensitive) == 0) return false;
  if (key.compare(QLatin1String("My Computer"), Qt::CaseInsensitive) == 0) return false;
  return !key.contains(QLatin1String("://"));
}

QString DatabaseFileFilter() {
  // Working databases are SQLite files; Access files open read-only.
  return QStringLiteral("Database (*.db *.sqlite *.sqlite3 *.md? *.accd?);;All Files (*)");
}

}  // namespace

// ---- Open ----

bool WorkspaceWindow::OpenDB(const QString& inMdb, QString* failure) {
  if (failure) failure->clear();
  QString reference = StoredDatabaseReference(inMdb, ProgramFolder);
  const bool isConnection = svIsConnectionString(reference, false);
  WriteTraceLog(QStringLiteral("OpenDB: ") + reference);

  // Only an open database counts: while closed dbFullName is empty, and an empty reference must
  // not pass for "already open".
  if (bDBOpen && reference == dbFullName) {
    WriteTraceLog(QStringLiteral("OpenDB: return ") + TrueFalse(true));
    return true;
  }

  // An open already under way in this window (a command reached through the message loop while
  // it connects) is not started again.
  if (ConnectingGuard::Connecting(this)) return false;
  dbPW.clear();
  CloseDB();
  BusyCursor busy;

  ShowStatus(GetMessageText(-1, QStringLiteral("Opening ")) + ShownReference(reference),
             GetMessageText(-1, QStringLiteral("Please wait while a connection is established...")));
  {
    const ConnectingGuard connecting(this);
    Yield();
    oConn = Connect(reference, isConnection, QString(), QString());
    Yield();
  }

  QString password;
  // What the files that reopen the database keep of it (the last database, the recent lists, a
  // recorded macro): the reference that opened, but a password typed at the prompt only while
  // "Save Password" is ticked; without it the next open asks again.
  QString remembered = reference;
  // Nobody answers a prompt in an unattended run: the refusal is the failure.
  if (!oConn && LastErrorNumber == ado::err::kAuthFailed && !UnattendedRun()) {
    if (PasswordUserID.isEmpty()) PasswordUserID = QStringLiteral("Admin");
    PasswordSaved = false;
    WorkspaceHooks& hooks = GetWorkspaceHooks();
    const QString answer = hooks.askPassword ? hooks.askPassword(*this, reference)
                                             : AskDatabasePassword(reference, PasswordUserID, PasswordText);
    PasswordText = answer;
    if (answer == kCancelAnswer) {
      WriteTraceLog(QStringLiteral("OpenDB: return ") + TrueFalse(false));
      HideStatus(QString(), false);
      return false;
    }
    password = answer;
    // The answer replaces the log-in the server refused: a connection string's own user and
    // password would otherwise win over it. The string that opens is the one remembered.
    const QString answered = WithAnsweredLogin(reference, PasswordUserID, PasswordText);
    const ConnectingGuard connecting(this);
    Yield();
    oConn = Connect(answered, isConnection, PasswordUserID, PasswordText);
    if (oConn) {
      reference = answered;
      remembered = PasswordSaved ? answered : WithAnsweredLogin(remembered, PasswordUserID, QString());
    }
  }

  Yield();
  if (!oConn) {
    HideStatus(QString(), false);
    if (LastErrorCancelled() && !failure) {
      ShowLastErrorMessage();
    } else {
      // The reason on a line of its own: a masked password's value runs to the line's end.
      const QString text = GetMessageText(-1, QStringLiteral("Could not open the database ")) + ShownReference(reference) +
                           QLatin1Char('\n') + OpenFailureReason();
      if (failure) *failure = text;
      else ShowMessage(text, vbCritical);
    }
    WriteTraceLog(QStringLiteral("OpenDB returns ") + TrueFalse(false));
    return false;
  }

  Yield();
  dbName = ShownDatabaseName(reference);
  dbFullName = reference;
  WriteTraceLog(QStringLiteral("OpenDB: dbType=") + ConnectionBackEnd(oConn));

  const QString startupSql = svGetDBProperty(oConn, QStringLiteral("StartupSQL"), QString(), false).ToString();
  if (!startupSql.isEmpty()) {
    WriteTraceLog(QStringLiteral("OpenDB: StartupSQL"));
    if (!svExecSQL(oConn, startupSql, false)) ShowMessage(LastErrorText, vbInformation);
  }

  dbPW = password;
  // The table objects of the root window's dialogs work on its connection.
  if (IsRootWindow()) {
    clsADOTable::SetDefaultConnection(oConn);
    clsADOTable::SetDefaultParentForm(this);
  }

  WorkspaceHooks& hooks = GetWorkspaceHooks();
  WriteTraceLog(QStringLiteral("OpenDB: Folders"));
  Folders = hooks.makeFolders ? hooks.makeFolders(*this) : nullptr;
  CurrentFolderName.clear();
  if (bDocuments) {
    WriteTraceLog(QStringLiteral("OpenDB: Attachments"));
    Attachments = hooks.makeAttachments ? hooks.makeAttachments(*this, FolderPart(reference)) : nullptr;
  }
  WriteTraceLog(QStringLiteral("OpenDB: Audit Trail"));
  if (hooks.connectShared) hooks.connectShared(*this, reference);
  // What a command cut short (the program killed mid-run) left under work names goes now; a
  // server session that still runs keeps its own.
  WriteTraceLog(QStringLiteral("OpenDB: Work Tables"));
  svDropLeftoverWorkTables(oConn);

  WriteTraceLog(QStringLiteral("OpenDB: UpdateMRUs"));
  // The root window may have released the lists while this window stayed open.
  EnsureRecentLists();
  // The lists show the reference's shown text and open the reference as it is remembered.
  oMRU->Add(ShownReference(remembered), remembered);
  if (!isConnection) oMRUMDB->Add(ShownReference(remembered), remembered);
  UpdateAllMRUs();

  bDBOpen = true;
  WriteTraceLog(QStringLiteral("OpenDB: UpdateMDBFileSize"));
  UpdateMDBFileSize();
  if (ConnectionBackEnd(oConn) == QLatin1String("JET") && static_cast<double>(dbSize) / 1048576.0 > 1999.0)
    ShowMessage(GetMessageText(1204, QStringLiteral("Warning: The selected database is near or over 2 gigabytes and "
                                                    "may need to be compacted")),
                vbInformation);

  WriteTraceLog(QStringLiteral("OpenDB: RemoveTablesFromTabStrip"));
  RemoveTablesFromTabStrip();
  WriteSetting(QStringLiteral("MRU"), QStringLiteral("LastDB"), remembered);

  WriteTraceLog(QStringLiteral("OpenDB: LoadListView"));
  LoadListView(QString());

  if (bMacroRecording) {
    WriteTraceLog(QStringLiteral("OpenDB: ScriptEmit"));
    RecordScriptLines(FailableScriptLines(QStringLiteral("tlm.OpenDB (") + ScriptStringLiteral(remembered) + QLatin1Char(')'),
                                          QStringLiteral("Can't open ") + ShownReference(remembered)));
  }

  WriteTraceLog(QStringLiteral("OpenDB: UpdateWindowMenus"));
  UpdateAllWindowMenus();
  if (bDocuments) {
    WriteTraceLog(QStringLiteral("OpenDB: Form_Resize"));
    Form_ResizeEX();
  }
  HideStatus(QString(), false);
  Yield();
  WriteTraceLog(QStringLiteral("OpenDB: return ") + TrueFalse(true));
  return true;
}

// ---- Close ----

void WorkspaceWindow::CloseDB() {
  BusyCursor busy;
  Yield();
  if (oConn) {
    if (ConnectionBackEnd(oConn) != QLatin1String("JET"))
      ShowStatus(GetMessageText(-1, QStringLiteral("Closing Database")),
                 GetMessageText(-1, QStringLiteral("Please wait while the connection closes...")));
    CloseAllTables();

    WorkspaceHooks& hooks = GetWorkspaceHooks();
    if (hooks.disconnectShared) hooks.disconnectShared(*this);
    if (IsRootWindow()) clsADOTable::SetDefaultConnection(nullptr);
    // The folder tables are written while the connection is still there.
    if (Folders && hooks.saveFolders) hooks.saveFolders(*this);
    Folders.reset();
    Attachments.reset();
    svCloseDB(oConn);
    oConn.reset();
  }

  bDBOpen = false;
  SetCaption(AppTitle);
  dbFullName.clear();
  dbName.clear();
  CurrentFolderName.clear();

  UpdateAllWindowMenus();
  ListView1->clear();
  TreeView1->clear();
  // The documents of the database that closed are no longer attached to anything open.
  lvAttachments->clear();
  EnableMenuItems();
  UpdateViewMenuForCurrentDatabase();
  if (bDocuments) Form_ResizeEX();
  HideStatus(QString(), false);
  Yield();
}

// ---- A further window ----

bool WorkspaceWindow::OpenDBForm(const QString& mdb) {
  const double n = ReadSetting(kSettings, QStringLiteral("OpenDBInNewWindows"), 0, true).ToDouble();
  if (n != 1 || !bDBOpen) {
    const bool opened = OpenDB(mdb);
    if (opened) EnableMenuItems();
    return opened;
  }

  frmMain* window = NewMainWindow();
  // Every further window points at the root window, also one opened from a further window.
  window->parentForm = parentForm ? parentForm.data() : this;
  window->Form_Load();
  if (!window->OpenDB(mdb)) {
    window->close();
    return false;
  }
  window->EnableMenuItems();
  window->move(x() + TwipsToPixels(720), y() + TwipsToPixels(720));
  window->show();
  return true;
}

// ---- Choosing a database ----

QString WorkspaceWindow::AskDatabaseFile() {
  const QString title = GetMessageText(1205, QStringLiteral("Select Database File To Open"));
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  if (hooks.askOpenFile) return hooks.askOpenFile(*this, title, DatabaseFileFilter());
  return QFileDialog::getOpenFileName(this, title, QString(), DatabaseFileFilter());
}

QString WorkspaceWindow::ChooseDataSource() {
  const double u = ReadSetting(kSettings, QStringLiteral("UseOLEDB"), 1, true).ToDouble();
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  // Without the open-database manager in this build the file dialog is the way to a database.
  if (u != 0 && hooks.showDataSourceManager) {
    // The manager opens what the user chooses there itself.
    hooks.showDataSourceManager(*this);
    return QString();
  }
  const QString answer = AskDatabaseFile();
  if (!answer.isEmpty()) ChosenDataSource = answer;
  return answer;
}

void WorkspaceWindow::mnuFileOpen_Click() {
  const QString r = ChooseDataSource();
  if (!r.isEmpty()) OpenDBForm(r);
}

void WorkspaceWindow::mnuFileCloseDatabase_Click() {
  CloseDB();
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.CloseDB"));
}

// ---- Closing tabs ----

void WorkspaceWindow::mnuEditCloseTableAll_Click() {
  BusyCursor busy;
  CloseAllTables();
  UpdateAllWindowMenus();
}

void WorkspaceWindow::mnuEditCloseTable_Click() {
  const int n = SelectedItemCount(ListView1);
  if (n == 0) return;
  BusyCursor busy;
  Yield();
  for (int i = 1; i <= n; ++i) {
    const QModelIndex item = NthSelectedItem(ListView1, i);
    if (!item.isValid()) break;
    CloseTable(item.data(Qt::DisplayRole).toString(), true);
  }
  UpdateAllWindowMenus();
}

void WorkspaceWindow::RemoveTablesFromTabStrip() {
  // Only strip entries: CloseDB has closed the tabs themselves before.
  for (;;) {
    int found = -1;
    for (int i = 0; i < TabStrip1->count(); ++i) {
      if (IsTableTabKey(TabKey(i))) {
        found = i;
        break;
      }
    }
    if (found < 0) return;
    TabStrip1->removeTab(found);
  }
}

// ---- New database and the sample ----

bool WorkspaceWindow::NewDB(QString& dbFile) {
  if (FileExists(dbFile)) dbFile = UniqueFileName(dbFile);
  const ado::AdoError e = ado::CreateSqliteDatabase(dbFile);
  if (e) {
    LastErrorText = QStringLiteral("NewDB: ") + e.description;
    LastErrorNumber = e.number;
    return false;
  }
  return true;
}

void WorkspaceWindow::mnuFileNewDB_Click() {
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  if (bDBOpen && oConn && ConnectionBackEnd(oConn) != QLatin1String("JET")) {
    // A server database: the new database is made on the same server.
    static QString lastName;
    for (;;) {
      const QString prompt = GetMessageText(
          -1, QStringLiteral("Enter the name of the new database. It will be created using the current database's connection."));
      const QString title = GetMessageText(-1, QStringLiteral("Create new database"));
      const QString name = hooks.askText ? hooks.askText(*this, prompt, title, lastName)
                                         : QInputDialog::getText(this, title, prompt, QLineEdit::Normal, lastName);
      if (name.isEmpty()) return;
      lastName = name;
      // svCreateDatabase shows its own failure; the name is asked again.
      if (!svCreateDatabase(oConn, name)) continue;
      const int answer = CurrentMessageSink().Show(
          name + QLatin1Char(' ') +
              GetMessageText(-1, QStringLiteral("created. In order to open this database you will need to configure a data "
                                                "source for it. Would you like to create a new data source now?")),
          vbYesNo | vbQuestion, GetMessageText(-1, QStringLiteral("New Database Created")));
      // There is no data-source administrator to start on this platform; the data source is
      // added to the ODBC configuration by hand.
      if (answer == vbYes) WriteTraceLog(QStringLiteral("New database: data source to be configured for ") + name);
      return;
    }
  }

  for (;;) {
    const QString title = GetMessageText(1160, QStringLiteral("Create New Database"));
    // Beside the database open now, or in the user's documents (never the program's own folder).
    const QString folder = bDBOpen && FileExists(dbFullName) ? QFileInfo(dbFullName).absolutePath() : SpecialFolderPath(5);
    QString file = hooks.askSaveFile ? hooks.askSaveFile(*this, title, DatabaseFileFilter())
                                     : QFileDialog::getSaveFileName(this, title, JoinPath(folder, QStringLiteral("New Database.db")),
                                                                    DatabaseFileFilter(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty()) return;
    if (FileExists(file)) {
      ShowMessage(GetMessageText(1162, QStringLiteral("That file already exists")));
      continue;
    }
    if (!HasDatabaseFileExtension(file)) {
      ShowMessage(GetMessageText(-1, QStringLiteral("Please specify a file extension of either .db or .sqlite")), vbCritical);
      continue;
    }
    if (!NewDB(file)) {
      ShowMessage(LastErrorText, vbCritical);
      return;
    }
    if (bMacroRecording) {
      RecordScriptLines(FailableScriptLines(QStringLiteral("tlm.NewDB(") + ScriptStringLiteral(file) + QLatin1Char(')'),
                                            QStringLiteral("Can't create ") + file));
      // The close and the open belong to the recorded NewDB, not to the macro.
      bMacroRecording = false;
      mnuFileCloseDatabase_Click();
      OpenDBForm(file);
      bMacroRecording = true;
    } else {
      mnuFileCloseDatabase_Click();
      OpenDBForm(file);
    }
    return;
  }
}

bool WorkspaceWindow::MakeSureSampleDBExists() {
  const QString target = JoinPath(UserDataFolder(), SampleDBName);
  if (FileExists(target)) return true;
  if (!CopyFileIfMissing(JoinPath(ProgramFolder, SampleDBName), target)) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Could not copy the sample database to ")) + target);
    return false;
  }
  return true;
}

void WorkspaceWindow::mnuFileOpenSample_Click() {
  // A sample that could not be put in place has been reported; opening it would only add a box.
  if (!MakeSureSampleDBExists()) return;
  OpenDBForm(JoinPath(UserDataFolder(), SampleDBName));
}

}  // namespace tl
