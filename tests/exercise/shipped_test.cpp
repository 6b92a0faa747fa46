#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include <filesystem>
#include <set>
#include <string>

#include "exercise/exercise.h"
#include "exercise/simulate.h"

namespace vasorel {
namespace {

const std::filesystem::path Folder = VASOREL_EXERCISES_DIR;

TExercise Shipped(const char* name) { return ReadExerciseFile(Folder / name); }

// The tuning the guide derives for a 1 s transmitter: Ziegler-Nichols PID from Ku 16 and Pu 4 s.
constexpr TTuning ZieglerNicholsPid{9.408, 2000, 500};

TEST(ShippedExercisesTest, EveryFileInTheFolderIsAnExerciseWithCriteria) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    SCOPED_TRACE(entry.path().string());
    const TExercise exercise = ReadExerciseFile(entry.path());
    EXPECT_FALSE(exercise.Description.empty());
    EXPECT_FALSE(exercise.Criteria.empty());
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{
                       "1-llenar-y-vaciar.ejercicio.toml", "2-salto-de-consigna.ejercicio.toml",
                       "3-perturbacion-de-carga.ejercicio.toml", "4-ziegler-nichols-con-retardo.ejercicio.toml",
                       "6-valvula-con-friccion.ejercicio.toml", "7-cascada-presion.ejercicio.toml"}));
}

struct TGradeCase {
  const char* File;
  TTuning Tuning;
  bool Passed;
};

class ShippedGradeTest : public ::testing::TestWithParam<TGradeCase> {};

// The initial tuning passes the exercises without dead time and fails the one with a 1 s
// transmitter, which the guide's Ziegler-Nichols tuning passes.
TEST_P(ShippedGradeTest, GradesTheTuningAsTheGuideSays) {
  const TGradeCase& c = GetParam();
  const TExerciseOutcome outcome = SimulateExercise(Shipped(c.File), c.Tuning);
  EXPECT_EQ(outcome.Grade.Passed, c.Passed);
  for (const TCriterionGrade& criterion : outcome.Grade.Criteria) {
    EXPECT_EQ(criterion.Passed, c.Passed) << criterion.Number << " " << criterion.Figure;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShippedGradeTest,
    ::testing::Values(TGradeCase{"1-llenar-y-vaciar.ejercicio.toml", DefaultTuning, true},
                      TGradeCase{"2-salto-de-consigna.ejercicio.toml", DefaultTuning, true},
                      TGradeCase{"3-perturbacion-de-carga.ejercicio.toml", DefaultTuning, true},
                      TGradeCase{"4-ziegler-nichols-con-retardo.ejercicio.toml", DefaultTuning, false},
                      TGradeCase{"4-ziegler-nichols-con-retardo.ejercicio.toml", ZieglerNicholsPid, true},
                      // The level's tuning is the exercise's: only the flow loop's is the student's.
                      TGradeCase{"7-cascada-presion.ejercicio.toml", DefaultTuning, true},
                      TGradeCase{"7-cascada-presion.ejercicio.toml", ZieglerNicholsPid, true}));

// The figures the guide's table of shipped exercises quotes, criterion by criterion (0: not quoted;
// NaN: the figure is undefined, as "no se establece").
struct TQuotedCase {
  const char* File;
  TTuning Tuning;
  std::vector<std::pair<int, double>> Values;
};

class ShippedQuoteTest : public ::testing::TestWithParam<TQuotedCase> {};

TEST_P(ShippedQuoteTest, TheGuidesTableHolds) {
  const TQuotedCase& c = GetParam();
  const TExerciseOutcome outcome = SimulateExercise(Shipped(c.File), c.Tuning);
  for (const auto& [number, value] : c.Values) {
    ASSERT_LE(static_cast<std::size_t>(number), outcome.Grade.Criteria.size());
    const TCriterionGrade& criterion = outcome.Grade.Criteria[static_cast<std::size_t>(number - 1)];
    if (std::isnan(value)) {
      EXPECT_FALSE(criterion.Value.has_value()) << c.File << " criterion " << number;
    } else {
      ASSERT_TRUE(criterion.Value.has_value()) << c.File << " criterion " << number;
      EXPECT_NEAR(*criterion.Value, value, 0.0005) << c.File << " criterion " << number;
    }
  }
}

const double Undefined = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Guide, ShippedQuoteTest,
    ::testing::Values(
        TQuotedCase{"1-llenar-y-vaciar.ejercicio.toml", DefaultTuning, {{1, 0.959}, {2, 7.4}}},
        TQuotedCase{"1-llenar-y-vaciar.ejercicio.toml", ZieglerNicholsPid, {{1, 9.615}}},
        TQuotedCase{"2-salto-de-consigna.ejercicio.toml", DefaultTuning, {{1, 0.843}, {2, 6.2}, {3, 5.44}}},
        TQuotedCase{"2-salto-de-consigna.ejercicio.toml", ZieglerNicholsPid, {{1, 7.345}}},
        TQuotedCase{"3-perturbacion-de-carga.ejercicio.toml", DefaultTuning, {{1, 1.97}, {2, 0.336}, {3, 2.565}}},
        TQuotedCase{"3-perturbacion-de-carga.ejercicio.toml", ZieglerNicholsPid, {{3, 5.592}}},
        TQuotedCase{"4-ziegler-nichols-con-retardo.ejercicio.toml", DefaultTuning, {{1, 218.451}, {2, Undefined}}},
        TQuotedCase{
            "4-ziegler-nichols-con-retardo.ejercicio.toml", ZieglerNicholsPid, {{1, 24.427}, {2, 9.72}, {3, 3.0}}},
        TQuotedCase{"6-valvula-con-friccion.ejercicio.toml", DefaultTuning, {{1, 3.602}, {2, 0.06}, {3, 7.017}}},
        TQuotedCase{"6-valvula-con-friccion.ejercicio.toml", ZieglerNicholsPid, {{1, 10.902}, {2, 0.193}}},
        TQuotedCase{"6-valvula-con-friccion.ejercicio.toml",
                    TTuning{4, 5000, 0},
                    {{1, 28.674}, {2, 0.627}, {3, 5.062}, {4, 1.011}}},
        TQuotedCase{"7-cascada-presion.ejercicio.toml", DefaultTuning, {{1, 0.158}, {2, 0.793}, {3, 3.037}}}));

// The seventh: the single loop lets the pressure's drop through to the level, the cascade swallows
// it (the level's two loads side by side in the evaluation), and a slow flow controller fails.
TEST(ShippedExercisesTest, TheCascadeSwallowsThePressureDropTheSimpleLoopLetsThrough) {
  const TExercise exercise = Shipped("7-cascada-presion.ejercicio.toml");
  const TExerciseOutcome outcome = SimulateExercise(exercise, DefaultTuning);
  std::vector<const TEvent*> levelLoads;
  for (const TEvent& event : outcome.Events) {
    if (event.Loop == TLoopId::Level && event.Kind == TEventKind::Load) levelLoads.push_back(&event);
  }
  ASSERT_EQ(levelLoads.size(), 4u);
  const TEventFigures& simple = levelLoads[0]->Figures;
  const TEventFigures& cascade = levelLoads[2]->Figures;
  EXPECT_NEAR(simple.Iae, 21.888, 0.0005);
  EXPECT_NEAR(simple.PeakError, 1.536, 0.0005);
  EXPECT_LE(cascade.PeakError, simple.PeakError / 4);
  EXPECT_LE(cascade.Iae, simple.Iae / 10);

  const TExerciseOutcome slow = SimulateExercise(exercise, DefaultTuning, DefaultPlant, TTuning{0.4, 500, 0});
  EXPECT_FALSE(slow.Grade.Passed);
  for (const TCriterionGrade& criterion : slow.Grade.Criteria) EXPECT_FALSE(criterion.Passed) << criterion.Number;
}

TEST(ShippedExercisesTest, ASlowTuningFailsTheSetpointStep) {
  const TExerciseOutcome outcome =
      SimulateExercise(Shipped("2-salto-de-consigna.ejercicio.toml"), TTuning{3.2, 12000, 0});
  EXPECT_FALSE(outcome.Grade.Passed);
}

// Two runs of the same file with the same tuning: every refresh's setpoint, level and output, every
// figure and the grade are the same, noise included; another seed gives another noise.
TEST(ExerciseReplayTest, TwoRunsOfAShippedExerciseAreIdentical) {
  const TExercise exercise = Shipped("4-ziegler-nichols-con-retardo.ejercicio.toml");
  ASSERT_GT(exercise.Start.Noise, 0);
  const TExerciseOutcome first = SimulateExercise(exercise, ZieglerNicholsPid);
  const TExerciseOutcome second = SimulateExercise(exercise, ZieglerNicholsPid);
  EXPECT_EQ(first.Records.size(), 75u * 25u);
  EXPECT_EQ(first.Records, second.Records);
  ASSERT_EQ(first.Events.size(), second.Events.size());
  for (std::size_t i = 0; i < first.Events.size(); ++i) {
    EXPECT_EQ(first.Events[i].Figures, second.Events[i].Figures) << "event " << i + 1;
    EXPECT_EQ(first.Events[i].StartRefresh, second.Events[i].StartRefresh);
  }
  ASSERT_EQ(first.Grade.Criteria.size(), second.Grade.Criteria.size());
  for (std::size_t i = 0; i < first.Grade.Criteria.size(); ++i) {
    EXPECT_EQ(first.Grade.Criteria[i].Value, second.Grade.Criteria[i].Value);
  }

  TExercise reseeded = exercise;
  reseeded.Seed += 1;
  EXPECT_NE(SimulateExercise(reseeded, ZieglerNicholsPid).Records, first.Records);
}

}  // namespace
}  // namespace vasorel
