#include "model/globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vasorel {
namespace {

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    std::int64_t whole;
  };
  for (const Case& c :
       {Case{24.5, 24}, Case{25.5, 26}, Case{-0.5, 0}, Case{-1.5, -2}, Case{492.5, 492}, Case{493.5, 494},
        Case{74.5, 74}, Case{0.49999999999999994, 0}, Case{125.5, 126},
        Case{std::numeric_limits<double>::quiet_NaN(), 0}, Case{1e300, INT64_MAX}, Case{-1e300, INT64_MIN}}) {
    EXPECT_EQ(RoundHalfEven(c.value), c.whole) << c.value;
  }
}

TEST(Generator, DrawsInTheUnitIntervalAndRepeatsForAFixedSeed) {
  RandSeed(123);
  double first[5];
  for (double& r : first) {
    r = Random();
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
  }
  RandSeed(123);
  for (double r : first) EXPECT_EQ(Random(), r);
  Randomize();
  double sum = 0;
  for (int i = 0; i < 10000; ++i) sum += Random();
  EXPECT_NEAR(sum / 10000, 0.5, 0.02);
}

}  // namespace
}  // namespace vasorel
