// The samples appear whole or not at all: each sampling command runs in a child process killed
// from inside SQLite at every commit and at rows spread over its run (support/KillChild.h); every
// table of the file must then be as it was or as a whole run leaves it, byte for byte. Also the
// same for a sample that fails on a full disk: nothing of it is left under any name but a work
// table, which the next opening drops.
#include "analysis/sample/modSample.h"
#include "analysis/stratify/StratifyCommands.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "support/KillChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

namespace tltest {
namespace {

using tl::Variant;
using Work = std::function<bool(const std::shared_ptr<tl::ado::Connection>&)>;

struct WriterCase {
  const char* name;
  Work run;
};
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

std::vector<Variant> StrataLimits() {
  return {Variant(), Variant(0), Variant(500), Variant(500), Variant(1000)};
}

const std::vector<WriterCase>& WriterCases() {
  static const std::vector<WriterCase> cases{
      {"RecordSample", [](const auto& c) { return tl::SampleRecords(QStringLiteral("Ledger"), 4000, QString(), 7, false, true, c); }},
      {"RecordSampleWhere",
       [](const auto& c) { return tl::SampleRecords(QStringLiteral("Ledger"), 3000, QStringLiteral("[Amount] > 100"), 7, false, true, c); }},
      {"MonetaryUnitSample",
       [](const auto& c) {
         return tl::MonetaryUnitSample(QStringLiteral("Ledger"), QStringLiteral("Amount"), 800, 3, false, QString(), false, true, c);
       }},
      {"StratifiedSample",
       [](const auto& c) {
         return tl::RunStratifiedSampleCommand(QStringLiteral("Ledger"), QStringLiteral("Amount"), QStringLiteral("Amount"),
                                               StrataLimits(), {Variant(), Variant(2000), Variant(2000), Variant(0), Variant(0)},
                                               Variant(5), false, true, c);
       }},
  };
  return cases;
}

class WriterKillTest : public ::testing::TestWithParam<WriterCase> {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    tl::ScriptRunDepth = 1;
    base_ = FreshDir(QStringLiteral("writerkill")) + QStringLiteral("/base.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base_).ok());
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(base_);
    ASSERT_TRUE(conn);
    // 10,000 rows with amounts 0 to 999.9, and an older sample and a table that must stay as they are.
    // SQLite's own dialect for the setup.
    sqlite3* db = tl::ado::SqliteHandle(*conn);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Ledger (ID INTEGER, Amount DOUBLE, Memo VARCHAR(20));"
                           "INSERT INTO Ledger WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                           "SELECT i, (i * 37 % 10000) / 10.0, 'memo ' || i FROM n;"
                           "CREATE TABLE Kept (V INTEGER); INSERT INTO Kept VALUES (1), (2);"
                           "CREATE TABLE LedgerSample (X INTEGER); INSERT INTO LedgerSample VALUES (9);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    tl::svCloseDB(conn);
  }
  void TearDown() override {
    tl::ScriptRunDepth = 0;
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }

  QString base_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
};

TEST_P(WriterKillTest, AKillLeavesEveryTableAsItWasOrWhole) {
  const int killed = killchild::KillAtEveryMoment(base_, GetParam().run);
  EXPECT_GT(killed, 2);
}

TEST_P(WriterKillTest, AFullDiskLeavesNoPartOfTheResult) {
  // The file may grow by a few pages only: the sample's rows run out of room part-way.
  std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(base_);
  ASSERT_TRUE(conn);
  sqlite3* db = tl::ado::SqliteHandle(*conn);
  const std::map<QString, QString> before = killchild::DumpTables(base_);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  const long long pages = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_exec(db, ("PRAGMA max_page_count = " + std::to_string(pages + 12)).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_FALSE(GetParam().run(conn));
  EXPECT_FALSE(messages_.calls.empty());
  // Room again, and the program's next opening clears the work tables away.
  tl::svDropLeftoverWorkTables(conn);
  tl::svCloseDB(conn);
  EXPECT_EQ(killchild::DumpTables(base_), before);
}

INSTANTIATE_TEST_SUITE_P(Samples, WriterKillTest, ::testing::ValuesIn(WriterCases()),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tltest
