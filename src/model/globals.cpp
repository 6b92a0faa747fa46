#include "model/globals.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>

namespace vasorel {

std::uint8_t CycleRate = 100;
std::uint8_t CycleInterval = 10;

namespace {

// splitmix64 seeds xoshiro256**: small, fast, no allocation, good enough for plant noise.
std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

struct Generator {
  std::uint64_t s[4];

  void Seed(std::uint64_t seed) {
    for (auto& word : s) word = SplitMix(seed);
  }

  std::uint64_t Next() {
    const std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
  }
};

Generator& TheGenerator() {
  static Generator generator = [] {
    Generator g{};
    g.Seed(0);
    return g;
  }();
  return generator;
}

}  // namespace

double Random() {
  // The top 53 bits make an exact double in [0, 1).
  return static_cast<double>(TheGenerator().Next() >> 11) * 0x1.0p-53;
}

void Randomize() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  const auto mono = std::chrono::steady_clock::now().time_since_epoch().count();
  TheGenerator().Seed(static_cast<std::uint64_t>(now) ^ Rotl(static_cast<std::uint64_t>(mono), 32));
}

void RandSeed(std::uint64_t seed) { TheGenerator().Seed(seed); }

std::int64_t RoundHalfEven(double value) {
  // Out-of-range and NaN inputs would make the conversion undefined; they saturate (NaN to 0).
  if (std::isnan(value)) return 0;
  if (value >= 0x1.0p63) return INT64_MAX;
  if (value <= -0x1.0p63) return INT64_MIN;
  return static_cast<std::int64_t>(std::nearbyint(value));
}

}  // namespace vasorel
