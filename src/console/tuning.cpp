#include "console/mainform.h"

// The tuning panel: Kp with TI and TD, or Kp, Ki and Kd typed directly.

namespace vasorel {

void TMainForm::SetTuningBtClick() {
  // The tuning panel fills this in.
}

void TMainForm::AutoKCheckClick() {
  // The tuning panel fills this in.
}

void TMainForm::TunEditChange() {
  SetTuningBt->Tag = 1;
  if (HRTimer.IsStarted.load()) SetTuningBt->setEnabled(true);
}

}  // namespace vasorel
