#!/usr/bin/python3
"""Starts a built krax on the simulated instrument, as scripts/run lays it out, and drives it from every
remote transport at once while the analyzer measures: pyvisa-py over the TCP socket (port 5025) and over
VXI-11, the host's USB TMC socket, websocket pictures (port 9002) and websocket SCPI (port 9001). Beside
them a user works the screen: front-panel keys, knob steps and keypad entries through a panel stand-in
event device, and touches through the websocket service, the screen's own writers of settings among them
(run buttons, the input impedance switch, plain buttons such as "Last Span", numbers typed on the on-screen
keypad, the settings window's controls, EMI's standard switch and scan table, VSA's format). The user also
changes the mode from the screen now and then (SA, AD, EMI, RTSA, VSA in turn) and restores the factory
settings; the remote clients send each mode its own settings. The user leaves the measurement of SA and AD
alone: their command tables follow it, and a query the measurement does not know gets no answer.

Meant for a ThreadSanitizer build (scripts/tsan-run builds one and calls this). When TSAN_OPTIONS names a
log_path, the reports written there are listed at the end, grouped by the pair of places that met.
Usage: tsan-clients.py <path of krax> [seconds]   (60 s when not given)
Beside a client's failed round it prints what the program logged of the deferred answers ("*OPC?", a READ)
held longer than 30 s meanwhile: what each waited for, the measuring steps taken, its bound.
Exit status: 0 when no report came, every client made progress without a failed round (an answer that
did not come, an unexpected answer) and the program ended cleanly after SIGTERM. A client waits three
minutes for an answer: as every client of a shared instrument does, it waits for the longest measurement
any client waits for, here the single EMI scan the screen's user starts (over half a minute under the
sanitizer), and the program withdraws an answer whose measurement stopped long before. A failed round is
a fault, also under the sanitizer.
"""
import asyncio
import collections
import contextlib
import glob
import json
import os
import random
import re
import shutil
import struct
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


class Stage:
    """The mode the instrument is in. A mode change waits until no round runs and holds new rounds until the
    mode's objects are built, so that no client sends one mode's queries to another (a query the mode does
    not know gets no answer)."""

    def __init__(self):
        self.cv = threading.Condition()
        self.mode = "SA"
        self.changing = False
        self.busy = 0
        # Held by the random touches for each round and by the user while a window of its own is open over
        # the mode's (the settings window, a keypad being typed on): a random tap there could restore the
        # factory settings or switch the network off behind the stage's back.
        self.screen = threading.Lock()

    def enter(self):
        with self.cv:
            while self.changing:
                self.cv.wait()
            self.busy += 1
            return self.mode

    def leave(self):
        with self.cv:
            self.busy -= 1
            self.cv.notify_all()

    @contextlib.contextmanager
    def round(self):
        mode = self.enter()
        try:
            yield mode
        finally:
            self.leave()

    def change(self, switch, mode):
        """switch(mode) runs alone; the stage takes the mode it returns (the mode the instrument is in)."""
        with self.cv:
            self.changing = True
            while self.busy:
                self.cv.wait()
        try:
            mode = switch(mode)
        finally:
            with self.cv:
                self.mode = mode
                self.changing = False
                self.cv.notify_all()


def mode_round(mode, r):
    """One remote round's commands in a mode other than SA: [(text, is a query)]. "{m}" stands for the
    analog demodulation's measurement (AM or FM), which the round asks first. VSA has no commands of its
    own and RTSA is run from the screen: there a round asks the common ones only."""
    if mode == "AD":
        cmds = [(":FREQ:CENT %.1f MHz" % (99 + 2 * r.random()), False),
                (r.choice([":{m}:FREQ:SPAN %s" % r.choice(["200 kHz", "500 kHz"]),
                           ":{m}:BAND:CHAN %s" % r.choice(["100 kHz", "200 kHz"]),
                           ":{m}:AVER %s" % r.choice(["ON", "OFF"]),
                           ":{m}:BAND:AUTO ON",
                           ":DISP:{m}:WIND:TRAC:Y:RLEV %d" % r.choice([-10, 0]),
                           ":CALC:{m}:MARK1:MAX"]), False),
                (":{m}:FREQ:SPAN?", True), (":FETC:{m}1?", True)]
    elif mode == "EMI":
        cmds = [(":FREQ:CENT %.1f MHz" % (90 + 20 * r.random()), False),
                (r.choice([":TRAC%d:TYPE %s" % (r.randint(1, 3), r.choice(["WRIT", "MAXH"])),
                           ":DET:TRAC%d:AUTO ON" % r.randint(1, 3),
                           ":CALC:MARK1:X %.3f MHz" % (90 + 20 * r.random()),
                           ":CALC:FSC:MARK:PEAK:THR %d" % r.choice([-80, -60])]), False),
                (":CALC:MET:POW?", True), (":TRAC1:TYPE?", True)]
    else:
        cmds = [("*IDN?", True)]
    return cmds + [(system_setting(r), False), (":INST?", True), ("*OPC?", True), ("SYST:ERR?", True)]


def system_setting(r):
    """A remote setter of the system settings the settings window also writes."""
    return r.choice(["SYST:DISP:CFOR %s" % r.choice(["HR12", "HR24"]),
                     "SYST:PIC:FORM %s" % r.choice(["BMP", "PNG"]),
                     "SYST:OUTP:HDMI %s" % r.choice(["ON", "OFF"]),
                     "SYST:PON:TYPE %s" % r.choice(["MODE", "LAST"]),
                     "SYST:DISP:LANG %s" % r.choice(["CHIN", "ENGL"])])


# How long a client waits for an answer (ms): for the longest measurement a client waits for (every other
# client's command waits behind it), the single EMI scan the user starts with the run button; the program
# keeps an answer while its measurement advances and withdraws it 10 s after it stopped.
ANSWER_WAIT_MS = 180000


class Client(threading.Thread):
    """One client loop; an exception is counted and the client connects again."""

    def __init__(self, name, until, stage):
        super().__init__(name=name, daemon=True)
        self.until = until
        self.stage = stage
        self.began = time.monotonic()
        self.rounds = 0
        self.missed = 0
        self.failures = []  # (time.monotonic() when it failed, what failed)
        self.rng = random.Random(hash(name) & 0xffff)
        self.step = ""  # what the client sends or asks last, named in a failure

    def run(self):
        while time.monotonic() < self.until:
            try:
                self.session()
            except Exception:  # noqa: BLE001 - a failure is reported, the load goes on
                now = time.monotonic()
                self.failures.append((now, "at %.1f s, %r: %s" % (now - self.began, self.step,
                                                                  traceback.format_exc(limit=3))))
                if len(self.failures) > 20:
                    return
                time.sleep(0.2)

    def session(self):
        raise NotImplementedError


class Visa(Client):
    """SCPI over pyvisa-py: settings, marker moves, trace data in REAL32 and text, errors."""

    def __init__(self, name, until, stage, rm, resource):
        super().__init__(name, until, stage)
        self.rm = rm  # one for all clients: closing a manager closes every session of the library
        self.resource = resource

    def session(self):
        inst = self.rm.open_resource(self.resource, read_termination="\r\n", write_termination="\n",
                                     timeout=ANSWER_WAIT_MS)
        try:
            self.send(inst, ":INIT:CONT ON")
            while time.monotonic() < self.until:
                with self.stage.round() as mode:
                    if mode == "SA":
                        self.one_round(inst)
                    else:
                        self.mode_round(inst, mode)
                self.rounds += 1
        finally:
            inst.close()

    def send(self, inst, text):
        self.step = text
        inst.write(text)

    def ask(self, inst, text):
        self.step = text
        return inst.query(text)

    def mode_round(self, inst, mode):
        m = self.ask(inst, ":CONF?").strip() if mode == "AD" else ""
        for text, query in mode_round(mode, self.rng):
            text = text.replace("{m}", m)
            self.ask(inst, text) if query else self.send(inst, text)

    def one_round(self, inst):
        r = self.rng
        self.send(inst, ":FORM REAL32")
        self.step = ":TRAC%d:DATA?" % r.randint(1, 2)
        values = inst.query_binary_values(self.step, datatype="f", is_big_endian=True)
        assert len(values) > 0
        mark = r.randint(1, 4)
        self.send(inst, ":CALC:MARK%d:X %.3f MHz" % (mark, 95 + 10 * r.random()))
        self.ask(inst, ":CALC:MARK%d:Y?" % mark)
        self.send(inst, ":CALC:MARK%d:MAX" % mark)
        self.ask(inst, ":CALC:MARK%d:X?" % mark)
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
            ":INP:IMP %d" % r.choice([50, 75]),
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
        self.send(inst, setting)
        self.ask(inst, ":FREQ:CENT?;:FREQ:SPAN?;:BAND?;:SWE:TIME?")
        self.ask(inst, "*OPC?")
        self.ask(inst, "SYST:ERR?")


class Usb(Client):
    """SCPI through the host's USB TMC socket, as a USB host drives the gadget."""

    def __init__(self, name, until, stage, krax):
        super().__init__(name, until, stage)
        self.krax = krax

    def session(self):
        usb = remote.UsbHost(self.krax)
        try:
            usb.configure(True)
            while time.monotonic() < self.until:
                with self.stage.round() as mode:
                    if mode == "SA":
                        self.one_round(usb)
                    else:
                        self.mode_round(usb, mode)
                self.rounds += 1
        finally:
            usb.close()

    def mode_round(self, usb, mode):
        m = self.ask(usb, ":CONF?").decode().strip() if mode == "AD" else ""
        for text, query in mode_round(mode, self.rng):
            text = text.replace("{m}", m)
            if query:
                self.ask(usb, text)
            else:
                self.send(usb, text)

    def send(self, usb, text):
        self.step = text
        usb.write(text + "\n")

    def ask(self, usb, text):
        self.send(usb, text)
        reply = usb.request(1 << 20, wait_ms=ANSWER_WAIT_MS)
        assert reply is not None, text
        return reply.data

    def one_round(self, usb):
        r = self.rng
        idn = self.ask(usb, "*IDN?")
        assert idn.startswith(b"ORVELDYNE,"), idn[:80]
        self.ask(usb, ":FREQ:CENT?")
        self.send(usb, ":CALC:MARK%d:X %.3f MHz" % (r.randint(1, 4), 95 + 10 * r.random()))
        self.ask(usb, ":CALC:MARK1:Y?")
        self.send(usb, r.choice([":BAND:VID 30 kHz", ":BAND:VID:AUTO ON", ":AVER:COUN 10", ":FREQ:SPAN 20 MHz",
                                 system_setting(r)]))
        self.ask(usb, ":INIT:CONT?")
        usb.status_byte()
        self.ask(usb, "SYST:ERR?")


class Web(Client):
    """The websocket clients of the browser front end: pictures on one port, SCPI on the other."""

    def __init__(self, name, until, stage, port):
        super().__init__(name, until, stage)
        self.port = port

    def session(self):
        asyncio.run(self.go())

    async def go(self):
        c = await webtest.opened(self.port)
        # The service answers the connection's keep-alive pings between requests only: while a SCPI request
        # waits for its answer the pings wait too, as long as the answer may.
        c.ws.ping_timeout = ANSWER_WAIT_MS / 1000
        try:
            assert await c.login() == "success"
            while time.monotonic() < self.until:
                if await self.one_round(c):
                    self.rounds += 1
        finally:
            await c.ws.close()

    async def one_round(self, c):
        """One round; False for a picture request that got no picture."""
        if self.port == webtest.PIC:
            # Until the GUI published its first screen a request gets no reply: the ping behind it answers
            # first.
            await c.ws.send(json.dumps({"req_type": "pic", "mobile": self.rng.random() < 0.5}))
            await c.ws.send(json.dumps({"req_type": "ping"}))
            frame = await c.recv()
            if frame == webtest.PONG:
                # Also when the GUI thread was held up for a second: counted, not a failure.
                self.missed += self.rounds > 0
                await asyncio.sleep(0.2)
                return False
            assert isinstance(frame, bytes) and frame[:2] == b"\xff\xd8", frame[:40]
            assert await c.recv() == webtest.PONG
        else:
            await self.staged(c, self.scpi_round)
        return True

    async def staged(self, c, act):
        """act(c, mode) in the mode the stage is in. The stage's wait is a thread's: the connection's
        keep-alive goes on meanwhile."""
        mode = await asyncio.get_running_loop().run_in_executor(None, self.stage.enter)
        try:
            await act(c, mode)
        finally:
            self.stage.leave()

    async def scpi(self, c, cmd):
        self.step = cmd
        await c.ws.send(json.dumps({"req_type": "scpi_cmd", "cmd": cmd}))
        reply = json.loads(await asyncio.wait_for(c.ws.recv(), ANSWER_WAIT_MS / 1000))
        assert reply["reply_type"] == "scpi_ret", reply
        return reply["ret_str"]

    async def scpi_round(self, c, mode):
        if mode != "SA":
            m = (await self.scpi(c, ":CONF?")).strip() if mode == "AD" else ""
            for text, _ in mode_round(mode, self.rng):
                await self.scpi(c, text.replace("{m}", m))
            return
        r = self.rng
        await self.scpi(c, ":FREQ:CENT %.1f MHz" % (99 + 2 * r.random()))
        await self.scpi(c, ":CALC:MARK%d:X %.3f MHz" % (r.randint(1, 4), 95 + 10 * r.random()))
        await self.scpi(c, ":CALC:MARK2:Y?")
        await self.scpi(c, r.choice([":BAND 100 kHz", ":BAND:AUTO ON", ":FREQ:SPAN 10 MHz", ":POW:ATT:AUTO ON",
                                     ":DISP:WIND:TRAC:Y:RLEV 0", ":TRAC3:TYPE MAXHold", ":TRAC3:TYPE WRITe",
                                     ":INP:IMP %d" % r.choice([50, 75]), system_setting(r)]))
        await self.scpi(c, ":FREQ:SPAN?")
        await self.scpi(c, "SYST:ERR?")


# Linux key codes the front panel reports (linux/input-event-codes.h); the input device maps them to the
# instrument's keys as it does the board's keypad.
EV_SYN, EV_KEY = 0, 1
KEY_ESC, KEY_BACKSPACE, KEY_ENTER, KEY_DOT, KEY_KPPLUS = 1, 14, 28, 52, 78
KEY_DIGITS = [11] + list(range(2, 11))  # KEY_0, KEY_1 .. KEY_9
KEY_PAGES = list(range(59, 69)) + [87]  # KEY_F1 .. KEY_F10 (the pages FREQ .. MODE), KEY_F11 (TG)
KEY_HOME, KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_END, KEY_DOWN = 102, 103, 105, 106, 107, 108
PAGE_MODE = 9
# The modes in the order the user visits them; RTSA is chosen on the screen only.
MODES = ["SA", "AD", "EMI", "RTSA", "VSA"]


class PanelNode:
    """A front-panel stand-in under the program's /dev/input: its description first, then the FIFO that
    carries its event records (the host window's panel is made the same way)."""

    NAME = "event-tsan-panel"

    def __init__(self, root):
        folder = os.path.join(root, "target/dev/input")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "." + self.NAME + ".desc"), "w") as f:
            f.write("name: tca8418 tsan panel\nevbits: 03\n")
        self.path = os.path.join(folder, self.NAME)
        os.mkfifo(self.path, 0o600)
        # Read-write: the FIFO keeps the records whether or not the program has opened it yet.
        self.fd = os.open(self.path, os.O_RDWR | os.O_NONBLOCK)
        self.lock = threading.Lock()

    def taken_by(self, pid):
        for fd in glob.glob("/proc/%d/fd/*" % pid):
            try:
                if os.readlink(fd) == self.path:
                    return True
            except OSError:
                pass
        return False

    def key(self, code, until):
        """One press and release; False when the program took no record before until."""
        rec = b"".join(struct.pack("llHHi", 0, 0, t, c, v)
                       for t, c, v in ((EV_KEY, code, 1), (EV_SYN, 0, 0), (EV_KEY, code, 0), (EV_SYN, 0, 0)))
        with self.lock:
            while True:
                try:
                    os.write(self.fd, rec)  # 96 bytes: all or nothing
                    return True
                except BlockingIOError:
                    if time.monotonic() > until:
                        return False
                    time.sleep(0.05)


class Screen:
    """Where the user touches a mode window, in screen pixels: the soft-key column below its page list, the
    chart, and the middle where keypads and lists open."""

    MENU = (1040, 72, 1270, 785)
    MENU_SA = (1040, 72, 1270, 705)
    CHART = (45, 120, 1020, 670)
    MIDDLE = (430, 80, 1030, 720)

    @staticmethod
    def point(r, box):
        return r.randint(box[0], box[2]), r.randint(box[1], box[3])


# The entries of the MODE page.
MODE_ENTRY = {"SA": (1155, 102), "EMI": (1155, 166), "AD": (1155, 230), "VSA": (1155, 294), "RTSA": (1155, 360)}
PAGE_MEAS, PAGE_MEASSETUP = 7, 8
# The screen's own writers of settings, where they sit: the top bar's run button (continuous or single
# sweeps; EMI has one for the scan and one for the meter), on the EMI measure-setup page the standard's
# switch and the scan item, whose pop-up shows the scan table (per row its frame and checkbox, 55 pixels
# apart; the pop-up covers the preamplifier column), and on the VSA measure page the modulation format, whose
# pop-up holds three lists of 4, 4 and 1 formats (each list opens below itself, 52 pixels an option).
RUN_BUTTON = {"SA": [(241, 31)], "VSA": [(241, 31)], "EMI": [(220, 31), (998, 31)]}
EMI_STANDARD, EMI_SCAN = (1154, 103), (1154, 411)
SCAN_ROW = {"frame": (84, 187), "box": (42, 200)}
SCAN_ROW_STEP = 55
VSA_FORMAT, VSA_LIST_X, VSA_LIST_Y, VSA_LIST_STEP, VSA_OPTION_H = (1154, 95), 908, 102, 64, 52
VSA_LIST_OPTIONS = [4, 4, 1]
# The settings window (the desktop's system button), its Restore page, the button that restores the settings
# and the confirmation's OK.
SYSTEM_BUTTON, RESTORE_PAGE, RESTORE_SETTINGS, CONFIRM_OK = (178, 764), (1154, 168), (104, 110), (787, 453)
# The settings window's general page: its drop-downs (each list opens below it, the first option 48 pixels
# under it, 54 pixels an option; the options used) and checkboxes. The network rows below them are left
# alone: they would take the run's connections away.
SETTINGS_PAGE = (1154, 102)
SETTINGS_LISTS = {"language": (330, 141, 2), "clock format": (330, 193, 2), "picture format": (330, 297, 3),
                  "power-on": (330, 349, 2)}
SETTINGS_LIST_FIRST, SETTINGS_LIST_STEP = 48, 54
SETTINGS_CHECKS = {"hdmi": (757, 244), "picture inversion": (757, 296), "power-off confirmation": (757, 348)}
# SA's frequency page: the items that open a keypad, the span buttons (full, zero, zoom out, zoom in) and
# "Last Span"; its amplitude page: the input impedance switch (50 and 75 ohm).
SA_KEYPAD_ITEMS = {"center": ((1154, 105), ["99", "100", "101.5"]), "span": ((1154, 183), ["5", "10", "20"])}
SA_BUTTONS = {"full span": (1096, 491), "zero span": (1213, 491), "zoom out": (1096, 554), "zoom in": (1213, 554),
              "last span": (1154, 621)}
SA_LOAD = [(1096, 632), (1213, 632)]
PAGE_FREQ, PAGE_AMPT = 0, 1
# The on-screen keypad that opens over the chart: its digits, CLEAR and the MHz unit, which enters the value.
KEYPAD = {"7": (586, 294), "8": (690, 294), "9": (794, 294), "4": (586, 378), "5": (690, 378), "6": (794, 378),
          "1": (586, 462), "2": (690, 462), "3": (794, 462), ".": (586, 546), "0": (690, 546)}
KEYPAD_CLEAR, KEYPAD_MHZ = (690, 634), (902, 378)


async def touch(ws, x, y, moves=(), hold=0.05):
    """A finger on the screen at x, y through the websocket service, moved along moves, then lifted."""
    def msg(event, px, py):
        return json.dumps({"req_type": "lcd_area_control", "event_type": event, "x": px, "y": py,
                           "wheel_direction": 0, "key_code": 0})
    await ws.send(msg(1, x, y))
    await asyncio.sleep(hold)
    for px, py in moves:
        await ws.send(msg(3, px, py))
        await asyncio.sleep(0.03)
    await ws.send(msg(2, *(moves[-1] if moves else (x, y))))


class Panel(Client):
    """The front panel: a page key, then knob steps, arrows and numbers typed on the focused item (a digit
    opens its keypad, ENTER sets the value), now and then AUTO, ESC or the preset key; or one of the
    screen's own writers (the top bar's run button, SA's input impedance switch, span buttons and "Last
    Span", a number typed on SA's on-screen keypad, the settings window's drop-downs and checkboxes, EMI's
    standard switch and scan table rows, VSA's modulation format). Every phase it changes the mode as the
    user does: the MODE key and a touch on the mode's entry of that page; every third one it restores the
    factory settings from the settings window. In SA, AUTO (the automatic tuning) and the preset key set the
    mode's defaults and rebuild its window: they are changes of the stage as well."""

    def __init__(self, name, until, stage, node, rm, phase):
        super().__init__(name, until, stage)
        self.node = node
        self.rm = rm
        self.phase = phase
        self.changes = []  # (mode, touches, seconds) of each change made
        self.writes = collections.Counter()  # the screen writers touched, by kind
        self.resets = []  # (tries, seconds) of each factory reset
        self.rebuilds = collections.Counter()  # SA's automatic tunings and presets, by key
        self.rebuild_key = None  # one asked for by the round that just ran

    def press(self, code):
        if not self.node.key(code, self.until + 30):
            raise RuntimeError("the program takes no panel keys")
        time.sleep(self.rng.uniform(0.03, 0.25))

    def session(self):
        next_change = time.monotonic() + self.phase
        visit = 0
        switches = 0
        while time.monotonic() < self.until:
            if time.monotonic() > next_change and time.monotonic() + self.phase / 2 < self.until:
                visit += 1
                # Now and then the settings window's factory reset instead: every setting cleared, SA open.
                # The switches count apart, so every other mode is visited within the run's first six
                # changes.
                if visit % 3 == 2:
                    self.stage.change(self.factory_reset, "SA")
                else:
                    switches += 1
                    self.stage.change(self.switch, MODES[switches % len(MODES)])
                next_change = time.monotonic() + self.phase
            with self.stage.round() as mode:
                self.one_round(mode)
            self.rounds += 1
            if self.rebuild_key is not None:
                key, self.rebuild_key = self.rebuild_key, None
                self.stage.change(lambda _mode: self.rebuild(key), "SA")

    def one_round(self, mode):
        r = self.rng
        if r.random() < 0.3:
            self.writer_round(mode)
            return
        # Neither the mode nor, in SA and AD, the measurement: the remote clients' commands follow them.
        page = r.choice([p for p in range(len(KEY_PAGES))
                         if p != PAGE_MODE and not (p == PAGE_MEAS and mode in ("SA", "AD"))])
        self.press(KEY_PAGES[page])
        for _ in range(r.randint(3, 6)):
            what = r.random()
            if what < 0.4:
                knob = r.choice([KEY_RIGHT, KEY_LEFT])
                for _ in range(r.randint(1, 4)):
                    self.press(knob)
            elif what < 0.55:
                self.press(r.choice([KEY_UP, KEY_DOWN]))
            elif what < 0.9:
                # A number on the focused item: its keypad opens with the first digit.
                digits = [r.choice(KEY_DIGITS[1:])] + [r.choice(KEY_DIGITS) for _ in range(r.randint(0, 2))]
                if r.random() < 0.2:
                    digits.insert(r.randint(1, len(digits)), KEY_DOT)
                for d in digits:
                    self.press(d)
                end = r.random()
                if end < 0.1:
                    self.press(KEY_BACKSPACE)
                self.press(KEY_ESC if end > 0.9 else KEY_ENTER)
            elif what < 0.95:
                self.press(KEY_ESC)
            elif mode != "SA":
                self.press(KEY_HOME)  # AUTO: only the swept analyzer has it
            else:
                # AUTO (the swept analyzer tunes to the strongest signal) or the mode's preset, once the
                # round has ended.
                self.rebuild_key = KEY_HOME if what < 0.98 else KEY_END
                return

    def unlock(self, inst):
        """ESC, the LOCAL key's work, and a wait until the program has taken it: the keys and touches are
        free again (SYST:LOCK?, which leaves them as they are, reads 0). For the changes of the stage, when
        no other client's command locks them again meanwhile; a key or touch that came before the ESC was
        taken would be dropped. ESC again after a second: the first may have gone to an open keypad or list,
        which it closes. ESC also resets the pointer, on the pointer's next reading: a touch right after it
        could be lost, so the user waits half a second more."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            self.press(KEY_ESC)
            again = time.monotonic() + 1
            while time.monotonic() < again:
                if inst.query("SYST:LOCK?").strip() != "1":
                    time.sleep(0.5)
                    return
                time.sleep(0.1)

    def switch(self, mode):
        """The MODE page and a touch on the mode's entry until the instrument reports the mode."""
        inst = None
        began = time.monotonic()
        try:
            inst = self.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n",
                                         timeout=120000)
            for touches in range(1, 6):
                self.unlock(inst)
                self.press(KEY_PAGES[PAGE_MODE])
                # The page shows a GUI pass after the key (a slow one under the sanitizer).
                time.sleep(1.5)
                x, y = MODE_ENTRY[mode]
                asyncio.run(self.tap(x, y))
                # Keys and touches are dropped while a dialog holds them (a mode loading, an automatic
                # tuning): the page and the touch are tried again.
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline:
                    now = inst.query(":INST?").strip()
                    if now == mode:
                        # The objects of the mode are built before the next command runs.
                        inst.query("*OPC?")
                        self.changes.append((mode, touches, time.monotonic() - began))
                        return mode
                    time.sleep(0.5)
            return inst.query(":INST?").strip()
        finally:
            if inst is not None:
                # Away from the MODE page before the touches go on: a tap there would change the mode.
                self.unlock(inst)
                self.press(KEY_PAGES[PAGE_FREQ])
                inst.close()

    def touch_at(self, x, y, kind):
        asyncio.run(self.tap(x, y))
        self.writes[kind] += 1
        time.sleep(self.rng.uniform(0.1, 0.4))

    def writer_round(self, mode):
        """One of the screen's own writers of settings, which remote setters meet."""
        r = self.rng
        what = r.random()
        if what < 0.15:
            self.settings_round()
        elif mode == "SA":
            self.sa_writer(r.random())
        elif mode in RUN_BUTTON and what < 0.3:
            self.local_touch(*r.choice(RUN_BUTTON[mode]), "run button")
        elif mode == "EMI":
            # ESC first: a remote command has locked the keys (the LOCAL key's work).
            self.press(KEY_ESC)
            self.press(KEY_PAGES[PAGE_MEASSETUP])
            time.sleep(0.5)
            if what < 0.6:
                self.touch_at(*EMI_STANDARD, "standard switch")
            else:
                self.touch_at(*EMI_SCAN, "scan table")
                time.sleep(0.5)
                for _ in range(r.randint(2, 4)):
                    part = r.choice(list(SCAN_ROW))
                    x, y = SCAN_ROW[part]
                    self.touch_at(x, y + SCAN_ROW_STEP * r.randint(0, 2), "scan row " + part)
                self.press(KEY_ESC)
        elif mode == "VSA":
            self.press(KEY_ESC)
            self.press(KEY_PAGES[PAGE_MEAS])
            time.sleep(0.5)
            self.touch_at(*VSA_FORMAT, "format pop-up")
            time.sleep(0.5)
            k = r.randrange(len(VSA_LIST_OPTIONS))
            y = VSA_LIST_Y + VSA_LIST_STEP * k
            self.touch_at(VSA_LIST_X, y, "format list")
            time.sleep(0.5)
            option = r.randrange(VSA_LIST_OPTIONS[k])
            self.touch_at(VSA_LIST_X, y + 31 + VSA_OPTION_H * option + VSA_OPTION_H // 2, "format")
            self.press(KEY_ESC)

    def local_touch(self, x, y, kind=None):
        """ESC, the LOCAL key's work (the clients' commands lock the keys and touches), then a touch at x, y,
        counted under kind when one is given. ESC also closes an open drop-down list or keypad."""
        self.press(KEY_ESC)
        if kind:
            self.touch_at(x, y, kind)
        else:
            asyncio.run(self.tap(x, y))

    def local_key(self, code):
        self.press(KEY_ESC)
        self.press(code)

    def sa_writer(self, what):
        """SA: the run button, the input impedance switch, a span button or "Last Span", or a number typed on
        the keypad of the centre or the span."""
        r = self.rng
        if what < 0.25:
            self.local_touch(*RUN_BUTTON["SA"][0], "run button")
            return
        if what < 0.5:
            self.local_key(KEY_PAGES[PAGE_AMPT])
            time.sleep(0.5)
            self.local_touch(*r.choice(SA_LOAD), "load switch")
            return
        self.local_key(KEY_PAGES[PAGE_FREQ])
        time.sleep(0.5)
        if what < 0.75:
            name = r.choice(list(SA_BUTTONS))
            self.local_touch(*SA_BUTTONS[name], name)
            return
        name = r.choice(list(SA_KEYPAD_ITEMS))
        item, values = SA_KEYPAD_ITEMS[name]
        with self.stage.screen:
            self.local_touch(*item, name + " keypad")
            time.sleep(0.5)
            for x, y in [KEYPAD_CLEAR] + [KEYPAD[ch] for ch in r.choice(values)] + [KEYPAD_MHZ]:
                asyncio.run(self.tap(x, y))
        self.writes["keypad entry"] += 1

    def settings_round(self):
        """The settings window's general page: a choice on one of its drop-downs or a checkbox or two, then
        the window closed. The random touches wait meanwhile."""
        r = self.rng
        with self.stage.screen:
            # A page key closes a window left over the mode's: the system button is a toggle.
            self.local_key(KEY_PAGES[PAGE_FREQ])
            self.local_touch(*SYSTEM_BUTTON)
            time.sleep(1.0)
            self.local_touch(*SETTINGS_PAGE)
            time.sleep(0.5)
            for _ in range(r.randint(1, 2)):
                if r.random() < 0.5:
                    name = r.choice(list(SETTINGS_LISTS))
                    x, y, options = SETTINGS_LISTS[name]
                    self.local_touch(x, y)
                    time.sleep(0.5)
                    self.touch_at(x, y + SETTINGS_LIST_FIRST + SETTINGS_LIST_STEP * r.randrange(options), name)
                else:
                    name = r.choice(list(SETTINGS_CHECKS))
                    self.local_touch(*SETTINGS_CHECKS[name], name)
            self.local_key(KEY_PAGES[PAGE_FREQ])

    def rebuild(self, key):
        """AUTO or the preset key in SA, alone: both set the mode's defaults (the centre among them) and
        rebuild the mode's objects and window, and a query that meets the window closed gets no answer.
        Done when the centre has left the value set before and a trace query is answered again (over
        VXI-11, which says at once when it is not). Tried again while the key went unseen."""
        inst = trace = None
        try:
            inst = self.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n",
                                         timeout=ANSWER_WAIT_MS)
            if inst.query(":INST?").strip() != "SA":
                return inst.query(":INST?").strip()
            inst.write(":FREQ:CENT 123.4 MHz")
            inst.query("*OPC?")
            trace = self.rm.open_resource(INSTR, read_termination="\r\n", write_termination="\n",
                                          timeout=ANSWER_WAIT_MS)
            for tries in range(1, 4):
                self.unlock(inst)
                self.press(key)
                # The key reaches the program before a query locks the keys again.
                time.sleep(1.0)
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    if abs(float(inst.query(":FREQ:CENT?")) - 123.4e6) > 1:
                        break
                    time.sleep(0.5)
                else:
                    continue
                while time.monotonic() < deadline:
                    try:
                        trace.write(":FORM REAL32")
                        trace.query_binary_values(":TRAC1:DATA?", datatype="f", is_big_endian=True)
                        break
                    except pyvisa.errors.VisaIOError:
                        time.sleep(0.2)
                self.rebuilds["auto" if key == KEY_HOME else "preset"] += 1
                break
            return inst.query(":INST?").strip()
        finally:
            for session in (trace, inst):
                if session is not None:
                    session.close()

    def factory_reset(self, _mode):
        """The settings window's Restore page: the settings back to the factory's, confirmed; the program
        opens SA. Tried again until the instrument reports SA with its default centre."""
        inst = None
        began = time.monotonic()
        try:
            inst = self.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n",
                                         timeout=120000)
            inst.write(":FREQ:CENT 123.4 MHz" if inst.query(":INST?").strip() == "SA" else "*CLS")
            for tries in range(1, 4):
                # A page key first, as the settings round does: in AD the system button's first touch after
                # the user's own keys went unseen now and then without it.
                self.unlock(inst)
                self.press(KEY_PAGES[PAGE_FREQ])
                self.unlock(inst)
                for x, y in (SYSTEM_BUTTON, RESTORE_PAGE, RESTORE_SETTINGS, CONFIRM_OK):
                    asyncio.run(self.tap(x, y))
                    time.sleep(1.5)
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    if inst.query(":INST?").strip() == "SA" and abs(float(inst.query(":FREQ:CENT?")) - 123.4e6) > 1:
                        inst.query("*OPC?")
                        self.resets.append((tries, time.monotonic() - began))
                        return "SA"
                    time.sleep(0.5)
            return inst.query(":INST?").strip()
        finally:
            if inst is not None:
                # The settings window closed before the touches go on: a tap there could restore more.
                self.unlock(inst)
                self.press(KEY_PAGES[PAGE_FREQ])
                inst.close()

    async def tap(self, x, y):
        c = await webtest.opened(webtest.PIC)
        try:
            assert await c.login() == "success"
            await touch(c.ws, x, y, hold=0.1)
            await asyncio.sleep(0.3)
        finally:
            await c.ws.close()


class Touch(Web):
    """Touches through the websocket service, as a browser's user gives them: taps on the soft keys, on
    the keypads and lists that open over the chart, and on the chart, and drags along the chart (markers,
    level lines). Never on the MODE page: the panel alone changes the mode."""

    def __init__(self, name, until, stage):
        super().__init__(name, until, stage, webtest.PIC)

    async def one_round(self, c):
        await self.staged(c, self.touch_round)
        return True

    async def staged(self, c, act):
        """As the other clients, and not while the screen's user has a window of its own open."""
        loop = asyncio.get_running_loop()
        await loop.run_in_executor(None, self.stage.screen.acquire)
        try:
            await super().staged(c, act)
        finally:
            self.stage.screen.release()

    async def touch_round(self, c, mode):
        r = self.rng
        what = r.random()
        if what < 0.55:
            # SA's last soft key is AUTO on its frequency page: the user runs it as a change of the stage.
            x, y = Screen.point(r, Screen.MENU if mode != "SA" else Screen.MENU_SA)
            await touch(c.ws, x, y)
        elif what < 0.8:
            x, y = Screen.point(r, Screen.MIDDLE)
            await touch(c.ws, x, y)
        else:
            x, y = Screen.point(r, Screen.CHART)
            steps = r.randint(0, 6)
            dx, dy = r.randint(-40, 40), r.randint(-25, 25)
            await touch(c.ws, x, y, [(x + dx * k, y + dy * k) for k in range(1, steps + 1)])
        await asyncio.sleep(r.uniform(0.1, 0.4))
        # The service answers the ping after it passed the touches on.
        assert await c.ask({"req_type": "ping"}) == webtest.PONG


def mode_changes(client):
    if not isinstance(client, Panel):
        return ""
    text = ", modes %s" % " ".join("%s (%.0f s%s)" % (m, t, ", %d touches" % n if n > 1 else "")
                                   for m, n, t in client.changes)
    if client.resets:
        text += ", factory resets %s" % " ".join("(%.0f s%s)" % (t, ", %d tries" % n if n > 1 else "")
                                                 for n, t in client.resets)
    if client.rebuilds:
        text += ", SA rebuilt by %s" % ", ".join("%s %d" % kv for kv in sorted(client.rebuilds.items()))
    if client.writes:
        text += "\n    screen writers: %s" % ", ".join("%s %d" % kv for kv in sorted(client.writes.items()))
    return text


# The program's log lines of a deferred answer ("*OPC?", a READ) held longer than 30 s, and of its end;
# their times are the steady clock's, which time.monotonic() reads.
HELD = re.compile(r"deferred answer held [\d.]+ s \(asked at ([\d.]+) s steady clock, command (\d+)\)")
ENDED = re.compile(r"deferred answer asked at [\d.]+ s steady clock \(command (\d+)\) ended after ([\d.]+) s")


def held_answers(log):
    """[(asked, ended or None while still held, line)] of the deferred answers the program's log names as
    held, in seconds of the steady clock; the line without its log prefix."""
    held, ends = [], {}
    for line in log.splitlines():
        text = line.split("]: ", 1)[-1].strip()
        m = ENDED.search(line)
        if m:
            ends[m.group(1)] = float(m.group(2))
            continue
        m = HELD.search(line)
        if m:
            held.append((float(m.group(1)), m.group(2), text))
    return [(asked, asked + ends[cmd] if cmd in ends else None, text) for asked, cmd, text in held]


def held_beside(held, failed_at):
    """The lines to print beside a client's round that failed at failed_at (time.monotonic()): the deferred
    answers held at any time of the client's wait, which every other client's command waited behind."""
    began = failed_at - ANSWER_WAIT_MS / 1000 - 5
    lines = ["held meanwhile: %s (%s)" % (text, "ended %.1f s after it was asked" % (ended - asked) if ended
                                          else "still held at the end")
             for asked, ended, text in held if asked <= failed_at and (ended is None or ended >= began)]
    return lines or ["no deferred answer was held over 30 s meanwhile"]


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
        panel = PanelNode(krax.dir)
        deadline = time.time() + 60
        while not panel.taken_by(krax.proc.pid):
            if time.time() > deadline:
                raise RuntimeError("the program did not open the panel stand-in")
            time.sleep(0.1)
        until = time.monotonic() + seconds
        stage = Stage()
        clients = [Visa("tcp socket", until, stage, rm, SOCKET), Visa("vxi-11", until, stage, rm, INSTR),
                   Usb("usb tmc", until, stage, krax), Web("websocket pictures", until, stage, webtest.PIC),
                   Web("websocket scpi", until, stage, webtest.CTRL),
                   Panel("front panel", until, stage, panel, rm, max(20.0, seconds / 10)),
                   Touch("websocket touch", until, stage)]
        for c in clients:
            c.start()
        for c in clients:
            c.join(seconds + ANSWER_WAIT_MS / 1000 + 60)
        rm.close()
        with open(os.path.join(krax.dir, "stderr.txt"), errors="replace") as f:
            held = held_answers(f.read())
        for c in clients:
            print("%-20s %6d rounds, %d failures%s%s" % (c.name, c.rounds, len(c.failures),
                                                         ", %d unanswered" % c.missed if c.missed else "",
                                                         mode_changes(c)))
            for at, f in c.failures[:3]:
                print("    " + f.strip().replace("\n", "\n    "))
                print("    " + "\n    ".join(held_beside(held, at)))
            ok = ok and c.rounds > 0 and not c.failures and not c.is_alive()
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
