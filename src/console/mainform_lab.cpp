#include <QString>

#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "analysis/relay.h"
#include "analysis/steptest.h"
#include "analysis/tuningtable.h"
#include "console/application.h"
#include "console/labpanel.h"
#include "console/mainform.h"
#include "console/support.h"
#include "model/globals.h"

// The tuning lab: the transmitter's dead time, the relay test, the step test and the rule table.
// The tests' logic lives in the control step and in src/analysis; this room starts them, watches
// them at each refresh and shows what they found.

namespace vasorel {

namespace {

constexpr double DefaultRelayD = 10;   // % of valve
constexpr double DefaultRelayH = 0.5;  // % of level

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A real with exactly two decimals and the locale's mark, as the calculator's Ku field takes it.
QString TwoDecimals(double value) {
  QString text = QString::number(value, 'f', 2);
  return text.replace(u'.', QLocale().decimalPoint());
}

QString RelayEndText(TRelayEnd end) {
  switch (end) {
    case TRelayEnd::Completed:
      return QStringLiteral("Ensayo de relé terminado: tres ciclos coinciden.");
    case TRelayEnd::Operator:
      return QStringLiteral("Ensayo de relé cancelado.");
    case TRelayEnd::Timeout:
      return QStringLiteral("Ensayo de relé cancelado: en 120 s no hubo tres ciclos iguales.");
    case TRelayEnd::LevelOut:
      return QStringLiteral("Ensayo de relé cancelado: el nivel salió de la banda de 5 a 95 %.");
    case TRelayEnd::Manual:
      return QStringLiteral("Ensayo de relé cancelado: el control está en manual.");
    case TRelayEnd::None:
      break;
  }
  return QString();
}

QString StepEndText(TStepTest::TEnd end) {
  switch (end) {
    case TStepTest::TEnd::Completed:
      return QStringLiteral("Ensayo escalón terminado: 60 s registrados, válvula devuelta.");
    case TStepTest::TEnd::LevelOut:
      return QStringLiteral("Ensayo escalón terminado: el nivel salió de 5 a 95 %; válvula devuelta.");
    case TStepTest::TEnd::Operator:
      return QStringLiteral("Ensayo escalón cancelado.");
    case TStepTest::TEnd::Automatic:
      return QStringLiteral("Ensayo escalón cancelado: el control pasó a automático.");
    case TStepTest::TEnd::Stopped:
      return QStringLiteral("Ensayo escalón cancelado: la marcha se detuvo.");
    case TStepTest::TEnd::NoFit:
    case TStepTest::TEnd::None:
      break;
  }
  return QString();
}

}  // namespace

void TMainForm::BuildLabPanel() {
  LabPanel = new TLabPanel(this);
  LabPanel->move(300, 24);
  LabPanel->LabDelayEdit->setText(FmtFloat2(0));
  FLabDelayText = LabPanel->LabDelayEdit->text();
  LabPanel->LabRelayDEdit->setText(FmtFloat1(DefaultRelayD));
  LabPanel->LabRelayHEdit->setText(FmtFloat1(DefaultRelayH));
  LabPanel->LabRelayStatus->setText(
      QStringLiteral("En automático: el relé sustituye al PID hasta que tres ciclos coinciden."));
  LabPanel->LabStepStatus->setText(
      QStringLiteral("En manual: con el nivel estable 5 s, mueve la válvula un 10 % y ajusta un modelo."));
  BindHandler(LabPanel->LabCloseBt, &QToolButton::clicked, this, &TMainForm::LabCloseBtClick);
  BindHandler(LabPanel->LabRelayBt, &QPushButton::clicked, this, &TMainForm::LabRelayBtClick);
  BindHandler(LabPanel->LabStepBt, &QPushButton::clicked, this, &TMainForm::LabStepBtClick);
  BindHandler(LabPanel->LabDelayEdit, &QLineEdit::editingFinished, this, &TMainForm::LabDelayEditExit);
  BindHandler(LabPanel->LabTauCEdit, &QLineEdit::editingFinished, this, &TMainForm::LabTauCEditExit);
  for (std::size_t i = 0; i < LabPanel->LabRules.size(); ++i) {
    connect(LabPanel->LabRules[i].Use, &QPushButton::clicked, this,
            [this, i] { RunHandler([this, i] { LabUseRow(i); }); });
  }
  AddGrabSurface(LabPanel, LabPanel, false);
  AddGrabLabels({LabPanel->LabTitle});
  ShowLabRules();
}

void TMainForm::LabShowClick() { TogglePanel(LabPanel); }

void TMainForm::LabCloseBtClick() { HidePanel(LabPanel); }

void TMainForm::LabDelayEditExit() {
  const QString typed = LabPanel->LabDelayEdit->text();
  if (typed == FLabDelayText) return;
  // A refused text changes nothing: the field shows the dead time in effect again.
  LabPanel->LabDelayEdit->setText(FLabDelayText);
  const double theta = ParseTypedReal(typed);
  if (!(theta >= 0 && theta <= MaxTransportDelay)) {
    throw std::runtime_error("El retardo θ debe estar entre 0 y 10 s.");
  }
  FLoop.SetTransportDelay(theta);
  FLabDelayText = FmtFloat2(FLoop.TransportDelay());
  LabPanel->LabDelayEdit->setText(FLabDelayText);
}

void TMainForm::LabTauCEditExit() {
  const QString typed = LabPanel->LabTauCEdit->text();
  if (typed == FLabTauCText) return;
  LabPanel->LabTauCEdit->setText(FLabTauCText);
  if (!typed.trimmed().isEmpty()) {
    const double tauC = ParseTypedReal(typed);
    if (!(tauC > 0)) throw std::runtime_error("La constante de tiempo τc debe ser mayor que cero.");
  }
  FLabTauCText = typed.trimmed();
  LabPanel->LabTauCEdit->setText(FLabTauCText);
  ShowLabRules();
}

void TMainForm::LabRelayBtClick() {
  const TControlLoop::TRelayStatus status = FLoop.RelayStatus();
  if (status.Active || status.Pending) {
    FLoop.StopRelay(TRelayEnd::Operator);
    FLabRelayWatched = false;
    LabPanel->ShowRelayRunning(false);
    LabPanel->LabRelayStatus->setText(RelayEndText(TRelayEnd::Operator));
    return;
  }
  if (!FLoop.Running.load() || !FLoop.Auto.load()) {
    throw std::runtime_error(
        "El ensayo de relé necesita una marcha en curso con el control automático (ACTIVAR CONTROL).");
  }
  const double d = ParseTypedReal(LabPanel->LabRelayDEdit->text());
  const double h = ParseTypedReal(LabPanel->LabRelayHEdit->text());
  if (!(d > 0 && d <= 50)) throw std::runtime_error("La amplitud d del relé debe estar entre 0 y 50 %.");
  // The transmitter adds up to ±noise / (2 · CycleRate) % to the level it measures.
  const double noise = 0.5 * FLoop.TankTh->DisturbNoise() / CycleRate;
  if (!(h > 0 && h >= 3 * noise && h <= 10)) {
    throw EConvertError(QStringLiteral("La histéresis h debe estar entre %1 y 10 %: al menos tres veces la amplitud "
                                       "del ruido (%2 %) y mayor que cero.")
                            .arg(FmtFloat3(3 * noise), FmtFloat3(noise)));
  }
  FLoop.StartRelay(d, h);
  FLabRelayWatched = true;
  LabPanel->ShowRelayRunning(true);
  LabPanel->LabRelayStatus->setText(QStringLiteral("Relé en marcha…"));
  LabPanel->LabRelayResult->clear();
}

void TMainForm::LabStepBtClick() {
  if (FLabStep && FLabStep->Running()) {
    MoveDrivenValve(FLabStep->Cancel(TStepTest::TEnd::Operator));
    ShowLabStep();
    return;
  }
  if (!FLoop.Running.load() || FLoop.Auto.load()) {
    throw std::runtime_error("El ensayo escalón necesita una marcha en curso con el control en manual.");
  }
  if (!FLabStep) FLabStep = std::make_unique<TStepTest>(4.0 / CycleRate);
  FLabStep->Start();
  ShowLabStep();
}

void TMainForm::LabUseRow(std::size_t row) {
  const std::array<TTuningRow, TuningRuleCount> rows = LabRows();
  if (row >= rows.size() || !rows[row].Available()) return;
  UseTuning(rows[row].Tuning);
}

void TMainForm::RefreshLab(const TControlLoop::TDisplayState& shown) {
  if (FLabRelayWatched) WatchRelay();
  if (!FLabStep || !FLabStep->Running()) return;
  TStepTest::TAction action;
  const double opening = DrivenValveDemand();
  if (FLoop.Auto.load()) {
    action = FLabStep->Cancel(TStepTest::TEnd::Automatic);
  } else if (FLabStep->Phase() == TStepTest::TPhase::Recording && opening != FLabStepOpening) {
    // The student moved the valve under the record.
    action = FLabStep->Cancel(TStepTest::TEnd::Operator);
  } else {
    action = FLabStep->Feed(shown.InVal, opening);
  }
  MoveDrivenValve(action);
  ShowLabStep();
}

void TMainForm::EndLabRun() {
  if (FLabRelayWatched) {
    FLoop.AbandonRelay(TRelayEnd::Operator);
    FLabRelayWatched = false;
    LabPanel->ShowRelayRunning(false);
    LabPanel->LabRelayStatus->setText(QStringLiteral("Ensayo de relé cancelado: la marcha se detuvo."));
  }
  if (FLabStep && FLabStep->Running()) {
    MoveDrivenValve(FLabStep->Cancel(TStepTest::TEnd::Stopped));
    ShowLabStep();
  }
}

void TMainForm::WatchRelay() {
  const TControlLoop::TRelayStatus status = FLoop.RelayStatus();
  if (status.Pending) return;
  if (!status.Active) {
    FLabRelayWatched = false;
    LabPanel->ShowRelayRunning(false);
    LabPanel->LabRelayStatus->setText(RelayEndText(status.End));
    return;
  }
  const std::optional<TRelayResult> result = RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D);
  if (!result) {
    LabPanel->LabRelayStatus->setText(QStringLiteral("Relé en marcha: %1 s, %2 ciclos; u0 = %3 %, d = %4 %, h = %5 %.")
                                          .arg(FmtFloat1(status.Elapsed))
                                          .arg(status.CycleCount)
                                          .arg(FmtFloat1(status.U0), FmtFloat1(status.D), FmtFloat2(status.H)));
    return;
  }
  FLoop.StopRelay(TRelayEnd::Completed);
  FLabRelayWatched = false;
  FLabRelay = *result;
  LabPanel->ShowRelayRunning(false);
  LabPanel->LabRelayStatus->setText(RelayEndText(TRelayEnd::Completed));
  LabPanel->LabRelayResult->setText(
      QStringLiteral("Ku = %1   Pu = %2 s   a = %3 %   d = %4 %   ciclos: %5")
          .arg(FmtFloat2(result->Ku), FmtFloat2(result->Pu), FmtFloat3(result->Amplitude), FmtFloat1(result->D))
          .arg(result->Cycles));
  // The calculator takes them from here; "Calcular" then works as always.
  ZnKuEdit->setText(TwoDecimals(result->Ku));
  ZnPuEdit->setText(QString::number(RoundHalfEven(result->Pu * 1000)));
  ZnPanel->show();
  ZnPanel->raise();
  ShowLabRules();
}

void TMainForm::ShowLabStep() {
  const TStepTest& test = *FLabStep;
  LabPanel->ShowStepRunning(test.Running());
  switch (test.Phase()) {
    case TStepTest::TPhase::Waiting:
      // An integrating tank never settles by itself: after a while, say what to do.
      LabPanel->LabStepStatus->setText(
          test.WaitedTime() < 15 ? QStringLiteral("Esperando un nivel estable (±0,2 % durante 5 s): %1 s.")
                                       .arg(FmtFloat1(test.WaitedTime()))
                                 : QStringLiteral("El nivel no se asienta (%1 s): iguale la entrada y la salida.")
                                       .arg(FmtFloat1(test.WaitedTime())));
      return;
    case TStepTest::TPhase::Recording:
      LabPanel->LabStepStatus->setText(
          QStringLiteral("Válvula de %1 % a %2 %; registrando: %3 de 60 s.")
              .arg(FmtFloat1(test.Opening()), FmtFloat1(test.Opening() + test.Move()), FmtFloat1(test.RecordedTime())));
      LabPanel->LabStepPlot->Show(test.Samples(), test.SteadyLevel(), test.Move(), std::nullopt);
      return;
    case TStepTest::TPhase::Failed:
      LabPanel->LabStepStatus->setText(QStringLiteral("Sin modelo: ") + Utf8(StepFitFaultMessage(test.FitFault())));
      return;
    case TStepTest::TPhase::Cancelled:
      LabPanel->LabStepStatus->setText(StepEndText(test.End()));
      return;
    case TStepTest::TPhase::Idle:
      return;
    case TStepTest::TPhase::Done:
      break;
  }
  const TStepFit& fit = *test.Fit();
  const TProcessModel& model = fit.KeptFit().Model;
  LabPanel->LabStepStatus->setText(StepEndText(test.End()));
  LabPanel->LabStepPlot->Show(test.Samples(), test.SteadyLevel(), test.Move(), model);
  const bool gravity = FLoop.TankTh->IsGravityDischarge();
  if (model.Kind == TModelKind::Integrating) {
    LabPanel->LabStepModel->setText(
        QStringLiteral("Integrador: k = %1 %/s por %, θ = %2 s (error %3 %)")
            .arg(FmtFloat3(model.Gain), FmtFloat2(model.Theta), FmtFloat3(fit.KeptFit().Rms)));
    LabPanel->LabStepKind->setText(
        gravity ? QStringLiteral("Se comporta como integrador: con descarga por gravedad a este nivel el tanque se "
                                 "autorregula tan despacio que no se ve en 60 s.")
                : QStringLiteral("Proceso integrador: con descarga constante la salida no depende del nivel, así "
                                 "que el nivel sube o baja sin parar mientras las válvulas no se igualan."));
  } else {
    LabPanel->LabStepModel->setText(
        QStringLiteral("Primer orden con retardo: K = %1 %/%, τ = %2 s, θ = %3 s (error %4 %)")
            .arg(FmtFloat3(model.Gain), FmtFloat1(model.Tau), FmtFloat2(model.Theta), FmtFloat3(fit.KeptFit().Rms)));
    LabPanel->LabStepKind->setText(
        gravity ? QStringLiteral("Proceso autorregulado: con descarga por gravedad la salida crece con el nivel, "
                                 "que busca un nuevo equilibrio.")
                : QStringLiteral("Se parece a un primer orden aunque la descarga es constante: revise las "
                                 "perturbaciones durante el ensayo."));
  }
  FLabModel = model;
  ShowLabRules();
}

std::array<TTuningRow, TuningRuleCount> TMainForm::LabRows() const {
  TTuningInputs inputs;
  inputs.Relay = FLabRelay;
  inputs.Model = FLabModel;
  if (!FLabTauCText.isEmpty()) inputs.TauC = ParseTypedReal(FLabTauCText);
  return TuningTable(inputs);
}

void TMainForm::ShowLabRules() {
  LabPanel->LabTauCEdit->setPlaceholderText(FmtFloat1(DefaultTauC(FLabModel)));
  LabPanel->ShowRules(LabRows());
}

void TMainForm::MoveDrivenValve(const TStepTest::TAction& action) {
  if (!action.MoveValve) return;
  SetDrivenValve(action.Opening);
  FLabStepOpening = DrivenValveDemand();
}

}  // namespace vasorel
