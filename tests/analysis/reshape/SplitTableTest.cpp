// Splitting a table by group and by date: names and contents of the new tables, Null keys,
// letter case and apostrophes, the confirmation, Cancel half-way, a failing group, the output
// options, the audit descriptions and the recorded macro lines.
#include "SplitTestSupport.h"

#include "analysis/reshape/SplitSupport.h"
#include "analysis/reshape/SplitTable.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/FuzzyMatch.h"
#include "TestText.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace tltest {
namespace {

using tl::Variant;

// Runs the splits on a six-row table whose rows are known by ID, so a split table's content can be
// checked as a short list of numbers. Tests start as if called from a macro, which keeps the
// question about the number of tables out of their recorded messages.
class SplitTableTest : public SplitTest {
 protected:
  void SetUp() override {
    SplitTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns from that function alone, so it has to
    // be checked here before the connection is used.
    if (IsSkipped() || HasFatalFailure()) return;
    sales = T("Sales");
    // Region and Yr together form five groups and Region alone four, because 'west' and 'WEST'
    // count as one key. Row 5 has neither region nor date, row 6 has no year, and row 4 carries a
    // time of day that a split by date part must ignore.
    Create(sales, {Q("ID LONG"), Q("Region TEXT(20)"), Q("Yr LONG"), Q("Name TEXT(30)"), Q("Amount DOUBLE"), Q("Posted DATETIME")},
           {Q("1, 'East', 2007, 'O''Brien', 10.5, ") + D("2007-03-05"), Q("2, 'East', 2008, 'Smith', 20, ") + D("2008-03-15"),
            Q("3, 'west', 2008, 'Jones', 30.25, ") + D("2008-12-01"),
            Q("4, 'WEST', 2008, 'Brown', 1, ") + D("2007-12-24 10:30:00"), Q("5, Null, 2008, 'Nobody', 5, Null"),
            Q("6, 'O''Hara', Null, 'Irish', 0.1, ") + D("2008-03-01")});
    // The depth is a global that outlives the test, so TearDown puts the earlier value back.
    savedDepth_ = tl::ScriptRunDepth;
    tl::ScriptRunDepth = 1;  // as from a macro: no count confirmation
    messages_.calls.clear();
  }
  void TearDown() override {
    tl::ScriptRunDepth = savedDepth_;
    SplitTest::TearDown();
  }

  // The IDs in a split table, in order.
  QString Ids(const QString& table) {
    // Rows come back ordered by ID, so a table holding rows 4 and 3 still reads "3,4".
    return Rows(QStringLiteral("Select [ID] From [%1] Order By [ID]").arg(table)).join(QLatin1Char(','));
  }
  QString Split(const char* suffix) const { return sales + QStringLiteral("Split") + Q(suffix); }

  QString sales;
  int16_t savedDepth_ = 0;
};

TEST(SplitLiteralTest, ValuesAreWrittenSoTheyReadBackTheSame) {
  struct Case {
    Variant value;
    const char* cls;
    const char* literal;
  };
  // Numbers take as many digits as they need to read back exactly: 0.1 stays short while 0.1 + 0.2
  // needs seventeen. True becomes -1. A date has its time written when there is a fraction: 0.4375
  // of a day is 10.5 hours, hence 10:30:00.
  const Case cases[] = {
      {Variant(QStringLiteral("O'Brien")), "C", "'O''Brien'"},
      {Variant(QString()), "C", "''"},
      {Variant(42), "N", "42"},
      {Variant(0.1), "N", "0.1"},
      {Variant(0.1 + 0.2), "N", "0.30000000000000004"},
      {Variant(-2.5e-9), "N", "-2.5e-09"},
      {Variant(true), "N", "-1"},
      {Variant::Null(), "N", "Null"},
      {Variant(tl::OleDate{39146.0}), "D", "#2007-03-05#"},
      {Variant(tl::OleDate{39440.4375}), "D", "#2007-12-24 10:30:00#"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::SqlValueLiteral(c.value, Q(c.cls)), Q(c.literal)) << c.literal;
  // In SQL a comparison with Null by = matches no row, so a Null key needs Is Null or its rows
  // would end up in no table.
  EXPECT_EQ(tl::SqlEqualsOrIsNull(Q("[Region]"), Variant::Null(), Q("C")), Q("[Region] Is Null"));
  EXPECT_EQ(tl::SqlEqualsOrIsNull(Q("[Region]"), Variant(Q("a")), Q("C")), Q("[Region] = 'a'"));
}

TEST_P(SplitTableTest, GroupsWithNullKeysApostrophesAndLetterCaseEachGetATable) {
  // The first flag asks for a copy to the workbook, the second for the tables to be kept; here
  // they are kept without a copy.
  ASSERT_TRUE(tl::SplitTableByGroup(sales, List({"Region", "Yr"}), false, true, conn_));
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
  // Five groups: (East, 2007), (East, 2008), (west/WEST, 2008), (Null, 2008), (O'Hara, Null).
  ASSERT_EQ(kept.size(), 5);
  QStringList ids;
  for (int i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i], Split(QStringLiteral("00%1").arg(i + 1).toUtf8().constData()));
    ids << Ids(kept[i]);
  }
  // Sorting the contents leaves open which group gets which number; the names themselves must run
  // from 001 to 005 in the order they were kept.
  ids.sort();
  EXPECT_EQ(ids, (QStringList{Q("1"), Q("2"), Q("3,4"), Q("5"), Q("6")}));
  // The descriptions name each group's condition, one comparison per line, Null as Is Null.
  ASSERT_EQ(audit_->recorded.size(), 5);
  const QString joined = audit_->recorded.join(QLatin1Char('\n'));
  // The %1 is expected literally in the recorded description; nothing is filled in for it here.
  EXPECT_TRUE(joined.contains(Q("|%1 Split By Group Where \r\n[Region] = 'East' And\r\n[Yr] = 2007\r\n")));
  EXPECT_TRUE(joined.contains(Q("Where \r\n[Region] Is Null And\r\n[Yr] = 2008\r\n")));
  EXPECT_TRUE(joined.contains(Q("Where \r\n[Region] = 'O''Hara' And\r\n[Yr] Is Null\r\n")));
  for (const QString& r : audit_->recorded) EXPECT_TRUE(r.contains(QLatin1Char('|') + sales + QLatin1Char('|')));
  EXPECT_FALSE(status_.shown);

  // Splitting again: the names are taken, so "(1)" follows; " DESC" splits the same way.
  kept.clear();
  ASSERT_TRUE(tl::SplitTableByGroup(sales, List({"Region DESC", "Yr"}), false, true, conn_));
  ASSERT_EQ(kept.size(), 5);
  EXPECT_EQ(kept[0], Split("001(1)"));
}

TEST_P(SplitTableTest, TheCountIsConfirmedOutsideScriptsAndNoLeavesNothing) {
  // At depth 0 the split counts as started by the user, so the question appears. Region alone
  // gives East, west/WEST, O'Hara and Null, hence 4 tables.
  tl::ScriptRunDepth = 0;
  messages_.answers = {tl::vbNo};
  EXPECT_FALSE(tl::SplitTableByGroup(sales, List({"Region"}), false, true, conn_));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, Q("This will produce 4 tables. Would you like to continue?"));
  EXPECT_EQ(messages_.calls[0].title, Q("Confirm"));
  EXPECT_FALSE(tl::svTableExists(conn_, Split("001")));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_FALSE(status_.shown);

  messages_.answers = {tl::vbYes};
  EXPECT_TRUE(tl::SplitTableByGroup(sales, List({"Region"}), false, true, conn_));
  EXPECT_EQ(kept.size(), 4);
}

TEST_P(SplitTableTest, CancelHalfWayKeepsTheTablesMadeSoFar) {
  // Cancel is answered at the third poll, when groups 1 and 2 are done and group 3 has not been
  // made. The result is still true, so a caller cannot tell a cancelled split from a full one by
  // it.
  status_.cancelAtPoll = 3;
  EXPECT_TRUE(tl::SplitTableByGroup(sales, List({"Region", "Yr"}), false, true, conn_));
  EXPECT_EQ(kept, (QStringList{Split("001"), Split("002")}));
  EXPECT_FALSE(tl::svTableExists(conn_, Split("003")));
  EXPECT_FALSE(status_.shown);
}

// Where the split holds the rollback journal (a large working database) its tables are made in
// one transaction: nothing commits from the first group's statement to the last one's, and a
// Cancel between groups still keeps the tables made so far.
TEST_P(SplitTableTest, UnderTheRollbackJournalTheGroupsCommitOnce) {
  if (GetParam() != Store::Sqlite) GTEST_SKIP() << "a working database's journal";
  // With the limit at 0 even this small database takes the path meant for large ones. The setting
  // outlasts the connection, so the earlier value is put back below.
  const long long previous = tl::ado::SetLargeResultJournalBytes(0);
  sqlite3* db = tl::ado::SqliteHandle(*conn_);
  // SQLite takes a plain function pointer as the hook, so the lambda cannot capture and the
  // counter has to be static; it is then set to 0 for each run.
  static int commits = 0;
  commits = 0;
  // Returning 0 lets the commit go ahead; any other value would make SQLite turn it into a
  // rollback.
  sqlite3_commit_hook(db, [](void*) { ++commits; return 0; }, nullptr);
  std::vector<int> atGroup;
  status_.onLower = [&](const QString& text) {
    // The status line names each group as it begins, so this notes how many commits had happened
    // by then.
    if (text.contains(Q(". Group "))) atGroup.push_back(commits);
  };
  EXPECT_TRUE(tl::SplitTableByGroup(sales, List({"Region", "Yr"}), false, true, conn_));
  EXPECT_EQ(kept.size(), 5);
  ASSERT_EQ(atGroup.size(), 5u);
  // Commits can only add up, so equal counts at the first and fifth group mean that none happened
  // in between.
  EXPECT_EQ(atGroup.front(), atGroup.back());
  QStringList ids;
  for (const QString& t : kept) ids << Ids(t);
  ids.sort();
  EXPECT_EQ(ids, (QStringList{Q("1"), Q("2"), Q("3,4"), Q("5"), Q("6")}));

  kept.clear();
  status_.onLower = nullptr;
  // The poll count starts again so that the third poll is the third of this run, not one already
  // passed in the run before.
  status_.polls = 0;
  status_.cancelAtPoll = 3;
  EXPECT_TRUE(tl::SplitTableByGroup(sales, List({"Region", "Yr"}), false, true, conn_));
  // The first run still holds 001 and 002, so the two tables kept after the Cancel carry "(1)".
  EXPECT_EQ(kept, (QStringList{Split("001(1)"), Split("002(1)")}));
  sqlite3_commit_hook(db, nullptr, nullptr);
  tl::ado::SetLargeResultJournalBytes(previous);
  sqlite3_stmt* mode = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  // The journal mode must be back to WAL even though the last split was cancelled.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);
}

TEST_P(SplitTableTest, AFailedGroupIsNeitherCopiedFiledNorRecorded) {
  // The source is away while the second group's statement runs and back for the third.
  const QString away = T("Away");
  status_.onLower = [&](const QString& text) {
    // The line for a group appears before its statement runs, so renaming the source here makes
    // exactly that statement fail.
    if (text.endsWith(Q(". Group 2 of 4"))) {
      ASSERT_TRUE(conn_->RenameTable(sales, away).ok());
    }
    if (text.endsWith(Q(". Group 3 of 4"))) {
      ASSERT_TRUE(conn_->RenameTable(away, sales).ok());
    }
  };
  // Yes to the "Continue?" question lets the run go on with group 3.
  messages_.answers = {tl::vbYes};
  EXPECT_TRUE(tl::SplitTableByGroup(sales, List({"Region"}), true, true, conn_));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(messages_.calls[0].prompt.endsWith(Q("\n\nContinue?")));
  // The failed group uses up its number: the next table is 003, not a second try at 002.
  EXPECT_EQ(kept, (QStringList{Split("001"), Split("003"), Split("004")}));
  EXPECT_EQ(copied, (QStringList{Split("001:1"), Split("003:1"), Split("004:1")}));
  // Three descriptions for four groups: the failed one leaves none in the audit trail.
  EXPECT_EQ(audit_->recorded.size(), 3);
  EXPECT_FALSE(tl::svTableExists(conn_, Split("002")));

  // No ends the run there, still true: the user stopped it.
  status_.onLower = [&](const QString& text) {
    if (text.endsWith(Q(". Group 1 of 4"))) {
      ASSERT_TRUE(conn_->RenameTable(sales, away).ok());
    }
  };
  kept.clear();
  messages_.answers = {tl::vbNo};
  EXPECT_TRUE(tl::SplitTableByGroup(sales, List({"Region"}), false, true, conn_));
  EXPECT_TRUE(kept.isEmpty());
  // The count includes the question from the first run, so the second run asked once and stopped.
  EXPECT_EQ(messages_.calls.size(), 2u);
  EXPECT_FALSE(status_.shown);
}

TEST_P(SplitTableTest, CopiedAndDroppedTablesLeaveNothingBehind) {
  // Copy without keeping: each table is made, copied and dropped again. The ":1" below shows that
  // it still existed when it was copied.
  EXPECT_TRUE(tl::SplitTableByGroup(sales, List({"Region"}), true, false, conn_));
  ASSERT_EQ(copied.size(), 4);
  EXPECT_TRUE(copied[0].endsWith(Q(":1")));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(audit_->recorded.isEmpty());
  // The audit trail is told of each of the four drops, while no table is recorded as derived.
  EXPECT_EQ(audit_->removed.size(), 4);
  for (const char* n : {"001", "002", "003", "004"}) EXPECT_FALSE(tl::svTableExists(conn_, Split(n)));
}

TEST_P(SplitTableTest, RefusalsAndEmptyTables) {
  EXPECT_FALSE(tl::SplitTableByGroup(sales, List({}), false, true, conn_));
  EXPECT_EQ(Messages().last(), Q("You must select at least one column to group by"));
  EXPECT_FALSE(tl::SplitTableByGroup(sales, List({"ID", "Region", "Yr", "Name", "Amount", "Posted", "ID"}), false, true, conn_));
  EXPECT_EQ(messages_.calls.size(), 2u);
  // A missing source table gives false without a further message, so the count stays at 2.
  EXPECT_FALSE(tl::SplitTableByGroup(T("NoSuchTable"), List({"Region"}), false, true, conn_));
  EXPECT_EQ(messages_.calls.size(), 2u);

  const QString empty = T("Empty");
  // The table exists but has no rows, which is reported by both kinds of split, unlike a missing
  // table.
  Create(empty, {Q("Region TEXT(20)"), Q("Posted DATETIME")}, {});
  EXPECT_FALSE(tl::SplitTableByGroup(empty, List({"Region"}), false, true, conn_));
  EXPECT_EQ(Messages().last(), Q("No Records Returned"));
  EXPECT_FALSE(tl::SplitTableByDate(empty, Q("Posted"), Q("Year"), false, true, conn_));
  EXPECT_EQ(Messages().last(), Q("No Records Returned"));
  EXPECT_FALSE(tl::SplitTableByDate(sales, Q("Posted"), Q("Week"), false, true, conn_));
  EXPECT_TRUE(Messages().last().startsWith(Q("Unknown split option: Week")));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_FALSE(status_.shown);
}

TEST_P(SplitTableTest, DatePartsNameTheTablesAndNullDatesGetTheirOwn) {
  // Just the month number is compared, so March 2007 and March 2008 share a table. Numbers are
  // padded to three digits: 3 gives 003 and 12 gives 012.
  ASSERT_TRUE(tl::SplitTableByDate(sales, Q("Posted"), Q("Month"), false, true, conn_));
  QStringList names = kept;
  names.sort();
  EXPECT_EQ(names, (QStringList{Split("003"), Split("012"), Split("Null")}));
  EXPECT_EQ(Ids(Split("003")), Q("1,2,6"));
  EXPECT_EQ(Ids(Split("012")), Q("3,4"));
  EXPECT_EQ(Ids(Split("Null")), Q("5"));
  EXPECT_TRUE(audit_->recorded.contains(Split("003") + QLatin1Char('|') + sales +
                                        Q("|%1 Split By Month Where Month([Posted]) = 3")));
  EXPECT_TRUE(audit_->recorded.contains(Split("Null") + QLatin1Char('|') + sales +
                                        Q("|%1 Split By Month Where Month([Posted]) Is Null")));

  kept.clear();
  ASSERT_TRUE(tl::SplitTableByDate(sales, Q("Posted"), Q("Year"), false, true, conn_));
  names = kept;
  names.sort();
  // The month split above already took the name ending in Null, so this one gets "(1)"; the year
  // names are new and stay plain.
  EXPECT_EQ(names, (QStringList{Split("2007"), Split("2008"), Split("Null(1)")}));
  // The row posted at 10:30 on 24 December 2007 goes with its year.
  EXPECT_EQ(Ids(Split("2007")), Q("1,4"));

  kept.clear();
  ASSERT_TRUE(tl::SplitTableByDate(sales, Q("Posted"), Q("DOW"), false, true, conn_));
  // 2007-03-05 and 2007-12-24 are Mondays (2), 2008-03-15 a Saturday (7), 2008-12-01 a Monday,
  // 2008-03-01 a Saturday.
  EXPECT_EQ(Ids(Split("002")), Q("1,3,4"));
  // The month split made 003 and 012, so 002 and 007 are free and carry no "(1)".
  EXPECT_EQ(Ids(Split("007")), Q("2,6"));
  EXPECT_FALSE(status_.shown);
}

TEST(SplitScriptTest, RecordedCalls) {
  // The script's array starts with an empty string, so the column names begin at index 1, as in
  // the lists the tests pass, where the count takes that place.
  EXPECT_EQ(tl::SplitByGroupScriptLines(Q("Sales"), {Q("Region"), Q("Year DESC")}, true, false),
            (QStringList{Q("If Not tlm.SplitByGroup(\"Sales\", _"), Q("\tArray(\"\",\"Region\",\"Year DESC\"), _"),
                         Q("\tTrue, _"), Q("\tFalse) Then"), Q("\tEndScript"), Q("End If")}));
  EXPECT_EQ(tl::SplitByDateScriptLines(Q("Sales"), Q("Posted"), Q("DOW"), false, true),
            (QStringList{Q("If Not tlm.SplitByDate(\"Sales\", _"), Q("\t\"Posted\", _"), Q("\t\"DOW\", _"),
                         Q("\tFalse, _"), Q("\tTrue) Then"), Q("\tEndScript"), Q("End If")}));
  // A name with a double quote cannot end the script's string.
  EXPECT_EQ(tl::SplitByGroupScriptLines(Q("Say \"Hi\""), {Q("A")}, true, true).first(),
            Q("If Not tlm.SplitByGroup(\"Say \"\"Hi\"\"\", _"));
}

// Each TEST_P above runs once per store; the plain TEST cases need no store and run once.
INSTANTIATE_TEST_SUITE_P(Stores, SplitTableTest, ::testing::Values(Store::Sqlite, Store::MariaDB),
                         [](const ::testing::TestParamInfo<Store>& info) {
                           return info.param == Store::Sqlite ? "Sqlite" : "MariaDB";
                         });

}  // namespace
}  // namespace tltest
