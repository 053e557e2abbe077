// Quick statistics of a column: of rows read from a grid, and of the whole table.
#include "DigitalTestSupport.h"

#include "analysis/digital/QuickStats.h"
#include "support/SessionLocale.h"

namespace tltest {
namespace {

QStringList Lines(const tl::QuickStatsBlock& b) {
  QStringList out{b.table + QLatin1Char('|') + b.column + QLatin1Char('|') + b.range};
  for (const auto& [label, value] : b.rows) out << label + QLatin1Char('=') + value;
  return out;
}

TEST_F(DigitalTest, QuickStatsOfSelectedRows) {
  tltest::SessionLocale english("en_US");  // the texts below are written in an English session's form
  const std::vector<tl::Variant> cells = {tl::Variant(), tl::Variant("1"), tl::Variant("2"), tl::Variant("3")};
  tl::QuickStatsBlock b;
  ASSERT_TRUE(tl::QuickStatsOfRows(QStringLiteral("Sales"), QStringLiteral("Amount"), QStringLiteral("N"), 1, 3,
                                   [&](long long r) { return cells[static_cast<size_t>(r)]; }, b));
  EXPECT_EQ(Lines(b), (QStringList{QStringLiteral("Sales|Amount|Rows 1 to 3"), QStringLiteral("# Items=3"),
                                   QStringLiteral("Total=6.00"), QStringLiteral("Average=2.00"),
                                   QStringLiteral("Minimum=1.00"), QStringLiteral("Maximum=3.00"),
                                   QStringLiteral("Range=2.00"), QStringLiteral("# Zeros=0"), QStringLiteral("# +ve=3"),
                                   QStringLiteral("# -ve=0"), QStringLiteral("# Errors=0"),
                                   QStringLiteral("Pop Variance=0.67"), QStringLiteral("Pop STD=0.82"),
                                   QStringLiteral("Sample Variance=1.00"), QStringLiteral("Sample STD=1.00")}));

  // Dates: the range in days; texts: extremes by character codes.
  const std::vector<tl::Variant> dates = {tl::Variant(), tl::Variant(""), tl::Variant("2024-01-31"), tl::Variant("2024-01-01")};
  ASSERT_TRUE(tl::QuickStatsOfRows(QStringLiteral("T"), QStringLiteral("When"), QStringLiteral("D"), 1, 3,
                                   [&](long long r) { return dates[static_cast<size_t>(r)]; }, b));
  EXPECT_EQ(b.rows[0].second, QStringLiteral("3"));
  EXPECT_EQ(b.rows[3], std::make_pair(QStringLiteral("Range"), QStringLiteral("30 days")));
  const std::vector<tl::Variant> texts = {tl::Variant(), tl::Variant("a"), tl::Variant("B")};
  ASSERT_TRUE(tl::QuickStatsOfRows(QStringLiteral("T"), QStringLiteral("Name"), QStringLiteral("C"), 1, 2,
                                   [&](long long r) { return texts[static_cast<size_t>(r)]; }, b));
  EXPECT_EQ(Lines(b), (QStringList{QStringLiteral("T|Name|Rows 1 to 2"), QStringLiteral("# Items=2"),
                                   QStringLiteral("Minimum=B"), QStringLiteral("Maximum=a"), QStringLiteral("# Errors=0")}));
}

TEST_F(DigitalTest, QuickStatsOfTheWholeTable) {
  tltest::SessionLocale english("en_US");  // the texts below are written in an English session's form
  tl::QuickStatsBlock b;
  ASSERT_TRUE(tl::QuickStatsOfTable(conn_, QStringLiteral("Mixed"), QStringLiteral("Amount"), QStringLiteral("N"), b));
  // Five rows; the Null and the text are items but do not lower the average of 10, -4 and 0.
  EXPECT_EQ(b.range, QStringLiteral("Rows 1 to 5"));
  EXPECT_EQ(b.rows[0].second, QStringLiteral("5"));
  EXPECT_EQ(b.rows[2].second, QStringLiteral("2.00"));
  EXPECT_EQ(b.rows[9].second, QStringLiteral("1"));  // # Errors: the text

  EXPECT_FALSE(tl::QuickStatsOfTable(conn_, QStringLiteral("NoSuchTable"), QStringLiteral("X"), QStringLiteral("N"), b));
  EXPECT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(b.range, QStringLiteral("Rows 1 to 5"));
}

}  // namespace
}  // namespace tltest
