#include "analysis/labdriver.h"

#include <span>

#include "analysis/relay.h"
#include "control/stepmessage.h"

namespace vasorel {

TLabDriver::TLabDriver() : FTest(RefreshPeriod(), true) {}

void TLabDriver::Attach(TControlLoop& loop) { loop.SetLabHook(&TLabDriver::Hook, this); }

void TLabDriver::Detach(TControlLoop& loop) { loop.SetLabHook(nullptr, nullptr); }

void TLabDriver::StartStepTest(const TLabConditions& conditions, double noiseSpread, double refreshPeriod) {
  std::lock_guard lock(FLock);
  FTest = TStepTest(refreshPeriod, true);
  FTest.Start(conditions, noiseSpread);
  FChanges.fetch_add(1);
}

TStepTest::TAction TLabDriver::CancelStepTest(TStepTest::TEnd reason) {
  std::lock_guard lock(FLock);
  FChanges.fetch_add(1);
  return FTest.Cancel(reason);
}

void TLabDriver::FitStepTest() {
  TStepTest recorded(RefreshPeriod(), true);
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

bool TLabDriver::Hook(void* context, TControlLoop& loop, std::uint64_t step) {
  auto& self = *static_cast<TLabDriver*>(context);
  self.EndAgreedRelay(loop);
  self.DriveStepTest(loop, step);
  return true;
}

void TLabDriver::EndAgreedRelay(TControlLoop& loop) {
  const TControlLoop::TRelayStatus status = loop.RelayStatus();
  if (!status.Active) {
    FRelayCycles = 0;
    return;
  }
  if (status.CycleCount == FRelayCycles) return;
  FRelayCycles = status.CycleCount;
  if (RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D)) loop.StopRelay(TRelayEnd::Completed);
}

void TLabDriver::DriveStepTest(TControlLoop& loop, std::uint64_t step) {
  // The UI holds the lock only for a copy of the test.
  std::lock_guard lock(FLock);
  // The step before this one completed a display refresh: its snapshot is the test's sample.
  if (FTest.Running() && step > 1 && (step - 1) % StepsPerRefresh == 0) {
    const TStepSnapshot snapshot = loop.LastSnapshot();
    const double opening = snapshot.Tank.Demands[FTest.ChargeValve() ? 0 : 1];
    const TLabConditions conditions = loop.LabConditions();
    const bool changed = CompareConditions(FTest.Conditions(), conditions) != TLabChange::None;
    TStepTest::TAction action;
    if (!changed && FTest.Phase() == TStepTest::TPhase::Recording && opening != FOpeningSet) {
      // The student moved the valve under the record.
      action = FTest.Cancel(TStepTest::TEnd::Operator);
    } else {
      action = FTest.Feed(snapshot.InVal, opening, conditions);
    }
    if (action.MoveValve) FOpeningSet = action.Opening;
    MoveValve(loop, action);
    FChanges.fetch_add(1);
  }
  loop.SetLabTestActive(FTest.Phase() == TStepTest::TPhase::Recording);
}

void TLabDriver::MoveValve(TControlLoop& loop, const TStepTest::TAction& action) {
  if (!action.MoveValve || !loop.TankTh) return;
  if (action.ChargeValve) {
    loop.TankTh->SetCharge(action.Opening);
  } else {
    loop.TankTh->SetDischarge(action.Opening);
  }
}

}  // namespace vasorel
