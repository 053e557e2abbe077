// Scripts that once crashed the interpreter or ended wrongly (tests/findings/macro-*): each now
// ends with the error the language gives, or runs, and leaves the engine usable.

#include "automation/vbscript/Engine.h"
#include "shared/ScriptText.h"
#include "support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::vbs;

namespace {

QString Finding(const char* name) {
  QFile f(tltest::SourcePath(QStringLiteral("tests/findings/")) + QString::fromLatin1(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return QString::fromUtf8(f.readAll());
}

// "ok: <r as text>" after a run, else "error N" (the run's error number).
std::string Outcome(Engine& e, const QString& script) {
  if (!e.ExecuteStatement(script)) return "error " + std::to_string(e.Error().number);
  const auto r = e.Eval(QStringLiteral("r"));
  return r ? "ok: " + r->ToString().toStdString() : "eval error " + std::to_string(e.Error().number);
}

std::string Outcome(const QString& script) {
  Engine e;
  return Outcome(e, script);
}

struct FindingCase {
  const char* script;
  const char* expected;
};

}  // namespace

TEST(VbScriptFindings, AProcedureWhoseDeclarationFailedIsNotLeftBehind) {
  Engine e;
  EXPECT_FALSE(e.ExecuteStatement(Finding("macro-failed-declaration.tl")));
  EXPECT_EQ(e.Error().number, 1006);
  // The name means nothing now: calling it is the error of an unknown name, in an expression
  // and in a later text of the same engine alike.
  EXPECT_FALSE(e.Eval(QStringLiteral("F(1)")));
  EXPECT_EQ(e.Error().number, 13);
  EXPECT_EQ(Outcome(e, QStringLiteral("r = F(1)")), "error 13");
  EXPECT_EQ(Outcome(e, QStringLiteral("Function F(a)\nF = a * 2\nEnd Function\nr = F(21)")), "ok: 42");

  // A failed redefinition keeps the earlier procedure; a failed text's constant does not
  // overwrite the variable of the same name.
  Engine k;
  EXPECT_EQ(Outcome(k, QStringLiteral("Function G(a)\nG = a + 1\nEnd Function\nx = 5\nr = G(1)")), "ok: 2");
  EXPECT_FALSE(k.ExecuteStatement(QStringLiteral("Const x = 7\nFunction G(a b")));
  EXPECT_EQ(Outcome(k, QStringLiteral("r = G(1) & \",\" & x")), "ok: 2,5");
}

TEST(VbScriptFindings, ArgumentsOnANameThatIsNoVariable) {
  // Err, constants of the language and of the script: no null reference, the language's error.
  EXPECT_EQ(Outcome(Finding("macro-err-index.tl")), "error 450");
  const FindingCase cases[] = {
      {"r = Err(1)", "error 450"},
      {"x = vbCr(0)", "error 13"},
      {"Const K = 1 : x = K(0)", "error 13"},
      {"Err 1", "error 450"},
      {"vbCr x", "error 13"},
      {"Const K = 1\nK 2", "error 13"},
      {"Sub S()\nConst K = 1\nr = K(0)\nEnd Sub\nS", "error 13"},
      {"Const A = Array(1, 2) : r = A(1)", "ok: 2"},
      {"Const A = Array(1, 2) : A(0) = 5", "error 501"},
      {"r = Err() & \"\"", "ok: 0"},
  };
  for (const FindingCase& c : cases) EXPECT_EQ(Outcome(QString::fromUtf8(c.script)), c.expected) << c.script;
}

TEST(VbScriptFindings, HexAndOctalLiteralsBeyond32BitsOverflow) {
  Engine e;
  EXPECT_FALSE(e.ExecuteStatement(Finding("macro-long-hex.tl")));
  EXPECT_EQ(e.Error().number, 6);
  EXPECT_EQ(e.Error().line, 1);
  const FindingCase cases[] = {
      {"r = &H123456789ABC", "error 6"},
      {"r = &H100000000", "error 6"},
      {"r = &H1FFFFFFFFFFFFFFFFFF", "error 6"},
      {"r = &O77777777777", "error 6"},
      {"r = &HFFFFFFFF", "ok: -1"},
      {"r = &H7FFFFFFF", "ok: 2147483647"},
      {"r = &H80000000", "ok: -2147483648"},
      {"r = &O37777777777", "ok: -1"},
      {"r = &HG1", "error 1002"},
  };
  for (const FindingCase& c : cases) EXPECT_EQ(Outcome(QString::fromUtf8(c.script)), c.expected) << c.script;
}

TEST(VbScriptFindings, AConstantIsALiteralNotAVariable) {
  Engine e;
  EXPECT_FALSE(e.ExecuteStatement(Finding("macro-const-from-parameter.tl")));
  EXPECT_EQ(e.Error().number, 1045);
  EXPECT_EQ(e.Error().line, 2);
  const FindingCase cases[] = {
      {"x = 1\nConst C = x", "error 1045"},
      {"Sub S(a)\nDim b\nConst C = b + 1\nEnd Sub", "error 1045"},
      {"Const A = 2, B = A * 3 + Len(\"ab\")\nr = B", "ok: 8"},
      {"Function F(a)\nConst C = 10\nF = a + C\nEnd Function\nr = F(1)", "ok: 11"},
  };
  for (const FindingCase& c : cases) EXPECT_EQ(Outcome(QString::fromUtf8(c.script)), c.expected) << c.script;
}

TEST(VbScriptFindings, RaisingErrorZeroIsAnInvalidCall) {
  Engine e;
  EXPECT_FALSE(e.ExecuteStatement(Finding("macro-raise-zero.tl")));
  EXPECT_EQ(e.Error().number, 5);
  EXPECT_EQ(e.Error().description, QStringLiteral("Invalid procedure call or argument"));
  EXPECT_EQ(Outcome(QStringLiteral("On Error Resume Next\nErr.Raise 0\nr = Err.Number")), "ok: 5");
  EXPECT_EQ(Outcome(QStringLiteral("On Error Resume Next\nErr.Raise 0.4\nr = Err.Number")), "ok: 5");
}

// A negative literal too large for a Double (-1e309) overflows when its statement runs, as
// 0 - 1e309 does: the statements before it run, and the error is the run's error 6 on its line,
// wherever the literal stands.
TEST(VbScriptFindings, ANegativeLiteralThatOverflowsFailsWhereItStands) {
  struct Host : ScriptClass {
    Host() : ScriptClass(QStringLiteral("Host")) {
      AddMethod(QStringLiteral("ExecSQL"), 1, 1, [this](std::vector<Variant>& a) -> Variant {
        statements << a[0].ToString();
        return Variant();
      });
    }
    QStringList statements;
  };
  auto host = std::make_shared<Host>();
  Engine e;
  e.AddObject(QStringLiteral("tlm"), host, true);
  EXPECT_FALSE(e.ExecuteStatement(Finding("macro-negative-overflow.tl")));
  EXPECT_EQ(e.Error().number, 6);
  EXPECT_EQ(e.Error().line, 2);
  EXPECT_EQ(host->statements, QStringList{QStringLiteral("CREATE TABLE Made2 (a INTEGER)")});

  const FindingCase cases[] = {
      {"r = -1e309", "error 6"},
      {"r = 0 - 1e309", "error 6"},
      {"r = 2 * -1e309", "error 6"},
      {"Dim a(-1e309)", "error 6"},
      {"Select Case 1\nCase -1e309\nr = 1\nEnd Select", "error 6"},
      {"For i = -1e309 To 1\nNext", "error 6"},
      {"On Error Resume Next\nr = -1e309\nr = Err.Number", "ok: 6"},
      {"r = Sgn(-1e308)", "ok: -1"},
      {"r = -32768", "ok: -32768"},
      {"r = TypeName(-32768)", "ok: Integer"},
  };
  for (const FindingCase& c : cases) EXPECT_EQ(Outcome(QString::fromUtf8(c.script)), c.expected) << c.script;
  // An expression evaluated on its own (a watch, a condition of the host) fails the same way.
  Engine ev;
  EXPECT_FALSE(ev.Eval(QStringLiteral("-1e309")));
  EXPECT_EQ(ev.Error().number, 6);
  EXPECT_EQ(Outcome(ev, QStringLiteral("r = 1")), "ok: 1");
}

TEST(VbScriptFindings, AHostMemberRaisingErrorZeroFailsTheRunVisibly) {
  struct Host : ScriptClass {
    Host() : ScriptClass(QStringLiteral("Host")) {
      AddMethod(QStringLiteral("Fail"), 0, 0, [](std::vector<Variant>&) -> Variant { throw VbError(0, QStringLiteral("no number")); });
    }
  };
  Engine e;
  e.AddObject(QStringLiteral("host"), std::make_shared<Host>(), true);
  EXPECT_EQ(Outcome(e, QStringLiteral("host.Fail")), "error 5");
  EXPECT_EQ(e.Error().description, QStringLiteral("no number"));
  EXPECT_EQ(Outcome(e, QStringLiteral("On Error Resume Next\nFail\nr = Err.Number")), "ok: 5");
}

TEST(VbScriptFindings, AnErrorInsideAProcedureShowsTheProceduresLine) {
  Engine e;
  ASSERT_TRUE(e.ExecuteStatement(Finding("macro-error-inside-evaluated-call.tl")));
  EXPECT_FALSE(e.Eval(QStringLiteral("F()")));
  EXPECT_EQ(e.Error().number, 11);
  EXPECT_EQ(e.Error().line, 3);
  EXPECT_EQ(e.Error().text, QStringLiteral("F = 1 / 0"));

  // From a later text, and after a procedure of a third text went on past the error.
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("a = 1\nr = F()")));
  EXPECT_EQ(e.Error().line, 3);
  EXPECT_EQ(e.Error().text, QStringLiteral("F = 1 / 0"));
  ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("Sub G()\nOn Error Resume Next\nF\nOn Error GoTo 0\nb = 2 / 0\nEnd Sub")));
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("c = 2\nG")));
  EXPECT_EQ(e.Error().line, 5);
  EXPECT_EQ(e.Error().text, QStringLiteral("b = 2 / 0"));
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("x = 1\ny = 1 / 0")));
  EXPECT_EQ(e.Error().line, 2);
  EXPECT_EQ(e.Error().text, QStringLiteral("y = 1 / 0"));
}

TEST(VbScriptFindings, RecordedTextsOfAnyLengthReadBackWhole) {
  const QString lineFeeds = Finding("recorded-text-1001-line-feeds.txt");
  ASSERT_EQ(lineFeeds.size(), 1001);
  QString mixed;
  for (int i = 0; i < 1000; ++i) mixed += QStringLiteral("a\"b\r\n\t") + QChar(i % 32);
  // Past 64 * 64 pieces the groups nest a third level.
  const QString texts[] = {lineFeeds, QString(5000, QChar(10)), mixed, QStringLiteral("plain"), QString()};
  for (const QString& text : texts) {
    Engine e;
    const QString literal = ScriptStringLiteral(text);
    const auto v = e.Eval(literal);
    ASSERT_TRUE(v) << e.Error().description.toStdString() << " for a text of " << text.size();
    EXPECT_EQ(v->ToString(), text);
    ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("r = Len(") + literal + QStringLiteral(")")));
    EXPECT_EQ(e.Eval(QStringLiteral("r"))->ToLongLong(), text.size());
  }
}
