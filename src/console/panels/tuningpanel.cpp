#include "console/panels/tuningpanel.h"

#include <QSignalBlocker>

#include <cstdint>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

namespace {

enum class TTime { Integral, Derivative };

// TI and TD in whole ms. A negative time is refused, saying so, rather than wrapping round to
// 2^32 - n milliseconds.
std::uint32_t ReadMilliseconds(const QLineEdit& edit, TTime time) {
  const std::int32_t value = StrToInt(edit.text());
  if (value < 0) {
    throw RefusedInput(time == TTime::Integral ? "El tiempo integral TI no puede ser negativo."
                                               : "El tiempo derivativo TD no puede ser negativo.");
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

TTuningPanel::TTuningPanel(QWidget* window) : TFloatingPanel(window, {231, 122, 190, 224}, ColorPanel) {
  setObjectName(QStringLiteral("TuningPanel"));
  TTitleStrip* title = TitleStrip(this, QStringLiteral("S I N T O N I Z A C I O N"), ColorStripTuning);
  Caption(this, {28, 41, 21, 19}, QStringLiteral("Kp"), Left, TFace::Big);
  KpValEdit = Named(Edit(this, {66, 40, 60, 21}), "KpValEdit");
  ZnShowBt = Named(SpeedButton(this, {157, 36, 23, 22}, QStringLiteral("SL")), "ZnShowBt");
  Caption(this, {28, 68, 16, 19}, QStringLiteral("Ki"), Left, TFace::Big);
  KiValEdit = Named(Edit(this, {66, 67, 60, 21}, false), "KiValEdit");
  AutoKCheck = Named(CheckBox(this, {132, 83, 45, 17}, QStringLiteral("Auto"), true), "AutoKCheck");
  Caption(this, {28, 95, 21, 19}, QStringLiteral("Kd"), Left, TFace::Big);
  KdValEdit = Named(Edit(this, {66, 94, 60, 21}, false), "KdValEdit");
  Caption(this, {28, 122, 18, 19}, QStringLiteral("TI"), Left, TFace::Big);
  TIValEdit = Named(Edit(this, {66, 121, 60, 21}), "TIValEdit");
  Caption(this, {136, 124, 21, 13}, QStringLiteral("[ms]"));
  Caption(this, {28, 149, 23, 19}, QStringLiteral("TD"), Left, TFace::Big);
  TDValEdit = Named(Edit(this, {66, 148, 60, 21}), "TDValEdit");
  Caption(this, {136, 151, 21, 13}, QStringLiteral("[ms]"));
  SetTuningBt = Named(SpeedButton(this, {55, 185, 80, 22}, QStringLiteral("Aplicar")), "SetTuningBt");
  SetTuningBt->setEnabled(false);
  setTabOrder(KpValEdit, KiValEdit);
  setTabOrder(KiValEdit, KdValEdit);
  setTabOrder(KdValEdit, AutoKCheck);
  setTabOrder(AutoKCheck, TIValEdit);
  setTabOrder(TIValEdit, TDValEdit);

  for (QLineEdit* edit : {KpValEdit, KiValEdit, KdValEdit, TIValEdit, TDValEdit}) {
    BindHandler(edit, &QLineEdit::textChanged, this, &TTuningPanel::TunEditChange);
  }
  connect(ZnShowBt, &QPushButton::clicked, this, &TTuningPanel::calculatorClicked);
  BindHandler(AutoKCheck, &QCheckBox::toggled, this, &TTuningPanel::AutoKCheckClick);
  BindHandler(SetTuningBt, &QPushButton::clicked, this, &TTuningPanel::SetTuningBtClick);
  // Only the title strip drags this panel; its body does not.
  AddGrabLabels({title});
}

void TTuningPanel::LockForExercise(bool locked) {
  FLocked = locked;
  const QString hint = locked ? ExerciseLockHint() : QString();
  for (QLineEdit* edit : {KpValEdit, KiValEdit, KdValEdit, TIValEdit, TDValEdit}) {
    edit->setReadOnly(locked);
    edit->setToolTip(hint);
  }
  AutoKCheck->setEnabled(!locked);
  ZnShowBt->setEnabled(!locked);
  if (locked) {
    SetTuningBt->setEnabled(false);
  } else {
    SetTuningBt->setEnabled(FPending && FTimerStarted && FTimerStarted());
  }
}

void TTuningPanel::RunStarted() {
  if (!FPending) return;
  FPending = false;
  SetTuningBt->setEnabled(true);
}

void TTuningPanel::SetTuningBtClick() {
  if (FLocked) throw RefusedInput("La sintonía la fija el ejercicio en curso.");
  Apply(TypedTuning());
}

TAppliedTuning TTuningPanel::TypedTuning() const {
  // Every parse comes before the first write, so a bad field changes nothing.
  TAppliedTuning tuning;
  tuning.Kp = ParseTypedReal(KpValEdit->text());
  tuning.TI = ReadMilliseconds(*TIValEdit, TTime::Integral);
  tuning.TD = ReadMilliseconds(*TDValEdit, TTime::Derivative);
  if (AutoKCheck->isChecked()) {
    tuning.Ki = DerivedKi(tuning.Kp, tuning.TI);
    tuning.Kd = DerivedKd(tuning.Kp, tuning.TD);
  } else {
    tuning.Ki = ParseTypedReal(KiValEdit->text());
    tuning.Kd = ParseTypedReal(KdValEdit->text());
  }
  return tuning;
}

void TTuningPanel::Apply(const TAppliedTuning& tuning) {
  KpValEdit->setText(FmtFloat5(tuning.Kp));
  KiValEdit->setText(FmtFloat5(tuning.Ki));
  KdValEdit->setText(FmtFloat5(tuning.Kd));
  TIValEdit->setText(QString::number(tuning.TI));
  TDValEdit->setText(QString::number(tuning.TD));

  // The controller gets the numbers in full, not the rounded texts.
  emit tuningApplied(tuning);

  // The rewrites above raised the pending mark again; it is cleared only now.
  SetTuningBt->setEnabled(false);
  FPending = false;
  ParkFocus();
}

void TTuningPanel::AutoKCheckClick() {
  if (AutoKCheck->isChecked()) {
    KiValEdit->setEnabled(false);
    KdValEdit->setEnabled(false);
    const double kp = ParseTypedReal(KpValEdit->text());
    const std::uint32_t ti = ReadMilliseconds(*TIValEdit, TTime::Integral);
    const std::uint32_t td = ReadMilliseconds(*TDValEdit, TTime::Derivative);
    // Only the edits show the derived gains; the controller changes at the next apply.
    KiValEdit->setText(FmtFloat5(DerivedKi(kp, ti)));
    KdValEdit->setText(FmtFloat5(DerivedKd(kp, td)));
  } else {
    KiValEdit->setEnabled(true);
    KdValEdit->setEnabled(true);
  }
  ParkFocus();
}

void TTuningPanel::TunEditChange() {
  // While idle the button waits for the next run start, which enables it when the mark is set.
  FPending = true;
  if (FTimerStarted && FTimerStarted()) SetTuningBt->setEnabled(true);
}

void TTuningPanel::ShowTuning(const TTuning& tuning) {
  KpValEdit->setText(FmtFloat5(tuning.Kp));
  TIValEdit->setText(QString::number(tuning.TI));
  TDValEdit->setText(QString::number(tuning.TD));
}

void TTuningPanel::UseTuning(const TTuning& tuning) {
  if (FLocked) throw RefusedInput("La sintonía la fija el ejercicio en curso.");
  ShowTuning(tuning);
  // "Auto" checked, its fields derived from the numbers: what its handler would show.
  {
    const QSignalBlocker blocker(AutoKCheck);
    AutoKCheck->setChecked(true);
  }
  KiValEdit->setEnabled(false);
  KdValEdit->setEnabled(false);
  Apply({tuning.Kp, DerivedKi(tuning.Kp, tuning.TI), DerivedKd(tuning.Kp, tuning.TD), tuning.TI, tuning.TD});
}

}  // namespace vasorel
