#!/usr/bin/env python3
"""edhost.exe on the serial link under wine, one case at a time.

The pymodbus slave of slave.py answers on a socat pair as on Linux; wine
reaches the pair's other end as COM5 (and COM10) through links in a wine
prefix of the build's own (dosdevices/com5 -> the pty). What edhost.exe reads
is compared with what mbpoll, a second master, reads on Linux, and what it
writes is read back by mbpoll. A case that wine's serial emulation cannot
show exits 77 with the reason, which CTest counts as skipped, not passed.

  wine_link_test.py start|stop|list
  wine_link_test.py case NAME
Settings come from the environment: EDHOST_EXE, WINE_RUN, WINE_ARCH,
WINE_LINK_DIR, WINEPREFIX and EXAMPLES.
"""
import os
import pathlib
import re
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
SKIPPED = 77
TIMEOUT = 60


def setting(name):
    return os.environ[name]


def link_dir():
    return pathlib.Path(setting("WINE_LINK_DIR"))


def dosdevice(name):
    return pathlib.Path(setting("WINEPREFIX")) / "dosdevices" / name


def wine(*command):
    """Runs a program under wine in the link prefix; (exit, stdout, stderr)."""
    run = subprocess.run([setting("WINE_RUN"), setting("WINE_ARCH"), *command],
                         capture_output=True, text=True, timeout=TIMEOUT,
                         stdin=subprocess.DEVNULL)
    return run.returncode, run.stdout, run.stderr


def edhost(*args):
    return wine(setting("EDHOST_EXE"), *args)


def mbpoll(table, first, count=1, device=None):
    """The values mbpoll reads from slave 17: table 0 coils, 3 input and 4 holding registers."""
    run = subprocess.run(
        ["mbpoll", "-m", "rtu", "-a", "17", "-b", "19200", "-P", "none", "-t", str(table), "-0",
         "-1", "-r", str(first), "-c", str(count), str(device or link_dir() / "edhost")],
        capture_output=True, text=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
    values = [int(v) for v in re.findall(r"^\[\d+\]:\s+(-?\d+)$", run.stdout, re.M)]
    if len(values) != count:
        raise AssertionError(f"mbpoll read {values}:\n{run.stdout}{run.stderr}")
    return values


def port_text(**changes):
    """The default port text, with keys changed."""
    keys = {"SIOType": "1", "Speed": "0192", "Length": "2", "Parity": "2", "Stop": "1",
            "Flow": "1", "Timeout": "001", "Retry": "000", "TxWait": "003", "DefTxVal": "0",
            "VCC": "0"}
    keys.update(changes)
    path = link_dir() / "port.txt"
    path.write_text("".join(f"{key}={value}\n" for key, value in keys.items()))
    return str(path)


def expect(run, code, out=None, err=None):
    exit_code, stdout, stderr = run
    shown = f"exit {exit_code}\nstdout:\n{stdout}stderr:\n{stderr}"
    if exit_code != code:
        raise AssertionError(f"exit {exit_code}, not {code}\n{shown}")
    if out is not None and out not in stdout:
        raise AssertionError(f"{out!r} not in standard output\n{shown}")
    if err is not None and err not in stderr:
        raise AssertionError(f"{err!r} not in standard error\n{shown}")
    return stdout


def read_registers():
    out = expect(edhost("read", "400001", "400002", "300001", "--device", "COM5", "--slave", "17"),
                 0)
    holding, inputs = mbpoll(4, 0, 2), mbpoll(3, 0)
    assert out == f"400001: {holding[0]}\n400002: {holding[1]}\n300001: {inputs[0]}\n", out


def read_coils():
    out = expect(edhost("read", "000018", "000019", "--device", "COM5", "--slave", "17"), 0)
    coils = mbpoll(0, 17, 2)
    assert out == f"000018: {coils[0]}\n000019: {coils[1]}\n", out


def read_tags():
    examples = pathlib.Path(setting("EXAMPLES"))
    out = expect(edhost("tags", "read", str(examples / "wire_tags.csv"), "--header", "--node",
                        str(examples / "node17.txt"), "--device", "COM5"), 0)
    flow = mbpoll(4, 1, 2)
    assert f"flow   400002  {flow[0] << 16 | flow[1]}\n" in out, out
    assert f"tank   300010  {mbpoll(3, 9)[0]}\n" in out, out


def write_register():
    expect(edhost("write", "400951=4242", "--device", "COM5", "--slave", "17"), 0,
           out="400951: wrote 4242")
    assert mbpoll(4, 950) == [4242]


def write_double_word():
    # Low word first: 70000 is 0x0001'1170.
    expect(edhost("write", "400961=70000", "--unit", "dword", "--device", "COM5", "--slave", "17"),
           0, out="400961: wrote 70000")
    assert mbpoll(4, 960, 2) == [0x1170, 1]


def write_coil():
    expect(edhost("write", "000101=1", "--device", "COM5", "--slave", "17"), 0,
           out="000101: wrote 1")
    assert mbpoll(0, 100) == [1]


def two_digit_port():
    expect(edhost("read", "400002", "--device", "\\\\.\\COM10", "--slave", "17"), 0,
           out="400002: 1\n")


def port_open():
    # A pseudo-terminal takes no parity: the line read back says what it took.
    expect(edhost("port", "open", "--device", "COM5"), 0, out="COM5: 19200 8N1, no flow control\n")


def two_stop_bits_and_flow_control():
    # Asked for 8E2: the pty keeps the stop bits and drops the parity.
    expect(edhost("port", "open", "--device", "COM5", "--port", port_text(Stop="2", Flow="4")), 0,
           out="COM5: 19200 8N2, RTS/CTS flow control\n")


def seven_data_bits_refused():
    # A pty already at the speed asked: the data bits are the only change, and it refuses
    # that (EINVAL, which wine gives as error 87); beside another change it drops them silently.
    subprocess.run(["stty", "-F", str(link_dir() / "edhost"), "19200"], check=True)
    try:
        expect(edhost("read", "400001", "--device", "COM5", "--port",
                      port_text(Length="1", Parity="1")), 4,
               err="COM5 refused the data bits of 19200 7N1: ")
    finally:
        subprocess.run(["stty", "-F", str(link_dir() / "edhost"), "38400"], check=True)


def missing_device():
    expect(edhost("read", "400001", "--device", "COM9"), 4, err="no device COM9")


def not_a_serial_port():
    examples = pathlib.Path(setting("EXAMPLES"))
    expect(edhost("read", "400001", "--device", str(examples / "plant.csv")), 4,
           err="is not a serial port")


def no_rs485_mode():
    expect(edhost("read", "400001", "--device", "COM5", "--port", port_text(SIOType="4")), 4,
           err="has no RS-485 mode of its own (SIOType=4)")


def poll_until(device, action):
    """Polls 400001 on `device` every 100 ms, acts after 1.5 s; (exit, stdout, stderr)."""
    poll = subprocess.Popen(
        [setting("WINE_RUN"), setting("WINE_ARCH"), setting("EDHOST_EXE"), "read", "400001",
         "--device", device, "--slave", "17", "--repeat", "0", "--interval", "100"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
    try:
        time.sleep(1.5)
        action(poll)
        stdout, stderr = poll.communicate(timeout=10)
    finally:
        poll.kill()
    return poll.returncode, stdout, stderr


def device_gone():
    # A pair of its own, whose socat is ended while edhost.exe polls it.
    gone = link_dir() / "gone"
    subprocess.run([str(HERE / "fixture.sh"), "start", str(gone)], check=True, timeout=TIMEOUT)
    device = dosdevice("com6")
    device.unlink(missing_ok=True)
    device.symlink_to(gone / "edhost")
    try:
        run = poll_until("COM6", lambda _: os.kill(int((gone / "socat.pid").read_text()), 15))
        expect(run, 4, out="400001: 0\n", err="device COM6 went away")
    finally:
        subprocess.run([str(HERE / "fixture.sh"), "stop", str(gone)], timeout=TIMEOUT)
        device.unlink(missing_ok=True)


def ctrl_c():
    # wine hands SIGINT on to the program as Ctrl-C: the poll ends after its round, whole.
    run = poll_until("COM5", lambda poll: poll.send_signal(2))
    expect(run, 0, out="400001: 0\n", err="edhost: summary: ")


def busy():
    return ("wine lets a second program open a COM port that another holds open without "
            "sharing (CreateFileW with share mode 0 succeeds twice), so the busy message "
            "cannot be seen; the second one's SetCommState then fails with error 87")


CASES = {case.__name__: case for case in [
    read_registers, read_coils, read_tags, write_register, write_double_word, write_coil,
    two_digit_port, port_open, two_stop_bits_and_flow_control, seven_data_bits_refused,
    missing_device, not_a_serial_port, no_rs485_mode, device_gone, busy, ctrl_c]}


def start():
    subprocess.run([str(HERE / "fixture.sh"), "start", str(link_dir())], check=True,
                   timeout=TIMEOUT)
    # The prefix is made on first use; then its COM ports lead to the pair.
    wine("cmd", "/c", "exit")
    for name in ("com5", "com10"):
        dosdevice(name).unlink(missing_ok=True)
        dosdevice(name).symlink_to(link_dir() / "edhost")


def stop():
    subprocess.run([str(HERE / "fixture.sh"), "stop", str(link_dir())], timeout=TIMEOUT)
    for name in ("com5", "com10"):
        dosdevice(name).unlink(missing_ok=True)
    # Nothing left running: the prefix's server too.
    subprocess.run(["wineserver", "-k"], timeout=TIMEOUT)


def main():
    command = sys.argv[1]
    if command == "list":
        print(";".join(CASES))
    elif command == "start":
        start()
    elif command == "stop":
        stop()
    else:
        reason = CASES[sys.argv[2]]()
        if reason:
            print(f"skipped: {reason}")
            return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
