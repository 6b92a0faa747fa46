#include "console/window/mainform_controller.h"

#include "console/widgets/application.h"
#include "console/window/mainform.h"
#include "exercise/actions.h"

// The PID law's options: the panel "Controlador", what its switches change in the loop, and the
// contributions it shows at each refresh.

namespace vasorel {

TControllerRoom::TControllerRoom(TMainForm& form) : FForm(form) {
  FPanel.SetBuild(
      [this] {
        auto* panel = new TControllerPanel(&FForm);
        panel->ShowOptions(FForm.Loop().PidOptions());
        QObject::connect(panel, &TControllerPanel::optionsChosen, &FForm, [this, panel](const TPidOptions& options) {
          RunHandler([this, panel, &options] { ApplyOptions(*panel, options); });
        });
        return panel;
      },
      TControllerPanel::FirstSize());
  form.ControllerAction = form.AddTool(FPanel, QStringLiteral("Controlador"), QKeySequence(Qt::Key_F4),
                                       [this] { FPanel.ShowRefresh(FForm.CurrentRefresh(), FForm.Reading()); });
  form.AddView(FPanel);
}

void TControllerRoom::ApplyOptions(TControllerPanel& panel, const TPidOptions& options) {
  const TPidOptions before = FForm.Loop().PidOptions();
  try {
    FForm.GiveCommand(TStudentAction::WithOptions(options));
  } catch (...) {
    // The switches go back to what the loop runs with.
    panel.ShowOptions(before);
    throw;
  }
  panel.ShowOptions(options);
}

}  // namespace vasorel
