#!/usr/bin/python3
"""edhost as a master over TCP, on 127.0.0.1 only: Modbus TCP (tcp://) to
slave.py's pymodbus TCP server, RTU over TCP (rtu-over-tcp://) through a
socat bridge from a TCP port to the pseudo-terminal of slave.py on a serial
line. (A Modbus TCP server that misbehaves is hostile_slave.py's, in hostile_test.cpp.)

  tcp_test.py DIR EDHOST SLAVE_PY

Every process the test starts is ended at its end, every wait bounded.
"""
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

RUN_TIMEOUT_S = 60
START_TIMEOUT_S = 10

PORT_TEXT = ("SIOType=1\nSpeed=0192\nLength=2\nParity=2\nStop=1\nFlow=1\nTimeout=001\n"
             "Retry=001\nTxWait=000\nDefTxVal=1\nVCC=0\n")
NODE_TEXT = ("Model=08\nSlvAddr=017\nRdCoil=2000\nWtCoil=800\nRdDI=2000\nRdIR=125\nRdHR=100\n"
             "WtHR=100\nBitWtHR=1\nIECOdr=0\nDWOdr=0\n")


def wait_until(check, what):
    deadline = time.monotonic() + START_TIMEOUT_S
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.05)
    raise RuntimeError(f"{what} did not come within {START_TIMEOUT_S} s")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Tcp(unittest.TestCase):
    folder = pathlib.Path()
    edhost = ""
    slave_py = ""
    processes = []

    @classmethod
    def start(cls, args, name):
        log = open(cls.folder / f"{name}.out", "w")
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT)
        log.close()
        cls.processes.append(process)
        return process

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)
        cls.folder.mkdir(parents=True)
        (cls.folder / "port.txt").write_text(PORT_TEXT)
        (cls.folder / "node.txt").write_text(NODE_TEXT)
        try:
            ready = cls.folder / "tcp.ready"
            cls.start(["/usr/bin/python3", cls.slave_py, "--tcp", "0", "--ready", str(ready)],
                      "tcp-slave")
            wait_until(lambda: ready.exists() and ready.read_text().endswith("\n"),
                       "the pymodbus TCP server")
            cls.tcp_port = int(ready.read_text())
            # A serial line of socat's, slave.py on one end, the bridge from TCP on the other.
            line, far = cls.folder / "line", cls.folder / "slave"
            cls.start(["socat", f"pty,raw,echo=0,link={line}", f"pty,raw,echo=0,link={far}"],
                      "socat")
            wait_until(lambda: line.exists() and far.exists(), "socat's pseudo-terminals")
            serial_ready = cls.folder / "serial.ready"
            cls.start(["/usr/bin/python3", cls.slave_py, "--port", str(far), "--ready",
                       str(serial_ready)], "serial-slave")
            wait_until(serial_ready.exists, "the serial slave")
            cls.bridge_port = free_port()
            # A connection a child of its own; -t 0: a child ends at once when its client
            # does, so that no child of an earlier run still reads the line.
            cls.start(["socat", "-d", "-d", "-t", "0",
                       f"TCP-LISTEN:{cls.bridge_port},bind=127.0.0.1,reuseaddr,fork",
                       f"{line},raw,echo=0"], "bridge")
            bridge_log = cls.folder / "bridge.out"
            wait_until(lambda: "listening on" in bridge_log.read_text(), "the socat bridge")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for process in cls.processes:
            process.send_signal(signal.SIGTERM)
        for process in cls.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=5)
        cls.processes = []

    def run_edhost(self, device, *args):
        return subprocess.run([self.edhost, *args, "--device", device, "--port",
                               str(self.folder / "port.txt"), "--node",
                               str(self.folder / "node.txt")],
                              capture_output=True, text=True, timeout=RUN_TIMEOUT_S, check=False)

    def devices(self):
        return (f"tcp://127.0.0.1:{self.tcp_port}",
                f"rtu-over-tcp://127.0.0.1:{self.bridge_port}")

    def test_reads_each_area_over_both_framings(self):
        for device in self.devices():
            with self.subTest(device=device):
                read = self.run_edhost(device, "read", "400011", "300001", "000004", "100006",
                                       "400501", "--json")
                self.assertEqual(read.returncode, 0, read.stderr)
                for text in ('"400011"', '"value": 10', '"value": 12288', '"value": 22136'):
                    self.assertIn(text, read.stdout)

    def test_values_over_modbus_tcp_equal_mbpolls(self):
        # A peer we did not write, over the same server: mbpoll's references count from 1.
        for kind, first, mbpoll_type in (("4", 400011, "4"), ("3", 300001, "3"), ("0", 1, "0")):
            with self.subTest(area=kind):
                texts = [f"{first + i:06d}" for i in range(4)]
                read = self.run_edhost(f"tcp://127.0.0.1:{self.tcp_port}", "read", *texts)
                self.assertEqual(read.returncode, 0, read.stderr)
                ours = [line.split(": ")[1] for line in read.stdout.splitlines()]
                done = subprocess.run(
                    ["mbpoll", "-m", "tcp", "-a", "17", "-t", mbpoll_type, "-r",
                     str(first % 100000), "-c", "4", "-1", "-p", str(self.tcp_port), "127.0.0.1"],
                    capture_output=True, text=True, timeout=RUN_TIMEOUT_S, check=False)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                theirs = [line.split("\t")[1].strip() for line in done.stdout.splitlines()
                          if line.startswith("[")]
                self.assertEqual(ours, theirs)

    def test_a_write_is_read_back_over_both_framings(self):
        for value, device in zip((4321, 1234), self.devices()):
            with self.subTest(device=device):
                write = self.run_edhost(device, "write", f"400901={value}", "--verify")
                self.assertEqual(write.returncode, 0, write.stderr)
                read = self.run_edhost(device, "read", "400901")
                self.assertEqual(read.stdout, f"400901: {value}\n", read.stderr)

    def test_units_0_and_255_are_units_like_any_other_on_modbus_tcp(self):
        tcp = f"tcp://127.0.0.1:{self.tcp_port}"
        for unit, value in (("0", 7), ("255", 8)):
            with self.subTest(unit=unit):
                write = self.run_edhost(tcp, "write", f"400902={value}", "--slave", unit,
                                        "--verify")
                self.assertEqual(write.returncode, 0, write.stderr)
                self.assertIn("read back the same", write.stdout)
                self.assertNotIn("broadcast", write.stdout)

    def test_a_write_is_read_back_by_mbpoll(self):
        write = self.run_edhost(f"tcp://127.0.0.1:{self.tcp_port}", "write", "400911=2468")
        self.assertEqual(write.returncode, 0, write.stderr)
        done = subprocess.run(
            ["mbpoll", "-m", "tcp", "-a", "17", "-t", "4", "-r", "911", "-c", "1", "-1", "-p",
             str(self.tcp_port), "127.0.0.1"],
            capture_output=True, text=True, timeout=RUN_TIMEOUT_S, check=False)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("[911]: \t2468", done.stdout)

    def test_failures_are_named_in_the_terms_of_tcp(self):
        cases = (
            ("a unit no server has", f"tcp://127.0.0.1:{self.tcp_port}", ["--slave", "20"],
             f"unit 20 did not answer on tcp://127.0.0.1:{self.tcp_port} within 1 s, 2 tries"),
            ("nothing listening", f"tcp://127.0.0.1:{free_port()}", [],
             "refused: nothing listens there"),
            ("a slave behind the gateway silent", f"rtu-over-tcp://127.0.0.1:{self.bridge_port}",
             ["--slave", "20"], "slave 20 did not answer on rtu-over-tcp://"),
        )
        for name, device, extra, message in cases:
            with self.subTest(name):
                read = self.run_edhost(device, "read", "400011", *extra)
                self.assertEqual(read.returncode, 4, read.stderr)
                self.assertIn(message, read.stderr)

    def test_serial_line_settings_are_refused_where_they_mean_nothing(self):
        tcp = f"tcp://127.0.0.1:{self.tcp_port}"
        cases = (
            ("a speed on Modbus TCP", tcp, ["--baud", "9600", "--stop-bits", "2"],
             f"--baud, --stop-bits: {tcp} is Modbus TCP, which has no serial line to set"),
            ("a trace of RTU records on Modbus TCP", tcp,
             ["--trace", str(self.folder / "tcp.pcapng")], "--trace records RTU frames"),
        )
        for name, device, extra, message in cases:
            with self.subTest(name):
                read = self.run_edhost(device, "read", "400011", *extra)
                self.assertEqual(read.returncode, 2, read.stderr)
                self.assertIn(message, read.stderr)
        # Behind a device server they describe the line there, and the read goes on.
        read = self.run_edhost(f"rtu-over-tcp://127.0.0.1:{self.bridge_port}", "read", "400011",
                               "--baud", "9600", "--parity", "none")
        self.assertEqual(read.stdout, "400011: 10\n", read.stderr)

    def test_the_plan_costs_what_each_framing_costs(self):
        tags = self.folder / "tags.csv"
        tags.write_text("name,address\na,400011\nb,300001\n")
        cases = ((self.devices()[0], "2 requests for 2 tags: 2.0 ms a cycle at Modbus TCP, each "
                                     "request costing its turnaround of 1 ms and TxWait 0 ms"),
                 (self.devices()[1], " a cycle at 19200 8E1"))
        for device, text in cases:
            with self.subTest(device=device):
                plan = self.run_edhost(device, "tags", "read", str(tags), "--header", "--plan")
                self.assertEqual(plan.returncode, 0, plan.stderr)
                self.assertIn(text, plan.stdout)


if __name__ == "__main__":
    Tcp.folder = pathlib.Path(sys.argv[1])
    Tcp.edhost = sys.argv[2]
    Tcp.slave_py = sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
