#!/usr/bin/python3
"""A client of the started krax that asks for a 40001-point trace in 32-bit floats and leaves while the
answer is being written (over TCP and the websocket its connection reset once the first bytes arrived; over
VXI-11 closed as soon as the read is asked for), then a new connection over the same transport that asks
"*IDN?". Prints that answer; exits 1 when a step fails. The websocket's answers are JSON text, which
cannot carry the binary block: there the trace is asked for as text (about 560 kB).
Usage: peer_leaves.py tcp|vxi11|websocket      (krax on 127.0.0.1, its ports being opened)
"""
import asyncio
import base64
import json
import os
import socket
import struct
import sys
import time

# The suite's one scale of time-outs (bound, bound_ms); the module leaves no compiled copy in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "communication"))
from test_krax_remote import bound, bound_ms  # noqa: E402

SCPI_PORT, CTRL_PORT = 5025, 9001
TRACE = ":TRAC1:DATA?"
LOGIN = {"req_type": "login", "user_name": "admin", "password": "kop-e"}
# Closed with a reset: what the peer still writes meets a connection that is gone.
RESET = struct.pack("ii", 1, 0)


def connect(port, deadline=30):
    end = time.monotonic() + bound(deadline)
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=bound(20))
        except OSError:
            if time.monotonic() > end:
                raise
            time.sleep(0.1)


def tcp_query(sock, text):
    sock.sendall(text.encode() + b"\n")
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = sock.recv(4096)
        if not chunk:
            break
        answer += chunk
    return answer.decode(errors="replace").strip()


def prepare(form):
    """The long answer: 40001 points in the given format (the instrument's settings, not the session's)."""
    with connect(SCPI_PORT) as s:
        s.sendall((":SWE:POIN 40001;:FORM %s\n" % form).encode())
        if tcp_query(s, ":SWE:POIN?") != "40001":
            sys.exit("the points were not set")


def leave_tcp():
    s = connect(SCPI_PORT)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.sendall(TRACE.encode() + b"\n")
    if not s.recv(16):
        sys.exit("no answer began")
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, RESET)
    s.close()


def idn_tcp():
    with connect(SCPI_PORT) as s:
        return tcp_query(s, "*IDN?")


def leave_vxi11():
    from pyvisa_py.protocols import rpc, vxi11
    # The program registers its VXI-11 service with the portmapper a moment after its ports open; until
    # then the portmapper knows nothing, or still the port of the run before (refused).
    end = time.monotonic() + bound(30)
    while True:
        try:
            c = vxi11.CoreClient("127.0.0.1")
            err, link, _, _ = c.create_link(0, False, 0, "inst0")
            break
        except (rpc.RPCError, OSError):
            if time.monotonic() > end:
                raise
            time.sleep(0.2)
    if err:
        sys.exit("no link: %d" % err)
    err, _ = c.device_write(link, bound_ms(10000), 0, 0x8, TRACE.encode() + b"\n")
    if err:
        sys.exit("the query was not taken: %d" % err)
    # The read is asked for and the connection closed at once, while the service writes the reply: the RPC
    # library writes its fragments with plain write(), the second of which meets the closed peer.
    c.start_call(vxi11.DEVICE_READ)
    c.packer.pack_device_read_parms((link, 1 << 20, bound_ms(10000), 0, 0, 0))
    rpc._sendrecord(c.sock, c.packer.get_buf(), timeout=bound(10))
    c.sock.close()


def idn_vxi11():
    import pyvisa
    rm = pyvisa.ResourceManager("@py")
    try:
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR", timeout=bound_ms(20000))
        answer = inst.query("*IDN?").strip()
        inst.close()
        return answer
    finally:
        rm.close()


async def ws_open():
    import websockets
    end = time.monotonic() + bound(30)
    while True:
        try:
            ws = await websockets.connect("ws://127.0.0.1:%d" % CTRL_PORT, max_size=8 << 20,
                                          open_timeout=bound(10))
            break
        except OSError:
            if time.monotonic() > end:
                sys.exit("port %d does not accept" % CTRL_PORT)
            await asyncio.sleep(0.1)
    if await asyncio.wait_for(ws.recv(), bound(20)) != "connected":
        sys.exit("no greeting")
    await ws.send(json.dumps(LOGIN))
    if json.loads(await asyncio.wait_for(ws.recv(), bound(20))).get("status") != "success":
        sys.exit("no login")
    return ws


def ws_frame(text):
    """A client's text frame (masked, as a client must send it)."""
    data = text.encode()
    mask = os.urandom(4)
    head = bytes([0x81])
    if len(data) < 126:
        head += bytes([0x80 | len(data)])
    else:
        head += bytes([0x80 | 126]) + struct.pack(">H", len(data))
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def ws_read_frame(sock):
    """The payload of the server's next frame (unmasked)."""
    def exactly(n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                sys.exit("the connection ended")
            data += chunk
        return data
    head = exactly(2)
    n = head[1] & 0x7F
    if n == 126:
        n = struct.unpack(">H", exactly(2))[0]
    elif n == 127:
        n = struct.unpack(">Q", exactly(8))[0]
    return exactly(n)


def leave_websocket():
    """By hand on a plain socket, so that the answer's first bytes can be taken and the rest left."""
    s = connect(CTRL_PORT)
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (CTRL_PORT, key)).encode())
    reply = b""
    while b"\r\n\r\n" not in reply:
        chunk = s.recv(1)
        if not chunk:
            sys.exit("no upgrade")
        reply += chunk
    if b" 101 " not in reply.split(b"\r\n")[0]:
        sys.exit("no upgrade: %r" % reply[:80])
    if ws_read_frame(s) != b"connected":
        sys.exit("no greeting")
    s.sendall(ws_frame(json.dumps(LOGIN)))
    if json.loads(ws_read_frame(s)).get("status") != "success":
        sys.exit("no login")
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.sendall(ws_frame(json.dumps({"req_type": "scpi_cmd", "cmd": TRACE})))
    if not s.recv(16):
        sys.exit("no answer began")
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, RESET)
    s.close()


async def idn_websocket():
    ws = await ws_open()
    await ws.send(json.dumps({"req_type": "scpi_cmd", "cmd": "*IDN?"}))
    answer = json.loads(await asyncio.wait_for(ws.recv(), bound(20)))["ret_str"].strip()
    await ws.close()
    return answer


def main():
    transport = sys.argv[1]
    prepare("ASCii" if transport == "websocket" else "REAL32")
    if transport == "tcp":
        leave_tcp()
        print(idn_tcp())
    elif transport == "vxi11":
        leave_vxi11()
        print(idn_vxi11())
    elif transport == "websocket":
        leave_websocket()
        print(asyncio.run(idn_websocket()))
    else:
        sys.exit("tcp, vxi11 or websocket")


if __name__ == "__main__":
    main()
