// Runs the control loop on its real timer at 100 Hz with the default plant and tuning for N seconds
// (default 20, the first argument) and prints how well it keeps time: steps per second, wake-up
// lateness against the absolute deadline, cumulative drift and the step's own duration. Then, for
// comparison on the same machine, a bare clock_nanosleep(TIMER_ABSTIME) loop in the same scheduling
// class for the same time. Prints figures; asserts nothing.

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "control/controlloop.h"
#include "control/stopwatch.h"
#include "control/tuningrules.h"
#include "default_run.h"
#include "model/capacitor.h"
#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vasorel::TControlLoop;

constexpr std::int64_t PeriodNs = 10'000'000;

std::int64_t Ns(Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }

std::int64_t Ns(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

const char* PolicyName(int policy) {
  switch (policy) {
    case SCHED_FIFO:
      return "SCHED_FIFO";
    case SCHED_RR:
      return "SCHED_RR";
    case SCHED_OTHER:
      return "SCHED_OTHER";
    default:
      return "other";
  }
}

struct SchedulingClass {
  int policy = -1;
  int priority = 0;

  static SchedulingClass OfThisThread() {
    SchedulingClass s;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &s.policy, &param);
    s.priority = param.sched_priority;
    return s;
  }
};

// Filled on the timer thread into room reserved beforehand, so the hooks allocate nothing.
struct LoopRecord {
  std::vector<std::int64_t> lateNs;
  std::vector<std::int64_t> deadlineNs;
  std::vector<std::int64_t> wokeNs;
  std::vector<double> stepMs;
  std::size_t wakes = 0;
  std::size_t steps = 0;
  SchedulingClass scheduling;

  explicit LoopRecord(std::size_t capacity)
      : lateNs(capacity), deadlineNs(capacity), wokeNs(capacity), stepMs(capacity) {}

  static void Wake(void* self, Clock::time_point deadline, Clock::time_point woke) {
    auto* r = static_cast<LoopRecord*>(self);
    if (r->wakes == 0) r->scheduling = SchedulingClass::OfThisThread();
    if (r->wakes < r->lateNs.size()) {
      r->lateNs[r->wakes] = Ns(woke - deadline);
      r->deadlineNs[r->wakes] = Ns(deadline.time_since_epoch());
      r->wokeNs[r->wakes] = Ns(woke.time_since_epoch());
    }
    ++r->wakes;
  }

  static void Step(void* self, const vasorel::TStepMessage&) {
    auto* r = static_cast<LoopRecord*>(self);
    if (r->steps < r->stepMs.size()) r->stepMs[r->steps] = vasorel::PerfElapsedMs;
    ++r->steps;
  }
};

template <typename T>
T Percentile(std::vector<T> values, double q) {
  if (values.empty()) return T{};
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void PrintLateness(const std::vector<std::int64_t>& lateNs) {
  std::printf("  wake-up lateness vs deadline: p50 %.1f us, p99 %.1f us, max %.1f us (%zu wake-ups)\n",
              static_cast<double>(Percentile(lateNs, 0.50)) / 1000,
              static_cast<double>(Percentile(lateNs, 0.99)) / 1000,
              lateNs.empty() ? 0.0 : static_cast<double>(*std::max_element(lateNs.begin(), lateNs.end())) / 1000,
              lateNs.size());
}

// Wake-ups per whole second since `startNs`.
void PrintWindows(const std::vector<std::int64_t>& wokeNs, std::int64_t startNs, int seconds) {
  std::vector<int> perSecond(static_cast<std::size_t>(seconds), 0);
  for (const std::int64_t woke : wokeNs) {
    const std::int64_t second = (woke - startNs) / 1'000'000'000;
    if (second >= 0 && second < seconds) ++perSecond[static_cast<std::size_t>(second)];
  }
  std::printf("  per one-second window:");
  for (const int n : perSecond) std::printf(" %d", n);
  std::printf("\n");
}

// Steps counted against the 10 ms grid over the whole run; skipped deadlines are the stall policy at work.
void PrintDrift(std::size_t actual, std::int64_t startNs, std::int64_t stopNs,
                const std::vector<std::int64_t>& deadlineNs) {
  // The grid starts one period before the first deadline.
  const std::int64_t origin = deadlineNs.empty() ? startNs : deadlineNs.front() - PeriodNs;
  const std::int64_t expected = (stopNs - origin) / PeriodNs;
  const std::int64_t difference = static_cast<std::int64_t>(actual) - expected;
  std::int64_t skipped = 0;
  for (std::size_t k = 1; k < deadlineNs.size(); ++k) skipped += (deadlineNs[k] - deadlineNs[k - 1]) / PeriodNs - 1;
  std::printf("  drift after %.3f s: %zu steps vs %lld expected (%+lld steps, %+.0f ms); deadlines skipped: %lld\n",
              static_cast<double>(stopNs - startNs) / 1e9, actual, static_cast<long long>(expected),
              static_cast<long long>(difference), static_cast<double>(difference * PeriodNs) / 1e6,
              static_cast<long long>(skipped));
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

void RunControlLoop(int seconds) {
  LoopRecord record(static_cast<std::size_t>(seconds) * 100 + 1000);
  const std::unique_ptr<TControlLoop> run =
      DefaultRun(vasorel::TLoopBuilder().StepSink(&LoopRecord::Step, &record).WakeHook(&LoopRecord::Wake, &record));
  TControlLoop& loop = *run;

  std::vector<std::uint32_t> usedCycle;
  std::vector<double> usedTime;
  loop.OpenLoopClock();
  const auto start = Clock::now();
  loop.SetTimerActive(true);
  loop.SetRunning(true);
  // The loop clock's own figures, read half-way through every window after the first.
  for (int s = 1; s < seconds; ++s) {
    std::this_thread::sleep_until(start + s * 1s + 500ms);
    usedCycle.push_back(loop.UsedCycle());
    usedTime.push_back(loop.UsedTime());
  }
  std::this_thread::sleep_until(start + seconds * 1s);
  loop.SetTimerActive(false);
  const auto stop = Clock::now();
  loop.SetRunning(false);

  const std::size_t kept = std::min(record.wakes, record.lateNs.size());
  record.lateNs.resize(kept);
  record.deadlineNs.resize(kept);
  record.wokeNs.resize(kept);
  record.stepMs.resize(std::min(record.steps, record.stepMs.size()));
  const std::int64_t startNs = Ns(start.time_since_epoch());
  const std::int64_t stopNs = Ns(stop.time_since_epoch());

  std::printf("Control loop on TPeriodicTimer, 10 ms, %s priority %d, %d s:\n", PolicyName(record.scheduling.policy),
              record.scheduling.priority, seconds);
  std::printf("  steps per second: mean %.3f (%zu steps in %.3f s)\n",
              static_cast<double>(record.steps) * 1e9 / static_cast<double>(stopNs - startNs), record.steps,
              static_cast<double>(stopNs - startNs) / 1e9);
  PrintWindows(record.wokeNs, startNs, seconds);
  std::printf("  loop clock UsedCycle, once a second:");
  for (const std::uint32_t n : usedCycle) std::printf(" %u", n);
  std::printf("\n");
  PrintLateness(record.lateNs);
  PrintDrift(record.steps, startNs, stopNs, record.deadlineNs);
  std::printf(
      "  step duration (PerfElapsedMs): p50 %.2f us, p99 %.2f us, max %.2f us; loop clock UsedTime mean %.2f us\n",
      Percentile(record.stepMs, 0.50) * 1000, Percentile(record.stepMs, 0.99) * 1000,
      record.stepMs.empty() ? 0.0 : *std::max_element(record.stepMs.begin(), record.stepMs.end()) * 1000,
      Mean(usedTime) * 1000);
}

// The timer thread's request, made the same way, so that both loops compete on equal terms.
void JoinTheTimersSchedulingClass() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

struct ReferenceRecord {
  std::vector<std::int64_t> lateNs;
  std::vector<std::int64_t> deadlineNs;
  std::vector<std::int64_t> wokeNs;
  SchedulingClass scheduling;
  std::int64_t startNs = 0;
  std::int64_t stopNs = 0;
};

void ReferenceLoop(ReferenceRecord& r, int seconds) {
  JoinTheTimersSchedulingClass();
  r.scheduling = SchedulingClass::OfThisThread();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  r.startNs = Ns(now);
  const std::int64_t endNs = r.startNs + std::int64_t{seconds} * 1'000'000'000;
  for (std::int64_t deadline = r.startNs + PeriodNs; deadline <= endNs; deadline += PeriodNs) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    r.lateNs.push_back(Ns(now) - deadline);
    r.deadlineNs.push_back(deadline);
    r.wokeNs.push_back(Ns(now));
  }
  clock_gettime(CLOCK_MONOTONIC, &now);
  r.stopNs = Ns(now);
}

void RunReference(int seconds) {
  ReferenceRecord record;
  const std::size_t capacity = static_cast<std::size_t>(seconds) * 100 + 10;
  record.lateNs.reserve(capacity);
  record.deadlineNs.reserve(capacity);
  record.wokeNs.reserve(capacity);
  std::thread thread(ReferenceLoop, std::ref(record), seconds);
  thread.join();

  std::printf("Reference: bare clock_nanosleep(TIMER_ABSTIME) loop, 10 ms, %s priority %d, %d s:\n",
              PolicyName(record.scheduling.policy), record.scheduling.priority, seconds);
  std::printf("  wake-ups per second: mean %.3f (%zu in %.3f s)\n",
              static_cast<double>(record.wokeNs.size()) * 1e9 / static_cast<double>(record.stopNs - record.startNs),
              record.wokeNs.size(), static_cast<double>(record.stopNs - record.startNs) / 1e9);
  PrintWindows(record.wokeNs, record.startNs, seconds);
  PrintLateness(record.lateNs);
  PrintDrift(record.wokeNs.size(), record.startNs, record.stopNs, record.deadlineNs);
}

void PrintLoad(const char* when) {
  if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, file) != nullptr) std::printf("Load average %s: %s", when, line);
    std::fclose(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20;
  if (argc > 1) {
    const std::string_view text = argv[1];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc{} || end != text.data() + text.size() || seconds < 2) {
      std::fprintf(stderr, "usage: %s [seconds >= 2]\n", argv[0]);
      return 2;
    }
  }
  PrintLoad("before");
  RunControlLoop(seconds);
  RunReference(seconds);
  PrintLoad("after");
  return 0;
}
