// The ODBC import dialog driven offscreen: the source list, a source chosen, the Show boxes,
// custom SQL and its refusals, an import run with its recorded lines, a failed source, and the
// Data Sources button.
#include "importexport/ui/ImportForms.h"
#include "importexport/ui/frmImportODBC.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "datasources/odbc/modDB.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FormRegistry.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include "support/OdbcTestEnv.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using tl::Variant;
using tltest::OdbcTestEnv;

// The ODBC sources are registered once for the suite, while each test gets a new working database
// and a new dialog on it. A test picks a source with Choose, ticks objects with Tick and presses
// the dialog's buttons, then reads what was listed, said, recorded or imported. Messages and macro
// lines are caught by sinks set before the dialog is built. Those sinks, the hooks and the
// recording flag are shared by the process, so TearDown has to undo them.
class ImportODBCDialogTest : public ::testing::Test {
 protected:
  // TlDialogSrc holds two tables and a view, one table with a space in its name so that quoting
  // and renaming are exercised. TlBroken names a database in a folder that does not exist, so it
  // can be listed but not opened.
  static void SetUpTestSuite() {
    OdbcTestEnv::Get().AddSqliteSource(QStringLiteral("TlDialogSrc"),
                                       QStringLiteral("CREATE TABLE Vendors (Id INTEGER, Name TEXT);"
                                                      "CREATE TABLE [Open Items] (Id INTEGER, Amount DOUBLE);"
                                                      "CREATE VIEW BigVendors AS SELECT * FROM Vendors WHERE Id > 1;"
                                                      "INSERT INTO Vendors VALUES (1, 'Acme');INSERT INTO Vendors VALUES (2, 'Bolt');"
                                                      "INSERT INTO [Open Items] VALUES (7, 1.5);"));
    OdbcTestEnv::Get().AddDataSource(QStringLiteral("TlBroken"), QStringLiteral("SQLite3"),
                                     QStringLiteral("Database=/nonexistent/folder/x.sqlite\nNoCreat=1"));
  }
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    previousHooks_ = tl::SetAnalysisOutputHooks({});
    previousRecorder_ = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    tl::SetODBCPromptHook({});
    tl::bMacroRecording = true;
    const QString path = tltest::FreshDir(QStringLiteral("db")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn_ = tl::svOpenDB(path);
    ASSERT_TRUE(conn_);
    // This has to come before the dialog is built. The dialog saves its Show boxes when it closes,
    // so a test that ticked Views would otherwise change what the next one starts with.
    tl::DeleteSettingSection(QStringLiteral("Settings"));
    d_ = std::make_unique<tl::frmImportODBC>();
    ASSERT_TRUE(d_->Initialize({tl::ObjectVariant(conn_), Variant(QString()), tl::WidgetVariant(nullptr)}));
  }
  // The dialog goes first, while the connection it was given is still open and the sinks it may
  // write to are still in place. The SQL asker is removed because a test's asker refers to that
  // test's local variables.
  void TearDown() override {
    d_.reset();
    tl::bMacroRecording = false;
    if (conn_) tl::svCloseDB(conn_);
    tl::frmImportODBC::SetSqlAsker({});
    tl::SetScriptLineRecorder(previousRecorder_);
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  // Sources are listed with two leading spaces under an unindented heading, so the name is matched
  // with them. Making an item current does not click it, so the click handler is called directly;
  // this also lets a test choose the same source twice in a row. A failed ASSERT leaves only this
  // helper, and the test goes on.
  void Choose(const QString& name) {
    const auto items = d_->lstDS->findItems(QStringLiteral("  ") + name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    d_->lstDS->setCurrentItem(items[0]);
    d_->lstDS_Click();
  }
  QStringList Objects() const {
    QStringList out;
    for (int i = 0; i < d_->lstTables->count(); ++i) out << d_->lstTables->item(i)->text();
    return out;
  }
  // Ticking marks the object for import, and making it current as well leaves the list as a user's
  // click on the row would.
  void Tick(const QString& text) {
    const auto items = d_->lstTables->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    items[0]->setCheckState(Qt::Checked);
    d_->lstTables->setCurrentItem(items[0]);
  }
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : messages_.calls) out << c.prompt;
    return out;
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  tl::ScriptLineRecorder previousRecorder_;
  QStringList recorded;
  std::shared_ptr<tl::ado::Connection> conn_;
  std::unique_ptr<tl::frmImportODBC> d_;
};

TEST_F(ImportODBCDialogTest, SourcesObjectsAndShowBoxes) {
  EXPECT_EQ(d_->lstDS->item(0)->text(), QStringLiteral("Data Sources"));
  EXPECT_FALSE(d_->lstDS->findItems(QStringLiteral("  TlDialogSrc"), Qt::MatchExactly).isEmpty());
  EXPECT_FALSE(d_->lstDS->findItems(QStringLiteral("Data Drivers"), Qt::MatchExactly).isEmpty());
  EXPECT_FALSE(d_->lstDS->findItems(QStringLiteral("  SQLite3"), Qt::MatchExactly).isEmpty());
  EXPECT_TRUE(d_->chkShowTables->isChecked());
  EXPECT_FALSE(d_->chkShowViews->isChecked());

  Choose(QStringLiteral("TlDialogSrc"));
  // A positive slot means that the connection is open; a source that could not be opened leaves 0.
  ASSERT_GT(d_->slot(), 0) << Prompts().join(u'\n').toStdString();
  // In the driver's order.
  EXPECT_EQ(Objects(), (QStringList{QStringLiteral("Vendors"), QStringLiteral("Open Items")}));
  // Only what is shown counts: the source has three objects, but the view stays out until its box
  // is ticked.
  EXPECT_EQ(d_->fraTables->title(), QStringLiteral("2 Items"));
  d_->chkShowViews->setChecked(true);
  EXPECT_TRUE(Objects().contains(QStringLiteral("BigVendors  (View)")));
  // The list text is more than the object's name, so the suffix has to come off before the name
  // can be used.
  EXPECT_EQ(tl::frmImportODBC::StripListSuffix(QStringLiteral("BigVendors  (View)")), QStringLiteral("BigVendors"));

  // The Show boxes are kept when the dialog closes.
  d_->cmdClose->click();
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("ImportODBCShowViews"), Variant(0), true).ToDouble(), 1.0);
  // Closing the dialog must also give up its connection; otherwise the slot would stay taken after
  // the dialog is gone.
  EXPECT_FALSE(tl::IsODBCSlotOpen(1));
}

TEST_F(ImportODBCDialogTest, ImportRunRecordsAndClosesOrStaysAfterAFailure) {
  Choose(QStringLiteral("TlDialogSrc"));
  d_->cmdImport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("You have not selected any tables to import")});
  // The prompts are compared as a whole list, so earlier ones are cleared before each step.
  messages_.calls.clear();

  // Ticked in the opposite order to the list. The recorded lines below show Vendors first, so the
  // import follows the list and not the order of ticking.
  Tick(QStringLiteral("Open Items"));
  Tick(QStringLiteral("Vendors"));
  // Custom SQL with two ticked objects is refused both ways.
  d_->cmdSQL->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("This feature only works when one table is selected for import")});
  d_->customSQL = QStringLiteral("Select * From Vendors");
  messages_.calls.clear();
  d_->cmdImport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("This feature only works when one table is selected for import")});
  // Both refusals come before anything is recorded, so a macro never holds an import that did not
  // run.
  EXPECT_TRUE(recorded.isEmpty());
  // Left in place, the statement would have the two ticked tables refused again.
  d_->customSQL.clear();
  messages_.calls.clear();

  d_->cmdImport->click();
  EXPECT_EQ(d_->result(), QDialog::Accepted) << Prompts().join(u'\n').toStdString();
  // This names the last table imported, and the space in Open Items is dropped from the new
  // table's name.
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("OpenItems"));
  EXPECT_TRUE(tl::svTableExists(conn_, QStringLiteral("Vendors")));
  ASSERT_EQ(recorded.size(), 10);
  EXPECT_TRUE(recorded[0].startsWith(QLatin1String("If tlm.ImportODBCTable(\"")));
  EXPECT_TRUE(recorded[0].contains(QLatin1String("TlDialogSrc")));
  EXPECT_EQ(recorded[1], QStringLiteral("\t\"Vendors\") = -1 Then"));
  EXPECT_EQ(recorded[6], QStringLiteral("\t\"Open Items\") = -1 Then"));
}

TEST_F(ImportODBCDialogTest, CustomSqlIsClearedWithANewSource) {
  Choose(QStringLiteral("TlDialogSrc"));
  Tick(QStringLiteral("Vendors"));
  QString offered;
  // Stands in for the question to the user: it keeps the text offered and answers with a statement
  // of its own.
  tl::frmImportODBC::SetSqlAsker([&](QWidget*, const QString& current) -> std::optional<QString> {
    offered = current;
    return QStringLiteral("Select Name From Vendors Where Id = 2");
  });
  d_->cmdSQL->click();
  // With no custom SQL yet, the offer is built from the ticked table.
  EXPECT_EQ(offered, QStringLiteral("Select * From Vendors"));
  EXPECT_EQ(d_->customSQL, QStringLiteral("Select Name From Vendors Where Id = 2"));
  // Choosing the source that is already chosen counts as a new choice too, and drops the
  // statement.
  Choose(QStringLiteral("TlDialogSrc"));
  EXPECT_TRUE(d_->customSQL.isEmpty());
}

TEST_F(ImportODBCDialogTest, ABrokenSourceSaysWhyAndTheListIsReloaded) {
  Choose(QStringLiteral("TlBroken"));
  EXPECT_EQ(d_->slot(), 0);
  ASSERT_EQ(messages_.calls.size(), 1u);
  // Three spaces, because the list text is used with its two-space indent after the one in the
  // message.
  EXPECT_TRUE(messages_.calls[0].prompt.startsWith(QLatin1String("Error opening   TlBroken\r\n\r\n")));
  // The opening checked above is 28 characters long, so more than 32 means that at least five
  // characters of reason follow it.
  EXPECT_GT(messages_.calls[0].prompt.size(), 32);
  EXPECT_TRUE(Objects().isEmpty());

  QString opened;
  // Replaces opening the file for the user, and adds a source at the moment when a user would be
  // editing it.
  auto previous = tl::frmImportODBC::SetIniOpener([&](const QString& path) {
    opened = path;
    OdbcTestEnv::Get().AddDataSource(QStringLiteral("TlAddedLater"), QStringLiteral("SQLite3"), QStringLiteral("Database=/tmp/none"));
  });
  d_->cmdDataSources->click();
  // Put back at once, because the replacement refers to the local variable opened.
  tl::frmImportODBC::SetIniOpener(previous);
  EXPECT_EQ(opened, qEnvironmentVariable("ODBCINI"));
  // The new source was added while the opener ran, so the list must have been read again after it
  // returned. Being listed does not need a database that opens.
  EXPECT_FALSE(d_->lstDS->findItems(QStringLiteral("  TlAddedLater"), Qt::MatchExactly).isEmpty());
}

TEST_F(ImportODBCDialogTest, PreviewShowsTheFirstRows) {
  Choose(QStringLiteral("TlDialogSrc"));
  QWidget* w = tl::frmImportODBCShowTable(d_.get(), d_->slot(), QStringLiteral("Open Items"));
  auto* grid = w->findChild<QTableWidget*>(QStringLiteral("grdTable"));
  ASSERT_NE(grid, nullptr);
  // Open Items holds the single row 7 and 1.5, so cell (0, 1) is its Amount.
  ASSERT_EQ(grid->rowCount(), 1) << Prompts().join(u'\n').toStdString();
  EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("1.5"));
  // Deleted here, while the dialog and the slot it was given still exist.
  delete w;
}

TEST_F(ImportODBCDialogTest, FiledByName) {
  tl::InstallImportForms();
  // Clears the log-in hook again after the forms are installed, so the tests that follow start
  // without one.
  tl::SetODBCPromptHook({});
  EXPECT_TRUE(tl::NewFormByName(QStringLiteral("frmImportODBC")));
}

}  // namespace

// An unattended run has nobody to log in: the log-in window does not open, the connection fails
// with the driver's complaint in a message (the error stream's, in the program).
TEST(ODBCLogInPrompt, AnUnattendedRunFailsWithTheDriversComplaintInsteadOfWaiting) {
  // Setting an empty hook is how the current one is obtained, and it has to happen before the
  // install replaces it.
  const tl::ODBCPromptHook previousHook = tl::SetODBCPromptHook({});
  tl::InstallODBCLogInPrompt();
  tl::RecordingMessageSink messages;
  tl::MessageSink* previousSink = tl::SetMessageSink(&messages);
  tl::SetUnattendedRun(true);
  QString text = QStringLiteral("DSN=Sales;UID=audit");
  bool sawDialog = false;
  // The timer is tied to this object. If no event loop runs, the callback is still pending at the
  // end, and destroying guard cancels it. It is declared after sawDialog and so destroyed before
  // it, which keeps the callback from touching a dead variable.
  const QObject guard;
  QTimer::singleShot(0, &guard, [&sawDialog] {
    // Reached only if a window waits: it is closed so that the test ends.
    if (QWidget* w = QApplication::activeModalWidget()) {
      sawDialog = true;
      w->close();
    }
  });
  EXPECT_FALSE(tl::PromptODBCLogIn(text, QStringLiteral("Access denied for user 'audit'")));
  EXPECT_FALSE(sawDialog);
  // The connection text is handed over to be filled in, so a refusal must leave it exactly as it
  // was.
  EXPECT_EQ(text, QStringLiteral("DSN=Sales;UID=audit"));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt,
            QStringLiteral("The log-in to Sales cannot be asked for in an unattended run: Access denied for user 'audit'"));
  // The flag holds for the whole process, and later tests that open windows need it off.
  tl::SetUnattendedRun(false);
  tl::SetMessageSink(previousSink);
  tl::SetODBCPromptHook(previousHook);
}
