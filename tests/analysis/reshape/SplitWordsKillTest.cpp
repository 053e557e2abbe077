// Splitting a column's words into new columns changes the table whole or not at all: the split
// runs in a child killed from inside SQLite at each of its commits and at rows spread over its
// batches (support/KillChild.h); the table must then be byte for byte as it was or as a whole
// split leaves it, never with its new columns half filled.
#include "analysis/reshape/SplitColumn.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "support/KillChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitWordsKill, AKillLeavesTheTableAsItWasOrSplitWhole) {
  tl::RecordingMessageSink messages;
  tl::MessageSink* previousMessages = tl::SetMessageSink(&messages);
  tl::RecordingStatusSink status;
  tl::StatusSink* previousStatus = tl::SetStatusSink(&status);
  const QString base = tltest::FreshDir(QStringLiteral("splitwordskill")) + QStringLiteral("/people.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base).ok());
  {
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(base);
    ASSERT_TRUE(conn);
    // 5,500 rows: the words go in six batches.
    ASSERT_EQ(sqlite3_exec(tl::ado::SqliteHandle(*conn),
                           "CREATE TABLE People (ID INTEGER, Name VARCHAR(40));"
                           "INSERT INTO People WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5500) "
                           "SELECT i, printf('first%d middle last%d', i, i % 97) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    tl::svCloseDB(conn);
  }
  const int killed = tltest::killchild::KillAtEveryMoment(base, [](const std::shared_ptr<tl::ado::Connection>& conn) {
    return tl::SplitColumnWords(conn, QStringLiteral("People"), QStringLiteral("Name"), 20, 3, QStringLiteral("W"),
                                QStringLiteral(" "), QString());
  });
  EXPECT_GT(killed, 2);
  EXPECT_TRUE(messages.calls.empty());
  tl::SetStatusSink(previousStatus);
  tl::SetMessageSink(previousMessages);
}

}  // namespace
