#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/controlmode.h"
#include "control/tuningrules.h"

namespace vasorel {

// The scorecard of a run: every event seen while the controller is in automatic mode, with the
// figures of the loop's response to it. Pure computation, fed one sample per display refresh.
//
// How the open points of the event rules are settled:
// - An event's first refresh is the one at which its change is first seen: t = 0 there, y0 its level.
// - A change merges into the open event only when both are of the same kind and it comes less than
//   1 s (in refreshes × period) after the previous change of that event; a chain of such changes is one event.
// - A refresh that changes both the setpoint and a load counts as a setpoint change; the refresh of
//   a switch to automatic is an `automatico` whatever else changed with it.
// - r0 of `consigna` is the setpoint of the refresh before its first change; r1 the value after the last.
// - A merged change re-figures the event from its kept samples, so its figures are exactly those of
//   an event whose target was r1 from its start.
// - `carga`: r0 = r1 = the setpoint, Δ = 0; its target cannot move, since a setpoint change starts a new event.
// - `automatico`: r0 = the level of its first refresh, so its setpoint step is the level's travel.
// - Rise and overshoot are figured on the level's own travel Δy = r1 − y0, not on the setpoint's step:
//   a step made before the level settled, or away from where the level stood, is measured from where
//   the level was. tX is the first time y reaches y0 + X % of Δy, interpolated between refreshes; the
//   overshoot is the largest excursion of y beyond r1 in the direction of Δy, in % of |Δy|, 0 if none.
// - An event whose |r1 − r0| or |Δy| is under 1 point is figured like `carga`: no rise, no overshoot,
//   and the band of `carga`. Below a point, noise and regulation swamp the step.
// - The band: max(2 % of |r1 − r0|, 0.1) points, 0.5 for `carga`. The settling time is the start of the
//   final stretch inside the band, given only once that stretch has lasted 2 s (in refreshes × period);
//   an event that ends with a shorter one has none.
// - u_previous of an event's first refresh is the output of the run's refresh before, so a jump at
//   the start counts; at the run's first refresh there is none and nothing is counted.
// - Saturated: u ≤ 1e-6 or u ≥ 100 − 1e-6.
// - Final error: the mean over the newest round(2 s / period) refreshes; empty while the event holds fewer.
// - A switch to manual ends the open event at the refresh before it; refreshes in manual belong to
//   no event, and setpoint or load changes made in manual start nothing.
// - CloseEvent ends the open event where it stands (a change of the tuning, the controller's options,
//   the plant or the dead time would otherwise land in a response already measured); the refreshes
//   after it belong to no event until the next change.
// - An event's duration is its number of refreshes × period, so it ends where the next one starts.
// - The tuning of an event is the one fed with its first refresh; a tuning change starts nothing.
//   So are the controller's options (their text, empty at the defaults).
// - A sample with a non-finite value is refused with std::invalid_argument and leaves the run as it was.

//
// The flow loop on the inlet is a second loop with events of its own, by the same rules, fed in the
// same refresh (the level's first when both start one):
// - Its events exist while the flow controller drives V1 (cascade or internal); its y is V1's actual
//   flow and its u the flow controller's output. Entering cascade or internal is its `automatico`.
// - In internal mode a change of its setpoint (the operator's) is a `consigna` of `caudal`. In
//   cascade its setpoint is the level controller's output: its moves start nothing, and the error
//   of every event is taken against the setpoint of each refresh.
// - A change of the supply pressure is a `carga` of every loop in automatic: of the level in the
//   simple loop, of both in cascade (the flow loop swallows it, the level shows what is left), of
//   the flow alone in internal mode, where the level is not controlled (its events are those of the
//   level controller in automatic in the simple loop or in cascade).
// - Events are numbered in one sequence across both loops; CloseEvent closes both.

// The tuning an event ran with, as the controller used it: Kp, the integral and derivative times its
// gains amount to, and the gains. A time is empty when its gain is 0 (no such action), or when Kp is 0
// (no time expresses a gain without a proportional part).
struct TTuningInEffect {
  double Kp = 0;
  std::optional<double> TI;  // ms
  std::optional<double> TD;  // ms
  double Ki = 0;             // per second
  double Kd = 0;             // s

  bool operator==(const TTuningInEffect&) const = default;
};

enum class TEventKind { Setpoint, Load, Automatic };

// The scorecard's name of a kind: "consigna", "carga", "automatico".
std::string_view EventKindName(TEventKind kind);

// The flow loop's share of one display refresh.
struct TFlowEvalSample {
  bool Automatic = false;  // the flow controller drives V1 (cascade or internal)
  bool Cascade = false;    // its setpoint is the level controller's output
  double Setpoint = 0;     // r: its setpoint in effect, % of the maximum flow
  double Flow = 0;         // y: V1's actual flow, without FT's lag and noise, %
  double Output = 0;       // u: its output, %
  TTuningInEffect Tuning;  // its tuning in effect
  std::string Options;     // its options, as the scorecard writes them
};

// One display refresh of an active run.
struct TEvalSample {
  double Setpoint = 0;  // r: the operator's request (not the lagged setpoint), %
  double Level = 0;     // y: the tank's actual level, without measurement noise, %
  double Output = 0;    // u: the controller output, %
  // V3 demand, V4 demand, noise amplitude, the demand of the valve the controller does not drive.
  std::array<double, 4> Loads{};
  bool Automatic = false;  // the level controller in automatic, in the simple loop or in cascade
  double Pressure = 100;   // the inlet's supply pressure, % of nominal: a load of every loop
  TFlowEvalSample Flow = {};
};

struct TEventFigures {
  std::optional<double> RiseTime;      // subida_s, s
  std::optional<double> Overshoot;     // sobreoscilacion_pct, %
  std::optional<double> SettlingTime;  // establecimiento_s, s
  double Iae = 0;
  double Ise = 0;
  double Itae = 0;
  double PeakError = 0;              // error_pico
  std::optional<double> FinalError;  // error_final
  double OutputTravel = 0;           // recorrido_salida, %
  double SaturatedTime = 0;          // saturada_s, s

  bool operator==(const TEventFigures&) const = default;
};

// The tuning in effect of an applied one. Gains derived from the panel's times ("Auto") give those
// times exactly; typed gains give TI = Kp / Ki and TD = Kd / Kp, whatever the panel's times say.
TTuningInEffect TuningInEffect(const TAppliedTuning& applied);
// A panel's tuning applied with "Auto": its gains derived from its times.
TTuningInEffect TuningInEffect(const TTuning& tuning);

struct TEvent {
  int Number = 0;        // 1 for the run's first event (of either loop)
  double Start = 0;      // s since the run's first refresh
  int StartRefresh = 0;  // refreshes since the run's first refresh
  TEventKind Kind = TEventKind::Setpoint;
  double From = 0;         // r0
  double To = 0;           // r1
  TTuningInEffect Tuning;  // at the event's first refresh
  std::string Options;     // the controller's options at the event's first refresh, as fed
  TEventFigures Figures;
  bool Open = false;    // still gathering refreshes
  double Duration = 0;  // s
  TLoopId Loop = TLoopId::Level;
};

inline constexpr double DefaultRefreshPeriod = 0.04;  // s: 4 cycles of 10 ms
inline constexpr double MergeWindow = 1.0;            // s
inline constexpr double FinalErrorSpan = 2.0;         // s
inline constexpr double SettleSpan = 2.0;             // s: the least final stretch inside the band
inline constexpr double MinStepSize = 1.0;            // points: a smaller step is figured like a load

// The figures of one event with a fixed target, gathered refresh by refresh in constant time and memory.
class TFigureTally {
 public:
  // outputBefore: u of the refresh before the event's first, when the run has one.
  TFigureTally(TEventKind kind, double from, double to, double refreshPeriod, std::optional<double> outputBefore);
  void Add(double level, double output) { Add(level, output, FTarget); }
  // A refresh whose error is taken against `target` (a setpoint that moves within the event).
  void Add(double level, double output, double target);
  TEventFigures Figures() const;
  std::size_t Count() const { return FCount; }

 private:
  std::optional<double> CrossingTime(double threshold, double level) const;

  TEventKind FKind;
  double FSetpointStep;  // r1 − r0
  double FTarget, FPeriod;
  double FDelta = 0;  // the level's travel r1 − y0, known from the first refresh
  double FBand = 0;
  bool FStepFigures = false;
  std::size_t FSettleCount;  // refreshes that make the least final stretch inside the band
  std::size_t FCount = 0;
  double FStartLevel = 0, FLastLevel = 0;
  std::optional<double> FLastOutput;
  std::optional<double> FT10, FT90;
  double FMaxOvershoot = 0;
  std::optional<std::size_t> FLastOutside;  // index of the newest refresh outside the band
  double FIae = 0, FIse = 0, FItae = 0, FPeakError = 0, FTravel = 0;
  std::size_t FSaturatedCount = 0;
  std::vector<double> FRecentErrors;  // ring of the newest errors for the final error
  std::size_t FRecentNext = 0;
};

// The event list of a run, both loops'. UI thread only. Feed takes constant time, except that a
// merged setpoint change re-figures the event from its kept samples; samples are kept only while a
// merge can still come.
class TEvaluator {
 public:
  explicit TEvaluator(double refreshPeriod = DefaultRefreshPeriod);  // throws std::invalid_argument unless > 0

  void StartRun();  // forgets the previous run's events
  // One refresh of an active run. Throws std::logic_error outside a run, std::invalid_argument for a
  // non-finite value; either way nothing changes.
  // optionsNow: the level controller's options in effect, as the scorecard writes them.
  void Feed(const TEvalSample& sample, const TTuningInEffect& tuningNow, std::string_view optionsNow = {});
  void EndRun();  // the stop: closes the open events; the events stay readable until the next start
  // Closes the open events, if any, with their figures as they stand; opens none. Does nothing when
  // no event is open or no run is active.
  void CloseEvent();

  bool RunActive() const { return FActive; }
  double RefreshPeriod() const { return FPeriod; }
  const std::vector<TEvent>& Events() const { return FEvents; }  // oldest first; the open ones live

 private:
  // One loop's refresh as its events see it.
  struct TPoint {
    double Setpoint = 0, Level = 0, Output = 0;
    std::array<double, 5> Loads{};
    bool Automatic = false;
    bool Tracking = false;  // its setpoint moves by itself: no event of its own, the error against it
  };
  // One loop's open event and what it carries from refresh to refresh.
  struct TTrack {
    explicit TTrack(TLoopId loop) : Loop(loop) {}
    TLoopId Loop;
    std::optional<TPoint> Previous;
    std::optional<TFigureTally> Tally;        // of the open event
    std::size_t Open = 0;                     // its index in FEvents
    bool Tracking = false;                    // its error is taken against each refresh's setpoint
    std::optional<double> OutputBeforeOpen;   // u_previous of the open event's first refresh
    int LastChange = 0;                       // refresh of the open event's newest change
    bool Keeping = false;                     // a merge may still move the open event's target
    std::vector<std::array<double, 3>> Kept;  // level, output and setpoint of the open event while keeping
  };

  void FeedLoop(TTrack& track, const TPoint& point, const TTuningInEffect& tuning, std::string_view options);
  bool WithinMergeWindow(const TTrack& track, int refresh) const;
  void StartEvent(TTrack& track, TEventKind kind, double from, double to, const TTuningInEffect& tuning,
                  std::string_view options);
  void EndEvent(TTrack& track);
  void Refigure(TTrack& track);

  double FPeriod;
  bool FActive = false;
  int FRefresh = 0;  // index of the next refresh
  std::vector<TEvent> FEvents;
  TTrack FLevel{TLoopId::Level};
  TTrack FFlow{TLoopId::Flow};
};

}  // namespace vasorel
