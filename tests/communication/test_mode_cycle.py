#!/usr/bin/python3
"""A client cycling the modes of the built krax (SA, EMI, AD, VSA and the preset of the open mode) while it
writes settings and reads results in each: every mode answers from its own record and its own window, the
other modes' headers stay undefined, and the program ends without a sanitizer report.

Usage: test_mode_cycle.py <path of krax>
"""
import json
import math
import os
import signal
import subprocess
import sys
import unittest

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_krax_remote as remote  # noqa: E402
from test_sa_remote import INSTR, SOCKET, VisaCase, wait_for  # noqa: E402

ROUNDS = 3
# A mode's objects and window are built by the GUI thread after the change: slow under a sanitizer on a
# loaded machine.
UP = 180
UNDEFINED = -113


def block(text):
    """The values of a definite-length text block, its header checked against its length."""
    assert text[:1] == "#", text[:20]
    digits = int(text[1:2])
    length = int(text[2:2 + digits])
    body = text[2 + digits:]
    assert len(body) == length, (len(body), length)
    assert " " not in body
    return [float(v) for v in body.split(",")]


class ModeCycle(VisaCase):
    files = {"target/sim/scene.json": json.dumps({"noise_dbm_hz": -120, "signals": [
        {"type": "cw", "freq": 100e6, "level": -30}]})}

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.krax.stop()

    def ask(self, query):
        """(answer or None, error code) of one query: the error list cleared before, read after it."""
        self.inst.write(":SYST:ERR;" + query + ";:SYST:ERR?")
        raw = self.inst.read_raw().decode("latin-1")
        self.assertTrue(raw.endswith("\r\n"), raw[-20:])
        raw = raw[:-2]
        answer, _, error = raw.rpartition(";")
        return (answer if answer else None), int(error.split(",")[0])

    def value(self, query):
        answer, error = self.ask(query)
        self.assertEqual(error, 0, query)
        self.assertIsNotNone(answer, query)
        return answer.strip()

    def number(self, query):
        return float(self.value(query))

    def undefined(self, *queries):
        for query in queries:
            self.assertEqual(self.ask(query), (None, UNDEFINED), query)

    def set_and_read(self, header, value):
        self.inst.write("%s %.9g" % (header, value))
        self.assertAlmostEqual(self.number(header + "?"), value, delta=1)

    def enter(self, mode, up):
        """Selects the mode and waits until up answers: the command after the change already meets the new
        mode's objects, its window and results come later."""
        self.inst.write(":INSTrument " + mode)
        self.assertEqual(self.value(":INSTrument?"), mode)
        wait_for("the %s objects" % mode, up, timeout=UP)

    def preset(self, restored):
        """Presets the open mode and waits until a setting of its record is back at its default."""
        self.inst.write(":INSTrument:DEFault")
        wait_for("the preset", restored, timeout=UP)

    def answers(self, query):
        answer, error = self.ask(query)
        return answer if error == 0 else None

    # ---- the modes ----

    def swept(self, rnd):
        self.enter("SA", lambda: self.answers(":SWE:POIN?") == "1001")
        if rnd:
            self.assertAlmostEqual(self.number(":FREQ:CENT?"), self.last["SA"], delta=1, msg="SA's own record")
        self.set_and_read(":FREQ:SPAN", 20e6)
        self.set_and_read(":FREQ:CENT", 100e6 + rnd * 1e5)
        self.last["SA"] = 100e6 + rnd * 1e5
        self.inst.write(":FORM ASCii")
        trace = wait_for("an SA trace", lambda: self.answers(":TRAC1:DATA?"), timeout=UP)
        self.assertEqual(len(block(trace)), 1001)
        self.undefined(":FSC:SCAN1:STAR?", ":CALC:MET:POW?", ":FETC:EMI1?", ":FETC:FSC?", ":CONF?", ":FETC:AM0?")
        if rnd == 2:
            self.preset(lambda: abs(self.number(":FREQ:CENT?") - self.defaults["SA"]) < 1)
            self.last["SA"] = self.defaults["SA"]
            self.assertEqual(self.value(":SWE:POIN?"), "1001")

    def emi(self, rnd):
        self.enter("EMI", lambda: self.answers(":FSC:SCAN1:STAR?") is not None)
        start = self.number(":FSC:SCAN1:STAR?")
        if rnd:
            self.assertAlmostEqual(start, self.last["EMI"], delta=1, msg="EMI's own record")
        else:
            self.defaults["EMI"] = start
        self.set_and_read(":FREQ:CENT", 100e6 + rnd * 1e6)
        self.set_and_read(":FSC:SCAN1:STAR", 30e6 + rnd * 1e6)
        self.last["EMI"] = 30e6 + rnd * 1e6
        # The levels of the window's result: "no result" (-200) until the rebuilt window has one.
        levels = wait_for("the EMI meter levels", lambda: self.answers(":CALC:MET:POW?"), timeout=UP)
        self.assertEqual(len(levels.split(",")), 3)
        self.assertEqual(block(self.value(":FETC:FSC?")), [0.0], "no signal in the list")
        points = block(wait_for("an EMI trace", lambda: self.answers(":FETC:EMI1?"), timeout=UP))
        self.assertGreater(len(points), 0)
        self.undefined(":SWE:POIN?", ":CONF?", ":FETC:AM0?", ":FM:FREQ:SPAN?")
        if rnd == 0:
            self.preset(lambda: abs(self.number(":FSC:SCAN1:STAR?") - self.defaults["EMI"]) < 1)
            self.last["EMI"] = self.defaults["EMI"]
            levels = wait_for("the EMI meter levels", lambda: self.answers(":CALC:MET:POW?"), timeout=UP)
            self.assertEqual(len(levels.split(",")), 3)

    def ad(self, rnd):
        self.enter("AD", lambda: self.answers(":CONF?") in ("AM", "FM"))
        centre = self.number(":FREQ:CENT?")
        if rnd:
            self.assertAlmostEqual(centre, self.last["AD"], delta=1, msg="AD's own record")
        else:
            self.defaults["AD"] = centre
        centre = 100e6 + rnd * 2e4
        self.set_and_read(":FREQ:CENT", centre)
        self.last["AD"] = centre
        # The measurement changes as well: its lists follow.
        meas = ("FM", "AM")[rnd % 2]
        self.inst.write(":CONF:" + meas)
        wait_for("the %s measurement" % meas, lambda: self.answers(":CONF?") == meas, timeout=UP)
        node = ":CALC:" + meas
        span = self.number(":%s:FREQ:SPAN?" % meas)
        self.undefined(":%s:FREQ:SPAN?" % ("AM" if meas == "FM" else "FM"))

        def spectrum():
            # The RF spectrum of a measurement made at the centre just set.
            answer = self.answers(":FETC:%s0?" % meas)
            if not answer:
                return None
            values = block(answer)
            self.assertEqual(len(values), 2002)
            return values if abs(values[0] - (centre - span / 2)) < 1 else None

        pairs = wait_for("an AD spectrum at the new centre", spectrum, timeout=UP)
        self.assertAlmostEqual(pairs[-2], centre + span / 2, delta=1)
        figures = [float(v) for v in self.value(":FETC:%s1?" % meas).split(",")]
        self.assertEqual(len(figures), 15)
        self.inst.write(node + ":MARK1:MAX")
        x = self.number(node + ":MARK1:X?")
        self.assertLessEqual(abs(x - centre), span / 2 + 1)
        self.number(node + ":MARK1:Y?")
        self.undefined(":FSC:SCAN1:STAR?", ":CALC:MET:POW?", ":FETC:EMI1?", ":FETC:FSC?", ":SWE:POIN?")
        if rnd == 1:
            self.preset(lambda: abs(self.number(":FREQ:CENT?") - self.defaults["AD"]) < 1)
            self.last["AD"] = self.defaults["AD"]
            self.assertIn(self.value(":CONF?"), ("AM", "FM"))

    def vsa(self, rnd):
        # VSA answers only the common lists: once its objects are up, no mode's setting answers.
        self.enter("VSA", lambda: self.ask(":FREQ:CENT?") == (None, UNDEFINED))
        self.undefined(":FSC:SCAN1:STAR?", ":FETC:EMI1?", ":FETC:AM0?", ":CONF?", ":TRAC1:DATA?")
        # The preset of the open VSA, and at once the switch to SA (next round): SA keeps its record.
        self.inst.write(":INSTrument:DEFault")

    def test_modes_cycle_with_settings_and_results(self):
        self.inst = self.open(SOCKET)
        self.inst.timeout = remote.bound_ms(90000)
        self.inst.write("SYST:ERR")
        self.last, self.defaults = {}, {}
        self.assertEqual(self.value(":INSTrument?"), "SA")
        self.defaults["SA"] = self.number(":FREQ:CENT?")
        # Each round checks what the one before left in every mode's record: the first failure ends the test.
        for rnd in range(ROUNDS):
            self.swept(rnd)
            self.emi(rnd)
            self.ad(rnd)
            self.vsa(rnd)
        self.enter("EMI", lambda: self.answers(":CALC:MET:POW?"))
        # A second client over VXI-11 reads the same EMI record.
        vxi = self.open(INSTR)
        vxi.timeout = remote.bound_ms(90000)
        self.assertAlmostEqual(float(vxi.query(":FSC:SCAN1:STAR?")), self.last["EMI"], delta=1)
        self.assertEqual(len(vxi.query(":CALC:MET:POW?").split(",")), 3)
        self.assertEqual(vxi.query(":FETC:AM0?;*OPC?").strip(), "1")
        self.assertEqual(vxi.query("SYST:ERR?").split(",")[0], str(UNDEFINED))
        vxi.close()
        self.inst.close()
        self.stopped_cleanly()

    def stopped_cleanly(self):
        """Ends the program with SIGTERM and reads its error output: no sanitizer report, no leak."""
        proc = self.krax.proc
        proc.send_signal(signal.SIGTERM)
        try:
            # The leak check at the exit walks the whole heap: slow on a loaded machine.
            code = proc.wait(remote.bound(UP))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.fail("krax did not end on SIGTERM")
        self.krax.err.flush()
        with open(os.path.join(self.krax.dir, "stderr.txt"), encoding="latin-1") as f:
            err = f.read()
        for report in ("AddressSanitizer", "LeakSanitizer", "runtime error:"):
            self.assertNotIn(report, err)
        self.assertEqual(code, 0)


# Every ordered pair of the remotely selectable modes once, from SA back to SA.
CIRCUIT = ["SA", "EMI", "AD", "VSA", "SA", "AD", "EMI", "VSA", "AD", "SA", "VSA", "EMI", "SA"]


class AtOnceAfterTheChange(VisaCase):
    """Commands sent at once after ":INSTrument X", with no wait for the mode: each answers and lands in
    the mode it names. VSA has no frequency rows: there the centre is undefined."""

    def ask(self, query):
        """(answer or None, error code) of one query: the error list cleared before, read after it."""
        raw = self.inst.query(":SYST:ERR;" + query + ";:SYST:ERR?")
        answer, _, error = raw.rpartition(";")
        return (answer if answer else None), int(error.split(",")[0])

    def error(self):
        return int(self.inst.query(":SYST:ERR?").split(",")[0])

    def centre_at_once(self, mode, centre):
        """A setting at once after the change, then the query: the setting reads back."""
        self.inst.write(":INSTrument " + mode)
        self.inst.write(":FREQ:CENT %.9g" % centre)
        if mode == "VSA":
            self.assertEqual(self.error(), UNDEFINED)
            self.assertEqual(self.ask(":FREQ:CENT?"), (None, UNDEFINED))
            return
        self.assertEqual(self.error(), 0)
        self.assertEqual(self.inst.query("*OPC?"), "1")
        answer, error = self.ask(":FREQ:CENT?")
        self.assertEqual(error, 0)
        self.assertAlmostEqual(float(answer), centre, delta=1)
        self.centres[mode] = centre

    def query_at_once(self, mode):
        """The query at once after the change: the centre this mode's record holds."""
        self.inst.write(":INSTrument " + mode)
        answer, error = self.ask(":FREQ:CENT?")
        if mode == "VSA":
            self.assertEqual((answer, error), (None, UNDEFINED))
            return
        self.assertEqual(error, 0)
        self.assertAlmostEqual(float(answer), self.centres[mode], delta=1)
        self.assertEqual(self.ask(":INSTrument?"), (mode, 0))

    def test_preset_then_at_once(self):
        """A preset rebuilds the open mode's objects too: a setting sent at once after it lands in the preset
        record, and a query at once after it reads the preset record, not the one before."""
        self.inst = self.open(SOCKET)
        self.inst.write("SYST:ERR")
        for step, (mode, preset) in enumerate([("SA", "*RST"), ("EMI", "*RST"), ("AD", ":INSTrument:DEFault")]):
            centre = 91.2345e6 + step * 1e5
            with self.subTest(mode=mode, preset=preset):
                self.inst.write(":INSTrument " + mode)
                self.assertEqual(self.ask(":INSTrument?"), (mode, 0))
                self.inst.write(preset)
                self.inst.write(":FREQ:CENT %.9g" % centre)
                self.assertEqual(self.error(), 0)
                answer, error = self.ask(":FREQ:CENT?")
                self.assertEqual(error, 0)
                self.assertAlmostEqual(float(answer), centre, delta=1)
                self.inst.write(preset)
                answer, error = self.ask(":FREQ:CENT?")
                self.assertEqual(error, 0)
                self.assertNotAlmostEqual(float(answer), centre, delta=1)

    def test_system_default_then_at_once(self):
        """The factory default rebuilds the objects as a preset does: a setting sent with it in its message or
        in the next one stays once the factory state is in place, and the mode asked for at once after it is
        the factory one, SA."""
        self.inst = self.open(SOCKET)
        self.inst.write("SYST:ERR;:INSTrument SA")
        for messages in ([":SYSTem:DEFault;:FREQ:CENT 100 MHz"], [":SYSTem:DEFault", ":FREQ:CENT 100 MHz"]):
            with self.subTest(messages=messages):
                self.inst.write(":FREQ:CENT 150 MHz;:POW:ATT 30")
                self.assertEqual(self.ask(":POW:ATT:AUTO?"), ("0", 0))
                for message in messages:
                    self.inst.write(message)
                # The factory state is in place once the attenuation is automatic again.
                wait_for("the factory state", lambda: self.ask(":POW:ATT:AUTO?") == ("1", 0), timeout=UP)
                answer, error = self.ask(":FREQ:CENT?")
                self.assertEqual(error, 0)
                self.assertAlmostEqual(float(answer), 100e6, delta=1)
        # From another mode: the mode query in the same message and in the next.
        for query in (":SYSTem:DEFault;:INSTrument?", ":INSTrument?"):
            with self.subTest(query=query):
                self.inst.write(":INSTrument AD")
                self.assertEqual(self.ask(":INSTrument?"), ("AD", 0))
                if query == ":INSTrument?":
                    self.inst.write(":SYSTem:DEFault")
                self.assertEqual(self.ask(query), ("SA", 0))

    def test_each_pair_of_modes(self):
        self.inst = self.open(SOCKET)
        self.inst.write("SYST:ERR")
        self.assertEqual(self.ask(":INSTrument?"), ("SA", 0))
        self.centres = {}
        for step, (before, mode) in enumerate(zip(CIRCUIT, CIRCUIT[1:])):
            with self.subTest(setting=before + " to " + mode):
                self.centre_at_once(mode, 90e6 + step * 1e5)
        # The settings above landed each in its own mode: a write that went to the mode before would show.
        for before, mode in zip(CIRCUIT, CIRCUIT[1:]):
            with self.subTest(query=before + " to " + mode):
                self.query_at_once(mode)


# The value the answers carry for a figure that was not measured.
NOT_MEASURED = 9.91e37
# Positions of an answer that are settings or fixed by the answer's form, not measured: they may be 0.
# PAIRS: a block of x,y pairs whose x values come from the settings.
PAIRS = "pairs"


def numbers(answer):
    """The values of an answer: a definite-length block or a comma list (blanks kept by the SA lists)."""
    if answer.startswith("#"):
        return block(answer) if answer != "#10" else []
    return [float(v) for v in answer.split(",")]


def rows(*queries):
    """(query, fixed positions) rows; a bare query has none."""
    return [q if isinstance(q, tuple) else (q, ()) for q in queries]


# Every result query of each mode, in the order they are sent at once after the change. VSA and RTSA have
# no result rows (their headers are the common ones only).
RESULTS = {
    "EMI": rows(":CALC:MET:POW?", ":CALC:MET:POW:MAX?", ":FETC:EMI1?", ":FETC:EMI2?", ":FETC:EMI3?",
                ":CALC:MARK1:Y?"),
    # The AM figures' third place is the FM carrier error, 0 for AM by the answer's form.
    "AD": rows((":FETC:AM1?", (0, 2)), (":FETC:FM1?", (0,)),
               *[(":FETC:%s%d?" % (kind, n), PAIRS) for kind in ("AM", "FM") for n in (0, 2, 3, 4, 5, 6)],
               ":CALC:AM:MARK1:Y?", (":READ:AM1?", (0, 2))),
    # Marker 1 with the noise function, the n-dB bandwidth and the counter, marker 2 a plain one.
    "SA": rows(":TRAC1:DATA?", ":FETC:PTAB?", ":CALC:MARK1:Y?", ":CALC:MARK1:BAND:RES?", ":CALC:MARK:FCO:X?",
               ":CALC:MARK2:Y?"),
}
SA_MARKERS = (":CALC:MARK1:MODE POS;:CALC:MARK1:FUNC NOISe;:CALC:MARK1:BAND ON;:CALC:MARK:FCO ON;"
              ":CALC:MARK2:MODE POS")
# The kit's figures by measurement; a figure not computed answers "nan" there. The occupied band's
# frequency error is measured 0 when the band lies centred.
KIT = {
    "CHPower": rows(":FETC:CHP?", ":FETC:CHP:CHP?", ":FETC:CHP:DENS?", ":READ:CHP?"),
    "TPOWer": rows(":FETC:TPower?", ":READ:TPower?"),
    "OBWidth": rows((":FETC:OBW?", (1,)), ":FETC:OBW:OBW?", (":FETC:OBW:FERR?", (0,)), ":FETC:OBW:XDB?",
                    ":FETC:OBW:APOW?", (":READ:OBW?", (1,))),
    "TOI": rows(":FETC:TOI:IPT?", ":FETC:TOI:LOW:TONE?", ":FETC:TOI:UP:TONE?", ":FETC:TOI:LOW:TRD?",
                ":FETC:TOI:UP:TRD?", ":READ:TOI:IPT?"),
    "ACPower": rows(":FETC:ACP?", ":FETC:ACP:MAIN?", ":FETC:ACP:LOW?", ":FETC:ACP:UPP?", ":READ:ACP?"),
    "CNRatio": rows(":FETC:CNR?", ":FETC:CNR:CARR?", ":FETC:CNR:NOIS?", ":FETC:CNR:CNR?", ":READ:CNR?"),
    "HARMonics": rows(":FETC:HARM:AMPL:ALL?", ":FETC:HARM:AMPL3?", ":FETC:HARM:DIST?", ":READ:HARM:DIST?"),
}
NO_RESULT = -200


class NothingInventedAtTheChange(VisaCase):
    """On noise alone, every result query sent at once after a mode change or a preset answers what the
    mode measured or that nothing was measured (9.91e37; "nan" for the SA kit's figures), never a 0 no
    engine measured: no level, figure, count or bandwidth of noise is 0. A query that meets no window yet
    answers nothing with "no result" (-200), which invents nothing either."""
    files = {"target/sim/scene.json": json.dumps({"noise_dbm_hz": -120, "reference": False, "signals": []})}

    def ask(self, query):
        """(answer or None, error code) of one query, the error list cleared before."""
        raw = self.inst.query(":SYST:ERR;" + query + ";:SYST:ERR?")
        answer, _, error = raw.rpartition(";")
        return (answer if answer else None), int(error.split(",")[0])

    def after(self, command, results, kit=False):
        """Sends command and at once each result query of the table; checks every answer."""
        self.inst.write(command)
        for query, fixed in results:
            answer, error = self.ask(query)
            where = "%s after %s" % (query, command)
            if answer is None and error == NO_RESULT:
                continue
            self.assertEqual(error, 0, where)
            self.assertIsNotNone(answer, where)
            for i, v in enumerate(numbers(answer)):
                if (fixed == PAIRS and i % 2 == 0) or (fixed != PAIRS and i in fixed):
                    continue
                self.assertFalse(math.isinf(v), "%s: value %d of %s" % (where, i, answer[:100]))
                if math.isnan(v):
                    self.assertTrue(kit, "%s: value %d of %s" % (where, i, answer[:100]))
                    continue
                self.assertNotEqual(v, 0.0, "%s: value %d of %s, a 0 nothing measured" % (where, i, answer[:100]))

    def test_every_result_query_at_once_after_each_change_and_preset(self):
        self.inst = self.open(SOCKET)
        self.inst.timeout = remote.bound_ms(90000)
        self.inst.write("SYST:ERR;:FORM ASCii")
        self.assertEqual(self.ask(":INSTrument?"), ("SA", 0))
        self.inst.write(SA_MARKERS)
        self.assertEqual(self.ask(":CALC:MARK:FCO?"), ("1", 0))
        for command, mode in [(":INSTrument EMI", "EMI"), ("*RST", "EMI"), (":INSTrument:DEFault", "EMI"),
                              (":INSTrument AD", "AD"), ("*RST", "AD"), (":INSTrument:DEFault", "AD"),
                              (":INSTrument SA", "SA")]:
            with self.subTest(command=command, mode=mode):
                self.after(command, RESULTS[mode])
        # Each kit measurement, left and entered again.
        for measurement, results in KIT.items():
            with self.subTest(measurement=measurement):
                self.inst.write(":INSTrument SA;:CONFigure:" + measurement)
                self.assertEqual(self.inst.query(":SYST:ERR?").split(",")[0], "0")
                self.after(":INSTrument EMI", RESULTS["EMI"])
                self.after(":INSTrument SA", results, kit=True)
        self.inst.write(":INSTrument SA;:CONFigure:SANalyzer")
        for command in ("*RST", ":INSTrument:DEFault"):
            with self.subTest(command=command, mode="SA"):
                self.after(command, RESULTS["SA"])


if __name__ == "__main__":
    remote.private_net(rpc=True)
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
