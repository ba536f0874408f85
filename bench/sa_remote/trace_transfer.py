#!/usr/bin/python3
"""Times a 40001-point REAL32 trace read from the started krax over raw TCP (port 5025) and VXI-11
(pyvisa-py, TCPIP INSTR), beside a short query on the same path and a plain loopback socket copy of the
same number of bytes.

A client that asks again as soon as it has its answer meets the dispatch thread's pass: the thread pauses
5 ms after each message, and the answer travels to the client during that pause. So one query after
another costs the pass plus the thread's own work for the message; the short query (":FORM?") measures
the pass, and the trace query's time beyond it is what the trace answer itself costs, to hold against
the copy. The two queries run in alternating blocks (the first of each block, which follows the other
kind, is not counted), so both see the same load.

Asked back to back, the answer travels during the pass and mostly hides in it. The spaced rows wait,
untimed, until the pass is over before each query, so the answer's whole way is timed; the loopback copy
runs in the same alternating blocks (spaced alike) and each row is held against its own copy.

Usage: trace_transfer.py <path of krax> [rounds]   (runs in a network of its own with a private portmapper)
"""
import os
import socket
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/communication"))
import pyvisa  # noqa: E402

import test_krax_remote as remote  # noqa: E402

POINTS = 40001
BLOCK = 5
PASS_S = 0.008  # longer than the dispatch thread's pause after a message


def read_block(sock):
    """Reads one "#<d><len><data>\\r\\n" answer; returns its size."""
    data = b""
    while len(data) < 2:
        data += sock.recv(65536)
    digits = int(data[1:2])
    while len(data) < 2 + digits:
        data += sock.recv(65536)
    total = 2 + digits + int(data[2:2 + digits]) + 2
    while len(data) < total:
        data += sock.recv(1 << 20)
    return len(data)


def read_line(sock):
    data = b""
    while not data.endswith(b"\r\n"):
        data += sock.recv(256)
    return data


class LoopbackCopy:
    """A plain server thread on one kept connection: each request byte is answered with size bytes."""

    def __init__(self, size):
        self.size = size
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.thread = threading.Thread(target=self.serve)
        self.thread.start()
        self.client = socket.create_connection(self.server.getsockname())
        self.client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def serve(self):
        conn, _ = self.server.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        payload = b"\0" * self.size
        while conn.recv(1):
            conn.sendall(payload)
        conn.close()

    def once(self):
        start = time.perf_counter()
        self.client.sendall(b"g")
        got = 0
        while got < self.size:
            got += len(self.client.recv(1 << 20))
        return time.perf_counter() - start

    def close(self):
        self.client.close()
        self.thread.join()
        self.server.close()


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def main():
    remote.private_net(rpc=True)
    remote.KRAX = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    krax = remote.krax_with_vxi11()
    times = {}
    copy = None
    try:
        raw = socket.create_connection(("127.0.0.1", remote.PORT))
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        raw.sendall(b":SWE:POIN %d\n:INIT:CONT OFF\n:FORM REAL32\n" % POINTS)
        raw.sendall(b"*OPC?\n")
        read_line(raw)
        sizes = []

        def tcp_trace():
            raw.sendall(b":TRAC1:DATA?\n")
            sizes.append(read_block(raw))

        def tcp_short():
            raw.sendall(b":FORM?\n")
            read_line(raw)

        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=20000)
        paths = (("raw TCP", tcp_trace, tcp_short),
                 ("VXI-11 via pyvisa-py", lambda: (inst.write(":TRAC1:DATA?"), inst.read_raw()),
                  lambda: (inst.write(":FORM?"), inst.read_raw())))
        tcp_trace()
        copy = LoopbackCopy(sizes[0])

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
        inst.close()
        rm.close()
        raw.close()
    finally:
        krax.stop()
        if copy:
            copy.close()
    print("40001-point REAL32 trace, %d bytes with its header; medians of %d queries each, the loopback "
          "copy's in the same blocks; beyond 5 ms: the trace against a flat pass" % (sizes[0], rounds))
    for name, (trace, short, copied) in times.items():
        t_ms, s_ms, c_ms = (statistics.median(x) * 1e3 for x in (trace, short, copied))
        print("%-30s trace %6.2f ms  short query %6.2f ms  beyond the pass %6.3f ms  beyond 5 ms %6.3f ms  "
              "copy %6.3f ms" % (name, t_ms, s_ms, t_ms - s_ms, t_ms - 5.0, c_ms))


if __name__ == "__main__":
    main()
