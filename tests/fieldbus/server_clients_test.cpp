// The server as real clients see it: pymodbus and mbpoll read the map at a known state, write the
// demand and the requests, and get the standard exceptions.

#include <gtest/gtest.h>
#include <ifaddrs.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "fieldbus/netclient.h"

namespace vasorel {
namespace {

using namespace std::chrono_literals;
using test::RunProcess;
using test::TRawClient;

// Fixed values that the expected tables below spell out as registers. The time is past 65 536 ms,
// so both of its words are in use: 1068 * 65536 + 7802 = 70 000 250.
TModbusState KnownState() {
  TModbusState state;
  state.Level = 48.7;
  state.Setpoint = 50;
  state.Output = 62.5;
  state.Openings = {62.5, 40, 10, 0};
  state.Mode = TModbusMode::Automatic;
  state.DrivenValve = TModbusValve::V1;
  state.SimulatedSeconds = 70000.25;
  state.Watch = TExternalWatchState::Off;
  return state;
}

// GoogleTest builds a new fixture for each test, so each one has its own server, port and write
// counters starting from zero, and the server goes away with the fixture.
class ModbusServerClients : public ::testing::Test {
 protected:
  void SetUp() override {
    FPort = test::StartOnFreePort(FServer);
    // A port of 0 means the start failed; the fatal assertion in SetUp keeps the test body from
    // running against no server.
    ASSERT_NE(FPort, 0);
    FServer.Publish(KnownState());
  }
  std::string Port() const { return std::to_string(FPort); }
  static std::map<int, long> MbpollValues(const std::string& output) { return test::MbpollValues(output); }

  TModbusServer FServer;
  std::uint16_t FPort = 0;
};

// The script does the talking and prints one line per step; the test then compares that output as
// a whole and looks at what the server recorded.
TEST_F(ModbusServerClients, PymodbusReadsTheMapWritesAndGetsTheStandardExceptions) {
  const auto before = std::chrono::steady_clock::now();
  const auto run = RunProcess({test::Python(), VASOREL_FIELDBUS_SCRIPTS "/map_client.py", Port()}, 20s);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::map<std::string, std::string> lines;
  std::istringstream stream(run.Output);
  for (std::string line; std::getline(stream, line);) {
    // Only the first space splits the line, so a list of registers stays whole as the value. Lines
    // without a space are dropped, and a repeated name keeps its last value.
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) lines[line.substr(0, space)] = line.substr(space + 1);
  }
  const std::map<std::string, std::string> expected = {
      // level, setpoint, output, driven opening, V1..V4, mode, driven valve, time (2 words), watch
      {"input", "4870 5000 6250 6250 6250 4000 1000 0 1 0 1068 7802 0"},
      {"input_unit0", "4870 5000 6250 6250"},
      {"time", "1068 7802"},  // 70 000 250 ms
      {"holding_before", "0 0 0"},
      {"write_demand", "ok"},
      {"write_demand_again", "ok"},
      {"write_requests", "ok"},
      {"holding_after", "4321 7550 2"},
      {"demand_over_100", "exception 3"},
      {"mode_3", "exception 3"},
      {"setpoint_over_100", "exception 3"},
      {"input_past_map", "exception 2"},
      {"holding_past_map", "exception 2"},
      {"coils", "exception 2"},
      {"too_many", "exception 3"},
      {"unit_7", "exception 11"},
      {"holding_last", "4321 7550 2"},  // nothing refused was written, nor limited
  };
  // Comparing the whole map makes a missing or an extra line fail too, not just a wrong value.
  EXPECT_EQ(lines, expected) << run.Output;

  // Both accepted demand writes are counted; the refused one over 100 % changes neither the value
  // nor the count.
  const TModbusDemand demand = FServer.LastDemand();
  EXPECT_EQ(demand.Hundredths, 4321);
  EXPECT_DOUBLE_EQ(demand.Percent(), 43.21);
  EXPECT_EQ(demand.Writes, 2u);
  // The clock was read before the script started, so the write's time must fall between that
  // moment and now.
  EXPECT_GE(demand.At, before);
  EXPECT_LE(demand.At, std::chrono::steady_clock::now());
  const TModbusRequests requests = FServer.LastRequests();
  EXPECT_EQ(requests.Setpoint, 7550);
  EXPECT_EQ(requests.SetpointWrites, 1u);
  EXPECT_EQ(requests.Mode, TModbusMode::External);
  EXPECT_EQ(requests.ModeWrites, 1u);

  const TModbusStatistics stats = FServer.Statistics();
  // One request for each of the 17 lines above, 8 of them answered with an exception. The last
  // error is still that of unit 7, although a good read came after it: an accepted request does
  // not clear it.
  EXPECT_EQ(stats.Requests, 17u);
  EXPECT_EQ(stats.RefusedFrames, 8u);
  EXPECT_NE(stats.LastError.find("la unidad 7 no existe (el servidor es la unidad 1)"), std::string::npos)
      << stats.LastError;
}

TEST_F(ModbusServerClients, MbpollReadsTheMapAndTheTimeAndWritesTheDemand) {
  const std::string mbpoll = "/usr/bin/mbpoll";
  // -0 makes references start at 0 like the register addresses, and -1 polls once, so that mbpoll
  // ends by itself.
  const std::vector<std::string> common = {"-m", "tcp", "-a", "1", "-p", Port(), "-1", "-0"};
  auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {mbpoll};
    argv.insert(argv.end(), common.begin(), common.end());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, 10s);
  };
  auto read = run({"-t", "3", "-r", "0", "-c", "13", "127.0.0.1"});
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  const std::map<int, long> expected = {{0, 4870}, {1, 5000}, {2, 6250}, {3, 6250},  {4, 6250},  {5, 4000}, {6, 1000},
                                        {7, 0},    {8, 1},    {9, 0},    {10, 1068}, {11, 7802}, {12, 0}};
  EXPECT_EQ(MbpollValues(read.Output), expected) << read.Output;

  // The two time words as one 32-bit number, high word first.
  auto time = run({"-t", "3:int", "-B", "-r", "10", "127.0.0.1"});
  ASSERT_EQ(time.ExitCode, 0) << time.Output;
  // Word 10 is the high one: 1068 * 65536 + 7802. In the other word order the number would not
  // match.
  EXPECT_EQ(MbpollValues(time.Output), (std::map<int, long>{{10, 70000250}})) << time.Output;

  // A newer snapshot is what the next read sees.
  TModbusState state = KnownState();
  state.Level = 12.34;
  state.DrivenValve = TModbusValve::V2;
  state.Mode = TModbusMode::External;
  state.Watch = TExternalWatchState::Active;
  FServer.Publish(state);
  auto again = run({"-t", "3", "-r", "0", "-c", "13", "127.0.0.1"});
  ASSERT_EQ(again.ExitCode, 0) << again.Output;
  const auto values = MbpollValues(again.Output);
  EXPECT_EQ(values.at(0), 1234);
  EXPECT_EQ(values.at(3), 4000);  // V2's opening now
  EXPECT_EQ(values.at(8), 2);
  EXPECT_EQ(values.at(9), 1);
  EXPECT_EQ(values.at(12), 2);

  // 10000 is the top of the range and 10001 the first value beyond it, so the two writes test both
  // sides of the limit.
  auto write = run({"-t", "4", "-r", "0", "127.0.0.1", "10000"});
  ASSERT_EQ(write.ExitCode, 0) << write.Output;
  EXPECT_EQ(FServer.LastDemand().Hundredths, 10000);
  EXPECT_EQ(FServer.LastDemand().Writes, 1u);

  auto high = run({"-t", "4", "-r", "0", "127.0.0.1", "10001"});
  EXPECT_NE(high.ExitCode, 0);
  EXPECT_NE(high.Output.find("Illegal data value"), std::string::npos) << high.Output;
  // Register 12 is the last input register, so 13 is the first address outside the map.
  auto outside = run({"-t", "3", "-r", "13", "127.0.0.1"});
  EXPECT_NE(outside.Output.find("Illegal data address"), std::string::npos) << outside.Output;
  EXPECT_EQ(FServer.LastDemand().Hundredths, 10000);
  EXPECT_EQ(FServer.LastDemand().Writes, 1u);
}

// All cases share one connection. ExceptionOf reads each answer to its end, so a case can only
// pass if the answers before it left the stream at a frame boundary and the link open.
TEST_F(ModbusServerClients, UnknownAndTruncatedFunctionsGetExceptionsAndTheLinkStaysUsable) {
  TRawClient client(FPort);
  ASSERT_TRUE(client.Connected());
  // An exception of 0 means a normal answer. The multiple write announces 2 registers and 4 data
  // bytes but carries only 2 bytes; the demand at the end is 0x1388 = 5000.
  const struct {
    const char* what;
    test::TBytes pdu;
    int exception;
  } cases[] = {
      {"device identification", {0x2B, 0x0E, 0x01, 0x00}, 1},
      {"diagnostics", {0x08, 0, 0, 0x12, 0x34}, 1},
      {"mask write", {0x16, 0, 0, 0xFF, 0xFF, 0, 0}, 1},
      {"a lone function code", {0x04}, 3},
      {"a read cut short", {0x04, 0, 0}, 3},
      {"a multiple write whose count lies", {0x10, 0, 0, 0, 2, 4, 0, 1}, 3},
      {"discrete inputs", {0x02, 0, 0, 0, 1}, 2},
      {"the demand", {0x06, 0, 0, 0x13, 0x88}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(test::ExceptionOf(client, 1, c.pdu), c.exception) << c.what;
  EXPECT_EQ(FServer.LastDemand().Hundredths, 5000);
  const auto read = test::ReadRegisters(client, 4, 0, 2);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Registers, (std::vector<std::uint16_t>{4870, 5000}));
}

// Every IPv4 address of this machine but the loopback.
std::vector<std::string> NetworkAddresses() {
  std::vector<std::string> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // An interface can be listed without an address, so the pointer is tested before its family is
    // read.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
    if (!LoopbackAddress(text)) found.emplace_back(text);
  }
  // The texts were copied into strings, so the list can go as a whole.
  freeifaddrs(list);
  return found;
}

TEST(ModbusServerAddress, TheDefaultIsTheLoopbackAndTheNetworkIsAnExplicitChoice) {
  EXPECT_EQ(TModbusOptions{}.Address, "127.0.0.1");
  EXPECT_EQ(TModbusOptions{}.Port, 1502);
  TModbusServer server;
  const std::uint16_t port = test::StartOnFreePort(server);
  ASSERT_NE(port, 0);
  TModbusStatistics stats = server.Statistics();
  EXPECT_EQ(stats.Address, "127.0.0.1:" + std::to_string(port));
  EXPECT_FALSE(stats.ReachableFromNetwork);
  EXPECT_TRUE(TRawClient(port).Connected());
  const std::vector<std::string> others = NetworkAddresses();
  for (const std::string& address : others) {
    EXPECT_FALSE(TRawClient(port, address.c_str()).Connected()) << address;
  }
  // A running server refuses a second start, so it has to stop before it can listen on all
  // addresses.
  server.Stop();

  TModbusOptions everywhere;
  everywhere.Address = "0.0.0.0";
  const std::uint16_t open = test::StartOnFreePort(server, everywhere);
  ASSERT_NE(open, 0);
  stats = server.Statistics();
  EXPECT_EQ(stats.Address, "0.0.0.0:" + std::to_string(open));
  EXPECT_TRUE(stats.ReachableFromNetwork);
  for (const std::string& address : others) {
    EXPECT_TRUE(TRawClient(open, address.c_str()).Connected()) << address;
  }
  // Without other addresses both loops above ran zero times, so the output says that the network
  // part checked nothing here.
  if (others.empty()) std::printf("this machine has no network address besides the loopback\n");
}

TEST(ModbusServerAddress, AStartThatCannotWorkSaysWhyInSpanish) {
  TModbusServer server;
  const std::uint16_t port = test::StartOnFreePort(server);
  ASSERT_NE(port, 0);
  EXPECT_EQ(server.Start({}).Error, "El servidor Modbus ya está en marcha.");

  TModbusServer second;
  TModbusOptions same;
  same.Port = port;
  TModbusStart start = second.Start(same);
  EXPECT_FALSE(start.Ok);
  EXPECT_EQ(start.Error, "El puerto " + std::to_string(port) + " ya está en uso.");
  EXPECT_FALSE(second.Running());

  const struct {
    const char* address;
    const char* error;
  } cases[] = {
      {"", "Falta la dirección: escriba 127.0.0.1 (solo este equipo) o 0.0.0.0 (toda la red)."},
      {"tanque.local",
       "La dirección «tanque.local» no es válida: escriba una dirección IP de este equipo, como 127.0.0.1, o 0.0.0.0 "
       "para toda la red."},
      {"203.0.113.77", "La dirección 203.0.113.77 no es de este equipo."},  // a documentation address
  };
  const std::vector<std::string> mine = NetworkAddresses();
  for (const auto& c : cases) {
    // On a machine that really owns the address the start would succeed, so that case is left out.
    if (std::find(mine.begin(), mine.end(), c.address) != mine.end()) continue;
    TModbusOptions options;
    options.Address = c.address;
    // Port 0 rules out a clash over the port, so the error can only come from the address.
    options.Port = 0;
    start = second.Start(options);
    EXPECT_FALSE(start.Ok) << c.address;
    EXPECT_EQ(start.Error, c.error) << c.address;
  }
  // Root may bind ports below 1024, so the refusal is expected only for other users.
  if (geteuid() != 0) {
    TModbusOptions low;
    low.Port = 502;
    EXPECT_EQ(second.Start(low).Error,
              "El puerto 502 necesita permisos de administrador: use uno a partir de 1024, como 1502.");
  }
  EXPECT_FALSE(second.Running());
}

TEST(ModbusServerAddress, ARestartOnTheSamePortKeepsTheWritesAndTheSnapshot) {
  TModbusServer server;
  const std::uint16_t port = test::StartOnFreePort(server);
  ASSERT_NE(port, 0);
  server.Publish(KnownState());
  {
    TRawClient client(port);
    EXPECT_EQ(test::ExceptionOf(client, 1, test::WriteSinglePdu(0, 2500)), 0);
    // The server closes it at the stop; the port must still be free to bind again at once.
    server.Stop();
    EXPECT_TRUE(client.ClosedByServer(1s));
  }
  EXPECT_FALSE(server.Running());
  EXPECT_FALSE(server.Statistics().Running);
  TModbusOptions same;
  same.Port = port;
  ASSERT_TRUE(server.Start(same).Ok);
  TRawClient client(port);
  const auto holding = test::ReadRegisters(client, 3, 0, 1);
  ASSERT_TRUE(holding);
  // The demand written before the stop is still in the holding register, and its count below is
  // still 1: the restart neither cleared nor repeated the write.
  EXPECT_EQ(holding->Registers, std::vector<std::uint16_t>{2500});
  const auto level = test::ReadRegisters(client, 4, 0, 1);
  ASSERT_TRUE(level);
  EXPECT_EQ(level->Registers, std::vector<std::uint16_t>{4870});
  EXPECT_EQ(server.LastDemand().Writes, 1u);
}

}  // namespace
}  // namespace vasorel
