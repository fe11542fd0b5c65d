#!/usr/bin/python3
"""A Modbus RTU slave on a serial line, answering from a known data store.

Every request that reaches the data store is logged as one line
"FUNCTION ADDRESS COUNT" (decimal, wire addresses from 0) to --log.

  /usr/bin/python3 tests/wire/slave.py --port PTY [--slave 17] [--log FILE]
  /usr/bin/python3 tests/wire/slave.py --tcp PORT --ready FILE   (Modbus TCP on
      127.0.0.1; PORT 0 takes a free one, written into the --ready file)

The data store, slave 17; slave 18 answers from the same store, but every
other answer of its, the first included, comes with a bad CRC; when the file
--restart names exists at an answer of slave 18, it is removed and the count
starts over there (that answer's CRC is spoiled), so that a test need not
know what earlier tests drew. Requests to any other address are not answered.
  coils 0-1999            on where the address is a multiple of 3
  discrete inputs 0-1999  on where the address is a multiple of 5
  input registers 0-999   0x3000 + address
  holding registers 0-999 the address itself, except 500-501 (0x5678, 0x1234),
                          600-632 values in every byte order (see ORDERS)
                          and 900-999, 0 for writes
Anything beyond these ends is answered with exception 2, illegal data address.
FC17 (report slave ID) answers slave ID 17, run indicator on, "edhost bench",
0x01 and pymodbus's own run status byte, 0xFF.
"""
import argparse
import asyncio
import pathlib
import struct

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer
from pymodbus.factory import ServerDecoder
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer

NOISY_SLAVE = 18


# Values in every byte order, written by struct, an encoder of its own:
# holding register 600 on, ORDERS[k]'s float at 600 + 2k, its double at
# 610 + 4k; then a signed word, a bit field and a word with its bytes swapped.
FLOAT = 0.1
DOUBLE = -2.5e-300
ORDERS = ("ABCD", "CDAB", "BADC", "DCBA")


def ordered(big_endian, order):
    """The registers of a value's big-endian bytes in a byte order."""
    words = [big_endian[i:i + 2] for i in range(0, len(big_endian), 2)]
    if order in ("CDAB", "DCBA"):
        words.reverse()
    if order in ("BADC", "DCBA"):
        words = [word[::-1] for word in words]
    return [int.from_bytes(word, "big") for word in words]


def holding_registers():
    values = list(range(1000))
    values[500:502] = [0x5678, 0x1234]
    for k, order in enumerate(ORDERS):
        values[600 + 2 * k:602 + 2 * k] = ordered(struct.pack(">f", FLOAT), order)
        values[610 + 4 * k:614 + 4 * k] = ordered(struct.pack(">d", DOUBLE), order)
    values[630] = int.from_bytes(struct.pack(">h", -2), "big")
    values[631] = 0b1010010100001111
    values[632] = ordered(struct.pack(">H", 4660), "BADC")[0]
    values[900:1000] = [0] * 100
    return values


class LoggingContext(ModbusSlaveContext):
    """Logs each request's function, address and count as it is checked."""

    def __init__(self, log, **kwargs):
        super().__init__(**kwargs)
        self.log = log

    def validate(self, fc_as_hex, address, count=1):
        if self.log:
            with open(self.log, "a", encoding="ascii") as file:
                file.write(f"{fc_as_hex} {address} {count}\n")
        return super().validate(fc_as_hex, address, count)


class BadCrcEveryOther:
    """Spoils the CRC of every other answer of the noisy slave."""

    def __init__(self, restart):
        self.answers = 0
        self.restart = pathlib.Path(restart) if restart else None
        self.framer = ModbusRtuFramer(ServerDecoder())

    def __call__(self, response):
        if response.unit_id != NOISY_SLAVE:
            return response, False
        if self.restart and self.restart.exists():
            self.restart.unlink()
            self.answers = 0
        self.answers += 1
        if self.answers % 2 == 0:
            return response, False
        packet = bytearray(self.framer.buildPacket(response))
        packet[-1] ^= 0xFF
        return bytes(packet), True


async def serve(arguments):
    store = LoggingContext(
        arguments.log,
        zero_mode=True,
        co=ModbusSequentialDataBlock(0, [i % 3 == 0 for i in range(2000)]),
        di=ModbusSequentialDataBlock(0, [i % 5 == 0 for i in range(2000)]),
        ir=ModbusSequentialDataBlock(0, [0x3000 + i for i in range(1000)]),
        hr=ModbusSequentialDataBlock(0, holding_registers()))
    # FC17: slave ID 17, run indicator on, then the device's own bytes (pymodbus adds 0xFF).
    store.reportSlaveIdData = bytes([17, 0xFF]) + b"edhost bench\x01"
    units = {arguments.slave: store, NOISY_SLAVE: store}
    if arguments.tcp is not None:
        # As a gateway's own unit 0 and a TCP device's 255 answer.
        units.update({0: store, 255: store})
    context = ModbusServerContext(slaves=units, single=False)
    if arguments.tcp is not None:
        await serve_tcp(context, arguments)
        return
    # A pseudo-terminal ignores line settings, and pyserial refuses even parity on one.
    server = ModbusSerialServer(context, framer=ModbusRtuFramer, port=arguments.port,
                                baudrate=19200, bytesize=8, parity="N", stopbits=1,
                                ignore_missing_slaves=True,
                                response_manipulator=BadCrcEveryOther(arguments.restart))
    await server.start()
    if arguments.ready:
        pathlib.Path(arguments.ready).touch()
    await server.serve_forever()


async def serve_tcp(context, arguments):
    """The same store over Modbus TCP; the port bound goes into the --ready file."""
    server = ModbusTcpServer(context, framer=ModbusSocketFramer,
                             address=("127.0.0.1", arguments.tcp), allow_reuse_address=True,
                             ignore_missing_slaves=True)
    running = asyncio.create_task(server.serve_forever())
    await server.serving
    if arguments.ready:
        port = server.server.sockets[0].getsockname()[1]
        pathlib.Path(arguments.ready).write_text(f"{port}\n")
    await running


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", help="the serial device to answer on")
    parser.add_argument("--tcp", type=int, help="answer Modbus TCP on this port of 127.0.0.1")
    parser.add_argument("--slave", type=int, default=17, help="the slave address (default 17)")
    parser.add_argument("--log", help="file that receives one line a request")
    parser.add_argument("--ready", help="file created once the port is open")
    parser.add_argument("--restart", help="file that starts slave 18's count over")
    arguments = parser.parse_args()
    if (arguments.port is None) == (arguments.tcp is None):
        parser.error("give --port or --tcp")
    asyncio.run(serve(arguments))


if __name__ == "__main__":
    main()
