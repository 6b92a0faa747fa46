/*
 * Drives TEvaluator refresh by refresh with hand-written samples and checks which events it opens,
 * merges and closes, and what figures they keep. A test calls StartRun, then Feed once per
 * refresh, and reads Events(); the first refresh in automatic opens an Automatic event, so the
 * event under test usually sits at index 1 with Number 2. A refresh's index counts the samples
 * accepted since StartRun, which is where the expected StartRefresh values come from. Other tests
 * check the times TuningInEffect derives from the gains, and the errors for bad samples, a bad
 * period or no run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/evaluation.h"
#include "analysis/evaluationtest.h"
namespace vasorel {
namespace {

using namespace vasorel::test;

// Changes of one kind less than 1 s after the previous one belong to one event.
TEST(EventRulesTest, ChangesLessThanASecondApartMerge) {
  // At 0.05 s a second is 20 refreshes, so changes 0.95 s apart (19 refreshes) merge and changes
  // 1.0 s apart (20) do not. The gap is taken from the previous change, not from the event's
  // first: changes at 0, 0.6 and 1.2 s make one event although the last is more than 1 s after the
  // first.
  const double period = 0.05;
  struct Case {
    TEventKind kind;
    std::vector<double> changeTimes;  // s after the first change
    std::vector<int> eventChanges;    // how many changes each resulting event took
  };
  const Case cases[] = {
      {TEventKind::Setpoint, {0, 0.5}, {2}},      {TEventKind::Setpoint, {0, 1.5}, {1, 1}},
      {TEventKind::Setpoint, {0, 1.0}, {1, 1}},   {TEventKind::Setpoint, {0, 0.95}, {2}},
      {TEventKind::Setpoint, {0, 0.6, 1.2}, {3}}, {TEventKind::Setpoint, {0, 0.6, 1.6, 1.7}, {2, 2}},
      {TEventKind::Load, {0, 0.5}, {2}},          {TEventKind::Load, {0, 1.5}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << EventKindName(c.kind) << " changes " << c.changeTimes.size() << ", last at "
                                    << c.changeTimes.back());
    TEvaluator evaluator(period);
    evaluator.StartRun();
    const int firstChange = 20;
    std::vector<int> changeRefreshes;
    for (double t : c.changeTimes) {
      // Rounded, not truncated: 0.6 / 0.05 comes out as 11.999999999999998, which a plain cast
      // would turn into 11 refreshes instead of 12.
      changeRefreshes.push_back(firstChange + static_cast<int>(std::lround(t / period)));
    }
    double setpoint = 50;
    std::array<double, 4> loads{};
    std::size_t next = 0;
    for (int k = 0; k < changeRefreshes.back() + 40; ++k) {
      if (next < changeRefreshes.size() && k == changeRefreshes[next]) {
        ++next;
        (c.kind == TEventKind::Setpoint ? setpoint : loads[0]) += 10;
      }
      evaluator.Feed(Sample(setpoint, 50, 50, true, loads), TuningA);
    }
    const std::vector<TEvent>& events = evaluator.Events();
    ASSERT_EQ(events.size(), c.eventChanges.size() + 1);
    std::size_t change = 0;
    for (std::size_t i = 0; i < c.eventChanges.size(); ++i) {
      const TEvent& event = events[i + 1];
      EXPECT_EQ(event.Kind, c.kind);
      EXPECT_EQ(event.Number, static_cast<int>(i) + 2);
      EXPECT_EQ(event.StartRefresh, changeRefreshes[change]);
      EXPECT_NEAR(event.Start, changeRefreshes[change] * period, 1e-9);
      // Up to here `change` is the index of this event's first change; from here on it is that of
      // the next event's. The targets below follow from it: for {2, 2} the first event goes from
      // 50 to 70 and the second from 70 to 90. A load leaves the setpoint alone, so its From and
      // To are both 50.
      change += c.eventChanges[i];
      const double before = 50 + 10.0 * (change - c.eventChanges[i]);
      EXPECT_EQ(event.From, c.kind == TEventKind::Setpoint ? before : 50);
      EXPECT_EQ(event.To, c.kind == TEventKind::Setpoint ? 50 + 10.0 * change : 50);
    }
  }
}

// The figures of a merged event are those of an event aimed at its last target from the start.
TEST(EventRulesTest, AMergedTargetRefiguresTheWholeEvent) {
  TEvaluator merged, direct;
  merged.StartRun();
  direct.StartRun();
  const TCurve level = [](double t) { return 50 + 20 * (1 - std::exp(-t / 1.5)) + 0.5 * std::sin(3 * t); };
  const TCurve output = [](double t) { return std::clamp(80 - 15 * t, 0.0, 100.0); };
  for (int k = 0; k < 400; ++k) {
    const double t = (k - 5) * Dt;
    const double y = k < 5 ? 50 : level(t), u = k < 5 ? 30 : output(t);
    // `merged` reaches its target in three moves, at refreshes 5, 15 and 20, while `direct` gets
    // 70 at once at refresh 5. Level and output are the same for both, so the history of the
    // target is the only difference.
    merged.Feed(Sample(k < 5 ? 50 : k < 15 ? 60 : k < 20 ? 65 : 70, y, u), TuningA);
    direct.Feed(Sample(k < 5 ? 50 : 70, y, u), TuningA);
    // Before refresh 20 the two targets differ, so the figures are compared only from here. They
    // must then be exactly equal, which holds only if the samples since refresh 5 count against 70
    // too, not just the later ones.
    if (k >= 20) {
      ASSERT_EQ(merged.Events().size(), 2u) << k;
      ASSERT_EQ(direct.Events().size(), 2u) << k;
      const TEvent& a = merged.Events()[1];
      const TEvent& b = direct.Events()[1];
      EXPECT_EQ(a.From, b.From);
      EXPECT_EQ(a.To, b.To);
      EXPECT_EQ(a.StartRefresh, b.StartRefresh);
      EXPECT_EQ(a.Duration, b.Duration);
      ASSERT_EQ(a.Figures, b.Figures) << k;
    }
  }
  EXPECT_EQ(merged.Events()[1].To, 70);
  // Makes sure the events did not agree merely because neither had any figures.
  EXPECT_TRUE(merged.Events()[1].Figures.RiseTime.has_value());
  EXPECT_GT(merged.Events()[1].Figures.OutputTravel, 0);
}

TEST(EventRulesTest, OnlyChangesOfTheSameKindMerge) {
  TEvaluator evaluator;
  evaluator.StartRun();
  const std::array<double, 4> noLoad{}, v4{0, 8, 0, 0}, noise{0, 8, 1.5, 0};
  const struct {
    double setpoint;
    std::array<double, 4> loads;
  } refreshes[] = {{50, noLoad}, {50, noLoad}, {60, noLoad}, {60, noLoad}, {60, v4},
                   {60, v4},     {65, v4},     {65, v4},     {65, noise},  {70, noLoad}};
  for (const auto& r : refreshes) {
    evaluator.Feed(Sample(r.setpoint, 50, 50, true, r.loads), TuningA);
  }
  // The setpoint changes at refreshes 2 and 6 are only four refreshes apart, but the load at 4
  // lies between them, so the one at 6 opens an event of its own. The load at 8 is kept apart from
  // the one at 4 by the setpoint change at 6 in the same way.
  const TEventKind expected[] = {TEventKind::Automatic, TEventKind::Setpoint, TEventKind::Load,
                                 TEventKind::Setpoint,  TEventKind::Load,     TEventKind::Setpoint};
  const int starts[] = {0, 2, 4, 6, 8, 9};
  const std::vector<TEvent>& events = evaluator.Events();
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].Kind, expected[i]);
    EXPECT_EQ(events[i].StartRefresh, starts[i]);
    EXPECT_EQ(events[i].Open, i + 1 == events.size());
    // An event lasts until the next one starts; the last one runs to the end of the 10 refreshes
    // fed.
    const int end = i + 1 < events.size() ? starts[i + 1] : 10;
    EXPECT_NEAR(events[i].Duration, (end - starts[i]) * Dt, 1e-12);
  }
  // The setpoint 65 -> 70 changed along with the loads at the same refresh: a setpoint change.
  EXPECT_EQ(events[5].From, 65);
  EXPECT_EQ(events[5].To, 70);
  EXPECT_EQ(events[4].From, 65);
  EXPECT_EQ(events[4].To, 65);
}

TEST(EventRulesTest, ManualModeEndsTheEventAndStartsNothing) {
  TEvaluator evaluator;
  evaluator.StartRun();
  const std::array<double, 4> load{3, 0, 0, 0};
  // Refreshes 0 and 1 are in manual: they open nothing but still count, so the event opened by the
  // loop below starts at refresh 2.
  evaluator.Feed(Sample(50, 40, 20, false), TuningA);
  evaluator.Feed(Sample(55, 40, 20, false), TuningA);  // setpoint moved in manual
  EXPECT_TRUE(evaluator.Events().empty());
  for (int k = 2; k < 10; ++k) {
    evaluator.Feed(Sample(55, 41, 20), TuningA);
  }
  evaluator.Feed(Sample(55, 41, 20, false), TuningA);
  // Setpoint and load both move while in manual. The return to automatic at refresh 12 must give a
  // single Automatic event, with no Setpoint or Load event for what changed meanwhile.
  evaluator.Feed(Sample(60, 41, 20, false, load), TuningA);
  ASSERT_EQ(evaluator.Events().size(), 1u);
  const TEvent& first = evaluator.Events()[0];
  EXPECT_EQ(first.Kind, TEventKind::Automatic);
  EXPECT_EQ(first.StartRefresh, 2);
  EXPECT_NEAR(first.Start, 2 * Dt, 1e-12);
  // An Automatic event starts from the level at its first refresh, here 41, whereas a Setpoint
  // event starts from the previous setpoint.
  EXPECT_EQ(first.From, 41);
  EXPECT_EQ(first.To, 55);
  EXPECT_FALSE(first.Open);
  // Refreshes 2 to 9 make up the event; the manual refresh that ends it adds nothing to its
  // duration.
  EXPECT_NEAR(first.Duration, 8 * Dt, 1e-12);

  for (int k = 12; k < 15; ++k) {
    evaluator.Feed(Sample(60, 43, 20, true, load), TuningA);
  }
  ASSERT_EQ(evaluator.Events().size(), 2u);
  EXPECT_EQ(evaluator.Events()[1].Kind, TEventKind::Automatic);
  EXPECT_EQ(evaluator.Events()[1].StartRefresh, 12);
  EXPECT_EQ(evaluator.Events()[1].From, 43);
  EXPECT_TRUE(evaluator.Events()[1].Open);
  EXPECT_EQ(evaluator.Events()[1].Figures.OutputTravel, 0);  // bumpless: 20 before and after
  evaluator.EndRun();
  EXPECT_FALSE(evaluator.Events()[1].Open);
  EXPECT_NEAR(evaluator.Events()[1].Duration, 3 * Dt, 1e-12);

  evaluator.StartRun();  // a new run forgets the old events and starts in automatic
  evaluator.Feed(Sample(50, 45), TuningA);
  ASSERT_EQ(evaluator.Events().size(), 1u);
  EXPECT_EQ(evaluator.Events()[0].Kind, TEventKind::Automatic);
  EXPECT_EQ(evaluator.Events()[0].StartRefresh, 0);
  EXPECT_EQ(evaluator.Events()[0].Number, 1);
}

TEST(EventRulesTest, TuningChangesStartNothingAndTheNextEventKeepsTheNewOne) {
  TEvaluator evaluator;
  evaluator.StartRun();
  evaluator.Feed(Sample(50, 50), TuningA);
  evaluator.Feed(Sample(50, 50), TuningB);
  evaluator.Feed(Sample(50, 50), TuningB);
  ASSERT_EQ(evaluator.Events().size(), 1u);
  EXPECT_EQ(evaluator.Events()[0].Tuning, TuningA);
  evaluator.Feed(Sample(60, 50), TuningB);
  evaluator.Feed(Sample(65, 50), TuningA);  // merged: the event keeps the tuning of its start
  ASSERT_EQ(evaluator.Events().size(), 2u);
  const TTuningInEffect& kept = evaluator.Events()[1].Tuning;
  EXPECT_EQ(kept, TuningB);
  EXPECT_EQ(kept.TI, 3000.0);
  EXPECT_FALSE(kept.TD.has_value());
  EXPECT_EQ(evaluator.Events()[0].Tuning.TI, 5000.0);
}

// A response measured, then a tuning or dead-time change: the console closes the event, and what
// the loop does next must not touch the figures a teacher already read.
TEST(EventRulesTest, AClosedEventKeepsItsFiguresWhileLaterSamplesArrive) {
  TEvaluator evaluator;
  evaluator.StartRun();
  evaluator.CloseEvent();  // nothing open: nothing happens
  evaluator.Feed(Sample(50, 50), TuningA);
  for (int k = 0; k < 400; ++k) {
    evaluator.Feed(Sample(60, 60 - 10 * std::exp(-k * Dt / 1.5), 40 + 10 * std::exp(-k * Dt)), TuningA);
  }
  // Taken as a copy, because the evaluator's own list goes on changing as more samples are fed.
  const TEvent before = evaluator.Events()[1];
  ASSERT_TRUE(before.Figures.SettlingTime.has_value());
  ASSERT_TRUE(before.Figures.FinalError.has_value());
  evaluator.CloseEvent();
  evaluator.CloseEvent();  // twice is once
  ASSERT_EQ(evaluator.Events().size(), 2u);
  EXPECT_FALSE(evaluator.Events()[1].Open);

  // A sustained swing after a dead-time change, with the tuning changed too: no event, no change.
  for (int k = 0; k < 500; ++k) {
    // The level swings 8 points around the setpoint and the output sweeps between 0 and 100, so a
    // closed event that still took samples would show it in its travel, errors and duration.
    evaluator.Feed(Sample(60, 60 + 8 * std::sin(k * Dt * 1.3), 50 + 50 * std::sin(k * Dt)), TuningB);
  }
  ASSERT_EQ(evaluator.Events().size(), 2u);
  const TEvent& after = evaluator.Events()[1];
  EXPECT_EQ(after.Figures, before.Figures);
  EXPECT_EQ(after.Duration, before.Duration);
  EXPECT_EQ(after.Tuning, TuningA);
  EXPECT_FALSE(after.Open);

  // The next change opens an event of its own, with the output before it counted from the last refresh.
  evaluator.Feed(Sample(70, 60, 80), TuningB);
  ASSERT_EQ(evaluator.Events().size(), 3u);
  EXPECT_EQ(evaluator.Events()[2].Kind, TEventKind::Setpoint);
  EXPECT_EQ(evaluator.Events()[2].From, 60);
  // One refresh at 50, 400 of the step and 500 of the swing are refreshes 0 to 900, so this one is
  // 901: refreshes go on counting while no event is open.
  EXPECT_EQ(evaluator.Events()[2].StartRefresh, 901);
  EXPECT_EQ(evaluator.Events()[2].Tuning, TuningB);
  EXPECT_TRUE(evaluator.Events()[2].Open);
}

// A change right after a close would have merged into the closed event: it starts a new one.
TEST(EventRulesTest, AChangeAfterACloseStartsANewEventEvenWithinTheMergeWindow) {
  for (TEventKind kind : {TEventKind::Setpoint, TEventKind::Load}) {
    SCOPED_TRACE(EventKindName(kind));
    TEvaluator evaluator;
    evaluator.StartRun();
    evaluator.Feed(Sample(50, 50), TuningA);
    std::array<double, 4> loads{};
    double setpoint = 50;
    // Captures by reference, so a call alters what the later Feed calls send. Only the value of
    // the kind under test moves; the other stays constant and cannot open an event.
    const auto change = [&] { (kind == TEventKind::Setpoint ? setpoint : loads[1]) += 5; };
    change();
    for (int k = 0; k < 5; ++k) evaluator.Feed(Sample(setpoint, 50, 50, true, loads), TuningA);
    const TEventFigures frozen = evaluator.Events()[1].Figures;
    evaluator.CloseEvent();
    change();
    // This change comes five refreshes after the first one. The level also moves, from 50 to 52,
    // so that the closed event's figures would differ if these samples reached it.
    for (int k = 0; k < 5; ++k) evaluator.Feed(Sample(setpoint, 52, 50, true, loads), TuningA);
    ASSERT_EQ(evaluator.Events().size(), 3u);
    EXPECT_EQ(evaluator.Events()[1].Figures, frozen);
    EXPECT_NEAR(evaluator.Events()[1].Duration, 5 * Dt, 1e-12);
    EXPECT_EQ(evaluator.Events()[2].Kind, kind);
    EXPECT_EQ(evaluator.Events()[2].StartRefresh, 6);
    // The setpoint goes 50, 55, 60, so the second event starts from 55; in the load case it stays
    // at 50 throughout.
    EXPECT_EQ(evaluator.Events()[2].From, kind == TEventKind::Setpoint ? 55 : 50);
  }
  TEvaluator idle;
  idle.CloseEvent();  // outside a run: nothing to close
  EXPECT_TRUE(idle.Events().empty());
}

TEST(TuningInEffectTest, TimesAreThoseTheGainsAmountTo) {
  struct Case {
    const char* name;
    TAppliedTuning applied;
    std::optional<double> ti, td;
  };
  // The applied values are Kp, Ki, Kd and then the panel's TI and TD in ms. The gains decide: TI
  // is 1000·Kp/Ki and TD is 1000·Kd/Kp, so 10, 4 and 5 give 2500 and 500 whatever the panel holds,
  // and a time whose gains include a zero is nullopt. The panel's time is expected only where the
  // gains miss it by mere rounding: 40000 / 13.33333 is about 3000.00075 and must not become 3000.
  const Case cases[] = {
      {"Auto, the starting tuning", {40, 8, 8, 5000, 200}, 5000, 200},
      // Kp / Ki and Kd / Kp miss these times by an ulp; the panel's whole ms are the ones in effect.
      {"Auto, times the division misses", {0.7, DerivedKi(0.7, 3000), DerivedKd(0.7, 200), 3000, 200}, 3000, 200},
      {"Auto, TI 0 gives no integral", {40, 0, 8, 0, 200}, std::nullopt, 200},
      {"Auto, Kp 0 gives no action", {0, 0, 0, 5000, 200}, std::nullopt, std::nullopt},
      {"P only, Auto off", {10, 0, 0, 5000, 200}, std::nullopt, std::nullopt},
      {"typed gains", {10, 4, 5, 5000, 200}, 2500, 500},
      {"typed as the panel rewrote 13.33333", {40, 13.33333, 0, 3000, 200}, 40000 / 13.33333, std::nullopt},
      {"typed I only", {0, 1.5, 0, 5000, 200}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTuningInEffect t = TuningInEffect(c.applied);
    EXPECT_EQ(t.Kp, c.applied.Kp);
    EXPECT_EQ(t.Ki, c.applied.Ki);
    EXPECT_EQ(t.Kd, c.applied.Kd);
    EXPECT_EQ(t.TI, c.ti);
    EXPECT_EQ(t.TD, c.td);
  }
}

TEST(BadInputTest, ANonFiniteSampleIsRefusedAndLosesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    TEvalSample sample;
    const char* field;
  };
  const Case cases[] = {
      {Sample(nan, 50), "setpoint"},
      {Sample(60, inf), "level"},
      {Sample(60, 50, -inf), "controller output"},
      {Sample(60, 50, 50, true, {0, 0, nan, 0}), "noise amplitude"},
      {Sample(60, 50, 50, true, {0, 0, 0, inf}), "undriven valve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TEvaluator evaluator;
    evaluator.StartRun();
    evaluator.Feed(Sample(50, 50, 40), TuningA);
    const std::vector<TEvent> before = evaluator.Events();
    try {
      evaluator.Feed(c.sample, TuningA);
      // Reached only when Feed did not throw; without it an accepted sample would skip the check
      // of the message.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
    }
    ASSERT_EQ(evaluator.Events().size(), before.size());
    EXPECT_EQ(evaluator.Events()[0].Figures, before[0].Figures);
    EXPECT_EQ(evaluator.Events()[0].Duration, before[0].Duration);
    // The refused sample took no refresh number, so this one is refresh 1. Four of the five
    // refused samples already carried the setpoint 60: had it been remembered, no change would be
    // seen here and no second event would open. The travel of 5 is the output going from 40 to 45.
    evaluator.Feed(Sample(60, 50, 45), TuningA);
    ASSERT_EQ(evaluator.Events().size(), 2u);
    EXPECT_EQ(evaluator.Events()[1].StartRefresh, 1);
    EXPECT_EQ(evaluator.Events()[1].From, 50);
    EXPECT_EQ(evaluator.Events()[1].Figures.OutputTravel, 5);
  }
}

TEST(BadInputTest, NoRunOrNoPeriodIsAClearError) {
  // NaN and infinity are listed because a plain test for a period of zero or less would let both
  // through.
  for (double period :
       {0.0, -0.04, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(TEvaluator{period}, std::invalid_argument) << period;
  }
  TEvaluator evaluator;
  EXPECT_THROW(evaluator.Feed(Sample(50, 50), TuningA), std::logic_error);
  EXPECT_TRUE(evaluator.Events().empty());
  // Ending a run that was never started must neither throw nor leave a run active.
  evaluator.EndRun();
  EXPECT_FALSE(evaluator.RunActive());
}

}  // namespace
}  // namespace vasorel
