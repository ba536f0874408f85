#!/usr/bin/python3
"""The built krax serving the browser front end's websocket requests on ports 9001 and 9002.

Each run lays out stand-in "webserver" and "frpc" programs and a web folder, so start-up "starts" both
(the host runner records them in commands.log and runs nothing).
"No reply" is always checked by sending "ping" next and receiving "pong" as the next frame.
Usage: test_krax_web.py <path of krax>
"""
import asyncio
import configparser
import io
import json
import os
import socket
import stat
import sys
import unittest
import weakref

import websockets

# The test modules imported below leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import test_krax_remote  # noqa: E402

CTRL, PIC = 9001, 9002
# Set to 1, the program's pictures are withheld from the tests (every binary frame is dropped on arrival),
# as when its GUI never publishes a screen: the picture test must then fail, never pass or skip.
WITHHOLD_PICTURES = os.environ.get("KRAX_TEST_WITHHOLD_PICTURES") == "1"
LOGIN = {"req_type": "login", "user_name": "admin", "password": "kop-e"}
PONG = '{"reply_type":"pong"}'
INI = "[common]\nserver_addr = 192.0.2.7 \nserver_port = 7000\ntoken = s3cr3t\n[old]\ntype = tcp\n"


def web(root, rel=""):
    return os.path.join(root, "target/home/root/resource/web", rel)


def lay_out(root):
    for name in ("webserver", "frpc"):
        path = os.path.join(root, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(path, 0o755)
    os.makedirs(web(root, "static"))
    os.makedirs(web(root, "frpc"))
    os.makedirs(os.path.join(root, "target/run/media/mmcblk0p1/app_data"), exist_ok=True)
    with open(web(root, "frpc/frpc.ini"), "w") as f:
        f.write(INI)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


# The connections opened on each event loop, closed when `run` ends it: a websocket still open when its loop
# ends costs the client library's whole close time-out (10 s) at the loop's shutdown.
_opened = weakref.WeakKeyDictionary()


class Conn:
    """One websocket connection; recv waits with a time-out (10 s, stretched by the suite's scale)."""

    def __init__(self, ws):
        self.ws = ws
        _opened.setdefault(asyncio.get_running_loop(), []).append(self)

    @classmethod
    async def open(cls, port):
        deadline = asyncio.get_running_loop().time() + test_krax_remote.bound(10)
        while True:
            try:
                ws = await websockets.connect("ws://127.0.0.1:%d" % port, max_size=8 << 20,
                                              open_timeout=test_krax_remote.bound(10))
                return cls(ws)
            except OSError:
                if asyncio.get_running_loop().time() > deadline:
                    raise RuntimeError("port %d does not accept" % port) from None
                await asyncio.sleep(0.1)

    async def recv(self):
        while True:
            frame = await asyncio.wait_for(self.ws.recv(), test_krax_remote.bound(10))
            if not (WITHHOLD_PICTURES and isinstance(frame, bytes)):
                return frame

    async def ask(self, req):
        await self.ws.send(req if isinstance(req, str) else json.dumps(req))
        return await self.recv()

    async def nothing(self, req):
        """The request gets no reply: the next frame answers the ping sent after it."""
        await self.ws.send(req if isinstance(req, str) else json.dumps(req))
        return await self.ask({"req_type": "ping"}) == PONG

    async def login(self, password="kop-e"):
        return json.loads(await self.ask(dict(LOGIN, password=password)))["status"]


async def opened(port):
    c = await Conn.open(port)
    assert await c.recv() == "connected"
    return c


def run(coro):
    """Runs coro on a loop of its own, then closes the connections it left open."""
    async def closing():
        try:
            return await coro
        finally:
            for c in _opened.pop(asyncio.get_running_loop(), []):
                await c.ws.close()
    return asyncio.run(closing())


class Web(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.krax = test_krax_remote.Krax(prepare=lay_out)
        cls.root = cls.krax.dir

    @classmethod
    def tearDownClass(cls):
        cls.krax.stop()

    def commands(self):
        path = os.path.join(self.root, "target/var/log/commands.log")
        return read(path) if os.path.exists(path) else ""

    def test_1_start_up_ran_the_client_on_the_rewritten_ini(self):
        ini = configparser.ConfigParser()
        ini.read(web(self.root, "frpc/frpc.ini"))
        self.assertEqual(ini.sections(), ["common", "9000", "9001", "9002"])
        self.assertEqual(ini["common"]["token"], "s3cr3t")
        self.assertIn(os.path.join(self.root, "frpc") + " -c " + web(self.root, "frpc/frpc.ini"), self.commands())

    def test_connected_ping_and_bad_input(self):
        async def go():
            for port in (CTRL, PIC):
                c = await opened(port)
                self.assertEqual(await c.ask('{"req_type":"ping"}'), PONG)
                self.assertEqual(await c.ask('ab {"req_type":"ping"} cd'), PONG)
                big = '{"req_type":"ping","pad":"%s"}' % ("x" * 5000)
                self.assertTrue(await c.nothing(big))
                self.assertTrue(await c.nothing('{"req_type":"nope"}'))
                self.assertTrue(await c.nothing("5"))
                self.assertTrue(await c.nothing('{"req_type":"login","user_name":"admin","password":"a}b"}'))
                self.assertEqual(await c.ask(LOGIN), '{"reply_type":"login_res","status":"success"}')
                self.assertTrue(await c.nothing({"req_type": "led_status"}))
                await c.ws.close()
        run(go())

    def test_nothing_but_login_and_ping_before_login(self):
        guarded = [
            {"req_type": "scpi_cmd", "cmd": "*ESE 12"},
            {"req_type": "lcd_area_control", "event_type": 0, "x": 0, "y": 0, "wheel_direction": 0, "key_code": 13},
            {"req_type": "lan_config", "type": "STATIC", "ip": "10.9.9.9", "mask": "255.0.0.0", "gateway": "10.0.0.1"},
            {"req_type": "frp_config", "frp_server_ip": "h", "web_port": "1", "pic_port": "2", "ctrl_port": "3"},
            {"req_type": "pic", "mobile": True},
            {"req_type": "web_control_password_config", "password": "taken over"},
            {"req_type": "info"},
        ]

        async def go():
            admin = await opened(CTRL)
            self.assertEqual(await admin.login(), "success")
            info = await admin.ask({"req_type": "info"})
            watched = [web(self.root, "frpc/frpc.ini"), web(self.root, "static/config.json"),
                       os.path.join(self.root, "target/run/media/mmcblk0p1/app_data/web_passwd.csv")]

            def files():
                return [read(f) if os.path.exists(f) else None for f in watched]
            before = files()
            log = self.commands()
            c = await opened(PIC)
            for r in guarded:
                self.assertTrue(await c.nothing(r), r)
            self.assertEqual(await admin.ask({"req_type": "info"}), info)
            self.assertEqual(await admin.ask({"req_type": "scpi_cmd", "cmd": "*ESE?"}),
                             '{"reply_type":"scpi_ret","ret_str":"0\\r\\n"}')
            self.assertEqual(files(), before)
            self.assertEqual(self.commands(), log)

            self.assertEqual(await c.login(), "success")
            idn = json.loads(await c.ask({"req_type": "scpi_cmd", "cmd": "*IDN?"}))
            self.assertTrue(idn["ret_str"].startswith("ORVELDYNE,") and idn["ret_str"].endswith("\r\n"), idn)
            self.assertEqual(await c.ask({"req_type": "scpi_cmd", "cmd": "*CLS"}),
                             '{"reply_type":"scpi_ret","ret_str":""}')
            self.assertTrue(await c.nothing({"req_type": "scpi_cmd", "cmd": ""}))
            reply = json.loads(await c.ask({"req_type": "info"}))
            self.assertEqual(list(reply)[:4], ["reply_type", "status", "manufacturers", "model"])
            self.assertEqual(reply["manufacturers"], "ORVELDYNE")
            self.assertEqual(await c.ask({"req_type": "signout"}), '{"reply_type":"signout_res","status":"success"}')
            self.assertTrue(await c.nothing({"req_type": "info"}))
        run(go())

    def test_lan_info_and_frp_config(self):
        async def go():
            c = await opened(CTRL)
            self.assertEqual(await c.login(), "success")
            lan = json.loads(await c.ask({"req_type": "lan_info"}))
            self.assertEqual(lan["frp_server_ip"], "192.0.2.7")
            self.assertEqual((lan["web_port"], lan["pic_port"], lan["ctrl_port"]), ("9000", "9002", "9001"))
            self.assertNotIn("s3cr3t", read(os.path.join(self.root, "stderr.txt")))
            before = self.commands()
            req = {"req_type": "frp_config", "frp_server_ip": "192.0.2.8",
                   "web_port": "7000", "pic_port": "7002", "ctrl_port": "7001"}
            self.assertEqual(await c.ask(req), '{"reply_type":"frp_config","status":"success"}')
            self.assertEqual(read(web(self.root, "static/config.json")),
                             '{"proxy_web_port":7000,"proxy_ctrl_port":7001,"proxy_pic_port":7002,'
                             '"ctrl_port":9001,"pic_port":9002}')
            ini = configparser.ConfigParser()
            ini.read(web(self.root, "frpc/frpc.ini"))
            self.assertEqual(ini.sections(), ["common", "7000", "7001", "7002"])
            self.assertEqual(dict(ini["common"]), {"server_addr": "192.0.2.8", "server_port": "7000", "token": "s3cr3t"})
            for remote, local in (("7000", "9000"), ("7001", "9001"), ("7002", "9002")):
                self.assertEqual(dict(ini[remote]), {"type": "tcp", "local_ip": "127.0.0.1",
                                                     "local_port": local, "remote_port": remote})
            ini_path = web(self.root, "frpc/frpc.ini")
            self.assertEqual(self.commands()[len(before):],
                             os.path.join(self.root, "frpc") + " reload -c " + ini_path + "\n")
            text = read(ini_path)
            for bad in ("a\nb", "x=y", "[z]"):
                self.assertEqual(await c.ask(dict(req, frp_server_ip=bad)),
                                 '{"reply_type":"frp_config","status":"failed"}')
            self.assertEqual(read(ini_path), text)
            self.assertEqual(await c.ask(dict(req, frp_server_ip="")), '{"reply_type":"frp_config","status":"success"}')
            ini.read(ini_path)
            self.assertEqual(ini["common"]["server_addr"], "192.0.2.8")
            lan = json.loads(await c.ask({"req_type": "lan_info"}))
            self.assertEqual((lan["frp_server_ip"], lan["web_port"], lan["pic_port"]), ("192.0.2.8", "7000", "7002"))

            self.assertEqual(await c.ask({"req_type": "lan_config", "type": "dhcp"}),
                             '{"reply_type":"lan_config","status":"failed"}')
            self.assertEqual(await c.ask({"req_type": "lan_config", "type": "DHCP"}),
                             '{"reply_type":"lan_config","status":"success"}')
            self.assertEqual(json.loads(await c.ask({"req_type": "lan_info"}))["type"], "DHCP")
        run(go())

    def test_password_change(self):
        pw_file = os.path.join(self.root, "target/run/media/mmcblk0p1/app_data/web_passwd.csv")

        async def go():
            c = await opened(CTRL)
            self.assertEqual(await c.login("Kop-e"), "failed")
            self.assertEqual(await c.login(), "success")
            change = {"req_type": "web_control_password_config", "password": "two words"}
            self.assertEqual(await c.ask(change), '{"reply_type":"passwd_config","status":"success"}')
            self.assertEqual(stat.S_IMODE(os.stat(pw_file).st_mode), 0o600)
            for f in (pw_file, web(self.root, "static/password.json")):
                self.assertNotIn("two", read(f))
            self.assertEqual(read(web(self.root, "static/password_remember.json")),
                             '{\n    "password_remember":false\n}')
            d = await opened(PIC)
            self.assertEqual(await d.login("two"), "failed")
            self.assertEqual(await d.login(), "failed")
            self.assertEqual(await d.login("two words"), "success")
            self.assertEqual(await c.ask(dict(change, password="")), '{"reply_type":"passwd_config","status":"failed"}')
            os.rename(pw_file, pw_file + ".keep")
            os.mkdir(pw_file)
            self.assertEqual(await c.ask(dict(change, password="x")), '{"reply_type":"passwd_config","status":"failed"}')
            os.rmdir(pw_file)
            os.rename(pw_file + ".keep", pw_file)
            self.assertEqual(await d.login("two words"), "success")
            os.remove(pw_file)  # as a factory default does
            self.assertEqual(await d.login(), "success")
        run(go())

    def test_pictures(self):
        from PIL import Image

        async def go():
            c = await opened(PIC)
            self.assertEqual(await c.login(), "success")
            # A picture request gets no answer until the GUI has published its screen: asked again until the
            # first picture comes.
            deadline = asyncio.get_running_loop().time() + test_krax_remote.bound(60)
            while True:
                await c.ws.send(json.dumps({"req_type": "pic", "mobile": True}))
                await c.ws.send(json.dumps({"req_type": "ping"}))
                first = await c.recv()
                if first != PONG:
                    self.assertEqual(await c.recv(), PONG)
                    break
                if asyncio.get_running_loop().time() > deadline:
                    self.fail("no picture within %g s" % test_krax_remote.bound(60))
                await asyncio.sleep(0.1)
            await c.ws.send(json.dumps({"req_type": "pic", "mobile": False}))
            await c.ws.send(json.dumps({"req_type": "ping"}))
            second = await c.recv()
            self.assertEqual(await c.recv(), PONG)
            for data, quality in ((first, 25), (second, 50)):
                self.assertIsInstance(data, bytes)
                img = Image.open(io.BytesIO(data))
                self.assertEqual(img.size, (1280, 800))
                ref = io.BytesIO()
                Image.new("RGB", (8, 8)).save(ref, "JPEG", quality=quality)
                self.assertEqual(img.quantization, Image.open(ref).quantization, quality)
            for bad in ({"req_type": "pic"}, {"req_type": "pic", "mobile": "true"}):
                self.assertTrue(await c.nothing(bad))
        run(go())


class HeldPort(unittest.TestCase):
    def test_control_port_held_picture_server_serves(self):
        def listener(family, addr):
            s = socket.socket(family)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # an earlier run's closed sockets
            try:
                s.bind((addr, CTRL))
            except OSError:
                s.close()
                raise
            return s

        try:
            held = listener(socket.AF_INET6, "::")
        except OSError:
            held = listener(socket.AF_INET, "0.0.0.0")
        held.listen(1)
        krax = test_krax_remote.Krax(prepare=lay_out)
        try:
            async def go():
                c = await opened(PIC)
                self.assertEqual(await c.login(), "success")
                self.assertEqual(json.loads(await c.ask({"req_type": "info"}))["status"], "success")
                self.assertEqual(await c.ask({"req_type": "osc_status"}), '{"reply_type":"osc_status","run_status":"run"}')
            run(go())
            self.assertIn("[INF][f: run(),l:", read(os.path.join(krax.dir, "stderr.txt")))
        finally:
            krax.stop()
            held.close()


if __name__ == "__main__":
    test_krax_remote.private_net()
    test_krax_remote.KRAX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
