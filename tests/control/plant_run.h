#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "control/controlloop.h"
#include "filltank.h"
#include "model/capacitor.h"
#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"

namespace vasorel::test {

// A whole run of the default plant, stepped synchronously on the test's thread: the setpoint lag,
// the valves' strokes and the transmitter as the program has them, so the figures are the ones a
// student reads.
class PlantRun {
 public:
  explicit PlantRun(std::uint64_t seed = 1, double level = 50) {
    RandSeed(seed);
    loop.SetupCycle(1);
    loop.SetpointTh = std::make_unique<TCapac>();
    loop.SetpointTh->SetK(DefaultSetpointLagK);
    loop.TankTh = std::make_unique<TTank>();
    ApplyPlant(tank(), DefaultPlant);
    FillTank(tank(), level);
    loop.SetpointTh->SetLevel(level);
    for (int k = 0; k < 3000; ++k) loop.SetpointTh->Update();  // the lag starts where it is asked to
    loop.Running = true;
    loop.HRTimer.IsStarted = true;
  }
  ~PlantRun() {
    loop.HRTimer.IsStarted = false;
    loop.Running = false;
  }
  PlantRun(const PlantRun&) = delete;
  PlantRun& operator=(const PlantRun&) = delete;

  TTank& tank() { return *loop.TankTh; }

  // Runs `seconds` of steps; `each` sees the loop after every step.
  void Run(double seconds, const std::function<void()>& each = {}) {
    const int steps = static_cast<int>(seconds * 100 + 0.5);
    for (int k = 0; k < steps; ++k) {
      loop.HRTimerCallback();
      if (each) each();
    }
  }

  TControlLoop loop;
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
