// The rule that chooses the form of number texts (NumberForms.h).
#include "shared/NumberForms.h"

#include <QChar>
#include <QLocale>

#include <algorithm>
#include <cstring>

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

std::vector<ColumnNumberChoice> FileNumberForms(const std::vector<NumberFormTally>& columns, bool commaOnTie,
                                                const NumberFormTally* whole) {
  NumberFormTally file;
  if (whole) file = *whole;
  else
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

namespace {

constexpr int kLongestNumberText = 64;
constexpr int kMostRuns = 24;

bool IsDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

// The length of a blank at s[i] (a space, U+00A0 or U+202F, in UTF-8); 0 for none.
int BlankAt(const unsigned char* s, int i, int n) {
  if (s[i] == ' ') return 1;
  if (s[i] == 0xC2 && i + 1 < n && s[i + 1] == 0xA0) return 2;
  if (s[i] == 0xE2 && i + 2 < n && s[i + 1] == 0x80 && s[i + 2] == 0xAF) return 3;
  return 0;
}

// The length of a currency sign at s[i] ("$" or a character of Unicode's currency signs), or of a
// code of three capital letters standing alone ("EUR"); 0 for none.
int CurrencyAt(const unsigned char* s, int i, int n) {
  const unsigned char c = s[i];
  if (c == '$') return 1;
  if (c >= 'A' && c <= 'Z') {
    if (i + 3 > n) return 0;
    for (int k = 1; k < 3; ++k)
      if (s[i + k] < 'A' || s[i + k] > 'Z') return 0;
    if (i + 3 < n && ((s[i + 3] >= 'A' && s[i + 3] <= 'Z') || (s[i + 3] >= 'a' && s[i + 3] <= 'z'))) return 0;
    return 3;
  }
  if (c < 0xC2) return 0;
  int len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + len > n) return 0;
  char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (int k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  return QChar::category(cp) == QChar::Symbol_Currency ? len : 0;
}

// Steps over what may stand around the digits besides a sign: a blank, or the text's one currency
// (kept in currency). 1 when it took one (i moved past it), 0 when neither stands at i, -1 for a
// second currency.
int TakeBlankOrCurrency(const char* text, int& i, int n, std::string_view& currency) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (const int b = BlankAt(s, i, n)) {
    i += b;
    return 1;
  }
  const int c = CurrencyAt(s, i, n);
  if (!c) return 0;
  if (!currency.empty()) return -1;
  currency = std::string_view(text + i, static_cast<size_t>(c));
  i += c;
  return 1;
}

// A text taken apart: its sign, its currency, and its digits in runs with the one-character
// separators between them ('.', ',', '\'' or ' ' for every blank).
struct NumberParts {
  bool ok = false;
  bool negative = false;
  std::string_view currency;
  int runs = 0;
  // Only the first `runs` places are written (no time spent clearing the rest).
  int runStart[kMostRuns];
  int runLength[kMostRuns];
  char separator[kMostRuns];  // separator[j]: between run j - 1 and run j (from j = 1)
  // The digits counted once: how many, and the places among them of the first and last other than 0.
  int digits = 0, firstNonZero = -1, lastNonZero = -1;
};

NumberParts PartsOf(const char* text, int n) {
  NumberParts p;
  if (!text || n <= 0 || n > kLongestNumberText) return p;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int i = 0;
  bool open = false, signed_ = false;
  // Before the digits: blanks, one sign or an opening parenthesis, one currency.
  while (i < n && !IsDigitByte(s[i])) {
    if (const int took = TakeBlankOrCurrency(text, i, n, p.currency)) {
      if (took < 0) return p;
    } else if (s[i] == '(' || s[i] == '-' || s[i] == '+') {
      if (open || signed_) return p;
      if (s[i] == '(') open = true;
      else signed_ = true;
      p.negative = s[i] != '+';
      ++i;
    } else {
      return p;
    }
  }
  // The digits: runs with one separator between two of them.
  for (;;) {
    if (i >= n || !IsDigitByte(s[i]) || p.runs == kMostRuns) return p;
    p.runStart[p.runs] = i;
    for (; i < n && IsDigitByte(s[i]); ++i, ++p.digits)
      if (s[i] != '0') {
        if (p.firstNonZero < 0) p.firstNonZero = p.digits;
        p.lastNonZero = p.digits;
      }
    p.runLength[p.runs] = i - p.runStart[p.runs];
    ++p.runs;
    if (i >= n) break;
    char sep = 0;
    int width = 1;
    if (s[i] == '.' || s[i] == ',' || s[i] == '\'') sep = static_cast<char>(s[i]);
    else if ((width = BlankAt(s, i, n)) > 0) sep = ' ';
    if (!sep || i + width >= n || !IsDigitByte(s[i + width])) break;  // the digits end here
    if (p.runs == kMostRuns) return p;
    p.separator[p.runs] = sep;
    i += width;
  }
  // After the digits: blanks, a trailing minus or the closing parenthesis, one currency.
  bool closed = false;
  while (i < n) {
    if (const int took = TakeBlankOrCurrency(text, i, n, p.currency)) {
      if (took < 0) return p;
    } else if (s[i] == '-') {
      if (open || signed_) return p;
      signed_ = true;
      p.negative = true;
      ++i;
    } else if (s[i] == ')') {
      if (!open || closed) return p;
      closed = true;
      ++i;
    } else {
      return p;
    }
  }
  if (open && !closed) return p;
  p.ok = true;
  return p;
}

// Whether the form whose decimal separator is dec reads the parts; decimalRun receives the run
// after the decimal separator (-1: none).
bool FormReads(const NumberParts& p, const char* text, char dec, int& decimalRun) {
  decimalRun = -1;
  char group = 0;
  for (int j = 1; j < p.runs; ++j) {
    const char sep = p.separator[j];
    if (sep == dec) {
      if (j != p.runs - 1) return false;  // the decimal separator is the last
      decimalRun = j;
    } else {
      if (group && sep != group) return false;  // one kind of group in a text
      group = sep;
    }
  }
  const int wholeRuns = decimalRun >= 0 ? decimalRun : p.runs;
  const char lead = text[p.runStart[0]];
  if (wholeRuns > 1) {
    if (p.runLength[0] > 3 || lead == '0') return false;
    for (int j = 1; j < wholeRuns; ++j)
      if (p.runLength[j] != 3) return false;
  } else if (p.runLength[0] > 1 && lead == '0') {
    return false;  // "007" keeps its zeros as text
  } else if (p.runs == 1 && lead == '0' && p.negative) {
    return false;  // "-0" is no way to write a number: it keeps its sign as text
  }
  // At most 15 significant digits: leading zeros and a fraction's trailing zeros do not count
  // (the whole part's zeros do).
  if (p.firstNonZero < 0) return true;
  const int wholeDigits = decimalRun >= 0 ? p.digits - p.runLength[decimalRun] : p.digits;
  const int last = std::max(p.lastNonZero, wholeDigits - 1);
  return last - p.firstNonZero + 1 <= 15;
}

std::optional<double> ValueOf(const NumberParts& p, const char* text, int decimalRun) {
  char buf[kLongestNumberText + 2];
  int m = 0;
  if (p.negative) buf[m++] = '-';
  for (int j = 0; j < p.runs; ++j) {
    if (j == decimalRun) buf[m++] = '.';
    std::memcpy(buf + m, text + p.runStart[j], static_cast<size_t>(p.runLength[j]));
    m += p.runLength[j];
  }
  return ReadMachineNumber(buf, buf + m);
}

}  // namespace

FileNumberText ClassifyFileNumber(const char* text, int n) {
  FileNumberText t;
  const NumberParts p = PartsOf(text, n);
  if (!p.ok) return t;
  int decimalRun = -1;
  t.comma = FormReads(p, text, ',', decimalRun);
  t.point = FormReads(p, text, '.', decimalRun);
  if (t.comma && t.point) {
    // Both read a text with a "." or a ",": one as a group, the other as the decimal separator
    // (1000 or more against less than 1000). A text grouped by blanks alone reads the same.
    for (int j = 1; j < p.runs && !t.twoWays; ++j) t.twoWays = p.separator[j] == '.' || p.separator[j] == ',';
  }
  if (t.comma || t.point) t.currency = p.currency;
  return t;
}

std::optional<double> ReadFileNumber(FileNumberForm form, const char* text, int n) {
  const NumberParts p = PartsOf(text, n);
  if (!p.ok) return std::nullopt;
  int decimalRun = -1;
  if (!FormReads(p, text, form == FileNumberForm::Comma ? ',' : '.', decimalRun)) return std::nullopt;
  return ValueOf(p, text, decimalRun);
}

}  // namespace tl
