// The open-database manager driven offscreen in both modes: each row kind opened through the
// owner window, a working file and the MariaDB test server opened as an export destination, the
// file commands on link rows.
#include "data/access/DataAccess.h"
#include "datasources/odbc/modDB.h"
#include "datasources/ui/frmOpenDataSource.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "shared/ui/Pickers.h"
#include "shell/help/HTMLHelp.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/options/frmConnectionString.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include "support/OdbcTestEnv.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using namespace tl;

// Stands in for the owner window. The tests reach it in two ways: its Q_INVOKABLE methods can be
// called by name through Qt's meta-object system, and the path of the open database is set as the
// dynamic property dbFullName. The Q_OBJECT macro in a source file is why the .moc is included at
// the end.
class FakeOwner : public QWidget {
  Q_OBJECT
 public:
  QStringList opened;
  bool answer = true;
  bool sample = false;
  bool sampleThere = true;  // what MakeSureSampleDBExists answers
  // The text is recorded before the answer is looked at, so a refused open shows up in opened as
  // well. On refusal the reason goes into the global LastErrorText, which is where the
  // refused-open test expects the message box to get its prompt.
  Q_INVOKABLE bool OpenDBForm(const QString& text) {
    opened << text;
    if (!answer) LastErrorText = QStringLiteral("refused");
    return answer;
  }
  Q_INVOKABLE void mnuFileOpenSample_Click() { sample = true; }
  Q_INVOKABLE bool MakeSureSampleDBExists() { return sampleThere; }
};

// Answers the connection-string editor once it is up (modal): `act` fills it and presses a
// button. Records the text the editor was opened with.
void WhenEditorShows(std::function<void(frmConnectionString&)> act, QString* shown = nullptr) {
  // A zero timer fires as soon as an event loop runs, which is the modal editor's own loop. It
  // must therefore be armed before the call that opens the editor, because that call does not
  // return until the editor closes.
  QTimer::singleShot(0, [act = std::move(act), shown] {
    frmConnectionString* editor = qobject_cast<frmConnectionString*>(QApplication::activeModalWidget());
    // Falls back to any visible editor among the top-level windows when the active modal widget is
    // not one; the first match is kept because the loop tests that editor is still null.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = qobject_cast<frmConnectionString*>(w); !editor && e && e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    // Read before act runs, since act may replace the text. The string behind shown must live
    // until the timer has fired.
    if (shown) *shown = editor->ConnectionString();
    act(*editor);
  });
}

// Captures the text by value, because the returned function runs later from the timer, when the
// caller's temporary string may be gone.
auto TypeAndConfirm(const QString& text) {
  return [text](frmConnectionString& e) {
    e.txtConnection->setPlainText(text);
    e.cmdOK->click();
  };
}
void CancelEditor(frmConnectionString& e) { e.cmdCancel->click(); }

// The fixed head of a link file, CRLF line ends included. Tests compare whole files byte by byte
// as this head followed directly by the connection text, with no line end after it.
const QByteArray kLinkHead = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n";

// The password prompt: answers from a script ("@cancel" for Cancel) with the test server's user.
class FakePasswordForm : public DialogForm {
 public:
  // Static because the registered factory makes a new form for each prompt: the script and the
  // record have to outlive the single form and be reachable from the test.
  static inline std::deque<QString> answers;
  static inline QStringList asked;
  bool Initialize(const std::vector<Variant>& args) override {
    // Notes the first argument and the user name offered at that moment, joined by a bar, as in
    // "DSN=TlMaria|Admin". This happens before exec overwrites the user name.
    asked << (args.empty() ? QString() : args[0].ToString()) + QLatin1Char('|') + PasswordUserID;
    return true;
  }
  int exec() override {
    // An exhausted script counts as Cancel, so an unexpected extra prompt ends at once and shows
    // up in asked rather than hanging the run.
    const QString a = answers.empty() ? QStringLiteral("@cancel") : answers.front();
    if (!answers.empty()) answers.pop_front();
    // The result travels through the globals PasswordUserID and PasswordText. They are set on
    // Cancel too, so callers have to go by the returned code.
    PasswordUserID = QStringLiteral("tallomir");
    PasswordText = a;
    return a == QLatin1String("@cancel") ? Rejected : Accepted;
  }
};

// Creating a table forces SQLite to write its header; merely opening a new path would leave no
// usable database file behind. The path is handed back so that a test can make the file and name
// it in one expression.
QString MakeSqlite(const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(path).constData(), &db);
  sqlite3_exec(db, "CREATE TABLE t (a INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

class OpenDataSourceForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tltest::OdbcTestEnv::Get();
    const QString conn = tltest::OdbcTestEnv::MariaDbConnStr();
    if (!conn.isEmpty()) {
      // The test server's connection text, with its user but without the password, as a data source.
      QStringList body;
      for (const QString& part : conn.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        // The driver is left out because AddDataSource takes it as its own argument, and the
        // password because the export test needs the first log-in to fail.
        // "DRIVER=x;SERVER=h;UID=u;PWD=p" becomes the two lines "SERVER=h" and "UID=u". Keys are
        // compared trimmed and in upper case.
        if (key == QLatin1String("DRIVER") || key == QLatin1String("PWD")) continue;
        body << part;
      }
      tltest::OdbcTestEnv::Get().AddDataSource(QStringLiteral("TlMaria"), QStringLiteral("MariaDB Unicode"), body.join(QLatin1Char('\n')));
    }
  }
  // Puts a recording sink in the place of the message boxes, so no box waits for a click, and
  // keeps the former sink for TearDown.
  void SetUp() override {
    old_ = SetMessageSink(&sink_);
    dataFolder_ = UserDataFolder();
    QDir().mkpath(dataFolder_);
    // The hook replaces the file dialog: it notes the filter it was given and returns fileAnswer_.
    // No test here fills that string, so each dialog behaves as cancelled.
    frmOpenDataSource::FileDialogHook() = [this](QWidget*, const QString&, const QString& filter, const QString&) {
      filters_ << filter;
      return fileAnswer_;
    };
  }
  // Undoes the process-wide state in which SetUp and the tests left pointers to this fixture. The
  // hook captures this and the sink is a member, so both must be gone before the fixture is
  // destroyed. An export connection left open by a failed assertion is closed here.
  void TearDown() override {
    frmOpenDataSource::FileDialogHook() = {};
    if (ExportConnection) svCloseDB(ExportConnection);
    SetMessageSink(old_);
  }
  // The index of the first row named name (under the group with that tag when given).
  static int RowNamed(frmOpenDataSource& f, const QString& name, const QString& tag = {}) {
    // List rows count from 1 and SelectListRow returns false past the last one, so 0 can mean "not
    // found". The search works by selecting, which leaves the found row current; tests rely on
    // this and run a command straight after it.
    for (int r = 1; f.SelectListRow(r); ++r) {
      const DataSourceRow row = f.CurrentRow();
      if (row.name == name && (tag.isEmpty() || row.tag == tag)) return r;
    }
    return 0;
  }

  RecordingMessageSink sink_;
  MessageSink* old_ = nullptr;
  QString dataFolder_;
  QString fileAnswer_;
  QStringList filters_;
};

// Each case gets a fresh window on the same owner. The owner's record is cleared each time, while
// sample and filters_ collect over the whole loop and are checked once after it.
TEST_F(OpenDataSourceForm, NormalModeOpensEachRowKindThroughTheOwner) {
  const QString work = MakeSqlite(dataFolder_ + QStringLiteral("/Ledger.db"));
  tltest::WriteFile(dataFolder_ + QStringLiteral("/Ledger link.udl"),
                    "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=x");
  FakeOwner owner;
  owner.setProperty("dbFullName", work);

  // One row to open: its name, the tag of its group, the text the owner should receive and whether
  // the window closes as accepted. The sample row has an empty text yet is accepted, because it
  // runs the owner's sample command and never reaches OpenDBForm.
  struct C {
    const char* name;
    const char* tag;
    QString expect;  // empty: nothing opened
    bool accepted;
  };
  const std::vector<C> cases = {
      {"Ledger.db", "Access", work, true},
      {"Ledger link.udl", "OleDB", dataFolder_ + QStringLiteral("/Ledger link.udl"), true},
      {"Tallomir Sample Database", "Access", QString(), true},
      {"Browse...", "Access", QString(), false},  // the file dialog, cancelled
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.name);
    owner.opened.clear();
    frmOpenDataSource f;
    f.Initialize(&owner, false);
    EXPECT_EQ(f.CurrentRow().name, QStringLiteral("Ledger.db"));  // the open database is selected
    ASSERT_GT(RowNamed(f, QLatin1String(c.name), QLatin1String(c.tag)), 0);
    f.cmdDone_Click();
    // ChosenDataSource has to agree with what the owner was given. For "Browse..." the dialog hook
    // returns an empty string, so nothing is opened, the window is not accepted and the chosen
    // source stays empty.
    EXPECT_EQ(owner.opened, c.expect.isEmpty() ? QStringList() : QStringList{c.expect});
    EXPECT_EQ(f.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(ChosenDataSource, c.expect);
  }
  EXPECT_TRUE(owner.sample);
  // Only the "Browse..." case may ask for a file, so four cases leave exactly one recorded filter.
  EXPECT_EQ(filters_.size(), 1);

  // A refused open: the owner's failure text in a critical box, the window stays.
  owner.answer = false;
  frmOpenDataSource f;
  // No row is searched for here: Initialize has already selected Ledger.db, the database the owner
  // reports as open, and the Open command acts on that row.
  f.Initialize(&owner, false);
  sink_.calls.clear();
  f.cmdDone_Click();
  EXPECT_NE(f.result(), QDialog::Accepted);
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("refused"));
  EXPECT_EQ(sink_.calls[0].buttons, vbCritical);
  QFile::remove(work);
  QFile::remove(dataFolder_ + QStringLiteral("/Ledger link.udl"));
}

// A main window's sample command, as the workspace overrides it (not invokable by name).
class SampleWindow : public frmMain {
 public:
  int samples = 0;
  void mnuFileOpenSample_Click() override { ++samples; }
};

// FakeOwner offers the sample command by name; a real main window offers it as a virtual method.
// This test covers the second path, and counting the calls shows that the command runs once and
// not by both paths.
TEST_F(OpenDataSourceForm, TheSampleRowRunsTheMainWindowsSampleCommand) {
  SampleWindow window;
  frmOpenDataSource f;
  f.Initialize(&window, false);
  ASSERT_GT(RowNamed(f, QStringLiteral("Tallomir Sample Database"), QStringLiteral("Access")), 0);
  f.cmdDone_Click();
  EXPECT_EQ(window.samples, 1);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(ChosenDataSource, QString());
}

// In export mode the window opens the database itself and leaves the result in the globals
// ExportConnection and ExportDataSource. The owner is passed in but must not be asked to open
// anything.
TEST_F(OpenDataSourceForm, ExportModeOpensTheDestinationItself) {
  const QString work = MakeSqlite(dataFolder_ + QStringLiteral("/Target.db"));
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, true);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Select Destination Database"));
  ASSERT_GT(RowNamed(f, QStringLiteral("Target.db")), 0);
  f.cmdDone_Click();
  EXPECT_TRUE(owner.opened.isEmpty());
  ASSERT_TRUE(ExportConnection);
  EXPECT_EQ(ExportDataSource, work);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  // Closed before the file is removed, so that no open connection still refers to the deleted
  // file.
  svCloseDB(ExportConnection);
  QFile::remove(work);
}

TEST_F(OpenDataSourceForm, TheMariaDbSourceOpensByName) {
  if (tltest::OdbcTestEnv::MariaDbConnStr().isEmpty()) GTEST_SKIP() << "no MariaDB test server";
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  ASSERT_GT(RowNamed(f, QStringLiteral("TlMaria"), QStringLiteral("OdbcDSN")), 0);
  f.cmdDone_Click();
  // A data-source row hands the owner a connection string built from its name, here "DSN="
  // followed by TlMaria, and not a path as file rows do.
  EXPECT_EQ(owner.opened, QStringList{QStringLiteral("DSN=TlMaria")});
  ASSERT_GT(RowNamed(f, QStringLiteral("MariaDB Unicode"), QStringLiteral("OdbcDRV")), 0);
}

TEST_F(OpenDataSourceForm, ADriverRowOpensTheCompletedTextAndGivesItsSlotBack) {
  InitODBCSlots();
  // The SQLite driver given no database makes a file named after the connection text in the
  // current folder: keep it in the sandbox.
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(tltest::FreshDir(QStringLiteral("cwd")));
  const QString db = tltest::OdbcTestEnv::Get().dir() + QStringLiteral("/driver-row.sqlite");
  MakeSqlite(db);
  int prompts = 0;
  // Answers the driver's prompt in place of a dialog by filling in the database and confirming.
  // The hook captures local variables by reference, so the former hook is put back before the test
  // ends.
  const ODBCPromptHook old = SetODBCPromptHook([&](ODBCPromptFields& f) {
    ++prompts;
    f.database = db;
    return true;
  });
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  ASSERT_GT(RowNamed(f, QStringLiteral("SQLite3"), QStringLiteral("OdbcDRV")), 0);
  f.cmdDone_Click();
  ASSERT_EQ(owner.opened.size(), 1) << ODBCConnectionSlots[0].ErrorMessage.toStdString();
  EXPECT_TRUE(owner.opened[0].contains(QStringLiteral("SQLite3"), Qt::CaseInsensitive)) << owner.opened[0].toStdString();
  // Completing the text takes a connection slot for a while. Slots are numbered from 1 to
  // kODBCSlotCount, and after the command each of them must be closed again; slot 0 is read above
  // only for its error text.
  for (int slot = 1; slot <= kODBCSlotCount; ++slot) EXPECT_FALSE(IsODBCSlotOpen(slot)) << slot;
  SetODBCPromptHook(old);
  QDir::setCurrent(oldCwd);
}

TEST_F(OpenDataSourceForm, ExportToMariaDbRetriesOnceWithAPassword) {
  const QString conn = tltest::OdbcTestEnv::MariaDbConnStr();
  if (conn.isEmpty()) GTEST_SKIP() << "no MariaDB test server";
  // Cuts the password out of the server's connection text: everything after "PWD=" up to the next
  // semicolon, so "UID=u;PWD=abc;PORT=1" gives "abc".
  const QString rightPassword = conn.section(QStringLiteral("PWD="), 1).section(QLatin1Char(';'), 0, 0);
  // The window asks for its password form by name, so registering a factory under that name swaps
  // in the scripted one. The empty factory at the end of the test takes it out again.
  RegisterFormFactory(QStringLiteral("frmPassword"), [] { return std::make_unique<FakePasswordForm>(); });
  FakeOwner owner;
  // One scripted answer with its outcome: whether a connection is open afterwards and how many
  // message boxes appeared. A wrong password is reported once, while a cancelled prompt is the
  // user's own decision and stays silent.
  struct C {
    const char* what;
    QString answer;
    bool opened;
    size_t messages;
  };
  const std::vector<C> cases = {
      {"wrong password: one retry, then the failure", QStringLiteral("wrong"), false, 1},
      {"cancelled prompt: no message", QStringLiteral("@cancel"), false, 0},
      {"right password", rightPassword, true, 0},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.what);
    // The scripted form leaves its own user name in this global. Without clearing it, the next
    // case would be offered that name and not "Admin".
    PasswordUserID.clear();
    FakePasswordForm::answers = {c.answer};
    FakePasswordForm::asked.clear();
    sink_.calls.clear();
    frmOpenDataSource f;
    f.Initialize(&owner, true);
    ASSERT_GT(RowNamed(f, QStringLiteral("TlMaria"), QStringLiteral("OdbcDSN")), 0);
    f.cmdDone_Click();
    // A list of exactly one entry proves both that the first attempt without a password led to a
    // prompt and that a second failure does not prompt again.
    EXPECT_EQ(FakePasswordForm::asked, QStringList{QStringLiteral("DSN=TlMaria|Admin")});
    EXPECT_EQ(ExportConnection != nullptr, c.opened);
    EXPECT_EQ(sink_.calls.size(), c.messages);
    EXPECT_EQ(f.result() == QDialog::Accepted, c.opened);
    // The string that opened: the data source with the log-in typed.
    if (c.opened) {
      EXPECT_EQ(ExportDataSource, QStringLiteral("DSN=TlMaria;UID=tallomir;PWD=") + rightPassword);
    }
    // Closes the connection before the next case, which tells success from failure by whether
    // ExportConnection is set.
    if (ExportConnection) svCloseDB(ExportConnection);
  }
  RegisterFormFactory(QStringLiteral("frmPassword"), {});
}

TEST_F(OpenDataSourceForm, LinkRowsDuplicateAndRemoveWithCompanions) {
  const QString link = dataFolder_ + QStringLiteral("/Copy me.udl");
  tltest::WriteFile(link, "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=x");
  tltest::WriteFile(link + QStringLiteral(".Properties.txt"), "p");
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  const int row = RowNamed(f, QStringLiteral("Copy me.udl"));
  ASSERT_GT(row, 0);
  // The copy's number goes before the extension, giving "Copy me(1).udl", and the companion
  // properties file is copied under the matching name.
  f.cmdDuplicate_Click();
  EXPECT_TRUE(QFile::exists(dataFolder_ + QStringLiteral("/Copy me(1).udl.Properties.txt")));
  ASSERT_TRUE(f.SelectListRow(row));
  EXPECT_EQ(f.CurrentRow().name, QStringLiteral("Copy me(1).udl"));  // the copy stands above
  // The sink hands out these answers in order: the first delete is refused and must leave the copy
  // alone, the second is confirmed and must remove both the link and its companion.
  sink_.answers = {vbNo, vbYes};
  f.cmdDelete_Click();
  EXPECT_TRUE(QFile::exists(dataFolder_ + QStringLiteral("/Copy me(1).udl")));
  f.cmdDelete_Click();
  EXPECT_FALSE(QFile::exists(dataFolder_ + QStringLiteral("/Copy me(1).udl")));
  EXPECT_FALSE(QFile::exists(dataFolder_ + QStringLiteral("/Copy me(1).udl.Properties.txt")));
  // With the copy gone the original moves up into its place and becomes the current row, so the
  // selection does not fall off the list.
  EXPECT_EQ(f.CurrentRow().name, QStringLiteral("Copy me.udl"));
  // Explore opens the data folder; Browse... of the ODBC sources opens the user's source file.
  QStringList opened;
  // Records the path that would go to the desktop and reports success, so that no outside program
  // starts. It refers to a local list and is cleared as soon as both commands have run.
  frmOpenDataSource::DesktopOpenHook() = [&](const QString& p) {
    opened << p;
    return true;
  };
  f.cmdExplore_Click();
  ASSERT_GT(RowNamed(f, QStringLiteral("Browse..."), QStringLiteral("OdbcDSN")), 0);
  f.cmdDone_Click();
  frmOpenDataSource::DesktopOpenHook() = {};
  EXPECT_EQ(opened, (QStringList{dataFolder_, qEnvironmentVariable("ODBCINI")}));
  // A group row: the row commands are off, Open stays.
  ASSERT_TRUE(f.SelectListRow(1));
  EXPECT_FALSE(f.findChild<QWidget*>(QStringLiteral("cmdDelete"))->isEnabled());
  EXPECT_TRUE(f.findChild<QWidget*>(QStringLiteral("cmdDone"))->isEnabled());
}

// "Data Sources..." pressed through the window system makes the user's data-source file for the
// editor to open: only its owner may read it (a source there may keep a password), also when it is
// made again after it went, and an empty one an older release made readable to others is
// narrowed. A file with the user's sources keeps its content and mode; when others can read the
// password it holds, that is said with the command that mends it (never the password).
TEST_F(OpenDataSourceForm, DataSourcesMakesTheUsersSourceFileForItsOwnerAlone) {
  const QString dir = tltest::FreshDir(QStringLiteral("odbcini"));
  const QString ini = dir + QStringLiteral("/.odbc.ini");
  const QByteArray oldIni = qgetenv("ODBCINI");
  // Points the data-source file at a fresh folder, so the test never touches the user's own file.
  // The former value is put back at the end.
  qputenv("ODBCINI", QFile::encodeName(ini));
  // Gives the permission bits alone, the file type masked off, or -1 when the file does not exist,
  // so a file that was never made cannot pass for one with the right mode.
  auto mode = [&ini] {
    struct stat st {};
    return ::stat(QFile::encodeName(ini).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  const QFile::Permissions open644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  struct Case {
    const char* label;
    const char* before;  // nullptr: no file
    bool widen;          // the file there is 0644
    int modeAfter;
  } const cases[] = {
      {"no file yet", nullptr, false, 0600},
      {"made again after it went", nullptr, false, 0600},
      {"an empty file readable to others", "", true, 0600},
      {"the user's own sources", "[Sales]\nDriver=MariaDB Unicode\nPWD=Secret123\n", true, 0644},
  };
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  f.show();
  // The click below is sent to the native window handle, which must exist and be exposed before Qt
  // can route input through it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  auto* button = f.findChild<QPushButton*>(QStringLiteral("cmdDataSources"));
  ASSERT_NE(button, nullptr);
  QStringList opened;
  frmOpenDataSource::DesktopOpenHook() = [&](const QString& p) {
    opened << p;
    return true;
  };
  for (const Case& c : cases) {
    // Each case starts without the file. The second case therefore repeats the first one in the
    // same window, which shows that the window does not remember having made the file already.
    QFile::remove(ini);
    // A null pointer means no file at all, while an empty string writes a file of zero length. The
    // two take different paths: one file is created, the other has its mode narrowed.
    if (c.before) tltest::WriteFile(ini, c.before);
    if (c.widen) ASSERT_TRUE(QFile::setPermissions(ini, open644)) << c.label;
    opened.clear();
    sink_.calls.clear();
    // The event goes to the window and not to the button, so Qt has to find the button under the
    // pointer itself; hence the button's centre is mapped into the form's coordinates. A covered
    // or misplaced button would fail here, which a direct click() would not show.
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, button->mapTo(&f, button->rect().center()));
    EXPECT_EQ(opened, QStringList{ini}) << c.label;
    EXPECT_EQ(mode(), c.modeAfter) << c.label;
    EXPECT_EQ(tltest::ReadFile(ini), QByteArray(c.before ? c.before : "")) << c.label;
    // The only case that keeps mode 0644 is the one whose content includes a password, so the
    // expected mode also tells whether the warning is due.
    const bool readablePassword = c.modeAfter == 0644;
    int said = 0;
    for (const auto& call : sink_.calls) {
      EXPECT_FALSE(call.prompt.contains(QStringLiteral("Secret123"))) << c.label;
      // Other messages are passed over here, but only after the check that no prompt at all
      // reveals the password.
      if (!call.prompt.contains(QStringLiteral(" holds a password and other users of this machine can read it"))) continue;
      ++said;
      EXPECT_EQ(call.prompt, tl::OpenPasswordFileText(ini)) << c.label;
      EXPECT_TRUE(call.prompt.contains(QStringLiteral("chmod 600 "))) << c.label;
      EXPECT_EQ(call.buttons, vbExclamation) << c.label;
    }
    EXPECT_EQ(said, readablePassword ? 1 : 0) << c.label;
  }
  frmOpenDataSource::DesktopOpenHook() = {};
  qputenv("ODBCINI", oldIni);
}

TEST_F(OpenDataSourceForm, ToExcelWritesTheWholeListWithItsTags) {
  QStringList shown;
  // The replacement notes the path of the finished workbook and starts no spreadsheet program. It
  // captures a local list, so the former opener is restored before the test ends.
  const WorkbookOpener oldOpener = SetWorkbookOpener([&](const QString& path) { shown << path; });
  qputenv("TL_OPEN_WORKBOOKS", "1");
  qunsetenv("CI");
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("OpenWorkbooks"), Variant(1));
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  // Counts by selecting until the list refuses, so group rows are included, as they are in the
  // sheet.
  int rows = 0;
  while (f.SelectListRow(rows + 1)) ++rows;
  f.cmdCopyToExcel_Click();
  ASSERT_EQ(shown.size(), 1) << sink_.calls.size();
  // Read back by another reader of the format: the sheet's rows and texts in file order.
  QProcess py;
  // The script finds the sheet "Databases" by its position in workbook.xml, so the second name
  // means sheet2.xml. It prints the number of row elements, then the first five texts. Those come
  // from the shared strings, or from the sheet itself when the workbook has no shared strings. The
  // path after the script arrives as sys.argv[1].
  py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import sys,zipfile,re\n"
                           "z=zipfile.ZipFile(sys.argv[1])\n"
                           "wb=z.read('xl/workbook.xml').decode()\n"
                                                      "names=re.findall(r'<sheet name=\"([^\"]*)\"',wb)\n"
                           "i=names.index('Databases')+1\n"
                           "x=z.read('xl/worksheets/sheet%d.xml'%i).decode()\n"
                           "print(len(re.findall(r'<row ',x)))\n"
                           "src=z.read('xl/sharedStrings.xml').decode() if 'xl/sharedStrings.xml' in z.namelist() else x\n"
                           "print('|'.join(re.findall(r'<t[^>]*>([^<]*)</t>',src)[:5]))"),
            shown[0]});
  ASSERT_TRUE(py.waitForFinished(30000));
  const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'));
  ASSERT_GE(out.size(), 2) << py.readAllStandardError().toStdString();
  // One heading row is written above the list, so a list of 12 rows must give 13 in the sheet.
  EXPECT_EQ(out[0].toInt(), rows + 1);
  EXPECT_TRUE(out[1].startsWith(QStringLiteral("Type|Name|Path|Tags|Access Databases (*.MD?;*.ACCD?)"))) << out[1].toStdString();
  SetWorkbookOpener(oldOpener);
  oExcel.reset();
}

TEST_F(OpenDataSourceForm, NewLinksAreTypedInTheConnectionEditorAndNamedLegally) {
  const QString link = dataFolder_ + QStringLiteral("/Ledger link.udl");
  const QString conn = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/srv/books/Ledger.db");
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  std::deque<QString> answers;
  QStringList asked;
  // Replaces the text prompt: each call notes the proposed text and takes the next scripted
  // answer. When the script runs out it returns an empty string, which the window treats as
  // Cancel; this also ends the loop that repeats the question.
  f.askText = [&](const QString& prompt, const QString& title, const QString& preset) {
    EXPECT_EQ(prompt, QStringLiteral("Enter a description for this database link."));
    EXPECT_EQ(title, QStringLiteral("New Database Link"));
    asked << preset;
    if (answers.empty()) return QString();
    const QString a = answers.front();
    answers.pop_front();
    return a;
  };
  auto openNewRow = [&] {
    ASSERT_GT(RowNamed(f, QStringLiteral("New..."), QStringLiteral("OleDB")), 0);
    f.cmdDone_Click();  // Open on "New..." runs the new-link command
  };

  // The proposal comes from the typed text; a description with a comma is refused and offered
  // again converted; the link is written and becomes the current row.
  answers = {QStringLiteral("Pay, roll"), QStringLiteral("Ledger link")};
  // Armed before the row is opened, because opening blocks inside the editor. The line end typed
  // after the text must not reach the file, which is compared with the bare text further down.
  WhenEditorShows(TypeAndConfirm(conn + QStringLiteral("\n")));
  openNewRow();
  // The first proposal joins data source and provider as "source on provider". The second is the
  // refused description itself, so the user can correct it without typing it again.
  EXPECT_EQ(asked, (QStringList{QStringLiteral("/srv/books/Ledger.db on Microsoft.ACE.OLEDB.12.0"), QStringLiteral("Pay, roll")}));
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt,
            QStringLiteral("Invalid characters detected in description. Description must use legal filename characters."));
  EXPECT_EQ(sink_.calls[0].buttons, vbCritical);
  EXPECT_EQ(tltest::ReadFile(link), kLinkHead + conn.toUtf8());
  EXPECT_EQ(f.CurrentRow().name, QStringLiteral("Ledger link.udl"));
  EXPECT_TRUE(f.findChild<QPushButton*>(QStringLiteral("cmdProperties"))->isEnabled());
  EXPECT_NE(f.result(), QDialog::Accepted);  // the window stays open
  // The new link is now the current row, so a second Open goes the ordinary way and hands its path
  // to the owner.
  f.cmdDone_Click();
  EXPECT_EQ(owner.opened, QStringList{link});

  // The editor action, the descriptions typed, the answers to the overwrite question and the
  // content the link file must have afterwards.
  struct C {
    const char* what;
    std::function<void(frmConnectionString&)> editor;
    std::deque<QString> answers;
    std::deque<int> overwrite;
    QByteArray expect;
  };
  // The cases share one link file and run in order. The first three must leave it as it was; only
  // the last replaces it, so it has to stay last. In the third, No brings the description prompt
  // back, the script is empty by then, and the resulting Cancel keeps the old file.
  const std::vector<C> cases = {
      {"cancelled editor: nothing asked", CancelEditor, {}, {}, kLinkHead + conn.toUtf8()},
      {"empty text confirmed: nothing to save", TypeAndConfirm(QStringLiteral("  ")), {QStringLiteral("Ledger link")}, {},
       kLinkHead + conn.toUtf8()},
      {"same name, No, then Cancel: kept", TypeAndConfirm(QStringLiteral("DSN=Other")), {QStringLiteral("Ledger link")}, {vbNo},
       kLinkHead + conn.toUtf8()},
      {"same name, Yes: replaced", TypeAndConfirm(QStringLiteral("DSN=Other")), {QStringLiteral("Ledger link")}, {vbYes},
       kLinkHead + "DSN=Other"},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.what);
    answers = c.answers;
    asked.clear();
    sink_.calls.clear();
    sink_.answers = c.overwrite;
    WhenEditorShows(c.editor);
    openNewRow();
    // The overwrite question is the only message expected, so the number of boxes equals the
    // number of scripted answers, and a case without any must stay silent.
    EXPECT_EQ(sink_.calls.size(), c.overwrite.size());
    if (!c.overwrite.empty()) {
      EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("The specified datalink file already exists. Would you like to overwrite it?"));
      EXPECT_EQ(sink_.calls[0].buttons, vbYesNo + vbQuestion);
      // No asks for the description again, with the same text.
      EXPECT_EQ(asked.size(), c.overwrite.front() == vbNo ? 2 : 1);
    }
    EXPECT_EQ(tltest::ReadFile(link), c.expect);
  }
  // A refused or cancelled attempt must not leave a second file under a similar name.
  EXPECT_EQ(QDir(dataFolder_).entryList({QStringLiteral("Ledger*")}), QStringList{QStringLiteral("Ledger link.udl")});
  QFile::remove(link);
}

TEST_F(OpenDataSourceForm, PropertiesEditsALinkInPlace) {
  const QString link = dataFolder_ + QStringLiteral("/Books.udl");
  tltest::WriteFile(link, kLinkHead + "DSN=Books;UID=clerk");
  FakeOwner owner;
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  ASSERT_GT(RowNamed(f, QStringLiteral("Books.udl")), 0);
  // Counting moves the selection to the end of the list, which is why the link is selected again
  // on the next line before its properties are opened.
  const int rows = [&] { int n = 0; while (f.SelectListRow(n + 1)) ++n; return n; }();
  ASSERT_GT(RowNamed(f, QStringLiteral("Books.udl")), 0);
  QString shown;
  WhenEditorShows(CancelEditor, &shown);
  f.cmdProperties_Click();
  EXPECT_EQ(shown, QStringLiteral("DSN=Books;UID=clerk"));
  EXPECT_EQ(tltest::ReadFile(link), kLinkHead + "DSN=Books;UID=clerk");
  WhenEditorShows(TypeAndConfirm(QStringLiteral("")));  // an emptied box saves nothing
  f.cmdProperties_Click();
  EXPECT_EQ(tltest::ReadFile(link), kLinkHead + "DSN=Books;UID=clerk");
  WhenEditorShows(TypeAndConfirm(QStringLiteral("DSN=Books;UID=auditor")));
  f.cmdProperties_Click();
  EXPECT_EQ(tltest::ReadFile(link), kLinkHead + "DSN=Books;UID=auditor");
  EXPECT_EQ(f.CurrentRow().name, QStringLiteral("Books.udl"));  // the list is not rebuilt
  int after = 0;
  while (f.SelectListRow(after + 1)) ++after;
  EXPECT_EQ(after, rows);
  EXPECT_TRUE(sink_.calls.empty());
  QFile::remove(link);
}

TEST_F(OpenDataSourceForm, PropertiesOfFileRowsTellWhatTheFileIs) {
  const QString work = MakeSqlite(dataFolder_ + QStringLiteral("/Ledger.db"));
  tltest::WriteFile(work + QStringLiteral(".Properties.txt"), "UserID=clerk");
  // Sixty-four zero bytes with the 15-character text "Standard Jet DB" written over the bytes from
  // offset 4. The replacement has the same length as what it replaces, so the array keeps its
  // size.
  QByteArray jet(64, '\0');
  jet.replace(4, 15, "Standard Jet DB");
  tltest::WriteFile(dataFolder_ + QStringLiteral("/Old.MDB"), jet);
  // Carries a database extension over plain text. The expected "Not a database file" shows that
  // the kind is read from the content and not from the name.
  tltest::WriteFile(dataFolder_ + QStringLiteral("/Fake.accdb"), "not a database at all");
  FakeOwner owner;
  struct C {
    const char* name;
    bool sampleThere;
    const char* kind;       // empty: nothing shown
    const char* companion;  // the "Properties file" line's value
  };
  const std::vector<C> cases = {
      {"Ledger.db", true, "Working database (SQLite)", "Ledger.db.Properties.txt"},
      {"Old.MDB", true, "Access database (Jet), opened read-only", "(none)"},
      {"Fake.accdb", true, "Not a database file", "(none)"},
      {"Tallomir Sample Database", true, "Working database (SQLite)", "(none)"},
      {"Tallomir Sample Database", false, "", ""},  // the main window could not restore it
  };
  // The sample row needs a real file behind it for its kind to be told. The last case leaves this
  // file in place and only lets the owner answer false, so that answer alone must stop the
  // command.
  MakeSqlite(JoinPath(dataFolder_, SampleDBName));
  for (const C& c : cases) {
    SCOPED_TRACE(c.name);
    owner.sampleThere = c.sampleThere;
    sink_.calls.clear();
    frmOpenDataSource f;
    f.Initialize(&owner, false);
    ASSERT_GT(RowNamed(f, QLatin1String(c.name), QStringLiteral("Access")), 0);
    EXPECT_TRUE(f.findChild<QPushButton*>(QStringLiteral("cmdProperties"))->isEnabled());
    f.cmdProperties_Click();
    if (!*c.kind) {
      EXPECT_TRUE(sink_.calls.empty());
      continue;
    }
    ASSERT_EQ(sink_.calls.size(), 1u);
    const QString text = sink_.calls[0].prompt;
    EXPECT_EQ(sink_.calls[0].buttons, vbInformation);
    EXPECT_TRUE(sink_.calls[0].title.startsWith(QStringLiteral("Properties - "))) << sink_.calls[0].title.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kind: ") + QLatin1String(c.kind) + QLatin1Char('\n'))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Folder: ") + dataFolder_ + QLatin1Char('\n'))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Properties file: ") + QLatin1String(c.companion))) << text.toStdString();
  }
  // A recent file that is gone says so; the browse and group rows have no properties.
  frmOpenDataSource f;
  f.Initialize(&owner, false);
  ASSERT_GT(RowNamed(f, QStringLiteral("Browse..."), QStringLiteral("Access")), 0);
  EXPECT_FALSE(f.findChild<QPushButton*>(QStringLiteral("cmdProperties"))->isEnabled());
  sink_.calls.clear();
  // Calls the command directly although its button is disabled: the command has to check the row
  // itself and do nothing. The group row below is treated the same way.
  f.cmdProperties_Click();
  ASSERT_TRUE(f.SelectListRow(1));
  f.cmdProperties_Click();
  EXPECT_TRUE(sink_.calls.empty());
  QFile::remove(work);
  QFile::remove(work + QStringLiteral(".Properties.txt"));
  QFile::remove(dataFolder_ + QStringLiteral("/Old.MDB"));
  QFile::remove(dataFolder_ + QStringLiteral("/Fake.accdb"));
  QFile::remove(JoinPath(dataFolder_, SampleDBName));
}

TEST_F(OpenDataSourceForm, RenameIsTypedInTheNameCell) {
  const QString work = MakeSqlite(dataFolder_ + QStringLiteral("/Open.db"));
  tltest::WriteFile(dataFolder_ + QStringLiteral("/Taken.udl"), kLinkHead + "DSN=t");
  FakeOwner owner;
  owner.setProperty("dbFullName", work);
  struct C {
    const char* what;
    const char* from;
    const char* typed;  // nullptr: Escape
    const char* message;
    int buttons;
    const char* after;  // the name in the same row afterwards
  };
  // The third case collides with Taken.udl, which must survive unchanged, and the fourth is
  // refused because the owner reports Open.db as its open database. Both expect the row to show
  // its old name again.
  const std::vector<C> cases = {
      {"renamed with its companion", "Old name.udl", "New name.udl", nullptr, 0, "New name.udl"},
      {"escape changes nothing", "Old name.udl", nullptr, nullptr, 0, "Old name.udl"},
      {"the name of another link", "Old name.udl", "Taken.udl", "Error renaming ", vbCritical, "Old name.udl"},
      {"the open database", "Open.db", "Closed.db", "You may not rename the currently open database", vbInformation, "Open.db"},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what an earlier successful rename left and writes the source files anew, so that each
    // case starts from the same folder and the target name is free.
    QFile::remove(dataFolder_ + QStringLiteral("/New name.udl"));
    QFile::remove(dataFolder_ + QStringLiteral("/New name.udl.Properties.txt"));
    tltest::WriteFile(dataFolder_ + QStringLiteral("/Old name.udl"), kLinkHead + "DSN=o");
    tltest::WriteFile(dataFolder_ + QStringLiteral("/Old name.udl.Properties.txt"), "notes");
    sink_.calls.clear();
    frmOpenDataSource f;
    f.Initialize(&owner, false);
    f.show();
    const int row = RowNamed(f, QLatin1String(c.from));
    ASSERT_GT(row, 0);
    f.findChild<QPushButton*>(QStringLiteral("cmdRename"))->click();
    // The cell editor is a line edit that Qt creates inside the tree's viewport when editing
    // starts; finding one proves that the button opened the name for typing.
    auto* editor = f.Grid()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QLatin1String(c.from));
    if (c.typed) {
      editor->selectAll();
      QTest::keyClicks(editor, QLatin1String(c.typed));
      QTest::keyClick(editor, Qt::Key_Return);
    } else {
      // Something is typed before Escape, so the case shows that a changed text is thrown away and
      // not merely that an untouched one is kept.
      QTest::keyClicks(editor, QStringLiteral("Nothing.udl"));
      QTest::keyClick(editor, Qt::Key_Escape);
    }
    // The editor commits and closes through queued calls, and the rename follows them.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QString from = dataFolder_ + QLatin1Char('/') + QLatin1String(c.from);
    if (c.message) {
      ASSERT_EQ(sink_.calls.size(), 1u);
      // The failure message ends with the full path of the file that could not be renamed; the
      // refusal for the open database is complete in itself and gets nothing added.
      EXPECT_EQ(sink_.calls[0].prompt, QLatin1String(c.message) + (c.buttons == vbCritical ? from : QString()));
      EXPECT_EQ(sink_.calls[0].buttons, c.buttons);
    } else {
      EXPECT_TRUE(sink_.calls.empty());
    }
    EXPECT_EQ(f.Grid()->currentItem() ? f.Grid()->currentColumn() : -1, 1);
    EXPECT_EQ(f.CurrentRow().name, QLatin1String(c.after));
    // The row keeps its index after a rename, so the list is not sorted again under the user's
    // selection.
    EXPECT_EQ(RowNamed(f, QLatin1String(c.after)), row);
    const QString now = dataFolder_ + QLatin1Char('/') + QLatin1String(c.after);
    EXPECT_TRUE(QFile::exists(now));
    if (QLatin1String(c.after).endsWith(QLatin1String(".udl"))) {
      EXPECT_EQ(tltest::ReadFile(now + QStringLiteral(".Properties.txt")), "notes");
    }
    EXPECT_EQ(tltest::ReadFile(dataFolder_ + QStringLiteral("/Taken.udl")), kLinkHead + "DSN=t");
    // The name cell may be edited only while the command runs. If the flag stayed on, an ordinary
    // click or key could start a rename.
    EXPECT_FALSE(f.Grid()->currentItem()->flags() & Qt::ItemIsEditable);
  }
  for (const char* n : {"/Open.db", "/Taken.udl", "/Old name.udl", "/Old name.udl.Properties.txt", "/New name.udl",
                        "/New name.udl.Properties.txt"})
    QFile::remove(dataFolder_ + QLatin1String(n));
}

TEST_F(OpenDataSourceForm, CoversTheWorkspaceShowsPathsWholeAndOpensHelp) {
  // A long folder in the recent files: its Path cell is readable at the window's size.
  const QString deep = tltest::FreshDir(QStringLiteral("recent ledgers"));
  const QString recent = MakeSqlite(deep + QStringLiteral("/Ledger 2026.db"));
  // Replaces the global list of recent databases, which must be filled before a window is
  // initialized for the file to be listed. It is reset at the end.
  oMRUMDB = std::make_unique<clsMRU>();
  oMRUMDB->Init(QStringLiteral("MRUMDB"));
  oMRUMDB->Add(recent, recent);

  frmMain* window = NewMainWindow();
  window->Form_Load();
  window->move(0, 0);
  window->resize(720, 600);
  window->show();
  QCoreApplication::processEvents();
  frmOpenDataSource f;
  f.Initialize(window, false);
  // The main window's work area in screen coordinates, because the form is a top-level window and
  // its position is given in those.
  const QRect work(window->frameMain->mapToGlobal(QPoint(0, 0)), window->frameMain->size());
  EXPECT_EQ(f.pos(), work.topLeft() + QPoint(4, 4));
  // The form takes the size of the work area, but in each direction never less than its minimum
  // size hint, so a small main window cannot cut off its buttons.
  EXPECT_EQ(f.size(), work.size().expandedTo(f.minimumSizeHint()));
  f.show();
  QCoreApplication::processEvents();

  // At the window's own size every folder in the Path column is readable whole.
  frmOpenDataSource alone;
  // Without an owner there is no work area to cover, so the form keeps its own default size, which
  // is the size the column check is about.
  alone.Initialize(nullptr, false);
  alone.show();
  QCoreApplication::processEvents();
  QTreeWidget* g = alone.Grid();
  int checked = 0;
  for (int r = 1; alone.SelectListRow(r); ++r) {
    const QString path = alone.CurrentRow().path;
    // Rows without a path, hidden rows and rows in a collapsed group are not on screen, so their
    // width does not count.
    if (path.isEmpty() || g->currentItem()->isHidden() || (g->currentItem()->parent() && !g->currentItem()->parent()->isExpanded()))
      continue;
    const int needed = g->fontMetrics().horizontalAdvance(path);
    // The left edge of the Path column plus the width of the text must fit into the viewport: a
    // column starting at 300 with a text 350 wide needs at least 650.
    EXPECT_LE(g->header()->sectionViewportPosition(2) + needed, g->viewport()->width()) << path.toStdString();
    ++checked;
  }
  // Guards against a loop that skipped every row and so checked nothing.
  EXPECT_GE(checked, 2);
  ASSERT_GT(RowNamed(alone, QStringLiteral("Ledger 2026.db")), 0);
  alone.close();

  // Help shows the page of the command that opened the window, as every dialog's Help does.
  std::vector<HelpRequest> requests;
  // Collects the help requests and opens no viewer. The former viewer and the program folder are
  // restored before the assertions on the result, so a failing one cannot leave a hook pointing at
  // the local list.
  HelpViewerFunction previous = SetHelpViewer([&](const HelpRequest& r) {
    requests.push_back(r);
    return 1;
  });
  const QString oldProgram = ProgramFolder;
  // Ends with a slash because the help file's name is appended to it directly.
  ProgramFolder = tltest::FreshDir(QStringLiteral("program")) + QLatin1Char('/');
  tltest::WriteFile(ProgramFolder + HelpFileName, "help");
  SetHelpContext(Variant(QStringLiteral("20210.html")));
  auto* help = f.findChild<QPushButton*>(QStringLiteral("cmdHelp"));
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  help->click();
  SetHelpViewer(std::move(previous));
  ProgramFolder = oldProgram;
  ASSERT_EQ(requests.size(), 1u) << (sink_.calls.empty() ? std::string() : sink_.calls[0].prompt.toStdString());
  EXPECT_EQ(requests[0].topic, QStringLiteral("20210.html"));

  // The context menu's items follow their buttons.
  ASSERT_TRUE(f.SelectListRow(1));
  for (const char* name : {"mnuGridContextRename", "mnuGridContextRemove", "mnuGridContextProperties"})
    EXPECT_FALSE(f.findChild<QAction*>(QLatin1String(name))->isEnabled()) << name;
  EXPECT_TRUE(f.findChild<QAction*>(QStringLiteral("mnuGridContextOpen"))->isEnabled());
  f.close();
  delete window;
  oMRUMDB.reset();
  QFile::remove(recent);
}

}  // namespace

#include "frmOpenDataSourceTest.moc"
