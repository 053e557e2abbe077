// The column statistics run: the statistics table row by row, what is kept for the outliers, the
// copy, keep, drop and record of the result, and the failures that leave the old state alone.
#include "DigitalTestSupport.h"

#include "analysis/digital/ColumnStatistics.h"
#include "data/table/TableOps.h"
#include "support/SessionLocale.h"

using tl::ColumnStatistics;
using tl::KeptStatistics;
using tl::Variant;

namespace tltest {
namespace {

QString Empties(int n) { return QString(n, QLatin1Char('|')); }

TEST_F(DigitalTest, StatisticsTableRowByRow) {
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Mixed"), List({"Name", "Amount", "Nope", "Qty", "When"}), QString(), false,
                               true, conn_));
  const QString d1 = Variant::Date(45292).ToString();  // 2024-01-01
  const QString d2 = Variant::Date(45322).ToString();  // 2024-01-31
  const QStringList expected = {
      // Texts: extremes by character codes, empty values passed over.
      QStringLiteral("Name|C|Apple|pear") + Empties(16),
      // 10, -4, 0, a Null and a text: the averages divide by the three numbers used. Figures are
      // stored whole (read back here with 15 significant digits), not cut to two decimals.
      QStringLiteral("Amount|N|-4|10|14|6|2|14|4.66666666666667|10|1|10|-4|1|-4|1|34.6666666666667|5.8878405775519|52|"
                     "7.21110255092798"),
      QStringLiteral("Qty|N|-2|5|7|7|1.4|11|2.2|9|3|3|-2|1|-2|1|5.84|2.41660919471891|7.3|2.70185121722126"),
      // Dates: the range in days, no figures.
      QStringLiteral("When|D|") + d1 + QLatin1Char('|') + d2 + QStringLiteral("|30") + Empties(15),
  };
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [MixedStats]")), expected);

  const tl::KeptColumnStatistics& keptStats = KeptStatistics();
  EXPECT_EQ(keptStats.table, QStringLiteral("Mixed"));
  ASSERT_EQ(keptStats.entries.size(), 4u);
  EXPECT_EQ(keptStats.entries[1].colName, QStringLiteral("Amount"));
  EXPECT_EQ(keptStats.entries[1].n, 5);
  EXPECT_EQ(keptStats.entries[1].nEmpty, 1);
  EXPECT_EQ(keptStats.entries[1].nErrs, 1);
  EXPECT_EQ(keptStats.entries[3].nErrs, 1);  // "not a date"

  EXPECT_EQ(kept, QStringList{QStringLiteral("MixedStats")});
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_EQ(audit_->recorded, QStringList{QStringLiteral("MixedStats|Mixed|Stats For %1")});
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_FALSE(status_.shown);  // hidden again at the end
}

TEST_F(DigitalTest, CopyKeepOrDropAndTheWhereLine) {
  // Copied, then dropped: the copy saw the table, nothing is kept or recorded.
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Mixed"), List({"Amount"}), QString(), true, false, conn_));
  EXPECT_EQ(copied, QStringList{QStringLiteral("MixedStats:1")});
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("MixedStats")));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(audit_->recorded.isEmpty());
  EXPECT_TRUE(audit_->removed.contains(QStringLiteral("MixedStats")));

  // Kept twice: the second table takes the next free name; the condition goes into the description.
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Mixed"), List({"Amount"}), QString(), false, true, conn_));
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Mixed"), List({"Amount"}), QStringLiteral("[Amount] > 1"), false, true, conn_));
  EXPECT_EQ(kept, (QStringList{QStringLiteral("MixedStats"), QStringLiteral("MixedStats(1)")}));
  EXPECT_EQ(audit_->recorded.last(), QStringLiteral("MixedStats(1)|Mixed|Stats For %1%crWhere [Amount] > 1"));
  EXPECT_EQ(Rows(QStringLiteral("SELECT [FieldName], [TotalNetValue], [NumberOfDebitItems] FROM [MixedStats(1)]")),
            QStringList{QStringLiteral("Amount|10|1")});
}

TEST_F(DigitalTest, FailuresLeaveTheRightState) {
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Mixed"), List({"Amount", "Qty"}), QString(), false, false, conn_));
  ASSERT_EQ(KeptStatistics().entries.size(), 2u);

  // No listed name is a column: false at once, the kept statistics of the last run stay.
  EXPECT_FALSE(ColumnStatistics(QStringLiteral("Mixed"), List({"Nope", "amount"}), QString(), true, true, conn_));
  EXPECT_EQ(KeptStatistics().entries.size(), 2u);
  EXPECT_EQ(KeptStatistics().entries[0].nValues, 3);
  // An unknown table: false, nothing changed.
  EXPECT_FALSE(ColumnStatistics(QStringLiteral("NoSuchTable"), List({"Amount"}), QString(), true, true, conn_));
  EXPECT_EQ(KeptStatistics().table, QStringLiteral("Mixed"));
  EXPECT_TRUE(Messages().isEmpty());

  // A selection without rows: the message, the new entries emptied, no table.
  EXPECT_FALSE(ColumnStatistics(QStringLiteral("Mixed"), List({"Qty"}), QStringLiteral("[ID] > 100"), true, true, conn_));
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("No Records Returned")});
  ASSERT_EQ(KeptStatistics().entries.size(), 1u);
  EXPECT_EQ(KeptStatistics().entries[0].nValues, 0);
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("MixedStats")));
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_TRUE(kept.isEmpty());
}

TEST_F(DigitalTest, ATableThatCannotBeWrittenIsAFailure) {
  // The same file opened read-only: the statistics are computed but the table cannot be created.
  std::shared_ptr<tl::ado::Connection> ro =
      tl::svOpenDB(QString(), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path_ + QStringLiteral(";Mode=Read"));
  ASSERT_TRUE(ro) << tl::LastErrorText.toStdString();
  EXPECT_FALSE(ColumnStatistics(QStringLiteral("Mixed"), List({"Amount"}), QString(), true, true, ro));
  tl::svCloseDB(ro);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, tl::vbCritical);
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(audit_->recorded.isEmpty());
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("MixedStats")));
  EXPECT_FALSE(status_.shown);
}

TEST_F(DigitalTest, ACancelKeepsTheRowsReadSoFar) {
  tltest::SessionLocale english("en_US");  // the texts below are written in an English session's form
  Exec("CREATE TABLE [Many] ([X] LONG)");
  ASSERT_TRUE(conn_->BeginTrans().ok());
  for (int i = 1; i <= 2500; ++i) Exec(QStringLiteral("INSERT INTO [Many] VALUES (%1)").arg(i));
  ASSERT_TRUE(conn_->CommitTrans().ok());
  status_.cancelAtPoll = 1501;  // polled before every row: stops after 1500 rows
  ASSERT_TRUE(ColumnStatistics(QStringLiteral("Many"), List({"X"}), QString(), false, true, conn_));
  const tl::clsStats& s = KeptStatistics().entries[0];
  EXPECT_EQ(s.nValues, 1500);
  EXPECT_EQ(s.n, 2500);
  EXPECT_DOUBLE_EQ(s.Avg, 750.5);
  EXPECT_TRUE(status_.calls.contains(QStringLiteral("lower:1,000 rows processed")));
  EXPECT_TRUE(status_.calls.contains(QStringLiteral("progress:40")));
  EXPECT_EQ(kept, QStringList{QStringLiteral("ManyStats")});
}

}  // namespace
}  // namespace tltest
