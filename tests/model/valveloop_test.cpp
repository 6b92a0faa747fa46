// The valve and fault models in a closed level loop: the tank model at constant discharge (an
// integrator), a PI controller written here, run at 100 Hz without the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/faults.h"
#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"
#include "model/valve.h"
#include "model/valvediagnosis.h"

namespace vasorel {
namespace {

constexpr double Rate = 100;
constexpr double Dt = 1 / Rate;

class TLevelLoop {
 public:
  // From a level of 40 % towards a setpoint of 50 %, V2 open at 50 %, the output at 50 % at the start.
  TLevelLoop(const TValveSettings& inlet, double kp, double ti) : FKp(kp), FTi(ti), FTrace(25 * 300) {
    CycleRate = static_cast<std::uint8_t>(Rate);
    RandSeed(1);
    TPlant plant = DefaultPlant;  // 1 m³, 0.1 m³/s, constant discharge: 10 % a second per open valve
    plant.V1Speed = 0;            // the tank's own valves follow ours at once
    plant.V2Speed = 0;
    plant.V34Speed = 0;
    ApplyPlant(FTank, plant);
    FTank.SetPercLoad(40);
    FTank.SetOpenings({50, 50, 0, 0});
    FInlet.SetStrokeTime(2, Rate);
    FInlet.SetSettings(inlet);
    FInlet.Reset(50);
    FOutlet.SetStrokeTime(0.5, Rate);
    FOutlet.Reset(50);
    FIntegral = FTi * (50 / FKp - (FSetpoint - 40));
    FOutput = 50;
    FFaults.Restart(9);
  }

  TFaultSet& Faults() { return FFaults; }

  void Run(double seconds) {
    const long cycles = std::lround(seconds * Rate);
    for (long i = 0; i < cycles; ++i) Step();
  }

  double Time() const { return static_cast<double>(FCycle) * Dt; }
  double Level() const { return FTank.PercLoad(); }
  double Reading() const { return FReading; }
  double Output() const { return FOutput; }
  const std::vector<double>& Levels() const { return FLevels; }
  const TValveTrace& Trace() const { return FTrace; }

 private:
  void Step() {
    const double time = Time();
    FInlet.Update();
    FOutlet.Update(FFaults.OutletCap(time));
    FTank.SetCharge(FInlet.Flow());
    FTank.SetDischarge(FOutlet.Flow());
    FTank.SetDisturbDischarge(FFaults.LeakPercent(time, FTank.PercLoad()));  // as a flow at constant discharge
    FTank.Update();
    FReading = FFaults.Reading(time, FTank.PercMeasLoad());

    const double error = FSetpoint - FReading;
    const double output = FKp * (error + (FIntegral + error * Dt) / FTi);
    // Integrates only while the output is inside its range, or coming back into it.
    if ((output < 100 || error < 0) && (output > 0 || error > 0)) FIntegral += error * Dt;
    FOutput = std::clamp(FKp * (error + FIntegral / FTi), 0.0, 100.0);
    FInlet.SetDemand(FOutput);

    FLevels.push_back(FTank.PercLoad());
    if (FCycle % 4 == 0) FTrace.Push(FOutput, FInlet.Stem());  // at the console's refresh rate
    ++FCycle;
  }

  double FKp, FTi;
  double FSetpoint = 50;
  TTank FTank;
  TValve FInlet;
  TValve FOutlet;
  TFaultSet FFaults;
  double FIntegral = 0;
  double FOutput = 0;
  double FReading = 0;
  long FCycle = 0;
  std::vector<double> FLevels;
  TValveTrace FTrace;
};

// Peak to peak of the level over [from, to) s.
double Swing(const std::vector<double>& levels, double from, double to) {
  const auto begin = levels.begin() + std::lround(from * Rate);
  const auto end = levels.begin() + std::lround(to * Rate);
  const auto [low, high] = std::minmax_element(begin, end);
  return *high - *low;
}

// Times the level crosses 50 % upwards in [from, to) s.
int UpCrossings(const std::vector<double>& levels, double from, double to) {
  int crossings = 0;
  for (long i = std::lround(from * Rate) + 1; i < std::lround(to * Rate); ++i) {
    if (levels[i - 1] < 50 && levels[i] >= 50) ++crossings;
  }
  return crossings;
}

TValveSettings Sticky() {
  TValveSettings settings;
  settings.StictionS = 5;
  settings.StictionJ = 1;
  return settings;
}

// The classic cycle of an integrating process under PI control through a sticking valve: here
// about 100 s long and 2.5 % from peak to peak, the same from one cycle to the next.
TEST(StictionLoop, ASteadyLimitCycleWithAStickingInletValveAndSettlingWithTheIdealOne) {
  TLevelLoop ideal(TValveSettings{}, 2, 20);
  ideal.Run(400);
  EXPECT_LT(Swing(ideal.Levels(), 200, 400), 0.1);
  EXPECT_NEAR(ideal.Level(), 50, 0.05);

  TLevelLoop sticking(Sticky(), 2, 20);
  sticking.Run(800);
  EXPECT_GT(Swing(sticking.Levels(), 200, 400), 2);
  const double early = Swing(sticking.Levels(), 400, 600);
  const double late = Swing(sticking.Levels(), 600, 800);
  EXPECT_GT(early, 2);
  EXPECT_NEAR(late / early, 1, 0.02);  // neither dying out nor growing
  EXPECT_GE(UpCrossings(sticking.Levels(), 400, 600), 2);
  EXPECT_EQ(UpCrossings(sticking.Levels(), 400, 600), UpCrossings(sticking.Levels(), 600, 800));
}

// What the exercise asks the student to see: a lower gain slows and widens the cycle but does not
// end it.
TEST(StictionLoop, ALowerGainDoesNotEndTheCycle) {
  TLevelLoop fast(Sticky(), 2, 20);
  fast.Run(800);
  TLevelLoop slow(Sticky(), 1, 20);
  slow.Run(800);
  const double early = Swing(slow.Levels(), 400, 600);
  const double late = Swing(slow.Levels(), 600, 800);
  EXPECT_GT(early, Swing(fast.Levels(), 400, 600));
  EXPECT_NEAR(late / early, 1, 0.02);
  EXPECT_GE(UpCrossings(slow.Levels(), 400, 800), 3);
}

TEST(StictionLoop, TheXYPlotOfTheCycleShowsTheValvesStictionAndTheIdealValveShowsNone) {
  TLevelLoop sticking(Sticky(), 2, 20);
  sticking.Run(800);
  const TValveDiagnosis diagnosis = DiagnoseValve(sticking.Trace());  // the last 300 s
  ASSERT_GE(diagnosis.StickSlips, 5);
  ASSERT_TRUE(diagnosis.ApparentS && diagnosis.ApparentJ);
  EXPECT_NEAR(*diagnosis.ApparentS, 5, 0.1);
  EXPECT_NEAR(*diagnosis.ApparentJ, 1, 0.1);
  EXPECT_GE(diagnosis.StemReversals, diagnosis.StickSlips - 1);
  EXPECT_GT(diagnosis.Travel, 0);

  TLevelLoop ideal(TValveSettings{}, 2, 20);
  ideal.Run(800);
  const TValveDiagnosis settled = DiagnoseValve(ideal.Trace());
  EXPECT_EQ(settled.StickSlips, 0);
  EXPECT_FALSE(settled.ApparentS);
  EXPECT_EQ(settled.StemReversals, 0);
  EXPECT_LT(settled.Travel, 0.05);
}

// A point of noise on the reading (2 % on the output) blurs the estimate but does not invent one.
TEST(StictionLoop, TheXYPlotStillTellsTheValvesApartThroughANoisyReading) {
  const TFault noise{TFaultKind::Noise, 0, UntilTheEnd, 1};
  TLevelLoop sticking(Sticky(), 2, 20);
  sticking.Faults().Add(noise);
  sticking.Run(800);
  const TValveDiagnosis diagnosis = DiagnoseValve(sticking.Trace());
  ASSERT_GE(diagnosis.StickSlips, 5);
  ASSERT_TRUE(diagnosis.ApparentS && diagnosis.ApparentJ);
  EXPECT_NEAR(*diagnosis.ApparentS, 5, 0.6);
  EXPECT_NEAR(*diagnosis.ApparentJ, 1, 0.3);

  TLevelLoop ideal(TValveSettings{}, 2, 20);
  ideal.Faults().Add(noise);
  ideal.Run(800);
  const TValveDiagnosis settled = DiagnoseValve(ideal.Trace());
  EXPECT_EQ(settled.StickSlips, 0);
  EXPECT_FALSE(settled.ApparentS);
}

// Each fault at steady state in automatic, with the ideal valve.
TEST(FaultLoop, EachFaultSettlesWhereTheLoopMustPutIt) {
  {
    SCOPED_TRACE("bias");
    TLevelLoop loop(TValveSettings{}, 2, 20);
    loop.Faults().Add(TFault{TFaultKind::Bias, 100, UntilTheEnd, 3});
    loop.Run(400);
    EXPECT_NEAR(loop.Reading(), 50, 0.01);  // the transmitter reads the setpoint
    EXPECT_NEAR(loop.Level(), 47, 0.01);    // while the level sits b below it
  }
  {
    SCOPED_TRACE("drift");
    TLevelLoop loop(TValveSettings{}, 2, 20);
    loop.Faults().Add(TFault{TFaultKind::Drift, 100, UntilTheEnd, 1});  // a point a minute
    loop.Run(400);
    EXPECT_NEAR(loop.Reading(), 50, 0.05);
    EXPECT_NEAR(loop.Level(), 50 - 5, 0.1);  // 300 s of drift, less the loop's small lag
  }
  {
    SCOPED_TRACE("leak");
    TLevelLoop loop(TValveSettings{}, 2, 20);
    loop.Faults().Add(TFault{TFaultKind::Leak, 100, UntilTheEnd, 10});
    loop.Run(400);
    EXPECT_NEAR(loop.Level(), 50, 0.01);
    EXPECT_NEAR(loop.Output(), 50 + 10 * std::sqrt(0.5), 0.02);  // the inlet makes up the leak
  }
  {
    SCOPED_TRACE("blocked outlet");
    TLevelLoop loop(TValveSettings{}, 2, 20);
    loop.Faults().Add(TFault{TFaultKind::OutletBlock, 100, UntilTheEnd, 30});
    loop.Run(400);
    EXPECT_NEAR(loop.Level(), 50, 0.01);
    EXPECT_NEAR(loop.Output(), 30, 0.02);  // V2 passes 30 % whatever its opening
  }
  {
    SCOPED_TRACE("frozen");
    TLevelLoop loop(TValveSettings{}, 2, 20);
    loop.Faults().Add(TFault{TFaultKind::Frozen, 100, UntilTheEnd, 0});
    loop.Faults().Add(TFault{TFaultKind::Leak, 150, UntilTheEnd, 10});
    loop.Run(300);
    EXPECT_NEAR(loop.Reading(), 50, 0.01);  // reads the settled level for ever
    EXPECT_LT(loop.Level(), 40);            // while the leak drains the tank unseen
  }
}

TEST(ValveTrace, KeepsTheNewestSamplesOldestFirst) {
  TValveTrace trace(3);
  EXPECT_EQ(trace.Size(), 0u);
  for (int i = 1; i <= 5; ++i) trace.Push(i, 10 * i);
  ASSERT_EQ(trace.Size(), 3u);
  EXPECT_EQ(trace[0].Output, 3);
  EXPECT_EQ(trace[2].Stem, 50);
  trace.Clear();
  EXPECT_EQ(trace.Size(), 0u);
  trace.Push(7, 8);
  EXPECT_EQ(trace[0].Stem, 8);
}

TEST(ValveDiagnosis, CountsTravelAndReversalsAboveTheBand) {
  TValveTrace trace(100);
  // Output 0 -> 10 -> 4 -> 4.1 -> 4 -> 9; the stem follows but for the wiggle.
  for (const auto& [output, stem] : std::initializer_list<std::pair<double, double>>{
           {0, 0}, {5, 5}, {10, 10}, {7, 7}, {4, 4}, {4.1, 4}, {4, 4}, {9, 9}}) {
    trace.Push(output, stem);
  }
  const TValveDiagnosis diagnosis = DiagnoseValve(trace);
  EXPECT_EQ(diagnosis.Samples, 8u);
  EXPECT_DOUBLE_EQ(diagnosis.Travel, 10 + 6 + 5);
  EXPECT_EQ(diagnosis.StemReversals, 2);
  EXPECT_EQ(diagnosis.OutputReversals, 2);  // 0.1 is inside the band
  EXPECT_EQ(DiagnoseValve(trace, 0, 0.05).OutputReversals, 4);
  EXPECT_EQ(diagnosis.OutputMax, 10);
  EXPECT_EQ(diagnosis.StemMin, 0);
  const TValveDiagnosis last = DiagnoseValve(trace, 3);
  EXPECT_EQ(last.Samples, 3u);
  EXPECT_DOUBLE_EQ(last.Travel, 5);
  EXPECT_EQ(DiagnoseValve(TValveTrace(4)).Samples, 0u);
}

TEST(ValveDiagnosis, ReadsStictionAndBacklashOffASlowTriangle) {
  struct TCase {
    double S, J, Backlash, ApparentS, ApparentJ;
  };
  for (const TCase& c : {TCase{5, 1, 0, 5, 1}, TCase{3, 3, 0, 3, 3}, TCase{0, 0, 4, 4, 0}, TCase{4, 1, 2, 6, 1}}) {
    SCOPED_TRACE("S " + std::to_string(c.S) + ", J " + std::to_string(c.J) + ", d " + std::to_string(c.Backlash));
    TValve valve;
    valve.SetStrokeTime(2, Rate);
    TValveSettings settings;
    settings.StictionS = c.S;
    settings.StictionJ = c.J;
    settings.Backlash = c.Backlash;
    valve.SetSettings(settings);
    valve.Reset(50);
    TValveTrace trace(10000);
    int hundredths = 5000, direction = 1;
    for (int cycle = 0; cycle < 20000; ++cycle) {
      if (hundredths == 7000) direction = -1;
      if (hundredths == 3000) direction = 1;
      hundredths += direction;
      valve.SetDemand(hundredths / 100.0);
      valve.Update();
      if (cycle % 4 == 0) trace.Push(valve.Demand(), valve.Stem());
    }
    const TValveDiagnosis diagnosis = DiagnoseValve(trace);
    EXPECT_EQ(diagnosis.StickSlips, 5);  // the turns at 70, 30, 70, 30, 70
    ASSERT_TRUE(diagnosis.ApparentS && diagnosis.ApparentJ);
    EXPECT_NEAR(*diagnosis.ApparentS, c.ApparentS, 0.1);
    EXPECT_NEAR(*diagnosis.ApparentJ, c.ApparentJ, 0.1);
    EXPECT_EQ(diagnosis.StemReversals, 5);
    EXPECT_EQ(diagnosis.OutputReversals, 5);
  }
}

}  // namespace
}  // namespace vasorel
