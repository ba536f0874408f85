#!/usr/bin/python3
"""A VISA client driving the analog demodulation mode of the built krax: the FM figures of a carrier with
5 kHz deviation at the centre frequency, and the RF spectrum as a block of 1001 pairs, over the raw
socket and VXI-11; at the mode's default settings, the carrier power and SINAD of a clean AM and FM
carrier; the scene changed while the mode runs, then the FM measurement set up for the new carrier: the
first read measures it.

Usage: test_ad_remote.py <path of krax>
"""
import json
import os
import sys
import time
import unittest

import pyvisa

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_krax_remote as remote  # noqa: E402
from test_sa_remote import INSTR, SOCKET, VisaCase, wait_for  # noqa: E402

CENTRE = 64e6
DEVIATION = 5e3


def block_pairs(raw):
    """The x,y pairs of a definite-length text block (its header checked against its length)."""
    assert raw.endswith(b"\r\n"), raw[-10:]
    raw = raw[:-2]
    assert raw[:1] == b"#", raw[:10]
    digits = int(raw[1:2])
    length = int(raw[2:2 + digits])
    text = raw[2 + digits:].decode("ascii")
    assert len(text) == length, (len(text), length)
    assert " " not in text
    values = [float(v) for v in text.split(",")]
    return list(zip(values[0::2], values[1::2]))


class AnalogDemodulation(VisaCase):
    files = {"target/sim/scene.json": json.dumps({"noise_dbm_hz": -150, "signals": [
        {"type": "fm", "freq": CENTRE, "level": -30, "mod_freq": 1e3, "deviation": DEVIATION}]})}

    def enter_fm(self, inst):
        inst.write(":INSTrument AD")
        # The AD headers answer once the mode's objects are built; before, they are undefined.
        wait_for("the AD objects", lambda: inst.query(":CONF?;:SYST:ERR?").split(";")[0] in ("AM", "FM"))
        inst.write(":CONF:FM")
        wait_for("the FM measurement", lambda: inst.query(":CONF?").strip() == "FM")
        inst.write(":FREQ:CENT %g" % CENTRE)
        self.assertAlmostEqual(float(inst.query(":FREQ:CENT?")), CENTRE, delta=1)

    def test_fm_figures_and_spectrum_block(self):
        for resource in (SOCKET, INSTR):
            with self.subTest(resource=resource):
                inst = self.open(resource)
                # The demodulation of a measurement takes long in a sanitizer build on a loaded machine.
                inst.timeout = remote.bound_ms(90000)
                inst.write("SYST:ERR")
                self.enter_fm(inst)

                def peak_deviation():
                    try:
                        text = inst.query(":READ:FM1?")
                    except pyvisa.errors.VisaIOError:
                        # The socket sends no answer that comes later than its reply wait (a measurement on
                        # a loaded machine): ask again.
                        if resource != SOCKET:
                            raise
                        return None
                    figures = [float(v) for v in text.split(",")]
                    self.assertEqual(len(figures), 15)
                    self.assertAlmostEqual(figures[0], CENTRE, delta=1)
                    return figures if abs(figures[7] - DEVIATION) < 0.01 * DEVIATION else None

                if resource == SOCKET:
                    inst.timeout = remote.bound_ms(10000)
                figures = wait_for("the positive peak deviation within 1 %", peak_deviation, timeout=120)
                inst.timeout = remote.bound_ms(90000)
                self.assertGreater(figures[7], 0)
                self.assertLess(figures[8], 0, "the negative peak")

                inst.write(":FETC:AM0?")
                pairs = block_pairs(inst.read_raw())
                self.assertEqual(len(pairs), 1001)
                span = float(inst.query(":FM:FREQ:SPAN?"))
                self.assertAlmostEqual(pairs[0][0], CENTRE - span / 2, delta=1)
                self.assertAlmostEqual(pairs[-1][0], CENTRE + span / 2, delta=1)
                peak = max(range(1001), key=lambda i: pairs[i][1])
                self.assertLess(abs(pairs[peak][0] - CENTRE), span / 10, "the carrier near the centre")
                self.no_error(inst)

                # Outside 0 .. 6 nothing is answered and -108 is recorded.
                inst.write(":FETC:FM7?;*OPC?")
                self.assertEqual(inst.read().strip(), "1")
                self.assertEqual(inst.query("SYST:ERR?").split(",")[0], "-200")
                self.assertEqual(inst.query("SYST:ERR?").split(",")[0], "-108")
                inst.write(":INSTrument SA")
                wait_for("the SA mode", lambda: inst.query(":INSTrument?").strip() == "SA")


AM_FREQ, FM_FREQ = 64e6, 96e6
LEVEL = -30.0


class CleanCarrierFigures(VisaCase):
    """What a new user reads first: the carrier power and SINAD of a clean carrier, at the defaults."""
    files = {"target/sim/scene.json": json.dumps({"noise_dbm_hz": -150, "signals": [
        {"type": "am", "freq": AM_FREQ, "level": LEVEL, "mod_freq": 1e3, "depth": 0.5},
        {"type": "fm", "freq": FM_FREQ, "level": LEVEL, "mod_freq": 1e3, "deviation": 2e3}]})}

    def test_am_and_fm_carrier_power_and_sinad(self):
        inst = self.open(SOCKET)
        inst.timeout = remote.bound_ms(10000)
        inst.write(":INSTrument AD")
        wait_for("the AD objects", lambda: inst.query(":CONF?;:SYST:ERR?").split(";")[0] in ("AM", "FM"))
        for kind, freq in (("AM", AM_FREQ), ("FM", FM_FREQ)):
            with self.subTest(kind=kind):
                inst.write(":CONF:%s" % kind)
                wait_for("the %s measurement" % kind, lambda: inst.query(":CONF?").strip() == kind)
                inst.write(":FREQ:CENT %g" % freq)
                self.assertAlmostEqual(float(inst.query(":FREQ:CENT?")), freq, delta=1)
                reads = []

                def figures():
                    try:
                        text = inst.query(":READ:%s?" % kind)
                    except pyvisa.errors.VisaIOError:
                        # An answer later than the socket's reply wait (a loaded machine): ask again.
                        return None
                    values = [float(v) for v in text.split(",")]
                    self.assertEqual(len(values), 15)
                    # The capture running when the centre moved still shows the other carrier (or none).
                    if not (abs(values[0] - freq) <= 1 and abs(values[3] - 1e3) <= 50):
                        return None
                    reads.append(values)
                    return len(reads) >= 4

                wait_for("four reads of the %s carrier" % kind, figures, timeout=120)
                reads = reads[1:]
                powers = [r[1] for r in reads]
                for r in reads:
                    self.assertAlmostEqual(r[1], LEVEL, delta=0.3, msg="carrier power %r" % powers)
                    self.assertGreaterEqual(r[4], 50, "SINAD")
                    self.assertLessEqual(r[5], 0.00316, "distortion")
                self.assertLessEqual(max(powers) - min(powers), 0.1, "steady from read to read: %r" % powers)
        self.no_error(inst)
        inst.write(":INSTrument SA")
        wait_for("the SA mode", lambda: inst.query(":INSTrument?").strip() == "SA")


def fm_carrier(freq, level, deviation):
    return json.dumps({"noise_dbm_hz": -170, "signals": [
        {"type": "fm", "freq": freq, "level": level, "mod_freq": 1e3, "deviation": deviation}]})


class SceneChangeInAd(VisaCase):
    """The mode opened (then, round by round, preset) on the scene before; a new FM carrier in the scene and
    the FM measurement set up for it (the centre 1.7 kHz under the carrier, averaging off, span and channel
    bandwidth): the first ":READ:FM1?" after the set-up measures that carrier, as every setting made before
    it is in place (the default 20 kHz channel passes none of these deviations)."""
    # Carrier frequency, level and deviation; a carrier at 143.2117 MHz first and between others. A setting
    # lost between two threads is a matter of how they take turns, so the set-up is made many times.
    ROUNDS = [(143.2117e6, -31.7, 23e3), (151.3217e6, -36.2, 17e3), (138.9017e6, -27.4, 29e3),
              (146.0017e6, -40.5, 21e3)] * 4

    def test_first_read_after_the_set_up_measures_the_new_carrier(self):
        # On one core the dispatch thread may run a command between any two steps of the GUI thread.
        self.krax.one_core()
        inst = self.open(SOCKET)
        inst.timeout = remote.bound_ms(10000)
        inst.write("SYST:ERR")
        inst.write(":INSTrument AD")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        for n, (freq, level, deviation) in enumerate(self.ROUNDS):
            with self.subTest(freq=freq, level=level, deviation=deviation):
                if n:
                    # The mode's preset: every round starts from the defaults, as the first from the opening.
                    inst.write(":INSTrument:DEFault")
                    self.assertEqual(inst.query("*OPC?").strip(), "1")
                self.krax.replace("target/sim/scene.json", fm_carrier(freq, level, deviation))
                centre = freq - 1.7e3
                inst.write(":CONF:FM")
                inst.write(":FREQ:CENT %.1f" % centre)
                inst.write(":FM:AVER OFF")
                inst.write(":FM:FREQ:SPAN 500kHz")
                inst.write(":FM:BAND:CHAN 200kHz")

                def read():
                    try:
                        return inst.query(":READ:FM1?")
                    except pyvisa.errors.VisaIOError:
                        # The socket sends no answer that comes later than its reply wait (a capture on a
                        # loaded machine): a read asked again also measures after the set-up.
                        return None

                figures = [float(v) for v in wait_for("an answer to the read", read, timeout=120).split(",")]
                self.assertEqual(len(figures), 15)
                self.assertAlmostEqual(figures[0], centre, delta=1)
                self.assertAlmostEqual(figures[1], level, delta=0.3, msg="carrier power: %r" % figures)
                self.assertAlmostEqual(figures[2], 1.7e3, delta=100, msg="carrier offset: %r" % figures)
                # Half the peak-to-peak deviation: the peaks themselves carry the carrier's offset.
                self.assertAlmostEqual(figures[9], deviation, delta=0.01 * deviation,
                                       msg="deviation: %r" % figures)
                self.assertEqual(figures[11:], [9.91e37] * 4, "averaging is off")
                self.assertAlmostEqual(float(inst.query(":FM:BAND:CHAN?")), 200e3, delta=1)
        self.no_error(inst)
        inst.write(":INSTrument SA")
        wait_for("the SA mode", lambda: inst.query(":INSTrument?").strip() == "SA")


class HeldRead(VisaCase):
    """AD held on an AM carrier, its depth changed: ":READ:AM1?" begins the single anew and reads the new
    depth; the mode stays in single."""

    @staticmethod
    def am(depth):
        return json.dumps({"noise_dbm_hz": -150, "signals": [
            {"type": "am", "freq": CENTRE, "level": -30, "mod_freq": 1e3, "depth": depth}]})

    files = {"target/sim/scene.json": am.__func__(0.5)}

    def test_read_while_held_measures_anew(self):
        inst = self.open(SOCKET)
        inst.timeout = remote.bound_ms(90000)
        inst.write("SYST:ERR")
        inst.write(":INSTrument AD")
        wait_for("the AD objects", lambda: inst.query(":CONF?;:SYST:ERR?").split(";")[0] in ("AM", "FM"))
        inst.write(":CONF:AM")
        inst.write(":FREQ:CENT %g" % CENTRE)
        inst.write(":INIT:CONT OFF")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        # The figures' Peak+ of the measured depth (the eighth).
        self.assertAlmostEqual(float(inst.query(":FETC:AM1?").split(",")[7]), 0.5, delta=0.02)
        self.krax.replace("target/sim/scene.json", self.am(0.3))
        figures = [float(v) for v in inst.query(":READ:AM1?").split(",")]
        self.assertAlmostEqual(figures[7], 0.3, delta=0.02, msg="the read measured before the scene: %r" % figures)
        self.assertEqual(inst.query(":INIT:CONT?").strip(), "0")
        self.no_error(inst)
        inst.write(":INSTrument SA")
        wait_for("the SA mode", lambda: inst.query(":INSTrument?").strip() == "SA")


if __name__ == "__main__":
    remote.private_net(rpc=True)
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
