// Real valves and faults through the loop's commands and snapshot: the valve's X-Y loop, the
// integrator-plus-stiction cycle, each fault at steady state, the faults' steps and the alarm.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

#include "control/controlloop.h"
#include "control/tuningrules.h"
#include "model/valvediagnosis.h"
#include "support/plantrun.h"
#include "support/testloops.h"

namespace vasorel::test {
namespace {

TValveSettings Valve(double s, double j, double backlash = 0) {
  TValveSettings settings;
  settings.StictionS = s;
  settings.StictionJ = j;
  settings.Backlash = backlash;
  return settings;
}

// The X-Y loop of V1 in manual under a slow triangular demand of ±20 % around 50 (0.01 % a step),
// read off the snapshots: after each turn of the demand, its travel while the stem stood still,
// and the stem's jump when it moved.
struct TTriangle {
  std::vector<double> Widths;
  std::vector<double> Jumps;
  TValveDiagnosis Plot;  // the loop's own X-Y plot of the last turns
};

TTriangle TriangleThroughTheLoop(const TValveSettings& settings) {
  PlantRun run(1, 50);
  TControlLoop& loop = *run.loop;
  SetValves(loop, {50, 50, 0, 0});
  loop.SetValveSettings(TValveId::V1, settings);
  TTriangle shape;
  int hundredths = 5000;
  double previousDemand = 50;
  double previousStem = 50;
  int direction = 0;
  double turn = 0;
  bool waiting = false;
  for (const int target : {7000, 3000, 7000, 3000, 5000}) {
    while (hundredths != target) {
      hundredths += target > hundredths ? 1 : -1;
      const double demand = hundredths / 100.0;
      const int now = demand > previousDemand ? 1 : -1;
      if (direction != 0 && now != direction) {
        turn = previousDemand;
        waiting = true;
      }
      direction = now;
      loop.SetDemand(TValveId::V1, demand);
      loop.HRTimerCallback();
      const TStepSnapshot shot = loop.LastSnapshot();
      EXPECT_EQ(shot.Tank.Demands[0], demand);
      const double stem = shot.Tank.Openings[0];
      if (waiting && stem != previousStem) {
        shape.Widths.push_back(std::abs(demand - turn));
        shape.Jumps.push_back(std::abs(stem - previousStem));
        waiting = false;
      }
      previousDemand = demand;
      previousStem = stem;
    }
  }
  TValvePlot plot;
  loop.CopyValvePlot(plot);
  EXPECT_TRUE(plot.ChargeDriven);
  EXPECT_EQ(plot.NewestStep, loop.LastSnapshot().Step / StepsPerRefresh * StepsPerRefresh);
  shape.Plot = DiagnoseValve(plot.Samples);
  return shape;
}

TEST(RealValveLoop, ASlowTriangleDrawsTheParallelogramOfWidthSAndJumpsJWithinATenthOfSpan) {
  struct TCase {
    double S, J, Backlash, Width, Jump;
  };
  for (const TCase& c : {TCase{5, 1, 0, 5, 1}, TCase{3, 3, 0, 3, 3}, TCase{4, 0, 0, 4, 0}, TCase{4, 1, 2, 6, 1}}) {
    SCOPED_TRACE("S " + std::to_string(c.S) + ", J " + std::to_string(c.J) + ", d " + std::to_string(c.Backlash));
    const TTriangle shape = TriangleThroughTheLoop(Valve(c.S, c.J, c.Backlash));
    ASSERT_EQ(shape.Widths.size(), 4u);  // the turns at 70, 30, 70 and 30
    for (std::size_t k = 0; k < shape.Widths.size(); ++k) {
      EXPECT_NEAR(shape.Widths[k], c.Width, 0.1) << "turn " << k;
      // Without a jump the stem creeps off at the demand's pace: its first move is one step of it.
      EXPECT_NEAR(shape.Jumps[k], c.Jump == 0 ? 0.01 : c.Jump, 0.1) << "turn " << k;
    }
    ASSERT_TRUE(shape.Plot.ApparentS && shape.Plot.ApparentJ);
    EXPECT_NEAR(*shape.Plot.ApparentS, c.Width, 0.1);
    EXPECT_NEAR(*shape.Plot.ApparentJ, c.Jump, 0.1);
  }
}

TEST(RealValveLoop, TheIdealValveFollowsTheTriangleAndItsPlotShowsNoStick) {
  const TTriangle shape = TriangleThroughTheLoop(TValveSettings{});
  EXPECT_TRUE(shape.Widths.empty() || *std::max_element(shape.Widths.begin(), shape.Widths.end()) <= 0.011);
  EXPECT_EQ(shape.Plot.StickSlips, 0);
  EXPECT_FALSE(shape.Plot.ApparentS);
}

// The constant-discharge tank (an integrator) under PI control, from 48 % towards 50 %.
struct TPiLoop {
  explicit TPiLoop(const TValveSettings& inlet, double kp = 2, std::uint32_t tiMs = 20000) : run(1, 48) {
    TControlLoop& loop = *run.loop;
    SetValves(loop, {50, 50, 0, 0});
    loop.SetValveSettings(TValveId::V1, inlet);
    loop.ApplyTuning({kp, DerivedKi(kp, tiMs), 0, tiMs, 0});
    loop.SetDrivenValve(true);
    loop.SetAutomatic(true);
    loop.PresetOutput(50);
    loop.SetSetpoint(50);
  }
  void Run(double seconds) {
    run.Run(seconds, [this] {
      const TStepSnapshot shot = run.Shot();
      levels.push_back(shot.Tank.PercLoad);
    });
  }
  // Peak to peak of the level over [from, to) s of the run.
  double Swing(double from, double to) const {
    const auto [low, high] =
        std::minmax_element(levels.begin() + std::lround(from * 100), levels.begin() + std::lround(to * 100));
    return *high - *low;
  }
  PlantRun run;
  std::vector<double> levels;
};

TEST(RealValveLoop, APiLoopCyclesForEverThroughAStickingInletAndSettlesThroughTheIdealOne) {
  TPiLoop ideal(TValveSettings{});
  ideal.Run(400);
  EXPECT_LT(ideal.Swing(200, 400), 0.1);
  EXPECT_NEAR(ideal.levels.back(), 50, 0.05);

  TPiLoop sticking(Valve(5, 1));
  sticking.Run(800);
  const double early = sticking.Swing(400, 600);
  const double late = sticking.Swing(600, 800);
  EXPECT_GT(early, 1);
  EXPECT_NEAR(late / early, 1, 0.05);  // neither dying out nor growing
  // The loop's own plot of the last five minutes reads the valve.
  TValvePlot plot;
  sticking.run.loop->CopyValvePlot(plot);
  EXPECT_EQ(plot.Samples.Size(), plot.Samples.Capacity());
  EXPECT_EQ(plot.Samples.Capacity(), 300u * 100 / StepsPerRefresh);
  const TValveDiagnosis diagnosis = DiagnoseValve(plot.Samples);
  ASSERT_TRUE(diagnosis.ApparentS && diagnosis.ApparentJ);
  EXPECT_NEAR(*diagnosis.ApparentS, 5, 0.2);
  EXPECT_NEAR(*diagnosis.ApparentJ, 1, 0.2);
  // The snapshot says when the stem is held and what the valve is.
  EXPECT_EQ(sticking.run.Shot().Tank.Valves[0], Valve(5, 1));
  EXPECT_EQ(sticking.run.Shot().Tank.Valves[1], TValveSettings{});
}

TEST(RealValveLoop, HalfTheGainSlowsTheCycleButDoesNotEndIt) {
  TPiLoop full(Valve(5, 1), 2);
  full.Run(800);
  TPiLoop half(Valve(5, 1), 1);
  half.Run(800);
  EXPECT_GT(half.Swing(400, 800), 1);
  EXPECT_GT(half.Swing(400, 800), full.Swing(400, 800));
}

TEST(RealValveLoop, ASettingsChangeIsCountedAndBadSettingsAreRefusedInSpanish) {
  PlantRun run;
  TControlLoop& loop = *run.loop;
  const std::uint32_t before = loop.SettingsChanges();
  loop.SetValveSettings(TValveId::V2, Valve(2, 1));
  EXPECT_EQ(loop.SettingsChanges(), before + 1);
  loop.SetValveSettings(TValveId::V2, Valve(2, 1));  // the same again changes nothing
  EXPECT_EQ(loop.SettingsChanges(), before + 1);
  EXPECT_EQ(loop.ValveSettings(TValveId::V2), Valve(2, 1));
  try {
    loop.SetValveSettings(TValveId::V1, Valve(2, 3));
    ADD_FAILURE() << "J above S was taken";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "El salto J debe estar entre 0 y la fricción S.");
  }
  EXPECT_EQ(loop.ValveSettings(TValveId::V1), TValveSettings{});
  EXPECT_THROW(loop.ActivateFault(TFaultKind::Leak, 120), std::invalid_argument);
}

// The default plant held at 50 % by a PI through the ideal valves, V2 at 50 %.
struct THeldLoop {
  explicit THeldLoop(std::uint64_t seed = 1) : run(seed, 50) {
    TControlLoop& loop = *run.loop;
    SetValves(loop, {50, 50, 0, 0});
    loop.ApplyTuning({2, DerivedKi(2, 20000), 0, 20000, 0});
    loop.SetAutomatic(true);
    loop.PresetOutput(50);
    run.Run(5);
  }
  TStepSnapshot Shot() const { return run.Shot(); }
  PlantRun run;
};

TEST(FaultLoop, ABiasOfBPointsHoldsTheLevelBPointsBelowWhileTheReadingShowsTheSetpoint) {
  for (const double bias : {3.0, -4.5}) {
    SCOPED_TRACE(bias);
    THeldLoop held;
    held.run.loop->ActivateFault(TFaultKind::Bias, bias);
    held.run.Run(300);
    const TStepSnapshot shot = held.Shot();
    EXPECT_NEAR(shot.InVal, 50, 0.01);
    EXPECT_NEAR(shot.Tank.PercLoad, 50 - bias, 0.01);
    EXPECT_EQ(shot.Alarm, TTransmitterAlarm::None);
  }
}

TEST(FaultLoop, EachFaultSettlesWhereTheLoopMustPutIt) {
  {
    SCOPED_TRACE("drift of a point a minute for 3 minutes");
    THeldLoop held;
    held.run.loop->ActivateFault(TFaultKind::Drift, 1, 180);
    held.run.Run(179);
    EXPECT_NEAR(held.Shot().InVal, 50, 0.1);
    EXPECT_NEAR(held.Shot().Tank.PercLoad, 50 - 179.0 / 60, 0.2);  // less the loop's small lag
    held.run.Run(300);                                             // gone: the level comes back
    EXPECT_NEAR(held.Shot().Tank.PercLoad, 50, 0.02);
    EXPECT_FALSE(held.Shot().Faults.Items[0].Active);
  }
  {
    SCOPED_TRACE("leak");
    THeldLoop held;
    held.run.loop->ActivateFault(TFaultKind::Leak, 10);
    held.run.Run(300);
    const TStepSnapshot shot = held.Shot();
    EXPECT_NEAR(shot.Tank.PercLoad, 50, 0.01);
    EXPECT_NEAR(shot.OuVal, 50 + 10 * std::sqrt(0.5), 0.02);  // the inlet makes up the leak
    EXPECT_NEAR(shot.Tank.LeakFlow, 0.1 * 0.1 * std::sqrt(0.5), 1e-4);
  }
  {
    SCOPED_TRACE("blocked outlet");
    THeldLoop held;
    held.run.loop->ActivateFault(TFaultKind::OutletBlock, 30);
    held.run.Run(300);
    const TStepSnapshot shot = held.Shot();
    EXPECT_NEAR(shot.Tank.PercLoad, 50, 0.01);
    EXPECT_NEAR(shot.OuVal, 30, 0.02);             // V2 passes 30 % whatever its opening
    EXPECT_EQ(shot.Tank.Openings[1], 50);          // while its stem stays at 50
    EXPECT_NEAR(shot.Tank.Flows[1], 0.03, 1e-12);  // m³/s
  }
  {
    SCOPED_TRACE("frozen reading and a leak unseen");
    THeldLoop held;
    held.run.loop->ActivateFault(TFaultKind::Frozen, 0);
    held.run.Run(1);
    held.run.loop->ActivateFault(TFaultKind::Leak, 10);
    held.run.Run(60);
    EXPECT_NEAR(held.Shot().InVal, 50, 0.01);
    EXPECT_LT(held.Shot().Tank.PercLoad, 47);
    EXPECT_EQ(held.Shot().Alarm, TTransmitterAlarm::None);
  }
  {
    SCOPED_TRACE("noise burst");
    THeldLoop held;
    held.run.loop->ActivateFault(TFaultKind::Noise, 4, 30);
    double low = 100, high = 0;
    held.run.Run(30, [&] {
      low = std::min(low, held.Shot().InVal);
      high = std::max(high, held.Shot().InVal);
    });
    EXPECT_GT(high - low, 3.5);
    EXPECT_LE(high - low, 4 + 0.5);
    held.run.Run(200);
    EXPECT_NEAR(held.Shot().InVal, 50, 0.01);  // over, the loop settles back
  }
  {
    SCOPED_TRACE("failed transmitter: dead at -25 %, the inlet opens wide and the tank fills");
    THeldLoop held;
    held.run.loop->ActivateFault(TFaultKind::Failure, -25);
    held.run.Run(60);
    const TStepSnapshot shot = held.Shot();
    EXPECT_EQ(shot.InVal, -25);
    EXPECT_EQ(shot.OuVal, 100);
    EXPECT_GT(shot.Tank.PercLoad, 70);
    EXPECT_EQ(shot.Alarm, TTransmitterAlarm::Failed);
  }
}

TEST(FaultLoop, TheAlarmIsTheSignalOutOfItsRangeOrAFailureTheStudentCanSee) {
  struct TCase {
    double Reading;
    bool FailureShown;
    TTransmitterAlarm Alarm;
  };
  for (const TCase& c :
       {TCase{50, false, TTransmitterAlarm::None}, TCase{-1.25, false, TTransmitterAlarm::None},
        TCase{-1.3, false, TTransmitterAlarm::BelowRange}, TCase{103.125, false, TTransmitterAlarm::None},
        TCase{103.2, false, TTransmitterAlarm::AboveRange}, TCase{125, false, TTransmitterAlarm::AboveRange},
        TCase{50, true, TTransmitterAlarm::Failed}, TCase{-25, true, TTransmitterAlarm::Failed}}) {
    EXPECT_EQ(TransmitterAlarmFor(c.Reading, c.FailureShown), c.Alarm) << c.Reading << " " << c.FailureShown;
  }
  EXPECT_EQ(TransmitterAlarmText(TTransmitterAlarm::Failed), "Fallo del transmisor");
  EXPECT_TRUE(TransmitterAlarmText(TTransmitterAlarm::None).empty());

  // A hidden failure that reads inside the range shows nothing; one at 125 % shows its signal.
  for (const auto& [value, alarm] : {std::pair{0.0, TTransmitterAlarm::None}, {125.0, TTransmitterAlarm::AboveRange}}) {
    THeldLoop held;
    const TPlannedFault hidden{TFaultKind::Failure, value, 1, NoEndStep, true};
    held.run.loop->PlanFaults(std::span(&hidden, 1), 0);
    held.run.Run(1);
    EXPECT_EQ(held.Shot().InVal, value);
    EXPECT_EQ(held.Shot().Alarm, alarm) << value;
    EXPECT_TRUE(held.Shot().Faults.Items[0].Hidden);
  }
}

// The snapshot's bias fault and reading, step by step.
struct TStepSeen {
  bool Active;
  double Offset;  // the reading less the measured level
};

TEST(FaultSteps, APlannedFaultActsFromItsStartStepUpToItsEndStepOnly) {
  PlantRun run(1, 50);
  TControlLoop& loop = *run.loop;
  const std::array<TPlannedFault, 2> plan{TPlannedFault{TFaultKind::Bias, 2, 5, 8, false},
                                          TPlannedFault{TFaultKind::OutletBlock, 10, 9, NoEndStep, true}};
  loop.PlanFaults(plan, 0);
  std::vector<TStepSeen> seen;
  for (int k = 0; k < 10; ++k) {
    loop.HRTimerCallback();
    const TStepSnapshot shot = loop.LastSnapshot();
    ASSERT_EQ(shot.Faults.Count, 2);
    seen.push_back({shot.Faults.Items[0].Active, shot.InVal - loop.Process().Tank.PercMeasLoad});
    EXPECT_EQ(shot.Faults.Items[1].Active, shot.Step >= 9) << shot.Step;
    EXPECT_TRUE(shot.Faults.Items[1].Hidden);
  }
  for (std::size_t k = 0; k < seen.size(); ++k) {
    const bool acts = k + 1 >= 5 && k + 1 < 8;
    EXPECT_EQ(seen[k].Active, acts) << "step " << k + 1;
    EXPECT_NEAR(seen[k].Offset, acts ? 2 : 0, 1e-12) << "step " << k + 1;
  }
  const TStepSnapshot shot = loop.LastSnapshot();
  EXPECT_EQ(shot.Faults.Items[0].StartStep, 5u);
  EXPECT_EQ(shot.Faults.Items[0].EndStep, 8u);
  EXPECT_NE(shot.Faults.Items[0].Id, shot.Faults.Items[1].Id);
}

TEST(FaultSteps, ActivateActsFromTheNextStepAndRemoveEndsItAtTheNextStep) {
  PlantRun run(1, 50);
  TControlLoop& loop = *run.loop;
  run.Run(0.1);
  const std::uint32_t id = loop.ActivateFault(TFaultKind::Bias, 5, 0.05);
  const std::uint32_t open = loop.ActivateFault(TFaultKind::Leak, 5);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(loop.LastSnapshot().Faults.Count, 0);  // nothing until a step has run
  loop.HRTimerCallback();
  TStepSnapshot shot = loop.LastSnapshot();
  ASSERT_EQ(shot.Faults.Count, 2);
  EXPECT_EQ(shot.Faults.Items[0].Id, id);
  EXPECT_EQ(shot.Faults.Items[0].StartStep, shot.Step);
  EXPECT_EQ(shot.Faults.Items[0].EndStep, shot.Step + 5);  // 0.05 s at 100 steps a second
  EXPECT_TRUE(shot.Faults.Items[0].Active);
  EXPECT_EQ(shot.Faults.Items[1].EndStep, NoEndStep);
  run.Run(0.05);
  EXPECT_FALSE(loop.LastSnapshot().Faults.Items[0].Active);
  EXPECT_TRUE(loop.RemoveFault(open));
  EXPECT_FALSE(loop.RemoveFault(open));
  EXPECT_TRUE(loop.LastSnapshot().Faults.Items[1].Active);  // until the next step
  loop.HRTimerCallback();
  shot = loop.LastSnapshot();
  ASSERT_EQ(shot.Faults.Count, 1);
  EXPECT_EQ(shot.Faults.Items[0].Id, id);
  EXPECT_EQ(shot.Tank.LeakFlow, 0);
}

TEST(FaultSteps, TheListKeepsSixteenAndMakesRoomOnlyFromFaultsThatEnded) {
  PlantRun run(1, 50);
  TControlLoop& loop = *run.loop;
  loop.ActivateFault(TFaultKind::Bias, 1, 0.01);  // ends after its one step
  for (int k = 1; k < 16; ++k) ASSERT_NE(loop.ActivateFault(TFaultKind::Bias, 0.1), 0u);
  EXPECT_EQ(loop.ActivateFault(TFaultKind::Bias, 0.1), 0u);  // it has not acted yet
  run.Run(0.02);
  const std::uint32_t id = loop.ActivateFault(TFaultKind::Leak, 1);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(loop.ActivateFault(TFaultKind::Bias, 0.1), 0u);
  loop.HRTimerCallback();
  const TStepSnapshot shot = loop.LastSnapshot();
  ASSERT_EQ(shot.Faults.Count, 16);
  EXPECT_EQ(shot.Faults.Items[15].Id, id);
  EXPECT_NEAR(shot.InVal - loop.Process().Tank.PercMeasLoad, 1.5, 1e-9);  // fifteen of 0.1
}

TEST(FaultSteps, ANewRunDropsTheFaultsThatEndedAndGoesOnWithThoseThatActed) {
  PlantRun run(1, 50);
  TControlLoop& loop = *run.loop;
  loop.ActivateFault(TFaultKind::Bias, 1, 0.05);  // over within the run
  loop.ActivateFault(TFaultKind::Leak, 2, 0.5);   // 0.3 s of it left at the stop
  loop.ActivateFault(TFaultKind::Frozen, 0);      // until removed
  run.Run(0.2);
  Disarm(loop);
  loop.ActivateFault(TFaultKind::Noise, 1);  // while stopped: from the next run's first step
  loop.BeginRun();
  ArmSynchronousSteps(loop);
  loop.HRTimerCallback();
  const TStepSnapshot shot = loop.LastSnapshot();
  ASSERT_EQ(shot.Step, 1u);
  ASSERT_EQ(shot.Faults.Count, 3);
  EXPECT_EQ(shot.Faults.Items[0].Kind, TFaultKind::Leak);
  EXPECT_EQ(shot.Faults.Items[0].StartStep, 1u);
  EXPECT_EQ(shot.Faults.Items[0].EndStep, 31u);
  EXPECT_EQ(shot.Faults.Items[1].Kind, TFaultKind::Frozen);
  EXPECT_EQ(shot.Faults.Items[1].EndStep, NoEndStep);
  EXPECT_EQ(shot.Faults.Items[2].Kind, TFaultKind::Noise);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(shot.Faults.Items[k].Active) << k;
  // The frozen reading is taken afresh: what the new run's first step read.
  const double frozen = shot.InVal;
  run.Run(0.5);
  EXPECT_EQ(loop.LastSnapshot().InVal, frozen);
  loop.ClearFaults();
  loop.HRTimerCallback();
  EXPECT_EQ(loop.LastSnapshot().Faults.Count, 0);
}

TEST(ValvePlot, OneSampleARefreshOfTheDrivenValveStartedAfreshByAnotherValveAndANewRun) {
  PlantRun run(1, 50);
  TControlLoop& loop = *run.loop;
  SetValves(loop, {50, 40, 0, 0});
  loop.SetDemand(TValveId::V1, 55);
  run.Run(0.4);
  TValvePlot plot;
  loop.CopyValvePlot(plot);
  ASSERT_EQ(plot.Samples.Size(), 10u);
  EXPECT_EQ(plot.NewestStep, 40u);
  EXPECT_EQ(plot.Samples[9].Output, 55);
  EXPECT_EQ(plot.Samples[9].Stem, loop.LastSnapshot().Tank.Openings[0]);
  loop.SetDrivenValve(false);
  run.Run(0.08);
  loop.CopyValvePlot(plot);
  EXPECT_FALSE(plot.ChargeDriven);
  ASSERT_EQ(plot.Samples.Size(), 2u);
  EXPECT_EQ(plot.Samples[1].Output, 40);  // manual: the operator's demand of V2
  Disarm(loop);
  loop.BeginRun();
  loop.CopyValvePlot(plot);
  EXPECT_EQ(plot.Samples.Size(), 0u);
  EXPECT_EQ(plot.NewestStep, 0u);
}

// The console's hands on valves and faults while the real timer runs steps at ×20: every command
// and copy crosses through its lock (the ThreadSanitizer build runs this), and the steps go on.
TEST(ValvesFaultsThreads, CommandsAndCopiesWhileTheTimerSteps) {
  const auto loop = PlantLoop().Driver(TTimerDriver::Threaded).Build();
  FillTank(*loop, 50);
  SetValves(*loop, {50, 50, 0, 0});
  loop->ApplyTuning({2, DerivedKi(2, 20000), 0, 20000, 0});
  loop->SetAutomatic(true);
  loop->SetSpeed(20);
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  TValvePlot plot;
  std::uint32_t faults = 0;
  for (int round = 0; round < 60; ++round) {
    loop->SetValveSettings(TValveId::V1, Valve(round % 2 == 0 ? 5 : 0, round % 2 == 0 ? 1 : 0));
    const std::uint32_t id = loop->ActivateFault(round % 3 == 0 ? TFaultKind::Noise : TFaultKind::Bias, 1);
    if (id != 0) ++faults;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    loop->CopyValvePlot(plot);
    const TStepSnapshot shot = loop->LastSnapshot();
    EXPECT_LE(shot.Faults.Count, TFaultSet::Capacity);
    if (round % 4 != 0) loop->RemoveFault(id);  // fifteen are kept: the list never fills
  }
  loop->ClearFaults();
  const std::uint64_t before = loop->LastSnapshot().Step;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  EXPECT_GT(loop->LastSnapshot().Step, before);
  EXPECT_EQ(faults, 60u);
  EXPECT_EQ(loop->LastSnapshot().Faults.Count, 0);
  EXPECT_GT(plot.Samples.Size(), 0u);
}

}  // namespace
}  // namespace vasorel::test
