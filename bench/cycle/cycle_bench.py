#!/usr/bin/python3
"""The poll cycle on a line at its real speed: each row's plan, its line time
against the exact optimum, and edhost's measured cycle against that plan's
line time (the floor it could reach).

  cycle_bench.py --plans CYCLE_PLANS --edhost EDHOST --emulator LINE_EMULATOR --work DIR

cycle_plans writes the tag lists and gives the plans' line times; edhost
reads each list twice (--repeat 2 --interval 0) through the line emulator,
whose log gives the second round's time: from the last answer of the first
round to the last answer of the second. A row whose gap edhost does not
take yet (--gap auto) shows its plan without a measured cycle.

Then the period of --interval: a poll of one register with --timestamps,
each round's start read from its value line; at 200 ms the rounds must start
200 ms apart whatever the round takes, and at 5 ms, shorter than a round,
each next round starts at once and the summary counts the overruns.
"""
import argparse
import datetime
import os
import re
import statistics
import subprocess
import sys

BAUDS = (9600, 19200)
SLAVE = "17"
TURNAROUND_MS = "1"
ROUNDS = 2
INTERVALS_MS = (200, 5)
PERIOD_ROUNDS = 11


def plan_rows(plans, work):
    output = subprocess.run([plans, work], check=True, capture_output=True, text=True,
                            timeout=300).stdout
    rows = []
    for line in output.splitlines():
        name, file, baud, gap, requests, plan_ms, optimum_requests, optimum_ms, own_ms = \
            line.split("\t")
        rows.append({"name": name, "file": os.path.join(work, file), "baud": int(baud),
                     "gap": gap, "requests": int(requests), "plan_ms": float(plan_ms),
                     "optimum_requests": int(optimum_requests), "optimum_ms": float(optimum_ms),
                     "own_ms": float(own_ms)})
    return rows


def port_file(edhost, work, baud):
    text = subprocess.run([edhost, "port", "default"], check=True, capture_output=True,
                          text=True, timeout=30).stdout
    path = os.path.join(work, f"port{baud}.txt")
    with open(path, "w", encoding="ascii") as file:
        file.write(text.replace("Speed=0192", f"Speed={baud // 100:04d}"))
    return path


def log_lines(folder):
    with open(os.path.join(folder, "requests.log"), encoding="ascii") as log:
        return [line.split() for line in log]


def measure(edhost, folder, port, row):
    """The second round's time in ms, or the reason there is none."""
    before = len(log_lines(folder))
    expected_s = row["plan_ms"] / 1000 * ROUNDS
    result = subprocess.run(
        [edhost, "tags", "read", row["file"], "--header", "--gap", row["gap"], "--device",
         os.path.join(folder, "edhost"), "--port", port, "--slave", SLAVE, "--repeat",
         str(ROUNDS), "--interval", "0"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
        timeout=30 + 3 * expected_s)
    if result.returncode == 2 and row["gap"] == "auto":
        return None, "not taken by this edhost"
    if result.returncode != 0:
        first = (result.stderr.splitlines() or ["no message"])[0]
        return None, f"edhost exit {result.returncode}: {first}"
    lines = log_lines(folder)[before:]
    if len(lines) != ROUNDS * row["requests"] or any(line[6] != "answered" for line in lines):
        return None, f"{len(lines)} frames on the line for {ROUNDS} x {row['requests']} requests"
    n = row["requests"]
    return (float(lines[-1][7]) - float(lines[n - 1][7])) * 1000, ""


def measure_interval(edhost, folder, port, baud, interval_ms):
    """The periods from one round's start to the next, in ms, and the overruns counted."""
    result = subprocess.run(
        [edhost, "read", "400001", "--timestamps", "--device", os.path.join(folder, "edhost"),
         "--port", port, "--slave", SLAVE, "--repeat", str(PERIOD_ROUNDS), "--interval",
         str(interval_ms)],
        capture_output=True, text=True, timeout=30 + PERIOD_ROUNDS * interval_ms / 1000)
    if result.returncode != 0:
        raise SystemExit(f"edhost exit {result.returncode} at --interval {interval_ms}: "
                         f"{result.stderr}")
    starts = [datetime.datetime.strptime(line[:23], "%Y-%m-%dT%H:%M:%S.%f")
              for line in result.stdout.splitlines() if line]
    periods = [(b - a).total_seconds() * 1000 for a, b in zip(starts, starts[1:])]
    over = re.search(r"(\d+) longer than --interval", result.stderr)
    return {"interval_ms": interval_ms, "baud": baud, "periods": periods,
            "overruns": int(over.group(1)) if over else 0}


def run_speed(arguments, rows, baud, intervals):
    folder = os.path.join(arguments.work, f"line{baud}")
    port = port_file(arguments.edhost, arguments.work, baud)
    started = subprocess.run([sys.executable, arguments.emulator, "start", folder, "--baud",
                              str(baud), "--turnaround-ms", TURNAROUND_MS, "--slave", SLAVE],
                             timeout=60)
    if started.returncode != 0:
        raise SystemExit(f"the line emulator did not start at {baud} bit/s")
    try:
        for row in rows:
            if row["baud"] == baud:
                row["cycle_ms"], row["note"] = measure(arguments.edhost, folder, port, row)
                print(f"  {row['name']}, {baud} bit/s, gap {row['gap']}: "
                      f"{row['cycle_ms'] or row['note']}", file=sys.stderr, flush=True)
        for interval_ms in INTERVALS_MS:
            intervals.append(measure_interval(arguments.edhost, folder, port, baud, interval_ms))
    finally:
        subprocess.run([sys.executable, arguments.emulator, "stop", folder], timeout=60)


def print_table(rows):
    print("| tags | bit/s | gap | requests | plan line time | measured cycle | cycle / plan "
          "| optimum | plan / optimum |")
    print("|---|---|---|---|---|---|---|---|---|")
    for row in rows:
        cycle = f"{row['cycle_ms'] / 1000:.3f} s" if row["cycle_ms"] else row["note"]
        ratio = f"{row['cycle_ms'] / row['plan_ms']:.3f}" if row["cycle_ms"] else "-"
        print(f"| {row['name']} | {row['baud']} | {row['gap']} | {row['requests']} "
              f"| {row['plan_ms'] / 1000:.3f} s | {cycle} | {ratio} "
              f"| {row['optimum_ms'] / 1000:.3f} s ({row['optimum_requests']}) "
              f"| {row['plan_ms'] / row['optimum_ms']:.4f} |")


def print_intervals(intervals):
    print()
    print("| --interval | bit/s | periods | median period | shortest | longest "
          "| overruns counted |")
    print("|---|---|---|---|---|---|---|")
    for row in intervals:
        periods = row["periods"]
        print(f"| {row['interval_ms']} ms | {row['baud']} | {len(periods)} "
              f"| {statistics.median(periods):.1f} ms | {min(periods):.1f} ms "
              f"| {max(periods):.1f} ms | {row['overruns']} |")


def check_intervals(intervals):
    """A period at least --interval long, within 5 ms of it when the round is shorter; an
    overrun counted for each round that outlasts it."""
    faults = []
    for row in intervals:
        periods = row["periods"]
        if row["interval_ms"] >= 100 and abs(statistics.median(periods) - row["interval_ms"]) > 5:
            faults.append(f"--interval {row['interval_ms']} at {row['baud']} bit/s: median "
                          f"period {statistics.median(periods):.1f} ms")
        if row["interval_ms"] < 100 and row["overruns"] != len(periods):
            faults.append(f"--interval {row['interval_ms']} at {row['baud']} bit/s: "
                          f"{row['overruns']} overruns counted of {len(periods)}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return not faults


def check_optimum(rows):
    """The planner's least-time plan, timed by the benchmark's own model, at the optimum."""
    faults = [row for row in rows if row["gap"] == "auto" and
              row["own_ms"] > row["optimum_ms"] * 1.01]
    for row in faults:
        print(f"{row['name']} at {row['baud']} bit/s: the least-time plan takes "
              f"{row['own_ms']:.3f} ms, the optimum {row['optimum_ms']:.3f} ms", file=sys.stderr)
    return not faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plans", required=True)
    parser.add_argument("--edhost", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--work", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.work, exist_ok=True)
    rows = plan_rows(arguments.plans, arguments.work)
    intervals = []
    for baud in BAUDS:
        run_speed(arguments, rows, baud, intervals)
    print_table(rows)
    print_intervals(intervals)
    return 0 if check_optimum(rows) and check_intervals(intervals) else 1


if __name__ == "__main__":
    sys.exit(main())
