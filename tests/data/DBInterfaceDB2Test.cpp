/*
 * Checks the DB2 back end on two levels. Translation, type mapping and fixed answers are tested on
 * a bare object with no connection, while execution, recordsets, row counts and renames go through
 * a simulated server. That server notes a statement as it arrives, turns it back into bracketed
 * SQL and runs it on a SQLite file, so a test can compare both the text sent and the rows that
 * result. The fixture seeds the file, opens the simulated connection and puts it in the connection
 * registry, from which the tests fetch their back end. The statement list, the refusal text, the
 * log settings and the message sink are process-wide, so the fixture resets or restores them
 * around each test.
 */
#include "data/backends/DBInterfaceDB2.h"

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "data/TableObjectTestSupport.h"
#include "support/TestEnv.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Texts compared as std::string, so that a failure prints them readably.
std::string S(const QString& s) { return s.toStdString(); }

// Stands in for a DB2 server: reports "DBMS Name" DB2/LINUX, records every statement as it
// arrives (translated), and runs it on a SQLite working database after turning the server's
// "quoted" names back into [bracketed] ones. A "CREATE TABLE t AS (query) DEFINITION ONLY" runs
// as a SELECT ... INTO that copies no row, which is what the server makes of it.
class Db2Sim final : public tltest::TestCatalogProvider {
 public:
  // The list is a function-local static because the provider object is created inside the
  // connection and tests have no handle on it. It outlives a test, hence the clearing in SetUp and
  // Connect.
  static QStringList& Received() {
    static QStringList received;
    return received;
  }
  // Statements containing this text are refused.
  static QString& RefuseContaining() {
    // The match is a case-sensitive substring search in the translated text, so "Create Table" and
    // "CREATE TABLE" select different statements.
    static QString refuse;
    return refuse;
  }
  static void Register() {
    // The initialiser of a local static runs once per process, so the factory is registered a
    // single time however many tests call Connect.
    static const bool done = [] {
      ado::Connection::RegisterProvider([](const QString& cs) -> std::unique_ptr<ado::ProviderConnection> {
        // Strings with another provider are declined. The Jet strings that seed and read back the
        // same database file therefore do not come through here and leave no trace in Received().
        if (!cs.startsWith(QLatin1String("Provider=Db2Sim;"))) return nullptr;
        return std::make_unique<Db2Sim>();
      });
      return true;
    }();
    (void)done;
  }

  // The statement is recorded before the refusal check, so a refused one still counts in
  // Received(). The tests need this to see which half of a split statement failed.
  ado::AdoError Execute(const QString& sql, long long* affected) override {
    Received() << sql;
    if (Refused(sql)) return Refusal(sql);
    // A rename is acknowledged without being run: the working database stays as it was, and only
    // the text and the resulting error number can be checked.
    if (sql.startsWith(QLatin1String("RENAME TABLE"))) return {};
    // The pattern is anchored at both ends, so other CREATE TABLE statements fall through and run
    // as they are. The dot has to match line breaks as well, because the translator keeps those of
    // the original query.
    static const QRegularExpression definition(QStringLiteral("^CREATE TABLE (.*) AS \\((.*)\\) DEFINITION ONLY$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = definition.match(sql);
    // For CREATE TABLE "Copy" AS (SELECT "a" FROM "S") DEFINITION ONLY, group 1 is "Copy" and
    // group 2 the query, which gives SELECT * INTO [Copy] FROM (SELECT [a] FROM [S]) AS d WHERE 1
    // = 0. The false condition yields the columns without rows.
    if (m.hasMatch())
      return TestCatalogProvider::Execute(
          Bracketed(QStringLiteral("SELECT * INTO ") + m.captured(1) + QStringLiteral(" FROM (") + m.captured(2) +
                    QStringLiteral(") AS d WHERE 1 = 0")),
          affected);
    return TestCatalogProvider::Execute(Bracketed(sql), affected);
  }
  // Recorded and refused like Execute, but a DEFINITION ONLY statement is not rewritten here. The
  // recordset test relies on such an open failing.
  ado::AdoError OpenRecordset(const std::shared_ptr<ado::Connection>& owner, const QString& sql,
                              ado::CursorTypeEnum cursor, ado::LockTypeEnum lock, ado::CursorLocationEnum location,
                              std::shared_ptr<ado::Recordset>& out) override {
    Received() << sql;
    if (Refused(sql)) return Refusal(sql);
    return TestCatalogProvider::OpenRecordset(owner, Bracketed(sql), cursor, lock, location, out);
  }

 private:
  // The emptiness check has to come first: QString::contains answers true for an empty search
  // text, so without it the default setting would refuse every statement.
  static bool Refused(const QString& sql) { return !RefuseContaining().isEmpty() && sql.contains(RefuseContaining()); }
  // Tests compare this number with LastErrorNumber to show that the provider's own error code
  // comes through the back end unchanged.
  static ado::AdoError Refusal(const QString& sql) {
    return ado::AdoError::Make(ado::err::kErrorsInCommand, QStringLiteral("SQL0204N undefined name"), sql);
  }
  // "name" -> [name] outside '...' literals.
  static QString Bracketed(const QString& sql) {
    // Double quotes outside literals alternate between [ and ], tracked by open: "a" becomes [a],
    // and the next quote opens a new name.
    QString out;
    bool inLiteral = false;
    bool open = false;
    for (QChar c : sql) {
      // A doubled quote inside a literal flips the flag twice and leaves it as it was. In 'it''s'
      // it goes true, false, true, false, so the text after the literal is again treated as SQL.
      if (c == QLatin1Char('\'')) inLiteral = !inLiteral;
      if (c == QLatin1Char('"') && !inLiteral) {
        out += open ? QLatin1Char(']') : QLatin1Char('[');
        open = !open;
      } else {
        out += c;
      }
    }
    return out;
  }
};

// Gives each test its own trace file, message sink and list of connections. Settings are saved on
// the way in and put back on the way out, because the code under test reads them from globals.
class Db2BackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old values are taken before anything is replaced, since TearDown can restore only what
    // was saved here.
    previousSink_ = SetMessageSink(&messages_);
    logging_ = bLogging;
    trace_ = TraceLogFile;
    TraceLogFile = tltest::FreshDir(QStringLiteral("db2trace")) + QStringLiteral("/trace.txt");
    bLogging = true;
    // Both statics may still hold what the previous test left; a leftover refusal text would make
    // statements of this test fail.
    Db2Sim::Received().clear();
    Db2Sim::RefuseContaining().clear();
  }
  void TearDown() override {
    // Connect enters each connection in the registry by hand, so each is taken out by hand here,
    // before it is closed.
    for (auto& c : opened_) {
      clsDBIConnections::Remove(c);
      c->Close();
    }
    bLogging = logging_;
    TraceLogFile = trace_;
    SetMessageSink(previousSink_);
  }

  // A registered connection to the simulated server holding S (a, b) with three rows;
  // qualifier: the database's "SchemaQualifier".
  std::shared_ptr<ado::Connection> Connect(const QString& qualifier = QString()) {
    Db2Sim::Register();
    // The path is kept in a member because Rows() later opens the same file and the properties
    // file is named after it.
    path_ = tltest::FreshDir(QStringLiteral("db2")) + QStringLiteral("/server.db");
    EXPECT_TRUE(ado::CreateSqliteDatabase(path_).ok());
    {
      // Seeding uses a plain Jet connection, which takes the bracketed dialect directly, and it is
      // closed again before the simulated server opens the file.
      auto setup = ado::Connection::Create();
      EXPECT_TRUE(setup->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path_).ok());
      for (const char* sql : {"CREATE TABLE [S] ([a] LONG, [b] TEXT(20))", "INSERT INTO [S] VALUES (1, 'x')",
                              "INSERT INTO [S] VALUES (2, 'y')", "INSERT INTO [S] VALUES (3, 'z')"})
        EXPECT_TRUE(setup->Execute(QString::fromUtf8(sql)).ok()) << sql;
      setup->Close();
    }
    // The properties file stands next to the database and is written before the connection is
    // opened and registered, so that the qualifier is in place when the back end comes to read it.
    if (!qualifier.isEmpty())
      tltest::WriteFile(path_ + QStringLiteral(".Properties.txt"), ("SchemaQualifier=" + qualifier + "\r\n").toUtf8());
    auto c = ado::Connection::Create();
    // The string must begin with the simulated provider's name, as the factory tests for that
    // prefix.
    EXPECT_TRUE(c->Open(QStringLiteral("Provider=Db2Sim;Data Source=") + path_ + QStringLiteral(";TestDBMS=DB2/LINUX")).ok());
    clsDBIConnections::Add(c, path_);
    opened_.push_back(c);
    // Drops whatever opening and registering sent, so that an exact comparison in a test starts
    // with the test's own first statement.
    Db2Sim::Received().clear();
    return c;
  }
  // The cast gives null if the registry chose another class for this connection. A test that
  // asserts the result therefore also proves that the reported server name led to the DB2 back
  // end.
  static std::shared_ptr<clsDBInterfaceDB2> BackEnd(const std::shared_ptr<ado::Connection>& c) {
    return std::dynamic_pointer_cast<clsDBInterfaceDB2>(clsDBIConnections::o(c));
  }
  // Rows of a table of the server's database, read past the simulation, each as "a|b".
  QStringList Rows(const QString& table) {
    QStringList out;
    // A connection of its own with the Jet provider is not subject to RefuseContaining(), so rows
    // can still be read while a refusal is set.
    auto c = ado::Connection::Create();
    EXPECT_TRUE(c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path_).ok());
    std::shared_ptr<ado::Recordset> rs;
    // Sorting by the first column fixes the row order, which the joined strings in the tests
    // depend on.
    const ado::AdoError e = c->OpenRecordset(QStringLiteral("SELECT * FROM [") + table + QStringLiteral("] ORDER BY 1"),
                                             ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adUseServer, rs);
    // A failed open gives a marker instead of an empty list, so that a missing table and a table
    // without rows stay distinguishable. AFailedDefinitionStopsBeforeTheInsert needs both
    // outcomes.
    if (e || !rs) return {QStringLiteral("<no table>")};
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList values;
      for (int i = 0; i < rs->FieldCount(); ++i) values << rs->Value(i).ToString();
      out << values.join(QLatin1Char('|'));
    }
    rs->Close();
    c->Close();
    return out;
  }
  QString Trace() const { return QString::fromUtf8(tltest::ReadFile(TraceLogFile)); }

  // SetUp hands out the address of this member, so the previous sink has to be back in place
  // before the fixture object is destroyed.
  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
  bool logging_ = false;
  QString trace_;
  QString path_;
  // Held here because TearDown also runs after a failed ASSERT, when the test body never reached
  // its end.
  std::vector<std::shared_ptr<ado::Connection>> opened_;
};

// A translation result as plain values: the statement count and the first two statements, where an
// unused second one reads as empty text.
struct Translated {
  int count = 0;
  std::string first;
  std::string second;
};

// Checks the shape of the result as well as unpacking it: slot 0 is the count, slots 1 and 2 hold
// the statements, and everything from slot 3 on must be empty. Callers then need to compare only
// the count and two texts.
Translated Translate(clsDBInterfaceDB2& o, const QString& sql) {
  const CountFirstArray t = o.TranslateSQL(sql);
  EXPECT_EQ(t.size(), static_cast<size_t>(kTranslationSlots));
  for (size_t i = 3; i < t.size(); ++i) EXPECT_TRUE(t[i].IsEmpty()) << S(sql);
  // A single statement must leave slot 2 Empty. Once converted to text, an Empty slot and an empty
  // string look alike, so the difference has to be checked here.
  if (t[0] == Variant(1)) {
    EXPECT_TRUE(t[2].IsEmpty()) << S(sql);
  }
  return {t[0].ToLong(), S(t[1].ToString()), S(t[2].ToString())};
}

}  // namespace

// Compares whole texts, so blanks, line breaks and letter case all count. TOP n moves to the end
// of its query as FETCH FIRST n ROWS ONLY, and SELECT ... INTO splits into a table definition and
// an insert.
TEST(Db2Translation, StatementsBecomeDb2Sql) {
  struct Case {
    const char* given;
    const char* first;
    const char* second;  // nullptr: one statement
  };
  // When TOP and INTO meet, the limit appears in both halves: TOP 3 gives FETCH FIRST 3 ROWS ONLY
  // inside the definition's brackets and again at the end of the insert. The definition copies no
  // row, so the insert has to carry the limit itself.
  const std::vector<Case> cases = {
      {"SELECT TOP 5 a FROM t WHERE b > 1 ORDER BY a", "SELECT a FROM t WHERE b > 1 ORDER BY a FETCH FIRST 5 ROWS ONLY",
       nullptr},
      {"select top 5 * from t", "select * from t FETCH FIRST 5 ROWS ONLY", nullptr},
      {"SELECT a INTO t FROM s", "CREATE TABLE t AS (SELECT a FROM s) DEFINITION ONLY", "INSERT INTO t SELECT a FROM s"},
      {"SELECT TOP 3 a INTO t FROM s", "CREATE TABLE t AS (SELECT a FROM s FETCH FIRST 3 ROWS ONLY) DEFINITION ONLY",
       "INSERT INTO t SELECT a FROM s FETCH FIRST 3 ROWS ONLY"},
      {"SELECT a INTO t FROM s WHERE b = 1", "CREATE TABLE t AS (SELECT a FROM s WHERE b = 1) DEFINITION ONLY",
       "INSERT INTO t SELECT a FROM s WHERE b = 1"},
      {"SELECT [a] INTO [New T] FROM [s]", "CREATE TABLE \"New T\" AS (SELECT \"a\" FROM \"s\") DEFINITION ONLY",
       "INSERT INTO \"New T\" SELECT \"a\" FROM \"s\""},
      {"SELECT Val(a), VAL(b), val(c), (Val(d)) FROM t", "SELECT DOUBLE(a), DOUBLE(b), DOUBLE(c), (Val(d)) FROM t", nullptr},
      {"SELECT weekday(d), WeekDay(e), (Weekday(f)) FROM t", "SELECT DAYOFWEEK(d), DAYOFWEEK(e), (Weekday(f)) FROM t",
       nullptr},
      // The dialect's Trim strips both ends, as the server's TRIM does.
      {"SELECT Trim(a), trim(b) FROM t", "SELECT TRIM(a), TRIM(b) FROM t", nullptr},
      {"SELECT LTrim(a), Trim(b) FROM t", "SELECT LTrim(a), Trim(b) FROM t", nullptr},
      {"SELECT UCASE(a), LCase(b), IIF(a > 1, 1, 0) & c FROM t", "SELECT UCASE(a), LCase(b), IIF(a > 1, 1, 0) & c FROM t",
       nullptr},
      // Its INTO comes before the SELECT: one statement.
      {"INSERT INTO t SELECT a FROM s", "INSERT INTO t SELECT a FROM s", nullptr},
      // A SELECT directly followed by a line break has no blank after it.
      {"SELECT\r\na INTO t FROM s", "SELECT\r\na INTO t FROM s", nullptr},
      {"SELECT a\r\nINTO t\r\nFROM s", "CREATE TABLE t\r\nAS (SELECT a\r\nFROM s) DEFINITION ONLY",
       "INSERT INTO t\r\nSELECT a\r\nFROM s"},
      // The limit closes the query that holds TOP.
      {"SELECT a FROM t WHERE b IN (SELECT TOP 1 c FROM u ORDER BY c)",
       "SELECT a FROM t WHERE b IN (SELECT c FROM u ORDER BY c FETCH FIRST 1 ROWS ONLY)", nullptr},
  };
  // No connection is attached, so no schema qualifier applies and [s] becomes plain "s".
  // CreateAndRenameReachTheServerQuoted covers the qualified form.
  clsDBInterfaceDB2 o;
  for (const Case& c : cases) {
    const Translated t = Translate(o, QString::fromUtf8(c.given));
    EXPECT_EQ(t.count, c.second ? 2 : 1) << c.given;
    EXPECT_EQ(t.first, c.first) << c.given;
    EXPECT_EQ(t.second, c.second ? c.second : "") << c.given;
  }
}

// Puts keywords, function calls and brackets where they are mere text. Only the SQL around them
// may change: a bracketed name gets double quotes, but its content stays as written.
TEST(Db2Translation, LiteralsAndQuotedNamesAreNeverRewritten) {
  struct Case {
    const char* given;
    const char* first;
    const char* second;
  };
  // In the case with 'it''s top 9 ' the doubled quote must not end the literal. The outer TOP 2
  // becomes the FETCH FIRST clause, while top 9 stays in the text.
  const std::vector<Case> cases = {
      {"SELECT a FROM t WHERE b = 'select x into y from z top 3 Trim(q) Val(r) [s]'",
       "SELECT a FROM t WHERE b = 'select x into y from z top 3 Trim(q) Val(r) [s]'", nullptr},
      {"SELECT a INTO n FROM s WHERE b = ' into x from y'",
       "CREATE TABLE n AS (SELECT a FROM s WHERE b = ' into x from y') DEFINITION ONLY",
       "INSERT INTO n SELECT a FROM s WHERE b = ' into x from y'"},
      {"SELECT [select x into y] FROM t", "SELECT \"select x into y\" FROM t", nullptr},
      {"SELECT TOP 2 a FROM t WHERE b = 'it''s top 9 '", "SELECT a FROM t WHERE b = 'it''s top 9 ' FETCH FIRST 2 ROWS ONLY",
       nullptr},
      {"SELECT '<crlf> ' FROM t", "SELECT '<crlf> ' FROM t", nullptr},
  };
  clsDBInterfaceDB2 o;
  for (const Case& c : cases) {
    const Translated t = Translate(o, QString::fromUtf8(c.given));
    EXPECT_EQ(t.count, c.second ? 2 : 1) << c.given;
    EXPECT_EQ(t.first, c.first) << c.given;
    EXPECT_EQ(t.second, c.second ? c.second : "") << c.given;
  }
}

TEST(Db2Translation, ATranslatedStatementTranslatesToItself) {
  clsDBInterfaceDB2 o;
  // The output is fed back in: weekday(d), Val(x) becomes DAYOFWEEK(d), DOUBLE(x), and the second
  // pass must find nothing more to change in it.
  for (const char* sql : {"SELECT Trim(a), Trim(b) FROM t", "SELECT weekday(d), Val(x) FROM t"}) {
    const QString once = o.TranslateSQLScalar(QString::fromUtf8(sql));
    EXPECT_EQ(S(o.TranslateSQLScalar(once)), S(once)) << sql;
  }
  // For a split statement the scalar translation is the table definition alone.
  EXPECT_EQ(S(o.TranslateSQLScalar(QStringLiteral("SELECT a INTO t FROM s"))),
            "CREATE TABLE t AS (SELECT a FROM s) DEFINITION ONLY");
}

// Answers that need no connection. Feature names are matched with their exact case: tlIIF is
// known, TLIIF is not.
TEST(Db2Members, FixedAnswers) {
  clsDBInterfaceDB2 o;
  EXPECT_EQ(S(o.dbType), "DB2");
  EXPECT_TRUE(o.bCanDo("tlIIF"));
  for (const char* no : {"TLIIF", "tlRandomize", "tlAccumulate", ""}) EXPECT_FALSE(o.bCanDo(no)) << no;
  EXPECT_EQ(S(o.ConcatSQL("a", "'x'")), "CONCAT(a,'x')");
  EXPECT_EQ(S(o.tlIIF("a > 1", "1", "0")), "CASE WHEN a > 1 THEN 1 ELSE 0 END");
  EXPECT_EQ(o.MaxTableNameLength(), 60);
  EXPECT_TRUE(o.bGetViewsFromTables());
  EXPECT_FALSE(o.bGetProcsFromTables());
  EXPECT_EQ(o.GetProperty("anything"), Variant(QString()));
  // Type codes in the first list take a single quote as separator, those in the second take none.
  // The code is streamed so that a failure names the type concerned.
  for (int quoted : {7, 133, 134, 135, 8, 129, 130, 200, 201, 202, 203}) EXPECT_EQ(S(o.FieldSeparator(quoted)), "'") << quoted;
  for (int bare : {2, 3, 5, 6, 11, 131}) EXPECT_EQ(S(o.FieldSeparator(bare)), "") << bare;

  // All four objects share one name, so a difference between the filters' answers can come only
  // from the type text.
  auto object = [](const char* type) {
    ado::CatalogTable t;
    t.name = QStringLiteral("X");
    t.type = QString::fromUtf8(type);
    return t;
  };
  const ado::CatalogTable table = object("TABLE");
  const ado::CatalogTable system = object("SYSTEM TABLE");
  const ado::CatalogTable view = object("VIEW");
  const ado::CatalogTable proc = object("PROCEDURE");
  EXPECT_TRUE(o.FilterTableType(&table));
  EXPECT_FALSE(o.FilterTableType(&system));
  EXPECT_FALSE(o.FilterTableType(&view));
  EXPECT_TRUE(o.FilterViewType(&view));
  EXPECT_FALSE(o.FilterViewType(&table));
  EXPECT_TRUE(o.FilterProcType(&proc));
  // A null pointer must be answered with false and not dereferenced.
  EXPECT_FALSE(o.FilterTableType(nullptr));
}

// Names without a mapping come back exactly as given, letter case included, as with Integer and
// BigInt. A name that carries its length counts as unmapped too: Text becomes VARCHAR, but
// TEXT(20) stays.
TEST(Db2Members, TypeNamesMapToDb2Types) {
  clsDBInterfaceDB2 o;
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"decimal", "NUMERIC"},   {"Text", "VARCHAR"},   {"character", "VARCHAR"}, {"MEMO", "CLOB"},
      {"DateTime", "TIMESTAMP"}, {"Date", "TIMESTAMP"}, {"COUNTER", "INTEGER"},   {"Integer", "Integer"},
      {"TEXT(20)", "TEXT(20)"},
      // Kept numeric: the server has no type of these names.
      {"Currency", "DECIMAL(19,4)"}, {"Byte", "SMALLINT"}, {"BigInt", "BigInt"}, {"SmallInt", "SmallInt"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(S(o.MapSQLDataType(QString::fromUtf8(given))), expected) << given;
}

TEST(Db2Members, ColumnTypesForCreateTable) {
  // An unknown column type is reported through the global message sink. This test has no fixture
  // to capture that, so it installs a sink of its own.
  RecordingMessageSink messages;
  MessageSink* previous = SetMessageSink(&messages);
  clsDBInterfaceDB2 o;
  // Zero stands for "not given". Character types are written with the defined size and numeric
  // ones with precision and scale, so a case fills in only what its type uses.
  auto col = [](int type, long size = 0, int precision = 0, int scale = 0) {
    ado::FieldInfo f;
    f.name = QStringLiteral("c");
    f.type = type;
    f.definedSize = size;
    f.precision = precision;
    f.numericScale = scale;
    return f;
  };
  struct Case {
    ado::FieldInfo col;
    const char* expected;
  };
  // Numeric sizes are limited: precision 38 with scale 35 gives NUMERIC(31,31), both cut to 31,
  // while a precision of 0 gives the full 31 digits.
  const std::vector<Case> cases = {
      {col(adInteger), "INTEGER"},          {col(adBoolean), "INTEGER"},        {col(adUnsignedInt), "INTEGER"},
      {col(adSingle), "FLOAT"},             {col(adDouble), "FLOAT"},           {col(adDate), "TIMESTAMP"},
      {col(adDBDate), "TIMESTAMP"},         {col(adDBTime), "TIMESTAMP"},       {col(adDBTimeStamp), "TIMESTAMP"},
      {col(adChar, 8), "Char(8)"},          {col(adWChar, 3), "Char(3)"},       {col(adVarChar, 20), "VARCHAR(20)"},
      {col(adVarWChar, 255), "VARCHAR(255)"}, {col(adLongVarChar), "CLOB"},     {col(adLongVarWChar), "CLOB"},
      {col(adNumeric, 0, 12, 2), "NUMERIC(12,2)"},
      // The server's decimals hold 31 digits at most, and no more decimals than digits.
      {col(adNumeric, 0, 40, 40), "NUMERIC(31,0)"}, {col(adNumeric, 0, 38, 35), "NUMERIC(31,31)"},
      {col(adNumeric, 0, 0, 0), "NUMERIC(31,0)"},
      // Kept numeric.
      {col(adSmallInt), "SMALLINT"},        {col(adUnsignedTinyInt), "SMALLINT"}, {col(adTinyInt), "SMALLINT"},
      {col(adBigInt), "BIGINT"},            {col(adCurrency), "DECIMAL(19,4)"},  {col(adDecimal, 0, 18, 4), "NUMERIC(18,4)"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(o.GetSQLDataType(c.col)), c.expected) << c.col.type;
  // Proves that no type in the table is treated as unknown, and that the message examined below
  // belongs to the binary column.
  EXPECT_TRUE(messages.calls.empty());

  // A type without a counterpart does not stop the conversion: the column gets VARCHAR(50), and
  // one warning names the column and its numeric type.
  ado::FieldInfo blob = col(adLongVarBinary);
  blob.name = QStringLiteral("Pic");
  EXPECT_EQ(S(o.GetSQLDataType(blob)), "VARCHAR(50)");
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(S(messages.calls[0].prompt), "Warning: Unknown data type for column: Pic ty=205");
  SetMessageSink(previous);
}

TEST(Db2Members, RegisteredForItsLabel) {
  EXPECT_TRUE(dynamic_cast<clsDBInterfaceDB2*>(clsDBIConnections::MakeBackEnd(QStringLiteral("DB2")).get()));
}

// S holds rows 1, 2 and 3, and the condition keeps 2 and 3. The definition copies nothing, so the
// two rows found in Copy come from the insert; had the definition copied them as well, there would
// be four.
TEST_F(Db2BackEnd, SelectIntoRunsAsDefinitionThenInsert) {
  auto c = Connect();
  ASSERT_TRUE(BackEnd(c));
  ASSERT_TRUE(svExecSQL(c, QStringLiteral("SELECT [a], [b] INTO [Copy] FROM [S] WHERE [a] > 1"), false))
      << S(LastErrorText);
  EXPECT_EQ(S(Db2Sim::Received().join(QStringLiteral(" | "))),
            "CREATE TABLE \"Copy\" AS (SELECT \"a\", \"b\" FROM \"S\" WHERE \"a\" > 1) DEFINITION ONLY | "
            "INSERT INTO \"Copy\" SELECT \"a\", \"b\" FROM \"S\" WHERE \"a\" > 1");
  EXPECT_EQ(S(Rows(QStringLiteral("Copy")).join(QStringLiteral(", "))), "2|y, 3|z");
}

TEST_F(Db2BackEnd, AFailedDefinitionStopsBeforeTheInsert) {
  auto c = Connect();
  Db2Sim::RefuseContaining() = QStringLiteral("DEFINITION ONLY");
  EXPECT_FALSE(svExecSQL(c, QStringLiteral("SELECT [a] INTO [Copy] FROM [S]"), false));
  EXPECT_EQ(LastErrorNumber, ado::err::kErrorsInCommand);
  // One statement received means that the insert was not even attempted after the definition was
  // refused.
  ASSERT_EQ(Db2Sim::Received().size(), 1);
  EXPECT_TRUE(Db2Sim::Received()[0].startsWith(QLatin1String("CREATE TABLE")));
  EXPECT_EQ(S(Rows(QStringLiteral("Copy")).join(QString())), "<no table>");

  // A failed insert leaves the table the definition made.
  Db2Sim::Received().clear();
  Db2Sim::RefuseContaining() = QStringLiteral("INSERT");
  EXPECT_FALSE(svExecSQL(c, QStringLiteral("SELECT [a] INTO [Copy] FROM [S]"), false));
  EXPECT_EQ(Db2Sim::Received().size(), 2);
  // An empty list, unlike the marker for a missing table, shows that the table exists without
  // rows: the definition ran, only the insert was refused, and nothing was rolled back.
  EXPECT_TRUE(Rows(QStringLiteral("Copy")).isEmpty());
}

// The requested kind influences only the lock type; cursor type and location are the same for
// each. An unknown kind is reported to the user and opened read-only.
TEST_F(Db2BackEnd, EveryRecordsetKindIsStaticOnTheClient) {
  auto c = Connect();
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  struct Case {
    const char* kind;
    ado::LockTypeEnum lock;
    const char* logLine;
  };
  // The logged name for BatchUpdate is adBatchLockOptimistic, whereas the enumerator is
  // adLockBatchOptimistic. The trace is compared with the logged spelling.
  const std::vector<Case> cases = {
      {"ReadOnlyClient", ado::adLockReadOnly, "LockType=adLockReadOnly"},
      {"ReadOnly", ado::adLockReadOnly, "LockType=adLockReadOnly"},
      {"ForwardReadOnly", ado::adLockReadOnly, "LockType=adLockReadOnly"},
      {"ReadWrite", ado::adLockOptimistic, "LockType=adLockOptimistic"},
      {"BatchUpdate", ado::adLockBatchOptimistic, "LockType=adBatchLockOptimistic"},
  };
  for (const Case& k : cases) {
    auto rs = o->OpenRecordset(QStringLiteral("SELECT [a] FROM [S] ORDER BY [a]"), QString::fromLatin1(k.kind));
    ASSERT_TRUE(rs) << k.kind << ": " << S(LastErrorText);
    EXPECT_EQ(rs->CursorType(), ado::adOpenStatic) << k.kind;
    EXPECT_EQ(rs->CursorLocation(), ado::adUseClient) << k.kind;
    EXPECT_EQ(rs->LockType(), k.lock) << k.kind;
    EXPECT_EQ(rs->RecordCount(), 3) << k.kind;
    EXPECT_TRUE(Trace().contains(QStringLiteral("clsDBInterface:DB2 CursorType=adOpenStatic CursorLocation=adUseClient ") +
                                 QString::fromLatin1(k.logLine)))
        << k.kind;
    rs->Close();
  }
  EXPECT_TRUE(messages_.calls.empty());

  auto rs = o->OpenRecordset(QStringLiteral("SELECT [a] FROM [S]"), QStringLiteral("Static"));
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
  // The loop above raised no message, so the single one counted here belongs to the unknown kind.
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(S(messages_.calls[0].prompt), "Invalid Recordset type: Static\n\nResorting to read only client side cursor.");
  EXPECT_EQ(messages_.calls[0].buttons, vbInformation);

  // Only the first statement of a split translation is opened.
  Db2Sim::Received().clear();
  EXPECT_EQ(o->OpenRecordset(QStringLiteral("SELECT [a] INTO [X] FROM [S]"), QStringLiteral("ReadOnly")), nullptr);
  ASSERT_EQ(Db2Sim::Received().size(), 1);
  EXPECT_TRUE(Db2Sim::Received()[0].startsWith(QLatin1String("CREATE TABLE \"X\"")));
  EXPECT_NE(LastErrorNumber, 0);
  // Only the start and the end of the error text are compared, since the middle is the provider's
  // own description. The SQL at the end is the translated statement that was sent, not the one
  // passed in.
  EXPECT_TRUE(LastErrorText.startsWith(QLatin1String("DB2 OpenRecordSet(ReadOnly): "))) << S(LastErrorText);
  EXPECT_TRUE(LastErrorText.endsWith(QLatin1String("\n\nSQL: CREATE TABLE \"X\" AS (SELECT \"a\" FROM \"S\") DEFINITION ONLY")))
      << S(LastErrorText);
}

TEST_F(Db2BackEnd, RowCountIsAskedOfTheServerOnlyWhenTheCursorCannotTell) {
  auto c = Connect();
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  auto counted = o->OpenRecordset(QStringLiteral("SELECT * FROM [S]"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(counted);
  // Cleared after the open, so that an empty list below proves that the count was read from the
  // recordset without a query.
  Db2Sim::Received().clear();
  EXPECT_EQ(o->recordCount(counted, QStringLiteral("S"), QString()), 3);
  EXPECT_TRUE(Db2Sim::Received().isEmpty());
  EXPECT_FALSE(Trace().contains(QStringLiteral("recordcount = -1")));

  std::shared_ptr<ado::Recordset> streaming;
  // Opened on the connection itself, because the back end would give a static client cursor for
  // any kind. A forward-only server cursor reports -1, the value that triggers the counting query.
  ASSERT_TRUE(c->OpenRecordset(QStringLiteral("SELECT * FROM [S]"), ado::adOpenForwardOnly, ado::adLockReadOnly,
                               ado::adUseServer, streaming)
                  .ok());
  ASSERT_EQ(streaming->RecordCount(), -1);
  // The condition is appended as passed, so it brings its own leading blank and WHERE word. Rows 2
  // and 3 meet a > 1, hence 2.
  EXPECT_EQ(o->recordCount(streaming, QStringLiteral("S"), QStringLiteral(" Where a > 1")), 2);
  EXPECT_TRUE(Db2Sim::Received().contains(QStringLiteral("SELECT Count(*) FROM \"S\" Where a > 1")));
  EXPECT_TRUE(Trace().contains(
      QStringLiteral("clsDBInterface:DB2 Table Recordset's recordcount = -1. Trying Select Count(*) From ...")));
  // When the counting query fails as well, the answer stays -1, so a caller can tell an unknown
  // count from an empty table.
  EXPECT_EQ(o->recordCount(streaming, QStringLiteral("Nowhere"), QString()), -1);
}

TEST_F(Db2BackEnd, CreateAndRenameReachTheServerQuoted) {
  auto c = Connect(QStringLiteral("APP"));
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  EXPECT_EQ(S(o->SchemaQualifier()), "APP");
  // Shows the steps combined: TOP 5 moves to the end, brackets become double quotes, and the
  // qualifier goes before the table name but not before the column.
  EXPECT_EQ(S(o->TranslateSQLScalar(QStringLiteral("SELECT TOP 5 [a] FROM [S]"))),
            "SELECT \"a\" FROM \"APP\".\"S\" FETCH FIRST 5 ROWS ONLY");

  // The schema goes on the old name only: the server takes an unqualified target.
  LastErrorNumber = 5;
  // The 5 set above is a stale error, and a successful rename has to reset it to 0. Success and
  // failure of a rename are read from LastErrorNumber here.
  o->RenameTable(QStringLiteral("A"), QStringLiteral("B"));
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_EQ(S(Db2Sim::Received().last()), "RENAME TABLE \"APP\".\"A\" TO \"B\"");
  EXPECT_TRUE(Trace().contains(QStringLiteral("clsDBInterface:DB2 Rename Table")));
  Db2Sim::RefuseContaining() = QStringLiteral("RENAME");
  o->RenameTable(QStringLiteral("A"), QStringLiteral("B"));
  EXPECT_EQ(LastErrorNumber, ado::err::kErrorsInCommand);

  ado::CatalogTable t;
  t.name = QStringLiteral("New");
  ado::FieldInfo a;
  a.name = QStringLiteral("a");
  a.type = adCurrency;
  ado::FieldInfo d;
  d.name = QStringLiteral("d");
  d.type = adDBTimeStamp;
  t.columns = {a, d};
  // Written in mixed case because that is how CreateTable spells it and the match is
  // case-sensitive. The refused statement is still recorded, so its text can be checked although
  // no table is made.
  Db2Sim::RefuseContaining() = QStringLiteral("Create Table");
  EXPECT_FALSE(o->CreateTable(t));
  EXPECT_EQ(S(Db2Sim::Received().last()), "Create Table \"APP\".\"New\" (\"a\" DECIMAL(19,4),\"d\" TIMESTAMP)");
  EXPECT_TRUE(Trace().contains(QStringLiteral("clsDBInterface:DB2 Create Table")));
}
