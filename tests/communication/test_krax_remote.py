#!/usr/bin/python3
"""The built krax answering SCPI on TCP port 5025: a VISA client (pyvisa with pyvisa-py) and raw sockets.

Each start runs the program in its own temporary directory and always ends it with SIGTERM.
Usage: test_krax_remote.py <path of krax>
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pyvisa

KRAX = None
PORT = 5025
RESOURCE = "TCPIP::127.0.0.1::%d::SOCKET" % PORT


def port_open():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=0.2):
            return True
    except OSError:
        return False


class Krax:
    """One run of the program; the port is taken only by it. prepare(dir) lays out files before the start."""

    def __init__(self, prepare=None):
        if port_open():
            raise RuntimeError("port %d is already served by another program" % PORT)
        self.dir = tempfile.mkdtemp(prefix="krax-remote-")
        if prepare:
            prepare(self.dir)
        self.err = open(os.path.join(self.dir, "stderr.txt"), "wb")
        self.proc = subprocess.Popen([KRAX], cwd=self.dir, stdout=subprocess.DEVNULL, stderr=self.err)
        deadline = time.time() + 30
        while not port_open():
            if self.proc.poll() is not None or time.time() > deadline:
                self.stop()
                raise RuntimeError("krax did not open port %d" % PORT)
            time.sleep(0.05)

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return -1

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.err.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Raw:
    """A plain TCP client: one send is one message."""

    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=5)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def query(self, text, wait=5.0):
        self.sock.sendall(text.encode("latin-1"))
        return self.receive(wait)

    def receive(self, wait=5.0):
        data = b""
        self.sock.settimeout(wait)
        try:
            while not data.endswith(b"\r\n"):
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                data += chunk
                self.sock.settimeout(0.05)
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
            self.assertLess(time.monotonic() - t0, 0.8)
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
            self.assertLess(time.monotonic() - t0, 0.8)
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
        inst = rm.open_resource(RESOURCE, read_termination="\n", write_termination="\n", timeout=5000)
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
        # The operation-complete bit reads 0 while any message but "*OPC" runs.
        self.assertEqual(c.query("*OPC?;*IDN?\n"), "1;" + idn)
        self.assertEqual(c.query("*IDN?;*OPC?\n"), idn[:-2] + ";0\r\n")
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

    def test_bad_input_many_clients_and_memory(self):
        before = self.krax.rss_kb()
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
        # The sessions end once the program sees their sockets close: wait for the memory to come back.
        deadline = time.monotonic() + 5
        after = self.krax.rss_kb()
        while after - before >= 16 * 1024 and time.monotonic() < deadline:
            time.sleep(0.05)
            after = self.krax.rss_kb()
        self.assertLess(after - before, 16 * 1024, (before, after))


if __name__ == "__main__":
    KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
