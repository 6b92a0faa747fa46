// Cost of the valve and fault models per control cycle on the timer thread, of a whole control
// step with real valves, faults and the X-Y plot, and of the X-Y readout per display refresh over
// five minutes of samples at 25 Hz. Each also counts heap allocations per call ("allocs"), which
// must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "control/loopbuilder.h"
#include "control/tuningrules.h"
#include "model/faults.h"
#include "model/valve.h"
#include "model/valvediagnosis.h"

namespace {
std::atomic<std::int64_t> Allocations{0};
}

// Out of line: inlined, GCC would pair the malloc behind new with the free behind delete and call them mismatched.
[[gnu::noinline]] void* operator new(std::size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vasorel {
namespace {

void CountAllocations(benchmark::State& state, std::int64_t before) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(Allocations.load() - before) / static_cast<double>(state.iterations()));
}

// A demand that keeps the valve travelling and turning, as a cycling loop does.
double Demand(int cycle) {
  const int phase = cycle % 4000;
  return 30 + (phase < 2000 ? phase : 4000 - phase) * 0.02;
}

void ValveUpdate(benchmark::State& state) {
  TValve valve;
  valve.SetStrokeTime(2, 100);
  TValveSettings settings;
  if (state.range(0) != 0) {
    settings.StictionS = 5;
    settings.StictionJ = 1;
    settings.Backlash = 0.5;
    settings.Characteristic = TCharacteristic::EqualPercentage;
  }
  valve.SetSettings(settings);
  valve.Reset(30);
  int cycle = 0;
  const std::int64_t before = Allocations.load();
  for (auto _ : state) {
    valve.SetDemand(Demand(++cycle));
    valve.Update();
    benchmark::DoNotOptimize(valve.Flow());
  }
  CountAllocations(state, before);
}
BENCHMARK(ValveUpdate)->ArgName("real")->Arg(0)->Arg(1);

void FaultSetCycle(benchmark::State& state) {
  TFaultSet faults;
  faults.Add({TFaultKind::Bias, 0, UntilTheEnd, 2});
  faults.Add({TFaultKind::Drift, 0, UntilTheEnd, 1});
  faults.Add({TFaultKind::Noise, 0, UntilTheEnd, 1});
  faults.Add({TFaultKind::Frozen, 1e6, 10, 0});
  faults.Add({TFaultKind::Leak, 0, UntilTheEnd, 5});
  faults.Add({TFaultKind::OutletBlock, 0, UntilTheEnd, 40});
  faults.Restart(1);
  int cycle = 0;
  const std::int64_t before = Allocations.load();
  for (auto _ : state) {
    const double time = ++cycle * 0.01;
    benchmark::DoNotOptimize(faults.Reading(time, 50));
    benchmark::DoNotOptimize(faults.LeakPercent(time, 50));
    benchmark::DoNotOptimize(faults.OutletCap(time));
  }
  CountAllocations(state, before);
}
BENCHMARK(FaultSetCycle);

// One step of the loop in automatic: ideal valves and no faults (0), or every valve real, four
// faults acting and the list changed by a command every 1000 steps (1).
void ControlStep(benchmark::State& state) {
  const auto loop = TLoopBuilder().Cycle(CycleForTimer(1)).Driver(TTimerDriver::Manual).Build();
  loop->SetProcess({50, {50, 50, 5, 5}, 1, 50});
  loop->ApplyTuning({2, DerivedKi(2, 20000), 0, 20000, 0});
  loop->SetAutomatic(true);
  const bool real = state.range(0) != 0;
  if (real) {
    TValveSettings settings;
    settings.StictionS = 5;
    settings.StictionJ = 1;
    settings.Backlash = 0.5;
    for (const TValveId valve : {TValveId::V1, TValveId::V2, TValveId::V3, TValveId::V4}) {
      loop->SetValveSettings(valve, settings);
    }
    loop->ActivateFault(TFaultKind::Bias, 1);
    loop->ActivateFault(TFaultKind::Noise, 1);
    loop->ActivateFault(TFaultKind::Leak, 5);
    loop->ActivateFault(TFaultKind::OutletBlock, 60);
  }
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  loop->SetSetpoint(55);
  for (int k = 0; k < 100; ++k) loop->HRTimerCallback();
  std::uint32_t drift = 0;
  int step = 0;
  const std::int64_t before = Allocations.load();
  for (auto _ : state) {
    if (real && ++step % 1000 == 0) {
      if (drift != 0) loop->RemoveFault(drift);
      drift = loop->ActivateFault(TFaultKind::Drift, 1);
    }
    loop->HRTimerCallback();
  }
  CountAllocations(state, before);
  loop->SetTimerActive(false);
}
BENCHMARK(ControlStep)->ArgName("real")->Arg(0)->Arg(1);

void DiagnoseFiveMinutes(benchmark::State& state) {
  TValve valve;
  valve.SetStrokeTime(2, 100);
  TValveSettings settings;
  settings.StictionS = 5;
  settings.StictionJ = 1;
  valve.SetSettings(settings);
  valve.Reset(30);
  TValveTrace trace(25 * 300);
  for (int cycle = 0; cycle < 4 * 25 * 300; ++cycle) {
    valve.SetDemand(Demand(cycle));
    valve.Update();
    if (cycle % 4 == 0) trace.Push(valve.Demand(), valve.Stem());
  }
  const std::int64_t before = Allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(DiagnoseValve(trace));
  CountAllocations(state, before);
}
BENCHMARK(DiagnoseFiveMinutes);

}  // namespace
}  // namespace vasorel
