// The MySQL back-end: its translations as text, and then run for real on the MariaDB server that
// scripts/mariadb-test-server.sh starts (TL_MARIADB_CONNSTR), next to a working database where
// the same table operation must give the same rows.
#include "data/backends/DBInterfaceMySQL.h"

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/access/SqlHistory.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/StatementExec.h"
#include "data/table/clsADOTable.h"
#include "data/table/clsNewADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSet>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>

using namespace tl;

namespace {

// Runs one statement through TranslateSQL and checks the shape of the answer on the way: slot 0
// holds the number of statements, here 1, slot 1 the SQL, and the remaining slots up to
// kTranslationSlots are empty. The checks are EXPECTs, so a wrong shape is reported and the text
// is still returned for the caller's own comparison.
QString Translate(clsDBInterface& b, const QString& sql) {
  const CountFirstArray t = b.TranslateSQL(sql);
  EXPECT_EQ(t.size(), static_cast<size_t>(kTranslationSlots));
  EXPECT_EQ(t.at(0).ToLong(), 1);
  for (size_t i = 2; i < t.size(); ++i) EXPECT_TRUE(t[i].IsEmpty()) << i;
  return t.at(1).ToString();
}

// Builds a column description as a provider would report it. The arguments after the type are
// size, precision and scale in that order, and declaredType stays unset, so that a type map sees
// the type number alone.
ado::FieldInfo Column(const char* name, int type, long size = 0, int precision = 0, int scale = 0) {
  ado::FieldInfo f;
  f.name = QString::fromLatin1(name);
  f.type = type;
  f.definedSize = size;
  f.precision = precision;
  f.numericScale = scale;
  return f;
}

// Takes the column by value and returns the altered copy, so it can be wrapped around Column()
// inside a table of cases.
ado::FieldInfo Declared(ado::FieldInfo f, const char* declaredType) {
  f.declaredType = QString::fromLatin1(declaredType);
  return f;
}

// Puts an empty Variant in slot 0, because the key and tag lists handed to clsADOTable start at 1:
// Arr({"K"}) gives two elements, with "K" at index 1.
std::vector<Variant> Arr(std::initializer_list<const char*> items) {
  std::vector<Variant> v{Variant()};
  for (const char* i : items) v.emplace_back(QString::fromLatin1(i));
  return v;
}

// A cell as text that both engines write alike: numbers by value (the servers return sums as
// decimals or currency, deviations with their own last digits), Null as "<null>".
QString Cell(const Variant& v) {
  // Empty counts as Null here, so a provider that reports a missing value either way gives the
  // same cell.
  if (v.IsNull() || v.IsEmpty()) return QStringLiteral("<null>");
  // A text that reads as a number is compared as one too, so the text "7.50" and the number 7.5
  // both become "7.5". A test that cares about the digits as typed has to put something before
  // them, as '#' does in front of the codes further down. A blank text stays text.
  const bool number = v.IsNumber() || (v.IsString() && !v.ToString().trimmed().isEmpty() && v.IsNumeric());
  // Ten significant digits hide differences in the last places of a double, but also the cents of
  // a ten-digit amount: 1234567901.005 would come out as 1234567901. Tests of such values have to
  // format them on their own.
  if (number) return QString::number(v.ToDouble(), 'g', 10);
  return v.ToString();
}

// Runs a query in the program's dialect and gives one string per row, its cells joined by "|", in
// the order the engine delivers them. A query that cannot be opened is reported as a failure and
// gives an empty list, so two broken queries may compare equal but do not pass.
QStringList RowsOf(const std::shared_ptr<ado::Connection>& conn, const QString& sql) {
  QStringList out;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, sql, QStringLiteral("ForwardReadOnly"));
  EXPECT_TRUE(rs) << sql.toStdString() << ": " << LastErrorText.toStdString();
  if (!rs) return out;
  // The result of MoveNext is dropped on purpose; IsEOF alone ends the loop, and an empty result
  // never enters it.
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    QStringList cells;
    for (int i = 0; i < rs->FieldCount(); ++i) cells << Cell(rs->Value(i));
    out << cells.join(QLatin1Char('|'));
  }
  svCloseRS(rs);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Translations as text

TEST(MySqlTranslation, RewritesTheDialectIntoMySqls) {
  // No connection is attached: these cases need the text rules alone, and no schema qualifier is
  // put before the table names.
  clsDBInterfaceMySQL b;
  // Texts are compared to the blank. Where INTO [new] is taken out, the blanks on both sides of it
  // stay, which is why "SELECT *  FROM" has two. Names in brackets become backtick names
  // throughout, whether or not another rule applies.
  const std::pair<QString, QString> cases[] = {
      {"SELECT TOP 5 * FROM [t]", "SELECT * FROM `t` LIMIT 5"},
      {"select top 5 * from [t]", "select * from `t` LIMIT 5"},
      {"SELECT * INTO [new] FROM [old]", "Create Table `new` SELECT *  FROM `old`"},
      {"SELECT TOP 3 [a] INTO [n] FROM [t]", "Create Table `n` SELECT `a`  FROM `t` LIMIT 3"},
      {"SELECT [a], [b] INTO [n] FROM [t] WHERE [a] > 1", "Create Table `n` SELECT `a`, `b`  FROM `t` WHERE `a` > 1"},
      {"INSERT INTO [n] SELECT [a] FROM [t]", "INSERT INTO `n` SELECT `a` FROM `t`"},
      {"Select WeekDay([d]) as WD From [t] Group By Weekday([d])",
       "Select DAYOFWEEK(`d`) as WD From `t` Group By DAYOFWEEK(`d`)"},
      {"SELECT (Val([a])) FROM [t]", "SELECT (Val(`a`)) FROM `t`"},
      // MySQL's TRIM cuts both sides, as Jet's Trim does.
      {"SELECT Trim([a]), Trim([b]) FROM [t]", "SELECT TRIM(`a`), TRIM(`b`) FROM `t`"},
      {"SELECT LTrim([a]) FROM [t]", "SELECT TRIM(LEADING ' ' FROM `a`) FROM `t`"},
      {"SELECT LTrim([a]), Trim([b]) FROM [t]", "SELECT TRIM(LEADING ' ' FROM `a`), Trim(`b`) FROM `t`"},
      {"SELECT RTrim([a]) FROM [t]", "SELECT RTrim(`a`) FROM `t`"},
      {"ALTER TABLE [t] ALTER COLUMN [c] DOUBLE", "ALTER TABLE `t` MODIFY COLUMN `c` DOUBLE"},
      {"ALTER TABLE [t] Alter Column [c] DOUBLE", "ALTER TABLE `t` MODIFY COLUMN `c` DOUBLE"},
      {"ALTER TABLE [t] Alter column [c] DOUBLE", "ALTER TABLE `t` Alter column `c` DOUBLE"},
      {"SELECT UCASE([a]), UCase([b]), ucase([c]), Ucase([d]), LCase([e]) FROM [t]",
       "SELECT UPPER(`a`), UPPER(`b`), UPPER(`c`), Ucase(`d`), LOWER(`e`) FROM `t`"},
      // Names: "]]" stands for "]", a backtick in a name is doubled, backtick names stay.
      {"SELECT [a]]b], [c`d] FROM [dbo].[t]", "SELECT `a]b`, `c``d` FROM `dbo`.`t`"},
      {"SELECT `my top 5` FROM `t`", "SELECT `my top 5` FROM `t`"},
      // Line breaks: kept, and a keyword that starts a line still counts.
      {"Select Top 5\r\n[a]\r\nFrom [t]\r\nOrder By [a]\r\n", "Select \r\n`a`\r\nFrom `t`\r\nOrder By `a`\r\n LIMIT 5"},
      {"Select [a],[b]\r\nInto [x] From [t]\r\nOrder By\r\n[a]\r\n", "Create Table `x` Select `a`,`b`\r\n From `t`\r\nOrder By\r\n`a`\r\n"},
      {"SELECT [a]\nFROM [t]", "SELECT `a`\nFROM `t`"},
      // No blank after the number: left as it is.
      {"SELECT TOP 5", "SELECT TOP 5"},
      {"", ""},
  };
  for (const auto& [given, expected] : cases) {
    const QString once = Translate(b, given);
    EXPECT_EQ(once, expected) << given.toStdString() << "\n  gave " << once.toStdString();
    // A second translation finds nothing left to rewrite (it may only spell TRIM in capitals).
    EXPECT_EQ(Translate(b, once).compare(once, Qt::CaseInsensitive), 0) << given.toStdString();
  }
}

namespace {

// Val(x) as the server gets it: the leading number is cut out of x's text before it is converted.
QString ValOf(const char* x) {
  // The argument goes in twice, as arg() fills both %1. Traced: '1 234' loses its blank and gives
  // 1234; '2D2' matches as a whole, its D becomes e, and the result is 200; 'abc' matches nothing,
  // the empty match turns into NULL and then into '0'. The outer CASE is needed because COALESCE
  // would otherwise turn a Null argument into 0 as well.
  return QStringLiteral(
             "(CASE WHEN (%1) IS NULL THEN NULL ELSE 0+REPLACE(REPLACE(COALESCE(NULLIF(REGEXP_SUBSTR(REGEXP_REPLACE(%1, "
             "'[ \\t\\n]', ''), '^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eEdD][-+]?[0-9]+)?'), ''), '0'), 'd', 'e'), 'D', "
             "'e') END)")
      .arg(QString::fromUtf8(x));
}

}  // namespace

// Compares the whole replacement text, so a change to the back-end's Val expression has to be made
// in ValOf too. The parentheses around the CASE make it one operand, and the end of the argument
// has to be found by matching parentheses, as Mid([a],1,2) inside Val shows.
TEST(MySqlTranslation, ValIsOneOperandHoldingTheLeadingNumber) {
  clsDBInterfaceMySQL b;
  const std::pair<QString, QString> cases[] = {
      {"SELECT Val([a]) FROM [t]", "SELECT " + ValOf("`a`") + " FROM `t`"},
      // "x - Val(a)" must still subtract.
      {"SELECT [x] - Val([a]) * 2 FROM [t]", "SELECT `x` - " + ValOf("`a`") + " * 2 FROM `t`"},
      {"SELECT Val(Mid([a],1,2)), val([b]) FROM [t]",
       "SELECT " + ValOf("Mid(`a`,1,2)") + ", " + ValOf("`b`") + " FROM `t`"},
      // A parenthesis inside a literal argument is text.
      {"SELECT Val(')') FROM [t]", "SELECT " + ValOf("')'") + " FROM `t`"},
      {"Select Val([a]) As V From [t]\r\nOrder By Val([a])",
       "Select " + ValOf("`a`") + " As V From `t`\r\nOrder By " + ValOf("`a`")},
  };
  for (const auto& [given, expected] : cases) {
    const QString once = Translate(b, given);
    EXPECT_EQ(once, expected) << given.toStdString();
    // Here the second pass must give exactly the same text, capitals included: nothing in the long
    // expression, with its own functions, quotes and brackets inside patterns, may be taken for
    // something to translate.
    EXPECT_EQ(Translate(b, once), once) << given.toStdString();
  }
}

// LIMIT belongs at the end of the SELECT that held the TOP. That is before the closing parenthesis
// for a sub-query, before the line break and UNION for the first part of a union, and at the very
// end when the sub-query sits in the WHERE of the limited statement.
TEST(MySqlTranslation, TopBecomesTheLimitOfItsOwnQuery) {
  clsDBInterfaceMySQL b;
  const std::pair<QString, QString> cases[] = {
      {"SELECT * FROM (SELECT TOP 5 [a] FROM [t] ORDER BY [a]) AS [x] WHERE [a] > 1",
       "SELECT * FROM (SELECT `a` FROM `t` ORDER BY `a` LIMIT 5) AS `x` WHERE `a` > 1"},
      {"SELECT TOP 2 [a] FROM [t] WHERE [b] IN (SELECT [b] FROM [u] WHERE Len([c]) > 1)",
       "SELECT `a` FROM `t` WHERE `b` IN (SELECT `b` FROM `u` WHERE Len(`c`) > 1) LIMIT 2"},
      // TOP limits the first SELECT of a union: placed there, the server refuses it rather than
      // limiting the whole union.
      {"SELECT TOP 2 [a] FROM [t]\r\nUNION SELECT [b] FROM [u]", "SELECT `a` FROM `t` LIMIT 2\r\nUNION SELECT `b` FROM `u`"},
      // Only the first TOP is rewritten; a second one is the server's to refuse.
      {"SELECT TOP 2 [a] FROM [t] WHERE [b] = (SELECT TOP 1 [b] FROM [u])",
       "SELECT `a` FROM `t` WHERE `b` = (SELECT TOP 1 `b` FROM `u`) LIMIT 2"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(Translate(b, given), expected) << given.toStdString();
}

// The literals hold words and brackets that would be rewritten outside quotes, in single and in
// double quotes. The doubled quote in 'it''s UCASE(' must not end its literal early, or the rest
// would be read as SQL. A line break and the characters <crlf> inside a literal both come through
// as they are, while names outside the quotes still get their backticks.
TEST(MySqlTranslation, LiteralsAreNeverRewritten) {
  clsDBInterfaceMySQL b;
  const std::pair<QString, QString> cases[] = {
      {"SELECT * FROM [t] WHERE [a] LIKE '[x]%'", "SELECT * FROM `t` WHERE `a` LIKE '[x]%'"},
      {"SELECT ' top 5 ', [a] FROM [t]", "SELECT ' top 5 ', `a` FROM `t`"},
      {"SELECT 'select x into y from z' AS [v] FROM [t]", "SELECT 'select x into y from z' AS `v` FROM `t`"},
      {"SELECT \" Val(1)\", ' Trim(a)', 'it''s UCASE(' FROM [t]", "SELECT \" Val(1)\", ' Trim(a)', 'it''s UCASE(' FROM `t`"},
      {"SELECT 'a\r\n<crlf> b' FROM [t]", "SELECT 'a\r\n<crlf> b' FROM `t`"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(Translate(b, given), expected) << given.toStdString();
}

// Pins the members that answer without a server: capabilities, SQL fragments and the two type
// maps, one from type names and one from column descriptions.
TEST(MySqlMembers, FixedAnswersAndTypeMaps) {
  clsDBInterfaceMySQL b;
  EXPECT_EQ(b.dbType, QStringLiteral("MySQL"));
  for (const char* name : {"tlRandomize", "tlAccumulate", "tlIIF"}) EXPECT_TRUE(b.bCanDo(QString::fromLatin1(name))) << name;
  // Capability names are compared with their case, so "TLIIF" is refused although "tlIIF" is
  // known.
  for (const char* name : {"tlaccumulate", "TLIIF", "Randomize", ""}) EXPECT_FALSE(b.bCanDo(QString::fromLatin1(name))) << name;
  // The fragments keep their bracket names as given. They are meant to be put into a statement
  // that is translated afterwards as a whole, as the server test for conditionals does.
  EXPECT_EQ(b.ConcatSQL(QStringLiteral("'A'"), QStringLiteral("[x]")), QStringLiteral("CONCAT('A',[x])"));
  EXPECT_EQ(b.tlIIF(QStringLiteral("[a] > 1"), QStringLiteral("1"), QStringLiteral("0")), QStringLiteral("IF([a] > 1,1,0)"));
  EXPECT_EQ(b.MaxTableNameLength(), 60);
  EXPECT_TRUE(b.bGetViewsFromTables());
  EXPECT_FALSE(b.bGetProcsFromTables());
  // Text and date types get an apostrophe as their literal delimiter, number types an empty
  // string. Callers can therefore put the answer on both sides of a value without asking for the
  // type first.
  EXPECT_EQ(b.FieldSeparator(adVarWChar), QStringLiteral("'"));
  EXPECT_EQ(b.FieldSeparator(adDBTimeStamp), QStringLiteral("'"));
  EXPECT_EQ(b.FieldSeparator(adWChar), QStringLiteral("'"));
  EXPECT_EQ(b.FieldSeparator(adInteger), QString());
  EXPECT_EQ(b.FieldSeparator(adCurrency), QString());

  // Names the map leaves alone come back in the caller's spelling, such as "Integer" and
  // "datetime". The map must be applied once only: "memo" gives TEXT, and TEXT given again would
  // become VARCHAR, a short text.
  const std::pair<const char*, const char*> names[] = {
      {"decimal", "decimal"},   {"TEXT", "VARCHAR"},    {"Character", "VARCHAR"},         {"memo", "TEXT"},
      {"datetime", "datetime"}, {"Date", "DATETIME"},   {"counter", "INTEGER"},           {"Integer", "Integer"},
      {"Currency", "DECIMAL(19,4)"}, {"Byte", "TINYINT UNSIGNED"}, {"SmallInt", "SmallInt"}, {"BIGINT", "BIGINT"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(b.MapSQLDataType(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;

  // Catches the warnings of GetSQLDataType, so that the test can tell a real mapping from the
  // fallback.
  RecordingMessageSink messages;
  MessageSink* previous = SetMessageSink(&messages);
  // A DECIMAL takes its digits from precision and scale and not from the size: size 19 with 10 and
  // 2 gives DECIMAL(10,2). The declared word matters for date types alone, in any case: "date" on
  // a date column gives DATE, but "DATE" on a text column of size 10 still gives VARCHAR(10).
  const std::pair<ado::FieldInfo, const char*> columns[] = {
      {Column("a", adInteger), "INTEGER"},
      {Column("a", adUnsignedInt), "INTEGER"},
      {Column("a", adSingle), "DOUBLE"},
      {Column("a", adDouble), "DOUBLE"},
      {Column("a", adDate), "DATETIME"},
      {Column("a", adDBTimeStamp), "DATETIME"},
      {Declared(Column("a", adDate), "date"), "DATE"},
      {Declared(Column("a", adDate), "DATETIME"), "DATETIME"},
      {Declared(Column("a", adDBTimeStamp), "TIMESTAMP"), "DATETIME"},
      {Declared(Column("a", adVarWChar, 10), "DATE"), "VARCHAR(10)"},
      {Column("a", adBoolean), "BOOL"},
      {Column("a", adChar, 4), "Char(4)"},
      {Column("a", adWChar, 4), "Char(4)"},
      {Column("a", adNumeric, 19, 10, 2), "DECIMAL(10,2)"},
      {Column("a", adVarWChar, 30), "VARCHAR(30)"},
      {Column("a", adLongVarWChar), "TEXT"},
      {Column("a", adSmallInt), "SMALLINT"},
      {Column("a", adUnsignedSmallInt), "SMALLINT UNSIGNED"},
      {Column("a", adTinyInt), "TINYINT"},
      {Column("a", adUnsignedTinyInt), "TINYINT UNSIGNED"},
      {Column("a", adBigInt), "BIGINT"},
      {Column("a", adUnsignedBigInt), "BIGINT UNSIGNED"},
      {Column("a", adCurrency, 8, 19, 4), "DECIMAL(19,4)"},
      {Column("a", adDecimal, 16, 18, 3), "DECIMAL(18,3)"},
  };
  for (const auto& [col, out] : columns) EXPECT_EQ(b.GetSQLDataType(col), QString::fromLatin1(out)) << col.type;
  // Checked before the unknown type is tried, so that the single message counted below can come
  // from that type alone.
  EXPECT_TRUE(messages.calls.empty());
  // A type without a mapping does not fail; it becomes VARCHAR(50) and leaves one warning with the
  // column's name and the type number, 128 for adBinary.
  EXPECT_EQ(b.GetSQLDataType(Column("Raw", adBinary, 16)), QStringLiteral("VARCHAR(50)"));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, QStringLiteral("Warning: Unknown data type for column: Raw ty=128"));
  // The recorder is a local object, so the global pointer has to go back to the earlier sink
  // before the recorder is destroyed.
  SetMessageSink(previous);
}

// ---------------------------------------------------------------------------------------------
// On the server

namespace {

// Gives each test an open server connection, the back-end object that belongs to it, and recorders
// for messages and status texts. Tests reach the server in two ways: Raw sends MySQL's own SQL
// untouched, while Exec and Rows send the program's dialect through the translation. Tables must
// be named by Name(), which keeps tests apart and has them dropped at the end.
class MySqlServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sinks are exchanged before anything can skip or fail, because GoogleTest calls TearDown
    // in those cases too and it puts the stored pointers back.
    previousSink_ = SetMessageSink(&messages_);
    previousStatus_ = SetStatusSink(&status_);
    connStr_ = qEnvironmentVariable("TL_MARIADB_CONNSTR");
    // Without a server the tests are skipped on a developer's machine but fail in CI, where a skip
    // would let a server that did not start go unnoticed.
    if (connStr_.isEmpty()) {
      if (qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "TL_MARIADB_CONNSTR is not set: the MariaDB test server did not start in CI";
      GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server (scripts/mariadb-test-server.sh start)";
    }
    conn_ = svOpenDB(QString(), connStr_);
    ASSERT_TRUE(conn_) << LastErrorText.toStdString();
    // The back-end is looked up by connection rather than constructed, and the check of dbType
    // makes sure that the connection string was recognised as MySQL before any test relies on its
    // dialect.
    o_ = clsDBIConnections::o(conn_);
    ASSERT_TRUE(o_);
    ASSERT_EQ(o_->dbType, QStringLiteral("MySQL"));
    // Test processes run in parallel against one database: every table name is this process's.
    static int counter = 0;
    // The process number separates parallel processes and the counter separates the tests within
    // one. In process 4711 the second test gets "tlu4711_2_", and Name("src") then gives
    // "tlu4711_2_src".
    prefix_ = QStringLiteral("tlu%1_%2_").arg(QCoreApplication::applicationPid()).arg(++counter);
  }
  // Also runs after a skipped or failed SetUp, hence the null checks. Tables are dropped while the
  // connection is still open, and the sinks go back last, so that anything reported during closing
  // still reaches the recorders.
  void TearDown() override {
    if (conn_) {
      // IF EXISTS is needed because a name is listed before its table exists: the test may have
      // stopped early, renamed the table, or used the name in the working database alone.
      for (const QString& t : created_) (void)conn_->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(t));
      svCloseDB(conn_);
    }
    if (work_) svCloseDB(work_);
    SetStatusSink(previousStatus_);
    SetMessageSink(previousSink_);
  }

  // A table name of this test, dropped afterwards.
  QString Name(const char* base) {
    // The name is noted before the caller creates the table, so the leftovers of a failing test
    // are dropped as well. Within one test the same base gives the same name again, and the second
    // entry in the list does no harm.
    const QString name = prefix_ + QString::fromLatin1(base);
    created_ << name;
    return name;
  }
  // MySQL's own SQL, straight to the server.
  void Raw(const QString& sql) {
    // Nothing is translated here, so names need backticks. The ASSERT leaves this helper alone:
    // the calling test records a fatal failure but goes on with its next line.
    const ado::AdoError e = conn_->Execute(sql);
    ASSERT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
  }
  // The program's dialect, through the back-end.
  QStringList Rows(const QString& sql) { return RowsOf(conn_, sql); }
  // The counterpart of Raw for the program's dialect, with bracket names. As in Raw, a failed
  // ASSERT ends the helper and not the test that called it.
  void Exec(const QString& sql) { ASSERT_TRUE(svExecSQL(conn_, sql, false)) << LastErrorText.toStdString(); }

  // A working database beside the server.
  std::shared_ptr<ado::Connection> WorkingDatabase() {
    // Creates an empty SQLite file in a fresh folder and opens it as the program does. The
    // connection is kept in work_ for TearDown to close, so a test should call this once. A
    // function that returns a value cannot use ASSERT, so the callers check the pointer
    // themselves.
    const QString path = tltest::FreshDir(QStringLiteral("work")) + QStringLiteral("/work.db");
    EXPECT_TRUE(ado::CreateSqliteDatabase(path).ok());
    work_ = svOpenDB(path);
    EXPECT_TRUE(work_) << LastErrorText.toStdString();
    return work_;
  }

  QString connStr_;
  QString prefix_;
  // Names handed out by Name(), whether or not a table was made under them.
  QStringList created_;
  std::shared_ptr<ado::Connection> conn_;
  // Stays null unless the test calls WorkingDatabase().
  std::shared_ptr<ado::Connection> work_;
  std::shared_ptr<clsDBInterface> o_;
  // Tests that expect a silent run check at their end that nothing was recorded here.
  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
  RecordingStatusSink status_;
  StatusSink* previousStatus_ = nullptr;
};

}  // namespace

TEST_F(MySqlServer, ValReadsTextsAsTheWorkingDatabaseDoes) {
  // Texts of number columns as they come: padded, signed, with a unit or a thousands blank,
  // exponents, and texts that hold no number (0). Val gives the same on both databases, in a
  // query and in statements that write, which the server's strict mode would otherwise refuse.
  const char* const texts[] = {"0001", "  42", "\t7", "-3", "+4", ".5", "-.25", "5.", "12abc", "1 234", "1,5",
                               "1e3", "2D2", "12e", "abc", "", " ", "-", ".", "007.50 EUR"};
  auto work = WorkingDatabase();
  ASSERT_TRUE(work);
  const QString server = Name("valtexts");
  // Both tables get the same ids and texts, so their rows can be compared one by one. The server's
  // table has a name of this test, while the working database is new and can use a plain "v".
  Exec(QStringLiteral("CREATE TABLE [%1] ([id] INTEGER, [t] VARCHAR(20))").arg(server));
  ASSERT_TRUE(svExecSQL(work, QStringLiteral("CREATE TABLE [v] ([id] INTEGER, [t] TEXT(20))"), false));
  int id = 0;
  for (const char* text : texts) {
    // The ids count from 1 in the order of the list. None of the texts holds an apostrophe, so
    // they can stand between quotes unchanged, and the same VALUES part serves both databases.
    const QString values = QStringLiteral(" VALUES (%1, '%2')").arg(++id).arg(QString::fromUtf8(text));
    Exec(QStringLiteral("INSERT INTO [%1]").arg(server) + values);
    ASSERT_TRUE(svExecSQL(work, QStringLiteral("INSERT INTO [v]") + values, false));
  }
  // The Null row takes the id after the last text, 21 after twenty texts, and the next statement
  // uses that same id without counting on. Val of Null must stay Null and not become 0.
  Exec(QStringLiteral("INSERT INTO [%1] VALUES (%2, NULL)").arg(server).arg(++id));
  ASSERT_TRUE(svExecSQL(work, QStringLiteral("INSERT INTO [v] VALUES (%1, NULL)").arg(id), false));

  // The working database's answer is the yardstick for the server from here on.
  const QStringList expected = RowsOf(work, QStringLiteral("SELECT [id], Val([t]) FROM [v] ORDER BY [id]"));
  // Guards the comparisons that follow: two results that were both empty would otherwise agree.
  ASSERT_EQ(expected.size(), id);
  EXPECT_EQ(expected.value(9), QStringLiteral("10|1234"));  // the blank inside is passed over
  EXPECT_EQ(Rows(QStringLiteral("SELECT [id], Val([t]) FROM [%1] ORDER BY [id]").arg(server)), expected);
  // Sorted by it, as the gap engine reads a text column.
  EXPECT_EQ(Rows(QStringLiteral("SELECT Val([t]) FROM [%1] WHERE [t] Is Not Null ORDER BY Val([t]), [id]").arg(server)),
            RowsOf(work, QStringLiteral("SELECT Val([t]) FROM [v] WHERE [t] Is Not Null ORDER BY Val([t]), [id]")));
  // Written into a new table and into a column.
  const QString copy = Name("valcopy");
  // The result column of the new table takes its type from the Val expression, so this also shows
  // that the expression gives something the server can store for texts such as "abc" and "-".
  Exec(QStringLiteral("SELECT [id], Val([t]) AS [n] INTO [%1] FROM [%2]").arg(copy, server));
  EXPECT_EQ(Rows(QStringLiteral("SELECT [id], [n] FROM [%1] ORDER BY [id]").arg(copy)), expected);
  // Puts a number back into a text column. The two engines may spell it differently, which the
  // comparison forgives, since Cell reads numeric texts by value.
  Exec(QStringLiteral("UPDATE [%1] SET [t] = Val([t])").arg(server));
  ASSERT_TRUE(svExecSQL(work, QStringLiteral("UPDATE [v] SET [t] = Val([t])"), false));
  EXPECT_EQ(Rows(QStringLiteral("SELECT [id], [t] FROM [%1] ORDER BY [id]").arg(server)),
            RowsOf(work, QStringLiteral("SELECT [id], [t] FROM [v] ORDER BY [id]")));
}

TEST_F(MySqlServer, TranslatedStatementsRunOnTheServer) {
  EXPECT_EQ(o_->DatabaseName(), QStringLiteral("tallomir_test"));
  const QString src = Name("src");
  // The rows cover blanks on both sides, on the left, on the right and nowhere, and number texts
  // with a unit, a fraction and a minus sign.
  Raw(QStringLiteral("CREATE TABLE `%1` (id INT, s VARCHAR(20), n VARCHAR(10), x INT)").arg(src));
  Raw(QStringLiteral("INSERT INTO `%1` VALUES (1, '  ab  ', '12abc', 100), (2, ' c', '3', 50), (3, 'd ', '7.5', 10), "
                     "(4, 'e', '-2', 5)")
          .arg(src));
  const QString t = QLatin1Char('[') + src + QLatin1Char(']');

  // SELECT ... INTO with TOP: a new table with the first rows in the query's order.
  const QString dst = Name("dst");
  // The order decides which rows are taken: descending, the first two are 4 and 3. A limit applied
  // before sorting could have kept other rows.
  Exec(QStringLiteral("SELECT TOP 2 [id], [s] INTO [%1] FROM %2 ORDER BY [id] DESC").arg(dst, t));
  EXPECT_EQ(Rows(QStringLiteral("SELECT [id] FROM [%1] ORDER BY [id]").arg(dst)), QStringList({"3", "4"}));

  // TOP inside a sub-query limits the sub-query only.
  EXPECT_EQ(Rows(QStringLiteral("SELECT Count(*) FROM (SELECT TOP 2 [id] FROM %1 ORDER BY [id]) AS [q]").arg(t)),
            QStringList{"2"});
  // LIMIT 1 ends up directly before UNION, which the server rejects, so no recordset comes back.
  EXPECT_FALSE(svOpenRs(conn_, QStringLiteral("SELECT TOP 1 [id] FROM %1 UNION SELECT [x] FROM %1").arg(t), QStringLiteral("ReadOnly")));

  // Val reads the leading number and stays one operand.
  EXPECT_EQ(Rows(QStringLiteral("SELECT [x] - Val([n]) FROM %1 ORDER BY [id]").arg(t)), QStringList({"88", "47", "2.5", "7"}));

  // Trim both sides, LTrim the left; the brackets in the literals are text.
  EXPECT_EQ(Rows(QStringLiteral("SELECT CONCAT('[', Trim([s]), ']'), CONCAT('[', LTrim([s]), ']') FROM %1 ORDER BY [id]").arg(t)),
            QStringList({"[ab]|[ab  ]", "[c]|[c]", "[d]|[d ]", "[e]|[e]"}));

  // Conditional and concatenation in the server's syntax.
  EXPECT_EQ(Rows(QStringLiteral("SELECT ") + o_->tlIIF(QStringLiteral("[x] > 20"), QStringLiteral("'big'"), QStringLiteral("'small'")) +
                 QStringLiteral(", ") + o_->ConcatSQL(QStringLiteral("'#'"), QStringLiteral("[id]")) +
                 QStringLiteral(" FROM %1 ORDER BY [id]").arg(t)),
            QStringList({"big|#1", "big|#2", "small|#3", "small|#4"}));

  // Words of the rules inside literals reach the server as typed.
  EXPECT_EQ(Rows(QStringLiteral("SELECT ' top 5 ', ' into x from y', ' Val(1)', ' Trim( a ' FROM %1 WHERE [id] = 1").arg(t)),
            QStringList{" top 5 | into x from y| Val(1)| Trim( a "});

  // Date literals are quoted: bare, 2024-01-05 would be the number 2018.
  const QString dates = Name("dates");
  Raw(QStringLiteral("CREATE TABLE `%1` (d DATETIME, code CHAR(3))").arg(dates));
  Raw(QStringLiteral("INSERT INTO `%1` VALUES ('2024-01-05', '007'), ('2024-02-01', '7')").arg(dates));
  auto rs = svOpenRs(conn_, QStringLiteral("SELECT [d], [code] FROM [%1]").arg(dates), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  // The delimiters are asked for by the types the provider reports for the columns, the way code
  // that builds a filter from a recordset has to do it.
  const QString ds = o_->FieldSeparator(rs->Field(0).type);
  const QString cs = o_->FieldSeparator(rs->Field(1).type);
  svCloseRS(rs);
  // The quotes matter for the code as well: as a bare number, 007 would equal both '007' and '7'.
  // The '#' in front keeps Cell from reading the answer as the number 7.
  EXPECT_EQ(Rows(QStringLiteral("SELECT CONCAT('#', [code]) FROM [%1] WHERE [d] = %2 AND [code] = %3")
                     .arg(dates, ds + QStringLiteral("2024-01-05") + ds, cs + QStringLiteral("007") + cs)),
            QStringList{"#007"});
}

TEST_F(MySqlServer, RecordsetKindsAndCounts) {
  const QString t = Name("kinds");
  Raw(QStringLiteral("CREATE TABLE `%1` (a INT)").arg(t));
  Raw(QStringLiteral("INSERT INTO `%1` VALUES (1), (2), (3)").arg(t));
  const QString sql = QStringLiteral("SELECT [a] FROM [%1]").arg(t);
  struct Case {
    const char* kind;
    ado::CursorTypeEnum cursor;
    ado::CursorLocationEnum location;
    ado::LockTypeEnum lock;
  };
  // The last kind is unknown to the back-end and is expected to give the same cursor, location and
  // lock as "ReadOnly".
  const Case cases[] = {
      {"ReadOnlyClient", ado::adOpenStatic, ado::adUseClient, ado::adLockReadOnly},
      {"ReadOnly", ado::adOpenStatic, ado::adUseClient, ado::adLockReadOnly},
      {"ForwardReadOnly", ado::adOpenForwardOnly, ado::adUseServer, ado::adLockReadOnly},
      {"ReadWrite", ado::adOpenStatic, ado::adUseClient, ado::adLockOptimistic},
      {"BatchUpdate", ado::adOpenStatic, ado::adUseClient, ado::adLockBatchOptimistic},
      {"Keyset", ado::adOpenStatic, ado::adUseClient, ado::adLockReadOnly},
  };
  for (const Case& c : cases) {
    auto rs = o_->OpenRecordset(sql, QString::fromLatin1(c.kind));
    ASSERT_TRUE(rs) << c.kind << ": " << LastErrorText.toStdString();
    EXPECT_EQ(rs->CursorType(), c.cursor) << c.kind;
    EXPECT_EQ(rs->CursorLocation(), c.location) << c.kind;
    EXPECT_EQ(rs->LockType(), c.lock) << c.kind;
    // A forward-only recordset does not know its count: the server counts.
    EXPECT_EQ(o_->recordCount(rs, t, QString()), 3) << c.kind;
    // The condition counts for the forward-only recordset alone, where the server is asked and
    // finds 2 rows. The other kinds know their own count of 3 and ignore it, so a caller must pass
    // a condition that matches the recordset it opened.
    EXPECT_EQ(o_->recordCount(rs, t, QStringLiteral(" WHERE [a] > 1")), c.cursor == ado::adOpenForwardOnly ? 2 : 3) << c.kind;
  }
  // Of the six kinds opened, the unknown one alone leaves a message.
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Invalid Recordset type: Keyset\n\nResorting to read only client side cursor."));
  EXPECT_EQ(messages_.calls[0].buttons, vbInformation);

  // A missing table gives a null recordset with the error kept. Its text begins with the kind that
  // was asked for and ends with the translated SQL, with LIMIT instead of TOP, so it shows what
  // the server was given.
  EXPECT_EQ(o_->OpenRecordset(QStringLiteral("SELECT TOP 1 [a] FROM [%1_missing]").arg(t), QStringLiteral("ReadOnly")), nullptr);
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("MySQL OpenRecordSet(ReadOnly): "))) << LastErrorText.toStdString();
  EXPECT_TRUE(LastErrorText.endsWith(QStringLiteral("\n\nSQL: SELECT `a` FROM `%1_missing` LIMIT 1").arg(t))) << LastErrorText.toStdString();
}

TEST_F(MySqlServer, RowNumbersAndRandomValuesFillTheColumn) {
  const QString t = Name("rand");
  Raw(QStringLiteral("CREATE TABLE `%1` (k VARCHAR(5), r INT NULL, v DOUBLE NULL)").arg(t));
  Raw(QStringLiteral("INSERT INTO `%1` (k) VALUES ('e'), ('b'), ('d'), ('a'), ('c')").arg(t));

  // With the last argument true the column is filled with row numbers. Reading them back sorted
  // checks that 1 to 5 occur once each, not which row got which number.
  ASSERT_TRUE(o_->tlRandomize(t, QStringLiteral("r"), 0, true)) << LastErrorText.toStdString();
  EXPECT_EQ(Rows(QStringLiteral("SELECT [r] FROM [%1] ORDER BY [r]").arg(t)), QStringList({"1", "2", "3", "4", "5"}));
  EXPECT_TRUE(status_.calls.contains(QStringLiteral("upper:Processing r"))) << status_.calls.join(QLatin1Char(',')).toStdString();
  EXPECT_FALSE(status_.bVisible);

  // Numbering starts at 1 again on a second run.
  ASSERT_TRUE(o_->tlRandomize(t, QStringLiteral("r"), 0, true));
  // Had the numbering gone on from the first run, this would read 6 and 10.
  EXPECT_EQ(Rows(QStringLiteral("SELECT Min([r]), Max([r]) FROM [%1]").arg(t)), QStringList{"1|5"});

  // With the last argument false the column gets random values, rounded to the number of places
  // given before it, here 3. Rounding may lift a value such as 0.9996 to 1, so the upper bound is
  // included.
  ASSERT_TRUE(o_->tlRandomize(t, QStringLiteral("v"), 3, false)) << LastErrorText.toStdString();
  const QStringList values = Rows(QStringLiteral("SELECT [v] FROM [%1]").arg(t));
  ASSERT_EQ(values.size(), 5);
  for (const QString& s : values) {
    const double v = s.toDouble();
    EXPECT_GE(v, 0.0) << s.toStdString();
    EXPECT_LE(v, 1.0) << s.toStdString();
    // A value with three places is a whole number once multiplied by 1000. The tolerance is there
    // because most such fractions have no exact binary form.
    EXPECT_NEAR(v * 1000, std::round(v * 1000), 1e-6) << s.toStdString();
  }
  // Catches one random value being used for the whole column; five equal draws out of about a
  // thousand steps are not to be expected.
  EXPECT_GT(QSet<QString>(values.begin(), values.end()).size(), 1);

  // A missing column: false, the server's error kept, the status window hidden again.
  EXPECT_FALSE(o_->tlRandomize(t, QStringLiteral("nope"), 0, true));
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_FALSE(status_.bVisible);
}

TEST_F(MySqlServer, RunningTotalsFollowTheOrderColumn) {
  const QString t = Name("acc");
  Raw(QStringLiteral("CREATE TABLE `%1` (id INT, amt DECIMAL(10,2), cum DECIMAL(12,1))").arg(t));
  // The rows go in out of order, so totals that followed the order of insertion would be wrong.
  Raw(QStringLiteral("INSERT INTO `%1` (id, amt) VALUES (3, 2.25), (1, 10), (4, -1), (2, 0.5)").arg(t));

  // The last argument is the number of decimals. In the order of id the sums are 10, 10.5, 12.75
  // and 11.75, stored with one place as 10, 10.5, 12.8 and 11.8.
  ASSERT_TRUE(o_->tlAccumulate(t, QStringLiteral("amt"), QStringLiteral("[id]"), QStringLiteral("cum"), 1))
      << LastErrorText.toStdString();
  EXPECT_EQ(Rows(QStringLiteral("SELECT [id], [cum] FROM [%1] ORDER BY [id]").arg(t)),
            QStringList({"1|10", "2|10.5", "3|12.8", "4|11.8"}));

  // The order argument may carry a direction. From id 4 downwards the sums are -1, 1.25, 1.75 and
  // 11.75, and they replace the totals of the first run.
  ASSERT_TRUE(o_->tlAccumulate(t, QStringLiteral("amt"), QStringLiteral("[id] DESC"), QStringLiteral("cum"), 1));
  EXPECT_EQ(Rows(QStringLiteral("SELECT [id], [cum] FROM [%1] ORDER BY [id]").arg(t)),
            QStringList({"1|11.8", "2|1.8", "3|1.3", "4|-1"}));
  EXPECT_FALSE(status_.bVisible);

  // A Null adds nothing: the rows after it keep their totals.
  Raw(QStringLiteral("UPDATE `%1` SET amt = NULL WHERE id = 2").arg(t));
  ASSERT_TRUE(o_->tlAccumulate(t, QStringLiteral("amt"), QStringLiteral("[id]"), QStringLiteral("cum"), 1));
  EXPECT_EQ(Rows(QStringLiteral("SELECT [id], [cum] FROM [%1] ORDER BY [id]").arg(t)),
            QStringList({"1|10", "2|10", "3|12.3", "4|11.3"}));

  // A missing table gives false with the error kept, and the status window is hidden on this path
  // too.
  EXPECT_FALSE(o_->tlAccumulate(t + QStringLiteral("_missing"), QStringLiteral("amt"), QString(), QStringLiteral("cum"), 1));
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_FALSE(status_.bVisible);
}

TEST_F(MySqlServer, CreateRenameAndDates) {
  ado::CatalogTable made;
  made.name = Name("made");
  made.columns = {Column("Id", adInteger),           Column("Name", adVarWChar, 40),   Column("Amount", adCurrency, 8, 19, 4),
                  Column("Big", adBigInt),           Column("Small", adSmallInt),      Column("Byte", adUnsignedTinyInt),
                  Column("Price", adDecimal, 16, 18, 3), Column("When", adDBTimeStamp), Column("Flag", adBoolean),
                  Column("Note", adLongVarWChar)};
  // Two minutes of slack: a creation time kept in whole seconds, or a server clock slightly behind
  // this one, would otherwise fall before the moment noted here.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-120);
  ASSERT_TRUE(o_->CreateTable(made)) << LastErrorText.toStdString();
  // No message means that no column fell back to the type for unknown data.
  EXPECT_TRUE(messages_.calls.empty());

  ado::CatalogTable read;
  // Table() answers false when the table was read and true when it could not be, which the checks
  // after the rename rely on as well.
  ASSERT_FALSE(conn_->Table(made.name, read));
  ASSERT_EQ(read.columns.size(), made.columns.size());
  // Types as they come back for the first eight columns. DECIMAL(19,4) is read as currency, while
  // another DECIMAL is read as adNumeric even though the column was asked for as adDecimal.
  const int types[] = {adInteger, adVarWChar, adCurrency, adBigInt, adSmallInt, adUnsignedTinyInt, adNumeric, adDBTimeStamp};
  for (size_t i = 0; i < std::size(types); ++i) EXPECT_EQ(read.columns[i].type, types[i]) << read.columns[i].name.toStdString();
  EXPECT_EQ(read.columns[6].precision, 18);
  EXPECT_EQ(read.columns[6].numericScale, 3);

  // The server keeps the creation time; the modification time falls back on it where unknown.
  const Variant created = o_->TableDateCreated(read);
  ASSERT_TRUE(created.IsDate()) << created.ToString().toStdString();
  EXPECT_GE(created.ToDateTime(), before);
  const Variant modified = o_->TableDateModified(read);
  EXPECT_TRUE(modified.IsDate()) << modified.ToString().toStdString();
  // With false as the second argument the date held in the catalog entry is answered, although the
  // server knows another one for this table.
  read.dateCreated = Variant::Date(1.5);
  EXPECT_EQ(o_->TableDateCreated(read, false).OleValue(), 1.5);
  // A name with an apostrophe is looked up, not broken out of its literal.
  ado::CatalogTable odd;
  odd.name = QStringLiteral("x' OR '1'='1");
  EXPECT_FALSE(o_->TableDateCreated(odd).IsDate());
  EXPECT_EQ(LastErrorNumber, ado::err::kNoCurrentRecord);  // no such table: no row, and no syntax error

  const QString renamed = Name("renamed");
  // The call gives no result to test, so success is read from LastErrorNumber. The catalog then
  // has to know the new name and no longer the old one.
  o_->RenameTable(made.name, renamed);
  EXPECT_EQ(LastErrorNumber, 0) << LastErrorText.toStdString();
  ado::CatalogTable after;
  EXPECT_FALSE(conn_->Table(renamed, after));
  EXPECT_TRUE(conn_->Table(made.name, after));
}

TEST_F(MySqlServer, TheSchemaQualifierReachesTheTableNames) {
  ASSERT_TRUE(QDir().mkpath(UserDataFolder()));
  auto props = clsDBIConnections::Properties(conn_);
  props->SetPropertyValue(QStringLiteral("SchemaQualifier"), Variant(QStringLiteral("tallomir_test")));
  props->Finit();
  // Init has to run again after the property is set: the back-end was set up for this connection
  // before the qualifier existed.
  o_->Init(conn_);
  ASSERT_EQ(o_->SchemaQualifier(), QStringLiteral("tallomir_test"));

  const QString src = Name("qsrc");
  const QString copy = Name("qcopy");
  const QString moved = Name("qmoved");
  Raw(QStringLiteral("CREATE TABLE `%1` (a INT)").arg(src));
  Raw(QStringLiteral("INSERT INTO `%1` VALUES (1), (2)").arg(src));
  Exec(QStringLiteral("SELECT [a] INTO [%1] FROM [%2]").arg(copy, src));
  // Both the new table and the one read from get the qualifier, with schema and table each in
  // backticks of their own.
  EXPECT_EQ(o_->TranslateSQLScalar(QStringLiteral("SELECT [a] INTO [%1] FROM [%2]").arg(copy, src)),
            QStringLiteral("Create Table `tallomir_test`.`%1` SELECT `a`  FROM `tallomir_test`.`%2`").arg(copy, src));
  // Both names are given without the schema. The sum of 1 and 2 read afterwards shows that the
  // rows came along under the new name.
  o_->RenameTable(copy, moved);
  EXPECT_EQ(LastErrorNumber, 0) << LastErrorText.toStdString();
  EXPECT_EQ(Rows(QStringLiteral("SELECT Sum([a]) FROM [%1]").arg(moved)), QStringList{"3"});

  // Emptied again, as other tests on this server expect bare table names, for example in the SQL
  // quoted by the error text of a missing table.
  props->SetPropertyValue(QStringLiteral("SchemaQualifier"), Variant(QString()));
  props->Finit();
}

// A whole DECIMAL(10,0) added to a DECIMAL(12,2) keeps its cents in a total of a thousand and one
// rows: the working database's total is the server's exact DECIMAL sum, to the cent.
TEST_F(MySqlServer, DecimalTotalsAreTheServersExactSums) {
  auto work = WorkingDatabase();
  ASSERT_TRUE(work);
  const QString t = Name("pay");
  ASSERT_TRUE(svExecSQL(work, QStringLiteral("CREATE TABLE [%1] ([Q] DECIMAL(10,0), [A] DECIMAL(12,2))").arg(t), false))
      << LastErrorText.toStdString();
  ASSERT_TRUE(svExecSQL(work, QStringLiteral("INSERT INTO [%1] VALUES (1388634000, 707.80)").arg(t), false));
  // A recursive query supplies the thousand small rows in one statement. Together with the first
  // row the total is 1388634000 + 707.80 + 1000 * 0.10 = 1388634807.80.
  ASSERT_TRUE(svExecSQL(work,
                        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
                                       "INSERT INTO \"%1\" SELECT 0, 0.10 FROM c")
                            .arg(t),
                        false))
      << LastErrorText.toStdString();
  Raw(QStringLiteral("CREATE TABLE `%1` (Q DECIMAL(10,0), A DECIMAL(12,2))").arg(t));
  // The same thousand and one rows for the server, sent as one INSERT.
  QStringList rows{QStringLiteral("(1388634000, 707.80)")};
  for (int i = 0; i < 1000; ++i) rows << QStringLiteral("(0, 0.10)");
  Raw(QStringLiteral("INSERT INTO `%1` VALUES %2").arg(t, rows.join(QLatin1Char(','))));
  const QString total = QStringLiteral("SELECT Sum([Q] + [A]) FROM [%1]").arg(t);
  // Compared exactly and not within a tolerance. 0.10 has no exact binary form, so a sum built up
  // in doubles could drift away from the nearest double of the true total.
  EXPECT_EQ(svExecSQLValue(conn_, total).ToDouble(), 1388634807.80);
  EXPECT_EQ(svExecSQLValue(work, total).ToDouble(), 1388634807.80);
}

// A DATE column of the server or of the working database copies as a DATE column on the server
// and in the working database (the result tables of samples, duplicates and the like); a DATETIME
// column stays DATETIME.
TEST_F(MySqlServer, ADayColumnIsCopiedAsADayColumnOnEitherSide) {
  const QString days = Name("days");
  Raw(QStringLiteral("CREATE TABLE `%1` (Due DATE, Stamp DATETIME)").arg(days));
  Raw(QStringLiteral("INSERT INTO `%1` VALUES ('2024-03-05', '2024-03-05 10:30:00')").arg(days));
  auto work = WorkingDatabase();
  ASSERT_TRUE(work);
  // Goes straight to SQLite, so that the declared words DATE and DATETIME stand in the table
  // exactly as typed, without a pass through the program's own type mapping.
  ASSERT_EQ(sqlite3_exec(ado::SqliteHandle(*work), "CREATE TABLE Days (Due DATE, Stamp DATETIME)", nullptr, nullptr, nullptr),
            SQLITE_OK);

  // The declared types of a copy made on `to` from `from`'s table.
  auto copy = [&](const std::shared_ptr<ado::Connection>& from, const QString& table,
                  const std::shared_ptr<ado::Connection>& to, const QString& target) {
    // Copies the structure and no rows: the columns are read from the source table, handed to
    // clsNewADOTable on the target connection and created there. The result is read back from the
    // target's catalog, so it shows what was really declared.
    clsADOTable source;
    EXPECT_TRUE(source.Init(from, nullptr, table)) << LastErrorText.toStdString();
    clsNewADOTable b;
    EXPECT_TRUE(b.Init(to));
    b.AddColumnsFromTable(source);
    EXPECT_TRUE(b.CreateTable(target)) << LastErrorText.toStdString();
    ado::CatalogTable t;
    EXPECT_FALSE(to->Table(target, t)) << target.toStdString();
    QStringList out;
    // Each column gives its declared word, with " day" added if the provider treats it as a day
    // without a time. Both have to be right for a match.
    for (const ado::FieldInfo& c : t.columns)
      out << c.declaredType.toUpper() + (ado::IsDayDateColumn(c) ? QStringLiteral(" day") : QString());
    return out;
  };
  const QStringList expected{QStringLiteral("DATE day"), QStringLiteral("DATETIME")};
  EXPECT_EQ(copy(conn_, days, conn_, Name("serverCopy")), expected);
  EXPECT_EQ(copy(work, QStringLiteral("Days"), conn_, Name("fromWork")), expected);
  // The working database is new for this test, so a plain table name will do there.
  EXPECT_EQ(copy(conn_, days, work, QStringLiteral("FromServer")), expected);

  // The server's copy holds the day as it was.
  const QString target = Name("filled");
  // Makes the empty table first; the INSERT that follows fills it from the source, so both can be
  // read the same way and compared.
  copy(conn_, days, conn_, target);
  Exec(QStringLiteral("INSERT INTO [%1] SELECT [Due], [Stamp] FROM [%2]").arg(target, days));
  EXPECT_EQ(Rows(QStringLiteral("SELECT [Due], [Stamp] FROM [%1]").arg(target)),
            Rows(QStringLiteral("SELECT [Due], [Stamp] FROM [%1]").arg(days)));
  EXPECT_TRUE(messages_.calls.empty());
}

// Summarize's average of a DECIMAL(12,2) column keeps the column's scale on the server as in the
// working database, a half decided to the even cent by the decimal value, declared alike.
TEST_F(MySqlServer, DecimalAveragesKeepTheScaleAndTheEvenHalfOfTheWorkingDatabase) {
  auto work = WorkingDatabase();
  ASSERT_TRUE(work);
  const QString t = Name("avg");
  ASSERT_TRUE(svExecSQL(work, QStringLiteral("CREATE TABLE [%1] ([K] TEXT(10), [A] DECIMAL(12,2))").arg(t), false))
      << LastErrorText.toStdString();
  Raw(QStringLiteral("CREATE TABLE `%1` (K VARCHAR(10), A DECIMAL(12,2))").arg(t));
  // Each group with the average it must give.
  const std::pair<const char*, std::vector<const char*>> groups[] = {
      {"1234567901.00", {"2469135802.01", "0.00"}},  // exactly 1234567901.005: the even cent
      {"0.02", {"0.01", "0.02"}},                    // 0.015: the even cent is up
      {"-0.02", {"-0.01", "-0.02"}},
      {"-0.02", {"-0.03", "-0.02"}},                 // -0.025
      {"0.01", {"0.01", "0.01", "0.02"}},
      {"0.02", {"0.02", "0.02", "0.01"}},
      {"<null>", {"Null"}},
  };
  QStringList expected;
  int g = 0;
  for (const auto& [average, values] : groups) {
    // Keys g0 to g6 have one digit, so sorting them as text keeps the order of the list.
    const QString key = QStringLiteral("g%1").arg(g++);
    // Three places, so that a half left unrounded shows.
    const QString shown = QString::fromLatin1(average);
    // A zero is added because the averages are printed with three places: "0.02" is expected as
    // "0.020", whereas an unrounded half would show as 0.015. The Null group keeps its text.
    expected << key + QLatin1Char('|') + (shown.startsWith(QLatin1Char('<')) ? shown : shown + QLatin1Char('0'));
    for (const char* v : values) {
      // The values go in without quotes, as decimal literals, and "Null" becomes the SQL Null. The
      // same statement is run on both databases.
      const QString insert = QStringLiteral("INSERT INTO [%1] VALUES ('%2', %3)").arg(t, key, QString::fromLatin1(v));
      ASSERT_TRUE(svExecSQL(work, insert, false)) << LastErrorText.toStdString();
      Exec(insert);
    }
  }
  for (int side = 0; side < 2; ++side) {
    const auto& conn = side == 0 ? work : conn_;
    SCOPED_TRACE(side == 0 ? "working database" : "server");
    clsADOTable table;
    ASSERT_TRUE(table.Init(conn, nullptr, t)) << LastErrorText.toStdString();
    EXPECT_FALSE(table.SetKeysFromArray(Arr({"K"})));
    EXPECT_FALSE(table.SetTagsFromArray(Arr({"A"})));
    // Both rounds get the same name, which is no clash because the tables lie in different
    // databases.
    const QString target = Name("avgOut");
    // With the last argument true the result holds the averages and other statistics besides count
    // and total. Their columns are named after the tag, here AverageA.
    ASSERT_TRUE(table.Summarize(target, QString(), true, 0, QString(), true)) << LastErrorText.toStdString();
    QStringList got;
    std::shared_ptr<ado::Recordset> rs =
        svOpenRs(conn, QStringLiteral("SELECT [K], [AverageA] FROM [%1] ORDER BY [K]").arg(target), QStringLiteral("ForwardReadOnly"));
    ASSERT_TRUE(rs) << LastErrorText.toStdString();
    // The rows are read here and not by RowsOf, whose ten significant digits would hide the half
    // cent of the first group.
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      const Variant v = rs->Value(1);
      got << rs->Value(0).ToString() + QLatin1Char('|') +
                 (v.IsNull() ? QStringLiteral("<null>") : QString::number(v.ToDouble(), 'f', 3));
    }
    svCloseRS(rs);
    EXPECT_EQ(got, expected);
    ado::CatalogTable out;
    ASSERT_FALSE(conn->Table(target, out));
    const auto average = std::find_if(out.columns.begin(), out.columns.end(), [](const ado::FieldInfo& c) {
      return c.name.compare(QLatin1String("AverageA"), Qt::CaseInsensitive) == 0;
    });
    // Must hold before the iterator is used below.
    ASSERT_NE(average, out.columns.end());
    // The average is declared as DECIMAL(28,2) on both sides: the scale is that of the column
    // averaged, the precision a wider one.
    EXPECT_EQ(average->type, adNumeric);
    EXPECT_EQ(average->precision, 28);
    EXPECT_EQ(average->numericScale, 2);
  }
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(MySqlServer, SortAndSummaryGiveTheSameRowsAsTheWorkingDatabase) {
  auto work = WorkingDatabase();
  ASSERT_TRUE(work);
  const QString sales = Name("Sales");
  // Each database gets its table in its own type words, CURRENCY beside DECIMAL(19,4) and LONG
  // beside INT, so the operations start from equivalent columns.
  ASSERT_TRUE(work->Execute(QStringLiteral("CREATE TABLE [%1] ([Region] TEXT(20), [Product] TEXT(20), [Amount] CURRENCY, "
                                           "[Qty] LONG, [Ratio] DOUBLE)")
                                .arg(sales))
                  .ok());
  Raw(QStringLiteral("CREATE TABLE `%1` (Region VARCHAR(20), Product VARCHAR(20), Amount DECIMAL(19,4), Qty INT, Ratio DOUBLE)")
          .arg(sales));
  const char* rows[] = {
      "'North', 'Apples', 10, 1, 0.5", "'North', 'Apples', 30.25, 3, 1.5", "'North', 'Pears', 5, 2, 2.5",
      "'South', 'Apples', 20, 4, 3.5", "'South', 'Pears', 40, 6, 4.5",     "'East', 'Plums', 7.5, 1, 5.5",
      "'South', 'Pears', 12, 2, 0.25",
  };
  for (const char* r : rows) {
    const QString insert = QStringLiteral("INSERT INTO [%1] VALUES (%2)").arg(sales, QString::fromLatin1(r));
    ASSERT_TRUE(svExecSQL(work, insert, false)) << LastErrorText.toStdString();
    Exec(insert);
  }

  // Runs one table operation on both databases and answers the rows of each result table.
  auto both = [&](const char* result, const std::function<bool(clsADOTable&, const QString&)>& run, const QString& read) {
    // First holds the rows of the working database, second those of the server. The read query
    // gets the target's name in place of %1.
    std::pair<QStringList, QStringList> out;
    for (int side = 0; side < 2; ++side) {
      const auto& conn = side == 0 ? work : conn_;
      clsADOTable t;
      EXPECT_TRUE(t.Init(conn, nullptr, sales)) << LastErrorText.toStdString();
      const QString target = Name(result);
      EXPECT_TRUE(run(t, target)) << (side == 0 ? "working database: " : "server: ") << LastErrorText.toStdString();
      (side == 0 ? out.first : out.second) = RowsOf(conn, read.arg(target));
    }
    return out;
  };

  // The result is read without ORDER BY on purpose, since the order in which Sort wrote the rows
  // is what is being tested. The seven amounts differ, so there is just one right order.
  auto [sortedHere, sortedThere] = both(
      "sorted",
      [](clsADOTable& t, const QString& target) {
        // The keys give the order, with a direction if wanted, and the tags give the columns of
        // the result.
        EXPECT_FALSE(t.SetKeysFromArray(Arr({"Amount DESC"})));
        EXPECT_FALSE(t.SetTagsFromArray(Arr({"Region", "Amount"})));
        return t.Sort(target);
      },
      QStringLiteral("SELECT * FROM [%1]"));
  EXPECT_EQ(sortedHere.size(), 7);
  EXPECT_EQ(sortedHere.first(), QStringLiteral("South|40"));
  EXPECT_EQ(sortedThere, sortedHere);

  auto [sumHere, sumThere] = both(
      "summary",
      [](clsADOTable& t, const QString& target) {
        EXPECT_FALSE(t.SetKeysFromArray(Arr({"Region", "Product"})));
        EXPECT_FALSE(t.SetTagsFromArray(Arr({"Amount", "Qty"})));
        return t.Summarize(target, QString(), true, 0, QString(), true);
      },
      QStringLiteral("SELECT [Region], [Product], [RecordCount], [TotalAmount], [MinimumAmount], [MaximumAmount], "
                     "[AverageAmount], [StdAmount], [VarAmount], [TotalQty], [AverageQty] FROM [%1] ORDER BY [Region], [Product]"));
  // Five pairs of region and product occur in the seven rows.
  EXPECT_EQ(sumHere.size(), 5);
  // Apples in the North are 10 and 30.25: total 40.25, average 20.125. Each lies 10.125 from the
  // average, so the variance with n - 1 is 2 * 102.515625 = 205.03125 and the deviation its root.
  // The quantities 1 and 3 give 4 and 2.
  EXPECT_TRUE(sumHere.contains(QStringLiteral("North|Apples|2|40.25|10|30.25|20.125|14.31891232|205.03125|4|2"))) << sumHere.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(sumThere, sumHere);

  auto [topHere, topThere] = both(
      "top",
      [](clsADOTable& t, const QString& target) {
        EXPECT_FALSE(t.SetKeysFromArray(Arr({"Region"})));
        EXPECT_FALSE(t.SetTagsFromArray(Arr({"Qty"})));
        return t.Summarize(target, QString(), true, 2, QStringLiteral("[Ratio] > 1"), false);
      },
      QStringLiteral("SELECT * FROM [%1] ORDER BY [Region]"));
  // The condition leaves out the rows with a ratio of 0.5 and 0.25. Of the three regions left, the
  // limit of 2 keeps the first by key, so South is dropped although its total of 10 is the
  // largest. North has 3 + 2 = 5. With the last argument false, count and total are the only
  // figures.
  EXPECT_EQ(topHere, QStringList({"East|1|1", "North|2|5"}));
  EXPECT_EQ(topThere, topHere);
  // The message text is evaluated when the check fails, and then the list has at least one entry,
  // so calls[0] exists.
  EXPECT_TRUE(messages_.calls.empty()) << messages_.calls[0].prompt.toStdString();
}
