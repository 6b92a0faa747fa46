// The history's figures: the memory of a two-hour run, the time to decimate it for drawing and to
// read a two-hour log. Prints figures, asserts nothing.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/runhistory.h"
#include "analysis/runlog.h"

using namespace vasorel;

namespace {

constexpr std::size_t TwoHours = 2 * 3600 * 25;

template <typename F>
double BestMs(int repeats, F&& work) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

double Level(std::size_t i) { return 50 + 20 * std::sin(i * 0.001) + ((i * 7919) % 17) * 0.1; }

}  // namespace

int main() {
  TRunStore store;
  const double fillMs = BestMs(1, [&] {
    for (std::size_t i = 0; i < TwoHours; ++i) {
      TRunSample s;
      s.Time = i * 0.04;
      s.Setpoint = 50;
      s.Level = Level(i);
      s.Output = 100 - Level(i);
      s.Valves = {s.Output, 30, 2, 0};
      store.Add(s);
    }
  });
  std::printf("two-hour run: %zu refreshes, %.2f MB (%.1f bytes a refresh), filled in %.1f ms\n", store.Size(),
              store.MemoryBytes() / 1e6, double(store.MemoryBytes()) / store.Size(), fillMs);

  for (int columns : {800, 1900}) {
    const double whole = BestMs(20, [&] {
      for (TChannel c : {TChannel::Setpoint, TChannel::Level, TChannel::Output}) {
        volatile std::size_t n = store.Decimate(c, 0, store.EndTime(), columns).Spans.size();
        (void)n;
      }
    });
    const double tenMinutes = BestMs(20, [&] {
      for (TChannel c : {TChannel::Setpoint, TChannel::Level, TChannel::Output}) {
        volatile std::size_t n = store.Decimate(c, 3000, 3600, columns).Spans.size();
        (void)n;
      }
    });
    std::printf("decimate 3 curves into %d columns: whole run %.2f ms, ten minutes %.3f ms\n", columns, whole,
                tenMinutes);
  }
  const double nearest = BestMs(5, [&] {
    for (int k = 0; k < 100000; ++k) {
      volatile auto i = store.Nearest(k * 0.072);
      (void)i;
    }
  });
  std::printf("nearest sample: %.1f ns a look-up\n", nearest * 1e6 / 100000);

  // A two-hour log as the console writes it, with a comma decimal mark.
  std::string log;
  log.reserve(TwoHours * 40);
  for (std::size_t i = 0; i < TwoHours; ++i) {
    const long ms = 14L * 3600000 + static_cast<long>(i) * 40;
    char line[64];
    const int lv = static_cast<int>(std::lround(Level(i) * 10));
    std::snprintf(line, sizeof line, "2024-03-15;%s;50,0;%d,%d;%d,%d\n", FormatClock(ms).c_str(), lv / 10, lv % 10,
                  (1000 - lv) / 10, (1000 - lv) % 10);
    log += line;
  }
  std::size_t read = 0;
  const double parse = BestMs(5, [&] { read = ReadSampleLog(log).Store.Size(); });
  std::printf("read a %zu-line log (%.1f MB of text): %.1f ms, %zu records\n", TwoHours, log.size() / 1e6, parse, read);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vasorel-history-bench.csv";
  std::ofstream(file, std::ios::binary) << log;
  const double open = BestMs(5, [&] { read = OpenSavedRun(file.string()).Log.Store.Size(); });
  std::filesystem::remove(file);
  std::printf("open that log from disk: %.1f ms\n", open);
  return 0;
}
