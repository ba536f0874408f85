#!/usr/bin/python3
"""CPU share of the started krax: the whole program and each of its threads, from /proc/<pid>/stat.

The program starts as scripts/run starts it (its own target root with the resource tree, the UI font and
no window on the PC's display), in SA mode on the default scene, so the SA window is open and sweeping.
Two spans of the same length are measured one after the other:
  sweeping  the SA window open, continuous sweeps (default settings);
  held      the same window with the sweep held (":INIT:CONT OFF", the single sweep ended; in VSA, which
            has no remote sweep commands, the Single key ":KEY:SINGle"): the desktop
            idle, nothing arriving, which is what the program costs without measuring.
Shares are CPU time over wall time; 100 % is one whole core.

Usage: krax_cpu.py [--short] <path of krax (Release)> [seconds per span, default 20] [mode, default SA]
                   [scene file]
With a mode (e.g. VSA) the program is switched to it (":INSTrument <mode>") before the spans. A scene file
(the simulated instrument's scene.json) replaces the default scene, e.g. an FM carrier for AD.
Other programs must not serve TCP port 5025 meanwhile (run it under flock /tmp/krax-ports.lock, or inside
tests/private_net.sh).
--short: spans of 2 s (CI's check that the script still runs).
Exit status 0 when the program used the processor while sweeping and ended with status 0 within 5 s of
SIGTERM.
"""
import contextlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
PORT = 5025
TICK = os.sysconf("SC_CLK_TCK")
STOP_S = 5.0  # the time krax has to end after SIGTERM
SCENE = None  # a scene file laid out in place of the default scene


def lay_out(root):
    target = os.path.join(root, "target")
    shutil.copytree(os.path.join(TOP, "assets"), target, symlinks=True)
    font = os.path.join(target, "home/root/resource/fonts/weimihei.ttf")
    os.makedirs(os.path.dirname(font), exist_ok=True)
    if not os.path.exists(font):
        shutil.copy(FONT, font)
    os.makedirs(os.path.join(target, "sim"), exist_ok=True)
    with open(os.path.join(target, "sim/window.conf"), "w") as f:
        f.write("open: no\n")
    if SCENE:
        shutil.copy(SCENE, os.path.join(target, "sim/scene.json"))


def ticks(stat_path):
    """utime + stime of a /proc stat file, and the name in it."""
    with open(stat_path) as f:
        text = f.read()
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return name, int(fields[11]) + int(fields[12])


def sample(pid):
    """(whole program ticks, {thread id: (name, ticks)})."""
    threads = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            threads[tid] = ticks("/proc/%d/task/%s/stat" % (pid, tid))
        except (OSError, ValueError):
            pass  # a thread that ended meanwhile
    return ticks("/proc/%d/stat" % pid)[1], threads


def measure(pid, seconds):
    """Whole-program share and the shares by thread name over `seconds` (percent of one core)."""
    t0, (p0, th0) = time.monotonic(), sample(pid)
    time.sleep(seconds)
    t1, (p1, th1) = time.monotonic(), sample(pid)
    wall = t1 - t0
    by_name = {}
    for tid, (name, n1) in th1.items():
        n0 = th0.get(tid, (name, 0))[1]
        by_name[name] = by_name.get(name, 0) + (n1 - n0)
    share = lambda n: 100.0 * n / TICK / wall
    return share(p1 - p0), {name: share(n) for name, n in by_name.items()}


def query(sock, text):
    sock.sendall(text.encode() + b"\n")
    data = b""
    while not data.endswith(b"\n"):
        data += sock.recv(4096)
    return data.decode().strip()


def port_open():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=0.2):
            return True
    except OSError:
        return False


def report(title, whole, threads):
    print("%-9s whole program %5.1f %% of one core" % (title, whole))
    for name, pct in sorted(threads.items(), key=lambda kv: -kv[1]):
        if pct >= 0.5:
            print("          %-16s %5.1f %%" % (name, pct))


def short_args():
    """(whether --short was given, the other arguments); usage and exit without a path of krax."""
    args = [a for a in sys.argv[1:] if a != "--short"]
    if not args:
        sys.exit(sys.modules["__main__"].__doc__)
    return "--short" in sys.argv, args


def ended_cleanly(proc):
    """Prints how krax ended after SIGTERM (started's end); whether with status 0 within STOP_S."""
    print("krax after SIGTERM: %s after %.1f s" % (proc.stop_status if proc.stop_status is not None else "KILLED",
                                                   proc.stop_s))
    return proc.stop_status == 0 and proc.stop_s <= STOP_S


@contextlib.contextmanager
def started(krax, prefix):
    """krax started in a target root of its own, its SCPI port open; ended and its root removed after. The
    process then holds stop_status (its exit status, None when it was killed 10 s after SIGTERM) and
    stop_s (the seconds its end took)."""
    if port_open():
        sys.exit("port %d is already served by another program" % PORT)
    root = tempfile.mkdtemp(prefix=prefix)
    proc = None
    try:
        lay_out(root)
        proc = subprocess.Popen([krax], cwd=root, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not port_open():
            if proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("krax did not open port %d" % PORT)
            time.sleep(0.1)
        yield proc
    finally:
        if proc is not None:
            began = time.monotonic()
            proc.stop_status = proc.poll()
            if proc.stop_status is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.stop_status = proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            proc.stop_s = time.monotonic() - began
        shutil.rmtree(root, ignore_errors=True)


def main():
    short, args = short_args()
    krax = os.path.abspath(args[0])
    seconds = 2.0 if short else float(args[1]) if len(args) > 1 else 20.0
    mode = args[2] if len(args) > 2 else None
    global SCENE
    SCENE = os.path.abspath(args[3]) if len(args) > 3 else None
    with started(krax, "krax-cpu-") as proc:
        sock = socket.create_connection(("127.0.0.1", PORT), timeout=30)
        if mode:
            sock.sendall((":INSTrument %s\n" % mode).encode())
            deadline = time.monotonic() + 60
            while query(sock, ":INSTrument?") != mode:
                if time.monotonic() > deadline:
                    sys.exit("krax did not switch to %s" % mode)
                time.sleep(0.2)
        if mode:  # the swept settings' queries are not every mode's
            print("mode %s" % query(sock, "INST?"))
        else:
            print("mode %s, sweep time %s s, %s points" % (query(sock, "INST?"), query(sock, ":SWE:TIME?"),
                                                          query(sock, ":SWE:POIN?")))
        time.sleep(1 if short else 3)  # the start-up's own work done
        sweeping = measure(proc.pid, seconds)
        report("sweeping", *sweeping)
        if mode == "VSA":  # no remote sweep commands: the front panel's Single key holds the run
            query(sock, ":KEY:SINGle;*OPC?")
        else:
            query(sock, ":INIT:CONT OFF;*OPC?")
        time.sleep(1)
        report("held", *measure(proc.pid, seconds))
        sock.close()
    return 0 if ended_cleanly(proc) and sweeping[0] > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
