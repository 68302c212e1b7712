#!/usr/bin/python3
"""The running program under the soak's load, against a trivial client at the
same time: two dummy JACK servers of their own (48 kHz, 128 frames), each
pinned to a processor of its own. On the first, the program plays five
layered sounds (the Debian General MIDI bank's piano and the tonewheel,
transistor, pipe and Worship Hybrid organs, all on MIDI channel 1) from a
keyboard client that plays the soak's performance: 20 notes a second with the
pedal, and in every minute a burst of 500 messages and one of 1,500. On the
second, a trivial client writes silence. Each server's xruns are counted a
minute at a time by a client of this tool, and the program's own figures (its
"CALLBACK_TIME" line of each minute: the worst callback and the 99.9th
percentile against the period) are read from its output.

  scripts/burst-xrun-soak.py PROGRAM SOAK_CLIENT [--core 13] [--trivial-core 12]
                             [--minutes 5] [--lead 25]

SOAK_CLIENT is the build's bench/soak/tavrel-jack-soak-client. Needs Xvfb and
jackd (package jackd2), and root for a private /var/tmp for the program.
Ends only what it started.
"""
import argparse
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("idle_side_by_side", os.path.join(HERE, "idle-side-by-side.py"))
idle = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(idle)


def start_server(name: str, core: int, work: str):
    log = os.path.join(work, name + ".log")
    proc = subprocess.Popen(["taskset", "-c", str(core), "jackd", "-n", name, "-R", "-P", "75", "-d", "dummy",
                             "-r", "48000", "-p", "128"], stdout=open(log, "w"), stderr=subprocess.STDOUT)
    time.sleep(3)
    if proc.poll() is not None:
        sys.exit("jackd did not start: " + open(log).read())
    return proc


def minutes_of(path: str):
    rows = []
    for line in open(path, errors="replace"):
        m = re.match(r"MINUTE (\d+) xruns (\d+)(?: late (\d+) peak ([0-9.]+))?", line)
        if m:
            rows.append((int(m.group(1)), int(m.group(2)), int(m.group(3) or 0), float(m.group(4) or 0)))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("soak_client")
    ap.add_argument("--core", type=int, default=13)
    ap.add_argument("--trivial-core", type=int, default=12)
    ap.add_argument("--minutes", type=int, default=5)
    ap.add_argument("--lead", type=float, default=25.0)
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="tavrel-burst-")
    started = []
    try:
        xvfb, display = idle.start_display(work)
        started.append(xvfb)
        kept = idle.prepare_display(display)  # noqa: F841 (held open on purpose)
        loaded = "tavrel-burst-%d" % os.getpid()
        trivial = "tavrel-trivial-%d" % os.getpid()
        started.append(start_server(loaded, args.core, work))
        started.append(start_server(trivial, args.trivial_core, work))

        pin = ["taskset", "-c", str(args.core)]
        keyboard_out = os.path.join(work, "keyboard.txt")
        keyboard = subprocess.Popen(pin + [args.soak_client, "--server", loaded, "--play", "--minutes", str(args.minutes),
                                           "--lead", str(args.lead)],
                                    stdout=open(keyboard_out, "w"), stderr=subprocess.STDOUT)
        started.append(keyboard)
        time.sleep(1)

        program_out = os.path.join(work, "program", "output.txt")
        program = idle.start_program(args.program, os.path.join(work, "program"), idle.five_sounds_settings(layered=True),
                                     display, loaded, pin)
        started.append(program)

        # The performance starts once the program has connected the keyboard
        # and the lead has passed; the trivial client starts counting then.
        deadline = time.monotonic() + args.lead + 90
        while "START" not in open(keyboard_out).read():
            if time.monotonic() > deadline or keyboard.poll() is not None or program.poll() is not None:
                sys.exit("the performance never started:\n" + open(keyboard_out).read()
                         + open(program_out, errors="replace").read()[-3000:])
            time.sleep(0.2)
        trivial_out = os.path.join(work, "trivial.txt")
        counter = subprocess.Popen(["taskset", "-c", str(args.trivial_core), args.soak_client, "--server", trivial,
                                    "--minutes", str(args.minutes)], stdout=open(trivial_out, "w"), stderr=subprocess.STDOUT)
        started.append(counter)
        print("playing %d minutes, load %.2f" % (args.minutes, os.getloadavg()[0]), flush=True)
        keyboard.wait(args.minutes * 60 + 120)
        counter.wait(60)
        if program.poll() is not None:
            print("the program ended during the performance")

        played = minutes_of(keyboard_out)
        quiet = {m: x for m, x, _, _ in minutes_of(trivial_out)}
        for m, x, late, peak in played:
            print("minute %d: program's server %3d xruns, trivial client's %3d (messages sent late: %d, output peak %.3f)"
                  % (m, x, quiet.get(m, -1), late, peak))
        total, reference = sum(r[1] for r in played), sum(quiet.get(r[0], 0) for r in played)
        print("all minutes: program's server %d xruns, trivial client's %d" % (total, reference))
        text = open(program_out, errors="replace").read()
        for line in text.splitlines():
            if line.startswith("CALLBACK_TIME") or line.startswith("DIAG:"):
                print("  " + line)
    finally:
        idle.end_all(started)
        if os.environ.get("TAVREL_KEEP_SOAK_FILES") != "1":
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("files kept in", work)


if __name__ == "__main__":
    main()
