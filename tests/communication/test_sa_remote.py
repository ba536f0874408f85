#!/usr/bin/python3
"""A VISA client driving the swept analyzer of the built krax: settings, trace data in binary and text,
markers, single sweeps with "*OPC?" and a channel-power reading, over the raw socket and VXI-11; and
scripts of the raw socket that send and close at once, or end their sending side and read (as nc -N does);
screen captures asked right after an answer.

Each start runs the program in its own temporary directory (the scene file sets the simulated input).
Usage: test_sa_remote.py <path of krax>
"""
import json
import math
import os
import socket
import sys
import time
import unittest

import pyvisa

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
import test_krax_remote as remote

SOCKET = "TCPIP::127.0.0.1::5025::SOCKET"
INSTR = "TCPIP::127.0.0.1::INSTR"
POINTS = 1001


def scene(level_dbm, freq=100e6):
    return json.dumps({"noise_dbm_hz": -160, "signals": [{"type": "cw", "freq": freq, "level": level_dbm}]})


def wait_for(what, probe, timeout=30.0):
    """Calls probe until it returns something true; fails the test with `what` after the time-out (seconds,
    stretched by the suite's scale)."""
    deadline = time.monotonic() + remote.bound(timeout)
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class VisaCase(unittest.TestCase):
    files = None

    @classmethod
    def setUpClass(cls):
        cls.krax = remote.krax_with_vxi11(cls.files)
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.krax.stop()

    def open(self, resource):
        # The whole CR LF: a binary block's reader takes exactly the terminator after the block.
        inst = self.rm.open_resource(resource, read_termination="\r\n", write_termination="\n",
                                     timeout=remote.bound_ms(20000))
        self.addCleanup(inst.close)
        return inst

    def no_error(self, inst):
        self.assertEqual(inst.query("SYST:ERR?").strip(), '0,"No error"')

    def trace_real32(self, inst):
        inst.write(":FORM REAL32")
        return inst.query_binary_values(":TRAC1:DATA?", datatype="f", is_big_endian=True)


class SweptAnalyzer(VisaCase):
    """The default scene: -20 dBm at 100 MHz."""

    def tone_seen(self, inst):
        values = self.trace_real32(inst)
        self.assertEqual(len(values), POINTS)
        peak = max(range(POINTS), key=lambda i: values[i])
        return values if peak == POINTS // 2 and abs(values[peak] + 20) < 0.5 else None

    def test_trace_markers_and_single_sweep(self):
        for resource in (SOCKET, INSTR):
            with self.subTest(resource=resource):
                inst = self.open(resource)
                inst.write("SYST:ERR")
                inst.write(":INIT:CONT ON")
                inst.write(":FREQ:CENT 100 MHz")
                inst.write(":FREQ:SPAN 10 MHz")
                inst.write(":BAND 100 kHz")
                self.assertAlmostEqual(float(inst.query(":FREQ:CENT?")), 100e6, delta=1)
                self.assertAlmostEqual(float(inst.query(":FREQ:SPAN?")), 10e6, delta=1)
                wait_for("the tone at the centre point", lambda: self.tone_seen(inst))

                # One sweep, then the analyzer holds: "*OPC?" answers once that sweep is published.
                inst.write(":INIT:CONT OFF")
                self.assertEqual(inst.query("*OPC?").strip(), "1")
                self.assertEqual(inst.query(":INIT:CONT?").strip(), "0")
                held = self.trace_real32(inst)
                self.assertEqual(max(range(POINTS), key=lambda i: held[i]), POINTS // 2)
                self.assertLess(abs(max(held) + 20), 0.5)
                self.assertEqual(self.trace_real32(inst), held)

                # The same trace as text: one block, no blanks, the values to six digits.
                inst.write(":FORM ASCii")
                inst.write(":TRAC1:DATA?")
                raw = inst.read_raw()
                self.assertTrue(raw.endswith(b"\r\n"))
                raw = raw[:-2]
                self.assertEqual(raw[:1], b"#")
                digits = int(raw[1:2])
                length = int(raw[2:2 + digits])
                text = raw[2 + digits:].decode("ascii")
                self.assertEqual(len(text), length)
                self.assertNotIn(" ", text)
                numbers = text.split(",")
                self.assertEqual(len(numbers), POINTS)
                for got, want in zip(numbers, held):
                    if not math.isfinite(want):  # a point with no power reading: its signed code
                        self.assertEqual(float(got), math.copysign(9.91e37, want))
                        continue
                    self.assertRegex(got, r"^-?\d\.\d{6}e[+-]\d\d$")
                    # Seven significant digits: the single-precision copy rounds in the eighth.
                    self.assertLessEqual(abs(float(got) - want), 1e-6 * abs(want), (got, want))

                inst.write(":CALC:MARK1:MAX")
                step = 10e6 / (POINTS - 1)
                self.assertLessEqual(abs(float(inst.query(":CALC:MARK1:X?")) - 100e6), step)
                # The search is complete before the next query: the level of the new place at once.
                self.assertLess(abs(float(inst.query(":CALC:MARK1:Y?")) + 20), 0.5)
                self.no_error(inst)

                # Continuous again: new sweeps replace the held trace.
                inst.write(":INIT:CONT ON")
                self.assertEqual(inst.query(":INIT:CONT?").strip(), "1")
                wait_for("a new sweep", lambda: self.trace_real32(inst) != held)
                inst.write(":FORM ASCii")
                self.no_error(inst)

    def test_format_names(self):
        inst = self.open(SOCKET)
        inst.write("SYST:ERR")
        for name, answer in (("REAL32", "REAL32"), ("REAL64", "REAL64"), ("ASCii", "ASC8")):
            inst.write(":FORM " + name)
            self.assertEqual(inst.query(":FORM?").strip(), answer, name)
        inst.write(":FORM REAL,32")
        self.assertEqual(inst.query("SYST:ERR?").strip(), '-224,"Illegal parameter value"')
        self.assertEqual(inst.query(":FORM?").strip(), "ASC8")


class SimulatedInstrument(VisaCase):
    """The default scene as the program starts with it: clean traces and sweeps paced by their time."""

    DETECTORS = ("SAMPle", "POSitive", "NEGative", "NORMal", "AVERage")

    def running(self, inst):
        """Sweeping: the tone of the default scene at the centre of a 10 MHz span."""
        inst.write("SYST:ERR")
        inst.write(":INIT:CONT ON;:FREQ:CENT 100 MHz;:FREQ:SPAN 10 MHz;:BAND 100 kHz")

        def tone():
            values = self.trace_real32(inst)
            return len(values) == POINTS and abs(values[POINTS // 2] + 20) < 0.5

        wait_for("the tone at the centre point", tone)

    def single(self, inst):
        """One whole sweep on the settings given (the analyzer holds afterwards), then its trace."""
        self.assertEqual(inst.query(":INIT:CONT OFF;*OPC?").strip(), "1")
        return self.trace_real32(inst)

    def not_finite(self, trace):
        return sum(1 for v in trace if not math.isfinite(v))

    def test_traces_of_40001_points_hold_only_finite_levels(self):
        inst = self.open(SOCKET)
        self.running(inst)
        inst.write(":FREQ:SPAN 20 MHz;:SWE:POIN 40001;:SWE:TIME 20 ms")
        self.assertEqual(int(inst.query(":SWE:POIN?")), 40001)
        for rbw in ("1 kHz", "3 MHz"):
            for det in self.DETECTORS:
                with self.subTest(rbw=rbw, detector=det):
                    inst.write(":BAND %s;:DET:TRAC1 %s" % (rbw, det))
                    self.single(inst)  # the sweep under way may have begun on the settings before
                    bad = [self.not_finite(self.single(inst)) for _ in range(6)]
                    self.assertEqual(bad, [0] * 6)

        # A scene without any noise or carrier reads the converter's least step everywhere, not "no power"
        # (200 sweeps of each case on the engine: tests/measure/sim/test_sa_engine.cpp).
        path = os.path.join(self.krax.dir, "target/sim/scene.json")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(json.dumps({"noise_dbm_hz": -250, "signals": []}))
        empty = wait_for("the empty scene", lambda: (lambda v: v if max(v) < -120 else None)(self.single(inst)))
        self.assertEqual(self.not_finite(empty), 0)
        # A scene the file cannot hold is refused with its line; the program goes on with the one before.
        with open(path, "w") as f:
            f.write('{"noise_dbm_hz": -160, "signals": [\n  {"type": "cw", "freq": 100e6, "level": 200}]}')
        log = os.path.join(self.krax.dir, "stderr.txt")

        def refused():
            still = self.single(inst)  # the file is looked at for each sweep
            with open(log, "rb") as f:
                return still if b'not used: line 2: "level"' in f.read() else None

        still = wait_for("the refusal", refused)
        self.assertEqual(self.not_finite(still), 0)
        self.assertLess(max(still), -120)
        os.remove(path)
        inst.write(":DET:TRAC1 POSitive;:SWE:POIN %d;:SWE:TIME:AUTO ON;:INIT:CONT ON" % POINTS)
        self.no_error(inst)

    def test_consecutive_single_sweeps_take_their_sweep_time(self):
        inst = self.open(SOCKET)
        self.running(inst)
        inst.write(":SWE:TIME 200 ms")
        self.assertEqual(float(inst.query(":SWE:TIME?")), 0.2)
        # The sweep under way ends first; from then on every single sweep starts when it is asked for.
        self.single(inst)
        for i in range(4):
            t0 = time.monotonic()
            self.assertEqual(inst.query(":INIT:CONT OFF;*OPC?").strip(), "1")
            self.assertGreaterEqual(time.monotonic() - t0, 0.2, i)
        inst.write(":INIT:CONT ON;:SWE:TIME:AUTO ON")
        self.no_error(inst)


def errors(inst):
    """Every error the instrument's list holds, oldest first; the list is empty afterwards."""
    newest_first = []
    while len(newest_first) < 200:
        number = int(inst.query("SYST:ERR?").split(",")[0])
        if number == 0:
            break
        newest_first.append(number)
    return newest_first[::-1]


class CompoundMessages(VisaCase):
    """Messages of several units, of several roots, good and bad, as a client writes them."""

    def exchange(self, inst, message, answers):
        """Sends one message; its answers split at ";" (none read when none is expected)."""
        if answers == 0:
            inst.write(message)
            return []
        return inst.query(message).split(";")

    def test_each_unit_answers_under_its_own_root(self):
        many = ";".join(["*OPC?;:BAND?;:INIT:CONT?;*ESE?;:UNIT:POW?;:XX"] * 5)  # 30 units
        self.assertLessEqual(len(many) + 1, 255)
        for resource in (SOCKET, INSTR):
            with self.subTest(resource=resource):
                inst = self.open(resource)
                inst.write("SYST:ERR")
                inst.write(":INIT:CONT ON;:FREQ:CENT 100 MHz;:FREQ:SPAN 10 MHz;:CALC:MARK1:X 101 MHz")
                idn = inst.query("*IDN?")
                centre = "1.000000e+08"
                cases = (
                    # message, the answers (None: any), the errors it records
                    (":FREQ:CENT?;*IDN?", [centre, idn], []),
                    ("*IDN?;:FREQ:CENT?", [idn, centre], []),
                    (":FREQ:CENT?;:INIT:CONT?", [centre, "1"], []),
                    ("FREQ:CENT?;SPAN?", [centre, "1.000000e+07"], []),
                    (":FREQ:CENT 100.6MHz;*OPC?", ["1"], []),
                    (":FREQ:CENT?;:FREQ:CENT 100MHz", ["1.006000e+08"], []),
                    (":BOGUS;*IDN?", [idn], [-113]),
                    ("*IDN?;*OPC?", [idn, "1"], []),
                    ("*OPC?;;:FREQ:CENT?", ["1", centre], []),
                    ("*OPC?;:;*;:FREQ:CENT?", ["1", centre], [-113, -113]),
                    (":" + "A" * 199 + "?;*OPC?", ["1"], [-113]),
                    (":FREQ:CENT? 5;*OPC?", ["1"], [-108]),
                    (":CALC:MARK99:X 100.2MHz", [], [-108]),
                    (":CALC:MARK99:Y?", [], [-108]),
                    (":TRAC:DATA? TRACE2", [], [-108]),
                    (many, ["1", None, "1", "0", "DBM"] * 5, [-113] * 5),
                )
                for message, answers, errs in cases:
                    got = [a.strip() for a in self.exchange(inst, message, len(answers))]
                    self.assertEqual(len(got), len(answers), (message[:40], got))
                    for g, want in zip(got, answers):
                        if want is not None:
                            self.assertEqual(g, want.strip(), message[:40])
                    self.assertEqual(errors(inst), errs, message[:40])
                # The refused marker number moved no marker; the connection answers as before.
                self.assertEqual(float(inst.query(":CALC:MARK1:X?")), 101e6)
                self.assertEqual(inst.query("*OPC?").strip(), "1")

    def test_single_sweep_started_in_the_message_answers_after_that_sweep(self):
        inst = self.open(SOCKET)
        inst.write("SYST:ERR")
        inst.write(":INIT:CONT ON;:FREQ:CENT 100 MHz;:FREQ:SPAN 10 MHz;:BAND 100 kHz")

        def tone_at(index):
            values = self.trace_real32(inst)
            peak = max(range(POINTS), key=lambda i: values[i])
            return values if peak == index and abs(values[peak] + 20) < 0.5 else None

        wait_for("the tone at the centre point", lambda: tone_at(POINTS // 2))
        # Moved by 3 MHz, one sweep, then held: the tone of the sweep that answered sits 300 points left.
        answer = inst.query(":FREQ:CENT 103 MHz;:INIT:CONT OFF;:FREQ:CENT?;*OPC?").split(";")
        self.assertEqual([a.strip() for a in answer], ["1.030000e+08", "1"])
        held = tone_at(200)
        self.assertIsNotNone(held, "the next trace read shows the sweep *OPC? waited for")
        self.assertEqual(self.trace_real32(inst), held)
        self.assertEqual(inst.query(":INIT:CONT OFF;*OPC?").strip(), "1")
        self.assertEqual(errors(inst), [])
        inst.write(":INIT:CONT ON;:FORM ASCii;:FREQ:CENT 100 MHz")


class SendAndClose(VisaCase):
    """Scripts of the raw socket that do not wait: every line they sent runs, and one that only ends its
    sending side still reads every answer before the instrument ends the connection."""

    def connect(self):
        s = socket.create_connection(("127.0.0.1", 5025), timeout=remote.bound(20))
        self.addCleanup(s.close)
        return s

    def half_close(self, text):
        """Sends text, ends the sending side and reads until the instrument ends the connection."""
        s = self.connect()
        s.sendall(text.encode())
        s.shutdown(socket.SHUT_WR)
        data = b""
        while True:
            got = s.recv(65536)
            if not got:
                return data.decode("ascii")
            data += got

    def test_settings_sent_and_the_connection_closed_at_once_all_run(self):
        inst = self.open(SOCKET)
        for centre, span in ((150e6, 20e6), (120e6, 5e6), (130e6, 8e6)):
            with self.connect() as s:
                s.sendall(b":FREQ:CENT %d\n:FREQ:SPAN %d\n" % (centre, span))
            wait_for("span %g" % span, lambda: float(inst.query(":FREQ:SPAN?")) == span)
            self.assertEqual(float(inst.query(":FREQ:CENT?")), centre)
        self.assertEqual(errors(inst), [])
        inst.write(":FREQ:CENT 100 MHz;:FREQ:SPAN 10 MHz")

    def test_a_client_that_ends_its_sending_side_reads_every_answer(self):
        inst = self.open(SOCKET)
        inst.write(":FREQ:CENT 100 MHz")
        idn = inst.query("*IDN?")
        self.assertEqual(self.half_close("*IDN?\n"), idn + "\r\n")
        answers = self.half_close("*IDN?\n:FREQ:CENT?\n").split("\r\n")
        self.assertEqual([a.strip() for a in answers], [idn, "1.000000e+08", ""])
        # A single sweep and the operation-complete query: answered once the sweep is published.
        self.assertEqual(self.half_close(":INIT:CONT OFF\n*OPC?\n"), "1\r\n")
        self.assertEqual(inst.query(":INIT:CONT?").strip(), "0")
        inst.write(":INIT:CONT ON")
        self.assertEqual(errors(inst), [])


class SingleSweepAtStart(unittest.TestCase):
    """A script that starts as soon as the program opens its port, while the analyzer's measurement is still
    being set up: its single sweep is still the one "*OPC?" waits for and the trace then holds."""

    def test_single_sweep_asked_for_at_once_is_awaited_and_held(self):
        krax = remote.Krax({"target/sim/scene.json": scene(-20)})
        self.addCleanup(krax.stop)
        rm = pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        inst = rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n",
                                timeout=remote.bound_ms(20000))
        self.addCleanup(inst.close)
        # Each its own message, as a script sends them. At 103 MHz the tone at 100 MHz sits at point 200.
        for command in (":FREQ:CENT 103 MHz", ":FREQ:SPAN 10 MHz", ":BAND 100 kHz", ":INIT:CONT OFF"):
            inst.write(command)
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        inst.write(":FORM REAL32")
        held = inst.query_binary_values(":TRAC1:DATA?", datatype="f", is_big_endian=True)
        self.assertEqual(len(held), POINTS)
        peak = max(range(POINTS), key=lambda i: held[i])
        self.assertEqual(peak, 200, "the trace after *OPC?: its peak at point %d, %.1f dBm" % (peak, held[peak]))
        self.assertLess(abs(held[peak] + 20), 0.5)
        self.assertEqual(inst.query(":INIT:CONT?").strip(), "0")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        self.assertEqual(inst.query_binary_values(":TRAC1:DATA?", datatype="f", is_big_endian=True), held)
        self.assertEqual(errors(inst), [])


def read_lines(inst, count):
    """The next count answers ("...\r\n" each), however the transport cuts them into reads."""
    data = b""
    while data.count(b"\r\n") < count:
        data += inst.read_raw()
    lines = data.decode("ascii").split("\r\n")
    assert lines[count:] == [""], lines
    return lines[:count]


class Markers(VisaCase):
    """Two tones in a 10 MHz span from 96 MHz: -20 dBm at 100 MHz (point 400), -35 dBm at 103 MHz (point 700)."""

    files = {"target/sim/scene.json": json.dumps({"noise_dbm_hz": -160, "signals": [
        {"type": "cw", "freq": 100e6, "level": -20}, {"type": "cw", "freq": 103e6, "level": -35}]})}
    STEP = 10e6 / (POINTS - 1)

    def tones(self, inst):
        """Both tones on screen, the couplings on, and a peak threshold that leaves the noise out."""
        for c in ("SYST:ERR", ":INIT:CONT ON", ":FREQ:CENT 101 MHz", ":FREQ:SPAN 10 MHz", ":BAND 100 kHz",
                  ":BAND:VID:AUTO ON", ":POW:ATT:AUTO ON", ":DISP:WIND:TRAC:Y:RLEV 0", ":SWE:TIME:AUTO ON",
                  ":CALC:MARK:PEAK:EXC:STAT ON", ":CALC:MARK:PEAK:THR -60"):
            inst.write(c)

        def seen():
            v = self.trace_real32(inst)
            return abs(v[400] + 20) < 0.5 and abs(v[700] + 35) < 0.5 and max(v) == v[400]

        wait_for("both tones", seen)

    def test_a_search_is_complete_before_the_next_query(self):
        for resource in (SOCKET, INSTR):
            with self.subTest(resource=resource):
                inst = self.open(resource)
                self.tones(inst)
                inst.write(":CALC:MARK1:MODE POS")
                for i in range(20):
                    # Moved off the tone, the marker reads the noise at once.
                    inst.write(":CALC:MARK1:X 97 MHz\n:CALC:MARK1:Y?")
                    self.assertLess(float(read_lines(inst, 1)[0]), -60, i)
                    inst.write(":CALC:MARK1:MAX\n:CALC:MARK1:X?\n:CALC:MARK1:Y?")
                    x, y = (float(v) for v in read_lines(inst, 2))
                    self.assertLessEqual(abs(x - 100e6), self.STEP, (i, x))
                    self.assertLess(abs(y + 20), 0.5, (i, y))
                # In one message: the next peak, then the marker read in the same message.
                inst.write(":CALC:MARK1:MAX:NEXT;:CALC:MARK1:X?;:CALC:MARK1:Y?")
                x, y = (float(v) for v in read_lines(inst, 1)[0].split(";"))
                self.assertLessEqual(abs(x - 103e6), self.STEP, x)
                self.assertLess(abs(y + 35), 0.5, y)
                self.no_error(inst)

    def test_searches_on_a_held_sweep_and_in_zero_span_answer_at_once(self):
        inst = self.open(SOCKET)
        self.tones(inst)
        inst.write(":INIT:CONT OFF")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        for request, freq, level in ((":CALC:MARK1:MAX", 100e6, -20), (":CALC:MARK1:MAX:RIGHt", 103e6, -35),
                                     (":CALC:MARK1:MAX:LEFT", 100e6, -20)):
            inst.write(request + "\n:CALC:MARK1:X?\n:CALC:MARK1:Y?")
            x, y = (float(v) for v in read_lines(inst, 2))
            self.assertLessEqual(abs(x - freq), self.STEP, request)
            self.assertLess(abs(y - level), 0.5, request)
        # Marker to centre uses the searched place.
        inst.write(":CALC:MARK1:MAX:NEXT\n:CALC:MARK1:CENT")
        self.assertLessEqual(abs(float(inst.query(":FREQ:CENT?")) - 103e6), self.STEP)
        # Zero span: the search runs on the time axis and the answers come, whatever the marker holds.
        inst.write(":INIT:CONT ON")
        inst.write(":FREQ:CENT 100 MHz")
        inst.write(":FREQ:SPAN 0")
        # Every point of a zero-span sweep reads the tone (the last 10 MHz sweep has it at one point only).
        wait_for("the tone in zero span", lambda: all(abs(v + 20) < 1 for v in self.trace_real32(inst)))
        inst.write(":CALC:MARK1:MAX\n:CALC:MARK1:X?\n:CALC:MARK1:Y?")
        x, y = (float(v) for v in read_lines(inst, 2))
        self.assertTrue(0 <= x <= float(inst.query(":SWE:TIME?")), x)
        self.assertLess(abs(y + 20), 1, y)
        self.no_error(inst)

    def test_two_markers_read_alternately_answer_their_tones(self):
        inst = self.open(SOCKET)
        self.tones(inst)
        for marker, freq in ((1, "100 MHz"), (2, "103 MHz")):
            inst.write(":CALC:MARK%d:MODE POS" % marker)
            inst.write(":CALC:MARK%d:X %s" % (marker, freq))
        answers = []
        for _ in range(60):
            answers.append((inst.query(":CALC:MARK1:Y?").strip(), inst.query(":CALC:MARK2:Y?").strip()))
        good = [a for a in answers if abs(float(a[0]) + 20) < 0.5 and abs(float(a[1]) + 35) < 0.5]
        self.assertEqual(len(good), 60, [a for a in answers if a not in good][:5])
        self.no_error(inst)

    def test_coupled_values_set_remotely_stay_and_sweep_time_answers_the_time_in_use(self):
        inst = self.open(SOCKET)
        self.tones(inst)
        # (commands, then each query with the answer it must give)
        cases = (
            ((":BAND:AUTO ON", ":BAND 100kHz", ":FREQ:SPAN 50MHz"), ((":BAND?", 100e3), (":BAND:AUTO?", 0))),
            ((":BAND:AUTO ON",), ((":BAND?", 300e3), (":BAND:AUTO?", 1))),
            ((":BAND:VID:AUTO ON", ":BAND:VID 10kHz", ":BAND 1MHz"), ((":BAND:VID?", 10e3), (":BAND:VID:AUTO?", 0))),
            ((":BWID:AUTO ON", ":BWID 30kHz", ":FREQ:SPAN 10MHz"), ((":BWID?", 30e3), (":BWID:AUTO?", 0))),
            ((":POW:ATT:AUTO ON", ":POW:ATT 20", ":DISP:WIND:TRAC:Y:RLEV -30"),
             ((":POW:ATT?", 20), (":POW:ATT:AUTO?", 0))),
            ((":SWE:TIME:AUTO ON", ":SWE:TIME 50ms"), ((":SWE:TIME?", 0.05), (":SWE:TIME:AUTO?", 0))),
            ((":CALC:MARK:PEAK:THR:STAT ON", ":CALC:MARK:PEAK:THR -90"),
             ((":CALC:MARK:PEAK:THR?", -90), (":CALC:MARK:PEAK:THR:STAT?", 0))),
            ((":CALC:MARK:PEAK:EXC:STAT ON", ":CALC:MARK:PEAK:EXC 12"),
             ((":CALC:MARK:PEAK:EXC?", 12), (":CALC:MARK:PEAK:EXC:STAT?", 0))),
        )
        for commands, queries in cases:
            for c in commands:
                inst.write(c)
            for query, want in queries:
                got = float(inst.query(query))
                self.assertAlmostEqual(got, want, delta=abs(want) * 1e-6, msg=(commands, query))
        # Automatic sweep time answers the time the engine uses (the screen's), not the manual 1 ms; taken
        # as the manual time, that time stays.
        inst.write(":SWE:TIME 1ms")
        inst.write(":SWE:TIME:AUTO ON")

        def automatic():
            first, second = float(inst.query(":SWE:TIME?")), float(inst.query(":SWE:TIME?"))
            return first if first == second and abs(first - 1e-3) > 1e-9 else None

        in_use = wait_for("the automatic sweep time", automatic)
        self.assertGreater(in_use, 0)
        inst.write(":SWE:TIME:AUTO OFF")
        self.assertEqual(float(inst.query(":SWE:TIME?")), in_use)
        self.no_error(inst)


class SearchAfterSpanChange(VisaCase):
    """A search asked for right after the span changed (from the start on, when no sweep is whole yet)
    answers the tone's position and the trace's level there, never a level still to come."""

    files = {"target/sim/scene.json": scene(-20)}

    def test_position_and_level_of_a_search_come_from_one_trace(self):
        inst = self.open(INSTR)
        inst.write(":FREQ:CENT 100 MHz")
        for i, span in enumerate(("5MHz", "10MHz", "2MHz", "20MHz") * 3):
            with self.subTest(i=i, span=span):
                inst.write(":FREQ:SPAN " + span)
                inst.write(":CALC:MARK1:MAX")
                x = float(inst.query(":CALC:MARK1:X?"))
                y = float(inst.query(":CALC:MARK1:Y?"))
                self.assertLessEqual(abs(x - 100e6), float(span[:-3]) * 1e6 / (POINTS - 1))
                self.assertLess(abs(y + 20), 0.5)
        self.no_error(inst)


class ChannelPower(VisaCase):
    files = {"target/sim/scene.json": scene(-30)}

    def test_read_channel_power_of_a_tone(self):
        inst = self.open(SOCKET)
        inst.write("SYST:ERR")
        inst.write(":FREQ:CENT 100 MHz")
        inst.write(":CONF:CHP")

        def reading():
            answer = inst.query(":READ:CHP?").strip()
            power = float(answer.split(",")[0])
            return answer if abs(power + 30) < 0.5 else None

        wait_for("-30 dBm of channel power", reading)
        self.no_error(inst)

    def power(self, answer):
        return float(answer.split(",")[0])

    def test_read_and_wai_in_single_mode_measure_after_they_are_sent(self):
        """Held on a tone, the scene changed: a READ begins the single anew and reads the new level (the
        instrument stays in single mode, holding it); "*TRG;*WAI" holds the FETCh that follows it, in the
        same message or the next, until the triggered sweep is published."""
        # The class's scene and continuous sweeps again afterwards.
        self.addCleanup(self.krax.replace, "target/sim/scene.json", self.files["target/sim/scene.json"])
        self.addCleanup(lambda: self.open(SOCKET).write(":INIT:CONT ON"))
        for resource in (SOCKET, INSTR):
            with self.subTest(resource=resource):
                self.krax.replace("target/sim/scene.json", scene(-20))
                inst = self.open(resource)
                inst.write("SYST:ERR")
                inst.write(":FREQ:CENT 100 MHz")
                inst.write(":CONF:CHP")
                inst.write(":INIT:CONT ON")
                wait_for("-20 dBm of channel power", lambda: abs(self.power(inst.query(":READ:CHP?")) + 20) < 0.5)
                inst.write(":INIT:CONT OFF")
                self.assertEqual(inst.query("*OPC?").strip(), "1")
                self.assertLess(abs(self.power(inst.query(":FETC:CHP?")) + 20), 0.5)
                level = -20
                for step in ("READ", "one message", "two messages"):
                    level = -30 if level != -30 else -40
                    self.krax.replace("target/sim/scene.json", scene(level))
                    if step == "READ":
                        answer = inst.query(":READ:CHP?")
                    elif step == "one message":
                        answer = inst.query("*TRG;*WAI;:FETC:CHP?")
                    else:
                        inst.write("*TRG;*WAI")
                        answer = inst.query(":FETC:CHP?")
                    self.assertLess(abs(self.power(answer) - level), 0.5, (step, answer))
                    self.assertEqual(inst.query(":INIT:CONT?").strip(), "0", step)
                    self.assertEqual(inst.query(":FETC:CHP?"), answer, "the result held after " + step)
                self.no_error(inst)

        # Two clients' READs while held, over the socket and VXI-11: both are answered from a single begun
        # after they were sent.
        a, b = self.open(SOCKET), self.open(INSTR)
        self.krax.replace("target/sim/scene.json", scene(-50))
        a.write(":READ:CHP?")
        b.write(":READ:CHP?")
        for inst in (a, b):
            answer = inst.read()
            self.assertLess(abs(self.power(answer) + 50), 0.5, answer)
        for inst in (a, b):
            self.no_error(inst)


class SpectrumMonitorPicture(VisaCase):
    """The spectrum monitor on the screen the browser front end receives (JPEG pictures on port 9002)."""

    files = {"target/sim/scene.json": scene(-30, 1e9)}

    # The palette of the waterfall: blue (lowest level) through cyan, green, yellow and red to magenta.
    @staticmethod
    def palette():
        out = []
        for i in range(300):
            s, t = i // 60, (i % 60) * 255 // 60
            out.append([(0, t, 255), (0, 255, 255 - t), (t, 255, 0), (255, 255 - t, 0), (255, 0, t)][min(s, 4)])
        return out

    def nearest(self, px):
        return min(range(300), key=lambda i: sum((a - b) ** 2 for a, b in zip(self.pal[i], px)))

    def picture(self):
        import asyncio
        import io

        from PIL import Image

        async def go():
            ws = await remote.web_login(9002)
            try:
                await ws.send(json.dumps({"req_type": "pic", "mobile": False}))
                return await asyncio.wait_for(ws.recv(), remote.bound(10))
            finally:
                await ws.close()

        data = asyncio.run(go())
        self.assertIsInstance(data, bytes)
        img = Image.open(io.BytesIO(data)).convert("RGB")
        self.assertEqual(img.size, (1280, 800))
        return img

    def waterfall(self, img):
        """The waterfall's bottom row and its x range: the colour bar is found as a run of 20 magenta
        pixels whose column turns blue 299 rows lower; the waterfall is the run of palette colours that
        starts right of the bar (beyond the indicator's track) on the bottom row."""
        px = img.load()
        dist = lambda p, q: sum((a - b) ** 2 for a, b in zip(p, q))
        pal = self.pal[::3]
        in_palette = lambda p: min(dist(p, c) for c in pal) < 50 ** 2
        for y in range(100, 800 - 300):
            run = 0
            for x in range(0, 1280):
                run = run + 1 if dist(px[x, y], (255, 0, 250)) < 50 ** 2 else 0
                # JPEG blurs the bar's first and last rows into their neighbours: the blue is looked
                # for a few rows above the bar's end, and the rows read lie just above the newest.
                if run < 18 or dist(px[x - 9, y + 296], (0, 0, 255)) >= 50 ** 2:
                    continue
                bottom = y + 294
                xs = x + 40
                x0 = x1 = xs
                while x0 - 1 > x and in_palette(px[x0 - 1, bottom]):
                    x0 -= 1
                while x1 + 1 < 1280 and in_palette(px[x1 + 1, bottom]):
                    x1 += 1
                return bottom, x0, x1
        return None

    def test_waterfall_shows_the_tone_at_its_share_of_the_span(self):
        self.pal = self.palette()
        inst = self.open(SOCKET)
        inst.write(":CONFigure:SPECtrogram")
        inst.write(":FREQ:STAR 500 MHz")
        inst.write(":FREQ:STOP 1.5 GHz")
        inst.write(":SWE:POIN 1001")
        self.assertEqual(float(inst.query(":FREQ:STAR?")), 500e6)

        # The rows drawn before the new span took effect scroll out as new sweeps come: the picture is taken
        # again until its newest rows show the tone where the new span puts it (the last one read is told
        # on a time-out).
        seen = {}

        def tone_in_place():
            img = self.picture()
            found = self.waterfall(img)
            if not found:
                return None
            bottom, x0, x1 = found
            # A picture taken while the newest row is still partly drawn shows a shorter one.
            if x1 - x0 + 1 <= 500:
                return None
            px = img.load()
            # The bottom rows hold sweeps: no black left in them.
            if any(px[x, bottom - r] == (0, 0, 0) or sum(px[x, bottom - r]) < 60
                   for r in range(3) for x in range(x0, x1 + 1, 7)):
                return None
            level = {x: self.nearest(px[x, bottom]) for x in range(x0, x1 + 1)}
            top = max(level.values())
            hot = [x for x in level if level[x] == top]
            hottest = (hot[0] + hot[-1]) / 2
            seen.update(hottest=hottest, x0=x0, x1=x1)
            if abs(hottest - (x0 + (x1 - x0 + 1) * 0.5)) > 2:
                return None
            return level, top, x0, x1

        try:
            level, top, x0, x1 = wait_for("the tone in the middle of the waterfall's newest rows", tone_in_place,
                                          timeout=60)
        except AssertionError as e:
            raise AssertionError("%s (last read: %s)" % (e, seen)) from None
        width = x1 - x0 + 1
        noise = x0 + width // 5
        self.assertGreater(top, level[noise] + 60)
        self.no_error(inst)


class CaptureAfterTheAnswer(VisaCase):
    """A screen capture asked right after "*OPC?" answered a single sweep shows that sweep: the trace's peak
    stands in the column of the tone the answered sweep measured, on ":DISPlay:DATA?" (BMP) and on the
    websocket's picture (JPEG), each the first capture asked after the answer, while the tone moves between
    two columns."""

    files = {"target/sim/scene.json": scene(-20, 100e6)}
    START, STOP = 96e6, 106e6
    TONES = (100e6, 102e6)
    TRACE, GRID = (255, 235, 59), (117, 117, 117)

    def bmp(self, inst):
        import io

        from PIL import Image
        data = inst.query_binary_values(":DISP:DATA?", datatype="B", container=bytes)
        img = Image.open(io.BytesIO(data))
        self.assertEqual((img.format, img.size), ("BMP", (1280, 800)))
        return img.convert("RGB")

    def plot(self, img):
        """The chart's plot: its outer grid lines x1, x2, y1, y2. The top line is the longest straight run of
        the grid colour on the screen; the outer vertical lines run down from its ends."""
        px = img.load()
        width, height = img.size
        longest, x1, y1 = 0, 0, 0
        for y in range(height):
            run = 0
            for x in range(width):
                run = run + 1 if px[x, y] == self.GRID else 0
                if run > longest:
                    longest, x1, y1 = run, x - run + 1, y
        self.assertGreater(longest, width // 2, "no chart grid on the screen")
        y2 = y1
        while y2 + 1 < height and px[x1, y2 + 1] in (self.GRID, self.TRACE):
            y2 += 1
        return x1, x1 + longest - 1, y1, y2

    def peak_column(self, img, lossy):
        """The middle of trace 1's pixels on the highest row of the plot that holds any; None when none. A
        JPEG's colours are near the trace's: yellow, not the grey of the grid."""
        def yellow(p):
            if not lossy:
                return p == self.TRACE
            r, g, b = p
            return r > 128 and g > 112 and b < 0.6 * min(r, g)
        px = img.load()
        x1, x2, y1, y2 = self.area
        for y in range(y1 + 1, y2):
            cols = [x for x in range(x1 + 1, x2) if yellow(px[x, y])]
            if cols:
                return (cols[0] + cols[-1]) / 2
        return None

    def column_of(self, freq):
        x1, x2 = self.area[:2]
        return x1 + (freq - self.START) / (self.STOP - self.START) * (x2 - x1)

    def test_a_capture_asked_right_after_the_answer_shows_the_answered_sweep(self):
        import asyncio
        import io

        from PIL import Image

        inst = self.open(SOCKET)
        inst.write(":FREQ:STAR %g;:FREQ:STOP %g" % (self.START, self.STOP))
        inst.write(":INIT:CONT OFF")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        self.assertEqual(float(inst.query(":FREQ:STAR?")), self.START)
        self.area = self.plot(self.bmp(inst))

        async def picture(ws):
            await ws.send(json.dumps({"req_type": "pic", "mobile": False}))
            data = await asyncio.wait_for(ws.recv(), remote.bound(10))
            self.assertIsInstance(data, bytes)
            img = Image.open(io.BytesIO(data))
            self.assertEqual((img.format, img.size), ("JPEG", (1280, 800)))
            return img.convert("RGB")

        async def go():
            ws = await remote.web_login(9002)
            try:
                # Six captures over SCPI, then four websocket pictures; the tone moves before each.
                for n, web in enumerate([False] * 6 + [True] * 4):
                    tone = self.TONES[(n + 1) % 2]
                    with self.subTest(capture=n, web=web, tone=tone):
                        self.krax.replace("target/sim/scene.json", scene(-20, tone))
                        self.assertEqual(inst.query("*TRG;*OPC?").strip(), "1")
                        img = await picture(ws) if web else self.bmp(inst)
                        # The sweep the answer was for, still held: the tone it measured.
                        trace = self.trace_real32(inst)
                        self.assertEqual(len(trace), POINTS)
                        peak = max(range(POINTS), key=lambda i: trace[i])
                        measured = self.START + peak * (self.STOP - self.START) / (POINTS - 1)
                        self.assertLess(abs(measured - tone), 50e3, "the answered sweep's tone")
                        got = self.peak_column(img, web)
                        self.assertIsNotNone(got, "trace 1 drawn in the capture")
                        self.assertLess(abs(got - self.column_of(measured)), 3,
                                        "the captured peak's column %r, the answered sweep's %r"
                                        % (got, self.column_of(measured)))
            finally:
                await ws.close()

        asyncio.run(go())
        self.no_error(inst)


if __name__ == "__main__":
    remote.private_net(rpc=True)
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
