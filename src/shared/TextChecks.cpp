#include "shared/TextChecks.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tl {

namespace {

bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

template <typename Pred>
bool AllChars(const QString& text, Pred pred) {
  return std::all_of(text.cbegin(), text.cend(), pred);
}

template <typename Pred>
QString KeepIf(const QString& text, Pred pred) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (pred(c)) out += c;
  return out;
}

// The range of VB dates (100-01-01 to 9999-12-31 23:59:59); numbers outside it are no date.
// The upper end is exclusive and stops short of what would round to the year 10000.
constexpr double kMinOleDate = -657434.0;
constexpr double kMaxOleDate = 2958465.0 + 86399.5 / 86400.0;

std::optional<double> InDateRange(std::optional<double> d) {
  if (!d || !(*d >= kMinOleDate && *d < kMaxOleDate)) return std::nullopt;
  return d;
}

// Day and time of an OLE date, rounded to the second as VB rounds a date for display, so that
// 23:59:59.9996 shows as the next midnight. Built from QDate and QTime apart: a local QDateTime
// would shift a wall-clock time that falls in a daylight-saving gap.
struct DayAndTime {
  QDate day;
  QTime time;
};

DayAndTime SplitOleDayAndTime(double ole) {
  const double whole = std::trunc(ole);
  qint64 days = static_cast<qint64>(whole);
  qint64 secs = std::llround(std::fabs(ole - whole) * 86400.0);
  if (secs >= 86400) {
    // Before 1899-12-30 the fraction still counts forward from midnight of the day, so the
    // rounded-up midnight is the following day whatever the sign.
    secs -= 86400;
    days += 1;
  }
  return {QDate(1899, 12, 30).addDays(days), QTime(0, 0).addSecs(static_cast<int>(secs))};
}

QString TwoDigitText(int v) { return QString::number(v).rightJustified(2, u'0'); }

QString Ymd(double ole, const QString& sep) {
  const QDate d = SplitOleDayAndTime(ole).day;
  return QString::number(d.year()).rightJustified(4, u'0') + sep + TwoDigitText(d.month()) + sep +
         TwoDigitText(d.day());
}

// A value that is a date in the strict sense: a Date kind or a text that reads as a date.
std::optional<double> StrictDate(const Variant& v) {
  if (!v.IsDateLike()) return std::nullopt;
  return InDateRange(v.TryOleDate());
}

}  // namespace

QString LegalFileName(const QString& text) {
  static const QString kKept = QStringLiteral(" _();=+,'-");
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (IsAsciiLetter(c) || IsAsciiDigit(c) || kKept.contains(c))
      out += c;
    else if (c == u'"')
      out += u'\'';
    else
      out += u'_';
  }
  // One pass on purpose: stored folder names were made this way, so "___" must stay "__".
  return out.replace(QStringLiteral("__"), QStringLiteral("_"));
}

bool IsLegalFileName(const QString& text) {
  return AllChars(text, [](QChar c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u' ' || c == u'_' || c == u'(' || c == u')' ||
           c == u'-';
  });
}

bool IsWordText(const QString& text) {
  return AllChars(text,
                  [](QChar c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'_' || c == u'-'; });
}

bool IsTextFile(const QString& path) {
  constexpr qsizetype kMaxLine = 32767;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Only the first line matters; stop reading once it is known to be too long.
  const QByteArray head = f.read(kMaxLine + 1);
  if (head.isEmpty()) return false;  // no line at all (empty file or read error)
  qsizetype end = 0;
  while (end < head.size() && head.at(end) != '\r' && head.at(end) != '\n') ++end;
  if (end > kMaxLine) return false;
  for (qsizetype i = 0; i < end; ++i) {
    const auto b = static_cast<unsigned char>(head.at(i));
    if (b >= 128 || (b < 32 && b != 9)) return false;
  }
  return true;
}

bool IsNonZero(const Variant& value) {
  const auto c = Compare(value, Variant(0));
  return !(c && *c == 0);
}

bool IsNumericText(const QString& text) {
  return AllChars(text, [](QChar c) { return IsAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.'; });
}

QString FormatIsoDateTime(const Variant& date) {
  const auto d = InDateRange(date.TryOleDate());
  if (!d) return QString();
  return Ymd(*d, QStringLiteral("-")) + u' ' + SplitOleDayAndTime(*d).time.toString(QStringLiteral("HH:mm:ss"));
}

Variant FormatIsoDate(const Variant& date) {
  const auto d = StrictDate(date);
  if (!d) return Variant();
  return Variant(Ymd(*d, QStringLiteral("-")));
}

QString FormatDateYmd(const Variant& date) {
  const auto d = StrictDate(date);
  if (!d) return QStringLiteral("19700101");
  return Ymd(*d, QString());
}

QString ProperCase(const QString& text) {
  QStringList words = text.split(u' ');
  for (QString& w : words) {
    if (w.isEmpty()) continue;
    w = w.left(1).toUpper() + w.mid(1).toLower();
  }
  QString joined = words.join(u' ');
  qsizetype b = 0, e = joined.size();
  while (b < e && joined.at(b) == u' ') ++b;
  while (e > b && joined.at(e - 1) == u' ') --e;
  return joined.mid(b, e - b);
}

QString KeepPrintable(const QString& text) {
  return KeepIf(text, [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 126; });
}

QString KeepAlphanumeric(const QString& text) {
  return KeepIf(text, [](QChar c) { return IsAsciiLetter(c) || IsAsciiDigit(c); });
}

QString KeepDigits(const QString& text) { return KeepIf(text, IsAsciiDigit); }

Variant DateOrNow(const Variant& value) {
  if (const auto d = InDateRange(value.TryOleDate())) return Variant::Date(*d);
  return Variant::Date(OleDateFromDateTime(QDateTime::currentDateTime()));
}

int32_t MaxLong(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t MinLong(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace tl
