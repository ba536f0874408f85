#!/usr/bin/python3
"""A VISA client driving the EMI receiver of the built krax on a scene with one tone: the meter's level at
the tone, a single scan over one narrow range read back with ":FETCh:EMI1?", the deferred marker
measurement, and a change to SA and back, over the raw socket and VXI-11. On a scene of the 30-1000 MHz
band's calibration impulses repeated ten times slower, the meter's quasi-peak reads 14 dB under the
level of the tone the impulses stand for at their own rate.

Usage: test_emi_remote.py <path of krax>
"""
import json
import math
import os
import sys
import unittest

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_krax_remote as remote  # noqa: E402
from test_sa_remote import INSTR, SOCKET, VisaCase, wait_for  # noqa: E402

TONE = 100e6
LEVEL = -30.0
START, STOP, POINTS = 90e6, 110e6, 101
# A level in dBm read in the mode's default unit, dBuV at 50 ohm.
DBUV = 107.0


def numbers(text):
    return [float(v) for v in text.strip().split(",")]


def block_values(raw):
    """The values of a definite-length text block (its header checked against its length)."""
    assert raw.endswith(b"\r\n"), raw[-10:]
    raw = raw[:-2]
    assert raw[:1] == b"#", raw[:10]
    digits = int(raw[1:2])
    length = int(raw[2:2 + digits])
    text = raw[2 + digits:].decode("ascii")
    assert len(text) == length, (len(text), length)
    assert " " not in text
    return [float(v) for v in text.split(",")]


class EmiReceiver(VisaCase):
    files = {"target/sim/scene.json": json.dumps({"noise_dbm_hz": -120, "reference": False, "signals": [
        {"type": "cw", "freq": TONE, "level": LEVEL}]})}

    def enter_emi(self, inst):
        inst.write(":INSTrument EMI")
        # The EMI headers answer once the mode's objects are built; before, they are undefined.
        wait_for("the EMI objects", lambda: inst.query(":FSC:SCAN1:STAT?;:SYST:ERR?").split(";")[0] in ("0", "1"),
                 timeout=60)
        inst.write("SYST:ERR")

    def near_tone(self, level):
        return abs(level - LEVEL) < 1.0 or abs(level - (LEVEL + DBUV)) < 1.0

    def test_meter_scan_marker_and_mode_change(self):
        inst = self.open(SOCKET)
        # Scans and measurements take long in a sanitizer build on a loaded machine.
        inst.timeout = remote.bound_ms(90000)
        inst.write("SYST:ERR")
        self.enter_emi(inst)
        self.no_error(inst)

        # The scan's run state can be set but not asked: its query is refused with an error the client
        # reads in the same exchange, not left unanswered until the client's time-out; the units after it
        # run.
        self.assertEqual(inst.query(":INIT:CONT?;:SYST:ERR?"), '-113,"Undefined header"')
        self.assertEqual(inst.query(":INIT:CONT?;*IDN?"), inst.query("*IDN?"))
        self.assertEqual(inst.query("SYST:ERR?"), '-113,"Undefined header"')
        self.no_error(inst)

        # The meter at the tone: meter 1 on with the positive-peak detector, the others off.
        inst.write(":FREQ:CENT %g" % TONE)
        self.assertAlmostEqual(float(inst.query(":FREQ:CENT?")), TONE, delta=1)
        inst.write(":DISP:MET1 ON;:DISP:MET2 OFF;:DISP:MET3 OFF;:MET1:DET POS")
        self.assertEqual(inst.query(":MET1:DET?").strip(), "POSitive")

        def meter_level():
            levels = numbers(inst.query(":CALC:MET:POW?"))
            self.assertEqual(len(levels), 3)
            self.assertEqual(levels[1:], [9.91e37, 9.91e37])
            return levels if self.near_tone(levels[0]) else None

        levels = wait_for("the meter at the tone's level", meter_level, timeout=60)
        self.no_error(inst)

        # One range over the tone, a fixed scan time, one single scan.
        inst.write(":INITIATE2:CONT OFF")
        for r in range(2, 11):
            inst.write(":FSC:SCAN%d:STAT OFF" % r)
        inst.write(":FSC:SCAN1:STAT ON;:FSC:SCAN1:STAR %g;:FSC:SCAN1:STOP %g;:FSC:SCAN1:POINT %d" % (START, STOP, POINTS))
        inst.write(":FSC:SCAN1:TIME:AUTO OFF;:FSC:SCAN1:TIME 1")
        self.assertAlmostEqual(float(inst.query(":FSC:SCAN1:STAR?")), START, delta=1)
        self.assertAlmostEqual(float(inst.query(":FSC:SCAN1:STOP?")), STOP, delta=1)
        self.assertEqual(int(float(inst.query(":FSC:SCAN1:POINT?"))), POINTS)
        self.assertAlmostEqual(float(inst.query(":FSC:SCAN1:TIME?")), 1.0, delta=1e-6)
        self.no_error(inst)
        inst.write(":FORM ASCii")
        inst.write(":INIT:IMM")
        want = int(POINTS * (TONE - START) / (STOP - START))

        def scanned():
            inst.write(":FETC:EMI1?")
            values = block_values(inst.read_raw())
            self.assertEqual(len(values), POINTS)
            peak = max(range(POINTS), key=lambda i: values[i])
            return (peak, values) if abs(peak - want) <= 1 and self.near_tone(values[peak]) else None

        peak, values = wait_for("the scan's peak at the tone's point", scanned, timeout=120)
        self.no_error(inst)

        # The marker measurement: a marker at the tone, the measurement window on, the answer after the
        # engine measured there.
        inst.write(":CALC:FSC:MARK1:MAX")
        self.assertLessEqual(abs(float(inst.query(":CALC:MARK1:X?")) - TONE), (STOP - START) / (POINTS - 1) * 1.5)
        inst.write(":DISP:FSC:WIND:MAM ON")
        self.assertEqual(inst.query(":DISP:FSC:WIND:MAM?").strip(), "1")
        # Asked over VXI-11, which waits the client's time-out: the socket sends no answer that comes later
        # than its reply wait, as the engine's measurement may on a loaded machine.
        vxi = self.open(INSTR)
        vxi.timeout = remote.bound_ms(90000)
        measured = numbers(vxi.query(":CALC:FSC:MAR:FUNC:MAM?"))
        self.assertEqual(len(measured), 7)
        self.assertLessEqual(abs(measured[0] - TONE), (STOP - START) / (POINTS - 1) * 1.5)
        self.no_error(inst)

        # EMI -> SA -> EMI: each mode answers its own headers without error.
        inst.write(":INSTrument SA")
        wait_for("the SA mode", lambda: inst.query(":INSTrument?").strip() == "SA")
        wait_for("the SA objects", lambda: inst.query(":FREQ:SPAN?;:SYST:ERR?").split(";")[1].startswith("0,"))
        inst.write("SYST:ERR")
        self.enter_emi(inst)
        self.assertAlmostEqual(float(inst.query(":FSC:SCAN1:STAR?")), START, delta=1)
        self.no_error(inst)
        # The meter reads the window's result: "no result" (-200) until the rebuilt window has one.
        wait_for("the EMI window's meter levels",
                 lambda: inst.query(":CALC:MET:POW?;:SYST:ERR?").rsplit(";", 1)[-1].startswith("0,"), timeout=60)

        # The same meter reading over VXI-11.
        got = numbers(vxi.query(":CALC:MET:POW?"))
        self.assertEqual(len(got), 3)
        self.no_error(vxi)


# The 30-1000 MHz band's calibration impulses, 0.044 uVs (EMF), as a carrier pulse much shorter than the
# 120 kHz filter's response whose sqrt(2) x on-voltage x width is that area. Every 10 ms they stand for
# a 60 dBuV tone; every 100 ms the quasi-peak reads 14 +- 1.5 dB less (the CISPR pulse response).
IMPULSE_AREA, IMPULSE_WIDTH, IMPULSE_PERIOD = 0.044e-6, 50e-9, 0.1
IMPULSE_DBM = 10 * math.log10((IMPULSE_AREA / math.sqrt(2) / IMPULSE_WIDTH) ** 2 / 50) + 30
# Their peak through the filter: the area times the impulse bandwidth (1.0645 x 120 kHz), as an RMS
# reading, dBuV.
IMPULSE_PEAK_DBUV = 20 * math.log10(IMPULSE_AREA / math.sqrt(2) * 1.0645 * 120e3 / 1e-6)
IMPULSE_QP_DBUV, IMPULSE_QP_TOL = 60.0 - 14.0, 1.5


class EmiImpulses(VisaCase):
    files = {"target/sim/scene.json": json.dumps({"noise_dbm_hz": -150, "reference": False, "signals": [
        {"type": "pulse", "freq": TONE, "level": IMPULSE_DBM, "period": IMPULSE_PERIOD, "width": IMPULSE_WIDTH}]})}

    def test_meter_quasi_peak_weighs_sparse_impulses(self):
        inst = self.open(SOCKET)
        inst.timeout = remote.bound_ms(90000)
        inst.write("SYST:ERR")
        EmiReceiver.enter_emi(self, inst)
        inst.write(":FREQ:CENT %g" % TONE)
        inst.write(":DISP:MET1 ON;:DISP:MET2 ON;:DISP:MET3 OFF;:MET1:DET POS;:MET2:DET QPE")
        self.assertEqual(inst.query(":MET2:DET?").strip(), "QPEak")

        def dbuv(level):
            # The mode's default unit is dBuV; a reading in dBm is converted.
            return level if level > -20 else level + DBUV

        def both_levels():
            levels = numbers(inst.query(":CALC:MET:POW?"))
            self.assertEqual(len(levels), 3)
            peak, qp = dbuv(levels[0]), dbuv(levels[1])
            return (peak, qp) if abs(peak - IMPULSE_PEAK_DBUV) < 1.0 and abs(qp - IMPULSE_QP_DBUV) < 6 else None

        peak, qp = wait_for("the meters at the impulses", both_levels, timeout=60)
        self.assertLessEqual(abs(qp - IMPULSE_QP_DBUV), IMPULSE_QP_TOL, (peak, qp))
        self.no_error(inst)


if __name__ == "__main__":
    remote.private_net(rpc=True)
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
