#include "shared/DateOrder.h"

#include "shared/PlatformServices.h"
#include "shared/Variant.h"
#include "shared/VbFormat.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace tl {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..maxDigits digits at s[i], moving i past them.
bool ReadNumber(std::string_view s, size_t& i, size_t minDigits, size_t maxDigits, int& value) {
  const size_t start = i;
  value = 0;
  while (i < s.size() && IsDigit(s[i]) && i - start < maxDigits) value = value * 10 + (s[i++] - '0');
  return i - start >= minDigits && (i >= s.size() || !IsDigit(s[i]));
}

// [h]h:mm[:ss] to the end of s, as seconds after midnight.
bool ReadTimeOfDay(std::string_view s, size_t i, bool twoDigitHour, int& seconds) {
  int h = 0, m = 0, sec = 0;
  if (!ReadNumber(s, i, twoDigitHour ? 2 : 1, 2, h) || i >= s.size() || s[i++] != ':') return false;
  if (!ReadNumber(s, i, 2, 2, m)) return false;
  if (i < s.size()) {
    if (s[i++] != ':' || !ReadNumber(s, i, 2, 2, sec) || i != s.size()) return false;
  }
  if (h > 23 || m > 59 || sec > 59) return false;
  seconds = h * 3600 + m * 60 + sec;
  return true;
}

bool MakeOle(int year, int month, int day, int seconds, double& ole) {
  if (year < 100) return false;
  const QDate date(year, month, day);
  if (!date.isValid()) return false;
  static const qint64 base = QDate(1899, 12, 30).toJulianDay();
  const double days = static_cast<double>(date.toJulianDay() - base);
  const double fraction = seconds / 86400.0;
  // Before 1899-12-30 an OLE date counts the time of day away from zero.
  ole = days < 0 ? days - fraction : days + fraction;
  return true;
}

// yyyy-mm-dd, optionally followed by " h:mm[:ss]" or "Th:mm[:ss]" (the hour of one or two digits).
bool ReadIso(std::string_view s, double& ole) {
  if (s.size() != 10 && (s.size() < 15 || s.size() > 19)) return false;
  size_t i = 0;
  int y = 0, mo = 0, d = 0, seconds = 0;
  if (!ReadNumber(s, i, 4, 4, y) || s[i++] != '-') return false;
  if (!ReadNumber(s, i, 2, 2, mo) || s[i++] != '-') return false;
  if (!ReadNumber(s, i, 2, 2, d)) return false;
  if (i < s.size() && ((s[i] != ' ' && s[i] != 'T') || !ReadTimeOfDay(s, i + 1, false, seconds))) return false;
  return MakeOle(y, mo, d, seconds, ole);
}

// The separator of the session's own short date where its year has two digits ("dd.mm.yy": '.');
// 0 where the session writes four digits or orders the year first.
char TwoDigitYearSeparator() {
  const QString& pattern = ShortDateFormat;
  if (DateOrderOfPattern(pattern) == DateOrder::YearFirst) return 0;
  char separator = 0;
  qsizetype years = 0;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i).toLower();
    if (c == QLatin1Char('\\')) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('y')) ++years;
    else if (!separator && (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.'))) separator = c.toLatin1();
  }
  return years == 2 ? separator : 0;
}

// Three numbers in the given order with one separator, then an optional " h:mm[:ss]". The year
// has four digits, or with twoDigitYears two in the session's own short form (its order and
// separator): 00-29 are 2000-2029, 30-99 are 1930-1999.
bool ReadOrdered(std::string_view s, DateOrder order, double& ole, bool twoDigitYears) {
  // The widths of the three numbers: the year has four digits (or two), day and month one or two.
  const bool yearFirst = order == DateOrder::YearFirst;
  std::array<int, 3> n{};
  size_t i = 0;
  char separator = 0;
  for (size_t k = 0; k < 3; ++k) {
    const bool isYear = yearFirst ? k == 0 : k == 2;
    if (isYear && !yearFirst && twoDigitYears) {
      const size_t start = i;
      if (!ReadNumber(s, i, 2, 4, n[k])) return false;
      if (i - start == 3) return false;
      if (i - start == 2) {
        if (order != UserDateOrder() || separator != TwoDigitYearSeparator()) return false;
        n[k] += n[k] < 30 ? 2000 : 1900;
      }
      break;
    }
    if (!ReadNumber(s, i, isYear ? 4 : 1, isYear ? 4 : 2, n[k])) return false;
    if (k == 2) break;
    if (i >= s.size()) return false;
    const char c = s[i++];
    if (c != '/' && c != '-' && c != '.') return false;
    if (k == 0) separator = c;
    else if (c != separator) return false;
  }
  int seconds = 0;
  if (i < s.size() && (s[i] != ' ' || !ReadTimeOfDay(s, i + 1, false, seconds))) return false;
  switch (order) {
    case DateOrder::DayFirst: return MakeOle(n[2], n[1], n[0], seconds, ole);
    case DateOrder::MonthFirst: return MakeOle(n[2], n[0], n[1], seconds, ole);
    case DateOrder::YearFirst: return MakeOle(n[0], n[1], n[2], seconds, ole);
  }
  return false;
}

// The locale's short time with the seconds after its minutes.
QString UserTimeFormat() {
  QString timeFormat = QLocale().timeFormat(QLocale::ShortFormat);
  if (!timeFormat.contains(QLatin1Char('s'))) timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
  return timeFormat;
}

// A blank as a person types it: the no-break spaces some locales put between a time and its AM/PM
// come from the keyboard as a plain blank.
QString PlainBlanks(QString text) {
  text.replace(QChar(0x202F), QLatin1Char(' '));
  text.replace(QChar(0x00A0), QLatin1Char(' '));
  return text;
}

// A time of day in the user's form (with or without seconds) or on the 24-hour clock, as seconds
// after midnight.
bool ReadPersonTime(const QString& text, int& seconds) {
  if (text.isEmpty() || !text.front().isDigit()) return false;
  const QLocale locale;
  const QString typed = PlainBlanks(text);
  const QString formats[] = {UserTimeFormat(), locale.timeFormat(QLocale::ShortFormat), QStringLiteral("H:mm:ss"),
                             QStringLiteral("H:mm")};
  for (const QString& format : formats) {
    const QTime time = locale.toTime(typed, PlainBlanks(format));
    if (time.isValid()) {
      seconds = time.msecsSinceStartOfDay() / 1000;
      return true;
    }
  }
  return false;
}

}  // namespace

DateOrder DateOrderOfPattern(const QString& pattern) {
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i).toLower();
    if (c == QLatin1Char('\\')) {
      ++i;  // an escaped literal
      continue;
    }
    if (c == QLatin1Char('d')) return DateOrder::DayFirst;
    if (c == QLatin1Char('m')) return DateOrder::MonthFirst;
    if (c == QLatin1Char('y')) return DateOrder::YearFirst;
  }
  return DateOrder::YearFirst;
}

DateOrder UserDateOrder() { return DateOrderOfPattern(ShortDateFormat); }

QString UserDatePattern() {
  QString out;
  const QString& pattern = ShortDateFormat;
  const auto n = pattern.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = pattern.at(i);
    if (c == QLatin1Char('\\') && i + 1 < n) {
      out += c;
      out += pattern.at(++i);
    } else if (c == QLatin1Char('y')) {
      while (i + 1 < n && pattern.at(i + 1) == QLatin1Char('y')) ++i;
      out += QStringLiteral("yyyy");
    } else {
      out += c;
    }
  }
  return out;
}

QString UserDateText(double ole) {
  const double day = std::floor(ole);
  QString text = Format(Variant::Date(day), UserDatePattern());
  if (ole == day) return text;
  return text + QLatin1Char(' ') + QLocale().toString(DateTimeFromOleDate(ole).time(), UserTimeFormat());
}

QString PersonDateText(double ole) {
  const QDateTime at = DateTimeFromOleDate(ole);
  if (!at.isValid()) return QString();
  const QTime time = at.time();
  const bool hasTime = time.hour() != 0 || time.minute() != 0 || time.second() != 0;
  // The day as DateTimeFromOleDate reads it: before 1899-12-30 the time counts away from zero, and
  // a time that rounds up to midnight belongs to the next day.
  const qint64 day = QDate(1899, 12, 30).daysTo(at.date());
  const QString timeText = QLocale().toString(time, UserTimeFormat());
  if (day == 0 && std::trunc(ole) == 0.0) return timeText;
  const QString dateText = Format(Variant::Date(static_cast<double>(day)), UserDatePattern());
  return hasTime ? dateText + QLatin1Char(' ') + timeText : dateText;
}

bool ReadPersonDate(QStringView text, double& ole) {
  const QString t = text.toString().trimmed();
  if (t.isEmpty()) return false;
  const DateOrder order = UserDateOrder();
  if (ReadDateValue(QStringView(t), order, ole)) return true;
  int seconds = 0;
  if (ReadPersonTime(t, seconds)) {
    ole = seconds / 86400.0;
    return true;
  }
  // The date, one blank, the time in the user's form.
  const qsizetype blank = t.indexOf(QLatin1Char(' '));
  double day = 0;
  if (blank < 0 || !ReadDateValue(QStringView(t).left(blank), order, day)) return false;
  if (!ReadPersonTime(t.mid(blank + 1).trimmed(), seconds)) return false;
  const double fraction = seconds / 86400.0;
  ole = day < 0 ? day - fraction : day + fraction;
  return true;
}

DateOrder OtherDateOrder(DateOrder order) {
  switch (order) {
    case DateOrder::DayFirst: return DateOrder::MonthFirst;
    case DateOrder::MonthFirst: return DateOrder::DayFirst;
    case DateOrder::YearFirst: break;
  }
  return DateOrder::YearFirst;
}

bool ReadDateValue(std::string_view text, DateOrder order, double& ole) {
  if (text.empty() || text.size() > 32) return false;
  return ReadIso(text, ole) || ReadOrdered(text, order, ole, false);
}

bool ReadFileDateValue(std::string_view text, DateOrder order, double& ole) {
  if (text.empty() || text.size() > 32) return false;
  return ReadIso(text, ole) || ReadOrdered(text, order, ole, true);
}

bool ReadDateValue(QStringView text, DateOrder order, double& ole) {
  // Dates are ASCII; anything else is no date.
  if (text.isEmpty() || text.size() > 32) return false;
  char bytes[32];
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c > 0x7F) return false;
    bytes[i] = static_cast<char>(c);
  }
  return ReadDateValue(std::string_view(bytes, static_cast<size_t>(text.size())), order, ole);
}

bool ReadStoredDateValue(std::string_view text, DateOrder order, double& ole) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  // A number is a day number or nothing: never a date text as well.
  const char first = text.front();
  if (IsDigit(first) || first == '-' || first == '+' || first == '.') {
    std::string_view digits = text;
    if (first == '+') digits.remove_prefix(1);
    double d = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (end == digits.data() + digits.size() && (ec == std::errc() || ec == std::errc::result_out_of_range)) {
      // CDate's range: the years 100 to 9999.
      if (ec != std::errc() || !(d >= -657434.0 && d < 2958466.0)) return false;
      ole = d;
      return true;
    }
  }
  return ReadDateValue(text, order, ole);
}

ColumnDateReader::ColumnDateReader() : ColumnDateReader(UserDateOrder()) {}

ColumnDateReader::ColumnDateReader(DateOrder userOrder) : userOrder_(userOrder) {}

void ColumnDateReader::Add(std::string_view value) {
  if (value.empty() || !StillPossible()) return;
  any_ = true;
  double ole = 0;
  if (user_ && !Read(value, userOrder_, ole)) user_ = false;
  if (other_ && !Read(value, OtherDateOrder(userOrder_), ole)) other_ = false;
}

bool ColumnDateReader::Read(std::string_view value, DateOrder order, double& ole) const {
  if (dayNumbers_) return ReadStoredDateValue(value, order, ole);
  return fileDates_ ? ReadFileDateValue(value, order, ole) : ReadDateValue(value, order, ole);
}

ColumnDateReader ColumnDateReader::ForFiles() {
  ColumnDateReader r;
  r.fileDates_ = true;
  return r;
}

void ColumnDateReader::Add(QStringView value) {
  if (value.isEmpty() || !StillPossible()) return;
  any_ = true;
  double ole = 0;
  if (user_ && !ReadDateValue(value, userOrder_, ole)) user_ = false;
  if (other_ && !ReadDateValue(value, OtherDateOrder(userOrder_), ole)) other_ = false;
}

}  // namespace tl
