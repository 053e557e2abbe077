/*
 * Exercises the ODBC provider end to end against a MariaDB server: opening, errors, the catalogue,
 * column types, cursors, writes, transactions and refused statements. The tests share a fixture
 * that supplies the open connection conn_, its string connStr_, and helpers that create named
 * tables, run statements and return rows as texts joined with "|". Most tests create a table, fill
 * it with SQL, act through a Recordset or the connection, then read the table back with a separate
 * query, so what was stored is checked apart from what the recordset shows. State set outside the
 * fixture's objects, namely the ODBCINI variable and the statement poll, is put back within the
 * test that changes it.
 */
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"

#include "support/CallBound.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include "OdbcMariaDbTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
using tltest::odbc::OdbcMariaDb;

namespace {

TEST_F(OdbcMariaDb, OpensThroughTheOdbcProviderAsAMySqlServer) {
  EXPECT_EQ(conn_->Provider(), QString::fromLatin1(kOdbcProviderName));
  const QString name = conn_->Property(QStringLiteral("DBMS Name")).ToString();
  EXPECT_TRUE(name.contains(QLatin1String("MySQL"), Qt::CaseInsensitive)) << name.toStdString();
  // The leading number of the version text is what the back-ends compare (with 5 and 4).
  const QString version = conn_->Property(QStringLiteral("DBMS Version")).ToString();
  // Only the part before the first dot is compared: "10.6.1" gives 10. A text that does not start
  // with a number gives 0 and fails here.
  EXPECT_GE(version.section(QLatin1Char('.'), 0, 0).toInt(), 5) << version.toStdString();
  EXPECT_EQ(conn_->Property(QStringLiteral("Current Catalog")).ToString(), "tallomir_test");
  EXPECT_FALSE(conn_->IsReadOnly());
}

TEST_F(OdbcMariaDb, UserAndPasswordMayComeAsArguments) {
  // The credentials are read out of the full string first, then cut from the copy, so the later
  // Open can get them only from its arguments.
  QString bare = connStr_;
  QString uid, pwd;
  for (const auto& [k, v] : ParseConnectionString(connStr_)) {
    if (k == QLatin1String("UID")) uid = v;
    if (k == QLatin1String("PWD")) pwd = v;
  }
  // The optional leading semicolon goes with its pair, so "DRIVER=x;UID=u;PWD=p;PORT=1" becomes
  // "DRIVER=x;PORT=1" with no empty entries left between the others.
  bare.remove(QRegularExpression(QStringLiteral(";?(UID|PWD)=[^;]*"), QRegularExpression::CaseInsensitiveOption));
  auto c = Connection::Create();
  EXPECT_TRUE(c->Open(bare, uid, pwd).ok()) << c->LastError().description.toStdString();
}

// A scheduled run names the server by a data source of the user's own odbc.ini (readable by the
// owner alone) that holds the password: "DSN=<name>" opens the database, the string holding none.
TEST_F(OdbcMariaDb, ADataSourceInAPrivateOdbcIniOpensWithoutAPasswordInTheString) {
  const QString driver = ConnectionStringValue(connStr_, QStringLiteral("DRIVER"));
  // The file is created empty and narrowed to its owner before anything is written, so the
  // password is at no moment in a file that others may read.
  const QString ini = tltest::WriteFile(tltest::FreshDir(QStringLiteral("dsn")) + QStringLiteral("/odbc.ini"), QByteArray());
  ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
  // The process id in the name keeps test processes that run at the same time from using the same
  // data source name.
  const QString name = QStringLiteral("TlAudit%1").arg(QCoreApplication::applicationPid());
  QStringList lines{QLatin1Char('[') + name + QLatin1Char(']'), QStringLiteral("Driver=") + driver};
  // Each pair holds the odbc.ini keyword and the connection string key its value comes from:
  // {"User", "UID"} writes the line "User=" followed by the value of UID. The first element spells
  // out std::pair so that the type of the whole list can be deduced.
  for (const auto& [field, key] : {std::pair{"Server", "SERVER"}, {"Port", "PORT"}, {"Database", "DATABASE"}, {"User", "UID"},
                                   {"Password", "PWD"}})
    lines << QLatin1String(field) + QLatin1Char('=') + ConnectionStringValue(connStr_, QLatin1String(key));
  QFile file(ini);
  // Truncating reopens the existing file rather than making a new one, so the permissions set
  // above stay; the check after the write confirms it.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  file.close();
  // Masks out the owner's bits and expects nothing to remain: a read or write bit for the group or
  // for others fails the test.
  EXPECT_EQ(QFileInfo(ini).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());

  const QByteArray before = qgetenv("ODBCINI");
  // qgetenv gives an empty array both for an unset variable and for an empty one; this flag tells
  // them apart, so that an unset variable is removed again and not left set to nothing.
  const bool had = qEnvironmentVariableIsSet("ODBCINI");
  // The driver manager takes the path of the user's data source file from ODBCINI, so it has to be
  // set before the connection is opened.
  qputenv("ODBCINI", QFile::encodeName(ini));
  auto c = Connection::Create();
  const AdoError e = c->Open(QStringLiteral("DSN=") + name);
  // The environment is restored before the result is asserted. A failed ASSERT returns from the
  // test at once, and the variable would otherwise stay set for the tests that follow.
  if (had) qputenv("ODBCINI", before);
  else qunsetenv("ODBCINI");
  ASSERT_TRUE(e.ok()) << e.description.toStdString() << " / " << e.nativeMessage.toStdString();
  auto rs = std::shared_ptr<Recordset>();
  // Asking the server for its current database shows that the Database entry of the data source
  // took effect, not merely that a log-in succeeded.
  ASSERT_TRUE(c->OpenRecordset(QStringLiteral("SELECT DATABASE()"), adOpenStatic, adLockReadOnly, adUseServer, rs).ok());
  EXPECT_EQ(rs->Value(0).ToString(), ConnectionStringValue(connStr_, QStringLiteral("DATABASE")));
}

TEST_F(OdbcMariaDb, ErrorsCarryAdoNumbersSqlStateAndTheDriversMessage) {
  // A refused log-in.
  QString bad = connStr_;
  // Only the password changes. Driver, server and user stay right, so the failure can come from
  // nothing but the log-in.
  bad.replace(QRegularExpression(QStringLiteral("PWD=[^;]*")), QStringLiteral("PWD=wrong-password"));
  auto other = Connection::Create();
  const AdoError login = other->Open(bad);
  EXPECT_EQ(login.number, -2147217843);
  EXPECT_EQ(login.sqlState, "28000");
  EXPECT_TRUE(login.description.contains(QLatin1String("Access denied"))) << login.description.toStdString();
  // A failed Open must leave the connection closed, not half open.
  EXPECT_EQ(other->State(), adStateClosed);

  const QString t = Create("err", "id INT PRIMARY KEY");
  // The row with id 1 is what the third case below collides with when it inserts 1 again.
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1)").arg(t));
  // A statement that must fail, with the ADO error number and the SQLSTATE expected for it.
  struct Case {
    QString sql;
    long number;
    const char* state;
  };
  const Case cases[] = {
      {QStringLiteral("SELECT * FROM `%1`").arg(Name("missing")), err::kNoSuchTable, "42S02"},
      {QStringLiteral("SELEC 1"), err::kErrorsInCommand, "42000"},
      {QStringLiteral("INSERT INTO `%1` VALUES (1)").arg(t), err::kIntegrity, "23000"},
  };
  // Each text goes through both Execute and OpenRecordset, which must report the same number for
  // the same fault. The error also carries the statement it belongs to and, in the native message,
  // the SQLSTATE.
  for (const Case& c : cases) {
    const AdoError e = conn_->Execute(c.sql);
    EXPECT_EQ(e.number, c.number) << c.sql.toStdString();
    EXPECT_EQ(e.sqlState, c.state) << c.sql.toStdString();
    EXPECT_EQ(e.sql, c.sql);
    EXPECT_TRUE(e.nativeMessage.contains(QLatin1String(c.state))) << e.nativeMessage.toStdString();
    std::shared_ptr<Recordset> rs;
    EXPECT_EQ(conn_->OpenRecordset(c.sql, adOpenStatic, adLockReadOnly, adUseServer, rs).number, c.number);
    // A failed open hands back no recordset at all, so callers can test the pointer.
    EXPECT_FALSE(rs);
  }
  EXPECT_TRUE(conn_->Execute(QStringLiteral("SELECT * FROM `%1`").arg(Name("missing"))).description.contains(QLatin1String("doesn't exist")));
}

TEST_F(OdbcMariaDb, CatalogueListsTablesViewsColumnsAndIndexes) {
  // "_" in a name is a wildcard to the catalogue functions: the decoy must not leak in.
  const QString t = Create("a_b", "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, code VARCHAR(12) NOT NULL, "
                                  "amount DECIMAL(19,4) DEFAULT 0, n INT UNSIGNED, UNIQUE KEY ux_code (code), KEY ix_n (n, amount)");
  // Read as a pattern, "a_b" matches "aXb" too. An unescaped lookup would then add this table's
  // column "other" to the four of the real one, and the column count below would be wrong.
  const QString decoy = Create("aXb", "other INT");
  const QString view = Name("v");
  views_ << view;
  Exec(QStringLiteral("CREATE VIEW `%1` AS SELECT id, code FROM `%2`").arg(view, t));

  std::vector<CatalogTable> tables;
  ASSERT_TRUE(conn_->Tables(tables).ok());
  // Looks a table up by its exact name. The "<absent>" result makes a missing table show as such
  // in the failure message instead of as an empty type.
  auto typeOf = [&](const QString& name) {
    for (const auto& c : tables)
      if (c.name == name) return c.type;
    return QStringLiteral("<absent>");
  };
  EXPECT_EQ(typeOf(t), "TABLE");
  EXPECT_EQ(typeOf(decoy), "TABLE");
  EXPECT_EQ(typeOf(view), "VIEW");

  CatalogTable table;
  ASSERT_TRUE(conn_->Table(t.toUpper(), table).ok());  // found ignoring letter case
  EXPECT_EQ(table.name, t);
  // An ASSERT, since the checks below index columns 0 to 3 and must not run on a shorter list.
  ASSERT_EQ(table.columns.size(), 4u);
  const FieldInfo& id = table.columns[0];
  EXPECT_EQ(id.name, "id");
  EXPECT_EQ(id.type, adInteger);
  EXPECT_TRUE(id.autoIncrement);
  EXPECT_EQ(table.columns[1].attributes & adColNullable, 0);  // NOT NULL (MariaDB calls AUTO_INCREMENT nullable)
  EXPECT_EQ(table.columns[1].type, adVarWChar);
  EXPECT_EQ(table.columns[1].definedSize, 12);
  // DECIMAL(19,4) has the range and the four decimals of Currency and is reported as that type;
  // the types test below has DECIMAL(10,2) come back as adNumeric.
  EXPECT_EQ(table.columns[2].type, adCurrency);
  EXPECT_EQ(table.columns[2].defaultValue.ToDouble(), 0.0);
  EXPECT_NE(table.columns[2].attributes & adColNullable, 0);
  EXPECT_EQ(table.columns[3].type, adUnsignedInt);
  // The column was declared without a DEFAULT, which the server treats as a default of NULL. It
  // must come back as Empty, unlike the amount column, whose default of 0 is a value.
  EXPECT_TRUE(table.columns[3].defaultValue.IsEmpty());

  std::vector<CatalogIndex> indexes;
  ASSERT_TRUE(conn_->Indexes(t, indexes).ok());
  // The primary key, ux_code and ix_n, one entry per index: the two columns of ix_n must be
  // gathered into a single entry and not counted as two.
  ASSERT_EQ(indexes.size(), 3u);
  // The order of the indexes is not relied on. Whatever is neither the primary key nor ux_code
  // must be ix_n, with its columns in key order.
  for (const CatalogIndex& ix : indexes) {
    if (ix.primaryKey) {
      EXPECT_TRUE(ix.unique);
      EXPECT_EQ(ix.columns, QStringList{"id"});
    } else if (ix.name == QLatin1String("ux_code")) {
      EXPECT_TRUE(ix.unique);
      EXPECT_EQ(ix.columns, QStringList{"code"});
    } else {
      EXPECT_EQ(ix.name, "ix_n");
      EXPECT_FALSE(ix.unique);
      EXPECT_EQ(ix.columns, (QStringList{"n", "amount"}));
    }
  }
  std::vector<FieldInfo> cols;
  // A table that does not exist is an error, not an empty list, so a caller can tell it from a
  // table that has no indexes.
  EXPECT_EQ(conn_->Columns(Name("missing"), cols).number, err::kNoSuchTable);
  EXPECT_EQ(conn_->Indexes(Name("missing"), indexes).number, err::kNoSuchTable);

  const QString renamed = Name("renamed");
  // The new name joins the fixture's list before the rename is tried, because the ASSERT below
  // could end the test before a later line was reached.
  created_ << renamed;
  ASSERT_TRUE(conn_->RenameTable(decoy, renamed).ok());
  EXPECT_TRUE(conn_->Columns(renamed, cols).ok());
  EXPECT_EQ(conn_->Columns(decoy, cols).number, err::kNoSuchTable);
}

TEST_F(OdbcMariaDb, ColumnTypesMapAndValuesComeBackTyped) {
  const QString t = Create("types", "id INT PRIMARY KEY, cur DECIMAL(19,4), num DECIMAL(10,2), ti TINYINT, tu TINYINT UNSIGNED, "
                                    "si SMALLINT, bi BIGINT, dt DATETIME, d DATE, memo TEXT, vc VARCHAR(40), flag BIT(1), dbl DOUBLE");
  // Long enough to test the reading of a long value and not plain ASCII: é takes two bytes in
  // UTF-8 and ✓ three, so the 20005 characters are 40007 bytes, which still fits a TEXT column of
  // 65535.
  const QString longText = QString(20000, QChar(u'é')) + QStringLiteral("✓ end");
  // The values sit at edges: the largest Currency; 200, which does not fit a signed byte; the
  // least SMALLINT; 9007199254740993, which is 2^53 + 1 and the first whole number a double cannot
  // hold; and the day before the OLE date epoch of 1899-12-30.
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 922337203685477.5807, -12345678.91, -5, 200, -32768, 9007199254740993, "
                      "'2024-03-05 10:11:12', '1899-12-29', '%2', 'Grüße ✓', b'1', 0.1)")
           .arg(t, longText));
  // The second row has the smallest negative step of Currency and leaves the other columns Null.
  Exec(QStringLiteral("INSERT INTO `%1` (id, cur) VALUES (2, -0.0001)").arg(t));

  // The same checks run over a forward-only and a static cursor, so a value must not depend on how
  // its row was fetched.
  for (CursorTypeEnum cursor : {adOpenForwardOnly, adOpenStatic}) {
    auto rs = Open(QStringLiteral("SELECT * FROM `%1` ORDER BY id").arg(t), cursor);
    ASSERT_TRUE(rs);
    // In the order of the columns in the CREATE statement above; a column added there needs its
    // type here and a new count below.
    const int types[] = {adInteger, adCurrency, adNumeric, adTinyInt, adUnsignedTinyInt, adSmallInt, adBigInt,
                         adDBTimeStamp, adDate, adLongVarWChar, adVarWChar, adBoolean, adDouble};
    ASSERT_EQ(rs->FieldCount(), 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(rs->Field(i).type, types[i]) << rs->Field(i).name.toStdString();
    EXPECT_EQ(rs->Field(1).numericScale, 4);
    EXPECT_EQ(rs->Field(2).precision, 10);
    EXPECT_EQ(rs->Field(2).numericScale, 2);
    EXPECT_EQ(rs->Field(10).definedSize, 40);

    // Money keeps every digit: the largest Currency does not pass through a double.
    EXPECT_EQ(rs->Value(QStringLiteral("cur")), Variant(Currency{INT64_MAX}));
    // The field type is adNumeric, yet the value comes as a double; the Variant's own type is part
    // of what is checked, as with the signed TINYINT below, which comes as a 16-bit integer.
    EXPECT_EQ(rs->Value(QStringLiteral("num")), Variant(-12345678.91));
    EXPECT_EQ(rs->Value(QStringLiteral("ti")), Variant(int16_t{-5}));
    EXPECT_EQ(rs->Value(QStringLiteral("tu")), Variant(uint8_t{200}));
    EXPECT_EQ(rs->Value(QStringLiteral("si")), Variant(int16_t{-32768}));
    EXPECT_EQ(rs->Value(QStringLiteral("bi")), Variant(9007199254740993LL));
    EXPECT_EQ(rs->Value(QStringLiteral("dt")), Variant(OleDate{OleDateFromParts(2024, 3, 5, 10, 11, 12)}));
    // OLE dates count days from 1899-12-30, so the day before is -1.0.
    EXPECT_EQ(rs->Value(QStringLiteral("d")), Variant(OleDate{-1.0}));
    EXPECT_EQ(rs->Value(QStringLiteral("memo")).ToString(), longText);
    EXPECT_EQ(rs->Value(QStringLiteral("vc")).ToString(), QStringLiteral("Grüße ✓"));
    EXPECT_EQ(rs->Value(QStringLiteral("flag")), Variant(true));
    EXPECT_EQ(rs->Value(QStringLiteral("dbl")), Variant(0.1));
    ASSERT_TRUE(rs->MoveNext().ok());
    // -0.0001 is one ten-thousandth below zero, hence a raw Currency of -1: the sign must survive
    // although the whole part is 0.
    EXPECT_EQ(rs->Value(QStringLiteral("cur")), Variant(Currency{-1}));
    for (const char* n : {"num", "ti", "dt", "memo", "vc", "flag"}) EXPECT_TRUE(rs->Value(QString::fromLatin1(n)).IsNull()) << n;
  }

  // The catalogue reports the same types as the recordset.
  CatalogTable table;
  ASSERT_TRUE(conn_->Table(t, table).ok());
  auto rs = Open(QStringLiteral("SELECT * FROM `%1`").arg(t));
  // The sizes are compared first because the loop indexes the catalogue's columns by the
  // recordset's field count.
  ASSERT_EQ(static_cast<int>(table.columns.size()), rs->FieldCount());
  for (int i = 0; i < rs->FieldCount(); ++i) EXPECT_EQ(table.columns[static_cast<size_t>(i)].type, rs->Field(i).type) << i;
}

// The server sends a double as its shortest exact text where the result column is a text (a
// UNION with a text, an IF with a text branch): every route that reads results gives the double,
// which shows in 15 significant digits as the double columns do. A table's text column that holds
// the same characters is data and stays as it is.
TEST_F(OdbcMariaDb, ComputedDoublesShowInFifteenDigitsOnEveryRoute) {
  // Column v holds number-like text. Its first value has the same characters as the unrounded sum
  // of 0.1 and 0.2, and "1.50" would lose its zero if it were taken for a number.
  const QString t = Create("sums", "id INT PRIMARY KEY, d DOUBLE, m DECIMAL(12,2), v VARCHAR(30)");
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 191206.9, 823.14, '0.30000000000000004'), (2, 189565.55, 823.14, 'abc'), "
                      "(3, 29172.36, 823.14, '1.50')")
           .arg(t));
  // A query and its expected rows, with the cells of a row joined by "|".
  struct Case {
    QString sql;
    std::vector<QString> rows;
  };
  // The three values of d add up to 409944.81. The exponent in 0.1e0 makes the literal a DOUBLE
  // where 0.1 would be an exact DECIMAL; the sum in full is 0.30000000000000004, which is 0.3 in
  // 15 digits. The UNION and the IF force a text result column, while the last query reads a real
  // text column that must stay untouched.
  const Case cases[] = {
      {QStringLiteral("SELECT SUM(d) FROM `%1`").arg(t), {QStringLiteral("409944.81")}},
      {QStringLiteral("SELECT SUM(d) FROM `%1` UNION ALL SELECT 'x'").arg(t), {QStringLiteral("409944.81"), QStringLiteral("x")}},
      {QStringLiteral("SELECT IF(COUNT(*) > 0, SUM(d), 'none') FROM `%1`").arg(t), {QStringLiteral("409944.81")}},
      {QStringLiteral("SELECT 0.1e0 + 0.2e0 UNION ALL SELECT 'x'"), {QStringLiteral("0.3"), QStringLiteral("x")}},
      {QStringLiteral("SELECT 1e20 UNION ALL SELECT 'x'"), {QStringLiteral("1E+20"), QStringLiteral("x")}},
      {QStringLiteral("SELECT -2472.7e0 UNION ALL SELECT 'x'"), {QStringLiteral("-2472.7"), QStringLiteral("x")}},
      {QStringLiteral("SELECT AVG(m), SUM(m) FROM `%1`").arg(t), {QStringLiteral("823.14|2469.42")}},
      {QStringLiteral("SELECT v FROM `%1` ORDER BY id").arg(t),
       {QStringLiteral("0.30000000000000004"), QStringLiteral("abc"), QStringLiteral("1.50")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    EXPECT_EQ(Rows(c.sql), c.rows);  // the recordset, read a value at a time
    std::unique_ptr<OdbcRowReader> reader;
    ASSERT_TRUE(OdbcRowReader::Open(*conn_, c.sql, reader).ok());
    std::vector<QString> rows;
    bool got = false, restarted = false;
    // Next reports the end of the rows through got, not through an error. An error ends the loop
    // as well, and the comparison below then shows the rows that are lacking.
    while (reader->Next(got, restarted).ok() && got) {
      QStringList cells;
      for (int i = 0; i < static_cast<int>(reader->Fields().size()); ++i) cells << reader->Value(i).ToString();
      rows.push_back(cells.join(QLatin1Char('|')));
    }
    EXPECT_EQ(rows, c.rows);  // the reader that fetches many rows at a time
  }
}

TEST_F(OdbcMariaDb, ForwardOnlyRecordsetsStreamAndNeverGoBack) {
  const QString t = Create("fwd", "id INT PRIMARY KEY, v INT");
  // seq_1_to_3000 is a virtual table of MariaDB's sequence engine, which yields the numbers 1 to
  // 3000 without a loop of inserts.
  Exec(QStringLiteral("INSERT INTO `%1` SELECT seq, seq * 2 FROM seq_1_to_3000").arg(t));
  auto rs = Open(QStringLiteral("SELECT id, v FROM `%1` ORDER BY id").arg(t), adOpenForwardOnly);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->CursorType(), adOpenForwardOnly);
  // The rows are streamed, so their number is unknown and reported as -1 until the end is reached;
  // after the loop it is 3000.
  EXPECT_EQ(rs->RecordCount(), -1);
  EXPECT_EQ(rs->AbsolutePosition(), 1);
  ASSERT_TRUE(rs->MoveNext().ok());
  // The three refused moves must also leave the position alone: the loop below starts from the
  // second row, and its totals would be off if one of them had moved.
  EXPECT_EQ(rs->MovePrevious().number, -2147217884);
  EXPECT_EQ(rs->Move(-1).number, -2147217884);
  EXPECT_EQ(rs->MoveLast().number, -2147217884);
  // Starts with the first row already counted, since the MoveNext above went past it: one row,
  // with v = 2.
  long long n = 1, sum = 2;
  while (!rs->IsEOF()) {
    sum += rs->Value(1).ToLongLong();
    ++n;
    ASSERT_TRUE(rs->MoveNext().ok());
  }
  EXPECT_EQ(n, 3000);
  // v is twice the id, so the sum is 2 * (3000 * 3001 / 2) = 9003000. A row skipped or read twice
  // would change it.
  EXPECT_EQ(sum, 3000LL * 3001);
  EXPECT_EQ(rs->RecordCount(), 3000);
  Variant v;
  // Past the last row, both reading a value and moving on report the lack of a current record.
  EXPECT_EQ(rs->GetValue(0, v).number, err::kNoCurrentRecord);
  EXPECT_EQ(rs->MoveNext().number, err::kNoCurrentRecord);
}

TEST_F(OdbcMariaDb, StaticRecordsetsCountAndMoveFreely) {
  const QString t = Create("stat", "id INT PRIMARY KEY");
  Exec(QStringLiteral("INSERT INTO `%1` SELECT seq FROM seq_1_to_500").arg(t));
  // A trailing semicolon must not break the count.
  auto rs = Open(QStringLiteral("SELECT id FROM `%1` ORDER BY id DESC;").arg(t));
  ASSERT_TRUE(rs);
  // The ids run downwards, so the row at position p holds 501 - p; the values expected below
  // follow from that.
  EXPECT_EQ(rs->RecordCount(), 500);
  EXPECT_EQ(rs->Value(0).ToLong(), 500);
  ASSERT_TRUE(rs->MoveLast().ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 1);
  EXPECT_EQ(rs->AbsolutePosition(), 500);
  ASSERT_TRUE(rs->MovePrevious().ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 2);
  ASSERT_TRUE(rs->Move(-400).ok());  // far behind the window: the statement runs again
  // From position 499 back by 400 is position 99, which holds 501 - 99 = 402.
  EXPECT_EQ(rs->Value(0).ToLong(), 402);
  EXPECT_EQ(rs->AbsolutePosition(), 99);
  ASSERT_TRUE(rs->MoveFirst().ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 500);
  ASSERT_TRUE(rs->MovePrevious().ok());
  EXPECT_TRUE(rs->IsBOF());
  EXPECT_EQ(rs->AbsolutePosition(), -1);
  // From before the first row, a move of 500 lands on position 500, the last row, and not past the
  // end.
  ASSERT_TRUE(rs->Move(500).ok());
  EXPECT_EQ(rs->Value(0).ToLong(), 1);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_TRUE(rs->IsEOF());

  auto empty = Open(QStringLiteral("SELECT id FROM `%1` WHERE id > 9999").arg(t));
  ASSERT_TRUE(empty);
  // With no rows, BOF and EOF are both true, and the count is a known 0 rather than -1.
  EXPECT_TRUE(empty->IsBOF());
  EXPECT_TRUE(empty->IsEOF());
  EXPECT_EQ(empty->RecordCount(), 0);

  // A statement that gives no rows runs, and its recordset is closed, as ADO gives it.
  auto none = Open(QStringLiteral("UPDATE `%1` SET id = id + 1000 WHERE id = 1").arg(t));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->State(), adStateClosed);
  // Shows that the UPDATE really ran although its recordset is closed: id 1 became 1001.
  EXPECT_EQ(Rows(QStringLiteral("SELECT MAX(id) FROM `%1`").arg(t)), std::vector<QString>{"1001"});
}

TEST_F(OdbcMariaDb, WritableRecordsetsAddEditAndDeleteByKey) {
  const QString t = Create("w", "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(30), amount DECIMAL(19,4), "
                                "stamp DATETIME, small SMALLINT, note TEXT");
  Exec(QStringLiteral("INSERT INTO `%1` (name, amount) VALUES ('alpha', 1), ('beta', 2), ('gamma', 3)").arg(t));
  auto rs = Open(QStringLiteral("SELECT * FROM `%1` ORDER BY id").arg(t), adOpenKeyset, adLockOptimistic);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->RecordCount(), 3);
  ASSERT_TRUE(rs->SetValue(1, Variant("ALPHA")).ok());
  // The raw count of ten-thousandths: 123456789 is the amount 12345.6789 in the final check.
  ASSERT_TRUE(rs->SetValue(2, Variant(Currency{123456789})).ok());
  ASSERT_TRUE(rs->Update().ok());
  EXPECT_EQ(rs->Value(1).ToString(), "ALPHA");  // the row shows what was stored
  // An update to the same values is no failure (MySQL reports no changed row).
  ASSERT_TRUE(rs->SetValue(1, Variant("ALPHA")).ok());
  ASSERT_TRUE(rs->Update().ok());

  // Field 0 is left unset, so the server assigns the key; the final check finds it as 4.
  ASSERT_TRUE(rs->AddNew().ok());
  // The quote, the semicolon and the double quotes would break a statement that pasted the value
  // in without escaping it.
  ASSERT_TRUE(rs->SetValue(1, Variant("O'Brien; \"quoted\"")).ok());
  // A text that reads as a number is accepted for a DECIMAL column, in contrast to "twelve"
  // further down.
  ASSERT_TRUE(rs->SetValue(2, Variant("7.25")).ok());
  ASSERT_TRUE(rs->SetValue(3, Variant(OleDate{OleDateFromParts(2023, 12, 31, 23, 59, 59)})).ok());
  ASSERT_TRUE(rs->SetValue(4, Variant(-7)).ok());
  ASSERT_TRUE(rs->SetValue(5, Variant::Null()).ok());
  // Before Update, reading a field of the new row gives the pending value.
  EXPECT_EQ(rs->Value(1).ToString(), "O'Brien; \"quoted\"");
  ASSERT_TRUE(rs->Update().ok());
  EXPECT_EQ(rs->RecordCount(), 4);
  // A text that is no number is refused and nothing is written.
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetValue(4, Variant("twelve")).ok());
  EXPECT_EQ(rs->Update().number, err::kErrorsInCommand);

  // Landing on beta, the second row, shows that neither the added row nor the refused one took the
  // position away from the first, and that the refused row does not stop the move.
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Value(1).ToString(), "beta");
  ASSERT_TRUE(rs->Delete().ok());
  ASSERT_TRUE(rs->Close().ok());

  // Id 2 is gone through Delete and 4 is the added row; the refused "twelve" row left no trace.
  EXPECT_EQ(Rows(QStringLiteral("SELECT id, name, amount, stamp, small, note FROM `%1` ORDER BY id").arg(t)),
            (std::vector<QString>{"1|ALPHA|12345.6789|<null>|<null>|<null>", "3|gamma|3|<null>|<null>|<null>",
                                  "4|O'Brien; \"quoted\"|7.25|2023-12-31 23:59:59|-7|<null>"}));

  // A row deleted behind the recordset's back cannot be found again.
  auto again = Open(QStringLiteral("SELECT id, name FROM `%1` ORDER BY id").arg(t), adOpenStatic, adLockOptimistic);
  ASSERT_TRUE(again);
  Exec(QStringLiteral("DELETE FROM `%1` WHERE id = 1").arg(t));
  // The recordset still stands on the row it read, but a lookup by its key finds nothing in the
  // table. That must be an error, not a silent success.
  EXPECT_EQ(again->Delete().number, err::kRowNotFound);
}

TEST_F(OdbcMariaDb, WritesWithoutAKeyChangeExactlyOneRowOrNone) {
  const QString t = Create("nokey", "name VARCHAR(10), qty INT, memo TEXT");
  // Without a key, a row can be found only by its old values. The data covers the cases: one row
  // that is unique, two that are identical, and one with Nulls.
  Exec(QStringLiteral("INSERT INTO `%1` VALUES ('a', 1, 'x'), ('dup', 2, NULL), ('dup', 2, NULL), ('n', NULL, NULL)").arg(t));
  auto rs = Open(QStringLiteral("SELECT name, qty, memo FROM `%1` ORDER BY name, qty").arg(t), adOpenStatic, adLockOptimistic);
  ASSERT_TRUE(rs);
  ASSERT_TRUE(rs->SetValue(1, Variant(10)).ok());
  ASSERT_TRUE(rs->Update().ok());  // 'a' is unique
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Value(0).ToString(), "dup");
  ASSERT_TRUE(rs->SetValue(1, Variant(99)).ok());
  const AdoError e = rs->Update();
  EXPECT_EQ(e.number, err::kUnspecified);  // two rows match: neither is changed
  EXPECT_TRUE(e.description.contains(QLatin1String("Too many rows"))) << e.description.toStdString();
  // The refused Update must not block later moves or writes on the same recordset.
  ASSERT_TRUE(rs->MoveLast().ok());
  EXPECT_EQ(rs->Value(0).ToString(), "n");
  // A comparison "qty = NULL" is not true in SQL for any row, so a condition built that way would
  // find nothing to delete.
  ASSERT_TRUE(rs->Delete().ok());  // a Null is matched with IS NULL
  ASSERT_TRUE(rs->Close().ok());
  EXPECT_EQ(Rows(QStringLiteral("SELECT name, qty FROM `%1` ORDER BY name, qty").arg(t)),
            (std::vector<QString>{"a|10", "dup|2", "dup|2"}));
}

TEST_F(OdbcMariaDb, BatchUpdatesRunInOneTransactionAndKeepTheGoodRows) {
  const QString t = Create("batch", "id INT PRIMARY KEY, name VARCHAR(20)");
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, 'one'), (2, 'two')").arg(t));
  auto rs = Open(QStringLiteral("SELECT id, name FROM `%1` ORDER BY id").arg(t), adOpenStatic, adLockBatchOptimistic);
  ASSERT_TRUE(rs);
  // The recordset stands on its first row, so this marks id 1 for deletion.
  ASSERT_TRUE(rs->Delete().ok());
  // Adds 1000 rows, with i from 10 to 1009. Update only closes the row being edited here; sending
  // waits for UpdateBatch.
  for (int i = 10; i < 1010; ++i) {
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetValue(0, Variant(i == 500 ? 2 : i)).ok());  // 2 exists: that row fails
    ASSERT_TRUE(rs->SetValue(1, Variant(QStringLiteral("n%1").arg(i))).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  // Nothing is sent before UpdateBatch.
  EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t)), std::vector<QString>{"2"});
  // The error of the one bad row is reported, but it does not undo the others, as the totals below
  // show.
  EXPECT_EQ(rs->UpdateBatch().number, err::kIntegrity);
  // The transaction that the batch ran in must be closed even though one row failed.
  EXPECT_EQ(conn_->TransactionLevel(), 0);
  // Two rows, less the deleted one, plus 999 added, make 1000. The ids 10 to 1009 sum to 509500;
  // without 500 and with the old id 2 that is 509002.
  EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*), SUM(id) FROM `%1`").arg(t)),
            std::vector<QString>{QStringLiteral("1000|%1").arg(2 + (10 + 1009) * 1000 / 2 - 500)});
}

TEST_F(OdbcMariaDb, TransactionsCommitRollBackAndNest) {
  const QString t = Create("tx", "id INT PRIMARY KEY");
  ASSERT_TRUE(conn_->BeginTrans().ok());
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1)").arg(t));
  ASSERT_TRUE(conn_->RollbackTrans().ok());
  EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t)), std::vector<QString>{"0"});

  ASSERT_TRUE(conn_->BeginTrans().ok());
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (2)").arg(t));
  ASSERT_TRUE(conn_->BeginTrans().ok());
  // The second BeginTrans opens a level inside the first instead of committing it, which a plain
  // START TRANSACTION would do in MariaDB.
  EXPECT_EQ(conn_->TransactionLevel(), 2);
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (3)").arg(t));
  ASSERT_TRUE(conn_->RollbackTrans().ok());  // the inner level only
  ASSERT_TRUE(conn_->CommitTrans().ok());
  EXPECT_EQ(conn_->TransactionLevel(), 0);
  // With no transaction open, a commit is an error and not a quiet no-op.
  EXPECT_EQ(conn_->CommitTrans().number, err::kUnspecified);

  // Committed rows are there for another connection; autocommit is back on.
  auto other = Connection::Create();
  // A second connection sees only what was committed. Reading back over conn_ could not tell a
  // commit from changes still pending in its own session.
  ASSERT_TRUE(other->Open(connStr_).ok());
  std::shared_ptr<Recordset> rs;
  ASSERT_TRUE(other->OpenRecordset(QStringLiteral("SELECT id FROM `%1` ORDER BY id").arg(t), adOpenForwardOnly, adLockReadOnly,
                                   adUseServer, rs).ok());
  // Only id 2 may be there: 1 went with the first rollback and 3 with the inner one.
  EXPECT_EQ(rs->Value(0).ToLong(), 2);
  EXPECT_TRUE(rs->MoveNext().ok());
  EXPECT_TRUE(rs->IsEOF());
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (4)").arg(t));
  ASSERT_TRUE(other->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t), adOpenForwardOnly, adLockReadOnly,
                                   adUseServer, rs).ok());
  // Row 4 was inserted outside any transaction. If conn_ had stayed in manual commit mode, this
  // connection would still count 1.
  EXPECT_EQ(rs->Value(0).ToLong(), 2);
}

TEST_F(OdbcMariaDb, ExecuteReportsAffectedRowsAndClosingLeavesRecordsetsClosed) {
  const QString t = Create("aff", "id INT PRIMARY KEY, v INT");
  long long n = -1;
  Exec(QStringLiteral("INSERT INTO `%1` SELECT seq, 0 FROM seq_1_to_25").arg(t), &n);
  EXPECT_EQ(n, 25);
  Exec(QStringLiteral("UPDATE `%1` SET v = 1 WHERE id <= 10").arg(t), &n);
  EXPECT_EQ(n, 10);
  Exec(QStringLiteral("DELETE FROM `%1` WHERE id > 100").arg(t), &n);
  // No match is a success with 0 rows; n still held 10, so the call must have written it.
  EXPECT_EQ(n, 0);

  auto rs = Open(QStringLiteral("SELECT id FROM `%1` ORDER BY id").arg(t), adOpenStatic, adLockOptimistic);
  ASSERT_TRUE(rs);
  // Closes the connection under an open recordset. The recordset must then answer with an error or
  // -1 rather than use a statement that is gone.
  ASSERT_TRUE(conn_->Close().ok());
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(rs->MoveNext().number, err::kObjectClosed);
  EXPECT_EQ(rs->AddNew().number, err::kObjectClosed);
  EXPECT_EQ(rs->RecordCount(), -1);
  rs.reset();
  // Opens conn_ again, so the fixture has a working connection when the test ends.
  ASSERT_TRUE(conn_->Open(connStr_).ok());
}

// The driver's own answer to sql, asked straight on this thread over a connection of the test's
// own (made, used and freed here: the lock the driver keeps for the thread that gives it a text it
// refuses is this thread's, and holds up nothing).
QString DriversOwnAnswer(const QString& connStr, const char* sql) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT st = nullptr;
  // Stays as it is if connecting or reading the diagnostics fails; the caller's check for a
  // leading "42000 [" then fails and prints it.
  QString answer = QStringLiteral("(no answer)");
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // The ODBC version must be declared before a connection handle is allocated from the
  // environment, or that allocation is refused.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  // The ODBC calls take non-const character pointers, so the text is passed from a local buffer;
  // the same goes for the statement below.
  QByteArray text = connStr.toUtf8();
  if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                                     SQL_DRIVER_NOPROMPT)) &&
      SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) {
    QByteArray statement(sql);
    if (SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS))) {
      answer = QStringLiteral("(ran)");
    } else {
      // Five characters of SQLSTATE and the closing zero.
      SQLCHAR state[6] = {0};
      SQLCHAR msg[1024] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT len = 0;
      // Reads the first diagnostic record only and returns it as the state, a blank and the
      // message. It must be read before the statement handle is freed, since the record belongs to
      // that handle.
      if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, msg, sizeof msg, &len)))
        answer = QString::fromUtf8(reinterpret_cast<const char*>(state)) + QLatin1Char(' ') + QString::fromUtf8(reinterpret_cast<const char*>(msg));
    }
    // Handles are released from the inside out: the statement, the connection's session, the
    // connection handle, then the environment. ODBC refuses to free a handle that is still in use
    // by the next inner one.
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return answer;
}

// A statement text the MariaDB driver refuses without asking the server ("DO 1": shorter than its
// least query) ends with the driver's own words, on every route a text takes to the driver and
// whether or not a Cancel could reach it (where it could, the call runs on a thread of its own),
// and the connection goes on -- a later statement too whose call runs on a thread of its own. (The
// driver keeps its lock on the connection for the thread that gave it such a text: a later call
// on another thread, or the call's handle freed here after the call's thread has ended, would
// wait for it for good; the bound fails the test instead.)
TEST_F(OdbcMariaDb, AStatementTheDriverRefusesEndsWithItsWordsAndTheConnectionGoesOn) {
  // Obtained past the provider, so the loop can compare the provider's error text with what the
  // driver itself says.
  const QString words = DriversOwnAnswer(connStr_, "DO 1");
  ASSERT_TRUE(words.startsWith(QLatin1String("42000 ["))) << words.toStdString();
  // The three ways a statement text reaches the driver through the provider; the switch below has
  // one case for each.
  enum class Route { Execute, Recordset, RowReader };
  const struct {
    const char* label;
    const char* sql;
    Route route;
    bool polled;  // a poll that could stop the statement is installed: its call runs on a thread of its own
  } cases[] = {
      {"DO 1, a Cancel could reach it", "DO 1", Route::Execute, true},
      {"DO 1 as a recordset, a Cancel could reach it", "DO 1", Route::Recordset, true},
      {"SHOW read in bulk, a Cancel could reach it", "SHOW", Route::RowReader, true},
      {"no text, a Cancel could reach it", "", Route::Execute, true},
      {"DO 1, nothing could stop it", "DO 1", Route::Execute, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Lives until the end of the loop body, so the 30 seconds cover the refused statement and the
    // ones run after it as well.
    const tltest::CallBound bound(std::chrono::seconds(30), std::string("the statement \"") + c.sql + "\" (" + c.label + ")");
    int polls = 0;
    // Counts how often it is asked and returns false, which lets the statement go on. It refers to
    // the local polls, so it must not stay installed beyond this pass of the loop.
    const StatementPollFn asked = [&polls] {
      ++polls;
      return false;
    };
    // An empty function means that nothing could stop the statement. The poll that was installed
    // before is kept and put back below; the checks in between are EXPECTs, which do not return
    // early and so cannot skip that.
    const StatementPollFn previous = SetStatementPoll(c.polled ? asked : StatementPollFn());
    const QString sql = QString::fromLatin1(c.sql);
    AdoError e;
    switch (c.route) {
      case Route::Execute: e = conn_->Execute(sql); break;
      case Route::Recordset: {
        std::shared_ptr<Recordset> rs;
        e = conn_->OpenRecordset(sql, adOpenForwardOnly, adLockReadOnly, adUseServer, rs);
        EXPECT_FALSE(rs);
        break;
      }
      case Route::RowReader: {
        std::unique_ptr<OdbcRowReader> reader;
        e = OdbcRowReader::Open(*conn_, sql, reader);
        break;
      }
    }
    EXPECT_EQ(e.number, err::kErrorsInCommand) << e.description.toStdString();
    EXPECT_EQ(e.sqlState, "42000");
    // The state and a blank are put in front to match the form DriversOwnAnswer returns, so the
    // description itself must be the driver's message with nothing added or cut. All the cases are
    // held to the answer given for "DO 1".
    EXPECT_EQ(QStringLiteral("42000 ") + e.description, words);
    // The next statement, on a thread of its own (it runs long enough for the poll to be asked).
    SetStatementPoll(asked);
    // Drops what was counted during the refused statement, so the check below speaks of the next
    // one alone.
    polls = 0;
    const AdoError next = conn_->Execute(QStringLiteral("DO SLEEP(0.3)"));
    SetStatementPoll(previous);
    EXPECT_TRUE(next.ok()) << next.description.toStdString();
    EXPECT_GT(polls, 0) << "the next statement's call did not run on a thread of its own";
    // One more query, after the earlier poll is back, shows that the connection also still returns
    // rows.
    EXPECT_EQ(Rows(QStringLiteral("SELECT 1 + 1")), std::vector<QString>{QStringLiteral("2")});
  }
}

}  // namespace
