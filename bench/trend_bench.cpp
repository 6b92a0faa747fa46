// Cost of one trend frame on the UI thread (a refresh comes every 40 ms) over full lists of noisy
// samples with all four traces: the scrolling frame (one new sample per list, then DrawTrend),
// the paused frame with nothing new, and the whole frame drawn on the background (DrawTrendFull).
// Also counts heap allocations per frame: none for the whole frame once the paths have reached
// their size; the scrolling frame makes the two small image headers of its layers' views.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <numbers>
#include <random>

#include "console/views/trendgraph.h"

namespace {
std::atomic<std::int64_t> Allocations{0};
}

void* operator new(std::size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vasorel {
namespace {

std::int32_t Tenths(double percent) { return static_cast<std::int32_t>(std::nearbyint(10 * percent)); }

// A live-looking loop: the setpoint steps, the level follows a sine with measurement noise of
// +-0.05 %, the output swings widely with the noise amplified by the controller. The error
// area then covers some 130 000 pixels, over two thirds of the surface.
class TNoisyLoop {
 public:
  void Push(TTrendGraph& graph) {
    constexpr double Tau = 2 * std::numbers::pi;
    const double setpoint = (FTick / 150) % 2 == 0 ? 40.0 : 60.0;
    const double level = 50 + 12 * std::sin(Tau * FTick / 300.0) + FLevelNoise(FRandom);
    const double output = 50 + 45 * std::sin(Tau * FTick / 97.0) + FOutputNoise(FRandom);
    graph.PushSample(graph.SetpointList(), Tenths(setpoint));
    graph.PushSample(graph.InputList(), Tenths(level));
    graph.PushSample(graph.OutputList(), Tenths(output));
    ++FTick;
  }

 private:
  std::mt19937 FRandom{12345};
  std::uniform_real_distribution<double> FLevelNoise{-0.05, 0.05};
  std::uniform_real_distribution<double> FOutputNoise{-2.0, 2.0};
  int FTick = 0;
};

void FillNoisy(TTrendGraph& graph, TNoisyLoop& loop) {
  for (int i = 0; i < graph.GraphWidth(); ++i) loop.Push(graph);
}

void FillNoisy(TTrendGraph& graph) {
  TNoisyLoop loop;
  FillNoisy(graph, loop);
}

const TTraceFlags AllTraces{true, true, true, true};

void SetAllocationCounter(benchmark::State& state, std::int64_t before) {
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(Allocations.load() - before) / static_cast<double>(state.iterations()));
}

// One refresh of a run: a sample per list, then the frame.
void DrawTrendScrolling(benchmark::State& state) {
  TTrendGraph graph;
  if (state.range(0) == 2) graph.ToggleSpeed();
  TNoisyLoop loop;
  FillNoisy(graph, loop);
  QImage target(GraphBmpWidth, GraphBmpHeight, QImage::Format_ARGB32);
  graph.DrawTrend(target, AllTraces);

  const std::int64_t before = Allocations.load();
  for (auto _ : state) {
    loop.Push(graph);
    benchmark::DoNotOptimize(graph.DrawTrend(target, AllTraces));
    benchmark::DoNotOptimize(target.constBits());
  }
  SetAllocationCounter(state, before);
}
BENCHMARK(DrawTrendScrolling)->Arg(1)->Arg(2)->ArgName("speed")->Unit(benchmark::kMicrosecond);

// "Pausa" down: nothing new, the view already shows the frame.
void DrawTrendPaused(benchmark::State& state) {
  TTrendGraph graph;
  if (state.range(0) == 2) graph.ToggleSpeed();
  FillNoisy(graph);
  QImage target(GraphBmpWidth, GraphBmpHeight, QImage::Format_ARGB32);
  graph.DrawTrend(target, AllTraces);
  for (auto _ : state) benchmark::DoNotOptimize(graph.DrawTrend(target, AllTraces));
}
BENCHMARK(DrawTrendPaused)->Arg(1)->Arg(2)->ArgName("speed")->Unit(benchmark::kMicrosecond);

void DrawTrendWhole(benchmark::State& state) {
  TTrendGraph graph;
  if (state.range(0) == 2) graph.ToggleSpeed();
  FillNoisy(graph);
  const TTraceFlags all = AllTraces;
  QImage target(GraphBmpWidth, GraphBmpHeight, QImage::Format_ARGB32);
  graph.DrawTrendFull(target, all);

  const std::int64_t before = Allocations.load();
  for (auto _ : state) {
    graph.DrawTrendFull(target, all);
    benchmark::DoNotOptimize(target.constBits());
  }
  SetAllocationCounter(state, before);
}
BENCHMARK(DrawTrendWhole)->Arg(1)->Arg(2)->ArgName("speed")->Unit(benchmark::kMicrosecond);

// The same frame through QPainter, for comparison only.
void DrawTrendQPainter(benchmark::State& state) {
  TTrendGraph graph;
  FillNoisy(graph);
  QImage target(GraphBmpWidth, GraphBmpHeight, QImage::Format_ARGB32);

  auto curve = [&](const TSampleList& list) {
    QPainterPath path;
    path.moveTo(SampleX(0, 1) + 1.5, CurveY(list.front()) + 0.5);
    int i = 0;
    for (std::int32_t v : list) path.lineTo(SampleX(i++, 1) + 0.5, CurveY(v) + 0.5);
    return path;
  };
  for (auto _ : state) {
    graph.ShowBackground(target);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath area;
    const TSampleList& sp = graph.SetpointList();
    const TSampleList& in = graph.InputList();
    area.moveTo(GraphBmpWidth + 2.5, GraphMiddle + 0.5);
    area.lineTo(GraphBmpWidth + 1.5, static_cast<double>(ErrorY(sp[0] - in[0])) + 0.5);
    for (std::size_t i = 0; i < in.size(); ++i)
      area.lineTo(SampleX(static_cast<int>(i), 1) + 0.5, static_cast<double>(ErrorY(sp[i] - in[i])) + 0.5);
    area.lineTo(-0.5, static_cast<double>(ErrorY(sp.back() - in.back())) + 0.5);
    area.lineTo(-1.5, GraphMiddle + 0.5);
    area.closeSubpath();
    area.setFillRule(Qt::WindingFill);
    painter.fillPath(area, QColor(127, 127, 127, 75));
    painter.strokePath(area, QPen(QColor(127, 127, 127), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.strokePath(curve(sp), QPen(QColor(0, 0, 255), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.strokePath(curve(in), QPen(QColor(0, 127, 0), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.strokePath(curve(graph.OutputList()),
                       QPen(QColor(255, 0, 0), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(DrawTrendQPainter)->Unit(benchmark::kMicrosecond);

void PushThreeSamples(benchmark::State& state) {
  TTrendGraph graph;
  FillNoisy(graph);
  std::int32_t v = 0;
  for (auto _ : state) {
    graph.PushSample(graph.SetpointList(), v);
    graph.PushSample(graph.InputList(), v + 1);
    graph.PushSample(graph.OutputList(), v + 2);
    v = (v + 7) % 1000;
  }
  benchmark::DoNotOptimize(graph.InputList().front());
}
BENCHMARK(PushThreeSamples);

}  // namespace
}  // namespace vasorel
