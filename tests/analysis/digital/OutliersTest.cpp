// Outliers from the kept statistics: the extracted rows and their z-scores, the columns added to
// the source table, and the refusals (no statistics, other columns, no spread).
#include "DigitalTestSupport.h"

#include "analysis/digital/Outliers.h"
#include "analysis/digital/StatsScript.h"

using tl::ColumnStatistics;
using tl::Variant;

namespace tltest {
namespace {

// Checks the outlier functions that work from the statistics a ColumnStatistics run has kept, and
// the macro lines recorded for them. The database tests call ColumnStatistics first, then extract
// rows into a new table or add z-score columns to the source, and read the result back with SQL.
// The z-score is the absolute distance from the mean divided by the population deviation. The text
// and script tests need no database and compare the generated strings exactly.
TEST(OutlierTextTest, CriterionAndExpressionWriteNumbersAsFloatingPoint) {
  tl::clsStats s;
  s.colName = QStringLiteral("Amount");
  s.Avg = 120.5;
  s.StdP = 40;
  // Whole numbers gain ".0" (40 becomes 40.0, 2 becomes 2.0). The criterion ends with a space and
  // the expression does not, so the comparison must match to the last character.
  EXPECT_EQ(tl::OutlierCriterion(s, 2), QStringLiteral("(ABS([Amount] - 120.5) / 40.0 >= 2.0) "));
  EXPECT_EQ(tl::OutlierExpression(s), QStringLiteral("(ABS([Amount] - 120.5) / 40.0)"));
  s.Avg = 1.5e-7;
  s.StdP = 2.5;
  // A number written with an exponent gets no ".0" added.
  EXPECT_EQ(tl::OutlierCriterion(s, 2.5), QStringLiteral("(ABS([Amount] - 1.5e-07) / 2.5 >= 2.5) "));
}

// Scores 10, 10, 10, 10, 50: mean 18, population deviation 16, so 50 lies 2 deviations out and
// each 10 half a deviation; Score is a whole-number column.
TEST_F(DigitalTest, ExtractsTheRowsFarFromTheMean) {
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Scores"), List({"Score"}), QString(), false, false, conn_));
  // The limit is inclusive: |50 - 18| / 16 is exactly 2 and the test is >=, so row 5 is taken,
  // while the tens score 8 / 16 = 0.5 and stay out.
  ASSERT_TRUE(tl::ExtractOutliersToTable(QStringLiteral("Scores"), List({"Score"}), QString(), 2, false, true, conn_));
  // The z-score 2 comes last, after the source table's own columns.
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [ScoresOutliers]")), QStringList{QStringLiteral("5|50|7|e|2")});
  EXPECT_EQ(kept, QStringList{QStringLiteral("ScoresOutliers")});
  // The recorded description still holds the %1 placeholder, not a table name.
  EXPECT_EQ(audit_->recorded, QStringList{QStringLiteral("ScoresOutliers|Scores|Outliers From %1")});

  // With a condition the rows must meet it too; the description names it.
  ASSERT_TRUE(tl::ExtractOutliersToTable(QStringLiteral("Scores"), List({"Score"}), QStringLiteral("[ID] < 5"), 0.5,
                                         true, true, conn_));
  // The scores still use the kept mean of 18 and deviation of 16, not figures of the four selected
  // rows: those are all 10 and would have no spread. The name gets "(1)" because ScoresOutliers
  // already exists.
  EXPECT_EQ(Rows(QStringLiteral("SELECT [ID], [ScoreOutlier] FROM [ScoresOutliers(1)]")),
            (QStringList{QStringLiteral("1|0.5"), QStringLiteral("2|0.5"), QStringLiteral("3|0.5"), QStringLiteral("4|0.5")}));
  // Holds one entry, so the first extraction, which passed false where this one passes true,
  // copied nothing.
  EXPECT_EQ(copied, QStringList{QStringLiteral("ScoresOutliers(1):1")});
  EXPECT_EQ(audit_->recorded.last(), QStringLiteral("ScoresOutliers(1)|Scores|Outliers From %1%crWhere [ID] < 5"));
}

TEST_F(DigitalTest, AddsZScoreColumnsToTheSourceTable) {
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Scores"), List({"Score"}), QString(), false, false, conn_));
  ASSERT_TRUE(tl::AddOutlierColumnsToTable(QStringLiteral("Scores"), List({"Score"}), QString(), conn_));
  // The repeated call must not fail on the existing ScoreOutlier column; it adds a second one,
  // ScoreOutlier0.
  ASSERT_TRUE(tl::AddOutlierColumnsToTable(QStringLiteral("Scores"), List({"Score"}), QString(), conn_));
  EXPECT_EQ(Rows(QStringLiteral("SELECT [ScoreOutlier], [ScoreOutlier0] FROM [Scores] ORDER BY [ID]")),
            (QStringList{QStringLiteral("0.5|0.5"), QStringLiteral("0.5|0.5"), QStringLiteral("0.5|0.5"),
                         QStringLiteral("0.5|0.5"), QStringLiteral("2|2")}));
  // Each added column leaves its own note against the source table.
  EXPECT_EQ(notes, (QStringList{QStringLiteral("Scores|Add Outlier Column ScoreOutlier"),
                                QStringLiteral("Scores|Add Outlier Column ScoreOutlier0")}));
  // The scores go into Scores itself, so no result table is kept.
  EXPECT_TRUE(kept.isEmpty());
}

TEST_F(DigitalTest, ColumnsWithoutSpreadAreLeftOutAndNamed) {
  // Flat holds equal values and Label holds text, which feeds no mean or deviation, so both end
  // with a deviation of 0 that cannot serve as a divisor.
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Scores"), List({"Flat", "Score", "Label"}), QString(), false, false, conn_));
  ASSERT_TRUE(tl::ExtractOutliersToTable(QStringLiteral("Scores"), List({"Flat", "Score", "Label"}), QString(), 2, false,
                                         true, conn_));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt,
            QStringLiteral("These columns have a standard deviation of 0 and are left out of the outliers: Flat, Label"));
  // The row is the same as for Score alone: the columns left out add no score column of their own.
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [ScoresOutliers]")), QStringList{QStringLiteral("5|50|7|e|2")});

  // Nothing left to measure: refused after the same message, no table.
  messages_.calls.clear();
  // The statistics are taken again for Flat alone, because the columns asked for must match those
  // kept.
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Scores"), List({"Flat"}), QString(), false, false, conn_));
  // Leaving out some columns still succeeds, as above; the call returns false once no column
  // remains.
  EXPECT_FALSE(tl::AddOutlierColumnsToTable(QStringLiteral("Scores"), List({"Flat"}), QString(), conn_));
  EXPECT_EQ(messages_.calls.size(), 1u);
  EXPECT_FALSE(tl::svColumnExists(conn_, QStringLiteral("Scores"), QStringLiteral("FlatOutlier")));
}

TEST_F(DigitalTest, StatisticsOfOtherColumnsOrTablesAreRefused) {
  // None kept yet: false, silently.
  EXPECT_FALSE(tl::ExtractOutliersToTable(QStringLiteral("Scores"), List({"Score"}), QString(), 2, false, true, conn_));
  EXPECT_TRUE(messages_.calls.empty());

  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Scores"), List({"Score"}), QString(), false, false, conn_));
  EXPECT_FALSE(tl::ExtractOutliersToTable(QStringLiteral("Scores"), List({"ID"}), QString(), 2, false, true, conn_));
  // One matching column is not enough: ID has no kept statistics, so the whole request is refused.
  EXPECT_FALSE(tl::ExtractOutliersToTable(QStringLiteral("Scores"), List({"Score", "ID"}), QString(), 2, false, true, conn_));
  EXPECT_FALSE(tl::AddOutlierColumnsToTable(QStringLiteral("Mixed"), List({"Qty"}), QString(), conn_));
  // The silent refusal above added nothing, so the three messages belong to the three refusals
  // after the statistics were kept.
  EXPECT_EQ(messages_.calls.size(), 3u);
  // A refusal must come before any change: neither a result table nor a score column may be left
  // behind.
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("ScoresOutliers")));
  EXPECT_FALSE(tl::svColumnExists(conn_, QStringLiteral("Mixed"), QStringLiteral("QtyOutlier")));
}

TEST(StatsScriptTest, RecordedCalls) {
  const QStringList columns = {QStringLiteral("Amount"), QStringLiteral("Qty")};
  const QString criteria = QStringLiteral("[Region] = \"North\"");
  // The array starts with an empty element, so the column names begin at index 1. Double quotes in
  // the criteria become apostrophes, which lets the condition sit inside a script string.
  EXPECT_EQ(tl::StatisticsScriptLines(QStringLiteral("Sales"), columns, criteria, true, false),
            (QStringList{QStringLiteral("If Not tlm.Statistics(\"Sales\", _"),
                         QStringLiteral("\tArray(\"\",\"Amount\",\"Qty\"), _"),
                         QStringLiteral("\t\"[Region] = 'North'\", _"), QStringLiteral("\tTrue, _"),
                         QStringLiteral("\tFalse) Then"), QStringLiteral("\tEndScript"), QStringLiteral("End If")}));
  // Empty criteria are still written, as an empty literal, so the later arguments keep their
  // positions.
  EXPECT_EQ(tl::ExtractOutliersScriptLines(QStringLiteral("Sales"), columns, QString(), 2.5, false, true),
            (QStringList{QStringLiteral("If Not tlm.ExtractOutliers(\"Sales\", _"),
                         QStringLiteral("\tArray(\"\",\"Amount\",\"Qty\"), _"), QStringLiteral("\t\"\", _"),
                         QStringLiteral("\t2.5, _"), QStringLiteral("\tFalse, _"), QStringLiteral("\tTrue) Then"),
                         QStringLiteral("\tEndScript"), QStringLiteral("End If")}));
  EXPECT_EQ(tl::AddOutlierColumnsScriptLines(QStringLiteral("Sales"), {QStringLiteral("Amount")}, criteria),
            (QStringList{QStringLiteral("If Not tlm.AddOutlierColumns(\"Sales\", _"),
                         QStringLiteral("\tArray(\"\",\"Amount\"), _"), QStringLiteral("\t\"[Region] = 'North'\") Then"),
                         QStringLiteral("\tEndScript"), QStringLiteral("End If")}));
  // Names that hold an apostrophe or a double quote stay one literal each; the limit is a number.
  const QStringList odd = tl::ExtractOutliersScriptLines(QStringLiteral("O'Brien \"Q\""), {QStringLiteral("Amt \"x\"")},
                                                         QString(), 1.0 / 3, false, true);
  // Must hold before the lines are read by index.
  ASSERT_EQ(odd.size(), 8);
  // Quotes in a name are doubled, not turned into apostrophes as in criteria, since the name has
  // to reach the call unchanged.
  EXPECT_EQ(odd[0], QStringLiteral("If Not tlm.ExtractOutliers(\"O'Brien \"\"Q\"\"\", _"));
  EXPECT_EQ(odd[1], QStringLiteral("\tArray(\"\",\"Amt \"\"x\"\"\"), _"));
  // Sixteen digits are enough here to read back the same double as 1.0 / 3.
  EXPECT_EQ(odd[3], QStringLiteral("\t0.3333333333333333, _"));
}

}  // namespace
}  // namespace tltest
