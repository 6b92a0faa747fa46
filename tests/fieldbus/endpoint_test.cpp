/*
 * Checks how typed text becomes an address and port to listen on, which addresses count as
 * loopback, and how the option carrying such text is lifted out of the program's arguments.
 * Refusals come back as Ok false with a Spanish message, not as exceptions, and TakeModbusOption
 * reports through the same endpoint type. The cases sit in tables, and each check prints its row's
 * input on failure.
 */
#include <gtest/gtest.h>

#include "fieldbus/endpoint.h"

namespace vasorel {
namespace {

TEST(ModbusEndpoint, AddressAndPortAsAPersonWritesThem) {
  const struct {
    const char* text;
    const char* address;
    std::uint16_t port;
  } cases[] = {
      {"1502", "127.0.0.1", 1502},           {"5020", "127.0.0.1", 5020},
      {"0.0.0.0:1502", "0.0.0.0", 1502},     {"192.168.1.20:502", "192.168.1.20", 502},
      {"localhost:1502", "127.0.0.1", 1502}, {"[::1]:1502", "::1", 1502},
      {"[::]:65535", "::", 65535},           {"127.0.0.1:1", "127.0.0.1", 1},
  };
  for (const auto& c : cases) {
    const TModbusEndpoint endpoint = ParseModbusEndpoint(c.text);
    EXPECT_TRUE(endpoint.Ok) << c.text << ": " << endpoint.Error;
    EXPECT_EQ(endpoint.Address, c.address) << c.text;
    EXPECT_EQ(endpoint.Port, c.port) << c.text;
  }
}

// Messages are compared whole, so changing their wording means changing this table. Empty text is
// a missing port, while a colon with nothing after it is an invalid port, quoted as «». An IPv6
// address without brackets is refused because its own colons cannot be told from the one before
// the port.
TEST(ModbusEndpoint, RefusesWhatIsNotAnEndpointWithAClearMessage) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "Falta el puerto: escriba por ejemplo 1502 o 127.0.0.1:1502."},
      {"0", "El puerto «0» no es un número entre 1 y 65535."},
      {"65536", "El puerto «65536» no es un número entre 1 y 65535."},
      {"15o2", "El puerto «15o2» no es un número entre 1 y 65535."},
      {"-1502", "El puerto «-1502» no es un número entre 1 y 65535."},
      {"127.0.0.1:", "El puerto «» no es un número entre 1 y 65535."},
      {":1502", "Falta la dirección: escriba 127.0.0.1 (solo este equipo) o 0.0.0.0 (toda la red)."},
      {"tanque:1502",
       "La dirección «tanque» no es válida: escriba una dirección IP de este equipo, como 127.0.0.1, o 0.0.0.0 para "
       "toda la red."},
      {"300.1.1.1:1502",
       "La dirección «300.1.1.1» no es válida: escriba una dirección IP de este equipo, como 127.0.0.1, o 0.0.0.0 para "
       "toda la red."},
      {"::1:1502", "Escriba una dirección IPv6 entre corchetes y después el puerto, por ejemplo [::1]:1502."},
      {"[::1]", "Escriba una dirección IPv6 entre corchetes y después el puerto, por ejemplo [::1]:1502."},
      {"[::1]1502", "Escriba una dirección IPv6 entre corchetes y después el puerto, por ejemplo [::1]:1502."},
  };
  for (const auto& c : cases) {
    const TModbusEndpoint endpoint = ParseModbusEndpoint(c.text);
    EXPECT_FALSE(endpoint.Ok) << c.text;
    EXPECT_EQ(endpoint.Error, c.error) << c.text;
  }
}

TEST(ModbusEndpoint, OnlyTheLoopbackIsKeptFromTheNetwork) {
  const struct {
    const char* address;
    bool loopback;
  } cases[] = {{"127.0.0.1", true}, {"127.8.9.10", true},       {"localhost", true},
               {"::1", true},       {"::ffff:127.0.0.1", true}, {"0.0.0.0", false},
               {"::", false},       {"192.168.1.20", false},    {"", false}};
  for (const auto& c : cases) EXPECT_EQ(LoopbackAddress(c.address), c.loopback) << c.address;
}

TEST(ModbusOption, IsTakenOutOfTheProgramsArgumentsWithItsValue) {
  using TArgs = std::vector<std::string>;
  // The last field is what must remain in the arguments after the call. The address and port are
  // compared only in rows where ok is true.
  const struct {
    TArgs args;
    bool given;
    bool ok;
    const char* address;
    std::uint16_t port;
    TArgs rest;
  } cases[] = {
      {{"vasorel"}, false, false, "127.0.0.1", 1502, {"vasorel"}},
      {{"vasorel", "a.toml"}, false, false, "127.0.0.1", 1502, {"vasorel", "a.toml"}},
      {{"vasorel", "--modbus", "1600"}, true, true, "127.0.0.1", 1600, {"vasorel"}},
      {{"vasorel", "--modbus", "0.0.0.0:1502", "a.toml"}, true, true, "0.0.0.0", 1502, {"vasorel", "a.toml"}},
      {{"vasorel", "a.csv", "--modbus=[::1]:1700"}, true, true, "::1", 1700, {"vasorel", "a.csv"}},
      {{"vasorel", "--modbus"}, true, false, "127.0.0.1", 1502, {"vasorel"}},
      {{"vasorel", "--modbus", "a.toml"}, true, false, "127.0.0.1", 1502, {"vasorel"}},
      {{"vasorel", "--modbus="}, true, false, "127.0.0.1", 1502, {"vasorel"}},
      {{"vasorel", "--modbusx", "1502"}, false, false, "127.0.0.1", 1502, {"vasorel", "--modbusx", "1502"}},
  };
  for (const auto& c : cases) {
    // TakeModbusOption edits the list it is given, so it works on a copy and the row stays intact
    // for the trace.
    TArgs args = c.args;
    const TModbusOption option = TakeModbusOption(args);
    const std::string trace = ::testing::PrintToString(c.args);
    EXPECT_EQ(option.Given, c.given) << trace;
    EXPECT_EQ(option.Endpoint.Ok, c.ok) << trace;
    // An error is present exactly when the option was given and its value refused; when it was not
    // given, Ok is false too but the text stays empty.
    EXPECT_EQ(option.Endpoint.Ok || !c.given, option.Endpoint.Error.empty()) << trace;
    if (c.ok) {
      EXPECT_EQ(option.Endpoint.Address, c.address) << trace;
      EXPECT_EQ(option.Endpoint.Port, c.port) << trace;
    }
    // A refused value is still consumed: after --modbus, a.toml is taken as the endpoint and does
    // not stay behind as a file to open. An argument that merely begins like the option,
    // --modbusx, is left alone with its value.
    EXPECT_EQ(args, c.rest) << trace;
  }
}

}  // namespace
}  // namespace vasorel
