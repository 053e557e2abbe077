#include "data/backends/DialectSelfTest.h"

#include "data/ado/ConnectionStrings.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterfaceJET.h"
#include "data/backends/DBInterfaceMySQL.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/Log.h"
#include "shared/Variant.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace tl;

namespace {

const QString T = QStringLiteral("svTempTTest");
const QString R = QStringLiteral("svTempTTestRenamed");

QString Now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The whole protocol of a successful run on a working database, where statements go to the
// engine as written (apart from a schema prefix). NOW stands for the first row's date.
QString ExpectedJetProtocol(const QString& prefix) {
  const QString t = prefix + QLatin1Char('[') + T + QLatin1Char(']');
  const QString memo1 = QStringLiteral("This is a memo field in row 1.\r\nThis is line 2 of the memo field in row 1.\r\n");
  const QString memo2 = QStringLiteral("This is a memo field in row 2.\r\nThis is line 2 of the memo field in row 2.\r\n");
  return QStringLiteral("TEST: Create Table [svTempTTest]: OK. Translated SQL: Create Table ") + t +
         QStringLiteral(" ([tlTestName] TEXT(64),[tlTestNumber] DECIMAL(10,2),[tlTestDate] DATETIME,"
                        "[tlTestMemo] MEMO,[tlTestCounter] INTEGER)\r\n") +
         QStringLiteral("TEST: Insert (row 1) Into [svTempTTest]: OK. Translated SQL: Insert Into ") + t +
         QStringLiteral(" ([tlTestName],[tlTestNumber],[tlTestDate],[tlTestMemo]) Values ('Test Name Row 1',3.14,#NOW#,'") +
         memo1 + QStringLiteral("')\r\n") +
         QStringLiteral("TEST: Insert (row 2) Into [svTempTTest]: OK. Translated SQL: Insert Into ") + t +
         QStringLiteral(" ([tlTestName],[tlTestNumber],[tlTestDate],[tlTestMemo]) Values ('Test Name Row 2',-6.28,"
                        "#1960-08-07 13:24:46#,'") +
         memo2 + QStringLiteral("')\r\n") +
         QStringLiteral("TEST: Update [svTempTTest]: OK. Translated SQL: Update ") + t +
         QStringLiteral(" Set [tlTestName] = 'Updated Test Name Row 1' Where [tlTestName] = 'Test Name Row 1'\r\n") +
         QStringLiteral("TEST: Select * From [svTempTTest]: OK. Translated SQL: Select * From ") + t + QStringLiteral("\r\n") +
         QStringLiteral("TEST: Read Row 1\r\n"
                        "   tlTestName=Updated Test Name Row 1\r\n"
                        "   tlTestNumber=3.14\r\n"
                        "   tlTestDate=NOW\r\n"
                        "   tlTestMemo=") +
         memo1 + QStringLiteral("\r\n   tlTestCounter=\r\n") +
         QStringLiteral("TEST: Read Row 2\r\n"
                        "   tlTestName=Test Name Row 2\r\n"
                        "   tlTestNumber=-6.28\r\n"
                        "   tlTestDate=1960-08-07 13:24:46\r\n"
                        "   tlTestMemo=") +
         memo2 + QStringLiteral("\r\n   tlTestCounter=\r\n") +
         QStringLiteral("TEST: Rename Table [svTempTTest] To [svTempTTestRenamed]:OK\r\n"
                        "TEST: Drop Table [svTempTTestRenamed]: OK\r\n"
                        "\r\n"
                        "All Tests OK\r\n");
}

// A Jet back-end whose translation of chosen statements is one that the engine refuses, so that
// any single step of the script can be made to fail.
class BreakingJet : public clsDBInterfaceJET {
 public:
  explicit BreakingJet(std::function<bool(const QString&)> breaks) : breaks_(std::move(breaks)) {}
  CountFirstArray TranslateSQL(const QString& sSQL) override {
    if (breaks_(sSQL)) return SingleStatement(QStringLiteral("Insert Into [svTempTNoSuchTable] Values (1)"));
    return clsDBInterfaceJET::TranslateSQL(sSQL);
  }

 private:
  std::function<bool(const QString&)> breaks_;
};

// Connections opened while it lives get a BreakingJet; the previous factory comes back after.
class BreakJetBackEnd {
 public:
  explicit BreakJetBackEnd(std::function<bool(const QString&)> breaks) {
    previous_ = clsDBIConnections::RegisterBackEnd(QStringLiteral("JET"), [breaks] {
      return std::make_unique<BreakingJet>(breaks);
    });
  }
  ~BreakJetBackEnd() { clsDBIConnections::RegisterBackEnd(QStringLiteral("JET"), previous_); }

 private:
  clsDBIConnections::BackEndFactory previous_;
};

class DialectSelfTestJet : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = tltest::FreshDir(QStringLiteral("selftest")) + QStringLiteral("/work.db");
    ASSERT_TRUE(ado::CreateSqliteDatabase(path_).ok());
    previousSink_ = SetMessageSink(&sink_);
  }
  void TearDown() override {
    if (conn_) svCloseDB(conn_);
    SetMessageSink(previousSink_);
  }
  void Open() {
    if (conn_) svCloseDB(conn_);
    conn_ = svOpenDB(path_);
    ASSERT_TRUE(conn_) << LastErrorText.toStdString();
  }

  QString path_;
  std::shared_ptr<ado::Connection> conn_;
  RecordingMessageSink sink_;
  MessageSink* previousSink_ = nullptr;
};

// Runs the self-test and checks the protocol against the expected one, reading the first row's
// date from it; that date must be the time of the run, in the same form in the statement and in
// the row read back.
void ExpectPassingJetRun(std::shared_ptr<ado::Connection>& conn, const QString& schemaPrefix) {
  QString msg = QStringLiteral("Earlier text\r\n");
  const QString before = Now();
  ASSERT_TRUE(TestConnection(conn, msg)) << msg.toStdString();
  const QString after = Now();

  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("'Test Name Row 1',3\\.14,#([^#]*)#")).match(msg);
  ASSERT_TRUE(m.hasMatch()) << msg.toStdString();
  const QString now = m.captured(1);
  EXPECT_TRUE(now >= before && now <= after) << now.toStdString() << " not within the run, "
                                             << before.toStdString() << " to " << after.toStdString();

  // Read back, the date shows as any date value does (a run at midnight shows no time).
  const std::optional<double> ole = ParseDateText(now);
  ASSERT_TRUE(ole.has_value()) << now.toStdString();
  QString expected = QStringLiteral("Earlier text\r\n") + ExpectedJetProtocol(schemaPrefix);
  expected.replace(QStringLiteral("tlTestDate=NOW"), QStringLiteral("tlTestDate=") + Variant::Date(*ole).ToString());
  expected.replace(QStringLiteral("NOW"), now);
  EXPECT_EQ(msg, expected);
  EXPECT_FALSE(svTableExists(conn, T));
  EXPECT_FALSE(svTableExists(conn, R));
}

}  // namespace

TEST_F(DialectSelfTestJet, PassesOnAWorkingDatabaseWithTheFullProtocol) {
  Open();
  ExpectPassingJetRun(conn_, QString());
  EXPECT_TRUE(sink_.calls.empty());
  // The work tables are gone, so a second run goes the same way.
  ExpectPassingJetRun(conn_, QString());
}

TEST_F(DialectSelfTestJet, ReplacesATestTableLeftByAnEarlierRun) {
  Open();
  ASSERT_TRUE(svExecSQL(conn_, QStringLiteral("Create Table [svTempTTest] ([Other] INTEGER)")));
  ASSERT_TRUE(svExecSQL(conn_, QStringLiteral("Insert Into [svTempTTest] ([Other]) Values (7)")));
  ExpectPassingJetRun(conn_, QString());
}

TEST_F(DialectSelfTestJet, ProtocolShowsTheStatementsAsSentWithTheSchemaQualifier) {
  Open();
  // As the options dialog does it: store the qualifier, then reopen so the back-end reads it.
  clsDBIConnections::Properties(conn_)->SetPropertyValue(QStringLiteral("SchemaQualifier"), QStringLiteral("main"));
  Open();
  ASSERT_EQ(clsDBIConnections::o(conn_)->SchemaQualifier(), "main");
  // The headings keep the statements as written; only the translations carry the prefix.
  ExpectPassingJetRun(conn_, QStringLiteral("[main]."));
}

TEST_F(DialectSelfTestJet, TheFirstFailingStepEndsTheProtocolWithTheLastError) {
  struct Case {
    const char* breaks;   // a statement whose translation fails
    const char* heading;  // the last heading of the protocol
    const char* notReached;
    bool tableStays;
  };
  const Case cases[] = {
      {"Create Table", "TEST: Create Table [svTempTTest]: ", "TEST: Insert (row 1)", false},
      {"'Test Name Row 1',", "TEST: Insert (row 1) Into [svTempTTest]: ", "TEST: Insert (row 2)", true},
      {"'Test Name Row 2',", "TEST: Insert (row 2) Into [svTempTTest]: ", "TEST: Update", true},
      {"Update [", "TEST: Update [svTempTTest]: ", "TEST: Select", true},
      {"Select * From", "TEST: Select * From [svTempTTest]: ", "TEST: Read Row", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.breaks);
    const QString breaks = QString::fromLatin1(c.breaks);
    {
      BreakJetBackEnd swap([breaks](const QString& sql) { return sql.contains(breaks); });
      Open();
    }
    QString msg;
    EXPECT_FALSE(TestConnection(conn_, msg));
    ASSERT_FALSE(LastErrorText.isEmpty());
    EXPECT_TRUE(LastErrorText.contains(QLatin1String("svTempTNoSuchTable"))) << LastErrorText.toStdString();
    EXPECT_TRUE(msg.endsWith(QString::fromLatin1(c.heading) + QStringLiteral(" *** Error: ") + LastErrorText))
        << msg.toStdString();
    EXPECT_FALSE(msg.contains(QLatin1String(c.notReached))) << msg.toStdString();
    EXPECT_FALSE(msg.contains(QLatin1String("All Tests OK")));
    EXPECT_EQ(svTableExists(conn_, T), c.tableStays);
  }
  // The failed insert of row 2 left the first row in the table.
  {
    BreakJetBackEnd swap([](const QString& sql) { return sql.contains(QLatin1String("'Test Name Row 2',")); });
    Open();
  }
  QString msg;
  EXPECT_FALSE(TestConnection(conn_, msg));
  EXPECT_EQ(svRecordCount(conn_, T), 1);
}

TEST_F(DialectSelfTestJet, ARenamedTableLeftByAFailedDropMakesTheNextRunFailAtTheRename) {
  {
    BreakJetBackEnd swap([](const QString& sql) {
      return sql.startsWith(QLatin1String("DROP TABLE"), Qt::CaseInsensitive) && sql.contains(R);
    });
    Open();
  }
  QString msg;
  EXPECT_FALSE(TestConnection(conn_, msg));
  EXPECT_TRUE(msg.contains(QLatin1String("TEST: Rename Table [svTempTTest] To [svTempTTestRenamed]:OK\r\n")));
  EXPECT_TRUE(msg.endsWith(QStringLiteral("TEST: Drop Table [svTempTTestRenamed]:  *** Error: ") + LastErrorText))
      << msg.toStdString();
  // The drop routine shows its own failure as well.
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, LastErrorText);
  EXPECT_TRUE(svTableExists(conn_, R));

  // Only the test table is removed at the start, so the rename now runs into the leftover.
  Open();
  msg.clear();
  EXPECT_FALSE(TestConnection(conn_, msg));
  EXPECT_TRUE(msg.contains(QLatin1String("TEST: Read Row 2\r\n")));
  EXPECT_TRUE(msg.endsWith(QStringLiteral("TEST: Rename Table [svTempTTest] To [svTempTTestRenamed]: *** Error: ") +
                           LastErrorText))
      << msg.toStdString();
  EXPECT_FALSE(LastErrorText.isEmpty());
  EXPECT_TRUE(svTableExists(conn_, T));
  EXPECT_TRUE(svTableExists(conn_, R));
  EXPECT_EQ(svRecordCount(conn_, R), 2);
}

TEST_F(DialectSelfTestJet, AConnectionWithoutABackEndRunsNothing) {
  auto raw = ado::Connection::Create();
  ASSERT_TRUE(raw->Open(svAccessConnectionString(path_)).ok());
  std::shared_ptr<ado::Connection> none;
  for (std::shared_ptr<ado::Connection>* c : {&raw, &none}) {
    QString msg = QStringLiteral("x");
    LastErrorNumber = 0;
    EXPECT_FALSE(TestConnection(*c, msg));
    EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);
    EXPECT_EQ(msg, QStringLiteral("x *** Error: ") + LastErrorText);
  }
  std::vector<ado::CatalogTable> tables;
  ASSERT_TRUE(raw->Tables(tables).ok());
  EXPECT_TRUE(tables.empty());
  EXPECT_TRUE(sink_.calls.empty());
}

// ---------------------------------------------------------------------------------------------
// Against the MariaDB server that scripts/mariadb-test-server.sh starts, through the MySQL
// back-end. The work-table names are fixed, so the run gets a database of its own: other test
// processes clean up work tables in the shared one.

class DialectSelfTestMariaDb : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
    if (connStr.isEmpty()) {
      if (qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "TL_MARIADB_CONNSTR is not set: the MariaDB test server did not start in CI";
      GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server (scripts/mariadb-test-server.sh start)";
    }
    previousSink_ = SetMessageSink(&sink_);
    if (clsDBIConnections::MakeBackEnd(QStringLiteral("MySQL"))->dbType != QLatin1String("MySQL"))
      GTEST_SKIP() << "no MySQL back-end is registered (clsDBIConnections::RegisterBackEnd(\"MySQL\", ...))";

    // The test user may create databases whose names start with "tallomir_test".
    database_ = QStringLiteral("tallomir_test_selftest%1").arg(QCoreApplication::applicationPid());
    admin_ = ado::Connection::Create();
    const ado::AdoError e = admin_->Open(connStr);
    ASSERT_TRUE(e.ok()) << e.description.toStdString();
    ASSERT_TRUE(admin_->Execute(QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1`").arg(database_)).ok());
    QString own = connStr;
    own.replace(QRegularExpression(QStringLiteral("DATABASE=[^;]*"), QRegularExpression::CaseInsensitiveOption),
                QStringLiteral("DATABASE=") + database_);
    ASSERT_NE(own, connStr);
    conn_ = svOpenDB(QString(), own);
    ASSERT_TRUE(conn_) << LastErrorText.toStdString();
  }
  void TearDown() override {
    if (conn_) svCloseDB(conn_);
    if (admin_ && admin_->State() == ado::adStateOpen)
      (void)admin_->Execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database_));
    SetMessageSink(previousSink_);
  }

  QString database_;
  std::shared_ptr<ado::Connection> admin_, conn_;
  RecordingMessageSink sink_;
  MessageSink* previousSink_ = nullptr;
};

TEST_F(DialectSelfTestMariaDb, PassesWithBackticksInTheTranslatedStatements) {
  // The registry chose the MySQL back-end for the server.
  ASSERT_NE(dynamic_cast<clsDBInterfaceMySQL*>(clsDBIConnections::o(conn_).get()), nullptr);
  QString msg;
  ASSERT_TRUE(TestConnection(conn_, msg)) << msg.toStdString();
  EXPECT_TRUE(msg.endsWith(QStringLiteral("TEST: Drop Table [svTempTTestRenamed]: OK\r\n\r\nAll Tests OK\r\n")))
      << msg.toStdString();

  // Each translation runs to the next heading; none keeps a bracket.
  const QStringList parts = msg.split(QStringLiteral("OK. Translated SQL: "));
  ASSERT_EQ(parts.size(), 6) << msg.toStdString();
  for (int i = 1; i < parts.size(); ++i) {
    const QString translated = parts[i].left(parts[i].indexOf(QStringLiteral("\r\nTEST: ")));
    EXPECT_TRUE(translated.contains(QLatin1String("`svTempTTest`"))) << translated.toStdString();
    EXPECT_FALSE(translated.contains(QLatin1Char('[')) || translated.contains(QLatin1Char(']'))) << translated.toStdString();
  }

  // Two rows of five fields, the first inserted one updated; the counter column stays empty.
  const QString memo2 = QStringLiteral("This is a memo field in row 2.\r\nThis is line 2 of the memo field in row 2.\r\n");
  const QString row2 = QStringLiteral("TEST: Read Row 2\r\n   tlTestName=Test Name Row 2\r\n   tlTestNumber=-6.28\r\n"
                                      "   tlTestDate=1960-08-07 13:24:46\r\n   tlTestMemo=") +
                       memo2 + QStringLiteral("\r\n   tlTestCounter=\r\nTEST: Rename Table");
  EXPECT_TRUE(msg.contains(row2)) << msg.toStdString();
  EXPECT_TRUE(msg.contains(QLatin1String("TEST: Read Row 1\r\n   tlTestName=Updated Test Name Row 1\r\n   tlTestNumber=3.14\r\n")))
      << msg.toStdString();
  EXPECT_EQ(msg.count(QStringLiteral("\r\n   tlTestCounter=\r\n")), 2);
  EXPECT_EQ(msg.count(QStringLiteral("\r\n   tl")), 10);
  EXPECT_FALSE(svTableExists(conn_, T));
  EXPECT_FALSE(svTableExists(conn_, R));
  EXPECT_TRUE(sink_.calls.empty());
}
