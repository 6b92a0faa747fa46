#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vasorel {

// A real control valve as a chain of per-cycle parts, all in % of the valve's span:
//   demand -> stroke ramp -> backlash -> stiction -> stem position -> characteristic -> flow fraction.
// With the default settings (no backlash, no stiction, linear) every part passes its input through
// unchanged, bit for bit, so the valve is the ideal one of the tank model. Nothing here allocates
// or locks: the objects belong to the control step and run on the timer thread; settings reach
// them as values through the step's own guarded copy.

// How the stroke ramp lands on its demand: V1 and V2 keep a dead band of Epsilon around it, V3 and
// V4 land exactly.
enum class TRampKind { DeadBand, Exact };

// The opening step per cycle for a stroke time of `seconds` from 0 to 100 %; at or below Epsilon
// the valve reaches any demand in one cycle.
double StrokeStepFor(double seconds, double cycleRate);

// The valve's travel limited by its stroke speed: the opening an ideal valve has this cycle.
class TStrokeRamp {
 public:
  explicit TStrokeRamp(TRampKind kind = TRampKind::DeadBand) : FKind(kind) {}
  void SetStep(double percentPerCycle) { FStep = percentPerCycle; }
  double Step() const { return FStep; }
  void Reset(double opening) { FOpening = opening; }
  // One cycle towards `demand`; returns the new opening.
  double Update(double demand);
  double Opening() const { return FOpening; }

 private:
  TRampKind FKind;
  double FStep = 0;
  double FOpening = 0;
};

// Backlash (play) of width d: the output stays put until the input has taken up the play, then
// follows d/2 behind it. d = 0 passes the input through.
class TBacklash {
 public:
  void SetWidth(double width) { FWidth = width; }
  double Width() const { return FWidth; }
  // At rest at `position`, centred in the play.
  void Reset(double position) { FOutput = position; }
  double Update(double input);
  double Output() const { return FOutput; }

 private:
  double FWidth = 0;
  double FOutput = 0;
};

// Stiction as Choudhury, Thornhill and Shah model it (Control Engineering Practice 13 (2005)):
// S is the dead band plus the stick band, J the slip jump, both in % of span, 0 <= J <= S.
// The stem sticks whenever its demand stops or reverses. Stuck after a reversal it moves once the
// demand has gone S past the point where it stuck; stuck while the demand goes on the same way, once
// it has gone J past it. It then slips to the demand less (S - J)/2 in its direction of travel (a
// jump of J) and follows that far behind while the demand keeps moving. S = J = 0 returns the
// input exactly.
class TStictionValve {
 public:
  // New bands leave the stem stuck where it is, so a change during a run never moves it by itself.
  void SetBands(double s, double j) {
    if (s != FS || j != FJ) FMoving = false;
    FS = s;
    FJ = j;
  }
  double S() const { return FS; }
  double J() const { return FJ; }
  // At rest at `position`, with its demand there and no motion before: the first move needs
  // (S + J)/2 of demand either way, the middle of the two cases above, and slips J.
  void Reset(double position);
  // One cycle: the demand this cycle (the ideal valve's position) in, the stem's position out.
  double Update(double demand);
  double Position() const { return FPosition; }
  bool Stuck() const { return !FMoving; }

 private:
  double FS = 0;
  double FJ = 0;
  double FPosition = 0;
  double FPrevDemand = 0;
  int FDirection = 0;  // of the stem's last move: +1 opening, -1 closing, 0 none since Reset
  bool FMoving = false;
};

// The inherent characteristic: the flow fraction at constant pressure drop as a function of the
// stem position.
enum class TCharacteristic { Linear, EqualPercentage, QuickOpening };

inline constexpr double DefaultRangeability = 50;
inline constexpr double MinRangeability = 2;
inline constexpr double MaxRangeability = 100;

// The flow fraction in % for a stem position in %. Linear returns the stem as it is. The others
// take the stem limited to 0..100 and give 0 at 0 and 100 at 100:
//   equal percentage  100 (R^x - 1) / (R - 1), x = stem / 100, R the rangeability;
//   quick opening     100 sqrt(x).
double FlowFraction(TCharacteristic characteristic, double stem, double rangeability = DefaultRangeability);

// The name an exercise file writes ("lineal", "igual_porcentaje", "apertura_rapida").
std::string_view CharacteristicName(TCharacteristic characteristic);
std::optional<TCharacteristic> CharacteristicFromName(std::string_view name);
// The console's label ("Lineal", "Igual porcentaje", "Apertura rápida"), UTF-8.
std::string_view CharacteristicLabel(TCharacteristic characteristic);
// The message for a name CharacteristicFromName does not know, UTF-8.
std::string UnknownCharacteristicMessage(std::string_view name);

// What makes one valve real, in % of its span.
struct TValveSettings {
  double StictionS = 0;  // dead band plus stick band
  double StictionJ = 0;  // slip jump
  double Backlash = 0;   // play d
  TCharacteristic Characteristic = TCharacteristic::Linear;
  double Rangeability = DefaultRangeability;  // used by the equal-percentage characteristic

  // The ideal valve of the tank model.
  bool IsIdeal() const {
    return StictionS == 0 && StictionJ == 0 && Backlash == 0 && Characteristic == TCharacteristic::Linear;
  }
  bool operator==(const TValveSettings&) const = default;
};

// Why a valve cannot take these settings, in Spanish (UTF-8), the first fault found; empty when it
// can: 0 <= S <= 100, 0 <= J <= S, 0 <= d <= 100, 2 <= R <= 100, all numbers.
std::string ValveSettingsError(const TValveSettings& settings);

// No cap on a valve's flow fraction.
inline constexpr double NoFlowCap = std::numeric_limits<double>::infinity();

// One valve as a part of the process. The demand written before an Update moves it in that Update,
// as the tank's valves do.
class TValve {
 public:
  explicit TValve(TRampKind ramp = TRampKind::DeadBand) : FRamp(ramp) {}

  void SetStep(double percentPerCycle) { FRamp.SetStep(percentPerCycle); }
  void SetStrokeTime(double seconds, double cycleRate) { SetStep(StrokeStepFor(seconds, cycleRate)); }
  double Step() const { return FRamp.Step(); }
  // Settings ValveSettingsError accepts; the stem stays where it is and the new bands apply from
  // the next Update.
  void SetSettings(const TValveSettings& settings);
  const TValveSettings& Settings() const { return FSettings; }

  // At rest at `opening`: demand, ramp, stem and flow all there.
  void Reset(double opening);
  void SetDemand(double demand) { FDemand = demand; }
  double Demand() const { return FDemand; }

  // One cycle. `flowCap` (%) limits the flow fraction, for a blocked line; the stem is not held.
  void Update(double flowCap = NoFlowCap);

  double Opening() const { return FRamp.Opening(); }  // the ideal valve's, after the stroke ramp
  double Stem() const { return FStem; }               // the stem's position, for the X-Y plot
  bool Stuck() const { return FStiction.Stuck(); }
  double Flow() const { return FFlow; }  // % of the fully open valve's flow

 private:
  TValveSettings FSettings;
  TStrokeRamp FRamp;
  TBacklash FBacklash;
  TStictionValve FStiction;
  double FDemand = 0;
  double FStem = 0;
  double FFlow = 0;
};

}  // namespace vasorel
