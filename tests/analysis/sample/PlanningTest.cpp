// The sampling arithmetic without a database: the monetary-unit factor tables and planning
// formulas, the attribute sample size and its evaluation rows, checked against figures worked by
// hand and against exact binomials from Python's math.comb.
#include "analysis/sample/AttributeSample.h"
#include "analysis/sample/SampleDraws.h"
#include "analysis/sample/clsMUS.h"
#include "analysis/sample/modSample.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>

#include <cmath>

#include <gtest/gtest.h>

namespace tltest {
namespace {

using tl::clsMUS;

// The risk in percent is rounded to a whole number, halves to the even one, and then looked up
// among 1, 5, 10, 15 and 20. So 4.5 becomes 4 and 14.5 becomes 14, and both miss their
// neighbouring columns, while 10.4 becomes 10 and finds column 3. A risk that matches none of the
// five, even a negative or a huge one, falls back to column 1.
TEST(MUSFactors, RiskColumnsAfterRounding) {
  const clsMUS mus;
  const std::pair<double, int> cases[] = {{1, 1},    {5, 2},    {10, 3},   {15, 4},   {20, 5},  {12, 1},    {0.1, 1},
                                          {0.05, 1}, {10.4, 3}, {12.5, 1}, {14.5, 1}, {15.5, 1}, {15.4, 4}, {4.5, 1},
                                          {5.5, 1},  {25, 1},   {-5, 1},   {1e9, 1}};
  for (const auto& [risk, column] : cases) EXPECT_EQ(mus.RiskIndex(risk), column) << risk;
  EXPECT_DOUBLE_EQ(mus.ExpansionFactor(5), 1.6);
  // 7 is not a listed risk, so its factor comes from column 1.
  EXPECT_DOUBLE_EQ(mus.ExpansionFactor(7), 1.9);
  EXPECT_DOUBLE_EQ(mus.ExpansionFactor(20), 1.3);
}

TEST(MUSFactors, ReliabilityTableLookups) {
  const clsMUS mus;
  // The first number is the count of errors and picks the row, the second is the risk in percent.
  // A count between rows is made whole first: 2.5 reads the row of 2.
  const std::tuple<double, double, double> cases[] = {{0, 5, 3.00},   {20, 20, 24.73}, {11, 15, 15.57}, {2.5, 10, 5.33},
                                                      {0, 20, 1.61},  {4, 1, 11.61},   {20, 1, 33.11},  {1, 5, 4.75},
                                                      {2, 5, 6.30},   {6, 15, 9.70},   {7, 15, 10.90}, {5, 15, 8.50}};
  for (const auto& [k, risk, factor] : cases) EXPECT_DOUBLE_EQ(mus.ReliabilityFactor(k, risk), factor) << k << " " << risk;
  // The rows run from 0 to 20 errors. A count outside them gives NaN instead of the nearest row's
  // factor.
  EXPECT_TRUE(std::isnan(mus.ReliabilityFactor(21, 5)));
  EXPECT_TRUE(std::isnan(mus.ReliabilityFactor(-1, 5)));
  // Every column rises with the number of errors.
  for (double risk : {1, 5, 10, 15, 20})
    for (int k = 1; k <= 20; ++k) EXPECT_GT(mus.ReliabilityFactor(k, risk), mus.ReliabilityFactor(k - 1, risk)) << risk << " " << k;
}

TEST(MUSPlanning, IntervalAndBasicPrecision) {
  struct Case {
    double risk, materiality, expected, interval, precision;
  };
  // The interval is (materiality - expected * expansion factor) / reliability factor for 0 errors,
  // rounded to a whole number; the precision is that rounded interval times the same factor. First
  // case: (100000 - 10000 * 1.6) / 3.00 = 28000, and 28000 * 3.00 = 84000. The last two fix the
  // rounding of halves to even: 7.5 / 3 = 2.5 gives 2, and 10.5 / 3 = 3.5 gives 4. Expected errors
  // too large for the materiality give a negative interval, not an error.
  const Case cases[] = {{5, 100000, 10000, 28000, 84000},  {10, 50000, 0, 21645, 49999.95}, {20, 10000, 2000, 4596, 7399.56},
                        {15, 500, 0, 263, 499.70},          {5, 1000, 1000, -200, -600},    {5, 7.5, 0, 2, 6},
                        {5, 10.5, 0, 4, 12}};
  for (const Case& c : cases) {
    clsMUS mus;
    // The precision is empty until an interval has been calculated, so every case needs a new
    // object.
    EXPECT_TRUE(mus.BasicPrecision().IsEmpty());
    EXPECT_DOUBLE_EQ(mus.CalculateSamplingInterval(c.risk, c.materiality, c.expected), c.interval) << c.materiality;
    EXPECT_NEAR(mus.BasicPrecision().ToDouble(), c.precision, 1e-9) << c.materiality;
  }
  clsMUS mus;
  mus.CalculateSamplingInterval(5, 100000, 10000);
  // The same formula on rates, but without rounding: 0.01 * 1.6 = 0.016 comes off 0.05 before the
  // division by 3.00. The call leaves the basic precision of the interval before it untouched, as
  // the next line checks.
  EXPECT_NEAR(mus.CalculateSampleSize(5, 0.05, 0.01), (0.05 - 0.016) / 3, 1e-15);
  EXPECT_DOUBLE_EQ(mus.BasicPrecision().ToDouble(), 84000);
  // This does replace the precision: interval 1000 times 2.31, the factor for 0 errors at 10
  // percent.
  mus.SetEvaluationParameters(10, 1000);
  EXPECT_DOUBLE_EQ(mus.BasicPrecision().ToDouble(), 2310);
}

TEST(MUSPlanning, HitMembers) {
  tl::clsMUSHit hit;
  // The excess is 320 - 137 = 183, and the hit point is 250 - 183 = 67.
  hit.Hit(3, 137, 320, 250, 101, 200);
  EXPECT_EQ(hit.Excess, 183);
  EXPECT_EQ(hit.HitPoint, 67);
  EXPECT_EQ(hit.AuditedValue, 250);
  EXPECT_EQ(hit.Row, 3);
}

TEST(SampleDraws, SameSeedSameDrawsAndInjectedFirst) {
  tl::SampleDraws a(4711), b(4711), c(4712);
  std::vector<double> da, db, dc;
  for (int i = 0; i < 50; ++i) {
    da.push_back(a.Next());
    db.push_back(b.Next());
    dc.push_back(c.Next());
  }
  EXPECT_EQ(da, db);
  EXPECT_NE(da, dc);
  // The upper end has to stay out: a draw of 1 would turn into a number one past the last record.
  for (double u : da) EXPECT_TRUE(u >= 0 && u < 1);
  // Draws made earlier do not move a new sequence: it is reset before it is seeded.
  tl::SampleDraws d(4711);
  EXPECT_EQ(d.Next(), da[0]);
  tl::SetInjectedDraws({0.5f, 0.25f});
  tl::SampleDraws e(4711);
  EXPECT_EQ(e.Next(), 0.5);
  // A draw u becomes a whole number from 1 to 10 as the whole part of u * 10, plus 1: 0.25 gives 2
  // + 1 = 3.
  EXPECT_EQ(e.NextWhole(10), 3);
  // With the injected draws used up, the seeded sequence starts at its first number; the injected
  // ones took nothing from it.
  EXPECT_EQ(e.Next(), da[0]);
  // Injected draws outlive the SampleDraws objects, so they are cleared here to keep them out of
  // later tests.
  tl::SetInjectedDraws({});
}

TEST(DrawRecordNumbers, DistinctInDrawOrder) {
  // 0.15 and 0.19 both give row 2 of 10: the second is drawn again.
  tl::SetInjectedDraws({0.15f, 0.19f, 0.95f, 0.0f, 0.999f});
  ASSERT_TRUE(tl::DrawRecordNumbers(3, 10, 1));
  // The numbers stay in the order drawn, unsorted: 0.15 gives 2, 0.19 gives 2 again and is passed
  // over, 0.95 gives 10 and 0.0 gives 1. The fifth draw is not needed.
  EXPECT_EQ(tl::DrawnRecordNumbers(), (std::vector<long long>{2, 10, 1}));
  EXPECT_TRUE(tl::IsDrawnRecord(10));
  EXPECT_FALSE(tl::IsDrawnRecord(3));
  // A fractional count is cut down, not rounded: 2.5 asks for 2 records and, below, 0.9 asks for
  // none. Asking for none still succeeds and leaves an empty list.
  ASSERT_TRUE(tl::DrawRecordNumbers(2.5, 10, 1));
  EXPECT_EQ(tl::DrawnRecordNumbers().size(), 2u);
  tl::SetInjectedDraws({});
  for (double n : {0.0, -3.0, 0.9}) {
    ASSERT_TRUE(tl::DrawRecordNumbers(n, 10, 1));
    EXPECT_TRUE(tl::DrawnRecordNumbers().empty()) << n;
  }
  // A count above the population is cut to it. Without that, the search for distinct numbers could
  // not end, as only 7 exist.
  ASSERT_TRUE(tl::DrawRecordNumbers(50, 7, 1));
  EXPECT_EQ(tl::DrawnRecordNumbers().size(), 7u);
  for (long long r = 1; r <= 7; ++r) EXPECT_TRUE(tl::IsDrawnRecord(r));
  // A large draw keeps to distinct numbers in range, and the seed repeats it.
  ASSERT_TRUE(tl::DrawRecordNumbers(20000, 1000000, 99));
  // Kept as a copy, because the next DrawRecordNumbers replaces the list it is compared with.
  const std::vector<long long> first = tl::DrawnRecordNumbers();
  std::set<long long> distinct(first.begin(), first.end());
  EXPECT_EQ(distinct.size(), 20000u);
  EXPECT_GE(*distinct.begin(), 1);
  EXPECT_LE(*distinct.rbegin(), 1000000);
  ASSERT_TRUE(tl::DrawRecordNumbers(20000, 1000000, 99));
  EXPECT_EQ(tl::DrawnRecordNumbers(), first);
}

// ---- Attribute sampling ------------------------------------------------------------------------

// What binomial_reference.py prints for the lines given.
QStringList Reference(const QStringList& lines) {
  QProcess p;
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  p.start(python, {tltest::SourcePath(QStringLiteral("tests/analysis/sample/binomial_reference.py"))});
  p.waitForStarted();
  p.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  // Closing the input tells the script that no more lines follow; without it, a script reading to
  // the end of its input would wait until the timeout.
  p.closeWriteChannel();
  p.waitForFinished(600000);
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
  // Callers therefore check the number of lines before they index into them.
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(AttributeSample, BinomialAgainstExactSums) {
  struct Case {
    int k, n;
    const char* p;
  };
  // The probability is held as text so that the script gets exactly these digits, while Binomial
  // gets the nearest double.
  const Case cases[] = {{0, 59, "0.05"}, {1, 93, "0.05"}, {5, 59, "0.05"}, {4, 181, "0.05"}, {2, 88, "0.06"},
                        {0, 1, "0.5"},   {3, 10, "0.25"}, {10, 400, "0.01"}, {40, 500, "0.1"}, {249, 1000, "0.25"}};
  QStringList lines;
  for (const Case& c : cases) lines << QStringLiteral("cdf %1 %2 %3").arg(c.k).arg(c.n).arg(QString::fromLatin1(c.p));
  const QStringList expected = Reference(lines);
  ASSERT_EQ(expected.size(), static_cast<qsizetype>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const double want = expected[static_cast<qsizetype>(i)].toDouble();
    // The relative part of the tolerance serves the larger sums, the absolute part those close to
    // 0.
    EXPECT_NEAR(tl::Binomial(cases[i].k, cases[i].n, std::atof(cases[i].p)), want, 1e-12 + 1e-10 * want) << lines[static_cast<qsizetype>(i)].toStdString();
  }
}

TEST(AttributeSample, EdgeRulesNeverThrow) {
  // Binomial(k, n, p) is the chance of at most k errors in n items. It is 0 for a negative k and 1
  // once k reaches n, which also covers an n of 0 or less. A p of 0 or below gives 1; a p of 1 or
  // above, or NaN, gives 0.
  EXPECT_EQ(tl::Binomial(-1, 10, 0.1), 0.0);
  EXPECT_EQ(tl::Binomial(10, 10, 0.1), 1.0);
  EXPECT_EQ(tl::Binomial(12, 10, 0.9), 1.0);
  EXPECT_EQ(tl::Binomial(0, 10, 0.0), 1.0);
  EXPECT_EQ(tl::Binomial(0, 0, 0.3), 1.0);
  EXPECT_EQ(tl::Binomial(0, -5, 0.3), 1.0);
  EXPECT_EQ(tl::Binomial(3, 10, 1.0), 0.0);
  EXPECT_EQ(tl::Binomial(3, 10, 1.5), 0.0);
  EXPECT_EQ(tl::Binomial(3, 10, std::nan("")), 0.0);
  EXPECT_EQ(tl::Binomial(3, 10, -0.5), 1.0);
}

TEST(AttributeSample, ExpectedErrorsRoundHalfToEven) {
  // The result is n * rate + 0.5, rounded with halves to even, so it can lie above the plain
  // product: 100 items give 1.5 and thus 2, 200 give 2.5 and also 2, 300 give 3.5 and thus 4. A
  // rate of 0 gives 0.5 and thus 0.
  const std::tuple<int, double, int> cases[] = {{100, 0.01, 2}, {150, 0.01, 2}, {200, 0.01, 2}, {250, 0.01, 3},
                                                {300, 0.01, 4}, {77, 0.0, 0},   {93, 0.01, 1},  {10001, 0.25, 2501}};
  for (const auto& [n, eer, k] : cases) EXPECT_EQ(tl::ExpectedErrors(n, eer), k) << n << " " << eer;
}

TEST(AttributeSample, SampleSizesAgainstExactSums) {
  struct Case {
    double risk, eer, tdr;
    int n;
  };
  // An n of 0 means no figure worked by hand; such a case is checked against the script alone. For
  // the first case, 0.95^59 = 0.0485 is within the risk of 0.05, while 0.95^58 = 0.0510 is not.
  const Case cases[] = {{0.05, 0, 0.05, 59}, {0.05, 0.01, 0.05, 93}, {0.05, 0.02, 0.05, 181}, {0.10, 0.02, 0.06, 88},
                        {0.01, 0.01, 0.04, 0}, {0.20, 0.0, 0.10, 0}};
  QStringList lines;
  for (const Case& c : cases) lines << QStringLiteral("size %1 %2 %3").arg(c.risk).arg(c.eer).arg(c.tdr);
  const QStringList expected = Reference(lines);
  ASSERT_EQ(expected.size(), static_cast<qsizetype>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int n = tl::AttributeSampleSize(cases[i].risk, cases[i].eer, cases[i].tdr);
    EXPECT_EQ(n, expected[static_cast<qsizetype>(i)].toInt()) << lines[static_cast<qsizetype>(i)].toStdString();
    if (cases[i].n) {
      EXPECT_EQ(n, cases[i].n);
    }
  }
  // Nothing up to 10000 items qualifies.
  EXPECT_EQ(tl::AttributeSampleSize(0.05, 0.01, 0.0), 10001);
  // 10001 is the answer for "no size found", not a usable size. Here the expected rate lies above
  // the tolerable one, so a larger sample does not help.
  EXPECT_EQ(tl::AttributeSampleSize(0.05, 0.05, 0.04), 10001);
}

TEST(AttributeSample, ErrorRateGridAndEvaluationRows) {
  tl::BuildErrorRateGrid();
  // Slots 1 to 250 hold the rates from 0.250 down to 0.001, slot i holding (251 - i) / 1000.
  ASSERT_EQ(tl::ErrorRateGrid.size(), 251u);
  EXPECT_EQ(tl::ErrorRateGrid[1], 0.250);
  EXPECT_EQ(tl::ErrorRateGrid[2], 0.249);
  EXPECT_EQ(tl::ErrorRateGrid[250], 0.001);
  EXPECT_EQ(tl::ErrorRateGrid[201], 0.050);

  const auto rows = tl::EvaluateSampleSize(59, 0, 0.05, 5);
  // The rows stand for 0 errors up to five more than ExpectedErrors gives: 0 to 5 here, and 0 to 6
  // for the 93 items below, where 1 is expected.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_NEAR(rows[0].betaRisk, 0.048495, 5e-7);
  // The limit is the lowest rate on the grid whose risk is still within 0.05: at 0.050 it is
  // 0.0485, at 0.049 already 0.951^59 = 0.0516.
  EXPECT_EQ(rows[0].upperErrorLimit, 0.050);
  EXPECT_NEAR(rows[1].betaRisk, 0.199083, 5e-7);
  EXPECT_EQ(rows[1].upperErrorLimit, 0.078);
  EXPECT_NEAR(rows[5].betaRisk, 0.926183, 5e-7);
  EXPECT_EQ(rows[5].upperErrorLimit, 0.170);

  const auto rows93 = tl::EvaluateSampleSize(93, 0.01, 0.05, 5);
  ASSERT_EQ(rows93.size(), 7u);
  EXPECT_NEAR(rows93[1].betaRisk, 0.049976, 5e-7);
  EXPECT_EQ(rows93[1].upperErrorLimit, 0.050);

  // Even 0.250 reaches the threshold: the limit is 0. No candidate reaches it: 0.001.
  const auto small = tl::EvaluateSampleSize(3, 0, 0.05, 5);
  // The last row stands for 5 errors among 3 items, so its risk is 1 at every rate.
  EXPECT_EQ(small.back().upperErrorLimit, 0.0);
  EXPECT_EQ(small.back().betaRisk, 1.0);
  EXPECT_EQ(tl::EvaluateSampleSize(10001, 0, 0.05, 5)[0].upperErrorLimit, 0.001);
}

// ---- Macro lines ------------------------------------------------------------------------------------

TEST(SampleScriptLines, AsTheDialogRecordsThem) {
  // A sample that returns False ends the script, so later steps do not run on a missing result.
  EXPECT_EQ(tl::SampleScriptLines(QStringLiteral("Invoices"), 25, QString(), 4711, true, false),
            (QStringList{"If Not tlm.Sample(\"Invoices\", _", "\t25, _", "\t\"\", _", "\t4711, _", "\tTrue, _",
                         "\tFalse) Then", "\tEndScript", "End If"}));
  // Double quotes inside the condition become single ones, as they would otherwise end the Basic
  // string around it.
  EXPECT_EQ(tl::MUSampleScriptLines(QStringLiteral("Inv"), QStringLiteral("Amount"), 1000.5, 7, false,
                                    QStringLiteral("[Region] = \"N\""), true, true),
            (QStringList{"If Not tlm.MUSample(\"Inv\", _", "\t\"Amount\", _", "\t1000.5, _", "\t7, _", "\tFalse, _",
                         "\t\"[Region] = 'N'\", _", "\tTrue, _", "\tTrue) Then", "\tEndScript", "End If"}));
  EXPECT_EQ(tl::MUSampleEvaluateScriptLines(QStringLiteral("S"), QStringLiteral("BV"), QStringLiteral("AV"), 10000, 5, false, true),
            (QStringList{"If Not tlm.MUSampleEvaluate(\"S\", _", "\t\"BV\", _", "\t\"AV\", _", "\t10000, _", "\t5, _",
                         "\tFalse, _", "\tTrue) Then", "\tEndScript", "End If"}));
  // This call yields a number, not success or failure, so it goes into slot 1 of an array without
  // an If around it.
  EXPECT_EQ(tl::MUSamplingIntervalScriptLines(5, 100000, 10000),
            (QStringList{"ReDim musSamplingInterval(1)", "musSamplingInterval(1) = tlm.MUSamplingInterval(5, 100000, 10000)"}));
  EXPECT_EQ(tl::SampleSizeScriptLines(0.05, 0.01, 0.05),
            (QStringList{"ReDim rsSampleSize(1)", "rsSampleSize(1) = tlm.SampleSize(0.05, 0.01, 0.05)"}));
}

}  // namespace
}  // namespace tltest
