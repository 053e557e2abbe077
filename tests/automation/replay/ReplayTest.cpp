// Every dialog that records a macro line, driven offscreen in one recording; the saved macro run
// by the program from its command line on a fresh copy of the starting database; every table the
// recording made or changed compared with the replay's, row by row. See ReplayHarness.h for how
// to add a dialog.
#include "ReplayHarness.h"

#include "analysis/combine/ui/frmCompare.h"
#include "analysis/combine/ui/frmMerge.h"
#include "analysis/digital/ui/frmStats.h"
#include "analysis/exceptions/ui/frmAging.h"
#include "analysis/exceptions/ui/frmDuplicates.h"
#include "analysis/exceptions/ui/frmGaps.h"
#include "analysis/reshape/ui/frmSort.h"
#include "analysis/reshape/ui/frmSplitColumn.h"
#include "analysis/reshape/ui/frmSplitTable.h"
#include "analysis/reshape/ui/frmSummarize.h"
#include "analysis/reshape/ui/frmTopN.h"
#include "analysis/stratify/ui/BandGrid.h"
#include "analysis/stratify/ui/frmStratify.h"
#include "automation/MacroRecorder.h"
#include "importexport/ui/frmImportCSV.h"
#include "importexport/ui/frmImportFileFolderListings.h"
#include "importexport/ui/frmImportODBC.h"
#include "columns/ui/frmAddCalculatedColumns.h"
#include "columns/ui/frmAdjustColumns.h"
#include "columns/ui/frmRenameRemoveColumns.h"
#include "sqltools/ui/frmQuery.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "brivex/ProgramWiring.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PersonText.h"
#include "shared/ScriptText.h"
#include "shared/Settings.h"
#include "shared/TextFile.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/OdbcTestEnv.h"
#include "support/TestEnv.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/pickers/PickerForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <sqlite3.h>

namespace replay {
namespace {

// Where the capture case asks for its picture (a name with a blank and another extension), and
// the PNG file that must come of it.
QString SnagTarget() {
  // Held in a static so that the path is worked out once: the case's drive, its recorded macro
  // line and the list of files to check must all name the same place.
  static const QString target = tltest::FreshDir(Q("replay-snag")) + Q("/Main Window.bmp");
  return target;
}
// Keeps the folder of the target and swaps the file name, so a request for "Main Window.bmp" is
// looked for as "Main Window.png" beside it.
QString SnagPicture() { return QFileInfo(SnagTarget()).absolutePath() + Q("/Main Window.png"); }

// The dialogs in the order they run. A later case may use the tables of an earlier one.
const std::vector<ReplayCase>& Cases() {
  // Built on first use and then shared: the test walks this table once to drive the dialogs and
  // again to collect the files the replay must write. The order matters. Append needs the tables
  // of the group split, the explorer's duplicate needs InvoicesSorted, and a name such as
  // "InvoicesStrata(1)" comes out only when "InvoicesStrata" is already taken.
  static const std::vector<ReplayCase> cases = {
      {"folder commands",
       [](ReplaySession& s) {
         // The node's key holds the database's file name, so this click depends on the recorded
         // copy being called Start.db.
         s.ClickNode(Q("DB=Start.db"));
         // Queued before the command, because the main window's text question is answered during
         // the click below by taking the front of this queue. With nothing queued the answer would
         // be an empty string.
         s.textAnswers.push_back(Q("Bob's \"Work\""));
         s.w->mnuFolderNew_Click();
         s.ClickNode(Q("DB=Start.db"));
         s.DropTables({Q("Payments")}, Q("Folder=Bob's \"Work\""));
         // Results from here on are filed in the folder.
         s.ClickNode(Q("Folder=Bob's \"Work\""));
       },
       {Q("TallomirFolders")}},
      {"sort",
       [](ReplaySession& s) {
         tl::frmSort d;
         // An ASSERT that fails inside a drive returns from that lambda and not from the test. The
         // test then goes on to look for the case's tables and to run the next case, so one broken
         // dialog can bring further failures in cases that build on it.
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"))));
         // The harness compares database tables, so this case, like the other dialog cases that
         // have these two boxes, turns the workbook result off and asks for a table.
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         // The second key decides among rows with the same CustomerID, putting the larger Amount
         // first. Since tables are compared in stored order, a key or a direction lost in the
         // macro shows up as differing lines.
         d.keyRows[0].column->setCurrentText(Q("CustomerID"));
         d.keyRows[1].column->setCurrentText(Q("Amount"));
         d.keyRows[1].descending->setChecked(true);
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("InvoicesSorted")}},
      {"group summary",
       [](ReplaySession& s) {
         tl::frmSummarize d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"))));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.keyRows[0].column->setCurrentText(Q("Description"));
         d.cmbOrderBy->setCurrentText(Q("Amount"));
         d.txtCriteria->setText(Q("[Description] <> \"Licences\""));
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("InvoicesSummary")}},
      {"top items",
       [](ReplaySession& s) {
         tl::frmTopN d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"))));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         // The column is chosen by its position in the list, so this row number must follow the
         // column order of Invoices in the sample script.
         d.lstPColumns->setCurrentRow(3);  // Amount
         // Typed as text, but the macro must carry it as the bare number 12; the check of the
         // macro's text in the main test looks for exactly that.
         d.txtTop10->setText(Q("12"));
         d.keyRows[0].column->setCurrentText(Q("CustomerID"));
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("InvoicesTopItems")}},
      {"bottom items of a table whose names hold quotes",
       [](ReplaySession& s) {
         tl::frmTopN d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Say \"Hi\" Ledger"))));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.optBottom->setChecked(true);
         // Looked up by name, unlike the case above. The size is asserted before amount[0] is
         // used, because indexing an empty list is out of range.
         const QList<QListWidgetItem*> amount = d.lstPColumns->findItems(Q("Amount"), Qt::MatchExactly);
         ASSERT_EQ(amount.size(), 1);
         d.lstPColumns->setCurrentItem(amount[0]);
         d.txtTop10->setText(Q("2"));
         // This name holds an apostrophe and double quotes. In the macro it must be one literal
         // with the double quotes doubled: "Who's ""Desk""".
         d.keyRows[0].column->setCurrentText(Q("Who's \"Desk\""));
         // The macro is expected to carry this criterion with single quotes, as [Memo] <> 'x', so
         // that it fits inside a double-quoted script literal. Every fifth row of the ledger has
         // the memo x, so the criterion leaves 32 of the 40 rows.
         d.txtCriteria->setText(Q("[Memo] <> \"x\""));
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("SayHiLedgerBottomItems")}},
      {"split by group",
       [](ReplaySession& s) {
         tl::frmSplitByGroup d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Customers"))));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.cmbPSortCol->setCurrentText(Q("Region"));
         d.optPrimarySort[1]->setChecked(true);
         // The answer must be waiting before Done is pressed, since the question comes up during
         // the click. Assigning, rather than appending, also drops any answer an earlier case left
         // over.
         s.messages->answers = {tl::vbYes};
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("CustomersSplit001"), Q("CustomersSplit002"), Q("CustomersSplit003")}},
      {"split by date",
       [](ReplaySession& s) {
         tl::frmSplitByDate d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"))));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.lstPColumns->setCurrentRow(0);
         // This choice splits by calendar year, as the result names ending in 2020, 2021 and 2022
         // show.
         d.optSplitByDate[0]->setChecked(true);
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("InvoicesSplit2020"), Q("InvoicesSplit2021"), Q("InvoicesSplit2022")}},
      {"split column and words",
       [](ReplaySession& s) {
         // No argument or control below names the column to split; it reaches the dialog through
         // this global, which is therefore set before the dialog is made.
         tl::CurrentColumnName = Q("City");
         tl::frmSplitColumn d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Customers"))));
         // The new columns go into Customers itself and not into a result table. The cases further
         // down that read Customers, such as the fuzzy duplicates and the merge, work on the
         // widened table, so moving this case changes what they see.
         d.chkLeft->setChecked(true);
         d.txtLeft->setText(Q("Left"));
         d.txtLeftN->setText(Q("3"));
         d.chkWords->setChecked(true);
         d.txtWordMax->setText(Q("2"));
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("Customers")}},
      {"duplicates",
       [](ReplaySession& s) {
         tl::frmDuplicates d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"))));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.cmbSortCol[0]->setCurrentText(Q("InvoiceNo"));
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("InvoicesDups")}},
      {"fuzzy duplicates",
       [](ReplaySession& s) {
         tl::frmDuplicates d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Customers"))));
         d.cmbSortCol[0]->setCurrentText(Q("Name"));
         // click() sends the clicked signal as a user's press does, whereas setChecked() sends
         // toggled but not clicked. A dialog that reacts to clicked would otherwise not switch to
         // fuzzy matching.
         d.chkFuzzy->click();
         d.cmbSensyLower->setCurrentText(Q("1"));
         d.cmbSensyUpper->setCurrentText(Q("1"));
         d.txtMaxMatches->setText(Q("5"));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("CustomersFuzzy")}},
      {"gaps",
       [](ReplaySession& s) {
         auto* d = new tl::frmGaps;
         ASSERT_TRUE(d->Initialize(s.Args(Q("Invoices"))));
         d->lstColumns->setCurrentText(Q("InvoiceNo"));
         d->chk2XLS->setChecked(false);
         d->chk2TBL->setChecked(true);
         d->cmdDone->click();
         // EXPECT, not ASSERT, so that a failure here does not leave the lambda before the delete
         // below.
         EXPECT_EQ(d->result(), QDialog::Accepted) << s.Prompts().toStdString();
         delete d;
       },
       {Q("InvoicesGaps")}},
      {"aging",
       [](ReplaySession& s) {
         auto* d = new tl::frmAging;
         ASSERT_TRUE(d->Initialize(s.Args(Q("Invoices"))));
         d->lstTotals->setCurrentText(Q("Amount"));
         // A fixed date keeps the ages from depending on the day of the run, so a recording and a
         // replay on either side of midnight still agree.
         d->dtAgeDate->setDate(QDate(2022, 12, 31));
         d->chk2XLS->setChecked(false);
         d->chkChart->setChecked(false);
         d->chk2TBL->setChecked(true);
         d->cmdDone->click();
         EXPECT_EQ(d->result(), QDialog::Accepted) << s.Prompts().toStdString();
         delete d;
       },
       {Q("InvoicesAge")}},
      {"merge",
       [](ReplaySession& s) {
         tl::frmMerge d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"), Q("Customers"))));
         ReplaySession::Tick(d.lstPColumns, Q("InvoiceNo"));
         ReplaySession::Tick(d.lstPColumns, Q("Amount"));
         ReplaySession::Tick(d.lstSColumns, Q("Name"));
         // Index 0 is the key of the first table and index 1 that of the second. Here both are
         // CustomerID, so each invoice is matched to its customer, and the ticked columns
         // InvoiceNo, Amount and Name are what the result is asked to show.
         d.cmbPSortCol[0]->setCurrentText(Q("CustomerID"));
         d.cmbPSortCol[1]->setCurrentText(Q("CustomerID"));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("InvoicesMergedWithCustomers")}},
      {"compare",
       [](ReplaySession& s) {
         tl::frmCompare d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"), Q("Payments"))));
         d.cmbPSortCol[0]->setCurrentText(Q("InvoiceNo"));
         d.cmbPSortCol[1]->setCurrentText(Q("InvoiceNo"));
         // The two compared columns have different names, Amount in Invoices and Amount Paid in
         // Payments, so the macro has to carry a separate column list for each table.
         ReplaySession::Tick(d.lstPColumns, Q("Amount"));
         ReplaySession::Tick(d.lstSColumns, Q("Amount Paid"));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("InvoicesComparedToPayments")}},
      {"column statistics and outliers of columns whose names hold quotes",
       [](ReplaySession& s) {
         tl::frmStats d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Say \"Hi\" Ledger"))));
         ReplaySession::Tick(d.lstColumns, Q("Acct \"No\""));
         ReplaySession::Tick(d.lstColumns, Q("Amount"));
         d.chkOutliers->setChecked(true);
         d.txtOutliers->setText(Q("1"));
         // This option writes to the analysed table as well, which is why the ledger itself is
         // listed beside the statistics and outlier tables.
         d.chkAddOutliers->setChecked(true);
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("SayHiLedgerStats"), Q("SayHiLedgerOutliers"), Q("Say \"Hi\" Ledger")}},
      {"append",
       [](ReplaySession& s) {
         // The menu command below opens a modal picker and does not return until it closes, so the
         // reaction has to be registered first. It must also end the picker itself, here by
         // pressing Select; otherwise the test would wait there.
         ReplaySession::AnswerModal([](QWidget* modal) {
           auto* picker = qobject_cast<tl::frmSelectTable*>(modal);
           ASSERT_NE(picker, nullptr);
           // Whatever the picker selected on opening is dropped, so that exactly the two tables
           // picked in the loop are appended.
           picker->ListView1->clearSelection();
           for (int i = 0; i < picker->ListView1->topLevelItemCount(); ++i) {
             QTreeWidgetItem* item = picker->ListView1->topLevelItem(i);
             // Both tables come from the group split above. CustomersSplit002 is left out on
             // purpose, so a replay that appended all the parts would give different rows.
             if (item->text(0) == Q("CustomersSplit001") || item->text(0) == Q("CustomersSplit003")) item->setSelected(true);
           }
           picker->cmdSelect->click();
         });
         ASSERT_TRUE(tl::RunMenuHandler(*s.w, Q("mnuTabAppend")));
       },
       {Q("AppendedTables")}},
      {"stratified analysis of a number column, saved and sampled",
       [](ReplaySession& s) {
         auto* d = new tl::frmStratify;
         ASSERT_TRUE(d->Initialize(s.Args(Q("Invoices"))));
         d->lstTotals->setCurrentText(Q("Amount"));
         d->chk2XLS->setChecked(false);
         d->chk2TBL->setChecked(true);
         const char* limits[] = {"0", "1000", "1000", "5000", "5000", "12000"};
         // Turns the flat list into grid cells, two limits to a row. i = 0 goes to row 1, column 1
         // ("0"), i = 1 to row 1, column 2 ("1000") and i = 5 to row 3, column 2 ("12000"). Each
         // band's upper limit is the next one's lower limit.
         for (int i = 0; i < 6; ++i) d->Grid->SetTextMatrix(i / 2 + 1, i % 2 + 1, Q(limits[i]));
         d->cmdProfile->click();
         // Profiling has to succeed before the rest: saving and sampling below work from the
         // strata it made. The dialog reports the name of its result table here, and for the first
         // analysis of Invoices that name has no number.
         ASSERT_EQ(d->StrataTableName, Q("InvoicesStrata")) << s.Prompts().toStdString();
         d->cmdSave->click();
         d->chkSample->setChecked(true);
         // A fixed seed makes the random draw repeatable. Without it the replay could pick other
         // invoices and InvoicesSample would not match.
         d->txtSeed->setText(Q("777"));
         // Rows 1 and 3 of the grid are given sample sizes of 3 and 2, while row 2 is left as the
         // profile filled it, so the macro must keep each size with its own band.
         d->Grid->SetTextMatrix(1, 7, Q("3"));
         d->Grid->SetTextMatrix(3, 7, Q("2"));
         d->cmdSample->click();
         d->close();
         delete d;
       },
       {Q("InvoicesStrata"), Q("InvoicesSample")}},
      {"stratified analysis of a date column by group",
       [](ReplaySession& s) {
         auto* d = new tl::frmStratify;
         ASSERT_TRUE(d->Initialize(s.Args(Q("Invoices"))));
         d->lstTotals->setCurrentText(Q("Invoice Date"));
         d->lstTotals1->setCurrentText(Q("Amount"));
         d->cmbPSortCol->setCurrentText(Q("Paid"));
         d->chkGroup->setChecked(true);
         d->chk2XLS->setChecked(false);
         d->chk2TBL->setChecked(true);
         const char* limits[] = {"2020-01-01", "2021-01-01", "2021-01-01", "2022-07-01"};
         // The same layout as for the number column, with four limits and so two bands: 2020-01-01
         // to 2021-01-01, and 2021-01-01 to 2022-07-01.
         for (int i = 0; i < 4; ++i) d->Grid->SetTextMatrix(i / 2 + 1, i % 2 + 1, Q(limits[i]));
         d->cmdProfile->click();
         // The "(1)" is there because the previous case already made InvoicesStrata. Running this
         // case alone or before that one would give another name and fail here.
         ASSERT_EQ(d->StrataTableName, Q("InvoicesStrata(1)")) << s.Prompts().toStdString();
         d->cmdSave->click();
         d->close();
         delete d;
       },
       {Q("InvoicesStrata(1)")}},
      // The import dialogs. Their files lie outside both databases' folders, so the recorded run
      // and the replay read the same ones. A recorded import names the open database as "" (the
      // database the macro runs on): the replay, on a copy elsewhere, fills the copy and leaves the
      // recording's database as it was.
      {"delimited text import from the File menu",
       [](ReplaySession& s) {
         const QString dir = tltest::FreshDir(Q("csv in"));
         // The rows are chosen to be awkward: a code with leading zeros, a delimiter inside
         // quotes, doubled quotes, and a last row with two empty fields. Both runs must read each
         // of them alike.
         const QString csv = tltest::WriteFile(dir + Q("/Ledger Import.csv"),
                                               "Code;Amount;Note\r\n007;10.5;\"a;b\"\r\n008;-3;\"say \"\"hi\"\"\"\r\n009;;\r\n");
         ReplaySession::AnswerModal([csv, &s](QWidget* modal) {
           auto* d = qobject_cast<tl::frmImportCSV*>(modal);
           // A wrong window is reported with ADD_FAILURE and then closed before returning. An
           // ASSERT would leave it open, and the menu command that opened it would not come back.
           // The other import cases close their dialogs on each early return for the same reason.
           if (!d) {
             ADD_FAILURE() << "not the import dialog: " << modal->metaObject()->className();
             modal->close();
             return;
           }
           d->countdownSeconds = 0;
           d->txtCSVFile->setText(csv);
           // Nothing here picks a delimiter; naming the file must be enough for the dialog to show
           // the semicolon the file uses.
           EXPECT_EQ(d->cmbDelimiters->currentText(), Q(";"));
           d->cmdImport->click();
           // A dialog still open after Import failed: say why, and close it.
           if (d->isVisible()) {
             ADD_FAILURE() << "the import did not finish: " << s.Prompts().toStdString();
             d->cmdClose->click();
           }
         });
         ASSERT_TRUE(tl::RunMenuHandler(*s.w, Q("mnuFileImportCSV")));
       },
       {Q("LedgerImportcsv")}},
      {"delimited files joined into one table",
       [](ReplaySession& s) {
         const QString dir = tltest::FreshDir(Q("join in"));
         const QString a = tltest::WriteFile(dir + Q("/jan.csv"), "Id,Amount\n1,2.5\n2,3\n");
         const QString b = tltest::WriteFile(dir + Q("/feb.csv"), "Id,Amount\n3,4\n");
         tl::frmImportCSV d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Payments"))));
         d.countdownSeconds = 0;
         // Hands over the files directly, without a file picker. The joined table is called
         // jan_csv after the first file, so the order of this list decides the name, and it should
         // hold three rows: two from January and one from February.
         d.FilesChosen({a, b});
         d.chkOneTable->setChecked(true);
         d.cmdImport->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
         // Joining must leave no jan_.csv behind in the folder of the source files.
         EXPECT_FALSE(QFile::exists(dir + Q("/jan_.csv")));
       },
       {Q("jan_csv")}},
      {"file and folder listing from the File menu",
       [](ReplaySession& s) {
         const QString root = tltest::FreshDir(Q("listing")) + Q("/Tree");
         tltest::WriteFile(root + Q("/a.txt"), "1");
         tltest::WriteFile(root + Q("/Sub/b.csv"), "22");
         tltest::WriteFile(root + Q("/Sub/c.txt"), "333");
         // Reading a new folder once moves its access time; settled here, both runs see the same.
         for (const QString& f : {root, root + Q("/Sub")}) (void)QDir(f).entryList();
         ReplaySession::AnswerModal([root, &s](QWidget* modal) {
           auto* d = qobject_cast<tl::frmImportFileFolderListings*>(modal);
           if (!d) {
             ADD_FAILURE() << "not the listing dialog: " << modal->metaObject()->className();
             modal->close();
             return;
           }
           d->txtPath->setText(root);
           // With subfolders included, the mask lets a.txt and Sub/c.txt through and keeps
           // Sub/b.csv out, so the result depends on both settings having reached the macro.
           d->txtMask->setText(Q("*.txt"));
           d->chkFoldersOnly->setChecked(false);
           d->chkIncludeSubFolders->setChecked(true);
           d->chk2XLS->setChecked(false);
           d->chk2TBL->setChecked(true);
           d->cmdImport->click();
           if (d->isVisible()) {
             ADD_FAILURE() << "the listing did not finish: " << s.Prompts().toStdString();
             d->cmdClose->click();
           }
         });
         ASSERT_TRUE(tl::RunMenuHandler(*s.w, Q("mnuFileImportFilesAndFolders")));
       },
       {Q("FileAndFolderListings")}},
      // The source is an SQLite file registered as a data source in the test's own ODBC
      // configuration, which the replaying program inherits.
      {"ODBC import of a table whose name needs quoting, from the File menu",
       [](ReplaySession& s) {
         // The table's name holds a blank and the result is stored as CostCentres. One row has a
         // text with an apostrophe and double quotes, the other has two NULL values, so quoting
         // and empty values are both carried through the import.
         tltest::OdbcTestEnv::Get().AddSqliteSource(
             Q("TlReplaySrc"), Q("CREATE TABLE [Cost Centres] (Code TEXT, Budget DOUBLE, Note TEXT);"
                                 "INSERT INTO [Cost Centres] VALUES ('C-1', 1500.25, 'it''s \"quoted\"');"
                                 "INSERT INTO [Cost Centres] VALUES ('C-2', NULL, NULL);"));
         ReplaySession::AnswerModal([&s](QWidget* modal) {
           auto* d = qobject_cast<tl::frmImportODBC*>(modal);
           if (!d) {
             ADD_FAILURE() << "not the ODBC import dialog: " << modal->metaObject()->className();
             modal->close();
             return;
           }
           // The list shows a source with two blanks before its name, and an exact match has to
           // include them.
           const auto sources = d->lstDS->findItems(Q("  TlReplaySrc"), Qt::MatchExactly);
           if (sources.size() != 1) {
             ADD_FAILURE() << "the data source is not listed";
             d->cmdClose->click();
             return;
           }
           d->lstDS->setCurrentItem(sources[0]);
           // Setting the current item is not a click, so the click handler is called directly. It
           // fills the list of tables that the next step searches.
           d->lstDS_Click();
           const auto objects = d->lstTables->findItems(Q("Cost Centres"), Qt::MatchExactly);
           if (objects.size() != 1) {
             ADD_FAILURE() << "the table is not listed: " << s.Prompts().toStdString();
             d->cmdClose->click();
             return;
           }
           objects[0]->setCheckState(Qt::Checked);
           d->cmdImport->click();
           if (d->isVisible()) {
             ADD_FAILURE() << "the import did not finish: " << s.Prompts().toStdString();
             d->cmdClose->click();
           }
         });
         ASSERT_TRUE(tl::RunMenuHandler(*s.w, Q("mnuFileImportODBC")));
       },
       {Q("CostCentres")}},
      {"a query with a row limit, chosen columns and a criterion holding both kinds of quote",
       [](ReplaySession& s) {
         tl::frmQuery d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"))));
         d.chk2XLS->setChecked(false);
         d.chk2TBL->setChecked(true);
         d.chkSaveAsQuery->setChecked(false);
         d.chkLimitRows->setChecked(true);
         d.txtLimit->setText(Q("25"));
         // Unticked by position: index 5 must stay the place of Paid in Invoices. The other
         // columns remain chosen.
         d.lstSelectedColumns->item(5)->setCheckState(Qt::Unchecked);  // Paid
         // In the dialog this reads [Description] <> "O'Brien ""x""" And [Amount] > 100, where the
         // doubled quotes stand for one each, so the value compared is O'Brien "x". The macro must
         // bring it through a further level of script quoting.
         d.txtExpr->setPlainText(Q("[Description] <> \"O'Brien \"\"x\"\"\" And [Amount] > 100"));
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("InvoicesQuery")}},
      {"a query saved as a view",
       [](ReplaySession& s) {
         // The view takes the name InvoicesQuery(1) because the case above has already used
         // InvoicesQuery. Views are listed and dumped like tables, so it is compared in the same
         // way.
         tl::frmQuery d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"))));
         d.chk2XLS->setChecked(false);
         d.chkSaveAsQuery->click();
         d.txtExpr->setPlainText(Q("[Amount] > 100"));
         d.cmdDone->click();
         ASSERT_EQ(d.result(), QDialog::Accepted) << s.Prompts().toStdString();
       },
       {Q("InvoicesQuery(1)")}},
      {"duplicate table from the explorer, filed in the current folder",
       [](ReplaySession& s) {
         // The list is reloaded for the current folder. The first case made that folder current,
         // so the sorted table was filed there, and tables made since then are shown too.
         s.w->LoadListView(tl::CurrentFolderName);
         s.w->ListView1->clearSelection();
         bool found = false;
         for (int i = 0; i < s.w->ListView1->topLevelItemCount(); ++i) {
           QTreeWidgetItem* item = s.w->ListView1->topLevelItem(i);
           if (item->text(0) != Q("InvoicesSorted")) continue;
           s.w->ListView1->setCurrentItem(item);
           item->setSelected(true);
           found = true;
         }
         ASSERT_TRUE(found) << "InvoicesSorted is not in the current folder's list";
         ASSERT_TRUE(tl::RunMenuHandler(*s.w, Q("mnuEditDuplicateTables")));
         ASSERT_TRUE(tl::svTableExists(s.w->oConn, Q("InvoicesSorted(1)"))) << s.Prompts().toStdString();
       },
       {Q("InvoicesSorted(1)"), Q("TallomirFolders")}},
      {"calculated columns: a formula, a running total, a pattern replacement and row numbers",
       [](ReplaySession& s) {
         // These columns are added to Invoices itself. No case below reads Invoices, so the
         // results of the cases above all come from the table before this change.
         tl::frmAddCalculatedColumns d;
         ASSERT_TRUE(d.Initialize(s.Args(Q("Invoices"))));
         // Adds one column through the dialog. A kind that works on an existing column passes its
         // name and leaves the formula empty; the others pass a formula, and the row number passes
         // neither. The ASSERT inside ends this one call, so the remaining columns are still
         // tried.
         auto add = [&d, &s](const QString& kind, const QString& name, const QString& width, const QString& formula,
                             const QString& column) {
           d.cmbTypes->setCurrentText(kind);
           d.SetUpKind();
           d.txtColumnName->setText(name);
           // One box serves two purposes: the calls below give 2 as the decimals of a number, 40
           // as the width of a text, and nothing for row numbers.
           d.txtWidthDecs->setText(width);
           if (!column.isEmpty()) d.cmbColumns->setCurrentText(column);
           else d.txtCriteria->setPlainText(formula);
           ASSERT_TRUE(d.Add()) << kind.toStdString() << s.Prompts().toStdString();
         };
         add(Q("Number"), Q("Net"), Q("2"), Q("[Amount] * 0.9"), QString());
         add(Q("AccumulatedValue"), Q("Running \"Total\""), Q("2"), QString(), Q("Amount"));
         // The pattern holds an apostrophe and a bar, and the text after the last comma is empty,
         // so matches are removed. The apostrophe has to survive both the script literal and the
         // SQL made from it.
         add(Q("Text"), Q("Short"), Q("40"), Q("@regexreplace(Description,o'b|e,)"), QString());
         add(Q("RowNumber"), Q("Row"), QString(), QString(), QString());
       },
       {Q("Invoices")}},
      {"column tools: a plain and a pattern replacement, proper case, a rename and a removal",
       [](ReplaySession& s) {
         const QString ledger = Q("Say \"Hi\" Ledger");
         tl::CurrentColumnName = Q("Who's \"Desk\"");
         {
           tl::frmAdjustColumns d;
           ASSERT_TRUE(d.Initialize(s.Args(ledger)));
           d.optSpaces[11]->setChecked(true);
           // A plain search, so the quotes are ordinary characters: a value of Desk "B" in the
           // starting table becomes Desk 'C'.
           d.txtFind->setText(Q("\"B\""));
           d.txtReplace->setText(Q("'C'"));
           d.chkUseRegExp->setChecked(false);
           ASSERT_TRUE(d.Adjust()) << s.Prompts().toStdString();
           // A pattern with two groups put back in reverse order: "main" would give m and ain, and
           // so "ainm". The macro must keep the backslash and the dollar signs unchanged.
           d.txtFind->setText(Q("^(m)(\\w+)"));
           d.txtReplace->setText(Q("$2$1"));
           d.chkUseRegExp->setChecked(true);
           ASSERT_TRUE(d.Adjust()) << s.Prompts().toStdString();
           // value(0) gives a null pointer when Memo is not found, where [0] would be out of
           // range. The same dialog then goes on to a second column.
           d.lstColumns->setCurrentItem(d.lstColumns->findItems(Q("Memo"), Qt::MatchExactly).value(0));
           d.optSpaces[7]->setChecked(true);
           ASSERT_TRUE(d.Adjust()) << s.Prompts().toStdString();
         }
         tl::CurrentColumnName = Q("Memo");
         {
           tl::frmRenameColumns d;
           ASSERT_TRUE(d.Initialize(s.Args(ledger)));
           // Replaces the dialog's own question for a new name, so nothing waits for a user. The
           // name it returns holds double quotes, to test the quoting of the new name as well as
           // of the table's.
           d.askName = [](const QString&, const QString&, const QString&) -> std::optional<QString> { return Q("Note \"1\""); };
           ASSERT_TRUE(d.Rename()) << s.Prompts().toStdString();
         }
         tl::CurrentColumnName = Q("Amount");
         tl::frmRemoveColumns d;
         ASSERT_TRUE(d.Initialize(s.Args(ledger)));
         // Answers the confirmation before Remove asks for it. Amount is dropped from the ledger
         // here, so the bottom items and statistics cases, which need that column, must stay above
         // this one.
         s.messages->answers.push_back(tl::vbYes);
         ASSERT_EQ(d.Remove(), 1) << s.Prompts().toStdString();
         d.cmdClose->click();
       },
       {Q("Say \"Hi\" Ledger")}},
      // Numbers typed in the session's form into columns that round them (INTEGER "2,5" in German,
      // Currency "1,23456") or group them: the lines carry the numbers read, in machine form.
      {"grid edits of numbers in the session's form",
       [](ReplaySession& s) {
         // EditCell works on the current tab, so the table is opened first. Rows count from 1 and
         // columns from 0: column 1 is N, and column 0 is the key Id.
         s.w->ShowTable(Q("Typed Numbers"), QString(), false, QString());
         s.EditCell(1, 1, tl::PersonNumber(2.5));
         s.EditCell(1, 2, tl::PersonNumber(1.23456));
         // Typed with two decimals and, where the session's form has them, group separators. The
         // macro line must hold the plain 1388634807.1, which reads the same under any regional
         // setting.
         s.EditCell(1, 3, tl::PersonNumber(1388634807.1, 2));
         s.EditCell(2, 1, tl::PersonNumber(1465));
       },
       {Q("Typed Numbers")}},
      {"a grid edit",
       [](ReplaySession& s) {
         // Leaves Customers as the current tab. The main test later reads cell (2, 1) of that tab
         // from a script, so a case that opens another table must not be added after this one.
         s.w->ShowTable(Q("Customers"), QString(), false, QString());
         s.EditCell(2, 1, Q("O'Hara \"Q\""));
         s.EditCell(3, 4, Q("2500.5"));
       },
       {Q("Customers")}},
      {"SQL tag blocks written into the macro: quotes, a backtick expression and an error part",
       [](ReplaySession& s) {
         // The recording session runs the same statements itself; the replay gets them only from
         // the tag blocks, converted to script statements when the macro is prepared.
         for (const char* sql : {"Create Table [Tagged] ([Name] TEXT(40), [N] INTEGER)",
                                 "Insert Into [Tagged] Values ('O''Hara \"Q\"', 2)", "Insert Into [Tagged] Values ('3', 3)"})
           ASSERT_TRUE(tl::svExecSQL(s.w->oConn, Q(sql))) << sql;
         // The backtick part is a script expression put into the statement: 1 + 2 gives 3, so the
         // last insert stores '3' just as the statement run directly did. Both tag spellings are
         // used, one statement spans two lines, and the error part holds script to run when its
         // insert fails.
         for (const char* line : {"<svSQL>", "Create Table [Tagged] ([Name] TEXT(40),", "  [N] INTEGER)", "</svSQL>", "<tlSQL>",
                                  "Insert Into [Tagged] Values ('O''Hara \"Q\"', 2)", "<on error>", "MsgBox \"insert failed\"",
                                  "</on error>", "</tlSQL>", "<svSQL>", "Insert Into [Tagged] Values ('`& 1 + 2 &`', 3)", "</svSQL>"})
           tl::RecordScriptLine(Q(line));
       },
       {Q("Tagged")}},
      {"a window capture from a macro line, written as PNG whatever extension is named",
       [](ReplaySession& s) {
         // Makes the path a single quoted script literal, blank included. The same line is first
         // run here, to see that it works, and then recorded, so the replay executes exactly what
         // was tried.
         const QString line = Q("tlm.Snag ") + tl::ScriptStringLiteral(SnagTarget());
         tl::RunScriptText(Q("snag"), line);
         EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
         // The size of a file that does not exist is 0, so this checks both that the picture was
         // written and that it is not empty.
         EXPECT_GT(QFileInfo(SnagPicture()).size(), 0);
         tl::RecordScriptLine(line);
         (void)s;
       },
       {},
       {SnagPicture()}},
  };
  return cases;
}

// Wires the program inside the test process and stands in for the user: text questions take the
// session's queued answers, and status messages go to a recording sink. Both replacements are
// global and point into this object, so TearDown must put the earlier ones back.
class ReplayTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // Wiring comes before the hook for text questions is replaced further down, so the test's
    // replacement is the one in force while the dialogs run.
    tl::WireProgram();
    tl::macro::InstallMacroRecorder();
    previousStatus_ = tl::SetStatusSink(&status_);
    tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
    // The first case clicks the folder tree and drops a table on it, so the tree must be shown;
    // the main test asserts this once the database is open.
    tl::WriteSetting(Q("Settings"), Q("ShowFolderTree"), 1);
    qputenv("TL_OPEN_WORKBOOKS", "0");
    previousAskText_ = tl::GetWorkspaceHooks().askText;
    // Gives the queued answers in order, one for each question. On an empty queue it returns an
    // empty string rather than waiting, so an unexpected question cannot stall the run.
    tl::GetWorkspaceHooks().askText = [this](tl::frmMain&, const QString&, const QString&, const QString&) {
      if (session_.textAnswers.empty()) return QString();
      const QString answer = session_.textAnswers.front();
      session_.textAnswers.pop_front();
      return answer;
    };
  }
  void TearDown() override {
    // A test that fails between starting and stopping the recording would otherwise leave this
    // global switched on for the next test.
    tl::bMacroRecording = false;
    tl::GetWorkspaceHooks().askText = previousAskText_;
    tl::SetStatusSink(previousStatus_);
    MainWindowFixture::TearDown();
  }

  // The sample database's tables and one whose table and column names hold quotes.
  static void MakeStartingDatabase(const QString& path) {
    QFile script(tltest::SourcePath(QStringLiteral("data/sample/make-sample.sql")));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // Appends the quoted ledger with 40 computed rows. For i = 1 they give account 1001, an amount
    // of 37 + 1/7, Desk "B" and "memo 1"; i = 3 gives 111 % 101 + 3/7, about 10.43, and O'Neill.
    // Nothing is random, so every run starts from the same data.
    const QByteArray sql = script.readAll() +
                           "CREATE TABLE \"Say \"\"Hi\"\" Ledger\" (\"Acct \"\"No\"\"\" INTEGER, \"Amount\" DOUBLE,"
                           " \"Who's \"\"Desk\"\"\" VARCHAR(20) COLLATE NOCASE, \"Memo\" VARCHAR(20) COLLATE NOCASE);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
                           " INSERT INTO \"Say \"\"Hi\"\" Ledger\" SELECT 1000 + i, (i * 37) % 101 + i / 7.0,"
                           " CASE i % 3 WHEN 0 THEN 'O''Neill' WHEN 1 THEN 'Desk \"B\"' ELSE 'Main' END,"
                           " CASE i % 5 WHEN 0 THEN 'x' ELSE 'memo ' || i END FROM n;"
                           "CREATE TABLE \"Typed Numbers\" (\"Id\" INTEGER PRIMARY KEY, \"N\" INTEGER, \"C\" CURRENCY,"
                           " \"A\" DECIMAL(12,2));"
                           "INSERT INTO \"Typed Numbers\" VALUES (1, 0, 0, 0), (2, 0, 0, 0);";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // Runs the whole script and stops at the first statement that fails. The check that follows
    // does not return, so the message is still freed and the database closed; freeing a null
    // message does nothing.
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // The text question hook reads its answers from this same object, so whatever a drive queues
  // through its session argument reaches the main window.
  ReplaySession session_;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  std::function<QString(tl::frmMain&, const QString&, const QString&, const QString&)> previousAskText_;
};

// Uses four files: the untouched start, the copy the recording works on, the copy replayed by a
// separate process, and a copy replayed from the macro manager in this process. The last two are
// compared with the recording, not with fixed expected values.
TEST_F(ReplayTest, EveryRecordedDialogReplaysFromTheCommandLineToTheSameTables) {
  // The starting database, kept untouched; the recording works on a copy of it under the same
  // file name in a folder of its own.
  const QString pristine = tltest::FreshDir(Q("start")) + Q("/Start.db");
  MakeStartingDatabase(pristine);
  const QString recordedDb = tltest::FreshDir(Q("recorded")) + Q("/Start.db");
  // Copied only after the script's connection is closed, so the file is complete. QFile::copy does
  // not overwrite, so an existing target would fail here.
  ASSERT_TRUE(QFile::copy(pristine, recordedDb));

  tl::WorkspaceWindow* w = tltest::LoadMainWindow();
  ASSERT_TRUE(w->OpenDB(recordedDb));
  ASSERT_TRUE(w->bShowTreeView);
  session_.w = w;
  session_.messages = &messages;

  // Record New Macro, through the command as the user starts it.
  tl::EnsureMenuHandlersRegistered();
  // This answer names the macro. The file "Replay All.tl" read further down and the entry picked
  // in the macro manager both follow from it.
  session_.textAnswers.push_back(Q("Replay All"));
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuToolsMacroRecord")));
  ASSERT_TRUE(tl::bMacroRecording);

  // Each table is kept once, although Invoices, Customers and the ledger may be changed by several
  // cases. The comparison therefore sees the state after the last case, not after each one.
  QStringList expected;  // every table a case named
  for (const ReplayCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that the prompts shown with a failure belong to that case alone.
    messages.calls.clear();
    tl::ResultTableName.clear();
    c.drive(session_);
    // Checked straight after the drive, so a missing table is reported under the case that should
    // have made it.
    for (const QString& table : c.tables) {
      EXPECT_TRUE(UserTables(recordedDb).contains(table)) << table.toStdString() << " was not made; tables now: "
                                                           << UserTables(recordedDb).join(Q(", ")).toStdString();
      if (!expected.contains(table)) expected << table;
    }
  }

  // Stop Recording writes the macro file.
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuToolsMacroRecord")));
  // One command both starts and stops the recording; the flag tells which of the two has happened.
  ASSERT_FALSE(tl::bMacroRecording);
  const QString macro = tl::JoinPath(tl::MacroFolder(), Q("Replay All.tl"));
  QString text;
  ASSERT_TRUE(tl::ReadTextFile(macro, text)) << macro.toStdString();
  // TableExists answers on the open database, and Grid reads the current tab's cells (the grid
  // edit's tab), names with quotes included.
  tl::RunScriptText(Q("members"), Q("If tlm.TableExists(\"Say \"\"Hi\"\" Ledger\") And Not tlm.TableExists(\"No Such\") Then "
                                    "tlm.SetFolder tlm.Grid.TextMatrix(2, 1)\r\n"));
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString();
  // The cell edited in the last grid case is the source of this name. Seeing it here shows that
  // both table tests gave the expected answer and that the script read the right cell.
  EXPECT_EQ(tl::CurrentFolderName, Q("O'Hara \"Q\""));
  w->CloseDB();
  // The values the commands ran with, written as literals: counts and limits as the numbers taken
  // from what was typed ("12abc", "2,5", "1,5"), names with quotes as one literal each, a grid
  // edit as the typed value.
  for (const char* line : {"If Not tlm.TopBottomItems(\"Invoices\", _\r\n\t\"Amount\", _\r\n\tArray(\"\",\"CustomerID\"), _\r\n\t12, _",
                           "If Not tlm.TopBottomItems(\"Say \"\"Hi\"\" Ledger\", _\r\n\t\"Amount\", _\r\n"
                           "\tArray(\"\",\"Who's \"\"Desk\"\"\"), _\r\n\t2, _\r\n\tFalse, _\r\n\t\"[Memo] <> 'x'\", _",
                           "If Not tlm.ExtractOutliers(\"Say \"\"Hi\"\" Ledger\", _\r\n\tArray(\"\",\"Acct \"\"No\"\"\",\"Amount\"), _\r\n"
                           "\t\"\", _\r\n\t1, _",
                           "tlm.Grid.TextMatrix(2, 1) = \"O'Hara \"\"Q\"\"\"\r\ntlm.Grid.TextMatrix(3, 4) = 2500.5\r\n",
                           "tlm.Grid.TextMatrix(1, 1) = 2.5\r\ntlm.Grid.TextMatrix(1, 2) = 1.23456\r\n"
                           "tlm.Grid.TextMatrix(1, 3) = 1388634807.1\r\ntlm.Grid.TextMatrix(2, 1) = 1465\r\n"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\nnot in the macro:\n" << text.toStdString();

  // The program runs the macro from its command line on a fresh copy of the starting database.
  QStringList files;  // what the replayed run must write
  for (const ReplayCase& c : Cases())
    for (const QString& f : c.files) {
      // The recording has already written these files. They are removed so that finding them later
      // proves the replay wrote them.
      files << f;
      QFile::remove(f);
    }
  const QString replayedDb = tltest::FreshDir(Q("replayed")) + Q("/Start.db");
  ASSERT_TRUE(QFile::copy(pristine, replayedDb));
  // The recorded imports name the database they run on, not the recording's file.
  EXPECT_EQ(text.count(Q("If Not tlm.ImportCSVTable(\"\", _\r\n")), 2) << text.toStdString();
  // A path to the recording's database anywhere in the macro would tie the replay to that file
  // instead of the one it is started on.
  EXPECT_FALSE(text.contains(recordedDb)) << text.toStdString();
  const QStringList recordedTables = UserTables(recordedDb);
  // Taken before the program starts, so that an import landing in the wrong database would show as
  // a change afterwards.
  const QStringList recordedTrail = TableDump(recordedDb, Q("TallomirAuditTrail"));
  QString output;
  const int rc = RunProgramWithMacro(replayedDb, macro, &output);
  ASSERT_EQ(rc, 0) << output.toStdString() << "\nThe macro:\n" << text.toStdString();
  // With --quit-after-start a message box is a line "<title>: <text>" of the program's output.
  EXPECT_FALSE(output.contains(Q("Tallomir For Ruvari/SQL Edition:"))) << output.toStdString() << "\nThe macro:\n"
                                                                        << text.toStdString();

  for (const QString& f : files) EXPECT_GT(QFileInfo(f).size(), 0) << f.toStdString() << " was not written by the replay";
  // The replay wrote nothing into the recording's database; the imported tables' audit rows are in
  // the database it ran on.
  EXPECT_EQ(UserTables(recordedDb), recordedTables);
  EXPECT_EQ(TableDump(recordedDb, Q("TallomirAuditTrail")), recordedTrail);
  const QStringList replayedTrail = TableDump(replayedDb, Q("TallomirAuditTrail"));
  // Each value in a dump starts with its storage class, so an audit row of the import begins with
  // "t:jan_csv|". Exactly one such row is expected for each table, even for the one joined from
  // two files.
  for (const char* imported : {"LedgerImportcsv", "jan_csv"})
    EXPECT_EQ(replayedTrail.filter(Q("CSV Import Source = ")).filter(QRegularExpression(Q("^t:") + QRegularExpression::escape(Q(imported)) + Q("\\|"))).size(), 1)
        << imported << "\n" << replayedTrail.join(Q("\n")).toStdString();

  // The same tables, and each listed one the same, row by row.
  EXPECT_EQ(UserTables(replayedDb).join(Q("\n")).toStdString(), UserTables(recordedDb).join(Q("\n")).toStdString())
      << "The macro:\n" << text.toStdString();
  for (const QString& table : expected) {
    SCOPED_TRACE(table.toStdString());
    const QStringList made = TableDump(recordedDb, table), replayed = TableDump(replayedDb, table);
    EXPECT_GT(made.size(), 1) << "the recorded run left the table empty";
    EXPECT_EQ(replayed.size(), made.size()) << "lines (heading included)";
    // The first line that differs, not the whole table.
    for (qsizetype i = 0; i < std::min(made.size(), replayed.size()); ++i)
      if (made[i] != replayed[i]) {
        ADD_FAILURE() << "line " << i << " differs:\n recorded: " << made[i].toStdString()
                      << "\n replayed: " << replayed[i].toStdString();
        break;
      }
  }
  // The same macro run from the macro manager (Tools > Macros) in the program itself, on another
  // fresh copy: the same tables again.
  const QString managerDb = tltest::FreshDir(Q("manager")) + Q("/Start.db");
  ASSERT_TRUE(QFile::copy(pristine, managerDb));
  ASSERT_TRUE(w->OpenDB(managerDb));
  // The call returns with the macro manager still open, so its window is then looked up among the
  // visible top-level widgets by object name.
  w->CmdBars_Execute(20755, QString());
  QWidget* manager = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == Q("frmMacros") && top->isVisible()) manager = top;
  ASSERT_NE(manager, nullptr);
  auto* list = manager->findChild<QListWidget*>(Q("lstMacros"));
  ASSERT_NE(list, nullptr);
  const QList<QListWidgetItem*> items = list->findItems(Q("Replay All"), Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  list->setCurrentItem(items.front());
  messages.calls.clear();
  // The macro runs within the click, so its error number can be read on the next line. The
  // database is closed before its tables are compared.
  manager->findChild<QPushButton*>(Q("cmdRun"))->click();
  EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString() << " line " << tl::ScriptErrorLine;
  w->CloseDB();
  EXPECT_EQ(UserTables(managerDb).join(Q("\n")).toStdString(), UserTables(recordedDb).join(Q("\n")).toStdString());
  for (const QString& table : expected) EXPECT_EQ(TableDump(managerDb, table), TableDump(recordedDb, table)) << table.toStdString();
}

// An SQL script named on the program's command line runs on the database named before it:
// blocks with several statements, a switch to another database and back, a condition, a message,
// and quit; a script that does not parse runs nothing and says where.
TEST_F(ReplayTest, AnSqlScriptRunsFromTheCommandLine) {
  const QString dir = tltest::FreshDir(Q("sqlscript"));
  const QString db = dir + Q("/Main.db");
  const QString other = dir + Q("/Other.db");
  for (const QString& path : {db, other}) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
    // Main.db gets an empty Seed table and Other.db an empty Other table, so it can be told in
    // which file each later insert landed.
    sqlite3_exec(h, path == other ? "create table Other (n integer)" : "create table Seed (n integer)", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  // Takes the heading line off the dump, so an empty table counts 0 rows.
  auto count = [](const QString& path, const char* table) { return TableDump(path, Q(table)).size() - 1; };
  const QString script = dir + Q("/Month End.tlSQL");
  // The script makes two rows in Main.db, one with a semicolon inside quotes that must not end the
  // statement, then puts 7 into Other.db. A bare "use" goes back to the first database, where the
  // condition counts 2 and shows the message. Quit comes before the third insert, so Made must
  // still have two rows.
  tltest::WriteFile(script, (Q("# made on the command line\r\nsql\r\ncreate table Made (n integer, s text(10));\r\n"
                               "insert into Made values (1, 'a;b'); insert into Made values (2, 'O''Hara')\r\nendsql\r\n"
                               "use ") + other + Q("\r\nsql\r\ninsert into Other values (7)\r\nendsql\r\nuse\r\n"
                               "if (select count(*) from Made) = 2\r\nmsgbox \"two rows made\"\r\nend if\r\nquit\r\n"
                               "sql\r\ninsert into Made values (3, 'after quit')\r\nendsql\r\n")).toUtf8());
  QString output;
  ASSERT_EQ(RunProgramWithMacro(db, script, &output), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(Q(": two rows made"))) << output.toStdString();
  EXPECT_EQ(count(db, "Made"), 2);
  EXPECT_EQ(count(other, "Other"), 1);
  // The doubled apostrophe of the script must be stored as a single one.
  EXPECT_EQ(TableDump(db, Q("Made")).last().count(Q("O'Hara")), 1);

  const QString bad = dir + Q("/bad.tlSQL");
  // The faulty statement is the fourth line, after a complete block. Seed must stay empty, which
  // shows that the whole script is parsed before any of it runs.
  tltest::WriteFile(bad, "sql\r\ninsert into Seed values (1)\r\nendsql\r\nselect 1\r\n");
  // A script that fails ends the program with the status of a failed run.
  ASSERT_EQ(RunProgramWithMacro(db, bad, &output), tl::kExitRunFailed) << output.toStdString();
  EXPECT_TRUE(output.contains(Q("Invalid statement at Line 4: select 1"))) << output.toStdString();
  EXPECT_EQ(count(db, "Seed"), 0);
}

// Every member of the automation object that a line recorded anywhere in the program calls
// (a "tlm.<member>" in a literal of the sources, or the member of a checked command call) does
// something in the wired program: none stops a replay with "... is not available in this version".
TEST_F(ReplayTest, EveryMemberTheRecorderWritesIsAvailable) {
  // Finds a member inside a string literal: a literal starting with "If Not tlm.TopBottomItems(
  // yields TopBottomItems. Neither a quote nor a line break may come between the opening quote and
  // the object's name, so code outside literals is passed over.
  const QRegularExpression plain(QStringLiteral("\"[^\"\\n]*\\btlm\\.(\\w+)"));
  // Covers calls where the member's name is passed as the first argument and no "tlm." appears in
  // the source; white space, including a line break, may follow the bracket.
  const QRegularExpression checked(QStringLiteral("CheckedScriptCall\\(\\s*QStringLiteral\\(\"(\\w+)\"\\)"));
  QStringList members;
  QDirIterator it(tltest::SourcePath(QStringLiteral("src")), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QStringLiteral("/automation/"))) continue;  // the object's own messages and host
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString source = QString::fromUtf8(file.readAll());
    for (const QRegularExpression* re : {&plain, &checked})
      for (auto m = re->globalMatch(source); m.hasNext();) {
        const QString member = m.next().captured(1);
        if (!members.contains(member)) members << member;
      }
  }
  members.sort();
  // The recorder's own shapes are all found (a sanity check of the search itself).
  for (const char* known : {"Grid", "Append", "Statistics", "ExtractOutliers", "AddOutlierColumns", "TopBottomItems",
                            "SplitColumnIntoWords", "AddItemToFolder", "ShowTable"})
    EXPECT_TRUE(members.contains(Q(known))) << known << " not found among " << members.join(Q(", ")).toStdString();
  // An object made now, as the program makes its own once everything is wired.
  const auto object = std::make_shared<tl::clsTallomirO>();
  for (const QString& member : members) EXPECT_TRUE(object->IsAvailable(member)) << member.toStdString();
  // These members are asked for by name, so they are checked even if the search did not come
  // across them.
  EXPECT_TRUE(object->IsAvailable(Q("TableExists")));
  EXPECT_TRUE(object->IsAvailable(Q("Stratify")));
  EXPECT_TRUE(object->IsAvailable(Q("Query")));
  EXPECT_TRUE(object->IsAvailable(Q("AddCalculatedColumn")));
  for (const char* member : {"AdjustColumn", "RenameColumn", "RemoveColumn"}) EXPECT_TRUE(object->IsAvailable(Q(member))) << member;
}

}  // namespace
}  // namespace replay
