/*
 * Checks the valve model from its parts up to the whole. Stiction, backlash and the flow
 * characteristic are first tested alone against hand-worked tables, against each other and as
 * bit-exact pass-throughs. The assembled valve is then run cycle by cycle, where a ramp feeds the
 * stem and the stem sets the flow, and is compared with the tank's own valves and with the loop a
 * triangular demand draws. The models carry state from one update to the next, so the order of
 * demands matters in these tests. The last tests cover the accepted setting ranges, the
 * ideal-valve check and the Spanish texts and names.
 */
#include "model/valve.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"

namespace vasorel {
namespace {

// Comparing bit patterns is stricter than ==, which takes -0.0 and 0.0 as equal; the pass-through
// tests must notice a lost sign of zero.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// One cycle of a hand-worked table: the demand given, then the stem and stuck flag expected after
// it. A row only makes sense after the rows above it, because the valve remembers where it stuck
// and which way it was moving.
struct TStictionRow {
  double Demand;
  double Stem;
  bool Stuck;
  const char* What;
};

// Runs one valve through all the rows without resetting between them. Adding, removing or moving a
// row therefore changes what the later rows must expect.
void CheckStictionTable(double s, double j, double start, const std::vector<TStictionRow>& rows) {
  TStictionValve valve;
  valve.SetBands(s, j);
  valve.Reset(start);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TStictionRow& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i) + ": demand " + std::to_string(row.Demand) + ", " + row.What);
    // Exact equality works here because the demands, bands and stems in the tables are whole
    // numbers, halves or quarters, which a double holds exactly. A row with a value such as 50.1
    // could fail by rounding alone. Update must also come before Stuck, which is read as the state
    // this demand left.
    EXPECT_EQ(valve.Update(row.Demand), row.Stem);
    EXPECT_EQ(valve.Stuck(), row.Stuck);
  }
}

// S = 4, J = 1: stuck within (S + J)/2 = 2.5 of the stem, moving 1.5 behind the demand.
TEST(StictionValve, FollowsTheHandWorkedStickSlipTable) {
  // Two slips worked through: the demand stopped at 55 with the stem at 53.5, and 56.25 is 1.25
  // past it, more than J = 1, so the stem goes to 56.25 - 1.5 = 54.75. After the peak at 57, 52.5
  // is 4.5 below, more than S = 4, so the stem goes to 52.5 + 1.5 = 54, now ahead of the demand
  // because it moves down.
  CheckStictionTable(4, 1, 50,
                     {
                         {50, 50, true, "at rest"},
                         {51, 50, true, "first move needs (S + J)/2"},
                         {52.5, 50, true, "exactly 2.5 is not past it"},
                         {53, 51.5, false, "slips to the demand less 1.5"},
                         {54, 52.5, false, "moving 1.5 behind"},
                         {55, 53.5, false, "moving"},
                         {55, 53.5, true, "demand stops: sticks"},
                         {55.5, 53.5, true, "same way: needs J past 55"},
                         {56, 53.5, true, "exactly J is not past it"},
                         {56.25, 54.75, false, "slips J plus the overshoot"},
                         {57, 55.5, false, "moving"},
                         {56, 55.5, true, "reversal: sticks"},
                         {54, 55.5, true, "inside S"},
                         {53, 55.5, true, "exactly S below 57"},
                         {52.5, 54, false, "past S: slips J plus the overshoot, 1.5 ahead"},
                         {52, 53.5, false, "moving down"},
                         {52.5, 53.5, true, "turns up: sticks"},
                         {52, 53.5, true, "turns down again inside the band"},
                         {51, 53.5, true, "still inside 2.5 of the stem"},
                         {50.75, 52.25, false, "past the band: moves on down"},
                         {70, 68.5, false, "a step reverses and slips in one cycle"},
                         {70, 68.5, true, "stops"},
                         {30, 31.5, false, "a step far back"},
                     });
}

// J = S: pure stick-slip, the stem lands on the demand.
TEST(StictionValve, WithJumpEqualToBandLandsOnTheDemand) {
  // With S = J the moving offset (S - J)/2 is 0, and the band around a stem at rest is (2 + 2)/2 =
  // 2. So 12 leaves the stem at 10, while 12.5 takes it all the way to 12.5.
  CheckStictionTable(2, 2, 10,
                     {
                         {11, 10, true, "inside the band"},
                         {12, 10, true, "at the band"},
                         {12.5, 12.5, false, "slips onto the demand"},
                         {13, 13, false, "moving with it"},
                         {13, 13, true, "stops"},
                         {15, 13, true, "J = 2 not passed"},
                         {15.25, 15.25, false, "slips"},
                         {14, 15.25, true, "reverses"},
                         {13, 13, false, "past S below 15.25"},
                     });
}

// J = 0: a dead band of S without a jump, which is the play of a backlash of width S.
TEST(StictionValve, WithoutJumpIsABacklashOfWidthS) {
  // The fixed seed repeats the same walk on each run with a given standard library. The
  // distribution's exact output is left to the library, so expectations must not depend on
  // particular drawn values.
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> step(-1, 1);
  TStictionValve stiction;
  stiction.SetBands(3, 0);
  stiction.Reset(50);
  TBacklash backlash;
  backlash.SetWidth(3);
  backlash.Reset(50);
  double demand = 50;
  for (int i = 0; i < 20000; ++i) {
    // Every seventh cycle repeats the demand, which is a stop. Without a jump, sticking at a stop
    // and starting again must not set the stiction valve apart from the backlash, which knows no
    // such stop.
    demand += i % 7 == 0 ? 0 : step(random);
    // The tolerance leaves room for the two models to round differently. ASSERT ends the test at
    // the first difference, since both carry state and later cycles would only repeat the failure.
    ASSERT_NEAR(stiction.Update(demand), backlash.Update(demand), 1e-9) << "cycle " << i;
  }
}

// A demand in random steps, stops, reversals, jumps, signed zeros and values out of range.
std::vector<double> RoughDemands() {
  // The generator is local and its seed fixed, so each call returns the same list and the tests
  // that use it see the same demands.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> step(-3, 3);
  std::uniform_real_distribution<double> anywhere(-10, 110);
  std::vector<double> demands;
  double demand = 20;
  for (int i = 0; i < 20000; ++i) {
    switch (i % 11) {
      case 3:
        break;  // stops
      case 5:
        demand = anywhere(random);
        break;
      case 8:
        // Since 11 is odd, the cycles that come here alternate between even and odd: i = 8 gives
        // -0.0, i = 19 gives 0.0, i = 30 gives -0.0 again.
        demand = (i % 2 == 0) ? -0.0 : 0.0;
        break;
      default:
        demand += step(random) * 1e-3 * (i % 5) + step(random);
    }
    demands.push_back(demand);
  }
  return demands;
}

// No bands or width are set, so this also pins the defaults of both models. The demands run below
// 0 and above 100, so the linear characteristic must not clamp its input, unlike the other two,
// whose table below expects -5 to give 0.
TEST(IdealValve, StictionBacklashAndLinearCharacteristicPassTheirInputBitForBit) {
  TStictionValve stiction;
  stiction.Reset(20);
  TBacklash backlash;
  backlash.Reset(20);
  std::size_t i = 0;
  for (const double demand : RoughDemands()) {
    ASSERT_EQ(Bits(stiction.Update(demand)), Bits(demand)) << "stiction, cycle " << i;
    ASSERT_EQ(Bits(backlash.Update(demand)), Bits(demand)) << "backlash, cycle " << i;
    ASSERT_EQ(Bits(FlowFraction(TCharacteristic::Linear, demand)), Bits(demand)) << "characteristic, cycle " << i;
    ++i;
  }
}

// The valve part with its default settings moves exactly as the tank's own valves do.
TEST(IdealValve, MovesBitForBitAsTheTankValves) {
  // The cycle rate is a global that stays set after the test. It is assigned before the plant is
  // applied, and the same value goes to the separate valves, so both sides ramp by the same step.
  CycleRate = 100;
  RandSeed(1);
  TTank tank;
  TPlant plant = DefaultPlant;
  plant.V1Speed = 2;
  plant.V2Speed = 0.5;
  plant.V34Speed = 0.3;
  ApplyPlant(tank, plant);
  tank.SetOpenings({20, 20, 20, 20});
  // The two disturbance valves are built with the Exact ramp and the first two with the default
  // one. The comparison is bit for bit, so the ramp kind of each valve has to agree with its
  // counterpart in the tank.
  TValve v1, v2, v3(TRampKind::Exact), v4(TRampKind::Exact);
  v1.SetStrokeTime(plant.V1Speed, CycleRate);
  v2.SetStrokeTime(plant.V2Speed, CycleRate);
  v3.SetStrokeTime(plant.V34Speed, CycleRate);
  v4.SetStrokeTime(plant.V34Speed, CycleRate);
  for (TValve* valve : {&v1, &v2, &v3, &v4}) valve->Reset(20);

  const std::vector<double> demands = RoughDemands();
  for (std::size_t i = 0; i < demands.size(); ++i) {
    // Each valve its own demand; some land within Epsilon of the opening.
    const double near = tank.Charge() + ((i % 13 == 0) ? 0.5e-6 : 0);
    // The third valve steps through the list seven entries at a time; 7 shares no factor with
    // 20000, so it still meets each demand once. The fourth reads the list backwards. The valves
    // thus get different histories from one list.
    const std::array<double, 4> demand{near, demands[i], demands[(i * 7) % demands.size()],
                                       demands[demands.size() - 1 - i]};
    tank.SetCharge(demand[0]);
    tank.SetDischarge(demand[1]);
    tank.SetDisturbCharge(demand[2]);
    tank.SetDisturbDischarge(demand[3]);
    tank.Update();
    const std::array<TValve*, 4> valves{&v1, &v2, &v3, &v4};
    // Read after the tank's update and before the separate valves take their turn, so both sides
    // are compared at the end of the same cycle.
    const std::array<double, 4> openings{tank.Charge(), tank.Discharge(), tank.DisturbCharge(),
                                         tank.DisturbDischarge()};
    for (std::size_t v = 0; v < 4; ++v) {
      valves[v]->SetDemand(demand[v]);
      valves[v]->Update();
      ASSERT_EQ(Bits(valves[v]->Opening()), Bits(openings[v])) << "V" << v + 1 << ", cycle " << i;
      ASSERT_EQ(Bits(valves[v]->Stem()), Bits(openings[v])) << "V" << v + 1 << ", cycle " << i;
      // Opening, stem and flow must all equal the one opening of the tank valve: with default
      // settings neither friction, play nor the characteristic may alter a bit on the way.
      ASSERT_EQ(Bits(valves[v]->Flow()), Bits(openings[v])) << "V" << v + 1 << ", cycle " << i;
    }
  }
}

// What a slow triangular demand of ±20 % around 50 shows on the X-Y plot: after each reversal,
// the demand travel while the stem stands still, and the stem's jump when it moves.
struct TLoopShape {
  // Both lists get one entry per reversal, at the same moment, so the same index in each means the
  // same turn.
  std::vector<double> Widths;
  std::vector<double> Jumps;
};

TLoopShape TriangleLoop(const TValveSettings& settings) {
  // 0.01 % per cycle, 50 -> 70 -> 30 -> 70 -> 30 -> 50, counted in hundredths of a percent.
  std::vector<double> demands;
  // Counting in whole hundredths lets the loop below land exactly on its target. Adding 0.01 to a
  // double would gather rounding error, and the != test might then never end.
  int hundredths = 5000;
  for (const int target : {7000, 3000, 7000, 3000, 5000}) {
    while (hundredths != target) {
      hundredths += target > hundredths ? 1 : -1;
      demands.push_back(hundredths / 100.0);
    }
  }
  TValve valve;
  valve.SetStrokeTime(2, 100);  // 0.5 % per cycle, far faster than the demand
  valve.SetSettings(settings);
  valve.Reset(50);
  TLoopShape shape;
  double previousDemand = 50;
  double previousStem = valve.Stem();
  int direction = 0;
  double reversalDemand = 0;
  bool waiting = false;
  for (const double demand : demands) {
    // Two outcomes are enough because neighbouring demands always differ by 0.01. A repeated
    // demand would be taken for a downward move.
    const int now = demand > previousDemand ? 1 : -1;
    // The direction is 0 until the first cycle has passed, so the start is not taken for a turn.
    // The turning point is the previous demand: on the way down from 70 the turn is seen at 69.99,
    // but the width is measured from 70.
    if (direction != 0 && now != direction) {
      reversalDemand = previousDemand;
      waiting = true;
    }
    direction = now;
    valve.SetDemand(demand);
    valve.Update();
    const double stem = valve.Stem();
    // Only the first movement after a turn is recorded. With S = 5 and J = 1 the stem waits at 68
    // after the peak at 70, until the demand reaches 64.99; it then goes to 66.99. The width is
    // 5.01 and the jump 1.01, each one demand step over the ideal value.
    if (waiting && stem != previousStem) {
      shape.Widths.push_back(std::abs(demand - reversalDemand));
      shape.Jumps.push_back(std::abs(stem - previousStem));
      waiting = false;
    }
    previousDemand = demand;
    previousStem = stem;
  }
  return shape;
}

TEST(RealValve, TriangularDemandDrawsALoopOfWidthSPlusPlayAndJumpsJ) {
  struct TCase {
    double S, J, Backlash;
  };
  for (const TCase& c : {TCase{5, 1, 0}, TCase{2, 2, 0}, TCase{8, 0, 0}, TCase{3, 0.5, 0}, TCase{0, 0, 4},
                         TCase{4, 1, 2}, TCase{10, 3, 0}}) {
    SCOPED_TRACE("S " + std::to_string(c.S) + ", J " + std::to_string(c.J) + ", d " + std::to_string(c.Backlash));
    TValveSettings settings;
    settings.StictionS = c.S;
    settings.StictionJ = c.J;
    settings.Backlash = c.Backlash;
    const TLoopShape shape = TriangleLoop(settings);
    // Each leg must be longer than the widest band for the stem to move again before the next
    // turn. The shortest legs are 20 % and the widest band here is 10 %, so no turn is lost. The
    // assertion also keeps a missing entry from passing unnoticed in the loop.
    ASSERT_EQ(shape.Widths.size(), 4u);  // the turns at 70, 30, 70, 30
    for (std::size_t i = 0; i < shape.Widths.size(); ++i) {
      EXPECT_NEAR(shape.Widths[i], c.S + c.Backlash, 0.1) << "turn " << i;
      EXPECT_NEAR(shape.Jumps[i], c.J, 0.1) << "turn " << i;
    }
  }
}

TEST(RealValve, ItsStemStaysPutWhenItsSettingsChangeMidStroke) {
  TValve valve;
  valve.SetStrokeTime(2, 100);
  valve.Reset(10);
  valve.SetDemand(60);
  for (int i = 0; i < 20; ++i) valve.Update();
  const double stem = valve.Stem();
  // 20 cycles at 0.5 % take the stem from 10 to 20.
  EXPECT_DOUBLE_EQ(stem, 20);
  TValveSettings sticky;
  sticky.StictionS = 5;
  sticky.StictionJ = 1;
  // The new settings arrive without a Reset: the stem must keep its place while the ramp goes on
  // towards 60. The band becomes (5 + 1)/2 = 3, so the sixth cycle, with the ramp at 23, is
  // exactly at its edge and still does not move the stem.
  valve.SetSettings(sticky);
  for (int i = 0; i < 6; ++i) {
    valve.Update();  // the ramp goes on by 0.5 a cycle: 3 % is still inside the band
    EXPECT_EQ(valve.Stem(), stem) << "cycle " << i;
  }
  valve.Update();  // 3.5 % past the stem: slips to 2 % behind the ramp
  EXPECT_DOUBLE_EQ(valve.Stem(), 23.5 - 2);
  EXPECT_FALSE(valve.Stuck());
}

TEST(RealValve, FlowFollowsTheCharacteristicOfTheStemAndACapLimitsOnlyTheFlow) {
  TValve valve;
  // With a stroke time of 0 the opening reaches the demand in a single update, leaving only
  // stiction and the characteristic to shape the result.
  valve.SetStrokeTime(0, 100);
  TValveSettings settings;
  settings.StictionS = 4;
  settings.StictionJ = 2;
  settings.Characteristic = TCharacteristic::QuickOpening;
  valve.SetSettings(settings);
  valve.Reset(0);
  EXPECT_EQ(valve.Flow(), 0);
  valve.SetDemand(50);
  valve.Update();
  // The stem moves (4 - 2)/2 = 1 behind the demand, hence 49, and quick opening gives 100 · √0.49
  // = 70.
  EXPECT_DOUBLE_EQ(valve.Stem(), 49);
  EXPECT_DOUBLE_EQ(valve.Flow(), 70);
  // The argument caps the flow for this update; the demand stays at 50. A cap of 30 cuts the 70,
  // and the later cap of 90 lies above it and changes nothing, which also shows that the earlier
  // cap does not linger.
  valve.Update(30);
  EXPECT_DOUBLE_EQ(valve.Stem(), 49);
  EXPECT_DOUBLE_EQ(valve.Flow(), 30);
  valve.Update(90);
  EXPECT_DOUBLE_EQ(valve.Flow(), 70);
}

TEST(Characteristic, HasItsShapeAtClosedHalfAndFullOpening) {
  struct TCase {
    TCharacteristic Characteristic;
    double Rangeability, Stem, Flow;
  };
  // Equal percentage is (R^x - 1)/(R - 1), with x the stem as a fraction. Taking 1 off makes a
  // closed valve pass exactly 0, and at half stem the power is √R: R = 100 gives 9/99, about 9.09
  // %.
  const double half50 = 100 * (std::sqrt(50.0) - 1) / 49;  // 12.39 %
  for (const TCase& c : {
           TCase{TCharacteristic::Linear, 50, 0, 0},
           TCase{TCharacteristic::Linear, 50, 50, 50},
           TCase{TCharacteristic::Linear, 50, 100, 100},
           TCase{TCharacteristic::EqualPercentage, 50, 0, 0},
           TCase{TCharacteristic::EqualPercentage, 50, 50, half50},
           TCase{TCharacteristic::EqualPercentage, 50, 100, 100},
           TCase{TCharacteristic::EqualPercentage, 2, 50, 100 * (std::sqrt(2.0) - 1)},
           TCase{TCharacteristic::EqualPercentage, 100, 50, 100 * 9.0 / 99},
           TCase{TCharacteristic::EqualPercentage, 50, -5, 0},
           TCase{TCharacteristic::EqualPercentage, 50, 120, 100},
           TCase{TCharacteristic::QuickOpening, 50, 0, 0},
           TCase{TCharacteristic::QuickOpening, 50, 25, 50},
           TCase{TCharacteristic::QuickOpening, 50, 50, 100 * std::sqrt(0.5)},
           TCase{TCharacteristic::QuickOpening, 50, 100, 100},
           TCase{TCharacteristic::QuickOpening, 50, -1, 0},
       }) {
    SCOPED_TRACE(std::string(CharacteristicName(c.Characteristic)) + " R " + std::to_string(c.Rangeability) + " at " +
                 std::to_string(c.Stem));
    EXPECT_NEAR(FlowFraction(c.Characteristic, c.Stem, c.Rangeability), c.Flow, 1e-12);
  }
  // Equal percentage: high up its range each 10 % of stem multiplies the flow by R^0.1, within 1.5 %.
  const double ratio =
      FlowFraction(TCharacteristic::EqualPercentage, 100) / FlowFraction(TCharacteristic::EqualPercentage, 90);
  // Both calls rely on the default rangeability, which has to be 50 for this to hold. The ratio is
  // about 1.493 against 50^0.1, about 1.479; the 1 taken off in the formula accounts for the
  // difference, which grows towards the closed end.
  EXPECT_NEAR(ratio, std::pow(50.0, 0.1), 0.02);
}

TEST(Characteristic, RisesStrictlyFromClosedToFull) {
  for (const TCharacteristic characteristic :
       {TCharacteristic::Linear, TCharacteristic::EqualPercentage, TCharacteristic::QuickOpening}) {
    for (const double rangeability : {2.0, 50.0, 100.0}) {
      SCOPED_TRACE(std::string(CharacteristicName(characteristic)) + " R " + std::to_string(rangeability));
      double previous = FlowFraction(characteristic, 0, rangeability);
      // Counting in whole tenths makes the last point exactly 100, with no error gathered along
      // the way.
      for (int tenth = 1; tenth <= 1000; ++tenth) {
        const double flow = FlowFraction(characteristic, tenth / 10.0, rangeability);
        ASSERT_GT(flow, previous) << "at " << tenth / 10.0;
        previous = flow;
      }
    }
  }
}

// The rows fix the limits as S from 0 to 100, J from 0 to S, backlash from 0 to 100 and
// rangeability from 2 to 100, ends included. Each refused row breaks one rule only, so the start
// of the message tells which check caught it. NaN fails every ordered comparison, so a check that
// only asks whether a value is too small or too large would let it through.
TEST(ValveSettings, AcceptsTheRangesAndExplainsEachRefusalInSpanish) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    double S, J, Backlash, Rangeability;
    const char* Message;  // a part of it; empty: accepted
  };
  for (const TCase& c : {
           TCase{0, 0, 0, 50, ""},
           TCase{5, 1, 0.5, 50, ""},
           TCase{100, 100, 100, 2, ""},
           TCase{3, 3, 0, 100, ""},
           TCase{-1, 0, 0, 50, "La fricción S"},
           TCase{101, 0, 0, 50, "La fricción S"},
           TCase{nan, 0, 0, 50, "La fricción S"},
           TCase{2, 3, 0, 50, "El salto J"},
           TCase{2, -0.5, 0, 50, "El salto J"},
           TCase{2, nan, 0, 50, "El salto J"},
           TCase{0, 0, -1, 50, "La holgura"},
           TCase{0, 0, 100.5, 50, "La holgura"},
           TCase{0, 0, 0, 1, "La rangeabilidad"},
           TCase{0, 0, 0, 1.5, "La rangeabilidad"},
           TCase{0, 0, 0, 101, "La rangeabilidad"},
           TCase{0, 0, 0, nan, "La rangeabilidad"},
       }) {
    TValveSettings settings;
    settings.StictionS = c.S;
    settings.StictionJ = c.J;
    settings.Backlash = c.Backlash;
    settings.Rangeability = c.Rangeability;
    const std::string message = ValveSettingsError(settings);
    SCOPED_TRACE(message);
    if (*c.Message == 0) {
      EXPECT_TRUE(message.empty());
    } else {
      // Searching backwards from position 0 can only match at the very start, so this tests that
      // the message begins with the given words.
      EXPECT_EQ(message.rfind(c.Message, 0), 0u);
    }
  }
  TValveSettings unknown;
  // A number cast to the enumeration need not be one of its named values, so validation must
  // refuse it too. Only the presence of a message is checked, not its wording.
  unknown.Characteristic = static_cast<TCharacteristic>(7);
  EXPECT_FALSE(ValveSettingsError(unknown).empty());
}

TEST(ValveSettings, OnlyTheDefaultsAreTheIdealValve) {
  EXPECT_TRUE(TValveSettings{}.IsIdeal());
  TValveSettings rangeOnly;
  rangeOnly.Rangeability = 20;  // unused by a linear valve
  EXPECT_TRUE(rangeOnly.IsIdeal());
  // Each pass changes a single field from its default. J = 0.5 with S = 0 breaks the rule that J
  // may not exceed S, yet the valve must still count as not ideal: that answer does not wait for
  // validation.
  for (int field = 0; field < 4; ++field) {
    TValveSettings settings;
    if (field == 0) settings.StictionS = 1;
    if (field == 1) settings.StictionJ = 0.5;
    if (field == 2) settings.Backlash = 1;
    if (field == 3) settings.Characteristic = TCharacteristic::EqualPercentage;
    EXPECT_FALSE(settings.IsIdeal()) << "field " << field;
  }
}

TEST(CharacteristicNames, RoundTripAndAnUnknownNameListsTheKnownOnes) {
  for (const TCharacteristic characteristic :
       {TCharacteristic::Linear, TCharacteristic::EqualPercentage, TCharacteristic::QuickOpening}) {
    // Names must convert back to the value they came from, so a new characteristic needs both
    // directions extended together.
    EXPECT_EQ(CharacteristicFromName(CharacteristicName(characteristic)), characteristic);
  }
  EXPECT_EQ(CharacteristicName(TCharacteristic::EqualPercentage), "igual_porcentaje");
  EXPECT_EQ(CharacteristicLabel(TCharacteristic::QuickOpening), "Apertura rápida");
  // Matching is case-sensitive: the known name is "lineal". An unknown or empty name yields no
  // value instead of falling back to a default.
  EXPECT_FALSE(CharacteristicFromName("Lineal"));
  EXPECT_FALSE(CharacteristicFromName(""));
  EXPECT_EQ(UnknownCharacteristicMessage("parabolica"),
            "Característica de válvula desconocida: «parabolica». Las características son: lineal, "
            "igual_porcentaje, apertura_rapida.");
}

}  // namespace
}  // namespace vasorel
