// The record matching members: match pairs rows of two recordsets by trimmed, case-blind key
// values; SelectMatch keeps the rows of a table whose field contains any match string. Both are
// walked by scripts, stop at the row limit, and match stops when the running test set is cancelled.

#include "automation/RecordMatch.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/MemoryRecordset.h"
#include "data/ado/SqliteProvider.h"
#include "excel/XLUtils.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "TestEnv.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tl;

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

struct MatchFixture : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* old = nullptr;
  std::shared_ptr<clsTallomirO> tlm;
  std::shared_ptr<ado::Connection> conn;
  void SetUp() override {
    old = SetMessageSink(&sink);
    const QString path = JoinPath(tltest::FreshDir(Q("match")), Q("m.db"));
    ASSERT_TRUE(ado::CreateSqliteDatabase(path).ok());
    conn = svOpenDB(path);
    ASSERT_TRUE(conn);
    tlm = std::make_shared<clsTallomirO>();
    tlm->oConn = conn;
    SetAutomationObject(tlm);
    Exec("CREATE TABLE [E] ([EID] INTEGER, [EName] TEXT(40))");
    Exec("INSERT INTO [E] VALUES (1, '  Smith ')");
    Exec("INSERT INTO [E] VALUES (2, 'JONES')");
    Exec("INSERT INTO [E] VALUES (3, NULL)");
    Exec("INSERT INTO [E] VALUES (4, 'Brown')");
    Exec("CREATE TABLE [V] ([VID] INTEGER, [VName] TEXT(40), [Extra] TEXT(5))");
    Exec("INSERT INTO [V] VALUES (10, 'smith', 'x')");
    Exec("INSERT INTO [V] VALUES (11, 'Jones  ', NULL)");
    Exec("INSERT INTO [V] VALUES (12, NULL, 'y')");
    Exec("INSERT INTO [V] VALUES (13, 'SMITH', 'z')");
    // The text column of SelectMatch, and a number column tested row by row.
    Exec("CREATE TABLE [Payees] ([ID] INTEGER, [Payee] TEXT(60), [Amount] DOUBLE)");
    const char* rows[] = {"1, 'A.C.M.E Supplies', 10.5", "2, 'acme ltd', 20", "3, NULL, 30",
                          "4, 'Office Depot', 40", "5, 'Bits and Bolts', 1234.5", "6, 'O''Neil & Co', 60"};
    for (const char* r : rows) Exec((std::string("INSERT INTO [Payees] VALUES (") + r + ")").c_str());
  }
  void TearDown() override {
    tlm.reset();
    SetAutomationObject(nullptr);
    svCloseDB(conn);
    SetMessageSink(old);
  }
  void Exec(const char* sql) { ASSERT_TRUE(svExecSQL(conn, Q(sql))) << sql; }
  // Runs the script in a host of its own and reads back the global `result`.
  QString Run(const QString& text, int expectedError = 0) {
    frmScriptHost host;
    host.Run(text);
    EXPECT_EQ(ScriptErrorNumber, expectedError) << ScriptErrorDescription.toStdString();
    return expectedError ? ScriptErrorDescription : host.GetVar(Q("result")).ToString();
  }
  // A script walking the recordset `rs` into "f1,f2;f1,f2;..." for the fields given.
  static QString Walk(const QString& fields) {
    return Q("result = \"\"\r\nDo While Not rs.EOF\r\n  result = result & rs.Fields(") + fields +
           Q(").Value & \";\"\r\n  rs.MoveNext\r\nLoop\r\n");
  }
};

TEST_F(MatchFixture, MatchPairsTrimmedCaseBlindKeysAndSkipsNulls) {
  const QString open = Q("Set e = tlm.OpenRs(\"Select * From [E]\", \"ReadOnly\")\r\n"
                         "Set v = tlm.OpenRs(\"Select * From [V]\", \"ReadOnly\")\r\n");
  // Layout E0, V0, E1, V1: EID, VID, EName, VName.
  EXPECT_EQ(Run(open + Q("Set rs = tlm.match(e, v, \"EName\", \"VName\")\r\n"
                         "result = rs.FieldCount & \":\" & rs.Fields(0).Name & \",\" & rs.Fields(1).Name & \",\" & "
                         "rs.Fields(2).Name & \",\" & rs.Fields(3).Name & \":\"\r\n"
                         "Do While Not rs.EOF\r\n  result = result & rs(\"EID\") & \"-\" & rs(\"VID\") & \";\"\r\n  rs.MoveNext\r\nLoop\r\n")),
            Q("4:EID,VID,EName,VName:1-10;1-13;2-11;"));
  // The result's Fields collection: its Count, its items by position and name, For Each in order.
  EXPECT_EQ(Run(open + Q("Set rs = tlm.match(e, v, \"EName\", \"VName\")\r\n"
                         "result = rs.Fields.Count & \":\" & rs.Fields.Item(1).Name & \":\" & rs.Fields(\"VID\").Value & \":\"\r\n"
                         "For Each f In rs.Fields\r\n  result = result & f.Name & \",\"\r\nNext\r\n")),
            Q("4:VID:10:EID,VID,EName,VName,"));
  EXPECT_EQ(Run(Q("Set rs = tlm.SelectMatch(\"Payees\", \"ID\", Array(\"3\"))\r\nresult = rs.Fields.Count")), Q("3"));
  // A key field that is not there (names compare exactly): Nothing.
  EXPECT_EQ(Run(open + Q("result = tlm.match(e, v, \"ename\", \"VName\") Is Nothing")), Q("True"));
}

TEST_F(MatchFixture, MatchRefusesARepeatedFieldName) {
  const QString text = Run(Q("Set e = tlm.OpenRs(\"Select * From [E]\", \"ReadOnly\")\r\n"
                             "Set v = tlm.OpenRs(\"Select EID, EName From [E]\", \"ReadOnly\")\r\n"
                             "Set rs = tlm.match(e, v, \"EName\", \"EName\")\r\n"),
                           3367);
  EXPECT_TRUE(text.contains(Q("EID"))) << text.toStdString();
}

TEST_F(MatchFixture, MatchStopsAtTheRowLimitAndWhenTheTestSetIsCancelled) {
  auto open = [&](const char* sql) {
    std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, Q(sql), Q("ReadOnly"));
    EXPECT_TRUE(rs);
    return rs;
  };
  auto e = open("Select * From [E]");
  auto v = open("Select * From [V]");
  auto limited = MatchRecords(*e, *v, Q("EName"), Q("VName"), 2);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->RecordCount(), 2);

  int calls = 0;
  auto previous = SetMatchCancelSource([&] { return ++calls > 1; });
  auto cancelled = MatchRecords(*e, *v, Q("EName"), Q("VName"), 1000);
  SetMatchCancelSource(previous);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->RecordCount(), 0);
}

TEST_F(MatchFixture, SelectMatchCases) {
  struct Case {
    const char* matches;
    const char* ids;
  };
  const Case cases[] = {
      // Blanks and dots leave the values, letter case is ignored on both sides.
      {"Array(\"ACME\")", "1;2;"},
      // Every element is tested, the last one too; empty strings are skipped.
      {"Array(\"zzz\", \"\", \"depot\")", "4;"},
      // A match string with a blank or a dot never matches.
      {"Array(\"acme ltd\", \"a.c\")", ""},
      // An apostrophe in a match string is a plain character.
      {"Array(\"o'neil\")", "6;"},
      // A text alone is one match string.
      {"\"bolts\"", "5;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(Q("Set rs = tlm.SelectMatch(\"Payees\", \"Payee\", ") + Q(c.matches) + Q(")\r\n") + Walk(Q("\"ID\""))), Q(c.ids))
        << c.matches;
  // A number field is compared by its text (dots removed); a Null matches nothing, an empty list nothing.
  EXPECT_EQ(Run(Q("Set rs = tlm.SelectMatch(\"Payees\", \"Amount\", Array(\"12345\", \"3\"))\r\n") + Walk(Q("\"ID\""))), Q("3;5;"));
  EXPECT_EQ(Run(Q("Set rs = tlm.SelectMatch(\"Payees\", \"Payee\", Array())\r\n") + Walk(Q("\"ID\""))), QString());
  // All fields of the table in order; a Null value comes back as the empty text.
  EXPECT_EQ(Run(Q("Set rs = tlm.SelectMatch(\"Payees\", \"ID\", Array(\"3\"))\r\n"
                  "result = rs.FieldCount & \":\" & rs.Fields(1).Name & \":[\" & rs(\"Payee\") & \"]\"")),
            Q("3:Payee:[]"));
  // A table that cannot be opened gives Nothing; a field the table lacks is an error.
  EXPECT_EQ(Run(Q("result = tlm.SelectMatch(\"NoSuchTable\", \"Payee\", Array(\"a\")) Is Nothing")), Q("True"));
  Run(Q("Set rs = tlm.SelectMatch(\"Payees\", \"Nope\", Array(\"a\"))"), 3265);
}

TEST_F(MatchFixture, SelectMatchStopsAtTheRowLimit) {
  for (const char* field : {"Payee", "Amount"}) {
    auto rs = SelectMatchingRows(conn, Q("Payees"), Q(field), {Q("")}, 1000);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 0) << field;  // only empty strings: nothing selected
    auto capped = SelectMatchingRows(conn, Q("Payees"), Q(field), {Q("0"), Q("a"), Q("e")}, 2);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->RecordCount(), 2) << field;
  }
  EXPECT_EQ(MatchRowLimit(), ExcelMaxRows() - 1);  // one row below the worksheet row limit
}

}  // namespace

namespace {

// On the MariaDB test server: TableExists and SelectMatch work on the automation object's own
// connection, whatever database the main window has open.
TEST(MatchOnServer, TableExistsAndSelectMatchUseTheObjectsConnection) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  RecordingMessageSink sink;
  MessageSink* old = SetMessageSink(&sink);
  std::shared_ptr<ado::Connection> server = svOpenDB(QString(), connStr);
  ASSERT_TRUE(server) << LastErrorText.toStdString();
  const QString table = QStringLiteral("tlm%1_Payees").arg(QCoreApplication::applicationPid());
  svExecSQL(server, QStringLiteral("DROP TABLE [%1]").arg(table));
  ASSERT_TRUE(svExecSQL(server, QStringLiteral("CREATE TABLE [%1] ([ID] INTEGER, [Payee] VARCHAR(60))").arg(table)));
  ASSERT_TRUE(svExecSQL(server, QStringLiteral("INSERT INTO [%1] VALUES (1, 'A.C.M.E Supplies'), (2, 'Office Depot'), (3, NULL)").arg(table)));
  auto tlm = std::make_shared<clsTallomirO>();
  tlm->oConn = server;
  SetAutomationObject(tlm);
  frmScriptHost host;
  host.Run(QStringLiteral("result = tlm.TableExists(\"%1\") & \":\" & tlm.TableExists(\"%1_none\") & \":\"\r\n"
                          "Set rs = tlm.SelectMatch(\"%1\", \"Payee\", Array(\"acme\", \"\"))\r\n"
                          "Do While Not rs.EOF\r\n  result = result & rs(\"ID\") & \";\"\r\n  rs.MoveNext\r\nLoop\r\n")
               .arg(table));
  EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString();
  EXPECT_EQ(host.GetVar(QStringLiteral("result")).ToString(), QStringLiteral("True:False:1;"));
  SetAutomationObject(nullptr);
  svExecSQL(server, QStringLiteral("DROP TABLE [%1]").arg(table));
  svCloseDB(server);
  SetMessageSink(old);
}

}  // namespace
