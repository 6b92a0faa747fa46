/*
 * Paints the step, Bode and response plots and the contribution bar as Qt widgets. Show stores
 * what to display and asks for a repaint; paintEvent later derives a frame from the stored data
 * and the widget's current size, so a resize needs no new call to Show. The three plots lay down
 * paper first, stop there if they have too little data, then draw the grid and the curves over it.
 * The frame supplies ranges and coordinates, while colours, pens and drawing order are decided
 * here.
 */
#include "console/views/plots.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "console/views/plotframe.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/palette.h"

namespace vasorel {

using layout::FaceFont;
using layout::TFace;

namespace {

// White paper in a bevel's grey frame: every plot's ground.
void PaintPaper(QPainter& painter, const QWidget& plot) {
  // Has to cover the whole widget, since the plots that call it tell Qt not to erase their
  // background.
  painter.fillRect(plot.rect(), QColor::fromRgb(ColorPaper));
  painter.setPen(QColor(ColorBevelShadow));
  // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so the
  // rectangle is shrunk to keep the right and bottom edges visible.
  painter.drawRect(plot.rect().adjusted(0, 0, -1, -1));
}

}  // namespace

// WA_OpaquePaintEvent promises Qt that each paint covers every pixel, so paintEvent must fill the
// paper before it may return early.
TStepPlot::TStepPlot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// Without a model only the measured curve is drawn. With one, an empty list of moves means a
// single step of size `move`; otherwise the fit is computed from the list.
void TStepPlot::Show(const std::vector<TStepSample>& samples, double level0, double move,
                     const std::optional<TProcessModel>& model, const std::vector<TValveMove>& moves) {
  FSamples = samples;
  FLevel0 = level0;
  FMove = move;
  FModel = model;
  FMoves = moves;
  // Only schedules the repaint, so several calls in a row can end in one paint.
  update();
}

void TStepPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPaper(painter, *this);
  // StepPlotFrame reads the last sample, so an empty list must stop here, with the paper already
  // painted.
  if (FSamples.empty()) return;
  const TStepPlotFrame f = StepPlotFrame(FSamples, FLevel0, size());

  painter.setPen(QColor(ColorPlotGrid));
  // The line of no change; it always fits, because the frame's range includes 0.
  painter.drawLine(QPointF(f.Area.left(), f.Y(0)), QPointF(f.Area.right(), f.Y(0)));
  for (int second : f.GridSeconds) {
    painter.drawLine(QPointF(f.X(second), f.Area.top()), QPointF(f.X(second), f.Area.bottom()));
  }

  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath measured;
  // The curve starts at the moment of the move with no change, even if the first sample comes
  // later.
  measured.moveTo(f.X(0), f.Y(0));
  for (const TStepSample& s : FSamples) measured.lineTo(f.X(s.Time), f.Y(s.Level - FLevel0));
  painter.setPen(QPen(QColor(ColorInput), 1.5));
  painter.drawPath(measured);
  if (!FModel) return;
  QPainterPath fitted;
  fitted.moveTo(f.X(0), f.Y(0));
  // The fit is sampled at 200 equal steps, 0.3 s apart for a 60 s plot; i starts at 1 because the
  // path already begins at time 0.
  for (int i = 1; i <= 200; ++i) {
    const double t = f.Duration * i / 200;
    fitted.lineTo(f.X(t),
                  f.Y(FMoves.empty() ? ModelStepResponse(*FModel, FMove, t) : ModelResponse(*FModel, FMoves, t)));
  }
  painter.setPen(QPen(QColor(ColorModel), 1.5, Qt::DashLine));
  painter.drawPath(fitted);
}

TBodePlot::TBodePlot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TBodePlot::Show(const std::vector<TBodePoint>& points, const TLoopFigures& figures) {
  FPoints = points;
  FFigures = figures;
  update();
}

void TBodePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPaper(painter, *this);
  // The logarithmic axis needs two different frequencies; a single point would make its length
  // zero.
  if (FPoints.size() < 2) return;
  painter.setFont(FaceFont(TFace::Regular));
  const TBodeFrame f = BodeFrame(FPoints, size());
  const QRectF& mag = f.Magnitude;
  const QRectF& phase = f.Phase;
  constexpr int axis = TBodeFrame::Axis;

  // The grid: decades of ω, 20 dB and 90° steps; 0 dB and −180° darker.
  painter.setPen(QColor(ColorPlotGrid));
  for (double decade : f.Decades) {
    painter.setPen(QColor(ColorPlotGrid));
    painter.drawLine(QPointF(f.X(decade), mag.top()), QPointF(f.X(decade), mag.bottom()));
    painter.drawLine(QPointF(f.X(decade), phase.top()), QPointF(f.X(decade), phase.bottom()));
    painter.setPen(QColor(ColorLoopGrey));
    // Decades from 1 up are whole numbers; smaller ones need a decimal separator, which comes from
    // the default locale.
    const QString label = decade >= 1 ? QString::number(decade, 'f', 0) : QLocale().toString(decade, 'g', 3);
    painter.drawText(QRectF(f.X(decade) - 30, phase.bottom() + 2, 60, 14), Qt::AlignHCenter | Qt::AlignTop, label);
  }
  painter.drawText(QRectF(phase.right() - 60, phase.bottom() + 2, 60, 14), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("ω [rad/s]"));
  for (double db : f.DbTicks) {
    // The exact comparison works because the ticks are whole multiples of 20 held without
    // rounding.
    painter.setPen(QColor(db == 0 ? ColorLoopGrey : ColorPlotGrid));
    painter.drawLine(QPointF(mag.left(), f.YMagnitude(db)), QPointF(mag.right(), f.YMagnitude(db)));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(QRectF(2, f.YMagnitude(db) - 7, axis - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(db, 'f', 0));
  }
  for (double deg : f.PhaseTicks) {
    // The remainder is zero at -180° and a full turn below it, at -540°, so both lines are drawn
    // darker.
    painter.setPen(QColor(std::fmod(deg + 180, 360) == 0 ? ColorLoopGrey : ColorPlotGrid));
    painter.drawLine(QPointF(phase.left(), f.YPhase(deg)), QPointF(phase.right(), f.YPhase(deg)));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(QRectF(2, f.YPhase(deg) - 7, axis - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(deg, 'f', 0) + u'°');
  }
  // Drawn after the grid, so the outlines cover the ends of the grid lines.
  painter.setPen(QColor(ColorBevelShadow));
  painter.drawRect(mag);
  painter.drawRect(phase);

  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath magPath, phasePath;
  magPath.moveTo(f.X(FPoints.front().W), f.YMagnitude(FPoints.front().MagnitudeDb));
  phasePath.moveTo(f.X(FPoints.front().W), f.YPhase(FPoints.front().PhaseDeg));
  for (const TBodePoint& p : FPoints) {
    // Values beyond the scale are clamped by the frame, so no clip is needed for the curves'
    // height.
    magPath.lineTo(f.X(p.W), f.YMagnitude(p.MagnitudeDb));
    phasePath.lineTo(f.X(p.W), f.YPhase(p.PhaseDeg));
  }
  painter.setPen(QPen(QColor(ColorModel), 1.5));
  painter.drawPath(magPath);
  painter.drawPath(phasePath);

  // The margins: the phase's distance above −180° at ωc, the magnitude's below 0 dB at ω180.
  const auto inRange = [&](const std::optional<double>& w) { return w && *w >= f.WMin && *w <= f.WMax; };
  QPen marginPen(QColor(ColorMargin), 2);
  // X does not clamp, so a crossover outside the plotted frequencies would put the marker outside
  // the plot; the margin itself may also be absent.
  if (inRange(FFigures.Wc) && FFigures.PhaseMargin) {
    const double xc = f.X(*FFigures.Wc);
    painter.setPen(QPen(QColor(ColorMargin), 1, Qt::DotLine));
    painter.drawLine(QPointF(xc, mag.top()), QPointF(xc, phase.bottom()));
    painter.setPen(marginPen);
    // A margin of 45° draws from -180° up to -135°; a negative one draws downwards from -180°.
    painter.drawLine(QPointF(xc, f.YPhase(-180)), QPointF(xc, f.YPhase(-180 + *FFigures.PhaseMargin)));
    painter.drawText(QRectF(xc + 4, f.YPhase(-180 + *FFigures.PhaseMargin / 2) - 7, 90, 14),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MF"));
  }
  if (inRange(FFigures.W180) && FFigures.GainMargin) {
    const double x180 = f.X(*FFigures.W180);
    painter.setPen(QPen(QColor(ColorMargin), 1, Qt::DotLine));
    painter.drawLine(QPointF(x180, mag.top()), QPointF(x180, phase.bottom()));
    painter.setPen(marginPen);
    // The gain margin is a ratio, so 2 becomes about 6 dB and the line runs from 0 down to -6 dB.
    // A ratio below 1 gives a negative value and a line above 0 dB.
    const double db = 20 * std::log10(*FFigures.GainMargin);
    painter.drawLine(QPointF(x180, f.YMagnitude(0)), QPointF(x180, f.YMagnitude(-db)));
    painter.drawText(QRectF(x180 + 4, f.YMagnitude(-db / 2) - 7, 90, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("MG"));
  }

  // The plots' names last, on a patch of their own, so no curve runs through them.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const auto caption = [&](const QRectF& plot, const QString& text) {
    // The width is measured in the font set at the start of the paint, plus 4 px of padding on
    // each side.
    const QRectF box(plot.left() + 1, plot.top() + 1, painter.fontMetrics().horizontalAdvance(text) + 8, 14);
    painter.fillRect(box, QColor::fromRgb(ColorPaper));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  caption(mag, QStringLiteral("|L| [dB]"));
  caption(phase, QStringLiteral("fase de L [°]"));
}

// leastSpan is kept for the widget's lifetime and passed to ResponseFrame at each paint, so a
// short measured run does not fill the whole width.
TResponsePlot::TResponsePlot(QWidget* parent, double leastSpan) : QWidget(parent), FLeastSpan(leastSpan) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Either list may be empty: the plot then shows the other curve alone.
void TResponsePlot::Show(const std::vector<TResponsePoint>& measured, const std::vector<TResponsePoint>& predicted) {
  FMeasured = measured;
  FPredicted = predicted;
  update();
}

void TResponsePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPaper(painter, *this);
  // With neither curve there are no levels to derive a range from, so only the paper is shown.
  if (FMeasured.empty() && FPredicted.empty()) return;
  painter.setFont(FaceFont(TFace::Regular));
  const TResponseFrame f = ResponseFrame(FMeasured, FPredicted, size(), FLeastSpan);
  const QRectF& area = f.Area;
  constexpr int axis = TResponseFrame::Axis;

  for (double level : f.LevelTicks) {
    painter.setPen(QColor(ColorPlotGrid));
    painter.drawLine(QPointF(area.left(), f.Y(level)), QPointF(area.right(), f.Y(level)));
    painter.setPen(QColor(ColorLoopGrey));
    // The label box is centred on its grid line and ends 4 px short of the plot area.
    painter.drawText(QRectF(2, f.Y(level) - 7, axis - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(level, 'f', 0) + u'%');
  }
  for (double t : f.TimeTicks) {
    painter.setPen(QColor(ColorPlotGrid));
    painter.drawLine(QPointF(f.X(t), area.top()), QPointF(f.X(t), area.bottom()));
    painter.setPen(QColor(ColorLoopGrey));
    painter.drawText(QRectF(f.X(t) - 30, area.bottom() + 2, 60, 14), Qt::AlignHCenter | Qt::AlignTop,
                     QString::number(t, 'f', 0));
  }
  painter.drawText(QRectF(area.right() - 40, area.bottom() + 2, 40, 14), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("t [s]"));
  painter.setPen(QColor(ColorBevelShadow));
  painter.drawRect(area);

  painter.setRenderHint(QPainter::Antialiasing);
  // The frame does not clamp levels here, so the clip holds the curves inside; the extra pixel
  // spares the stroke of a curve that runs along the edge.
  painter.setClipRect(area.adjusted(-1, -1, 1, 1));
  // The pointer to member lets one walk over the points draw either the level or the setpoint.
  const auto path = [&](const std::vector<TResponsePoint>& points, double TResponsePoint::*field) {
    QPainterPath curve;
    bool first = true;
    for (const TResponsePoint& p : points) {
      // The same cut as in ResponseFrame, so points that did not count towards the level range are
      // not drawn either.
      if (p.Time > f.Span) break;
      const QPointF at(f.X(p.Time), f.Y(p.*field));
      if (first) {
        // A path that began with lineTo would draw a stray line from the widget's origin. An empty
        // list leaves the path empty, which draws nothing.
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
  // Drawn first, so the level curves lie over it. The measured run's setpoint is preferred, and
  // the prediction's serves only when nothing was measured.
  painter.setPen(QPen(QColor(ColorSetPoint), 1));
  painter.drawPath(path(setpoints, &TResponsePoint::Setpoint));
  painter.setPen(QPen(QColor(ColorInput), 1.5));
  painter.drawPath(path(FMeasured, &TResponsePoint::Level));
  painter.setPen(QPen(QColor(ColorModel), 1.5, Qt::DashLine));
  painter.drawPath(path(FPredicted, &TResponsePoint::Level));
}

TContributionBar::TContributionBar(QWidget* parent, QRect place, QRgb color) : QWidget(parent), FColor(color) {
  setGeometry(place);
}

// Repaints only on a change, so repeated calls with the same value cost almost nothing.
void TContributionBar::Show(bool active, double percent) {
  // NaN never equals itself, so storing it would defeat the comparison below and pass NaN on to
  // the bar's geometry.
  if (!std::isfinite(percent)) percent = 0;
  if (active == FActive && percent == FValue) return;
  FActive = active;
  FValue = percent;
  update();
}

void TContributionBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The half-pixel inset keeps the one-pixel outline within the widget.
  const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.fillRect(rect(), QColor::fromRgb(ColorPaper));
  const TBarFrame f = ContributionBarFrame(size(), FValue);
  // An inactive bar shows its empty scale, whatever value is stored.
  if (FActive) {
    painter.fillRect(f.Bar, QColor::fromRgb(FColor));
    if (f.Tip) {
      // Smoothing is meant for the tip's slanted edges alone, so it is switched off again before
      // the straight lines of the scale.
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgb(ColorWarning));
      painter.drawPolygon(*f.Tip);
      painter.setRenderHint(QPainter::Antialiasing, false);
    }
  }
  painter.setPen(QColor::fromRgb(ColorLoopGrey));
  for (double at : f.Ticks) painter.drawLine(QPointF(at, 1), QPointF(at, 3));
  painter.setPen(QColor::fromRgb(ColorInk));
  // Drawn after the bar, so the zero line stays visible where the bar begins.
  painter.drawLine(QPointF(f.Mid, 0), QPointF(f.Mid, height()));
  painter.setPen(QColor::fromRgb(ColorLoopGrey));
  // The brush set for the tip is still active; without this the outline would be filled with the
  // warning colour and hide the bar.
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(outline);
}

}  // namespace vasorel
