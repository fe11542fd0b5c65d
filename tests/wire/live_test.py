#!/usr/bin/env python3
"""--live in a tmux pane: tags read of the README's two slaves, served with faults by edhost
serve on a socat pair of its own. The table is redrawn in place, its foot counts what the
summary counts, and after Ctrl-C the pane holds the last table, the summary and the prompt,
the cursor shown again.
  live_test.py EDHOST EXAMPLES DIR
"""
import os
import re
import subprocess
import sys
import time

edhost, examples, work = sys.argv[1:4]
fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture.sh")
server = "edhost-live-%d" % os.getpid()  # a tmux server of our own: no one else's session
session = "live"


def tmux(*args):
    return subprocess.run(["tmux", "-L", server, *args], check=True, capture_output=True,
                          text=True, timeout=10).stdout


def pane():
    return tmux("capture-pane", "-p", "-J", "-t", session)


def wait_for(what, check, seconds=20):
    """Polls the pane until check(text) holds; fails naming `what` after `seconds`."""
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        text = pane()
        if check(text):
            return text
        time.sleep(0.05)
    sys.exit("no %s within %d s; the pane:\n%s" % (what, seconds, pane()))


def round_of(text):
    found = re.findall(r"^edhost: round (\d+) at ", text, re.M)
    return int(found[0]) if len(found) == 1 else 0


def start_serve():
    node = lambda n: "%s/node%d.txt=%s/serve_tags%d.csv" % (examples, n, examples, n)
    err = open(os.path.join(work, "serve.err"), "w")
    serve = subprocess.Popen([edhost, "serve", "--header", "--device", work + "/slave", node(17),
                              node(18), "--fault", "exception=20@17", "--fault", "crc=20@18"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
    with open(os.path.join(work, "serve.pid"), "w") as pid:
        pid.write(str(serve.pid))
    until = time.monotonic() + 10
    while "serving" not in open(err.name).read():
        if time.monotonic() > until or serve.poll() is not None:
            sys.exit("serve did not start: " + open(err.name).read())
        time.sleep(0.05)


def foot_rows(text):
    """The foot's rows: who -> (rounds, time-outs, bad CRCs, exceptions)."""
    rows = {}
    for line in text.splitlines():
        words = line.split()
        if line.startswith("slave ") and len(words) > 6 and words[1].isdigit():
            rows["slave " + words[1]] = (words[2], *words[-3:])
        elif line.startswith("line ") and len(words) > 5:
            rows["line"] = (words[1], *words[-3:])
    return rows


def summary_rows(text):
    counts = r"(\d+) time-outs?, (\d+) bad CRCs?, \d+ malformed or foreign, (\d+) exceptions?"
    rows = {}
    # "edhost: summary: 5 rounds (...)", or "stopped by Ctrl-C after 5 rounds (...)".
    line = re.search(r"edhost: summary: (?:stopped by \S+ after )?(\d+) (?:of \d+ )?rounds? .*?"
                     + counts, text)
    if line:
        rows["line"] = line.groups()
    for found in re.finditer(r"edhost:   (slave \d+) \(.*?\): (\d+) rounds? read, .*?" + counts,
                             text):
        rows[found.group(1)] = found.groups()[1:]
    return rows


def main():
    subprocess.run([fixture, "start", work, "pair"], check=True, timeout=30)
    start_serve()
    tmux("new-session", "-d", "-s", session, "-x", "100", "-y", "30", "env", "PS1=live$ ", "bash", "--norc",
         "--noprofile")
    # From the examples' folder: a short command line, so that all of it fits the pane.
    tmux("send-keys", "-t", session,
         "cd %s && %s tags read node17.txt=serve_tags17.csv node18.txt=serve_tags18.csv "
         "--header --device %s/edhost --live --interval 50; echo exit $?" % (examples, edhost, work),
         "Enter")

    first = wait_for("third round", lambda text: round_of(text) >= 3)
    later = wait_for("later round", lambda text: round_of(text) > round_of(first))
    for text in (first, later):
        # One table, redrawn where it stands: each tag once, with its value.
        assert text.count("edhost: round ") == 1, text
        for tag, value in (("speed", "1500"), ("flow", "70000"), ("level", "42"),
                           ("tank", "812"), ("pressure", "2150")):
            rows = [line for line in text.splitlines()
                    if re.search(r"\b%s\b" % tag, line) and not line.startswith("live$")]
            assert len(rows) == 1 and value in rows[0].split(), (tag, text)
    assert first.splitlines().index(next(line for line in first.splitlines()
                                         if line.startswith("edhost: round"))) == \
        later.splitlines().index(next(line for line in later.splitlines()
                                      if line.startswith("edhost: round"))), (first, later)
    assert tmux("display", "-p", "-t", session, "#{cursor_flag}").strip() == "0"

    tmux("send-keys", "-t", session, "C-c")
    end = wait_for("prompt after Ctrl-C", lambda text: re.search(r"^exit \d+\nlive\$ ", text, re.M))
    foot = foot_rows(end)
    summary = summary_rows(end)
    assert set(foot) == {"slave 17", "slave 18", "line"}, (foot, end)
    assert foot == summary, (foot, summary, end)
    # The faults served are counted.
    assert int(foot["slave 17"][3]) > 0 and int(foot["slave 18"][2]) > 0, end
    assert "^C" not in end, end
    assert tmux("display", "-p", "-t", session, "#{cursor_flag}").strip() == "1"
    print("live table: round %d redrawn in place; its foot equals the summary %s" %
          (round_of(later), summary["line"]))


try:
    main()
finally:
    subprocess.run(["tmux", "-L", server, "kill-server"], capture_output=True, timeout=10)
    subprocess.run([fixture, "stop", work], timeout=30)
