/*
 * Turns one control loop's model and tuning into margins, a Bode diagram and a predicted setpoint
 * response. Inputs arrive through ShowInputs, ChooseSource, ChooseLoop and LoopManualApplyClick,
 * and all of them end in Update, which picks a model and a controller and stops early when they
 * match the last ones analysed. Otherwise it stores them in FModel, FController and FChargeDriven,
 * from which the figures, the texts, the plots and the copied line are built. Measured points take
 * a separate path through ShowMeasured, which predicts again only for a new setpoint event.
 */
#include "console/panels/loopanalysispanel.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"
#include "model/globals.h"

// The loop analysis: the process model, the margins, the Bode diagram and the predicted response.

namespace vasorel {

using namespace layout;

namespace {

constexpr int PanelWidth = 560;
constexpr int PanelHeight = 690;
constexpr QRgb ColorUnstable = ColorFailed;
constexpr int BodePoints = 240;
// The prediction covers what a measured step may keep.
constexpr double PredictedSpan = 120;
constexpr double LeastShownSpan = 60;  // s: the response plot shows at least this much

// The length is passed along because a string_view need not end in a null character.
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// About three significant digits, in the locale's mark.
QString Num(double value) {
  // The magnitude picks the format, so a negative gain gets as many digits as a positive one:
  // -0.25 has size 0.25 and goes to FmtFloat3.
  const double size = std::abs(value);
  if (size >= 100) return FmtFloat1(value);
  if (size >= 1) return FmtFloat2(value);
  if (size >= 0.1) return FmtFloat3(value);
  return FmtFloat5(value);
}

// The tolerance is 0.5 % of the larger magnitude: 100 and 100.4 are near (0.4 against 0.502), 100
// and 101 are not (1 against 0.505). Two zeros are near, but zero is near no other value, so a
// delay that appears or vanishes counts as a change.
bool Near(double a, double b) { return std::abs(a - b) <= 0.005 * std::max(std::abs(a), std::abs(b)); }

// Made with no text: ShowModelText, ShowFigures and Predict fill these labels later.
TLabel* FigureLabel(QWidget* parent, QRect place, const char* name) {
  TLabel* label = Named(Caption(parent, place, QString()), name);
  label->KeepLetterSpacing();
  return label;
}

QString ModelText(const TLoopModel& model) {
  // A step test sees valve and process together, so its model shows no separate Tv but a note that
  // θ includes the stroke. This tail is formatted by itself and appended, since its %1 would clash
  // with the markers of the main text.
  const QString tv = model.Source == TLoopModelSource::StepTest
                         ? QStringLiteral(" (θ incluye la carrera de la válvula)")
                         : QStringLiteral(", Tv = %1 s").arg(Num(model.Tv));
  if (model.Kind == TModelKind::Integrating) {
    return QStringLiteral("Integrador: k = %1 %/s por %, θ = %2 s").arg(Num(model.Gain), Num(model.Theta)) + tv;
  }
  return QStringLiteral("Primer orden: K = %1 %/%, τ = %2 s, θ = %3 s")
             .arg(Num(model.Gain), Num(model.Tau), Num(model.Theta)) +
         tv;
}

}  // namespace

// Update uses this to decide whether the stored figures still hold. The source is compared too, so
// equal numbers from the plant and from a typed model still count as two models, and the label
// gets the right text.
bool SameLoopModel(const TLoopModel& a, const TLoopModel& b) {
  return a.Source == b.Source && a.Kind == b.Kind && (a.Gain > 0) == (b.Gain > 0) && Near(a.Gain, b.Gain) &&
         Near(a.Tau, b.Tau) && Near(a.Theta, b.Theta) && Near(a.Tv, b.Tv) && Near(a.Stroke, b.Stroke);
}

QSize TLoopAnalysisPanel::FirstSize() { return {PanelWidth, PanelHeight}; }

// Builds the controls first, then connects them, and only then calls Update, which writes to
// nearly all of them. FInputs has no operating point yet, so that first pass shows the message for
// a missing plant.
TLoopAnalysisPanel::TLoopAnalysisPanel(QWidget* console)
    : TToolWindow(console, QStringLiteral("Análisis del lazo"), {PanelWidth, PanelHeight}, ColorFloatPanel,
                  QStringLiteral("A N Á L I S I S   D E L   L A Z O"), ColorStripTuning) {
  setObjectName(QStringLiteral("LoopAnalysisPanel"));

  Caption(this, {10, 38, 60, 13}, QStringLiteral("Modelo"), Left, TFace::Bold);
  // Starts checked to agree with FSource, whose initial value is Plant.
  LoopPlantRadio = Named(RadioButton(this, {80, 36, 80, 17}, QStringLiteral("Pl&anta"), true), "LoopPlantRadio");
  LoopStepRadio =
      Named(RadioButton(this, {165, 36, 130, 17}, QStringLiteral("Ensa&yo escalón"), false), "LoopStepRadio");
  LoopManualRadio = Named(RadioButton(this, {300, 36, 90, 17}, QStringLiteral("Man&ual"), false), "LoopManualRadio");
  LoopPlantRadio->setToolTip(
      QStringLiteral("La ecuación del tanque en el punto de trabajo, con el retardo θ y la carrera de la válvula"));
  LoopStepRadio->setToolTip(QStringLiteral("El último modelo ajustado en el laboratorio de sintonía (F3)"));
  LoopManualRadio->setToolTip(QStringLiteral("El modelo que escriba, como en un problema de libro"));
  Caption(this, {395, 38, 35, 13}, QStringLiteral("Lazo"), Right, TFace::Bold);
  LoopChoiceCombo = Named(new QComboBox(this), "LoopChoiceCombo");
  LoopChoiceCombo->setGeometry(435, 33, PanelWidth - 445, 22);
  LoopChoiceCombo->setFont(FaceFont(TFace::Regular));
  // Each entry carries its enum value as data. The handler and ChooseLoop go by that value, not by
  // the row, so the entries can be reordered freely.
  LoopChoiceCombo->addItem(QStringLiteral("Nivel (LC)"), static_cast<int>(TAnalysedLoop::Level));
  LoopChoiceCombo->addItem(QStringLiteral("Caudal (FC)"), static_cast<int>(TAnalysedLoop::Flow));
  LoopChoiceCombo->setToolTip(
      QStringLiteral("El lazo de nivel (en cascada, sobre el lazo de caudal cerrado) o el de caudal, FC sobre V1 y "
                     "FT, con el modelo de la planta"));
  LoopModelLabel = FigureLabel(this, {10, 58, PanelWidth - 20, 13}, "LoopModelLabel");

  LoopIntegratorRadio =
      Named(RadioButton(this, {10, 80, 95, 17}, QStringLiteral("I&ntegrador"), true), "LoopIntegratorRadio");
  LoopFirstOrderRadio =
      Named(RadioButton(this, {10, 98, 95, 17}, QStringLiteral("Primer &orden"), false), "LoopFirstOrderRadio");
  // The two kinds are a pair of their own, apart from the sources: set by hand.
  LoopIntegratorRadio->setAutoExclusive(false);
  LoopFirstOrderRadio->setAutoExclusive(false);
  LoopGainCaption = Caption(this, {110, 82, 60, 13}, QStringLiteral("k [%/s/%]"), Right);
  LoopGainCaption->KeepLetterSpacing();
  LoopGainEdit = Named(Edit(this, {175, 79, 64, 21}), "LoopGainEdit");
  Caption(this, {245, 82, 40, 13}, QStringLiteral("τ [s]"), Right);
  LoopTauEdit = Named(Edit(this, {290, 79, 56, 21}), "LoopTauEdit");
  Caption(this, {110, 106, 60, 13}, QStringLiteral("θ [s]"), Right);
  LoopThetaEdit = Named(Edit(this, {175, 103, 64, 21}), "LoopThetaEdit");
  Caption(this, {245, 106, 40, 13}, QStringLiteral("Tv [s]"), Right);
  LoopTvEdit = Named(Edit(this, {290, 103, 56, 21}), "LoopTvEdit");
  LoopManualApplyBt =
      Named(SpeedButton(this, {PanelWidth - 130, 90, 120, 22}, QStringLiteral("Apl&icar modelo")), "LoopManualApplyBt");
  LoopManualApplyBt->setToolTip(
      QStringLiteral("Usa el modelo escrito: k para el integrador, K y τ para el primer "
                     "orden; θ y Tv en segundos (Alt+I)"));
  LoopGainEdit->setToolTip(
      QStringLiteral("Ganancia: k en %/s por % de válvula (integrador) o K en % por % (primer "
                     "orden); la válvula accionada da el signo"));
  // These values let Manual be chosen before anything is typed. τ gets none, because the starting
  // kind is the integrator, for which LoopManualApplyClick does not read that field.
  LoopGainEdit->setText(FmtFloat2(0.01));
  LoopThetaEdit->setText(FmtFloat1(1));
  LoopTvEdit->setText(FmtFloat1(0));
  Bevel(this, {1, 132, PanelWidth - 2, 2});

  Caption(this, {10, 140, 200, 13}, QStringLiteral("Cifras del lazo L = C·G"), Left, TFace::Bold);
  LoopGainMarginLabel = FigureLabel(this, {10, 160, 340, 13}, "LoopGainMarginLabel");
  LoopPhaseMarginLabel = FigureLabel(this, {10, 177, 340, 13}, "LoopPhaseMarginLabel");
  LoopDelayMarginLabel = FigureLabel(this, {10, 194, 340, 13}, "LoopDelayMarginLabel");
  LoopMsLabel = FigureLabel(this, {360, 160, PanelWidth - 370, 13}, "LoopMsLabel");
  LoopBandwidthLabel = FigureLabel(this, {360, 177, PanelWidth - 370, 13}, "LoopBandwidthLabel");
  LoopStatusLabel = FigureLabel(this, {10, 212, PanelWidth - 140, 28}, "LoopStatusLabel");
  LoopStatusLabel->setWordWrap(true);
  LoopCopyBt =
      Named(SpeedButton(this, {PanelWidth - 120, 212, 110, 22}, QStringLiteral("Copiar ci&fras")), "LoopCopyBt");
  LoopCopyBt->setToolTip(
      QStringLiteral("Copia el modelo, la sintonía y las cifras en dos líneas para una hoja de cálculo (Alt+F)"));
  Bevel(this, {1, 244, PanelWidth - 2, 2});

  Caption(this, {10, 251, 300, 13}, QStringLiteral("Diagrama de Bode de L(jω)"), Left, TFace::Bold);
  LoopBodePlot = Named(new TBodePlot(this), "LoopBodePlot");
  LoopBodePlot->setGeometry(10, 268, PanelWidth - 20, 220);

  Caption(this, {10, 495, 200, 13}, QStringLiteral("Respuesta a la consigna"), Left, TFace::Bold);
  Caption(this, {210, 495, PanelWidth - 220, 13},
          QStringLiteral("azul: consigna; verde: nivel medido; trazos: predicho"), Right)
      ->SetOwnColor(ColorLoopGrey);
  LoopResponsePlot = Named(new TResponsePlot(this, LeastShownSpan), "LoopResponsePlot");
  LoopResponsePlot->setGeometry(10, 512, PanelWidth - 20, 150);
  LoopResponseNote = FigureLabel(this, {10, 667, PanelWidth - 20, 13}, "LoopResponseNote");

  // The activated signal comes only from the user's choice, not from setCurrentIndex, so
  // ChooseLoop can set the combo without calling itself again.
  BindHandler(LoopChoiceCombo, &QComboBox::activated, this,
              [this] { ChooseLoop(static_cast<TAnalysedLoop>(LoopChoiceCombo->currentData().toInt())); });
  // The clicked signal is likewise not sent by setChecked, so ShowSourceRadio can move the check
  // without starting another ChooseSource.
  BindHandler(LoopPlantRadio, &QRadioButton::clicked, this, [this] { ChooseSource(TLoopModelSource::Plant); });
  BindHandler(LoopStepRadio, &QRadioButton::clicked, this, [this] { ChooseSource(TLoopModelSource::StepTest); });
  BindHandler(LoopManualRadio, &QRadioButton::clicked, this, [this] { ChooseSource(TLoopModelSource::Manual); });
  // Without auto-exclusion a click on a radio already checked would uncheck it, and its partner
  // would not react. Setting both here on every click keeps exactly one checked. The lambda is
  // copied into both connections, so it outlives the constructor.
  const auto showKind = [this](bool firstOrder) {
    LoopIntegratorRadio->setChecked(!firstOrder);
    LoopFirstOrderRadio->setChecked(firstOrder);
    LoopTauEdit->setEnabled(firstOrder);
    LoopGainCaption->setText(firstOrder ? QStringLiteral("K [%/%]") : QStringLiteral("k [%/s/%]"));
  };
  connect(LoopIntegratorRadio, &QRadioButton::clicked, this, [showKind] { showKind(false); });
  connect(LoopFirstOrderRadio, &QRadioButton::clicked, this, [showKind] { showKind(true); });
  // Brings the τ field and the unit of the gain into line with the integrator, the kind checked at
  // the start.
  showKind(false);
  BindHandler(LoopManualApplyBt, &QPushButton::clicked, this, &TLoopAnalysisPanel::LoopManualApplyClick);
  // Return in one of the four fields applies the whole model, just as the button does.
  for (QLineEdit* edit : {LoopGainEdit, LoopTauEdit, LoopThetaEdit, LoopTvEdit}) {
    BindHandler(edit, &QLineEdit::returnPressed, this, &TLoopAnalysisPanel::LoopManualApplyClick);
  }
  BindHandler(LoopCopyBt, &QPushButton::clicked, this, &TLoopAnalysisPanel::LoopCopyClick);
  // The kinds' radios, made checked while still exclusive, took the check from the sources'.
  ShowSourceRadio();
  Update();
}

void TLoopAnalysisPanel::ShowInputs(const TLoopAnalysisInputs& inputs) {
  FInputs = inputs;
  Update();
}

void TLoopAnalysisPanel::ShowMeasured(const TMeasuredStep& measured) {
  // The event number counts within one run, so a later run can repeat it; comparing the step's
  // ends as well tells such events apart.
  const bool newEvent = measured.Event != FMeasured.Event || measured.Step.To != FMeasured.Step.To ||
                        measured.Step.From != FMeasured.Step.From;
  // Must come before Predict, which reads the step from FMeasured. The points grow between events,
  // so the plot is redrawn on each call even when the prediction stands.
  FMeasured = measured;
  if (newEvent) Predict();
  LoopResponsePlot->Show(FMeasured.Points, FPredicted);
}

void TLoopAnalysisPanel::ChooseSource(TLoopModelSource source) {
  // Only the first choice of Manual reads the fields. Once FManual holds a model, choosing the
  // source again brings that one back, whatever has been typed since without applying it.
  if (source == TLoopModelSource::Manual && !FManual) {
    try {
      LoopManualApplyClick();
    } catch (...) {
      // The click has already moved the check to Manual while FSource is unchanged, so the radios
      // are put back before the exception goes on to the caller.
      ShowSourceRadio();
      throw;
    }
    // LoopManualApplyClick has already set the source, the radios and the figures.
    return;
  }
  FSource = source;
  ShowSourceRadio();
  Update();
}

void TLoopAnalysisPanel::LoopManualApplyClick() {
  // Everything is read into a local and checked before a member is touched, so a throw on the way
  // leaves the previous model and source in force.
  TManualModel typed;
  typed.Kind = LoopFirstOrderRadio->isChecked() ? TModelKind::Fopdt : TModelKind::Integrating;
  typed.Gain = ParseTypedReal(LoopGainEdit->text());
  // An integrator has no time constant, so its field is not parsed and text left there cannot
  // block the model.
  typed.Tau = typed.Kind == TModelKind::Fopdt ? ParseTypedReal(LoopTauEdit->text()) : 0;
  typed.Theta = ParseTypedReal(LoopThetaEdit->text());
  typed.Tv = ParseTypedReal(LoopTvEdit->text());
  // The drive is passed as true just for this check. FManual keeps the typed values alone, and
  // Update builds the model from them again with the valve actually driven.
  const TLoopModelResult checked = ManualLoopModel(typed.Kind, typed.Gain, typed.Tau, typed.Theta, typed.Tv, true);
  if (checked.Fault != TLoopModelFault::None) throw RefusedInput(LoopModelFaultMessage(checked.Fault));
  FManual = typed;
  FSource = TLoopModelSource::Manual;
  ShowSourceRadio();
  Update();
}

// Qt ignores setChecked(false) on the checked button of an exclusive group, and checking another
// one clears it. Going from Plant to Manual, the first call therefore does nothing and the third
// moves the check.
void TLoopAnalysisPanel::ShowSourceRadio() {
  LoopPlantRadio->setChecked(FSource == TLoopModelSource::Plant);
  LoopStepRadio->setChecked(FSource == TLoopModelSource::StepTest);
  LoopManualRadio->setChecked(FSource == TLoopModelSource::Manual);
}

// Sets the combo as well, for callers other than the combo itself. FSource is left alone, so the
// level loop finds its source again after a look at the flow loop.
void TLoopAnalysisPanel::ChooseLoop(TAnalysedLoop loop) {
  FLoop = loop;
  LoopChoiceCombo->setCurrentIndex(LoopChoiceCombo->findData(static_cast<int>(loop)));
  Update();
}

void TLoopAnalysisPanel::Update() {
  // Without an operating point the drive counts as charge, the same as the initial FChargeDriven.
  const bool chargeDriven = FInputs.Point ? FInputs.Point->ChargeDriven : true;
  const TLoopController level = LoopController(FInputs.Tuning, FInputs.Options.FilterN);
  // The step test and manual sources keep the level controller as it is; only the plant branch may
  // replace it, with the controller that belongs to the loop analysed.
  TLoopController controller = level;
  TLoopModelResult result;
  QString fault;
  // The flow loop's model is always the plant's.
  switch (FLoop == TAnalysedLoop::Flow ? TLoopModelSource::Plant : FSource) {
    case TLoopModelSource::Plant:
      if (FInputs.Point) {
        const TAnalysedModel analysed =
            AnalysedPlantModel(FLoop, FInputs.Structure, *FInputs.Point, level,
                               LoopController(FInputs.FlowTuning, FInputs.FlowOptions.FilterN));
        result = analysed.Result;
        controller = analysed.Controller;
        // A refusal fills fault, and the result beside it is then not looked at.
        if (!analysed.Refusal.empty()) fault = QStringLiteral("Sin modelo: ") + Utf8(analysed.Refusal);
      } else {
        fault = QStringLiteral("Sin modelo: la planta aparece con la consola.");
      }
      break;
    case TLoopModelSource::StepTest:
      if (FInputs.StepFit) {
        result = StepTestLoopModel(*FInputs.StepFit);
      } else {
        fault = QStringLiteral("Sin modelo: haga un ensayo escalón en el laboratorio de sintonía (F3).");
      }
      break;
    case TLoopModelSource::Manual:
      if (FManual) {
        result = ManualLoopModel(FManual->Kind, FManual->Gain, FManual->Tau, FManual->Theta, FManual->Tv, chargeDriven);
      } else {
        fault = QStringLiteral("Sin modelo: escriba uno y pulse «Aplicar modelo».");
      }
      break;
  }
  std::optional<TLoopModel> model;
  // The text is tested first because a source with nothing to offer leaves result at its defaults.
  // From here on either model or fault is set, never both.
  if (fault.isEmpty()) {
    if (result.Fault == TLoopModelFault::None) {
      model = result.Model;
    } else {
      fault = QStringLiteral("Sin modelo: ") + Utf8(LoopModelFaultMessage(result.Fault));
    }
  }
  // The step test's fit carries the sign of the valve it was made on: the loop is that valve's.
  // The flow rises with V1's opening, as the level with V1's.
  const bool loopCharge = FLoop == TAnalysedLoop::Flow                           ? true
                          : model && model->Source == TLoopModelSource::StepTest ? model->Gain > 0
                                                                                 : chargeDriven;
  // FAnalysed lets the first pass through, when there is nothing to compare with. The has_value
  // test precedes SameLoopModel so that both models are dereferenced only when present. Controller
  // terms are compared exactly, so the smallest change of tuning counts.
  const bool same = FAnalysed && model.has_value() == FModel.has_value() &&
                    (!model || SameLoopModel(*model, *FModel)) && controller.Kp == FController.Kp &&
                    controller.Ki == FController.Ki && controller.Kd == FController.Kd &&
                    controller.FilterN == FController.FilterN && loopCharge == FChargeDriven;
  // Returning before FModel is stored keeps the comparison against the model last analysed, not
  // the last one seen, so slow drift adds up. From a gain of 0.0100, 0.01004 is still the same,
  // but 0.01006 differs by more than 0.5 % and starts a new analysis.
  if (same) return;
  FModel = model;
  FController = controller;
  FChargeDriven = loopCharge;
  FAnalysed = true;
  // Cleared first, so that the figures of an earlier model do not outlive it when there is none
  // now.
  FFigures = TLoopFigures{};
  std::vector<TBodePoint> bode;
  if (FModel) {
    ++FAnalysisCount;
    FFigures = AnalyseLoop(*FModel, FController, FChargeDriven);
    // Four decades round the crossover, or round the slowest corner without one.
    double centre = FFigures.Wc ? *FFigures.Wc : (FFigures.W180 ? *FFigures.W180 : 0.0);
    // Reached when neither crossover exists. With τ = 50 s, θ = 2 s and Tv = 0 the slowest is 50
    // s, the centre 0.02 rad/s and the diagram runs from 0.0002 to 2 rad/s. The 1.0 in the list
    // prevents a division by zero when all three are 0.
    if (!(centre > 0)) {
      const double slowest = std::max({FModel->Tau, FModel->Theta, FModel->Tv, 1.0});
      centre = 1 / slowest;
    }
    bode = LoopBode(*FModel, FController, FChargeDriven, centre / 100, centre * 100, BodePoints);
  }
  // The members are complete by now, as the calls below read them. Predict must precede the
  // response plot, which draws FPredicted.
  ShowModelText(fault);
  ShowFigures();
  LoopBodePlot->Show(bode, FFigures);
  Predict();
  LoopResponsePlot->Show(FMeasured.Points, FPredicted);
}

void TLoopAnalysisPanel::ShowModelText(const QString& fault) {
  LoopModelLabel->SetOwnColor(fault.isEmpty() ? QColor(Qt::black).rgb() : ColorUnstable);
  LoopModelLabel->setText(FModel ? ModelText(*FModel) : fault);
}

void TLoopAnalysisPanel::ShowFigures() {
  const QString none = QStringLiteral("—");
  const TLoopFigures& f = FFigures;
  // FModel is tested too, because without a model FFigures holds only its defaults. Margins
  // describe a closed loop that is stable, so otherwise the five labels show a dash.
  const bool stable = FModel && f.Status == TLoopStatus::Stable;
  // In a stable loop a missing gain margin is an answer, not a gap: the phase never reaches −180°,
  // so no finite gain factor is given. The phase margin below treats a missing gain crossover in
  // the same way.
  LoopGainMarginLabel->setText(
      QStringLiteral("Margen de ganancia MG: ") +
      (!stable        ? none
       : f.GainMargin ? QStringLiteral("%1 (%2 dB) a ω180 = %3 rad/s")
                            .arg(Num(*f.GainMargin), FmtFloat1(*f.GainMarginDb()), Num(f.W180.value_or(0)))
                      : QStringLiteral("infinito (la fase no cruza −180°)")));
  LoopPhaseMarginLabel->setText(
      QStringLiteral("Margen de fase MF: ") +
      (!stable         ? none
       : f.PhaseMargin ? QStringLiteral("%1° a ωc = %2 rad/s").arg(FmtFloat1(*f.PhaseMargin), Num(f.Wc.value_or(0)))
                       : QStringLiteral("sin cruce de ganancia")));
  LoopDelayMarginLabel->setText(QStringLiteral("Margen de retardo MR: ") +
                                (stable && f.DelayMargin ? FmtFloat2(*f.DelayMargin) + QStringLiteral(" s") : none));
  LoopMsLabel->setText(QStringLiteral("Pico de sensibilidad Ms: ") + (stable && f.Ms ? FmtFloat2(*f.Ms) : none));
  LoopBandwidthLabel->setText(QStringLiteral("Ancho de banda: ") +
                              (stable && f.Bandwidth ? Num(*f.Bandwidth) + QStringLiteral(" rad/s") : none));
  // Stays empty without a model, since the model label already gives the reason.
  QString status;
  if (FModel && f.Status != TLoopStatus::Stable) {
    status = Utf8(LoopStatusMessage(f.Status, f.UnstablePoles));
  } else if (stable) {
    status =
        QStringLiteral("Lazo estable con la sintonía en vigor") +
        (FController.FilterN > 0 ? QStringLiteral(" y el filtro de la derivada (N = %1).").arg(Num(FController.FilterN))
                                 : QStringLiteral("."));
  }
  LoopStatusLabel->SetOwnColor(stable ? QColor(Qt::black).rgb() : ColorUnstable);
  LoopStatusLabel->setText(status);
  // LoopCopyClick refuses a missing model as well, because it can be called without the button.
  LoopCopyBt->setEnabled(FModel.has_value());
}

void TLoopAnalysisPanel::Predict() {
  // Cleared before the cases below, so each one that ends in a note alone also leaves no old
  // curve. The callers redraw the plot afterwards.
  FPredicted.clear();
  QString note;
  if (FLoop == TAnalysedLoop::Flow) {
    note = QStringLiteral("La respuesta medida y predicha es la del lazo de nivel: elija «Nivel (LC)».");
  } else if (FMeasured.Event == 0) {
    note = QStringLiteral("Sin escalón de consigna medido: en automático, cambie la consigna.");
  } else if (!FModel) {
    note = QStringLiteral("Sin modelo, no hay predicción.");
  } else {
    // Works on a copy, so FMeasured keeps the step as it was measured. The drive is that of the
    // loop analysed, which for a step test follows the sign of the fitted gain and can differ from
    // the valve now driven.
    TSetpointStep step = FMeasured.Step;
    step.ChargeDriven = FChargeDriven;
    step.Duration = PredictedSpan;
    const TResponsePrediction prediction = PredictSetpointResponse(*FModel, FController, step);
    if (prediction.Fault != TResponseFault::None) {
      note = QStringLiteral("Sin predicción: ") + Utf8(ResponseFaultMessage(prediction.Fault));
    } else {
      FPredicted = prediction.Points;
      // The prediction's figures in the evaluation's terms, beside the measured event's in F2.
      const TEventFigures predicted = PredictedFigures(FPredicted, step);
      const auto figure = [](const std::optional<double>& value) {
        return value ? FmtFloat3(*value) : QStringLiteral("–");
      };
      // Each arg call fills the lowest markers left, so the order of the calls matters: the event
      // takes %1, the two setpoints %2 and %3, the three figures %4 to %6. A bare % followed by a
      // space is left as text.
      note =
          QStringLiteral("Evento %1: consigna de %2 % a %3 %. Predicho: subida %4 s, sobreosc. %5 %, establec. %6 s.")
              .arg(FMeasured.Event)
              .arg(FmtFloat1(FMeasured.Step.From), FmtFloat1(FMeasured.Step.To))
              .arg(figure(predicted.RiseTime), figure(predicted.Overshoot), figure(predicted.SettlingTime));
      const TPidOptions& options = FInputs.Options;
      // True as soon as one option departs from the plain law, for example a setpoint weight of
      // 0.7. The derivative filter is not among them, because FController already carries it.
      if (options.DerivativeOnMeasurement || options.SetpointWeight != 1 || options.Feedforward ||
          options.AntiWindup != TAntiWindup::Clamp) {
        note += QStringLiteral(" La predicción usa la ley simple del PID, sin las opciones en vigor.");
      }
    }
  }
  LoopResponseNote->setText(note);
}

QString TLoopAnalysisPanel::FiguresText() const {
  if (!FModel) return QString();
  // QLocale() is the application's default locale, so a comma locale gives 0,5 and a point locale
  // 0.5.
  const std::string mark = QLocale().decimalPoint().toStdString();
  return Utf8(LoopFiguresHeader()) + u'\n' + Utf8(LoopFiguresLine(*FModel, FController, FFigures, mark));
}

void TLoopAnalysisPanel::LoopCopyClick() {
  if (!FModel) throw RefusedInput("No hay cifras que copiar: el lazo no tiene modelo.");
  QGuiApplication::clipboard()->setText(FiguresText());
}

}  // namespace vasorel
