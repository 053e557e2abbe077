#include "shared/VbRandom.h"

#include <cstring>

namespace tl {

float VbRandom::Rnd(double x) {
  if (x == 0) return last_;
  if (x < 0) {
    const float f = static_cast<float>(x);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    seed_ = (bits + (bits >> 24)) & 0xFFFFFFu;
  }
  seed_ = (seed_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  last_ = static_cast<float>(seed_ / 16777216.0);
  return last_;
}

void VbRandom::Randomize(double seed) {
  uint64_t bits;
  std::memcpy(&bits, &seed, sizeof bits);
  uint32_t t = static_cast<uint32_t>(bits >> 32) ^ static_cast<uint32_t>(bits);
  t ^= t >> 16;
  seed_ = (seed_ & 0xFFu) | ((t & 0xFFFFu) << 8);
}

}  // namespace tl
