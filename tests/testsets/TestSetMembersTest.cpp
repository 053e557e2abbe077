// The automation object's test-set members, called from scripts outside a test set (neutral
// values, so a test-set script also runs as a plain macro) and inside one (the running set's
// parameters, with the two list helpers' different array layouts).

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "shared/Log.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/TestSetObject.h"
#include "testsets/modTestSets.h"

#include <gtest/gtest.h>

using namespace tl;

namespace {

struct MemberCase {
  const char* expression;  // result = <expression>
  const char* outside;     // the value's text outside a test set ("#13": error 13)
  const char* inside;      // ... inside the set below
};

struct TestSetMembers : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* oldSink = nullptr;
  static void SetUpTestSuite() {
    oTallomirO = std::make_shared<clsTallomirO>();
    SetAutomationObject(oTallomirO);
    InstallTestSets();
  }
  static void TearDownTestSuite() {
    SetAutomationObject(nullptr);
    oTallomirO.reset();
  }
  void SetUp() override { oldSink = SetMessageSink(&sink); }
  void TearDown() override {
    oTallomirO->testSet = Variant();
    SetMessageSink(oldSink);
  }
  static std::shared_ptr<ts::clsTestSet> RunningSet() {
    auto set = std::make_shared<ts::clsTestSet>();
    set->setName = QStringLiteral("Large payments");
    set->setCategory = QStringLiteral("Payments");
    const char* lines[] = {"Limit Number 1000", "Band Range 10 500", "Pick CheckList \"0=a\" \"1=b\" \"0=c\" \"0=d\"",
                           "Codes List \"10\" \"2.5\" \"x\""};
    for (const char* line : lines) {
      auto p = std::make_shared<clsTestSetParameter>();
      EXPECT_TRUE(p->Init(QString::fromUtf8(line), QStringLiteral("About ") + QString::fromUtf8(line).section(QLatin1Char(' '), 0, 0)));
      set->Parameters.push_back(p);
    }
    return set;
  }
  // The value of the expression as text; arrays joined with "," and shown as "[...]"; "#n" for error n.
  static QString Eval(const char* expression) {
    frmScriptHost host;
    host.Run(QStringLiteral("Dim result\r\nv = ") + QString::fromUtf8(expression) +
             QStringLiteral("\r\nIf IsArray(v) Then\r\n  result = \"[\" & Join(v, \",\") & \"]\"\r\nElse\r\n"
                            "  result = TypeName(v) & \":\" & v\r\nEnd If\r\n"));
    if (ScriptErrorNumber != 0) return QStringLiteral("#") + QString::number(ScriptErrorNumber);
    return host.GetVar(QStringLiteral("result")).ToString();
  }
};

TEST_F(TestSetMembers, NeutralOutsideAndTheSetsAnswersInside) {
  const MemberCase cases[] = {
      {"tlm.IsTestSet", "Boolean:False", "Boolean:True"},
      {"tlm.TestSetName", "String:", "String:Large payments"},
      {"tlm.TestSetParameter(\"LIMIT\")", "Long:0", "Double:1000"},
      {"tlm.TestSetParameter(\"Band\", 0)", "Long:0", "Long:2"},
      {"tlm.TestSetParameter(\"Band\", 2)", "Long:0", "Double:500"},
      {"tlm.TestSetParameter(\"Band\")", "Long:0", "[10,500]"},
      {"tlm.TestSetParameter(\"Nope\")", "Long:0", "String:"},
      {"tlm.TestSetParameterDescription(\"limit\")", "String:", "String:About Limit"},
      {"tlm.TestSetListParameter(\"Pick\", 0)", "String:", "Long:1"},
      {"tlm.TestSetListParameter(\"Codes\", 3)", "String:", "String:x"},
      {"tlm.TestSetListParameterChecked(\"Pick\", 2)", "Boolean:False", "Boolean:True"},
      {"tlm.TestSetListParameterChecked(\"Pick\", \"b\")", "Boolean:False", "Boolean:True"},
      // Check-list flags from index 0, list items from index 1 (index 0 left empty).
      {"tlm.CheckListToArray(\"Pick\", 3)", "[0,0,0,0]", "[0,1,0,0]"},
      {"tlm.CheckListToArray(\"Pick\", 5)", "[0,0,0,0,0,0]", "[0,1,0,0,,]"},
      {"tlm.ListToArray(\"Codes\", 3)", "[0,0,0,0]", "[,10,2.5,x]"},
      {"tlm.ListToArray(\"Codes\", 4)", "[0,0,0,0,0]", "[,10,2.5,x,]"},
      // A name the set lacks: an empty result inside, not an array.
      {"tlm.ListToArray(\"Nope\", 2)", "[0,0,0]", "Empty:"},
      // Not a number for n, or an item that is not a number with bNumeric: type mismatch.
      {"tlm.CheckListToArray(\"Pick\", \"many\")", "#13", "#13"},
      {"tlm.ListToArray(\"Codes\", 3, True)", "[0,0,0,0]", "#13"},
  };
  for (const MemberCase& c : cases) EXPECT_EQ(Eval(c.expression), QString::fromUtf8(c.outside)) << "outside: " << c.expression;
  oTallomirO->testSet = Variant(std::static_pointer_cast<DispatchObject>(RunningSet()));
  for (const MemberCase& c : cases) EXPECT_EQ(Eval(c.expression), QString::fromUtf8(c.inside)) << "inside: " << c.expression;
}

TEST_F(TestSetMembers, ATooSmallArrayBoundIsTheScriptsError) {
  oTallomirO->testSet = Variant(std::static_pointer_cast<DispatchObject>(RunningSet()));
  // Four check-list items (indexes 0 to 3) and three list items (1 to 3): an n below the last
  // index raises "Subscript out of range" instead of handing back a longer array than asked for.
  EXPECT_EQ(Eval("tlm.CheckListToArray(\"Pick\", 2)"), QStringLiteral("#9"));
  EXPECT_EQ(Eval("tlm.CheckListToArray(\"Pick\", 3)"), QStringLiteral("[0,1,0,0]"));
  EXPECT_EQ(Eval("tlm.ListToArray(\"Codes\", 2)"), QStringLiteral("#9"));
  EXPECT_EQ(Eval("tlm.ListToArray(\"Codes\", 3)"), QStringLiteral("[,10,2.5,x]"));
}

}  // namespace
