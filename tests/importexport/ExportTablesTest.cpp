// The table exports read back by other programs: CSV by Python's csv module, workbooks by
// openpyxl, dBASE files by shapelib's own reader, working databases by sqlite3, and the MySQL
// script run by the mariadb client on the test server.
#include "importexport/DbaseProvider.h"
#include "importexport/ExportTables.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/TextOutput.h"
#include "data/ado/SqliteProvider.h"
#include "excel/WorkbookSaves.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QThread>

#include <shapefil.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Runs the table exports against a small SQLite database and checks what they wrote with
// independent readers. For each fixture test SetUp opens conn_ on a new database holding Ledger
// and Empty1 and names an output folder in out_; the test then calls ExportTableToISAM and reads
// the file back. Outcomes arrive through the return value, the process-wide LastErrorNumber and
// LastErrorText, and the recording sinks, which also let a test press Cancel. Sinks and name
// prompt are process-wide, so TearDown has to restore them. The last two tests need no fixture:
// one checks name helpers, the other loads a dBASE file into SQLite.
class ExportTablesTest : public ::testing::Test {
 protected:
  // The sinks are swapped before the first assertion: GoogleTest runs TearDown even when SetUp
  // stops half-way, and by then both previous pointers must hold what TearDown puts back.
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    tl::SetExportNamePrompt({});
    const QString path = tltest::FreshDir(QStringLiteral("export")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn_ = tl::svOpenDB(path);
    ASSERT_TRUE(conn_);
    // Texts with every character a writer could drop or mangle; a Null in every column kind.
    ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("CREATE TABLE Ledger (Id INTEGER, Name VARCHAR(50), Amount DOUBLE, "
                                                    "Booked DATETIME, Memo TEXT)")))
        << tl::LastErrorText.toStdString();
    // Written in the Access dialect that svExecCmd takes: # around a date, & to join texts,
    // Chr(13) & Chr(10) for a line break. With the doubled apostrophe undone, the row holds
    // exactly kName and kMemo, so a change here must be made there too.
    ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("INSERT INTO Ledger VALUES (1, 'O''Brien \"Q\" [x] \\ back', 12.5, "
                                                    "#2024-03-05 13:45:00#, 'line1' & Chr(13) & Chr(10) & 'line2, ;')")))
        << tl::LastErrorText.toStdString();
    ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("INSERT INTO Ledger VALUES (2, Null, Null, Null, Null)")));
    // One column and no rows: the edge cases for separators between columns and for exports whose
    // row loop never runs.
    ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("CREATE TABLE Empty1 (OnlyCol INTEGER)")));
    out_ = tltest::FreshDir(QStringLiteral("out"));
  }
  void TearDown() override {
    // conn_ is null when SetUp failed before or while opening the database.
    if (conn_) tl::svCloseDB(conn_);
    // A test's prompt may capture its own locals by reference, as the workbook test's does with
    // its counter, so it must not outlive the test.
    tl::SetExportNamePrompt({});
    // The sinks are members of this fixture: left installed, they would dangle once it is
    // destroyed.
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  // Runs python3 with a script; its standard output.
  static QString Python(const QString& script, const QStringList& args) {
    QProcess p;
    // The distribution's interpreter, which python3-openpyxl installs for.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    // With -c, Python puts the arguments after the script into sys.argv from index 1, so the first
    // of args is sys.argv[1] in the scripts below.
    p.start(python, QStringList{QStringLiteral("-c"), script} + args);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a QString. After a failure the caller still gets whatever
    // was printed, and its own comparison fails too.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  // Plays the status window: bCancel is a Cancel already pressed, while polls and cancelAtPoll let
  // a test have it pressed at a chosen look.
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  std::shared_ptr<tl::ado::Connection> conn_;
  QString out_;
};

// Ledger's first row as a reader should see it, after SQL's quoting is undone. The comma,
// semicolon and line break would split a field or a record if a writer left them unquoted.
const QString kMemo = QStringLiteral("line1\r\nline2, ;");
const QString kName = QStringLiteral("O'Brien \"Q\" [x] \\ back");

TEST_F(ExportTablesTest, CsvReadBackByPython) {
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger.csv"), out_, QStringLiteral("Text")))
      << tl::LastErrorText.toStdString();
  // newline='' stops Python from translating line ends, so the CR LF inside the quoted Memo
  // reaches the csv module unchanged; without it the text would come back with a bare LF.
  const QString json = Python(QStringLiteral("import csv,json,sys\n"
                                             "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))"),
                              {out_ + QStringLiteral("/Ledger.csv")});
  // JSON inside a C++ literal, so a backslash is escaped twice: the single one in the name is two
  // in the JSON and four here. CSV has no Null, so the second row reads as empty texts. The last
  // line end is print's.
  const QString expected = QStringLiteral("[[\"Id\", \"Name\", \"Amount\", \"Booked\", \"Memo\"], [\"1\", \"O'Brien \\\"Q\\\" [x] \\\\ back\", "
                                          "\"12.5\", \"2024-03-05 13:45:00\", \"line1\\r\\nline2, ;\"], [\"2\", \"\", \"\", \"\", \"\"]]\n");
  EXPECT_EQ(json, expected);
}

TEST_F(ExportTablesTest, WorkbookSheetsReadBackByOpenpyxlWithOtherSheetsKept) {
  const QString book = out_ + QStringLiteral("/book.xlsx");
  // The workbook is made by openpyxl, so the export has to add its sheet to a file it did not
  // write itself.
  Python(QStringLiteral("import openpyxl,sys\nwb=openpyxl.Workbook()\nws=wb.active\nws.title='Notes'\nws['A1']='kept'\nws['B2']=42\n"
                        "wb.save(sys.argv[1])"),
         {book});
  // For a workbook the target is the file and the new name is the sheet; for CSV, HTML and dBASE
  // the target is a folder and the new name is the file.
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger"), book, QStringLiteral("Excel 2007")))
      << tl::LastErrorText.toStdString();
  // This openpyxl leaves the workbook escape of a CR (_x000D_) as it stands: decoded here.
  const QString text = Python(QStringLiteral("import openpyxl,sys\nwb=openpyxl.load_workbook(sys.argv[1])\n"
                                             "for ws in wb.worksheets:\n"
                                             "  print(ws.title)\n"
                                             "  for r in ws.iter_rows(values_only=True):\n"
                                             "    print(repr(tuple(v.replace('_x000D_', '\\r') if isinstance(v, str) else v for v in r)))"),
                              {book});
  // openpyxl pads rows to the sheet's used area: cells A1 and B2 make a two by two block, hence
  // the None values around 'kept' and 42.
  EXPECT_EQ(text.toStdString(), std::string("Notes\n('kept', None)\n(None, 42)\nLedger\n('Id', 'Name', 'Amount', 'Booked', 'Memo')\n"
                                 "(1, 'O\\'Brien \"Q\" [x] \\\\ back', 12.5, datetime.datetime(2024, 3, 5, 13, 45), "
                                 "'line1\\r\\nline2, ;')\n(2, None, None, None, None)\n"));
  // The same sheet again: the name is asked for; Cancel skips, an answer writes under it.
  int asked = 0;
  // An empty optional stands for Cancel, a text for the name to use. The first call cancels and
  // the second answers Ledger2, so the sheet list at the end must show one new sheet, not two.
  tl::SetExportNamePrompt([&](const QString& prompt, const QString& def) -> std::optional<QString> {
    ++asked;
    EXPECT_TRUE(prompt.startsWith(QLatin1String("Ledger already exists")));
    EXPECT_EQ(def, QStringLiteral("Ledger"));
    return asked == 1 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("Ledger2"));
  });
  EXPECT_FALSE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger"), book, QStringLiteral("Excel 2007")));
  EXPECT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger"), book, QStringLiteral("Excel 2007")));
  EXPECT_EQ(Python(QStringLiteral("import openpyxl,sys\nprint(openpyxl.load_workbook(sys.argv[1]).sheetnames)"), {book}).toStdString(),
            std::string("['Notes', 'Ledger', 'Ledger2']\n"));
}

TEST_F(ExportTablesTest, DbaseFileReadBackByShapelib) {
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger.dbf"), out_, QStringLiteral("dBase IV")))
      << tl::LastErrorText.toStdString();
  DBFHandle h = DBFOpen(QFile::encodeName(out_ + QStringLiteral("/Ledger.dbf")).constData(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DBFGetRecordCount(h), 2);
  ASSERT_EQ(DBFGetFieldCount(h), 5);
  // DBFGetFieldInfo copies up to 11 characters and a terminating zero, so the buffer needs 12
  // bytes.
  char name[12] = {0};
  DBFGetFieldInfo(h, 3, name, nullptr, nullptr);
  EXPECT_STREQ(name, "Booked");
  EXPECT_EQ(DBFReadIntegerAttribute(h, 0, 0), 1);
  EXPECT_EQ(QString::fromLatin1(DBFReadStringAttribute(h, 0, 1)), kName);
  EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 0, 2), 12.5);
  // A dBASE date field holds eight digits and no time, so the 13:45 of Booked is not in the file.
  EXPECT_STREQ(DBFReadStringAttribute(h, 0, 3), "20240305");
  // Record 1 is the row of Nulls. The loop starts at field 1 because field 0 is its Id, which has
  // the value 2.
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(DBFIsAttributeNULL(h, 1, i)) << i;
  DBFClose(h);
  // Exactly one file: neither a separate memo file nor a work file may be left beside the table.
  EXPECT_EQ(QDir(out_).entryList(QDir::Files), QStringList{QStringLiteral("Ledger.dbf")});

  // The spreadsheet program reads it too (its dBASE driver: libreoffice-base-drivers).
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  // Under CI a missing soffice fails the test, so the check cannot drop out unnoticed; elsewhere
  // the test is reported as skipped, although the shapelib checks above have already run.
  if (soffice.isEmpty()) {
    if (qgetenv("CI") == "true") FAIL() << "soffice is required under CI";
    GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  }
  const QString work = tltest::FreshDir(QStringLiteral("lo"));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), work);
  // The file reads the same in every session; the CSV it is converted to is written in the
  // spreadsheet program's locale, which the expected texts are in.
  env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
  p.setProcessEnvironment(env);
  // A profile of its own keeps the user's settings out of the result, and keeps a soffice that is
  // already open on the usual profile from taking over the request.
  p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + work + QStringLiteral("/profile"),
                    QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                    work, out_ + QStringLiteral("/Ledger.dbf")});
  ASSERT_TRUE(p.waitForFinished(180000));
  const QString csv = QString::fromUtf8(tltest::ReadFile(work + QStringLiteral("/Ledger.csv")));
  ASSERT_FALSE(csv.isEmpty()) << p.readAllStandardError().toStdString();
  // The spreadsheet program puts each field's type, width and decimals in its heading:
  // Amount,N,19,6 is a number 19 wide with six decimals, and Name,C,50 keeps the 50 of
  // VARCHAR(50). Headings holding commas come out quoted.
  EXPECT_TRUE(csv.startsWith(QLatin1String("\"Id,N,11,0\",\"Name,C,50\",\"Amount,N,19,6\",\"Booked,D\""))) << csv.toStdString();
  EXPECT_TRUE(csv.contains(QLatin1String("1,\"O'Brien \"\"Q\"\" [x] \\ back\",12.5"))) << csv.toStdString();
  // 5 March 2024 in the short form of en_US; another locale would order the parts differently,
  // which is why the environment above is fixed.
  EXPECT_TRUE(csv.contains(QLatin1String("03/05/24"))) << csv.toStdString();
}

TEST_F(ExportTablesTest, HtmlAndWorkingDatabase) {
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger.html"), out_, QStringLiteral("HTML Export")));
  const QString html = QString::fromUtf8(tltest::ReadFile(out_ + QStringLiteral("/Ledger.html")));
  // The double quotes become entities, while the apostrophe, brackets and backslash stand as they
  // are.
  EXPECT_TRUE(html.contains(QLatin1String("<td>O'Brien &quot;Q&quot; [x] \\ back</td>"))) << html.toStdString();

  const QString db = out_ + QStringLiteral("/other.db");
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger Copy"), db, QStringLiteral("Tallomir Database")))
      << tl::LastErrorText.toStdString();
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT Id, Name, Amount, Memo IS NULL FROM [Ledger Copy] ORDER BY Id")});
  ASSERT_TRUE(p.waitForFinished(30000));
  // The sqlite3 client separates columns with | and prints Null as nothing, so 2|||1 is Id 2, two
  // Nulls and a true IS NULL. Memo is asked about only in that way, since its line break would
  // split the output.
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("1|") + kName + QStringLiteral("|12.5|0\n2|||1\n"));
}

TEST_F(ExportTablesTest, FormatsThatDoNotExistAndSourcesThatCannotBeRead) {
  struct Case {
    const char* table;
    const char* format;
    const char* message;
  } cases[] = {
      {"Ledger", "mysql", "Could not find installable ISAM"},  // letter case decides a script target
      {"Ledger", "Paradox", "Could not find installable ISAM"},
      {"NoSuchTable", "Text", "Unable to open NoSuchTable"},
      {"NoSuchTable", "mySQL", "Unable to open NoSuchTable"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the message looked at below comes from this export and not
    // from the one before.
    messages_.calls.clear();
    // The script format writes to a named file, the other formats here are given the folder.
    const QString target = QString::fromUtf8(c.format) == QLatin1String("mySQL") ? out_ + QStringLiteral("/s.sql") : out_;
    EXPECT_FALSE(tl::ExportTableToISAM(conn_, QString::fromUtf8(c.table), QStringLiteral("x.csv"), target, QString::fromUtf8(c.format)));
    ASSERT_FALSE(messages_.calls.empty()) << c.format;
    EXPECT_TRUE(messages_.calls.back().prompt.contains(QLatin1String(c.message))) << messages_.calls.back().prompt.toStdString();
  }
  // The failed script left an empty file at most.
  EXPECT_EQ(tltest::ReadFile(out_ + QStringLiteral("/s.sql")), QByteArray());
}

// Values whose stored form differs from their declared type (loose typing), whole days, times,
// Yes/No, currency, non-ASCII and invalid UTF-8 texts: the CSV writer gives the same bytes as
// the recordset writer, and the scripts the texts the recordset's values give.
TEST_F(ExportTablesTest, AwkwardValuesWrittenAsTheRecordsetGivesThem) {
  ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("CREATE TABLE Odd (N LONG, T TEXT(20), C CURRENCY, D DATETIME, B YESNO, "
                                                  "R DOUBLE, M MEMO)")));
  // The rows go in through SQLite's own handle, past svExecCmd and its dialect, because SQLite
  // does not hold values to the declared column type: a text such as '7,5' can then sit in a LONG
  // column.
  auto* db = tl::ado::SqliteHandle(*conn_);
  ASSERT_TRUE(db);
  // Numbers in D are days counted from 30 December 1899: 45000 is 2023-03-15, 2 is 1900-01-01, 1
  // is 1899-12-31 and 2958465 is 9999-12-31, with a fraction for the time of day. X'41FF42' and
  // the lone \xff put bytes into M that are not valid UTF-8.
  const char* rows[] = {
      "INSERT INTO Odd VALUES (1, 'plain', 12, 45000, 1, 0.1, 'caf\xc3\xa9 \"q\", x')",
      "INSERT INTO Odd VALUES (-9223372036854775807, 42, 12.3456, 45000.5, 0, 1e20, 'a\\b''c' || char(13) || char(10) || 'd')",
      "INSERT INTO Odd VALUES ('7,5', 'x\"y', '3,4', '2024-02-29 06:07:08', 'yes', 'text', X'41FF42')",
      "INSERT INTO Odd VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
      "INSERT INTO Odd VALUES (2.5, '', -0.0001, 0.25, 2, -1.5e-7, 'bad \xff utf8')",
      "INSERT INTO Odd VALUES (3000000000, 'z', 899999999999999, 2958465.0, 1, 123456789012345678, '')",
      "INSERT INTO Odd VALUES (0, 'w', 0.5, 2, 1, 99999.99999999999, 1.25)",
      "INSERT INTO Odd VALUES (-1, 'v', -7.00005, 1, 1, 0.000012345, 12)",
  };
  for (const char* sql : rows) ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;

  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Odd"), QStringLiteral("odd.csv"), out_, QStringLiteral("Text")))
      << tl::LastErrorText.toStdString();
  // The query has no Order By, so the byte comparison below counts on both writers meeting the
  // rows in the same order.
  auto rs = tl::svOpenRs(conn_, QStringLiteral("Select * From [Odd]"), QStringLiteral("ForwardReadOnly"));
  ASSERT_TRUE(rs);
  ASSERT_TRUE(tl::svRsToTextFile(conn_, rs, out_ + QStringLiteral("/rs.csv"), true, false));
  rs.reset();
  EXPECT_EQ(tltest::ReadFile(out_ + QStringLiteral("/odd.csv")), tltest::ReadFile(out_ + QStringLiteral("/rs.csv")));

  const QString script = out_ + QStringLiteral("/odd.sql");
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Odd"), QStringLiteral("O"), script, QStringLiteral("mySQL")));
  const QString text = QString::fromUtf8(tltest::ReadFile(script));
  // Fragments to be found somewhere in the script. Yes is written as -1 although 1 is stored;
  // doubles keep 15 significant digits, so 99999.99999999999 becomes 100000; currency keeps four
  // decimals, so -7.00005 becomes -7. In texts a backslash and an apostrophe are doubled, and CR
  // LF is written as \r\n escapes.
  const char* expected[] = {
      "Insert Into `O` Set `N` = 1,`T` = 'plain',`C` = 12,`D` = '2023-03-15',`B` = -1,`R` = 0.1,`M` = 'caf\xc3\xa9 \"q\", x';\r\n",
      "`N` = -9223372036854775807,`T` = '42',`C` = 12.3456,",
      "`B` = 0,`R` = 1E+20,`M` = 'a\\\\b''c\\r\\nd';\r\n",
      // Texts in number columns go quoted, or the line would not run.
      "Insert Into `O` Set `N` = '7,5',`T` = 'x\"y',`C` = '3,4',",
      "`R` = 'text',",
      "`N` = NULL,`T` = NULL,`C` = NULL,`D` = NULL,`B` = NULL,`R` = NULL,`M` = NULL;\r\n",
      "`N` = 2.5,`T` = '',`C` = -0.0001,",
      "`M` = 'bad \xef\xbf\xbd utf8';\r\n",
      "`N` = 3000000000,`T` = 'z',`C` = 899999999999999,`D` = '9999-12-31',`B` = -1,`R` = 1.23456789012346E+17,",
      "`C` = 0.5,`D` = '1900-01-01',`B` = -1,`R` = 100000,`M` = '1.25';\r\n",
      "`C` = -7,`D` = '1899-12-31',`B` = -1,`R` = 0.000012345,`M` = '12';\r\n",
  };
  for (const char* e : expected) EXPECT_TRUE(text.contains(QString::fromUtf8(e))) << e << "\n" << text.toStdString();
}

// A Cancel part-way through a table, in every file format: the export fails as cancelled, and
// the target is as it was before, byte for byte (a workbook's other sheets, a script's earlier
// tables, no file where there was none), with no work file left beside it.
TEST_F(ExportTablesTest, ACancelLeavesEveryTargetAsItWas) {
  ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("CREATE TABLE Many (N INTEGER, Label VARCHAR(20))")));
  ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("INSERT INTO Many VALUES (1, 'row')")));
  // Each pass inserts as many rows as the table holds, so 13 passes turn one row into 2^13 = 8192.
  // The table has to be long enough for the export to look for a Cancel three times, or it would
  // finish and the test would fail.
  for (int i = 0; i < 13; ++i) ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("INSERT INTO Many SELECT N + 1, Label FROM Many")));
  struct Case {
    const char* format;
    const char* target;   // the file (or folder) given to the export
    const char* newName;  // the file, sheet or table written
  } cases[] = {
      {"Text", "", "Many.csv"},
      {"HTML Export", "", "Many.html"},
      {"dBase IV", "", "Many.dbf"},
      {"Excel 2007", "/book.xlsx", "Many"},
      {"SQL Server", "/script.sql", "Many"},
      {"mySQL", "/script.sql", "Many"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const QString folder = tltest::FreshDir(QStringLiteral("cancelled"));
    const QString target = folder + QString::fromUtf8(c.target);
    // The export that fills the target first must run to its end, so no Cancel may be left over
    // from the previous format.
    status_.bCancel = false;
    // What the target held: another table written whole before.
    if (*c.target)
      ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger"), target, QString::fromUtf8(c.format)))
          << tl::LastErrorText.toStdString();
    // Hidden files are listed too, so a work file with a leading dot would also show up in the
    // comparison.
    const QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const QByteArray bytesBefore = *c.target ? tltest::ReadFile(target) : QByteArray();
    // Counting starts after the target has been filled, so the third look falls in the export of
    // Many.
    status_.polls = 0;
    status_.cancelAtPoll = 3;
    EXPECT_FALSE(tl::ExportTableToISAM(conn_, QStringLiteral("Many"), QString::fromUtf8(c.newName), *c.target ? target : folder,
                                       QString::fromUtf8(c.format)));
    status_.cancelAtPoll = 0;
    EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled) << tl::LastErrorText.toStdString();
    // A cancelled workbook export may return while its save is still running on another thread and
    // holding a work file; the folder can be compared only once that has ended.
    tl::WaitForWorkbookSaves();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), filesBefore);
    // Formats given a folder had no file before, so for them the comparison of names is the whole
    // check.
    if (!bytesBefore.isEmpty()) EXPECT_EQ(tltest::ReadFile(target), bytesBefore);
  }
}

// A Cancel pressed as the export's window came up, before its first look at the window: however
// short the table (no row at all, or a few written within a tenth of a second of the export
// before), the export reads it before its file is in place, fails as cancelled and leaves no file.
TEST_F(ExportTablesTest, ACancelPressedBeforeTheFirstLookStopsEvenAShortExport) {
  const struct {
    const char* format;
    const char* target;  // the file given to the export, or "" for the folder
    const char* written;
  } cases[] = {
      {"Text", "", "T.csv"},
      {"HTML Export", "", "T.html"},
      {"dBase IV", "", "T.dbf"},
      {"Excel 2007", "/book.xlsx", "T"},
      {"mySQL", "/script.sql", "T"},
  };
  for (const auto& c : cases) {
    // Ledger has two rows and Empty1 none, so a look for the Cancel made only while rows are being
    // written would miss the second table.
    for (const char* table : {"Ledger", "Empty1"}) {
      SCOPED_TRACE(std::string(c.format) + ", " + table);
      // The export just before: the status window's clock starts over with each row it shows.
      const QString before = tltest::FreshDir(QStringLiteral("before"));
      status_.bCancel = false;
      ASSERT_TRUE(tl::ExportTableToISAM(conn_, QString::fromUtf8(table), QString::fromUtf8(c.written),
                                        *c.target ? before + QString::fromUtf8(c.target) : before, QString::fromUtf8(c.format)))
          << tl::LastErrorText.toStdString();
      const QString folder = tltest::FreshDir(QStringLiteral("pressed"));
      // Set before the call rather than through cancelAtPoll, so the very first look already finds
      // it pressed. It is cleared after the call, since the next round begins with an export that
      // must succeed.
      status_.bCancel = true;
      EXPECT_FALSE(tl::ExportTableToISAM(conn_, QString::fromUtf8(table), QString::fromUtf8(c.written),
                                         *c.target ? folder + QString::fromUtf8(c.target) : folder, QString::fromUtf8(c.format)));
      status_.bCancel = false;
      EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled) << tl::LastErrorText.toStdString();
      tl::WaitForWorkbookSaves();
      EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
  }
}

// The Cancel of the status window while the workbook export's save runs on its thread (the save
// is held before the library writes until the Cancel has come): the export ends at once, as
// cancelled; the workbook is as the table before left it, and the work file the save still holds
// goes once the library's call returns.
TEST_F(ExportTablesTest, ACancelWhileTheWorkbookIsSavedLeavesTheWorkbookAsItWas) {
  const QString book = out_ + QStringLiteral("/saved.xlsx");
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger"), book, QStringLiteral("Excel 2007")))
      << tl::LastErrorText.toStdString();
  const QByteArray before = tltest::ReadFile(book);
  // Reports a Cancel from the moment the save hook has begun. The flag is atomic because the hook
  // sets it on the save's thread while the export reads it through Cancelled.
  struct CancelDuringTheSave : tl::RecordingStatusSink {
    std::atomic<bool> saving{false};
    bool Cancelled() override { return RecordingStatusSink::Cancelled() || saving.load(); }
  } sink;
  std::atomic<bool> release{false};
  tl::StatusSink* previous = tl::SetStatusSink(&sink);
  // Holds the save until release is set. The 30 second guard ends the hold if the export waits for
  // the save instead of returning, so the test then fails rather than hangs.
  tl::SetWorkbookSaveHook([&sink, &release] {
    sink.saving = true;
    tltest::UnloadedClock guard;
    guard.start();
    while (!release && guard.elapsed() < 30000) QThread::msleep(5);
  });
  const bool exported =
      tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Again"), book, QStringLiteral("Excel 2007"));
  // Error, file list and running state are taken while the save is still held; after the release
  // they could change. Nothing is asserted until the hook and sink are gone, because an early
  // return would leave both pointing at dead locals.
  const auto error = tl::LastErrorNumber;
  const QStringList whileHeld = QDir(out_).entryList(QDir::Files | QDir::Hidden);
  const bool running = tl::WorkbookSaveRunning();
  // Released before the wait, which would otherwise last until the hook's guard runs out.
  release = true;
  tl::WaitForWorkbookSaves();
  // Removed only after the save has ended, since the hook refers to sink and release on this stack
  // frame.
  tl::SetWorkbookSaveHook({});
  tl::SetStatusSink(previous);
  EXPECT_TRUE(sink.saving.load());
  EXPECT_FALSE(exported);
  EXPECT_EQ(error, tl::ado::err::kCancelled) << tl::LastErrorText.toStdString();
  EXPECT_TRUE(running);
  // The workbook and the work file of the held save; after the release only the workbook may
  // remain.
  ASSERT_EQ(whileHeld.size(), 2) << whileHeld.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(whileHeld.contains(QStringLiteral("saved.xlsx")));
  EXPECT_EQ(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saved.xlsx")});
  EXPECT_EQ(tltest::ReadFile(book), before);
}

TEST_F(ExportTablesTest, SqlServerScriptShape) {
  const QString script = out_ + QStringLiteral("/ss.sql");
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Led ger"), script, QStringLiteral("SQL Server")));
  // The second export goes to the same script and must be added after the first: the text is
  // checked to start with one table and end with the other.
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Empty1"), QStringLiteral("E"), script, QStringLiteral("SQL Server")));
  const QString text = QString::fromUtf8(tltest::ReadFile(script));
  EXPECT_TRUE(text.startsWith(QStringLiteral("\r\nCreate Table [Led ger] (\r\n[Id] ")));
  // Unlike the MySQL script, the line break inside Memo stands as real CR LF characters in the
  // literal. The date is written without its time.
  EXPECT_TRUE(text.contains(QStringLiteral("INSERT INTO [Led ger] ([Id],[Name],[Amount],[Booked],[Memo]) VALUES "
                                           "(1,'O''Brien \"Q\" [x] \\ back',12.5,'20240305','line1\r\nline2, ;');\r\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("VALUES (2,NULL,NULL,NULL,NULL);\r\n")));
  // One column: no trailing comma; no rows: the block and two empty lines only.
  EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nCreate Table [E] (\r\n[OnlyCol] int default 0\r\n);\r\n\r\n\r\n"))) << text.toStdString();
}

TEST_F(ExportTablesTest, MySqlScriptRunByTheMariaDbClient) {
  const QString server = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (server.isEmpty()) GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set (scripts/mariadb-test-server.sh start)";
  // Picks one value out of a KEY=value;KEY=value text, ignoring letter case. The key must stand at
  // the start or right after a semicolon, so it cannot match inside another entry; a missing key
  // gives an empty text.
  auto field = [&](const char* key) {
    return QRegularExpression(QStringLiteral("(?:^|;)%1=([^;]*)").arg(QLatin1String(key)), QRegularExpression::CaseInsensitiveOption)
        .match(server)
        .captured(1);
  };
  // The process number keeps runs that share the server at the same time from using the same
  // table.
  const QString table = QStringLiteral("tl%1_export").arg(QCoreApplication::applicationPid());
  const QString script = out_ + QStringLiteral("/my.sql");
  // The script exists before the export, which has to add to it: the drop must still come first
  // when the client runs the file.
  tltest::WriteFile(script, QStringLiteral("DROP TABLE IF EXISTS `%1`;\r\n").arg(table).toUtf8());
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), table, script, QStringLiteral("mySQL")));
  // The client accepts --no-defaults only as its first option, and the password must follow -p
  // without a space, or the client would ask for it.
  const QStringList base{QStringLiteral("--no-defaults"), QStringLiteral("-h"), field("SERVER"), QStringLiteral("-P"), field("PORT"),
                         QStringLiteral("-u"), field("UID"), QStringLiteral("-p") + field("PWD"), field("DATABASE")};
  QProcess run;
  run.setStandardInputFile(script);
  run.start(QStringLiteral("mariadb"), base);
  ASSERT_TRUE(run.waitForFinished(60000));
  ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  QProcess query;
  // -N leaves out the headings and -B separates columns with tabs. HEX gives the stored bytes
  // themselves, so quotes, backslash and line break are compared without the client's own
  // escaping. The second statement removes the table again.
  query.start(QStringLiteral("mariadb"), base + QStringList{QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("-e"),
                                                             QStringLiteral("SELECT Id, HEX(Name), Amount, Booked, HEX(Memo) FROM `%1` ORDER BY Id; "
                                                                            "DROP TABLE `%1`")
                                                                 .arg(table)});
  ASSERT_TRUE(query.waitForFinished(60000));
  // The MySQL script carries the date alone, so Booked comes back without 13:45.
  EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).toStdString(),
            QStringLiteral("1\t%1\t12.5\t2024-03-05\t%2\n2\tNULL\tNULL\tNULL\tNULL\n")
                .arg(QString::fromLatin1(kName.toUtf8().toHex().toUpper()), QString::fromLatin1(kMemo.toUtf8().toHex().toUpper()))
                .toStdString())
      << query.readAllStandardError().toStdString();
}

TEST(ExportNames, FilterExtensionCleanNameAndMacroLines) {
  struct Case {
    const char* filter;
    const char* ext;
  } cases[] = {{"Text Files (*.txt;*.csv)", "txt"}, {"SQL (*.sql)", "sql"}, {"Odd (all)", ""}, {"None", ""}, {"W (*.)", ""}};
  // The first pattern in the brackets decides, so *.txt;*.csv gives txt; brackets without a
  // pattern, no brackets, and a pattern with nothing after the dot give an empty text.
  for (const Case& c : cases) EXPECT_EQ(tl::FilterExtension(QString::fromUtf8(c.filter)), QString::fromUtf8(c.ext)) << c.filter;
  EXPECT_EQ(tl::CleanExportName(QStringLiteral("a b.c/d\\e-f*g?h")), QStringLiteral("abcdefgh"));
  // A quote inside an argument is doubled, as Basic strings need, and each line but the last of
  // the call ends in the continuation mark.
  EXPECT_EQ(tl::ExportTableMacroLines(QStringLiteral("T \"1\""), QStringLiteral("T1.csv"), QStringLiteral("/o/"), QStringLiteral("Text")),
            (QStringList{QStringLiteral("If Not tlm.ExportTable(\"T \"\"1\"\"\", _"), QStringLiteral("\t\"T1.csv\", _"),
                         QStringLiteral("\t\"/o/\", _"), QStringLiteral("\t\"Text\") Then"), QStringLiteral("\tEndScript"),
                         QStringLiteral("End If")}));
}

}  // namespace

TEST(DbaseRead, RecordCountOfTheHeaderBelievedAsFarAsTheFileHolds) {
  // Six records written by shapelib; the header's count then overwritten.
  const QString dir = tltest::FreshDir(QStringLiteral("dbf"));
  const QString path = dir + QStringLiteral("/six.dbf");
  DBFHandle w = DBFCreate(QFile::encodeName(path).constData());
  ASSERT_NE(w, nullptr);
  // DBFAddField returns the new field's index, 0 for the first, and -1 on failure.
  ASSERT_EQ(DBFAddField(w, "N", FTInteger, 5, 0), 0);
  // Record r holds r + 1, so when the first n records are loaded the largest N is n as well.
  for (int r = 0; r < 6; ++r) ASSERT_TRUE(DBFWriteIntegerAttribute(w, r, 0, r + 1));
  // Closing writes shapelib's header, so it has to come before the count in it is overwritten.
  DBFClose(w);
  struct Case {
    quint32 headerCount;
    long long loaded;
  };
  // The smaller of the header's count and the six records present is loaded: 3 gives 3, 100 gives
  // 6. 0x80000003 and 0xFFFFFFFF would be negative in a signed 32-bit integer and must still give
  // 6.
  const Case cases[] = {{6, 6}, {3, 3}, {0x80000003u, 6}, {0xFFFFFFFFu, 6}, {100, 6}, {0, 0}};
  for (const Case& c : cases) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The record count is the four bytes from offset 4 of a dBASE header, lowest byte first:
    // 0x80000003 is written as 03 00 00 80. The records stay untouched, so one file serves each
    // case.
    f.seek(4);
    const char count[4] = {static_cast<char>(c.headerCount & 0xFF), static_cast<char>((c.headerCount >> 8) & 0xFF),
                           static_cast<char>((c.headerCount >> 16) & 0xFF), static_cast<char>(c.headerCount >> 24)};
    ASSERT_EQ(f.write(count, 4), 4);
    f.close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    QString why;
    ASSERT_TRUE(tl::LoadDbaseFileIntoSqlite(db, path, QStringLiteral("t"), &why)) << why.toStdString();
    sqlite3_stmt* st = nullptr;
    // max over no rows is Null; coalesce makes it 0, so the case of a zero count passes the same
    // two checks.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), coalesce(max(N), 0) FROM t", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), c.loaded) << std::hex << c.headerCount;
    EXPECT_EQ(sqlite3_column_int64(st, 1), c.loaded) << std::hex << c.headerCount;
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
}
