// Imports and exports into a database appear whole or not at all: each runs in a child process
// killed part-way (support/KillChild.h), and the database written must then hold every table as
// it was or as a whole run leaves it, byte for byte: never a part of the new table under its name.
#include "data/access/DataAccess.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "importexport/ExportTables.h"
#include "importexport/ImportODBC.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "support/KillChild.h"
#include "support/OdbcTestEnv.h"
#include "support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

namespace tltest {
namespace {

// The ODBC import, killed from inside SQLite at its commits and at rows spread over the copy.
TEST(ImportExportKill, AKilledOdbcImportLeavesNoPartOfTheTable) {
  tl::RecordingMessageSink messages;
  tl::MessageSink* previous = tl::SetMessageSink(&messages);
  OdbcTestEnv::Get().AddSqliteSource(QStringLiteral("TlImportKill"),
                                     QStringLiteral("CREATE TABLE Big (N INTEGER, T VARCHAR(20));"
                                                    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5000) "
                                                    "INSERT INTO Big SELECT n, 'row ' || n FROM c;"));
  const QString base = FreshDir(QStringLiteral("odbcimportkill")) + QStringLiteral("/base.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base).ok());
  const int killed = killchild::KillAtEveryMoment(base, [](const std::shared_ptr<tl::ado::Connection>& conn) {
    return tl::ImportODBCTableEngine(conn, QStringLiteral("DSN=TlImportKill"), QStringLiteral("Big"), QStringLiteral("*"),
                                     QString()) == 5000;
  });
  EXPECT_GT(killed, 2);
  tl::SetMessageSink(previous);
}

// A status window that kills the process at the n-th poll of its Cancel: the copy into the other
// database polls after every batch of rows it sends.
class KillAtPollStatus : public tl::RecordingStatusSink {
 public:
  long long killAt = 0;
  long long seen = 0;
  bool Cancelled() override {
    if (++seen == killAt) std::raise(SIGKILL);
    return false;
  }
};

// The export into another working database, killed at rows it writes and at its commits (the
// source's connection writes the table, which the engine moves as stored in one statement), and at
// polls of its Cancel; with the other database kept under its log, and held under the rollback
// journal for the copy, the rename and the close (a large table's export), which leaves the file
// without its log until the program next opens it.
TEST(ImportExportKill, AKilledExportLeavesNoPartOfTheTableInTheOtherDatabase) {
  for (const long long journalBytes : {tl::ado::LargeResultJournalBytes(), 0LL}) {
  SCOPED_TRACE(journalBytes == 0 ? "held under the rollback journal" : "under the log");
  const QString dir = FreshDir(QStringLiteral("exportkill"));
  const QString source = dir + QStringLiteral("/source.db");
  const QString otherBase = dir + QStringLiteral("/other-base.db");
  const QString other = dir + QStringLiteral("/other.db");
  for (const QString& path : {source, otherBase}) ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Big (N INTEGER, T VARCHAR(20));"
                           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5000) "
                           "INSERT INTO Big SELECT n, 'row ' || n FROM c;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open(otherBase.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Kept (V INTEGER); INSERT INTO Kept VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const killchild::Tables before = killchild::DumpTables(otherBase);
  auto run = [&](killchild::Moment moment, long long killAt) {
    EXPECT_TRUE(killchild::CopyDatabase(otherBase, other));
    return killchild::RunChild(source, moment, [killAt, journalBytes, &other](const std::shared_ptr<tl::ado::Connection>& conn) {
      tl::ado::SetLargeResultJournalBytes(journalBytes);
      tl::RecordingMessageSink messages;
      tl::SetMessageSink(&messages);
      KillAtPollStatus status;
      status.killAt = killAt;
      tl::SetStatusSink(&status);
      return tl::ExportTableToISAM(conn, QStringLiteral("Big"), QStringLiteral("Big"), other, QStringLiteral("Tallomir Database"));
    });
  };
  const killchild::Counts counts = run({}, 0);
  ASSERT_GE(counts.rows, 5000) << "the whole export failed";
  const killchild::Tables whole = killchild::DumpTables(other);
  ASSERT_EQ(whole.count(QStringLiteral("Big")), 1u);
  {
    // Held, the whole export leaves the file under the rollback journal (its header's write
    // version 1, the log's is 2); either way the program's opening gives it its log.
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(static_cast<int>(file.read(20).at(18)), journalBytes == 0 ? 1 : 2);
    file.close();
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(other);
    ASSERT_TRUE(conn);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(tl::ado::SqliteHandle(*conn), "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    tl::svCloseDB(conn);
  }
  std::vector<std::pair<killchild::Moment, long long>> moments;
  for (const killchild::Moment& m : killchild::Moments(counts)) moments.push_back({m, 0});
  for (const long long at : {1LL, 2LL, 3LL, 4LL, 6LL, 20LL, 200LL, 2000LL}) moments.push_back({{}, at});
  int killed = 0;
  for (const auto& [moment, at] : moments) {
    if (run(moment, at).rows < 0) ++killed;
    // The program's opening: the journal rolled back, the work tables a killed run left dropped.
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(other);
    ASSERT_TRUE(conn);
    tl::svCloseDB(conn);
    const std::string when = "killed at " + (moment.row      ? "row " + std::to_string(moment.row)
                                             : moment.commit ? "commit " + std::to_string(moment.commit)
                                                             : "poll " + std::to_string(at));
    killchild::ExpectAsBeforeOrWhole(before, whole, killchild::DumpTables(other), when);
  }
  EXPECT_GT(killed, 2);
  }
}

}  // namespace
}  // namespace tltest
