# Runs inside the emulated machine under this machine's own Python, shared read-only into it: pyvisa-py
# finds the gadget on the dummy controller's bus and asks it "*IDN?" through its own USB TMC code (it
# takes the device from the kernel's host driver and resets the port first). Prints result lines as
# the other checks do.
import sys

import pyvisa

RESOURCE = "USB0::4617::1::SN001::0::INSTR"  # ids in decimal: 0x1209, 0x0001
IDN = "KRAX,VM-TEST,SN001,1.0\n"


failed = 0


def check(ok, name, detail=""):
    global failed
    failed += 0 if ok else 1
    print(("vmtest ok: %s" % name) if ok else ("vmtest FAIL: %s (%s)" % (name, detail)), flush=True)
    return ok


rm = pyvisa.ResourceManager("@py")
found = [r for r in rm.list_resources() if r.startswith("USB")]
if check(RESOURCE in found, "pyvisa-py lists " + RESOURCE, repr(found)):
    inst = rm.open_resource(RESOURCE)
    inst.timeout = 10000
    try:
        answer = inst.query("*IDN?")
    except Exception as e:  # the check reports it
        answer = repr(e)
    check(answer == IDN, 'pyvisa-py query("*IDN?")', repr(answer))
    inst.close()
sys.exit(1 if failed else 0)
