#!/usr/bin/python3
"""A serial line at its real speed, with a Modbus RTU slave behind it.

A pseudo-terminal passes bytes at once; this one passes each at its
character time for the line settings given, both ways, so that a master on
DIR/edhost sees the timing of a real line. Behind the line either its own
slave answers reads (FC01 to FC04) a fixed turnaround after a request's
last byte, with its own framing (raw bytes, the CRC of the wire tests'
hostile slave, no Modbus library), or with --far DEVICE another slave's
line (say one end of a socat pair, the slave on the other) gets every byte
and its bytes come back timed alike.

  line_emulator.py start DIR [options]   start in the background, wait (bounded) until ready
  line_emulator.py stop DIR              end the one started for DIR
  line_emulator.py serve DIR [options]   run in the foreground

Options: --baud 19200, --format 8E1 (data bits, parity N/E/O, stop bits:
the character time counts 1 start bit and these), --turnaround-ms 1,
--slave 17 (repeatable; N@BAUD: that slave talks at BAUD alone, the others at
--baud), --refuse AREA:FIRST-LAST (repeatable; AREA is coil, input, ireg or
hreg; a read touching those wire addresses is answered with exception 2),
--far DEVICE, --agree.

With --agree a frame reaches a slave only when the master's line settings
agree with the slave's (its speed, and --format's stop bits and parity);
otherwise the slave sees no frame of its and stays silent. What the master's
end of a pseudo-terminal shows is limited: Linux keeps the speed, CSTOPB and
PARODD there, but clears PARENB and forces CS8, so odd parity is told from
the others, and even parity, no parity and 7 or 8 data bits are not. The
character time stays that of --baud.

The data store of its own slave, the same for every slave address, over
the whole of each area:
  coils             on where the wire address is a multiple of 3
  discrete inputs   on where the wire address is a multiple of 5
  input registers   0x3000 + the wire address (modulo 65536)
  holding registers the wire address itself
A read of more than 2000 bits or 125 registers, or of none, is answered
with exception 3; one past address 65535 with exception 2; any other
function with exception 1. A frame with a bad CRC, or for another slave,
is not answered.

DIR/requests.log gets one line a frame from the master (a frame ends at
its function's length, or at 3.5 characters of silence):
  START SILENCE_MS SLAVE FUNCTION ADDRESS COUNT OUTCOME END
START is when its first byte began on the line and END when the answer's
last byte will have left it (monotonic seconds; the frame's own end when
there is no answer); SILENCE_MS the line's silence before it; OUTCOME is
answered, exception-N, bad-crc, foreign, short, collision (it began before
the slave's answer had ended; not answered), disagree (--agree: the master's
line settings are not the slave's; not answered) or relayed (--far).
"""
import argparse
import collections
import os
import select
import signal
import subprocess
import sys
import termios
import time
import tty

from hostile_slave import sealed  # a frame with its CRC

AREAS = {"coil": 1, "input": 2, "ireg": 4, "hreg": 3}  # by their read function
BIT_FUNCTIONS = (1, 2)
READ_LIMITS = {1: 2000, 2: 2000, 3: 125, 4: 125}
START_WAIT_S = 10
STOP_WAIT_S = 3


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


SPEEDS = {getattr(termios, f"B{baud}"): baud
          for baud in (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}


def master_line(fd):
    """(speed, two stop bits, odd parity) as the master's end of the pty shows them."""
    cflag, speed = termios.tcgetattr(fd)[2], termios.tcgetattr(fd)[5]
    return SPEEDS.get(speed), bool(cflag & termios.CSTOPB), bool(cflag & termios.PARODD)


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


class Way:
    """Bytes crossing the line one way: each is through when its last bit is."""

    def __init__(self, char_s):
        self.char_s = char_s
        self.queue = collections.deque()  # (when it is through, byte)
        self.free_at = 0.0

    def send(self, data, start):
        for byte in data:
            self.free_at = max(start, self.free_at) + self.char_s
            self.queue.append((self.free_at, byte))

    def through(self, now):
        while self.queue and self.queue[0][0] <= now:
            yield self.queue.popleft()

    def next_due(self):
        return self.queue[0][0] if self.queue else None


def put(fd, byte):
    try:
        os.write(fd, bytes([byte]))
    except BlockingIOError:
        pass  # nobody reads that end


class Line:
    def __init__(self, arguments, master, far):
        data_bits, parity, stop_bits = arguments.format
        self.char_s = (1 + data_bits + (parity != "N") + stop_bits) / arguments.baud
        self.frame_gap_s = 0.00175 if arguments.baud > 19200 else 3.5 * self.char_s
        self.turnaround_s = arguments.turnaround_ms / 1000
        # Each slave's line: (speed, two stop bits, odd parity).
        self.slaves = {slave: (baud or arguments.baud, stop_bits == 2, parity == "O")
                       for slave, baud in (arguments.slave or [(17, None)])}
        self.agree = arguments.agree
        self.refused = arguments.refuse or []
        self.master = master
        self.far = far  # None: the slave is our own
        self.to_slave = Way(self.char_s)
        self.to_master = Way(self.char_s)
        self.log = open(os.path.join(arguments.dir, "requests.log"), "a", encoding="ascii")
        self.frame = bytearray()
        self.frame_start = self.frame_end = 0.0
        self.quiet_since = time.monotonic()  # when the line last fell silent

    def run(self):
        inputs = [self.master] + ([self.far] if self.far is not None else [])
        while True:
            now = time.monotonic()
            for due, byte in self.to_slave.through(now):
                if self.far is not None:
                    put(self.far, byte)
                self.collect(byte, due)
            for due, byte in self.to_master.through(now):
                put(self.master, byte)
                self.quiet_since = max(self.quiet_since, due)
            if self.frame and now >= self.frame_end + self.frame_gap_s:
                self.finish()  # silence: the frame is over
            readable = select.select(inputs, [], [], self.timeout(now))[0]
            now = time.monotonic()
            if self.master in readable:
                self.to_slave.send(os.read(self.master, 512), now)
            if self.far in readable:
                self.to_master.send(os.read(self.far, 512), now)

    def timeout(self, now):
        deadlines = [t for t in (self.to_slave.next_due(), self.to_master.next_due(),
                                 self.frame_end + self.frame_gap_s if self.frame else None)
                     if t is not None]
        return max(0.0, min(deadlines) - now) if deadlines else None

    def collect(self, byte, due):
        """A byte through to the slave's end; a frame ends at its function's length."""
        if not self.frame:
            self.frame_start = due - self.char_s
        self.frame.append(byte)
        self.frame_end = due
        if len(self.frame) == expected_length(self.frame):
            self.finish()

    def finish(self):
        frame, start, end = bytes(self.frame), self.frame_start, self.frame_end
        self.frame.clear()
        silence_ms = (start - self.quiet_since) * 1000
        self.quiet_since = end
        if self.far is not None:
            outcome, answer_end = "relayed", end
        elif silence_ms < 0:
            outcome, answer_end = "collision", end
        else:
            outcome, answer_end = self.answer(frame, end)
        fields = [frame[0] if frame else 0, frame[1] if len(frame) > 1 else 0,
                  int.from_bytes(frame[2:4], "big"), int.from_bytes(frame[4:6], "big")]
        self.log.write(f"{start:.6f} {silence_ms:.3f} {' '.join(map(str, fields))} "
                       f"{outcome} {answer_end:.6f}\n")
        self.log.flush()

    def answer(self, frame, end):
        """The outcome, and when the answer will have left the line (the frame's end without one)."""
        expected = expected_length(frame)
        if len(frame) < 4 or (expected is not None and len(frame) != expected):
            return "short", end
        if sealed(frame[:-2]) != frame:
            return "bad-crc", end
        if frame[0] not in self.slaves:
            return "foreign", end
        if self.agree and master_line(self.master) != self.slaves[frame[0]]:
            return "disagree", end
        answer, outcome = read_answer(frame[0], frame[1], int.from_bytes(frame[2:4], "big"),
                                      int.from_bytes(frame[4:6], "big"), self.refused)
        self.to_master.send(sealed(answer), end + self.turnaround_s)
        return outcome, self.to_master.free_at


def line_format(text):
    if len(text) != 3 or text[0] not in "78" or text[1] not in "NEO" or text[2] not in "12":
        raise argparse.ArgumentTypeError(f"{text} is not a line format such as 8E1")
    return int(text[0]), text[1], int(text[2])


def slave_line(text):
    """N or N@BAUD: a slave address, and the speed it alone talks at."""
    try:
        slave, _, baud = text.partition("@")
        return int(slave), int(baud) if baud else None
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text} is not N or N@BAUD") from None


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
    far = None
    if arguments.far:
        far = os.open(arguments.far, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(far)
    line = Line(arguments, master, far)
    open(os.path.join(arguments.dir, "ready"), "w", encoding="ascii").close()
    # The slave end stays open here too, so the line outlives each master's run.
    line.run()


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
    parser.add_argument("--slave", type=slave_line, action="append")
    parser.add_argument("--refuse", type=refused_range, action="append")
    parser.add_argument("--far")
    parser.add_argument("--agree", action="store_true")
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
