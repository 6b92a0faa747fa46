#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vasorel {

// Faults of the level loop a run can carry, each over a window of simulated time.
enum class TFaultKind : std::uint8_t {
  Bias,        // "sesgo": the transmitter reads `value` points high (low when negative)
  Drift,       // "deriva": it drifts by `value` points per minute since the fault's start
  Frozen,      // "congelada": it holds the reading it had at the fault's start (no value)
  Noise,       // "ruido": extra noise on the reading, uniform, `value` points from peak to peak
  Failure,     // "fallo_transmisor": it reads `value` % whatever the level (0 dead, 125 high)
  Leak,        // "fuga": the tank leaks `value` % of the plant's maximum flow at full level, as sqrt(level)
  OutletBlock  // "bloqueo_salida": V2 passes at most `value` % of its full flow
};

inline constexpr std::size_t FaultKindCount = 7;

// A fault lasts from its start while the simulated time is below start + duration.
inline constexpr double UntilTheEnd = std::numeric_limits<double>::infinity();

struct TFault {
  TFaultKind Kind = TFaultKind::Bias;
  double Start = 0;               // s of simulated time
  double Duration = UntilTheEnd;  // s
  double Value = 0;               // in the kind's unit (FaultValueUnit)

  double End() const { return Start + Duration; }
  bool ActiveAt(double time) const { return time >= Start && time < End(); }
  bool operator==(const TFault&) const = default;
};

// Ranges of the values, shared by the validation and its messages.
inline constexpr double MaxBias = 100;           // points
inline constexpr double MaxDrift = 100;          // points per minute
inline constexpr double MaxNoiseBurst = 100;     // points from peak to peak
inline constexpr double MinFailedReading = -25;  // %, 0 mA of a 4-20 mA loop
inline constexpr double MaxFailedReading = 125;  // %, 24 mA

// The name an exercise file writes as `tipo` ("sesgo", "deriva", "congelada", "ruido",
// "fallo_transmisor", "fuga", "bloqueo_salida").
std::string_view FaultKindName(TFaultKind kind);
std::optional<TFaultKind> FaultKindFromName(std::string_view name);
// The console's label, e.g. "Sesgo del transmisor", UTF-8.
std::string_view FaultKindLabel(TFaultKind kind);
// The unit of the value as the console writes it after the number ("puntos", "puntos/min", "%",
// "% de Qmáx"); empty for a fault that takes no value.
std::string_view FaultValueUnit(TFaultKind kind);
// Whether the value means anything for this kind (the frozen reading takes none).
bool FaultTakesValue(TFaultKind kind);
// The message for a `tipo` FaultKindFromName does not know, UTF-8.
std::string UnknownFaultKindMessage(std::string_view name);

// Why a run cannot carry this fault, in Spanish (UTF-8), the first fault found; empty when it can.
std::string FaultError(const TFault& fault);

// The faults of one run and their effects cycle by cycle. Fixed capacity, nothing allocated, no
// lock: it belongs to the control step (timer thread) once a run goes; the console's commands
// (Activar, Quitar) reach it through the step.
class TFaultSet {
 public:
  static constexpr std::size_t Capacity = 16;

  // Faults FaultError accepts; false when the set is full.
  bool Add(const TFault& fault);
  // Ends fault `index` at `time`: one that has not started yet is removed; one that has keeps its
  // record with the duration it had. False when there is no such fault.
  bool End(std::size_t index, double time);
  bool Remove(std::size_t index);
  void Clear();
  std::size_t Size() const { return FCount; }
  const TFault& operator[](std::size_t index) const { return FSlots[index].Fault; }

  // A new run: every frozen reading is taken afresh and the noise of the bursts starts from `seed`.
  void Restart(std::uint64_t seed);

  // The transmitter's reading this cycle at simulated time `time` (s) from the `measured` level (%).
  // Call once per cycle, in order of time: it takes the frozen readings and draws the noise.
  // Bias, drift and noise add up; a frozen reading holds what the transmitter read at its start;
  // a failed transmitter reads its value over everything (the latest failure to start wins).
  double Reading(double time, double measured);
  // The leak's outflow at `time` for the true `level` (%), in % of the plant's maximum flow: each
  // leak's value at full level times sqrt(level / 100). As a flow: LeakPercent / 100 × MaxFlow.
  double LeakPercent(double time, double level) const;
  // V2's flow cap at `time`, in %: the lowest active blockage, NoFlowCap (infinity) when none.
  double OutletCap(double time) const;
  // Whether any fault of `kind` is active at `time`.
  bool AnyActive(TFaultKind kind, double time) const;

 private:
  struct TSlot {
    TFault Fault;
    bool Held = false;  // a frozen reading taken
    double HeldReading = 0;
  };

  double Uniform();  // [0, 1), the bursts' own generator so they never shift the plant's noise

  std::array<TSlot, Capacity> FSlots{};
  std::size_t FCount = 0;
  std::uint64_t FNoiseState = 0;
};

}  // namespace vasorel
