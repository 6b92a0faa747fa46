#include "console/panels/controllerpanel.h"
#include "console/panels/tuningpanel.h"
#include "console/widgets/application.h"
#include "console/window/mainform.h"
#include "exercise/actions.h"

// The PID law's options: the panel "Controlador" and what its switches change in the loop, the
// evaluation and the tuning panel's apply.

#include <utility>

namespace vasorel {

void TMainForm::BuildController() {
  FControllerPanel.SetBuild(
      [this] {
        TControllerPanel* panel = AdoptToolWindow(new TControllerPanel(this));
        panel->ShowOptions(FLoop->PidOptions());
        connect(panel, &TControllerPanel::optionsChosen, this,
                [this](const TPidOptions& options) { RunHandler([this, &options] { ApplyPidOptions(options); }); });
        return panel;
      },
      TControllerPanel::FirstSize());
}

void TMainForm::ApplyPidOptions(const TPidOptions& options) {
  const TPidOptions before = FLoop->PidOptions();
  try {
    GiveCommand(TStudentAction::WithOptions(options));
  } catch (...) {
    // The switches go back to what the loop runs with.
    FControllerPanel->ShowOptions(before);
    throw;
  }
  FControllerPanel->ShowOptions(options);
}

void TMainForm::ApplyTuningPanel(const TAppliedTuning& tuning) {
  // The lab's rows always change the tuning without a bump; "Aplicar" when the switch says so.
  const bool bumpless = std::exchange(FBumplessApply, false) || FLoop->PidOptions().BumplessApply;
  GiveCommand(TStudentAction::Apply(tuning, bumpless));
}

void TMainForm::ShowController(const TStepSnapshot& snapshot) {
  TControllerPanel* panel = FControllerPanel.Built();
  if (panel && !panel->isHidden()) panel->ShowContributions(snapshot.Pid);
}

}  // namespace vasorel
