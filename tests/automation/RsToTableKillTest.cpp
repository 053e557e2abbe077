// A recordset a script copies into a new table (tlm.RsToTable) appears there whole or not at all:
// the script runs in a child killed from inside SQLite at each of its commits and at rows spread
// over the copy (support/KillChild.h); every table must then be as it was or as a whole run leaves
// it, byte for byte: never an empty or part-filled table under the name the script gave.

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "support/KillChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptRsToTableKill, AKillLeavesNoPartOfTheScriptsTable) {
  tl::RecordingMessageSink messages;
  tl::MessageSink* previousMessages = tl::SetMessageSink(&messages);
  tl::RecordingStatusSink status;
  tl::StatusSink* previousStatus = tl::SetStatusSink(&status);
  const QString base = tltest::FreshDir(QStringLiteral("rstotablekill")) + QStringLiteral("/script.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base).ok());
  {
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(base);
    ASSERT_TRUE(conn);
    ASSERT_EQ(sqlite3_exec(tl::ado::SqliteHandle(*conn),
                           "CREATE TABLE Ledger (ID INTEGER, Amount DOUBLE, Memo VARCHAR(60));"
                           "INSERT INTO Ledger WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                           "SELECT i, (i * 37 % 10000) / 10.0, printf('memo %040d', i) FROM n;"
                           "CREATE TABLE Kept (V INTEGER); INSERT INTO Kept VALUES (1), (2);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    tl::svCloseDB(conn);
  }
  const int killed = tltest::killchild::KillAtEveryMoment(base, [](const std::shared_ptr<tl::ado::Connection>& conn) {
    auto tlm = std::make_shared<tl::clsTallomirO>();
    tlm->oConn = conn;
    tl::SetAutomationObject(tlm);
    tl::RunScriptText(QStringLiteral("t"), QStringLiteral("Set rs = tlm.OpenRs(\"SELECT * FROM [Ledger] WHERE Amount > 100\")\r\n"
                                                          "ok = tlm.RsToTable(rs, \"Large\")\r\nrs.Close\r\n"));
    const bool ran = tl::ScriptErrorNumber == 0 && tl::svRecordCount(conn, QStringLiteral("Large")) > 10000;
    tl::SetAutomationObject(nullptr);
    return ran;
  });
  EXPECT_GT(killed, 2);
  EXPECT_TRUE(messages.calls.empty());
  tl::SetStatusSink(previousStatus);
  tl::SetMessageSink(previousMessages);
}

}  // namespace
