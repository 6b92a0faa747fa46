// An exercise with real valves and faults on the real periodic timer at ×20 (with a change of
// speed, a pause and single refreshes between), against the same exercise ticked by hand: every
// refresh and the grade are the same, so the faults fall on the same steps at every speed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "control/loopbuilder.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "exercise/player.h"
#include "speedplay.h"

namespace vasorel {
namespace {

constexpr const char* Exercise = R"(titulo = "Fallas a toda velocidad"
semilla = 11
duracion_s = 40

[planta]
descarga = "constante"

[planta.v1]
friccion_s = 4
friccion_j = 1
holgura = 0.5

[planta.v2]
caracteristica = "igual_porcentaje"

[inicio]
nivel = 48
consigna = 50
v1 = 40
v2 = 40
ruido = 2
automatico = true

[sintonia]
kp = 4
ti_ms = 5000

[[evento]]
t_s = 15
consigna = 55

[[falla]]
t_s = 5.01
tipo = "ruido"
valor = 2
duracion_s = 3

[[falla]]
t_s = 12.37
tipo = "sesgo"
valor = -1.5
oculta = true

[[falla]]
t_s = 20
tipo = "fuga"
valor = 8
duracion_s = 10.03

[[falla]]
t_s = 33.33
tipo = "bloqueo_salida"
valor = 20

[[criterio]]
cifra = "amplitud_salida"
desde_s = 5
max = 50
)";

// What one refresh showed.
struct TSeen {
  std::uint64_t Step;
  double SpVal, InVal, OuVal, Level, Stem1, Flow2;
  std::uint8_t Faults;
  std::uint32_t Active;
  bool operator==(const TSeen&) const = default;
};

struct TRecorder {
  std::vector<TSeen> Seen;
  static void Sink(void* self, const TStepMessage& message) {
    const TStepSnapshot& s = message.Snapshot;
    if (s.Step % StepsPerRefresh != 0) return;
    std::uint32_t active = 0;
    for (std::size_t k = 0; k < s.Faults.Count; ++k) active |= (s.Faults.Items[k].Active ? 1u : 0u) << k;
    static_cast<TRecorder*>(self)->Seen.push_back({s.Step, s.SpVal, s.InVal, s.OuVal, s.Tank.PercLoad,
                                                   s.Tank.Openings[0], s.Tank.Flows[1], s.Faults.Count, active});
  }
};

struct TOutcome {
  std::vector<TSeen> Seen;
  TExerciseGrade Grade;
};

TOutcome Play(bool realTimer) {
  const TExercise exercise = ParseExercise(Exercise);
  TRecorder recorder;
  recorder.Seen.reserve(2000);
  const TSpeedPlay played = PlayAtSpeeds(exercise, realTimer, 10, &TRecorder::Sink, &recorder);
  TOutcome outcome;
  outcome.Seen = recorder.Seen;
  outcome.Grade = GradeExercise(exercise, {}, played.Rate, played.Samples);
  return outcome;
}

TEST(ExerciseRealTimerTest, FaultsAndValvesPlayTheSameAtTwentyTimesOnTheRealTimerAsTickedByHand) {
  const TOutcome byHand = Play(false);
  ASSERT_EQ(byHand.Seen.size(), 1000u);
  // The faults act as planned: the noise burst from step 501, the bias from 1237, the blockage at the end.
  EXPECT_EQ(byHand.Seen[124].Active, 0u);  // step 500
  EXPECT_EQ(byHand.Seen[125].Active, 1u);  // step 504
  EXPECT_EQ(byHand.Seen.back().Active, 0b1010u);
  ASSERT_EQ(byHand.Grade.Criteria.size(), 1u);
  ASSERT_TRUE(byHand.Grade.Criteria[0].Value);

  const TOutcome real = Play(true);
  ASSERT_EQ(real.Seen.size(), byHand.Seen.size());
  for (std::size_t k = 0; k < real.Seen.size(); ++k) {
    ASSERT_EQ(real.Seen[k], byHand.Seen[k]) << "refresh " << k + 1;
  }
  EXPECT_EQ(real.Grade.Criteria[0].Value, byHand.Grade.Criteria[0].Value);
  EXPECT_EQ(ResultLines(real.Grade, '.'), ResultLines(byHand.Grade, '.'));
}

}  // namespace
}  // namespace vasorel
