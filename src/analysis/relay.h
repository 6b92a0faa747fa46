#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "control/relaylaw.h"

namespace vasorel {

// What the relay test yields once its newest cycles agree.
struct TRelayResult {
  double Ku = 0;         // ultimate gain by the describing function, % of valve per % of level
  double Pu = 0;         // ultimate period: the mean period of the agreeing cycles, s
  double Amplitude = 0;  // a: half the level's peak-to-peak over the agreeing cycles, %
  double D = 0;          // relay amplitude, % of valve
  int Cycles = 0;        // every cycle recorded so far, the agreeing ones included
};

// The relay settles when this many consecutive cycles agree within RelayTolerance.
inline constexpr int RelayCyclesToAgree = 3;
// "Within 5 %": the spread (largest minus smallest) of the cycles' periods, and apart of their
// peak-to-peak levels, is at most this share of the cycles' mean. So every pair differs by at
// most 5 % of the mean, and one cycle 6 % off the other two fails.
inline constexpr double RelayTolerance = 0.05;

// What CheckRelay finds of the newest cycles.
enum class TRelayCheck {
  Ready,               // the newest cycles agree; RelayResult has the figures
  BadRelay,            // d is not a positive number
  TooFewCycles,        // fewer cycles than RelayCyclesToAgree so far
  BadCycle,            // a cycle with a period not above zero, High below Low, or no number
  NoOscillation,       // the level did not move within the cycles
  PeriodsDisagree,     // the periods spread more than RelayTolerance
  AmplitudesDisagree,  // the peak-to-peak levels spread more than RelayTolerance
};

// The smallest hysteresis a relay test takes with the transmitter's noise of this amplitude (the
// tank's N) in a loop of `cycleRate` steps a second: three times the half-width of the measured
// level's noise, ±N / (2 · cycleRate) %, so that the noise alone never switches the relay.
double MinRelayHysteresis(double noiseAmplitude, double cycleRate);

// Describing function of an ideal relay of amplitude d that makes the level oscillate with
// amplitude a: Ku = 4d/(πa) (Åström & Hägglund 1984). It takes the wave for a sine; for a
// triangle wave it falls 19 % short of the true ultimate gain (see the relay test).
double DescribingFunctionKu(double d, double a);

// Whether the newest RelayCyclesToAgree cycles agree, and why not. Cycles oldest first.
TRelayCheck CheckRelay(std::span<const TRelayCycle> cycles, double d);

// The figures from the newest RelayCyclesToAgree cycles when CheckRelay is Ready.
std::optional<TRelayResult> RelayResult(std::span<const TRelayCycle> cycles, double d);

// The operator's text for a check, in UTF-8; empty for Ready.
std::string_view RelayCheckMessage(TRelayCheck status);

// The operator's text for a relay test that cannot start, in UTF-8; empty for None.
std::string_view RelayRefusalMessage(TRelayRefusal refusal);

// Whether the swing applied is smaller than the d asked for by more than the lab shows (0.05 %).
bool RelaySwingReduced(double requestedD, double appliedD);
// The lab's note for a reduced swing, from the applied d already written in the console's number
// format (for example "7,0"): "d reducido a 7,0 %: la válvula está cerca de su límite".
std::string RelaySwingReducedMessage(std::string_view formattedD);

}  // namespace vasorel
