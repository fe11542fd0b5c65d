#!/usr/bin/python3
"""edhost as a master over TCP, on 127.0.0.1 only: Modbus TCP (tcp://) to
slave.py's pymodbus TCP server, RTU over TCP (rtu-over-tcp://) through a
socat bridge from a TCP port to the pseudo-terminal of slave.py on a serial
line, and a hostile Modbus TCP server of the test's own.

  tcp_test.py DIR EDHOST SLAVE_PY

Every process the test starts is ended at its end, every wait bounded.
"""
import os
import pathlib
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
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


class HostileServer:
    """A Modbus TCP server that answers FC03 (register n holds n) the way `mode` says:
    "other": an answer numbered as another transaction, then the right one, in one segment;
    "cut": the first 5 bytes of the answer, then the connection closed;
    "long": a header whose length counts a byte more than the frame brings;
    "reset": no answer, the connection reset (closed with a zero linger, which sends RST)."""

    def __init__(self):
        self.mode = "other"
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(client,), daemon=True).start()

    def answer(self, client):
        with client:
            while True:
                head = client.recv(7, socket.MSG_WAITALL)
                if len(head) < 7:
                    return
                transaction, _, length, unit = struct.unpack(">HHHB", head)
                pdu = client.recv(length - 1, socket.MSG_WAITALL)
                first, count = struct.unpack(">HH", pdu[1:5])
                body = bytes([3, 2 * count]) + b"".join(
                    struct.pack(">H", first + i) for i in range(count))

                def frame(number):
                    return struct.pack(">HHHB", number, 0, 1 + len(body), unit) + body

                if self.mode == "long":
                    # The header counts one byte more than came: the frame is never whole.
                    whole = frame(transaction)
                    client.sendall(whole[:4] + struct.pack(">H", len(body) + 2) + whole[6:])
                    continue
                if self.mode == "reset":
                    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                      struct.pack("ii", 1, 0))
                    return
                if self.mode == "cut":
                    client.sendall(frame(transaction)[:5])
                    return
                client.sendall(frame(transaction ^ 0x8000) + frame(transaction))

    def close(self):
        self.listener.close()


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
            cls.hostile = HostileServer()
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
        if hasattr(cls, "hostile"):
            cls.hostile.close()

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

    def test_an_answer_to_another_transaction_is_dropped_and_counted(self):
        self.hostile.mode = "other"
        read = self.run_edhost(f"tcp://127.0.0.1:{self.hostile.port}", "read", "400011",
                               "400013")
        self.assertEqual(read.returncode, 0, read.stderr)
        self.assertEqual(read.stdout, "400011: 10\n400013: 12\n")
        self.assertIn("answer to another transaction dropped", read.stderr)

    def test_a_header_longer_than_its_frame_is_never_taken(self):
        self.hostile.mode = "long"
        read = self.run_edhost(f"tcp://127.0.0.1:{self.hostile.port}", "read", "400011",
                               "--timeout", "200")
        self.assertEqual(read.returncode, 4, read.stderr)
        self.assertIn("answered with 11 bytes of a frame cut short, of 12", read.stderr)

    def test_a_connection_closed_mid_answer_is_named_and_connected_again(self):
        self.hostile.mode = "cut"
        read = self.run_edhost(f"tcp://127.0.0.1:{self.hostile.port}", "read", "400011")
        self.assertEqual(read.returncode, 4, read.stderr)
        self.assertIn("2 tries", read.stderr)
        self.assertIn(f"the connection to 127.0.0.1:{self.hostile.port} was closed by the far "
                      "end mid-answer, after 5 bytes", read.stderr)

    @unittest.skipIf(os.environ.get("EDHOST_UNDER_WINE"),
                     "wine ends a reset connection's stream as if the far end had closed it "
                     "(recv returns 0, not WSAECONNRESET), so the reset cannot be seen")
    def test_a_connection_reset_is_named_and_connected_again(self):
        self.hostile.mode = "reset"
        read = self.run_edhost(f"tcp://127.0.0.1:{self.hostile.port}", "read", "400011")
        self.assertEqual(read.returncode, 4, read.stderr)
        self.assertIn("2 tries", read.stderr)
        self.assertIn(f"the connection to 127.0.0.1:{self.hostile.port} was reset", read.stderr)


if __name__ == "__main__":
    Tcp.folder = pathlib.Path(sys.argv[1])
    Tcp.edhost = sys.argv[2]
    Tcp.slave_py = sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
