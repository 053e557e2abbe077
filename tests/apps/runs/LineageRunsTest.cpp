// The whole program, stopped while a macro's Sort keeps its result and copies it to a workbook: by
// SIGTERM, SIGINT and SIGKILL, each at a step of the run the program is held at by its test pause
// point (the sort's statement about to run, the result about to be put in place, the workbook step
// reading it).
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

// The moments of a run: the trace line of the step the program is held at while the signal comes.
struct Moment {
  const char* words;
  QString step;
  bool resultKept;  // the result is in place with its audit row by then
};

const std::vector<Moment>& Moments() {
  static const std::vector<Moment> moments{
      // The sort's statement into its work table is about to run.
      {"the sort's statement", Text("svExecCmdWE(Select [id],[cust],[amount]"), false},
      // The work table is made and is to be put in place.
      {"the result put in place", Text("Rename Table svTempTMidSorted to MidSorted"), false},
      // The workbook step reads the result.
      {"the workbook step", Text("svOpenRs(Select * from [MidSorted]"), true},
  };
  return moments;
}

constexpr int kRows = 3000;

TEST(LineageRuns, ASortWithItsWorkbookStoppedAtAnyMomentLeavesItsResultWithItsAuditRowOrNeither) {
  // The table, once.
  const QString base = tltest::FreshDir(Text("lineagebase")) + Text("/base.db");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(base).constData(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TABLE Mid (id INTEGER, cust TEXT, amount REAL, amt_text TEXT, d TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO Mid SELECT i, 'C' || (i * 7919 % 5003), (i * 37 % 100000) / 100.0, "
                           "'t' || i, '2024-01-01' FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(h);
    sqlite3_close(h);
  }
  for (const Moment& moment : Moments()) {
    for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
      const std::string when = std::string(moment.words) + ", signal " + std::to_string(sig);
      SortRun run(Text("lineagerun"));
      run.MakeDatabase(base);
      run.PauseAt(moment.step);
      run.Start({Text("--quit-after-start"), run.db, run.macro});
      ASSERT_TRUE(run.WaitForPause()) << when << "\n" << run.Finish(1000) << run.output.toStdString();
      // A stop the program takes comes while it is at the step; a kill needs no taking.
      if (sig == SIGKILL) run.Signal(sig);
      else ASSERT_TRUE(run.SignalWhileHeld(sig)) << when << ": the program did not take the signal\n" << run.Finish(1000);
      run.GoOn();
      const int status = run.Finish(60000);
      EXPECT_EQ(status, sig == SIGKILL ? -1 : 128 + sig) << when << "\n" << run.output.toStdString();
      EXPECT_EQ(FirstValue(run.db, Text("PRAGMA integrity_check")), Text("ok")) << when;
      const QString result = runs::ResultState(run.db, Text("MidSorted"), kRows);
      std::printf("[          ] %s: status %d, %s\n", when.c_str(), status, result == Text("made") ? "the result and its row" : "no result");
      // A kill before the rename leaves no result; a stop the program takes may let the step it
      // is in end first.
      if (moment.resultKept) EXPECT_EQ(result, Text("made")) << when << "\n" << run.output.toStdString();
      else if (sig == SIGKILL) EXPECT_EQ(result, Text("none")) << when << "\n" << run.output.toStdString();
      else EXPECT_TRUE(result == Text("made") || result == Text("none")) << when << ": " << result.toStdString() << "\n" << run.output.toStdString();
      // The next opening leaves no work table.
      if (FirstValue(run.db, Text("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'svTempT%'")) != Text("0")) {
        SortRun next(Text("lineagenext"));
        next.Start({Text("--quit-after-start"), run.db});
        EXPECT_EQ(next.Finish(120000), 0) << when << "\n" << next.output.toStdString();
        EXPECT_EQ(FirstValue(run.db, Text("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'svTempT%'")), Text("0")) << when;
      }
      EXPECT_EQ(FirstValue(run.db, Text("SELECT COUNT(*) FROM Mid")), Text("3000")) << when;
    }
  }
}

}  // namespace
}  // namespace lineage_runs
