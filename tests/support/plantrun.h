#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "control/loopbuilder.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/testloops.h"

namespace vasorel::test {

// A whole run of the default plant, stepped synchronously on the test's thread: the setpoint lag,
// the valves' strokes and the transmitter as the program has them, so the figures are the ones a
// student reads. It starts with the tank filled to `level` and the lag settled near it.
class PlantRun {
 public:
  explicit PlantRun(std::uint64_t seed = 1, double level = 50) {
    RandSeed(seed);
    loop = PlantLoop(DefaultPlant).Build();
    FillTank(*loop, level);
    SettleSetpoint(*loop, level, 3000);  // the lag starts where it is asked to
    ArmSynchronousSteps(*loop);
  }
  ~PlantRun() { Disarm(*loop); }
  PlantRun(const PlantRun&) = delete;
  PlantRun& operator=(const PlantRun&) = delete;

  // Runs `seconds` of steps; `each` sees the loop after every step.
  void Run(double seconds, const std::function<void()>& each = {}) {
    const int steps = static_cast<int>(seconds * 100 + 0.5);
    for (int k = 0; k < steps; ++k) {
      loop->HRTimerCallback();
      if (each) each();
    }
  }

  // The newest step's snapshot.
  TStepSnapshot Shot() const { return loop->LastSnapshot(); }

  std::unique_ptr<TControlLoop> loop;
};

// Folds the exact bits of a value into a running FNV-1a hash.
inline void HashBits(std::uint64_t& hash, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int byte = 0; byte < 8; ++byte) {
    hash ^= (bits >> (8 * byte)) & 0xFF;
    hash *= 1099511628211ull;
  }
}

}  // namespace vasorel::test
