// A query result saved as a table ("Save table" of the results window) appears whole or not at
// all: the save runs in a child killed from inside SQLite at each of its commits and at rows
// spread over the copy (support/KillChild.h); every table must then be as it was or as a whole
// save leaves it, byte for byte, and no SQLResults table may be left empty or part-filled.

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "support/KillChild.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/results/frmBrowseTable.h"

#include <gtest/gtest.h>

namespace {

TEST(SavedResultKill, AKillLeavesNoPartOfTheSavedTable) {
  tl::RecordingMessageSink messages;
  tl::MessageSink* previousMessages = tl::SetMessageSink(&messages);
  tl::RecordingStatusSink status;
  tl::StatusSink* previousStatus = tl::SetStatusSink(&status);
  const QString base = tltest::FreshDir(QStringLiteral("savekill")) + QStringLiteral("/results.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base).ok());
  tltest::MakeSqliteDatabase(base,
                             "CREATE TABLE Ledger (ID INTEGER, Amount DOUBLE, Memo VARCHAR(60));"
                             "INSERT INTO Ledger WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                             "SELECT i, (i * 37 % 10000) / 10.0, printf('memo %040d', i) FROM n;"
                             "CREATE TABLE Kept (V INTEGER); INSERT INTO Kept VALUES (1), (2);");
  const int killed = tltest::killchild::KillAtEveryMoment(base, [](const std::shared_ptr<tl::ado::Connection>& conn) {
    tl::frmBrowseTable form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    const QString sql = QStringLiteral("Select * From Ledger Where Amount > 100");
    if (!form.Initialize(conn, nullptr, QString(), 0) || !form.OpenTableEX(QString(), sql, QString(), QString(), false)) return false;
    return form.cmdSaveTable_Click() == QStringLiteral("SQLResults");
  });
  EXPECT_GT(killed, 2);
  EXPECT_TRUE(messages.calls.empty());
  tl::SetStatusSink(previousStatus);
  tl::SetMessageSink(previousMessages);
}

}  // namespace
