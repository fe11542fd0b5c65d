#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target, corpus/<target>/<name>, from the
cases of the unit tests. Inputs found by fuzzing (crash-*) are kept beside the
seeds and never rewritten here. Run from any folder: python3 fuzz/seeds.py"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


def text(s):
    """A text of the fuzz input: one byte per character, 0xFF + two bytes for a
    character beyond Latin-1, a zero byte at the end."""
    out = bytearray()
    for c in s:
        if ord(c) < 0xFF and c != "\0":
            out.append(ord(c))
        else:
            out += b"\xff" + struct.pack("<H", ord(c))
    return bytes(out) + b"\0"


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def i32(v):
    return struct.pack("<i", v)


def item(header, code, address):
    return struct.pack("<HHI", header, code, address)


PORT_DEFAULT = ("SIOType=1\r\nSpeed=0192\r\nLength=2\r\nParity=2\r\nStop=1\r\nFlow=1\r\n"
                "Timeout=003\r\nRetry=002\r\nTxWait=003\r\nDefTxVal=1\r\nVCC=0")
NODE_DEFAULT = ("Model=08\r\nSlvAddr=001\r\nRdCoil=2000\r\nWtCoil=800\r\nRdDI=2000\r\n"
                "RdIR=125\r\nRdHR=125\r\nWtHR=100\r\nBitWtHR=1\r\nIECOdr=0\r\nDWOdr=0")

SEEDS = {}

# text_utils: strchr character, capacity, format number, first text, second text.
SEEDS["text_utils"] = {
    "decimal": b"=" + bytes([8]) + i32(-5) + text("00192") + text("%s=%04d"),
    "overlong": b"9" + bytes([3]) + i32(2**31 - 1) + text("4294967488") + text("%d,%02d"),
    "negative_overlong": b"-" + bytes([40]) + i32(-(2**31)) + text("-99999999999") + text("%05d"),
    "blanks_sign": b" " + bytes([1]) + i32(7) + text(" \t+12x") + text("+12X"),
    "case": b"]" + bytes([0]) + i32(0) + text("[NODE]") + text("[node]"),
    "wide": b"\x34" + bytes([5]) + i32(1) + text("\u0134" + "00001") + text("\u0134"),
}

# property_store: steps of operation byte, u16 size, then the operation's own.
def step(op, size, *rest):
    return bytes([op]) + u16(size) + b"".join(rest)

KEY = {k: bytes([i]) for i, k in enumerate(
    ["[port]", "[node]", "[node],Model", "[node],SlvAddr", "name", "[driver]", "version", "[NODE]"])}
OTHER = b"\xff"  # a key of the input

SEEDS["property_store"] = {
    "identity": step(1, 32, KEY["name"]) + step(1, 0, KEY["version"]) + step(4, 0, KEY["[driver]"]),
    "node_text": step(0, 0, KEY["[node]"], text(NODE_DEFAULT)) + step(1, 8, KEY["[node],Model"])
                 + step(8, 0, text("[NODE]")),
    "port_text": step(0, 0, KEY["[port]"], text(PORT_DEFAULT)) + step(1, 112, KEY["[port]"])
                 + step(2, 113, KEY["[port]"]),
    "defaults": step(2, 117, KEY["[node]"]) + step(2, 5, KEY["[port]"]),
    "enumerate": step(3, 10, text("[node]"), b"\x01", b"\x02") + step(3, 0, text(""), b"\x00", b"\x00"),
    "new_key": step(0, 0, OTHER, text("custom"), text("value")) + step(1, 6, OTHER, text("CUSTOM")),
    "connect_types": step(5, 4, b"\x00") + step(5, 3, b"\x01") + step(6, 8, u16(0), b"\x00"),
    "default_address": step(7, 8, u16(0), b"\x00") + step(7, 7, u16(16), b"\x01"),
}


def main():
    for target, seeds in SEEDS.items():
        folder = HERE / "corpus" / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
