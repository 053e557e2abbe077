/*
 * Turns a tagged value into numbers, texts, dates and Booleans by VB's rules, and builds, compares
 * and indexes such values. The Variant readers choose a text parser or formatter by the kind held
 * in v_, and the free VB conversions wrap those readers. A reader reports failure as nullopt or a
 * default; the wrapper turns nullopt into a VbError, after testing for Null, which has its own
 * error number. Dates travel as one double, built by OleDateFromParts and taken apart by
 * DateTimeFromOleDate. Copies of a Variant share array storage until MutableArray detaches it for
 * a writer.
 */
#include "shared/Variant.h"

#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tl {

VbError::VbError(int number, const QString& description)
    : std::runtime_error(description.toStdString()), number_(number), description_(description) {}

namespace {

// These helpers are noreturn, so callers can use a pointer or optional right after the failing
// test without a return of their own.
[[noreturn]] void TypeMismatch() { throw VbError(13, QStringLiteral("Type mismatch")); }
[[noreturn]] void Overflow() { throw VbError(6, QStringLiteral("Overflow")); }
[[noreturn]] void InvalidNull() { throw VbError(94, QStringLiteral("Invalid use of Null")); }
[[noreturn]] void OutOfRange() { throw VbError(9, QStringLiteral("Subscript out of range")); }

constexpr double kSecondsPerDay = 86400.0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Numbers

double RoundHalfEven(double v, int decimals) {
  if (!std::isfinite(v)) return v;
  // The powers a rounding asks for are looked up: pow on every call was most of the cost of
  // rounding each row of a pass. (Every power up to 1e22 is exact, as pow gives it.)
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Counts outside the table, negative ones included, fall back to pow. With decimals = -2 the
  // scale is 0.01, so 1234 becomes 12.34, rounds to 12 and comes back as 1200.
  const double scale = decimals >= 0 && decimals <= 22 ? kPowers[decimals] : std::pow(10.0, decimals);
  const double x = v * scale;
  double r = std::nearbyint(x);  // default rounding mode is to nearest, ties to even
  // Guard against representation noise such as 2.675 * 100 = 267.49999...: treat values within
  // a few ulps of a half as the half. (The distance to the nearest whole is the distance of the
  // fraction from the half seen from the other side; only near a half is floor needed.) The
  // margin grows with the value but stops at a millionth: uncapped it passed 0.5 from 5E8 on, and
  // every odd whole number above that (a 64-bit key; 60,000.0001 read as Currency) went up by one.
  if (0.5 - std::fabs(x - r) < std::min(1e-6, 1e-9 * std::max(1.0, std::fabs(x)))) {
    // Picks the even neighbour of the half: 267.5 has floor 267, which is odd, so it goes to 268;
    // 266.5 stays at 266. It holds below zero too: -2.5 has floor -3, which is odd, and gives -2.
    const double fl = std::floor(x);
    r = (std::fmod(fl, 2.0) == 0.0) ? fl : fl + 1.0;
  }
  return r / scale;
}

Currency Currency::FromDouble(double v) {
  // Scales first and rounds to a whole number of ten-thousandths: 1.00005 becomes 10000.5, then
  // 10000, which is 1.0000.
  const double r = RoundHalfEven(v * 10000.0, 0);
  // The range test is negated on purpose: every comparison with NaN is false, so NaN raises the
  // overflow error as well instead of reaching the cast.
  if (!(r >= -9.2233720368547758e18 && r <= 9.2233720368547758e18)) Overflow();
  return Currency{static_cast<int64_t>(r)};
}

namespace {

// A plain decimal ("12", "-3.25", "+.5", "7.") of ASCII digits, read without the pattern and the
// locale's parse, which cost most of a conversion of a column of numbers written as texts.
// Texts of up to 40 characters can neither overflow nor underflow, and the reading is correctly
// rounded, as QString::toDouble is: the same number. nullopt for any other form (the full
// reading decides).
std::optional<double> PlainDecimal(QStringView t) {
  constexpr qsizetype kLongest = 40;
  if (t.isEmpty() || t.size() > kLongest) return std::nullopt;
  char digits[kLongest];
  qsizetype i = 0;
  int n = 0;
  // The sign is kept apart from the copied characters because std::from_chars accepts no leading
  // plus; it is applied to the result at the end.
  const bool negative = t[0] == QLatin1Char('-');
  if (negative || t[0] == QLatin1Char('+')) i = 1;
  bool point = false, anyDigit = false;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (c >= u'0' && c <= u'9') {
      anyDigit = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
    digits[n++] = static_cast<char>(c);
  }
  // Texts such as "." or "+" pass the loop without a digit and are no numbers.
  if (!anyDigit) return std::nullopt;
  double d = 0;
  const auto [end, ec] = std::from_chars(digits, digits + n, d);
  if (ec != std::errc() || end != digits + n) return std::nullopt;
  return negative ? -d : d;
}

}  // namespace

std::optional<double> ParseVbNumber(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // The cheap reading goes first. Its nullopt only means that the text has another form, so the
  // radix and exponent readings below still get their turn.
  if (const std::optional<double> plain = PlainDecimal(t)) return plain;
  if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
    bool ok = false;
    const int base = (t[1].toUpper() == QLatin1Char('H')) ? 16 : 8;
    // A bare "&H" leaves an empty rest, which fails here, as does a digit outside the base.
    const qulonglong u = t.mid(2).toULongLong(&ok, base);
    if (!ok) return std::nullopt;
    // VB reads &H literals of up to 4 digits as 16-bit and up to 8 as 32-bit signed values.
    if (u <= 0xFFFFull && t.size() - 2 <= 4) return static_cast<double>(static_cast<int16_t>(u));
    // The digit count matters as well as the value: "&HFFFF" was read as 16 bits and gives -1,
    // while "&H0FFFF" has five digits, arrives here and gives 65535. "&HFFFFFFFF" gives -1 again.
    if (u <= 0xFFFFFFFFull) return static_cast<double>(static_cast<int32_t>(u));
    // Above 32 bits the value stays unsigned. A double cannot hold every whole number past 2^53,
    // so the last digits may be rounded.
    return static_cast<double>(u);
  }
  static const QRegularExpression re(
      QStringLiteral("^[+-]?\\s*(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?$"));
  if (!re.match(t).hasMatch()) return std::nullopt;
  QString c = t;
  c.remove(QLatin1Char(' '));
  c.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
  bool ok = false;
  const double d = c.toDouble(&ok);
  // An exponent too large for a double, such as "1E400", fails the conversion and so counts as no
  // number rather than as infinity.
  if (!ok) return std::nullopt;
  return d;
}

// A text that starts with "&" is settled by ParseVbNumber alone: if its digits are bad the answer
// is nullopt, without a second try as a person's number.
std::optional<double> ParseUserNumber(const QString& text) {
  const QString t = text.trimmed();
  if (t.startsWith(QLatin1Char('&'))) return ParseVbNumber(t);  // "&H10", "&O17": no session's form
  return ReadPersonNumber(text);
}

namespace {

// Formats with the given number of significant digits, VB style: no trailing zeros, no
// trailing point, scientific notation ("1.5E-07", "1E+15") outside the fixed range. The text is
// the machine form, "." as the point whatever the process's C locale says.
QString FormatSignificant(double d, int digits) { return MachineSignificant(d, digits); }

// A machine-form number text with the session's decimal separator in place of the point. The
// machine form holds at most one point and no grouping, so the swap is all there is to it.
QString WithSessionPoint(QString machine) {
  const QString point = QLocale().decimalPoint();
  if (point != QLatin1String(".")) machine.replace(QLatin1Char('.'), point);
  return machine;
}

// Works on the scaled integer throughout, so that all digits of a large amount survive; a detour
// through double could lose the last ones.
QString FormatCurrency(Currency c) {
  const bool neg = c.scaled < 0;
  // The magnitude is formed in unsigned arithmetic because the smallest int64_t has no positive
  // counterpart, and negating it as a signed value would overflow.
  const uint64_t a = neg ? (0ull - static_cast<uint64_t>(c.scaled)) : static_cast<uint64_t>(c.scaled);
  QString s = QString::number(a / 10000);
  uint64_t frac = a % 10000;
  if (frac) {
    // The fraction is padded to four digits before its trailing zeros go: a scaled value of 10500
    // leaves 500, which becomes "0500" and then "05", giving "1.05". Without the padding it would
    // read "1.5".
    QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
    while (f.endsWith(QLatin1Char('0'))) f.chop(1);
    s += QLatin1Char('.') + f;
  }
  return neg ? QLatin1Char('-') + s : s;
}

}  // namespace

QString FormatVbDouble(double d) { return FormatSignificant(d, 15); }
// Seven digits hide the noise of widening to double: 0.1f widens to about 0.10000000149 and still
// prints as 0.1.
QString FormatVbSingle(float f) { return FormatSignificant(static_cast<double>(f), 7); }
QString FormatVbDoubleLocal(double d) { return WithSessionPoint(FormatVbDouble(d)); }
QString FormatVbSingleLocal(float f) { return WithSessionPoint(FormatVbSingle(f)); }

// ---------------------------------------------------------------------------------------------
// Dates

double OleDateFromParts(int year, int month, int day, int hour, int minute, double second) {
  const QDate base(1899, 12, 30);
  const QDate date(year, month, day);
  // daysTo gives 0 for an invalid date, which would pass as the base day itself. The parsers below
  // therefore check QDate::isValid before they call this.
  const double days = static_cast<double>(base.daysTo(date));
  const double frac = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
  // OLE dates before the base keep the time as a positive offset from midnight, but the sign of
  // the whole number is negative: -1.25 is one day before the base at 06:00.
  return days >= 0 ? days + frac : days - frac;
}

double OleDateFromDateTime(const QDateTime& dt) {
  // An invalid date-time becomes 0, the same number as midnight on 1899-12-30, so a caller who
  // must tell the two apart has to test before converting.
  if (!dt.isValid()) return 0.0;
  // Takes the calendar and clock readings as they stand in dt; no time zone is converted or stored
  // in the number.
  const QTime t = dt.time();
  return OleDateFromParts(dt.date().year(), dt.date().month(), dt.date().day(), t.hour(), t.minute(),
                          t.second() + t.msec() / 1000.0);
}

QDateTime DateTimeFromOleDate(double ole) {
  // Refusing infinities, NaN and far-off days here also keeps the integer casts below within
  // range. The caller sees an invalid QDateTime.
  if (!std::isfinite(ole) || std::fabs(ole) > 2958466.0 + 1) return QDateTime();
  // Truncation toward zero with an absolute fraction undoes the sign rule of OleDateFromParts:
  // -1.25 splits into day -1 and 0.25, which is 06:00 on 1899-12-29. floor would give day -2 and
  // 0.75.
  const double whole = std::trunc(ole);
  double frac = std::fabs(ole - whole);
  // Round to the millisecond so that 0.5 / 86400 steps land on whole seconds.
  qint64 ms = static_cast<qint64>(std::llround(frac * kSecondsPerDay * 1000.0));
  qint64 days = static_cast<qint64>(whole);
  // A time that rounds up to midnight belongs to the next day, before the base as after it.
  if (ms >= 86400000) { ms -= 86400000; days += 1; }
  const QDate d = QDate(1899, 12, 30).addDays(days);
  // UTC, so that no time of day falls into a daylight-saving gap of the local zone.
  return QDateTime(d, QTime(0, 0).addMSecs(static_cast<int>(ms)), Qt::UTC);
}

namespace {

// ParseIsoDateBytes over any character type whose code units below 128 are ASCII.
template <typename Ch>
std::optional<double> ParseIsoDate(const Ch* p, size_t n) {
  // Only these four blanks are skipped. A text framed by other white space fails here and is left
  // to ParseDateText, which trims more widely.
  auto blank = [](Ch c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t i = 0;
  while (i < n && blank(p[i])) ++i;
  while (n > i && blank(p[n - 1])) --n;
  // Reads a run of digits at the shared position i and moves past it. The limit of four digits
  // used below keeps the sum far from overflowing an int.
  auto digits = [&](int least, int most, int& out) {
    int count = 0;
    out = 0;
    while (i < n && count < most && p[i] >= '0' && p[i] <= '9') {
      out = out * 10 + (p[i] - '0');
      ++i;
      ++count;
    }
    // One more digit than allowed is some other text.
    return count >= least && !(i < n && p[i] >= '0' && p[i] <= '9');
  };
  auto literal = [&](char c) {
    if (i >= n || p[i] != c) return false;
    ++i;
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (!digits(4, 4, y) || !literal('-') || !digits(1, 2, mo) || !literal('-') || !digits(1, 2, d)) return std::nullopt;
  // The time is optional, but once something follows the day, hours and minutes are required and
  // only the seconds may be missing.
  if (i < n) {
    if (!(p[i] == ' ' || p[i] == 'T')) return std::nullopt;
    ++i;
    if (!digits(1, 2, h) || !literal(':') || !digits(2, 2, mi)) return std::nullopt;
    if (i < n && (!literal(':') || !digits(2, 2, sec))) return std::nullopt;
    if (i < n) return std::nullopt;  // a fraction of a second, or anything else
  }
  // The scan checks only the shape. This test refuses dates such as 2023-02-29 and times such as
  // 24:00, and it must come before OleDateFromParts, which checks nothing.
  if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || sec >= 60) return std::nullopt;
  return OleDateFromParts(y, mo, d, h, mi, sec);
}

}  // namespace

// UTF-8 needs no decoding here: no byte of a multi-byte character equals an ASCII digit or
// separator, so such a text simply fails the scan.
std::optional<double> ParseIsoDateBytes(const char* text, size_t size) { return ParseIsoDate(text, size); }

std::optional<double> ParseDateText(const QString& text) {
  // Most ISO texts end here without a regular expression. The iso pattern below is still needed
  // for fractions of a second and for unusual surrounding blanks.
  if (auto d = ParseIsoDate(text.utf16(), static_cast<size_t>(text.size()))) return d;
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  static const QRegularExpression iso(QStringLiteral(
      "^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?)?$"));
  static const QRegularExpression us(QStringLiteral(
      "^(\\d{1,2})/(\\d{1,2})/(\\d{2,4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?)?$"));
  static const QRegularExpression timeOnly(
      QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?$"));
  // The defaults are the OLE base day, so a text with only a time yields a pure fraction: "6:00
  // PM" gives 0.75.
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0;
  double s = 0;
  QString ampm;
  if (auto m = iso.match(t); m.hasMatch()) {
    y = m.captured(1).toInt(); mo = m.captured(2).toInt(); d = m.captured(3).toInt();
    // Groups that took no part in the match are empty, and toInt reads them as 0, so a missing
    // time means midnight.
    h = m.captured(4).toInt(); mi = m.captured(5).toInt(); s = m.captured(6).toInt();
    if (!m.captured(7).isEmpty()) s += (QStringLiteral("0.") + m.captured(7)).toDouble();
  } else if (auto m2 = us.match(t); m2.hasMatch()) {
    // The month always comes first: "13/02/2024" is not swapped round but fails the validity test
    // as month 13.
    mo = m2.captured(1).toInt(); d = m2.captured(2).toInt(); y = m2.captured(3).toInt();
    // Two-digit years turn at 30: "29" means 2029 and "30" means 1930. The length of the text
    // decides, not the value, so a year written "099" stays 99.
    if (m2.captured(3).size() <= 2) y += (y < 30 ? 2000 : 1900);
    h = m2.captured(4).toInt(); mi = m2.captured(5).toInt(); s = m2.captured(6).toInt();
    ampm = m2.captured(7);
  } else if (auto m3 = timeOnly.match(t); m3.hasMatch()) {
    h = m3.captured(1).toInt(); mi = m3.captured(2).toInt(); s = m3.captured(3).toInt();
    ampm = m3.captured(4);
  } else {
    return std::nullopt;
  }
  if (!ampm.isEmpty()) {
    // With AM or PM the hour must be on the 12-hour clock, so "13:00 PM" and "0:30 AM" are
    // refused.
    if (h < 1 || h > 12) return std::nullopt;
    const bool pm = ampm.startsWith(QLatin1Char('P'), Qt::CaseInsensitive);
    // Twelve counts as hour 0 of its half day: 12:15 AM becomes 00:15, and 12:15 PM becomes 0 +
    // 12, which is 12:15.
    if (h == 12) h = 0;
    if (pm) h += 12;
  }
  if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s >= 60) return std::nullopt;
  return OleDateFromParts(y, mo, d, h, mi, s);
}

QString FormatGeneralDate(double ole) {
  const QDateTime dt = DateTimeFromOleDate(ole);
  if (!dt.isValid()) return QString();
  const bool hasDay = std::trunc(ole) != 0.0;
  const QTime t = dt.time();
  // Milliseconds are ignored because the text shows whole seconds; a day with only a part of a
  // second past midnight prints as the day alone.
  const bool hasTime = t.hour() || t.minute() || t.second();
  const QString time = t.toString(QStringLiteral("HH:mm:ss"));
  // The time is returned even when it is midnight, so the value 0 prints as "00:00:00" and not as
  // an empty text.
  if (!hasDay) return time;
  const QString day = QStringLiteral("%1-%2-%3")
                          .arg(dt.date().year(), 4, 10, QLatin1Char('0'))
                          .arg(dt.date().month(), 2, 10, QLatin1Char('0'))
                          .arg(dt.date().day(), 2, 10, QLatin1Char('0'));
  return hasTime ? day + QLatin1Char(' ') + time : day;
}

// ---------------------------------------------------------------------------------------------
// Variant

Variant::Variant(const QDateTime& dt) : v_(OleDate{OleDateFromDateTime(dt)}) {}

Variant Variant::MakeArray(int lower, int upper) {
  auto a = std::make_shared<VArray>();
  a->bounds = {{lower, upper}};
  // An upper bound below the lower one makes an array without elements that still keeps its
  // bounds, so LBound and UBound work on it.
  a->items.resize(upper >= lower ? static_cast<size_t>(upper - lower + 1) : 0);
  Variant v;
  v.v_ = std::move(a);
  return v;
}

Variant Variant::FromList(const std::vector<Variant>& values) {
  // An empty list gets the bounds 0 to -1. The items can then be assigned directly, because the
  // new storage has no other holder and their number matches the bounds.
  Variant v = MakeArray(0, static_cast<int>(values.size()) - 1);
  std::get<std::shared_ptr<VArray>>(v.v_)->items = values;
  return v;
}

Variant Variant::FromStringList(const QStringList& values) {
  std::vector<Variant> vs;
  vs.reserve(values.size());
  for (const QString& s : values) vs.emplace_back(s);
  return FromList(vs);
}

VarType Variant::Type() const {
  // The case numbers are positions in the Storage variant of the header. Inserting or reordering
  // an alternative there shifts them silently, so both places must change together.
  switch (v_.index()) {
    case 0: return VarType::Empty;
    case 1: return VarType::Null;
    case 2: return VarType::Boolean;
    case 3: return VarType::Byte;
    case 4: return VarType::Integer;
    case 5: return VarType::Long;
    case 6: return VarType::LongLong;
    case 7: return VarType::Single;
    case 8: return VarType::Double;
    case 9: return VarType::Currency;
    case 10: return VarType::Date;
    case 11: return VarType::String;
    case 12: return VarType::Array;
    case 13: return VarType::Object;
    default: return VarType::Error;
  }
}

QString Variant::TypeName() const {
  switch (Type()) {
    case VarType::Empty: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::Boolean: return QStringLiteral("Boolean");
    case VarType::Byte: return QStringLiteral("Byte");
    case VarType::Integer: return QStringLiteral("Integer");
    case VarType::Long: return QStringLiteral("Long");
    case VarType::LongLong: return QStringLiteral("LongLong");
    case VarType::Single: return QStringLiteral("Single");
    case VarType::Double: return QStringLiteral("Double");
    case VarType::Currency: return QStringLiteral("Currency");
    case VarType::Date: return QStringLiteral("Date");
    case VarType::String: return QStringLiteral("String");
    case VarType::Array: return QStringLiteral("Variant()");
    case VarType::Object: {
      // An object variant may hold a null pointer, which VB names "Nothing".
      auto o = Object();
      return o ? o->TypeName() : QStringLiteral("Nothing");
    }
    case VarType::Error: return QStringLiteral("Error");
    default: return QStringLiteral("Unknown");
  }
}

bool Variant::IsNumber() const {
  switch (Type()) {
    case VarType::Byte: case VarType::Integer: case VarType::Long: case VarType::LongLong:
    case VarType::Single: case VarType::Double: case VarType::Currency:
      return true;
    default:
      return false;
  }
}

// Dates and Null are not numeric here, although TryDouble does give a number for a date.
bool Variant::IsNumeric() const {
  if (IsNumber() || IsBool() || IsEmpty()) return true;
  if (const QString* s = StringPtr()) return ParseVbNumber(*s).has_value();
  return false;
}

bool Variant::IsDateLike() const {
  if (IsDate()) return true;
  if (const QString* s = StringPtr()) return ParseDateText(*s).has_value();
  return false;
}

std::optional<double> Variant::TryDouble() const {
  return std::visit(
      [](const auto& x) -> std::optional<double> {
        using T = std::decay_t<decltype(x)>;
        // The order of the branches matters: bool is an arithmetic type too, and if it reached the
        // general cast True would read as 1 instead of VB's -1. Null, arrays, objects and error
        // values fall through to nullopt.
        if constexpr (std::is_same_v<T, std::monostate>) return 0.0;
        else if constexpr (std::is_same_v<T, bool>) return x ? -1.0 : 0.0;
        else if constexpr (std::is_same_v<T, Currency>) return x.ToDouble();
        else if constexpr (std::is_same_v<T, OleDate>) return x.value;
        else if constexpr (std::is_same_v<T, QString>) return ParseVbNumber(x);
        else if constexpr (std::is_arithmetic_v<T>) return static_cast<double>(x);
        else return std::nullopt;
      },
      v_);
}

double Variant::ToDouble() const { return TryDouble().value_or(0.0); }

int64_t Variant::ToLongLong() const {
  // Whole kinds as they are: through a double, integers past 2^53 would lose their last digits.
  if (const auto* i = std::get_if<int64_t>(&v_)) return *i;
  if (const auto* i = std::get_if<int32_t>(&v_)) return *i;
  if (const auto* i = std::get_if<int16_t>(&v_)) return *i;
  if (const auto* i = std::get_if<uint8_t>(&v_)) return *i;
  const double d = RoundHalfEven(ToDouble());
  if (std::isnan(d)) return 0;
  // The limits lie slightly inside the 64-bit range, so the cast below never meets a double it
  // cannot represent; values at or beyond them read as the nearest extreme.
  if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

int32_t Variant::ToLong() const {
  const int64_t v = ToLongLong();
  // Clamps where CLng would raise an overflow: 3000000000 reads as 2147483647.
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

bool Variant::ToBool() const {
  if (IsBool()) return std::get<bool>(v_);
  if (const QString* s = StringPtr()) {
    const QString t = s->trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  }
  // Any other text goes through its number, so "0.0" is False, "2" is True, and a text that is no
  // number counts as 0 and is False.
  return ToDouble() != 0.0;
}

std::optional<double> Variant::TryOleDate() const {
  if (IsDate()) return std::get<OleDate>(v_).value;
  if (const QString* s = StringPtr()) {
    // The date reading comes first and a number text is the fallback: "2.5" matches no date form
    // and becomes day 2 at noon.
    if (auto d = ParseDateText(*s)) return d;
    return ParseVbNumber(*s);
  }
  if (IsNumber() || IsBool() || IsEmpty()) return ToDouble();
  return std::nullopt;
}

QDateTime Variant::ToDateTime() const {
  auto d = TryOleDate();
  return d ? DateTimeFromOleDate(*d) : QDateTime();
}

QString Variant::ToString() const {
  return std::visit(
      [](const auto& x) -> QString {
        using T = std::decay_t<decltype(x)>;
        // bool, float and double need their branches ahead of the general arithmetic one, which
        // would print them without VB's words or digit limits. Arrays and objects end in the last
        // branch as an empty text.
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, NullTag>) return QString();
        else if constexpr (std::is_same_v<T, bool>) return x ? QStringLiteral("True") : QStringLiteral("False");
        else if constexpr (std::is_same_v<T, Currency>) return FormatCurrency(x);
        else if constexpr (std::is_same_v<T, OleDate>) return FormatGeneralDate(x.value);
        else if constexpr (std::is_same_v<T, QString>) return x;
        else if constexpr (std::is_same_v<T, float>) return FormatVbSingle(x);
        else if constexpr (std::is_same_v<T, double>) return FormatVbDouble(x);
        else if constexpr (std::is_same_v<T, ErrorTag>) return QStringLiteral("Error %1").arg(x.code);
        else if constexpr (std::is_arithmetic_v<T>) return QString::number(x);
        else return QString();
      },
      v_);
}

// Only these three kinds can print a decimal point of their own. Texts pass unchanged, since a
// point in them is content, and dates keep their fixed form.
QString LocalText(const Variant& v) {
  if (const auto* d = v.GetIf<double>()) return FormatVbDoubleLocal(*d);
  if (const auto* f = v.GetIf<float>()) return FormatVbSingleLocal(*f);
  if (const auto* c = v.GetIf<Currency>()) return WithSessionPoint(FormatCurrency(*c));
  return v.ToString();
}

std::shared_ptr<DispatchObject> Variant::Object() const {
  if (auto p = std::get_if<std::shared_ptr<DispatchObject>>(&v_)) return *p;
  return nullptr;
}

double Variant::OleValue() const {
  if (IsDate()) return std::get<OleDate>(v_).value;
  return ToDouble();
}

// The pointer is borrowed: it stays good only while some Variant still holds this storage.
const VArray* Variant::Array() const {
  if (auto p = std::get_if<std::shared_ptr<VArray>>(&v_)) return p->get();
  return nullptr;
}

VArray* Variant::MutableArray() {
  auto p = std::get_if<std::shared_ptr<VArray>>(&v_);
  if (!p || !*p) return nullptr;
  // Copy on write: a second holder means that this Variant takes its own copy before the caller
  // changes anything. Do not keep the returned pointer across a copy of the Variant, as later
  // writes through it would show in both.
  if (p->use_count() > 1) *p = std::make_shared<VArray>(**p);
  return p->get();
}

int Variant::LBound(int dim) const {
  const VArray* a = Array();
  if (!a || dim < 1 || dim > static_cast<int>(a->bounds.size())) OutOfRange();
  return a->bounds[static_cast<size_t>(dim - 1)].first;
}

int Variant::UBound(int dim) const {
  const VArray* a = Array();
  if (!a || dim < 1 || dim > static_cast<int>(a->bounds.size())) OutOfRange();
  return a->bounds[static_cast<size_t>(dim - 1)].second;
}

const Variant& Variant::At(int index) const {
  const VArray* a = Array();
  if (!a || a->bounds.size() != 1) OutOfRange();
  // The subtraction is done in 64 bits so that extreme bounds and indexes cannot overflow an int.
  // With bounds 1 to 3, index 3 gives offset 2.
  const long long off = static_cast<long long>(index) - a->bounds[0].first;
  if (off < 0 || off >= static_cast<long long>(a->items.size())) OutOfRange();
  return a->items[static_cast<size_t>(off)];
}

Variant& Variant::At(int index) {
  // This overload detaches shared storage even if the caller only reads, so use a const Variant
  // for reading to avoid copying the array.
  VArray* a = MutableArray();
  if (!a || a->bounds.size() != 1) OutOfRange();
  const long long off = static_cast<long long>(index) - a->bounds[0].first;
  if (off < 0 || off >= static_cast<long long>(a->items.size())) OutOfRange();
  return a->items[static_cast<size_t>(off)];
}

void Variant::ReDim(int lower, int upper, bool preserve) {
  std::vector<Variant> old;
  if (preserve) {
    // Detaching before the move leaves other holders of the old storage with their elements
    // intact. A value that is no array contributes nothing.
    if (VArray* a = MutableArray()) old = std::move(a->items);
  }
  *this = MakeArray(lower, upper);
  VArray* a = MutableArray();
  // Elements are kept by position, not by index: going from 0 To 2 to 1 To 3, the old element 0
  // becomes element 1. Surplus elements are dropped and new ones stay Empty.
  for (size_t i = 0; i < old.size() && i < a->items.size(); ++i) a->items[i] = std::move(old[i]);
}

bool Variant::operator==(const Variant& o) const {
  // Kinds must match first, so an Integer 1 and a Long 1 are unequal here although Compare calls
  // them equal.
  if (v_.index() != o.v_.index()) return false;
  // Arrays need their own path because comparing the shared pointers would test only for the same
  // storage. Bounds and elements are compared instead, nested arrays recursively.
  if (IsArray()) {
    const VArray* a = Array();
    const VArray* b = o.Array();
    if (a == b) return true;
    if (!a || !b) return false;
    return a->bounds == b->bounds && a->items == b->items;
  }
  return v_ == o.v_;
}

// ---------------------------------------------------------------------------------------------
// VB conversions

double CDbl(const Variant& v) {
  // Null is tested first because TryDouble gives nullopt for it too, which would raise error 13
  // instead of 94.
  if (v.IsNull()) InvalidNull();
  auto d = v.TryDouble();
  if (!d) TypeMismatch();
  return *d;
}

namespace {
int64_t RoundedInRange(const Variant& v, double lo, double hi) {
  // Rounding comes before the range test: for CInt, 32767.4 rounds to 32767 and fits, while
  // 32767.5 goes to the even 32768 and overflows. The negated test catches NaN as well.
  const double d = RoundHalfEven(CDbl(v));
  if (!(d >= lo && d <= hi)) Overflow();
  return static_cast<int64_t>(d);
}
}  // namespace

int32_t CLng(const Variant& v) { return static_cast<int32_t>(RoundedInRange(v, -2147483648.0, 2147483647.0)); }
int16_t CInt(const Variant& v) { return static_cast<int16_t>(RoundedInRange(v, -32768.0, 32767.0)); }
uint8_t CByte(const Variant& v) { return static_cast<uint8_t>(RoundedInRange(v, 0.0, 255.0)); }
Currency CCur(const Variant& v) { return Currency::FromDouble(CDbl(v)); }

bool CBool(const Variant& v) {
  if (v.IsNull()) InvalidNull();
  if (v.IsBool()) return v.ToBool();
  // Follows ToBool in its readings but refuses a text that is neither a Boolean word nor a number,
  // where ToBool answers False.
  if (const QString* s = v.StringPtr()) {
    const QString t = s->trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    auto d = ParseVbNumber(t);
    if (!d) TypeMismatch();
    return *d != 0.0;
  }
  return CDbl(v) != 0.0;
}

QString CStr(const Variant& v) {
  if (v.IsNull()) InvalidNull();
  if (v.IsArray() || v.IsObject()) TypeMismatch();
  return v.ToString();
}

QString CStrLocal(const Variant& v) {
  if (v.IsNull()) InvalidNull();
  if (v.IsArray() || v.IsObject()) TypeMismatch();
  return LocalText(v);
}

OleDate CDate(const Variant& v) {
  if (v.IsNull()) InvalidNull();
  // A number is taken as a date without a range check; one too far out shows up only later, as an
  // invalid QDateTime from DateTimeFromOleDate.
  auto d = v.TryOleDate();
  if (!d) TypeMismatch();
  return OleDate{*d};
}

// ---------------------------------------------------------------------------------------------
// Comparison

std::optional<int> Compare(const Variant& a, const Variant& b, bool textCompare) {
  if (a.IsNull() || b.IsNull()) return std::nullopt;
  auto cmpNum = [](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); };
  auto cmpText = [textCompare](const QString& x, const QString& y) {
    const int c = QString::compare(x, y, textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  };
  const bool aText = a.IsString(), bText = b.IsString();
  if (aText && bText) return cmpText(*a.StringPtr(), *b.StringPtr());
  if (a.IsEmpty() && b.IsEmpty()) return 0;
  // Against a text, Empty acts as a zero-length text, so it equals "" and sorts before any longer
  // text.
  if (aText && b.IsEmpty()) return cmpText(*a.StringPtr(), QString());
  if (bText && a.IsEmpty()) return cmpText(QString(), *b.StringPtr());
  if (aText || bText) {
    // A number against a text: a text holding a number compares numerically (as VB does for a
    // literal against a text variable); otherwise the number is the smaller.
    const Variant& t = aText ? a : b;
    const Variant& n = aText ? b : a;
    if (auto d = ParseVbNumber(*t.StringPtr())) {
      // The comparison runs number against text, so its sign is turned when the text is on the
      // left: for "10" against 9, cmpNum(9, 10) is -1 and the answer is 1.
      const int c = cmpNum(n.OleValue(), *d);
      return aText ? -c : c;
    }
    return aText ? 1 : -1;
  }
  if (a.IsArray() || b.IsArray() || a.IsObject() || b.IsObject()) TypeMismatch();
  // Whatever is left compares by its number: dates by their OLE number, Empty as 0 and True as -1,
  // which makes True less than False.
  return cmpNum(a.OleValue(), b.OleValue());
}

}  // namespace tl
