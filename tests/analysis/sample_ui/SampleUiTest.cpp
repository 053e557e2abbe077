// The Sampling dialog and its two planners, driven on the sample database in a main window: the
// checks of each tab, the planners filling the dialog, the settings, the workbook copies and the
// printout, and the recorded macro lines replayed into the same tables.
#include "workspace/tabs/TabsTestSupport.h"

#include "analysis/sample/SampleDraws.h"
#include "analysis/sample/ui/SampleForms.h"
#include "analysis/sample/ui/frmMUSPlan.h"
#include "analysis/sample/ui/frmRSPlan.h"
#include "analysis/sample/ui/frmRandomSample.h"
#include "automation/ScriptHost.h"
#include "brivex/AnalysisWiring.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "print/ui/frmPrintPreview.h"
#include "shared/Settings.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "shared/PersonText.h"
#include "support/SessionLocale.h"
#include "support/TestEnv.h"
#include "support/TypeInWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

// Readable failures of text comparisons.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tabstest {
namespace {

// Fixture for the dialog tests. It loads the sample database, takes over the process-wide macro
// recorder, and leaves messages and recorded script lines where a test can compare them. Those
// globals outlive a test, so whatever SetUp changes here TearDown has to put back.
class SampleUiTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    // The figures below are an English session's; the typed-number tests choose their own.
    session = std::make_unique<tltest::SessionLocale>("en_US");
    db = dir + Q("/sample.db");
    // The database is made anew for each test by feeding the SQL script to the sqlite3 command
    // line tool, so a test may add result tables without touching another's.
    QProcess p;
    p.setStandardInputFile(tltest::SourcePath(QStringLiteral("data/sample/make-sample.sql")));
    p.start(QStringLiteral(TL_SQLITE3_CLI), {db});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Audit is small enough to check by hand. Its book values add up to 35,800, which a later test
    // expects as the population, and its items are overstated, correct (item 4) or understated
    // (item 5).
    Exec(db,
         "CREATE TABLE Audit (ItemNo INTEGER, BookValue DOUBLE, AuditedValue DOUBLE, Note VARCHAR(20));"
         "INSERT INTO Audit VALUES (1, 25000, 20000, 'a'), (2, 2000, 1500, 'b'), (3, 5000, 4000, 'c'),"
         " (4, 800, 800, 'd'), (5, 3000, 3300, 'e');");
    qputenv("TL_OPEN_WORKBOOKS", "0");
    // A workbook application left by an earlier test would otherwise be found by Running() and its
    // sheets read as this test's.
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    tl::InstallSampleForms();
    tl::WireAnalyses();  // the tlm members the recorded lines call
    // The recorder that was installed is kept so that TearDown can restore it. The new one
    // captures this, so it must not stay installed beyond the fixture.
    previous = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    wasRecording = tl::bMacroRecording;
    tl::bMacroRecording = true;
  }
  void TearDown() override {
    // Draws, printer hook, recording flag and recorder are global, so they are reset here for the
    // tests that follow.
    tl::SetInjectedDraws({});
    tl::frmMUSPlan::PrinterHook() = nullptr;
    tl::bMacroRecording = wasRecording;
    tl::SetScriptLineRecorder(previous);
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    TabsTest::TearDown();
    // The locale goes last, after the base class has closed down under the same number format the
    // test ran in.
    session.reset();
  }
  // Gathers the prompts in the order they were raised. They pile up until a test clears
  // messages.calls, so an exact comparison needs a clear beforehand.
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : messages.calls) out << c.prompt;
    return out;
  }
  tl::WorkspaceWindow* Open() {
    tl::WorkspaceWindow* w = NewWindow();
    // Cleared after the window is made, so that lines and messages caused by opening it are not
    // counted as the test's.
    recorded.clear();
    tl::ResultTableName.clear();
    messages.calls.clear();
    return w;
  }
  // Reads a whole table as one text per row with the fields joined by "|". There is no sort
  // clause, so comparing two tables also compares the order their rows come back in. A null
  // recordset gives an empty list.
  QStringList Rows(tl::WorkspaceWindow* w, const QString& table) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(w->oConn, QStringLiteral("Select * From [") + table + QLatin1Char(']'), Q("ReadOnly"));
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList v;
      for (int i = 0; i < rs->FieldCount(); ++i) v << rs->Value(i).ToString();
      out << v.join(QLatin1Char('|'));
    }
    return out;
  }
  void Replay(const QStringList& lines) {
    const bool was = tl::bMacroRecording;
    // Recording is switched off while the script runs, since callers pass recorded itself and the
    // replayed calls should not add to it. The flag found is put back, whichever it was.
    tl::bMacroRecording = false;
    tl::RunScriptText(Q("replay"), lines.join(Q("\r\n")) + Q("\r\n"));
    tl::bMacroRecording = was;
  }
  // Runs act on the planner of type P once the dialog's button has opened it, then closes it.
  template <class P>
  void WithPlanner(QPushButton* opener, const std::function<void(P&)>& act) {
    bool seen = false;
    // The timer must be set before the click: the click opens the planner modally and does not
    // return until it closes, so act has to run from the planner's own event loop.
    QTimer::singleShot(0, [&] {
      auto* plan = qobject_cast<P*>(QApplication::activeModalWidget());
      if (!plan) {
        // When no active modal widget of type P is reported, a visible top-level window of that
        // type is taken instead.
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* p = qobject_cast<P*>(top); p && p->isVisible()) plan = p;
      }
      // Without a planner, act is skipped and seen stays false, which fails the check after the
      // click.
      if (!plan) return;
      seen = true;
      act(*plan);
      // Closing the planner lets the click return. A failed ASSERT inside act leaves act alone, so
      // this line is still reached and the test does not hang.
      plan->cmdDone->click();
    });
    opener->click();
    EXPECT_TRUE(seen);
  }
  // With TL_SCREENSHOT_DIR set (a look under a real display), the window as it shows.
  static void Shot(QWidget* window, const char* name) {
    const QString folder = qEnvironmentVariable("TL_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    window->show();
    // The pending events are handled first so that the window is laid out and painted before it is
    // grabbed.
    QCoreApplication::processEvents();
    window->grab().save(folder + QLatin1Char('/') + Q(name) + Q(".png"));
  }
  std::unique_ptr<tl::frmRandomSample> Dialog(tl::WorkspaceWindow* w, const char* table) {
    auto dialog = std::make_unique<tl::frmRandomSample>();
    // A failed Initialize is reported but the dialog is still returned, so callers get a non-null
    // pointer.
    EXPECT_TRUE(dialog->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q(table)), tl::WidgetVariant(w)}));
    return dialog;
  }

  // One entry per script line: a call spread over continuation lines takes several entries.
  QStringList recorded;
  tl::ScriptLineRecorder previous;
  bool wasRecording = false;
  // Held by pointer so that the locale starts in SetUp and ends at a chosen point in TearDown
  // rather than with the fixture object.
  std::unique_ptr<tltest::SessionLocale> session;
};

// Walks the record tab from its refusals to a run, then replays the recorded macro and expects the
// same rows, which holds because the seed is part of the recorded call.
TEST_F(SampleUiTest, RecordSampleTabChecksRunsRecordsAndReplays) {
  auto* w = Open();
  // An index of 7 lies past the three tabs, so the dialog has to fall back to tab 0.
  tl::WriteSetting(Q("MUS"), Q("SamplingIndex"), 7);
  auto dialog = Dialog(w, "Invoices");
  // Number columns only; a stored tab beyond the three opens the first.
  QStringList columns;
  for (int i = 0; i < dialog->cmbColumns->count(); ++i) columns << dialog->cmbColumns->itemText(i);
  EXPECT_FALSE(columns.contains(Q("Description")));
  EXPECT_FALSE(columns.contains(Q("Invoice Date")));
  EXPECT_TRUE(columns.contains(Q("Amount")));
  EXPECT_EQ(dialog->tbsOptions->currentIndex(), 0);
  Shot(dialog.get(), "sampling-tab0");
  dialog->tbsOptions->setCurrentIndex(1);
  Shot(dialog.get(), "sampling-tab1");
  dialog->tbsOptions->setCurrentIndex(0);
  EXPECT_EQ(dialog->tbsOptions->tabText(1), Q("Monetary Unit (PPS) Sample"));
  EXPECT_EQ(dialog->cmbBVCol->currentIndex(), -1);

  struct Case {
    const char* items;
    const char* seed;
    const char* message;
  };
  // The bounds are tried just outside, at 0 and 50001. An empty seed gets the range message, as 0
  // does, while "x12" gets the message for text that is not a number.
  const Case refused[] = {{"abc", "1", "# of Sample Items: \"abc\" is not a number. Type a number as 1,234.5 or 1234.5."},
                          {"0", "1", "# of sample items must be from 1 to 50000"},
                          {"50001", "1", "# of sample items must be from 1 to 50000"},
                          {"25", "0", "Seed must be positive"},
                          {"25", "", "Seed must be positive"},
                          {"25", "x12", "Random # Seed: \"x12\" is not a number. Type a number as 1,234.5 or 1234.5."}};
  for (const Case& c : refused) {
    // Cleared in each round so that the comparison proves exactly one message per refusal. The
    // missing result table proves that the refusal came before any drawing.
    messages.calls.clear();
    dialog->txtNoItems->setText(Q(c.items));
    dialog->txtSeed->setText(Q(c.seed));
    dialog->cmdDone->click();
    EXPECT_EQ(Prompts(), QStringList{Q(c.message)}) << c.items << " " << c.seed;
    EXPECT_FALSE(tl::svTableExists(w->oConn, Q("InvoicesSample")));
  }
  messages.calls.clear();
  dialog->chk2XLS->setChecked(false);
  dialog->chk2TBL->setChecked(false);
  // The boxes still hold 25 and "x12" from the last case, yet one message about the outputs is
  // expected: the output choice is checked before the seed is read.
  dialog->cmdDone->click();
  EXPECT_EQ(Prompts(), QStringList{Q("You must select at least one of the output results options.")});

  dialog->chk2TBL->setChecked(true);
  dialog->txtNoItems->setText(Q("1,000"));
  dialog->txtSeed->setText(Q("4711"));
  // The criterion is typed with double quotes but recorded with single ones, as double quotes
  // delimit the string in the script line.
  dialog->txtCriteria[0]->setText(Q("[Description] = \"Hardware\""));
  dialog->cmdDone->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  const QStringList sample = Rows(w, Q("InvoicesSample"));
  EXPECT_EQ(sample.size(), 1000);
  EXPECT_TRUE(sample[0].startsWith(Q("[Invoices:")));
  // The typed "1,000" is recorded as 1000, without the grouping. The closing False and True are
  // the workbook and table boxes as set above.
  EXPECT_EQ(recorded, (QStringList{"If Not tlm.Sample(\"Invoices\", _", "\t1000, _", "\t\"[Description] = 'Hardware'\", _",
                                   "\t4711, _", "\tFalse, _", "\tTrue) Then", "\tEndScript", "End If"}));
  // The macro, run as recorded, draws the same rows into a table of its own.
  Replay(recorded);
  // InvoicesSample already exists, so the replay's table gets the suffix "(1)" and the first one
  // stays as it was for the comparison.
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesSample(1)"));
  EXPECT_EQ(Rows(w, Q("InvoicesSample(1)")), sample);
  // Closing wrote the tab shown.
  EXPECT_EQ(tl::ReadSetting(Q("MUS"), Q("SamplingIndex"), 9, true).ToLong(), 0);
}

// Shown modally, as the menu shows it, the dialog hides while the sample is drawn and its modal
// loop still ends when it is done.
TEST_F(SampleUiTest, AModalDialogEndsItsLoopAfterARun) {
  auto* w = Open();
  auto dialog = Dialog(w, "Invoices");
  dialog->tbsOptions->setCurrentIndex(0);
  dialog->chk2XLS->setChecked(false);
  dialog->chk2TBL->setChecked(true);
  dialog->txtNoItems->setText(Q("5"));
  dialog->txtSeed->setText(Q("3"));
  bool stuck = false;
  // The click is queued to run inside exec() below, because a click before it would find no modal
  // loop to end.
  QTimer::singleShot(0, dialog.get(), [&] { dialog->cmdDone->click(); });
  // Were the loop left running, this ends it, and the test says so.
  QTimer watchdog;
  // Declared after the dialog, the watchdog is destroyed before it. The dialog is also the
  // connection's context, so the callback cannot run on a dialog that is gone.
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, dialog.get(), [&] {
    stuck = true;
    // The qualified call goes to QWidget's own setVisible and passes over any override, so that
    // reject() has a visible dialog to close.
    dialog->QWidget::setVisible(true);
    dialog->reject();
  });
  // The ten seconds are an upper limit and cost nothing in a good run, where exec() returns as
  // soon as the sample is done.
  watchdog.start(10000);
  const int result = dialog->exec();
  EXPECT_FALSE(stuck);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(Rows(w, Q("InvoicesSample")).size(), 5);
}

// At the smallest size the dialog can take, every tab's caption shows whole.
TEST_F(SampleUiTest, TabCaptionsShowWholeAtTheSmallestSize) {
  auto* w = Open();
  auto dialog = Dialog(w, "Invoices");
  dialog->show();
  dialog->resize(1, 1);  // held at its minimum size
  QCoreApplication::processEvents();
  QTabBar* bar = dialog->tbsOptions->tabBar();
  ASSERT_EQ(bar->count(), 3);
  for (int i = 0; i < bar->count(); ++i) {
    // Both checks are needed: a tab may be wide enough for its caption and still lie beyond the
    // end of the bar, where it would be out of sight.
    EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << i;
    EXPECT_LE(bar->tabRect(i).right(), bar->width()) << i;
  }
  dialog->close();
}

// Takes the size planner through refusals, a calculation, its printout and worksheet, and a size
// typed over the result, then checks what reached the owner, the settings and the macro.
TEST_F(SampleUiTest, SampleSizePlannerFillsTheOwner) {
  auto* w = Open();
  // The rates are stored as percentages, 1 and 5. The recorded call further down carries them as
  // fractions, 0.01 and 0.05.
  tl::WriteSetting(Q("RS"), Q("EER"), Q("1"));
  tl::WriteSetting(Q("RS"), Q("TDR"), Q("5"));
  auto dialog = Dialog(w, "Invoices");
  WithPlanner<tl::frmRSPlan>(dialog->cmdCalculateRS, [&](tl::frmRSPlan& plan) {
    EXPECT_EQ(plan.cmbRisks->currentText(), Q("5%"));
    EXPECT_FALSE(plan.cmdPrint->isEnabled());
    EXPECT_FALSE(plan.cmdExcel->isEnabled());
    // A tolerable rate above 100 % and an expected rate above 25 % are refused.
    plan.txtTDR->setText(Q("101"));
    plan.cmdCalc->click();
    // Messages are not cleared between the two refusals, so the second is found at index 1.
    // QStringList::value gives an empty text instead of failing hard when a message did not come.
    EXPECT_EQ(Prompts().value(0), Q("Invalid tolerable deviation rate (must be >= 0% and <= 100%)"));
    EXPECT_FALSE(plan.cmdPrint->isEnabled());
    plan.txtTDR->setText(Q("5"));
    // Just above the limit of 25, so that a comparison rounded to whole percents would be noticed.
    plan.txtEER->setText(Q("25.01"));
    plan.cmdCalc->click();
    EXPECT_EQ(Prompts().value(1), Q("Invalid expected error rate (must be >= 0 and <= 25%)"));
    plan.txtEER->setText(Q("1"));
    plan.cmdCalc->click();
    EXPECT_EQ(plan.txtSampleSize->text(), Q("93"));
    EXPECT_EQ(plan.txtMaxDeviations->text(), Q("1"));
    Shot(&plan, "rsplan");
    EXPECT_TRUE(plan.cmdPrint->isEnabled());
    // Rows for 0 to 6 errors, an empty row and the four summary rows.
    ASSERT_EQ(plan.Grid->rowCount(), 12);
    // Row 1 stands for one error found. Column 2 reaches exactly the tolerable 5 %, which fits the
    // one deviation allowed at a size of 93.
    EXPECT_EQ(plan.Grid->item(1, 1)->text(), Q("4.9976%"));
    EXPECT_EQ(plan.Grid->item(1, 2)->text(), Q("5.0000%"));
    // Rows 0 to 6 are the error counts and row 7 is empty, so the summary runs from row 8, the
    // size, to row 11, the risk.
    EXPECT_EQ(plan.Grid->item(8, 1)->text(), Q("93"));
    EXPECT_EQ(plan.Grid->item(11, 1)->text(), Q("5%"));
    // The tooltip follows the selected row: its 95% is 100 less the risk of 5, and its rate is the
    // row's column 2.
    plan.Grid->setCurrentCell(1, 0);
    EXPECT_EQ(plan.Grid->toolTip(),
              Q("If 1 errors are found then there is a 95% certainty that the population rate does not exceed 5.0000%"));
    // The printout and the worksheet of the table.
    plan.cmdPrint->click();
    ASSERT_TRUE(plan.LastPreview);
    const QString pdf = dir + Q("/size.pdf");
    EXPECT_GE(plan.LastPreview->PrintToFile(pdf), 1);
    QProcess text;
    // The "-" sends the extracted text to standard output, where it can be read without a second
    // file.
    text.start(Q("pdftotext"), {pdf, Q("-")});
    text.waitForFinished(60000);
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(Q("Random Sample Size Evaluation Table"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(Q("4.9976%"))) << printed.toStdString();
    plan.LastPreview->close();
    // The worksheet is written while the table still stands for 93, before 200 is typed, so the
    // sheet checks after the planner has closed expect 93.
    plan.cmdExcel->click();
    // A size typed over the result is evaluated; the owner keeps the calculated one.
    plan.txtSampleSize->setText(Q("200"));
    EXPECT_EQ(plan.txtMaxDeviations->text(), Q("2"));
    // One more error row than before makes 13, and moves the size from row 8 to row 9.
    ASSERT_EQ(plan.Grid->rowCount(), 13);
    EXPECT_EQ(plan.Grid->item(9, 1)->text(), Q("200"));
    EXPECT_FALSE(plan.cmdPrint->isEnabled());
    // A size of 0 is not evaluated: the table keeps the figures for 200.
    plan.txtSampleSize->setText(Q("0"));
    EXPECT_EQ(plan.Grid->item(9, 1)->text(), Q("200"));
  });
  EXPECT_EQ(dialog->txtNoItems->text(), Q("93"));
  // Exactly two lines are expected, so neither the two refused calculations nor the typed 200 may
  // record anything.
  EXPECT_EQ(recorded, (QStringList{"ReDim rsSampleSize(1)", "rsSampleSize(1) = tlm.SampleSize(0.05, 0.01, 0.05)"}));
  // The setting keeps the index in the risk list, not the percentage: 4 is the entry "5%" in this
  // planner.
  EXPECT_EQ(tl::ReadSetting(Q("RS"), Q("Risk"), 0, true).ToLong(), 4);
  // The worksheet holds the header and the table's rows.
  auto app = tl::XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  auto sheet = app->ActiveWorkbook()->Sheet(Q("SampleSize"));
  ASSERT_TRUE(sheet);
  // The sheet counts from 1 and has a header row, so grid cell (r, c) is sheet cell (r + 2, c +
  // 1): the 4.9976% at grid (1, 1) is at (3, 2), and the size at grid (8, 1) is at (10, 2).
  EXPECT_EQ(sheet->Value(1, 1).ToString(), Q("# of Errors"));
  EXPECT_EQ(sheet->Value(3, 2).ToString(), Q("4.9976%"));
  EXPECT_EQ(sheet->Value(10, 2).ToString(), Q("93"));
  // The recorded lines give the same size when run.
  messages.calls.clear();
  // The added line turns a wrong size into a script error, which the check below can see as a
  // non-zero error number.
  Replay(recorded + QStringList{Q("If rsSampleSize(1) <> 93 Then Err.Raise 5")});
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString() << " " << Prompts().join(Q("\n")).toStdString();
}

// Follows one interval from the planner into the dialog's box, from there into a run of the
// sample, and at last through the recorded macro, which must draw the same rows.
TEST_F(SampleUiTest, IntervalPlannerFillsTheOwnerAndRunsTheSample) {
  auto* w = Open();
  auto dialog = Dialog(w, "Invoices");
  dialog->tbsOptions->setCurrentIndex(1);
  dialog->cmbColumns->setCurrentText(Q("Amount"));
  QString pdf = dir + Q("/interval.pdf");
  // The hook hands the planner a printer that writes a PDF, so no real printer is needed. It is a
  // static, so the path is captured by value, and TearDown removes the hook.
  tl::frmMUSPlan::PrinterHook() = [pdf] {
    auto printer = std::make_unique<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    return printer;
  };
  WithPlanner<tl::frmMUSPlan>(dialog->cmdCalculate, [&](tl::frmMUSPlan& plan) {
    // Another risk is chosen first to see the two factors change with it. Index 1, the 5 % risk in
    // this list, is then used for the rest.
    plan.cmbRisks->setCurrentIndex(4);
    EXPECT_EQ(plan.txtExpansion->text(), Q("1.3"));
    EXPECT_EQ(plan.txtReliability->text(), Q("1.61"));
    plan.cmbRisks->setCurrentIndex(1);
    struct Case {
      const char* population;
      const char* materiality;
      const char* expected;
      const char* message;
    };
    // The limits are tried at equality: a materiality of 500 is exactly half of 1,000, and an
    // expected 5000 exactly half of 10000. With no population its half is no limit, and the
    // message leaves that part out. A materiality of 1 at 5 % gives about 1 / 3, an interval below
    // 1.
    const Case refused[] = {
        {"-1,000", "100", "0", "Invalid population value (must be > 0)"},
        {"(1,000)", "100", "0", "Population Value: \"(1,000)\" is not a number. Type a number as 1,234.5 or 1234.5."},
        {"1000", "500", "0", "Invalid materiality value (must be > 0 and less than half the population value)"},
        {"", "0", "0", "Invalid materiality value (must be > 0)"},
        {"", "10000", "5000", "Invalid expected misstatement value (must be >= 0 and less than half the materiality value)"},
        {"", "10000", "-1", "Invalid expected misstatement value (must be >= 0 and less than half the materiality value)"},
        {"", "1", "0", "The materiality is too small for this risk: the sampling interval would be below 1."}};
    for (const Case& c : refused) {
      messages.calls.clear();
      plan.txtPopulation->setText(Q(c.population));
      plan.txtMateriality->setText(Q(c.materiality));
      plan.txtExpected->setText(Q(c.expected));
      plan.cmdCalc->click();
      EXPECT_EQ(Prompts(), QStringList{Q(c.message)}) << c.population << " " << c.materiality;
      // A refusal must leave no interval in the planner, and after the loop none may have reached
      // the owner's box either.
      EXPECT_TRUE(plan.txtSamplingInterval->text().isEmpty());
    }
    EXPECT_TRUE(dialog->txtSI->text().isEmpty());
    // Population empty: the size is "n/a".
    plan.txtPopulation->clear();
    plan.txtMateriality->setText(Q("100,000"));
    plan.txtExpected->setText(Q("10000"));
    plan.cmdCalc->click();
    EXPECT_EQ(plan.txtSampleSize->text(), Q("n/a"));
    plan.txtPopulation->setText(Q("2000000"));
    EXPECT_TRUE(plan.txtSamplingInterval->text().isEmpty());  // typing clears the results
    plan.cmdCalc->click();
    // The figures fit together: 100,000 less 10,000 times the expansion factor 1.6 is 84,000, the
    // basic precision. A third of that is 28,000, and 2,000,000 / 28,000 is 71.4, shown as 71.
    EXPECT_EQ(plan.txtSamplingInterval->text(), Q("28,000"));
    EXPECT_EQ(plan.txtBP->text(), Q("84,000.00"));
    EXPECT_EQ(plan.txtSampleSize->text(), Q("71"));
    Shot(&plan, "musplan");
    plan.cmdPrint->click();
    // Exported before the population is replaced by the column's sum, so the sheet belongs to the
    // calculation with 2,000,000.
    plan.cmdExcel->click();
    // The population sum of the amount column.
    plan.cmdCalculatePopulation->click();
    EXPECT_FALSE(plan.txtPopulation->text().isEmpty());
    // A comma in the text shows that the sum is written with the session's grouping.
    EXPECT_TRUE(plan.txtPopulation->text().contains(QLatin1Char(',')));
  });
  EXPECT_EQ(dialog->txtSI->text(), Q("28,000"));
  // The settings keep the number, in machine form.
  EXPECT_EQ(tl::ReadSetting(Q("MUS"), Q("Materiality"), QString(), false).ToString(), Q("100000"));
  EXPECT_EQ(tl::ReadSetting(Q("MUS"), Q("Risk"), 0, true).ToLong(), 1);
  // The amounts are recorded as numbers, so the line runs.
  EXPECT_EQ(recorded.mid(recorded.size() - 2),
            (QStringList{"ReDim musSamplingInterval(1)", "musSamplingInterval(1) = tlm.MUSamplingInterval(5, 100000, 10000)"}));
  QProcess text;
  text.start(Q("pdftotext"), {pdf, Q("-")});
  text.waitForFinished(60000);
  // pdftotext succeeds only if the hook's printer left a readable PDF. The text itself is not
  // compared here.
  EXPECT_EQ(text.exitCode(), 0);
  auto app = tl::XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  auto sheet = app->ActiveWorkbook()->Sheet(Q("SamplingInterval"));
  ASSERT_TRUE(sheet);
  // Read as doubles, since the cells have to hold numbers rather than formatted text. The risk is
  // in the sheet as the fraction 0.05.
  EXPECT_EQ(sheet->Value(9, 2).ToDouble(), 28000);
  EXPECT_EQ(sheet->Value(11, 2).ToDouble(), 71);
  EXPECT_EQ(sheet->Value(6, 2).ToDouble(), 0.05);

  // The interval the planner wrote runs the sample; the recorded call repeats it.
  recorded.clear();
  dialog->txtMUSSeed->setText(Q("99"));
  dialog->optMUSTy[1]->setChecked(true);
  dialog->chk2XLS->setChecked(false);
  dialog->chk2TBL->setChecked(true);
  dialog->cmdDone->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  const QStringList rows = Rows(w, Q("InvoicesMUSample"));
  EXPECT_GT(rows.size(), 5);
  // The interval comes from the box as the planner filled it, "28,000", and is recorded as 28000.
  EXPECT_EQ(recorded, (QStringList{"If Not tlm.MUSample(\"Invoices\", _", "\t\"Amount\", _", "\t28000, _", "\t99, _",
                                   "\tFalse, _", "\t\"\", _", "\tFalse, _", "\tTrue) Then", "\tEndScript", "End If"}));
  Replay(recorded);
  EXPECT_EQ(Rows(w, Q("InvoicesMUSample(1)")), rows);
}

TEST_F(SampleUiTest, IntervalBelowOneIsRefusedOnBothTabs) {
  auto* w = Open();
  auto dialog = Dialog(w, "Invoices");
  // The sampling tab is tried with 0.5 and the evaluation tab with an empty interval, which gets
  // the same message as one that is too small.
  for (int tab : {1, 2}) {
    messages.calls.clear();
    dialog->tbsOptions->setCurrentIndex(tab);
    dialog->txtSI->setText(Q("0.5"));
    dialog->txtEvalSI->setText(Q(""));
    dialog->txtMUSSeed->setText(Q("5"));
    dialog->cmdDone->click();
    EXPECT_EQ(Prompts(), QStringList{Q("The sampling interval must be at least 1.")}) << tab;
    EXPECT_NE(dialog->result(), QDialog::Accepted);
  }
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("InvoicesMUSample")));
}

// A table with book and audited value columns opens the dialog on its third tab with both chosen.
// The evaluation is then run and its macro replayed.
TEST_F(SampleUiTest, EvaluationTabOpensOnBookAndAuditedValues) {
  auto* w = Open();
  // Here too the setting is an index: 1 becomes a RiskValue of 5.
  tl::WriteSetting(Q("MUS"), Q("Risk"), 1);
  auto dialog = Dialog(w, "Audit");
  EXPECT_EQ(dialog->tbsOptions->currentIndex(), 2);
  EXPECT_EQ(dialog->cmbBVCol->currentText(), Q("BookValue"));
  EXPECT_EQ(dialog->cmbAVCol->currentText(), Q("AuditedValue"));
  EXPECT_EQ(dialog->RiskValue(), 5);
  Shot(dialog.get(), "sampling-tab2");
  dialog->txtEvalSI->setText(Q("10,000"));
  dialog->chk2XLS->setChecked(true);
  dialog->chk2TBL->setChecked(true);
  dialog->cmdDone->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  const QStringList rows = Rows(w, Q("AuditMUSEvaluation"));
  ASSERT_EQ(rows.size(), 5);
  // With an interval of 10,000 the overstatements come to 9,500: 5,000 for item 1, whose book
  // value exceeds the interval, 25 % of 10,000 for item 2 and 20 % for item 3. Item 4 is correct,
  // and the understatement of item 5 is not set off against the sum.
  EXPECT_TRUE(rows[4].contains(Q("9500"))) << rows[4].toStdString();
  EXPECT_EQ(recorded, (QStringList{"If Not tlm.MUSampleEvaluate(\"Audit\", _", "\t\"BookValue\", _", "\t\"AuditedValue\", _",
                                   "\t10000, _", "\t5, _", "\tTrue, _", "\tTrue) Then", "\tEndScript", "End If"}));
  Replay(recorded);
  EXPECT_EQ(Rows(w, Q("AuditMUSEvaluation(1)")), rows);
  EXPECT_EQ(tl::ResultTableName, Q("AuditMUSEvaluation(1)"));
}

// Calls the script members directly, the sampling ones with their trailing arguments left out, to
// pin down the defaults.
TEST_F(SampleUiTest, MembersWithTheirDefaults) {
  auto* w = Open();
  // Each line raises a number of its own, 5 to 9, so the reported error tells which member failed.
  // The first figure can be checked by hand with a factor of 2.31: 50,000 / 2.31 is 21,645.02.
  Replay({Q("If tlm.MUSamplingInterval(10, 50000, 0) <> 21645 Then Err.Raise 5"),
          Q("If tlm.MUBasicPrecision(5, 100000, 10000) <> 84000 Then Err.Raise 6"),
          Q("If tlm.SampleSize(0.05, 0, 0.05) <> 59 Then Err.Raise 7"),
          Q("If Not tlm.Sample(\"Invoices\", 10, \"\", 3) Then Err.Raise 8"),
          Q("If Not tlm.MUSample(\"Invoices\", \"Amount\", 500000, 3) Then Err.Raise 9")});
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString() << " " << Prompts().join(Q("\n")).toStdString();
  // Neither sampling call names an output, so finding both tables shows that a table is written by
  // default.
  EXPECT_EQ(Rows(w, Q("InvoicesSample")).size(), 10);
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("InvoicesMUSample")));
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesMUSample"));
}


namespace typed {

// A box of a dialog by the caption that names it in a refusal.
struct Box {
  // The box belongs to its dialog, so a Box is valid only while that dialog lives.
  QLineEdit* box;
  QString caption;
};

// Shows a dialog and waits until it takes the keyboard.
void ShowActive(QWidget* dialog) {
  dialog->show();
  // A failed ASSERT leaves this helper only; the calling test carries on and its later checks will
  // fail in turn.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
}

}  // namespace typed

// The interval planner reads what is typed through its window as the session writes numbers: the
// French groupings with each kind of space, a decimal comma, a German "50.000" as fifty thousand;
// a text that does not read is refused by the box's name and the planner stays open with it. The
// amounts read go to the recorded call in machine form; the planner's own figures are written in
// the session's form.
TEST_F(SampleUiTest, IntervalPlannerReadsNumbersTypedInTheSessionsForm) {
  auto* w = Open();
  struct Case {
    const char* locale;
    const char* population;
    const char* materiality;
    const char* expected;
    const char* refused;   // the box refused ("Population", "Materiality", "Expected"), or null
    const char* amounts;   // the materiality and expected misstatement recorded
    const char* interval;  // the planner's figures
    const char* size;
  };
  // The same text can mean different amounts: "50.000" is 50000 in the German session and 50 in
  // the English one. Where an interval is given, the size can be checked: 24,473,581.25 / 28,000
  // is 874.06, shown as 874.
  const Case cases[] = {
      {"fr_FR", "", "24 473 581,25", "1000,50", nullptr, "24473581.25, 1000.5", nullptr, "n/a"},
      {"fr_FR", "", "24\u00a0473\u00a0581,25", "0", nullptr, "24473581.25, 0", nullptr, "n/a"},
      {"fr_FR", "", "24\u202f473\u202f581,25", "12,5", nullptr, "24473581.25, 12.5", nullptr, "n/a"},
      {"fr_FR", "24473581,25", "100 000", "10000", nullptr, "100000, 10000", "28\u202f000", "874"},
      {"de_DE", "", "24473581,25", "1000,50", nullptr, "24473581.25, 1000.5", nullptr, "n/a"},
      {"de_DE", "", "50.000", "1.000,5", nullptr, "50000, 1000.5", nullptr, "n/a"},
      {"de_DE", "24.473.581,25", "100.000", "10000", nullptr, "100000, 10000", "28.000", "874"},
      {"en_US", "24,473,581.25", "100,000", "10,000", nullptr, "100000, 10000", "28,000", "874"},
      {"en_US", "", "50.000", "0", nullptr, "50, 0", nullptr, "n/a"},
      {"en_US", "", "1000,50", "0", "Materiality", nullptr, nullptr, nullptr},
      {"de_DE", "", "12,5,3", "0", "Materiality", nullptr, nullptr, nullptr},
      {"fr_FR", "1.465,24", "100", "0", "Population", nullptr, nullptr, nullptr},
      {"de_DE", "", "100000", "zehn", "Expected", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Made before the planner, so that the planner is built and destroyed under this locale; it
    // ends with the round.
    tltest::SessionLocale locale(c.locale);
    messages.calls.clear();
    recorded.clear();
    tl::frmMUSPlan plan;
    // No owner is passed: the planner works on its own here, and its results are read from its own
    // boxes.
    ASSERT_TRUE(plan.Initialize(w->oConn, Q("Audit"), Q("BookValue"), nullptr));
    plan.cmbRisks->setCurrentIndex(1);
    typed::ShowActive(&plan);
    const typed::Box boxes[] = {{plan.txtPopulation, Q("Population Value")},
                                {plan.txtMateriality, Q("Tolerable Misstatement (Materiality)")},
                                {plan.txtExpected, Q("Expected Misstatement")}};
    // In the same order as boxes, since one index picks both the box and its text below.
    const char* texts[] = {c.population, c.materiality, c.expected};
    for (int i = 0; i < 3; ++i) tltest::TypeInto(boxes[i].box, Q(texts[i]));
    tltest::Press(plan.cmdCalc);
    const std::string at = std::string(c.locale) + " " + c.population + " | " + c.materiality + " | " + c.expected;
    if (c.refused) {
      const int i = QString::fromLatin1(c.refused) == Q("Population") ? 0 : QString::fromLatin1(c.refused) == Q("Materiality") ? 1 : 2;
      EXPECT_EQ(Prompts(), QStringList{tl::PersonNumberRefusal(boxes[i].caption, Q(texts[i]))}) << at;
      EXPECT_TRUE(plan.isVisible()) << at;
      // The refused text must stay as typed, so that it can be corrected.
      EXPECT_EQ(boxes[i].box->text(), Q(texts[i])) << at;
      EXPECT_TRUE(plan.txtSamplingInterval->text().isEmpty()) << at;
      EXPECT_TRUE(recorded.isEmpty()) << at;
      continue;
    }
    EXPECT_TRUE(Prompts().isEmpty()) << at << " " << Prompts().join(Q("\n")).toStdString();
    // Entry 0 is the ReDim line, so the call is entry 1. If nothing was recorded, value() gives an
    // empty text and the check fails with the case named.
    EXPECT_EQ(recorded.value(1), Q("musSamplingInterval(1) = tlm.MUSamplingInterval(5, ") + Q(c.amounts) + Q(")")) << at;
    if (c.interval) EXPECT_EQ(plan.txtSamplingInterval->text(), QString::fromUtf8(c.interval)) << at;
    EXPECT_EQ(plan.txtSampleSize->text(), Q(c.size)) << at;
    if (c.interval && QString::fromLatin1(c.locale) == Q("fr_FR")) Shot(&plan, "musplan-fr");
  }
  // The planner's own figures, in each session: the factors, the population it sums, the basic
  // precision.
  struct Written {
    const char* locale;
    const char* expansion;
    const char* population;
    const char* precision;
  };
  // 35,800 is the sum of Audit's five book values, and 84,000 is 100,000 less 10,000 times 1.6.
  const Written written[] = {{"en_US", "1.6", "35,800.00", "84,000.00"},
                             {"de_DE", "1,6", "35.800,00", "84.000,00"},
                             {"fr_FR", "1,6", "35\u202f800,00", "84\u202f000,00"}};
  for (const Written& c : written) {
    tltest::SessionLocale locale(c.locale);
    tl::frmMUSPlan plan;
    ASSERT_TRUE(plan.Initialize(w->oConn, Q("Audit"), Q("BookValue"), nullptr));
    plan.cmbRisks->setCurrentIndex(1);
    typed::ShowActive(&plan);
    EXPECT_EQ(plan.txtExpansion->text(), QString::fromUtf8(c.expansion)) << c.locale;
    tltest::TypeInto(plan.txtMateriality, Q("100000"));
    tltest::TypeInto(plan.txtExpected, Q("10000"));
    tltest::Press(plan.cmdCalc);
    // Read before the population is summed, because changing the population may clear the results.
    EXPECT_EQ(plan.txtBP->text(), QString::fromUtf8(c.precision)) << c.locale;
    tltest::Press(plan.cmdCalculatePopulation);
    EXPECT_EQ(plan.txtPopulation->text(), QString::fromUtf8(c.population)) << c.locale;
  }
}

// The sample size planner reads the rates and a typed size the same way; its table is written in
// the session's form.
TEST_F(SampleUiTest, SampleSizePlannerReadsNumbersTypedInTheSessionsForm) {
  auto* w = Open();
  struct Case {
    const char* locale;
    const char* eer;
    const char* tdr;
    const char* refused;  // "EER", "TDR" or null
    const char* rates;    // as recorded
    const char* size;     // a size typed over the result
    const char* sizeShown;
    const char* limit;    // the upper limit of the first row, for the size typed
  };
  // The German "1.5" is read as one and a half and recorded as 0.015, while "1.000", with three
  // digits after the point, is a thousand. The limits for no errors follow from a factor of 3: 3 /
  // 1000 is 0.3 % and 3 / 200 is 1.5 %. A percent sign typed after the number is refused.
  const Case cases[] = {
      {"de_DE", "0,5", "5", nullptr, "0.005, 0.05", "1.000", "1.000", "0,3000%"},
      {"de_DE", "1.5", "5", nullptr, "0.015, 0.05", "200", "200", "1,5000%"},
      {"fr_FR", "1,25", "7,5", nullptr, "0.0125, 0.075", "1 000", "1\u202f000", "0,3000%"},
      {"en_US", "1", "5", nullptr, "0.01, 0.05", "1,000", "1,000", "0.3000%"},
      {"en_US", "0,5", "5", "EER", nullptr, nullptr, nullptr, nullptr},
      {"fr_FR", "1", "5 %", "TDR", nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.locale);
    messages.calls.clear();
    recorded.clear();
    tl::frmRSPlan plan;
    ASSERT_TRUE(plan.Initialize(w->oConn, Q("Audit"), nullptr));
    // In this planner 5 % is index 4, not 1 as in the interval planner.
    plan.cmbRisks->setCurrentIndex(4);
    typed::ShowActive(&plan);
    tltest::TypeInto(plan.txtEER, Q(c.eer));
    tltest::TypeInto(plan.txtTDR, Q(c.tdr));
    tltest::Press(plan.cmdCalc);
    const std::string at = std::string(c.locale) + " " + c.eer + " | " + c.tdr;
    if (c.refused) {
      const bool eer = QString::fromLatin1(c.refused) == Q("EER");
      EXPECT_EQ(Prompts(), QStringList{tl::PersonNumberRefusal(eer ? Q("Expected Error Rate (%)") : Q("Tolerable Error Rate (%)"),
                                                               Q(eer ? c.eer : c.tdr))})
          << at;
      EXPECT_TRUE(plan.isVisible()) << at;
      EXPECT_TRUE(plan.txtSampleSize->text().isEmpty()) << at;
      continue;
    }
    EXPECT_TRUE(Prompts().isEmpty()) << at << " " << Prompts().join(Q("\n")).toStdString();
    EXPECT_EQ(recorded.value(1), Q("rsSampleSize(1) = tlm.SampleSize(0.05, ") + Q(c.rates) + Q(")")) << at;
    // Typing the size is enough: the table is evaluated again without another press of the button.
    tltest::TypeInto(plan.txtSampleSize, Q(c.size));
    QString shownSize;
    // The size row is found by its label, because its position depends on how many error rows the
    // table has.
    for (int r = 0; r < plan.Grid->rowCount(); ++r)
      if (plan.Grid->item(r, 0) && plan.Grid->item(r, 0)->text() == Q("Sample Size:")) shownSize = plan.Grid->item(r, 1)->text();
    EXPECT_EQ(shownSize, QString::fromUtf8(c.sizeShown)) << at;
    ASSERT_TRUE(plan.Grid->item(0, 2)) << at;
    EXPECT_EQ(plan.Grid->item(0, 2)->text(), QString::fromUtf8(c.limit)) << at;
  }
}

// The Sampling dialog's boxes: items, seeds and intervals typed in the session's form run the
// sample with the numbers meant (recorded in machine form); a text that does not read is refused
// by the box's name and the dialog stays open.
TEST_F(SampleUiTest, SamplingDialogReadsNumbersTypedInTheSessionsForm) {
  auto* w = Open();
  struct Case {
    const char* locale;
    int tab;
    const char* number;  // items (tab 0) or the interval
    const char* seed;
    const char* refused;  // the caption of the box refused, or null
    const char* read;     // the number recorded
    bool fraction = false;  // refused as a fraction where a count is asked for
  };
  // Cases that run name the number expected in the macro, the others the caption of the refused
  // box. The English "1.000" is a whole number, 1, so it passes as a count, unlike "2.5".
  const Case cases[] = {
      {"de_DE", 0, "1.000", "4711", nullptr, "1000"},
      {"fr_FR", 0, "1 000", "4711", nullptr, "1000"},
      {"en_US", 0, "1.000", "4711", nullptr, "1"},
      {"fr_FR", 1, "28\u202f000", "99", nullptr, "28000"},
      {"de_DE", 1, "28.000,5", "99", nullptr, "28000.5"},
      {"de_DE", 2, "1.000", "", nullptr, "1000"},
      {"fr_FR", 0, "1.000,5", "4711", "# of Sample Items", nullptr},
      {"de_DE", 0, "10", "12abc", "Random # Seed", nullptr},
      {"de_DE", 1, "28,000.5", "99", "Sampling Interval", nullptr},
      // A count takes no fraction: "1,5" items is refused, never one item drawn.
      {"de_DE", 0, "1,5", "4711", "# of Sample Items", nullptr, true},
      {"fr_FR", 0, "1,5", "4711", "# of Sample Items", nullptr, true},
      {"en_US", 0, "2.5", "4711", "# of Sample Items", nullptr, true},
  };
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.locale);
    messages.calls.clear();
    recorded.clear();
    auto dialog = Dialog(w, c.tab == 2 ? "Audit" : "Invoices");
    // Set explicitly, as the dialog may open on the tab stored by the previous round or chosen for
    // the table.
    dialog->tbsOptions->setCurrentIndex(c.tab);
    dialog->chk2XLS->setChecked(false);
    dialog->chk2TBL->setChecked(true);
    if (c.tab == 1) dialog->cmbColumns->setCurrentText(Q("Amount"));
    typed::ShowActive(dialog.get());
    QLineEdit* number = c.tab == 0 ? dialog->txtNoItems : c.tab == 1 ? dialog->txtSI : dialog->txtEvalSI;
    tltest::TypeInto(number, Q(c.number));
    // The evaluation tab draws nothing and so has no seed to type.
    if (c.tab < 2) tltest::TypeInto(c.tab == 0 ? dialog->txtSeed : dialog->txtMUSSeed, Q(c.seed));
    tltest::Press(dialog->cmdDone);
    const std::string at = std::string(c.locale) + " " + std::to_string(c.tab) + " " + c.number + " | " + c.seed;
    if (c.refused) {
      // The message quotes the text of the box at fault, which is the seed in one case and the
      // number in the others.
      const QString typedText = Q(c.refused) == Q("Random # Seed") ? Q(c.seed) : Q(c.number);
      EXPECT_EQ(Prompts(), QStringList{c.fraction ? tl::PersonCountRefusal(Q(c.refused), typedText)
                                                  : tl::PersonNumberRefusal(Q(c.refused), typedText)})
          << at;
      EXPECT_TRUE(recorded.isEmpty()) << at;  // nothing drawn
      EXPECT_TRUE(dialog->isVisible()) << at;
      EXPECT_NE(dialog->result(), QDialog::Accepted) << at;
      EXPECT_EQ(number->text(), Q(c.number)) << at;
      continue;
    }
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << at << " " << Prompts().join(Q("\n")).toStdString();
    // Arguments are recorded one to a line, so the whole line is matched and a 1 cannot be
    // mistaken for part of 1000.
    EXPECT_TRUE(recorded.contains(Q("\t") + Q(c.read) + Q(", _"))) << at << "\n" << recorded.join(Q("\n")).toStdString();
    if (c.tab < 2) EXPECT_TRUE(recorded.contains(Q("\t") + Q(c.seed) + Q(", _"))) << at;
  }
}

}  // namespace
}  // namespace tabstest
