// The two export dialogs driven offscreen: formats and their descriptions, folder and file
// choices, the per-table names, the summary and the recorded lines; the copy into another data
// source with unique names and its refusal.
#include "importexport/ui/frmExportTables.h"

#include <QCoreApplication>

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "importexport/ExportTables.h"
#include "importexport/ImportCSV.h"
#include "shared/PlatformServices.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using tl::Variant;

class ExportDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    previousRecorder_ = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    tl::SetExportNamePrompt({});
    tl::bMacroRecording = true;
    // A LastExportFolder left by an earlier test would otherwise be stored already, and the folder
    // chooser is expected to start in the user's documents the first time.
    tl::DeleteSettingSection(QStringLiteral("Settings"));
    const QString path = tltest::FreshDir(QStringLiteral("db")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn_ = tl::svOpenDB(path);
    ASSERT_TRUE(conn_);
    // The hyphen, space and point of the first name are dropped on export, giving OpenItems20.
    // Tests also count on exactly these two tables.
    for (const char* sql : {"CREATE TABLE [Open-Items 2.0] (Id INTEGER, Amount DOUBLE)", "INSERT INTO [Open-Items 2.0] VALUES (1, 2.5)",
                            "CREATE TABLE Vendors (Id INTEGER, Name TEXT)", "INSERT INTO Vendors VALUES (7, 'Acme')"})
      ASSERT_TRUE(tl::svExecCmd(conn_, QString::fromLatin1(sql))) << tl::LastErrorText.toStdString();
    out_ = tltest::FreshDir(QStringLiteral("exports"));
  }
  void TearDown() override {
    tl::bMacroRecording = false;
    // ExportConnection is global, so it is closed and emptied here; otherwise the next test would
    // begin with this test's destination.
    if (tl::ExportConnection) tl::svCloseDB(tl::ExportConnection);
    tl::ExportConnection.reset();
    if (conn_) tl::svCloseDB(conn_);
    // The choosers are static and may still hold lambdas that refer to locals of the finished
    // test, so they are emptied before another dialog can call them.
    tl::frmExportTables::SetFolderChooser({});
    tl::frmExportTables::SetFileChooser({});
    // The recorder in use captures this fixture and has to be replaced before the fixture is
    // destroyed.
    tl::SetScriptLineRecorder(previousRecorder_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  std::vector<Variant> Args() const { return {tl::ObjectVariant(conn_), Variant(QString()), tl::WidgetVariant(nullptr)}; }
  static void CheckAll(QListWidget* list) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Checked);
  }
  // Gives the prompts since messages_.calls was last cleared, in order. Comparing the whole list
  // therefore also shows that no further message came up.
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : messages_.calls) out << c.prompt;
    return out;
  }
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::ScriptLineRecorder previousRecorder_;
  QStringList recorded;
  std::shared_ptr<tl::ado::Connection> conn_;
  QString out_;
};

// Every destination of the list shows whole in the dialog as it opens.
TEST_F(ExportDialogsTest, EveryDestinationShowsWhole) {
  tl::frmExportTables d;
  ASSERT_TRUE(d.Initialize(Args()));
  d.show();
  // The pending show and layout events have to run first, or the viewport width read next would
  // not be that of the opened dialog.
  QCoreApplication::processEvents();
  const int room = d.lstDS->viewport()->width();
  for (int i = 0; i < d.lstDS->count(); ++i) {
    const QString text = d.lstDS->item(i)->text();
    EXPECT_LE(d.lstDS->fontMetrics().horizontalAdvance(text), room) << text.toStdString();
  }
}

TEST_F(ExportDialogsTest, FilesDialogExportsEachTableAndRecordsIt) {
  tl::frmExportTables d;
  ASSERT_TRUE(d.Initialize(Args()));
  ASSERT_EQ(d.lstDBTables->count(), 2);
  ASSERT_EQ(d.lstDS->count(), 7);
  EXPECT_EQ(d.lstDS->item(5)->text(), QStringLiteral("SQL Server (*.sql)"));

  // With neither a table nor a destination chosen, the missing table is reported first. The
  // destination is asked for only once tables are ticked.
  d.cmdExport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Please select a table to export")});
  CheckAll(d.lstDBTables);
  messages_.calls.clear();
  d.cmdExport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Please select a destination for your exported tables")});

  // Folder mode: a cancelled folder choice exports nothing.
  d.lstDS->setCurrentRow(0);
  EXPECT_TRUE(d.lblConnectionString->text().endsWith(QLatin1String("Text Files (*.csv;*.txt)")));
  messages_.calls.clear();
  // An empty path from the chooser stands for Cancel, which ends the export without a message.
  tl::frmExportTables::SetFolderChooser([](QWidget*, const QString&, const QString&) { return QString(); });
  d.cmdExport->click();
  EXPECT_TRUE(messages_.calls.empty());
  QString startedAt = QStringLiteral("unset");
  QString askedFor;
  tl::frmExportTables::SetFolderChooser([&](QWidget*, const QString& title, const QString& start) {
    startedAt = start;
    askedFor = title;
    return out_;
  });
  d.cmdExport->click();
  // The first time in the user's documents (never the program's folder), titled for the files.
  EXPECT_EQ(startedAt, tl::SpecialFolderPath(5));
  EXPECT_EQ(askedFor, QStringLiteral("Select the folder for the exported Text files"));
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("2 tables exported")});
  EXPECT_EQ(QDir(out_).entryList(QDir::Files), (QStringList{QStringLiteral("OpenItems20.csv"), QStringLiteral("Vendors.csv")}));
  // Two tables give twelve lines, six for each. The first four, checked next, are one call split
  // by line continuations with one argument to a line.
  ASSERT_EQ(recorded.size(), 12);
  EXPECT_EQ(recorded.mid(0, 4), (QStringList{QStringLiteral("If Not tlm.ExportTable(\"Open-Items 2.0\", _"),
                                             QStringLiteral("\t\"OpenItems20.csv\", _"), QStringLiteral("\t\"") + out_ + QStringLiteral("/\", _"),
                                             QStringLiteral("\t\"Text\") Then")}));
  // The folder is stored with a closing slash although the chooser returned it without one.
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("LastExportFolder"), Variant(QString()), false).ToString(),
            out_ + QLatin1Char('/'));

  // File mode: both tables appended to one script, a name without extension gets ".sql".
  recorded.clear();
  messages_.calls.clear();
  d.lstDS->setCurrentRow(6);
  QString title;
  tl::frmExportTables::SetFileChooser([&](QWidget*, const QString& t, const QString&, const QString&) {
    title = t;
    return out_ + QStringLiteral("/all");
  });
  d.cmdExport->click();
  EXPECT_EQ(title, QStringLiteral("Select mySQL File"));
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("2 tables exported")});
  const QString script = QString::fromUtf8(tltest::ReadFile(out_ + QStringLiteral("/all.sql")));
  EXPECT_TRUE(script.contains(QLatin1String("Create Table `OpenItems20`")));
  // indexOf gives -1 for a missing text, so this fails both when Vendors comes first and when it
  // was not written at all.
  EXPECT_TRUE(script.indexOf(QLatin1String("Create Table `Vendors`")) > script.indexOf(QLatin1String("`OpenItems20`")));
  EXPECT_EQ(recorded.size(), 12);
}

// A Cancel belongs to the command it stopped: after an import the user cancelled, both export
// dialogs export every ticked table.
TEST_F(ExportDialogsTest, AnExportAfterACancelledCommandExportsEveryTable) {
  // The import has to be long enough to poll for Cancel at least once; a file of a few rows could
  // finish before any poll.
  QByteArray text = "Id,Name\n";
  for (int i = 0; i < 20000; ++i) text += QByteArray::number(i) + ",n" + QByteArray::number(i) + "\n";
  const QString csv = out_ + QStringLiteral("/rows.csv");
  tltest::WriteFile(csv, text);
  const auto cancelledImport = [&] {
    // The poll count starts again at 0 so that the first poll of this import is the one that
    // cancels. Setting cancelAtPoll back to 0 below ends the request, so whatever still stops a
    // later export would be left over from the import.
    status_.cancelAtPoll = 1;
    status_.polls = 0;
    EXPECT_FALSE(tl::ImportCSVTableEngine(conn_, QString(), csv, QStringLiteral("Comma"), true, true));
    // The number tells a cancelled import from one that failed for another reason, which would
    // also return false.
    EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled);
    status_.cancelAtPoll = 0;
    messages_.calls.clear();
  };

  cancelledImport();
  tl::frmExportTables files;
  ASSERT_TRUE(files.Initialize(Args()));
  // Still two tables, so the cancelled import has left no partial one in the list.
  ASSERT_EQ(files.lstDBTables->count(), 2);
  CheckAll(files.lstDBTables);
  files.lstDS->setCurrentRow(0);
  // A folder of its own is needed because out_ already holds rows.csv, which the file listing
  // below would include.
  const QString folder = tltest::FreshDir(QStringLiteral("afterCancel"));
  tl::frmExportTables::SetFolderChooser([&](QWidget*, const QString&, const QString&) { return folder; });
  files.cmdExport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("2 tables exported")});
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("OpenItems20.csv"), QStringLiteral("Vendors.csv")}));

  // Cancelled a second time because the successful export in between could have cleared a leftover
  // Cancel, and the second dialog would then prove nothing.
  cancelledImport();
  const QString other = tltest::FreshDir(QStringLiteral("afterCancelDb")) + QStringLiteral("/other.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(other).ok());
  tl::ExportConnection = tl::svOpenDB(other);
  ASSERT_TRUE(tl::ExportConnection);
  tl::frmExportTablesNew copies;
  ASSERT_TRUE(copies.Initialize(Args()));
  CheckAll(copies.lstDBTables);
  copies.cmdExport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("2 tables exported")});
  EXPECT_EQ(copies.lstDestDBTables->count(), 2);
}

TEST_F(ExportDialogsTest, DataSourceDialogCopiesUnderUniqueNames) {
  const QString destPath = out_ + QStringLiteral("/dest.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(destPath).ok());
  // Args() carries only the source connection; the dialog takes its destination from this global,
  // so it is set before Initialize.
  tl::ExportConnection = tl::svOpenDB(destPath);
  ASSERT_TRUE(tl::ExportConnection);
  tl::frmExportTablesNew d;
  ASSERT_TRUE(d.Initialize(Args()));
  EXPECT_EQ(d.lstDestDBTables->count(), 0);
  d.cmdExport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Please select a table to export")});
  CheckAll(d.lstDBTables);
  // The first run takes the plain names, and the second finds them in use and appends "(1)". The
  // tables are ticked only once, so the second run also relies on the ticks staying set after an
  // export.
  for (int run = 0; run < 2; ++run) {
    messages_.calls.clear();
    d.cmdExport->click();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("2 tables exported")});
  }
  QStringList dest;
  for (int i = 0; i < d.lstDestDBTables->count(); ++i) dest << d.lstDestDBTables->item(i)->text();
  // Sorted so that the comparison does not depend on the order in which the dialog lists the
  // copies.
  dest.sort();
  EXPECT_EQ(dest, (QStringList{QStringLiteral("OpenItems20"), QStringLiteral("OpenItems20(1)"), QStringLiteral("Vendors"),
                               QStringLiteral("Vendors(1)")}));
  // Nothing is recorded by this dialog.
  EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(ExportDialogsTest, ACancelledCopyIsDroppedAndNotCounted) {
  ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("CREATE TABLE Many (N INTEGER)")));
  // 8192 rows: enough for the copy to poll its Cancel.
  ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("INSERT INTO Many VALUES (1)")));
  // Each statement doubles the table: 1, 2, 4 and so on, up to 2 to the 13th, which is 8192.
  for (int i = 0; i < 13; ++i) ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("INSERT INTO Many SELECT N + 1 FROM Many")));
  const QString destPath = out_ + QStringLiteral("/dest.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(destPath).ok());
  tl::ExportConnection = tl::svOpenDB(destPath);
  ASSERT_TRUE(tl::ExportConnection);
  tl::frmExportTablesNew d;
  ASSERT_TRUE(d.Initialize(Args()));
  const auto many = d.lstDBTables->findItems(QStringLiteral("Many"), Qt::MatchExactly);
  ASSERT_EQ(many.size(), 1);
  many[0]->setCheckState(Qt::Checked);
  // Set only after the rows are made and the dialog is open, so that the Cancel falls on the copy
  // and not on the preparation.
  status_.cancelAtPoll = 1;
  d.cmdExport->click();
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Export cancelled: 0 tables exported whole; Many not exported")});
  // The rows copied before the Cancel must not remain as a partial table in the destination, nor
  // may the dialog list one.
  EXPECT_FALSE(tl::svTableExists(tl::ExportConnection, QStringLiteral("Many")));
  EXPECT_EQ(d.lstDestDBTables->count(), 0);
}

}  // namespace
