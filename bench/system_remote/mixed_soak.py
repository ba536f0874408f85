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
the median RSS of each mode in each window (5 minutes), and whether each mode's medians from the 10th
minute on stay within 5 MB.

Usage: mixed_soak.py <path of krax (Release)> [seconds, default 1800] [window seconds, default 300]
Runs in a network of its own with a private portmapper (tests/private_net.sh). KRAX_SOAK_ENV="NAME=VALUE
..." sets variables for krax only (e.g. GLIBC_TUNABLES for an allocator trial); KRAX_STDERR=<file> keeps
what krax wrote to its standard error.
"""
import collections
import contextlib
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


class Gate:
    """The mode in place, shared by the clients' rounds; a mode change waits for the rounds under way and
    holds new ones back, so no client asks one mode's query of another mode (it would get no answer)."""

    def __init__(self):
        self.cond = threading.Condition()
        self.mode = None
        self.rounds = 0
        self.changing = False

    @contextlib.contextmanager
    def shared(self):
        with self.cond:
            self.cond.wait_for(lambda: not self.changing and self.mode is not None)
            self.rounds += 1
            mode = self.mode
        try:
            yield mode
        finally:
            with self.cond:
                self.rounds -= 1
                self.cond.notify_all()

    @contextlib.contextmanager
    def change(self):
        with self.cond:
            self.changing = True
            self.cond.wait_for(lambda: self.rounds == 0)
            self.mode = None
        try:
            yield
        finally:
            with self.cond:
                self.changing = False
                self.cond.notify_all()


def in_modes(base):
    """The tsan-clients.py client `base` for a run across the modes: its own rounds in SA, in the other modes
    a round of queries each mode answers; and it goes on after any number of failures (each counted)."""

    class Client(base):
        def __init__(self, gate, *args):
            super().__init__(*args)
            self.gate = gate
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

        def one_round(self, link):
            with self.gate.shared() as mode:
                if mode == "SA":
                    return super().one_round(link)
                for query in (":INSTrument?", mode_soak.RESULT[mode], "SYST:ERR?"):
                    answer = self.ask_any(link, query)
                    if query == ":INSTrument?" and answer.strip() != mode:
                        raise AssertionError("%s in %s: %r" % (query, mode, answer[:40]))

        async def scpi_round(self, c):
            with self.gate.shared() as mode:
                if mode == "SA":
                    return await super().scpi_round(c)
                for query in (":INSTrument?", mode_soak.RESULT[mode], "SYST:ERR?"):
                    await self.scpi(c, query)

        def ask_any(self, link, query):
            if isinstance(self, clients.Usb):
                return self.ask(link, query).decode("latin-1")
            return link.query(query)

    Client.__name__ = base.__name__
    return Client


class ModeClient(threading.Thread):
    """Changes the mode every MODE_PERIOD s (under the gate) and reads its result once a second meanwhile."""

    def __init__(self, gate, rm, until):
        super().__init__(name="mode changes", daemon=True)
        self.gate = gate
        self.soak = mode_soak.Soak(rm)
        self.until = until
        self.changes = 0
        self.failure = None
        self.began = time.monotonic()
        self.first_wrong = None

    def run(self):
        try:
            while time.monotonic() < self.until:
                mode = MODES[self.changes % len(MODES)]
                began = time.monotonic()
                wrong = sum(self.soak.wrong.values()) + sum(self.soak.errors.values())
                with self.gate.change():
                    self.soak.visit(mode)  # ends with the mode's result query
                    self.gate.mode = mode
                if self.first_wrong is None and sum(self.soak.wrong.values()) + sum(self.soak.errors.values()) > wrong:
                    self.first_wrong = "at %.0f s, after :INSTrument %s" % (began - self.began, mode)
                self.changes += 1
                while time.monotonic() < min(began + MODE_PERIOD, self.until):
                    time.sleep(1.0)
                    self.soak.ask(mode_soak.RESULT[mode])
        except Exception as e:  # noqa: BLE001 - reported with the figures
            self.failure = repr(e)
        finally:
            with self.gate.cond:
                self.gate.mode = self.gate.mode or MODES[0]  # no client waits for ever at the end
                self.gate.cond.notify_all()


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


def report(samples, window, seconds):
    n, table = windows_table(samples, window, seconds)
    print("\nmedian VmRSS per mode (MB), windows of %.0f s:" % window)
    print("mode  " + "".join("%9s" % ("%.0f-%.0f" % (w * window / 60, (w + 1) * window / 60)) for w in range(n))
          + "   spread from minute %.0f" % (FLAT_FROM / 60))
    flat = True
    for m in MODES:
        row = table[m]
        late = [v for w, v in enumerate(row) if v is not None and w * window >= FLAT_FROM]
        spread = max(late) - min(late) if len(late) > 1 else None
        flat = flat and spread is not None and spread <= FLAT_MB
        print("%-5s " % m + "".join("%9s" % ("%.1f" % v if v is not None else "-") for v in row)
              + ("   %.1f MB" % spread if spread is not None else "   -"))
    first, last = samples[0], samples[-1]
    print("peak %.1f MB; threads %d -> %d (max %d); open files %d -> %d (max %d)"
          % (max(s[2] for s in samples) / 1024.0, first[3], last[3], max(s[3] for s in samples),
             first[4], last[4], max(s[4] for s in samples)))
    return flat


def main():
    remote.private_net(rpc=True)
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    remote.KRAX = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 1800.0
    window = float(sys.argv[3]) if len(sys.argv) > 3 else 300.0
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
    cpu = float("nan")
    try:
        deadline = time.monotonic() + 60
        while ("395183", "tcp") not in remote.rpc_programs():
            if time.monotonic() > deadline:
                sys.exit("the VXI-11 programs were not registered")
            time.sleep(0.1)
        rm = pyvisa.ResourceManager("@py")
        until = time.monotonic() + seconds
        gate = Gate()
        visa, usb, web = in_modes(clients.Visa), in_modes(clients.Usb), in_modes(clients.Web)
        load = [visa(gate, "tcp socket", until, rm, clients.SOCKET), visa(gate, "vxi-11", until, rm, clients.INSTR),
                usb(gate, "usb tmc", until, krax), web(gate, "websocket pictures", until, clients.webtest.PIC),
                web(gate, "websocket scpi", until, clients.webtest.CTRL)]
        modes = ModeClient(gate, rm, until)
        for c in load + [modes]:
            c.start()
        t0 = time.monotonic()
        cpu0 = ticks("/proc/%d/stat" % pid)[1]
        scenes = 0
        while True:
            t = time.monotonic() - t0
            if krax.proc.poll() is not None:
                print("krax ended after %.0f s with status %d" % (t, krax.proc.returncode))
                break
            if t >= scenes * SCENE_PERIOD:
                rewrite_scene(scene, scenes)
                scenes += 1
            samples.append((t, gate.mode, vm_rss_kb(pid), count(pid, "task"), count(pid, "fd")))
            if len(samples) % 12 == 0:
                print("%6.0f s  %-4s VmRSS %7d KB  threads %d  files %d" % samples[-1]
                      + "  (anonymous MB: heap %.1f, arenas %.1f, rest %.1f)" % anon_split(pid), flush=True)
            if t >= seconds:
                cpu = 100.0 * (ticks("/proc/%d/stat" % pid)[1] - cpu0) / TICK / t
                break
            time.sleep(max(0.0, t0 + len(samples) * SAMPLE_PERIOD - time.monotonic()))
        for c in load + [modes]:
            c.join(120)
        rm.close()
    finally:
        alive = krax.proc.poll() is None
        krax.stop(keep=True)
        if os.environ.get("KRAX_STDERR"):
            shutil.copyfile(os.path.join(krax.dir, "stderr.txt"), os.environ["KRAX_STDERR"])
        shutil.rmtree(krax.dir, ignore_errors=True)
    print("\n%.0f s: %d mode changes, %d scenes, krax %s, its CPU %.0f %% of one core"
          % (samples[-1][0], modes.changes, scenes, "running to the end" if alive else "ENDED", cpu))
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
    flat = report(samples, window, seconds)
    print("each mode flat within %.0f MB from minute %.0f: %s" % (FLAT_MB, FLAT_FROM / 60, "yes" if flat else "NO"))
    return 0 if alive and not lost and not modes.failure else 1


if __name__ == "__main__":
    sys.exit(main())
