// The workbook output in the windows, wired as the program wires it: Convert Table To Worksheet
// from a table tab of the sample database, the result grids' copy to a worksheet, the column
// statistics asked to go to a worksheet, and the workbooks shown at the program's end.
#include "excel/ui/WorkbookOutputUi.h"

#include <QDir>


#include "analysis/digital/ColumnStatistics.h"
#include "analysis/digital/ui/QuickStatsCommand.h"
#include "analysis/digital/ui/frmQuickStats.h"
#include "analysis/digital/ui/frmStats.h"
#include "brivex/ProgramWiring.h"
#include "data/table/TableOps.h"
#include "excel/ExcelTestSupport.h"
#include "shared/Paths.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/tabs/TabsTestSupport.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>

namespace tabstest {
namespace {

class WorkbookOutputUi : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    tl::XLApplication::QuitRunning();
    tl::XLApplication::SetStartRefused(false);
    tl::ClearKeptStatistics();
  }
  void TearDown() override {
    tl::XLApplication::QuitRunning();
    TabsTest::TearDown();
  }
  // The workbook the output wrote and showed last, read back.
  static QString ShownFile() {
    auto app = tl::XLApplication::Running();
    return app && app->ActiveWorkbook() ? app->ActiveWorkbook()->FullName() : QString();
  }
  // A root window on the sample database, opened by its own command.
  tl::WorkspaceWindow* SampleWindow() {
    tl::WorkspaceWindow* w = tltest::LoadMainWindow();
    QFile::remove(tl::JoinPath(tl::UserDataFolder(), tl::SampleDBName));
    QDir().mkpath(tl::UserDataFolder());
    w->mnuFileOpenSample_Click();
    EXPECT_TRUE(w->dbFullName.endsWith(tl::SampleDBName))
        << w->dbFullName.toStdString() << " " << tl::ProgramFolder.toStdString() << " " << Prompts().join(Q("|")).toStdString();
    return w;
  }
  QStringList Prompts() const {
    QStringList p;
    for (const auto& c : messages.calls) p << c.prompt;
    return p;
  }
};

TEST_F(WorkbookOutputUi, ConvertTableToWorksheetOnTheSampleDatabaseGivesAWorkbookASpreadsheetProgramOpens) {
  tl::WorkspaceWindow* w = SampleWindow();
  w->ShowTable(Q("Customers"), QString(), false, QString());
  ASSERT_NE(Tab(w, Q("Customers")), nullptr);
  // The command of the grid's menu (tag XLS), the same handler as the Edit menu's.
  w->ProcessChildMenuClick(Q("XLS"));
  EXPECT_TRUE(messages.calls.empty()) << Prompts().join(Q("|")).toStdString();
  EXPECT_FALSE(status.shown);
  const QString file = ShownFile();
  // The status bar says where the workbook went.
  EXPECT_EQ(w->StatusBarPane(1), Q("Workbook written to ") + QDir::toNativeSeparators(file));
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  EXPECT_EQ(tl::oExcel, tl::ExcelObject()) << "the shell's workbook object is the engine's";

  const QJsonObject s = tltest::SheetOf(tltest::ReadBack(file), Q("Customers"));
  EXPECT_EQ(s[Q("max_row")].toInt(), 201);
  EXPECT_EQ(tltest::CellOf(s, Q("A1"))[Q("v")].toString(), Q("CustomerID"));
  EXPECT_EQ(tltest::CellOf(s, Q("B2"))[Q("v")].toString(), Q("Customer 001"));
  EXPECT_EQ(tltest::CellOf(s, Q("E2"))[Q("t")].toString(), Q("n"));
  EXPECT_TRUE(tltest::CellOf(s, Q("F2"))[Q("date")].toBool());
  EXPECT_EQ(s[Q("freeze")].toString(), Q("A2"));

  const QString soffice = tltest::SpreadsheetProgram();
  if (soffice.isEmpty()) {
    if (qgetenv("CI") == "true") FAIL() << "soffice is required under CI";
    GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  }
  QString error;
  const QStringList lines = tltest::SheetAsConvertedCsv(soffice, file, dir, Q("Customers"), &error);
  ASSERT_EQ(lines.size(), 201) << error.toStdString();
  EXPECT_TRUE(lines[0].startsWith(Q("CustomerID,Name,City,Region,Credit Limit,Opened"))) << lines[0].toStdString();
}

TEST_F(WorkbookOutputUi, WithoutATableTabTheCommandWritesNothing) {
  tl::WorkspaceWindow* w = NewWindow();
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuEditTab2Worksheet")));
  EXPECT_TRUE(messages.calls.empty());
  EXPECT_EQ(tl::XLApplication::Running(), nullptr);
}

TEST_F(WorkbookOutputUi, AResultGridGoesToAWorksheetWithItsHeadingRow) {
  QStandardItemModel model(2, 2);
  model.setHorizontalHeaderLabels({Q("Statistic"), Q("Value")});
  model.setItem(0, 0, new QStandardItem(Q("Count")));
  model.setItem(0, 1, new QStandardItem(Q("5,000")));
  model.setItem(1, 0, new QStandardItem(Q("Total")));
  model.setItem(1, 1, new QStandardItem(Q("=1+2")));
  QTableView grid;
  grid.setModel(&model);
  tl::CopyGridToExcel(&grid, Q("Archive Grid"), Q("Archives"), Q("Archives"), true);
  EXPECT_TRUE(messages.calls.empty()) << Prompts().join(Q("|")).toStdString();
  const QJsonObject s = tltest::SheetOf(tltest::ReadBack(ShownFile()), Q("Archives"));
  EXPECT_EQ(s[Q("max_row")].toInt(), 3);
  EXPECT_EQ(tltest::CellOf(s, Q("A1"))[Q("v")].toString(), Q("Statistic"));
  EXPECT_EQ(tltest::CellOf(s, Q("B2"))[Q("v")].toString(), Q("5,000"));
  EXPECT_EQ(tltest::CellOf(s, Q("B3"))[Q("t")].toString(), Q("s")) << "grid texts stay texts, never formulas";
  EXPECT_EQ(tltest::CellOf(s, Q("A1"))[Q("comment")].toString(), Q("Tallomir Archives"));
}

TEST_F(WorkbookOutputUi, TheQuickStatisticsWindowCopiesItsBlocksAndAppendsTheNextCopy) {
  tl::WorkspaceWindow* w = NewWindow();
  ASSERT_NE(SelectColumnCells(w, Q("Sales"), 1, 2, 1), nullptr);
  ASSERT_TRUE(tl::QuickStats(*w));
  auto* window = qobject_cast<tl::frmQuickStats*>(tl::FindLoadedForm(Q("frmQuickStats")));
  ASSERT_NE(window, nullptr);
  const int rows = window->Grid->rowCount();
  ASSERT_GE(rows, 4);

  // The grid shows no heading row: its first row, the block's heading, heads the sheet.
  window->cmdToExcel->click();
  EXPECT_TRUE(messages.calls.empty()) << Prompts().join(Q("|")).toStdString();
  QJsonObject s = tltest::SheetOf(tltest::ReadBack(ShownFile()), Q("Stats"));
  EXPECT_EQ(s[Q("max_row")].toInt(), rows);
  EXPECT_EQ(tltest::CellOf(s, Q("A1"))[Q("v")].toString(), Q("Sales"));
  EXPECT_EQ(tltest::CellOf(s, Q("B1"))[Q("v")].toString(), Q("Amount"));
  EXPECT_EQ(tltest::CellOf(s, Q("B2"))[Q("v")].toString(), Q("# Items"));
  EXPECT_EQ(tltest::CellOf(s, Q("C2"))[Q("v")].toString(), Q("2"));
  EXPECT_EQ(tltest::CellOf(s, Q("A1"))[Q("comment")].toString(), Q("Tallomir Stats"));

  // Again: the whole grid goes under the first copy on the same sheet, the block's heading row
  // included (the grid has no heading row of its own for the append to leave out).
  window->cmdToExcel->click();
  s = tltest::SheetOf(tltest::ReadBack(ShownFile()), Q("Stats"));
  EXPECT_EQ(s[Q("max_row")].toInt(), 2 * rows);
  EXPECT_EQ(tltest::CellOf(s, Q("A") + QString::number(rows + 1))[Q("v")].toString(), Q("Sales"));
  EXPECT_EQ(tltest::CellOf(s, Q("B") + QString::number(rows + 1))[Q("v")].toString(), Q("Amount"));
  EXPECT_EQ(tltest::CellOf(s, Q("B") + QString::number(rows + 2))[Q("v")].toString(), Q("# Items"));
  EXPECT_TRUE(messages.calls.empty()) << Prompts().join(Q("|")).toStdString();
}

TEST_F(WorkbookOutputUi, ColumnStatisticsAskedForAWorksheetGiveAWorkbook) {
  tl::WorkspaceWindow* w = SampleWindow();
  w->ShowTable(Q("Invoices"), QString(), false, QString());
  tl::frmStats dialog;
  ASSERT_TRUE(dialog.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Invoices")), tl::WidgetVariant(w)}));
  int ticked = 0;
  for (int i = 0; i < dialog.lstColumns->count(); ++i) {
    const QString name = dialog.lstColumns->item(i)->text();
    if (name == Q("Amount") || name == Q("Invoice Date") || name == Q("Description")) {
      dialog.lstColumns->item(i)->setCheckState(Qt::Checked);
      ++ticked;
    }
  }
  ASSERT_EQ(ticked, 3);
  dialog.chkOutliers->setChecked(false);
  dialog.chkAddOutliers->setChecked(false);
  dialog.chk2XLS->setChecked(true);
  dialog.chk2TBL->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(messages.calls.empty()) << Prompts().join(Q("|")).toStdString();
  // Kept: named as the table the window opens next (its filing in a folder comes with the
  // folders of the table list).
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesStats"));
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("InvoicesStats")));

  const QString file = ShownFile();
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  const QJsonObject s = tltest::SheetOf(tltest::ReadBack(file), Q("InvoicesStats"));
  EXPECT_EQ(s[Q("max_row")].toInt(), 4) << "the field names, then a row per column";
  EXPECT_EQ(tltest::CellOf(s, Q("A1"))[Q("v")].toString(), Q("FieldName"));
  EXPECT_EQ(s[Q("freeze")].toString(), Q("A2"));
  QStringList columns;
  for (int r = 2; r <= 4; ++r) columns << tltest::CellOf(s, Q("A") + QString::number(r))[Q("v")].toString();
  EXPECT_EQ(columns, (QStringList{Q("Invoice Date"), Q("Amount"), Q("Description")}));
  // The count of the numbers is a number on the sheet, not a text.
  const QJsonObject amountCount = tltest::CellOf(s, Q("E3"));
  EXPECT_EQ(amountCount[Q("t")].toString(), Q("n")) << QJsonDocument(amountCount).toJson().toStdString();

  // Copied and not kept: the sheet is written, the table is gone, the kept name unchanged.
  ASSERT_TRUE(tl::ColumnStatistics(Q("Invoices"), {tl::Variant(1), tl::Variant(Q("Amount"))}, QString(), true, false, w->oConn));
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("InvoicesStats1")));
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesStats"));
  const QStringList sheets = tltest::SheetNames(tltest::ReadBack(ShownFile()));
  EXPECT_EQ(sheets.filter(Q("InvoicesStats")).size(), 2) << sheets.join(Q("|")).toStdString();
}

TEST_F(WorkbookOutputUi, WorkbooksLeftUnshownAreShownWhenTheProgramEnds) {
  ASSERT_NE(tl::ExcelObject(), nullptr) << "made when the program is wired";
  tl::clsExcel& ex = *tl::ExcelObject();
  ASSERT_TRUE(ex.Start(false, false));
  const auto sheet = ex.AddSheet(Q("Left"));
  ASSERT_NE(sheet, nullptr);
  ex.AttachSheet(sheet);
  ex.Range(Q("A1")).SetValue(tl::Variant(Q("written")));
  ASSERT_TRUE(tl::XLApplication::Running()->ActiveWorkbook()->FullName().isEmpty()) << "not saved yet";
  tl::FinishProgram();
  const QString file = ShownFile();
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  EXPECT_EQ(tltest::CellOf(tltest::SheetOf(tltest::ReadBack(file), Q("Left")), Q("A1"))[Q("v")].toString(), Q("written"));
  EXPECT_EQ(ex.xlApp, nullptr) << "the program lets go of the workbooks";
}

}  // namespace
}  // namespace tabstest
