#!/usr/bin/env python3
"""Checks edhost's layers: every include points down, and none closes a circle.

  tools/check-layers.py [SOURCE_DIR]

From the bottom: the base (text, files, reports), the transport seam and the
trace (the frames that cross it, recorded), the protocol core, the link and
serve's line, the services, the commands. A file may include its own layer and
those below; the components (a header and its sources, by name) may include
each other in no circle. Exits 1 naming each include that runs up and each
circle, 0 when there is none.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
EDHOST = ROOT / "tools" / "edhost"

# Layers from the bottom, each a list of patterns over paths below tools/edhost.
LAYERS = [
    ("base", [r"Report\.", r"Text\.", r"Console"]),
    ("transport", [r"transport/", r"trace/"]),
    ("protocol", [r"protocol/"]),
    ("link and serve's line", [r"link/", r"serve/(SlaveLine|Answer|Store)\."]),
    ("services", [r"[^/]+$", r"serve/"]),
    ("commands", [r"commands/", r"cli/", r"main\.cpp$"]),
]


def layer_of(path):
    """The layer a path below tools/edhost belongs to: the most specific pattern wins."""
    found = None
    for index, (_, patterns) in enumerate(LAYERS):
        for pattern in patterns:
            if re.match(pattern, path) and (found is None or len(pattern) > found[1]):
                found = (index, len(pattern))
    return found[0]


def component(path):
    """A header and its sources are one component: Link.h, Link.cpp, SerialPortPosix.cpp."""
    stem = re.sub(r"(Posix|Windows)?\.(h|cpp)$", "", path)
    return stem


def main():
    faults = []
    edges = {}
    for source in sorted(EDHOST.rglob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        path = source.relative_to(EDHOST).as_posix()
        own = layer_of(path)
        for line in source.read_text(encoding="utf-8").splitlines():
            match = re.match(r'#include "tools/edhost/([^"]+)"', line)
            if not match:
                continue
            target = match.group(1)
            theirs = layer_of(target)
            if theirs > own:
                faults.append(f"{path} ({LAYERS[own][0]}) includes {target} ({LAYERS[theirs][0]})")
            if component(target) != component(path):
                edges.setdefault(component(path), set()).add(component(target))
    # A circle among the components: a depth-first walk that meets a component on its path.
    state = {}

    def walk(node, trail):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                circle = trail[trail.index(nxt):] + [nxt]
                faults.append("a circle: " + " -> ".join(circle))
            elif nxt not in state:
                walk(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            walk(node, [node])
    for fault in faults:
        print(f"check-layers: {fault}")
    if faults:
        print(f"check-layers: {len(faults)} faults; the layers are in CONTRIBUTING.md (edhost)")
        return 1
    print("check-layers: every include points down, no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
