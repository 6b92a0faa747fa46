/*
 * Keeps the sample histories of setpoint, input and output and draws them as a trend over a
 * prepared grid. PushSample puts the newest value at the front, and the drawing code walks from
 * there towards older samples. DrawTrend copies the grid into the target, attaches the canvases to
 * it and lays the error area and the curves on top. ToggleSpeed changes the horizontal scale and
 * rebuilds the grid without touching the samples, so the next DrawTrend shows the same history at
 * the new scale.
 */
#include "console/trendgraph.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vasorel {
namespace {

constexpr QRgb GridWhite = 0x00FFFFFF;
constexpr QRgb GridGrey = 0x00CCCCCC;
constexpr int GridRows[] = {188, 124, 61};

constexpr QRgb ErrorFillColor = qRgba(127, 127, 127, 75);
constexpr QRgb ErrorLineColor = qRgba(127, 127, 127, 255);
constexpr QRgb SetpointColor = qRgba(0, 0, 255, 255);
constexpr QRgb InputColor = qRgba(0, 127, 0, 255);
constexpr QRgb OutputColor = qRgba(255, 0, 0, 255);
constexpr double ErrorLineWidth = 1.0;
constexpr double CurveWidth = 1.5;

}  // namespace

// The width and the brush handles are taken from other members, and members are built in
// declaration order, so the bitmap and the canvases must be declared ahead of them.
TTrendGraph::TTrendGraph()
    : FGraphBackBmp(GraphBmpWidth, GraphBmpHeight, QImage::Format_ARGB32),
      FGraphWidth(FGraphBackBmp.width()),
      ActSolidA(CanvasBmpA.AddSolidBrush(ErrorFillColor)),
      ActStrokeA(CanvasBmpA.AddStrokeBrush(ErrorLineColor, ErrorLineWidth)),
      ActStrokeB(CanvasBmpB.AddStrokeBrush(SetpointColor, CurveWidth)),
      ActStrokeG(CanvasBmpG.AddStrokeBrush(InputColor, CurveWidth)),
      ActStrokeR(CanvasBmpR.AddStrokeBrush(OutputColor, CurveWidth)) {
  // A new QImage of a given size has undefined pixels; this fills them before the first use.
  DrawGraphGrid(30);
}

void TTrendGraph::PushSample(TSampleList& list, std::int32_t value) const {
  list.push_front(value);
  // One value in and at most one out keeps a list within one sample per pixel column of the
  // bitmap.
  if (std::ssize(list) > FGraphWidth) list.pop_back();
}

void TTrendGraph::ClearSamples() {
  FSetpointList.clear();
  FInputList.clear();
  FOutputList.clear();
}

void TTrendGraph::DrawGraphGrid(int divisions) {
  const int width = FGraphBackBmp.width();
  const int height = FGraphBackBmp.height();
  const int step = divisions > 0 ? width / divisions : 0;

  FGraphBackBmp.fill(GridWhite);
  for (int y : GridRows) {
    if (y >= height) continue;
    auto* row = reinterpret_cast<QRgb*>(FGraphBackBmp.scanLine(y));
    std::fill(row, row + width, GridGrey);
  }
  // A step of 0 arises from divisions <= 0 or from more divisions than columns, and the column
  // loop below would then never end.
  if (step <= 0) return;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(FGraphBackBmp.scanLine(y));
    for (int x = step; x <= width - 1; x += step) row[x] = GridGrey;
  }
}

void TTrendGraph::ShowBackground(QImage& target) const {
  if (target.size() != FGraphBackBmp.size() || target.format() != FGraphBackBmp.format())
    target = QImage(FGraphBackBmp.size(), FGraphBackBmp.format());
  // With equal size and equal stride both pixel blocks have the same length and a single copy will
  // do.
  if (target.bytesPerLine() == FGraphBackBmp.bytesPerLine()) {
    std::memcpy(target.bits(), FGraphBackBmp.constBits(),
                static_cast<std::size_t>(FGraphBackBmp.sizeInBytes()));
    return;
  }
  const auto rowBytes = static_cast<std::size_t>(FGraphBackBmp.width()) * sizeof(QRgb);
  for (int y = 0; y < FGraphBackBmp.height(); ++y)
    std::memcpy(target.scanLine(y), FGraphBackBmp.constScanLine(y), rowBytes);
}

void TTrendGraph::DrawTrend(QImage& target, const TTraceFlags& traces) {
  // May put a new image into target, so it precedes the attaching of the canvases. The drawing
  // order below then decides what lies on top: output over input over setpoint over the error
  // area.
  ShowBackground(target);
  for (TCanvas32* canvas : {&CanvasBmpA, &CanvasBmpB, &CanvasBmpG, &CanvasBmpR})
    canvas->Attach(target);

  if (traces.Error && !FInputList.empty()) DrawErrorArea();
  if (traces.Setpoint) DrawCurve(CanvasBmpB, FSetpointList);
  if (traces.Input) DrawCurve(CanvasBmpG, FInputList);
  if (traces.Output) DrawCurve(CanvasBmpR, FOutputList);
}

void TTrendGraph::DrawErrorArea() {
  // Samples are paired by index, and the lists can differ in length, so only the common part is
  // used.
  const std::size_t count = std::min(FInputList.size(), FSetpointList.size());
  if (count == 0) return;
  auto errorY = [this](std::size_t i) {
    // Widened to 64 bits before subtracting, as the difference of two 32-bit samples may not fit
    // in 32 bits.
    return static_cast<double>(ErrorY(std::int64_t{FSetpointList[i]} - FInputList[i]));
  };

  // Closed from beyond the right border along the middle row to beyond the left one, so the
  // area hangs between the error line and the middle row.
  CanvasBmpA.MoveTo(SampleX(0, FGraphSpeed) + 2, GraphMiddle);
  CanvasBmpA.LineTo(SampleX(0, FGraphSpeed) + 1, errorY(0));
  for (std::size_t i = 0; i < count; ++i)
    CanvasBmpA.LineTo(SampleX(static_cast<int>(i), FGraphSpeed), errorY(i));
  // Carries the oldest error level flat to the left border when the history does not reach that
  // far yet.
  CanvasBmpA.LineTo(-1, errorY(count - 1));
  CanvasBmpA.LineTo(-2, GraphMiddle);
  CanvasBmpA.ClosePath();
  CanvasBmpA.DrawPath();
}

void TTrendGraph::DrawCurve(TCanvas32& canvas, const TSampleList& list) {
  if (list.empty()) return;
  // Starting one pixel to the right of the newest sample gives even a single sample a visible
  // piece of line.
  canvas.MoveTo(SampleX(0, FGraphSpeed) + 1, CurveY(list.front()));
  int i = 0;
  for (std::int32_t sample : list) canvas.LineTo(SampleX(i++, FGraphSpeed), CurveY(sample));
  canvas.DrawPath();
}

QString TTrendGraph::ToggleSpeed() {
  // Scale and grid change together: 15 divisions across the same width make the columns about
  // twice as wide as 30 do. The returned text names the new time span.
  if (FGraphSpeed == 1) {
    FGraphSpeed = 2;
    DrawGraphGrid(15);
    return QStringLiteral("15 segundos");
  }
  FGraphSpeed = 1;
  DrawGraphGrid(30);
  return QStringLiteral("30 segundos");
}

}  // namespace vasorel
