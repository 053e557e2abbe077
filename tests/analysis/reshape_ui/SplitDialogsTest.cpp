// The Split By Group, Split By Date and Split Column dialogs driven on the sample database, as
// the program wires them: their checks, the splits on the dialog's own connection, the result
// the main window opens, the recorded macro lines, and those lines run again as a macro.
#include "analysis/reshape/SplitColumn.h"
#include "analysis/reshape/ui/SplitCommands.h"
#include "analysis/reshape/ui/frmSplitColumn.h"
#include "analysis/reshape/ui/frmSplitTable.h"
#include "automation/ScriptHost.h"
#include "brivex/AnalysisWiring.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/FuzzyMatch.h"
#include "data/table/TableOps.h"
#include "shared/Paths.h"
#include "shared/PersonText.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "support/SessionLocale.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/TabsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <sqlite3.h>

// Readable failures: texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tabstest {
namespace {

class SplitDialogsTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    tl::WireAnalyses();
    previousRecorder_ = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    wasRecording_ = tl::bMacroRecording;
    tl::bMacroRecording = true;
    tl::ResultTableName.clear();
  }
  void TearDown() override {
    tl::bMacroRecording = wasRecording_;
    tl::SetScriptLineRecorder(previousRecorder_);
    TabsTest::TearDown();
  }
  // A root window on the sample database, opened by its own command.
  tl::WorkspaceWindow* SampleWindow() {
    tl::WorkspaceWindow* w = tltest::LoadMainWindow();
    QFile::remove(tl::JoinPath(tl::UserDataFolder(), tl::SampleDBName));
    QDir().mkpath(tl::UserDataFolder());
    w->mnuFileOpenSample_Click();
    EXPECT_TRUE(w->dbFullName.endsWith(tl::SampleDBName)) << w->dbFullName.toStdString();
    recorded.clear();  // what opening the database recorded
    return w;
  }
  QStringList Prompts() const {
    QStringList p;
    for (const auto& c : messages.calls) p << c.prompt;
    return p;
  }
  static std::vector<tl::Variant> Args(tl::WorkspaceWindow* w, const char* table) {
    return {tl::ObjectVariant(w->oConn), tl::Variant(Q(table)), tl::WidgetVariant(w)};
  }
  int32_t Count(tl::WorkspaceWindow* w, const QString& table) { return tl::svRecordCount(w->oConn, table); }

  QStringList recorded;
  tl::ScriptLineRecorder previousRecorder_;
  bool wasRecording_ = false;
};

TEST_F(SplitDialogsTest, SplitByGroupAsksForTheCountRunsAndRecords) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::frmSplitByGroup dialog;
  ASSERT_TRUE(dialog.Initialize(Args(w, "Customers")));
  ASSERT_EQ(dialog.cmbPSortCol->count(), 7);
  EXPECT_EQ(dialog.cmbPSortCol->currentText(), Q("None"));
  EXPECT_EQ(dialog.cmbSSortCol->currentIndex(), -1);
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);

  // No group column: said so, the dialog stays.
  dialog.cmdDone->click();
  EXPECT_EQ(Prompts().last(), Q("You must select at least one column to group by"));
  EXPECT_EQ(dialog.result(), QDialog::Rejected);

  // Region descending; the count is declined: nothing made, the dialog keeps its choices.
  dialog.cmbPSortCol->setCurrentText(Q("Region"));
  dialog.optPrimarySort[1]->setChecked(true);
  messages.answers = {tl::vbNo};
  dialog.cmdDone->click();
  EXPECT_EQ(Prompts().last(), Q("This will produce 3 tables. Would you like to continue?"));
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("CustomersSplit001")));
  EXPECT_TRUE(dialog.isEnabled());
  EXPECT_EQ(dialog.cmbPSortCol->currentText(), Q("Region"));
  EXPECT_TRUE(recorded.isEmpty());

  messages.answers = {tl::vbYes};
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Count(w, Q("CustomersSplit001")) + Count(w, Q("CustomersSplit002")) + Count(w, Q("CustomersSplit003")), 200);
  EXPECT_EQ(tl::ResultTableName, Q("CustomersSplit003"));
  EXPECT_FALSE(status.shown);
  EXPECT_EQ(recorded, (QStringList{Q("If Not tlm.SplitByGroup(\"Customers\", _"), Q("\tArray(\"\",\"Region DESC\"), _"),
                                   Q("\tFalse, _"), Q("\tTrue) Then"), Q("\tEndScript"), Q("End If")}));

  // The recorded lines run as a macro split the same way, without asking.
  tl::RunScriptText(Q("split"), recorded.join(Q("\r\n")));
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
  EXPECT_EQ(Count(w, Q("CustomersSplit001(1)")), Count(w, Q("CustomersSplit001")));
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("CustomersSplit003(1)")));
}

TEST_F(SplitDialogsTest, SplitByGroupOfATableWhoseNamesHoldApostrophesAndBrackets) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::frmSplitByGroup dialog;
  ASSERT_TRUE(dialog.Initialize(Args(w, "Vendor's [Main] List")));
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);
  dialog.cmbPSortCol->setCurrentText(Q("Vendor's Name"));
  messages.answers = {tl::vbYes};
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << Prompts().join(Q("\n")).toStdString();
  // "Aalto Supplies" and "aalto supplies" are one group; "O'Neill & Sons" is found by its name.
  EXPECT_EQ(Prompts().last(), Q("This will produce 3 tables. Would you like to continue?"));
  EXPECT_EQ(Count(w, Q("VendorsMainListSplit001")) + Count(w, Q("VendorsMainListSplit002")) +
                Count(w, Q("VendorsMainListSplit003")),
            4);
  EXPECT_EQ(recorded[1], Q("\tArray(\"\",\"Vendor's Name\"), _"));
}

TEST_F(SplitDialogsTest, SplitByDateListsDateColumnsAndSplitsByYear) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::frmSplitByDate dialog;
  ASSERT_TRUE(dialog.Initialize(Args(w, "Invoices")));
  ASSERT_EQ(dialog.lstPColumns->count(), 1);
  EXPECT_EQ(dialog.lstPColumns->item(0)->text(), Q("Invoice Date"));
  EXPECT_TRUE(dialog.optSplitByDate[1]->isChecked());
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(Prompts().last(), Q("You have not selected a date column."));

  dialog.lstPColumns->setCurrentRow(0);
  dialog.optSplitByDate[0]->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  int32_t total = 0;
  for (const char* year : {"2020", "2021", "2022"}) total += Count(w, Q("InvoicesSplit") + Q(year));
  EXPECT_EQ(total, 5000);
  EXPECT_EQ(recorded, (QStringList{Q("If Not tlm.SplitByDate(\"Invoices\", _"), Q("\t\"Invoice Date\", _"),
                                   Q("\t\"Year\", _"), Q("\tFalse, _"), Q("\tTrue) Then"), Q("\tEndScript"),
                                   Q("End If")}));

  // A table without date columns: an empty list and the same answer.
  tl::frmSplitByDate other;
  ASSERT_TRUE(other.Initialize(Args(w, "Vendor's [Main] List")));
  EXPECT_EQ(other.lstPColumns->count(), 0);
}

TEST_F(SplitDialogsTest, SplitColumnChecksItsBoxesThenAddsTheColumnsInOrder) {
  tl::WorkspaceWindow* w = SampleWindow();
  w->ShowTable(Q("Customers"), QString(), false, QString());
  recorded.clear();
  tl::CurrentColumnName = Q("City");
  tl::frmSplitColumn dialog;
  ASSERT_TRUE(dialog.Initialize(Args(w, "Customers")));
  // Number columns are not listed; the launching grid column is selected.
  ASSERT_EQ(dialog.lstColumns->count(), 4);
  EXPECT_EQ(dialog.lstColumns->currentItem()->text(), Q("City"));
  EXPECT_FALSE(dialog.txtLeft->isEnabled());

  dialog.cmdDone->click();
  EXPECT_EQ(Prompts().last(), Q("You have not checked any split options."));
  dialog.chkLeft->setChecked(true);
  EXPECT_TRUE(dialog.txtLeftN->isEnabled());
  dialog.txtLeftN->setText(Q("251"));
  dialog.cmdDone->click();
  EXPECT_EQ(Prompts().last(), Q("The number of characters should be between 1 and 250"));
  dialog.txtLeft->setText(Q("1Left"));
  dialog.cmdDone->click();
  EXPECT_EQ(Prompts().last(), Q("Column names should start with a letter and contain no spaces"));
  dialog.txtLeft->setText(Q("Left"));
  // A count that does not read is refused by its box's name, never cut to the number it starts with.
  dialog.txtLeftN->setText(Q("3abc"));
  dialog.cmdDone->click();
  EXPECT_EQ(Prompts().last(), tl::PersonNumberRefusal(Q("Split From Left Hand Side, Number Of Characters"), Q("3abc")));
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  dialog.txtLeftN->setText(Q("3"));
  dialog.chkWords->setChecked(true);
  dialog.txtWordMax->setText(Q("2"));
  const int messagesBefore = static_cast<int>(messages.calls.size());
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(static_cast<int>(messages.calls.size()), messagesBefore) << Prompts().join(Q("\n")).toStdString();
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
  EXPECT_EQ(tl::svExecSQLValue(w->oConn, Q("Select [City_Left] From [Customers] Where [CustomerID] = 1")).ToString(), Q("Osl"));
  EXPECT_EQ(tl::svExecSQLValue(w->oConn, Q("Select [Word_1] From [Customers] Where [CustomerID] = 1")).ToString(), Q("Oslo"));
  ASSERT_EQ(recorded.size(), 8);
  EXPECT_EQ(recorded[0], Q("tlm.RemoveColumn \"Customers\", \"City_Left\""));
  EXPECT_EQ(recorded[1], Q("If Not tlm.ExecSQL(\"Alter Table [Customers] Add Column [City_Left] TEXT(3)\") Then"));
  EXPECT_EQ(recorded[4], Q("If Not tlm.ExecSQL(\"Update [Customers] Set [City_Left] = Left([City],3)\") Then"));
  EXPECT_EQ(recorded[7], Q("tlm.SplitColumnIntoWords \"Customers\",\"City\",30,2,\"Word\",\" \",\"\""));
  EXPECT_FALSE(status.shown);

  // The recorded macro runs again on the table as it now is: the column is removed first.
  tl::RunScriptText(Q("again"), recorded.join(Q("\r\n")));
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
  EXPECT_EQ(tl::svExecSQLValue(w->oConn, Q("Select [City_Left] From [Customers] Where [CustomerID] = 2")).ToString(), Q("Por"));
}

// Split Column into words stopped by its Cancel records no macro line: read before the first
// row the table is as it was; read part-way the words of the rows done are kept and said once.
TEST_F(SplitDialogsTest, SplitColumnIntoWordsCancelledRecordsNoLine) {
  tltest::SessionLocale english("en_US");  // the numbers below in an English session's form
  tl::WorkspaceWindow* w = SampleWindow();
  ASSERT_EQ(sqlite3_exec(tl::ado::SqliteHandle(*w->oConn),
                         "CREATE TABLE Many (ID INTEGER, Name VARCHAR(20));"
                         "INSERT INTO Many WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
                         "SELECT i, 'first' || i || ' last' FROM n;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const struct {
    const char* moment;
    int cancelAtPoll;  // the split reads the Cancel before its first row, then after 1,000 and 2,000 rows
    const char* said;
    int rowsWithWords;  // -1: no new column
  } cases[] = {
      {"before the first row", 1, "Operation Cancelled", -1},
      {"after 1,000 rows", 2,
       "Operation Cancelled. The new columns Word_1 to Word_2 of Many were kept with the words of the first 1,000 rows; the "
       "other rows have none.",
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    ASSERT_TRUE(tl::RemoveTableColumn(w->oConn, Q("Many"), Q("Word_1")));
    ASSERT_TRUE(tl::RemoveTableColumn(w->oConn, Q("Many"), Q("Word_2")));
    recorded.clear();
    tl::frmSplitColumn dialog;
    ASSERT_TRUE(dialog.Initialize(Args(w, "Many")));
    const QList<QListWidgetItem*> name = dialog.lstColumns->findItems(Q("Name"), Qt::MatchExactly);
    ASSERT_EQ(name.size(), 1);
    dialog.lstColumns->setCurrentItem(name.front());
    dialog.chkWords->setChecked(true);
    dialog.txtWordMax->setText(Q("2"));
    messages.calls.clear();
    status.polls = 0;
    status.cancelAtPoll = c.cancelAtPoll;
    dialog.cmdDone->click();
    status.cancelAtPoll = 0;
    EXPECT_EQ(Prompts(), QStringList{Q(c.said)});
    EXPECT_TRUE(recorded.isEmpty()) << recorded.join(Q("\n")).toStdString();
    EXPECT_FALSE(status.shown);
    if (c.rowsWithWords < 0) {
      EXPECT_FALSE(tl::svColumnExists(w->oConn, Q("Many"), Q("Word_1")));
      continue;
    }
    EXPECT_EQ(tl::svExecSQLValue(w->oConn, Q("Select Count(*) From [Many] Where [Word_2] = 'last'")).ToString(),
              QString::number(c.rowsWithWords));
  }
}

TEST_F(SplitDialogsTest, SplitColumnOnDatesAndAFailedRunStopsTheLaterSplits) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::frmSplitColumn dialog;
  tl::CurrentColumnName.clear();
  ASSERT_TRUE(dialog.Initialize(Args(w, "Customers")));
  dialog.lstColumns->setCurrentRow(3);  // Opened
  EXPECT_FALSE(dialog.frameText->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.frameDate->isVisibleTo(&dialog));
  dialog.chkYear->setChecked(true);
  dialog.chkDow->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(tl::svColumnExists(w->oConn, Q("Customers"), Q("Opened_Year")));
  EXPECT_TRUE(tl::svColumnExists(w->oConn, Q("Customers"), Q("Opened_DOW")));

  // Again with the same names: the first add fails, is shown, and nothing else happens.
  recorded.clear();
  tl::frmSplitColumn again;
  ASSERT_TRUE(again.Initialize(Args(w, "Customers")));
  again.lstColumns->setCurrentRow(3);
  again.chkYear->setChecked(true);
  again.chkMonth->setChecked(true);
  again.cmdDone->click();
  EXPECT_EQ(again.result(), QDialog::Accepted);
  EXPECT_EQ(messages.calls.back().buttons, tl::vbCritical);
  EXPECT_FALSE(tl::svColumnExists(w->oConn, Q("Customers"), Q("Opened_Month")));
  EXPECT_TRUE(recorded.isEmpty());
  EXPECT_FALSE(status.shown);

  // A table of numbers only cannot be split.
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Create Table [Numbers] ([N] LONG)")));
  tl::frmSplitColumn numbers;
  EXPECT_FALSE(numbers.Initialize(Args(w, "Numbers")));
  EXPECT_EQ(Prompts().last(), Q("Numbers does not contain any character or date fields"));
}

}  // namespace
}  // namespace tabstest
