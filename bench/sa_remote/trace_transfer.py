#!/usr/bin/python3
"""Times a 40001-point REAL32 trace read from the started krax over raw TCP (port 5025) and VXI-11, beside
a short query on the same path and a plain loopback socket copy of the same number of bytes.

The clients are lean, so the figures are the server's: every answer is read with recv_into into one
buffer made beforehand (no piece is joined to another, no buffer is made per read), over raw TCP and over
VXI-11 (a small client of the core channel's create_link, device_write and device_read). pyvisa-py's
VXI-11 client is timed as well, as a user meets it: its row includes its own reading and joining. The
loopback copy is served by a process of its own, so its sender never competes with the measuring client
for the interpreter.

A client that asks again as soon as it has its answer meets the dispatch thread's pass: the thread pauses
5 ms after each message, and the answer travels to the client during that pause. So one query after
another costs the pass plus the thread's own work for the message; the short query (":FORM?") measures
the pass, and the trace query's time beyond it is what the trace answer itself costs, to hold against
the copy. The two queries run in alternating blocks (the first of each block, which follows the other
kind, is not counted), so both see the same load.

Asked back to back, the answer travels during the pass and mostly hides in it. The spaced rows wait,
untimed, until the pass is over before each query, so the answer's whole way is timed; the loopback copy
runs in the same alternating blocks (spaced alike) and each row is held against its own copy.

Usage: trace_transfer.py [--short] <path of krax> [rounds]   (runs in a network of its own with a private
portmapper)
--short: one block of each (CI's check that the script still runs).
Exit status 0 when every answer came whole and krax ended with status 0 within 5 s of SIGTERM.
"""
import os
import socket
import statistics
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/communication"))
import pyvisa  # noqa: E402

import test_krax_remote as remote  # noqa: E402

POINTS = 40001
BLOCK = 5
PASS_S = 0.008  # longer than the dispatch thread's pause after a message
ANSWER_ROOM = 1 << 20  # the read buffer: a 40001-point REAL64 answer fits as well
STOP_S = 5.0  # the time krax has to end after SIGTERM


def recv_exactly(sock, view):
    """Fills view from the socket."""
    got = 0
    while got < len(view):
        n = sock.recv_into(view[got:])
        if n == 0:
            raise RuntimeError("the connection was closed")
        got += n


class TcpClient:
    """Raw TCP: answers are read into one buffer made beforehand."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = bytearray(ANSWER_ROOM)
        self.view = memoryview(self.buf)
        self.first_at = None

    def _more(self, got):
        n = self.sock.recv_into(self.view[got:])
        if n == 0:
            raise RuntimeError("the connection was closed")
        return got + n

    def block(self, query):
        """Sends the query and reads its "#<d><len><data>\\r\\n" answer; returns its size. first_at: when
        its first bytes came."""
        self.sock.sendall(query)
        got = self._more(0)
        self.first_at = time.perf_counter()
        while got < 2:
            got = self._more(got)
        digits = self.buf[1] - ord("0")
        while got < 2 + digits:
            got = self._more(got)
        total = 2 + digits + int(self.buf[2:2 + digits]) + 2
        if total > len(self.buf):
            raise RuntimeError("an answer of %d bytes does not fit the buffer" % total)
        while got < total:
            got = self._more(got)
        return total

    def line(self, query):
        """Sends the query and reads its answer line; returns its size. first_at as for block."""
        self.sock.sendall(query)
        got = self._more(0)
        self.first_at = time.perf_counter()
        while self.buf[got - 2:got] != b"\r\n":
            got = self._more(got)
        return got

    def close(self):
        self.sock.close()


class Vxi11Client:
    """The VXI-11 core channel over one TCP connection, with replies read fragment by fragment into one
    buffer made beforehand (record-marking headers apart, so the reply's bytes lie in one piece)."""

    PROG, VERS = 395183, 1
    CREATE_LINK, DEVICE_WRITE, DEVICE_READ, DESTROY_LINK = 10, 11, 12, 23
    END = 0x08  # the write's flag: the message ends here
    REASON_END = 0x04
    TIMEOUT_MS = 10000

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = bytearray(ANSWER_ROOM + 4096)
        self.view = memoryview(self.buf)
        self.head = bytearray(4)
        self.xid = 0
        device = b"inst0"
        body = struct.pack(">iiII", 1, 0, 0, len(device)) + device + b"\0" * (-len(device) % 4)
        at = self.call(self.CREATE_LINK, body)
        error, self.lid = struct.unpack_from(">iI", self.buf, at)
        if error:
            raise RuntimeError("create_link: error %d" % error)

    def call(self, proc, body):
        """One call; returns where its results begin in the buffer."""
        self.xid += 1
        head = struct.pack(">IIIIIIIIII", self.xid, 0, 2, self.PROG, self.VERS, proc, 0, 0, 0, 0)
        size = len(head) + len(body)
        self.sock.sendall(struct.pack(">I", 0x80000000 | size) + head + body)
        got = 0
        last = False
        while not last:
            recv_exactly(self.sock, memoryview(self.head))
            mark = struct.unpack(">I", self.head)[0]
            last = mark & 0x80000000 != 0
            n = mark & 0x7FFFFFFF
            if got + n > len(self.buf):
                raise RuntimeError("a reply of more than %d bytes" % len(self.buf))
            recv_exactly(self.sock, self.view[got:got + n])
            got += n
        xid, kind, status, _, verf_len = struct.unpack_from(">IIIII", self.buf, 0)
        at = 20 + (verf_len + 3) // 4 * 4
        accepted = struct.unpack_from(">I", self.buf, at)[0]
        if xid != self.xid or kind != 1 or status != 0 or accepted != 0:
            raise RuntimeError("the call %d was not answered (%d %d %d)" % (proc, kind, status, accepted))
        return at + 4

    def write(self, data):
        body = struct.pack(">IIIII", self.lid, self.TIMEOUT_MS, 0, self.END, len(data)) + data
        body += b"\0" * (-len(data) % 4)
        at = self.call(self.DEVICE_WRITE, body)
        error = struct.unpack_from(">i", self.buf, at)[0]
        if error:
            raise RuntimeError("device_write: error %d" % error)

    def read(self):
        """One whole answer; returns its size (the bytes lie in the buffer one read at a time)."""
        total = 0
        while True:
            body = struct.pack(">IIIIII", self.lid, ANSWER_ROOM, self.TIMEOUT_MS, 0, 0, 0)
            at = self.call(self.DEVICE_READ, body)
            error, reason, n = struct.unpack_from(">iiI", self.buf, at)
            if error:
                raise RuntimeError("device_read: error %d" % error)
            total += n
            if reason & self.REASON_END:
                return total

    def query(self, text):
        self.write(text)
        return self.read()

    def close(self):
        try:
            self.call(self.DESTROY_LINK, struct.pack(">I", self.lid))
        finally:
            self.sock.close()


# The loopback copy's server, run as a process of its own: on one kept connection each request byte is
# answered with size bytes.
COPY_SERVER = r"""
import socket, sys
size = int(sys.argv[1])
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
print(server.getsockname()[1], flush=True)
conn, _ = server.accept()
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
payload = bytes(size)
while conn.recv(1):
    conn.sendall(payload)
"""


class LoopbackCopy:
    """A plain copy of size bytes from another process, read as the trace answers are."""

    def __init__(self, size):
        self.size = size
        self.proc = subprocess.Popen([sys.executable, "-c", COPY_SERVER, str(size)], stdout=subprocess.PIPE)
        port = int(self.proc.stdout.readline())
        self.client = socket.create_connection(("127.0.0.1", port))
        self.client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.view = memoryview(bytearray(size))

    def once(self):
        self.client.sendall(b"g")
        recv_exactly(self.client, self.view)

    def close(self):
        self.client.close()
        self.proc.wait(10)


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def cpu_s(pid):
    """The processor time all threads of the process have run, in seconds (the scheduler's own count, in
    nanoseconds, so unlike a wall time it does not grow with the machine's load)."""
    total = 0
    for name in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, name)) as f:
                total += int(f.read().split()[0])
        except OSError:  # a thread that ended meanwhile
            pass
    return total * 1e-9


def first_bytes(raw, query, read, rounds, pid):
    """Over raw TCP, spaced: the medians of the time to the answer's first bytes and to its end (the
    server's work before it answers apart from the answer's way), and the server's processor time per
    query (its idle threads' share of the same time included)."""
    first, whole = [], []
    cpu = cpu_s(pid)
    for _ in range(rounds):
        time.sleep(PASS_S)
        start = time.perf_counter()
        read(query)
        end = time.perf_counter()
        first.append(raw.first_at - start)
        whole.append(end - start)
    return statistics.median(first), statistics.median(whole), (cpu_s(pid) - cpu) / rounds


def short_args():
    """(whether --short was given, the other arguments); usage and exit without a path of krax."""
    args = [a for a in sys.argv[1:] if a != "--short"]
    if not args:
        sys.exit(sys.modules["__main__"].__doc__)
    return "--short" in sys.argv, args


def ended_cleanly(krax):
    """Prints how krax ended after SIGTERM; whether it ended with status 0 within STOP_S."""
    print("krax after SIGTERM: %s after %.1f s" % (krax.status if krax.status is not None else "KILLED", krax.stop_s))
    return krax.status == 0 and krax.stop_s <= STOP_S


def main():
    remote.private_net(rpc=True)
    short, args = short_args()
    remote.KRAX = os.path.abspath(args[0])
    rounds = BLOCK if short else int(args[1]) if len(args) > 1 else 60
    krax = remote.krax_with_vxi11()
    times = {}
    copy = None
    try:
        raw = TcpClient(remote.PORT)
        raw.sock.sendall(b":SWE:POIN %d\n:INIT:CONT OFF\n:FORM REAL32\n" % POINTS)
        raw.line(b"*OPC?\n")
        size = raw.block(b":TRAC1:DATA?\n")
        copy = LoopbackCopy(size)
        lean = Vxi11Client(remote.rpc_port("395183", "tcp"))
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=20000)
        paths = (("raw TCP", lambda: raw.block(b":TRAC1:DATA?\n"), lambda: raw.line(b":FORM?\n")),
                 ("VXI-11, lean client", lambda: lean.query(b":TRAC1:DATA?\n"), lambda: lean.query(b":FORM?\n")),
                 ("VXI-11 via pyvisa-py", lambda: (inst.write(":TRAC1:DATA?"), inst.read_raw()),
                  lambda: (inst.write(":FORM?"), inst.read_raw())))

        def spaced(fn):
            time.sleep(PASS_S)
            return timed(fn)

        for name, trace, short in paths:
            for how, run in (("", timed), (", spaced", spaced)):
                lists = times[name + how] = ([], [], [])
                for _ in range(rounds // BLOCK):
                    for fn, into in zip((trace, short, copy.once), lists):
                        block = [run(fn) for _ in range(BLOCK + 1)]
                        into.extend(block[1:])
        split = [first_bytes(raw, b":TRAC1:DATA?\n", raw.block, rounds, krax.proc.pid),
                 first_bytes(raw, b":FORM?\n", raw.line, rounds, krax.proc.pid)]
        inst.close()
        rm.close()
        lean.close()
        raw.close()
    finally:
        krax.stop()
        if copy:
            copy.close()
    print("40001-point REAL32 trace, %d bytes with its header; medians of %d queries each, the loopback "
          "copy's in the same blocks; beyond 5 ms: the trace against a flat pass" % (size, rounds))
    for name, (trace, short, copied) in times.items():
        t_ms, s_ms, c_ms = (statistics.median(x) * 1e3 for x in (trace, short, copied))
        print("%-30s trace %6.2f ms  short query %6.2f ms  beyond the pass %6.3f ms  beyond 5 ms %6.3f ms  "
              "copy %6.3f ms" % (name, t_ms, s_ms, t_ms - s_ms, t_ms - 5.0, c_ms))
    for name, (first, whole, cpu) in zip(("trace", "short query"), split):
        print("raw TCP, spaced, %-11s first bytes after %6.3f ms, end after %6.3f ms, krax's processor time "
              "%6.3f ms per query" % (name + ":", first * 1e3, whole * 1e3, cpu * 1e3))
    return 0 if ended_cleanly(krax) else 1


if __name__ == "__main__":
    sys.exit(main())
