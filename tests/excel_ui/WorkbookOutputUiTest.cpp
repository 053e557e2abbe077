// The workbook output in the windows: Convert Table To Worksheet from a table tab of a main
// window on the sample database, and a result grid copied to a worksheet.
#include "excel/ui/WorkbookOutputUi.h"

#include "excel/ExcelTestSupport.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/database/DatabaseTestSupport.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTableView>

namespace {

using dbtest::Q;

class WorkbookOutputUi : public dbtest::WindowTest {
 protected:
  void SetUp() override {
    dbtest::WindowTest::SetUp();
    qputenv("TL_OPEN_WORKBOOKS", "0");
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    tl::InstallWorkbookOutput();
  }
  void TearDown() override {
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    dbtest::WindowTest::TearDown();
  }
  static QString ShownFile() {
    auto app = tl::XLApplication::Running();
    return app && app->ActiveWorkbook() ? app->ActiveWorkbook()->FullName() : QString();
  }
};

TEST_F(WorkbookOutputUi, ConvertTableToWorksheetFromATableTabOfTheSampleDatabase) {
  QFile sql(Q(TL_SAMPLE_SQL));
  ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
  const QByteArray script = sql.readAll();
  const QString sample = dbtest::MakeDatabase(dir + Q("/Sample.db"), script.constData());
  tl::frmMain* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(sample));
  dbtest::SelectOnly(*w, Q("Customers"));
  w->ListView1_DblClick();
  ASSERT_EQ(dbtest::TabKeys(*w), std::vector<QString>{Q("Customers")});
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuEditTab2Worksheet")));
  EXPECT_TRUE(messages.calls.empty());
  EXPECT_EQ(w->StatusBarPane(1), QString());
  const QString file = ShownFile();
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  const QJsonObject book = tltest::ReadBack(file);
  const QJsonObject s = tltest::SheetOf(book, Q("Customers"));
  EXPECT_EQ(s[Q("max_row")].toInt(), 201);
  EXPECT_EQ(tltest::CellOf(s, Q("B2"))[Q("v")].toString(), Q("Customer 001"));
  EXPECT_TRUE(tltest::CellOf(s, Q("F2"))[Q("date")].toBool());
  EXPECT_EQ(s[Q("freeze")].toString(), Q("A2"));
}

TEST_F(WorkbookOutputUi, AResultGridGoesToAWorksheetWithItsHeaderRow) {
  QStandardItemModel model(2, 2);
  model.setHorizontalHeaderLabels({Q("Statistic"), Q("Value")});
  model.setItem(0, 0, new QStandardItem(Q("Count")));
  model.setItem(0, 1, new QStandardItem(Q("5,000")));
  model.setItem(1, 0, new QStandardItem(Q("Total")));
  model.setItem(1, 1, new QStandardItem(Q("=1+2")));
  QTableView grid;
  grid.setModel(&model);
  tl::CopyGridToExcel(&grid, Q("Stats Grid"), Q("Stats"), Q("Stats"), true);
  EXPECT_TRUE(messages.calls.empty());
  const QJsonObject s = tltest::SheetOf(tltest::ReadBack(ShownFile()), Q("Stats"));
  EXPECT_EQ(tltest::CellOf(s, Q("A1"))[Q("v")].toString(), Q("Statistic"));
  EXPECT_EQ(tltest::CellOf(s, Q("B2"))[Q("v")].toString(), Q("5,000"));
  EXPECT_EQ(tltest::CellOf(s, Q("B3"))[Q("t")].toString(), Q("s")) << "grid texts stay texts";
  EXPECT_EQ(tltest::CellOf(s, Q("A1"))[Q("comment")].toString(), Q("Tallomir Stats"));
}

}  // namespace
