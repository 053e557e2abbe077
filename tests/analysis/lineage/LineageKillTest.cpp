// Every table a command makes is recorded with its lineage, or not made: a sort that keeps its
// result and copies it to a workbook runs in a child process that is killed at each moment of its
// run (every commit of the working database; on the MariaDB test server just before the result is
// put in place, with its pending audit row written and the rename still to come, after the rename
// with the row still pending, inside the filing, and in the workbook step; and while its RENAME
// waits for a lock another session holds). After each kill the database is opened again as the program opens it
// (leftover work tables dropped), and then the result is there whole with its audit row, or
// neither is; no work table remains. The copy step itself checks that the table and its row are
// both there before it begins. Also the clean-up at the opening of a server database: a stopped
// result's work table and the row its rename never followed go; a user's tables stay. And the
// whole program on the server, stopped by SIGTERM, SIGINT and SIGKILL at moments its own trace
// log shows while a macro's Sort keeps its result and copies it to a workbook. The same kills for
// Duplicate Table (the copy and its row) and for a query saved as a view (the view and its row,
// then its workbook copy).
#include "analysis/common/AnalysisOutput.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "sqltools/QueryCommand.h"
#include "audit/clsAuditTrail.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/FuzzyMatch.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "apps/runs/RunSandbox.h"
#include "support/KillChild.h"
#include "support/TestEnv.h"
#include "support/TestStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace tltest {
namespace {

using tl::Variant;

QString Q(const char* s) { return QString::fromUtf8(s); }

constexpr long long kRows = 20000;

// The command the child runs, and what it makes from <prefix>Mid (or the source it is given):
// the commands name their results without blanks and dots; Named keeps the result under a name
// given whole, as a command that takes a typed name does.
enum class Command { Sort, Duplicate, SavedQuery, Named };

// A source name of 54 characters with blanks and dots (with the test's prefix), and the name the
// Named command gives its result (61 characters).
const char kLongSource[] = "Quarterly sales. North region v.2 of 2026 ab";
const char kLongNamed[] = "Quarterly sales. North region v.2 of 2026 ab kept.";

QString ResultOf(Command command, const QString& source = QStringLiteral("Mid")) {
  QString stripped = source;
  for (const QChar c : QStringLiteral(" .")) stripped.remove(c);
  switch (command) {
    case Command::Sort: return stripped + QStringLiteral("Sorted");
    // The copy takes the source's name when that is free without the blanks and dots.
    case Command::Duplicate: return stripped == source ? stripped + QStringLiteral("(1)") : stripped;
    case Command::SavedQuery: return stripped + QStringLiteral("Query");
    case Command::Named: return QString::fromUtf8(kLongNamed);
  }
  return QString();
}

const char* Words(Command command) {
  switch (command) {
    case Command::Sort: return "the Sort";
    case Command::Duplicate: return "Duplicate Table";
    case Command::SavedQuery: return "the saved query";
    case Command::Named: return "a result under a typed name";
  }
  return "";
}

// The saved query's condition, and how many rows of <prefix>Mid meet it.
const char kQueryCriteria[] = "[Cust] >= 30";

// Where the child kills itself (besides a commit of the working database). On the server
// AfterTheRename comes between the rename and the row made final; PausedBeforeTheRename has the
// child announce its work name (in <dir>/work) once its pending row is written and wait for
// <dir>/go before it renames, so that the test can hold the work table and kill it there.
enum class KillAt { Nowhere, BeforeTheRow, AfterTheRow, AfterTheRename, InTheFiling, InTheWorkbook, PausedBeforeTheRename };

const char* Words(KillAt at) {
  switch (at) {
    case KillAt::Nowhere: return "a whole run";
    case KillAt::BeforeTheRow: return "killed before the audit row";
    case KillAt::AfterTheRow: return "killed after the audit row, before the rename";
    case KillAt::InTheFiling: return "killed in the filing";
    case KillAt::InTheWorkbook: return "killed in the workbook step";
    case KillAt::AfterTheRename: return "killed after the rename, before the row made final";
    case KillAt::PausedBeforeTheRename: return "paused before the rename";
  }
  return "";
}

// The program's audit trail, with a kill where the test asks for one.
QString g_pauseDir;  // the directory of PausedBeforeTheRename

bool WaitForFile(const QString& path, int ms) {
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(path)) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}

class KillingTrail : public tl::audit::clsAuditTrail {
 public:
  explicit KillingTrail(KillAt at) : at_(at) {}
  bool RecordPendingResult(const QString& work, const QString& finalName, const QString& parent1, const QString& parent2,
                           const QString& Template, const Variant& p1, const Variant& p2, const Variant& p3) override {
    const bool ok = clsAuditTrail::RecordPendingResult(work, finalName, parent1, parent2, Template, p1, p2, p3);
    if (at_ == KillAt::AfterTheRow) std::raise(SIGKILL);
    if (at_ == KillAt::PausedBeforeTheRename && !paused_) {
      paused_ = true;
      WriteFile(g_pauseDir + QStringLiteral("/work.part"), work.toUtf8());
      QFile::rename(g_pauseDir + QStringLiteral("/work.part"), g_pauseDir + QStringLiteral("/work"));
      if (!WaitForFile(g_pauseDir + QStringLiteral("/go"), 120000)) _exit(4);
    }
    return ok;
  }
  bool MakeResultFinal(const QString& work, const QString& finalName) override {
    if (at_ == KillAt::AfterTheRename) std::raise(SIGKILL);
    return clsAuditTrail::MakeResultFinal(work, finalName);
  }
  bool PrepareRecord() override {
    if (at_ == KillAt::BeforeTheRow) std::raise(SIGKILL);
    return clsAuditTrail::PrepareRecord();
  }
  bool RecordResultTable(const QString& newTable, const QString& parent1, const QString& parent2, const QString& Template,
                         const Variant& p1, const Variant& p2, const Variant& p3) override {
    const bool ok = clsAuditTrail::RecordResultTable(newTable, parent1, parent2, Template, p1, p2, p3);
    if (at_ == KillAt::AfterTheRow) std::raise(SIGKILL);
    return ok;
  }

 private:
  KillAt at_;
  bool paused_ = false;
};

long long g_commits = 0;
long long g_killAtCommit = 0;
int CountCommit(void*) {
  if (++g_commits == g_killAtCommit) std::raise(SIGKILL);
  return 0;
}

std::shared_ptr<tl::ado::Connection> OpenStore(Store store, const QString& path) {
  return store == Store::MariaDB ? tl::svOpenDB(QString(), qEnvironmentVariable("TL_MARIADB_CONNSTR")) : tl::svOpenDB(path);
}

// The child's run, with the program's audit trail: the sort of <prefix>Mid by Cust, kept and
// copied to a workbook; or the Duplicate Table of <prefix>Mid, filed in the current folder; or the
// query of <prefix>Mid saved as a view, copied to a workbook. Exit status 0: whole; 3: the
// workbook step began without the table or its row; else it failed. A whole run writes its number
// of commits beside the file.
[[noreturn]] void RunInChild(Command command, Store store, const QString& path, const QString& prefix, KillAt at,
                             long long commit, const QString& source = QStringLiteral("Mid")) {
  tl::RecordingMessageSink messages;
  tl::SetMessageSink(&messages);
  tl::RecordingStatusSink status;
  tl::SetStatusSink(&status);
  tl::ScriptRunDepth = 1;
  std::shared_ptr<tl::ado::Connection> conn = OpenStore(store, path);
  if (!conn) _exit(2);
  if (store == Store::Sqlite) {
    g_commits = 0;
    g_killAtCommit = commit;
    sqlite3_commit_hook(tl::ado::SqliteHandle(*conn), &CountCommit, nullptr);
  }
  auto trail = std::make_shared<KillingTrail>(at);
  trail->Initialize(conn, QStringLiteral("work"));
  tl::audit::InstallAuditTrail(trail);
  tl::AnalysisOutputHooks hooks;
  hooks.keepTable = [at](const QString&) {
    if (at == KillAt::InTheFiling) std::raise(SIGKILL);
  };
  hooks.copyToWorkbook = [at, trail](const std::shared_ptr<tl::ado::Connection>& c, const QString& table, const QString& sheet) {
    // An output step begins only with the result and its audit row in place.
    if (!tl::svTableExists(c, table) || !trail->GetTableRow(sheet, false)) _exit(3);
    if (at == KillAt::InTheWorkbook) std::raise(SIGKILL);
  };
  tl::SetAnalysisOutputHooks(hooks);
  bool ok = false;
  if (command == Command::Sort) {
    ok = tl::SortCommand(prefix + source, {Variant(), Variant(Q("Cust"))},
                         {Variant(), Variant(Q("ID")), Variant(Q("Cust")), Variant(Q("Amount"))}, true, true, conn);
  } else if (command == Command::Duplicate) {
    // Filed as the explorer files it, in the step that puts the copy in place.
    const auto file = [](const QString& copy) { tl::GetAnalysisOutputHooks().keepTable(copy); };
    ok = !tl::DuplicateTableRecorded(conn, prefix + source, file).isEmpty();
  } else if (command == Command::Named) {
    tl::ResultTableBuild build(conn, prefix + ResultOf(command));
    tl::svSelectInto(conn, prefix + source, build.WorkName());
    ok = tl::LastErrorNumber == 0 && tl::FinishResultTable(build, prefix + source, Q("Copy of %1"), true, true);
  } else {
    tl::QueryRequest r;
    r.table = prefix + source;
    r.criteria = Q(kQueryCriteria);
    r.outputFieldList = Q("*");
    r.bQuery = true;
    r.bXLS = true;
    r.bTable = true;
    ok = tl::QueryCommand(r, conn) && tl::svIsView(conn, prefix + ResultOf(command, source));
  }
  if (!ok) {
    // Why, for the parent's report.
    std::fprintf(stderr, "[child] %s failed: %s\n", Words(command), qPrintable(tl::LastErrorText));
    for (const auto& call : messages.calls) std::fprintf(stderr, "[child] said: %s\n", qPrintable(call.prompt));
  }
  tl::svCloseDB(conn);
  if (ok && store == Store::Sqlite)
    WriteFile(path + Q(".commits"), QByteArray::number(g_commits));
  std::fflush(stderr);
  _exit(ok ? 0 : 1);
}

// The threads of this process now.
int ThreadsNow() {
  return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The child started (its process id; -1 when it could not be). A fork copies the calling thread
// alone: a lock that another thread holds at that moment stays held in the child for ever (the
// sanitizer's allocator, taken by a log-in's thread as it ends, and the child hangs at its first
// allocation). So the fork waits until this process runs on one thread, as it does between
// statements (a connection's log-in thread ends a moment after its connect).
pid_t StartChild(Command command, Store store, const QString& path, const QString& prefix, KillAt at, long long commit = 0,
                 const QString& source = QStringLiteral("Mid")) {
  std::fflush(stdout);
  std::fflush(stderr);
  QElapsedTimer alone;
  alone.start();
  while (ThreadsNow() > 1 && alone.elapsed() < 10000) QThread::msleep(1);
  if (ThreadsNow() > 1) std::printf("[          ] %d threads after 10 s: the child may inherit their locks\n", ThreadsNow());
  const pid_t pid = fork();
  if (pid == 0) RunInChild(command, store, path, prefix, at, commit, source);
  return pid;
}

// The child's end: its exit status, or -signal.
int EndOf(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1000;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int RunChild(Command command, Store store, const QString& path, const QString& prefix, KillAt at, long long commit = 0) {
  return EndOf(StartChild(command, store, path, prefix, at, commit));
}

// Waits for a paused child to announce its work name (the file <dir>/work), or for its end: true
// when it announced; otherwise *end holds its end (or -1000 when it still ran after ms).
bool WaitForAnnouncement(pid_t child, const QString& dir, int ms, int* end) {
  *end = -1000;
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(dir + QStringLiteral("/work"))) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      *end = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return QFile::exists(dir + QStringLiteral("/work"));
    }
    if (t.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}

class LineageKillTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    if (GetParam() == Store::MariaDB) {
      if (qEnvironmentVariable("TL_MARIADB_CONNSTR").isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
        GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
      }
      prefix_ = QStringLiteral("lk%1_").arg(QCoreApplication::applicationPid());
    } else {
      base_ = FreshDir(QStringLiteral("lineagekill")) + QStringLiteral("/base.db");
      ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base_).ok());
      path_ = base_ + QStringLiteral(".run");
    }
    std::shared_ptr<tl::ado::Connection> conn = OpenStore(GetParam(), base_);
    ASSERT_TRUE(conn) << tl::LastErrorText.toStdString();
    const QString digits = tl::SqlName(prefix_ + Q("Digits"));
    const QString mid = tl::SqlName(prefix_ + Q("Mid"));
    Exec(conn, QStringLiteral("Create Table ") + digits + QStringLiteral(" ([D] Integer)"));
    for (int d = 0; d < 10; ++d) Exec(conn, QStringLiteral("Insert Into ") + digits + QStringLiteral(" Values (%1)").arg(d));
    Exec(conn, QStringLiteral("Create Table ") + mid + QStringLiteral(" ([ID] Integer, [Cust] Integer, [Amount] Double)"));
    // 20,000 rows: four digits and a doubling.
    Exec(conn, QStringLiteral("Insert Into ") + mid +
                   QStringLiteral(" Select a.D + b.D * 10 + c.D * 100 + d.D * 1000 + e.D * 10000, a.D * 3 + c.D, "
                                  "a.D * 1.5 + d.D From ") +
                   digits + QStringLiteral(" As a, ") + digits + QStringLiteral(" As b, ") + digits + QStringLiteral(" As c, ") +
                   digits + QStringLiteral(" As d, ") + digits + QStringLiteral(" As e Where e.D < 2"));
    ASSERT_EQ(Count(conn, prefix_ + Q("Mid")), kRows);
    queryRows_ = tl::svExecSQLValue(conn, QStringLiteral("Select Count(*) From ") + mid + QStringLiteral(" Where ") +
                                              Q(kQueryCriteria))
                     .ToLongLong();
    ASSERT_GT(queryRows_, 0);
    ASSERT_LT(queryRows_, kRows);
    tl::svCloseDB(conn);
  }
  void TearDown() override {
    if (GetParam() == Store::MariaDB && !prefix_.isEmpty()) {
      if (std::shared_ptr<tl::ado::Connection> conn = OpenStore(Store::MariaDB, QString())) {
        const QString longSource = Q(kLongSource);
        for (const QString& source : {Q("Mid"), longSource})
          for (const QString& v : {ResultOf(Command::SavedQuery, source), ResultOf(Command::SavedQuery, source) + Q("(1)")})
            (void)tl::svExecSQL(conn, QStringLiteral("Drop View If Exists ") + tl::SqlName(prefix_ + v));
        const int limit = tl::clsDBIConnections::o(conn)->MaxTableNameLength();
        QStringList tables{Q("Digits"), Q("Mid"), longSource, ResultOf(Command::Named),
                           (prefix_ + ResultOf(Command::Named)).left(limit - 3).mid(prefix_.size()) + Q("(1)")};
        for (const QString& source : {Q("Mid"), longSource})
          tables << ResultOf(Command::Sort, source) << ResultOf(Command::Sort, source) + Q("(1)")
                 << ResultOf(Command::Duplicate, source) << ResultOf(Command::Duplicate, source).chopped(3) + Q("(2)");
        for (const QString& t : tables) (void)tl::svExecSQL(conn, QStringLiteral("Drop Table If Exists ") + tl::SqlName(prefix_ + t));
        // Work tables of this test a failed check left.
        for (const QString& t : WorkTables(conn)) (void)tl::svExecSQL(conn, QStringLiteral("Drop Table If Exists ") + tl::SqlName(t));
        ForgetRows(conn);
        tl::svCloseDB(conn);
      }
    }
    tl::audit::InstallAuditTrail(nullptr);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }

  static void Exec(const std::shared_ptr<tl::ado::Connection>& conn, const QString& sql) {
    ASSERT_TRUE(tl::svExecSQL(conn, sql)) << sql.toStdString() << ": " << tl::LastErrorText.toStdString();
  }
  static long long Count(const std::shared_ptr<tl::ado::Connection>& conn, const QString& table) {
    return tl::svExecSQLValue(conn, QStringLiteral("Select Count(*) From ") + tl::SqlName(table)).ToLongLong();
  }
  QString Literal(const QString& text) const {
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
  }
  // The audit rows of a name; 0 when the trail has no table yet.
  long long Rows(const std::shared_ptr<tl::ado::Connection>& conn, const QString& table) {
    if (!tl::svTableExists(conn, Q("TallomirAuditTrail"))) return 0;
    return tl::svExecSQLValue(conn, QStringLiteral("Select Count(*) From [TallomirAuditTrail] Where [TableName] = ") + Literal(table))
        .ToLongLong();
  }
  void ForgetRows(const std::shared_ptr<tl::ado::Connection>& conn) {
    if (tl::svTableExists(conn, Q("TallomirAuditTrail")))
      (void)tl::svExecSQL(conn, QStringLiteral("Delete From [TallomirAuditTrail] Where [TableName] Like ") + Literal(prefix_ + Q("%")) +
                                    QStringLiteral(" Or [TableName] Like ") + Literal(Q("svTempT%") + prefix_ + Q("%")));
  }
  // This test's pending audit rows (keyed by work names that hold its prefix).
  QStringList PendingRows(const std::shared_ptr<tl::ado::Connection>& conn) {
    QStringList out;
    if (!tl::svTableExists(conn, Q("TallomirAuditTrail"))) return out;
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn, Q("Select [TableName] From [TallomirAuditTrail] Where [TableName] Like 'svTempT%'"), Q("ReadOnly"));
    if (!rs) return {Q("<the audit trail could not be read>")};
    for (; !rs->IsEOF(); rs->MoveNext()) {
      const QString name = rs->Value(Q("TableName")).ToString();
      if (prefix_.isEmpty() || name.contains(prefix_, Qt::CaseInsensitive)) out << name;
    }
    tl::svCloseRS(rs);
    return out;
  }
  // This test's work tables (on the shared server those whose names hold its prefix).
  QStringList WorkTables(const std::shared_ptr<tl::ado::Connection>& conn) {
    QStringList out;
    std::vector<tl::ado::CatalogTable> all;
    if (!conn->Tables(all).ok()) return {Q("<the catalogue could not be read>")};
    for (const auto& t : all)
      if (t.name.startsWith(Q("svTempT"), Qt::CaseInsensitive) && (prefix_.isEmpty() || t.name.contains(prefix_, Qt::CaseInsensitive)))
        out << t.name;
    return out;
  }

  // The program's next opening, then the check: the command's table (or view) whole with its one
  // audit row, or neither, and no work table. On the server the killed session may still be going
  // away: the opening is repeated until its work is free to be dropped (a bound of 15 s).
  void CheckNeitherOrBoth(const std::string& when, Command command = Command::Sort, const QString& source = Q("Mid")) {
    std::shared_ptr<tl::ado::Connection> conn = OpenStore(GetParam(), path_);
    ASSERT_TRUE(conn) << when;
    // Opened as the program opens it: with its audit trail, which settles the pending rows.
    auto trail = std::make_shared<tl::audit::clsAuditTrail>();
    trail->Initialize(conn, QStringLiteral("work"));
    tl::audit::InstallAuditTrail(trail);
    QElapsedTimer wait;
    wait.start();
    do tl::svDropLeftoverWorkTables(conn);
    while ((!WorkTables(conn).isEmpty() || !PendingRows(conn).isEmpty()) && wait.elapsed() < 15000 &&
           (QThread::msleep(100), true));
    tl::audit::InstallAuditTrail(nullptr);
    EXPECT_EQ(WorkTables(conn), QStringList()) << when;
    EXPECT_EQ(PendingRows(conn).join(Q(", ")).toStdString(), "") << when;
    const QString result = prefix_ + ResultOf(command, source);
    const bool made = tl::svTableExists(conn, result);
    if (made) {
      EXPECT_EQ(Count(conn, result), command == Command::SavedQuery ? queryRows_ : kRows) << when;
      EXPECT_EQ(tl::svIsView(conn, result), command == Command::SavedQuery) << when;
    }
    EXPECT_EQ(Rows(conn, result), made ? 1 : 0) << when << (made ? ": the table without its row" : ": a row without its table");
    EXPECT_EQ(Count(conn, prefix_ + Q("Mid")), kRows) << when;
    if (GetParam() == Store::MariaDB) {
      const bool view = command == Command::SavedQuery;
      (void)tl::svExecSQL(conn, (view ? QStringLiteral("Drop View If Exists ") : QStringLiteral("Drop Table If Exists ")) +
                                    tl::SqlName(result));
      ForgetRows(conn);
    }
    tl::svCloseDB(conn);
  }

  // The command run whole, then killed at each moment: those of the trail, the filing and (for a
  // command with a workbook copy) the workbook step, and on a working database each of its commits.
  void KillAtEveryMoment(Command command) {
    const bool server = GetParam() == Store::MariaDB;
    if (!server) ASSERT_TRUE(killchild::CopyDatabase(base_, path_));
    // A whole run: the table, its row, the workbook step after both.
    ASSERT_EQ(RunChild(command, GetParam(), path_, prefix_, KillAt::Nowhere), 0) << "the whole run failed";
    long long commits = 0;
    if (!server) commits = QString::fromLatin1(ReadFile(path_ + Q(".commits"))).toLongLong();
    CheckNeitherOrBoth(Words(KillAt::Nowhere), command);
    if (!server) EXPECT_GT(commits, 1);

    int cutShort = 0;
    std::vector<KillAt> moments{KillAt::BeforeTheRow, KillAt::AfterTheRow, KillAt::InTheFiling};
    if (server) moments.push_back(KillAt::AfterTheRename);
    if (command != Command::Duplicate) moments.push_back(KillAt::InTheWorkbook);
    for (const KillAt at : moments) {
      if (!server) ASSERT_TRUE(killchild::CopyDatabase(base_, path_));
      const int end = RunChild(command, GetParam(), path_, prefix_, at);
      EXPECT_EQ(end, -SIGKILL) << Words(at);
      if (end == -SIGKILL) ++cutShort;
      CheckNeitherOrBoth(Words(at), command);
    }
    // Every commit of the run on a working database, the work table's and the rename's among them.
    for (long long k = 1; k <= commits; ++k) {
      ASSERT_TRUE(killchild::CopyDatabase(base_, path_));
      const int end = RunChild(command, GetParam(), path_, prefix_, KillAt::Nowhere, k);
      EXPECT_EQ(end, -SIGKILL) << "commit " << k;
      if (end == -SIGKILL) ++cutShort;
      CheckNeitherOrBoth("killed at commit " + std::to_string(k), command);
    }
    EXPECT_GE(cutShort, static_cast<int>(moments.size()));
  }

  QString base_, path_, prefix_;
  long long queryRows_ = 0;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
};

TEST_P(LineageKillTest, AStopAtAnyMomentLeavesTheResultWithItsRowOrNeither) { KillAtEveryMoment(Command::Sort); }

// Duplicate Table: the copy comes with its "Duplicate of" row, or neither does.
TEST_P(LineageKillTest, AStopAtAnyMomentOfADuplicateTableLeavesTheCopyWithItsRowOrNeither) {
  KillAtEveryMoment(Command::Duplicate);
}

// A query saved as a view: the view comes with its row, or neither does; on the server a work
// view a stop left is dropped at the next opening.
TEST_P(LineageKillTest, AStopAtAnyMomentOfASavedQueryLeavesTheViewWithItsRowOrNeither) {
  KillAtEveryMoment(Command::SavedQuery);
}

// The opening of a server database settles what stopped sessions left, by the keys of their
// pending rows: a work table still there goes with its row; a result renamed before its row was
// made final gets its row final; a pending row with neither goes. A session that still runs
// keeps its work table and its pending row, a user's tables stay, and so does a row of a name
// nothing recorded as pending (the name a dead session's work table would be read back as
// included: nothing is guessed from a name).
TEST_P(LineageKillTest, TheOpeningOfAServerDatabaseSettlesWhatAStoppedResultLeftByItsKey) {
  if (GetParam() != Store::MariaDB) GTEST_SKIP() << "a working database puts a result and its row in place in one transaction";
  std::shared_ptr<tl::ado::Connection> conn = OpenStore(Store::MariaDB, QString());
  ASSERT_TRUE(conn);
  auto trail = std::make_shared<tl::audit::clsAuditTrail>();
  trail->Initialize(conn, QStringLiteral("work"));
  tl::audit::InstallAuditTrail(trail);
  const QString mid = prefix_ + Q("Mid");
  const QString notRenamed = prefix_ + Q(kLongNamed);
  const QString renamed = prefix_ + Q("Renamed. With a long name of many words");
  const QString neither = prefix_ + Q("Neither");
  const QString guessed = prefix_ + Q("Guessed");
  const QString userTable = Q("svTempT") + prefix_ + Q("Mine");
  QString workNotRenamed, workRenamed, workNeither, workGuessed;
  {
    // A session that wrote its pending rows, then stopped: before one rename, after another.
    std::shared_ptr<tl::ado::Connection> other = OpenStore(Store::MariaDB, QString());
    ASSERT_TRUE(other);
    workNotRenamed = tl::svWorkTableName(other, notRenamed);
    tl::svSelectInto(other, mid, workNotRenamed);
    workRenamed = tl::svWorkTableName(other, renamed);
    tl::svSelectInto(other, mid, renamed);
    workNeither = tl::svWorkTableName(other, neither);
    // A work table without a pending row, whose name reads back as a name that has a row.
    workGuessed = tl::svWorkTableName(other, guessed);
    tl::svSelectInto(other, mid, workGuessed);
    ASSERT_EQ(tl::LastErrorNumber, 0) << tl::LastErrorText.toStdString();
    tl::svCloseDB(other);
  }
  ASSERT_NE(workRenamed, workNeither);
  ASSERT_TRUE(trail->RecordPendingResult(workNotRenamed, notRenamed, mid, QString(), Q("Copy of %1")));
  ASSERT_TRUE(trail->RecordPendingResult(workRenamed, renamed, mid, QString(), Q("Copy of %1")));
  ASSERT_TRUE(trail->RecordPendingResult(workNeither, neither, mid, QString(), Q("Copy of %1")));
  ASSERT_TRUE(trail->RecordResultTable(guessed, mid, QString(), Q("Copy of %1")));
  // Readers pass over pending rows.
  EXPECT_FALSE(trail->GetTableRow(renamed, false));
  EXPECT_FALSE(trail->GetTableRow(workRenamed, false));
  // This session's own work stays while it runs, with its pending row, and so does a user's table.
  const QString running = tl::svWorkTableName(conn, prefix_ + Q("Other"));
  Exec(conn, QStringLiteral("Create Table ") + tl::SqlName(running) + QStringLiteral(" ([N] Integer)"));
  ASSERT_TRUE(trail->RecordPendingResult(running, prefix_ + Q("Other"), mid, QString(), Q("Copy of %1")));
  Exec(conn, QStringLiteral("Create Table ") + tl::SqlName(userTable) + QStringLiteral(" ([N] Integer)"));
  std::shared_ptr<tl::ado::Connection> next = OpenStore(Store::MariaDB, QString());
  ASSERT_TRUE(next);
  trail->Initialize(next, QStringLiteral("work"));
  QElapsedTimer wait;
  wait.start();
  do tl::svDropLeftoverWorkTables(next);
  while (PendingRows(next).size() > 1 && wait.elapsed() < 15000 && (QThread::msleep(100), true));
  EXPECT_FALSE(tl::svTableExists(next, workNotRenamed));
  EXPECT_FALSE(tl::svTableExists(next, notRenamed));
  EXPECT_EQ(Rows(next, notRenamed), 0);
  EXPECT_TRUE(tl::svTableExists(next, renamed));
  EXPECT_EQ(Rows(next, renamed), 1);
  const std::optional<tl::audit::AuditRow> row = trail->GetTableRow(renamed, false);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Parent1, mid);
  EXPECT_TRUE(row->Comments.isEmpty());
  EXPECT_TRUE(row->Description.endsWith(Q("Copy of ") + mid)) << row->Description.toStdString();
  EXPECT_EQ(Rows(next, neither), 0);
  EXPECT_FALSE(tl::svTableExists(next, workGuessed));
  EXPECT_EQ(Rows(next, guessed), 1) << "a row removed by a name read back from a work name";
  EXPECT_EQ(PendingRows(next).join(Q(", ")).toStdString(), running.toStdString());
  EXPECT_TRUE(tl::svTableExists(next, running));
  EXPECT_TRUE(tl::svTableExists(next, userTable));
  EXPECT_EQ(Count(next, mid), kRows);
  trail->Initialize(conn, QStringLiteral("work"));
  EXPECT_TRUE(trail->DropPendingResult(running));
  for (const QString& t : {running, userTable, renamed}) (void)tl::svExecSQL(conn, QStringLiteral("Drop Table ") + tl::SqlName(t));
  tl::svCloseDB(next);
  tl::audit::InstallAuditTrail(nullptr);
  tl::svCloseDB(conn);
}

// On the server, a result whose RENAME waits for a lock (another session reading its work table)
// and is killed there, for each command, with a source and a result of 50 and more characters
// holding blanks and dots: while it waits no reader finds a row of the result (its row pending,
// its table not there); after the next opening the result is there with its one row, or neither
// is, and nothing pending or under a work name stays.
TEST_P(LineageKillTest, AResultKilledWhileItsRenameWaitsForAReaderIsNeverSeenApartFromItsRow) {
  if (GetParam() != Store::MariaDB) GTEST_SKIP() << "a working database puts a result and its row in place in one transaction";
  const QString source = Q(kLongSource);
  {
    std::shared_ptr<tl::ado::Connection> conn = OpenStore(Store::MariaDB, QString());
    ASSERT_TRUE(conn);
    tl::svSelectInto(conn, prefix_ + Q("Mid"), prefix_ + source);
    ASSERT_EQ(tl::LastErrorNumber, 0) << tl::LastErrorText.toStdString();
    tl::svCloseDB(conn);
  }
  for (const Command command : {Command::Sort, Command::Duplicate, Command::SavedQuery, Command::Named}) {
    const std::string when = std::string(Words(command)) + " killed while its rename waits";
    const QString result = prefix_ + ResultOf(command, source);
    if (command == Command::Named) ASSERT_GE(result.size(), 50);
    g_pauseDir = FreshDir(QStringLiteral("lineagepause"));
    const pid_t child = StartChild(command, Store::MariaDB, QString(), prefix_, KillAt::PausedBeforeTheRename, 0, source);
    ASSERT_GT(child, 0);
    int ended = -1000;
    const bool announced = WaitForAnnouncement(child, g_pauseDir, 120000, &ended);
    if (!announced) {
      // What the server was doing meanwhile, for the report.
      QString sessions;
      if (std::shared_ptr<tl::ado::Connection> look = OpenStore(Store::MariaDB, QString())) {
        if (std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(
                look, Q("Select Concat(ID, ' ', COMMAND, ' ', TIME, ' ', IFNULL(STATE, ''), ' ', IFNULL(INFO, '')) As L "
                        "From information_schema.PROCESSLIST Where COMMAND <> 'Sleep'"),
                Q("ReadOnly"))) {
          for (; !rs->IsEOF(); rs->MoveNext()) sessions += rs->Value(Q("L")).ToString() + QLatin1Char('\n');
          tl::svCloseRS(rs);
        }
        tl::svCloseDB(look);
      }
      if (ended == -1000) {
        ::kill(child, SIGKILL);
        ended = EndOf(child);
      }
      FAIL() << when << ": the child never reached its rename (end " << ended << ", its output above)\n" << sessions.toStdString();
    }
    const QString work = QString::fromUtf8(ReadFile(g_pauseDir + Q("/work")));
    std::shared_ptr<tl::ado::Connection> reader = OpenStore(Store::MariaDB, QString());
    std::shared_ptr<tl::ado::Connection> watcher = OpenStore(Store::MariaDB, QString());
    ASSERT_TRUE(reader && watcher);
    // The reader holds the work table (a metadata lock until it ends its transaction).
    ASSERT_TRUE(tl::svExecSQL(reader, Q("BEGIN"))) << tl::LastErrorText.toStdString();
    EXPECT_GT(Count(reader, work), 0) << when;
    WriteFile(g_pauseDir + Q("/go"), "go");
    // The child's RENAME waiting, as the server's process list shows it.
    QElapsedTimer wait;
    wait.start();
    bool waiting = false;
    while (!waiting && wait.elapsed() < 30000) {
      waiting = tl::svExecSQLValue(watcher, Q("Select Count(*) From information_schema.PROCESSLIST Where INFO Like 'RENAME TABLE%' "
                                             "And STATE Like '%metadata lock%' And INFO Like ") +
                                                Literal(Q("%") + work + Q("%")))
                    .ToLong() > 0;
      if (!waiting) QThread::msleep(20);
    }
    EXPECT_TRUE(waiting) << when << ": no RENAME of " << work.toStdString() << " waiting in the process list";
    // What every other session sees meanwhile: no row of the result, and no table of it.
    auto trail = std::make_shared<tl::audit::clsAuditTrail>();
    trail->Initialize(watcher, QStringLiteral("work"));
    EXPECT_FALSE(tl::svTableExists(watcher, result)) << when;
    EXPECT_EQ(Rows(watcher, result), 0) << when << ": a row without its table";
    EXPECT_FALSE(trail->GetTableRow(result, false)) << when << ": a reader found a row without its table";
    EXPECT_EQ(PendingRows(watcher).join(Q(", ")).toStdString(), work.toStdString()) << when;
    ::kill(child, SIGKILL);
    EXPECT_EQ(EndOf(child), -SIGKILL) << when;
    // The reader ends a moment later; the next opening settles what the kill left.
    QThread::msleep(300);
    (void)tl::svExecSQL(reader, Q("ROLLBACK"));
    tl::svCloseDB(reader);
    tl::svCloseDB(watcher);
    CheckNeitherOrBoth(when, command, source);
  }
}

// Two programs making the same result at once: both build it, both write their pending rows,
// then both rename. The one that comes second finds the name taken and moves to the next free
// name after it: each keeps its own table with its own one row, and nothing stays pending.
TEST_P(LineageKillTest, TwoProgramsMakingTheSameResultAtOnceEachKeepTheirOwnTableAndRow) {
  if (GetParam() != Store::MariaDB) GTEST_SKIP() << "a working database is written by one program at a time";
  for (const Command command : {Command::Sort, Command::SavedQuery, Command::Named}) {
    const std::string when = std::string(Words(command)) + " made by two programs at once";
    const QString result = prefix_ + ResultOf(command);
    std::vector<pid_t> children;
    std::vector<QString> dirs;
    for (int i = 0; i < 2; ++i) {
      g_pauseDir = FreshDir(QStringLiteral("lineagetwo"));
      dirs.push_back(g_pauseDir);
      children.push_back(StartChild(command, Store::MariaDB, QString(), prefix_, KillAt::PausedBeforeTheRename));
      ASSERT_GT(children.back(), 0);
    }
    for (size_t i = 0; i < dirs.size(); ++i) {
      int ended = -1000;
      EXPECT_TRUE(WaitForAnnouncement(children[i], dirs[i], 120000, &ended)) << when << ": child " << i << " ended " << ended;
      if (ended != -1000) children[i] = -1;  // reaped
    }
    for (const QString& dir : dirs) WriteFile(dir + Q("/go"), "go");
    for (const pid_t child : children)
      if (child > 0) EXPECT_EQ(EndOf(child), 0) << when;
    std::shared_ptr<tl::ado::Connection> conn = OpenStore(Store::MariaDB, QString());
    ASSERT_TRUE(conn);
    // The next free name: "(1)" after the name, shortened before it to the back-end's limit.
    const int limit = tl::clsDBIConnections::o(conn)->MaxTableNameLength();
    const QString second = result.left(limit - 3) + Q("(1)");
    for (const QString& t : {result, second}) {
      EXPECT_TRUE(tl::svTableExists(conn, t)) << when << ": " << t.toStdString();
      EXPECT_EQ(Count(conn, t), command == Command::SavedQuery ? queryRows_ : kRows) << when << ": " << t.toStdString();
      EXPECT_EQ(tl::svIsView(conn, t), command == Command::SavedQuery) << when << ": " << t.toStdString();
      EXPECT_EQ(Rows(conn, t), 1) << when << ": " << t.toStdString();
    }
    EXPECT_EQ(PendingRows(conn).join(Q(", ")).toStdString(), "") << when;
    EXPECT_EQ(WorkTables(conn), QStringList()) << when;
    for (const QString& t : {result, second})
      (void)tl::svExecSQL(conn, (command == Command::SavedQuery ? QStringLiteral("Drop View If Exists ") : QStringLiteral("Drop Table If Exists ")) +
                                    tl::SqlName(t));
    ForgetRows(conn);
    tl::svCloseDB(conn);
  }
}

// The whole program on the server: a macro's Sort kept and copied to a workbook, stopped by each
// signal at the moments its trace shows (the sort's statement under way, the result put in place,
// the workbook step reading it). Then the result is there with its one audit row, or neither is,
// and the next opening leaves no work table of the run.
TEST_P(LineageKillTest, TheProgramStoppedDuringASortWithItsWorkbookOnTheServerLeavesTheResultWithItsRowOrNeither) {
  if (GetParam() != Store::MariaDB) GTEST_SKIP() << "the working database's run is in test_program_runs (LineageRuns)";
  const QString sorted = prefix_ + Q("MidSorted");
  // The line that renames the work table into the result ("... TO [name]" or "... TO `name`").
  const QRegularExpression renamed(QStringLiteral(" to [\\[`]?") + QRegularExpression::escape(sorted),
                                   QRegularExpression::CaseInsensitiveOption);
  const auto renamedAt = [&renamed](const QString& t) {
    const QRegularExpressionMatch m = renamed.match(t);
    return m.hasMatch() ? t.indexOf(QLatin1Char('\n'), m.capturedEnd()) : qsizetype(-1);
  };
  struct Moment {
    const char* words;
    std::function<bool(const QString&)> reached;
  };
  const std::vector<Moment> moments{
      {"the sort's statement", [](const QString& t) { return t.contains(Q("Sort SQL:")); }},
      {"the result put in place", [&](const QString& t) { return renamedAt(t) >= 0; }},
      {"the workbook step",
       [&](const QString& t) {
         const qsizetype at = renamedAt(t);
         return at >= 0 && t.indexOf(sorted, at) >= 0;
       }},
  };
  int caught = 0;
  for (const Moment& moment : moments) {
    for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
      const std::string when = std::string(moment.words) + ", signal " + std::to_string(sig);
      runs::ProgramSandbox run(Q("lineageprogram"));
      const QString macro = WriteFile(run.work + Q("/sort.tl"),
                                      "' ----- Tallomir Macro\r\nok = tlm.Sort(\"" + (prefix_ + Q("Mid")).toUtf8() +
                                          "\", Array(\"\",\"Cust\"), Array(\"\",\"ID\",\"Cust\",\"Amount\"), True, True)\r\n");
      run.Start({Q("--quit-after-start"), qEnvironmentVariable("TL_MARIADB_CONNSTR"), macro});
      const bool reached = run.WaitFor([&] { return moment.reached(run.Trace()); }, 180000);
      const bool signalled = reached && run.program.state() == QProcess::Running;
      if (signalled) {
        ::kill(static_cast<pid_t>(run.program.processId()), sig);
        ++caught;
      }
      const int status = run.Finish(60000);
      std::shared_ptr<tl::ado::Connection> conn = OpenStore(Store::MariaDB, QString());
      ASSERT_TRUE(conn) << when;
      const bool made = tl::svTableExists(conn, sorted);
      std::printf("[          ] %s: %s, status %d, %s\n", when.c_str(), signalled ? "stopped" : "not caught", status,
                  made ? "the result and its row" : "no result");
      tl::svCloseDB(conn);
      CheckNeitherOrBoth(when + "\n" + run.output.toStdString());
    }
  }
  EXPECT_GE(caught, 6);
}

INSTANTIATE_TEST_SUITE_P(Stores, LineageKillTest, ::testing::Values(Store::Sqlite, Store::MariaDB),
                         [](const ::testing::TestParamInfo<Store>& info) {
                           return std::string(info.param == Store::Sqlite ? "Sqlite" : "MariaDB");
                         });

}  // namespace
}  // namespace tltest
