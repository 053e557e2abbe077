// The streaming statistics of one column, value by value and by scanning a recordset.
#include "analysis/digital/clsStats.h"

#include "data/ado/MemoryRecordset.h"
#include "shared/AppGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "support/SessionLocale.h"

using tl::clsStats;
using tl::Variant;

namespace {

// Feeds values to clsStats and checks the figures it accumulates, first through Feed and then
// through a recordset scan. Add takes one value at a time and Finished turns the running sums into
// mean and variances for a given row count, so it has to come after the last Add. Feed passes the
// "first" flag until a value has been accepted, which lets empty or unusable values come first
// without setting the extremes. A negative totN stands for the number of values given.
clsStats Feed(const std::vector<Variant>& values, const QString& kind, int64_t totN = -1) {
  clsStats s;
  s.colType = kind;
  for (const Variant& v : values) s.Add(v, kind, !s.HasValues());
  s.Finished(totN < 0 ? static_cast<int64_t>(values.size()) : totN);
  return s;
}

TEST(clsStatsTest, NumbersGiveMeanSpreadSignsAndTotals) {
  // The sum is 40 over 8 values, so the mean is 5. The squared distances add up to 32, giving 32 /
  // 8 = 4 for the population and 32 / 7 for the sample.
  const clsStats s = Feed({2, 4, 4, 4, 5, 5, 7, 9}, QStringLiteral("N"));
  EXPECT_DOUBLE_EQ(s.Avg, 5);
  EXPECT_DOUBLE_EQ(s.VarP, 4);
  EXPECT_DOUBLE_EQ(s.StdP, 2);
  EXPECT_NEAR(s.VarS, 32.0 / 7.0, 1e-12);
  EXPECT_NEAR(s.StdS, std::sqrt(32.0 / 7.0), 1e-12);
  EXPECT_EQ(s.nPosItems, 8);
  EXPECT_DOUBLE_EQ(s.tPosItems, 40);
  EXPECT_DOUBLE_EQ(s.tNet, 40);
  EXPECT_DOUBLE_EQ(s.tAbs, 40);
  EXPECT_DOUBLE_EQ(s.min.ToDouble(), 2);
  EXPECT_DOUBLE_EQ(s.max.ToDouble(), 9);
  EXPECT_EQ(s.n, 8);

  // Mixed signs separate the two totals: the net is -3 + 3 = 0, the absolute total 3 + 3 = 6.
  const clsStats signs = Feed({-3, 0, 3}, QStringLiteral("N"));
  EXPECT_EQ(signs.nNegItems, 1);
  EXPECT_DOUBLE_EQ(signs.tNegItems, -3);
  EXPECT_EQ(signs.nZeroItems, 1);
  EXPECT_EQ(signs.nPosItems, 1);
  EXPECT_DOUBLE_EQ(signs.tPosItems, 3);
  EXPECT_DOUBLE_EQ(signs.tNet, 0);
  EXPECT_DOUBLE_EQ(signs.tAbs, 6);
}

// Empty and unusable values are counted apart and never lower the mean: it divides by the values
// used, while n stays the number of rows covered.
TEST(clsStatsTest, EmptyAndUnusableValuesAreCountedApart) {
  struct Case {
    const char* name;
    std::vector<Variant> values;
    // Row count handed to Finished; it may exceed the number of values.
    int64_t rows;
    double avg;
    int64_t empty, errs, used;
  };
  // In the first case 6 / 3 gives 2, where dividing by the four rows would give 1.5. The text "8"
  // counts as a number, so 4 and 8 average 6. Rows beyond the values raise n but neither nEmpty
  // nor nErrs: 36 / 8 = 4.5. The square of 1e200 would be 1e400, past the range of a double, so
  // that value is an error and 3 alone makes the mean.
  const std::vector<Case> cases = {
      {"an empty among 1 2 3", {1, 2, Variant::Null(), 3}, 4, 2.0, 1, 0, 3},
      {"Empty, Null and empty text", {Variant(), Variant::Null(), Variant(""), 6}, 4, 6.0, 3, 0, 1},
      {"a text that is no number", {Variant("abc"), 4, Variant("8")}, 3, 6.0, 0, 1, 2},
      {"rows given beyond the values", {1, 2, 3, 4, 5, 6, 7, 8}, 10, 4.5, 0, 0, 8},
      {"a square too large for a double", {1e200, 3}, 2, 3.0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const clsStats s = Feed(c.values, QStringLiteral("N"), c.rows);
    EXPECT_DOUBLE_EQ(s.Avg, c.avg);
    EXPECT_EQ(s.nEmpty, c.empty);
    EXPECT_EQ(s.nErrs, c.errs);
    EXPECT_EQ(s.nValues, c.used);
    EXPECT_EQ(s.n, c.rows);
  }
  // The first value taken sets the extremes, whatever came before it.
  const clsStats late = Feed({Variant::Null(), Variant("x"), 7, 3}, QStringLiteral("N"));
  EXPECT_DOUBLE_EQ(late.min.ToDouble(), 3);
  EXPECT_DOUBLE_EQ(late.max.ToDouble(), 7);
}

// Large values with small changes keep their spread: the result equals the two-pass computation.
TEST(clsStatsTest, VarianceIsNumericallyStable) {
  std::vector<Variant> values;
  std::vector<double> xs;
  for (int i = 0; i < 1000; ++i) {
    // The values differ by at most 0.62 around 1e9. Their squares are near 1e18, where
    // neighbouring doubles lie 128 apart, so subtracting sums of squares would lose the variance
    // entirely.
    const double x = 1e9 + (i % 7) * 0.1 + (i % 3) * 0.01;
    values.emplace_back(x);
    xs.push_back(x);
  }
  // The reference: two passes in extended precision.
  long double mean = 0;
  for (double x : xs) mean += x;
  mean /= static_cast<long double>(xs.size());
  long double ssx = 0;
  for (double x : xs) ssx += (x - mean) * (x - mean);
  const double ss = static_cast<double>(ssx);
  const double twoPass = ss / static_cast<double>(xs.size());

  const clsStats s = Feed(values, QStringLiteral("N"));
  // The bound is relative because the variance itself is only about 0.04.
  EXPECT_LT(std::fabs(s.VarP - twoPass) / twoPass, 1e-9);
  EXPECT_LT(std::fabs(s.VarS - ss / 999.0) / (ss / 999.0), 1e-9);

  // Equal values give no spread at all, not a rounding residue or an error.
  const clsStats equal = Feed({0.1, 0.1, 0.1}, QStringLiteral("N"));
  // Exact zero is required. In doubles 0.1 + 0.1 + 0.1 divided by 3 is not 0.1, so a mean taken
  // from the plain sum would leave a small residue.
  EXPECT_EQ(equal.VarP, 0);
  EXPECT_EQ(equal.StdS, 0);
  EXPECT_EQ(equal.nErrs, 0);
}

TEST(clsStatsTest, FinishedWithFewRows) {
  clsStats s;
  s.Add(5, QStringLiteral("N"), true);
  s.Finished(0);
  EXPECT_EQ(s.n, 0);
  // Finished can be called again with another row count; the earlier call with 0 has not spoilt
  // the accumulated value.
  s.Finished(1);
  EXPECT_DOUBLE_EQ(s.Avg, 5);
  EXPECT_EQ(s.VarP, 0);
  // With one value the sample divisor n - 1 is 0, so the result must be set to 0 rather than
  // divided.
  EXPECT_EQ(s.StdS, 0);

  clsStats none;
  // Rows but no values: the mean stays 0 instead of dividing by zero, and n still reports the
  // rows.
  none.Finished(3);
  EXPECT_EQ(none.Avg, 0);
  EXPECT_EQ(none.n, 3);
}

TEST(clsStatsTest, DatesAndTextsFeedExtremesOnly) {
  // The ISO text is read as a date, serial 45292, eight days before 45300; "no date" counts as an
  // error and the Null as empty.
  const clsStats d = Feed({Variant::Date(45300), Variant("2024-01-01"), Variant::Null(), Variant("no date"),
                           Variant::Date(-1.25)},
                          QStringLiteral("D"));
  EXPECT_EQ(d.nEmpty, 1);
  EXPECT_EQ(d.nErrs, 1);
  EXPECT_TRUE(d.min.IsDate());
  EXPECT_DOUBLE_EQ(d.min.OleValue(), -1.25);  // 1899-12-29 06:00, before the others
  EXPECT_DOUBLE_EQ(d.max.OleValue(), 45300);
  EXPECT_EQ(d.Avg, 0);
  EXPECT_EQ(d.tNet, 0);

  const clsStats t = Feed({Variant("b"), Variant("B"), Variant(""), Variant("a"), Variant::Null()}, QStringLiteral("C"));
  // The codes are B 66, a 97 and b 98.
  EXPECT_EQ(t.min.ToString(), QStringLiteral("B"));  // by character codes: upper case first
  EXPECT_EQ(t.max.ToString(), QStringLiteral("b"));
  EXPECT_EQ(t.nEmpty, 2);
  EXPECT_EQ(t.nErrs, 0);

  clsStats other;
  // Kinds are matched exactly, so a lower-case "n" is not "N". A value of an unknown kind changes
  // nothing, not even the count of empties.
  for (const char* kind : {"n", "X", ""}) other.Add(5, QString::fromLatin1(kind), true);
  EXPECT_EQ(other.nValues, 0);
  EXPECT_EQ(other.nEmpty, 0);
  EXPECT_EQ(other.min, Variant(0));
}

TEST(clsStatsTest, ScansReadAFieldAndReportProgress) {
  tltest::SessionLocale english("en_US");  // the texts below are written in an English session's form
  std::vector<tl::ado::FieldInfo> fields(2);
  fields[0].name = QStringLiteral("Amount");
  fields[0].type = tl::adDouble;
  fields[1].name = QStringLiteral("Name");
  std::vector<std::vector<Variant>> rows;
  // Every tenth amount is Null: 250 empties and 2250 values.
  for (int i = 1; i <= 2500; ++i) rows.push_back({Variant(i % 10 == 0 ? Variant::Null() : Variant(double(i))), Variant("x")});
  auto rs = std::make_shared<tl::ado::MemoryRecordset>();
  for (const auto& f : fields) ASSERT_TRUE(rs->AppendField(f).ok());
  ASSERT_TRUE(rs->Open().ok());
  for (const auto& row : rows) {
    ASSERT_TRUE(rs->AddNew().ok());
    for (size_t c = 0; c < row.size(); ++c) ASSERT_TRUE(rs->SetValue(static_cast<int>(c), row[c]).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  std::shared_ptr<tl::ado::Recordset> base = rs;

  tl::RecordingStatusSink sink;
  // The sink is a local object, so the previous one is put back straight after the scan.
  tl::StatusSink* previous = tl::SetStatusSink(&sink);
  clsStats s;
  s.NumberColumnStats(base, 0);
  tl::SetStatusSink(previous);

  EXPECT_EQ(s.colName, QStringLiteral("Amount"));
  EXPECT_EQ(s.n, 2500);
  EXPECT_EQ(s.nEmpty, 250);
  EXPECT_EQ(s.nValues, 2250);
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_TRUE(sink.calls.contains(QStringLiteral("lower:1,000 rows processed")));
  // Progress comes every 1000 rows: 1000 / 2500 is 40 percent and 2000 / 2500 is 80. The end of
  // the scan reports the remaining rows and 100.
  EXPECT_TRUE(sink.calls.contains(QStringLiteral("progress:40")));
  EXPECT_TRUE(sink.calls.contains(QStringLiteral("progress:80")));
  EXPECT_EQ(sink.lower, QStringLiteral("2,500 rows processed"));
  EXPECT_EQ(sink.progress, 100);
  // The total without the multiples of ten is 2812500, so the mean is 1250.
  double sum = 0;
  for (int i = 1; i <= 2500; ++i)
    if (i % 10 != 0) sum += i;
  EXPECT_NEAR(s.Avg, sum / 2250.0, 1e-9);
}

}  // namespace
