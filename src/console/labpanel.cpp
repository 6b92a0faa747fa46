#include "console/labpanel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "console/layoutkit.h"
#include "console/pictures.h"
#include "console/support.h"
#include "console/theme.h"

namespace vasorel {

using namespace layout;

namespace {

constexpr int PanelWidth = 440;
constexpr int PanelHeight = 614;
constexpr QRgb ColorModel = 0x0000FF;
constexpr QRgb ColorPlotGrid = 0xCCCCCC;

// A caption whose ampersand marks its field's Alt key.
QLabel* BuddyCaption(QWidget* parent, QRect place, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setFont(FaceFont(TFace::Regular));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TStepPlot::TStepPlot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TStepPlot::Show(const std::vector<TStepSample>& samples, double level0, double move,
                     const std::optional<TProcessModel>& model) {
  FSamples = samples;
  FLevel0 = level0;
  FMove = move;
  FModel = model;
  update();
}

double TStepPlot::ModelResponse(const TProcessModel& model, double move, double t) {
  if (t <= model.Theta) return 0;
  const double since = t - model.Theta;
  if (model.Kind == TModelKind::Integrating) return model.Gain * move * since;
  return model.Gain * move * (1 - std::exp(-since / model.Tau));
}

void TStepPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(ColorBevelShadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (FSamples.empty()) return;

  const double duration = std::max(FSamples.back().Time, 1.0);
  double low = 0;
  double high = 0;
  for (const TStepSample& s : FSamples) {
    low = std::min(low, s.Level - FLevel0);
    high = std::max(high, s.Level - FLevel0);
  }
  if (high - low < 0.5) high = low + 0.5;
  const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
  const auto x = [&](double t) { return area.left() + t / duration * area.width(); };
  const auto y = [&](double change) { return area.bottom() - (change - low) / (high - low) * area.height(); };

  painter.setPen(QColor(ColorPlotGrid));
  painter.drawLine(QPointF(area.left(), y(0)), QPointF(area.right(), y(0)));
  for (int second = 10; second < duration; second += 10) {
    painter.drawLine(QPointF(x(second), area.top()), QPointF(x(second), area.bottom()));
  }

  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath measured;
  measured.moveTo(x(0), y(0));
  for (const TStepSample& s : FSamples) measured.lineTo(x(s.Time), y(s.Level - FLevel0));
  painter.setPen(QPen(QColor(ColorInput), 1.5));
  painter.drawPath(measured);
  if (!FModel) return;
  QPainterPath fitted;
  fitted.moveTo(x(0), y(0));
  for (int i = 1; i <= 200; ++i) {
    const double t = duration * i / 200;
    fitted.lineTo(x(t), y(ModelResponse(*FModel, FMove, t)));
  }
  painter.setPen(QPen(QColor(ColorModel), 1.5, Qt::DashLine));
  painter.drawPath(fitted);
}

TLabPanel::TLabPanel(QWidget* parent) : TPanel(parent, ColorFloatPanel) {
  resize(PanelWidth, PanelHeight);
  LabTitle = TitleStrip(this, QStringLiteral("L A B O R A T O R I O   D E   S I N T O N Í A"), ColorStripTuning);
  LabCloseBt = ImageButton(this, {PanelWidth - 26, 4, 23, 22}, CloseCrossPicture(), QStringLiteral("Cerrar"));

  LabProcessCaption = Caption(this, {10, 38, 70, 13}, QStringLiteral("Proceso"), Left, TFace::Bold);
  LabDelayEdit = Edit(this, {185, 34, 60, 21});
  LabDelayCaption = BuddyCaption(this, {84, 34, 96, 21}, QStringLiteral("Re&tardo θ [s]"), LabDelayEdit);
  LabDelayEdit->setToolTip(QStringLiteral("Retardo del transmisor de nivel LT, de 0 a 10 s (Intro lo aplica)"));
  LabDelayHint = Caption(this, {252, 38, 180, 13}, QStringLiteral("0 a 10 s; el nivel medido llega tarde"));
  LabDelayHint->SetOwnColor(ColorLoopGrey);
  LabBevel1 = Bevel(this, {1, 63, PanelWidth - 2, 2});

  LabRelayCaption = Caption(this, {10, 71, 200, 13}, QStringLiteral("Ensayo de relé"), Left, TFace::Bold);
  LabRelayDEdit = Edit(this, {50, 89, 50, 21});
  LabRelayDCaption = BuddyCaption(this, {6, 89, 40, 21}, QStringLiteral("&d [%]"), LabRelayDEdit);
  LabRelayDEdit->setToolTip(QStringLiteral("Amplitud del relé: la salida va de u0 − d a u0 + d"));
  LabRelayHEdit = Edit(this, {150, 89, 50, 21});
  LabRelayHCaption = BuddyCaption(this, {106, 89, 40, 21}, QStringLiteral("&h [%]"), LabRelayHEdit);
  LabRelayHEdit->setToolTip(
      QStringLiteral("Histéresis del relé sobre el error; al menos tres veces la amplitud del ruido"));
  LabRelayBt = SpeedButton(this, {PanelWidth - 110, 88, 100, 22}, QString());
  ShowRelayRunning(false);
  LabRelayStatus = Caption(this, {10, 116, PanelWidth - 20, 13}, QString());
  LabRelayResult = Caption(this, {10, 132, PanelWidth - 20, 13}, QString(), Left, TFace::Bold);
  LabRelayNote = Caption(this, {10, 148, PanelWidth - 20, 13},
                         QStringLiteral("Ku y Pu del relé dependen de h y de la velocidad de las válvulas."));
  LabRelayNote->SetOwnColor(ColorLoopGrey);
  LabBevel2 = Bevel(this, {1, 168, PanelWidth - 2, 2});

  LabStepCaption = Caption(this, {10, 177, 200, 13}, QStringLiteral("Ensayo escalón"), Left, TFace::Bold);
  LabStepBt = SpeedButton(this, {PanelWidth - 110, 174, 100, 22}, QString());
  ShowStepRunning(false);
  LabStepStatus = Caption(this, {10, 199, PanelWidth - 20, 13}, QString());
  LabStepPlot = new TStepPlot(this);
  LabStepPlot->setGeometry(10, 216, PanelWidth - 20, 104);
  LabStepModel = Caption(this, {10, 325, PanelWidth - 20, 13}, QString());
  LabStepKind = Caption(this, {10, 341, PanelWidth - 20, 28}, QString());
  LabStepKind->setWordWrap(true);
  // These lines change with the tests; they keep the face's own spacing.
  for (TLabel* line : {LabRelayStatus, LabRelayResult, LabStepStatus, LabStepModel, LabStepKind}) {
    line->KeepLetterSpacing();
  }
  LabBevel3 = Bevel(this, {1, 374, PanelWidth - 2, 2});

  LabRulesCaption = Caption(this, {10, 384, 150, 13}, QStringLiteral("Reglas de sintonía"), Left, TFace::Bold);
  LabTauCEdit = Edit(this, {PanelWidth - 70, 380, 60, 21});
  LabTauCCaption =
      BuddyCaption(this, {190, 380, PanelWidth - 264, 21}, QStringLiteral("τc (&lambda) [s]"), LabTauCEdit);
  LabTauCEdit->setToolTip(QStringLiteral("Constante de tiempo de lazo cerrado de SIMC e IMC (Intro la aplica)"));
  const struct {
    QRect Place;
    const char* Text;
    Qt::Alignment Align;
  } header[] = {{{10, 408, 140, 13}, "Regla", Left},
                {{150, 408, 60, 13}, "Kp", Right},
                {{212, 408, 70, 13}, "TI [ms]", Right},
                {{284, 408, 60, 13}, "TD [ms]", Right}};
  for (int i = 0; i < 4; ++i) {
    LabRuleHeader[i] = Caption(this, header[i].Place, QString::fromUtf8(header[i].Text), header[i].Align, TFace::Bold);
  }
  for (std::size_t i = 0; i < LabRules.size(); ++i) {
    const int top = 425 + static_cast<int>(i) * 20;
    TRuleRow& row = LabRules[i];
    row.Name = Caption(this, {10, top + 3, 140, 13}, QString());
    row.Kp = Caption(this, {150, top + 3, 60, 13}, QString(), Right);
    row.Ti = Caption(this, {212, top + 3, 70, 13}, QString(), Right);
    row.Td = Caption(this, {284, top + 3, 60, 13}, QString(), Right);
    for (TLabel* cell : {row.Name, row.Kp, row.Ti, row.Td}) cell->KeepLetterSpacing();
    const QString digit = QString::number(i + 1);
    row.Use = SpeedButton(this, {PanelWidth - 90, top, 80, 19}, u'&' + digit + QStringLiteral(" Utilizar"));
    row.Use->setToolTip(
        QStringLiteral("Escribe esta sintonía en el panel de sintonización y la aplica (Alt+%1)").arg(digit));
  }
}

void TLabPanel::ShowRelayRunning(bool running) {
  LabRelayBt->setText(running ? QStringLiteral("Detener &relé") : QStringLiteral("&Relé"));
  LabRelayBt->setToolTip(running ? QStringLiteral("Cancela el ensayo de relé y vuelve al PID (Alt+R)")
                                 : QStringLiteral("En automático, el relé sustituye al PID hasta que tres ciclos "
                                                  "coinciden: da Ku y Pu (Alt+R)"));
}

void TLabPanel::ShowStepRunning(bool running) {
  LabStepBt->setText(running ? QStringLiteral("Detener &escalón") : QStringLiteral("&Escalón"));
  LabStepBt->setToolTip(running ? QStringLiteral("Cancela el ensayo escalón y devuelve la válvula (Alt+E)")
                                : QStringLiteral("En manual, espera un nivel estable, mueve la válvula un 10 % y "
                                                 "ajusta un modelo del proceso (Alt+E)"));
}

void TLabPanel::ShowRules(const std::array<TTuningRow, TuningRuleCount>& rows) {
  const QString none = QStringLiteral("—");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TTuningRow& source = rows[i];
    TRuleRow& row = LabRules[i];
    row.Name->setText(QString::fromUtf8(source.Name.data(), static_cast<qsizetype>(source.Name.size())));
    const bool available = source.Available();
    row.Kp->setText(available ? FmtFloat5(source.Tuning.Kp) : none);
    row.Ti->setText(available ? QString::number(source.Tuning.TI) : none);
    row.Td->setText(available ? QString::number(source.Tuning.TD) : none);
    row.Use->setEnabled(available);
    const std::string_view reason = RowFaultMessage(source.Fault);
    const QString hint = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    for (QWidget* cell : {static_cast<QWidget*>(row.Name), static_cast<QWidget*>(row.Kp)}) cell->setToolTip(hint);
  }
}

}  // namespace vasorel
