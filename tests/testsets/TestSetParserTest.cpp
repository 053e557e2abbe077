// The test-set text reader (continuations, TABs, tag blocks, escapes, a last line without its
// line break), the contents of a tag block, the conversion of blocks to script statements, and
// the "#include" directive with its arguments and its depth limit.

#include "shared/Log.h"
#include "testsets/TestSetIncludes.h"
#include "testsets/TestSetParser.h"
#include "testsets/TestSetTestText.h"

#include <QElapsedTimer>
#include <QHash>

#include <gtest/gtest.h>

using namespace tl;
using tstest::Text;

namespace {

// Runs literal texts through the test-set parser and the include expander and compares the results
// exactly, line breaks included. The parser's readers take a text and a position that starts at 1
// and moves forward with each call until it becomes -1; the block functions then work on one
// logical line that such a reader has put together. The include tests supply stored sets from a
// hash in place of a database and record messages, so the limits on depth, size and number of
// directives can be checked by both the text and the message count.
const QString CRLF = QStringLiteral("\r\n");

QStringList Logical(const QString& txt) {
  clsTestSetParser parser;
  // The position goes in by reference because GetNextLine advances it, and the same parser object
  // serves the whole text.
  return tstest::ReadAll(txt, [&parser](int& p, const QString& t) { return parser.GetNextLine(p, t); });
}

// Here "what" serves as the failure label, so a broken row can be found without counting.
struct ReaderCase {
  const char* what;
  QString text;
  QStringList lines;
};

TEST(TestSetReader, LogicalLines) {
  // TABs are turned into blanks before the escapes are resolved, which is why the TAB made by #009
  // survives. #013 gives a line break and swallows one blank after it, so "a#013 b" and "b#013c"
  // both break cleanly. #034 and #039 are left alone, since SQL text still carries them into the
  // script. Outside a tag block the line end is stripped; a block keeps its own.
  const std::vector<ReaderCase> cases = {
      {"continuation keeps the blank, the next line is trimmed", Text({"SELECT a, \\\\", "\t  b FROM t"}),
       {QStringLiteral("SELECT a, b FROM t")}},
      {"continuation repeats", Text({"a \\\\", "b \\\\", "c"}), {QStringLiteral("a b c")}},
      {"no blank before the backslashes: two lines", Text({"a\\\\", "b"}), {QStringLiteral("a\\\\"), QStringLiteral("b")}},
      {"a line of only the mark is no continuation", Text({"  \\\\", "b"}), {QStringLiteral("\\\\"), QStringLiteral("b")}},
      {"TABs become blanks, blanks trimmed", Text({"\tx =\t\"a\tb\"  "}), {QStringLiteral("x = \"a b\"")}},
      {"escapes in order", Text({"a#013 b#013c#032d#009e #034 #039"}),
       {QStringLiteral("a\r\nb\r\nc d\te #034 #039")}},
      {"a tag block is one line", Text({"<Description>", "one", "two", "</DESCRIPTION>", "x"}),
       {QStringLiteral("<Description>\r\none\r\ntwo\r\n</DESCRIPTION>\r\n"), QStringLiteral("x")}},
      {"the closing tag must stand alone", Text({"<b>x</b>", "y", "</b>"}),
       {QStringLiteral("<b>x</b>\r\ny\r\n</b>\r\n")}},
      {"recordset block named by its first word", Text({"<svRS rs>", "select 1", "</svrs>"}),
       {QStringLiteral("<svRS rs>\r\nselect 1\r\n</svrs>\r\n")}},
      {"a last line without its line break is read", QStringLiteral("a\r\nlast"),
       {QStringLiteral("a"), QStringLiteral("last")}},
      {"a pending continuation at the end is kept", QStringLiteral("a \\\\\r\n"), {QStringLiteral("a ")}},
      {"a block never closed is dropped with every line after it", QStringLiteral("x\r\n<svSQL>\r\nselect 1\r\nEnd\r\n"),
       {QStringLiteral("x")}},
      {"empty text", QString(), {}},
      {"empty lines stay lines", Text({"", "a"}), {QString(), QStringLiteral("a")}},
  };
  for (const ReaderCase& c : cases) EXPECT_EQ(Logical(c.text), c.lines) << c.what;
}

TEST(TestSetReader, PhysicalAndDelimitedLines) {
  clsTestSetParser parser;
  int p = 1;
  const QString txt = Text({" a \\\\", "b"});
  EXPECT_EQ(parser.GetNextLine2(p, txt), QStringLiteral("a \\\\"));
  // The line has five characters and its CR LF two, so the next one starts at 7 + 1 = 8. The
  // leading blank is trimmed from the result but still counts for the position.
  EXPECT_EQ(p, 8);
  EXPECT_EQ(parser.GetNextLine2(p, txt), QStringLiteral("b"));
  EXPECT_EQ(parser.GetNextLine2(p, txt), QString());
  // An empty line also returns an empty text, so a caller has to look for -1 to know that the text
  // has ended.
  EXPECT_EQ(p, -1);

  // #038 stands for the delimiter inside a statement: "t#038 x" becomes "t; x" without ending it.
  // Runs of blanks and line breaks shrink to one blank, and whatever follows the real delimiter on
  // its line is skipped, so the second statement starts at "select 2".
  const QString sql = QStringLiteral("select  1\r\n  from t#038 x; rest of line\r\nselect 2; tail");
  p = 1;
  EXPECT_EQ(parser.GetNextDelimitedLine(p, sql, QStringLiteral(";")), QStringLiteral("select 1 from t; x"));
  EXPECT_EQ(parser.GetNextDelimitedLine(p, sql, QStringLiteral(";")), QStringLiteral("select 2"));
  // The second statement sits on the last line, which has no line break, so the position has to
  // land beyond the text for the next call to see the end.
  const int after = p;
  EXPECT_GT(after, sql.size());  // never moves back, ends past the text
  EXPECT_EQ(parser.GetNextDelimitedLine(p, sql, QStringLiteral(";")), QString());
  EXPECT_EQ(p, -1);
}

TEST(TestSetReader, TagContents) {
  clsTestSetParser parser;
  // All three outputs start with marker values. For a line without a tag only the count is set, to
  // 0; the tag and its parameters keep what the caller had in them, so a caller must test the
  // count first.
  int n = -1;
  QString tag = QStringLiteral("kept");
  QString parms = QStringLiteral("kept");
  QStringList items = parser.GetTagContents(QStringLiteral("plain line"), n, tag, parms);
  EXPECT_TRUE(items.isEmpty());
  EXPECT_EQ(n, 0);
  EXPECT_EQ(tag, QStringLiteral("kept"));
  EXPECT_EQ(parms, QStringLiteral("kept"));

  // The tag name comes back in the case in which it was opened, although the closing tag is
  // matched without case. Empty lines and lines that begin with ";" are content and count: three
  // lines here.
  items = parser.GetTagContents(Text({"<svRS my rs>", "; not a comment here", "", "b", "</SVRS>"}), n, tag, parms);
  EXPECT_EQ(tag, QStringLiteral("svRS"));
  EXPECT_EQ(parms, QStringLiteral("my rs"));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(items, (QStringList{QStringLiteral("; not a comment here"), QString(), QStringLiteral("b")}));

  // More than 64 content lines are all kept.
  QString big = QStringLiteral("<x>\r\n");
  for (int i = 1; i <= 70; ++i) big += QString::number(i) + CRLF;
  big += QStringLiteral("</x>\r\n");
  items = parser.GetTagContents(big, n, tag, parms);
  EXPECT_EQ(n, 70);
  EXPECT_EQ(items.last(), QStringLiteral("70"));
}

// One logical line in, one script statement out; a block arrives as a single string with its line
// breaks inside.
struct ConvertCase {
  const char* what;
  QString line;  // a logical line as the reader gives it
  QString statement;
};

TEST(TestSetConversion, Statements) {
  // Quotes inside SQL are written as #034 and #039 so that they can't end the script's string
  // literal around it. A backtick becomes a real quote instead, which closes the literal and lets
  // a script expression in: `& n &` turns into "& n &". In SQL and recordset blocks an error part
  // becomes an If on LastError after the statement, and lines after its closing tag are dropped;
  // in a variable block the same words are plain text.
  const std::vector<ConvertCase> cases = {
      {"SQL block in any case", Text({"<SVSQL>", "SELECT  a", "FROM [t]  WHERE x = 'O\"k'", "</svsql>"}),
       QStringLiteral("sv.ExecSQL \"SELECT a FROM [t] WHERE x = #039O#034k#039\"")},
      {"tlSQL block", Text({"<tlSQL>", "DELETE FROM t", "</tlSQL>"}), QStringLiteral("sv.ExecSQL \"DELETE FROM t\"")},
      {"empty block", Text({"<svSQL>", "</svSQL>"}), QStringLiteral("sv.ExecSQL \"\"")},
      {"backticks open script text", Text({"<svSQL>", "DELETE FROM t WHERE n = `& n &`", "</svSQL>"}),
       QStringLiteral("sv.ExecSQL \"DELETE FROM t WHERE n = \"& n &\"\"")},
      {"recordset block keeps its name", Text({"<svRS my Rs>", "SELECT 1", "</svRS>"}),
       QStringLiteral("Set my Rs = sv.OpenRS (\"SELECT 1\")")},
      {"variable block, on error is text", Text({"<svVar s>", "a", "<on error>", "</svVar>"}),
       QStringLiteral("s = \"a <on error>\"")},
      {"error part", Text({"<svSQL>", "SELECT a", "FROM t", " <ON ERROR> ", "MsgBox sv.LastErrorMessage", "x = 1",
                           "</on error>", "ignored", "</svSQL>"}),
       QStringLiteral("sv.ExecSQL \"SELECT a FROM t\"\r\nIf sv.LastError <> 0 Then\r\n\tMsgBox sv.LastErrorMessage\r\n\tx = 1\r\nEnd If")},
      {"error part first", Text({"<svSQL>", "<on error>", "y", "</svSQL>"}),
       QStringLiteral("sv.ExecSQL \"\"\r\nIf sv.LastError <> 0 Then\r\n\ty\r\nEnd If")},
      {"a parameter in the tag is no SQL block", Text({"<svSQL x>", "a", "</svSQL>"}),
       Text({"<svSQL x>", "a", "</svSQL>"})},
      {"other lines unchanged", QStringLiteral("x = \"a'b\""), QStringLiteral("x = \"a'b\"")},
      // A lone LF or CR inside a line of a CR LF text breaks the SQL like a line end: inside the
      // string literal the script language would refuse it.
      {"lone LF and CR in an SQL block", Text({"<svSQL>", "SELECT a\nFROM t\rWHERE b = 1\n", "</svSQL>"}),
       QStringLiteral("sv.ExecSQL \"SELECT a FROM t WHERE b = 1\"")},
      {"lone LF in a recordset block", Text({"<tlRS rs>", "SELECT 1\n,2", "</tlRS>"}),
       QStringLiteral("Set rs = sv.OpenRS (\"SELECT 1 ,2\")")},
  };
  clsTestSetParser parser;
  for (const ConvertCase& c : cases) EXPECT_EQ(parser.ConvertToVBStatement(c.line), c.statement) << c.what;
}

TEST(TestSetConversion, WholeScript) {
  clsTestSetParser parser;
  EXPECT_EQ(parser.ConvertToVBScript(QString()), QString());
  // The last line has no line break in the input but gets one in the output, as each converted
  // line does.
  EXPECT_EQ(parser.ConvertToVBScript(Text({"; c", "<svSQL>", "DROP TABLE t", "</svSQL>"}) + QStringLiteral("x = 1")),
            QStringLiteral("; c\r\nsv.ExecSQL \"DROP TABLE t\"\r\nx = 1\r\n"));
  EXPECT_EQ(parser.ConvertToVBScript(Text({"<tlSQL>", "DROP\nTABLE t\r", "</tlSQL>"})),
            QStringLiteral("sv.ExecSQL \"DROP TABLE t\"\r\n"));
  // An SQL block never closed is left out with the lines after it: the "End" it would have
  // swallowed is not run as SQL.
  EXPECT_EQ(parser.ConvertToVBScript(Text({"x = 1", "<svSQL>", "DELETE FROM t", "End", "y = 2"})),
            QStringLiteral("x = 1\r\n"));
}

// ---- Includes ----

struct IncludeFixture : ::testing::Test {
  // Tests fill this before expanding; a key that is missing yields an empty string, which is how a
  // set that does not exist looks to the expander.
  QHash<QString, QString> sets;  // "category:name" -> stored text
  RecordingMessageSink sink;
  MessageSink* old = nullptr;
  // Messages are recorded instead of shown, so a test can count them; the previous sink must go
  // back, since this one dies with the fixture.
  void SetUp() override { old = SetMessageSink(&sink); }
  void TearDown() override { SetMessageSink(old); }
  // Takes the text by value because the expander rewrites it in place, which leaves the case's own
  // text intact for the failure message.
  QString Expand(QString txt) {
    ExpandTestSetIncludes([this](const QString& c, const QString& n) { return sets.value(c + QLatin1Char(':') + n); }, txt);
    return txt;
  }
};

TEST_F(IncludeFixture, ArgumentsSectionsAndNesting) {
  // The placeholder is matched without case and with blanks around the number, while the indexes 0
  // and 33 lie outside the argument range and vanish. Only the lines between Start and End are
  // included, so the description block never reaches the result.
  sets[QStringLiteral("Lib:Greet")] = Text({"<description>", "x", "</description>", "Start", "Hi $param[1]$ and $PARAM[ 2]$!$param[0]$$param[33]$", "End"});
  // Swaps the two arguments on their way in: Outer(p|q) has its placeholders filled first, the
  // inner directive then reads Greet(q|p), and the result is "[Hi q and p!]".
  sets[QStringLiteral("Lib:Outer")] = Text({"Start", "[#include Lib:Greet($param[2]$|$param[1]$)#]", "End"});
  sets[QStringLiteral("Lib:Lower")] = Text({"start", "never", "end"});
  sets[QStringLiteral("Lib:Empty")] = Text({"Start", "End"});

  struct Case {
    const char* what;
    QString text;
    QString expanded;
  };
  // A directive ends at its own "#", so two of them can touch. Arguments do not carry over:
  // Greet(3) after Greet(1|2) leaves the second placeholder empty. A directive without its closing
  // part stays in the text and ends the expansion, while the ones before it have already been
  // replaced. Placeholders outside included text are not touched.
  const std::vector<Case> cases = {
      {"arguments", QStringLiteral("a #INCLUDE Lib:Greet(x|y)# b"), QStringLiteral("a Hi x and y! b")},
      {"twice", QStringLiteral("#include Lib:Greet(1|2)##include Lib:Greet(3)#"), QStringLiteral("Hi 1 and 2!Hi 3 and !")},
      {"arguments are cleared for each directive", QStringLiteral("#include Lib:Greet(1|2)# #include Lib:Greet()#"),
       QStringLiteral("Hi 1 and 2! Hi  and !")},
      {"nested, passing arguments on", QStringLiteral("#include Lib:Outer(p|q)#"), QStringLiteral("[Hi q and p!]")},
      {"missing set", QStringLiteral("<#include Lib:Nope(1)#>"), QStringLiteral("<>")},
      {"lower-case section words include nothing", QStringLiteral("#include Lib:Lower()#"), QString()},
      {"empty section", QStringLiteral("#include Lib:Empty()#."), QStringLiteral(".")},
      {"incomplete directive stops the rest", QStringLiteral("#include Lib:Greet(1)# then #include Lib:Greet(2"),
       QStringLiteral("Hi 1 and ! then #include Lib:Greet(2")},
      {"no directive", QStringLiteral("$param[1]$ stays"), QStringLiteral("$param[1]$ stays")},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.expanded) << c.what;
  // A missing set or an empty section is no error to the user; only the limits tested below raise
  // a message.
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(IncludeFixture, SelfIncludeStopsAtTheDepthLimitWithOneMessage) {
  sets[QStringLiteral("A:Self")] = Text({"Start", "x#include A:Self()#", "End"});
  sets[QStringLiteral("A:Twice")] = Text({"Start", "#include A:Twice()##include A:Twice()#", "End"});
  // Each level contributes one "x" before it includes itself, so the length of the result is the
  // number of levels that were expanded.
  EXPECT_EQ(Expand(QStringLiteral("#include A:Self()#")), QString(kMaxIncludeDepth, QLatin1Char('x')));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_TRUE(sink.calls[0].prompt.contains(QStringLiteral("A:Self")));
  // Doubling at every level still ends (2^16 empty pieces).
  sink.calls.clear();
  EXPECT_EQ(Expand(QStringLiteral("#include A:Twice()#")), QString());
  // Many branches reach the depth limit, but they share one message; otherwise the user would have
  // to close thousands.
  EXPECT_EQ(sink.calls.size(), 1u);
}

TEST_F(IncludeFixture, GrowthStopsAtItsBound) {
  const qsizetype mb = 1 << 20;
  // Each expansion adds a little over a million characters and two more directives, so the size
  // bound is met long before the depth limit could end it.
  sets[QStringLiteral("A:Big")] = QStringLiteral("Start\r\n") + QString(mb, QLatin1Char('y')) +
                                  QStringLiteral("#include A:Big()##include A:Big()#\r\nEnd\r\n");
  const QString t = Expand(QStringLiteral("#include A:Big()#"));
  // The bound is checked between pieces, so the result may miss it by about one piece; two
  // megabytes either way leave room for that and still catch an early or a late stop.
  EXPECT_LE(t.size(), kMaxExpandedChars + 2 * mb);
  EXPECT_GE(t.size(), kMaxExpandedChars - 2 * mb);
  EXPECT_EQ(sink.calls.size(), 1u);
}

TEST_F(IncludeFixture, FanOutStopsAtTheDirectiveBound) {
  // With three directives a level the number of pieces triples each time, to 3^16 or about 43
  // million at a depth of 16. Neither the depth limit nor the size bound ends this soon enough, so
  // the directives themselves are counted.
  sets[QStringLiteral("A:Three")] = Text({"Start", "x#include A:Three()##include A:Three()##include A:Three()#", "End"});
  QElapsedTimer timer;
  timer.start();
  const QString t = Expand(QStringLiteral("#include A:Three()#"));
  // One "x" for each directive expanded makes the length the exact count; the directives beyond
  // the bound leave no text behind.
  EXPECT_EQ(t, QString(kMaxIncludeDirectives, QLatin1Char('x')));
  EXPECT_EQ(sink.calls.size(), 1u);
  EXPECT_LT(timer.elapsed(), 5000);
}

TEST(TestSetIncludes, CodeSectionAndPlaceholders) {
  // Only the first section counts, and its lines are joined without a line break at the end. An
  // "End" before the first "Start" is passed over, and a "Start" without an "End" gives nothing. A
  // line that begins with "End", such as "End If", closes the section too.
  EXPECT_EQ(CodeSection(Text({"x", "Start", "a", "b", "End", "Start", "c", "End"})), QStringLiteral("a\r\nb"));
  EXPECT_EQ(CodeSection(Text({"Start", "If x Then", "End If", "End"})), QStringLiteral("If x Then"));
  EXPECT_EQ(CodeSection(Text({"End", "Start", "a", "End"})), QStringLiteral("a"));
  EXPECT_EQ(CodeSection(Text({"Start", "a"})), QString());

  // The arguments live in a shared list with one entry more than the maximum, because they are
  // numbered from 1 and entry 0 stays unused.
  IncludeArgs = QStringList(kMaxIncludeArgs + 1, QString());
  // The argument looks like a placeholder itself. It must come out as it is: replacing it again
  // would never end.
  IncludeArgs[1] = QStringLiteral("$param[1]$");
  IncludeArgs[32] = QStringLiteral("last");
  // An empty or non-numeric index is replaced by nothing, whereas a placeholder without its
  // closing part is ordinary text and stays.
  QString t = QStringLiteral("$param[1]$|$param[32]$|$param[]$|$param[x]$|$param[1");
  SubstituteIncludeArgs(t);
  EXPECT_EQ(t, QStringLiteral("$param[1]$|last|||$param[1"));
}

}  // namespace
