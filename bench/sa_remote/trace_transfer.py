#!/usr/bin/python3
"""Times a 40001-point REAL32 trace read from the started krax over raw TCP (port 5025) and VXI-11
(pyvisa-py, TCPIP INSTR), beside a plain loopback socket copy of the same number of bytes.

Usage: trace_transfer.py <path of krax> [rounds]   (needs rpcbind; takes port 5025 while it runs)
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


def socket_copy(size):
    """One loopback transfer of size bytes between two plain sockets, in seconds."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    payload = b"\0" * size

    def serve():
        conn, _ = server.accept()
        conn.recv(16)
        conn.sendall(payload)
        conn.close()

    t = threading.Thread(target=serve)
    t.start()
    c = socket.create_connection(server.getsockname())
    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    start = time.perf_counter()
    c.sendall(b"go\n")
    got = 0
    while got < size:
        chunk = c.recv(1 << 20)
        if not chunk:
            break
        got += len(chunk)
    elapsed = time.perf_counter() - start
    c.close()
    t.join()
    server.close()
    return elapsed


def main():
    remote.KRAX = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    krax = remote.krax_with_vxi11()
    try:
        raw = socket.create_connection(("127.0.0.1", remote.PORT))
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        raw.sendall(b":SWE:POIN %d\n:INIT:CONT OFF\n:FORM REAL32\n" % POINTS)
        raw.sendall(b"*OPC?\n")
        raw.recv(16)
        tcp = []
        for _ in range(rounds):
            start = time.perf_counter()
            raw.sendall(b":TRAC1:DATA?\n")
            size = read_block(raw)
            tcp.append(time.perf_counter() - start)
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=20000)
        vxi = []
        for _ in range(rounds):
            start = time.perf_counter()
            inst.write(":TRAC1:DATA?")
            inst.read_raw()
            vxi.append(time.perf_counter() - start)
        inst.close()
        rm.close()
        raw.close()
        copy = [socket_copy(size) for _ in range(rounds)]
    finally:
        krax.stop()
    for name, times in (("raw TCP (query and answer)", tcp), ("VXI-11 via pyvisa-py", vxi),
                        ("loopback socket copy", copy)):
        median = statistics.median(times)
        print("%-28s %8d bytes  median %7.2f ms  %7.1f MiB/s" % (name, size, median * 1e3,
                                                               size / median / (1 << 20)))


if __name__ == "__main__":
    main()
