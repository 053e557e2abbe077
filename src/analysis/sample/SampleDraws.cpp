#include "analysis/sample/SampleDraws.h"

#include <cmath>

namespace tl {

namespace {
std::vector<float>& Injected() {
  static std::vector<float> draws;
  return draws;
}
}  // namespace

void SetInjectedDraws(std::vector<float> draws) { Injected() = std::move(draws); }

SampleDraws::SampleDraws(double seed) : injected_(Injected()) {
  // Reset first, so the seed alone decides the sequence whatever was drawn before.
  (void)rnd_.Rnd(-1.0);
  rnd_.Randomize(seed);
}

double SampleDraws::Next() {
  if (next_ < injected_.size()) return static_cast<double>(injected_[next_++]);
  return static_cast<double>(rnd_.Rnd());
}

double SampleDraws::WholePart(double v) { return std::floor(v); }

}  // namespace tl
