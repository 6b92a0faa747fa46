#include "console/panels/cascadepanel.h"

#include <QLineEdit>
#include <QRadioButton>

#include <cstdint>
#include <initializer_list>

#include "console/support.h"
#include "console/views/pipeview.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/palette.h"
#include "model/tanque.h"

// The window «Cascada»: the structure, the flow controller's tuning and values, the supply pressure.

namespace vasorel {

using namespace layout;

namespace {

constexpr int PanelWidth = 420;
constexpr int PanelHeight = 330;
constexpr int RightLeft = 92;
constexpr int FieldLeft = 200;

const QString SetpointHint = QStringLiteral(
    "Con el lazo interno escriba aquí la consigna de FC y pulse Intro; en cascada la da la salida del "
    "controlador de nivel LC.");

// What each structure does, under the radios while no refusal is shown.
QString ModeNote(TCascadeMode mode) {
  switch (mode) {
    case TCascadeMode::Cascade:
      return QStringLiteral(
          "La salida de LC es la consigna de FC, que mueve V1 midiendo el caudal con FT: corrige "
          "una caída de presión antes de que cambie el nivel.");
    case TCascadeMode::Internal:
      return QStringLiteral("FC solo, en automático sobre la consigna que escriba abajo; LC sigue a FC sin actuar.");
    case TCascadeMode::Simple:
      break;
  }
  return QStringLiteral(
      "LC mueve su válvula directamente: una caída de presión llega al nivel antes de que LC la "
      "corrija.");
}

// TI and TD in whole ms, as the level's tuning panel reads them.
std::uint32_t Milliseconds(const QLineEdit& edit, const char* negative) {
  const std::int32_t value = StrToInt(edit.text());
  if (value < 0) throw RefusedInput(negative);
  return static_cast<std::uint32_t>(value);
}

TLabel* Value(QWidget* parent, QRect place, QRgb color, const char* name) {
  TLabel* label = Named(Caption(parent, place, QString(), Right, TFace::Value), name);
  label->SetOwnColor(color);
  label->KeepLetterSpacing();
  return label;
}

}  // namespace

QSize TCascadePanel::FirstSize() { return {PanelWidth, PanelHeight}; }

TCascadePanel::TCascadePanel(QWidget* console)
    : TToolWindow(console, QStringLiteral("Cascada"), {PanelWidth, PanelHeight}, ColorFloatPanel,
                  QStringLiteral("C A S C A D A"), ColorStripCascade) {
  setObjectName(QStringLiteral("CascadePanel"));

  // The supply pressure where the console has its disturbances: a column at the left.
  Caption(this, {10, 34, 70, 13}, QStringLiteral("Presión"), Centre, TFace::Regular, ColorDisturbance);
  Caption(this, {10, 50, 70, 13}, QStringLiteral("p"), Centre, TFace::Bold, ColorDisturbance);
  FPressureTrack = Named(TrackBar(this, {25, 66}, PressureDivisor), "PressureTrack");
  FPressureTrack->setRange(0, static_cast<int>(MaxSupplyPressure * PressureDivisor));
  FPressureTrack->setTickInterval(static_cast<int>(10 * PressureDivisor));
  FPressureTrack->setPageStep(static_cast<int>(10 * PressureDivisor));
  FPressureTrack->ShowAmount(NominalSupplyPressure);
  FPressureTrack->setToolTip(
      QStringLiteral("La presión de alimentación de V1, en % de la nominal: al bajar, V1 deja pasar menos caudal "
                     "con la misma apertura."));
  FPressureLabel = Named(ValueLabel(this, {20, 292}), "PressureLabel");
  FPressureLabel->setText(PercentText(NominalSupplyPressure));
  new TSliderEntry(FPressureTrack, FPressureLabel, QStringLiteral("La presión p"));
  Bevel(this, {84, 34, 2, PanelHeight - 42});

  Caption(this, {RightLeft, 34, 200, 13}, QStringLiteral("Estructura"), Left, TFace::Bold);
  static constexpr const char* ModeTexts[3] = {"Simple", "Cascada LC → FC", "Lazo interno FC"};
  static constexpr const char* ModeNames[3] = {"CascadeSimpleRadio", "CascadeCascadeRadio", "CascadeInternalRadio"};
  static constexpr int ModeLefts[3] = {RightLeft, RightLeft + 78, RightLeft + 200};
  static constexpr int ModeWidths[3] = {76, 120, 120};
  for (int k = 0; k < 3; ++k) {
    FModeRadios[k] =
        Named(RadioButton(this, {ModeLefts[k], 52, ModeWidths[k], 20}, QString::fromUtf8(ModeTexts[k]), k == 0),
              ModeNames[k]);
    const auto mode = static_cast<TCascadeMode>(k);
    BindHandler(FModeRadios[k], &QRadioButton::clicked, this, [this, mode] { ModeClick(mode); });
  }
  FRefusalLabel = Named(Caption(this, {RightLeft, 76, PanelWidth - RightLeft - 8, 42}, QString()), "CascadeNote");
  FRefusalLabel->setWordWrap(true);
  FRefusalLabel->KeepLetterSpacing();
  Bevel(this, {RightLeft - 4, 120, PanelWidth - RightLeft, 2});

  Caption(this, {RightLeft, 126, 300, 13}, QStringLiteral("Controlador de caudal FC"), Left, TFace::Bold);
  const auto field = [this](int y, const QString& text, const char* name) {
    QLineEdit* edit = Named(Edit(this, {FieldLeft - 40, y, 70, 21}), name);
    auto* caption = Caption(this, {RightLeft, y + 3, FieldLeft - 40 - RightLeft - 4, 14}, text);
    caption->setBuddy(edit);
    return edit;
  };
  FKpEdit = field(146, QStringLiteral("&Kp"), "FlowKpEdit");
  FTIEdit = field(172, QStringLiteral("TI [ms]"), "FlowTIEdit");
  FTDEdit = field(198, QStringLiteral("TD [ms]"), "FlowTDEdit");
  Caption(this, {FieldLeft + 40, 148, PanelWidth - FieldLeft - 48, 40},
          QStringLiteral("Ki y Kd se derivan de TI y TD. El lazo interno se sintoniza primero."))
      ->setWordWrap(true);
  FApplyBt = Named(SpeedButton(this, {FieldLeft + 40, 197, 80, 22}, QStringLiteral("Aplicar")), "FlowApplyBt");
  FApplyBt->setToolTip(QStringLiteral("Aplica a FC la sintonía escrita; con FC en marcha, sin salto en V1."));
  Bevel(this, {RightLeft - 4, 228, PanelWidth - RightLeft, 2});

  Caption(this, {RightLeft, 234, 320, 13}, QStringLiteral("Lazo de caudal [% del caudal máximo]"), Left, TFace::Bold);
  Caption(this, {RightLeft, 257, 100, 14}, QStringLiteral("Consigna FC"), Left, TFace::Regular, ColorSetPoint);
  FSetpointEdit = Named(Edit(this, {FieldLeft - 40, 254, 70, 21}), "FlowSetpointEdit");
  FSetpointEdit->setToolTip(SetpointHint);
  FSetpointNote =
      Named(Caption(this, {FieldLeft + 40, 257, PanelWidth - FieldLeft - 48, 14}, QString()), "FlowSetpointNote");
  Caption(this, {RightLeft, 282, 100, 14}, QStringLiteral("Medida FT"), Left, TFace::Regular, ColorInput);
  FMeasurementLabel = Value(this, {FieldLeft - 40, 281, 70, 16}, ColorInput, "FlowMeasurementLabel");
  Caption(this, {RightLeft, 304, 100, 14}, QStringLiteral("Salida FC → V1"), Left, TFace::Regular, ColorOutput);
  FOutputLabel = Value(this, {FieldLeft - 40, 303, 70, 16}, ColorOutput, "FlowOutputLabel");

  setTabOrder(FModeRadios[2], FKpEdit);
  setTabOrder(FKpEdit, FTIEdit);
  setTabOrder(FTIEdit, FTDEdit);
  setTabOrder(FTDEdit, FApplyBt);
  setTabOrder(FApplyBt, FSetpointEdit);

  BindHandler(FApplyBt, &QPushButton::clicked, this, &TCascadePanel::ApplyClick);
  for (QLineEdit* edit : {FKpEdit, FTIEdit, FTDEdit}) {
    BindHandler(edit, &QLineEdit::returnPressed, this, &TCascadePanel::ApplyClick);
  }
  BindHandler(FSetpointEdit, &QLineEdit::returnPressed, this, &TCascadePanel::SetpointEntered);
  BindHandler(FPressureTrack, &QSlider::valueChanged, this, &TCascadePanel::PressureTrackChange);

  ShowMode(TCascadeMode::Simple);
  ShowFlow({}, NominalSupplyPressure);
}

void TCascadePanel::ShowMode(TCascadeMode mode) {
  FMode = mode;
  FShowing = true;
  FModeRadios[static_cast<std::size_t>(mode)]->setChecked(true);
  FShowing = false;
  const bool alone = mode == TCascadeMode::Internal;
  FSetpointEdit->setReadOnly(!alone);
  const QString note = alone                           ? QStringLiteral("Intro la aplica")
                       : mode == TCascadeMode::Cascade ? QStringLiteral("= salida de LC")
                                                       : QStringLiteral("sigue a FT");
  if (FSetpointNote->text() != note) FSetpointNote->setText(note);
  if (FRefusal.isEmpty()) ShowNote();
}

void TCascadePanel::LockForExercise(bool locked, bool tuning) {
  FLocked = locked;
  const QString hint = ExerciseLockHint();
  const auto lock = [&hint](QWidget* control, bool on) {
    control->setEnabled(!on);
    control->setToolTip(on ? hint : QString());
  };
  for (QRadioButton* radio : FModeRadios) lock(radio, locked);
  lock(FSetpointEdit, locked);
  lock(FPressureTrack, locked);
  for (QWidget* control : std::initializer_list<QWidget*>{FKpEdit, FTIEdit, FTDEdit, FApplyBt}) {
    lock(control, locked && tuning);
  }
}

void TCascadePanel::ShowNote() {
  const QString text = FRefusal.isEmpty() ? ModeNote(FMode) : FRefusal;
  FRefusalLabel->SetOwnColor(FRefusal.isEmpty() ? ColorInk : ColorWarning);
  if (FRefusalLabel->text() != text) FRefusalLabel->setText(text);
}

void TCascadePanel::ShowRefusal(const QString& text) {
  if (text == FRefusal) return;
  FRefusal = text;
  ShowNote();
}

void TCascadePanel::ShowTuning(const TAppliedTuning& tuning) {
  FKpEdit->setText(FmtFloat5(tuning.Kp));
  FTIEdit->setText(QString::number(tuning.TI));
  FTDEdit->setText(QString::number(tuning.TD));
}

void TCascadePanel::ShowFlow(const TFlowSnapshot& flow, double pressure) {
  // The operator's own typing stays until Intro or until the field is left.
  if (!FSetpointEdit->hasFocus()) {
    const QString text = FmtFloat1(flow.Setpoint);
    if (FSetpointEdit->text() != text) FSetpointEdit->setText(text);
  }
  const QString measurement = PercentText(flow.Measurement);
  if (FMeasurementLabel->text() != measurement) FMeasurementLabel->setText(measurement);
  const QString output = PercentText(flow.Output);
  if (FOutputLabel->text() != output) FOutputLabel->setText(output);
  ShowPressure(pressure);
}

void TCascadePanel::ShowPressure(double pressure) {
  if (FPressureTrack->hasFocus()) return;
  FPressureTrack->ShowAmount(pressure);
  const QString text = PercentText(pressure);
  if (FPressureLabel->text() != text) FPressureLabel->setText(text);
}

void TCascadePanel::ModeClick(TCascadeMode mode) {
  if (FShowing || FLocked || mode == FMode) return;
  // The radios show what the loop takes: the window shows it back, or the refusal.
  emit modeChosen(mode);
}

void TCascadePanel::ApplyClick() {
  // Every field is read before anything is announced, so a bad one changes nothing.
  TAppliedTuning tuning;
  tuning.Kp = ParseTypedReal(FKpEdit->text());
  tuning.TI = Milliseconds(*FTIEdit, "El tiempo integral TI de FC no puede ser negativo.");
  tuning.TD = Milliseconds(*FTDEdit, "El tiempo derivativo TD de FC no puede ser negativo.");
  tuning.Ki = DerivedKi(tuning.Kp, tuning.TI);
  tuning.Kd = DerivedKd(tuning.Kp, tuning.TD);
  emit tuningApplied(tuning);
}

void TCascadePanel::SetpointEntered() {
  if (FMode != TCascadeMode::Internal) {
    throw RefusedInput(
        "La consigna de FC se escribe con el lazo interno; en cascada la da el controlador de nivel y con el lazo "
        "simple FC no actúa.");
  }
  const double percent = ParseTypedReal(FSetpointEdit->text());
  if (!(percent >= 0 && percent <= 100)) {
    throw RefusedInput("La consigna de FC va de 0 a 100 %: escriba un valor entre esos límites.");
  }
  emit flowSetpointChosen(percent);
  // The next refresh shows it as the loop took it.
  FSetpointEdit->clearFocus();
}

// Only the operator's own moves reach the process: the label first, then the value.
void TCascadePanel::PressureTrackChange() {
  if (!FPressureTrack->hasFocus()) return;
  FPressureLabel->setText(PercentText(FPressureTrack->Amount()));
  emit pressureMoved(FPressureTrack->Amount());
}

}  // namespace vasorel
