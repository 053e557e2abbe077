#pragma once
// The script language's own random generator: a 24-bit linear congruential generator with the
// seeding rules of Rnd and Randomize. The same seed gives the same draws on every machine and
// build, so a sample drawn with a recorded seed can be drawn again. The interpreter's Rnd and
// Randomize and the sampling engines all draw from this one rule.
#include <cstdint>

namespace tl {

class VbRandom {
 public:
  // The generator's state after the program starts (before any Randomize).
  static constexpr uint32_t kInitialSeed = 0x50000;

  // Rnd(x): x < 0 reseeds from the single-precision bits of x and then draws (so Rnd(-1) always
  // gives the same number), x = 0 repeats the last number, anything else draws the next one.
  // The result is a single-precision value in [0, 1).
  float Rnd(double x);
  float Rnd() { return Rnd(1.0); }

  // Randomize seed: folds the double's bits into the middle 16 bits of the state; the low byte
  // of the state stays. Randomize without a seed passes the seconds since midnight.
  void Randomize(double seed);

  uint32_t State() const { return seed_; }
  void SetState(uint32_t s) { seed_ = s & 0xFFFFFFu; }
  float Last() const { return last_; }

 private:
  uint32_t seed_ = kInitialSeed;
  float last_ = 0.0f;
};

}  // namespace tl
