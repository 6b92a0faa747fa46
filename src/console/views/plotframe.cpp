/*
 * Turns samples, ranges and pixel sizes into plot geometry: axis ranges, tick positions and
 * drawing areas. The functions that plot data find the extremes of what is shown, widen a range
 * that is too narrow, because the coordinate mappings divide by its length, and then fix the area
 * and the ticks. Results depend on the arguments alone, with no state kept between calls.
 * Tolerances such as 1e-9 keep a tick that rounding would otherwise push past an end.
 */
#include "console/views/plotframe.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vasorel {

// Tries 1, 2, 5 and 10 times the power of ten at or below minStep: 3 gives 5, 0.03 gives 0.05 and
// 7 gives 10. Zero, a negative value or NaN gives 1.
double NiceStep(double minStep) {
  if (!(minStep > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(minStep)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    // The slack keeps a minStep that is a rounding error above 2 from being sent on to 5.
    if (m * power >= minStep * (1 - 1e-9)) return m * power;
  }
  return 10 * power;
}

THistoryGrid HistoryGrid(const THistoryFrame& f, int labelSpacing) {
  THistoryGrid grid;
  // The label spacing in pixels becomes seconds: 60 px, with 30 s across 600 px, is 3 s, so the
  // step is 5 s.
  grid.Step = NiceStep(labelSpacing * (f.T1 - f.T0) / f.Width);
  for (int p = 10; p < 100; p += 10) grid.Rows.push_back(static_cast<int>(std::lround(f.Y(p))) - f.Top);
  for (double t = std::ceil(f.T0 / grid.Step) * grid.Step; t <= f.T1 + 1e-9; t += grid.Step) grid.Ticks.push_back(t);
  for (double t : grid.Ticks) {
    const int x = static_cast<int>(std::lround(f.X(t))) - f.Left;
    // A tick at T1 maps to x = Width, one past the last column, so it keeps its label but gets no
    // line.
    if (x >= 0 && x < f.Width) grid.Columns.push_back(x);
  }
  // A step of 0.5 has a logarithm of about -0.3, floored to -1, which gives one decimal; steps of
  // 1 and above get none.
  grid.Decimals = std::max(0, -static_cast<int>(std::floor(std::log10(grid.Step) + 1e-9)));
  return grid;
}

namespace {
// Then twice as long, or so, as before.
constexpr double FollowSpans[] = {30, 60, 120, 300, 600, 1200, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
}  // namespace

double HistoryFollowSpan(double length) {
  for (double span : FollowSpans) {
    if (length <= span) return span;
  }
  // Beyond a day the last span is doubled until it holds the run: 100000 s gets 172800 s.
  double span = FollowSpans[std::size(FollowSpans) - 1];
  while (span < length) span *= 2;
  return span;
}

TStepPlotFrame StepPlotFrame(const std::vector<TStepSample>& samples, double level0, QSize size) {
  TStepPlotFrame frame;
  frame.Duration = std::max(samples.back().Time, 1.0);
  double low = 0;
  double high = 0;
  for (const TStepSample& s : samples) {
    low = std::min(low, s.Level - level0);
    high = std::max(high, s.Level - level0);
  }
  // A flat response still needs a range to divide by: changes from -0.2 to 0.1 are shown on -0.2
  // to 0.3.
  if (high - low < 0.5) high = low + 0.5;
  frame.Low = low;
  frame.High = high;
  frame.Area = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(6, 6, -6, -6);
  for (int second = 10; second < frame.Duration; second += 10) frame.GridSeconds.push_back(second);
  return frame;
}

double TBodeFrame::X(double w) const {
  // Equal ratios of ω take equal widths: with 0.01 to 1 across, 0.1 lies halfway. Both limits must
  // be positive and differ.
  return Magnitude.left() + std::log10(w / WMin) / std::log10(WMax / WMin) * Magnitude.width();
}

double TBodeFrame::YMagnitude(double db) const {
  // Clamping makes a curve beyond the scale run along the edge instead of leaving its own plot.
  return Magnitude.bottom() - (std::clamp(db, DbLow, DbHigh) - DbLow) / (DbHigh - DbLow) * Magnitude.height();
}

double TBodeFrame::YPhase(double deg) const {
  return Phase.bottom() - (std::clamp(deg, PhaseLow, PhaseHigh) - PhaseLow) / (PhaseHigh - PhaseLow) * Phase.height();
}

TBodeFrame BodeFrame(const std::vector<TBodePoint>& points, QSize size) {
  TBodeFrame frame;
  frame.WMin = points.front().W;
  frame.WMax = points.back().W;
  double dbLow = 0, dbHigh = 0, phLow = -180, phHigh = -90;
  for (const TBodePoint& p : points) {
    dbLow = std::min(dbLow, p.MagnitudeDb);
    dbHigh = std::max(dbHigh, p.MagnitudeDb);
    phLow = std::min(phLow, p.PhaseDeg);
    phHigh = std::max(phHigh, p.PhaseDeg);
  }
  // -47 rounds down to -60 and 13 up to 20. Whole multiples of 20 let the tick loop below land
  // exactly on 0.
  dbLow = std::max(-80.0, std::floor(dbLow / 20) * 20);
  dbHigh = std::min(80.0, std::ceil(dbHigh / 20) * 20);
  if (dbHigh - dbLow < 40) dbHigh = dbLow + 40;
  phLow = std::max(-540.0, std::floor(phLow / 90) * 90);
  phHigh = std::min(90.0, std::ceil(phHigh / 90) * 90);
  // This happens for -180° to -90°, which grows downwards to start at -270°.
  if (phHigh - phLow < 180) phLow = phHigh - 180;
  frame.DbLow = dbLow;
  frame.DbHigh = dbHigh;
  frame.PhaseLow = phLow;
  frame.PhaseHigh = phHigh;

  const QRectF whole = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(TBodeFrame::Axis, 8, -10, -20);
  const double half = (whole.height() - 12) / 2;
  frame.Magnitude = QRectF(whole.left(), whole.top(), whole.width(), half);
  frame.Phase = QRectF(whole.left(), whole.bottom() - half, whole.width(), half);
  for (double decade = std::pow(10.0, std::ceil(std::log10(frame.WMin) - 1e-9)); decade <= frame.WMax * (1 + 1e-9);
       decade *= 10) {
    frame.Decades.push_back(decade);
  }
  for (double db = dbLow; db <= dbHigh; db += 20) frame.DbTicks.push_back(db);
  for (double deg = phLow; deg <= phHigh; deg += 90) frame.PhaseTicks.push_back(deg);
  return frame;
}

TResponseFrame ResponseFrame(const std::vector<TResponsePoint>& measured, const std::vector<TResponsePoint>& predicted,
                             QSize size, double leastSpan) {
  TResponseFrame frame;
  const double span = std::max(leastSpan, measured.empty() ? 0.0 : measured.back().Time);
  double low = 100, high = 0;
  const auto widen = [&](const std::vector<TResponsePoint>& points) {
    for (const TResponsePoint& p : points) {
      // Relies on times in rising order; a prediction that runs past the span must not stretch the
      // level range.
      if (p.Time > span) break;
      low = std::min({low, p.Level, p.Setpoint});
      high = std::max({high, p.Level, p.Setpoint});
    }
  };
  widen(measured);
  widen(predicted);
  // One percent of air, then whole percents: levels from 49.3 to 60.2 give 48 to 62.
  low = std::max(0.0, std::floor(low - 1));
  high = std::min(100.0, std::ceil(high + 1));
  if (high - low < 2) high = low + 2;
  frame.Span = span;
  frame.Low = low;
  frame.High = high;
  frame.Area = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(TResponseFrame::Axis, 8, -10, -20);

  const double levelStep = high - low > 20 ? 10 : (high - low > 8 ? 2 : 1);
  for (double level = std::ceil(low / levelStep) * levelStep; level <= high; level += levelStep) {
    frame.LevelTicks.push_back(level);
  }
  const double timeStep = span > 120 ? 30 : 10;
  for (double t = 0; t <= span + 1e-9; t += timeStep) frame.TimeTicks.push_back(t);
  return frame;
}

TBarFrame ContributionBarFrame(QSize size, double percent) {
  TBarFrame frame;
  const double width = size.width();
  const double height = size.height();
  frame.Mid = width / 2.0;
  frame.Half = (width - 4) / 2.0;
  const double clipped = std::clamp(percent, -100.0, 100.0);
  const double end = frame.Mid + clipped / 100.0 * frame.Half;
  // The minimum and the absolute value keep the width positive on both sides of zero: in a bar 100
  // px wide, 25 % spans 50 to 62 and -25 % spans 38 to 50.
  frame.Bar = QRectF(std::min(frame.Mid, end), 3, std::abs(end - frame.Mid), height - 6);
  if (std::abs(percent) > 100) {
    // Beyond the scale: a tip at the end it ran past.
    const double tip = percent > 0 ? width - 1.0 : 1.0;
    const double back = percent > 0 ? tip - 6 : tip + 6;
    frame.Tip = QPolygonF{{back, 1}, {tip, height / 2.0}, {back, height - 1.0}};
  }
  frame.Ticks = {frame.Mid - frame.Half / 2, frame.Mid + frame.Half / 2};
  return frame;
}

namespace {

// The ticks of a range every `step`, on whole multiples of it.
std::vector<double> TicksOf(double low, double high, double step) {
  std::vector<double> ticks;
  for (double v = std::ceil(low / step - 1e-9) * step; v <= high + 1e-9; v += step) ticks.push_back(v);
  return ticks;
}

}  // namespace

TValvePlotFrame ValvePlotFrame(const TValveTrace& trace, std::size_t count, QSize size, bool zoom) {
  TValvePlotFrame frame;
  const double side =
      std::max(1.0, std::min(size.width() - TValvePlotFrame::Axis - 8.0, size.height() - TValvePlotFrame::Axis - 8.0));
  frame.Area = QRectF(TValvePlotFrame::Axis, 8, side, side);
  const std::size_t shown = count == 0 || count > trace.Size() ? trace.Size() : count;
  if (zoom && shown > 0) {
    double xLow = 1e300, xHigh = -1e300, yLow = 1e300, yHigh = -1e300;
    for (std::size_t i = trace.Size() - shown; i < trace.Size(); ++i) {
      xLow = std::min(xLow, trace[i].Output);
      xHigh = std::max(xHigh, trace[i].Output);
      yLow = std::min(yLow, trace[i].Stem);
      yHigh = std::max(yHigh, trace[i].Stem);
    }
    // A tenth of the span on each side, so no sample lies on the frame.
    const double span = std::min(100.0, std::max(2.0, 1.2 * std::max(xHigh - xLow, yHigh - yLow)));
    // Centres the span on the data, then shifts it back inside the scale: data from 95 to 100 with
    // a span of 6 would start at 94.5 and is moved to 94. The cap of 100 on the span keeps the
    // clamp's limits in order.
    const auto place = [span](double low, double high, double& from, double& to) {
      from = std::clamp((low + high) / 2 - span / 2, 0.0, 100.0 - span);
      to = from + span;
    };
    place(xLow, xHigh, frame.XLow, frame.XHigh);
    place(yLow, yHigh, frame.YLow, frame.YHigh);
  }
  // Both axes have the same length, so one step serves both.
  const double step = NiceStep((frame.XHigh - frame.XLow) / 5);
  frame.XTicks = TicksOf(frame.XLow, frame.XHigh, step);
  frame.YTicks = TicksOf(frame.YLow, frame.YHigh, step);
  return frame;
}

int ValvePlotAlpha(std::size_t position, std::size_t count) {
  if (count <= 1) return 255;
  const std::size_t eighth = std::min<std::size_t>(7, position * 8 / count);
  // Multiplying before the integer division keeps the steps even: sample 4 of 16 falls in eighth 2
  // and gets 48 + 414 / 7 = 107.
  return 48 + static_cast<int>(eighth) * (255 - 48) / 7;
}

}  // namespace vasorel
