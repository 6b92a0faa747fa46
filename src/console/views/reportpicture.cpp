#include "console/views/reportpicture.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSaveFile>

#include <array>
#include <cmath>
#include <vector>

#include "console/support.h"
#include "console/widgets/theme.h"

namespace vasorel {

namespace {

constexpr QRgb PaperColor = ColorPaper;
constexpr QRgb InkColor = ColorInk;
constexpr QRgb GridColor = ColorReportGrid;
constexpr QRgb CaptionColor = ColorReportCaption;
constexpr QRgb ErrorFill = Translucent(ColorTraceError, ErrorFillAlpha);  // the trend's translucent grey
constexpr double CurveWidth = 3;                                          // the trend's 1.5 at twice the size
constexpr double ErrorLineWidth = 2;
constexpr int TickLength = 6;
constexpr int TitlePx = 26;
constexpr int TextPx = 16;
constexpr int AxisPx = 15;
constexpr double ErrorGain = 4;
constexpr QChar Dot = QChar(0x00B7);

double SpanSeconds(int speed) { return speed >= 2 ? 15.0 : 30.0; }

QString Undefined() { return QStringLiteral("—"); }

QString Figure(const std::optional<double>& value, const QString& unit) {
  return value ? FmtFloat3(*value) + unit : Undefined();
}

void DrawText(QPainter& painter, QPointF at, const QString& text, int px, bool bold = false, QRgb color = InkColor) {
  painter.setFont(ConsoleFont(px, bold));
  painter.setPen(QColor::fromRgb(color));
  painter.drawText(at, text);
}

// A trace through the samples, oldest first, from the newest one back to the span's start.
QPolygonF Trace(const TSampleList& list, int speed, double period, double (*row)(double)) {
  const double span = SpanSeconds(speed);
  QPolygonF points;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double age = static_cast<double>(i) * period;
    points.prepend(QPointF(ReportX(age, speed), row(list[i] / 10.0)));
    if (age >= span) break;
  }
  return points;
}

double ErrorRow(double error) { return ReportY(50 + ErrorGain * error); }

QPolygonF ErrorTrace(const TReportInputs& in) {
  TSampleList error;
  const std::size_t count = std::min(in.Setpoint.size(), in.Level.size());
  for (std::size_t i = 0; i < count; ++i) error.push_back(in.Setpoint[i] - in.Level[i]);
  return Trace(error, in.Speed, in.RefreshPeriod, &ErrorRow);
}

void DrawGrid(QPainter& painter, int speed) {
  painter.setPen(QPen(QColor::fromRgb(GridColor), 1));
  const double span = SpanSeconds(speed);
  for (int s = 1; s < span; ++s) {
    const double x = std::floor(ReportX(s, speed)) + 0.5;
    painter.drawLine(QPointF(x, ReportPlot.top()), QPointF(x, ReportPlot.bottom() + 1));
  }
  for (int p = 10; p < 100; p += 10) {
    const double y = std::floor(ReportY(p)) + 0.5;
    painter.drawLine(QPointF(ReportPlot.left(), y), QPointF(ReportPlot.right() + 1, y));
  }
}

void DrawAxes(QPainter& painter, int speed) {
  const QPen ink(QColor::fromRgb(InkColor), 1);
  painter.setPen(ink);
  const double left = ReportPlot.left() - 0.5;
  const double bottom = ReportPlot.bottom() + 1.5;
  painter.drawLine(QPointF(left, ReportPlot.top()), QPointF(left, bottom));
  painter.drawLine(QPointF(left, bottom), QPointF(ReportPlot.right() + 1, bottom));
  painter.setFont(ConsoleFont(AxisPx));
  const QFontMetrics metrics(painter.font());

  for (int p = 0; p <= 100; p += 10) {
    const double y = std::floor(ReportY(p)) + 0.5;
    painter.drawLine(QPointF(left - TickLength, y), QPointF(left, y));
    const QString label = QString::number(p);
    painter.drawText(QPointF(left - TickLength - 4 - metrics.horizontalAdvance(label), y + metrics.capHeight() / 2.0),
                     label);
  }
  const int span = static_cast<int>(SpanSeconds(speed));
  for (int s = 0; s <= span; ++s) {
    const double x = std::floor(ReportX(s, speed)) + 0.5;
    const bool labelled = s % 5 == 0;
    painter.drawLine(QPointF(x, bottom), QPointF(x, bottom + (labelled ? TickLength : TickLength / 2)));
    if (!labelled) continue;
    const QString label = s == 0 ? QStringLiteral("0") : QStringLiteral("−%1").arg(s);
    painter.drawText(QPointF(x - metrics.horizontalAdvance(label) / 2.0, bottom + TickLength + 4 + metrics.ascent()),
                     label);
  }

  const QString timeCaption = QStringLiteral("Tiempo [s]; 0 es la muestra más reciente");
  painter.drawText(QPointF(ReportPlot.center().x() - metrics.horizontalAdvance(timeCaption) / 2.0,
                           bottom + TickLength + 8 + 2 * metrics.height()),
                   timeCaption);
  painter.save();
  painter.translate(24, ReportPlot.center().y());
  painter.rotate(-90);
  const QString percentCaption = QStringLiteral("Consigna, nivel y salida [%]");
  painter.drawText(QPointF(-metrics.horizontalAdvance(percentCaption) / 2.0, metrics.ascent() / 2.0), percentCaption);
  painter.restore();
}

struct TLegendEntry {
  bool Shown;
  QRgb Color;
  QString Text;
};

void DrawLegend(QPainter& painter, const TTraceFlags& traces, double top) {
  const std::vector<TLegendEntry> entries = {
      {traces.Setpoint, ColorSetPoint, QStringLiteral("Consigna SP")},
      {traces.Input, ColorInput, QStringLiteral("Nivel medido")},
      {traces.Output, ColorOutput, QStringLiteral("Salida del controlador")},
      {traces.Error, ColorLoopGrey, QStringLiteral("Error × 4 (cero a media altura)")},
  };
  painter.setFont(ConsoleFont(TextPx));
  const QFontMetrics metrics(painter.font());
  double x = ReportPlot.left();
  for (const TLegendEntry& entry : entries) {
    if (!entry.Shown) continue;
    const double y = top + metrics.height() / 2.0;
    painter.setPen(QPen(QColor::fromRgb(entry.Color), CurveWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(x, y), QPointF(x + 36, y));
    painter.setPen(QColor::fromRgb(InkColor));
    painter.drawText(QPointF(x + 44, top + metrics.ascent()), entry.Text);
    x += 44 + metrics.horizontalAdvance(entry.Text) + 36;
  }
}

QString EventTitle(const TEvent& event, const TTuningInEffect& tuningNow) {
  QString text = QStringLiteral("Evento %1: ").arg(event.Number);
  switch (event.Kind) {
    case TEventKind::Setpoint:
      text += QStringLiteral("cambio de consigna de %1 % a %2 %").arg(FmtFloat1(event.From), FmtFloat1(event.To));
      break;
    case TEventKind::Load:
      text += QStringLiteral("cambio de carga con la consigna en %1 %").arg(FmtFloat1(event.To));
      break;
    case TEventKind::Automatic:
      text += QStringLiteral("paso a automático con el nivel en %1 % y la consigna en %2 %")
                  .arg(FmtFloat1(event.From), FmtFloat1(event.To));
      break;
  }
  const TTuningInEffect& own = event.Tuning;
  if (!(own == tuningNow)) {
    text += QStringLiteral(", con ") + ReportTuningText(own);
  }
  text += QStringLiteral(", %1 s").arg(FmtFloat1(event.Duration));
  if (event.Open) text += QStringLiteral(" (en curso)");
  return text;
}

// Two lines: the step's shape, then the integrals and the effort.
std::array<QString, 2> EventFigures(const TEventFigures& f) {
  const QString sep = QStringLiteral("   ") + Dot + QStringLiteral("   ");
  return {QStringLiteral("Subida ") + Figure(f.RiseTime, QStringLiteral(" s")) + sep +
              QStringLiteral("Sobreoscilación ") + Figure(f.Overshoot, QStringLiteral(" %")) + sep +
              QStringLiteral("Establecimiento ") + Figure(f.SettlingTime, QStringLiteral(" s")) + sep +
              QStringLiteral("Error pico ") + FmtFloat3(f.PeakError) + QStringLiteral(" %") + sep +
              QStringLiteral("Error final ") + Figure(f.FinalError, QStringLiteral(" %")),
          QStringLiteral("IAE ") + FmtFloat3(f.Iae) + QStringLiteral(" %·s") + sep + QStringLiteral("ISE ") +
              FmtFloat3(f.Ise) + QStringLiteral(" %²·s") + sep + QStringLiteral("ITAE ") + FmtFloat3(f.Itae) +
              QStringLiteral(" %·s²") + sep + QStringLiteral("Recorrido de la salida ") + FmtFloat3(f.OutputTravel) +
              QStringLiteral(" %") + sep + QStringLiteral("Salida saturada ") + FmtFloat3(f.SaturatedTime) +
              QStringLiteral(" s")};
}

}  // namespace

double ReportX(double age, int speed) {
  return ReportPlot.left() + ReportPlot.width() * (1 - age / SpanSeconds(speed));
}

double ReportY(double percent) { return ReportPlot.top() + ReportPlot.height() * (1 - percent / 100); }

QString ReportTitle(const QDateTime& moment) {
  return QStringLiteral("Vasorel - Tanque ") + Dot + u' ' +
         QLocale::c().toString(moment, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString ReportPlantText(const TPlant& plant) {
  return QStringLiteral("Tanque %1 m³, Ø %2 m, Qmáx %3 m³/s, descarga %4")
      .arg(FmtFloat1(plant.Volume), FmtFloat1(plant.Diameter), FmtFloat1(plant.MaxFlow),
           plant.GravityDischarge ? QStringLiteral("por gravedad") : QStringLiteral("constante"));
}

QString ReportTuningText(const TTuningInEffect& tuning) {
  const auto ms = [](const std::optional<double>& time) {
    return time ? QString::number(std::llround(*time)) + QStringLiteral(" ms") : QStringLiteral("–");
  };
  return QStringLiteral("Kp %1  TI %2  TD %3").arg(FmtFloat5(tuning.Kp), ms(tuning.TI), ms(tuning.TD));
}

QImage ReportPicture(const TReportInputs& in) {
  QImage picture(ReportSize, QImage::Format_RGB32);
  picture.fill(QColor::fromRgb(PaperColor));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing);

  DrawText(painter, {ReportPlot.left(), 36}, ReportTitle(in.Moment), TitlePx);
  const QString sep = QStringLiteral("     ") + Dot + QStringLiteral("     ");
  DrawText(painter, {ReportPlot.left(), 68},
           ReportPlantText(in.Plant) + sep + ReportTuningText(in.Tuning) + sep +
               (in.Automatic ? QStringLiteral("control automático") : QStringLiteral("control manual")),
           TextPx);
  if (in.Newest) {
    DrawText(painter, {ReportPlot.left(), 104}, EventTitle(*in.Newest, in.Tuning), TextPx);
    const std::array<QString, 2> figures = EventFigures(in.Newest->Figures);
    DrawText(painter, {ReportPlot.left(), 128}, figures[0], TextPx, false, CaptionColor);
    DrawText(painter, {ReportPlot.left(), 150}, figures[1], TextPx, false, CaptionColor);
  } else {
    DrawText(painter, {ReportPlot.left(), 104}, QStringLiteral("Sin eventos evaluados en esta marcha"), TextPx, false,
             CaptionColor);
  }

  DrawGrid(painter, in.Speed);
  DrawAxes(painter, in.Speed);

  painter.save();
  painter.setClipRect(ReportPlot);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto stroke = [&](const QPolygonF& trace, QRgb color) {
    painter.setPen(QPen(QColor::fromRgb(color), CurveWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.drawPolyline(trace);
  };
  if (in.Traces.Error) {
    const QPolygonF error = ErrorTrace(in);
    if (!error.isEmpty()) {
      QPainterPath area;
      const double zero = ErrorRow(0);
      area.moveTo(error.front().x(), zero);
      for (const QPointF& point : error) area.lineTo(point);
      area.lineTo(error.back().x(), zero);
      area.closeSubpath();
      painter.fillPath(area, QColor::fromRgba(ErrorFill));
      painter.setPen(QPen(QColor::fromRgb(ColorLoopGrey), ErrorLineWidth));
      painter.drawPolyline(error);
    }
  }
  if (in.Traces.Setpoint) stroke(Trace(in.Setpoint, in.Speed, in.RefreshPeriod, &ReportY), ColorSetPoint);
  if (in.Traces.Input) stroke(Trace(in.Level, in.Speed, in.RefreshPeriod, &ReportY), ColorInput);
  if (in.Traces.Output) stroke(Trace(in.Output, in.Speed, in.RefreshPeriod, &ReportY), ColorOutput);
  painter.restore();

  DrawLegend(painter, in.Traces, ReportPlot.bottom() + 86);
  return picture;
}

QString SaveReportPicture(const QImage& picture, const QString& file) {
  QSaveFile out(file);
  QString reason;
  if (!out.open(QIODevice::WriteOnly)) {
    reason = out.errorString();
  } else if (!picture.save(&out, "PNG")) {
    reason = out.error() != QFileDevice::NoError ? out.errorString() : QStringLiteral("la imagen no se pudo codificar");
    out.cancelWriting();
  } else if (!out.commit()) {
    reason = out.errorString();
  }
  if (reason.isEmpty()) return {};
  return QStringLiteral("No se pudo guardar el gráfico en «%1»:\n%2").arg(QDir::toNativeSeparators(file), reason);
}

}  // namespace vasorel
