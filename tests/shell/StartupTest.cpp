#include "shell/startup/Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTreeWidget>

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WebView.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/commandbars/CommandBars.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/language/clsLanguage.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/windows/frmStatus.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "TestText.h"

namespace {

using tl::CommandLineArgs;

// Whether a tab of the window's strip is filed under key.
bool HasTab(const tl::frmMain& window, const QString& key) {
  for (int i = 0; i < window.TabStrip1->count(); ++i)
    if (window.TabKey(i) == key) return true;
  return false;
}

// A working database holding the table Sales.
QString MakeDatabase(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE Sales (Region TEXT, Amount REAL); CREATE TABLE Orders (Id INTEGER);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  return path;
}

// ---- The command-line table ----

TEST(CommandLine, EachArgumentIsOnePartReadByTheFirstTestThatFits) {
  struct Case {
    QStringList parts;
    const char* db;
    const char* formName;
    const char* formArg;
    const char* script;
  };
  const std::vector<Case> cases = {
      {{}, "", "", "", ""},
      {{Q("/data/Audit.mdb")}, "/data/Audit.mdb", "", "", ""},
      {{Q("/data/Audit.db:Sales")}, "/data/Audit.db:Sales", "", "", ""},  // the table is split off later
      {{Q("/data/AUDIT.ACCDB")}, "/data/AUDIT.ACCDB", "", "", ""},
      {{Q("/data/work.sqlite3")}, "/data/work.sqlite3", "", "", ""},
      {{Q("frmSort")}, "", "frmSort", "", ""},
      {{Q("frmTestSetMain=stock")}, "", "frmTestSetMain", "stock", ""},
      {{Q("FRMTESTSETMAIN=stock")}, "", "FRMTESTSETMAIN", "stock", ""},
      {{Q("frmMerge=a=b")}, "", "frmMerge", "a=b", ""},
      {{Q("frm.db")}, "", "frm.db", "", ""},  // the dialog test comes first
      {{Q("Monthly.tl")}, "", "", "", "Monthly.tl"},
      {{Q("Cleanup.TLSQL")}, "", "", "", "Cleanup.TLSQL"},
      {{Q("/debug"), Q("/m/Monthly.TL")}, "", "", "", "/m/Monthly.TL"},  // the part, not the line
      {{Q("/x/a.db"), Q("Cleanup.tlsql")}, "/x/a.db", "", "", "Cleanup.tlsql"},
      {{Q("Monthly.tlx")}, "", "", "", ""},
      {{Q("/x/one.db"), Q("/x/two.mdb")}, "/x/two.mdb", "", "", ""},  // a later part overrides
      {{Q("/x/a.db"), Q("frmSort=t")}, "/x/a.db", "frmSort", "t", ""},
      {{Q("a"), Q("b"), Q("c"), Q("d"), Q("/x/e.db")}, "", "", "", ""},  // a fifth part is never looked at
      {{Q("a"), QString(), Q("/x/e.db")}, "/x/e.db", "", "", ""},       // an empty part matches nothing
      {{Q("/My Data/Audit.db")}, "/My Data/Audit.db", "", "", ""},      // a blank stays inside its part
      {{Q("/my ledger.db"), Q("frmSort")}, "/my ledger.db", "frmSort", "", ""},
      {{Q("/debug"), Q("/admin=y")}, "", "", "", ""},
      // A macro is a macro whatever its folder or the rest of its name holds.
      {{Q(".dbeaver/run.tl")}, "", "", "", ".dbeaver/run.tl"},
      {{Q("/x/a.db"), Q("my.sqlite.d/run.tl")}, "/x/a.db", "", "", "my.sqlite.d/run.tl"},
      {{Q("x.db.tl"), Q("/x/a.db")}, "/x/a.db", "", "", "x.db.tl"},
      {{Q("/data/a:b/w.db:Sales")}, "/data/a:b/w.db:Sales", "", "", ""},
      // A table's name after the database's ":" is no macro, whatever it ends in.
      {{Q("w.db:Sales.tl")}, "w.db:Sales.tl", "", "", ""},
      {{Q("/data/w.sqlite3:Q1.TLSQL"), Q("m.tl")}, "/data/w.sqlite3:Q1.TLSQL", "", "", "m.tl"},
      {{Q(".dbeaver/x:run.tl")}, "", "", "", ".dbeaver/x:run.tl"},
      {{Q("w.db.d/x:run.tl")}, "", "", "", "w.db.d/x:run.tl"},
      {{Q("dsn=old/w.db")}, "dsn=old/w.db", "", "", ""},
      // A connection string is never a macro, whatever its last value ends in; a macro in a
      // folder named like a key stays one.
      {{Q("DRIVER=SQLite3;Database=/data/run.tl")}, "DRIVER=SQLite3;Database=/data/run.tl", "", "", ""},
      {{Q("DSN=Sales;UID=bob;PWD=x.TL"), Q("m.tl")}, "DSN=Sales;UID=bob;PWD=x.TL", "", "", "m.tl"},
      {{Q("Provider=MSDASQL;Data Source=q.tlsql")}, "Provider=MSDASQL;Data Source=q.tlsql", "", "", ""},
      {{Q("dsn=old/run.tl")}, "", "", "", "dsn=old/run.tl"},
  };
  for (const Case& c : cases) {
    const std::string label = c.parts.join(Q("|")).toStdString();
    const CommandLineArgs a = tl::ParseCommandLine(c.parts);
    EXPECT_EQ(a.dbArg, Q(c.db)) << label;
    EXPECT_EQ(a.formName, Q(c.formName)) << label;
    EXPECT_EQ(a.formArg, Q(c.formArg)) << label;
    EXPECT_EQ(a.scriptArg, Q(c.script)) << label;
    EXPECT_EQ(a.tableArg, QString()) << label;
  }
}

// A connection reference names the database; a part that fits no test (a macro's name without
// its extension, a misspelt switch) and every part after the fourth but the switches are kept to
// be said.
TEST(CommandLine, ConnectionStringsAreTakenAndPartsThatNameNothingAreKept) {
  struct Case {
    QStringList parts;
    QString db;
    QStringList unknown;
  };
  const QString mariaDb = Q("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=3307;DATABASE=audit;UID=u;PWD=p;");
  const std::vector<Case> cases = {
      {{mariaDb, Q("m.tl")}, mariaDb, {}},
      {{Q("DSN=Audit;UID=x")}, Q("DSN=Audit;UID=x"), {}},
      {{Q("Provider=MSDASQL;Data Source=x")}, Q("Provider=MSDASQL;Data Source=x"), {}},
      {{Q("/x/a.db"), Q("nosuchmacro")}, Q("/x/a.db"), {Q("nosuchmacro")}},
      {{Q("/x/a.db"), Q("okmark")}, Q("/x/a.db"), {Q("okmark")}},
      {{Q("Monthly.tlx")}, Q(""), {Q("Monthly.tlx")}},
      {{Q("/debgu"), Q("/x/a.db")}, Q("/x/a.db"), {Q("/debgu")}},
      {{Q("/DEBUG"), Q("/admin=Y"), Q("frmSort"), Q("/x/a.db"), Q("/admin=n")}, Q("/x/a.db"), {}},
      // The switches count among the four parts: a macro after them is not looked at, and said.
      {{Q("/DEBUG"), Q("/admin=Y"), Q("frmSort"), Q("/x/a.db"), Q("m.tl")}, Q("/x/a.db"), {Q("m.tl")}},
      {{Q("a"), Q("b"), Q("c"), Q("d"), Q("/x/e.db")}, Q(""), {Q("a"), Q("b"), Q("c"), Q("d"), Q("/x/e.db")}},
      {{Q("a"), QString(), Q("/x/e.db")}, Q("/x/e.db"), {Q("a")}},
  };
  for (const Case& c : cases) {
    const std::string label = c.parts.join(Q("|")).toStdString();
    const CommandLineArgs a = tl::ParseCommandLine(c.parts);
    EXPECT_EQ(a.dbArg, c.db) << label;
    EXPECT_EQ(a.unknown, c.unknown) << label;
  }
  // The message names each such part and says what a part may be.
  const QString text = tl::UnknownArgumentsMessage({Q("okmark"), Q("x y")});
  EXPECT_TRUE(text.startsWith(Q("Not understood on the command line: \"okmark\", \"x y\""))) << text.toStdString();
  EXPECT_TRUE(text.contains(Q("(\".tl\")"))) << text.toStdString();
}

TEST(CommandLine, PartsAreTheArgumentsAfterTheProgramName) {
  const QStringList parts = tl::CommandLineParts({Q("/usr/bin/brivex"), Q("/x/my ledger.db"), Q("frmSort")});
  EXPECT_EQ(parts, QStringList({Q("/x/my ledger.db"), Q("frmSort")}));
  EXPECT_EQ(tl::CommandLineText(parts), Q("/x/my ledger.db frmSort"));
  EXPECT_TRUE(tl::CommandLineParts({Q("/usr/bin/brivex")}).isEmpty());
  EXPECT_EQ(tl::CommandLineText({}), QString());
}

TEST(CommandLine, DebugAndAdministratorSwitchesAreWholeParts) {
  struct Case {
    QStringList parts;
    bool debug;
    bool override;
    bool value;
  };
  const Case cases[] = {
      {{}, false, false, false},
      {{Q("/x/a.db"), Q("/DEBUG")}, true, false, false},
      // A path that holds a switch's text is no switch: a database under "/debug..." turned on
      // the trace and SQL logs.
      {{Q("/x/a.db/debugger")}, false, false, false},
      {{Q("/home/u/debug runs/a.db")}, false, false, false},
      {{Q("/srv/admin=y/a.db")}, false, false, false},
      {{Q("/admin=Y")}, false, true, true},
      {{Q("/admin=n")}, false, true, false},
      {{Q("/admin=y"), Q("/admin=n")}, false, true, false},  // "n" wins
      {{Q("/admin=n"), Q("/admin=y")}, false, true, false},
  };
  for (const Case& c : cases) {
    const std::string label = c.parts.join(Q(" ")).toStdString();
    tl::bAdminOverride = true;  // an earlier value must not survive
    tl::bAdminValue = true;
    EXPECT_EQ(tl::HasDebugSwitch(c.parts), c.debug) << label;
    tl::ApplyAdminSwitches(c.parts);
    EXPECT_EQ(tl::bAdminOverride, c.override) << label;
    if (c.override) {
      EXPECT_EQ(tl::bAdminValue, c.value) << label;
    }
    EXPECT_EQ(tl::IsAdministrator(), c.override ? c.value : ::geteuid() == 0) << label;
  }
  tl::bAdminOverride = false;
}

TEST(CommandLine, DatabaseArgumentIsCompletedAndCheckedAgainstTheFiles) {
  const QString dir = tltest::FreshDir(Q("dbarg"));
  const QString audit = MakeDatabase(dir + Q("/Audit.db"));
  const QString spaced = MakeDatabase(dir + Q("/My Data/Audit.db"));
  const QString last = MakeDatabase(dir + Q("/Last.db"));
  const QString colon = MakeDatabase(dir + Q("/a:b/w.db"));
  const QString keyed = MakeDatabase(dir + Q("/dsn=old/w.db"));  // a folder named like a connection key
  QString spacedArg = spaced;
  spacedArg.replace(Q(" "), Q("%20"));

  struct Case {
    QString db;
    bool openLast;
    QString lastDB;
    QString expectDb;
    QString expectTable;
  };
  const std::vector<Case> cases = {
      {QString(), true, last, last, QString()},                   // the last database
      {QString(), false, last, QString(), QString()},             // OpenLastDB 0
      {QString(), true, dir + Q("/gone.db"), QString(), QString()},
      {audit, true, last, audit, QString()},
      {audit + Q(":Sales"), true, last, audit, Q("Sales")},
      {spacedArg + Q(":Orders"), true, last, spaced, Q("Orders")},
      {Q("Data/Audit.db"), true, last, QString(), QString()},     // not a file: nothing, no fallback
      {dir + Q("/gone.db:Sales"), true, last, QString(), QString()},
      {Q("Provider=Tallomir.SQLite;Data Source=") + audit, true, last, Q("Provider=Tallomir.SQLite;Data Source=") + audit,
       QString()},                                                // a connection reference goes unchanged
      {dir + Q("/x.udl"), true, last, dir + Q("/x.udl"), QString()},
      // A folder keeps its colons; only a ":Table" after the file's name names a table.
      {colon, true, last, colon, QString()},
      {colon + Q(":Sales"), true, last, colon, Q("Sales")},
      {QString(), true, colon, colon, QString()},  // the last database in such a folder
      {dir + Q("/a:b/gone.db:Sales"), true, last, QString(), QString()},
      {audit + Q(":Sales.tl"), true, last, audit, Q("Sales.tl")},
      {keyed, true, last, keyed, QString()},
      {keyed + Q(":Sales"), true, last, keyed, Q("Sales")},
      {QString(), true, keyed, keyed, QString()},
  };
  for (const Case& c : cases) {
    CommandLineArgs a;
    a.dbArg = c.db;
    a.tableArg = Q("stale");
    tl::ResolveDatabaseArgument(a, c.openLast, c.lastDB);
    EXPECT_EQ(a.dbArg, c.expectDb) << c.db.toStdString();
    // A path that was dropped is kept aside to be told.
    const bool dropped = c.expectDb.isEmpty() && !(c.db.isEmpty() && !c.openLast);
    EXPECT_EQ(a.missingDb.isEmpty(), !dropped) << c.db.toStdString();
    if (!c.expectDb.isEmpty() && !tl::svIsConnectionString(c.expectDb, false)) {
      EXPECT_EQ(a.tableArg, c.expectTable) << c.db.toStdString();
    }
  }
  // A relative path named on the command line is read in the folder the program was started in;
  // the last database is not.
  struct StartCase {
    QString db;
    QString lastDB;
    QString expectDb;
    QString expectTable;
    QString expectMissing;
  };
  const std::vector<StartCase> startCases = {
      {Q("Audit.db"), last, audit, QString(), QString()},
      {Q("./Audit.db:Sales"), last, audit, Q("Sales"), QString()},
      {Q("My%20Data/Audit.db"), last, spaced, QString(), QString()},
      {Q("gone.db"), last, QString(), QString(), dir + Q("/gone.db")},
      {Q("../") + QFileInfo(dir).fileName() + Q("/Audit.db"), last, audit, QString(), QString()},
      {audit, last, audit, QString(), QString()},
      {QString(), Q("Last.db"), QString(), QString(), Q("Last.db")},
      {Q("a:b/w.db:Sales"), last, colon, Q("Sales"), QString()},
      {Q("a:b/gone.db:Sales"), last, QString(), QString(), dir + Q("/a:b/gone.db")},
      {Q("dsn=old/w.db"), last, keyed, QString(), QString()},
      {Q("dsn=old/w.db:Sales.tl"), last, keyed, Q("Sales.tl"), QString()},
  };
  for (const StartCase& c : startCases) {
    CommandLineArgs a;
    a.dbArg = c.db;
    tl::ResolveDatabaseArgument(a, true, c.lastDB, dir);
    EXPECT_EQ(a.dbArg, c.expectDb) << c.db.toStdString();
    EXPECT_EQ(a.tableArg, c.expectTable) << c.db.toStdString();
    EXPECT_EQ(a.missingDb, c.expectMissing) << c.db.toStdString();
  }

  // A connection taken from the last database keeps no table part and skips the file test.
  CommandLineArgs fromLast;
  tl::ResolveDatabaseArgument(fromLast, true, Q("DSN=Audit;UID=x"));
  EXPECT_EQ(fromLast.dbArg, Q("DSN=Audit;UID=x"));
}

// ---- Files ----

TEST(ProgramDataFile, FoundInTheFolderElseInItsSourceFolder) {
  const QString dir = tltest::FreshDir(Q("dat"));
  bool found = true;
  EXPECT_EQ(tl::LocateProgramDataFile(dir, Q("EN"), &found), dir + Q("/brivex.dat"));
  EXPECT_FALSE(found);

  tltest::WriteFile(dir + Q("/source/brivex.dat"), "<variables>\r\n</variables>\r\n");
  EXPECT_EQ(tl::LocateProgramDataFile(dir, Q("EN"), &found), dir + Q("/source/brivex.dat"));
  EXPECT_TRUE(found);

  tltest::WriteFile(dir + Q("/brivex.dat"), "");
  EXPECT_EQ(tl::LocateProgramDataFile(dir, Q("EN"), &found), dir + Q("/brivex.dat"));

  tltest::WriteFile(dir + Q("/brivexDE.dat"), "");
  EXPECT_EQ(tl::LocateProgramDataFile(dir, Q("DE"), &found), dir + Q("/brivexDE.dat"));
  EXPECT_TRUE(found);
  // "en" in lower case is not English for the data file.
  EXPECT_EQ(tl::LocateProgramDataFile(dir, Q("en"), &found), dir + Q("/brivexen.dat"));
  EXPECT_FALSE(found);
}

TEST(HelpFile, TheUserDataFolderCopyWins) {
  const QString savedProgram = tl::ProgramFolder;
  const QString savedName = tl::HelpFileName;
  tl::ProgramFolder = tltest::FreshDir(Q("prog")) + Q("/");
  tl::HelpFileName = Q("brivexzz.chm");
  EXPECT_EQ(tl::GetHelpFilePath(), tl::ProgramFolder + Q("brivexzz.chm"));  // missing: still there
  const QString user = tl::JoinPath(tl::UserDataFolder(), Q("brivexzz.chm"));
  tltest::WriteFile(user, "");
  EXPECT_EQ(tl::GetHelpFilePath(), user);
  QFile::remove(user);
  tl::ProgramFolder = savedProgram;
  tl::HelpFileName = savedName;
}

TEST(UpdaterSwap, TheLeftCopyReplacesTheUpdater) {
  const QString saved = tl::ProgramFolder;
  const QString dir = tltest::FreshDir(Q("upd"));
  tl::ProgramFolder = dir + Q("/");
  tltest::WriteFile(dir + Q("/update"), "old");
  tltest::WriteFile(dir + Q("/temp/update"), "new");
  tl::UpdateUpdateExe(dir + Q("/update"));
  EXPECT_EQ(tltest::ReadFile(dir + Q("/update")), QByteArray("new"));
  EXPECT_FALSE(QFile::exists(dir + Q("/temp/update")));
  EXPECT_FALSE(QDir(dir + Q("/temp")).exists());

  // Nothing left behind: nothing changes.
  tl::UpdateUpdateExe(dir + Q("/update"));
  EXPECT_EQ(tltest::ReadFile(dir + Q("/update")), QByteArray("new"));
  tl::ProgramFolder = saved;
}

// ---- The whole start-up ----

// A dialog registered for the test: records its set-up arguments and how it was shown.
struct DialogLog {
  QString name;
  std::vector<tl::Variant> args;
  bool modal = false;
  bool shown = false;
};
DialogLog g_dialog;

class FakeDialog : public tl::DialogForm {
 public:
  explicit FakeDialog(QString name) : name_(std::move(name)) {}
  bool Initialize(const std::vector<tl::Variant>& args) override {
    g_dialog.name = name_;
    g_dialog.args = args;
    return true;
  }
  int exec() override {
    g_dialog.modal = true;
    // Done at once: the window waits for a modal dialog to be gone.
    close();
    return 0;
  }

 protected:
  void showEvent(QShowEvent* e) override {
    g_dialog.shown = true;
    tl::DialogForm::showEvent(e);
  }

 private:
  QString name_;
};

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousMessages = tl::SetMessageSink(&messages);
    savedCwd = QDir::currentPath();
    tltest::ResetWindowSettings();
    dir = tltest::FreshDir(Q("main"));
    db = MakeDatabase(dir + Q("/Audit.db"));
    savedHooks = tl::SetStartupHooks({});
    savedProgramFolder = tl::ProgramFolder;
    savedHelpFileName = tl::HelpFileName;
    savedSampleDBName = tl::SampleDBName;
  }
  void TearDown() override {
    tl::ProgramExit();
    tl::ReleaseProcessObjects();
    EXPECT_TRUE(tl::oMainForm.isNull());
    EXPECT_FALSE(tl::AnyMainWindowLoaded());
    tl::SetStartupHooks(savedHooks);
    tl::SetMessageSink(previousMessages);
    tl::bLogging = false;
    tl::bSQLDebugMode = false;
    tl::bAdminOverride = false;
    tl::bQuitAfterScript = false;
    QDir::setCurrent(savedCwd);
    tl::ProgramFolder = savedProgramFolder;
    tl::HelpFileName = savedHelpFileName;
    tl::SampleDBName = savedSampleDBName;
  }

  tl::RecordingMessageSink messages;
  tl::MessageSink* previousMessages = nullptr;
  tl::StartupHooks savedHooks;
  QString savedCwd;
  QString savedProgramFolder;
  QString savedHelpFileName;
  QString savedSampleDBName;
  QString dir;
  QString db;
};

TEST_F(MainTest, OpensTheDatabaseAndTableAfterTheStartPageAndShowsTheWindow) {
  tl::Main({db + Q(":Sales")});
  tl::frmMain* root = tl::RootMainForm();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->isVisible());
  EXPECT_TRUE(root->IsRootWindow());
  EXPECT_TRUE(root->parentForm.isNull());

  // The help start page is the first tab opened, the table's tab (opened later, so left of it)
  // the current one.
  ASSERT_EQ(root->TabStrip1->count(), 2);
  EXPECT_EQ(root->TabKey(1), Q("its:") + tl::GetHelpFilePath() + Q("::/Main.html"));
  EXPECT_EQ(root->TabStrip1->tabText(1), Q("Help Index"));
  EXPECT_EQ(root->TabKey(0), Q("Sales"));
  EXPECT_EQ(root->TabStrip1->currentIndex(), 0);
  EXPECT_TRUE(root->bTablesOpen);

  EXPECT_TRUE(root->bDBOpen);
  EXPECT_EQ(root->dbFullName, db);
  ASSERT_EQ(tl::SelectedItemCount(root->ListView1), 1);
  EXPECT_EQ(tl::NthSelectedItem(root->ListView1, 1).data(tl::kItemKeyRole).toString(), Q("Table=Sales"));

  // The status window exists, belongs to the root window and drives the protocol, hidden (the
  // open hid it).
  ASSERT_FALSE(tl::oStatusForm.isNull());
  EXPECT_EQ(tl::oStatusForm->parentForm.data(), root);
  EXPECT_EQ(tl::CurrentStatusSink(), tl::oStatusForm.data());
  EXPECT_FALSE(tl::oStatusForm->isVisible());
  EXPECT_FALSE(tl::oStatusForm->bVisible);

  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), db);
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("Language"), QString(), false).ToString(), Q("EN"));
  EXPECT_EQ(tl::AppTitle, Q("Tallomir For Ruvari/SQL Edition"));
  EXPECT_TRUE(tl::ProgramFolder.endsWith(Q("/")));
  EXPECT_EQ(tl::AppDataFile, tl::ProgramFolder + Q("brivex.dat"));
  EXPECT_EQ(QDir::currentPath() + Q("/"), QDir(tl::ProgramFolder).absolutePath() + Q("/"));
  EXPECT_TRUE(messages.calls.empty()) << messages.calls.front().prompt.toStdString();

  // Exit writes the recent list and unloads everything.
  tl::ProgramExit();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(tl::oMainForm.isNull());
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("n"), QString(), false).ToString(), Q("1"));
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("Param1"), QString(), false).ToString(), db);
}

TEST_F(MainTest, ADatabaseWithABlankInItsPathIsOneArgument) {
  const QString spaced = MakeDatabase(dir + Q("/my ledger.db"));
  tl::Main({spaced});
  ASSERT_NE(tl::RootMainForm(), nullptr);
  EXPECT_TRUE(tl::RootMainForm()->bDBOpen);
  EXPECT_EQ(tl::RootMainForm()->dbFullName, spaced);
  EXPECT_TRUE(messages.calls.empty()) << messages.calls.front().prompt.toStdString();
}

TEST_F(MainTest, ADatabaseNamedOnTheCommandLineThatIsMissingOrBrokenIsTold) {
  tl::WriteSetting(Q("Settings"), Q("Logging"), 1);
  const QString broken = tltest::WriteFile(dir + Q("/broken.db"), "this is no database, only text in a file");
  struct Case {
    QString part;
    const char* said;
  };
  const std::vector<Case> cases = {
      {dir + Q("/missing.db"), "Database not found: "},
      {broken, "Could not open the database "},
  };
  for (const Case& c : cases) {
    tl::Main({c.part});
    ASSERT_NE(tl::RootMainForm(), nullptr);
    EXPECT_FALSE(tl::RootMainForm()->bDBOpen);
    EXPECT_EQ(tl::RootMainForm()->StatusBarPane(1), Q(c.said) + c.part);
    EXPECT_TRUE(tltest::ReadFile(tl::TraceLogFile).contains((Q(c.said) + c.part).toUtf8())) << c.said;
    tl::ProgramExit();
    tl::ReleaseProcessObjects();
  }
  tl::WriteSetting(Q("Settings"), Q("Logging"), 0);

  // A missing database named with a dialog or a macro, or a part that names nothing: a message
  // names it, and nothing the command line names runs (on another database or at all).
  QStringList ran;
  tl::StartupHooks hooks;
  hooks.showDialog = [&ran](tl::frmMain*, const QString& name, const QString&, bool) { ran << name; };
  hooks.resolveMacroFile = [](const QString& name, const QString&) { return name; };
  hooks.runMacroFile = [&ran](const QString& name, const QString&) { ran << name; };
  tl::SetStartupHooks(hooks);
  struct FaultCase {
    QStringList parts;
    const char* said;
  };
  const std::vector<FaultCase> faults = {
      {{dir + Q("/missing.db"), Q("frmSort")}, "Database not found: "},
      {{dir + Q("/missing.db"), Q("m.tl")}, "Database not found: "},
      // The macro is there: a broken database alone is the fault.
      {{broken, tltest::WriteFile(dir + Q("/there.tl"), "x = 1")}, "Could not open the database "},
      {{db, Q("m.tl"), Q("okmark")}, "Not understood on the command line: \"okmark\""},
  };
  for (const FaultCase& c : faults) {
    const std::string label = c.parts.join(Q(" ")).toStdString();
    messages.calls.clear();
    ran.clear();
    tl::Main(c.parts);
    ASSERT_EQ(messages.calls.size(), 1u) << label;
    EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q(c.said))) << label << ": " << messages.calls[0].prompt.toStdString();
    EXPECT_TRUE(messages.calls[0].prompt.endsWith(Q("Nothing named on the command line was run."))) << label;
    EXPECT_TRUE(ran.isEmpty()) << label << ": " << ran.join(Q(",")).toStdString();
    EXPECT_EQ(tl::ProgramExitStatus(), tl::kExitFileNotFound) << label;
    tl::ProgramExit();
    tl::ReleaseProcessObjects();
  }
}

TEST_F(MainTest, TheTableCommandsWorkRightAfterTheDatabaseOpensAtStartUp) {
  tl::Main({db + Q(":Sales")});
  tl::frmMain* root = tl::RootMainForm();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->oCmdBars, nullptr);
  // Clicked as the user clicks them: a disabled control does nothing.
  auto click = [root](int id) {
    tl::CommandBarControl* control = root->oCmdBars->FindControl(id);
    EXPECT_NE(control, nullptr) << id;
    if (!control) return false;
    const bool enabled = control->isEnabled();
    control->trigger();
    return enabled;
  };
  // The analysis commands of the current table answer (here: that they are not in this build).
  for (const auto& [id, caption] : {std::pair{20640, "Age"}, std::pair{20650, "Duplicates"}}) {
    root->SetStatusBarPanes(QString(), QString());
    EXPECT_TRUE(click(id)) << caption;
    EXPECT_EQ(root->StatusBarPane(1), Q(caption) + Q(": not available in this version")) << caption;
  }
  // Close Selected Table(s) closes the table selected in the list.
  EXPECT_TRUE(click(20465));
  EXPECT_FALSE(HasTab(*root, Q("Sales")));
  // A table opened from the list: Close All Tables closes it.
  root->ShowTable(Q("Orders"), QString(), false, QString());
  ASSERT_TRUE(HasTab(*root, Q("Orders")));
  EXPECT_TRUE(click(20470));
  EXPECT_FALSE(HasTab(*root, Q("Orders")));
  EXPECT_FALSE(root->bTablesOpen);
  // With no table left, the commands of a table are off again.
  EXPECT_FALSE(root->oCmdBars->FindControl(20640)->isEnabled());
}

TEST_F(MainTest, WithoutACommandLineTheLastDatabaseOpensUnlessOpenLastDBIsOff) {
  tl::WriteSetting(Q("MRU"), Q("LastDB"), db);
  tl::Main({});
  ASSERT_NE(tl::RootMainForm(), nullptr);
  EXPECT_TRUE(tl::RootMainForm()->bDBOpen);
  EXPECT_EQ(tl::RootMainForm()->TabStrip1->count(), 1);  // the start page only
  tl::ProgramExit();
  tl::ReleaseProcessObjects();

  tl::WriteSetting(Q("Settings"), Q("OpenLastDB"), 0);
  tl::Main({});
  ASSERT_NE(tl::RootMainForm(), nullptr);
  EXPECT_FALSE(tl::RootMainForm()->bDBOpen);
}

TEST_F(MainTest, DialogsNamedOnTheCommandLineOpenWithTheirArgument) {
  for (const char* name : {"frmSort", "frmTestSetMain", "FRMTESTSETMAIN"})
    tl::RegisterFormFactory(Q(name), [n = Q(name)] { return std::make_unique<FakeDialog>(n); });

  struct Case {
    const char* cmd;
    const char* name;
    int argCount;  // connection, tab key, [argument], window
    bool modal;
  };
  const Case cases[] = {
      {"frmSort", "frmSort", 3, true},
      {"frmTestSetMain=stock", "frmTestSetMain", 4, false},
  };
  for (const Case& c : cases) {
    g_dialog = DialogLog{};
    tl::Main({Q(c.cmd)});
    EXPECT_EQ(g_dialog.name, Q(c.name)) << c.cmd;
    ASSERT_EQ(static_cast<int>(g_dialog.args.size()), c.argCount) << c.cmd;
    if (c.argCount == 4) {
      EXPECT_EQ(g_dialog.args[2].ToString(), Q("stock")) << c.cmd;
    }
    EXPECT_EQ(tl::VariantWidget(g_dialog.args.back()), tl::RootMainForm()) << c.cmd;
    EXPECT_EQ(g_dialog.modal, c.modal) << c.cmd;
    EXPECT_EQ(g_dialog.shown, !c.modal) << c.cmd;
    tl::ProgramExit();
    tl::ReleaseProcessObjects();
  }
  for (const char* name : {"frmSort", "frmTestSetMain", "FRMTESTSETMAIN"}) tl::RegisterFormFactory(Q(name), nullptr);

  // The factory knows its names exactly: a name in other letter case or an unknown one is a part
  // of the command line that names nothing, reported before anything opens, and the run's status
  // is that of such a fault.
  for (const char* cmd : {"frmNoSuchDialog", "FRMTESTSETMAIN=stock"}) {
    messages.calls.clear();
    g_dialog = DialogLog{};
    tl::Main({Q(cmd)});
    ASSERT_EQ(messages.calls.size(), 1u) << cmd;
    EXPECT_EQ(messages.calls[0].prompt, Q("Unable to load form: ") + Q(cmd).section(QLatin1Char('='), 0, 0) +
                                            Q("\n\nNothing named on the command line was run."))
        << cmd;
    EXPECT_EQ(tl::ProgramExitStatus(), tl::kExitFileNotFound) << cmd;
    EXPECT_TRUE(g_dialog.name.isEmpty()) << cmd;
    tl::ProgramExit();
    tl::ReleaseProcessObjects();
  }
}

TEST_F(MainTest, ATestSetTagRunsItsSetsAndAnUnattendedRunEndsAfterThem) {
  // The manager runs the sets of a tag only when it is shown without a modal loop of its own.
  struct Shown {
    QString name, arg;
    bool modal = true;
  };
  std::vector<Shown> shown;
  tl::StartupHooks hooks;
  hooks.showDialog = [&shown](tl::frmMain*, const QString& name, const QString& arg, bool modal) {
    shown.push_back({name, arg, modal});
  };
  tl::SetStartupHooks(hooks);
  for (bool unattended : {false, true}) {
    shown.clear();
    tl::SetUnattendedRun(unattended);
    tl::Main({db, Q("frmTestSets=stock!")});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, Q("frmTestSets"));
    EXPECT_EQ(shown[0].arg, Q("stock!"));
    EXPECT_FALSE(shown[0].modal);
    // Unattended, the program ends once the sets have run; otherwise its window stays.
    EXPECT_EQ(tl::AnyMainWindowLoaded(), !unattended) << unattended;
    tl::ProgramExit();
    tl::ReleaseProcessObjects();
  }
  tl::SetUnattendedRun(false);
  // The manager without a tag is still a dialog of its own.
  shown.clear();
  tl::Main({Q("frmTestSets")});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].modal);
  tl::ProgramExit();
  tl::ReleaseProcessObjects();
}

TEST_F(MainTest, AScriptsQuitStatementEndsTheProgram) {
  tl::StartupHooks hooks;
  hooks.runSqlScriptFile = [](const std::shared_ptr<tl::ado::Connection>&, const QString&, const QString&) {
    tl::bQuitAfterScript = true;
  };
  tl::SetStartupHooks(hooks);
  tl::Main({tltest::WriteFile(dir + Q("/Cleanup.tlsql"), "sql\r\nquit\r\nendsql\r\n")});
  EXPECT_FALSE(tl::AnyMainWindowLoaded());
}

TEST_F(MainTest, AMacroOfARunWithAWindowShowsItsMessagesThereAndAFailureMarksTheExitStatus) {
  // Only --quit-after-start or CI make a run unattended: a macro named on the command line of a
  // run with a window shows its message boxes in the window (the recording sink stands for them).
  std::vector<bool> unattendedDuringRun;
  tl::StartupHooks hooks;
  const QString file = tltest::WriteFile(dir + Q("/Monthly.tl"), "MsgBox 1\r\n");
  hooks.resolveMacroFile = [file](const QString&, const QString&) { return file; };
  hooks.runMacroFile = [&unattendedDuringRun](const QString& name, const QString&) {
    unattendedDuringRun.push_back(tl::UnattendedRun());
    tl::ShowMessage(Q("msgbox of ") + name, tl::vbOKOnly);
    tl::CurrentMessageSink().Show(Q("it failed"), tl::vbCritical, Q("title"));
  };
  tl::SetStartupHooks(hooks);
  tl::SetUnattendedRun(false);
  const int statusBefore = tl::ProgramExitStatus();
  tl::Main({Q("Monthly.tl")});
  ASSERT_EQ(unattendedDuringRun.size(), 1u);
  EXPECT_FALSE(unattendedDuringRun[0]);
  std::vector<QString> prompts;
  for (const auto& call : messages.calls) prompts.push_back(call.prompt);
  EXPECT_NE(std::find(prompts.begin(), prompts.end(), Q("msgbox of Monthly")), prompts.end());
  EXPECT_NE(std::find(prompts.begin(), prompts.end(), Q("it failed")), prompts.end());
  // Failed: the larger status stays.
  EXPECT_EQ(tl::ProgramExitStatus(), std::max(statusBefore, tl::kExitRunFailed));
  EXPECT_TRUE(tl::AnyMainWindowLoaded());
}

TEST_F(MainTest, WithoutRunnersTheStatusBarSaysSo) {
  tl::Main({tltest::WriteFile(dir + Q("/Monthly.tl"), "MsgBox 1\r\n")});
  ASSERT_NE(tl::RootMainForm(), nullptr);
  EXPECT_TRUE(tl::RootMainForm()->StatusBarPane(1).contains(Q("Monthly"))) << tl::RootMainForm()->StatusBarPane(1).toStdString();
}

TEST_F(MainTest, DebugSwitchStartsBothLogsWhateverTheSettingsSay) {
  tl::WriteSetting(Q("Settings"), Q("Logging"), 0);
  tltest::WriteFile(tl::JoinPath(tl::UserDataFolder(), Q("SQL.log")), "old line\r\n");
  tl::Main({Q("/debug")});
  EXPECT_TRUE(tl::bLogging);
  EXPECT_TRUE(tl::bSQLDebugMode);
  const QByteArray sqlLog = tltest::ReadFile(tl::JoinPath(tl::UserDataFolder(), Q("SQL.log")));
  EXPECT_FALSE(sqlLog.contains("old line"));
  EXPECT_TRUE(sqlLog.startsWith("[")) << sqlLog.constData();
  EXPECT_TRUE(sqlLog.left(sqlLog.indexOf('\r')).endsWith("Log SQL Start")) << sqlLog.constData();
  const QByteArray trace = tltest::ReadFile(tl::TraceLogFile);
  EXPECT_TRUE(trace.contains("Program Start: Tallomir For Ruvari/SQL Edition"));
  EXPECT_TRUE(trace.contains(QByteArray(57, '=')));
  EXPECT_TRUE(trace.contains("Showing frmMain"));
}

TEST_F(MainTest, LanguageSettingNamesTheFilesAndIsWrittenBack) {
  tl::WriteSetting(Q("Settings"), Q("Language"), Q("en"));
  tl::Main({});
  // "en" is not English: its own data file, which is not shipped, and its own prefix.
  ASSERT_FALSE(messages.calls.empty());
  EXPECT_EQ(messages.calls[0].prompt, Q("Warning: Unable to locate brivexen.dat"));
  EXPECT_EQ(tl::AppDataFile, tl::ProgramFolder + Q("brivexen.dat"));
  EXPECT_EQ(tl::HelpFileName, Q("brivexen.chm"));
  EXPECT_EQ(tl::SampleDBName, Q("Tallomiren.db"));
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("Language"), QString(), false).ToString(), Q("en"));
}

TEST_F(MainTest, ADataFileOnlyInSourceMovesTheProgramFolderThere) {
  const QByteArray savedEnv = qgetenv("TL_PROGRAM_FOLDER");
  const QString program = tltest::FreshDir(Q("prog"));
  tltest::WriteFile(program + Q("/source/brivex.dat"), "<variables>\r\nsite=https://x.example.invalid/\r\n</variables>\r\n");
  qputenv("TL_PROGRAM_FOLDER", QFile::encodeName(program));
  tl::Main({});
  qputenv("TL_PROGRAM_FOLDER", savedEnv);

  EXPECT_EQ(tl::ProgramFolder, program + Q("/source/"));
  EXPECT_EQ(tl::AppDataFile, program + Q("/source/brivex.dat"));
  // No language database there: reported with the information icon; English stays. (The
  // missing command-bar layout is reported after it.)
  ASSERT_GE(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].buttons, tl::vbInformation);
  for (size_t i = 1; i < messages.calls.size(); ++i)
    EXPECT_TRUE(messages.calls[i].prompt.startsWith(Q("The command bars could not be read"))) << messages.calls[i].prompt.toStdString();
  EXPECT_EQ(tl::HelpFileName, Q("brivex.chm"));
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("Language"), QString(), false).ToString(), Q("EN"));
  EXPECT_EQ(tl::GetHelpFilePath(), program + Q("/source/brivex.chm"));
}

TEST_F(MainTest, MacrosAndScriptsGoToTheirRunnersAfterTheWindowIsShown) {
  // Five windows come and go while their help page loads: the web engine's own sized delete
  // trips the address sanitizer now and then when a page closes part-way.
  if (!tltest::RunWebTestHereOrIsolated()) return;
  struct Run {
    QString kind, name, path;
    bool windowShown = false;
    bool withConnection = false;
    qsizetype webViews = -1;
  };
  // The web engine behind the help page has not started while a command-line macro runs.
  auto webViews = [] { return tl::RootMainForm() ? tl::RootMainForm()->findChildren<tl::WebView*>().size() : -1; };
  std::vector<Run> runs;
  tl::StartupHooks hooks;
  // A name is resolved to a file named after what it was asked for by.
  const QString macros = dir + Q("/my macros");
  hooks.resolveMacroFile = [&macros](const QString& name, const QString& ext) {
    return tltest::WriteFile(macros + Q("/resolved ") + name + ext, "MsgBox 1\r\n");
  };
  const QString inFolder = tltest::WriteFile(macros + Q("/Monthly.tl"), "MsgBox 1\r\n");
  hooks.runMacroFile = [&runs, &webViews](const QString& name, const QString& path) {
    runs.push_back({Q("macro"), name, path, tl::RootMainForm() && tl::RootMainForm()->isVisible(), false, webViews()});
  };
  hooks.runSqlScriptFile = [&runs](const std::shared_ptr<tl::ado::Connection>& conn, const QString& name,
                                   const QString& path) {
    runs.push_back({Q("sql"), name, path, tl::RootMainForm() && tl::RootMainForm()->isVisible(), conn != nullptr});
  };
  tl::SetStartupHooks(hooks);

  struct Case {
    QStringList parts;
    const char* kind;
    QString name;
    QString path;
    bool withConnection;
  };
  const std::vector<Case> cases = {
      // A bare name is looked for with its extension, in the working folder first.
      {{Q("Monthly.tl")}, "macro", Q("Monthly"), macros + Q("/resolved Monthly.tl"), false},
      {{inFolder}, "macro", inFolder, inFolder, false},
      {{Q("Cleanup.TLSQL")}, "sql", Q("cleanup"), macros + Q("/resolved cleanup.tlSQL"), false},
      // The database opens and the script, its own part, runs on its connection.
      {{db, Q("Cleanup.tlsql")}, "sql", Q("cleanup"), macros + Q("/resolved cleanup.tlSQL"), true},
  };
  for (const Case& c : cases) {
    runs.clear();
    const std::string label = c.parts.join(Q("|")).toStdString();
    tl::Main(c.parts);
    ASSERT_EQ(runs.size(), 1u) << label;
    EXPECT_EQ(runs[0].kind, Q(c.kind)) << label;
    EXPECT_EQ(runs[0].name, c.name) << label;
    EXPECT_EQ(runs[0].path, c.path) << label;
    EXPECT_TRUE(runs[0].windowShown) << label;
    EXPECT_EQ(runs[0].withConnection, c.withConnection) << label;
    if (runs[0].kind == Q("macro")) {
      EXPECT_EQ(runs[0].webViews, 0) << label;
    }
    // Once the start-up is over, the help page gets its web view (a loaded machine may take a while
    // to make one: the wait ends as soon as it is there).
    QElapsedTimer waited;
    waited.start();
    while (webViews() == 0 && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(webViews(), 1) << label;
    tl::ProgramExit();
    tl::ReleaseProcessObjects();
  }
}

}  // namespace
