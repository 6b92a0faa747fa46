// The gate between the window's commands and the control step, on the real timer at ×20: a
// thread gives commands under holds as fast as it can (far faster than a student moves a slider)
// while the loop runs. A step waits for a hold at most as long as the hold is held, which is the
// guarded copies of its commands; a hold waits at most for the step in flight. Prints the figures.
//   commandhold_bench [seconds, default 5]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "control/loopbuilder.h"

using Clock = std::chrono::steady_clock;

namespace {

double Us(Clock::duration span) { return std::chrono::duration<double, std::micro>(span).count(); }

void Print(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto at = [&values](double share) { return values[static_cast<std::size_t>(share * (values.size() - 1))]; };
  std::printf("%-52s median %6.2f us, 99th %6.2f us, 99.99th %7.2f us, max %7.2f us\n", what, at(0.5), at(0.99),
              at(0.9999), values.back());
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  const auto loop = vasorel::TLoopBuilder().Build();
  loop->SetDemand(vasorel::TValveId::V2, 30);
  loop->SetSpeed(20);
  loop->BeginRun();
  loop->OpenLoopClock();
  loop->SetTimerActive(true);
  loop->SetRunning(true);

  std::vector<double> waits, held;
  waits.reserve(1 << 24);
  held.reserve(1 << 24);
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  int k = 0;
  while (Clock::now() < until) {
    const auto asked = Clock::now();
    const vasorel::TControlLoop::TCommandHold hold = loop->HoldSteps();
    const auto got = Clock::now();
    loop->SetSetpoint(20 + k % 50);
    loop->SetDemand(vasorel::TValveId::V3, k % 25);
    loop->ApplyTuningBumpless({40.0 + k % 3, 8, 8, 5000, 200});
    const std::uint64_t step = hold.Step();
    const auto done = Clock::now();
    waits.push_back(Us(got - asked));
    held.push_back(Us(done - got));
    k += step > 0 ? 1 : 0;
  }
  const std::uint64_t steps = loop->LastSnapshot().Step;
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  std::printf("%.0f s at x20 on the real timer: %llu steps, %zu holds (three commands each)\n", seconds,
              static_cast<unsigned long long>(steps), held.size());
  Print("a hold held (the most a step waits for the window):", held);
  Print("a hold's wait for the step in flight:", waits);
  std::printf("the loop's own clock: %.3f ms a step used at the end\n", loop->UsedTime());
  return 0;
}
