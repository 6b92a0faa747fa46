/*
 * Examines received bytes in two stages and keeps nothing between calls. ReadFrameHeader finds
 * whether a whole frame has arrived and how long it is; CheckRequest then takes the unit and the
 * PDU and either accepts the request or names the exception to answer with. For a known function
 * the shape is tested first, then the quantity, the address and the values, and the first failure
 * decides. The refusal helpers receive the check by value and return it completed, so the fields
 * read so far survive in the result.
 */
#include "fieldbus/modbusframe.h"

namespace vasorel {

namespace {

constexpr std::uint8_t ReadCoils = 1;
constexpr std::uint8_t ReadDiscreteInputs = 2;
constexpr std::uint8_t ReadHoldingRegisters = 3;
constexpr std::uint8_t ReadInputRegisters = 4;
constexpr std::uint8_t WriteSingleCoil = 5;
constexpr std::uint8_t WriteSingleRegister = 6;
constexpr std::uint8_t WriteMultipleCoils = 15;
constexpr std::uint8_t WriteMultipleRegisters = 16;

// Modbus sends the high byte first: 0x05 0xDC is 1500. The caller must have two readable bytes at
// p.
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

std::string Num(unsigned value) { return std::to_string(value); }

TRequestCheck Refuse(TRequestCheck check, TModbusException exception, std::string reason) {
  check.Exception = exception;
  check.Reason = std::move(reason);
  return check;
}

// length counts the data after the function code, not the whole PDU.
TRequestCheck Malformed(TRequestCheck check, std::size_t length) {
  return Refuse(check, TModbusException::IllegalDataValue,
                "trama mal formada: la función " + Num(check.Function) + " con " + Num(length) + " bytes de datos");
}

TRequestCheck QuantityOut(TRequestCheck check, unsigned most) {
  return Refuse(
      check, TModbusException::IllegalDataValue,
      "cantidad " + Num(check.Quantity) + " fuera de 1 a " + Num(most) + " (función " + Num(check.Function) + ")");
}

// count must be at least 1, or count - 1 wraps. With a count of 8, address 6 and quantity 4, the
// message says 6 to 9 are not in 0 to 7.
TRequestCheck OutsideMap(TRequestCheck check, const char* table, unsigned count) {
  const std::string map = " en el mapa (0 a " + Num(count - 1) + ")";
  if (check.Quantity <= 1) {
    return Refuse(check, TModbusException::IllegalDataAddress,
                  std::string("el registro ") + table + " " + Num(check.Address) + " no está" + map);
  }
  const unsigned last = check.Address + check.Quantity - 1u;
  return Refuse(
      check, TModbusException::IllegalDataAddress,
      std::string("los registros ") + table + " " + Num(check.Address) + " a " + Num(last) + " no están" + map);
}

TRequestCheck NoBits(TRequestCheck check) {
  return Refuse(check, TModbusException::IllegalDataAddress,
                "el servidor no tiene bobinas ni entradas discretas (función " + Num(check.Function) + ")");
}

// Address must already be inside the holding table, since it indexes Values; both callers test
// that first.
TRequestCheck CheckValue(TRequestCheck check, std::uint16_t address, std::uint16_t value) {
  if (HoldingValueAllowed(address, value)) {
    check.Values[address] = value;
    return check;
  }
  // Serves the message only; HoldingValueAllowed has already decided.
  const unsigned most =
      address == THoldingRegisters::ModeRequest ? static_cast<unsigned>(TModbusMode::External) : ModbusFullScale;
  return Refuse(
      check, TModbusException::IllegalDataValue,
      "el valor " + Num(value) + " no cabe en el registro de retención " + Num(address) + " (0 a " + Num(most) + ")");
}

}  // namespace

TFrameHeader ReadFrameHeader(const std::uint8_t* data, std::size_t available) {
  TFrameHeader header;
  // The protocol id lies in bytes 2 and 3, so a peer speaking something else is refused from the
  // fourth byte on, without waiting for a length.
  if (available >= 4 && Word(data + 2) != 0) {
    header.Status = TFrameStatus::Broken;
    header.Reason = "no es Modbus TCP (identificador de protocolo " + Num(Word(data + 2)) + ")";
    return header;
  }
  if (available < 6) return header;
  const std::size_t length = Word(data + 4);  // the unit and the PDU
  // The length field counts from the unit id, after the first 6 bytes. At least 2 are needed, for
  // unit and function; 254 gives the largest frame, 260, and 255 is refused.
  if (length < 2 || MbapHeaderLength - 1 + length > MaxAduLength) {
    header.Status = TFrameStatus::Broken;
    header.Reason = "trama de longitud imposible (" + Num(static_cast<unsigned>(length)) + ")";
    return header;
  }
  // Set even while bytes are still due. A length field of 6 makes a frame of 12; bytes beyond that
  // belong to whatever follows.
  header.Length = MbapHeaderLength - 1 + length;
  if (available >= header.Length) header.Status = TFrameStatus::Complete;
  return header;
}

bool ServedUnit(std::uint8_t unit) { return unit == 1 || unit == 0 || unit == 255; }

bool TRequestCheck::Writes() const {
  return Exception == TModbusException::None && (Function == WriteSingleRegister || Function == WriteMultipleRegisters);
}

// Only the first length bytes of pdu may be read, so each access below depends on a length test
// made before it.
TRequestCheck CheckRequest(std::uint8_t unit, const std::uint8_t* pdu, std::size_t length) {
  TRequestCheck check;
  if (length == 0) return Refuse(check, TModbusException::IllegalFunction, "trama sin función");
  check.Function = pdu[0];
  if (!ServedUnit(unit)) {
    return Refuse(check, TModbusException::GatewayTargetFailed,
                  "la unidad " + Num(unit) + " no existe (el servidor es la unidad 1)");
  }
  const std::size_t data = length - 1;
  // Shared by the known functions, whose data starts with two words. For a single write the second
  // word is the value, not a quantity, and is sorted out in its case. A shorter PDU leaves zeros
  // here and is refused as malformed for those functions.
  if (length >= 5) {
    check.Address = Word(pdu + 1);
    check.Quantity = Word(pdu + 3);
  }
  switch (check.Function) {
    case ReadCoils:
    case ReadDiscreteInputs:
      if (data != 4) return Malformed(check, data);
      // Though no coil exists, a wrong quantity is reported as such before the missing table is.
      if (check.Quantity < 1 || check.Quantity > 2000) return QuantityOut(check, 2000);
      return NoBits(check);
    case WriteSingleCoil:
      if (data != 4) return Malformed(check, data);
      if (check.Quantity != 0x0000 && check.Quantity != 0xFF00) {
        return Refuse(check, TModbusException::IllegalDataValue, "valor de bobina no válido");
      }
      // The word held the coil's value; one coil is what was asked for.
      check.Quantity = 1;
      return NoBits(check);
    case WriteMultipleCoils: {
      if (data < 5) return Malformed(check, data);
      if (check.Quantity < 1 || check.Quantity > 1968) return QuantityOut(check, 1968);
      // data of at least 5 means the PDU has 6 bytes, so pdu[5] exists.
      const std::size_t bytes = pdu[5];
      // Eight coils to a byte, rounded up: 10 coils need 2 bytes, and data must then be 7.
      if (bytes != (check.Quantity + 7u) / 8u || data != 5 + bytes) return Malformed(check, data);
      return NoBits(check);
    }
    case ReadHoldingRegisters:
    case ReadInputRegisters: {
      if (data != 4) return Malformed(check, data);
      if (check.Quantity < 1 || check.Quantity > 125) return QuantityOut(check, 125);
      const bool input = check.Function == ReadInputRegisters;
      const unsigned count = input ? TInputRegisters::Count : THoldingRegisters::Count;
      // The sum is made in int, so address 65535 plus 125 does not wrap round to a small number
      // and pass.
      if (check.Address + check.Quantity > count) {
        return OutsideMap(check, input ? "de entrada" : "de retención", count);
      }
      return check;
    }
    case WriteSingleRegister: {
      if (data != 4) return Malformed(check, data);
      // Saved before Quantity, which holds it, becomes 1.
      const std::uint16_t value = check.Quantity;
      check.Quantity = 1;
      if (check.Address >= THoldingRegisters::Count) {
        return OutsideMap(check, "de retención", THoldingRegisters::Count);
      }
      return CheckValue(check, check.Address, value);
    }
    case WriteMultipleRegisters: {
      if (data < 5) return Malformed(check, data);
      if (check.Quantity < 1 || check.Quantity > 123) return QuantityOut(check, 123);
      const std::size_t bytes = pdu[5];
      // Both the byte count and the real length must agree with the quantity: 2 registers need a
      // count of 4 and 9 bytes of data. The loop below relies on this to stay inside the PDU.
      if (bytes != 2u * check.Quantity || data != 5 + bytes) return Malformed(check, data);
      if (check.Address + check.Quantity > THoldingRegisters::Count) {
        return OutsideMap(check, "de retención", THoldingRegisters::Count);
      }
      for (std::uint16_t i = 0; i < check.Quantity; ++i) {
        // Values start at byte 6, so i = 1 reads bytes 8 and 9. A refusal returns at once and may
        // leave earlier registers in Values, which is why they count only without an exception.
        check = CheckValue(check, static_cast<std::uint16_t>(check.Address + i), Word(pdu + 6 + 2 * i));
        if (check.Exception != TModbusException::None) return check;
      }
      return check;
    }
    default:
      return Refuse(check, TModbusException::IllegalFunction,
                    "la función " + Num(check.Function) + " no está admitida (el servidor usa 3, 4, 6 y 16)");
  }
}

}  // namespace vasorel
