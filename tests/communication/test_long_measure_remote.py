#!/usr/bin/python3
"""Measurements that run far longer than any fixed wait of the built krax, over pyvisa-py on the raw socket
and VXI-11: "*OPC?" and the READ queries answer when the measurement they wait for is published, however
long it runs; an "*OPC?" asked again meets the same measurement, not a new one, a READ asked again a new
one, and a READ whose client left costs nothing.

- AD, AM with 200 averages (each single takes many seconds): ":INIT:CONT OFF" then "*OPC?" answers "1"
  once the average is complete and the figures read next are the average's; a client that gives up on
  "*OPC?" after a moment and asks again gets "1" for both once the average is complete, with no error;
  ":READ:AM1?" while measuring continuously answers with the figures of a new complete average.
- The same READ given up by pyvisa-py's INSTR session after 2 s, three times: each times out and the link
  stays usable ("*IDN?" answers the identity), no error is left, and the READ asked next answers a
  complete average. Given up three times by a client of the raw socket, which keeps its connection: the
  three answers come in turn, each a complete average, then the query after them.
- A client that leaves while its READ waits for an average of 999 captures (the raw socket reset, a
  VXI-11 connection closed in the middle of its read, a USB TMC host unplugged, a websocket connection
  dropped) frees the next client of its transport at once, and the READ left behind queues no error. (A raw
  socket closed in order cannot be told from one that only ended its sending side and still reads: it is
  waited for like any client.)
- SA, a single sweep averaged over 100 paced sweeps: "*OPC?" answers once the average is complete.
- EMI, a single scan of 10001 points with a dwell of 0.1 s a point: "*OPC?" answers once it is complete.

Usage: test_long_measure_remote.py <path of krax>
"""
import asyncio
import json
import os
import socket
import struct
import sys
import time
import unittest

import pyvisa

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "web"))
import test_krax_remote as remote  # noqa: E402
from test_krax_web import CTRL, opened  # noqa: E402
from test_opc_remote import AD_CENTRE, AM_LEVEL, LONG_POINTS, LONG_START, LONG_STOP, SCENE, TONE, TONE_LEVEL  # noqa: E402
from test_sa_remote import INSTR, SOCKET, errors, wait_for  # noqa: E402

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
# Three such time-outs of a client end before the first average of 200 captures can.
SHORT_MS = 500
# An average that a READ would keep a client waiting for longer than the next client's wait below, on
# any machine: 999 captures take at least 20 s.
LEFT_AVERAGES = 999
# How long the next client waits for its answer once the one before it left (stretched by the suite's
# scale; four times that is still shorter than the average above).
NEXT_S = 3
LINK = 3000


class LongMeasurements(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.krax = remote.krax_with_vxi11({"target/sim/scene.json": SCENE})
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

    def ad_averaging(self, count):
        """AD measuring AM continuously, each result an average of count captures."""
        inst = self.inst
        self.enter("AD", lambda: inst.query(":CONF?;:SYST:ERR?").split(";")[0].strip() in ("AM", "FM"))
        for setting in (":CONF:AM", ":FREQ:CENT %g" % AD_CENTRE, ":AM:AVER ON", ":AM:AVER:COUN %d" % count,
                        ":INIT:CONT ON"):
            inst.write(setting)
        self.assertEqual(inst.query(":AM:AVER:COUN?").strip(), str(count))
        self.assertEqual(errors(inst), [])

    def test_ad_average_of_200_captures(self):
        inst = self.inst
        self.ad_averaging(AD_AVERAGES)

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

    def test_ad_read_given_up_over_vxi11(self):
        self.ad_averaging(AD_AVERAGES)
        vxi = self.rm.open_resource(INSTR, read_termination="\r\n", write_termination="\n", timeout=GIVE_UP_MS)
        self.addCleanup(vxi.close)
        for attempt in range(3):
            with self.assertRaises(pyvisa.errors.VisaIOError):
                vxi.query(":READ:AM1?")
            self.assertTrue(vxi.query("*IDN?").startswith("ORVELDYNE,"), attempt)
        self.assertEqual(errors(vxi), [])
        vxi.timeout = LONG
        figures = [float(v) for v in vxi.query(":READ:AM1?").split(",")]
        self.assertEqual(len(figures), 15)
        self.assert_average(figures)
        self.assertEqual(errors(vxi), [])

    def test_ad_read_given_up_over_the_socket_three_times(self):
        inst = self.inst
        self.ad_averaging(AD_AVERAGES)
        inst.timeout = SHORT_MS
        try:
            for _ in range(3):
                with self.assertRaises(pyvisa.errors.VisaIOError):
                    inst.query(":READ:AM1?")
        finally:
            inst.timeout = LONG
        for _ in range(3):
            figures = [float(v) for v in inst.read().split(",")]
            self.assertEqual(len(figures), 15)
            self.assert_average(figures)
        self.assertTrue(inst.query("*IDN?").startswith("ORVELDYNE,"))
        self.assertEqual(errors(inst), [])

    def test_ad_read_whose_client_left_frees_the_next(self):
        self.ad_averaging(LEFT_AVERAGES)
        for transport, leave, ask_next in (("socket", self.leave_socket, self.next_visa(SOCKET)),
                                           ("VXI-11", self.leave_vxi11, self.next_visa(INSTR)),
                                           ("USB TMC", self.leave_usb, self.next_usb),
                                           ("websocket", self.leave_web, self.next_web)):
            with self.subTest(transport):
                leave()
                self.assertTrue(ask_next().startswith("ORVELDYNE,"))
        self.assertEqual(errors(self.inst), [])

    # Each leave_ sends ":READ:AM1?" and goes while the READ waits; each next_ asks "*IDN?" as the next
    # client of the same transport and returns the answer, waiting NEXT_S for it.

    @staticmethod
    def leave_socket():
        with socket.create_connection(("127.0.0.1", remote.PORT), timeout=remote.bound(5)) as s:
            s.sendall(b":READ:AM1?\n")
            # Closed with a reset, as a client that is killed or gives up hard.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

    def next_visa(self, resource):
        def ask():
            inst = self.rm.open_resource(resource, read_termination="\r\n", write_termination="\n",
                                         timeout=remote.bound_ms(1000 * NEXT_S), open_timeout=remote.bound_ms(1000 * NEXT_S))
            try:
                return inst.query("*IDN?")
            finally:
                inst.close()
        return ask

    @staticmethod
    def leave_vxi11():
        """Writes the READ, sends the read that waits for its answer (its I/O time-out ten minutes) and
        closes the connection without waiting for the read's reply."""
        with socket.create_connection(("127.0.0.1", remote.rpc_port("395183", "tcp")), timeout=remote.bound(5)) as s:
            def call(xid, proc, args, reply=True):
                body = struct.pack(">10I", xid, 0, 2, 0x0607AF, 1, proc, 0, 0, 0, 0) + args
                s.sendall(struct.pack(">I", 0x80000000 | len(body)) + body)
                while reply:
                    (mark,) = struct.unpack(">I", remote.Vxi11.exactly(s, 4))
                    record = remote.Vxi11.exactly(s, mark & 0x7FFFFFFF)
                    if mark & 0x80000000:
                        return struct.unpack(">I", record[24:28])[0]  # the VXI-11 error
                return None

            def opaque(data):
                return struct.pack(">I", len(data)) + data + b"\0" * (-len(data) % 4)

            if call(1, 10, struct.pack(">3I", 1, 0, 0) + opaque(b"inst0")) != 0:
                raise AssertionError("no link")
            if call(2, 11, struct.pack(">4I", LINK, remote.bound_ms(2000), 0, 8) + opaque(b":READ:AM1?")) != 0:
                raise AssertionError("the READ was not taken")
            call(3, 12, struct.pack(">6I", LINK, 1 << 20, 600000, 0, 0, 0), reply=False)

    def usb(self):
        if not hasattr(self, "usb_host"):
            self.usb_host = remote.UsbHost(self.krax)
            self.addCleanup(self.usb_host.close)
        return self.usb_host

    def leave_usb(self):
        """The host asks for the READ's answer, waits a moment in vain and is unplugged."""
        host = self.usb()
        host.configure(True)
        host.write(":READ:AM1?\n")
        if host.request(1 << 20, wait_ms=300) is not None:
            raise AssertionError("the READ was answered at once")
        host.configure(False)

    def next_usb(self):
        host = self.usb()
        host.configure(True)
        host.write("*IDN?\n")
        reply = host.request(1 << 20, wait_ms=1000 * NEXT_S)
        return reply.data.decode() if reply else ""

    @staticmethod
    async def web_client():
        """A client of the websocket control port, logged in."""
        c = await opened(CTRL)
        if await c.login() != "success":
            raise AssertionError("no login")
        return c

    def leave_web(self):
        async def go():
            c = await self.web_client()
            await c.ws.send(json.dumps({"req_type": "scpi_cmd", "cmd": ":READ:AM1?"}))
            c.ws.transport.abort()
        asyncio.run(go())

    def next_web(self):
        async def go():
            c = await self.web_client()
            reply = json.loads(await c.ask({"req_type": "scpi_cmd", "cmd": "*IDN?"}))
            await c.ws.close()
            return reply["ret_str"]
        try:
            return asyncio.run(asyncio.wait_for(go(), remote.bound(NEXT_S)))
        except asyncio.TimeoutError:
            return ""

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
    remote.private_net(rpc=True)
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
