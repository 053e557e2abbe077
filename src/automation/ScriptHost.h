#pragma once
// The script host and the runners of macros and script texts.
//
// A macro is script text that drives the program through its automation object, known inside
// every script as `tlm` (its members may also be called without the prefix). Each run gets a
// fresh host: no variable, procedure or error state survives from one run to the next, and a
// macro run from inside a running macro (tlm.Macro) gets a host of its own while the outer one
// waits.
//
// The last script error is kept in ScriptErrorNumber and its companions until the next run of a
// non-empty text. A script ends early and quietly by calling the undefined name EndScript (any
// error whose description contains that word counts as such an end).
//
// User-interface thread only.

#include "automation/vbscript/Engine.h"
#include "data/table/FuzzyMatch.h"
#include "shell/startup/ShellGlobals.h"
#include "shared/Variant.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tl {

namespace ado {
class Connection;
}

// ScriptRunDepth (runs in progress: other commands read it to work without dialogs and questions
// while a script runs) and bQuitAfterScript (set by the quit statement of an SQL script) live with
// the data layer and the shell, which read them.
// The last script error: number (0: none), description, the source line, line and column.
extern int32_t ScriptErrorNumber;
extern QString ScriptErrorDescription;
extern QString ScriptErrorText;
extern int32_t ScriptErrorLine;
extern int32_t ScriptErrorColumn;

// Nested macro runs (tlm.Macro inside a macro) deeper than this are refused with a script error.
constexpr int kMaxScriptRunDepth = 8;

// Set to stop the running scripts: each ends at its next statement with error 18. Cleared when
// the outermost run ends. The status window's Cancel button sets it while a script shows status.
extern std::atomic<bool> ScriptStopRequested;

// Set when a script ended the program (tlm.Quit): the runs that wait for a nested one end quietly
// as soon as it returns. Cleared when the outermost run ends.
extern bool ScriptQuitRequested;

// The automation object every host adds as `tlm` (not owned elsewhere; may be empty, then scripts
// run without it).
std::shared_ptr<vbs::ScriptObject> AutomationObject();
void SetAutomationObject(std::shared_ptr<vbs::ScriptObject> object);

// The input box scripts see (InputBox); without one InputBox answers its default text.
//
// In an unattended run (UnattendedRun) a script's question has nobody to answer it: an InputBox,
// or a MsgBox with more than its OK button, ends the run with an error that gives the question's
// text (not caught by On Error Resume Next; the macros that ran it stop too) and marks the
// program's run as failed. A MsgBox with OK alone is a message, said on the error stream.
using ScriptInputBox = std::function<std::optional<QString>(const QString& prompt, const QString& title, const QString& def)>;
void SetScriptInputBox(ScriptInputBox box);

// One run's host: an engine with `tlm` added.
class frmScriptHost {
 public:
  frmScriptHost();

  QString MacroName;
  QString MacroFile;  // the macro file's path, or for RunScriptText the text itself

  // Runs the text (nothing for an empty text). Clears the error values first, also for an empty
  // text, and on an error other than the EndScript stop stores them and shows them
  // (ShowScriptError).
  void Run(const QString& scriptText);

  // The value of an expression in this host. Throws vbs::ScriptError when it fails.
  Variant GetVar(const QString& var);
  // var = "v" for texts (quotes in v not doubled), var = #v# for dates, var = v otherwise.
  void SetVar(const QString& var, const Variant& v);
  void SetVarExpr(const QString& var, const QString& expr);
  void ExecExpr(const QString& expr);

  vbs::Engine& Engine() { return engine_; }

 private:
  void Execute(const QString& text);
  vbs::Engine engine_;
};

// The file to run for a macro or SQL script name: name itself when that file exists, else name +
// ext (".tl" for an empty ext) in the folder the program was started in (StartFolder) and then the
// working folder (only for a given ext: macros and SQL scripts named on the command line), the
// macro folder, the program folder; in each folder a file whose name
// differs only in letter case is taken when it is the only one. "" when none.
QString ResolveMacroFile(const QString& name, const QString& ext);

// The text RunMacroFile runs: SQL tag blocks converted to statements (shared/ScriptTags.h), then
// include directives expanded (included text is not converted), then the old object prefixes "sv."
// and "tl." rewritten to "tlm." where they stand before a member (never inside texts, comments
// or longer words).
QString PrepareMacroText(const QString& fileText);

// Reads, prepares and runs a macro file in a fresh host. A file that cannot be read runs nothing.
// When the outermost run ends, the window's table list is reloaded (RefreshMainTableList), so that
// it shows the tables the macro made and no longer those it dropped.
void RunMacroFile(const QString& name, const QString& path);
// The run of a macro named on the command line: a macro that cannot be found (empty path, or no
// such file) is said with its name as a critical message, and nothing runs. A run that ends with
// a script error marks the program's exit status as failed (NoteExitStatus).
void RunCommandLineMacro(const QString& name, const QString& path);
// Runs a ready script text as it stands in a fresh host.
void RunScriptText(const QString& name, const QString& text);
// Runs an SQL script file on conn (sqltools/clsBatch.h): clears bQuitAfterScript; a script that
// was not found (empty path) is said with its name; parses the file (a parse error is shown as a critical message, nothing runs) and runs it from the start.
// False when it was not found or parsed, showed an error or was cancelled.
bool RunSqlScriptFile(const std::shared_ptr<ado::Connection>& conn, const QString& name, const QString& path);
// The run of an SQL script named on the command line: RunSqlScriptFile; a script that was not
// run through (not found, an error shown, cancelled) marks the program's exit status as failed.
void RunCommandLineSqlScript(const std::shared_ptr<ado::Connection>& conn, const QString& name, const QString& path);
// A window opened by what a script called waits, in an unattended run, for an answer nobody
// gives, and stopped the running scripts (ado::StopRunsFor): the script ends here, at the statement
// it is at, with that window's text, as at a question nobody answers. Nothing otherwise. A host
// member calls it as it returns.
void StopWhereAWindowWentUnanswered();
// Clears the five error values.
void ClearScriptError();
// Shows the last script error through ShowMessage.
void ShowScriptError();

}  // namespace tl
