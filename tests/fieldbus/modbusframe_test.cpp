/*
 * Feeds hand-built byte arrays to the two parsing steps of the Modbus TCP server, with no socket
 * or running server involved. ReadFrameHeader works on the stream and tells from the first bytes
 * whether a frame is whole, needs more or can't be Modbus. CheckRequest takes the unit and the
 * PDU, without the frame header, and yields an exception code, a reason and the decoded fields.
 * Two tests walk tables of cases; the other two pin the decoded values and the exact Spanish
 * texts. The tests share no state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fieldbus/modbusframe.h"

namespace vasorel {
namespace {

using TBytes = std::vector<std::uint8_t>;

TEST(ModbusFrame, HeaderSaysWhenAFrameIsWholeAndWhenTheStreamIsNotModbus) {
  const struct {
    // What has arrived so far, which may stop short of a frame or run into the next one.
    TBytes bytes;
    TFrameStatus status;
    // Size of the whole frame: the six bytes up to and including the length field, plus the value
    // of that field, so a field of 6 gives 12. It is known as soon as those six bytes are in, even
    // while the status is still NeedMore. 0 means the length isn't compared.
    std::size_t length;
  } cases[] = {
      {{}, TFrameStatus::NeedMore, 0},
      {{0, 1, 0}, TFrameStatus::NeedMore, 0},
      {{0, 1, 0, 0, 0, 6}, TFrameStatus::NeedMore, 12},
      {{0, 1, 0, 0, 0, 6, 1, 4, 0, 0, 0}, TFrameStatus::NeedMore, 12},
      {{0, 1, 0, 0, 0, 6, 1, 4, 0, 0, 0, 13}, TFrameStatus::Complete, 12},
      {{0, 1, 0, 0, 0, 6, 1, 4, 0, 0, 0, 13, 0, 2}, TFrameStatus::Complete, 12},  // the next one begins
      {{0, 1, 0, 0, 0, 2, 1, 7}, TFrameStatus::Complete, 8},                      // the shortest: unit and function
      {{0, 1, 0, 0, 0, 254}, TFrameStatus::NeedMore, 260},                        // the longest
      {{0, 1, 0, 1}, TFrameStatus::Broken, 0},                                    // protocol id 1
      {{'G', 'E', 'T', ' ', '/', ' '}, TFrameStatus::Broken, 0},                  // a web browser
      {{0, 1, 0, 0, 0, 1}, TFrameStatus::Broken, 0},                              // no function code
      {{0, 1, 0, 0, 0, 0}, TFrameStatus::Broken, 0},
      {{0, 1, 0, 0, 0, 255}, TFrameStatus::Broken, 0},  // oversized
      {{0, 1, 0, 0, 0xFF, 0xFF}, TFrameStatus::Broken, 0},
  };
  for (const auto& c : cases) {
    const TFrameHeader header = ReadFrameHeader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(header.Status, c.status) << ::testing::PrintToString(c.bytes);
    if (c.length > 0) {
      EXPECT_EQ(header.Length, c.length) << ::testing::PrintToString(c.bytes);
    }
    // A reason comes with Broken and with no other status; waiting for more bytes is not an error.
    EXPECT_EQ(header.Reason.empty(), c.status != TFrameStatus::Broken);
  }
}

TEST(ModbusFrame, RequestsGetTheStandardExceptions) {
  using E = TModbusException;
  // Several rows break two rules at once and so pin the order of the checks. 126 registers from
  // address 0 also run past the map, yet the quantity decides and the answer is IllegalDataValue.
  // The wrapping row needs a sum wider than 16 bits: 0xFFFF + 2 is 65537, which would wrap to 1
  // and look like a valid end.
  const struct {
    // Names the row in a failure message.
    const char* what;
    std::uint8_t unit;
    TBytes pdu;
    E exception;
  } cases[] = {
      {"the whole input map", 1, {4, 0, 0, 0, 13}, E::None},
      {"the last input register", 1, {4, 0, 12, 0, 1}, E::None},
      {"one past the input map", 1, {4, 0, 12, 0, 2}, E::IllegalDataAddress},
      {"an input address far off", 1, {4, 0x12, 0x34, 0, 1}, E::IllegalDataAddress},
      {"an address that wraps", 1, {4, 0xFF, 0xFF, 0, 2}, E::IllegalDataAddress},
      {"no registers", 1, {4, 0, 0, 0, 0}, E::IllegalDataValue},
      {"126 registers", 1, {4, 0, 0, 0, 126}, E::IllegalDataValue},
      {"the holding map", 1, {3, 0, 0, 0, 3}, E::None},
      {"past the holding map", 1, {3, 0, 1, 0, 3}, E::IllegalDataAddress},
      {"a truncated read", 1, {4, 0, 0, 0}, E::IllegalDataValue},
      {"a read with a byte too many", 1, {4, 0, 0, 0, 1, 0}, E::IllegalDataValue},
      {"unit 0", 0, {4, 0, 0, 0, 1}, E::None},
      {"unit 255", 255, {4, 0, 0, 0, 1}, E::None},
      {"unit 7", 7, {4, 0, 0, 0, 1}, E::GatewayTargetFailed},
      {"the demand", 1, {6, 0, 0, 0x27, 0x10}, E::None},
      {"a demand over 100 %", 1, {6, 0, 0, 0x27, 0x11}, E::IllegalDataValue},
      {"mode 2", 1, {6, 0, 2, 0, 2}, E::None},
      {"mode 3", 1, {6, 0, 2, 0, 3}, E::IllegalDataValue},
      {"a register outside the map", 1, {6, 0, 3, 0, 0}, E::IllegalDataAddress},
      {"a truncated write", 1, {6, 0, 0, 0x27}, E::IllegalDataValue},
      {"three registers at once", 1, {16, 0, 0, 0, 3, 6, 0x13, 0x88, 0x1F, 0x40, 0, 1}, E::None},
      {"three at once, the mode out of range",
       1,
       {16, 0, 0, 0, 3, 6, 0x13, 0x88, 0x1F, 0x40, 0, 9},
       E::IllegalDataValue},
      {"a byte count that disagrees", 1, {16, 0, 0, 0, 2, 6, 0, 1, 0, 2, 0, 3}, E::IllegalDataValue},
      {"fewer data than counted", 1, {16, 0, 0, 0, 2, 4, 0, 1}, E::IllegalDataValue},
      {"a multiple write past the map", 1, {16, 0, 2, 0, 2, 4, 0, 1, 0, 1}, E::IllegalDataAddress},
      {"read coils", 1, {1, 0, 0, 0, 1}, E::IllegalDataAddress},
      {"read discrete inputs", 1, {2, 0, 0, 0, 8}, E::IllegalDataAddress},
      {"write a coil", 1, {5, 0, 0, 0xFF, 0}, E::IllegalDataAddress},
      {"write a coil with a value no coil has", 1, {5, 0, 0, 0x12, 0x34}, E::IllegalDataValue},
      {"write coils", 1, {15, 0, 0, 0, 9, 2, 0xFF, 1}, E::IllegalDataAddress},
      {"write coils, byte count wrong", 1, {15, 0, 0, 0, 9, 1, 0xFF}, E::IllegalDataValue},
      {"mask write", 1, {22, 0, 0, 0xFF, 0xFF, 0, 0}, E::IllegalFunction},
      {"read and write", 1, {23, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}, E::IllegalFunction},
      {"report server id", 1, {17}, E::IllegalFunction},
      {"device identification", 1, {0x2B, 0x0E, 1, 0}, E::IllegalFunction},
      {"a function code with the exception bit", 1, {0x84, 0, 0, 0, 1}, E::IllegalFunction},
      {"function 0", 1, {0}, E::IllegalFunction},
  };
  for (const auto& c : cases) {
    const TRequestCheck check = CheckRequest(c.unit, c.pdu.data(), c.pdu.size());
    EXPECT_EQ(check.Exception, c.exception) << c.what;
    // Refusal and reason go together: an accepted request leaves the reason empty.
    EXPECT_EQ(check.Reason.empty(), c.exception == E::None) << c.what;
  }
}

// Values is indexed by register address, not by position in the request. This write starts at
// address 1, so its first word, 0x1F40 = 8000, is expected in Values[1] and the second in
// Values[2].
TEST(ModbusFrame, AWriteCarriesItsValuesByAddress) {
  const TBytes pdu = {16, 0, 1, 0, 2, 4, 0x1F, 0x40, 0, 1};
  const TRequestCheck check = CheckRequest(1, pdu.data(), pdu.size());
  ASSERT_EQ(check.Exception, TModbusException::None);
  EXPECT_TRUE(check.Writes());
  EXPECT_EQ(check.Address, 1);
  EXPECT_EQ(check.Quantity, 2);
  EXPECT_EQ(check.Values[1], 8000);
  EXPECT_EQ(check.Values[2], 1);
  // A read of a holding register, which passes the same check but must not count as a write.
  const TBytes read = {3, 0, 0, 0, 1};
  EXPECT_FALSE(CheckRequest(1, read.data(), read.size()).Writes());
}

TEST(ModbusFrame, RefusalsSayWhyInSpanish) {
  // 0x3039 is 12345, above the register's limit of 10000.
  const TBytes high = {6, 0, 0, 0x30, 0x39};
  EXPECT_EQ(CheckRequest(1, high.data(), high.size()).Reason,
            "el valor 12345 no cabe en el registro de retención 0 (0 a 10000)");
  // Five registers from address 10 end at 10 + 5 - 1 = 14; the message names the last address
  // asked for, not the count.
  const TBytes past = {4, 0, 10, 0, 5};
  EXPECT_EQ(CheckRequest(1, past.data(), past.size()).Reason,
            "los registros de entrada 10 a 14 no están en el mapa (0 a 12)");
  const TBytes unknown = {43, 14, 1, 0};
  EXPECT_EQ(CheckRequest(1, unknown.data(), unknown.size()).Reason,
            "la función 43 no está admitida (el servidor usa 3, 4, 6 y 16)");
}

}  // namespace
}  // namespace vasorel
