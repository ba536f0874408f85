#!/usr/bin/python3
"""A script's single measurement in each mode of the built krax, over pyvisa-py on the raw socket: the
measurement started with ":INIT:CONT OFF" or "*TRG" (in EMI the single scan and the meter's single
measurement), then "*OPC?", which waits for it, then three more "*OPC?", which wait for nothing: the held
result stays the one the first waited for, read with the mode's result query or, where a mode has none
(RTSA, VSA), on the screen. With no measurement pending, in every mode, continuous or held, "*OPC?"
answers 1 and records no error.

A held measurement started again remotely is waited for the same way: in RTSA "*TRG" (the screen shows
the tone the scene gained meanwhile, at its level, not an empty chart, from the first picture asked after
the answer on), in SA and AD ":INITiate:CONTinuous OFF" sent again (a single of 20 averages begun anew,
every one of them taken from the new scene), in AD ":INITiate[:IMMediate]" and ":INITiate:RESTart", in EMI
":INITiate:IMMediate", ":INITiate:RESTart" and ":INITiate:FSCan:CLEar:IMMediate" over a long scan (30 MHz to
1 GHz in 10001 points). Before each the scene's level changes: the result read right after "*OPC?" shows the
new level, and stays unchanged for longer than another scan would take.

The program starts in RTSA (stored as the mode to open), which no remote command selects.
Usage: test_opc_remote.py <path of krax>
"""
import io
import json
import os
import sys
import time
import unittest

import pyvisa
from PIL import Image, ImageChops

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_krax_remote as remote  # noqa: E402
from test_sa_remote import SOCKET, errors, wait_for  # noqa: E402

# krax.param: the power-on choice (1: the last settings) and the stored mode (4: RTSA).
POWER_ON_OFFSET, MODE_OFFSET, RTSA = 56 + 30, 160, 4
# The mode window on the 1280 x 800 screen: left of the menu, above the status bar (whose clock moves).
WINDOW = (0, 0, 1024, 724)
AD_CENTRE = 64e6
AM_LEVEL = -30
# The tone the EMI scans read, dBm.
TONE, TONE_LEVEL = 100e6, -20
SCENE_FILE = "target/sim/scene.json"
# A tone in the middle of the real-time span of a fresh start (10 to 20 MHz).
RT_TONE = 15e6
# Trace 1 on the real-time chart of a fresh start: its colour; the reference level (0 dBm) at row 120 and
# 10 dB a division of 55.6 rows down to -100 dBm at row 676; the span's middle at column 538.
RT_TRACE_RGB = (255, 235, 59)
RT_REF_ROW, RT_ROWS_PER_DB, RT_MIDDLE = 120, 5.56, 538


def scene(am_level=AM_LEVEL, tone_level=TONE_LEVEL, depth=0.5, rt_level=None):
    signals = [{"type": "am", "freq": AD_CENTRE, "level": am_level, "mod_freq": 1e3, "depth": depth},
               {"type": "cw", "freq": TONE, "level": tone_level}]
    if rt_level is not None:
        signals.append({"type": "cw", "freq": RT_TONE, "level": rt_level})
    return json.dumps({"noise_dbm_hz": -150, "signals": signals})


SCENE = scene()
# The long EMI scan: longer than a second even on the instrument.
LONG_START, LONG_STOP, LONG_POINTS = 30e6, 1e9, 10001
# How long a held result is watched for a later one: longer than the long scan takes (unsanitized).
HELD_WATCH_S = 3
# A mode's objects and window are built by the GUI thread after the change: slow under a sanitizer on a
# loaded machine.
UP = 180


def start_in_rtsa():
    first = remote.Krax({"target/sim/scene.json": SCENE})
    first.stop(keep=True)
    with open(os.path.join(first.dir, "krax.param"), "r+b") as f:
        f.seek(POWER_ON_OFFSET)
        f.write(bytes([1]))
        f.seek(MODE_OFFSET)
        f.write(bytes([RTSA]))
    return remote.Krax(folder=first.dir)


class SingleMeasurementOpc(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.krax = start_in_rtsa()
        cls.rm = pyvisa.ResourceManager("@py")
        cls.inst = cls.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n",
                                        timeout=remote.bound_ms(90000))

    @classmethod
    def tearDownClass(cls):
        cls.inst.close()
        cls.rm.close()
        cls.krax.stop()

    # ---- what each mode holds ----

    def screen(self):
        data = self.inst.query_binary_values(":DISP:DATA?", datatype="B", container=bytes)
        return Image.open(io.BytesIO(data)).convert("RGB").crop(WINDOW)

    def settled_screen(self):
        """The mode window once two pictures a few refreshes apart agree: the read-outs follow a hand-over
        at the next refresh of the screen."""
        last = [self.screen()]

        def same():
            time.sleep(0.3)
            now = self.screen()
            agree = ImageChops.difference(now, last[0]).getbbox() is None
            last[0] = now
            return now if agree else None

        return wait_for("a settled screen", same, timeout=60)

    def first_capture_then_settled(self, measured):
        """settled_screen, once the first picture asked after the answer showed the measurement already."""
        def held():
            measured(self.screen())
            return self.settled_screen()
        return held

    def sa_trace(self):
        self.inst.write(":FORM REAL32")
        trace = self.inst.query_binary_values(":TRAC1:DATA?", datatype="f", is_big_endian=True)
        self.assertEqual(len(trace), 1001)
        return trace

    def am_figures(self):
        figures = [float(v) for v in self.inst.query(":FETC:AM?").split(",")]
        self.assertEqual(len(figures), 15)
        return figures

    def emi_trace(self):
        self.inst.write(":FORM ASCii")
        raw = self.inst.query(":FETC:EMI1?")
        self.assertEqual(raw[:1], "#", raw[:20])
        digits = int(raw[1:2])
        body = raw[2 + digits:]
        self.assertEqual(len(body), int(raw[2:2 + digits]))
        return [float(v) for v in body.split(",")]

    def meter_levels(self):
        return [float(v) for v in self.inst.query(":CALC:MET:POW?").split(",")]

    def rt_peak(self, screen):
        """The highest pixel of trace 1 on the real-time chart: (column, row), or None where none is drawn."""
        width, height = screen.size
        pixels = screen.load()
        for y in range(RT_REF_ROW, height):
            for x in range(width):
                if pixels[x, y] == RT_TRACE_RGB:
                    return x, y
        return None

    def same_screen(self, before, after):
        self.assertIsNone(ImageChops.difference(before, after).getbbox(), "the held result was replaced")

    def stays(self, first, held, compare):
        """The held result is read again and again for longer than another measurement would take: it
        stays first."""
        until = time.monotonic() + HELD_WATCH_S
        while time.monotonic() < until:
            compare(first, held())

    def tone_level(self, trace):
        """The long scan's level at the tone: the highest of the points around its frequency."""
        at = round((TONE - LONG_START) / (LONG_STOP - LONG_START) * (LONG_POINTS - 1))
        return max(trace[at - 3:at + 4])

    # ---- the table ----

    def enter(self, mode, up):
        self.inst.write(":INSTrument " + mode)
        self.assertEqual(self.inst.query("*OPC?").strip(), "1")
        wait_for("the %s objects" % mode, up, timeout=UP)

    def opc_at_once(self, where):
        """With nothing pending "*OPC?" answers 1 and records nothing."""
        for _ in range(3):
            self.assertEqual(self.inst.query("*OPC?").strip(), "1", where)
        self.assertEqual(errors(self.inst), [], where)

    def single(self, start, held, measured, compare, where):
        """start, then "*OPC?"; the result held then is measured and stays through three more "*OPC?"."""
        self.inst.write(start)
        self.assertEqual(self.inst.query("*OPC?").strip(), "1", where)
        first = held()
        measured(first)
        for n in range(3):
            self.assertEqual(self.inst.query("*OPC?").strip(), "1", (where, n))
        compare(first, held())
        self.assertEqual(errors(self.inst), [], where)

    def test_opc_waits_for_the_single_measurement_only(self):
        inst = self.inst
        inst.timeout = remote.bound_ms(90000)
        inst.write("*CLS")
        self.assertEqual(inst.query(":INSTrument?").strip(), "RTSA")

        def nothing(_):
            pass

        def sa_up():
            return inst.query(":SWE:POIN?;:SYST:ERR?").split(";")[0].strip() == "1001"

        def ad_up():
            return inst.query(":CONF?;:SYST:ERR?").split(";")[0].strip() in ("AM", "FM")

        def vsa_up():
            # VSA answers the common rows only: the centre is undefined once its objects are up.
            return inst.query(":FREQ:CENT?;:SYST:ERR?").split(";")[-1].startswith("-113")

        def sa_measured_at(level):
            def measured(trace):
                peak = max(range(len(trace)), key=lambda i: trace[i])
                self.assertLess(abs(trace[peak] - level), 1, "the tone at %g dBm read %g" % (level, trace[peak]))
            return measured

        def rt_tone_at(level):
            def measured(screen):
                peak = self.rt_peak(screen)
                self.assertIsNotNone(peak, "trace 1 drawn")
                self.assertLess(abs(peak[0] - RT_MIDDLE), 4, "the tone's column: %r" % (peak,))
                row = RT_REF_ROW - level * RT_ROWS_PER_DB
                self.assertLess(abs(peak[1] - row), RT_ROWS_PER_DB, "the tone at %g dBm: %r" % (level, peak))
            return measured

        def emi_up():
            return not inst.query(":FSC:SCAN1:STAR?;:SYST:ERR?").split(";")[-1].startswith("-113")

        def scan_measured(trace):
            # Every point of the scan: none is left at the no-level mark of a point not scanned yet.
            self.assertGreater(len(trace), 1)
            unscanned = sum(1 for v in trace if abs(v) > 1e37)
            self.assertEqual(unscanned, 0, "points of %d not scanned yet" % len(trace))

        def meter_measured(levels):
            self.assertLess(abs(levels[0]), 1e37, "the first meter's level: %r" % levels)

        def am_measured_at(level, depth=0.5):
            def measured(figures):
                self.assertAlmostEqual(figures[0], AD_CENTRE, delta=1)
                self.assertLess(abs(figures[1] - level), 1, "the carrier power of the complete average: %r" % figures)
                self.assertAlmostEqual(figures[7], depth, delta=0.02, msg="the average's Peak+: %r" % figures)
                # Averaging on: figures 8-11 are those of the average trace, 12-15 those of the max and min
                # holds. Held over one capture they would be the same; over the 20 they spread beyond it.
                self.assertGreater(figures[11], figures[7], "the max hold's peak over the average's: %r" % figures)
                self.assertLess(figures[12], figures[8], "the min hold's trough under the average's: %r" % figures)
            return measured

        def long_scan_measured_at(level):
            def measured(trace):
                scan_measured(trace)
                self.assertEqual(len(trace), LONG_POINTS)
                got = self.tone_level(trace)
                self.assertLess(abs(got - level), 1, "the tone at %g dBm read %g" % (level, got))
            return measured

        # One range: the long scan.
        long_scan = [":FSC:SCAN%d:STAT OFF" % r for r in range(2, 11)] + [
            ":FSC:SCAN1:STAT ON;:FSC:SCAN1:STAR %g;:FSC:SCAN1:STOP %g;:FSC:SCAN1:POINT %d"
            % (LONG_START, LONG_STOP, LONG_POINTS)]

        rows = [
            # mode, how to enter it, settings, the scene then, the single measurement, what it holds,
            # measured, compare
            ("RTSA", None, [], None, "*TRG", self.settled_screen, nothing, self.same_screen),
            # The held single asked for again begins anew: the tone that came since, not an empty chart, on the
            # first picture asked after the answer; four times, the tone's level moving.
            *[("RTSA", None, [], scene(rt_level=level), "*TRG", self.first_capture_then_settled(rt_tone_at(level)),
               rt_tone_at(level), self.same_screen) for level in (-30, -50, -30, -50)],
            ("SA", sa_up, [":FREQ:CENT 100 MHz", ":FREQ:SPAN 10 MHz", ":BAND 100 kHz", ":TRAC1:TYPE AVER",
                           ":AVER:COUN 20"], None, ":INIT:CONT OFF", self.sa_trace, sa_measured_at(TONE_LEVEL),
             self.assertEqual),
            # A single asked for again while one is held begins anew: its whole average is of the new scene.
            ("SA", None, [], scene(tone_level=TONE_LEVEL - 20), ":INIT:CONT OFF", self.sa_trace,
             sa_measured_at(TONE_LEVEL - 20), self.assertEqual),
            ("VSA", vsa_up, [], None, "*TRG", self.settled_screen, nothing, self.same_screen),
            ("AD", ad_up, [":CONF:AM", ":FREQ:CENT %g" % AD_CENTRE, ":AM:AVER ON", ":AM:AVER:COUN 20"], None,
             ":INIT:CONT OFF", self.am_figures, am_measured_at(AM_LEVEL), self.assertEqual),
            ("AD", None, [], scene(am_level=-27, depth=0.3), ":INIT:CONT OFF", self.am_figures,
             am_measured_at(-27, depth=0.3), self.assertEqual),
            # The held measurement measured anew, each time on a scene of another level.
            ("AD", None, [], scene(am_level=-24), ":INIT:IMM", self.am_figures, am_measured_at(-24), self.assertEqual),
            ("AD", None, [], scene(am_level=-33), ":INIT:RESTart", self.am_figures, am_measured_at(-33),
             self.assertEqual),
            # The scan (its single run ends in the meter), then the meter's single measurement.
            ("EMI", emi_up, [], scene(), ":INIT:CONT OFF", self.emi_trace, scan_measured, self.assertEqual),
            ("EMI", None, [], None, "*TRG", self.meter_levels, meter_measured, self.assertEqual),
            # The long scan started again, from the meter and from a held scan.
            ("EMI", None, long_scan, None, ":INIT:IMM", self.emi_trace, long_scan_measured_at(TONE_LEVEL),
             self.assertEqual),
            ("EMI", None, [], scene(tone_level=TONE_LEVEL - 6), ":INIT:RESTart", self.emi_trace,
             long_scan_measured_at(TONE_LEVEL - 6), self.assertEqual),
            ("EMI", None, [], scene(tone_level=TONE_LEVEL + 6), ":INIT:FSCan:CLEar:IMMediate", self.emi_trace,
             long_scan_measured_at(TONE_LEVEL + 6), self.assertEqual),
            ("EMI", None, [], scene(tone_level=TONE_LEVEL), ":INIT:IMM", self.emi_trace,
             long_scan_measured_at(TONE_LEVEL), self.assertEqual),
        ]
        # After the last row of a mode with a continuous measurement: continuous again.
        last = {row[0]: n for n, row in enumerate(rows)}
        for n, (mode, up, settings, text, start, held, measured, compare) in enumerate(rows):
            with self.subTest(mode=mode, start=start):
                if up:
                    self.enter(mode, up)
                for setting in settings:
                    inst.write(setting)
                if text:
                    self.krax.replace(SCENE_FILE, text)
                self.assertEqual(errors(inst), [], mode)
                self.opc_at_once(mode + ", running")
                self.single(start, held, measured, compare, mode)
                if start.startswith(":INIT:") and (start != ":INIT:CONT OFF" or not up):
                    # A held measurement started again is held until another is started, for longer than
                    # another would take: "*OPC?" waited for the whole of it.
                    self.stays(held(), held, compare)
                self.opc_at_once(mode + ", held")
                if mode in ("SA", "AD", "EMI") and n == last[mode]:
                    inst.write(":INIT:CONT ON")
                    self.opc_at_once(mode + ", running again")


if __name__ == "__main__":
    remote.private_net()
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
