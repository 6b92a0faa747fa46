/*
 * Turns speed, pause and owed steps into each tick's step count, then measures how far the run
 * lags the clock. BeginTick takes the settings, and EndTick compares steps run with steps due
 * since a reference. Setters only raise a flag; the next EndTick moves the reference.
 */
#include "control/pace.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vasorel {

void TPace::SetSpeed(int speed) {
  if (std::find(Speeds.begin(), Speeds.end(), speed) == Speeds.end()) {
    throw std::invalid_argument("speed " + std::to_string(speed) + " is not one of 1, 2, 5, 10, 20");
  }
  // Setting the same speed again keeps the reference, and with it the steps behind.
  if (FSpeed.exchange(speed) != speed) FRepace.store(true);
}

int TPace::SlowerSpeed(int speed) {
  // Searched from the fastest down: 10 gives 5, and 1 stays 1.
  const auto next = std::find_if(Speeds.rbegin(), Speeds.rend(), [speed](int s) { return s < speed; });
  return next != Speeds.rend() ? *next : Speeds.front();
}

int TPace::FasterSpeed(int speed) {
  const auto next = std::find_if(Speeds.begin(), Speeds.end(), [speed](int s) { return s > speed; });
  return next != Speeds.end() ? *next : Speeds.back();
}

void TPace::SetPaused(bool paused) {
  if (FPaused.exchange(paused) != paused && !paused) FRepace.store(true);
  if (!paused) FStepsOwed.store(0);
}

void TPace::StepOneRefresh(std::uint32_t steps) {
  if (FPaused.load()) FStepsOwed.fetch_add(steps);
}

void TPace::Restart() {
  FStepsOwed.store(0);
  FStepsBehind.store(0);
  FRepace.store(true);
}

TPace::TTick TPace::BeginTick() {
  TTick tick;
  tick.Paused = FPaused.load();
  tick.Speed = FSpeed.load();
  // Read and cleared in one operation, so a request arriving meanwhile waits for the next tick.
  const std::uint32_t owed = FStepsOwed.exchange(0);
  tick.Steps = (tick.Paused ? 0 : static_cast<std::uint32_t>(tick.Speed)) + owed;
  tick.Owed = owed > 0;
  return tick;
}

void TPace::EndTick(const TTick& tick, std::uint32_t now, std::uint32_t intervalMs) {
  // No period, no pace: the ticks of a timer that could not start are run by hand.
  if (intervalMs == 0) return;
  // A tick the timer had to skip is a tick's steps behind.
  if (FRepace.exchange(false)) {
    FPaceStart = now;
    FPaceSteps = 0;
  }
  const auto speed = static_cast<std::uint64_t>(tick.Speed);
  FPaceSteps += speed;
  // The reference tick itself counts, hence the +1: at speed 5 and 10 ms, 30 ms on, 20 steps are
  // due; 15 run leaves 5 behind.
  const std::uint64_t due =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(now - FPaceStart) / intervalMs) + 1) * speed;
  FStepsBehind.store(due > FPaceSteps ? due - FPaceSteps : 0);
}

}  // namespace vasorel
