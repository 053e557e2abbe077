// SQL scripts: the parser (keywords, blocks, jumps, each error with its line) and the interpreter
// on a working database (return values, steps, breakpoints, calls, use, quit, failing SQL with
// each answer), and the file runner; "use" against the MariaDB test server when one is set.
#include "sqltools/clsBatch.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/TextParse.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "shared/ui/WindowPlacement.h"
#include "support/HeldServerStatement.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using tl::clsBatch;

QString Lines(std::initializer_list<const char*> lines) {
  QString s;
  for (const char* l : lines) s += QString::fromUtf8(l) + QStringLiteral("\r\n");
  return s;
}

// ---- Parser ----

struct ParseCase {
  const char* what;
  QString script;
  bool ok;
  const char* error;  // LastError (exact) when !ok
  int row;
};

TEST(BatchParse, ErrorsNameTheirLine) {
  const std::vector<ParseCase> cases = {
      {"no lines", QString(), true, "", 0},
      {"keywords in any case", Lines({"SQL", "select 1", "EndSQL", "MsgBox hi", "LABEL x", "GoTo X"}), true, "", 0},
      {"endif is no keyword", Lines({"if 1", "endif"}), false, "Invalid statement at Line 2: endif", 2},
      {"hash after a word", Lines({"# ok", "", "x # y"}), false, "Invalid statement at Line 3: x # y", 3},
      {"SQL outside a block", Lines({"select a from t"}), false, "Invalid statement at Line 1: select a from t", 1},
      {"error after a block keeps the file's line", Lines({"sql", "select a", "from t", "where 1;", "endsql", "bogus"}), false,
       "Invalid statement at Line 6: bogus", 6},
      {"unclosed sql", Lines({"msgbox a", "sql", "select 1"}), false, "Unbalanced SQL/EndSQL at Line 2: sql", 2},
      {"unclosed vb", Lines({"vb", "x = 1"}), false, "Unbalanced VB/EndVB at Line 1: vb", 1},
      {"vb block is skipped whole", Lines({"vb", "x = 1", "MsgBox x", "endvb"}), true, "", 0},
      {"wend without while", Lines({"msgbox a", "wend"}), false, "Unbalanced While/Wend or If/Else/Endif at Line 2", 2},
      {"while without wend", Lines({"while 1"}), false, "Unbalanced While/Wend or If/Else/Endif at Line 1", 1},
      {"else without end if", Lines({"if 1", "else"}), false, "Unbalanced While/Wend or If/Else/Endif at Line 2", 2},
      {"exit outside a loop", Lines({"exit"}), false, "Unbalanced While/Wend or If/Else/Endif at Line 1", 1},
      {"goto undefined", Lines({"label a", "goto b"}), false, "Symbol not defined:b", 2},
      {"label with a comma is one key", Lines({"label a,b", "goto a"}), false, "Symbol not defined:a", 2},
      {"forward goto", Lines({"goto Later", "msgbox skipped", "label later"}), true, "", 0},
      {"end while closes a loop", Lines({"while 1", "end while"}), true, "", 0},
  };
  for (const ParseCase& c : cases) {
    clsBatch b;
    EXPECT_EQ(b.InitText(nullptr, c.script), c.ok) << c.what;
    EXPECT_EQ(b.LastError, QString::fromUtf8(c.error)) << c.what;
    EXPECT_EQ(b.LastErrorRow, c.row) << c.what;
  }
}

TEST(BatchParse, OpcodesNumbersAndJumps) {
  clsBatch b;
  ASSERT_TRUE(b.InitText(nullptr, Lines({"sql browse",        // 1
                                          "select a;",          // 2
                                          "endsql",             // 3
                                          "while 1",            // 4
                                          "  while 2",          // 5
                                          "    exit",           // 6
                                          "  wend",             // 7
                                          "  if 1",             // 8
                                          "    if 2",           // 9
                                          "    else",           // 10
                                          "    end if",         // 11
                                          "  else",             // 12
                                          "  end if",           // 13
                                          "end while",          // 14
                                          "end sub main",       // 15
                                          "END SUB",            // 16
                                          "endsub"})) == false);
  EXPECT_EQ(b.LastErrorRow, 17);  // "endsub" needs its blank
  ASSERT_EQ(b.StatementCount(), 16);
  using namespace tl;
  const std::vector<std::pair<int, int32_t>> ops = {{1, opSQL},   {2, opComment}, {3, opComment}, {4, opWhile},
                                                    {6, opExit},  {7, opWend},    {10, opElse},   {11, opEndif},
                                                    {14, opWend}, {15, opEnd},    {16, opEndSub}};
  for (const auto& [sn, op] : ops) EXPECT_EQ(b.Statements[static_cast<size_t>(sn - 1)].opCode, op) << sn;
  EXPECT_EQ(b.Statements[0].Argument(1), QStringLiteral("browse"));
  EXPECT_EQ(b.Statements[1].KeyWord, QStringLiteral("NoOp"));

  // Jumps once the script is whole.
  ASSERT_TRUE(b.InitText(nullptr, Lines({"while 1", "  while 2", "    exit", "  wend", "  if 1", "    if 2", "    else",
                                          "    end if", "  else", "  end if", "end while"})));
  const std::vector<std::pair<int, int>> jumps = {{1, 12}, {3, 5}, {4, 2}, {5, 10}, {6, 8}, {7, 9}, {9, 11}, {11, 1}};
  for (const auto& [sn, to] : jumps) EXPECT_EQ(b.Statements[static_cast<size_t>(sn - 1)].jumpSN, to) << sn;
}

TEST(BatchParse, SqlBlocksKeepEveryStatement) {
  struct Case {
    const char* what;
    QString block;  // the lines between sql and endsql
    QStringList statements;
  } cases[] = {
      {"two on one line", Lines({"select 1; select 2;"}), {QStringLiteral("select 1"), QStringLiteral("select 2")}},
      {"three lines make one", Lines({"select a", "from t", "where x = 1"}), {QStringLiteral("select a from t where x = 1")}},
      {"no final semicolon", Lines({"select a", "from t;", "update t set x = 1"}),
       {QStringLiteral("select a from t"), QStringLiteral("update t set x = 1")}},
      {"semicolons in quotes and brackets", Lines({"insert into t values ('a;b', \"c;d\", [e;f]);"}),
       {QStringLiteral("insert into t values ('a;b', \"c;d\", [e;f])")}},
      {"a literal over two lines keeps its break", Lines({"insert into t values ('one", "two')"}),
       {QStringLiteral("insert into t values ('one\r\ntwo')")}},
      {"empty block", QString(), {}},
      {"only separators", Lines({";", " ; ;"}), {}},
  };
  for (const Case& c : cases) {
    clsBatch b;
    ASSERT_TRUE(b.InitText(nullptr, QStringLiteral("sql\r\n") + c.block + QStringLiteral("endsql\r\nmsgbox after\r\n"))) << c.what;
    EXPECT_EQ(b.Statements[0].FullStatements, c.statements) << c.what;
    // Numbers after the block are the file's.
    EXPECT_EQ(b.Statements.back().KeyWord, QStringLiteral("msgbox")) << c.what;
    EXPECT_EQ(b.StatementCount(), static_cast<int>(c.block.count(QStringLiteral("\r\n"))) + 3) << c.what;
  }
}

TEST(BatchParse, ScriptLinesAreTheSharedLineSplit) {
  const char* texts[] = {"a\r\nb\r\n", "a\nb", "a<crlf>b<crlf>", "x\r\ny<crlf>z\r\n", "\ta b \t\r\n\r\n c\r\n",
                         "one \\\\\r\ntwo\r\nthree \\\\\r\n", "", "no end", "a\nb\r\nc\n"};
  for (const char* t : texts) {
    const QString text = QString::fromUtf8(t);
    const tl::CountFirstArray shared = tl::SplitLines(text);
    QStringList expected;
    for (int i = 1; i <= static_cast<int>(shared[0].ToDouble()); ++i) expected << shared[static_cast<size_t>(i)].ToString();
    EXPECT_EQ(clsBatch::ScriptLines(text), expected) << t;
  }
}

// ---- Interpreter ----

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = tl::SetMessageSink(&sink_);
    dir_ = FreshDir(QStringLiteral("batch"));
    path_ = dir_ + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
    conn_ = tl::svOpenDB(path_);
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Create Table [log] ([n] INTEGER)")));
    tl::clsBatch::SetBrowseHandler([this](const std::shared_ptr<tl::ado::Connection>& c, const QString& sql) {
      browsed_ << sql;
      browseConn_ = c;
    });
  }
  void TearDown() override {
    tl::clsBatch::SetBrowseHandler({});
    if (conn_) tl::svCloseDB(conn_);
    tl::SetMessageSink(old_);
  }
  // The numbers the script logged, in order.
  QString Log(const std::shared_ptr<tl::ado::Connection>& c = nullptr) {
    auto rs = tl::svOpenRs(c ? c : conn_, QStringLiteral("Select [n] From [log] Order By rowid"), QStringLiteral("ForwardReadOnly"));
    QStringList out;
    while (rs && !rs->IsEOF()) {
      out << rs->Value(0).ToString();
      rs->MoveNext();
    }
    return out.join(QLatin1Char(','));
  }
  static QString Put(int n) { return QStringLiteral("sql\r\ninsert into log values (%1)\r\nendsql\r\n").arg(n); }

  tl::RecordingMessageSink sink_;
  tl::MessageSink* old_ = nullptr;
  QString dir_;
  QString path_;
  std::shared_ptr<tl::ado::Connection> conn_;
  QStringList browsed_;
  std::shared_ptr<tl::ado::Connection> browseConn_;
};

TEST_F(BatchRun, ResultsAndPathsOfWholeRuns) {
  struct Case {
    const char* what;
    QString script;
    int result;  // -2: the statement count + 1
    const char* log;
  } cases[] = {
      {"runs past the end", Put(1) + Put(2), -2, "1,2"},
      {"end in the main part ends with 0", Put(1) + QStringLiteral("end\r\n") + Put(2), 0, "1"},
      {"goto skips", QStringLiteral("goto b\r\n") + Put(1) + QStringLiteral("label B\r\n") + Put(2), -2, "2"},
      {"call returns after the call", QStringLiteral("call s\r\n") + Put(3) + QStringLiteral("end\r\nsub S\r\n") + Put(1) +
                                          QStringLiteral("end sub\r\n"),
       0, "1,3"},
      {"end inside a called sub returns", QStringLiteral("call s\r\n") + Put(3) + QStringLiteral("end\r\nsub s\r\n") + Put(1) +
                                              QStringLiteral("end\r\n") + Put(9),
       0, "1,3"},
      {"if true takes the then part", QStringLiteral("if 2 > 1\r\n") + Put(1) + QStringLiteral("else\r\n") + Put(2) +
                                          QStringLiteral("end if\r\n"),
       -2, "1"},
      {"if false takes the else part", QStringLiteral("if 1 > 2\r\n") + Put(1) + QStringLiteral("else\r\n") + Put(2) +
                                           QStringLiteral("end if\r\n"),
       -2, "2"},
      {"null counts as false", QStringLiteral("if Null\r\n") + Put(1) + QStringLiteral("end if\r\n"), -2, ""},
      {"while counts rows", QStringLiteral("while (select count(*) from log) < 3\r\n") + Put(7) + QStringLiteral("wend\r\n"), -2,
       "7,7,7"},
      {"exit leaves the loop", QStringLiteral("while 1\r\n") + Put(1) + QStringLiteral("exit\r\nwend\r\n") + Put(2), -2, "1,2"},
      {"vb block does nothing", QStringLiteral("vb\r\nx = 1\r\nendvb\r\n") + Put(1), -2, "1"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Delete From [log]")));
    clsBatch b;
    ASSERT_TRUE(b.InitText(conn_, c.script)) << c.what << ": " << b.LastError.toStdString();
    const int expected = c.result == -2 ? b.StatementCount() + 1 : c.result;
    EXPECT_EQ(b.Exec(1), expected) << c.what;
    EXPECT_EQ(Log(), QString::fromUtf8(c.log)) << c.what;
    EXPECT_TRUE(sink_.calls.empty()) << c.what << ": " << (sink_.calls.empty() ? "" : sink_.calls[0].prompt.toStdString());
    sink_.calls.clear();
  }
}

TEST_F(BatchRun, NothingRunsWithoutAGoodParseOrAKnownStart) {
  clsBatch b;
  EXPECT_EQ(b.Exec(1), 0);  // never parsed
  ASSERT_FALSE(b.InitText(conn_, Put(1) + QStringLiteral("bogus\r\n")));
  EXPECT_EQ(b.Exec(1), 0);
  EXPECT_EQ(Log(), QString());
  ASSERT_TRUE(b.InitText(conn_, Put(1) + QStringLiteral("end\r\nsub s\r\n") + Put(2) + QStringLiteral("end sub\r\n")));
  EXPECT_EQ(b.Exec(1, false, QStringLiteral("nope")), 0);
  EXPECT_EQ(b.LastError, QStringLiteral("Symbol not defined:nope"));
  // A named start runs the sub's body and ends at its end sub.
  EXPECT_EQ(b.Exec(1, false, QStringLiteral("S")), 0);
  EXPECT_EQ(Log(), QStringLiteral("2"));
}

TEST_F(BatchRun, StepsBreakpointsAndPause) {
  clsBatch b;
  // 1 goto t / 2-4 put 1 / 5 label t / 6-8 put 2 (block) / 9 msgbox
  ASSERT_TRUE(b.InitText(conn_, QStringLiteral("goto t\r\n") + Put(1) + QStringLiteral("label t\r\nsql\r\ninsert into log values (2);\r\n"
                                                                                        "insert into log values (3)\r\nendsql\r\nmsgbox done\r\n")));
  ASSERT_EQ(b.StatementCount(), 10);
  EXPECT_EQ(b.Exec(1, true), 5);  // a step follows the goto
  EXPECT_FALSE(b.bPause);
  EXPECT_EQ(b.Exec(5, true), 6);
  EXPECT_EQ(b.Exec(6, true), 7);  // stepping the sql line runs the whole block
  EXPECT_EQ(Log(), QStringLiteral("2,3"));
  EXPECT_EQ(b.Exec(7, true), 8);
  EXPECT_EQ(b.Exec(10, true), 11);  // the last statement: count + 1
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("done"));

  // A breakpoint on the goto's target stops before it; one on the line after the goto does not.
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Delete From [log]")));
  b.Statements[1].bBreakPoint = true;
  b.Statements[4].bBreakPoint = true;
  EXPECT_EQ(b.Exec(1), 5);
  EXPECT_TRUE(b.bPause);
  // Resuming at a breakpoint goes on; one inside the block stops after the whole block ran.
  b.Statements[7].bBreakPoint = true;
  EXPECT_EQ(b.Exec(5), 8);
  EXPECT_EQ(Log(), QStringLiteral("2,3"));
  EXPECT_EQ(b.Exec(8), 11);
}

// The window's Pause arrives through the event loop: it is seen after the next statement that
// does something (comment lines and the filler lines of a block are passed over without asking
// the loop), and that statement is the last one run.
TEST_F(BatchRun, APauseFromTheEventLoopStopsAfterTheNextStatementThatActs) {
  clsBatch b;
  // 1 # / 2 # / 3-6 put 1, 2 (block of two lines) / 7-9 put 3
  ASSERT_TRUE(b.InitText(conn_, QStringLiteral("# first\r\n# second\r\nsql\r\ninsert into log values (1);\r\n"
                                               "insert into log values (2)\r\nendsql\r\n") + Put(3)));
  ASSERT_EQ(b.StatementCount(), 9);
  QTimer::singleShot(0, [&b] { b.bPause = true; });
  EXPECT_EQ(b.Exec(1), 4);
  EXPECT_TRUE(b.bPause);
  EXPECT_EQ(Log(), QStringLiteral("1,2"));
  // Resumed, it runs to the end past the block's filler lines.
  EXPECT_EQ(b.Exec(4), 10);
  EXPECT_EQ(Log(), QStringLiteral("1,2,3"));
}

TEST_F(BatchRun, CallsNestSixtyFourDeepAndStopBeyond) {
  // sub s0 calls s1 ... each sub logs its depth after its call returns.
  auto script = [](int depth) {
    QString s = QStringLiteral("call s1\r\nend\r\n");
    for (int i = 1; i <= depth; ++i) {
      s += QStringLiteral("sub s%1\r\n").arg(i);
      if (i < depth) s += QStringLiteral("call s%1\r\n").arg(i + 1);
      s += QStringLiteral("sql\r\ninsert into log values (%1)\r\nendsql\r\nend sub\r\n").arg(i);
    }
    return s;
  };
  clsBatch b;
  ASSERT_TRUE(b.InitText(conn_, script(64)));
  EXPECT_EQ(b.Exec(1), 0);
  EXPECT_EQ(Log().split(QLatin1Char(',')).size(), 64);
  EXPECT_EQ(b.CallDepth(), 0);
  EXPECT_TRUE(sink_.calls.empty());

  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Delete From [log]")));
  ASSERT_TRUE(b.InitText(conn_, script(65)));
  EXPECT_EQ(b.Exec(1), -1);
  EXPECT_EQ(Log(), QString());
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_TRUE(b.LastError.startsWith(QStringLiteral("Call stack overflow at Line "))) << b.LastError.toStdString();
  EXPECT_EQ(b.Statements[static_cast<size_t>(b.LastErrorRow - 1)].opCode, tl::opCall);
}

TEST_F(BatchRun, AFailingStatementAsksAndEachAnswerIsKept) {
  const QString script = QStringLiteral("sql\r\ninsert into log values (1);\r\ninsert into nosuch values (2);\r\ninsert into log values (3)\r\n"
                                        "endsql\r\n") + Put(4);
  struct Case {
    int answer;
    int result;  // -2: count + 1
    const char* log;
  } cases[] = {{tl::vbNo, -2, "1,3,4"}, {tl::vbYes, -1, "1"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Delete From [log]")));
    sink_.calls.clear();
    sink_.answers = {c.answer};
    clsBatch b;
    ASSERT_TRUE(b.InitText(conn_, script));
    const int expected = c.result == -2 ? b.StatementCount() + 1 : c.result;
    EXPECT_EQ(b.Exec(1), expected);
    EXPECT_EQ(Log(), QString::fromUtf8(c.log));
    EXPECT_EQ(b.LastErrorRow, 1);
    ASSERT_EQ(sink_.calls.size(), 1u);
    EXPECT_TRUE(sink_.calls[0].prompt.startsWith(QStringLiteral("Error: "))) << sink_.calls[0].prompt.toStdString();
    EXPECT_TRUE(sink_.calls[0].prompt.endsWith(QStringLiteral("\n\nWould you like to Cancel?")));
    EXPECT_EQ(sink_.calls[0].buttons, tl::vbYesNo);
  }
}

// The help page of the script language: every example on it parses and runs on a database with
// the table it names, and the CREATE TABLE ... AS SELECT it warns of is refused as it says.
TEST_F(BatchRun, TheLanguagePagesExamplesRun) {
  QFile file(tltest::SourcePath(QStringLiteral("data/help/SQLScriptLanguage.html")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(file.readAll());
  QStringList scripts;
  static const QRegularExpression pre(QStringLiteral("<pre class=\"script\">(.*?)</pre>"),
                                      QRegularExpression::DotMatchesEverythingOption);
  for (auto it = pre.globalMatch(page); it.hasNext();) {
    QString text = it.next().captured(1);
    text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
    scripts << text;
  }
  ASSERT_GE(scripts.size(), 6);
  const QStringList keywords{QStringLiteral("sql browse"), QStringLiteral("goto"), QStringLiteral("call"), QStringLiteral("if"),
                             QStringLiteral("while"), QStringLiteral("quit"), QStringLiteral("select * into")};
  for (const QString& k : keywords) EXPECT_TRUE(scripts.join(QLatin1Char('\n')).contains(k)) << k.toStdString();
  for (const QString& script : scripts) {
    SCOPED_TRACE(script.toStdString());
    for (const char* table : {"Invoices", "BigInvoices", "Customers", "Numbers", "InvoicesCopy"})
      (void)tl::svExecSQL(conn_, QStringLiteral("Drop Table [%1]").arg(QString::fromLatin1(table)));
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Create Table [Invoices] ([Id] INTEGER, [Customer] TEXT(50), [Amount] DOUBLE)")));
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into [Invoices] Values (1, ' Ann ', 1500)")));
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into [Invoices] Values (2, 'Bob', -20)")));
    sink_.calls.clear();
    browsed_.clear();
    clsBatch b;
    ASSERT_TRUE(b.InitText(conn_, script)) << b.LastError.toStdString();
    const int result = b.Exec(1);
    tl::bQuitAfterScript = false;
    EXPECT_NE(result, -1) << b.LastError.toStdString();
    for (const auto& call : sink_.calls) EXPECT_EQ(call.buttons, tl::vbOKOnly) << call.prompt.toStdString();  // msgbox only
    EXPECT_EQ(browsed_.size(), script.count(QStringLiteral("sql browse")));
  }
  EXPECT_TRUE(tl::svTableExists(conn_, QStringLiteral("InvoicesCopy")));

  sink_.calls.clear();
  sink_.answers = {tl::vbYes};
  clsBatch refused;
  ASSERT_TRUE(refused.InitText(conn_, QStringLiteral("sql\r\ncreate table Big as select * from Invoices\r\nendsql\r\n")));
  EXPECT_EQ(refused.Exec(1), -1);
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_TRUE(sink_.calls[0].prompt.contains(QStringLiteral("Expected \"(\" but found \"as\""))) << sink_.calls[0].prompt.toStdString();
}

TEST_F(BatchRun, AFailingConditionStopsAtItsLine) {
  clsBatch b;
  ASSERT_TRUE(b.InitText(conn_, Put(1) + QStringLiteral("if nosuchcolumn > 1\r\n") + Put(2) + QStringLiteral("end if\r\n") + Put(3)));
  EXPECT_EQ(b.Exec(1), -1);
  EXPECT_EQ(b.LastErrorRow, 4);
  EXPECT_EQ(Log(), QStringLiteral("1"));
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_TRUE(sink_.calls[0].prompt.startsWith(QStringLiteral("Condition failed at Line 4")));
}

TEST_F(BatchRun, UseSwitchesAndTheScriptsConnectionIsClosed) {
  const QString other = dir_ + QStringLiteral("/Other.db");
  ASSERT_TRUE(tl::ado::CreateSqliteDatabase(other).ok());
  {
    auto c = tl::svOpenDB(other);
    ASSERT_TRUE(tl::svExecSQL(c, QStringLiteral("Create Table [log] ([n] INTEGER)")));
    tl::svCloseDB(c);
  }
  clsBatch b;
  ASSERT_TRUE(b.InitText(conn_, Put(1) + QStringLiteral("use ") + other + QStringLiteral("\r\n") + Put(2) +
                                    QStringLiteral("sql browse\r\nselect * from log\r\nendsql\r\nuse\r\n") + Put(3)));
  EXPECT_EQ(b.Exec(1), b.StatementCount() + 1);
  EXPECT_EQ(Log(), QStringLiteral("1,3"));
  EXPECT_EQ(browsed_, QStringList{QStringLiteral("select * from log")});
  EXPECT_NE(browseConn_, conn_);  // the browse ran on the other database
  // The run is over, but the browse window still reads that database: it stays open for it, and
  // is closed once the window let go.
  ASSERT_TRUE(browseConn_);
  EXPECT_EQ(browseConn_->State(), tl::ado::adStateOpen);
  const std::weak_ptr<tl::ado::Connection> browsed = browseConn_;
  browseConn_.reset();
  b.CloseUseConnection();
  EXPECT_TRUE(browsed.expired());
  auto c = tl::svOpenDB(other);
  EXPECT_EQ(Log(c), QStringLiteral("2"));
  tl::svCloseDB(c);

  // A run that ends while another database is in use closes it; stepping keeps it.
  ASSERT_TRUE(b.InitText(conn_, QStringLiteral("use ") + other + QStringLiteral("\r\n") + Put(5)));
  EXPECT_EQ(b.Exec(1, true), 2);
  EXPECT_TRUE(b.useConn);
  EXPECT_EQ(b.Exec(2), b.StatementCount() + 1);
  EXPECT_FALSE(b.useConn);

  // A failed use ends the run; the main connection stays open.
  ASSERT_TRUE(b.InitText(conn_, QStringLiteral("use ") + dir_ + QStringLiteral("/missing/none.db\r\n") + Put(9)));
  EXPECT_EQ(b.Exec(1), -1);
  EXPECT_EQ(b.LastErrorRow, 1);
  EXPECT_TRUE(b.LastError.startsWith(QStringLiteral("svOpenDB: "))) << b.LastError.toStdString();
  EXPECT_FALSE(b.useConn);
  EXPECT_EQ(Log(), QStringLiteral("1,3"));
}

TEST_F(BatchRun, UseReachesTheMariaDbServerAndComesBack) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  const QString table = QStringLiteral("batch_use_%1").arg(QCoreApplication::applicationPid());
  clsBatch b;
  ASSERT_TRUE(b.InitText(conn_, QStringLiteral("use %1\r\nsql\r\ndrop table if exists %2;\r\ncreate table %2 (n integer);\r\n"
                                                "insert into %2 values (41);\r\nendsql\r\nif (select max(n) from %2) = 41\r\n"
                                                "sql\r\ninsert into %2 values (42)\r\nendsql\r\nend if\r\nuse\r\n")
                                     .arg(connStr, table) +
                                 Put(1)));
  EXPECT_EQ(b.Exec(1), b.StatementCount() + 1) << b.LastError.toStdString();
  EXPECT_TRUE(sink_.calls.empty()) << (sink_.calls.empty() ? "" : sink_.calls[0].prompt.toStdString());
  EXPECT_EQ(Log(), QStringLiteral("1"));
  auto server = tl::svOpenDB(QString(), connStr);
  ASSERT_TRUE(server);
  EXPECT_EQ(tl::svExecSQLValue(server, QStringLiteral("select sum(n) from ") + table).ToDouble(), 83.0);
  tl::svExecSQL(server, QStringLiteral("drop table ") + table);
  tl::svCloseDB(server);
}

TEST_F(BatchRun, QuitMessageAndTheFileRunner) {
  clsBatch b;
  tl::bQuitAfterScript = false;
  ASSERT_TRUE(b.InitText(conn_, QStringLiteral("msgbox \"Hello, you\"\r\nquit\r\n") + Put(1)));
  EXPECT_EQ(b.Exec(1), 2);
  EXPECT_TRUE(tl::bQuitAfterScript);
  EXPECT_EQ(Log(), QString());
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("Hello, you"));
  EXPECT_EQ(sink_.calls[0].title, tl::AppTitle);
  sink_.calls.clear();

  // The file runner: a parse error is shown critical and nothing runs; a good file runs.
  const QString bad = WriteFile(dir_ + QStringLiteral("/bad.tlSQL"), (Put(1) + QStringLiteral("oops\r\n")).toUtf8());
  tl::RunSqlScriptFileOn(conn_, bad, nullptr);
  EXPECT_FALSE(tl::bQuitAfterScript);
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("Invalid statement at Line 4: oops"));
  EXPECT_EQ(sink_.calls[0].buttons, tl::vbCritical);
  EXPECT_EQ(Log(), QString());
  const QString good = WriteFile(dir_ + QStringLiteral("/good.tlSQL"), (Put(1) + QStringLiteral("quit\r\n")).toUtf8());
  tl::RunSqlScriptFileOn(conn_, good, nullptr);
  EXPECT_TRUE(tl::bQuitAfterScript);
  EXPECT_EQ(Log(), QStringLiteral("1"));
  tl::bQuitAfterScript = false;
}

// A main window that counts its table-list refreshes.
class CountingMainWindow : public tl::frmMain {
 public:
  int refreshes = 0;
  void LoadListView(const QString&) override { ++refreshes; }
};

// A run refreshes the main window's table list, so that a table the script made shows at once; a
// run stepped statement by statement refreshes it when the script ends.
TEST_F(BatchRun, ARunRefreshesTheTableListOfTheMainWindow) {
  CountingMainWindow window;
  window.oConn = conn_;
  window.bDBOpen = true;
  const QPointer<QWidget> previous = tl::oMainForm;
  tl::oMainForm = &window;
  clsBatch b;
  ASSERT_TRUE(b.InitText(conn_, QStringLiteral("sql\r\ncreate table made (x INTEGER)\r\nendsql\r\n") + Put(1)));
  b.Exec(1);
  EXPECT_EQ(window.refreshes, 1);
  ASSERT_TRUE(b.InitText(conn_, Put(2) + Put(3)));
  int next = b.Exec(1, true);
  EXPECT_EQ(window.refreshes, 1);
  while (next >= 1 && next <= b.StatementCount()) next = b.Exec(next, true);
  EXPECT_EQ(window.refreshes, 2);
  tl::oMainForm = previous;
}

// Presses the status window's Cancel once a run has shown the window (after its first second),
// noting when; polled every 50 ms from the run's own event processing.
class CancelWhenShown {
 public:
  explicit CancelWhenShown(tl::RecordingStatusSink& status) : status_(status) {
    clock_.start();
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (pressedAt < 0 && status_.bVisible) {
        status_.bCancel = true;
        pressedAt = clock_.elapsed();
        sincePressed_.start();
      }
    });
    timer_.start();
  }
  // The milliseconds since the press, as an idle machine would have taken them.
  qint64 Since() const { return sincePressed_.elapsed(); }
  qint64 pressedAt = -1;

 private:
  tl::RecordingStatusSink& status_;
  QElapsedTimer clock_;
  UnloadedClock sincePressed_;
  QTimer timer_;
};

TEST_F(BatchRun, AnEndlessLoopShowsTheStatusWindowAndStopsOnItsCancelWithinASecond) {
  tl::RecordingStatusSink status;
  tl::StatusSink* previous = tl::SetStatusSink(&status);
  clsBatch b;
  ASSERT_TRUE(b.InitText(conn_, QStringLiteral("while 1 = 1\r\n") + Put(1) + QStringLiteral("wend\r\n")));
  CancelWhenShown cancel(status);
  EXPECT_EQ(b.Exec(1), -1);
  EXPECT_GE(cancel.pressedAt, 900) << "the status window showed before the run had gone on for a second";
  EXPECT_LT(cancel.Since(), 1000);
  EXPECT_EQ(b.LastError, QStringLiteral("Operation Cancelled"));
  ASSERT_FALSE(sink_.calls.empty());
  EXPECT_EQ(sink_.calls.back().prompt, QStringLiteral("Operation Cancelled"));
  EXPECT_FALSE(status.bVisible);  // the run hid the window it showed
  EXPECT_FALSE(Log().isEmpty());
  tl::SetStatusSink(previous);
}



// What a script says after a Cancel that came while its statement ran on a MariaDB server is what
// the server did with that statement. An UPDATE that completes before the cancel reaches the
// server (it ends as the program is about to send the cancel) keeps its change, and the script
// says it completed and stops after it, never "Operation Cancelled". One whose cancel has not
// reached the server a second later (the cancel is held before its KILL until the script has
// spoken) is said once, in the program's words, to be one the server may still complete; the
// KILL then stops it. One the cancel stops is "Operation Cancelled", its row as it was. Either way
// the statement after it does not run.
TEST_F(BatchRun, ACancelOnTheServerSaysWhatTheServerDidWithTheStatement) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  HeldServerStatement held(connStr, QStringLiteral("batch_cancel"));
  ASSERT_TRUE(held.IsOpen());
  enum class Moment { Completes, CancelHeld, CancelInTime };
  struct Case {
    const char* label;
    Moment moment;
    QString said;
    QString x;
  };
  const std::vector<Case> cases = {
      {"completes before the cancel reaches the server", Moment::Completes,
       QStringLiteral("The statement completed before the cancel could stop it; the script stopped after it, in the SQL block "
                      "of line 2."),
       QStringLiteral("1")},
      {"the cancel is held past its second", Moment::CancelHeld, held.UnconfirmedWords(), QStringLiteral("0")},
      {"the cancel stops it", Moment::CancelInTime, QStringLiteral("Operation Cancelled"), QStringLiteral("0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    held.Hold();
    sink_.calls.clear();
    ShownNotingSink noting(sink_);
    tl::MessageSink* previousSink = tl::SetMessageSink(&noting);
    tl::RecordingStatusSink status;
    tl::StatusSink* previousStatus = tl::SetStatusSink(&status);
    // The held cancel sends its KILL once the script has spoken.
    CancelOfHeld cancel(held, {.press = [&status] { status.bCancel = true; },
                               .killAfter = c.moment == Moment::CancelHeld ? std::function<bool()>([&noting] { return noting.shown.load(); })
                                                                           : std::function<bool()>(),
                               .completeFirst = c.moment == Moment::Completes});
    clsBatch b;
    ASSERT_TRUE(b.InitText(conn_, QStringLiteral("use %1\r\nsql\r\n%2;\r\nUPDATE %3 SET y = 1\r\nendsql\r\n")
                                       .arg(connStr, held.Statement(), held.Table())));
    EXPECT_EQ(b.Exec(1), -1);
    tl::SetMessageSink(previousSink);
    const bool asked = cancel.Finish();
    tl::SetStatusSink(previousStatus);
    EXPECT_TRUE(asked) << "the statement was over before the cancel";
    EXPECT_EQ(b.LastError, c.said);
    ASSERT_EQ(sink_.calls.size(), 1u);
    EXPECT_EQ(sink_.calls[0].prompt, c.said);
    EXPECT_EQ(held.Value(QStringLiteral("SELECT x FROM %1").arg(held.Table())), c.x);
    EXPECT_EQ(held.Value(QStringLiteral("SELECT y FROM %1").arg(held.Table())), QStringLiteral("0")) << "the statement after it ran";
    held.Release();
  }
}

}  // namespace
}  // namespace tltest
