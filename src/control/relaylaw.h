#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vasorel {

// One cycle of the relay test, from one switch of the relay to its high state to the next.
struct TRelayCycle {
  double Period = 0;  // s
  double High = 0;    // highest measured level within the cycle, %
  double Low = 0;     // lowest measured level within the cycle, %
};

// Why a relay test ended.
enum class TRelayEnd {
  None,       // still running, or never started
  Completed,  // its cycles agreed and the figures were taken
  Operator,   // cancelled by the student
  Timeout,    // ran longer than RelayTimeLimit
  LevelOut,   // the tank's level left RelayLowLevel..RelayHighLevel
  Manual,     // the controller left automatic (manual or «Control externo»)
};

inline constexpr double RelayTimeLimit = 120;  // s
// The smallest swing a relay test runs with, % of valve.
inline constexpr double MinRelaySwing = 2;
inline constexpr double RelayLowLevel = 5;    // %
inline constexpr double RelayHighLevel = 95;  // %

// The swing a relay of amplitude d can apply around u0 (both %) and stay symmetric within the valve's
// 0-100 %: min(d, u0, 100 − u0), never below 0. The describing function behind Ku needs a symmetric
// wave, so the test runs with this swing and figures Ku with it.
double RelaySwing(double d, double u0);

// Why a relay test cannot start from where the loop stands.
enum class TRelayRefusal {
  None,
  Saturated,  // the controller's output is at 0 or 100 %: it cannot swing both ways
  NoRoom,     // the swing the valve leaves around u0 is below MinRelaySwing
};
// u0 is the output's recent mean (where the relay swings around), output the output of the moment.
TRelayRefusal CheckRelayStart(double d, double u0, double output);

// The law that replaces the PID during a relay test: the output is u0 + d while the relay is in
// its high state and u0 - d in its low state (mirrored for a valve that lowers the level). It
// enters the high state when the error (setpoint - measured level) rises above +h and the low
// state when the error falls below -h; in between it keeps its state. It records, cycle by cycle,
// the time between its switches to the high state and the measured level's extremes meanwhile.
// The control step's own: timer thread only; allocates nothing.
class TRelayLaw {
 public:
  // The newest cycles kept.
  static constexpr std::size_t KeptCycles = 8;

  // direction: +1 when more output raises the level (the inlet), -1 when it lowers it.
  void Start(double u0, double d, double h, double direction, double error);
  // One control step: the output to write. Ends the test itself after RelayTimeLimit or when the
  // actual level leaves its band; the output is then u0.
  double Step(double error, double measured, double actualLevel, double dt);
  void End(TRelayEnd reason);
  // Forgets the recorded cycles (a record that no longer belongs to one process).
  void Discard();

  bool Active() const { return FActive; }
  TRelayEnd EndReason() const { return FEnd; }
  double U0() const { return FU0; }
  double D() const { return FD; }
  double H() const { return FH; }
  bool High() const { return FHigh; }
  double Elapsed() const { return FElapsed; }
  // Cycles recorded since the start; the newest KeptCycles of them, oldest first.
  std::uint32_t CycleCount() const { return FCycleCount; }
  std::array<TRelayCycle, KeptCycles> NewestCycles(std::size_t& count) const;
  // The error's mean slope over its last SlopeSteps steps (per s): what the derivative of the PID
  // that takes over will see, without one step's noise. 0 before two steps.
  double ErrorSlope(double dt) const;
  static constexpr std::size_t SlopeSteps = 20;

 private:
  bool FActive = false;
  TRelayEnd FEnd = TRelayEnd::None;
  double FU0 = 0;
  double FD = 0;
  double FH = 0;
  double FDirection = 1;
  bool FHigh = false;
  double FElapsed = 0;
  std::uint32_t FSteps = 0;
  bool FRisen = false;  // a switch to the high state has been seen
  double FLastRise = 0;
  double FHighest = 0;
  double FLowest = 0;
  std::uint32_t FCycleCount = 0;
  std::array<TRelayCycle, KeptCycles> FCycles{};  // ring, FCycleCount % KeptCycles is the next slot
  std::array<double, SlopeSteps + 1> FErrors{};   // ring of the newest errors, FSteps % size the next
};

}  // namespace vasorel
