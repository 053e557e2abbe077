// The import dialogs driven offscreen as a user would: defaults on opening, the detector behind
// the file box, the refusals, one table per file, joined files kept or imported, the preview, and
// the lines they record.
#include "importexport/ui/ImportForms.h"
#include "importexport/ui/frmImportCSV.h"
#include "importexport/ui/frmImportFileFolderListings.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FormRegistry.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/results/frmBrowseTable.h"

#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using tl::Variant;

// Drives the CSV import dialog and the file listing dialog as a user would, and checks the tables,
// files, messages and recorded script lines that result. SetUp replaces the program-wide receivers
// with ones that write into the fixture, opens an empty database and removes the stored dialog
// settings. Tests fill in the widgets and click, then read Prompts(), recorded, previews and
// tl::ResultTableName. These lists grow until they are cleared, so a test with several steps
// clears them in between. Settings last for a whole test, which lets a reopened dialog find its
// earlier choice.
class ImportDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    previousHooks_ = tl::SetAnalysisOutputHooks({});
    previousRecorder_ = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    // Notes the title of a preview window, so that a test can count previews without a user to
    // close them. A window of another type is noted as "?".
    previousShower_ = tl::SetPreviewShower([this](QWidget* window, QWidget*) {
      auto* browse = qobject_cast<tl::frmBrowseTable*>(window);
      previews << (browse ? browse->windowTitle() : QStringLiteral("?"));
    });
    tl::bMacroRecording = true;
    path_ = tltest::FreshDir(QStringLiteral("db")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_);
    // Each test opens the dialogs as a first-time user does.
    tl::DeleteSettingSection(QStringLiteral("Settings"));
  }
  // The recorder and the preview shower capture this fixture, so the previous ones must be back
  // before it is destroyed.
  void TearDown() override {
    tl::bMacroRecording = false;
    if (conn_) tl::svCloseDB(conn_);
    tl::SetPreviewShower(previousShower_);
    tl::SetScriptLineRecorder(previousRecorder_);
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  std::vector<Variant> Args() const { return {tl::ObjectVariant(conn_), Variant(QString()), tl::WidgetVariant(nullptr)}; }
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : messages_.calls) out << c.prompt;
    return out;
  }
  // Opens a dialog ready for a click. The database path is assigned separately, since Args() hands
  // over only the connection and an empty string. EXPECT is used because the ASSERT macros return
  // without a value and cannot stand in a function that returns one.
  std::unique_ptr<tl::frmImportCSV> CsvDialog() {
    auto d = std::make_unique<tl::frmImportCSV>();
    EXPECT_TRUE(d->Initialize(Args()));
    d->databasePath = path_;
    d->countdownSeconds = 0;
    return d;
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  tl::ScriptLineRecorder previousRecorder_;
  tl::PreviewShower previousShower_;
  QStringList recorded, previews;
  QString path_;
  std::shared_ptr<tl::ado::Connection> conn_;
};

TEST_F(ImportDialogsTest, CsvDialogOpensWithItsDefaultsAndDetectsWhatIsTyped) {
  auto d = CsvDialog();
  ASSERT_EQ(d->cmbDelimiters->count(), 11);
  EXPECT_EQ(d->cmbDelimiters->itemText(8), QStringLiteral("`"));
  EXPECT_EQ(d->cmbDelimiters->currentText(), QStringLiteral("Comma"));
  EXPECT_TRUE(d->chkHeaders->isChecked());
  EXPECT_FALSE(d->chkCombine->isEnabled());
  EXPECT_FALSE(d->cmdPreviewCSV->isEnabled());
  const QString file = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/s.csv"), "1;2;3\r\n4;5;6\r\n");
  // Setting the text is enough to start the detection. Here the semicolons select ";", and a first
  // row made only of numbers clears the headers box.
  d->txtCSVFile->setText(file);
  EXPECT_EQ(d->cmbDelimiters->currentText(), QStringLiteral(";"));
  EXPECT_FALSE(d->chkHeaders->isChecked());
  EXPECT_TRUE(d->cmdPreviewCSV->isEnabled());
  // A later explicit choice overrides what was detected.
  d->SetChkHeader(QStringLiteral("1"));
  EXPECT_TRUE(d->chkHeaders->isChecked());
  d->SetCmbDelimiter(QStringLiteral("comma"));  // no entry of that exact text: unchanged
  EXPECT_EQ(d->cmbDelimiters->currentText(), QStringLiteral(";"));
}

TEST_F(ImportDialogsTest, CsvDialogRefusesAMissingFileAndStoresNothing) {
  auto d = CsvDialog();
  const QString missing = tltest::FreshDir() + QStringLiteral("/none.csv");
  d->txtCSVFile->setText(missing);
  d->cmdImport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Can't open ") + missing});
  EXPECT_NE(d->result(), QDialog::Accepted);
  // The default passed in is empty, so an empty result means that the refused path was not stored
  // for the next opening.
  EXPECT_TRUE(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("LastCSVImportPath"), Variant(QString()), false)
                  .ToString()
                  .isEmpty());
  EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(ImportDialogsTest, SeveralFilesBecomeOneTableEachOrAreJoined) {
  const QString dir = tltest::FreshDir(QStringLiteral("in"));
  QStringList files;
  for (const char* n : {"a", "b", "c"})
    files << tltest::WriteFile(dir + QLatin1Char('/') + QString::fromLatin1(n) + QStringLiteral(".csv"), "Id,Amount\r\n1,2\r\n");
  {
    auto d = CsvDialog();
    // Several files are shown as their folder followed by the bare names, each part closed by a
    // semicolon.
    d->FilesChosen(files);
    EXPECT_EQ(d->txtCSVFile->text(), dir + QStringLiteral(";a.csv;b.csv;c.csv;"));
    EXPECT_TRUE(d->chkCombine->isEnabled());
    EXPECT_TRUE(d->chkOneTable->isEnabled());
    d->cmdImport->click();
    EXPECT_EQ(d->result(), QDialog::Accepted) << Prompts().join('\n').toStdString();
    // The table name is the file name without its point, so a.csv becomes acsv.
    for (const char* t : {"acsv", "bcsv", "ccsv"}) EXPECT_TRUE(tl::svTableExists(conn_, QString::fromLatin1(t))) << t;
    EXPECT_EQ(tl::ResultTableName, QStringLiteral("ccsv"));
    // Three imports of six lines each. Index 6 opens the second import, so index 7 is its file
    // argument, the path of b.csv.
    EXPECT_EQ(recorded.size(), 18);
    EXPECT_EQ(recorded.value(7), QStringLiteral("\t\"") + files[1] + QStringLiteral("\", _"));
  }
  // Reopened: the same list, both boxes enabled.
  recorded.clear();
  {
    // Nothing is chosen in this dialog; the list comes from the setting stored by the import
    // above, so the settings must not be deleted between the two blocks.
    auto d = CsvDialog();
    EXPECT_EQ(d->txtCSVFile->text(), dir + QStringLiteral(";a.csv;b.csv;c.csv;"));
    EXPECT_TRUE(d->chkOneTable->isEnabled());
    d->chkOneTable->setChecked(true);
    d->cmdImport->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(tl::svTableExists(conn_, QStringLiteral("a_csv")));
    // With only chkOneTable ticked, the joined file is a step on the way to the table and is
    // removed after the import.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/a_.csv")));
    // The joining, the import and the three lines around tlm.EraseFile.
    ASSERT_EQ(recorded.size(), 9 + 6 + 3);
    EXPECT_EQ(recorded[0], QStringLiteral("If Not tlm.AppendCSVFiles(\"") + dir + QStringLiteral("/a_.csv\", _"));
    // The nine lines of the joining and the six of the import fill indexes 0 to 14, so 16 is the
    // middle one of the last three.
    EXPECT_EQ(recorded[16], QStringLiteral("tlm.EraseFile \"") + dir + QStringLiteral("/a_.csv\""));
    const auto rs = tl::svOpenRs(conn_, QStringLiteral("Select Count(*) from [a_csv]"), QStringLiteral("ReadOnly"));
    ASSERT_TRUE(rs);
    // Each file has one data row. Had the headers of b.csv and c.csv been kept as rows, the count
    // would be 5.
    EXPECT_EQ(rs->Value(0).ToDouble(), 3.0);  // one header kept
  }
  // Both boxes: only joined, the file kept and no table.
  recorded.clear();
  messages_.calls.clear();
  {
    auto d = CsvDialog();
    d->chkCombine->setChecked(true);
    d->chkOneTable->setChecked(true);
    // The previous block left a_csv here; without clearing it, the check for an empty name below
    // could not show that nothing was imported.
    tl::ResultTableName.clear();
    d->cmdImport->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The previous block ended with this file erased, so it can only come from this run.
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/a_.csv")));
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("3 files combined into ") + dir + QStringLiteral("/a_.csv")});
    EXPECT_TRUE(tl::ResultTableName.isEmpty());
    EXPECT_EQ(recorded.size(), 9);
  }
}

TEST_F(ImportDialogsTest, PreviewChecksItsRowsAndShowsTheFile) {
  auto d = CsvDialog();
  const QString file = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/p.csv"), "A,B\n1,2\n3,4\n");
  d->txtCSVFile->setText(file);
  // Zero, a negative number and a word are refused with the same message, and no preview window
  // opens for them.
  for (const char* bad : {"0", "-5", "ten"}) {
    messages_.calls.clear();
    d->txtCSVPreviewRows->setText(QString::fromLatin1(bad));
    d->cmdPreviewCSV->click();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Please specify the number of rows to preview")}) << bad;
  }
  EXPECT_TRUE(previews.isEmpty());
  messages_.calls.clear();
  // The word for all rows is accepted in capitals and with blanks around it, and a number may
  // exceed the two rows the file has.
  for (const char* good : {" ALL ", "25"}) {
    d->txtCSVPreviewRows->setText(QString::fromLatin1(good));
    d->cmdPreviewCSV->click();
  }
  EXPECT_EQ(previews.size(), 2) << Prompts().join('\n').toStdString();
  EXPECT_TRUE(messages_.calls.empty()) << Prompts().join('\n').toStdString();
  EXPECT_TRUE(status_.calls.contains(QStringLiteral("upper:Loading all rows from p.csv"))) << status_.calls.join('\n').toStdString();
  // The second path names a file that was never created. The first message must be about the
  // multiple selection, not about a file that cannot be opened.
  d->FilesChosen({file, file + QStringLiteral("2")});
  d->cmdPreviewCSV->click();
  EXPECT_EQ(Prompts().value(0), QStringLiteral("Can't preview multiple selections"));
}

TEST_F(ImportDialogsTest, ListingDialogChecksAndRecords) {
  auto d = std::make_unique<tl::frmImportFileFolderListings>();
  ASSERT_TRUE(d->Initialize(Args()));
  EXPECT_TRUE(d->txtPath->text().isEmpty());
  EXPECT_FALSE(d->chkFoldersOnly->isChecked());
  EXPECT_TRUE(d->chkIncludeSubFolders->isChecked());
  ASSERT_EQ(d->cmbSpecial->count(), 23);
  // The first entry stands for no folder and leaves the path empty.
  d->cmbSpecial_Click(0);
  EXPECT_TRUE(d->txtPath->text().isEmpty());
  d->cmbSpecial_Click(11);  // My Documents
  EXPECT_TRUE(d->txtPath->text().endsWith(QLatin1Char('/'))) << d->txtPath->text().toStdString();

  // With both outputs off there is nowhere to put the listing, so the import is refused.
  d->chk2XLS->setChecked(false);
  d->chk2TBL->setChecked(false);
  d->cmdImport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("You must select at least one of the output results options.")});
  messages_.calls.clear();

  const QString missing = tltest::FreshDir() + QStringLiteral("/none");
  d->txtPath->setText(missing);
  d->chk2TBL->setChecked(true);
  d->cmdImport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Unable to find folder ") + missing});
  // Unlike the CSV dialog, this one stores the path even when the folder is not found.
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("LastFolderListPath"), Variant(QString()), false).ToString(),
            missing);
  EXPECT_TRUE(recorded.isEmpty());

  const QString root = tltest::FreshDir(QStringLiteral("tree"));
  tltest::WriteFile(root + QStringLiteral("/x.txt"), "x");
  d->txtPath->setText(root);
  // An empty mask is replaced by "*.*", both in the box and in the recorded line.
  d->txtMask->clear();
  d->cmdImport->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(d->txtMask->text(), QStringLiteral("*.*"));
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("FileAndFolderListings"));
  // After the path and the mask come the four choices as True or False: folders only, subfolders,
  // workbook and table. The last two match the boxes set earlier, chk2XLS off and chk2TBL on.
  EXPECT_EQ(recorded, (QStringList{QStringLiteral("If Not tlm.ImportFileAndFolderListsings(\"") + root + QStringLiteral("\", _"),
                                   "\t\"*.*\", _", "\tFalse, _", "\tTrue, _", "\tFalse, _", "\tTrue) Then", "\tEndScript",
                                   "End If"}));
}

TEST_F(ImportDialogsTest, DialogsAreFiledByName) {
  // The forms have to be registered before NewFormByName can find them by name.
  tl::InstallImportForms();
  EXPECT_TRUE(tl::NewFormByName(QStringLiteral("frmImportCSV")));
  EXPECT_TRUE(tl::NewFormByName(QStringLiteral("frmImportFileFolderListings")));
}

}  // namespace
