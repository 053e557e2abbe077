// Host objects through the dispatch interface: members in any letter case, positional and
// omitted arguments, properties, default members, members called without the object's name.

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
