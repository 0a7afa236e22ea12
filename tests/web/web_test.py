"""The show's web page in headless Chromium against the native programs.

    web_test.py BUILD_DIR TEST_NAME

BUILD_DIR holds vzdemo-render, the site (web/) and the kit (web-kit/, the
very files packed with the page). Each test opens a fresh browser; the page
tells what it did on window.vz.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webpage  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.abspath("build")
RENDER = os.path.join(BUILD, "vzdemo-render")
SITE = os.path.join(BUILD, "web")
KIT = os.path.join(BUILD, "web-kit")


def native(args, cwd=KIT):
    """Runs vzdemo-render; returns (stdout bytes, stderr bytes, status)."""
    p = subprocess.run([RENDER, "--no-progress"] + args, cwd=cwd, capture_output=True,
                       timeout=webpage.LONG)
    return p.stdout, p.stderr, p.returncode


def native_trace(args, cwd=KIT):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "trace")
        out, err, status = native(["--trace", path] + args, cwd)
        with open(path) as f:
            return f.read(), out, err, status


def cp437(b):
    return b.decode("cp437")


def read_png_rgb(path):
    """The pixels of an 8-bit RGB (or RGBA), non-interlaced PNG as RGB bytes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    out = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        prev = line
        if bpp == 3:
            out += line
        else:
            for x in range(width):
                out += line[x * 4:x * 4 + 3]
    return bytes(out)


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


class WebTest(unittest.TestCase):
    server = None

    @classmethod
    def setUpClass(cls):
        cls.server = webpage.Server(SITE)
        whole, _, _, _ = native_trace([])
        cls.events = [line.split(" ", 1) for line in whole.splitlines()]

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def retrace_of(self, event):
        return next(int(n) for n, e in self.events if e == event)

    # ---- exact to the pixel and to the trace ---------------------------------------
    def test_pixels_and_trace(self):
        """The canvas at retraces across the intro, the main part and the finale
        equals vzdemo-render's frames; the whole run's trace equals the native one."""
        main = self.retrace_of("music play Ruziv1.xm")
        finale = self.retrace_of("music play conspir.xm")
        end = int(self.events[-1][0])
        picks = [1, 120, main // 2, main, main + 1, main + 1500, main + 4000, main + 7000,
                 finale - 1, finale + 1, finale + 3000, finale + 30000, end - 1]
        picks = sorted(set(picks))
        with tempfile.TemporaryDirectory() as frames, webpage.Page() as page:
            for n in picks:
                _, _, status = native(["--frames", frames, "--from", str(n), "--to", str(n),
                                       "--max-retraces", str(n)])
                self.assertEqual(status, 0)
            page.open(self.server.url("?ideal&frames=" + ",".join(map(str, picks))))
            for n in picks:
                s = page.wait_for("v.frame === %d" % n)
                self.assertEqual(s["frame"], n, "the page ended before retrace %d: %s" % (n, s))
                want = read_png_rgb(os.path.join(frames, "frame-%06d.png" % n))
                got = page.canvas_rgb()
                if got != want:
                    i = first_difference(got, want) // 3
                    self.fail("retrace %d: the canvas differs first at x=%d y=%d" %
                              (n, i % 640, i // 640))
                page.evaluate("vz.go()")
            s = page.wait_for("false")
            whole = "".join(" ".join(e) + "\n" for e in self.events)
            self.assertEqual(s["status"], 0)
            self.assertEqual(s["retraces"], end)
            self.assertEqual(s["trace"], whole)

    def test_stop_keeps_its_picture(self):
        """&stop=N ends after retrace N with its picture on the canvas and the
        trace of vzdemo-render --max-retraces N."""
        n = self.retrace_of("music play Ruziv1.xm") + 333
        want_trace, _, _, _ = native_trace(["--max-retraces", str(n)])
        with tempfile.TemporaryDirectory() as frames, webpage.Page() as page:
            native(["--frames", frames, "--from", str(n), "--to", str(n), "--max-retraces", str(n)])
            page.open(self.server.url("?ideal&stop=%d" % n))
            s = page.wait_for("false")
            self.assertEqual((s["status"], s["retraces"]), (0, n))
            self.assertEqual(s["trace"], want_trace)
            self.assertEqual(page.canvas_rgb(), read_png_rgb(os.path.join(frames, "frame-%06d.png" % n)))

    def test_picture_scale(self):
        """The picture keeps 4:3: the largest whole multiple of 640x480 that fits
        the page, else the largest 4:3 size; its pixels stay crisp."""
        with webpage.Page() as page:
            page.open(self.server.url("?ideal&pick"))
            self.assertEqual(page.evaluate("getComputedStyle(document.getElementById('screen'))"
                                           ".imageRendering"), "pixelated")
            bar = page.evaluate("document.getElementById('bar').offsetHeight")
            for (w, h), want in (((1400, 1100), (1280, 960)), ((2000, 1100), (1280, 960)),
                                 ((1980, 1500 + bar), (1920, 1440)), ((640, 480 + bar), (640, 480)),
                                 ((600, 600), (600, 450)), ((800, 400), (min(800, (400 - bar) * 4 // 3), 400 - bar))):
                with self.subTest(page=(w, h)):
                    page.call("Emulation.setDeviceMetricsOverride", width=w, height=h,
                              deviceScaleFactor=1, mobile=False)
                    size = page.evaluate("new Promise(r => requestAnimationFrame(() => { const c ="
                                         " document.getElementById('screen').getBoundingClientRect();"
                                         " r([c.width, c.height]); }))", await_promise=True)
                    self.assertEqual(tuple(size), want)

    # ---- exact to the sample ----------------------------------------------------------
    def test_samples(self):
        """The first 10 s of the main part's mix equal vzdemo-render --audio's."""
        main = self.retrace_of("music play Ruziv1.xm")
        stop = main + 10 * 60 + 1
        with tempfile.TemporaryDirectory() as d:
            wav = os.path.join(d, "music.wav")
            native(["--audio", wav, "--max-retraces", str(stop)])
            with open(wav, "rb") as f:
                data = f.read()
        pcm = data[data.index(b"data") + 8:]
        first = main * 48000 // 60
        want = pcm[first * 4:(first + 480000) * 4]
        self.assertEqual(len(want), 480000 * 4)
        self.assertNotEqual(want.count(0), len(want), "the native mix is silent")
        with webpage.Page() as page:
            page.open(self.server.url("?ideal&audio=10&stop=%d" % stop))
            s = page.wait_for("false")
            self.assertEqual(s["status"], 0)
            got = page.audio_bytes()
        self.assertEqual(len(got), len(want))
        if got != want:
            i = first_difference(got, want) // 4
            self.fail("the samples differ first at frame %d of the main part (%.3f s)" %
                      (i, i / 48000))

    # ---- the key and the text panel ----------------------------------------------------
    def test_key_at_retrace_ends_as_native(self):
        """&key=N: the panel shows vzdemo-render --key-at-retrace N's console text,
        then the exit status; the traces are the same."""
        for n in (300, self.retrace_of("music play Ruziv1.xm") + 900):
            with self.subTest(key=n):
                want_trace, out, err, status = native_trace(["--key-at-retrace", str(n)])
                with webpage.Page() as page:
                    page.open(self.server.url("?ideal&key=%d" % n))
                    s = page.wait_for("false")
                    self.assertEqual(s["status"], status)
                    self.assertEqual(s["console"], cp437(out))
                    self.assertEqual(s["errors"], cp437(err))
                    self.assertEqual(s["trace"], want_trace)
                    self.assertEqual(page.panel_text(),
                                     cp437(out) + cp437(err) + "\n[exit status %d]\n" % status)

    def test_real_key_in_real_time(self):
        """In real time, the click on the start screen and the page's own keys are
        not the show's key; a key pressed during the intro ends the show with the
        native program's texts; the music is mixed for the speakers."""
        out, err, status = native(["--key-at-retrace", "60"])
        with webpage.Page() as page:
            page.open(self.server.url(""))
            page.click("play")
            s = page.wait_for("v.retraces >= 30")
            self.assertEqual(s["state"], "running", s)
            self.assertEqual(page.evaluate("vz.keys"), 0)
            # The page's own keys are not the show's.
            for key, code in (("Shift", "ShiftLeft"), ("F12", "F12"), ("F11", "F11")):
                page.key(key, code, text="")
            self.assertEqual(page.evaluate("vz.keys"), 0)
            self.assertEqual(page.evaluate("vz.state"), "running")
            # After a click on the page's Fullscreen button, keys are the show's again.
            page.click("fullscreen")
            page.key()
            s = page.wait_for("false")
            self.assertEqual(page.evaluate("vz.keys"), 1)
            self.assertEqual(s["status"], status)
            # The running time the show measured is the one thing that may differ.
            seconds = "Temps calcul\u00e9 de l'execution: "
            text = cp437(out)
            self.assertIn(seconds, s["console"])
            strip = lambda t: "\n".join(line for line in t.split("\n")
                                       if not line.startswith(seconds))
            self.assertEqual(strip(s["console"]), strip(text))
            self.assertEqual(s["errors"], cp437(err))
            self.assertGreater(page.evaluate("vz.mixedFrames"), 0, "nothing was mixed for the speakers")

    def test_real_time_misses_no_retrace(self):
        """In real time at 1000 Hz (many retraces to each animation frame) the show
        still gets every retrace: with a key at retrace 3000 it ends with the very
        texts of the ideal machine at that rate, its measured running time included."""
        trace, out, err, status = native_trace(["--refresh", "1000", "--key-at-retrace", "3000"])
        with webpage.Page() as page:
            page.open(self.server.url("?refresh=1000&key=3000"))
            page.click("play")
            s = page.wait_for("false")
            self.assertEqual(s["status"], status)
            self.assertEqual(s["console"], cp437(out))
            self.assertEqual(s["errors"], cp437(err))
            # About as many new pictures as on the ideal machine (whose key
            # tests take time of their own, so the two differ by a few), not
            # one per animation frame.
            frames = len(page.evaluate("vz.frameTimes"))
            pictures = len(page.evaluate("vz.pictures"))
            ideal = sum(1 for line in trace.splitlines() if line.split()[1] == "show")
            self.assertLess(frames, ideal / 2, "too few retraces to each animation frame to tell")
            self.assertAlmostEqual(pictures, ideal, delta=ideal * 0.02)

    # ---- your own files ---------------------------------------------------------------------
    def own_folder(self, page, folder, stop):
        page.open(self.server.url("?ideal&pick&stop=%d" % stop))
        # A folder input takes the folder itself, as a user picks it.
        page.set_files("#folder", [folder])
        return page.wait_for("v.missing !== null")

    def test_own_folder_plays(self):
        """A copy of the kit chosen with the folder picker (names in other cases)
        plays as the kit does."""
        n = self.retrace_of("music play Ruziv1.xm") + 200
        want_trace, _, _, _ = native_trace(["--max-retraces", str(n)])
        with tempfile.TemporaryDirectory() as d, webpage.Page() as page:
            folder = os.path.join(d, "mine")
            os.mkdir(folder)
            for i, f in enumerate(sorted(os.listdir(KIT))):
                if f.startswith("."):
                    continue
                shutil.copy(os.path.join(KIT, f),
                            os.path.join(folder, f.upper() if i % 2 else f.lower()))
            s = self.own_folder(page, folder, n)
            self.assertEqual(s["missing"], "")
            self.assertEqual(page.evaluate("document.getElementById('missing').textContent"), "")
            page.click("play")
            s = page.wait_for("false")
            self.assertEqual(s["status"], 0)
            self.assertEqual(s["trace"], want_trace)

    def test_dropped_files(self):
        """Files dropped on the page are the show's files; a missing module is
        named before the start."""
        with tempfile.TemporaryDirectory() as d, webpage.Page() as page:
            folder = os.path.join(d, "mine")
            shutil.copytree(KIT, folder)
            os.remove(os.path.join(folder, "conspir.xm"))
            n = self.retrace_of("music play Ruziv1.xm") + 100
            want_trace, _, _, _ = native_trace(["--max-retraces", str(n)], cwd=folder)
            page.open(self.server.url("?ideal&pick&stop=%d" % n))
            page.drop_files([os.path.join(folder, f) for f in sorted(os.listdir(folder))])
            s = page.wait_for("v.missing !== null")
            self.assertEqual(s["missing"], "conspir.xm: missing\n")
            page.click("play")
            s = page.wait_for("false")
            self.assertEqual(s["status"], 0)
            self.assertEqual(s["trace"], want_trace)

    def test_unreadable_file_is_named(self):
        """A chosen file that cannot be read (removed since, or unreadable) is
        named on the page; the others are taken and checked as they are."""
        with tempfile.TemporaryDirectory() as d, webpage.Page() as page:
            folder = os.path.join(d, "mine")
            shutil.copytree(KIT, folder)
            page.open(self.server.url("?ideal&pick&stop=1"))
            # The browser's refusals, as File.arrayBuffer gives them.
            page.evaluate("""(() => {
                const read = File.prototype.arrayBuffer;
                const refusals = {'GUX6.gif': 'NotFoundError', 'Maison.gif': 'NotReadableError'};
                File.prototype.arrayBuffer = function () {
                  const why = refusals[this.name];
                  return why ? Promise.reject(new DOMException('cannot read', why))
                             : read.call(this);
                };
              })()""")
            names = sorted(os.listdir(folder))
            page.set_files("#files", [os.path.join(folder, f) for f in names])
            s = page.wait_for("v.missing !== null")
            self.assertEqual(page.evaluate("vz.unread"),
                             ["GUX6.gif (NotFoundError)", "Maison.gif (NotReadableError)"])
            self.assertEqual(page.evaluate("document.getElementById('owninfo').textContent"),
                             "%d files taken. Could not be read: GUX6.gif (NotFoundError), "
                             "Maison.gif (NotReadableError)." % (len(names) - 2))
            self.assertEqual(s["missing"], "GUX6.gif: missing\nMaison.gif: missing\n")

    def test_own_folder_without_main_module(self):
        """A folder without Ruziv1.xm is named on the page before the show starts;
        the show then ends as the native program does: its text, the music
        system's error line, status 255."""
        with tempfile.TemporaryDirectory() as d, webpage.Page() as page:
            folder = os.path.join(d, "mine")
            shutil.copytree(KIT, folder)
            os.remove(os.path.join(folder, "Ruziv1.xm"))
            want_trace, out, err, status = native_trace([], cwd=folder)
            self.assertEqual(status, 255)
            self.assertIn(b"MIDAS Error: ", err)
            s = self.own_folder(page, folder, 0)
            self.assertEqual(s["missing"], "Ruziv1.xm: missing\n")
            self.assertIn("Ruziv1.xm", page.evaluate("document.getElementById('missing').textContent"))
            page.click("play")
            s = page.wait_for("false")
            self.assertEqual(s["status"], 255)
            self.assertEqual(s["console"], cp437(out))
            # The native program names what is missing on its error stream
            # before the show; the page names it on the page (above).
            show_err = b"".join(l for l in err.splitlines(keepends=True)
                                if not l.startswith(b"vzdemo-render: "))
            self.assertEqual(s["errors"], cp437(show_err))
            self.assertEqual(s["trace"], want_trace)
            self.assertEqual(page.panel_text(), cp437(out) + cp437(show_err) + "\n[exit status 255]\n")

    # ---- an installable app that plays offline ---------------------------------------
    def test_plays_offline_after_one_visit(self):
        """One visit keeps the page (its service worker, sw.js); with the server
        stopped, the page loads again and plays as vzdemo-render does. The
        browser finds it installable, and it shows the programs' version."""
        n = self.retrace_of("music play Ruziv1.xm") + 120
        want_trace, _, _, _ = native_trace(["--max-retraces", str(n)])
        version, _, _ = native(["--version"])
        server = webpage.Server(SITE)
        try:
            with webpage.Page() as page:
                page.open(server.url())
                page.wait_for("v.offline !== undefined && v.offline !== 'keeping'")
                self.assertEqual(page.evaluate("vz.offline"), "ready")
                # Every file of the site is kept, and the worker answers for the page.
                kept = page.evaluate(
                    "caches.keys().then(n => caches.open(n[0])).then(c => c.keys())"
                    ".then(k => k.map(r => new URL(r.url).pathname))", await_promise=True)
                site = ["/" + os.path.relpath(os.path.join(d, f), SITE)
                        for d, _, files in os.walk(SITE) for f in files]
                # (The worker's own script is the browser's to keep.)
                self.assertEqual(sorted(set(kept) - {"/"}), sorted(set(site) - {"/sw.js"}))
                self.assertTrue(page.evaluate("navigator.serviceWorker.controller !== null"))
                self.assertEqual(page.call("Page.getInstallabilityErrors")["installabilityErrors"], [])
                self.assertEqual("vzdemo-render " + page.evaluate(
                    "document.getElementById('version').textContent.replace('vzdemo ', '')") + "\n",
                    version.decode())
                again = server.url("?ideal&stop=%d" % n)
                server.close()
                server = None
                page.open(again)
                s = page.wait_for("false")
                self.assertEqual((s["status"], s["retraces"]), (0, n))
                self.assertEqual(s["trace"], want_trace)
        finally:
            if server:
                server.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
