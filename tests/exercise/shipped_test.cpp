#include <gtest/gtest.h>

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
  EXPECT_EQ(names, (std::set<std::string>{"1-llenar-y-vaciar.toml", "2-salto-de-consigna.toml",
                                          "3-perturbacion-de-carga.toml", "4-ziegler-nichols-con-retardo.toml"}));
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

INSTANTIATE_TEST_SUITE_P(Table, ShippedGradeTest,
                         ::testing::Values(TGradeCase{"1-llenar-y-vaciar.toml", DefaultTuning, true},
                                           TGradeCase{"2-salto-de-consigna.toml", DefaultTuning, true},
                                           TGradeCase{"3-perturbacion-de-carga.toml", DefaultTuning, true},
                                           TGradeCase{"4-ziegler-nichols-con-retardo.toml", DefaultTuning, false},
                                           TGradeCase{"4-ziegler-nichols-con-retardo.toml", ZieglerNicholsPid, true}));

TEST(ShippedExercisesTest, ASlowTuningFailsTheSetpointStep) {
  const TExerciseOutcome outcome = SimulateExercise(Shipped("2-salto-de-consigna.toml"), TTuning{3.2, 12000, 0});
  EXPECT_FALSE(outcome.Grade.Passed);
}

// Two runs of the same file with the same tuning: every refresh's setpoint, level and output, every
// figure and the grade are the same, noise included; another seed gives another noise.
TEST(ExerciseReplayTest, TwoRunsOfAShippedExerciseAreIdentical) {
  const TExercise exercise = Shipped("4-ziegler-nichols-con-retardo.toml");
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
