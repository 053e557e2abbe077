// The column tools that change a table in place leave it whole or as it was: each writer runs in
// a child process of this binary, which kills itself (SIGKILL) from inside its row function
// part-way through the rows; the parent then checks the file's integrity and compares the table,
// schema and values, byte for byte with what it was. A full disk part-way through each writer
// leaves the table as it was too: a page limit of the database, and a disk where the database,
// its journal and its log run out of room together (support/FullDiskVfs.h).
#include "columns/CalculatedColumn.h"
#include "columns/ColumnCommands.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"

#include "support/FullDiskVfs.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

namespace tltest {
namespace {

constexpr int kKillRows = 20000;

// What each writer of the kill test runs on the table [Src] (Id, C: text, N: numbers as text).
const std::map<QString, std::function<bool(const std::shared_ptr<tl::ado::Connection>&)>>& ColumnWriters() {
  static const std::map<QString, std::function<bool(const std::shared_ptr<tl::ado::Connection>&)>> writers{
      {QStringLiteral("Replace"),
       [](const auto& conn) {
         return tl::AdjustColumnCommand(QStringLiteral("Src"), QStringLiteral("C"), 11, QStringLiteral("a(.){regexp}<$1>"), conn);
       }},
      {QStringLiteral("ProperCase"),
       [](const auto& conn) { return tl::AdjustColumnCommand(QStringLiteral("Src"), QStringLiteral("C"), 7, QString(), conn); }},
      {QStringLiteral("Convert"),
       [](const auto& conn) {
         return tl::AdjustColumnCommand(QStringLiteral("Src"), QStringLiteral("N"), 12, QStringLiteral("Number|12|2"), conn);
       }},
      {QStringLiteral("Calculated"),
       [](const auto& conn) {
         return tl::AddCalculatedColumnCommand(QStringLiteral("Src"), QStringLiteral("New"), QStringLiteral("Text"),
                                               QStringLiteral("60"), QStringLiteral("@regexreplace(C,b,BB)"), conn);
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
    if (killAt > 0 && ++rows == killAt) {
      std::fputs("KILLING\n", stdout);
      std::fflush(stdout);
      std::raise(SIGKILL);
    }
    return false;
  }
};

// The child's side: runs the writer named in TL_COLUMNS_CHILD on the database TL_COLUMNS_DB.
TEST(ColumnKillChild, Run) {
  const QString writer = qEnvironmentVariable("TL_COLUMNS_CHILD");
  if (writer.isEmpty()) GTEST_SKIP() << "runs only as the kill test's child";
  tl::RecordingMessageSink messages;
  tl::SetMessageSink(&messages);
  KillingStatusSink status;
  status.killAt = qEnvironmentVariable("TL_COLUMNS_KILL_AT").toLongLong();
  tl::SetStatusSink(&status);
  std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(qEnvironmentVariable("TL_COLUMNS_DB"));
  ASSERT_TRUE(conn) << tl::LastErrorText.toStdString();
  const bool ok = ColumnWriters().at(writer)(conn);
  std::fputs(ok ? "DONE\n" : "FAILED\n", stdout);
  for (const auto& m : messages.calls) std::printf("message: %s\n", m.prompt.toUtf8().constData());
  std::fflush(stdout);
  tl::svCloseDB(conn);
  tl::SetStatusSink(nullptr);
  tl::SetMessageSink(nullptr);
  EXPECT_TRUE(ok);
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
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        out += QByteArray::number(sqlite3_column_type(st, i)) + ':';
        out += QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)) + '|';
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
  void SetUp() override {
    previousMessages_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    path_ = FreshDir(QStringLiteral("columnkill")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    Exec(QStringLiteral("Create Table [Digits] ([D] Integer)"));
    for (int d = 0; d < 10; ++d) Exec(QStringLiteral("Insert Into [Digits] Values (%1)").arg(d));
    Exec(QStringLiteral("Create Table [Src] ([Id] Integer, [C] VarChar(60), [N] VarChar(20))"));
    // 20,000 rows: every one changed by each writer.
    Exec(QStringLiteral("Insert Into [Src] Select Id, 'abc row ' & Id & ' ab AB cab', (Id * 1.2345) & '' From "
                        "(Select a.D + b.D * 10 + c.D * 100 + d.D * 1000 + e.D * 10000 + 1 As Id From [Digits] As a, "
                        "[Digits] As b, [Digits] As c, [Digits] As d, [Digits] As e) As q Where Id <= %1")
             .arg(kKillRows));
    ASSERT_EQ(tl::svExecSQLValue(conn_, QStringLiteral("Select Count(*) From [Src]")).ToLongLong(), kKillRows);
  }
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousMessages_);
  }
  void Exec(const QString& sql) {
    ASSERT_TRUE(tl::svExecSQL(conn_, sql)) << sql.toStdString() << ": " << tl::LastErrorText.toStdString();
  }

  // Runs the writer in a child that kills itself at row killAt (0: never); answers its output.
  QByteArray RunChild(const QString& writer, long long killAt, int* exitStatus) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TL_COLUMNS_CHILD"), writer);
    env.insert(QStringLiteral("TL_COLUMNS_DB"), path_);
    env.insert(QStringLiteral("TL_COLUMNS_KILL_AT"), QString::number(killAt));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ColumnKillChild.Run")});
    EXPECT_TRUE(child.waitForFinished(300000));
    *exitStatus = child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
    return child.readAllStandardOutput() + child.readAllStandardError();
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousMessages_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  std::shared_ptr<tl::ado::Connection> conn_;
  QString path_;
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
  EXPECT_FALSE(ColumnWriters().at(writer)(conn_));
  ASSERT_FALSE(messages_.calls.empty());
  EXPECT_TRUE(messages_.calls.back().prompt.contains(QStringLiteral("full"))) << messages_.calls.back().prompt.toStdString();
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA max_page_count = 1073741823", nullptr, nullptr, nullptr), SQLITE_OK);
  tl::svCloseDB(conn_);
  conn_.reset();
  EXPECT_TRUE(DumpDatabase(path_) == before) << writer.toStdString();
  // With room again the same writer runs whole.
  conn_ = tl::svOpenDB(path_);
  ASSERT_TRUE(conn_);
  EXPECT_TRUE(ColumnWriters().at(writer)(conn_));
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
      EXPECT_FALSE(ColumnWriters().at(writer)(conn)) << when;
      EXPECT_GT(disk.Refusals(), 0) << when;
      ASSERT_FALSE(messages_.calls.empty()) << when;
      EXPECT_TRUE(messages_.calls.back().prompt.contains(QStringLiteral("full")))
          << when << ": " << messages_.calls.back().prompt.toStdString();
      disk.Unlimited();
      tl::svCloseDB(conn);
    }
    EXPECT_TRUE(DumpDatabase(path_) == before) << when;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, ColumnKillTest, ::testing::Values("Replace", "ProperCase", "Convert", "Calculated"));

}  // namespace
}  // namespace tltest
