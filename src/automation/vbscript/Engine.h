#pragma once
// src/automation/vbscript (tl_vbscript, on tl_shared only): the script interpreter (here). The
// classes scripts create by name with CreateObject are registered in CreatableObjects.h.
//
// The script engine: an interpreter of the VBScript language that runs macros, test-set scripts
// and hand-written scripts against host objects.
//
// One engine is one global scope: texts run with ExecuteStatement add their procedures and
// variables to it, and Eval reads expressions in it. Host objects are added by name; an object
// added with its members makes them callable without its name (`ExecSQL "..."` for
// `tlm.ExecSQL "..."`).
//
// Errors: a text that does not compile, or a runtime error the script does not handle (On Error
// Resume Next), ends the run; Error() then tells the number, description, the source line and the
// line and column. Scripts cannot hang the host: nesting of blocks and expressions and the depth
// of procedure calls are bounded (error 28, "Out of stack space"), and a run ends at the next
// statement once the stop flag is set (error 18, "User interrupt occurred").

#include "automation/vbscript/Dispatch.h"
#include "automation/vbscript/ScriptError.h"
#include "shared/Variant.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tl::vbs {

// Ends a run past any On Error Resume Next: thrown by the engine when the stop flag is set, and by
// a host member that ends the script (the program quitting) with quiet = true, which reports no
// error. A host that must end the script with an error of its own (a question nobody can answer)
// gives its number and description: the run then fails with them, at the statement that threw.
struct StopRun {
  bool quiet = false;
  int number = 0;
  QString description;
};

class Engine {
 public:
  // Bounds that keep a script from exhausting the host's stack.
  static constexpr int kMaxNesting = 100;          // nested blocks, and nested parentheses/calls
  static constexpr int kMaxExpressionDepth = 1000;  // operators in one expression tree
  static constexpr int kMaxCallDepth = 2000;       // procedure calls in progress
  static constexpr long kStackBudget = 1536 * 1024; // bytes of machine stack a run may use

  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Adds a host object under name; with addMembers its members are also global names.
  void AddObject(const QString& name, std::shared_ptr<ScriptObject> object, bool addMembers);

  // Compiles and runs text in the global scope. True when it ran to its end; false after an
  // error that stopped it (Error() describes it).
  bool ExecuteStatement(const QString& text);
  // Evaluates an expression in the global scope. nullopt after an error (Error() describes it).
  std::optional<Variant> Eval(const QString& expression);

  // The error of the last ExecuteStatement or Eval (number 0: none).
  const ScriptErrorInfo& Error() const;

  // A flag another part of the program sets to stop the running script (not owned).
  void SetStopFlag(const std::atomic<bool>* stop);
  // Called every 8 loop passes and procedure calls while a script runs, so the host can process
  // events (a Cancel button) during long scripts; it must be cheap (look at a clock and return).
  void SetPoll(std::function<void()> poll);
  // The input box: prompt, title, default text -> the answer, nullopt for Cancel. Without one,
  // InputBox returns its default text.
  void SetInputBox(std::function<std::optional<QString>(const QString&, const QString&, const QString&)> box);
  // The message box: prompt, buttons (style bits), title -> the answer (vbOK, vbYes ...). Without
  // one, MsgBox shows through the program's message sink (shared/Log.h).
  void SetMsgBox(std::function<int(const QString&, int, const QString&)> box);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace tl::vbs
