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

#include "apps/runs/RunSandbox.h"
#include "support/TestEnv.h"

namespace lineage_runs {
namespace {

QString Text(const char* s) { return QString::fromUtf8(s); }

QString FirstValue(const QString& db, const QString& sql) { return runs::SqlValue(db, sql); }

// The program in a sandbox of its own, unattended, its trace log on.
class SortRun : public runs::ProgramSandbox {
 public:
  explicit SortRun(const QString& hint) : ProgramSandbox(hint) {
    db = work + Text("/Lineage.db");
    macro = work + Text("/sort.tl");
    tltest::WriteFile(macro, "' ----- Tallomir Macro\r\n"
                             "ok = tlm.Sort(\"Mid\", Array(\"\",\"cust\",\"amount DESC\"), Array(\"\",\"id\",\"cust\",\"amount\"), True, True)\r\n");
  }

  // A copy of the database with [Mid] of `rows` rows.
  void MakeDatabase(const QString& from) {
    QFile::remove(db);
    ASSERT_TRUE(QFile::copy(from, db));
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
  }

  void Start(const QStringList& arguments) {
    QFile::remove(TracePath());
    ProgramSandbox::Start(arguments);
  }

  QString db, macro;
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
      const QString result = runs::ResultState(run.db, Text("MidSorted"), 200000);
      std::printf("[          ] %s: %s, status %d, %s\n", when.c_str(), signalled ? "stopped" : "not caught", status,
                  result == Text("made") ? "the result and its row" : "no result");
      EXPECT_TRUE(result == Text("made") || result == Text("none")) << when << ": " << result.toStdString() << "\n" << run.output.toStdString();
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
