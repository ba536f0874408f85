#!/usr/bin/python3
"""A VISA client changing the simulated scene of the built krax while a mode runs, one row per mode that
answers its results remotely (SA, EMI, AD): the mode opened (then preset), the scene changed and the mode
set up, it reads the carrier at its centre; it follows the scene when the carrier's level changes, follows a setting
(the centre moved onto another carrier), and, when the scene file is replaced by one that does not parse,
keeps measuring the last good scene (the centre moved back reads the carrier there) and logs the refused
file.

Usage: test_scene_remote.py <path of krax>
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
import test_emi_remote as emi  # noqa: E402
from test_sa_remote import SOCKET, VisaCase, wait_for  # noqa: E402

SCENE = "target/sim/scene.json"
F0, F1 = 100e6, 105e6
# The carrier's level in each round of the set-up, dBm.
ROUNDS = [-30.0, -34.5, -28.0, -37.5, -31.0, -35.5, -29.0, -33.0]


def carriers(*pairs):
    """FM carriers of a narrow deviation (frequency, level): the same scene serves every mode's reading."""
    return json.dumps({"noise_dbm_hz": -150, "reference": False, "signals": [
        {"type": "fm", "freq": f, "level": level, "mod_freq": 1e3, "deviation": 5e3} for f, level in pairs]})


class SceneWhileRunning(VisaCase):
    files = {SCENE: carriers((F0, -30.0))}

    def ask(self, inst, text):
        """The answer, or None when the socket sent none within its reply wait (a measurement on a loaded
        machine): the caller asks again."""
        try:
            return inst.query(text)
        except pyvisa.errors.VisaIOError:
            return None

    # ---- each mode: how it is entered, how it is set up, and the level it reads at its centre (dBm) ----

    def enter_sa(self, inst):
        inst.write(":INSTrument SA")
        wait_for("the SA objects", lambda: inst.query(":FREQ:SPAN?;:SYST:ERR?").split(";")[1].startswith("0,"),
                 timeout=60)

    def set_up_sa(self, inst):
        inst.write(":INIT:CONT ON")
        inst.write(":FREQ:SPAN 20 MHz")
        inst.write(":BAND 100 kHz")

    def read_sa(self, inst):
        try:
            values = self.trace_real32(inst)
        except pyvisa.errors.VisaIOError:
            return None
        return values[len(values) // 2]

    def enter_emi(self, inst):
        emi.EmiReceiver.enter_emi(self, inst)

    def set_up_emi(self, inst):
        inst.write(":DISP:MET1 ON;:DISP:MET2 OFF;:DISP:MET3 OFF")
        inst.write(":MET1:DET POS")

    def read_emi(self, inst):
        text = self.ask(inst, ":CALC:MET:POW?")
        if text is None or not text.strip():
            return None
        level = float(text.split(",")[0])
        # The mode's default unit is dBuV; a reading in dBm is taken as it is.
        return level - emi.DBUV if level > -20 else level

    def enter_ad(self, inst):
        inst.write(":INSTrument AD")
        wait_for("the AD objects", lambda: inst.query(":CONF?;:SYST:ERR?").split(";")[0] in ("AM", "FM"),
                 timeout=60)

    def set_up_ad(self, inst):
        inst.write(":CONF:FM")
        inst.write(":FM:AVER OFF")
        inst.write(":FM:FREQ:SPAN 500kHz")
        inst.write(":FM:BAND:CHAN 200kHz")

    def read_ad(self, inst):
        text = self.ask(inst, ":READ:FM1?")
        return None if text is None else float(text.split(",")[1])

    def test_each_mode_follows_the_scene_and_its_settings_and_outlives_a_bad_scene(self):
        # A thread may then run between any two steps of another, as on a board.
        self.krax.one_core()
        inst = self.open(SOCKET)
        inst.timeout = remote.bound_ms(10000)
        inst.write("SYST:ERR")
        rows = [("SA", self.enter_sa, self.set_up_sa, self.read_sa, 0.5),
                ("EMI", self.enter_emi, self.set_up_emi, self.read_emi, 1.0),
                ("AD", self.enter_ad, self.set_up_ad, self.read_ad, 0.3)]
        for mode, enter, set_up, read, tol in rows:
            with self.subTest(mode=mode):

                def reads(level):
                    def probe():
                        got = read(inst)
                        return got is not None and abs(got - level) <= tol
                    return probe

                enter(inst)
                # Round by round from the mode's preset: a new carrier in the scene, then the set-up. A setting
                # lost between two threads is a matter of how they take turns, so this is done many times; a
                # lost one leaves the mode at its preset, where it never reads the carrier.
                for level in ROUNDS:
                    inst.write(":INSTrument:DEFault")
                    self.assertEqual(inst.query("*OPC?").strip(), "1")
                    self.krax.replace(SCENE, carriers((F0, level)))
                    set_up(inst)
                    inst.write(":FREQ:CENT %g" % F0)
                    wait_for("%s: the carrier of %g dBm at the centre" % (mode, level), reads(level), timeout=60)
                # The carrier's level changes, a second carrier appears.
                self.krax.replace(SCENE, carriers((F0, -42.0), (F1, -25.0)))
                wait_for("%s: the carrier's new level" % mode, reads(-42.0), timeout=60)
                inst.write(":FREQ:CENT %g" % F1)
                wait_for("%s: the carrier at the new centre" % mode, reads(-25.0), timeout=60)

                # A scene file that does not parse: refused and logged, the last good scene stays and the mode
                # keeps measuring it.
                refused = self.refusals()
                self.krax.replace(SCENE, '{"signals": [{"type": "fm", "freq": ')
                inst.write(":FREQ:CENT %g" % F0)
                wait_for("%s: the last good scene's carrier at the centre moved back" % mode, reads(-42.0),
                         timeout=60)
                self.assertGreater(self.refusals(), refused)
                self.no_error(inst)
        inst.write(":INSTrument SA")
        wait_for("the SA mode", lambda: inst.query(":INSTrument?").strip() == "SA")

    def refusals(self):
        """How many times the program's log says a scene file was not used."""
        with open(os.path.join(self.krax.dir, "stderr.txt"), errors="replace") as f:
            return f.read().count("not used")


if __name__ == "__main__":
    remote.private_net(rpc=True)
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
