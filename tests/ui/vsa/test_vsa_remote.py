#!/usr/bin/python3
"""The built krax switched to VSA by a VISA client, its screen fetched as a websocket picture: a clean
16-QAM carrier at the VSA defaults (64 MHz, 64 ksymbol/s, roll-off 0.22) shows in the middle of the
capture spectrum and as red symbol points in the constellation.

Each start runs the program in its own temporary directory and network (tests/private_net.sh).
Usage: test_vsa_remote.py <path of krax>
"""
import asyncio
import io
import json
import os
import sys
import time
import unittest

import pyvisa

HERE = os.path.dirname(os.path.abspath(__file__))
# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "../../communication"))
sys.path.insert(0, os.path.join(HERE, "../../communication/web"))
import test_krax_remote as remote  # noqa: E402
import test_krax_web as web  # noqa: E402

SOCKET = "TCPIP::127.0.0.1::5025::SOCKET"
SCENE = {"noise_dbm_hz": -170, "signals": [{"type": "qam", "freq": 64e6, "level": -20, "symbol_rate": 64e3,
                                            "order": 16, "rolloff": 0.22}]}
# The wave panels of the desktop's 1280 x 800 screen in the VSA window's 2 x 2 grid: window 1 (capture
# spectrum over the 1 MHz capture span) and window 3 (constellation), inclusive pixel bounds.
SPECTRUM = (26, 140, 509, 339)
CONSTELLATION = (41, 472, 509, 672)
BAND_COLUMNS = 64e3 * 1.22 / 2 / 1e6 * (SPECTRUM[2] - SPECTRUM[0] + 1)


def wait_for(what, probe, timeout=60.0):
    deadline = time.monotonic() + remote.bound(timeout)
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


async def picture():
    c = await web.opened(web.PIC)
    assert await c.login() == "success"
    await c.ws.send(json.dumps({"req_type": "pic", "mobile": False}))
    await c.ws.send(json.dumps({"req_type": "ping"}))
    first = await c.recv()
    if first == web.PONG:
        return None
    assert await c.recv() == web.PONG
    await c.ws.close()
    return first


def yellow(p):
    return p[0] > 170 and p[1] > 170 and p[2] < 110


def red(p):
    return p[0] > 190 and p[1] < 90 and p[2] < 90


class VsaScreen(unittest.TestCase):
    def test_vsa_picture_shows_the_carrier_and_its_symbols(self):
        from PIL import Image

        krax = remote.Krax({"target/sim/scene.json": json.dumps(SCENE)}, prepare=web.lay_out)
        self.addCleanup(krax.stop)
        rm = pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        inst = rm.open_resource(SOCKET, read_termination="\r\n", write_termination="\n",
                                timeout=remote.bound_ms(20000))
        self.addCleanup(inst.close)
        inst.write(":INSTrument VSA")
        wait_for("the VSA mode", lambda: inst.query(":INSTrument?").strip() == "VSA")

        def shown():
            data = web.run(picture())
            if not data:
                return None
            img = Image.open(io.BytesIO(data)).convert("RGB")
            self.assertEqual(img.size, (1280, 800))
            px = img.load()
            x0, y0, x1, y1 = CONSTELLATION
            points = sum(1 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if red(px[x, y]))
            x0, y0, x1, y1 = SPECTRUM
            top = next(((x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if yellow(px[x, y])), None)
            return (points, top, img) if points and top else None

        points, top, img = wait_for("symbol points and the capture spectrum", shown)
        img.save(os.path.join(os.getcwd(), "vsa_remote.png"))
        middle = (SPECTRUM[0] + SPECTRUM[2]) / 2
        self.assertLessEqual(abs(top[0] - middle), BAND_COLUMNS + 3, (top, middle))
        self.assertGreater(points, 9)


if __name__ == "__main__":
    remote.private_net()
    remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
