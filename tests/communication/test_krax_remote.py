#!/usr/bin/python3
"""The built krax answering SCPI on TCP port 5025: a VISA client (pyvisa with pyvisa-py) and raw sockets.

Each start runs the program in its own temporary directory and always ends it with SIGTERM.
Usage: test_krax_remote.py <path of krax>
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pyvisa
from pyvisa_py.protocols import vxi11
from pyvisa_py.protocols.usbtmc import BulkInMessage, BulkOutMessage

KRAX = None
PORT = 5025
RESOURCE = "TCPIP::127.0.0.1::%d::SOCKET" % PORT

# The one scale of every wait in the tests: a time-out written in a test is what the developer's machine needs
# with room to spare, and ctest hands every test KRAX_TEST_TIME_SCALE for its build (cmake/krax.cmake: wider
# under the sanitizers), so the same waits hold on a machine several times slower. At least 1.
TIME_SCALE = max(1.0, float(os.environ.get("KRAX_TEST_TIME_SCALE") or 1))


def bound(seconds):
    """A time-out of `seconds` on the developer's machine, stretched by the suite's scale."""
    return seconds * TIME_SCALE


def bound_ms(ms):
    """The same in whole milliseconds (VISA and VXI-11 time-outs)."""
    return int(ms * TIME_SCALE)


def private_net(rpc=False):
    """Runs this test program again inside a network of its own (tests/private_net.sh), so the krax it
    starts and its clients neither meet nor disturb another program on the same ports; rpc: with a private
    portmapper (VXI-11), or else in the machine's network. Returns when already done."""
    if "KRAX_NET" in os.environ:
        return
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "private_net.sh")
    args = [script] + (["--rpc"] if rpc else []) + [sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
    sys.stdout.flush()
    sys.stderr.flush()
    os.execv(script, args)


def port_open():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=0.2):
            return True
    except OSError:
        return False


async def web_login(port):
    """A websocket client of the program's service on `port` (9001 or 9002), logged in, once the port
    accepts (within 10 s, stretched by the suite's scale). The caller closes it."""
    import asyncio
    import json

    import websockets

    deadline = time.monotonic() + bound(10)
    while True:
        try:
            ws = await websockets.connect("ws://127.0.0.1:%d" % port, max_size=8 << 20, open_timeout=bound(10))
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            await asyncio.sleep(0.1)
    try:
        hello = await asyncio.wait_for(ws.recv(), bound(10))
        if hello != "connected":
            raise AssertionError("port %d greets with %r" % (port, hello))
        await ws.send(json.dumps({"req_type": "login", "user_name": "admin", "password": "kop-e"}))
        reply = json.loads(await asyncio.wait_for(ws.recv(), bound(10)))
        if reply.get("status") != "success":
            raise AssertionError("the login is answered %r" % reply)
    except BaseException:
        await ws.close()
        raise
    return ws


class Krax:
    """One run of the program; the port is taken only by it."""

    # Seconds the program has to open its port (stretched by the suite's scale); a run under an emulator
    # sets more.
    start_wait = 30

    def __init__(self, files=None, prepare=None, folder=None):
        """files: {path under the start-up folder: text}, laid out before the start; then prepare(dir).
        folder: the start-up folder of an earlier run kept by stop(keep=True); a new one when None."""
        if port_open():
            raise RuntimeError("port %d is already served by another program" % PORT)
        self.dir = folder or tempfile.mkdtemp(prefix="krax-remote-")
        for rel, text in (files or {}).items():
            path = os.path.join(self.dir, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        if prepare:
            prepare(self.dir)
        self.err = open(os.path.join(self.dir, "stderr.txt"), "wb")
        # Under AddressSanitizer freed memory waits in a quarantine (256 MB by default) before it is reused,
        # so the program's size would grow with every pass; a small one keeps the memory checks meaningful.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "quarantine_size_mb=4"]))
        self.proc = subprocess.Popen([KRAX], cwd=self.dir, stdout=subprocess.DEVNULL, stderr=self.err, env=env)
        deadline = time.time() + bound(self.start_wait)
        while not port_open():
            if self.proc.poll() is not None or time.time() > deadline:
                self.stop()
                raise RuntimeError("krax did not open port %d" % PORT)
            time.sleep(0.05)

    def replace(self, rel, text):
        """Replaces a file under the start-up folder as a whole while the program runs: the new text is
        written beside it and moved over it, so the program never reads half of it."""
        path = os.path.join(self.dir, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".new", "w") as f:
            f.write(text)
        os.replace(path + ".new", path)

    def log(self):
        """What the program has written to its standard error so far."""
        with open(os.path.join(self.dir, "stderr.txt"), "rb") as f:
            return f.read().decode("latin-1")

    def one_core(self):
        """Keeps every thread of the program on one core, as on a board whose threads take turns: a thread
        may then run between any two steps of another."""
        core = min(os.sched_getaffinity(0))
        for tid in os.listdir("/proc/%d/task" % self.proc.pid):
            os.sched_setaffinity(int(tid), {core})

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return -1

    def stop(self, keep=False):
        """keep: leave the start-up folder for another run. Afterwards status is the program's exit status
        (None when it had to be killed 10 s, stretched by the suite's scale, after SIGTERM) and stop_s the
        seconds its end took."""
        began = time.monotonic()
        self.status = self.proc.poll()
        if self.status is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.status = self.proc.wait(bound(10))
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.stop_s = time.monotonic() - began
        self.err.close()
        if not keep:
            shutil.rmtree(self.dir, ignore_errors=True)


class Raw:
    """A plain TCP client: one send is one message. A reply is awaited for `wait` seconds, by default 5
    stretched by the suite's scale; a short wait given looks for a reply that should not come."""

    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=bound(5))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def query(self, text, wait=None):
        self.sock.sendall(text.encode("latin-1"))
        return self.receive(wait)

    def receive(self, wait=None):
        data = b""
        self.sock.settimeout(bound(5.0) if wait is None else wait)
        try:
            while not data.endswith(b"\r\n"):
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                data += chunk
                # The rest of a reply follows at once, though a loaded machine may pause its writer.
                self.sock.settimeout(bound(0.1))
        except socket.timeout:
            pass
        return data.decode("latin-1")

    def close(self):
        self.sock.close()


class FirstCommand(unittest.TestCase):
    def test_first_command_is_answered_at_once(self):
        krax = Krax()
        try:
            c = Raw()
            t0 = time.monotonic()
            reply = c.query("*IDN?\n")
            # Well inside the poster's 5 s reply wait, which a first command left unanswered would sit out and
            # then end with nothing to send (a loaded machine answers in about a second; the bound is
            # stretched by the suite's scale).
            self.assertLess(time.monotonic() - t0, bound(1.6))
            self.assertTrue(reply.startswith("ORVELDYNE,"), reply)
            c.close()
        finally:
            krax.stop()

    def test_unknown_first_header_completes_at_once(self):
        krax = Krax()
        try:
            c = Raw()
            t0 = time.monotonic()
            self.assertEqual(c.query("FOO:BAR?\n", wait=0.2), "")
            self.assertEqual(c.query("*OPC?\n"), "1\r\n")
            self.assertLess(time.monotonic() - t0, bound(1.6))
            self.assertEqual(c.query("SYST:ERR?\n"), '-113,"Undefined header"\r\n')
            c.close()
        finally:
            krax.stop()


class Remote(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.krax = Krax()

    @classmethod
    def tearDownClass(cls):
        cls.krax.stop()

    def visa(self):
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource(RESOURCE, read_termination="\n", write_termination="\n", timeout=bound_ms(5000))
        self.addCleanup(rm.close)
        self.addCleanup(inst.close)
        return inst

    def test_visa_identification_status_errors_and_modes(self):
        inst = self.visa()

        write = inst.write
        write("SYST:ERR")
        idn = inst.query("*IDN?").strip().split(",")
        self.assertEqual(len(idn), 4, idn)
        self.assertEqual(idn[0], "ORVELDYNE")
        write("*CLS")
        self.assertEqual(inst.query("*OPC?").strip(), "1")
        write(":NO:SUCH:HEADer 1")
        self.assertEqual(inst.query("SYST:ERR?").strip(), '-113,"Undefined header"')
        self.assertEqual(inst.query("SYST:ERR?").strip(), '0,"No error"')
        for name, answer in (("EMI", "EMI"), ("vsa", "VSA"), ("AD", "AD"), ("SA", "SA")):
            write("INST " + name)
            self.assertEqual(inst.query("INST?").strip(), answer, name)
        write("INST RTSA")
        self.assertEqual(inst.query("INST?").strip(), "SA")
        self.assertEqual(inst.query("SYST:ERR?").strip(), '-224,"Illegal parameter value"')

    def test_commands_sent_at_once_all_run_each_under_its_own_root(self):
        c = Raw()
        c.query("SYST:ERR\n", wait=0.3)
        self.assertEqual(c.query(":INST:SEL SA\n:SYST:ERR?\n"), '0,"No error"\r\n')
        c.close()
        # A VISA client writing settings without pause: they pile up and arrive together.
        inst = self.visa()
        for i in range(10):
            inst.write("*ESE %d" % (i * 4) if i % 2 else "INST SA")
        self.assertEqual(inst.query("*ESE?").strip(), "36")
        self.assertEqual(inst.query("SYST:ERR?").strip(), '0,"No error"')
        inst.write("*ESE 0")

    def test_several_commands_in_one_message_and_a_missing_line_feed(self):
        c = Raw()
        idn = c.query("*IDN?\n")
        # "*OPC?" answers 1 once the units before it completed.
        self.assertEqual(c.query("*OPC?;*IDN?\n"), "1;" + idn)
        self.assertEqual(c.query("*IDN?;*OPC?\n"), idn[:-2] + ";1\r\n")
        self.assertEqual(c.query("*OPC?\n*OPC?\n"), "1\r\n1\r\n")
        self.assertEqual(c.query("*OPC?"), "1\r\n")
        c.close()

    def test_two_clients_interleaving_each_get_their_own_answers(self):
        first = Raw()
        idn = first.query("*IDN?\n")
        first.close()
        wrong = []

        def run(text, expected):
            c = Raw()
            for _ in range(30):
                reply = c.query(text)
                if reply != expected:
                    wrong.append((text, reply))
            c.close()

        threads = [threading.Thread(target=run, args=("*IDN?\n", idn)),
                   threading.Thread(target=run, args=("INST?\n", "SA\r\n"))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(wrong, [])

    def settled_rss_kb(self):
        """The program's size once it holds still (start-up done, ended sessions given back): two readings
        half a second apart within 1 MB, at most 15 s (stretched by the suite's scale) on."""
        deadline = time.monotonic() + bound(15)
        last = self.krax.rss_kb()
        while time.monotonic() < deadline:
            time.sleep(0.5)
            now = self.krax.rss_kb()
            if abs(now - last) < 1024:
                return now
            last = now
        return last

    def test_bad_input_many_clients_and_memory(self):
        def bad_input_and_many_clients():
            c = Raw()
            self.assertEqual(c.query("\0*IDN?\n", wait=0.3), "")
            self.assertEqual(c.query(bytes(range(1, 256)).decode("latin-1") + "\n", wait=0.3), "")
            self.assertEqual(c.query("*OPC?" + "x" * 300 + "\n", wait=0.3), "")
            self.assertEqual(c.query("SYST:ERR?\n"), '-223,"Too much data"\r\n')
            silent = Raw()
            silent.sock.sendall(b"*IDN?\n")  # and never reads
            gone = Raw()
            gone.sock.sendall(b"*IDN?\n")
            gone.close()
            clients = [Raw() for _ in range(64)]
            for k in clients:
                self.assertTrue(k.query("*OPC?\n").endswith("1\r\n"))
            for k in clients:
                k.close()
            silent.close()
            self.assertEqual(c.query("*OPC?\n"), "1\r\n")
            c.close()

        # The program may still be growing from its start-up, and the first round grows it once for good
        # (under AddressSanitizer by far the most: its allocator keeps per-size regions and their shadow),
        # so the bound is put on a second, equal round measured from a settled size: what sessions keep
        # beyond their end, the same in every build.
        bad_input_and_many_clients()
        before = self.settled_rss_kb()
        bad_input_and_many_clients()
        # The sessions end once the program sees their sockets close: wait for the memory to come back.
        deadline = time.monotonic() + bound(5)
        after = self.krax.rss_kb()
        while after - before >= 16 * 1024 and time.monotonic() < deadline:
            time.sleep(0.05)
            after = self.krax.rss_kb()
        self.assertLess(after - before, 16 * 1024, (before, after))


# Where the parameter block keeps what these tests read and write (the block's layout is pinned in
# parameter/param_storager/parm_app.h and parameter/mode_records/mode_layout.h).
POWER_ON_OFFSET = 56 + 30
EMI_OFFSET, EMI_SIZE = 1216, 1088
EMI_PRE_RANGE_OFFSET = EMI_OFFSET + 568 + 481


class EmiRecord(unittest.TestCase):
    """The EMI mode chosen remotely, and its record in krax.param across restarts with power-on "Last"."""

    def emi_bytes(self, folder):
        with open(os.path.join(folder, "krax.param"), "rb") as f:
            return f.read()[EMI_OFFSET:EMI_OFFSET + EMI_SIZE]

    def wait_for(self, cond, timeout=20.0):
        deadline = time.time() + bound(timeout)
        while not cond():
            if time.time() > deadline:
                return False
            time.sleep(0.05)
        return True

    def instrument(self, select=None):
        """Sends ":INSTrument <select>" when given; answers ":INSTrument?"."""
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource(RESOURCE, read_termination="\n", write_termination="\n", timeout=bound_ms(5000))
        try:
            if select:
                inst.write(":INSTrument " + select)
            return inst.query(":INSTrument?").strip()
        finally:
            inst.close()
            rm.close()

    def test_emi_record_survives_a_restart_byte_for_byte(self):
        krax = Krax()
        folder = krax.dir
        self.addCleanup(shutil.rmtree, folder, True)
        self.assertEqual(self.instrument(), "SA")
        krax.stop(keep=True)

        with open(os.path.join(folder, "krax.param"), "r+b") as f:
            f.seek(POWER_ON_OFFSET)
            f.write(b"\x01")
        # With the last settings kept, the whole block is written back: the EMI record as the objects'
        # checks leave it (the stored preset 6 reads 5).
        krax = Krax(folder=folder)
        self.assertEqual(self.instrument("EMI"), "EMI")
        written = self.wait_for(lambda: self.emi_bytes(folder)[EMI_PRE_RANGE_OFFSET - EMI_OFFSET] == 5)
        krax.stop(keep=True)
        self.assertTrue(written, "the repaired record was not written")
        first = self.emi_bytes(folder)

        krax = Krax(folder=folder)
        self.assertEqual(self.instrument(), "EMI")
        krax.stop(keep=True)
        self.assertEqual(self.emi_bytes(folder), first)


APP_DATA = "target/run/media/mmcblk0p1/app_data"
SIGTAB = ("Measure Detector,Peak,Qp,EMI_average\n"
          "SIG,MARK,TRC,FREQ,Peak_Amp,Qp_Amp,Eavg_Amp,Peak_Limit\u0394,Qp_Limit\u0394,Eavg_Limit\u0394\n"
          "1,0,0,1000000,-50.000000,9000,--,--,--,--,--,--\n"
          "2,1,0,2000000,-51.000000,9000,-45.500000,-55.250000,--,--,--,--\n"
          "3,0,0,3000000,-52.000000,9000,--,--,--,--,--,--\n")


class EmiFiles(unittest.TestCase):
    """The EMI signal list and marker measurement files across a visit of the EMI mode."""

    def test_signal_list_survives_and_a_preset_setup_drops_the_marker_measurement(self):
        files = {APP_DATA + "/sigtab.csv": SIGTAB,
                 APP_DATA + "/emi_mkr_meas.csv": "Marker Measure\nFrequency,1000000.000000\n"}
        krax = Krax(files=files)
        self.addCleanup(krax.stop)
        sigtab = os.path.join(krax.dir, APP_DATA, "sigtab.csv")
        marker = os.path.join(krax.dir, APP_DATA, "emi_mkr_meas.csv")
        rm = pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        inst = rm.open_resource(RESOURCE, read_termination="\n", write_termination="\n", timeout=bound_ms(5000))
        self.addCleanup(inst.close)
        before = os.stat(sigtab).st_mtime_ns

        inst.write(":INSTrument EMI")
        self.assertEqual(inst.query(":INSTrument?").strip(), "EMI")
        self.assertTrue(EmiRecord.wait_for(self, lambda: not os.path.exists(marker)),
                        "the marker measurement of a preset setup was kept")

        # Leaving the mode, the list writes what it loaded.
        inst.write(":INSTrument SA")
        self.assertEqual(inst.query(":INSTrument?").strip(), "SA")
        self.assertTrue(EmiRecord.wait_for(self, lambda: os.stat(sigtab).st_mtime_ns != before),
                        "the list was not written on leaving the mode")
        with open(sigtab, encoding="utf-8") as f:
            self.assertEqual(f.read(), SIGTAB)


class UsbHost:
    """Plays the USB host of the program's USB TMC device through the socket beside target/dev/gtmc0."""

    READ_STATUS_BYTE = 128

    def __init__(self, krax):
        path = os.path.join(krax.dir, "target/dev/gtmc0.usb")
        deadline = time.time() + bound(30)
        while not os.path.exists(path):
            if time.time() > deadline:
                raise RuntimeError("no USB side at " + path)
            time.sleep(0.05)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.tag = 0

    def call(self, kind, data=b""):
        self.sock.sendall(kind + struct.pack("<L", len(data)) + data)
        head = self._exactly(5)
        assert head[:1] == kind, head
        return self._exactly(struct.unpack_from("<L", head, 1)[0])

    def _exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("USB side closed")
            data += chunk
        return data

    def next_tag(self):
        self.tag = self.tag % 255 + 1
        return self.tag

    def configure(self, on):
        self.call(b"C", bytes([1 if on else 0]))

    def write(self, text, eom=True):
        packet = BulkOutMessage.build_array(self.next_tag(), eom, text.encode("latin-1"))
        self.assertion(struct.unpack("<l", self.call(b"O", packet))[0] == 0)
        return packet

    def request(self, size, wait_ms=5000):
        """One reply request; the answering BulkInMessage or None after wait_ms (stretched by the suite's
        scale)."""
        self.assertion(struct.unpack("<l", self.call(b"O", BulkInMessage.build_array(self.next_tag(), size)))[0] == 0)
        data = self.call(b"I", struct.pack("<L", bound_ms(wait_ms)))
        return BulkInMessage.from_bytes(data) if data else None

    def status_byte(self):
        tag = self.next_tag()
        reply = self.call(b"R", struct.pack("<BH", self.READ_STATUS_BYTE, tag))
        self.assertion(reply[4:] == bytes([1, tag, 0]))
        packet = self.call(b"T", struct.pack("<L", bound_ms(1000)))
        self.assertion(packet[:1] == bytes([0x80 | tag]))
        return packet[1]

    @staticmethod
    def assertion(ok):
        if not ok:
            raise AssertionError("USB side refused")

    def close(self):
        self.sock.close()


class UsbTmc(unittest.TestCase):
    MODEL = "KRX 9;touch x"

    @classmethod
    def setUpClass(cls):
        script = "#!/bin/sh\nexit 0\n"
        cls.krax = Krax({"target/usr/sbin/cfg_tmc.sh": script,
                         "target/run/media/mmcblk0p1/manufacturer/config.ini":
                             "DEV_NAME %s\nSN SN77\n" % cls.MODEL})
        cls.usb = UsbHost(cls.krax)
        cls.usb.configure(True)

    @classmethod
    def tearDownClass(cls):
        cls.usb.close()
        cls.krax.stop()

    def test_gadget_script_gets_the_model_as_one_argument(self):
        with open(os.path.join(self.krax.dir, "target/var/log/commands.log")) as f:
            log = f.read()
        self.assertIn('/usr/sbin/cfg_tmc.sh -r -p "%s" -s SN77\n' % self.MODEL, log)

    def test_query_without_line_feed_in_one_packet(self):
        self.assertEqual(len(self.usb.write("*IDN?")), 20)
        reply = self.usb.request(4096)
        self.assertIsNotNone(reply)
        self.assertEqual(reply.data.decode(), "ORVELDYNE,%s,SN77," % self.MODEL + reply.data.decode().split(",")[3])
        self.assertTrue(reply.data.endswith(b"\r\n"))
        self.assertEqual(reply.transfer_attributes & 1, 1)

    def test_reply_in_pieces_of_the_requested_size(self):
        self.usb.write("*IDN?\n")
        pieces = []
        while True:
            reply = self.usb.request(10)
            self.assertIsNotNone(reply)
            pieces.append(reply)
            if reply.transfer_attributes & 1:
                break
            self.assertEqual(len(reply.data), 10)
        whole = b"".join(p.data for p in pieces)
        self.assertTrue(whole.startswith(b"ORVELDYNE,") and whole.endswith(b"\r\n"), whole)

    def test_status_byte(self):
        self.usb.write("*CLS")
        self.assertEqual(self.wait_status(0), 0)
        self.usb.write("*ESE 32;*SRE 32")
        self.usb.write("NO:SUCH:HEADER")
        self.assertEqual(self.wait_status(4 | 32 | 64), 4 | 32 | 64)
        self.usb.write("*CLS;*SRE 0;*ESE 0")
        self.assertEqual(self.wait_status(0), 0)

    def wait_status(self, want):
        deadline = time.time() + bound(5)
        got = self.usb.status_byte()
        while got != want and time.time() < deadline:
            time.sleep(0.02)
            got = self.usb.status_byte()
        return got


VXI11_PROGRAMS = ("395183", "395184", "395185")


def rpc_programs():
    out = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True).stdout
    return {(f[0], f[2]) for f in (line.split() for line in out.splitlines()[1:]) if len(f) >= 4}


def rpc_port(prog, proto):
    out = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True).stdout
    for f in (line.split() for line in out.splitlines()[1:]):
        if len(f) >= 4 and (f[0], f[2]) == (prog, proto):
            return int(f[3])
    raise RuntimeError("program %s is not registered for %s" % (prog, proto))


def krax_with_vxi11(files=None):
    """Starts krax and returns once its VXI-11 programs are registered with the machine's rpcbind."""
    # Registrations a killed run left would point clients at a dead port.
    for prog in VXI11_PROGRAMS:
        subprocess.run(["rpcinfo", "-d", prog, "1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    krax = Krax(files)
    deadline = time.time() + bound(30)
    while ("395183", "tcp") not in rpc_programs():
        if time.time() > deadline:
            krax.stop()
            raise RuntimeError("the VXI-11 programs were not registered")
        time.sleep(0.1)
    return krax


class KraxWithVxi11(unittest.TestCase):
    """One run of the program with its VXI-11 programs registered, for the class's tests."""

    @classmethod
    def setUpClass(cls):
        cls.krax = krax_with_vxi11()

    @classmethod
    def tearDownClass(cls):
        cls.krax.stop()


class Vxi11(KraxWithVxi11):
    LINK = 3000
    IDN_START = b"ORVELDYNE,"

    def core(self):
        c = vxi11.CoreClient("127.0.0.1")
        self.addCleanup(c.close)
        return c

    # The I/O time-out of a write or read, 2 s stretched by the suite's scale unless given: a reply awaited.
    def write(self, c, text, end=True, link=LINK, io_timeout=None):
        flags = vxi11.OP_FLAG_END if end else 0
        return c.device_write(link, bound_ms(2000) if io_timeout is None else io_timeout, 0, flags, text.encode())

    def read(self, c, size=1 << 20, io_timeout=None, link=LINK):
        return c.device_read(link, size, bound_ms(2000) if io_timeout is None else io_timeout, 0, 0, 0)

    def test_programs_are_registered_for_tcp_and_udp(self):
        programs = rpc_programs()
        for prog in VXI11_PROGRAMS:
            for proto in ("tcp", "udp"):
                self.assertIn((prog, proto), programs)

    def test_visa_and_lxi_clients(self):
        rm = pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=bound_ms(5000))
        self.addCleanup(inst.close)
        idn = inst.query("*IDN?")
        self.assertTrue(idn.startswith("ORVELDYNE,") and len(idn.split(",")) == 4, idn)
        inst.write("*ESE 32")
        self.assertEqual(inst.query("*ESE?").strip(), "32")
        inst.write("*ESE 0")
        lxi = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "*IDN?"], capture_output=True, text=True,
                             timeout=bound(20))
        self.assertEqual(lxi.stdout.strip(), idn.strip())

    def test_links(self):
        c = self.core()
        self.assertEqual(c.create_link(1, False, 0, "inst0"), (0, self.LINK, 666, 1048576))
        self.assertEqual(c.create_link(1, False, 0, "inst1")[:2], (3, 0))
        self.assertEqual(self.write(c, "*IDN?", link=3001)[0], 4)
        self.assertEqual(self.read(c, link=3001)[0], 4)
        self.assertEqual(c.device_trigger(3001, 0, 0, 0), 0)

    def test_pieces_and_time_outs(self):
        c = self.core()
        # One piece without a line feed gets one.
        self.assertEqual(self.write(c, "*IDN?"), (0, 5))
        error, reason, data = self.read(c)
        self.assertEqual((error, reason), (0, vxi11.RX_END))
        self.assertTrue(data.startswith(self.IDN_START), data)
        # Two pieces are posted as they are: no line feed, nothing runs.
        self.write(c, "*ID", end=False)
        self.write(c, "N?")
        self.assertEqual(self.read(c)[0], 15)
        # A piece later than the I/O time-out starts a new message.
        self.write(c, "*ES", end=False, io_timeout=100)
        time.sleep(0.3)
        self.write(c, "*IDN?", io_timeout=100)
        self.assertTrue(self.read(c)[2].startswith(self.IDN_START))
        self.assertEqual(self.read(c, io_timeout=0)[0], 15)

    def test_short_reads_carry_reqcnt_until_the_last(self):
        c = self.core()
        self.write(c, "NO:SUCH:HEADER")
        self.write(c, "SYST:ERR?")
        pieces = [self.read(c, size=10) for _ in range(3)]
        self.assertEqual([p[:2] for p in pieces], [(0, 1), (0, 1), (0, 4)])
        self.assertEqual(b"".join(p[2] for p in pieces), b'-113,"Undefined header"\r\n')
        # With an I/O time-out of 0 a complete reply is still returned.
        self.write(c, "*IDN?")
        self.assertEqual(self.read(c, size=1)[:2], (0, 1))
        error, reason, data = self.read(c, io_timeout=0)
        self.assertEqual((error, reason), (0, 4))
        self.assertTrue(data.endswith(b"\r\n"))

    def declared_length_answer(self, proto, prog, proc, head, length):
        """Sends one call whose arguments end in a variable-length field declaring `length` bytes, none of
        which follow, and returns the reply's accept status (None without a reply in 5 s, stretched by the
        suite's scale). Over TCP the call is an unfinished record: a server that took the length would wait
        for the bytes."""
        call = struct.pack(">10I", 0x51AB, 0, 2, prog, 1, proc, 0, 0, 0, 0) + head + struct.pack(">I", length)
        call += b"*IDN?\0\0\0"
        kind = socket.SOCK_STREAM if proto == "tcp" else socket.SOCK_DGRAM
        sock = socket.socket(socket.AF_INET, kind)
        sock.settimeout(bound(5))
        try:
            sock.connect(("127.0.0.1", rpc_port(str(prog), proto)))
            sock.sendall(struct.pack(">I", len(call)) + call if proto == "tcp" else call)
            reply = b""
            while len(reply) < (28 if proto == "tcp" else 24):
                chunk = sock.recv(4096)
                if not chunk:
                    break
                reply += chunk
        except socket.timeout:
            return None
        finally:
            sock.close()
        if proto == "tcp":
            reply = reply[4:]
        xid, mtype, stat, _flavor, verf_len = struct.unpack(">5I", reply[:20])
        self.assertEqual((xid, mtype, stat, verf_len), (0x51AB, 1, 0, 0))
        return struct.unpack(">I", reply[20:24])[0]

    def test_declared_lengths_beyond_the_bounds_are_refused_unread(self):
        garbage_args = 4
        link = struct.pack(">I", self.LINK)
        write = link + struct.pack(">3I", 1000, 0, vxi11.OP_FLAG_END)
        cases = (  # program, procedure, the fields before the variable one, declared lengths
            (0x0607AF, 10, struct.pack(">3I", 1, 0, 0), (1 << 31, 257)),  # create_link: device name
            (0x0607AF, 11, write, (1 << 31, 0xFFFFFFFF, 1048577)),  # device_write: data
            (0x0607AF, 20, link + struct.pack(">I", 1), (1 << 31, 41)),  # device_enable_srq: handle
            (0x0607AF, 22, link + struct.pack(">6I", 0, 1000, 0, 1, 0, 0), (1 << 31,)),  # device_docmd: data
            (0x0607B1, 30, b"", (1 << 31,)),  # device_intr_srq: handle
        )
        before = self.krax.rss_kb()
        for proto in ("tcp", "udp"):
            for prog, proc, head, lengths in cases:
                for length in lengths:
                    with self.subTest(proto=proto, proc=proc, length=length):
                        self.assertEqual(self.declared_length_answer(proto, prog, proc, head, length), garbage_args)
        self.assertLess(self.krax.rss_kb() - before, 16 * 1024)
        # The service goes on: one piece at the bound is taken, and a client reads its answer.
        c = self.core()
        self.assertEqual(c.device_write(self.LINK, 2000, 0, vxi11.OP_FLAG_END, b" " * 1048576), (0, 1048576))
        self.assertEqual(self.write(c, "*IDN?"), (0, 5))
        self.assertTrue(self.read(c)[2].startswith(self.IDN_START))

    def test_visa_writes_and_reads_beyond_one_piece(self):
        rm = pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=bound_ms(20000), write_termination="\n")
        self.addCleanup(inst.close)
        inst.write("SYST:ERR")
        # pyvisa-py cuts a write into pieces of the announced size: all of them are taken, and the whole
        # message reaches the command parser, which refuses it as too long.
        text = "*ESE 4;" * (2 * 1048576 // 7 + 20)
        self.assertEqual(inst.write(text), len(text) + 1)
        self.assertEqual(inst.query("SYST:ERR?").strip(), '-223,"Too much data"')
        self.assertEqual(inst.query("*ESE?").strip(), "0")
        # A trace of 40001 points as text is one read; four of them in binary (1.28 MB) come in pieces of at
        # most the announced size, whatever a client asks for.
        inst.write(":SWE:POIN 40001")
        self.addCleanup(inst.write, ":SWE:POIN 1001")
        inst.write(":FORM ASCii")
        inst.write(":TRAC1:DATA?")
        text = inst.read_raw()
        self.assertEqual(len(text[2 + int(text[1:2]):].split(b",")), 40001)
        c = self.core()
        self.assertEqual(self.write(c, ":FORM REAL64"), (0, 12))
        self.addCleanup(self.write, c, ":FORM ASCii")
        query = ":TRAC1:DATA?;:TRAC2:DATA?;:TRAC3:DATA?;:TRAC4:DATA?"
        self.assertEqual(self.write(c, query), (0, len(query)))
        pieces = []
        while True:
            error, reason, data = self.read(c, size=1 << 24, io_timeout=bound_ms(5000))
            self.assertEqual(error, 0)
            pieces.append(data)
            if reason & vxi11.RX_END:
                break
        self.assertEqual([len(p) for p in pieces], [1048576, 4 * (8 + 8 * 40001) + 3 + 2 - 1048576])
        self.assertEqual(b"".join(pieces).count(b"#6320008"), 4)

    def test_visa_answer_of_several_pieces_whole_in_order(self):
        """Four 40001-point REAL64 traces in one answer (1.28 MB, over the announced piece size) read through
        pyvisa-py's INSTR session: the bytes are those of the same answer over the raw socket, and every
        piece but the last is of the announced size and carries no END."""
        query = b":TRAC1:DATA?;:TRAC2:DATA?;:TRAC3:DATA?;:TRAC1:DATA?"
        size = 4 * (8 + 8 * 40001) + 3 + 2
        rm = pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=bound_ms(20000))
        self.addCleanup(inst.close)
        inst.chunk_size = 8 << 20  # the pieces are then as large as the link allows
        inst.write(":SWE:POIN 40001")
        self.addCleanup(inst.write, ":SWE:POIN 1001")
        inst.write(":FORM REAL64")
        self.addCleanup(inst.write, ":FORM ASCii")
        inst.write(":INIT:CONT OFF")
        self.addCleanup(inst.write, ":INIT:CONT ON")
        self.assertEqual(inst.query("*OPC?").strip(), "1")

        def over_tcp():
            s = socket.create_connection(("127.0.0.1", PORT), timeout=bound(10))
            try:
                s.sendall(query + b"\n")
                data = b""
                while len(data) < size:
                    chunk = s.recv(1 << 20)
                    if not chunk:
                        break
                    data += chunk
                return data
            finally:
                s.close()

        interface = inst.visalib.sessions[inst.session].interface
        device_read = interface.device_read
        pieces = []

        def recorded(*args):
            answer = device_read(*args)
            pieces.append((answer[1], len(answer[2])))
            return answer

        interface.device_read = recorded
        for _ in range(5):  # a sweep that was still running when the traces were held changes them once more
            before = over_tcp()
            del pieces[:]
            inst.write(query.decode())
            got = inst.read_raw()
            if over_tcp() == before:
                break
        self.assertEqual(len(before), size)
        self.assertEqual(len(got), size)
        self.assertTrue(got == before, "the answer differs from the one over the raw socket")
        self.assertEqual(pieces, [(vxi11.RX_REQCNT, 1048576), (vxi11.RX_END, size - 1048576)])

    def test_long_answer_read_a_byte_at_a_time(self):
        """A client asks for the 4 MB ":SYST:IO?" answer with a requestSize of 1: each read returns the next
        byte with REQCNT, the service's memory stays where it was, and the rest then comes whole."""
        c = self.core()
        self.assertEqual(self.write(c, "SYST:IO?"), (0, 8))
        got = bytearray()
        rss = []
        for i in range(6000):
            error, reason, data = self.read(c, size=1, io_timeout=bound_ms(10000))
            self.assertEqual((error, reason, len(data)), (0, vxi11.RX_REQCNT, 1), i)
            got += data
            if i in (100, 5999):
                rss.append(self.krax.rss_kb())
        pieces = []
        while True:
            error, reason, data = self.read(c, size=1 << 22, io_timeout=bound_ms(10000))
            self.assertEqual(error, 0)
            pieces.append(reason)
            got += data
            if reason & vxi11.RX_END:
                break
        self.assertEqual(len(got), 4097023)
        self.assertTrue(got.startswith(b"SCPI_IOTEST\0"))
        self.assertEqual(len(set(got[12:])), 1)
        self.assertEqual(pieces, [vxi11.RX_REQCNT] * (len(pieces) - 1) + [vxi11.RX_END])
        self.assertLess(rss[1] - rss[0], 4 * 1024)

    def test_a_full_piece_goes_out_in_few_record_fragments(self):
        """A read of the announced piece size answered over TCP: the reply's RPC record arrives in fragments of
        the connection's send buffer, a few dozen at most, not in hundreds of small ones."""
        sock = socket.create_connection(("127.0.0.1", rpc_port("395183", "tcp")), timeout=bound(10))
        self.addCleanup(sock.close)

        def call(xid, proc, args):
            body = struct.pack(">10I", xid, 0, 2, 0x0607AF, 1, proc, 0, 0, 0, 0) + args
            sock.sendall(struct.pack(">I", 0x80000000 | len(body)) + body)
            fragments, record = [], b""
            while True:
                mark = self.exactly(sock, 4)
                (word,) = struct.unpack(">I", mark)
                fragments.append(word & 0x7FFFFFFF)
                record += self.exactly(sock, word & 0x7FFFFFFF)
                if word & 0x80000000:
                    return fragments, record

        text = b"SYST:IO?\n"
        call(1, 11, struct.pack(">5I", self.LINK, bound_ms(5000), 0, vxi11.OP_FLAG_END, len(text)) + text + b"\0" * 3)
        fragments, record = call(2, 12, struct.pack(">6I", self.LINK, 1048576, bound_ms(10000), 0, 0, 0))
        error, reason, length = struct.unpack(">3I", record[24:36])
        self.assertEqual((error, reason, length), (0, vxi11.RX_REQCNT, 1048576))
        self.assertEqual(len(record), 36 + length)
        self.assertLessEqual(len(fragments), 32, fragments[:4])
        c = self.core()
        self.assertEqual(c.device_clear(self.LINK, 0, 0, 0), 0)

    @staticmethod
    def exactly(sock, n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("the service closed the connection")
            data += chunk
        return data

    def test_nothing_to_read(self):
        c = self.core()
        self.write(c, "*CLS")
        self.assertEqual(self.read(c)[0], 15)
        self.write(c, "*IDN?")
        self.assertEqual(self.read(c, size=1)[:2], (0, 1))
        self.assertEqual(c.device_clear(self.LINK, 0, 0, 0), 0)
        self.assertEqual(self.read(c)[0], 15)


class FileContent(KraxWithVxi11):
    """File content (":SYST:CONF" arms a configuration upload) comes only from the client whose command armed
    it, over every transport, and over the socket an upload is taken whole however many reads it takes."""

    DISARMED = "is no longer awaited"
    TAKEN = "set system config:"
    NO_ERROR = '0,"No error"\r\n'

    def log(self):
        return self.krax.log()

    def wait_log(self, what, count):
        """Waits until the program's log holds `what` count times."""
        deadline = time.monotonic() + bound(10)
        while self.log().count(what) < count:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def raw(self):
        c = Raw()
        self.addCleanup(c.close)
        return c

    def vxi11(self):
        rm = pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=bound_ms(5000))
        return inst

    def test_a_websocket_client_that_arms_and_closes_leaves_the_next_vxi11_client_answered(self):
        import asyncio
        import json

        async def arm_and_close():
            ws = await web_login(9001)
            try:
                # The reply comes once the command ran: the content is armed.
                await ws.send(json.dumps({"req_type": "scpi_cmd", "cmd": ":SYST:CONF"}))
                self.assertEqual(json.loads(await asyncio.wait_for(ws.recv(), bound(10)))["ret_str"], "")
            finally:
                await ws.close()

        disarmed = self.log().count(self.DISARMED)
        asyncio.run(arm_and_close())
        self.assertTrue(self.wait_log(self.DISARMED, disarmed + 1), "the arming outlived its connection")
        inst = self.vxi11()
        self.assertTrue(inst.query("*IDN?").startswith("ORVELDYNE,"))
        inst.close()
        self.assertNotIn(self.TAKEN + "*IDN?", self.log())

    def test_a_vxi11_client_that_arms_and_closes_leaves_the_next_socket_client_answered(self):
        disarmed = self.log().count(self.DISARMED)
        inst = self.vxi11()
        inst.write(":SYST:CONF")
        c = self.raw()
        # Messages run in the order they came: the arming ran before this.
        self.assertEqual(c.query("*OPC?\n"), "1\r\n")
        inst.close()
        self.assertTrue(self.wait_log(self.DISARMED, disarmed + 1), "the arming outlived its link")
        self.assertTrue(c.query("*IDN?\n").startswith("ORVELDYNE,"))
        self.assertNotIn(self.TAKEN + "*IDN?", self.log())

    def test_a_second_arming_is_refused_and_the_first_clients_content_stays_content(self):
        a, b = self.raw(), self.raw()
        centre = b.query(":FREQ:CENT?\n")
        taken = self.log().count(self.TAKEN)
        # The answer comes once both lines ran: the content is armed.
        self.assertEqual(a.query("*OPC?\n:SYST:CONF\n"), "1\r\n")
        self.assertEqual(b.query(":SYST:CONF\n:SYST:ERR?\n"), '-200,"Execution error"\r\n')
        a.sock.sendall(b":FREQ:CENT 123e6\n")
        self.assertTrue(self.wait_log(self.TAKEN, taken + 1), "the content was not taken")
        self.assertIn(self.TAKEN + ":FREQ:CENT 123e6\n", self.log())
        self.assertEqual(b.query(":FREQ:CENT?\n"), centre)
        self.assertEqual(a.query(":SYST:ERR?\n"), self.NO_ERROR)

    def test_an_upload_of_many_reads_is_taken_whole_while_others_are_answered(self):
        a, b = self.raw(), self.raw()
        centre = b.query(":FREQ:CENT?\n")
        log = self.log()
        taken, unknown = log.count(self.TAKEN), log.count("unkown scpi cmd")
        content = ":FREQ:CENT 123456789\n" * 20000  # 420 kB: many reads
        sender = threading.Thread(target=a.sock.sendall, args=(b"*OPC?\n:SYST:CONF\n" + content.encode(),))
        sender.start()
        # Another client is answered while the upload comes in.
        self.assertTrue(b.query("*IDN?\n").startswith("ORVELDYNE,"))
        sender.join(bound(10))
        self.assertEqual(a.receive(), "1\r\n")
        self.assertTrue(self.wait_log(self.TAKEN, taken + 1), "the upload was not taken")
        log = self.log()
        self.assertEqual(log.count(self.TAKEN), taken + 1)
        self.assertTrue(self.TAKEN + content + ", %d" % (len(content) + 1) in log, "the upload was not taken whole")
        self.assertEqual(log.count("unkown scpi cmd"), unknown)
        self.assertEqual(b.query(":FREQ:CENT?\n"), centre)
        # After its pause the uploading client's next command is a command again.
        self.assertEqual(a.query(":SYST:ERR?\n"), self.NO_ERROR)


if __name__ == "__main__":
    private_net(rpc=True)
    KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
