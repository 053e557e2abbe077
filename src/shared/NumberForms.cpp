// The rule that chooses the form of number texts (NumberForms.h).
#include "shared/NumberForms.h"

#include <QLocale>

#include "shared/MachineNumbers.h"

namespace tl {

QString FileNumberFormWord(FileNumberForm form) {
  return form == FileNumberForm::Comma ? QStringLiteral("Comma") : QStringLiteral("Point");
}

std::optional<FileNumberForm> FileNumberFormOfWord(const QString& word) {
  const QString w = word.trimmed();
  if (w.compare(QLatin1String("Comma"), Qt::CaseInsensitive) == 0) return FileNumberForm::Comma;
  if (w.compare(QLatin1String("Point"), Qt::CaseInsensitive) == 0) return FileNumberForm::Point;
  return std::nullopt;
}

std::vector<ColumnNumberChoice> FileNumberForms(const std::vector<NumberFormTally>& columns, bool commaOnTie) {
  NumberFormTally file;
  for (const NumberFormTally& c : columns) file.Merge(c);
  std::vector<ColumnNumberChoice> out;
  out.reserve(columns.size());
  const bool commaOnly = file.firstOnly > 0 && file.secondOnly == 0;
  const bool pointOnly = file.secondOnly > 0 && file.firstOnly == 0;
  for (const NumberFormTally& c : columns) {
    if (commaOnly) out.push_back(ColumnNumberChoice::Comma);
    else if (pointOnly) out.push_back(ColumnNumberChoice::Point);
    else if (c.Decides()) {
      const bool comma = c.firstOnly == c.secondOnly ? commaOnTie : c.FirstChosen();
      out.push_back(comma ? ColumnNumberChoice::Comma : ColumnNumberChoice::Point);
    } else if (c.Undecided()) {
      out.push_back(ColumnNumberChoice::Undecided);
    } else {
      out.push_back(ColumnNumberChoice::Either);
    }
  }
  return out;
}

bool CommaSession() { return QLocale().decimalPoint() != QLatin1String("."); }

FileNumberReader::FileNumberReader()
    : comma_(QStringLiteral(","), QStringLiteral(".")), point_(QStringLiteral("."), QStringLiteral(",")) {}

namespace {

// Significant digits of digits with the decimal separator at `point` (n: none; any other
// separator is skipped): leading zeros and a fraction's trailing zeros do not count.
int SignificantDigits(const char* b, int n, int point) {
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i) {
    if (b[i] >= '1' && b[i] <= '9') {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return 0;
  // Zeros of the whole part after the last non-zero digit count.
  if (last < point) last = point - 1;
  int count = 0;
  for (int i = first; i <= last; ++i)
    if (b[i] >= '0' && b[i] <= '9') ++count;
  return count;
}

constexpr int kLongestNumberText = 64;

// The shape of a text: digits with at most one separator and an optional leading "-" (plain), or
// something the person's reader must look at (groups, a currency sign, spaces), or no number.
struct TextShape {
  enum Kind { NoNumber, Plain, General } kind = NoNumber;
  int start = 0;        // after the sign
  int separator = -1;   // the one separator's position (plain)
  int digits = 0;
};

TextShape ShapeOf(const char* s, int n) {
  TextShape t;
  if (!s || n <= 0 || n > kLongestNumberText) return t;
  t.start = s[0] == '-' ? 1 : 0;
  int separators = 0;
  bool currency = false, spaced = false, innerMinus = false;
  for (int k = t.start; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[k]);
    if (c >= '0' && c <= '9') {
      ++t.digits;
    } else if (c == '.' || c == ',') {
      ++separators;
      t.separator = k;
    } else if (c >= 0x80 || c == '$') {
      currency = true;  // a currency sign, or a space of a group beyond ASCII
    } else if (c == ' ') {
      spaced = true;
    } else if (c == '-') {
      innerMinus = true;
    } else {
      return t;  // a letter (an exponent too), "+", any other mark
    }
  }
  if (t.digits == 0 || (innerMinus && !currency)) return t;
  t.kind = separators <= 1 && !currency && !spaced ? TextShape::Plain : TextShape::General;
  return t;
}

// Whether a plain text reads in the form whose decimal separator is dec, as written plainly.
bool PlainReads(const char* s, int n, const TextShape& t, char dec) {
  const int wholeEnd = t.separator >= 0 ? t.separator : n;
  const int whole = wholeEnd - t.start;
  if (whole > 1 && s[t.start] == '0') return false;  // "007" keeps its zeros as text
  if (t.separator < 0) return SignificantDigits(s, n, n) <= 15;
  if (s[t.separator] == dec)  // a digit on each side of the decimal separator
    return whole >= 1 && t.separator != n - 1 && SignificantDigits(s, n, t.separator) <= 15;
  // A group separator follows one to three digits not led by a zero, then exactly three.
  return whole >= 1 && whole <= 3 && s[t.start] != '0' && n - t.separator - 1 == 3;
}

// The general text's plain-writing rules: no leading zero before the whole part, at most 15
// significant digits (trailing zeros of a fraction counted: a text that long stays text).
bool GeneralWrittenPlainly(const char* s, int n, const TextShape& t) {
  int firstDigit = 0;
  while (firstDigit < n && !(s[firstDigit] >= '0' && s[firstDigit] <= '9')) ++firstDigit;
  if (firstDigit + 1 < n && s[firstDigit] == '0' && s[firstDigit + 1] >= '0' && s[firstDigit + 1] <= '9') return false;
  if (t.digits <= 15) return true;
  int significant = 0;
  bool started = false;
  for (int k = 0; k < n; ++k) {
    if (s[k] < '0' || s[k] > '9') continue;
    if (s[k] != '0') started = true;
    if (started) ++significant;
  }
  return significant <= 15;
}

}  // namespace

std::optional<double> FileNumberReader::Read(FileNumberForm form, const char* s, int n) const {
  const TextShape t = ShapeOf(s, n);
  if (t.kind == TextShape::NoNumber) return std::nullopt;
  const char dec = form == FileNumberForm::Comma ? ',' : '.';
  if (t.kind == TextShape::Plain) {
    if (!PlainReads(s, n, t, dec)) return std::nullopt;
    char buf[kLongestNumberText];
    int m = 0;
    for (int k = 0; k < n; ++k) {
      if (k != t.separator) buf[m++] = s[k];
      else if (s[k] == dec) buf[m++] = '.';
    }
    return ReadMachineNumber(buf, buf + m);
  }
  // Groups, a currency sign or spaces: the person's reader in that form.
  if (!GeneralWrittenPlainly(s, n, t)) return std::nullopt;
  return (form == FileNumberForm::Comma ? comma_ : point_).ReadSessionForm(QString::fromUtf8(s, n));
}

FileNumberReader::Forms FileNumberReader::FormsOf(const char* s, int n) const {
  const TextShape t = ShapeOf(s, n);
  if (t.kind == TextShape::NoNumber) return {};
  if (t.kind == TextShape::Plain) {
    Forms f;
    f.comma = PlainReads(s, n, t, ',');
    f.point = PlainReads(s, n, t, '.');
    // Both read a text with a separator to different numbers (one reads it as a group, the other
    // as the decimal separator: 1000 or more against less than 1000); none without one.
    f.twoWays = f.comma && f.point && t.separator >= 0;
    return f;
  }
  const std::optional<double> comma = Read(FileNumberForm::Comma, s, n);
  const std::optional<double> point = Read(FileNumberForm::Point, s, n);
  return {comma.has_value(), point.has_value(), comma && point && *comma != *point};
}

}  // namespace tl
