#pragma once

#include <QApplication>

#include "console/window/mainform.h"
#include "support/console/consoletest.h"
#include "support/testloops.h"

namespace vasorel::test {

// Marks the timer started without running it (the manual driver), as an active run looks to the
// tuning panel.
class TRunLooksActive {
 public:
  explicit TRunLooksActive(TMainForm& form) : FForm(form), FDriver(form.Loop().TimerDriver()) {
    FForm.Loop().SetTimerDriver(TTimerDriver::Manual);
    FForm.Loop().SetTimerActive(true);
  }
  ~TRunLooksActive() {
    FForm.Loop().SetTimerActive(false);
    FForm.Loop().SetTimerDriver(FDriver);
  }
  TRunLooksActive(const TRunLooksActive&) = delete;
  TRunLooksActive& operator=(const TRunLooksActive&) = delete;

 private:
  TMainForm& FForm;
  const TTimerDriver FDriver;
};

// The first showing applies the default tuning and plant.
inline void ShowForm(TMainForm& form) {
  form.show();
  QApplication::processEvents();
}

}  // namespace vasorel::test
