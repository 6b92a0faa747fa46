// «Control externo» in a loop of the engine, its steps run on the test's thread: real clients
// (mbpoll, a raw Modbus TCP client) read the loop's refreshes and drive the valve through the
// step's own actuator write, and the mode's changes are bumpless at the valve.

#include <gtest/gtest.h>

#include <cmath>

#include "fieldbus/externalcontrol.h"
#include "fieldbus/netclient.h"
#include "support/loopfixture.h"
#include "support/testloops.h"

namespace vasorel::test {
namespace {

using namespace std::chrono_literals;

class ExternalLoop : public LoopFixture {
 protected:
  void SetUp() override {
    LoopFixture::SetUp();
    port = StartOnFreePort(server);
    ASSERT_NE(port, 0);
    external.AddTo(*loop);
  }
  void TearDown() override {
    loop->SetTimerActive(false);
    external.RemoveFrom(*loop);
    LoopFixture::TearDown();
  }

  std::map<int, long> ReadInputs() {
    const TProcessResult read = Mbpoll(port, {"-t", "3", "-r", "0", "-c", "13", "127.0.0.1"});
    EXPECT_EQ(read.ExitCode, 0) << read.Output;
    return MbpollValues(read.Output);
  }
  // A write of the demand register, answered.
  void WriteDemand(double percent) {
    ASSERT_TRUE(writer.Connected() || writer.Connect(port));
    const auto hundredths = static_cast<std::uint16_t>(std::lround(percent * 100));
    ASSERT_EQ(ExceptionOf(writer, 1, WriteSinglePdu(THoldingRegisters::Demand, hundredths)), 0);
  }
  double Opening(TValveId valve) const { return loop->Process().Tank.Openings[static_cast<std::size_t>(valve)]; }

  TModbusServer server;
  TExternalControl external{server, {1.0, 1.0, 10.0}};
  std::uint16_t port = 0;
  TRawClient writer;
};

TEST_F(ExternalLoop, RealClientsReadTheRefreshAndTheDemandDrivesTheValveOnlyInControlExterno) {
  HoldLevel(40);
  SetValves(*loop, {25, 30, 5, 7.5});
  loop->SetSetpoint(55);
  ArmSynchronousSteps();
  Steps(*loop, 98);  // step 96 is the last refresh: 0.96 s of the run's time
  const std::map<int, long> manual = {{0, 4000}, {1, 5500}, {2, 2500}, {3, 2500}, {4, 2500}, {5, 3000}, {6, 500},
                                      {7, 750},  {8, 0},    {9, 0},    {10, 0},   {11, 960}, {12, 0}};
  EXPECT_EQ(ReadInputs(), manual);

  // A demand written in manual moves nothing, and is not followed on entering «Control externo».
  WriteDemand(61.5);
  Steps(*loop, 2);
  EXPECT_EQ(Opening(TValveId::V1), 25);
  loop->SetMode(TControlMode::External);
  Steps(*loop, 4);
  std::map<int, long> waiting = manual;
  waiting[8] = 2;
  waiting[11] = 1040;
  waiting[12] = static_cast<long>(TExternalWatchState::Waiting);
  EXPECT_EQ(ReadInputs(), waiting);
  EXPECT_EQ(Opening(TValveId::V1), 25);
  EXPECT_EQ(recorder.LastMessage.Snapshot.Watch, TExternalWatchState::Waiting);
  EXPECT_TRUE(recorder.LastMessage.Snapshot.External);

  // A new write drives V1 (on the exact plant it moves at once); V2 stays the operator's.
  WriteDemand(61.5);
  Steps(*loop, 4);
  std::map<int, long> active = waiting;
  active[2] = active[3] = active[4] = 6150;
  active[11] = 1080;
  active[12] = static_cast<long>(TExternalWatchState::Active);
  EXPECT_EQ(ReadInputs(), active);
  EXPECT_EQ(recorder.LastMessage.Snapshot.OuVal, 61.5);
  EXPECT_EQ(loop->Process().Tank.Demands[0], 61.5);

  // Out of «Control externo» the registers say so, and a write moves nothing any more.
  loop->SetMode(TControlMode::Manual);
  WriteDemand(10);
  Steps(*loop, 4);
  const std::map<int, long> after = ReadInputs();
  EXPECT_EQ(after.at(8), 0);
  EXPECT_EQ(after.at(12), 0);
  EXPECT_EQ(Opening(TValveId::V1), 61.5);
}

// The default plant: V1 strokes in 2 s, V2 in 0.5 s; the valves' path from the demand to the
// opening is the PID's.
class ExternalBumpless : public ExternalLoop, public ::testing::WithParamInterface<bool> {
 protected:
  TLoopBuilder Builder() const override { return PlantLoop(DefaultPlant, 1); }
  bool Charge() const { return GetParam(); }
  TValveId Driven() const { return Charge() ? TValveId::V1 : TValveId::V2; }
  double StrokePerStep() const { return (Charge() ? 100.0 / 2 : 100.0 / 0.5) / 100; }
  // n steps; the driven valve's largest move in one of them.
  double StepsMoving(int n) {
    double largest = 0;
    for (int k = 0; k < n; ++k) {
      const double before = Opening(Driven());
      loop->HRTimerCallback();
      largest = std::max(largest, std::abs(Opening(Driven()) - before));
    }
    return largest;
  }
};

TEST_P(ExternalBumpless, InAndOutOfControlExternoTheValveNeverJumps) {
  loop->SetProcess({50, {40, 40, 0, 0}, 0, 50});
  loop->SetDrivenValve(Charge());
  ChangeController([](TControllerState& s) {
    s.Kp = 8;
    s.Ki = 0.5;
    s.Kd = 0;
  });
  ArmSynchronousSteps();
  WriteDemand(90);  // before the entry: never followed
  loop->SetMode(TControlMode::External);
  EXPECT_EQ(StepsMoving(50), 0);
  EXPECT_EQ(Opening(Driven()), 40);
  EXPECT_EQ(recorder.LastMessage.Snapshot.Watch, TExternalWatchState::Waiting);
  EXPECT_EQ(recorder.LastMessage.Snapshot.OuVal, 40);

  // A write drives the valve through its stroke (from the step after the one that wrote it).
  WriteDemand(45);
  EXPECT_NEAR(StepsMoving(2), StrokePerStep(), 1e-9);
  EXPECT_LE(StepsMoving(30), StrokePerStep() + 1e-9);
  EXPECT_NEAR(Opening(Driven()), 45, 1e-9);
  EXPECT_EQ(recorder.LastMessage.Snapshot.Watch, TExternalWatchState::Active);

  // Into automatic: the PID's first output is the valve's opening, and it goes on from there.
  loop->SetMode(TControlMode::Automatic);
  loop->HRTimerCallback();
  EXPECT_NEAR(recorder.LastMessage.Snapshot.OuVal, 45, 1e-9);
  EXPECT_FALSE(recorder.LastMessage.Snapshot.External);
  EXPECT_EQ(recorder.LastMessage.Snapshot.Watch, TExternalWatchState::Off);
  double previous = recorder.LastMessage.Snapshot.OuVal;
  for (int k = 0; k < 20; ++k) {
    loop->HRTimerCallback();
    EXPECT_NEAR(recorder.LastMessage.Snapshot.OuVal, previous, 0.2) << "step " << k;
    previous = recorder.LastMessage.Snapshot.OuVal;
  }

  // Back into «Control externo»: held where the PID left it; then into manual in the middle of a
  // stroke: the valve stays where it stands, not where the outside demand was going.
  loop->SetMode(TControlMode::External);
  loop->HRTimerCallback();
  const double left = Opening(Driven());
  EXPECT_EQ(StepsMoving(10), 0);
  EXPECT_NEAR(Opening(Driven()), left, 1e-9);
  WriteDemand(left > 50 ? 5 : 95);
  StepsMoving(Charge() ? 20 : 4);
  loop->SetMode(TControlMode::Manual);
  loop->HRTimerCallback();
  const double stood = Opening(Driven());
  EXPECT_GT(std::abs(stood - left), 5);
  EXPECT_EQ(StepsMoving(100), 0);
  EXPECT_EQ(loop->Process().Tank.Demands[static_cast<std::size_t>(Driven())], stood);
}

TEST_P(ExternalBumpless, ChangingTheDrivenValveInControlExternoHoldsTheNewOneWhereItStands) {
  loop->SetProcess({50, {30, 60, 0, 0}, 0, 50});
  loop->SetDrivenValve(Charge());
  ArmSynchronousSteps();
  loop->SetMode(TControlMode::External);
  Steps(*loop, 4);
  WriteDemand(20);
  Steps(*loop, 100);
  const TValveId other = Charge() ? TValveId::V2 : TValveId::V1;
  const double otherOpening = Opening(other);
  EXPECT_NEAR(Opening(Driven()), 20, 1e-9);
  loop->SetDrivenValve(!Charge());
  Steps(*loop, 100);
  EXPECT_EQ(Opening(other), otherOpening);
  EXPECT_NEAR(Opening(Driven()), 20, 1e-9);
  EXPECT_EQ(recorder.LastMessage.Snapshot.Watch, TExternalWatchState::Waiting);
}

TEST_P(ExternalBumpless, ANewRunInControlExternoHoldsTheValveUntilANewWrite) {
  loop->SetProcess({50, {30, 30, 0, 0}, 0, 50});
  loop->SetDrivenValve(Charge());
  loop->SetMode(TControlMode::External);
  ArmSynchronousSteps();
  Steps(*loop, 4);
  WriteDemand(70);
  Steps(*loop, 200);
  EXPECT_NEAR(Opening(Driven()), 70, 1e-9);
  // The run stops; the next one starts with the valve elsewhere.
  Disarm(*loop);
  loop->SetProcess({50, {20, 20, 0, 0}, 0, 50});
  loop->BeginRun();
  ArmSynchronousSteps();
  EXPECT_EQ(StepsMoving(100), 0);
  EXPECT_EQ(Opening(Driven()), 20);
  EXPECT_EQ(recorder.LastMessage.Snapshot.Watch, TExternalWatchState::Waiting);
}

INSTANTIATE_TEST_SUITE_P(DrivenValve, ExternalBumpless, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "V1" : "V2"; });

TEST(ExternalControlSettings, ABadSafePositionIsRefusedInSpanishAndChangesNothing) {
  TModbusServer server;
  TExternalControl external(server);
  for (const double bad : {-1.0, 100.5, std::nan("")}) {
    try {
      external.SetWatchSettings({1.0, 1.0, bad});
      ADD_FAILURE() << bad << " accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "La posición segura debe estar entre 0 y 100 %.");
    }
  }
  EXPECT_EQ(external.WatchSettings().SafeOpening, 0);
  external.SetWatchSettings({1.0, 1.0, 35});
  EXPECT_EQ(external.WatchSettings().SafeOpening, 35);
}

}  // namespace
}  // namespace vasorel::test
