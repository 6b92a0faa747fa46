#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>

#include <optional>
#include <vector>

#include "analysis/loopanalysis.h"
#include "analysis/loopresponse.h"
#include "analysis/stepfit.h"
#include "model/valvediagnosis.h"

// Every plot's frame: its ranges, its ticks and where a value lies, computed by pure functions of
// what it shows and of its size, so each is tested without a widget. The plots only paint what
// their frame computed.

namespace vasorel {

// A step of an axis's labels: 1, 2 or 5 times a power of ten, at least minStep.
double NiceStep(double minStep);

// The history's mapping between pixels and the run: time across (seconds of the aligned runs),
// percent up.
struct THistoryFrame {
  double T0 = 0, T1 = 30;  // visible time range, s
  int Left = 0, Top = 0, Width = 1, Height = 1;

  // Pixel-centre x of a time, and the time at an x.
  double X(double t) const { return Left + (t - T0) * Width / (T1 - T0); }
  double TimeAt(double x) const { return T0 + (x - Left) * (T1 - T0) / Width; }
  double Y(double percent) const { return Top + (100.0 - percent) * (Height - 1) / 100.0; }
};

// The history's grid and time labels for a frame: labels at least `labelSpacing` px apart.
struct THistoryGrid {
  double Step = 1;            // s between two time labels
  int Decimals = 0;           // the labels' decimals
  std::vector<double> Ticks;  // the labels' times, s, left to right
  std::vector<int> Rows;      // the 10 % lines' rows, in the plot area
  std::vector<int> Columns;   // the ticks' columns inside the plot area
};
THistoryGrid HistoryGrid(const THistoryFrame& frame, int labelSpacing);

// While the history's newest end follows the run: the time axis's span for a run this long, s —
// the run from its start on the first span that holds it, so the picture grows by new columns.
double HistoryFollowSpan(double length);

// The lab's step plot: the level's change (%) over the time since the valve's move (s).
struct TStepPlotFrame {
  QRectF Area;
  double Duration = 1;           // s across the whole area, at least 1
  double Low = 0, High = 0.5;    // the change's range, 0.5 % at least, 0 inside it
  std::vector<int> GridSeconds;  // the vertical lines, every 10 s
  double X(double t) const { return Area.left() + t / Duration * Area.width(); }
  double Y(double change) const { return Area.bottom() - (change - Low) / (High - Low) * Area.height(); }
};
// `samples` not empty; `level0` the level before the move.
TStepPlotFrame StepPlotFrame(const std::vector<TStepSample>& samples, double level0, QSize size);

// The loop analysis's Bode diagram: magnitude (dB) above and phase (°) below, against ω on a log axis.
struct TBodeFrame {
  static constexpr int Axis = 42;  // px of the scales' labels on the left
  QRectF Magnitude, Phase;
  double WMin = 1, WMax = 10;
  double DbLow = -20, DbHigh = 20;          // whole 20 dB steps round the curve, at most ±80 dB, 40 dB at least
  double PhaseLow = -180, PhaseHigh = -90;  // whole 90° steps, from −540° to 90°, 180° at least
  std::vector<double> Decades;              // ω of the decade lines
  std::vector<double> DbTicks, PhaseTicks;  // every 20 dB and every 90°
  double X(double w) const;
  double YMagnitude(double db) const;
  double YPhase(double deg) const;
};
// `points` at least two, ω rising.
TBodeFrame BodeFrame(const std::vector<TBodePoint>& points, QSize size);

// The loop analysis's response plot: the level (%) over the time since the setpoint's step (s).
struct TResponseFrame {
  static constexpr int Axis = 42;
  QRectF Area;
  double Span = 60;            // s across the area
  double Low = 0, High = 100;  // whole percents round what is shown, 2 % at least
  std::vector<double> LevelTicks, TimeTicks;
  double X(double t) const { return Area.left() + t / Span * Area.width(); }
  double Y(double level) const { return Area.bottom() - (level - Low) / (High - Low) * Area.height(); }
};
// The span shows at least `leastSpan` s, and the whole measured response.
TResponseFrame ResponseFrame(const std::vector<TResponsePoint>& measured, const std::vector<TResponsePoint>& predicted,
                             QSize size, double leastSpan);

// The controller's contribution bar: −100 % at the left end, +100 % at the right, zero in the middle.
struct TBarFrame {
  double Mid = 0;                // x of zero
  double Half = 0;               // px from zero to ±100 %
  QRectF Bar;                    // the value's bar, clipped to the scale
  std::optional<QPolygonF> Tip;  // the arrow's tip of a value beyond the scale
  std::vector<double> Ticks;     // x of ±50 %
};
TBarFrame ContributionBarFrame(QSize size, double percent);

// The valve's X-Y plot: the controller's output across, the valve's stem up, both in %, on one scale
// (a square area), so the ideal valve's diagonal rises at 45° and the stick band reads as wide as
// the jump reads high.
struct TValvePlotFrame {
  static constexpr int Axis = 40;  // px of the scales' labels and titles, left and below
  QRectF Area;                     // square
  double XLow = 0, XHigh = 100;    // the output's range, %
  double YLow = 0, YHigh = 100;    // the stem's range, %, as wide as the output's
  std::vector<double> XTicks, YTicks;
  double X(double output) const { return Area.left() + (output - XLow) / (XHigh - XLow) * Area.width(); }
  double Y(double stem) const { return Area.bottom() - (stem - YLow) / (YHigh - YLow) * Area.height(); }
};
// Over the trace's newest `count` samples (all of them when 0). Unzoomed, both axes 0 to 100 %;
// zoomed to the data, both span the larger of the two ranges the samples cover (2 % at least, with a
// margin), each centred on its own data and kept within 0 to 100 %. No samples: 0 to 100 %.
TValvePlotFrame ValvePlotFrame(const TValveTrace& trace, std::size_t count, QSize size, bool zoom);

// How opaque the X-Y plot draws sample `position` (0 the oldest shown) of `count`: in eight steps
// from a faint 48 for the oldest eighth to 255 for the newest.
int ValvePlotAlpha(std::size_t position, std::size_t count);

}  // namespace vasorel
