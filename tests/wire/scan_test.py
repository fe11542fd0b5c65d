#!/usr/bin/python3
"""edhost scan on an emulated line with two slaves: 17 at 19200 bit/s and 9
at 9600 bit/s alone, both 8E1, each answering only a master whose line
settings agree with its own (line_emulator.py --agree, started by the CTest
fixture for DIR).

  scan_test.py DIR EDHOST

The pseudo-terminal shows the master's speed, stop bits and odd parity, but
not even parity, no parity or the data bits: a scan over those finds the same
slave on each, and the test says so rather than asserting what the line
cannot show.
"""
import os
import subprocess
import sys
import unittest

RUN_TIMEOUT_S = 60


class Scan(unittest.TestCase):
    folder = ""
    edhost = ""

    def edhost_run(self, *args):
        return subprocess.run([self.edhost, *args], capture_output=True, text=True,
                              timeout=RUN_TIMEOUT_S, check=False)

    def test_finds_both_slaves_each_on_its_own_speed_and_no_ghost(self):
        out = os.path.join(self.folder, "found")
        os.makedirs(out, exist_ok=True)
        for name in os.listdir(out):
            os.remove(os.path.join(out, name))
        scan = self.edhost_run("scan", "--device", os.path.join(self.folder, "edhost"),
                               "--slaves", "1-20", "--baud", "9600,19200", "--parity",
                               "even,odd", "--timeout", "50", "--out", out)
        self.assertEqual(scan.returncode, 0, scan.stderr)
        self.assertEqual(scan.stdout,
                         "slave  line       probe  answer\n"
                         "9      9600 8E1   FC03   answered\n"
                         "17     19200 8E1  FC03   answered\n"
                         "2 slaves found\n")
        self.assertIn("20 addresses on 4 line settings", scan.stderr)
        self.assertNotIn("noise", scan.stderr)
        self.assertEqual(sorted(os.listdir(out)),
                         ["node-17.txt", "node-9.txt", "port-19200-8E1.txt",
                          "port-9600-8E1.txt"])
        # The texts written are the driver's own: it accepts them, and they say what was found.
        for kind, name, line in (("port", "port-9600-8E1.txt", "Speed=0096"),
                                 ("port", "port-19200-8E1.txt", "Speed=0192"),
                                 ("node", "node-9.txt", "SlvAddr=009"),
                                 ("node", "node-17.txt", "SlvAddr=017")):
            path = os.path.join(out, name)
            check = self.edhost_run(kind, "check", "--strict", path)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            with open(path, encoding="ascii") as file:
                self.assertIn(line, file.read().splitlines())
        # The scan's texts take the slave back: a read with them is answered.
        read = self.edhost_run("read", "400005", "--device", os.path.join(self.folder, "edhost"),
                               "--port", os.path.join(out, "port-9600-8E1.txt"), "--node",
                               os.path.join(out, "node-9.txt"))
        self.assertEqual((read.returncode, read.stdout), (0, "400005: 4\n"), read.stderr)

    def test_a_slave_that_is_absent_at_every_setting_is_not_found(self):
        scan = self.edhost_run("scan", "--device", os.path.join(self.folder, "edhost"),
                               "--slaves", "30-35", "--baud", "9600,19200", "--timeout", "50")
        self.assertEqual((scan.returncode, scan.stdout), (4, "0 slaves found\n"), scan.stderr)


if __name__ == "__main__":
    Scan.folder, Scan.edhost = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
