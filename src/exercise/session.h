#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/evaluation.h"
#include "exercise/actions.h"
#include "exercise/exercise.h"
#include "exercise/player.h"
#include "exercise/resultsfile.h"
#include "exercise/sha256.h"

namespace vasorel {

// One exercise run as the window and the windowless run both keep it: who did it and what the run
// started from, every action the student took with the step it took effect in, the grade on the
// run's events at its end, the answers to its questions, and the results file's lines. The window
// and the command line build the same session, so their results files are the same, line by line.
//
// The exercise is passed when every criterion and every question is: an unanswered question, or
// one whose figure the run left undefined, fails.
class TExerciseSession {
 public:
  TExerciseSession(const TExercise& exercise, TRunRecord run);

  const TExercise& Exercise() const { return FExercise; }
  // The run's start, "yyyy-mm-dd hh:mm:ss" (known once the run started).
  void SetDate(const std::string& date) { FResults.Run.Date = date; }
  const TExercisePlayer& Player() const { return FPlayer; }

  // An action with the step it took effect in. One after the run's last step changes nothing of it
  // and is left out.
  void Record(std::uint64_t step, const TStudentAction& action);

  // Each refresh's snapshot the run's evaluation took, in order (the run's digest).
  void AddRefresh(const TStepSnapshot& snapshot);

  // The end of the whole run: each criterion graded and each question's figure taken from `events`
  // (the run's evaluation) and `run` (its refreshes, for run-wide criteria: TExerciseRun::Samples);
  // the questions wait for their answers.
  void Finish(const std::vector<TEvent>& events, std::span<const TCycleSample> run = {});
  bool Finished() const { return FFinished; }
  // The answers, in the questions' order (empty: not answered), each graded against its figure.
  void Answer(const std::vector<std::optional<double>>& answers);
  bool Answered() const { return FAnswered; }
  bool HasQuestions() const { return !FExercise.Questions.empty(); }

  const TResults& Results() const { return FResults; }
  // The results file's lines (ResultsFileLines) and its tag (ResultsFileTag).
  std::vector<std::string> FileLines(char decimalMark) const { return ResultsFileLines(FResults, decimalMark); }
  std::string FileTag() const { return ResultsFileTag(FResults.Run.Student); }

 private:
  void Regrade();

  TExercise FExercise;
  TExercisePlayer FPlayer;
  TResults FResults;
  TSha256 FDigest;
  std::uint64_t FRefreshes = 0;
  bool FFinished = false;
  bool FAnswered = false;
};

}  // namespace vasorel
