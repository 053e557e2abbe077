// A server that stops answering a run from the command line: the run's bound, the status
// window's Cancel and one SIGTERM end every wait on it; one SIGTERM also ends a dialog named on
// the command line after its command ran.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "apps/runs/CommandLineRun.h"
#include "apps/runs/RunDisplay.h"
#include "apps/runs/RunSandbox.h"
#include "support/ServerUser.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

namespace {

using namespace cmdruns;

// ---- A server that stops answering; one signal ends every wait ----

// A MariaDB server of the test's own (scripts/mariadb-test-server.sh in a folder of its own), so
// that freezing it (SIGSTOP: its port stays open and nothing answers, as a hung host's does) holds
// up no other test on the shared test server. It is resumed (SIGCONT) and stopped however the test
// ends: by the fixture's TearDown, and by its destructor besides.
class PrivateServer {
 public:
  ~PrivateServer() { Stop(); }
  // The connection string; empty when the server did not start (why is in error).
  QString Start(const QString& folder, QString* error) {
    dir_ = folder;
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(Q("TL_MARIADB_DIR"), dir_);
    script.setProcessEnvironment(env);
    script.start(Q("bash"), {tltest::SourcePath(Q("scripts/mariadb-test-server.sh")), Q("start")});
    if (!script.waitForFinished(180000) || script.exitCode() != 0) {
      *error = QString::fromLocal8Bit(script.readAllStandardError());
      return {};
    }
    pid_ = QString::fromLatin1(tltest::ReadFile(dir_ + Q("/mariadbd.pid"))).trimmed().toLongLong();
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
  }
  void Freeze() {
    if (pid_ > 0 && ::kill(static_cast<pid_t>(pid_), SIGSTOP) == 0) frozen_ = true;
  }
  void Resume() {
    if (frozen_ && pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGCONT);
    frozen_ = false;
  }
  // Runs sql on the server as its root over the socket; false when it could not.
  bool Root(const QString& sql) {
    QString client = QStandardPaths::findExecutable(Q("mariadb"));
    if (client.isEmpty()) client = QStandardPaths::findExecutable(Q("mysql"));
    if (client.isEmpty() || dir_.isEmpty()) return false;
    QProcess p;
    p.start(client, {Q("--no-defaults"), Q("--protocol=socket"), Q("--socket=") + dir_ + Q("/mariadbd.sock"), Q("-uroot"), Q("-e"), sql});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  // Runs sql on the server as its root over the socket and gives what it printed (no column
  // names); empty when it could not.
  QString Answer(const QString& sql) {
    QString client = QStandardPaths::findExecutable(Q("mariadb"));
    if (client.isEmpty()) client = QStandardPaths::findExecutable(Q("mysql"));
    if (client.isEmpty() || dir_.isEmpty()) return {};
    QProcess p;
    p.start(client, {Q("--no-defaults"), Q("--protocol=socket"), Q("--socket=") + dir_ + Q("/mariadbd.sock"), Q("-uroot"), Q("-N"),
                     Q("-e"), sql});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // Waits (up to ms) until a statement whose text starts with start (is start, when whole; no
  // backslash in it) runs on the server, as its process list (read as root over the socket, a connection of the test's
  // own) shows it.
  bool WaitForStatement(const QString& start, int ms, bool whole = false) {
    QString like = start;
    like.replace(Q("%"), Q("\\%")).replace(Q("_"), Q("\\_")).replace(Q("'"), Q("''"));
    const QString sql =
        Q("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE BINARY '") + like + (whole ? Q("'") : Q("%'"));
    QElapsedTimer clock;
    clock.start();
    do {
      if (Answer(sql).toInt() > 0) return true;
      QThread::msleep(20);
    } while (clock.elapsed() < ms);
    return false;
  }
  void Stop() {
    Resume();
    if (dir_.isEmpty()) return;
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(Q("TL_MARIADB_DIR"), dir_);
    script.setProcessEnvironment(env);
    script.start(Q("bash"), {tltest::SourcePath(Q("scripts/mariadb-test-server.sh")), Q("stop")});
    script.waitForFinished(60000);
    dir_.clear();
  }

 private:
  QString dir_;
  qint64 pid_ = 0;
  bool frozen_ = false;
};

// The tests of a private server, one for the suite, started where the MariaDB test server is
// (TL_MARIADB_CONNSTR says so), skipped elsewhere. Each test leaves it answering again.
class ServerThatStopsAnswering : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qEnvironmentVariable("TL_MARIADB_CONNSTR").isEmpty()) return;
    server = new PrivateServer;
    connStr = server->Start(tltest::FreshDir(Q("private-mariadb")), &startError);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (TestServerConnection().isEmpty()) GTEST_SKIP() << "no MariaDB test server (TL_MARIADB_CONNSTR)";
    ASSERT_FALSE(connStr.isEmpty()) << startError.toStdString();
  }
  void TearDown() override {
    if (server) server->Resume();
  }

  // "127.0.0.1:<port>" of the server, as the program names it.
  QString Address() const {
    QString host, port;
    for (const QString& part : connStr.split(QLatin1Char(';'))) {
      const QString key = part.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
      if (key == QLatin1String("SERVER")) host = part.section(QLatin1Char('='), 1);
      if (key == QLatin1String("PORT")) port = part.section(QLatin1Char('='), 1);
    }
    return host + QLatin1Char(':') + port;
  }

  static inline PrivateServer* server = nullptr;
  static inline QString connStr;
  static inline QString startError;
};

// Opening a server database that does not answer has a bound: the log-in time-out the connection
// string gives (by any of its usual names), else the program's 15 seconds. An unattended run then
// ends by itself with 2 and names the server and the bound on the error stream; nothing the
// command line names runs.
TEST_F(ServerThatStopsAnswering, AnUnattendedRunEndsByItselfWithTwoWhenTheBoundHasPassed) {
  struct Case {
    const char* label;
    const char* key;  // added to the connection string; empty: none
    int seconds;      // the bound the run keeps
    bool underCi;
  };
  const std::vector<Case> cases = {
      {"Connect Timeout", "Connect Timeout=3", 3, false},
      {"LoginTimeout, under CI=true", "LoginTimeout=2", 2, true},
      {"the program's own bound", "", 15, false},
  };
  server->Freeze();
  for (const Case& c : cases) {
    ProgramRun run(Q("frozen"));
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
    const QString database = *c.key ? connStr + Q(";") + Q(c.key) : connStr;
    QStringList arguments{database, macro};
    if (c.underCi) run.env.insert(Q("CI"), Q("true"));
    else arguments.prepend(Q("--quit-after-start"));
    QElapsedTimer took;
    took.start();
    StartWithErrorStream(run, arguments);
    EXPECT_EQ(run.Finish(c.seconds * 1000 + 120000), 2) << c.label << "\n" << run.output.toStdString();
    // Not before the bound; after it, the program's own start and end besides.
    EXPECT_GE(took.elapsed(), c.seconds * 1000) << c.label;
    const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
    const QString said = QStringLiteral("The server at %1 did not answer within %2 s").arg(Address()).arg(c.seconds);
    EXPECT_TRUE(errors.contains(said)) << c.label << ": " << said.toStdString() << "\n" << errors.toStdString();
    EXPECT_TRUE(errors.contains(Q("Nothing named on the command line was run."))) << c.label << "\n" << errors.toStdString();
    EXPECT_FALSE((run.output + errors).contains(Q("the macro ran"))) << c.label;
  }
}

// A run with a window says the same in a box; the person's Cancel or close there ends it.
TEST_F(ServerThatStopsAnswering, ARunWithAWindowSaysTheServerDidNotAnswer) {
  server->Freeze();
  ProgramRun run(Q("frozenwindow"));
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
  run.Start({connStr + Q(";Connect Timeout=2"), macro});
  const QString said = QStringLiteral("The server at %1 did not answer within 2 s").arg(Address());
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLog().contains(Q("Msgbox: ")) && run.TraceLog().contains(said); }, 120000))
      << run.TraceLog().right(3000).toStdString();
  EXPECT_EQ(run.TraceLines(Q("the macro ran")), 0);
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  EXPECT_EQ(run.Finish(20000), 128 + SIGTERM) << run.output.toStdString();
}

// The status window's Cancel (its close box, pressed through the window system) ends the wait for
// a server that does not answer at once, long before the bound; the open is told as cancelled and
// nothing the command line names runs.
TEST_F(ServerThatStopsAnswering, TheStatusWindowsCancelEndsTheWaitAtOnce) {
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  server->Freeze();
  ProgramRun run(Q("frozencancel"));
  display.Use(run.env);
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
  run.Start({connStr + Q(";Connect Timeout=120"), macro});
  const qint64 pid = run.program.processId();
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("Opening database DRIVER=")) > 0 && !display.VisibleWindow(pid, Q("Processing")).isEmpty(); },
                          120000))
      << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
  ASSERT_TRUE(display.Close(pid, Q("Processing")));
  ProgramClock clock(pid);
  clock.start();
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Could not open the database ")) > 0; }, 60000))
      << run.TraceLog().right(3000).toStdString();
  clock.Sample();
  // A tenth of a second for the wait to see the Cancel; the rest is the window system's and the
  // program's way to its message, on a machine that runs other tests beside.
  EXPECT_LT(clock.elapsed(), 5000) << run.TraceLog().right(3000).toStdString();
  EXPECT_EQ(run.TraceLines(Q("did not answer")), 0);
  EXPECT_EQ(run.TraceLines(Q("the macro ran")), 0);
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_EQ(run.Finish(30000), 128 + SIGTERM) << run.output.toStdString();
}

// One SIGTERM while the program waits for the server to answer ends the wait and the program at
// once, long before the bound, and says so.
TEST_F(ServerThatStopsAnswering, OneSigtermEndsTheWaitForTheServerAtOnce) {
  server->Freeze();
  struct Route {
    const char* label;
    bool window;
    bool underCi;
  };
  for (const Route& route : {Route{"--quit-after-start", false, false}, Route{"CI=true", false, true}, Route{"with a window", true, false}}) {
    ProgramRun run(Q("frozensignal"));
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
    QStringList arguments{connStr, macro};
    if (route.underCi) run.env.insert(Q("CI"), Q("true"));
    else if (!route.window) arguments.prepend(Q("--quit-after-start"));
    run.Start(arguments);
    // The connect is on its way: the SQL log's line for it is written just before it.
    ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Opening database DRIVER=")) > 0; }, 120000))
        << run.TraceLog().right(3000).toStdString();
    QThread::msleep(500);
    ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
    ProgramClock clock(run.program.processId());
    clock.start();
    ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
    EXPECT_EQ(run.Finish(20000, &clock), 128 + SIGTERM) << route.label << "\n" << run.output.toStdString();
    EXPECT_LT(clock.elapsed(), 2000) << route.label;
    EXPECT_FALSE(run.output.contains(Q("did not answer"))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(Q("the macro ran")));
    // The run says what the signal stopped, once.
    const QString said = QStringLiteral("The program was stopped while it waited for the server at %1 to answer: the database was not opened.")
                             .arg(Address());
    EXPECT_EQ(run.output.count(said), 1) << route.label << "\n" << run.output.toStdString();
  }
}

// A driver call that never returns does not keep the program: a statement runs on the server,
// the server stops answering, and SIGTERM's cancel is never answered (the driver cancels a
// statement through a connection of its own, which waits for the server too). The program stops
// waiting for the statement, says once on the error stream, in its own words, that the server has
// not confirmed the cancel and may still complete the statement (never that it was cancelled), and ends by itself
// (not by its stop watchdog) with the signal's status.
TEST_F(ServerThatStopsAnswering, OneSigtermEndsTheProgramWhoseDriverCallDoesNotReturn) {
  ProgramRun run(Q("frozencall"));
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("tlm.ExecSQL \"DO SLEEP(600)\""), Q("MsgBox \"the macro ran\"")});
  run.Start({Q("--quit-after-start"), connStr, macro});
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("DO SLEEP(600)")) > 0; }, 120000)) << run.TraceLog().right(3000).toStdString();
  // The statement runs on the server (its process list shows it) before the server stops answering.
  ASSERT_TRUE(server->WaitForStatement(Q("DO SLEEP(600)"), 60000)) << run.TraceLog().right(3000).toStdString();
  server->Freeze();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  ProgramClock clock(run.program.processId());
  clock.start();
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  EXPECT_EQ(run.Finish(20000, &clock), 128 + SIGTERM) << run.output.toStdString();
  EXPECT_LT(clock.elapsed(), 3000) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(Q("the macro ran")));
  EXPECT_FALSE(run.output.contains(Q("as a kill would"))) << run.output.toStdString();
  const QString said = Q("The server at %1 has not confirmed the cancel: the statement may still complete on the server.").arg(Address());
  // Once, in the program's words: no routine's name, no error number.
  EXPECT_EQ(run.output.count(said), 1) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(Q("svExecCmd"))) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(Q("-2147467259"))) << run.output.toStdString();
  EXPECT_EQ(run.output.count(Q("Operation Cancelled")), 0) << run.output.toStdString();
}

// The status window's Cancel, pressed through the window system while a macro's statement waits on
// a server that has stopped answering (the database opened, then the server frozen, then the
// statement started), ends the wait at once, although the server never hears of it (the cancel
// goes through a connection of its own, which waits for the server too): the box says once that
// the server has not confirmed the cancel and may still complete the statement, the macro's later lines do not run, and the
// program goes on and ends normally, the driver's call still waiting (the server is resumed only
// after the program has ended).
TEST_F(ServerThatStopsAnswering, TheStatusWindowsCancelEndsAStatementsWaitOnAServerThatStoppedAnswering) {
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ProgramRun run(Q("frozenstatement"));
  display.Use(run.env);
  ASSERT_TRUE(display.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
  ASSERT_EQ(display.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the database is open\""), Q("tlm.ExecSQL \"DO SLEEP(1)\""),
                                                              Q("MsgBox \"the macro ran on\"")});
  run.Start({connStr, macro});
  const qint64 pid = run.program.processId();
  // The database is open: the server stops answering before the person lets the macro go on.
  QString box;
  ASSERT_TRUE(run.WaitFor([&] { return !(box = display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty(); }, 120000))
      << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
  ASSERT_EQ(run.TraceLines(Q("Msgbox: the database is open")), 1);
  server->Freeze();
  ASSERT_TRUE(display.PressOn(box, Q("Return")));
  // The statement waits on the server long enough for the status window to come with its Cancel.
  QString status;
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("DO SLEEP(1)")) > 0 && !(status = display.VisibleWindow(pid, Q("^Processing"))).isEmpty(); },
                          120000))
      << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
  ASSERT_TRUE(display.PressOn(status, Q("Escape"))) << display.Windows(pid).join(Q(" | ")).toStdString();
  ProgramClock clock(pid);
  clock.start();
  QString told;
  ASSERT_TRUE(run.WaitFor([&] { return !(told = display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty() && told != box; }, 60000))
      << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
  clock.Sample();
  // A second for the server to answer the cancel, the rest for the window system and the
  // program's way to its box, on a machine that runs other tests beside.
  EXPECT_LT(clock.elapsed(), 5000) << run.TraceLog().right(3000).toStdString();
  EXPECT_EQ(run.TraceLines(Q("Msgbox: The server at %1 has not confirmed the cancel: the statement may still complete on the server.")
                               .arg(Address())),
            1)
      << run.TraceLog().right(3000).toStdString();
  ASSERT_TRUE(display.PressOn(told, Q("Return")));
  ASSERT_TRUE(run.WaitFor([&] { return display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$")).isEmpty(); }, 60000));
  EXPECT_EQ(run.TraceLines(Q("the macro ran on")), 0);
  EXPECT_EQ(run.program.state(), QProcess::Running);
  ProgramClock closing(pid);
  ASSERT_TRUE(PressTheMainWindowsCloseBox(display, run, closing)) << display.WindowIds(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(run.Finish(60000, &closing), 1) << run.TraceLog().right(4000).toStdString();
  // The driver's call comes back only when the server is resumed, after the program's end: a
  // program that waited for it would not end (Finish's bound) or be ended by the stop's watchdog
  // (its line, below). The room up to 30 s is for the end's own work on a loaded machine (files
  // synced, the web engine's processes ended), which the clock does not leave out.
  EXPECT_LT(closing.elapsed(), 30000) << "the program waited for the driver's call at its end";
  EXPECT_FALSE(run.output.contains(Q("ends as a kill would"))) << run.output.toStdString();
  EXPECT_EQ(run.TraceLines(Q("Msgbox: ")), 2) << run.TraceLog().right(4000).toStdString();
}

// The status window's Cancel, pressed through the window system while a command waits on a server
// that has stopped answering in the middle of it, ends the wait within about a second whatever the
// command waits for: the rows of a monetary-unit sample and of a record sample being read (a table
// of a million rows), the table list being read (a macro that refreshes it again and again), a
// statement being executed. The server stops answering once the command's statement shows in its
// process list. While it does not answer the program keeps its windows drawn: another window put
// over the status window and taken away leaves the status window's own pixels, not the other
// window's (the control: a program that is itself stopped leaves them). The Cancel pressed then is
// not lost: the status window goes within two seconds, the macro's later lines do not run, and once
// the server answers again and the program has ended no result table was made and no workbook
// written.
TEST_F(ServerThatStopsAnswering, TheStatusWindowsCancelEndsEveryWaitOnAServerThatStoppedAnswering) {
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ASSERT_TRUE(server->Root(Q("USE tallomir_test; CREATE TABLE IF NOT EXISTS big AS SELECT seq AS id, seq * 1.25 AS amount FROM seq_1_to_1000000")));
  struct Case {
    const char* label;
    const char* line;
    const char* statement;  // the statement the server stops answering in: its text, or how it starts
    bool whole;             // the statement is the text whole
  };
  const Case cases[] = {
      {"a monetary-unit sample's rows being read", "ok = tlm.MUSample(\"big\", \"amount\", 5000, 42)", "Select * From `big`", true},
      {"a record sample's rows being read", "ok = tlm.Sample(\"big\", 1000, \"\", 42)", "Select * From `big`", true},
      {"the table list being read", "For i = 1 To 100000: tlm.RefreshTableList: Next",
       "SELECT TABLE_SCHEMA AS TABLE_CAT, NULL AS TABLE_SCHEM, TABLE_NAME, if(TABLE_TYPE", false},
      {"a statement being executed", "tlm.ExecSQL \"DO SLEEP(600)\"", "DO SLEEP(600)", true},
  };
  const QString tablesMade = Q("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'tallomir_test' AND TABLE_NAME LIKE '%Sample%'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(server->Answer(tablesMade), Q("0"));
    ProgramRun run(Q("frozenread"));
    display.Use(run.env);
    // One window manager on the display for every case.
    if (&c == cases) ASSERT_TRUE(display.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
    const QString macro =
        WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the database is open\""), QString::fromUtf8(c.line), Q("MsgBox \"the macro ran on\"")});
    run.Start({connStr, macro});
    const qint64 pid = run.program.processId();
    QString box;
    ASSERT_TRUE(run.WaitFor([&] { return !(box = display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty(); }, 120000))
        << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
    ASSERT_TRUE(display.PressOn(box, Q("Return")));
    // The server stops answering while the command's statement is on it.
    ASSERT_TRUE(server->WaitForStatement(Q(c.statement), 120000, c.whole)) << run.TraceLog().right(3000).toStdString();
    server->Freeze();
    QString status;
    ASSERT_TRUE(run.WaitFor([&] { return !(status = display.VisibleWindow(pid, Q("^Processing"))).isEmpty(); }, 120000))
        << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
    QString said;
    if (&c == cases) {
      // The control: the window of a program that is stopped itself keeps the other window's pixels.
      ::kill(static_cast<pid_t>(pid), SIGSTOP);
      const bool redrawn = display.CoverAndWatch(status, 1500, &said);
      ::kill(static_cast<pid_t>(pid), SIGCONT);
      ASSERT_FALSE(redrawn) << said.toStdString();
    }
    EXPECT_TRUE(display.CoverAndWatch(status, 20000, &said)) << said.toStdString();
    std::cerr << c.label << ": " << said.toStdString() << "\n";
    ASSERT_TRUE(display.PressOn(status, Q("Escape"))) << display.Windows(pid).join(Q(" | ")).toStdString();
    ProgramClock clock(pid);
    clock.start();
    // The wait has ended when the command tells its end in a box of its own (the status window of
    // a command whose rows were being read stays under it until the box is answered).
    QString told;
    ASSERT_TRUE(run.WaitFor([&] { return !(told = display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty() && told != box; }, 60000))
        << display.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
    clock.Sample();
    // A second for the cancel's bound, the rest for the window system and the program's way to
    // its box, on a machine that runs other tests beside.
    EXPECT_LT(clock.elapsed(), 2500) << run.TraceLog().right(3000).toStdString();
    EXPECT_EQ(run.TraceLines(Q("the macro ran on")), 0);
    // The server answers again; what the command had asked of it comes back to a command that
    // has ended.
    server->Resume();
    ASSERT_TRUE(display.PressOn(told, Q("Return")));
    ASSERT_TRUE(run.WaitFor(
        [&] {
          return display.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$")).isEmpty() && display.VisibleWindow(pid, Q("^Processing")).isEmpty();
        },
        60000))
        << display.Windows(pid).join(Q(" | ")).toStdString();
    ProgramClock closing(pid);
    ASSERT_TRUE(PressTheMainWindowsCloseBox(display, run, closing)) << display.WindowIds(pid).join(Q(" | ")).toStdString();
    EXPECT_NE(run.Finish(120000, &closing), -1) << run.TraceLog().right(4000).toStdString();
    EXPECT_EQ(run.TraceLines(Q("the macro ran on")), 0);
    EXPECT_EQ(server->Answer(tablesMade), Q("0")) << "a table was made after the cancel";
    EXPECT_EQ(run.TraceLines(Q("Workbook written")), 0);
    QDirIterator books(run.work, {Q("*.xlsx")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(books.hasNext()) << "a workbook was written after the cancel: " << books.next().toStdString();
  }
}

// One SIGTERM ends a run whose command line names a dialog, also once a command of the dialog has
// run and the dialog waits again, whatever the dialog: each route's command is started through
// the window system and stopped by the person, the dialog going out of sight for it and shown
// again by its command. The import of delimited text: its Preview, whose window is closed. The
// export of tables: its Export into a folder that holds the table's file already, the new name
// asked for refused with Escape (the export skips the table) and its closing box answered. Then
// one SIGTERM: the program ends by itself, not by its watchdog (shared/StopWatchdog.h), with the
// signal's status.
TEST(ProgramSignals, OneSigtermEndsADialogNamedOnTheCommandLineAfterItsCommandRan) {
  // What a route's steps work with: the display, the run, and the id of the process's mapped
  // window whose title holds a text (xdotool's name search also finds windows of the program
  // that show nothing), "" when none.
  struct Display {
    XServer& server;
    ProgramRun& run;
    std::function<QString(const QString&)> windowId;
    QString Windows() const { return server.Windows(run.program.processId()).join(Q(" | ")); }
  };
  struct Route {
    const char* label;
    const char* dialogTitle;
    // Prepares the sandbox (the settings file, files the dialog finds); the command line.
    std::function<QStringList(ProgramRun& run, const QString& dbArg)> prepare;
    // Runs the dialog's command and stops it; the dialog waits again when it returns.
    std::function<void(const Display& d, const QString& dialog)> runAndStop;
  };
  const QByteArray settingsHead = "[settings]\nfirstrun=0\nlogging=1\n";
  const std::vector<Route> routes = {
      {"import", "Import Comma/Tab Delimited Data",
       [&](ProgramRun& run, const QString& dbArg) {
         const QString csv = tltest::WriteFile(run.work + Q("/regions.csv"), "Region,Amount\r\nNorth,5\r\n");
         // The dialog offers the file last imported.
         tltest::WriteFile(run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"),
                           settingsHead + "lastcsvimportpath=\"" + csv.toUtf8() + "\"\n");
         return QStringList{dbArg, Q("frmImportCSV")};
       },
       [](const Display& d, const QString& dialog) {
         ASSERT_TRUE(d.server.PressOn(dialog, Q("alt+p")));
         ASSERT_TRUE(d.run.WaitFor([&] { return !d.windowId(Q("Previewing")).isEmpty(); }, 60000)) << d.Windows().toStdString();
         ASSERT_TRUE(d.server.Close(d.run.program.processId(), Q("Previewing")));
         ASSERT_TRUE(d.run.WaitFor([&] { return d.windowId(Q("Previewing")).isEmpty(); }, 60000)) << d.Windows().toStdString();
       }},
      {"export", "Export Tables",
       [&](ProgramRun& run, const QString& dbArg) {
         // The folder chooser opens in the folder used last, which holds the table's file.
         QDir().mkpath(run.work + Q("/out"));
         tltest::WriteFile(run.work + Q("/out/Sales.csv"), "Region,Amount\r\n");
         tltest::WriteFile(run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"),
                           settingsHead + "lastexportfolder=\"" + run.work.toUtf8() + "/out/\"\n");
         return QStringList{dbArg + Q(":Sales"), Q("frmExportTables")};
       },
       [](const Display& d, const QString& dialog) {
         // Every table checked, the first destination (text files, a file per table), Export.
         ASSERT_TRUE(d.server.PressOn(dialog, Q("alt+a")));
         ASSERT_TRUE(d.server.PressOn(dialog, Q("alt+e")));
         QString folder;
         ASSERT_TRUE(d.run.WaitFor([&] { return !(folder = d.windowId(Q("Select the folder"))).isEmpty(); }, 60000))
             << d.Windows().toStdString();
         ASSERT_TRUE(d.server.PressOn(folder, Q("Return")));
         // The new name for the file there is asked for under the dialog's title, the dialog out
         // of sight; Escape skips the table.
         QString asked;
         ASSERT_TRUE(d.run.WaitFor([&] { return !(asked = d.windowId(Q("Export Tables"))).isEmpty() && asked != dialog; }, 60000))
             << d.Windows().toStdString();
         ASSERT_TRUE(d.server.PressOn(asked, Q("Escape")));
         // The export's closing box ("0 tables exported"), answered.
         const QString box = Q("\nTallomir For Ruvari/SQL Edition\n");
         QString told;
         ASSERT_TRUE(d.run.WaitFor([&] { return !(told = d.windowId(box)).isEmpty(); }, 60000)) << d.Windows().toStdString();
         ASSERT_TRUE(d.server.PressOn(told, Q("Return")));
         ASSERT_TRUE(d.run.WaitFor([&] { return d.windowId(box).isEmpty(); }, 60000)) << d.Windows().toStdString();
         EXPECT_EQ(tltest::ReadFile(d.run.work + Q("/out/Sales.csv")), QByteArray("Region,Amount\r\n"));
       }},
  };
  for (const Route& route : routes) {
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
    ProgramRun run(Q("sigtermdialog"));
    ASSERT_TRUE(server.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
    ASSERT_EQ(server.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
    QString dbArg = run.MakeDatabase();
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    server.Use(run.env);
    run.Start(route.prepare(run, dbArg));
    const qint64 pid = run.program.processId();
    // Each mapped window as "\n<title>\n" with its id before it, so that a text may ask for a
    // whole title ("\n" + title + "\n") or a part of one.
    const Display d{server, run, [&](const QString& text) {
                      for (const QString& w : server.WindowIds(pid)) {
                        const QString title = Q("\n") + w.section(QLatin1Char(' '), 1) + Q("\n");
                        if (title.contains(text)) return w.section(QLatin1Char(' '), 0, 0);
                      }
                      return QString();
                    }};
    QString dialog;
    ASSERT_TRUE(run.WaitFor([&] { return !(dialog = d.windowId(Q(route.dialogTitle))).isEmpty(); }, 120000))
        << route.label << "\n" << d.Windows().toStdString() << "\n" << run.output.toStdString();
    route.runAndStop(d, dialog);
    if (HasFatalFailure()) return;
    // The dialog waits again, shown by its command.
    ASSERT_TRUE(run.WaitFor([&] { return !d.windowId(Q(route.dialogTitle)).isEmpty(); }, 60000))
        << route.label << "\n" << d.Windows().toStdString();
    ASSERT_EQ(run.program.state(), QProcess::Running) << route.label << "\n" << run.output.toStdString();
    ProgramClock clock(pid);
    clock.start();
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_EQ(run.Finish(30000, &clock), 128 + SIGTERM) << route.label << "\n" << run.output.toStdString();
    // The dialog closes as its Cancel, then the windows, the database and the web engine's help page.
    EXPECT_LT(clock.elapsed(), 10000) << route.label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(Q("as a kill would end it"))) << route.label << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.TraceLog().contains(Q("Program Exit"))) << route.label << "\n" << run.TraceLog().right(3000).toStdString();
    EXPECT_EQ(ValueOf(run.work + Q("/Audit Data.db"), "PRAGMA integrity_check"), Q("ok")) << route.label;
  }
}

}  // namespace
