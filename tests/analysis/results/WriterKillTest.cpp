// The samples and the strata report appear whole or not at all: each command runs in a child
// process killed from inside SQLite at every commit and at rows spread over its run
// (support/KillChild.h); every table of the file must then be as it was or as a whole run leaves
// it, byte for byte. Also the same for a run that fails on a full disk (support/FullDiskVfs.h: the
// database, its log and journal run out of room together, so the clean-up fails as well): nothing
// of it is left under any name but a work table, which the next opening drops.
#include "analysis/sample/modSample.h"
#include "analysis/stratify/StratifyCommands.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/FuzzyMatch.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "support/FullDiskVfs.h"
#include "support/KillChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace tltest {
namespace {

using tl::Variant;
using Work = std::function<bool(const std::shared_ptr<tl::ado::Connection>&)>;

struct WriterCase {
  const char* name;
  Work run;
  bool fillsDisk = true;  // writes enough to fill the disk of the full-disk test
  bool oneGroup = false;  // fills its work table in one transaction: a failure leaves not even that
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
       },
       true, true},
      {"StratifiedSample",
       [](const auto& c) {
         return tl::RunStratifiedSampleCommand(QStringLiteral("Ledger"), QStringLiteral("Amount"), QStringLiteral("Amount"),
                                               StrataLimits(), {Variant(), Variant(2000), Variant(2000), Variant(0), Variant(0)},
                                               Variant(5), false, true, c);
       }},
      // A few rows, one batch: the kill test only (the report fits in what the disk has left).
      {"Stratify",
       [](const auto& c) {
         return tl::RunStratifyCommand(QStringLiteral("Ledger"), QStringLiteral("Amount"), QStringLiteral("Amount"), {Variant()},
                                       StrataLimits(), false, false, true, c);
       },
       false},
      // 300 groups of 5 report rows: sent in two batches.
      {"StratifyByGroups",
       [](const auto& c) {
         return tl::RunStratifyCommand(QStringLiteral("Ledger"), QStringLiteral("Amount"), QStringLiteral("Amount"),
                                       {Variant(), Variant(QStringLiteral("Grp"))}, StrataLimits(), false, false, true, c);
       },
       true, true},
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
    // 10,000 rows with amounts 0 to 999.9 in 300 groups, and an older sample, an older strata report
    // and a table that must stay as they are.
    // SQLite's own dialect for the setup.
    sqlite3* db = tl::ado::SqliteHandle(*conn);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Ledger (ID INTEGER, Amount DOUBLE, Memo VARCHAR(20), Grp INTEGER);"
                           "INSERT INTO Ledger WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                           "SELECT i, (i * 37 % 10000) / 10.0, 'memo ' || i, i % 300 FROM n;"
                           "CREATE TABLE Kept (V INTEGER); INSERT INTO Kept VALUES (1), (2);"
                           "CREATE TABLE LedgerSample (X INTEGER); INSERT INTO LedgerSample VALUES (9);"
                           "CREATE TABLE LedgerStrata (X INTEGER); INSERT INTO LedgerStrata VALUES (8);",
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
  if (!GetParam().fillsDisk) GTEST_SKIP() << "its few rows fit on the disk";
  const killchild::Tables before = killchild::DumpTables(base_);
  const QString path = base_ + QStringLiteral(".full");
  // The disk fills before the first rows are committed, and after a batch or two: then the log
  // holds committed pages and has no room left for a clean-up that comes too late.
  for (const long long room : {24LL * 1024, 128LL * 1024}) {
    const std::string when = "with " + std::to_string(room / 1024) + " KB free";
    ASSERT_TRUE(killchild::CopyDatabase(base_, path));
    messages_.calls.clear();
    {
      fulldisk::ScopedFullDisk disk;
      std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(path);
      ASSERT_TRUE(conn);
      disk.Allow(room);
      tl::LastErrorNumber = 0;
      EXPECT_FALSE(GetParam().run(conn)) << when;
      EXPECT_GT(disk.Refusals(), 0) << when;
      ASSERT_FALSE(messages_.calls.empty()) << when;
      // Said in words a user knows, with no routine's name and no number; the number stays the
      // last error for a script (tlm.LastError).
      const auto said = std::find_if(messages_.calls.begin(), messages_.calls.end(), [](const auto& call) {
        return call.prompt.startsWith(QStringLiteral("The disk is full: the ")) &&
               call.prompt.endsWith(QStringLiteral(" could not be written; nothing was changed."));
      });
      EXPECT_TRUE(said != messages_.calls.end()) << when << ": " << messages_.calls.back().prompt.toStdString();
      EXPECT_NE(tl::LastErrorNumber, 0) << when;
      // Nothing under a real name: every table but a work table is as it was.
      killchild::ExpectAsBeforeOrWhole(before, before, killchild::DumpTables(path), when);
      const QString log = path + QStringLiteral("-wal");
      if (GetParam().oneGroup) {
        // The box's text is the last error's (tlm.LastErrorMessage).
        EXPECT_EQ(tl::LastErrorText, messages_.calls.back().prompt) << when;
        // The failed transaction rolled back, its log gives the disk its room back at once, and
        // the close leaves no log beside the file, the disk still full.
        EXPECT_EQ(QFileInfo(log).exists() ? QFileInfo(log).size() : 0, 0) << when;
      }
      tl::svCloseDB(conn);
      if (GetParam().oneGroup) EXPECT_FALSE(QFileInfo::exists(log)) << when;
      disk.Unlimited();
    }
    // Filled in one transaction, the work table went with the failure: nothing to clear.
    if (GetParam().oneGroup) EXPECT_EQ(killchild::DumpTables(path), before) << when << ": a work table is left";
    // Room again, and the program's next opening clears the work tables away.
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(path);
    ASSERT_TRUE(conn);
    tl::svDropLeftoverWorkTables(conn);
    tl::svCloseDB(conn);
    EXPECT_EQ(killchild::DumpTables(path), before) << when;
  }
}

INSTANTIATE_TEST_SUITE_P(Results, WriterKillTest, ::testing::ValuesIn(WriterCases()),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tltest
