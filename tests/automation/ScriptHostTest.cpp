// The script runners: error values and the error box, the quiet EndScript stop, nested macros
// through tlm.Macro, the macro file lookup, the prefix rewrite, and the automation object's
// members reached from a script.

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "excel/XLModel.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/startup/Startup.h"
#include "shell/startup/WaitingDialogs.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "shared/TestSet.h"
#include "TestEnv.h"
#include "support/UnloadedClock.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/SessionLocale.h"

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

  // Every run starts with clear error values, an empty one too, so that a caller reading them
  // after an empty script does not see the previous run's error.
  RunScriptText(QStringLiteral("t"), QString());
  EXPECT_EQ(ScriptErrorNumber, 0);
  EXPECT_EQ(ScriptErrorDescription, QString());
  EXPECT_EQ(ScriptErrorLine, 0);
  RunScriptText(QStringLiteral("t"), QStringLiteral("x = 1 / 0"));
  EXPECT_EQ(ScriptErrorNumber, 11);
  RunScriptText(QStringLiteral("t"), QStringLiteral("x = 1"));
  EXPECT_EQ(ScriptErrorNumber, 0);
  EXPECT_EQ(ScriptErrorText, QString());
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
  // Start-up hands over a script's name in lower case: the file's own letter case is found, in
  // the working folder first, then the macro folder; two files that differ only in case are
  // ambiguous and neither is taken.
  const QString script = WriteMacro(MacroFolder(), QStringLiteral("Monthly Close.tlSQL"), QStringLiteral("quit\r\n"));
  EXPECT_EQ(ResolveMacroFile(QStringLiteral("monthly close"), QStringLiteral(".tlSQL")), script);
  const QString here = tltest::FreshDir(QStringLiteral("cwd"));
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(here));
  WriteMacro(here, QStringLiteral("Monthly Close.tlSQL"), QStringLiteral("quit\r\n"));
  EXPECT_EQ(ResolveMacroFile(QStringLiteral("monthly close"), QStringLiteral(".tlSQL")), QStringLiteral("Monthly Close.tlSQL"));
  WriteMacro(here, QStringLiteral("MONTHLY CLOSE.tlSQL"), QStringLiteral("quit\r\n"));
  EXPECT_EQ(ResolveMacroFile(QStringLiteral("monthly close"), QStringLiteral(".tlSQL")), script);
  QDir::setCurrent(old);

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

TEST_F(Fixture, AScriptNamedOnTheCommandLineThatIsNotFoundIsSaidWithItsName) {
  struct Case {
    std::function<void()> run;
    QString prompt;
  };
  const QString gone = JoinPath(MacroFolder(), QStringLiteral("Gone.tl"));
  const std::vector<Case> cases = {
      {[] { RunCommandLineMacro(QStringLiteral("monthly"), QString()); }, QStringLiteral("The macro file cannot be read: monthly")},
      {[&gone] { RunCommandLineMacro(gone, gone); }, QStringLiteral("The macro file cannot be read: ") + gone},
      {[] { RunSqlScriptFile(nullptr, QStringLiteral("cleanup"), QString()); }, QStringLiteral("The SQL script file cannot be read: cleanup")},
  };
  for (const Case& c : cases) {
    sink.calls.clear();
    c.run();
    ASSERT_EQ(sink.calls.size(), 1u) << c.prompt.toStdString();
    EXPECT_EQ(sink.calls[0].prompt, c.prompt);
  }
  // One that is there runs.
  sink.calls.clear();
  const QString here = WriteMacro(MacroFolder(), QStringLiteral("Here.tl"), QStringLiteral("tlm.SetFolder \"ran\"\r\n"));
  RunCommandLineMacro(QStringLiteral("Here"), here);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(CurrentFolderName, QStringLiteral("ran"));
}

TEST_F(Fixture, NestedMacrosShareOneStackBudget) {
  // A macro deep in recursion runs another that recurses without end: the inner one stops with
  // error 28 within the stack the outer one left, and the outer one goes on.
  WriteMacro(MacroFolder(), QStringLiteral("Bottomless.tl"),
             QStringLiteral("Function Down(n)\r\n  Down = Down(n + 1)\r\nEnd Function\r\nx = Down(0)\r\n"));
  const QString outer = WriteMacro(MacroFolder(), QStringLiteral("Deep.tl"),
                                   QStringLiteral("Function Deep(n)\r\n  If n = 0 Then\r\n    tlm.Macro \"Bottomless\"\r\n"
                                                  "  Else\r\n    Deep = Deep(n - 1)\r\n  End If\r\nEnd Function\r\n"
                                                  "Deep 200\r\ntlm.SetFolder \"outer went on\"\r\n"));
  RunMacroFile(QStringLiteral("Deep"), outer);
  EXPECT_EQ(CurrentFolderName, QStringLiteral("outer went on"));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_TRUE(sink.calls[0].prompt.contains(QStringLiteral("Error Number: 28"))) << sink.calls[0].prompt.toStdString();
}

TEST_F(Fixture, QuitEndsTheRunningMacrosQuietly) {
  WriteMacro(MacroFolder(), QStringLiteral("Leave.tl"), QStringLiteral("tlm.SetFolder \"left\"\r\ntlm.Quit\r\ntlm.SetFolder \"inner after quit\"\r\n"));
  const QString outer = WriteMacro(MacroFolder(), QStringLiteral("Caller.tl"),
                                   QStringLiteral("tlm.Macro \"Leave\"\r\ntlm.SetFolder \"outer after quit\"\r\n"));
  RunMacroFile(QStringLiteral("Caller"), outer);
  EXPECT_EQ(ScriptErrorNumber, 0);
  EXPECT_EQ(CurrentFolderName, QStringLiteral("left"));
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_FALSE(ScriptQuitRequested);
}

// An unattended run has nobody to answer a script's question: an InputBox, or a MsgBox with more
// than its OK button, ends the run (past On Error Resume Next, and the macro that ran it too) with
// the question's text, and marks the program's run as failed; a box with OK alone stays a message.
// A run with a window asks the input box installed, and Cancel gives "".
TEST_F(Fixture, AQuestionInAnUnattendedRunEndsTheRunWithItsText) {
  struct Case {
    const char* label;
    const char* question;  // the line that asks, after "On Error Resume Next"
    const char* said;      // what the error's description holds
  };
  const std::vector<Case> cases = {
      {"MsgBox vbYesNo", "r = MsgBox(\"Delete everything?\", vbYesNo)", "MsgBox asks \"Delete everything?\""},
      {"MsgBox vbOKCancel as a statement", "MsgBox \"Go on?\", 1, \"Asking\"", "MsgBox asks \"Go on?\""},
      {"MsgBox vbYesNoCancel with an icon", "r = MsgBox(\"Keep?\", vbYesNoCancel + vbQuestion)", "MsgBox asks \"Keep?\""},
      {"InputBox", "x = InputBox(\"Your name?\", \"Name\", \"nobody\")", "InputBox asks \"Your name?\""},
  };
  // Whatever fails, the next tests run attended and without this input box.
  struct Restore {
    ~Restore() {
      SetUnattendedRun(false);
      SetScriptInputBox(nullptr);
    }
  } restore;
  bool boxAsked = false;
  SetScriptInputBox([&boxAsked](const QString&, const QString&, const QString&) -> std::optional<QString> {
    boxAsked = true;
    return QStringLiteral("typed");
  });
  SetUnattendedRun(true);
  for (const Case& c : cases) {
    sink.calls.clear();
    boxAsked = false;
    CurrentFolderName.clear();
    const QString inner = WriteMacro(MacroFolder(), QStringLiteral("Asks.tl"),
                                     QStringLiteral("On Error Resume Next\r\n%1\r\ntlm.SetFolder \"inner went on\"\r\n").arg(QString::fromUtf8(c.question)));
    const QString outer = WriteMacro(MacroFolder(), QStringLiteral("RunsAsks.tl"),
                                     QStringLiteral("tlm.Macro \"Asks\"\r\ntlm.SetFolder \"outer went on\"\r\n"));
    RunMacroFile(QStringLiteral("RunsAsks"), outer);
    EXPECT_NE(ScriptErrorNumber, 0) << c.label;
    EXPECT_EQ(CurrentFolderName, QString()) << c.label;
    EXPECT_FALSE(boxAsked) << c.label;
    EXPECT_EQ(ScriptRunDepth, 0) << c.label;
    EXPECT_FALSE(ScriptStopRequested) << c.label;
    // Said once, with the question and its line.
    ASSERT_EQ(sink.calls.size(), 1u) << c.label;
    EXPECT_TRUE(sink.calls[0].prompt.contains(QString::fromUtf8(c.said))) << c.label << ": " << sink.calls[0].prompt.toStdString();
    EXPECT_TRUE(sink.calls[0].prompt.contains(QStringLiteral("nobody answers in an unattended run"))) << c.label;
    EXPECT_TRUE(sink.calls[0].prompt.contains(QStringLiteral("Line Number: 2"))) << c.label << ": " << sink.calls[0].prompt.toStdString();
  }
  EXPECT_GE(ProgramExitStatus(), kExitRunFailed);

  // A box with OK alone is a message: shown, and the script goes on.
  sink.calls.clear();
  RunScriptText(QStringLiteral("t"), QStringLiteral("r = MsgBox(\"Done.\", vbOKOnly + vbInformation)\r\ntlm.SetFolder \"after \" & r\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 0);
  EXPECT_EQ(CurrentFolderName, QStringLiteral("after 1"));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Done."));

  // With a window the input box asks: the text typed, or "" for Cancel; a question is answered.
  SetUnattendedRun(false);
  std::optional<QString> answer = QStringLiteral("typed");
  QStringList asked;
  SetScriptInputBox([&](const QString& prompt, const QString& title, const QString& def) {
    asked << prompt << title << def;
    return answer;
  });
  sink.answers = {vbNo};
  RunScriptText(QStringLiteral("t"), QStringLiteral("x = InputBox(\"Your name?\", \"Name\", \"nobody\")\r\n"
                                                    "r = MsgBox(\"Sure?\", vbYesNo)\r\ntlm.SetFolder x & \"/\" & r\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 0);
  EXPECT_EQ(CurrentFolderName, QStringLiteral("typed/7"));
  EXPECT_EQ(asked, (QStringList{QStringLiteral("Your name?"), QStringLiteral("Name"), QStringLiteral("nobody")}));
  answer.reset();
  RunScriptText(QStringLiteral("t"), QStringLiteral("x = InputBox(\"Your name?\")\r\ntlm.SetFolder \"[\" & x & \"]\"\r\n"));
  EXPECT_EQ(CurrentFolderName, QStringLiteral("[]"));
  // Without an input box (no window to show one in) InputBox answers its default text.
  SetScriptInputBox(nullptr);
  RunScriptText(QStringLiteral("t"), QStringLiteral("tlm.SetFolder InputBox(\"Your name?\", , \"the default\")\r\n"));
  EXPECT_EQ(CurrentFolderName, QStringLiteral("the default"));
}

// A window that what a macro called opens in an unattended run (a modal dialog, here one a member
// shows) has nobody to answer it: the program's guard cancels it, and the macro stops at once at
// the line that opened it, past On Error Resume Next, with one script error naming the window;
// the macros that ran it stop too, and no Cancel is said. The same when that line is the last.
TEST_F(Fixture, AWindowOpenedInAnUnattendedRunStopsTheMacroAtItsLine) {
  InstallWaitingDialogGuard();
  clsTallomirO::RegisterMember(QStringLiteral("OpenTheWindowForTest"), 1, 1, [](std::vector<Variant>& a) {
    QDialog window;
    window.setWindowTitle(CStr(a[0]));
    return Variant(window.exec() == QDialog::Accepted ? QStringLiteral("yes") : QStringLiteral("no"));
  });
  SetAutomationObject(std::make_shared<clsTallomirO>());
  struct Restore {
    ~Restore() { SetUnattendedRun(false); }
  } restore;
  SetUnattendedRun(true);
  for (const bool lastLine : {false, true}) {
    sink.calls.clear();
    CurrentFolderName.clear();
    const QString inner = WriteMacro(MacroFolder(), QStringLiteral("Opens.tl"),
                                     QStringLiteral("On Error Resume Next\r\nok = tlm.OpenTheWindowForTest(\"Pick the sales table\")\r\n%1")
                                         .arg(lastLine ? QString() : QStringLiteral("tlm.SetFolder \"inner went on\"\r\n")));
    const QString outer = WriteMacro(MacroFolder(), QStringLiteral("RunsOpens.tl"),
                                     QStringLiteral("tlm.Macro \"Opens\"\r\ntlm.SetFolder \"outer went on\"\r\n"));
    RunMacroFile(QStringLiteral("RunsOpens"), outer);
    const char* label = lastLine ? "the window's line is the last" : "lines follow the window's";
    EXPECT_NE(ScriptErrorNumber, 0) << label;
    EXPECT_EQ(CurrentFolderName, QString()) << label;
    EXPECT_EQ(ScriptRunDepth, 0) << label;
    EXPECT_FALSE(ScriptStopRequested) << label;
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](const QWidget* w) { return w->isVisible(); }))
        << label;
    ASSERT_EQ(sink.calls.size(), 1u) << label;
    const QString& said = sink.calls[0].prompt;
    EXPECT_TRUE(said.contains(QStringLiteral(
        "\"Pick the sales table\" waits for an answer, and nobody answers in an unattended run: the macro stops")))
        << label << ": " << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Line Number: 2"))) << label << ": " << said.toStdString();
  }
  EXPECT_GE(ProgramExitStatus(), kExitRunFailed);

  // With a window the dialog waits for its answer, and the macro goes on with it.
  SetUnattendedRun(false);
  sink.calls.clear();
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->accept();
  });
  RunScriptText(QStringLiteral("t"), QStringLiteral("tlm.SetFolder \"answered \" & tlm.OpenTheWindowForTest(\"Pick\")\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 0);
  EXPECT_EQ(CurrentFolderName, QStringLiteral("answered yes"));
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(Fixture, MacroPreparationRewritesPrefixesOnly) {
  EXPECT_EQ(PrepareMacroText(QStringLiteral("sv.ExecSQL \"select 'sv.x'\"\r\ntl.LastError\r\nSV.Foo\r\nmytl.x = 1\r\n")),
            QStringLiteral("tlm.ExecSQL \"select 'sv.x'\"\r\ntlm.LastError\r\nSV.Foo\r\nmytl.x = 1\r\n"));
}

TEST_F(Fixture, MacroPreparationConvertsSqlTagsBeforeIncludes) {
  const QString dir = tltest::FreshDir(QStringLiteral("tags"));
  // The included file's own tag block stays as written: only the macro's text is converted.
  tltest::WriteFile(dir + QStringLiteral("/inc.tl"), QByteArray("<svSQL>\r\ndelete from b\r\n</svSQL>\r\n"));
  struct Case {
    const char* what;
    QString text;
    QString prepared;
  } cases[] = {
      {"a block with quotes and an error part",
       QStringLiteral("<svSQL>\r\nupdate t set a = 'x\"y'\r\n<on error>\r\nMsgBox sv.LastError\r\n</on error>\r\n</svSQL>\r\n"),
       QStringLiteral("tlm.ExecSQL \"update t set a = #039x#034y#039\"\r\nIf tlm.LastError <> 0 Then\r\n\tMsgBox tlm.LastError\r\nEnd If\r\n")},
      {"an include line does not swallow the block after it",
       QStringLiteral("<include ") + dir + QStringLiteral("/inc.tl>\r\n<tlRS rs>\r\nselect `& n &`\r\n</tlRS>\r\n"),
       QStringLiteral("<svSQL>\r\ndelete from b\r\n</svSQL>\r\n\r\nSet rs = tlm.OpenRS (\"select \"& n &\"\")\r\n")},
  };
  for (const Case& c : cases) EXPECT_EQ(PrepareMacroText(c.text), c.prepared) << c.what;
}

TEST_F(Fixture, AMacroThatIncludesAFileAThousandTimesIsPreparedInOnePass) {
  // main.tl includes b a thousand times: 13.9 million characters, most of them "y = sv.x + 1".
  const QString dir = tltest::FreshDir(QStringLiteral("blowup"));
  for (const char* name : {"main.tl", "b"})
    ASSERT_TRUE(QFile::copy(tltest::SourcePath(QStringLiteral("tests/findings/macro-include-blowup/")) + QLatin1String(name),
                            dir + QLatin1Char('/') + QLatin1String(name)));
  const qsizetype perInclude = ReadTextFile(dir + QStringLiteral("/b"), QString(), false).count(QStringLiteral("sv.x"));
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir));
  // The thread's processor time, not the wall clock: a loaded machine must not fail the test.
  auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  const qint64 start = cpuMs();
  const QString prepared = PrepareMacroText(ReadTextFile(dir + QStringLiteral("/main.tl"), QString(), false));
  const qint64 ms = cpuMs() - start;
  QDir::setCurrent(old);
  EXPECT_GT(prepared.size(), 13'000'000);
  EXPECT_EQ(prepared.count(QStringLiteral("y = tlm.x + 1\r\n")), 1000 * perInclude);
  EXPECT_FALSE(prepared.contains(QStringLiteral("sv.")));
  // One pass over the text after the expansion, no token kept: a fraction of a second
  // optimised, about ten seconds under the sanitizers (it used to take 20 s optimised).
  EXPECT_LT(ms, 30000);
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

TEST_F(Fixture, AnUnknownNameAndAMissingRunnerAreNamed) {
  RunScriptText(QStringLiteral("t"), QStringLiteral("tlm.NoSuchMember 1\r\n"));
  EXPECT_NE(ScriptErrorNumber, 0);
  EXPECT_TRUE(ScriptErrorDescription.contains(QStringLiteral("NoSuchMember"))) << ScriptErrorDescription.toStdString();

  // The SQL script runner clears the quit flag and says a missing file cannot be read.
  bQuitAfterScript = true;
  sink.calls.clear();
  RunSqlScriptFile(nullptr, QStringLiteral("s"), QStringLiteral("/nowhere/s.tlSQL"));
  EXPECT_FALSE(bQuitAfterScript);
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_TRUE(sink.calls[0].prompt.contains(QStringLiteral("cannot be read: /nowhere/s.tlSQL")));
  EXPECT_EQ(sink.calls[0].buttons, vbCritical);
}

TEST_F(Fixture, TheOpenWaitIsBounded) {
  struct Case {
    std::vector<int> states;  // the states one after the other; the last one repeats
    int limitMs;
    bool settled;
    int steps;
  };
  const Case cases[] = {
      {{ado::adStateOpen}, 1000, true, 0},
      {{ado::adStateExecuting, ado::adStateFetching, ado::adStateOpen}, 1000, true, 2},
      {{ado::adStateFetching, ado::adStateClosed}, 1000, true, 1},
      {{ado::adStateFetching | ado::adStateOpen}, 30, false, 3},  // fetching, never exactly open
  };
  for (const Case& c : cases) {
    size_t i = 0;
    int steps = 0;
    auto state = [&] { return c.states[std::min(i, c.states.size() - 1)]; };
    auto step = [&] {
      ++i;
      ++steps;
    };
    EXPECT_EQ(WaitWhileOpening(state, step, c.limitMs, 10), c.settled);
    EXPECT_EQ(steps, c.steps);
  }
  // A stop asked for from the status window ends the wait at once.
  ScriptStopRequested = true;
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(WaitWhileOpening([] { return int(ado::adStateExecuting); }, {}, 60000, 10));
  EXPECT_LT(t.elapsed(), 5000);
  ScriptStopRequested = false;
}

TEST_F(Fixture, ExcelBookNames) {
  struct Case {
    const char* given;
    QString expected;
  };
  const Case cases[] = {
      // The file holds the .xlsx format, and its name says so.
      {"Results", JoinPath(UserDataFolder(), QStringLiteral("Results.xlsx"))},
      {"Results.XLSX", JoinPath(UserDataFolder(), QStringLiteral("Results.XLSX"))},
      {"Results.xls", JoinPath(UserDataFolder(), QStringLiteral("Results.xlsx"))},
      {"Results.xls.old", JoinPath(UserDataFolder(), QStringLiteral("Results.xls.old.xlsx"))},
      {"/tmp/out/Results", QStringLiteral("/tmp/out/Results.xlsx")},
      {"C:Results.xls", QStringLiteral("C:Results.xlsx")},
  };
  for (const Case& c : cases) EXPECT_EQ(clsTallomirO::ExcelBookPath(QString::fromUtf8(c.given)), c.expected) << c.given;
}

TEST_F(Fixture, ExcelSaveBookWritesAnXlsxFileUnderTheNameGiven) {
  qputenv("TL_OPEN_WORKBOOKS", "0");
  const QString dir = tltest::FreshDir(QStringLiteral("savebook"));
  RunScriptText(QStringLiteral("t"), QStringLiteral("tlm.ExcelStart True, False\r\ntlm.ExcelSaveBook \"") + dir +
                                         QStringLiteral("/R\"\r\ntlm.ExcelDisconnect\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString();
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/R")));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/R.xls")));
  QFile f(dir + QStringLiteral("/R.xlsx"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.read(2), QByteArray("PK"));  // a zip container, as .xlsx files are
}

namespace {

// A test-set window as scripts see it: records its log lines and status calls.
class RecordingTestSetWindow : public vbs::ScriptClass {
 public:
  RecordingTestSetWindow() : ScriptClass(QStringLiteral("frmTestSet")) {
    AddMethod(QStringLiteral("TestSetLog"), 1, 1, [this](std::vector<Variant>& a) {
      lines << CStr(a[0]);
      return Variant();
    });
    AddMethod(QStringLiteral("UpdateStatus"), 3, 3, [this](std::vector<Variant>& a) {
      status << (vbs::IsMissing(a[0]) ? QStringLiteral("(none)") : CStr(a[0])) + QLatin1Char('|') + CStr(a[1]) +
                    QLatin1Char('|') + CStr(a[2]);
      return Variant();
    });
    AddMethod(QStringLiteral("UpdateTestSetProgress"), 0, 0, [](std::vector<Variant>&) { return Variant(); });
  }
  QStringList lines;
  QStringList status;
};

// The automation object on a database of its own, with a table T(Name, Amount) of three rows.
struct DataFixture : Fixture {
  std::shared_ptr<clsTallomirO> tlm;
  std::shared_ptr<ado::Connection> conn;
  void SetUp() override {
    Fixture::SetUp();
    const QString path = JoinPath(tltest::FreshDir(QStringLiteral("db")), QStringLiteral("work.db"));
    ASSERT_TRUE(ado::CreateSqliteDatabase(path).ok());
    conn = svOpenDB(path);
    ASSERT_TRUE(conn);
    tlm = std::make_shared<clsTallomirO>();
    tlm->oConn = conn;
    SetAutomationObject(tlm);
    ASSERT_TRUE(svExecSQL(conn, QStringLiteral("CREATE TABLE [T] ([Name] TEXT(40), [Amount] DOUBLE)")));
    for (const char* row : {"'a', 1.5", "'b', 2", "'c', 3"})
      ASSERT_TRUE(svExecSQL(conn, QStringLiteral("INSERT INTO [T] VALUES (%1)").arg(QLatin1String(row))));
    ResultTableName.clear();
  }
  void TearDown() override {
    tlm.reset();
    SetAutomationObject(nullptr);
    svCloseDB(conn);
    Fixture::TearDown();
  }
  // Runs a script and gives the value of the global `result` it leaves (through a second text
  // of the same host, so the script's own globals are visible).
  Variant Run(const QString& text) {
    frmScriptHost host;
    host.Run(text);
    EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString() << " at line " << ScriptErrorLine;
    return host.GetVar(QStringLiteral("result"));
  }
};

}  // namespace

TEST_F(DataFixture, DataMembersThroughTheAutomationObject) {
  // A number joined to a text is written in the session's form: the texts below are an English session's.
  tltest::SessionLocale english("en_US");
  struct Case {
    const char* script;
    Variant expected;
  };
  // The cases run in this order on the one database: each sees the rows the ones before it added.
  const Case cases[] = {
      // Escaped quotes: a double-quoted value holding an apostrophe.
      {"tlm.ExecSQL \"INSERT INTO [T] VALUES (#034O#039Brien#034, 4)\"\r\n"
       "result = tlm.ExecSQLValue(tlm.Connection, \"SELECT Amount FROM [T] WHERE Name = 'O''Brien'\")",
       Variant(4.0)},
      // A recordset walked to its end, fields by name and by the default member.
      {"Set rs = tlm.OpenRs(\"SELECT Name, Amount FROM [T] ORDER BY Name\")\r\n"
       "s = \"\"\r\nDo While Not rs.EOF\r\n  s = s & rs(\"Name\") & rs.Fields(\"Amount\").Value & \";\"\r\n  rs.MoveNext\r\nLoop\r\n"
       "tlm.CloseRS rs\r\nresult = s",
       Variant(QStringLiteral("a1.5;b2;c3;O'Brien4;"))},
      // A statement that fails: nothing back, the failure in LastError; no box of the members.
      {"Set rs = tlm.OpenRs(\"SELECT * FROM [Nowhere]\")\r\nresult = (rs Is Nothing) And (tlm.LastError <> 0)", Variant(true)},
      // ExecSQLValue passes its text unchanged and answers -1 when no recordset opens.
      {"result = tlm.ExecSQLValue(tlm.Connection, \"SELECT #034x#034 FROM [Nowhere]\")", Variant(int32_t(-1))},
      // A recordset copied into a new table; a copy and a numbered duplicate named as results.
      {"Set rs = tlm.OpenRs(\"SELECT * FROM [T] WHERE Amount > 1.6\")\r\nok = tlm.RsToTable(rs, \"Big\")\r\nrs.Close\r\n"
       "tlm.CopyTable \"T\", \"T copy\"\r\ntlm.DuplicateTable \"T\"\r\n"
       "result = ok & \"|\" & tlm.ExecSQLValue(tlm.Connection, \"SELECT COUNT(*) FROM [Big]\") & \"|\" & "
       "tlm.ExecSQLValue(tlm.Connection, \"SELECT COUNT(*) FROM [T copy]\") & \"|\" & tlm.NewTableName & \"|\" & "
       "tlm.GenerateNewTableName(\"T\")",
       Variant(QStringLiteral("True|3|4|T(1)|T(2)"))},
      // A result made under a work name takes the old table's place; a missing work table changes nothing.
      {"tlm.CopyTable \"T\", \"RWork\"\r\ntlm.CopyTable \"T\", \"ROld\"\r\ntlm.ExecSQL \"DELETE FROM [ROld]\"\r\n"
       "r = tlm.ReplaceTable(\"RWork\", \"ROld\")\r\nresult = r & \"|\" & tlm.TableExists(\"RWork\") & \"|\" & "
       "tlm.ExecSQLValue(tlm.Connection, \"SELECT COUNT(*) FROM [ROld]\")",
       Variant(QStringLiteral("True|False|4"))},
      // A table that does not open writes no sheet.
      {"Set ws = tlm.TableToSheet(\"Nowhere\", \"S\", \"d\")\r\nresult = (ws Is Nothing) And (tlm.LastError <> 0)", Variant(true)},
      // Members called without the prefix, and the old prefixes rewritten by the macro runner.
      {"SetFolder \"Audit\"\r\nresult = CurrentFolder", Variant(QStringLiteral("Audit"))},
  };
  for (const Case& c : cases) {
    LastErrorNumber = 0;
    const Variant got = Run(QString::fromUtf8(c.script));
    EXPECT_EQ(got.ToString().toStdString(), c.expected.ToString().toStdString()) << c.script;
  }
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(svExecSQLValue(conn, QStringLiteral("SELECT COUNT(*) FROM [T(1)]")).ToString(), QStringLiteral("4"));
}

TEST_F(DataFixture, InsideATestSetTheMembersReportToItsWindow) {
  auto window = std::make_shared<RecordingTestSetWindow>();
  tlm->parentForm = Variant(std::shared_ptr<DispatchObject>(window));
  tlm->testSet = Variant(true);
  RunScriptText(QStringLiteral("t"),
                QStringLiteral("Set rs = tlm.OpenRs(\"SELECT * FROM [Nowhere]\")\r\n"
                               "v = tlm.ExecSQLValue(tlm.Connection, \"SELECT COUNT(*) FROM [T]\")\r\n"
                               "tlm.StatusUpdate \"Title\"\r\ntlm.StatusUpdate , \"step\", 5\r\n"));
  EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString();
  ASSERT_EQ(window->lines.size(), 3);
  EXPECT_EQ(window->lines[0], QStringLiteral("OpenRs: SELECT * FROM [Nowhere]"));
  EXPECT_TRUE(window->lines[1].startsWith(QStringLiteral("Error: "))) << window->lines[1].toStdString();
  EXPECT_EQ(window->lines[2], QStringLiteral("ExecSQLValue: SELECT COUNT(*) FROM [T]"));
  EXPECT_EQ(window->status, QStringList({QStringLiteral("Title||-1"), QStringLiteral("(none)|step|5")}));
  tlm->testSet = Variant();
  tlm->parentForm = Variant();
}

TEST_F(DataFixture, AMacroFileMakesATable) {
  const QString path = WriteMacro(MacroFolder(), QStringLiteral("Make.tl"),
                                  QStringLiteral("' ----- Tallomir Macro\r\n"
                                                 "sv.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"\r\n"
                                                 "For i = 1 To 5\r\n  tl.ExecSQL \"INSERT INTO [Made] VALUES (\" & i & \")\"\r\nNext\r\n"
                                                 "If tlm.LastError <> 0 Then EndScript\r\n"));
  RunMacroFile(QStringLiteral("Make"), ResolveMacroFile(QStringLiteral("Make"), QString()));
  EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString();
  EXPECT_EQ(svExecSQLValue(conn, QStringLiteral("SELECT SUM(N) FROM [Made]")).ToString(), QStringLiteral("15"));
}

TEST_F(DataFixture, TableToSheetWritesTheTable) {
  QStringList opened;
  SetWorkbookOpener([&](const QString& path) { opened << path; });
  const Variant name = Run(QStringLiteral("tlm.ExcelStart\r\nSet ws = tlm.TableToSheet(\"T\", \"Amounts\", \"Three rows\", True)\r\n"
                                          "result = ws.Name & \"|\" & tlm.LastError\r\n"));
  EXPECT_EQ(name.ToString().toStdString(), "Amounts|0");
  auto app = XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  auto sheet = app->ActiveWorkbook()->Sheet(QStringLiteral("Amounts"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->Value(1, 1).ToString(), QStringLiteral("Name"));
  EXPECT_EQ(sheet->Value(4, 1).ToString(), QStringLiteral("c"));
  Run(QStringLiteral("tlm.ExcelDisconnect\r\nresult = 0"));
  XLApplication::QuitRunning();
  SetWorkbookOpener({});
}

TEST_F(Fixture, StartUpHandsItsScriptArgumentsToTheRunners) {
  const StartupHooks before = CurrentStartupHooks();
  InstallScriptRunners();
  ASSERT_TRUE(oTallomirO);
  StartupHooks& hooks = CurrentStartupHooks();
  const QString path = WriteMacro(MacroFolder(), QStringLiteral("FromStart.tl"), QStringLiteral("tl.SetFolder \"started\"\r\n"));
  EXPECT_EQ(hooks.resolveMacroFile(QStringLiteral("FromStart"), QString()), path);
  hooks.runMacroFile(QStringLiteral("FromStart"), path);
  EXPECT_EQ(CurrentFolderName, QStringLiteral("started"));
  bQuitAfterScript = true;
  hooks.runSqlScriptFile(nullptr, QStringLiteral("s"), QStringLiteral("s.tlSQL"));
  EXPECT_FALSE(bQuitAfterScript);
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_TRUE(sink.calls[0].prompt.contains(QStringLiteral("cannot be read")));
  SetStartupHooks(before);
  oTallomirO.reset();
}

TEST_F(Fixture, TheEnginesSeeTheObjectsRunningTestSet) {
  const StartupHooks before = CurrentStartupHooks();
  InstallScriptRunners();
  ASSERT_TRUE(oTallomirO);
  EXPECT_FALSE(InTestSetMode());
  auto testSet = std::make_shared<clsTestSet>();
  testSet->setCategory = QStringLiteral("Receivables");
  oTallomirO->testSet = Variant(std::shared_ptr<DispatchObject>(testSet));
  EXPECT_TRUE(InTestSetMode());
  ASSERT_TRUE(RunningTestSet());
  EXPECT_EQ(RunningTestSet()->setCategory, QStringLiteral("Receivables"));
  oTallomirO->testSet = Variant();
  EXPECT_FALSE(InTestSetMode());
  EXPECT_FALSE(RunningTestSet());
  SetStartupHooks(before);
  oTallomirO.reset();
  EXPECT_FALSE(InTestSetMode());
}

TEST_F(Fixture, AnEndlessMacroLoopShowsTheStatusWindowAndStopsOnItsCancelWithinASecond) {
  RecordingStatusSink status;
  StatusSink* previous = SetStatusSink(&status);
  QElapsedTimer clock;
  tltest::UnloadedClock sincePressed;
  qint64 pressedAt = -1;
  QTimer press;
  press.setInterval(50);
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (pressedAt < 0 && status.bVisible) {
      status.bCancel = true;
      pressedAt = clock.elapsed();
      sincePressed.start();
    }
  });
  press.start();
  clock.start();
  RunScriptText(QStringLiteral("Endless"), QStringLiteral("n = 0\r\nDo\r\n  n = n + 1\r\nLoop\r\n"));
  EXPECT_GE(pressedAt, 900) << "the status window showed before the run had gone on for a second";
  EXPECT_LT(sincePressed.elapsed(), 1000);
  EXPECT_EQ(status.upper, QStringLiteral("Running Endless"));
  EXPECT_FALSE(status.bVisible);
  // One word, no error box.
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Operation Cancelled"));
  EXPECT_FALSE(ScriptStopRequested);
  SetStatusSink(previous);
}
