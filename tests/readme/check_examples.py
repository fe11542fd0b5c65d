#!/usr/bin/env python3
"""Runs every example of the README and compares what it prints.

An example is a line "$ COMMAND" in a fenced block; the lines after it, up to
the next "$ " line or the end of the block, are what the command prints on
standard output and standard error together. A shown line may end in
"[exit N]" (after blanks): the command then exits N; otherwise it exits 0.
Commands run from the repository root with the build folder first on PATH.

An example "C:\\edhost> COMMAND" is a Windows session: with --wine it runs in
wine's cmd, in the folder of edhost.exe; without, it is skipped.
"""
import argparse
import difflib
import os
import re
import subprocess
import sys

EXIT_NOTE = re.compile(r"^(.*?)\s+\[exit (\d+)\]$")
PROMPTS = {"$ ": "shell", "C:\\edhost> ": "windows"}


def examples(readme):
    """(line number, kind, command, expected lines) of every example."""
    found, block, current = [], False, None
    for number, line in enumerate(readme.splitlines(), 1):
        if line.startswith("```"):
            block, current = not block, None
            continue
        if not block:
            continue
        prompt = next((p for p in PROMPTS if line.startswith(p)), None)
        if prompt:
            current = (number, PROMPTS[prompt], line[len(prompt):], [])
            found.append(current)
        elif current:
            current[3].append(line)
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
    parser.add_argument("--wine", nargs=2, metavar=("RUNNER", "ARCH"),
                        help="runs the Windows session: wine's runner and architecture")
    parser.add_argument("--windows-folder", help="folder of edhost.exe, for the Windows session")
    args = parser.parse_args()
    root = os.path.dirname(os.path.abspath(args.readme))
    with open(args.readme, encoding="utf-8") as file:
        cases = examples(file.read())
    env = dict(os.environ, PATH=os.path.abspath(args.path) + os.pathsep + os.environ["PATH"])
    failed = skipped = 0
    for number, kind, command, lines in cases:
        shown, code = expectation(lines)
        if kind == "windows":
            if not args.wine:
                skipped += 1
                continue
            run = subprocess.run([*args.wine, "cmd", "/c", command + " 2>&1"],
                                 cwd=args.windows_folder, capture_output=True, text=True,
                                 timeout=args.timeout)
        else:
            # Line-buffered output keeps standard output and standard error in
            # the order the program wrote them.
            run = subprocess.run(["stdbuf", "-oL", "-eL", "bash", "-c", command + " 2>&1"],
                                 cwd=root, env=env, capture_output=True, text=True,
                                 timeout=args.timeout)
        printed = run.stdout.splitlines()
        if printed != shown or run.returncode != code:
            failed += 1
            print(f"README line {number}: {command}")
            print(f"  exit {run.returncode}, shown {code}")
            for line in difference(shown, printed):
                print("  " + line)
    ran = len(cases) - skipped
    print(f"{ran - failed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed or not ran else 0


def difference(shown, printed):
    return difflib.unified_diff(shown, printed, "shown", "printed", lineterm="", n=1)


if __name__ == "__main__":
    sys.exit(main())
