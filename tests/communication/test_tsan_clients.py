#!/usr/bin/python3
"""The screen user of the load run (scripts/tsan-clients.py, behind scripts/tsan-run) keeps to what the run's
remote clients can follow: in SA and AD it never chooses the measurement (their command tables follow it, so
a query of the clients would go unanswered, as the VXI-11 client's trace queries once did, 21 in a row), it
never changes the mode outside a change of the stage, and SA's AUTO and preset, which rebuild the mode's
window, come only as such a change: neither the front panel's keys in a round nor a random touch start them.

Beside a client's failed round the run prints the deferred answers the program logged as held during its wait.

The user is driven without a program: its keys and touches are recorded, and its waits take no time.
Usage: test_tsan_clients.py
"""
import asyncio
import importlib.util
import os
import random
import sys
import time
import types
import unittest

# The modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
_spec = importlib.util.spec_from_file_location("tsan_clients", os.path.join(TOP, "scripts", "tsan-clients.py"))
tc = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(tc)

# SA's frequency page: its last soft key, AUTO.
SA_AUTO = (1040, 712, 1270, 785)


class Node:
    """The panel stand-in: the keys pressed, in order."""

    def __init__(self):
        self.keys = []

    def key(self, code, _until):
        self.keys.append(code)
        return True


async def no_wait(_seconds):
    pass


class ScreenUser(unittest.TestCase):
    def setUp(self):
        # Waits take no time (the module's own time and asyncio names only).
        self.saved = tc.time, tc.asyncio
        tc.time = types.SimpleNamespace(sleep=lambda _s: None, monotonic=time.monotonic)
        shim = types.SimpleNamespace(**{k: getattr(asyncio, k) for k in dir(asyncio) if not k.startswith("_")})
        shim.sleep = no_wait
        shim.run = lambda coro: asyncio.run(coro)
        tc.asyncio = shim
        self.touches = []

        async def touch(_ws, x, y, moves=(), hold=0.05):
            self.touches.append((x, y))

        self.saved_touch = tc.touch
        tc.touch = touch

    def tearDown(self):
        tc.time, tc.asyncio = self.saved
        tc.touch = self.saved_touch

    def panel(self, seed):
        node = Node()
        p = tc.Panel("front panel", time.monotonic() + 3600, tc.Stage(), node, None, 20)
        p.rng = random.Random(seed)
        taps = []

        async def tap(x, y):
            taps.append((x, y))

        p.tap = tap
        return p, node, taps

    def test_panel_rounds_keep_the_mode_and_the_measurement(self):
        mode_page, meas_page = tc.KEY_PAGES[tc.PAGE_MODE], tc.KEY_PAGES[tc.PAGE_MEAS]
        for mode in tc.MODES:
            with self.subTest(mode=mode):
                p, node, taps = self.panel(mode)
                rebuilds = 0
                for _ in range(600):
                    before = len(node.keys)
                    p.one_round(mode)
                    if p.rebuild_key is not None:
                        # Asked for at the end of the round, not pressed in it.
                        self.assertFalse(p.rebuild_key in node.keys[before:], "AUTO or preset pressed in a round")
                        rebuilds += 1
                        p.rebuild_key = None
                self.assertFalse(mode_page in node.keys, "the MODE page opened")
                self.assertFalse(set(taps) & set(tc.MODE_ENTRY.values()), "a mode's entry touched")
                if mode in ("SA", "AD"):
                    self.assertFalse(meas_page in node.keys, "the measurement's page opened")
                if mode == "SA":
                    self.assertFalse({tc.KEY_HOME, tc.KEY_END} & set(node.keys), "AUTO or preset pressed")
                    self.assertGreater(rebuilds, 0)
                    # The screen writers the run is for are all worked.
                    for kind in ("load switch", "last span", "keypad entry", "run button"):
                        self.assertGreater(p.writes[kind], 0, kind)
                    self.assertTrue(set(tc.SETTINGS_CHECKS) & set(p.writes))

    def test_random_touches_in_sa_spare_auto(self):
        t = tc.Touch("websocket touch", time.monotonic() + 3600, tc.Stage())

        class Conn:
            ws = None

            async def ask(self, _req):
                return tc.webtest.PONG

        for mode in ("SA", "EMI"):
            with self.subTest(mode=mode):
                self.touches.clear()
                for _ in range(3000):
                    asyncio.run(t.touch_round(Conn(), mode))
                x0, y0, x1, y1 = SA_AUTO
                on_auto = [(x, y) for x, y in self.touches if x0 <= x <= x1 and y0 <= y <= y1]
                # Elsewhere the row is touched as any other.
                self.assertEqual(not on_auto, mode == "SA", "%d touches on SA's AUTO" % len(on_auto))


class HeldAnswers(unittest.TestCase):
    """Beside a failed round the run prints the deferred answers the program logged as held during that
    round's wait, and only those."""

    def test_the_answers_held_during_a_failed_wait_are_printed_beside_it(self):
        wait = tc.ANSWER_WAIT_MS / 1000
        later = 150 + wait + 100  # the second answer is asked well after the first ended
        log = "\n".join([
            "[INF][f: other(),l:1]: deferred answer held in the text of another line",
            # Asked at 100 s, ended at 150 s.
            "[WAR][f: write_held_log(),l:9]: deferred answer held 30.0 s (asked at 100.000 s steady clock, "
            "command 7): \"*OPC?\" waits for single measurement 3 to end; mode EMI, measurement 0",
            "[WAR][f: write_held_log(),l:9]: deferred answer asked at 100.000 s steady clock (command 7) ended "
            "after 50.0 s, 900 measuring steps",
            # Still held at the end.
            "[WAR][f: write_held_log(),l:9]: deferred answer held 30.1 s (asked at %.3f s steady clock, "
            "command 12): a READ (number 0) waits for its restart's result; mode SA, measurement 0" % later,
        ])
        held = tc.held_answers(log)
        self.assertEqual([(a, e) for a, e, _ in held], [(100.0, 150.0), (later, None)])
        rows = [  # (the round failed at, the answers whose lines are printed beside it)
            (140.0, ["single measurement 3"]),        # held during the whole wait
            (150.0 + wait - 10, ["single measurement 3"]),  # ended during the wait
            (150.0 + wait + 30, []),                  # ended before the wait began
            (later - 1, []),                          # asked after the round failed
            (later + 400, ["restart's result"]),      # still held
        ]
        for failed_at, expected in rows:
            with self.subTest(failed_at=failed_at):
                lines = tc.held_beside(held, failed_at)
                if not expected:
                    self.assertEqual(lines, ["no deferred answer was held over 30 s meanwhile"])
                    continue
                self.assertEqual(len(lines), len(expected), lines)
                for line, what in zip(lines, expected):
                    self.assertIn(what, line)
                    self.assertNotIn("write_held_log", line)
        self.assertIn("ended 50.0 s after it was asked", tc.held_beside(held, 140.0)[0])
        self.assertIn("still held at the end", tc.held_beside(held, later + 400)[0])

if __name__ == "__main__":
    unittest.main(verbosity=2)
