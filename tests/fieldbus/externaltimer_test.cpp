// «Control externo» on the real periodic timer, the default plant and real clients: the example PI
// (pymodbus) settles the level, the watchdog holds and then goes to the safe position when the
// writes stop and a write resumes, and random frames with abrupt disconnects neither stop the loop
// nor silence the server. Each run is bounded in time and requests.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <random>

#include "fieldbus/externalcontrol.h"
#include "fieldbus/netclient.h"
#include "support/testloops.h"

namespace vasorel::test {
namespace {

using namespace std::chrono_literals;

struct TRefresh {
  TStepSnapshot Snapshot;
  TClock::time_point At;
};

// Every refresh's snapshot, stamped when the timer thread handed it over.
class TRefreshLog {
 public:
  static void Sink(void* self, const TStepMessage& message) {
    auto* log = static_cast<TRefreshLog*>(self);
    log->FSteps.fetch_add(1);
    if (message.Snapshot.Step % StepsPerRefresh != 0) return;
    const std::lock_guard guard(log->FLock);
    log->FRefreshes.push_back({message.Snapshot, TClock::now()});
  }
  std::vector<TRefresh> Copy() const {
    const std::lock_guard guard(FLock);
    return FRefreshes;
  }
  std::uint64_t Steps() const { return FSteps.load(); }
  // Waits (at most limit) for a refresh that satisfies test; returns it.
  template <class Test>
  std::optional<TRefresh> WaitFor(Test test, std::chrono::milliseconds limit) const {
    const auto deadline = TClock::now() + limit;
    std::size_t seen = 0;
    while (TClock::now() < deadline) {
      {
        const std::lock_guard guard(FLock);
        for (; seen < FRefreshes.size(); ++seen) {
          if (test(FRefreshes[seen])) return FRefreshes[seen];
        }
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

 private:
  mutable std::mutex FLock;
  std::vector<TRefresh> FRefreshes;
  std::atomic<std::uint64_t> FSteps{0};
};

class ExternalOnTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    port = StartOnFreePort(server);
    ASSERT_NE(port, 0);
    loop = PlantLoop(DefaultPlant).StepSink(&TRefreshLog::Sink, &log).Build();
    external.AddTo(*loop);
  }
  void TearDown() override {
    loop->SetTimerActive(false);
    loop->SetRunning(false);
  }
  void Start(int speed) {
    loop->SetSpeed(speed);
    loop->BeginRun();
    loop->OpenLoopClock();
    loop->SetTimerActive(true);
    loop->SetRunning(true);
  }
  TProcessResult WriteDemand(double percent) {
    return Mbpoll(port, {"-t", "4", "-r", "0", "127.0.0.1", std::to_string(std::lround(percent * 100))});
  }

  TModbusServer server;
  TExternalControl external{server, {1.0, 1.0, 10.0}};
  std::uint16_t port = 0;
  // Declared before the loop, so it outlives the timer that the loop's destructor stops.
  TRefreshLog log;
  std::unique_ptr<TControlLoop> loop;
};

TEST_F(ExternalOnTimer, TheExamplePiSettlesTheLevelOfTheLoopAtFiveTimesRealTime) {
  loop->SetProcess({50, {30, 30, 0, 0}, 0, 50});
  Start(5);
  auto pi = std::async(std::launch::async, [&] {
    return RunProcess({Python(), VASOREL_EXAMPLES_DIR "/pid_externo.py", "--port", std::to_string(port), "--kp", "10",
                       "--ti", "10", "--segundos", "5"},
                      30s);
  });
  // It follows the valve while the loop is in manual, so the entry is bumpless.
  const auto deadline = TClock::now() + 10s;
  while (server.LastDemand().Writes < 3 && TClock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_GE(server.LastDemand().Writes, 3u);
  EXPECT_NEAR(server.LastDemand().Percent(), 30, 0.01);
  loop->SetMode(TControlMode::External);
  ASSERT_TRUE(log.WaitFor([](const TRefresh& r) { return r.Snapshot.Watch == TExternalWatchState::Active; }, 5s));
  const std::uint64_t stepAt = log.Copy().back().Snapshot.Step;
  loop->SetSetpoint(60);
  const TProcessResult run = pi.get();
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("vigilancia: activo"), std::string::npos) << run.Output;

  const std::vector<TRefresh> refreshes = log.Copy();
  double highest = 0;
  double worstLate = 0;
  std::size_t late = 0;
  for (const TRefresh& r : refreshes) {
    const TStepSnapshot& s = r.Snapshot;
    if (s.Step < stepAt || s.Watch != TExternalWatchState::Active) continue;
    highest = std::max(highest, s.InVal);
    // From 10 s of the run's time after the step on, while the PI still writes.
    if (s.Step >= stepAt + 1000) {
      worstLate = std::max(worstLate, std::abs(s.InVal - 60));
      ++late;
    }
    EXPECT_EQ(s.OuVal, s.Tank.Demands[0]);
  }
  ASSERT_GT(late, 25u) << "the PI wrote for less than 2 s of real time after the setpoint's step\n" << run.Output;
  EXPECT_LT(worstLate, 1.0) << run.Output;
  EXPECT_LT(highest, 62.5) << run.Output;
  // Until then the watchdog never stepped in.
  for (const TRefresh& r : refreshes) {
    if (r.Snapshot.Step >= stepAt && r.Snapshot.Step < stepAt + 1000) {
      ASSERT_EQ(r.Snapshot.Watch, TExternalWatchState::Active) << r.Snapshot.Step;
    }
  }
}

TEST_F(ExternalOnTimer, WithoutWritesTheValveHoldsThenGoesToTheSafePositionAndAWriteResumes) {
  loop->SetProcess({50, {30, 30, 0, 0}, 0, 50});
  loop->SetMode(TControlMode::External);
  Start(1);
  ASSERT_TRUE(log.WaitFor([](const TRefresh& r) { return r.Snapshot.Watch == TExternalWatchState::Waiting; }, 5s));
  const TClock::time_point beforeWrite = TClock::now();
  ASSERT_EQ(WriteDemand(60).ExitCode, 0);
  const auto holding =
      log.WaitFor([](const TRefresh& r) { return r.Snapshot.Watch == TExternalWatchState::Holding; }, 5s);
  ASSERT_TRUE(holding);
  EXPECT_GE(holding->At - beforeWrite, 990ms);
  const auto safe = log.WaitFor([](const TRefresh& r) { return r.Snapshot.Watch == TExternalWatchState::Safe; }, 5s);
  ASSERT_TRUE(safe);
  EXPECT_GE(safe->At - beforeWrite, 1990ms);
  // The stroke from 60 % to the safe 10 % takes a second.
  ASSERT_TRUE(log.WaitFor([](const TRefresh& r) { return r.Snapshot.Tank.Openings[0] == 10; }, 5s));
  ASSERT_EQ(WriteDemand(40).ExitCode, 0);
  ASSERT_TRUE(log.WaitFor(
      [](const TRefresh& r) { return r.Snapshot.Watch == TExternalWatchState::Active && r.Snapshot.OuVal == 40; }, 5s));

  // The states in their order, each with its demand: followed, held, safe, followed again.
  std::vector<TExternalWatchState> order;
  for (const TRefresh& r : log.Copy()) {
    const TStepSnapshot& s = r.Snapshot;
    if (order.empty() || order.back() != s.Watch) order.push_back(s.Watch);
    switch (s.Watch) {
      case TExternalWatchState::Waiting:
        EXPECT_EQ(s.OuVal, 30);
        break;
      case TExternalWatchState::Holding:
        EXPECT_EQ(s.OuVal, 60);
        EXPECT_EQ(s.Tank.Openings[0], 60);
        break;
      case TExternalWatchState::Safe:
        EXPECT_EQ(s.OuVal, 10);
        break;
      default:
        break;
    }
    EXPECT_TRUE(s.External);
  }
  const std::vector<TExternalWatchState> expected = {TExternalWatchState::Waiting, TExternalWatchState::Active,
                                                     TExternalWatchState::Holding, TExternalWatchState::Safe,
                                                     TExternalWatchState::Active};
  EXPECT_EQ(order, expected);
  // The registers say it too.
  const auto registers = MbpollValues(Mbpoll(port, {"-t", "3", "-r", "12", "127.0.0.1"}).Output);
  EXPECT_EQ(registers.at(12), static_cast<long>(TExternalWatchState::Active));
}

// A frame of random bytes, or a header with a random function, length or unit: what a broken or
// hostile client sends.
TBytes RandomFrame(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> kind(0, 5);
  TBytes frame;
  switch (kind(rng)) {
    case 0: {  // garbage
      frame.resize(1 + byte(rng) % 40);
      for (auto& b : frame) b = static_cast<std::uint8_t>(byte(rng));
      return frame;
    }
    case 1:  // a valid read
      return Frame(static_cast<std::uint16_t>(byte(rng)), 1, ReadPdu(4, byte(rng) % 13, 1));
    case 2:  // a valid or out-of-range write of the demand
      return Frame(7, 1, WriteSinglePdu(0, static_cast<std::uint16_t>(byte(rng) * 50)));
    case 3:  // an unknown function, or any function at a random unit
      return Frame(8, static_cast<std::uint8_t>(byte(rng)),
                   {static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)), 0, 1});
    case 4: {  // a header that promises more than it brings (truncated) or more than a frame may hold
      frame = Frame(9, 1, ReadPdu(3, 0, 1));
      const std::uint16_t length = static_cast<std::uint16_t>(byte(rng) * 4);
      frame[4] = static_cast<std::uint8_t>(length >> 8);
      frame[5] = static_cast<std::uint8_t>(length);
      return frame;
    }
    default: {  // a valid frame cut short
      frame = Frame(10, 1, ReadPdu(4, 0, 13));
      frame.resize(1 + byte(rng) % (frame.size() - 1));
      return frame;
    }
  }
}

TEST_F(ExternalOnTimer, RandomFramesAndAbruptDisconnectsNeitherStopTheLoopNorSilenceTheServer) {
  loop->SetProcess({50, {30, 30, 0, 0}, 0, 50});
  loop->SetMode(TControlMode::External);
  Start(1);
  ASSERT_TRUE(log.WaitFor([](const TRefresh&) { return true; }, 5s));
  std::atomic<std::uint64_t> sent{0};
  std::atomic<int> attacking{3};
  auto attacker = [&](unsigned seed) {
    std::mt19937 rng(seed);
    TRawClient client;
    const auto deadline = TClock::now() + 20s;
    for (int n = 0; n < 2000 && TClock::now() < deadline; ++n) {
      if (!client.Connected() && !client.Connect(port)) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      if (!client.Send(RandomFrame(rng))) {
        client.Close();
        continue;
      }
      sent.fetch_add(1);
      if (n % 40 == 39) client.Abort();  // a reset instead of a close, often in the middle of a frame
      if (n % 97 == 96) client.Close();
    }
    client.Abort();
    attacking.fetch_sub(1);
  };
  const std::uint64_t stepsBefore = log.Steps();
  std::thread a(attacker, 1), b(attacker, 2), c(attacker, 3);
  // Meanwhile a good client is answered (it may find the four places taken for a moment).
  int asked = 0;
  int answered = 0;
  while (attacking.load() > 0 || asked < 5) {
    TRawClient good(port);
    const auto answer = good.Connected() ? ReadRegisters(good, 4, TInputRegisters::Mode, 1) : std::nullopt;
    ++asked;
    if (answer && answer->Registers == std::vector<std::uint16_t>{2}) ++answered;
    std::this_thread::sleep_for(50ms);
  }
  a.join();
  b.join();
  c.join();
  EXPECT_GE(sent.load(), 3000u);
  EXPECT_GE(answered, asked / 2) << answered << " of " << asked;

  // The loop kept stepping and keeps stepping; the server answers a real client at once.
  const std::uint64_t stepsAfter = log.Steps();
  EXPECT_GT(stepsAfter, stepsBefore + 20);
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(log.Steps(), stepsAfter + 10);
  const TProcessResult read = Mbpoll(port, {"-t", "3", "-r", "0", "-c", "13", "127.0.0.1"});
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  const auto values = MbpollValues(read.Output);
  EXPECT_EQ(values.at(8), 2);
  EXPECT_LE(values.at(0), 10000);
  const TModbusStatistics stats = server.Statistics();
  EXPECT_TRUE(stats.Running);
  EXPECT_GT(stats.RefusedFrames, 100u);
}

}  // namespace
}  // namespace vasorel::test
