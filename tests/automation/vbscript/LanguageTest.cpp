// The script language: each statement kind, scoping, ByRef/ByVal, error handling with line and
// column, and the built-in functions against VBScript's documented results.

#include "automation/vbscript/Engine.h"
#include "automation/vbscript/Lexer.h"
#include "shared/Log.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <atomic>
#include <string>

#include "support/SessionLocale.h"

using namespace tl;
using namespace tl::vbs;

namespace {

// Runs the script, then returns TypeName(r) & ":" & the text of r (arrays joined by "|"), or
// "error N: description" when the script failed.
std::string Run(const QString& script) {
  // A fresh engine for each script, so no global variable or procedure of one case can change the
  // result of the next.
  Engine e;
  // A script that does not compile and one that fails while running both end here. The cases of
  // ErrorHandling that expect "error N: ..." match this text in full, description included.
  if (!e.ExecuteStatement(script))
    return QStringLiteral("error %1: %2").arg(e.Error().number).arg(e.Error().description).toStdString();
  // Rtext is a script function, so the script passed in must contain kHelpers; without it this
  // expression names an unknown procedure and fails. An r that was never assigned gives "Empty:",
  // since CStr of Empty is an empty text.
  const auto v = e.Eval(QStringLiteral("TypeName(r) & \":\" & Rtext(r)"));
  // Eval answers an optional, empty when the expression fails. The line below then reports a
  // different prefix, so a failure while reading r is not mistaken for a failure of the script
  // itself.
  if (v) return v->ToString().toStdString();
  return QStringLiteral("eval error %1: %2").arg(e.Error().number).arg(e.Error().description).toStdString();
}

// The text for an en_US session or for a decimal-comma one.
QString s_(const char* session, const char* point, const char* comma) {
  // Only "en_US" picks the point form; every other session name gets the comma form. A session
  // that uses a point but is not en_US would need its own branch here.
  return QString::fromUtf8(std::string(session) == "en_US" ? point : comma);
}

// Every script gets this helper appended: the text of a value, arrays joined by "|".
const QString kHelpers = QStringLiteral(
    "\nFunction Rtext(v)\n"
    "  If IsArray(v) Then\n"
    "    Dim i, s\n"
    "    For i = LBound(v) To UBound(v)\n"
    "      If i > LBound(v) Then s = s & \"|\"\n"
    "      s = s & Rtext(v(i))\n"
    "    Next\n"
    "    Rtext = s\n"
    "  ElseIf IsObject(v) Then\n"
    "    Rtext = \"<object>\"\n"
    "  ElseIf IsNull(v) Then\n"
    "    Rtext = \"<null>\"\n"
    "  Else\n"
    "    Rtext = CStr(v)\n"
    "  End If\n"
    "End Function\n");

// One script and the text that Run must give for it, which is the type name, a colon and the
// value: r = 32767 + 1 gives "Long:32768". The type is part of the check, so a right value of the
// wrong type fails.
struct Case {
  const char* script;
  const char* expected;
};

// The expected texts are an English session's: CStr writes a number in the session's form.
void CheckAll(const std::vector<Case>& cases) {
  // Must stay in scope for the whole loop, because Rtext calls CStr, and CStr writes the decimal
  // separator of the session that is current when the script runs.
  tltest::SessionLocale english("en_US");
  for (const Case& c : cases) {
    const QString script = kHelpers + QString::fromUtf8(c.script);
    // EXPECT, not ASSERT: a failing case is reported with its script and the remaining ones still
    // run.
    EXPECT_EQ(Run(script), c.expected) << c.script;
  }
}

}  // namespace

// Covers precedence, grouping and result types. Power binds tighter than the minus sign, so -2 ^ 2
// is -(2 ^ 2) = -4, and it groups from the left, so 2 ^ 3 ^ 2 is 8 ^ 2 = 64. Comparison comes
// before Not, so Not 1 = 2 is Not (1 = 2). The plus sign binds tighter than &, so 1 & 2 + 3 is "1"
// & 5 = "15".
TEST(VbScriptLanguage, ExpressionsAndOperators) {
  // A result too large for its type widens instead of failing: Integer to Long past 32767, Long to
  // Double past 2147483647. Mod rounds its operands to whole numbers first, so 7.5 Mod 2 is 8 Mod
  // 2 = 0. Null passes through arithmetic and comparison, but & treats it as empty text, and And
  // with False or Or with True is decided without knowing it.
  CheckAll({
      {"r = 1 + 2", "Integer:3"},
      {"r = 32767 + 1", "Long:32768"},
      {"r = 2147483647 + 1", "Double:2147483648"},
      {"r = -2 ^ 2", "Double:-4"},
      {"r = 2 ^ 3 ^ 2", "Double:64"},
      {"r = 2 + 3 * 4", "Integer:14"},
      {"r = 7 \\ 2", "Integer:3"},
      {"r = 7 / 2", "Double:3.5"},
      {"r = 7 Mod 3", "Integer:1"},
      {"r = -7 Mod 3", "Integer:-1"},
      {"r = 7.5 Mod 2", "Long:0"},
      {"r = 5 \\ 2 * 2", "Integer:1"},  // * before \: 5 \ 4
      {"r = 10 Mod 4 + 1", "Integer:3"},
      {"r = \"a\" & 1 & True", "String:a1True"},
      {"r = \"1\" + 2", "Double:3"},
      {"r = \"ab\" + \"cd\"", "String:abcd"},
      {"r = 1 & 2 + 3", "String:15"},
      {"r = 3 > 2", "Boolean:True"},
      {"r = \"abc\" < \"abd\"", "Boolean:True"},
      {"r = \"B\" = \"b\"", "Boolean:False"},
      {"r = Not 1 = 2", "Boolean:True"},
      {"r = Not 0", "Integer:-1"},
      {"r = 6 And 3", "Integer:2"},
      {"r = 6 Or 3", "Integer:7"},
      {"r = 6 Xor 3", "Integer:5"},
      {"r = True And False Or True", "Boolean:True"},
      {"r = False Imp True", "Boolean:True"},
      {"r = True Eqv False", "Boolean:False"},
      {"r = Null + 1", "Null:<null>"},
      {"r = Null & \"x\"", "String:x"},
      {"r = Null = Null", "Null:<null>"},
      {"r = Null And False", "Boolean:False"},
      {"r = Null Or True", "Boolean:True"},
      {"r = Empty + 1", "Integer:1"},
      {"r = Empty & \"x\"", "String:x"},
      {"r = #2024-03-05# + 1", "Date:2024-03-06"},
      {"r = #2024-03-05# - #2024-03-01#", "Double:4"},
      {"r = #1/15/2020 10:30:00 AM#", "Date:2020-01-15 10:30:00"},
      {"r = &HFF", "Integer:255"},
      {"r = &HFFFF", "Integer:-1"},
      {"r = 1.5E3", "Double:1500"},
      {"r = .5 + 1", "Double:1.5"},
      {"r = -32768", "Integer:-32768"},
      {"Dim a : Set a = Nothing : r = a Is Nothing", "Boolean:True"},
      {"r = 1 + _\n  2", "Integer:3"},
      {"r = \"say \"\"hi\"\"\"", "String:say \"hi\""},
  });
}

// The loop variable is an ordinary variable: after For i = 1 To 3 it holds 4, the first value past
// the end, and a body may change it. In the case giving "246" the body raises 1 to 2, the step
// makes 3, the body 4, the step 5, the body 6, and 7 ends the loop.
TEST(VbScriptLanguage, Statements) {
  // On a single-line If, everything after Then belongs to the condition, colons included, so the
  // False case leaves r Empty. Array bounds are the highest index, so Dim a(3) has four elements
  // and joins as "1|||4". ReDim without Preserve empties the array, Preserve keeps the elements,
  // and assigning an array copies it, so changing b leaves a as it was.
  CheckAll({
      {"Dim x\nx = 5\nIf x > 3 Then\n r = \"big\"\nElseIf x > 1 Then\n r = \"mid\"\nElse\n r = \"small\"\nEnd If",
       "String:big"},
      {"x = 2\nIf x > 3 Then\n r = \"big\"\nElseIf x > 1 Then\n r = \"mid\"\nElse\n r = \"small\"\nEnd If", "String:mid"},
      {"x = 0 : If x Then r = 1 Else r = 2", "Integer:2"},
      {"If True Then r = 1 : r = r + 1", "Integer:2"},
      {"If False Then r = 1 : r = r + 1", "Empty:"},
      {"For i = 1 To 10 : r = r + i : Next", "Integer:55"},
      {"For i = 10 To 1 Step -2 : r = r & i & \",\" : Next", "String:10,8,6,4,2,"},
      {"For i = 1 To 3 : Next : r = i", "Integer:4"},
      {"For i = 0.5 To 2 Step 0.5 : r = r + i : Next", "Double:5"},
      {"For i = 1 To 0 : r = \"ran\" : Next", "Empty:"},
      {"For i = 1 To 10\n If i = 4 Then Exit For\n r = i\nNext", "Integer:3"},
      {"For i = 1 To 5 : i = i + 1 : r = r & i : Next", "String:246"},
      {"For Each v In Array(1, 2, 3) : r = r + v : Next", "Integer:6"},
      {"Do While r < 5 : r = r + 1 : Loop", "Integer:5"},
      {"Do Until r >= 5 : r = r + 2 : Loop", "Integer:6"},
      {"r = 10\nDo\n r = r + 1\nLoop While r < 5", "Integer:11"},
      {"Do\n r = r + 1\n If r = 7 Then Exit Do\nLoop", "Integer:7"},
      {"Do : r = r + 1 : Loop Until r = 3", "Integer:3"},
      {"While r < 4\n r = r + 1\nWend", "Integer:4"},
      {"x = 3\nSelect Case x\n Case 1, 2\n r = \"low\"\n Case 3 To 5\n r = \"mid\"\n Case Else\n r = \"high\"\nEnd Select",
       "String:mid"},
      {"x = 9\nSelect Case x\n Case Is < 5\n r = \"low\"\n Case Is >= 9\n r = \"nine+\"\nEnd Select", "String:nine+"},
      {"x = \"b\"\nSelect Case x\n Case \"a\"\n r = 1\n Case Else\n r = 2\nEnd Select", "Integer:2"},
      {"Dim a(3)\na(0) = 1 : a(3) = 4\nr = a", "Variant():1|||4"},
      {"Dim a()\nReDim a(2)\na(2) = \"x\"\nReDim Preserve a(4)\na(4) = \"y\"\nr = a", "Variant():||x||y"},
      {"ReDim a(1)\na(0) = 5\nReDim a(1)\nr = a", "Variant():|"},
      {"Dim m(2, 3)\nm(1, 2) = 7\nr = m(1, 2) & \",\" & UBound(m, 1) & \",\" & UBound(m, 2)", "String:7,2,3"},
      {"Dim m(1, 1)\nm(0, 1) = 1\nReDim Preserve m(1, 3)\nm(1, 3) = 2\nr = m(0, 1) + m(1, 3)", "Integer:3"},
      {"a = Array(1, 2)\nErase a\nr = IsArray(a)", "Boolean:True"},
      {"a = Array(1, 2)\nb = a\nb(0) = 9\nr = a(0)", "Integer:1"},
      {"Const Big = 10, Name = \"n\"\nr = Big & Name", "String:10n"},
      {"r = 1 ' a comment\nRem another\nr = r + 1", "Integer:2"},
      {"Set e = Err\nWith e\n .Number = 5\n r = .Number\nEnd With", "Long:5"},
      {"s = \"\"\nFor i = 1 To 3 : s = s & i & \"-\" : Next : r = s", "String:1-2-3-"},
      {"s = \"ab\"\ns = s & s\nr = s", "String:abab"},
  });
}

// Parameters are ByRef unless marked ByVal, and parentheses around a sole argument turn it into a
// value: Inc a changes a, Inc (a) does not, while Call Inc(a) does because those parentheses
// belong to the call. Fact(10) also shows widening in recursion: 7! = 5040 is still an Integer, 8!
// = 40320 needs a Long.
TEST(VbScriptLanguage, ProceduresScopingAndByRef) {
  // A name assigned inside a procedure without a declaration becomes local unless a global of that
  // name exists. That is why the ReadGlobal case declares r with Dim first and yields 3, while
  // WriteLocal leaves the global r Empty. A function that never assigns its own name returns
  // Empty, which the Counter case sees through TypeName.
  CheckAll({
      {"Function Sq(x)\n Sq = x * x\nEnd Function\nr = Sq(7)", "Integer:49"},
      {"r = Twice(4)\nFunction Twice(n) : Twice = n * 2 : End Function", "Integer:8"},
      {"Function Fact(n)\n If n <= 1 Then\n Fact = 1\n Else\n Fact = n * Fact(n - 1)\n End If\nEnd Function\nr = Fact(10)",
       "Long:3628800"},
      {"Sub Inc(x) : x = x + 1 : End Sub\nDim a : a = 1\nInc a\nr = a", "Integer:2"},
      {"Sub Inc(ByVal x) : x = x + 1 : End Sub\nDim a : a = 1\nInc a\nr = a", "Integer:1"},
      {"Sub Inc(x) : x = x + 1 : End Sub\nDim a : a = 1\nInc (a)\nr = a", "Integer:1"},
      {"Sub Inc(x) : x = x + 1 : End Sub\nDim a : a = 1\nCall Inc(a)\nr = a", "Integer:2"},
      {"Sub Add(x, y) : x = x + y : End Sub\nDim a : a = 1\nAdd a, 5\nr = a", "Integer:6"},
      {"Sub Swap(a, b)\n Dim t : t = a : a = b : b = t\nEnd Sub\nx = 1 : y = 2\nSwap x, y\nr = x & y", "String:21"},
      {"Dim g : g = 1\nSub SetG : g = 5 : End Sub\nSetG\nr = g", "Integer:5"},
      {"Dim g : g = 1\nSub Shadow\n Dim g : g = 5\nEnd Sub\nShadow\nr = g", "Integer:1"},
      {"Sub Local : tmp = 5 : End Sub\nLocal\nr = IsEmpty(tmp)", "Boolean:True"},
      {"Dim r\nx = 3\nSub ReadGlobal : r = x : End Sub\nReadGlobal", "Integer:3"},
      {"x = 3\nSub WriteLocal : r = x : End Sub\nWriteLocal", "Empty:"},
      {"Dim r\nSub Early(n)\n r = 1\n If n > 0 Then Exit Sub\n r = 2\nEnd Sub\nEarly 1", "Integer:1"},
      {"Function F(n)\n F = 1\n Exit Function\n F = 2\nEnd Function\nr = F(0)", "Integer:1"},
      {"Function Echo(a, b) : Echo = a & b : End Function\nr = Echo(\"x\", Echo(\"y\", \"z\"))", "String:xyz"},
      {"Sub Fill(arr) : arr(0) = 42 : End Sub\nDim a(1)\nFill a\nr = a(0)", "Integer:42"},
      {"Function Nums() : Nums = Array(3, 4) : End Function\nr = Nums()(1)", "Integer:4"},
      {"Function Sum(a)\n Dim i\n For Each i In a : Sum = Sum + i : Next\nEnd Function\nr = Sum(Array(1, 2, 3))",
       "Integer:6"},
      {"Function Counter()\n Static0 = 1\nEnd Function\nr = TypeName(Counter())", "String:Empty"},
  });
}

// Resume Next holds for the procedure that states it. Bad has none, so the division ends Bad at
// once, and its caller goes on with the statement after the call, giving "after 11". Careful has
// its own and goes on inside. On Error GoTo 0 also resets Err, so the number read afterwards is 0.
TEST(VbScriptLanguage, ErrorHandling) {
  // Run adds no error handling of its own, so a case without On Error shows the error that ended
  // the script. The numbers from 1000 up in these cases come from text that does not parse, such
  // as a missing End If, and the lower ones from statements that failed while running.
  CheckAll({
      {"On Error Resume Next\nx = 1 / 0\nr = Err.Number & \":\" & Err.Description", "String:11:Division by zero"},
      {"On Error Resume Next\nx = 1 / 0\nr = \"went on\"", "String:went on"},
      {"On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nr = Err.Number", "Long:0"},
      {"On Error Resume Next\nErr.Raise 1000, \"Me\", \"custom\"\nr = Err.Number & Err.Source & Err.Description",
       "String:1000Mecustom"},
      {"On Error Resume Next\nErr.Raise 13\nr = Err.Description", "String:Type mismatch"},
      {"On Error Resume Next\nx = CInt(\"abc\")\nr = Err.Number", "Long:13"},
      {"On Error Resume Next\nErr.Raise 5\nErr.Clear\nr = Err.Number", "Long:0"},
      {"Sub Bad : x = 1 / 0 : r = \"not here\" : End Sub\nOn Error Resume Next\nBad\nr = r & \"after \" & Err.Number",
       "String:after 11"},
      {"Dim r\nSub Careful\n On Error Resume Next\n x = 1 / 0\n r = \"inside\"\nEnd Sub\nCareful", "String:inside"},
      {"x = 1 / 0", "error 11: Division by zero"},
      {"Dim a(2)\nr = a(5)", "error 9: Subscript out of range"},
      {"r = CLng(\"x\")", "error 13: Type mismatch"},
      {"r = CInt(40000)", "error 6: Overflow"},
      {"Option Explicit\nDim a\nb = 1", "error 500: Variable is undefined: 'b'"},
      {"EndScript", "error 13: Type mismatch: 'EndScript'"},
      {"r = Nope(1)", "error 13: Type mismatch: 'Nope'"},
      {"Sub S(a) : End Sub\nS 1, 2", "error 450: Wrong number of arguments or invalid property assignment: 'S'"},
      {"r = Left(\"abc\")", "error 450: Wrong number of arguments or invalid property assignment: 'Left'"},
      {"Const C = 1\nC = 2", "error 501: Illegal assignment: 'C'"},
      {"x = 1\nx.Foo", "error 424: Object required: 'x'"},
      {"Set x = 5", "error 424: Object required: 'x'"},
      {"If x Then", "error 1014: Expected 'End If'"},
      {"r = \"abc", "error 1033: Unterminated string constant"},
      {"For i = 1 To 3\nr = i", "error 1020: Expected 'Next'"},
      {"r = (1 + 2", "error 1006: Expected ')'"},
      {"Exit Do", "error 1039: Invalid 'exit' statement"},
  });
}

// Each failing run replaces what Error() answers, so the checks must directly follow the run they
// belong to.
TEST(VbScriptLanguage, ErrorsCarryLineColumnAndSourceText) {
  // One engine serves all the texts below, so every line number checked here must count from the
  // start of its own text, not from the first text the engine was given.
  Engine e;
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("x = 1\ny = 2\n  z = x / 0\n")));
  EXPECT_EQ(e.Error().number, 11);
  EXPECT_EQ(e.Error().line, 3);
  // Lines and columns count from 1, and the column is where the failing statement starts, not
  // where the division stands: two blanks, then z in column 3. The source text keeps those blanks,
  // so the column can be applied to it directly.
  EXPECT_EQ(e.Error().column, 3);
  EXPECT_EQ(e.Error().text, QStringLiteral("  z = x / 0"));

  // An error inside a procedure points at the procedure's line.
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("Sub Boom\n  Err.Raise 7\nEnd Sub\nBoom\n")));
  EXPECT_EQ(e.Error().number, 7);
  EXPECT_EQ(e.Error().line, 2);

  // A compile error points at the token.
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("x = 1\nx = (2 +\n")));
  // The expression breaks off after the plus sign, so what is missing is an operand; the open
  // parenthesis is not what gets reported.
  EXPECT_EQ(e.Error().number, 1023);
  EXPECT_EQ(e.Error().line, 2);
  // The source is how a caller can tell a text that did not compile from a script that failed
  // while running.
  EXPECT_EQ(e.Error().source, kCompileErrorSource);

  // Line continuation keeps physical line numbers.
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("x = 1 + _\n  2\ny = Nothing + 1\n")));
  EXPECT_EQ(e.Error().line, 3);
}

// Each kind of unbounded nesting must end in error 28, out of stack space, and not exhaust the
// native stack. The same engine takes every text in turn, so it also has to stay usable after each
// failure.
TEST(VbScriptLanguage, LimitsStopRunawayScripts) {
  Engine e;
  // Deep calls itself with no end condition, so only the engine's limit on call depth stops it.
  // The check on the description below makes sure the error names the procedure.
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("Function Deep(n) : Deep = Deep(n + 1) : End Function\nx = Deep(0)\n")));
  EXPECT_EQ(e.Error().number, 28);
  EXPECT_TRUE(e.Error().description.contains(QStringLiteral("Deep")));

  // Nested blocks, 300 deep and correctly closed, so the depth is the only thing that can be
  // refused here.
  QString nested;
  for (int i = 0; i < 300; ++i) nested += QStringLiteral("If True Then\n");
  for (int i = 0; i < 300; ++i) nested += QStringLiteral("End If\n");
  EXPECT_FALSE(e.ExecuteStatement(nested));
  EXPECT_EQ(e.Error().number, 28);

  // The same for parentheses: 500 opened and 500 closed, a valid expression apart from its depth.
  QString parens = QStringLiteral("x = ") + QString(500, QLatin1Char('(')) + QStringLiteral("1") + QString(500, QLatin1Char(')'));
  EXPECT_FALSE(e.ExecuteStatement(parens));
  EXPECT_EQ(e.Error().number, 28);

  // A long sum has no parentheses, yet addition groups from the left, so each further term wraps
  // the whole sum before it: ((1 + 1) + 1) + 1 and so on, 5000 levels here.
  QString sum = QStringLiteral("x = 1");
  for (int i = 0; i < 5000; ++i) sum += QStringLiteral(" + 1");
  EXPECT_FALSE(e.ExecuteStatement(sum));
  EXPECT_EQ(e.Error().number, 28);

  // The stop flag ends an endless loop, past On Error Resume Next.
  std::atomic<bool> stop{false};
  // Counts the calls of the poll function, so the test can tell how soon the engine reacts to the
  // flag.
  int polls = 0;
  // The engine gets the address, not the value, so a change made while the script runs reaches it.
  e.SetStopFlag(&stop);
  // The engine calls this from within the running script. The third call raises the flag, which
  // makes the test end after a fixed number of polls and not after some time.
  e.SetPoll([&] {
    if (++polls == 3) stop = true;
  });
  // The loop has no exit of its own, so this returns only if the flag is honoured. Resume Next
  // would carry an ordinary error on to the next statement, which here would mean looping forever.
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("On Error Resume Next\nDo\n  x = x + 1\nLoop\n")));
  EXPECT_EQ(e.Error().number, 18);
  // Exactly three: once the flag is up the script ends before the engine polls again.
  EXPECT_EQ(polls, 3);
}

// Rounding sends ties to the even digit, judged on the decimal digits as written: Round(2.5) is 2,
// Round(3.5) is 4, Round(2.345, 2) is 2.34 and Round(2.675, 2) is 2.68. Int goes down and Fix goes
// towards zero, so -2.5 gives -3 and -2. InStr counts from the start of the text even when the
// search begins later, while Replace with a start position drops what lies before it.
TEST(VbScriptLanguage, BuiltinFunctions) {
  // Date parts out of range carry over: month 14 of 2024 is February 2025, and day 0 of March is
  // the last day of February. DateAdd instead stops at the end of a shorter month, so January 31
  // plus one month is February 29. DateDiff counts boundaries crossed, not time passed: December
  // 31 to January 1 is one year, and Saturday to Sunday is one week.
  CheckAll({
      {"r = Len(\"hello\")", "Long:5"},
      {"r = Len(Null)", "Null:<null>"},
      {"r = Left(\"hello\", 2) & Right(\"hello\", 3) & Mid(\"hello\", 2, 2) & Mid(\"hello\", 4)", "String:helloello"},
      {"r = UCase(\"aBc\") & LCase(\"DeF\")", "String:ABCdef"},
      {"r = \"[\" & Trim(\"  a b  \") & \"][\" & LTrim(\"  a \") & \"][\" & RTrim(\" a  \") & \"]\"", "String:[a b][a ][ a]"},
      {"r = InStr(\"abcabc\", \"c\")", "Long:3"},
      {"r = InStr(4, \"abcabc\", \"c\")", "Long:6"},
      {"r = InStr(1, \"ABC\", \"b\", 1)", "Long:2"},
      {"r = InStr(\"abc\", \"\")", "Long:1"},
      {"r = InStrRev(\"abcabc\", \"b\")", "Long:5"},
      {"r = Replace(\"a-b-c\", \"-\", \"+\")", "String:a+b+c"},
      {"r = Replace(\"a-b-c\", \"-\", \"+\", 1, 1)", "String:a+b-c"},
      {"r = Replace(\"a-b-c\", \"-\", \"+\", 3)", "String:b+c"},
      {"r = Replace(\"aAa\", \"a\", \"x\", 1, -1, 1)", "String:xxx"},
      {"r = Split(\"a,b,,c\", \",\")", "Variant():a|b||c"},
      {"r = UBound(Split(\"\", \",\"))", "Long:-1"},
      {"r = Split(\"a b c\", \" \", 2)", "Variant():a|b c"},
      {"r = Join(Array(\"x\", 1, True), \"-\")", "String:x-1-True"},
      {"r = Filter(Array(\"apple\", \"pear\", \"grape\"), \"ap\")", "Variant():apple|grape"},
      {"r = StrComp(\"a\", \"B\") & StrComp(\"a\", \"A\", 1) & StrComp(\"b\", \"a\")", "String:101"},
      {"r = Space(3) & \"|\" & String(3, \"xy\") & String(2, 65)", "String:   |xxxAA"},
      {"r = StrReverse(\"abc\")", "String:cba"},
      {"r = Asc(\"A\") & \",\" & Chr(66) & \",\" & AscW(ChrW(8364))", "String:65,B,8364"},
      {"r = Hex(255) & \",\" & Hex(-1) & \",\" & Oct(8)", "String:FF,FFFF,10"},
      {"r = Round(2.5) & \",\" & Round(3.5) & \",\" & Round(-2.5) & \",\" & Round(2.345, 2)", "String:2,4,-2,2.34"},
      {"r = Round(2.675, 2)", "Double:2.68"},
      {"r = CInt(2.5) & \",\" & CInt(3.5) & \",\" & CLng(-4.5)", "String:2,4,-4"},
      {"r = Int(-2.5) & \",\" & Fix(-2.5) & \",\" & Int(2.7)", "String:-3,-2,2"},
      {"r = Abs(-3) & \",\" & Sgn(-7) & \",\" & Sgn(0) & \",\" & Sqr(16)", "String:3,-1,0,4"},
      {"r = Abs(-32768)", "Long:32768"},
      {"r = Exp(0) + Log(1)", "Double:1"},
      {"r = CBool(\"true\") & CBool(0) & CBool(\"1\")", "String:TrueFalseTrue"},
      {"r = CDbl(\"1.5\") + CSng(1)", "Double:2.5"},
      {"r = CStr(1.5) & CStr(True) & CStr(#2024-01-02#)", "String:1.5True2024-01-02"},
      {"r = CCur(1.23456)", "Currency:1.2346"},
      {"r = CByte(255)", "Byte:255"},
      {"r = CDate(\"2024-02-29\") + 1", "Date:2024-03-01"},
      {"r = IsNumeric(\"12.5\") & IsNumeric(\"x\") & IsNumeric(Empty) & IsNumeric(Null)", "String:TrueFalseTrueFalse"},
      {"r = IsDate(\"2024-01-05\") & IsDate(\"nope\") & IsEmpty(x) & IsNull(Null) & IsArray(Array())",
       "String:TrueFalseTrueTrueTrue"},
      {"r = TypeName(1) & TypeName(100000) & TypeName(1.5) & TypeName(\"\") & TypeName(Null) & TypeName(Nothing)",
       "String:IntegerLongDoubleStringNullNothing"},
      {"r = VarType(\"x\") & \",\" & VarType(Array()) & \",\" & VarType(Empty)", "String:8,8204,0"},
      {"r = LBound(Array(1)) & UBound(Array(1, 2, 3))", "String:02"},
      {"r = Year(#2024-03-05#) & \"-\" & Month(#2024-03-05#) & \"-\" & Day(#2024-03-05#)", "String:2024-3-5"},
      {"r = Hour(#2024-03-05 18:07:09#) & \":\" & Minute(#2024-03-05 18:07:09#) & \":\" & Second(#2024-03-05 18:07:09#)",
       "String:18:7:9"},
      {"r = Weekday(#2024-03-05#) & \",\" & Weekday(#2024-03-05#, vbMonday)", "String:3,2"},
      {"r = WeekdayName(1) & \",\" & WeekdayName(2, True) & \",\" & MonthName(12) & \",\" & MonthName(1, True)",
       "String:Sunday,Mon,December,Jan"},
      {"r = DateSerial(2024, 14, 1)", "Date:2025-02-01"},
      {"r = DateSerial(2024, 3, 0)", "Date:2024-02-29"},
      {"r = TimeSerial(25, 0, 0)", "Date:1899-12-31 01:00:00"},
      {"r = DateAdd(\"m\", 1, #2024-01-31#)", "Date:2024-02-29"},
      {"r = DateAdd(\"yyyy\", -1, #2024-02-29#)", "Date:2023-02-28"},
      {"r = DateAdd(\"d\", 10, #2024-12-25#)", "Date:2025-01-04"},
      {"r = DateAdd(\"h\", 3, #2024-01-01 22:00:00#)", "Date:2024-01-02 01:00:00"},
      {"r = DateDiff(\"d\", #2024-01-01#, #2024-03-01#)", "Long:60"},
      {"r = DateDiff(\"m\", #2023-12-31#, #2024-01-01#)", "Long:1"},
      {"r = DateDiff(\"yyyy\", #2023-12-31#, #2024-01-01#)", "Long:1"},
      {"r = DateDiff(\"ww\", #2024-03-02#, #2024-03-03#)", "Long:1"},
      {"r = DateDiff(\"n\", #2024-01-01 10:00:00#, #2024-01-01 11:30:00#)", "Long:90"},
      {"r = DatePart(\"q\", #2024-08-15#) & DatePart(\"y\", #2024-02-01#)", "String:332"},
      {"r = DateValue(#2024-01-05 13:00:00#)", "Date:2024-01-05"},
      {"r = TimeValue(\"13:30:00\")", "Date:13:30:00"},
      {"r = FormatNumber(1234.567, 2)", "String:1,234.57"},
      {"r = FormatNumber(-5, 0, , -1)", "String:(5)"},
      {"r = FormatPercent(0.256, 1)", "String:25.6%"},
      {"r = FormatCurrency(3)", "String:$3.00"},
      {"r = Format(1234.5, \"#,##0.00\") & \"|\" & Format(#2024-03-05#, \"yyyy/mm/dd\")", "String:1,234.50|2024/03/05"},
      {"r = FormatDateTime(#2024-03-05 18:07:09#, vbShortDate)", "String:2024-03-05"},
      {"r = RGB(1, 2, 3)", "Long:197121"},
      {"r = Len(vbCrLf) & Len(vbTab) & vbOKCancel & vbYes", "String:2116"},
      {"y = Rnd(-1)\nRandomize 1\nx = Rnd\ny = Rnd(-1)\nRandomize 1\nr = (x = Rnd) And x >= 0 And x < 1", "Boolean:True"},
      {"r = Rnd(-1) = Rnd(-1)", "Boolean:True"},
  });
}

// CDbl, CCur, IsNumeric and a text in arithmetic read the number as the user writes it: the
// locale's grouping separator, decimal separator and currency symbol; the plain form with a point
// reads in every locale.
TEST(VbScriptLanguage, ConversionsReadTheUsersNumberForm) {
  // The expected text depends on the locale twice: it decides how the script's text is read, and
  // how CStr in Rtext writes the number back. So "1.234,5" read in German comes back as "1234,5".
  struct LocaleCase {
    const char* locale;
    const char* script;
    const char* expected;
  } cases[] = {
      {"en_GB", "r = CDbl(\"1,234.5\")", "Double:1234.5"},
      {"en_GB", "r = CDbl(\" -2,134.55 \")", "Double:-2134.55"},
      {"en_GB", "r = CCur(\"\u00a31,234.50\")", "Currency:1234.5"},
      {"en_GB", "r = CDbl(\"-\u00a35\")", "Double:-5"},
      {"en_GB", "r = IsNumeric(\"2,134.55\") & IsNumeric(\"\u00a37\") & IsNumeric(\"1,\") & IsNumeric(\",5\") & IsNumeric(\"1,5\")",
       "String:TrueTrueFalseFalseFalse"},
      {"en_GB", "r = \"1,000\" + 1", "Double:1001"},
      {"en_GB", "r = CDbl(\"1.5\")", "Double:1.5"},
      {"en_GB", "r = CDbl(\"$5\")", "error 13: Type mismatch"},
      {"en_US", "r = CCur(\"$1,234.50\")", "Currency:1234.5"},
      // Written back by CStr in the German session's form.
      {"de_DE", "r = CDbl(\"1.234,5\")", "Double:1234,5"},
      {"de_DE", "r = CDbl(\"2.5\")", "Double:2,5"},
  };
  // A default-constructed QLocale is a copy of the current default, so this has to be taken before
  // the loop sets another one.
  const QLocale saved;
  for (const LocaleCase& c : cases) {
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    // The leading :: is needed: inside a test body the plain name Run finds the member of
    // testing::Test first, which is private and takes no script. CheckAll is a free function and
    // can call it without.
    EXPECT_EQ(::Run(kHelpers + QString::fromUtf8(c.script)), c.expected) << c.locale << ": " << c.script;
  }
  // The default locale belongs to the whole process, so later tests would otherwise run in German.
  // The loop uses EXPECT only, so a failing case does not leave the function before this line.
  QLocale::setDefault(saved);
}

// The conversions, IsNumeric, arithmetic and comparisons read a text as a person's number, one
// reading per session (German "1.465" is 1465, as a German grid writes it); a radix text as VB
// reads it. Variant's own readers, which stored values and the program's members use, stay in
// machine form (PersonTextTest).
TEST(VbScriptLanguage, ConversionsReadAPersonsNumberOneWayPerSession) {
  // One expression with its result in three sessions. A text of "13" stands for a type mismatch,
  // so no case may have 13 as its genuine value.
  struct SessionCase {
    const char* expression;
    const char* en;  // en_US; "13": error 13, type mismatch
    const char* de;  // de_DE
    const char* fr;  // fr_FR
  } cases[] = {
      {"CDbl(\"1.465\")", "1.465", "1465", "1.465"},
      {"CDbl(\"1.465,24\")", "13", "1465.24", "13"},
      {"CDbl(\"1,465.24\")", "1465.24", "13", "13"},
      {"CDbl(\"1 465,24\")", "13", "13", "1465.24"},
      {"CDbl(\"1\u00a0465,24\")", "13", "13", "1465.24"},
      {"CDbl(\"2.5\")", "2.5", "2.5", "2.5"},
      // The program's own machine text with an exponent reads as meant in every session; a
      // grouped mantissa takes no exponent.
      {"CDbl(\"1.465E+20\") = 1.465E+20", "True", "True", "True"},
      {"CDbl(\"1.234E-05\") = 1.234E-05", "True", "True", "True"},
      {"CDbl(\"1.465E3\")", "1465", "1465", "1465"},
      {"CDbl(\"1,465E+20\")", "13", "1.465E+20", "1.465E+20"},
      {"CDbl(\"1.465,5E3\")", "13", "13", "13"},
      {"CCur(\"1.234,5678\")", "13", "1234.5678", "13"},
      {"CInt(\"2,5\")", "13", "2", "2"},
      {"CLng(\"1.234.567\")", "13", "1234567", "13"},
      {"CSng(\"0,125\")", "13", "0.125", "0.125"},
      {"CBool(\"0,0\")", "13", "False", "False"},
      {"IsNumeric(\"1.465,24\") & IsNumeric(\"1 465,24\") & IsNumeric(\"12,5,3\")", "FalseFalseFalse",
       "TrueFalseFalse", "FalseTrueFalse"},
      {"\"1.465\" + 1", "2.465", "1466", "2.465"},
      {"\"1.465\" = 1465", "False", "True", "False"},
      {"\"0,125\" * 8", "13", "1", "1"},
      {"Round(\"2,345\", 2)", "2345", "2.34", "2.34"},
      {"CDbl(\"&H10\") + CLng(\"&O17\")", "31", "31", "31"},
  };
  // Every expression runs in each session, which shows texts whose meaning shifts: "1.465" + 1 is
  // 2.465 in English and French, but 1466 in German, where the point groups thousands.
  for (const char* session : {"en_US", "de_DE", "fr_FR"}) {
    tltest::SessionLocale locale(session);
    // Without the locale in force the comparisons below would say nothing about it, so the test
    // stops here.
    ASSERT_TRUE(locale.valid()) << session;
    const std::string s = session;
    for (const SessionCase& c : cases) {
      const char* expected = s == "en_US" ? c.en : s == "de_DE" ? c.de : c.fr;
      Engine e;
      // A failing expression skips its assignment, and the last line then stores the error number
      // in r. The script itself thus always completes, and one lookup of r serves values and
      // errors alike. CInt("2,5") in German reads 2.5 and rounds to the even 2; in English it
      // leaves 13.
      ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("On Error Resume Next\nr = ") + QString::fromUtf8(c.expression) +
                                     QStringLiteral("\nIf Err.Number <> 0 Then r = Err.Number")))
          << session << ": " << c.expression;
      // Variant's ToString writes the plain form with a point in every session, so the German
      // column says 1465.24 and not 1465,24. Only the reading is under test here.
      EXPECT_EQ(e.Eval(QStringLiteral("r"))->ToString(), QString::fromUtf8(expected)) << session << ": " << c.expression;
    }
  }
}

// CStr, concatenation, appending to a text, the text functions and MsgBox write a number as the
// language does in the session: no trailing zeros, no grouping, the session's decimal separator.
TEST(VbScriptLanguage, ConversionsWriteTheSessionsNumberForm) {
  // Unlike the reading test, these scripts build the text themselves with CStr or &, so the
  // session's separator is already in r when it is fetched.
  struct SessionCase {
    const char* script;
    const char* en;  // en_US
    const char* de;  // de_DE
    const char* fr;  // fr_FR
  } cases[] = {
      {"r = CStr(6.0)", "6", "6", "6"},
      {"r = CStr(2.5)", "2.5", "2,5", "2,5"},
      {"r = CStr(1/4)", "0.25", "0,25", "0,25"},
      {"r = CStr(1/3)", "0.333333333333333", "0,333333333333333", "0,333333333333333"},
      {"r = CStr(-1234567.5)", "-1234567.5", "-1234567,5", "-1234567,5"},
      {"r = CStr(1.5E-07) & \"|\" & CStr(1E+15)", "1.5E-07|1E+15", "1,5E-07|1E+15", "1,5E-07|1E+15"},
      {"r = CStr(CSng(2.5)) & \"|\" & CStr(CCur(12.5)) & \"|\" & CStr(CLng(3))", "2.5|12.5|3", "2,5|12,5|3", "2,5|12,5|3"},
      {"r = 3 / 1 & \" rows imported\"", "3 rows imported", "3 rows imported", "3 rows imported"},
      {"r = \"Total: \" & 0.5", "Total: 0.5", "Total: 0,5", "Total: 0,5"},
      {"r = \"x\" : r = r & 2.5", "x2.5", "x2,5", "x2,5"},
      {"r = Len(2.5) & Left(0.75, 3) & Replace(1.5, 5, 9)", "30.71.9", "30,71,9", "30,71,9"},
      // What the session's form gives reads back as the same number.
      {"r = CDbl(CStr(2.5)) = 2.5", "True", "True", "True"},
  };
  for (const char* session : {"en_US", "de_DE", "fr_FR"}) {
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    for (const SessionCase& c : cases) {
      const std::string s = session;
      // The three columns match the three sessions of the loop; a fourth session would silently
      // use the French column.
      const char* expected = s == "en_US" ? c.en : s == "de_DE" ? c.de : c.fr;
      Engine e;
      // No Resume Next here: none of these conversions may fail, so any error stops the test and
      // shows its description's script.
      ASSERT_TRUE(e.ExecuteStatement(QString::fromUtf8(c.script))) << session << ": " << c.script;
      EXPECT_EQ(e.Eval(QStringLiteral("r"))->ToString(), QString::fromUtf8(expected)) << session << ": " << c.script;
    }
    RecordingMessageSink sink;
    // SetMessageSink answers the sink that was in place, which has to be kept in order to put it
    // back.
    MessageSink* old = SetMessageSink(&sink);
    Engine e;
    ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("MsgBox 2.5\nMsgBox 1 / 4 & \" done\"")));
    // Restored before the checks, because ASSERT_EQ leaves the function on failure and the sink is
    // a local object that must not stay registered after it is gone.
    SetMessageSink(old);
    // ASSERT guards the indexing below, which would read past the end if a message box were
    // missing.
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].prompt, s_(session, "2.5", "2,5")) << session;
    // Division comes before &, so the text joined is that of 0.25, written with the session's
    // separator.
    EXPECT_EQ(sink.calls[1].prompt, s_(session, "0.25 done", "0,25 done")) << session;
  }
}

// FormatNumber, FormatCurrency and FormatPercent write the session's decimal separator and
// grouping, as CStr writes its decimal separator: a German FormatNumber(1234.5, 2) is "1.234,50".
TEST(VbScriptLanguage, FormatNumberCurrencyAndPercentWriteTheSessionsForm) {
  // The dollar sign is the same in all three columns; only separators and grouping follow the
  // session. FormatNumber rounds ties away from zero, so 1234.5 without decimals is 1235, where
  // Round would go to the even 1234. A third argument of 0 drops the leading zero, a fourth of -1
  // writes negatives in parentheses, and a last one of 0 turns grouping off.
  struct SessionCase {
    const char* expression;
    const char* en;  // en_US
    const char* de;  // de_DE
    const char* fr;  // fr_FR (a narrow no-break space groups)
  } cases[] = {
      {"FormatNumber(1234.5, 2)", "1,234.50", "1.234,50", "1\u202f234,50"},
      {"FormatNumber(1234567.891)", "1,234,567.89", "1.234.567,89", "1\u202f234\u202f567,89"},
      {"FormatNumber(-1234.5, 1, , -1)", "(1,234.5)", "(1.234,5)", "(1\u202f234,5)"},
      {"FormatNumber(1234.5, 0, , , 0)", "1235", "1235", "1235"},
      {"FormatNumber(0.5, 2, 0)", ".50", ",50", ",50"},
      {"FormatNumber(\"1.234,5\", 2)", "13", "1.234,50", "13"},
      {"FormatCurrency(1234.5)", "$1,234.50", "$1.234,50", "$1\u202f234,50"},
      {"FormatCurrency(3)", "$3.00", "$3,00", "$3,00"},
      {"FormatPercent(0.256, 1)", "25.6%", "25,6%", "25,6%"},
      {"FormatPercent(12.5)", "1,250.00%", "1.250,00%", "1\u202f250,00%"},
      // What the session's form gives reads back as the same number.
      {"CDbl(FormatNumber(1234.5, 2)) = 1234.5", "True", "True", "True"},
      {"IsNull(FormatNumber(Null))", "True", "True", "True"},
  };
  for (const char* session : {"en_US", "de_DE", "fr_FR"}) {
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    const std::string s = session;
    for (const SessionCase& c : cases) {
      const char* expected = s == "en_US" ? c.en : s == "de_DE" ? c.de : c.fr;
      Engine e;
      // The error number lands in r as in the reading test. It is needed for "1.234,5", which only
      // the German session accepts as a number and the other two answer with 13.
      ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("On Error Resume Next\nr = ") + QString::fromUtf8(c.expression) +
                                     QStringLiteral("\nIf Err.Number <> 0 Then r = Err.Number")))
          << session << ": " << c.expression;
      // FormatNumber and its relatives return text, so the separators seen here were written by
      // the script function, not by ToString.
      EXPECT_EQ(e.Eval(QStringLiteral("r"))->ToString(), QString::fromUtf8(expected)) << session << ": " << c.expression;
    }
  }
}

TEST(VbScriptLanguage, MsgBoxAndInputBoxGoThroughTheHost) {
  RecordingMessageSink sink;
  // The reply has to be queued before the script runs, since MsgBox returns it to the script at
  // once. It comes back in r as 6, the value of vbYes.
  sink.answers.push_back(vbYes);
  MessageSink* old = SetMessageSink(&sink);
  Engine e;
  // Joining the three arguments with slashes shows in one text that each arrived, and in the right
  // order.
  e.SetInputBox([](const QString& prompt, const QString& title, const QString& def) -> std::optional<QString> {
    return prompt + QLatin1Char('/') + title + QLatin1Char('/') + def;
  });
  ASSERT_TRUE(e.ExecuteStatement(QStringLiteral(
      "r = MsgBox(\"Go on?\", vbYesNo, \"Ask\")\ns = InputBox(\"Name\", \"T\", \"def\")")));
  // Put back before the first ASSERT on the recorded calls, which could otherwise leave the local
  // sink registered.
  SetMessageSink(old);
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Go on?"));
  EXPECT_EQ(sink.calls[0].buttons, vbYesNo);
  EXPECT_EQ(sink.calls[0].title, QStringLiteral("Ask"));
  EXPECT_EQ(e.Eval(QStringLiteral("r"))->ToString(), QStringLiteral("6"));
  EXPECT_EQ(e.Eval(QStringLiteral("s"))->ToString(), QStringLiteral("Name/T/def"));
}

TEST(VbScriptLanguage, EngineKeepsItsGlobalScopeBetweenTexts) {
  Engine e;
  // Dim at the top level makes total a global before AddUp runs; without it the assignment inside
  // the function would create a local that is lost at each return.
  ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("Dim total\nFunction AddUp(n) : total = total + n : AddUp = total : End Function")));
  // A second text calls the function of the first and adds 2 and then 3 to the same variable.
  ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("AddUp 2\nAddUp 3")));
  EXPECT_EQ(e.Eval(QStringLiteral("total"))->ToString(), QStringLiteral("5"));
  // Eval really runs the function, side effects included: total goes from 5 to 15 and the result
  // is doubled to 30. The check of total therefore has to come before it.
  EXPECT_EQ(e.Eval(QStringLiteral("AddUp(10) * 2"))->ToString(), QStringLiteral("30"));
  // An expression that does not parse gives an empty optional and sets Error(), just as a failed
  // text does.
  EXPECT_FALSE(e.Eval(QStringLiteral("1 +")).has_value());
  EXPECT_EQ(e.Error().number, 1023);
}

TEST(VbScriptLanguage, PrefixRewriteTouchesOnlyObjectPrefixes) {
  struct Rewrite {
    const char* in;
    const char* out;
  };
  // A prefix is replaced only when it is a whole name in the given letter case, followed by a dot
  // and not itself preceded by one. So mysv.Value, SV.ExecSQL and a.sv.y stay, and so does
  // anything inside a string or a comment. Several prefixes on one line are all replaced, nested
  // calls included.
  const Rewrite cases[] = {
      {"sv.ExecSQL \"x\"", "tlm.ExecSQL \"x\""},
      {"If sv.LastError <> 0 Then", "If tlm.LastError <> 0 Then"},
      {"x = \"sv.name\" & mysv.Value", "x = \"sv.name\" & mysv.Value"},
      {"SV.ExecSQL", "SV.ExecSQL"},
      {"sv = 1 ' sv.comment", "sv = 1 ' sv.comment"},
      {"Call sv.Sort(sv.NewTableName())", "Call tlm.Sort(tlm.NewTableName())"},
      {"x = a.sv.y", "x = a.sv.y"},
  };
  for (const Rewrite& r : cases)
    EXPECT_EQ(RewriteObjectPrefix(QString::fromUtf8(r.in), QStringLiteral("sv"), QStringLiteral("tlm")).toStdString(), r.out)
        << r.in;
}
