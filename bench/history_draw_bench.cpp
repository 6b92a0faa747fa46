// The history window's redraw at full width: a two-hour run drawn whole, zoomed in a notch at a time and panned, as the
// wheel and a drag redraw it; then a live run's frame (one refresh at ×1, twenty at ×20 added and shown) ten minutes
// and ten hours into the run, which must cost the same. Prints figures, asserts nothing.
#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "analysis/runhistory.h"
#include "console/panels/historywindow.h"

using namespace vasorel;

namespace {

TRunSample SampleAt(std::size_t i, double phase) {
  TRunSample s;
  s.Time = i * 0.04;
  s.Setpoint = 50 + 10 * ((i / 15000) % 2);
  s.Level = s.Setpoint - 8 * std::exp(-static_cast<double>(i % 15000) * 0.002) + ((i * 7919) % 17) * 0.1 + phase;
  s.Output = 60 + 20 * std::sin(i * 0.01 + phase);
  return s;
}

TRunStore Run(double phase) {
  TRunStore store;
  for (std::size_t i = 0; i < 2 * 3600 * 25; ++i) {
    TRunSample s;
    s.Time = i * 0.04;
    s.Setpoint = 50 + 10 * ((i / 15000) % 2);
    s.Level = s.Setpoint - 8 * std::exp(-static_cast<double>(i % 15000) * 0.002) + ((i * 7919) % 17) * 0.1 + phase;
    s.Output = 60 + 20 * std::sin(i * 0.01 + phase);
    store.Add(s);
  }
  return store;
}

template <typename F>
double MeanMs(int repeats, F&& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) work(r);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / repeats;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const TRunStore live = Run(0);
  THistoryWindow window;
  window.resize(1920, 600);
  window.show();
  window.SetLiveRun(&live);
  window.LiveChanged();
  window.PlotImage();
  const THistoryFrame& f = window.Frame();
  std::printf("plot %d x %d px, %zu refreshes a run\n", f.Width, f.Height, live.Size());

  const double whole = MeanMs(20, [&](int) {
    window.ShowAll();
    window.PlotImage();
  });
  const double zoom = MeanMs(20, [&](int r) {
    window.ZoomAt(f.Left + f.Width * 0.4, r < 10 ? 1 : -1);
    window.PlotImage();
  });
  window.ShowAll();
  window.ZoomAt(f.Left + f.Width / 2.0, 6);
  const double pan = MeanMs(20, [&](int r) {
    window.PanBy(r % 2 ? 40 : -40);
    window.PlotImage();
  });
  if (argc > 1) window.grab().save(QString::fromLocal8Bit(argv[1]));  // the last view, to look at
  std::printf("one run:    whole %.2f ms, wheel zoom %.2f ms, drag %.2f ms a redraw\n", whole, zoom, pan);

  // A live run's frames, the newest end followed: refreshes added, the window told, its repaint.
  for (double minutes : {10.0, 600.0}) {
    TRunStore growing;
    growing.Reserve(static_cast<std::size_t>(minutes * 60 * 25) + 20000);
    // Just past the start of an axis span, so the frames below only add columns.
    const auto start = static_cast<std::size_t>(minutes * 60 * 25 * 0.55);
    for (std::size_t i = 0; i < start; ++i) growing.Add(SampleAt(i, 0));
    THistoryWindow follower;
    follower.resize(900, 430);
    follower.show();
    follower.SetLiveRun(&growing);
    follower.LiveChanged();
    follower.PlotImage();
    const double redraw = MeanMs(10, [&](int) { follower.RedrawPlotImage(); });
    for (int perFrame : {1, 20}) {
      const double frame = MeanMs(2000 / perFrame, [&](int) {
        for (int k = 0; k < perFrame; ++k) growing.Add(SampleAt(growing.Size(), 0));
        follower.LiveChanged();
        QApplication::processEvents();
      });
      std::printf("%5.0f min:  x%-2d frame %.3f ms (the plot drawn whole %.2f ms)\n", minutes, perFrame, frame, redraw);
    }
  }
  return 0;
}
