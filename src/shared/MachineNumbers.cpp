#include "MachineNumbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

void KeepMachineNumbers() { std::setlocale(LC_NUMERIC, "C"); }

QByteArray MachineNumberBytes(double value) {
  if (std::isnan(value)) return QByteArrayLiteral("NaN");
  if (std::isinf(value)) return value < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return QByteArrayLiteral("0");  // cannot happen: 64 bytes hold any double
  return QByteArray(buffer, int(end - buffer));
}

QString MachineNumber(double value) { return QString::fromLatin1(MachineNumberBytes(value)); }

QString MachineSignificant(double value, int digits) {
  if (value == 0.0) return QStringLiteral("0");
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  digits = std::clamp(digits, 1, 17);
  // Rounded to the digits first; the rounded exponent decides the form.
  char e[64];
  const auto sci = std::to_chars(e, e + sizeof e, value, std::chars_format::scientific, digits - 1);
  std::string_view text(e, static_cast<size_t>(sci.ptr - e));
  const size_t epos = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + epos + (text[epos + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  auto stripZeros = [](std::string& s) {
    if (s.find('.') == std::string::npos) return;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  };
  if (exponent >= digits || exponent < -5) {
    std::string mantissa(text.substr(0, epos));
    stripZeros(mantissa);
    char ex[16];
    const int a = exponent < 0 ? -exponent : exponent;
    const auto end = std::to_chars(ex, ex + sizeof ex, a).ptr;
    std::string exText(ex, end);
    if (exText.size() < 2) exText.insert(0, "0");
    return QString::fromLatin1(mantissa + 'E' + (exponent < 0 ? '-' : '+') + exText);
  }
  char f[400];
  const auto fixed = std::to_chars(f, f + sizeof f, value, std::chars_format::fixed, std::max(0, digits - 1 - exponent));
  std::string out(f, fixed.ptr);
  stripZeros(out);
  if (out == "-0") out = "0";
  return QString::fromLatin1(out);
}

// Variant::ToString writes a Double, Single and Currency in this form too.
QString MachineText(const Variant& value) { return value.ToString(); }

std::optional<double> ReadMachineNumber(const char* begin, const char* end) {
  while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  if (begin == end) return std::nullopt;
  bool negative = false;
  if (*begin == '+' || *begin == '-') {
    negative = *begin == '-';
    ++begin;
  }
  // from_chars takes no sign of its own but '-', and reads "inf"/"nan": only a digit or a point
  // may start the number.
  if (begin == end || !(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '.')) return std::nullopt;
  if (*begin == '.' && (begin + 1 == end || !std::isdigit(static_cast<unsigned char>(begin[1])))) {
    return std::nullopt;
  }
  double value = 0;
  const auto [stop, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  if (stop != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large is no number we keep; too small reads as zero, as the C library reads it. Which
    // one is the magnitude of the whole text: the place of its first digit other than 0 against
    // the point, plus the exponent ("1" and 330 zeros "e-1" is 1e329, too large).
    const char* e = begin;
    while (e < end && *e != 'e' && *e != 'E') ++e;
    long long wholeDigits = 0;
    for (const char* p = begin; p < e && *p != '.'; ++p) ++wholeDigits;
    long long magnitude = 0, k = 0;
    bool seenDigit = false;
    for (const char* p = begin; p < e && !seenDigit; ++p) {
      if (*p == '.') continue;
      if (*p != '0') {
        seenDigit = true;
        magnitude = wholeDigits - 1 - k;  // "1000" 3, "0.001" -3
      }
      ++k;
    }
    long long exponent = 0;
    if (e < end) {
      const char* q = e + 1;
      const bool minus = q < end && *q == '-';
      if (q < end && (*q == '+' || *q == '-')) ++q;
      for (; q < end; ++q) exponent = std::min<long long>(exponent * 10 + (*q - '0'), 1000000000LL);
      if (minus) exponent = -exponent;
    }
    const bool tiny = !seenDigit || magnitude + exponent < 0;
    if (!tiny) return std::nullopt;
    return negative ? -0.0 : 0.0;
  }
  if (ec != std::errc() || stop != end) return std::nullopt;
  return negative ? -value : value;
}

std::optional<double> ReadMachineNumber(QStringView text) {
  // Machine text is ASCII; any other character makes it no number.
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() > 0x7f) return std::nullopt;
    bytes.append(char(c.unicode()));
  }
  return ReadMachineNumber(bytes.constData(), bytes.constData() + bytes.size());
}

}  // namespace tl
