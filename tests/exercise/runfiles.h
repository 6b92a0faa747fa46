/*
 * Plays an exercise from its text and grades it in one call. GradeRun parses the text, builds the
 * play from the start and the actions, and copies the settings the play ended up with into the
 * run's record. The session then gathers the refreshes, is finished with the events and samples,
 * and takes the answers before its results and file lines are read.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "exercise/actions.h"
#include "exercise/exercise.h"
#include "exercise/play.h"
#include "exercise/session.h"
#include "exercise/sha256.h"

namespace vasorel::test {

inline const std::filesystem::path ShippedFolder = VASOREL_EXERCISES_DIR;

inline std::string ShippedText(const char* name) { return ReadExerciseText(ShippedFolder / name); }

// A whole run of an exercise's text graded as the command line grades it, its results file's text.
struct TGraded {
  TResults Results;
  std::string Text;  // the results file, as written with the decimal mark given
};

inline TGraded GradeRun(const std::string& exerciseText, const TPlayStart& start,
                        const std::vector<TStampedAction>& actions = {},
                        const std::vector<std::optional<double>>& answers = {}, char mark = '.',
                        const TStudent& student = {"Ana García", "12345678"}) {
  const TExercise exercise = ParseExercise(exerciseText);
  TExercisePlay play(exercise, start, actions);
  TRunRecord record;
  record.ExerciseFile = "prueba.ejercicio.toml";
  // The digest covers the text itself, not the parsed exercise, so a changed space or comment in
  // the file changes it too.
  record.ExerciseDigest = Sha256Hex(exerciseText);
  record.Title = exercise.Title;
  record.Student = student;
  record.Date = "2024-03-15 14:05:09";
  record.Seed = exercise.Seed;
  record.CycleMs = play.Cycle().Interval;
  record.Tuning = play.Tuning();
  record.FlowTuning = play.FlowTuning();
  record.Options = play.Options();
  record.Plant = play.Plant();
  record.DeadTime = play.DeadTime();
  TExerciseSession session(exercise, record);
  // The play already took the same actions in its constructor; this pass puts them on the
  // session's record.
  for (const TStampedAction& action : actions) session.Record(action.Step, action.Action);
  play.Run([&session](const TStepSnapshot& snapshot) { session.AddRefresh(snapshot); });
  session.Finish(play.Evaluation().Events(), play.Samples());
  // Answers given for an exercise without questions are ignored.
  if (session.HasQuestions()) session.Answer(answers);
  TGraded graded{session.Results(), {}};
  for (const std::string& line : session.FileLines(mark)) graded.Text += line + "\n";
  return graded;
}

inline TPlayStart StudentStart(const TTuning& tuning = DefaultTuning) {
  TPlayStart start;
  start.Tuning = AutoTuning(tuning);
  return start;
}

}  // namespace vasorel::test
