/*
 * Checks the workbook back end against an .xlsx file that the fixture writes for each test, after
 * testing its fixed answers on a bare object. Statements pass through unchanged unless a schema
 * qualifier is set, so the tests look mainly at cursor choice, log lines and error reporting. A
 * workbook is read-only here; where a write has to succeed, a test attaches the back end by hand
 * to a SQLite working database. Results travel partly through the globals LastErrorNumber and
 * LastErrorText, which tests preset with stale values to see what a call resets.
 */
#include "data/backends/DBInterfaceExcel.h"

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"

#include "WorkbookTestSupport.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Switches the SQL log on for one test and reads back its lines without their "[hh:mm:ss] "
// stamp.
class SqlLogCapture {
 public:
  // The old settings are saved in the initialiser list, before the body changes them. The log file
  // of an earlier run is deleted, so that Lines() returns only what is logged during this object's
  // life.
  SqlLogCapture() : logging_(bLogging), debug_(bSQLDebugMode), trace_(TraceLogFile) {
    QDir().mkpath(UserDataFolder());
    QFile::remove(Path());
    TraceLogFile = tltest::FreshDir(QStringLiteral("trace")) + QStringLiteral("/trace.txt");
    bLogging = true;
    bSQLDebugMode = true;
  }
  // Restoring in the destructor also covers a test that leaves its scope early through a failed
  // ASSERT.
  ~SqlLogCapture() {
    bLogging = logging_;
    bSQLDebugMode = debug_;
    TraceLogFile = trace_;
  }
  static QString Path() { return JoinPath(UserDataFolder(), QStringLiteral("SQL.log")); }
  QStringList Lines() const {
    QStringList out;
    // Splitting only at CR LF keeps a statement with bare line feeds in one entry, and the empty
    // piece after the last line break is dropped. The stamp "[hh:mm:ss] " has 1 + 8 + 1 + 1 = 11
    // characters, which mid(11) cuts off.
    for (const QString& l : QString::fromUtf8(tltest::ReadFile(Path())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      out << l.mid(11);
    return out;
  }
  void Clear() const { QFile::remove(Path()); }

 private:
  bool logging_;
  bool debug_;
  QString trace_;
};

// The extended properties contain a semicolon themselves, so they need the inner quotes to count
// as one value. HDR=Yes makes the first row supply the column names.
QString JetExcel(const QString& path) {
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path +
         QStringLiteral(";Extended Properties=\"Excel 8.0;HDR=Yes\"");
}

ado::FieldInfo ExcelColumn(const char* name, int type, long size = 0) {
  ado::FieldInfo f;
  f.name = QString::fromUtf8(name);
  f.type = type;
  f.definedSize = size;
  return f;
}

// Each test starts with a workbook whose sheet Sales has a header row and three data rows.
// Connections opened through the helpers are closed in TearDown, also when a test stops early.
class ExcelBackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = SetMessageSink(&messages_);
    dir_ = tltest::FreshDir(QStringLiteral("xl"));
    book_ = tltest::WriteXlsx(dir_ + QStringLiteral("/book.xlsx"), [](lxw_workbook* wb) {
      lxw_worksheet* s = workbook_add_worksheet(wb, "Sales");
      tltest::Text(s, 0, 0, "Region");
      tltest::Text(s, 0, 1, "Amount");
      const char* regions[] = {"North", "South", "East"};
      // Row 0 is the header, so item i goes to row i + 1 with the amount (i + 1) * 10: North 10,
      // South 20, East 30. The counts expected by the tests rest on these values.
      for (int i = 0; i < 3; ++i) {
        tltest::Text(s, i + 1, 0, regions[i]);
        tltest::Number(s, i + 1, 1, (i + 1) * 10);
      }
    });
    ASSERT_FALSE(book_.isEmpty());
  }
  void TearDown() override {
    // Closing comes before the sink is put back, so that a message raised by closing still lands
    // in messages_.
    for (auto& c : opened_) svCloseDB(c);
    SetMessageSink(previousSink_);
  }

  std::shared_ptr<ado::Connection> OpenWorkbook() {
    auto c = svOpenDB(QString(), JetExcel(book_));
    EXPECT_TRUE(c) << LastErrorText.toStdString();
    // A failed open is reported but still returned as null, so callers assert the result
    // themselves. Null is kept out of opened_, which TearDown passes on without a check.
    if (c) opened_.push_back(c);
    return c;
  }
  // A working database, registered (with the Jet back-end) so that statements can run on it.
  std::shared_ptr<ado::Connection> OpenWorkDb() {
    // The number of connections opened so far goes into the file name, so a second working
    // database in the same test gets another file. With one workbook already open, the name is
    // work1.db.
    const QString path = dir_ + QStringLiteral("/work%1.db").arg(opened_.size());
    EXPECT_TRUE(ado::CreateSqliteDatabase(path).ok());
    auto c = svOpenDB(path);
    EXPECT_TRUE(c) << LastErrorText.toStdString();
    if (c) opened_.push_back(c);
    return c;
  }

  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
  QString dir_;
  QString book_;
  std::vector<std::shared_ptr<ado::Connection>> opened_;
};

}  // namespace

// Needs no connection. Most answers differ from those of the DB2 back end: ConcatSQL uses &, tlIIF
// gives IIF(...), and text is enclosed in double quotes.
TEST(ExcelBackEndAnswers, FixedAnswersOfTheWorkbookBackEnd) {
  clsDBInterfaceExcel x;
  EXPECT_EQ(x.dbType, QStringLiteral("EXCEL"));
  EXPECT_TRUE(x.bCanDo(QStringLiteral("tlIIF")));
  for (const char* name : {"tlRandomize", "tlAccumulate", "tliif", "TLIIF", ""})
    EXPECT_FALSE(x.bCanDo(QString::fromUtf8(name))) << name;
  EXPECT_EQ(x.MaxTableNameLength(), 30);
  EXPECT_EQ(x.ConcatSQL(QStringLiteral("[a]"), QStringLiteral("[b]")), QStringLiteral("[a] & [b]"));
  EXPECT_EQ(x.tlIIF(QStringLiteral("x > 1"), QStringLiteral("1"), QStringLiteral("0")), QStringLiteral("IIF(x > 1,1,0)"));
  EXPECT_EQ(x.GetProperty(QStringLiteral("Max Locks Per File")), Variant(QString()));
  // Setting a property has no visible effect: the same question gets the same answer before and
  // after the 5 is passed in.
  x.SetProperty(QStringLiteral("Max Locks Per File"), Variant(5));
  EXPECT_EQ(x.GetProperty(QStringLiteral("Max Locks Per File")), Variant(QString()));
  EXPECT_FALSE(x.bGetViewsFromTables());
  EXPECT_FALSE(x.bGetProcsFromTables());
  EXPECT_EQ(x.DatabaseName(), QString());

  // Double quotes around dates and every kind of text but the fixed-width wide one.
  for (int quoted : {7, 133, 8, 129, 201, 203, 200, 202})
    EXPECT_EQ(x.FieldSeparator(quoted), QStringLiteral("\"")) << quoted;
  for (int bare : {3, 5, 6, 11, 130, 134, 135, 131, 2, 20, 0})
    EXPECT_EQ(x.FieldSeparator(bare), QString()) << bare;

  // Only date and counter are mapped, in either of the spellings tried. Other names come back as
  // given, with their letter case kept.
  const std::pair<const char*, const char*> types[] = {
      {"date", "DATETIME"}, {"Date", "DATETIME"}, {"counter", "INTEGER"}, {"COUNTER", "INTEGER"},
      {"Memo", "Memo"},     {"decimal", "decimal"}, {"TEXT", "TEXT"},     {"datetime", "datetime"},
      {"Character", "Character"},
  };
  for (const auto& [in, out] : types) EXPECT_EQ(x.MapSQLDataType(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

  RecordingMessageSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  // The size of 40 is passed to show that it has no influence. Even a number outside the named
  // types, 9999, gives Char(1) instead of a warning.
  for (int type : {int(adInteger), int(adVarWChar), int(adCurrency), int(adDate), int(adLongVarBinary), int(adGUID), 9999})
    EXPECT_EQ(x.GetSQLDataType(ExcelColumn("c", type, 40)), QStringLiteral("Char(1)")) << type;
  SetMessageSink(previous);
  EXPECT_TRUE(sink.calls.empty());  // no type is unknown here

  // The table filter here takes the type SYSTEM TABLE, spelled exactly so, and rejects a plain
  // TABLE. This is the reverse of the DB2 filter.
  ado::CatalogTable sheet{QStringLiteral("Sales$"), QStringLiteral("SYSTEM TABLE"), {}, {}, {}};
  ado::CatalogTable range{QStringLiteral("Range1"), QStringLiteral("TABLE"), {}, {}, {}};
  ado::CatalogTable lower{QStringLiteral("x"), QStringLiteral("system table"), {}, {}, {}};
  ado::CatalogTable view{QStringLiteral("v"), QStringLiteral("VIEW"), {}, {}, {}};
  EXPECT_TRUE(x.FilterTableType(&sheet));
  EXPECT_FALSE(x.FilterTableType(&range));
  EXPECT_FALSE(x.FilterTableType(&lower));
  EXPECT_FALSE(x.FilterTableType(nullptr));
  EXPECT_TRUE(x.FilterViewType(&view));
  // The view filter accepts the sheet as well, so it does not separate views from tables for this
  // back end.
  EXPECT_TRUE(x.FilterViewType(&sheet));
  EXPECT_TRUE(x.FilterProcType(&view));
}

// The statements contain what the DB2 translator would rewrite, such as TOP, INTO, Trim and
// bracketed names, along with mixed line breaks. Here the count must be 1 and slot 1 must equal
// the input.
TEST(ExcelBackEndAnswers, StatementsPassThroughUntouched) {
  clsDBInterfaceExcel x;
  const char* statements[] = {
      "SELECT TOP 5 [a b], Trim([c]) FROM [Sheet1$] WHERE [d] = 'it''s [x]'",
      "SELECT *\r\nINTO [New]\r\nFROM [Sheet1$]\nORDER BY [k]",
      "UPDATE [T] SET [x] = \"a\" & [y]",
      "",
  };
  for (const char* s : statements) {
    const QString sql = QString::fromUtf8(s);
    const CountFirstArray t = x.TranslateSQL(sql);
    ASSERT_EQ(t.size(), static_cast<size_t>(kTranslationSlots)) << s;
    EXPECT_EQ(t[0], Variant(1)) << s;
    EXPECT_EQ(t[1], Variant(sql)) << s;
    for (int i = 2; i < kTranslationSlots; ++i) EXPECT_TRUE(t[static_cast<size_t>(i)].IsEmpty()) << s << " " << i;
    EXPECT_EQ(x.TranslateSQLScalar(sql), sql) << s;
  }
}

// No label is passed anywhere: the registry has to pick this class from the opened connection
// alone.
TEST_F(ExcelBackEnd, AWorkbookConnectionGetsThisBackEnd) {
  auto c = OpenWorkbook();
  ASSERT_TRUE(c);
  auto o = clsDBIConnections::o(c);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->dbType, QStringLiteral("EXCEL"));
  EXPECT_EQ(clsDBIConnections::DBMS(c), QStringLiteral("EXCEL"));
  EXPECT_NE(dynamic_cast<clsDBInterfaceExcel*>(o.get()), nullptr);
}

TEST_F(ExcelBackEnd, TheSchemaQualifierIsTheOnlyTranslation) {
  // The properties of a connection string live in a folder of the user's data folder; write
  // them through the registry's own properties object.
  QDir().mkpath(UserDataFolder());
  {
    // The first connection serves only to store the qualifier. It is closed and a new one opened,
    // so that the back end checked below reads the stored value from the start.
    auto c = OpenWorkbook();
    ASSERT_TRUE(c);
    auto props = clsDBIConnections::Properties(c);
    ASSERT_TRUE(props);
    props->SetPropertyValue(QStringLiteral("SchemaQualifier"), Variant("dbo"));
    svCloseDB(opened_.back());
    // Taken off the list because it is already closed; otherwise TearDown would close it a second
    // time.
    opened_.pop_back();
  }
  auto c = OpenWorkbook();
  ASSERT_TRUE(c);
  auto o = clsDBIConnections::o(c);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->SchemaQualifier(), QStringLiteral("dbo"));
  // The qualifier goes before the sheet name in brackets of its own, and the result is still a
  // single statement with slot 2 empty.
  EXPECT_EQ(o->TranslateSQLScalar(QStringLiteral("SELECT * FROM [Sales$]")), QStringLiteral("SELECT * FROM [dbo].[Sales$]"));
  const CountFirstArray t = o->TranslateSQL(QStringLiteral("SELECT * FROM [Sales$]"));
  EXPECT_EQ(t[0], Variant(1));
  EXPECT_TRUE(t[2].IsEmpty());
}

TEST_F(ExcelBackEnd, RecordsetKindsOpenTheirCursorsAndLogWhatTheyDo) {
  auto c = OpenWorkbook();
  ASSERT_TRUE(c);
  auto o = clsDBIConnections::o(c);
  const QString sql = QStringLiteral("SELECT * FROM [Sales$]");
  struct Case {
    const char* kind;
    ado::CursorLocationEnum location;
    ado::LockTypeEnum lock;
    const char* line;
  };
  // The cursor type is static for each kind. ReadOnlyClient and BatchUpdate work on the client,
  // the other three on the server, and the lock follows the kind.
  const Case cases[] = {
      {"ReadOnlyClient", ado::adUseClient, ado::adLockReadOnly,
       "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockReadOnly"},
      {"ReadOnly", ado::adUseServer, ado::adLockReadOnly,
       "CursorType=adOpenStatic CursorLocation=adUseServer LockType=adLockReadOnly"},
      {"ForwardReadOnly", ado::adUseServer, ado::adLockReadOnly,
       "CursorType=adOpenStatic CursorLocation=adUseServer LockType=adLockReadOnly"},
      {"ReadWrite", ado::adUseServer, ado::adLockOptimistic,
       "CursorType=adOpenStatic CursorLocation=adUseServer LockType=adLockOptimistic"},
      {"BatchUpdate", ado::adUseClient, ado::adLockBatchOptimistic,
       "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adBatchLockOptimistic"},
  };
  for (const Case& k : cases) {
    // Created anew in each round, which empties the log, so the three lines can be compared as a
    // complete list in their order: the request, the cursor settings, the translated SQL.
    SqlLogCapture log;
    // Stale values show what a successful open touches: the number is reset to 0, while the text
    // stays. A caller must therefore look at the number before it uses the text.
    LastErrorNumber = 77;
    LastErrorText = QStringLiteral("earlier");
    auto rs = o->OpenRecordset(sql, QString::fromUtf8(k.kind));
    ASSERT_TRUE(rs) << k.kind << " " << LastErrorText.toStdString();
    EXPECT_EQ(LastErrorNumber, 0);
    EXPECT_EQ(LastErrorText, QStringLiteral("earlier"));  // success leaves the text alone
    EXPECT_EQ(rs->CursorType(), ado::adOpenStatic) << k.kind;
    EXPECT_EQ(rs->CursorLocation(), k.location) << k.kind;
    EXPECT_EQ(rs->LockType(), k.lock) << k.kind;
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(log.Lines(), (QStringList{QStringLiteral("clsDBInterface:EXCEL OpenRecordset(") + sql + QLatin1Char(',') +
                                            QString::fromUtf8(k.kind) + QLatin1Char(')'),
                                        QStringLiteral("clsDBInterface:EXCEL ") + QString::fromUtf8(k.line),
                                        QStringLiteral("clsDBInterface:EXCEL Translated SQL: ") + sql}));
  }
  EXPECT_TRUE(messages_.calls.empty());

  // An unknown kind is told to the user and opened read-only on the client.
  auto rs = o->OpenRecordset(sql, QStringLiteral("Dynamic"));
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->CursorLocation(), ado::adUseClient);
  EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt,
            QStringLiteral("Invalid Recordset type: Dynamic\n\nResorting to read only client side cursor."));
  EXPECT_EQ(messages_.calls[0].buttons, vbInformation);
  EXPECT_EQ(messages_.calls[0].title, AppTitle);
}

TEST_F(ExcelBackEnd, AFailedOpenReportsTheKindTheProviderAndTheStatement) {
  auto c = OpenWorkbook();
  ASSERT_TRUE(c);
  auto o = clsDBIConnections::o(c);
  const QString sql = QStringLiteral("SELECT [Nothing] FROM [NoSheet$]");
  ado::AdoError direct;
  {
    std::shared_ptr<ado::Recordset> rs;
    // Runs the same statement directly on the connection, with the cursor settings that ReadOnly
    // uses, to learn the provider's own number and description. The expected text is then built
    // from these instead of being written out here.
    direct = c->OpenRecordset(sql, ado::adOpenStatic, ado::adLockReadOnly, ado::adUseServer, rs);
    ASSERT_FALSE(direct.ok());
  }
  EXPECT_FALSE(o->OpenRecordset(sql, QStringLiteral("ReadOnly")));
  EXPECT_EQ(LastErrorNumber, direct.number);
  EXPECT_EQ(LastErrorText, QStringLiteral("EXCEL OpenRecordSet(ReadOnly): ") + direct.description + QStringLiteral("\n\nSQL: ") + sql);
}

// Two unlike columns, an integer and a text of 50, must both come out as Char(1). The same table
// is then tried on a database that accepts the statement and on a workbook that refuses it.
TEST_F(ExcelBackEnd, CreateTableWritesEveryColumnAsOneCharacter) {
  ado::CatalogTable t;
  t.name = QStringLiteral("T");
  t.columns = {ExcelColumn("A", adInteger), ExcelColumn("B", adVarWChar, 50)};
  const QString statement = QStringLiteral("Create Table [T] ([A] Char(1),[B] Char(1))");

  // On a database that takes the statement, the table is made as written.
  auto db = OpenWorkDb();
  ASSERT_TRUE(db);
  // The registry gives a working database the Jet back end, so the workbook back end is created by
  // hand and attached with Init.
  clsDBInterfaceExcel x;
  x.Init(db);
  {
    SqlLogCapture log;
    EXPECT_TRUE(x.CreateTable(t));
    EXPECT_TRUE(log.Lines().contains(QStringLiteral("clsDBInterface:EXCEL Create Table")));
    EXPECT_TRUE(log.Lines().join(QLatin1Char('\n')).contains(statement));
  }
  ado::CatalogTable made;
  ASSERT_TRUE(db->Table(QStringLiteral("T"), made).ok());
  ASSERT_EQ(made.columns.size(), 2u);
  for (const auto& col : made.columns) {
    // The provider may report the column as a wide or a narrow character type, so both are
    // accepted; what matters is the length of 1.
    EXPECT_TRUE(col.type == adWChar || col.type == adChar) << col.type;
    EXPECT_EQ(col.definedSize, 1);
  }

  // A workbook refuses it, and the last error says so with the statement.
  auto c = OpenWorkbook();
  ASSERT_TRUE(c);
  EXPECT_FALSE(clsDBIConnections::o(c)->CreateTable(t));
  EXPECT_EQ(LastErrorNumber, ado::err::kReadOnly);
  EXPECT_TRUE(LastErrorText.contains(QStringLiteral("The workbook is read-only: "))) << LastErrorText.toStdString();
  EXPECT_TRUE(LastErrorText.endsWith(QStringLiteral("SQL: ") + statement)) << LastErrorText.toStdString();
}

TEST_F(ExcelBackEnd, RenameReportsOnlyThroughTheLastError) {
  auto c = OpenWorkbook();
  ASSERT_TRUE(c);
  auto o = clsDBIConnections::o(c);
  {
    SqlLogCapture log;
    LastErrorNumber = 5;
    o->RenameTable(QStringLiteral("Old"), QStringLiteral("New"));
    // The whole log is this one line, with both names and no SQL statement after it.
    EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("clsDBInterface:EXCEL Rename Table Old To New")});
  }
  EXPECT_EQ(LastErrorNumber, ado::err::kItemNotFound);
  EXPECT_EQ(LastErrorText, QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));

  // Sales$ does exist, so the rename gets past the lookup that failed for Old and meets the
  // workbook's own refusal. The two failures must keep separate error numbers.
  o->RenameTable(QStringLiteral("Sales$"), QStringLiteral("Renamed$"));
  EXPECT_EQ(LastErrorNumber, ado::err::kReadOnly);
  EXPECT_EQ(LastErrorText, QStringLiteral("The workbook is read-only: its sheets cannot be renamed."));

  // Where the catalogue can rename, the last error number is 0 afterwards.
  auto db = OpenWorkDb();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Execute(QStringLiteral("CREATE TABLE [Old] ([a] LONG)")).ok());
  clsDBInterfaceExcel x;
  x.Init(db);
  // Presets an error so that the 0 below proves a reset by the rename and not merely the absence
  // of a failure.
  LastErrorNumber = 5;
  x.RenameTable(QStringLiteral("Old"), QStringLiteral("New"));
  EXPECT_EQ(LastErrorNumber, 0);
  ado::CatalogTable renamed;
  EXPECT_TRUE(db->Table(QStringLiteral("New"), renamed).ok());
}

TEST_F(ExcelBackEnd, RecordCountIsTheRecordsetsOwnOrNothing) {
  auto c = OpenWorkbook();
  ASSERT_TRUE(c);
  auto o = clsDBIConnections::o(c);
  auto rs = o->OpenRecordset(QStringLiteral("SELECT * FROM [Sales$] WHERE [Amount] > 10"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  // The condition leaves 20 and 30, hence 2. The table and filter arguments match nothing in the
  // workbook, so the count can come only from the recordset.
  EXPECT_EQ(o->recordCount(rs, QStringLiteral("ignored"), QStringLiteral("ignored")), 2);

  std::shared_ptr<ado::Recordset> forward;
  ASSERT_TRUE(c->OpenRecordset(QStringLiteral("SELECT * FROM [Sales$]"), ado::adOpenForwardOnly, ado::adLockReadOnly,
                               ado::adUseServer, forward)
                  .ok());
  // Unlike the DB2 back end, this one sends no counting query when the cursor does not know its
  // size; the -1 is passed on.
  EXPECT_EQ(o->recordCount(forward, QString(), QString()), -1);  // as the recordset reports it

  ASSERT_TRUE(rs->Close().ok());
  // A closed recordset and a null one both count as 0, so -1 keeps the meaning of an open
  // recordset with unknown size.
  EXPECT_EQ(o->recordCount(rs, QString(), QString()), 0);
  EXPECT_EQ(o->recordCount(nullptr, QString(), QString()), 0);
}

TEST_F(ExcelBackEnd, DatesComeFromTheCatalogue) {
  auto c = OpenWorkbook();
  ASSERT_TRUE(c);
  auto o = clsDBIConnections::o(c);
  std::vector<ado::CatalogTable> tables;
  ASSERT_TRUE(c->Tables(tables).ok());
  ASSERT_EQ(tables.size(), 1u);
  const ado::CatalogTable& sheet = tables[0];
  ASSERT_TRUE(o->FilterTableType(&sheet));
  const Variant modified = o->TableDateModified(sheet, false);
  ASSERT_TRUE(modified.IsDate());
  // OLE dates count in days, so 1.0 / 86400 allows a difference of one second between the
  // catalogue's date and the file's own time.
  EXPECT_NEAR(modified.OleValue(), OleDateFromDateTime(QFileInfo(book_).lastModified()), 1.0 / 86400);
  EXPECT_EQ(o->TableDateCreated(sheet), sheet.dateCreated);
  // The created date 100 and the modified date 200 differ on purpose, so that an accessor reading
  // the wrong one would fail. The procedure accessors read the same two fields as the view ones.
  ado::CatalogTable view{QStringLiteral("v"), QStringLiteral("VIEW"), Variant(OleDate{100}), Variant(OleDate{200}), {}};
  EXPECT_EQ(o->ViewDateCreated(view), Variant(OleDate{100}));
  EXPECT_EQ(o->ViewDateModified(view), Variant(OleDate{200}));
  EXPECT_EQ(o->ProcDateModified(view, false), Variant(OleDate{200}));
  EXPECT_EQ(o->ProcDateCreated(view), Variant(OleDate{100}));
}
