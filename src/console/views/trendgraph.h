#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "console/views/canvas32.h"

class QPainter;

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

// A percentage as a trend sample: whole tenths, halves to even.
std::int32_t Tenths(double percent);

// Which traces a frame draws (the graph panel's check boxes).
struct TTraceFlags {
  bool Setpoint = true;
  bool Input = true;
  bool Output = true;
  bool Error = false;
  friend bool operator==(const TTraceFlags&, const TTraceFlags&) = default;
};

// The scrolling trend chart: the three sample lists, the grid background and the per-frame
// composition of the error area and the setpoint, level and output curves onto the view's
// buffer.
//
// The curves live on a layer of their own, drawn over the grid's rows (which a sideways scroll
// leaves in place) but not its columns, and on a twin layer drawn over the grid's grey. A
// refresh moves both left by as many whole pixels as the refreshes since the last frame (up to
// the whole width; each is a view sliding along a wider store, so nothing is copied) and draws
// only the columns the newest samples touch, and those the oldest left at the left end. A frame
// is the layer with the grid's columns taken from the grey twin: the very pixels a whole redraw
// gives. The window paints it straight from the layers (Paint); DrawTrend composes it into an
// image for tests and pictures. UI thread only.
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
  void PushSample(TSampleList& list, std::int32_t value);
  void ClearSamples();

  // Rebuilds the background: white with three horizontal lines and a vertical line every
  // GraphWidth div divisions pixels. Colours are written with alpha 0, not blended.
  void DrawGraphGrid(int divisions);

  // Replaces every pixel of target by the background (the bare grid).
  void ShowBackground(QImage& target) const;

  // Composes one frame on target: the background, then the checked traces in the order
  // error area, setpoint, level, output (the output ends on top). Draws only what changed since
  // the last frame: comparing the lists with those it last drew, it finds how many refreshes
  // pushed samples since; a trace switched, the other scale or lists that changed otherwise
  // draw the layer whole. Returns false, having touched nothing, when target already shows the
  // frame (paused, nothing new, target untouched since). A target of another size or format is
  // replaced first.
  bool DrawTrend(QImage& target, const TTraceFlags& traces);

  // The same frame drawn whole on the background: the reference the scrolling frame follows.
  void DrawTrendFull(QImage& target, const TTraceFlags& traces);

  // The window's way, without composing a frame: brings the layers up to the lists as DrawTrend
  // does and answers whether the frame Paint shows changed (false: paused, nothing new).
  bool Update(const TTraceFlags& traces);
  // Paints `area` of the frame (surface coordinates) with `painter`: the bare grid until the
  // first Update and after ShowBackground(), else the layer where it lies and the grid's columns
  // from its grey twin, each read in place as opaque RGB, so the painter's copy is the only one.
  void Paint(QPainter& painter, const QRect& area) const;
  // The bare grid shows at the next Paint, until the next Update.
  void ShowBackground();
  // What Paint shows, composed into an image (the layers' own pixels, alpha included).
  QImage Frame() const;

  // Switches between the 30 s and the 15 s scale, rebuilds the grid for it and returns the
  // caption that names the new scale. The samples are kept.
  QString ToggleSpeed();

 private:
  void AttachCanvases(QImage& surface);
  // The whole traces, in their order, on the attached surface.
  void DrawWholeTraces(const TTraceFlags& traces);
  // The traces in the bands' columns only, built from the samples near them, on both layers.
  void DrawBandTraces(const TTraceFlags& traces, const std::vector<TColumnRange>& bands);
  void DrawErrorArea();
  void DrawCurve(TCanvas32& canvas, const TSampleList& list);

  // Refreshes since the layer was drawn, or -1 when it must be drawn whole.
  int LayerShift(const TTraceFlags& traces) const;
  void PlaceLayers(int offset);
  void RedrawLayer(const TTraceFlags& traces);
  void ScrollLayer(const TTraceFlags& traces, int shift);
  void ClearLayerColumns(int first, int last);
  // Brings the layers up to the lists; false when they already showed them.
  bool BringLayers(const TTraceFlags& traces);
  void ComposeFrame(QImage& target) const;
  void SnapshotLists();

  TSampleList FSetpointList;
  TSampleList FInputList;
  TSampleList FOutputList;
  QImage FGraphBackBmp;
  int FGraphWidth;
  int FGraphSpeed = 1;

  TCanvas32 FCanvasBmpA;
  TCanvas32 FCanvasBmpB;
  TCanvas32 FCanvasBmpG;
  TCanvas32 FCanvasBmpR;

  QImage FLayerStore;
  QImage FGreyStore;
  int FLayerOffset = 0;
  // GraphBmpWidth wide views into the stores at FLayerOffset.
  QImage FLayer;
  QImage FGreyLayer;
  // The grid's vertical lines, which a frame takes from the grey layer.
  std::vector<TColumnRange> FGridColumns;
  std::vector<TColumnRange> FScrollBands;
  // The lists as the layer shows them (setpoint, level, output), and the pushes each list took
  // since (so a refresh's shift is known without a search).
  std::array<std::vector<std::int32_t>, 3> FLayerSamples;
  std::array<std::int64_t, 3> FPushes{};
  bool FLayerValid = false;
  int FLayerSpeed = 0;
  TTraceFlags FLayerTraces;
  // The target's cache key just after the last frame: unchanged means it still shows it.
  qint64 FShownKey = -1;
  bool FGridChanged = true;
  // What Paint shows: the bare grid (true) or the layers; and whether Update has news for it.
  bool FPaintBackground = true;
  bool FPaintStale = true;
};

}  // namespace vasorel
