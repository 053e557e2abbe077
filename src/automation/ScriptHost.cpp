#include "automation/ScriptHost.h"

#include "automation/ScriptPlace.h"
#include "automation/vbscript/Lexer.h"
#include "automation/vbscript/RunningLine.h"
#include "data/access/DataAccess.h"
#include "data/ado/StatementPoll.h"
#include "sqltools/clsBatch.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/ScriptTags.h"
#include "shared/TaggedFile.h"
#include "shared/VbFormat.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/startup/ShellGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace tl {

int32_t ScriptErrorNumber = 0;
QString ScriptErrorDescription;
QString ScriptErrorText;
int32_t ScriptErrorLine = 0;
int32_t ScriptErrorColumn = 0;
std::atomic<bool> ScriptStopRequested{false};
bool ScriptQuitRequested = false;

namespace {

std::shared_ptr<vbs::ScriptObject>& TheAutomationObject() {
  static std::shared_ptr<vbs::ScriptObject> object;
  return object;
}

ScriptInputBox& TheInputBox() {
  static ScriptInputBox box;
  return box;
}

// The number of the error that ends a script whose question nobody answers (an invalid call in
// this run), and whether the run that ends now ended so: the runs that wait for it then stop too.
constexpr int kNobodyAnswersError = 5;
bool g_questionUnanswered = false;
// Whether the script error of a window nobody answered was said (once for the runs it stopped),
// and the line the innermost script was at when the runs were stopped.
bool g_unansweredWindowTold = false;
int g_stoppedAtLine = 0;

// why, after the place of the script it stopped ("ask.tl line 4: "; nothing outside a run), so
// that a question in a macro another macro ran (tlm.Macro) names that macro's file.
QString MacroStops(const QString& place, const QString& why) {
  return (place.isEmpty() ? QString() : place + QStringLiteral(": ")) + why + QStringLiteral(": the macro stops");
}

// A script's question in an unattended run has nobody to answer it, and no answer is made up for
// it (the script would go on as if someone had chosen): the run fails with the question's text,
// past any On Error Resume Next, and the program's run with it.
[[noreturn]] void NobodyAnswers(const QString& asker, const QString& prompt) {
  NoteExitStatus(kExitRunFailed);
  g_questionUnanswered = true;
  throw vbs::StopRun{false, kNobodyAnswersError,
                     MacroStops(RunningScriptPlace(),
                                QStringLiteral("%1 asks \"%2\", and nobody answers in an unattended run").arg(asker, prompt))};
}

// MsgBox: a box with more than its OK button asks; one with OK alone is a message, said on the
// error stream in an unattended run as every other message is.
int AnswerMsgBox(const QString& prompt, int buttons, const QString& title) {
  if (UnattendedRun() && (buttons & 0x7) != vbOKOnly) NobodyAnswers(QStringLiteral("MsgBox"), prompt);
  return CurrentMessageSink().Show(prompt, buttons, title);
}

// InputBox: the input box installed, else its default text (no window to show one in).
std::optional<QString> AnswerInputBox(const QString& prompt, const QString& title, const QString& def) {
  if (UnattendedRun()) NobodyAnswers(QStringLiteral("InputBox"), prompt);
  if (TheInputBox()) return TheInputBox()(prompt, title, def);
  return def;
}

// The outermost run's watch over Cancel (null between runs).
ado::CancellableRun* g_run = nullptr;

// Lets the status window's Cancel (and Escape) through while a script runs: a run that goes on
// for more than a second shows the window; a Cancel, or a stop asked for by a signal, stops it.
void PollWhileRunning() {
  if (g_run ? g_run->Poll() : StatusVisible() && (QCoreApplication::processEvents(), StatusCancelled()))
    ScriptStopRequested = true;
}

QString CancelledText() { return GetMessageText(544, QStringLiteral("Operation Cancelled")); }

// Notes whether a command of the run said that a Cancel stopped it, so that the run does not say
// it a second time: "Operation Cancelled", or the words of its own it left as the last error with
// the cancel's number ("Cancelled; the column is as it was.").
class CancelToldWatch : public PassingMessageSink {
 public:
  int Show(const QString& prompt, int buttons, const QString& title) override {
    const QString said = prompt.trimmed();
    if (said == CancelledText() || (LastErrorCancelled() && !said.isEmpty() && said == LastErrorText.trimmed())) told = true;
    // A statement whose cancel the server has not confirmed, said by the command it stopped.
    if (!said.isEmpty() && said == ado::CancelUnconfirmedWords()) told = true;
    return Next().Show(prompt, buttons, title);
  }
  bool told = false;
};

// The names of the scripts that run, the innermost last, as a failed member's line names them.
QStringList& RunningScriptNames() {
  static QStringList names;
  return names;
}

// Runs fn with ScriptRunDepth raised; the outermost run watches Cancel and clears the stop
// request at its end, after saying that a Cancel stopped it unless the command it stopped said so.
template <class Fn>
void WithDepth(const QString& name, Fn fn) {
  std::optional<ado::CancellableRun> run;
  std::optional<CancelToldWatch> cancelTold;
  if (ScriptRunDepth == 0) {
    cancelTold.emplace();
    run.emplace(QStringLiteral("Running ") + name);
    g_run = &*run;
    // A Cancel seen inside a statement stops the script before its next statement.
    ado::SetRunCancelledHook([] {
      ScriptStopRequested = true;
      g_stoppedAtLine = vbs::RunningLine();
    });
    if (run->Cancelled()) ScriptStopRequested = true;  // an outer run was cancelled already
  }
  ++ScriptRunDepth;
  struct Lower {
    std::optional<ado::CancellableRun>& run;
    const std::optional<CancelToldWatch>& cancelTold;
    ~Lower() {
      if (--ScriptRunDepth == 0) {
        // Stopped for a window nobody answered: said as a script error, no Cancel.
        const bool cancelled = run && run->Cancelled() && ScriptStopRequested && !(cancelTold && cancelTold->told) &&
                               ado::RunStopReason().isEmpty();
        // A statement the server has not confirmed as stopped is no cancel: said in its words.
        const QString unconfirmed = ado::CancelUnconfirmedWords();
        g_unansweredWindowTold = false;
        if (run) ado::SetRunCancelledHook(nullptr);
        g_run = nullptr;
        run.reset();
        ScriptStopRequested = false;
        ScriptQuitRequested = false;
        // A command that kept something says so with its Cancel ("Operation Cancelled. The sorted
        // table ... was kept; ..."), left as the last error.
        const QString kept = LastErrorCancelled() && LastErrorText.trimmed().startsWith(CancelledText() + QLatin1Char('.'))
                                 ? LastErrorText.trimmed()
                                 : QString();
        if (cancelled) ShowMessage(!unconfirmed.isEmpty() ? unconfirmed : !kept.isEmpty() ? kept : CancelledText(), vbInformation);
      }
    }
  } lower{run, cancelTold};
  fn();
}

// place: the name the script goes by in a failed member's line (a macro's file name).
void RunInFreshHost(const QString& name, const QString& file, const QString& text, const QString& place) {
  if (ScriptRunDepth >= kMaxScriptRunDepth) {
    ScriptErrorNumber = 28;
    ScriptErrorDescription = QStringLiteral("Out of stack space: macros run each other deeper than %1 levels").arg(kMaxScriptRunDepth);
    ScriptErrorText = name;
    ScriptErrorLine = 0;
    ScriptErrorColumn = 0;
    ShowScriptError();
    return;
  }
  frmScriptHost host;
  host.MacroName = name;
  host.MacroFile = file;
  RunningScriptNames().append(place);
  struct Pop {
    ~Pop() { RunningScriptNames().removeLast(); }
  } pop;
  WithDepth(name, [&] { host.Run(text); });
}

}  // namespace

std::shared_ptr<vbs::ScriptObject> AutomationObject() { return TheAutomationObject(); }
void SetAutomationObject(std::shared_ptr<vbs::ScriptObject> object) { TheAutomationObject() = std::move(object); }
void SetScriptInputBox(ScriptInputBox box) { TheInputBox() = std::move(box); }

namespace {
// The member call NoteRaisingCall noted: the call, the error's description and the line.
struct RaisingCall {
  QString call;
  QString description;
  int line = 0;
};
RaisingCall g_raisingCall;
}  // namespace

void NoteRaisingCall(const QString& call, const QString& description) {
  g_raisingCall = RaisingCall{call, description, vbs::RunningLine()};
}

QString RunningScriptPlace() {
  if (RunningScriptNames().isEmpty()) return QString();
  const QString& name = RunningScriptNames().constLast();
  const int line = vbs::RunningLine();
  return line > 0 ? name + QStringLiteral(" line ") + QString::number(line) : name;
}

frmScriptHost::frmScriptHost() {
  if (auto tlm = AutomationObject()) engine_.AddObject(QStringLiteral("tlm"), tlm, true);
  engine_.SetStopFlag(&ScriptStopRequested);
  engine_.SetPoll(PollWhileRunning);
  engine_.SetMsgBox(AnswerMsgBox);
  engine_.SetInputBox(AnswerInputBox);
}

void StopWhereAWindowWentUnanswered() {
  if (!ScriptStopRequested) return;
  if (const QString why = ado::RunStopReason(); !why.isEmpty())
    throw vbs::StopRun{false, kNobodyAnswersError, MacroStops(RunningScriptPlace(), why)};
}

void ClearScriptError() {
  ScriptErrorNumber = 0;
  ScriptErrorDescription.clear();
  ScriptErrorText.clear();
  ScriptErrorLine = 0;
  ScriptErrorColumn = 0;
}

void frmScriptHost::Run(const QString& scriptText) {
  // Every run starts with clear error values, an empty one too: a caller that reads them after
  // running an empty text must not see the error of an earlier run.
  ClearScriptError();
  if (scriptText.isEmpty()) return;
  g_questionUnanswered = false;
  // Stopped because a window this script opened waits for an answer nobody gives: the script
  // error names the window and the line that opened it, once for every run it stopped.
  const auto sayUnansweredWindow = [] {
    const QString why = ado::RunStopReason();
    if (why.isEmpty() || std::exchange(g_unansweredWindowTold, true)) return;
    ScriptErrorNumber = kNobodyAnswersError;
    const QStringList& names = RunningScriptNames();
    const QString place = names.isEmpty() || ScriptErrorLine <= 0 ? QString()
                                                                   : names.constLast() + QStringLiteral(" line ") + QString::number(ScriptErrorLine);
    ScriptErrorDescription = MacroStops(place, why);
    ShowScriptError();
  };
  if (engine_.ExecuteStatement(scriptText)) {
    // Its last statement opened the window (the stop comes before a next one).
    if (ScriptStopRequested && !ado::RunStopReason().isEmpty()) {
      ScriptErrorLine = g_stoppedAtLine;
      sayUnansweredWindow();
    }
    return;
  }
  const vbs::ScriptErrorInfo& e = engine_.Error();
  if (e.description.contains(QLatin1String("EndScript"), Qt::CaseInsensitive)) return;
  ScriptErrorDescription = e.description;
  // An error a member call raised names the call in an unattended run, as a member's failure does.
  if (const RaisingCall raised = std::exchange(g_raisingCall, {});
      UnattendedRun() && !raised.call.isEmpty() && raised.description == e.description && raised.line == e.line)
    ScriptErrorDescription = raised.call + QStringLiteral(": ") + e.description;
  ScriptErrorText = e.text;
  ScriptErrorLine = e.line;
  ScriptErrorColumn = e.column;
  ScriptErrorNumber = e.number;
  if (ScriptStopRequested) {
    sayUnansweredWindow();
    // Stopped by Cancel: the outermost run says "Operation Cancelled" once, with no error box.
    return;
  }
  ShowScriptError();
  // A question nobody answered, said once: the macros that ran this one stop at their next
  // statement, quietly.
  if (std::exchange(g_questionUnanswered, false)) ScriptStopRequested = true;
}

void frmScriptHost::Execute(const QString& text) {
  if (!engine_.ExecuteStatement(text)) throw vbs::ScriptError(engine_.Error());
}

Variant frmScriptHost::GetVar(const QString& var) {
  auto v = engine_.Eval(var);
  if (!v) throw vbs::ScriptError(engine_.Error());
  return *v;
}

void frmScriptHost::SetVar(const QString& var, const Variant& v) {
  if (v.IsString()) Execute(var + QStringLiteral(" = \"") + *v.StringPtr() + QLatin1Char('"'));
  else if (v.IsDate()) Execute(var + QStringLiteral(" = #") + v.ToString() + QLatin1Char('#'));
  else Execute(var + QStringLiteral(" = ") + v.ToString());
}

void frmScriptHost::SetVarExpr(const QString& var, const QString& expr) { Execute(var + QStringLiteral(" = ") + expr); }

void frmScriptHost::ExecExpr(const QString& expr) { Execute(expr); }

namespace {

// file in folder ("" for the working folder), or the one file there whose name differs from it
// only in letter case: start-up hands over a script's name in lower case, and the names users
// give their files keep theirs.
QString FindFileIgnoringCase(const QString& folder, const QString& file) {
  const QString exact = folder.isEmpty() ? file : JoinPath(folder, file);
  if (FileExists(exact)) return exact;
  if (file.contains(QLatin1Char('/'))) return QString();
  const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  QString found;
  for (const QString& entry : dir.entryList(QDir::Files)) {
    if (entry.compare(file, Qt::CaseInsensitive) != 0) continue;
    if (!found.isEmpty()) return QString();  // two candidates: neither is taken
    found = entry;
  }
  return found.isEmpty() ? QString() : (folder.isEmpty() ? found : JoinPath(folder, found));
}

}  // namespace

QString ResolveMacroFile(const QString& name, const QString& ext) {
  const QString e = ext.isEmpty() ? QStringLiteral(".tl") : ext;
  if (FileExists(name)) return name;
  // A macro or script named on the command line is looked for in the folder the program was
  // started in first, then in the working folder.
  if (!ext.isEmpty()) {
    if (!StartFolder.isEmpty() && !QDir::isAbsolutePath(name)) {
      const QString started = FindFileIgnoringCase(StartFolder, name + e);
      if (!started.isEmpty()) return started;
    }
    const QString here = FindFileIgnoringCase(QString(), name + e);
    if (!here.isEmpty()) return here;
  }
  const QString inMacros = FindFileIgnoringCase(MacroFolder(), name + e);
  if (!inMacros.isEmpty()) return inMacros;
  const QString builtIn = FindFileIgnoringCase(ProgramFolder, name + e);
  if (!builtIn.isEmpty()) return builtIn;
  return QString();
}

QString PrepareMacroText(const QString& fileText) {
  // SQL tag blocks first: text brought in by an include directive is not converted.
  QString text = ConvertToVBScript(fileText);
  ExpandIncludes(text);
  return vbs::RewriteObjectPrefixes(text, {QStringLiteral("sv"), QStringLiteral("tl")}, QStringLiteral("tlm"));
}

void RunMacroFile(const QString& name, const QString& path) {
  const QString text = path.isEmpty() ? QString() : ReadTextFile(path, QString(), false);
  RunInFreshHost(name, path, PrepareMacroText(text), path.isEmpty() ? name : QFileInfo(path).fileName());
  // Tables the macro made or dropped show in the window's table list when it ends, as after a
  // dialog's command or an SQL script (a macro run by another refreshes it as the outer one ends).
  if (ScriptRunDepth == 0) RefreshMainTableList();
}

void RunCommandLineMacro(const QString& name, const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    CurrentMessageSink().Show(QStringLiteral("The macro file cannot be read: ") + (path.isEmpty() ? name : path), vbCritical, AppTitle);
    return;
  }
  RunMacroFile(name, path);
  // Ended by a script error (or stopped): the run failed.
  if (ScriptErrorNumber != 0) NoteExitStatus(kExitRunFailed);
}

void RunScriptText(const QString& name, const QString& text) { RunInFreshHost(name, text, text, name); }

bool RunSqlScriptFile(const std::shared_ptr<ado::Connection>& conn, const QString& name, const QString& path) {
  // Not found: said with the name it was asked for by.
  if (path.isEmpty()) {
    bQuitAfterScript = false;
    CurrentMessageSink().Show(QStringLiteral("The SQL script file cannot be read: ") + name, vbCritical, AppTitle);
    return false;
  }
  return RunSqlScriptFileOn(conn, path, oMainForm.data());
}

void RunCommandLineSqlScript(const std::shared_ptr<ado::Connection>& conn, const QString& name, const QString& path) {
  // Cancelled, or an error shown (also one answered "Yes" to "Would you like to Cancel?"): the
  // run failed, as a macro's does.
  if (!RunSqlScriptFile(conn, name, path)) NoteExitStatus(kExitRunFailed);
}

void ShowScriptError() {
  const QString crlf = QStringLiteral("\r\n");
  ShowMessage(GetMessageText(979, QStringLiteral("Description: ")) + ScriptErrorDescription + crlf +
              QStringLiteral("Script Text: ") + ScriptErrorText + crlf + QStringLiteral("Error Number: ") +
              QString::number(ScriptErrorNumber) + crlf + QStringLiteral("Line Number: ") +
              QString::number(ScriptErrorLine) + crlf + QStringLiteral("Column Number: ") +
              QString::number(ScriptErrorColumn));
}

}  // namespace tl
