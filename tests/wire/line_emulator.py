#!/usr/bin/python3
"""A serial line at its real speed, with a Modbus RTU slave behind it.

A pseudo-terminal passes bytes at once; this one passes each at its
character time for the line settings given, so that a master on DIR/edhost
sees the timing of a real line. Behind the line a slave answers reads
(FC01 to FC04) a fixed turnaround after a request's last byte, with its own
framing and CRC (raw bytes, no Modbus library).

  line_emulator.py start DIR [options]   start in the background, wait (bounded) until ready
  line_emulator.py stop DIR              end the one started for DIR
  line_emulator.py serve DIR [options]   run in the foreground

Options: --baud 19200, --format 8E1 (data bits, parity N/E/O, stop bits:
the character time counts 1 start bit and these), --turnaround-ms 1,
--slave 17 (repeatable), --refuse AREA:FIRST-LAST (repeatable; AREA is coil,
input, ireg or hreg; a read touching those wire addresses is answered with
exception 2).

The data store, the same for every slave, over the whole of each area:
  coils             on where the wire address is a multiple of 3
  discrete inputs   on where the wire address is a multiple of 5
  input registers   0x3000 + the wire address (modulo 65536)
  holding registers the wire address itself
A read of more than 2000 bits or 125 registers, or of none, is answered
with exception 3; one past address 65535 with exception 2; any other
function with exception 1. A frame with a bad CRC, or for another slave,
is not answered.

DIR/requests.log gets one line a frame from the master:
  START SILENCE_MS SLAVE FUNCTION ADDRESS COUNT OUTCOME END
START is when its first byte began on the line and END when the answer's
last byte left it (monotonic seconds; END is START's frame end when there
is no answer); SILENCE_MS the line's silence before it; OUTCOME is
answered, exception-N, bad-crc, foreign, short or collision (it arrived
while the slave was sending).
"""
import argparse
import os
import select
import signal
import subprocess
import sys
import time
import tty

AREAS = {"coil": 1, "input": 2, "ireg": 4, "hreg": 3}  # by their read function
BIT_FUNCTIONS = (1, 2)
READ_LIMITS = {1: 2000, 2: 2000, 3: 125, 4: 125}
START_WAIT_S = 10
STOP_WAIT_S = 3


def crc16(frame):
    crc = 0xFFFF
    for byte in frame:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def element(function, address):
    if function == 1:
        return int(address % 3 == 0)
    if function == 2:
        return int(address % 5 == 0)
    if function == 4:
        return (0x3000 + address) & 0xFFFF
    return address


def read_answer(slave, function, address, count, refused):
    """The answer's bytes without CRC, and its outcome."""
    if function not in READ_LIMITS:
        return bytes([slave, function | 0x80, 1]), "exception-1"
    if not 1 <= count <= READ_LIMITS[function]:
        return bytes([slave, function | 0x80, 3]), "exception-3"
    end = address + count
    if end > 65536 or any(f == function and first < end and address <= last
                          for f, first, last in refused):
        return bytes([slave, function | 0x80, 2]), "exception-2"
    values = [element(function, a) for a in range(address, end)]
    if function in BIT_FUNCTIONS:
        data = bytes(sum(bit << k for k, bit in enumerate(values[i:i + 8]))
                     for i in range(0, count, 8))
    else:
        data = b"".join(v.to_bytes(2, "big") for v in values)
    return bytes([slave, function, len(data)]) + data, "answered"


def expected_length(frame):
    """A request's length from its function code, or None while unknown."""
    if len(frame) < 2:
        return None
    function = frame[1]
    if function in (1, 2, 3, 4, 5, 6):
        return 8
    if function in (15, 16):
        return 9 + frame[6] if len(frame) >= 7 else None
    return None  # ended by the line's silence


class Line:
    def __init__(self, arguments, master):
        data_bits, parity, stop_bits = arguments.format
        self.char_s = (1 + data_bits + (parity != "N") + stop_bits) / arguments.baud
        self.frame_gap_s = 0.00175 if arguments.baud > 19200 else 3.5 * self.char_s
        self.turnaround_s = arguments.turnaround_ms / 1000
        self.slaves = set(arguments.slave or [17])
        self.refused = arguments.refuse or []
        self.master = master
        self.log = open(os.path.join(arguments.dir, "requests.log"), "a", encoding="ascii")
        self.idle_since = time.monotonic()  # when the line last fell silent
        self.pending = bytearray()
        self.pending_ends = []

    def receive(self):
        """One frame from the master: its bytes, when it began and ended on the line."""
        frame, ends = self.pending, self.pending_ends  # bytes, and when each ends on the line
        length = None
        while True:
            length = expected_length(frame)
            if length is not None and len(frame) >= length:
                break
            timeout = None if not ends else max(0.0, ends[-1] + self.frame_gap_s - time.monotonic())
            if not select.select([self.master], [], [], timeout)[0]:
                break  # silence: the frame is over
            now = time.monotonic()
            for byte in os.read(self.master, 512):
                frame.append(byte)
                ends.append(max(now, ends[-1] if ends else self.idle_since) + self.char_s)
        size = len(frame) if length is None else min(length, len(frame))
        # Bytes beyond the frame begin the next one.
        self.pending, self.pending_ends = frame[size:], ends[size:]
        return bytes(frame[:size]), ends[0] - self.char_s, ends[size - 1]

    def transmit(self, answer, start):
        """Each byte written when its last bit has crossed the line; False on a collision."""
        collided = False
        for k, byte in enumerate(answer):
            due = start + (k + 1) * self.char_s
            while (wait := due - time.monotonic()) > 0:
                if select.select([self.master], [], [], wait)[0]:
                    os.read(self.master, 512)  # both ends talking at once
                    collided = True
            try:
                os.write(self.master, bytes([byte]))
            except BlockingIOError:
                pass  # nobody reads the line
        self.idle_since = start + len(answer) * self.char_s
        return not collided

    def serve_one(self):
        frame, start, end = self.receive()
        silence_ms = (start - self.idle_since) * 1000
        self.idle_since = end
        fields = [frame[0] if frame else 0, frame[1] if len(frame) > 1 else 0,
                  int.from_bytes(frame[2:4], "big"), int.from_bytes(frame[4:6], "big")]
        outcome, answer_end = self.answer(frame, end)
        self.log.write(f"{start:.6f} {silence_ms:.3f} {' '.join(map(str, fields))} "
                       f"{outcome} {answer_end:.6f}\n")
        self.log.flush()

    def answer(self, frame, end):
        """The outcome, and when the answer left the line (the frame's end without one)."""
        expected = expected_length(frame)
        if len(frame) < 4 or (expected is not None and len(frame) != expected):
            return "short", end
        if crc16(frame[:-2]) != frame[-2:]:
            return "bad-crc", end
        if frame[0] not in self.slaves:
            return "foreign", end
        answer, outcome = read_answer(frame[0], frame[1], int.from_bytes(frame[2:4], "big"),
                                      int.from_bytes(frame[4:6], "big"), self.refused)
        answer += crc16(answer)
        start = end + self.turnaround_s
        if not self.transmit(answer, start):
            outcome = "collision"
        return outcome, start + len(answer) * self.char_s


def line_format(text):
    if len(text) != 3 or text[0] not in "78" or text[1] not in "NEO" or text[2] not in "12":
        raise argparse.ArgumentTypeError(f"{text} is not a line format such as 8E1")
    return int(text[0]), text[1], int(text[2])


def refused_range(text):
    try:
        area, rest = text.split(":")
        first, last = (int(part) for part in rest.split("-"))
        return AREAS[area], first, last
    except (KeyError, ValueError):
        raise argparse.ArgumentTypeError(f"{text} is not AREA:FIRST-LAST") from None


def serve(arguments):
    master, slave = os.openpty()
    tty.setraw(slave)  # no echo, no line editing: the master end sees raw bytes
    os.set_blocking(master, False)
    link = os.path.join(arguments.dir, "edhost")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.ttyname(slave), link)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    line = Line(arguments, master)
    open(os.path.join(arguments.dir, "ready"), "w", encoding="ascii").close()
    # The slave end stays open here too, so the line outlives each master's run.
    while True:
        line.serve_one()


def ours(pid, folder):
    """Whether pid is still an emulator of this folder (a pid may be reused)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            words = file.read().split(b"\0")
    except OSError:
        return False
    return b"serve" in words and os.fsencode(folder) in words


def stop(folder):
    pid_file = os.path.join(folder, "emulator.pid")
    try:
        with open(pid_file, encoding="ascii") as file:
            pid = int(file.read())
    except (OSError, ValueError):
        return
    os.remove(pid_file)
    if not ours(pid, folder):
        return
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + STOP_WAIT_S
    while ours(pid, folder) and time.monotonic() < deadline:
        time.sleep(0.05)
    if ours(pid, folder):
        os.kill(pid, signal.SIGKILL)


def start(arguments, options):
    folder = arguments.dir
    stop(folder)
    os.makedirs(folder, exist_ok=True)
    for name in ("ready", "requests.log", "edhost"):
        if os.path.lexists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    # Outputs to a file: a child holding ctest's pipe would keep the test running.
    with open(os.path.join(folder, "emulator.out"), "w", encoding="ascii") as out:
        child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", folder,
                                  *options], stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                 start_new_session=True)
    with open(os.path.join(folder, "emulator.pid"), "w", encoding="ascii") as file:
        file.write(str(child.pid))
    deadline = time.monotonic() + START_WAIT_S
    while not os.path.exists(os.path.join(folder, "ready")):
        if child.poll() is not None or time.monotonic() > deadline:
            with open(os.path.join(folder, "emulator.out"), encoding="ascii") as out:
                sys.stderr.write("the line emulator did not start:\n" + out.read())
            stop(folder)
            return 1
        time.sleep(0.05)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["start", "stop", "serve"])
    parser.add_argument("dir")
    parser.add_argument("--baud", type=int, default=19200)
    parser.add_argument("--format", type=line_format, default=line_format("8E1"))
    parser.add_argument("--turnaround-ms", type=float, default=1.0)
    parser.add_argument("--slave", type=int, action="append")
    parser.add_argument("--refuse", type=refused_range, action="append")
    arguments = parser.parse_args()
    if arguments.command == "stop":
        stop(os.path.abspath(arguments.dir))
        return 0
    arguments.dir = os.path.abspath(arguments.dir)
    if arguments.command == "start":
        return start(arguments, sys.argv[3:])
    serve(arguments)
    return 0


if __name__ == "__main__":
    sys.exit(main())
