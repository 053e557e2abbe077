// A result appears whole or not at all: each analysis that makes a table is run in a child
// process of this binary and killed (SIGKILL) at several moments; the database must then pass
// its integrity check, keep its source rows, hold no empty or partial table under a result's
// name, and keep no work table once it is opened again. On a working database and on the MariaDB
// test server (TL_MARIADB_CONNSTR). Also the order in which a split records its tables, the notes
// of Append Tables, and the clearing of work tables when a database is opened.
#include "analysis/combine/CombineCommands.h"
#include "analysis/common/AnalysisOutput.h"
#include "analysis/common/AppendTables.h"
#include "analysis/exceptions/Aging.h"
#include "analysis/exceptions/DupsGaps.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/SplitTable.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/FuzzyMatch.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "analysis/AnalysisTestSupport.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tltest {
namespace {

using tl::Variant;

enum class Store { Sqlite, MariaDB };

std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::Sqlite ? "Sqlite" : "MariaDB";
}

QString Q(const char* s) { return QString::fromUtf8(s); }

std::vector<Variant> List(std::initializer_list<const char*> names) {
  std::vector<Variant> list{Variant(QString())};
  for (const char* n : names) list.emplace_back(n);
  return list;
}

// What each analysis of the kill test runs, on the source tables [<prefix>Src] and
// [<prefix>Src2], with no workbook and the result kept.
const std::map<QString, std::function<bool(const std::shared_ptr<tl::ado::Connection>&, const QString&)>>& Runs() {
  static const std::map<QString, std::function<bool(const std::shared_ptr<tl::ado::Connection>&, const QString&)>> runs{
      {Q("Duplicates"),
       [](const auto& conn, const QString& p) {
         return tl::DuplicateAnalysis(p + Q("Src"), List({"Code"}), Q("Extract"), {}, QString(), false, true, conn);
       }},
      {Q("TopItems"),
       [](const auto& conn, const QString& p) {
         return tl::TopBottomItemsCommand(p + Q("Src"), Q("Amount"), List({"Grp"}), 3000, true, QString(), false, true, conn);
       }},
      {Q("Compare"),
       [](const auto& conn, const QString& p) {
         return tl::CompareCommand(conn, p + Q("Src"), List({"Code"}), List({"Amount"}), p + Q("Src2"), List({"Code"}),
                                   List({"Amount"}), false, true);
       }},
      {Q("Split"),
       [](const auto& conn, const QString& p) { return tl::SplitTableByGroup(p + Q("Src"), List({"Grp"}), false, true, conn); }},
      {Q("Gaps"), [](const auto& conn, const QString& p) { return tl::GapAnalysis(p + Q("Src"), Q("Even"), nullptr, conn); }},
      {Q("Aging"),
       [](const auto& conn, const QString& p) {
         bool x = false, c = false;
         return tl::AgeAnalysis(p + Q("Src"), Variant::Date(45016), Q("Due"), Q("Amount"),
                                {Variant(0), Variant(30), Variant(60), Variant(90)}, List({"Code"}), QString(), x, c, true,
                                conn);
       }},
      {Q("Append"),
       [](const auto& conn, const QString& p) {
         QString result;
         return tl::AppendTablesCommand(conn, {Variant(2), Variant(p + Q("Src")), Variant(p + Q("Src2"))}, QString(), result);
       }},
  };
  return runs;
}

// The child's side, in a process forked from the test: runs the analysis on the database the
// parent made (the server when db is empty), telling the parent through `out` when it starts and
// when it is done. Answers whether the analysis ran whole.
bool RunAnalysisInChild(const QString& analysis, const QString& db, const QString& prefix, int out) {
  auto say = [out](const QByteArray& text) {
    for (qsizetype done = 0; done < text.size();) {
      const ssize_t n = write(out, text.constData() + done, static_cast<size_t>(text.size() - done));
      if (n > 0) done += n;
      else if (n < 0 && errno != EINTR) return;
    }
  };
  // As a process of its own has them: no hooks of the parent's output recorder.
  tl::SetAnalysisOutputHooks({});
  tl::RecordingMessageSink messages;
  messages.answers = {tl::vbYes, tl::vbYes, tl::vbYes};
  tl::SetMessageSink(&messages);
  tl::RecordingStatusSink status;
  tl::SetStatusSink(&status);
  // As a macro runs it: no questions before the split.
  tl::ScriptRunDepth = 1;
  std::shared_ptr<tl::ado::Connection> conn =
      db.isEmpty() ? tl::svOpenDB(QString(), qEnvironmentVariable("TL_MARIADB_CONNSTR")) : tl::svOpenDB(db);
  if (!conn) {
    say("FAILED\nmessage: " + tl::LastErrorText.toUtf8() + '\n');
    return false;
  }
  say("READY\n");
  const bool ok = Runs().at(analysis)(conn, prefix);
  QByteArray text = ok ? "DONE\n" : "FAILED\n";
  if (!ok)
    for (const auto& m : messages.calls) text += "message: " + m.prompt.toUtf8() + '\n';
  say(text);
  tl::svCloseDB(conn);
  return ok;
}

// What the tests below share; the store comes from each test's parameter.
class ResultsBase : public ::testing::Test {
 protected:
  virtual Store StoreParam() const = 0;

  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    output_.Install([this] { return conn_; });
    if (StoreParam() == Store::MariaDB) {
      if (qEnvironmentVariable("TL_MARIADB_CONNSTR").isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
        GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
      }
      static int counter = 0;
      prefix_ = QStringLiteral("r%1_%2_").arg(QCoreApplication::applicationPid()).arg(++counter);
    } else {
      path_ = FreshDir(QStringLiteral("results")) + QStringLiteral("/work.db");
      ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    }
    Open();
  }
  void TearDown() override {
    if (conn_) {
      if (StoreParam() == Store::MariaDB) DropOwnTables();
      tl::svCloseDB(conn_);
    }
    output_.Uninstall();
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }

  void Open() {
    conn_ = StoreParam() == Store::MariaDB ? tl::svOpenDB(QString(), qEnvironmentVariable("TL_MARIADB_CONNSTR"))
                                         : tl::svOpenDB(path_);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
  }
  void Reopen() {
    if (conn_) tl::svCloseDB(conn_);
    Open();
  }

  QString T(const char* name) const { return prefix_ + Q(name); }
  void Exec(const QString& sql) {
    ASSERT_TRUE(tl::svExecSQL(conn_, sql)) << sql.toStdString() << ": " << tl::LastErrorText.toStdString();
  }
  long long Count(const QString& table) {
    return tl::svExecSQLValue(conn_, QStringLiteral("Select Count(*) From ") + tl::SqlName(table)).ToLongLong();
  }
  double Sum(const QString& table, const char* column) {
    return tl::svExecSQLValue(conn_, QStringLiteral("Select Sum(") + tl::SqlName(Q(column)) + QStringLiteral(") From ") +
                                         tl::SqlName(table))
        .ToDouble();
  }

  // The tables of this test: on the server those under its prefix and the work tables, whatever
  // session named them.
  QStringList Tables() {
    QStringList names;
    std::vector<tl::ado::CatalogTable> all;
    if (!conn_->Tables(all).ok()) return names;
    for (const auto& t : all) {
      if (t.type != QLatin1String("TABLE")) continue;
      // On the shared server only this test's tables count: other test processes make theirs
      // (work tables included) at the same time.
      if (StoreParam() == Store::Sqlite || t.name.startsWith(prefix_, Qt::CaseInsensitive) ||
          (IsWork(t.name) && t.name.contains(prefix_, Qt::CaseInsensitive)))
        names << t.name;
    }
    return names;
  }
  static bool IsWork(const QString& name) { return name.startsWith(Q("svTempT"), Qt::CaseInsensitive); }
  // The work tables whose names hold this test's prefix (the result names they stand for do).
  QStringList WorkTables() {
    QStringList out;
    for (const QString& t : Tables())
      if (IsWork(t) && (StoreParam() == Store::Sqlite || t.contains(prefix_, Qt::CaseInsensitive))) out << t;
    return out;
  }
  void DropOwnTables() {
    for (const QString& t : Tables())
      if (StoreParam() == Store::Sqlite || t.startsWith(prefix_, Qt::CaseInsensitive) || t.contains(prefix_, Qt::CaseInsensitive))
        (void)tl::svExecSQL(conn_, QStringLiteral("Drop Table ") + tl::SqlName(t));
  }

  // The sources: [Src] with 10^digits rows (ID, Grp: 10 groups, Code: up to 1000 codes each repeated,
  // Amount, Even: twice the ID, Due: a date within 400 days), and [Src2], a copy.
  void MakeSources(int digits) {
    const bool server = StoreParam() == Store::MariaDB;
    Exec(QStringLiteral("Create Table ") + tl::SqlName(T("Digits")) + QStringLiteral(" ([D] Integer)"));
    for (int d = 0; d < 10; ++d)
      Exec(QStringLiteral("Insert Into ") + tl::SqlName(T("Digits")) + QStringLiteral(" Values (%1)").arg(d));
    Exec(QStringLiteral("Create Table ") + tl::SqlName(T("Src")) +
         QStringLiteral(" ([ID] Integer, [Grp] Integer, [Code] Integer, [Amount] Double, [Even] Integer, [Due] DateTime)"));
    QString id = QStringLiteral("d0.D");
    QString from = tl::SqlName(T("Digits")) + QStringLiteral(" As d0");
    for (int i = 1; i < digits; ++i) {
      id += QStringLiteral(" + d%1.D * %2").arg(i).arg(static_cast<long long>(std::pow(10, i)));
      from += QStringLiteral(", ") + tl::SqlName(T("Digits")) + QStringLiteral(" As d%1").arg(i);
    }
    const QString group = digits > 1 ? QStringLiteral("d1.D") : QStringLiteral("d0.D");
    QString code = QStringLiteral("(d0.D");
    // Every code on several rows.
    for (int i = 1; i < std::min(digits - 1, 3); ++i) code += QStringLiteral(" + d%1.D * %2").arg(i).arg(i == 1 ? 10 : 100);
    code += QLatin1Char(')');
    const QString due = server ? QStringLiteral("DATE_ADD('2022-03-01', INTERVAL ") + code + QStringLiteral(" DAY)")
                               : QStringLiteral("#2022-03-01# + ") + code;
    Exec(QStringLiteral("Insert Into ") + tl::SqlName(T("Src")) + QStringLiteral(" Select ") + id + QStringLiteral(", ") + group +
         QStringLiteral(", ") + code + QStringLiteral(", (") + id + QStringLiteral(") * 1.5, (") + id + QStringLiteral(") * 2, ") + due +
         QStringLiteral(" From ") + from);
    Exec(QStringLiteral("Select * Into ") + tl::SqlName(T("Src2")) + QStringLiteral(" From ") + tl::SqlName(T("Src")));
    rows_ = Count(T("Src"));
    ASSERT_EQ(rows_, static_cast<long long>(std::pow(10, digits)));
    sum_ = Sum(T("Src"), "Amount");
  }

  // A child forked from this process: its id and the reading end of what it says.
  struct Child {
    pid_t pid = -1;
    int out = -1;
  };
  // Reads what the child said into childOut_ until it said `what`, FAILED, or closed its end, or
  // until ms passed. Answers whether it said `what`.
  bool ReadChildUntil(Child& child, const char* what, qint64 ms) {
    QElapsedTimer wait;
    wait.start();
    while (!childOut_.contains(what) && !childOut_.contains("FAILED") && child.out >= 0) {
      const qint64 left = ms - wait.elapsed();
      if (left <= 0) break;
      pollfd p{child.out, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(std::min<qint64>(left, 1000)));
      if (r < 0 && errno != EINTR) break;
      if (r <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(child.out, buffer, sizeof buffer);
      if (n > 0) {
        childOut_.append(buffer, n);
      } else if (n == 0 || errno != EINTR) {
        close(child.out);
        child.out = -1;
      }
    }
    return childOut_.contains(what);
  }
  // Ends the child (SIGKILL when kill) and reads what it said last.
  void EndChild(Child& child, bool kill) {
    if (child.pid > 0) {
      if (kill) ::kill(child.pid, SIGKILL);
      int status = 0;
      waitpid(child.pid, &status, 0);
      child.pid = -1;
    }
    if (child.out >= 0) {
      char buffer[4096];
      for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) != 0;)
        if (n > 0) childOut_.append(buffer, n);
        else if (errno != EINTR) break;
      close(child.out);
      child.out = -1;
    }
  }
  // Forks the child on the analysis (this process's own connection closed first, so that the
  // child shares no open database or session with it); answers once it said READY (or failed to).
  bool StartChild(Child& child, const QString& analysis) {
    if (conn_) tl::svCloseDB(conn_);
    conn_.reset();
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    child.pid = fork();
    if (child.pid == 0) {
      close(fds[0]);
      dup2(fds[1], 2);
      const bool ok = RunAnalysisInChild(analysis, path_, prefix_, fds[1]);
      std::fflush(stderr);
      _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    child.out = fds[0];
    if (child.pid < 0) {
      close(child.out);
      child.out = -1;
      return false;
    }
    return ReadChildUntil(child, "READY", 60000);
  }

  // What the kill test checks after each kill, then clears for the next run.
  void CheckAfterKill(const std::map<QString, long long>& whole, const QString& when) {
    if (StoreParam() == Store::Sqlite) {
      // The engine's own check of the file, before the program opens it again.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") << when.toStdString();
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
    Reopen();
    EXPECT_EQ(Count(T("Src")), rows_) << when.toStdString();
    EXPECT_EQ(Sum(T("Src"), "Amount"), sum_) << when.toStdString();
    EXPECT_EQ(Count(T("Src2")), rows_) << when.toStdString();
    // Under a result's name only a whole result.
    for (const QString& t : Tables()) {
      if (IsWork(t) || t == T("Src") || t == T("Src2") || t == T("Digits")) continue;
      const auto it = whole.find(t);
      if (it == whole.end()) {
        ADD_FAILURE() << when.toStdString() << ": a table no whole run makes: " << t.toStdString() << " ("
                      << Count(t) << " rows)";
      } else {
        EXPECT_EQ(Count(t), it->second) << when.toStdString() << ": " << t.toStdString();
      }
    }
    // The next opening clears the work tables away. A killed server session may run its last
    // statement to its end before the server lets its lock go: the opening is retried until then.
    QElapsedTimer wait;
    wait.start();
    for (;;) {
      tl::svDropLeftoverWorkTables(conn_);
      if (WorkTables().isEmpty() || wait.elapsed() > 20000) break;
      QThread::msleep(200);
    }
    EXPECT_EQ(WorkTables(), QStringList()) << when.toStdString();
    // Clear the results for the next run.
    for (const auto& [t, n] : whole)
      if (tl::svTableExists(conn_, t)) Exec(QStringLiteral("Drop Table ") + tl::SqlName(t));
  }

  // Runs the analysis once whole in a child (its tables and their sizes are what a kill may
  // leave), then kills it at several moments of that run's length.
  void KillAtSeveralMoments(const QString& analysis) {
    std::map<QString, long long> whole;
    const QStringList before = Tables();
    Child first;
    childOut_.clear();
    const bool ready = StartChild(first, analysis);
    // The run's length is timed to its "DONE", not to the process's end: a sanitized process can
    // take longer to end than the analysis took, and the kills below must fall inside the run.
    QElapsedTimer took;
    took.start();
    if (ready) ReadChildUntil(first, "DONE", 120000);
    const qint64 length = took.elapsed();
    EndChild(first, !childOut_.contains("DONE"));
    Open();
    ASSERT_TRUE(ready) << childOut_.toStdString();
    ASSERT_TRUE(childOut_.contains("DONE")) << childOut_.toStdString();
    for (const QString& t : Tables())
      if (!before.contains(t)) whole[t] = Count(t);
    ASSERT_FALSE(whole.empty());
    for (const auto& [t, n] : whole) {
      ASSERT_GT(n, 0) << t.toStdString();
      Exec(QStringLiteral("Drop Table ") + tl::SqlName(t));
    }
    std::printf("[          ] %s: a whole run takes %lld ms\n", analysis.toUtf8().constData(), static_cast<long long>(length));

    int cutShort = 0;
    for (const double part : {0.15, 0.5, 0.85}) {
      Child child;
      childOut_.clear();
      const bool started = StartChild(child, analysis);
      if (started) QThread::msleep(static_cast<unsigned long>(static_cast<double>(length) * part));
      EndChild(child, true);  // SIGKILL
      if (!started) Open();
      ASSERT_TRUE(started) << childOut_.toStdString();
      if (!childOut_.contains("DONE")) ++cutShort;
      CheckAfterKill(whole, analysis + QStringLiteral(" killed at %1 of its run").arg(part));
    }
    // A test that never caught the analysis mid-run would prove nothing.
    EXPECT_GT(cutShort, 0) << analysis.toStdString();
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  AnalysisOutputRecorder output_;
  std::shared_ptr<tl::ado::Connection> conn_;
  QString path_, prefix_;
  QByteArray childOut_;
  long long rows_ = 0;
  double sum_ = 0;
};

class ResultsTest : public ResultsBase, public ::testing::WithParamInterface<Store> {
 protected:
  Store StoreParam() const override { return GetParam(); }
};

class ResultKillTest : public ResultsBase, public ::testing::WithParamInterface<std::tuple<Store, const char*>> {
 protected:
  Store StoreParam() const override { return std::get<0>(GetParam()); }
};

std::string KillName(const ::testing::TestParamInfo<std::tuple<Store, const char*>>& info) {
  return std::string(std::get<1>(info.param)) + (std::get<0>(info.param) == Store::Sqlite ? "Sqlite" : "MariaDB");
}

TEST_P(ResultKillTest, KilledRunsLeaveWholeResultsOrNone) {
  // Big enough that each run is caught in the middle, small enough for a few seconds each.
  MakeSources(StoreParam() == Store::MariaDB ? 3 : 4);
  KillAtSeveralMoments(QString::fromLatin1(std::get<1>(GetParam())));
}

TEST_P(ResultsTest, ASplitRecordsItsTablesOnceTheLastIsMade) {
  MakeSources(2);
  // When the first table of the split is recorded, every table of it is there.
  struct Watching : RecordingDerivations {
    std::function<void()> onRecord;
    void RecordDerivedTable(const QString& newTable, const QString& parent1, const QString& parent2, const QString& Template,
                            const Variant& p1, const Variant& p2, const Variant& p3) override {
      if (onRecord) onRecord();
      RecordingDerivations::RecordDerivedTable(newTable, parent1, parent2, Template, p1, p2, p3);
    }
  };
  auto audit = std::make_shared<Watching>();
  QStringList seen;
  audit->onRecord = [&] {
    if (!seen.isEmpty()) return;
    for (const QString& t : Tables())
      if (t.startsWith(T("SrcSplit"), Qt::CaseInsensitive)) seen << t;
  };
  tl::oAuditTrail = audit;
  tl::ScriptRunDepth = 1;
  EXPECT_TRUE(tl::SplitTableByGroup(T("Src"), List({"Grp"}), false, true, conn_));
  tl::ScriptRunDepth = 0;
  EXPECT_EQ(seen.size(), 10) << seen.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(audit->recorded.size(), 10);
  EXPECT_EQ(output_.kept.size(), 10);
  for (const QString& t : output_.kept) EXPECT_EQ(Count(t), 10) << t.toStdString();
  EXPECT_EQ(WorkTables(), QStringList());
}

TEST_P(ResultsTest, AppendNotesOnlyTheTablesWhoseRowsWentIn) {
  MakeSources(1);
  Exec(QStringLiteral("Create Table ") + tl::SqlName(T("Other")) + QStringLiteral(" ([Unrelated] Integer)"));
  Exec(QStringLiteral("Insert Into ") + tl::SqlName(T("Other")) + QStringLiteral(" Values (1)"));
  // The second table shares no column with the first: its statement fails, the user goes on.
  for (const bool newTable : {true, false}) {
    SCOPED_TRACE(newTable ? "into a new table" : "into an existing table");
    output_.notes.clear();
    output_.audit->recorded.clear();
    messages_.answers = {tl::vbYes};
    QString result;
    const QString target = newTable ? QString() : T("Src2");
    ASSERT_TRUE(tl::AppendTablesCommand(conn_, {Variant(3), Variant(T("Src")), Variant(T("Other")), Variant(T("Src"))}, target,
                                        result));
    EXPECT_EQ(Count(result), newTable ? 20 : 30);
    QStringList expected{result + Q("|Rows Appended From ") + T("Src")};
    if (!newTable) expected.prepend(result + Q("|Rows Appended From ") + T("Src"));
    EXPECT_EQ(output_.notes, expected);
    EXPECT_FALSE(output_.notes.join(QLatin1Char(' ')).contains(T("Other")));
    EXPECT_EQ(output_.audit->recorded.size(), newTable ? 1 : 0);
    if (newTable) {
      EXPECT_EQ(output_.audit->recorded[0], result + Q("||Rows Appended From ") + T("Src"));
      Exec(QStringLiteral("Drop Table ") + tl::SqlName(result));
    }
  }
  EXPECT_EQ(WorkTables(), QStringList());
}

TEST_P(ResultsTest, AResultIsPutInPlaceBesideASavedQueryThatNoLongerRuns) {
  // A saved query over a table dropped since must not stop the analyses from renaming their
  // results into place.
  MakeSources(2);
  Exec(QStringLiteral("Select * Into ") + tl::SqlName(T("Gone")) + QStringLiteral(" From ") + tl::SqlName(T("Src")));
  Exec(QStringLiteral("Create View ") + tl::SqlName(T("Saved")) + QStringLiteral(" As Select * From ") + tl::SqlName(T("Gone")));
  Exec(QStringLiteral("Drop Table ") + tl::SqlName(T("Gone")));
  EXPECT_TRUE(tl::DuplicateAnalysis(T("Src"), List({"Grp"}), Q("Extract"), {}, QString(), false, true, conn_))
      << (messages_.calls.empty() ? std::string() : messages_.calls.back().prompt.toStdString());
  ASSERT_EQ(output_.kept.size(), 1);
  EXPECT_EQ(Count(output_.kept[0]), 100);
  EXPECT_EQ(WorkTables(), QStringList());
  (void)tl::svExecSQL(conn_, QStringLiteral("Drop View ") + tl::SqlName(T("Saved")));
}

TEST_P(ResultsTest, OpeningADatabaseClearsTheWorkTablesNoSessionOwns) {
  MakeSources(1);
  const QString work = tl::svWorkTableName(conn_, T("SrcDups"));
  ASSERT_TRUE(work.startsWith(Q("svTempT"))) << work.toStdString();
  Exec(QStringLiteral("Select * Into ") + tl::SqlName(work) + QStringLiteral(" From ") + tl::SqlName(T("Src")));
  if (GetParam() == Store::MariaDB) {
    // Another session's opening leaves the work of a session that still runs alone.
    std::shared_ptr<tl::ado::Connection> other = tl::svOpenDB(QString(), qEnvironmentVariable("TL_MARIADB_CONNSTR") + Q(";"));
    ASSERT_TRUE(other) << tl::LastErrorText.toStdString();
    tl::svDropLeftoverWorkTables(other);
    EXPECT_TRUE(tl::svTableExists(conn_, work));
    tl::svCloseDB(other);
  }
  Reopen();
  QElapsedTimer wait;
  wait.start();
  do tl::svDropLeftoverWorkTables(conn_);
  while (tl::svTableExists(conn_, work) && wait.elapsed() < 10000 && (QThread::msleep(100), true));
  EXPECT_FALSE(tl::svTableExists(conn_, work));
  // The user's own tables stay.
  EXPECT_EQ(Count(T("Src")), rows_);
}

// A whole new table put in the place of an old one (a stock set's result, a designed table) and a
// changed copy swapped in for its table (a column change on a server): one step on each store
// (one RENAME TABLE on the server), the new rows under the name and no table left beside it.
TEST_P(ResultsTest, ATableReplacedOrSwappedInIsTheNewOneWhole) {
  MakeSources(1);
  for (const bool swap : {false, true}) {
    const QString work = tl::svWorkTableName(conn_, T("Src"));
    Exec(QStringLiteral("Select * Into ") + tl::SqlName(work) + QStringLiteral(" From ") + tl::SqlName(T("Src")) +
         QStringLiteral(" Where [ID] < 4"));
    ASSERT_TRUE(swap ? tl::svSwapInTable(conn_, work, T("Src")) : tl::svReplaceTable(conn_, work, T("Src")))
        << tl::LastErrorText.toStdString();
    EXPECT_EQ(Count(T("Src")), 4);
    EXPECT_FALSE(tl::svTableExists(conn_, work));
    EXPECT_EQ(WorkTables(), QStringList());
  }
  // A work table that is not there replaces nothing.
  EXPECT_FALSE(tl::svSwapInTable(conn_, T("NoSuchTable"), T("Src")));
  EXPECT_EQ(Count(T("Src")), 4);
}

INSTANTIATE_TEST_SUITE_P(Stores, ResultsTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);
INSTANTIATE_TEST_SUITE_P(Analyses, ResultKillTest,
                         ::testing::Combine(::testing::Values(Store::Sqlite, Store::MariaDB),
                                            ::testing::Values("Aging", "Compare", "Duplicates", "Gaps", "Split", "TopItems")),
                         KillName);
// Append's new table is named "AppendedTables" whatever the caller, so on the shared server its
// result cannot be told from another test's: it is killed on the working database only.
INSTANTIATE_TEST_SUITE_P(Append, ResultKillTest, ::testing::Combine(::testing::Values(Store::Sqlite), ::testing::Values("Append")),
                         KillName);

}  // namespace
}  // namespace tltest
