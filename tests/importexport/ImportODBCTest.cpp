// The table import from outside data sources into a working database: an SQLite file through
// libsqliteodbc, and the MariaDB test server where one runs.
#include "importexport/ImportODBC.h"

#include "analysis/common/AnalysisOutput.h"
#include "audit/clsAuditTrail.h"
#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/backends/DBIConnections.h"
#include "data/table/TableOps.h"
#include "datasources/odbc/modDB.h"
#include "datasources/odbc/modDB_ODBC.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/PlatformServices.h"
#include "shell/mainwindow/DispatchGlobals.h"

#include "data/WorkbookTestSupport.h"
#include "support/OdbcTestEnv.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using tl::Variant;
using tltest::OdbcTestEnv;

// Audit trail that keeps what an import records in memory. SetUp installs a new one as
// tl::oAuditTrail for each test, so recorded holds that test's imports alone, and an empty list
// proves that an import which failed or was cancelled left no trace in the trail.
class OdbcImportAudit : public tl::clsAuditTrail {
 public:
  QStringList recorded;  // "table|description"
  void RemoveTable(const QString&) override {}
  // The source comes as the value of %p1.
  void RecordDerivedTable(const QString& newTable, const QString&, const QString&, const QString& Template,
                          const Variant& p1, const Variant&, const Variant&) override {
    // QString::replace edits in place and Template is const, so the text is copied first. With %p1
    // filled in, a test can look for the source's name in the finished line, or make sure that a
    // password is missing from it.
    recorded << newTable + QLatin1Char('|') + QString(Template).replace(QStringLiteral("%p1"), p1.ToString());
  }
};

// Gives each test a new, empty working database behind conn_, and puts recorders in the program's
// global places: messages, status, audit trail and the hook for kept tables. An import's effects
// are then read back from these recorders, from tl::ResultTableName and from the database itself.
class OdbcImportTest : public ::testing::Test {
 protected:
  // Runs once for a suite and not for each test, so the tests share this source and must not
  // change it. It holds two rows in Customers, two in a table whose name has a space, and none in
  // Empty. The 3000-character note is there to show that a long text is not cut, and O''Brien is
  // SQL's way of writing one apostrophe.
  static void SetUpTestSuite() {
    OdbcTestEnv::Get().AddSqliteSource(
        QStringLiteral("TlImportSrc"),
        QStringLiteral("CREATE TABLE Customers (Id INTEGER, Name VARCHAR(40), Notes TEXT, Amount DOUBLE);"
                       "CREATE TABLE [Order Details] (OrderId INTEGER, Qty INTEGER);"
                       "CREATE TABLE Empty (A INTEGER, B VARCHAR(5));"
                       "INSERT INTO Customers VALUES (1, 'O''Brien', NULL, 12.5);"
                       "INSERT INTO Customers VALUES (2, 'Long', '") +
            QString(3000, QLatin1Char('y')) +
            QStringLiteral("', NULL);"
                           "INSERT INTO [Order Details] VALUES (10, 3);"
                           "INSERT INTO [Order Details] VALUES (11, 4);"));
  }
  // Each global that is replaced here with a way back has its old value saved in a previous...
  // member for TearDown. The steps that can fail come after the sinks and hooks are in place,
  // because googletest runs TearDown even when an ASSERT ends SetUp early.
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    // No log-in window: a test that wants a prompt installs its own.
    tl::SetODBCPromptHook({});
    audit_ = std::make_shared<OdbcImportAudit>();
    tl::oAuditTrail = audit_;
    tl::AnalysisOutputHooks hooks;
    // The lambda holds this, so the hook must be taken out before the fixture is destroyed;
    // TearDown does so by putting the previous hooks back.
    hooks.keepTable = [this](const QString& table) { kept << table; };
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    const QString path = tltest::FreshDir(QStringLiteral("odbcimport")) + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
    conn_ = tl::svOpenDB(path);
    ASSERT_TRUE(conn_);
    // The name is a global that outlives a test. Cleared here, it lets a test of a failed import
    // expect an empty name without seeing one from an earlier test.
    tl::ResultTableName.clear();
  }
  // Undoes SetUp while the members still exist, since the globals point at messages_ and status_
  // inside this object. conn_ is null when the database could not be opened. The prompt hook is
  // emptied here because tests install lambdas that refer to their own local variables, which are
  // gone by now.
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::SetODBCPromptHook({});
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::oAuditTrail.reset();
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  // Runs a query on the working database and gives one text per row, its values joined by "|". A
  // Null shows as <null>, so it differs from an empty text. If the query cannot be opened, the
  // failure is noted with the last error and the list comes back empty, so the caller's comparison
  // fails as well.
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
  // Takes the names from the recordset's fields and not from its rows, so it also works for a
  // table without rows. A table that cannot be opened gives an empty list.
  QStringList Columns(const QString& table) {
    QStringList out;
    auto rs = tl::svOpenRs(conn_, QStringLiteral("SELECT * FROM [") + table + QLatin1Char(']'), QStringLiteral("ForwardReadOnly"));
    for (int i = 0; rs && i < rs->FieldCount(); ++i) out << rs->Field(i).name;
    return out;
  }
  // Every value as SQLite holds it (storage class and literal), so that a value stored as text
  // where the other copy stores a number shows.
  QStringList RawRows(const QString& table) {
    QStringList out;
    // The rows are read through SQLite's own handle, past the recordset layer, whose conversions
    // could make a stored text and a stored number look alike.
    sqlite3* db = tl::ado::SqliteHandle(*conn_);
    sqlite3_stmt* st = nullptr;
    // The rowid order is the order in which the rows were inserted here, so two copies of one
    // source can be compared line by line, and a lost, repeated or moved row shows.
    const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK) << sql.constData();
    // A statement that could not be prepared leaves st null: the loop is then skipped, and
    // sqlite3_finalize accepts a null statement.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      QStringList r;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // SQLite gives a null pointer as the text of a NULL, so an empty string is put in its
        // place. The class number before the colon still tells them apart: a NULL is "5:", an
        // empty text "3:", and the integer 7 is "1:7".
        r << QString::number(sqlite3_column_type(st, i)) + QLatin1Char(':') + QString::fromUtf8(text ? text : "");
      }
      out << r.join(QLatin1Char('|'));
    }
    sqlite3_finalize(st);
    return out;
  }
  // One entry per column, as name:type:definedSize. Two copies can hold equal values and still
  // differ in declared type or width, which a comparison of rows alone would not show.
  QStringList ColumnTypes(const QString& table) {
    QStringList out;
    auto rs = tl::svOpenRs(conn_, QStringLiteral("SELECT * FROM [") + table + QLatin1Char(']'), QStringLiteral("ForwardReadOnly"));
    for (int i = 0; rs && i < rs->FieldCount(); ++i)
      out << rs->Field(i).name + QLatin1Char(':') + QString::number(rs->Field(i).type) + QLatin1Char(':') +
                 QString::number(rs->Field(i).definedSize);
    return out;
  }
  // The table the row-by-row copy through a recordset makes of the same statement.
  QString ThroughRecordset(const QString& connectionString, const QString& sql, const QString& name) {
    auto source = tl::ado::Connection::Create();
    QString cs = connectionString;
    // Open returns an error value that is false on success, hence EXPECT_FALSE; the catalog calls
    // further down follow the same pattern.
    EXPECT_FALSE(source->Open(cs)) << connectionString.toStdString();
    // The connection is registered under its connection string before the recordset is opened on
    // it, and taken out again before it is closed, so that the list does not keep a closed
    // connection.
    tl::clsDBIConnections::Add(source, connectionString);
    auto rs = tl::svOpenRs(source, sql, QStringLiteral("ReadOnlyClient"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    // If the recordset did not open, the && stops before svRsToTable is given a null one, and the
    // test goes on with a failure noted.
    EXPECT_TRUE(rs && tl::svRsToTable(conn_, rs, name)) << tl::LastErrorText.toStdString();
    if (rs) rs->Close();
    tl::clsDBIConnections::Remove(source);
    source->Close();
    return name;
  }
  // The recorders are members because the program's globals hold plain pointers to them from SetUp
  // to TearDown. Each previous... member holds what TearDown puts back.
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  tl::AnalysisOutputHooks previousHooks_;
  std::shared_ptr<OdbcImportAudit> audit_;
  // The names passed to the keepTable hook, in the order of the calls.
  QStringList kept;
  std::shared_ptr<tl::ado::Connection> conn_;
};

const QString kSqliteSource = QStringLiteral("DSN=TlImportSrc");

// The result of an import is its number of rows, so 0 is a success with an empty table and -1
// stands for failure. The same table is imported twice here to see how a name that is already
// taken is handled.
TEST_F(OdbcImportTest, ImportsTablesWholeUnderUniqueNames) {
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, kSqliteSource, QStringLiteral("Customers"), QStringLiteral("*"), QString()), 2)
      << tl::LastErrorText.toStdString();
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("Customers"));
  EXPECT_EQ(Rows(QStringLiteral("SELECT Id, Name, Notes, Amount FROM Customers ORDER BY Id")),
            (QStringList{QStringLiteral("1|O'Brien|<null>|12.5"), QStringLiteral("2|Long|") + QString(3000, QLatin1Char('y')) +
                                                                      QStringLiteral("|<null>")}));
  // One import calls the keepTable hook once, with the name of the new table.
  EXPECT_EQ(kept, QStringList{QStringLiteral("Customers")});
  ASSERT_EQ(audit_->recorded.size(), 1);
  EXPECT_TRUE(audit_->recorded[0].startsWith(QLatin1String("Customers|ODBC Import Source = ")));
  EXPECT_TRUE(audit_->recorded[0].contains(QLatin1String("TlImportSrc")));

  // Customers exists by now, so the second import must leave it alone and make Customers(1). Both
  // imports read the same two rows.
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, kSqliteSource, QStringLiteral("Customers"), QStringLiteral("*"), QString()), 2);
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("Customers(1)"));

  // An empty table still makes an empty table with the source's columns.
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, kSqliteSource, QStringLiteral("Empty"), QStringLiteral("*"), QString()), 0);
  EXPECT_EQ(Columns(QStringLiteral("Empty")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// The cases share one working database. A custom statement replaces the table and column choice,
// and the table argument then just names the result: "T" exists nowhere in the source, yet a table
// T with the one selected row is made. "Order Details" is found under its real name and stored as
// OrderDetails.
TEST_F(OdbcImportTest, QuotedNamesColumnListsAndCustomSql) {
  struct Case {
    const char* table;
    const char* columns;
    const char* custom;
    long long result;
    const char* newTable;
    const char* firstColumns;  // the new table's columns, "|" joined; empty when none is made
  } cases[] = {
      {"Order Details", "Qty", "", 2, "OrderDetails", "Qty"},
      {"Customers", "Name, Id", "", 2, "Customers", "Name|Id"},
      {"T", "*", "SELECT Id FROM Customers WHERE Id = 2", 1, "T", "Id"},
      {"U", "*", "SELECT Nothing FROM Nowhere", -1, "", ""},
      {"NoSuchTable", "*", "", -1, "", ""},
      // No column chosen is no choice of every column.
      {"Empty", "", "", -1, "", ""},
      {"Empty", "  ", "", -1, "", ""},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a failing case, which expects an empty name, cannot meet the
    // name left by the case before it.
    tl::ResultTableName.clear();
    const long long r = tl::ImportODBCTableEngine(conn_, kSqliteSource, QString::fromUtf8(c.table),
                                                  QString::fromUtf8(c.columns), QString::fromUtf8(c.custom));
    EXPECT_EQ(r, c.result) << c.table << " " << c.custom << ": " << tl::LastErrorText.toStdString();
    EXPECT_EQ(tl::ResultTableName, QString::fromUtf8(c.newTable)) << c.table;
    // A failure must give a reason and leave no table. The spaces are removed from the name before
    // the lookup, because a table made from "Order Details" would be called OrderDetails.
    if (r >= 0) {
      EXPECT_EQ(Columns(tl::ResultTableName).join(QLatin1Char('|')), QString::fromUtf8(c.firstColumns)) << c.table;
    } else {
      EXPECT_FALSE(tl::LastErrorText.isEmpty()) << c.table;
      EXPECT_FALSE(tl::svTableExists(conn_, QString::fromUtf8(c.table).remove(QLatin1Char(' ')))) << c.table;
    }
  }
}

TEST_F(OdbcImportTest, SourcesThatCannotBeOpened) {
  // A source the driver manager cannot find is nothing to log in to: no prompt, no waiting.
  int asked = 0;
  // The hook notes a failure with the fields it was given, so a prompt that should not appear
  // shows what it asked for. Returning false declines the log-in, so a wrong prompt does not keep
  // the test waiting.
  tl::SetODBCPromptHook([&](tl::ODBCPromptFields& f) {
    ++asked;
    ADD_FAILURE() << "asked for " << f.dsn.toStdString() << f.driver.toStdString() << ": " << f.lastError.toStdString();
    return false;
  });
  // Three ways to name no usable source: a data source name that does not exist, an empty string,
  // and a driver that is not installed. Each must give -1 and an error text and leave
  // tl::ResultTableName as SetUp cleared it.
  for (const char* source : {"DSN=NoSuchSource", "", "DRIVER={No Such Driver};DATABASE=x"}) {
    EXPECT_EQ(tl::ImportODBCTableEngine(conn_, QString::fromUtf8(source), QStringLiteral("Customers"), QStringLiteral("*"), QString()), -1)
        << source;
    EXPECT_FALSE(tl::LastErrorText.isEmpty()) << source;
    EXPECT_TRUE(tl::ResultTableName.isEmpty()) << source;
  }
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("Customers")));
  EXPECT_EQ(asked, 0);
}

TEST_F(OdbcImportTest, CancelledCopyLeavesNothing) {
  // A source big enough for the copy to poll: 5000 rows.
  OdbcTestEnv::Get().AddSqliteSource(QStringLiteral("TlImportBig"),
                                     QStringLiteral("CREATE TABLE Big (N INTEGER);"
                                                    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5000) "
                                                    "INSERT INTO Big SELECT n FROM c;"));
  // Makes the recording status sink answer the first poll with a cancel. The copy has begun by
  // then, so the checks that follow are about undoing it: no table, no result name and no audit
  // line may remain.
  status_.cancelAtPoll = 1;
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, QStringLiteral("DSN=TlImportBig"), QStringLiteral("Big"), QStringLiteral("*"), QString()), -1);
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("Big")));
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
  EXPECT_TRUE(audit_->recorded.isEmpty());
  // A date column is read through before the copy: a Cancel there stops the import as well.
  OdbcTestEnv::Get().AddSqliteSource(QStringLiteral("TlImportBigDated"),
                                     QStringLiteral("CREATE TABLE BigDated (N INTEGER, D DATE);"
                                                    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5000) "
                                                    "INSERT INTO BigDated SELECT n, 40000 + n FROM c;"));
  // The sink goes on counting over both imports. The count is set back so that 1 again means the
  // first poll, which for this source comes while its date column is being read. The values 40001
  // to 45000 are day numbers, so it is not their content that stops the import.
  status_.polls = 0;
  status_.cancelAtPoll = 1;
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, QStringLiteral("DSN=TlImportBigDated"), QStringLiteral("BigDated"), QStringLiteral("*"), QString()), -1);
  // The error number tells a cancel from other failures, which would also give -1.
  EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled) << tl::LastErrorText.toStdString();
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("BigDated")));
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
  EXPECT_TRUE(audit_->recorded.isEmpty());
}

TEST_F(OdbcImportTest, StoresWhatTheRecordsetCopyStores) {
  // 2500 rows, so that several fetches of many rows are needed. In "Wide" a text longer than its
  // declared width comes after the first fetch: the copy starts again reading value by value and
  // must neither lose nor repeat rows; "Bytes" has a column no buffer is made for from the start.
  const QString rows = QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2500) ");
  // The values reach the edges of their types. B is n * 1000003 + 7 and passes the 32-bit limit of
  // 2147483647 from row 2148 on (2148006451). "Grüße 6" has 7 characters but 9 bytes in UTF-8, so
  // it fits VARCHAR(8) by characters and not by bytes. Every seventh V is NULL. The random bytes
  // in Wide are stored once in the source, so both copies read the same text.
  OdbcTestEnv::Get().AddSqliteSource(
      QStringLiteral("TlImportTypes"),
      QStringLiteral("CREATE TABLE Mixed (I INTEGER, S SMALLINT, B BIGINT, D DOUBLE, R REAL, N NUMERIC(10,2), V VARCHAR(8),"
                     " T TEXT, DT DATETIME, DA DATE, BO BOOLEAN);") +
          QStringLiteral("INSERT INTO Mixed ") + rows +
          QStringLiteral("SELECT n, n % 300, n * 1000003 + 7, n / 8.0, n / 4.0, round(n / 3.0, 2), "
                         "CASE WHEN n % 7 = 0 THEN NULL ELSE 'Grüße ' || (n % 10) END, 'It''s ☃ ' || n, "
                         "printf('2024-%02d-%02d 13:45:%02d', n % 12 + 1, n % 28 + 1, n % 60), "
                         "printf('2023-%02d-%02d', n % 12 + 1, n % 28 + 1), n % 2 FROM c;"
                         "CREATE TABLE Wide (Id INTEGER, V VARCHAR(4));") +
          QStringLiteral("INSERT INTO Wide ") + rows +
          QStringLiteral("SELECT n, CASE WHEN n = 1800 THEN 'far wider than four: ' || hex(randomblob(600)) ELSE 'w' || (n % 100) END FROM c;"
                         "CREATE TABLE Bytes (Id INTEGER, Data BLOB, Name VARCHAR(10));"
                         "INSERT INTO Bytes VALUES (1, x'00ff41', 'a'), (2, NULL, NULL), (3, x'', 'c');"));
  struct Case {
    const char* table;
    long long rows;
  } cases[] = {{"Mixed", 2500}, {"Wide", 2500}, {"Bytes", 3}};
  for (const Case& c : cases) {
    const QString table = QString::fromUtf8(c.table);
    // The recordset copy is made first, under a name ending in _expected, so the import can take
    // the plain table name, which the queries after the loop rely on.
    const QString expected =
        ThroughRecordset(QStringLiteral("DSN=TlImportTypes"), QStringLiteral("Select * From ") + table, table + QStringLiteral("_expected"));
    ASSERT_EQ(tl::ImportODBCTableEngine(conn_, QStringLiteral("DSN=TlImportTypes"), table, QStringLiteral("*"), QString()), c.rows)
        << c.table << ": " << tl::LastErrorText.toStdString();
    // Joined and turned into std::string, the lists are printed by googletest as readable text
    // when they differ.
    EXPECT_EQ(ColumnTypes(tl::ResultTableName).join(QLatin1Char(' ')).toStdString(), ColumnTypes(expected).join(QLatin1Char(' ')).toStdString())
        << c.table;
    const QStringList got = RawRows(tl::ResultTableName);
    EXPECT_EQ(got.size(), c.rows) << c.table;
    // The first 50 rows are compared on their own so that a general difference gives a short
    // message. The full comparison after it catches a difference further on, such as around row
    // 1800 of Wide.
    EXPECT_EQ(got.mid(0, 50).join(QLatin1Char('\n')).toStdString(), RawRows(expected).mid(0, 50).join(QLatin1Char('\n')).toStdString()) << c.table;
    EXPECT_EQ(got, RawRows(expected)) << c.table;
  }
  // The values themselves, not only their likeness to the other copy.
  EXPECT_EQ(Rows(QStringLiteral("SELECT I, B, N, V, T FROM Mixed WHERE I IN (6, 7)")).join(QLatin1Char('/')).toStdString(),
            "6|6000025|2|Grüße 6|It's ☃ 6/7|7000028|2.33|<null>|It's ☃ 7");
  // The wide text has 21 characters of words and 1200 hex digits for its 600 bytes, together 1221.
  // A text cut to the declared width would give 4.
  EXPECT_EQ(Rows(QStringLiteral("SELECT length(V) FROM Wide WHERE Id = 1800")), QStringList{QStringLiteral("1221")});
}

TEST_F(OdbcImportTest, ASourceFailingPartWayLeavesNothing) {
  // The source's engine fails on row 2500 (an integer overflow), after two fetches were copied:
  // with StepAPI the driver runs the statement row by row instead of all at its execution.
  const QString path = OdbcTestEnv::Get().AddSqliteSource(
      QStringLiteral("TlImportBad"),
      QStringLiteral("CREATE TABLE Numbers (N INTEGER, T VARCHAR(10));"
                     "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) "
                     "INSERT INTO Numbers SELECT n, 'row ' || n FROM c;"
                     "CREATE VIEW Bad AS SELECT CASE WHEN N = 2500 THEN abs(-9223372036854775807 - 1) ELSE N END AS N, T FROM Numbers;"));
  // A second data source name for the same file, differing in the StepAPI setting. SQLite computes
  // the view's values as rows are read, and abs() of the smallest 64-bit integer has no 64-bit
  // result, so row 2500 fails while the rows before it can be delivered.
  OdbcTestEnv::Get().AddDataSource(QStringLiteral("TlImportBadStep"), QStringLiteral("SQLite3"),
                                   QStringLiteral("Database=") + path + QStringLiteral("\nStepAPI=1"));
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, QStringLiteral("DSN=TlImportBadStep"), QStringLiteral("Bad"), QStringLiteral("*"), QString()), -1);
  // The progress text for row 2000 proves that rows had been copied before the failure. Without
  // it, the missing table could just mean that the import never started.
  EXPECT_TRUE(status_.calls.contains(QStringLiteral("lower:Processing Row ") + tl::PersonNumber(2000, 0)))
      << status_.calls.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(tl::LastErrorText.contains(QLatin1String("overflow"))) << tl::LastErrorText.toStdString();
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("Bad")));
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
  EXPECT_TRUE(audit_->recorded.isEmpty());
}

// The rows of a source whose dates were read through before the copy are known: the copy's
// progress shows them as its whole. Without that survey the whole stays unknown and unshown.
TEST_F(OdbcImportTest, ProgressShowsTheWholeWhenTheRowsAreKnown) {
  OdbcTestEnv::Get().AddSqliteSource(QStringLiteral("TlImportCounted"),
                                     QStringLiteral("CREATE TABLE Counted (N INTEGER, D DATE);"
                                                    "CREATE TABLE Plain (N INTEGER);"
                                                    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2500) "
                                                    "INSERT INTO Counted SELECT n, 40000 + n FROM c;"
                                                    "INSERT INTO Plain SELECT N FROM Counted;"));
  // Both tables have 2500 rows. Counted has a DATE column, which is read through before the copy
  // and so gives the total; Plain has none, so its progress names the current row alone and no
  // percentage is shown.
  const struct {
    const char* table;
    QString shown;  // the counts in the session's form
    bool percent;   // whether the bar shows how far the copy has come (2000 of 2500: 80 %)
  } cases[] = {{"Counted", QStringLiteral("lower:Processing Row ") + tl::PersonNumber(2000, 0) + QStringLiteral(" of ") + tl::PersonNumber(2500, 0), true},
               {"Plain", QStringLiteral("lower:Processing Row ") + tl::PersonNumber(2000, 0), false}};
  for (const auto& c : cases) {
    // Without this, the texts of the first import would still be in the list when the second one
    // is checked.
    status_.calls.clear();
    ASSERT_EQ(tl::ImportODBCTableEngine(conn_, QStringLiteral("DSN=TlImportCounted"), QString::fromLatin1(c.table), QStringLiteral("*"), QString()),
              2500)
        << c.table << ": " << tl::LastErrorText.toStdString();
    EXPECT_TRUE(status_.calls.contains(c.shown)) << status_.calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(status_.calls.contains(QStringLiteral("progress:80")), c.percent) << status_.calls.join(QLatin1Char(' ')).toStdString();
  }
}

TEST_F(OdbcImportTest, DatesOfAWorkingDatabaseArriveAsDates) {
  // A working database stores its dates as day numbers; ISO texts and Nulls stay as they are.
  OdbcTestEnv::Get().AddSqliteSource(
      QStringLiteral("TlImportDated"),
      QStringLiteral("CREATE TABLE Dated (Id INTEGER, DT DATETIME, DA DATE);"
                     "INSERT INTO Dated VALUES (1, 45356.5729166667, 45356);"
                     "INSERT INTO Dated VALUES (2, '2024-03-05 13:45:00', '2023-01-02');"
                     "INSERT INTO Dated VALUES (3, NULL, NULL);"
                     "INSERT INTO Dated VALUES (4, -1.25, 0);"));
  struct Case {
    int id;
    const char* dt;  // as the copy shows it, "<null>" for none
    const char* da;
  };
  // Day number 45356 is 2024-03-05, and the fraction 0.5729166667 of 24 hours is 13:45. In row 4
  // the fraction of a negative day number still counts forward: -1.25 is day -1, 1899-12-29, plus
  // a quarter of a day, so 06:00 and not 18:00 of the day before. Day 0 is 1899-12-30 and must not
  // be taken for a missing date.
  const Case cases[] = {
      {1, "2024-03-05 13:45", "2024-03-05"},
      {2, "2024-03-05 13:45", "2023-01-02"},
      {3, "<null>", "<null>"},
      {4, "1899-12-29 06:00", "1899-12-30"},
  };
  ASSERT_EQ(tl::ImportODBCTableEngine(conn_, QStringLiteral("DSN=TlImportDated"), QStringLiteral("Dated"), QStringLiteral("*"), QString()), 4)
      << tl::LastErrorText.toStdString();
  for (const Case& c : cases) {
    auto rs = tl::svOpenRs(conn_, QStringLiteral("SELECT DT, DA FROM Dated WHERE Id = %1").arg(c.id), QStringLiteral("ForwardReadOnly"));
    ASSERT_TRUE(rs && !rs->IsEOF()) << c.id;
    // Turns a value into the text the case expects. Anything that is not Null must arrive as a
    // date: a text that merely looks like the right date fails the check inside.
    auto shown = [](const Variant& v, const char* format) {
      if (v.IsNull()) return QStringLiteral("<null>");
      EXPECT_TRUE(v.IsDate()) << v.ToString().toStdString();
      return tl::DateTimeFromOleDate(v.ToDouble()).toString(QString::fromLatin1(format));
    };
    EXPECT_EQ(shown(rs->Value(0), "yyyy-MM-dd HH:mm"), QString::fromLatin1(c.dt)) << c.id;
    EXPECT_EQ(shown(rs->Value(1), "yyyy-MM-dd"), QString::fromLatin1(c.da)) << c.id;
    rs->Close();
  }
}

// A date column of an SQLite source is read as the delimited import reads dates: day numbers
// within the date range, ISO dates (with h:mm times) and dates in the user's order (or the other
// order when only that reads every value). A column with any other value keeps its values as
// text, whole, and the import says so.
TEST_F(OdbcImportTest, DatesFollowTheUsersOrderAndOtherValuesStayText) {
  struct Case {
    const char* format;                // the user's short date
    std::vector<const char*> values;   // SQL literals, in Id order
    bool text;                         // imported as text
    std::vector<const char*> shown;    // dates as "yyyy-MM-dd HH:mm", texts as they are
  };
  const QString longText(100, QLatin1Char('x'));
  // cases keeps a pointer into this string, so it must stay alive and unchanged until the loop is
  // done. The expected value of that case is a null pointer, which the loop replaces with
  // longText.
  const std::string longLiteral = "'" + longText.toStdString() + "'";
  const char* dayFirst = "dd/mm/yyyy";
  const char* monthFirst = "mm/dd/yyyy";
  const char* yearFirst = "yyyy-mm-dd";
  // The order is chosen for a column as a whole. In a month-first session "25/12/2020" cannot have
  // 25 as its month, so the column is read day first and "01/02/2020" becomes 1 February; beside
  // 45356 it stays 2 January. "25/12/2020" with "12/25/2020" fits neither order and stays text.
  // 2958465 and -657434 are the last and first days accepted, and 2958466 is one too far. A day
  // that does not exist, 2024-02-30, makes text, while an empty text becomes Null.
  const std::vector<Case> cases = {
      {dayFirst, {"'25/12/2020'", "'01/02/2020'"}, false, {"2020-12-25 00:00", "2020-02-01 00:00"}},
      {monthFirst, {"'25/12/2020'", "'01/02/2020'"}, false, {"2020-12-25 00:00", "2020-02-01 00:00"}},
      {monthFirst, {"'01/02/2020'", "45356"}, false, {"2020-01-02 00:00", "2024-03-05 00:00"}},
      {dayFirst, {"'01/02/2020'", "NULL"}, false, {"2020-02-01 00:00", "<null>"}},
      {dayFirst, {"'25/12/2020'", "'12/25/2020'"}, true, {"25/12/2020", "12/25/2020"}},
      {dayFirst, {"'abc'", "'2020-01-02'"}, true, {"abc", "2020-01-02"}},
      {monthFirst, {"'5 March 2024'"}, true, {"5 March 2024"}},
      {yearFirst, {"'2024-02-30'"}, true, {"2024-02-30"}},
      {dayFirst, {"2958465", "-657434"}, false, {"9999-12-31 00:00", "0100-01-01 00:00"}},
      {dayFirst, {"2958466"}, true, {"2958466"}},
      {monthFirst, {"1e300"}, true, {"1.0e+300"}},  // as the driver writes it
      {dayFirst, {longLiteral.c_str()}, true, {nullptr}},
      {dayFirst, {"'2020-01-02 1:05'"}, false, {"2020-01-02 01:05"}},
      {monthFirst, {"'2020-01-02 1:05'"}, false, {"2020-01-02 01:05"}},
      {yearFirst, {"'2020-01-02 1:05'"}, false, {"2020-01-02 01:05"}},
      {dayFirst, {"'2020-01-02T1:05'"}, false, {"2020-01-02 01:05"}},
      {monthFirst, {"NULL", "''"}, false, {"<null>", "<null>"}},
  };
  const QString savedFormat = tl::ShortDateFormat;
  int n = 0;
  for (const Case& c : cases) {
    // Each case has its own data source, but the table in it is called D every time. The later
    // imports therefore get other names in the working database, and the checks use
    // tl::ResultTableName.
    const QString name = QStringLiteral("TlImportDates%1").arg(++n);
    QString sql = QStringLiteral("CREATE TABLE D (Id INTEGER, V DATE);");
    int id = 0;
    for (const char* v : c.values) sql += QStringLiteral("INSERT INTO D VALUES (%1, %2);").arg(++id).arg(QString::fromUtf8(v));
    OdbcTestEnv::Get().AddSqliteSource(name, sql);
    tl::ShortDateFormat = QString::fromLatin1(c.format);
    messages_.calls.clear();
    const std::string label = std::string(c.format) + " " + c.values.front();
    const long long got = tl::ImportODBCTableEngine(conn_, QStringLiteral("DSN=") + name, QStringLiteral("D"), QStringLiteral("*"), QString());
    // The session's format is put back straight after the import and before the first ASSERT, so a
    // failing case cannot hand its format on to other tests.
    tl::ShortDateFormat = savedFormat;
    ASSERT_EQ(got, static_cast<long long>(c.values.size())) << label << ": " << tl::LastErrorText.toStdString();
    const QString table = tl::ResultTableName;
    auto rs = tl::svOpenRs(conn_, QStringLiteral("SELECT V FROM [%1] ORDER BY Id").arg(table), QStringLiteral("ForwardReadOnly"));
    ASSERT_TRUE(rs) << label;
    // The column itself must have the right class, "C" for text or "D" for dates; correct values
    // in a column of the wrong type are not enough.
    EXPECT_EQ(tl::svColumnClass(Variant(rs->Field(0).type)).ToString(), c.text ? QStringLiteral("C") : QStringLiteral("D")) << label;
    QStringList shown;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      const Variant v = rs->Value(0);
      if (v.IsNull()) shown << QStringLiteral("<null>");
      else if (v.IsDate()) shown << tl::DateTimeFromOleDate(v.ToDouble()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
      else shown << v.ToString();
    }
    rs->Close();
    QStringList expected;
    for (const char* e : c.shown) expected << (e ? QString::fromUtf8(e) : longText);
    EXPECT_EQ(shown, expected) << label;
    // A column kept as text is named in a closing message; a date column closes silently.
    QStringList said;
    for (const auto& call : messages_.calls) said << call.prompt;
    if (c.text)
      EXPECT_EQ(said, QStringList{tl::OdbcTextColumnsNote(table, {QStringLiteral("V")})}) << label;
    else
      EXPECT_TRUE(said.isEmpty()) << label << ": " << said.join(QLatin1Char('\n')).toStdString();
  }
  EXPECT_EQ(tl::OdbcTextColumnsNote(QStringLiteral("D"), {QStringLiteral("V")}),
            QStringLiteral("The column [V] of D holds values that are no dates: it was imported as text."));
}

// A workbook cell whose text begins with U+FEFF keeps it on the way into the new table, from a
// shared text and from an inline one.
TEST_F(OdbcImportTest, AWorkbookTextKeepsItsLeadingMark) {
  // The sheet is written by hand to place the mark exactly: at the start of a shared text (A2), at
  // the start of an inline text (A3) and at the end of one (A4). A reader that takes U+FEFF for a
  // byte order mark would drop the leading ones.
  const QString path = tltest::FreshDir(QStringLiteral("bomxlsx")) + QStringLiteral("/bom.xlsx");
  const QByteArray bom = "\xEF\xBB\xBF";
  const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>"
                          "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>"
                          "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>" + bom + "in</t></is></c></row>"
                          "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>x" + bom + "</t></is></c></row>";
  ASSERT_TRUE(tltest::WriteZip(path, tltest::HandMadeXlsx({{QStringLiteral("Sheet1"), rows}}, "<si><t>" + bom + "abc</t></si>")));
  // HDR=YES makes the first row the column names, so the four rows of the sheet give three rows
  // and a column called Name. The "$" after Sheet1 in the import marks a whole sheet.
  const QString cs = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + path +
                     QStringLiteral(";Extended Properties=\"Excel 12.0 Xml;HDR=YES\"");
  ASSERT_EQ(tl::ImportODBCTableEngine(conn_, cs, QStringLiteral("Sheet1$"), QStringLiteral("*"), QString()), 3)
      << tl::LastErrorText.toStdString();
  const QString mark(QChar(0xFEFF));
  EXPECT_EQ(Rows(QStringLiteral("SELECT Name FROM [%1]").arg(tl::ResultTableName)),
            (QStringList{mark + QStringLiteral("abc"), mark + QStringLiteral("in"), QStringLiteral("x") + mark}));
}

TEST(OdbcImportLines, MacroLinesLeaveThePasswordOut) {
  // The password contains a semicolon inside its braces, so cutting at the first ";" would leave
  // "cret}" in the macro. The quotes around the database and in the table name must be doubled, as
  // both end up inside quoted strings of the macro.
  const QStringList lines = tl::ImportODBCTableMacroLines(
      QStringLiteral("DRIVER={MariaDB Unicode};SERVER=h;UID=u;PWD={se;cret};DATABASE=\"d\""), QStringLiteral("Order \"Details\""));
  EXPECT_EQ(lines, (QStringList{QStringLiteral("If tlm.ImportODBCTable(\"DRIVER={MariaDB Unicode};SERVER=h;UID=u;DATABASE=\"\"d\"\"\", _"),
                                QStringLiteral("\t\"Order \"\"Details\"\"\") = -1 Then"),
                                QStringLiteral("\tsvMsgBox \"Unable to import Order \"\"Details\"\"\""),
                                QStringLiteral("\tEndScript"), QStringLiteral("End If")}));
  struct Case {
    const char* in;
    const char* masked;
  } cases[] = {
      {"DSN=x;UID=a;PWD=b", "DSN=x;UID=a;PWD=*****"},
      {"DSN=x;Password={a;b};Port=1", "DSN=x;Password=*****;Port=1"},
      {"DSN=x", "DSN=x"},
      // The mask of the logs: a password typed without braces is hidden whole.
      {"DSN=x;UID=a;PWD=Zo{mer};26= kO;Port=1", "DSN=x;UID=a;PWD=*****;Port=1"},
  };
  // In the last case the password goes on past its first semicolon: "26= kO" looks like a key with
  // a value but is hidden too, and the text becomes readable again at Port, a real key. A braced
  // password ends at its closing brace, and a string without a password is unchanged.
  for (const Case& c : cases) EXPECT_EQ(tl::MaskODBCPassword(QString::fromUtf8(c.in)), QString::fromUtf8(c.masked));
  EXPECT_TRUE(tl::ODBCNameNeedsQuoting(QStringLiteral("Order Details")));
  EXPECT_TRUE(tl::ODBCNameNeedsQuoting(QStringLiteral("a-b")));
  // A dot by itself does not call for quotes, since it separates the schema from the table; a
  // space or a hyphen does.
  EXPECT_FALSE(tl::ODBCNameNeedsQuoting(QStringLiteral("dbo.Customers")));
}

// ---------------------------------------------------------------------------------------------

class OdbcImportMariaTest : public OdbcImportTest {
 protected:
  // The base SetUp comes first, because the import needs the working database and the recorders.
  // Without a server the test is skipped here; TearDown still runs then, and slot_ is still 0,
  // which tells it that there is nothing to drop or close.
  void SetUp() override {
    OdbcImportTest::SetUp();
    server_ = OdbcTestEnv::MariaDbConnStr();
    if (server_.isEmpty()) GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set (scripts/mariadb-test-server.sh start)";
    // The process number keeps test runs that share a server out of each other's tables. The space
    // in the name makes each import here depend on correct quoting.
    table_ = QStringLiteral("tl%1 import").arg(QCoreApplication::applicationPid());
    QString driver;
    slot_ = tl::OpenODBCConnection(driver, server_, false);
    ASSERT_GT(slot_, 0);
    Exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table_));
    Exec(QStringLiteral("CREATE TABLE `%1` (id INT, body LONGTEXT, note VARCHAR(10), amount DECIMAL(10,2))").arg(table_));
    // The body of row 1 is 20000 characters long. The four backslashes are two in the SQL text and
    // one in the stored value, so the copy must show a single backslash.
    Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, REPEAT('ab', 10000), NULL, 3.25), (2, 'it''s \\\\ here', 'x', NULL)").arg(table_));
  }
  // The server's table is dropped while its connection is still open, and the base TearDown closes
  // the working database last. Further tables made by a test are not known here, so that test
  // drops them itself.
  void TearDown() override {
    if (slot_ > 0) {
      Exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table_));
      tl::CloseODBCConnection(slot_);
    }
    OdbcImportTest::TearDown();
  }
  // Runs a statement on the fixture's own connection, apart from the one an import opens. A null
  // handle means failure and is reported with the slot's error text, but the test goes on, so
  // clean-up statements after it still run.
  void Exec(const QString& sql) {
    SQLHSTMT h = tl::ExecODBCStatement(slot_, sql);
    EXPECT_NE(h, nullptr) << sql.toStdString() << ": " << tl::ODBCConnectionSlots[static_cast<size_t>(slot_)].ErrorMessage.toStdString();
    tl::FreeODBCStatement(slot_, h);
  }
  QString server_, table_;
  int slot_ = 0;
};

TEST_F(OdbcImportMariaTest, ImportsFromTheServerWithThePasswordMasked) {
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, server_, table_, QStringLiteral("*"), QString()), 2) << tl::LastErrorText.toStdString();
  const QString made = tl::ResultTableName;
  EXPECT_FALSE(made.contains(QLatin1Char(' ')));
  EXPECT_EQ(Rows(QStringLiteral("SELECT id, body, note, amount FROM [%1] ORDER BY id").arg(made)),
            (QStringList{QStringLiteral("1|") + QStringLiteral("ab").repeated(10000) + QStringLiteral("|<null>|3.25"),
                         QStringLiteral("2|it's \\ here|x|<null>")}));
  ASSERT_EQ(audit_->recorded.size(), 1);
  QString password;
  password = QRegularExpression(QStringLiteral("PWD=([^;]*)"), QRegularExpression::CaseInsensitiveOption).match(server_).captured(1);
  // The check below needs a real password to look for: a search for an empty text would succeed in
  // any line.
  ASSERT_FALSE(password.isEmpty());
  EXPECT_FALSE(audit_->recorded[0].contains(password));
  // The mask must be there as well, which shows that the connection string was recorded with its
  // password hidden and not simply left out.
  EXPECT_TRUE(audit_->recorded[0].contains(QLatin1String("*****"))) << audit_->recorded[0].toStdString();
}

TEST_F(OdbcImportMariaTest, StoresWhatTheRecordsetCopyStores) {
  // Every kind of column the server has, over 2500 rows: bound buffers for "fixed", value by value
  // for "long" (its TEXT and BLOB columns have no width a buffer could be made for).
  const QString fixed = table_ + QStringLiteral(" fixed"), longer = table_ + QStringLiteral(" long");
  Exec(QStringLiteral("DROP TABLE IF EXISTS `%1`, `%2`").arg(fixed, longer));
  Exec(QStringLiteral("CREATE TABLE `%1` (ti TINYINT, si SMALLINT UNSIGNED, i INT, iu INT UNSIGNED, bi BIGINT, bu BIGINT UNSIGNED,"
                      " de DECIMAL(14,3), fl FLOAT, db DOUBLE, da DATE, dt DATETIME, tm TIME, v VARCHAR(12), c CHAR(3), bo BOOLEAN)")
           .arg(fixed));
  // QString::arg has no escape for a percent sign, so "%%" passes through it and the replace
  // afterwards makes the single "%" of the modulo operator. The cast is needed because seq is
  // unsigned, and seq % 100 - 50 would otherwise go below zero in unsigned arithmetic, which the
  // server refuses. The bu column stays near the top of the unsigned 64-bit range, beyond what a
  // signed integer holds.
  Exec(QStringLiteral("INSERT INTO `%1` SELECT CAST(seq %% 100 AS SIGNED) - 50, seq, seq * 1000, seq, seq * 4294967296, 18446744073709551615 - seq,"
                      " seq / 7, seq / 4, seq / 3, DATE_ADD('2020-01-01', INTERVAL seq DAY),"
                      " DATE_ADD('2020-01-01 10:00:00', INTERVAL seq MINUTE), SEC_TO_TIME(seq * 13),"
                      " IF(seq %% 9 = 0, NULL, CONCAT('Grüße ☃ ', seq)), 'abc', seq %% 2 FROM seq_1_to_2500")
           .arg(fixed)
           .replace(QStringLiteral("%%"), QStringLiteral("%")));
  Exec(QStringLiteral("CREATE TABLE `%1` (id INT, t TEXT, b BLOB, v VARCHAR(5))").arg(longer));
  // Row 2 has NULLs where row 3 has an empty text and an empty BLOB, so a copy that mixes the two
  // up is caught. The 5000 letters of row 1 take 10000 bytes in UTF-8.
  Exec(QStringLiteral("INSERT INTO `%1` VALUES (1, REPEAT('é', 5000), X'00FF41', 'x'), (2, NULL, NULL, NULL), (3, '', X'', '')").arg(longer));
  struct Case {
    QString table;
    long long rows;
  } cases[] = {{fixed, 2500}, {longer, 3}};
  for (const Case& c : cases) {
    // The row count makes the name of the comparison table, expected2500 or expected3, so the two
    // cases do not collide.
    const QString expected = ThroughRecordset(server_, QStringLiteral("Select * From `") + c.table + QLatin1Char('`'),
                                              QStringLiteral("expected%1").arg(c.rows));
    status_.calls.clear();
    ASSERT_EQ(tl::ImportODBCTableEngine(conn_, server_, c.table, QStringLiteral("*"), QString()), c.rows)
        << c.table.toStdString() << ": " << tl::LastErrorText.toStdString();
    // The server's driver tells the rows of the result it holds: the progress shows the whole.
    if (c.rows == 2500)
      EXPECT_TRUE(status_.calls.contains(QStringLiteral("lower:Processing Row ") + tl::PersonNumber(2000, 0) + QStringLiteral(" of ") +
                                         tl::PersonNumber(2500, 0)))
          << status_.calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ColumnTypes(tl::ResultTableName).join(QLatin1Char(' ')).toStdString(), ColumnTypes(expected).join(QLatin1Char(' ')).toStdString())
        << c.table.toStdString();
    const QStringList got = RawRows(tl::ResultTableName);
    EXPECT_EQ(got.size(), c.rows);
    EXPECT_EQ(got.mid(0, 50).join(QLatin1Char('\n')).toStdString(), RawRows(expected).mid(0, 50).join(QLatin1Char('\n')).toStdString())
        << c.table.toStdString();
    EXPECT_EQ(got, RawRows(expected)) << c.table.toStdString();
  }
  // TearDown knows table_ alone, so the two extra tables are dropped here.
  Exec(QStringLiteral("DROP TABLE IF EXISTS `%1`, `%2`").arg(fixed, longer));
}

// A column of days arrives as a column of days, from the server into a working database and from
// a working database into the server; a column with times stays DATETIME.
TEST_F(OdbcImportMariaTest, ADayColumnArrivesAsADayColumnEitherWay) {
  const QString days = table_ + QStringLiteral(" days");
  Exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(days));
  Exec(QStringLiteral("CREATE TABLE `%1` (due DATE, stamp DATETIME)").arg(days));
  Exec(QStringLiteral("INSERT INTO `%1` VALUES ('2024-03-05', '2024-03-05 10:30:00')").arg(days));
  // The declared types of a table, each with " day" where it holds days.
  auto declared = [](const std::shared_ptr<tl::ado::Connection>& c, const QString& table) {
    // Reads the table's columns from the catalog of whichever connection is given, so the same
    // check serves the working database and the server. Names are lowered and types raised in
    // case, because the two databases may report them differently.
    tl::ado::CatalogTable t;
    EXPECT_FALSE(c->Table(table, t)) << table.toStdString();
    QStringList out;
    for (const tl::ado::FieldInfo& f : t.columns)
      out << f.name.toLower() + QLatin1Char(' ') + f.declaredType.toUpper() + (tl::ado::IsDayDateColumn(f) ? QStringLiteral(" day") : QString());
    return out.join(QStringLiteral(", ")).toStdString();
  };
  ASSERT_EQ(tl::ImportODBCTableEngine(conn_, server_, days, QStringLiteral("*"), QString()), 1) << tl::LastErrorText.toStdString();
  EXPECT_EQ(declared(conn_, tl::ResultTableName), "due DATE day, stamp DATETIME");
  // In these format texts "mm" is the month and "nn" the minutes. The day column comes back with
  // 00:00, while the other one keeps its 10:30.
  EXPECT_EQ(Rows(QStringLiteral("SELECT Format(due, 'yyyy-mm-dd hh:nn'), Format(stamp, 'yyyy-mm-dd hh:nn') FROM [%1]").arg(tl::ResultTableName)),
            QStringList{QStringLiteral("2024-03-05 00:00|2024-03-05 10:30")});
  Exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(days));

  // The other direction: a working database's day numbers go to the server. 45356.4375 is
  // 2024-03-05 plus 0.4375 of a day, which is 10:30.
  OdbcTestEnv::Get().AddSqliteSource(QStringLiteral("TlImportDays"),
                                     QStringLiteral("CREATE TABLE Days (Due DATE, Stamp DATETIME);"
                                                    "INSERT INTO Days VALUES (45356, 45356.4375);"));
  // The server is opened as the target of the import here, in the place that conn_ has in the
  // other tests.
  std::shared_ptr<tl::ado::Connection> server = tl::svOpenDB(QString(), server_);
  ASSERT_TRUE(server) << tl::LastErrorText.toStdString();
  ASSERT_EQ(tl::ImportODBCTableEngine(server, QStringLiteral("DSN=TlImportDays"), QStringLiteral("Days"), QStringLiteral("*"), QString()), 1)
      << tl::LastErrorText.toStdString();
  const QString made = tl::ResultTableName;
  EXPECT_EQ(declared(server, made), "due DATE day, stamp DATETIME");
  // The new table lies on the server and would outlast the test, unlike the tables made in the
  // fixture's own database file.
  Exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(made));
  tl::svCloseDB(server);
}

TEST_F(OdbcImportMariaTest, ACancelledCopyFromTheServerLeavesNothing) {
  const QString big = table_ + QStringLiteral(" big");
  Exec(QStringLiteral("CREATE OR REPLACE TABLE `%1` AS SELECT seq AS n, CONCAT('row ', seq) AS t FROM seq_1_to_5000").arg(big));
  // The cancel comes at the second poll, so the copy has passed one poll before it is stopped.
  status_.cancelAtPoll = 2;
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, server_, big, QStringLiteral("*"), QString()), -1);
  EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled) << tl::LastErrorText.toStdString();
  EXPECT_TRUE(tl::ResultTableName.isEmpty());
  // With no result name to look up, the whole catalog is searched. The source's name contains
  // "big", so a table left over from the copy would contain it too, even after the spaces were
  // removed or a number was added.
  std::vector<tl::ado::CatalogTable> tables;
  ASSERT_FALSE(conn_->Tables(tables));
  for (const auto& t : tables) EXPECT_FALSE(t.name.contains(QLatin1String("big"), Qt::CaseInsensitive)) << t.name.toStdString();
  Exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(big));
}

TEST_F(OdbcImportMariaTest, AReplayWithoutThePasswordAsksOrFailsClearly) {
  const QString bare = tl::WithoutODBCPassword(server_);
  // SetUp left no prompt hook, so there is nobody to ask for the password and the import has to
  // fail with a message that explains why.
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, bare, table_, QStringLiteral("*"), QString()), -1);
  EXPECT_TRUE(tl::LastErrorText.contains(QLatin1String("password"))) << tl::LastErrorText.toStdString();
  // The string names its user (as the driver reads it) and no password: said so.
  EXPECT_TRUE(tl::LastErrorText.contains(QLatin1String("the connection string holds no password"))) << tl::LastErrorText.toStdString();

  const QString password =
      QRegularExpression(QStringLiteral("PWD=([^;]*)"), QRegularExpression::CaseInsensitiveOption).match(server_).captured(1);
  int asked = 0;
  // With a hook in place the same string works: the hook fills in the password and returns true,
  // and the import tries again with it. It must ask once for the whole import and not for each
  // connection or statement.
  tl::SetODBCPromptHook([&](tl::ODBCPromptFields& f) {
    ++asked;
    f.password = password;
    return true;
  });
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, bare, table_, QStringLiteral("*"), QString()), 2) << tl::LastErrorText.toStdString();
  EXPECT_EQ(asked, 1);

  // Returning false is the user's Cancel, which has its own error text, apart from the one for a
  // missing password.
  tl::SetODBCPromptHook([](tl::ODBCPromptFields&) { return false; });
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, bare, table_, QStringLiteral("*"), QString()), -1);
  EXPECT_EQ(tl::LastErrorText, QStringLiteral("Cancelled by user"));

  // Unattended, the prompt refuses to ask: nobody cancelled, and the server's refusal stays the
  // last error (tlm.LastErrorMessage).
  QString wrong = bare;
  // The separator is added only when the string does not already end in one, so that the wrong
  // password becomes a key of its own.
  wrong += (wrong.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";")) + QStringLiteral("PWD=wrong-password;");
  tl::SetUnattendedRun(true);
  EXPECT_EQ(tl::ImportODBCTableEngine(conn_, wrong, table_, QStringLiteral("*"), QString()), -1);
  // The setting is global, so it is turned off right after the call and before the checks.
  tl::SetUnattendedRun(false);
  EXPECT_NE(tl::LastErrorNumber, tl::ado::err::kCancelled);
  EXPECT_TRUE(tl::LastErrorMessage().contains(QLatin1String("denied"), Qt::CaseInsensitive)) << tl::LastErrorMessage().toStdString();
}

}  // namespace

TEST_F(OdbcImportTest, BigIntegersArriveWhole) {
  // Values past 32 bits must arrive as the same integers (odd ones were moved to the next even
  // one when whole numbers from 5E8 up were rounded as if they were halves).
  OdbcTestEnv::Get().AddSqliteSource(QStringLiteral("TlImportBigInts"),
                                     QStringLiteral("CREATE TABLE Wide64 (Id INTEGER, B BIGINT);"
                                                    "INSERT INTO Wide64 VALUES (1, 25999999999), (2, 2147483648), (3, -2147483649),"
                                                    " (4, 9223372036854775807), (5, -9223372036854775807), (6, NULL);"));
  ASSERT_EQ(tl::ImportODBCTableEngine(conn_, QStringLiteral("DSN=TlImportBigInts"), QStringLiteral("Wide64"), QStringLiteral("*"), QString()), 6)
      << tl::LastErrorText.toStdString();
  // The leading 1 of each value is SQLite's class for integers, so a number kept as a float or a
  // text would fail even if it looked the same. Row 6 ends in "5:", a NULL.
  EXPECT_EQ(RawRows(tl::ResultTableName).join(QLatin1Char('/')).toStdString(),
            "1:1|1:25999999999/1:2|1:2147483648/1:3|1:-2147483649/1:4|1:9223372036854775807/1:5|1:-9223372036854775807/1:6|5:");
}
