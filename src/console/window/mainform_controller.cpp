#include "console/panels/controllerpanel.h"
#include "console/widgets/application.h"
#include "console/window/mainform.h"

// The PID law's options: the panel "Controlador", what its switches change in the loop, and the
// contributions it shows at each refresh.

namespace vasorel {

void TMainForm::BuildController() {
  FControllerPanel.SetBuild(
      [this] {
        auto* panel = new TControllerPanel(this);
        panel->ShowOptions(FLoop->PidOptions());
        connect(panel, &TControllerPanel::optionsChosen, this, [this, panel](const TPidOptions& options) {
          RunHandler([this, panel, &options] {
            const TPidOptions before = FLoop->PidOptions();
            try {
              FLoop->SetPidOptions(options);
            } catch (...) {
              // The switches go back to what the loop runs with.
              panel->ShowOptions(before);
              throw;
            }
            panel->ShowOptions(options);
          });
        });
        return panel;
      },
      TControllerPanel::FirstSize());
  ControllerAction =
      AddTool(FControllerPanel, QStringLiteral("Controlador"), QKeySequence(Qt::Key_F4), &FControllerPanel);
  AddView(FControllerPanel);
}

}  // namespace vasorel
