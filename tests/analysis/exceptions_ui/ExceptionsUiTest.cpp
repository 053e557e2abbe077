// The Duplicate Item Analysis and Gap Analysis dialogs and the group-column picker, driven on the
// sample database in a main window, with their recorded macro lines.
#include "workspace/tabs/TabsTestSupport.h"
#include "workspace/pickers/PickersTestSupport.h"

#include "analysis/exceptions/ui/ExceptionsUi.h"
#include "analysis/exceptions/ui/frmAging.h"
#include "automation/ScriptHost.h"
#include "brivex/AnalysisWiring.h"
#include "analysis/exceptions/ui/frmDuplicates.h"
#include "analysis/exceptions/ui/frmGaps.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/pickers/PickerForms.h"
#include "shared/PersonText.h"
#include "support/SessionLocale.h"
#include "support/TestEnv.h"
#include "support/TypeInWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

namespace tabstest {
namespace {

class ExceptionsUiTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    // The texts below are an English session's; the typed-number tests choose their own.
    session = std::make_unique<tltest::SessionLocale>("en_US");
    db = dir + Q("/sample.db");
    QProcess p;
    p.setStandardInputFile(tltest::SourcePath(QStringLiteral("data/sample/make-sample.sql")));
    p.start(QStringLiteral(TL_SQLITE3_CLI), {db});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    tl::InstallExceptionAnalyses();
    tl::WireAnalyses();  // the tlm members the recorded lines call
    previous = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    wasRecording = tl::bMacroRecording;
    tl::bMacroRecording = true;
  }
  void TearDown() override {
    tl::bMacroRecording = wasRecording;
    tl::SetScriptLineRecorder(previous);
    TabsTest::TearDown();
    session.reset();
  }
  QString LastMessage() const { return messages.calls.empty() ? QString() : messages.calls.back().prompt; }
  int Count(tl::WorkspaceWindow* w, const QString& table) {
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(w->oConn, QStringLiteral("Select Count(*) From [") + table + QLatin1Char(']'), Q("ReadOnly"));
    return rs && !rs->IsEOF() ? rs->Value(0).ToLong() : -1;
  }

  // The invoice numbers the sample's script makes: every 97th number skipped, every 211th repeated.
  static std::vector<long> InvoiceNumbers() {
    std::vector<long> out;
    for (long i = 1; i <= 5000; ++i) out.push_back(100000 + i + i / 97 - (i % 211 == 0 ? 1 : 0));
    std::sort(out.begin(), out.end());
    return out;
  }

  // The sample database in a main window; what opening it recorded is left out.
  tl::WorkspaceWindow* Open() {
    tl::WorkspaceWindow* w = NewWindow();
    recorded.clear();
    tl::ResultTableName.clear();
    messages.calls.clear();
    return w;
  }

  // Runs recorded macro lines as a macro would.
  void Replay(const QStringList& lines) {
    const bool was = tl::bMacroRecording;
    tl::bMacroRecording = false;
    tl::RunScriptText(Q("replay"), lines.join(Q("\r\n")) + Q("\r\n"));
    tl::bMacroRecording = was;
  }

  QStringList recorded;
  tl::ScriptLineRecorder previous;
  bool wasRecording = false;
  std::unique_ptr<tltest::SessionLocale> session;
};

TEST_F(ExceptionsUiTest, DuplicatesDialogChecksRunsAndRecords) {
  auto* w = Open();
  tl::frmDuplicates dialog;
  ASSERT_TRUE(dialog.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Invoices")), tl::WidgetVariant(w)}));
  ASSERT_EQ(dialog.cmbSortCol.size(), 6u);
  EXPECT_EQ(dialog.cmbSortCol[0]->count(), 7);  // None and the six columns
  EXPECT_EQ(dialog.cmbSortCol[0]->currentText(), Q("None"));
  EXPECT_TRUE(dialog.Option1[1]->isChecked());
  EXPECT_FALSE(dialog.cmbSensyLower->isEnabled());

  // Fuzzy matching selects Extract and swaps the rules for the bounds.
  dialog.Option1[3]->setChecked(true);
  dialog.chkFuzzy->click();
  EXPECT_TRUE(dialog.Option1[1]->isChecked());
  EXPECT_FALSE(dialog.cmbSSD[0]->isEnabled());
  EXPECT_TRUE(dialog.cmbSensyUpper->isEnabled());
  dialog.chkFuzzy->click();
  EXPECT_TRUE(dialog.cmbSSD[0]->isEnabled());

  // The checks leave the dialog open.
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(false);
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("You must select at least one of the output results options."));
  dialog.chk2TBL->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("You must select at least one column to analyze"));
  dialog.cmbSortCol[0]->setCurrentText(Q("InvoiceNo"));
  dialog.cmbSortCol[2]->setCurrentText(Q("Amount"));  // after a "None": not a key
  dialog.chkSSD->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("You must select 3 columns in order to use the Same, Same, Different test"));
  dialog.chkSSD->setChecked(false);
  EXPECT_TRUE(recorded.isEmpty());

  dialog.txtCriteria->setText(Q("[Amount] > \"0\" Or [Amount] <= 0"));
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesDups"));
  // 23 repeated numbers, each with the row it repeats.
  EXPECT_EQ(Count(w, Q("InvoicesDups")), 46);
  EXPECT_EQ(recorded, (QStringList{Q("If Not tlm.Duplicates(\"Invoices\", _"), Q("\tArray(\"\",\"InvoiceNo\"), _"),
                                   Q("\t\"Extract\", _"), Q("\tArray(\"\",0,0,0,0,0,0), _"),
                                   Q("\t\"[Amount] > '0' Or [Amount] <= 0\", _"), Q("\tFalse, _"), Q("\tTrue) Then"),
                                   Q("\tEndScript"), Q("End If")}));
  // The lines repeat the run through tlm.Duplicates.
  Replay(recorded);
  EXPECT_EQ(Count(w, Q("InvoicesDups(1)")), 46) << LastMessage().toStdString();
}

TEST_F(ExceptionsUiTest, DuplicatesDialogFuzzyRun) {
  auto* w = Open();
  tl::frmDuplicates dialog;
  ASSERT_TRUE(dialog.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Customers")), tl::WidgetVariant(w)}));
  dialog.cmbSortCol[0]->setCurrentText(Q("Name"));
  dialog.chkFuzzy->click();
  dialog.cmbSensyLower->setCurrentText(Q("1"));
  dialog.cmbSensyUpper->setCurrentText(Q("1"));
  dialog.txtMaxMatches->setText(Q("5"));
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << LastMessage().toStdString();
  EXPECT_EQ(tl::ResultTableName, Q("CustomersFuzzy"));
  EXPECT_GT(Count(w, Q("CustomersFuzzy")), 0);
  EXPECT_EQ(recorded.value(2), Q("\t1, 1, 5, _"));
  EXPECT_EQ(recorded.value(0), Q("If Not tlm.FuzzyDuplicates(\"Customers\", _"));
}

TEST_F(ExceptionsUiTest, GapsDialogProbesPreviewsAndFinishes) {
  auto* w = Open();
  auto* dialog = new tl::frmGaps;
  ASSERT_TRUE(dialog->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Invoices")), tl::WidgetVariant(w)}));
  EXPECT_EQ(dialog->lstColumns->currentIndex(), 0);
  EXPECT_EQ(dialog->ProbeCount(), 0);

  // Preview without a column: refused.
  EXPECT_FALSE(dialog->cmdPreview_Click());
  EXPECT_EQ(LastMessage(), Q("You didn't select a column to analyze"));

  dialog->lstColumns->setCurrentText(Q("InvoiceNo"));
  EXPECT_EQ(dialog->ProbeCount(), 1);
  const std::vector<long> numbers = InvoiceNumbers();
  EXPECT_EQ(dialog->txtStart->text(), QString::number(numbers.front()));
  EXPECT_EQ(dialog->txtEnd->text(), QString::number(numbers.back()));
  dialog->lstColumns->setCurrentText(Q("Invoice Date"));
  EXPECT_EQ(dialog->ProbeCount(), 2);
  EXPECT_FALSE(dialog->DTPStart->isHidden());
  EXPECT_TRUE(dialog->txtStart->isHidden());
  dialog->lstColumns->setCurrentText(Q("InvoiceNo"));
  EXPECT_EQ(dialog->ProbeCount(), 2);  // read once per column
  EXPECT_FALSE(dialog->txtStart->isHidden());

  // The gap rows the numbers give.
  QStringList expected;
  for (size_t k = 1; k < numbers.size(); ++k)
    if (numbers[k] - numbers[k - 1] > 1)
      expected << QStringLiteral("%1|%2|%3").arg(numbers[k] - numbers[k - 1] - 1).arg(numbers[k - 1] + 1).arg(numbers[k] - 1);
  dialog->chk2XLS->setChecked(false);
  dialog->chk2TBL->setChecked(true);
  ASSERT_TRUE(dialog->cmdPreview_Click());
  const QString first = dialog->PreviewTable();
  EXPECT_EQ(first, Q("InvoicesGaps"));
  ASSERT_EQ(dialog->Grid->rowCount(), expected.size());
  EXPECT_EQ(dialog->Grid->item(0, 1)->text() + Q("|") + dialog->Grid->item(0, 2)->text() + Q("|") +
                dialog->Grid->item(0, 3)->text(),
            expected[0]);
  // A second preview replaces the first table.
  ASSERT_TRUE(dialog->cmdPreview_Click());
  EXPECT_EQ(dialog->PreviewTable(), first);
  EXPECT_FALSE(tl::svTableExists(w->oConn, first + Q("(1)")));
  EXPECT_EQ(dialog->Grid->rowCount(), expected.size());
  // Choosing another column clears the preview and drops its table.
  const QString second = dialog->PreviewTable();
  dialog->lstColumns->setCurrentText(Q("CustomerID"));
  EXPECT_EQ(dialog->Grid->rowCount(), 0);
  EXPECT_FALSE(tl::svTableExists(w->oConn, second));
  EXPECT_TRUE(recorded.isEmpty());

  // Finished analyses the column the list names, records the line and shows the table.
  dialog->lstColumns->setCurrentText(Q("InvoiceNo"));
  dialog->cmdDone->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(tl::svTableExists(w->oConn, tl::ResultTableName));
  EXPECT_EQ(Count(w, tl::ResultTableName), static_cast<int>(expected.size()));
  // The main window adds its own lines as it shows the table.
  EXPECT_EQ(recorded.mid(0, 6).join(Q("\n")).toStdString(),
            "If Not tlm.Gaps(\"Invoices\", _\n\t\"InvoiceNo\", _\n\tFalse, _\n\tTrue) Then\n\tEndScript\nEnd If");
  EXPECT_NE(Tab(w, tl::ResultTableName), nullptr);
  const QString made = tl::ResultTableName;
  delete dialog;
  // tlm.Gaps repeats the run.
  Replay(recorded.mid(0, 6));
  EXPECT_EQ(Count(w, made + Q("(1)")), static_cast<int>(expected.size())) << LastMessage().toStdString();
}

// Start Value and End Value show the column's first and last value for information: what a person
// types there through the window changes nothing, and the run checks the whole column.
TEST_F(ExceptionsUiTest, GapsDialogsStartAndEndShowTheColumnsRangeAndTakeNoTyping) {
  auto* w = Open();
  auto dialog = std::make_unique<tl::frmGaps>();
  ASSERT_TRUE(dialog->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Invoices")), tl::WidgetVariant(w)}));
  dialog->chk2XLS->setChecked(false);
  dialog->chk2TBL->setChecked(true);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  const std::vector<long> numbers = InvoiceNumbers();
  long gaps = 0;
  for (size_t k = 1; k < numbers.size(); ++k) gaps += numbers[k] - numbers[k - 1] > 1 ? 1 : 0;

  dialog->lstColumns->setCurrentText(Q("Invoice Date"));
  for (QDateEdit* box : {dialog->DTPStart, dialog->DTPEnd}) {
    const QDate shown = box->date();
    EXPECT_TRUE(box->isReadOnly());
    tltest::ClickIn(box);
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Up);
    tltest::TypeKeys(dialog->windowHandle(), Q("01"));
    EXPECT_EQ(box->date(), shown) << box->objectName().toStdString();
  }

  dialog->lstColumns->setCurrentText(Q("InvoiceNo"));
  for (QLineEdit* box : {dialog->txtStart, dialog->txtEnd}) {
    const QString shown = box->text();
    EXPECT_TRUE(box->isReadOnly());
    tltest::TypeInto(box, Q("150000"));
    EXPECT_EQ(box->text(), shown) << box->objectName().toStdString();
  }
  EXPECT_EQ(dialog->txtStart->text(), QString::number(numbers.front()));
  EXPECT_EQ(dialog->txtEnd->text(), QString::number(numbers.back()));
  tltest::Press(dialog->cmdDone);
  EXPECT_EQ(dialog->result(), QDialog::Accepted) << LastMessage().toStdString();
  EXPECT_EQ(Count(w, tl::ResultTableName), gaps);
}

TEST_F(ExceptionsUiTest, GapsDialogDropsItsPreviewWhenNoTableIsWanted) {
  auto* w = Open();
  auto* dialog = new tl::frmGaps;
  ASSERT_TRUE(dialog->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Invoices")), tl::WidgetVariant(w)}));
  dialog->lstColumns->setCurrentText(Q("InvoiceNo"));
  dialog->chk2XLS->setChecked(true);
  dialog->chk2TBL->setChecked(false);
  ASSERT_TRUE(dialog->cmdPreview_Click());
  const QString made = dialog->PreviewTable();
  ASSERT_TRUE(tl::svTableExists(w->oConn, made));
  dialog->close();  // the close box: the preview's table goes
  EXPECT_FALSE(tl::svTableExists(w->oConn, made));
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
  EXPECT_TRUE(recorded.isEmpty());
  delete dialog;
  // tlm.Gaps with bTable False: the table is made and goes again.
  Replay({Q("If Not tlm.Gaps(\"Invoices\", \"InvoiceNo\", False, False) Then"), Q("\tEndScript"), Q("End If")});
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("Invoices")));
  EXPECT_FALSE(tl::svTableExists(w->oConn, made)) << LastMessage().toStdString();
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
}

TEST_F(ExceptionsUiTest, AgingDialogRunsByGroupOnlyWhenAsked) {
  auto* w = Open();
  auto* dialog = new tl::frmAging;
  ASSERT_TRUE(dialog->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Invoices")), tl::WidgetVariant(w)}));
  EXPECT_EQ(dialog->lstDates->currentText(), Q("Invoice Date"));
  EXPECT_EQ(dialog->lstTotals->currentIndex(), -1);
  EXPECT_EQ(dialog->lstTotals->count(), 3);  // InvoiceNo, CustomerID, Amount
  EXPECT_EQ(dialog->cmbPSortCol->count(), 7);

  // The date statistics move the aging date to the latest date of the column.
  dialog->cmdDateStats->click();
  EXPECT_TRUE(dialog->lblDateStats->text().startsWith(Q("Min: "))) << dialog->lblDateStats->text().toStdString();
  const QDate latest = dialog->dtAgeDate->date();
  EXPECT_EQ(latest, tl::DateTimeFromOleDate(43831 + 1095).date());
  dialog->lstTotals->setCurrentText(Q("Amount"));
  dialog->cmdAmountStats->click();
  EXPECT_TRUE(dialog->lblNumberStats->text().startsWith(Q("Min: ")));

  // Refusals keep the dialog.
  dialog->txtIntervals[0]->setText(Q("0"));
  dialog->chk2XLS->setChecked(false);
  dialog->chkChart->setChecked(false);
  dialog->chk2TBL->setChecked(true);
  dialog->cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("The first interval must be > 0"));
  dialog->cmdClear->click();
  EXPECT_EQ(dialog->txtIntervals[5]->text(), Q("180"));
  dialog->txtIntervals[2]->setText(Q(""));  // the limits end after 30, 60

  // Group columns chosen, then the box cleared: no grouping.
  dialog->cmbPSortCol->setCurrentText(Q("Paid"));
  dialog->chkGroup->setChecked(false);
  dialog->cmdDone->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted) << LastMessage().toStdString();
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesAge"));
  EXPECT_EQ(Count(w, Q("InvoicesAge")), 4);  // <= 0, <= 30, <= 60, 60+
  // The main window adds its own lines as it shows the table.
  ASSERT_GE(recorded.size(), 12);
  recorded = recorded.mid(0, 12);
  EXPECT_EQ(recorded[1], Q("\t#") + latest.toString(Q("yyyy-MM-dd")) + Q("#, _"));
  EXPECT_EQ(recorded[4], Q("\tArray(0,30,60,0,120,150,180), _"));
  EXPECT_EQ(recorded[5], Q("\tArray(\"\"), _"));
  delete dialog;
  EXPECT_NE(Tab(w, Q("InvoicesAge")), nullptr);
  // The lines repeat the run through tlm.Age.
  Replay(recorded);
  EXPECT_EQ(Count(w, Q("InvoicesAge(1)")), 4) << LastMessage().toStdString();

  // With the box ticked the groups count: Paid has two values.
  recorded.clear();
  tl::ResultTableName.clear();
  dialog = new tl::frmAging;
  ASSERT_TRUE(dialog->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Invoices")), tl::WidgetVariant(w)}));
  dialog->cmbPSortCol->setCurrentText(Q("Paid"));
  dialog->chkGroup->setChecked(true);
  dialog->chk2XLS->setChecked(false);
  dialog->chk2TBL->setChecked(true);
  dialog->cmdDone->click();
  EXPECT_EQ(Count(w, tl::ResultTableName), 2 * 8) << tl::ResultTableName.toStdString() << " " << LastMessage().toStdString();
  EXPECT_EQ(recorded.value(5), Q("\tArray(\"\",\"Paid\"), _"));
  delete dialog;
}

// The aging intervals typed through the dialog's window in each session run as the numbers meant
// (recorded in machine form); a text that does not read is refused by the box's name and the
// dialog stays open with it.
TEST_F(ExceptionsUiTest, AgingIntervalsTypedInTheSessionsForm) {
  auto* w = Open();
  struct Case {
    const char* locale;
    const char* intervals[6];
    const char* recorded;  // the recorded intervals, or the refusal
    bool refused;
  };
  const Case cases[] = {
      {"de_DE", {"12,5", "30", "60,25", "90", "1.000", ""}, "\tArray(0,12.5,30,60.25,90,1000,0), _", false},
      {"fr_FR", {"12,5", "30", "60", "90", "1 000", "1\u202f500,5"}, "\tArray(0,12.5,30,60,90,1000,1500.5), _", false},
      {"en_US", {"12.5", "30", "60", "90", "1,000", "1500"}, "\tArray(0,12.5,30,60,90,1000,1500), _", false},
      {"en_US", {"12,5", "30", "60", "90", "120", "150"},
       "Aging Interval 1: \"12,5\" is not a number. Type a number as 1,234.5 or 1234.5.", true},
      {"de_DE", {"10", "20", "30 Tage", "40", "50", "60"},
       "Aging Interval 3: \"30 Tage\" is not a number. Type a number as 1.234,5 or 1234,5.", true},
  };
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.locale);
    recorded.clear();
    messages.calls.clear();
    auto dialog = std::make_unique<tl::frmAging>();
    ASSERT_TRUE(dialog->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Invoices")), tl::WidgetVariant(w)}));
    dialog->chk2XLS->setChecked(false);
    dialog->chkChart->setChecked(false);
    dialog->chk2TBL->setChecked(true);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    for (int i = 0; i < 6; ++i) tltest::TypeInto(dialog->txtIntervals[static_cast<size_t>(i)], QString::fromUtf8(c.intervals[i]));
    tltest::Press(dialog->cmdDone);
    const std::string at = std::string(c.locale) + " " + c.intervals[0];
    if (c.refused) {
      EXPECT_EQ(LastMessage(), QString::fromUtf8(c.recorded)) << at;
      EXPECT_TRUE(dialog->isVisible()) << at;
      EXPECT_NE(dialog->result(), QDialog::Accepted) << at;
      continue;
    }
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << at << " " << LastMessage().toStdString();
    EXPECT_EQ(recorded.value(4), QString::fromUtf8(c.recorded)) << at;
  }
}

TEST_F(ExceptionsUiTest, AgingGroupColumnsPickedFromTheLabelTickAgeByGroup) {
  auto* w = Open();
  tl::RegisterPickerForms();
  auto* dialog = new tl::frmAging;
  ASSERT_TRUE(dialog->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Invoices")), tl::WidgetVariant(w)}));
  ASSERT_FALSE(dialog->chkGroup->isChecked());
  ASSERT_TRUE(dialog->lblGroupColumns->isEnabled());
  // A picker cancelled from the label changes nothing.
  pickerstest::WhenModal([](QWidget* modal) { modal->close(); });
  dialog->lblGroupColumns_Click();
  EXPECT_FALSE(dialog->chkGroup->isChecked());
  EXPECT_FALSE(dialog->cmbPSortCol->isEnabled());
  // Columns picked from the label: the box is ticked, and the run groups by them.
  pickerstest::WhenModal([](QWidget* modal) {
    auto* picker = qobject_cast<tl::frmSelectGroupColumns*>(modal);
    ASSERT_NE(picker, nullptr);
    picker->cmbPSortCol->setCurrentText(Q("Paid"));
    picker->cmdDone_Click();
  });
  dialog->lblGroupColumns_Click();
  EXPECT_TRUE(dialog->chkGroup->isChecked());
  EXPECT_TRUE(dialog->cmbPSortCol->isEnabled());
  EXPECT_EQ(dialog->lblGroupColumns->text(), Q("Group By [Paid]"));
  dialog->chk2XLS->setChecked(false);
  dialog->chkChart->setChecked(false);
  dialog->chk2TBL->setChecked(true);
  dialog->cmdDone->click();
  EXPECT_EQ(Count(w, tl::ResultTableName), 2 * 8) << tl::ResultTableName.toStdString() << " " << LastMessage().toStdString();
  delete dialog;
}

TEST_F(ExceptionsUiTest, GroupColumnPicker) {
  auto* w = Open();
  tl::RegisterPickerForms();
  QDialog host;
  const char* names[] = {"cmbPSortCol", "cmbSSortCol", "cmbTSortCol"};
  std::vector<QComboBox*> stored;
  for (const char* n : names) {
    auto* list = new QComboBox(&host);
    list->setObjectName(QString::fromLatin1(n));
    list->addItems({Q("None"), Q("Region"), Q("Name"), Q("City")});
    list->setCurrentIndex(-1);
    stored.push_back(list);
  }
  stored[0]->setCurrentIndex(0);
  auto table = std::make_shared<tl::clsADOTable>();
  ASSERT_TRUE(table->Init(w->oConn, nullptr, Q("Customers")));

  auto open = [&] {
    std::unique_ptr<tl::DialogForm> made = tl::NewFormByName(Q("frmSelectGroupColumns"));
    auto* picker = qobject_cast<tl::frmSelectGroupColumns*>(made.get());
    EXPECT_NE(picker, nullptr);
    made.release();
    EXPECT_TRUE(picker->Initialize({tl::ObjectVariant(table), tl::WidgetVariant(&host)}));
    return std::unique_ptr<tl::frmSelectGroupColumns>(picker);
  };
  {
    auto picker = open();
    // Slot 1 on None: refused, nothing written back.
    picker->cmdDone_Click();
    EXPECT_EQ(LastMessage(), Q("You must select from 1 to 3 group columns"));
    EXPECT_EQ(table->nKeys, 0);
    // Slots 1 and 3: one key; slot 3's choice still goes back.
    picker->cmbPSortCol->setCurrentText(Q("Region"));
    picker->cmbTSortCol->setCurrentText(Q("City"));
    picker->optPrimarySort[1]->setChecked(true);
    picker->cmdDone_Click();
    EXPECT_FALSE(tl::bDialogCancelled);
    EXPECT_EQ(table->nKeys, 1);
    EXPECT_EQ(table->KeyFieldList(false, true), Q("[Region] DESC"));
    EXPECT_EQ(stored[0]->currentText(), Q("Region"));
    EXPECT_EQ(stored[1]->currentIndex(), -1);
    EXPECT_EQ(stored[2]->currentText(), Q("City"));
  }
  {
    // The close box is Cancel: nothing changes.
    auto picker = open();
    EXPECT_EQ(picker->cmbPSortCol->currentText(), Q("Region"));
    EXPECT_TRUE(picker->optPrimarySort[0]->isChecked());  // orders start ascending
    picker->cmbPSortCol->setCurrentText(Q("Name"));
    picker->show();
    picker->close();
    EXPECT_TRUE(tl::bDialogCancelled);
    EXPECT_EQ(stored[0]->currentText(), Q("Region"));
    EXPECT_EQ(table->KeyNames[1].ToString(), Q("Region"));
  }
}

}  // namespace
}  // namespace tabstest
