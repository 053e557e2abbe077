#pragma once
// The computing side of the digital analysis: the proportions Benford's law expects, the digits of
// an amount, and the tally of one set of amounts (the whole column or one group) from which every
// digit test, the duplication list, the number frequency factor, the round-number count and the
// relative size factor are read. No database, no worksheet: the run (BenfordRun.h) feeds the
// tally and the sheet sections (BenfordSheet.h) show it.
//
// Digits of an amount come from its absolute value written with a fixed number of decimals: the
// whole number round(|v| x 10^d). Rounding is done once, on the shortest decimal text that reads
// back as the same double, half away from zero: 0.00005 has the four-decimal digits 1, and 7.5
// has the last digit 8, as the user reads these numbers, whatever their binary neighbours.

#include "shared/Variant.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// ln(x) / ln(10).
double Log10(double x);
// The share of numbers with `digit` (0 to 9) at `position` (1 = the first digit) under Benford's
// law; 0 for a position outside 1 to 5 (and for the digit 0 at position 1).
double BenfordExpectedProportion(int digit, int position);
// The share of numbers whose leading digits are n (10 to 99, or 100 to 999): Log10(1 + 1/n).
double PrefixExpectedProportion(int n);
// The expected table of a run: index digit + 10 x position, positions 1 to 5 filled.
using ExpectedDigitTable = std::array<double, 60>;
ExpectedDigitTable MakeExpectedDigitTable();

// The digits of round(|v| x 10^decimals), without leading zeros ("" when it rounds to 0); the
// value must be finite.
std::string RoundedDigits(double v, int decimals);

// The digit values of one amount, as the five digit tests take them.
struct AmountDigits {
  int first = 0;       // 1 to 9; 0 below 1
  int second = 0;      // 0 to 9; 0 below 10
  int firstTwo = 0;    // 10 to 99; the first digit below 10
  int firstThree = 0;  // 100 to 999; fewer digits below 100
  int lastTwo = 0;     // the cents (0 to 99); the last digit of the rounded whole below 10
};
AmountDigits DigitsOf(double v);

int FirstDigitOf(double v);
int SecondDigitOf(double v);
int FirstTwoDigitsOf(double v);
int FirstThreeDigitsOf(double v);
int LastDigitOf(double v);
int LastTwoDigitsOf(double v);

// The amount a field value holds: false for Null, Empty and anything that is no number (a text
// that reads as a number counts as that number).
bool AmountOf(const Variant& v, double& out);

// The round test: v rounded to a whole number (halves to even) is a multiple of one of the
// multiples (each rounded the same way; 0 skipped). Exact for every double, however large.
bool IsRoundNumber(double v, const std::vector<double>& multiples);

// The tally of one set: fed each distinct value of the set with the number of rows holding it.
class AmountTally {
 public:
  static constexpr int kListedAmounts = 30;

  // maxTwiceListed: how many amounts occurring exactly twice are kept for their list (the sheet
  // cannot show more than its rows anyway); the count of them is always exact.
  explicit AmountTally(std::vector<double> roundMultiples = {5, 10}, long long maxTwiceListed = 1 << 20);

  // One distinct value and its rows (Null and non-numbers count as rows, nothing else).
  void Add(const Variant& value, long long rows);

  long long rows = 0;         // N: every row read
  long long amountRows = 0;   // rows holding a number
  long long distinctAmounts = 0;
  // Rows per digit value, indexed by the value itself.
  std::array<long long, 10> first{}, second{};
  std::array<long long, 100> firstTwo{}, lastTwo{};
  std::array<long long, 1000> firstThree{};

  // Number frequency factor: 1 - S / N^2, S the sum of c^2 over amounts occurring c > 1 times.
  long double sumSquares = 0;
  long long repeatedAmounts = 0;  // distinct amounts occurring more than once
  double Nff() const;

  // The most frequent amounts, most frequent first, equal counts in ascending amount.
  struct Listed {
    Variant amount;
    long long count = 0;
  };
  std::vector<Listed> topAmounts;
  // Amounts occurring exactly twice, ascending (at most maxTwiceListed), and how many there are.
  std::vector<Variant> twiceAmounts;
  long long twiceCount = 0;

  long long roundRows = 0;

  // The two largest distinct amounts by signed value.
  int largestKnown = 0;  // 0, 1 or 2 of them known
  Variant largest, secondLargest;
  double largestValue = 0, secondValue = 0;
  // |largest| / |second largest|; 0 when the second largest is 0; 1 with one distinct amount.
  double Rsf() const;

 private:
  std::vector<double> multiples_;
  long long maxTwice_;
};

}  // namespace tl
