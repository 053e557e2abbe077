// The reshaping dialogs driven offscreen on the sample database, with their recorded macro
// lines; a recorded sort replayed from its macro file; the subtotals window on a table tab.
#include "workspace/tabs/TabsTestSupport.h"
#include "shared/PersonText.h"
#include "support/SessionLocale.h"

#include "analysis/reshape/ui/ReshapeForms.h"
#include "analysis/reshape/ui/SubtotalsModel.h"
#include "analysis/reshape/ui/frmSort.h"
#include "analysis/reshape/ui/frmSubtotals.h"
#include "analysis/reshape/ui/frmSummarize.h"
#include "analysis/reshape/ui/frmTopN.h"
#include "automation/MacroRecorder.h"
#include "brivex/AnalysisWiring.h"
#include "automation/ScriptHost.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/Paths.h"
#include "shared/PersonText.h"
#include "shared/TextFile.h"
#include "shared/ui/FlexGrid.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/database/WorkspaceServices.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace tabstest {
namespace {

// Lines as one text, so that a failure shows them readably.
std::string J(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

// Drives the reshaping dialogs and the tlm commands against a real window and database, and keeps
// the macro lines they emit in recorded. Most tests open the sample database through SampleWindow,
// fill in a dialog's controls, click its button, then compare the prompt, the result table read
// back with Rows, and the recorded lines. The recorder, the recording flag and tl::ResultTableName
// are globals, so SetUp and TearDown bracket each test. A dialog counts as done only when its
// result is Accepted; a refused click leaves it open for the next attempt in the same test.
class ReshapeUiTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    // The analyses as the program wires them: the forms and the automation object's members.
    tl::WireAnalyses();
    // The lambda holds this fixture's address, so the recorder it replaces is kept and put back in
    // TearDown, before the fixture is destroyed.
    previousRecorder_ = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    tl::bMacroRecording = true;
  }
  // Undoes SetUp in reverse: recording ends and the old recorder returns before the base class
  // takes down what it set up.
  void TearDown() override {
    tl::bMacroRecording = false;
    tl::SetScriptLineRecorder(previousRecorder_);
    TabsTest::TearDown();
  }
  // A root window on the sample database, opened by its own command.
  tl::WorkspaceWindow* SampleWindow() {
    tl::WorkspaceWindow* w = tltest::LoadMainWindow();
    // Removes the copy an earlier test may have left, with its dropped tables or result tables,
    // before the command opens the sample. The folder is made afterwards in case it does not exist
    // yet.
    QFile::remove(tl::JoinPath(tl::UserDataFolder(), tl::SampleDBName));
    QDir().mkpath(tl::UserDataFolder());
    w->mnuFileOpenSample_Click();
    EXPECT_TRUE(w->dbFullName.endsWith(tl::SampleDBName));
    // Only what the test does is recorded, not the opening.
    recorded.clear();
    messages.calls.clear();
    return w;
  }
  // Passes the arguments in the order the dialogs read them: connection, table name, owning
  // window. The caller has to check the answer, since a dialog that failed to initialize has no
  // usable controls to drive.
  template <class Form>
  static bool Open(Form& form, tl::WorkspaceWindow* w, const char* table) {
    return form.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q(table)), tl::WidgetVariant(w)});
  }
  // Gives one string per row with the values joined by "|", so a query for a count and a maximum
  // comes back as a single "450|3". Without an Order By the rows come in the order the table
  // yields them, which is how the tests see a sorted result. A query that cannot be opened fails
  // the test and skips the loop.
  QStringList Rows(tl::WorkspaceWindow* w, const QString& sql) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(w->oConn, sql, Q("ReadOnly"));
    EXPECT_TRUE(rs) << sql.toStdString();
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList values;
      for (int i = 0; i < rs->FieldCount(); ++i) values << rs->Value(i).ToString();
      out << values.join(QLatin1Char('|'));
    }
    tl::svCloseRS(rs);
    return out;
  }
  // The newest message, or an empty string when there was none. Messages pile up during a test, so
  // a check after a click proves something only if the expected text differs from the prompt
  // before it, or if the calls were cleared first.
  QString LastPrompt() const { return messages.calls.empty() ? QString() : messages.calls.back().prompt; }

  // Macro lines in the order they were emitted, one entry for each physical line, continuation
  // lines included.
  QStringList recorded;
  tl::ScriptLineRecorder previousRecorder_;
};

TEST_F(ReshapeUiTest, SortDialogSortsKeepsAndRecords) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::frmSort dialog;
  ASSERT_TRUE(Open(dialog, w, "Invoices"));
  ASSERT_EQ(dialog.keyRows.size(), 6u);
  EXPECT_EQ(dialog.keyRows[0].column->currentText(), Q("None"));
  // Only the first key row starts on None; the later ones start with nothing selected, which
  // counts as an empty row too.
  EXPECT_EQ(dialog.keyRows[1].column->currentIndex(), -1);
  // The carry-over list opens with all six columns ticked, so a person unticks what is not wanted.
  EXPECT_EQ(tl::ReshapeForm::Checked(dialog.lstPColumns).size(), 6);

  // No key: said, and the dialog stays.
  dialog.chk2XLS->setChecked(false);
  // Only the table output stays on. The two choices reappear in the recorded call as its last
  // arguments, False and then True.
  dialog.chk2TBL->setChecked(true);
  dialog.cmdDone->click();
  EXPECT_EQ(LastPrompt(), Q("You must select at least one column to sort by"));
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  dialog.keyRows[0].column->setCurrentText(Q("CustomerID"));
  dialog.keyRows[1].column->setCurrentText(Q("Amount"));
  dialog.keyRows[1].descending->setChecked(true);
  // Keys end at the first empty row: the fourth is not taken.
  dialog.keyRows[3].column->setCurrentText(Q("Paid"));
  dialog.cmdPCheckNone->click();
  dialog.cmdDone->click();
  EXPECT_EQ(LastPrompt(), Q("You must select at least one column to carry over"));
  // Ticks InvoiceNo, CustomerID and Amount, counted from 0 in the list; the recorded array names
  // them in this order.
  for (int i : {0, 1, 3}) dialog.lstPColumns->item(i)->setCheckState(Qt::Checked);
  dialog.cmdDone->click();

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesSorted"));
  const QStringList rows = Rows(w, Q("Select * From [InvoicesSorted]"));
  ASSERT_EQ(rows.size(), 5000);
  EXPECT_TRUE(rows[0].startsWith(Q("1")) || rows[0].section('|', 1, 1) == Q("1"));
  // The recorded lines were not cleared after the two refused clicks, so comparing them whole also
  // proves that a refusal records nothing. Each array starts with an empty element, and the real
  // entries begin at index 1.
  EXPECT_EQ(J(recorded), J(QStringList{Q("If Not tlm.Sort(\"Invoices\", _"), Q("\tArray(\"\",\"CustomerID\",\"Amount DESC\"), _"),
                                   Q("\tArray(\"\",\"InvoiceNo\",\"CustomerID\",\"Amount\"), _"), Q("\tFalse, _"),
                                   Q("\tTrue) Then"), Q("\tEndScript"), Q("End If")}));
  EXPECT_FALSE(status.shown);
}

TEST_F(ReshapeUiTest, AFailedSortHandsTheDialogBackAndRecordsNothing) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::frmSort dialog;
  ASSERT_TRUE(Open(dialog, w, "Customers"));
  dialog.keyRows[0].column->setCurrentText(Q("Name"));
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);
  // The table goes after the dialog opened: the sort statement fails.
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("Drop Table [Customers]"), false));
  // Cleared so that the count of one below is the failed sort's own message.
  messages.calls.clear();
  dialog.cmdDone->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.isEnabled());
  EXPECT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(recorded.isEmpty());
  // The name is set only by a run that made a table; after a failure it must not point at one.
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
  EXPECT_FALSE(status.shown);
  // The choices survive the failure, so the person can correct the cause and press the button
  // again.
  EXPECT_EQ(dialog.keyRows[0].column->currentText(), Q("Name"));
}

TEST_F(ReshapeUiTest, TopItemsDialogRunsPerGroupAndRecordsTheNumberItRanWith) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::frmTopN dialog;
  ASSERT_TRUE(Open(dialog, w, "Invoices"));
  EXPECT_EQ(dialog.txtTop10->text(), Q("10"));
  EXPECT_TRUE(dialog.optTop->isChecked());
  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);
  // The number is still the valid default of 10, so this refusal can only come from the missing
  // column.
  dialog.cmdDone->click();
  EXPECT_EQ(LastPrompt(), Q("You must select a column to total"));
  dialog.lstPColumns->setCurrentRow(3);  // Amount
  dialog.txtTop10->setText(Q("0.5"));
  dialog.cmdDone->click();
  EXPECT_EQ(LastPrompt(), tl::PersonCountRefusal(Q("# of Items"), Q("0.5")));  // a count: never cut to 0
  dialog.txtTop10->setText(Q("0"));
  dialog.cmdDone->click();
  EXPECT_EQ(LastPrompt(), Q("The # of items must be > 0"));

  // Text that is no number at all gets a different refusal from 0.5, which is a number but not a
  // count, and from 0, which is a count but too small.
  dialog.txtTop10->setText(Q("3x"));
  dialog.cmdDone->click();
  EXPECT_EQ(LastPrompt(), tl::PersonNumberRefusal(Q("# of Items"), Q("3x")));
  dialog.txtTop10->setText(Q("3"));
  dialog.keyRows[0].column->setCurrentText(Q("CustomerID"));
  dialog.keyRows[0].descending->setChecked(true);
  dialog.txtCriteria->setText(Q("[Description] <> \"Hardware\""));
  dialog.cmdDone->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesTopItems"));
  // Three items for each customer: 450 rows with a highest rank of 3 is what 150 groups of three
  // give. Without the grouping there would be a single set of three.
  EXPECT_EQ(Rows(w, Q("Select Count(*), Max([Rank]) From [InvoicesTopItems]")), QStringList{Q("450|3")});
  EXPECT_EQ(Rows(w, Q("Select Count(*) From [InvoicesTopItems] Where [Description] = 'Hardware'")), QStringList{Q("0")});
  // The criteria were typed with double quotes and are recorded with single ones, because they sit
  // inside a double-quoted macro string. The recorded 3 is the number of the run that succeeded,
  // not one of the refused entries.
  EXPECT_EQ(J(recorded), J(QStringList{Q("If Not tlm.TopBottomItems(\"Invoices\", _"), Q("\t\"Amount\", _"),
                                   Q("\tArray(\"\",\"CustomerID DESC\"), _"), Q("\t3, _"), Q("\tTrue, _"),
                                   Q("\t\"[Description] <> 'Hardware'\", _"), Q("\tFalse, _"), Q("\tTrue) Then"),
                                   Q("\tEndScript"), Q("End If")}));
}

TEST_F(ReshapeUiTest, GroupSummaryDialogOrdersByAnUntickedTotalAndRecords) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::frmSummarize dialog;
  ASSERT_TRUE(Open(dialog, w, "Invoices"));
  // Numbers only under the totals; the order list adds None and RecordCount.
  QStringList totals;
  // Collects the names offered for totalling; the text column Description must not be among them.
  for (int i = 0; i < dialog.lstPColumns->count(); ++i) totals << dialog.lstPColumns->item(i)->text();
  EXPECT_FALSE(totals.contains(Q("Description")));
  EXPECT_EQ(dialog.cmbOrderBy->itemText(0), Q("None"));
  EXPECT_EQ(dialog.cmbOrderBy->itemText(dialog.cmbOrderBy->count() - 1), Q("RecordCount"));
  EXPECT_TRUE(dialog.optDescending->isChecked());

  dialog.chk2XLS->setChecked(false);
  dialog.chk2TBL->setChecked(true);
  dialog.chkStats->setChecked(false);
  dialog.cmdDone->click();
  EXPECT_EQ(LastPrompt(), Q("You must select at least one column to group by"));
  dialog.keyRows[0].column->setCurrentText(Q("Description"));
  // Amount is never ticked in the totals list here. Choosing it as the order column is enough to
  // have it totalled, as TotalAmount in the result and the "Amount" array in the recorded call
  // show.
  dialog.cmbOrderBy->setCurrentText(Q("Amount"));
  dialog.txtCriteria->setText(Q("[Paid] = -1 And [Description] <> \"Licences\""));
  dialog.cmdDone->click();

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesSummary"));
  // Read without an Order By, so the comparisons below test the order in which the summary itself
  // was written.
  const QStringList rows = Rows(w, Q("Select [Description], [RecordCount], [TotalAmount] From [InvoicesSummary]"));
  ASSERT_EQ(rows.size(), 3);
  // Section 2, counted from 0, is TotalAmount. Descending order means no row's total is larger
  // than the one before it.
  EXPECT_GE(rows[0].section('|', 2).toDouble(), rows[1].section('|', 2).toDouble());
  EXPECT_GE(rows[1].section('|', 2).toDouble(), rows[2].section('|', 2).toDouble());
  EXPECT_EQ(J(recorded), J(QStringList{Q("If Not tlm.Summarize(\"Invoices\", _"), Q("\tArray(\"\",\"Description\"), _"),
                                   Q("\tArray(\"\",\"Amount\"), _"), Q("\tFalse, _"), Q("\tTrue, _"), Q("\t\"Amount\", _"),
                                   Q("\t\"[Paid] = -1 And [Description] <> 'Licences'\", _"),
                                   // No statistics, but the descending order: the replay orders the same way.
                                   Q("\tFalse, _"), Q("\tTrue, _"), Q("\tArray(\"\")) Then"), Q("\tEndScript"),
                                   Q("End If")}));
}

TEST_F(ReshapeUiTest, GroupSummaryKeepsTheStatisticsChoiceWhenCancelled) {
  tl::WorkspaceWindow* w = SampleWindow();
  {
    // The inner block destroys the first dialog before the second one opens, so the unticked box
    // must come from a setting kept outside the dialog.
    tl::frmSummarize dialog;
    ASSERT_TRUE(Open(dialog, w, "Invoices"));
    dialog.chkStats->setChecked(false);
    dialog.cmdCancel->click();
  }
  tl::frmSummarize again;
  ASSERT_TRUE(Open(again, w, "Invoices"));
  EXPECT_FALSE(again.chkStats->isChecked());
  // An order column that is a group column is refused.
  again.keyRows[0].column->setCurrentText(Q("Amount"));
  again.cmbOrderBy->setCurrentText(Q("Amount"));
  again.cmdDone->click();
  EXPECT_EQ(LastPrompt(), Q("The Order Output By column must be one of the total columns"));
  EXPECT_NE(again.result(), QDialog::Accepted);
}

TEST_F(ReshapeUiTest, ARecordedSortReplaysFromItsMacroFile) {
  tl::WorkspaceWindow* w = SampleWindow();
  tl::macro::InstallMacroRecorder();
  // SetUp turned recording on. The menu command toggles, so it has to start from off for its first
  // run to begin a recording and its second to end it.
  tl::bMacroRecording = false;
  // Stands in for the prompt that asks for the macro's name; the answer becomes the file name
  // "Sort Replay.tl". The hook is global and is cleared once the recording has stopped.
  tl::GetWorkspaceHooks().askText = [](tl::frmMain&, const QString&, const QString&, const QString&) {
    return Q("Sort Replay");
  };
  // Record New Macro ... Stop Recording through the command.
  tl::EnsureMenuHandlersRegistered();
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuToolsMacroRecord")));
  ASSERT_TRUE(tl::bMacroRecording);
  if (QAction* item = w->FindMenuItem(Q("mnuToolsMacroRecord"))) {
    EXPECT_EQ(item->text(), Q("&Stop Recording"));
  }
  {
    tl::frmSort dialog;
    ASSERT_TRUE(Open(dialog, w, "Customers"));
    dialog.keyRows[0].column->setCurrentText(Q("Region"));
    dialog.keyRows[1].column->setCurrentText(Q("Name"));
    dialog.keyRows[1].descending->setChecked(true);
    dialog.chk2XLS->setChecked(false);
    dialog.chk2TBL->setChecked(true);
    dialog.cmdDone->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
  }
  // Kept before the table is dropped, as the yardstick for the replayed result. This query runs
  // while recording is still on and leaves no line in the macro.
  const QStringList sorted = Rows(w, Q("Select * From [CustomersSorted]"));
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuToolsMacroRecord")));
  EXPECT_FALSE(tl::bMacroRecording);
  tl::GetWorkspaceHooks().askText = nullptr;

  const QString path = tl::JoinPath(tl::MacroFolder(), Q("Sort Replay.tl"));
  QString text;
  ASSERT_TRUE(tl::ReadTextFile(path, text));
  // The file is compared whole, with its heading line, CRLF line ends and closing refresh of the
  // table list. All six Customers columns are listed because none was unticked.
  EXPECT_EQ(text.toStdString(), std::string("' ----- Tallomir Macro\r\nIf Not tlm.Sort(\"Customers\", _\r\n"
                    "\tArray(\"\",\"Region\",\"Name DESC\"), _\r\n"
                    "\tArray(\"\",\"CustomerID\",\"Name\",\"City\",\"Region\",\"Credit Limit\",\"Opened\"), _\r\n"
                    "\tFalse, _\r\n\tTrue) Then\r\n\tEndScript\r\nEnd If\r\ntlm.RefreshTableList\r\n"));

  // With the recorded result gone, the table found after the replay can only be the macro's work.
  ASSERT_TRUE(tl::svDropTable(w->oConn, Q("CustomersSorted"), true));
  tl::RunMacroFile(Q("Sort Replay"), path);
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
  EXPECT_EQ(tl::ResultTableName, Q("CustomersSorted"));
  EXPECT_EQ(J(Rows(w, Q("Select * From [CustomersSorted]"))), J(sorted));
}

TEST_F(ReshapeUiTest, TheAutomationMembersRunTheCommandsAndFailuresEndTheMacro) {
  tl::WorkspaceWindow* w = SampleWindow();
  // Summarize is called with seven arguments where the dialog records ten, so the trailing ones
  // must be optional. In TopBottomItems the False after the 5 asks for the bottom items, and the
  // empty array means no groups.
  tl::RunScriptText(Q("reshape"), Q("If Not tlm.Summarize(\"Invoices\", Array(\"\",\"Description\"), _\n"
                                    "\tArray(\"\",\"Amount\"), False, True, \"RecordCount\", \"[Paid] = 0\") Then\n"
                                    "\tEndScript\nEnd If\n"
                                    "If Not tlm.TopBottomItems(\"Invoices\", \"Amount\", Array(\"\"), 5, False, \"\", False, True) Then\n"
                                    "\tEndScript\nEnd If\n"));
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
  // Names the result of the last command only; the summary made before it is checked by its own
  // name.
  EXPECT_EQ(tl::ResultTableName, Q("InvoicesBottomItems"));
  EXPECT_EQ(Rows(w, Q("Select Count(*) From [InvoicesSummary]")), QStringList{Q("2")});
  const QStringList bottom = Rows(w, Q("Select [Amount] From [InvoicesBottomItems] Order By [Amount]"));
  ASSERT_GE(bottom.size(), 5);
  // The smallest amount of the whole table must lead the bottom items, which a top selection would
  // not give.
  EXPECT_EQ(Rows(w, Q("Select Min([Amount]) From [Invoices]")), QStringList{bottom.first()});

  // A command that answers False ends the macro at its EndScript: the line after it never runs.
  messages.calls.clear();
  // With no sort key the command prompts and answers False. That is not a script error, so the
  // error number stays 0, and the surviving InvoicesSummary table from the first script proves
  // that the DropTable line was not reached.
  tl::RunScriptText(Q("reshape"), Q("If Not tlm.Sort(\"Invoices\", Array(\"\"), Array(\"\",\"Amount\")) Then\n"
                                    "\tEndScript\nEnd If\ntlm.DropTable \"InvoicesSummary\"\n"));
  EXPECT_EQ(tl::ScriptErrorNumber, 0);
  EXPECT_EQ(LastPrompt(), Q("You must select at least one column to sort by"));
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("InvoicesSummary")));
}

TEST_F(ReshapeUiTest, SubtotalRowsOnTheTabsGridAndNoneOnceTheTabCloses) {
  // Subtotal rows are a person's text: an English session's here.
  tltest::SessionLocale english("en_US");
  // Uses the small Sales table of the base fixture's own window instead of the sample database, so
  // exact cells can be checked.
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* tab = Tab(w, Q("Sales"));
  ASSERT_NE(tab, nullptr);
  tl::frmSubtotals window;
  ASSERT_TRUE(window.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Sales"))}));
  EXPECT_EQ(window.cmbTotalOn->count(), 3);  // "Select Column", Amount, Units
  window.cmbGroupBy->setCurrentText(Q("Amount"));
  window.cmbTotalOn->setCurrentText(Q("Amount"));
  // Both choices exist in their lists, so the button must refuse the pair itself; no subtotals are
  // made yet.
  window.cmdTotal->click();
  EXPECT_EQ(LastPrompt(), Q("The Group By and Total On columns must be different"));

  window.cmbGroupBy->setCurrentText(Q("Region"));
  window.cmdTotal->click();
  tl::FlexGrid* grid = tab->Grid;
  // Total works by putting a SubtotalsModel on the tab's own grid, so the cast tells whether
  // subtotals are showing.
  auto* shown = qobject_cast<tl::SubtotalsModel*>(grid->model());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(grid->Rows(), 7);  // heading, three rows and three subtotal rows
  // The model counts rows without the heading, the grid with it: model row 1 is grid row 2, the
  // subtotal under the first region's single row.
  EXPECT_TRUE(shown->isSubtotal(1));
  EXPECT_EQ(grid->TextMatrix(2, 1), Q("1,234.50"));
  // A subtotal is shown for a person, in the session's form (it is never stored).
  for (const auto& [session, text] : {std::pair{"de_DE", "1.234,50"}, std::pair{"fr_FR", "1\u202f234,50"}}) {
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    EXPECT_EQ(grid->TextMatrix(2, 1), Q(text)) << session;
  }
  // A second Total replaces the first one's rows.
  window.cmbTotalOn->setCurrentText(Q("Units"));
  window.cmdTotal->click();
  // Still seven rows: had the second Total added to the first, there would be more.
  EXPECT_EQ(grid->Rows(), 7);
  EXPECT_EQ(grid->TextMatrix(2, 2), Q("10.00"));
  // A Total whose column the grid does not show says so and leaves the subtotals as they were.
  window.cmbTotalOn->addItem(Q("Not In The Grid"));
  window.cmbTotalOn->setCurrentText(Q("Not In The Grid"));
  window.cmdTotal->click();
  EXPECT_EQ(LastPrompt(), Q("Can't find the Group By or Total On column."));
  EXPECT_NE(qobject_cast<tl::SubtotalsModel*>(grid->model()), nullptr);
  EXPECT_EQ(grid->Rows(), 7);
  EXPECT_EQ(grid->TextMatrix(2, 2), Q("10.00"));

  w->CloseTable(Q("Sales"), false);
  // The closed tab's objects are deleted later, so the pending deletions are carried out here.
  // Only then can the subtotals window, which outlives the tab, be seen to have let go of the grid
  // and disabled its button.
  DeliverDeletions();
  EXPECT_EQ(window.Grid(), nullptr);
  EXPECT_FALSE(window.cmdTotal->isEnabled());
}

TEST_F(ReshapeUiTest, SubtotalsOnTheSampleDatabaseAddUpToTheColumnsTotal) {
  tl::WorkspaceWindow* w = SampleWindow();
  w->ShowTable(Q("Customers"), QString(), false, QString());
  tl::clsBrowseTable* tab = Tab(w, Q("Customers"));
  ASSERT_NE(tab, nullptr);
  // Data rows without the heading, taken before Total adds its own rows to the grid.
  const int rows = tab->Grid->Rows() - 1;
  tl::frmSubtotals window;
  ASSERT_TRUE(window.Initialize({tl::ObjectVariant(w->oConn), tl::Variant(Q("Customers"))}));
  window.cmbGroupBy->setCurrentText(Q("Region"));
  window.cmbTotalOn->setCurrentText(Q("Credit Limit"));
  window.cmdTotal->click();
  auto* shown = qobject_cast<tl::SubtotalsModel*>(tab->Grid->model());
  ASSERT_NE(shown, nullptr);
  // One subtotal row after each run of equal regions; together they add up to the column's total.
  int runs = 0;
  double sum = 0;
  for (int r = 0; r < shown->rowCount(); ++r) {
    if (!shown->isSubtotal(r)) continue;
    ++runs;
    // Reads the subtotal back from the text shown to a person. Text that cannot be read counts as
    // 0, which makes the comparison with the column's sum fail.
    sum += tl::ReadPersonNumber(shown->data(shown->index(r, shown->totalColumn())).toString()).value_or(0);
  }
  // Subtotals are added between the data rows and replace none of them.
  EXPECT_EQ(shown->rowCount(), rows + runs);
  EXPECT_GT(runs, 3);
  // Formatted with 'f' and no decimals to match the database's text; the default form would turn
  // 1234567 into 1.23457e+06.
  EXPECT_EQ(Rows(w, Q("Select Sum([Credit Limit]) From [Customers]")), QStringList{QString::number(sum, 'f', 0)});
}

}  // namespace
}  // namespace tabstest
