// The column statistics from a table tab: quick statistics of a selection and of the whole
// table through the grid's context-menu word, and the Column Statistics dialog's run with its
// recorded macro lines.
#include "workspace/tabs/TabsTestSupport.h"

#include "analysis/digital/ColumnStatistics.h"
#include "analysis/digital/ui/QuickStatsCommand.h"
#include "analysis/digital/ui/frmQuickStats.h"
#include "analysis/digital/ui/frmBenford.h"
#include "analysis/digital/ui/frmStats.h"
#include "automation/ScriptHost.h"
#include "data/access/StatementExec.h"
#include "brivex/AnalysisWiring.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "data/table/TableOps.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "support/SessionLocale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>

namespace tabstest {
namespace {

// Drives the statistics windows and dialogs the way a user does and checks what they show, write
// and record. The quick statistics tests read the window's grid, flattened to text by Block. The
// dialog tests tick boxes, press the run button and compare the recorded macro lines; the digital
// analysis test also replays its lines and compares both worksheets through SheetCells. Macro
// recording and the line recorder are program-wide state, so each test that changes them puts the
// earlier values back.
QStringList Block(const QTableWidget* grid) {
  QStringList out;
  for (int r = 0; r < grid->rowCount(); ++r) {
    QStringList cells;
    // A cell without an item gives an empty text, so each line has exactly three fields.
    for (int c = 0; c < 3; ++c) cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

// Prepares the analyses on top of the table-tab fixture, whose setup has to run first.
class DigitalUiTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    tl::InstallDigitalAnalysis();
    tl::WireAnalyses();  // the tlm members recorded lines call
    // Kept statistics are not tied to a window or dialog, so they are cleared before each test to
    // keep one test's figures out of the next.
    tl::ClearKeptStatistics();
  }
};

TEST_F(DigitalUiTest, QuickStatsOfASelectionAndOfTheWholeTable) {
  tltest::SessionLocale english("en_US");  // the figures below are written in an English session's form
  auto* w = NewWindow();
  // Rows 1 and 2 of Amount: read as the numbers 1234.5 and 99.25, not as their display texts.
  tl::clsBrowseTable* tab = SelectColumnCells(w, Q("Sales"), 1, 2, 1);
  ASSERT_NE(tab, nullptr);
  // Goes through the window's menu dispatch, so the menu word is tested together with the command.
  w->ProcessChildMenuClick(Q("QuickStats"));
  auto* window = qobject_cast<tl::frmQuickStats*>(tl::FindLoadedForm(Q("frmQuickStats")));
  ASSERT_NE(window, nullptr);
  const QStringList first = Block(window->Grid);
  ASSERT_GE(first.size(), 4);
  // The first line of a block names table, column and range; the lines below leave the first cell
  // empty and carry label and value.
  EXPECT_EQ(first[0], Q("Sales|Amount|Rows 1 to 2"));
  EXPECT_EQ(first[1], Q("|# Items|2"));
  EXPECT_EQ(first[2], Q("|Total|1,333.75"));
  // 1333.75 / 2 is 666.875, shown rounded to two places.
  EXPECT_EQ(first[3], Q("|Average|666.88"));
  EXPECT_EQ(window->windowTitle(), Q("Stats"));
  // Every column shows its values whole, and they all fit in the window.
  window->show();
  // Lets the layout settle before any width is measured.
  QApplication::processEvents();
  // The cast below is needed because QTableWidget's own sizeHintForColumn is protected, while the
  // base class declares it public.
  for (int c = 0; c < 3; ++c)
    EXPECT_GE(window->Grid->columnWidth(c), static_cast<const QAbstractItemView*>(window->Grid)->sizeHintForColumn(c)) << "column " << c;
  // Header no longer than the viewport means no sideways scrolling.
  EXPECT_LE(window->Grid->horizontalHeader()->length(), window->Grid->viewport()->width());

  // Every row selected: the whole table through a query, appended as a second block.
  ASSERT_TRUE(tab->Grid->SetSelection(1, 1, tab->Grid->Rows() - 1, 1));
  ASSERT_TRUE(tl::QuickStats(*w));
  const QStringList both = Block(window->Grid);
  // Both blocks have the same labels, so the second starts at line first.size().
  ASSERT_EQ(both.size(), 2 * first.size());
  EXPECT_EQ(both[first.size()], Q("Sales|Amount|Rows 1 to 3"));
  // The third row adds 5,000 to the 1,333.75 of the first two.
  EXPECT_EQ(both[first.size() + 2], Q("|Total|6,333.75"));
  // The grid moves to the top of the newly added block.
  EXPECT_EQ(window->Grid->currentRow(), first.size());
  EXPECT_TRUE(messages.calls.empty());

  // Copy takes every block, without headings, and confirms.
  window->cmdCopy->click();
  const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
  ASSERT_EQ(copied.size(), both.size());
  // Cells are parted by tabs and rows by line feeds.
  EXPECT_EQ(copied[0], Q("Sales\tAmount\tRows 1 to 2"));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, Q("Contents of grid copied to clipboard."));
}

TEST_F(DigitalUiTest, TheQuickStatisticsWindowWidensToShowLongNamesAndValuesWhole) {
  auto* window = tl::QuickStatsWindow();
  window->show();
  QApplication::processEvents();
  // Measured once the window is shown and laid out, so the later growth comes from the block
  // alone.
  const int before = window->width();
  // Adds made-up texts directly; no table or query is needed to test the widths.
  window->AddBlock({Q("Vendor's [Main] List"), Q("Amount Paid"), Q("Rows 1 to 2000000"),
                    {{Q("Sample Variance"), Q("-8,334,833,123,456,789.1652")}, {Q("# Items"), Q("2,000,000")}}});
  QApplication::processEvents();
  EXPECT_GT(window->width(), before);
  for (int c = 0; c < 3; ++c)
    EXPECT_GE(window->Grid->columnWidth(c), static_cast<const QAbstractItemView*>(window->Grid)->sizeHintForColumn(c)) << "column " << c;
  EXPECT_LE(window->Grid->horizontalHeader()->length(), window->Grid->viewport()->width());
  window->close();
}

TEST_F(DigitalUiTest, TheDialogRunsAndRecordsItsMacroLines) {
  auto* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  QStringList recorded;
  // The recorder holds a reference to the local list, so the previous recorder must be back before
  // the list goes out of scope.
  const tl::ScriptLineRecorder previous = tl::SetScriptLineRecorder([&](const QString& line) { recorded << line; });
  const bool wasRecording = tl::bMacroRecording;
  tl::bMacroRecording = true;

  tl::frmStats dialog;
  // The arguments go by position: connection, table name, owning window.
  ASSERT_TRUE(dialog.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Sales")), tl::WidgetVariant(w)}));
  ASSERT_EQ(dialog.lstColumns->count(), 3);
  // Nothing ticked: the dialog says so and runs nothing.
  dialog.cmdDone->click();
  EXPECT_EQ(messages.calls.back().prompt, Q("You have not selected any columns to analyze."));
  // Items 1 and 2 are Amount and Units, as the recorded array shows.
  dialog.lstColumns->item(1)->setCheckState(Qt::Checked);
  dialog.lstColumns->item(2)->setCheckState(Qt::Checked);
  dialog.txtCriteria->setText(Q("[Region] <> \"West\""));
  // With both outlier boxes off, the run records the Statistics call alone.
  dialog.chkOutliers->setChecked(false);
  dialog.chkAddOutliers->setChecked(false);
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);
  dialog.cmdDone->click();

  tl::bMacroRecording = wasRecording;
  tl::SetScriptLineRecorder(previous);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(tl::ResultTableName, Q("SalesStats"));
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("SalesStats")));
  // The whole list is compared, so this also proves that the refused first click recorded nothing.
  // The criteria's double quotes come out as apostrophes.
  EXPECT_EQ(recorded, (QStringList{Q("If Not tlm.Statistics(\"Sales\", _"), Q("\tArray(\"\",\"Amount\",\"Units\"), _"),
                                   Q("\t\"[Region] <> 'West'\", _"), Q("\tFalse, _"), Q("\tTrue) Then"),
                                   Q("\tEndScript"), Q("End If")}));
}


// Reads a sheet's cells as "row,col=value" texts, so two runs' sheets can be compared.
QStringList SheetCells(const std::shared_ptr<tl::XLWorksheet>& sheet) {
  QStringList out;
  // A missing sheet gives an empty list.
  if (!sheet) return out;
  for (const auto& [pos, cell] : sheet->Cells())
    out << QStringLiteral("%1,%2=%3").arg(pos.first).arg(pos.second).arg(cell.value.ToString());
  return out;
}

TEST_F(DigitalUiTest, TheDigitalAnalysisDialogChecksRunsAndRecords) {
  qputenv("TL_OPEN_WORKBOOKS", "0");
  // Starts without a running workbook application or shared Excel object, so the workbook read
  // below comes from this test's own run.
  tl::XLApplication::QuitRunning();
  tl::ExcelObject().reset();
  auto* w = NewWindow();
  QStringList recorded;
  const tl::ScriptLineRecorder previous = tl::SetScriptLineRecorder([&](const QString& line) { recorded << line; });
  const bool wasRecording = tl::bMacroRecording;
  tl::bMacroRecording = true;
  // Restores the recorder and the flag on every way out, including an ASSERT that returns early.
  auto restore = qScopeGuard([&] {
    tl::bMacroRecording = wasRecording;
    tl::SetScriptLineRecorder(previous);
  });

  auto dialog = std::make_unique<tl::frmBenford>();
  ASSERT_TRUE(dialog->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Sales")), tl::WidgetVariant(w)}));
  ASSERT_EQ(dialog->lstColumns->count(), 2);  // Amount, Units: the numeric columns only
  EXPECT_EQ(dialog->lstColumns->currentItem()->text(), Q("Amount"));
  // Disabled at first, yet its value is still checked on every run, as the empty minimum below
  // shows.
  EXPECT_FALSE(dialog->txtSubsetRows->isEnabled());
  EXPECT_TRUE(dialog->chkProfile->isChecked());
  // No visible test ticked: refused, although the hidden profile box is checked.
  dialog->cmdDone->click();
  EXPECT_EQ(messages.calls.back().prompt, Q("You have not selected any tests to perform."));
  dialog->cmdChkAllDigital->click();
  for (QCheckBox* c : dialog->chkTests) EXPECT_TRUE(c->isChecked());
  dialog->cmdChkNoneDigital->click();
  dialog->cmdChkAllSubset->click();
  // The button ticks the subset tests up to index 3 and leaves 4 alone, which gives
  // Array(1,1,1,1,0,0) in the recorded lines.
  EXPECT_TRUE(dialog->chkSubsetTests[3]->isChecked());
  EXPECT_FALSE(dialog->chkSubsetTests[4]->isChecked());
  // Tests 0 and 5 become Array(1,0,0,0,0,1).
  dialog->chkTests[0]->setChecked(true);
  dialog->chkTests[5]->setChecked(true);
  // An empty minimum is refused even without subset testing.
  dialog->txtSubsetRows->setText(QString());
  dialog->cmdDone->click();
  EXPECT_EQ(messages.calls.back().prompt, Q("Minimum # of subset rows should be > 1"));
  // Per region, every group of at least one row.
  dialog->txtSubsetRows->setText(Q("1"));
  dialog->cmbPSortCol->setCurrentText(Q("Region"));
  dialog->chkGroup->setChecked(true);
  // Cleared so that a message printed by the next check belongs to this run.
  messages.calls.clear();
  dialog->cmdDone->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted) << (messages.calls.empty() ? "" : messages.calls.back().prompt.toStdString());
  // Only the accepted run is recorded; the two refused clicks left no lines.
  EXPECT_EQ(recorded, (QStringList{Q("If Not tlm.DigitalAnalysis(\"Sales\", _"), Q("\t\"Amount\", _"),
                                   Q("\tArray(\"\",\"Region\"), _"), Q("\tArray(1,0,0,0,0,1), _"),
                                   Q("\tArray(1,1,1,1,0,0), _"), Q("\t1) Then"), Q("\tEndScript"), Q("End If")}));
  auto book = tl::XLApplication::Running()->ActiveWorkbook();
  auto sheet = book->Sheet(Q("SalesDigitalAnalysis"));
  ASSERT_NE(sheet, nullptr);
  // The first subset is East, and the title names the column and the group.
  EXPECT_EQ(sheet->Value(1, 1).ToString(), Q("First Digit Test for Amount (Subset #1: Region=East)"));
  EXPECT_EQ(sheet->Charts().size(), 3u);

  // The recorded lines, run as a macro, give the same sheet.
  tl::bMacroRecording = false;
  messages.calls.clear();
  tl::RunScriptText(Q("replay"), recorded.join(Q("\r\n")) + Q("\r\n"));
  // The name SalesDigitalAnalysis is taken by the first run, so the replay's sheet gets "(1)".
  auto again = tl::XLApplication::Running()->ActiveWorkbook()->Sheet(Q("SalesDigitalAnalysis(1)"));
  ASSERT_NE(again, nullptr) << (messages.calls.empty() ? "" : messages.calls.back().prompt.toStdString());
  EXPECT_EQ(SheetCells(again), SheetCells(sheet));
  // Hidden rows and charts are not among the cells, so they are compared separately.
  EXPECT_EQ(again->HiddenRows(), sheet->HiddenRows());
  EXPECT_EQ(again->Charts().size(), sheet->Charts().size());

  // A table without numbers: the dialog does not open.
  tl::frmBenford none;
  messages.calls.clear();
  // The only column is text, which leaves the numeric column list empty and makes Initialize
  // return false.
  tl::svExecSQL(w->oConn, Q("CREATE TABLE Words (Word TEXT(10))"));
  EXPECT_FALSE(none.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Words")), tl::WidgetVariant(w)}));
  ASSERT_FALSE(messages.calls.empty());
  EXPECT_EQ(messages.calls.back().prompt, Q("Words does not contain any numeric fields"));
}

}  // namespace
}  // namespace tabstest
