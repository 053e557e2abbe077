/*
 * Checks how the Oracle back end translates statements, maps data types, picks cursors, filters
 * catalog lists and issues table DDL. The OracleTranslation and OracleMembers tests use the back
 * end without a connection and compare the text it returns. The OracleBackEnd tests go through a
 * registered connection to a simulated server, which records what reaches it and runs most of it
 * on a SQLite file. The record and the refusal text are static and shared by the simulated
 * connections, so the fixture clears both before each test, and connecting clears the record once
 * more.
 */
#include "data/backends/DBInterfaceOracle.h"

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "data/TableObjectTestSupport.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Stands in for an Oracle server: reports "DBMS Name" Oracle, records every statement as it
// arrives (translated), and runs it on a SQLite working database after turning the server's
// "quoted" names back into [bracketed] ones. The database holds USER_TABLES and USER_VIEWS.
class OracleSim final : public tltest::TestCatalogProvider {
 public:
  // Static because the provider object is made inside the connection by a factory, and the tests
  // hold no pointer to it. The list grows across connections until somebody clears it.
  static QStringList& Received() {
    static QStringList received;
    return received;
  }
  // Statements containing this text are refused.
  static QString& RefuseContaining() {
    static QString refuse;
    return refuse;
  }
  static void Register() {
    // The static initialiser runs once per process, so the factory is registered a single time
    // however often Connect calls this.
    static const bool done = [] {
      ado::Connection::RegisterProvider([](const QString& cs) -> std::unique_ptr<ado::ProviderConnection> {
        // Returning null declines the string. The plain Jet connection that Connect uses for its
        // setup statements is turned down here and so is never recorded.
        if (!cs.startsWith(QLatin1String("Provider=OracleSim;"))) return nullptr;
        return std::make_unique<OracleSim>();
      });
      return true;
    }();
    (void)done;
  }

  ado::AdoError Execute(const QString& sql, long long* affected) override {
    // Recorded before the refusal check, so a refused statement still counts as one that reached
    // the server.
    Received() << sql;
    // Must come before the shortcut for alter table, which reports success without running
    // anything. In the other order a test could not make a rename fail.
    if (Refused(sql)) return Refusal(sql);
    // The server's own DDL, which SQLite cannot run, only needs to arrive.
    if (sql.startsWith(QLatin1String("alter table"), Qt::CaseInsensitive)) return {};
    // Create Table does run on SQLite: Create Table "New" ("a" INTEGER) arrives there as Create
    // Table [New] ([a] INTEGER).
    return TestCatalogProvider::Execute(Bracketed(sql), affected);
  }
  ado::AdoError OpenRecordset(const std::shared_ptr<ado::Connection>& owner, const QString& sql,
                              ado::CursorTypeEnum cursor, ado::LockTypeEnum lock, ado::CursorLocationEnum location,
                              std::shared_ptr<ado::Recordset>& out) override {
    // Keeps the order of Execute: record the statement as it came, then refuse, then convert the
    // names. The record therefore shows the quoted form that the tests compare.
    Received() << sql;
    if (Refused(sql)) return Refusal(sql);
    return TestCatalogProvider::OpenRecordset(owner, Bracketed(sql), cursor, lock, location, out);
  }

 private:
  // QString::contains is true for an empty text, so without the first condition an unset refusal
  // would refuse every statement. The match is case-sensitive: "rename" refuses "rename to" but
  // would let "RENAME TO" pass.
  static bool Refused(const QString& sql) { return !RefuseContaining().isEmpty() && sql.contains(RefuseContaining()); }
  static ado::AdoError Refusal(const QString& sql) {
    return ado::AdoError::Make(ado::err::kErrorsInCommand, QStringLiteral("ORA-00942: table or view does not exist"), sql);
  }
  // "name" -> [name] outside '...' literals.
  static QString Bracketed(const QString& sql) {
    // One pass with two flags: inLiteral tells whether the character lies inside '...', and open
    // tells whether the next double quote ends a name or starts one. For example "a" = 'x"y'
    // becomes [a] = 'x"y', the quote in the literal staying as it is.
    QString out;
    bool inLiteral = false;
    bool open = false;
    for (QChar c : sql) {
      // A doubled apostrophe needs no case of its own. In 'O''BRIEN' the two in the middle flip
      // the flag off and on again, so BRIEN still counts as literal text.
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

// Gives each test a recording message sink, a trace file of its own and an empty statement record,
// and undoes the global changes afterwards. A test calls Connect first, then BackEnd on the
// result, and asserts that the back end is not null before using it.
class OracleBackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetMessageSink hands back the sink it replaces, which is kept for TearDown.
    previousSink_ = SetMessageSink(&messages_);
    logging_ = bLogging;
    trace_ = TraceLogFile;
    // A fresh folder per test keeps trace lines of earlier tests out of what Trace() returns.
    TraceLogFile = tltest::FreshDir(QStringLiteral("oratrace")) + QStringLiteral("/trace.txt");
    bLogging = true;
    OracleSim::Received().clear();
    // Some tests end with a refusal text still set, for instance "Missing" or "Create". Left in
    // place, it would make matching statements of the next test fail.
    OracleSim::RefuseContaining().clear();
  }
  void TearDown() override {
    for (auto& c : opened_) {
      // The registry outlives the fixture, so the connection is taken out of it by its pointer
      // before being closed. Otherwise later tests would find an entry for a closed connection.
      clsDBIConnections::Remove(c);
      c->Close();
    }
    bLogging = logging_;
    TraceLogFile = trace_;
    // messages_ is destroyed together with the fixture, so the global sink must stop pointing at
    // it before then.
    SetMessageSink(previousSink_);
  }

  // A registered connection to the simulated server; qualifier: the database's "SchemaQualifier".
  std::shared_ptr<ado::Connection> Connect(const QString& qualifier = QString()) {
    OracleSim::Register();
    const QString path = tltest::FreshDir(QStringLiteral("ora")) + QStringLiteral("/server.db");
    EXPECT_TRUE(ado::CreateSqliteDatabase(path).ok());
    {
      // The tables are built through an ordinary connection and with bracketed names, so these
      // statements neither pass the simulator nor depend on the translation under test. The
      // connection is closed again before the simulated server opens the same file.
      auto setup = ado::Connection::Create();
      EXPECT_TRUE(setup->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path).ok());
      // Later expectations rest on these rows. T has a = 1, 2 and 3, so a full count gives 3 and a
      // count of a > 1 gives 2. USER_TABLES lists MINE and O'BRIEN, the doubled apostrophe being
      // stored as one, and USER_VIEWS lists MYVIEW alone. T itself is not listed in USER_TABLES.
      for (const char* sql : {"CREATE TABLE [T] ([a] LONG, [b] TEXT(20))", "INSERT INTO [T] VALUES (1, 'x')",
                              "INSERT INTO [T] VALUES (2, 'y')", "INSERT INTO [T] VALUES (3, 'z')",
                              "CREATE TABLE [USER_TABLES] ([TABLE_NAME] TEXT(128))",
                              "CREATE TABLE [USER_VIEWS] ([VIEW_NAME] TEXT(128))",
                              "INSERT INTO [USER_TABLES] VALUES ('MINE')", "INSERT INTO [USER_TABLES] VALUES ('O''BRIEN')",
                              "INSERT INTO [USER_VIEWS] VALUES ('MYVIEW')"})
        EXPECT_TRUE(setup->Execute(QString::fromUtf8(sql)).ok()) << sql;
      setup->Close();
    }
    // The properties file lies beside the database, named after its full path plus
    // .Properties.txt, and is written before the connection is opened and registered under that
    // same path. With no qualifier there is no file at all.
    if (!qualifier.isEmpty())
      tltest::WriteFile(path + QStringLiteral(".Properties.txt"), ("SchemaQualifier=" + qualifier + "\r\n").toUtf8());
    auto c = ado::Connection::Create();
    EXPECT_TRUE(c->Open(QStringLiteral("Provider=OracleSim;Data Source=") + path + QStringLiteral(";TestDBMS=Oracle")).ok());
    // From here on clsDBIConnections::o can find the back end that belongs to this connection.
    // Being in opened_ as well makes TearDown remove and close it.
    clsDBIConnections::Add(c, path);
    opened_.push_back(c);
    // Drops whatever opening and registering sent, so that a test can compare the complete list of
    // statements its own calls caused.
    OracleSim::Received().clear();
    return c;
  }
  // The cast gives null when the registry holds a different back end for the connection, which is
  // why the tests assert the result before going on.
  static std::shared_ptr<clsDBInterfaceOracle> BackEnd(const std::shared_ptr<ado::Connection>& c) {
    return std::dynamic_pointer_cast<clsDBInterfaceOracle>(clsDBIConnections::o(c));
  }
  // Reads the whole file anew on each call, so it covers everything traced since SetUp, and a test
  // can look for a line at any later point.
  QString Trace() const { return QString::fromUtf8(tltest::ReadFile(TraceLogFile)); }

  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
  bool logging_ = false;
  QString trace_;
  std::vector<std::shared_ptr<ado::Connection>> opened_;
};

// Texts compared as std::string, so that a failure prints them readably.
std::string S(const QString& s) { return s.toStdString(); }

// Translates one statement and checks the form of the answer as well: slot 0 holds the count,
// which must be 1, slot 1 the translated text, and the remaining slots must be empty. It uses
// EXPECT because the ASSERT macros of GoogleTest return without a value and cannot stand in a
// function that returns one.
std::string OracleTranslate(const QString& sql) {
  clsDBInterfaceOracle o;
  const CountFirstArray t = o.TranslateSQL(sql);
  EXPECT_EQ(t.size(), static_cast<size_t>(kTranslationSlots));
  EXPECT_EQ(t[0], Variant(1)) << sql.toStdString();
  for (size_t i = 2; i < t.size(); ++i) EXPECT_TRUE(t[i].IsEmpty()) << sql.toStdString();
  return S(t[1].ToString());
}

}  // namespace

// Pins down which spellings and positions are recognised, not only the replacement text. A row
// limit joins an existing WHERE as its first condition. Val( and Trim( are rewritten after a blank
// but left alone after an opening parenthesis. ALTER COLUMN and Alter Column both become MODIFY,
// while ALTER column stays as written. Loosening a match changes one of the unchanged rows here.
TEST(OracleTranslation, StatementsBecomeOracleSql) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"SELECT TOP 5 a FROM t WHERE b > 1", "SELECT a FROM t WHERE ROWNUM <= 5 AND b > 1"},
      {"select top 5 * from t where x=1", "select * from t WHERE ROWNUM <= 5 AND x=1"},
      {"SELECT a FROM t WHERE [b] = 1", "SELECT a FROM t WHERE \"b\" = 1"},
      {"SELECT Val(a), VAL(b), val(c) FROM t", "SELECT TO_NUMBER(a), TO_NUMBER(b), TO_NUMBER(c) FROM t"},
      {"SELECT (Val(a)) FROM t", "SELECT (Val(a)) FROM t"},
      // The dialect's Trim strips both ends.
      {"SELECT Trim(a), Trim(b) FROM t", "SELECT TRIM(BOTH ' ' FROM a), TRIM(BOTH ' ' FROM b) FROM t"},
      // The scan for Trim( ends at the one inside LTrim(; the server's TRIM(b) trims both ends too.
      {"SELECT LTrim(a), Trim(b) FROM t", "SELECT TRIM(LEADING ' ' FROM a), Trim(b) FROM t"},
      {"SELECT Trim(a), LTrim(b), RTrim(c) FROM t",
       "SELECT TRIM(BOTH ' ' FROM a), TRIM(LEADING ' ' FROM b), RTrim(c) FROM t"},
      {"SELECT (Trim(a)) FROM t", "SELECT (Trim(a)) FROM t"},
      {"ALTER TABLE t ALTER COLUMN c CLOB", "ALTER TABLE t MODIFY c CLOB"},
      {"ALTER TABLE t Alter Column c CLOB", "ALTER TABLE t MODIFY c CLOB"},
      {"ALTER TABLE t ALTER column c CLOB", "ALTER TABLE t ALTER column c CLOB"},
      {"SELECT UCase(a), lcase(b), UCASE(c), LCase(d) FROM t", "SELECT UPPER(a), LOWER(b), UPPER(c), LOWER(d) FROM t"},
      {"Ucase(a)", "Ucase(a)"},
      // IIF, & and SELECT ... INTO stay as written.
      {"SELECT IIF(a > 1, 1, 0) & b INTO n FROM t", "SELECT IIF(a > 1, 1, 0) & b INTO n FROM t"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(OracleTranslate(given), S(expected)) << S(given);
}

// Why an OR forces wrapping: ROWNUM <= 2 AND b = 1 OR c = 2 reads as (ROWNUM <= 2 AND b = 1) OR c
// = 2, which lets through any number of rows with c = 2. A query without a WHERE is wrapped too.
// Only the clauses of the query that holds TOP decide: an OR or a WHERE inside a nested SELECT
// leaves the outer limit in the plain form.
TEST(OracleTranslation, RowLimitCountsFinishedRows) {
  // ROWNUM is given out before sorting, grouping and DISTINCT, and an OR would take it out of
  // the condition: such queries are wrapped and limited outside.
  const std::vector<std::pair<QString, QString>> cases = {
      {"SELECT TOP 5 a FROM t WHERE b > 1 ORDER BY a",
       "SELECT * FROM (SELECT a FROM t WHERE b > 1 ORDER BY a) WHERE ROWNUM <= 5"},
      {"SELECT TOP 3 a FROM t", "SELECT * FROM (SELECT a FROM t) WHERE ROWNUM <= 3"},
      {"SELECT TOP 2 a FROM t WHERE b = 1 OR c = 2", "SELECT * FROM (SELECT a FROM t WHERE b = 1 OR c = 2) WHERE ROWNUM <= 2"},
      {"SELECT TOP 2 r, Count(*) FROM t WHERE b = 1 GROUP BY r",
       "SELECT * FROM (SELECT r, Count(*) FROM t WHERE b = 1 GROUP BY r) WHERE ROWNUM <= 2"},
      {"SELECT DISTINCT TOP 4 r FROM t WHERE b = 1", "SELECT * FROM (SELECT DISTINCT r FROM t WHERE b = 1) WHERE ROWNUM <= 4"},
      // The limit belongs to the query that holds TOP, not to the first WHERE of the text.
      {"SELECT a FROM t WHERE b IN (SELECT TOP 1 c FROM u ORDER BY c)",
       "SELECT a FROM t WHERE b IN (SELECT * FROM (SELECT c FROM u ORDER BY c) WHERE ROWNUM <= 1)"},
      {"SELECT TOP 5 a FROM (SELECT a FROM s WHERE k = 1) WHERE a > 0",
       "SELECT a FROM (SELECT a FROM s WHERE k = 1) WHERE ROWNUM <= 5 AND a > 0"},
      {"SELECT TOP 5 a FROM t WHERE b IN (SELECT c FROM u WHERE d = 1 OR e = 2)",
       "SELECT a FROM t WHERE ROWNUM <= 5 AND b IN (SELECT c FROM u WHERE d = 1 OR e = 2)"},
      // No blank after the count: nothing to take out.
      {"SELECT TOP 5", "SELECT TOP 5"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(OracleTranslate(given), S(expected)) << S(given);
}

// Rewriting has to know where literals and names begin and end. A doubled apostrophe does not end
// a literal, so 'it''s top 3 x' stays whole. A bracketed name only changes its delimiters, and a
// double quote within it is doubled: [a"b] becomes "a""b". Text already in double quotes is left
// alone while the Trim( after it is still translated.
TEST(OracleTranslation, LiteralsAndQuotedNamesAreNeverRewritten) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"SELECT a FROM t WHERE b = 'x [y] top 3 Trim(z) Val(q) UCASE(r) alter column '",
       "SELECT a FROM t WHERE b = 'x [y] top 3 Trim(z) Val(q) UCASE(r) alter column '"},
      {"SELECT a FROM t WHERE b = 'it''s top 3 x'", "SELECT a FROM t WHERE b = 'it''s top 3 x'"},
      {"SELECT [top 5 x], [ Val(y] FROM t", "SELECT \"top 5 x\", \" Val(y\" FROM t"},
      {"SELECT [a\"b] FROM t", "SELECT \"a\"\"b\" FROM t"},
      {"SELECT \"Trim(x) \" & Trim(a) FROM t", "SELECT \"Trim(x) \" & TRIM(BOTH ' ' FROM a) FROM t"},
      {"SELECT TOP 2 a FROM t WHERE b = 'x where y'", "SELECT a FROM t WHERE ROWNUM <= 2 AND b = 'x where y'"},
      // Text that looks like the line-break stand-in stays as typed.
      {"SELECT '<crlf> ' FROM t", "SELECT '<crlf> ' FROM t"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(OracleTranslate(given), S(expected)) << S(given);
}

TEST(OracleTranslation, LineBreaksStayWhereTheyWere) {
  // The ROWNUM condition goes in after the word WHERE, so the CRLF before that word is untouched.
  EXPECT_EQ(OracleTranslate("SELECT TOP 5 a\r\nFROM t\r\nWHERE b > 1"), "SELECT a\r\nFROM t\r\nWHERE ROWNUM <= 5 AND b > 1");
  // A function at the start of a line is preceded by the hidden line break's blank.
  EXPECT_EQ(OracleTranslate("SELECT a,\r\nTrim(b), c\r\n FROM t"), "SELECT a,\r\nTRIM(BOTH ' ' FROM b), c\r\n FROM t");
  // ALTER COLUMN is recognised at the start of a line as it is after a blank, and the CRLF between
  // the two parts comes back in the result.
  EXPECT_EQ(OracleTranslate("ALTER TABLE t\r\nALTER COLUMN b CLOB"), "ALTER TABLE t\r\nMODIFY b CLOB");
  // A bare LF is no blank: " Val(" does not match after it; Trim( only asks for a control
  // character before it.
  EXPECT_EQ(OracleTranslate("SELECT a,\nVal(b) FROM t"), "SELECT a,\nVal(b) FROM t");
  EXPECT_EQ(OracleTranslate("SELECT a,\nTrim(b) FROM t"), "SELECT a,\nTRIM(BOTH ' ' FROM b) FROM t");
  // A count at the end of its line keeps the line break.
  EXPECT_EQ(OracleTranslate("SELECT TOP 5\r\na FROM t WHERE b = 1"), "SELECT\r\na FROM t WHERE ROWNUM <= 5 AND b = 1");
}

TEST(OracleMembers, FixedAnswers) {
  clsDBInterfaceOracle o;
  EXPECT_EQ(S(o.dbType), S(QStringLiteral("ORACLE")));
  EXPECT_TRUE(o.bCanDo("tlIIF"));
  // Capability names are compared with their case: tlIIF is known, TLIIF and tliif are not. Other
  // names, the empty one included, answer false.
  for (const char* no : {"TLIIF", "tliif", "tlRandomize", "tlAccumulate", ""}) EXPECT_FALSE(o.bCanDo(no)) << no;
  EXPECT_EQ(S(o.ConcatSQL("a", "'x'")), S(QStringLiteral("CONCAT(a,'x')")));
  EXPECT_EQ(S(o.tlIIF("a > 1", "1", "0")), S(QStringLiteral("CASE WHEN a > 1 THEN 1 ELSE 0 END")));
  EXPECT_EQ(o.MaxTableNameLength(), 60);
  EXPECT_TRUE(o.bGetViewsFromTables());
  EXPECT_FALSE(o.bGetProcsFromTables());
  EXPECT_EQ(o.GetProperty("Max Locks Per File"), Variant(QString()));
  ado::CatalogTable proc;
  proc.type = QStringLiteral("PROCEDURE");
  EXPECT_TRUE(o.FilterProcType(&proc));
  // A null table is answered with false and not dereferenced.
  EXPECT_FALSE(o.FilterTableType(nullptr));
  EXPECT_EQ(S(o.TranslateSQLScalar("SELECT [a] FROM [t]")), S(QStringLiteral("SELECT \"a\" FROM \"t\"")));

  // The two lists fix which type codes get an apostrophe and which an empty separator. Code 0
  // belongs to the second group.
  for (int quoted : {7, 133, 134, 135, 8, 129, 130, 200, 201, 202, 203}) EXPECT_EQ(S(o.FieldSeparator(quoted)), "'") << quoted;
  for (int bare : {2, 3, 5, 6, 11, 131, 0}) EXPECT_EQ(S(o.FieldSeparator(bare)), "") << bare;
}

// A name without a mapping comes back exactly as given, with its spelling and any length: Date,
// Double and TEXT(20) pass through. The numeric sizes follow from the largest values: a byte
// reaches 255, three digits, and a 64-bit integer 9223372036854775807, nineteen digits.
TEST(OracleMembers, TypeNamesMapToOracleTypes) {
  clsDBInterfaceOracle o;
  const std::vector<std::pair<QString, QString>> cases = {
      {"decimal", "NUMBER"},   {"Text", "VARCHAR2"},   {"CHARACTER", "VARCHAR2"}, {"Memo", "CLOB"},
      {"datetime", "DATE"},    {"Date", "Date"},       {"counter", "INTEGER"},    {"Integer", "Integer"},
      {"TEXT(20)", "TEXT(20)"}, {"Double", "Double"},
      // Kept numeric: the server has no type of these names.
      {"Currency", "NUMBER(19,4)"}, {"byte", "NUMBER(3)"}, {"BigInt", "NUMBER(19)"}, {"SmallInt", "SmallInt"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(S(o.MapSQLDataType(given)), S(expected)) << S(given);
}

TEST(OracleMembers, ColumnTypesForCreateTable) {
  // This test has no fixture, so it installs a sink of its own to see the warning for an unknown
  // type, and restores the former one at the end.
  RecordingMessageSink messages;
  MessageSink* previous = SetMessageSink(&messages);
  clsDBInterfaceOracle o;
  // Builds a column from just the values a case is about. Size, precision and scale default to 0,
  // so the cases for types such as adInteger also show that the zeros do not reach the type text.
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
  // Precision 40 exceeds Oracle's limit of 38, and precision 0 gives none at all. Both come out as
  // NUMBER(38,0), so the scale of 40 is dropped as well. Within the limit both numbers are kept,
  // as in NUMBER(10,2).
  const std::vector<Case> cases = {
      {col(adInteger), "INTEGER"},         {col(adBoolean), "INTEGER"},          {col(adUnsignedInt), "INTEGER"},
      {col(adSingle), "FLOAT"},            {col(adDouble), "FLOAT"},             {col(adDate), "DATE"},
      {col(adDBDate), "DATE"},             {col(adDBTime), "DATE"},              {col(adDBTimeStamp), "DATE"},
      {col(adChar, 8), "Char(8)"},         {col(adWChar, 3), "Char(3)"},         {col(adVarChar, 20), "VARCHAR2(20)"},
      {col(adVarWChar, 255), "VARCHAR2(255)"}, {col(adLongVarChar), "CLOB"},     {col(adLongVarWChar), "CLOB"},
      {col(adNumeric, 0, 10, 2), "NUMBER(10,2)"}, {col(adNumeric, 0, 40, 40), "NUMBER(38,0)"},
      {col(adNumeric, 0, 0, 0), "NUMBER(38,0)"},
      // Kept numeric.
      {col(adSmallInt), "NUMBER(5)"},      {col(adUnsignedTinyInt), "NUMBER(3)"}, {col(adTinyInt), "NUMBER(3)"},
      {col(adBigInt), "NUMBER(19)"},       {col(adCurrency), "NUMBER(19,4)"},    {col(adDecimal, 0, 18, 4), "NUMBER(18,4)"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(o.GetSQLDataType(c.col)), c.expected) << c.col.type;
  // None of the types above may warn. This also makes the count of one message further down belong
  // to the GUID column alone.
  EXPECT_TRUE(messages.calls.empty());

  // A type without a mapping still gets a usable column, VARCHAR2(50), together with a warning
  // that names the column and the type number. The column is renamed to Key to show that its name
  // gets into the text.
  ado::FieldInfo guid = col(adGUID);
  guid.name = QStringLiteral("Key");
  EXPECT_EQ(S(o.GetSQLDataType(guid)), S(QStringLiteral("VARCHAR2(50)")));
  // Asserted, not merely expected, because the next lines index the first call.
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(S(messages.calls[0].prompt), S(QStringLiteral("Warning: Unknown data type for column: Key ty=72")));
  EXPECT_EQ(messages.calls[0].buttons, vbOKCancel);
  SetMessageSink(previous);
}

TEST(OracleMembers, RegisteredForItsLabel) {
  // The object made here lives only until the end of the statement, so the cast pointer is used
  // just as a yes or no and not kept.
  EXPECT_TRUE(dynamic_cast<clsDBInterfaceOracle*>(clsDBIConnections::MakeBackEnd(QStringLiteral("ORACLE")).get()));
}

TEST_F(OracleBackEnd, RegistryGivesOracleConnectionsThisBackEnd) {
  auto c = Connect();
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  EXPECT_EQ(S(o->dbType), S(QStringLiteral("ORACLE")));
  EXPECT_EQ(S(o->DatabaseName()), S(c->Property(QStringLiteral("Current Catalog")).ToString()));
}

// Each kind must yield its exact set of cursor type, location and lock. ReadOnly and
// ForwardReadOnly are two names for the same forward-only, server-side set, while the other kinds
// use a static cursor on the client.
TEST_F(OracleBackEnd, RecordsetKindsGetTheirCursors) {
  auto c = Connect();
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  struct Case {
    const char* kind;
    ado::CursorTypeEnum cursor;
    ado::CursorLocationEnum location;
    ado::LockTypeEnum lock;
  };
  const std::vector<Case> cases = {
      {"ReadOnlyClient", ado::adOpenStatic, ado::adUseClient, ado::adLockReadOnly},
      {"ReadOnly", ado::adOpenForwardOnly, ado::adUseServer, ado::adLockReadOnly},
      {"ForwardReadOnly", ado::adOpenForwardOnly, ado::adUseServer, ado::adLockReadOnly},
      {"ReadWrite", ado::adOpenStatic, ado::adUseClient, ado::adLockOptimistic},
      {"BatchUpdate", ado::adOpenStatic, ado::adUseClient, ado::adLockBatchOptimistic},
  };
  for (const Case& k : cases) {
    // A planted value: finding 0 afterwards proves that a successful open resets the number, and
    // that it was not simply 0 all along.
    LastErrorNumber = 99;
    // The ORDER BY makes a = 1 the first row whatever the storage order, which the check of
    // Value(0) relies on.
    auto rs = o->OpenRecordset(QStringLiteral("SELECT [a] FROM [T] ORDER BY [a]"), QString::fromLatin1(k.kind));
    ASSERT_TRUE(rs) << k.kind << ": " << LastErrorText.toStdString();
    EXPECT_EQ(LastErrorNumber, 0);
    EXPECT_EQ(rs->CursorType(), k.cursor) << k.kind;
    EXPECT_EQ(rs->CursorLocation(), k.location) << k.kind;
    EXPECT_EQ(rs->LockType(), k.lock) << k.kind;
    EXPECT_EQ(rs->Value(0), Variant(1)) << k.kind;
    rs->Close();
  }
  // No known kind may show a message, so the single message counted below comes from the unknown
  // kind.
  EXPECT_TRUE(messages_.calls.empty());
  EXPECT_EQ(S(OracleSim::Received().last()), S(QStringLiteral("SELECT \"a\" FROM \"T\" ORDER BY \"a\"")));
  EXPECT_TRUE(Trace().contains("clsDBInterface:ORACLE CursorType=adOpenForwardOnly CursorLocation=adUseServer LockType=adLockReadOnly"));
  EXPECT_TRUE(Trace().contains("clsDBInterface:ORACLE Translated SQL: SELECT \"a\" FROM \"T\" ORDER BY \"a\""));

  // An unknown kind: one message, then a read-only client-side cursor.
  auto rs = o->OpenRecordset(QStringLiteral("SELECT [a] FROM [T]"), QString());
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->CursorType(), ado::adOpenStatic);
  EXPECT_EQ(rs->CursorLocation(), ado::adUseClient);
  EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(S(messages_.calls[0].prompt), S(QStringLiteral("Invalid Recordset type: \n\nResorting to read only client side cursor.")));
  EXPECT_EQ(messages_.calls[0].buttons, vbInformation);
}

TEST_F(OracleBackEnd, AFailedOpenNamesTheKindAndTheTranslatedStatement) {
  auto c = Connect();
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  // The text matches because the table name survives translation unchanged inside its new quotes.
  OracleSim::RefuseContaining() = QStringLiteral("Missing");
  EXPECT_EQ(o->OpenRecordset(QStringLiteral("SELECT TOP 2 [a] FROM [Missing]"), QStringLiteral("ReadOnly")), nullptr);
  EXPECT_EQ(LastErrorNumber, ado::err::kErrorsInCommand);
  // The text is made of the back end's label, the kind in parentheses, the server's own message
  // and the statement as sent. TOP 2 without a WHERE is wrapped, so the text shows the translated
  // form and not the one passed in.
  EXPECT_EQ(S(LastErrorText), "ORACLE OpenRecordSet(ReadOnly): ORA-00942: table or view does not exist\n\n"
                               "SQL: SELECT * FROM (SELECT \"a\" FROM \"Missing\") WHERE ROWNUM <= 2");
}

TEST_F(OracleBackEnd, RowCountOfAStreamingRecordsetIsAskedOfTheServer) {
  auto c = Connect();
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  auto rs = o->OpenRecordset(QStringLiteral("SELECT * FROM [T]"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  // A forward-only server cursor reports -1 for its count. Without that, recordCount would have no
  // reason to send the Count(*) statement examined next.
  ASSERT_EQ(rs->RecordCount(), -1);

  OracleSim::Received().clear();
  EXPECT_EQ(o->recordCount(rs, QStringLiteral("T"), QString()), 3);
  EXPECT_TRUE(OracleSim::Received().contains(QStringLiteral("SELECT Count(*) FROM \"T\"")));
  // The filter is appended to the statement as it stands, so the caller supplies the leading blank
  // and the word Where. Of the rows 1, 2 and 3, two satisfy a > 1.
  EXPECT_EQ(o->recordCount(rs, QStringLiteral("T"), QStringLiteral(" Where a > 1")), 2);
  EXPECT_TRUE(OracleSim::Received().contains(QStringLiteral("SELECT Count(*) FROM \"T\" Where a > 1")));

  // A recordset that knows its count answers it without a statement.
  auto counted = o->OpenRecordset(QStringLiteral("SELECT * FROM [T]"), QStringLiteral("ReadOnlyClient"));
  ASSERT_TRUE(counted);
  OracleSim::Received().clear();
  EXPECT_EQ(o->recordCount(counted, QStringLiteral("T"), QString()), 3);
  EXPECT_TRUE(OracleSim::Received().isEmpty());

  // A count that cannot be read.
  EXPECT_EQ(o->recordCount(rs, QStringLiteral("Nowhere"), QString()), -1);
  EXPECT_EQ(o->recordCount(nullptr, QStringLiteral("T"), QString()), -1);
}

TEST_F(OracleBackEnd, TableListsHoldTheUsersOwnObjectsOnly) {
  auto c = Connect();
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  auto object = [](const char* name, const char* type) {
    ado::CatalogTable t;
    t.name = QString::fromUtf8(name);
    t.type = QString::fromUtf8(type);
    return t;
  };

  const ado::CatalogTable mine = object("MINE", "TABLE");
  EXPECT_TRUE(o->FilterTableType(&mine));
  EXPECT_EQ(S(OracleSim::Received().join(" | ")), "Select TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = 'MINE'");
  // Nothing is remembered: the next list asks again.
  EXPECT_TRUE(o->FilterTableType(&mine));
  // Two calls, two statements: a result kept from the first call would leave the count at 1.
  EXPECT_EQ(OracleSim::Received().size(), 2);

  const ado::CatalogTable theirs = object("THEIRS", "TABLE");
  EXPECT_FALSE(o->FilterTableType(&theirs));
  EXPECT_NE(LastErrorNumber, 0);  // the failed lookup stays in the last error

  // A name holding an apostrophe is looked up as a name, and cannot widen the lookup.
  const ado::CatalogTable quoted = object("O'BRIEN", "TABLE");
  EXPECT_TRUE(o->FilterTableType(&quoted));
  EXPECT_EQ(S(OracleSim::Received().last()), S(QStringLiteral("Select TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = 'O''BRIEN'")));
  // Pasted in unchanged, this name would make the condition TABLE_NAME = 'X' OR 'A'='A', true for
  // every row, and the filter would answer true. With its apostrophes doubled it is one long
  // literal that equals no table name.
  const ado::CatalogTable sneaky = object("X' OR 'A'='A", "TABLE");
  EXPECT_FALSE(o->FilterTableType(&sneaky));

  // Other types: not listed, and no lookup.
  OracleSim::Received().clear();
  // MINE does exist in USER_TABLES, so the type alone causes the refusal. The entry "table" shows
  // that the type is compared with its case.
  for (const char* type : {"SYSTEM TABLE", "table", "VIEW", "SYNONYM"}) {
    const ado::CatalogTable t = object("MINE", type);
    EXPECT_FALSE(o->FilterTableType(&t)) << type;
  }
  const ado::CatalogTable tableAsView = object("MYVIEW", "TABLE");
  EXPECT_FALSE(o->FilterViewType(&tableAsView));
  EXPECT_TRUE(OracleSim::Received().isEmpty());

  const ado::CatalogTable view = object("MYVIEW", "VIEW");
  EXPECT_TRUE(o->FilterViewType(&view));
  EXPECT_EQ(S(OracleSim::Received().join(" | ")), "Select VIEW_NAME FROM USER_VIEWS WHERE VIEW_NAME = 'MYVIEW'");
  // MINE is in USER_TABLES but not in USER_VIEWS, so a true answer here would mean the view filter
  // asks the wrong list.
  const ado::CatalogTable otherView = object("MINE", "VIEW");
  EXPECT_FALSE(o->FilterViewType(&otherView));
}

TEST_F(OracleBackEnd, CreateAndRenameReachTheServerQuoted) {
  auto c = Connect();
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  ado::CatalogTable t;
  t.name = QStringLiteral("New");
  ado::FieldInfo a;
  a.name = QStringLiteral("a");
  a.type = adInteger;
  ado::FieldInfo b;
  b.name = QStringLiteral("b");
  b.type = adNumeric;
  b.precision = 12;
  b.numericScale = 2;
  t.columns = {a, b};
  EXPECT_TRUE(o->CreateTable(t));
  // Names are quoted, columns are joined by a comma without a blank, and each type comes from the
  // mapping for column types: precision 12 and scale 2 give NUMBER(12,2).
  EXPECT_EQ(S(OracleSim::Received().last()), S(QStringLiteral("Create Table \"New\" (\"a\" INTEGER,\"b\" NUMBER(12,2))")));
  EXPECT_TRUE(Trace().contains("clsDBInterface:ORACLE Create Table"));

  LastErrorNumber = 5;
  // No table A exists in the working database. The simulator accepts any alter table without
  // running it, so only the text and the cleared error number are tested.
  o->RenameTable(QStringLiteral("A"), QStringLiteral("B"));
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_EQ(S(OracleSim::Received().last()), S(QStringLiteral("alter table \"A\" rename to \"B\"")));
  EXPECT_TRUE(Trace().contains("clsDBInterface:ORACLE Rename Table"));

  OracleSim::RefuseContaining() = QStringLiteral("rename");
  o->RenameTable(QStringLiteral("A"), QStringLiteral("C"));
  EXPECT_EQ(LastErrorNumber, ado::err::kErrorsInCommand);
  // The table New exists by now, but the refusal is checked before SQLite gets the statement, so
  // the false result comes from the refused command.
  OracleSim::RefuseContaining() = QStringLiteral("Create");
  EXPECT_FALSE(o->CreateTable(t));
}

TEST_F(OracleBackEnd, SchemaQualifierGoesOnTableNamesButNotOnARenameTarget) {
  auto c = Connect(QStringLiteral("APP"));
  auto o = BackEnd(c);
  ASSERT_TRUE(o);
  EXPECT_EQ(S(o->SchemaQualifier()), S(QStringLiteral("APP")));
  // The qualifier goes before the table name and not before column names, and it works together
  // with the row limit in one translation.
  EXPECT_EQ(S(o->TranslateSQLScalar(QStringLiteral("SELECT TOP 5 [a] FROM [T] WHERE [a] > 1"))),
            "SELECT \"a\" FROM \"APP\".\"T\" WHERE ROWNUM <= 5 AND \"a\" > 1");
  o->RenameTable(QStringLiteral("A"), QStringLiteral("B"));
  // Oracle takes a bare name after rename to, as a table cannot change schema that way, so only
  // the old name carries the qualifier.
  EXPECT_EQ(S(OracleSim::Received().last()), S(QStringLiteral("alter table \"APP\".\"A\" rename to \"B\"")));
}
