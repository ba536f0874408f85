#!/usr/bin/python3
"""A script's single measurement after a mode round trip, over pyvisa-py on the raw socket, in every mode
with remote commands (SA, AD, the EMI scan and the EMI meter): the mode measures the scene, is left for
another mode and entered again with ":INSTrument" (also while it measures, and through several modes in
a row without waiting), the scene's level changes, and the next single measurement reads the new level,
with no error queued. RTSA and VSA have no remote commands: the desktop tests cover their round trips.

Usage: test_round_trip_remote.py <path of krax>
"""
import json
import os
import sys
import unittest

import pyvisa

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_krax_remote as remote  # noqa: E402
from test_sa_remote import SOCKET, errors, wait_for  # noqa: E402

TONE = 50e6
AM_CENTRE = 64e6
LOW, HIGH = -40.0, -30.0
# A mode's objects and window are built by the GUI thread after the change: slow under a sanitizer on a
# loaded machine.
UP = 180


def scene(level):
    return json.dumps({"noise_dbm_hz": -150, "reference": False, "signals": [
        {"type": "cw", "freq": TONE, "level": level},
        {"type": "am", "freq": AM_CENTRE, "level": level, "mod_freq": 1e3, "depth": 0.5}]})


def block(text):
    """The values of a definite-length text block, its header checked against its length."""
    assert text[:1] == "#", text[:20]
    digits = int(text[1:2])
    body = text[2 + digits:]
    assert len(body) == int(text[2:2 + digits]), text[:20]
    return [float(v) for v in body.split(",")]


class RoundTrip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.level = LOW
        cls.krax = remote.Krax({"target/sim/scene.json": scene(cls.level)})
        cls.rm = pyvisa.ResourceManager("@py")
        cls.inst = cls.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n",
                                        timeout=remote.bound_ms(90000))

    @classmethod
    def tearDownClass(cls):
        cls.inst.close()
        cls.rm.close()
        cls.krax.stop()

    # ---- modes ----

    def up(self, mode):
        """True once the mode's own headers answer (its objects are built)."""
        probe = {
            "SA": lambda: self.inst.query(":SWE:POIN?;:SYST:ERR?").split(";")[-1].startswith("0,"),
            "AD": lambda: self.inst.query(":CONF?;:SYST:ERR?").split(";")[0].strip() in ("AM", "FM"),
            "EMI": lambda: self.inst.query(":FSC:SCAN1:STAR?;:SYST:ERR?").split(";")[-1].startswith("0,"),
            # VSA answers the common rows only: the centre is undefined once its objects are up.
            "VSA": lambda: self.inst.query(":FREQ:CENT?;:SYST:ERR?").split(";")[-1].startswith("-113"),
        }[mode]
        return self.inst.query(":INSTrument?").strip() == mode and probe()

    def enter(self, mode):
        self.inst.write(":INSTrument " + mode)
        wait_for("the %s objects" % mode, lambda: self.up(mode), timeout=UP)

    # ---- single measurements: each returns the level at the scene's signal ----

    def sa_single(self):
        inst = self.inst
        inst.write(":FREQ:CENT %g;:FREQ:SPAN 10 MHz;:BAND 100 kHz" % TONE)
        # Single sweeps (":INIT:CONT OFF" starts one), then one more, waited for.
        inst.write(":INIT:CONT OFF")
        inst.write("*TRG")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        inst.write(":FORM REAL32")
        trace = inst.query_binary_values(":TRAC1:DATA?", datatype="f", is_big_endian=True)
        return max(trace)

    def ad_single(self):
        inst = self.inst
        inst.write(":CONF:AM")
        inst.write(":FREQ:CENT %g;:AM:AVER OFF" % AM_CENTRE)
        inst.write(":INIT:CONT OFF")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        figures = [float(v) for v in inst.query(":FETC:AM?").split(",")]
        self.assertAlmostEqual(figures[0], AM_CENTRE, delta=1)
        return figures[1]  # the carrier power

    def emi_scan_single(self):
        inst = self.inst
        inst.write(":INITiate2:CONT OFF")
        for r in range(2, 11):
            inst.write(":FSC:SCAN%d:STAT OFF" % r)
        inst.write(":FSC:SCAN1:STAT ON;:FSC:SCAN1:STAR 45 MHz;:FSC:SCAN1:STOP 55 MHz;:FSC:SCAN1:POINT 201")
        inst.write(":FORM ASCii")
        inst.write(":INIT:IMM")
        self.assertEqual(inst.query("*OPC?").strip(), "1")

        # "*OPC?" answered once the scan was published: the trace read now is that scan.
        values = block(inst.query(":FETC:EMI1?"))
        self.assertEqual(len(values), 201)
        return max(values)

    def emi_meter_single(self):
        inst = self.inst
        inst.write(":FREQ:CENT %g" % TONE)
        inst.write(":DISP:MET1 ON;:DISP:MET2 OFF;:DISP:MET3 OFF;:MET1:DET POS")
        # In meter mode "*TRG" makes one meter measurement.
        inst.write("*TRG")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        return float(inst.query(":CALC:MET:POW?").split(",")[0])

    # ---- ways of leaving ----

    def start_running(self, mode, single):
        """Starts the mode measuring (continuous, or a long scan), so that the change comes meanwhile."""
        if mode == "EMI" and single == self.emi_scan_single:
            self.inst.write(":FSC:SCAN1:TIME:AUTO OFF;:FSC:SCAN1:TIME 3")
            self.inst.write(":INIT:IMM")
        elif mode == "EMI":
            self.inst.write(":INITiate1:CONT ON")
        else:
            self.inst.write(":INIT:CONT ON")

    def change_scene(self):
        self.__class__.level = HIGH if self.level == LOW else LOW
        self.krax.replace("target/sim/scene.json", scene(self.level))

    def test_the_single_measurement_after_a_round_trip_reads_the_scene(self):
        inst = self.inst
        inst.write("*CLS")
        rows = [
            # mode, its single measurement, the modes passed through, leave while it measures
            ("SA", self.sa_single, ["AD"], False),
            ("SA", self.sa_single, ["EMI"], True),
            ("AD", self.ad_single, ["SA", "VSA"], True),
            ("EMI", self.emi_scan_single, ["SA"], False),
            ("EMI", self.emi_scan_single, ["AD"], False),
            ("EMI", self.emi_scan_single, ["SA", "AD", "VSA"], True),
            ("EMI", self.emi_meter_single, ["SA"], True),
        ]
        for mode, single, through, running in rows:
            with self.subTest(mode=mode, single=single.__name__, through=through, running=running):
                self.enter(mode)
                first = single()
                self.assertLess(abs(first - self.level), 1, "before the round trip")
                if running:
                    self.start_running(mode, single)
                if running and len(through) > 1:
                    # One change after the other without waiting for any, then back.
                    for other in through:
                        inst.write(":INSTrument " + other)
                    self.enter(mode)
                else:
                    for other in through:
                        self.enter(other)
                    self.enter(mode)
                self.change_scene()
                got = single()
                self.assertLess(abs(got - self.level), 1, "after the round trip: %r before, %r now" % (first, got))
                self.assertEqual(errors(inst), [])


if __name__ == "__main__":
    remote.private_net()
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
