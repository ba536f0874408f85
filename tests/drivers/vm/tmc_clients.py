# Runs inside the emulated machine under this machine's own Python, shared read-only into it, while the
# program's own USB TMC device path (tmc_vmserver: the transport on /dev/gtmc0 with the SCPI server
# behind it) serves the gadget. Two hosts ask it in turn over the dummy USB link: first the kernel's USB
# TMC host driver through /dev/usbtmc0, then pyvisa-py through its own USB TMC code (it takes the device
# from the kernel's driver and resets the port, so it goes last). Prints result lines as the other
# checks do.
#
#   python3 - TRACE-FILE < tmc_clients.py
import ctypes
import errno
import fcntl
import glob
import os
import signal
import struct
import sys
import time

HOST_DEVICE = "/dev/usbtmc0"
RESOURCE = "USB0::4617::1::SN001::0::INSTR"  # ids in decimal: 0x1209, 0x0001
IDN = b"ORVELDYNE,KRX-VM,SN001,1.0\r\n"
POINTS = 40001


# ioctls of the kernel's USB TMC host driver (linux/usb/tmc.h): type '[', argument sizes in bits 16-29.
def _ioc(direction, nr, size):
    return direction << 30 | size << 16 | ord("[") << 8 | nr


USBTMC_IOCTL_SET_TIMEOUT = _ioc(1, 10, 4)
USBTMC_IOCTL_EOM_ENABLE = _ioc(1, 11, 1)
USBTMC_IOCTL_MSG_IN_ATTR = _ioc(2, 24, 1)
USBTMC_IOCTL_CTRL_REQUEST = _ioc(3, 8, 16)  # struct usbtmc_ctrlrequest, packed
USBTMC_IOCTL_WRITE = _ioc(3, 13, 20)  # struct usbtmc_message, packed
USBTMC_IOCTL_READ = _ioc(3, 14, 20)

failed = 0


def check(ok, name, detail=""):
    global failed
    failed += 0 if ok else 1
    print(("vmtest ok: %s" % name) if ok else ("vmtest FAIL: %s (%r)" % (name, detail)), flush=True)
    return ok


def wait_for_file(path, seconds):
    end = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


def block(body):
    """The definite-length block the server answers a trace with."""
    length = b"%d" % len(body)
    return b"#%d%s%s" % (len(length), length, body)


# ---- the kernel's USB TMC host driver ---------------------------------------------------------------------


def kernel_read(fd, limit=1 << 20):
    """One whole reply: reads until a transfer carries EOM."""
    reply = b""
    for _ in range(64):
        reply += os.read(fd, limit)
        attr = bytearray(1)
        fcntl.ioctl(fd, USBTMC_IOCTL_MSG_IN_ATTR, attr)
        if attr[0] & 1:
            break
    return reply


def kernel_query(fd, text):
    os.write(fd, text)
    return kernel_read(fd)


def kernel_eom(fd, on):
    fcntl.ioctl(fd, USBTMC_IOCTL_EOM_ENABLE, bytes([1 if on else 0]))


def bulk_in_endpoint():
    """The address of the USB TMC interface's bulk-IN endpoint, from the host's view in sysfs."""
    for intf in glob.glob("/sys/bus/usb/devices/*:1.0"):
        if open(intf + "/bInterfaceClass").read().strip() != "fe":
            continue
        for ep in glob.glob(intf + "/ep_*"):
            if open(ep + "/type").read().strip() == "Bulk" and open(ep + "/direction").read().strip() == "in":
                return int(open(ep + "/bEndpointAddress").read(), 16)
    return None


def raw_transfer(fd, request, data):
    """A bulk transfer of the bytes in data (OUT) or into it (IN) as given, without the driver's headers."""
    buf = ctypes.create_string_buffer(bytes(data), len(data))
    msg = bytearray(struct.pack("<IIIQ", len(data), 0, 0, ctypes.addressof(buf)))
    fcntl.ioctl(fd, request, msg, True)
    return buf.raw[: struct.unpack_from("<I", msg, 4)[0]]


def control(fd, request, value, index, length):
    """A class request to the bulk-IN endpoint; its reply."""
    buf = ctypes.create_string_buffer(length)
    req = bytearray(struct.pack("<BBHHHQ", 0xA2, request, value, index, length, ctypes.addressof(buf)))
    n = fcntl.ioctl(fd, USBTMC_IOCTL_CTRL_REQUEST, req, True)
    return buf.raw[:n]


def kernel_abort_checks(fd):
    """The host aborts a long reply after its first request's worth; the rest never reaches it."""
    tag = 0x5A
    ep = bulk_in_endpoint()
    try:
        os.write(fd, b"SYST:TEST:TRAC?\n")
        raw_transfer(fd, USBTMC_IOCTL_WRITE, bytes([2, tag, tag ^ 0xFF, 0]) + struct.pack("<I", 1 << 20) + bytes(4))
        first = raw_transfer(fd, USBTMC_IOCTL_READ, bytes(8192))
        aborted = control(fd, 3, tag, ep, 2)  # INITIATE_ABORT_BULK_IN
        # As the host driver does: drain what the device still had queued, then wait for the abort.
        fcntl.ioctl(fd, USBTMC_IOCTL_SET_TIMEOUT, (300).to_bytes(4, "little"))
        for _ in range(30):
            try:
                if len(raw_transfer(fd, USBTMC_IOCTL_READ, bytes(4096))) < 4096:
                    break
            except OSError:
                break
        status = b""
        for _ in range(100):
            status = control(fd, 4, 0, ep, 8)  # CHECK_ABORT_BULK_IN_STATUS
            if status[:1] != b"\x02":
                break
            time.sleep(0.01)
        got = (first[12:20], aborted, status[:1])
    except OSError as e:
        got = repr(e)
    check(got == (b"#6160004", bytes([1, tag]), b"\x01"), "usbtmc host: a reply is aborted while it goes out", got)
    fcntl.ioctl(fd, USBTMC_IOCTL_SET_TIMEOUT, (1500).to_bytes(4, "little"))
    try:
        rest = os.read(fd, 1 << 20)
    except OSError as e:
        rest = e.errno
    check(rest == errno.ETIMEDOUT, "usbtmc host: the rest of the aborted reply never comes", rest[:40] if isinstance(rest, bytes) else rest)
    fcntl.ioctl(fd, USBTMC_IOCTL_SET_TIMEOUT, (10000).to_bytes(4, "little"))
    try:
        got = kernel_query(fd, b"*IDN?\n")
    except OSError as e:
        got = repr(e)
    check(got == IDN, 'usbtmc host: after the abort "*IDN?" is answered', got)


def kernel_checks(body):
    fd = os.open(HOST_DEVICE, os.O_RDWR)
    fcntl.ioctl(fd, USBTMC_IOCTL_SET_TIMEOUT, (10000).to_bytes(4, "little"))
    tests = [
        ('usbtmc host: "*IDN?"', b"*IDN?\n", IDN),
        ("usbtmc host: an unknown header is refused", b"NO:SUCH:HEADER\n", b""),
        ('usbtmc host: ":SYST:ERR?" reads its error', b":SYST:ERR?\n", b'-113,"Undefined header"\r\n'),
        ('usbtmc host: then ":SYST:ERR?" reads none', b":SYST:ERR?\n", b'0,"No error"\r\n'),
    ]
    for name, text, want in tests:
        try:
            if want:
                got = kernel_query(fd, text)
            else:
                os.write(fd, text)
                got = b""
        except OSError as e:
            got = repr(e)
        check(got == want, name, got[:80])

    try:
        got = kernel_query(fd, b"SYST:TEST:TRAC?\n")
    except OSError as e:
        got = repr(e).encode()
    whole = block(body) + b"\r\n"
    check(
        got == whole,
        "usbtmc host: a %d-point REAL32 trace arrives whole and in order" % POINTS,
        "%d bytes of %d, first difference at %s"
        % (len(got), len(whole), next((i for i, (a, b) in enumerate(zip(got, whole)) if a != b), "the end")),
    )

    # One command message in three bulk-OUT transfers: only the last carries EOM. A device that took
    # each transfer for a command would refuse "*ES" and leave the enable register alone.
    try:
        kernel_query(fd, b"*ESE 0;*ESE?\n")
        kernel_eom(fd, False)
        os.write(fd, b"*ES")
        os.write(fd, b"E 2")
        kernel_eom(fd, True)
        os.write(fd, b"4\n")
        got = kernel_query(fd, b"*ESE?\n") + kernel_query(fd, b":SYST:ERR?\n")
    except OSError as e:
        got = repr(e).encode()
    check(got == b'24\r\n0,"No error"\r\n', "usbtmc host: a command split over three transfers is one command", got)
    kernel_abort_checks(fd)
    os.close(fd)


# ---- pyvisa-py ----------------------------------------------------------------------------------------------


def pyvisa_checks(body):
    import pyvisa

    rm = pyvisa.ResourceManager("@py")
    found = [r for r in rm.list_resources() if r.startswith("USB")]
    if not check(RESOURCE in found, "pyvisa-py lists " + RESOURCE, found):
        return
    inst = rm.open_resource(RESOURCE)
    inst.timeout = 10000
    for name, text, want in [
        ('pyvisa-py: "*IDN?"', b"*IDN?\n", IDN),
        ('pyvisa-py: ":SYST:ERR?"', b":SYST:ERR?\n", b'0,"No error"\r\n'),
        ("pyvisa-py: a %d-point REAL32 trace arrives whole and in order" % POINTS, b"SYST:TEST:TRAC?\n",
         block(body) + b"\r\n"),
    ]:
        try:
            inst.write_raw(text)
            got = inst.read_raw()
        except Exception as e:  # the check reports it
            got = repr(e).encode()
        check(got == want, name, got[:80])
    inst.close()


def out_of_time(signum, frame):
    check(False, "the clients finish within %d s" % LIMIT_S)
    os._exit(1)


LIMIT_S = 180
signal.signal(signal.SIGALRM, out_of_time)
signal.alarm(LIMIT_S)
trace_file = sys.argv[1]
if check(wait_for_file(trace_file, 60), "the program's USB TMC device path starts", trace_file):
    with open(trace_file, "rb") as f:
        trace = f.read()
    check(len(trace) == POINTS * 4, "the program's trace holds %d REAL32 points" % POINTS, len(trace))
    kernel_checks(trace)
    pyvisa_checks(trace)
sys.exit(1 if failed else 0)
