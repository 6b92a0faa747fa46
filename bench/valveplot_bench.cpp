// What «Válvulas y fallos» costs a shown refresh: the copy of the loop's X-Y plot (five minutes of
// refreshes), its readout and the plot's paint at its size, over one and five minutes of a sticking
// valve's cycle. Prints figures, asserts nothing.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "console/views/valveplot.h"
#include "control/process.h"
#include "model/valvediagnosis.h"

using namespace vasorel;

namespace {

template <typename F>
double MeanMs(int repeats, F&& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / repeats;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::size_t capacity = static_cast<std::size_t>(ValvePlotSeconds * 100 / StepsPerRefresh);
  TValvePlot loop{TValveTrace(capacity)};
  // A 32 s cycle of the output, the stem stuck while it turns and slipping 1 % (S 5, J 1).
  double stem = 50;
  for (std::size_t i = 0; i < capacity; ++i) {
    const double output = 50 + 3 * std::sin(2 * M_PI * i * 0.04 / 32);
    if (std::abs(output - stem) > 2.5) stem = output - std::copysign(2, output - stem);
    loop.Samples.Push(output, stem);
  }
  loop.NewestStep = capacity * StepsPerRefresh;
  TValvePlot shown{TValveTrace(1)};
  std::printf("%zu samples (%.0f s of refreshes)\n", capacity, ValvePlotSeconds);
  std::printf("copy of the loop's plot: %.3f ms\n", MeanMs(200, [&] { shown = loop; }));
  for (const std::size_t count : {capacity / 5, capacity}) {
    TValveDiagnosis d;
    const double readout = MeanMs(200, [&] { d = DiagnoseValve(shown.Samples, count); });
    TValveXYPlot plot(nullptr);
    plot.resize(328, 328);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    plot.Show(shown, count, true);
    const double paint = MeanMs(50, [&] { plot.render(&image); });
    std::printf("%4zu s: readout %.3f ms (%d stick-slips), paint %.2f ms\n", count * StepsPerRefresh / 100, readout,
                d.StickSlips, paint);
  }
  return 0;
}
