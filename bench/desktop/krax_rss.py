#!/usr/bin/python3
"""Resident memory (VmRSS) of the started krax over a long run, sampled every 10 s.

The program starts as krax_cpu.py starts it (its own target root, no window on the PC's display), then is
set up for one of two heavy cases and left running:
  VSA  the VSA window at its largest demodulation: 20 points per symbol and 2048 symbols, entered through
       the measurement set-up page with the front panel's keys and touches (VSA has no remote commands
       for them), demodulating capture after capture;
  SA   the SA window at 40001 points with all six traces shown (write, max hold, min hold, average, max
       hold, write), all ten markers on and the marker table shown, sweeping.
RSS is read from /proc/<pid>/status. The growth is taken from the end of the first minute (the start-up's
and the first results' own allocations) to the end of the run, in KB per minute.

Usage: krax_rss.py [--short] <path of krax (Release)> <VSA|SA> [seconds, default 300]
Other programs must not serve TCP port 5025 meanwhile (run it under flock /tmp/krax-ports.lock, or inside
tests/private_net.sh).
--short: 8 s from a warm-up of 2 s, a sample every 2 s, the SA case unless one is named (CI's check that
the script still runs); the growth is printed, not judged.
Exit status 0 when the program ran to the end and ended with status 0 within 5 s of SIGTERM.
"""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from krax_cpu import PORT, ended_cleanly, query, short_args, started  # noqa: E402

PERIOD = 10.0
WARM_UP = 60.0

# Where the VSA measurement set-up page (front panel key SETup) shows its items on the 1280 x 800 panel.
VSA_POINTS_PER_SYMBOL = (1155, 325)
VSA_SYMBOLS = (1155, 247)


def vm_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for %d" % pid)


def send(sock, text, pause=0.3):
    sock.sendall(text.encode() + b"\n")
    time.sleep(pause)


def switch_mode(sock, mode):
    send(sock, ":INSTrument %s" % mode, 0)
    deadline = time.monotonic() + 60
    while query(sock, ":INSTrument?") != mode:
        if time.monotonic() > deadline:
            sys.exit("krax did not switch to %s" % mode)
        time.sleep(0.2)


def touch(sock, xy):
    send(sock, "MOUSE DOWN,%d,%d" % xy, 0.1)
    send(sock, "MOUSE UP,%d,%d" % xy, 0.8)


def enter_number(sock, xy, digits):
    """Opens the item's keypad with a touch, types the digits on the front panel and confirms."""
    touch(sock, xy)
    for d in digits:
        send(sock, ":KEY:NUM%s" % d, 0.15)
    send(sock, ":KEY:ENTER", 1.0)


def set_up_vsa(sock):
    switch_mode(sock, "VSA")
    time.sleep(1)
    send(sock, ":KEY:SETup", 1.0)
    enter_number(sock, VSA_POINTS_PER_SYMBOL, "20")  # before the symbols: 20 points may lower the rate
    enter_number(sock, VSA_SYMBOLS, "2048")
    return "VSA, 20 points per symbol, 2048 symbols (entered on the set-up page)"


def set_up_sa(sock):
    query(sock, ":SWEep:POINts 40001;*OPC?")
    kinds = ["WRITe", "MAXHold", "MINHold", "AVERage", "MAXHold", "WRITe"]
    for n, kind in enumerate(kinds, 1):
        query(sock, ":TRACe%d:TYPE %s;:TRACe%d:DISPlay ON;:TRACe%d:UPDate:STATe ON;*OPC?" % (n, kind, n, n))
    for n in range(1, 11):
        query(sock, ":CALCulate:MARKer%d:MODE POSition;*OPC?" % n)
    query(sock, ":CALCulate:MARKer:TABLe ON;:INIT:CONT ON;*OPC?")
    err = query(sock, ":SYSTem:ERRor?")
    return "SA, %s points, 6 traces, 10 markers, table on (first error: %s)" % (query(sock, ":SWEep:POINts?"), err)


def main():
    short, args = short_args()
    if short and len(args) < 2:
        args.append("SA")
    if len(args) < 2 or args[1] not in ("VSA", "SA"):
        sys.exit(__doc__)
    krax = os.path.abspath(args[0])
    case = args[1]
    seconds = 8.0 if short else float(args[2]) if len(args) > 2 else 300.0
    period, warm_up = (2.0, 2.0) if short else (PERIOD, WARM_UP)
    with started(krax, "krax-rss-") as proc:
        sock = socket.create_connection(("127.0.0.1", PORT), timeout=60)
        print(set_up_vsa(sock) if case == "VSA" else set_up_sa(sock), flush=True)
        t0 = time.monotonic()
        samples = []
        while True:
            t = time.monotonic() - t0
            if proc.poll() is not None:
                sys.exit("krax ended after %.0f s" % t)
            samples.append((t, vm_rss_kb(proc.pid)))
            print("%6.0f s  VmRSS %8d KB" % samples[-1], flush=True)
            if t >= seconds:
                break
            time.sleep(max(0.0, t0 + len(samples) * period - time.monotonic()))
        warm = next(s for s in samples if s[0] >= warm_up)
        end = samples[-1]
        rate = (end[1] - warm[1]) / ((end[0] - warm[0]) / 60.0)
        print("start %d KB, after %.0f s %d KB, end %d KB, peak %d KB: %+.1f KB/min after the warm-up"
              % (samples[0][1], warm[0], warm[1], end[1], max(s[1] for s in samples), rate))
        sock.close()
    return 0 if ended_cleanly(proc) else 1


if __name__ == "__main__":
    sys.exit(main())
