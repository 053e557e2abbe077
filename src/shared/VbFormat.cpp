/*
 * Turns a Variant into text by a VB-style pattern or a named format, and supplies the calendar
 * arithmetic on OLE dates that this needs. A value is first reduced to a number, a date or plain
 * text; the pattern text is parsed into sections of tokens, the sign of the value picks a section,
 * and that section is rendered as a number or as a date. Numbers are held as decimal digit
 * strings, so scaling and rounding work on the digits a reader would see. Parsed patterns live in
 * per-thread caches, which need no locking but hand out references that a later lookup may
 * overwrite.
 */
#include "shared/VbFormat.h"

#include "shared/PersonText.h"

#include <QDate>
#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

namespace {

// Both bounds are on the linear day scale of OleToLinear, not on the raw OLE scale, where the
// fraction of a negative date runs the other way.
constexpr double kFirstLinear = -657434.0;  // 100-01-01
constexpr double kEndLinear = 2958466.0;    // 10000-01-01, exclusive
// Day 0 of the linear scale; adding a linear day to it gives the Julian day that QDate takes.
constexpr qint64 kBaseJulianDay = 2415019;  // 1899-12-30

// ---------------------------------------------------------------------------------------------
// Patterns

enum class Tok { Literal, Zero, Hash, Point, Comma, Percent, Exp, Date };

enum class DateTok {
  Day, Day2, DayAbbr, DayName, ShortDate, LongDate, Weekday, Week,
  Month, Month2, MonthAbbr, MonthName, Quarter, DayOfYear, Year2, Year4,
  Hour, Hour2, Minute, Minute2, Second, Second2, LongTime, General, AmPm,
};

// The text is kept for operator tokens too, because a token that has no special role where it
// stands is written out as itself: a second "." in a number section, or a "." or "," in a date
// section.
struct Token {
  Tok kind = Tok::Literal;
  DateTok date = DateTok::Day;
  QString text;  // the pattern's own characters (literal text without quotes or backslash)
  QString am, pm;  // for AmPm: what is shown before and after noon
};

// Where the parts of a number section stand, worked out once per pattern.
struct NumberLayout {
  // With tokens.size() as the "absent" value, tests such as i > point are simply false when there
  // is no point, so the renderer needs no extra flag.
  size_t point = 0;  // index of the decimal point token, or tokens.size()
  size_t exp = 0;    // index of the exponent token, or tokens.size()
  size_t intCount = 0, fracCount = 0, expCount = 0;  // digit placeholders of each part
  // Example: "#0##" has four integer places and intMin 3, since the places to the right of the
  // first "0" count as well.
  size_t intMin = 0, expMin = 0;  // digits always shown: from the leftmost "0" on
  std::vector<bool> fracOptional;  // per fraction place: "#" (a trailing zero there is dropped)
  std::vector<char> commaRole;     // per token: 0 plain text, 1 thousands grouping, 2 divide by 1000
  bool grouping = false;
  // Each scaling comma takes 3 off the decimal exponent and each percent sign adds 2.
  int scaling = 0;
  int percents = 0;
};

struct Section {
  std::vector<Token> tokens;
  bool isDate = false;
  bool hasAmPm = false;
  NumberLayout layout;
};

bool IsDigitPlace(const Token& t) { return t.kind == Tok::Zero || t.kind == Tok::Hash; }

// Works in two passes: the first finds the point and the exponent, the second assigns each digit
// place to the integer, fraction or exponent part by its position relative to them. The token
// indexes stored here fit this one token list, so the tokens must not change afterwards.
NumberLayout AnalyzeNumber(const std::vector<Token>& toks) {
  NumberLayout l;
  const size_t n = toks.size();
  l.point = l.exp = n;
  bool seenDigit = false;
  for (size_t i = 0; i < n; ++i) {
    const Tok k = toks[i].kind;
    if (IsDigitPlace(toks[i])) seenDigit = true;
    else if (k == Tok::Point && l.point == n && l.exp == n) l.point = i;
    else if (k == Tok::Exp && l.exp == n && seenDigit) l.exp = i;  // "E+" before any digit is text
  }
  std::vector<size_t> intIdx;
  bool intZero = false, expZero = false;
  for (size_t i = 0; i < n; ++i) {
    if (toks[i].kind == Tok::Percent) ++l.percents;
    if (!IsDigitPlace(toks[i])) continue;
    const bool zero = toks[i].kind == Tok::Zero;
    // The exponent is tested before the point: a point is accepted only while no exponent has been
    // found, so an exponent place also lies to the right of the point and would otherwise be
    // counted as a fraction place.
    if (i > l.exp) {
      ++l.expCount;
      if (zero || expZero) ++l.expMin;
      expZero = expZero || zero;
    } else if (i > l.point) {
      ++l.fracCount;
      l.fracOptional.push_back(!zero);
    } else {
      ++l.intCount;
      if (zero || intZero) ++l.intMin;
      intZero = intZero || zero;
      intIdx.push_back(i);
    }
  }
  // Commas between integer places group thousands; commas right after the last one divide by
  // 1000 each ("#,##0," shows thousands); any other comma is plain text.
  l.commaRole.assign(n, 0);
  // Scaling commas must stand before the point or the exponent; in "0.0," the comma stays plain
  // text.
  const size_t intEnd = std::min(l.point, l.exp);
  if (!intIdx.empty()) {
    for (size_t i = intIdx.front() + 1; i < intIdx.back(); ++i)
      if (toks[i].kind == Tok::Comma) {
        l.commaRole[i] = 1;
        l.grouping = true;
      }
    // The run ends at the first token that is not a comma, so a literal between the last digit
    // place and a comma makes that comma plain text.
    for (size_t i = intIdx.back() + 1; i < intEnd && toks[i].kind == Tok::Comma; ++i) {
      l.commaRole[i] = 2;
      ++l.scaling;
    }
  } else if (l.point < n) {
    // Without integer places, commas directly in front of the point do the scaling: ",.00" shows
    // 1500 as 1.50. The index is lowered inside the test, so the loop can reach token 0 without
    // wrapping around.
    for (size_t i = l.point; i-- > 0 && toks[i].kind == Tok::Comma;) {
      l.commaRole[i] = 2;
      ++l.scaling;
    }
  }
  return l;
}

// By position the sections serve positive values, negative values, zero and Null. There is at
// least one even for an empty pattern, and FormatWithPattern relies on that when it reads the
// first without a check.
struct Pattern {
  std::vector<Section> sections;  // 1 to 4
};

bool AtCaseless(const QString& f, qsizetype i, QLatin1String word) {
  return f.size() - i >= word.size() && QStringView(f).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Joins neighbouring literal characters into one token. An empty text still creates a token when
// there is no literal to join, so a section holding just a pair of quotes counts as filled and
// shows nothing, while a truly empty section falls back to the first.
void AddLiteral(Section& s, QString text) {
  if (!s.tokens.empty() && s.tokens.back().kind == Tok::Literal) {
    s.tokens.back().text += text;
    return;
  }
  Token t;
  t.text = std::move(text);
  s.tokens.push_back(std::move(t));
}

// A single date token makes the whole section a date section; its digit places, points and commas
// are then written as text.
void AddDate(Section& s, DateTok d, QString text) {
  Token t;
  t.kind = Tok::Date;
  t.date = d;
  t.text = std::move(text);
  s.tokens.push_back(std::move(t));
  s.isDate = true;
}

// m and mm right after an hour token mean minutes ("hh:mm"); anywhere else they mean the month.
void ResolveMinutes(Section& s) {
  // Tokens that are not date parts are skipped, so the colon in "hh:mm" does not break the link to
  // the hour. Another date token does: in "h:mm m" the second group is the month, because the
  // minutes have already used up the hour.
  bool afterHour = false;
  for (Token& t : s.tokens) {
    if (t.kind != Tok::Date) continue;
    if (afterHour && t.date == DateTok::Month) t.date = DateTok::Minute;
    else if (afterHour && t.date == DateTok::Month2) t.date = DateTok::Minute2;
    afterHour = (t.date == DateTok::Hour || t.date == DateTok::Hour2);
  }
}

// Reads the pattern from left to right and cannot fail: a character with no meaning becomes
// literal text. Each branch moves i forward by at least one, which is what ends the loop.
Pattern Parse(const QString& f) {
  Pattern p;
  p.sections.emplace_back();
  const qsizetype n = f.size();
  qsizetype i = 0;
  while (i < n) {
    // Fetched anew on each turn, because adding a section may move the vector's elements and leave
    // an older reference dangling.
    Section& s = p.sections.back();
    const QChar c = f[i];
    const char16_t lc = c.toLower().unicode();
    if (c == QLatin1Char(';')) {
      if (p.sections.size() == 4) break;  // a fifth section has no meaning
      p.sections.emplace_back();
      ++i;
      continue;
    }
    if (c == QLatin1Char('"')) {
      // A quote that is never closed takes the rest of the pattern; i then becomes n + 1, which
      // the loop condition accepts as the end.
      qsizetype close = f.indexOf(QLatin1Char('"'), i + 1);
      if (close < 0) close = n;
      AddLiteral(s, f.mid(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (c == QLatin1Char('\\')) {
      // A backslash as the last character has nothing to protect and writes nothing.
      if (i + 1 < n) AddLiteral(s, QString(f[i + 1]));
      i += 2;
      continue;
    }
    auto simple = [&](Tok k) {
      Token t;
      t.kind = k;
      t.text = QString(c);
      s.tokens.push_back(std::move(t));
      ++i;
    };
    switch (lc) {
      case u'0': simple(Tok::Zero); continue;
      case u'#': simple(Tok::Hash); continue;
      case u'.': simple(Tok::Point); continue;
      case u',': simple(Tok::Comma); continue;
      case u'%': simple(Tok::Percent); continue;
      default: break;
    }
    // An "e" without a sign after it is not an exponent and falls through to the literal at the
    // bottom. The token text is exactly two characters, the letter and the sign, and RenderNumber
    // reads both by index.
    if (lc == u'e' && i + 1 < n && (f[i + 1] == QLatin1Char('+') || f[i + 1] == QLatin1Char('-'))) {
      Token t;
      t.kind = Tok::Exp;
      t.text = f.mid(i, 2);
      s.tokens.push_back(std::move(t));
      i += 2;
      continue;
    }
    // The markers are cut out of the pattern itself, so "am/pm" gives lower case and "AM/PM" upper
    // case, whereas "ampm" in any case gives capitals. The token is built here and not in AddDate
    // because it carries the two marker texts and must set hasAmPm.
    if (lc == u'a') {
      Token t;
      t.kind = Tok::Date;
      t.date = DateTok::AmPm;
      qsizetype len = 0;
      if (AtCaseless(f, i, QLatin1String("am/pm"))) {
        len = 5;
        t.am = f.mid(i, 2);
        t.pm = f.mid(i + 3, 2);
      } else if (AtCaseless(f, i, QLatin1String("a/p"))) {
        len = 3;
        t.am = f.mid(i, 1);
        t.pm = f.mid(i + 2, 1);
      } else if (AtCaseless(f, i, QLatin1String("ampm"))) {
        len = 4;
        t.am = QStringLiteral("AM");
        t.pm = QStringLiteral("PM");
      }
      if (len) {
        t.text = f.mid(i, len);
        s.tokens.push_back(std::move(t));
        s.isDate = true;
        s.hasAmPm = true;
        i += len;
        continue;
      }
      AddLiteral(s, QString(c));
      ++i;
      continue;
    }
    if (QStringLiteral("dmyhnswqct").contains(QChar(lc))) {
      // Counts the equal letters in a row, ignoring case. If the run is longer than the longest
      // token for that letter, the rest is read on the next turn: seven "d" give a long date
      // followed by a plain day number.
      qsizetype run = 1;
      while (i + run < n && f[i + run].toLower().unicode() == lc) ++run;
      qsizetype take = run;
      DateTok d = DateTok::Day;
      switch (lc) {
        case u'd': {
          take = std::min<qsizetype>(run, 6);
          static constexpr DateTok kDays[] = {DateTok::Day, DateTok::Day2, DateTok::DayAbbr,
                                              DateTok::DayName, DateTok::ShortDate, DateTok::LongDate};
          d = kDays[take - 1];
          break;
        }
        case u'm': {
          take = std::min<qsizetype>(run, 4);
          static constexpr DateTok kMonths[] = {DateTok::Month, DateTok::Month2, DateTok::MonthAbbr,
                                                DateTok::MonthName};
          d = kMonths[take - 1];
          break;
        }
        case u'y':
          // A run of three has no token of its own: "yyy" is read as "yy" and then "y", the
          // two-digit year followed by the day of the year.
          take = run >= 4 ? 4 : (run >= 2 ? 2 : 1);
          d = take == 4 ? DateTok::Year4 : (take == 2 ? DateTok::Year2 : DateTok::DayOfYear);
          break;
        case u'h': take = std::min<qsizetype>(run, 2); d = take == 2 ? DateTok::Hour2 : DateTok::Hour; break;
        case u'n': take = std::min<qsizetype>(run, 2); d = take == 2 ? DateTok::Minute2 : DateTok::Minute; break;
        case u's': take = std::min<qsizetype>(run, 2); d = take == 2 ? DateTok::Second2 : DateTok::Second; break;
        case u'w': take = std::min<qsizetype>(run, 2); d = take == 2 ? DateTok::Week : DateTok::Weekday; break;
        case u'q': take = 1; d = DateTok::Quarter; break;
        case u'c': take = 1; d = DateTok::General; break;
        case u't':
          if (run < 5) {  // only ttttt is a token
            // The whole short run is taken at once; the continue belongs to the outer while loop,
            // so the AddDate after the switch is skipped.
            AddLiteral(s, f.mid(i, run));
            i += run;
            continue;
          }
          take = 5;
          d = DateTok::LongTime;
          break;
        default: break;
      }
      AddDate(s, d, f.mid(i, take));
      i += take;
      continue;
    }
    AddLiteral(s, QString(c));
    ++i;
  }
  // Both steps need the finished token list of a section. Doing them here means that a cached
  // pattern carries its layout and rendering has nothing to analyze.
  for (Section& s : p.sections) {
    ResolveMinutes(s);
    s.layout = AnalyzeNumber(s.tokens);
  }
  return p;
}

// Patterns repeat row after row when SQL formats a column (often several columns in one query);
// a few parsed patterns per thread keep that cheap.
const Pattern& CachedPattern(const QString& f) {
  // Slots are refilled in a circle, whatever was used last. The returned reference points into a
  // slot, so a later miss on the same thread may replace its contents; use it at once and do not
  // keep it.
  constexpr size_t kSlots = 8;
  thread_local std::array<QString, kSlots> texts;
  thread_local std::array<Pattern, kSlots> patterns;
  thread_local std::array<bool, kSlots> used{};
  thread_local size_t next = 0;
  for (size_t i = 0; i < kSlots; ++i)
    if (used[i] && texts[i] == f) return patterns[i];
  const size_t slot = next;
  next = (next + 1) % kSlots;
  patterns[slot] = Parse(f);
  texts[slot] = f;
  used[slot] = true;
  return patterns[slot];
}

// ---------------------------------------------------------------------------------------------
// Decimal digits of a number: value = digits * 10^exp10, digits without leading or trailing zeros,
// empty for zero. Working in decimal makes rounding to the pattern's places exact.

struct Decimal {
  // Examples: 1250 is "125" with exp10 1, and 0.05 is "5" with exp10 -2. The exponent belongs to
  // the last digit, not the first.
  std::string digits;
  int exp10 = 0;
  bool IsZero() const { return digits.empty(); }
};

// Restores the form described above after digits were built or changed. Removing leading zeros
// leaves exp10 alone because it belongs to the last digit; each trailing zero removed raises it by
// one.
void Normalize(Decimal& d) {
  size_t lead = 0;
  while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
  d.digits.erase(0, lead);
  while (!d.digits.empty() && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exp10;
  }
  if (d.digits.empty()) d.exp10 = 0;
}

// |v| with the given number of significant digits (15 for doubles, 7 for singles, as VB keeps).
// Integral values below 2^63 keep every digit.
Decimal DecimalOf(double v, int significant) {
  Decimal d;
  const double a = std::fabs(v);
  // A value that is not finite comes out as zero here, so callers have to deal with it beforehand,
  // as FormatWithPattern does.
  if (a == 0.0 || !std::isfinite(a)) return d;
  char buf[64];
  // The limit lies just under 2^63, so the cast cannot overflow. Singles are kept out by the test
  // on significant: their whole numbers are cut to 7 digits too, and 123456789 stored as a single
  // gives 123456800.
  if (a < 9.2e18 && a == std::floor(a) && significant >= 15) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(a));
    d.digits.assign(buf, r.ptr);
    Normalize(d);
    return d;
  }
  // Scientific form has one digit before the point, hence the precision of significant - 1.
  // Limiting the digits removes binary noise: 0.1 + 0.2 becomes plain "3" with exp10 -1.
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, significant - 1);
  const std::string s(buf, r.ptr);
  const size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') d.digits.push_back(s[i]);
  // The printed exponent is that of the first digit; subtracting the number of digits after it
  // gives the exponent of the last.
  d.exp10 = std::stoi(s.substr(e + 1)) - (significant - 1);
  Normalize(d);
  return d;
}

// Rounds to `places` decimals, half away from zero (the digits are a magnitude).
void RoundTo(Decimal& d, int places) {
  // Nothing to do when the last digit already stands at or above the last place wanted.
  if (d.IsZero() || d.exp10 >= -places) return;
  const int drop = -places - d.exp10;
  const int len = static_cast<int>(d.digits.size());
  // Here even the first digit is at least two places below the last one kept, so the value rounds
  // to zero: 0.004 to one place. When drop equals len the first digit still decides, and 0.05 to
  // one place becomes 0.1.
  if (drop > len) {
    d = Decimal{};
    return;
  }
  // The first dropped digit alone decides. 1.005 is held as "1005", so two places give 1.01,
  // although the binary value lies slightly below 1.005.
  const bool up = d.digits[static_cast<size_t>(len - drop)] >= '5';
  d.digits.resize(static_cast<size_t>(len - drop));
  d.exp10 = -places;
  if (up) {
    // Carries through trailing nines: "99" turns into "00", and with no digit left to raise, a "1"
    // goes in front. So 9.99 to one place becomes 10.0, which Normalize shortens to "1" with exp10
    // 1.
    int i = static_cast<int>(d.digits.size()) - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) d.digits.insert(d.digits.begin(), '1');
    else ++d.digits[static_cast<size_t>(i)];
  }
  Normalize(d);
}

// Gives the digits before the point, and nothing at all for a value below 1, so that "#.00" shows
// .50; a leading zero comes from the intMin padding in RenderNumber.
std::string IntegerDigits(const Decimal& d) {
  if (d.IsZero()) return std::string();
  const int len = static_cast<int>(d.digits.size());
  if (d.exp10 >= 0) return d.digits + std::string(static_cast<size_t>(d.exp10), '0');
  if (len + d.exp10 <= 0) return std::string();
  return d.digits.substr(0, static_cast<size_t>(len + d.exp10));
}

// Returns exactly `places` characters, with the digit for 10^-1 at index 0: 12.05 with three
// places gives "050". Digits further down are cut off, not rounded, so RoundTo has to run first.
std::string FractionDigits(const Decimal& d, int places) {
  std::string f(static_cast<size_t>(places), '0');
  const int len = static_cast<int>(d.digits.size());
  for (int i = 0; i < len; ++i) {
    const int power = d.exp10 + (len - 1 - i);
    if (power < 0 && -power <= places) f[static_cast<size_t>(-power - 1)] = d.digits[static_cast<size_t>(i)];
  }
  return f;
}

// The decimal point and the thousands separator a number section writes: the program's fixed ones
// for Format, the session's (QLocale()) for FormatLocal.
struct NumberMarks {
  QString point = QStringLiteral(".");
  QString group = QStringLiteral(",");
};

// A static object, because RenderNumber and FormatWithPattern bind their default argument to it by
// reference.
const NumberMarks& MachineMarks() {
  static const NumberMarks marks;
  return marks;
}

// Puts in a plain comma whatever the locale; RenderNumber swaps it for the wanted separator while
// writing.
std::string Grouped(const std::string& digits) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Renders a number section for the magnitude `value`. shownZero tells whether every digit shown is
// zero, so that the caller can drop a minus sign in front of "0.00".
QString RenderNumber(const Section& s, Decimal value, bool* shownZero, const NumberMarks& marks = MachineMarks()) {
  const NumberLayout& l = s.layout;
  const auto& toks = s.tokens;
  const size_t n = toks.size();
  // Percent signs and scaling commas just move the exponent, so no digits are lost. This has to
  // come before rounding: 0.125 with "0%" becomes 12.5 and then 13%. Zero is left alone to keep
  // its exponent at 0.
  if (!value.IsZero()) value.exp10 += 2 * l.percents - 3 * l.scaling;

  const int places = static_cast<int>(l.fracCount);
  int exponent = 0;
  if (l.exp < n && !value.IsZero()) {
    // The number of integer places sets how many digits stand before the point: 12345 is 1.23E+04
    // with "0.00E+00" but 123.5E+2 with "##0.0E+0". With no integer place, one digit is still kept
    // there.
    const int width = std::max<int>(1, static_cast<int>(l.intCount));
    const int magnitude = static_cast<int>(value.digits.size()) - 1 + value.exp10;
    exponent = magnitude - (width - 1);
    Decimal m = value;
    m.exp10 -= exponent;
    RoundTo(m, places);
    if (static_cast<int>(IntegerDigits(m).size()) > width) {  // 9.99 rounded up to 10.0
      ++exponent;
      // Starts again from the unrounded value, so that it is not rounded twice.
      m = value;
      m.exp10 -= exponent;
      RoundTo(m, places);
    }
    value = std::move(m);
  } else {
    RoundTo(value, places);
  }
  *shownZero = value.IsZero();

  std::string intDigits = IntegerDigits(value);
  if (intDigits.size() < l.intMin) intDigits.insert(0, l.intMin - intDigits.size(), '0');
  // Grouping follows the zero padding so that the added zeros are grouped as well: 5 with "0,000"
  // shows 0,005.
  if (l.grouping) intDigits = Grouped(intDigits);
  const std::string frac = FractionDigits(value, places);
  // Drops zeros from the right while their place is "#": 1.5 with "0.0##" keeps one digit. All
  // places may go, as for 5 with "0.##", but the point itself is still written.
  size_t keep = frac.size();
  while (keep > 0 && l.fracOptional[keep - 1] && frac[keep - 1] == '0') --keep;
  std::string expDigits = std::to_string(std::abs(exponent));
  if (expDigits.size() < l.expMin) expDigits.insert(0, l.expMin - expDigits.size(), '0');

  // Integer digits go one per place from the right; the leftmost place takes all that remain.
  // Grouped digits all go to the leftmost place.
  const size_t perPlace = l.grouping ? 0 : 1;
  // The number of characters the leftmost place writes. For 12345 with "00-00" it is 2, and the
  // later places take one digit each, giving 123-45. With fewer digits than places it is 0; the
  // comparison comes first because the unsigned subtraction would wrap.
  const size_t rest = l.intCount > 0 && intDigits.size() > (l.intCount - 1) * perPlace
                          ? intDigits.size() - (l.intCount - 1) * perPlace
                          : 0;
  // Makes a view without copying; each is appended at once, while the string behind it is still
  // alive.
  auto latin = [](const std::string& str, size_t from, size_t len) {
    return QLatin1String(str.data() + from, static_cast<qsizetype>(len));
  };

  QString out;
  out.reserve(static_cast<qsizetype>(intDigits.size() + frac.size() + n + 8));
  size_t ii = 0, fi = 0, ei = 0;
  for (size_t i = 0; i < n; ++i) {
    const Token& t = toks[i];
    switch (t.kind) {
      case Tok::Zero:
      case Tok::Hash:
        if (i > l.exp) {
          // The first exponent place writes the whole exponent, padded to expMin, and the others
          // write nothing, so a longer exponent is never cut.
          if (ei++ == 0) out += latin(expDigits, 0, expDigits.size());
        } else if (i > l.point) {
          if (fi < keep) out += QLatin1Char(frac[fi]);
          ++fi;
        } else {
          if (ii == 0) {
            if (l.grouping && marks.group != QLatin1String(",")) {
              for (size_t k = 0; k < rest; ++k) {
                if (intDigits[k] == ',') out += marks.group;
                else out += QLatin1Char(intDigits[k]);
              }
            } else {
              out += latin(intDigits, 0, rest);
            }
          } else if (perPlace) {
            // Place ii (from the left) holds the digit (intCount - ii) from the right.
            const size_t fromRight = l.intCount - ii;
            if (intDigits.size() >= fromRight) out += QLatin1Char(intDigits[intDigits.size() - fromRight]);
          }
          ++ii;
        }
        break;
      case Tok::Point:
        if (i == l.point) {
          // With no integer place to carry them, the integer digits are written just before the
          // point: 12.5 with ".00" shows 12.50.
          if (l.intCount == 0) out += latin(intDigits, 0, intDigits.size());
          out += marks.point;
        } else {
          out += t.text;
        }
        break;
      case Tok::Comma:
        // Grouping and scaling commas have already had their effect on the digits or the value and
        // must not appear a second time.
        if (l.commaRole[i] == 0) out += t.text;
        break;
      case Tok::Exp:
        if (i == l.exp) {
          // The letter keeps the case used in the pattern. A minus is shown for both forms, a plus
          // just for "E+".
          out += t.text[0];
          if (exponent < 0) out += QLatin1Char('-');
          else if (t.text[1] == QLatin1Char('+')) out += QLatin1Char('+');
        } else {
          out += t.text;
        }
        break;
      default:
        out += t.text;
        break;
    }
  }
  return out;
}

// Digits of a non-negative number, at least `width` of them (QString::arg is too slow per row).
QString Digits(int v, int width = 1) {
  char buf[16];
  char* end = buf + sizeof buf;
  char* p = end;
  // Fills the buffer from its end. The body runs once before the test, so 0 gives "0" and not an
  // empty text.
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && p > buf);
  while (end - p < width && p > buf) *--p = '0';
  return QString::fromLatin1(p, end - p);
}

QString Pad2(int v) { return Digits(v, 2); }

QString IsoDate(const VbDateParts& p) {
  return Digits(p.year, 4) + QLatin1Char('-') + Pad2(p.month) + QLatin1Char('-') + Pad2(p.day);
}

// Gives text such as "Monday, January 1, 2024", with the fixed English names in any locale.
QString LongDate(const VbDateParts& p) {
  return QStringLiteral("%1, %2 %3, %4")
      .arg(VbWeekdayName(p.weekday, false), VbMonthName(p.month, false))
      .arg(p.day)
      .arg(p.year);
}

QString LongTime(const VbDateParts& p) {
  return Pad2(p.hour) + QLatin1Char(':') + Pad2(p.minute) + QLatin1Char(':') + Pad2(p.second);
}

// A date outside the supported range is shown as its plain number. Tokens that are not date parts
// are written as they stand, which is how the points in "dd.mm.yyyy" appear.
QString RenderDate(const Section& s, double ole, int firstDayOfWeek, int firstWeekOfYear) {
  const auto parts = SplitOleDate(ole);
  if (!parts) return FormatVbDouble(ole);
  const VbDateParts& p = *parts;
  int hour = p.hour;
  if (s.hasAmPm) {
    // An AM/PM token anywhere in the section switches its hour tokens to the 12-hour clock: 0 and
    // 12 show as 12, and 13 as 1. The AM/PM choice below uses the unchanged p.hour, since the
    // reduced one no longer tells morning from afternoon.
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  QString out;
  for (const Token& t : s.tokens) {
    if (t.kind != Tok::Date) {
      out += t.text;
      continue;
    }
    switch (t.date) {
      case DateTok::Day: out += Digits(p.day); break;
      case DateTok::Day2: out += Pad2(p.day); break;
      case DateTok::DayAbbr: out += VbWeekdayName(p.weekday, true); break;
      case DateTok::DayName: out += VbWeekdayName(p.weekday, false); break;
      case DateTok::ShortDate: out += IsoDate(p); break;
      case DateTok::LongDate: out += LongDate(p); break;
      case DateTok::Weekday: out += QString::number(VbWeekdayOf(p.weekday, firstDayOfWeek)); break;
      case DateTok::Week: out += QString::number(VbWeekOfYear(p, firstDayOfWeek, firstWeekOfYear)); break;
      case DateTok::Month: out += Digits(p.month); break;
      case DateTok::Month2: out += Pad2(p.month); break;
      case DateTok::MonthAbbr: out += VbMonthName(p.month, true); break;
      case DateTok::MonthName: out += VbMonthName(p.month, false); break;
      case DateTok::Quarter: out += QString::number((p.month - 1) / 3 + 1); break;
      case DateTok::DayOfYear: out += QString::number(p.dayOfYear); break;
      case DateTok::Year2: out += Pad2(p.year % 100); break;
      case DateTok::Year4: out += Digits(p.year); break;
      case DateTok::Hour: out += Digits(hour); break;
      case DateTok::Hour2: out += Pad2(hour); break;
      case DateTok::Minute: out += Digits(p.minute); break;
      case DateTok::Minute2: out += Pad2(p.minute); break;
      case DateTok::Second: out += Digits(p.second); break;
      case DateTok::Second2: out += Pad2(p.second); break;
      case DateTok::LongTime: out += LongTime(p); break;
      case DateTok::General: out += FormatGeneralDate(ole); break;
      case DateTok::AmPm: out += p.hour < 12 ? t.am : t.pm; break;
    }
  }
  return out;
}

// What Format makes of the value: a number (with the digits VB keeps for its kind), a date, or a
// text that no pattern applies to.
struct Subject {
  // Dates and numbers share one field, so a date pattern can be applied to a number and a number
  // pattern to a date without conversion.
  enum Kind { Number, Date, Text } kind = Number;
  double number = 0.0;  // the number, or the OLE date
  int significant = 15;
  QString text;
};

Subject SubjectOf(const Variant& v) {
  Subject s;
  switch (v.Type()) {
    case VarType::String: {
      const QString& t = *v.StringPtr();
      // Number comes before date, so a text that both parsers would accept counts as a number.
      if (auto d = ParseVbNumber(t)) {
        s.number = *d;
      } else if (auto ole = ParseDateText(t)) {
        s.kind = Subject::Date;
        s.number = *ole;
      } else {
        s.kind = Subject::Text;
        s.text = t;
      }
      return s;
    }
    case VarType::Date:
      s.kind = Subject::Date;
      s.number = v.OleValue();
      return s;
    case VarType::Single:
      s.number = v.ToDouble();
      // Seven digits hide what widening to double adds: 0.1 as a single is about 0.100000001 as a
      // double and would otherwise show that tail.
      s.significant = 7;
      return s;
    case VarType::Array:
    case VarType::Object:
    case VarType::Error:
      s.kind = Subject::Text;
      s.text = v.ToString();
      return s;
    default:
      s.number = v.ToDouble();
      return s;
  }
}

QString FormatWithPattern(const Subject& subj, const Pattern& p, int fdw, int fwy,
                          const NumberMarks& marks = MachineMarks()) {
  const Section& first = p.sections[0];
  // When the first section is a date, it serves every value and the other sections are ignored; a
  // negative number is an ordinary date before the base day.
  if (first.isDate) return RenderDate(first, subj.number, fdw, fwy);
  const double x = subj.number;
  if (!std::isfinite(x)) return FormatVbDouble(x);
  const Decimal mag = DecimalOf(x, subj.significant);
  const size_t count = p.sections.size();
  // A section that is absent or has no tokens is not used; the value then goes to the first
  // section.
  auto usable = [&](size_t i) { return i < count && !p.sections[i].tokens.empty(); };
  bool shownZero = false;
  // Zero is decided before rounding to the pattern's places: 0.001 with "0.00;-0.00;nil" shows
  // 0.00, not nil.
  if (mag.IsZero()) {
    const Section& s = usable(2) ? p.sections[2] : first;
    return s.isDate ? RenderDate(s, x, fdw, fwy) : RenderNumber(s, mag, &shownZero, marks);
  }
  if (x < 0) {
    if (usable(1)) {
      // The second section gets the magnitude and no automatic sign, so it has to bring its own
      // marking: "0;(0)" shows -5 as (5).
      const Section& s = p.sections[1];
      return s.isDate ? RenderDate(s, x, fdw, fwy) : RenderNumber(s, mag, &shownZero, marks);
    }
    const QString body = RenderNumber(first, mag, &shownZero, marks);
    // A value that rounds to zero shows no sign: "-0.00" would claim a negative amount.
    return shownZero ? body : QLatin1Char('-') + body;
  }
  return RenderNumber(first, mag, &shownZero, marks);
}

enum class Named {
  None, GeneralNumber, Currency, Fixed, Standard, Percent, Scientific, YesNo, TrueFalse, OnOff,
  GeneralDate, LongDate, MediumDate, ShortDate, LongTime, MediumTime, ShortTime,
};

Named NamedFormat(const QString& f) {
  static const std::array<std::pair<QLatin1String, Named>, 16> kNames = {{
      {QLatin1String("General Number"), Named::GeneralNumber},
      {QLatin1String("Currency"), Named::Currency},
      {QLatin1String("Fixed"), Named::Fixed},
      {QLatin1String("Standard"), Named::Standard},
      {QLatin1String("Percent"), Named::Percent},
      {QLatin1String("Scientific"), Named::Scientific},
      {QLatin1String("Yes/No"), Named::YesNo},
      {QLatin1String("True/False"), Named::TrueFalse},
      {QLatin1String("On/Off"), Named::OnOff},
      {QLatin1String("General Date"), Named::GeneralDate},
      {QLatin1String("Long Date"), Named::LongDate},
      {QLatin1String("Medium Date"), Named::MediumDate},
      {QLatin1String("Short Date"), Named::ShortDate},
      {QLatin1String("Long Time"), Named::LongTime},
      {QLatin1String("Medium Time"), Named::MediumTime},
      {QLatin1String("Short Time"), Named::ShortTime},
  }};
  // The shortest name has 5 characters and the longest 14, so most other patterns skip the loop. A
  // new name outside these lengths needs the bounds changed with it.
  if (f.size() < 5 || f.size() > 14) return Named::None;
  for (const auto& [name, kind] : kNames)
    if (f.size() == name.size() && f.compare(name, Qt::CaseInsensitive) == 0) return kind;
  return Named::None;
}

// The user pattern each named format stands for in the fixed locale.
QString NamedPattern(Named n) {
  switch (n) {
    // The second section shows negative amounts in parentheses, which also keeps FormatWithPattern
    // from adding a minus sign.
    case Named::Currency: return QStringLiteral("$#,##0.00;($#,##0.00)");
    case Named::Fixed: return QStringLiteral("0.00");
    case Named::Standard: return QStringLiteral("#,##0.00");
    case Named::Percent: return QStringLiteral("0.00%");
    case Named::Scientific: return QStringLiteral("0.00E+00");
    case Named::LongDate: return QStringLiteral("dddddd");
    case Named::MediumDate: return QStringLiteral("dd-mmm-yy");
    case Named::ShortDate: return QStringLiteral("ddddd");
    case Named::LongTime: return QStringLiteral("ttttt");
    case Named::MediumTime: return QStringLiteral("hh:mm AMPM");
    case Named::ShortTime: return QStringLiteral("hh:mm");
    // The names that end up here are answered directly in FormatWithMarks and have no pattern.
    default: return QString();
  }
}

// Values out of range, 0 included, fall back to 1: a week that starts on Sunday, and a first week
// that is the one holding 1 January.
int NormalFirstDay(int fdw) { return (fdw >= 1 && fdw <= 7) ? fdw : 1; }
int NormalFirstWeek(int fwy) { return (fwy >= 1 && fwy <= 3) ? fwy : 1; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Calendar helpers

double OleToLinear(double ole) {
  // In a negative OLE date the whole part counts days backwards while the fraction still counts
  // forward within the day, so -1.25 is 06:00 on day -1, or -0.75 on the linear scale. The negated
  // comparison also lets NaN through unchanged.
  if (!(ole < 0.0)) return ole;
  const double whole = std::trunc(ole);
  return whole + (whole - ole);
}

double LinearToOle(double linear) {
  // The inverse of OleToLinear: -0.75 has floor -1 and a day fraction of 0.25, which gives -1.25.
  const double day = std::floor(linear);
  if (day >= 0.0) return linear;
  return day - (linear - day);
}

std::optional<VbDateParts> SplitOleDate(double ole) {
  if (!std::isfinite(ole)) return std::nullopt;
  const double linear = OleToLinear(ole);
  if (linear < kFirstLinear || linear >= kEndLinear) return std::nullopt;
  // Rounds to whole seconds before splitting, so the carry reaches all parts: 0.999999 becomes
  // midnight of the next day and never shows 60 seconds.
  const qint64 totalSeconds = std::llround(linear * 86400.0);
  qint64 day = totalSeconds / 86400;
  qint64 secs = totalSeconds % 86400;
  // Division truncates toward zero, so times before the base day leave a negative remainder. For
  // -0.75 that is -64800 seconds on day 0, corrected to 21600 seconds, 06:00, on day -1.
  if (secs < 0) {
    secs += 86400;
    --day;
  }
  // Checked again because rounding can carry the last half second of year 9999 into the next day.
  if (day >= static_cast<qint64>(kEndLinear)) return std::nullopt;
  const QDate d = QDate::fromJulianDay(kBaseJulianDay + day);
  VbDateParts p;
  p.year = d.year();
  p.month = d.month();
  p.day = d.day();
  p.dayOfYear = d.dayOfYear();
  p.weekday = d.dayOfWeek() % 7 + 1;  // Qt counts Monday 1 ... Sunday 7
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  return p;
}

// Renumbers a weekday counted from Sunday as 1 so that firstDayOfWeek becomes 1: Sunday in a week
// that starts on Monday (2) is 7. Adding 7 keeps the remainder from going negative.
int VbWeekdayOf(int sundayBasedWeekday, int firstDayOfWeek) {
  return (sundayBasedWeekday - NormalFirstDay(firstDayOfWeek) + 7) % 7 + 1;
}

int VbWeekOfYear(const VbDateParts& parts, int firstDayOfWeek, int firstWeekOfYear) {
  const int fwy = NormalFirstWeek(firstWeekOfYear);
  auto weekOneStart = [&](int year) {
    const QDate jan1(year, 1, 1);
    const int pos = VbWeekdayOf(jan1.dayOfWeek() % 7 + 1, firstDayOfWeek);  // 1..7 within its week
    // Begins with the week that holds 1 January and moves on one week if the rule rejects it: 2
    // asks for at least four days in the new year, 3 for a full week. 1 January 2021 was a Friday,
    // position 5 in a Monday week, so rule 2 starts week one on 4 January.
    qint64 start = jan1.toJulianDay() - (pos - 1);
    // The week holding 1 January has 8 - pos days of the new year.
    if ((fwy == 2 && pos > 4) || (fwy == 3 && pos != 1)) start += 7;
    return start;
  };
  const qint64 jd = QDate(parts.year, parts.month, parts.day).toJulianDay();
  qint64 start = weekOneStart(parts.year);
  // Days before week one belong to the last week of the previous year: with the same settings, 1
  // January 2021 is in week 53.
  if (jd < start) start = weekOneStart(parts.year - 1);
  return static_cast<int>((jd - start) / 7 + 1);
}

QString VbMonthName(int month, bool abbreviate) {
  static const char* const kNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
  // A month outside 1 to 12 gives an empty text and never reaches the array. The short form is the
  // first three letters.
  if (month < 1 || month > 12) return QString();
  const QString full = QString::fromLatin1(kNames[month - 1]);
  return abbreviate ? full.left(3) : full;
}

QString VbWeekdayName(int weekday, bool abbreviate) {
  static const char* const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  if (weekday < 1 || weekday > 7) return QString();
  const QString full = QString::fromLatin1(kNames[weekday - 1]);
  return abbreviate ? full.left(3) : full;
}

// ---------------------------------------------------------------------------------------------
// Format

bool FormatHasNullSection(const QString& formatText) {
  // Named formats are ruled out first, since their names would otherwise be parsed as patterns. An
  // empty fourth section counts too: "0;;;" has one.
  if (formatText.isEmpty() || NamedFormat(formatText) != Named::None) return false;
  return CachedPattern(formatText).sections.size() >= 4;
}

namespace {

// Format with the given marks; local: a number without a pattern in the person's form.
QString FormatWithMarks(const Variant& value, const QString& formatText, int firstDayOfWeek, int firstWeekOfYear,
                        const NumberMarks& marks, bool local) {
  const int fdw = NormalFirstDay(firstDayOfWeek);
  const int fwy = NormalFirstWeek(firstWeekOfYear);
  // Null is settled before SubjectOf, which has no case of its own for it. The fourth section is
  // rendered with the value zero, so literal text appears as written and a "0" place shows 0.
  if (value.IsNull()) {
    if (!FormatHasNullSection(formatText)) return QString();
    bool shownZero = false;
    return RenderNumber(CachedPattern(formatText).sections[3], Decimal{}, &shownZero);
  }
  if (formatText.isEmpty())
    return (value.IsArray() || value.IsObject()) ? QString() : local ? LocalText(value) : value.ToString();

  const Subject subj = SubjectOf(value);
  // Text that is neither a number nor a date comes back unchanged, whatever the pattern or name.
  if (subj.kind == Subject::Text) return subj.text;

  const Named named = NamedFormat(formatText);
  switch (named) {
    case Named::None:
      return FormatWithPattern(subj, CachedPattern(formatText), fdw, fwy, marks);
    case Named::GeneralNumber:
      // Values that are numbers already use their own conversion to text. Dates and numeric texts
      // go through subj.number, so a date appears as its OLE number.
      if (value.IsNumber()) return local ? LocalText(value) : value.ToString();
      if (local)
        return subj.significant == 7 ? FormatVbSingleLocal(static_cast<float>(subj.number)) : FormatVbDoubleLocal(subj.number);
      return subj.significant == 7 ? FormatVbSingle(static_cast<float>(subj.number)) : FormatVbDouble(subj.number);
    case Named::YesNo:
      return subj.number != 0.0 ? QStringLiteral("Yes") : QStringLiteral("No");
    case Named::TrueFalse:
      return subj.number != 0.0 ? QStringLiteral("True") : QStringLiteral("False");
    case Named::OnOff:
      return subj.number != 0.0 ? QStringLiteral("On") : QStringLiteral("Off");
    case Named::GeneralDate:
      if (!SplitOleDate(subj.number)) return FormatVbDouble(subj.number);
      return FormatGeneralDate(subj.number);
    default: {
      // One slot for each value of Named, indexed by it, so both sizes must grow with the enum.
      // Each pattern is parsed once per thread on first use and never replaced, unlike the entries
      // of CachedPattern.
      static thread_local Pattern cache[17];
      static thread_local bool parsed[17] = {};
      const auto slot = static_cast<size_t>(named);
      if (!parsed[slot]) {
        cache[slot] = Parse(NamedPattern(named));
        parsed[slot] = true;
      }
      return FormatWithPattern(subj, cache[slot], fdw, fwy, marks);
    }
  }
}

}  // namespace

QString Format(const Variant& value, const QString& formatText, int firstDayOfWeek, int firstWeekOfYear) {
  return FormatWithMarks(value, formatText, firstDayOfWeek, firstWeekOfYear, MachineMarks(), false);
}

QString FormatLocal(const Variant& value, const QString& formatText, int firstDayOfWeek, int firstWeekOfYear) {
  // A default-constructed QLocale is the application's current default. It is read on each call,
  // so a change of the default locale takes effect at once.
  const QLocale locale;
  NumberMarks marks;
  marks.point = locale.decimalPoint();
  marks.group = locale.groupSeparator();
  return FormatWithMarks(value, formatText, firstDayOfWeek, firstWeekOfYear, marks, true);
}

}  // namespace tl
