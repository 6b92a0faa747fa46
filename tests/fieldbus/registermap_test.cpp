/*
 * Checks the register encoding through plain function calls, with no server or socket.
 * Percentages, simulated time, a whole state and candidate writes go in, and the exact register
 * values or verdicts must come out, so a change of scale, order or range shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fieldbus/registermap.h"

namespace vasorel {
namespace {

TEST(RegisterMap, PercentsTravelInHundredthsRoundedAndLimited) {
  // Two decimals survive: 99.996 becomes 9999.6 and rounds to 10000, while 0.004 becomes 0.4 and
  // rounds to 0.
  const struct {
    double percent;
    std::uint16_t value;
  } cases[] = {{0, 0}, {12.34, 1234}, {12.345, 1235}, {0.004, 0}, {99.996, 10000}, {100, 10000}, {150, 10000}, {-3, 0}};
  for (const auto& c : cases) EXPECT_EQ(PercentToRegister(c.percent), c.value) << c.percent;
  EXPECT_EQ(PercentToRegister(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(RegisterToPercent(6789), 67.89);
}

TEST(RegisterMap, SimulatedTimeInMillisecondsWrapsAt32Bits) {
  EXPECT_EQ(SimulatedMilliseconds(0), 0u);
  EXPECT_EQ(SimulatedMilliseconds(12.3456), 12346u);
  // 4294967.296 s is exactly 2^32 ms, so only the extra 1.5 s remains.
  EXPECT_EQ(SimulatedMilliseconds(4294967.296 + 1.5), 1500u);
  EXPECT_EQ(SimulatedMilliseconds(-1), 0u);
  EXPECT_EQ(SimulatedMilliseconds(INFINITY), 0u);
}

TEST(RegisterMap, InputRegistersOfAKnownState) {
  TModbusState state;
  state.Level = 48.7;
  state.Setpoint = 50;
  state.Output = 62.5;
  state.Openings = {10, 62.51, 30, 0};
  state.Mode = TModbusMode::External;
  state.DrivenValve = TModbusValve::V2;
  state.SimulatedSeconds = 70000.25;  // 70 000 250 ms = 0x042C'1E7A
  state.Watch = TExternalWatchState::Holding;
  const TInputRegisterBlock block = EncodeInputRegisters(state);
  // The fourth value repeats the driven valve's opening, here V2's 6251.
  const TInputRegisterBlock expected = {4870, 5000, 6250, 6251, 1000, 6251, 3000, 0, 2, 1, 0x042C, 0x1E7A, 3};
  EXPECT_EQ(block, expected);
  state.DrivenValve = TModbusValve::V1;
  EXPECT_EQ(EncodeInputRegisters(state)[TInputRegisters::DrivenOpening], 1000);
}

TEST(RegisterMap, HoldingRegistersTakeOnlyTheirRanges) {
  const struct {
    std::uint16_t address, value;
    bool allowed;
  } cases[] = {{0, 0, true},      {0, 10000, true}, {0, 10001, false}, {0, 65535, false}, {1, 10000, true},
               {1, 10001, false}, {2, 0, true},     {2, 2, true},      {2, 3, false},     {3, 0, false}};
  // Address 3 lies past the map, so even 0 is refused there.
  for (const auto& c : cases) {
    EXPECT_EQ(HoldingValueAllowed(c.address, c.value), c.allowed) << c.address << " " << c.value;
  }
}

}  // namespace
}  // namespace vasorel
