#!/usr/bin/env python3
"""serve --listen on 127.0.0.1: mbpoll and pymodbus reading and writing its slave, a client
that sends a header no Modbus frame has dropped while another goes on, --max-clients,
--idle-timeout, clients that send nothing or stop inside a header while another is answered,
a unit no node has with and without --gateway-exceptions, 16 clients at once, and a serial
line (a socat pair) served beside it from one store. Each case starts its own serve on a port
the system picks, and ends it by SIGTERM (EDHOST_STOP names another).
  listen_test.py EDHOST DIR list|CASE
"""
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import time

NODE = ("Model=08\nSlvAddr=017\nRdCoil=2000\nWtCoil=800\nRdDI=2000\nRdIR=125\nRdHR=100\n"
        "WtHR=100\nBitWtHR=1\nIECOdr=0\nDWOdr=0\n")
TAGS = ("name,address,unit,value\npump,400001,word,1234\nspeed,400003,dword,70000\n"
        "run,000005,bit,1\n")
WAIT = 10  # seconds any one thing may take
# How a serve run is ended: wine ends a program at once on SIGTERM, and hands SIGINT on to it
# as Ctrl-C, which it ends on as on SIGTERM.
STOP = signal.Signals[os.environ.get("EDHOST_STOP", "SIGTERM")]


class Serve:
    """One `edhost serve --listen 127.0.0.1:0` run, its port read from its first line."""

    def __init__(self, work, *args):
        node = os.path.join(work, "node17.txt")
        tags = os.path.join(work, "tags17.csv")
        open(node, "w").write(NODE)
        open(tags, "w").write(TAGS)
        self.log_path = os.path.join(work, "serve.log")
        self.err_path = os.path.join(work, "serve.err")
        self.proc = subprocess.Popen(
            [edhost, "serve", "--header", node + "=" + tags, "--listen", "127.0.0.1:0", *args],
            stdin=subprocess.DEVNULL, stdout=open(self.log_path, "w"),
            stderr=open(self.err_path, "w"))
        found = self.wait_err(r"serving slave 17 on 127\.0\.0\.1:(\d+) \(Modbus TCP\)")
        self.port = int(found.group(1))

    def err(self):
        return open(self.err_path).read()

    def log(self):
        return open(self.log_path).read()

    def wait_err(self, pattern):
        until = time.monotonic() + WAIT
        while time.monotonic() < until:
            found = re.search(pattern, self.err())
            if found:
                return found
            if self.proc.poll() is not None:
                break
            time.sleep(0.02)
        self.stop()
        sys.exit("no /%s/ from serve; its messages:\n%s" % (pattern, self.err()))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(STOP)
            try:
                self.proc.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.stop()
        # A stop signal is how a serve run ends: exit 0, its summary written.
        if failure[0] is None and (self.proc.returncode != 0 or "summary" not in self.err()):
            sys.exit("serve ended with %s:\n%s" % (self.proc.returncode, self.err()))


def request(transaction, unit, pdu, protocol=0, length=None):
    length = len(pdu) + 1 if length is None else length
    return struct.pack(">HHHB", transaction, protocol, length, unit) + pdu


def read_holding(transaction, unit, address, count):
    return request(transaction, unit, struct.pack(">BHH", 3, address, count))


def connect(serve):
    client = socket.create_connection(("127.0.0.1", serve.port), timeout=WAIT)
    return client


def receive(client, size):
    data = b""
    while len(data) < size:
        part = client.recv(size - len(data))
        if not part:
            break
        data += part
    return data


def answer(client):
    """One whole answer: (transaction, unit, PDU); None when the server closed."""
    head = receive(client, 7)
    if len(head) < 7:
        return None
    transaction, _, length, unit = struct.unpack(">HHHB", head)
    return transaction, unit, receive(client, length - 1)


def closed(client):
    """True when the server closed the connection (bounded by the socket's time-out)."""
    try:
        return client.recv(1) == b""
    except ConnectionResetError:
        return True


def expect(what, got, wanted):
    if got != wanted:
        sys.exit("%s: got %r, wanted %r" % (what, got, wanted))


def mbpoll(serve, args, values=()):
    """mbpoll's values read, or its exit code for a write."""
    done = subprocess.run(["mbpoll", "-m", "tcp", "-a", "17", "-0", "-1", *args, "127.0.0.1",
                           "-p", str(serve.port), *values],
                          capture_output=True, text=True, timeout=WAIT)
    if values:
        return done.returncode
    return [line.split("\t")[1] for line in done.stdout.splitlines() if line.startswith("[")]


def case_mbpoll(work):
    with Serve(work) as serve:
        expect("mbpoll read", mbpoll(serve, ["-r", "0", "-c", "4"]), ["1234", "0", "4464", "1"])
        expect("mbpoll write", mbpoll(serve, ["-r", "1"], ["555"]), 0)
        expect("mbpoll read after its write", mbpoll(serve, ["-r", "0", "-c", "4"]),
               ["1234", "555", "4464", "1"])
        expect("mbpoll coil", mbpoll(serve, ["-t", "0", "-r", "4"]), ["1"])
    log = serve.log()
    if not re.search(r" from 127\.0\.0\.1:\d+ slave 17 FC06 address 1 count 1: wrote", log):
        sys.exit("no logged write naming its client:\n" + log)


def case_journal_survives_a_kill(work):
    """A write a TCP client was answered is on the store's journal before the answer: a kill -9
    loses none of it, and the next serve on the store reads it back."""
    store = os.path.join(work, "store.json")
    for leftover in (store, store + ".journal"):
        if os.path.exists(leftover):
            os.remove(leftover)
    killed = Serve(work, "--store", store)
    expect("mbpoll write", mbpoll(killed, ["-r", "1"], ["555"]), 0)
    killed.proc.kill()
    killed.proc.wait()
    with Serve(work, "--store", store) as serve:
        expect("read back after the kill", mbpoll(serve, ["-r", "1"]), ["555"])


def case_pymodbus(work):
    from pymodbus.client import ModbusTcpClient
    with Serve(work) as serve:
        client = ModbusTcpClient("127.0.0.1", port=serve.port, timeout=WAIT)
        if not client.connect():
            sys.exit("pymodbus did not connect")
        expect("holding registers", client.read_holding_registers(0, 4, slave=17).registers,
               [1234, 0, 4464, 1])
        expect("coil", client.read_coils(4, 1, slave=17).bits[0], True)
        client.write_registers(1, [7, 8], slave=17)
        client.write_coil(4, False, slave=17)
        expect("after the writes", client.read_holding_registers(0, 4, slave=17).registers,
               [1234, 7, 8, 1])
        expect("coil after its write", client.read_coils(4, 1, slave=17).bits[0], False)
        client.close()


# Headers no Modbus frame has: each drops its client, and only it.
HOSTILE = [
    ("another protocol", request(1, 17, b"\x03\x00\x00\x00\x01", protocol=1),
     r"disconnected: it sent a header of protocol 1, not Modbus"),
    ("a length beyond the longest PDU", request(2, 17, b"\x03", length=300),
     r"disconnected: it sent a header whose length, 300, is more than 254"),
    ("a length that holds no PDU", request(3, 17, b"", length=1),
     r"disconnected: it sent a header whose length, 1, holds no PDU"),
]


def case_hostile(work):
    with Serve(work) as serve:
        good = connect(serve)
        for number, (what, frame, logged) in enumerate(HOSTILE):
            bad = connect(serve)
            bad.sendall(frame)
            if not closed(bad):
                sys.exit(what + ": the client was not disconnected")
            serve.wait_err(logged)
            good.sendall(read_holding(100 + number, 17, 0, 1))
            expect(what + ": the other client's answer", answer(good),
                   (100 + number, 17, b"\x03\x02\x04\xd2"))


def case_max_clients(work):
    with Serve(work, "--max-clients", "2") as serve:
        first, second = connect(serve), connect(serve)
        for number, client in enumerate((first, second)):
            client.sendall(read_holding(number, 17, 0, 1))
            expect("client %d" % number, answer(client), (number, 17, b"\x03\x02\x04\xd2"))
        third = connect(serve)
        if not closed(third):
            sys.exit("a third client was served")
        serve.wait_err(r"refused: 2 clients connected already \(--max-clients\)")
        first.close()
        serve.wait_err(r"closed the connection")
        fourth = connect(serve)
        fourth.sendall(read_holding(9, 17, 0, 1))
        expect("a client once one left", answer(fourth), (9, 17, b"\x03\x02\x04\xd2"))


def case_idle_timeout(work):
    with Serve(work, "--idle-timeout", "300") as serve:
        silent = connect(serve)
        started = time.monotonic()
        if not closed(silent):
            sys.exit("a silent client was left open")
        if time.monotonic() - started < 0.3:
            sys.exit("a silent client was closed before its time-out")
        serve.wait_err(r"closed: idle for 300 ms \(--idle-timeout\)")


def case_silent_clients_hold_up_no_other(work):
    # One client sends nothing, another stops inside a header: the others are answered meanwhile,
    # and each of the two is closed once idle.
    with Serve(work, "--idle-timeout", "1000") as serve:
        silent, halfway = connect(serve), connect(serve)
        halfway.sendall(read_holding(1, 17, 0, 1)[:4])
        good = connect(serve)
        for number in range(5):
            good.sendall(read_holding(10 + number, 17, 0, 1))
            expect("an answer beside two silent clients", answer(good),
                   (10 + number, 17, b"\x03\x02\x04\xd2"))
        for what, client in (("the silent client", silent), ("the one inside a header", halfway)):
            if not closed(client):
                sys.exit(what + " was left open")
        serve.wait_err(r"(?s)closed: idle for 1000 ms.*closed: idle for 1000 ms")


def case_unknown_unit(work):
    # Without --gateway-exceptions no answer comes: the next answer on the line is the next
    # request's.
    with Serve(work) as serve:
        client = connect(serve)
        client.sendall(read_holding(1, 5, 0, 1) + read_holding(2, 17, 0, 1))
        expect("after a request for unit 5", answer(client), (2, 17, b"\x03\x02\x04\xd2"))
    if "a request for unit 5, which no node has; not answered" not in serve.log():
        sys.exit("unit 5 not logged:\n" + serve.log())
    with Serve(work, "--gateway-exceptions") as serve:
        client = connect(serve)
        client.sendall(read_holding(3, 5, 0, 1))
        expect("unit 5 under --gateway-exceptions", answer(client), (3, 5, b"\x83\x0a"))


def case_sixteen_clients(work):
    # Each its own connection and its own transactions, all at once: every answer its own.
    with Serve(work) as serve:
        clients = [connect(serve) for _ in range(16)]
        for turn in range(20):
            for number, client in enumerate(clients):
                client.sendall(read_holding(number * 100 + turn, 17, 0, 4))
            for number, client in enumerate(clients):
                expect("client %d, turn %d" % (number, turn), answer(client),
                       (number * 100 + turn, 17, bytes.fromhex("0308 04d2 0000 1170 0001")))


PORT = ("SIOType=1\nSpeed=0192\nLength=2\nParity=2\nStop=1\nFlow=1\nTimeout=001\nRetry=000\n"
        "TxWait=000\nDefTxVal=1\nVCC=0\n")


def case_device_and_listen(work):
    # One store behind both: what the serial master writes a TCP client reads, and back.
    slave, master = os.path.join(work, "slave"), os.path.join(work, "master")
    for end in (slave, master):
        if os.path.lexists(end):
            os.remove(end)
    line = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + slave,
                             "pty,raw,echo=0,link=" + master], stderr=subprocess.DEVNULL)
    try:
        until = time.monotonic() + WAIT
        while not (os.path.exists(slave) and os.path.exists(master)):
            if time.monotonic() > until:
                sys.exit("socat made no pair")
            time.sleep(0.02)
        port = os.path.join(work, "port.txt")
        open(port, "w").write(PORT)
        with Serve(work, "--device", slave, "--port", port) as serve:
            serve.wait_err(r"serving slave 17 on .*slave \(")
            link = ["--device", master, "--port", port, "--node", os.path.join(work, "node17.txt")]
            wrote = subprocess.run([edhost, "write", "400001=4321", *link], capture_output=True,
                                   text=True, timeout=WAIT)
            expect("the serial write", wrote.returncode, 0)
            client = connect(serve)
            client.sendall(read_holding(1, 17, 0, 1))
            expect("TCP read of the serial write", answer(client), (1, 17, b"\x03\x02\x10\xe1"))
            client.sendall(request(2, 17, struct.pack(">BHH", 6, 1, 99)))
            expect("TCP write", answer(client), (2, 17, struct.pack(">BHH", 6, 1, 99)))
            read = subprocess.run([edhost, "read", "400002", *link], capture_output=True,
                                  text=True, timeout=WAIT)
            expect("serial read of the TCP write", read.stdout.split()[-1:], ["99"])
    finally:
        line.terminate()
        line.wait(WAIT)


# Refused before anything is served: exit 2, the reason named.
REFUSED = [
    ([], "nothing to serve on: give --device PATH, --listen [HOST:]PORT or both"),
    (["--listen", "65536"], "--listen 65536: the port is a number from 0 to 65535"),
    (["--listen", ":502"], "--listen :502: no host before the ':'"),
    (["--listen", "127.0.0.1:0", "--trace", "x.pcapng"], "--trace records the serial line"),
    (["--listen", "127.0.0.1:0", "--fault", "lost=50"], "--fault draws the serial line's answers"),
]


def case_refused(work):
    node = os.path.join(work, "node17.txt")
    open(node, "w").write(NODE)
    for args, reason in REFUSED:
        done = subprocess.run([edhost, "serve", node, *args], capture_output=True, text=True,
                              timeout=WAIT, cwd=work)
        expect(" ".join(args) + ": exit", done.returncode, 2)
        if reason not in done.stderr:
            sys.exit("%s: no %r in %r" % (" ".join(args), reason, done.stderr))


CASES = {name[len("case_"):]: case for name, case in globals().items()
         if name.startswith("case_")}

if __name__ == "__main__":
    edhost, work, what = sys.argv[1:4]
    if what == "list":
        print(";".join(CASES))
        sys.exit(0)
    os.makedirs(os.path.join(work, what), exist_ok=True)
    CASES[what](os.path.join(work, what))
