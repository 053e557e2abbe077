#pragma once
// The script language's operators over tl::Variant, with VBScript's rules for result types:
// Integer arithmetic that overflows becomes Long, Long becomes Double; "+" of two texts joins
// them; "/" and "^" give Double; "\" and Mod round their operands to whole numbers; any Null
// operand gives Null (And/Or follow three-valued logic); comparisons give Boolean or Null.
// Failures throw VbError (13 type mismatch, 11 division by zero, 6 overflow).

#include "shared/Variant.h"

namespace tl::vbs {

enum class CompareOp { Eq, Ne, Lt, Gt, Le, Ge };

Variant OpAdd(const Variant& a, const Variant& b);
Variant OpSub(const Variant& a, const Variant& b);
Variant OpMul(const Variant& a, const Variant& b);
Variant OpDiv(const Variant& a, const Variant& b);
Variant OpIntDiv(const Variant& a, const Variant& b);
Variant OpMod(const Variant& a, const Variant& b);
Variant OpPow(const Variant& a, const Variant& b);
Variant OpConcat(const Variant& a, const Variant& b);
Variant OpNeg(const Variant& a);
Variant OpNot(const Variant& a);
Variant OpAnd(const Variant& a, const Variant& b);
Variant OpOr(const Variant& a, const Variant& b);
Variant OpXor(const Variant& a, const Variant& b);
Variant OpEqv(const Variant& a, const Variant& b);
Variant OpImp(const Variant& a, const Variant& b);
Variant OpCompare(const Variant& a, const Variant& b, CompareOp op);
// The Is operator: both the same object, or both Nothing. Anything else than objects: error 424.
bool OpIs(const Variant& a, const Variant& b);

// A text that reads as a number the way the script language reads one (ParseUserNumber: a person's
// text in the session's form, or a radix text), as that Double; any other value as it is. The
// language's conversions, numeric functions, arithmetic and comparisons read a text through it;
// Variant's own readers, which the program's members use on the arguments a script passes, keep
// the machine form, so a recorded macro replays the same in any session.
Variant TextAsNumber(const Variant& v);

// The truth of a condition (If, While, Until): Null and Empty are False; error 13 for texts that
// are neither a number nor True/False, for arrays and objects.
bool Truth(const Variant& v);

// An integer held as Integer when it fits 16 bits, else as Long when it fits 32 bits, else Double.
inline Variant FitInteger(int64_t v) {
  if (v >= -32768 && v <= 32767) return Variant(static_cast<int16_t>(v));
  if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<double>(v));
}

// The whole number a Variant holds as Integer or Long, else nullptr-like false.
inline bool SmallInt(const Variant& v, int32_t& out) {
  if (const int32_t* l = v.GetIf<int32_t>()) { out = *l; return true; }
  if (const int16_t* s = v.GetIf<int16_t>()) { out = *s; return true; }
  return false;
}

}  // namespace tl::vbs
