#!/usr/bin/python3
"""A client cycling the modes of the started krax over raw TCP (port 5025, pyvisa-py) for a while and
counting the answers it never got.

Each pass through a mode: ":INSTrument X", then at once "*OPC?", ":SYSTem:ERRor?" and one result query of
the mode (SA: the trace, EMI: the meter levels, AD: the AM figures, VSA, which has no result rows: the mode
query). A query whose answer does not come within the client's time-out (20 s) is lost; the connection is
then opened again, so a late answer is not taken for the next one. A wrong answer ("*OPC?" not 1, the mode
query not the mode) and the errors the error query read are counted apart.

Usage: mode_soak.py [--short] <path of krax> [seconds, 300 by default]   (runs in a network of its own)
--short: one pass through the four modes (CI's check that the script still runs).
Exit status 0 when no answer was lost and krax ended with status 0 within 5 s of SIGTERM.
"""
import collections
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "../../tests/communication"))
import pyvisa  # noqa: E402

import test_krax_remote as remote  # noqa: E402

SOCKET = "TCPIP::127.0.0.1::5025::SOCKET"
TIMEOUT_MS = 20000
MODES = ["SA", "EMI", "AD", "VSA"]
STOP_S = 5.0  # the time krax has to end after SIGTERM
RESULT = {"SA": ":TRAC1:DATA?", "EMI": ":CALC:MET:POW?", "AD": ":FETC:AM1?", "VSA": ":INSTrument?"}


class Soak:
    def __init__(self, rm=None):
        """rm: the resource manager of a process with other pyvisa-py clients (closing one closes them all)."""
        self.rm = rm or pyvisa.ResourceManager("@py")
        self.inst = None
        self.asked = 0
        self.lost = collections.Counter()
        self.wrong = collections.Counter()
        self.errors = collections.Counter()
        self.reopen()

    def reopen(self):
        if self.inst is not None:
            self.inst.close()
        self.inst = self.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n",
                                          timeout=TIMEOUT_MS)

    def ask(self, query):
        """The answer's text, or None when it did not come in time. A block of binary data (a trace while
        another client of the instrument set ":FORMat REAL32") is read whole, whatever bytes it holds."""
        self.asked += 1
        try:
            self.inst.write(query)
            data = self.inst.read_raw()
            if data.startswith(b"#") and len(data) > 2 and data[1:2].isdigit():
                digits = int(data[1:2])
                size = 2 + digits + int(data[2:2 + digits] or b"0")
                # Past the block, up to its terminator: the block's own last byte may be a line feed.
                while len(data) <= size or not data.endswith(b"\n"):
                    data += self.inst.read_raw()
            return data.decode("latin-1").rstrip("\r\n")
        except pyvisa.errors.VisaIOError:
            self.lost[query] += 1
            self.reopen()
            return None

    def visit(self, mode):
        self.inst.write(":INSTrument " + mode)
        opc = self.ask("*OPC?")
        if opc is not None and opc != "1":
            self.wrong["*OPC? " + opc[:20]] += 1
        error = self.ask(":SYSTem:ERRor?")
        if error is not None and not error.startswith("0,"):
            self.errors["after :INSTrument %s: %s" % (mode, error)] += 1
        answer = self.ask(RESULT[mode])
        if mode == "VSA" and answer is not None and answer != "VSA":
            self.wrong[":INSTrument? in VSA " + answer[:20]] += 1


def main():
    remote.private_net()
    short = "--short" in sys.argv
    args = [a for a in sys.argv[1:] if a != "--short"]
    if not args:
        sys.exit(__doc__)
    remote.KRAX = os.path.abspath(args[0])
    seconds = float(args[1]) if len(args) > 1 else 300
    krax = remote.Krax()
    try:
        soak = Soak()
        soak.inst.write(":FORM ASCii")
        soak.ask(":SYSTem:ERRor?")
        start = time.monotonic()
        visits = 0
        while (visits < len(MODES)) if short else (time.monotonic() - start < seconds):
            soak.visit(MODES[visits % len(MODES)])
            visits += 1
        took = time.monotonic() - start
        soak.inst.close()
        soak.rm.close()
    finally:
        krax.stop()
    lost = sum(soak.lost.values())
    print("%.0f s, %d mode changes, %d queries: %d lost, %d wrong, %d errors read" %
          (took, visits, soak.asked, lost, sum(soak.wrong.values()), sum(soak.errors.values())))
    for name, counter in (("lost", soak.lost), ("wrong", soak.wrong), ("error", soak.errors)):
        for what, n in counter.most_common():
            print("  %s %dx %s" % (name, n, what))
    clean = krax.status == 0 and krax.stop_s <= STOP_S
    print("krax after SIGTERM: %s after %.1f s" % (krax.status if krax.status is not None else "KILLED", krax.stop_s))
    return 0 if not lost and clean else 1


if __name__ == "__main__":
    sys.exit(main())
