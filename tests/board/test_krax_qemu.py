#!/usr/bin/python3
"""The host form of krax cross-built for aarch64 (it touches nothing on the machine), started under
qemu-aarch64 by the remote tests' harness, answering a VISA client (pyvisa-py) over TCP.

Usage: test_krax_qemu.py <launcher>   (a program that starts that krax under the emulator)
"""
import os
import sys
import unittest

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "communication"))
import test_krax_remote as remote  # noqa: E402


class UnderEmulator(unittest.TestCase):
    def test_identification_and_error_queue(self):
        # qemu-aarch64 translates the program as it runs: its start-up (fonts, parameters, engines) takes many
        # times as long as a native one, more still on a loaded machine.
        remote.Krax.start_wait = 120
        krax = remote.Krax()
        self.addCleanup(krax.stop)
        rm = remote.pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        inst = rm.open_resource(remote.RESOURCE, read_termination="\n", write_termination="\n", timeout=20000)
        self.addCleanup(inst.close)
        idn = inst.query("*IDN?").strip().split(",")
        self.assertEqual(len(idn), 4, idn)
        self.assertEqual(idn[0], "ORVELDYNE")
        inst.write(":NO:SUCH:HEADer 1")
        self.assertEqual(inst.query(":SYST:ERR?").strip(), '-113,"Undefined header"')
        self.assertEqual(inst.query(":SYST:ERR?").strip(), '0,"No error"')


if __name__ == "__main__":
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main()
