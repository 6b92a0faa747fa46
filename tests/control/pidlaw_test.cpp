#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "control/controlloop.h"
#include "model/plant.h"
#include "support/plantrun.h"

namespace vasorel::test {
namespace {

// A run through everything the law meets: setpoint steps, loads, a noisy and late transmitter,
// tuning applies (each forgetting the previous error), a P-only stretch that winds the integral up,
// the outlet as actuator, manual and back, a PID reset and the gravity outlet. Returns a hash of
// the exact bits of what every step computed.
std::uint64_t WholeRunHash() {
  PlantRun run(7, 50);
  TControlLoop& loop = *run.loop;
  std::uint64_t hash = 14695981039346656037ull;
  const auto record = [&] {
    const TControllerState state = loop.Controller();
    HashBits(hash, state.OuVal);
    HashBits(hash, state.ErrInt);
    HashBits(hash, state.ErrDer);
    HashBits(hash, state.ErrTotal);
    HashBits(hash, loop.LastSnapshot().Tank.PercLoad);
  };
  loop.SetDemand(TValveId::V2, 30);
  loop.SetNoise(5);
  loop.SetTransportDelay(0.5);
  loop.ApplyTuning({40, 8, 8, 5000, 200});
  loop.SetDrivenValve(true);
  loop.SetAutomatic(true);
  run.Run(20, record);
  loop.SetSetpoint(60);
  run.Run(20, record);
  loop.SetDemand(TValveId::V3, 20);
  run.Run(15, record);
  loop.ApplyTuning({9.408, 4.704, 4.704, 2000, 500});
  loop.SetSetpoint(45);
  run.Run(20, record);
  loop.SetDemand(TValveId::V3, 0);
  loop.SetDemand(TValveId::V4, 15);
  run.Run(15, record);
  loop.ApplyTuning({10, 0, 0, 0, 0});
  loop.SetSetpoint(70);
  run.Run(20, record);
  loop.ApplyTuning({9.408, 4.704, 4.704, 2000, 500});
  run.Run(20, record);
  loop.SetDemand(TValveId::V1, 40);
  loop.SetDrivenValve(false);
  run.Run(25, record);
  loop.SetAutomatic(false);
  loop.SetDemand(TValveId::V2, 60);
  run.Run(5, record);
  loop.ResetPid();
  loop.SetAutomatic(true);
  run.Run(20, record);
  TPlant gravity = DefaultPlant;
  gravity.GravityDischarge = true;
  loop.SetPlant(gravity);
  loop.SetSetpoint(40);
  run.Run(30, record);
  return hash;
}

// Today's law, recorded from the program before the law had any options.
constexpr std::uint64_t WholeRunHashOfTheLaw = 8346960649957327452ull;

TEST(PidLawDefaultsTest, AWholeRunComputesExactlyWhatTheLawComputedBeforeItsOptions) {
  const std::uint64_t hash = WholeRunHash();
  std::printf("whole run hash %llu\n", static_cast<unsigned long long>(hash));
  EXPECT_EQ(hash, WholeRunHashOfTheLaw);
}

}  // namespace
}  // namespace vasorel::test
