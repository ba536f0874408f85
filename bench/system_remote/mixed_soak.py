#!/usr/bin/python3
"""Resident memory of the started krax per mode under a long mixed load.

The load, all at once:
  - every remote transport busy: the five clients of scripts/tsan-clients.py (pyvisa-py over the TCP socket
    and over VXI-11, the host's USB TMC socket, websocket pictures, websocket SCPI);
  - a client that changes the mode every 10 s (SA, AD, EMI, VSA) over the TCP socket: ":INSTrument X",
    "*OPC?", ":SYSTem:ERRor?", then the mode's result query (mode_soak.py's) once a second until the next
    change;
  - the scene file (target/sim/scene.json) rewritten every 60 s, in turn one of three scenes.
VmRSS (as bench/desktop/krax_rss.py reads it), the number of threads and of open files are sampled every
5 s; each sample is counted to the mode in place then (after the change's "*OPC?" answered). The figure is
the median RSS of each mode in each window (5 minutes), whether each mode's medians from the 10th minute on
stay within 5 MB, and each mode's rise from the 10th minute on (the median slope between its samples, with
the least-squares slope beside it).

Usage: mixed_soak.py [--short] <path of krax (Release)> [seconds, default 1800] [window seconds, default 300]
Runs in a network of its own with a private portmapper (tests/private_net.sh). KRAX_SOAK_ENV="NAME=VALUE
..." sets variables for krax only (e.g. GLIBC_TUNABLES for an allocator trial); KRAX_STDERR=<file> keeps
what krax wrote to its standard error; KRAX_SOAK_SAMPLES=<file> writes every sample there, one line each
(seconds, mode, VmRSS KB, threads, open files, then the anonymous memory's MB as in the minute lines).
--short: the same load for 12 s with a mode change every 3 s, a scene every 4 s and a sample a second (CI's
check that the script and its clients still run); the memory is then not judged.

Exit status 0 when: krax ran to the end and ended with status 0 within 5 s of SIGTERM; every client made
rounds and the mode client changed the mode at least twice and lost no answer; and, in a run that goes on
at least 5 minutes and two windows past the 10th minute, every mode's medians from then on stay within 5 MB
and none rises by more than 0.1 MB a minute. Failed rounds, wrong answers and errors read are listed but do
not decide it.
"""
import collections
import importlib.util
import json
import os
import shutil
import statistics
import sys
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TOP, "bench/desktop"))
import pyvisa  # noqa: E402

import mode_soak  # noqa: E402
from krax_cpu import TICK, ticks  # noqa: E402
from krax_rss import vm_rss_kb  # noqa: E402
from mode_soak import remote  # noqa: E402

_spec = importlib.util.spec_from_file_location("tsan_clients", os.path.join(TOP, "scripts/tsan-clients.py"))
clients = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(clients)

MODES = ["SA", "AD", "EMI", "VSA"]
MODE_PERIOD = 10.0
SCENE_PERIOD = 60.0
SAMPLE_PERIOD = 5.0
FLAT_FROM = 600.0  # the 10th minute
FLAT_MB = 5.0
RISE_MB_MIN = 0.1  # the steepest rise allowed from FLAT_FROM on
# The memory is judged when the run goes on this long past FLAT_FROM, over two windows at least: a mode's
# size moves by a few tenths of a MB within each 10 s visit, so a shorter span's slope is that motion.
JUDGED_SPAN = 300.0
STOP_S = 5.0  # the time krax has to end after SIGTERM

# Three scenes in turn: carriers each mode measures (a CW tone in the SA clients' span, AM and FM for AD,
# a QPSK carrier for VSA) at different places and levels, so every change is a change of the signal.
SCENES = [
    {"noise_dbm_hz": -160, "signals": [
        {"type": "cw", "freq": 100e6, "level": -20},
        {"type": "am", "freq": 101e6, "level": -35, "mod_freq": 1e3, "depth": 0.5},
        {"type": "fm", "freq": 99e6, "level": -30, "mod_freq": 1e3, "deviation": 23e3}]},
    {"noise_dbm_hz": -150, "signals": [
        {"type": "cw", "freq": 98.5e6, "level": -25},
        {"type": "fm", "freq": 100e6, "level": -31.7, "mod_freq": 1e3, "deviation": 23e3},
        {"type": "psk", "freq": 102e6, "level": -30, "order": 4, "symbol_rate": 1e5}]},
    {"noise_dbm_hz": -165, "signals": [
        {"type": "am", "freq": 100e6, "level": -20, "mod_freq": 2e3, "depth": 0.3},
        {"type": "cw", "freq": 103e6, "level": -40}]},
]


def in_modes(base):
    """The tsan-clients.py client `base` for a run across the modes (its Stage holds the rounds while the
    mode changes): its own rounds in SA; in the other modes a round of queries each mode answers. It goes
    on after any number of failures (each counted, the first few kept)."""

    class Client(base):
        def __init__(self, *args):
            super().__init__(*args)
            self.failed = 0

        def run(self):
            while time.monotonic() < self.until:
                try:
                    self.session()
                except Exception:  # noqa: BLE001 - counted; the first few are shown
                    self.failed += 1
                    if len(self.failures) < 3:
                        self.failures.append("at %.1f s: %s" % (time.monotonic() - self.began,
                                                                traceback.format_exc(limit=3)))
                    time.sleep(0.2)

        def mode_round(self, link, mode):
            for query in (":INSTrument?", mode_soak.RESULT[mode], "SYST:ERR?"):
                answer = self.ask_any(link, query)
                if query == ":INSTrument?" and answer.strip() != mode:
                    raise AssertionError("%s in %s: %r" % (query, mode, answer[:40]))

        async def scpi_round(self, c, mode):
            if mode == "SA":
                return await super().scpi_round(c, mode)
            for query in (":INSTrument?", mode_soak.RESULT[mode], "SYST:ERR?"):
                await self.scpi(c, query)

        def ask_any(self, link, query):
            if isinstance(self, clients.Usb):
                return self.ask(link, query).decode("latin-1")
            return link.query(query)

    Client.__name__ = base.__name__
    return Client


class ModeClient(threading.Thread):
    """Changes the mode every `period` s (through the stage) and reads its result once a second meanwhile."""

    def __init__(self, stage, rm, until, period):
        super().__init__(name="mode changes", daemon=True)
        self.stage = stage
        self.period = period
        self.soak = mode_soak.Soak(rm)
        self.until = until
        self.changes = 0
        self.failure = None
        self.began = time.monotonic()
        self.first_wrong = None

    def visit(self, mode):
        self.soak.visit(mode)
        return mode

    def run(self):
        try:
            while time.monotonic() < self.until:
                mode = MODES[self.changes % len(MODES)]
                began = time.monotonic()
                wrong = sum(self.soak.wrong.values()) + sum(self.soak.errors.values())
                # The visit ends with the mode's result query; the stage then holds the mode.
                self.stage.change(self.visit, mode)
                if self.first_wrong is None and sum(self.soak.wrong.values()) + sum(self.soak.errors.values()) > wrong:
                    self.first_wrong = "at %.0f s, after :INSTrument %s" % (began - self.began, mode)
                self.changes += 1
                while time.monotonic() < min(began + self.period, self.until):
                    time.sleep(min(1.0, self.period / 3))
                    self.soak.ask(mode_soak.RESULT[mode])
        except Exception as e:  # noqa: BLE001 - reported with the figures
            self.failure = repr(e)


def rewrite_scene(path, n):
    tmp = path + ".new"
    with open(tmp, "w") as f:
        json.dump(SCENES[n % len(SCENES)], f)
    os.replace(tmp, path)  # whole, so the reload never meets half a file


ARENA = 64 << 20  # glibc's threads' arenas are heaps of this size, each at a multiple of it


def anon_split(pid):
    """Resident MB of the program's anonymous memory: (main heap, the threads' malloc arenas, the rest:
    large blocks malloc maps apart, stacks, the graphics' buffers)."""
    heap = arenas = rest = 0
    kind = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split()
            if "-" in head[0] and len(head) >= 5 and not head[0].endswith(":"):
                start = int(head[0].split("-")[0], 16)
                path = head[5] if len(head) > 5 else ""
                if path == "[heap]":
                    kind = "heap"
                elif path or head[4] != "0":
                    kind = None
                else:
                    kind = "arena" if start % ARENA == 0 and head[1].startswith("rw") else "rest"
            elif head[0] == "Rss:" and kind:
                kb = int(head[1])
                if kind == "heap":
                    heap += kb
                elif kind == "arena":
                    arenas += kb
                else:
                    rest += kb
    return heap / 1024.0, arenas / 1024.0, rest / 1024.0


def count(pid, what):
    return len(os.listdir("/proc/%d/%s" % (pid, what)))


def windows_table(samples, window, seconds):
    """{mode: [median MB of each window or None]} over the windows of the run."""
    n = max(1, int(round(seconds / window)))
    by = collections.defaultdict(list)
    for t, mode, rss, _, _ in samples:
        if mode is not None:
            by[(mode, min(int(t // window), n - 1))].append(rss / 1024.0)
    return n, {m: [statistics.median(by[(m, w)]) if by[(m, w)] else None for w in range(n)] for m in MODES}


def rise_mb_min(points):
    """The rise of (seconds, MB) points in MB a minute: the median of the slopes between every two points of
    different times (Theil-Sen); None with fewer than two times. A mode's first sample of a visit may find
    it still filling its buffers (VSA's up to 24 MB under its size); over 20 minutes one such sample near
    either end tilts a least-squares line by about 0.08 MB a minute, while the median follows the rest."""
    slopes = [(v2 - v1) / (t2 - t1) for i, (t1, v1) in enumerate(points) for t2, v2 in points[i + 1:] if t2 != t1]
    return 60.0 * statistics.median(slopes) if slopes else None


def least_squares_mb_min(points):
    """The slope of the least-squares line through (seconds, MB) points in MB a minute; None with fewer than
    two times. Printed beside the median slope, which decides: the two agree on a steady rise, and where
    they part, a few samples carry the line (a step of the memory that stayed, or a visit's first samples)."""
    if len({t for t, _ in points}) < 2:
        return None
    return 60.0 * statistics.linear_regression(*zip(*points)).slope


def report(samples, window, seconds):
    """Prints each mode's medians per window, their spread and rise from FLAT_FROM on; whether every mode
    stayed flat (None when the run did not go on long enough past FLAT_FROM: not judged)."""
    n, table = windows_table(samples, window, seconds)
    print("\nmedian VmRSS per mode (MB), windows of %.0f s:" % window)
    unit, scale = ("s", 1.0) if window < 60 else ("", 60.0)  # windows of seconds in a short run
    print("mode  " + "".join("%9s" % ("%.0f-%.0f%s" % (w * window / scale, (w + 1) * window / scale, unit))
                             for w in range(n))
          + "   spread and rise (median slope) from minute %.0f" % (FLAT_FROM / 60))
    judged = seconds >= FLAT_FROM + max(JUDGED_SPAN, 2 * window)
    flat = True
    for m in MODES:
        row = table[m]
        late = [v for w, v in enumerate(row) if v is not None and w * window >= FLAT_FROM]
        spread = max(late) - min(late) if len(late) > 1 else None
        points = [(t, rss / 1024.0) for t, mode, rss, _, _ in samples if mode == m and t >= FLAT_FROM]
        rise, line = rise_mb_min(points), least_squares_mb_min(points)
        flat = flat and spread is not None and spread <= FLAT_MB and rise is not None and rise <= RISE_MB_MIN
        print("%-5s " % m + "".join("%9s" % ("%.1f" % v if v is not None else "-") for v in row)
              + ("   %.1f MB" % spread if spread is not None else "   -")
              + (", %+.3f MB/min" % rise if rise is not None else ", -")
              + (" (least squares %+.3f)" % line if line is not None else ""))
    first, last = samples[0], samples[-1]
    print("peak %.1f MB; threads %d -> %d (max %d); open files %d -> %d (max %d)"
          % (max(s[2] for s in samples) / 1024.0, first[3], last[3], max(s[3] for s in samples),
             first[4], last[4], max(s[4] for s in samples)))
    return flat if judged else None


def main():
    remote.private_net(rpc=True)
    short = "--short" in sys.argv
    args = [a for a in sys.argv[1:] if a != "--short"]
    if not args:
        sys.exit(__doc__)
    remote.KRAX = os.path.abspath(args[0])
    if short:
        seconds, window, mode_period, scene_period, sample_period = 12.0, 4.0, 3.0, 4.0, 1.0
    else:
        seconds = float(args[1]) if len(args) > 1 else 1800.0
        window = float(args[2]) if len(args) > 2 else 300.0
        mode_period, scene_period, sample_period = MODE_PERIOD, SCENE_PERIOD, SAMPLE_PERIOD
    saved = dict(os.environ)
    for item in os.environ.get("KRAX_SOAK_ENV", "").split():
        name, value = item.split("=", 1)
        os.environ[name] = value  # the harness hands krax this environment
    krax = remote.Krax(prepare=clients.lay_out)
    os.environ.clear()
    os.environ.update(saved)
    pid = krax.proc.pid
    scene = os.path.join(krax.dir, "target/sim/scene.json")
    samples = []
    sample_log = open(os.environ["KRAX_SOAK_SAMPLES"], "w") if os.environ.get("KRAX_SOAK_SAMPLES") else None
    cpu = float("nan")
    load, modes, scenes = [], None, 0
    try:
        deadline = time.monotonic() + 60
        while ("395183", "tcp") not in remote.rpc_programs():
            if time.monotonic() > deadline:
                sys.exit("the VXI-11 programs were not registered")
            time.sleep(0.1)
        rm = pyvisa.ResourceManager("@py")
        until = time.monotonic() + seconds
        stage = clients.Stage()
        visa, usb, web = in_modes(clients.Visa), in_modes(clients.Usb), in_modes(clients.Web)
        load = [visa("tcp socket", until, stage, rm, clients.SOCKET), visa("vxi-11", until, stage, rm, clients.INSTR),
                usb("usb tmc", until, stage, krax), web("websocket pictures", until, stage, clients.webtest.PIC),
                web("websocket scpi", until, stage, clients.webtest.CTRL)]
        modes = ModeClient(stage, rm, until, mode_period)
        for c in load + [modes]:
            c.start()
        t0 = time.monotonic()
        cpu0 = ticks("/proc/%d/stat" % pid)[1]
        while True:
            t = time.monotonic() - t0
            if krax.proc.poll() is not None:
                print("krax ended after %.0f s with status %d" % (t, krax.proc.returncode))
                break
            if t >= scenes * scene_period:
                rewrite_scene(scene, scenes)
                scenes += 1
            # A sample taken while the mode changes belongs to no mode.
            samples.append((t, None if stage.changing else stage.mode, vm_rss_kb(pid), count(pid, "task"),
                            count(pid, "fd")))
            if len(samples) % 12 == 0 or sample_log:
                split = anon_split(pid)
                if sample_log:
                    sample_log.write("%.1f %s %d %d %d %.2f %.2f %.2f\n" % (samples[-1] + split))
                    sample_log.flush()
            if len(samples) % 12 == 0:
                print("%6.0f s  %-4s VmRSS %7d KB  threads %d  files %d" % samples[-1]
                      + "  (anonymous MB: heap %.1f, arenas %.1f, rest %.1f)" % split, flush=True)
            if t >= seconds:
                cpu = 100.0 * (ticks("/proc/%d/stat" % pid)[1] - cpu0) / TICK / t
                break
            time.sleep(max(0.0, t0 + len(samples) * sample_period - time.monotonic()))
        for c in load + [modes]:
            c.join(120)
        rm.close()
    finally:
        if sample_log:
            sample_log.close()
        alive = krax.proc.poll() is None
        krax.stop(keep=True)
        status, took = krax.status, krax.stop_s
        if os.environ.get("KRAX_STDERR"):
            shutil.copyfile(os.path.join(krax.dir, "stderr.txt"), os.environ["KRAX_STDERR"])
        shutil.rmtree(krax.dir, ignore_errors=True)
    print("\n%.0f s: %d mode changes, %d scenes, krax %s, its CPU %.0f %% of one core"
          % (samples[-1][0] if samples else 0, modes.changes, scenes, "running to the end" if alive else "ENDED", cpu))
    print("krax after SIGTERM: %s after %.1f s" % ("status %d" % status if status is not None else "KILLED", took))
    for c in load:
        print("%-20s %6d rounds, %d failures%s" % (c.name, c.rounds, c.failed,
                                                   ", %d unanswered" % c.missed if c.missed else ""))
        for f in c.failures[:3]:
            print("    " + f.strip().replace("\n", "\n    "))
    lost = sum(modes.soak.lost.values())
    print("%-20s %6d queries: %d lost, %d wrong, %d errors read%s" % (
        "mode changes", modes.soak.asked, lost, sum(modes.soak.wrong.values()), sum(modes.soak.errors.values()),
        ", stopped: " + modes.failure if modes.failure else ""))
    if modes.first_wrong:
        print("  the first wrong answer or error %s" % modes.first_wrong)
    for name, counter in (("lost", modes.soak.lost), ("wrong", modes.soak.wrong), ("error", modes.soak.errors)):
        for what, n in counter.most_common(5):
            print("  %s %dx %s" % (name, n, what))
    flat = report(samples, window, seconds) if samples else None
    if flat is None:
        print("memory not judged: the run ends before %.0f s and two windows past minute %.0f"
              % (JUDGED_SPAN, FLAT_FROM / 60))
    else:
        print("each mode flat from minute %.0f (medians within %.0f MB, a rise of at most %.1f MB a minute): %s"
              % (FLAT_FROM / 60, FLAT_MB, RISE_MB_MIN, "yes" if flat else "NO"))
    verdict = {
        "krax ran to the end": alive,
        "krax ended cleanly after SIGTERM": status == 0 and took <= STOP_S,
        "every client made rounds": all(c.rounds > 0 for c in load),
        "the mode changed at least twice": modes.changes >= 2 and not modes.failure,
        "no answer lost": lost == 0,
        "the memory stayed flat": flat is not False,
    }
    failed = [what for what, ok in verdict.items() if not ok]
    print("verdict: %s" % ("passed" if not failed else "FAILED: " + "; ".join(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
