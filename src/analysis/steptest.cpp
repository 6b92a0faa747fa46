#include "analysis/steptest.h"

#include <algorithm>
#include <cmath>

namespace vasorel {

TStepTest::TStepTest(double refreshPeriod, bool deferFit)
    : FPeriod(refreshPeriod), FDeferFit(deferFit), FSteady(refreshPeriod) {}

void TStepTest::Start() { Start(TLabConditions{}); }

void TStepTest::Start(const TLabConditions& conditions, double noiseSpread, TLoopId loop) {
  FConditions = conditions;
  FLoop = loop;
  FNoiseSpread = std::isfinite(noiseSpread) ? std::max(noiseSpread, 0.0) : 0.0;
  FSteady.SetBand(SteadyAllowance(FNoiseSpread) / 2);
  FSteady.Reset();
  FPhase = TPhase::Waiting;
  FEnd = TEnd::None;
  FRecordEnd = TEnd::None;
  FChange = TLabChange::None;
  FWaited = 0;
  FLevel0 = 0;
  FOpening0 = 0;
  FMove = 0;
  FPulse = false;
  FOpeningNow = 0;
  FMoves.clear();
  FSamples.clear();
  // Room for the whole record and both moves now, so no refresh of the test allocates.
  FMoves.reserve(2);
  FSamples.reserve(static_cast<std::size_t>(Duration() / FPeriod) + 2);
  FFit.reset();
  FFitFault = TStepFitFault::None;
}

TStepTest::TAction TStepTest::Feed(double level, double opening, const TLabConditions& conditions) {
  if (Running()) {
    const TLabChange change = CompareConditions(FConditions, conditions);
    if (change != TLabChange::None) {
      const TAction back = Cancel(change == TLabChange::Automatic ? TEnd::Automatic : TEnd::Operator);
      FChange = change;
      // A record of two processes belongs to neither.
      FSamples.clear();
      FMoves.clear();
      return back;
    }
  }
  return Feed(level, opening);
}

TStepTest::TAction TStepTest::Feed(double level, double opening) {
  if (FPhase == TPhase::Waiting) {
    FWaited += FPeriod;
    FSteady.Add(level);
    if (!FSteady.IsSteady()) return {};
    FLevel0 = FSteady.Level();
    FOpening0 = opening;
    FMove = StepTestMove(opening);
    FPulse = FLoop == TLoopId::Level && !FConditions.Plant.GravityDischarge;
    FPhase = TPhase::Recording;
    FMoves.assign(1, {0, FMove});
    FOpeningNow = opening + FMove;
    return Valve(FOpeningNow);
  }
  if (FPhase != TPhase::Recording) return {};
  const double time = static_cast<double>(FSamples.size() + 1) * FPeriod;
  FSamples.push_back({time, level});
  if (FLoop == TLoopId::Level && (level < StepTestLowLevel || level > StepTestHighLevel)) {
    return Finish(TEnd::LevelOut);
  }
  if (time >= Duration() - 1e-9) return Finish(TEnd::Completed);
  if (FPulse && FMoves.size() == 1 && time >= StepTestDuration / 2 - 1e-9) {
    // The other half of the pulse: as far the other way, within the valve's travel.
    const double other = std::clamp(FOpening0 - FMove, 0.0, 100.0);
    FMoves.push_back({time, other - FOpeningNow});
    FOpeningNow = other;
    return Valve(other);
  }
  return {};
}

TStepTest::TAction TStepTest::Cancel(TEnd reason) {
  const bool moved = FPhase == TPhase::Recording;
  if (Running()) {
    FPhase = TPhase::Cancelled;
    FEnd = reason;
  }
  if (moved) return Valve(FOpening0);
  return {};
}

TStepTest::TAction TStepTest::Finish(TEnd reason) {
  if (FDeferFit) {
    FPhase = TPhase::Recorded;
    FRecordEnd = reason;
    return Valve(FOpening0);
  }
  FRecordEnd = reason;
  MakeFit();
  return Valve(FOpening0);
}

void TStepTest::FitRecord() {
  if (FPhase == TPhase::Recorded) MakeFit();
}

void TStepTest::MakeFit() {
  const TEnd reason = FRecordEnd;
  const TStepFitResult result = FitValveMoves(FSamples, FLevel0, FMoves, FNoiseSpread);
  FFitFault = result.Fault;
  if (result.Fault == TStepFitFault::None) {
    FFit = result.Fit;
    FPhase = TPhase::Done;
    FEnd = reason;
  } else {
    FPhase = TPhase::Failed;
    FEnd = TEnd::NoFit;
  }
}

}  // namespace vasorel
