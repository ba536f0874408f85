#!/usr/bin/python3
"""Measurements that run far longer than any fixed wait of the built krax, over pyvisa-py on the raw socket:
"*OPC?" and the READ queries answer when the measurement they wait for is published, however long it runs,
and a client that gives up on its answer and asks again meets the same measurement, not a new one.

- AD, AM with 200 averages (each single takes many seconds): ":INIT:CONT OFF" then "*OPC?" answers "1"
  once the average is complete and the figures read next are the average's; a client that gives up on
  "*OPC?" after a moment and asks again gets "1" for both once the average is complete, with no error;
  ":READ:AM1?" while measuring continuously answers with the figures of a new complete average.
- SA, a single sweep averaged over 100 paced sweeps: "*OPC?" answers once the average is complete.
- EMI, a single scan of 10001 points with a dwell of 0.1 s a point: "*OPC?" answers once it is complete.

Usage: test_long_measure_remote.py <path of krax>
"""
import os
import sys
import time
import unittest

import pyvisa

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_krax_remote as remote  # noqa: E402
from test_opc_remote import AD_CENTRE, AM_LEVEL, LONG_POINTS, LONG_START, LONG_STOP, SCENE, TONE, TONE_LEVEL  # noqa: E402
from test_sa_remote import SOCKET, errors, wait_for  # noqa: E402

# A mode's objects and window are built by the GUI thread after the change: slow under a sanitizer on a
# loaded machine.
UP = 180
# The longest a measurement here may take: 200 AD captures or 100 paced sweeps under a sanitizer on a loaded
# machine. A client waits this long; the instrument itself sets no bound of its own.
LONG = 900000
AD_AVERAGES = 200
# A client's own time-out that ends before any average of 200 captures can (they come at most one per
# 20 ms).
GIVE_UP_MS = 2000


class LongMeasurements(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.krax = remote.Krax({"target/sim/scene.json": SCENE})
        cls.rm = pyvisa.ResourceManager("@py")
        cls.inst = cls.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n", timeout=LONG)

    @classmethod
    def tearDownClass(cls):
        cls.inst.close()
        cls.rm.close()
        cls.krax.stop()

    def enter(self, mode, up):
        self.inst.write(":INSTrument " + mode)
        self.assertEqual(self.inst.query("*OPC?").strip(), "1")
        wait_for("the %s objects" % mode, up, timeout=UP)

    def am_figures(self):
        figures = [float(v) for v in self.inst.query(":FETC:AM?").split(",")]
        self.assertEqual(len(figures), 15)
        return figures

    def assert_average(self, figures):
        """The carrier power of a complete average at the scene's level; over many captures the holds
        spread beyond the average's peak and trough."""
        self.assertAlmostEqual(figures[0], AD_CENTRE, delta=1)
        self.assertLess(abs(figures[1] - AM_LEVEL), 1, "the carrier power of the average: %r" % figures)
        self.assertGreater(figures[11], figures[7], "the max hold's peak over the average's: %r" % figures)
        self.assertLess(figures[12], figures[8], "the min hold's trough under the average's: %r" % figures)

    def test_ad_average_of_200_captures(self):
        inst = self.inst
        self.enter("AD", lambda: inst.query(":CONF?;:SYST:ERR?").split(";")[0].strip() in ("AM", "FM"))
        for setting in (":CONF:AM", ":FREQ:CENT %g" % AD_CENTRE, ":AM:AVER ON", ":AM:AVER:COUN %d" % AD_AVERAGES):
            inst.write(setting)
        self.assertEqual(inst.query(":AM:AVER:COUN?").strip(), str(AD_AVERAGES))
        self.assertEqual(errors(inst), [])

        with self.subTest("the single average, waited for"):
            inst.write(":INIT:CONT OFF")
            self.assertEqual(inst.query("*OPC?").strip(), "1")
            self.assert_average(self.am_figures())
            self.assertEqual(errors(inst), [])

        with self.subTest("a client that gives up and asks again"):
            inst.write(":INIT:IMM")
            inst.timeout = GIVE_UP_MS
            with self.assertRaises(pyvisa.errors.VisaIOError):
                inst.query("*OPC?")
            inst.timeout = LONG
            inst.write("*OPC?")
            # The first query's answer comes once the average is complete, then the second's: the second
            # joined the measurement and started none.
            self.assertEqual(inst.read().strip(), "1")
            self.assertEqual(inst.read().strip(), "1")
            self.assert_average(self.am_figures())
            self.assertEqual(errors(inst), [])

        with self.subTest("READ while measuring continuously"):
            inst.write(":INIT:CONT ON")
            self.assertEqual(inst.query("*OPC?").strip(), "1")
            # The figures of a new complete average (the READ restarts it).
            figures = [float(v) for v in inst.query(":READ:AM1?").split(",")]
            self.assertEqual(len(figures), 15)
            self.assert_average(figures)
            self.assertEqual(errors(inst), [])

    def test_sa_single_sweep_averaged_over_100_sweeps(self):
        inst = self.inst
        self.enter("SA", lambda: inst.query(":SWE:POIN?;:SYST:ERR?").split(";")[0].strip() == "1001")
        for setting in (":FREQ:CENT 100 MHz", ":FREQ:SPAN 10 MHz", ":BAND 100 kHz", ":SWE:TIME 0.2",
                        ":TRAC1:TYPE AVERage", ":AVER:COUN 100"):
            inst.write(setting)
        self.assertEqual(errors(inst), [])
        inst.write(":INIT:CONT OFF")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        inst.write(":FORM REAL32")
        trace = inst.query_binary_values(":TRAC1:DATA?", datatype="f", is_big_endian=True)
        self.assertEqual(len(trace), 1001)
        peak = max(range(len(trace)), key=lambda i: trace[i])
        self.assertLess(abs(trace[peak] + 20), 1, "the tone in the averaged sweep")
        self.assertEqual(errors(inst), [])
        for setting in (":TRAC1:TYPE WRITe", ":INIT:CONT ON"):
            inst.write(setting)
        self.assertEqual(inst.query("*OPC?").strip(), "1")

    def test_emi_scan_with_a_long_dwell(self):
        inst = self.inst
        self.enter("EMI", lambda: not inst.query(":FSC:SCAN1:STAR?;:SYST:ERR?").split(";")[-1].startswith("-113"))
        dwell = 0.1
        for setting in [":FSC:SCAN%d:STAT OFF" % r for r in range(2, 11)] + [
                ":FSC:SCAN1:STAT ON;:FSC:SCAN1:STAR %g;:FSC:SCAN1:STOP %g;:FSC:SCAN1:POINT %d"
                % (LONG_START, LONG_STOP, LONG_POINTS), ":FSC:SCAN1:TIME %g" % (dwell * LONG_POINTS)]:
            inst.write(setting)
        self.assertEqual(errors(inst), [])
        # Single scans: this starts one.
        inst.write(":INIT:CONT OFF")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        inst.write(":FORM ASCii")
        raw = inst.query(":FETC:EMI1?")
        self.assertEqual(raw[:1], "#", raw[:20])
        digits = int(raw[1:2])
        trace = [float(v) for v in raw[2 + digits:].split(",")]
        self.assertEqual(len(trace), LONG_POINTS)
        self.assertEqual(sum(1 for v in trace if abs(v) > 1e37), 0, "points not scanned yet")
        at = round((TONE - LONG_START) / (LONG_STOP - LONG_START) * (LONG_POINTS - 1))
        self.assertLess(abs(max(trace[at - 3:at + 4]) - TONE_LEVEL), 1, "the tone in the scan")
        self.assertEqual(errors(inst), [])


if __name__ == "__main__":
    remote.private_net()
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
