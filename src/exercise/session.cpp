/*
 * Gathers one exercise run into a TResults. The constructor copies the questions, Record and
 * AddRefresh collect actions and digest lines while the run lasts, and Finish grades the events
 * and fixes the figures. Answer fills in the student's values. Finish and Answer both end in
 * Regrade, which recomputes the overall pass.
 */
#include "exercise/session.h"

#include <algorithm>

#include "exercise/runevaluation.h"

namespace vasorel {

TExerciseSession::TExerciseSession(const TExercise& exercise, TRunRecord run)
    : FExercise(exercise), FPlayer(exercise, CycleOfStep(run.CycleMs).Rate) {
  // The player was built from run.CycleMs in the initializer list, before the move empties run.
  FResults.Run = std::move(run);
  FResults.EndStep = FPlayer.EndStep();
  int number = 0;
  for (const TQuestion& question : FExercise.Questions) {
    TQuestionGrade grade;
    grade.Number = ++number;
    grade.Text = question.Text;
    grade.Event = question.Event;
    grade.Figure = question.Figure;
    grade.TolerancePct = question.TolerancePct;
    grade.Tolerance = question.Tolerance;
    FResults.Questions.push_back(std::move(grade));
  }
}

void TExerciseSession::Record(std::uint64_t step, const TStudentAction& action) {
  if (step > FPlayer.EndStep()) return;
  // Step 0 is raised to 1, the first step an action can carry here.
  FResults.Actions.push_back({std::max<std::uint64_t>(step, 1), action});
}

void TExerciseSession::AddRefresh(const TStepSnapshot& snapshot) {
  if (FFinished || snapshot.Step > FPlayer.EndStep()) return;
  const TLogRecord record = LogRecordOf(snapshot);
  FDigest.Add(std::to_string(record.Setpoint) + ";" + std::to_string(record.Level) + ";" +
              std::to_string(record.Output) + "\n");
  ++FRefreshes;
}

void TExerciseSession::Finish(const std::vector<TEvent>& events, std::span<const TCycleSample> run) {
  const std::uint8_t rate = CycleOfStep(FResults.Run.CycleMs).Rate;
  FResults.Grade = GradeExercise(FExercise, events, rate, run);
  for (std::size_t i = 0; i < FResults.Questions.size(); ++i) {
    TQuestionGrade& question = FResults.Questions[i];
    // Question.Event counts from 1 and EventStep from 0. A null event leaves the value empty,
    // which fails the question.
    const TEvent* event = EvaluationEventAt(events, FPlayer.EventStep(static_cast<std::size_t>(question.Event - 1)),
                                            FExercise.Questions[i].Loop);
    question.Value = event != nullptr ? FigureValue(event->Figures, question.Figure) : std::nullopt;
  }
  FResults.RunDigest = HexText(FDigest.Finish());
  const std::uint64_t refreshes = FPlayer.EndStep() / StepsPerRefresh;
  // With 1000 refreshes due and 998 counted, 2 were lost; the comparison keeps the unsigned
  // difference from wrapping.
  FResults.LostRefreshes = refreshes > FRefreshes ? refreshes - FRefreshes : 0;
  FFinished = true;
  Regrade();
}

void TExerciseSession::Answer(const std::vector<std::optional<double>>& answers) {
  for (std::size_t i = 0; i < FResults.Questions.size(); ++i) {
    FResults.Questions[i].Answer = i < answers.size() ? answers[i] : std::nullopt;
  }
  FAnswered = true;
  Regrade();
}

// Until Finish has run the result stays not passed, whatever the answers.
void TExerciseSession::Regrade() {
  bool passed = FFinished && FResults.Grade.Passed;
  for (TQuestionGrade& question : FResults.Questions) {
    question.Passed = AnswerWithin(question);
    passed = passed && question.Passed;
  }
  FResults.Passed = passed;
}

}  // namespace vasorel
