#pragma once

#include "console/panels/cascadepanel.h"
#include "console/views/refreshview.h"
#include "console/window/lazywindow.h"

namespace vasorel {

class TMainForm;

// The window «Cascada» (F12): the loop's structure, the flow controller's tuning and setpoint and
// the supply pressure, each given to the loop as the student's command, and the flow loop shown
// from every refresh. A room that needs no more than the window's public surface.
class TCascadeRoom : public TRefreshView {
 public:
  explicit TCascadeRoom(TMainForm& form);

  void RunStarted() override;
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override;
  void RunStopped() override;
  void CommandGiven(bool running) override;

 private:
  void ChooseMode(TCascadeMode mode);
  void ApplyTuning(const TAppliedTuning& tuning);
  // What a graded exercise running sets is locked in the window.
  void LockForExercise(TCascadePanel& panel) const;
  // Between runs no refresh comes: the loop as it stands.
  void ShowAtRest();
  // A refusal shown stays while it still holds.
  void ShowRefusal();
  // FC's tuning as the loop runs it, in the fields when it changed since shown (the lab's
  // «Utilizar» applies it too); the student's typing stays otherwise.
  void ShowTuning(const TAppliedTuning& tuning);

  TMainForm& FForm;
  TLazyWindow<TCascadePanel> FPanel;
  TCascadeMode FRefused = TCascadeMode::Simple;  // the structure last refused, while its refusal is shown
  bool FRefusing = false;
  TAppliedTuning FShownTuning;    // the tuning last put in the fields
  TAppliedTuning FRefreshTuning;  // the newest refresh's: a change there is shown, an older refresh is not
};

}  // namespace vasorel
