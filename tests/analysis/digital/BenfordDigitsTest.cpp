// The computations of the digital analysis against values worked out apart from this code (with
// Python's decimal module and math.fsum): expected proportions, the digits of awkward amounts,
// and the tally's frequency factor, round numbers, relative size and duplication lists.
#include "analysis/digital/BenfordDigits.h"
#include "analysis/digital/BenfordSheet.h"
#include "analysis/digital/BenfordState.h"
#include "support/SessionLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tl::Variant;

TEST(BenfordExpected, ProportionsMatchIndependentSums) {
  struct Case {
    int digit, position;
    double value;
  };
  const Case cases[] = {{1, 1, 0.3010299956639812},  {9, 1, 0.04575749056067514}, {0, 2, 0.11967926859688074},
                        {9, 2, 0.08499735205769225}, {0, 3, 0.10178436464421675}, {5, 4, 0.09998028494784103},
                        {7, 5, 0.09999022794487082}, {0, 1, 0.0},                 {3, 0, 0.0},
                        {3, 6, 0.0}};
  for (const Case& c : cases)
    EXPECT_NEAR(tl::BenfordExpectedProportion(c.digit, c.position), c.value, 1e-12) << c.digit << "@" << c.position;
  EXPECT_NEAR(tl::PrefixExpectedProportion(10), 0.04139268515822507, 1e-14);
  EXPECT_NEAR(tl::PrefixExpectedProportion(99), 0.0043648054024501125, 1e-14);
  EXPECT_NEAR(tl::PrefixExpectedProportion(100), 0.004321373782642578, 1e-14);
  EXPECT_NEAR(tl::PrefixExpectedProportion(999), 0.00043451177401772974, 1e-15);
  // Each position's ten proportions make up the whole.
  const tl::ExpectedDigitTable t = tl::MakeExpectedDigitTable();
  for (int p = 1; p <= 5; ++p) {
    double sum = 0;
    for (int d = 0; d <= 9; ++d) sum += t[static_cast<size_t>(d + 10 * p)];
    EXPECT_NEAR(sum, 1.0, 1e-9) << p;
  }
  for (int d = 0; d <= 9; ++d) EXPECT_EQ(t[static_cast<size_t>(d)], 0.0);
}

TEST(BenfordDigits, DigitsOfAwkwardAmounts) {
  struct Case {
    double v;
    int first, second, firstTwo, firstThree, lastTwo;
  };
  // Negative amounts, amounts below 1, roundings that carry into a new digit, and halves that a
  // binary neighbour would round the other way (12.345 is 12.3449999... as a double).
  const Case cases[] = {
      {-4321, 4, 3, 43, 432, 0},   {0.4, 0, 0, 0, 0, 0},        {0.05, 0, 0, 0, 0, 0},      {0, 0, 0, 0, 0, 0},
      {9.99996, 1, 0, 1, 1, 0},    {123.456, 1, 2, 12, 123, 46}, {5, 5, 0, 5, 5, 5},         {5.99, 5, 0, 5, 5, 6},
      {15.05, 1, 5, 15, 15, 5},    {7.25, 7, 0, 7, 7, 7},        {7.5, 7, 0, 7, 7, 8},       {0.00005, 0, 0, 0, 0, 0},
      {12.345, 1, 2, 12, 12, 35},  {99.99996, 1, 0, 10, 10, 0},  {1234567890123.45, 1, 2, 12, 123, 45},
      {-0.5, 0, 0, 0, 0, 1},       {1.005, 1, 0, 1, 1, 1},       {999.9999, 9, 9, 99, 999, 0}, {0.99996, 1, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    const tl::AmountDigits d = tl::DigitsOf(c.v);
    EXPECT_EQ(d.first, c.first) << c.v;
    EXPECT_EQ(d.second, c.second) << c.v;
    EXPECT_EQ(d.firstTwo, c.firstTwo) << c.v;
    EXPECT_EQ(d.firstThree, c.firstThree) << c.v;
    EXPECT_EQ(d.lastTwo, c.lastTwo) << c.v;
  }
  EXPECT_EQ(tl::LastDigitOf(7.5), 8);
  EXPECT_EQ(tl::LastDigitOf(0.4), 0);
  EXPECT_EQ(tl::RoundedDigits(0.00005, 4), "1");
  EXPECT_EQ(tl::RoundedDigits(1e20, 0), "100000000000000000000");
}

TEST(BenfordDigits, AmountsAndRoundNumbers) {
  double v = 0;
  EXPECT_FALSE(tl::AmountOf(Variant::Null(), v));
  EXPECT_FALSE(tl::AmountOf(Variant(), v));
  EXPECT_FALSE(tl::AmountOf(Variant(QStringLiteral("abc")), v));
  EXPECT_TRUE(tl::AmountOf(Variant(QStringLiteral(" 12.5 ")), v));
  EXPECT_EQ(v, 12.5);
  const std::vector<double> m{5, 10};
  struct Case {
    double v;
    bool round;
  };
  // Halves go to the even neighbour; magnitudes far beyond 32 bits stay exact.
  const Case cases[] = {{15, true},    {0, true},     {-20, true},   {9.6, true},     {10.5, true},
                        {12.5, false}, {15.5, false}, {7, false},    {3e15, true},    {3e15 + 2, false},
                        {-2.5, false}, {-5.4, true},  {4e18, true},  {std::numeric_limits<double>::infinity(), false}};
  for (const Case& c : cases) EXPECT_EQ(tl::IsRoundNumber(c.v, m), c.round) << c.v;
  EXPECT_FALSE(tl::IsRoundNumber(7, {0}));
  EXPECT_TRUE(tl::IsRoundNumber(7, {0, 7}));
}

tl::AmountTally TallyOf(std::initializer_list<std::pair<double, long long>> amounts) {
  tl::AmountTally t;
  for (const auto& [v, n] : amounts) t.Add(Variant(v), n);
  return t;
}

TEST(BenfordTally, FrequencyFactorAndDuplicates) {
  // 10, 10, 20, 30, 30, 30 as the database groups them (ascending).
  tl::AmountTally t = TallyOf({{10, 2}, {20, 1}, {30, 3}});
  EXPECT_EQ(t.rows, 6);
  EXPECT_NEAR(t.Nff(), 1.0 - 13.0 / 36.0, 1e-15);
  EXPECT_EQ(t.repeatedAmounts, 2);
  ASSERT_EQ(t.topAmounts.size(), 3u);
  EXPECT_EQ(t.topAmounts[0].amount.ToDouble(), 30);
  EXPECT_EQ(t.topAmounts[1].amount.ToDouble(), 10);
  EXPECT_EQ(t.topAmounts[2].amount.ToDouble(), 20);
  EXPECT_EQ(t.twiceCount, 1);
  EXPECT_EQ(t.roundRows, 6);

  tl::AmountTally distinct = TallyOf({{1, 1}, {2, 1}, {3, 1}});
  EXPECT_EQ(distinct.Nff(), 1.0);
  EXPECT_EQ(distinct.repeatedAmounts, 0);
  tl::AmountTally same = TallyOf({{7, 4}});
  EXPECT_EQ(same.Nff(), 0.0);

  // A set far beyond 46,340 rows: the square does not overflow.
  tl::AmountTally big = TallyOf({{1, 3000000}, {2, 1000000}});
  EXPECT_NEAR(big.Nff(), 1.0 - (9e12 + 1e12) / 16e12, 1e-15);

  // 40 distinct amounts: 30 listed, the repeated ones first, then ascending among equals.
  tl::AmountTally many;
  for (int i = 1; i <= 40; ++i) many.Add(Variant(i * 1.5), i == 33 ? 4 : i == 7 ? 2 : 1);
  ASSERT_EQ(many.topAmounts.size(), 30u);
  EXPECT_EQ(many.topAmounts[0].amount.ToDouble(), 49.5);
  EXPECT_EQ(many.topAmounts[1].amount.ToDouble(), 10.5);
  EXPECT_EQ(many.topAmounts[2].amount.ToDouble(), 1.5);
  EXPECT_EQ(many.topAmounts[29].amount.ToDouble(), 43.5);

  // Null and text rows count in N and nowhere else.
  tl::AmountTally mixed;
  mixed.Add(Variant::Null(), 3);
  mixed.Add(Variant(QStringLiteral("abc")), 1);
  mixed.Add(Variant(25.0), 2);
  EXPECT_EQ(mixed.rows, 6);
  EXPECT_EQ(mixed.amountRows, 2);
  EXPECT_EQ(mixed.first[2], 2);
  EXPECT_EQ(mixed.twiceCount, 1);
}

TEST(BenfordTally, RelativeSizeFactor) {
  struct Case {
    std::vector<double> amounts;
    int known;
    double largest, second, rsf;
  };
  const Case cases[] = {
      {{-500, 3, 40, 100}, 2, 100, 40, 2.5},
      {{-300, -100}, 2, -100, -300, 1.0 / 3.0},
      {{0, 250}, 2, 250, 0, 0},
      {{42}, 1, 42, 0, 1},
      {{}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    tl::AmountTally t;
    for (double v : c.amounts) t.Add(Variant(v), 3);
    EXPECT_EQ(t.largestKnown, c.known);
    if (c.known > 0) {
      EXPECT_EQ(t.largest.ToDouble(), c.largest);
    }
    if (c.known > 1) {
      EXPECT_EQ(t.secondLargest.ToDouble(), c.second);
    }
    EXPECT_NEAR(t.Rsf(), c.rsf, 1e-15);
  }
  // Arrival order does not matter.
  tl::AmountTally t;
  for (double v : {100.0, -500.0, 40.0, 3.0}) t.Add(Variant(v), 1);
  EXPECT_EQ(t.largest.ToDouble(), 100);
  EXPECT_EQ(t.secondLargest.ToDouble(), 40);
}

TEST(BenfordTally, DigitProportionsAndMad) {
  // The fixture's whole column as Python counted it: 18 rows, one Null.
  tl::AmountTally t;
  for (const auto& [v, n] : std::vector<std::pair<double, long long>>{
           {-4321, 1}, {0.5, 1}, {7.25, 1}, {9.99996, 1}, {10, 2}, {12.5, 1}, {15.05, 1}, {20, 1}, {30, 3},
           {99.5, 1}, {123.45, 1}, {250, 2}, {1e6, 1}})
    t.Add(Variant(v), n);
  t.Add(Variant::Null(), 1);
  const tl::DigitTestResult r = tl::DigitTest(tl::kFirstDigit, t, tl::MakeExpectedDigitTable());
  // The Null and 0.5 give no first digit: the proportions are of the other 16 rows.
  const double counts[9] = {7, 3, 3, 1, 0, 0, 1, 0, 1};
  ASSERT_EQ(r.actual.size(), 9u);
  double mad = 0;
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(r.actual[i], counts[i] / 16, 1e-15) << i + 1;
    mad += std::fabs(counts[i] / 16 - std::log10(1.0 + 1.0 / static_cast<double>(i + 1))) / 9;
  }
  EXPECT_NEAR(r.mad, mad, 1e-15);
  EXPECT_NEAR(t.Nff(), 0.9475308641975309, 1e-15);
  EXPECT_EQ(t.roundRows, 13);
  EXPECT_NEAR(t.Rsf(), 4000.0, 1e-9);
  // The second digit's 0 uses the rounded constant; the last two digits expect 1 % each.
  const tl::DigitTestResult second = tl::DigitTest(tl::kSecondDigit, t, tl::MakeExpectedDigitTable());
  EXPECT_EQ(second.expected[0], 0.11968);
  const tl::DigitTestResult last = tl::DigitTest(tl::kLastTwoDigits, t, tl::MakeExpectedDigitTable());
  EXPECT_EQ(last.expected.size(), 100u);
  EXPECT_EQ(last.expected[57], 0.01);
  EXPECT_EQ(tl::DigitSectionHeight(tl::kFirstDigit), 15);
  EXPECT_EQ(tl::DigitSectionHeight(tl::kFirstThreeDigits), 906);
}

TEST(BenfordTally, EachDigitTestCountsTheRowsItReadsADigitFrom) {
  tltest::SessionLocale english("en_US");  // the headings below are an English session's
  // 18 rows: a Null, amounts below 1, below 10, below 100 and larger. A test's proportions are
  // of the rows it reads one of its digits from, so they add up to 1, and its title says how many
  // rows it left out.
  tl::AmountTally t;
  for (const auto& [v, n] : std::vector<std::pair<double, long long>>{
           {-4321, 1}, {0.5, 1}, {7.25, 1}, {9.99996, 1}, {10, 2}, {12.5, 1}, {15.05, 1}, {20, 1}, {30, 3},
           {99.5, 1}, {123.45, 1}, {250, 2}, {1e6, 1}})
    t.Add(Variant(v), n);
  t.Add(Variant::Null(), 1);
  struct Case {
    int test;
    long long counted, leftOut;
    const char* wholeLabel;
  };
  const Case cases[] = {
      {tl::kFirstDigit, 16, 2, "16 items, 2 left out"},          // the Null and 0.5
      {tl::kSecondDigit, 17, 1, "17 items, 1 left out"},         // the Null; below 10 counts under 0
      {tl::kFirstTwoDigits, 14, 4, "14 items, 4 left out"},      // and every amount below 10
      {tl::kFirstThreeDigits, 5, 13, "5 items, 13 left out"},    // and every amount below 100
      {tl::kLastTwoDigits, 17, 1, "17 items, 1 left out"},       // the Null
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    const tl::DigitTestResult r = tl::DigitTest(c.test, t, tl::MakeExpectedDigitTable());
    EXPECT_EQ(r.counted, c.counted);
    EXPECT_EQ(r.leftOut, c.leftOut);
    double sum = 0;
    for (double a : r.actual) sum += a;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(tl::DigitTestSetLabel(QStringLiteral("18 items"), true, r), QString::fromLatin1(c.wholeLabel));
    EXPECT_EQ(tl::DigitTestSetLabel(QStringLiteral("Subset #1: Region=East"), false, r),
              QStringLiteral("Subset #1: Region=East, ") + QString::fromLatin1(c.wholeLabel));
  }
  // A set every row of which gives a digit keeps its plain label.
  tl::AmountTally whole;
  whole.Add(Variant(123.0), 3);
  const tl::DigitTestResult all = tl::DigitTest(tl::kFirstDigit, whole, tl::MakeExpectedDigitTable());
  EXPECT_EQ(tl::DigitTestSetLabel(QStringLiteral("3 items"), true, all), QStringLiteral("3 items"));
  EXPECT_EQ(tl::DigitTestSetLabel(QStringLiteral("Subset #2: Region=West"), false, all), QStringLiteral("Subset #2: Region=West"));
  // The reported case: 300,000 rows of which 315 blank; digit 1 is a share of the 299,685 amounts.
  tl::AmountTally big;
  big.Add(Variant(1.5), 99987);
  big.Add(Variant(2.5), 299685 - 99987);
  big.Add(Variant::Null(), 315);
  const tl::DigitTestResult b = tl::DigitTest(tl::kFirstDigit, big, tl::MakeExpectedDigitTable());
  EXPECT_NEAR(b.actual[0], 0.33364, 5e-6);
  EXPECT_EQ(tl::DigitTestSetLabel(QStringLiteral("300,000 items"), true, b), QStringLiteral("299,685 items, 315 left out"));
}

TEST(BenfordState, OnlyTheNumberOneSelects) {
  EXPECT_TRUE(tl::TestSelected(Variant(1)));
  EXPECT_TRUE(tl::TestSelected(Variant(1.0)));
  EXPECT_FALSE(tl::TestSelected(Variant(true)));
  EXPECT_FALSE(tl::TestSelected(Variant(-1)));
  EXPECT_FALSE(tl::TestSelected(Variant(2)));
  EXPECT_FALSE(tl::TestSelected(Variant()));
  EXPECT_FALSE(tl::TestSelected(Variant::Null()));
  EXPECT_FALSE(tl::TestSelected(Variant(QStringLiteral("1"))));
}

}  // namespace
