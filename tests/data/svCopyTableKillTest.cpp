// A table copied into another working database appears there whole or not at all: the copy runs
// in a child process killed from inside SQLite at each commit of either connection and at rows
// spread over the copy (written under the rollback journal when the target leaves its log for the
// copy, and through the log when it does not); every table of the target must then be as it was or
// as a whole copy leaves it, byte for byte, and the file whole. A whole copy that leaves the log
// writes the table's pages once, into the file (starting their write-out as it goes): the
// target's log stays small.
#include "data/access/DataAccess.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteWriteback.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "support/KillChild.h"
#include "support/TestEnv.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tltest {
namespace {

// The kill moments of a copy, counted over both connections: commits of either, rows the source
// connection writes into the attached target.
killchild::HookState& CopyHooks() {
  static killchild::HookState state;
  return state;
}

// Copies Ledger of `source` into the target file at `target` in a forked child, killed at `at`
// (zeros: the whole copy). What the child counted when it ran to its end; rows -1 when it was
// killed or the copy failed.
killchild::Counts CopyInChild(const QString& source, const QString& target, killchild::Moment at, long long journalBytes) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1};
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    tl::RecordingMessageSink messages;
    tl::SetMessageSink(&messages);
    tl::RecordingStatusSink status;
    tl::SetStatusSink(&status);
    tl::ado::SetLargeResultJournalBytes(journalBytes);
    killchild::Counts result{-1, -1};
    std::shared_ptr<tl::ado::Connection> dst = tl::svOpenDB(target);
    std::shared_ptr<tl::ado::Connection> src = tl::svOpenDB(source);
    if (dst && src) {
      killchild::HookState& state = CopyHooks();
      state.at = at;
      sqlite3_update_hook(tl::ado::SqliteHandle(*src), &killchild::RowWritten, &state);
      for (const auto& c : {src, dst}) sqlite3_commit_hook(tl::ado::SqliteHandle(*c), &killchild::Committing, &state);
      if (tl::svCopyTableToConnection(src, QStringLiteral("Ledger"), dst, QStringLiteral("Ledger"))) result = state.seen;
      tl::svCloseDB(src);
      tl::svCloseDB(dst);
    }
    (void)!write(fds[1], &result, sizeof result);
    _exit(0);
  }
  close(fds[1]);
  killchild::Counts result{-1, -1};
  if (child > 0) {
    if (read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result = {-1, -1};
    int status = 0;
    waitpid(child, &status, 0);
  }
  close(fds[0]);
  return result;
}

QByteArray CopyKillAnswer(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  QByteArray out;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return out;
}

class CopyKillTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    const QString dir = FreshDir(QStringLiteral("copykill"));
    source_ = dir + QStringLiteral("/source.db");
    base_ = dir + QStringLiteral("/target.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(source_).ok());
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base_).ok());
    // 20,000 rows of some 120 bytes (about 2.5 MB of pages); the target holds a table of its own
    // and one of the name the copy asks for, so the copy goes to "Ledger(1)".
    Fill(source_,
         "CREATE TABLE Ledger (ID INTEGER, Amount DOUBLE, Memo VARCHAR(120));"
         "INSERT INTO Ledger WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
         "SELECT i, (i * 37 % 10000) / 10.0, printf('memo %0100d', i) FROM n;");
    Fill(base_, "CREATE TABLE Kept (V INTEGER); INSERT INTO Kept VALUES (1), (2); CREATE TABLE Ledger (X INTEGER);");
  }
  void TearDown() override {
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  static void Fill(const QString& path, const char* sql) {
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(path);
    ASSERT_TRUE(conn);
    sqlite3* db = tl::ado::SqliteHandle(*conn);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    tl::svCloseDB(conn);
  }
  // The journal size the copy leaves the log from: every copy (true), or none (false).
  long long JournalBytes() const { return GetParam() ? 0 : (1LL << 40); }

  QString source_, base_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
};

TEST_P(CopyKillTest, AKillLeavesTheTargetAsItWasOrWhole) {
  const QString path = base_ + QStringLiteral(".run");
  const killchild::Tables before = killchild::DumpTables(base_);
  ASSERT_TRUE(killchild::CopyDatabase(base_, path));
  const killchild::Counts counts = CopyInChild(source_, path, {}, JournalBytes());
  ASSERT_GE(counts.rows, 20000) << "the whole copy failed";
  const killchild::Tables whole = killchild::DumpTables(path);
  ASSERT_TRUE(whole.count(QStringLiteral("Ledger(1)")));
  EXPECT_EQ(whole.at(QStringLiteral("Ledger(1)")).rows, 20000);
  int killed = 0;
  for (const killchild::Moment& m : killchild::Moments(counts)) {
    ASSERT_TRUE(killchild::CopyDatabase(base_, path));
    if (CopyInChild(source_, path, m, JournalBytes()).rows < 0) ++killed;
    const std::string when = "killed at " + (m.row ? "row " + std::to_string(m.row) : "commit " + std::to_string(m.commit));
    // The program's opening: a hot journal rolled back, the log back, the work tables gone.
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(path);
    ASSERT_TRUE(conn) << when;
    EXPECT_EQ(CopyKillAnswer(tl::ado::SqliteHandle(*conn), "PRAGMA integrity_check"), QByteArray("ok")) << when;
    EXPECT_EQ(CopyKillAnswer(tl::ado::SqliteHandle(*conn), "PRAGMA journal_mode"), QByteArray("wal")) << when;
    tl::svCloseDB(conn);
    killchild::ExpectAsBeforeOrWhole(before, whole, killchild::DumpTables(path), when);
  }
  EXPECT_GT(killed, 2);
  QFile::remove(path);
}

TEST_P(CopyKillTest, ACopyThatLeavesTheLogWritesItsPagesOnce) {
  const long long previous = tl::ado::SetLargeResultJournalBytes(JournalBytes());
  std::shared_ptr<tl::ado::Connection> dst = tl::svOpenDB(base_);
  std::shared_ptr<tl::ado::Connection> src = tl::svOpenDB(source_);
  ASSERT_TRUE(dst && src);
  sqlite3* db = tl::ado::SqliteHandle(*dst);
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
  const long long writeOutsBefore = tl::ado::WritebackStarts();
  EXPECT_TRUE(tl::svCopyTableToConnection(src, QStringLiteral("Ledger"), dst, QStringLiteral("Ledger")));
  tl::ado::SetLargeResultJournalBytes(previous);
  // Past the log the copy started the target file's write-out as it went.
  if (GetParam())
    EXPECT_GT(tl::ado::WritebackStarts(), writeOutsBefore);
  else
    EXPECT_EQ(tl::ado::WritebackStarts(), writeOutsBefore);
  EXPECT_EQ(CopyKillAnswer(db, "SELECT count(*) FROM \"Ledger(1)\""), QByteArray("20000"));
  EXPECT_EQ(CopyKillAnswer(db, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'svTempT%'"), QByteArray("0"));
  EXPECT_EQ(CopyKillAnswer(db, "PRAGMA journal_mode"), QByteArray("wal"));
  EXPECT_EQ(CopyKillAnswer(db, "PRAGMA synchronous"), QByteArray("1"));
  EXPECT_EQ(CopyKillAnswer(db, "PRAGMA integrity_check"), QByteArray("ok"));
  // Past the log: only the rename and the switches went through it; through it: the 2.5 MB.
  const qint64 log = QFileInfo(base_ + QStringLiteral("-wal")).size();
  if (GetParam())
    EXPECT_LT(log, 256 * 1024);
  else
    EXPECT_GT(log, 1024 * 1024);
  // The source is left as it was: nothing attached.
  EXPECT_EQ(CopyKillAnswer(tl::ado::SqliteHandle(*src), "SELECT count(*) FROM pragma_database_list WHERE name NOT IN ('main', 'temp')"),
            QByteArray("0"));
  tl::svCloseDB(src);
  tl::svCloseDB(dst);
}

INSTANTIATE_TEST_SUITE_P(Journal, CopyKillTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PastTheLog" : "ThroughTheLog"; });

}  // namespace
}  // namespace tltest
