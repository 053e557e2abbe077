#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/OdbcCommon.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"

#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <sqlext.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::ado;

namespace {

// Files that look like Access databases to a header check and are none: the version byte
// after the header decides whether mdbtools refuses them at once or only at the catalogue.
QByteArray FakeAccessFile(char filler) {
  QByteArray b("\x00\x01\x00\x00Standard Jet DB\x00", 20);
  b.append(QByteArray(4096, filler));
  return b;
}

// ---------------------------------------------------------------------------------------------
// Without a server: how strings are routed, and the tables the provider maps by.

TEST(OdbcRouting, ConnectionStringsGoToTheRightDriver) {
  const QString tds = OdbcDriverFor(OdbcDriverKind::FreeTDS);
  const QString maria = OdbcDriverFor(OdbcDriverKind::MariaDB);
  if (tds.isEmpty() || maria.isEmpty()) GTEST_SKIP() << "the FreeTDS and MariaDB ODBC drivers are not installed";
  struct Case {
    QString in;
    QString user, password;
    QString expected;
  };
  const QString T = QStringLiteral("DRIVER={") + tds + QStringLiteral("}");
  const QString M = QStringLiteral("DRIVER={") + maria + QStringLiteral("}");
  const Case cases[] = {
      // Handed over as they are; Open's user and password only where the string has none.
      {"DSN=Sales;UID=ann", "bob", "pw", "DSN=Sales;UID=ann;PWD=pw"},
      {"DRIVER={MariaDB Unicode};SERVER=h;PWD={a;b}", "", "", "DRIVER={MariaDB Unicode};SERVER=h;PWD={a;b}"},
      {"Provider=MSDASQL.1;DSN=Sales;Extended Properties=\"UID=x;APP=t\"", "", "", "DSN=Sales;UID=x;APP=t"},
      // SQL Server providers: FreeTDS, with "host,port", the local shorthands and the log-in.
      {"Provider=SQLOLEDB.1;Data Source=srv01,1533;Initial Catalog=Audit;User ID=sa;Password=\"p;w\"", "", "",
       T + ";SERVER=srv01;PORT=1533;DATABASE=Audit;UID=sa;PWD={p;w}"},
      {"Provider=SQLNCLI11;Data Source=(local)\\SQLEXPRESS;Integrated Security=SSPI;Initial Catalog=db", "", "",
       T + ";SERVER=localhost\\SQLEXPRESS;DATABASE=db;Trusted_Connection=Yes"},
      {"Provider=MSOLEDBSQL;Server=tcp:db.example;Database=d", "u", "p", T + ";SERVER=db.example;DATABASE=d;UID=u;PWD=p"},
      // MySQL providers: the MariaDB driver; the MySQL OLE DB provider's Location is the server.
      {"Provider=MySQLProv;Location=dbhost;Data Source=books;User Id=ann;Password=x", "", "",
       M + ";SERVER=dbhost;DATABASE=books;UID=ann;PWD=x"},
      {"Provider=MariaDB.Provider;Server=10.0.0.5:3307;Database=b", "", "", M + ";SERVER=10.0.0.5;PORT=3307;DATABASE=b"},
  };
  for (const Case& c : cases) {
    const OdbcTarget t = OdbcTargetFor(c.in, c.user, c.password);
    EXPECT_TRUE(t.claimed) << c.in.toStdString();
    EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    EXPECT_FALSE(t.readOnly);
    EXPECT_EQ(t.odbcString, c.expected) << c.in.toStdString();
  }
}

TEST(OdbcRouting, WorkingDatabasesAndUnknownProvidersAreNotClaimed) {
  const QString dir = tltest::FreshDir(QStringLiteral("route"));
  const QString db = dir + QStringLiteral("/work.db");
  ASSERT_TRUE(CreateSqliteDatabase(db).ok());
  const QString notClaimed[] = {
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + db,
      QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + dir + QStringLiteral("/missing.mdb"),
      db,
      QStringLiteral("Provider=OraOLEDB.Oracle;Data Source=orcl"),
      QStringLiteral("Server=h;Database=d"),
      QString(),
  };
  for (const QString& s : notClaimed) {
    EXPECT_FALSE(OdbcTargetFor(s).claimed) << s.toStdString();
    EXPECT_EQ(OdbcProviderFor(s), nullptr) << s.toStdString();
  }
  // The working database still opens through the SQLite provider.
  auto conn = Connection::Create();
  ASSERT_TRUE(conn->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + db).ok());
  EXPECT_EQ(conn->Provider(), QString::fromLatin1(kSqliteProviderName));
}

TEST(OdbcRouting, AccessFileGoesToMdbtoolsReadOnlyAndAnInvalidOneFailsClearly) {
  for (const char filler : {'\0', '\xd8'}) {
    const QString path = tltest::WriteFile(tltest::FreshDir(QStringLiteral("mdb")) + QStringLiteral("/old.mdb"), FakeAccessFile(filler));
    ASSERT_TRUE(IsAccessFile(path));
    const QString cs = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + path;
    const OdbcTarget t = OdbcTargetFor(cs);
    ASSERT_TRUE(t.claimed);
    EXPECT_TRUE(t.readOnly);
    EXPECT_EQ(t.accessFile, path);
    auto conn = Connection::Create();
    const AdoError e = conn->Open(cs);
    EXPECT_EQ(e.number, err::kCantOpen);
    EXPECT_EQ(conn->State(), adStateClosed);
    const QString driver = OdbcDriverFor(OdbcDriverKind::MDBTools);
    if (driver.isEmpty()) {
      EXPECT_TRUE(e.description.contains(QLatin1String("mdbtools"))) << e.description.toStdString();
    } else {
      EXPECT_EQ(t.odbcString, QStringLiteral("DRIVER={%1};DBQ=%2").arg(driver, path));
      EXPECT_EQ(e.description, QStringLiteral("Unrecognized database format '%1'.").arg(path)) << int(filler);
    }
  }
}

TEST(OdbcRouting, UnknownDataSourceFailsWithTheDriverManagersState) {
  auto conn = Connection::Create();
  const AdoError e = conn->Open(QStringLiteral("DSN=tallomir_no_such_source"));
  EXPECT_EQ(e.number, err::kUnspecified);
  EXPECT_EQ(e.sqlState, "IM002");
  EXPECT_FALSE(e.nativeMessage.isEmpty());
  EXPECT_EQ(conn->State(), adStateClosed);
}

// What a cancel the server has not confirmed may call cancelled, and what a read-only source may
// run: a query alone; a second statement after a semicolon (outside quotes and comments) makes
// the text one that may change data.
TEST(OdbcMaps, OnlyAQueryAloneIsAPlainQuery) {
  const std::pair<const char*, bool> cases[] = {
      {"SELECT * FROM t", true},
      {"  (SELECT a FROM t) UNION (SELECT b FROM u)", true},
      {"SHOW TABLES", true},
      {"DESCRIBE t", true},
      {"SELECT 1;", true},
      {"SELECT 1; ;  ", true},
      {"SELECT 1; -- done", true},
      {"SELECT 1; /* done */", true},
      {"SELECT 'a;b', \"c;d\", `e;f`, [g;h] FROM t", true},
      {"SELECT 'it''s; fine', 'back\\'slash; too' FROM t", true},
      {"SELECT 1 -- a comment; DELETE FROM t\n FROM t", true},
      {"SELECT 1 # a comment; DELETE FROM t\n FROM t", true},
      {"SELECT 1 /* ; DELETE FROM t */ FROM t", true},
      {"SELECT 1; DELETE FROM t", false},
      {"SELECT 1--1; DELETE FROM t", false},
      {"SELECT 1;DELETE FROM t", false},
      {"SELECT 'a;b'; UPDATE t SET x = 1", false},
      {"SELECT 1; -- a comment\nDELETE FROM t", false},
      {"SELECT 1; /* a comment */ DELETE FROM t", false},
      {"SELECT * INTO u FROM t", false},
      {"UPDATE t SET x = 1", false},
      {"INSERT INTO t SELECT * FROM u", false},
      {"WITH a AS (SELECT 1) SELECT * FROM a", false},
      {"/* why */ SELECT 1", false},
      {"CALL p()", false},
  };
  for (const auto& [sql, plain] : cases) EXPECT_EQ(odbc::IsPlainQuery(QString::fromUtf8(sql)), plain) << sql;
}

// The routines a query calls, which decide whether it may write: a name before a parenthesis,
// qualified or quoted, but none inside strings or comments, and no keyword that takes a
// parenthesis; the text of a comment the server runs counts. A sequence's next value is a call of
// NEXTVAL however it is written. Shown as schema.name, a quoted name marked with a star.
TEST(OdbcMaps, CalledNamesAreTheRoutinesAStatementCalls) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT f(1) FROM t", "f"},
      {"SELECT db.f(1), g (2), h\n(3) FROM t", "db.f|g|h"},
      {"SELECT f(g(1)), COUNT(*) FROM t", "f|g|COUNT"},
      {"SELECT `my f`(1), `db`.`g`(2), `it``s`(3)", "my f*|db.g*|it`s*"},
      {"SELECT \"s\".\"f\"(1), [dbo].[g](2)", "s.f*|dbo.g*"},
      {"SELECT `in`(1), IN(1)", "in*"},
      {"SELECT 'f(1)', \"x\", 'it''s g(2)', 'back\\'slash h(3)' FROM t", ""},
      {"SELECT 1 -- f(1)\n, 2 # g(2)\n, /* h(3) */ 3 FROM t", ""},
      {"SELECT 1--f(1)\n FROM t", "f"},
      {"SELECT /*!50000 f(1) */ 1, /*M!100100 g(2) */ 2, /* h(3) */ 3", "f|g"},
      {"SELECT * FROM (SELECT 1) x JOIN u ON (x.a = u.a) WHERE a IN (1, 2) AND EXISTS (SELECT 1) OR NOT (b)", ""},
      {"SELECT t.f, @v, @@session.autocommit, 1e5 FROM t", ""},
      {"SELECT NEXT VALUE FOR s, NEXTVAL(s), s.nextval, PREVIOUS VALUE FOR s", "NEXTVAL|NEXTVAL|NEXTVAL"},
      {"SELECT NEXT /* the */ VALUE FOR s", "NEXTVAL"},
      {"SELECT 'NEXT' VALUE FOR s", ""},
  };
  for (const auto& [sql, expected] : cases) {
    QStringList names;
    for (const odbc::CalledName& c : odbc::CalledNamesOf(QString::fromUtf8(sql)))
      names << (c.schema.isEmpty() ? QString() : c.schema + QLatin1Char('.')) + c.name + (c.quoted ? QStringLiteral("*") : QString());
    EXPECT_EQ(names.join(QLatin1Char('|')).toStdString(), expected) << sql;
  }
}

TEST(OdbcMaps, SqlStatesBecomeTheErrorNumbersCallersBranchOn) {
  const std::pair<const char*, long> cases[] = {
      {"28000", err::kAuthFailed},      {"42S02", err::kNoSuchTable},      {"42000", err::kErrorsInCommand},
      {"37000", err::kErrorsInCommand}, {"42S22", err::kErrorsInCommand},  {"23000", err::kIntegrity},
      {"HYT00", err::kTimeoutExpired},  {"HY008", err::kCancelled},        {"08001", err::kUnspecified},
      {"08S01", err::kUnspecified},     {"HY000", err::kUnspecified},      {"", err::kUnspecified},
  };
  for (const auto& [state, number] : cases) EXPECT_EQ(AdoErrorNumberForSqlState(QString::fromLatin1(state)), number) << state;
  EXPECT_EQ(err::kAuthFailed, -2147217843);
}

TEST(OdbcMaps, SqlTypesBecomeAdoTypes) {
  struct Case {
    int sqlType;
    long long size;
    int digits;
    bool isUnsigned;
    const char* typeName;
    int type;
    int precision;
    int scale;
  };
  const Case cases[] = {
      {SQL_DECIMAL, 19, 4, false, "decimal", adCurrency, 19, 4},
      {SQL_DECIMAL, 19, 4, false, "money", adCurrency, 19, 4},
      {SQL_DECIMAL, 10, 4, false, "smallmoney", adCurrency, 19, 4},
      {SQL_NUMERIC, 10, 2, false, "numeric", adNumeric, 10, 2},
      {SQL_DECIMAL, 19, 2, false, "decimal", adNumeric, 19, 2},
      {SQL_TINYINT, 3, 0, true, "tinyint", adUnsignedTinyInt, 3, 0},
      {SQL_TINYINT, 3, 0, false, "tinyint", adTinyInt, 3, 0},
      {SQL_SMALLINT, 5, 0, false, "smallint", adSmallInt, 5, 0},
      {SQL_INTEGER, 10, 0, false, "int", adInteger, 10, 0},
      {SQL_BIGINT, 19, 0, false, "bigint", adBigInt, 19, 0},
      {SQL_BIT, 1, 0, false, "bit", adBoolean, 1, 0},
      {SQL_REAL, 7, 0, false, "real", adSingle, 7, 0},
      {SQL_DOUBLE, 15, 0, false, "double", adDouble, 15, 0},
      {SQL_FLOAT, 53, 0, false, "float", adDouble, 15, 0},
      {SQL_TYPE_TIMESTAMP, 19, 0, false, "datetime", adDBTimeStamp, 19, 0},
      {SQL_TYPE_DATE, 10, 0, false, "date", adDate, 10, 0},
      {SQL_TYPE_TIME, 8, 0, false, "time", adDBTime, 8, 0},
      {SQL_WVARCHAR, 40, 0, false, "varchar", adVarWChar, 0, 0},
      {SQL_WCHAR, 10, 0, false, "char", adWChar, 0, 0},
      {SQL_WLONGVARCHAR, 65535, 0, false, "text", adLongVarWChar, 0, 0},
      {SQL_LONGVARCHAR, 65535, 0, false, "text", adLongVarWChar, 0, 0},
      {SQL_WVARCHAR, 0, 0, false, "nvarchar(max)", adLongVarWChar, 0, 0},
      {SQL_LONGVARBINARY, 65535, 0, false, "blob", adLongVarBinary, 0, 0},
      {SQL_GUID, 36, 0, false, "uniqueidentifier", adGUID, 0, 0},
  };
  for (const Case& c : cases) {
    const FieldInfo f = OdbcFieldInfo(c.sqlType, c.size, c.digits, c.isUnsigned, QString::fromLatin1(c.typeName));
    EXPECT_EQ(f.type, c.type) << c.typeName << " " << c.sqlType;
    EXPECT_EQ(f.precision, c.precision) << c.typeName;
    EXPECT_EQ(f.numericScale, c.scale) << c.typeName;
  }
  EXPECT_EQ(OdbcFieldInfo(SQL_WVARCHAR, 40, 0, false, QString()).definedSize, 40);
}

TEST(OdbcMaps, MariaDbIsNamedSoThatTheMySqlBackEndIsChosen) {
  EXPECT_TRUE(OdbcDbmsName(QStringLiteral("MariaDB")).contains(QLatin1String("MySQL")));
  EXPECT_TRUE(OdbcDbmsName(QStringLiteral("MariaDB")).startsWith(QLatin1String("MariaDB")));
  EXPECT_EQ(OdbcDbmsName(QStringLiteral("MySQL")), "MySQL");
  EXPECT_EQ(OdbcDbmsName(QStringLiteral("Microsoft SQL Server")), "Microsoft SQL Server");
  // Nothing the registry tests before "MySQL" may match: Microsoft+SQL, EXCEL.
  const QString n = OdbcDbmsName(QStringLiteral("MariaDB"));
  EXPECT_FALSE(n.contains(QLatin1String("Microsoft"), Qt::CaseInsensitive));
  EXPECT_FALSE(n.contains(QLatin1String("EXCEL"), Qt::CaseInsensitive));
}

// A double a server wrote as text is read as the double and shows as the grids show every double:
// the script language's text form, 15 significant digits. Any other text is data and stays as is.
TEST(OdbcMaps, ServerDoubleTextsShowInFifteenDigits) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: the text is no server double and stays the text
  };
  const Case cases[] = {
      {"409944.80999999994", "409944.81"}, {"409944.8099999999", "409944.81"}, {"0.30000000000000004", "0.3"},
      {"1e20", "1E+20"},                   {"-2472.7", "-2472.7"},             {"1.5e-7", "1.5E-07"},
      {"0.1", "0.1"},                      {"-0.5", "-0.5"},                   {"123456789012345680000.5", "1.23456789012346E+20"},
      {"1.50", nullptr},                   {"007.5", nullptr},                 {"12", nullptr},
      {"1,5", nullptr},                    {"abc", nullptr},                   {"1.", nullptr},
      {".5", nullptr},                     {"1e", nullptr},                    {"- 1.5", nullptr},
      {"1.5 ", nullptr},                   {"inf", nullptr},                   {"1e999", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<double> d = DoubleFromServerText(QString::fromLatin1(c.text));
    if (!c.shown) {
      EXPECT_FALSE(d) << c.text;
      continue;
    }
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(Variant(*d).ToString(), QString::fromLatin1(c.shown)) << c.text;
  }

  // Doubles the driver hands over as doubles show the same way: sums that land beside their
  // decimal value, and values the issue met.
  struct Computed {
    double value;
    const char* shown;
  };
  const Computed computed[] = {{191206.9 + 189565.55 + 29172.36, "409944.81"},
                               {0.1 + 0.2, "0.3"},
                               {1e20, "1E+20"},
                               {-2472.7, "-2472.7"},
                               {-2472.7 * 3 / 3, "-2472.7"}};
  for (const Computed& c : computed) EXPECT_EQ(Variant(c.value).ToString(), QString::fromLatin1(c.shown)) << c.shown;
}

}  // namespace
