// Nothing a client sends stops the server or delays the others: random frames, garbage, abrupt
// disconnects, half frames, silence, answers never read, one client too many.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "fieldbus/modbusframe.h"
#include "fieldbus/netclient.h"

namespace vasorel {
namespace {

using namespace std::chrono_literals;
using test::TBytes;
using test::TRawClient;

// In hundredths of a percent, as the register carries it: the state gets 33.33 and a read must
// return 3333.
constexpr std::uint16_t KnownLevel = 3333;

void PublishKnown(TModbusServer& server) {
  TModbusState state;
  state.Level = KnownLevel / 100.0;
  state.Setpoint = 50;
  server.Publish(state);
}

// A good client's read of the level, answered within limit.
::testing::AssertionResult Answered(TRawClient& client, std::chrono::milliseconds limit = 2000ms) {
  // The limit applies to each of the two receives in ReadRegisters, header and data, so a slow
  // answer may take up to twice as long.
  const auto answer = test::ReadRegisters(client, 4, 0, 2, 1, limit);
  if (!answer) return ::testing::AssertionFailure() << "no answer within " << limit.count() << " ms";
  // An exception answer has no registers, so it also ends up here as a wrong answer.
  if (answer->Registers != std::vector<std::uint16_t>{KnownLevel, 5000}) {
    return ::testing::AssertionFailure() << "a wrong answer";
  }
  return ::testing::AssertionSuccess();
}

// The answer to one frame: its function byte and, for an exception, its code; nullopt when none
// of the right shape came back.
struct TAnswer {
  std::uint8_t Function = 0;
  std::uint8_t Exception = 0;
};
// Reads exactly one answer: first the 7-byte header, then as many bytes as its length field
// promises. That leaves the stream at the start of the next answer, which later calls on the same
// client depend on.
std::optional<TAnswer> Answer(TRawClient& client, std::uint16_t transaction, std::uint8_t unit) {
  const TBytes head = client.Receive(7, 2000ms);
  if (head.size() != 7 || (head[0] << 8 | head[1]) != transaction || head[2] != 0 || head[3] != 0 || head[6] != unit) {
    return std::nullopt;
  }
  const std::size_t length = static_cast<std::size_t>(head[4] << 8 | head[5]);
  // The length counts the unit byte plus the PDU, so 2 is a lone function byte and 254 the longest
  // PDU of 253 bytes.
  if (length < 2 || length > 254) return std::nullopt;
  const TBytes pdu = client.Receive(length - 1, 2000ms);
  if (pdu.size() != length - 1) return std::nullopt;
  TAnswer answer{pdu[0], 0};
  if (pdu[0] & 0x80) {
    if (pdu.size() != 2) return std::nullopt;
    answer.Exception = pdu[1];
  }
  return answer;
}

// A request within the map: a read of some of its registers, or a write of values in range.
TBytes ValidPdu(std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, 99);
  const int kind = pick(rng) % 4;
  if (kind == 0 || kind == 1) {
    const std::uint16_t count = kind == 0 ? TInputRegisters::Count : THoldingRegisters::Count;
    const std::uint16_t address = static_cast<std::uint16_t>(pick(rng) % count);
    // At least one register and never past the end: with 13 registers and address 10 the quantity
    // is 1 to 3.
    const std::uint16_t quantity = static_cast<std::uint16_t>(1 + pick(rng) % (count - address));
    return test::ReadPdu(kind == 0 ? 4 : 3, address, quantity);
  }
  // One value for each holding register, each within its range: a demand of at most 99 * 101 =
  // 9999, a setpoint of at most 99 and a mode of 0 to 2.
  const std::uint16_t values[] = {static_cast<std::uint16_t>(pick(rng) * 101), static_cast<std::uint16_t>(pick(rng)),
                                  static_cast<std::uint16_t>(pick(rng) % 3)};
  if (kind == 2) {
    const std::uint16_t address = static_cast<std::uint16_t>(pick(rng) % 3);
    return test::WriteSinglePdu(address, values[address]);
  }
  // Writes all three holding registers at once: address 0, quantity 3, 6 data bytes. The last two
  // high bytes are 0 because both values fit in one byte.
  return {16,
          0,
          0,
          0,
          3,
          6,
          static_cast<std::uint8_t>(values[0] >> 8),
          static_cast<std::uint8_t>(values[0]),
          0,
          static_cast<std::uint8_t>(values[1]),
          0,
          static_cast<std::uint8_t>(values[2])};
}

// About 30 % of the PDUs are valid on purpose. The rest start with a code from the table in 85 of
// 100 cases, or else with a byte drawn at random, followed by random data.
TBytes RandomPdu(std::mt19937& rng) {
  static const std::uint8_t functions[] = {1, 2, 3, 4, 5, 6, 15, 16, 22, 23, 43, 8, 17, 0, 0x84, 0xFF};
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 99);
  if (pick(rng) < 30) return ValidPdu(rng);
  TBytes pdu;
  pdu.push_back(pick(rng) < 85 ? functions[pick(rng) % std::size(functions)] : static_cast<std::uint8_t>(byte(rng)));
  const int shape = pick(rng);
  // 60 of 100 get 4 bytes, the size of an address and a quantity; 30 get 0 to 12, and 10 get an
  // odd number from 1 to 199.
  std::size_t length = shape < 60 ? 4 : shape < 90 ? static_cast<std::size_t>(pick(rng) % 13) : 1 + pick(rng) * 2;
  length = std::min<std::size_t>(length, 252);
  for (std::size_t i = 0; i < length; ++i) pdu.push_back(static_cast<std::uint8_t>(byte(rng)));
  // Often an address and a quantity near the map's edges, so not every frame is refused.
  if (pdu.size() >= 5 && pick(rng) < 70) {
    static const std::uint16_t near[] = {0, 1, 2, 3, 10, 12, 13, 125, 126, 123, 10000, 10001};
    // Addresses come from the first five entries, quantities from the whole table, so the order of
    // the entries matters.
    const std::uint16_t address = near[pick(rng) % 5];
    const std::uint16_t quantity = near[pick(rng) % std::size(near)];
    pdu[1] = static_cast<std::uint8_t>(address >> 8);
    pdu[2] = static_cast<std::uint8_t>(address);
    pdu[3] = static_cast<std::uint8_t>(quantity >> 8);
    pdu[4] = static_cast<std::uint8_t>(quantity);
  }
  return pdu;
}

TEST(ModbusServerRobustness, RandomFramesAndAbruptDisconnectsLeaveItAnswering) {
  TModbusServer server;
  TModbusOptions options;
  options.FrameTimeoutSeconds = 0.2;
  const std::uint16_t port = test::StartOnFreePort(server, options);
  ASSERT_NE(port, 0);
  PublishKnown(server);
  // Stays connected through the whole test: it shows whether the bad links disturb others, and it
  // is the one client that clientsAre counts below besides the link under test.
  TRawClient good(port);
  ASSERT_TRUE(Answered(good));

  // A fixed seed gives the same frames in each run with the same library, so a failing frame
  // number can be reproduced.
  std::mt19937 rng(38);
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> byte(0, 255);

  // Whole frames with random contents: each gets the answer the map's rules give it.
  TRawClient fuzz(port);
  int exceptions = 0;
  for (std::uint16_t i = 1; i <= 4000; ++i) {
    const std::uint8_t unit = pick(rng) < 90 ? 1 : static_cast<std::uint8_t>(byte(rng));
    const TBytes pdu = RandomPdu(rng);
    ASSERT_TRUE(fuzz.Send(test::Frame(i, unit, pdu))) << i;
    const auto answer = Answer(fuzz, i, unit);
    ASSERT_TRUE(answer) << "frame " << i << ": " << ::testing::PrintToString(pdu);
    // CheckRequest works out the expected answer from the same bytes, so the test compares what
    // went over the wire with the rule itself rather than with a table.
    const TRequestCheck expected = CheckRequest(unit, pdu.data(), pdu.size());
    if (expected.Exception == TModbusException::None) {
      EXPECT_EQ(answer->Function, pdu[0]) << ::testing::PrintToString(pdu);
    } else {
      ++exceptions;
      EXPECT_EQ(answer->Function, pdu[0] | 0x80) << ::testing::PrintToString(pdu);
      EXPECT_EQ(answer->Exception, static_cast<std::uint8_t>(expected.Exception)) << ::testing::PrintToString(pdu);
    }
    if (i % 500 == 0) {
      ASSERT_TRUE(Answered(good)) << "after frame " << i;
    }
  }
  // These bounds watch the generator: if nearly all frames became valid or nearly all were
  // refused, the loop would prove little. The exact count is compared with the server's next.
  EXPECT_GT(exceptions, 1500);
  EXPECT_LT(exceptions, 3000);
  EXPECT_EQ(server.Statistics().RefusedFrames, static_cast<std::uint64_t>(exceptions));

  fuzz.Close();

  // Garbage, oversized frames, frames cut short and links dropped with a reset. Each link is done
  // with before the next: its place is free again.
  const auto clientsAre = [&](std::size_t count) {
    // The server takes clients in and drops them in its own time, so the count is polled for up to
    // 2 s. Reading it once more afterwards covers a change at the deadline.
    const auto until = test::TClock::now() + 2s;
    while (server.Statistics().Clients.size() != count && test::TClock::now() < until) {
      std::this_thread::sleep_for(1ms);
    }
    return server.Statistics().Clients.size() == count;
  };
  ASSERT_TRUE(clientsAre(1));
  int closedByServer = 0;
  for (int i = 0; i < 400; ++i) {
    TRawClient bad(port);
    ASSERT_TRUE(bad.Connected()) << i;
    // Without this wait a link could be reset before the server had counted it, and the wait for 1
    // client below would pass too early.
    ASSERT_TRUE(clientsAre(2)) << "bad link " << i;  // taken in
    const int kind = i % 4;
    if (kind == 0) {  // not Modbus: the protocol id is never 0
      TBytes junk(1 + pick(rng) * 3);
      for (auto& b : junk) b = static_cast<std::uint8_t>(byte(rng));
      // Byte 3 is the low byte of the protocol id, so there must be at least 4 bytes to set its
      // lowest bit.
      junk.resize(std::max<std::size_t>(junk.size(), 4));
      junk[3] |= 1;
      bad.Send(junk);
      closedByServer += bad.ClosedByServer(2000ms);
    } else if (kind == 1) {  // a length no frame has
      // A PDU of 300 bytes puts 301 in the length field, above the limit of 254.
      TBytes frame = test::Frame(1, 1, TBytes(300, 0x04));
      bad.Send(frame);
      closedByServer += bad.ClosedByServer(2000ms);
    } else if (kind == 2) {  // cut short, then a reset
      TBytes frame = test::Frame(1, 1, RandomPdu(rng));
      // Keeps between 1 byte and all but one, so the frame is never empty and never complete.
      frame.resize(1 + static_cast<std::size_t>(pick(rng)) % (frame.size() - 1));
      bad.Send(frame);
      bad.Abort();
    } else {  // a good frame and a reset before its answer
      bad.Send(test::Frame(7, 1, test::ReadPdu(4, 0, 13)));
      bad.Abort();
    }
    ASSERT_TRUE(clientsAre(1)) << "bad link " << i;  // and dropped
    if (i % 50 == 0) {
      ASSERT_TRUE(Answered(good)) << "after bad link " << i;
    }
  }
  // Two of the four kinds wait for the server to close, 100 links each.
  EXPECT_EQ(closedByServer, 200);
  EXPECT_EQ(server.Statistics().RefusedConnections, 0u);

  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(Answered(good));
  // A fresh client is served too: no place was left taken by the dropped ones.
  TRawClient fresh(port);
  EXPECT_TRUE(Answered(fresh));
  const TModbusStatistics stats = server.Statistics();
  EXPECT_GE(stats.Requests, 4000u);
  EXPECT_GE(stats.RefusedFrames, static_cast<std::uint64_t>(exceptions + 200));
  // Whatever was written lies within its range.
  EXPECT_LE(server.LastDemand().Hundredths, ModbusFullScale);
  EXPECT_LE(server.LastRequests().Setpoint, ModbusFullScale);
  EXPECT_LE(static_cast<int>(server.LastRequests().Mode), 2);
}

TEST(ModbusServerRobustness, HalfAFrameOrSilenceDelaysNoOtherClient) {
  TModbusServer server;
  TModbusOptions options;
  options.FrameTimeoutSeconds = 5;  // far longer than the bound below
  const std::uint16_t port = test::StartOnFreePort(server, options);
  ASSERT_NE(port, 0);
  PublishKnown(server);

  TRawClient silent(port);
  TRawClient half(port);
  const TBytes frame = test::Frame(99, 1, test::ReadPdu(4, 0, 2));
  // Five bytes end in the middle of the length field, so the server cannot yet know how long the
  // frame is.
  ASSERT_TRUE(half.Send(TBytes(frame.begin(), frame.begin() + 5)));
  TRawClient other(port);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Answered(other, 500ms)) << i;
  // The half frame was kept: its end brings its answer.
  ASSERT_TRUE(half.Send(TBytes(frame.begin() + 5, frame.end())));
  const auto answer = Answer(half, 99, 1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Function, 4);
  EXPECT_EQ(server.Statistics().Clients.size(), 3u);
}

TEST(ModbusServerRobustness, AFrameLeftHalfwayOrASilentClientIsClosedAfterItsTimeout) {
  TModbusServer server;
  TModbusOptions options;
  options.FrameTimeoutSeconds = 0.2;
  options.IdleTimeoutSeconds = 0.4;
  const std::uint16_t port = test::StartOnFreePort(server, options);
  ASSERT_NE(port, 0);
  PublishKnown(server);
  TRawClient half(port);
  // The header promises 6 bytes after the length, but only the unit and the function code follow.
  ASSERT_TRUE(half.Send({0, 1, 0, 0, 0, 6, 1, 4}));
  EXPECT_TRUE(half.ClosedByServer(3000ms));
  EXPECT_EQ(server.Statistics().RefusedFrames, 1u);
  EXPECT_NE(server.Statistics().LastError.find("dejó una trama a medias"), std::string::npos);

  TRawClient silent(port);
  TRawClient busy(port);
  // Twice the idle timeout: long enough for the silent client to be closed, while requests every
  // 50 ms or so keep the busy one connected.
  const auto until = test::TClock::now() + 800ms;
  while (test::TClock::now() < until) {
    ASSERT_TRUE(Answered(busy));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(silent.ClosedByServer(100ms));
  EXPECT_TRUE(Answered(busy));
  EXPECT_NE(server.Statistics().LastError.find("no envió nada en 0,4 s"), std::string::npos)
      << server.Statistics().LastError;
}

TEST(ModbusServerRobustness, AClientThatNeverReadsIsClosedAndTheOthersKeepBeingAnswered) {
  TModbusServer server;
  const std::uint16_t port = test::StartOnFreePort(server);
  ASSERT_NE(port, 0);
  PublishKnown(server);
  TRawClient other(port);
  ASSERT_TRUE(Answered(other));

  // A small receive buffer, so its unread answers back up into the server soon.
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  // Set before connecting, because TCP settles its window scaling from the buffer size during the
  // handshake.
  setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // A full send buffer then returns EAGAIN instead of blocking, so the loop can go on checking the
  // other client and the deadline.
  fcntl(socket, F_SETFL, O_NONBLOCK);
  TBytes batch;
  // Each 12-byte request brings a 35-byte answer, so one batch of 2400 bytes asks for 7000 bytes,
  // more than the requested receive buffer.
  for (int i = 0; i < 200; ++i) {
    const TBytes frame = test::Frame(static_cast<std::uint16_t>(i), 1, test::ReadPdu(4, 0, 13));
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  bool closed = false;
  const auto until = test::TClock::now() + 10s;
  for (int round = 0; !closed && test::TClock::now() < until; ++round) {
    const ssize_t sent = ::send(socket, batch.data(), batch.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) closed = true;  // reset or broken pipe
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) std::this_thread::sleep_for(5ms);
    if (round % 20 == 0) {
      ASSERT_TRUE(Answered(other, 1000ms)) << round;
    }
  }
  ::close(socket);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(Answered(other));
  EXPECT_NE(server.Statistics().LastError.find("no recoge las respuestas"), std::string::npos)
      << server.Statistics().LastError;
}

// The client's own end of the link, written the way the server lists its clients, so the two can
// be compared as text.
std::string LocalAddress(const TRawClient& client) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  getsockname(client.Socket(), reinterpret_cast<sockaddr*>(&local), &size);
  return "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
}

TEST(ModbusServerRobustness, AFifthClientIsRefusedWhileFourAreServed) {
  TModbusServer server;
  const std::uint16_t port = test::StartOnFreePort(server);
  ASSERT_NE(port, 0);
  PublishKnown(server);
  std::vector<std::unique_ptr<TRawClient>> four;
  std::vector<std::string> addresses;
  for (std::size_t i = 0; i < MaxModbusClients; ++i) {
    four.push_back(std::make_unique<TRawClient>(port));
    // Waiting for the answer makes sure this client was taken in before the next one connects,
    // which fixes the order compared below.
    ASSERT_TRUE(Answered(*four.back())) << i;
    addresses.push_back(LocalAddress(*four.back()));
  }
  TRawClient fifth(port);
  ASSERT_TRUE(fifth.Connected());  // accepted, and closed at once
  const std::string fifthAddress = LocalAddress(fifth);
  fifth.Send(test::Frame(1, 1, test::ReadPdu(4, 0, 1)));
  EXPECT_TRUE(fifth.ClosedByServer(2000ms));
  for (auto& client : four) EXPECT_TRUE(Answered(*client));

  TModbusStatistics stats = server.Statistics();
  EXPECT_EQ(stats.RefusedConnections, 1u);
  EXPECT_EQ(stats.LastError, "Se rechazó la conexión de " + fifthAddress + ": ya hay 4 clientes conectados.");
  std::vector<std::string> listed;
  for (const TModbusClient& client : stats.Clients) listed.push_back(client.Address);
  EXPECT_EQ(listed, addresses);

  // A place freed is a place a new client takes.
  four.front().reset();
  const auto until = test::TClock::now() + 3s;
  while (server.Statistics().Clients.size() != 3 && test::TClock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server.Statistics().Clients.size(), 3u);
  TRawClient next(port);
  EXPECT_TRUE(Answered(next));
  EXPECT_EQ(server.Statistics().RefusedConnections, 1u);
}

TEST(ModbusServerRobustness, StatisticsCountRequestsPerSecondAndPerClient) {
  TModbusServer server;
  const std::uint16_t port = test::StartOnFreePort(server);
  ASSERT_NE(port, 0);
  PublishKnown(server);
  TRawClient client(port);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Answered(client));
  // The rate is that of the last whole second: 30 requests in the first one.
  const auto until = test::TClock::now() + 3s;
  // The rate turns non-zero only once a second has been completed, hence also the 0.9 s expected
  // below.
  while (server.Statistics().RequestsPerSecond == 0 && test::TClock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  TModbusStatistics stats = server.Statistics();
  EXPECT_GT(stats.RequestsPerSecond, 20);
  EXPECT_LE(stats.RequestsPerSecond, 30);
  ASSERT_EQ(stats.Clients.size(), 1u);
  EXPECT_EQ(stats.Clients[0].Requests, 30u);
  EXPECT_EQ(stats.Requests, 30u);
  EXPECT_EQ(stats.RefusedFrames, 0u);
  EXPECT_EQ(stats.LastError, "");
  EXPECT_GT(stats.Clients[0].ConnectedSeconds, 0.9);
  server.Stop();
  stats = server.Statistics();
  EXPECT_FALSE(stats.Running);
  EXPECT_TRUE(stats.Clients.empty());
  EXPECT_EQ(stats.RequestsPerSecond, 0);
}

TEST(ModbusServerRobustness, DestroyingTheServerClosesItsClients) {
  auto server = std::make_unique<TModbusServer>();
  const std::uint16_t port = test::StartOnFreePort(*server);
  ASSERT_NE(port, 0);
  TRawClient half(port);
  ASSERT_TRUE(half.Send({0, 1, 0}));
  TRawClient idle(port);
  ASSERT_TRUE(test::ReadRegisters(idle, 4, 0, 1));  // taken in
  // No Stop beforehand: the destructor alone has to close both links, one with a partial frame
  // pending and one without, and give up the port.
  server.reset();
  EXPECT_TRUE(half.ClosedByServer(1000ms));
  EXPECT_TRUE(idle.ClosedByServer(1000ms));
  EXPECT_FALSE(TRawClient(port).Connected());
}

}  // namespace
}  // namespace vasorel
