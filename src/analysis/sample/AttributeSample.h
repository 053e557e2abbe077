#pragma once
// Attribute sampling plans: how many items to sample for a beta risk, an expected and a
// tolerable error rate, and what each number of errors found in such a sample means (the beta
// risk at the tolerable rate and the upper error limit). Rates are fractions (0.05 is 5 %).
//
// Every probability is the cumulative binomial of Binomial, computed with Boost.Math; nothing
// here throws, shows a message or keeps state beyond ErrorRateGrid.

#include <cstdint>
#include <vector>

namespace tl {

// P(X <= k) for X the errors among n items each in error with probability p. 1 for k >= n
// (also for n <= 0 with k >= 0), 0 for k < 0, 1 for p <= 0, 0 for p >= 1 with k < n; NaN
// arguments give 0.
double Binomial(int32_t k, int32_t n, double p);

// The expected number of errors in n items: n * EER + 0.5 rounded half to even (the next whole
// number above n * EER; for a whole product w: w when even, w + 1 when odd).
int32_t ExpectedErrors(int32_t n, double EER);

// The smallest n in 1..10000 with Binomial(ExpectedErrors(n, EER), n, TDR) <= Risk, else 10001.
int32_t AttributeSampleSize(double Risk, double EER, double TDR);

// The candidate error rates of the upper error limit, 1-based: entry i = 0.250 - 0.001 (i - 1),
// 250 entries down to 0.001 (entry 0 unused). Rebuilt whole by BuildErrorRateGrid.
extern std::vector<double> ErrorRateGrid;
void BuildErrorRateGrid();

// One row of the evaluation of a sample size: i errors found.
struct ErrorRateRow {
  int32_t errors = 0;
  double betaRisk = 0;         // Binomial(i, n, TDR)
  double upperErrorLimit = 0;  // a fraction; see EvaluateSampleSize
};

// The evaluation of n items: rows for 0 .. ExpectedErrors(n, EER) + 5 errors. The upper error
// limit of i errors is the lowest candidate rate whose Binomial(i, n, rate) is still below
// betaPercent / 100: 0 when even 0.250 reaches it, 0.001 when no candidate does.
std::vector<ErrorRateRow> EvaluateSampleSize(int32_t n, double EER, double TDR, double betaPercent);

}  // namespace tl
