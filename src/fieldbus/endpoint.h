#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vasorel {

inline constexpr const char* DefaultModbusAddress = "127.0.0.1";
inline constexpr std::uint16_t DefaultModbusPort = 1502;

// Where the server listens, as a person writes it: "[DIRECCIÓN:]PUERTO", for instance "1502",
// "0.0.0.0:1502", "192.168.1.20:1502" or "[::1]:1502". Without an address it is the loopback;
// every other interface is an explicit choice.
struct TModbusEndpoint {
  bool Ok = false;
  std::string Address = DefaultModbusAddress;
  std::uint16_t Port = DefaultModbusPort;
  std::string Error;  // Spanish, when not Ok
};
TModbusEndpoint ParseModbusEndpoint(std::string_view text);

// The program's option "--modbus [DIRECCIÓN:]PUERTO" (or "--modbus=[DIRECCIÓN:]PUERTO"), taken out
// of the program's arguments (args[0] is the program), so the others keep their places. The word
// after --modbus is always its value. Not Given: the option is not there.
struct TModbusOption {
  bool Given = false;
  TModbusEndpoint Endpoint;  // not Ok, with its Spanish error, when the value is missing or wrong
};
TModbusOption TakeModbusOption(std::vector<std::string>& args);

// A numeric IPv4 or IPv6 address, or "localhost" (the IPv4 loopback); "" is not one.
bool ValidListenAddress(std::string_view address);
// "localhost" becomes "127.0.0.1"; anything else is kept.
std::string NormalListenAddress(std::string_view address);
// 127.0.0.0/8, ::1 and the IPv4 loopback mapped into IPv6: only this machine reaches it.
bool LoopbackAddress(std::string_view address);

// The message for an address that is not valid, Spanish.
std::string InvalidAddressMessage(std::string_view address);

}  // namespace vasorel
