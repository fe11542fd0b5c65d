#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target, corpus/<target>/<name>, from the
cases of the unit tests. Inputs found by fuzzing (crash-*) are kept beside the
seeds and never rewritten here. Run from any folder: python3 fuzz/seeds.py"""
import ast
import collections
import pathlib
import re
import struct

HERE = pathlib.Path(__file__).resolve().parent
CASES = HERE.parent / "tests" / "cases"


def case_rows(file_name, macro):
    """The rows of a shared case table (tests/cases/*.inc): the arguments of
    each `macro(...)`, a name as a string, a literal as its value, adjacent
    string literals joined."""
    source = re.sub(r"//[^\n]*", "", (CASES / file_name).read_text())
    token = re.compile(r"""\s*("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)'|[\w.]+|,|\))""")
    rows = []
    for start in re.finditer(re.escape(macro) + r"\(", source):
        row, pieces, at = [], [], start.end()
        while True:
            match = token.match(source, at)
            word, at = match.group(1), match.end()
            if word in (",", ")"):
                row.append("".join(pieces) if len(pieces) > 1 else pieces[0])
                pieces = []
                if word == ")":
                    break
            elif word[0] in "\"'":
                pieces.append(ast.literal_eval(word))
            elif word in ("true", "false"):
                pieces.append(word == "true")
            elif re.fullmatch(r"0[xX][0-9a-fA-F]+|\d+", word):
                pieces.append(int(word, 0))
            else:
                pieces.append(word)
        rows.append(row)
    return rows


Area = collections.namedtuple("Area", "name code max_address prefix bits header0")
AREAS = {row[0]: Area(*row) for row in case_rows("areas.inc", "CASE_AREA")}
COIL_CODE = AREAS["Coil"].code
DISCRETE_CODE = AREAS["DiscreteInput"].code
INPUT_CODE = AREAS["InputRegister"].code
HOLDING_CODE = AREAS["HoldingRegister"].code
DEFAULT_TEXTS = dict(case_rows("default_texts.inc", "CASE_DEFAULT_TEXT"))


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


PORT_DEFAULT = DEFAULT_TEXTS["Port"]
NODE_DEFAULT = DEFAULT_TEXTS["Node"]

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

# address_parse: model, bit mode, item buffer size, address text.
def parse(model, bit, text_, item_size=8):
    return bytes([model, 1 if bit else 0, item_size]) + text(text_)

SEEDS["address_parse"] = {
    "holding_word": parse(0, False, "400001"),
    "holding_bit_comma": parse(0, True, "400001,15"),
    "holding_bit_space": parse(0, True, "400001 15", 16),
    "holding_bit_unseparated": parse(0, True, "4000105"),
    "holding_last": parse(12, False, "465536"),
    "holding_past_end": parse(0, False, "465537"),
    "coil_word": parse(0, False, "000017"),
    "coil_bit": parse(4, True, "065536"),
    "coil_six_digits": parse(0, False, "0000011"),
    "discrete_bit": parse(0, True, "100016"),
    "input_bit": parse(0, True, "30000115", 7),
    "skipped_pair": parse(0, False, "1_400001"),
    "skipped_only": parse(0, True, "4_"),
    "short_register": parse(0, False, "415"),
    "separator_dot": parse(0, True, "465536.0"),
    "wide_prefix": parse(0, False, "\u013400001"),
    "bad_model": parse(16, False, "400001"),
    "empty": parse(0, False, ""),
}

# address_format: model, bit mode, access unit, address kind, size, item.
def fmt(model, bit, header, code, address, kind=0, size=10, unit=0):
    return bytes([model, 1 if bit else 0, unit, kind, size]) + item(header, code, address)

SEEDS["address_format"] = {
    "holding_first": fmt(0, False, 0x0300, HOLDING_CODE, 0),
    "holding_last_bit": fmt(0, True, 0x030F, HOLDING_CODE, 65535, 1, 9),
    "holding_bit_in_word_mode": fmt(0, False, 0x0305, HOLDING_CODE, 0),
    "holding_bit_field_16": fmt(0, True, 0x0310, HOLDING_CODE, 0),
    "input_past_end": fmt(0, False, 0x0300, INPUT_CODE, 65536, 2),
    "input_odd_header": fmt(0, True, 0xFFC0, INPUT_CODE, 9, 3, 7),
    "coil_last": fmt(0, True, 0x034F, COIL_CODE, 4095, 0, 6),
    "coil_past_end": fmt(0, True, 0x0340, COIL_CODE, 4096),
    "discrete": fmt(4, False, 0x0B00, DISCRETE_CODE, 1, 1, 0),
    "no_area": fmt(0, False, 0x0300, 0x0002, 0),
    "bad_model": fmt(16, False, 0x0300, HOLDING_CODE, 0, 1),
}

# address_arithmetic: model, unit, item size, offset, item, second item.
def arith(model, unit, offset, first, second=item(0x0300, HOLDING_CODE, 0), size=8):
    return bytes([model, unit, size]) + i32(offset) + first + second

HR = lambda address, bit=0: item(AREAS["HoldingRegister"].header0 | bit, HOLDING_CODE, address)
COIL = lambda address, bit=0: item(AREAS["Coil"].header0 | bit, COIL_CODE, address)
SEEDS["address_arithmetic"] = {
    "word_step": arith(0, 3, 5, HR(100), HR(110)),
    "double_word": arith(0, 4, 5, HR(100), HR(103)),
    "quad_word_back": arith(0, 5, -25, HR(100), HR(108)),
    "quad_word_before_start": arith(0, 5, -26, HR(100)),
    "word_past_end": arith(0, 3, 2, HR(0xFFFE)),
    "bit_carry": arith(0, 1, 1, HR(10, 15), HR(1, 15)),
    "bit_borrow": arith(0, 1, -4, HR(10, 3)),
    "bit_past_end": arith(0, 1, 1, HR(0xFFFF, 15)),
    "coil_bits": arith(0, 1, 65535, COIL(0), COIL(0x0FFF, 15)),
    "coil_huge": arith(0, 4, 2147483647, COIL(0x0FFF)),
    "coil_most_negative": arith(0, 4, -2147483648, COIL(0)),
    "byte_unit": arith(0, 2, 1, HR(0), HR(0), 7),
    "unit_above_five": arith(12, 6, 1, HR(0), HR(0), 16),
    "different_areas": arith(0, 3, 0, HR(7), item(0x0300, INPUT_CODE, 7)),
    "no_area": arith(0, 0, 1, item(0x0300, 0x1234, 0)),
    "bad_model": arith(16, 0, 1, HR(0)),
}

# settings_text: connect type, model, node flag, text.
def settings(node, text_, connect=1, model=0):
    return bytes([connect, model, 1 if node else 0]) + text(text_)

SEEDS["settings_text"] = {
    "port_default": settings(False, PORT_DEFAULT),
    "port_speed_wraps": settings(False, PORT_DEFAULT.replace("Speed=0192", "Speed=4294967488")),
    "port_trailing_crlf": settings(False, PORT_DEFAULT + "\r\n"),
    "port_long_line": settings(False, "Speed=" + "0" * 120 + "192\r\n" + PORT_DEFAULT),
    "port_blank_key": settings(False, PORT_DEFAULT.replace("Speed=", "Speed =")),
    "port_unsupported": settings(False, PORT_DEFAULT, 3),
    "node_default": settings(True, NODE_DEFAULT),
    "node_model_wraps": settings(True, NODE_DEFAULT.replace("Model=08", "Model=4294967304")),
    "node_negative_wraps": settings(True, NODE_DEFAULT.replace("SlvAddr=001", "SlvAddr=-4294967295")),
    "node_twelve_lines": settings(True, NODE_DEFAULT + "\r\nModel=08"),
    "node_unknown_key": settings(True, "Mode=08\r\n" + NODE_DEFAULT),
    "node_bad_model": settings(True, NODE_DEFAULT, 1, 16),
    "empty": settings(True, ""),
}

# node_summary: which properties exist (a bit each), section, the eleven values.
def summary(present, section, values):
    return u16(present) + text(section) + b"".join(text(v) for v in values)

NODE_VALUES = ["8", "001", "2000", "800", "2000", "125", "125", "100", "1", "0", "0"]
SEEDS["node_summary"] = {
    "all": summary(0x7FF, "[node]", NODE_VALUES),
    "upper_case": summary(0x7FF, "[NODE]", NODE_VALUES[:8] + ["2", "1", "1"]),
    "third_missing": summary(0x7FB, "[Node]", NODE_VALUES),
    "other_section": summary(0x7FF, "[port]", NODE_VALUES),
    "long_value": summary(0x7FF, "[node]", NODE_VALUES[:1] + ["9" * 1100] + NODE_VALUES[2:]),
}

# old_address: convert mode, convert flag, old text.
def old(mode, text_, flag=False):
    return u16(mode) + bytes([1 if flag else 0]) + text(text_)

SEEDS["old_address"] = {
    "plain": old(0, "3_400001"),
    "node_one": old(1, "1_000017", True),
    "node_twelve": old(1, "12_300001"),
    "leading_separator": old(9, "_400001"),
    "wraps": old(1, "257_400001"),
    "second_separator": old(1, "2_4_5"),
    "no_separator": old(1, "400001"),
    "bad_mode": old(16, "1_400001"),
}

# old_project: flags, extra node index, convert mode, port record, old data.
def port_record(speed=96, retry=2, flow=1, timeout=3, tx_wait=3, stop=1, parity=2, length=2,
                sio=1, machine=1):
    return (struct.pack("<Ih", speed, retry)
            + bytes([flow, timeout, tx_wait, stop, parity, length, sio, machine]))

def old_data(nodes):
    """The old data up to the node block's end: node count and entries."""
    block = bytearray(198)
    block[9] = len(nodes)
    for i, (address, packed) in enumerate(nodes):
        block[12 + 6 * i] = address
        block[13 + 6 * i:18 + 6 * i] = packed
    return bytes(66) + bytes(block)

def project(port, data, extra=0, mode=1, flags=0):
    return bytes([flags, extra]) + u16(mode) + port + data

PACKED = bytes([0x21, 0x43, 0x65, 0x87, 0x09])
SEEDS["old_project"] = {
    "three_nodes": project(port_record(), old_data([(1, PACKED), (2, PACKED), (3, PACKED)])),
    "zero_packed_byte": project(port_record(), old_data([(5, bytes([1, 1, 0, 1, 1]))])),
    "third_address_bad": project(port_record(), old_data([(1, PACKED), (2, PACKED), (248, PACKED)])),
    "node_count_zero": project(port_record(), old_data([])),
    "node_count_32": project(port_record(), old_data([(1, PACKED)] * 31)[:75] + b"\x20"
                             + old_data([(1, PACKED)] * 31)[76:]),
    "speed_replaced": project(port_record(speed=12, retry=-1, timeout=0, flow=2),
                              old_data([(1, PACKED)]), 0, 0),
    "no_shutdown": project(port_record(retry=300, timeout=200), old_data([(1, PACKED)]), 40, 9, 2),
    "other_source": project(port_record(), b"", 0, 8, 1)[:1] + u16(100)
                    + project(port_record(), b"", 0, 8)[1:],
    # Old values that pass unchanged: every code at 255 and the largest packed
    # sizes make the longest texts a conversion writes, an exact fit.
    "longest_port_text": project(
        port_record(flow=255, stop=255, parity=255, length=255, sio=255, tx_wait=255, retry=255),
        old_data([(247, bytes([0xFF] * 5))])),
    "longest_node_text": project(port_record(), old_data([(247, bytes([0xFF] * 5))])),
}

# device_map: model, unit, columns, header size, columns size, item size,
# row, column, items size, item.
def device_map(code, unit=0, columns=0, header_size=2, columns_size=40, item_size=8, row=0,
               column=0, items_size=80, address=0, model=0):
    return (bytes([model, unit, columns, header_size]) + u16(columns_size) + bytes([item_size])
            + struct.pack("<I", row) + bytes([column]) + u16(items_size)
            + item(0x0300, code, address))

SEEDS["device_map"] = {
    "holding": device_map(HOLDING_CODE),
    "input_bits": device_map(INPUT_CODE, unit=1, columns_size=48, row=4095, column=15),
    "coils": device_map(COIL_CODE, columns_size=14, column=4, items_size=40),
    "coils_255_columns": device_map(COIL_CODE, columns=255, columns_size=1200, row=16, items_size=2040),
    "discrete_words": device_map(DISCRETE_CODE, unit=3, header_size=1, row=818, items_size=8),
    "columns_cut": device_map(HOLDING_CODE, columns_size=19, header_size=0, item_size=7),
    "byte_unit": device_map(HOLDING_CODE, unit=2, columns=3),
    "no_area": device_map(0x0002, unit=0),
    "last_row": device_map(HOLDING_CODE, unit=5, row=1638, columns=10, items_size=32),
}


# exports: steps of slot, export, then the export's arguments.
def step(slot, export, args=b""):
    return bytes([slot, export]) + args

CREATE, RELEASE, INITIALIZE, SHUTDOWN, NODE_COUNT, NODE_SETTING = 0, 1, 3, 4, 6, 7
MAP_HEADER, ENUM_PROPERTIES, PARSE, FORMAT, CELLS = 10, 11, 15, 16, 23
SET_PROPERTY, GET_PROPERTY, PROPERTY_SIZE, IN_QUIRY = 25, 26, 27, 28
KEY_PORT, KEY_NODE, KEY_SLAVE = bytes([0]), bytes([1]), bytes([2])

def initialize(nodes):
    return b"\x01" + port_record() + old_data([(10 + i, PACKED) for i in range(nodes)])[:264]

SEEDS["exports"] = {
    "convert_twice": (step(0, CREATE) + step(0, INITIALIZE, initialize(2))
                      + step(0, NODE_COUNT, u16(0)) + step(0, NODE_SETTING, b"\x01" + u16(1) + u16(1))
                      + step(0, INITIALIZE, initialize(3)) + step(0, NODE_COUNT, u16(0))
                      + step(0, SHUTDOWN) + step(0, SHUTDOWN) + step(0, NODE_COUNT, u16(0))
                      + step(0, RELEASE)),
    "three_drivers": (step(0, CREATE) + step(1, CREATE) + step(2, CREATE)
                      + step(0, SET_PROPERTY, KEY_PORT + text(PORT_DEFAULT))
                      + step(1, SET_PROPERTY, KEY_NODE + text(NODE_DEFAULT))
                      + step(1, GET_PROPERTY, u16(8) + KEY_SLAVE) + step(1, RELEASE)
                      + step(1, CREATE) + step(1, PARSE, b"\x00\x01\x08" + text("400001,05"))
                      + step(2, FORMAT, b"\x00\x00" + item(0x0300, 0, 9) + u16(16))),
    "node_text_stored": (step(0, CREATE) + step(0, SET_PROPERTY, KEY_NODE + text(NODE_DEFAULT))
                         + step(0, PROPERTY_SIZE, KEY_SLAVE)
                         + step(0, ENUM_PROPERTIES, text("[node]") + b"\x01\x03" + u16(40))
                         + step(0, IN_QUIRY, KEY_SLAVE)),
    "null_driver": (step(1, PARSE, b"\x00\x00\x08" + text("400001"))
                    + step(1, SET_PROPERTY, KEY_PORT + text(PORT_DEFAULT))
                    + step(1, INITIALIZE, initialize(1)) + step(1, RELEASE)),
    "map_and_cells": (step(0, CREATE)
                      + step(0, MAP_HEADER, b"\x00" + item(0x0080, 0x0080, 0) + b"\x01\xff\x02"
                             + u16(1200) + b"\x01")
                      + step(0, CELLS, b"\x00" + item(0x0300, 0, 0) + struct.pack("<I", 3)
                             + b"\x04\x08\x03\x0a")),
}


# ---- edhost's own parsers of outside bytes ----------------------------------

def crc16(data):
    """CRC-16/MODBUS, as RTU frames carry it (low byte first)."""
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def rtu(slave, pdu):
    frame = bytes([slave]) + pdu
    return frame + struct.pack("<H", crc16(frame))


def be16(v):
    return struct.pack(">H", v & 0xFFFF)


# The rows of the protocol core's function table, in its order.
FUNCTIONS = [1, 2, 3, 4, 5, 6, 15, 16, 17, 22, 23]
ROW = {code: n for n, code in enumerate(FUNCTIONS)}


def verdict(code, first, second, third=0, values=b"", answer=b"", flags=0, slave=17):
    """A request of the answer_verdict target (its row, the slave, flags, the transaction, the
    builder's fields, the values written) and the bytes that came back."""
    return (bytes([ROW[code], slave - 1, flags]) + u16(0x1234) + u16(first) + u16(second)
            + u16(third) + values + answer)


SEEDS["answer_verdict"] = {
    "read_coils": verdict(1, 0x0500, 10, answer=rtu(17, b"\x01\x02\x05\x01")),
    "read_discrete_inputs": verdict(2, 5, 1, answer=rtu(17, b"\x02\x01\x01")),
    "read_holding": verdict(3, 1536, 3, answer=rtu(17, b"\x03\x06\x00\x00\x03\x07\xd3\x00")),
    "read_input_exception": verdict(4, 0, 2, answer=rtu(17, b"\x84\x02")),
    "read_limit": verdict(3, 0, 125, flags=0x10, answer=rtu(17, b"\x03\xfa" + bytes(250))),
    "read_echo": verdict(3, 0, 1, answer=rtu(17, b"\x03\x00\x00\x00\x01")),
    "write_coil": verdict(5, 3, 0, flags=2, answer=rtu(17, b"\x05\x00\x03\xff\x00")),
    "write_register": verdict(6, 9, 777, answer=rtu(17, b"\x06\x00\x09\x03\x09")),
    "write_coils": verdict(15, 20, 3, values=b"\x01\x00\x01",
                           answer=rtu(17, b"\x0f\x00\x14\x00\x03")),
    "write_registers": verdict(16, 100, 2, values=u16(1) + u16(2),
                               answer=rtu(17, b"\x10\x00\x64\x00\x02")),
    "report": verdict(17, 0, 0, answer=rtu(17, b"\x11\x04\x11\xffok")),
    "mask_write_strict": verdict(22, 4, 0xFFF7, 0x0008, flags=5,
                                 answer=rtu(17, b"\x16\x00\x04\xff\xf7\x00\x08")),
    "read_write": verdict(23, 0, 2, 10, values=b"\x01" + u16(9),
                          answer=rtu(17, b"\x17\x04\x00\x01\x00\x02")),
    "tcp_answer": verdict(3, 0, 1, answer=b"\x12\x34\x00\x00\x00\x05\x11\x03\x02\x00\x2a"),
    "tcp_short_header": verdict(3, 0, 1, answer=b"\x12\x34\x00\x00\x00\x00\x11"),
}


EXAMPLES = HERE.parent / "examples"
# The selector byte of edhost_readers: the reader (modulo 4), then its options.
TAGS, SETTINGS, STORE, LOG = range(4)


def reader(which, text_, options=0):
    data = text_.encode() if isinstance(text_, str) else text_
    return bytes([which + 4 * options]) + data


SEEDS["edhost_readers"] = {
    "tags_plant": reader(TAGS, (EXAMPLES / "plant.csv").read_bytes(), options=1),
    "tags_serve": reader(TAGS, (EXAMPLES / "serve_tags17.csv").read_bytes(), options=1),
    "tags_columns": reader(TAGS, "x;400001;\"a,b\"\r\ny,000017,bit\n", options=1 | 2 << 1 | 3 << 3),
    "tags_forms": reader(TAGS, "name,address,as,order\nt,400001,float,CDAB\n", options=1),
    "tags_not_utf8": reader(TAGS, b"name,address\nx\xff\x01,400001\n", options=1),
    "node_file": reader(SETTINGS, (EXAMPLES / "node17.txt").read_bytes()),
    "port_file_raw": reader(SETTINGS, (EXAMPLES / "port_odd.txt").read_bytes(), options=1),
    "port_crlf": reader(SETTINGS, "Speed=0192\r\nParity=2\n\n"),
    "store": reader(STORE, '{"17": {"hreg": {"0": 5, "65535": 65535}, "coil": {"16": 1}},'
                           ' "18": {"input": {"3": 0}, "ireg": {"1": 7}}}'),
    "store_refused": reader(STORE, '{"17": {"hreg": {"0": -1}}}'),
    "log_text": reader(LOG, "speed\nflow"),
    "log_json_not_utf8": reader(LOG, b"x\xffy\nok\n\xfe", options=1),
    "log_json_fault": reader(LOG, "\u00e9t\u00e9\n", options=1 | 2 << 1),
}


def request(slave, pdu, strict=False):
    """A request of the serve_answer target: flags, then the slave and the PDU (the target
    adds the CRC)."""
    return bytes([1 if strict else 0, slave]) + pdu


SEEDS["serve_answer"] = {
    "read_coils": request(17, b"\x01\x00\x00\x00\x10"),
    "read_discrete_inputs": request(18, b"\x02\x00\x05\x00\x01"),
    "read_holding_strict": request(17, b"\x03\x00\x00\x00\x04", strict=True),
    "read_input_most": request(17, b"\x04\x00\x00\x00\x7d"),
    "read_past_area": request(17, b"\x03\xff\xff\x00\x02"),
    "write_coil": request(17, b"\x05\x00\x03\xff\x00"),
    "write_register": request(18, b"\x06\x00\x01\x12\x34"),
    "write_coils": request(17, b"\x0f\x00\x00\x00\x0a\x02\xff\x03"),
    "write_registers_broadcast": request(0, b"\x10\x00\x01\x00\x02\x04\x00\x07\x00\x08"),
    "report": request(17, b"\x11"),
    "mask_write": request(17, b"\x16\x00\x02\xff\xf7\x00\x08"),
    "read_write": request(17, b"\x17\x00\x00\x00\x02\x00\x0a\x00\x01\x02\x00\x09"),
    "function_0": request(17, b"\x00\x00\x05\x00\x01\x01\x01"),
    "function_0_short": request(1, b"\x00"),
    "function_0_broadcast": request(0, b"\x00\x00\x05\x00\x01\x01\x01"),
    "unknown_function": request(17, b"\x2b\x0e\x01\x00"),
    "own_crc": bytes([2]) + rtu(17, b"\x03\x00\x00\x00\x01"),
    "two_frames": bytes([2]) + rtu(17, b"\x03\x00\x00\x00\x01") + rtu(17, b"\x11"),
}


def crc_frame(*values):
    """An RTU frame of the bytes given (the slave first), its CRC appended."""
    return rtu(values[0], bytes(values[1:]))


def line(silence, strict, *pieces):
    """serve_line: the silence in 0.25 ms steps, the strict flag, then each piece as
    its silence before it in 0.1 ms steps, its length and its bytes."""
    out = bytearray([silence, strict])
    for after, data in pieces:
        out += bytes([after, len(data)]) + data
    return bytes(out)


READ = crc_frame(17, 3, 0, 0, 0, 2)
SEEDS["serve_line"] = {
    "read": line(6, 0, (0, READ)),
    "stray_byte_then_read": line(6, 0, (0, b"\x55"), (50, READ)),
    "retry_and_next_together": line(6, 0, (0, READ + crc_frame(17, 4, 0, 9, 0, 1))),
    "read_in_two_pieces": line(6, 1, (0, READ[:3]), (10, READ[3:])),
    "writes": line(6, 0, (0, crc_frame(17, 6, 0, 1, 0x12, 0x34)),
                   (50, crc_frame(17, 15, 0, 0, 0, 10, 2, 0xFF, 1)),
                   (50, crc_frame(17, 16, 0, 0, 0, 1, 2, 0, 7)),
                   (50, crc_frame(17, 22, 0, 1, 0, 0xF2, 0, 0x25)),
                   (50, crc_frame(17, 23, 0, 0, 0, 2, 0, 1, 0, 1, 2, 0, 0xFF))),
    "fc00_as_input_write": line(6, 0, (0, crc_frame(17, 0, 0, 5, 0, 1, 1, 1)),
                                (50, crc_frame(0, 0, 0, 5, 0, 1, 1, 1)), (50, crc_frame(1, 0))),
    "broadcast_and_report": line(6, 0, (0, crc_frame(0, 6, 0, 7, 0, 1)), (50, crc_frame(17, 17))),
}

SEEDS["store_journal"] = {
    "empty": b"",
    "two_lines": b'{"17":{"hreg":{"0":555,"1":7}}}\n{"18":{"coil":{"3":1},"input":{"0":1}}}\n',
    "torn_last_line": b'{"17":{"hreg":{"0":555}}}\n{"17":{"ireg":{"2":',
    "bad_value": b'{"17":{"hreg":{"0":70000}}}\n',
    "bad_slave": b'{"300":{"hreg":{"0":1}}}\n',
}

def mbap(transaction, unit, pdu, protocol=0, length=None):
    """An MBAP frame, its length the PDU's unless given."""
    length = len(pdu) + 1 if length is None else length
    return struct.pack(">HHHB", transaction, protocol, length, unit) + pdu


def stream(piece, *frames):
    """An input of the serve_stream target: the piece sizes' byte, then the stream."""
    return bytes([piece]) + b"".join(frames)


MBAP_READ = b"\x03\x00\x00\x00\x04"
SEEDS["serve_stream"] = {
    "two_reads": stream(0, mbap(1, 17, MBAP_READ), mbap(2, 17, MBAP_READ)),
    "frame_cut_short": stream(0, mbap(1, 17, MBAP_READ), mbap(2, 17, MBAP_READ)[:5]),
    "other_protocol": stream(6, mbap(1, 17, MBAP_READ), mbap(2, 17, MBAP_READ, protocol=1)),
    "too_long": stream(63, mbap(3, 17, b"\x10" * 250, length=300)),
    "no_pdu": stream(2, mbap(4, 17, b"", length=1), mbap(5, 17, MBAP_READ)),
    "longest": stream(16, mbap(6, 17, b"\x10" + bytes(252))),
}


def main():
    for target, seeds in SEEDS.items():
        folder = HERE / "corpus" / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
