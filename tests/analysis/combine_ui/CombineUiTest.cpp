// The Merge Tables and Compare dialogs driven offscreen on a main window's database: their checks,
// the Save-As-Query rule, the runs with their recorded macro lines, and those lines played back
// through the automation object.
#include "workspace/tabs/TabsTestSupport.h"

#include "analysis/combine/ui/CombineForms.h"
#include "analysis/combine/ui/frmCompare.h"
#include "analysis/combine/ui/frmMerge.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/StatementExec.h"
#include "analysis/common/AnalysisOutput.h"
#include "data/table/TableOps.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <ostream>

// Texts print as themselves in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tabstest {
namespace {

// Drives the two dialogs as a user would, by setting boxes and clicking cmdDone, then checks the
// message shown, the table made and the macro lines recorded. The fixture turns macro recording on
// and collects the lines, and the merge and compare tests play those same lines back as a script,
// which has to make a second table with the same number of rows. Dialogs work on the tables Sales
// and Items of the window's database. Recorder and recording flag are shared by the whole program,
// so the fixture puts the earlier ones back.
void Tick(QListWidget* list, const QString& name) {
  const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
  // A failed ASSERT leaves only this helper: it guards found[0] below, but the calling test
  // carries on.
  ASSERT_EQ(found.size(), 1) << name.toStdString();
  found[0]->setCheckState(Qt::Checked);
}

QStringList Items(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  return names;
}

// Holds a window on the test database and the macro lines recorded since it was opened.
class CombineUiTest : public TabsTest {
 protected:
  // The recorder is in place before the window opens, so the list has to be emptied afterwards for
  // tests to compare it as a whole.
  void SetUp() override {
    TabsTest::SetUp();
    tl::InstallCombineAnalysis();
    // The lambda writes into this fixture, so it must not stay installed once the test object is
    // gone; TearDown puts the earlier recorder back.
    recorderBefore = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    wasRecording = tl::bMacroRecording;
    tl::bMacroRecording = true;
    w = NewWindow();
    recorded.clear();  // opening the database is recorded too
  }
  void TearDown() override {
    tl::bMacroRecording = wasRecording;
    tl::SetScriptLineRecorder(recorderBefore);
    TabsTest::TearDown();
  }
  QString LastMessage() const { return messages.calls.empty() ? QString() : messages.calls.back().prompt; }
  // Asks the database itself, so a test sees the rows that were really stored.
  long long Count(const QString& table) {
    return tl::svExecSQLValue(w->oConn, QStringLiteral("Select Count(*) From ") + tl::SqlName(table)).ToLong();
  }

  tl::WorkspaceWindow* w = nullptr;
  QStringList recorded;
  tl::ScriptLineRecorder recorderBefore;
  bool wasRecording = false;
};

// The steps build on one dialog: each refused attempt sets one more thing right, and the last
// attempt runs with the state left by all of them.
TEST_F(CombineUiTest, TheMergeDialogChecksRunsAndRecords) {
  tl::frmMerge dialog;
  ASSERT_TRUE(dialog.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Sales")), tl::Variant(Q("Items")), tl::WidgetVariant(w)}));
  EXPECT_EQ(dialog.lblPSheet->text(), Q("Table1: Sales"));
  EXPECT_EQ(Items(dialog.lstPColumns), (QStringList{Q("Region"), Q("Amount"), Q("Units")}));
  EXPECT_EQ(Items(dialog.lstSColumns), (QStringList{Q("Code"), Q("Qty")}));
  EXPECT_EQ(dialog.cmbPSortCol[1]->currentText(), Q("None"));
  EXPECT_EQ(dialog.cmbSSortCol[0]->count(), 4);
  EXPECT_TRUE(dialog.chkOptions[0]->isChecked() && dialog.chkOptions[1]->isChecked() && !dialog.chkOptions[2]->isChecked());
  EXPECT_FALSE(dialog.cmbSensyLower->isEnabled());

  // The Save-As-Query rule: a full outer join or fuzzy matching takes it away.
  dialog.chkSaveAsQuery->setChecked(true);
  // click() acts like the user and also emits clicked(), which setChecked() does not. The third
  // option is the full outer join.
  dialog.chkOptions[2]->click();
  EXPECT_FALSE(dialog.chkSaveAsQuery->isEnabled());
  EXPECT_FALSE(dialog.chkSaveAsQuery->isChecked());
  dialog.chkOptions[2]->click();
  EXPECT_TRUE(dialog.chkSaveAsQuery->isEnabled());
  // Saving as a query and saving as a table exclude each other: ticking either box clears the
  // other.
  dialog.chkSaveAsQuery->click();
  EXPECT_FALSE(dialog.chk2TBL->isChecked());
  dialog.chk2TBL->click();
  EXPECT_FALSE(dialog.chkSaveAsQuery->isChecked());

  // The checks in order, each leaving the dialog open.
  dialog.chkOptions[0]->setChecked(false);
  dialog.chkOptions[1]->setChecked(false);
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("You must select at least one of the merge option checkboxes"));
  dialog.chkOptions[0]->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("You must select at least one column from the first table"));
  dialog.cmdPCheckAll->click();
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("You must select at least one column from the second table"));
  Tick(dialog.lstSColumns, Q("Qty"));
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("You must select at least one set of columns to group on"));
  // The two boxes of cmbPSortCol form one grouping pair: index 0 names a column of the first
  // table, index 1 its partner in the second.
  dialog.cmbPSortCol[0]->setCurrentText(Q("Region"));
  dialog.cmbPSortCol[1]->setCurrentText(Q("Qty"));
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("Group type mismatch: Region is a Character Field. Qty is a Number Field."));
  dialog.cmbPSortCol[1]->setCurrentText(Q("Code"));
  dialog.chkFuzzy->click();
  EXPECT_TRUE(dialog.cmbSensyLower->isEnabled());
  // A minimum of 5 lies above the chosen maximum, so the range would be empty.
  dialog.cmbSensyLower->setCurrentText(Q("5"));
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("Minimum difference for a fuzzy match must be between 0 and the maximum specified difference"));
  // Fuzzy matching goes off again, so the run below is a plain merge and its limits are recorded
  // as -1, -1, -1.
  dialog.chkFuzzy->click();
  // Refused attempts must leave nothing in the macro.
  EXPECT_TRUE(recorded.isEmpty());

  // No region is an item code: every Sales row comes once with empty item columns; the table is
  // kept, named, and recorded as a macro call.
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);
  dialog.chkOptions[1]->setChecked(true);
  messages.calls.clear();
  dialog.cmdDone->click();
  EXPECT_TRUE(messages.calls.empty()) << LastMessage().toStdString();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(tl::ResultTableName, Q("SalesMergedWithItems"));
  EXPECT_EQ(Count(Q("SalesMergedWithItems")), 3);
  // The recorded arrays start with an empty entry, so the column names count from 1. A script that
  // fails at this step ends itself through EndScript.
  EXPECT_EQ(recorded, (QStringList{Q("If Not tlm.Merge(\"Sales\", _"), Q("\tArray(\"\",\"Region\"), _"),
                                   Q("\tArray(\"\",\"Region\",\"Amount\",\"Units\"), _"), Q("\t\"Items\", _"),
                                   Q("\tArray(\"\",\"Code\"), _"), Q("\tArray(\"\",\"Qty\"), _"), Q("\tTrue, _"), Q("\tTrue, _"),
                                   Q("\tFalse, _"), Q("\t-1, -1, -1, _"), Q("\tFalse, _"), Q("\tTrue, _"), Q("\tFalse) Then"),
                                   Q("\tEndScript"), Q("End If")}));

  // The recorded lines run again through the automation object make the next table.
  tl::SetAutomationObject(std::make_shared<tl::clsTallomirO>());
  tl::RunScriptText(Q("replay"), recorded.join(Q("\r\n")));
  tl::SetAutomationObject(nullptr);
  EXPECT_TRUE(messages.calls.empty()) << LastMessage().toStdString();
  // The first table's name is taken, so the replay's table gets a number.
  EXPECT_EQ(Count(Q("SalesMergedWithItems(1)")), 3);
}

// Fuzzy grouping of misspelt region names, with the upper limit set to one edit.
TEST_F(CombineUiTest, FuzzyMergeFromTheDialog) {
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Create Table [Regions] ([Name] Text(20), [Manager] Text(20))"), false));
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Insert Into [Regions] Values ('Nort', 'Ann')"), false));
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Insert Into [Regions] Values ('Sauth', 'Bob')"), false));
  tl::frmMerge dialog;
  ASSERT_TRUE(dialog.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Sales")), tl::Variant(Q("Regions")), tl::WidgetVariant(w)}));
  Tick(dialog.lstPColumns, Q("Amount"));
  Tick(dialog.lstSColumns, Q("Manager"));
  dialog.cmbPSortCol[0]->setCurrentText(Q("Region"));
  dialog.cmbPSortCol[1]->setCurrentText(Q("Name"));
  dialog.chkFuzzy->click();
  // One edit is enough for both names: North loses its h, and South has its o replaced by a.
  dialog.cmbSensyUpper->setCurrentText(Q("1"));
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(tl::ResultTableName, Q("SalesFuzzyRegions"));
  // North~Nort and South~Sauth, one edit each.
  EXPECT_EQ(Count(Q("SalesFuzzyRegions")), 2);
  // Fatal, since the next line reads the tenth recorded line.
  ASSERT_EQ(recorded.size(), 15);
  // The limits stand where a plain merge writes -1, -1, -1; the 1 is the upper limit picked above.
  EXPECT_EQ(recorded[9], Q("\t0, 1, 10, _"));
}

// The column lists leave out the text columns Region and Code, yet both can still be picked as the
// grouping pair.
TEST_F(CombineUiTest, TheCompareDialogOffersNumberColumnsAndRecords) {
  tl::frmCompare dialog;
  ASSERT_TRUE(dialog.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Sales")), tl::Variant(Q("Items")), tl::WidgetVariant(w)}));
  EXPECT_EQ(Items(dialog.lstPColumns), (QStringList{Q("Amount"), Q("Units")}));
  EXPECT_EQ(Items(dialog.lstSColumns), (QStringList{Q("Qty")}));
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(false);
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("You must select at least one of the output results options."));
  dialog.chk2TBL->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(LastMessage(), Q("You must select at least one set of columns to group on"));
  dialog.cmbPSortCol[0]->setCurrentText(Q("Region"));
  dialog.cmbPSortCol[1]->setCurrentText(Q("Code"));
  // Only the first table gets a column, so the second table's recorded array holds nothing but its
  // empty first entry.
  Tick(dialog.lstPColumns, Q("Amount"));
  messages.calls.clear();
  dialog.cmdDone->click();
  EXPECT_TRUE(messages.calls.empty()) << LastMessage().toStdString();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(tl::ResultTableName, Q("SalesComparedToItems"));
  // Three regions and two codes, none alike.
  EXPECT_EQ(Count(Q("SalesComparedToItems")), 5);
  // The working table must be gone once the run is over.
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("tempCompare1SalesComparedToItems")));
  EXPECT_EQ(recorded, (QStringList{Q("If Not tlm.Compare(\"Sales\", _"), Q("\tArray(\"\",\"Region\"), _"),
                                   Q("\tArray(\"\",\"Amount\"), _"), Q("\t\"Items\", _"), Q("\tArray(\"\",\"Code\"), _"),
                                   Q("\tArray(\"\"), _"), Q("\tFalse, _"), Q("\tTrue) Then"), Q("\tEndScript"), Q("End If")}));

  tl::SetAutomationObject(std::make_shared<tl::clsTallomirO>());
  tl::RunScriptText(Q("replay"), recorded.join(Q("\r\n")));
  tl::SetAutomationObject(nullptr);
  EXPECT_TRUE(messages.calls.empty()) << LastMessage().toStdString();
  EXPECT_EQ(Count(Q("SalesComparedToItems(1)")), 5);
}

// Both forms must come from their names alone, accept two existing tables and refuse when the
// second one does not exist.
TEST_F(CombineUiTest, TheLaunchersOpenTheDialogsByName) {
  for (const char* name : {"frmMerge", "frmCompare"}) {
    std::unique_ptr<tl::DialogForm> form = tl::NewFormByName(Q(name));
    ASSERT_TRUE(form) << name;
    EXPECT_TRUE(form->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Sales")), tl::Variant(Q("Items")), tl::WidgetVariant(w)}));
    EXPECT_FALSE(form->Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Sales")), tl::Variant(Q("Nothing Here")), tl::WidgetVariant(w)}));
  }
}

}  // namespace
}  // namespace tabstest
