/*
 * Exercises reading Excel workbooks through the ADO-style connection: which connection strings
 * count as workbooks, how sheets become tables with typed columns, what queries return, and how
 * attempts to write are refused. The fixture writes a sample workbook to a fresh folder before
 * each test, and tests that need another shape build their own file. A typical test opens a
 * connection, runs SQL against a sheet named with a trailing $, and compares the collected rows
 * with an expected table in one check. Counts and sums in several tests rest on the same sample
 * rows, so changing the sample means changing those tests too.
 */
#include "data/ado/WorkbookProvider.h"

#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"

#include "WorkbookTestSupport.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tl;
using tl::ado::Connection;

namespace {

using Table = std::vector<std::vector<Variant>>;

Variant Date(int y, int m, int d) { return Variant(OleDate{OleDateFromParts(y, m, d)}); }

// The extended properties contain semicolons themselves, so they are wrapped in quotes; without
// these HDR would be split off as a separate part of the connection string.
QString JetExcel(const QString& path, const char* extended = "Excel 8.0;HDR=Yes") {
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path + QStringLiteral(";Extended Properties=\"") +
         QString::fromUtf8(extended) + QLatin1Char('"');
}

// A failed open is recorded and answered with null, which is why callers assert the result before
// using it.
std::shared_ptr<Connection> Open(const QString& cs) {
  auto c = Connection::Create();
  const ado::AdoError e = c->Open(cs);
  EXPECT_TRUE(e.ok()) << cs.toStdString() << ": " << e.description.toStdString();
  return e.ok() ? c : nullptr;
}

// Copies the rows into plain vectors so that a whole result can be compared at once. A failed
// query also gives an empty table, but the EXPECT has then already marked the test as failed.
Table Query(const std::shared_ptr<Connection>& c, const QString& sql) {
  Table rows;
  std::shared_ptr<ado::Recordset> rs;
  const ado::AdoError e = c->OpenRecordset(sql, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adUseServer, rs);
  EXPECT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
  if (!rs) return rows;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    std::vector<Variant> row;
    for (int i = 0; i < rs->FieldCount(); ++i) row.push_back(rs->Value(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A file that cannot be opened gives an empty array, which no real SHA-256 digest of 32 bytes can
// equal.
QByteArray Digest(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The sample workbook:
//  Sales:  Region | Amount | When | Paid | Code | (no name) | Note.Text, four data rows with a
//          blank row between the second and the third;
//  Empty:  no cells at all;
//  Offset: a table that starts at C3;
//  Long:   one column holding a text longer than 255 characters.
QString WriteSample(const QString& path) {
  return tltest::WriteXlsx(path, [](lxw_workbook* wb) {
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "d mmm yyyy");
    lxw_worksheet* s = workbook_add_worksheet(wb, "Sales");
    // The null entry leaves its header cell unwritten; it is the sixth column, which the provider
    // then names F6.
    const char* names[] = {"Region", "Amount", "When", "Paid", "Code", nullptr, "Note.Text"};
    for (int c = 0; c < 7; ++c)
      if (names[c]) tltest::Text(s, 0, c, names[c]);
    struct Row {
      // Rows count from 0, and row 0 holds the column names.
      int sheetRow;
      const char* region;
      double amount;
      lxw_datetime when;
      bool paid;
      bool codeIsText;
      double code;
      const char* codeText;
    };
    // Row 3 is left out, which makes the blank row inside the table. The amounts add up to 10.5 +
    // 20 + 30.25 - 5 = 55.75, a sum that later tests expect. Code mixes numbers with one text so
    // that its column has to become text.
    const Row rows[] = {{1, "North", 10.5, {2023, 1, 5, 0, 0, 0}, true, false, 101, nullptr},
                        {2, "south", 20, {2023, 2, 1, 0, 0, 0}, false, true, 0, "A7"},
                        {4, "North", 30.25, {2023, 3, 9, 0, 0, 0}, true, false, 1.5, nullptr},
                        {5, "East", -5, {2024, 12, 31, 0, 0, 0}, false, false, 100000000000000000000.0, nullptr}};
    for (const Row& r : rows) {
      tltest::Text(s, r.sheetRow, 0, r.region);
      tltest::Number(s, r.sheetRow, 1, r.amount);
      // The library takes a pointer to a non-const date, so the const row is copied first.
      lxw_datetime when = r.when;
      worksheet_write_datetime(s, static_cast<lxw_row_t>(r.sheetRow), 2, &when, date);
      worksheet_write_boolean(s, static_cast<lxw_row_t>(r.sheetRow), 3, r.paid ? 1 : 0, nullptr);
      if (r.codeIsText) tltest::Text(s, r.sheetRow, 4, r.codeText);
      else tltest::Number(s, r.sheetRow, 4, r.code);
    }
    // This one cell is the whole content of Note.Text; the other rows read as Null there.
    tltest::Text(s, 2, 6, "second");
    // Formatting without values widens nothing.
    worksheet_write_blank(s, 8, 9, date);

    workbook_add_worksheet(wb, "Empty");

    lxw_worksheet* o = workbook_add_worksheet(wb, "Offset");
    // Row 2 and column 2, counted from 0, are cell C3.
    tltest::Text(o, 2, 2, "Key");
    tltest::Text(o, 2, 3, "Value");
    tltest::Text(o, 3, 2, "k1");
    tltest::Number(o, 3, 3, 1);
    tltest::Text(o, 4, 2, "k2");
    tltest::Number(o, 4, 4, 9);  // a value past the last named column gets a name by position

    lxw_worksheet* l = workbook_add_worksheet(wb, "Long");
    tltest::Text(l, 0, 0, "Memo");
    // The length makes Memo a long text column, and reading back a length of 300 shows that the
    // text was not cut.
    tltest::Text(l, 1, 0, QByteArray(300, 'w').constData());
  });
}

class WorkbookProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = WriteSample(tltest::FreshDir(QStringLiteral("wb")) + QStringLiteral("/book.xlsx"));
    ASSERT_FALSE(path_.isEmpty());
  }
  QString path_;
};

}  // namespace

TEST_F(WorkbookProvider, ClaimsTheWorkbookConnectionStringsAndNothingElse) {
  // The copy has the older extension but still holds XML contents, so name and format disagree.
  const QString copyAsXls = QFileInfo(path_).absolutePath() + QStringLiteral("/book.xls");
  ASSERT_TRUE(QFile::copy(path_, copyAsXls));
  const QString db = QFileInfo(path_).absolutePath() + QStringLiteral("/work.db");
  ASSERT_TRUE(ado::CreateSqliteDatabase(db).ok());

  // The file's first bytes decide its format: an XML workbook named .xls opens as well.
  const QString workbooks[] = {
      JetExcel(copyAsXls),
      QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + path_ +
          QStringLiteral(";Extended Properties=\"Excel 12.0 Xml;IMEX=1;HDR=YES;\""),
      path_,
      QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + path_,
  };
  // The last two strings carry no extended properties, so the workbook has to be recognised from
  // the data source.
  for (const QString& cs : workbooks) {
    EXPECT_TRUE(ado::WorkbookProviderFor(cs)) << cs.toStdString();
    auto c = Open(cs);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Property(QStringLiteral("DBMS Name")), Variant("EXCEL"));
    EXPECT_EQ(c->Provider(), QString::fromLatin1(ado::kWorkbookProviderName));
    EXPECT_TRUE(c->IsReadOnly());
    // Four data rows and the blank row between them make five.
    EXPECT_EQ(Query(c, QStringLiteral("SELECT Count(*) FROM [Sales$]")), (Table{{Variant(5)}})) << cs.toStdString();
  }
  const QString others[] = {
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + db,
      db,
      QStringLiteral("DSN=Sales"),
      QStringLiteral("Provider=SQLOLEDB;Data Source=") + path_,
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + QFileInfo(path_).absolutePath() +
          QStringLiteral("/;Extended Properties=\"text;HDR=YES;FMT=Delimited\""),
  };
  // Neither the Jet provider nor a workbook path is enough alone: Jet also serves a database and a
  // text folder here, and the SQLOLEDB string points at the workbook itself.
  for (const QString& cs : others) EXPECT_FALSE(ado::WorkbookProviderFor(cs)) << cs.toStdString();
  auto working = Open(db);
  ASSERT_TRUE(working);
  // The database name tells the two providers apart: a workbook answers EXCEL, the working
  // database MS Jet.
  EXPECT_EQ(working->Property(QStringLiteral("DBMS Name")), Variant("MS Jet"));
}

TEST_F(WorkbookProvider, SheetsAreSystemTablesWhoseColumnTypesComeFromTheirValues) {
  auto c = Open(JetExcel(path_));
  ASSERT_TRUE(c);
  std::vector<ado::CatalogTable> tables;
  ASSERT_TRUE(c->Tables(tables).ok());
  QStringList names;
  for (const auto& t : tables) {
    names << t.name;
    EXPECT_EQ(t.type, QStringLiteral("SYSTEM TABLE"));
    EXPECT_TRUE(t.dateModified.IsDate());
  }
  // The tables come in order of name; in the workbook itself the order is Sales, Empty, Offset,
  // Long.
  EXPECT_EQ(names, (QStringList{"Empty$", "Long$", "Offset$", "Sales$"}));

  struct Col {
    const char* table;
    QStringList names;
    std::vector<int> types;
  };
  // Positions in made-up names count from the table's own first column. Offset starts at C, so its
  // third column is F3 although it is column E of the sheet. A sheet without cells still gets one
  // text column.
  const Col cols[] = {
      // Mixed numbers and texts make a text column; a blank name becomes F + its position; the
      // dot that would read as a qualifier becomes "#".
      {"Sales$", {"Region", "Amount", "When", "Paid", "Code", "F6", "Note#Text"},
       {adVarWChar, adDouble, adDate, adBoolean, adVarWChar, adVarWChar, adVarWChar}},
      {"Empty$", {"F1"}, {adVarWChar}},
      // Whole numbers only make an integer column (an id, a code stays whole); Amount has fractions.
      {"Offset$", {"Key", "Value", "F3"}, {adVarWChar, adInteger, adInteger}},
      {"Long$", {"Memo"}, {adLongVarWChar}},
  };
  // Each sheet is also looked up by itself, a different call from the listing above, and names and
  // types are gathered separately so that a mismatch shows which of the two is wrong.
  for (const Col& col : cols) {
    ado::CatalogTable t;
    ASSERT_TRUE(c->Table(QString::fromUtf8(col.table), t).ok()) << col.table;
    QStringList got;
    std::vector<int> types;
    for (const auto& f : t.columns) {
      got << f.name;
      types.push_back(f.type);
    }
    EXPECT_EQ(got, col.names) << col.table;
    EXPECT_EQ(types, col.types) << col.table;
  }
}

TEST_F(WorkbookProvider, RowsReadAsTheSheetHoldsThem) {
  auto c = Open(JetExcel(path_));
  ASSERT_TRUE(c);
  const Variant null = Variant::Null();
  // In the text column Code the numbers turn into text: 101 becomes "101" and the very large one
  // "1E+20". Amount is a column of doubles, so its whole numbers are expected as 20.0 and -5.0.
  const Table expected = {
      {Variant("North"), Variant(10.5), Date(2023, 1, 5), Variant(true), Variant("101"), null, null},
      {Variant("south"), Variant(20.0), Date(2023, 2, 1), Variant(false), Variant("A7"), null, Variant("second")},
      // The blank sheet row inside the table is a row of Nulls.
      {null, null, null, null, null, null, null},
      {Variant("North"), Variant(30.25), Date(2023, 3, 9), Variant(true), Variant("1.5"), null, null},
      {Variant("East"), Variant(-5.0), Date(2024, 12, 31), Variant(false), Variant("1E+20"), null, null},
  };
  EXPECT_EQ(Query(c, QStringLiteral("SELECT * FROM [Sales$]")), expected);
  // The 9 was written one column to the right of Value, so k2 has Null in Value and the number in
  // the third column.
  EXPECT_EQ(Query(c, QStringLiteral("SELECT * FROM [Offset$]")),
            (Table{{Variant("k1"), Variant(1), null}, {Variant("k2"), null, Variant(9)}}));
  // The sheet has a column but no rows, so the query succeeds and returns nothing.
  EXPECT_TRUE(Query(c, QStringLiteral("SELECT * FROM [Empty$]")).empty());
  EXPECT_EQ(Query(c, QStringLiteral("SELECT Len([Memo]) FROM [Long$]")), (Table{{Variant(300)}}));
}

TEST_F(WorkbookProvider, QueriesAreWrittenInTheProgramsDialect) {
  auto c = Open(JetExcel(path_));
  ASSERT_TRUE(c);
  struct Case {
    const char* sql;
    Table rows;
  };
  // The two North rows add up to 10.5 + 30.25 = 40.75. The date literal is month first, 1
  // February, which leaves one paid row, 9 March; read as 2 January it would also take in 5
  // January and count two.
  const Case cases[] = {
      // Text compares and groups ignoring letter case.
      {"SELECT [Region], Sum([Amount]) AS [Total] FROM [Sales$] WHERE [Region] = 'NORTH' GROUP BY [Region]",
       {{Variant("North"), Variant(40.75)}}},
      {"SELECT Count(*) FROM [Sales$] WHERE [When] >= #2/1/2023# AND [Paid] = True", {{Variant(1)}}},
      {"SELECT TOP 1 [Region] & '-' & [Code] FROM [Sales$] WHERE [Region] Like 's*' ORDER BY [Amount] DESC",
       {{Variant("south-A7")}}},
      {"SELECT [Key] FROM [Offset$] WHERE [F3] Is Null", {{Variant("k1")}}},
  };
  for (const Case& k : cases) EXPECT_EQ(Query(c, QString::fromUtf8(k.sql)), k.rows) << k.sql;
}

TEST_F(WorkbookProvider, WithoutAHeaderRowTheFirstRowIsData) {
  auto c = Open(JetExcel(path_, "Excel 12.0 Xml;IMEX=1;HDR=NO;"));
  ASSERT_TRUE(c);
  ado::CatalogTable t;
  ASSERT_TRUE(c->Table(QStringLiteral("Offset$"), t).ok());
  // The width comes from the widest part of the table, since the name row fills only two of the
  // three columns.
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.columns[0].name, QStringLiteral("F1"));
  EXPECT_EQ(t.columns[1].name, QStringLiteral("F2"));
  // "Value" above the numbers makes the column text; the numbers keep their text form.
  EXPECT_EQ(t.columns[1].type, adVarWChar);
  // The names come back as the first data row. The empty cell beside k2 stays Null in the text
  // column and does not become an empty text.
  EXPECT_EQ(Query(c, QStringLiteral("SELECT [F1], [F2] FROM [Offset$]")),
            (Table{{Variant("Key"), Variant("Value")}, {Variant("k1"), Variant("1")}, {Variant("k2"), Variant::Null()}}));
}

TEST_F(WorkbookProvider, StatementsThatWouldWriteAreRefusedAndChangeNothing) {
  // Taken before the connection opens, so a change made by opening the file would be noticed as
  // well.
  const QByteArray before = Digest(path_);
  auto c = Open(JetExcel(path_));
  ASSERT_TRUE(c);
  // SELECT INTO begins like a query but creates a table, so looking at the first word alone would
  // let it through.
  const char* writes[] = {
      "INSERT INTO [Sales$] ([Region]) VALUES ('West')",
      "UPDATE [Sales$] SET [Amount] = 0",
      "DELETE FROM [Sales$]",
      "DELETE * FROM [Sales$] WHERE [Region] = 'North'",
      "CREATE TABLE [New] ([a] TEXT(10))",
      "DROP TABLE [Sales$]",
      "SELECT * INTO [Copy] FROM [Sales$]",
      "ALTER TABLE [Sales$] ADD COLUMN [x] LONG",
      "CREATE INDEX [ix] ON [Sales$] ([Region])",
  };
  for (const char* sql : writes) {
    const ado::AdoError e = c->Execute(QString::fromUtf8(sql));
    // Number and opening words are the same for each kind of statement, so a caller can recognise
    // the refusal without knowing which one was tried.
    EXPECT_EQ(e.number, ado::err::kReadOnly) << sql << ": " << e.description.toStdString();
    EXPECT_TRUE(e.description.startsWith(QStringLiteral("The workbook is read-only: "))) << e.description.toStdString();
  }
  std::shared_ptr<ado::Recordset> rs;
  // The same kind of statement now goes in through OpenRecordset, the other way to run SQL. It is
  // refused there too, and no recordset is handed out.
  EXPECT_EQ(c->OpenRecordset(QStringLiteral("SELECT * INTO [Copy2] FROM [Sales$]"), ado::adOpenStatic, ado::adLockReadOnly,
                             ado::adUseClient, rs)
                .number,
            ado::err::kReadOnly);
  EXPECT_FALSE(rs);

  EXPECT_EQ(Query(c, QStringLiteral("SELECT Count(*), Sum([Amount]) FROM [Sales$]")), (Table{{Variant(5), Variant(55.75)}}));
  std::vector<ado::CatalogTable> tables;
  ASSERT_TRUE(c->Tables(tables).ok());
  // Still the four sheets: neither New nor either copy was added, and Sales was not dropped.
  EXPECT_EQ(tables.size(), 4u);
  // A read after the refusals still works, and the file was never touched.
  c->Close();
  EXPECT_EQ(Digest(path_), before);
}

TEST_F(WorkbookProvider, RecordsetsReadButRefuseChanges) {
  auto c = Open(JetExcel(path_));
  ASSERT_TRUE(c);
  std::shared_ptr<ado::Recordset> rs;
  ASSERT_TRUE(c->OpenRecordset(QStringLiteral("SELECT [Region], [Amount] FROM [Sales$]"), ado::adOpenStatic,
                               ado::adLockOptimistic, ado::adUseServer, rs)
                  .ok());
  // The lock type asked for is reported back unchanged although the changes are refused, so it
  // does not tell a caller whether the rows can be edited.
  EXPECT_EQ(rs->LockType(), ado::adLockOptimistic);
  EXPECT_EQ(rs->RecordCount(), 5);
  EXPECT_FALSE(rs->CanCopyRowsWithin(*c));
  // A braced list is evaluated from left to right, so the five calls run in this order on the
  // first row, each after the refusal of the one before.
  const ado::AdoError errors[] = {rs->SetValue(1, Variant(99.0)), rs->Update(), rs->AddNew(), rs->Delete(), rs->UpdateBatch()};
  for (const ado::AdoError& e : errors) {
    EXPECT_EQ(e.number, ado::err::kReadOnly);
    EXPECT_TRUE(e.description.startsWith(QStringLiteral("The workbook is read-only: ")));
  }
  // The refused 99 left no trace in the current row, and the moves below show that the recordset
  // still works after five errors.
  EXPECT_EQ(rs->Value(1), Variant(10.5));
  ASSERT_TRUE(rs->MoveLast().ok());
  EXPECT_EQ(rs->Value(0), Variant("East"));
  ASSERT_TRUE(rs->Close().ok());
  // Once closed, the closed state is reported ahead of the read-only rule.
  EXPECT_EQ(rs->AddNew().number, ado::err::kObjectClosed);
  EXPECT_EQ(Query(c, QStringLiteral("SELECT Sum([Amount]) FROM [Sales$]")), (Table{{Variant(55.75)}}));
}

TEST_F(WorkbookProvider, RenamingASheetIsRefusedAndAMissingOneIsNotFound) {
  auto c = Open(JetExcel(path_));
  ASSERT_TRUE(c);
  // Existence is checked before the refusal, so a missing sheet gets a different error from one
  // that may not be renamed. The second call uses a small s and gets the read-only error, so the
  // sheet was found whatever its letter case.
  EXPECT_EQ(c->RenameTable(QStringLiteral("Nowhere$"), QStringLiteral("X")).number, ado::err::kItemNotFound);
  EXPECT_EQ(c->RenameTable(QStringLiteral("sales$"), QStringLiteral("X")).number, ado::err::kReadOnly);
  ado::CatalogTable t;
  EXPECT_TRUE(c->Table(QStringLiteral("Sales$"), t).ok());
}

TEST_F(WorkbookProvider, ColumnNamesAreMadeUsableAndUnique) {
  const QString path = tltest::WriteXlsx(tltest::FreshDir() + QStringLiteral("/names.xlsx"), [](lxw_workbook* wb) {
    lxw_worksheet* s = workbook_add_worksheet(wb, "N");
    // Names are compared without letter case, so the second amount gets a 2 added. Square
    // brackets, which quote names in the SQL here, become round ones, and the exclamation mark
    // becomes an underscore.
    const char* names[] = {"Amount", "amount", "[x]", "a!b", "2024"};
    for (int col = 0; col < 5; ++col) tltest::Text(s, 0, col, names[col]);
    tltest::Number(s, 0, 5, 7);  // a number as a column name
    // Each value equals its column index, so a query result shows which columns were read.
    for (int col = 0; col < 6; ++col) tltest::Number(s, 1, col, col);
  });
  auto c = Open(path);
  ASSERT_TRUE(c);
  ado::CatalogTable t;
  ASSERT_TRUE(c->Table(QStringLiteral("N$"), t).ok());
  QStringList names;
  for (const auto& f : t.columns) names << f.name;
  EXPECT_EQ(names, (QStringList{"Amount", "amount2", "(x)", "a_b", "2024", "7"}));
  // amount2 is column 1 and 7 is column 5, so 1 + 5 = 6. Taking the first Amount column instead
  // would give 5.
  EXPECT_EQ(Query(c, QStringLiteral("SELECT [amount2] + [7] FROM [N$]")), (Table{{Variant(6)}}));
}

TEST_F(WorkbookProvider, ABinaryWorkbookOpensThroughTheOlderProviderString) {
  // Each entry gives row, column, kind, text and number. The date is stored as a serial day
  // number: 45000 is 15 March 2023. Bank has no date cell and so reads as Null.
  const QString path = tltest::WriteXls(tltest::FreshDir() + QStringLiteral("/ledger.xls"), QStringLiteral("Ledger"),
                                        {{0, 0, tltest::XlsCell::Label, QStringLiteral("Account")},
                                         {0, 1, tltest::XlsCell::Label, QStringLiteral("Amount")},
                                         {0, 2, tltest::XlsCell::Label, QStringLiteral("Booked")},
                                         {1, 0, tltest::XlsCell::Label, QStringLiteral("Cash")},
                                         {1, 1, tltest::XlsCell::Number, QString(), 12.75},
                                         {1, 2, tltest::XlsCell::Date, QString(), 45000},
                                         {2, 0, tltest::XlsCell::Label, QStringLiteral("Bank")},
                                         {2, 1, tltest::XlsCell::Number, QString(), -2}});
  ASSERT_FALSE(path.isEmpty());
  auto c = Open(JetExcel(path));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Property(QStringLiteral("DBMS Version")), Variant("8.0"));
  // Sorting by amount puts Bank at -2 ahead of Cash, the reverse of the sheet, so the order cannot
  // come from the file. The fraction in 12.75 makes the column double, hence -2.0.
  EXPECT_EQ(Query(c, QStringLiteral("SELECT * FROM [Ledger$] ORDER BY [Amount]")),
            (Table{{Variant("Bank"), Variant(-2.0), Variant::Null()}, {Variant("Cash"), Variant(12.75), Date(2023, 3, 15)}}));
}

TEST_F(WorkbookProvider, AWorkbookThatCannotBeReadDoesNotOpen) {
  const QString dir = tltest::FreshDir();
  QByteArray junk("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  junk += QByteArray(600, '\x07');
  const QString fakeXls = tltest::WriteFile(dir + QStringLiteral("/fake.xls"), junk);
  const QString wide = tltest::WriteXlsx(dir + QStringLiteral("/wide.xlsx"), [](lxw_workbook* wb) {
    lxw_worksheet* s = workbook_add_worksheet(wb, "Wide");
    // One sheet that is too wide fails the whole workbook; its columns are not quietly cut off.
    for (int col = 0; col < 2001; ++col) tltest::Number(s, 0, col, col);
  });
  struct Case {
    QString cs;
    const char* says;
  };
  const Case cases[] = {
      {JetExcel(dir + QStringLiteral("/missing.xls")), "Could not find file"},
      {JetExcel(fakeXls), "not an Excel 97-2003 workbook"},
      {JetExcel(wide), "The sheet 'Wide' has 2001 columns"},
  };
  for (const Case& k : cases) {
    // The Open helper would record the expected failure as a test failure, so the connection is
    // made directly.
    auto c = Connection::Create();
    const ado::AdoError e = c->Open(k.cs);
    // A missing file, unreadable contents and an oversized sheet share one error number; the
    // description tells them apart.
    EXPECT_EQ(e.number, ado::err::kCantOpen) << k.cs.toStdString();
    EXPECT_TRUE(e.description.contains(QString::fromUtf8(k.says))) << e.description.toStdString();
    // A failed open must not leave the connection half open.
    EXPECT_EQ(c->State(), ado::adStateClosed);
  }
}

TEST_F(WorkbookProvider, LargeSheetsLoadCompletely) {
  // The lambda reads this without capturing it, which works because it is a const int with a
  // constant value. It has to stay even for the expected count and sum below to hold.
  const int kRows = 30000;
  const QString path = tltest::WriteXlsx(tltest::FreshDir() + QStringLiteral("/large.xlsx"), [](lxw_workbook* wb) {
    lxw_worksheet* s = workbook_add_worksheet(wb, "Big");
    tltest::Text(s, 0, 0, "n");
    tltest::Text(s, 0, 1, "label");
    // Row 0 holds the names, so the data starts at 1 and each row number equals its n.
    for (int i = 1; i <= kRows; ++i) {
      tltest::Number(s, i, 0, i);
      tltest::Text(s, i, 1, i % 2 ? "odd" : "even");
    }
  }, true);
  auto c = Open(path);
  ASSERT_TRUE(c);
  // The first 15000 odd numbers add up to 15000 * 15000 = 225000000, so a lost or repeated odd row
  // would change the count. The product is computed as an int, which limits how far kRows can
  // grow. ODD matches the stored odd because text compares without letter case.
  EXPECT_EQ(Query(c, QStringLiteral("SELECT Count(*), Sum([n]) FROM [Big$] WHERE [label] = 'ODD'")),
            (Table{{Variant(kRows / 2), Variant((kRows / 2) * (kRows / 2))}}));
}
