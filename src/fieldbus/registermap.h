#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "control/controlmode.h"

namespace vasorel {

// What the console hands the Modbus server each refresh, in its own units. The server turns it
// into the input registers; it knows nothing of the loop.
enum class TModbusMode : std::uint16_t { Manual = 0, Automatic = 1, External = 2 };
enum class TModbusValve : std::uint16_t { V1 = 0, V2 = 1 };

struct TModbusState {
  double Level = 0;                  // measured level, %
  double Setpoint = 0;               // the setpoint the controller sees, %
  double Output = 0;                 // the controller's output (in «Control externo», the demand applied), %
  std::array<double, 4> Openings{};  // V1..V4 actual openings, %
  TModbusMode Mode = TModbusMode::Manual;
  TModbusValve DrivenValve = TModbusValve::V1;
  double SimulatedSeconds = 0;  // the run's own time
  TExternalWatchState Watch = TExternalWatchState::Off;
};

// The fixed register map (the README's table). Addresses are PDU addresses, from 0.
struct TInputRegisters {
  static constexpr std::uint16_t Level = 0;
  static constexpr std::uint16_t Setpoint = 1;
  static constexpr std::uint16_t Output = 2;
  static constexpr std::uint16_t DrivenOpening = 3;
  static constexpr std::uint16_t V1 = 4;  // V2, V3, V4 follow
  static constexpr std::uint16_t Mode = 8;
  static constexpr std::uint16_t DrivenValve = 9;
  static constexpr std::uint16_t TimeHigh = 10;  // simulated time in ms, high word first
  static constexpr std::uint16_t TimeLow = 11;
  static constexpr std::uint16_t Watch = 12;
  static constexpr std::uint16_t Count = 13;
};
struct THoldingRegisters {
  static constexpr std::uint16_t Demand = 0;           // the driven valve's demand, 0..10000
  static constexpr std::uint16_t SetpointRequest = 1;  // a setpoint asked for, 0..10000
  static constexpr std::uint16_t ModeRequest = 2;      // a mode asked for, 0..2 (TModbusMode)
  static constexpr std::uint16_t Count = 3;
};

// A percentage travels in hundredths: 0..10000.
inline constexpr std::uint16_t ModbusFullScale = 10000;

// Rounded to the nearest hundredth and limited to 0..100 % (a NaN reads as 0): what a published
// value becomes. Client writes are never limited; they are checked (HoldingValueAllowed).
std::uint16_t PercentToRegister(double percent);
double RegisterToPercent(std::uint16_t value);
// Milliseconds of simulated time, modulo 2^32 (it wraps after 49.7 days).
std::uint32_t SimulatedMilliseconds(double seconds);

using TInputRegisterBlock = std::array<std::uint16_t, TInputRegisters::Count>;
TInputRegisterBlock EncodeInputRegisters(const TModbusState& state);

// Whether a client may write value into the holding register at address.
bool HoldingValueAllowed(std::uint16_t address, std::uint16_t value);

// The newest write of holding register 0. Writes counts every accepted write since the server was
// made (a write of the same value counts too); At is when the server took it (steady clock).
struct TModbusDemand {
  std::uint16_t Hundredths = 0;
  std::uint64_t Writes = 0;
  std::chrono::steady_clock::time_point At{};
  double Percent() const { return RegisterToPercent(Hundredths); }
};

// Requests a client made of the console through holding registers 1 and 2. The console honours
// a request or not; a new one shows as a changed counter.
struct TModbusRequests {
  std::uint16_t Setpoint = 0;  // hundredths of a percent
  std::uint64_t SetpointWrites = 0;
  TModbusMode Mode = TModbusMode::Manual;
  std::uint64_t ModeWrites = 0;
  double SetpointPercent() const { return RegisterToPercent(Setpoint); }
};

}  // namespace vasorel
