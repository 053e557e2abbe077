#pragma once
// The nodes of a parsed script: expressions and statements with their evaluation.

#include "automation/vbscript/Internal.h"

namespace tl::vbs {

// ---------------------------------------------------------------------------------------------
// Expressions

// Reads a Variant holding Integer or Long.
inline bool IntOf(const Variant& v, IntVal& out) {
  if (const int32_t* l = v.GetIf<int32_t>()) {
    out = IntVal{*l, true};
    return true;
  }
  if (const int16_t* s = v.GetIf<int16_t>()) {
    out = IntVal{*s, false};
    return true;
  }
  return false;
}

// Stores a whole number into a variable, in place when it already holds one.
inline void StoreInt(Variant& slot, IntVal v) {
  if (v.wide) {
    if (int32_t* p = slot.GetIf<int32_t>()) *p = static_cast<int32_t>(v.v);
    else slot = Variant(static_cast<int32_t>(v.v));
  } else {
    if (int16_t* p = slot.GetIf<int16_t>()) *p = static_cast<int16_t>(v.v);
    else slot = Variant(static_cast<int16_t>(v.v));
  }
}

// The kind of an Integer/Long result: Integer while both operands are and it fits 16 bits, else
// Long while it fits 32 bits; false when it needs a Double.
inline bool FitIntVal(int64_t r, bool wide, IntVal& out) {
  if (!wide && r >= -32768 && r <= 32767) {
    out = IntVal{r, false};
    return true;
  }
  if (r >= INT32_MIN && r <= INT32_MAX) {
    out = IntVal{r, true};
    return true;
  }
  return false;
}

struct LiteralExpr : Expr {
  Variant value;
  explicit LiteralExpr(Variant v) : value(std::move(v)) {}
  Variant Eval(Ctx&) const override { return value; }
  bool TryInt(Ctx&, IntVal& out) const override { return IntOf(value, out); }
};

// A constant: a literal that cannot be assigned.
struct ConstExpr : LiteralExpr {
  QString name;
  ConstExpr(Variant v, QString n) : LiteralExpr(std::move(v)), name(std::move(n)) {}
  void Assign(Ctx&, Variant&&, bool) const override;
  QString Name() const override { return name; }
};

struct LocalVarExpr : Expr {
  int slot = 0;
  QString name;
  LocalVarExpr(int s, QString n) : slot(s), name(std::move(n)) {}
  Variant Eval(Ctx& c) const override { return *c.frame[slot]; }
  bool TryInt(Ctx& c, IntVal& out) const override { return IntOf(*c.frame[slot], out); }
  Variant* Ref(Ctx& c) const override { return c.frame[slot]; }
  Variant EvalArg(Ctx& c, ArgPlace& place) const override {
    place.var = c.frame[slot];
    return *place.var;
  }
  void Assign(Ctx& c, Variant&& v, bool) const override { *c.frame[slot] = std::move(v); }
  void AssignInt(Ctx& c, IntVal v) const override { StoreInt(*c.frame[slot], v); }
  void Call(Ctx& c) const override;
  QString Name() const override { return name; }
};

struct GlobalVarExpr : Expr {
  Variant* var = nullptr;
  QString name;
  GlobalVarExpr(Variant* v, QString n) : var(v), name(std::move(n)) {}
  Variant Eval(Ctx&) const override { return *var; }
  bool TryInt(Ctx&, IntVal& out) const override { return IntOf(*var, out); }
  Variant* Ref(Ctx&) const override { return var; }
  Variant EvalArg(Ctx&, ArgPlace& place) const override {
    place.var = var;
    return *var;
  }
  void Assign(Ctx&, Variant&& v, bool) const override { *var = std::move(v); }
  void AssignInt(Ctx&, IntVal v) const override { StoreInt(*var, v); }
  void Call(Ctx& c) const override;
  QString Name() const override { return name; }
};

// A name Option Explicit did not let through: error 500 when it is reached.
struct UndefinedVarExpr : Expr {
  QString name;
  explicit UndefinedVarExpr(QString n) : name(std::move(n)) {}
  Variant Eval(Ctx&) const override;
  void Assign(Ctx&, Variant&&, bool) const override;
  QString Name() const override { return name; }
};

// A call of a name that is no procedure: error 13 naming it (the way `EndScript` stops a macro).
struct UndefinedCallExpr : Expr {
  QString name;
  ExprList args;
  Variant Eval(Ctx&) const override;
  QString Name() const override { return name; }
};

// A variable followed by arguments: an array element, or the default member of an object.
struct IndexExpr : Expr {
  ExprPtr base;  // a variable
  ExprList args;
  Variant Eval(Ctx& c) const override;
  bool TryInt(Ctx& c, IntVal& out) const override;
  void AssignInt(Ctx& c, IntVal v) const override;
  Variant* Ref(Ctx& c) const override;
  Variant EvalArg(Ctx& c, ArgPlace& place) const override;
  void Assign(Ctx& c, Variant&& v, bool isSet) const override;
  void Call(Ctx& c) const override;
  QString Name() const override { return base->Name(); }
};

// Arguments applied to a computed value: an array element or the object's default member.
struct ApplyExpr : Expr {
  ExprPtr base;
  ExprList args;
  Variant Eval(Ctx& c) const override;
};

struct CallUserExpr : Expr {
  Procedure* proc = nullptr;
  ExprList args;
  Variant Eval(Ctx& c) const override;
  void Assign(Ctx& c, Variant&& v, bool isSet) const override;
  QString Name() const override { return proc->name; }
};

struct BuiltinExpr : Expr {
  const Builtin* fn = nullptr;
  ExprList args;
  Variant Eval(Ctx& c) const override;
  QString Name() const override { return fn->name; }
};

// A member of an object: `obj.name(args)`, `.name` inside With, or a member of a host object
// added with its members, written without the object.
struct MemberExpr : Expr {
  ExprPtr object;                        // null: the fixed host object below
  std::shared_ptr<ScriptObject> host;    // a host object whose members are global names
  int hostId = -1;
  QString name;
  QString lowerName;
  ExprList args;
  bool parens = false;
  Variant Eval(Ctx& c) const override;
  void Assign(Ctx& c, Variant&& v, bool isSet) const override;
  void Call(Ctx& c) const override;
  QString Name() const override { return name; }

 private:
  // Calls the member with argv; places (one per argument, or none) say where the arguments
  // came from, for the member's ByRef parameters.
  Variant Invoke(Ctx& c, InvokeKind kind, std::vector<Variant>& argv, std::vector<ArgPlace>* places) const;
};

struct ParenExpr : Expr {  // (x): a value, never a reference
  ExprPtr inner;
  Variant Eval(Ctx& c) const override { return inner->Eval(c); }
  bool TryInt(Ctx& c, IntVal& out) const override { return inner->TryInt(c, out); }
};

struct UnaryExpr : Expr {
  Variant (*op)(const Variant&) = nullptr;
  ExprPtr operand;
  Variant Eval(Ctx& c) const override { return op(DefaultValue(operand->Eval(c))); }
};

struct BinaryExpr : Expr {
  Variant (*op)(const Variant&, const Variant&) = nullptr;
  ExprPtr left, right;
  Variant Eval(Ctx& c) const override;
};

// The frequent operators, with their whole-number case inline.
struct AddExpr : BinaryExpr {
  Variant Eval(Ctx& c) const override;
  bool TryInt(Ctx& c, IntVal& out) const override;
};
struct SubExpr : BinaryExpr {
  Variant Eval(Ctx& c) const override;
  bool TryInt(Ctx& c, IntVal& out) const override;
};
struct MulExpr : BinaryExpr {
  bool TryInt(Ctx& c, IntVal& out) const override;
};
struct ModExpr : BinaryExpr {
  bool TryInt(Ctx& c, IntVal& out) const override;
};
struct CompareExpr : BinaryExpr {
  CompareOp cmp = CompareOp::Eq;
  Variant Eval(Ctx& c) const override;
  bool Truthy(Ctx& c) const override;
};

struct IsExpr : Expr {
  ExprPtr left, right;
  Variant Eval(Ctx& c) const override { return Variant(OpIs(left->Eval(c), right->Eval(c))); }
};

// ---------------------------------------------------------------------------------------------
// Statements

struct ExprStmt : Stmt {
  ExprPtr expr;
  Flow Exec(Ctx& c) const override;
};

struct AssignStmt : Stmt {
  ExprPtr target;
  ExprPtr value;
  bool isSet = false;
  Flow Exec(Ctx& c) const override;
};

// x = x & y, appending to the text in place.
struct AppendStmt : Stmt {
  ExprPtr target;  // a variable
  ExprPtr value;
  Flow Exec(Ctx& c) const override;
};

struct IfStmt : Stmt {
  std::vector<std::pair<ExprPtr, Block>> arms;
  Block elseBlock;
  Flow Exec(Ctx& c) const override;
};

struct SelectStmt : Stmt {
  struct Test {
    enum Kind { Value, Range, Is } kind = Value;
    ExprPtr a, b;
    CompareOp cmp = CompareOp::Eq;
  };
  struct Case {
    std::vector<Test> tests;
    Block body;
  };
  ExprPtr subject;
  std::vector<Case> cases;
  bool hasElse = false;
  Block elseBlock;
  Flow Exec(Ctx& c) const override;
};

struct ForStmt : Stmt {
  ExprPtr var, from, to, step;
  Block body;
  Flow Exec(Ctx& c) const override;
};

struct ForEachStmt : Stmt {
  ExprPtr var, collection;
  Block body;
  Flow Exec(Ctx& c) const override;
};

struct DoStmt : Stmt {
  ExprPtr cond;  // null: no condition
  bool pretest = true;
  bool until = false;
  Block body;
  Flow Exec(Ctx& c) const override;
};

struct ExitStmt : Stmt {
  Flow flow = Flow::Normal;
  Flow Exec(Ctx&) const override { return flow; }
};

struct WithStmt : Stmt {
  ExprPtr slot;  // the hidden variable `.member` reads
  ExprPtr object;
  Block body;
  Flow Exec(Ctx& c) const override;
};

struct OnErrorStmt : Stmt {
  bool resumeNext = false;
  Flow Exec(Ctx& c) const override;
};

struct DimArrayStmt : Stmt {  // Dim a(n, m), ReDim [Preserve] a(n, m)
  ExprPtr var;
  ExprList bounds;  // empty: a dynamic array with no elements
  bool redim = false;
  bool preserve = false;
  Flow Exec(Ctx& c) const override;
};

struct EraseStmt : Stmt {
  ExprPtr var;
  Flow Exec(Ctx& c) const override;
};

struct RandomizeStmt : Stmt {
  ExprPtr seed;
  Flow Exec(Ctx& c) const override;
};

}  // namespace tl::vbs
