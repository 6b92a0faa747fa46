/*
 * Plays a shipped exercise on the real timer while a scripted student keeps moving the loop, then
 * checks that the results file can be verified by replaying it. Snapshots are kept by the step
 * sink during the run and fed to the evaluation and the session only after the timer has stopped.
 * The session also holds each move with the step it was made on, and this stamp is what lets a
 * replay repeat the run. A second file with every stamp one step late must be found different,
 * which shows that the verification really depends on them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/loopbuilder.h"
#include "exercise/player.h"
#include "exercise/resultsfile.h"
#include "exercise/runevaluation.h"
#include "exercise/session.h"
#include "exercise/verify.h"
#include "runfiles.h"

namespace vasorel::test {
namespace {

using namespace std::chrono_literals;

// Keeps a snapshot of every step handed to the sink. The sink is a plain static function, so the
// object comes back to it through the untyped pointer given when the loop is built.
struct TKept {
  static void Sink(void* self, const TStepMessage& message) {
    auto* kept = static_cast<TKept*>(self);
    std::lock_guard lock(kept->Lock);
    kept->Snapshots.push_back(message.Snapshot);
  }
  std::mutex Lock;
  std::vector<TStepSnapshot> Snapshots;
};

// What a student does during the run, over and over.
TStudentAction Move(int k) {
  TPidOptions options;
  options.FilterN = 8;
  // The kind of move repeats every 11 calls, while the values follow other cycles and so differ
  // from round to round: V3 goes to 3 at k = 0 and to 14 at k = 11. Cases 7 to 9 belong together:
  // to manual, V1 moved by hand, back to automatic.
  switch (k % 11) {
    case 0:
      return TStudentAction::Valve(TValveId::V3, 3 + k % 17);
    case 1:
      return TStudentAction::Of(TActionKind::Setpoint, 55 + k % 9 + 0.1);
    case 2:
      return TStudentAction::Valve(TValveId::V4, k % 13 * 0.7);
    case 3:
      return TStudentAction::Of(TActionKind::Noise, k % 4 * 0.5);
    case 4:
      return TStudentAction::Apply(AutoTuning({30.0 + k % 7, 4000, 150}), true);
    case 5:
      return TStudentAction::WithOptions(k % 2 == 0 ? options : TPidOptions{});
    case 6:
      return TStudentAction::Of(TActionKind::ResetPid, 0);
    case 7:
      return TStudentAction::Switch(TActionKind::Automatic, false);
    case 8:
      return TStudentAction::Valve(TValveId::V1, 20 + k % 30);
    case 9:
      return TStudentAction::Switch(TActionKind::Automatic, true);
    default:
      return TStudentAction::Apply(AutoTuning({40, 5000, 200}), false);
  }
}

// The window's way on the real periodic timer: the student moves the loop at ×20 (and at ×5, paused
// and stepped with F10), each move under a hold and recorded with its step; the refreshes feed the
// evaluation and the session afterwards in their order. The results file verifies by replay, and
// the same moves recorded one step late do not.
TEST(LiveExerciseRunTest, AStudentsMovesAtTwentyTimesWithPausesOnTheRealTimerVerify) {
  const std::string text = ShippedText("3-perturbacion-de-carga.ejercicio.toml");
  const TExercise exercise = ParseExercise(text);
  TKept kept;
  const auto loop = TLoopBuilder().Cycle(CycleForTimer(MinTimerPeriod())).StepSink(&TKept::Sink, &kept).Build();
  // Room for the whole run and some spare is reserved before the timer starts, so that storing a
  // snapshot does not have to move the vector in the middle of a step.
  kept.Snapshots.reserve(TExercisePlayer(exercise, loop->Cycle().Rate).EndStep() + 1000);
  loop->ApplyTuning(AutoTuning(DefaultTuning));
  PrepareExerciseRun(exercise, *loop);
  TExerciseRun run(exercise, *loop);
  run.Attach();

  // Filled in after the preparation, so it holds the tuning, options, plant and delay that the run
  // really starts with. The digest is taken from the same text that was parsed.
  TRunRecord record;
  record.ExerciseFile = "3-perturbacion-de-carga.ejercicio.toml";
  record.ExerciseDigest = Sha256Hex(text);
  record.Title = exercise.Title;
  record.Seed = exercise.Seed;
  record.CycleMs = loop->Cycle().Interval;
  record.Tuning = loop->AppliedTuning();
  record.Options = loop->PidOptions();
  record.Plant = loop->Plant();
  record.DeadTime = loop->TransportDelay();
  TExerciseSession session(exercise, record);
  TRunEvaluation evaluation(loop->Cycle());
  evaluation.Start(loop->SettingsChanges());

  loop->OpenLoopClock();
  loop->BeginRun();
  loop->SetSpeed(20);
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  int k = 0;
  int whilePaused = 0;
  const auto act = [&] {
    const TStudentAction action = Move(k++);
    // The hold must be taken before the move is applied and last until it is recorded. Otherwise a
    // step could pass between the two, and the stamp would name a step other than the one the move
    // acted on.
    const TControlLoop::TCommandHold hold = loop->HoldSteps();
    ApplyStudentAction(action, *loop);
    session.Record(hold.Step(), action);
  };
  // Ends the loop if the timer stalls; the assertion after it then fails instead of the test
  // hanging.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int round = 0; !run.Finished() && std::chrono::steady_clock::now() < deadline; ++round) {
    for (int i = 0; i < 6 && !run.Finished(); ++i) {
      act();
      std::this_thread::sleep_for(std::chrono::milliseconds(7 + k % 9));
    }
    loop->SetPaused(true);
    std::this_thread::sleep_for(15ms);
    act();
    act();
    whilePaused += 2;
    loop->StepOneRefresh();  // F10
    std::this_thread::sleep_for(25ms);
    act();
    ++whilePaused;
    loop->SetSpeed(round % 4 == 1 ? 5 : 20);
    loop->SetPaused(false);
  }
  ASSERT_TRUE(run.Finished());
  // The timer is stopped and the run detached before the snapshots are read, since the loop below
  // reads them without the lock.
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  run.Detach();

  for (const TStepSnapshot& snapshot : kept.Snapshots) {
    // Just the last step of each refresh counts, and nothing after the exercise's end.
    if (snapshot.Step % StepsPerRefresh != 0 || snapshot.Step > run.Player().EndStep()) continue;
    evaluation.Feed(snapshot);
    session.AddRefresh(snapshot);
  }
  evaluation.End();
  session.Finish(evaluation.Events(), run.Samples());
  const TResults& results = session.Results();
  EXPECT_EQ(results.LostRefreshes, 0u);
  ASSERT_GT(results.Actions.size(), 40u);
  // Each round makes three moves while paused, so this asks for at least four rounds.
  EXPECT_GT(whilePaused, 10);
  std::string file;
  for (const std::string& line : session.FileLines(',')) file += line + "\n";

  // The file is read back from its text, so writing and parsing must keep every value the replay
  // needs.
  const TVerification verified = VerifyResults(ParseResultsText(file), text);
  EXPECT_EQ(verified.Status, TVerification::TStatus::Identical)
      << verified.Reason << (verified.Differences.empty() ? "" : verified.Differences.front());

  TResults late = results;
  for (TStampedAction& action : late.Actions) ++action.Step;
  std::string lateFile;
  for (const std::string& line : ResultsFileLines(late, ',')) lateFile += line + "\n";
  EXPECT_EQ(VerifyResults(ParseResultsText(lateFile), text).Status, TVerification::TStatus::Differs);
}

}  // namespace
}  // namespace vasorel::test
