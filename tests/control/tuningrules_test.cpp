#include <gtest/gtest.h>

#include <cstdint>

#include "control/tuningrules.h"

namespace vasorel {
namespace {

TEST(DerivedGainsTest, FollowKpAndTheTimesInMilliseconds) {
  struct Case {
    double kp;
    std::uint32_t ti, td;
    double ki, kd;
  };
  const Case cases[] = {
      {40, 5000, 200, 8, 8},  // the default tuning
      {4, 5000, 200, 0.8, 0.8}, {40, 3000, 0, 40.0 / 3, 0},
      {40, 0, 200, 0, 8},  // no integral time: no integral gain, no division
      {-2, 1000, 1000, -2, -2},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(DerivedKi(c.kp, c.ti), c.ki) << c.kp << " / " << c.ti;
    EXPECT_DOUBLE_EQ(DerivedKd(c.kp, c.td), c.kd) << c.kp << " * " << c.td;
  }
  EXPECT_DOUBLE_EQ(DerivedKi(DefaultTuning.Kp, DefaultTuning.TI), 8);
  EXPECT_DOUBLE_EQ(DerivedKd(DefaultTuning.Kp, DefaultTuning.TD), 8);
}

TEST(ZieglerNicholsTest, RuleTableWithRoundingHalvesToEven) {
  struct Case {
    TZnRule rule;
    double ku, pu;
    double kp;
    std::uint32_t ti, td;
    bool hasTi, hasTd;
  };
  const Case cases[] = {
      {TZnRule::PID, 10, 1000, 5.88, 500, 125, true, true},
      {TZnRule::PI, 10, 1000, 4.5, 830, 0, true, false},
      {TZnRule::P, 10, 1000, 5.0, 0, 0, false, false},
      {TZnRule::PID, 10, 1001, 5.88, 500, 125, true, true},  // 500.5 -> 500, 125.125 -> 125
      {TZnRule::PID, 10, 1003, 5.88, 502, 125, true, true},  // 501.5 -> 502
      {TZnRule::PID, 10, 1004, 5.88, 502, 126, true, true},  // 125.5 -> 126
      {TZnRule::PID, 2.5, 0, 1.47, 0, 0, true, true},
      {TZnRule::P, 4, -1000, 2, 0, 0, false, false},  // P computes no time, so a negative Pu passes
  };
  for (const Case& c : cases) {
    const TZnResult r = ZieglerNichols(c.rule, c.ku, c.pu);
    EXPECT_EQ(r.Fault, TZnFault::None);
    EXPECT_DOUBLE_EQ(r.Tuning.Kp, c.kp);
    EXPECT_EQ(r.Tuning.TI, c.ti) << c.pu;
    EXPECT_EQ(r.Tuning.TD, c.td) << c.pu;
    EXPECT_EQ(r.HasTI, c.hasTi);
    EXPECT_EQ(r.HasTD, c.hasTd);
  }
}

TEST(ZieglerNicholsTest, RefusesATimeTheTuningPanelCannotHold) {
  struct Case {
    TZnRule rule;
    double pu;
    TZnFault fault;
    double product;
  };
  const Case cases[] = {
      {TZnRule::PID, -1000, TZnFault::TIOutOfRange, -500},
      {TZnRule::PI, -1000, TZnFault::TIOutOfRange, -830},
      {TZnRule::PID, 4294967296.0, TZnFault::TIOutOfRange, 2147483648.0},
      {TZnRule::PID, 1e300, TZnFault::TIOutOfRange, 5e299},
      {TZnRule::PID, -1.5, TZnFault::TIOutOfRange, -0.75},  // rounds to -1
  };
  for (const Case& c : cases) {
    const TZnResult r = ZieglerNichols(c.rule, 1, c.pu);
    EXPECT_EQ(r.Fault, c.fault) << c.pu;
    EXPECT_DOUBLE_EQ(r.FaultProduct, c.product) << c.pu;
  }
  // The largest time that fits passes, and a product that rounds to -0 is 0.
  EXPECT_EQ(ZieglerNichols(TZnRule::PID, 1, 4294967294.0).Tuning.TI, MaxTuningTime);
  const TZnResult nearZero = ZieglerNichols(TZnRule::PID, 1, -0.9);
  EXPECT_EQ(nearZero.Fault, TZnFault::None);
  EXPECT_EQ(nearZero.Tuning.TI, 0u);
}

}  // namespace
}  // namespace vasorel
