#pragma once

#include "console/panels/controllerpanel.h"
#include "console/window/lazywindow.h"

namespace vasorel {

class TMainForm;

// The panel «Controlador» (F4): what P, I, D and the feedforward add at each refresh, and the PID
// law's options it chooses, applied to the loop and shown back. A room that needs no more than the
// window's public surface: the loop's commands and the registers of views and tool windows.
class TControllerRoom {
 public:
  explicit TControllerRoom(TMainForm& form);

 private:
  void ApplyOptions(TControllerPanel& panel, const TPidOptions& options);

  TMainForm& FForm;
  TLazyWindow<TControllerPanel> FPanel;
};

}  // namespace vasorel
