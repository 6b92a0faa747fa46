/*
 * Runs CycleFigures over made-up refreshes whose cycle is known beforehand and compares the
 * amplitudes, period and valve readout it returns. Samples() turns a level curve into a stretch of
 * refreshes with an output tied to the level, so one curve fixes both expected amplitudes. The
 * last test builds its own stretch, with a moving stem, and pushes the same output and stem pairs
 * into a TValveTrace for DiagnoseValve to read.
 */
#include "analysis/cyclefigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/globals.h"

namespace vasorel {
namespace {

constexpr double Refresh = 0.04;  // s

// `seconds` of refreshes of a level `level(t)`, the output 10 times the level's distance below 50.
template <class Level>
std::vector<TCycleSample> Samples(double seconds, Level level) {
  std::vector<TCycleSample> samples;
  // k starts at 1, so the first sample lies one refresh in; the 1e-9 keeps the last refresh when
  // the product rounds just above `seconds`. 100 s at 0.04 s gives 2500 samples.
  for (int k = 1; k * Refresh <= seconds + 1e-9; ++k) {
    const double t = k * Refresh;
    const double y = level(t);
    samples.push_back({static_cast<std::uint64_t>(4 * k), y, 50 + 10 * (50 - y), 50});
  }
  return samples;
}

TEST(CycleFiguresTest, ASineGivesItsAmplitudeAndPeriod) {
  const auto samples = Samples(100, [](double t) { return 50 + 1.5 * std::sin(2 * std::numbers::pi * t / 12.5); });
  const TCycleFigures figures = CycleFigures(samples, Refresh);
  ASSERT_TRUE(figures.LevelAmplitude && figures.LevelPeriod && figures.OutputAmplitude);
  EXPECT_NEAR(*figures.LevelAmplitude, 1.5, 1e-3);
  EXPECT_NEAR(*figures.LevelPeriod, 12.5, 1e-3);
  EXPECT_NEAR(*figures.OutputAmplitude, 15, 1e-2);
}

// Noise on the level neither invents a cycle on a flat level nor counts a cycle twice.
TEST(CycleFiguresTest, NoiseNeitherMakesNorSplitsACycle) {
  RandSeed(3);
  const auto flat = Samples(100, [](double) { return 50 + (Random() - 0.5) * 0.004; });
  const TCycleFigures still = CycleFigures(flat, Refresh);
  EXPECT_LT(*still.LevelAmplitude, 0.003);
  EXPECT_FALSE(still.LevelPeriod);

  // Near a mean crossing the sine moves only about 0.003 a refresh (0.5·2π/40·0.04) against noise
  // scaled by 0.1, so the raw level can cross the mean several times in one pass. Counting those
  // crossings would give periods far below 40 s.
  const auto noisy = Samples(
      200, [](double t) { return 50 + 0.5 * std::sin(2 * std::numbers::pi * t / 40) + (Random() - 0.5) * 0.1; });
  const TCycleFigures cycle = CycleFigures(noisy, Refresh);
  ASSERT_TRUE(cycle.LevelPeriod);
  EXPECT_NEAR(*cycle.LevelPeriod, 40, 0.5);
}

TEST(CycleFiguresTest, LessThanTwoWholeCyclesHasNoPeriodAndNoSamplesHaveNothing) {
  // 30 s of a 20 s sine is one and a half cycles: enough for an amplitude, too few for a period.
  const auto oneCycle = Samples(30, [](double t) { return 50 + std::sin(2 * std::numbers::pi * t / 20); });
  EXPECT_FALSE(CycleFigures(oneCycle, Refresh).LevelPeriod);
  EXPECT_TRUE(CycleFigures(oneCycle, Refresh).LevelAmplitude);
  const TCycleFigures none = CycleFigures({}, Refresh);
  EXPECT_FALSE(none.LevelAmplitude || none.LevelPeriod || none.OutputAmplitude);
  EXPECT_EQ(none.Valve.Samples, 0u);
}

// The valve's readout is DiagnoseValve's over the same output and stem.
TEST(CycleFiguresTest, TheValvesReadoutIsTheXYPlotsOfTheStretch) {
  std::vector<TCycleSample> samples;
  TValveTrace trace(4000);
  double stem = 50;
  for (int k = 0; k < 4000; ++k) {
    const int phase = k % 1000;
    // A triangle between 45 and 55 that repeats after 1000 refreshes: phase 250 gives 50, 500
    // gives 55 and 750 gives 50 again.
    const double output = 45 + (phase < 500 ? phase : 1000 - phase) * 0.02;
    // A stem that sticks until the output is 2.5 points away and then jumps 1 towards it.
    if (std::abs(output - stem) > 2.5) stem = output - (output > stem ? 1.5 : -1.5);
    samples.push_back({static_cast<std::uint64_t>(4 * (k + 1)), 50, output, stem});
    trace.Push(output, stem);
  }
  const TCycleFigures figures = CycleFigures(samples, Refresh);
  const TValveDiagnosis direct = DiagnoseValve(trace);
  ASSERT_TRUE(figures.Valve.ApparentS && direct.ApparentS);
  EXPECT_EQ(*figures.Valve.ApparentS, *direct.ApparentS);
  EXPECT_EQ(*figures.Valve.ApparentJ, *direct.ApparentJ);
  EXPECT_EQ(figures.Valve.StemReversals, direct.StemReversals);
  EXPECT_EQ(figures.Valve.Travel, direct.Travel);
  // The stem jumps about six times on a 10-point ramp, and there are eight ramps, so this bound
  // leaves plenty of room.
  EXPECT_GT(figures.Valve.StickSlips, 5);
}

}  // namespace
}  // namespace vasorel
