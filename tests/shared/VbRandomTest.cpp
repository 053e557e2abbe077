#include "shared/VbRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl {
namespace {

// The published sequence of the script language's generator: the first draws after start-up and
// the draw that Rnd(-1) always gives.
TEST(VbRandomTest, GivesTheLanguagesOwnSequence) {
  VbRandom r;
  EXPECT_FLOAT_EQ(r.Rnd(), 0.7055475f);
  EXPECT_FLOAT_EQ(r.Rnd(), 0.5334240f);
  EXPECT_FLOAT_EQ(r.Rnd(0), 0.5334240f);  // 0 repeats the last draw
  EXPECT_FLOAT_EQ(r.Rnd(), 0.5795186f);
  EXPECT_FLOAT_EQ(r.Rnd(-1), 0.2240070f);
  EXPECT_FLOAT_EQ(r.Rnd(-1), 0.2240070f);
}

TEST(VbRandomTest, OneSeedGivesTheSameDrawsAfterAReset) {
  auto draws = [](double seed) {
    VbRandom r;
    r.Rnd(-1);
    r.Randomize(seed);
    std::vector<float> out;
    for (int i = 0; i < 50; ++i) {
      const float x = r.Rnd();
      EXPECT_GE(x, 0.0f);
      EXPECT_LT(x, 1.0f);
      out.push_back(x);
    }
    return out;
  };
  EXPECT_EQ(draws(12345), draws(12345));
  EXPECT_NE(draws(12345), draws(12346));
}

}  // namespace
}  // namespace tl
