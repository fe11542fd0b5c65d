#!/usr/bin/env python3
"""The manual page against edhost's own help: every command and option the
help lists has its place in the page, and the page names none that edhost
lacks. The page renders without a warning.

The page's layout: the program's options are the .TP items of OPTIONS; each
command has a .SS of its own under COMMANDS (".SS map", ".SS \"tags read\"")
whose .TP items are its options.
"""
import argparse
import re
import subprocess
import sys

OPTION = re.compile(r"--[a-z][a-z-]*")


def help_of(edhost, path):
    """(options, subcommands) that `edhost PATH --help` lists."""
    text = subprocess.run([edhost, *path, "--help"], capture_output=True, text=True,
                          check=True).stdout
    options, commands, section = set(), [], None
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            section = line[:-1]
        elif section == "Options" and line.startswith("  -"):
            options.update(OPTION.findall(line.split()[0]))
        elif section == "Subcommands" and re.match(r"^  \S", line):
            commands.append(line.split()[0])
    return options, commands


def commands_of(edhost, path=()):
    """{command path: (its options, whether it has subcommands)} of every
    command under PATH, walking the help."""
    options, commands = help_of(edhost, list(path))
    found = {path: (options, bool(commands))}
    for command in commands:
        found.update(commands_of(edhost, path + (command,)))
    return found


def unescaped(roff):
    return roff.replace("\\-", "-").replace('"', "").replace("\\&", "")


def page_of(manual):
    """{command path: options of its .TP items}; the program's own under ()."""
    found, current, section, item = {}, None, None, False
    with open(manual, encoding="utf-8") as file:
        for line in file:
            line = line.rstrip("\n")
            if line.startswith(".SH "):
                section = unescaped(line[4:]).strip()
                current = () if section == "OPTIONS" else None
                if current is not None:
                    found[current] = set()
            elif line.startswith(".SS ") and section == "COMMANDS":
                current = tuple(unescaped(line[4:]).split())
                found[current] = set()
            elif line.startswith(".TP"):
                item = True
                continue
            elif item and current is not None:
                # The item's head, a macro line (".BI \-\-unit " U"") or plain text.
                head = line.split(" ", 1)[-1] if line.startswith(".") else line
                found[current].update(OPTION.findall(unescaped(head)))
            item = False
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--edhost", required=True)
    parser.add_argument("--manual", required=True)
    args = parser.parse_args()
    helped = commands_of(args.edhost)
    paged = page_of(args.manual)
    faults = []
    checks = 0
    for path, (options, family) in sorted(helped.items()):
        name = " ".join(("edhost",) + path)
        # A family of subcommands (address, port ...) with no option of its own
        # is described by its subcommands.
        if path and family and not options - {"--help"}:
            continue
        checks += 1 + len(options)
        if path not in paged:
            faults.append(f"the page has no .SS \"{' '.join(path)}\" under COMMANDS for "
                          f"`{name}`, which `edhost --help` lists")
            continue
        # --help is everywhere and described once, with the program's options.
        for option in sorted(options - paged[path] - ({"--help"} if path else set())):
            faults.append(f"the page lacks `{name} {option}` ({name} --help lists it): "
                          f"add a .TP item for it under .SS \"{' '.join(path)}\"")
        for option in sorted(paged[path] - options):
            faults.append(f"the page names `{name} {option}`, which `{name} --help` does not list")
    for path in sorted(set(paged) - set(helped)):
        checks += 1
        faults.append(f"the page has a .SS \"{' '.join(path)}\", but edhost has no such command")
    render = subprocess.run(["groff", "-ww", "-z", "-man", args.manual], capture_output=True,
                            text=True)
    if render.returncode != 0 or render.stderr:
        faults.append(f"groff -ww -z -man warns: {render.stderr.strip()}")
    for fault in faults:
        print(f"{args.manual}: {fault}")
    print(f"{max(checks - len(faults), 0)} passed, {len(faults)} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
