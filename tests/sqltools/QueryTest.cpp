// The query command's statements, names, audit texts and macro lines, run on a working database
// (and on the MariaDB test server), with results compared with the same statement run by
// Python's sqlite3.
#include "sqltools/QueryCommand.h"

#include "analysis/exceptions/ExceptionsTestSupport.h"
#include "data/table/WorkTables.h"
#include "excel/WorksheetOutput.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

// Readable failures of text comparisons (once per translation unit, also in a batch build).
#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
// The statement and macro lines are checked as plain text, then tl::QueryCommand is run on a
// five-row Sales table in a store. Req gives a request that keeps a table and writes no worksheet;
// cases change its fields and look at what the command leaves: the result table or view,
// tl::ResultTableName, the audit record, messages and worksheet copies. They share conn_ with the
// fixture, so the case that closes it for another process opens it again.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using tl::QueryRequest;

TEST(QueryStatement, FormsByLimitViewAndOrder) {
  struct Case {
    // 0 means no limit. A fraction is passed on as it stands: 2.5 gives "Top 2.5".
    double limit;
    // Honoured only without a limit: 10 with view set still gives Select ... Into, which makes a
    // table.
    bool view;
    const char* order;
    const char* expected;
  } cases[] = {
      {0, false, "", "Select * Into [SalesQuery] From [Sales] Where [Amount] > 100"},
      {10, false, "", "Select Top 10 * Into [SalesQuery] From [Sales] Where [Amount] > 100"},
      {10, true, "", "Select Top 10 * Into [SalesQuery] From [Sales] Where [Amount] > 100"},
      {2.5, false, "", "Select Top 2.5 * Into [SalesQuery] From [Sales] Where [Amount] > 100"},
      {0, true, "", "Create View [SalesQuery] As Select * From [Sales] Where [Amount] > 100"},
      {0, false, "[Sales].[Amount] DESC", "Select * Into [SalesQuery] From [Sales] Where [Amount] > 100 Order By [Sales].[Amount] DESC"},
      {0, true, "[Sales].[Amount] DESC", "Create View [SalesQuery] As Select * From [Sales] Where [Amount] > 100 Order By [Sales].[Amount] DESC"},
  };
  for (const Case& c : cases) {
    // Filled by position: table, criteria, output fields, order, limit, view flag. The members
    // left out keep their defaults.
    QueryRequest r{QStringLiteral("Sales"), QStringLiteral("[Amount] > 100"), QStringLiteral("*"), QString::fromUtf8(c.order), c.limit, c.view};
    EXPECT_EQ(tl::QueryStatement(r, QStringLiteral("Sales"), QStringLiteral("SalesQuery")), QString::fromUtf8(c.expected));
  }
}

TEST(QueryScript, TenLinesKeepTheUsersQuotes) {
  QueryRequest r{QStringLiteral("Sales"), QStringLiteral("[Name] = \"O'Brien\" Or [Name] = 'x'"), QStringLiteral("*"), QString(), 0,
                 false, false, true};
  const QStringList lines = tl::QueryScriptLines(r);
  ASSERT_EQ(lines.size(), 10);
  EXPECT_EQ(lines[0], QStringLiteral("If Not tlm.Query(\"Sales\", _"));
  // Inside a Basic string literal a double quote is written twice, so "O'Brien" becomes
  // ""O'Brien"". The single quotes need no change.
  EXPECT_EQ(lines[1], QStringLiteral("\t\"[Name] = \"\"O'Brien\"\" Or [Name] = 'x'\", _"));
  EXPECT_EQ(lines[2], QStringLiteral("\t\"*\", _"));
  EXPECT_EQ(lines[3], QStringLiteral("\t\"\", _"));
  EXPECT_EQ(lines[4], QStringLiteral("\t0, _"));
  EXPECT_EQ(lines[5], QStringLiteral("\tFalse, _"));
  EXPECT_EQ(lines[6], QStringLiteral("\tFalse, _"));
  EXPECT_EQ(lines[7], QStringLiteral("\tTrue) Then"));
  EXPECT_EQ(lines[8], QStringLiteral("\tEndScript"));
  EXPECT_EQ(lines[9], QStringLiteral("End If"));
}

class QueryTest : public ExceptionsTest {
 protected:
  void SetUp() override {
    ExceptionsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Amounts rise by 100 from 50, so a threshold gives its count directly: above 100 there are 4
    // rows, above 300 there are 2. The quote in O'Brien and the null Region are there for text
    // handling.
    MakeRows("Sales", "[Id] INTEGER, [Region] TEXT(20), [Amount] DOUBLE",
             {{tl::Variant(1), tl::Variant(QStringLiteral("North")), tl::Variant(50.0)},
              {tl::Variant(2), tl::Variant(QStringLiteral("South")), tl::Variant(150.0)},
              {tl::Variant(3), tl::Variant(QStringLiteral("O'Brien")), tl::Variant(250.0)},
              {tl::Variant(4), tl::Variant(QStringLiteral("North")), tl::Variant(350.0)},
              {tl::Variant(5), tl::Variant(), tl::Variant(450.0)}});
  }
  // Keeps the result as a table so that Rows can read it, and leaves out the worksheet.
  QueryRequest Req(const QString& criteria) {
    QueryRequest r;
    r.table = T("Sales");
    r.criteria = criteria;
    r.outputFieldList = QStringLiteral("*");
    r.bXLS = false;
    r.bTable = true;
    return r;
  }
};

TEST_P(QueryTest, CopiesMatchingRowsNamesTheResultAndRecordsIt) {
  // A global that an earlier case may have set; emptied so that the name found afterwards comes
  // from this run.
  tl::ResultTableName.clear();
  ASSERT_TRUE(tl::QueryCommand(Req(QStringLiteral("[Amount] > 100")), conn_)) << Messages().join(QStringLiteral("\n")).toStdString();
  const QString result = T("SalesQuery");
  Forget(result);
  EXPECT_EQ(tl::ResultTableName, result);
  EXPECT_EQ(Rows(result, QStringLiteral("[Id]")).size(), 4);
  ASSERT_EQ(audit_->recorded.size(), 1);
  // Result, source and text, joined by bars. %1 and %cr are still placeholders in the text that is
  // recorded.
  EXPECT_EQ(audit_->recorded[0], result + QStringLiteral("|") + T("Sales") + QStringLiteral("|Query From %1%crWhere [Amount] > 100"));
  // The same request again: a new name, the first table untouched; no work table is left.
  ASSERT_TRUE(tl::QueryCommand(Req(QStringLiteral("[Amount] > 300")), conn_));
  Forget(T("SalesQuery(1)"));
  // The first result still holds the plain name, so the next free one gets a number in
  // parentheses.
  EXPECT_EQ(tl::ResultTableName, T("SalesQuery(1)"));
  EXPECT_EQ(Rows(T("SalesQuery(1)")).size(), 2);
  EXPECT_EQ(Rows(result).size(), 4);
  std::vector<tl::ado::CatalogTable> all;
  ASSERT_TRUE(conn_->Tables(all).ok());
  // Only this test's own work tables count: other test processes share the server.
  for (const auto& t : all)
    EXPECT_FALSE(t.name.startsWith(QStringLiteral("svTempT"), Qt::CaseInsensitive) && t.name.contains(T("Sales")))
        << t.name.toStdString();
}

TEST_P(QueryTest, LimitColumnsAndOrder) {
  QueryRequest r = Req(QStringLiteral("[Amount] > 0"));
  r.limit = 2;
  r.outputFieldList = QStringLiteral("[Id],[Amount]");
  r.orderByList = QStringLiteral("[Amount] DESC");
  ASSERT_TRUE(tl::QueryCommand(r, conn_)) << Messages().join(QStringLiteral("\n")).toStdString();
  Forget(T("SalesQuery"));
  // The limit must apply after the order: the two largest amounts are 450 and 350, rows 5 and 4,
  // which Rows then reads back by Id. Cutting first would have kept 50 and 150.
  EXPECT_EQ(Rows(T("SalesQuery"), QStringLiteral("[Id]")), (QStringList{QStringLiteral("4|350"), QStringLiteral("5|450")}));
}

TEST_P(QueryTest, OutputsTableViewWorksheetAndDrop) {
  struct Case {
    double limit;
    bool bQuery, bXLS, bTable;
    // What is expected afterwards: the result is still in the store, ResultTableName was set to
    // it, and the copy to a worksheet was called once.
    bool exists, named, copied;
  } cases[] = {
      {0, false, true, false, false, false, true},   // worksheet only: dropped after the copy
      {0, false, false, false, false, false, false}, // nothing kept at all
      {0, true, true, false, true, true, true},      // a view, kept and copied
      {2, true, false, false, true, true, false},    // a limit makes a table, kept for the view asked for
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    // A marker rather than an empty string, so that a command which keeps nothing can be seen to
    // have left the name alone.
    tl::ResultTableName = QStringLiteral("before");
    copied.clear();
    QueryRequest r = Req(QStringLiteral("[Amount] > 100"));
    r.limit = c.limit;
    r.bQuery = c.bQuery;
    r.bXLS = c.bXLS;
    r.bTable = c.bTable;
    ASSERT_TRUE(tl::QueryCommand(r, conn_)) << Messages().join(QStringLiteral("\n")).toStdString();
    const QString result = T("SalesQuery");
    EXPECT_EQ(Exists(result), c.exists);
    EXPECT_EQ(tl::ResultTableName, c.named ? result : QStringLiteral("before"));
    EXPECT_EQ(copied.size(), c.copied ? 1 : 0);
    // The kept result is dropped before the next turn, which expects the plain name SalesQuery
    // again. Whether it is a view has to be asked, since the limited case requests one and gets a
    // table.
    if (c.exists) {
      EXPECT_FALSE(Rows(result).isEmpty());
      (void)tl::svExecSQL(conn_, (tl::svIsView(conn_, result) ? QStringLiteral("Drop View [") : QStringLiteral("Drop Table [")) + result +
                                     QLatin1Char(']'));
    }
  }
}

// The refusal in words: no routine name in front, no statement after it.
TEST_P(QueryTest, AFailingStatementSaysWhyAndLeavesNothing) {
  tl::ResultTableName = QStringLiteral("before");
  // Empty criteria leave nothing behind the Where, so the store itself refuses the statement.
  EXPECT_FALSE(tl::QueryCommand(Req(QString()), conn_));
  ASSERT_EQ(messages_.calls.size(), 1u);
  const QString said = messages_.calls[0].prompt;
  EXPECT_FALSE(said.trimmed().isEmpty());
  EXPECT_FALSE(said.contains(QStringLiteral("svExecCmd"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral(" Where "), Qt::CaseInsensitive)) << said.toStdString();
  // The exact wording is fixed for the working database only; on MariaDB the checks above have to
  // do.
  if (GetParam() == Store::Sqlite) EXPECT_EQ(said, QStringLiteral("Unexpected end of the statement"));
  EXPECT_EQ(tl::ResultTableName, QStringLiteral("before"));
  EXPECT_FALSE(Exists(T("SalesQuery")));
  // Each showing of the status must be matched by a hiding, also when the command fails.
  EXPECT_EQ(status_.calls.filter(QStringLiteral("shown:1")).size(), status_.calls.filter(QStringLiteral("shown:0")).size());
  // A source that does not exist: told, nothing made.
  messages_.calls.clear();
  QueryRequest r = Req(QStringLiteral("1 = 1"));
  r.table = T("NoSuchTable");
  EXPECT_FALSE(tl::QueryCommand(r, conn_));
  EXPECT_EQ(messages_.calls.size(), 1u);
}

TEST_P(QueryTest, SameRowsAsPythonsSqlite) {
  if (GetParam() != Store::Sqlite) GTEST_SKIP() << "compared on the working database";
  // 'O*' uses the working database's own wildcard; the Python statement writes the same condition
  // as 'O%'. Both match rows 1, 3 and 4.
  QueryRequest r = Req(QStringLiteral("[Region] = 'North' Or [Region] Like 'O*'"));
  ASSERT_TRUE(tl::QueryCommand(r, conn_)) << Messages().join(QStringLiteral("\n")).toStdString();
  const QStringList ours = Rows(T("SalesQuery"), QStringLiteral("[Id]"));
  // Our connection is closed while the other process reads the file, and opened again before the
  // results are compared.
  tl::svCloseDB(conn_);
  QProcess py;
  py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import sqlite3,sys\n"
                           "c=sqlite3.connect(sys.argv[1])\n"
                           "for r in c.execute(\"SELECT Id,Region,Amount FROM Sales WHERE Region='North' OR Region LIKE 'O%' ORDER BY Id\"):\n"
                           "  print('|'.join('' if v is None else (str(int(v)) if isinstance(v,float) and v==int(v) else str(v)) for v in r))\n"),
            path_});
  ASSERT_TRUE(py.waitForFinished(30000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  // The script prints a null as empty text and a whole float without decimals, so 50.0 becomes 50
  // as in Rows. SkipEmptyParts drops the piece behind the last line break.
  const QStringList theirs = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  conn_ = tl::svOpenDB(path_);
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(ours.size(), 3);
}

// The worksheet step as the program wires it: the result written to a sheet (read back with
// openpyxl), the table then dropped.
TEST_P(QueryTest, WorksheetHoldsTheQueriedRows) {
  qputenv("TL_OPEN_WORKBOOKS", "0");
  // Both the running application and the held object are let go, here and at the end, so the
  // workbook read below is the one this query made.
  tl::XLApplication::QuitRunning();
  tl::ExcelObject().reset();
  // The current hooks are copied and one is replaced, so the others stay as the fixture set them.
  tl::AnalysisOutputHooks hooks = tl::GetAnalysisOutputHooks();
  hooks.copyToWorkbook = [](const std::shared_ptr<tl::ado::Connection>& conn, const QString& table, const QString& sheet) {
    if (sheet == table) tl::svTableToExcel(conn, table, QString(), QString(), false);
    else tl::svTableToExcel(conn, table, sheet, sheet, true);
    if (tl::ExcelObject()) tl::ExcelObject()->Disconnect(true);
  };
  tl::SetAnalysisOutputHooks(hooks);
  QueryRequest r = Req(QStringLiteral("[Amount] > 300"));
  r.outputFieldList = QStringLiteral("[Id],[Amount]");
  r.bXLS = true;
  r.bTable = false;
  ASSERT_TRUE(tl::QueryCommand(r, conn_)) << Messages().join(QStringLiteral("\n")).toStdString();
  // Neither table nor view was asked for, so after the copy the worksheet is the only place left
  // holding the rows.
  EXPECT_FALSE(Exists(T("SalesQuery")));
  auto app = tl::XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  const QString file = app->ActiveWorkbook()->FullName();
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {tltest::SourcePath(QStringLiteral("tests/excel/read_workbook.py")), file});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QJsonObject book = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
  ASSERT_FALSE(sheets.isEmpty());
  const QJsonObject cells = sheets[0].toObject()[QStringLiteral("cells")].toObject();
  // A cell that is not in the JSON gives an empty string instead of an error, which the check on
  // A4 relies on.
  auto v = [&](const char* a1) { return cells[QString::fromLatin1(a1)].toObject()[QStringLiteral("v")].toVariant().toString(); };
  EXPECT_EQ(v("A1"), QStringLiteral("Id"));
  EXPECT_EQ(v("B1"), QStringLiteral("Amount"));
  QStringList rows;
  for (int i = 2; i <= 3; ++i) rows << v(QStringLiteral("A%1").arg(i).toLatin1().constData()) + QLatin1Char('|') + v(QStringLiteral("B%1").arg(i).toLatin1().constData());
  // The query has no order, so the rows may reach the sheet in either sequence and are sorted
  // before comparing.
  rows.sort();
  EXPECT_EQ(rows, (QStringList{QStringLiteral("4|350"), QStringLiteral("5|450")}));
  // Row 1 holds the headings and rows 2 and 3 the two matches, so an empty A4 shows that no
  // further row was written.
  EXPECT_TRUE(v("A4").isEmpty());
  tl::XLApplication::QuitRunning();
  tl::ExcelObject().reset();
}

// Each case runs once per store; SameRowsAsPythonsSqlite skips itself on MariaDB.
INSTANTIATE_TEST_SUITE_P(Stores, QueryTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

}  // namespace
}  // namespace tltest
