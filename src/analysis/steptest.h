#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/stepfit.h"
#include "control/controlmode.h"
#include "control/labconditions.h"

namespace vasorel {

// The step test's course, fed one display refresh at a time: wait for a steady level, move the
// driven valve, record the response, put the valve back, fit the models. It only says what to do
// with the valve; the window does it through the valve's slider.
//
// An integrating process (constant discharge) gets a pulse: the valve moved by Move for half the
// record, then as far the other way from where it was for the other half, so the level comes back
// near its start; the fit takes the whole record against both moves. A self-regulating one
// (gravity discharge) gets a plain step for the whole record.
//
// On the flow loop (TLoopId::Flow) the test moves V1 and records FT's reading instead of the level:
// a plain step for FlowStepTestDuration, the flow free of the level's band.
class TStepTest {
 public:
  // Recorded: the record is whole and the valve sent back, the fit not yet made (a test that defers
  // its fit, see FitRecord).
  enum class TPhase { Idle, Waiting, Recording, Recorded, Done, Failed, Cancelled };
  enum class TEnd {
    None,
    Completed,  // recorded to the end and fitted
    LevelOut,   // the level left the band: recorded until then and fitted
    Operator,   // cancelled by the student, or by a change under the test (see Change)
    Automatic,  // the controller was switched on
    Stopped,    // the run stopped
    NoFit,      // the record does not make a model (see FitFault)
  };
  // What the window does with the valve after a refresh.
  struct TAction {
    bool MoveValve = false;
    double Opening = 0;       // %, the valve's new demand
    bool ChargeValve = true;  // the valve the test moves (V1, else V2), whichever is driven now
  };

  // deferFit: the refresh that ends the record leaves it Recorded, and FitRecord fits it later (the
  // control step feeds the test, and a fit takes longer than a step may).
  explicit TStepTest(double refreshPeriod, bool deferFit = false);

  // Forgets any earlier test and waits for a steady level under these conditions, with the measured
  // level's noise spread (NoiseSpread of the tank's N) widening the steady band and the least
  // response. The test moves the valve the conditions drive.
  void Start(const TLabConditions& conditions, double noiseSpread = 0, TLoopId loop = TLoopId::Level);
  // The same with the inlet driven, constant discharge and no noise.
  void Start();
  // One refresh: the measured level and the test valve's demand (%), and the conditions now. A
  // change of the conditions ends the test (Cancelled, End Operator, Change set; End Automatic for
  // the automatic switch), its record discarded and the valve sent back.
  TAction Feed(double level, double opening, const TLabConditions& conditions);
  // One refresh under unchanged conditions.
  TAction Feed(double level, double opening);
  // Ends a test in course; the valve goes back when it had been moved.
  TAction Cancel(TEnd reason);
  // Fits a Recorded test's record: Done, or Failed with its fault. Does nothing in any other phase.
  void FitRecord();

  TPhase Phase() const { return FPhase; }
  TEnd End() const { return FEnd; }
  // The change that ended the test; None otherwise.
  TLabChange Change() const { return FChange; }
  bool Running() const { return FPhase == TPhase::Waiting || FPhase == TPhase::Recording; }
  double WaitedTime() const { return FWaited; }
  double RecordedTime() const { return FSamples.empty() ? 0 : FSamples.back().Time; }
  // How long the record runs: StepTestDuration, or FlowStepTestDuration on the flow loop.
  double Duration() const { return FLoop == TLoopId::Flow ? FlowStepTestDuration : StepTestDuration; }
  double SteadyLevel() const { return FLevel0; }
  double Opening() const { return FOpening0; }
  double Move() const { return FMove; }
  // The valve moves made so far, the first at time 0 (the fit's and the plot's input).
  const std::vector<TValveMove>& Moves() const { return FMoves; }
  bool Pulse() const { return FPulse; }
  bool ChargeValve() const { return FConditions.ChargeDriven; }
  TLoopId Loop() const { return FLoop; }
  // What the test's record belongs to, as it started.
  const TLabConditions& Conditions() const { return FConditions; }
  // The steady band the test waits for (± %).
  double SteadyBand() const { return SteadyAllowance(FNoiseSpread) / 2; }
  const std::vector<TStepSample>& Samples() const { return FSamples; }
  // The fit, once Done; the fault when Failed with NoFit.
  const std::optional<TStepFit>& Fit() const { return FFit; }
  TStepFitFault FitFault() const { return FFitFault; }

 private:
  TAction Finish(TEnd reason);
  void MakeFit();
  TAction Valve(double opening) const { return {true, opening, FConditions.ChargeDriven}; }

  double FPeriod;
  bool FDeferFit = false;
  TLoopId FLoop = TLoopId::Level;
  TEnd FRecordEnd = TEnd::None;  // how a Recorded test's record ended
  TSteadyDetector FSteady;
  TLabConditions FConditions;
  double FNoiseSpread = 0;
  TPhase FPhase = TPhase::Idle;
  TEnd FEnd = TEnd::None;
  TLabChange FChange = TLabChange::None;
  double FWaited = 0;
  double FLevel0 = 0;
  double FOpening0 = 0;
  double FMove = 0;
  bool FPulse = false;
  double FOpeningNow = 0;  // the demand the test last set
  std::vector<TValveMove> FMoves;
  std::vector<TStepSample> FSamples;
  std::optional<TStepFit> FFit;
  TStepFitFault FFitFault = TStepFitFault::None;
};

}  // namespace vasorel
