#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <deque>

#include "console/canvas32.h"

namespace vasorel {

// Size of the graph surfaces (the background and the view's buffer).
inline constexpr int GraphBmpWidth = 750;
inline constexpr int GraphBmpHeight = 250;
// Row below which the error area is closed; zero error lies one row above it.
inline constexpr int GraphMiddle = GraphBmpHeight / 2;

// Row of a setpoint, level or output sample (tenths of a percent): 2.5 pixels per percent,
// 0 % on the bottom row, 100 % one row above the top. Division truncates toward zero, so
// -0.3 % still lands on the bottom row.
constexpr int CurveY(std::int32_t sample) { return GraphBmpHeight - sample / 4 - 1; }

// Row of an error (setpoint minus level, tenths of a percent): one pixel per tenth, four
// times the scale of the curves; zero error on row 124, a positive error above it.
constexpr std::int64_t ErrorY(std::int64_t error) { return GraphMiddle - error - 1; }

// Column of the sample taken i refreshes ago; the newest sits just right of the last column.
constexpr int SampleX(int i, int speed) { return GraphBmpWidth - i * speed; }

// Samples in tenths of a percent, newest first.
using TSampleList = std::deque<std::int32_t>;

// Which traces a frame draws (the graph panel's check boxes).
struct TTraceFlags {
  bool Setpoint = true;
  bool Input = true;
  bool Output = true;
  bool Error = false;
};

// The scrolling trend chart: the three sample lists, the grid background and the per-frame
// composition of the error area and the setpoint, level and output curves onto the view's
// buffer. UI thread only.
class TTrendGraph {
 public:
  TTrendGraph();

  TSampleList& SetpointList() { return FSetpointList; }
  TSampleList& InputList() { return FInputList; }
  TSampleList& OutputList() { return FOutputList; }
  const TSampleList& SetpointList() const { return FSetpointList; }
  const TSampleList& InputList() const { return FInputList; }
  const TSampleList& OutputList() const { return FOutputList; }

  // Capacity of each list, the background's width.
  int GraphWidth() const { return FGraphWidth; }
  // Pixels between neighbouring samples: 1 (30 s scale) or 2 (15 s scale).
  int GraphSpeed() const { return FGraphSpeed; }
  const QImage& GraphBackBmp() const { return FGraphBackBmp; }

  // Inserts value as the newest sample and drops the oldest beyond GraphWidth.
  void PushSample(TSampleList& list, std::int32_t value) const;
  void ClearSamples();

  // Rebuilds the background: white with three horizontal lines and a vertical line every
  // GraphWidth div divisions pixels. Colours are written with alpha 0, not blended.
  void DrawGraphGrid(int divisions);

  // Replaces every pixel of target by the background (the bare grid).
  void ShowBackground(QImage& target) const;

  // Composes one frame on target: the background, then the checked traces in the order
  // error area, setpoint, level, output (the output ends on top).
  void DrawTrend(QImage& target, const TTraceFlags& traces);

  // Switches between the 30 s and the 15 s scale, rebuilds the grid for it and returns the
  // caption that names the new scale. The samples are kept.
  QString ToggleSpeed();

 private:
  void DrawErrorArea();
  void DrawCurve(TCanvas32& canvas, const TSampleList& list);

  TSampleList FSetpointList;
  TSampleList FInputList;
  TSampleList FOutputList;
  QImage FGraphBackBmp;
  int FGraphWidth;
  int FGraphSpeed = 1;

  TCanvas32 CanvasBmpA;
  TCanvas32 CanvasBmpB;
  TCanvas32 CanvasBmpG;
  TCanvas32 CanvasBmpR;
  TSolidBrush* ActSolidA;
  TStrokeBrush* ActStrokeA;
  TStrokeBrush* ActStrokeB;
  TStrokeBrush* ActStrokeG;
  TStrokeBrush* ActStrokeR;
};

}  // namespace vasorel
