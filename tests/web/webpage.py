# SPDX-License-Identifier: MIT
"""The show's web page in a headless browser: Chromium, driven over the
DevTools protocol, or Firefox, driven over WebDriver BiDi (its own remote
protocol; no separate driver program).

A local HTTP server serves the site (build/web); each Page is a fresh
browser with its own profile. VZDEMO_BROWSER=firefox picks Firefox (default:
chromium); VZDEMO_CHROMIUM and VZDEMO_FIREFOX name the programs. Every wait
is for something the page reports (window.vz, see host/web/page.js); the
timeouts are generous upper bounds that fail loudly.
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
import unittest
import urllib.request

import websocket

CHROMIUM = os.environ.get("VZDEMO_CHROMIUM", "/usr/bin/chromium")
FIREFOX = os.environ.get("VZDEMO_FIREFOX", "/usr/bin/firefox-esr")
PULSEAUDIO = os.environ.get("VZDEMO_PULSEAUDIO", "/usr/bin/pulseaudio")
BROWSER = os.environ.get("VZDEMO_BROWSER", "chromium")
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


def said(proc, name, marker):
    """Reads proc's standard error up to the line with `marker` and returns
    that line; the rest is read and dropped from a thread."""
    for line in proc.stderr:
        line = line.decode("utf-8", "replace")
        if marker in line:
            proc.draining = threading.Thread(target=_drain, args=(proc.stderr,), daemon=True)
            proc.draining.start()
            return line
    proc.wait()
    raise PageError("%s ended (status %s) before it said %r" % (name, proc.returncode, marker))


def _drain(pipe):
    # Until every writer has closed it (the browser's own child processes
    # too): closed from another thread while read, it would fail there.
    for _ in pipe:
        pass
    pipe.close()


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    if not getattr(proc, "draining", None):
        proc.stderr.close()


def Page(width=1280, height=1024):
    """One headless browser with one tab, of the kind VZDEMO_BROWSER names."""
    if BROWSER == "firefox":
        return FirefoxPage(width, height)
    if BROWSER != "chromium":
        raise PageError("VZDEMO_BROWSER is chromium or firefox, not %r" % BROWSER)
    return ChromiumPage(width, height)


class _ShowPage:
    """What the tests ask of the show's page, the same in every browser."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            if self.ws:
                self.ws.close()
        finally:
            for proc in self.procs:
                stop(proc)
            shutil.rmtree(self.profile, ignore_errors=True)

    # One command over the browser's remote protocol (JSON over a websocket):
    # its result; the events before it go to _event.
    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my_id:
                error = self._error(msg)
                if error:
                    raise PageError("%s: %s" % (method, error))
                return msg.get("result", {})
            self._event(msg)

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

    def centre_of(self, element_id):
        return self.evaluate("(() => { const r = document.getElementById('%s')"
                             ".getBoundingClientRect(); return [r.x + r.width / 2,"
                             " r.y + r.height / 2]; })()" % element_id)

    def click(self, element_id):
        x, y = self.centre_of(element_id)
        self.click_at(x, y)

    def tap_on(self, element_id):
        x, y = self.centre_of(element_id)
        self.tap(x, y)

    def hide(self):
        self.unsupported("its remote protocol cannot put another tab in front")

    def unsupported(self, what):
        raise unittest.SkipTest("%s: %s" % (self.engine, what))


class ChromiumPage(_ShowPage):
    """One headless Chromium with one tab."""
    engine = "chromium"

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
        self.procs = [self.proc]
        # Chromium names its port on standard error once it listens.
        line = said(self.proc, "chromium", "DevTools listening on ws://")
        self.port = int(line.split("ws://127.0.0.1:")[1].split("/")[0])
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

    # ---- the protocol -----------------------------------------------------------
    @staticmethod
    def _error(msg):
        return msg.get("error")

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

    def key(self, key="a", code="KeyA", text=None):
        text = key if text is None else text
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind if text or kind == "keyUp" else "rawKeyDown",
                      key=key, code=code, text=text)

    def click_at(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y,
                      button="left", clickCount=1)

    def tap(self, x, y):
        """A finger's tap at (x, y) in CSS pixels (touch input on)."""
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def set_viewport(self, width, height, dpr=1, mobile=False):
        """The page's size in CSS pixels and its device pixel ratio."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=dpr, mobile=mobile)

    def installability_errors(self):
        return self.call("Page.getInstallabilityErrors")["installabilityErrors"]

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


# Firefox's preferences for a test profile: sound may start without a click
# (as Chromium's --autoplay-policy), and nothing asks the network.
FIREFOX_PREFS = {
    "media.autoplay.default": 0,
    "media.autoplay.blocking_policy": 0,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "services.settings.server": "data:,",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "app.update.disabledForTesting": True,
}

# WebDriver's names of the keys that type nothing.
WEBDRIVER_KEYS = {
    "Shift": "\ue008", "Control": "\ue009", "Alt": "\ue00a", "Pause": "\ue00b",
    "Escape": "\ue00c", "Enter": "\ue007", "Tab": "\ue004", "PageUp": "\ue00e",
    "PageDown": "\ue00f", "End": "\ue010", "Home": "\ue011", "ArrowUp": "\ue013",
    "ArrowDown": "\ue015",
    **{"F%d" % n: chr(0xe031 + n - 1) for n in range(1, 13)},
}


def sound_server(directory):
    """Starts a PulseAudio of its own, listening on DIRECTORY/native, with one
    sink that plays into nothing at the pace of a sound card: Firefox plays
    Web Audio through PulseAudio only, and without a sound server its
    AudioContext never starts. Returns the process once it serves."""
    env = dict(os.environ, HOME=directory, XDG_RUNTIME_DIR=directory,
               PULSE_RUNTIME_PATH=directory, PULSE_STATE_PATH=directory)
    proc = subprocess.Popen(
        [PULSEAUDIO, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--log-target=stderr", "--log-level=info",
         "--load=module-null-sink sink_name=nowhere rate=48000",
         "--load=module-native-protocol-unix auth-anonymous=1 socket=%s/native" % directory],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    try:
        said(proc, "pulseaudio", "Daemon startup complete")
    except PageError:
        stop(proc)
        raise
    return proc


class FirefoxPage(_ShowPage):
    """One headless Firefox with one tab, driven over WebDriver BiDi."""
    engine = "firefox"

    def __init__(self, width=1280, height=1024):
        # Like every tool of the test set: skipped where it is missing on a
        # developer's machine, a failure under CI.
        for program, package in ((FIREFOX, "firefox-esr"), (PULSEAUDIO, "pulseaudio")):
            if not os.access(program, os.X_OK):
                why = "%s is missing (Debian's %s; scripts/setup.sh installs it)" % (program, package)
                if os.environ.get("CI"):
                    raise PageError(why)
                raise unittest.SkipTest(why)
        self.profile = tempfile.mkdtemp(prefix="vzdemo-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in FIREFOX_PREFS.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.ws = None
        self.next_id = 0
        self.logs = []
        self.errors = []
        self.procs = []
        try:
            self._start(width, height)
        except BaseException:
            self.close()
            raise

    def _start(self, width, height):
        self.procs.append(sound_server(self.profile))
        env = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1",
                   PULSE_SERVER="unix:%s/native" % self.profile)
        self.proc = subprocess.Popen(
            [FIREFOX, "--headless", "--no-remote", "--remote-debugging-port=0",
             "--profile", self.profile, "--window-size=%d,%d" % (width, height), "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        self.procs.insert(0, self.proc)
        # Firefox names its port on standard error once it listens.
        line = said(self.proc, "firefox", "WebDriver BiDi listening on ws://")
        port = int(line.split("ws://127.0.0.1:")[1].split("/")[0].strip())
        self.ws = websocket.create_connection("ws://127.0.0.1:%d/session" % port,
                                              timeout=LONG, suppress_origin=True)
        self.call("session.new", capabilities={"alwaysMatch": {"unhandledPromptBehavior":
                                                                  {"default": "ignore"}}})
        self.call("session.subscribe", events=["log.entryAdded"])
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
        self.call("script.addPreloadScript", functionDeclaration="() => { %s }" % BYTES_TO_BASE64)
        self.set_viewport(width, height)

    # ---- the protocol -----------------------------------------------------------
    @staticmethod
    def _error(msg):
        return msg.get("type") == "error" and "%s: %s" % (msg.get("error"), msg.get("message"))

    def _event(self, msg):
        if msg.get("method") != "log.entryAdded":
            return
        entry = msg["params"]
        if entry.get("type") == "javascript":
            self.errors.append(entry.get("text"))
        else:
            self.logs.append(entry.get("text", ""))

    def evaluate(self, expression, await_promise=False):
        # The value comes back as JSON text, as Chromium's returnByValue gives it.
        wrapped = ("(async () => { const value = (%s); return JSON.stringify(%s); })()"
                   % (expression, "await value" if await_promise else "value"))
        r = self.call("script.evaluate", expression=wrapped, awaitPromise=True,
                      target={"context": self.context}, resultOwnership="none")
        if r.get("type") == "exception":
            d = r["exceptionDetails"]
            raise PageError("in the page: %s" % d.get("text", d))
        result = r["result"]
        return json.loads(result["value"]) if result.get("type") == "string" else None

    # ---- the show's page ----------------------------------------------------------
    def open(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")
        self.wait_for("v.state !== 'loading'")

    def _actions(self, *sources):
        self.call("input.performActions", context=self.context, actions=list(sources))

    def key(self, key="a", code="KeyA", text=None):
        # WebDriver names a key by what it types, or by its own code for the
        # others (it derives the physical key from that).
        value = WEBDRIVER_KEYS.get(key, key)
        self._actions({"type": "key", "id": "keyboard",
                       "actions": [{"type": "keyDown", "value": value},
                                   {"type": "keyUp", "value": value}]})

    def _pointer(self, kind, x, y):
        self._actions({"type": "pointer", "id": kind, "parameters": {"pointerType": kind},
                       "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)},
                                   {"type": "pointerDown", "button": 0},
                                   {"type": "pointerUp", "button": 0}]})

    def click_at(self, x, y):
        self._pointer("mouse", x, y)

    def tap(self, x, y):
        """A finger's tap at (x, y) in CSS pixels."""
        self._pointer("touch", x, y)

    def set_viewport(self, width, height, dpr=1, mobile=False):
        """The page's size in CSS pixels and its device pixel ratio (Firefox
        has no mobile mode to emulate: only the size and the ratio)."""
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height}, devicePixelRatio=dpr)

    def set_files(self, selector, paths):
        # Firefox's protocol sets files only: a folder is given as the files
        # directly in it (without the folder's name in webkitRelativePath).
        files = []
        for p in paths:
            if os.path.isdir(p):
                inside = (os.path.join(p, f) for f in sorted(os.listdir(p)))
                files += [f for f in inside if os.path.isfile(f)]
            else:
                files.append(p)
        r = self.call("script.evaluate", expression="document.querySelector(%s)" % json.dumps(selector),
                      awaitPromise=False, target={"context": self.context}, resultOwnership="root")
        self.call("input.setFiles", context=self.context,
                  element={"sharedId": r["result"]["sharedId"]}, files=files)

    def drop_files(self, paths, x=320, y=240):
        self.unsupported("its remote protocol cannot drag files from outside onto a page")


SUMMARY = ("{state: v.state, retraces: v.retraces, status: v.status, console: v.console,"
           " errors: v.errors, trace: v.trace, frame: v.frame, missing: v.missing,"
           " firstPicture: v.firstPicture, heapBytes: v.heapBytes}")

# Defined in every page the tests open (the page's own script does not need it).
BYTES_TO_BASE64 = ("window.bytesToBase64 = b => { let s = ''; for (let i = 0; i < b.length;"
                   " i += 32768) s += String.fromCharCode.apply(null, b.subarray(i, i + 32768));"
                   " return btoa(s); };")
