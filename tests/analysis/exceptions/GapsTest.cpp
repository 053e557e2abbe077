// The gap engine on small tables, on a working database and on the MariaDB test server.
#include "analysis/exceptions/DupsGaps.h"

#include "ExceptionsTestSupport.h"

namespace tltest {
namespace {

using tl::GapAnalysis;

class GapsTest : public ExceptionsTest {
 protected:
  // The rows of the gaps table made by a run on table.column, or {"failed"}.
  QStringList Gaps(const char* table, const char* column) {
    QString result;
    if (!GapAnalysis(T(table), QString::fromLatin1(column), &result, conn_)) return {QStringLiteral("failed")};
    Forget(result);
    return Rows(result);
  }
  // The number of rows of the gaps table made by a run on table.column (counted by the store:
  // the limit's tables hold 32,000 rows), or -1 when the run failed.
  long long GapCount(const char* table, const char* column) {
    QString result;
    if (!GapAnalysis(T(table), QString::fromLatin1(column), &result, conn_)) return -1;
    Forget(result);
    return tl::svExecSQLValue(conn_, QStringLiteral("Select Count(*) From [") + result + QLatin1Char(']')).ToLongLong();
  }
};

TEST_P(GapsTest, NumbersDatesAndTexts) {
  Make("Nums", "[N] INTEGER", {"1", "2", "3", "5", "9", "9", "NULL"});
  EXPECT_EQ(Gaps("Nums", "N"), (QStringList{"1|4|4", "3|6|8"}));
  // Two days missing; the time of day does not make a gap.
  MakeColumn("Days", "[D] DATETIME",
             {tl::Variant::Date(tl::OleDateFromParts(2024, 1, 1)), tl::Variant::Date(tl::OleDateFromParts(2024, 1, 4, 18)),
              tl::Variant::Date(tl::OleDateFromParts(2024, 1, 5)), tl::Variant::Null()});
  const QStringList days = Gaps("Days", "D");
  ASSERT_EQ(days.size(), 1);
  EXPECT_TRUE(days[0].startsWith(QStringLiteral("2|")));
  EXPECT_TRUE(days[0].contains(QStringLiteral("2024")) || days[0].contains(QStringLiteral("1/2/")));
  // Texts step by their leading number; the bounds are written without leading zeros.
  Make("Texts", "[T] TEXT(10)", {"'0001'", "'0002'", "'0005'", "NULL"});
  EXPECT_EQ(Gaps("Texts", "T"), (QStringList{"2|3|4"}));
  // Each run is filed and recorded as derived from its source.
  EXPECT_EQ(kept.size(), 3);
  EXPECT_TRUE(audit_->recorded[0].endsWith(QStringLiteral("|Gap Analysis Of N From %1")));
}

TEST_P(GapsTest, NumericTextsStepByTheirLeadingNumber) {
  // Padded, with a unit, with a blank inside (10), and one text without a number (0): the same
  // gaps on a working database and on a server.
  Make("Docs", "[T] TEXT(10)", {"' 0003'", "'0001'", "'7 pcs'", "'0002'", "NULL", "'abc'", "'1 0'"});
  EXPECT_EQ(Gaps("Docs", "T"), (QStringList{"3|4|6", "2|8|9"}));
}

TEST_P(GapsTest, FractionsAreSkippedWithAWord) {
  Make("Frac", "[X] DOUBLE", {"1", "1.5", "3", "4", "6.25", "8"});
  messages_.calls.clear();
  // 1.5 and 6.25 take no part: 1 -> 3 and 4 -> 8.
  EXPECT_EQ(Gaps("Frac", "X"), (QStringList{"1|2|2", "3|5|7"}));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("2 values of X with a fraction were skipped")));
}

TEST_P(GapsTest, RefusalsLeaveNoTable) {
  Make("Empty", "[N] INTEGER", {});
  Make("Nulls", "[N] INTEGER", {"NULL"});
  messages_.calls.clear();
  EXPECT_EQ(Gaps("Empty", "N"), QStringList{QStringLiteral("failed")});
  EXPECT_EQ(Gaps("Nulls", "N"), QStringList{QStringLiteral("failed")});
  EXPECT_EQ(Gaps("Nulls", "Nope"), QStringList{QStringLiteral("failed")});
  EXPECT_EQ(Gaps("Nope", "N"), QStringList{QStringLiteral("failed")});
  EXPECT_FALSE(Exists(T("EmptyGaps")));
  EXPECT_FALSE(Exists(T("NullsGaps")));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_EQ(Messages().count(QStringLiteral("No Records Returned")), 2);
}

TEST_P(GapsTest, TheLimitWarnsOnlyPastIt) {
  // Values 0, 2, 4 ... make one gap between each pair of neighbours.
  auto make = [this](const char* name, int gaps) { MakeNumbers(name, gaps + 1, [](int i) { return 2LL * i; }); };
  make("Exact", tl::kMaxGapRows);
  make("Over", tl::kMaxGapRows + 1);
  messages_.calls.clear();
  EXPECT_EQ(GapCount("Exact", "N"), tl::kMaxGapRows);
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(GapCount("Over", "N"), tl::kMaxGapRows);
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Warning: The number of gaps exceeds 32,000.")));
}

TEST_P(GapsTest, FinishCopiesAndDrops) {
  Make("Nums", "[N] INTEGER", {"1", "5"});
  QString result;
  ASSERT_TRUE(GapAnalysis(T("Nums"), QStringLiteral("N"), &result, conn_));
  tl::FinishGapsTable(conn_, result, true, false);
  EXPECT_EQ(copied, QStringList{result + QStringLiteral(":1")});
  EXPECT_FALSE(Exists(result));
  EXPECT_TRUE(audit_->removed.contains(result));
}

INSTANTIATE_TEST_SUITE_P(Stores, GapsTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

}  // namespace
}  // namespace tltest
