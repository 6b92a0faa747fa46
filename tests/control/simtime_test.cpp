#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "control/controlloop.h"
#include "support/loopfixture.h"

namespace vasorel::test {
namespace {

std::atomic<std::uint32_t> gClock{0};
std::uint32_t Clock() { return gClock.load(); }

// A real plant (the valves' strokes, the lag, the noise) driven tick by tick, its snapshots kept.
class SimTimeTest : public LoopFixture {
 protected:
  void SetUp() override {
    LoopFixture::SetUp();
    gClock = 0;
    recorder.KeepAll = true;
    Configure();
  }
  TLoopBuilder Builder() const override {
    TPlant plant = ExactPlant();
    plant.V1Speed = 2;
    plant.V2Speed = 0.5;
    return PlantLoop(plant, 0.005).TickSource(&Clock);
  }
  // The run's state: noise, the outlet open, the setpoint asked and the PID in automatic.
  void Configure() {
    loop->SetNoise(5);
    loop->SetDemand(TValveId::V2, 30);
    loop->SetSetpoint(40);
    ChangeController([](TControllerState& s) {
      s.Kp = 40;
      s.Ki = 8;
      s.Kd = 8;
      s.Auto = true;
    });
    loop->BeginRun();
    ArmSynchronousSteps();
  }

  // Ticks of the timer, the tick source moving 10 ms each.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      loop->TimerTick();
      gClock += 10;
    }
  }

  std::vector<TStepSnapshot>& shots = recorder.Snapshots;
};

bool SameStep(const TStepSnapshot& a, const TStepSnapshot& b) {
  return a.Step == b.Step && a.SpVal == b.SpVal && a.InVal == b.InVal && a.OuVal == b.OuVal &&
         a.Tank.Openings == b.Tank.Openings && a.Tank.PercLoad == b.Tank.PercLoad;
}

TEST_F(SimTimeTest, AtTenTimesTheSpeedTheRunIsTheSameRunInATenthOfTheTicks) {
  RandSeed(3);
  Ticks(3000);
  const std::vector<TStepSnapshot> slow = shots;
  ASSERT_EQ(slow.size(), 3000u);

  // The same run again from the same state, at ×10.
  SetUp();
  shots.clear();
  RandSeed(3);
  loop->SetSpeed(10);
  Ticks(300);
  ASSERT_EQ(shots.size(), slow.size());
  for (std::size_t i = 0; i < slow.size(); ++i) ASSERT_TRUE(SameStep(shots[i], slow[i])) << "step " << i + 1;
  EXPECT_EQ(loop->StepsBehind(), 0u);
}

TEST_F(SimTimeTest, APausedProcessStandsStillAndStepsOneRefreshAtATime) {
  Ticks(100);
  loop->SetPaused(true);
  const TStepSnapshot frozen = loop->LastSnapshot();
  Ticks(50);
  EXPECT_EQ(shots.size(), 100u);
  EXPECT_TRUE(SameStep(loop->LastSnapshot(), frozen));

  // One refresh: exactly four steps, at the next tick, numbered on from the frozen one.
  loop->StepOneRefresh();
  Ticks(10);
  ASSERT_EQ(shots.size(), 104u);
  EXPECT_EQ(shots.back().Step, 104u);
  loop->StepOneRefresh();
  loop->StepOneRefresh();
  Ticks(1);
  EXPECT_EQ(shots.size(), 112u);

  // Resumed: from exactly that state, no gap and no step twice.
  loop->SetPaused(false);
  Ticks(5);
  ASSERT_EQ(shots.size(), 117u);
  for (std::size_t i = 0; i < shots.size(); ++i) EXPECT_EQ(shots[i].Step, i + 1);
  // A single refresh asked while running is not owed: the run is already going.
  loop->StepOneRefresh();
  Ticks(1);
  EXPECT_EQ(shots.size(), 118u);
}

// What each tick tells its end: the steps it ran, whether they were owed single steps, and (once)
// that a part ended the run's steps, so the window is woken for the run's last messages.
TEST_F(SimTimeTest, EveryTickTellsItsEndWithItsStepsAndTheRunsEndOnce) {
  struct TTold {
    std::vector<TTickEnd> Ticks;
    static void Take(void* self, const TTickEnd& tick) { static_cast<TTold*>(self)->Ticks.push_back(tick); }
  } told;
  struct TPlan : TStepPart {
    void Step(TStepFrame& frame) override { frame.EndRun = frame.Step > 50; }
  } plan;
  loop = Builder().StepSink(&TStepRecorder::Sink, &recorder).TickSink(&TTold::Take, &told).Build();
  Configure();
  loop->SetSpeed(20);
  Ticks(1);
  loop->SetPaused(true);
  Ticks(1);
  loop->StepOneRefresh();
  Ticks(1);
  loop->SetPaused(false);
  loop->AddPart(TStage::Schedule, plan);
  Ticks(2);  // steps 25 to 44, then 45 to 50 and the run's end
  Ticks(1);
  ASSERT_EQ(told.Ticks.size(), 6u);
  const struct {
    std::uint32_t Steps;
    bool Owed, RunOver;
  } expected[] = {{20, false, false}, {0, false, false}, {4, true, false},
                  {20, false, false}, {20, false, true}, {20, false, false}};
  for (std::size_t i = 0; i < told.Ticks.size(); ++i) {
    EXPECT_EQ(told.Ticks[i].Steps, expected[i].Steps) << i;
    EXPECT_EQ(told.Ticks[i].Owed, expected[i].Owed) << i;
    EXPECT_EQ(told.Ticks[i].RunOver, expected[i].RunOver) << i;
  }
  EXPECT_EQ(shots.back().Step, 50u);
  loop->RemovePart(plan);
}

TEST_F(SimTimeTest, AMachineThatCannotKeepUpIsCountedBehindAndTheRunStaysWhole) {
  loop->SetSpeed(20);
  Ticks(10);
  EXPECT_EQ(loop->StepsBehind(), 0u);
  // The timer skipped four ticks (a stall of 50 ms): four ticks' steps behind, none run in a burst.
  gClock += 40;
  Ticks(1);
  EXPECT_EQ(shots.size(), 220u);
  EXPECT_EQ(loop->StepsBehind(), 80u);
  // A change of speed starts the pace again.
  loop->SetSpeed(5);
  Ticks(3);
  EXPECT_EQ(loop->StepsBehind(), 0u);
  EXPECT_EQ(shots.size(), 235u);
}

TEST(SpeedTest, OnlyTheOfferedSpeedsAndTheirNeighbours) {
  const auto loop = TLoopBuilder().Build();
  for (int speed : {0, 3, -1, 100}) EXPECT_THROW(loop->SetSpeed(speed), std::invalid_argument) << speed;
  EXPECT_EQ(loop->Speed(), 1);
  const struct { int speed, slower, faster; } cases[] = {{1, 1, 2}, {2, 1, 5}, {5, 2, 10}, {10, 5, 20}, {20, 10, 20}};
  for (const auto& c : cases) {
    EXPECT_EQ(TControlLoop::SlowerSpeed(c.speed), c.slower);
    EXPECT_EQ(TControlLoop::FasterSpeed(c.speed), c.faster);
  }
}

// The real timer thread while another thread changes the speed, pauses and steps: every step is
// numbered once and in order (and ThreadSanitizer sees no race).
TEST_F(LoopFixture, SpeedPauseAndSingleRefreshesWhileTheTimerRuns) {
  std::vector<std::uint64_t> numbers;
  numbers.reserve(100000);
  struct TSink {
    std::vector<std::uint64_t>* Numbers;
    static void Take(void* self, const TStepMessage& message) {
      static_cast<TSink*>(self)->Numbers->push_back(message.Snapshot.Step);
    }
  } sink{&numbers};
  loop = ExactLoop().StepSink(&TSink::Take, &sink).Build();
  loop->BeginRun();
  loop->SetRunning(true);
  loop->SetTimerActive(true);
  for (int round = 0; round < 40; ++round) {
    loop->SetSpeed(TControlLoop::Speeds[static_cast<std::size_t>(round) % TControlLoop::Speeds.size()]);
    loop->SetPaused(round % 3 == 0);
    loop->StepOneRefresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  ASSERT_FALSE(numbers.empty());
  for (std::size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], i + 1);
}

}  // namespace
}  // namespace vasorel::test
