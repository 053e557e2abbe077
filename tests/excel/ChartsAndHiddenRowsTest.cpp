// Charts of several series with error bars and axis titles, and hidden rows: kept by the model,
// moved by inserted rows, and written so that the spreadsheet reader sees them.
#include "ExcelTestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <array>
#include <vector>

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

// The anchors of the drawing's charts, in order: (from row, to row, to row offset in pixels), rows
// counted from 1.
std::vector<std::array<long long, 3>> ChartAnchors(const QString& path, const QString& drawing) {
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, drawing});
  unzip.waitForFinished(60000);
  const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
  static const QRegularExpression anchor(QStringLiteral(
      "<xdr:from>.*?<xdr:row>(\\d+)</xdr:row>.*?</xdr:from>\\s*<xdr:to>.*?<xdr:row>(\\d+)</xdr:row>\\s*"
      "<xdr:rowOff>(\\d+)</xdr:rowOff>"),
                                            QRegularExpression::DotMatchesEverythingOption);
  std::vector<std::array<long long, 3>> out;
  for (auto it = anchor.globalMatch(xml); it.hasNext();) {
    const auto m = it.next();
    out.push_back({m.captured(1).toLongLong() + 1, m.captured(2).toLongLong() + 1, m.captured(3).toLongLong() / 9525});
  }
  return out;
}

TEST_F(ChartsAndHiddenRows, EachChartEndsWhereTheSheetsRowHeightsPutItsLowerEdge) {
  // A chart's lower edge is found by walking down the sheet's own rows from its top: in a row
  // made tall for it, it ends inside that row; rows of the default 20 pixels and hidden rows of
  // none are counted as they are, also far below rows the writer has long sent on.
  struct Case {
    const char* what;
    int row;
    double rowHeight;       // points; 0: the default height
    double chartHeight;     // points
    int toRow;              // the row its lower edge lies in
    long long toOffset;     // pixels into that row
  };
  const Case cases[] = {
      {"strata chart in its 292-pt row", 5, 292, 280, 5, 373},
      {"digit chart in its 252-pt row", 40, 252, 240, 40, 320},
      {"chart over default rows", 60, 0, 360, 84, 0},
      {"chart over a 60-pt row, a hidden row and default rows", 100, 60, 100, 104, 13},
      {"chart far down, past the rows sent on", 5000, 292, 280, 5000, 373},
  };
  tl::clsExcel& ex = Started();
  auto sheet = ex.xlApp->ActiveWorkbook()->ActiveSheet();
  for (int r = 1; r <= 5200; ++r) sheet->SetValue(r, 1, tl::Variant(r));
  sheet->SetRowsHidden(101, 101, true);
  for (const Case& c : cases) {
    if (c.rowHeight > 0) sheet->SetRowHeight(c.row, c.rowHeight);
    tl::XLChart chart;
    chart.title = QString::fromLatin1(c.what);
    chart.seriesName = QStringLiteral("A");
    chart.values = {1, 1, 9, 1};
    chart.categories = {1, 1, 9, 1};
    chart.row = c.row;
    chart.height = c.chartHeight;
    sheet->AddChart(chart);
  }
  // A second sheet with a chart of its own keeps its own drawing.
  auto second = ex.xlApp->ActiveWorkbook()->AddSheet(0);
  second->SetValue(1, 1, tl::Variant(1));
  second->SetRowHeight(3, 292);
  tl::XLChart other;
  other.values = {1, 1, 1, 1};
  other.categories = {1, 1, 1, 1};
  other.row = 3;
  other.height = 280;
  second->AddChart(other);

  const QString path = dir_ + QStringLiteral("/anchors.xlsx");
  QString error;
  ASSERT_TRUE(ex.xlApp->ActiveWorkbook()->SaveAs(path, &error)) << error.toStdString();
  const auto anchors = ChartAnchors(path, QStringLiteral("xl/drawings/drawing1.xml"));
  ASSERT_EQ(anchors.size(), std::size(cases));
  for (size_t i = 0; i < anchors.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(anchors[i][0], cases[i].row);
    EXPECT_EQ(anchors[i][1], cases[i].toRow);
    EXPECT_EQ(anchors[i][2], cases[i].toOffset);
  }
  const auto secondAnchors = ChartAnchors(path, QStringLiteral("xl/drawings/drawing2.xml"));
  ASSERT_EQ(secondAnchors.size(), 1u);
  EXPECT_EQ(secondAnchors[0], (std::array<long long, 3>{3, 3, 373}));
  // The file still opens whole in the independent reader.
  const QJsonObject book = ReadBack(path, 3);
  EXPECT_EQ(SheetNames(book).size(), 2);
}

}  // namespace
}  // namespace tltest
