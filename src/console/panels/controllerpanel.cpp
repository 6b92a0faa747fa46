#include "console/panels/controllerpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <string>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"

// The panel "Controlador": the PID's parts live and the switches of its law.

namespace vasorel {

using namespace layout;

namespace {

constexpr int PanelWidth = 400;
constexpr int PanelHeight = 414;
constexpr int BarLeft = 170;
constexpr int BarWidth = 220;
constexpr int RowTop = 56;
constexpr int RowStep = 22;
constexpr int SwitchTop = 244;
constexpr int SwitchStep = 27;
constexpr int FieldLeft = 190;

const QString AntiWindupHint = QStringLiteral(
    "Evita que la integral siga creciendo mientras la válvula está en 0 % o 100 %; úselo cuando la salida se "
    "satura en saltos grandes (por ejemplo, al bajar la consigna) y el nivel pasa de largo.");
const QString FilterHint = QStringLiteral(
    "Suaviza el término derivativo con una constante de tiempo TD/N (vacío o 0: sin filtro; habitual N = 8–20); "
    "úselo siempre que la medida tenga ruido.");
const QString DerivativeHint = QStringLiteral(
    "Deriva el nivel medido en vez del error, así un cambio de consigna no da un golpe a la válvula; es lo "
    "habitual en la industria cuando se mueve la consigna a mano.");
const QString WeightHint = QStringLiteral(
    "Con b < 1 el término proporcional recibe solo una parte del salto de consigna y la sobreoscilación baja sin "
    "cambiar la respuesta a las perturbaciones; úselo cuando la sintonía es buena para cargas pero brusca ante "
    "cambios de consigna.");
const QString BumplessHint = QStringLiteral(
    "Al pulsar «Aplicar» se reescala la integral para que la salida no salte; úselo para retocar la sintonía con "
    "el proceso en marcha.");
const QString FeedforwardHint = QStringLiteral(
    "Mide los caudales de V3 y V4 y mueve la válvula del lazo lo necesario para compensarlos antes de que cambie "
    "el nivel; úsela cuando una perturbación se puede medir.");

// A word-wrapped hint: Qt wraps a tooltip only when it is rich text.
QString Hint(const QString& text) { return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>"); }

// A caption whose ampersand marks its field's Alt key.
QLabel* BuddyCaption(QWidget* parent, QRect place, const QString& text, QWidget* buddy, const QString& hint) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setFont(FaceFont(TFace::Regular));
  label->setBuddy(buddy);
  label->setToolTip(Hint(hint));
  buddy->setToolTip(Hint(hint));
  return label;
}

// A number of the options as the edit shows it, with the locale's decimal mark.
QString OptionNumber(double value) { return QLocale().toString(value, 'g', 12); }

// A typed option: empty is `empty`, anything else a strict real.
double ReadOption(const QLineEdit& edit, double empty) {
  const QString text = edit.text().trimmed();
  return text.isEmpty() ? empty : ParseTypedReal(text);
}

// One decimal with its sign: "+12.5", "-3.0", "0.0".
QString SignedPercent(double value) {
  const QString text = FmtFloat1(value);
  return std::round(value * 10) > 0 ? u'+' + text : text;
}

}  // namespace

QSize TControllerPanel::FirstSize() { return {PanelWidth, PanelHeight}; }

TControllerPanel::TControllerPanel(QWidget* console)
    : TToolWindow(console, QStringLiteral("Controlador"), {PanelWidth, PanelHeight}, ColorFloatPanel,
                  QStringLiteral("C O N T R O L A D O R"), ColorStripController) {
  setObjectName(QStringLiteral("ControllerPanel"));

  Caption(this, {10, 36, 260, 13}, QStringLiteral("Aportes a la salida [%]"), Left, TFace::Bold);
  static constexpr const char* PartNames[PartCount] = {"Proporcional P", "Integral I", "Derivativo D",
                                                       "Prealimentación", "Total"};
  static constexpr const char* ValueNames[PartCount] = {"ControllerPValue", "ControllerIValue", "ControllerDValue",
                                                        "ControllerFfValue", "ControllerTotalValue"};
  static constexpr const char* BarNames[PartCount] = {"ControllerPBar", "ControllerIBar", "ControllerDBar",
                                                      "ControllerFfBar", "ControllerTotalBar"};
  static constexpr QRgb BarColors[PartCount] = {ColorBarP, ColorBarI, ColorBarD, ColorDisturbance, ColorOutput};
  for (int part = 0; part < PartCount; ++part) {
    const int y = RowTop + part * RowStep;
    Caption(this, {10, y + 1, 100, 14}, QString::fromUtf8(PartNames[part]), Left,
            part == PartTotal ? TFace::Bold : TFace::Regular);
    FValueLabels[part] = Named(Caption(this, {106, y + 1, 56, 14}, QString(), Right, TFace::Bold), ValueNames[part]);
    FValueLabels[part]->KeepLetterSpacing();
    FBars[part] = Named(new TContributionBar(this, {BarLeft, y, BarWidth, 16}, BarColors[part]), BarNames[part]);
  }
  const int scaleY = RowTop + PartCount * RowStep - 4;
  Caption(this, {BarLeft - 10, scaleY, 40, 13}, QStringLiteral("−100"), Left);
  Caption(this, {BarLeft + BarWidth / 2 - 20, scaleY, 40, 13}, QStringLiteral("0"), Centre);
  Caption(this, {BarLeft + BarWidth - 40, scaleY, 40, 13}, QStringLiteral("+100"), Right);
  FNoteLabel = Named(Caption(this, {10, scaleY + 17, PanelWidth - 20, 28}, QString()), "ControllerNote");
  FNoteLabel->KeepLetterSpacing();
  FNoteLabel->setWordWrap(true);
  FNoteLabel->SetOwnColor(ColorWarning);

  Bevel(this, {1, SwitchTop - 26, PanelWidth - 2, 2});
  Caption(this, {10, SwitchTop - 20, 260, 13}, QStringLiteral("Opciones de la ley PID"), Left, TFace::Bold);

  int y = SwitchTop;
  FAntiWindupCombo = Named(new QComboBox(this), "AntiWindupCombo");
  FAntiWindupCombo->setGeometry(FieldLeft, y, PanelWidth - FieldLeft - 10, 22);
  FAntiWindupCombo->setFont(FaceFont(TFace::Regular));
  FAntiWindupCombo->addItem(QStringLiteral("Límite ±100 %"), static_cast<int>(TAntiWindup::Clamp));
  FAntiWindupCombo->addItem(QStringLiteral("Integración condicional"), static_cast<int>(TAntiWindup::Conditional));
  FAntiWindupCombo->addItem(QStringLiteral("Retrocálculo"), static_cast<int>(TAntiWindup::BackCalculation));
  BuddyCaption(this, {10, y, FieldLeft - 14, 22}, QStringLiteral("Anti-&windup"), FAntiWindupCombo, AntiWindupHint);

  y += SwitchStep;
  FFilterEdit = Named(Edit(this, {FieldLeft, y, 50, 21}), "FilterNEdit");
  BuddyCaption(this, {10, y, FieldLeft - 14, 21}, QStringLiteral("Filtro derivativo &N"), FFilterEdit, FilterHint);
  Caption(this, {FieldLeft + 56, y + 4, PanelWidth - FieldLeft - 62, 13},
          QStringLiteral("vacío o 0: sin filtro; 2 a 50"));

  y += SwitchStep;
  FDerivativeCheck =
      Named(CheckBox(this, {10, y, PanelWidth - 20, 20}, QStringLiteral("Derivada sobre la &medida"), false),
            "DerivativeOnMeasurementCheck");
  FDerivativeCheck->setToolTip(Hint(DerivativeHint));

  y += SwitchStep;
  FWeightEdit = Named(Edit(this, {FieldLeft, y, 50, 21}), "SetpointWeightEdit");
  BuddyCaption(this, {10, y, FieldLeft - 14, 21}, QStringLiteral("&Peso de consigna b"), FWeightEdit, WeightHint);
  Caption(this, {FieldLeft + 56, y + 4, PanelWidth - FieldLeft - 62, 13}, QStringLiteral("0 a 1; 1: sin peso"));

  y += SwitchStep;
  FBumplessCheck =
      Named(CheckBox(this, {10, y, PanelWidth - 20, 20}, QStringLiteral("Cambio sin &salto"), false), "BumplessCheck");
  FBumplessCheck->setToolTip(Hint(BumplessHint));

  y += SwitchStep;
  FFeedforwardCheck =
      Named(CheckBox(this, {10, y, PanelWidth - 20, 20}, QStringLiteral("Prealimentación de &V3/V4"), false),
            "FeedforwardCheck");
  FFeedforwardCheck->setToolTip(Hint(FeedforwardHint));

  setTabOrder(FAntiWindupCombo, FFilterEdit);
  setTabOrder(FFilterEdit, FDerivativeCheck);
  setTabOrder(FDerivativeCheck, FWeightEdit);
  setTabOrder(FWeightEdit, FBumplessCheck);
  setTabOrder(FBumplessCheck, FFeedforwardCheck);

  BindHandler(FAntiWindupCombo, &QComboBox::activated, this, &TControllerPanel::AntiWindupChange);
  // Enter, or leaving the field after a change.
  BindHandler(FFilterEdit, &QLineEdit::editingFinished, this, &TControllerPanel::FilterEditDone);
  BindHandler(FWeightEdit, &QLineEdit::editingFinished, this, &TControllerPanel::WeightEditDone);
  BindHandler(FDerivativeCheck, &QCheckBox::clicked, this, &TControllerPanel::DerivativeCheckClick);
  BindHandler(FBumplessCheck, &QCheckBox::clicked, this, &TControllerPanel::BumplessCheckClick);
  BindHandler(FFeedforwardCheck, &QCheckBox::clicked, this, &TControllerPanel::FeedforwardCheckClick);

  ShowOptions(FOptions);
  ShowContributions({});
}

void TControllerPanel::ShowOptions(const TPidOptions& options) {
  FOptions = options;
  FShowing = true;
  FAntiWindupCombo->setCurrentIndex(FAntiWindupCombo->findData(static_cast<int>(options.AntiWindup)));
  FFilterEdit->setText(options.FilterN == 0 ? QString() : OptionNumber(options.FilterN));
  FDerivativeCheck->setChecked(options.DerivativeOnMeasurement);
  FWeightEdit->setText(OptionNumber(options.SetpointWeight));
  FBumplessCheck->setChecked(options.BumplessApply);
  FFeedforwardCheck->setChecked(options.Feedforward);
  FShowing = false;
}

void TControllerPanel::ShowContributions(const TPidContributions& contributions) {
  const bool active = contributions.LawActive;
  const double values[PartCount] = {contributions.P, contributions.I, contributions.D, contributions.Feedforward,
                                    contributions.Total};
  for (int part = 0; part < PartCount; ++part) {
    const QString text = active ? SignedPercent(values[part]) : QStringLiteral("–");
    if (FValueLabels[part]->text() != text) FValueLabels[part]->setText(text);
    FBars[part]->Show(active, values[part]);
  }
  QString note;
  if (!active) {
    note = QStringLiteral("El PID no actúa: control en manual, marcha detenida o ensayo de relé.");
  } else if (contributions.FeedforwardOutOfRange) {
    note = QStringLiteral(
        "La prealimentación no puede compensar V3/V4: la válvula del lazo no llega dentro de 0 a 100 %.");
  }
  if (FNoteLabel->text() != note) FNoteLabel->setText(note);
}

void TControllerPanel::Announce(const TPidOptions& options) {
  if (options == FOptions) return;
  const std::string error = PidOptionsError(options);
  if (!error.empty()) throw RefusedInput(error);
  emit optionsChosen(options);
}

void TControllerPanel::AntiWindupChange() {
  if (FShowing) return;
  TPidOptions options = FOptions;
  options.AntiWindup = static_cast<TAntiWindup>(FAntiWindupCombo->currentData().toInt());
  Announce(options);
}

void TControllerPanel::FilterEditDone() {
  if (FShowing) return;
  TPidOptions options = FOptions;
  options.FilterN = ReadOption(*FFilterEdit, 0);
  Announce(options);
}

void TControllerPanel::DerivativeCheckClick() {
  if (FShowing) return;
  TPidOptions options = FOptions;
  options.DerivativeOnMeasurement = FDerivativeCheck->isChecked();
  Announce(options);
}

void TControllerPanel::WeightEditDone() {
  if (FShowing) return;
  TPidOptions options = FOptions;
  options.SetpointWeight = ReadOption(*FWeightEdit, 1);
  Announce(options);
}

void TControllerPanel::BumplessCheckClick() {
  if (FShowing) return;
  TPidOptions options = FOptions;
  options.BumplessApply = FBumplessCheck->isChecked();
  Announce(options);
}

void TControllerPanel::FeedforwardCheckClick() {
  if (FShowing) return;
  TPidOptions options = FOptions;
  options.Feedforward = FFeedforwardCheck->isChecked();
  Announce(options);
}

}  // namespace vasorel
