#include <cstdint>
#include <mutex>

#include "console/mainform.h"
#include "console/support.h"

// The tuning panel: Kp with TI and TD, or Kp, Ki and Kd typed directly.

namespace vasorel {

namespace {

// TI and TD in whole ms. A negative entry is refused like any bad whole number rather than
// wrapping round to 2^32 - n milliseconds.
std::uint32_t ReadMilliseconds(const QLineEdit& edit) {
  const std::int32_t value = StrToInt(edit.text());
  if (value < 0) throw EConvertError(InvalidIntegerMessage(edit.text()));
  return static_cast<std::uint32_t>(value);
}

// The times are in ms, the gains per second.
double DerivedKi(double kp, std::uint32_t ti) { return ti > 0 ? kp / (ti / 1000.0) : 0; }
double DerivedKd(double kp, std::uint32_t td) { return (td / 1000.0) * kp; }

}  // namespace

void TMainForm::SetTuningBtClick() {
  // Every parse comes before the first write, so a bad field changes nothing.
  const double kp = ParseTypedReal(KpValEdit->text());
  const std::uint32_t ti = ReadMilliseconds(*TIValEdit);
  const std::uint32_t td = ReadMilliseconds(*TDValEdit);
  double ki = 0;
  double kd = 0;
  if (AutoKCheck->isChecked()) {
    ki = DerivedKi(kp, ti);
    kd = DerivedKd(kp, td);
  } else {
    ki = ParseTypedReal(KiValEdit->text());
    kd = ParseTypedReal(KdValEdit->text());
  }

  KpValEdit->setText(FmtFloat5(kp));
  KiValEdit->setText(FmtFloat5(ki));
  KdValEdit->setText(FmtFloat5(kd));
  TIValEdit->setText(QString::number(ti));
  TDValEdit->setText(QString::number(td));

  {
    // The controller gets the parsed values in full, not the rounded texts.
    std::lock_guard<std::recursive_mutex> guard(FCriticalSection1);
    Kp = kp;
    Ki = ki;
    Kd = kd;
    TI = ti;
    TD = td;
    ErrCurBak = 0;
  }

  // The rewrites above raised the pending mark again; it is cleared only now.
  SetTuningBt->setEnabled(false);
  SetTuningBt->Tag = 0;
  StartPanel->setFocus();
}

void TMainForm::AutoKCheckClick() {
  if (AutoKCheck->isChecked()) {
    KiValEdit->setEnabled(false);
    KdValEdit->setEnabled(false);
    const double kp = ParseTypedReal(KpValEdit->text());
    const std::uint32_t ti = ReadMilliseconds(*TIValEdit);
    const std::uint32_t td = ReadMilliseconds(*TDValEdit);
    // Only the edits show the derived gains; the controller changes at the next apply.
    KiValEdit->setText(FmtFloat5(DerivedKi(kp, ti)));
    KdValEdit->setText(FmtFloat5(DerivedKd(kp, td)));
  } else {
    KiValEdit->setEnabled(true);
    KdValEdit->setEnabled(true);
  }
  StartPanel->setFocus();
}

void TMainForm::TunEditChange() {
  // While idle the button waits for the next run start, which enables it when the mark is set.
  SetTuningBt->Tag = 1;
  if (HRTimer.IsStarted.load()) SetTuningBt->setEnabled(true);
}

}  // namespace vasorel
