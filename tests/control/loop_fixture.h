#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "control/controlloop.h"
#include "model/capacitor.h"
#include "model/globals.h"
#include "model/tanque.h"

namespace vasorel::test {

// A loop whose plant makes the step's numbers exact: the setpoint lag reaches its request in one
// step, the transmitter has no noise, V1 and V2 move at once, and once HoldLevel has filled the
// tank no flow moves its level any more.
class LoopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RandSeed(1);
    loop.SetupCycle(1);
    loop.SetpointTh = std::make_unique<TCapac>();
    loop.SetpointTh->SetK(1);
    loop.TankTh = std::make_unique<TTank>();
    TTank& tank = *loop.TankTh;
    tank.SetVolume(1);
    tank.SetRadius(0.5);
    tank.SetIsGravityDischarge(false);
    tank.SetV1Speed(0);
    tank.SetV2Speed(0);
    tank.CalculateConstants();
    loop.SetStepSink(&RecordStep, this);
  }

  void TearDown() override {
    loop.SetTimerActive(false);
    CycleRate = 100;
    CycleInterval = 10;
  }

  // Lets HRTimerCallback run on the test's thread without a timer.
  void ArmSynchronousSteps() {
    loop.Running = true;
    loop.HRTimer.IsStarted = true;
  }

  // With volume 1 at 100 Hz a fully open V1 adds MaxFlow percent in one cycle; a MaxFlow of 0 then
  // freezes the level whatever the valves do.
  void HoldLevel(double level) {
    TTank& tank = *loop.TankTh;
    tank.SetMaxFlow(level);
    tank.SetCharge(100);
    tank.Update();
    tank.SetCharge(0);
    tank.Update();
    tank.SetMaxFlow(0);
  }

  // One step with the lagged setpoint at `setpoint`; returns the trend code it reported.
  std::int32_t Step(double setpoint) {
    loop.SetpointTh->SetLevel(setpoint);
    const int before = steps.load();
    loop.HRTimerCallback();
    EXPECT_EQ(steps.load(), before + 1) << "the step did not run";
    return lastCode.load();
  }

  static void RecordStep(void* self, const TStepMessage& message) {
    auto* fixture = static_cast<LoopFixture*>(self);
    fixture->lastCode.store(message.TrendCode);
    fixture->lastMessage = message;
    fixture->steps.fetch_add(1);
  }

  // Declared before the loop, so they outlive a timer that the loop's destructor stops.
  std::atomic<int> steps{0};
  std::atomic<std::int32_t> lastCode{-99};
  TStepMessage lastMessage;  // synchronous steps only
  TControlLoop loop;
};

}  // namespace vasorel::test
