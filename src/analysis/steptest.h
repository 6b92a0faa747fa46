#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/stepfit.h"

namespace vasorel {

// The step test's course, fed one display refresh at a time: wait for a steady level, move the
// driven valve, record the response, put the valve back, fit the models. It only says what to do
// with the valve; the window does it through the valve's slider.
class TStepTest {
 public:
  enum class TPhase { Idle, Waiting, Recording, Done, Failed, Cancelled };
  enum class TEnd {
    None,
    Completed,  // recorded to the end and fitted
    LevelOut,   // the level left the band: recorded until then and fitted
    Operator,   // cancelled by the student
    Automatic,  // the controller was switched on
    Stopped,    // the run stopped
    NoFit,      // the record does not make a model (see FitFault)
  };
  // What the window does with the driven valve after a refresh.
  struct TAction {
    bool MoveValve = false;
    double Opening = 0;  // %, the valve's new demand
  };

  explicit TStepTest(double refreshPeriod);

  // Forgets any earlier test and waits for a steady level.
  void Start();
  // One refresh: the measured level and the driven valve's demand (%).
  TAction Feed(double level, double opening);
  // Ends a test in course; the valve goes back when it had been moved.
  TAction Cancel(TEnd reason);

  TPhase Phase() const { return FPhase; }
  TEnd End() const { return FEnd; }
  bool Running() const { return FPhase == TPhase::Waiting || FPhase == TPhase::Recording; }
  double WaitedTime() const { return FWaited; }
  double RecordedTime() const { return FSamples.empty() ? 0 : FSamples.back().Time; }
  double SteadyLevel() const { return FLevel0; }
  double Opening() const { return FOpening0; }
  double Move() const { return FMove; }
  const std::vector<TStepSample>& Samples() const { return FSamples; }
  // The fit, once Done; the fault when Failed with NoFit.
  const std::optional<TStepFit>& Fit() const { return FFit; }
  TStepFitFault FitFault() const { return FFitFault; }

 private:
  TAction Finish(TEnd reason);

  double FPeriod;
  TSteadyDetector FSteady;
  TPhase FPhase = TPhase::Idle;
  TEnd FEnd = TEnd::None;
  double FWaited = 0;
  double FLevel0 = 0;
  double FOpening0 = 0;
  double FMove = 0;
  std::vector<TStepSample> FSamples;
  std::optional<TStepFit> FFit;
  TStepFitFault FFitFault = TStepFitFault::None;
};

}  // namespace vasorel
