#!/usr/bin/python3
"""What five loaded, silent sounds cost the running program, against the
program with nothing loaded: two copies run side by side on one dummy JACK
server of their own, pinned to the same processor, so that the machine's load
falls on both alike, and each copy's CPU time (user plus system, from the
kernel) is read over the same stretches of time.

The loaded copy starts with a saved chain of five channels: the Debian General
MIDI bank's piano, and the tonewheel, transistor, pipe and Worship Hybrid
organs, each on its own MIDI channel; no key is played. The empty copy starts
with no chain.

  scripts/idle-side-by-side.py PROGRAM [--core 7] [--settle 25] [--stretch 10]
                                       [--stretches 6] [--env NAME=VALUE]...

Needs Xvfb and jackd (package jackd2), and root for a private /var/tmp per copy
(the program allows one copy per lock folder). Ends only what it started.
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

XML_MAGIC = 0x21324356
BANK = "/usr/share/sounds/sf2/TimGM6mb.sf2"
# Base-64 as the framework's memory blocks write it: the byte count, a dot, then
# six bits at a time from the lowest bit of the first byte on.
TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def framework_base64(data: bytes) -> str:
    value = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(TABLE[(value >> (6 * i)) & 63] for i in range(chars))


def processor_state(xml_text: str) -> bytes:
    text = xml_text.encode("utf-8") + b"\0"
    return XML_MAGIC.to_bytes(4, "little") + (len(text) - 1).to_bytes(4, "little") + text


def quote(s: str) -> str:
    return s.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")


def five_sounds_settings(layered: bool = False) -> str:
    """The saved chain of the five sounds: each on its own MIDI channel, or all
    on MIDI channel 1 (layered)."""
    layers = ['<LAYER index="0" soundFont="1" sfPath="%s" sfPreset="0" midiCh="1" midiChUser="1"/>' % quote(BANK)]
    for index, family in enumerate((0, 1, 2, 3), start=1):
        layers.append('<LAYER index="%d" tavrelOrgan="1" organFamily="%d" midiCh="%d" midiChUser="1"/>'
                      % (index, family, 1 if layered else index + 1))
    engine = "<TIMBRES2>" + "".join(layers) + "</TIMBRES2>"
    state = framework_base64(processor_state(engine))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="chain">\n'
            '    <CHAIN inputEnabled="0"><SLOT index="0" id="internal:timbres" state="%s"/></CHAIN>\n'
            '  </VALUE>\n</PROPERTIES>\n' % state)


def start_program(program: str, base: str, settings, display: str, server: str, pin: list, extra_env=()):
    """A copy of the program in folders of its own below `base` (its settings
    file holding `settings` when given), on `server`, its output written to
    base/output.txt."""
    dirs = {d: os.path.join(base, d) for d in ("settings", "data", "home", "run", "tmp")}
    for d in dirs.values():
        os.makedirs(d)
    os.chmod(dirs["run"], 0o700)
    os.makedirs(os.path.join(dirs["data"], "Services"))
    with open(os.path.join(dirs["data"], "Services", "starter-choice-completed"), "w") as f:
        f.write("1")
    if settings is not None:
        with open(os.path.join(dirs["settings"], "TavrelDAW.settings"), "w") as f:
            f.write(settings)
    env = dict(os.environ)
    env.update({"DISPLAY": display, "HOME": dirs["home"], "XDG_RUNTIME_DIR": dirs["run"],
                "TMPDIR": dirs["tmp"], "JACK_DEFAULT_SERVER": server, "JACK_NO_START_SERVER": "1",
                "JACK_NO_AUDIO_RESERVATION": "1", "TAVRELDAW_SELFTEST": "1",
                "TAVRELDAW_QA_SETTINGS_DIR": dirs["settings"], "TAVRELDAW_QA_DATA_DIR": dirs["data"],
                "TAVRELDAW_QA_UPDATE_HOST": "127.0.0.1:9", "TAVRELDAW_QA_SERVICE_HOST": "127.0.0.1:9"})
    for pair in extra_env:
        key, value = pair.split("=", 1)
        env[key] = value
    log = open(os.path.join(base, "output.txt"), "w")
    return subprocess.Popen(pin + ["unshare", "-m", "sh", "-c", 'mount -t tmpfs tmpfs /var/tmp && exec "$0" "$@"',
                                   program], env=env, stdout=log, stderr=subprocess.STDOUT)


def end_all(started: list):
    """Ends what was started, the last first, by its own process."""
    for proc in reversed(started):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


def cpu_seconds(pid: int) -> float:
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_by_thread(pid: int) -> dict:
    """CPU seconds of each thread of the process, summed by thread name."""
    result = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                text = f.read()
        except OSError:
            continue
        fields = text.rsplit(")", 1)[1].split()
        # Threads of the audio client share the process's name; their
        # real-time policy tells them apart.
        name = text[text.index("(") + 1:text.rindex(")")] + (" [real-time]" if fields[38] != "0" else "")
        result[name] = result.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return result


def start_display(workdir: str):
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = os.read(r, 32).decode().strip()
    os.close(r)
    return xvfb, ":" + number


# The framework only looks these atoms up; a bare server without a window
# manager has none of them. The connection stays open for the whole run, so
# that the server keeps them.
WINDOW_ATOMS = ("WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
                "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                "_NET_WM_STATE_FULLSCREEN")


def prepare_display(display: str):
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        sys.exit("cannot open display " + display)
    for name in WINDOW_ATOMS:
        x11.XInternAtom(connection, name.encode(), 0)
    x11.XSync(connection, 0)
    return connection


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--core", type=int, default=7)
    ap.add_argument("--settle", type=float, default=25.0)
    ap.add_argument("--stretch", type=float, default=10.0)
    ap.add_argument("--stretches", type=int, default=6)
    ap.add_argument("--env", action="append", default=[])
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="tavrel-idle-")
    started = []
    try:
        xvfb, display = start_display(work)
        started.append(xvfb)
        kept = prepare_display(display)  # noqa: F841 (held open on purpose)
        server = "tavrel-idle-%d" % os.getpid()
        pin = ["taskset", "-c", str(args.core)]
        jackd = subprocess.Popen(pin + ["jackd", "-n", server, "-R", "-P", "75", "-d", "dummy", "-r", "48000",
                                        "-p", "128"], stdout=open(os.path.join(work, "jackd.log"), "w"),
                                 stderr=subprocess.STDOUT)
        started.append(jackd)
        time.sleep(3)
        if jackd.poll() is not None:
            sys.exit("jackd did not start: " + open(os.path.join(work, "jackd.log")).read())

        copies = {}
        for name in ("empty", "five"):
            base = os.path.join(work, name)
            proc = start_program(args.program, base, five_sounds_settings() if name == "five" else None, display,
                                 server, pin, args.env)
            started.append(proc)
            copies[name] = (proc, base)
        time.sleep(args.settle)
        for name, (proc, base) in copies.items():
            if proc.poll() is not None:
                sys.exit("the %s copy ended: %s" % (name, open(os.path.join(base, "output.txt")).read()[-3000:]))

        def loads():
            return os.getloadavg()[0]

        rows = []
        threads_before = {n: cpu_by_thread(p.pid) for n, (p, _) in copies.items()}
        measured_from = time.monotonic()
        for s in range(args.stretches):
            before = {n: cpu_seconds(p.pid) for n, (p, _) in copies.items()}
            t0 = time.monotonic()
            load = loads()
            time.sleep(args.stretch)
            elapsed = time.monotonic() - t0
            after = {n: cpu_seconds(p.pid) for n, (p, _) in copies.items()}
            share = {n: 100.0 * (after[n] - before[n]) / elapsed for n in copies}
            rows.append(share)
            print("stretch %d, load %5.2f: empty %5.2f %% of a core, five silent sounds %5.2f %%, difference %+5.2f points"
                  % (s + 1, load, share["empty"], share["five"], share["five"] - share["empty"]), flush=True)
        threads_after = {n: cpu_by_thread(p.pid) for n, (p, _) in copies.items()}
        span = time.monotonic() - measured_from
        names = set()
        for n in copies:
            names |= set(threads_after[n])
        shares = []
        for t in names:
            share = {n: 100.0 * (threads_after[n].get(t, 0.0) - threads_before[n].get(t, 0.0)) / span for n in copies}
            shares.append((share["five"] - share["empty"], t, share))
        print("by thread over all stretches (% of a core, empty / five):")
        for diff, t, share in sorted(shares, key=lambda x: -max(x[2].values()))[:8]:
            print("  %-24s %5.2f / %5.2f (%+.2f)" % (t, share["empty"], share["five"], diff))
        diffs = sorted(r["five"] - r["empty"] for r in rows)
        print("difference: median %+.2f points, range %+.2f .. %+.2f" % (diffs[len(diffs) // 2], diffs[0], diffs[-1]))
        # The mixer's strip line names an "add" button only on a channel that
        # holds no sound: the loaded copy must show five channels without one.
        for name, (_, base) in copies.items():
            text = open(os.path.join(base, "output.txt"), errors="replace").read()
            strips = [l for l in text.splitlines() if l.startswith("TIMBRES_STRIPS:")]
            loaded = sum(1 for e in strips[-1].split()[1:] if ":add=0,0,0,0:" in e) if strips else -1
            print("%s copy: %d channels hold a sound" % (name, loaded))
    finally:
        end_all(started)
        if os.environ.get("TAVREL_KEEP_IDLE_FILES") != "1":
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("files kept in", work)


if __name__ == "__main__":
    main()
