// The script runners: error values and the error box, the quiet EndScript stop, nested macros
// through tlm.Macro, the macro file lookup, the prefix rewrite, and the automation object's
// members reached from a script.

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "TestEnv.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tl;

namespace {

struct Fixture : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* old = nullptr;
  void SetUp() override {
    old = SetMessageSink(&sink);
    SetAutomationObject(std::make_shared<clsTallomirO>());
    ScriptErrorNumber = 0;
    QDir().mkpath(MacroFolder());
  }
  void TearDown() override {
    SetMessageSink(old);
    SetAutomationObject(nullptr);
  }
  QString WriteMacro(const QString& folder, const QString& name, const QString& text) {
    return tltest::WriteFile(JoinPath(folder, name), text.toUtf8());
  }
};

}  // namespace

TEST_F(Fixture, ErrorValuesAndTheErrorBox) {
  RunScriptText(QStringLiteral("t"), QStringLiteral("x = 1\r\ny = 2\r\nz = x / 0\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 11);
  EXPECT_EQ(ScriptErrorLine, 3);
  EXPECT_EQ(ScriptErrorColumn, 1);
  EXPECT_EQ(ScriptErrorDescription, QStringLiteral("Division by zero"));
  EXPECT_EQ(ScriptErrorText, QStringLiteral("z = x / 0"));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].prompt,
            QStringLiteral("Description: Division by zero\r\nScript Text: z = x / 0\r\nError Number: 11\r\n"
                           "Line Number: 3\r\nColumn Number: 1"));

  // An empty text leaves the values as they were; the next non-empty run resets them.
  RunScriptText(QStringLiteral("t"), QString());
  EXPECT_EQ(ScriptErrorNumber, 11);
  RunScriptText(QStringLiteral("t"), QStringLiteral("x = 1"));
  EXPECT_EQ(ScriptErrorNumber, 0);
  EXPECT_EQ(ScriptRunDepth, 0);
}

TEST_F(Fixture, EndScriptStopsQuietlyInAnyCase) {
  RunScriptText(QStringLiteral("t"), QStringLiteral("x = 1\r\nendscript\r\nx = 1 / 0\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 0);
  RunScriptText(QStringLiteral("t"), QStringLiteral("Option Explicit\r\nEndScript\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 0);
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(Fixture, NestedMacrosAndTheLookup) {
  const QString builtIn = tltest::FreshDir(QStringLiteral("program"));
  ProgramFolder = builtIn;
  WriteMacro(builtIn, QStringLiteral("Inner.tl"), QStringLiteral("tlm.SetFolder \"from built-in\"\r\n"));
  EXPECT_EQ(ResolveMacroFile(QStringLiteral("Inner"), QString()), JoinPath(builtIn, QStringLiteral("Inner.tl")));
  // The macro folder's file wins; a name with the extension gets it appended once more.
  const QString mine = WriteMacro(MacroFolder(), QStringLiteral("Inner.tl"),
                                  QStringLiteral("sv.SetFolder \"sv.inner\"\r\nEndScript\r\ntlm.SetFolder \"not here\"\r\n"));
  EXPECT_EQ(ResolveMacroFile(QStringLiteral("Inner"), QString()), mine);
  EXPECT_EQ(ResolveMacroFile(QStringLiteral("Inner.tl"), QString()), QString());
  EXPECT_EQ(ResolveMacroFile(QStringLiteral("Nowhere"), QString()), QString());
  EXPECT_EQ(ResolveMacroFile(mine, QString()), mine);

  // The inner macro's EndScript ends only the inner run; the outer one goes on.
  const QString outer = WriteMacro(MacroFolder(), QStringLiteral("Outer.tl"),
                                   QStringLiteral("' ----- Tallomir Macro\r\ntl.Macro \"Inner\"\r\nx = tlm.CurrentFolder\r\n"
                                                  "tlm.SetFolder x & \"+outer\"\r\n"));
  RunMacroFile(QStringLiteral("Outer"), outer);
  EXPECT_EQ(ScriptErrorNumber, 0);
  EXPECT_EQ(CurrentFolderName, QStringLiteral("sv.inner+outer"));

  // A macro that runs itself stops at the nesting bound with a clear error.
  const QString self = WriteMacro(MacroFolder(), QStringLiteral("Self.tl"), QStringLiteral("tlm.Macro \"Self\"\r\n"));
  RunMacroFile(QStringLiteral("Self"), self);
  EXPECT_EQ(ScriptErrorNumber, 28);
  EXPECT_EQ(ScriptRunDepth, 0);

  // A file that cannot be read runs nothing and shows nothing.
  sink.calls.clear();
  RunMacroFile(QStringLiteral("Gone"), JoinPath(MacroFolder(), QStringLiteral("Gone.tl")));
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(Fixture, MacroPreparationRewritesPrefixesOnly) {
  EXPECT_EQ(PrepareMacroText(QStringLiteral("sv.ExecSQL \"select 'sv.x'\"\r\ntl.LastError\r\nSV.Foo\r\nmytl.x = 1\r\n")),
            QStringLiteral("tlm.ExecSQL \"select 'sv.x'\"\r\ntlm.LastError\r\nSV.Foo\r\nmytl.x = 1\r\n"));
}

TEST_F(Fixture, MembersOfMissingSubsystemsSayTheyAreNotAvailable) {
  RunScriptText(QStringLiteral("t"), QStringLiteral("x = 1\r\ntlm.Summarize \"T\", Array(\"\", \"a\"), Array(\"\", \"b\")\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 445);
  EXPECT_EQ(ScriptErrorDescription, QStringLiteral("tlm.Summarize is not available in this version"));
  EXPECT_EQ(ScriptErrorLine, 2);
}

TEST_F(Fixture, StatusMembersDriveTheStatusWindow) {
  RecordingStatusSink status;
  StatusSink* oldStatus = SetStatusSink(&status);
  RunScriptText(QStringLiteral("t"), QStringLiteral("tlm.StatusUpdate \"Title\"\r\n"));
  EXPECT_TRUE(status.bVisible);
  EXPECT_EQ(status.upper, QStringLiteral("Title"));
  EXPECT_EQ(status.progress, 0);
  RunScriptText(QStringLiteral("t"), QStringLiteral("StatusUpdate \"Title\", \"step\", 50\r\nHideStatus\r\n"));
  EXPECT_EQ(status.progress, 50);
  EXPECT_EQ(status.lower, QStringLiteral("step"));
  EXPECT_FALSE(status.bVisible);
  EXPECT_TRUE(sink.calls.empty());
  SetStatusSink(oldStatus);
}

TEST_F(Fixture, TheStatusWindowsCancelStopsAScript) {
  RecordingStatusSink status;
  status.cancelAtPoll = 2;
  StatusSink* oldStatus = SetStatusSink(&status);
  RunScriptText(QStringLiteral("t"), QStringLiteral("On Error Resume Next\r\ntlm.StatusUpdate \"Busy\"\r\nDo\r\n  n = n + 1\r\nLoop\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 18);
  EXPECT_FALSE(ScriptStopRequested.load());
  SetStatusSink(oldStatus);
}

TEST_F(Fixture, EscapesOfTheDataMembers) {
  EXPECT_EQ(clsTallomirO::Unescape(QStringLiteral("where a = #034O#039Brien#034")), QStringLiteral("where a = \"O'Brien\""));
}
