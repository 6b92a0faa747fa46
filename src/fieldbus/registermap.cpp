/*
 * Converts between the console's values and 16-bit registers: percentages become limited
 * hundredths, and time becomes a millisecond count split over two registers. EncodeInputRegisters
 * builds the whole input block from one state, while HoldingValueAllowed judges client writes
 * without changing them.
 */
#include "fieldbus/registermap.h"

#include <cmath>
#include <cstddef>

namespace vasorel {

std::uint16_t PercentToRegister(double percent) {
  // Written as a negation because every comparison with NaN is false. Further on, 45.678 gives
  // 4568.
  if (!(percent > 0)) return 0;  // also a NaN
  if (percent >= 100) return ModbusFullScale;
  return static_cast<std::uint16_t>(std::lround(percent * 100));
}

double RegisterToPercent(std::uint16_t value) { return value / 100.0; }

std::uint32_t SimulatedMilliseconds(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
  const double ms = std::floor(seconds * 1000 + 0.5);
  // Wrapped while still a double, since converting a value too large for 32 bits is undefined:
  // 4294968 s gives 704.
  return static_cast<std::uint32_t>(std::fmod(ms, 4294967296.0));
}

TInputRegisterBlock EncodeInputRegisters(const TModbusState& state) {
  TInputRegisterBlock block{};
  block[TInputRegisters::Level] = PercentToRegister(state.Level);
  block[TInputRegisters::Setpoint] = PercentToRegister(state.Setpoint);
  block[TInputRegisters::Output] = PercentToRegister(state.Output);
  // Anything but V2 counts as V1, so the index stays within Openings.
  const std::size_t driven = state.DrivenValve == TModbusValve::V2 ? 1 : 0;
  block[TInputRegisters::DrivenOpening] = PercentToRegister(state.Openings[driven]);
  for (std::size_t i = 0; i < state.Openings.size(); ++i) {
    block[TInputRegisters::V1 + i] = PercentToRegister(state.Openings[i]);
  }
  block[TInputRegisters::Mode] = static_cast<std::uint16_t>(state.Mode);
  block[TInputRegisters::DrivenValve] = static_cast<std::uint16_t>(driven);
  const std::uint32_t ms = SimulatedMilliseconds(state.SimulatedSeconds);
  // 70 s is 70000 ms: high word 1, low word 4464.
  block[TInputRegisters::TimeHigh] = static_cast<std::uint16_t>(ms >> 16);
  block[TInputRegisters::TimeLow] = static_cast<std::uint16_t>(ms & 0xFFFF);
  block[TInputRegisters::Watch] = static_cast<std::uint16_t>(state.Watch);
  return block;
}

bool HoldingValueAllowed(std::uint16_t address, std::uint16_t value) {
  switch (address) {
    case THoldingRegisters::Demand:
    case THoldingRegisters::SetpointRequest:
      return value <= ModbusFullScale;
    case THoldingRegisters::ModeRequest:
      return value <= static_cast<std::uint16_t>(TModbusMode::External);
    // Addresses outside the map accept no value.
    default:
      return false;
  }
}

}  // namespace vasorel
