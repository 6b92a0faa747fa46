// An exercise with the flow loop on the real periodic timer at ×20 (with a change of speed, a pause
// and single refreshes between), against the same exercise ticked by hand: every refresh (the level
// loop's and the flow loop's values, the pressure and the mode) and the grade of both loops' events
// are the same, so the pressure's drops and the mode's switches fall on the same steps at every speed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/evaluation.h"
#include "control/loopbuilder.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "exercise/player.h"
#include "exercise/runevaluation.h"
#include "speedplay.h"

namespace vasorel {
namespace {

constexpr const char* Exercise = R"(titulo = "Cascada a toda velocidad"
semilla = 13
duracion_s = 40

[inicio]
nivel = 50
consigna = 50
v1 = 30
v2 = 30
ruido = 4
automatico = true

[sintonia]
kp = 4
ti_ms = 10000

[cascada]
modo = "interno"

[[evento]]
t_s = 3.33
consigna_caudal = 34

[[evento]]
t_s = 8.01
modo = "cascada"

[[evento]]
t_s = 12.37
presion = 60

[[evento]]
t_s = 25
consigna = 55

[[evento]]
t_s = 32.5
presion = 100

[[criterio]]
evento = 1
lazo = "caudal"
cifra = "IAE"
max = 10

[[criterio]]
evento = 3
lazo = "caudal"
cifra = "error_pico"
max = 20

[[criterio]]
evento = 3
cifra = "IAE"
max = 40

[[criterio]]
evento = 4
cifra = "subida_s"
max = 30
)";

struct TRecorder {
  std::vector<TStepSnapshot> Refreshes;
  static void Sink(void* self, const TStepMessage& message) {
    auto* recorder = static_cast<TRecorder*>(self);
    // Room was made before the run: the timer thread never allocates.
    if (message.Snapshot.Step % StepsPerRefresh == 0 && recorder->Refreshes.size() < recorder->Refreshes.capacity()) {
      recorder->Refreshes.push_back(message.Snapshot);
    }
  }
};

struct TOutcome {
  std::vector<TStepSnapshot> Refreshes;
  std::vector<TEvent> Events;
  TExerciseGrade Grade;
};

TOutcome Play(bool realTimer) {
  const TExercise exercise = ParseExercise(Exercise);
  TRecorder recorder;
  recorder.Refreshes.reserve(1100);
  const TSpeedPlay played = PlayAtSpeeds(exercise, realTimer, 5, &TRecorder::Sink, &recorder);

  TOutcome outcome;
  outcome.Refreshes = recorder.Refreshes;
  TEvaluator evaluator(RefreshPeriod(CycleForTimer(1)));
  evaluator.StartRun();
  for (const TStepSnapshot& snapshot : outcome.Refreshes) {
    evaluator.Feed(EvaluationSampleOf(snapshot), TuningInEffect(snapshot.Tuning));
  }
  evaluator.EndRun();
  outcome.Events = evaluator.Events();
  outcome.Grade = GradeExercise(exercise, outcome.Events, played.Rate, played.Samples);
  return outcome;
}

TEST(CascadeRealTimerTest, PressureModeAndFlowSetpointPlayTheSameAtTwentyTimesOnTheRealTimerAsTickedByHand) {
  const TOutcome byHand = Play(false);
  ASSERT_EQ(byHand.Refreshes.size(), 1000u);
  // The mode switched on the step of its event (801), the pressure fell on 1237's.
  EXPECT_EQ(byHand.Refreshes[199].Flow.Mode, TCascadeMode::Internal);  // step 800
  EXPECT_EQ(byHand.Refreshes[200].Flow.Mode, TCascadeMode::Cascade);   // step 804
  EXPECT_EQ(byHand.Refreshes[308].Tank.SupplyPressure, 100);           // step 1236
  EXPECT_EQ(byHand.Refreshes[309].Tank.SupplyPressure, 60);            // step 1240
  ASSERT_EQ(byHand.Grade.Criteria.size(), 4u);
  for (const TCriterionGrade& criterion : byHand.Grade.Criteria) {
    ASSERT_TRUE(criterion.Value) << criterion.Number;
    EXPECT_TRUE(criterion.Passed) << criterion.Number << " " << *criterion.Value;
  }

  const TOutcome real = Play(true);
  ASSERT_EQ(real.Refreshes.size(), byHand.Refreshes.size());
  for (std::size_t k = 0; k < real.Refreshes.size(); ++k) {
    const TStepSnapshot& a = real.Refreshes[k];
    const TStepSnapshot& b = byHand.Refreshes[k];
    ASSERT_EQ(a.Step, b.Step) << k;
    ASSERT_EQ(a.InVal, b.InVal) << k;
    ASSERT_EQ(a.OuVal, b.OuVal) << k;
    ASSERT_EQ(a.Tank.PercLoad, b.Tank.PercLoad) << k;
    ASSERT_EQ(a.Tank.Demands, b.Tank.Demands) << k;
    ASSERT_EQ(a.Tank.SupplyPressure, b.Tank.SupplyPressure) << k;
    ASSERT_EQ(a.Flow.Mode, b.Flow.Mode) << k;
    ASSERT_EQ(a.Flow.Measurement, b.Flow.Measurement) << k;
    ASSERT_EQ(a.Flow.Setpoint, b.Flow.Setpoint) << k;
    ASSERT_EQ(a.Flow.Output, b.Flow.Output) << k;
  }
  ASSERT_EQ(real.Events.size(), byHand.Events.size());
  for (std::size_t k = 0; k < real.Events.size(); ++k) {
    EXPECT_EQ(real.Events[k].Loop, byHand.Events[k].Loop);
    EXPECT_EQ(real.Events[k].Figures, byHand.Events[k].Figures) << k;
  }
  EXPECT_EQ(ResultLines(real.Grade, '.'), ResultLines(byHand.Grade, '.'));
}

}  // namespace
}  // namespace vasorel
