/*
 * Executes a parsed script by walking its tree: a block runs its statements in order, and they
 * evaluate expressions that read and write variables, array elements and host objects. Ctx travels
 * through the calls and carries the current frame, the source position and the On Error state,
 * while EngineState holds the slot stack, the Err object and the call depth. Whole-number work is
 * first tried through TryInt and falls back to Eval, which handles values of other kinds. Failures
 * travel as VbError exceptions up to the nearest block running under On Error Resume Next. Exits
 * travel as Flow values that loops and procedure calls consume.
 */
#include "automation/vbscript/Nodes.h"

#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shared/PersonText.h"

namespace tl::vbs {

namespace {

// The error raised by Err.Raise, which also carries the source the script gave.
class RaisedError : public VbError {
 public:
  // The base class has no place for a source, so ErrorSource recognises this type by dynamic_cast
  // to get the script's own one back.
  RaisedError(int number, const QString& description, QString source)
      : VbError(number, description), source_(std::move(source)) {}
  const QString& Source() const { return source_; }

 private:
  QString source_;
};

// Address near the bottom of this thread's stack, set through ThreadStackBase. CallUserExpr::Eval
// subtracts the address of a local from it to measure the stack in use, which assumes a stack
// growing towards lower addresses. While it is null, only the call depth is limited.
thread_local const char* tStackBase = nullptr;

// Evaluates from left to right. An argument left out in the script is a null expression and
// becomes a MissingArg marker, so that the later ones keep their positions.
std::vector<Variant> EvalArgs(Ctx& c, const ExprList& args) {
  std::vector<Variant> out;
  out.reserve(args.size());
  for (const ExprPtr& a : args) out.push_back(a ? a->Eval(c) : MissingArg());
  return out;
}

// v itself, or its default value when it is an object.
const Variant& Plain(const Variant& v, Variant& tmp) {
  // A plain value comes back by reference without a copy. For an object the result lives in tmp,
  // so tmp must outlive the returned reference.
  if (!v.IsObject()) return v;
  tmp = DefaultValue(v);
  return tmp;
}

// Turns an index value into an int: small whole numbers directly, everything else through its
// default value and a numeric conversion, which may raise an error.
int WholeIndex(const Variant& v) {
  int32_t i;
  if (SmallInt(v, i)) return i;
  return CLng(TextAsNumber(DefaultValue(v)));
}

QString WrongArgs(const QString& name) {
  return QStringLiteral("Wrong number of arguments or invalid property assignment: '%1'").arg(name);
}

// The arguments of a host member, with where each came from: places is empty when none came
// from a variable or an array element, else it holds one entry per argument.
struct HostArgs {
  std::vector<Variant> values;
  std::vector<ArgPlace> places;
};

HostArgs EvalHostArgs(Ctx& c, const ExprList& args) {
  HostArgs out;
  out.values.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const Expr* a = args[i].get();
    if (!a) {
      out.values.push_back(MissingArg());
      continue;
    }
    ArgPlace place;
    out.values.push_back(a->EvalArg(c, place));
    if (place.var) {
      // Allocated at the first argument that has a place, so a call with only constants or
      // computed values costs nothing extra and WriteBack can return at once. It gets the full
      // argument count so that i means the same in both vectors.
      if (out.places.empty()) out.places.resize(args.size());
      out.places[i] = std::move(place);
    }
  }
  return out;
}

// Whether the array still has the element at index (the call may have changed the array).
bool HasElement(const VArray& a, const std::vector<Variant>& index) {
  if (index.size() != a.bounds.size()) return false;
  for (size_t d = 0; d < index.size(); ++d) {
    const int i = WholeIndex(index[d]);
    if (i < a.bounds[d].first || i > a.bounds[d].second) return false;
  }
  return true;
}

// After a host member returned: the values it left in its ByRef parameters go to the variables
// and array elements the script passed there.
void WriteBack(const ScriptObject& so, int id, std::vector<Variant>& values, std::vector<ArgPlace>* places) {
  // Does nothing for calls without places, such as property assignments, which pass null, and for
  // members that report no ByRef parameters.
  if (!places || places->empty()) return;
  const std::vector<bool>* byRef = so.ByRefParameters(id);
  if (!byRef) return;
  // The script may pass more or fewer arguments than the member has parameters, so only positions
  // present in all three lists are looked at.
  const size_t n = std::min({values.size(), places->size(), byRef->size()});
  for (size_t i = 0; i < n; ++i) {
    ArgPlace& p = (*places)[i];
    if (!(*byRef)[i] || !p.var) continue;
    // An empty index means the whole variable was passed. Otherwise the element is looked up
    // again, and if the call shrank or replaced the array so that the index no longer fits, the
    // value is dropped instead of raising error 9 after a call that succeeded.
    if (p.index.empty()) {
      *p.var = std::move(values[i]);
    } else if (const VArray* a = p.var->Array(); a && HasElement(*a, p.index)) {
      ArrayElement(*p.var, p.index) = std::move(values[i]);
    }
  }
}

}  // namespace

// Gives the standard text for an error number. A number not listed gets the generic text, which is
// also what a script sees when it raises a number of its own without a description.
QString RuntimeErrorText(int number) {
  switch (number) {
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 6: return QStringLiteral("Overflow");
    case 7: return QStringLiteral("Out of memory");
    case 9: return QStringLiteral("Subscript out of range");
    case 10: return QStringLiteral("This array is fixed or temporarily locked");
    case 11: return QStringLiteral("Division by zero");
    case 13: return QStringLiteral("Type mismatch");
    case 18: return QStringLiteral("User interrupt occurred");
    case 28: return QStringLiteral("Out of stack space");
    case 35: return QStringLiteral("Sub or Function not defined");
    case 51: return QStringLiteral("Internal error");
    case 53: return QStringLiteral("File not found");
    case 91: return QStringLiteral("Object variable not set");
    case 92: return QStringLiteral("For loop not initialized");
    case 94: return QStringLiteral("Invalid use of Null");
    case 424: return QStringLiteral("Object required");
    case 429: return QStringLiteral("ActiveX component can't create object");
    case 438: return QStringLiteral("Object doesn't support this property or method");
    case 450: return QStringLiteral("Wrong number of arguments or invalid property assignment");
    case 451: return QStringLiteral("Object not a collection");
    case 500: return QStringLiteral("Variable is undefined");
    case 501: return QStringLiteral("Illegal assignment");
    default: return QStringLiteral("Unknown runtime error");
  }
}

void Raise(int number, const QString& description) { throw VbError(number, description); }

const char*& ThreadStackBase() { return tStackBase; }

// ---------------------------------------------------------------------------------------------
// Helpers

Variant DefaultValue(const Variant& v) {
  // Values that are not objects, arrays included, pass through unchanged. A null object reference
  // raises 91 and an object that is no ScriptObject raises 438. The member's result is not
  // resolved again, so it may itself be an object.
  if (!v.IsObject()) return v;
  auto o = v.Object();
  if (!o) Raise(91, RuntimeErrorText(91));
  auto* so = dynamic_cast<ScriptObject*>(o.get());
  if (!so) Raise(438, RuntimeErrorText(438));
  std::vector<Variant> none;
  return so->Invoke(ScriptObject::kDefaultMember, InvokeKind::Get, none);
}

// Builds an array of Empty elements with inclusive bounds per dimension. The bounds (0,2) and
// (0,3) give 3 * 4 = 12 elements, and no bounds at all give an array without dimensions or
// elements.
Variant MakeArray(const std::vector<std::pair<int, int>>& bounds) {
  Variant v = Variant::MakeArray(0, -1);
  VArray* a = v.MutableArray();
  a->bounds = bounds;
  size_t n = bounds.empty() ? 0 : 1;
  for (const auto& b : bounds) {
    // Computed in long long because the difference of two ints can overflow an int. An upper bound
    // one below the lower one gives length 0 and is allowed; anything lower raises 9.
    const long long len = static_cast<long long>(b.second) - b.first + 1;
    if (len < 0) Raise(9, RuntimeErrorText(9));
    n *= static_cast<size_t>(len);
    // Checked after each dimension, not once at the end, so that the product stays small enough
    // for the next multiplication and a huge request fails before memory is asked for.
    if (n > 50'000'000) Raise(7, RuntimeErrorText(7));
  }
  a->items.assign(n, Variant());
  return v;
}

namespace {
// Maps indexes to a position in the flat item list, with the last index varying fastest. For
// bounds (0,2) and (0,3), indexes (1,2) give 0 * 3 + 1 = 1, then 1 * 4 + 2 = 6. A wrong number of
// indexes or one outside its bounds raises 9. ReDimArray relies on the same order.
size_t ElementOffset(const VArray& a, const std::vector<Variant>& indexes) {
  if (indexes.size() != a.bounds.size() || indexes.empty()) Raise(9, RuntimeErrorText(9));
  size_t off = 0;
  for (size_t d = 0; d < indexes.size(); ++d) {
    const int i = WholeIndex(indexes[d]);
    const auto& b = a.bounds[d];
    if (i < b.first || i > b.second) Raise(9, RuntimeErrorText(9));
    off = off * static_cast<size_t>(b.second - b.first + 1) + static_cast<size_t>(i - b.first);
  }
  return off;
}
}  // namespace

// Returns a reference into the item list, so it must be used before anything replaces or resizes
// the array. Callers evaluate the indexes first for that reason.
Variant& ArrayElement(Variant& array, const std::vector<Variant>& indexes) {
  VArray* a = array.MutableArray();
  if (!a) Raise(13, RuntimeErrorText(13));
  return a->items[ElementOffset(*a, indexes)];
}

const Variant& ArrayElementConst(const Variant& array, const std::vector<Variant>& indexes) {
  const VArray* a = array.Array();
  if (!a) Raise(13, RuntimeErrorText(13));
  return a->items[ElementOffset(*a, indexes)];
}

void ReDimArray(Variant& target, const std::vector<std::pair<int, int>>& bounds, bool preserve) {
  // The new array is built apart and moved into target at the very end, so an error about bounds
  // or dimensions leaves the old contents in place.
  Variant fresh = MakeArray(bounds);
  const VArray* old = target.Array();
  // An array that has no dimensions yet has nothing to keep, so Preserve then accepts any number
  // of dimensions. Otherwise the number of dimensions must stay the same.
  if (preserve && old && !old->bounds.empty()) {
    if (old->bounds.size() != bounds.size()) Raise(9, RuntimeErrorText(9));
    VArray* a = fresh.MutableArray();
    // Copy every element whose indexes lie inside the new bounds.
    std::vector<int> idx(bounds.size());
    // idx holds the indexes of old item k, starting at the lower bounds and moving in step with k.
    for (size_t d = 0; d < idx.size(); ++d) idx[d] = old->bounds[d].first;
    for (size_t k = 0; k < old->items.size(); ++k) {
      bool inside = true;
      size_t off = 0;
      for (size_t d = 0; d < idx.size(); ++d) {
        if (idx[d] < bounds[d].first || idx[d] > bounds[d].second) inside = false;
        off = off * static_cast<size_t>(bounds[d].second - bounds[d].first + 1) +
              static_cast<size_t>(idx[d] - bounds[d].first);
      }
      // off means something only when every index is inside. For an index below its new lower
      // bound the unsigned arithmetic wraps, so off must not be used then.
      if (inside) a->items[off] = old->items[k];
      // Moves to the next old element like an odometer, last index first. With old bounds (0,1)
      // and (0,2), after (0,2) the last index passes 2, returns to 0 and carries, giving (1,0). If
      // the second dimension grows to (0,3), that element moves from position 3 to position 4.
      for (size_t d = idx.size(); d-- > 0;) {
        if (++idx[d] <= old->bounds[d].second) break;
        idx[d] = old->bounds[d].first;
      }
    }
  }
  target = std::move(fresh);
}

// Reserves n consecutive slots for one procedure call. A frame never spans two chunks: if it does
// not fit in the rest of the current one, it starts the next. Chunk arrays stay where they are
// when the chunk list grows, so pointers into frames further down remain valid.
void SlotStack::Push(size_t n, Variant*& vals, Variant**& ptrs) {
  if (chunks_.empty() || top_ + n > chunks_[cur_].cap) {
    if (!chunks_.empty()) ++cur_;
    // Chunks after the current one hold no live frames, because frames are released in reverse
    // order. One left from earlier calls is reused, or replaced when it is too small for this
    // frame.
    if (cur_ >= chunks_.size() || chunks_[cur_].cap < n) {
      Chunk ch;
      ch.cap = std::max<size_t>(4096, n);
      ch.vals.reset(new Variant[ch.cap]);
      ch.ptrs.reset(new Variant*[ch.cap]);
      if (cur_ >= chunks_.size()) chunks_.push_back(std::move(ch));
      else chunks_[cur_] = std::move(ch);
    }
    top_ = 0;
  }
  Chunk& ch = chunks_[cur_];
  vals = ch.vals.get() + top_;
  ptrs = ch.ptrs.get() + top_;
  // At first each pointer names the frame's own value. CallUserExpr::Eval then redirects those of
  // ByRef parameters to the caller's variables.
  for (size_t i = 0; i < n; ++i) ptrs[i] = vals + i;
  top_ += n;
}

// Must run in the reverse order of Push. The values are reset here so that texts and objects are
// released when the procedure ends and the next frame to use these slots starts with Empty
// variables.
void SlotStack::Restore(Mark m, Variant* vals, size_t n) {
  for (size_t i = 0; i < n; ++i) vals[i] = Variant();
  cur_ = m.chunk;
  top_ = m.top;
}

// ---------------------------------------------------------------------------------------------
// The Err object

ErrObject::ErrObject() : ScriptClass(QStringLiteral("ErrObject")) {
  // The property callbacks capture this, so the object must stay at its address while they can be
  // called. Each setter changes its own field only: assigning Number leaves Description and Source
  // as they were.
  AddProperty(QStringLiteral("Number"), [this](std::vector<Variant>&) { return Variant(static_cast<int32_t>(number)); },
              [this](const Variant& v) { number = CLng(TextAsNumber(v)); });
  AddProperty(QStringLiteral("Description"), [this](std::vector<Variant>&) { return Variant(description); },
              [this](const Variant& v) { description = CStrLocal(v); });
  AddProperty(QStringLiteral("Source"), [this](std::vector<Variant>&) { return Variant(source); },
              [this](const Variant& v) { source = CStrLocal(v); });
  // The two help properties exist so that scripts using them keep running: they read as an empty
  // text and 0, and assigned values are ignored.
  AddProperty(QStringLiteral("HelpFile"), [](std::vector<Variant>&) { return Variant(QString()); }, [](const Variant&) {});
  AddProperty(QStringLiteral("HelpContext"), [](std::vector<Variant>&) { return Variant(0); }, [](const Variant&) {});
  AddMethod(QStringLiteral("Clear"), 0, 0, [this](std::vector<Variant>&) {
    Clear();
    return Variant();
  });
  // The arguments come in the order number, source, description. A fourth and fifth are accepted
  // but not used.
  AddMethod(QStringLiteral("Raise"), 1, 5, [](std::vector<Variant>& a) -> Variant {
    const int n = CLng(TextAsNumber(a[0]));
    // Number 0 is "no error": raising it would end the run with an error nobody sees as one.
    if (n == 0) throw VbError(5, RuntimeErrorText(5));
    const QString src = HasArg(a, 1) ? CStrLocal(a[1]) : QStringLiteral("Microsoft VBScript runtime error");
    const QString desc = HasArg(a, 2) ? CStrLocal(a[2]) : RuntimeErrorText(n);
    throw RaisedError(n, desc, src);
  });
  SetDefaultMember(QStringLiteral("Number"));
}

void ErrObject::Clear() {
  number = 0;
  description.clear();
  source.clear();
}

void ErrObject::Set(int n, const QString& d, const QString& s) {
  number = n;
  description = d;
  source = s;
}

// A VbError with number 0 is reported as 5, so that a script testing Err.Number after a failure
// does not read it as success.
int ErrorNumber(const VbError& e) { return e.Number() != 0 ? e.Number() : 5; }

QString ErrorSource(const VbError& e) {
  if (auto* r = dynamic_cast<const RaisedError*>(&e)) return r->Source();
  return kRuntimeErrorSource;
}

// ---------------------------------------------------------------------------------------------
// Blocks

Flow Block::Run(Ctx& c) const {
  const size_t n = stmts.size();
  // Kept outside the try so that the position survives an exception: the handler moves past the
  // failed statement and the outer loop enters the try again from there.
  size_t i = 0;
  const QString* source = c.source;
  for (;;) {
    try {
      for (; i < n; ++i) {
        const Stmt& s = *stmts[i];
        // A stop asked for meanwhile (a Cancel seen inside the statement before) ends the run
        // before the next statement.
        if (c.st->stop && c.st->stop->load(std::memory_order_relaxed)) throw StopRun{};
        // Set before the statement runs, so that an error raised anywhere inside it is reported at
        // its position.
        c.line = s.line;
        c.col = s.col;
        const Flow f = s.Exec(c);
        if (f != Flow::Normal) return f;
      }
      return Flow::Normal;
    } catch (const VbError& e) {
      // Without Resume Next the error goes on to the enclosing block, and from a procedure to its
      // caller, whose own setting the call guard has restored by then. With it, the innermost
      // block continues. An error in an If condition belongs to the block around the If, so the
      // whole If is skipped, while one inside its body resumes inside the body.
      if (!c.resumeNext) throw;
      c.st->err->Set(ErrorNumber(e), e.Description(), ErrorSource(e));
      c.source = source;  // a procedure that failed left its own text there
      ++i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Expressions

void Expr::Assign(Ctx&, Variant&&, bool) const {
  // The default for expressions that cannot be assigned to; those that can override it.
  const QString n = Name();
  Raise(501, n.isEmpty() ? RuntimeErrorText(501) : QStringLiteral("Illegal assignment: '%1'").arg(n));
}

void ConstExpr::Assign(Ctx&, Variant&&, bool) const { Raise(501, QStringLiteral("Illegal assignment: '%1'").arg(name)); }

namespace {
// Runs a variable that stands alone as a statement: an object has its default member called and
// the result dropped, and any other value raises 13.
void CallVariable(const Variant& v, const QString& name) {
  if (v.IsObject() && v.Object()) {
    auto* so = dynamic_cast<ScriptObject*>(v.Object().get());
    if (so) {
      std::vector<Variant> none;
      so->Invoke(ScriptObject::kDefaultMember, InvokeKind::Method, none);
      return;
    }
  }
  Raise(13, QStringLiteral("Type mismatch: '%1'").arg(name));
}
}  // namespace

void LocalVarExpr::Call(Ctx& c) const { CallVariable(*c.frame[slot], name); }
void GlobalVarExpr::Call(Ctx&) const { CallVariable(*var, name); }

bool Expr::Truthy(Ctx& c) const { return Truth(DefaultValue(Eval(c))); }

// The general way to store a fast-path result: wide gives a Long, otherwise an Integer, so the
// variable gets the subtype the calculation had.
void Expr::AssignInt(Ctx& c, IntVal v) const {
  Assign(c, v.wide ? Variant(static_cast<int32_t>(v.v)) : Variant(static_cast<int16_t>(v.v)), false);
}

// The one-dimensional array element the index names, when index and array allow the fast path.
static Variant* FastElement(Ctx& c, const Expr& base, const ExprList& args) {
  // Null means only that the general path must take over, which then raises the proper error, such
  // as 9 for an index out of bounds. The index is then evaluated a second time, so TryInt must
  // never have side effects.
  if (args.size() != 1 || !args[0]) return nullptr;
  Variant* p = base.Ref(c);
  if (!p || !p->IsArray()) return nullptr;
  IntVal i;
  if (!args[0]->TryInt(c, i)) return nullptr;
  VArray* a = p->MutableArray();
  if (a->bounds.size() != 1) return nullptr;
  const auto& bd = a->bounds[0];
  if (i.v < bd.first || i.v > bd.second) return nullptr;
  return &a->items[static_cast<size_t>(i.v - bd.first)];
}

bool IndexExpr::TryInt(Ctx& c, IntVal& out) const {
  const Variant* e = FastElement(c, *base, args);
  return e && IntOf(*e, out);
}

void IndexExpr::AssignInt(Ctx& c, IntVal v) const {
  if (Variant* e = FastElement(c, *base, args)) StoreInt(*e, v);
  else Expr::AssignInt(c, v);
}

// Both operands must be whole numbers and the sum must pass FitIntVal, with the result wide if
// either operand is. On false the caller evaluates the expression again with Eval. Subtraction and
// multiplication follow the same pattern.
bool AddExpr::TryInt(Ctx& c, IntVal& out) const {
  IntVal a, b;
  return left->TryInt(c, a) && right->TryInt(c, b) && FitIntVal(a.v + b.v, a.wide || b.wide, out);
}

bool SubExpr::TryInt(Ctx& c, IntVal& out) const {
  IntVal a, b;
  return left->TryInt(c, a) && right->TryInt(c, b) && FitIntVal(a.v - b.v, a.wide || b.wide, out);
}

bool MulExpr::TryInt(Ctx& c, IntVal& out) const {
  IntVal a, b;
  return left->TryInt(c, a) && right->TryInt(c, b) && FitIntVal(a.v * b.v, a.wide || b.wide, out);
}

// A zero divisor is declined here so that the general operator deals with it. The remainder takes
// the sign of the left operand: -7 Mod 3 gives -1.
bool ModExpr::TryInt(Ctx& c, IntVal& out) const {
  IntVal a, b;
  if (!left->TryInt(c, a) || !right->TryInt(c, b) || b.v == 0) return false;
  out = IntVal{a.v % b.v, a.wide || b.wide};
  return true;
}

// Compares two whole numbers without building a Variant for the result. When only the left side
// qualifies, it is evaluated again by the general path.
bool CompareExpr::Truthy(Ctx& c) const {
  IntVal a, b;
  if (left->TryInt(c, a) && right->TryInt(c, b)) {
    switch (cmp) {
      case CompareOp::Eq: return a.v == b.v;
      case CompareOp::Ne: return a.v != b.v;
      case CompareOp::Lt: return a.v < b.v;
      case CompareOp::Gt: return a.v > b.v;
      case CompareOp::Le: return a.v <= b.v;
      case CompareOp::Ge: return a.v >= b.v;
    }
  }
  return Expr::Truthy(c);
}

// An undeclared name fails when the expression runs, not earlier, so code that is never reached
// raises nothing and On Error Resume Next can step over it.
Variant UndefinedVarExpr::Eval(Ctx&) const { Raise(500, QStringLiteral("Variable is undefined: '%1'").arg(name)); }
void UndefinedVarExpr::Assign(Ctx&, Variant&&, bool) const {
  Raise(500, QStringLiteral("Variable is undefined: '%1'").arg(name));
}

Variant UndefinedCallExpr::Eval(Ctx&) const { Raise(13, QStringLiteral("Type mismatch: '%1'").arg(name)); }

namespace {
// Arguments applied to a value: an array's element, or an object's default member; name for
// the message when it is neither.
Variant ApplyArgs(Ctx& c, const Variant& b, const ExprList& args, const QString& name) {
  // An array is tried first, then an object; a null object reference falls through to the type
  // mismatch. No argument places are collected here, so ByRef results are not written back.
  if (b.IsArray()) {
    std::vector<Variant> idx = EvalArgs(c, args);
    return ArrayElementConst(b, idx);
  }
  if (b.IsObject() && b.Object()) {
    auto* so = dynamic_cast<ScriptObject*>(b.Object().get());
    if (!so) Raise(438, RuntimeErrorText(438));
    std::vector<Variant> argv = EvalArgs(c, args);
    return so->Invoke(ScriptObject::kDefaultMember, InvokeKind::Get, argv);
  }
  Raise(13, name.isEmpty() ? RuntimeErrorText(13) : QStringLiteral("Type mismatch: '%1'").arg(name));
}
}  // namespace

Variant IndexExpr::Eval(Ctx& c) const {
  // Ref gives the variable's storage without copying it, which matters for large arrays: reading
  // one element must not copy the whole array.
  const Variant* ref = base->Ref(c);
  // A constant, a built-in constant or an object name (Err, a host object): no variable.
  if (!ref) return ApplyArgs(c, base->Eval(c), args, base->Name());
  const Variant& b = *ref;
  if (const VArray* a = b.Array()) {
    if (args.size() == 1 && a->bounds.size() == 1 && args[0]) {
      const int i = WholeIndex(args[0]->Eval(c));
      const auto& bd = a->bounds[0];
      if (i < bd.first || i > bd.second) Raise(9, RuntimeErrorText(9));
      // Re-read: evaluating the index may have changed the array.
      const VArray* a2 = base->Ref(c)->Array();
      if (a2 != a) return ArrayElementConst(*base->Ref(c), {Variant(i)});
      return a->items[static_cast<size_t>(i - bd.first)];
    }
    std::vector<Variant> idx = EvalArgs(c, args);
    return ArrayElementConst(*base->Ref(c), idx);
  }
  if (b.IsObject() && b.Object()) {
    // Holds the object for the duration of the call, because an argument or the member itself may
    // assign something else to the variable that refers to it.
    Variant keep = b;
    auto* so = dynamic_cast<ScriptObject*>(keep.Object().get());
    if (!so) Raise(438, RuntimeErrorText(438));
    HostArgs a = EvalHostArgs(c, args);
    Variant r = so->Invoke(ScriptObject::kDefaultMember, InvokeKind::Get, a.values);
    WriteBack(*so, ScriptObject::kDefaultMember, a.values, &a.places);
    return r;
  }
  Raise(13, QStringLiteral("Type mismatch: '%1'").arg(base->Name()));
}

// No address is given out for an element, since a ReDim could move it. An element passed to a
// ByRef parameter of a script procedure is therefore passed as a copy; host members get it back
// through EvalArg and WriteBack.
Variant* IndexExpr::Ref(Ctx&) const { return nullptr; }

// Only an element of an array variable gets a place. For anything else place stays empty and
// nothing is written back.
Variant IndexExpr::EvalArg(Ctx& c, ArgPlace& place) const {
  const Variant* ref = base->Ref(c);
  if (!ref || !ref->IsArray()) return Eval(c);
  std::vector<Variant> idx = EvalArgs(c, args);
  // Re-read: evaluating the indexes may have changed the variable.
  Variant* p = base->Ref(c);
  Variant v = ArrayElementConst(*p, idx);
  // Keeps the variable and the indexes instead of the element's address, so that WriteBack can
  // find the element again, or see that it is gone.
  place.var = p;
  place.index = std::move(idx);
  return v;
}

void IndexExpr::Assign(Ctx& c, Variant&& v, bool isSet) const {
  Variant* p = base->Ref(c);
  if (!p) {
    // A constant: its elements cannot change; an object's default member may be set.
    const Variant b = base->Eval(c);
    if (b.IsObject() && b.Object()) {
      auto* so = dynamic_cast<ScriptObject*>(b.Object().get());
      if (!so) Raise(438, RuntimeErrorText(438));
      std::vector<Variant> argv = EvalArgs(c, args);
      // The assigned value goes last, after the arguments in brackets: d("a") = 5 invokes the
      // default member with "a" and 5.
      argv.push_back(std::move(v));
      so->Invoke(ScriptObject::kDefaultMember, isSet ? InvokeKind::PutRef : InvokeKind::Put, argv);
      return;
    }
    Raise(501, QStringLiteral("Illegal assignment: '%1'").arg(base->Name()));
  }
  if (p->IsArray()) {
    if (args.size() == 1 && args[0]) {
      const int i = WholeIndex(args[0]->Eval(c));
      // Evaluating the index may run script code that changes the variable, so its storage is
      // fetched again before writing.
      p = base->Ref(c);
      VArray* a = p->MutableArray();
      if (a && a->bounds.size() == 1) {
        const auto& bd = a->bounds[0];
        if (i < bd.first || i > bd.second) Raise(9, RuntimeErrorText(9));
        a->items[static_cast<size_t>(i - bd.first)] = std::move(v);
        return;
      }
      // Reached when the array does not have exactly one dimension or the variable no longer holds
      // an array. ArrayElement raises 9 in the first case and 13 in the second.
      ArrayElement(*p, {Variant(i)}) = std::move(v);
      return;
    }
    std::vector<Variant> idx = EvalArgs(c, args);
    ArrayElement(*base->Ref(c), idx) = std::move(v);
    return;
  }
  if (p->IsObject() && p->Object()) {
    Variant keep = *p;
    auto* so = dynamic_cast<ScriptObject*>(keep.Object().get());
    if (!so) Raise(438, RuntimeErrorText(438));
    std::vector<Variant> argv = EvalArgs(c, args);
    argv.push_back(std::move(v));
    so->Invoke(ScriptObject::kDefaultMember, isSet ? InvokeKind::PutRef : InvokeKind::Put, argv);
    return;
  }
  Raise(13, QStringLiteral("Type mismatch: '%1'").arg(base->Name()));
}

void IndexExpr::Call(Ctx& c) const {
  const Variant* ref = base->Ref(c);
  // The copy keeps the object alive while its member runs. Only objects can be called this way; an
  // array element used as a statement raises 13.
  const Variant b = ref ? *ref : base->Eval(c);
  if (b.IsObject() && b.Object()) {
    auto* so = dynamic_cast<ScriptObject*>(b.Object().get());
    if (!so) Raise(438, RuntimeErrorText(438));
    HostArgs a = EvalHostArgs(c, args);
    so->Invoke(ScriptObject::kDefaultMember, InvokeKind::Method, a.values);
    WriteBack(*so, ScriptObject::kDefaultMember, a.values, &a.places);
    return;
  }
  Raise(13, QStringLiteral("Type mismatch: '%1'").arg(base->Name()));
}

Variant ApplyExpr::Eval(Ctx& c) const { return ApplyArgs(c, base->Eval(c), args, QString()); }

Variant CallUserExpr::Eval(Ctx& c) const {
  // Runs a script procedure: checks the call, reserves a frame, fills the parameters, switches the
  // context to the procedure, runs the body and takes the result from its return slot. Parameters
  // occupy the first n slots.
  const Procedure& p = *proc;
  if (!p.defined) Raise(35, QStringLiteral("Sub or Function not defined: '%1'").arg(p.name));
  const size_t n = p.byRef.size();
  if (args.size() != n) Raise(450, WrongArgs(p.name));
  EngineState& st = *c.st;
  char probe = 0;
  // Two limits apply because frames differ in size: the number of nested calls, and the bytes of
  // real stack used since the thread's base. A true stack overflow would end the process, while
  // error 28 can be reported or handled by the script.
  if (st.callDepth >= Engine::kMaxCallDepth || (tStackBase && tStackBase - &probe > Engine::kStackBudget))
    Raise(28, QStringLiteral("Out of stack space: procedure calls nest too deeply ('%1')").arg(p.name));
  c.Tick();
  Variant* vals;
  Variant** ptrs;
  const SlotStack::Mark mark = st.stack.Save();
  st.stack.Push(static_cast<size_t>(p.nSlots), vals, ptrs);
  // Undoes the call's changes on every way out, exceptions included. Without it, an error caught
  // by the caller would leave it running with the procedure's variables and error mode.
  struct Guard {
    Ctx& c;
    SlotStack::Mark mark;
    Variant* vals;
    size_t n;
    Variant** frame;
    bool resume;
    ~Guard() {
      c.frame = frame;
      c.resumeNext = resume;
      --c.st->callDepth;
      c.st->stack.Restore(mark, vals, n);
    }
  };
  Guard g{c, mark, vals, static_cast<size_t>(p.nSlots), c.frame, c.resumeNext};
  ++st.callDepth;
  // The arguments are evaluated while c.frame is still the caller's, since their variables are
  // slots of that frame. Calls nested in an argument push their frames above this one and release
  // them before returning.
  for (size_t i = 0; i < n; ++i) {
    const Expr* a = args[i].get();
    if (!a) {
      vals[i] = MissingArg();
    } else if (p.byRef[i]) {
      // A ByRef argument that is a variable shares the caller's storage, so writes show there at
      // once. Any other expression is put in the frame's own slot and changes to it are lost at
      // return.
      if (Variant* r = a->Ref(c)) ptrs[i] = r;
      else vals[i] = a->Eval(c);
    } else {
      vals[i] = a->Eval(c);
    }
  }
  const int line = c.line, col = c.col;
  const QString* source = c.source;
  c.frame = ptrs;
  // Each procedure starts without Resume Next, whatever the caller has set, so an unhandled error
  // ends the procedure and goes back to the caller.
  c.resumeNext = false;
  c.source = p.source;
  // The returned Flow is ignored: any exit that reaches this level has done its work by ending the
  // body.
  p.body.Run(c);
  // Only on a normal return: an error leaves the place where it happened for the report.
  c.line = line;
  c.col = col;
  c.source = source;
  if (!p.isFunction) return Variant();
  // The result is moved out before the guard's destructor clears the slots.
  return std::move(vals[p.retSlot]);
}

void CallUserExpr::Assign(Ctx&, Variant&&, bool) const { Raise(501, QStringLiteral("Illegal assignment: '%1'").arg(proc->name)); }

Variant BuiltinExpr::Eval(Ctx& c) const {
  // Trailing omitted arguments are dropped before counting, so optional ones left empty at the end
  // count as not given. Gaps in the middle stay as markers for the function to see.
  std::vector<Variant> argv = EvalArgs(c, args);
  while (!argv.empty() && IsMissing(argv.back())) argv.pop_back();
  const int n = static_cast<int>(argv.size());
  // A negative maxArgs means there is no upper limit.
  if (n < fn->minArgs || (fn->maxArgs >= 0 && n > fn->maxArgs)) Raise(450, WrongArgs(fn->name));
  return fn->fn(c, argv);
}

Variant MemberExpr::Invoke(Ctx& c, InvokeKind kind, std::vector<Variant>& argv, std::vector<ArgPlace>* places) const {
  // With host set, the object and member id are already known, so neither an evaluation nor a name
  // lookup is needed.
  if (host) {
    Variant r = host->Invoke(hostId, kind, argv);
    WriteBack(*host, hostId, argv, places);
    return r;
  }
  const Variant o = object->Eval(c);
  if (!o.IsObject() || !o.Object()) Raise(424, QStringLiteral("Object required: '%1'").arg(object->Name().isEmpty() ? name : object->Name()));
  auto* so = dynamic_cast<ScriptObject*>(o.Object().get());
  // Looked up by name on each run, because the expression may yield a different object every time.
  // An object of a foreign type is treated like one without the member and raises 438.
  const int id = so ? so->FindMember(lowerName) : -1;
  if (id < 0) Raise(438, QStringLiteral("Object doesn't support this property or method: '%1'").arg(name));
  Variant r = so->Invoke(id, kind, argv);
  WriteBack(*so, id, argv, places);
  return r;
}

Variant MemberExpr::Eval(Ctx& c) const {
  HostArgs a = EvalHostArgs(c, args);
  return Invoke(c, InvokeKind::Get, a.values, &a.places);
}

void MemberExpr::Assign(Ctx& c, Variant&& v, bool isSet) const {
  std::vector<Variant> argv = EvalArgs(c, args);
  argv.push_back(std::move(v));
  // The value is the last argument. No places are passed, so an assignment writes nothing back to
  // the script's variables.
  Invoke(c, isSet ? InvokeKind::PutRef : InvokeKind::Put, argv, nullptr);
}

void MemberExpr::Call(Ctx& c) const {
  HostArgs a = EvalHostArgs(c, args);
  Invoke(c, InvokeKind::Method, a.values, &a.places);
}

// Both sides are evaluated before the operator sees them, so the right side runs even when the
// left one would decide the result. Default values of objects are read only afterwards.
Variant BinaryExpr::Eval(Ctx& c) const {
  const Variant a = left->Eval(c);
  const Variant b = right->Eval(c);
  Variant ta, tb;
  return op(Plain(a, ta), Plain(b, tb));
}

Variant AddExpr::Eval(Ctx& c) const {
  const Variant a = left->Eval(c);
  const Variant b = right->Eval(c);
  int32_t x, y;
  if (SmallInt(a, x) && SmallInt(b, y)) {
    const int64_t v = int64_t(x) + y;
    // A sum with at least one Long stays Long while it fits. Two Integers go through FitInteger,
    // as does a sum outside the Long range: Integer 32767 + Integer 1 takes that way, while Long
    // 32767 + Integer 1 directly gives Long 32768.
    if (v >= INT32_MIN && v <= INT32_MAX && !(a.GetIf<int16_t>() && b.GetIf<int16_t>()))
      return Variant(static_cast<int32_t>(v));
    return FitInteger(v);
  }
  Variant ta, tb;
  return OpAdd(Plain(a, ta), Plain(b, tb));
}

Variant SubExpr::Eval(Ctx& c) const {
  const Variant a = left->Eval(c);
  const Variant b = right->Eval(c);
  int32_t x, y;
  // Chooses the result's subtype as AddExpr::Eval does. The difference is formed in 64 bits, so it
  // cannot wrap before its range is checked.
  if (SmallInt(a, x) && SmallInt(b, y)) {
    const int64_t v = int64_t(x) - y;
    if (v >= INT32_MIN && v <= INT32_MAX && !(a.GetIf<int16_t>() && b.GetIf<int16_t>()))
      return Variant(static_cast<int32_t>(v));
    return FitInteger(v);
  }
  Variant ta, tb;
  return OpSub(Plain(a, ta), Plain(b, tb));
}

Variant CompareExpr::Eval(Ctx& c) const {
  const Variant a = left->Eval(c);
  const Variant b = right->Eval(c);
  int32_t x, y;
  // Two whole numbers always give a Boolean here. Everything else, Null and texts included, is
  // left to OpCompare.
  if (SmallInt(a, x) && SmallInt(b, y)) {
    switch (cmp) {
      case CompareOp::Eq: return Variant(x == y);
      case CompareOp::Ne: return Variant(x != y);
      case CompareOp::Lt: return Variant(x < y);
      case CompareOp::Gt: return Variant(x > y);
      case CompareOp::Le: return Variant(x <= y);
      case CompareOp::Ge: return Variant(x >= y);
    }
  }
  Variant ta, tb;
  return OpCompare(Plain(a, ta), Plain(b, tb), cmp);
}

// ---------------------------------------------------------------------------------------------
// Statements

Flow ExprStmt::Exec(Ctx& c) const {
  expr->Call(c);
  return Flow::Normal;
}

Flow AssignStmt::Exec(Ctx& c) const {
  IntVal iv;
  // Whole-number results are stored without building a Variant. Set never takes this way, because
  // it must find an object.
  if (!isSet && value->TryInt(c, iv)) {
    target->AssignInt(c, iv);
    return Flow::Normal;
  }
  Variant v = value->Eval(c);
  if (isSet) {
    // Set demands an object reference, and a null one is accepted. A plain assignment stores the
    // object's default value instead, so there a null reference raises 91.
    if (!v.IsObject()) Raise(424, QStringLiteral("Object required: '%1'").arg(target->Name()));
  } else if (v.IsObject()) {
    v = DefaultValue(v);
  }
  target->Assign(c, std::move(v), isSet);
  return Flow::Normal;
}

Flow AppendStmt::Exec(Ctx& c) const {
  // The value comes first because evaluating it may change the target. The target must be an
  // expression whose Ref gives a variable, since the pointer is used unchecked.
  Variant v = value->Eval(c);
  Variant* p = target->Ref(c);
  // Appending to the existing text avoids copying it each time, which keeps building a long text
  // in a loop fast. A Null value adds nothing.
  if (QString* s = p->GetIf<QString>()) {
    if (const QString* t = v.StringPtr()) s->append(*t);
    else if (!v.IsNull()) s->append(CStrLocal(DefaultValue(v)));
    return Flow::Normal;
  }
  Variant tmp;
  *p = OpConcat(Plain(*p, tmp), DefaultValue(v));
  return Flow::Normal;
}

Flow IfStmt::Exec(Ctx& c) const {
  // Conditions are evaluated in order up to the first true one; those after it do not run.
  for (const auto& [cond, body] : arms) {
    if (cond->Truthy(c)) return body.Run(c);
  }
  return elseBlock.Run(c);
}

Flow SelectStmt::Exec(Ctx& c) const {
  // The subject is evaluated once, and the tests one by one until the first hit, so later case
  // expressions do not run. For a range such as 1 To 5 the upper bound is evaluated only if the
  // lower one holds: 7 passes >= 1, fails <= 5, and the search goes on.
  const Variant s = DefaultValue(subject->Eval(c));
  for (const Case& k : cases) {
    for (const Test& t : k.tests) {
      bool hit = false;
      if (t.kind == Test::Value) {
        hit = Truth(OpCompare(s, DefaultValue(t.a->Eval(c)), CompareOp::Eq));
      } else if (t.kind == Test::Range) {
        hit = Truth(OpCompare(s, DefaultValue(t.a->Eval(c)), CompareOp::Ge)) &&
              Truth(OpCompare(s, DefaultValue(t.b->Eval(c)), CompareOp::Le));
      } else {
        hit = Truth(OpCompare(s, DefaultValue(t.a->Eval(c)), t.cmp));
      }
      if (hit) return k.body.Run(c);
    }
  }
  return elseBlock.Run(c);
}

Flow ForStmt::Exec(Ctx& c) const {
  // Start, limit and step are evaluated once before the loop, so changes the body makes to
  // variables used in them do not alter the number of passes.
  const Variant vfrom = DefaultValue(from->Eval(c));
  const Variant vto = DefaultValue(to->Eval(c));
  const Variant vstep = step ? DefaultValue(step->Eval(c)) : Variant(static_cast<int16_t>(1));
  if (vfrom.IsNull() || vto.IsNull() || vstep.IsNull()) Raise(94, RuntimeErrorText(94));
  int32_t f, t, s;
  if (SmallInt(vfrom, f) && SmallInt(vto, t) && SmallInt(vstep, s)) {
    // Whole numbers: the counter is Long when any of the three is, else Integer.
    const bool wide = vfrom.GetIf<int32_t>() || vto.GetIf<int32_t>() || vstep.GetIf<int32_t>();
    var->Assign(c, wide ? Variant(f) : Variant(static_cast<int16_t>(f)), false);
    // 64 bits wide, so that stepping past the largest Long cannot wrap round and keep the loop
    // running.
    int64_t cur = f;
    for (;;) {
      // Tested before each pass: 5 To 1 with step 1 runs no pass. From 1 To 10 Step 4 the body
      // sees 1, 5 and 9, and the counter is left at 13. Step 0 counts as upward and repeats until
      // something exits the loop.
      if (s >= 0 ? cur > t : cur < t) return Flow::Normal;
      const Flow fl = body.Run(c);
      if (fl == Flow::ExitFor) return Flow::Normal;
      if (fl != Flow::Normal) return fl;
      c.Tick();
      // Read back from the variable, because the body may have assigned to the counter and the
      // next value builds on that.
      Variant* p = var->Ref(c);
      int32_t now;
      if (!SmallInt(*p, now)) break;  // the body changed the counter's kind: go on in general
      cur = int64_t(now) + s;
      if (wide || p->GetIf<int32_t>()) {
        if (cur >= INT32_MIN && cur <= INT32_MAX) *p = Variant(static_cast<int32_t>(cur));
        else *p = Variant(static_cast<double>(cur));
      } else {
        *p = FitInteger(cur);
      }
      // The counter has outgrown the whole-number types but already holds its next value, so the
      // general loop below can start with its test.
      if (!p->GetIf<int32_t>() && !p->GetIf<int16_t>()) break;
    }
  } else {
    var->Assign(c, Variant(vfrom), false);
  }
  // The direction is fixed once from the sign of the step. This loop serves fractional and other
  // counters, using the general operators on the variable's current value.
  const bool down = Truth(OpCompare(vstep, Variant(static_cast<int16_t>(0)), CompareOp::Lt));
  for (;;) {
    if (Truth(OpCompare(DefaultValue(var->Eval(c)), vto, down ? CompareOp::Lt : CompareOp::Gt))) return Flow::Normal;
    const Flow fl = body.Run(c);
    if (fl == Flow::ExitFor) return Flow::Normal;
    if (fl != Flow::Normal) return fl;
    c.Tick();
    var->Assign(c, OpAdd(DefaultValue(var->Eval(c)), vstep), false);
  }
}

Flow ForEachStmt::Exec(Ctx& c) const {
  const Variant coll = collection->Eval(c);
  std::vector<Variant> items;
  if (const VArray* a = coll.Array()) {
    // The loop walks a copy of the elements, so the body may resize or change the array without
    // disturbing it, and assigning to the loop variable does not change the array.
    items = a->items;
  } else if (coll.IsObject() && coll.Object()) {
    auto* so = dynamic_cast<ScriptObject*>(coll.Object().get());
    // Enumerate fills the whole list before the first pass. Objects that cannot be enumerated
    // raise 451, as values that are neither array nor object do.
    if (!so || !so->Enumerate(items)) Raise(451, RuntimeErrorText(451));
  } else {
    Raise(451, RuntimeErrorText(451));
  }
  for (Variant& item : items) {
    var->Assign(c, std::move(item), false);
    const Flow fl = body.Run(c);
    if (fl == Flow::ExitFor) return Flow::Normal;
    if (fl != Flow::Normal) return fl;
    c.Tick();
  }
  return Flow::Normal;
}

Flow DoStmt::Exec(Ctx& c) const {
  // True while the loop should go on: While continues on a true condition, Until on a false one.
  // It must be called only when there is a condition; without one, only an exit or an error ends
  // the loop.
  auto holds = [&] { return cond->Truthy(c) != until; };
  for (;;) {
    if (cond && pretest && !holds()) return Flow::Normal;
    const Flow fl = body.Run(c);
    if (fl == Flow::ExitDo) return Flow::Normal;
    if (fl != Flow::Normal) return fl;
    if (cond && !pretest && !holds()) return Flow::Normal;
    c.Tick();
  }
}

Flow WithStmt::Exec(Ctx& c) const {
  Variant o = object->Eval(c);
  if (!o.IsObject() || !o.Object()) Raise(424, RuntimeErrorText(424));
  // The object is evaluated once and kept in a slot that the members starting with a dot read, so
  // the expression's side effects happen once.
  slot->Assign(c, std::move(o), true);
  const Flow fl = body.Run(c);
  // Releases the object as soon as the body returns, also when it returned because of an exit.
  slot->Assign(c, Variant(), false);
  return fl;
}

Flow OnErrorStmt::Exec(Ctx& c) const {
  // The setting belongs to the running procedure: a call saves it, starts with it off and puts it
  // back afterwards. Both forms of the statement also clear Err.
  c.resumeNext = resumeNext;
  c.st->err->Clear();
  return Flow::Normal;
}

Flow DimArrayStmt::Exec(Ctx& c) const {
  std::vector<std::pair<int, int>> b;
  for (const ExprPtr& e : bounds) {
    const Variant v = DefaultValue(e->Eval(c));
    const int32_t u = CLng(TextAsNumber(v));
    // The lower bound is always 0 and the given number is the highest index, so 4 makes five
    // elements. -1 is allowed and makes an empty array.
    if (u < -1) Raise(9, RuntimeErrorText(9));
    b.emplace_back(0, u);
  }
  Variant* p = var->Ref(c);
  if (!redim) {
    // A Dim that runs again, for example inside a loop, keeps the array and its contents.
    if (p && p->IsArray() && !p->Array()->bounds.empty()) return Flow::Normal;  // already made
    var->Assign(c, MakeArray(b), false);
    return Flow::Normal;
  }
  if (!p) Raise(13, RuntimeErrorText(13));
  ReDimArray(*p, b, preserve);
  return Flow::Normal;
}

Flow EraseStmt::Exec(Ctx& c) const {
  Variant* p = var->Ref(c);
  // Erase leaves an array without dimensions: any index raises 9 until a ReDim gives it bounds,
  // and that ReDim may choose a new number of dimensions.
  if (!p || !p->IsArray()) Raise(13, RuntimeErrorText(13));
  *p = MakeArray({});
  return Flow::Normal;
}

void SeedRandom(EngineState& st, double seed) { st.rnd.Randomize(seed); }

Flow RandomizeStmt::Exec(Ctx& c) const {
  double s;
  // Without a seed, the time of day in seconds, milliseconds included, is used, so runs started at
  // different moments get different seeds.
  if (seed) {
    s = CDbl(TextAsNumber(DefaultValue(seed->Eval(c))));
  } else {
    const QTime now = QTime::currentTime();
    s = now.msecsSinceStartOfDay() / 1000.0;
  }
  SeedRandom(*c.st, s);
  return Flow::Normal;
}

}  // namespace tl::vbs
