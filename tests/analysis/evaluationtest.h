#pragma once

#include <array>
#include <cmath>
#include <functional>

#include "analysis/evaluation.h"

// What the evaluation's tests share: the refresh period, two tunings, samples and a stepped run.
namespace vasorel::test {

inline constexpr double Dt = DefaultRefreshPeriod;
inline constexpr double Pi = 3.14159265358979323846;
inline const TTuningInEffect TuningA = TuningInEffect({40, DerivedKi(40, 5000), DerivedKd(40, 200), 5000, 200});
inline const TTuningInEffect TuningB = TuningInEffect({12, DerivedKi(12, 3000), 0, 3000, 0});

using TCurve = std::function<double(double)>;  // of t in s since the event's first refresh

inline TEvalSample Sample(double setpoint, double level, double output = 50, bool automatic = true,
                          std::array<double, 4> loads = {}) {
  return {setpoint, level, output, loads, automatic};
}

// The first refresh at or after time t.
inline double FirstRefreshAt(double t, double period = Dt) { return std::ceil(t / period - 1e-9) * period; }

// A run that starts settled at r0 in automatic, steps the setpoint to r1 at its second refresh and
// follows level(t) for the given time; the step is the run's second event.
inline const TEvent& StepRun(TEvaluator& evaluator, double r0, double r1, const TCurve& level, double seconds) {
  evaluator.StartRun();
  evaluator.Feed(Sample(r0, r0), TuningA);
  const int refreshes = static_cast<int>(std::lround(seconds / evaluator.RefreshPeriod()));
  for (int i = 0; i < refreshes; ++i) {
    evaluator.Feed(Sample(r1, level(i * evaluator.RefreshPeriod())), TuningA);
  }
  return evaluator.Events().at(1);
}

}  // namespace vasorel::test
