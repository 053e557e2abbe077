#pragma once
// The engine's inner parts, shared by its parser, its tree of statements and expressions and its
// built-in functions. Not for use outside this folder.
//
// A script is parsed into a tree whose names are already resolved: a variable is a slot of its
// procedure's frame or a fixed place among the globals, a call names its procedure, built-in or
// host member. Running the tree walks it; nothing is looked up by name while it runs, except the
// members of objects that only exist at run time.

#include "automation/vbscript/Dispatch.h"
#include "automation/vbscript/Engine.h"
#include "automation/vbscript/Operators.h"
#include "automation/vbscript/ScriptError.h"
#include "shared/VbRandom.h"
#include "shared/Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tl::vbs {

struct Ctx;
struct EngineState;

enum class Flow { Normal, ExitDo, ExitFor, ExitProc };


[[noreturn]] void Raise(int number, const QString& description);
// The engine's text for a runtime error number ("Type mismatch" for 13 ...).
QString RuntimeErrorText(int number);
// Where an error came from: what Err.Raise was given, else the runtime's name.
QString ErrorSource(const VbError& e);
// The number a script sees for e: 5 (invalid call) when a host member raised number 0, which
// would read as no error at all.
int ErrorNumber(const VbError& e);
// Where the outermost run on this thread began on the machine stack (for the depth bound).
const char*& ThreadStackBase();
// Seeds Rnd's generator as Randomize does.
void SeedRandom(EngineState& st, double seed);

// ---------------------------------------------------------------------------------------------
// Expressions

// A whole number as Integer (wide = false) or Long (wide = true) arithmetic sees it.
struct IntVal {
  int64_t v = 0;
  bool wide = false;
};

// Where an argument of a host member came from: a variable, or an element of the array a variable
// holds. var is null for any other argument (a value, a property, a name in parentheses), which a
// ByRef parameter of the member leaves as it was.
struct ArgPlace {
  Variant* var = nullptr;
  std::vector<Variant> index;  // the element's indexes; empty: the variable itself
};

struct Expr {
  int line = 0;
  int col = 0;
  int depth = 1;  // height of the tree below and including this node
  virtual ~Expr() = default;
  virtual Variant Eval(Ctx& c) const = 0;
  // The fast path of whole-number arithmetic: true with the value when the expression is one
  // that cannot run script code (a literal, variable, array element or arithmetic of those) and
  // its value is an Integer or Long; false otherwise, having changed nothing, so that the caller
  // may evaluate it the ordinary way.
  virtual bool TryInt(Ctx&, IntVal&) const { return false; }
  // The truth of the expression as a condition.
  virtual bool Truthy(Ctx& c) const;
  // Assigns a whole number (fast path of TryInt); the default goes through Assign.
  virtual void AssignInt(Ctx& c, IntVal v) const;
  // The variable this expression names, when it names one that may be passed by reference.
  virtual Variant* Ref(Ctx& c) const { return nullptr; }
  // The value as an argument of a host member, and in place where it came from when it names
  // a variable or an array element (left as it is otherwise).
  virtual Variant EvalArg(Ctx& c, ArgPlace& place) const { return Eval(c); }
  // Assigns to what the expression names (Set when isSet).
  virtual void Assign(Ctx& c, Variant&& v, bool isSet) const;
  // Runs the expression as a statement (a call whose result is dropped).
  virtual void Call(Ctx& c) const { (void)Eval(c); }
  // The name written, for messages; empty when the expression is no name.
  virtual QString Name() const { return QString(); }
};
using ExprPtr = std::unique_ptr<Expr>;
using ExprList = std::vector<ExprPtr>;  // a null entry is an argument left out

// ---------------------------------------------------------------------------------------------
// Statements

struct Stmt {
  int line = 0;
  int col = 0;
  virtual ~Stmt() = default;
  virtual Flow Exec(Ctx& c) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct Block {
  std::vector<StmtPtr> stmts;
  Flow Run(Ctx& c) const;
};

// ---------------------------------------------------------------------------------------------
// Procedures and frames

struct Procedure {
  QString name;
  bool isFunction = false;
  std::vector<bool> byRef;  // one per parameter; parameters are slots 0..n-1
  int retSlot = -1;         // functions: the slot of the result
  int nSlots = 0;
  Block body;
  bool defined = false;
  int line = 0;
  const QString* source = nullptr;  // the text it was compiled from (kept by the engine)
};

// A stack of variables in chunks, so that a frame's variables keep their place while procedures
// it calls push frames of their own (parameters passed by reference point into it).
class SlotStack {
 public:
  struct Mark {
    size_t chunk = 0;
    size_t top = 0;
  };
  Mark Save() const { return Mark{cur_, top_}; }
  // n fresh variables and n pointers, each pointer at its own variable.
  void Push(size_t n, Variant*& vals, Variant**& ptrs);
  // Empties the n variables from vals and returns to the mark.
  void Restore(Mark m, Variant* vals, size_t n);

 private:
  struct Chunk {
    std::unique_ptr<Variant[]> vals;
    std::unique_ptr<Variant*[]> ptrs;
    size_t cap = 0;
  };
  std::vector<Chunk> chunks_;
  size_t cur_ = 0;
  size_t top_ = 0;
};

// The Err object.
class ErrObject : public ScriptClass {
 public:
  ErrObject();
  void Clear();
  void Set(int number, const QString& description, const QString& source);
  int number = 0;
  QString description;
  QString source;
};

// What a running script reaches besides its frame.
struct EngineState {
  std::shared_ptr<ErrObject> err;
  const std::atomic<bool>* stop = nullptr;
  std::function<void()> poll;
  std::function<std::optional<QString>(const QString&, const QString&, const QString&)> inputBox;
  std::function<int(const QString&, int, const QString&)> msgBox;
  SlotStack stack;
  unsigned ticks = 0;
  const char* stackBase = nullptr;  // where the outermost run began, for the stack-depth bound
  int callDepth = 0;
  VbRandom rnd;                     // Rnd's and Randomize's generator
};

struct Ctx {
  Variant** frame = nullptr;  // the running procedure's variables
  bool resumeNext = false;    // On Error Resume Next in the running procedure
  int line = 0;
  int col = 0;
  // The text line and col count in: null for the text being run, else the text of the procedure
  // running (an error inside a procedure of an earlier text points into that text).
  const QString* source = nullptr;
  EngineState* st = nullptr;

  // Honours the stop flag and lets the host process events now and then; called on every pass
  // of a loop and every procedure call.
  void Tick() {
    if (st->stop && st->stop->load(std::memory_order_relaxed)) throw StopRun{};
    // Every 8th: a pass that calls into the host may take milliseconds, and the host's poll
    // costs no more than a look at the clock between its own rounds.
    if ((++st->ticks & 0x7u) == 0 && st->poll) {
      st->poll();
      if (st->stop && st->stop->load(std::memory_order_relaxed)) throw StopRun{};
    }
  }
};

// The global scope of an engine: variables, constants, procedures and host objects by name.
struct GlobalScope {
  struct Name {
    enum Kind { Var, Const, Proc, Object } kind = Var;
    Variant* var = nullptr;     // Var, Const: the variable (a constant's holds its value)
    Procedure* proc = nullptr;  // Proc
    Variant object;             // Object
  };
  QHash<QString, Name> names;  // by lower-case name
  std::deque<Variant> store;   // the global variables; a deque keeps their places
  std::vector<std::unique_ptr<Procedure>> procs;
  std::vector<std::shared_ptr<ScriptObject>> memberHosts;  // objects whose members are global names
  Variant* NewVar() {
    store.emplace_back();
    return &store.back();
  }
};

// Compiles a script text against the global scope (adding its procedures and variables), or one
// expression. Throw ScriptError when the text does not compile, leaving the global scope as it
// was: no procedure, variable or constant of a text that failed stays behind. The procedures
// keep a pointer to text, which must outlive them.
std::unique_ptr<Block> CompileProgram(GlobalScope& g, const QString& text);
ExprPtr CompileExpression(GlobalScope& g, const QString& text);

// ---------------------------------------------------------------------------------------------
// Built-in functions and constants

using BuiltinFn = Variant (*)(Ctx& c, std::vector<Variant>& args);
struct Builtin {
  BuiltinFn fn = nullptr;
  int minArgs = 0;
  int maxArgs = 0;
  QString name;
};
// By lower-case name.
const Builtin* FindBuiltin(const QString& lowerName);
const Variant* FindBuiltinConstant(const QString& lowerName);

// Array helpers shared by the tree and the built-ins.
Variant MakeArray(const std::vector<std::pair<int, int>>& bounds);
Variant& ArrayElement(Variant& array, const std::vector<Variant>& indexes);
const Variant& ArrayElementConst(const Variant& array, const std::vector<Variant>& indexes);
void ReDimArray(Variant& target, const std::vector<std::pair<int, int>>& bounds, bool preserve);

}  // namespace tl::vbs
