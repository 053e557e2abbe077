// The main program started from its command line, as a scheduler or a person starts it: the exit
// status of each outcome, a macro named by a bare name in the folder the program was started in,
// SIGTERM to a run with a window, and the unattended test-set tag ending the program.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// One statement's first value on a database (sqlite3 directly, beside the program); empty on an error.
QString ValueOf(const QString& db, const char* sql) {
  sqlite3* h = nullptr;
  QString value;
  if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return value;
}

void ExecOn(const QString& db, const char* sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  sqlite3_close(h);
}

// A macro file: the lines joined by CR LF.
QString WriteMacro(const QString& path, const QStringList& lines) {
  return tltest::WriteFile(path, (QStringList{Q("' ----- Tallomir Macro")} + lines).join(Q("\r\n")).toUtf8() + "\r\n");
}

class ProgramClock;

// The program in a sandbox of its own (home, documents, settings, temporary folder).
class ProgramRun {
 public:
  explicit ProgramRun(const QString& hint) : work(tltest::FreshDir(hint)) {
    for (const char* sub : {"home/Documents", "config/Quenterra", "tmp", "machine", "runtime"})
      QDir().mkpath(work + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(work + Q("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tltest::WriteFile(work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"), "[settings]\nfirstrun=0\nlogging=1\n");
    env = QProcessEnvironment::systemEnvironment();
    env.remove(Q("CI"));
    env.insert(Q("HOME"), work + Q("/home"));
    env.insert(Q("XDG_CONFIG_HOME"), work + Q("/config"));
    env.insert(Q("XDG_DATA_HOME"), work + Q("/home/.local/share"));
    env.insert(Q("XDG_CACHE_HOME"), work + Q("/home/.cache"));
    env.insert(Q("XDG_DOCUMENTS_DIR"), work + Q("/home/Documents"));
    env.insert(Q("XDG_RUNTIME_DIR"), work + Q("/runtime"));
    env.insert(Q("TMPDIR"), work + Q("/tmp"));
    env.insert(Q("TALLOMIR_MACHINE_DIR"), work + Q("/machine"));
    env.insert(Q("QT_QPA_PLATFORM"), Q("offscreen"));
    env.insert(Q("TL_OPEN_WORKBOOKS"), Q("0"));
    env.insert(Q("QTWEBENGINE_CHROMIUM_FLAGS"), Q("--no-sandbox --disable-gpu"));
    env.insert(Q("ASAN_OPTIONS"), Q("detect_leaks=0:new_delete_type_mismatch=0"));
  }
  ~ProgramRun() {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(10000);
    }
  }

  // A working database with the table Sales of `rows` rows.
  QString MakeDatabase(int rows = 1) {
    const QString db = work + Q("/Audit Data.db");
    ExecOn(db, QStringLiteral("CREATE TABLE Sales (Region TEXT, Amount REAL); "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO Sales SELECT 'R' || (i % 97), i FROM n;")
                   .arg(rows)
                   .toUtf8()
                   .constData());
    return db;
  }

  void Start(const QStringList& arguments, const QString& folder = QString()) {
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(folder.isEmpty() ? work : folder);
    program.start(tltest::BrivexProgram(), arguments);
    ASSERT_TRUE(program.waitForStarted(30000));
  }

  // Waits until done() or the time is up; false when it is.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms || program.state() == QProcess::NotRunning) return done();
      QThread::msleep(100);
    }
    return true;
  }

  // The exit status, or -1 when the program did not end within ms (it is then killed) or crashed.
  // A clock given is told how the program's own wait for a processor goes until the end.
  int Finish(int ms, ProgramClock* clock = nullptr);

  // The program's trace log (the settings switch it on) as far as it is written.
  QString TraceLog() const {
    return QString::fromUtf8(tltest::ReadFile(work + Q("/home/Documents/Tallomir For Ruvari/TallomirLog.txt")));
  }
  // How many lines of the trace log hold text.
  int TraceLines(const QString& text) const { return static_cast<int>(TraceLog().count(text)); }

  QString work;
  QProcessEnvironment env;
  QProcess program;
  QString output;
};

// How long the program takes to do something, as an idle machine would have seen it: the time
// the program's main thread (where its statements run and its windows and database close) and
// this thread sat ready to run while other programs had the processors is left out (Linux's
// scheduler statistics, as tltest::UnloadedClock does for this thread); every wait of the program
// itself still counts. The program's figures go with its process: Sample() reads them while it
// runs (ProgramRun::Finish does until the end).
class ProgramClock {
 public:
  explicit ProgramClock(qint64 pid) : pid_(pid) {}
  void start() {
    own_.start();
    programWaitedAtStart_ = programWaited_ = std::max<qint64>(WaitedNs(), 0);
  }
  void Sample() {
    if (const qint64 waited = WaitedNs(); waited > programWaited_) programWaited_ = waited;
  }
  qint64 elapsed() const { return own_.elapsed() - (programWaited_ - programWaitedAtStart_) / 1000000; }

 private:
  // Nanoseconds the program's main thread has waited for a processor; -1 when unknown.
  qint64 WaitedNs() const {
    QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid_));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : -1;
  }

  qint64 pid_;
  tltest::UnloadedClock own_;
  qint64 programWaitedAtStart_ = 0;
  qint64 programWaited_ = 0;
};

int ProgramRun::Finish(int ms, ProgramClock* clock) {
  QElapsedTimer t;
  t.start();
  // A run already seen to its end (waitForFinished answers false for it) has ended.
  bool ended = program.state() == QProcess::NotRunning;
  while (!ended && !(ended = program.waitForFinished(20))) {
    if (program.state() == QProcess::NotRunning || t.elapsed() >= ms) break;
    if (clock) clock->Sample();
  }
  output += QString::fromLocal8Bit(program.readAll());
  if (!ended) return -1;
  return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

// Each outcome of a run named on the command line has its own exit status, so that a scheduler
// can tell them apart.
TEST(ProgramExitStatus, EachOutcomeOfACommandLineRunHasItsStatus) {
  struct Case {
    const char* label;
    QStringList macro;  // written to run.tl in the sandbox; empty: nothing written
    QString scriptArg;  // what the command line names (empty: run.tl by its path)
    int status;
    const char* said;   // a text the run writes on the error stream
  };
  const std::vector<Case> cases = {
      {"a macro that runs through", {Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")}, QString(), 0, ""},
      {"a script error", {Q("x = 1 / 0")}, QString(), 1, "Division by zero"},
      {"a command that failed", {Q("tlm.CopyTable \"Nowhere\", \"Copy\"")}, QString(), 1, "Nowhere"},
      {"a macro that is not there", {}, Q("/no/such/folder/missing.tl"), 2, "The macro file cannot be read: /no/such/folder/missing.tl"},
      {"a macro named by a name that leads nowhere", {}, Q("nothere.tl"), 2, "The macro file cannot be read: nothere.tl"},
      {"an SQL script named by a name that leads nowhere", {}, Q("nothere.tlsql"), 2, "The SQL script file cannot be read: nothere.tlsql"},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("status"));
    const QString db = run.MakeDatabase();
    QString scriptArg = c.scriptArg;
    if (scriptArg.isEmpty()) scriptArg = WriteMacro(run.work + Q("/run.tl"), c.macro);
    QString dbArg = db;
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    run.Start({Q("--quit-after-start"), dbArg, scriptArg});
    EXPECT_EQ(run.Finish(150000), c.status) << c.label << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(Q(c.said))) << c.label << "\n" << run.output.toStdString();
  }
}

// A macro or script named by a bare name or a relative path is looked for in the folder the
// program was started in (the start-up changes the working folder afterwards).
TEST(CommandLineMacro, ARelativeNameIsReadInTheFolderTheProgramWasStartedIn) {
  struct Case {
    const char* scriptArg;
    const char* file;
    const char* table;
  };
  const std::vector<Case> cases = {
      {"hello.tl", "hello.tl", "Hello"},
      {"HELLO.tl", "hello.tl", "Hello"},
      {"sub/two.tl", "sub/two.tl", "Two"},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("bare"));
    const QString db = run.MakeDatabase();
    const QString folder = run.work + Q("/macros here");
    WriteMacro(folder + QLatin1Char('/') + Q(c.file),
               {QStringLiteral("tlm.ExecSQL \"CREATE TABLE [%1] ([N] LONG)\"").arg(Q(c.table))});
    QString dbArg = db;
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    run.Start({Q("--quit-after-start"), dbArg, Q(c.scriptArg)}, folder);
    EXPECT_EQ(run.Finish(150000), 0) << c.scriptArg << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1'").arg(Q(c.table)).toUtf8().constData()),
              Q("1"))
        << c.scriptArg << "\n" << run.output.toStdString();
  }
}

// A database named by a relative path is the one in the folder the program was started in (the
// start-up changes the working folder afterwards), with or without a table part, in an unattended
// run and in a run with a window.
TEST(CommandLineDatabase, ARelativePathIsReadInTheFolderTheProgramWasStartedIn) {
  struct Case {
    QStringList arguments;
  };
  const std::vector<Case> cases = {
      {{Q("--quit-after-start"), Q("rel.db"), Q("m.tl")}},
      {{Q("--quit-after-start"), Q("./rel.db:T"), Q("m.tl")}},
      {{Q("m.tl"), Q("rel.db")}},  // a run with a window; the macro ends the program
  };
  for (const Case& c : cases) {
    const std::string label = c.arguments.join(Q(" ")).toStdString();
    ProgramRun run(Q("reldb"));
    const QString folder = run.work + Q("/started here");
    QDir().mkpath(folder);
    const QString db = folder + Q("/rel.db");
    ExecOn(db, "CREATE TABLE T (N INTEGER);");
    WriteMacro(folder + Q("/m.tl"), {Q("If Not tlm.TableExists(\"T\") Then Err.Raise 5"),
                                     Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\""), Q("tlm.Quit")});
    run.Start(c.arguments, folder);
    EXPECT_EQ(run.Finish(150000), 0) << label << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made'"), Q("1")) << label << "\n"
                                                                                           << run.output.toStdString();
  }
}

// What the command line names but cannot be found or understood is said by name, and nothing runs:
// the unattended run ends with status 2 at once, not with 0 after running the macro elsewhere or
// running nothing.
TEST(CommandLineDatabase, WhatCannotBeFoundOrUnderstoodIsNamedAndNothingRuns) {
  struct Case {
    QStringList arguments;
    bool underCi;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{Q("--quit-after-start"), Q("nosuch.db"), Q("m.tl")}, false, "Database not found: %1/nosuch.db"},
      {{Q("--quit-after-start"), Q("sub/nosuch.db:T"), Q("m.tl")}, false, "Database not found: %1/sub/nosuch.db"},
      {{Q("--quit-after-start"), Q("rel.db"), Q("nosuchmacro")}, false, "Not understood on the command line: \"nosuchmacro\""},
      {{Q("--quit-after-start"), Q("rel.db"), Q("okmark")}, false, "Not understood on the command line: \"okmark\""},
      {{Q("--quit-after-start"), Q("rel.db"), Q("m.tl"), Q("/debgu")}, false, "Not understood on the command line: \"/debgu\""},
      {{Q("rel.db"), Q("okmark")}, true, "Not understood on the command line: \"okmark\""},
      {{Q("nosuch.db"), Q("m.tl")}, true, "Database not found: %1/nosuch.db"},
  };
  for (const Case& c : cases) {
    const std::string label = c.arguments.join(Q(" ")).toStdString() + (c.underCi ? " (CI=true)" : "");
    ProgramRun run(Q("unknownarg"));
    const QString folder = run.work + Q("/started here");
    QDir().mkpath(folder);
    const QString db = folder + Q("/rel.db");
    ExecOn(db, "CREATE TABLE T (N INTEGER);");
    const QStringList macro{Q("MsgBox \"the macro ran\""), Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")};
    WriteMacro(folder + Q("/m.tl"), macro);
    WriteMacro(folder + Q("/okmark.tl"), macro);
    if (c.underCi) run.env.insert(Q("CI"), Q("true"));
    run.Start(c.arguments, folder);
    EXPECT_EQ(run.Finish(150000), 2) << label << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.said).arg(folder))) << label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(Q("the macro ran"))) << label << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made'"), Q("0")) << label;
  }
}

// A connection string as the database argument opens that server's database, and the macro runs
// on it.
TEST(CommandLineDatabase, AConnectionStringOpensTheServersDatabase) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  ProgramRun run(Q("connstr"));
  const QString table = QStringLiteral("tl_cmdline_%1").arg(QCoreApplication::applicationPid());
  const QString macro = WriteMacro(
      run.work + Q("/m.tl"),
      {Q("MsgBox \"opened: \" & tlm.dbName"), QStringLiteral("tlm.ExecSQL \"CREATE TABLE %1 (n INT)\"").arg(table),
       QStringLiteral("found = tlm.TableExists(\"%1\")").arg(table), QStringLiteral("tlm.ExecSQL \"DROP TABLE %1\"").arg(table),
       Q("If Not found Then Err.Raise 5")});
  run.Start({Q("--quit-after-start"), connStr, macro});
  EXPECT_EQ(run.Finish(150000), 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(Q("opened: ") + connStr)) << run.output.toStdString();
}

// The macro of an old finding: a negative literal that overflows (-1e309) is the run's error 6 on
// its line, after the line before it ran; the run ends with 1.
TEST(ProgramExitStatus, ANegativeLiteralThatOverflowsFailsTheRunOnItsLine) {
  ProgramRun run(Q("overflow"));
  const QString db = run.MakeDatabase();
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({Q("--quit-after-start"), dbArg, tltest::SourcePath(Q("tests/findings/macro-negative-overflow.tl"))});
  EXPECT_EQ(run.Finish(150000), 1) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(Q("Overflow"))) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(Q("Line Number: 2"))) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made2'"), Q("1")) << run.output.toStdString();
}

// SIGTERM to a run with a window whose macro waits on a message box ends the program at once: the
// box is not left waiting for OK, and the rest of the macro does not run.
TEST(ProgramSignals, OneSigtermEndsARunThatWaitsOnAMessageBox) {
  ProgramRun run(Q("sigtermbox"));
  const QString db = run.MakeDatabase();
  const QString macro = WriteMacro(run.work + Q("/box.tl"), {Q("tlm.ExecSQL \"CREATE TABLE [Before] ([N] LONG)\""),
                                                              Q("MsgBox \"Waiting for OK\""),
                                                              Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, macro});
  ASSERT_TRUE(run.WaitFor([&db] { return ValueOf(db, "SELECT COUNT(*) FROM [Before]") == Q("0"); }, 120000))
      << run.output.toStdString();
  // The box is up: the program notes a message box in its trace log as it shows it (a signal that
  // comes the moment before the box shows is the box's end all the same).
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Msgbox: Waiting for OK")) > 0; }, 120000))
      << run.output.toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  EXPECT_EQ(run.Finish(20000), 128 + SIGTERM) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'After'"), Q("0"));
  EXPECT_EQ(ValueOf(db, "PRAGMA integrity_check"), Q("ok"));
}

// A delimited file without rows, imported by a macro of an unattended run: the member answers
// False with its last error, and its message reaches the error stream as every other message of
// such a run does.
TEST(CommandLineMacro, AnImportOfAFileWithoutRowsSaysSoOnTheErrorStream) {
  ProgramRun run(Q("emptycsv"));
  const QString db = run.MakeDatabase();
  const QString csv = tltest::WriteFile(run.work + Q("/empty.csv"), "\xEF\xBB\xBF");
  const QString macro = WriteMacro(
      run.work + Q("/run.tl"),
      {QStringLiteral("If Not tlm.ImportCSVTable(\"%1\", \"%2\", \"Comma\", True) And tlm.LastError = -1 Then").arg(db, csv),
       Q("  tlm.ExecSQL \"CREATE TABLE [Refused] ([N] LONG)\""), Q("End If")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({Q("--quit-after-start"), dbArg, macro});
  EXPECT_EQ(run.Finish(150000), 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("The file '%1' holds no rows; no table was made.").arg(csv))) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Refused'"), Q("1")) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'empty%'"), Q("0"));
}

// SIGTERM to a run with a window (no --quit-after-start, no CI) stops the running statement as
// Cancel does, within about a second; the program then ends with 128 + 15 and the tables whole.
TEST(ProgramSignals, SigtermStopsTheRunningStatementOfAWindowRunAndEndsTheProgram) {
  ProgramRun run(Q("sigterm"));
  const QString db = run.MakeDatabase(1000);
  // Rows without end (a recursive view that never stops): a statement that copies them runs on
  // any machine until it is stopped.
  ExecOn(db, "CREATE VIEW Endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS X FROM r;");
  const QString macro = WriteMacro(run.work + Q("/long.tl"), {Q("tlm.ExecSQL \"CREATE TABLE [Before] ([N] LONG)\""),
                                                               Q("tlm.ExecSQL \"SELECT X INTO [Big] FROM Endless\""),
                                                               Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, macro});
  // Inside the statement: the program notes each statement in its trace log as it starts it, and
  // this one never ends by itself.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("SELECT X INTO [Big] FROM Endless")) > 0; }, 120000))
      << run.output.toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  ProgramClock clock(run.program.processId());
  clock.start();
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  const int status = run.Finish(20000, &clock);
  const qint64 took = clock.elapsed();
  EXPECT_EQ(status, 128 + SIGTERM) << run.output.toStdString();
  // A second for the statement to stop, the rest for closing the windows and the database.
  EXPECT_LT(took, 3000) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "PRAGMA integrity_check"), Q("ok"));
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM Sales"), Q("1000"));
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Big', 'After')"), Q("0"));
}

// A display of its own (Xvfb) for a run through the window system.
class XServer {
 public:
  ~XServer() { Stop(); }
  bool Start() {
    const QString xvfb = QStandardPaths::findExecutable(Q("Xvfb"));
    if (xvfb.isEmpty()) return false;
    server_.start(xvfb, {Q("-displayfd"), Q("1"), Q("-screen"), Q("0"), Q("1280x800x24"), Q("-nolisten"), Q("tcp")});
    if (!server_.waitForStarted(30000)) return false;
    QByteArray number;
    QElapsedTimer t;
    t.start();
    while (!number.contains('\n') && t.elapsed() < 30000) {
      server_.waitForReadyRead(1000);
      number += server_.readAllStandardOutput();
    }
    display_ = Q(":") + QString::fromLatin1(number.trimmed());
    return number.contains('\n');
  }
  void Use(QProcessEnvironment& env) const {
    env.insert(Q("DISPLAY"), display_);
    env.insert(Q("QT_QPA_PLATFORM"), Q("xcb"));
  }
  // The titles of the mapped windows of process pid, or a close request (WM_DELETE_WINDOW, what
  // a window's close box sends) to those whose title holds text; false when none does.
  QStringList Windows(qint64 pid) const {
    QString out;
    RunCloser(pid, Q("--list"), &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool Close(qint64 pid, const QString& text, QStringList* asked = nullptr) const {
    QString out;
    const bool any = RunCloser(pid, text, &out) == 0;
    if (asked) *asked = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return any;
  }
  // "<window id> <title>" of each mapped window of process pid.
  QStringList WindowIds(qint64 pid) const {
    QString out;
    RunCloser(pid, Q("--ids"), &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  void Stop() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.kill();
    server_.waitForFinished(10000);
  }

 private:
  int RunCloser(qint64 pid, const QString& argument, QString* out) const {
    QProcess closer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(Q("DISPLAY"), display_);
    closer.setProcessEnvironment(env);
    closer.start(Q("python3"), {tltest::SourcePath(Q("tests/apps/runs/close_window.py")), QString::number(pid), argument});
    if (!closer.waitForFinished(30000)) return -1;
    if (out) *out = QString::fromUtf8(closer.readAllStandardOutput());
    return closer.exitStatus() == QProcess::NormalExit ? closer.exitCode() : -1;
  }
  QProcess server_;
  QString display_;
};

// Closing the main window with its close box ends the program at once, whatever other window is
// still on the screen (the test-set start page, a status window a macro left showing).
TEST(ProgramWindows, ClosingTheMainWindowEndsTheProgramWhateverWindowStays) {
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ProgramRun run(Q("lastwindow"));
  const QString db = run.MakeDatabase();
  server.Use(run.env);
  const QString macro = WriteMacro(run.work + Q("/status.tl"), {Q("tlm.StatusUpdate \"Processing...\", \"left showing\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, Q("frmTestSetMain=stock"), macro});
  const qint64 pid = run.program.processId();
  auto shown = [&](const char* title) {
    return server.Windows(pid).filter(Q(title)).size() > 0;
  };
  ASSERT_TRUE(run.WaitFor([&] { return shown("SQL Edition") && shown("Test Sets") && shown("Processing..."); }, 120000))
      << server.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.output.toStdString();
  // The start-up is over: its last step shows the main window once more after the form and the
  // macro did (each notes "Showing frmMain" in the trace log), and runs no window's input before
  // the event loop takes over.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Showing frmMain")) >= 3; }, 120000))
      << run.TraceLog().toStdString();
  // The main window's native window is made anew when its first web page needs a GPU surface,
  // seconds after start-up on a slow machine: while it is replaced no window of the main window's
  // is mapped, and a close request sent to the window going away is lost with it. The close box
  // is pressed on the window there is, and once more on the new one if the window it went to was
  // replaced before the program ended (a person whose click was lost clicks again).
  QStringList asked;
  ASSERT_TRUE(run.WaitFor([&] { return server.Close(pid, Q("SQL Edition"), &asked); }, 60000))
      << server.WindowIds(pid).join(Q(" | ")).toStdString();
  ProgramClock clock(pid);
  clock.start();
  QElapsedTimer watching;
  watching.start();
  for (int again = 0; again < 3 && watching.elapsed() < 60000 && !run.program.waitForFinished(250);) {
    const QStringList main = server.WindowIds(pid).filter(Q("SQL Edition"));
    const bool replaced = !main.isEmpty() && std::none_of(main.begin(), main.end(), [&asked](const QString& w) {
      return asked.contains(w.section(QLatin1Char(' '), 0, 0));
    });
    if (!replaced) continue;
    std::cerr << "the main window was replaced after the close request; asked again\n";
    ASSERT_TRUE(server.Close(pid, Q("SQL Edition"), &asked));
    clock.start();
    ++again;
  }
  const int status = run.Finish(60000, &clock);
  EXPECT_EQ(status, 0) << run.output.toStdString();
  // The main window's own end (its tabs, its database) and the status window's; no wait besides.
  EXPECT_LT(clock.elapsed(), 15000) << run.output.toStdString();
}

// When the connection to the display breaks, the window system's library ends the process with
// exit() from inside the event loop. The program then ends without a crash on the way out: no
// destructor writes the recent lists or the settings through objects already gone.
TEST(ProgramDisplay, ABrokenDisplayConnectionEndsTheProgramWithoutACrash) {
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";

  ProgramRun run(Q("display"));
  const QString db = run.MakeDatabase();
  server.Use(run.env);
  const QString macro = WriteMacro(run.work + Q("/up.tl"), {Q("tlm.ExecSQL \"CREATE TABLE [Up] ([N] LONG)\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, macro});
  ASSERT_TRUE(run.WaitFor([&db] { return ValueOf(db, "SELECT COUNT(*) FROM [Up]") == Q("0"); }, 120000))
      << run.output.toStdString();
  // The start-up is over (its last step shows the main window once more after the macro did) and
  // the program goes on to wait in its event loop.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Showing frmMain")) >= 2; }, 120000))
      << run.TraceLog().toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  server.Stop();
  EXPECT_EQ(run.Finish(60000), 1) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(Q("AddressSanitizer"))) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "PRAGMA integrity_check"), Q("ok"));
}

// The test-set tag of an unattended run (--quit-after-start, or CI=true) runs its sets and then
// ends the program by itself.
TEST(ProgramTestSets, TheUnattendedTestSetTagEndsTheProgramWhenTheSetsHaveRun) {
  for (const bool underCi : {false, true}) {
    ProgramRun run(Q("testsets"));
    const QString db = run.work + Q("/Invoices.db");
    ExecOn(db,
           "CREATE TABLE Invoices (InvoiceNo INTEGER, CustomerID INTEGER, \"Invoice Date\" DATETIME, Amount CURRENCY, "
           "Description VARCHAR(100), Paid BIT); "
           "INSERT INTO Invoices VALUES (100, 1, '2024-01-02', 10.5, 'a', 0), (102, 1, '2024-01-03', 10.5, 'a', 1), "
           "(103, 2, '2024-01-05', 99, 'b', 0);");
    QStringList arguments{db, Q("frmTestSets=stock!")};
    if (underCi) run.env.insert(Q("CI"), Q("true"));
    else arguments.prepend(Q("--quit-after-start"));
    run.Start(arguments);
    const int status = run.Finish(300000);
    EXPECT_EQ(status, 0) << (underCi ? "CI=true" : "--quit-after-start") << "\n" << run.output.toStdString();
    const QString sets = run.work + Q("/home/Documents/Tallomir For Ruvari/TestSets/Tallomir Stock TestSets.db");
    // Every enabled set ran.
    EXPECT_NE(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Enabled <> 0"), Q("0"));
    EXPECT_EQ(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Enabled <> 0 AND Configured <> 0 AND LastRun IS NULL"), Q("0"))
        << run.output.toStdString();
  }
}

}  // namespace
