// The workbook, Access and dBASE import dialog driven offscreen: a workbook written by openpyxl,
// a folder of .dbf files (written with shapelib) and a working database file as the Access
// kind; tables and per-table columns chosen, imported and recorded.
#include "importexport/ui/frmImportISAM.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include "support/TestEnv.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

#include <shapefil.h>

#include <gtest/gtest.h>

namespace {

using tl::Variant;

// Each test builds its own input files, opens the dialog for one kind of source, sets a path in it
// and presses the import button. Three things are then checked: the lists the dialog filled, the
// rows that reached the working database and the macro lines that were recorded. SetUp must run
// first, because the dialog is handed conn_ and its messages land in messages_ instead of a
// window. The sinks and the recorder belong to the whole process, so the ones found at the start
// are put back at the end.
class ImportISAMDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    previousRecorder_ = tl::SetScriptLineRecorder([this](const QString& line) { recorded << line; });
    tl::bMacroRecording = true;
    // An import remembers its path in this section. Emptying it means that a path read back later
    // was written by the test that reads it.
    tl::DeleteSettingSection(QStringLiteral("Settings"));
    const QString path = tltest::FreshDir(QStringLiteral("db")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn_ = tl::svOpenDB(path);
    ASSERT_TRUE(conn_);
  }
  // GoogleTest calls this even when an assertion in SetUp failed, so conn_ may still be null. The
  // sinks are members of the fixture and have to be unhooked before it is destroyed.
  void TearDown() override {
    tl::bMacroRecording = false;
    if (conn_) tl::svCloseDB(conn_);
    tl::SetScriptLineRecorder(previousRecorder_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  // The kind word selects the source: "Excel", "dBASE" or "MDB" here. EXPECT is used because
  // ASSERT macros return without a value and so cannot stand in a function that returns one.
  std::unique_ptr<tl::frmImportISAM> Dialog(const char* kind) {
    auto d = std::make_unique<tl::frmImportISAM>();
    EXPECT_TRUE(d->Initialize({tl::ObjectVariant(conn_), Variant(QString()), Variant(QString::fromLatin1(kind)), tl::WidgetVariant(nullptr)}));
    return d;
  }
  // Turns each record into one string with its fields joined by a bar, so a whole result compares
  // as a list: Dept A with Amount 10.5 gives "A|10.5". A null becomes "<null>", which keeps it
  // apart from an empty text. If the query fails, the result is an empty list besides the reported
  // failure.
  QStringList Rows(const QString& sql) {
    QStringList out;
    auto rs = tl::svOpenRs(conn_, sql, QStringLiteral("ForwardReadOnly"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList r;
      for (int i = 0; i < rs->FieldCount(); ++i) r << (rs->Value(i).IsNull() ? QStringLiteral("<null>") : rs->Value(i).ToString());
      out << r.join(QLatin1Char('|'));
    }
    return out;
  }
  static QStringList Texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::ScriptLineRecorder previousRecorder_;
  QStringList recorded;
  std::shared_ptr<tl::ado::Connection> conn_;
};

TEST_F(ImportISAMDialogTest, WorkbookSheetsWithChosenColumns) {
  const QString book = tltest::FreshDir(QStringLiteral("xl")) + QStringLiteral("/Budget 2024.xlsx");
  QProcess p;
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  p.start(python, {QStringLiteral("-c"),
                   QStringLiteral("import openpyxl,sys\nwb=openpyxl.Workbook()\nws=wb.active\nws.title='Costs'\n"
                                  "ws.append(['Dept','Amount','Note'])\nws.append(['A',10.5,'x'])\nws.append(['B',2,None])\n"
                                  "wb.create_sheet('Empty')\nwb.save(sys.argv[1])"),
                   book});
  // This is false when the process could not be started as well as when a minute runs out, so the
  // exit code is read only after a run that finished.
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  auto d = Dialog("Excel");
  EXPECT_EQ(d->FramePath->title(), QStringLiteral("Excel Workbook"));
  d->txtPath->setText(book);
  // Every sheet is listed and ticked; the empty one is unticked here.
  ASSERT_EQ(Texts(d->lstTables), (QStringList{QStringLiteral("Costs$"), QStringLiteral("Empty$")}));
  d->lstTables->item(1)->setCheckState(Qt::Unchecked);
  ASSERT_EQ(d->lstColumns->count(), 3);
  // With all columns ticked the list shortens to a star; unticking one spells out the rest in
  // brackets.
  EXPECT_EQ(d->ColumnList(QStringLiteral("Costs$")), QStringLiteral("*"));
  d->lstColumns->item(2)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(d->ColumnList(QStringLiteral("Costs$")), QStringLiteral("[Dept],[Amount]"));
  d->cmdImport->click();
  ASSERT_EQ(d->result(), QDialog::Accepted) << (messages_.calls.empty() ? std::string() : messages_.calls.back().prompt.toStdString());
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("Costs"));
  // Selecting every column shows that the unticked Note was never created: each row has two
  // fields, not three.
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM Costs ORDER BY Dept")), (QStringList{QStringLiteral("A|10.5"), QStringLiteral("B|2")}));
  // One imported table records six lines, and the third carries the column list. The unticked
  // sheet adds none.
  ASSERT_EQ(recorded.size(), 6);
  EXPECT_EQ(recorded[2], QStringLiteral("\t\"[Dept],[Amount]\") = -1 Then"));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("LastExcelImportPath"), Variant(QString()), false).ToString(), book);
}

TEST_F(ImportISAMDialogTest, DbaseFolderEachFileATable) {
  const QString folder = tltest::FreshDir(QStringLiteral("dbf"));
  // The files are made in the order vendors, orders, while the list is expected as orders,
  // vendors, so the order of creation does not decide it.
  for (const char* name : {"vendors", "orders"}) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf"));
    DBFHandle h = DBFCreate(path.constData());
    ASSERT_NE(h, nullptr);
    DBFAddField(h, "ID", FTInteger, 6, 0);
    DBFAddField(h, "NAME", FTString, 20, 0);
    DBFAddNativeFieldType(h, "SINCE", 'D', 8, 0);
    DBFWriteIntegerAttribute(h, 0, 0, 1);
    DBFWriteStringAttribute(h, 0, 1, "M\xFCller");  // Latin-1, as the file says nothing else
    char date[] = "20230115";
    DBFWriteAttributeDirectly(h, 0, 2, date);
    DBFWriteIntegerAttribute(h, 1, 0, 2);
    // The second record leaves name and date null, and both must arrive as nulls, not as an empty
    // text or some default date.
    DBFWriteNULLAttribute(h, 1, 1);
    DBFWriteNULLAttribute(h, 1, 2);
    DBFClose(h);
  }
  // It has the right extension but no dBASE header, and the list below must leave it out without
  // spoiling the other two.
  tltest::WriteFile(folder + QStringLiteral("/broken.dbf"), "not a dbase file");
  auto d = Dialog("dBASE");
  d->txtPath->setText(folder);
  EXPECT_EQ(Texts(d->lstTables), (QStringList{QStringLiteral("orders"), QStringLiteral("vendors")}));
  d->cmdImport->click();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(Rows(QStringLiteral("SELECT ID, NAME, Format(SINCE, 'yyyy-mm-dd') FROM vendors ORDER BY ID")),
            (QStringList{QStringLiteral("1|M\u00fcller|2023-01-15"), QStringLiteral("2|<null>|<null>")}));
  EXPECT_TRUE(tl::svTableExists(conn_, QStringLiteral("orders")));
  // Two tables at six lines each.
  EXPECT_EQ(recorded.size(), 12);
}

TEST_F(ImportISAMDialogTest, AccessKindTakesAWorkingDatabaseAndRefusesWhatIsMissing) {
  const QString other = tltest::FreshDir(QStringLiteral("mdb")) + QStringLiteral("/other.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(other).ok());
  {
    auto c = tl::svOpenDB(other);
    ASSERT_TRUE(tl::svExecCmd(c, QStringLiteral("CREATE TABLE Staff (Id INTEGER, Name TEXT)")));
    ASSERT_TRUE(tl::svExecCmd(c, QStringLiteral("INSERT INTO Staff VALUES (3, 'Kim')")));
    // Closed before the dialog is given the same file, so the import reads a finished database
    // that nothing else here holds open.
    tl::svCloseDB(c);
  }
  auto d = Dialog("MDB");
  d->txtPath->setText(tltest::FreshDir() + QStringLiteral("/missing.mdb"));
  EXPECT_EQ(d->lstTables->count(), 0);
  d->cmdImport->click();
  // The count covers both setting the missing path and pressing the button, so the two steps
  // together give a single message.
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(messages_.calls[0].prompt.startsWith(QLatin1String("Unable to locate ")));

  // The refusal left the dialog usable: the same one takes a new path and fills its list again.
  d->txtPath->setText(other);
  EXPECT_EQ(Texts(d->lstTables), QStringList{QStringLiteral("Staff")});
  d->cmdClearAllColumns->click();
  d->cmdImport->click();
  // The last call is read because the message about the missing file is still in the list.
  EXPECT_EQ(messages_.calls.back().prompt, QStringLiteral("No columns are selected for Staff"));
  d->cmdSelectAllColumns->click();
  d->cmdImport->click();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(Rows(QStringLiteral("SELECT Id, Name FROM Staff")), QStringList{QStringLiteral("3|Kim")});
}

TEST_F(ImportISAMDialogTest, ADbaseHeaderClaimingMoreRecordsThanTheFileHoldsLoadsWhatIsThere) {
  const QString folder = tltest::FreshDir(QStringLiteral("dbfcut"));
  const QString path = folder + QStringLiteral("/cut.dbf");
  DBFHandle h = DBFCreate(QFile::encodeName(path).constData());
  ASSERT_NE(h, nullptr);
  DBFAddField(h, "N", FTInteger, 6, 0);
  for (int i = 0; i < 3; ++i) DBFWriteIntegerAttribute(h, i, 0, i + 1);
  DBFClose(h);
  // The header's record count (bytes 4 to 7) says two thousand million.
  QFile f(path);
  // ReadWrite keeps the existing contents; opening for writing alone would truncate the file and
  // lose the three records.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(4);
  // The count is stored lowest byte first, so these bytes read 0x7FFFFFFF, or 2147483647, the
  // largest signed 32-bit number. Only three records follow.
  const char count[4] = {'\xFF', '\xFF', '\xFF', '\x7F'};
  f.write(count, 4);
  f.close();
  auto d = Dialog("dBASE");
  d->txtPath->setText(folder);
  ASSERT_EQ(Texts(d->lstTables), QStringList{QStringLiteral("cut")});
  d->cmdImport->click();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  // Exactly 1, 2 and 3 come back: the import neither fails on the claimed count nor adds rows for
  // records that are not there.
  EXPECT_EQ(Rows(QStringLiteral("SELECT N FROM cut ORDER BY N")), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

}  // namespace
