/*
 * Computes the script language's operators on Variants: arithmetic, logic, concatenation,
 * comparison, object identity and the truth of a condition. An arithmetic operator first settles
 * Null, then reads its operands through ToNum into a value with a rank, and FromInt or FromReal
 * turns the result back into a Variant of a fitting type. Add, subtract, multiply, Mod and compare
 * try a whole-number path through SmallInt before that general route. No state is kept between
 * calls; failures leave as a thrown VbError carrying the script's error number.
 */
#include "automation/vbscript/Operators.h"

#include "shared/PersonText.h"
#include "shared/VbFormat.h"

#include <cmath>
#include <limits>

namespace tl::vbs {

namespace {

// Being noreturn, these helpers can end a branch of a value-returning function, as in the default
// case of ToNum.
[[noreturn]] void TypeMismatch() { throw VbError(13, QStringLiteral("Type mismatch")); }
[[noreturn]] void DivisionByZero() { throw VbError(11, QStringLiteral("Division by zero")); }
[[noreturn]] void Overflow() { throw VbError(6, QStringLiteral("Overflow")); }

// Numeric kinds in order of width.
enum Rank { RByte = 1, RInt, RLong, RSingle, RDouble, RCur, RDate };

struct Num {
  Rank rank;
  double d;     // the value (all ranks)
  int64_t i;    // the value for RByte..RLong
};

// Empty counts as Integer 0 and True as Integer -1. Null has no case here and ends in a type
// mismatch, so operators test for Null before calling. Above RLong the field i is just 0, so read
// it only after checking the rank. Text becomes a Double, or raises error 13 when it holds no
// number.
Num ToNum(const Variant& v) {
  switch (v.Type()) {
    case VarType::Empty: return {RInt, 0.0, 0};
    case VarType::Boolean: return {RInt, *v.GetIf<bool>() ? -1.0 : 0.0, *v.GetIf<bool>() ? -1 : 0};
    case VarType::Byte: return {RByte, double(*v.GetIf<uint8_t>()), *v.GetIf<uint8_t>()};
    case VarType::Integer: return {RInt, double(*v.GetIf<int16_t>()), *v.GetIf<int16_t>()};
    case VarType::Long: return {RLong, double(*v.GetIf<int32_t>()), *v.GetIf<int32_t>()};
    case VarType::LongLong: return {RDouble, double(*v.GetIf<int64_t>()), 0};
    case VarType::Single: return {RSingle, double(*v.GetIf<float>()), 0};
    case VarType::Double: return {RDouble, *v.GetIf<double>(), 0};
    case VarType::Currency: return {RCur, v.GetIf<Currency>()->ToDouble(), 0};
    case VarType::Date: return {RDate, v.GetIf<OleDate>()->value, 0};
    case VarType::String: {
      auto d = ParseUserNumber(*v.StringPtr());
      if (!d) TypeMismatch();
      return {RDouble, *d, 0};
    }
    default: TypeMismatch();
  }
}

// Starts at the type of the rank and widens until the value fits: Byte 200 + Byte 100 gives 300,
// which becomes an Integer, and Integer 32767 + 1 becomes Long 32768. Past the Long range the
// result is a Double.
Variant FromInt(int64_t v, Rank r) {
  if (r == RByte && v >= 0 && v <= 255) return Variant(static_cast<uint8_t>(v));
  if (r <= RInt && v >= -32768 && v <= 32767) return Variant(static_cast<int16_t>(v));
  if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<double>(v));
}

Variant FromReal(double d, Rank r) {
  if (r == RSingle) {
    // A finite value too large for a Single is kept as a Double instead of failing.
    if (std::fabs(d) <= std::numeric_limits<float>::max() || !std::isfinite(d)) return Variant(static_cast<float>(d));
    return Variant(d);
  }
  if (r == RCur) return Variant(Currency::FromDouble(d));
  if (r == RDate) return Variant::Date(d);
  if (!std::isfinite(d)) Overflow();
  return Variant(d);
}

// The larger rank wins, with two exceptions that go to Double: Long with Single, since a float
// cannot hold every 32-bit number exactly, and Currency with Single or Double.
Rank Wider(Rank a, Rank b) {
  Rank r = std::max(a, b);
  if (r == RSingle && (a == RLong || b == RLong)) r = RDouble;
  if (r == RCur && (a == RSingle || a == RDouble || b == RSingle || b == RDouble)) r = RDouble;
  return r;
}

enum class Arith { Add, Sub, Mul };

Variant Arithmetic(const Variant& a, const Variant& b, Arith op) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  const Num x = ToNum(a), y = ToNum(b);
  Rank r = Wider(x.rank, y.rank);
  if (r <= RLong) {
    // Both ranks are at most RLong here, so both i fields are valid, and even the product of two
    // 32-bit values fits in 64 bits.
    const int64_t v = op == Arith::Add ? x.i + y.i : op == Arith::Sub ? x.i - y.i : x.i * y.i;
    return FromInt(v, r);
  }
  if (r == RDate) {
    // The difference of two dates is a plain number of days, and a product involving a date is a
    // plain Double too; neither stays a Date.
    if (op == Arith::Mul || (op == Arith::Sub && x.rank == RDate && y.rank == RDate)) {
      const double v = op == Arith::Mul ? x.d * y.d : OleToLinear(x.d) - OleToLinear(y.d);
      return Variant(v);
    }
    // OLE dates before day zero keep the time of day as a positive fraction: -1.25 is 06:00 on day
    // -1, which is -0.75 on a continuous scale. Only the Date side is converted; the other operand
    // is already a count of days.
    const double lx = x.rank == RDate ? OleToLinear(x.d) : x.d;
    const double ly = y.rank == RDate ? OleToLinear(y.d) : y.d;
    return Variant::Date(LinearToOle(op == Arith::Add ? lx + ly : lx - ly));
  }
  const double v = op == Arith::Add ? x.d + y.d : op == Arith::Sub ? x.d - y.d : x.d * y.d;
  return FromReal(v, r);
}

// Whole-number operand of "\", Mod and the logical operators: rounded half to even, Long range.
int64_t WholeOperand(const Num& n) {
  if (n.rank <= RLong) return n.i;
  const double r = RoundHalfEven(n.d);
  // Written as a negated range test so that NaN, which fails both comparisons, also raises
  // Overflow.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) Overflow();
  return static_cast<int64_t>(r);
}

enum class Logic { And, Or, Xor, Eqv, Imp };

Variant Logical(const Variant& a, const Variant& b, Logic op) {
  const bool an = a.IsNull(), bn = b.IsNull();
  if (an || bn) {
    // Three-valued logic: a known operand may settle the result.
    const Variant& known = an ? b : a;
    if (an && bn) return Variant::Null();
    const Num k = ToNum(known);
    const int64_t kv = WholeOperand(k);
    switch (op) {
      case Logic::And:
        // Zero And anything is zero, so the Null does not matter. The result is Boolean for a
        // Boolean operand, otherwise an Integer or Long.
        if (kv == 0) return known.IsBool() ? Variant(false) : FromInt(0, k.rank <= RInt ? RInt : RLong);
        return Variant::Null();
      case Logic::Or:
        // Only -1 has all bits set and so settles Or; 6 Or Null stays Null.
        if (kv == -1) return known.IsBool() ? Variant(true) : FromInt(-1, k.rank <= RInt ? RInt : RLong);
        return Variant::Null();
      case Logic::Imp:
        // Imp is settled by a right side of all ones or a left side of zero: Null Imp True and
        // False Imp Null are both True.
        if (an && kv == -1) return known.IsBool() ? Variant(true) : FromInt(-1, RLong);
        if (bn && kv == 0) return known.IsBool() ? Variant(true) : FromInt(-1, RLong);
        return Variant::Null();
      default:
        return Variant::Null();
    }
  }
  // Two Booleans stay Boolean. A Boolean with a number goes on to the bitwise part as -1 or 0, so
  // True And 6 is Integer 6.
  if (a.IsBool() && b.IsBool()) {
    const bool x = *a.GetIf<bool>(), y = *b.GetIf<bool>();
    switch (op) {
      case Logic::And: return Variant(x && y);
      case Logic::Or: return Variant(x || y);
      case Logic::Xor: return Variant(x != y);
      case Logic::Eqv: return Variant(x == y);
      case Logic::Imp: return Variant(!x || y);
    }
  }
  const Num x = ToNum(a), y = ToNum(b);
  const int64_t xi = WholeOperand(x), yi = WholeOperand(y);
  int64_t v = 0;
  switch (op) {
    case Logic::And: v = xi & yi; break;
    case Logic::Or: v = xi | yi; break;
    case Logic::Xor: v = xi ^ yi; break;
    case Logic::Eqv: v = ~(xi ^ yi); break;
    case Logic::Imp: v = ~xi | yi; break;
  }
  const Rank r = (x.rank <= RInt && y.rank <= RInt) ? (x.rank == RByte && y.rank == RByte ? RByte : RInt) : RLong;
  // Eqv and Imp set the bits above the low byte, so they are masked off: Byte 5 Eqv Byte 3 is ~6 =
  // -7, stored as 249.
  if (r == RByte) return Variant(static_cast<uint8_t>(v & 0xFF));
  if (r == RInt) return Variant(static_cast<int16_t>(v));
  return Variant(static_cast<int32_t>(v));
}

}  // namespace

Variant OpAdd(const Variant& a, const Variant& b) {
  int32_t x, y;
  if (SmallInt(a, x) && SmallInt(b, y)) {
    const int64_t v = int64_t(x) + y;
    // Two Integers go through FitInteger; any other pair starts at Long. The 64-bit sum cannot
    // wrap: 2147483647 + 1 reaches FromInt as 2147483648 and becomes a Double.
    return (a.GetIf<int16_t>() && b.GetIf<int16_t>()) ? FitInteger(v) : FromInt(v, RLong);
  }
  const QString* sa = a.StringPtr();
  const QString* sb = b.StringPtr();
  // Two texts are joined, so "2" + "3" is "23", while a text with a number falls through to
  // Arithmetic and must hold a number. Empty leaves the text as it is.
  if (sa && sb) return Variant(*sa + *sb);
  if (sa && b.IsEmpty()) return a;
  if (sb && a.IsEmpty()) return b;
  return Arithmetic(a, b, Arith::Add);
}

Variant OpSub(const Variant& a, const Variant& b) {
  int32_t x, y;
  if (SmallInt(a, x) && SmallInt(b, y)) {
    const int64_t v = int64_t(x) - y;
    return (a.GetIf<int16_t>() && b.GetIf<int16_t>()) ? FitInteger(v) : FromInt(v, RLong);
  }
  return Arithmetic(a, b, Arith::Sub);
}

Variant OpMul(const Variant& a, const Variant& b) {
  int32_t x, y;
  if (SmallInt(a, x) && SmallInt(b, y)) {
    const int64_t v = int64_t(x) * y;
    return (a.GetIf<int16_t>() && b.GetIf<int16_t>()) ? FitInteger(v) : FromInt(v, RLong);
  }
  return Arithmetic(a, b, Arith::Mul);
}

Variant OpDiv(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  const Num x = ToNum(a), y = ToNum(b);
  if (y.d == 0.0) {
    // 0 / 0 raises Overflow (6); any other numerator over zero raises Division by zero (11).
    if (x.d == 0.0) Overflow();
    DivisionByZero();
  }
  const double v = x.d / y.d;
  if (x.rank == RSingle && y.rank <= RSingle) return FromReal(v, RSingle);
  if (Wider(x.rank, y.rank) == RCur) return FromReal(v, RCur);
  return FromReal(v, RDouble);
}

Variant OpIntDiv(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  const Num x = ToNum(a), y = ToNum(b);
  const int64_t xi = WholeOperand(x), yi = WholeOperand(y);
  if (yi == 0) DivisionByZero();
  return FromInt(xi / yi, (x.rank <= RInt && y.rank <= RInt) ? std::max(x.rank, y.rank) : RLong);
}

Variant OpMod(const Variant& a, const Variant& b) {
  int32_t x, y;
  // A zero divisor skips this path and reaches the check below that raises error 11.
  if (SmallInt(a, x) && SmallInt(b, y) && y != 0) {
    // The sign follows the left operand: -7 Mod 3 is -1. The Long branch works in 64 bits because
    // the lowest 32-bit value % -1 overflows in int.
    return (a.GetIf<int16_t>() && b.GetIf<int16_t>()) ? Variant(static_cast<int16_t>(x % y))
                                                      : Variant(static_cast<int32_t>(int64_t(x) % y));
  }
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  const Num nx = ToNum(a), ny = ToNum(b);
  const int64_t xi = WholeOperand(nx), yi = WholeOperand(ny);
  if (yi == 0) DivisionByZero();
  return FromInt(xi % yi, (nx.rank <= RInt && ny.rank <= RInt) ? std::max(nx.rank, ny.rank) : RLong);
}

Variant OpPow(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  const Num x = ToNum(a), y = ToNum(b);
  // A negative base needs a whole exponent; std::pow would return NaN otherwise.
  if (x.d < 0 && y.d != std::floor(y.d)) throw VbError(5, QStringLiteral("Invalid procedure call or argument"));
  if (x.d == 0 && y.d < 0) DivisionByZero();
  return FromReal(std::pow(x.d, y.d), RDouble);
}

Variant OpConcat(const Variant& a, const Variant& b) {
  // Null results only when both sides are Null; a single Null joins as empty text.
  if (a.IsNull() && b.IsNull()) return Variant::Null();
  auto text = [](const Variant& v) -> QString {
    if (v.IsNull()) return QString();
    return CStrLocal(v);
  };
  const QString* sa = a.StringPtr();
  const QString* sb = b.StringPtr();
  if (sa && sb) return Variant(*sa + *sb);
  return Variant(text(a) + text(b));
}

Variant OpNeg(const Variant& a) {
  if (a.IsNull()) return Variant::Null();
  const Num x = ToNum(a);
  // A negated Byte starts from Integer, as Byte has no negatives. Integer -32768 becomes Long
  // 32768.
  if (x.rank <= RLong) return FromInt(-x.i, x.rank == RByte ? RInt : x.rank);
  if (x.rank == RDate) return Variant::Date(-x.d);
  return FromReal(-x.d, x.rank);
}

Variant OpNot(const Variant& a) {
  if (a.IsNull()) return Variant::Null();
  if (a.IsBool()) return Variant(!*a.GetIf<bool>());
  const Num x = ToNum(a);
  const int64_t v = ~WholeOperand(x);
  if (x.rank == RByte) return Variant(static_cast<uint8_t>(v & 0xFF));
  if (x.rank == RInt) return Variant(static_cast<int16_t>(v));
  return Variant(static_cast<int32_t>(v));
}

Variant OpAnd(const Variant& a, const Variant& b) { return Logical(a, b, Logic::And); }
Variant OpOr(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Or); }
Variant OpXor(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Xor); }
Variant OpEqv(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Eqv); }
Variant OpImp(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Imp); }

// Unlike ToNum this does not throw: text holding no number comes back unchanged.
Variant TextAsNumber(const Variant& v) {
  if (const QString* s = v.StringPtr())
    if (const std::optional<double> d = ParseUserNumber(*s)) return Variant(*d);
  return v;
}

Variant OpCompare(const Variant& a, const Variant& b, CompareOp op) {
  int c;
  int32_t x, y;
  if (SmallInt(a, x) && SmallInt(b, y)) {
    c = x < y ? -1 : (x > y ? 1 : 0);
  } else {
    if (a.IsObject() || b.IsObject() || a.IsArray() || b.IsArray() || a.IsError() || b.IsError()) TypeMismatch();
    // A number against a text holding a number compares them as numbers, the text read as a
    // person's; two texts, or a text against Empty, compare as texts.
    const bool numberAgainstText = (a.IsString() && (b.IsNumber() || b.IsBool() || b.IsDate())) ||
                                   (b.IsString() && (a.IsNumber() || a.IsBool() || a.IsDate()));
    const auto r = numberAgainstText ? Compare(TextAsNumber(a), TextAsNumber(b), false) : Compare(a, b, false);
    // No ordering from Compare makes the result Null rather than False.
    if (!r) return Variant::Null();
    c = *r;
  }
  switch (op) {
    case CompareOp::Eq: return Variant(c == 0);
    case CompareOp::Ne: return Variant(c != 0);
    case CompareOp::Lt: return Variant(c < 0);
    case CompareOp::Gt: return Variant(c > 0);
    case CompareOp::Le: return Variant(c <= 0);
    case CompareOp::Ge: return Variant(c >= 0);
  }
  return Variant(false);
}

bool OpIs(const Variant& a, const Variant& b) {
  if (!a.IsObject() || !b.IsObject()) throw VbError(424, QStringLiteral("Object required"));
  // Compares identity, not content: both must refer to the same object.
  return a.Object() == b.Object();
}

bool Truth(const Variant& v) {
  if (const bool* b = v.GetIf<bool>()) return *b;
  int32_t i;
  if (SmallInt(v, i)) return i != 0;
  // A Null or Empty condition counts as not met and raises no error.
  if (v.IsNull() || v.IsEmpty()) return false;
  if (v.IsArray() || v.IsObject() || v.IsError()) TypeMismatch();
  return CBool(TextAsNumber(v));
}

}  // namespace tl::vbs
