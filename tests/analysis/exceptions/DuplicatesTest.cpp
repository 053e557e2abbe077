// The duplicate engines on small tables, on a working database and on the MariaDB test server.
#include "analysis/exceptions/DupsGaps.h"

#include "data/access/BracketName.h"
#include "data/table/FuzzyMatch.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include "ExceptionsTestSupport.h"
#include "data/ado/SqliteProvider.h"
#include "support/EndlessRows.h"
#include "support/UnloadedClock.h"

namespace tltest {
namespace {

using tl::DuplicateAnalysis;
using tl::Variant;

class DuplicatesTest : public ExceptionsTest {
 protected:
  void SetUp() override {
    ExceptionsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Sorted keys A, A, B, C, C, D; the second column tells the rows apart.
    Make("Items", "[K] TEXT(10), [N] INTEGER",
         {"'A', 1", "'A', 2", "'B', 3", "'C', 4", "'C', 5", "'D', 6"});
    messages_.calls.clear();
  }
  // The N column of the result, in the order the rows were written.
  QStringList Ns(const QString& table) {
    QStringList out;
    for (const QString& r : Rows(table)) out << r.section(QLatin1Char('|'), -1);
    return out;
  }
  const std::vector<Variant> same_{Variant(0), Variant(0), Variant(0), Variant(0), Variant(0), Variant(0), Variant(0)};
};

TEST_P(DuplicatesTest, TheFourOptionsOnOneKey) {
  struct Case {
    const char* option;
    const char* word;
    QStringList rows;
  };
  const Case cases[] = {
      {"Extract", "Dups", {"1", "2", "4", "5"}},
      {"Remove", "DeDuped", {"3", "6"}},
      {"RemoveLeading", "DeDuped", {"2", "3", "5", "6"}},
      {"RemoveTrailing", "DeDuped", {"1", "3", "4", "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    kept.clear();
    ASSERT_TRUE(DuplicateAnalysis(T("Items"), List({"K"}), QString::fromLatin1(c.option), same_, QString(), false,
                                  true, conn_));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith(T("Items") + QString::fromLatin1(c.word)));
    EXPECT_EQ(Ns(kept[0]), c.rows);
    // The result has the source's columns.
    EXPECT_EQ(Rows(kept[0]).value(0).count(QLatin1Char('|')), 1);
  }
  // Each result is recorded with its option, key list and source.
  ASSERT_EQ(audit_->recorded.size(), 4);
  EXPECT_TRUE(audit_->recorded[0].contains(QStringLiteral("|") + T("Items") +
                                           QStringLiteral("|Extract Duplicates From %1%crDuplicate Columns: [K]")));
  // A second run on the same table takes the next free name.
  EXPECT_TRUE(kept[0].endsWith(QStringLiteral("DeDuped(2)")));
}

TEST_P(DuplicatesTest, AGroupAtTheEndAndASingleRow) {
  Make("Tail", "[K] TEXT(10), [N] INTEGER", {"'A', 1", "'B', 2", "'B', 3"});
  Make("One", "[K] TEXT(10), [N] INTEGER", {"'A', 1"});
  struct Case {
    const char* table;
    const char* option;
    QStringList rows;  // empty: nothing kept
  };
  const Case cases[] = {
      {"Tail", "Remove", {"1"}},          {"Tail", "RemoveLeading", {"1", "3"}},
      {"Tail", "RemoveTrailing", {"1", "2"}}, {"Tail", "Extract", {"2", "3"}},
      {"One", "RemoveLeading", {"1"}},    {"One", "Remove", {"1"}},
      {"One", "Extract", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.option);
    kept.clear();
    messages_.calls.clear();
    ASSERT_TRUE(DuplicateAnalysis(T(c.table), List({"K"}), QString::fromLatin1(c.option), same_, QString(), false,
                                  true, conn_));
    if (c.rows.isEmpty()) {
      // An empty result is no result: dropped, and the user told.
      EXPECT_TRUE(kept.isEmpty());
      EXPECT_FALSE(Exists(T(c.table) + QStringLiteral("Dups")));
      EXPECT_EQ(Messages(), QStringList{QStringLiteral("No duplicates found")});
    } else {
      ASSERT_EQ(kept.size(), 1);
      EXPECT_EQ(Ns(kept[0]), c.rows);
      EXPECT_TRUE(Messages().isEmpty());
    }
  }
}

TEST_P(DuplicatesTest, NoDuplicatesFromAScriptIsQuietAndLeavesNoTable) {
  Make("Unique", "[K] TEXT(10)", {"'A'", "'B'"});
  tl::ScriptRunDepth = 1;
  EXPECT_TRUE(DuplicateAnalysis(T("Unique"), List({"K"}), QStringLiteral("Extract"), same_, QString(), true, true, conn_));
  tl::ScriptRunDepth = 0;
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_FALSE(Exists(T("UniqueDups")));
  // Under RemoveLeading every row comes through and nothing is said.
  EXPECT_TRUE(DuplicateAnalysis(T("Unique"), List({"K"}), QStringLiteral("RemoveLeading"), same_, QString(), false,
                                true, conn_));
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(Rows(kept[0]), (QStringList{"A", "B"}));
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_P(DuplicatesTest, SameSameDifferent) {
  Make("Ssd", "[A] TEXT(5), [B] TEXT(5), [C] INTEGER, [N] INTEGER",
       {"'x', 'y', 1, 1", "'x', 'y', 1, 2", "'x', 'y', 2, 3", "'x', 'z', 3, 4", "'x', 'z', 3, 5"});
  const std::vector<Variant> ssd{Variant(0), Variant(0), Variant(0), Variant(1)};
  ASSERT_TRUE(DuplicateAnalysis(T("Ssd"), List({"A", "B", "C"}), QStringLiteral("Extract"), ssd, QString(), false,
                                true, conn_));
  ASSERT_EQ(kept.size(), 1);
  // Only rows 2 and 3 are neighbours equal on A and B and different on C.
  EXPECT_EQ(Ns(kept[0]), (QStringList{"2", "3"}));
}

TEST_P(DuplicatesTest, LetterCaseAndNullsFollowTheSort) {
  // Case is ignored as the program's SQL sorts texts; Nulls are one group of their own.
  Make("Mixed", "[K] TEXT(10), [N] INTEGER",
       {"'abc', 1", "'ABC', 2", "NULL, 3", "NULL, 4", "'b', 5", "'c', 6"});
  ASSERT_TRUE(DuplicateAnalysis(T("Mixed"), List({"K"}), QStringLiteral("Extract"), same_, QString(), false, true, conn_));
  ASSERT_EQ(kept.size(), 1);
  QStringList ns = Ns(kept[0]);
  std::sort(ns.begin(), ns.end());
  EXPECT_EQ(ns, (QStringList{"1", "2", "3", "4"}));
  // A Null is no duplicate of a value next to it.
  kept.clear();
  ASSERT_TRUE(DuplicateAnalysis(T("Mixed"), List({"K"}), QStringLiteral("Remove"), same_, QString(), false, true, conn_));
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(Ns(kept[0]), (QStringList{"5", "6"}));
  EXPECT_TRUE(tl::DupKeysEqual(Variant::Null(), Variant::Null()));
  EXPECT_FALSE(tl::DupKeysEqual(Variant::Null(), Variant(QString())));
  EXPECT_FALSE(tl::DupKeysEqual(Variant(QStringLiteral("É")), Variant(QStringLiteral("é"))));
  EXPECT_TRUE(tl::DupKeysEqual(Variant(3), Variant(3.0)));
}

TEST_P(DuplicatesTest, CriteriaCountOnlyTheRowsTheySelect) {
  // With [N] > 1 the first Null and the first A drop out: the Null left is single, A is not.
  Make("Crit", "[K] TEXT(10), [N] INTEGER",
       {"NULL, 1", "NULL, 2", "'A', 3", "'a', 4", "'B', 5", "'B', 0"});
  struct Case {
    const char* option;
    QStringList rows;
  };
  const Case cases[] = {{"Extract", {"3", "4"}}, {"Remove", {"2", "5"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    kept.clear();
    ASSERT_TRUE(DuplicateAnalysis(T("Crit"), List({"K"}), QString::fromLatin1(c.option), same_, QStringLiteral("[N] > 1"),
                                  false, true, conn_));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(Ns(kept[0]), c.rows);
  }
}

TEST_P(DuplicatesTest, WhereOutputOptionsAndRefusals) {
  // Criteria narrow the rows.
  ASSERT_TRUE(DuplicateAnalysis(T("Items"), List({"K"}), QStringLiteral("Extract"), same_, QStringLiteral("[N] > 1"),
                                false, true, conn_));
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(Ns(kept[0]), (QStringList{"4", "5"}));
  EXPECT_TRUE(audit_->recorded.last().endsWith(QStringLiteral("%crWhere [N] > 1")));
  // Worksheet only: copied while the table exists, then dropped and forgotten.
  kept.clear();
  ASSERT_TRUE(DuplicateAnalysis(T("Items"), List({"K"}), QStringLiteral("Extract"), same_, QString(), true, false, conn_));
  ASSERT_EQ(copied.size(), 1);
  EXPECT_TRUE(copied[0].endsWith(QStringLiteral(":1")));
  const QString sheet = copied[0].section(QLatin1Char(':'), 0, 0);
  EXPECT_FALSE(Exists(sheet));
  EXPECT_TRUE(audit_->removed.contains(sheet));
  EXPECT_TRUE(kept.isEmpty());

  // An unknown option is refused before anything is made; so are no key and no rows.
  const QStringList before = Rows(T("Items"));
  messages_.calls.clear();
  EXPECT_FALSE(DuplicateAnalysis(T("Items"), List({"K"}), QStringLiteral("extract"), same_, QString(), false, true, conn_));
  EXPECT_EQ(Messages().size(), 1);
  EXPECT_FALSE(DuplicateAnalysis(T("Items"), List({}), QStringLiteral("Extract"), same_, QString(), false, true, conn_));
  EXPECT_FALSE(DuplicateAnalysis(T("Items"), List({"K"}), QStringLiteral("Extract"), same_, QStringLiteral("[N] > 99"),
                                 false, true, conn_));
  EXPECT_TRUE(Messages().last().contains(QStringLiteral("No Records Returned")));
  EXPECT_FALSE(DuplicateAnalysis(T("Nope"), List({"K"}), QStringLiteral("Extract"), same_, QString(), false, true, conn_));
  EXPECT_FALSE(Exists(T("ItemsDups(1)")));
  EXPECT_EQ(Rows(T("Items")), before);
}

TEST_P(DuplicatesTest, CancelKeepsWhatWasWritten) {
  // Keys 1249, 1249, 1248, 1248 ... 0, 0 in both columns, written from the top down: every row
  // is a duplicate, and the key order is the reverse of the order the rows were written in.
  std::vector<std::vector<Variant>> many;
  for (int i = 0; i < 2500; ++i) many.push_back({Variant((2499 - i) / 2), Variant((2499 - i) / 2)});
  MakeRows("Many", "[N] INTEGER, [M] INTEGER", many);
  struct Case {
    QStringList keys;
    int pairs;  // the result holds keys 0, 0, 1, 1 ... up to pairs - 1, in key order
    const char* why;
  };
  const Case cases[] = {
      // One key: the database picks the rows and copies them, polled after every 1000 rows
      // written; the first poll keeps the first 1000 rows in key order.
      {{"N"}, 500, "one key"},
      // Two keys: the scan compares neighbours and is polled on reading every 1000th row; it
      // stopped on reading row 1000, with the pairs up to rows 997 and 998 written.
      {{"N", "M"}, 499, "two keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    kept.clear();
    messages_.calls.clear();
    std::vector<Variant> keys{Variant(QString())};
    for (const QString& k : c.keys) keys.emplace_back(k);
    status_.cancelAtPoll = status_.polls + 1;
    ASSERT_TRUE(DuplicateAnalysis(T("Many"), keys, QStringLiteral("Extract"), same_, QString(), false, true, conn_));
    status_.cancelAtPoll = 0;
    ASSERT_EQ(kept.size(), 1);
    QStringList expected;
    for (int k = 0; k < c.pairs; ++k) expected << QString::number(k) << QString::number(k);
    EXPECT_EQ(Ns(kept[0]), expected);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Operation Cancelled")});
  }
}

TEST_P(DuplicatesTest, FuzzyDuplicates) {
  Make("Names", "[Name] TEXT(20)", {"'Acme Ltd'", "'ACME Ltd.'", "'Acne Ltd'", "'Zenith'"});
  ASSERT_TRUE(tl::FuzzyDuplicateAnalysis(T("Names"), List({"Name"}), Variant(0), Variant(1), Variant(10), QString(),
                                         false, true, conn_));
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(kept[0].startsWith(T("Names") + QStringLiteral("Fuzzy")));
  const QStringList pairs = Rows(kept[0]);
  // Rows 1 and 2 normalise alike (distance 0), both are one edit from row 3; both orders appear,
  // each with the key values as the rows hold them.
  EXPECT_EQ(pairs.size(), 6);
  EXPECT_TRUE(pairs.contains(QStringLiteral("0|Acme Ltd|1|ACME Ltd.|2"))) << pairs.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(audit_->recorded.last().contains(QStringLiteral("Min Difference 0%crMax Difference 1%crMax Matches 10")));
  // No pair: "No Records Returned" and false.
  kept.clear();
  messages_.calls.clear();
  EXPECT_FALSE(tl::FuzzyDuplicateAnalysis(T("Names"), List({"Name"}), Variant(9), Variant(10), Variant(10), QString(),
                                          false, true, conn_));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(Messages().join(QString()).contains(QStringLiteral("No Records Returned")));
}

// A table name may hold brackets and apostrophes (the sample's "Vendor's [Main] List"): exact and
// fuzzy duplicates both read it.
TEST_P(DuplicatesTest, ATableNamedWithBracketsAndAnApostrophe) {
  const QString name = T("Vendor's [Main] List");
  Exec(QStringLiteral("CREATE TABLE %1 ([Vendor's Name] TEXT(50))").arg(tl::svBracketName(name)));
  for (const char* v : {"'Aalto Supplies'", "'aalto supplies'", "'Aalto Suppliez'", "'Bryggen'"})
    Exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(tl::svBracketName(name), QString::fromUtf8(v)));
  ASSERT_TRUE(tl::FuzzyDuplicateAnalysis(name, List({"Vendor's Name"}), Variant(0), Variant(1), Variant(10), QString(),
                                         false, true, conn_))
      << Messages().join(QLatin1Char(' ')).toStdString();
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(Rows(kept[0]).size(), 6);
  kept.clear();
  ASSERT_TRUE(DuplicateAnalysis(name, List({"Vendor's Name"}), QStringLiteral("Extract"), same_, QString(), false, true,
                                conn_))
      << Messages().join(QLatin1Char(' ')).toStdString();
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(Rows(kept[0]).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, DuplicatesTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

// Cancel while a statement of the run still reads and sorts the rows: the statement stops there
// within a second, nothing written yet, and the run is told as cancelled (not as a failure),
// leaving no table. One key: the database finds the duplicates in one statement; two keys: the
// sorted selection the scan reads is opened.
class DuplicatesCancelTest : public DuplicatesTest {};

TEST_P(DuplicatesCancelTest, CancelWhileAStatementSortsIsACancel) {
  // Rows without end, every value of A again and again: a statement that reads them all runs until
  // it is stopped.
  EndlessRows endless(tl::ado::SqliteHandle(*conn_), QStringLiteral("Endless"), 30000);
  ASSERT_TRUE(endless.Ok());
  const QByteArray view = "CREATE VIEW \"" + T("Big").toUtf8() + "\" AS SELECT X % 1500 AS A, X / 1500 AS B FROM Endless";
  ASSERT_EQ(sqlite3_exec(tl::ado::SqliteHandle(*conn_), view.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  for (const QStringList& keys : {QStringList{"A"}, QStringList{"A", "B"}}) {
    SCOPED_TRACE(keys.join(QLatin1Char(',')).toStdString());
    messages_.calls.clear();
    kept.clear();
    status_.bCancel = false;
    std::vector<Variant> keyList{Variant(QString())};
    for (const QString& k : keys) keyList.emplace_back(k);
    // The user clicks Cancel while the statement runs: the click arrives during its poll.
    tltest::UnloadedClock clock;
    {
      const CancelAtStatementPoll cancel(status_, 2);
      clock.start();
      EXPECT_FALSE(DuplicateAnalysis(T("Big"), keyList, QStringLiteral("Extract"), same_, QString(), false, true, conn_));
      EXPECT_EQ(cancel.Polls(), 2);
    }
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_FALSE(endless.GuardPassed());
    EXPECT_EQ(Messages().join(QLatin1Char('\n')).toStdString(), "Operation Cancelled");
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_TRUE(audit_->recorded.isEmpty());
    EXPECT_FALSE(status_.shown);
    // Neither the result nor the table it was being filled under is left.
    const QStringList tables = Rows(QStringLiteral("sqlite_master"));
    EXPECT_FALSE(tables.join(QLatin1Char(',')).contains(QStringLiteral("Dups"))) << tables.join(QLatin1Char(',')).toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, DuplicatesCancelTest, ::testing::Values(Store::Sqlite), StoreName);

TEST(DuplicatesScript, Lines) {
  EXPECT_EQ(tl::DuplicatesScriptLines(QStringLiteral("Sales"), {QStringLiteral("Inv"), QStringLiteral("Cust")},
                                      QStringLiteral("Extract"), {0, 0, 1}, QStringLiteral("[A] = \"x\""), true, false),
            (QStringList{"If Not tlm.Duplicates(\"Sales\", _", "\tArray(\"\",\"Inv\",\"Cust\"), _", "\t\"Extract\", _",
                         "\tArray(\"\",0,0,1,0,0,0), _", "\t\"[A] = 'x'\", _", "\tTrue, _", "\tFalse) Then",
                         "\tEndScript", "End If"}));
  EXPECT_EQ(tl::FuzzyDuplicatesScriptLines(QStringLiteral("Sales"), {QStringLiteral("Name")}, 0, 3, 10, QString(),
                                           false, true),
            (QStringList{"If Not tlm.FuzzyDuplicates(\"Sales\", _", "\tArray(\"\",\"Name\"), _", "\t0, 3, 10, _",
                         "\t\"\", _", "\tFalse, _", "\tTrue) Then", "\tEndScript", "End If"}));
  EXPECT_EQ(tl::GapsScriptLines(QStringLiteral("Cheques"), QStringLiteral("No"), true, true),
            (QStringList{"If Not tlm.Gaps(\"Cheques\", _", "\t\"No\", _", "\tTrue, _", "\tTrue) Then", "\tEndScript",
                         "End If"}));
}

}  // namespace
}  // namespace tltest
