#include "data/dialect/JetFunctions.h"

#include "shared/MachineNumbers.h"

#include "shared/Variant.h"
#include "shared/VbFormat.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tl {

namespace {

// ---------------------------------------------------------------------------------------------
// Errors. Raised inside a function body and turned into the statement's error at the boundary,
// never allowed to cross into SQLite.

[[noreturn]] void Raise(int number, const char* message) { throw VbError(number, QString::fromLatin1(message)); }
[[noreturn]] void InvalidCall() { Raise(5, "Invalid procedure call or argument"); }
[[noreturn]] void Overflow() { Raise(6, "Overflow"); }
[[noreturn]] void DivisionByZero() { Raise(11, "Division by zero"); }
[[noreturn]] void TypeMismatch() { Raise(13, "Type mismatch"); }
[[noreturn]] void BadPattern() { Raise(93, "Invalid pattern string"); }

using Impl = void (*)(sqlite3_context*, int, sqlite3_value**);

template <Impl F>
void Guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  try {
    F(ctx, argc, argv);
  } catch (const VbError& e) {
    const QByteArray m = e.Description().toUtf8();
    sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

// ---------------------------------------------------------------------------------------------
// Reading arguments

int TypeOf(sqlite3_value* v) { return sqlite3_value_type(v); }
bool IsNullArg(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

bool AnyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (IsNullArg(argv[i])) return true;
  return false;
}

QString Utf8Text(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return QString::fromUtf8(p, sqlite3_value_bytes(v));
}

// The text VB's CStr gives the value: 1.0 stored as REAL reads "1".
QString TextOf(sqlite3_value* v) {
  switch (TypeOf(v)) {
    case SQLITE_INTEGER: return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return MachineSignificant(sqlite3_value_double(v), 15);
    case SQLITE_NULL: return QString();
    default: return Utf8Text(v);
  }
}

Variant VariantOf(sqlite3_value* v) {
  switch (TypeOf(v)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 i = sqlite3_value_int64(v);
      if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int>(i));
      return Variant(static_cast<long long>(i));
    }
    case SQLITE_FLOAT: return Variant(sqlite3_value_double(v));
    case SQLITE_NULL: return Variant::Null();
    default: return Variant(Utf8Text(v));
  }
}

// A numeric argument; a text must read as a number.
double NumberOf(sqlite3_value* v) {
  switch (TypeOf(v)) {
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_NULL: return 0.0;
    default: {
      const auto d = ParseVbNumber(Utf8Text(v));
      if (!d) TypeMismatch();
      return *d;
    }
  }
}

// A whole-number argument as VB passes a value to an integer parameter: rounded half to even,
// Overflow outside [lo, hi].
int64_t WholeOf(sqlite3_value* v, int64_t lo = std::numeric_limits<int32_t>::min(),
                int64_t hi = std::numeric_limits<int32_t>::max()) {
  int64_t r = 0;
  if (TypeOf(v) == SQLITE_INTEGER) {
    r = sqlite3_value_int64(v);
  } else {
    const double d = RoundHalfEven(NumberOf(v));
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) Overflow();
    r = static_cast<int64_t>(d);
  }
  if (r < lo || r > hi) Overflow();
  return r;
}

// VB's truth of a value: numbers other than 0; "True"/"False" or a numeric text; Null is false.
bool TruthOf(sqlite3_value* v) {
  switch (TypeOf(v)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: return sqlite3_value_int64(v) != 0;
    case SQLITE_FLOAT: return sqlite3_value_double(v) != 0.0;
    default: return CBool(Variant(Utf8Text(v)));
  }
}

// A date argument as an OLE number, checked against the calendar's range.
double DateOf(sqlite3_value* v) {
  double ole = 0.0;
  switch (TypeOf(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: ole = sqlite3_value_double(v); break;
    default: {
      // Most date texts are ISO dates: read without making a text and a variant of each.
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
      const std::optional<double> iso =
          bytes ? ParseIsoDateBytes(bytes, static_cast<size_t>(sqlite3_value_bytes(v))) : std::nullopt;
      ole = iso ? *iso : CDate(Variant(Utf8Text(v))).value;
      break;
    }
  }
  if (!SplitOleDate(ole)) Overflow();
  return ole;
}

VbDateParts PartsOf(sqlite3_value* v) { return *SplitOleDate(DateOf(v)); }

// First day of the week argument: 0 (the locale's: Sunday) to 7.
int FirstDayOf(sqlite3_value* v) {
  const int64_t d = WholeOf(v);
  if (d < 0 || d > 7) InvalidCall();
  return d == 0 ? 1 : static_cast<int>(d);
}

int FirstWeekOf(sqlite3_value* v) {
  const int64_t w = WholeOf(v);
  if (w < 0 || w > 3) InvalidCall();
  return w == 0 ? 1 : static_cast<int>(w);
}

// Compare argument: 0 is binary; 1 (text), 2 (database) and -1 (the default) ignore letter case.
Qt::CaseSensitivity CompareOf(sqlite3_value* v) {
  const int64_t c = WholeOf(v);
  if (c < -1 || c > 2) InvalidCall();
  return c == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool IsAscii(const unsigned char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Results

void ResultText(sqlite3_context* ctx, const QString& s) {
  if (s.isEmpty()) {
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
    return;
  }
  sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

void ResultBool(sqlite3_context* ctx, bool b) { sqlite3_result_int(ctx, b ? -1 : 0); }

// A computed date (on the linear axis) that leaves the calendar's range is an invalid argument.
void ResultDate(sqlite3_context* ctx, double linear) {
  const double ole = LinearToOle(linear);
  if (!SplitOleDate(ole)) InvalidCall();
  sqlite3_result_double(ctx, ole);
}

// Texts longer than the connection allows must fail cleanly instead of being built first.
bool TooLong(sqlite3_context* ctx, int64_t chars) {
  const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
  if (chars * 3 > limit) {
    sqlite3_result_error_toobig(ctx);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Text functions

template <bool Upper>
void ChangeCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (IsNullArg(v)) return sqlite3_result_null(ctx);
  if (TypeOf(v) == SQLITE_TEXT) {
    const unsigned char* p = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    if (IsAscii(p, n)) {  // the common case, done without decoding
      auto* out = static_cast<char*>(sqlite3_malloc(n + 1));
      if (!out) return sqlite3_result_error_nomem(ctx);
      for (int i = 0; i < n; ++i) {
        const char c = static_cast<char>(p[i]);
        if (Upper) out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        else out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      }
      return sqlite3_result_text(ctx, out, n, sqlite3_free);
    }
  }
  const QString s = TextOf(v);
  ResultText(ctx, Upper ? s.toUpper() : s.toLower());
}

bool IsValBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// VB's Val over UTF-8 bytes: blanks, tabs and line feeds are skipped wherever they stand, then the
// longest leading number is read ("&H"/"&O" radix prefixes included); 0 when there is none.
double ValOfBytes(const char* p, int n) {
  int i = 0;
  auto skip = [&] {
    while (i < n && IsValBlank(p[i])) ++i;
  };
  skip();
  if (i < n && p[i] == '&') {
    ++i;
    skip();
    int base = 8;
    if (i < n && (p[i] == 'H' || p[i] == 'h')) {
      base = 16;
      ++i;
    } else if (i < n && (p[i] == 'O' || p[i] == 'o')) {
      ++i;
    }
    uint64_t u = 0;
    int digits = 0;
    for (;; ++i) {
      skip();
      if (i >= n) break;
      int d = -1;
      const char c = p[i];
      if (c >= '0' && c <= '9') d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0 || d >= base) break;
      if (u > (std::numeric_limits<uint64_t>::max() >> 4)) Overflow();
      u = u * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      ++digits;
    }
    // Radix literals read as 16-bit or 32-bit signed values, as VB types them: &HFFFF is -1.
    if ((base == 16 && digits <= 4) || (base == 8 && u <= 0xFFFF))
      return static_cast<int16_t>(static_cast<uint16_t>(u));
    if (u <= 0xFFFFFFFFull) return static_cast<int32_t>(static_cast<uint32_t>(u));
    return static_cast<double>(u);
  }
  char buf[400];
  int len = 0;
  auto put = [&](char c) {
    if (len < static_cast<int>(sizeof buf) - 1) buf[len++] = c;
  };
  put('0');  // so that ".5" and "-.5" parse
  bool negative = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) {
    negative = p[i] == '-';
    ++i;
  }
  bool point = false;
  int mantissaDigits = 0;
  char sign = '+';  // of the exponent
  for (;; ++i) {
    skip();
    if (i >= n) break;
    const char c = p[i];
    if (c >= '0' && c <= '9') {
      put(c);
      ++mantissaDigits;
    } else if (c == '.' && !point) {
      put('.');
      point = true;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return 0.0;
  if (i < n && (p[i] == 'e' || p[i] == 'E' || p[i] == 'd' || p[i] == 'D')) {
    int j = i + 1;
    while (j < n && IsValBlank(p[j])) ++j;
    if (j < n && (p[j] == '-' || p[j] == '+')) sign = p[j++];
    while (j < n && IsValBlank(p[j])) ++j;
    if (j < n && p[j] >= '0' && p[j] <= '9') {
      put('e');
      put(sign);
      for (; j < n; ++j) {
        if (IsValBlank(p[j])) continue;
        if (p[j] < '0' || p[j] > '9') break;
        put(p[j]);
      }
    }
  }
  double d = 0.0;
  const auto r = std::from_chars(buf, buf + len, d);
  if (r.ec == std::errc::result_out_of_range) {
    if (sign == '+') Overflow();
    d = 0.0;  // too small to hold: 0, as VB reads it
  }
  return negative ? -d : d;
}

void Val(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  switch (TypeOf(v)) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_result_double(ctx, sqlite3_value_double(v));
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      sqlite3_result_double(ctx, ValOfBytes(p, sqlite3_value_bytes(v)));
    }
  }
}

void Nz(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (!IsNullArg(argv[0])) return sqlite3_result_value(ctx, argv[0]);
  if (argc > 1) return sqlite3_result_value(ctx, argv[1]);
  // With no replacement a query gets the empty text, never Empty or 0.
  sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

// A slice [start, start + count) counted in UTF-16 units, 0-based; count clipped to the text.
void ResultSlice(sqlite3_context* ctx, sqlite3_value* v, int64_t start, int64_t count) {
  if (TypeOf(v) == SQLITE_TEXT) {
    const unsigned char* p = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    if (IsAscii(p, n)) {
      if (start >= n || count <= 0) return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
      const int64_t len = std::min<int64_t>(count, n - start);
      return sqlite3_result_text(ctx, reinterpret_cast<const char*>(p) + start, static_cast<int>(len),
                                 SQLITE_TRANSIENT);
    }
  }
  const QString s = TextOf(v);
  if (start >= s.size() || count <= 0) return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  ResultText(ctx, s.mid(start, std::min<int64_t>(count, s.size() - start)));
}

int64_t LengthOf(sqlite3_value* v) {
  if (TypeOf(v) == SQLITE_TEXT) {
    const unsigned char* p = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    int64_t units = 0;
    for (int i = 0; i < n; ++i) {
      if ((p[i] & 0xC0) != 0x80) ++units;  // a lead byte starts a character
      if (p[i] >= 0xF0) ++units;           // outside the BMP: a surrogate pair in UTF-16
    }
    return units;
  }
  return TextOf(v).size();
}

void Mid(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int64_t start = WholeOf(argv[1]);
  if (start < 1) InvalidCall();
  int64_t count = std::numeric_limits<int64_t>::max();
  if (argc > 2) {
    count = WholeOf(argv[2]);
    if (count < 0) InvalidCall();
  }
  ResultSlice(ctx, argv[0], start - 1, count);
}

void Left(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int64_t count = WholeOf(argv[1]);
  if (count < 0) InvalidCall();
  ResultSlice(ctx, argv[0], 0, count);
}

void Right(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int64_t count = WholeOf(argv[1]);
  if (count < 0) InvalidCall();
  const int64_t len = LengthOf(argv[0]);
  const int64_t take = std::min(count, len);
  ResultSlice(ctx, argv[0], len - take, take);
}

void Len(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, LengthOf(argv[0]));
}

// InStr([start,] text, find [, compare]): the start comes first when there are three or four.
void InStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  int64_t start = 1;
  int first = 0;
  if (argc >= 3) {
    start = WholeOf(argv[0]);
    if (start < 1) InvalidCall();
    first = 1;
  }
  const Qt::CaseSensitivity cs = argc == 4 ? CompareOf(argv[3]) : Qt::CaseInsensitive;
  const QString text = TextOf(argv[first]);
  const QString find = TextOf(argv[first + 1]);
  if (text.isEmpty() || start > text.size()) return sqlite3_result_int(ctx, 0);
  if (find.isEmpty()) return sqlite3_result_int64(ctx, start);
  sqlite3_result_int64(ctx, text.indexOf(find, start - 1, cs) + 1);
}

// InStrRev(text, find [, start [, compare]]): the last match that ends at or before start.
void InStrRev(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  int64_t start = -1;
  if (argc >= 3) {
    start = WholeOf(argv[2]);
    if (start == 0 || start < -1) InvalidCall();
  }
  const Qt::CaseSensitivity cs = argc == 4 ? CompareOf(argv[3]) : Qt::CaseInsensitive;
  const QString text = TextOf(argv[0]);
  const QString find = TextOf(argv[1]);
  if (start == -1) start = text.size();
  if (text.isEmpty() || start > text.size()) return sqlite3_result_int(ctx, 0);
  if (find.isEmpty()) return sqlite3_result_int64(ctx, start);
  const int64_t from = start - find.size();
  if (from < 0) return sqlite3_result_int(ctx, 0);
  sqlite3_result_int64(ctx, text.lastIndexOf(find, from, cs) + 1);
}

// Trims blanks (code 32) only: tabs and line breaks stay, as in VB.
template <bool Leading, bool Trailing>
void TrimBlanks(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (IsNullArg(v)) return sqlite3_result_null(ctx);
  QByteArray converted;
  const char* p = nullptr;
  int n = 0;
  if (TypeOf(v) == SQLITE_TEXT) {
    p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    n = sqlite3_value_bytes(v);
  } else {
    converted = TextOf(v).toUtf8();
    p = converted.constData();
    n = static_cast<int>(converted.size());
  }
  int a = 0, b = n;
  if (Leading)
    while (a < b && p[a] == ' ') ++a;
  if (Trailing)
    while (b > a && p[b - 1] == ' ') --b;
  sqlite3_result_text(ctx, p + a, b - a, SQLITE_TRANSIENT);
}

void Space(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const int64_t n = WholeOf(argv[0]);
  if (n < 0) InvalidCall();
  if (TooLong(ctx, n)) return;
  ResultText(ctx, QString(static_cast<qsizetype>(n), QLatin1Char(' ')));
}

void StringFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int64_t n = WholeOf(argv[0]);
  if (n < 0) InvalidCall();
  QChar c;
  if (TypeOf(argv[1]) == SQLITE_TEXT) {
    const QString s = TextOf(argv[1]);
    if (s.isEmpty()) InvalidCall();
    c = s[0];
  } else {
    // A character code above 255 is taken modulo 256.
    const int64_t code = WholeOf(argv[1]);
    if (code < 0) InvalidCall();
    c = QChar(static_cast<char16_t>(code % 256));
  }
  if (TooLong(ctx, n)) return;
  ResultText(ctx, QString(static_cast<qsizetype>(n), c));
}

// Replace(text, find, with [, start [, count [, compare]]]). Like VB, the result begins at start:
// the characters before it are dropped, not kept.
void Replace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  int64_t start = 1, count = -1;
  if (argc > 3) {
    start = WholeOf(argv[3]);
    if (start < 1) InvalidCall();
  }
  if (argc > 4) {
    count = WholeOf(argv[4]);
    if (count < -1) InvalidCall();
  }
  const Qt::CaseSensitivity cs = argc > 5 ? CompareOf(argv[5]) : Qt::CaseInsensitive;
  const QString text = TextOf(argv[0]);
  if (start > text.size()) return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  const QString find = TextOf(argv[1]);
  const QString with = TextOf(argv[2]);
  const QString rest = text.mid(start - 1);
  if (find.isEmpty() || count == 0) return ResultText(ctx, rest);
  QString out;
  out.reserve(rest.size());
  qsizetype pos = 0;
  int64_t done = 0;
  while (count < 0 || done < count) {
    const qsizetype hit = rest.indexOf(find, pos, cs);
    if (hit < 0) break;
    out += QStringView(rest).mid(pos, hit - pos);
    out += with;
    pos = hit + find.size();
    ++done;
  }
  out += QStringView(rest).mid(pos);
  ResultText(ctx, out);
}

void StrReverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const QString s = TextOf(argv[0]);
  QString out;
  out.reserve(s.size());
  for (qsizetype i = s.size(); i-- > 0;) {
    // Keep surrogate pairs in their order so characters outside the BMP survive.
    if (s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()) {
      out += s[i - 1];
      out += s[i];
      --i;
    } else {
      out += s[i];
    }
  }
  ResultText(ctx, out);
}

void StrComp(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const Qt::CaseSensitivity cs = argc > 2 ? CompareOf(argv[2]) : Qt::CaseInsensitive;
  const int c = QString::compare(TextOf(argv[0]), TextOf(argv[1]), cs);
  sqlite3_result_int(ctx, c < 0 ? -1 : (c > 0 ? 1 : 0));
}

// Character codes are UTF-16 code units: the platform has no code page to map through.
void Asc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const QString s = TextOf(argv[0]);
  if (s.isEmpty()) InvalidCall();
  sqlite3_result_int(ctx, s[0].unicode());
}

void Chr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  int64_t code = WholeOf(argv[0]);
  if (code < -32768 || code > 65535) InvalidCall();
  if (code < 0) code += 65536;
  ResultText(ctx, QString(QChar(static_cast<char16_t>(code))));
}

// Hex and Oct: values inside the 32-bit range show their 32-bit two's complement (Hex(-1) is
// "FFFFFFFF"), wider values their 64-bit one.
template <int Base>
void Radix(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const int64_t v = WholeOf(argv[0], std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  const uint64_t u = (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
                         ? static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(v)))
                         : static_cast<uint64_t>(v);
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, u, Base);
  for (char* p = buf; p != r.ptr; ++p)
    if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 32);
  sqlite3_result_text(ctx, buf, static_cast<int>(r.ptr - buf), SQLITE_TRANSIENT);
}

// Str: like CStr of the number, with a blank where a minus sign would stand.
void Str(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (IsNullArg(v)) return sqlite3_result_null(ctx);
  QString s;
  if (TypeOf(v) == SQLITE_INTEGER) s = QString::number(sqlite3_value_int64(v));
  else s = MachineSignificant(NumberOf(v), 15);
  if (!s.startsWith(QLatin1Char('-'))) s.prepend(QLatin1Char(' '));
  ResultText(ctx, s);
}

// ---------------------------------------------------------------------------------------------
// Numbers

template <bool Floor>
void IntFix(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (IsNullArg(v)) return sqlite3_result_null(ctx);
  if (TypeOf(v) == SQLITE_INTEGER) return sqlite3_result_value(ctx, v);
  const double d = NumberOf(v);
  sqlite3_result_double(ctx, Floor ? std::floor(d) : std::trunc(d));
}

void Sgn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const double d = NumberOf(argv[0]);
  sqlite3_result_int(ctx, d > 0 ? 1 : (d < 0 ? -1 : 0));
}

void Abs(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (IsNullArg(v)) return sqlite3_result_null(ctx);
  if (TypeOf(v) == SQLITE_INTEGER) {
    const sqlite3_int64 i = sqlite3_value_int64(v);
    if (i == std::numeric_limits<sqlite3_int64>::min()) return sqlite3_result_double(ctx, -static_cast<double>(i));
    return sqlite3_result_int64(ctx, i < 0 ? -i : i);
  }
  sqlite3_result_double(ctx, std::fabs(NumberOf(v)));
}

void Sqr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const double d = NumberOf(argv[0]);
  if (d < 0) InvalidCall();
  sqlite3_result_double(ctx, std::sqrt(d));
}

void Exp(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const double r = std::exp(NumberOf(argv[0]));
  if (std::isinf(r)) Overflow();
  sqlite3_result_double(ctx, r);
}

void Log(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const double d = NumberOf(argv[0]);
  if (!(d > 0)) InvalidCall();
  sqlite3_result_double(ctx, std::log(d));
}

// Round(x [, decimals]): half to even, as VB's Round (2.5 -> 2, 3.5 -> 4).
void Round(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int64_t places = argc > 1 ? WholeOf(argv[1]) : 0;
  if (places < 0) InvalidCall();
  if (TypeOf(argv[0]) == SQLITE_INTEGER) return sqlite3_result_value(ctx, argv[0]);
  const double d = NumberOf(argv[0]);
  if (places > 15) return sqlite3_result_double(ctx, d);  // nothing left to round in a double
  sqlite3_result_double(ctx, RoundHalfEven(d, static_cast<int>(places)));
}

// Rnd([x]): uniform in [0, 1). A negative x gives the same number for the same x, 0 repeats the last
// number, anything else the next one.
void Rnd(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  thread_local double last = 0.0;
  auto next = [] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; };
  if (argc > 0 && !IsNullArg(argv[0])) {
    const double x = NumberOf(argv[0]);
    if (x == 0.0) return sqlite3_result_double(ctx, last);
    if (x < 0.0) gen.seed(std::bit_cast<uint64_t>(x));
  }
  last = next();
  sqlite3_result_double(ctx, last);
}

void FormatFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 1; i < argc; ++i)
    if (IsNullArg(argv[i])) return sqlite3_result_null(ctx);
  // The pattern is usually a literal: decode its text once per statement.
  const QString* pattern = nullptr;
  std::unique_ptr<QString> fresh;
  if (argc > 1) {
    pattern = static_cast<const QString*>(sqlite3_get_auxdata(ctx, 1));
    if (!pattern) {
      fresh = std::make_unique<QString>(TextOf(argv[1]));
      pattern = fresh.get();
    }
  } else {
    fresh = std::make_unique<QString>();
    pattern = fresh.get();
  }
  if (IsNullArg(argv[0]) && !FormatHasNullSection(*pattern)) {
    sqlite3_result_null(ctx);
  } else {
    const int fdw = argc > 2 ? FirstDayOf(argv[2]) : 1;
    const int fwy = argc > 3 ? FirstWeekOf(argv[3]) : 1;
    ResultText(ctx, Format(VariantOf(argv[0]), *pattern, fdw, fwy));
  }
  // SQLite may free the text inside this call, so hand it over last.
  if (fresh && argc > 1)
    sqlite3_set_auxdata(ctx, 1, fresh.release(), [](void* p) { delete static_cast<QString*>(p); });
}

// ---------------------------------------------------------------------------------------------
// Conversions: VB's own (tl::CLng ...), whose VbError becomes the statement's error.

void CStrFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  if (TypeOf(argv[0]) == SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  ResultText(ctx, TextOf(argv[0]));
}

template <typename F>
void Convert(sqlite3_context* ctx, sqlite3_value* v, F f) {
  if (IsNullArg(v)) return sqlite3_result_null(ctx);
  f(VariantOf(v));
}

void CDblFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Convert(ctx, argv[0], [&](const Variant& v) { sqlite3_result_double(ctx, CDbl(v)); });
}
void CLngFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Convert(ctx, argv[0], [&](const Variant& v) { sqlite3_result_int(ctx, CLng(v)); });
}
void CIntFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Convert(ctx, argv[0], [&](const Variant& v) { sqlite3_result_int(ctx, CInt(v)); });
}
void CByteFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Convert(ctx, argv[0], [&](const Variant& v) { sqlite3_result_int(ctx, CByte(v)); });
}
void CSngFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Convert(ctx, argv[0], [&](const Variant& v) {
    const double d = CDbl(v);
    if (std::fabs(d) > static_cast<double>(FLT_MAX)) Overflow();
    sqlite3_result_double(ctx, static_cast<double>(static_cast<float>(d)));
  });
}
void CCurFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Convert(ctx, argv[0], [&](const Variant& v) { sqlite3_result_double(ctx, CCur(v).ToDouble()); });
}
void CBoolFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Convert(ctx, argv[0], [&](const Variant& v) { ResultBool(ctx, CBool(v)); });
}
void CDateFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  sqlite3_result_double(ctx, DateOf(argv[0]));
}
void CVar(sqlite3_context* ctx, int, sqlite3_value** argv) { sqlite3_result_value(ctx, argv[0]); }

void IsNullFn(sqlite3_context* ctx, int, sqlite3_value** argv) { ResultBool(ctx, IsNullArg(argv[0])); }

void IsNumericFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (TypeOf(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return ResultBool(ctx, true);
    case SQLITE_TEXT: return ResultBool(ctx, ParseVbNumber(Utf8Text(argv[0])).has_value());
    default: return ResultBool(ctx, false);
  }
}

// Only a text can be recognised as a date: a stored date is a plain REAL here, and VB calls no
// number a date.
void IsDateFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ResultBool(ctx, TypeOf(argv[0]) == SQLITE_TEXT && ParseDateText(Utf8Text(argv[0])).has_value());
}

// ---------------------------------------------------------------------------------------------
// Choice

void Iif(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, TruthOf(argv[0]) ? argv[1] : argv[2]);
}

void Switch(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc % 2 != 0) InvalidCall();
  for (int i = 0; i < argc; i += 2)
    if (TruthOf(argv[i])) return sqlite3_result_value(ctx, argv[i + 1]);
  sqlite3_result_null(ctx);
}

void Choose(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 2) InvalidCall();
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const double idx = RoundHalfEven(NumberOf(argv[0]));
  if (idx < 1 || idx > argc - 1) return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, argv[static_cast<int>(idx)]);
}

// ---------------------------------------------------------------------------------------------
// Dates

template <int VbDateParts::*Field>
void DatePartOf(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, PartsOf(argv[0]).*Field);
}

void Weekday(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int fdw = argc > 1 ? FirstDayOf(argv[1]) : 1;
  sqlite3_result_int(ctx, VbWeekdayOf(PartsOf(argv[0]).weekday, fdw));
}

void WeekdayName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int64_t n = WholeOf(argv[0]);
  if (n < 1 || n > 7) InvalidCall();
  const bool abbreviate = argc > 1 && TruthOf(argv[1]);
  const int fdw = argc > 2 ? FirstDayOf(argv[2]) : 1;
  ResultText(ctx, VbWeekdayName(static_cast<int>((n - 1 + fdw - 1) % 7 + 1), abbreviate));
}

void MonthName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int64_t n = WholeOf(argv[0]);
  if (n < 1 || n > 12) InvalidCall();
  ResultText(ctx, VbMonthName(static_cast<int>(n), argc > 1 && TruthOf(argv[1])));
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval IntervalOf(sqlite3_value* v) {
  const QString s = TextOf(v).trimmed().toLower();
  if (s == QLatin1String("yyyy")) return Interval::Year;
  if (s == QLatin1String("q")) return Interval::Quarter;
  if (s == QLatin1String("m")) return Interval::Month;
  if (s == QLatin1String("y")) return Interval::DayOfYear;
  if (s == QLatin1String("d")) return Interval::Day;
  if (s == QLatin1String("w")) return Interval::Weekday;
  if (s == QLatin1String("ww")) return Interval::Week;
  if (s == QLatin1String("h")) return Interval::Hour;
  if (s == QLatin1String("n")) return Interval::Minute;
  if (s == QLatin1String("s")) return Interval::Second;
  InvalidCall();
}

// The date's whole seconds on the linear axis; the second-rounding matches SplitOleDate.
int64_t SecondsOf(double ole) { return std::llround(OleToLinear(ole) * 86400.0); }

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Sunday-based weekday of a day number (day 0 is 1899-12-30, a Saturday).
int WeekdayOfDay(int64_t day) { return static_cast<int>(((day % 7 + 7) % 7 + 6) % 7 + 1); }

void DatePart(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const Interval iv = IntervalOf(argv[0]);
  const VbDateParts p = PartsOf(argv[1]);
  const int fdw = argc > 2 ? FirstDayOf(argv[2]) : 1;
  const int fwy = argc > 3 ? FirstWeekOf(argv[3]) : 1;
  int r = 0;
  switch (iv) {
    case Interval::Year: r = p.year; break;
    case Interval::Quarter: r = (p.month - 1) / 3 + 1; break;
    case Interval::Month: r = p.month; break;
    case Interval::DayOfYear: r = p.dayOfYear; break;
    case Interval::Day: r = p.day; break;
    case Interval::Weekday: r = VbWeekdayOf(p.weekday, fdw); break;
    case Interval::Week: r = VbWeekOfYear(p, fdw, fwy); break;
    case Interval::Hour: r = p.hour; break;
    case Interval::Minute: r = p.minute; break;
    case Interval::Second: r = p.second; break;
  }
  sqlite3_result_int(ctx, r);
}

// Adds months keeping the time of day; the day is cut to the new month's length (31 January plus
// one month is 28 or 29 February).
double AddMonths(double linear, int64_t months) {
  const double day = std::floor(linear);  // a whole day number is the same on both axes
  const VbDateParts d = *SplitOleDate(day);
  const int64_t total = int64_t{d.year} * 12 + (d.month - 1) + months;
  const int64_t year = FloorDiv(total, 12);
  if (year < 100 || year > 9999) InvalidCall();
  const int month = static_cast<int>(total - year * 12) + 1;
  const int dim = QDate(static_cast<int>(year), month, 1).daysInMonth();
  return OleDateFromParts(static_cast<int>(year), month, std::min(d.day, dim)) + (linear - day);
}

void DateAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const Interval iv = IntervalOf(argv[0]);
  const int64_t n = WholeOf(argv[1], -10000000000LL, 10000000000LL);
  const double linear = OleToLinear(DateOf(argv[2]));
  double r = linear;
  switch (iv) {
    case Interval::Year: r = AddMonths(linear, n * 12); break;
    case Interval::Quarter: r = AddMonths(linear, n * 3); break;
    case Interval::Month: r = AddMonths(linear, n); break;
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday: r = linear + static_cast<double>(n); break;
    case Interval::Week: r = linear + 7.0 * static_cast<double>(n); break;
    case Interval::Hour: r = linear + static_cast<double>(n) / 24.0; break;
    case Interval::Minute: r = linear + static_cast<double>(n) / 1440.0; break;
    case Interval::Second: r = linear + static_cast<double>(n) / 86400.0; break;
  }
  ResultDate(ctx, r);
}

// DateDiff counts the boundaries crossed between the two dates: from 31 December to 1 January is one
// year, from 10:59 to 11:01 one hour. "w" counts whole weeks of days, "ww" the first days of the week.
void DateDiff(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const Interval iv = IntervalOf(argv[0]);
  const double d1 = DateOf(argv[1]);
  const double d2 = DateOf(argv[2]);
  const int fdw = argc > 3 ? FirstDayOf(argv[3]) : 1;
  if (argc > 4) FirstWeekOf(argv[4]);  // checked for range, no effect on a difference
  const VbDateParts p1 = *SplitOleDate(d1), p2 = *SplitOleDate(d2);
  const int64_t s1 = SecondsOf(d1), s2 = SecondsOf(d2);
  const int64_t day1 = FloorDiv(s1, 86400), day2 = FloorDiv(s2, 86400);
  int64_t r = 0;
  switch (iv) {
    case Interval::Year: r = p2.year - p1.year; break;
    case Interval::Quarter:
      r = (int64_t{p2.year} * 4 + (p2.month - 1) / 3) - (int64_t{p1.year} * 4 + (p1.month - 1) / 3);
      break;
    case Interval::Month: r = (int64_t{p2.year} * 12 + p2.month) - (int64_t{p1.year} * 12 + p1.month); break;
    case Interval::DayOfYear:
    case Interval::Day: r = day2 - day1; break;
    case Interval::Weekday: r = (day2 - day1) / 7; break;
    case Interval::Week: {
      const int64_t w1 = day1 - (VbWeekdayOf(WeekdayOfDay(day1), fdw) - 1);
      const int64_t w2 = day2 - (VbWeekdayOf(WeekdayOfDay(day2), fdw) - 1);
      r = (w2 - w1) / 7;
      break;
    }
    case Interval::Hour: r = FloorDiv(s2, 3600) - FloorDiv(s1, 3600); break;
    case Interval::Minute: r = FloorDiv(s2, 60) - FloorDiv(s1, 60); break;
    case Interval::Second: r = s2 - s1; break;
  }
  sqlite3_result_int64(ctx, r);
}

void DateValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  ResultDate(ctx, std::floor(OleToLinear(DateOf(argv[0]))));
}

void TimeValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return sqlite3_result_null(ctx);
  const double linear = OleToLinear(DateOf(argv[0]));
  sqlite3_result_double(ctx, linear - std::floor(linear));
}

// DateSerial carries overflowing months and days into the next unit, both ways: month 13 is January
// of the next year, day 0 the last day of the previous month. Years 0-29 mean 2000-2029 and 30-99
// mean 1930-1999.
void DateSerial(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  constexpr int64_t kBig = 100000000;
  int64_t year = WholeOf(argv[0], -kBig, kBig);
  const int64_t month = WholeOf(argv[1], -kBig, kBig);
  const int64_t day = WholeOf(argv[2], -kBig, kBig);
  if (year >= 0 && year < 30) year += 2000;
  else if (year >= 30 && year < 100) year += 1900;
  const int64_t total = year * 12 + (month - 1);
  const int64_t y = FloorDiv(total, 12);
  if (y < 99 || y > 10000) InvalidCall();  // the day offset below may still bring it into range
  const int m = static_cast<int>(total - y * 12) + 1;
  ResultDate(ctx, OleDateFromParts(static_cast<int>(y), m, 1) + static_cast<double>(day - 1));
}

void TimeSerial(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  constexpr int64_t kBig = 100000000;
  const int64_t seconds = WholeOf(argv[0], -kBig, kBig) * 3600 + WholeOf(argv[1], -kBig, kBig) * 60 +
                          WholeOf(argv[2], -kBig, kBig);
  ResultDate(ctx, static_cast<double>(seconds) / 86400.0);
}

// Clock readings carry whole seconds, as the engine's Now does; Timer keeps the fraction.
double NowLinear() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return OleDateFromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

void Now(sqlite3_context* ctx, int, sqlite3_value**) { ResultDate(ctx, NowLinear()); }
void DateFn(sqlite3_context* ctx, int, sqlite3_value**) { ResultDate(ctx, std::floor(NowLinear())); }
void TimeFn(sqlite3_context* ctx, int, sqlite3_value**) {
  const double l = NowLinear();
  sqlite3_result_double(ctx, l - std::floor(l));
}
void Timer(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_double(ctx, QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

// ---------------------------------------------------------------------------------------------
// Operators the dialect translator emits

void Concat(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Null & Null stays Null; one Null counts as the empty text.
  if (IsNullArg(argv[0]) && IsNullArg(argv[1])) return sqlite3_result_null(ctx);
  std::string numbers[2];
  const char* part[2] = {"", ""};
  int len[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    sqlite3_value* v = argv[i];
    switch (TypeOf(v)) {
      case SQLITE_NULL: break;
      case SQLITE_INTEGER: numbers[i] = std::to_string(sqlite3_value_int64(v)); break;
      case SQLITE_FLOAT: numbers[i] = MachineSignificant(sqlite3_value_double(v), 15).toStdString(); break;
      default:
        part[i] = reinterpret_cast<const char*>(sqlite3_value_text(v));
        len[i] = sqlite3_value_bytes(v);
        break;
    }
    if (!numbers[i].empty()) {
      part[i] = numbers[i].data();
      len[i] = static_cast<int>(numbers[i].size());
    }
  }
  const int64_t total = int64_t{len[0]} + len[1];
  if (total > sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1))
    return sqlite3_result_error_toobig(ctx);
  auto* out = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(total) + 1));
  if (!out) return sqlite3_result_error_nomem(ctx);
  if (len[0]) std::memcpy(out, part[0], static_cast<size_t>(len[0]));
  if (len[1]) std::memcpy(out + len[0], part[1], static_cast<size_t>(len[1]));
  sqlite3_result_text64(ctx, out, static_cast<sqlite3_uint64>(total), sqlite3_free, SQLITE_UTF8);
}

// Operand of \ and Mod: rounded half to even to a whole number first, so 5.5 \ 2 is 6 \ 2.
int64_t IntegerOperand(sqlite3_value* v) {
  return WholeOf(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

void IntDiv(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int64_t a = IntegerOperand(argv[0]);
  const int64_t b = IntegerOperand(argv[1]);
  if (b == 0) DivisionByZero();
  if (b == -1 && a == std::numeric_limits<int64_t>::min()) Overflow();
  sqlite3_result_int64(ctx, a / b);
}

void Mod(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const int64_t a = IntegerOperand(argv[0]);
  const int64_t b = IntegerOperand(argv[1]);
  if (b == 0) DivisionByZero();
  sqlite3_result_int64(ctx, b == -1 ? 0 : a % b);
}

void Pow(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const double a = NumberOf(argv[0]);
  const double b = NumberOf(argv[1]);
  if (a == 0.0 && b < 0.0) DivisionByZero();
  const double r = std::pow(a, b);
  if (std::isnan(r)) InvalidCall();  // a negative base with a fractional exponent
  if (std::isinf(r)) Overflow();
  sqlite3_result_double(ctx, r);
}

void Divide(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  const double a = NumberOf(argv[0]);
  const double b = NumberOf(argv[1]);
  if (b == 0.0) DivisionByZero();
  const double r = a / b;
  if (std::isinf(r)) Overflow();
  sqlite3_result_double(ctx, r);
}

// ---------------------------------------------------------------------------------------------
// Like with the engine's wildcards: * any run, ? one character, # one digit, [abc] [a-z] [!a-z]
// classes; letter case is ignored.

char32_t Fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return QChar::toCaseFolded(c);
}

struct LikeToken {
  enum Kind { Char, Any, Digit, Star, Class } kind = Char;
  char32_t c = 0;
  bool negate = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool Matches(char32_t v) const {
    switch (kind) {
      case Char: return Fold(v) == c;
      case Any: return true;
      case Digit: return v >= '0' && v <= '9';
      case Class: {
        const char32_t f = Fold(v);
        const char32_t u = v < 0x80 ? ((v >= 'a' && v <= 'z') ? v - 32 : v) : QChar::toUpper(v);
        bool in = false;
        for (const auto& [lo, hi] : ranges)
          if ((v >= lo && v <= hi) || (f >= lo && f <= hi) || (u >= lo && u <= hi)) {
            in = true;
            break;
          }
        return in != negate;
      }
      case Star: return false;
    }
    return false;
  }
};

using LikePattern = std::vector<LikeToken>;

LikePattern CompileLike(const std::u32string& p) {
  LikePattern out;
  for (size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    LikeToken t;
    if (c == '*') {
      if (!out.empty() && out.back().kind == LikeToken::Star) continue;
      t.kind = LikeToken::Star;
    } else if (c == '?') {
      t.kind = LikeToken::Any;
    } else if (c == '#') {
      t.kind = LikeToken::Digit;
    } else if (c == '[') {
      const size_t close = p.find(U']', i + 1);
      if (close == std::u32string::npos) BadPattern();
      std::u32string body = p.substr(i + 1, close - i - 1);
      i = close;
      if (body.empty()) continue;  // "[]" matches the empty text
      t.kind = LikeToken::Class;
      size_t j = 0;
      if (body[0] == '!' && body.size() > 1) {
        t.negate = true;
        j = 1;
      }
      while (j < body.size()) {
        if (j + 2 < body.size() && body[j + 1] == '-') {
          if (body[j] > body[j + 2]) BadPattern();
          t.ranges.emplace_back(body[j], body[j + 2]);
          j += 3;
        } else {
          t.ranges.emplace_back(body[j], body[j]);
          ++j;
        }
      }
    } else {
      t.c = Fold(c);
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Every token but * consumes exactly one character, so remembering the last * is enough: linear
// in practice, quadratic at worst, never exponential.
bool MatchLike(const LikePattern& pat, const std::u32string& s) {
  size_t p = 0, i = 0, star = std::string::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p].kind == LikeToken::Star) {
      star = p++;
      mark = i;
    } else if (p < pat.size() && pat[p].Matches(s[i])) {
      ++p;
      ++i;
    } else if (star != std::string::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p].kind == LikeToken::Star) ++p;
  return p == pat.size();
}

// SQLite hands over UTF-8 it has not checked: a byte that starts no valid sequence stands for
// itself instead of ending or garbling the rest of the text.
void DecodeUtf8(const unsigned char* p, int n, std::u32string& out) {
  out.clear();
  for (int i = 0; i < n;) {
    const unsigned char b = p[i];
    int extra = 0;
    if (b >= 0xC0 && b < 0xE0) extra = 1;
    else if (b >= 0xE0 && b < 0xF0) extra = 2;
    else if (b >= 0xF0 && b < 0xF8) extra = 3;
    bool whole = extra > 0 && i + extra < n;
    for (int k = 1; whole && k <= extra; ++k) whole = (p[i + k] & 0xC0) == 0x80;
    if (!whole) {
      out.push_back(b);
      ++i;
      continue;
    }
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    out.push_back(c);
    i += 1 + extra;
  }
}

void TextAsUcs4(sqlite3_value* v, std::u32string& out) {
  if (TypeOf(v) == SQLITE_TEXT) {
    DecodeUtf8(sqlite3_value_text(v), sqlite3_value_bytes(v), out);
    return;
  }
  const QString s = TextOf(v);
  out.clear();
  for (const char32_t c : s.toUcs4()) out.push_back(c);
}

void Like(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0]) || IsNullArg(argv[1])) return sqlite3_result_null(ctx);
  // The pattern is usually a literal: compile it once per statement.
  auto* cached = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 1));
  std::unique_ptr<LikePattern> fresh;
  if (!cached) {
    thread_local std::u32string patternText;
    TextAsUcs4(argv[1], patternText);
    fresh = std::make_unique<LikePattern>(CompileLike(patternText));
    cached = fresh.get();
  }
  thread_local std::u32string text;
  TextAsUcs4(argv[0], text);
  ResultBool(ctx, MatchLike(*cached, text));
  // SQLite may free the pattern inside this call, so hand it over last.
  if (fresh) sqlite3_set_auxdata(ctx, 1, fresh.release(), [](void* p) { delete static_cast<LikePattern*>(p); });
}

// ---------------------------------------------------------------------------------------------
// Aggregates

// First and Last take the value of the first or last row of the group, Null included.
struct KeptValue {
  sqlite3_value* value;
};

template <bool KeepLast>
void KeepStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* st = static_cast<KeptValue*>(sqlite3_aggregate_context(ctx, sizeof(KeptValue)));
  if (!st) return sqlite3_result_error_nomem(ctx);
  if (st->value && !KeepLast) return;
  sqlite3_value* copy = sqlite3_value_dup(argv[0]);
  if (!copy) return sqlite3_result_error_nomem(ctx);
  sqlite3_value_free(st->value);
  st->value = copy;
}

void KeepFinal(sqlite3_context* ctx) {
  auto* st = static_cast<KeptValue*>(sqlite3_aggregate_context(ctx, 0));
  if (!st || !st->value) return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, st->value);
  sqlite3_value_free(st->value);
  st->value = nullptr;
}

// Running mean and sum of squared deviations (Welford): stable where sum-of-squares cancels.
struct Spread {
  int64_t n;
  double mean;
  double m2;
};

void SpreadStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return;
  const double x = NumberOf(argv[0]);
  auto* st = static_cast<Spread*>(sqlite3_aggregate_context(ctx, sizeof(Spread)));
  if (!st) return sqlite3_result_error_nomem(ctx);
  ++st->n;
  const double delta = x - st->mean;
  st->mean += delta / static_cast<double>(st->n);
  st->m2 += delta * (x - st->mean);
}

template <bool Sample, bool Root>
void SpreadFinal(sqlite3_context* ctx) {
  auto* st = static_cast<Spread*>(sqlite3_aggregate_context(ctx, 0));
  const int64_t n = st ? st->n : 0;
  // A sample's spread needs two values; the population's needs one.
  if (n < (Sample ? 2 : 1)) return sqlite3_result_null(ctx);
  const double var = std::max(0.0, st->m2) / static_cast<double>(Sample ? n - 1 : n);
  sqlite3_result_double(ctx, Root ? std::sqrt(var) : var);
}

// A fixed-point total's units: 128-bit integers, a GCC and clang extension (__extension__ keeps
// -Wpedantic quiet about it).
__extension__ typedef __int128 FixedUnits;
__extension__ typedef unsigned __int128 FixedUnitsU;

// Totals and averages of a fixed-point column, JetFixedSum(x, scale) and JetFixedAvg(x, scale): the
// values are added as whole numbers of the scale's units (cents at scale 2), so a total is the
// decimal sum of the values however many there are, and an average is rounded half to even by its
// decimal value. (The average of 2469135802.01 and 0.00 is 1234567901.005 exactly and gives
// 1234567901.00, though the double quotient lies just above the half.) A value with more places than
// the scale, or with more units than a double holds exactly (beyond 15 significant digits), makes
// its group a double total rounded to the scale, as SQLite's own sum would give it.
struct FixedTotal {
  // The units as an __int128, kept in bytes: SQLite aligns an aggregate's state to 8 bytes only.
  unsigned char unitBytes[sizeof(FixedUnits)];
  double sum;           // Neumaier's compensated sum, for a group that is not exact
  double compensation;
  int64_t n;
  int scale;
  bool inexact;
  bool notWhole;  // some value is no SQLite INTEGER: a total of whole numbers stays one
};

constexpr int kExactScale = 18;  // 10^18 units still fit an int64

FixedUnits UnitsOf(const FixedTotal& st) {
  FixedUnits u;
  std::memcpy(&u, st.unitBytes, sizeof u);
  return u;
}

void AddUnits(FixedTotal& st, FixedUnits more) {
  const FixedUnits u = UnitsOf(st) + more;
  std::memcpy(st.unitBytes, &u, sizeof u);
}

int64_t UnitsPerWhole(int scale) {
  int64_t p = 1;
  for (int i = 0; i < scale; ++i) p *= 10;
  return p;
}

void FixedTotalStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNullArg(argv[0])) return;
  auto* st = static_cast<FixedTotal*>(sqlite3_aggregate_context(ctx, sizeof(FixedTotal)));
  if (!st) return sqlite3_result_error_nomem(ctx);
  if (st->n == 0) {
    st->scale = static_cast<int>(WholeOf(argv[1], 0, 28));
    st->inexact = st->scale > kExactScale;
  }
  ++st->n;
  const bool whole = TypeOf(argv[0]) == SQLITE_INTEGER;
  const double x = NumberOf(argv[0]);
  // Neumaier: the part of each addition the double loses is kept and added at the end.
  const double t = st->sum + x;
  st->compensation += std::fabs(st->sum) >= std::fabs(x) ? (st->sum - t) + x : (x - t) + st->sum;
  st->sum = t;
  st->notWhole = st->notWhole || !whole;
  if (st->inexact) return;
  const int64_t unit = UnitsPerWhole(st->scale);
  if (whole) {
    AddUnits(*st, static_cast<FixedUnits>(sqlite3_value_int64(argv[0])) * unit);
    return;
  }
  // A double read from a column of this scale lies within a few of its last bits of a whole number
  // of units; one further from it holds places the scale does not.
  const double y = x * static_cast<double>(unit);
  const double r = std::nearbyint(y);
  if (!(std::fabs(y) < 0x1p53 && std::fabs(y - r) <= std::min(0.25, std::fabs(y) * 0x1p-50 + 1e-9))) {
    st->inexact = true;
    return;
  }
  AddUnits(*st, static_cast<FixedUnits>(static_cast<int64_t>(r)));
}

// The double nearest to units / 10^scale, read from its decimal digits.
double DecimalUnits(FixedUnits units, int scale) {
  const bool negative = units < 0;
  FixedUnitsU u = negative ? -static_cast<FixedUnitsU>(units) : static_cast<FixedUnitsU>(units);
  char text[64];
  char* end = text + sizeof text;
  char* p = end;
  const std::string exponent = "e-" + std::to_string(scale);
  p -= exponent.size();
  std::memcpy(p, exponent.data(), exponent.size());
  do {
    *--p = static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  } while (u != 0);
  if (negative) *--p = '-';
  double d = 0;
  std::from_chars(p, end, d);
  return d;
}

template <bool Average>
void FixedTotalFinal(sqlite3_context* ctx) {
  auto* st = static_cast<FixedTotal*>(sqlite3_aggregate_context(ctx, 0));
  if (!st || st->n == 0) return sqlite3_result_null(ctx);
  const double approximate = st->sum + st->compensation;
  if (st->inexact) {
    const double v = Average ? approximate / static_cast<double>(st->n) : approximate;
    return sqlite3_result_double(ctx, st->scale > 15 ? v : RoundHalfEven(v, st->scale));
  }
  const FixedUnits units = UnitsOf(*st);
  if (!Average) {
    const FixedUnits unit = UnitsPerWhole(st->scale);
    const FixedUnits whole = units / unit;
    if (!st->notWhole && whole >= std::numeric_limits<int64_t>::min() && whole <= std::numeric_limits<int64_t>::max())
      return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(whole));
    return sqlite3_result_double(ctx, DecimalUnits(units, st->scale));
  }
  // Half to even on the remainder of the exact division.
  FixedUnits q = units / st->n;
  const FixedUnits rem = units % st->n;
  const FixedUnits twice = 2 * (rem < 0 ? -rem : rem);
  if (twice > st->n || (twice == st->n && q % 2 != 0)) q += units < 0 ? -1 : 1;
  sqlite3_result_double(ctx, DecimalUnits(q, st->scale));
}

// ---------------------------------------------------------------------------------------------
// Registration

struct Scalar {
  const char* name;
  int minArgs;
  int maxArgs;  // -1: any number
  bool deterministic;
  Impl fn;
};

template <Impl F>
constexpr Impl G = &Guarded<F>;

const Scalar kScalars[] = {
    {"UCASE", 1, 1, true, G<ChangeCase<true>>},
    {"UCase$", 1, 1, true, G<ChangeCase<true>>},
    {"LCASE", 1, 1, true, G<ChangeCase<false>>},
    {"Val", 1, 1, true, G<Val>},
    {"Nz", 1, 2, true, G<Nz>},
    {"Mid", 2, 3, true, G<Mid>},
    {"Left", 2, 2, true, G<Left>},
    {"Right", 2, 2, true, G<Right>},
    {"Len", 1, 1, true, G<Len>},
    {"InStr", 2, 4, true, G<InStr>},
    {"InStrRev", 2, 4, true, G<InStrRev>},
    {"Trim", 1, 1, true, G<TrimBlanks<true, true>>},
    {"LTrim", 1, 1, true, G<TrimBlanks<true, false>>},
    {"RTrim", 1, 1, true, G<TrimBlanks<false, true>>},
    {"Space", 1, 1, true, G<Space>},
    {"String", 2, 2, true, G<StringFn>},
    {"Replace", 3, 6, true, G<Replace>},
    {"StrReverse", 1, 1, true, G<StrReverse>},
    {"StrComp", 2, 3, true, G<StrComp>},
    {"Asc", 1, 1, true, G<Asc>},
    {"Chr", 1, 1, true, G<Chr>},
    {"Hex", 1, 1, true, G<Radix<16>>},
    {"Oct", 1, 1, true, G<Radix<8>>},
    {"Str", 1, 1, true, G<Str>},
    {"Int", 1, 1, true, G<IntFix<true>>},
    {"Fix", 1, 1, true, G<IntFix<false>>},
    {"Sgn", 1, 1, true, G<Sgn>},
    {"Sqr", 1, 1, true, G<Sqr>},
    {"Abs", 1, 1, true, G<Abs>},
    {"Exp", 1, 1, true, G<Exp>},
    {"Log", 1, 1, true, G<Log>},
    {"Round", 1, 2, true, G<Round>},
    {"Format", 1, 4, true, G<FormatFn>},
    {"CStr", 1, 1, true, G<CStrFn>},
    {"CDbl", 1, 1, true, G<CDblFn>},
    {"CLng", 1, 1, true, G<CLngFn>},
    {"CInt", 1, 1, true, G<CIntFn>},
    {"CSng", 1, 1, true, G<CSngFn>},
    {"CCur", 1, 1, true, G<CCurFn>},
    {"CByte", 1, 1, true, G<CByteFn>},
    {"CBool", 1, 1, true, G<CBoolFn>},
    {"CDate", 1, 1, true, G<CDateFn>},
    {"CVDate", 1, 1, true, G<CDateFn>},
    {"CVar", 1, 1, true, G<CVar>},
    {"IsNull", 1, 1, true, G<IsNullFn>},
    {"IsNumeric", 1, 1, true, G<IsNumericFn>},
    {"IsDate", 1, 1, true, G<IsDateFn>},
    {"IIF", 3, 3, true, G<Iif>},
    {"Switch", 0, -1, true, G<Switch>},
    {"Choose", 0, -1, true, G<Choose>},
    {"Year", 1, 1, true, G<DatePartOf<&VbDateParts::year>>},
    {"Month", 1, 1, true, G<DatePartOf<&VbDateParts::month>>},
    {"Day", 1, 1, true, G<DatePartOf<&VbDateParts::day>>},
    {"Hour", 1, 1, true, G<DatePartOf<&VbDateParts::hour>>},
    {"Minute", 1, 1, true, G<DatePartOf<&VbDateParts::minute>>},
    {"Second", 1, 1, true, G<DatePartOf<&VbDateParts::second>>},
    {"Weekday", 1, 2, true, G<Weekday>},
    {"WeekdayName", 1, 3, true, G<WeekdayName>},
    {"MonthName", 1, 2, true, G<MonthName>},
    {"DatePart", 2, 4, true, G<DatePart>},
    {"DateAdd", 3, 3, true, G<DateAdd>},
    {"DateDiff", 3, 5, true, G<DateDiff>},
    {"DateValue", 1, 1, true, G<DateValue>},
    {"TimeValue", 1, 1, true, G<TimeValue>},
    {"DateSerial", 3, 3, true, G<DateSerial>},
    {"TimeSerial", 3, 3, true, G<TimeSerial>},
    {"Now", 0, 0, false, G<Now>},
    {"Date", 0, 0, false, G<DateFn>},
    {"Time", 0, 0, false, G<TimeFn>},
    {"Timer", 0, 0, false, G<Timer>},
    {"Rnd", 0, 1, false, G<Rnd>},
    {"JetLike", 2, 2, true, G<Like>},
    {"JetConcat", 2, 2, true, G<Concat>},
    {"JetIntDiv", 2, 2, true, G<IntDiv>},
    {"JetMod", 2, 2, true, G<Mod>},
    {"JetPow", 2, 2, true, G<Pow>},
    {"JetDivide", 2, 2, true, G<Divide>},
};

struct Aggregate {
  const char* name;
  Impl step;
  void (*final)(sqlite3_context*);
  int args = 1;
};

const Aggregate kAggregates[] = {
    {"First", G<KeepStep<false>>, KeepFinal},
    {"Last", G<KeepStep<true>>, KeepFinal},
    {"StDev", G<SpreadStep>, SpreadFinal<true, true>},
    {"StDevP", G<SpreadStep>, SpreadFinal<false, true>},
    {"Var", G<SpreadStep>, SpreadFinal<true, false>},
    {"VarP", G<SpreadStep>, SpreadFinal<false, false>},
    {"JetFixedSum", G<FixedTotalStep>, FixedTotalFinal<false>, 2},
    {"JetFixedAvg", G<FixedTotalStep>, FixedTotalFinal<true>, 2},
};

}  // namespace

bool RegisterJetFunctions(sqlite3* db) {
  if (!db) return false;
  bool ok = true;
  for (const Scalar& s : kScalars) {
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (s.deterministic ? SQLITE_DETERMINISTIC : 0);
    if (s.maxArgs < 0) {
      ok &= sqlite3_create_function_v2(db, s.name, -1, flags, nullptr, s.fn, nullptr, nullptr, nullptr) == SQLITE_OK;
      continue;
    }
    for (int n = s.minArgs; n <= s.maxArgs; ++n)
      ok &= sqlite3_create_function_v2(db, s.name, n, flags, nullptr, s.fn, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  for (const Aggregate& a : kAggregates) {
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC;
    ok &= sqlite3_create_function_v2(db, a.name, a.args, flags, nullptr, nullptr, a.step, a.final, nullptr) == SQLITE_OK;
  }
  return ok;
}

}  // namespace tl
