// Runs an hour (or the first argument's minutes) of simulated automatic control on the manual
// timer driver: default plant, transmitter one second late, noise 5, a calm PI, the setpoint moved
// every 20 s, a relay test every ten minutes and the evaluation fed every refresh as the console
// feeds it. Prints the heap the program's Qt-free structures hold (glibc's bytes in use) and the
// resident memory at the start, every ten minutes and at the end, with the evaluation's events.
// Prints figures; asserts nothing.

#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "analysis/evaluation.h"
#include "analysis/relay.h"
#include "control/loopbuilder.h"
#include "model/globals.h"
#include "model/plant.h"

namespace {

using namespace vasorel;

double HeapKb() { return static_cast<double>(mallinfo2().uordblks) / 1024; }

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * 4096 / (1024 * 1024);
}

void Report(const char* when, double minutes, const TEvaluator& evaluator) {
  const std::size_t events = evaluator.Events().size();
  std::printf("%-6s %6.1f min  heap in use %9.1f KB  resident %6.1f MB  events %5zu (%6.1f KB)\n", when, minutes,
              HeapKb(), ResidentMb(), events,
              static_cast<double>(evaluator.Events().capacity() * sizeof(TEvent)) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 60;
  if (argc > 1) {
    const std::string_view text = argv[1];
    std::from_chars(text.data(), text.data() + text.size(), minutes);
  }
  RandSeed(7);
  const std::unique_ptr<TControlLoop> loop =
      TLoopBuilder().Cycle(CycleForTimer(1)).Driver(TTimerDriver::Manual).Build();
  loop->SetSetpoint(50);
  loop->SetDemand(TValveId::V2, 30);
  loop->SetNoise(5);
  loop->SetTransportDelay(1);
  loop->ApplyTuning({3.2, 0.27, 0, 11852, 0});
  loop->SetDrivenValve(true);
  loop->BeginRun();
  loop->OpenLoopClock();
  loop->SetRunning(true);
  loop->SetTimerActive(true);
  loop->SetAutomatic(true);

  const TCycle& cycle = loop->Cycle();
  TEvaluator evaluator(RefreshPeriod(cycle));
  evaluator.StartRun();
  const TTuningInEffect tuning = TuningInEffect(loop->AppliedTuning());
  const long rate = cycle.Rate;
  const long steps = static_cast<long>(minutes * 60 * rate);
  const long stepsPerTenMinutes = 600L * rate;
  const double setpoints[] = {50, 60, 45, 55};
  int relays = 0, relayResults = 0;
  Report("start", 0, evaluator);
  for (long k = 1; k <= steps; ++k) {
    if (k % (20L * rate) == 0) loop->SetSetpoint(setpoints[(k / (20L * rate)) % 4]);
    if (k % stepsPerTenMinutes == 300L * rate) {
      loop->StartRelay(10, MinRelayHysteresis(5, rate) + 0.1);
      ++relays;
    }
    loop->HRTimerCallback();
    if (k % StepsPerRefresh != 0) continue;
    const TRelayStatus relay = loop->RelayStatus();
    if (relay.Active && RelayResult(std::span(relay.Cycles.data(), relay.KeptCount), relay.D)) {
      loop->StopRelay(TRelayEnd::Completed);
      ++relayResults;
    }
    const TStepSnapshot snapshot = loop->LastSnapshot();
    TEvalSample sample;
    sample.Setpoint = snapshot.SpRequest;
    sample.Level = snapshot.Tank.PercLoad;
    sample.Output = snapshot.OuVal;
    sample.Loads = {snapshot.Tank.Demands[2], snapshot.Tank.Demands[3], snapshot.Tank.Noise, snapshot.Tank.Demands[1]};
    sample.Automatic = snapshot.Automatic;
    evaluator.Feed(sample, tuning);
    if (k % stepsPerTenMinutes == 0) Report("run", static_cast<double>(k) / (60.0 * rate), evaluator);
  }
  Report("end", minutes, evaluator);
  std::printf("relay tests %d, with figures %d; the evaluation's events hold about %zu bytes each\n", relays,
              relayResults, sizeof(TEvent));
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  return 0;
}
