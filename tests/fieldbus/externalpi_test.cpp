// The example outside controller closes a loop: ejemplos/pid_externo.py (pymodbus) against the
// server, and a first-order tank simulated here at 100 Hz that publishes its level every cycle and
// applies the demand through the watchdog, as the console does in «Control externo».

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>

#include "fieldbus/demandwatch.h"
#include "fieldbus/netclient.h"

namespace vasorel {
namespace {

using namespace std::chrono_literals;

struct TSample {
  double Seconds;  // since the controller's first write
  double Level;
  TExternalWatchState Watch;
  double Demand;
};

class ExternalPi : public ::testing::TestWithParam<TModbusValve> {};

TEST_P(ExternalPi, ThePythonPiSettlesTheLevelAndTheWatchdogTakesOverWhenItStops) {
  const TModbusValve valve = GetParam();
  TModbusServer server;
  const std::uint16_t port = test::StartOnFreePort(server);
  ASSERT_NE(port, 0);
  const double setpoint = 60;
  const double tau = 2;  // s; level = demand (V1) or 100 - demand (V2) at rest
  const double runSeconds = 6;
  TExternalDemandWatch watch({1.0, 0.5, 0.0});

  auto pi = std::async(std::launch::async, [&] {
    return test::RunProcess({test::Python(), VASOREL_EXAMPLES_DIR "/pid_externo.py", "--port", std::to_string(port),
                             "--kp", "5", "--ti", "1", "--segundos", std::to_string(runSeconds)},
                            30s);
  });

  double level = 20;
  const auto start = test::TClock::now();
  watch.Arm(0, server.LastDemand(), start);
  std::optional<test::TClock::time_point> firstWrite;
  std::optional<test::TClock::time_point> piEnded;
  std::vector<TSample> samples;
  auto next = start;
  for (std::uint64_t step = 0;; ++step) {
    const auto now = test::TClock::now();
    const TModbusDemand demand = server.LastDemand();
    const auto reading = watch.Update(demand, now);
    if (!firstWrite && demand.Writes > 0) firstWrite = now;
    const double inflow = valve == TModbusValve::V1 ? reading.Demand : 100 - reading.Demand;
    level += 0.01 / tau * (inflow - level);
    TModbusState state;
    state.Level = level;
    state.Setpoint = setpoint;
    state.Output = reading.Demand;
    state.Openings[valve == TModbusValve::V1 ? 0 : 1] = reading.Demand;
    state.Mode = TModbusMode::External;
    state.DrivenValve = valve;
    state.SimulatedSeconds = step * 0.01;
    state.Watch = reading.State;
    server.Publish(state);
    if (firstWrite) {
      samples.push_back(
          {std::chrono::duration<double>(now - *firstWrite).count(), level, reading.State, reading.Demand});
    }
    if (!piEnded && pi.wait_for(0s) == std::future_status::ready) piEnded = now;
    if (piEnded && now - *piEnded > 1800ms) break;
    ASSERT_LT(now - start, 40s) << "the controller never ended";
    next += 10ms;
    std::this_thread::sleep_until(next);
  }

  const test::TProcessResult run = pi.get();
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  ASSERT_TRUE(firstWrite) << run.Output;
  EXPECT_GE(std::count(run.Output.begin(), run.Output.end(), '\n'), 6) << run.Output;
  EXPECT_NE(run.Output.find(valve == TModbusValve::V1 ? "demanda V1" : "demanda V2"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("vigilancia: activo"), std::string::npos) << run.Output;

  // Settled within 1 % of the setpoint from 4.5 s on, while the controller still writes; the
  // watchdog never stepped in meanwhile.
  const double lastWrite = std::chrono::duration<double>(*piEnded - *firstWrite).count() - 0.2;
  ASSERT_GT(lastWrite, 5.5) << run.Output;
  double worst = 0;
  for (const TSample& s : samples) {
    if (s.Seconds >= 4.5 && s.Seconds <= lastWrite) worst = std::max(worst, std::abs(s.Level - setpoint));
    if (s.Seconds <= lastWrite) {
      EXPECT_EQ(s.Watch, TExternalWatchState::Active) << s.Seconds << " s";
    }
  }
  EXPECT_LT(worst, 1.0) << run.Output;
  const double rest = valve == TModbusValve::V1 ? setpoint : 100 - setpoint;

  // Once it stops writing: the last demand held, then the safe position.
  bool held = false;
  bool safe = false;
  for (const TSample& s : samples) {
    if (s.Watch == TExternalWatchState::Holding) {
      held = true;
      EXPECT_NEAR(s.Demand, rest, 2.0);
    }
    if (s.Watch == TExternalWatchState::Safe) {
      safe = true;
      EXPECT_EQ(s.Demand, 0);
    }
  }
  EXPECT_TRUE(held);
  EXPECT_TRUE(safe);
  EXPECT_EQ(samples.back().Watch, TExternalWatchState::Safe);
}

INSTANTIATE_TEST_SUITE_P(DrivenValve, ExternalPi, ::testing::Values(TModbusValve::V1, TModbusValve::V2),
                         [](const auto& info) { return info.param == TModbusValve::V1 ? "V1" : "V2"; });

}  // namespace
}  // namespace vasorel
