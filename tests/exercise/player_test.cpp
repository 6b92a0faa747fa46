#include "exercise/player.h"
#include "exercise/runevaluation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "control/loopbuilder.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/steprecorder.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

constexpr const char* TimedFile = R"(titulo = "Tiempos"
duracion_s = 3.01
[inicio]
nivel = 50
consigna = 50
v1 = 30
v2 = 30
automatico = true
[[evento]]
t_s = 0.004
consigna = 60
[[evento]]
t_s = 1.005
v3 = 10
[[evento]]
t_s = 1.5
ruido = 4
retardo_s = 0.5
[[evento]]
t_s = 2
automatico = false
)";

TEST(ExercisePlayerTest, EventsFallOnTheirRoundedStepsAndTheEndOnAWholeRefresh) {
  const TExercise exercise = ParseExercise(TimedFile);
  const TExercisePlayer player(exercise, 100);
  // 0.4 steps is still the first step; 100.5 rounds to the even 100; 301 steps end on the refresh at 304.
  EXPECT_EQ(player.EventStep(0), 1u);
  EXPECT_EQ(player.EventStep(1), 100u);
  EXPECT_EQ(player.EventStep(2), 150u);
  EXPECT_EQ(player.EventStep(3), 200u);
  EXPECT_EQ(player.EndStep(), 304u);
  EXPECT_FALSE(player.Ended(304));
  EXPECT_TRUE(player.Ended(305));
  EXPECT_EQ(player.Due(1).size(), 1u);
  EXPECT_TRUE(player.Due(2).empty());
  EXPECT_TRUE(player.Due(99).empty());
  ASSERT_EQ(player.Due(100).size(), 1u);
  EXPECT_EQ(player.Due(100)[0].Openings[2], 10);
  // At another cycle rate the same seconds are other steps.
  const TExercisePlayer slow(exercise, 50);
  EXPECT_EQ(slow.EventStep(2), 75u);
  EXPECT_EQ(slow.EndStep(), 152u);
}

// The console's loop at its first showing, stepped by hand.
class ExerciseRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder.KeepAll = true;
    loop = test::PlantLoop().Driver(TTimerDriver::Manual).StepSink(&test::TStepRecorder::Sink, &recorder).Build();
    loop->ApplyTuning({40, 8, 8, 5000, 200});
  }

  void TearDown() override {
    loop->SetTimerActive(false);
    loop->SetRunning(false);
  }

  void Start(const TExercise& exercise) {
    PrepareExerciseRun(exercise, *loop);
    run = std::make_unique<TExerciseRun>(exercise, *loop);
    run->Attach();
    loop->BeginRun();
    loop->SetTimerActive(true);
    loop->SetRunning(true);
  }

  test::TStepRecorder recorder;
  std::vector<TStepSnapshot>& snapshots = recorder.Snapshots;
  std::unique_ptr<TControlLoop> loop;
  std::unique_ptr<TExerciseRun> run;
};

TEST_F(ExerciseRunTest, EachMoveIsFirstSeenInTheSnapshotOfItsOwnStep) {
  Start(ParseExercise(TimedFile));
  for (int k = 0; k < 400; ++k) loop->HRTimerCallback();
  // The steps stop after the end: 304 snapshots and no more, the last one the end's.
  ASSERT_EQ(snapshots.size(), 304u);
  EXPECT_TRUE(run->Finished());
  EXPECT_TRUE(run->IsLastStep(snapshots.back().Step));
  const auto at = [this](std::uint64_t step) { return snapshots.at(step - 1); };
  EXPECT_EQ(at(1).SpRequest, 60);
  EXPECT_EQ(at(99).Tank.Demands[2], 0);
  EXPECT_EQ(at(100).Tank.Demands[2], 10);
  EXPECT_EQ(at(149).Tank.Noise, 0);
  EXPECT_EQ(at(150).Tank.Noise, 4);
  EXPECT_EQ(loop->TransportDelay(), 0.5);
  EXPECT_TRUE(at(199).Automatic);
  EXPECT_FALSE(at(200).Automatic);
}

TEST_F(ExerciseRunTest, AStepAfterTheEndDoesNothingEvenWhenCalledAgain) {
  Start(ParseExercise("titulo = \"x\"\nduracion_s = 0.04\n"));
  for (int k = 0; k < 10; ++k) loop->HRTimerCallback();
  EXPECT_EQ(snapshots.size(), 4u);
  EXPECT_EQ(loop->LastSnapshot().Step, 4u);
  // Detached, the loop steps on as before.
  run->Detach();
  loop->HRTimerCallback();
  EXPECT_EQ(snapshots.size(), 5u);
}

TEST_F(ExerciseRunTest, TheRunStartsFromTheFilesStateWithThePlantAndTuningItGives) {
  const TExercise exercise = ParseExercise(R"(titulo = "Inicio"
duracion_s = 10
[planta]
volumen_m3 = 2
descarga = "gravedad"
retardo_s = 0.25
[inicio]
nivel = 42.5
consigna = 42.5
v1 = 10
v2 = 20
v3 = 3
v4 = 4
ruido = 1
valvula = "descarga"
[sintonia]
kp = 10
ti_ms = 2000
td_ms = 500
)");
  Start(exercise);
  const TProcessState process = loop->Process();
  const TTank::TState& tank = process.Tank;
  EXPECT_EQ(tank.PercLoad, 42.5);
  EXPECT_EQ(tank.PercMeasLoad, 42.5);
  EXPECT_EQ(loop->Plant().Volume, 2);
  EXPECT_TRUE(loop->Plant().GravityDischarge);
  EXPECT_EQ(tank.Openings, (std::array<double, 4>{10, 20, 3, 4}));
  EXPECT_EQ(tank.Demands, (std::array<double, 4>{10, 20, 3, 4}));
  EXPECT_EQ(tank.Noise, 1);
  EXPECT_EQ(process.Setpoint, 42.5);
  EXPECT_EQ(process.SetpointRequest, 42.5);
  EXPECT_EQ(loop->TransportDelay(), 0.25);
  const TControllerState controller = loop->Controller();
  EXPECT_FALSE(controller.Auto);
  EXPECT_EQ(loop->Tuning().Kp, 10);
  EXPECT_EQ(loop->Tuning().TI, 2000u);
  EXPECT_EQ(loop->Tuning().TD, 500u);
  EXPECT_EQ(controller.Ki, 5);
  EXPECT_EQ(controller.Kd, 5);
  EXPECT_FALSE(controller.ActIsCharge);
}

struct TRestCase {
  const char* Name;
  const char* Valve;
  double Kp;
  std::uint32_t TI;
};

class ExerciseRestTest : public ExerciseRunTest, public ::testing::WithParamInterface<TRestCase> {};

// A run that starts in automatic at a level where the valves balance stays there: the first output
// is the driven valve's opening, not the jump of a switch to automatic.
TEST_P(ExerciseRestTest, AnAutomaticStartAtBalanceStaysAtRest) {
  const TRestCase& c = GetParam();
  TExercise exercise = ParseExercise(
      "titulo = \"x\"\nduracion_s = 10\n[inicio]\nnivel = 50\nconsigna = 50\n"
      "v1 = 30\nv2 = 30\nautomatico = true\n");
  exercise.Start.ChargeDriven = std::string_view(c.Valve) == "carga";
  exercise.Tuning = TTuning{c.Kp, c.TI, 200};
  Start(exercise);
  for (int k = 0; k < 500; ++k) loop->HRTimerCallback();
  for (const TStepSnapshot& s : snapshots) {
    EXPECT_NEAR(s.OuVal, 30, 1e-9) << "step " << s.Step;
    EXPECT_NEAR(s.Tank.PercLoad, 50, 1e-9) << "step " << s.Step;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ExerciseRestTest,
                         ::testing::Values(TRestCase{"Charge", "carga", 40, 5000},
                                           TRestCase{"Discharge", "descarga", 40, 5000},
                                           TRestCase{"SlowIntegral", "carga", 3.2, 12000}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ExerciseEvalSampleTest, TakesTheRequestTheTrueLevelAndTheUndrivenValvesDemand) {
  TStepSnapshot s;
  s.SpVal = 55;
  s.SpRequest = 60;
  s.InVal = 49;
  s.OuVal = 33;
  s.Automatic = true;
  s.ChargeDriven = false;
  s.Tank.PercLoad = 50;
  s.Tank.Demands = {11, 22, 3, 4};
  s.Tank.Noise = 5;
  const TEvalSample sample = EvaluationSampleOf(s);
  EXPECT_EQ(sample.Setpoint, 60);
  EXPECT_EQ(sample.Level, 50);
  EXPECT_EQ(sample.Output, 33);
  EXPECT_EQ(sample.Loads, (std::array<double, 4>{3, 4, 5, 11}));
  EXPECT_TRUE(sample.Automatic);
}

}  // namespace
}  // namespace vasorel
