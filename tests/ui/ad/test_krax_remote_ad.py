#!/usr/bin/python3
"""The built krax switched to the AD mode by a VISA client, and its screen as the browser's picture port
sends it: an AM carrier at the AD default centre (64 MHz) peaks in the middle of the RF spectrum chart.

Usage: test_krax_remote_ad.py <path of krax>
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
import test_krax_remote  # noqa: E402
import test_krax_web  # noqa: E402

SCENE = ('{"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 64e6, "level": -30, "mod_freq": 1e3, '
         '"depth": 0.5}]}')


def yellow(p):
    r, g, b = p[:3]
    return r > 200 and g > 170 and b < 130


async def picture():
    """One screen picture from the picture port, asked for until the GUI has published one."""
    c = await test_krax_web.opened(test_krax_web.PIC)
    assert await c.login() == "success"
    deadline = asyncio.get_running_loop().time() + test_krax_remote.bound(60)
    while True:
        await c.ws.send(json.dumps({"req_type": "pic", "mobile": False}))
        await c.ws.send(json.dumps({"req_type": "ping"}))
        first = await c.recv()
        if first != test_krax_web.PONG:
            assert await c.recv() == test_krax_web.PONG
            return first
        if asyncio.get_running_loop().time() > deadline:
            raise AssertionError("no picture within %g s" % test_krax_remote.bound(60))
        await asyncio.sleep(0.1)


def grey(p):
    r, g, b = p[:3]
    return 80 < r < 170 and abs(r - g) < 25 and abs(g - b) < 25


def rf_panel(img):
    """Left and right column of the RF chart's wave panel: the outermost ends of the horizontal grid
    lines (runs of grid grey over 30 pixels, gaps of two pixels bridged) in the top-left quarter of the
    chart grid."""
    px = img.load()
    left, right = img.size[0], -1

    def run_end(start, last):
        nonlocal left, right
        if start is not None and last - start > 30:
            left, right = min(left, start), max(right, last)

    for y in range(130, 360):
        start, last = None, None
        for x in range(0, img.size[0] // 2 - 100):
            if grey(px[x, y]):
                if start is None or x - last > 3:
                    run_end(start, last)
                    start = x
                last = x
        run_end(start, last)
    return left, right


def rf_peak(img):
    """Column of the highest yellow pixel over the RF chart's wave panel and the panel's middle column;
    None when no trace is drawn there."""
    left, right = rf_panel(img)
    if right - left < 200:
        return None
    px = img.load()
    top = None
    for x in range(left, right + 1):
        for y in range(130, 360):
            if yellow(px[x, y]):
                if top is None or y < top[1]:
                    top = (x, y)
                break
    return None if top is None else (top[0], (left + right) / 2)


class AdRemote(unittest.TestCase):
    def test_instrument_ad_and_the_carrier_on_the_screen(self):
        from PIL import Image

        def prepare(root):
            test_krax_web.lay_out(root)
            os.makedirs(os.path.join(root, "target/sim"), exist_ok=True)
            with open(os.path.join(root, "target/sim/scene.json"), "w") as f:
                f.write(SCENE)

        krax = test_krax_remote.Krax(prepare=prepare)
        try:
            rm = pyvisa.ResourceManager("@py")
            inst = rm.open_resource(test_krax_remote.RESOURCE, read_termination="\n", write_termination="\n",
                                    timeout=test_krax_remote.bound_ms(5000))
            inst.write(":INSTrument AD")
            deadline = time.time() + test_krax_remote.bound(30)
            while inst.query(":INSTrument?").strip() != "AD":
                self.assertLess(time.time(), deadline, "the mode never became AD")
                time.sleep(0.2)
            # Pictures until the RF trace shows its peak (the engine loads and the first frames arrive).
            deadline = time.time() + test_krax_remote.bound(90)
            found = None
            while time.time() < deadline:
                img = Image.open(io.BytesIO(test_krax_web.run(picture()))).convert("RGB")
                self.assertEqual(img.size, (1280, 800))
                found = rf_peak(img)
                if found and abs(found[0] - found[1]) <= 2:
                    break
                time.sleep(0.5)
            self.assertIsNotNone(found, "no yellow RF trace on the screen")
            self.assertLessEqual(abs(found[0] - found[1]), 2, found)
            inst.close()
        finally:
            krax.stop()


if __name__ == "__main__":
    test_krax_remote.private_net()
    test_krax_remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
