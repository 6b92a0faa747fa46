// The loop at ×1 and ×20 on the real timer: how late the timer wakes, the steps a second it keeps,
// the steps behind its speed, and the wall time of ten simulated minutes at ×20. Prints, asserts
// nothing. Usage: speed_bench [seconds per speed, default 10]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "control/loopbuilder.h"
#include "default_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using vasorel::TControlLoop;

struct TRecord {
  std::vector<double> LateMs;
  std::atomic<std::uint64_t> Steps{0};
  static void Wake(void* self, Clock::time_point deadline, Clock::time_point woke) {
    auto* record = static_cast<TRecord*>(self);
    if (record->LateMs.size() < record->LateMs.capacity()) {
      record->LateMs.push_back(std::chrono::duration<double, std::milli>(woke - deadline).count());
    }
  }
  static void Step(void* self, const vasorel::TStepMessage&) { static_cast<TRecord*>(self)->Steps.fetch_add(1); }
};

// The console's first run, with V2 at 30 % as the load and noise 5.
std::unique_ptr<TControlLoop> SetUp(const vasorel::TLoopBuilder& builder) {
  std::unique_ptr<TControlLoop> loop = DefaultRun(builder);
  loop->SetDemand(vasorel::TValveId::V2, 30);
  loop->SetNoise(5);
  loop->BeginRun();
  return loop;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void RunAt(int speed, int seconds) {
  TRecord record;
  record.LateMs.reserve(static_cast<std::size_t>(seconds) * 100 + 100);
  const std::unique_ptr<TControlLoop> loop =
      SetUp(vasorel::TLoopBuilder().StepSink(&TRecord::Step, &record).WakeHook(&TRecord::Wake, &record));
  loop->SetSpeed(speed);
  const auto start = Clock::now();
  loop->SetRunning(true);
  loop->SetTimerActive(true);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double steps = static_cast<double>(record.Steps.load());
  std::printf(
      "×%-2d %d s: %.0f steps a second (asked %d), achieved ×%.2f, %llu steps behind; timer lateness "
      "median %.3f ms, 99th %.3f ms, max %.3f ms\n",
      speed, seconds, steps / wall, 100 * speed, steps / wall / 100.0,
      static_cast<unsigned long long>(loop->StepsBehind()), Percentile(record.LateMs, 0.5),
      Percentile(record.LateMs, 0.99), Percentile(record.LateMs, 1.0));
}

void TenMinutesAtTwenty() {
  TRecord record;
  const std::unique_ptr<TControlLoop> loop = SetUp(vasorel::TLoopBuilder().StepSink(&TRecord::Step, &record));
  loop->SetSpeed(20);
  const std::uint64_t tenMinutes = 10 * 60 * 100;
  const auto start = Clock::now();
  loop->SetRunning(true);
  loop->SetTimerActive(true);
  while (record.Steps.load() < tenMinutes) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  std::printf("Ten simulated minutes at ×20: %.2f s of wall time (goal: under 35 s)\n",
              std::chrono::duration<double>(Clock::now() - start).count());
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  RunAt(1, seconds);
  RunAt(20, seconds);
  TenMinutesAtTwenty();
  return 0;
}
