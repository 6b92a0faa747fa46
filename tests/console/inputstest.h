#pragma once

#include <QApplication>
#include <QLocale>

#include "console/window/mainform.h"
#include "support/testloops.h"

namespace vasorel::test {

inline QLocale PointLocale() { return QLocale::c(); }
inline QLocale CommaLocale() { return QLocale(QLocale::Spanish, QLocale::Spain); }

// Sets the default locale for one test and brings the previous one back.
class TLocaleScope {
 public:
  explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
  ~TLocaleScope() { QLocale::setDefault(FSaved); }
  TLocaleScope(const TLocaleScope&) = delete;
  TLocaleScope& operator=(const TLocaleScope&) = delete;

 private:
  QLocale FSaved;
};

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
