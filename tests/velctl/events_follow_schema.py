#!/usr/bin/env python3
"""velctl --json against vel-sim on loopback addresses: every event of every
command and failure path follows docs/velctl-events.schema.json, every run but
a usage error begins with its start event, and every run ends with one
summary event carrying the exit code the process ended with.

usage: events_follow_schema.py VELCTL VEL_SIM SCHEMA
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading

import jsonschema

VELCTL, VEL_SIM, SCHEMA = sys.argv[1:4]
SIM = "127.0.25.1"      # 1A07 in loader mode, 1A08 not, 1A09 for set-ip
NO_RESET = "127.0.25.2"  # a unit that answers everything but a reset
SLOW = "127.0.25.3"     # every reply 20 ms late: a run long enough to stop
DEAF = "127.0.25.4"     # acknowledges no record
SILENT = "127.0.25.5"   # nothing answers

work = tempfile.TemporaryDirectory(prefix="velctl-schema-")
root = work.name
LOCKS = os.path.join(root, "locks")
env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(root, "run"), XDG_CONFIG_HOME=os.path.join(root, "config"),
           VEL_LOCK_DIR=LOCKS)
os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
os.mkdir(LOCKS, 0o700)
schema = json.load(open(SCHEMA))
validator = jsonschema.Draft202012Validator(schema)
failures = []


def path(name, content=None):
    full = os.path.join(root, name)
    if content is not None:
        with open(full, "wb") as f:
            f.write(content)
    return full


# Records that differ from their neighbours: vel-sim stores a repeat once.
def firmware(size):
    return bytes((i * 7 + i // 24) % 251 for i in range(size))


FW = path("fw.cry", firmware(240))
ODD = path("odd.cry", firmware(1000))   # 42 records, the last 8 bytes short
TINY = path("tiny.cry", firmware(10))   # one record, 14 bytes short
LONG = path("long.cry", firmware(24 * 200))
STATION = path("station.ini", f"[Net]\nAddress={SIM}\n".encode())


def sim(address, units, *options):
    images = tempfile.mkdtemp(dir=root)
    arguments = [VEL_SIM, "--bind", f"{address}:16388", "--image-dir", images, *options]
    for unit in units:
        arguments += ["--unit", unit]
    process = subprocess.Popen(arguments, stdout=subprocess.PIPE, text=True)
    if "listening" not in process.stdout.readline():
        sys.exit(f"vel-sim on {address} did not start")
    return process


class UnitWithoutReset(threading.Thread):
    """Answers as unit 1A07 in loader mode, but never a reset (command 9)."""

    def __init__(self, address):
        super().__init__(daemon=True)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, 16388))
        self.sock.settimeout(0.05)
        self.stop = False

    def run(self):
        while not self.stop:
            try:
                request, sender = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            if len(request) < 7 or request[6] == 9:
                continue
            status = 0x4010 if request[6] == 4 else 0x4000
            reply = bytes([0x5A, 0xA5, 0, 0x14, request[4], request[5], request[6], 1, 2, 3, 0x1A, 0x07,
                           192, 168, 1, 20, status >> 8, status & 0xFF, 0, 0])
            self.sock.sendto(reply, sender)


def own_errors(event):
    """The oneOf says only that no kind of event matched: these are the
    errors against the kind the event names."""
    kind = event.get("event") if event.get("event") in schema["$defs"] else "start"
    own = {key: value for key, value in schema.items() if key != "oneOf"}
    own["allOf"] = [{"$ref": f"#/$defs/{kind}"}]
    return [error.message for error in jsonschema.Draft202012Validator(own).iter_errors(event)]


def events_of(name, out):
    try:
        return [json.loads(line) for line in out.splitlines()]
    except ValueError as error:
        failures.append(f"{name}: not JSON ({error}):\n{out}")
        return []


def check(name, arguments, exit_code, returncode, out, expect=()):
    """The run's events against the schema and each other; `expect` lists
    (event, field, value) that some event must have."""
    events = events_of(name, out)
    problems = []
    if returncode != exit_code:
        problems.append(f"exit code {returncode}, not {exit_code}")
    for number, event in enumerate(events, 1):
        if not validator.is_valid(event):
            problems.append(f"line {number} breaks the schema: {own_errors(event)}")
        # Rounded figures read as written: 0.026, not 0.026000000000000002.
        long_figures = [v for v in event.values() if isinstance(v, float) and repr(v) != repr(round(v, 3))]
        if long_figures:
            problems.append(f"line {number} has figures of more than three decimals: {long_figures}")
    names = [event.get("event") for event in events]
    if exit_code != 2 and names[:1] != ["start"]:
        problems.append("the first event is no start")
    if names.count("summary") != 1 or names[-1:] != ["summary"]:
        problems.append("no single summary at the end")
    elif events[-1]["exit_code"] != returncode:
        problems.append(f"the summary's exit code is {events[-1]['exit_code']}")
    for event_name, field, value in expect:
        if not any(event.get("event") == event_name and event.get(field) == value for event in events):
            problems.append(f"no {event_name} event with {field} {json.dumps(value)}")
    if problems:
        failures.append(f"{name} ({' '.join(arguments)}):\n  " + "\n  ".join(problems) + "\n" + out)


def run(name, arguments, exit_code, expect=()):
    done = subprocess.run([VELCTL, "--json", *arguments], env=env, capture_output=True, text=True, timeout=60)
    check(name, arguments, exit_code, done.returncode, done.stdout, expect)


def at(address, *arguments):
    return ["--address", address, "--wait", "0.3", *arguments]


sims = [sim(SIM, ["1A07@192.168.1.20:4000", "1A08@192.168.1.21", "1A09@192.168.1.22"], "--erase-ms", "10"),
        sim(SLOW, ["1A07@192.168.1.20:4000"], "--delay-ms", "20"),
        sim(DEAF, ["1A07@192.168.1.20:4000"], "--drop-acks", "1")]
unit_without_reset = UnitWithoutReset(NO_RESET)
unit_without_reset.start()

fill = {"bytes": 8, "from": "previous record's tail"}
# In this order: a reset takes 1A07 out of loader mode, set-ip moves 1A09.
cases = [
    ("locate", at(SIM, "locate"), 0, [("start", "config", None), ("unit", "id", "1A08"), ("summary", "units", 3)]),
    ("too few units", at(SIM, "locate", "--expect", "5"), 3, [("error", "exit_code", 3), ("error", "reason", "not_located")]),
    ("locate by interface", at(SIM, "--interface", "lo", "locate"), 0, [("unit", "interface", "lo")]),
    ("--config", ["--config", STATION, "--wait", "0.3", "locate"], 0, [("start", "config", STATION)]),
    ("interfaces", ["interfaces"], 0, [("interface", "name", "lo")]),
    ("capture", at(SIM, "capture", "1A07"), 0, [("result", "status", "4000"), ("start", "lock_folder", LOCKS)]),
    ("program, short last record", at(SIM, "program", ODD, "--unit", "1A07"), 0,
     [("start", "last_record_fill", fill), ("result", "bytes", 1000), ("summary", "units", 1)]),
    ("program, shorter than a record", at(SIM, "program", TINY, "--unit", "1A07"), 0,
     [("start", "last_record_fill", {"bytes": 14, "from": "zeros"})]),
    ("program --reset, one unit not in loader mode", at(SIM, "program", FW, "--unit", "1A07", "--unit", "1A08", "--reset"), 5,
     [("result", "reset", True), ("result", "exit_code", 5), ("summary", "failed", 1)]),
    ("program --all --capture --erase --reset", at(SIM, "program", FW, "--all", "--capture", "--erase", "--reset"), 0,
     [("summary", "ok", 3)]),
    ("erase", at(SIM, "erase", "1A07", "--program"), 0, [("result", "command", "erase")]),
    ("reset", at(SIM, "reset", "1A07"), 0, [("result", "command", "reset")]),
    ("set-ip", at(SIM, "set-ip", "1A09", "10.0.0.9"), 0, [("result", "ip", "10.0.0.9")]),
    ("unknown option", at(SIM, "locate", "--bogus"), 2, [("error", "exit_code", 2), ("error", "reason", "usage")]),
    ("program without a file", at(SIM, "program"), 2, []),
    ("no such unit", at(SIM, "capture", "1b00"), 3, [("error", "reason", "not_located"), ("error", "unit", "1b00")]),
    ("no such unit among several", at(SIM, "program", FW, "--unit", "1A07", "--unit", "1B00", "--capture"), 3,
     [("result", "unit", "1B00")]),
    ("missing file", at(SIM, "program", path("missing.cry"), "--unit", "1A07"), 6, [("error", "reason", "io")]),
    ("acknowledgements lost", at(DEAF, "--timeout", "0.01", "--retries", "0", "program", FW, "--unit", "1A07"), 4,
     [("result", "exit_code", 4)]),
    ("reset not answered", at(NO_RESET, "reset", "1A07"), 4, []),
    ("program --reset, reset not answered", at(NO_RESET, "program", FW, "--unit", "1A07", "--reset"), 4,
     [("result", "reset", False)]),
]
for case in cases:
    run(*case)

# 1A08's lock file is a FIFO, which the tools refuse to use: that unit fails.
os.mkfifo(os.path.join(LOCKS, f"vel-loader-net{os.stat('/proc/self/ns/net').st_ino}-unit-1A08.lock"))
run("program --all, a lock file a FIFO", at(SIM, "program", FW, "--all", "--capture"), 6,
    [("summary", "ok", 2), ("result", "reason", "lock")])

# A long run holds 1A07: a second command on it is refused, then SIGINT
# stops the first.
first_arguments = at(SLOW, "program", LONG, "--unit", "1A07")
first = subprocess.Popen([VELCTL, "--json", *first_arguments], env=env, stdout=subprocess.PIPE, text=True)
seen = ""
for line in first.stdout:
    seen += line
    if '"progress"' in line:
        break
run("unit busy", at(SLOW, "reset", "1A07"), 7, [("error", "exit_code", 7), ("error", "reason", "busy"), ("error", "unit", "1A07")])
first.send_signal(signal.SIGINT)
rest, _ = first.communicate(timeout=30)
check("interrupted", first_arguments, 130, first.returncode, seen + rest, [("interrupted", "exit_code", 130)])

# SIGINT while velctl waits for its named units to answer.
waiting_arguments = ["--address", SILENT, "--wait", "30", "program", FW, "--unit", "1A07", "--unit", "1A09"]
waiting = subprocess.Popen([VELCTL, "--json", *waiting_arguments], env=env, stdout=subprocess.PIPE, text=True)
seen = waiting.stdout.readline()
waiting.send_signal(signal.SIGINT)
rest, _ = waiting.communicate(timeout=30)
check("interrupted while waiting for the units", waiting_arguments, 130, waiting.returncode, seen + rest,
      [("interrupted", "unit", "1A07"), ("interrupted", "unit", "1A09"), ("summary", "interrupted", 2)])

unit_without_reset.stop = True
for process in sims:
    process.terminate()
    process.wait()

if failures:
    sys.exit("\n\n".join(failures))
print(f"{len(cases) + 4} runs, every event follows the schema")
