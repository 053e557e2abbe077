// The language's built-in functions and constants, with VBScript's rules: text functions give
// Null for a Null text, numbers round half to even, dates are OLE dates, and bad arguments raise
// error 5 ("Invalid procedure call or argument").

#include "automation/vbscript/CreatableObjects.h"
#include "automation/vbscript/Internal.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/VbFormat.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>

namespace tl::vbs {

namespace {

using Args = std::vector<Variant>;

// Being noreturn, this may end a function or a switch branch that has no value to return.
[[noreturn]] void BadCall() { Raise(5, RuntimeErrorText(5)); }

// An index past the end gives a shared Empty value, so a function can read an omitted trailing
// argument without testing the size. The result is a reference into the list or to that static,
// not a copy.
const Variant& A(const Args& a, size_t i) {
  static const Variant empty;
  return i < a.size() ? a[i] : empty;
}
bool Given(const Args& a, size_t i) { return HasArg(a, i); }

Variant V(const Variant& v) { return DefaultValue(v); }
QString Str(const Variant& v) { return CStrLocal(V(v)); }
// A number argument's text is read as the script language reads one (TextAsNumber).
Variant N(const Variant& v) { return TextAsNumber(DefaultValue(v)); }
int32_t Lng(const Variant& v) { return CLng(N(v)); }
double Dbl(const Variant& v) { return CDbl(N(v)); }
// Looks at the raw arguments, before default values are taken, and tolerates a list shorter than
// n.
bool AnyNull(const Args& a, size_t n) {
  for (size_t i = 0; i < n && i < a.size(); ++i)
    if (a[i].IsNull()) return true;
  return false;
}
// Only the compare value 1 ignores letter case. An omitted argument and other numbers compare
// exactly.
Qt::CaseSensitivity CaseOf(const Args& a, size_t i) {
  return Given(a, i) && Lng(a[i]) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// ---- text

Variant Asc(Ctx&, Args& a) {
  const QString s = Str(A(a, 0));
  if (s.isEmpty()) BadCall();
  // Gives the UTF-16 code of the first character, not a code page value: the euro sign gives 8364.
  // Both branches return an Integer, so codes above 32767 come out negative.
  const ushort u = s[0].unicode();
  return u < 256 ? Variant(static_cast<int16_t>(u)) : Variant(static_cast<int16_t>(static_cast<int16_t>(u)));
}
Variant AscW(Ctx&, Args& a) {
  const QString s = Str(A(a, 0));
  if (s.isEmpty()) BadCall();
  // The 16 bits are kept and the sign changes: U+FFFD, 65533, comes back as -3. ChrW takes -3 and
  // gives the same character again.
  return Variant(static_cast<int16_t>(s[0].unicode()));
}
Variant Chr(Ctx&, Args& a) {
  const int32_t n = Lng(A(a, 0));
  // The number is used directly as a Unicode code, so 128 to 255 give the Latin-1 characters.
  if (n < 0 || n > 255) BadCall();
  return Variant(QString(QChar(static_cast<ushort>(n))));
}
Variant ChrW(Ctx&, Args& a) {
  const int32_t n = Lng(A(a, 0));
  // Accepts both the negative form that AscW returns and the unsigned one. Masking with FFFF maps
  // -3 and 65533 to the same character.
  if (n < -32768 || n > 65535) BadCall();
  return Variant(QString(QChar(static_cast<ushort>(n & 0xFFFF))));
}
Variant LCase(Ctx&, Args& a) {
  if (A(a, 0).IsNull()) return Variant::Null();
  return Variant(Str(A(a, 0)).toLower());
}
Variant UCase(Ctx&, Args& a) {
  if (A(a, 0).IsNull()) return Variant::Null();
  return Variant(Str(A(a, 0)).toUpper());
}
Variant Len(Ctx&, Args& a) {
  if (A(a, 0).IsNull()) return Variant::Null();
  // Counts UTF-16 units, so a character outside the basic plane counts as 2.
  return Variant(static_cast<int32_t>(Str(A(a, 0)).size()));
}
Variant Left(Ctx&, Args& a) {
  // The count is read and checked before the Null test, so Left(Null, -1) raises error 5 instead
  // of giving Null. A count beyond the length gives the whole text.
  const int32_t n = Lng(A(a, 1));
  if (n < 0) BadCall();
  if (A(a, 0).IsNull()) return Variant::Null();
  return Variant(Str(A(a, 0)).left(n));
}
Variant Right(Ctx&, Args& a) {
  const int32_t n = Lng(A(a, 1));
  if (n < 0) BadCall();
  if (A(a, 0).IsNull()) return Variant::Null();
  return Variant(Str(A(a, 0)).right(n));
}
Variant Mid(Ctx&, Args& a) {
  const int32_t start = Lng(A(a, 1));
  if (start < 1) BadCall();
  // -1 tells QString::mid to take everything to the end, which is the meaning of an omitted
  // length.
  int32_t len = -1;
  if (Given(a, 2)) {
    len = Lng(a[2]);
    if (len < 0) BadCall();
  }
  if (A(a, 0).IsNull()) return Variant::Null();
  const QString s = Str(A(a, 0));
  // Script positions start at 1, Qt's at 0: Mid("abcdef", 3, 2) becomes mid(2, 2), "cd". A start
  // past the end gives an empty text.
  return Variant(s.mid(start - 1, len));
}
// Strips the plain space alone. QString::trimmed would also remove tabs and line breaks, which the
// script's Trim functions must keep.
QString TrimLeft(const QString& s) {
  int i = 0;
  while (i < s.size() && s[i] == QLatin1Char(' ')) ++i;
  return s.mid(i);
}
QString TrimRight(const QString& s) {
  int i = static_cast<int>(s.size());
  while (i > 0 && s[i - 1] == QLatin1Char(' ')) --i;
  return s.left(i);
}
Variant LTrim(Ctx&, Args& a) {
  if (A(a, 0).IsNull()) return Variant::Null();
  return Variant(TrimLeft(Str(A(a, 0))));
}
Variant RTrim(Ctx&, Args& a) {
  if (A(a, 0).IsNull()) return Variant::Null();
  return Variant(TrimRight(Str(A(a, 0))));
}
Variant Trim(Ctx&, Args& a) {
  if (A(a, 0).IsNull()) return Variant::Null();
  return Variant(TrimLeft(TrimRight(Str(A(a, 0)))));
}
Variant Space(Ctx&, Args& a) {
  const int32_t n = Lng(A(a, 0));
  if (n < 0) BadCall();
  return Variant(QString(n, QLatin1Char(' ')));
}
Variant StringFn(Ctx&, Args& a) {
  const int32_t n = Lng(A(a, 0));
  if (n < 0) BadCall();
  if (A(a, 1).IsNull()) return Variant::Null();
  QChar ch;
  // The argument's type decides, not what it looks like: String(3, "65") repeats the first
  // character and gives "666", while String(3, 65) gives "AAA".
  if (A(a, 1).IsString()) {
    const QString s = *A(a, 1).StringPtr();
    if (s.isEmpty()) BadCall();
    ch = s[0];
  } else {
    // Only the low byte of the code counts: 321 gives the same character as 65.
    ch = QChar(static_cast<ushort>(Lng(A(a, 1)) & 0xFF));
  }
  return Variant(QString(n, ch));
}
Variant StrReverse(Ctx&, Args& a) {
  // Null is an error here, unlike in LCase, Len or Trim.
  if (A(a, 0).IsNull()) BadCall();
  QString s = Str(A(a, 0));
  std::reverse(s.begin(), s.end());
  return Variant(s);
}
Variant InStr(Ctx&, Args& a) {
  // InStr([start,] text, find [, compare]): a leading number is the start.
  size_t k = 0;
  int32_t start = 1;
  // With three arguments the first is taken as the start, so a compare mode can be passed only
  // together with a start.
  if (a.size() >= 3) {
    start = Lng(A(a, 0));
    if (start < 1) BadCall();
    k = 1;
  }
  if (A(a, k).IsNull() || A(a, k + 1).IsNull()) return Variant::Null();
  const QString s = Str(A(a, k));
  const QString f = Str(A(a, k + 1));
  const Qt::CaseSensitivity cs = CaseOf(a, k + 2);
  // The order of these two tests matters: searching an empty text gives 0 even for an empty search
  // text, while an empty search text in a long enough text gives the start itself.
  if (start > s.size()) return Variant(0);
  if (f.isEmpty()) return Variant(start);
  // InStr(3, "abcabc", "a") searches from index 2, finds index 3 and returns 4. A miss is -1 and
  // so becomes 0.
  const qsizetype i = s.indexOf(f, start - 1, cs);
  return Variant(static_cast<int32_t>(i + 1));
}
Variant InStrRev(Ctx&, Args& a) {
  if (A(a, 0).IsNull() || A(a, 1).IsNull()) return Variant::Null();
  const QString s = Str(A(a, 0));
  const QString f = Str(A(a, 1));
  int32_t start = Given(a, 2) ? Lng(a[2]) : -1;
  // -1, also the value for an omitted start, stands for the end of the text; zero and lower
  // numbers are errors.
  if (start == 0 || start < -1) BadCall();
  if (start == -1) start = static_cast<int32_t>(s.size());
  if (f.isEmpty()) return Variant(start);
  if (start > s.size()) return Variant(0);
  // The match has to end at or before start, so its first character lies at most at start minus
  // the search length. InStrRev("abcabc", "bc", 5) may begin no later than index 3, finds index 1
  // and returns 2.
  const qsizetype from = start - f.size();
  if (from < 0) return Variant(0);
  const qsizetype i = s.lastIndexOf(f, from, CaseOf(a, 3));
  return Variant(static_cast<int32_t>(i + 1));
}
Variant Replace(Ctx&, Args& a) {
  if (A(a, 0).IsNull() || A(a, 1).IsNull() || A(a, 2).IsNull()) return Variant::Null();
  const QString s = Str(A(a, 0));
  const QString find = Str(A(a, 1));
  const QString with = Str(A(a, 2));
  const int32_t start = Given(a, 3) ? Lng(a[3]) : 1;
  const int32_t count = Given(a, 4) ? Lng(a[4]) : -1;
  if (start < 1 || count < -1) BadCall();
  const Qt::CaseSensitivity cs = CaseOf(a, 5);
  // The result begins at start, as VBScript's does.
  const QString src = s.mid(start - 1);
  if (find.isEmpty() || count == 0) return Variant(src);
  QString out;
  qsizetype pos = 0;
  int done = 0;
  // -1 means no limit. The search goes on behind the match in the source, so inserted text is not
  // searched again: Replace("aaa", "aa", "a") gives "aa".
  while (count < 0 || done < count) {
    const qsizetype i = src.indexOf(find, pos, cs);
    if (i < 0) break;
    out += QStringView(src).mid(pos, i - pos);
    out += with;
    pos = i + find.size();
    ++done;
  }
  out += QStringView(src).mid(pos);
  return Variant(out);
}
Variant StrComp(Ctx&, Args& a) {
  if (A(a, 0).IsNull() || A(a, 1).IsNull()) return Variant::Null();
  const int c = QString::compare(Str(A(a, 0)), Str(A(a, 1)), CaseOf(a, 2));
  // Qt promises only the sign of a comparison, so it is reduced to -1, 0 or 1.
  return Variant(static_cast<int16_t>(c < 0 ? -1 : (c > 0 ? 1 : 0)));
}
Variant Split(Ctx&, Args& a) {
  // Null raises error 94 here instead of being passed through, since the result has to be an
  // array.
  if (A(a, 0).IsNull()) Raise(94, RuntimeErrorText(94));
  const QString s = Str(A(a, 0));
  const QString d = Given(a, 1) ? Str(a[1]) : QStringLiteral(" ");
  const int32_t count = Given(a, 2) ? Lng(a[2]) : -1;
  if (count < -1) BadCall();
  std::vector<Variant> items;
  // An empty text or a count of 0 gives an array without items.
  if (!s.isEmpty() && count != 0) {
    // An empty delimiter splits nothing; the whole text is the one item. Searching for it would
    // also match at the same place forever.
    if (d.isEmpty()) {
      items.emplace_back(s);
    } else {
      const Qt::CaseSensitivity cs = CaseOf(a, 3);
      qsizetype pos = 0;
      for (;;) {
        // The last permitted piece takes the rest with its delimiters: Split("a,b,c", ",", 2)
        // gives "a" and "b,c".
        if (count > 0 && static_cast<int32_t>(items.size()) == count - 1) {
          items.emplace_back(s.mid(pos));
          break;
        }
        const qsizetype i = s.indexOf(d, pos, cs);
        if (i < 0) {
          items.emplace_back(s.mid(pos));
          break;
        }
        items.emplace_back(s.mid(pos, i - pos));
        pos = i + d.size();
      }
    }
  }
  return Variant::FromList(items);
}
Variant Join(Ctx&, Args& a) {
  const VArray* arr = A(a, 0).Array();
  // An array of several dimensions is refused with a type mismatch, as is a value that is no
  // array.
  if (!arr || arr->bounds.size() > 1) Raise(13, RuntimeErrorText(13));
  const QString d = Given(a, 1) ? Str(a[1]) : QStringLiteral(" ");
  QString out;
  for (size_t i = 0; i < arr->items.size(); ++i) {
    if (i) out += d;
    // A Null item adds no text but keeps its delimiter: 1, Null and 3 joined with "," give "1,,3".
    if (!arr->items[i].IsNull()) out += Str(arr->items[i]);
  }
  return Variant(out);
}
Variant Filter(Ctx&, Args& a) {
  const VArray* arr = A(a, 0).Array();
  if (!arr || arr->bounds.size() != 1) Raise(13, RuntimeErrorText(13));
  const QString f = Str(A(a, 1));
  const bool include = Given(a, 2) ? CBool(N(a[2])) : true;
  const Qt::CaseSensitivity cs = CaseOf(a, 3);
  std::vector<Variant> out;
  for (const Variant& v : arr->items) {
    const QString s = Str(v);
    // Comparing with include covers both modes: True keeps the items that contain the text, False
    // those that do not. The items kept are stored as texts, whatever they were.
    if (s.contains(f, cs) == include) out.emplace_back(s);
  }
  return Variant::FromList(out);
}
Variant Hex(Ctx&, Args& a) {
  if (A(a, 0).IsNull()) return Variant::Null();
  const Variant v = V(A(a, 0));
  if (v.IsEmpty()) return Variant(QStringLiteral("0"));
  const int32_t n = CLng(TextAsNumber(v));
  // Negative values of the small types are shown in 16 bits, a Long in 32: -1 as an Integer gives
  // "FFFF", as a Long "FFFFFFFF".
  const bool small = (v.GetIf<int16_t>() || v.GetIf<uint8_t>() || v.IsBool()) && n < 0;
  const uint32_t u = small ? static_cast<uint16_t>(n) : static_cast<uint32_t>(n);
  return Variant(QString::number(u, 16).toUpper());
}
Variant Oct(Ctx&, Args& a) {
  if (A(a, 0).IsNull()) return Variant::Null();
  const Variant v = V(A(a, 0));
  const int32_t n = CLng(TextAsNumber(v));
  // The same widths as in Hex: -1 as an Integer gives "177777", as a Long "37777777777".
  const bool small = (v.GetIf<int16_t>() || v.GetIf<uint8_t>() || v.IsBool()) && n < 0;
  const uint32_t u = small ? static_cast<uint16_t>(n) : static_cast<uint32_t>(n);
  return Variant(QString::number(u, 8));
}

// FormatNumber, FormatCurrency, FormatPercent through Format with a pattern, written in the
// session's form as CStr writes a number: its decimal separator and grouping ("1.234,50" in a
// German session).
QString NumberPattern(const Args& a, size_t first, const QString& prefix, const QString& suffix) {
  // -1 asks for the default number of digits, which is two here whatever the session's settings.
  const int digits = Given(a, first) ? Lng(a[first]) : 2;
  if (digits < -1 || digits > 255) BadCall();
  const int d = digits < 0 ? 2 : digits;
  // For the leading zero and the grouping any nonzero value, including the default -1, means yes;
  // parentheses need exactly -1.
  const int leading = Given(a, first + 1) ? Lng(a[first + 1]) : -1;
  const int parens = Given(a, first + 2) ? Lng(a[first + 2]) : 0;
  const int group = Given(a, first + 3) ? Lng(a[first + 3]) : -1;
  QString p = group != 0 ? QStringLiteral("#,##") : QStringLiteral("#");
  p += leading != 0 ? QStringLiteral("0") : QStringLiteral("#");
  if (d > 0) p += QLatin1Char('.') + QString(d, QLatin1Char('0'));
  // The defaults give "#,##0.00". With the prefix "$" and parentheses the result is
  // "$#,##0.00;($#,##0.00)", whose second section is for negative numbers.
  const QString pos = prefix + p + suffix;
  return parens == -1 ? pos + QLatin1Char(';') + QLatin1Char('(') + pos + QLatin1Char(')') : pos;
}
Variant FormatNumberFn(Ctx&, Args& a) {
  const Variant v = V(A(a, 0));
  if (v.IsNull()) return Variant::Null();
  return Variant(FormatLocal(Variant(CDbl(TextAsNumber(v))), NumberPattern(a, 1, QString(), QString())));
}
Variant FormatCurrencyFn(Ctx&, Args& a) {
  const Variant v = V(A(a, 0));
  if (v.IsNull()) return Variant::Null();
  // The dollar sign is fixed; only separators follow the session.
  return Variant(FormatLocal(Variant(CDbl(TextAsNumber(v))), NumberPattern(a, 1, QStringLiteral("$"), QString())));
}
Variant FormatPercentFn(Ctx&, Args& a) {
  const Variant v = V(A(a, 0));
  if (v.IsNull()) return Variant::Null();
  // Nothing is multiplied by 100 here; the scaling is left to the percent sign in the pattern.
  return Variant(FormatLocal(Variant(CDbl(TextAsNumber(v))), NumberPattern(a, 1, QString(), QStringLiteral("%"))));
}
Variant FormatDateTimeFn(Ctx&, Args& a) {
  const Variant v = V(A(a, 0));
  if (v.IsNull()) return Variant::Null();
  const double d = CDate(v).value;
  const int kind = Given(a, 1) ? Lng(a[1]) : 0;
  switch (kind) {
    case 0: return Variant(FormatGeneralDate(d));
    case 1: return Variant(Format(Variant::Date(d), QStringLiteral("Long Date")));
    case 2: return Variant(Format(Variant::Date(d), QStringLiteral("Short Date")));
    case 3: return Variant(Format(Variant::Date(d), QStringLiteral("Long Time")));
    // In these patterns "nn" is minutes, because "mm" is taken by the month.
    case 4: return Variant(Format(Variant::Date(d), QStringLiteral("hh:nn")));
    default: BadCall();
  }
}
Variant FormatFn(Ctx&, Args& a) {
  const Variant v = V(A(a, 0));
  const QString f = Given(a, 1) ? Str(a[1]) : QString();
  const int fd = Given(a, 2) ? Lng(a[2]) : 1;
  const int fw = Given(a, 3) ? Lng(a[3]) : 1;
  return Variant(Format(v, f, fd, fw));
}

// ---- numbers

// A number argument: Null stays Null (returned through isNull), texts become Double.
Variant Numeric(const Variant& raw) {
  // Numbers keep their subtype on the way through, which lets Abs, Int and Round answer in the
  // type they were given. Empty counts as 0 and True as -1; a date gives its day number.
  const Variant v = V(raw);
  if (v.IsNull()) return v;
  if (v.IsEmpty()) return Variant(static_cast<int16_t>(0));
  if (v.IsBool()) return Variant(static_cast<int16_t>(*v.GetIf<bool>() ? -1 : 0));
  if (v.IsString()) return Variant(CDbl(TextAsNumber(v)));
  if (v.IsDate()) return Variant(v.GetIf<OleDate>()->value);
  if (!v.IsNumber()) Raise(13, RuntimeErrorText(13));
  return v;
}
// Makes a built-in out of a plain function of one double. The function is a template argument, so
// each instance has the same signature as the other entries of the table.
template <double (*F)(double)>
Variant RealFn(Ctx&, Args& a) {
  const Variant v = Numeric(A(a, 0));
  if (v.IsNull()) return v;
  return Variant(F(CDbl(v)));
}
double Atn(double x) { return std::atan(x); }
double Cos(double x) { return std::cos(x); }
double Sin(double x) { return std::sin(x); }
double Tan(double x) { return std::tan(x); }
Variant Exp(Ctx&, Args& a) {
  const Variant v = Numeric(A(a, 0));
  if (v.IsNull()) return v;
  const double r = std::exp(CDbl(v));
  // A result too large for a Double is reported as overflow, error 6, instead of reaching the
  // script as infinity; Exp(710) is such a case.
  if (!std::isfinite(r)) Raise(6, RuntimeErrorText(6));
  return Variant(r);
}
Variant Log(Ctx&, Args& a) {
  const Variant v = Numeric(A(a, 0));
  if (v.IsNull()) return v;
  const double d = CDbl(v);
  // The logarithm needs a number above zero; Sqr below accepts zero as well.
  if (d <= 0) BadCall();
  return Variant(std::log(d));
}
Variant Sqr(Ctx&, Args& a) {
  const Variant v = Numeric(A(a, 0));
  if (v.IsNull()) return v;
  const double d = CDbl(v);
  if (d < 0) BadCall();
  return Variant(std::sqrt(d));
}
Variant Abs(Ctx&, Args& a) {
  const Variant v = Numeric(A(a, 0));
  if (v.IsNull()) return v;
  if (auto* i = v.GetIf<int16_t>()) return FitInteger(std::abs(int64_t(*i)));
  if (auto* l = v.GetIf<int32_t>()) {
    // Widened first, because the absolute value of -2147483648 does not fit in 32 bits. That one
    // Long comes back as a Double.
    const int64_t x = std::abs(int64_t(*l));
    return x <= INT32_MAX ? Variant(static_cast<int32_t>(x)) : Variant(static_cast<double>(x));
  }
  if (v.GetIf<uint8_t>()) return v;
  if (auto* f = v.GetIf<float>()) return Variant(std::fabs(*f));
  if (auto* c = v.GetIf<Currency>()) return Variant(Currency{c->scaled < 0 ? -c->scaled : c->scaled});
  return Variant(std::fabs(CDbl(v)));
}
Variant WholePart(const Variant& raw, bool floor) {
  const Variant v = Numeric(raw);
  // Values of the whole-number types need no work and keep their type.
  if (v.IsNull() || v.GetIf<int16_t>() || v.GetIf<int32_t>() || v.GetIf<uint8_t>()) return v;
  const double d = CDbl(v);
  // The two differ below zero: Int(-2.5) is -3, Fix(-2.5) is -2.
  const double r = floor ? std::floor(d) : std::trunc(d);
  if (v.GetIf<float>()) return Variant(static_cast<float>(r));
  if (v.GetIf<Currency>()) return Variant(Currency::FromDouble(r));
  return Variant(r);
}
Variant Int(Ctx&, Args& a) { return WholePart(A(a, 0), true); }
Variant Fix(Ctx&, Args& a) { return WholePart(A(a, 0), false); }
Variant Sgn(Ctx&, Args& a) {
  const Variant v = Numeric(A(a, 0));
  if (v.IsNull()) return v;
  const double d = CDbl(v);
  return Variant(static_cast<int16_t>(d > 0 ? 1 : (d < 0 ? -1 : 0)));
}
Variant Round(Ctx&, Args& a) {
  const Variant v = Numeric(A(a, 0));
  if (v.IsNull()) return v;
  const int32_t n = Given(a, 1) ? Lng(a[1]) : 0;
  // Negative digit counts are refused, even for whole numbers, which are returned unchanged just
  // below.
  if (n < 0) BadCall();
  if (v.GetIf<int16_t>() || v.GetIf<int32_t>() || v.GetIf<uint8_t>()) return v;
  // Halves go to the even neighbour: Round(2.5) is 2 and Round(3.5) is 4.
  const double r = RoundHalfEven(CDbl(v), n);
  if (v.GetIf<float>()) return Variant(static_cast<float>(r));
  if (v.GetIf<Currency>()) return Variant(Currency::FromDouble(r));
  return Variant(r);
}
Variant Rnd(Ctx& c, Args& a) {
  // The generator lives in the interpreter's state, not in a global. An omitted argument counts as
  // 1, and a positive number asks VBScript's Rnd for the next value of the sequence.
  return Variant(c.st->rnd.Rnd(Given(a, 0) ? Dbl(a[0]) : 1.0));
}

// ---- conversions

// The conversions read a text as a person's (TextAsNumber): German CDbl("1.465,24") is 1465.24.
Variant CBoolFn(Ctx&, Args& a) { return Variant(CBool(N(A(a, 0)))); }
Variant CByteFn(Ctx&, Args& a) { return Variant(CByte(N(A(a, 0)))); }
Variant CCurFn(Ctx&, Args& a) { return Variant(CCur(N(A(a, 0)))); }
// Takes V rather than N, so a text reaches CDate as it is and is not first read as a number.
Variant CDateFn(Ctx&, Args& a) { return Variant(CDate(V(A(a, 0)))); }
Variant CDblFn(Ctx&, Args& a) { return Variant(CDbl(N(A(a, 0)))); }
Variant CIntFn(Ctx&, Args& a) { return Variant(CInt(N(A(a, 0)))); }
Variant CLngFn(Ctx&, Args& a) { return Variant(CLng(N(A(a, 0)))); }
Variant CSngFn(Ctx&, Args& a) {
  const double d = CDbl(N(A(a, 0)));
  // Tested before the cast, since converting a double outside float's range is undefined in C++.
  if (std::fabs(d) > std::numeric_limits<float>::max()) Raise(6, RuntimeErrorText(6));
  return Variant(static_cast<float>(d));
}
Variant CStrFn(Ctx&, Args& a) { return Variant(CStrLocal(V(A(a, 0)))); }

// ---- type tests

Variant IsArrayFn(Ctx&, Args& a) { return Variant(A(a, 0).IsArray()); }
Variant IsEmptyFn(Ctx&, Args& a) { return Variant(A(a, 0).IsEmpty()); }
Variant IsNullFn(Ctx&, Args& a) { return Variant(A(a, 0).IsNull()); }
Variant IsObjectFn(Ctx&, Args& a) { return Variant(A(a, 0).IsObject()); }
Variant IsNumericFn(Ctx&, Args& a) {
  const Variant& v = A(a, 0);
  // A date is held as a number but does not count as numeric.
  if (v.IsDate()) return Variant(false);
  if (const QString* s = v.StringPtr()) return Variant(ParseUserNumber(*s).has_value());
  return Variant(v.IsNumeric());
}
Variant IsDateFn(Ctx&, Args& a) { return Variant(A(a, 0).IsDateLike()); }
Variant TypeNameFn(Ctx&, Args& a) { return Variant(A(a, 0).TypeName()); }
Variant VarTypeFn(Ctx&, Args& a) {
  const Variant& v = A(a, 0);
  // Reports 8204, array plus Variant, whatever the items are.
  if (v.IsArray()) return Variant(static_cast<int16_t>(8192 + 12));
  return Variant(static_cast<int16_t>(static_cast<int>(v.Type())));
}

// ---- arrays

Variant ArrayFn(Ctx&, Args& a) {
  // A gap in the list, as in Array(1, , 3), becomes an Empty item instead of the marker for an
  // omitted argument.
  for (Variant& v : a)
    if (IsMissing(v)) v = Variant();
  return Variant::FromList(a);
}
// Dimensions count from 1, and the first is the default.
int Dimension(const Args& a) { return Given(a, 1) ? Lng(a[1]) : 1; }
Variant LBoundFn(Ctx&, Args& a) {
  if (!A(a, 0).IsArray()) Raise(13, RuntimeErrorText(13));
  return Variant(static_cast<int32_t>(A(a, 0).LBound(Dimension(a))));
}
Variant UBoundFn(Ctx&, Args& a) {
  if (!A(a, 0).IsArray()) Raise(13, RuntimeErrorText(13));
  return Variant(static_cast<int32_t>(A(a, 0).UBound(Dimension(a))));
}

// ---- dates

double Today() {
  const QDate d = QDate::currentDate();
  return OleDateFromParts(d.year(), d.month(), d.day());
}
Variant NowFn(Ctx&, Args&) {
  // Date and time come from one reading of the clock, so a call at midnight cannot combine the old
  // day with the new time.
  const QDateTime n = QDateTime::currentDateTime();
  const QTime t = n.time();
  return Variant::Date(OleDateFromParts(n.date().year(), n.date().month(), n.date().day(), t.hour(), t.minute(), t.second()));
}
Variant DateFn(Ctx&, Args&) { return Variant::Date(Today()); }
Variant TimeFn(Ctx&, Args&) {
  const QTime t = QTime::currentTime();
  // A time is a fraction of a day: 06:00:00 is 21600 / 86400 = 0.25.
  return Variant::Date((t.hour() * 3600.0 + t.minute() * 60.0 + t.second()) / 86400.0);
}
Variant TimerFn(Ctx&, Args&) { return Variant(static_cast<float>(QTime::currentTime().msecsSinceStartOfDay() / 1000.0)); }

// The calendar parts of a date argument; nullopt for Null.
std::optional<VbDateParts> Parts(const Variant& raw) {
  const Variant v = V(raw);
  if (v.IsNull()) return std::nullopt;
  const auto p = SplitOleDate(CDate(v).value);
  // A date that cannot be split into calendar parts raises error 5, which keeps it apart from the
  // nullopt for Null.
  if (!p) BadCall();
  return p;
}
// The member pointer picks the field, so one body serves Year, Month, Day, Hour, Minute and
// Second.
template <int VbDateParts::*Field>
Variant DatePartFn(Ctx&, Args& a) {
  const auto p = Parts(A(a, 0));
  if (!p) return Variant::Null();
  return Variant(static_cast<int16_t>((*p).*Field));
}
Variant WeekdayFn(Ctx&, Args& a) {
  const auto p = Parts(A(a, 0));
  if (!p) return Variant::Null();
  const int first = Given(a, 1) ? Lng(a[1]) : 1;
  // 1 is Sunday and 7 Saturday; 0 is the system's setting and is passed on as it stands.
  if (first < 0 || first > 7) BadCall();
  return Variant(static_cast<int16_t>(VbWeekdayOf(p->weekday, first)));
}
Variant WeekdayNameFn(Ctx&, Args& a) {
  const int n = Lng(A(a, 0));
  const bool abbr = Given(a, 1) && CBool(N(a[1]));
  const int first = Given(a, 2) ? Lng(a[2]) : 1;
  if (n < 1 || n > 7 || first < 0 || first > 7) BadCall();
  // Turns a position in a week that begins on first into a number counted from Sunday. With first
  // = 2 (Monday), 1 gives 2, Monday, and 7 gives (6 + 1) % 7 + 1 = 1, Sunday. A first of 0 is
  // treated as Sunday.
  const int sundayBased = ((n - 1) + (first == 0 ? 1 : first) - 1) % 7 + 1;
  return Variant(VbWeekdayName(sundayBased, abbr));
}
Variant MonthNameFn(Ctx&, Args& a) {
  const int n = Lng(A(a, 0));
  if (n < 1 || n > 12) BadCall();
  return Variant(VbMonthName(n, Given(a, 1) && CBool(N(a[1]))));
}

// In an OLE date the fraction is the time counted forward from midnight even when the number is
// negative: -1.25 is 1899-12-29 06:00, so its time is 0.25.
double TimeOfDay(double ole) { return std::fabs(ole - std::trunc(ole)); }

// A date from a possibly out-of-range year, month and day, as DateSerial normalises them.
double SerialDate(int year, int month, int day) {
  // Short years are widened before the months are carried: 0 to 29 become 2000 to 2029, 30 to 99
  // become 1930 to 1999.
  if (year >= 0 && year < 30) year += 2000;
  else if (year >= 30 && year < 100) year += 1900;
  const int m0 = month - 1;
  // Division rounded down, which C++ does not do for negative numbers. Month 14 gives one year
  // more and month 2; month 0 gives one year less and month 12.
  year += (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
  const int m = ((m0 % 12) + 12) % 12 + 1;
  const QDate first(year, m, 1);
  if (!first.isValid() || year < 100 || year > 9999) BadCall();
  // Counting days from the first of the month lets the day run over either end: DateSerial(2024,
  // 3, 0) is 2024-02-29.
  const QDate d = first.addDays(day - 1);
  if (!d.isValid() || d.year() < 100 || d.year() > 9999) BadCall();
  return OleDateFromParts(d.year(), d.month(), d.day());
}
Variant DateSerialFn(Ctx&, Args& a) {
  if (AnyNull(a, 3)) return Variant::Null();
  return Variant::Date(SerialDate(Lng(A(a, 0)), Lng(A(a, 1)), Lng(A(a, 2))));
}
Variant TimeSerialFn(Ctx&, Args& a) {
  if (AnyNull(a, 3)) return Variant::Null();
  // The parts are added up as seconds without range checks, so TimeSerial(1, -30, 0) is 1800
  // seconds, 00:30. The factors are doubles, which keeps large hours from overflowing an integer.
  const double secs = Lng(A(a, 0)) * 3600.0 + Lng(A(a, 1)) * 60.0 + Lng(A(a, 2));
  return Variant::Date(LinearToOle(secs / 86400.0));
}
Variant DateValueFn(Ctx&, Args& a) {
  const Variant v = V(A(a, 0));
  if (v.IsNull()) return v;
  const double d = CDate(v).value;
  // Truncation keeps the day for negative dates: -1.25 becomes -1, the same day. Rounding down
  // would give -2, the day before.
  return Variant::Date(std::trunc(d));
}
Variant TimeValueFn(Ctx&, Args& a) {
  const Variant v = V(A(a, 0));
  if (v.IsNull()) return v;
  return Variant::Date(TimeOfDay(CDate(v).value));
}

enum class Unit { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };
// Letter case is ignored. Easily confused are "m" for month and "n" for minute, and "y" for day of
// the year and "yyyy" for year. An unknown interval raises error 5.
Unit UnitOf(const Variant& v) {
  const QString s = Str(v).toLower();
  if (s == QLatin1String("yyyy")) return Unit::Year;
  if (s == QLatin1String("q")) return Unit::Quarter;
  if (s == QLatin1String("m")) return Unit::Month;
  if (s == QLatin1String("y")) return Unit::DayOfYear;
  if (s == QLatin1String("d")) return Unit::Day;
  if (s == QLatin1String("w")) return Unit::Weekday;
  if (s == QLatin1String("ww")) return Unit::Week;
  if (s == QLatin1String("h")) return Unit::Hour;
  if (s == QLatin1String("n")) return Unit::Minute;
  if (s == QLatin1String("s")) return Unit::Second;
  BadCall();
}

Variant DateAddFn(Ctx&, Args& a) {
  const Unit u = UnitOf(A(a, 0));
  if (A(a, 1).IsNull() || A(a, 2).IsNull()) return Variant::Null();
  // A fraction of an interval is dropped towards zero, so 1.9 months add one month.
  const double n = std::trunc(Dbl(A(a, 1)));
  const double d = CDate(V(A(a, 2))).value;
  const auto p = SplitOleDate(d);
  if (!p) BadCall();
  auto months = [&](int add) {
    // Moves from the first of the month and then limits the day to the new month's length:
    // 2024-01-31 plus one month is 2024-02-29.
    QDate q = QDate(p->year, p->month, 1).addMonths(add);
    const int day = std::min(p->day, q.daysInMonth());
    q = QDate(q.year(), q.month(), day);
    if (!q.isValid() || q.year() < 100 || q.year() > 9999) BadCall();
    const double date = OleDateFromParts(q.year(), q.month(), q.day());
    const double t = TimeOfDay(d);
    // The time is put back away from zero for negative dates, because there the fraction grows the
    // number's magnitude and not its value.
    return date >= 0 ? date + t : date - t;
  };
  switch (u) {
    // Going through months gives years the same day limit: 2024-02-29 plus one year is 2025-02-28.
    case Unit::Year: return Variant::Date(months(static_cast<int>(n) * 12));
    case Unit::Quarter: return Variant::Date(months(static_cast<int>(n) * 3));
    case Unit::Month: return Variant::Date(months(static_cast<int>(n)));
    // These three all add plain days; "w" does not skip weekends, and weeks are "ww".
    case Unit::DayOfYear:
    case Unit::Day:
    // OLE numbers run backwards within a day before 1899-12-30, so sums are made on a continuous
    // axis and converted back. -1.25 is -0.75 there; one day more is 0.25, 06:00 on the next day.
    case Unit::Weekday: return Variant::Date(LinearToOle(OleToLinear(d) + n));
    case Unit::Week: return Variant::Date(LinearToOle(OleToLinear(d) + 7 * n));
    case Unit::Hour: return Variant::Date(LinearToOle(OleToLinear(d) + n / 24.0));
    case Unit::Minute: return Variant::Date(LinearToOle(OleToLinear(d) + n / 1440.0));
    case Unit::Second: return Variant::Date(LinearToOle(OleToLinear(d) + n / 86400.0));
  }
  BadCall();
}

// Whole days and seconds since 1899-12-30 00:00:00 on the continuous axis.
int64_t DayNumber(double ole) { return static_cast<int64_t>(std::floor(OleToLinear(ole) + 1e-9)); }
// Rounded rather than cut, because most times are not exact as a binary fraction and could
// otherwise come out one second short.
int64_t SecondNumber(double ole) { return static_cast<int64_t>(std::llround(OleToLinear(ole) * 86400.0)); }

Variant DateDiffFn(Ctx&, Args& a) {
  const Unit u = UnitOf(A(a, 0));
  if (A(a, 1).IsNull() || A(a, 2).IsNull()) return Variant::Null();
  const double d1 = CDate(V(A(a, 1))).value, d2 = CDate(V(A(a, 2))).value;
  const int first = Given(a, 3) ? Lng(a[3]) : 1;
  const auto p1 = SplitOleDate(d1), p2 = SplitOleDate(d2);
  if (!p1 || !p2) BadCall();
  int64_t r = 0;
  switch (u) {
    // Year, quarter and month count calendar boundaries, not elapsed time: 2023-12-31 to
    // 2024-01-01 is one year.
    case Unit::Year: r = p2->year - p1->year; break;
    // Numbers the quarters in one series: December 2023 is 2023 * 4 + 3 = 8095 and January 2024 is
    // 8096, so the difference is 1.
    case Unit::Quarter: r = (p2->year * 4 + (p2->month - 1) / 3) - (p1->year * 4 + (p1->month - 1) / 3); break;
    case Unit::Month: r = (p2->year * 12 + p2->month) - (p1->year * 12 + p1->month); break;
    case Unit::DayOfYear:
    case Unit::Day: r = DayNumber(d2) - DayNumber(d1); break;
    // Whole spans of seven days, whatever weekday they start on: 13 days give 1.
    case Unit::Weekday: r = (DayNumber(d2) - DayNumber(d1)) / 7; break;
    case Unit::Week: {
      // Boundaries crossed: days back to the first day of each one's week.
      const int f = first == 0 ? 1 : first;
      const int64_t a1 = DayNumber(d1) - (VbWeekdayOf(p1->weekday, f) - 1);
      const int64_t a2 = DayNumber(d2) - (VbWeekdayOf(p2->weekday, f) - 1);
      // Both numbers are first days of weeks, so the division leaves no remainder. Saturday to the
      // next day, with weeks from Sunday, moves back 6 days and 0 days; the difference is 7 and
      // the result 1.
      r = (a2 - a1) / 7;
      break;
    }
    // Each side is cut to its hour before subtracting, so 10:59 to 11:01 counts as one hour.
    case Unit::Hour: r = SecondNumber(d2) / 3600 - SecondNumber(d1) / 3600; break;
    case Unit::Minute: r = SecondNumber(d2) / 60 - SecondNumber(d1) / 60; break;
    case Unit::Second: r = SecondNumber(d2) - SecondNumber(d1); break;
  }
  // Seconds over about 68 years no longer fit in a Long and are returned as a Double.
  if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<int32_t>(r));
  return Variant(static_cast<double>(r));
}

Variant DatePartFnAll(Ctx&, Args& a) {
  const Unit u = UnitOf(A(a, 0));
  const auto p = Parts(A(a, 1));
  if (!p) return Variant::Null();
  const int first = Given(a, 2) ? Lng(a[2]) : 1;
  const int firstWeek = Given(a, 3) ? Lng(a[3]) : 1;
  int r = 0;
  switch (u) {
    case Unit::Year: r = p->year; break;
    // Maps months 1 to 3 to quarter 1 and so on: August is (8 - 1) / 3 + 1 = 3.
    case Unit::Quarter: r = (p->month - 1) / 3 + 1; break;
    case Unit::Month: r = p->month; break;
    case Unit::DayOfYear: r = p->dayOfYear; break;
    case Unit::Day: r = p->day; break;
    case Unit::Weekday: r = VbWeekdayOf(p->weekday, first); break;
    // Only the week number depends on both settings: the first day of the week and the rule for
    // the year's first week.
    case Unit::Week: r = VbWeekOfYear(*p, first, firstWeek); break;
    case Unit::Hour: r = p->hour; break;
    case Unit::Minute: r = p->minute; break;
    case Unit::Second: r = p->second; break;
  }
  return Variant(static_cast<int32_t>(r));
}

// ---- interaction

Variant MsgBoxFn(Ctx& c, Args& a) {
  const QString prompt = A(a, 0).IsNull() ? QString() : Str(A(a, 0));
  const int buttons = Given(a, 1) ? Lng(a[1]) : 0;
  const QString title = Given(a, 2) ? Str(a[2]) : AppTitle;
  // Logged before the box opens, so the text is on record while the script waits for an answer.
  WriteTraceLog(QStringLiteral("Msgbox: ") + prompt);
  // A host that sets msgBox answers in place of the application's message sink.
  const int answer = c.st->msgBox ? c.st->msgBox(prompt, buttons, title) : CurrentMessageSink().Show(prompt, buttons, title);
  return Variant(static_cast<int16_t>(answer));
}
Variant InputBoxFn(Ctx& c, Args& a) {
  const QString prompt = Str(A(a, 0));
  const QString title = Given(a, 1) ? Str(a[1]) : AppTitle;
  const QString def = Given(a, 2) ? Str(a[2]) : QString();
  // Without a host to ask, the script goes on at once with the default text.
  if (!c.st->inputBox) return Variant(def);
  const auto answer = c.st->inputBox(prompt, title, def);
  // No answer from the host becomes an empty text, so the script cannot tell it from an empty
  // entry.
  return Variant(answer.value_or(QString()));
}
Variant RGBFn(Ctx&, Args& a) {
  auto part = [&](size_t i) {
    const int32_t v = Lng(A(a, i));
    if (v < 0) BadCall();
    // Parts above 255 count as 255, while negative ones raise error 5. Red is the lowest byte:
    // RGB(255, 255, 0) is 255 + 65280 = 65535, the value of vbYellow.
    return std::min(v, 255);
  };
  return Variant(static_cast<int32_t>(part(0) + part(1) * 256 + part(2) * 65536));
}
QHash<QString, CreatableFactory>& Creatables() {
  // Built at the first use, so registration works however early it happens in the program's start.
  static QHash<QString, CreatableFactory> factories;
  return factories;
}
Variant CreateObjectFn(Ctx&, Args& a) {
  const QString name = Str(A(a, 0));
  auto it = Creatables().constFind(name.toLower());
  // Names are looked up in lower case, as they were registered. A factory that returns null ends
  // in the same error 429 as an unknown name.
  if (it != Creatables().constEnd())
    if (std::shared_ptr<DispatchObject> object = (*it)()) return Variant(std::move(object));
  Raise(429, QStringLiteral("ActiveX component can't create object: '%1'").arg(name));
}
Variant ScriptEngineFn(Ctx&, Args&) { return Variant(QStringLiteral("VBScript")); }

// A row of the table below. The counts are handed on in the Builtin; a maxArgs of -1, used by
// Array, stands for no upper limit.
struct Entry {
  const char* name;
  BuiltinFn fn;
  int minArgs;
  int maxArgs;
};

// The spelling here is kept as the display name. A function must read arguments beyond its minimum
// through A or after Given, since they may be absent. AscB, ChrB and GetObject share the functions
// of Asc, Chr and CreateObject.
const Entry kEntries[] = {
    {"Asc", Asc, 1, 1},
    {"AscB", Asc, 1, 1},
    {"AscW", AscW, 1, 1},
    {"Chr", Chr, 1, 1},
    {"ChrB", Chr, 1, 1},
    {"ChrW", ChrW, 1, 1},
    {"LCase", LCase, 1, 1},
    {"UCase", UCase, 1, 1},
    {"Len", Len, 1, 1},
    {"Left", Left, 2, 2},
    {"Right", Right, 2, 2},
    {"Mid", Mid, 2, 3},
    {"LTrim", LTrim, 1, 1},
    {"RTrim", RTrim, 1, 1},
    {"Trim", Trim, 1, 1},
    {"Space", Space, 1, 1},
    {"String", StringFn, 2, 2},
    {"StrReverse", StrReverse, 1, 1},
    {"InStr", InStr, 2, 4},
    {"InStrRev", InStrRev, 2, 4},
    {"Replace", Replace, 3, 6},
    {"StrComp", StrComp, 2, 3},
    {"Split", Split, 1, 4},
    {"Join", Join, 1, 2},
    {"Filter", Filter, 2, 4},
    {"Hex", Hex, 1, 1},
    {"Oct", Oct, 1, 1},
    {"FormatNumber", FormatNumberFn, 1, 5},
    {"FormatCurrency", FormatCurrencyFn, 1, 5},
    {"FormatPercent", FormatPercentFn, 1, 5},
    {"FormatDateTime", FormatDateTimeFn, 1, 2},
    {"Format", FormatFn, 1, 4},
    {"Abs", Abs, 1, 1},
    {"Atn", RealFn<Atn>, 1, 1},
    {"Cos", RealFn<Cos>, 1, 1},
    {"Sin", RealFn<Sin>, 1, 1},
    {"Tan", RealFn<Tan>, 1, 1},
    {"Exp", Exp, 1, 1},
    {"Log", Log, 1, 1},
    {"Sqr", Sqr, 1, 1},
    {"Int", Int, 1, 1},
    {"Fix", Fix, 1, 1},
    {"Sgn", Sgn, 1, 1},
    {"Round", Round, 1, 2},
    {"Rnd", Rnd, 0, 1},
    {"CBool", CBoolFn, 1, 1},
    {"CByte", CByteFn, 1, 1},
    {"CCur", CCurFn, 1, 1},
    {"CDate", CDateFn, 1, 1},
    {"CDbl", CDblFn, 1, 1},
    {"CInt", CIntFn, 1, 1},
    {"CLng", CLngFn, 1, 1},
    {"CSng", CSngFn, 1, 1},
    {"CStr", CStrFn, 1, 1},
    {"IsArray", IsArrayFn, 1, 1},
    {"IsEmpty", IsEmptyFn, 1, 1},
    {"IsNull", IsNullFn, 1, 1},
    {"IsObject", IsObjectFn, 1, 1},
    {"IsNumeric", IsNumericFn, 1, 1},
    {"IsDate", IsDateFn, 1, 1},
    {"TypeName", TypeNameFn, 1, 1},
    {"VarType", VarTypeFn, 1, 1},
    {"Array", ArrayFn, 0, -1},
    {"LBound", LBoundFn, 1, 2},
    {"UBound", UBoundFn, 1, 2},
    {"Now", NowFn, 0, 0},
    {"Date", DateFn, 0, 0},
    {"Time", TimeFn, 0, 0},
    {"Timer", TimerFn, 0, 0},
    {"Year", DatePartFn<&VbDateParts::year>, 1, 1},
    {"Month", DatePartFn<&VbDateParts::month>, 1, 1},
    {"Day", DatePartFn<&VbDateParts::day>, 1, 1},
    {"Hour", DatePartFn<&VbDateParts::hour>, 1, 1},
    {"Minute", DatePartFn<&VbDateParts::minute>, 1, 1},
    {"Second", DatePartFn<&VbDateParts::second>, 1, 1},
    {"Weekday", WeekdayFn, 1, 2},
    {"WeekdayName", WeekdayNameFn, 1, 3},
    {"MonthName", MonthNameFn, 1, 2},
    {"DateSerial", DateSerialFn, 3, 3},
    {"TimeSerial", TimeSerialFn, 3, 3},
    {"DateValue", DateValueFn, 1, 1},
    {"TimeValue", TimeValueFn, 1, 1},
    {"DateAdd", DateAddFn, 3, 3},
    {"DateDiff", DateDiffFn, 3, 5},
    {"DatePart", DatePartFnAll, 2, 4},
    {"MsgBox", MsgBoxFn, 1, 5},
    {"InputBox", InputBoxFn, 1, 7},
    {"RGB", RGBFn, 3, 3},
    {"CreateObject", CreateObjectFn, 1, 2},
    {"GetObject", CreateObjectFn, 0, 2},
    {"ScriptEngine", ScriptEngineFn, 0, 0},
};

}  // namespace

void RegisterCreatableObject(const QString& progId, CreatableFactory factory) {
  // Registering a name again replaces its factory; an empty factory takes the name out.
  if (factory) Creatables().insert(progId.toLower(), std::move(factory));
  else Creatables().remove(progId.toLower());
}

// The name must already be in lower case, as the keys are; it is not converted here. An unknown
// name gives null. The table does not change once built, so a returned pointer stays valid for the
// rest of the run.
const Builtin* FindBuiltin(const QString& lowerName) {
  static const QHash<QString, Builtin> table = [] {
    QHash<QString, Builtin> t;
    for (const Entry& e : kEntries) {
      const QString name = QString::fromLatin1(e.name);
      t.insert(name.toLower(), Builtin{e.fn, e.minArgs, e.maxArgs, name});
    }
    return t;
  }();
  auto it = table.constFind(lowerName);
  return it == table.constEnd() ? nullptr : &it.value();
}

// Works like FindBuiltin: lower-case name in, null for an unknown one, and a pointer into a table
// that is filled once.
const Variant* FindBuiltinConstant(const QString& lowerName) {
  static const QHash<QString, Variant> table = [] {
    QHash<QString, Variant> t;
    auto add = [&](const char* n, Variant v) { t.insert(QString::fromLatin1(n).toLower(), std::move(v)); };
    add("vbCrLf", QStringLiteral("\r\n"));
    add("vbNewLine", QStringLiteral("\r\n"));
    add("vbCr", QStringLiteral("\r"));
    add("vbLf", QStringLiteral("\n"));
    add("vbTab", QStringLiteral("\t"));
    add("vbFormFeed", QStringLiteral("\f"));
    add("vbVerticalTab", QStringLiteral("\v"));
    add("vbNullString", QString());
    add("vbNullChar", QString(QChar(0)));
    // The bits 80040000 (hex) as a signed Long.
    add("vbObjectError", Variant(static_cast<int32_t>(-2147221504)));
    const std::pair<const char*, int> ints[] = {
        {"vbOKOnly", 0}, {"vbOKCancel", 1}, {"vbAbortRetryIgnore", 2}, {"vbYesNoCancel", 3}, {"vbYesNo", 4},
        {"vbRetryCancel", 5}, {"vbCritical", 16}, {"vbQuestion", 32}, {"vbExclamation", 48}, {"vbInformation", 64},
        {"vbDefaultButton1", 0}, {"vbDefaultButton2", 256}, {"vbDefaultButton3", 512}, {"vbDefaultButton4", 768},
        {"vbApplicationModal", 0}, {"vbSystemModal", 4096}, {"vbOK", 1}, {"vbCancel", 2}, {"vbAbort", 3},
        {"vbRetry", 4}, {"vbIgnore", 5}, {"vbYes", 6}, {"vbNo", 7}, {"vbBinaryCompare", 0}, {"vbTextCompare", 1},
        {"vbUseSystemDayOfWeek", 0}, {"vbSunday", 1}, {"vbMonday", 2}, {"vbTuesday", 3}, {"vbWednesday", 4},
        {"vbThursday", 5}, {"vbFriday", 6}, {"vbSaturday", 7}, {"vbUseSystem", 0}, {"vbFirstJan1", 1},
        {"vbFirstFourDays", 2}, {"vbFirstFullWeek", 3}, {"vbGeneralDate", 0}, {"vbLongDate", 1},
        {"vbShortDate", 2}, {"vbLongTime", 3}, {"vbShortTime", 4}, {"vbUseDefault", -2}, {"vbTrue", -1},
        {"vbFalse", 0}, {"vbEmpty", 0}, {"vbNull", 1}, {"vbInteger", 2}, {"vbLong", 3}, {"vbSingle", 4},
        {"vbDouble", 5}, {"vbCurrency", 6}, {"vbDate", 7}, {"vbString", 8}, {"vbObject", 9}, {"vbError", 10},
        {"vbBoolean", 11}, {"vbVariant", 12}, {"vbDataObject", 13}, {"vbDecimal", 14}, {"vbByte", 17},
        {"vbArray", 8192},
    };
    // These become Integers. The colours below are stored as Longs, because values such as 65280
    // do not fit in 16 bits.
    for (const auto& [n, v] : ints) add(n, Variant(static_cast<int16_t>(v)));
    const std::pair<const char*, int32_t> colours[] = {
        {"vbBlack", 0}, {"vbRed", 255}, {"vbGreen", 65280}, {"vbYellow", 65535}, {"vbBlue", 16711680},
        {"vbMagenta", 16711935}, {"vbCyan", 16776960}, {"vbWhite", 16777215},
    };
    for (const auto& [n, v] : colours) add(n, Variant(v));
    return t;
  }();
  auto it = table.constFind(lowerName);
  return it == table.constEnd() ? nullptr : &it.value();
}

}  // namespace tl::vbs
