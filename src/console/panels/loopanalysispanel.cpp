#include "console/panels/loopanalysispanel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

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

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// About three significant digits, in the locale's mark.
QString Num(double value) {
  const double size = std::abs(value);
  if (size >= 100) return FmtFloat1(value);
  if (size >= 1) return FmtFloat2(value);
  if (size >= 0.1) return FmtFloat3(value);
  return FmtFloat5(value);
}

bool Near(double a, double b) { return std::abs(a - b) <= 0.005 * std::max(std::abs(a), std::abs(b)); }

TLabel* FigureLabel(QWidget* parent, QRect place, const char* name) {
  TLabel* label = Named(Caption(parent, place, QString()), name);
  label->KeepLetterSpacing();
  return label;
}

QString ModelText(const TLoopModel& model) {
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

bool SameLoopModel(const TLoopModel& a, const TLoopModel& b) {
  return a.Source == b.Source && a.Kind == b.Kind && (a.Gain > 0) == (b.Gain > 0) && Near(a.Gain, b.Gain) &&
         Near(a.Tau, b.Tau) && Near(a.Theta, b.Theta) && Near(a.Tv, b.Tv) && Near(a.Stroke, b.Stroke);
}

// ---------------------------------------------------------------------------------------------

TBodePlot::TBodePlot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TBodePlot::Show(const std::vector<TBodePoint>& points, const TLoopFigures& figures) {
  FPoints = points;
  FFigures = figures;
  update();
}

void TBodePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(ColorBevelShadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (FPoints.size() < 2) return;
  painter.setFont(FaceFont(TFace::Regular));

  const double wMin = FPoints.front().W;
  const double wMax = FPoints.back().W;
  // The magnitude's range in whole 20 dB steps round the curve, at most ±80 dB; the phase's in 90°.
  double dbLow = 0, dbHigh = 0, phLow = -180, phHigh = -90;
  for (const TBodePoint& p : FPoints) {
    dbLow = std::min(dbLow, p.MagnitudeDb);
    dbHigh = std::max(dbHigh, p.MagnitudeDb);
    phLow = std::min(phLow, p.PhaseDeg);
    phHigh = std::max(phHigh, p.PhaseDeg);
  }
  dbLow = std::max(-80.0, std::floor(dbLow / 20) * 20);
  dbHigh = std::min(80.0, std::ceil(dbHigh / 20) * 20);
  if (dbHigh - dbLow < 40) dbHigh = dbLow + 40;
  phLow = std::max(-540.0, std::floor(phLow / 90) * 90);
  phHigh = std::min(90.0, std::ceil(phHigh / 90) * 90);
  if (phHigh - phLow < 180) phLow = phHigh - 180;

  const int axis = 42;  // the scales' labels on the left
  const QRectF whole = QRectF(rect()).adjusted(axis, 8, -10, -20);
  const double half = (whole.height() - 12) / 2;
  const QRectF mag(whole.left(), whole.top(), whole.width(), half);
  const QRectF phase(whole.left(), whole.bottom() - half, whole.width(), half);
  const auto x = [&](double w) { return mag.left() + std::log10(w / wMin) / std::log10(wMax / wMin) * mag.width(); };
  const auto yMag = [&](double db) {
    return mag.bottom() - (std::clamp(db, dbLow, dbHigh) - dbLow) / (dbHigh - dbLow) * mag.height();
  };
  const auto yPhase = [&](double deg) {
    return phase.bottom() - (std::clamp(deg, phLow, phHigh) - phLow) / (phHigh - phLow) * phase.height();
  };

  // The grid: decades of ω, 20 dB and 90° steps; 0 dB and −180° darker.
  painter.setPen(QColor(ColorPlotGrid));
  for (double decade = std::pow(10.0, std::ceil(std::log10(wMin) - 1e-9)); decade <= wMax * (1 + 1e-9); decade *= 10) {
    painter.setPen(QColor(ColorPlotGrid));
    painter.drawLine(QPointF(x(decade), mag.top()), QPointF(x(decade), mag.bottom()));
    painter.drawLine(QPointF(x(decade), phase.top()), QPointF(x(decade), phase.bottom()));
    painter.setPen(QColor(ColorLoopGrey));
    const QString label = decade >= 1 ? QString::number(decade, 'f', 0) : QLocale().toString(decade, 'g', 3);
    painter.drawText(QRectF(x(decade) - 30, phase.bottom() + 2, 60, 14), Qt::AlignHCenter | Qt::AlignTop, label);
  }
  painter.drawText(QRectF(phase.right() - 60, phase.bottom() + 2, 60, 14), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("ω [rad/s]"));
  for (double db = dbLow; db <= dbHigh; db += 20) {
    painter.setPen(QColor(db == 0 ? ColorLoopGrey : ColorPlotGrid));
    painter.drawLine(QPointF(mag.left(), yMag(db)), QPointF(mag.right(), yMag(db)));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(QRectF(2, yMag(db) - 7, axis - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(db, 'f', 0));
  }
  for (double deg = phLow; deg <= phHigh; deg += 90) {
    painter.setPen(QColor(std::fmod(deg + 180, 360) == 0 ? ColorLoopGrey : ColorPlotGrid));
    painter.drawLine(QPointF(phase.left(), yPhase(deg)), QPointF(phase.right(), yPhase(deg)));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(QRectF(2, yPhase(deg) - 7, axis - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(deg, 'f', 0) + u'°');
  }
  painter.setPen(QColor(ColorBevelShadow));
  painter.drawRect(mag);
  painter.drawRect(phase);

  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath magPath, phasePath;
  magPath.moveTo(x(FPoints.front().W), yMag(FPoints.front().MagnitudeDb));
  phasePath.moveTo(x(FPoints.front().W), yPhase(FPoints.front().PhaseDeg));
  for (const TBodePoint& p : FPoints) {
    magPath.lineTo(x(p.W), yMag(p.MagnitudeDb));
    phasePath.lineTo(x(p.W), yPhase(p.PhaseDeg));
  }
  painter.setPen(QPen(QColor(ColorModel), 1.5));
  painter.drawPath(magPath);
  painter.drawPath(phasePath);

  // The margins: the phase's distance above −180° at ωc, the magnitude's below 0 dB at ω180.
  const auto inRange = [&](const std::optional<double>& w) { return w && *w >= wMin && *w <= wMax; };
  QPen marginPen(QColor(ColorMargin), 2);
  if (inRange(FFigures.Wc) && FFigures.PhaseMargin) {
    const double xc = x(*FFigures.Wc);
    painter.setPen(QPen(QColor(ColorMargin), 1, Qt::DotLine));
    painter.drawLine(QPointF(xc, mag.top()), QPointF(xc, phase.bottom()));
    painter.setPen(marginPen);
    painter.drawLine(QPointF(xc, yPhase(-180)), QPointF(xc, yPhase(-180 + *FFigures.PhaseMargin)));
    painter.drawText(QRectF(xc + 4, yPhase(-180 + *FFigures.PhaseMargin / 2) - 7, 90, 14),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MF"));
  }
  if (inRange(FFigures.W180) && FFigures.GainMargin) {
    const double x180 = x(*FFigures.W180);
    painter.setPen(QPen(QColor(ColorMargin), 1, Qt::DotLine));
    painter.drawLine(QPointF(x180, mag.top()), QPointF(x180, phase.bottom()));
    painter.setPen(marginPen);
    const double db = 20 * std::log10(*FFigures.GainMargin);
    painter.drawLine(QPointF(x180, yMag(0)), QPointF(x180, yMag(-db)));
    painter.drawText(QRectF(x180 + 4, yMag(-db / 2) - 7, 90, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("MG"));
  }

  // The plots' names last, on a patch of their own, so no curve runs through them.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const auto caption = [&](const QRectF& plot, const QString& text) {
    const QRectF box(plot.left() + 1, plot.top() + 1, painter.fontMetrics().horizontalAdvance(text) + 8, 14);
    painter.fillRect(box, Qt::white);
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  caption(mag, QStringLiteral("|L| [dB]"));
  caption(phase, QStringLiteral("fase de L [°]"));
}

// ---------------------------------------------------------------------------------------------

TResponsePlot::TResponsePlot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TResponsePlot::Show(const std::vector<TResponsePoint>& measured, const std::vector<TResponsePoint>& predicted) {
  FMeasured = measured;
  FPredicted = predicted;
  update();
}

void TResponsePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(ColorBevelShadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (FMeasured.empty() && FPredicted.empty()) return;
  painter.setFont(FaceFont(TFace::Regular));

  const double span = std::max(LeastShownSpan, FMeasured.empty() ? 0.0 : FMeasured.back().Time);
  double low = 100, high = 0;
  const auto widen = [&](const std::vector<TResponsePoint>& points) {
    for (const TResponsePoint& p : points) {
      if (p.Time > span) break;
      low = std::min({low, p.Level, p.Setpoint});
      high = std::max({high, p.Level, p.Setpoint});
    }
  };
  widen(FMeasured);
  widen(FPredicted);
  low = std::max(0.0, std::floor(low - 1));
  high = std::min(100.0, std::ceil(high + 1));
  if (high - low < 2) high = low + 2;

  const int axis = 42;
  const QRectF area = QRectF(rect()).adjusted(axis, 8, -10, -20);
  const auto x = [&](double t) { return area.left() + t / span * area.width(); };
  const auto y = [&](double level) { return area.bottom() - (level - low) / (high - low) * area.height(); };

  const double levelStep = high - low > 20 ? 10 : (high - low > 8 ? 2 : 1);
  for (double level = std::ceil(low / levelStep) * levelStep; level <= high; level += levelStep) {
    painter.setPen(QColor(ColorPlotGrid));
    painter.drawLine(QPointF(area.left(), y(level)), QPointF(area.right(), y(level)));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(QRectF(2, y(level) - 7, axis - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(level, 'f', 0) + u'%');
  }
  const double timeStep = span > 120 ? 30 : 10;
  for (double t = 0; t <= span + 1e-9; t += timeStep) {
    painter.setPen(QColor(ColorPlotGrid));
    painter.drawLine(QPointF(x(t), area.top()), QPointF(x(t), area.bottom()));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(QRectF(x(t) - 30, area.bottom() + 2, 60, 14), Qt::AlignHCenter | Qt::AlignTop,
                     QString::number(t, 'f', 0));
  }
  painter.drawText(QRectF(area.right() - 40, area.bottom() + 2, 40, 14), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("t [s]"));
  painter.setPen(QColor(ColorBevelShadow));
  painter.drawRect(area);

  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(area.adjusted(-1, -1, 1, 1));
  const auto path = [&](const std::vector<TResponsePoint>& points, double TResponsePoint::*field) {
    QPainterPath curve;
    bool first = true;
    for (const TResponsePoint& p : points) {
      if (p.Time > span) break;
      const QPointF at(x(p.Time), y(p.*field));
      if (first) {
        curve.moveTo(at);
        first = false;
      } else {
        curve.lineTo(at);
      }
    }
    return curve;
  };
  // The lagged setpoint as the trend draws it, the measured level in the trend's green, the
  // prediction dashed in the model's colour as the lab draws its fit.
  const std::vector<TResponsePoint>& setpoints = FMeasured.empty() ? FPredicted : FMeasured;
  painter.setPen(QPen(QColor(ColorSetPoint), 1));
  painter.drawPath(path(setpoints, &TResponsePoint::Setpoint));
  painter.setPen(QPen(QColor(ColorInput), 1.5));
  painter.drawPath(path(FMeasured, &TResponsePoint::Level));
  painter.setPen(QPen(QColor(ColorModel), 1.5, Qt::DashLine));
  painter.drawPath(path(FPredicted, &TResponsePoint::Level));
}

// ---------------------------------------------------------------------------------------------

QSize TLoopAnalysisPanel::FirstSize() { return {PanelWidth, PanelHeight}; }

TLoopAnalysisPanel::TLoopAnalysisPanel(QWidget* console)
    : TToolWindow(console, QStringLiteral("Análisis del lazo"), {PanelWidth, PanelHeight}, ColorFloatPanel,
                  QStringLiteral("A N Á L I S I S   D E L   L A Z O"), ColorStripTuning) {
  setObjectName(QStringLiteral("LoopAnalysisPanel"));

  Caption(this, {10, 38, 60, 13}, QStringLiteral("Modelo"), Left, TFace::Bold);
  LoopPlantRadio = Named(RadioButton(this, {80, 36, 80, 17}, QStringLiteral("Pl&anta"), true), "LoopPlantRadio");
  LoopStepRadio =
      Named(RadioButton(this, {165, 36, 130, 17}, QStringLiteral("Ensa&yo escalón"), false), "LoopStepRadio");
  LoopManualRadio = Named(RadioButton(this, {300, 36, 90, 17}, QStringLiteral("Man&ual"), false), "LoopManualRadio");
  LoopPlantRadio->setToolTip(
      QStringLiteral("La ecuación del tanque en el punto de trabajo, con el retardo θ y la carrera de la válvula"));
  LoopStepRadio->setToolTip(QStringLiteral("El último modelo ajustado en el laboratorio de sintonía (F3)"));
  LoopManualRadio->setToolTip(QStringLiteral("El modelo que escriba, como en un problema de libro"));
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
  LoopResponsePlot = Named(new TResponsePlot(this), "LoopResponsePlot");
  LoopResponsePlot->setGeometry(10, 512, PanelWidth - 20, 150);
  LoopResponseNote = FigureLabel(this, {10, 667, PanelWidth - 20, 13}, "LoopResponseNote");

  BindHandler(LoopPlantRadio, &QRadioButton::clicked, this, [this] { ChooseSource(TLoopModelSource::Plant); });
  BindHandler(LoopStepRadio, &QRadioButton::clicked, this, [this] { ChooseSource(TLoopModelSource::StepTest); });
  BindHandler(LoopManualRadio, &QRadioButton::clicked, this, [this] { ChooseSource(TLoopModelSource::Manual); });
  const auto showKind = [this](bool firstOrder) {
    LoopIntegratorRadio->setChecked(!firstOrder);
    LoopFirstOrderRadio->setChecked(firstOrder);
    LoopTauEdit->setEnabled(firstOrder);
    LoopGainCaption->setText(firstOrder ? QStringLiteral("K [%/%]") : QStringLiteral("k [%/s/%]"));
  };
  connect(LoopIntegratorRadio, &QRadioButton::clicked, this, [showKind] { showKind(false); });
  connect(LoopFirstOrderRadio, &QRadioButton::clicked, this, [showKind] { showKind(true); });
  showKind(false);
  BindHandler(LoopManualApplyBt, &QPushButton::clicked, this, &TLoopAnalysisPanel::LoopManualApplyClick);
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
  const bool newEvent = measured.Event != FMeasured.Event || measured.Step.To != FMeasured.Step.To ||
                        measured.Step.From != FMeasured.Step.From;
  FMeasured = measured;
  if (newEvent) Predict();
  LoopResponsePlot->Show(FMeasured.Points, FPredicted);
}

void TLoopAnalysisPanel::ChooseSource(TLoopModelSource source) {
  if (source == TLoopModelSource::Manual && !FManual) {
    try {
      LoopManualApplyClick();
    } catch (...) {
      ShowSourceRadio();
      throw;
    }
    return;
  }
  FSource = source;
  ShowSourceRadio();
  Update();
}

void TLoopAnalysisPanel::LoopManualApplyClick() {
  TManualModel typed;
  typed.Kind = LoopFirstOrderRadio->isChecked() ? TModelKind::Fopdt : TModelKind::Integrating;
  typed.Gain = ParseTypedReal(LoopGainEdit->text());
  typed.Tau = typed.Kind == TModelKind::Fopdt ? ParseTypedReal(LoopTauEdit->text()) : 0;
  typed.Theta = ParseTypedReal(LoopThetaEdit->text());
  typed.Tv = ParseTypedReal(LoopTvEdit->text());
  const TLoopModelResult checked = ManualLoopModel(typed.Kind, typed.Gain, typed.Tau, typed.Theta, typed.Tv, true);
  if (checked.Fault != TLoopModelFault::None) throw RefusedInput(LoopModelFaultMessage(checked.Fault));
  FManual = typed;
  FSource = TLoopModelSource::Manual;
  ShowSourceRadio();
  Update();
}

void TLoopAnalysisPanel::ShowSourceRadio() {
  LoopPlantRadio->setChecked(FSource == TLoopModelSource::Plant);
  LoopStepRadio->setChecked(FSource == TLoopModelSource::StepTest);
  LoopManualRadio->setChecked(FSource == TLoopModelSource::Manual);
}

void TLoopAnalysisPanel::Update() {
  const bool chargeDriven = FInputs.Point ? FInputs.Point->ChargeDriven : true;
  TLoopModelResult result;
  QString fault;
  switch (FSource) {
    case TLoopModelSource::Plant:
      if (FInputs.Point) {
        result = PlantLoopModel(*FInputs.Point);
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
  if (fault.isEmpty()) {
    if (result.Fault == TLoopModelFault::None) {
      model = result.Model;
    } else {
      fault = QStringLiteral("Sin modelo: ") + Utf8(LoopModelFaultMessage(result.Fault));
    }
  }
  // The step test's fit carries the sign of the valve it was made on: the loop is that valve's.
  const bool loopCharge = model && model->Source == TLoopModelSource::StepTest ? model->Gain > 0 : chargeDriven;
  const TLoopController controller = LoopController(FInputs.Tuning, FInputs.Options.FilterN);
  const bool same = FAnalysed && model.has_value() == FModel.has_value() &&
                    (!model || SameLoopModel(*model, *FModel)) && controller.Kp == FController.Kp &&
                    controller.Ki == FController.Ki && controller.Kd == FController.Kd &&
                    controller.FilterN == FController.FilterN && loopCharge == FChargeDriven;
  if (same) return;
  FModel = model;
  FController = controller;
  FChargeDriven = loopCharge;
  FAnalysed = true;
  FFigures = TLoopFigures{};
  std::vector<TBodePoint> bode;
  if (FModel) {
    ++FAnalysisCount;
    FFigures = AnalyseLoop(*FModel, FController, FChargeDriven);
    // Four decades round the crossover, or round the slowest corner without one.
    double centre = FFigures.Wc ? *FFigures.Wc : (FFigures.W180 ? *FFigures.W180 : 0.0);
    if (!(centre > 0)) {
      const double slowest = std::max({FModel->Tau, FModel->Theta, FModel->Tv, 1.0});
      centre = 1 / slowest;
    }
    bode = LoopBode(*FModel, FController, FChargeDriven, centre / 100, centre * 100, BodePoints);
  }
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
  const bool stable = FModel && f.Status == TLoopStatus::Stable;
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
  LoopCopyBt->setEnabled(FModel.has_value());
}

void TLoopAnalysisPanel::Predict() {
  FPredicted.clear();
  QString note;
  if (FMeasured.Event == 0) {
    note = QStringLiteral("Sin escalón de consigna medido: en automático, cambie la consigna.");
  } else if (!FModel) {
    note = QStringLiteral("Sin modelo, no hay predicción.");
  } else {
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
      note =
          QStringLiteral("Evento %1: consigna de %2 % a %3 %. Predicho: subida %4 s, sobreosc. %5 %, establec. %6 s.")
              .arg(FMeasured.Event)
              .arg(FmtFloat1(FMeasured.Step.From), FmtFloat1(FMeasured.Step.To))
              .arg(figure(predicted.RiseTime), figure(predicted.Overshoot), figure(predicted.SettlingTime));
      const TPidOptions& options = FInputs.Options;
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
  const std::string mark = QLocale().decimalPoint().toStdString();
  return Utf8(LoopFiguresHeader()) + u'\n' + Utf8(LoopFiguresLine(*FModel, FController, FFigures, mark));
}

void TLoopAnalysisPanel::LoopCopyClick() {
  if (!FModel) throw RefusedInput("No hay cifras que copiar: el lazo no tiene modelo.");
  QGuiApplication::clipboard()->setText(FiguresText());
}

}  // namespace vasorel
