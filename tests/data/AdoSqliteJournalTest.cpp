// A table made by one statement on a working database is written past the write-ahead log (the
// rollback journal for that statement) when the connection is the only one on the file; the log
// comes back after it, a failure or a kill leaves no part of the table, and recordsets of the
// connection read on.
#include "data/ado/Ado.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteWriteback.h"
#include "data/ado/StatementPoll.h"

#include "support/EndlessRows.h"
#include "support/TestEnv.h"
#include "TestText.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace tl;
using namespace tl::ado;

namespace {

constexpr int kJournalSourceRows = 4000;

// The result: about 4000 rows of 200-character texts, some 900 KB of pages.
const QString kJournalMakeResult = QStringLiteral("SELECT [n], [s] INTO [Result] FROM [Src]");

class AdoSqliteJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetLargeResultJournalBytes(0);
    path_ = tltest::FreshDir(Q("adojournal")) + Q("/work.db");
    ASSERT_TRUE(CreateSqliteDatabase(path_).ok());
    conn_ = Connection::Create();
    ASSERT_TRUE(conn_->Open(path_).ok()) << conn_->LastError().description.toStdString();
    Run(conn_, QStringLiteral("CREATE TABLE [Src] ([n] LONG, [s] MEMO)"));
    const QByteArray fill = QStringLiteral(
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                                "INSERT INTO \"Src\" SELECT x, printf('%0200d', x) FROM c")
                                .arg(kJournalSourceRows)
                                .toUtf8();
    ASSERT_EQ(sqlite3_exec(SqliteHandle(*conn_), fill.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // The log's frames so far are copied into the file, so that the log's size afterwards tells
    // what the statement wrote into it.
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(SqliteHandle(*conn_), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr),
              SQLITE_OK);
  }
  void TearDown() override {
    if (conn_) conn_->Close();
    SetLargeResultJournalBytes(previous_);
  }
  static void Run(const std::shared_ptr<Connection>& c, const QString& sql) {
    long long n = 0;
    const AdoError e = c->Execute(sql, &n);
    ASSERT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
  }
  long long Count(const char* table) const {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
    if (sqlite3_prepare_v2(SqliteHandle(*conn_), sql.constData(), -1, &st, nullptr) != SQLITE_OK) return -1;
    const long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }
  QByteArray Pragma(const char* sql) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(SqliteHandle(*conn_), sql, -1, &st, nullptr) != SQLITE_OK) return {};
    QByteArray answer;
    if (sqlite3_step(st) == SQLITE_ROW) answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return answer;
  }
  qint64 LogBytes() const { return QFileInfo(path_ + Q("-wal")).size(); }

  long long previous_ = 0;
  QString path_;
  std::shared_ptr<Connection> conn_;
};

// What each case leaves: whether the table's pages went past the log, and the log back either way.
TEST_F(AdoSqliteJournal, ATableMadeAloneSkipsTheLogAndAnyOtherConnectionKeepsIt) {
  struct Case {
    const char* what;
    bool otherConnection;  // another connection has the file open
    bool readUnderWay;     // a read of this connection is part-way through its rows
    long long threshold;   // LargeResultJournalBytes
    bool pastTheLog;
  };
  const Case cases[] = {
      {"alone", false, false, 0, true},
      {"another connection on the file", true, false, 0, false},
      {"a read under way", false, true, 0, false},
      {"a database smaller than the threshold", false, false, 1LL << 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLargeResultJournalBytes(c.threshold);
    sqlite3* other = nullptr;
    if (c.otherConnection) {
      ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path_).constData(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::shared_ptr<Recordset> reading;
    if (c.readUnderWay) {
      ASSERT_TRUE(conn_->OpenRecordset(Q("SELECT [n] FROM [Src]"), adOpenForwardOnly, adLockReadOnly, adUseServer, reading).ok());
      ASSERT_FALSE(reading->IsEOF());
    }
    const long long writeOutsBefore = WritebackStarts();
    Run(conn_, kJournalMakeResult);
    EXPECT_EQ(Count("Result"), kJournalSourceRows);
    // Past the log, the statement started the file's write-out as it went; through the log it
    // has nothing to start (the log is synced by its checkpoint).
    if (c.pastTheLog)
      EXPECT_GT(WritebackStarts(), writeOutsBefore);
    else
      EXPECT_EQ(WritebackStarts(), writeOutsBefore);
    if (reading) {
      // The read goes on where it was.
      ASSERT_TRUE(reading->MoveNext().ok());
      EXPECT_EQ(reading->Value(0).ToLongLong(), 2);
      reading->Close();
    }
    if (other) sqlite3_close(other);
    // Past the log: the log holds at most the few pages the switch back wrote; through it: the
    // table's 900 KB of pages.
    if (c.pastTheLog)
      EXPECT_LT(LogBytes(), 64 * 1024);
    else
      EXPECT_GT(LogBytes(), 500 * 1024);
    EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
    EXPECT_EQ(Pragma("PRAGMA synchronous"), QByteArray("1"));  // NORMAL again
    Run(conn_, Q("DROP TABLE [Result]"));
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(SqliteHandle(*conn_), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr),
              SQLITE_OK);
  }
}

// A table's rebuild (a column's type changed) copies every row: the copy goes past the log too,
// and a rebuild inside a transaction of the caller's keeps the log.
TEST_F(AdoSqliteJournal, ARebuildSkipsTheLogUnlessATransactionIsOpen) {
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "inside a transaction" : "alone");
    if (inTransaction) ASSERT_TRUE(conn_->BeginTrans().ok());
    Run(conn_, inTransaction ? Q("ALTER TABLE [Src] ALTER COLUMN [s] TEXT(255)") : Q("ALTER TABLE [Src] ALTER COLUMN [s] MEMO"));
    if (inTransaction) ASSERT_TRUE(conn_->CommitTrans().ok());
    EXPECT_EQ(Count("Src"), kJournalSourceRows);
    EXPECT_EQ(Count("Src WHERE length(s) = 200"), kJournalSourceRows);
    if (inTransaction)
      EXPECT_GT(LogBytes(), 500 * 1024);
    else
      EXPECT_LT(LogBytes(), 64 * 1024);
    EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
    EXPECT_EQ(Pragma("PRAGMA integrity_check"), QByteArray("ok"));
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(SqliteHandle(*conn_), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr),
              SQLITE_OK);
  }
}

// A rebuild goes past the log from a quarter of the large-result size (its copy is the whole
// table, which the log would hold and its checkpoint write again), and the connection's
// secure-delete setting is as it was afterwards. (Whether the old table's pages are zeroed is
// measured in the file by tests/columns/FreedPagesTest.cpp.)
TEST_F(AdoSqliteJournal, ARebuildSkipsTheLogFromAQuarterOfTheSize) {
  const long long fileBytes = QFileInfo(path_).size();
  const QByteArray secureDelete = Pragma("PRAGMA secure_delete");
  for (const auto& [threshold, pastTheLog] : {std::pair{2 * fileBytes, true}, std::pair{5 * fileBytes, false}}) {
    SCOPED_TRACE(pastTheLog ? "past the log" : "under the log");
    SetLargeResultJournalBytes(threshold);
    const long long pagesBefore = QByteArray(Pragma("PRAGMA page_count")).toLongLong();
    Run(conn_, pastTheLog ? Q("ALTER TABLE [Src] ALTER COLUMN [s] TEXT(255)") : Q("ALTER TABLE [Src] ALTER COLUMN [s] MEMO"));
    EXPECT_EQ(Count("Src WHERE length(s) = 200"), kJournalSourceRows);
    if (pastTheLog) EXPECT_LT(LogBytes(), 64 * 1024);
    else EXPECT_GT(LogBytes(), 500 * 1024);
    // The freed pages of the old table stay free: the file grew by the copy alone.
    EXPECT_GE(QByteArray(Pragma("PRAGMA freelist_count")).toLongLong(), pagesBefore / 2);
    EXPECT_EQ(Pragma("PRAGMA secure_delete"), secureDelete);
    EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
    EXPECT_EQ(Pragma("PRAGMA integrity_check"), QByteArray("ok"));
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(SqliteHandle(*conn_), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(SqliteHandle(*conn_), "VACUUM", nullptr, nullptr, nullptr), SQLITE_OK) << Pragma("SELECT 1").constData();
  }
}

TEST_F(AdoSqliteJournal, AFailedStatementLeavesNoTableAndTheLogBack) {
  // Row 3000 cannot be converted: the statement fails after most rows were written.
  long long n = 0;
  const AdoError e =
      conn_->Execute(Q("SELECT CLng(IIf([n] < 3000, [n], 'x')) AS [v], [s] INTO [Result] FROM [Src]"), &n);
  EXPECT_FALSE(e.ok());
  EXPECT_EQ(Count("sqlite_schema WHERE name = 'Result'"), 0);
  EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
  EXPECT_EQ(Pragma("PRAGMA integrity_check"), QByteArray("ok"));
  EXPECT_FALSE(QFileInfo::exists(path_ + Q("-journal")));
  // The connection writes on as before.
  Run(conn_, kJournalMakeResult);
  EXPECT_EQ(Count("Result"), kJournalSourceRows);
}

TEST_F(AdoSqliteJournal, ACancelledStatementLeavesNoTableAndTheLogBack) {
  // Cancel is asked for about 100 ms into the statement, which writes rows without end until it
  // is stopped: every row of Src again for each of the endless rows, read as the outer loop as
  // they come. Rows the poll never stopped end after 30 s.
  tltest::EndlessRows endless(SqliteHandle(*conn_), Q("Endless"), 30000);
  ASSERT_TRUE(endless.Ok());
  ASSERT_EQ(sqlite3_exec(SqliteHandle(*conn_), "CREATE VIEW \"Again\" AS SELECT b.n AS n, b.s AS s FROM Endless e CROSS JOIN Src b",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  int polls = 0;
  const StatementPollFn previous = SetStatementPoll([&polls] { return ++polls >= 1; });
  long long n = 0;
  const AdoError e = conn_->Execute(Q("SELECT [n], [s] INTO [Huge] FROM [Again]"), &n);
  SetStatementPoll(previous);
  EXPECT_EQ(e.number, err::kCancelled) << e.description.toStdString();
  EXPECT_EQ(polls, 1);
  EXPECT_FALSE(endless.GuardPassed());
  EXPECT_EQ(Count("sqlite_schema WHERE name = 'Huge'"), 0);
  EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
  EXPECT_EQ(Pragma("PRAGMA integrity_check"), QByteArray("ok"));
}

// The in-engine copy of a query into an existing table: a stop keeps the first rows of the
// query's order, whole, and the log comes back.
TEST_F(AdoSqliteJournal, AStoppedCopyKeepsItsFirstRowsAndTheLogBack) {
  Run(conn_, Q("CREATE TABLE [Copy] ([n] LONG, [s] MEMO)"));
  long long copied = 0;
  const AdoError e = conn_->CopyQueryWithin(Q("Copy"), Q("SELECT [n], [s] FROM [Src] ORDER BY [n] DESC"), 1000, 1000,
                                            [](long long rows) { return rows < 2000; }, &copied);
  EXPECT_TRUE(e.ok()) << e.description.toStdString();
  EXPECT_EQ(copied, 2000);
  EXPECT_EQ(Count("Copy"), 2000);
  EXPECT_EQ(Count("Copy WHERE n > 2000"), 2000);  // the first 2000 of the query's order
  EXPECT_LT(LogBytes(), 64 * 1024);                // written past the log
  EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
}

TEST_F(AdoSqliteJournal, ARecordsetOpenBeforeTheSwitchReadsAndWritesAfterIt) {
  // Opened, read, and its read released between fetches, as a grid holds it.
  std::shared_ptr<Recordset> grid;
  ASSERT_TRUE(conn_->OpenRecordset(Q("SELECT * FROM [Src]"), adOpenStatic, adLockOptimistic, adUseServer, grid).ok());
  ASSERT_TRUE(grid->Move(99).ok());
  EXPECT_EQ(grid->Value(0).ToLongLong(), 100);
  grid->ReleaseRead();
  Run(conn_, kJournalMakeResult);
  EXPECT_LT(LogBytes(), 64 * 1024);  // the switch was made
  ASSERT_TRUE(grid->MoveFirst().ok());
  ASSERT_TRUE(grid->Move(1999).ok());
  EXPECT_EQ(grid->Value(0).ToLongLong(), 2000);
  ASSERT_TRUE(grid->SetValue(0, Variant(-2000)).ok());
  ASSERT_TRUE(grid->Update().ok());
  grid->ReleaseRead();
  EXPECT_EQ(Count("Src WHERE n = -2000"), 1);
  EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
}

// Called for every row of the child's statement: once enough rows went by for the cache to
// have spilled pages into the file, tells the parent through the pipe and waits to be killed.
void HoldAfterManyRows(sqlite3_context* ctx, int, sqlite3_value** argv) {
  static long long rows = 0;
  if (++rows == 50000) {
    const int fd = *static_cast<const int*>(sqlite3_user_data(ctx));
    const char byte = 'k';
    if (write(fd, &byte, 1) != 1) _exit(4);
    for (;;) pause();
  }
  sqlite3_result_value(ctx, argv[0]);
}

// A child process makes a table and is killed part-way through the statement, under the rollback
// journal and with some of the table's pages in the file: the next connection finds no part of
// the table, the source whole, and the log back.
TEST_F(AdoSqliteJournal, AKillDuringTheStatementLeavesNoTableAndTheLogBack) {
  conn_->Close();
  conn_.reset();
  const qint64 before = QFileInfo(path_).size();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    auto c = Connection::Create();
    long long n = 0;
    if (!c->Open(path_).ok()) _exit(2);
    if (sqlite3_create_function(SqliteHandle(*c), "tl_hold", 1, SQLITE_UTF8, &ready[1], HoldAfterManyRows, nullptr,
                                nullptr) != SQLITE_OK)
      _exit(5);
    // 16 million rows of 200 characters: the function stops it after 50,000 (some 10 MB).
    c->Execute(Q("SELECT a.[n], tl_hold(b.[s]) AS s INTO [Huge] FROM [Src] AS a, [Src] AS b"), &n);
    _exit(3);
  }
  close(ready[1]);
  char byte = 0;
  const ssize_t got = read(ready[0], &byte, 1);
  close(ready[0]);
  const bool journalled = QFileInfo::exists(path_ + Q("-journal"));
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, 1) << "the child ended before the statement was part-way: exit "
                    << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(journalled) << "the statement ran under the log";
  // Pages of the table are in the file: the journal is needed to undo them.
  EXPECT_GT(QFileInfo(path_).size(), before + (1 << 20));

  conn_ = Connection::Create();
  ASSERT_TRUE(conn_->Open(path_).ok());
  EXPECT_EQ(Count("sqlite_schema WHERE name = 'Huge'"), 0);
  EXPECT_EQ(Count("Src"), kJournalSourceRows);
  EXPECT_EQ(Pragma("PRAGMA integrity_check"), QByteArray("ok"));
  EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
  EXPECT_FALSE(QFileInfo::exists(path_ + Q("-journal")));
}

// A run of tables (a split) leaves the log once: every table's pages go past it, the statements
// inside keep the rollback journal, the log is back when the run ends; a run that cannot hold it
// (another connection on the file) leaves each statement journalling on its own.
TEST_F(AdoSqliteJournal, ARunOfTablesLeavesTheLogOnceForAllOfThem) {
  {
    const LargeResultsRun run(conn_);
    ASSERT_TRUE(run.Holding());
    EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("delete"));
    for (const char* table : {"R1", "R2", "R3"}) {
      Run(conn_, QStringLiteral("SELECT [n], [s] INTO [%1] FROM [Src] WHERE [n] Mod 3 <> 0").arg(QLatin1String(table)));
      EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("delete")) << table;
      // A run inside a run holds on as well.
      const LargeResultsRun inner(conn_);
      EXPECT_TRUE(inner.Holding());
    }
    EXPECT_EQ(Count("R3"), kJournalSourceRows - kJournalSourceRows / 3);
  }
  EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
  EXPECT_EQ(Pragma("PRAGMA synchronous"), QByteArray("1"));
  // Three tables of some 600 KB each, none through the log.
  EXPECT_LT(LogBytes(), 64 * 1024);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path_).constData(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    const LargeResultsRun run(conn_);
    EXPECT_FALSE(run.Holding());
    Run(conn_, kJournalMakeResult);
    EXPECT_EQ(Pragma("PRAGMA journal_mode"), QByteArray("wal"));
  }
  sqlite3_close(other);
  EXPECT_EQ(Count("Result"), kJournalSourceRows);
  EXPECT_EQ(Pragma("PRAGMA integrity_check"), QByteArray("ok"));
}

}  // namespace
