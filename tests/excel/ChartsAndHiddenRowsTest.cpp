// Charts of several series with error bars and axis titles, and hidden rows: kept by the model,
// moved by inserted rows, and written so that the spreadsheet reader sees them.
#include "ExcelTestSupport.h"

#include <QFile>

namespace tltest {
namespace {

class ChartsAndHiddenRows : public ExcelTest {};

TEST_F(ChartsAndHiddenRows, InsertedRowsMoveHiddenRowsAndEverySeries) {
  tl::clsExcel& ex = Started();
  auto sheet = ex.xlApp->ActiveWorkbook()->ActiveSheet();
  for (int r = 1; r <= 12; ++r) {
    sheet->SetValue(r, 1, tl::Variant(r));
    sheet->SetValue(r, 2, tl::Variant(r * 0.5));
  }
  sheet->SetRowsHidden(4, 6, true);
  sheet->SetRowsHidden(5, 5, false);
  EXPECT_EQ(sheet->HiddenRows(), (std::set<int>{4, 6}));
  // A hidden row takes no room above the rows below it.
  EXPECT_EQ(sheet->TopOf(8), 5 * tl::XLWorksheet::kRowHeightPoints);
  tl::XLChart chart;
  chart.title = QStringLiteral("Two series");
  chart.seriesName = QStringLiteral("First");
  chart.values = {1, 1, 12, 1};
  chart.categories = {1, 1, 12, 1};
  chart.moreSeries.push_back(tl::XLChartSeries{QStringLiteral("Second"), {1, 2, 12, 2}, {1, 1, 12, 1}, 0.25});
  chart.categoryAxisTitle = QStringLiteral("Digit");
  chart.valueAxisTitle = QStringLiteral("Proportion");
  chart.row = 14;
  sheet->AddChart(chart);
  sheet->InsertRows(1, 2);
  EXPECT_EQ(sheet->HiddenRows(), (std::set<int>{6, 8}));
  const tl::XLChart& moved = sheet->Charts().at(0);
  EXPECT_EQ(moved.row, 16);
  EXPECT_EQ(moved.values.r1, 3);
  EXPECT_EQ(moved.moreSeries.at(0).values.r1, 3);
  EXPECT_EQ(moved.moreSeries.at(0).values.r2, 14);
  EXPECT_EQ(moved.moreSeries.at(0).categories.r1, 3);

  const QString path = dir_ + QStringLiteral("/charts.xlsx");
  QString error;
  ASSERT_TRUE(ex.xlApp->ActiveWorkbook()->SaveAs(path, &error)) << error.toStdString();
  // The parts as written: both series, the fixed error bars on the second, the axis titles and
  // the hidden rows.
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/charts/chart1.xml")});
  ASSERT_TRUE(unzip.waitForFinished(60000));
  const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
  EXPECT_EQ(xml.count(QStringLiteral("<c:ser>")), 2);
  EXPECT_TRUE(xml.contains(QStringLiteral("<c:errValType val=\"fixedVal\"/>"))) << xml.toStdString();
  EXPECT_TRUE(xml.contains(QStringLiteral("<c:val val=\"0.25\"/>")));
  EXPECT_TRUE(xml.contains(QStringLiteral("Proportion")));
  EXPECT_TRUE(xml.contains(QStringLiteral("Digit")));
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
  ASSERT_TRUE(unzip.waitForFinished(60000));
  const QString sheetXml = QString::fromUtf8(unzip.readAllStandardOutput());
  EXPECT_TRUE(sheetXml.contains(QStringLiteral("<row r=\"6\"")));
  EXPECT_EQ(sheetXml.count(QStringLiteral("hidden=\"1\"")), 2) << sheetXml.toStdString();
}

}  // namespace
}  // namespace tltest
