/*
 * Condenses step snapshots into what the scoring and the files need. A run goes Start, then Feed
 * for its refreshes in step order, then End. Feed closes the open event on a settings change or at
 * the start of a lab test, and otherwise hands the evaluator a sample built by EvaluationSampleOf.
 * The start steps sit beside the evaluator's events, matched by index. The free functions turn
 * events and refreshes into text fields or rounded integers.
 */
#include "exercise/runevaluation.h"

#include <cmath>
#include <stdexcept>

#include "control/controlmode.h"
#include "model/fixedtext.h"
#include "model/globals.h"

namespace vasorel {

TRunEvaluation::TRunEvaluation(const TCycle& cycle) : FCycle(cycle), FEvaluator(RefreshPeriod(cycle)) {}

// Replacing the evaluator drops the previous run's events, so the start steps are cleared with
// them to keep both lists aligned. Storing the count here keeps the first refresh from passing for
// a settings change.
void TRunEvaluation::Start(std::uint32_t settings) {
  FEvaluator = TEvaluator(RefreshPeriod(FCycle));
  FEvaluator.StartRun();
  FStartSteps.clear();
  FSettings = settings;
  FLabTest = false;
}

TEvalSample EvaluationSampleOf(const TStepSnapshot& snapshot) {
  const TTank::TState& tank = snapshot.Tank;
  TEvalSample sample;
  sample.Setpoint = snapshot.SpRequest;
  sample.Level = tank.PercLoad;
  sample.Output = snapshot.OuVal;
  // The last load is the valve the controller does not drive: index 1 when ChargeDriven is set,
  // index 0 otherwise.
  sample.Loads = {tank.Demands[2], tank.Demands[3], tank.Noise, tank.Demands[snapshot.ChargeDriven ? 1 : 0]};
  // In internal mode the level controller's output only tracks the flow setpoint: the level is not
  // controlled.
  sample.Automatic = snapshot.Automatic && snapshot.Flow.Mode != TCascadeMode::Internal;
  sample.Pressure = tank.SupplyPressure;
  const TFlowSnapshot& flow = snapshot.Flow;
  sample.Flow.Automatic = flow.Active;
  // Following the level controller's output: its moves are none of the flow loop's events.
  sample.Flow.Cascade = flow.Mode == TCascadeMode::Cascade && snapshot.Automatic;
  sample.Flow.Setpoint = flow.Setpoint;
  sample.Flow.Flow = flow.Flow;
  sample.Flow.Output = flow.Output;
  sample.Flow.Tuning = TuningInEffect(flow.Tuning);
  if (flow.Active) sample.Flow.Options = PidOptionsText(flow.Options);
  return sample;
}

TRunEvaluation::TFed TRunEvaluation::Feed(const TStepSnapshot& snapshot) {
  if (!FEvaluator.RunActive()) return TFed::Refused;
  if (snapshot.Settings != FSettings) {
    FSettings = snapshot.Settings;
    FEvaluator.CloseEvent();
  }
  if (snapshot.Options != FOptionsShown) {
    FOptionsShown = snapshot.Options;
    FOptions = PidOptionsText(snapshot.Options);
  }
  if (snapshot.LabTest) {
    // Closed on the first refresh of a test; the later ones return below without giving a sample.
    if (!FLabTest) FEvaluator.CloseEvent();
    FLabTest = true;
    return TFed::LabTest;
  }
  FLabTest = false;
  try {
    FEvaluator.Feed(EvaluationSampleOf(snapshot), TuningInEffect(snapshot.Tuning), FOptions);
  } catch (const std::invalid_argument&) {
    return TFed::Refused;
  }
  // The sample may have opened an event. The resize fills just the new places: with 2 steps stored
  // and 3 events, the third gets this refresh's step.
  if (FStartSteps.size() < FEvaluator.Events().size()) FStartSteps.resize(FEvaluator.Events().size(), snapshot.Step);
  return TFed::Fed;
}

void TRunEvaluation::End() {
  if (FEvaluator.RunActive()) FEvaluator.EndRun();
}

namespace {

std::string Real(double value, char mark) { return FixedText(value, 3, mark); }
std::string Real(const std::optional<double>& value, char mark) { return value ? Real(*value, mark) : std::string(); }
std::string Milliseconds(const std::optional<double>& ms) {
  return ms ? std::to_string(std::llround(*ms)) : std::string();
}

}  // namespace

// The order of the fields must match EvaluationColumns, 21 in all.
std::vector<std::string> EvaluationFileFields(const TEvent& event, double startSeconds, const std::string& clock,
                                              char mark) {
  const TEventFigures& f = event.Figures;
  return {std::to_string(event.Number),
          clock,
          Real(startSeconds, mark),
          std::string(EventKindName(event.Kind)),
          Real(event.From, mark),
          Real(event.To, mark),
          FixedText(event.Tuning.Kp, 5, mark),
          Milliseconds(event.Tuning.TI),
          Milliseconds(event.Tuning.TD),
          Real(f.RiseTime, mark),
          Real(f.Overshoot, mark),
          Real(f.SettlingTime, mark),
          Real(f.Iae, mark),
          Real(f.Ise, mark),
          Real(f.Itae, mark),
          Real(f.PeakError, mark),
          Real(f.FinalError, mark),
          Real(f.OutputTravel, mark),
          Real(f.SaturatedTime, mark),
          event.Options,
          std::string(LoopName(event.Loop))};
}

TLogRecord LogRecordOf(const TStepSnapshot& snapshot) {
  // Half to even: 12.25 % becomes 122.5 and is kept as 122.
  const auto tenths = [](double percent) { return static_cast<std::int32_t>(RoundHalfEven(10 * percent)); };
  return {StepMilliseconds(snapshot.Step, snapshot.Cycle), tenths(snapshot.SpVal), tenths(snapshot.InVal),
          tenths(snapshot.OuVal)};
}

std::int64_t StepMilliseconds(std::uint64_t step, const TCycle& cycle) {
  // At a rate of 100, step 150 gives 1500 ms.
  return std::llround(static_cast<double>(step) * 1000.0 / cycle.Rate);
}

}  // namespace vasorel
