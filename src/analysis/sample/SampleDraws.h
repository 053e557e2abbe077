#pragma once
// The seeded draws of the sampling engines. Each selection makes its own sequence: the script
// language's generator (shared/VbRandom.h) reset by a draw with -1 and then seeded with the
// user's seed, so one seed always gives the same draws, on every machine, in scripts and dialogs
// alike. Each draw u is single precision and lies in [0, 1).
//
// Tests may put fixed draws in front of the generator (SetInjectedDraws): every sequence made
// while they are set hands them out first, in order, and goes on with the seeded generator when
// they run out.
//
// User-interface thread only.

#include "shared/VbRandom.h"

#include <cstddef>
#include <vector>

namespace tl {

class SampleDraws {
 public:
  explicit SampleDraws(double seed);
  // The next u in [0, 1).
  double Next();
  // The whole part of (m * u + 1) for the next draw: a whole number in 1..m for a whole m.
  double NextWhole(double m) { return WholePart(m * Next() + 1.0); }

  static double WholePart(double v);

 private:
  VbRandom rnd_;
  std::vector<float> injected_;
  size_t next_ = 0;
};

// Fixed draws for the sequences made from now on; an empty list gives the generator alone.
void SetInjectedDraws(std::vector<float> draws);

}  // namespace tl
