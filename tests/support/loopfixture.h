#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "control/loopbuilder.h"
#include "model/globals.h"
#include "support/steprecorder.h"
#include "support/testloops.h"

namespace vasorel::test {

// A loop on the exact plant (ExactLoop) whose steps the recorder counts: the setpoint lag reaches
// its request in one step, the transmitter has no noise, V1 and V2 move at once, and once HoldLevel
// has filled the tank no flow moves its level any more.
class LoopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RandSeed(1);
    loop = Builder().StepSink(&TStepRecorder::Sink, &recorder).Build();
  }
  // The loop a fixture builds, before the recorder is wired to it.
  virtual TLoopBuilder Builder() const { return ExactLoop(); }

  void TearDown() override {
    loop->SetTimerActive(false);
    CycleRate = 100;
    CycleInterval = 10;
  }

  void ArmSynchronousSteps() { test::ArmSynchronousSteps(*loop); }
  void HoldLevel(double level) { test::HoldLevel(*loop, level); }

  // One step with the lagged setpoint at `setpoint`; returns the trend code it reported.
  std::int32_t Step(double setpoint) {
    loop->SetSetpoint(setpoint);
    const int before = recorder.Steps.load();
    loop->HRTimerCallback();
    EXPECT_EQ(recorder.Steps.load(), before + 1) << "the step did not run";
    return recorder.LastCode.load();
  }

  template <class Change>
  void ChangeController(Change change) {
    test::ChangeController(*loop, change);
  }

  // Declared before the loop, so it outlives a timer that the loop's destructor stops.
  TStepRecorder recorder;
  std::unique_ptr<TControlLoop> loop;
};

}  // namespace vasorel::test
