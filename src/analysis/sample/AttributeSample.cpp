#include "analysis/sample/AttributeSample.h"

#include "shared/Variant.h"

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/beta.hpp>

#include <algorithm>
#include <cmath>

namespace tl {

std::vector<double> ErrorRateGrid;

namespace {
// Domain and evaluation errors answer a value instead of throwing: the arguments are checked
// before the call, and a failure deep in the series must not end the dialog or the script.
using NoThrow = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;
}  // namespace

double Binomial(int32_t k, int32_t n, double p) {
  if (std::isnan(p)) return 0.0;
  if (k < 0) return 0.0;
  if (k >= n) return 1.0;
  if (p <= 0.0) return 1.0;
  if (p >= 1.0) return 0.0;
  // P(X <= k) = I_{1-p}(n - k, k + 1), the regularised incomplete beta, written as its
  // complement in p so that small rates keep their precision.
  const double value = boost::math::ibetac(static_cast<double>(k) + 1.0, static_cast<double>(n - k), p, NoThrow());
  if (std::isnan(value)) return 0.0;
  return std::min(1.0, std::max(0.0, value));
}

int32_t ExpectedErrors(int32_t n, double EER) {
  const double v = RoundHalfEven(static_cast<double>(n) * EER + 0.5, 0);
  if (!(v > -2147483648.0)) return 0;
  if (v > 2147483647.0) return 2147483647;
  return static_cast<int32_t>(v);
}

int32_t AttributeSampleSize(double Risk, double EER, double TDR) {
  for (int32_t n = 1; n <= 10000; ++n)
    if (Binomial(ExpectedErrors(n, EER), n, TDR) <= Risk) return n;
  return 10001;
}

void BuildErrorRateGrid() {
  ErrorRateGrid.assign(251, 0.0);
  // Each entry its own three-place value, not a running subtraction.
  for (int i = 1; i <= 250; ++i) ErrorRateGrid[static_cast<size_t>(i)] = static_cast<double>(251 - i) / 1000.0;
}

std::vector<ErrorRateRow> EvaluateSampleSize(int32_t n, double EER, double TDR, double betaPercent) {
  const int32_t k = ExpectedErrors(n, EER);
  BuildErrorRateGrid();
  const double threshold = betaPercent / 100.0;
  std::vector<ErrorRateRow> rows;
  // At most 2507 rows for the largest sample and rate the dialog accepts.
  const int32_t last = k > 2147483647 - 5 ? 2147483647 : k + 5;
  for (int32_t i = 0; i <= last && i >= 0; ++i) {
    ErrorRateRow row;
    row.errors = i;
    row.betaRisk = Binomial(i, n, TDR);
    int f = 1;
    for (; f <= 250; ++f)
      if (Binomial(i, n, ErrorRateGrid[static_cast<size_t>(f)]) >= threshold) break;
    if (f == 1) row.upperErrorLimit = 0.0;
    else if (f <= 250) row.upperErrorLimit = ErrorRateGrid[static_cast<size_t>(f - 1)];
    else row.upperErrorLimit = 0.001;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tl
