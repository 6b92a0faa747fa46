/*
 * Turns a run's stream of refresh samples into a list of events with the figures of the loop's
 * response. Feed compares a sample with the previous one to open, extend or end an event, then
 * hands level and output to the tally and copies its figures into the last list entry. The tally
 * exists exactly while that entry is open. A setpoint change that merges rebuilds the tally by
 * replaying the kept samples against the new target. StartRun must come before Feed.
 */
#include "analysis/evaluation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "model/globals.h"

namespace vasorel {

namespace {

constexpr double StepBandFraction = 0.02;
constexpr double MinStepBand = 0.1;  // percentage points
constexpr double LoadBand = 0.5;     // percentage points
// Refresh counts times a period that is not exact in binary must not miss the 1 s boundary.
constexpr double TimeSlack = 1e-9;

// A single NaN or infinity would stay in the running sums for the rest of the event, so it is
// stopped before it gets there.
void RequireFinite(double value, const char* what) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument(std::string("Evaluation sample refused: the ") + what + " is not a finite number (" +
                                std::to_string(value) + ")");
  }
}

}  // namespace

std::string_view EventKindName(TEventKind kind) {
  switch (kind) {
    case TEventKind::Setpoint:
      return "consigna";
    case TEventKind::Load:
      return "carga";
    case TEventKind::Automatic:
      return "automatico";
  }
  return "";
}

TTuningInEffect TuningInEffect(const TAppliedTuning& applied) {
  TTuningInEffect tuning;
  tuning.Kp = applied.Kp;
  tuning.Ki = applied.Ki;
  tuning.Kd = applied.Kd;
  if (applied.Ki != 0 && applied.Kp != 0) {
    // Exact equality: "Auto" derives the gains by these very functions, and Kp / Ki may miss the
    // panel's whole ms by an ulp. Typed gains that hit them bit for bit amount to those times too.
    const double ti = applied.Ki == DerivedKi(applied.Kp, applied.TI) ? applied.TI : 1000 * applied.Kp / applied.Ki;
    // A tiny gain can push the quotient to infinity; the time then stays empty. In range, Kp = 2
    // and Ki = 0.5 give 4000 ms.
    if (std::isfinite(ti)) tuning.TI = ti;
  }
  if (applied.Kd != 0 && applied.Kp != 0) {
    const double td = applied.Kd == DerivedKd(applied.Kp, applied.TD) ? applied.TD : 1000 * applied.Kd / applied.Kp;
    if (std::isfinite(td)) tuning.TD = td;
  }
  return tuning;
}

// The gains come from the same functions the other overload compares against, so a non-zero gain
// gives back the panel's time exactly.
TTuningInEffect TuningInEffect(const TTuning& tuning) {
  return TuningInEffect(TAppliedTuning{tuning.Kp, DerivedKi(tuning.Kp, tuning.TI), DerivedKd(tuning.Kp, tuning.TD),
                                       tuning.TI, tuning.TD});
}

// At 0.04 s both spans come to 50 refreshes. The floor of 1 matters for long periods: at 5 s the
// error ring would round to 0 slots, and Add takes an index modulo its size.
TFigureTally::TFigureTally(TEventKind kind, double from, double to, double refreshPeriod,
                           std::optional<double> outputBefore)
    : FKind(kind),
      FSetpointStep(kind == TEventKind::Load ? 0 : to - from),
      FTarget(to),
      FPeriod(refreshPeriod),
      FSettleCount(static_cast<std::size_t>(std::max(1.0, std::ceil(SettleSpan / refreshPeriod - TimeSlack)))),
      FLastOutput(outputBefore),
      FRecentErrors(static_cast<std::size_t>(std::max(1.0, std::round(FinalErrorSpan / refreshPeriod)))) {}

// Multiplying by the sign lets one test serve rising and falling steps. It must run before Add
// updates FLastLevel and FCount. With FCount = 5, levels 41 then 43 and threshold 42, the fraction
// is 0.5 and the time 4.5 × 0.04 = 0.18 s.
std::optional<double> TFigureTally::CrossingTime(double threshold, double level) const {
  const double sign = FDelta > 0 ? 1 : -1;
  if (sign * (level - threshold) < 0) {
    return std::nullopt;
  }
  // There is no earlier level to interpolate from, and FCount - 1 would wrap, being unsigned.
  if (FCount == 0) {
    return 0.0;
  }
  // The refresh before had not reached the threshold, so the two levels differ.
  const double fraction = (threshold - FLastLevel) / (level - FLastLevel);
  return (static_cast<double>(FCount - 1) + fraction) * FPeriod;
}

void TFigureTally::Add(double level, double output) {
  if (FCount == 0) {
    // The level's travel decides how the event is figured, so it waits for the first refresh.
    FStartLevel = level;
    FDelta = FTarget - level;
    const bool loadLike =
        FKind == TEventKind::Load || std::abs(FSetpointStep) < MinStepSize || std::abs(FDelta) < MinStepSize;
    // Step figures need |FDelta| of at least MinStepSize, which also keeps the overshoot division
    // below away from zero.
    FStepFigures = !loadLike;
    // A step from 40 to 60 gets a band of 0.4 points; a step of 3 would get 0.06 and is raised to
    // 0.1.
    FBand = loadLike ? LoadBand : std::max(StepBandFraction * std::abs(FSetpointStep), MinStepBand);
  }
  const double t = static_cast<double>(FCount) * FPeriod;
  const double error = FTarget - level;
  const double absError = std::abs(error);

  if (FStepFigures) {
    if (!FT10) {
      FT10 = CrossingTime(FStartLevel + 0.1 * FDelta, level);
    }
    if (!FT90) {
      FT90 = CrossingTime(FStartLevel + 0.9 * FDelta, level);
    }
    // Dividing by the signed travel makes an excursion past the target positive in both
    // directions: falling from 60 to 40, a level of 39 gives 5 %.
    FMaxOvershoot = std::max(FMaxOvershoot, (level - FTarget) / FDelta * 100);
  }
  if (absError > FBand) {
    FLastOutside = FCount;
  }
  FIae += absError * FPeriod;
  FIse += error * error * FPeriod;
  FItae += t * absError * FPeriod;
  FPeakError = std::max(FPeakError, absError);

  if (FLastOutput) {
    FTravel += std::abs(output - *FLastOutput);
  }
  FLastOutput = output;
  if (output <= Epsilon || output >= 100 - Epsilon) {
    ++FSaturatedCount;
  }

  // Overwrites the oldest error once the ring is full; slot order does not matter because only the
  // mean is taken.
  FRecentErrors[FRecentNext] = error;
  FRecentNext = (FRecentNext + 1) % FRecentErrors.size();
  FLastLevel = level;
  ++FCount;
}

TEventFigures TFigureTally::Figures() const {
  TEventFigures f;
  if (FStepFigures) {
    if (FT10 && FT90) {
      f.RiseTime = *FT90 - *FT10;
    }
    f.Overshoot = FMaxOvershoot;
  }
  // If refresh 99 was the last outside, the stretch starts at 100 and counts once FCount reaches
  // 150, giving 4 s at 0.04 s. A level that was never outside settles at 0.
  const std::size_t firstInside = FLastOutside ? *FLastOutside + 1 : 0;
  if (FCount >= firstInside + FSettleCount) {
    f.SettlingTime = static_cast<double>(firstInside) * FPeriod;
  }
  f.Iae = FIae;
  f.Ise = FIse;
  f.Itae = FItae;
  f.PeakError = FPeakError;
  // Until the ring is full, its unused zero slots would pull the mean towards 0.
  if (FCount >= FRecentErrors.size()) {
    double sum = 0;
    for (double e : FRecentErrors) {
      sum += e;
    }
    f.FinalError = sum / static_cast<double>(FRecentErrors.size());
  }
  f.OutputTravel = FTravel;
  f.SaturatedTime = static_cast<double>(FSaturatedCount) * FPeriod;
  return f;
}

TEvaluator::TEvaluator(double refreshPeriod) : FPeriod(refreshPeriod) {
  if (!std::isfinite(refreshPeriod) || refreshPeriod <= 0) {
    throw std::invalid_argument("Evaluation refused: the refresh period must be a positive number of seconds (" +
                                std::to_string(refreshPeriod) + ")");
  }
}

void TEvaluator::StartRun() {
  FActive = true;
  FRefresh = 0;
  FPrevious.reset();
  FEvents.clear();
  FTally.reset();
  FKeeping = false;
  FKept.clear();
}

void TEvaluator::EndRun() {
  if (FActive) {
    EndEvent();
    FActive = false;
  }
}

void TEvaluator::CloseEvent() {
  if (FActive) EndEvent();
}

// At 0.04 s, a change 24 refreshes after the last one (0.96 s) merges and one 25 after (1 s) does
// not.
bool TEvaluator::WithinMergeWindow(int refresh) const {
  return static_cast<double>(refresh - FLastChange) * FPeriod < MergeWindow - TimeSlack;
}

void TEvaluator::StartEvent(TEventKind kind, double from, double to, const TTuningInEffect& tuning,
                            std::string_view options) {
  EndEvent();
  TEvent event;
  event.Number = static_cast<int>(FEvents.size()) + 1;
  event.StartRefresh = FRefresh;
  event.Start = static_cast<double>(FRefresh) * FPeriod;
  event.Kind = kind;
  event.From = from;
  event.To = to;
  event.Tuning = tuning;
  event.Options = options;
  event.Open = true;
  FEvents.push_back(event);
  // Kept beyond this call because Refigure must start the new tally with the same output; by then
  // FPrevious has moved on.
  FOutputBeforeOpen = FPrevious ? std::optional<double>(FPrevious->Output) : std::nullopt;
  FTally.emplace(kind, from, to, FPeriod, FOutputBeforeOpen);
  FLastChange = FRefresh;
  // Only a setpoint change can move a target later on.
  FKeeping = kind == TEventKind::Setpoint;
  FKept.clear();
}

// Figures and Duration need no work here, since Feed stored them at the latest refresh.
void TEvaluator::EndEvent() {
  if (FTally) {
    FEvents.back().Open = false;
    FTally.reset();
  }
  FKeeping = false;
  FKept.clear();
}

// FKept holds the refreshes before the current one; Feed adds the current sample afterwards, so it
// is counted once.
void TEvaluator::Refigure() {
  const TEvent& event = FEvents.back();
  FTally.emplace(event.Kind, event.From, event.To, FPeriod, FOutputBeforeOpen);
  for (const auto& kept : FKept) {
    FTally->Add(kept[0], kept[1]);
  }
}

// Every value is checked before the first state change, which is what leaves the run intact when a
// sample is refused.
void TEvaluator::Feed(const TEvalSample& sample, const TTuningInEffect& tuningNow, std::string_view optionsNow) {
  if (!FActive) {
    throw std::logic_error("Evaluation sample refused: no run is active");
  }
  RequireFinite(sample.Setpoint, "setpoint");
  RequireFinite(sample.Level, "level");
  RequireFinite(sample.Output, "controller output");
  static constexpr const char* LoadNames[] = {"V3 demand", "V4 demand", "noise amplitude", "undriven valve's demand"};
  for (std::size_t i = 0; i < sample.Loads.size(); ++i) {
    RequireFinite(sample.Loads[i], LoadNames[i]);
  }

  if (!sample.Automatic) {
    EndEvent();
  } else if (!FPrevious || !FPrevious->Automatic) {
    StartEvent(TEventKind::Automatic, sample.Level, sample.Setpoint, tuningNow, optionsNow);
  } else {
    // A closed event takes no more changes, however recent its last one.
    const bool mergeable = FTally && WithinMergeWindow(FRefresh);
    const TEventKind openKind = FEvents.empty() ? TEventKind::Automatic : FEvents.back().Kind;
    if (sample.Setpoint != FPrevious->Setpoint) {
      if (openKind == TEventKind::Setpoint && mergeable) {
        // From stays at the setpoint before the first change: 40 to 50 to 60 within the window
        // becomes one event from 40 to 60.
        FEvents.back().To = sample.Setpoint;
        FLastChange = FRefresh;
        Refigure();
      } else {
        StartEvent(TEventKind::Setpoint, FPrevious->Setpoint, sample.Setpoint, tuningNow, optionsNow);
      }
    } else if (sample.Loads != FPrevious->Loads) {
      if (openKind == TEventKind::Load && mergeable) {
        // The target is unchanged, so the tally carries on and only the window is extended.
        FLastChange = FRefresh;
      } else {
        StartEvent(TEventKind::Load, sample.Setpoint, sample.Setpoint, tuningNow, optionsNow);
      }
    }
  }

  if (FTally) {
    FTally->Add(sample.Level, sample.Output);
    if (FKeeping) {
      FKept.push_back({sample.Level, sample.Output});
      // Looks one refresh ahead: if even the next one falls outside the window, no merge can need
      // these samples.
      if (!WithinMergeWindow(FRefresh + 1)) {
        FKeeping = false;
        FKept.clear();
      }
    }
    TEvent& event = FEvents.back();
    event.Figures = FTally->Figures();
    event.Duration = static_cast<double>(FTally->Count()) * FPeriod;
  }
  // Must come after the comparisons and StartEvent, which read the refresh before. Manual samples
  // are stored too, so the return to automatic is noticed.
  FPrevious = sample;
  ++FRefresh;
}

}  // namespace vasorel
