#include "analysis/labdriver.h"

#include <span>

#include "analysis/relay.h"
#include "control/stepmessage.h"

namespace vasorel {

TLabDriver::TLabDriver(TControlLoop& loop)
    : FLoop(loop), FRefreshPeriod(RefreshPeriod(loop.Cycle())), FTest(FRefreshPeriod, true) {}

void TLabDriver::Attach() { FLoop.AddPart(TStage::Schedule, *this); }

void TLabDriver::Detach() { FLoop.RemovePart(*this); }

bool TLabDriver::StartStepTest(const TLabConditions& conditions, double noiseSpread, double refreshPeriod,
                               TLoopId loop) {
  if (loop == TLoopId::Flow && !conditions.ChargeDriven) return false;
  std::lock_guard lock(FLock);
  FTest = TStepTest(refreshPeriod, true);
  FTest.Start(conditions, noiseSpread, loop);
  FChanges.fetch_add(1);
  return true;
}

TStepTest::TAction TLabDriver::CancelStepTest(TStepTest::TEnd reason) {
  std::lock_guard lock(FLock);
  FChanges.fetch_add(1);
  return FTest.Cancel(reason);
}

void TLabDriver::FitStepTest() {
  TStepTest recorded(FRefreshPeriod, true);
  {
    std::lock_guard lock(FLock);
    if (FTest.Phase() != TStepTest::TPhase::Recorded) return;
    recorded = FTest;
  }
  // The fit reads only the record, which no step touches any more, and takes longer than a step
  // may wait for the lock.
  recorded.FitRecord();
  std::lock_guard lock(FLock);
  if (FTest.Phase() == TStepTest::TPhase::Recorded) FTest = std::move(recorded);
  FChanges.fetch_add(1);
}

TStepTest TLabDriver::StepTest() const {
  std::lock_guard lock(FLock);
  return FTest;
}

void TLabDriver::Step(TStepFrame& frame) {
  EndAgreedRelay();
  DriveStepTest(frame);
}

namespace {

// True when the relay's newest cycles, not checked before, agree.
bool Agreed(const TRelayStatus& status, std::uint32_t& checked) {
  if (!status.Active) {
    checked = 0;
    return false;
  }
  if (status.CycleCount == checked) return false;
  checked = status.CycleCount;
  return RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D).has_value();
}

}  // namespace

void TLabDriver::EndAgreedRelay() {
  if (Agreed(FLoop.RelayStatus(), FRelayCycles)) FLoop.StopRelay(TRelayEnd::Completed);
  if (Agreed(FLoop.FlowRelayStatus(), FFlowRelayCycles)) FLoop.StopFlowRelay(TRelayEnd::Completed);
}

void TLabDriver::DriveStepTest(TStepFrame& frame) {
  // The UI holds the lock only for a copy of the test.
  std::lock_guard lock(FLock);
  // The step before this one completed a display refresh: its snapshot is the test's sample.
  const std::uint64_t step = frame.Step;
  if (FTest.Running() && step > 1 && (step - 1) % StepsPerRefresh == 0) {
    const TStepSnapshot snapshot = FLoop.LastSnapshot();
    const double opening = snapshot.Tank.Demands[FTest.ChargeValve() ? 0 : 1];
    const TLabConditions conditions = FLoop.LabConditions();
    const bool changed = CompareConditions(FTest.Conditions(), conditions) != TLabChange::None;
    TStepTest::TAction action;
    if (!changed && FTest.Phase() == TStepTest::TPhase::Recording && opening != FOpeningSet) {
      // The student moved the valve under the record.
      action = FTest.Cancel(TStepTest::TEnd::Operator);
    } else {
      const double reading = FTest.Loop() == TLoopId::Flow ? snapshot.Flow.Measurement : snapshot.InVal;
      action = FTest.Feed(reading, opening, conditions);
    }
    if (action.MoveValve) FOpeningSet = action.Opening;
    MoveValve(action);
    FChanges.fetch_add(1);
  }
  // The snapshot says so, and the evaluation leaves such stretches out.
  if (FTest.Phase() == TStepTest::TPhase::Recording) frame.LabTest = true;
}

void TLabDriver::MoveValve(const TStepTest::TAction& action) {
  if (!action.MoveValve) return;
  FLoop.SetDemand(action.ChargeValve ? TValveId::V1 : TValveId::V2, action.Opening);
}

}  // namespace vasorel
