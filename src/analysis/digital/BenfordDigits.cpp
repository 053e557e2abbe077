/*
 * Turns amounts into digit values and gathers them into counts, beside the proportions that
 * Benford's law expects. An amount passes from AmountOf, which decides whether the value is a
 * number, to DigitsOf, which rounds it as decimal text and cuts the digits out of that text.
 * AmountTally::Add then spreads the row count of one distinct value over its counters and short
 * lists. Add relies on being fed each distinct value once and in ascending order, since the lists
 * keep the order of arrival. Nff and Rsf are worked out from the tally on request.
 */
#include "analysis/digital/BenfordDigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tl {

double Log10(double x) { return std::log(x) / std::log(10.0); }

double BenfordExpectedProportion(int digit, int position) {
  // Digit 1 gives Log10(2 / 1), about 0.301; the test for 0 also avoids a division by zero.
  if (position == 1) return digit > 0 ? Log10(static_cast<double>(digit + 1) / digit) : 0.0;
  if (position < 2 || position > 5) return 0.0;
  // Every (position - 1)-digit leading string q, in ascending order, as the sum is defined.
  int low = 1;
  // Position 3 gives low = 10, so the sum below runs over the leading strings 10 to 99.
  for (int p = 2; p < position; ++p) low *= 10;
  double sum = 0;
  for (int q = low; q < low * 10; ++q) sum += Log10(1.0 + 1.0 / (10.0 * q + digit));
  return sum;
}

double PrefixExpectedProportion(int n) { return Log10(1.0 + 1.0 / n); }

ExpectedDigitTable MakeExpectedDigitTable() {
  // Zeroing matters: entries 0 to 9, which belong to no position, are not written below.
  ExpectedDigitTable t{};
  for (int position = 1; position <= 5; ++position)
    for (int digit = 0; digit <= 9; ++digit) t[static_cast<size_t>(digit + 10 * position)] = BenfordExpectedProportion(digit, position);
  return t;
}

std::string RoundedDigits(double v, int decimals) {
  // The shortest text that reads back as v, in fixed notation: "1234.5", "0.00005", "1e+20" never.
  char buf[400];
  // Fixed notation of a very large or very small double runs to over 300 characters, which the
  // buffer must hold.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
  if (res.ec != std::errc()) return std::string();
  const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  std::string digits(whole);
  // Missing decimals are filled with zeros, so the text holds the whole part followed by exactly
  // that many decimals: 12.5 with four decimals becomes 125000.
  for (int i = 0; i < decimals; ++i) digits += static_cast<size_t>(i) < fraction.size() ? fraction[static_cast<size_t>(i)] : '0';
  // Half away from zero on the decimal text: the first dropped digit decides.
  if (static_cast<size_t>(decimals) < fraction.size() && fraction[static_cast<size_t>(decimals)] >= '5') {
    // The carry runs left through the nines. 9.99996 with four decimals starts as 99999, turns
    // into 00000 and gets a 1 in front: 100000, that is 10.0000.
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<size_t>(i)] == '9') {
        digits[static_cast<size_t>(i)] = '0';
      } else {
        ++digits[static_cast<size_t>(i)];
        break;
      }
    }
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  // Zeros in front would be taken for leading digits: 0.05 with four decimals is 00500 and leaves
  // as 500.
  const size_t nonZero = digits.find_first_not_of('0');
  return nonZero == std::string::npos ? std::string() : digits.substr(nonZero);
}

namespace {

int DigitAt(const std::string& s, size_t i) { return i < s.size() ? s[i] - '0' : 0; }

// The leading n digits of the whole part of the four-decimal digits (fewer when it is shorter).
int Leading(const std::string& fourDecimals, int n) {
  if (fourDecimals.size() <= 4) return 0;  // the whole part is empty: ".0500"
  const size_t wholeLength = fourDecimals.size() - 4;
  int value = 0;
  for (size_t i = 0; i < static_cast<size_t>(n) && i < wholeLength; ++i) value = value * 10 + DigitAt(fourDecimals, i);
  return value;
}

int LastOfWhole(double v) {
  const std::string d = RoundedDigits(v, 0);
  return d.empty() ? 0 : d.back() - '0';
}

int LastTwoOfCents(double v) {
  const std::string d = RoundedDigits(v, 2);
  // Fewer than two digits means less than ten cents: 0.05 gives the text 5 and the value 5, and an
  // amount rounding to zero gives 0.
  if (d.size() < 2) return d.empty() ? 0 : d.back() - '0';
  return DigitAt(d, d.size() - 2) * 10 + DigitAt(d, d.size() - 1);
}

}  // namespace

// All leading digits are cut from one four-decimal text, while the size limits are judged on the
// unrounded amount. For 1234.5 the text is 12345000, which gives first 1, second 2, firstTwo 12,
// firstThree 123 and, from the cents, lastTwo 50.
AmountDigits DigitsOf(double v) {
  AmountDigits d;
  const double a = std::fabs(v);
  const std::string f = RoundedDigits(a, 4);
  d.first = Leading(f, 1);
  d.second = a < 10 ? 0 : Leading(f, 2) % 10;
  d.firstTwo = a < 10 ? d.first : Leading(f, 2);
  d.firstThree = a < 10 ? d.first : a < 100 ? d.firstTwo : Leading(f, 3);
  d.lastTwo = a < 10 ? LastOfWhole(a) : LastTwoOfCents(a);
  return d;
}

int FirstDigitOf(double v) { return DigitsOf(v).first; }
int SecondDigitOf(double v) { return DigitsOf(v).second; }
int FirstTwoDigitsOf(double v) { return DigitsOf(v).firstTwo; }
int FirstThreeDigitsOf(double v) { return DigitsOf(v).firstThree; }
int LastDigitOf(double v) { return LastOfWhole(std::fabs(v)); }
int LastTwoDigitsOf(double v) { return DigitsOf(v).lastTwo; }

bool AmountOf(const Variant& v, double& out) {
  if (v.IsNull() || v.IsEmpty() || v.IsError() || v.IsObject() || v.IsArray()) return false;
  if (const QString* s = v.StringPtr()) {
    bool ok = false;
    // The conversion follows the C locale, so a decimal point is read whatever the user's
    // settings; texts such as "inf" convert but fail the finite test.
    out = s->trimmed().toDouble(&ok);
    return ok && std::isfinite(out);
  }
  out = v.ToDouble();
  return std::isfinite(out);
}

bool IsRoundNumber(double v, const std::vector<double>& multiples) {
  if (!std::isfinite(v)) return false;
  // nearbyint rounds halves to even in the default rounding mode; fmod of whole doubles is exact.
  const double whole = std::nearbyint(v);
  for (const double m : multiples) {
    const double wm = std::nearbyint(m);
    if (wm == 0 || !std::isfinite(wm)) continue;
    // Zero is a multiple of everything, so 0.4, rounded to 0, counts as round.
    if (std::fmod(whole, wm) == 0) return true;
  }
  return false;
}

AmountTally::AmountTally(std::vector<double> roundMultiples, long long maxTwiceListed)
    : multiples_(std::move(roundMultiples)), maxTwice_(maxTwiceListed) {}

void AmountTally::Add(const Variant& value, long long n) {
  if (n <= 0) return;
  // Rows are counted before the value is judged, so Nulls and texts enter the divisor of Nff but
  // no digit counter.
  rows += n;
  double v = 0;
  if (!AmountOf(value, v)) return;
  amountRows += n;
  ++distinctAmounts;
  const AmountDigits d = DigitsOf(v);
  first[static_cast<size_t>(d.first)] += n;
  second[static_cast<size_t>(d.second)] += n;
  firstTwo[static_cast<size_t>(d.firstTwo)] += n;
  firstThree[static_cast<size_t>(d.firstThree)] += n;
  lastTwo[static_cast<size_t>(d.lastTwo)] += n;
  if (n > 1) {
    sumSquares += static_cast<long double>(n) * static_cast<long double>(n);
    ++repeatedAmounts;
  }
  if (n == 2) {
    // The count goes on after the list is full.
    ++twiceCount;
    if (static_cast<long long>(twiceAmounts.size()) < maxTwice_) twiceAmounts.push_back(value);
  }
  // Until the list is full any amount enters; after that only one with more rows than the last
  // entry, which then drops out.
  if (static_cast<int>(topAmounts.size()) < kListedAmounts || topAmounts.back().count < n) {
    // After every entry of an equal or higher count: equal counts stay in arrival order.
    auto at = std::find_if(topAmounts.begin(), topAmounts.end(), [n](const Listed& l) { return l.count < n; });
    topAmounts.insert(at, Listed{value, n});
    if (static_cast<int>(topAmounts.size()) > kListedAmounts) topAmounts.pop_back();
  }
  if (IsRoundNumber(v, multiples_)) roundRows += n;
  // The old largest moves down to second place. Fed 10, 30, 20, the tally holds 10, then 30 over
  // 10, then 30 over 20, and Rsf gives 1.5.
  if (largestKnown == 0 || v > largestValue) {
    if (largestKnown > 0) {
      secondLargest = largest;
      secondValue = largestValue;
    }
    largest = value;
    largestValue = v;
    largestKnown = std::min(largestKnown + 1, 2);
  } else if (v < largestValue && (largestKnown == 1 || v > secondValue)) {
    secondLargest = value;
    secondValue = v;
    largestKnown = 2;
  }
}

// Rows 5, 5, 5, 7 give 1 - 9 / 16 = 0.4375; the single 7 adds nothing to the sum of squares.
double AmountTally::Nff() const {
  if (rows <= 0) return 0;
  const long double n = static_cast<long double>(rows);
  return static_cast<double>(1.0L - sumSquares / (n * n));
}

double AmountTally::Rsf() const {
  if (largestKnown < 2) return largestKnown == 1 ? 1.0 : 0.0;
  if (secondValue == 0) return 0.0;
  return std::fabs(largestValue) / std::fabs(secondValue);
}

}  // namespace tl
