#!/usr/bin/python3
"""Times the "SYSTem:IO?" answer (4,097,023 bytes, what the response buffer keeps of the 10 MiB test) from
the started krax over raw TCP (port 5025) and VXI-11 (pyvisa-py, TCPIP INSTR), beside a short query on
the same path and a plain loopback socket copy of the same number of bytes.

As in bench/sa_remote/trace_transfer.py, the short query ("*OPC?") measures the dispatch thread's pass,
and the answer's time beyond it is held against the copy. The two queries run in alternating blocks.
Asked back to back, most of the answer travels while the dispatch thread pauses after it (5 ms), so
"beyond the pass" shows little more than the handler's work. The spaced rows wait, untimed, until that
pause is over before each query: the answer's whole way (post, handler, the reply's copies, the send,
the client's reads) is then timed, and its time beyond the short query's is held against the copy.
The copy runs in the same alternating blocks (spaced alike), so each figure meets the same load.

A third path reads the same answer over VXI-11 with a plain RPC client (record fragments received into one
buffer made beforehand), which shows the service's own cost apart from pyvisa-py's unpacking in Python.

Usage: io_transfer.py [--short] <path of krax> [rounds]   (runs in a network of its own with a private
portmapper)
--short: one block of each (CI's check that the script still runs).
Exit status 0 when every answer came whole and krax ended with status 0 within 5 s of SIGTERM.
"""
import os
import socket
import statistics
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/communication"))
sys.path.insert(0, os.path.join(HERE, "../sa_remote"))
import pyvisa  # noqa: E402

import test_krax_remote as remote  # noqa: E402
from trace_transfer import LoopbackCopy, ended_cleanly, short_args, timed  # noqa: E402

SIZE = 4097023
BLOCK = 5
LINK = 3000
PASS_S = 0.008  # longer than the dispatch thread's pause after a message


def read_line(sock):
    data = b""
    while not data.endswith(b"\r\n"):
        chunk = sock.recv(256)
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


class RawVxi11:
    """The least a VXI-11 client does: calls as RPC records, replies received straight into one buffer."""

    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", remote.rpc_port("395183", "tcp")))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.xid = 0
        self.buf = bytearray(SIZE + (2 << 20))
        self.view = memoryview(self.buf)

    def _into(self, view):
        while len(view):
            n = self.sock.recv_into(view)
            if n == 0:
                raise ConnectionError("closed")
            view = view[n:]

    def call(self, proc, args, pos=0):
        """Sends one call; the reply's first 36 bytes come back, the rest lands in buf from pos. Returns
        (header, bytes after the header)."""
        self.xid += 1
        body = struct.pack(">10I", self.xid, 0, 2, 0x0607AF, 1, proc, 0, 0, 0, 0) + args
        self.sock.sendall(struct.pack(">I", 0x80000000 | len(body)) + body)
        head = bytearray(36)
        got = 0
        start = pos
        while True:
            mark = bytearray(4)
            self._into(memoryview(mark))
            (word,) = struct.unpack(">I", mark)
            left = word & 0x7FFFFFFF
            take = min(36 - got, left)
            self._into(memoryview(head)[got:got + take])
            got += take
            left -= take
            self._into(self.view[pos:pos + left])
            pos += left
            if word & 0x80000000:
                return bytes(head), pos - start

    def io_answer(self):
        text = b"SYST:IO?\n"
        self.call(11, struct.pack(">5I", LINK, 5000, 0, 8, len(text)) + text + b"\0" * 3)
        pos = 0
        while True:
            head, _ = self.call(12, struct.pack(">6I", LINK, 1 << 20, 10000, 0, 0, 0), pos)
            error, reason, length = struct.unpack(">3I", head[24:36])
            assert error == 0, error
            pos += length
            if reason & 4:
                break
        assert pos == SIZE, pos

    def short(self):
        text = b"*OPC?\n"
        self.call(11, struct.pack(">5I", LINK, 5000, 0, 8, len(text)) + text + b"\0" * 2)
        head, _ = self.call(12, struct.pack(">6I", LINK, 1 << 20, 10000, 0, 0, 0))
        assert struct.unpack(">3I", head[24:36])[2] == 3

    def close(self):
        self.sock.close()


def main():
    remote.private_net(rpc=True)
    short, args = short_args()
    remote.KRAX = os.path.abspath(args[0])
    rounds = BLOCK if short else int(args[1]) if len(args) > 1 else 30
    krax = remote.krax_with_vxi11()
    times = {}
    copy = LoopbackCopy(SIZE)
    try:
        raw = socket.create_connection(("127.0.0.1", remote.PORT))
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def tcp_io():
            raw.sendall(b"SYST:IO?\n")
            got = 0
            while got < SIZE:
                got += len(raw.recv(1 << 20))

        def tcp_short():
            raw.sendall(b"*OPC?\n")
            read_line(raw)

        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=20000)
        inst.chunk_size = 1 << 22

        def vxi_io():
            inst.write("SYST:IO?")
            data = inst.read_bytes(SIZE)
            assert len(data) == SIZE

        rpc = RawVxi11()
        paths = (("raw TCP", tcp_io, tcp_short),
                 ("VXI-11 via pyvisa-py", vxi_io, lambda: inst.query("*OPC?")),
                 ("VXI-11 plain RPC", rpc.io_answer, rpc.short))

        def spaced(fn):
            time.sleep(PASS_S)
            return timed(fn)

        for name, io, short in paths:
            for how, run in (("", timed), (", spaced", spaced)):
                lists = times[name + how] = ([], [], [])
                for _ in range(rounds // BLOCK):
                    for fn, into in zip((io, short, copy.once), lists):
                        block = [run(fn) for _ in range(BLOCK + 1)]
                        into.extend(block[1:])
        inst.close()
        rm.close()
        raw.close()
        rpc.close()
    finally:
        krax.stop()
        copy.close()
    print("SYST:IO? answer of %d bytes; medians of %d queries each, the loopback copy's in the same blocks" %
          (SIZE, rounds))
    for name, (io, short, copied) in times.items():
        t_ms, s_ms = statistics.median(io) * 1e3, statistics.median(short) * 1e3
        copy_ms = statistics.median(copied) * 1e3
        beyond = t_ms - s_ms
        print("%-28s answer %7.2f ms  short query %6.2f ms  beyond the pass %7.3f ms  copy %6.3f ms  "
              "copy/beyond %3.0f %%" % (name, t_ms, s_ms, beyond, copy_ms, 100 * copy_ms / beyond if beyond > 0 else 0))
    return 0 if ended_cleanly(krax) else 1


if __name__ == "__main__":
    sys.exit(main())
