// The files the program writes and reads keep their numbers in machine form (a point, no
// grouping) in every session: each writer and reader runs in an English, a German and a French
// session (the French one groups with a narrow no-break space), and what one session writes reads
// back the same in the others. Other programs read the files too: Python's csv module, openpyxl
// and shapelib's reader.
#include "importexport/DbaseProvider.h"
#include "importexport/ExportTables.h"
#include "importexport/ImportCSV.h"
#include "importexport/ImportODBC.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/Settings.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include "support/SessionLocale.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <shapefil.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using tl::Variant;

const char* const kFileSessions[] = {"en_US", "de_DE", "fr_FR"};

// The amounts of every case: a fraction, grouping territory, a negative, more digits than a
// session's default shows, and small ones.
const double kAmounts[] = {1.5, 1234.75, -0.25, 1234567.125, 0.3, 0.001};

class SessionMachineFiles : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    locale_ = std::make_unique<tltest::SessionLocale>(GetParam());
    ASSERT_TRUE(locale_->valid()) << GetParam() << " is not generated (scripts/install-deps.sh)";
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    tl::SetExportNamePrompt({});
    tl::AnalysisOutputHooks hooks;
    hooks.keepTable = [](const QString&) {};
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    dir_ = tltest::FreshDir(QStringLiteral("machine-") + QString::fromLatin1(GetParam()));
    path_ = dir_ + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_);
    ASSERT_TRUE(tl::svExecCmd(conn_, QStringLiteral("CREATE TABLE Ledger (Id INTEGER, Amount DOUBLE, Note VARCHAR(20))")));
    int id = 0;
    for (double a : kAmounts) {
      ++id;
      // Bound, so that the test's own SQL does not depend on a number's text.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(QFile::encodeName(path_).constData(), &db), SQLITE_OK);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO Ledger VALUES (?, ?, 'x')", -1, &st, nullptr);
      sqlite3_bind_int(st, 1, id);
      sqlite3_bind_double(st, 2, a);
      EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
    tl::ResultTableName.clear();
  }
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetExportNamePrompt({});
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
    locale_.reset();
  }
  // The Amount column of a table, in Id order, as the connection gives the values.
  std::vector<Variant> Amounts(const QString& table, const QString& column = QStringLiteral("Amount")) {
    std::vector<Variant> out;
    auto rs = tl::svOpenRs(conn_, QStringLiteral("SELECT [%1] FROM [%2] ORDER BY [Id]").arg(column, table),
                           QStringLiteral("ForwardReadOnly"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    if (!rs) return out;
    for (; !rs->IsEOF(); rs->MoveNext()) out.push_back(rs->Value(0));
    tl::svCloseRS(rs);
    return out;
  }
  void ExpectAmounts(const std::vector<Variant>& got, const char* what) {
    ASSERT_EQ(got.size(), std::size(kAmounts)) << what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(got[i].IsNumber()) << what << " row " << i << ": " << got[i].ToString().toStdString();
      EXPECT_EQ(got[i].ToDouble(), kAmounts[i]) << what << " row " << i;
    }
  }
  static QString Python(const QString& script, const QStringList& args) { return tltest::RunPython(script, args); }

  std::unique_ptr<tltest::SessionLocale> locale_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  std::shared_ptr<tl::ado::Connection> conn_;
  QString dir_, path_;
};

// The reporter's file: Id,Amount with 1,1.5 / 2,1234.75 / 3,-0.25 makes a number column holding
// exactly those values; a file whose numbers show a decimal comma (semicolon delimited) is read in
// that form, in every session.
TEST_P(SessionMachineFiles, DelimitedImportReadsEachFileInTheNumberFormItShows) {
  // Our own reader follows no locale: right also when the C library's numbers are the session's.
  tltest::SessionLocale numbersToo(GetParam(), /*numericToo=*/true);
  const QString csv = tltest::WriteFile(dir_ + QStringLiteral("/amounts.csv"), "Id,Amount\r\n1,1.5\r\n2,1234.75\r\n3,-0.25\r\n");
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, csv, QStringLiteral("Comma"), true, true)) << tl::LastErrorText.toStdString();
  const std::vector<Variant> got = Amounts(tl::ResultTableName);
  ASSERT_EQ(got.size(), 3u);
  const double expected[] = {1.5, 1234.75, -0.25};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(got[i].IsNumber()) << i;
    EXPECT_EQ(got[i].ToDouble(), expected[i]) << i;
  }

  const QString semi = tltest::WriteFile(dir_ + QStringLiteral("/komma.csv"), "Id;Betrag\r\n1;1,5\r\n2;1.234,75\r\n3;-0,25\r\n");
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, semi, QStringLiteral(";"), true, true)) << tl::LastErrorText.toStdString();
  const std::vector<Variant> comma = Amounts(tl::ResultTableName, QStringLiteral("Betrag"));
  ASSERT_EQ(comma.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(comma[i].IsNumber()) << i << ": " << comma[i].ToString().toStdString();
    EXPECT_EQ(comma[i].ToDouble(), expected[i]) << i;
  }
}

// Each export writes the point form, other programs read it, and the program's own readers give
// the same values back.
TEST_P(SessionMachineFiles, ExportsWriteThePointFormAndReadBackTheSame) {
  // Delimited text: bytes, Python's csv module, and our own import.
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger.csv"), dir_, QStringLiteral("Text")))
      << tl::LastErrorText.toStdString();
  const QByteArray csv = tltest::ReadFile(dir_ + QStringLiteral("/Ledger.csv"));
  EXPECT_TRUE(csv.contains("1,1.5,") && csv.contains("2,1234.75,") && csv.contains("3,-0.25,") && csv.contains("4,1234567.125,"))
      << csv.toStdString();
  EXPECT_EQ(Python(QStringLiteral("import csv,sys\nprint([float(r[1]) for r in list(csv.reader(open(sys.argv[1])))[1:]])"),
                   {dir_ + QStringLiteral("/Ledger.csv")}),
            QStringLiteral("[1.5, 1234.75, -0.25, 1234567.125, 0.3, 0.001]"));
  ASSERT_TRUE(tl::ImportCSVTableEngine(conn_, path_, dir_ + QStringLiteral("/Ledger.csv"), QStringLiteral("Comma"), true, true))
      << tl::LastErrorText.toStdString();
  ExpectAmounts(Amounts(tl::ResultTableName), "delimited round trip");

  // Workbook: openpyxl reads numbers (no "invalid literal" or "expected float"), and the
  // program's workbook reader gives them back as numbers.
  const QString book = dir_ + QStringLiteral("/book.xlsx");
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger"), book, QStringLiteral("Excel 2007")))
      << tl::LastErrorText.toStdString();
  EXPECT_EQ(Python(QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1])['Ledger']\n"
                                  "print([r[1] for r in ws.iter_rows(min_row=2, values_only=True)])"),
                   {book}),
            QStringLiteral("[1.5, 1234.75, -0.25, 1234567.125, 0.3, 0.001]"));
  {
    auto wb = tl::svOpenDB(QString(), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + book +
                                          QStringLiteral(";Extended Properties=\"Excel 12.0 Xml;HDR=Yes\""));
    ASSERT_TRUE(wb) << tl::LastErrorText.toStdString();
    auto rs = tl::svOpenRs(wb, QStringLiteral("SELECT [Amount] FROM [Ledger$]"), QStringLiteral("ForwardReadOnly"));
    ASSERT_TRUE(rs) << tl::LastErrorText.toStdString();
    std::vector<Variant> got;
    for (; !rs->IsEOF(); rs->MoveNext()) got.push_back(rs->Value(0));
    tl::svCloseRS(rs);
    tl::svCloseDB(wb);
    ExpectAmounts(got, "workbook round trip");
  }

  // dBASE: shapelib's reader, and our import.
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("Ledger.dbf"), dir_, QStringLiteral("dBase IV")))
      << tl::LastErrorText.toStdString();
  const QByteArray dbf = tltest::ReadFile(dir_ + QStringLiteral("/Ledger.dbf"));
  EXPECT_TRUE(dbf.contains("1.500000")) << "the number field is written with a point";
  EXPECT_FALSE(dbf.contains("1,500000"));
  {
    DBFHandle h = DBFOpen(QFile::encodeName(dir_ + QStringLiteral("/Ledger.dbf")).constData(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFReadDoubleAttribute(h, 0, 1), 1.5);
    EXPECT_EQ(DBFReadDoubleAttribute(h, 2, 1), -0.25);
    DBFClose(h);
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    QString why;
    ASSERT_TRUE(tl::LoadDbaseFileIntoSqlite(db, dir_ + QStringLiteral("/Ledger.dbf"), QStringLiteral("t"), &why)) << why.toStdString();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT Amount, typeof(Amount) FROM t ORDER BY Id", -1, &st, nullptr);
    const double kept[] = {1.5, 1234.75, -0.25, 1234567.125, 0.3, 0.001};
    for (double k : kept) {
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
      EXPECT_EQ(sqlite3_column_double(st, 0), k);
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "real");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }

  // SQL scripts: the numbers of the INSERT lines, and no decimal comma anywhere in them.
  const QString script = dir_ + QStringLiteral("/ledger.sql");
  ASSERT_TRUE(tl::ExportTableToISAM(conn_, QStringLiteral("Ledger"), QStringLiteral("L"), script, QStringLiteral("mySQL")));
  const QString sql = QString::fromUtf8(tltest::ReadFile(script));
  for (const char* n : {"= 1,`Amount` = 1.5,", "= 2,`Amount` = 1234.75,", "= 3,`Amount` = -0.25,", "= 4,`Amount` = 1234567.125,",
                        "= 5,`Amount` = 0.3,", "= 6,`Amount` = 0.001,"})
    EXPECT_TRUE(sql.contains(QString::fromLatin1(n))) << n << "\n" << sql.toStdString();
}

// Every numeric field of a dBASE file is read by one rule, with or without decimals in its
// definition: a point, or one comma (a file written where the C library wrote the session's
// decimal comma). A value that is no number that way, or beyond a double's range, is Null, never
// 0 or Infinity, and the import counts it in its message. A field without decimals that holds a
// fraction becomes a double column.
TEST_P(SessionMachineFiles, DbaseImportReadsEveryNumericFieldByOneRule) {
  const QString folder = dir_ + QStringLiteral("/dbf");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/comma.dbf");
  DBFHandle h = DBFCreate(QFile::encodeName(path).constData());
  ASSERT_NE(h, nullptr);
  DBFAddField(h, "Id", FTInteger, 5, 0);
  DBFAddField(h, "Amount", FTDouble, 12, 3);
  DBFAddField(h, "Small", FTInteger, 5, 0);
  DBFAddField(h, "Whole", FTInteger, 6, 0);
  struct Row {
    const char* amount;
    const char* small;
    const char* whole;
    // quote() of what is stored
    const char* amountStored;
    const char* smallStored;
    const char* wholeStored;
  } rows[] = {
      {"1.500", "1,5", "12", "1.5", "1.5", "12"},
      {"1,500", "12.5", "-3", "1.5", "12.5", "-3"},
      {"-0,250", "1e5", "1,0", "-0.25", "100000.0", "1"},
      {"x", "1 234", "x", "NULL", "NULL", "NULL"},
      {"1e400", "abc", "", "NULL", "NULL", "NULL"},
      {"1e5", "7", "40", "100000.0", "7.0", "40"},
  };
  int r = 0;
  for (const Row& row : rows) {
    DBFWriteIntegerAttribute(h, r, 0, r + 1);
    int field = 1;
    for (const char* v : {row.amount, row.small, row.whole}) {
      QByteArray written(v);
      if (written.isEmpty()) DBFWriteNULLAttribute(h, r, field);
      else DBFWriteAttributeDirectly(h, r, field, written.data());
      ++field;
    }
    ++r;
  }
  DBFClose(h);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  QString why;
  tl::DbaseRefusedValues refused;
  ASSERT_TRUE(tl::LoadDbaseFileIntoSqlite(db, path, QStringLiteral("t"), &why, &refused)) << why.toStdString();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT quote(Amount), quote(Small), quote(Whole) FROM t ORDER BY Id", -1, &st, nullptr);
  for (const Row& row : rows) {
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), row.amountStored) << row.amount;
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), row.smallStored) << row.small;
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), row.wholeStored) << row.whole;
  }
  sqlite3_finalize(st);
  // The declared types: a field without decimals holding a fraction is a double.
  sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info('t')", -1, &st, nullptr);
  QStringList types;
  while (sqlite3_step(st) == SQLITE_ROW)
    types << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + QLatin1Char(' ') +
                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(types, (QStringList{QStringLiteral("Id INTEGER"), QStringLiteral("Amount DOUBLE"), QStringLiteral("Small DOUBLE"),
                                QStringLiteral("Whole INTEGER")}));
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0].field, QStringLiteral("Amount"));
  EXPECT_EQ(refused[0].values, 2);
  EXPECT_EQ(refused[1].field, QStringLiteral("Small"));
  EXPECT_EQ(refused[1].values, 2);
  EXPECT_EQ(refused[2].field, QStringLiteral("Whole"));
  EXPECT_EQ(refused[2].values, 1);

  // The import: the same values in the new table, and a message that counts the Nulls.
  messages_.calls.clear();
  const long long imported = tl::ImportODBCTableEngine(
      conn_, QStringLiteral("Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=") + folder, QStringLiteral("comma"),
      QStringLiteral("Id, Amount, Small, Whole"), QString());
  ASSERT_EQ(imported, 6) << tl::LastErrorText.toStdString();
  const std::vector<Variant> small = Amounts(tl::ResultTableName, QStringLiteral("Small"));
  ASSERT_EQ(small.size(), 6u);
  EXPECT_EQ(small[0].ToDouble(), 1.5);
  EXPECT_TRUE(small[3].IsNull());
  QStringList shown;
  for (const auto& c : messages_.calls) shown << c.prompt;
  EXPECT_EQ(shown, QStringList{tl::ResultTableName +
                               QStringLiteral(": values that are not numbers were imported as Null: 2 of [Amount], 2 of [Small], "
                                              "1 of [Whole].")});
}

// Settings and recorded macro lines are machine text too.
TEST_P(SessionMachineFiles, SettingsAndMacroLinesKeepThePoint) {
  for (const auto& [value, text] : std::vector<std::pair<Variant, const char*>>{
           {Variant(2.5), "2.5"}, {Variant(1234.75), "1234.75"}, {Variant(-0.25), "-0.25"},
           {Variant(6.0), "6"}, {Variant(1.0 / 3), "0.333333333333333"}, {Variant(1.5f), "1.5"},
           {Variant(tl::Currency::FromDouble(12.5)), "12.5"}}) {
    EXPECT_EQ(tl::SettingText(value), QString::fromLatin1(text)) << text;
    ASSERT_TRUE(tl::WriteSetting(QStringLiteral("MachineNumbers"), QStringLiteral("Value"), value));
    EXPECT_EQ(tl::ReadSetting(QStringLiteral("MachineNumbers"), QStringLiteral("Value"), Variant(), true).ToDouble(),
              std::strtod(text, nullptr)) << text;
    EXPECT_EQ(tl::ReadSetting(QStringLiteral("MachineNumbers"), QStringLiteral("Value"), Variant(), false).ToString(),
              QString::fromLatin1(text)) << text;
  }
  // A number a user typed goes into a recorded line bare when it reads back the same.
  EXPECT_EQ(tl::ScriptLiteral(QStringLiteral("0.5")), QStringLiteral("0.5"));
  EXPECT_EQ(tl::ScriptLiteral(QStringLiteral("1234.75")), QStringLiteral("1234.75"));
  EXPECT_EQ(tl::ScriptLiteral(QStringLiteral("0,5")), QStringLiteral("\"0,5\""));
  EXPECT_EQ(tl::ScriptLiteral(QStringLiteral("1.50")), QStringLiteral("\"1.50\""));
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionMachineFiles, ::testing::ValuesIn(kFileSessions),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
