#!/usr/bin/python3
"""A Modbus RTU slave that answers in a chosen wrong way, for testing a master.

Raw bytes on a serial line (a pseudo-terminal), its own CRC; slave 17.
  /usr/bin/python3 tests/wire/hostile_slave.py --port PTY --dir DIR

Before each request it reads DIR/fault.json, {"fault": NAME, "arg": X,
"from": N, "times": K}: the fault applies to requests N .. N+K-1 counted
from 1 since the file last changed (default: from 1, every request), and
every other request is answered rightly; "delay": D (seconds, default 0)
answers every request D after it is read, the late fault's own ARG in its
place; "set": {"ADDRESS": VALUE, ...} sets holding registers when the file
changes. Faults:
  none            the right answer
  silent          no answer
  late            the right answer after ARG seconds
  glued           the right answer with another whole frame right behind it
  stale           on the file's change, a frame that answers no request is
                  sent at once; requests are then answered rightly
  noise           ARG bytes of noise (default 3) run into the right answer
  badcrc          the right answer with its CRC spoiled
  foreign         answered as slave ARG
  function        answered with function code ARG (default the request's plus one)
  count           a byte count ARG bytes above the right one, data to match
  short           the right answer with its last ARG bytes cut (default 2)
  trailing        the right answer with ARG bytes (default 1) of noise behind it
  echo            the request sent back
  echo_address    a write's echo with the address plus one
  echo_value      a write's echo with the value (or count) changed
  exception       exception ARG
  refuse          exception 2 for a request that touches the holding registers
                  ARG ("FIRST-LAST", wire addresses), the right answer otherwise
  ignore_write    a write's right echo, but the store is not changed
FC17 (report slave ID) is answered with slave ID 17, run indicator on and
"hostile", under the same faults.
  mixed           each request, with the chance ARG (default 0.05), one of the
                  faults above that a read can meet, chosen at random (seed 1)
(An exception, too, leaves the store as it was.)

The store: coils 0-1999 on at multiples of 3, discrete inputs 0-1999 on at
multiples of 5, input registers 0-999 0x3000 + address, holding registers
0-1999 their address. Anything beyond answers exception 2. DIR/store.json
holds the holding registers and coils after every write. DIR/requests.log
gets one line a request: "FUNCTION ADDRESS COUNT SILENCE_US", the last the
quiet the line kept between the end of the previous answer and this request.
"""
import argparse
import json
import os
import pathlib
import select
import struct
import termios
import time
import tty

SLAVE = 17


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def sealed(body):
    return bytes(body) + struct.pack("<H", crc16(body))


class Store:
    def __init__(self, path):
        self.path = path
        self.coils = [i % 3 == 0 for i in range(2000)]
        self.inputs = [i % 5 == 0 for i in range(2000)]
        self.input_registers = [0x3000 + i for i in range(1000)]
        self.holding = list(range(2000))
        self.save()

    def save(self):
        data = {"holding": self.holding, "coils": [int(c) for c in self.coils]}
        tmp = self.path.with_suffix(".tmp")
        tmp.write_text(json.dumps(data))
        tmp.replace(self.path)


class Faults:
    """The fault in force, re-read from its file before each request."""

    def __init__(self, path, line, store):
        self.path = path
        self.line = line
        self.store = store
        self.stamp = None
        self.current = {"fault": "none"}
        self.count = 0

    def file_stamp(self):
        """The file's identity: a new file renamed into place is a new fault."""
        try:
            status = os.stat(self.path)
        except FileNotFoundError:
            return None
        return (status.st_ino, status.st_mtime_ns)

    def next(self):
        stamp = self.file_stamp()
        if stamp != self.stamp:
            self.stamp = stamp
            self.count = 0
            self.current = json.loads(self.path.read_text()) if stamp else {"fault": "none"}
            for address, value in self.current.get("set", {}).items():
                self.store.holding[int(address)] = value
            if "set" in self.current:
                self.store.save()
        self.count += 1
        first = self.current.get("from", 1)
        times = self.current.get("times", 1 << 30)
        if first <= self.count < first + times:
            return self.current["fault"], self.current.get("arg")
        return "none", None

    def stale_check(self):
        """A stale frame goes out as soon as the fault is set, before any request."""
        stamp = self.file_stamp()
        if stamp is not None and stamp != self.stamp:
            self.next()
            self.count = 0
            if self.current["fault"] == "stale":
                os.write(self.line, sealed([SLAVE, 3, 2, 0x77, 0x77]))
                (self.path.parent / "stale.sent").touch()


REPORT_SLAVE_ID = 17
# FC17's report: slave ID 17, run indicator on, then bytes of the device's own.
REPORT = bytes([SLAVE, 0xFF]) + b"hostile"


def request_length(head):
    if len(head) < 2:
        return 0
    function = head[1]
    if function in (1, 2, 3, 4, 5, 6):
        return 8
    if function in (15, 16):
        return 9 + head[6] if len(head) >= 7 else 0
    if function == REPORT_SLAVE_ID:
        return 4
    return len(head)


def answer(store, request):
    """The right answer's body (no CRC) and whether the store changed."""
    function = request[1]

    def refused(code):
        return [SLAVE, function | 0x80, code], False

    if function == REPORT_SLAVE_ID:
        return [SLAVE, function, len(REPORT)] + list(REPORT), False
    if len(request) < 8:
        return refused(1)
    address, count = struct.unpack(">HH", request[2:6])

    if function in (1, 2):
        table = store.coils if function == 1 else store.inputs
        if address + count > len(table):
            return refused(2)
        data = bytearray((count + 7) // 8)
        for k in range(count):
            if table[address + k]:
                data[k // 8] |= 1 << (k % 8)
        return [SLAVE, function, len(data)] + list(data), False
    if function in (3, 4):
        table = store.holding if function == 3 else store.input_registers
        if address + count > len(table):
            return refused(2)
        data = b"".join(struct.pack(">H", v) for v in table[address:address + count])
        return [SLAVE, function, len(data)] + list(data), False
    if function == 5:
        if address >= len(store.coils):
            return refused(2)
        store.coils[address] = count == 0xFF00
        return list(request[:6]), True
    if function == 6:
        if address >= len(store.holding):
            return refused(2)
        store.holding[address] = count
        return list(request[:6]), True
    if function == 15:
        if address + count > len(store.coils):
            return refused(2)
        for k in range(count):
            store.coils[address + k] = bool(request[7 + k // 8] >> (k % 8) & 1)
        return list(request[:6]), True
    if function == 16:
        if address + count > len(store.holding):
            return refused(2)
        for k in range(count):
            store.holding[address + k] = struct.unpack(">H", request[7 + 2 * k:9 + 2 * k])[0]
        return list(request[:6]), True
    return refused(1)


def spoiled(fault, arg, request, body):
    """The bytes that go back for a request under a fault, or None for none."""
    if fault == "silent":
        return None
    if fault == "echo":
        return bytes(request)
    if fault == "exception":
        return sealed([SLAVE, request[1] | 0x80, int(arg)])
    if fault == "refuse":
        first, last = (int(n) for n in arg.split("-"))
        address, count = struct.unpack(">HH", request[2:6])
        if request[1] == 3 and address <= last and address + count > first:
            return sealed([SLAVE, 0x83, 2])
    if fault == "foreign":
        return sealed([int(arg)] + body[1:])
    if fault == "function":
        return sealed([SLAVE, int(arg) if arg else body[1] + 1] + body[2:])
    if fault == "count":
        extra = int(arg)
        return sealed(body[:2] + [body[2] + extra] + body[3:] + [0] * extra)
    if fault == "echo_address":
        return sealed(body[:2] + list(struct.pack(">H", (body[2] << 8 | body[3]) + 1)) + body[4:])
    if fault == "echo_value":
        return sealed(body[:4] + list(struct.pack(">H", (body[4] << 8 | body[5]) ^ 0x0100)))
    frame = sealed(body)
    if fault == "badcrc":
        return frame[:-1] + bytes([frame[-1] ^ 0xFF])
    if fault == "short":
        return frame[:-(int(arg) if arg else 2)]
    if fault == "trailing":
        return frame + bytes([0xA5] * (int(arg) if arg else 1))
    if fault == "noise":
        return bytes([0xA5] * (int(arg) if arg else 3)) + frame
    if fault == "glued":
        return frame + sealed([SLAVE, 3, 2, 0x66, 0x66])
    return frame


class Mixed:
    """A fault now and then, the same sequence every run."""

    FAULTS = [("silent", None), ("late", 1.2), ("glued", None), ("noise", 3),
              ("badcrc", None), ("foreign", 5), ("function", None), ("count", 2),
              ("short", 2), ("echo", None), ("exception", 6)]

    def __init__(self):
        import random
        self.random = random.Random(1)

    def pick(self, chance):
        if self.random.random() >= chance:
            return "none", None
        return self.random.choice(self.FAULTS)


def serve(arguments):
    folder = pathlib.Path(arguments.dir)
    line = os.open(arguments.port, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(line)
    termios.tcflush(line, termios.TCIOFLUSH)
    store = Store(folder / "store.json")
    faults = Faults(folder / "fault.json", line, store)
    mixed = Mixed()
    log = folder / "requests.log"
    answered_at = time.monotonic()
    (folder / "ready").touch()
    buffer = b""
    while True:
        readable, _, _ = select.select([line], [], [], 0.02)
        if not readable:
            faults.stale_check()
            if buffer:
                buffer = b""  # a request cut short: dropped, as a slave drops it
            continue
        chunk = os.read(line, 512)
        if not buffer:
            first_byte_at = time.monotonic()
        buffer += chunk
        length = request_length(buffer)
        if length == 0 or len(buffer) < length:
            continue
        request, buffer = buffer[:length], buffer[length:]
        if request[0] != SLAVE or crc16(request[:-2]) != struct.unpack("<H", request[-2:])[0]:
            continue
        fault, arg = faults.next()
        if fault == "mixed":
            fault, arg = mixed.pick(float(arg) if arg else 0.05)
        address, count = struct.unpack(">HH", request[2:6]) if len(request) >= 8 else (0, 0)
        silence = int((first_byte_at - answered_at) * 1e6)
        with open(log, "a", encoding="ascii") as file:
            file.write(f"{request[1]} {address} {count} {silence}\n")
        keep = [store.holding[:], store.coils[:]]
        body, changed = answer(store, request)
        if fault in ("ignore_write", "exception"):
            store.holding, store.coils = keep
            changed = False
        if changed:
            store.save()
        if fault == "late":
            time.sleep(float(arg))
        else:
            time.sleep(float(faults.current.get("delay", 0)))
        reply = spoiled(fault, arg, request, body)
        if reply is not None:
            os.write(line, reply)
        answered_at = time.monotonic()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", required=True, help="the serial device to answer on")
    parser.add_argument("--dir", required=True, help="folder of fault.json, store.json, the log")
    serve(parser.parse_args())


if __name__ == "__main__":
    main()
