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
"""
import argparse
import os
import subprocess
import sys

BAUDS = (9600, 19200)
SLAVE = "17"
TURNAROUND_MS = "1"
ROUNDS = 2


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


def run_speed(arguments, rows, baud):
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
    for baud in BAUDS:
        run_speed(arguments, rows, baud)
    print_table(rows)
    return 0 if check_optimum(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
