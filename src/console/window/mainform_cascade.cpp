/*
 * Turns the panel's signals into student commands and shows the flow loop back by one of two
 * paths. During a run ShowRefresh paints from the snapshots it is handed; at rest ShowAtRest reads
 * the loop directly. Both end in ShowRefusal, so a refusal disappears once it no longer holds.
 * FShownTuning remembers what the tuning fields were last given, and FRefreshTuning the value that
 * snapshots are compared with; keeping them apart protects typed text and a newly applied tuning
 * from older snapshots. The run and refresh handlers ask Built() first, because the panel may not
 * exist yet.
 */
#include "console/window/mainform_cascade.h"

#include "console/widgets/application.h"
#include "console/window/mainform.h"
#include "exercise/actions.h"
#include "exercise/exercise.h"

// The window «Cascada»: what its controls change in the loop, and the flow loop at each refresh.

namespace vasorel {

TCascadeRoom::TCascadeRoom(TMainForm& form) : FForm(form) {
  FPanel.SetBuild(
      [this] {
        auto* panel = new TCascadePanel(&FForm);
        // Both copies start from the loop's value, so a later snapshot counts as a change only if
        // the tuning has moved since.
        FShownTuning = FRefreshTuning = FForm.Loop().FlowTuning();
        panel->ShowTuning(FShownTuning);
        LockForExercise(*panel);
        QObject::connect(panel, &TCascadePanel::modeChosen, &FForm,
                         [this](TCascadeMode mode) { RunHandler([this, mode] { ChooseMode(mode); }); });
        QObject::connect(panel, &TCascadePanel::tuningApplied, &FForm, [this](const TAppliedTuning& tuning) {
          RunHandler([this, &tuning] { ApplyTuning(tuning); });
        });
        QObject::connect(panel, &TCascadePanel::flowSetpointChosen, &FForm, [this](double percent) {
          if (FPanel->LockedForExercise()) return;
          RunHandler([this, percent] { FForm.GiveCommand(TStudentAction::Of(TActionKind::FlowSetpoint, percent)); });
        });
        QObject::connect(panel, &TCascadePanel::pressureMoved, &FForm, [this](double percent) {
          if (FPanel->LockedForExercise()) return;
          RunHandler([this, percent] { FForm.GiveCommand(TStudentAction::Of(TActionKind::Pressure, percent)); });
        });
        return panel;
      },
      TCascadePanel::FirstSize());
  FForm.CascadeAction = form.AddTool(FPanel, QStringLiteral("Cascada"), QKeySequence(Qt::Key_F12), [this] {
    if (FForm.Loop().Running()) {
      const TStepSnapshot shown = FForm.CurrentRefresh();
      // ShowRefresh skips a hidden panel, so opening the window has to paint the newest refresh
      // itself. A run's steps count from 1, so step 0 is no refresh of the run and is not painted.
      if (shown.Step != 0) ShowRefresh(shown, FForm.Reading());
    } else {
      ShowAtRest();
    }
  });
  form.AddView(*this);
}

void TCascadeRoom::ChooseMode(TCascadeMode mode) {
  if (FPanel->LockedForExercise()) return;
  TControlLoop& loop = FForm.Loop();
  const std::string_view refusal = loop.CascadeRefusal(mode);
  FRefusing = !refusal.empty();
  FRefused = mode;
  // A refused structure is not the student's command: nothing reaches the loop.
  if (!FRefusing) FForm.GiveCommand(TStudentAction::InStructure(mode));
  // Painted from the loop and not from the click: after a refusal the panel returns to the
  // structure still in force.
  FPanel->ShowMode(loop.CascadeMode());
  ShowRefusal();
}

void TCascadeRoom::ApplyTuning(const TAppliedTuning& tuning) {
  // While FC drives V1 its output does not jump, as the level's «Aplicar» in automatic.
  const bool bumpless = FForm.Loop().CascadeMode() != TCascadeMode::Simple;
  FForm.GiveCommand(TStudentAction::ApplyFlow(tuning, bumpless));
  // Read back from the loop, so the fields show what is in force. FRefreshTuning keeps the old
  // value, which ShowRefresh needs to recognise late snapshots.
  FShownTuning = FForm.Loop().FlowTuning();
  FPanel->ShowTuning(FShownTuning);
}

namespace {

bool SameTuning(const TAppliedTuning& a, const TAppliedTuning& b) {
  return a.Kp == b.Kp && a.Ki == b.Ki && a.Kd == b.Kd && a.TI == b.TI && a.TD == b.TD;
}

}  // namespace

void TCascadeRoom::ShowTuning(const TAppliedTuning& tuning) {
  if (SameTuning(tuning, FShownTuning)) return;
  FShownTuning = tuning;
  FPanel->ShowTuning(tuning);
}

void TCascadeRoom::CommandGiven(bool running) {
  // In a run the next refresh shows what the command changed.
  if (!running) ShowAtRest();
}

void TCascadeRoom::ShowRefusal() {
  // The loop is asked again at each call. Once the refusal is gone the flag drops, and the empty
  // text below clears the message.
  if (FRefusing && FForm.Loop().CascadeRefusal(FRefused).empty()) FRefusing = false;
  const std::string_view refusal = FRefusing ? FForm.Loop().CascadeRefusal(FRefused) : std::string_view();
  FPanel->ShowRefusal(QString::fromUtf8(refusal.data(), static_cast<qsizetype>(refusal.size())));
}

void TCascadeRoom::RunStarted() {
  // An exercise may set the flow controller's tuning at its start.
  FRefreshTuning = FForm.Loop().FlowTuning();
  // With no panel built, updating FRefreshTuning is enough: the builder sets both copies later.
  if (TCascadePanel* panel = FPanel.Built()) {
    FShownTuning = FRefreshTuning;
    panel->ShowTuning(FShownTuning);
    LockForExercise(*panel);
  }
}

void TCascadeRoom::RunStopped() {
  // Unlocks outright instead of asking PlayingExercise, which still names the exercise until the
  // exercise room has handled this same stop.
  if (TCascadePanel* panel = FPanel.Built()) panel->LockForExercise(false, false);
  ShowAtRest();
}

void TCascadeRoom::LockForExercise(TCascadePanel& panel) const {
  const TExercise* exercise = FForm.PlayingExercise();
  panel.LockForExercise(exercise != nullptr, exercise != nullptr && exercise->Cascade.Tuning.has_value());
}

void TCascadeRoom::ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading&) {
  TCascadePanel* panel = FPanel.Built();
  if (panel == nullptr || panel->isHidden()) return;
  panel->ShowMode(snapshot.Flow.Mode);
  panel->ShowFlow(snapshot.Flow, snapshot.Tank.SupplyPressure);
  // A refresh taken before the window's own «Aplicar» landed still carries the tuning before it.
  if (!SameTuning(snapshot.Flow.Tuning, FRefreshTuning)) {
    // With Kp 2 in FRefreshTuning and 3 just applied, a late snapshot carrying 2 matches and is
    // skipped, so the fields keep 3. The first snapshot carrying 3 differs and is recorded here,
    // and ShowTuning then finds the fields already right.
    FRefreshTuning = snapshot.Flow.Tuning;
    ShowTuning(FRefreshTuning);
  }
  ShowRefusal();
}

void TCascadeRoom::ShowAtRest() {
  TCascadePanel* panel = FPanel.Built();
  if (panel == nullptr) return;
  const TControlLoop& loop = FForm.Loop();
  const TFlowState state = loop.Flow();
  TFlowSnapshot flow;
  flow.Mode = state.Mode;
  flow.Measurement = state.Measurement;
  flow.Setpoint = state.Setpoint;
  flow.Output = state.Output;
  panel->ShowMode(loop.CascadeMode());
  panel->ShowFlow(flow, loop.SupplyPressure());
  ShowTuning(loop.FlowTuning());
  ShowRefusal();
}

}  // namespace vasorel
