#include "model/faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/globals.h"
#include "model/valve.h"

namespace vasorel {
namespace {

TFault Fault(TFaultKind kind, double value, double start = 10, double duration = 10) {
  TFault fault;
  fault.Kind = kind;
  fault.Value = value;
  fault.Start = start;
  fault.Duration = duration;
  return fault;
}

// Each transmitter fault over [10 s, 20 s) on a level that rises 1 % a second from 40 %.
TEST(FaultSet, EachTransmitterFaultActsOnlyOverItsWindow) {
  struct TReading {
    double Time, Reading;
  };
  struct TCase {
    TFault Fault;
    std::vector<TReading> Readings;
  };
  for (const TCase& c : {
           TCase{Fault(TFaultKind::Bias, 3), {{5, 45}, {10, 53}, {15, 58}, {19.99, 62.99}, {20, 60}, {30, 70}}},
           TCase{Fault(TFaultKind::Bias, -2.5), {{9.99, 49.99}, {12, 49.5}}},
           TCase{Fault(TFaultKind::Drift, 6), {{5, 45}, {10, 50}, {15, 55.5}, {19, 59.9}, {20, 60}}},
           TCase{Fault(TFaultKind::Frozen, 0), {{5, 45}, {10, 50}, {15, 50}, {19.99, 50}, {20, 60}}},
           TCase{Fault(TFaultKind::Failure, 125), {{5, 45}, {10, 125}, {19.99, 125}, {20, 60}}},
           TCase{Fault(TFaultKind::Failure, 0), {{5, 45}, {15, 0}, {25, 65}}},
       }) {
    SCOPED_TRACE(std::string(FaultKindName(c.Fault.Kind)) + " " + std::to_string(c.Fault.Value));
    ASSERT_TRUE(FaultError(c.Fault).empty());
    TFaultSet faults;
    ASSERT_TRUE(faults.Add(c.Fault));
    faults.Restart(1);
    for (const TReading& reading : c.Readings) {
      const double level = 40 + reading.Time;
      EXPECT_NEAR(faults.Reading(reading.Time, level), reading.Reading, 1e-9) << "at " << reading.Time << " s";
    }
  }
}

TEST(FaultSet, WithoutAnActiveFaultTheReadingIsTheMeasurementBitForBit) {
  TFaultSet faults;
  faults.Add(Fault(TFaultKind::Noise, 5));
  faults.Add(Fault(TFaultKind::Leak, 5));
  faults.Restart(3);
  for (const double measured : {0.0, -0.0, 12.345678901234567, -0.04, 100.05}) {
    EXPECT_EQ(std::signbit(faults.Reading(1, measured)), std::signbit(measured));
    EXPECT_EQ(faults.Reading(1, measured), measured);
  }
}

TEST(FaultSet, FaultsOnTheReadingCombine) {
  TFaultSet faults;
  faults.Add(Fault(TFaultKind::Bias, 2, 0, UntilTheEnd));
  faults.Add(Fault(TFaultKind::Drift, 3, 0, UntilTheEnd));
  faults.Add(Fault(TFaultKind::Frozen, 0, 60, 60));
  faults.Add(Fault(TFaultKind::Failure, 125, 90, 10));
  faults.Add(Fault(TFaultKind::Failure, -25, 95, 2));
  faults.Restart(1);
  EXPECT_DOUBLE_EQ(faults.Reading(30, 50), 50 + 2 + 1.5);
  EXPECT_DOUBLE_EQ(faults.Reading(60, 40), 40 + 2 + 3);  // freezes what it reads now
  EXPECT_DOUBLE_EQ(faults.Reading(80, 10), 45);          // bias and drift are frozen too
  EXPECT_DOUBLE_EQ(faults.Reading(92, 10), 125);         // a failure reads over the frozen value
  EXPECT_DOUBLE_EQ(faults.Reading(96, 10), -25);         // the latest failure to start wins
  EXPECT_DOUBLE_EQ(faults.Reading(98, 10), 125);
  EXPECT_DOUBLE_EQ(faults.Reading(110, 10), 45);          // frozen again until 120 s
  EXPECT_DOUBLE_EQ(faults.Reading(120, 10), 10 + 2 + 6);  // thawed
}

TEST(FaultSet, AFrozenReadingIsTakenAfreshOnEachRun) {
  TFaultSet faults;
  faults.Add(Fault(TFaultKind::Frozen, 0, 10, UntilTheEnd));
  faults.Restart(1);
  EXPECT_EQ(faults.Reading(10, 30), 30);
  EXPECT_EQ(faults.Reading(11, 35), 30);
  faults.Restart(1);
  EXPECT_EQ(faults.Reading(12, 70), 70);
  EXPECT_EQ(faults.Reading(13, 75), 70);
}

TEST(FaultSet, ANoiseBurstSpreadsTheReadingAndLeavesThePlantsNoiseAlone) {
  RandSeed(7);
  const double plantsNext = Random();
  RandSeed(7);
  TFaultSet faults;
  faults.Add(Fault(TFaultKind::Noise, 2, 10, 50));
  faults.Add(Fault(TFaultKind::Noise, 1, 10, 50));  // amplitudes add: 3 points from peak to peak
  faults.Restart(42);
  double low = 100, high = 0, sum = 0;
  const int cycles = 5000;
  for (int i = 0; i < cycles; ++i) {
    const double reading = faults.Reading(10 + i * 0.01, 50);
    low = std::min(low, reading);
    high = std::max(high, reading);
    sum += reading;
  }
  EXPECT_GE(low, 48.5);
  EXPECT_LT(high, 51.5);
  EXPECT_GT(high - low, 2.9);
  EXPECT_NEAR(sum / cycles, 50, 0.05);
  EXPECT_EQ(faults.Reading(60, 50), 50);
  EXPECT_EQ(Random(), plantsNext);

  // The same seed, the same burst.
  TFaultSet again = faults;
  faults.Restart(5);
  again.Restart(5);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(faults.Reading(20, 50), again.Reading(20, 50));
}

TEST(FaultSet, ALeakDrainsAsTheRootOfTheLevel) {
  TFaultSet faults;
  faults.Add(Fault(TFaultKind::Leak, 10));
  struct TCase {
    double Time, Level, Leak;
  };
  for (const TCase& c : {TCase{5, 100, 0}, TCase{10, 100, 10}, TCase{15, 25, 5}, TCase{15, 50, 10 * std::sqrt(0.5)},
                         TCase{15, 0, 0}, TCase{15, -1, 0}, TCase{15, 130, 10}, TCase{20, 100, 0}}) {
    EXPECT_NEAR(faults.LeakPercent(c.Time, c.Level), c.Leak, 1e-12) << c.Time << " s, level " << c.Level;
  }
  faults.Add(Fault(TFaultKind::Leak, 4, 12, 10));
  EXPECT_NEAR(faults.LeakPercent(15, 25), 7, 1e-12);
  EXPECT_NEAR(faults.LeakPercent(21, 25), 2, 1e-12);
}

TEST(FaultSet, ABlockedOutletCapsV2AtTheLowestActiveBlockage) {
  TFaultSet faults;
  EXPECT_EQ(faults.OutletCap(0), NoFlowCap);
  faults.Add(Fault(TFaultKind::OutletBlock, 30));
  faults.Add(Fault(TFaultKind::OutletBlock, 20, 15, 100));
  EXPECT_EQ(faults.OutletCap(9.99), NoFlowCap);
  EXPECT_EQ(faults.OutletCap(12), 30);
  EXPECT_EQ(faults.OutletCap(16), 20);
  EXPECT_EQ(faults.OutletCap(50), 20);
  EXPECT_TRUE(faults.AnyActive(TFaultKind::OutletBlock, 50));
  EXPECT_FALSE(faults.AnyActive(TFaultKind::Leak, 50));
}

TEST(FaultSet, EndingAFaultKeepsItsRecordAndAFullSetRefusesMore) {
  TFaultSet faults;
  faults.Add(Fault(TFaultKind::Bias, 1, 10, UntilTheEnd));
  faults.Add(Fault(TFaultKind::Bias, 2, 100, UntilTheEnd));
  faults.Add(Fault(TFaultKind::Bias, 4, 0, 5));
  EXPECT_TRUE(faults.End(0, 25));  // running: ends now, kept for the results
  EXPECT_EQ(faults[0].Duration, 15);
  EXPECT_TRUE(faults.End(2, 25));  // over already: unchanged
  EXPECT_EQ(faults[2].Duration, 5);
  EXPECT_TRUE(faults.End(1, 25));  // not started: gone
  ASSERT_EQ(faults.Size(), 2u);
  EXPECT_EQ(faults[1].Value, 4);
  EXPECT_FALSE(faults.End(2, 25));
  EXPECT_FALSE(faults.Remove(2));
  EXPECT_EQ(faults.Reading(24.99, 50), 51);
  EXPECT_EQ(faults.Reading(25, 50), 50);

  for (std::size_t i = faults.Size(); i < TFaultSet::Capacity; ++i) EXPECT_TRUE(faults.Add(Fault(TFaultKind::Leak, 1)));
  EXPECT_FALSE(faults.Add(Fault(TFaultKind::Leak, 1)));
  EXPECT_EQ(faults.Size(), TFaultSet::Capacity);
  faults.Clear();
  EXPECT_EQ(faults.Size(), 0u);
  EXPECT_EQ(faults.LeakPercent(15, 100), 0);
}

TEST(FaultValidation, AcceptsTheRangesAndExplainsEachRefusalInSpanish) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    TFault Fault;
    const char* Message;  // its beginning; empty: accepted
  };
  for (const TCase& c : {
           TCase{Fault(TFaultKind::Bias, -100, 0, UntilTheEnd), ""},
           TCase{Fault(TFaultKind::Bias, 100.5), "El sesgo"},
           TCase{Fault(TFaultKind::Bias, nan), "El sesgo"},
           TCase{Fault(TFaultKind::Drift, -100), ""},
           TCase{Fault(TFaultKind::Drift, 101), "La deriva"},
           TCase{Fault(TFaultKind::Frozen, nan), ""},
           TCase{Fault(TFaultKind::Noise, 0), ""},
           TCase{Fault(TFaultKind::Noise, -1), "La amplitud de la ráfaga"},
           TCase{Fault(TFaultKind::Failure, -25), ""},
           TCase{Fault(TFaultKind::Failure, 125), ""},
           TCase{Fault(TFaultKind::Failure, 126), "La lectura del transmisor en fallo"},
           TCase{Fault(TFaultKind::Leak, 100), ""},
           TCase{Fault(TFaultKind::Leak, -0.1), "La fuga"},
           TCase{Fault(TFaultKind::OutletBlock, 0), ""},
           TCase{Fault(TFaultKind::OutletBlock, 100.1), "La apertura que deja el bloqueo"},
           TCase{Fault(TFaultKind::Bias, 1, -1), "El inicio de la falla"},
           TCase{Fault(TFaultKind::Bias, 1, nan), "El inicio de la falla"},
           TCase{Fault(TFaultKind::Bias, 1, UntilTheEnd), "El inicio de la falla"},
           TCase{Fault(TFaultKind::Bias, 1, 0, 0), "La duración de la falla"},
           TCase{Fault(TFaultKind::Bias, 1, 0, -5), "La duración de la falla"},
           TCase{Fault(TFaultKind::Bias, 1, 0, nan), "La duración de la falla"},
           TCase{Fault(static_cast<TFaultKind>(99), 1), "Tipo de falla desconocido"},
       }) {
    const std::string message = FaultError(c.Fault);
    SCOPED_TRACE(message);
    if (*c.Message == 0) {
      EXPECT_TRUE(message.empty());
    } else {
      EXPECT_EQ(message.rfind(c.Message, 0), 0u);
    }
  }
}

TEST(FaultNames, RoundTripAndAnUnknownNameListsTheKnownOnes) {
  for (int i = 0; i < static_cast<int>(FaultKindCount); ++i) {
    const auto kind = static_cast<TFaultKind>(i);
    EXPECT_EQ(FaultKindFromName(FaultKindName(kind)), kind);
    EXPECT_FALSE(FaultKindLabel(kind).empty());
    EXPECT_EQ(FaultValueUnit(kind).empty(), !FaultTakesValue(kind));
  }
  EXPECT_EQ(FaultKindName(TFaultKind::OutletBlock), "bloqueo_salida");
  EXPECT_EQ(FaultKindLabel(TFaultKind::Noise), "Ráfaga de ruido");
  EXPECT_FALSE(FaultKindFromName("Sesgo"));
  EXPECT_EQ(UnknownFaultKindMessage("rotura"),
            "Tipo de falla desconocido: «rotura». Los tipos son: sesgo, deriva, congelada, ruido, fallo_transmisor, "
            "fuga, bloqueo_salida.");
}

}  // namespace
}  // namespace vasorel
