#!/usr/bin/python3
"""The line emulator's slave and its line, seen from the master's end.

  line_emulator_test.py DIR EDHOST
  line_emulator_test.py DIR EDHOST FAR_DIR

DIR holds an emulator started at 9600 8E1 with a turnaround of 2 ms,
slave 17 and holding registers 200-209 refused (the CTest fixture). With
FAR_DIR, it was started at 9600 8E1 with --far FAR_DIR/edhost, the master's
end of the wire tests' socat pair, whose other end has slave.py.
"""
import os
import select
import subprocess
import sys
import time
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_slave import sealed  # noqa: E402

CHARACTER_S = 11 / 9600
TURNAROUND_S = 0.002
NO_ANSWER_WAIT_S = 0.3


def frame(text):
    """Hex bytes with their CRC appended."""
    return sealed(bytes.fromhex(text))


class Master(unittest.TestCase):
    """The master's end of the emulated line, opened raw."""
    folder = ""
    edhost = ""

    def setUp(self):
        self.port = os.open(os.path.join(self.folder, "edhost"), os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.port)

    def tearDown(self):
        os.close(self.port)

    def exchange(self, request, length):
        """The answer of `length` bytes (fewer when the line falls silent) and its time."""
        sent = time.monotonic()
        os.write(self.port, request)
        answer = b""
        while len(answer) < length and select.select([self.port], [], [], NO_ANSWER_WAIT_S)[0]:
            answer += os.read(self.port, length - len(answer))
        return answer, time.monotonic() - sent

    def edhost_read(self, *texts):
        port = os.path.join(self.folder, "port9600.txt")
        text = subprocess.run([self.edhost, "port", "default"], check=True, capture_output=True,
                              text=True, timeout=10).stdout
        with open(port, "w", encoding="ascii") as file:
            file.write(text.replace("Speed=0192", "Speed=0096"))
        return subprocess.run([self.edhost, "read", *texts, "--device",
                               os.path.join(self.folder, "edhost"), "--slave", "17", "--port",
                               port], capture_output=True, text=True, timeout=20)

    def log_lines(self, folder=None):
        with open(os.path.join(folder or self.folder, "requests.log"), encoding="ascii") as log:
            return [line.split() for line in log]


class LineEmulator(Master):

    def test_crc_of_known_frames(self):
        # The Modbus serial line's own examples.
        self.assertEqual(frame("010300000001").hex(), "010300000001840a")
        self.assertEqual(frame("1103006B0003").hex(), "1103006b00037687")

    def test_answers_from_the_data_store(self):
        cases = [
            ("holding registers are their address", "1103006B0003", "110306006B006C006D"),
            ("coils on at multiples of 3", "11010000000A", "1101024902"),
            ("discrete inputs at multiples of 5", "110200000006", "11020121"),
            ("input registers 0x3000 on", "1104FFFF0001", "1104022FFF"),
            ("past the last address", "1104FFFF0002", "118402"),
            ("126 registers", "11030000007E", "118303"),
            ("a refused range", "110300C5000A", "118302"),
            ("a write: read only", "110600000001", "118601"),
        ]
        for name, request, answer in cases:
            with self.subTest(name):
                expected = frame(answer)
                got, _ = self.exchange(frame(request), len(expected))
                self.assertEqual(got.hex(), expected.hex())

    def test_each_byte_takes_its_character_time(self):
        answer, elapsed = self.exchange(frame("110300000004"), 13)
        self.assertEqual(len(answer), 13)
        # The request's 8 bytes, the turnaround and the answer's 13 bytes at the least.
        self.assertGreaterEqual(elapsed, 21 * CHARACTER_S + TURNAROUND_S)

    def test_frames_it_must_not_answer(self):
        cases = [
            ("a bad CRC", frame("110300000001")[:-1] + b"\0", "bad-crc"),
            ("another slave", frame("120300000001"), "foreign"),
            ("a frame cut short", bytes.fromhex("1103"), "short"),
        ]
        for name, request, outcome in cases:
            with self.subTest(name):
                answer, _ = self.exchange(request, 1)
                self.assertEqual(answer, b"")
                self.assertEqual(self.log_lines()[-1][6], outcome)

    def test_edhost_reads_through_it(self):
        before = len(self.log_lines())
        result = self.edhost_read("400011", "000004")
        self.assertEqual((result.stdout, result.returncode), ("400011: 10\n000004: 1\n", 0))
        lines = self.log_lines()[before:]
        self.assertEqual([line[2:7] for line in lines],
                         [["17", "1", "3", "1", "answered"], ["17", "3", "10", "1", "answered"]])


class Relay(Master):
    """slave.py behind the emulated line."""
    far = ""

    def test_bytes_pass_both_ways_at_their_character_time(self):
        expected = frame("11030200" "0A")  # slave.py's holding register 10 holds 10
        answer, elapsed = self.exchange(frame("1103000A0001"), len(expected))
        self.assertEqual(answer.hex(), expected.hex())
        self.assertGreaterEqual(elapsed, (8 + len(expected)) * CHARACTER_S)
        self.assertEqual(self.log_lines()[-1][2:7], ["17", "3", "10", "1", "relayed"])

    def test_edhost_reads_slave_py_through_it(self):
        before = len(self.log_lines(self.far))
        result = self.edhost_read("400002", "300001")
        self.assertEqual((result.stdout, result.returncode), ("400002: 1\n300001: 12288\n", 0))
        self.assertEqual(self.log_lines(self.far)[before:], [["4", "0", "1"], ["3", "1", "1"]])


if __name__ == "__main__":
    Master.folder, Master.edhost = sys.argv[1], sys.argv[2]
    if len(sys.argv) > 3:
        Relay.far = sys.argv[3]
        unittest.main(argv=sys.argv[:1], defaultTest="Relay")
    else:
        unittest.main(argv=sys.argv[:1], defaultTest="LineEmulator")
