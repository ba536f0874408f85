#!/usr/bin/python3
"""The built krax's instrument-wide commands over pyvisa-py (raw socket and VXI-11): system settings and
their refusals, identity and configuration, the throughput test, screen capture, the trigger, state and
mass-memory files, calibration, and the front-panel and USB locks.

Each start runs the program in its own temporary directory. Usage: test_system_remote.py <path of krax>
"""
import contextlib
import datetime
import errno
import io
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

import lzo
import pyvisa
from PIL import Image
from pyvisa_py.protocols import vxi11

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
import test_krax_remote as remote

SOCKET = "TCPIP::127.0.0.1::5025::SOCKET"
IO_KEPT = 4097023
BMP_SIZE = 4096054
KEY_ESC = 1
EV_KEY = 1
EV_SYN = 0


def wait_for(what, probe, timeout=30.0):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def raw_answer(sock, size, quiet=1.0):
    """Bytes of one answer: at least `size`, then whatever arrives until a quiet pause."""
    data = b""
    sock.settimeout(10)
    while True:
        try:
            chunk = sock.recv(1 << 20)
        except socket.timeout:
            break
        if not chunk:
            break
        data += chunk
        if len(data) >= size:
            sock.settimeout(quiet)
    return data


TONE = json.dumps({"noise_dbm_hz": -160, "signals": [{"type": "cw", "freq": 100e6, "level": -20}]})


class Started(unittest.TestCase):
    """One run of the program for the class, laid out with `files`; a raw-socket VISA client per test."""

    files = {"target/sim/scene.json": TONE}

    @classmethod
    def setUpClass(cls):
        cls.krax = remote.krax_with_vxi11(cls.files)
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.krax.stop()

    def setUp(self):
        # Recalls, mode changes and picture encodes of the sanitized build take long on a loaded machine.
        self.inst = self.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n", timeout=60000)
        self.addCleanup(self.inst.close)
        self.errors()

    def errors(self):
        """The recorded errors, newest first; the list is empty afterwards."""
        found = []
        while True:
            e = int(self.inst.query("SYST:ERR?").split(",")[0])
            if e == 0:
                return found
            found.append(e)

    def path(self, *parts):
        return os.path.join(self.krax.dir, "target", *parts)

    def disk0(self, *parts):
        model = self.inst.query("IDN?").split("%**#")[0]
        return self.path("run/media/mmcblk0p4", model, *parts)

    def commands(self):
        return read_text(self.path("var/log/commands.log"))

    def stderr(self):
        return read_text(os.path.join(self.krax.dir, "stderr.txt"))


class Instrument(Started):
    """One run with a tone of -20 dBm at 100 MHz and a board temperature of 45.123 degrees."""

    files = {"target/sim/scene.json": TONE,
             "target/sys/class/hwmon/hwmon0/temp1_input": "45123\n",
             "target/sys/class/pwm/pwmchip0/pwm0/duty_cycle": "0\n"}

    def test_settings_answers_and_refusals(self):
        q, w = self.inst.query, self.inst.write
        w("SYST:DISP:LANG ENGL")
        self.assertEqual(q("SYST:DISP:LANG?"), "ENGLish")
        w("SYST:DISP:LANG FRENch")
        self.assertEqual(self.errors(), [-109, -224])
        self.assertEqual(q("SYST:DISP:LANG?"), "ENGLish")
        for value, answer in (("150", "100"), ("-5", "0"), ("40", "40")):
            w("SYST:DISP:BACK:INT " + value)
            self.assertEqual(q("SYST:DISP:BACK:INT?"), answer, value)
        w("SYST:VOL 150")
        self.assertEqual(q("SYST:VOL?"), "100")
        w("SYST:PON:TYPE USER")
        self.assertEqual(q("SYST:PON:TYPE?"), "USER")
        self.assertEqual(q("SYST:TEMP?"), "4.512300e+01 ")
        hdmi_loads = self.commands().count("/sbin/modprobe hdmitx")
        w("SYST:OUTP:HDMI ON")
        self.assertEqual(q("SYST:OUTP:HDMI?"), "1")
        self.assertEqual(self.commands().count("/sbin/modprobe hdmitx"), hdmi_loads + 1)
        self.assertEqual(self.errors(), [])

        w("SYST:TIME 123000")
        self.assertEqual(self.errors(), [])
        today = datetime.date.today().isoformat()
        wait_for("the clock setting", lambda: "date %s 12:30:00\n/sbin/hwclock -w" % today in self.commands())
        before = self.commands()
        address = q("SYST:COMM:LAN:IPV4:CONFIG?")
        mask = q("SYST:COMM:LAN:IPV4:MASK?")
        gateway = q("SYST:COMM:LAN:IPV4:GATE?")
        for command, error in (('SYST:TIME "12:30:00"', -224), ("SYST:DATE 20250230", -224),
                               ('SYST:COMM:LAN:IPV4:CONFIG "10.0.0.300"', -803),
                               ('SYST:COMM:LAN:IPV4:MASK "255.0.300.0"', -804),
                               ('SYST:COMM:LAN:IPV4:GATE "1.2.3.4; reboot"', -803)):
            w(command)
            self.assertEqual(self.errors(), [error], command)
        self.assertEqual(self.commands(), before)
        self.assertEqual(q("SYST:COMM:LAN:IPV4:CONFIG?"), address)
        self.assertEqual(q("SYST:COMM:LAN:IPV4:MASK?"), mask)
        self.assertEqual(q("SYST:COMM:LAN:IPV4:GATE?"), gateway)
        self.assertRegex(q("SYST:COMM:MAC?"), r"^([0-9A-F]{2}:){5}[0-9A-F]{2}$")

    def test_identity_configuration_and_throughput(self):
        q = self.inst.query
        self.assertEqual(q("*TST?"), "0")
        idn = q("*IDN?").split(",")
        self.assertEqual(q("IDN?"), "%s%%**#%s" % (idn[1], idn[2]))
        info = q("SYST:INF?").split(",")
        self.assertEqual(len(info), 13, info)
        self.assertEqual((info[0], info[3], info[5], info[6], info[12]), ("1.0", "SA", "3.6GHz", "", "*"))
        config = self.inst.query_binary_values("SYST:CONF?", datatype="s", container=bytes).decode()
        lines = config.split("\n")
        self.assertEqual(lines[0], "ORVELDYNE")
        self.assertTrue(lines[5].startswith("Host ID: "), lines)
        self.assertEqual(lines[10], "Real Time Signal Analyzer: " + idn[3])
        self.assertEqual(lines[11:], [""])
        # The message after the arming command is content: logged, not run.
        self.inst.write("SYST:CONF")
        self.inst.write("*IDN?")
        wait_for("the content line", lambda: "set system config:*IDN?" in self.stderr())
        self.assertEqual(q("*OPC?"), "1")

        c = socket.create_connection(("127.0.0.1", remote.PORT), timeout=10)
        self.addCleanup(c.close)
        c.sendall(b"SYST:IO?\n")
        data = raw_answer(c, IO_KEPT)
        self.assertEqual(len(data), IO_KEPT)
        self.assertTrue(data.startswith(b"SCPI_IOTEST\0"))
        self.assertEqual(len(set(data[12:])), 1)
        # Behind an earlier unit's answer it follows the separator and still ends where the buffer does.
        c.sendall(b"*OPC?;:SYST:IO?\n")
        data = raw_answer(c, IO_KEPT)
        self.assertEqual(len(data), IO_KEPT)
        self.assertTrue(data.startswith(b"1;SCPI_IOTEST\0"))
        self.assertEqual(len(set(data[14:])), 1)

        core = vxi11.CoreClient("127.0.0.1")
        self.addCleanup(core.close)
        link = core.create_link(1, False, 0, "inst0")[1]
        core.device_write(link, 5000, 0, vxi11.OP_FLAG_END, b"SYST:IO?\n")
        got = b""
        while True:
            error, reason, piece = core.device_read(link, 1 << 20, 10000, 0, 0, 0)
            self.assertEqual(error, 0)
            got += piece
            if reason & vxi11.RX_END:
                break
        self.assertEqual(len(got), IO_KEPT)
        self.assertTrue(got.startswith(b"SCPI_IOTEST\0"))

    def test_screen_capture(self):
        c = socket.create_connection(("127.0.0.1", remote.PORT), timeout=10)
        self.addCleanup(c.close)
        c.sendall(b":DISPlay:ZBmp?\n")
        data = raw_answer(c, 13)
        self.assertEqual(data[:2], b"#9")
        n = int(data[2:11])
        self.assertEqual(len(data), 11 + n + 2)
        self.assertEqual(data[11 + n - 4:], b"\x89\xab\xcd\xef\r\n")
        bmp = lzo.decompress(data[11:11 + n - 4], False, BMP_SIZE)
        self.assertEqual(len(bmp), BMP_SIZE)
        self.assertEqual(Image.open(io.BytesIO(bmp)).size, (1280, 800))
        for fmt, head in (("BMP", b"BM"), ("PNG", b"\x89PNG")):
            self.inst.write("SYST:PIC:FORM " + fmt)
            block = self.inst.query_binary_values(":DISP:DATA?", datatype="s", container=bytes)
            self.assertTrue(block.startswith(head), fmt)
            self.assertEqual(Image.open(io.BytesIO(block)).size, (1280, 800), fmt)
        self.assertEqual(self.errors(), [])

    def test_trigger_brings_one_sweep_and_opc_waits_for_it(self):
        self.inst.write("INIT:CONT OFF")
        self.assertEqual(self.inst.query("*OPC?"), "1")
        self.inst.write("*TRG")
        self.assertEqual(self.inst.query("*OPC?"), "1")
        self.assertEqual(self.inst.query("INIT:CONT?"), "0")
        self.inst.write("INIT:CONT ON")
        self.assertEqual(self.errors(), [])

    def test_state_and_memory_files(self):
        q, w = self.inst.query, self.inst.write
        state = self.disk0("state")
        w("*SAV 3")
        wait_for("STATE_3.state", lambda: os.path.exists(os.path.join(state, "STATE_3.state")))
        w("*SAV 3")
        self.assertEqual(self.errors(), [-224])
        w("FREQ:SPAN 10 MHz")
        w("FREQ:CENT 500 MHz")
        w("*SAV 4")
        wait_for("STATE_4.state", lambda: os.path.exists(os.path.join(state, "STATE_4.state")))
        w("FREQ:CENT 700 MHz")
        w("*RCL 4")
        wait_for("the recalled centre", lambda: float(q("FREQ:CENT?")) == 500e6)
        for command in ("*SAV 17", "*RCL 0"):
            w(command)
            self.assertEqual(self.errors(), [-224], command)
        # Two stores back to back, a setting changed between them: each file keeps its own.
        w(':MMEM:STOR:STAT "s1.state"')
        w(":FREQ:CENT 600 MHz")
        w(':MMEM:STOR:STAT "s2.state"')
        for name, start in (("s1.state", "495000000"), ("s2.state", "595000000")):
            wait_for(name, lambda: "freq_start:,%s.000000\n" % start in read_text(os.path.join(state, name)))
        self.assertEqual(self.errors(), [])

        w(':MMEM:STOR:TRAC TRACE2,"t1.trace"')
        trace = self.disk0("trace", "t1.trace")
        wait_for("t1.trace", lambda: os.path.exists(trace))
        w(':MMEM:STOR:TRAC TRACE2,"t1.trace"')
        self.assertEqual(self.errors(), [-224])
        for name in ('"a b"', '"x#y"', '"."', '".."', '"%s"' % ("n" * 32)):
            w(":MMEM:STOR:LIM LLINE1," + name)
            self.assertEqual(self.errors(), [-224], name)
        self.assertFalse(os.path.exists(self.disk0("limit", "n" * 32)))
        w(':MMEM:LOAD:LIM LLINE7,"x"')
        self.assertIn(-224, self.errors())
        w(':MMEM:LOAD:SCAN "x"')
        self.assertEqual(self.errors(), [-113])
        w(':MMEM:STOR:CORR 1,"c1.corr"')
        w(':MMEM:STOR:LIM LLINE1,"l1.limit"')
        for kind, name in (("correction", "c1.corr"), ("limit", "l1.limit")):
            wait_for(name, lambda: os.path.exists(self.disk0(kind, name)))
        w(':MMEM:LOAD:CORR 0,"c1.corr"')
        w(':MMEM:LOAD:CORR 25,"c1.corr"')
        w(':MMEM:LOAD:LIM LLINE1,"l1.limit"')
        self.assertEqual(q("*OPC?"), "1")
        self.assertEqual(self.errors(), [])

        w("SYST:PIC:FORM PNG")
        w(':MMEM:STOR:SCR "shot"')
        shot = self.disk0("screenshot", "shot.png")
        wait_for("shot.png", lambda: os.path.exists(shot) and os.path.getsize(shot) > 0)
        with Image.open(shot) as picture:
            self.assertEqual(picture.size[0], 1280)

    def test_calibration(self):
        q, w = self.inst.query, self.inst.write
        w("INST EMI")
        wait_for("EMI", lambda: q("INST?") == "EMI")
        w(":CAL:STAR")
        wait_for("the swept mode", lambda: q("INST?") == "SA")
        w(":CAL:SPAN 10 MHz")
        w(":CAL:CENT:FREQ 1 GHz")
        self.assertEqual(float(q("FREQ:SPAN?")), 10e6)
        self.assertEqual(float(q("FREQ:CENT?")), 1e9)
        w(":CAL:CENT:FREQ 3 MHz")
        self.assertEqual(float(q("FREQ:SPAN?")), 6e6)
        w(":CAL:FREQ 1 s")
        self.assertEqual(self.errors(), [])
        w(":CAL:SPAN 1 s")
        self.assertEqual(self.errors(), [-224])
        w(":CAL:RBW 30 kHz")
        w(":CAL:CENT:FREQ 100 MHz")
        # Up to eleven sweeps until two readings agree; -1111111 while the swept mode's window is still being
        # built after the mode change.
        def peak():
            v = float(q(":CAL:MAXP?"))
            return None if v == -1111111 else v

        level = wait_for("the swept window's peak", peak, timeout=60)
        self.assertLess(abs(level + 20), 0.5, level)
        self.assertEqual(q(":CAL:TSC:STAT?") in ("idle", "requesting", "calibrating", "success", "false"), True)

        core = vxi11.CoreClient("127.0.0.1")
        self.addCleanup(core.close)
        link = core.create_link(1, False, 0, "inst0")[1]
        text = "[TIME:2026-12-14]\r\n[MODEL:KRX]\r\n[VER:1]\r\n[SN:SN-CAL-7]\r\n[TEMP:25.000000]\r\n" + "x" * 300
        self.assertEqual(core.device_write(link, 5000, 0, vxi11.OP_FLAG_END, b":CAL:RES\n")[0], 0)
        self.assertEqual(core.device_write(link, 5000, 0, vxi11.OP_FLAG_END, text.encode())[0], 0)
        calfile = self.path("run/media/mmcblk0p1/manufacturer/calfile.cal")
        wait_for("calfile.cal", lambda: os.path.exists(calfile))
        self.assertEqual(q("*OPC?"), "1")
        w(":CAL:CLE")
        wait_for("the cleared file", lambda: not os.path.exists(calfile))


class LoadsInOrder(Started):
    """Commands sent at once after a remote load, with no wait for it, take effect after it: a query
    answers what the file holds, a setting made at once stays, and "*OPC?" answers once the load is in
    place. A load that fails, or a store whose file cannot be written, changes nothing and queues its
    error before the next command runs, also the next one in its own message."""

    # Per kind of file: its mode, its store and load commands ("{}": the name), the query that shows what
    # it holds, and three settings: the one stored, the one in force when the load starts, the one sent at
    # once after the load.
    KINDS = (
        ("state", "SA", ':MMEM:STOR:STAT "{}"', ':MMEM:LOAD:STAT "{}"', ":FREQ:CENT?",
         (":FREQ:CENT 123 MHz;:FREQ:SPAN 7 MHz", ":FREQ:CENT 456 MHz", ":FREQ:CENT 200 MHz")),
        ("trace", "SA", ':MMEM:STOR:TRAC TRACE1,"{}"', ':MMEM:LOAD:TRAC TRACE1,"{}"', ":FREQ:CENT?",
         (":FREQ:CENT 124 MHz", ":FREQ:CENT 457 MHz", ":FREQ:CENT 201 MHz")),
        ("limit", "SA", ':MMEM:STOR:LIM LLINE1,"{}"', ':MMEM:LOAD:LIM LLINE1,"{}"', ":CALC:LLIN1:DATA?",
         (":CALC:LLIN1:DATA 1e8,-20,1,2e8,-30,1", ":CALC:LLIN1:DATA 3e8,-40,1", ":CALC:LLIN1:DATA 4e8,-50,1")),
        ("correction", "SA", ':MMEM:STOR:CORR 1,"{}"', ':MMEM:LOAD:CORR 1,"{}"', ":CORR:CSET1:DATA?",
         (":CORR:CSET1:DATA 1e8,-10,2e8,3.5", ":CORR:CSET1:DATA 3e8,1", ":CORR:CSET1:DATA 4e8,2")),
        ("scan table", "EMI", ':MMEM:STOR:SCAN "{}"', ':MMEM:LOAD:SCAN "{}"', ":FSC:SCAN1:STAR?",
         (":FSC:SCAN1:STAR 31 MHz", ":FSC:SCAN1:STAR 33 MHz", ":FSC:SCAN1:STAR 35 MHz")),
        ("signal list", "EMI", ':MMEM:STOR:SLIS "{}"', ':MMEM:LOAD:SLIS "{}"', ":FETC:FSC?",
         (":CALC:FSC:SLIS:APP:MET", ":CALC:FSC:SLIS:DEL:ALL", ":CALC:FSC:SLIS:DEL:ALL")),
    )

    def enter(self, mode):
        self.inst.write(":INSTrument " + mode)
        # The command after a mode change meets the new mode's objects.
        self.assertEqual(self.inst.query(":INSTrument?"), mode)

    @staticmethod
    def name(kind):
        return kind.replace(" ", "_") + ".file"

    def store_every_kind(self):
        """Stores each kind's file with its first setting; per kind, the answers of its query with the
        stored setting and with the one sent after the load."""
        shown = {}
        for kind, mode, store, _, query, (stored, _, after) in self.KINDS:
            self.enter(mode)
            if kind == "trace":  # a trace file holds a trace: the window has one once a sweep ended
                self.inst.write(":FORM ASCii")
                wait_for("a trace", lambda: self.inst.query(":TRAC1:DATA?").startswith("#"), timeout=120)
            self.inst.write(after)
            later = self.inst.query(query)
            self.inst.write(stored)
            held = self.inst.query(query)
            self.assertNotEqual(held, later, kind)
            self.inst.write(store.format(self.name(kind)))
            shown[kind] = held, later
        # Stores run one after the other: once the file of a last one is there, each before it is complete.
        self.inst.write(':MMEM:STOR:STAT "last.state"')
        wait_for("the stored files", lambda: os.path.exists(self.disk0("state", "last.state")), timeout=120)
        self.assertEqual(self.errors(), [])
        return shown

    def test_a_load_takes_effect_before_the_next_command(self):
        shown = self.store_every_kind()
        for kind, mode, _, load, query, (_, before, after) in self.KINDS:
            held, later = shown[kind]
            self.enter(mode)
            for case in ("query", "*OPC?", "setting"):
                with self.subTest(kind=kind, case=case):
                    self.inst.write(before)
                    self.assertNotEqual(self.inst.query(query), held)
                    self.inst.write(load.format(self.name(kind)))
                    if case == "query":
                        self.assertEqual(self.inst.query(query), held)
                    elif case == "setting":
                        self.inst.write(after)
                        # A load of a missing file: it starts once the load before it has ended.
                        self.inst.write(load.format("missing.file"))
                        self.assertEqual(self.inst.query(query), later)
                        self.assertEqual(self.errors(), [-256])
                    else:
                        self.assertEqual(self.inst.query("*OPC?"), "1")
                        self.assertEqual(self.inst.query(query), held)
                    self.assertEqual(self.errors(), [])
        self.enter("SA")

    # Per kind: content that its loader finds nothing usable in (a correction file without its switch row,
    # a scan table whose first range row is cut).
    DAMAGED = {
        "state": "not a state\n",
        "trace": "not a trace\n",
        "limit": "Limit\nKRX,1,SN\nActive,1\nTrace,1\nMargin Active,0\nMargin,0\nType,Upper\n",
        "correction": "Correction\nKRX,1,SN\nX Axis Units,Hz\nY Axis Units,dB\nDATA\n1e8,5\n",
        "scan table": "Scan Table\nEMI\nKRX,1,SN\nEnable,Start Freq,Stop Freq,RBW Auto,RBW,Scan Time Auto,"
                      "Scan Time,Scan Points,Atten,Preamp\n1,5000000.0,6000000\n",
        "signal list": "Signal Table\nno settings here\n",
    }
    FOLDERS = {"state": "state", "trace": "trace", "limit": "limit", "correction": "correction",
               "scan table": "scantable", "signal list": "signaltable"}

    def test_a_failed_load_changes_nothing(self):
        for kind, mode, _, load, query, (setting, _, _) in self.KINDS:
            self.enter(mode)
            self.inst.write(setting)
            before = self.inst.query(query)
            folder = self.disk0(self.FOLDERS[kind])
            os.makedirs(os.path.join(folder, "unreadable.file"), exist_ok=True)  # a folder in its place
            with open(os.path.join(folder, "damaged.file"), "w") as f:
                f.write(self.DAMAGED[kind])
            for name, error in (("missing.file", '-256,"File name not found"'),
                                ("damaged.file", '-250,"Mass storage error"'),
                                ("unreadable.file", '-250,"Mass storage error"')):
                with self.subTest(kind=kind, file=name):
                    self.inst.write(load.format(name))
                    self.assertEqual(self.inst.query("*OPC?"), "1")
                    self.assertEqual(self.inst.query(query), before)
                    self.assertEqual(self.inst.query("SYST:ERR?"), error)
                    self.assertEqual(self.errors(), [])
                with self.subTest(kind=kind, file=name, message="one"):
                    self.assertEqual(self.inst.query(load.format(name) + ";:SYST:ERR?"), error)
                    self.assertEqual(self.inst.query(query), before)
                    self.assertEqual(self.errors(), [])
        self.enter("SA")

    @contextlib.contextmanager
    def unwritable(self, folder, way):
        """The kind's folder, made so that no file can be written in it (for root neither): a plain file in
        its place, the folder mounted read-only, or a full disk mounted on it. The mounts are made only in
        the test's own mount namespace (tests/private_net.sh)."""
        os.makedirs(folder, exist_ok=True)
        if way == "a plain file":
            moved = folder + ".kept"
            os.rename(folder, moved)
            with open(folder, "w") as f:
                f.write("in the way\n")
            try:
                yield
            finally:
                os.remove(folder)
                os.rename(moved, folder)
            return
        if not os.environ.get("KRAX_NET", "").startswith("private"):
            self.skipTest("no mount namespace of the test's own")
        first = ["mount", "--bind", folder, folder] if way == "read-only" else \
            ["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder]
        if subprocess.run(first, stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no mounts here")
        try:
            if way == "read-only":
                subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True)
            else:
                fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT)
                try:
                    while True:
                        os.write(fd, bytes(4096))
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise
                finally:
                    os.close(fd)
            yield
        finally:
            subprocess.run(["umount", folder], check=True)

    def test_a_store_that_cannot_write_says_so(self):
        for kind, mode, store, _, query, (setting, _, _) in self.KINDS:
            self.enter(mode)
            self.inst.write(setting)
            before = self.inst.query(query)
            folder = self.disk0(self.FOLDERS[kind])
            for way in ("a plain file", "read-only", "full"):
                for message in ("own", "one"):
                    with self.subTest(kind=kind, folder=way, message=message), self.unwritable(folder, way):
                        command = store.format("unwritten.file")
                        if message == "one":
                            self.assertEqual(self.inst.query(command + ";:SYST:ERR?"), '-250,"Mass storage error"')
                        else:
                            self.inst.write(command)
                            self.assertEqual(self.errors(), [-250])
                        self.assertFalse(os.path.exists(os.path.join(folder, "unwritten.file")))
                        self.assertEqual(self.inst.query(query), before)
                        self.assertEqual(self.errors(), [])
            # A name that is there already is refused at once and the file kept.
            with self.subTest(kind=kind, name="there"):
                there = os.path.join(folder, "there.file")
                with open(there, "w") as f:
                    f.write("kept\n")
                self.assertEqual(self.inst.query(store.format("there.file") + ";:SYST:ERR?"),
                                 '-224,"Illegal parameter value"')
                self.assertEqual(read_text(there), "kept\n")
                self.assertEqual(self.errors(), [])
        self.enter("SA")

    def test_stores_that_cannot_write_beside_loads(self):
        """A store to a read-only card and one to a full card, one after the other in one message, while
        another client loads a state file and asks for the identity: each store is refused with -250 and
        leaves no file, and the other client is answered throughout."""
        self.enter("SA")
        # A limit line and a correction table to store, also in the state the other client loads.
        self.inst.write(":CALC:LLIN1:DATA 1e8,-20,1,2e8,-30,1;:CORR:CSET1:DATA 1e8,-10,2e8,3.5")
        self.assertEqual(self.inst.query(':MMEM:STOR:STAT "beside.state";*OPC?'), "1")
        self.assertEqual(self.errors(), [])
        other = self.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n", timeout=60000)
        self.addCleanup(other.close)
        read_only, full = self.disk0("correction"), self.disk0("limit")
        with self.unwritable(read_only, "read-only"), self.unwritable(full, "full"):
            answers = []

            def loads():
                for _ in range(3):
                    answers.append(other.query(':MMEM:LOAD:STAT "beside.state";*OPC?'))
                    answers.append(other.query("*IDN?"))

            beside = threading.Thread(target=loads)
            beside.start()
            reply = self.inst.query(':MMEM:STOR:CORR 1,"cut.file";:MMEM:STOR:LIM LLINE1,"cut.file";'
                                    ":SYST:ERR?;:SYST:ERR?")
            beside.join()
            self.assertEqual(reply, '-250,"Mass storage error";-250,"Mass storage error"')
            self.assertEqual(answers[0::2], ["1"] * 3)
            self.assertTrue(all(answers[1::2]), answers)
            self.assertFalse(os.path.exists(os.path.join(read_only, "cut.file")))
            self.assertFalse(os.path.exists(os.path.join(full, "cut.file")))
        self.assertEqual(self.errors(), [])


class StoredJpeg(unittest.TestCase):
    """The JPEG picture format, which only the settings window offers, stored before the start."""

    PIC_FMT_AT = 56 + 29  # the system block's picture format in the stored parameter block

    def test_jpeg_screen_and_its_format_name(self):
        first = remote.Krax()
        param = os.path.join(first.dir, "krax.param")
        wait_for("the stored parameter block", lambda: os.path.exists(param) and os.path.getsize(param) > 100)
        first.stop(keep=True)
        with open(param, "r+b") as f:
            f.seek(self.PIC_FMT_AT)
            f.write(bytes([2]))
        krax = remote.Krax(folder=first.dir)
        self.addCleanup(krax.stop)
        rm = pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        inst = rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n", timeout=60000)
        self.addCleanup(inst.close)
        self.assertEqual(inst.query("SYST:PIC:FORM?"), "PNG")
        block = inst.query_binary_values(":DISP:DATA?", datatype="s", container=bytes)
        self.assertTrue(block.startswith(b"\xff\xd8"))
        with Image.open(io.BytesIO(block)) as picture:
            self.assertEqual((picture.format, picture.size), ("JPEG", (1280, 800)))


class PanelLock(unittest.TestCase):
    """A front-panel stand-in and a USB host: who locks the panel and what frees it."""

    @classmethod
    def setUpClass(cls):
        cls.krax = remote.Krax({"target/usr/sbin/cfg_tmc.sh": "#!/bin/sh\nexit 0\n",
                                "target/dev/input/.event7.desc": "name: tca8418\nevbits: 03 00 00 00\n",
                                "target/dev/input/event7": ""})
        cls.usb = remote.UsbHost(cls.krax)
        event = os.path.join(cls.krax.dir, "target/dev/input/event7")
        wait_for("the program to take the panel", lambda: any(
            os.path.realpath(os.path.join("/proc/%d/fd" % cls.krax.proc.pid, fd)) == event
            for fd in os.listdir("/proc/%d/fd" % cls.krax.proc.pid)))

    @classmethod
    def tearDownClass(cls):
        cls.usb.close()
        cls.krax.stop()

    def lock_state(self, c):
        # The lock query itself takes no lock.
        return c.query("SYST:LOCK?\n").strip()

    def test_remote_command_locks_and_esc_frees(self):
        c = remote.Raw()
        self.addCleanup(c.close)
        c.query("SYST:LOCK OFF\n", wait=0.3)
        self.assertEqual(self.lock_state(c), "0")
        c.query("*CLS\n", wait=0.3)
        self.assertEqual(self.lock_state(c), "1")
        self.assertEqual(c.query("SYST:LOCK?;:KEY:LOCK?\n"), "1;" + "1" * 38 + "\r\n")
        event = os.path.join(self.krax.dir, "target/dev/input/event7")

        def esc_frees():
            # Press and release as two writes, as a panel reports them; again while the lock stays.
            for value in (1, 0):
                with open(event, "ab") as f:
                    f.write(struct.pack("llHHi", 0, 0, EV_KEY, KEY_ESC, value) +
                            struct.pack("llHHi", 0, 0, EV_SYN, 0, 0))
            return self.lock_state(c) == "0"
        wait_for("the panel freed by Esc", esc_frees)
        c.query("SYST:LOCK OFF;:KEY:FREQ:LOCK 1;:KEY:LEFT:LOCK 1\n", wait=0.3)
        locks = c.query("SYST:LOCK?;:KEY:LOCK?\n").strip().split(";")[1]
        self.assertEqual([i + 1 for i, x in enumerate(locks) if x == "1"], [4, 20, 22])
        self.assertEqual(c.query("SYST:LOCK?;:KEY:FREQ:LOCK?;:KEY:AMPT:LOCK?\n"), "1;1;0\r\n")
        c.query("SYST:LOCK OFF;:KEY:FREQ:LOCK 0;:KEY:LEFT:LOCK 0\n", wait=0.3)
        c.query("SYST:LOCK PART\n", wait=0.3)
        self.assertEqual(c.query("SYST:LOCK OFF;:SYST:ERR?\n"), '-224,"Illegal parameter value"\r\n')

    def usb_lock_state(self):
        # Over USB: a LAN query would make the LAN the last transport, and LAN locks never end by themselves.
        self.usb.write("SYST:LOCK?\n")
        reply = self.usb.request(64)
        return reply.data.decode().strip() if reply else ""

    def test_usb_locks_end_with_the_link_and_after_quiet(self):
        usb = self.usb
        usb.configure(True)
        usb.write("SYST:LOCK ON\n")
        self.assertEqual(self.usb_lock_state(), "1")
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:  # quiet passes do not end a lock taken with ON
            self.assertEqual(self.usb_lock_state(), "1")
            time.sleep(0.2)

        def unplugged_frees():
            usb.configure(False)
            time.sleep(0.05)
            usb.configure(True)
            return self.usb_lock_state() == "0"
        wait_for("the lock ended with the link", unplugged_frees, timeout=10)

        usb.write("SYST:LOCK 2\n")
        self.assertEqual(self.usb_lock_state(), "1")
        # Each message renews the wait: probes further apart than the release time see it end.
        def quiet_frees():
            time.sleep(0.3)
            return self.usb_lock_state() == "0"
        wait_for("the lock ended after the quiet passes", quiet_frees, timeout=10)

if __name__ == "__main__":
    remote.private_net(rpc=True)
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
