/*
 * Checks how the loop's rate follows the timer, how the stopwatch measures a stretch, and how the
 * loop clock counts steps and averages their time over windows of one second. The clock tests
 * replace the system tick with one they set by hand and run each step synchronously, so a window
 * closes exactly where a test wants it. Rate, interval, stopwatch readings and the test tick are
 * globals shared between tests, so they are set or restored around each use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>

#include "control/loopbuilder.h"
#include "control/stopwatch.h"
#include "model/globals.h"
#include "support/loopfixture.h"

namespace vasorel::test {
namespace {

struct CycleCase {
  std::uint32_t minPeriod;
  std::uint8_t rate;
  std::uint8_t interval;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.minPeriod << " ms"; }

class CycleSettingsTest : public testing::TestWithParam<CycleCase> {
 protected:
  // Without this, a case that ends at 62 steps per second would change the rate for whatever test
  // runs next in the process.
  void TearDown() override {
    CycleRate = 100;
    CycleInterval = 10;
  }
};

// Minimum periods up to 10 ms all give 100 steps of 10 ms; a longer one becomes the interval
// itself. The timer keeps the minimum as its resolution, so a period of 1 gives resolution 1 and
// interval 10. The time step comes from the rounded rate: 1/62 s at 16 ms, not 0.016 s.
TEST_P(CycleSettingsTest, FollowTheTimersMinimumPeriod) {
  const CycleCase& c = GetParam();
  // No case expects 7, so the values read later must have been written while the loop was set up.
  CycleRate = 7;
  CycleInterval = 7;

  const auto loop = TLoopBuilder().Cycle(CycleForTimer(c.minPeriod)).Build();

  EXPECT_EQ(CycleRate, c.rate);
  EXPECT_EQ(CycleInterval, c.interval);
  EXPECT_EQ(loop->Cycle().Rate, c.rate);
  EXPECT_EQ(loop->Cycle().DeltaT(), 1.0 / c.rate);
  const THRTimer timer = loop->HRTimer();
  EXPECT_FALSE(timer.IsStarted);
  EXPECT_EQ(timer.ID, 0u);
  EXPECT_EQ(timer.Resolution, c.minPeriod);
  EXPECT_EQ(timer.Interval, c.interval);
  EXPECT_TRUE(PerfAvailable);
  EXPECT_EQ(PerfFrequency, 1'000'000'000);
}

// 1000 / 16 = 62.5 rounds to the even 62; 1000 / 15 = 66.7 rounds to 67.
INSTANTIATE_TEST_SUITE_P(MinimumPeriods, CycleSettingsTest,
                         testing::Values(CycleCase{0, 100, 10}, CycleCase{1, 100, 10}, CycleCase{10, 100, 10},
                                         CycleCase{15, 67, 15}, CycleCase{16, 62, 16}),
                         [](const testing::TestParamInfo<CycleCase>& info) {
                           return "MinPeriod" + std::to_string(info.param.minPeriod);
                         });

TEST(StopwatchTest, TimesTheStretchBetweenStartAndStop) {
  PerfInit();
  PerfStart();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  PerfStop();
  EXPECT_GE(PerfElapsedMs, 2.0);
  // Counts divided by counts per second, times 1000: at a frequency of 1'000'000'000, a difference
  // of 2'000'000 is 2 ms.
  EXPECT_EQ(PerfElapsedMs,
            static_cast<double>(PerfStopCount - PerfStartCount) / static_cast<double>(PerfFrequency) * 1000);
}

std::uint32_t gTick = 0;
std::uint32_t gTickAdvancePerRead = 0;

// Returns the tick first and advances it afterwards, so with an advance of 3 two reads in one step
// give 6000 and 6003. With 0 the tick stands still.
std::uint32_t TestTick() {
  const std::uint32_t tick = gTick;
  gTick += gTickAdvancePerRead;
  return tick;
}

class LoopClockTest : public LoopFixture {
 protected:
  void SetUp() override {
    LoopFixture::SetUp();
    // The advance is a global, so a value left by an earlier test would shift the ticks of this
    // one.
    gTickAdvancePerRead = 0;
    ArmSynchronousSteps();
  }
  TLoopBuilder Builder() const override { return ExactLoop().TickSource(&TestTick); }

  void OpenAt(std::uint32_t tick) {
    gTick = tick;
    loop->OpenLoopClock();
  }

  // A step seen at `tick`; returns the loop time the stopwatch measured for it.
  double StepAt(std::uint32_t tick) {
    gTick = tick;
    Step(50);
    // The next step overwrites this global, so it has to be read straight after the step.
    return PerfElapsedMs;
  }

  TLoopClockState Clock() const { return loop->LoopClock(); }
};

TEST_F(LoopClockTest, FirstWindowCountsTheStepsBeforeTheClosingOneAndLaterWindowsOneMore) {
  OpenAt(5000);
  double timed = 0;
  for (std::uint32_t k = 1; k < 100; ++k) timed += StepAt(5000 + 10 * k);
  EXPECT_EQ(Clock().FFpsCount, 99u);
  EXPECT_EQ(loop->UsedCycle(), 0u);

  // The step at 6000 closes the window before it is counted: it reports the 99 steps from 5010 to
  // 5990, then becomes the first step of the next window.
  StepAt(6000);
  EXPECT_EQ(loop->UsedCycle(), 99u);
  EXPECT_GT(loop->UsedTime(), 0);
  EXPECT_EQ(loop->UsedTime(), timed / 99);
  EXPECT_EQ(Clock().FFpsCount, 1u);
  EXPECT_EQ(Clock().UTime, 0);
  EXPECT_EQ(Clock().FTick, 6000u);

  timed = 0;
  for (std::uint32_t k = 1; k < 100; ++k) timed += StepAt(6000 + 10 * k);
  EXPECT_EQ(loop->UsedCycle(), 99u);  // held between closings
  StepAt(7000);
  EXPECT_EQ(loop->UsedCycle(), 100u);
  // The count of 100 includes the step that closed the previous window, but that step's time is
  // not in the sum, so 99 times are divided by 100.
  EXPECT_EQ(loop->UsedTime(), timed / 100);
}

TEST_F(LoopClockTest, NextWindowStartsAtTheTickReadWhenItCloses) {
  OpenAt(5000);
  StepAt(5500);
  gTickAdvancePerRead = 3;
  StepAt(6000);
  gTickAdvancePerRead = 0;
  EXPECT_EQ(Clock().FTick, 6003u);
  // The window began at 6003, so 7002 is only 999 ms later and the old count of 1 stays. At 7003
  // it closes with two steps: the one at 6000 and the one at 7002.
  StepAt(7002);
  EXPECT_EQ(loop->UsedCycle(), 1u);
  StepAt(7003);
  EXPECT_EQ(loop->UsedCycle(), 2u);
}

TEST_F(LoopClockTest, WindowClosesAfterOneSecondAcrossTheTickWrap) {
  // This is 256 ticks before the wrap, so 500 later the tick reads 244. Unsigned subtraction still
  // gives an age of 500.
  const std::uint32_t start = 0xFFFFFF00u;
  OpenAt(start);
  StepAt(start + 500);  // the tick has wrapped past 0
  StepAt(start + 999);
  EXPECT_EQ(loop->UsedCycle(), 0u);
  EXPECT_EQ(Clock().FFpsCount, 2u);
  StepAt(start + 1000);
  EXPECT_EQ(loop->UsedCycle(), 2u);
  EXPECT_EQ(Clock().FTick, start + 1000);
}

TEST_F(LoopClockTest, WindowClosingWithoutCountedStepsReportsZeroLoopTime) {
  OpenAt(5000);
  TLoopClockState clock = Clock();
  // An old loop time is planted to show that closing an empty window replaces it with 0 instead of
  // keeping it or dividing by zero.
  clock.UsedTime = 3.5;
  loop->SetLoopClock(clock);
  StepAt(6500);
  EXPECT_EQ(loop->UsedCycle(), 0u);
  EXPECT_EQ(loop->UsedTime(), 0);
  EXPECT_EQ(Clock().FFpsCount, 1u);
  EXPECT_EQ(Clock().UTime, 0);
}

TEST_F(LoopClockTest, OpeningTheClockStartsAFreshWindow) {
  OpenAt(5000);
  // The hundredth step closes a window, so there are results as well as running counts for the
  // reopening to clear.
  for (std::uint32_t k = 1; k <= 100; ++k) StepAt(5000 + 10 * k);
  ASSERT_NE(loop->UsedCycle(), 0u);

  OpenAt(9000);
  EXPECT_EQ(Clock().FTick, 9000u);
  EXPECT_EQ(Clock().FFpsCount, 0u);
  EXPECT_EQ(Clock().UTime, 0);
  EXPECT_EQ(loop->UsedCycle(), 0u);
  EXPECT_EQ(loop->UsedTime(), 0);
}

TEST(TickCountTest, DefaultTickIsTheMonotonicClockInMilliseconds) {
  const auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  const std::uint32_t tick = GetTickCount();
  const auto after =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // Unsigned differences keep the comparison valid when the 32-bit tick wraps. A tick earlier than
  // the first reading would wrap to a huge value and fail.
  EXPECT_LE(static_cast<std::uint32_t>(tick - static_cast<std::uint32_t>(before.count())),
            static_cast<std::uint32_t>((after - before).count()));
}

}  // namespace
}  // namespace vasorel::test
