// One frame of the P&ID view as the display refresh draws it, 25 times a second: the partial
// frame (only what changed since the last one, as the view draws it), the whole frame it
// follows, and the share of the view a partial frame recomposes.
#include "console/support.h"
#include "console/views/pipeview.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using vasorel::TPipeFrame;
using vasorel::TPipeView;

// Values that change every frame, as during a run.
TPipeFrame FrameAt(int tick, bool chargeLayout) {
  const double phase = tick * 0.04;
  TPipeFrame frame;
  frame.ChargeLayout = chargeLayout;
  const double level = 50 + 40 * std::sin(phase);
  frame.SpValCaption = vasorel::FmtFloat1(50) + u'%';
  frame.OuValCaption = vasorel::FmtFloat1(45 + 10 * std::cos(phase)) + u'%';
  frame.InValCaption = vasorel::FmtFloat1(level) + u'%';
  frame.DisturbNoiseCaption = vasorel::FmtFloat1(2) + u'%';
  frame.V1 = 45 + 10 * std::cos(phase);
  frame.V2 = 50;
  frame.V3 = 10;
  frame.V4 = 5;
  frame.PercLoad = level;
  frame.RealLoadVolume = level / 100;
  frame.RealLoadHeight = level / 100 * 1.27;
  frame.CurChargeFlow = frame.V1 / 100 * 0.01;
  frame.CurDischargeFlow = 0.005 * std::sqrt(level / 100);
  frame.CurDistChargeFlow = 0.001;
  frame.CurDistDischargeFlow = 0.0005;
  return frame;
}

void BM_DrawPipeView(benchmark::State& state) {
  const bool chargeLayout = state.range(0) != 0;
  TPipeView view;
  view.DrawPipeBackground(chargeLayout);
  QImage target(420, 260, QImage::Format_ARGB32);
  int tick = 0;
  double pixels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const TPipeFrame frame = FrameAt(tick++, chargeLayout);
    state.ResumeTiming();
    const QRegion changed = view.DrawPipeView(target, frame);
    benchmark::DoNotOptimize(target.constBits());
    state.PauseTiming();
    for (const QRect& rect : changed) pixels += rect.width() * rect.height();
    state.ResumeTiming();
  }
  state.counters["recomposed"] = pixels / (420.0 * 260.0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawPipeView)->ArgName("charge")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_DrawPipeViewFull(benchmark::State& state) {
  TPipeView view;
  QImage target(420, 260, QImage::Format_ARGB32);
  int tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const TPipeFrame frame = FrameAt(tick++, true);
    state.ResumeTiming();
    view.DrawPipeViewFull(target, frame);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_DrawPipeViewFull)->Unit(benchmark::kMicrosecond);

void BM_DrawPipeBackground(benchmark::State& state) {
  TPipeView view;
  bool chargeLayout = false;
  for (auto _ : state) {
    view.DrawPipeBackground(chargeLayout);
    chargeLayout = !chargeLayout;
    benchmark::DoNotOptimize(view.PipeBackBmp().constBits());
  }
}
BENCHMARK(BM_DrawPipeBackground)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Text needs fonts, and fonts need an application; no display is used.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  {
    // What the program's start pays once: the font, the lettering and the charge diagram.
    const auto start = std::chrono::steady_clock::now();
    TPipeView view;
    const auto drawn = std::chrono::steady_clock::now();
    view.DrawPipeBackground(false);
    const auto both = std::chrono::steady_clock::now();
    const auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    std::printf("first TPipeView (charge diagram): %.1f ms; then the discharge diagram: %.1f ms\n", ms(start, drawn),
                ms(drawn, both));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
