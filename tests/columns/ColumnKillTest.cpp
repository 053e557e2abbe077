// The column tools that change a table in place leave it whole or as it was: each writer runs in
// a child process (forked from this one), which kills itself (SIGKILL) from inside its row function
// part-way through the rows; the parent then checks the file's integrity and compares the table,
// schema and values, byte for byte with what it was. A full disk part-way through each writer
// leaves the table as it was too: a page limit of the database, and a disk where the database,
// its journal and its log run out of room together (support/FullDiskVfs.h).
#include "columns/CalculatedColumn.h"
#include "columns/ColumnCommands.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/ServerRowRewrite.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/PersonText.h"

#include "support/FullDiskVfs.h"
#include "support/KillChild.h"
#include "support/OdbcTestEnv.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace tltest {
namespace {

constexpr int kKillRows = 20000;

// What each writer of the kill test runs on a table like [Src] (Id, C: text, N: numbers as text).
using ColumnWriter = std::function<bool(const std::shared_ptr<tl::ado::Connection>&, const QString& table)>;
const std::map<QString, ColumnWriter>& ColumnWriters() {
  static const std::map<QString, ColumnWriter> writers{
      {QStringLiteral("Replace"),
       [](const auto& conn, const QString& table) {
         return tl::AdjustColumnCommand(table, QStringLiteral("C"), 11, QStringLiteral("a(.){regexp}<$1>"), conn);
       }},
      {QStringLiteral("PlainReplace"),
       [](const auto& conn, const QString& table) {
         return tl::AdjustColumnCommand(table, QStringLiteral("C"), 11, QStringLiteral("ab{repl}X"), conn);
       }},
      {QStringLiteral("ProperCase"),
       [](const auto& conn, const QString& table) { return tl::AdjustColumnCommand(table, QStringLiteral("C"), 7, QString(), conn); }},
      {QStringLiteral("Convert"),
       [](const auto& conn, const QString& table) {
         return tl::AdjustColumnCommand(table, QStringLiteral("N"), 12, QStringLiteral("Number|12|2"), conn);
       }},
      // The same conversion on a file large enough for its rebuild to go past the log (the
      // rollback journal for the one statement).
      {QStringLiteral("ConvertPastTheLog"),
       [](const auto& conn, const QString& table) {
         const long long previous = tl::ado::SetLargeResultJournalBytes(0);
         const bool ok = tl::AdjustColumnCommand(table, QStringLiteral("N"), 12, QStringLiteral("Number|12|2"), conn);
         tl::ado::SetLargeResultJournalBytes(previous);
         return ok;
       }},
      {QStringLiteral("Calculated"),
       [](const auto& conn, const QString& table) {
         return tl::AddCalculatedColumnCommand(table, QStringLiteral("New"), QStringLiteral("Text"), QStringLiteral("60"),
                                               QStringLiteral("@regexreplace(C,b,BB)"), conn);
       }},
  };
  return writers;
}

// A status window whose every row's Cancel poll counts the rows: at the row the parent named,
// the process kills itself, as a kill -9 would stop it there.
class KillingStatusSink : public tl::RecordingStatusSink {
 public:
  long long killAt = 0;
  long long rows = 0;
  bool Cancelled() override {
    if (++rows == killAt) {
      std::fputs("KILLING\n", stdout);
      std::fflush(stdout);
      std::raise(SIGKILL);
    }
    return false;
  }
};

// The child's side: runs the writer on the table of the connection, its status window killing the
// process at row killAt (0: never), and prints DONE or FAILED, the polls counted and the messages.
bool RunWriterInChild(const QString& writer, const QString& db, const QString& server, const QString& table, long long killAt) {
  tl::RecordingMessageSink messages;
  tl::SetMessageSink(&messages);
  KillingStatusSink status;
  status.killAt = killAt;
  tl::SetStatusSink(&status);
  // A working database by its path, or a server by its connection string and a table of its own.
  if (!server.isEmpty()) OdbcTestEnv::Get();
  std::shared_ptr<tl::ado::Connection> conn = server.isEmpty() ? tl::svOpenDB(db) : tl::svOpenDB(QString(), server);
  if (!conn) {
    std::printf("FAILED\nmessage: %s\n", tl::LastErrorText.toUtf8().constData());
    std::fflush(stdout);
    return false;
  }
  const bool ok = ColumnWriters().at(writer)(conn, table);
  std::fputs(ok ? "DONE\n" : "FAILED\n", stdout);
  std::printf("POLLS %lld\n", status.rows);
  for (const auto& m : messages.calls) std::printf("message: %s\n", m.prompt.toUtf8().constData());
  std::fflush(stdout);
  tl::svCloseDB(conn);
  tl::SetStatusSink(nullptr);
  tl::SetMessageSink(nullptr);
  return ok;
}

// The server test's child, started as a process of its own: runs the writer named in
// TL_COLUMNS_CHILD on the server TL_COLUMNS_SERVER (or the database TL_COLUMNS_DB).
TEST(ColumnKillChild, Run) {
  const QString writer = qEnvironmentVariable("TL_COLUMNS_CHILD");
  if (writer.isEmpty()) GTEST_SKIP() << "runs only as the kill test's child";
  EXPECT_TRUE(RunWriterInChild(writer, qEnvironmentVariable("TL_COLUMNS_DB"), qEnvironmentVariable("TL_COLUMNS_SERVER"),
                               qEnvironmentVariable("TL_COLUMNS_TABLE", QStringLiteral("Src")),
                               qEnvironmentVariable("TL_COLUMNS_KILL_AT").toLongLong()));
}

// The engine's own view of the file: the schema and every value of [Src] with its storage class,
// in row order; "integrity: ..." first.
QByteArray DumpDatabase(const QString& path) {
  QByteArray out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open";
  }
  auto run = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
      out += QByteArray("error: ") + sqlite3_errmsg(db) + '\n';
      return;
    }
    // Appended in place: a dump runs after every kill, and a string made per value cost more
    // than the writer's run did.
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        out += char('0' + sqlite3_column_type(st, i));
        out += ':';
        const char* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(st, i));
        if (const int n = sqlite3_column_bytes(st, i); n > 0) out.append(bytes, n);
        out += '|';
      }
      out += '\n';
    }
    sqlite3_finalize(st);
  };
  out += "integrity: ";
  run("PRAGMA integrity_check");
  run("SELECT type, name, sql FROM sqlite_schema ORDER BY type, name");
  run("SELECT rowid, * FROM \"Src\" ORDER BY rowid");
  sqlite3_close(db);
  return out;
}

class ColumnKillTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The database every test starts from, made once for the suite (closed, so the file holds it
  // all) and copied afresh for each test.
  static void SetUpTestSuite() {
    made_ = FreshDir(QStringLiteral("columnkillsource")) + QStringLiteral("/source.db");
    if (!tl::ado::CreateSqliteDatabase(made_).ok()) return;
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(made_);
    if (!conn) return;
    auto exec = [&conn](const QString& sql) { return tl::svExecSQL(conn, sql); };
    bool ok = exec(QStringLiteral("Create Table [Digits] ([D] Integer)"));
    for (int d = 0; d < 10; ++d) ok = ok && exec(QStringLiteral("Insert Into [Digits] Values (%1)").arg(d));
    ok = ok && exec(QStringLiteral("Create Table [Src] ([Id] Integer, [C] VarChar(60), [N] VarChar(20))"));
    // 20,000 rows: every one changed by each writer.
    ok = ok && exec(QStringLiteral("Insert Into [Src] Select Id, 'abc row ' & Id & ' ab AB cab', (Id * 1.2345) & '' From "
                                   "(Select a.D + b.D * 10 + c.D * 100 + d.D * 1000 + e.D * 10000 + 1 As Id From [Digits] "
                                   "As a, [Digits] As b, [Digits] As c, [Digits] As d, [Digits] As e) As q Where Id <= %1")
                        .arg(kKillRows));
    madeOk_ = ok && tl::svExecSQLValue(conn, QStringLiteral("Select Count(*) From [Src]")).ToLongLong() == kKillRows;
    tl::svCloseDB(conn);
  }
  void SetUp() override {
    previousMessages_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    ASSERT_TRUE(madeOk_) << "the source database was not made: " << tl::LastErrorText.toStdString();
    path_ = FreshDir(QStringLiteral("columnkill")) + QStringLiteral("/work.db");
    ASSERT_TRUE(killchild::CopyDatabase(made_, path_));
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    ASSERT_EQ(tl::svExecSQLValue(conn_, QStringLiteral("Select Count(*) From [Src]")).ToLongLong(), kKillRows);
  }
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousMessages_);
  }

  // Runs the writer in a forked child (no database open here) that kills itself at row killAt
  // (0: never); answers its output, and its exit status as -1 when a signal ended it.
  QByteArray RunChild(const QString& writer, long long killAt, int* exitStatus) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[1]);
      const bool ok = RunWriterInChild(writer, path_, QString(), QStringLiteral("Src"), killAt);
      std::fflush(stdout);
      std::fflush(stderr);
      _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; child > 0 && (n = read(fds[0], buffer, sizeof buffer)) != 0;)
      if (n > 0) out.append(buffer, n);
      else if (errno != EINTR) break;
    close(fds[0]);
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child) return out + "the child did not run";
    *exitStatus = WIFSIGNALED(status) ? -1 : WEXITSTATUS(status);
    return out;
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousMessages_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  std::shared_ptr<tl::ado::Connection> conn_;
  QString path_;
  static inline QString made_;
  static inline bool madeOk_ = false;
};

TEST_P(ColumnKillTest, AKilledWriterLeavesTheTableAsItWas) {
  const QString writer = QString::fromLatin1(GetParam());
  tl::svCloseDB(conn_);
  conn_.reset();
  const QByteArray before = DumpDatabase(path_);
  ASSERT_TRUE(before.startsWith("integrity: 3:ok|")) << before.left(200).toStdString();
  for (const double part : {0.1, 0.5, 0.95}) {
    const long long at = static_cast<long long>(kKillRows * part);
    int status = 0;
    const QByteArray out = RunChild(writer, at, &status);
    ASSERT_TRUE(out.contains("KILLING")) << writer.toStdString() << " at " << at << ": " << out.toStdString();
    EXPECT_EQ(status, -1) << out.toStdString();
    const QByteArray after = DumpDatabase(path_);
    EXPECT_TRUE(after == before) << writer.toStdString() << " killed at row " << at << ":\n"
                                 << after.left(600).toStdString();
  }
  // A whole run changes the table: the kills above were caught with work half-done.
  int status = 0;
  const QByteArray out = RunChild(writer, 0, &status);
  EXPECT_TRUE(out.contains("DONE")) << out.toStdString();
  const QByteArray whole = DumpDatabase(path_);
  EXPECT_TRUE(whole.startsWith("integrity: 3:ok|"));
  EXPECT_NE(whole, before);
}

// SQLite refuses every page past max_page_count ("database or disk is full"): each writer is
// stopped part-way by a disk that fills, answers False with the message, and leaves the table.
TEST_P(ColumnKillTest, AFullDiskLeavesTheTableAsItWas) {
  const QString writer = QString::fromLatin1(GetParam());
  // Proper case writes texts of the same length into the pages they are on: the file does not
  // grow, so the page limit never stops it (its log would fill a real disk; the kill test covers
  // its transaction).
  if (writer == QLatin1String("ProperCase")) GTEST_SKIP() << "the file does not grow";
  sqlite3* db = tl::ado::SqliteHandle(*conn_);
  ASSERT_TRUE(db);
  const long long pages = tl::svExecSQLValue(conn_, QStringLiteral("PRAGMA page_count")).ToLongLong();
  ASSERT_GT(pages, 0);
  // Checkpointed first, so the dump below reads the same file the writer changes.
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
  const QByteArray before = DumpDatabase(path_);
  const QByteArray limit = "PRAGMA max_page_count = " + QByteArray::number(pages + 8);
  ASSERT_EQ(sqlite3_exec(db, limit.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  messages_.calls.clear();
  EXPECT_FALSE(ColumnWriters().at(writer)(conn_, QStringLiteral("Src")));
  ASSERT_FALSE(messages_.calls.empty());
  EXPECT_TRUE(messages_.calls.back().prompt.contains(QStringLiteral("full"))) << messages_.calls.back().prompt.toStdString();
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA max_page_count = 1073741823", nullptr, nullptr, nullptr), SQLITE_OK);
  tl::svCloseDB(conn_);
  conn_.reset();
  EXPECT_TRUE(DumpDatabase(path_) == before) << writer.toStdString();
  // With room again the same writer runs whole.
  conn_ = tl::svOpenDB(path_);
  ASSERT_TRUE(conn_);
  EXPECT_TRUE(ColumnWriters().at(writer)(conn_, QStringLiteral("Src")));
}

// The disk itself fills: the log the change writes runs out of room (after a few pages, and
// part-way through the rows), and whatever the writer does afterwards must leave the table.
TEST_P(ColumnKillTest, ADiskThatFillsLeavesTheTableAsItWas) {
  const QString writer = QString::fromLatin1(GetParam());
  tl::svCloseDB(conn_);
  conn_.reset();
  const QByteArray before = DumpDatabase(path_);
  ASSERT_TRUE(before.startsWith("integrity: 3:ok|")) << before.left(200).toStdString();
  for (const long long room : {24LL * 1024, 400LL * 1024}) {
    const std::string when = writer.toStdString() + " with " + std::to_string(room / 1024) + " KB free";
    {
      fulldisk::ScopedFullDisk disk;
      std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(path_);
      ASSERT_TRUE(conn) << tl::LastErrorText.toStdString();
      disk.Allow(room);
      messages_.calls.clear();
      tl::LastErrorText.clear();
      EXPECT_FALSE(ColumnWriters().at(writer)(conn, QStringLiteral("Src"))) << when;
      EXPECT_GT(disk.Refusals(), 0) << when;
      ASSERT_FALSE(messages_.calls.empty()) << when;
      EXPECT_TRUE(messages_.calls.back().prompt.contains(QStringLiteral("full")))
          << when << ": " << messages_.calls.back().prompt.toStdString();
      // A macro reads the failure afterwards (tlm.LastErrorMessage): it is what the box said.
      EXPECT_FALSE(tl::LastErrorText.isEmpty()) << when;
      EXPECT_TRUE(messages_.calls.back().prompt.contains(tl::LastErrorText))
          << when << ": " << tl::LastErrorText.toStdString() << " / " << messages_.calls.back().prompt.toStdString();
      disk.Unlimited();
      tl::svCloseDB(conn);
    }
    EXPECT_TRUE(DumpDatabase(path_) == before) << when;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, ColumnKillTest, ::testing::Values("Replace", "ProperCase", "Convert", "ConvertPastTheLog",
                                                                           "Calculated"));

// Duplicate Column on a working database, killed from inside SQLite at each commit and at rows
// spread over its copy (support/KillChild.h): the table as it was or with the whole copy, never an
// empty or half-filled column.
TEST(ColumnDuplicateKill, AKilledDuplicateLeavesNoPartOfTheColumn) {
  tl::RecordingMessageSink messages;
  tl::MessageSink* previous = tl::SetMessageSink(&messages);
  const QString base = FreshDir(QStringLiteral("duplicatekill")) + QStringLiteral("/base.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base).ok());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(base.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Src (Id INTEGER, C VARCHAR(60));"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                           "INSERT INTO Src SELECT i, 'row ' || i FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const int killed = killchild::KillAtEveryMoment(base, [](const std::shared_ptr<tl::ado::Connection>& conn) {
    return tl::DuplicateColumnCommand(QStringLiteral("Src"), QStringLiteral("C"), conn);
  });
  EXPECT_GT(killed, 2);
  tl::SetMessageSink(previous);
}

// ---- On a MariaDB/MySQL server ----------------------------------------------------------------
// The server's Alter Table commits by itself: the conversion and the calculated column change a
// copy of the table and swap it in whole. A child killed part-way through each writer's rows
// leaves the table as it was (its type and every value); a refused conversion leaves it too.

constexpr int kServerRows = 3000;

class ColumnServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousMessages_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    OdbcTestEnv::Get();
    connStr_ = OdbcTestEnv::MariaDbConnStr();
    if (connStr_.isEmpty()) {
      if (qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "TL_MARIADB_CONNSTR is not set: the MariaDB test server did not start in CI";
      GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server (scripts/mariadb-test-server.sh start)";
    }
    conn_ = tl::svOpenDB(QString(), connStr_);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    ASSERT_TRUE(tl::svIsMySqlServer(conn_));
    // Test processes run in parallel against one database: the table is this process's.
    static int counter = 0;
    table_ = QStringLiteral("tlc%1_%2_Src").arg(QCoreApplication::applicationPid()).arg(++counter);
    MakeTable();
  }
  // The table afresh: always the same columns and rows.
  void MakeTable() {
    Raw(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table_));
    Raw(QStringLiteral("CREATE TABLE `%1` (Id INT%2, C VARCHAR(60), N VARCHAR(20)) ENGINE=InnoDB")
            .arg(table_, keyless_ ? QString() : QStringLiteral(" PRIMARY KEY")));
    // kServerRows rows of ten digits each way; C and N as the working-database kill test has them.
    Raw(QStringLiteral("INSERT INTO `%1` (Id, C, N) SELECT q.Id, CONCAT('abc row ', q.Id, ' ab AB cab'), "
                       "CAST(q.Id * 1.2345 AS CHAR) FROM (SELECT a.d + b.d * 10 + c.d * 100 + e.d * 1000 + 1 AS Id FROM "
                       "(%2) a, (%2) b, (%2) c, (%2) e) q WHERE q.Id <= %3")
            .arg(table_,
                 QStringLiteral("SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
                                "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9"))
            .arg(kServerRows));
  }
  void TearDown() override {
    if (conn_) {
      (void)conn_->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table_));
      tl::svCloseDB(conn_);
    }
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousMessages_);
  }
  void Raw(const QString& sql) {
    const tl::ado::AdoError e = conn_->Execute(sql);
    ASSERT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
  }
  QStringList Rows(const QString& sql) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(conn_, sql, QStringLiteral("ForwardReadOnly"));
    EXPECT_TRUE(rs) << sql.toStdString() << ": " << tl::LastErrorText.toStdString();
    if (!rs) return out;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList cells;
      for (int i = 0; i < rs->FieldCount(); ++i) {
        const tl::Variant v = rs->Value(i);
        cells << (v.IsNull() ? QStringLiteral("NULL") : v.ToString());
      }
      out << cells.join(QLatin1Char('|'));
    }
    tl::svCloseRS(rs);
    return out;
  }
  // The table's columns with their declared types, then every row in key order.
  QStringList Dump() {
    QStringList out = Rows(QStringLiteral("Select COLUMN_NAME, COLUMN_TYPE From information_schema.COLUMNS Where "
                                          "TABLE_SCHEMA = DATABASE() And TABLE_NAME = '%1' Order By ORDINAL_POSITION")
                               .arg(table_));
    out << Rows(QStringLiteral("Select * From [%1] Order By [Id]").arg(table_));
    return out;
  }
  // The next opening's clean-up, until the server has seen a killed session end (its work lock
  // goes with it), at most ten seconds.
  void DropLeftovers() {
    for (int i = 0; i < 100; ++i) {
      tl::svDropLeftoverWorkTables(conn_);
      if (WorkTablesLeft().isEmpty()) return;
      QThread::msleep(100);
    }
  }
  // The work tables of this test's table that are left.
  QStringList WorkTablesLeft() {
    return Rows(QStringLiteral("Select TABLE_NAME From information_schema.TABLES Where TABLE_SCHEMA = DATABASE() And "
                               "TABLE_NAME Like 'svTempT%%' And TABLE_NAME Like '%%%1%%'")
                    .arg(table_));
  }
  QByteArray RunChild(const QString& writer, long long killAt, int* exitStatus) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TL_COLUMNS_CHILD"), writer);
    env.insert(QStringLiteral("TL_COLUMNS_SERVER"), connStr_);
    env.insert(QStringLiteral("TL_COLUMNS_TABLE"), table_);
    env.insert(QStringLiteral("TL_COLUMNS_KILL_AT"), QString::number(killAt));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ColumnKillChild.Run")});
    EXPECT_TRUE(child.waitForFinished(300000));
    *exitStatus = child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
    return child.readAllStandardOutput() + child.readAllStandardError();
  }

  // Runs the writer in a child and kills it (SIGKILL) once it waits to change the table's
  // definition or name: this session holds the table's metadata lock meanwhile (an open
  // transaction that read it). The server would end the dead client's statement once it noticed;
  // here that is done at once (KILL), before the lock goes. Answers whether the child waited.
  bool KillChildWhenItAltersTheTable(const QString& writer) {
    EXPECT_TRUE(conn_->BeginTrans().ok());
    EXPECT_EQ(Rows(QStringLiteral("Select Count(*) From [%1]").arg(table_)).value(0), QString::number(kServerRows));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TL_COLUMNS_CHILD"), writer);
    env.insert(QStringLiteral("TL_COLUMNS_SERVER"), connStr_);
    env.insert(QStringLiteral("TL_COLUMNS_TABLE"), table_);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ColumnKillChild.Run")});
    QString waiting;
    for (int i = 0; i < 600 && waiting.isEmpty() && child.state() != QProcess::NotRunning; ++i) {
      waiting = Rows(QStringLiteral("Select ID From information_schema.PROCESSLIST Where STATE Like '%%metadata lock%%' And "
                                    "INFO Like '%%%1%%' And ID <> CONNECTION_ID()")
                         .arg(table_))
                    .value(0);
      if (waiting.isEmpty()) child.waitForFinished(100);
    }
    if (!waiting.isEmpty()) {
      child.kill();
      child.waitForFinished(60000);
      (void)conn_->Execute(QStringLiteral("KILL CONNECTION ") + waiting);
      // Gone before the lock is: a statement the kill has not reached yet would take the lock.
      for (int i = 0; i < 200; ++i) {
        if (Rows(QStringLiteral("Select Count(*) From information_schema.PROCESSLIST Where ID = ") + waiting).value(0) ==
            QLatin1String("0"))
          break;
        QThread::msleep(50);
      }
    } else {
      child.waitForFinished(300000);
    }
    EXPECT_TRUE(conn_->RollbackTrans().ok());
    return !waiting.isEmpty();
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousMessages_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  bool keyless_ = false;  // MakeTable makes the table without a key
  std::shared_ptr<tl::ado::Connection> conn_;
  QString connStr_;
  QString table_;
};

// The kills and the stops on the server: the same table, a suite of its own, which CTest runs beside
// the conversions (and which the decimal-comma pass of scripts/run-tests.sh leaves out: it compares
// each table with itself).
class ColumnServerKillTest : public ColumnServerTest {};

// The rows of the kept Cancel's table (the Cancel comes after half of them).
constexpr int kKeptCancelRows = 4000;

// After a Cancel that keeps the rows done, the statements that keep them run on the cancellable
// path (they are polled like every statement): the kept Cancel does not stop them, and stays up
// for the caller after them; a new press of Cancel while they run does, and so does a signal's
// stop (in a process of its own: a stop is for good), and then the table stays as it was and no
// work table is left (or none that the next opening's clean-up does not take).
TEST_F(ColumnServerKillTest, TheStatementsAfterAKeptCancelStopOnlyOnANewCancel) {
  enum class Then { Nothing, NewCancel, Signal };
  struct Outcome {
    bool completed = false;
    long failure = 0;
    int pollsAfter = 0;
    bool cancelStillUp = false;
  };
  // The rewrite of big's column C, Cancel pressed after half its rows, then what comes while the
  // statements that keep the rows done run. Those statements are held until the test lets them go:
  // a connection of the test's holds every row of the copy (a transaction that locked them) once
  // the rows are read, so the first of them waits, polled, however fast the server is. A new
  // Cancel or a signal comes at its first poll, and the hold goes once the cancelled call has
  // returned (or at the next poll), before the copy is dropped. With nothing more the hold goes at
  // the second poll: the kept Cancel, up at the first, did not stop the statement.
  const auto rewrite = [this](const QString& big, Then then) {
    Outcome out;
    status_.bCancel = false;
    bool armed = false, done = false;
    std::shared_ptr<tl::ado::Connection> holder = tl::ado::Connection::Create();
    bool holding = false;
    const auto letGo = [&] {
      if (!holding) return;
      const tl::ado::QuietStatements quiet;
      EXPECT_TRUE(holder->RollbackTrans().ok());
      holding = false;
    };
    const tl::ado::StatementPollFn previous = tl::ado::SetStatementPoll([&] {
      if (armed) {
        ++out.pollsAfter;
        // With nothing more, once the kept Cancel has been polled and not obeyed.
        if (done || (then == Then::Nothing && out.pollsAfter >= 2)) letGo();
        if (then == Then::NewCancel && !done) status_.bCancel = done = true;
        if (then == Then::Signal && !done) {
          tl::ado::RequestStop();
          done = true;
        }
      }
      return status_.bCancel || tl::ado::StopRequested();
    });
    const tl::ado::ServerCancelWatch previousWatch = tl::ado::SetServerCancelWatch([&](tl::ado::ServerCancelStep step) {
      if (step == tl::ado::ServerCancelStep::Ended) letGo();
    });
    {
      tl::ServerRowRewrite copy(conn_, big);
      EXPECT_TRUE(copy.Make()) << tl::LastErrorText.toStdString();
      tl::RowRewriteCounts counts;
      long long seen = 0;
      (void)copy.Collect(QStringLiteral("C"), {QStringLiteral("VARCHAR(60)")},
                         [&](const tl::Variant&, std::vector<tl::Variant>& values) {
                           if (++seen == kKeptCancelRows / 2) status_.bCancel = true;  // the person's Cancel
                           values[0] = tl::Variant(QStringLiteral("changed"));
                           return tl::RowRewrite::Write;
                         },
                         counts);
      EXPECT_TRUE(counts.cancelled);
      {
        const tl::ado::QuietStatements quiet;
        EXPECT_TRUE(holder->Open(connStr_).ok());
        EXPECT_TRUE(holder->BeginTrans().ok());
        holding = holder->Execute(QStringLiteral("SELECT COUNT(*) FROM `%1` FOR UPDATE").arg(copy.WorkName())).ok();
        EXPECT_TRUE(holding) << "the copy's rows were not held";
      }
      armed = true;
      out.completed = copy.Apply({QStringLiteral("C")}) && copy.Complete();
      out.failure = tl::LastErrorNumber;
      out.cancelStillUp = status_.bCancel;
      status_.bCancel = false;  // the caller has seen it: the copy's end and the checks run as after the command
      letGo();
    }
    tl::ado::SetServerCancelWatch(previousWatch);
    tl::ado::SetStatementPoll(previous);
    if (holder->State() == tl::ado::adStateOpen) (void)holder->Close();
    return out;
  };
  if (const QString big = qEnvironmentVariable("TL_KEPT_CANCEL_SIGNAL"); !big.isEmpty()) {
    // The child of the signal's case.
    const Outcome out = rewrite(big, Then::Signal);
    std::printf("outcome completed=%d failure=%ld polls=%d\n", out.completed ? 1 : 0, out.failure, out.pollsAfter);
    std::fflush(stdout);
    return;
  }
  const QString big = table_ + QStringLiteral("_big");
  for (const Then then : {Then::Nothing, Then::NewCancel, Then::Signal}) {
    SCOPED_TRACE(then == Then::Nothing ? "the kept Cancel alone" : then == Then::NewCancel ? "a new Cancel while they run" : "a signal while they run");
    Raw(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(big));
    Raw(QStringLiteral("CREATE TABLE `%1` (Id INT PRIMARY KEY, C VARCHAR(60)) ENGINE=InnoDB").arg(big));
    Raw(QStringLiteral("INSERT INTO `%1` SELECT seq, CONCAT('row ', seq) FROM seq_1_to_%2").arg(big).arg(kKeptCancelRows));
    Outcome out;
    if (then == Then::Signal) {
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("TL_KEPT_CANCEL_SIGNAL"), big);
      child.setProcessEnvironment(env);
      child.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=ColumnServerKillTest.TheStatementsAfterAKeptCancelStopOnlyOnANewCancel")});
      ASSERT_TRUE(child.waitForFinished(300000));
      const QString said = QString::fromLocal8Bit(child.readAllStandardOutput());
      const QRegularExpressionMatch m =
          QRegularExpression(QStringLiteral("outcome completed=(\\d) failure=(-?\\d+) polls=(\\d+)")).match(said);
      ASSERT_TRUE(m.hasMatch()) << said.toStdString();
      out.completed = m.captured(1) == QLatin1String("1");
      out.failure = m.captured(2).toLong();
      out.pollsAfter = m.captured(3).toInt();
      out.cancelStillUp = true;
      // What the child's end left goes with the next opening's clean-up.
      DropLeftovers();
    } else {
      out = rewrite(big, then);
    }
    EXPECT_GT(out.pollsAfter, 0) << "the last statements were not polled";
    EXPECT_TRUE(out.cancelStillUp) << "the Cancel is still up for the caller";
    const QStringList changed = Rows(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE C = 'changed'").arg(big));
    if (then != Then::Nothing) {
      EXPECT_FALSE(out.completed);
      EXPECT_EQ(out.failure, tl::ado::err::kCancelled);
      EXPECT_EQ(changed, QStringList{QStringLiteral("0")}) << "the table is as it was";
    } else {
      EXPECT_TRUE(out.completed) << tl::LastErrorText.toStdString();
      ASSERT_EQ(changed.size(), 1);
      EXPECT_GE(changed.front().toLongLong(), kKeptCancelRows / 2) << "the rows done are kept";
    }
    EXPECT_TRUE(Rows(QStringLiteral("Select TABLE_NAME From information_schema.TABLES Where TABLE_SCHEMA = DATABASE() And "
                                    "TABLE_NAME Like 'svTempT%%' And TABLE_NAME Like '%%%1%%'")
                         .arg(big))
                    .isEmpty());
    Raw(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(big));
  }
}

TEST_F(ColumnServerTest, AConversionGivesEveryValueItsNewType) {
  ASSERT_TRUE(ColumnWriters().at(QStringLiteral("Convert"))(conn_, table_)) << messages_.calls.size();
  const QStringList dump = Dump();
  ASSERT_GE(dump.size(), 3 + kServerRows);
  EXPECT_EQ(dump[2], QStringLiteral("N|decimal(12,2)"));
  // 7 * 1.2345 = 8.6415 rounds half to even to 8.64; 2 * 1.2345 = 2.469 to 2.47.
  EXPECT_EQ(Rows(QStringLiteral("Select [N] From [%1] Where [Id] In (2, 7) Order By [Id]").arg(table_)),
            (QStringList{QStringLiteral("2.47"), QStringLiteral("8.64")}));
  EXPECT_TRUE(WorkTablesLeft().isEmpty()) << WorkTablesLeft().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ColumnServerTest, ARefusedConversionLeavesTheTableAsItWas) {
  Raw(QStringLiteral("UPDATE `%1` SET N = 'abc' WHERE Id = 2000").arg(table_));
  const QStringList before = Dump();
  EXPECT_FALSE(ColumnWriters().at(QStringLiteral("Convert"))(conn_, table_));
  ASSERT_FALSE(messages_.calls.empty());
  EXPECT_TRUE(messages_.calls.back().prompt.contains(QStringLiteral("Row ") + tl::PersonNumber(2000, 0) + QStringLiteral(": \"abc\""))) << messages_.calls.back().prompt.toStdString();
  EXPECT_EQ(Dump(), before);
  EXPECT_TRUE(WorkTablesLeft().isEmpty());
}

TEST_F(ColumnServerTest, ACalculatedColumnArrivesFilled) {
  ASSERT_TRUE(ColumnWriters().at(QStringLiteral("Calculated"))(conn_, table_));
  const QStringList dump = Dump();
  ASSERT_GE(dump.size(), 4 + kServerRows);
  EXPECT_EQ(dump[3], QStringLiteral("New|varchar(60)"));
  EXPECT_EQ(Rows(QStringLiteral("Select [New] From [%1] Where [Id] = 5").arg(table_)),
            QStringList{QStringLiteral("aBBc row 5 aBB ABB caBB")});
  EXPECT_TRUE(WorkTablesLeft().isEmpty());
}

// Each writer killed at 10%, 50% and 95% of its rows and at its last poll of the status window
// (after the rows, where the type change and the swap run): the table as it was, and the copy a
// killed run left goes with the next opening's clean-up.
TEST_F(ColumnServerKillTest, AKilledWriterLeavesTheTableAsItWas) {
  const QStringList before = Dump();
  ASSERT_EQ(before.size(), 3 + kServerRows);
  for (const char* name : {"Convert", "Calculated", "Replace"}) {
    const QString writer = QString::fromLatin1(name);
    // A whole run changes the table, and counts the polls.
    int status = 0;
    const QByteArray whole = RunChild(writer, 0, &status);
    ASSERT_TRUE(whole.contains("DONE")) << whole.toStdString();
    EXPECT_NE(Dump(), before) << name;
    const qsizetype at = whole.indexOf("POLLS ");
    ASSERT_GE(at, 0);
    const long long polls = whole.mid(at + 6, whole.indexOf('\n', at) - at - 6).toLongLong();
    ASSERT_GE(polls, kServerRows) << name;
    std::vector<long long> moments;
    for (const double part : {0.1, 0.5, 0.95}) moments.push_back(static_cast<long long>(kServerRows * part));
    if (polls > kServerRows) moments.push_back(polls);
    for (const long long kill : moments) {
      MakeTable();
      const QByteArray out = RunChild(writer, kill, &status);
      ASSERT_TRUE(out.contains("KILLING")) << name << " at " << kill << ": " << out.toStdString();
      EXPECT_EQ(status, -1) << out.toStdString();
      EXPECT_EQ(Dump(), before) << name << " killed at poll " << kill << " of " << polls;
      DropLeftovers();
      EXPECT_TRUE(WorkTablesLeft().isEmpty()) << name << ": " << WorkTablesLeft().join(QLatin1Char(' ')).toStdString();
    }
    MakeTable();
  }
}

// Killed where the server's DDL runs: while the child waits to alter or rename the table.
TEST_F(ColumnServerKillTest, AWriterKilledAtItsTypeChangeLeavesTheTableAsItWas) {
  const QStringList before = Dump();
  for (const char* name : {"Convert", "Calculated"}) {
    EXPECT_TRUE(KillChildWhenItAltersTheTable(QString::fromLatin1(name))) << name << " never waited for the table";
    EXPECT_EQ(Dump(), before) << name;
    DropLeftovers();
    EXPECT_TRUE(WorkTablesLeft().isEmpty()) << name << ": " << WorkTablesLeft().join(QLatin1Char(' ')).toStdString();
    MakeTable();
  }
}

// Every adjustment of a table without a key, whose rows may be alike, gives on the server the
// values it gives on a working database: Nulls, empty texts, blanks and letters beyond ASCII.
TEST_F(ColumnServerTest, AdjustmentsOfATableWithoutAKeyGiveWhatAWorkingDatabaseGives) {
  const std::vector<std::optional<QString>> values{
      QStringLiteral("  Hello   World  "), QStringLiteral("  Hello   World  "), QStringLiteral("abc ab AB cab"),
      QString::fromUtf8("Émile  Zoë straße ÉTÉ été"), QString(), std::nullopt, QStringLiteral("o'brien \\ back\\slash"),
      QStringLiteral("   "), QStringLiteral("12 345.67 kr"), QStringLiteral("MIXED case wORDS"),
      QString::fromUtf8("a€b™c\u0001d")};
  struct Case {
    int code;
    const char* parm;
  };
  const Case cases[] = {{0, ""},  {1, ""},  {2, ""},  {3, ""},  {4, ""},  {5, ""},
                        {6, ""},  {7, ""},  {8, ""},  {9, ""},  {10, ""}, {11, "ab{repl}X"},
                        {11, "ab{repl}XYZW"}, {11, "\xC3\x89{repl}E"}, {11, "\\{repl}/"},
                        {11, "a(.){regexp}<$1>"}, {11, "\\s+{regexp}_"}};
  const QString dbPath = FreshDir(QStringLiteral("columnkeyless")) + QStringLiteral("/work.db");
  // Written last row first: a table without a key keeps the order its rows came in.
  auto fill = [&](const std::shared_ptr<tl::ado::Connection>& conn, const QString& table, bool server) {
    for (size_t i = values.size(); i-- > 0;) {
      const tl::Variant v = values[i] ? tl::Variant(*values[i]) : tl::Variant::Null();
      QString literal = QStringLiteral("Null");
      if (server)
        literal = tl::ServerRowRewrite::Literal(v);
      else if (values[i])
        literal = QLatin1Char('\'') + QString(*values[i]).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
      const QString sql = QStringLiteral("INSERT INTO %1 (Id, C) VALUES (%2, %3)")
                              .arg(server ? QLatin1Char('`') + table + QLatin1Char('`') : QLatin1Char('[') + table + QLatin1Char(']'))
                              .arg(i < 2 ? 1 : static_cast<int>(i))
                              .arg(literal);
      EXPECT_TRUE(conn->Execute(sql).ok()) << sql.toStdString();
    }
  };
  auto read = [](const std::shared_ptr<tl::ado::Connection>& conn, const QString& table) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn, QStringLiteral("Select [Id], [C] From [%1] Order By [Id], [C]").arg(table), QStringLiteral("ReadOnly"));
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      const tl::Variant v = rs->Value(1);
      out << rs->Value(0).ToString() + QLatin1Char('|') +
                 (v.IsNull() ? QStringLiteral("<Null>") : QLatin1Char('[') + v.ToString() + QLatin1Char(']'));
    }
    if (rs) tl::svCloseRS(rs);
    return out;
  };
  for (const Case& c : cases) {
    const QString parm = QString::fromUtf8(c.parm);
    QFile::remove(dbPath);
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(dbPath).ok());
    std::shared_ptr<tl::ado::Connection> db = tl::svOpenDB(dbPath);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Execute(QStringLiteral("CREATE TABLE [Src] ([Id] INTEGER, [C] TEXT(60))")).ok());
    fill(db, QStringLiteral("Src"), false);
    Raw(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table_));
    Raw(QStringLiteral("CREATE TABLE `%1` (Id INT, C VARCHAR(60)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4").arg(table_));
    fill(conn_, table_, true);
    messages_.calls.clear();
    EXPECT_TRUE(tl::AdjustColumnCommand(QStringLiteral("Src"), QStringLiteral("C"), c.code, parm, db)) << c.code << " " << c.parm;
    EXPECT_TRUE(tl::AdjustColumnCommand(table_, QStringLiteral("C"), c.code, parm, conn_))
        << c.code << " " << c.parm << ": " << (messages_.calls.empty() ? std::string() : messages_.calls.back().prompt.toStdString());
    const QStringList expected = read(db, QStringLiteral("Src"));
    EXPECT_EQ(read(conn_, table_), expected) << "code " << c.code << " " << c.parm;
    EXPECT_EQ(Rows(QStringLiteral("Select [Id] From [%1]").arg(table_)),
              (QStringList{QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("8"), QStringLiteral("7"), QStringLiteral("6"),
                           QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"),
                           QStringLiteral("1")}))
        << "the rows' order, code " << c.code << " " << c.parm;
    EXPECT_EQ(expected.size(), static_cast<qsizetype>(values.size()));
    EXPECT_TRUE(WorkTablesLeft().isEmpty()) << c.code;
    tl::svCloseDB(db);
  }
}

// A writer of a table without a key killed at 10%, 50% and 95% of its rows (a numbered copy), or
// at moments of its one statement: the table as it was, or whole.
TEST_F(ColumnServerKillTest, AKilledWriterOfATableWithoutAKeyLeavesItAsItWasOrWhole) {
  keyless_ = true;
  MakeTable();
  const QStringList before = Dump();
  ASSERT_EQ(before.size(), 3 + kServerRows);
  for (const char* name : {"Replace", "ProperCase", "Convert", "PlainReplace"}) {
    const QString writer = QString::fromLatin1(name);
    int status = 0;
    const QByteArray whole = RunChild(writer, 0, &status);
    ASSERT_TRUE(whole.contains("DONE")) << whole.toStdString();
    const QStringList after = Dump();
    EXPECT_NE(after, before) << name;
    if (writer == QLatin1String("PlainReplace")) {
      // One statement: killed from outside while it may run; the server ends a dead client's
      // statement by itself, rolled back or committed whole.
      for (const int ms : {0, 20, 60, 150}) {
        MakeTable();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TL_COLUMNS_CHILD"), writer);
        env.insert(QStringLiteral("TL_COLUMNS_SERVER"), connStr_);
        env.insert(QStringLiteral("TL_COLUMNS_TABLE"), table_);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ColumnKillChild.Run")});
        ASSERT_TRUE(child.waitForStarted());
        QThread::msleep(static_cast<unsigned long>(ms));
        child.kill();
        child.waitForFinished(60000);
        for (int i = 0; i < 50; ++i) {
          if (Rows(QStringLiteral("Select Count(*) From information_schema.PROCESSLIST Where INFO Like '%%UPDATE `%1`%%'")
                       .arg(table_))
                  .value(0) == QLatin1String("0"))
            break;
          QThread::msleep(100);
        }
        const QStringList now = Dump();
        EXPECT_TRUE(now == before || now == after) << name << " killed after " << ms << " ms";
      }
      MakeTable();
      continue;
    }
    const qsizetype at = whole.indexOf("POLLS ");
    ASSERT_GE(at, 0);
    const long long polls = whole.mid(at + 6, whole.indexOf('\n', at) - at - 6).toLongLong();
    ASSERT_GE(polls, kServerRows) << name;
    for (const double part : {0.1, 0.5, 0.95}) {
      const long long kill = static_cast<long long>(kServerRows * part);
      MakeTable();
      const QByteArray out = RunChild(writer, kill, &status);
      ASSERT_TRUE(out.contains("KILLING")) << name << " at " << kill << ": " << out.toStdString();
      EXPECT_EQ(Dump(), before) << name << " killed at poll " << kill << " of " << polls;
      DropLeftovers();
      EXPECT_TRUE(WorkTablesLeft().isEmpty()) << name << ": " << WorkTablesLeft().join(QLatin1Char(' ')).toStdString();
    }
    MakeTable();
  }
}

}  // namespace
}  // namespace tltest
