/*
 * Turns the text a person writes for the Modbus server into an address and a port, or into a
 * Spanish error. TakeModbusOption finds the option and passes its value to ParseModbusEndpoint,
 * which splits it, checks the address before the port and stops at the first failure. The address
 * functions share NormalListenAddress, so "localhost" means the same to the checks and in the
 * result. No host name is looked up.
 */
#include "fieldbus/endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace vasorel {

namespace {

// The five-digit cap keeps the conversion from overflowing, and the digit loop refuses signs and
// spaces, so the result of from_chars needs no test. "01502" gives 1502; "0" and "70000" fail the
// range. On failure port is left as it was.
bool ParsePort(std::string_view text, std::uint16_t& port) {
  unsigned value = 0;
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < 1 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

std::string PortMessage(std::string_view text) {
  return "El puerto «" + std::string(text) + "» no es un número entre 1 y 65535.";
}

}  // namespace

bool ValidListenAddress(std::string_view address) {
  // The copy also supplies the terminating null that inet_pton needs and a string_view does not
  // promise.
  const std::string text = NormalListenAddress(address);
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

std::string NormalListenAddress(std::string_view address) {
  if (address == "localhost") return DefaultModbusAddress;
  return std::string(address);
}

bool LoopbackAddress(std::string_view address) {
  const std::string text = NormalListenAddress(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  // A mapped address keeps its IPv4 octets in bytes 12 to 15, so byte 12 is the first octet.
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string InvalidAddressMessage(std::string_view address) {
  if (address.empty()) {
    return "Falta la dirección: escriba 127.0.0.1 (solo este equipo) o 0.0.0.0 (toda la red).";
  }
  return "La dirección «" + std::string(address) +
         "» no es válida: escriba una dirección IP de este equipo, como 127.0.0.1, o 0.0.0.0 para toda la red.";
}

TModbusEndpoint ParseModbusEndpoint(std::string_view text) {
  TModbusEndpoint endpoint;
  if (text.empty()) {
    endpoint.Error = "Falta el puerto: escriba por ejemplo 1502 o 127.0.0.1:1502.";
    return endpoint;
  }
  std::string_view address;
  std::string_view port = text;
  bool hasAddress = false;
  if (text.front() == '[') {
    // For "[::1]:1502" close is 4, the address is the 3 characters from 1 and the port starts at
    // 6. "[::1]" alone is refused for lack of a port.
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      endpoint.Error = "Escriba una dirección IPv6 entre corchetes y después el puerto, por ejemplo [::1]:1502.";
      return endpoint;
    }
    address = text.substr(1, close - 1);
    port = text.substr(close + 2);
    hasAddress = true;
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    // With several colons and no brackets, as in "::1:1502", nothing tells where the address ends.
    if (text.find(':') != colon) {
      endpoint.Error = "Escriba una dirección IPv6 entre corchetes y después el puerto, por ejemplo [::1]:1502.";
      return endpoint;
    }
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
    hasAddress = true;
  }
  // hasAddress tells ":1502", whose empty address is an error, from "1502", which keeps the
  // default address.
  if (hasAddress && !ValidListenAddress(address)) {
    endpoint.Error = InvalidAddressMessage(address);
    return endpoint;
  }
  if (!ParsePort(port, endpoint.Port)) {
    endpoint.Error = PortMessage(port);
    return endpoint;
  }
  if (hasAddress) endpoint.Address = NormalListenAddress(address);
  endpoint.Ok = true;
  return endpoint;
}

// Takes the first occurrence only; a second one stays in args.
TModbusOption TakeModbusOption(std::vector<std::string>& args) {
  TModbusOption option;
  static constexpr std::string_view Name = "--modbus";
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == Name) {
      option.Given = true;
      if (i + 1 < args.size()) {
        option.Endpoint = ParseModbusEndpoint(args[i + 1]);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + 2));
      } else {
        option.Endpoint = ParseModbusEndpoint("");
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return option;
    }
    if (arg.starts_with(Name) && arg.size() > Name.size() && arg[Name.size()] == '=') {
      option.Given = true;
      // Parse before erasing: arg is a view into args[i], which the erase changes.
      option.Endpoint = ParseModbusEndpoint(arg.substr(Name.size() + 1));
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      return option;
    }
  }
  return option;
}

}  // namespace vasorel
