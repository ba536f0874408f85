#!/usr/bin/python3
"""Starts a built krax on the simulated instrument, as scripts/run lays it out, and drives it from every
remote transport at once while the swept analyzer sweeps: pyvisa-py over the TCP socket (port 5025) and
over VXI-11, the host's USB TMC socket, websocket pictures (port 9002) and websocket SCPI (port 9001).

Meant for a ThreadSanitizer build (scripts/tsan-run builds one and calls this). When TSAN_OPTIONS names a
log_path, the reports written there are listed at the end, grouped by the pair of places that met.
Usage: tsan-clients.py <path of krax> [seconds]   (60 s when not given)
Exit status: 0 when no report came, every client made progress and the program ended cleanly after
SIGTERM. A client's failed round (a time-out, an unexpected answer) is listed but does not decide it: under
the sanitizer a reply can take longer than the transports' waits.
"""
import asyncio
import collections
import glob
import json
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time
import traceback

import pyvisa

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests/communication"))
sys.path.insert(0, os.path.join(TOP, "tests/communication/web"))
import test_krax_remote as remote  # noqa: E402
import test_krax_web as webtest  # noqa: E402

SOCKET = "TCPIP::127.0.0.1::5025::SOCKET"
INSTR = "TCPIP::127.0.0.1::INSTR"
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"


def lay_out(root):
    """The run/ layout of scripts/run (resource tree, font, no window) with the web stand-ins."""
    target = os.path.join(root, "target")
    shutil.copytree(os.path.join(TOP, "assets"), target, dirs_exist_ok=True)
    font = os.path.join(target, "home/root/resource/fonts/weimihei.ttf")
    os.makedirs(os.path.dirname(font), exist_ok=True)
    shutil.copyfile(FONT, font)
    os.makedirs(os.path.join(target, "sim"), exist_ok=True)
    with open(os.path.join(target, "sim/window.conf"), "w") as f:
        f.write("open: no\n")
    for name in ("webserver", "frpc"):
        path = os.path.join(root, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(path, 0o755)
    os.makedirs(webtest.web(root, "frpc"), exist_ok=True)
    with open(webtest.web(root, "frpc/frpc.ini"), "w") as f:
        f.write(webtest.INI)
    os.makedirs(os.path.join(target, "run/media/mmcblk0p1/app_data"), exist_ok=True)


class Client(threading.Thread):
    """One client loop; an exception is counted and the client connects again."""

    def __init__(self, name, until):
        super().__init__(name=name, daemon=True)
        self.until = until
        self.began = time.monotonic()
        self.rounds = 0
        self.missed = 0
        self.failures = []
        self.rng = random.Random(hash(name) & 0xffff)

    def run(self):
        while time.monotonic() < self.until:
            try:
                self.session()
            except Exception:  # noqa: BLE001 - a failure is reported, the load goes on
                self.failures.append("at %.1f s: %s" % (time.monotonic() - self.began,
                                                        traceback.format_exc(limit=3)))
                if len(self.failures) > 20:
                    return
                time.sleep(0.2)

    def session(self):
        raise NotImplementedError


class Visa(Client):
    """SCPI over pyvisa-py: settings, marker moves, trace data in REAL32 and text, errors."""

    def __init__(self, name, until, rm, resource):
        super().__init__(name, until)
        self.rm = rm  # one for all clients: closing a manager closes every session of the library
        self.resource = resource

    def session(self):
        inst = self.rm.open_resource(self.resource, read_termination="\r\n", write_termination="\n", timeout=20000)
        try:
            inst.write(":INIT:CONT ON")
            while time.monotonic() < self.until:
                self.one_round(inst)
                self.rounds += 1
        finally:
            inst.close()

    def one_round(self, inst):
        r = self.rng
        self.step = "trace"
        inst.write(":FORM REAL32")
        values = inst.query_binary_values(":TRAC%d:DATA?" % r.randint(1, 2), datatype="f", is_big_endian=True)
        assert len(values) > 0
        mark = r.randint(1, 4)
        inst.write(":CALC:MARK%d:X %.3f MHz" % (mark, 95 + 10 * r.random()))
        inst.query(":CALC:MARK%d:Y?" % mark)
        inst.write(":CALC:MARK%d:MAX" % mark)
        inst.query(":CALC:MARK%d:X?" % mark)
        setting = r.choice([
            ":FREQ:CENT %.1f MHz" % (99 + 2 * r.random()),
            ":FREQ:SPAN %s" % r.choice(["5 MHz", "10 MHz", "20 MHz", "50 MHz"]),
            ":BAND %s" % r.choice(["30 kHz", "100 kHz", "300 kHz"]),
            ":BAND:AUTO ON",
            ":BAND:VID %s" % r.choice(["10 kHz", "100 kHz"]),
            ":BAND:VID:AUTO ON",
            ":POW:ATT %d" % r.choice([0, 10, 20]),
            ":POW:ATT:AUTO ON",
            ":DISP:WIND:TRAC:Y:RLEV %d" % r.choice([-10, 0, 10]),
            ":TRAC2:TYPE %s" % r.choice(["WRITe", "MAXHold", "AVERage"]),
            ":SWE:TIME:AUTO ON",
            ":SWE:TIME %d ms" % r.choice([20, 50, 100]),
            ":CALC:MARK:PEAK:THR:STAT %s" % r.choice(["ON", "OFF"]),
            ":CALC:MARK%d:MODE %s" % (mark, r.choice(["POS", "DELT", "POS"])),
            ":CALC:MARK%d:FUNC %s" % (mark, r.choice(["NOIS", "OFF"])),
            ":TRAC:MATH:PEAK:TABL:STAT %s" % r.choice(["ON", "OFF"]),
            ":DISP:WIND:TRAC:Y:DLIN %d dBm" % r.choice([-30, -50]),
            ":DISP:WIND:TRAC:Y:DLIN:STAT %s" % r.choice(["ON", "OFF"]),
            ":AVER:COUN %d" % r.choice([4, 10]),
            ":UNIT:POW %s" % r.choice(["DBM", "DBMV", "DBM"]),
            ":FREQ:SPAN 0" if r.random() < 0.3 else ":FREQ:SPAN 10 MHz",
        ])
        inst.write(setting)
        inst.query(":FREQ:CENT?;:FREQ:SPAN?;:BAND?;:SWE:TIME?")
        inst.query("*OPC?")
        inst.query("SYST:ERR?")


class Usb(Client):
    """SCPI through the host's USB TMC socket, as a USB host drives the gadget."""

    def __init__(self, name, until, krax):
        super().__init__(name, until)
        self.krax = krax

    def session(self):
        usb = remote.UsbHost(self.krax)
        try:
            usb.configure(True)
            while time.monotonic() < self.until:
                self.one_round(usb)
                self.rounds += 1
        finally:
            usb.close()

    def ask(self, usb, text):
        usb.write(text + "\n")
        reply = usb.request(1 << 20, wait_ms=20000)
        assert reply is not None, text
        return reply.data

    def one_round(self, usb):
        r = self.rng
        idn = self.ask(usb, "*IDN?")
        assert idn.startswith(b"ORVELDYNE,"), idn[:80]
        self.ask(usb, ":FREQ:CENT?")
        usb.write(":CALC:MARK%d:X %.3f MHz\n" % (r.randint(1, 4), 95 + 10 * r.random()))
        self.ask(usb, ":CALC:MARK1:Y?")
        usb.write(r.choice([":BAND:VID 30 kHz", ":BAND:VID:AUTO ON", ":AVER:COUN 10", ":FREQ:SPAN 20 MHz"]) + "\n")
        self.ask(usb, ":INIT:CONT?")
        usb.status_byte()
        self.ask(usb, "SYST:ERR?")


class Web(Client):
    """The websocket clients of the browser front end: pictures on one port, SCPI on the other."""

    def __init__(self, name, until, port):
        super().__init__(name, until)
        self.port = port

    def session(self):
        asyncio.run(self.go())

    async def go(self):
        c = await webtest.opened(self.port)
        try:
            assert await c.login() == "success"
            while time.monotonic() < self.until:
                if self.port == webtest.PIC:
                    # Until the GUI published its first screen a request gets no reply: the ping behind
                    # it answers first.
                    await c.ws.send(json.dumps({"req_type": "pic", "mobile": self.rng.random() < 0.5}))
                    await c.ws.send(json.dumps({"req_type": "ping"}))
                    frame = await c.recv()
                    if frame == webtest.PONG:
                        # Also when the GUI thread was held up for a second: counted, not a failure.
                        self.missed += self.rounds > 0
                        await asyncio.sleep(0.2)
                        continue
                    assert isinstance(frame, bytes) and frame[:2] == b"\xff\xd8", frame[:40]
                    assert await c.recv() == webtest.PONG
                else:
                    await self.scpi_round(c)
                self.rounds += 1
        finally:
            await c.ws.close()

    async def scpi(self, c, cmd):
        reply = json.loads(await c.ask({"req_type": "scpi_cmd", "cmd": cmd}))
        assert reply["reply_type"] == "scpi_ret", reply
        return reply["ret_str"]

    async def scpi_round(self, c):
        r = self.rng
        await self.scpi(c, ":FREQ:CENT %.1f MHz" % (99 + 2 * r.random()))
        await self.scpi(c, ":CALC:MARK%d:X %.3f MHz" % (r.randint(1, 4), 95 + 10 * r.random()))
        await self.scpi(c, ":CALC:MARK2:Y?")
        await self.scpi(c, r.choice([":BAND 100 kHz", ":BAND:AUTO ON", ":FREQ:SPAN 10 MHz", ":POW:ATT:AUTO ON",
                                     ":DISP:WIND:TRAC:Y:RLEV 0", ":TRAC3:TYPE MAXHold", ":TRAC3:TYPE WRITe"]))
        await self.scpi(c, ":FREQ:SPAN?")
        await self.scpi(c, "SYST:ERR?")


def log_path():
    for opt in os.environ.get("TSAN_OPTIONS", "").replace(" ", ":").split(":"):
        if opt.startswith("log_path="):
            return opt[len("log_path="):]
    return None


FRAME = re.compile(r"#\d+ (.*?) (\S+)(?: \(\S+\))?$")


def frames(lines):
    """The frames of one stack: (function, file:line), in the order printed."""
    out = []
    for line in lines:
        m = FRAME.match(line.strip())
        if not m:
            break
        out.append((m.group(1), m.group(2)))
    return out


def own_file(where):
    """The path inside the repository of a frame's file (the build names them relative to its folders)."""
    if "libsanitizer" in where or where.startswith("<"):
        return None
    if where.startswith("/"):
        return os.path.relpath(where, TOP) if where.startswith(TOP + "/") else None
    while where.startswith("../"):
        where = where[3:]
    return where


def own_frame(stack):
    """The first frame in the program's own folders (the graphics stand-in counting last), else the first."""
    for skip_deps in (True, False):
        for func, where in stack:
            path = own_file(where)
            if path and not (skip_deps and path.startswith("deps/")):
                return "%s  %s" % (func.split("(")[0], path)
    return "%s  %s" % stack[0] if stack else "?"


def reports(prefix):
    """[(kind, places)] of every report in the files a log_path prefix names."""
    found = []
    for path in sorted(glob.glob(prefix + ".*")):
        with open(path, errors="replace") as f:
            text = f.read()
        for block in text.split("==================")[1:]:
            lines = block.splitlines()
            head = next((l for l in lines if "WARNING: ThreadSanitizer:" in l), None)
            if head is None:
                continue
            kind = head.split("WARNING: ThreadSanitizer:")[1].split("(")[0].strip()
            places = []
            for i, line in enumerate(lines):
                s = line.strip()
                if s.startswith(("Write of", "Read of", "Previous write", "Previous read", "Atomic",
                                 "Previous atomic")) and s.endswith(":"):
                    stack = frames(lines[i + 1:])
                    places.append(own_frame(stack) if stack else "(stack not kept)")
                if s.startswith("Location is") or len(places) == 2:
                    break
            if not places:
                places = [own_frame(frames(lines[i + 1:])) for i, l in enumerate(lines) if l.strip().endswith(":")][:2]
            found.append((kind, tuple(places)))
    return found


def summary(prefix):
    found = reports(prefix)
    groups = collections.Counter(found)
    print("ThreadSanitizer: %d reports in %d groups (files %s.*)" % (len(found), len(groups), prefix))
    for (kind, places), n in groups.most_common():
        print("%4d  %s\n        %s" % (n, kind, "\n        ".join(places)))
    return len(found)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    remote.KRAX = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    for prog in remote.VXI11_PROGRAMS:
        subprocess.run(["rpcinfo", "-d", prog, "1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    krax = remote.Krax(prepare=lay_out)
    ok = True
    try:
        deadline = time.time() + 60
        while ("395183", "tcp") not in remote.rpc_programs():
            if time.time() > deadline:
                raise RuntimeError("the VXI-11 programs were not registered")
            time.sleep(0.1)
        rm = pyvisa.ResourceManager("@py")
        # The clients start once the analyzer published a sweep: the start-up (engine, calibration) is
        # slow under the sanitizer.
        first = rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n", timeout=120000)
        first.write(":INIT:CONT ON;:FORM REAL32")
        first.query_binary_values(":TRAC1:DATA?", datatype="f", is_big_endian=True)
        first.close()
        until = time.monotonic() + seconds
        clients = [Visa("tcp socket", until, rm, SOCKET), Visa("vxi-11", until, rm, INSTR), Usb("usb tmc", until, krax),
                   Web("websocket pictures", until, webtest.PIC), Web("websocket scpi", until, webtest.CTRL)]
        for c in clients:
            c.start()
        for c in clients:
            c.join(seconds + 120)
        rm.close()
        for c in clients:
            print("%-20s %6d rounds, %d failures%s" % (c.name, c.rounds, len(c.failures),
                                                       ", %d unanswered" % c.missed if c.missed else ""))
            for f in c.failures[:3]:
                print("    " + f.strip().replace("\n", "\n    "))
            ok = ok and c.rounds > 0 and not c.is_alive()
        if krax.proc.poll() is not None:
            print("krax ended during the run with status %d" % krax.proc.returncode)
            ok = False
    finally:
        krax.proc.send_signal(15)
        try:
            # A sanitizer build writes its reports at the exit.
            status = krax.proc.wait(120)
        except subprocess.TimeoutExpired:
            status = None
        err = os.path.join(krax.dir, "stderr.txt")
        if os.path.exists(err):
            shutil.copyfile(err, os.environ.get("KRAX_STDERR", os.devnull))
        krax.stop()
    print("krax status after SIGTERM: %s" % status)
    prefix = log_path()
    count = summary(prefix) if prefix else 0
    return 0 if ok and status == 0 and count == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
