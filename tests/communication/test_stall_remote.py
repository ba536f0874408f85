#!/usr/bin/python3
"""A single that can never end holds nobody for ever, and one that advances slowly is waited for whole: the
built krax over pyvisa-py on the raw socket, with a second client beside the first.

- SA, a video trigger level above every signal: client A's "*OPC?" for a single sweep is given up
  ("9.91e37", -200 queued) within the guard's bound (10 s beyond the sweep); client B's "*IDN?", sent while
  A waits, is answered once A is, and both are answered afterwards. A client that leaves while its "*OPC?"
  waits holds the next client no longer than that bound.
- SA channel power held with that trigger: a READ begins the single anew and is given up the same way;
  "*TRG;*WAI" holds the FETCh after it until the guard gives the wait up, then the FETCh runs (-200 queued).
- SA, a video trigger level the tone crosses, a single sweep averaged over 100 paced sweeps (20 s, longer
  than the guard's bound): every triggered sweep advances it, so A's "*OPC?" answers 1 and B is answered.

Usage: test_stall_remote.py <path of krax>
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

TONE, TONE_LEVEL = 100e6, -20
SCENE = json.dumps({"noise_dbm_hz": -160, "signals": [{"type": "cw", "freq": TONE, "level": TONE_LEVEL}]})
# The guard's own margin beyond the longest step of the measurement (s), which the instrument does not
# stretch; a client's time-out adds room for a loaded machine's answer on top of it.
GUARD_S = 10
ROOM_S = 20
AVERAGES, SWEEP_S = 100, 0.2


class SaTrigger(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.krax = remote.Krax({"target/sim/scene.json": SCENE})
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.krax.stop()

    def client(self, timeout_s):
        inst = self.rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n",
                                     timeout=remote.bound_ms(timeout_s * 1000))
        self.addCleanup(inst.close)
        return inst

    def set_up(self, inst, settings):
        self.assertEqual(inst.query(":INSTrument?").strip(), "SA")
        for setting in [":FREQ:CENT %g" % TONE, ":FREQ:SPAN 10 MHz", ":BAND 100 kHz"] + settings:
            inst.write(setting)
        self.assertEqual(errors(inst), [])

    def back_to_free_run(self, inst):
        """The trigger freed, the held single completes and the analyzer sweeps continuously again."""
        for setting in (":TRAC1:TYPE WRITe", ":TRIG:SOUR IMM", ":INIT:CONT ON"):
            inst.write(setting)
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        self.assertEqual(errors(inst), [])

    def test_a_trigger_that_never_comes_holds_nobody_for_ever(self):
        a = self.client(60)
        b = self.client(60)
        self.set_up(a, [":TRIG:SOUR VID", ":TRIG:VID:LEV 10"])
        bound_s = GUARD_S + float(a.query(":SWE:TIME?")) + ROOM_S
        a.timeout = b.timeout = remote.bound_ms(bound_s * 1000)

        a.write(":INIT:CONT OFF")
        a.write("*OPC?")
        b.write("*IDN?")
        self.assertEqual(a.read().strip(), "9.91e37")
        self.assertTrue(b.read().startswith("ORVELDYNE,"))
        self.assertEqual(errors(a), [-200])
        for inst in (a, b):
            self.assertTrue(inst.query("*IDN?").startswith("ORVELDYNE,"))

        # A leaves while its "*OPC?" waits: the next client is answered within the same bound.
        a.write("*OPC?")
        a.close()
        c = self.client(bound_s)
        self.assertTrue(c.query("*IDN?").startswith("ORVELDYNE,"))
        errors(c)
        self.back_to_free_run(c)

    def test_a_read_or_wai_on_a_single_that_never_ends_is_given_up(self):
        """Channel power held with the trigger above every signal: a READ begins the single anew, which never
        ends, and is given up ("9.91e37", -200) while B waits behind it; "*TRG;*WAI" holds the FETCh after
        it until the guard gives the wait up, then the FETCh runs and -200 is queued."""
        a = self.client(60)
        b = self.client(60)
        self.set_up(a, [":CONF:CHP", ":INIT:CONT ON"])
        wait_for("the tone's channel power",
                 lambda: abs(float(a.query(":READ:CHP?").split(",")[0]) - TONE_LEVEL) < 0.5)
        for setting in (":TRIG:SOUR VID", ":TRIG:VID:LEV 10", ":INIT:CONT OFF"):
            a.write(setting)
        bound_s = GUARD_S + float(a.query(":SWE:TIME?")) + ROOM_S
        a.timeout = b.timeout = remote.bound_ms(bound_s * 1000)

        a.write(":READ:CHP?")
        b.write("*IDN?")
        self.assertEqual(a.read().strip(), "9.91e37")
        self.assertTrue(b.read().startswith("ORVELDYNE,"))
        self.assertEqual(errors(a), [-200])

        a.write("*TRG;*WAI")
        a.write(":FETC:CHP?")
        b.write("*IDN?")
        self.assertEqual(len(a.read().split(",")), 2, "the FETCh after the wait given up")
        self.assertTrue(b.read().startswith("ORVELDYNE,"))
        self.assertEqual(errors(a), [-200])
        self.assertEqual(a.query(":INIT:CONT?").strip(), "0")
        a.write(":CONF:SAN")
        self.back_to_free_run(a)

    def test_triggered_sweeps_that_advance_slowly_are_waited_for_whole(self):
        a = self.client(120)
        b = self.client(120)
        self.set_up(a, [":TRIG:SOUR VID", ":TRIG:VID:LEV %g" % (TONE_LEVEL - 20), ":SWE:TIME %g" % SWEEP_S,
                        ":TRAC1:TYPE AVERage", ":AVER:COUN %d" % AVERAGES])
        a.write(":INIT:CONT OFF")
        a.write("*OPC?")
        b.write("*IDN?")
        self.assertEqual(a.read().strip(), "1")
        self.assertTrue(b.read().startswith("ORVELDYNE,"))
        self.assertEqual(errors(a), [])
        a.write(":FORM REAL32")
        trace = a.query_binary_values(":TRAC1:DATA?", datatype="f", is_big_endian=True)
        self.assertEqual(len(trace), 1001)
        self.assertLess(abs(max(trace) - TONE_LEVEL), 1, "the tone in the averaged sweep")
        self.back_to_free_run(a)


if __name__ == "__main__":
    remote.private_net()
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
