#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "console/views/trendgraph.h"

namespace vasorel {
namespace {

// How far a scrolled frame lies from the frame drawn whole.
struct TFrameDifference {
  int MaxLevels = 0;
  int InkMismatches = 0;  // inked in one frame and bare background in the other
  QPoint Worst;
};

TFrameDifference Compare(const QImage& scrolled, const QImage& whole, const QImage& back) {
  TFrameDifference result;
  const int width = whole.width();
  for (int y = 0; y < whole.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(scrolled.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
    const auto* g = reinterpret_cast<const QRgb*>(back.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      if (a[x] == b[x]) continue;
      const int levels = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                   std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
      if (levels > result.MaxLevels) {
        result.MaxLevels = levels;
        result.Worst = QPoint(x, y);
      }
      const bool inkedA = (a[x] & 0xFFFFFF) != (g[x] & 0xFFFFFF);
      const bool inkedB = (b[x] & 0xFFFFFF) != (g[x] & 0xFFFFFF);
      if (inkedA != inkedB) ++result.InkMismatches;
    }
  }
  return result;
}

// The frame as the window paints it, straight from the layers, onto an opaque surface.
QImage Painted(const TTrendGraph& graph) {
  QImage surface(GraphBmpWidth, GraphBmpHeight, QImage::Format_RGB32);
  surface.fill(Qt::black);
  QPainter painter(&surface);
  graph.Paint(painter, surface.rect());
  return surface;
}

// The same frame with its alpha dropped, as a view shows it.
QImage Opaque(const QImage& frame) {
  QImage opaque = frame.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < opaque.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(opaque.scanLine(y));
    for (int x = 0; x < opaque.width(); ++x) row[x] |= 0xFF000000;
  }
  return opaque.convertToFormat(QImage::Format_RGB32);
}

// A run that visits everything the scroll must survive: both scales, each trace switched, a
// pause, lists that fill and overflow, wild samples far outside the surface, and a stop.
class TTrendRun {
 public:
  TTrendRun() : FRandom(20240315) {}

  void Push(TTrendGraph& graph) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> noise(0, 1);
    ++FTick;
    if (FTick % 150 == 0) FSetpoint = 200 + static_cast<int>(unit(FRandom) * 600);
    FLevel += (FSetpoint - FLevel) * 0.05 + noise(FRandom) * 4;
    double output = 500 + (FSetpoint - FLevel) * 3 + noise(FRandom) * 40;
    double level = FLevel + noise(FRandom) * 6;
    // Now and then a sample far off the surface: -50 % or 180 %.
    const double wild = unit(FRandom);
    if (wild < 0.01) level = -500;
    if (wild > 0.99) output = 1800;
    if (wild > 0.985 && wild <= 0.99) level = 1800;
    graph.PushSample(graph.SetpointList(), FSetpoint);
    graph.PushSample(graph.InputList(), static_cast<std::int32_t>(std::lround(level)));
    graph.PushSample(graph.OutputList(), static_cast<std::int32_t>(std::lround(output)));
  }

 private:
  std::mt19937 FRandom;
  int FTick = 0;
  std::int32_t FSetpoint = 500;
  double FLevel = 300;
};

TEST(TrendScrollTest, EveryScrolledFrameMatchesTheFrameDrawnWhole) {
  TTrendGraph graph;
  TTrendRun run;
  QImage scrolled;
  QImage whole;
  TTraceFlags traces{true, true, true, true};
  int frames = 0;
  auto refresh = [&](bool paused, const std::string& stage) {
    if (!paused) run.Push(graph);
    graph.DrawTrend(scrolled, traces);
    graph.DrawTrendFull(whole, traces);
    ++frames;
    const TFrameDifference difference = Compare(scrolled, whole, graph.GraphBackBmp());
    ASSERT_LE(difference.MaxLevels, 2) << stage << ", frame " << frames << ", at " << difference.Worst.x() << ","
                                       << difference.Worst.y();
    ASSERT_EQ(difference.InkMismatches, 0) << stage << ", frame " << frames;
  };

  for (int i = 0; i < 900; ++i) ASSERT_NO_FATAL_FAILURE(refresh(false, "filling past 750 at 30 s"));
  for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(refresh(true, "paused"));
  traces.Error = false;
  for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(refresh(false, "error area off"));
  traces = {false, true, true, true};
  for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(refresh(false, "setpoint off"));
  traces = {true, true, true, true};
  graph.ToggleSpeed();
  for (int i = 0; i < 120; ++i) ASSERT_NO_FATAL_FAILURE(refresh(i % 40 >= 35, "15 s"));
  graph.ToggleSpeed();
  for (int i = 0; i < 40; ++i) ASSERT_NO_FATAL_FAILURE(refresh(false, "back at 30 s"));
  graph.ClearSamples();
  for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(refresh(i < 5, "after a stop"));
  graph.ToggleSpeed();
  for (int i = 0; i < 400; ++i) ASSERT_NO_FATAL_FAILURE(refresh(false, "15 s from empty lists"));
}

// At ×20 a frame brings twenty refreshes, and after a stall many more: the layers move by all of
// them at once (up to the whole width) and the painted frame is the whole one's.
TEST(TrendScrollTest, FramesManyRefreshesApartScrollByAllOfThemAndPaintTheWholeFrame) {
  TTrendGraph graph;
  TTrendRun run;
  const TTraceFlags traces{true, true, true, true};
  QImage whole;
  int frames = 0;
  for (int speed : {1, 2}) {
    if (graph.GraphSpeed() != speed) graph.ToggleSpeed();
    for (int pushes : {20, 1, 7, 20, 100, 374, 375, 20, 749, 750, 900, 20, 3, 20}) {
      for (int i = 0; i < pushes; ++i) run.Push(graph);
      EXPECT_TRUE(graph.Update(traces));
      ++frames;
      graph.DrawTrendFull(whole, traces);
      const TFrameDifference difference = Compare(graph.Frame(), whole, graph.GraphBackBmp());
      ASSERT_LE(difference.MaxLevels, 2) << "scale " << speed << ", " << pushes << " refreshes, frame " << frames;
      ASSERT_EQ(difference.InkMismatches, 0) << "scale " << speed << ", " << pushes << " refreshes";
      // What the window paints is that frame, read as opaque RGB.
      ASSERT_TRUE(Painted(graph) == Opaque(graph.Frame())) << "scale " << speed << ", " << pushes << " refreshes";
    }
  }
  EXPECT_FALSE(graph.Update(traces));  // nothing new: nothing to paint
  graph.ShowBackground();
  EXPECT_TRUE(Painted(graph) == Opaque(graph.GraphBackBmp()));
  EXPECT_TRUE(graph.Update(traces));  // the curves come back
  EXPECT_TRUE(Painted(graph) == Opaque(graph.Frame()));
}

TEST(TrendScrollTest, AFrameWithNothingNewTouchesNothing) {
  TTrendGraph graph;
  TTrendRun run;
  const TTraceFlags traces{true, true, true, true};
  QImage target;
  EXPECT_TRUE(graph.DrawTrend(target, traces));  // the first frame
  for (int i = 0; i < 30; ++i) {
    run.Push(graph);
    EXPECT_TRUE(graph.DrawTrend(target, traces));
  }
  const qint64 key = target.cacheKey();
  EXPECT_FALSE(graph.DrawTrend(target, traces));  // paused
  EXPECT_EQ(target.cacheKey(), key);

  struct Case {
    const char* change;
    std::function<void(TTrendGraph&, QImage&, TTraceFlags&)> apply;
  };
  const Case cases[] = {
      {"a trace switched", [](TTrendGraph&, QImage&, TTraceFlags& flags) { flags.Error = false; }},
      {"the bare grid shown", [](TTrendGraph& g, QImage& t, TTraceFlags&) { g.ShowBackground(t); }},
      {"the scale switched", [](TTrendGraph& g, QImage&, TTraceFlags&) { g.ToggleSpeed(); }},
      {"the grid rebuilt", [](TTrendGraph& g, QImage&, TTraceFlags&) { g.DrawGraphGrid(10); }},
      {"the lists emptied", [](TTrendGraph& g, QImage&, TTraceFlags&) { g.ClearSamples(); }},
  };
  for (const Case& c : cases) {
    TTraceFlags flags = traces;
    c.apply(graph, target, flags);
    EXPECT_TRUE(graph.DrawTrend(target, flags)) << c.change;
    QImage whole;
    graph.DrawTrendFull(whole, flags);
    EXPECT_TRUE(target == whole) << c.change;
    EXPECT_FALSE(graph.DrawTrend(target, flags)) << c.change;
    graph.DrawTrend(target, traces);
  }
}

}  // namespace
}  // namespace vasorel
