// The commands' ways onto a worksheet: their messages, the table-to-worksheet command on the
// sample database, grid copies, and a written workbook opened by a real spreadsheet program.
#include "ExcelTestSupport.h"

#include "excel/WorksheetOutput.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

using namespace tl;
using tltest::CellOf;
using tltest::ExcelTest;
using tltest::SheetOf;

// Fixture with the sample database built anew for each test. The commands under test show their
// workbook themselves, so the tests find the written file through LastShownFile and read it back
// from disk.
class WorksheetOutput : public ExcelTest {
 protected:
  void SetUp() override {
    ExcelTest::SetUp();
    const QString db = dir_ + "/sample.db";
    QProcess p;
    // The script goes to the sqlite3 shell on its standard input, so the only argument is the
    // database to create. It must have finished before the file is opened.
    p.setStandardInputFile(tltest::SourcePath(QStringLiteral("data/sample/make-sample.sql")));
    p.start(QStringLiteral(TL_SQLITE3_CLI), {db});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    conn_ = svOpenDB(db);
    ASSERT_NE(conn_, nullptr) << LastErrorText.toStdString();
  }
  void TearDown() override {
    if (conn_) svCloseDB(conn_);
    ExcelTest::TearDown();
  }
  // Full name of the active workbook, or an empty string when no application is running or it has
  // no workbook. It is asked for after each command, since the active workbook changes.
  QString LastShownFile() {
    auto app = XLApplication::Running();
    return app && app->ActiveWorkbook() ? app->ActiveWorkbook()->FullName() : QString();
  }
  std::shared_ptr<ado::Connection> conn_;
};

TEST_F(WorksheetOutput, ConvertTableToWorksheetOnTheSampleDatabase) {
  QStringList bar;
  ASSERT_TRUE(ConvertTableToWorksheet(conn_, "Invoices", [&](const QString& t) { bar << t; }));
  // The callback gets the working text first and an empty one at the end, which clears the bar
  // again.
  EXPECT_EQ(bar, QStringList({"Converting Invoices to worksheet", ""}));
  EXPECT_TRUE(messages_.calls.empty()) << Prompts().join("|").toStdString();
  EXPECT_FALSE(status_.shown);
  const QString file = LastShownFile();
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  EXPECT_TRUE(file.startsWith(XLApplication::OutputFolder()));
  const QJsonObject wb = tltest::ReadBack(file);
  const QJsonObject s = SheetOf(wb, "Invoices");
  // 5000 invoices and the header row. Checking the date in both row 2 and row 5001 shows that the
  // format reaches the whole column.
  EXPECT_EQ(s["max_row"].toInt(), 5001);
  EXPECT_EQ(CellOf(s, "A1")["v"].toString(), "InvoiceNo");
  EXPECT_EQ(CellOf(s, "C1")["v"].toString(), "Invoice Date");
  EXPECT_TRUE(CellOf(s, "C2")["date"].toBool());
  EXPECT_TRUE(CellOf(s, "C5001")["date"].toBool());
  EXPECT_EQ(CellOf(s, "D2")["t"].toString(), "n");
  EXPECT_EQ(s["freeze"].toString(), "A2");
  EXPECT_EQ(CellOf(s, "A1")["comment"].toString(), "Tallomir Invoices\n//\n") << "database form: no heading";
}

TEST_F(WorksheetOutput, AWrittenWorkbookOpensInARealSpreadsheetProgram) {
  const QString soffice = tltest::SpreadsheetProgram();
  if (soffice.isEmpty()) {
    if (qgetenv("CI") == "true") FAIL() << "soffice is required under CI";
    GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  }
  ASSERT_TRUE(ConvertTableToWorksheet(conn_, "Customers"));
  QString error;
  const QStringList lines = tltest::SheetAsConvertedCsv(soffice, LastShownFile(), dir_, "Customers", &error);
  // One line per row of the sheet: the headings and 200 customers. The conversion's own error text
  // is printed if the count differs.
  ASSERT_EQ(lines.size(), 201) << error.toStdString();
  EXPECT_TRUE(lines[0].startsWith("CustomerID,Name,City,Region,Credit Limit,Opened")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("1,Customer 001,Oslo,South,")) << lines[1].toStdString();
}

TEST_F(WorksheetOutput, TableToExcelMessages) {
  svTableToExcel(conn_, "No Such Table", "", "", false);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, "Unable to write sheet No Such Table");
  // The recorded messages are cleared so that the next check sees only what the successful call
  // adds.
  messages_.calls.clear();
  svTableToExcel(conn_, "Payments", "", "Paid", false);
  EXPECT_TRUE(messages_.calls.empty());
  auto sheet = ExcelObject()->xlApp->ActiveWorkbook()->Sheet("Payments");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(ExcelObject()->CellComment(sheet, "A1"), "Tallomir Paid\n//\n") << "database form with the given description";
  // The running application has to go first, because refusing a start only matters to a call that
  // needs a new one.
  XLApplication::QuitRunning();
  XLApplication::SetStartRefused(true);
  svTableToExcel(conn_, "Payments", "", "", false);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, "Unable to start Excel");
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
  // Refused in the same way, this command reports the failure through its return value and must
  // not leave the status window open.
  EXPECT_FALSE(ConvertTableToWorksheet(conn_, "Payments"));
  EXPECT_FALSE(status_.shown);
}

TEST_F(WorksheetOutput, RowLimitWarningNamesTheLimit) {
  XLApplication::SetDefaultVersion("11.0");
  Started("11.0");
  // The header takes one row of the sheet, so the text names one less than the sheet's limit:
  // 65536 - 1 here and 1048576 - 1 for version 16.0.
  EXPECT_EQ(RowLimitWarningText(), "Warning: Only the first 65535 rows were written to Excel.");
  XLApplication::QuitRunning();
  Started("16.0");
  EXPECT_EQ(RowLimitWarningText(), "Warning: Only the first 1048575 rows were written to Excel.");
}

TEST_F(WorksheetOutput, GridCopiesAppendBelowWithoutTheirHeaderRow) {
  // Stands in for a grid. Row 0 is the heading row, and the other cells name their own row and
  // column, counted from 0, so "1.0" is the first data cell.
  auto text = [](int r, int c) { return r == 0 ? QStringLiteral("Head%1").arg(c) : QStringLiteral("%1.%2").arg(r).arg(c); };
  CopyGridToExcel(3, 2, text, "Stats Grid", "Stats", "Stats", true);
  CopyGridToExcel(3, 2, text, "Stats Grid", "Stats", "Stats", true);
  // A grid of nothing but its heading row, sent to a sheet that does not exist yet: the heading is
  // written, as there is no earlier copy to append to.
  CopyGridToExcel(1, 2, text, "Stats Grid", "Only", "Only", true);
  EXPECT_TRUE(messages_.calls.empty());
  const QJsonObject wb = tltest::ReadBack(LastShownFile());
  const QJsonObject s = SheetOf(wb, "Stats");
  // The first copy fills rows 1 to 3. The second leaves out its heading and adds two rows, so row
  // 4 starts again with "1.0" and the sheet ends at row 5.
  EXPECT_EQ(s["max_row"].toInt(), 5);
  EXPECT_EQ(CellOf(s, "A4")["v"].toString(), "1.0");
  EXPECT_EQ(CellOf(s, "A1")["comment"].toString(), "Tallomir Stats");
  EXPECT_TRUE(s["freeze"].isNull());
  EXPECT_EQ(SheetOf(wb, "Only")["max_row"].toInt(), 1);
}

}  // namespace
