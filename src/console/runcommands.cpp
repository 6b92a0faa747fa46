#include "console/mainform.h"

// Run and control commands: start and stop of a run, manual and automatic control.

namespace vasorel {

void TMainForm::StartBtClick() {
  // The run commands fill this in.
}

void TMainForm::AutoBtClick() {
  // The run commands fill this in.
}

void TMainForm::ResetBtClick() {
  std::lock_guard<std::recursive_mutex> guard(FCriticalSection1);
  ErrPro = 0;
  ErrInt = 0;
  ErrDer = 0;
  ErrToUp = false;
  ErrPer = 0;
  ErrPerMax = 0;
  ErrCurBak = 0;
}

}  // namespace vasorel
