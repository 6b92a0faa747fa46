/*
 * Splits a run into events for each of two loops and figures the response to each event. A sample
 * becomes one point per loop, and both points go through the same logic, which compares a point
 * with that loop's previous one to open, merge or close an event. An open event owns a tally that
 * gathers refreshes, and its figures are copied into the event list after each of them. The loops
 * share the list and the refresh counter, and StartRun must come before the first Feed.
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

// Typed gains Kp = 2 and Ki = 0.5 amount to 1000 × 2 / 0.5 = 4000 ms.
TTuningInEffect TuningInEffect(const TAppliedTuning& applied) {
  TTuningInEffect tuning;
  tuning.Kp = applied.Kp;
  tuning.Ki = applied.Ki;
  tuning.Kd = applied.Kd;
  if (applied.Ki != 0 && applied.Kp != 0) {
    // Exact equality: "Auto" derives the gains by these very functions, and Kp / Ki may miss the
    // panel's whole ms by an ulp. Typed gains that hit them bit for bit amount to those times too.
    const double ti = applied.Ki == DerivedKi(applied.Kp, applied.TI) ? applied.TI : 1000 * applied.Kp / applied.Ki;
    // A quotient that overflows leaves the time empty instead of showing infinity.
    if (std::isfinite(ti)) tuning.TI = ti;
  }
  if (applied.Kd != 0 && applied.Kp != 0) {
    const double td = applied.Kd == DerivedKd(applied.Kp, applied.TD) ? applied.TD : 1000 * applied.Kd / applied.Kp;
    if (std::isfinite(td)) tuning.TD = td;
  }
  return tuning;
}

// Deriving the gains here makes the equality tests of the other overload hold, so the panel's
// times come back unrounded.
TTuningInEffect TuningInEffect(const TTuning& tuning) {
  return TuningInEffect(TAppliedTuning{tuning.Kp, DerivedKi(tuning.Kp, tuning.TI), DerivedKd(tuning.Kp, tuning.TD),
                                       tuning.TI, tuning.TD});
}

// At 0.04 s both spans are 2 / 0.04 = 50 refreshes. The floor of 1 keeps the ring from being empty
// when the period exceeds the span, which would break the modulo in Add.
TFigureTally::TFigureTally(TEventKind kind, double from, double to, double refreshPeriod,
                           std::optional<double> outputBefore)
    : FKind(kind),
      FSetpointStep(kind == TEventKind::Load ? 0 : to - from),
      FTarget(to),
      FPeriod(refreshPeriod),
      FSettleCount(static_cast<std::size_t>(std::max(1.0, std::ceil(SettleSpan / refreshPeriod - TimeSlack)))),
      FLastOutput(outputBefore),
      FRecentErrors(static_cast<std::size_t>(std::max(1.0, std::round(FinalErrorSpan / refreshPeriod)))) {}

std::optional<double> TFigureTally::CrossingTime(double threshold, double level) const {
  const double sign = FDelta > 0 ? 1 : -1;
  // The sign turns a falling response into a rising one, so one comparison serves both directions.
  if (sign * (level - threshold) < 0) {
    return std::nullopt;
  }
  if (FCount == 0) {
    return 0.0;
  }
  // The refresh before had not reached the threshold, so the two levels differ.
  const double fraction = (threshold - FLastLevel) / (level - FLastLevel);
  return (static_cast<double>(FCount - 1) + fraction) * FPeriod;
}

void TFigureTally::Add(double level, double output, double target) {
  if (FCount == 0) {
    // The level's travel decides how the event is figured, so it waits for the first refresh.
    FStartLevel = level;
    FDelta = FTarget - level;
    const bool loadLike =
        FKind == TEventKind::Load || std::abs(FSetpointStep) < MinStepSize || std::abs(FDelta) < MinStepSize;
    FStepFigures = !loadLike;
    // A step from 40 to 50 gets a band of 0.2 points; one of 3 points would get 0.06 and is raised
    // to 0.1.
    FBand = loadLike ? LoadBand : std::max(StepBandFraction * std::abs(FSetpointStep), MinStepBand);
  }
  const double t = static_cast<double>(FCount) * FPeriod;
  const double error = target - level;
  const double absError = std::abs(error);

  if (FStepFigures) {
    if (!FT10) {
      FT10 = CrossingTime(FStartLevel + 0.1 * FDelta, level);
    }
    if (!FT90) {
      FT90 = CrossingTime(FStartLevel + 0.9 * FDelta, level);
    }
    // Dividing by the signed travel makes an excursion past the target positive either way: going
    // from 50 to 40 and reaching 39 gives (39 - 40) / -10 = 10 %.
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

  // The ring overwrites its oldest error. Its order does not matter, because only the mean is
  // taken.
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
  // If refresh 74 was the last one outside, the stretch starts at 75. With 50 refreshes needed,
  // the settling time appears once FCount reaches 125, and it is 75 × 0.04 = 3 s. A later
  // excursion withdraws it again.
  const std::size_t firstInside = FLastOutside ? *FLastOutside + 1 : 0;
  if (FCount >= firstInside + FSettleCount) {
    f.SettlingTime = static_cast<double>(firstInside) * FPeriod;
  }
  f.Iae = FIae;
  f.Ise = FIse;
  f.Itae = FItae;
  f.PeakError = FPeakError;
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
  FEvents.clear();
  for (TTrack* track : {&FLevel, &FFlow}) {
    track->Previous.reset();
    track->Tally.reset();
    track->Keeping = false;
    track->Kept.clear();
  }
}

void TEvaluator::EndRun() {
  if (FActive) {
    EndEvent(FLevel);
    EndEvent(FFlow);
    FActive = false;
  }
}

// Previous is kept, so the next refresh is still compared with the one before the closing and a
// change between them opens a new event.
void TEvaluator::CloseEvent() {
  if (!FActive) return;
  EndEvent(FLevel);
  EndEvent(FFlow);
}

// At 0.04 s, a change 24 refreshes after the last one merges (0.96 s) and one 25 refreshes after
// does not (1 s).
bool TEvaluator::WithinMergeWindow(const TTrack& track, int refresh) const {
  return static_cast<double>(refresh - track.LastChange) * FPeriod < MergeWindow - TimeSlack;
}

void TEvaluator::StartEvent(TTrack& track, TEventKind kind, double from, double to, const TTuningInEffect& tuning,
                            std::string_view options) {
  // Has to come before track.Open is overwritten, or the old event would stay marked as open.
  EndEvent(track);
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
  event.Loop = track.Loop;
  // An index rather than a pointer, because push_back may move the events.
  track.Open = FEvents.size();
  FEvents.push_back(event);
  // Kept beside the tally so that Refigure can seed a new one with the same output. Previous still
  // holds the refresh before, as FeedLoop replaces it last.
  track.OutputBeforeOpen = track.Previous ? std::optional<double>(track.Previous->Output) : std::nullopt;
  track.Tally.emplace(kind, from, to, FPeriod, track.OutputBeforeOpen);
  track.LastChange = FRefresh;
  // Only a setpoint change can move a target later on.
  track.Keeping = kind == TEventKind::Setpoint;
  track.Kept.clear();
}

void TEvaluator::EndEvent(TTrack& track) {
  if (track.Tally) {
    FEvents[track.Open].Open = false;
    track.Tally.reset();
  }
  track.Keeping = false;
  track.Kept.clear();
}

// Replays the kept refreshes against the event's new target. The current refresh is not among them
// yet; FeedLoop adds it afterwards, so it is counted once.
void TEvaluator::Refigure(TTrack& track) {
  const TEvent& event = FEvents[track.Open];
  track.Tally.emplace(event.Kind, event.From, event.To, FPeriod, track.OutputBeforeOpen);
  for (const auto& kept : track.Kept) {
    if (track.Tracking) {
      track.Tally->Add(kept[0], kept[1], kept[2]);
    } else {
      track.Tally->Add(kept[0], kept[1]);
    }
  }
}

void TEvaluator::Feed(const TEvalSample& sample, const TTuningInEffect& tuningNow, std::string_view optionsNow) {
  if (!FActive) {
    throw std::logic_error("Evaluation sample refused: no run is active");
  }
  // All the values are checked before any state is touched, which is what lets a refused sample
  // leave the run unchanged.
  RequireFinite(sample.Setpoint, "setpoint");
  RequireFinite(sample.Level, "level");
  RequireFinite(sample.Output, "controller output");
  static constexpr const char* LoadNames[] = {"V3 demand", "V4 demand", "noise amplitude", "undriven valve's demand"};
  for (std::size_t i = 0; i < sample.Loads.size(); ++i) {
    RequireFinite(sample.Loads[i], LoadNames[i]);
  }
  RequireFinite(sample.Pressure, "supply pressure");
  RequireFinite(sample.Flow.Setpoint, "flow setpoint");
  RequireFinite(sample.Flow.Flow, "flow");
  RequireFinite(sample.Flow.Output, "flow controller output");

  const TPoint level{
      sample.Setpoint,  sample.Level,
      sample.Output,    {sample.Loads[0], sample.Loads[1], sample.Loads[2], sample.Loads[3], sample.Pressure},
      sample.Automatic, false};
  const TFlowEvalSample& f = sample.Flow;
  // Pressure is the flow loop's only load; the zeros fill the other places and so never differ
  // between refreshes.
  const TPoint flow{f.Setpoint, f.Flow, f.Output, {sample.Pressure, 0, 0, 0, 0}, f.Automatic, f.Cascade};
  FeedLoop(FLevel, level, tuningNow, optionsNow);
  FeedLoop(FFlow, flow, f.Tuning, f.Options);
  // Advances after both loops, so events they start in the same refresh share a start time.
  ++FRefresh;
}

void TEvaluator::FeedLoop(TTrack& track, const TPoint& point, const TTuningInEffect& tuning, std::string_view options) {
  // A reference into the track, so Previous must not be replaced before the comparisons are done.
  const std::optional<TPoint>& previous = track.Previous;
  if (!point.Automatic) {
    EndEvent(track);
  } else if (!previous || !previous->Automatic) {
    StartEvent(track, TEventKind::Automatic, point.Level, point.Setpoint, tuning, options);
    track.Tracking = point.Tracking;
  } else {
    // A setpoint that starts moving by itself (or stops) changes what the open event measures.
    if (point.Tracking != previous->Tracking) EndEvent(track);
    // A closed event takes no more changes, however recent its last one.
    const bool mergeable = track.Tally && WithinMergeWindow(track, FRefresh);
    // With no open event the kind falls back to Automatic, which neither merge test below accepts.
    const TEventKind openKind = track.Tally ? FEvents[track.Open].Kind : TEventKind::Automatic;
    if (!point.Tracking && point.Setpoint != previous->Setpoint) {
      if (openKind == TEventKind::Setpoint && mergeable) {
        // Only the target moves: 50 to 55 to 60 within the window is one event from 50 to 60.
        FEvents[track.Open].To = point.Setpoint;
        track.LastChange = FRefresh;
        Refigure(track);
      } else {
        StartEvent(track, TEventKind::Setpoint, previous->Setpoint, point.Setpoint, tuning, options);
        track.Tracking = false;
      }
    } else if (point.Loads != previous->Loads) {
      if (openKind == TEventKind::Load && mergeable) {
        // Nothing to re-figure, since the loads do not enter the tally; this only extends the
        // window.
        track.LastChange = FRefresh;
      } else {
        StartEvent(track, TEventKind::Load, point.Setpoint, point.Setpoint, tuning, options);
        track.Tracking = point.Tracking;
      }
    }
  }

  if (track.Tally) {
    if (track.Tracking) {
      track.Tally->Add(point.Level, point.Output, point.Setpoint);
    } else {
      track.Tally->Add(point.Level, point.Output);
    }
    if (track.Keeping) {
      track.Kept.push_back({point.Level, point.Output, point.Setpoint});
      // Asks about the next refresh, the earliest at which another change could merge. Once that
      // is too late, the samples can go.
      if (!WithinMergeWindow(track, FRefresh + 1)) {
        track.Keeping = false;
        track.Kept.clear();
      }
    }
    TEvent& event = FEvents[track.Open];
    // Written at each refresh, so closing an event needs no final computation.
    event.Figures = track.Tally->Figures();
    event.Duration = static_cast<double>(track.Tally->Count()) * FPeriod;
  }
  track.Previous = point;
}

}  // namespace vasorel
