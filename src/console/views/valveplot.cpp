/*
 * Paints a valve's stem position against its output as an X-Y trace. Show stores the plot, the
 * sample count and the zoom and asks for a repaint; paintEvent works from these fields alone.
 * ValvePlotFrame turns them into the plot area, the ticks and the X and Y mappings that place
 * percentages in pixels. Painting runs from back to front: paper, grid and captions, then, clipped
 * to the area, the ideal diagonal, the trace and the newest sample's mark.
 */
#include "console/views/valveplot.h"

#include <QLocale>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "console/views/plotframe.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/palette.h"

namespace vasorel {

using layout::FaceFont;
using layout::TFace;

namespace {

QString TickText(double value) { return QLocale().toString(value, 'g', 4); }

}  // namespace

QString ValvePlotSignal(const TValvePlot& plot) {
  return plot.FlowDriven ? QStringLiteral("Salida de FC") : QStringLiteral("Salida del controlador");
}

TValveXYPlot::TValveXYPlot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TValveXYPlot::Show(const TValvePlot& plot, std::size_t count, bool zoom) {
  // Same capacity every time: the copy reuses the samples' room.
  FPlot = plot;
  FCount = count;
  FZoom = zoom;
  update();
}

void TValveXYPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgb(ColorPaper));
  painter.setPen(QColor(ColorBevelShadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setFont(FaceFont(TFace::Regular));

  const TValveTrace& trace = FPlot.Samples;
  const TValvePlotFrame f = ValvePlotFrame(trace, FCount, size(), FZoom);
  const QRectF& area = f.Area;
  for (double x : f.XTicks) {
    painter.setPen(QColor(ColorPlotGrid));
    painter.drawLine(QPointF(f.X(x), area.top()), QPointF(f.X(x), area.bottom()));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(QRectF(f.X(x) - 20, area.bottom() + 2, 40, 14), Qt::AlignHCenter | Qt::AlignTop, TickText(x));
  }
  for (double y : f.YTicks) {
    painter.setPen(QColor(ColorPlotGrid));
    painter.drawLine(QPointF(area.left(), f.Y(y)), QPointF(area.right(), f.Y(y)));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(QRectF(14, f.Y(y) - 7, TValvePlotFrame::Axis - 17, 14), Qt::AlignRight | Qt::AlignVCenter,
                     TickText(y));
  }
  painter.setPen(QColor(ColorInk));
  painter.drawText(QRectF(area.left(), area.bottom() + 16, area.width(), 14), Qt::AlignHCenter | Qt::AlignTop,
                   ValvePlotSignal(FPlot) + QStringLiteral(" [%]"));
  painter.save();
  // After the move and the quarter turn, x runs up the widget and y to the right, so a rectangle
  // centred on x = 0 spans the area's height in a strip 14 pixels wide.
  painter.translate(2, area.center().y());
  painter.rotate(-90);
  painter.drawText(
      QRectF(-area.height() / 2, 0, area.height(), 14), Qt::AlignHCenter | Qt::AlignTop,
      QStringLiteral("Posición de %1 [%]").arg(FPlot.ChargeDriven ? QStringLiteral("V1") : QStringLiteral("V2")));
  painter.restore();
  painter.setPen(QColor(ColorBevelShadow));
  painter.drawRect(area);

  // The clip spares the frame's top and left lines and cuts off whatever falls outside the axes.
  painter.setClipRect(area.adjusted(1, 1, 0, 0));
  painter.setRenderHint(QPainter::Antialiasing);
  // The ideal valve: its stem is its demand.
  const double low = std::max(f.XLow, f.YLow);
  const double high = std::min(f.XHigh, f.YHigh);
  // Zoomed axes may share no range: X 10 to 30 with Y 40 to 60 gives low 40 and high 30, and no
  // diagonal is drawn.
  if (high > low) {
    painter.setPen(QPen(QColor(ColorLoopGrey), 1, Qt::DashLine));
    painter.drawLine(QPointF(f.X(low), f.Y(low)), QPointF(f.X(high), f.Y(high)));
  }
  const std::size_t count = FCount == 0 || FCount > trace.Size() ? trace.Size() : FCount;
  // The code below indexes the first and the newest sample, so an empty trace must end here, with
  // axes and a message only.
  if (count == 0) {
    painter.setClipping(false);
    painter.setPen(QColor(ColorEventMark));
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("Sin muestras: la marcha no ha empezado"));
    return;
  }
  // Samples run from oldest to newest: 30 of 100 start at index 70.
  const std::size_t first = trace.Size() - count;
  // One polyline per brightness, each joined to the one before so the trace has no gaps.
  QPolygonF line;
  line.reserve(static_cast<qsizetype>(count / 8 + 2));
  int alpha = ValvePlotAlpha(0, count);
  line.append(QPointF(f.X(trace[first].Output), f.Y(trace[first].Stem)));
  for (std::size_t k = 1; k < count; ++k) {
    const TValveSample& s = trace[first + k];
    const QPointF point(f.X(s.Output), f.Y(s.Stem));
    line.append(point);
    const int next = ValvePlotAlpha(k, count);
    // The point is already in the line when the brightness changes, so it ends this polyline and
    // starts the next. The last sample draws what remains; with a single sample the loop never
    // runs and only the mark shows.
    if (next != alpha || k + 1 == count) {
      painter.setPen(QPen(QColor::fromRgba(Translucent(ColorValveTrace, alpha)), 1.5));
      painter.drawPolyline(line);
      line.clear();
      line.append(point);
      alpha = next;
    }
  }
  const TValveSample& newest = trace[trace.Size() - 1];
  painter.setPen(QPen(QColor(ColorInk), 1));
  painter.setBrush(QColor(ColorValveNewest));
  painter.drawEllipse(QPointF(f.X(newest.Output), f.Y(newest.Stem)), 3.5, 3.5);
}

}  // namespace vasorel
