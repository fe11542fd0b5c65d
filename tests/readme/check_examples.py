#!/usr/bin/env python3
"""Runs every example of the README and compares what it prints.

An example is a line "$ COMMAND" in a fenced block; the lines after it, up to
the next "$ " line or the end of the block, are what the command prints on
standard output and standard error together. A shown line may end in
"[exit N]" (after blanks): the command then exits N; otherwise it exits 0.
Commands run from the repository root with the build folder first on PATH.
"""
import argparse
import difflib
import os
import re
import subprocess
import sys

EXIT_NOTE = re.compile(r"^(.*?)\s+\[exit (\d+)\]$")


def examples(readme):
    """(line number, command, expected lines) of every example."""
    found, block, current = [], False, None
    for number, line in enumerate(readme.splitlines(), 1):
        if line.startswith("```"):
            block, current = not block, None
            continue
        if not block:
            continue
        if line.startswith("$ "):
            current = (number, line[2:], [])
            found.append(current)
        elif current:
            current[2].append(line)
    return found


def expectation(lines):
    """The output shown and the exit code it notes."""
    output, code = [], 0
    for line in lines:
        note = EXIT_NOTE.match(line)
        if note:
            line, code = note.group(1), int(note.group(2))
        output.append(line)
    return output, code


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--path", required=True, help="folder of the built edhost")
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    root = os.path.dirname(os.path.abspath(args.readme))
    with open(args.readme, encoding="utf-8") as file:
        cases = examples(file.read())
    env = dict(os.environ, PATH=os.path.abspath(args.path) + os.pathsep + os.environ["PATH"])
    failed = 0
    for number, command, lines in cases:
        shown, code = expectation(lines)
        # Line-buffered output keeps standard output and standard error in
        # the order the program wrote them.
        run = subprocess.run(["stdbuf", "-oL", "-eL", "bash", "-c", command + " 2>&1"],
                             cwd=root, env=env, capture_output=True, text=True,
                             timeout=args.timeout)
        printed = run.stdout.splitlines()
        if printed != shown or run.returncode != code:
            failed += 1
            print(f"README line {number}: $ {command}")
            print(f"  exit {run.returncode}, shown {code}")
            for line in difference(shown, printed):
                print("  " + line)
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed or not cases else 0


def difference(shown, printed):
    return difflib.unified_diff(shown, printed, "shown", "printed", lineterm="", n=1)


if __name__ == "__main__":
    sys.exit(main())
