#pragma once

#include <QApplication>
#include <QLocale>

#include "console/window/mainform.h"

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

// Marks the timer started without running it, as an active run looks to the tuning panel.
class TRunLooksActive {
 public:
  explicit TRunLooksActive(TMainForm& form) : FForm(form) { FForm.Loop().HRTimer.IsStarted = true; }
  ~TRunLooksActive() { FForm.Loop().HRTimer.IsStarted = false; }
  TRunLooksActive(const TRunLooksActive&) = delete;
  TRunLooksActive& operator=(const TRunLooksActive&) = delete;

 private:
  TMainForm& FForm;
};

// The first showing applies the default tuning and plant.
inline void ShowForm(TMainForm& form) {
  form.show();
  QApplication::processEvents();
}

}  // namespace vasorel::test
