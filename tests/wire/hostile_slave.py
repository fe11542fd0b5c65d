#!/usr/bin/python3
"""A Modbus slave that answers in a chosen wrong way, for testing a master.

Modbus RTU, raw bytes on a serial line (a pseudo-terminal), its own CRC; or
Modbus TCP on 127.0.0.1 (PORT 0: one the system picks), any number of
clients; slave (unit) 17 either way, the same answers in both framings.
  /usr/bin/python3 tests/wire/hostile_slave.py --port PTY --dir DIR
  /usr/bin/python3 tests/wire/hostile_slave.py --tcp PORT --dir DIR
DIR/ready appears once it listens; over TCP it holds the port and a newline.

Before each request it reads DIR/fault.json, {"fault": NAME, "arg": X,
"from": N, "times": K}: the fault applies to requests N .. N+K-1 counted
from 1 since the file last changed (default: from 1, every request), and
every other request is answered rightly; "delay": D (seconds, default 0)
answers every request D after it is read, the late fault's own ARG in its
place; "set": {"ADDRESS": VALUE, ...} sets holding registers when the file
changes. Faults (those marked RTU or TCP only in that framing; another
framing's fault draws no answer):
  none            the right answer
  silent          no answer
  late            the right answer after ARG seconds
  glued           RTU: the right answer with another whole frame right behind it
  stale           RTU: on the file's change, a frame that answers no request is
                  sent at once; requests are then answered rightly
  noise           RTU: ARG bytes of noise (default 3) run into the right answer
  badcrc          RTU: the right answer with its CRC spoiled
  foreign         answered as slave (unit) ARG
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
  other_transaction  TCP: an answer numbered as the transaction before, then
                  the right one, in one segment
  length_long     TCP: the right answer, its header's length ARG (default 1)
                  bytes more than the frame brings
  length_short    TCP: the right answer, its header's length ARG (default 1)
                  bytes less than its PDU; the rest of the PDU behind it
  protocol        TCP: the right answer with protocol identifier ARG (default 1)
  cut             TCP: the first ARG bytes of the right answer, then the
                  connection closed
  close           TCP: the connection closed at once, no answer
  reset           TCP: the connection reset at once (RST), no answer
  two_answers     TCP: the right answer twice in one segment (a gateway that retried)
FC17 (report slave ID) is answered with slave ID 17, run indicator on and
"hostile", under the same faults.
  mixed           each request, with the chance ARG (default 0.05), one of the
                  faults above that a read can meet in the framing, chosen at
                  random (seed 1)
(An exception, too, leaves the store as it was.)

The store: coils 0-1999 on at multiples of 3, discrete inputs 0-1999 on at
multiples of 5, input registers 0-999 0x3000 + address, holding registers
0-1999 their address. Anything beyond answers exception 2. DIR/store.json
holds the holding registers and coils after every write. DIR/requests.log
gets one line a request: "FUNCTION ADDRESS COUNT SILENCE_US", the last the
quiet the line kept between the end of the previous answer and this request.
A request for another slave (unit) is not answered.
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
    """The right answer's PDU to a request's PDU, and whether the store changed."""
    function = request[0]

    def refused(code):
        return [function | 0x80, code], False

    if function == REPORT_SLAVE_ID:
        return [function, len(REPORT)] + list(REPORT), False
    if len(request) < 5:
        return refused(1)
    address, count = struct.unpack(">HH", request[1:5])

    if function in (1, 2):
        table = store.coils if function == 1 else store.inputs
        if address + count > len(table):
            return refused(2)
        data = bytearray((count + 7) // 8)
        for k in range(count):
            if table[address + k]:
                data[k // 8] |= 1 << (k % 8)
        return [function, len(data)] + list(data), False
    if function in (3, 4):
        table = store.holding if function == 3 else store.input_registers
        if address + count > len(table):
            return refused(2)
        data = b"".join(struct.pack(">H", v) for v in table[address:address + count])
        return [function, len(data)] + list(data), False
    if function == 5:
        if address >= len(store.coils):
            return refused(2)
        store.coils[address] = count == 0xFF00
        return list(request[:5]), True
    if function == 6:
        if address >= len(store.holding):
            return refused(2)
        store.holding[address] = count
        return list(request[:5]), True
    if function == 15:
        if address + count > len(store.coils):
            return refused(2)
        for k in range(count):
            store.coils[address + k] = bool(request[6 + k // 8] >> (k % 8) & 1)
        return list(request[:5]), True
    if function == 16:
        if address + count > len(store.holding):
            return refused(2)
        for k in range(count):
            store.holding[address + k] = struct.unpack(">H", request[6 + 2 * k:8 + 2 * k])[0]
        return list(request[:5]), True
    return refused(1)


class Rtu:
    """The framing of a serial line: the slave's address, the PDU, the CRC."""

    FAULTS = {"glued", "stale", "noise", "badcrc"}

    def __init__(self, request):
        self.request = request
        self.pdu = request[1:-2]

    def frame(self, pdu, node=SLAVE):
        return sealed([node] + list(pdu))

    def spoiled(self, fault, arg, frame):
        if fault == "badcrc":
            return frame[:-1] + bytes([frame[-1] ^ 0xFF])
        if fault == "noise":
            return bytes([0xA5] * (int(arg) if arg else 3)) + frame
        if fault == "glued":
            return frame + sealed([SLAVE, 3, 2, 0x66, 0x66])
        return frame


class Mbap:
    """The framing of Modbus TCP: the MBAP header (transaction, protocol, length, unit)."""

    FAULTS = {"other_transaction", "length_long", "length_short", "protocol", "cut", "close",
              "reset", "two_answers"}

    def __init__(self, request):
        self.request = request
        self.transaction, _, _, self.unit = struct.unpack(">HHHB", request[:7])
        self.pdu = request[7:]

    def frame(self, pdu, node=None, transaction=None):
        transaction = self.transaction if transaction is None else transaction
        node = self.unit if node is None else node
        return struct.pack(">HHHB", transaction, 0, 1 + len(pdu), node) + bytes(pdu)

    def spoiled(self, fault, arg, frame):
        def with_length(length):
            return frame[:4] + struct.pack(">H", length) + frame[6:]

        n = int(arg) if arg else 1
        length = len(frame) - 6
        if fault == "other_transaction":
            return self.frame(frame[7:], transaction=(self.transaction - 1) & 0xFFFF) + frame
        if fault == "length_long":
            return with_length(length + n)
        if fault == "length_short":
            return with_length(length - n)
        if fault == "protocol":
            return frame[:2] + struct.pack(">H", n) + frame[4:]
        if fault == "cut":
            return frame[:int(arg)]
        if fault in ("close", "reset"):
            return b""
        if fault == "two_answers":
            return frame + frame
        return frame


ANY_FRAMING = Rtu.FAULTS | Mbap.FAULTS


def spoiled(fault, arg, framing, body):
    """The bytes that go back for a request under a fault, or None for none; `body` the right
    answer's PDU, `framing` the request's (Rtu or Mbap) that frames it."""
    asked = framing.pdu
    if fault == "silent" or (fault in ANY_FRAMING and fault not in framing.FAULTS):
        return None
    if fault == "echo":
        return bytes(framing.request)
    if fault == "exception":
        return framing.frame([asked[0] | 0x80, int(arg)])
    if fault == "refuse":
        first, last = (int(n) for n in arg.split("-"))
        address, count = struct.unpack(">HH", asked[1:5])
        if asked[0] == 3 and address <= last and address + count > first:
            return framing.frame([0x83, 2])
    if fault == "foreign":
        return framing.frame(body, int(arg))
    if fault == "function":
        return framing.frame([int(arg) if arg else body[0] + 1] + body[1:])
    if fault == "count":
        extra = int(arg)
        return framing.frame(body[:1] + [body[1] + extra] + body[2:] + [0] * extra)
    if fault == "echo_address":
        return framing.frame(body[:1] + list(struct.pack(">H", (body[1] << 8 | body[2]) + 1)) +
                             body[3:])
    if fault == "echo_value":
        return framing.frame(body[:3] + list(struct.pack(">H", (body[3] << 8 | body[4]) ^ 0x0100)))
    frame = framing.frame(body)
    if fault == "short":
        return frame[:-(int(arg) if arg else 2)]
    if fault == "trailing":
        return frame + bytes([0xA5] * (int(arg) if arg else 1))
    return framing.spoiled(fault, arg, frame)


class Mixed:
    """A fault now and then, the same sequence every run."""

    FAULTS = [("silent", None), ("late", 1.2), ("foreign", 5), ("function", None),
              ("count", 2), ("short", 2), ("echo", None), ("exception", 6)]
    RTU = [("glued", None), ("noise", 3), ("badcrc", None)]
    TCP = [("other_transaction", None), ("length_short", 1), ("two_answers", None)]

    def __init__(self):
        import random
        self.random = random.Random(1)

    def pick(self, chance, framing):
        if self.random.random() >= chance:
            return "none", None
        return self.random.choice(self.FAULTS + (self.RTU if framing is Rtu else self.TCP))


class Slave:
    """What both framings share: the store, the faults, the log, the answer to one request."""

    def __init__(self, folder, line=None):
        self.store = Store(folder / "store.json")
        self.faults = Faults(folder / "fault.json", line, self.store)
        self.mixed = Mixed()
        self.log = folder / "requests.log"
        self.answered_at = time.monotonic()

    def reply(self, framing, first_byte_at):
        """The bytes that go back for a whole request of ours, None for none; and the fault."""
        fault, arg = self.faults.next()
        if fault == "mixed":
            fault, arg = self.mixed.pick(float(arg) if arg else 0.05, type(framing))
        asked = framing.pdu
        address, count = struct.unpack(">HH", asked[1:5]) if len(asked) >= 5 else (0, 0)
        silence = int((first_byte_at - self.answered_at) * 1e6)
        with open(self.log, "a", encoding="ascii") as file:
            file.write(f"{asked[0]} {address} {count} {silence}\n")
        store = self.store
        keep = [store.holding[:], store.coils[:]]
        body, changed = answer(store, asked)
        if fault in ("ignore_write", "exception"):
            store.holding, store.coils = keep
            changed = False
        if changed:
            store.save()
        if fault == "late":
            time.sleep(float(arg))
        else:
            time.sleep(float(self.faults.current.get("delay", 0)))
        return spoiled(fault, arg, framing, body), fault

    def answered(self):
        self.answered_at = time.monotonic()


def serve_line(folder, port):
    line = os.open(port, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(line)
    termios.tcflush(line, termios.TCIOFLUSH)
    slave = Slave(folder, line)
    (folder / "ready").touch()
    buffer = b""
    while True:
        readable, _, _ = select.select([line], [], [], 0.02)
        if not readable:
            slave.faults.stale_check()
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
        reply, _ = slave.reply(Rtu(request), first_byte_at)
        if reply is not None:
            os.write(line, reply)
        slave.answered()


def serve_tcp(folder, port):
    import socket
    slave = Slave(folder)
    listener = socket.create_server(("127.0.0.1", port))
    ready = folder / "ready.tmp"
    ready.write_text(f"{listener.getsockname()[1]}\n")
    ready.replace(folder / "ready")
    clients = {}  # each connection and the bytes it sent that are no whole request yet
    while True:
        readable, _, _ = select.select([listener, *clients], [], [])
        for client in readable:
            if client is listener:
                clients[listener.accept()[0]] = b""
                continue
            try:
                chunk = client.recv(512)
            except ConnectionError:
                chunk = b""
            if not chunk:
                client.close()
                del clients[client]
                continue
            if not clients[client]:
                first_byte_at = time.monotonic()
            buffer = clients[client] + chunk
            # A whole frame as its header measures it; edhost sends no other.
            while len(buffer) >= 6 and len(buffer) >= 6 + struct.unpack(">H", buffer[4:6])[0]:
                length = 6 + struct.unpack(">H", buffer[4:6])[0]
                framing, buffer = Mbap(buffer[:length]), buffer[length:]
                if framing.unit != SLAVE or len(framing.pdu) == 0:
                    continue
                reply, fault = slave.reply(framing, first_byte_at)
                if reply is not None:
                    client.sendall(reply)
                slave.answered()
                if fault == "reset":
                    # A zero linger: close sends RST in place of FIN.
                    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                      struct.pack("ii", 1, 0))
                if fault in ("cut", "close", "reset"):
                    client.close()
                    del clients[client]
                    break
            else:
                clients[client] = buffer


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--port", help="the serial device to answer on")
    where.add_argument("--tcp", type=int, help="the TCP port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--dir", required=True, help="folder of fault.json, store.json, the log")
    arguments = parser.parse_args()
    folder = pathlib.Path(arguments.dir)
    if arguments.port:
        serve_line(folder, arguments.port)
    else:
        serve_tcp(folder, arguments.tcp)


if __name__ == "__main__":
    main()
