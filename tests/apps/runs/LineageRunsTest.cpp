// The whole program, stopped while a macro's Sort keeps its result and copies it to a workbook: by
// SIGTERM, SIGINT and SIGKILL, each at moments spread over the run that the run's own trace log
// shows (the sort's statement under way, the result put in place, the workbook step reading it).
// Afterwards the sorted table is there whole with its one audit row, or neither is; and the
// program's next opening of the database leaves no work table.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace lineage_runs {
namespace {

QString Text(const char* s) { return QString::fromUtf8(s); }

QString FirstValue(const QString& db, const QString& sql) {
  sqlite3* h = nullptr;
  QString value;
  if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return value;
}

// The program in a sandbox of its own, unattended, its trace log on.
class SortRun {
 public:
  explicit SortRun(const QString& hint) : work(tltest::FreshDir(hint)) {
    for (const char* sub : {"home/Documents", "config/Quenterra", "tmp", "machine", "runtime"})
      QDir().mkpath(work + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(work + Text("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tltest::WriteFile(work + Text("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"), "[settings]\nfirstrun=0\nlogging=1\n");
    env = QProcessEnvironment::systemEnvironment();
    env.remove(Text("CI"));
    env.insert(Text("HOME"), work + Text("/home"));
    env.insert(Text("XDG_CONFIG_HOME"), work + Text("/config"));
    env.insert(Text("XDG_DATA_HOME"), work + Text("/home/.local/share"));
    env.insert(Text("XDG_CACHE_HOME"), work + Text("/home/.cache"));
    env.insert(Text("XDG_DOCUMENTS_DIR"), work + Text("/home/Documents"));
    env.insert(Text("XDG_RUNTIME_DIR"), work + Text("/runtime"));
    env.insert(Text("TMPDIR"), work + Text("/tmp"));
    env.insert(Text("TALLOMIR_MACHINE_DIR"), work + Text("/machine"));
    env.insert(Text("QT_QPA_PLATFORM"), Text("offscreen"));
    env.insert(Text("TL_OPEN_WORKBOOKS"), Text("0"));
    env.insert(Text("QTWEBENGINE_CHROMIUM_FLAGS"), Text("--no-sandbox --disable-gpu"));
    env.insert(Text("ASAN_OPTIONS"), Text("detect_leaks=0:new_delete_type_mismatch=0"));
    db = work + Text("/Lineage.db");
    macro = work + Text("/sort.tl");
    tltest::WriteFile(macro, "' ----- Tallomir Macro\r\n"
                             "ok = tlm.Sort(\"Mid\", Array(\"\",\"cust\",\"amount DESC\"), Array(\"\",\"id\",\"cust\",\"amount\"), True, True)\r\n");
  }
  ~SortRun() {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(10000);
    }
  }

  // A copy of the database with [Mid] of `rows` rows.
  void MakeDatabase(const QString& from) {
    QFile::remove(db);
    ASSERT_TRUE(QFile::copy(from, db));
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
  }

  void Start(const QStringList& arguments) {
    QFile::remove(TracePath());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(work);
    program.start(tltest::BrivexProgram(), arguments);
    ASSERT_TRUE(program.waitForStarted(30000));
  }
  QString TracePath() const { return work + Text("/home/Documents/Tallomir For Ruvari/TallomirLog.txt"); }
  QString Trace() const { return QString::fromUtf8(tltest::ReadFile(TracePath())); }
  // Waits until done() or the run's end or the bound; answers done().
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms || program.state() == QProcess::NotRunning) return done();
      QThread::msleep(20);
    }
    return true;
  }
  int Finish(int ms) {
    if (program.state() != QProcess::NotRunning && !program.waitForFinished(ms)) return -1;
    output += QString::fromLocal8Bit(program.readAll());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  QString work, db, macro;
  QProcessEnvironment env;
  QProcess program;
  QString output;
};

// The moments of a run, as its trace log shows them (the lines in the order they come).
struct Moment {
  const char* words;
  std::function<bool(const QString& trace)> reached;
};

// Where the line that renames the work table into MidSorted ends; -1 before it.
int RenamedAt(const QString& trace) {
  const int at = static_cast<int>(trace.indexOf(Text(" to MidSorted"), 0, Qt::CaseInsensitive));
  return at < 0 ? -1 : static_cast<int>(trace.indexOf(QLatin1Char('\n'), at));
}

const std::vector<Moment>& Moments() {
  static const std::vector<Moment> moments{
      // The sort's statement into its work table is under way.
      {"the sort's statement", [](const QString& t) { return t.contains(Text("Sort SQL:")); }},
      // The result was put in place.
      {"the result put in place", [](const QString& t) { return RenamedAt(t) >= 0; }},
      // The workbook step reads the result.
      {"the workbook step",
       [](const QString& t) {
         const int renamed = RenamedAt(t);
         return renamed >= 0 && t.indexOf(Text("MidSorted"), renamed) >= 0;
       }},
  };
  return moments;
}

TEST(LineageRuns, ASortWithItsWorkbookStoppedAtAnyMomentLeavesItsResultWithItsAuditRowOrNeither) {
  // The table, once: 200,000 rows.
  const QString base = tltest::FreshDir(Text("lineagebase")) + Text("/base.db");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(base).constData(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TABLE Mid (id INTEGER, cust TEXT, amount REAL, amt_text TEXT, d TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                           "INSERT INTO Mid SELECT i, 'C' || (i * 7919 % 5003), (i * 37 % 100000) / 100.0, "
                           "'t' || i, '2024-01-01' FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(h);
    sqlite3_close(h);
  }
  int caught = 0;
  for (const Moment& moment : Moments()) {
    for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
      const std::string when = std::string(moment.words) + ", signal " + std::to_string(sig);
      SortRun run(Text("lineagerun"));
      run.MakeDatabase(base);
      run.Start({Text("--quit-after-start"), run.db, run.macro});
      const bool reached = run.WaitFor([&] { return moment.reached(run.Trace()); }, 180000);
      if (reached && run.program.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(run.program.processId()), sig);
        ++caught;
      }
      const bool signalled = reached && run.program.state() != QProcess::NotRunning;
      const int status = run.Finish(60000);
      EXPECT_EQ(FirstValue(run.db, Text("PRAGMA integrity_check")), Text("ok")) << when;
      const bool made = FirstValue(run.db, Text("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'MidSorted'")) == Text("1");
      const bool trail = FirstValue(run.db, Text("SELECT COUNT(*) FROM sqlite_master WHERE name = 'TallomirAuditTrail'")) == Text("1");
      const QString rows = trail ? FirstValue(run.db, Text("SELECT COUNT(*) FROM TallomirAuditTrail WHERE TableName = 'MidSorted'"))
                                 : Text("0");
      std::printf("[          ] %s: %s, status %d, %s\n", when.c_str(), signalled ? "stopped" : "not caught", status,
                  made ? "the result and its row" : "no result");
      if (made) {
        EXPECT_EQ(FirstValue(run.db, Text("SELECT COUNT(*) FROM MidSorted")), Text("200000")) << when;
        EXPECT_EQ(rows, Text("1")) << when << ": the result without its audit row\n" << run.output.toStdString();
      } else {
        EXPECT_EQ(rows, Text("0")) << when << ": an audit row without its table";
      }
      // The next opening leaves no work table.
      if (FirstValue(run.db, Text("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'svTempT%'")) != Text("0")) {
        SortRun next(Text("lineagenext"));
        next.Start({Text("--quit-after-start"), run.db});
        EXPECT_EQ(next.Finish(120000), 0) << when << "\n" << next.output.toStdString();
        EXPECT_EQ(FirstValue(run.db, Text("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'svTempT%'")), Text("0")) << when;
      }
      EXPECT_EQ(FirstValue(run.db, Text("SELECT COUNT(*) FROM Mid")), Text("200000")) << when;
    }
  }
  // A test that never caught a run would prove nothing.
  EXPECT_GE(caught, 6);
}

}  // namespace
}  // namespace lineage_runs
