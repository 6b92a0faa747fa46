#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/evaluation.h"
#include "control/cycle.h"
#include "control/stepmessage.h"

namespace vasorel {

// The evaluation of a run as the console keeps it, fed one refresh's snapshot at a time: the
// window's every run and the windowless exercise run use this one rule, so their figures are the
// same bit for bit.
// - A change of the tuning, the options, the plant or the dead time (the snapshot's count of
//   setting changes) closes the open event at the step it took effect, whatever the speed.
// - A lab test drives the valve: the open event freezes where the test began, and the test's own
//   swings start no event.
// - The sample is the setpoint asked for, the actual level, the output and the loads (V3's and
//   V4's demands, the noise, the demand of the valve the controller does not drive), with the
//   tuning and the options the step ran with.
class TRunEvaluation {
 public:
  explicit TRunEvaluation(const TCycle& cycle = {});

  // A run's start; `settings`: the loop's count of setting changes as the run starts.
  void Start(std::uint32_t settings);
  enum class TFed { Fed, LabTest, Refused };
  // One refresh. Refused: a non-finite value, the sample dropped (the run goes on with the others).
  TFed Feed(const TStepSnapshot& snapshot);
  // The stop: the open event closed; the events stay until the next start.
  void End();
  bool Active() const { return FEvaluator.RunActive(); }

  const std::vector<TEvent>& Events() const { return FEvaluator.Events(); }
  // The step of each event's first refresh, in the order of Events().
  const std::vector<std::uint64_t>& StartSteps() const { return FStartSteps; }
  const TCycle& Cycle() const { return FCycle; }

 private:
  TCycle FCycle;
  TEvaluator FEvaluator;
  std::vector<std::uint64_t> FStartSteps;
  std::string FOptions;         // the options in effect, as the scorecard writes them
  TPidOptions FOptionsShown;    // the options FOptions is the text of
  std::uint32_t FSettings = 0;  // the count of setting changes at the last refresh
  bool FLabTest = false;        // the last refresh was under a lab test
};

// What the evaluation takes from a refresh's snapshot, as the console feeds it: the setpoint asked
// for, the actual level, the output, the loads (V3 and V4 demands, noise, the undriven valve's demand,
// the supply pressure), and the flow loop's setpoint, flow, output, tuning and options.
TEvalSample EvaluationSampleOf(const TStepSnapshot& snapshot);

// The evaluation file's columns, as its header names them.
inline constexpr std::array<std::string_view, 21> EvaluationColumns{"evento",
                                                                    "inicio",
                                                                    "inicio_s",
                                                                    "tipo",
                                                                    "desde",
                                                                    "hasta",
                                                                    "Kp",
                                                                    "TI",
                                                                    "TD",
                                                                    "subida_s",
                                                                    "sobreoscilacion_pct",
                                                                    "establecimiento_s",
                                                                    "IAE",
                                                                    "ISE",
                                                                    "ITAE",
                                                                    "error_pico",
                                                                    "error_final",
                                                                    "recorrido_salida",
                                                                    "saturada_s",
                                                                    "opciones",
                                                                    "lazo"};

// One event as the file writes it: number, `clock` (hh:nn:ss.zzz of its first refresh, as the log's
// clock writes it; empty when unknown), its start in seconds from the run's start, kind, r0, r1, Kp
// in the 0.0#### pattern, TI and TD in whole ms, the figures in the 0.0## pattern (an undefined one
// empty), the options, the loop (nivel or caudal, last: readers of older files find it missing); reals with
// `decimalMark`.
std::vector<std::string> EvaluationFileFields(const TEvent& event, double startSeconds, const std::string& clock,
                                              char decimalMark);

// A refresh's record of the run's log: the milliseconds from the run's start (StepMilliseconds) and
// the lagged setpoint, the measured level and the output in tenths of a percent (rounded half to
// even), as the log writes them with one decimal.
struct TLogRecord {
  std::int64_t Ms = 0;
  std::int32_t Setpoint = 0;
  std::int32_t Level = 0;
  std::int32_t Output = 0;
};
TLogRecord LogRecordOf(const TStepSnapshot& snapshot);

// The milliseconds from a run's start to the end of its step `step` (the log's and the events' clock).
std::int64_t StepMilliseconds(std::uint64_t step, const TCycle& cycle);

}  // namespace vasorel
