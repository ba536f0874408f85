#!/usr/bin/python3
"""Times the "SYSTem:IO?" answer (4,097,023 bytes, what the response buffer keeps of the 10 MiB test) from
the started krax over raw TCP (port 5025) and VXI-11 (pyvisa-py, TCPIP INSTR), beside a short query on
the same path and a plain loopback socket copy of the same number of bytes.

As in bench/sa_remote/trace_transfer.py, the short query ("*OPC?") measures the dispatch thread's pass,
and the answer's time beyond it is held against the copy. The two queries run in alternating blocks.

Usage: io_transfer.py <path of krax> [rounds]   (runs in a network of its own with a private portmapper)
"""
import os
import socket
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/communication"))
sys.path.insert(0, os.path.join(HERE, "../sa_remote"))
import pyvisa  # noqa: E402

import test_krax_remote as remote  # noqa: E402
from trace_transfer import LoopbackCopy, read_line, timed  # noqa: E402

SIZE = 4097023
BLOCK = 5


def main():
    remote.private_net(rpc=True)
    remote.KRAX = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    krax = remote.krax_with_vxi11()
    times = {}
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

        paths = (("raw TCP", tcp_io, tcp_short),
                 ("VXI-11 via pyvisa-py", vxi_io, lambda: inst.query("*OPC?")))
        for name, io, short in paths:
            times[name] = ([], [])
            for _ in range(rounds // BLOCK):
                for fn, into in ((io, times[name][0]), (short, times[name][1])):
                    block = [timed(fn) for _ in range(BLOCK + 1)]
                    into.extend(block[1:])
        inst.close()
        rm.close()
        raw.close()
    finally:
        krax.stop()
    copy = LoopbackCopy(SIZE)
    copied = [copy.once() for _ in range(rounds)]
    copy.close()
    copy_ms = statistics.median(copied) * 1e3
    print("SYST:IO? answer of %d bytes; medians of %d queries each" % (SIZE, rounds))
    for name, (io, short) in times.items():
        t_ms, s_ms = statistics.median(io) * 1e3, statistics.median(short) * 1e3
        beyond = t_ms - s_ms
        print("%-20s answer %7.2f ms  short query %6.2f ms  beyond the pass %7.3f ms  copy/beyond %3.0f %%" %
              (name, t_ms, s_ms, beyond, 100 * copy_ms / beyond if beyond > 0 else 0))
    print("%-20s median %6.3f ms  mean %6.3f ms" % ("loopback socket copy", copy_ms, statistics.mean(copied) * 1e3))


if __name__ == "__main__":
    main()
