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

// Significant digits of plain digits with at most one '.' (leading zeros and a fraction's
// trailing zeros do not count).
int SignificantDigits(const char* b, int n) {
  int first = -1, last = -1;
  int point = n;
  for (int i = 0; i < n; ++i) {
    if (b[i] == '.') {
      point = i;
      continue;
    }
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
    if (b[i] != '.') ++count;
  return count;
}

}  // namespace

std::optional<double> FileNumberReader::Read(FileNumberForm form, const char* s, int n) const {
  constexpr int kLongest = 64;
  if (!s || n <= 0 || n > kLongest) return std::nullopt;
  const char dec = form == FileNumberForm::Comma ? ',' : '.';
  const int start = s[0] == '-' ? 1 : 0;
  int separators = 0, at = -1, digits = 0;
  bool currency = false, spaced = false, innerMinus = false;
  for (int k = start; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[k]);
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' || c == ',') {
      ++separators;
      at = k;
    } else if (c >= 0x80 || c == '$') {
      currency = true;  // a currency sign, or a space of a group beyond ASCII
    } else if (c == ' ') {
      spaced = true;
    } else if (c == '-') {
      innerMinus = true;
    } else {
      return std::nullopt;  // a letter (an exponent too), "+", any other mark
    }
  }
  if (digits == 0 || (innerMinus && !currency)) return std::nullopt;
  if (separators <= 1 && !currency && !spaced) {
    const int wholeEnd = separators ? at : n;
    const int whole = wholeEnd - start;
    if (whole > 1 && s[start] == '0') return std::nullopt;  // "007" keeps its zeros as text
    char buf[kLongest];
    int m = 0;
    for (int k = 0; k < n; ++k) {
      if (k != at) buf[m++] = s[k];
      else if (s[k] == dec) buf[m++] = '.';
    }
    if (separators == 1) {
      if (s[at] == dec) {
        // A digit on each side of the decimal separator, as a number is written plainly.
        if (whole < 1 || at == n - 1) return std::nullopt;
      } else if (whole < 1 || whole > 3 || s[start] == '0' || n - at - 1 != 3) {
        // A group separator follows one to three digits not led by a zero, then exactly three.
        return std::nullopt;
      }
    }
    if (SignificantDigits(buf, m) > 15) return std::nullopt;
    return ReadMachineNumber(buf, buf + m);
  }
  // Groups, a currency sign or spaces: the person's reader in that form.
  int firstDigit = 0;
  while (firstDigit < n && !(s[firstDigit] >= '0' && s[firstDigit] <= '9')) ++firstDigit;
  if (firstDigit + 1 < n && s[firstDigit] == '0' && s[firstDigit + 1] >= '0' && s[firstDigit + 1] <= '9')
    return std::nullopt;
  if (digits > 15) {
    int significant = 0;
    bool started = false;
    for (int k = 0; k < n; ++k) {
      if (s[k] < '0' || s[k] > '9') continue;
      if (s[k] != '0') started = true;
      if (started) ++significant;
    }
    if (significant > 15) return std::nullopt;
  }
  const QString text = QString::fromUtf8(s, n);
  return (form == FileNumberForm::Comma ? comma_ : point_).ReadSessionForm(text);
}

}  // namespace tl
