// The one reader and writer of a number a person types or reads (PersonText.h).
#include <QLocale>

#include <cmath>

#include "shared/AppGlobals.h"
#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"

namespace tl {

namespace {

bool IsSpaceKind(QChar c) {
  return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2007);
}

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool AllDigits(QStringView s) {
  for (const QChar c : s)
    if (!IsAsciiDigit(c)) return false;
  return true;
}

// Splits "mantissa[eE][sign]digits" into its two parts; the exponent is empty when there is none.
// False for an "E" without digits after it.
bool SplitExponent(QStringView body, QStringView* mantissa, QStringView* exponent) {
  *mantissa = body;
  *exponent = QStringView();
  for (qsizetype i = 0; i < body.size(); ++i) {
    if (body[i] != QLatin1Char('e') && body[i] != QLatin1Char('E')) continue;
    QStringView e = body.mid(i + 1);
    if (!e.isEmpty() && (e.front() == QLatin1Char('+') || e.front() == QLatin1Char('-'))) e = e.mid(1);
    if (e.isEmpty() || !AllDigits(e)) return false;
    *mantissa = body.left(i);
    *exponent = body.mid(i + 1);
    return true;
  }
  return true;
}

// The mantissa in a form given by its decimal separator and its grouping separator (empty: no
// grouping; a space kind stands for every space kind). The plain digits with a point, or empty when
// the text is not in that form.
QString PlainMantissa(QStringView mantissa, const QString& decimal, const QString& group) {
  const bool spaceGroup = group.size() == 1 && IsSpaceKind(group.front());
  QString whole;
  QString fraction;
  bool seenPoint = false;
  bool grouped = false;
  int groupDigits = 0;  // digits since the last group separator
  int leadDigits = 0;   // digits before the first group separator
  for (qsizetype i = 0; i < mantissa.size(); ++i) {
    const QChar c = mantissa[i];
    if (IsAsciiDigit(c)) {
      (seenPoint ? fraction : whole).append(c);
      if (!seenPoint) {
        if (grouped) ++groupDigits;
        else ++leadDigits;
      }
      continue;
    }
    if (!seenPoint && mantissa.mid(i).startsWith(decimal)) {
      seenPoint = true;
      i += decimal.size() - 1;
      if (grouped && groupDigits != 3) return QString();
      continue;
    }
    const bool isGroup = !group.isEmpty() && (spaceGroup ? IsSpaceKind(c) : mantissa.mid(i).startsWith(group));
    if (!seenPoint && isGroup) {
      // A group separator follows one to three digits, not led by a zero ("0,125" is no 125),
      // then groups of exactly three.
      if (grouped ? groupDigits != 3 : (leadDigits < 1 || leadDigits > 3 || whole.front() == QLatin1Char('0')))
        return QString();
      grouped = true;
      groupDigits = 0;
      if (!spaceGroup) i += group.size() - 1;
      continue;
    }
    return QString();
  }
  if (grouped && !seenPoint && groupDigits != 3) return QString();
  if (whole.isEmpty() && fraction.isEmpty()) return QString();
  return (whole.isEmpty() ? QStringLiteral("0") : whole) +
         (fraction.isEmpty() ? QString() : QStringLiteral(".") + fraction);
}

std::optional<double> ReadPlain(const QString& sign, const QString& plain, QStringView exponent) {
  if (plain.isEmpty()) return std::nullopt;
  QString machine = sign + plain;
  if (!exponent.isEmpty()) machine += QStringLiteral("e") + exponent.toString();
  const std::optional<double> d = ReadMachineNumber(machine);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

QString TrimmedAllSpaces(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && (text[b].isSpace() || IsSpaceKind(text[b]))) ++b;
  while (e > b && (text[e - 1].isSpace() || IsSpaceKind(text[e - 1]))) --e;
  return text.mid(b, e - b);
}

bool TakeSign(QString* t, QString* sign) {
  if (t->isEmpty()) return false;
  const QChar c = t->front();
  if (c == QLatin1Char('-') || c == QChar(0x2212)) *sign = QStringLiteral("-");
  else if (c == QLatin1Char('+')) *sign = QString();
  else return false;
  *t = TrimmedAllSpaces(t->mid(1));
  return true;
}

// The separators a reader reads a person's number with, named as QLocale names them.
struct NumberSeparators {
  const QString& decimal;
  const QString& group;
  const QString& currency;
  const QString& decimalPoint() const { return decimal; }
  const QString& groupSeparator() const { return group; }
  const QString& currencySymbol() const { return currency; }
};

// A plain text of ASCII digits with an optional leading '-' and at most one one-character decimal
// separator ("1465", "-12,5", ",5", "7,"), read as the general form reads it (the same machine
// reader on the same digits); nullopt for any other text, which the general form reads. Most
// values of a column of numbers are such texts. Units are the text's code units (UTF-16 or UTF-8:
// every character such a text holds is one unit in both).
template <typename Unit>
std::optional<double> ReadPlainDigitUnits(const Unit* text, qsizetype n, char16_t point) {
  constexpr qsizetype kLongest = 40;  // can neither overflow nor underflow
  if (n == 0 || n > kLongest) return std::nullopt;
  char bytes[kLongest];
  bool seenPoint = false, anyDigit = false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = static_cast<char16_t>(text[i]);
    if (c >= u'0' && c <= u'9') {
      anyDigit = true;
      bytes[i] = static_cast<char>(c);
    } else if (c == point && !seenPoint) {
      seenPoint = true;
      bytes[i] = '.';
    } else if (c == u'-' && i == 0) {
      bytes[i] = '-';
    } else {
      return std::nullopt;
    }
  }
  if (!anyDigit) return std::nullopt;
  return ReadMachineNumber(bytes, bytes + n);
}

std::optional<double> ReadPlainDigits(const QString& text, const QString& decimal) {
  if (decimal.size() != 1) return std::nullopt;
  return ReadPlainDigitUnits(text.utf16(), text.size(), decimal.front().unicode());
}

// The session's form, and the machine form after it where machineToo and the session's form
// cannot read the text.
std::optional<double> ReadNumberText(const QString& text, bool machineToo, const NumberSeparators& locale) {
  if (const std::optional<double> plain = ReadPlainDigits(text, locale.decimal)) return plain;
  QString t = TrimmedAllSpaces(text);
  if (t.isEmpty()) return std::nullopt;
  QString sign;
  bool signed_ = TakeSign(&t, &sign);
  const QString currency = locale.currencySymbol();
  if (!currency.isEmpty()) {
    if (t.startsWith(currency)) t = TrimmedAllSpaces(t.mid(currency.size()));
    else if (t.endsWith(currency)) t = TrimmedAllSpaces(t.chopped(currency.size()));
  }
  if (!signed_) TakeSign(&t, &sign);  // "€-5", "-5 €"
  if (t.isEmpty()) return std::nullopt;

  QStringView mantissa, exponent;
  if (!SplitExponent(t, &mantissa, &exponent)) return std::nullopt;
  // A mantissa with an exponent is never grouped: German "1.465E+20" is the machine form's
  // 1.465E+20, never 1465E+20; English "1,465E+20" reads in neither form.
  const QString group = exponent.isEmpty() ? locale.groupSeparator() : QString();
  if (const std::optional<double> d = ReadPlain(sign, PlainMantissa(mantissa, locale.decimalPoint(), group), exponent))
    return d;
  if (!machineToo) return std::nullopt;
  // The machine form, where the session's cannot read the text.
  return ReadPlain(sign, PlainMantissa(mantissa, QStringLiteral("."), QString()), exponent);
}

}  // namespace

PersonNumberReader::PersonNumberReader() {
  const QLocale locale;
  decimal_ = locale.decimalPoint();
  group_ = locale.groupSeparator();
  currency_ = locale.currencySymbol();
}

PersonNumberReader::PersonNumberReader(const QString& decimal, const QString& group)
    : decimal_(decimal), group_(group), currency_(QLocale().currencySymbol()) {}

std::optional<double> PersonNumberReader::Read(const QString& text) const {
  return ReadNumberText(text, true, {decimal_, group_, currency_});
}

std::optional<double> PersonNumberReader::ReadSessionForm(const QString& text) const {
  return ReadNumberText(text, false, {decimal_, group_, currency_});
}

std::optional<double> PersonNumberReader::ReadPlainBytes(const char* utf8, int size) const {
  // A decimal separator beyond ASCII is more than one byte: such a text is no plain one here.
  if (decimal_.size() != 1 || decimal_.front().unicode() >= 0x80 || size < 0) return std::nullopt;
  return ReadPlainDigitUnits(reinterpret_cast<const unsigned char*>(utf8), size, decimal_.front().unicode());
}

std::optional<double> ReadPersonNumber(const QString& text) { return PersonNumberReader().Read(text); }

std::optional<double> ReadSessionFormNumber(const QString& text) { return PersonNumberReader().ReadSessionForm(text); }

QString PersonNumberRefusal(const QString& box, const QString& text) {
  return QStringLiteral("%1: \"%2\" is not a number. Type a number as %3 or %4.")
      .arg(box, text, PersonNumber(1234.5, -1, true), PersonNumber(1234.5, -1, false));
}

QString PersonCountRefusal(const QString& box, const QString& text) {
  return QStringLiteral("%1: \"%2\" is not a whole number. Type a whole number as %3 or %4.")
      .arg(box, text, PersonNumber(1234, 0, true), PersonNumber(1234, 0, false));
}

QString PersonNumber(double value, int decimals, bool grouped) {
  const QLocale locale;
  if (!std::isfinite(value)) return MachineNumber(value);
  QString machine = decimals < 0 ? MachineSignificant(value, 15) : QString::number(value, 'f', decimals);
  if (machine.contains(QLatin1Char('E')) || machine.contains(QLatin1Char('e'))) {
    machine.replace(QLatin1Char('.'), locale.decimalPoint());
    return machine;
  }
  QString sign;
  if (machine.startsWith(QLatin1Char('-'))) {
    machine = machine.mid(1);
    // "-0" and "-0.00" are 0 for a person
    bool zero = true;
    for (const QChar c : machine)
      if (c != QLatin1Char('0') && c != QLatin1Char('.')) zero = false;
    if (!zero) sign = locale.negativeSign();
  }
  const qsizetype point = machine.indexOf(QLatin1Char('.'));
  QString whole = point < 0 ? machine : machine.left(point);
  const QString fraction = point < 0 ? QString() : machine.mid(point + 1);
  if (grouped && whole.size() > 3) {
    const QString group = locale.groupSeparator();
    QString out;
    const qsizetype lead = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
    out = whole.left(lead);
    for (qsizetype i = lead; i < whole.size(); i += 3) out += group + whole.mid(i, 3);
    whole = out;
  }
  return sign + whole + (fraction.isEmpty() ? QString() : locale.decimalPoint() + fraction);
}

QString ProcessingRowText(double row, double total) {
  QString text = GetMessageText(848, QStringLiteral("Processing Row ")) + PersonNumber(row, 0);
  if (total >= 0) text += GetMessageText(992, QStringLiteral(" of ")) + PersonNumber(total, 0);
  return text;
}

}  // namespace tl
