#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fieldbus/registermap.h"

namespace vasorel {

// Modbus TCP framing and the checks of one request against the fixed map, without sockets: the
// server runs every frame through these before libmodbus builds the answer, so libmodbus only
// ever sees a request that is whole, consistent and within the map.

inline constexpr std::size_t MbapHeaderLength = 7;  // transaction, protocol, length, unit
inline constexpr std::size_t MaxAduLength = 260;    // MBAP header plus the largest PDU (253)

enum class TFrameStatus {
  NeedMore,  // not all of the frame has arrived
  Complete,  // a whole frame of Length bytes lies at the start of the buffer
  Broken,    // not Modbus TCP (protocol id not 0, or a length no frame can have): close the link
};
struct TFrameHeader {
  TFrameStatus Status = TFrameStatus::NeedMore;
  std::size_t Length = 0;  // of the whole ADU, header included
  std::string Reason;      // why it is broken, Spanish
};
TFrameHeader ReadFrameHeader(const std::uint8_t* data, std::size_t available);

enum class TModbusException : std::uint8_t {
  None = 0,
  IllegalFunction = 1,
  IllegalDataAddress = 2,
  IllegalDataValue = 3,
  GatewayTargetFailed = 0x0B,  // a unit this server is not
};

// The units this server answers: 1, and 0 and 255, which Modbus TCP clients send to a device
// addressed by its IP (pymodbus' default is 0).
bool ServedUnit(std::uint8_t unit);

struct TRequestCheck {
  TModbusException Exception = TModbusException::None;
  std::uint8_t Function = 0;
  std::uint16_t Address = 0;
  std::uint16_t Quantity = 0;
  // A write's values, by holding address, when Exception is None.
  std::array<std::uint16_t, THoldingRegisters::Count> Values{};
  std::string Reason;  // why it was refused, Spanish, for the window's last error
  bool Writes() const;
};
// pdu: function code and data (the ADU after the unit id).
TRequestCheck CheckRequest(std::uint8_t unit, const std::uint8_t* pdu, std::size_t length);

}  // namespace vasorel
