// Host objects through the dispatch interface: members in any letter case, positional and
// omitted arguments, properties, default members, members called without the object's name,
// and ByRef parameters written back to the script's variables and array elements.

#include "automation/vbscript/Engine.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::vbs;

namespace {

class Sheet : public ScriptClass {
 public:
  Sheet() : ScriptClass(QStringLiteral("Sheet")) {
    AddMethod(QStringLiteral("Cell"), 2, 3, [this](std::vector<Variant>& a) -> Variant {
      const QString key = a[0].ToString() + QLatin1Char(',') + a[1].ToString();
      if (a.size() == 3) {  // assignment: the value comes last
        cells[key] = a[2];
        return Variant();
      }
      return cells.value(key);
    });
    AddProperty(QStringLiteral("Name"), [this](std::vector<Variant>&) { return Variant(name); },
                [this](const Variant& v) { name = v.ToString(); });
    SetDefaultMember(QStringLiteral("Name"));
  }
  Variant Invoke(int id, InvokeKind kind, std::vector<Variant>& args) override {
    // Cell(r, c) = v arrives as a Put with three arguments.
    if (kind == InvokeKind::Put && id == FindMember(QStringLiteral("cell"))) return ScriptClass::Invoke(id, InvokeKind::Get, args);
    return ScriptClass::Invoke(id, kind, args);
  }
  QHash<QString, Variant> cells;
  QString name = QStringLiteral("Sheet1");
};

// A list whose default member takes a position: Item(i) from 1.
class Shelf : public ScriptClass {
 public:
  Shelf() : ScriptClass(QStringLiteral("Shelf")) {
    AddMethod(QStringLiteral("Item"), {QStringLiteral("Index")}, 0, [](std::vector<Variant>& a) {
      return Variant(QString(QChar(u'a' + CLng(a[0]) - 1)));
    });
    SetDefaultMember(QStringLiteral("Item"));
  }
};

class Host : public ScriptClass {
 public:
  Host() : ScriptClass(QStringLiteral("Host")) {
    AddMethod(QStringLiteral("Note"), 1, 3, [this](std::vector<Variant>& a) {
      QStringList parts;
      for (const Variant& v : a) parts << (IsMissing(v) ? QStringLiteral("<missing>") : v.ToString());
      log << parts.join(QLatin1Char(','));
      return Variant();
    });
    AddMethod(QStringLiteral("Twice"), 1, 1, [](std::vector<Variant>& a) { return Variant(a[0].ToDouble() * 2); });
    AddMethod(QStringLiteral("Pad"), 1, 2, [](std::vector<Variant>& a) {
      const QString fill = ArgOr(a, 1, Variant(QStringLiteral("*"))).ToString();
      return Variant(fill + a[0].ToString() + fill);
    });
    AddMethod(QStringLiteral("Fail"), 0, 0, [](std::vector<Variant>&) -> Variant { throw VbError(1234, QStringLiteral("host said no")); });
    AddMethod(QStringLiteral("Sheet"), 0, 0, [this](std::vector<Variant>&) { return Variant(std::shared_ptr<DispatchObject>(sheet)); });
    AddMethod(QStringLiteral("Items"), 0, 0, [](std::vector<Variant>&) {
      return Variant::FromList({Variant(QStringLiteral("a")), Variant(QStringLiteral("b"))});
    });
    AddProperty(QStringLiteral("Count"), [this](std::vector<Variant>&) { return Variant(count); },
                [this](const Variant& v) { count = CLng(v); });
    AddProperty(QStringLiteral("Shelf"), [this](std::vector<Variant>&) { return Variant(std::shared_ptr<DispatchObject>(shelf)); });
    AddMethod(QStringLiteral("Span"), {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Step")}, 1,
              [](std::vector<Variant>& a) { return Variant(static_cast<int32_t>(a.size())); });
    // Bump(n, by): adds by to n in place and answers the old n; Split(text, head, tail): cuts
    // text at its first blank into head and tail, answering whether there was one.
    AddMethod(QStringLiteral("Bump"), {QStringLiteral("ByRef n"), QStringLiteral("by")}, 1, [](std::vector<Variant>& a) {
      const Variant old = a[0];
      a[0] = Variant(CLng(DefaultValue(a[0])) + (HasArg(a, 1) ? CLng(a[1]) : 1));
      return old;
    });
    AddMethod(QStringLiteral("Split"), {QStringLiteral("text"), QStringLiteral("ByRef head"), QStringLiteral("byref tail")}, 0,
              [](std::vector<Variant>& a) {
                const QString t = a[0].ToString();
                const qsizetype blank = t.indexOf(QLatin1Char(' '));
                a[0] = Variant(QStringLiteral("changed"));  // ByVal: the script's text stays
                a[1] = Variant(blank < 0 ? t : t.left(blank));
                a[2] = Variant(blank < 0 ? QString() : t.mid(blank + 1));
                return Variant(blank >= 0);
              });
  }
  QStringList log;
  int32_t count = 0;
  std::shared_ptr<Sheet> sheet = std::make_shared<Sheet>();
  std::shared_ptr<Shelf> shelf = std::make_shared<Shelf>();
};

}  // namespace

TEST(VbScriptDispatch, HostMembersByNameWithAndWithoutPrefix) {
  auto host = std::make_shared<Host>();
  Engine e;
  e.AddObject(QStringLiteral("tlm"), host, true);
  ASSERT_TRUE(e.ExecuteStatement(QStringLiteral(
      "tlm.Note \"a\", 1\n"
      "TLM.NOTE \"b\"\n"
      "Note \"c\", , 3\n"
      "tlm.note(\"d\")\n"
      "Call tlm.Note(\"e\", tlm.Twice(4))\n"
      "x = Twice(2.5)\n"
      "tlm.Count = 7\n"
      "Count = Count + 1\n"
      "y = tlm.Pad(\"v\") & Pad(\"w\", \"-\")\n"
      "For Each i In tlm.Items() : z = z & i : Next\n")))
      << e.Error().description.toStdString();
  EXPECT_EQ(host->log, (QStringList{"a,1", "b", "c,<missing>,3", "d", "e,8"}));
  EXPECT_EQ(e.Eval(QStringLiteral("x"))->ToString(), QStringLiteral("5"));
  EXPECT_EQ(host->count, 8);
  EXPECT_EQ(e.Eval(QStringLiteral("y"))->ToString(), QStringLiteral("*v*-w-"));
  EXPECT_EQ(e.Eval(QStringLiteral("z"))->ToString(), QStringLiteral("ab"));
}

TEST(VbScriptDispatch, ObjectsPropertiesAndDefaultMembers) {
  auto host = std::make_shared<Host>();
  Engine e;
  e.AddObject(QStringLiteral("tlm"), host, true);
  ASSERT_TRUE(e.ExecuteStatement(QStringLiteral(
      "tlm.Sheet.Cell(1, 2) = \"x\"\n"
      "Set s = tlm.Sheet()\n"
      "v = s.Cell(1, 2)\n"
      "s.Name = \"Data\"\n"
      "n = s & \"!\"\n"
      "With tlm.Sheet\n"
      "  .Cell 3, 3, \"w\"\n"
      "  w = .Cell(3, 3) & .Name\n"
      "End With\n"
      "t = TypeName(s)\n")))
      << e.Error().description.toStdString();
  EXPECT_EQ(host->sheet->cells.value(QStringLiteral("1,2")).ToString(), QStringLiteral("x"));
  EXPECT_EQ(e.Eval(QStringLiteral("v"))->ToString(), QStringLiteral("x"));
  EXPECT_EQ(e.Eval(QStringLiteral("n"))->ToString(), QStringLiteral("Data!"));
  EXPECT_EQ(e.Eval(QStringLiteral("w"))->ToString(), QStringLiteral("wData"));
  EXPECT_EQ(e.Eval(QStringLiteral("t"))->ToString(), QStringLiteral("Sheet"));
}

TEST(VbScriptDispatch, HostErrorsAndMissingMembers) {
  auto host = std::make_shared<Host>();
  Engine e;
  e.AddObject(QStringLiteral("tlm"), host, true);
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("x = 1\ntlm.Fail\n")));
  EXPECT_EQ(e.Error().number, 1234);
  EXPECT_EQ(e.Error().description, QStringLiteral("host said no"));
  EXPECT_EQ(e.Error().line, 2);

  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("tlm.NoSuchThing 1")));
  EXPECT_EQ(e.Error().number, 438);
  EXPECT_TRUE(e.Error().description.contains(QStringLiteral("NoSuchThing")));

  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("tlm.Twice 1, 2")));
  EXPECT_EQ(e.Error().number, 450);

  ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("On Error Resume Next\ntlm.Fail\nr = Err.Number")));
  EXPECT_EQ(e.Eval(QStringLiteral("r"))->ToString(), QStringLiteral("1234"));

  // A script-defined procedure wins over a host member of the same name.
  ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("Function Twice(n) : Twice = n * 3 : End Function\nq = Twice(2)")));
  EXPECT_EQ(e.Eval(QStringLiteral("q"))->ToString(), QStringLiteral("6"));
}

TEST(VbScriptDispatch, RecordedMacroShapesRun) {
  auto host = std::make_shared<Host>();
  Engine e;
  e.AddObject(QStringLiteral("tlm"), host, true);
  // The checked command call the recorder writes, with tabs and continuation lines.
  const QString macro = QStringLiteral(
      "' ----- Tallomir Macro\r\n"
      "If Not tlm.Twice(0) = 0 Then\r\n"
      "\tEndScript\r\n"
      "End If\r\n"
      "tlm.Note \"T\", _\r\n"
      "\tArray(\"\", \"a\", \"b\")(2), _\r\n"
      "\tTrue\r\n"
      "If Not tlm.Twice(1) = 3 Then\r\n"
      "\tEndScript\r\n"
      "End If\r\n"
      "tlm.Note \"never\"\r\n");
  EXPECT_FALSE(e.ExecuteStatement(macro));
  EXPECT_TRUE(e.Error().description.contains(QStringLiteral("EndScript")));
  EXPECT_EQ(e.Error().line, 9);
  EXPECT_EQ(host->log, (QStringList{"T,b,True"}));
}

TEST(VbScriptDispatch, PropertiesHoldingListsAndNamedParameters) {
  auto host = std::make_shared<Host>();
  Engine e;
  e.AddObject(QStringLiteral("tlm"), host, true);
  // A property read with arguments applies them to the default member of the object it holds.
  ASSERT_TRUE(e.ExecuteStatement(QStringLiteral("a = tlm.Shelf(2) & Shelf(3) & tlm.Shelf.Item(1)\n"
                                                "n = tlm.Span(1, 2) & tlm.Span(1, 2, 3)\n")))
      << e.Error().description.toStdString();
  EXPECT_EQ(e.Eval(QStringLiteral("a"))->ToString(), QStringLiteral("bca"));
  EXPECT_EQ(e.Eval(QStringLiteral("n"))->ToString(), QStringLiteral("23"));
  // ... and a property that holds no object takes none.
  EXPECT_FALSE(e.ExecuteStatement(QStringLiteral("x = tlm.Count(1)")));
  EXPECT_EQ(e.Error().number, 450);
  // Named parameters: the trailing optional ones may be left out, the others not.
  for (const char* wrong : {"x = tlm.Span(1)", "x = tlm.Span(1, 2, 3, 4)"}) {
    EXPECT_FALSE(e.ExecuteStatement(QString::fromLatin1(wrong))) << wrong;
    EXPECT_EQ(e.Error().number, 450) << wrong;
  }
  EXPECT_EQ(host->MemberParameters(host->FindMember(QStringLiteral("span"))),
            (QStringList{QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Step")}));
  EXPECT_TRUE(host->MemberParameters(host->FindMember(QStringLiteral("Twice"))).isEmpty());
}

TEST(VbScriptDispatch, ByRefParametersOfHostMembersWriteBack) {
  // Each script leaves r; the host members change their ByRef arguments in place.
  struct Case {
    const char* script;
    const char* r;
  };
  const Case cases[] = {
      // A variable, global or local, with and without the object's name, as a statement, a call
      // whose result is used and through Call.
      {"x = 1\ntlm.Bump x, 4\nr = x", "5"},
      {"x = 1\ny = tlm.Bump(x, 4)\nr = y & \",\" & x", "1,5"},
      {"x = 1\nCall tlm.Bump(x)\nr = x", "2"},
      {"x = 1\nBump x\nr = x", "2"},
      {"Dim r\nSub S\n Dim v : v = 10\n tlm.Bump v, 5\n r = v\nEnd Sub\nS", "15"},
      {"Function F(v)\n tlm.Bump v, 5\n F = v\nEnd Function\nw = 1\nr = F(w) & \",\" & w", "6,6"},
      {"Set o = tlm\nWith o\n x = 1 : .Bump x, 2\nEnd With\nr = x", "3"},
      // Several ByRef parameters; the ByVal one stays.
      {"t = \"first rest of it\"\nok = tlm.Split(t, h, tail)\nr = ok & \"|\" & h & \"|\" & tail & \"|\" & t",
       "True|first|rest of it|first rest of it"},
      // Array elements, one and two dimensions, with an index that is itself computed.
      {"Dim a(2)\na(1) = 7\ntlm.Bump a(1), 3\nr = a(0) & \",\" & a(1) & \",\" & a(2)", ",10,"},
      {"Dim m(1, 2)\nm(1, 2) = 1\ni = 1\ntlm.Bump m(i, i + 1)\nr = m(1, 2)", "2"},
      {"Dim a(1)\nok = tlm.Split(\"p q\", a(0), a(1))\nr = a(0) & \"-\" & a(1)", "p-q"},
      // A whole array variable is a variable like any other.
      {"a = Array(1)\ntlm.Split \"x y\", a, b\nr = TypeName(a) & a & b", "Stringxy"},
      // A name in parentheses is a value: never written back.
      {"x = 1\ntlm.Bump (x)\nr = x", "1"},
      {"x = 1\ntlm.Bump(x)\nr = x", "1"},
      {"x = 1\ntlm.Bump (x), 4\nr = x", "1"},
      {"x = 1\ny = tlm.Bump((x), 4)\nr = x", "1"},
      {"x = 1\nCall tlm.Bump((x), 4)\nr = x", "1"},
      {"Dim a(1)\na(0) = 1\ntlm.Bump (a(0))\nr = a(0)", "1"},
      // Nor is any other expression, a property or a constant.
      {"x = 1\ntlm.Bump x + 0\nr = x", "1"},
      {"tlm.Count = 3\ntlm.Bump tlm.Count, 4\nr = tlm.Count", "3"},
      {"Const K = 2\ntlm.Bump K\nr = K", "2"},
      // A ByRef parameter left out changes nothing, and a member that fails writes nothing back.
      {"ok = tlm.Split(\"a b\", , t)\nr = ok & t", "Trueb"},
      {"x = 1\nOn Error Resume Next\ntlm.Bump x, \"no number\"\nr = Err.Number & \",\" & x", "13,1"},
  };
  for (const Case& c : cases) {
    auto host = std::make_shared<Host>();
    Engine e;
    e.AddObject(QStringLiteral("tlm"), host, true);
    ASSERT_TRUE(e.ExecuteStatement(QString::fromLatin1(c.script))) << c.script << ": " << e.Error().description.toStdString();
    EXPECT_EQ(e.Eval(QStringLiteral("r"))->ToString(), QString::fromLatin1(c.r)) << c.script;
  }
  // The ByRef mark is no part of the parameter's name.
  auto host = std::make_shared<Host>();
  EXPECT_EQ(host->MemberParameters(host->FindMember(QStringLiteral("Split"))),
            (QStringList{QStringLiteral("text"), QStringLiteral("head"), QStringLiteral("tail")}));
}
