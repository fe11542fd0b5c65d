#!/usr/bin/python3
"""The project's line in one poll: four slaves served by edhost serve behind
the line emulator, one of them silent; the live slaves' cycle against their
plan, with and without the silent one, at 9600 and 19200 bit/s.

  line_bench.py --edhost EDHOST --emulator LINE_EMULATOR --work DIR

edhost serve answers slaves 17 to 20 on one end of a socat pair, the line
emulator passes every byte to the other end at its character time (--far),
and `edhost tags read NODE=TAGS...` reads the slaves through it. Slave 20
loses every answer (--fault lost=100@20). A round's time is from its start to
the next one's (--json --interval 0 gives each round's start); the plan is
edhost's own (--plan --json), at the turnaround serve keeps (3.5 characters).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time

BAUDS = (9600, 19200)
SLAVES = (17, 18, 19, 20)
SILENT = 20
ROUNDS = 8
TIMEOUT_MS = 100
SETTLE_MS = 100  # the link's quiet after a failed try, before its next request (at most the time-out)
REVIVE_MS = 2000
WAIT_S = 10


def write(path, text):
    with open(path, "w", encoding="ascii") as file:
        file.write(text)
    return path


def node_files(edhost, work):
    """A node settings file a slave, the default node's limits."""
    text = subprocess.run([edhost, "node", "default"], check=True, capture_output=True,
                          text=True, timeout=30).stdout
    return {slave: write(os.path.join(work, f"node{slave}.txt"),
                         re.sub(r"SlvAddr=\d+", f"SlvAddr={slave:03d}", text))
            for slave in SLAVES}


def tag_list(work, slave):
    """Each slave its own scatter: words, double words and coils, holes of 0 to 9."""
    rows = ["name,address,unit"]
    address = slave % 7
    for k in range(24):
        unit = "dword" if k % 4 == 3 else "word"
        rows.append(f"r{k},4{address + 1:05d},{unit}")
        address += (2 if unit == "dword" else 1) + (k * 7 + slave) % 10
    for k in range(8):
        rows.append(f"c{k},0{k * 9 + slave % 5 + 1:05d},bit")
    return write(os.path.join(work, f"tags{slave}.csv"), "\n".join(rows) + "\n")


def port_file(edhost, work, baud):
    text = subprocess.run([edhost, "port", "default"], check=True, capture_output=True,
                          text=True, timeout=30).stdout
    return write(os.path.join(work, f"port{baud}.txt"),
                 text.replace("Speed=0192", f"Speed={baud // 100:04d}"))


def wait_for(ready, what):
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        if ready():
            return
        time.sleep(0.05)
    raise SystemExit(f"no {what} within {WAIT_S} s")


def holds(path, text):
    return os.path.exists(path) and text in open(path, encoding="utf-8").read()


def turnaround_ms(baud):
    """serve answers once the request's 3.5-character silence has passed."""
    return max(1, round(3.5 * 11 / baud * 1000))


def pairs(nodes, lists, slaves):
    return [f"{nodes[slave]}={lists[slave]}" for slave in slaves]


def plan_ms(edhost, port, baud, arguments):
    plan = json.loads(subprocess.run(
        [edhost, "tags", "read", *arguments, "--header", "--port", port, "--plan", "--json",
         "--turnaround", str(turnaround_ms(baud))],
        check=True, capture_output=True, text=True, timeout=30).stdout)
    return {node["slave"]: node["cycleMs"] for node in plan["nodes"]}, plan["nodes"]


def rounds(edhost, device, port, arguments):
    """Each round's time in ms, and what edhost said on standard error."""
    result = subprocess.run(
        [edhost, "tags", "read", *arguments, "--header", "--device", device, "--port", port,
         "--json", "--repeat", str(ROUNDS), "--interval", "0", "--timeout", str(TIMEOUT_MS),
         "--retries", "0", "--revive", str(REVIVE_MS)],
        capture_output=True, text=True, timeout=300)
    lines = [json.loads(line) for line in result.stdout.splitlines()]
    if len(lines) != ROUNDS:
        raise SystemExit(f"edhost exit {result.returncode}, {len(lines)} rounds: {result.stderr}")
    for line in lines:
        wrong = [v for v in line["values"] if v["slave"] != SILENT and v.get("value") != 0]
        if wrong:
            raise SystemExit(f"round {line['round']}: a live slave's value is wrong: {wrong[0]}")
    starts = [parse_time(line["time"]) for line in lines]
    return [(b - a) * 1000 for a, b in zip(starts, starts[1:])], result.stderr


def parse_time(text):
    """Seconds of an ISO time of edhost's (UTC, milliseconds)."""
    day, clock = text.rstrip("Z").split("T")
    hours, minutes, seconds = clock.split(":")
    return int(hours) * 3600 + int(minutes) * 60 + float(seconds)


def probes(stderr):
    """The silent slave's requests after its first round: its probes."""
    found = re.search(rf"slave {SILENT} \([^)]*\): \d+ rounds? read, (\d+) requests?", stderr)
    return int(found.group(1)) if found else 0


def run_speed(arguments, nodes, lists, baud):
    folder = os.path.join(arguments.work, f"line{baud}")
    os.makedirs(folder, exist_ok=True)
    port = port_file(arguments.edhost, arguments.work, baud)
    serve_end, far_end = os.path.join(folder, "serve-end"), os.path.join(folder, "far-end")
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={serve_end}",
                              f"pty,raw,echo=0,link={far_end}"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    serve = emulator = None
    try:
        # A pseudo-terminal is never read here: a read would wait for its bytes.
        wait_for(lambda: os.path.lexists(serve_end) and os.path.lexists(far_end), "socat pair")
        serve_err = os.path.join(folder, "serve.err")
        with open(serve_err, "w", encoding="ascii") as err:
            serve = subprocess.Popen(
                [arguments.edhost, "serve", "--device", serve_end, "--port", port,
                 *[nodes[slave] for slave in SLAVES], "--fault", f"lost=100@{SILENT}"],
                stdout=subprocess.DEVNULL, stderr=err)
        wait_for(lambda: holds(serve_err, "serving"), "edhost serve")
        started = subprocess.run([sys.executable, arguments.emulator, "start", folder, "--baud",
                                  str(baud), "--far", far_end], timeout=60)
        if started.returncode != 0:
            raise SystemExit(f"the line emulator did not start at {baud} bit/s")
        emulator = folder
        device = os.path.join(folder, "edhost")
        live = [slave for slave in SLAVES if slave != SILENT]
        plans, plans_requests = plan_ms(arguments.edhost, port, baud,
                                        pairs(nodes, lists, SLAVES))
        live_plan = sum(plans[slave] for slave in live)
        rows = []
        for name, slaves in (("3 live", live), ("3 live, 1 silent", SLAVES)):
            cycles, stderr = rounds(arguments.edhost, device, port, pairs(nodes, lists, slaves))
            # The first round meets the silent slave's every request; then it is put aside, and
            # each probe costs a time-out and the link's quiet after it.
            silent = SILENT in slaves
            steady = cycles[1:] if silent else cycles
            mean = sum(steady) / len(steady)
            probe_count = probes(stderr) - silent_requests(plans_requests) if silent else 0
            bound = live_plan * 1.05 + probe_count * (TIMEOUT_MS + SETTLE_MS) / len(steady)
            rows.append((baud, name, live_plan, mean, max(steady), bound, probe_count))
            print(f"  {baud} bit/s, {name}: {mean:.1f} ms a cycle; each: "
                  + ", ".join(f"{cycle:.0f}" for cycle in cycles), file=sys.stderr, flush=True)
        return rows
    finally:
        if emulator:
            subprocess.run([sys.executable, arguments.emulator, "stop", emulator], timeout=60)
        for process in (serve, socat):
            if process is not None:
                process.terminate()
                process.wait(timeout=10)


def silent_requests(nodes):
    """The silent slave's requests in one round: what its first round sent."""
    return next(len(node["requests"]) for node in nodes if node["slave"] == SILENT)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--edhost", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--work", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.work, exist_ok=True)
    nodes = node_files(arguments.edhost, arguments.work)
    lists = {slave: tag_list(arguments.work, slave) for slave in SLAVES}
    rows = []
    for baud in BAUDS:
        rows += run_speed(arguments, nodes, lists, baud)
    print("| bit/s | slaves read | live slaves' plan | mean cycle | worst cycle | cycle / plan "
          "| bound | probes |")
    print("|---|---|---|---|---|---|---|---|")
    within = True
    for baud, name, plan, mean, worst, bound, probe_count in rows:
        print(f"| {baud} | {name} | {plan:.1f} ms | {mean:.1f} ms | {worst:.1f} ms "
              f"| {mean / plan:.3f} | {bound:.1f} ms | {probe_count} |")
        within = within and mean <= bound
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
