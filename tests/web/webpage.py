# SPDX-License-Identifier: MIT
"""The show's web page in headless Chromium, driven over the DevTools protocol.

A local HTTP server serves the site (build/web); each Page is a fresh
browser with its own profile. Every wait is for something the page reports
(window.vz, see host/web/page.js); the timeouts are generous upper bounds
that fail loudly.
"""
import base64
import functools
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

CHROMIUM = os.environ.get("VZDEMO_CHROMIUM", "/usr/bin/chromium")
LONG = 300.0  # seconds: an upper bound for any one wait, never a pace


class Server:
    """Serves a directory on 127.0.0.1 (a free port) from a thread."""

    def __init__(self, root):
        handler = functools.partial(_QuietHandler, directory=root)
        self.httpd = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, query=""):
        return "http://127.0.0.1:%d/index.html%s" % (self.port, query)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def log_message(self, *args):
        pass


class PageError(AssertionError):
    pass


class Page:
    """One headless Chromium with one tab."""

    def __init__(self, width=1280, height=1024):
        self.profile = tempfile.mkdtemp(prefix="vzdemo-chromium-")
        self.proc = subprocess.Popen(
            [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu",
             "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
             "--disable-backgrounding-occluded-windows", "--mute-audio",
             "--autoplay-policy=no-user-gesture-required",
             "--remote-debugging-port=0", "--user-data-dir=" + self.profile,
             "--window-size=%d,%d" % (width, height), "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.port = self._debugging_port()
        self.ws = None
        self.next_id = 0
        self.logs = []
        self.errors = []
        targets = json.load(urllib.request.urlopen(
            "http://127.0.0.1:%d/json/list" % self.port, timeout=LONG))
        page = next(t for t in targets if t["type"] == "page")
        self.target_id = page["id"]
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=LONG,
                                              suppress_origin=True)
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Page.addScriptToEvaluateOnNewDocument", source=BYTES_TO_BASE64)

    def _debugging_port(self):
        # Chromium names its port on standard error once it listens.
        deadline = time.monotonic() + LONG
        while time.monotonic() < deadline:
            line = self.proc.stderr.readline()
            if not line:
                raise PageError("chromium ended before it listened")
            line = line.decode("utf-8", "replace")
            if "DevTools listening on ws://" in line:
                threading.Thread(target=self._drain, daemon=True).start()
                return int(line.split("ws://127.0.0.1:")[1].split("/")[0])
        raise PageError("chromium did not listen")

    def _drain(self):
        for _ in self.proc.stderr:
            pass

    def close(self):
        try:
            if self.ws:
                self.ws.close()
        finally:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc.stderr.close()
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- the protocol -----------------------------------------------------------
    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise PageError("%s: %s" % (method, msg["error"]))
                return msg.get("result", {})
            self._event(msg)

    def _event(self, msg):
        method = msg.get("method")
        if method == "Page.loadEventFired":
            self.loaded = True
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", "")))
                            for a in msg["params"]["args"])
            self.logs.append(text)
        elif method == "Runtime.exceptionThrown":
            d = msg["params"]["exceptionDetails"]
            self.errors.append(d.get("exception", {}).get("description", d.get("text")))

    def evaluate(self, expression, await_promise=False):
        r = self.call("Runtime.evaluate", expression=expression, awaitPromise=await_promise,
                      returnByValue=True)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise PageError("in the page: %s" % d.get("exception", {}).get("description", d))
        return r["result"].get("value")

    # ---- the show's page ----------------------------------------------------------
    def open(self, url):
        self.loaded = False
        self.call("Page.navigate", url=url)
        while not self.loaded:
            self._event(json.loads(self.ws.recv()))
        self.wait_for("v.state !== 'loading'")

    def wait_for(self, condition):
        """Waits until `condition` (JS over v = window.vz) holds; returns window.vz's summary."""
        expr = ("(async () => { while (!window.vz) await new Promise(r => setTimeout(r, 50));"
                " await vz.when(v => (%s) || v.state === 'ended'); const v = vz; return %s; })()"
                % (condition, SUMMARY))
        summary = self.evaluate(expr, await_promise=True)
        if self.errors:
            raise PageError("page errors: %s" % self.errors)
        return summary

    def canvas_rgb(self):
        """The picture's 640x480 pixels as RGB bytes (before it is scaled to the screen)."""
        b64 = self.evaluate(
            "(() => { const d = vz.source.getContext('2d')"
            ".getImageData(0, 0, 640, 480).data; const rgb = new Uint8Array(640 * 480 * 3);"
            " for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i];"
            " rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; } return bytesToBase64(rgb); })()")
        return base64.b64decode(b64)

    def audio_bytes(self):
        b64 = self.evaluate("bytesToBase64(new Uint8Array(vz.audio.buffer))")
        return base64.b64decode(b64)

    def panel_text(self):
        return self.evaluate("document.getElementById('console').textContent")

    def key(self, key="a", code="KeyA", text=None):
        text = key if text is None else text
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind if text or kind == "keyUp" else "rawKeyDown",
                      key=key, code=code, text=text)

    def click(self, element_id):
        box = self.evaluate("(() => { const r = document.getElementById('%s')"
                            ".getBoundingClientRect(); return [r.x + r.width / 2,"
                            " r.y + r.height / 2]; })()" % element_id)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1],
                      button="left", clickCount=1)

    def hide(self):
        """Hides the page behind a new tab, as a user switching tabs does; returns that tab."""
        other = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.call("Target.activateTarget", targetId=other)
        return other

    def show(self, other):
        """Brings the page to the front again and closes the tab `hide` opened."""
        self.call("Target.activateTarget", targetId=self.target_id)
        self.call("Target.closeTarget", targetId=other)

    def drop_files(self, paths, x=320, y=240):
        """Drags files from outside onto the page and drops them at (x, y)."""
        data = {"items": [], "files": paths, "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.call("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)

    def set_files(self, selector, paths):
        doc = self.call("DOM.getDocument")
        node = self.call("DOM.querySelector", nodeId=doc["root"]["nodeId"], selector=selector)
        self.call("DOM.setFileInputFiles", nodeId=node["nodeId"], files=paths)


SUMMARY = ("{state: v.state, retraces: v.retraces, status: v.status, console: v.console,"
           " errors: v.errors, trace: v.trace, frame: v.frame, missing: v.missing,"
           " firstPicture: v.firstPicture, heapBytes: v.heapBytes}")

# Defined in every page the tests open (the page's own script does not need it).
BYTES_TO_BASE64 = ("window.bytesToBase64 = b => { let s = ''; for (let i = 0; i < b.length;"
                   " i += 32768) s += String.fromCharCode.apply(null, b.subarray(i, i + 32768));"
                   " return btoa(s); };")
