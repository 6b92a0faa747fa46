#include "console/views/trendgraph.h"
#include "console/widgets/palette.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "model/globals.h"

namespace vasorel {

std::int32_t Tenths(double percent) { return static_cast<std::int32_t>(RoundHalfEven(10 * percent)); }

namespace {

// Written with alpha 0, not blended.
constexpr QRgb GridWhite = Translucent(ColorPaper, 0);
constexpr QRgb GridGrey = Translucent(ColorPlotGrid, 0);
constexpr int GridRows[] = {188, 124, 61};

constexpr QRgb ErrorFillColor = Translucent(ColorTraceError, ErrorFillAlpha);
constexpr QRgb ErrorLineColor = Opaque(ColorTraceError);
constexpr QRgb SetpointColor = Opaque(ColorTraceSetpoint);
constexpr QRgb InputColor = Opaque(ColorTraceLevel);
constexpr QRgb OutputColor = Opaque(ColorTraceOutput);
constexpr double ErrorLineWidth = 1.0;
constexpr double CurveWidth = 1.5;

// A path cut this many pixels outside a band: a stroke's ends and joins reach at most 0.75 px
// from their point, so the band sees the coverage of the whole path.
constexpr int BandMargin = 3;
// The layers are views into stores this wide, sliding right as the curves scroll left.
constexpr int LayerStoreWidth = 2 * GraphBmpWidth;

constexpr bool IsGridRow(int y) { return y == GridRows[0] || y == GridRows[1] || y == GridRows[2]; }

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }

// Sorts the ranges and joins those closer than a figure's reach, so that no figure built for
// one range reaches into another.
void JoinBands(std::vector<TColumnRange>& bands, int speed) {
  std::sort(bands.begin(), bands.end(), [](TColumnRange a, TColumnRange b) { return a.First < b.First; });
  const int reach = 2 * (BandMargin + speed) + 2;
  std::size_t joined = 0;
  for (const TColumnRange& band : bands) {
    if (band.First > band.Last) continue;
    if (joined > 0 && band.First - bands[joined - 1].Last <= reach) {
      bands[joined - 1].Last = std::max(bands[joined - 1].Last, band.Last);
    } else {
      bands[joined++] = band;
    }
  }
  bands.resize(joined);
}

// The samples a band's figure runs through: from the last one at or right of the band's right
// cut to the first one at or left of its left cut (either may lie beyond the list).
struct TBandSamples {
  int From;
  int To;
  int LeftCut;
  int RightCut;
};

TBandSamples SamplesOf(const TColumnRange& band, int speed) {
  const int rightCut = band.Last + BandMargin;
  const int leftCut = band.First - BandMargin;
  return {FloorDiv(GraphBmpWidth - rightCut, speed), CeilDiv(GraphBmpWidth - leftCut, speed), leftCut, rightCut};
}

// The part of a curve near each band, each an open figure that follows the whole curve's points.
void AddCurveFigures(TCanvas32& canvas, const TSampleList& list, int speed, const std::vector<TColumnRange>& bands) {
  const int count = static_cast<int>(list.size());
  for (const TColumnRange& band : bands) {
    const TBandSamples samples = SamplesOf(band, speed);
    if (samples.From >= count - 1) continue;  // the curve ends right of the band
    const int last = std::min(samples.To, count - 1);
    int i = std::max(samples.From, 0);
    if (samples.From <= 0) {
      canvas.MoveTo(SampleX(0, speed) + 1, CurveY(list[0]));
      canvas.LineTo(SampleX(0, speed), CurveY(list[0]));
    } else {
      canvas.MoveTo(SampleX(i, speed), CurveY(list[static_cast<std::size_t>(i)]));
    }
    for (++i; i <= last; ++i) canvas.LineTo(SampleX(i, speed), CurveY(list[static_cast<std::size_t>(i)]));
  }
}

// The part of the error area near each band, closed down to the middle row at its cuts. The
// cuts are vertical and the middle row and the area's left end horizontal, so every edge inside
// the band is the whole area's own: its fill and outline cover the band as the whole area does.
void AddErrorFigures(TCanvas32& canvas, const TSampleList& setpoint, const TSampleList& input, int speed,
                     const std::vector<TColumnRange>& bands) {
  const int count = static_cast<int>(std::min(setpoint.size(), input.size()));
  if (count == 0) return;
  auto errorY = [&](int i) {
    const auto at = static_cast<std::size_t>(i);
    return static_cast<double>(ErrorY(std::int64_t{setpoint[at]} - input[at]));
  };
  for (const TColumnRange& band : bands) {
    const TBandSamples samples = SamplesOf(band, speed);
    const int last = std::min(samples.To, count - 1);
    int i = std::clamp(samples.From, 0, count - 1);
    if (samples.From <= 0) {
      canvas.MoveTo(SampleX(0, speed) + 2, GraphMiddle);
      canvas.LineTo(SampleX(0, speed) + 1, errorY(0));
      canvas.LineTo(SampleX(0, speed), errorY(0));
    } else if (samples.From > count - 1) {
      // The band lies on the level stretch left of the oldest sample: cut it there too.
      canvas.MoveTo(samples.RightCut, GraphMiddle);
      canvas.LineTo(samples.RightCut, errorY(i));
    } else {
      canvas.MoveTo(SampleX(i, speed), GraphMiddle);
      canvas.LineTo(SampleX(i, speed), errorY(i));
    }
    for (++i; i <= last; ++i) canvas.LineTo(SampleX(i, speed), errorY(i));
    if (samples.To <= count - 1) {
      canvas.LineTo(SampleX(last, speed), GraphMiddle);
    } else if (samples.LeftCut > -1) {
      canvas.LineTo(samples.LeftCut, errorY(count - 1));
      canvas.LineTo(samples.LeftCut, GraphMiddle);
    } else {
      canvas.LineTo(-1, errorY(count - 1));
      canvas.LineTo(-2, GraphMiddle);
    }
    canvas.ClosePath();
  }
}

// Whether list is snapshot after shift pushes.
bool FollowsAfter(const TSampleList& list, const std::vector<std::int32_t>& snapshot, int shift, int capacity) {
  const std::size_t expected =
      std::min(snapshot.size() + static_cast<std::size_t>(shift), static_cast<std::size_t>(capacity));
  if (list.size() != expected) return false;
  const auto offset = static_cast<std::ptrdiff_t>(shift);
  if (std::ssize(list) < offset) return false;
  return std::equal(list.begin() + offset, list.end(), snapshot.begin());
}

}  // namespace

TTrendGraph::TTrendGraph()
    : FGraphBackBmp(GraphBmpWidth, GraphBmpHeight, QImage::Format_ARGB32),
      FGraphWidth(FGraphBackBmp.width()),
      FLayerStore(LayerStoreWidth, GraphBmpHeight, QImage::Format_ARGB32),
      FGreyStore(LayerStoreWidth, GraphBmpHeight, QImage::Format_ARGB32) {
  PlaceLayers(0);
  FCanvasBmpA.AddSolidBrush(ErrorFillColor);
  FCanvasBmpA.AddStrokeBrush(ErrorLineColor, ErrorLineWidth);
  FCanvasBmpB.AddStrokeBrush(SetpointColor, CurveWidth);
  FCanvasBmpG.AddStrokeBrush(InputColor, CurveWidth);
  FCanvasBmpR.AddStrokeBrush(OutputColor, CurveWidth);
  DrawGraphGrid(30);
}

void TTrendGraph::PushSample(TSampleList& list, std::int32_t value) {
  list.push_front(value);
  if (std::ssize(list) > FGraphWidth) list.pop_back();
  const TSampleList* lists[] = {&FSetpointList, &FInputList, &FOutputList};
  for (std::size_t k = 0; k < std::size(lists); ++k) {
    if (lists[k] == &list) ++FPushes[k];
  }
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

  FGridChanged = true;
  FPaintStale = true;
  FGridColumns.clear();
  FGraphBackBmp.fill(GridWhite);
  for (int y : GridRows) {
    if (y >= height) continue;
    auto* row = reinterpret_cast<QRgb*>(FGraphBackBmp.scanLine(y));
    std::fill(row, row + width, GridGrey);
  }
  if (step <= 0) return;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(FGraphBackBmp.scanLine(y));
    for (int x = step; x <= width - 1; x += step) row[x] = GridGrey;
  }
  for (int x = step; x <= width - 1; x += step) FGridColumns.push_back({x, x});
}

void TTrendGraph::ShowBackground(QImage& target) const {
  if (target.size() != FGraphBackBmp.size() || target.format() != FGraphBackBmp.format())
    target = QImage(FGraphBackBmp.size(), FGraphBackBmp.format());
  if (target.bytesPerLine() == FGraphBackBmp.bytesPerLine()) {
    std::memcpy(target.bits(), FGraphBackBmp.constBits(), static_cast<std::size_t>(FGraphBackBmp.sizeInBytes()));
    return;
  }
  const auto rowBytes = static_cast<std::size_t>(FGraphBackBmp.width()) * sizeof(QRgb);
  for (int y = 0; y < FGraphBackBmp.height(); ++y)
    std::memcpy(target.scanLine(y), FGraphBackBmp.constScanLine(y), rowBytes);
}

bool TTrendGraph::DrawTrend(QImage& target, const TTraceFlags& traces) {
  const bool shown = !FGridChanged && target.cacheKey() == FShownKey && target.size() == FLayer.size() &&
                     target.format() == FLayer.format();
  if (!BringLayers(traces) && shown) return false;
  if (target.size() != FLayer.size() || target.format() != FLayer.format())
    target = QImage(FLayer.size(), FLayer.format());
  ComposeFrame(target);
  FGridChanged = false;
  FShownKey = target.cacheKey();
  return true;
}

bool TTrendGraph::BringLayers(const TTraceFlags& traces) {
  const int shift = LayerShift(traces);
  if (shift < 0) {
    RedrawLayer(traces);
  } else if (shift > 0) {
    ScrollLayer(traces, shift);
  }
  return shift != 0;
}

bool TTrendGraph::Update(const TTraceFlags& traces) {
  const bool moved = BringLayers(traces);
  if (!moved && !FPaintStale && !FPaintBackground) return false;
  FPaintStale = false;
  FPaintBackground = false;
  return true;
}

void TTrendGraph::ShowBackground() { FPaintBackground = true; }

void TTrendGraph::Paint(QPainter& painter, const QRect& area) const {
  const QRect shown = area & QRect(0, 0, GraphBmpWidth, GraphBmpHeight);
  if (shown.isEmpty()) return;
  // The same pixels read as opaque RGB, in place: the alpha the drawing left is ignored without a
  // copy, and the painter's copy into the window's buffer is a plain row copy.
  const auto opaque = [](const QImage& image) {
    return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32);
  };
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (FPaintBackground) {
    painter.drawImage(shown.topLeft(), opaque(FGraphBackBmp), shown);
    return;
  }
  painter.drawImage(shown.topLeft(), opaque(FLayer), shown);
  const QImage grey = opaque(FGreyLayer);
  for (const TColumnRange& column : FGridColumns) {
    const QRect piece = QRect(column.First, shown.top(), column.Last - column.First + 1, shown.height()) & shown;
    if (!piece.isEmpty()) painter.drawImage(piece.topLeft(), grey, piece);
  }
}

QImage TTrendGraph::Frame() const {
  if (FPaintBackground) return FGraphBackBmp.copy();
  QImage frame(FLayer.size(), FLayer.format());
  ComposeFrame(frame);
  return frame;
}

void TTrendGraph::DrawTrendFull(QImage& target, const TTraceFlags& traces) {
  ShowBackground(target);
  AttachCanvases(target);
  DrawWholeTraces(traces);
}

void TTrendGraph::AttachCanvases(QImage& surface) {
  for (TCanvas32* canvas : {&FCanvasBmpA, &FCanvasBmpB, &FCanvasBmpG, &FCanvasBmpR}) canvas->Attach(surface);
}

void TTrendGraph::DrawWholeTraces(const TTraceFlags& traces) {
  if (traces.Error && !FInputList.empty()) DrawErrorArea();
  if (traces.Setpoint) DrawCurve(FCanvasBmpB, FSetpointList);
  if (traces.Input) DrawCurve(FCanvasBmpG, FInputList);
  if (traces.Output) DrawCurve(FCanvasBmpR, FOutputList);
}

void TTrendGraph::DrawBandTraces(const TTraceFlags& traces, const std::vector<TColumnRange>& bands) {
  if (bands.empty()) return;
  // Both layers from one rasterization.
  AttachCanvases(FLayer);
  if (traces.Error && !FInputList.empty()) {
    AddErrorFigures(FCanvasBmpA, FSetpointList, FInputList, FGraphSpeed, bands);
    FCanvasBmpA.DrawPathTwice(bands, FGreyLayer);
  }
  const std::pair<bool, std::pair<TCanvas32*, const TSampleList*>> curves[] = {
      {traces.Setpoint, {&FCanvasBmpB, &FSetpointList}},
      {traces.Input, {&FCanvasBmpG, &FInputList}},
      {traces.Output, {&FCanvasBmpR, &FOutputList}},
  };
  for (const auto& [shown, curve] : curves) {
    if (!shown) continue;
    AddCurveFigures(*curve.first, *curve.second, FGraphSpeed, bands);
    curve.first->DrawPathTwice(bands, FGreyLayer);
  }
}

void TTrendGraph::DrawErrorArea() {
  const std::size_t count = std::min(FInputList.size(), FSetpointList.size());
  if (count == 0) return;
  auto errorY = [this](std::size_t i) {
    return static_cast<double>(ErrorY(std::int64_t{FSetpointList[i]} - FInputList[i]));
  };

  // Closed from beyond the right border along the middle row to beyond the left one, so the
  // area hangs between the error line and the middle row.
  FCanvasBmpA.MoveTo(SampleX(0, FGraphSpeed) + 2, GraphMiddle);
  FCanvasBmpA.LineTo(SampleX(0, FGraphSpeed) + 1, errorY(0));
  for (std::size_t i = 0; i < count; ++i) FCanvasBmpA.LineTo(SampleX(static_cast<int>(i), FGraphSpeed), errorY(i));
  FCanvasBmpA.LineTo(-1, errorY(count - 1));
  FCanvasBmpA.LineTo(-2, GraphMiddle);
  FCanvasBmpA.ClosePath();
  FCanvasBmpA.DrawPath();
}

void TTrendGraph::DrawCurve(TCanvas32& canvas, const TSampleList& list) {
  if (list.empty()) return;
  canvas.MoveTo(SampleX(0, FGraphSpeed) + 1, CurveY(list.front()));
  int i = 0;
  for (std::int32_t sample : list) canvas.LineTo(SampleX(i++, FGraphSpeed), CurveY(sample));
  canvas.DrawPath();
}

int TTrendGraph::LayerShift(const TTraceFlags& traces) const {
  if (!FLayerValid || FLayerSpeed != FGraphSpeed || !(FLayerTraces == traces)) return -1;
  // The error area's first sample brings its level stretch across the whole width.
  const bool errorWasEmpty = FLayerSamples[0].empty() || FLayerSamples[1].empty();
  if (traces.Error && errorWasEmpty && !FSetpointList.empty() && !FInputList.empty()) return -1;
  // Every list took the same pushes since, and nothing else changed them; a shift of the whole
  // width or more leaves nothing to keep.
  const std::int64_t shift = FPushes[0];
  if (FPushes[1] != shift || FPushes[2] != shift || shift * FGraphSpeed >= FLayer.width()) return -1;
  const int pushes = static_cast<int>(shift);
  if (FollowsAfter(FSetpointList, FLayerSamples[0], pushes, FGraphWidth) &&
      FollowsAfter(FInputList, FLayerSamples[1], pushes, FGraphWidth) &&
      FollowsAfter(FOutputList, FLayerSamples[2], pushes, FGraphWidth))
    return pushes;
  return -1;
}

void TTrendGraph::PlaceLayers(int offset) {
  FLayerOffset = offset;
  const auto view = [offset](QImage& store) {
    return QImage(store.bits() + static_cast<std::size_t>(offset) * sizeof(QRgb), GraphBmpWidth, GraphBmpHeight,
                  store.bytesPerLine(), QImage::Format_ARGB32);
  };
  FLayer = view(FLayerStore);
  FGreyLayer = view(FGreyStore);
}

void TTrendGraph::RedrawLayer(const TTraceFlags& traces) {
  PlaceLayers(0);
  ClearLayerColumns(0, FLayer.width() - 1);
  for (QImage* layer : {&FLayer, &FGreyLayer}) {
    AttachCanvases(*layer);
    DrawWholeTraces(traces);
  }
  FLayerValid = true;
  FLayerSpeed = FGraphSpeed;
  FLayerTraces = traces;
  SnapshotLists();
}

void TTrendGraph::SnapshotLists() {
  FLayerSamples[0].assign(FSetpointList.begin(), FSetpointList.end());
  FLayerSamples[1].assign(FInputList.begin(), FInputList.end());
  FLayerSamples[2].assign(FOutputList.begin(), FOutputList.end());
  FPushes = {};
}

void TTrendGraph::ScrollLayer(const TTraceFlags& traces, int shift) {
  const int width = FLayer.width();
  const int pixels = std::min(shift * FGraphSpeed, width);
  // The view slides along the store; only at the store's end do the kept columns move back.
  const int offset = FLayerOffset + pixels;
  if (offset + width <= LayerStoreWidth) {
    PlaceLayers(offset);
  } else {
    const auto keptBytes = static_cast<std::size_t>(width - pixels) * sizeof(QRgb);
    for (QImage* store : {&FLayerStore, &FGreyStore}) {
      for (int y = 0; y < store->height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(store->scanLine(y));
        std::memmove(row, row + offset, keptBytes);
      }
    }
    PlaceLayers(0);
  }

  // The newest segments, the joins where they meet the old curve and the lead-in.
  std::vector<TColumnRange>& bands = FScrollBands;
  bands.assign(1, {width - pixels - BandMargin, width - 1});
  // Where the oldest samples dropped out, the curves' left ends moved.
  const TSampleList* lists[] = {&FSetpointList, &FInputList, &FOutputList};
  for (std::size_t k = 0; k < std::size(lists); ++k) {
    const std::size_t count = lists[k]->size();
    if (count == 0 || FLayerSamples[k].size() + static_cast<std::size_t>(shift) <= count) continue;
    const int oldestX = SampleX(static_cast<int>(count) - 1, FGraphSpeed);
    if (oldestX + BandMargin >= 0) bands.push_back({0, oldestX + BandMargin});
  }
  for (TColumnRange& band : bands) band = {std::max(band.First, 0), std::min(band.Last, width - 1)};
  JoinBands(bands, FGraphSpeed);
  for (const TColumnRange& band : bands) ClearLayerColumns(band.First, band.Last);
  DrawBandTraces(traces, bands);
  SnapshotLists();
}

void TTrendGraph::ClearLayerColumns(int first, int last) {
  for (int y = 0; y < FLayer.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(FLayer.scanLine(y));
    std::fill(row + first, row + last + 1, IsGridRow(y) ? GridGrey : GridWhite);
    auto* grey = reinterpret_cast<QRgb*>(FGreyLayer.scanLine(y));
    std::fill(grey + first, grey + last + 1, GridGrey);
  }
}

void TTrendGraph::ComposeFrame(QImage& target) const {
  const auto rowBytes = static_cast<std::size_t>(FLayer.width()) * sizeof(QRgb);
  for (int y = 0; y < FLayer.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(target.scanLine(y));
    std::memcpy(row, FLayer.constScanLine(y), rowBytes);
    const auto* grey = reinterpret_cast<const QRgb*>(FGreyLayer.constScanLine(y));
    for (const TColumnRange& column : FGridColumns)
      std::copy(grey + column.First, grey + column.Last + 1, row + column.First);
  }
}

QString TTrendGraph::ToggleSpeed() {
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
