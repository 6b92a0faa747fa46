"""A pymodbus client of the tests: reads the map, writes the demand and the requests, and
provokes the standard exceptions; prints one "name values..." line per step."""
import sys

from pymodbus.client import ModbusTcpClient
from pymodbus.pdu import ExceptionResponse


def show(name, response):
    if isinstance(response, ExceptionResponse):
        print(name, "exception", response.exception_code)
    elif response.isError():
        print(name, "error", response)
    elif hasattr(response, "registers"):
        print(name, *response.registers)
    else:
        print(name, "ok")


def main():
    port = int(sys.argv[1])
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=3)
    if not client.connect():
        print("connect failed")
        return 1
    show("input", client.read_input_registers(0, 13, slave=1))
    show("input_unit0", client.read_input_registers(0, 4, slave=0))
    show("time", client.read_input_registers(10, 2, slave=1))
    show("holding_before", client.read_holding_registers(0, 3, slave=1))
    show("write_demand", client.write_register(0, 4321, slave=1))
    show("write_demand_again", client.write_register(0, 4321, slave=1))
    show("write_requests", client.write_registers(1, [7550, 2], slave=1))
    show("holding_after", client.read_holding_registers(0, 3, slave=1))
    show("demand_over_100", client.write_register(0, 10001, slave=1))
    show("mode_3", client.write_register(2, 3, slave=1))
    show("setpoint_over_100", client.write_registers(0, [100, 20000], slave=1))
    show("input_past_map", client.read_input_registers(12, 2, slave=1))
    show("holding_past_map", client.write_register(3, 0, slave=1))
    show("coils", client.read_coils(0, 1, slave=1))
    show("too_many", client.read_input_registers(0, 126, slave=1))
    show("unit_7", client.read_input_registers(0, 1, slave=7))
    show("holding_last", client.read_holding_registers(0, 3, slave=1))
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
