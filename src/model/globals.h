#pragma once

#include <cstdint>

namespace vasorel {

// A magnitude at or below this counts as zero; also the dead band of V1, V2 and of the period measurement.
inline constexpr double Epsilon = 1e-6;

// Cycle settings, set once when the main window is created and read by everyone afterwards.
extern std::uint8_t CycleRate;      // steps per second
extern std::uint8_t CycleInterval;  // ms per step

// The process-wide uniform generator. Only the timer thread draws from it while a run is active.
double Random();                    // uniform in [0, 1)
void Randomize();                   // seed from the clock
void RandSeed(std::uint64_t seed);  // fixed seed, for tests

// Round to the nearest whole number, halves to the even neighbour (the rule for every real made whole).
std::int64_t RoundHalfEven(double value);

}  // namespace vasorel
