// How an unattended run ends and what its log (the error stream) says: a recorded export run again
// onto the file, sheet or table its first run made names what is in the way; a second stop signal
// ends the run at once with a line saying so.
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace unattendedends {

QString U(const char* s) { return QString::fromUtf8(s); }

// The program in a sandbox of its own (home, documents, settings, temporary folder), as a
// scheduler starts it.
class ScheduledRun {
 public:
  explicit ScheduledRun(const QString& hint) : work(tltest::FreshDir(hint)) {
    for (const char* sub : {"home/Documents", "config/Quenterra", "tmp", "machine", "runtime", "out"})
      QDir().mkpath(work + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(work + U("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tltest::WriteFile(work + U("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"), "[settings]\nfirstrun=0\nlogging=1\n");
    env = QProcessEnvironment::systemEnvironment();
    env.remove(U("CI"));
    env.insert(U("HOME"), work + U("/home"));
    env.insert(U("XDG_CONFIG_HOME"), work + U("/config"));
    env.insert(U("XDG_DATA_HOME"), work + U("/home/.local/share"));
    env.insert(U("XDG_CACHE_HOME"), work + U("/home/.cache"));
    env.insert(U("XDG_DOCUMENTS_DIR"), work + U("/home/Documents"));
    env.insert(U("XDG_RUNTIME_DIR"), work + U("/runtime"));
    env.insert(U("TMPDIR"), work + U("/tmp"));
    env.insert(U("TALLOMIR_MACHINE_DIR"), work + U("/machine"));
    env.insert(U("QT_QPA_PLATFORM"), U("offscreen"));
    env.insert(U("TL_OPEN_WORKBOOKS"), U("0"));
    env.insert(U("QTWEBENGINE_CHROMIUM_FLAGS"), U("--no-sandbox --disable-gpu"));
    env.insert(U("ASAN_OPTIONS"), U("detect_leaks=0:new_delete_type_mismatch=0"));
  }
  ~ScheduledRun() {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(10000);
    }
  }
  QString Out() const { return work + U("/out"); }
  QString DataFolder() const { return work + U("/home/Documents/Tallomir For Ruvari"); }
  QString Trace() const { return QString::fromUtf8(tltest::ReadFile(DataFolder() + U("/TallomirLog.txt"))); }

  // A working database with the table Sales.
  QString MakeDatabase() {
    const QString db = work + U("/Audit.db");
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, "CREATE TABLE Sales (Region TEXT, Amount REAL); INSERT INTO Sales VALUES ('North', 12.5), ('South', 7);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    return db;
  }

  // A macro file of the lines, run unattended (--quit-after-start) on the database.
  void Start(const QString& db, const QStringList& lines) {
    const QString macro = tltest::WriteFile(work + U("/run.tl"),
                                            (QStringList{U("' ----- Tallomir Macro")} + lines).join(U("\r\n")).toUtf8() + "\r\n");
    output.clear();
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(work);
    program.start(tltest::BrivexProgram(), {U("--quit-after-start"), db, macro});
    ASSERT_TRUE(program.waitForStarted(30000));
  }

  // Waits until done() holds, the program ends or ms pass; whether done() holds.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms || program.state() == QProcess::NotRunning) return done();
      QThread::msleep(50);
    }
    return true;
  }

  // The exit status, or -1 when it did not end within ms or ended by a signal (then `signal`).
  int Finish(int ms, int* signal = nullptr) {
    const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(ms);
    output += QString::fromLocal8Bit(program.readAll());
    if (!ended) return -1;
    if (program.exitStatus() != QProcess::NormalExit) {
      if (signal) *signal = program.exitCode();  // QProcess gives the signal's number as the code of a crash
      return -1;
    }
    return program.exitCode();
  }

  QString work;
  QProcessEnvironment env;
  QProcess program;
  QString output;
};

// How many tables of the name the database holds (sqlite3 directly, beside the program); -1 when
// it cannot be read.
int TableCount(const QString& db, const char* name) {
  sqlite3* h = nullptr;
  int count = -1;
  if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT COUNT(*) FROM sqlite_master WHERE name = ?", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
      if (sqlite3_step(st) == SQLITE_ROW) count = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return count;
}

// A recorded export run a second time meets what its first run made: the question nobody answers
// fails the run, and its line names the file (the sheet in its workbook, the table in its
// database) that is in the way.
TEST(UnattendedEnds, ASecondRunOfARecordedExportNamesTheFileThatIsInTheWay) {
  struct Case {
    const char* label;
    const char* line;   // %1: the output folder
    const char* said;   // %1: the output folder
  };
  const Case cases[] = {
      {"text", "tlm.ExportTable \"Sales\", \"Sales.csv\", \"%1\", \"Text\"", "The file %1/Sales.csv already exists: Sales was not exported."},
      {"HTML", "tlm.ExportTable \"Sales\", \"Sales.html\", \"%1\", \"HTML Export\"",
       "The file %1/Sales.html already exists: Sales was not exported."},
      {"workbook", "tlm.ExportTable \"Sales\", \"Sales\", \"%1/Book1.xlsx\", \"Excel 2007\"",
       "The sheet Sales already exists in %1/Book1.xlsx: Sales was not exported."},
  };
  for (const Case& c : cases) {
    ScheduledRun run(U("exportexists"));
    const QString db = run.MakeDatabase();
    const QString line = U(c.line).arg(run.Out());
    run.Start(db, {line});
    ASSERT_EQ(run.Finish(240000), 0) << c.label << "\n" << run.output.toStdString();
    const QStringList first = QDir(run.Out()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(first.size(), 1) << c.label << ": " << first.join(U(", ")).toStdString();
    const QByteArray made = tltest::ReadFile(run.Out() + QLatin1Char('/') + first[0]);
    run.Start(db, {line, U("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
    EXPECT_EQ(run.Finish(240000), 1) << c.label << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(U(c.said).arg(run.Out()))) << c.label << "\n" << run.output.toStdString();
    // The file stays as the first run made it.
    EXPECT_EQ(tltest::ReadFile(run.Out() + QLatin1Char('/') + first[0]), made) << c.label;
    EXPECT_EQ(QDir(run.Out()).entryList(QDir::Files | QDir::Hidden), first) << c.label;
    // The question stopped the macro: its next line did not run.
    EXPECT_EQ(TableCount(db, "After"), 0) << c.label;
  }
}

// Two stop signals at once: the first stops the run as Cancel does, the second ends it at once,
// with its line and the signal's end.
TEST(UnattendedEnds, ASecondStopSignalEndsTheRunAtOnceWithALineSayingSo) {
  ScheduledRun run(U("secondsignal"));
  const QString db = run.MakeDatabase();
  run.Start(db, {U("tlm.ExecSQL \"CREATE TABLE [Started] ([N] LONG)\""), U("Do"), U("Loop")});
  ASSERT_TRUE(run.WaitFor([&] { return TableCount(db, "Started") == 1; }, 120000))
      << run.Finish(1000) << run.output.toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  // Two signals of two kinds are never taken as one: the one handled second ends the run.
  const pid_t pid = static_cast<pid_t>(run.program.processId());
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGINT);
  int signal = 0;
  EXPECT_EQ(run.Finish(20000, &signal), -1) << run.output.toStdString();
  const QRegularExpression line(U("(SIGTERM|SIGINT): a second stop signal; the program ends at once, as a kill would end it"));
  const QRegularExpressionMatch said = line.match(run.output);
  ASSERT_TRUE(said.hasMatch()) << run.output.toStdString();
  EXPECT_EQ(signal, said.captured(1) == U("SIGTERM") ? SIGTERM : SIGINT) << run.output.toStdString();
  EXPECT_EQ(run.output.count(U("a second stop signal")), 1) << run.output.toStdString();
  // The trace log keeps it too.
  EXPECT_TRUE(run.Trace().contains(said.captured(0))) << run.Trace().right(2000).toStdString();
}

}  // namespace unattendedends
