# SPDX-License-Identifier: MIT
"""The show's web page in a headless browser (Chromium, or Firefox with
VZDEMO_BROWSER=firefox) against the native programs.

    web_test.py BUILD_DIR TEST_NAME

BUILD_DIR holds vzdemo-render, the site (web/) and the kit (web-kit/, the
very files packed with the page). Each test opens a fresh browser; the page
tells what it did on window.vz.
"""
import json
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

    @staticmethod
    def picture_rect(out_w, out_h, integer=False):
        """The largest 4:3 in device pixels, or a whole multiple where it fills 15/16."""
        w, h = out_w, out_w * 3 // 4
        if h > out_h:
            w, h = out_h * 4 // 3, out_h
        k = min(out_w // 640, out_h // 480)
        if k >= 1 and (integer or 640 * k * 16 >= w * 15):
            w, h = 640 * k, 480 * k
        return w, h

    def test_picture_scale(self):
        """The picture takes the largest 4:3 size that fits the page, counted in device
        pixels (a whole multiple where that fills nearly as much), one canvas pixel to
        each device pixel; every pixel of the picture is as wide as the others within
        one device pixel; the page never scrolls sideways. Drawn by WebGL (here in
        software, so only when asked for) and by the 2D canvas alike."""
        for renderer, query in (("webgl", "&renderer=webgl"), ("2d", ""), ("2d", "&renderer=2d")):
            with self.subTest(renderer=renderer), webpage.Page() as page:
                page.open(self.server.url("?ideal&pick" + query))
                # A browser without WebGL at all (headless Firefox with no GPU)
                # gets the 2D canvas even when WebGL is asked for.
                if not page.evaluate("!!document.createElement('canvas').getContext('webgl')"):
                    renderer = "2d"
                self.assertEqual(page.evaluate("vz.renderer"), renderer)
                self.check_picture_scale(page)
        with webpage.Page() as page:
            page.open(self.server.url("?ideal&pick&scaling=integer"))
            page.set_viewport(1920, 1080)
            size = page.evaluate("new Promise(r => requestAnimationFrame(() => { const c ="
                                 " document.getElementById('screen'); r([c.width, c.height]); }))",
                                 await_promise=True)
            self.assertEqual(tuple(size), (1280, 960))

    def check_picture_scale(self, page):
        bar = page.evaluate("document.getElementById('bar').offsetHeight")
        # Columns of alternating colours 0 and 1 (black and white): each source
        # column's share of the screen canvas' first row, counted in device pixels.
        page.evaluate("(() => { const ix = new Uint8Array(640 * 480), pal = new Uint8Array(1024);"
                      " for (let i = 0; i < ix.length; ++i) ix[i] = i % 2;"
                      " pal.set([0, 0, 0, 255, 255, 255, 255, 255]); vz.showPicture(ix, pal); })()")
        measure = ("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => {"
                   " const c = document.getElementById('screen'), b = c.getBoundingClientRect();"
                   " window.dispatchEvent(new Event('resize'));"
                   " const row = vz.screenRow(0);"
                   " let white = 0, blended = 0; for (let i = 0; i < c.width; ++i) {"
                   " white += row[4 * i] / 255; blended += row[4 * i] > 8 && row[4 * i] < 247; }"
                   " const de = document.documentElement;"
                   " r({w: c.width, h: c.height, cssW: b.width, cssH: b.height, white, blended,"
                   " sideways: de.scrollWidth > de.clientWidth, dpr: devicePixelRatio}); })))")
        for (w, h, dpr) in ((1920, 969, 1), (1366, 657, 1), (390, 844, 3), (1400, 957, 1.25),
                            (1280, 960 + bar, 1), (600, 600, 1)):
            with self.subTest(page=(w, h, dpr)):
                page.set_viewport(w, h, dpr, mobile=dpr > 2)
                m = page.evaluate(measure, await_promise=True)
                want = self.picture_rect(round(w * dpr), round((h - bar) * dpr))
                self.assertEqual((m["w"], m["h"]), want, m)
                self.assertAlmostEqual(m["cssW"] * dpr, m["w"], delta=0.02)
                self.assertAlmostEqual(m["cssH"] * dpr, m["h"], delta=0.02)
                self.assertFalse(m["sideways"], m)
                # Enlarged, half the row is white: each white column took its share.
                # Crisp: only pixels on a boundary between two are mixed.
                if m["w"] >= 640:
                    self.assertAlmostEqual(m["white"], m["w"] / 2, delta=2, msg=m)
                    self.assertLessEqual(m["blended"], 640, m)
                if m["w"] % 640 == 0:   # a whole multiple: nothing mixed
                    self.assertEqual(m["blended"], 0, m)
        # Every colour exact through the palette: at 2x, the screen's second row
        # is the picture's first, each pixel twice.
        page.set_viewport(1280, 960 + bar)
        colour = [((c * 37) % 256, 255 - c, (c * 101 + 7) % 256, 255) for c in range(256)]
        row = page.evaluate("new Promise(r => { const ix = new Uint8Array(640 * 480), pal ="
                            " new Uint8Array(%s); for (let i = 0; i < ix.length; ++i) ix[i] ="
                            " (i * 7) %% 256; window.dispatchEvent(new Event('resize'));"
                            " vz.showPicture(ix, pal); r(vz.screenRow(1)); })"
                            % json.dumps([v for c in colour for v in c]), await_promise=True)
        want = [v for x in range(640) for v in colour[(x * 7) % 256] * 2]
        self.assertEqual(row, want)
        # A picture that changes in a band of rows, or in a rectangle, is drawn
        # again there only: the screen is then as a whole drawing of the new
        # picture makes it.
        page.set_viewport(1366, 657 + bar)
        for first, last, left, right in ((200 * 640 + 3, 233 * 640, 0, 640),
                                         (200 * 640, 233 * 640, 301, 341)):
            with self.subTest(changed=(first, last, left, right)):
                rows = page.evaluate(
                    "new Promise(r => requestAnimationFrame(() => {"
                    " window.dispatchEvent(new Event('resize'));"
                    " const c = document.getElementById('screen'), pal = new Uint8Array(1024);"
                    " for (let i = 0; i < 1024; ++i) pal[i] = i %% 4 === 3 ? 255 : (i * 53) %% 256;"
                    " const ix = new Uint8Array(640 * 480);"
                    " for (let i = 0; i < ix.length; ++i) ix[i] = i %% 251;"
                    " vz.showPicture(ix, pal); const b = ix.slice();"
                    " for (let i = %d; i < %d; ++i)"
                    " if (i %% 640 >= %d && i %% 640 < %d) b[i] = (i * 3) %% 256;"
                    " vz.showPicture(b, pal);"
                    " const ys = [0, 100, 270, 271, 272, 273, 274, 275, 300, 317, 318, 319, 320,"
                    " 321, 322, 400, c.height - 1];"
                    " const part = ys.map(y => vz.screenRow(y));"
                    " window.dispatchEvent(new Event('resize'));"
                    " r([part, ys.map(y => vz.screenRow(y))]); }))" % (first, last, left, right),
                    await_promise=True)
                self.assertEqual(rows[0], rows[1])
        page.set_viewport(1920, 969)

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

    # ---- pause, step and chapters ---------------------------------------------------------
    def native_frame(self, retrace):
        with tempfile.TemporaryDirectory() as d:
            _, err, status = native(["--frames", d, "--from", str(retrace), "--to", str(retrace)])
            self.assertEqual(status, 0, err)
            return read_png_rgb(os.path.join(d, "frame-%06d.png" % retrace))

    def start_paused(self, page):
        """Starts the show in real time and pauses it."""
        page.open(self.server.url(""))
        page.click("play")
        page.wait_for("v.retraces >= 1")
        page.key("F5", "F5", text="")
        page.wait_for("v.paused")

    def test_chapters_through_the_controls(self):
        """Paused, the controls' jumps (buttons and keys) show the very picture
        vzdemo-render writes at the chapter's first retrace; a step shows the next
        retrace's; the start goes back to the intro."""
        with webpage.Page() as page:
            self.start_paused(page)
            self.assertFalse(page.evaluate("document.getElementById('controls').hidden"))
            # Paused in the intro.
            cases = [("next", "main part, position 0"),
                     ("next", "main part, position 1"), ("F8", "main part, position 2"),
                     ("F8", "main part, position 3"), ("prev", "main part, position 2"),
                     ("F7", "main part, position 1")]
            for k, (how, chapter) in enumerate(cases, 1):
                if how.startswith("F"):
                    page.key(how, how, text="")
                else:
                    page.click(how)
                s = page.wait_for("v.jumps && v.jumps.length >= %d && !v.jumping" % k)
                self.assertEqual(page.evaluate("vz.chapter"), chapter, (how, s))
                n = page.evaluate("vz.retraces")
                self.assertEqual(n, page.evaluate("vz.jumps[vz.jumps.length - 1]"))
                self.assertTrue(page.canvas_rgb() == self.native_frame(n),
                                "%s: the picture at retrace %d differs" % (chapter, n))
            # Steps: position 1's pictures change at every retrace from 615 on.
            for _ in range(20):
                before = page.evaluate("vz.retraces")
                page.click("step")
                page.wait_for("v.retraces > %d" % before)
            n = page.evaluate("vz.retraces")
            self.assertEqual(n, 603 + 20)
            self.assertEqual(page.evaluate("vz.paused"), True)
            self.assertTrue(page.canvas_rgb() == self.native_frame(n))
            page.click("first")
            page.wait_for("v.jumps.length >= %d && !v.jumping" % (len(cases) + 1))
            self.assertEqual(page.evaluate("vz.jumps[vz.jumps.length - 1]"), 0)
            self.assertEqual(page.evaluate("vz.state"), "running")

    def pick_chapter(self, page, how, key):
        """Picks the chapter of `key` from the bar's list; returns the retrace it
        arrived at."""
        jumps = page.evaluate("(vz.jumps || []).length")
        item = "chapter-%d" % key
        if how == "keys":
            # Enter on the chapter's name opens the list on the chapter shown;
            # the arrows go from there to the one wanted.
            page.evaluate("document.getElementById('chapter').focus()")
            page.key("Enter", "Enter", text="\r")
            page.wait_for("!document.getElementById('chapters').hidden")
            at = page.evaluate("Number(document.activeElement.dataset.chapter)")
            order = page.evaluate("Array.from(document.getElementById('chapters').children,"
                                  " i => Number(i.dataset.chapter))")
            arrow = "ArrowDown" if order.index(key) > order.index(at) else "ArrowUp"
            for _ in range(abs(order.index(key) - order.index(at))):
                page.key(arrow, arrow, text="")
            self.assertEqual(page.evaluate("document.activeElement.id"), item)
            page.key("Enter", "Enter", text="\r")
        else:
            (page.tap_on if how == "touch" else page.click)("chapter")
            page.wait_for("!document.getElementById('chapters').hidden")
            page.evaluate("document.getElementById('%s').scrollIntoView({block: 'nearest'})" % item)
            (page.tap_on if how == "touch" else page.click)(item)
        page.wait_for("v.jumps && v.jumps.length > %d && !v.jumping" % jumps)
        self.assertTrue(page.evaluate("document.getElementById('chapters').hidden"))
        return page.evaluate("vz.jumps[vz.jumps.length - 1]")

    def test_chapter_list(self):
        """On a phone, paused: a chapter picked from the bar's list with the mouse,
        the keys or a finger shows the picture vzdemo-render writes at that
        chapter's first retrace; the bar keeps one row, the list fits, and Escape
        closes it without being the show's key."""
        finale = 1000000
        with webpage.Page() as page:
            page.set_viewport(390, 844, 3, mobile=True)
            self.start_paused(page)
            row = page.evaluate(
                "(() => { const c = document.getElementById('controls');"
                " const tops = Array.from(c.children).filter(e => e.id !== 'chapters')"
                ".map(e => e.offsetTop); return [c.scrollWidth <= c.clientWidth,"
                " new Set(tops).size, c.getBoundingClientRect().right <= 390]; })()")
            self.assertEqual(row, [True, 1, True])
            # Escape closes the list, and is not the show's key then.
            page.click("chapter")
            page.wait_for("!document.getElementById('chapters').hidden")
            page.key("Escape", "Escape", text="")
            self.assertEqual(page.evaluate(
                "[document.getElementById('chapters').hidden, vz.keys, vz.state]"),
                [True, 0, "running"])
            cases = [("mouse", 1 + 12, "main part, position 12"),
                     ("keys", 1 + 15, "main part, position 15"),
                     ("keys", 1 + 9, "main part, position 9"),
                     ("touch", finale + 1, "finale, pass 1"),
                     ("mouse", 0, "the intro")]
            for how, key, name in cases:
                n = self.pick_chapter(page, how, key)
                self.assertEqual(page.evaluate("vz.chapter"), name, how)
                self.assertTrue(page.evaluate("vz.paused"))
                if key == 0:
                    self.assertEqual(n, 0)
                    continue
                self.assertEqual(page.evaluate("vz.retraces"), n)
                self.assertTrue(page.canvas_rgb() == self.native_frame(n),
                                "%s (%s): the picture at retrace %d differs" % (name, how, n))
                fits = page.evaluate(
                    "(() => { document.getElementById('chapter').click();"
                    " const r = document.getElementById('chapters').getBoundingClientRect();"
                    " document.getElementById('chapter').click();"
                    " return r.left >= 0 && r.right <= 390 && r.top >= 0; })()")
                self.assertTrue(fits, name)

    def test_steps_on_the_ideal_clock(self):
        """Steps while paused go one retrace each on the ideal clock, through a
        still picture whose loop only polls the key and into the next chapter:
        each picture is vzdemo-render's at that retrace. The show's key, paused,
        goes on playing and ends the show."""
        with webpage.Page() as page:
            self.start_paused(page)
            n = self.pick_chapter(page, "mouse", 1 + 27)
            self.assertEqual(page.evaluate("vz.chapter"), "main part, position 27")
            looked = []
            while page.evaluate("vz.chapter") == "main part, position 27" or len(looked) < 3:
                page.key("F6", "F6", text="")
                page.wait_for("v.retraces > %d" % n)
                self.assertEqual(page.evaluate("vz.retraces"), n + 1)
                n += 1
                if page.evaluate("vz.chapter") != "main part, position 27":
                    looked.append(n)
                    self.assertTrue(page.canvas_rgb() == self.native_frame(n),
                                    "the picture at retrace %d differs" % n)
                self.assertLess(n, 100000)
            self.assertTrue(page.evaluate("vz.paused"))
            # The show's key, paused: the show goes on playing and ends, as
            # a key ends it.
            page.key()
            s = page.wait_for("false")
            self.assertEqual((s["state"], s["status"]), ("ended", 0))
            self.assertEqual(page.evaluate("[vz.paused, vz.keys]"), [False, 1])

    def test_music_after_a_jump(self):
        """The mix after a jump is vzdemo-render's from the sample of that retrace
        on, sample for sample over 3 s, whether played or left out to stay in
        step; paused there, each step goes on by its retrace's samples."""
        seconds = 3
        with webpage.Page() as page:
            page.open(self.server.url(""))
            page.click("play")
            page.wait_for("v.retraces >= 1")
            for k in range(1, 4):   # from the intro to the main part, and on
                page.key("F8", "F8", text="")
                page.wait_for("v.jumps && v.jumps.length >= %d && !v.jumping" % k)
            mixes = []
            for steps in (0, 30):
                if steps:
                    page.key("F5", "F5", text="")
                    page.wait_for("v.paused")
                page.key("F8", "F8", text="")
                page.wait_for("v.jumps.length >= %d && !v.jumping" % (4 + len(mixes)))
                n = page.evaluate("vz.jumps[vz.jumps.length - 1]")
                for i in range(steps):
                    page.key("F6", "F6", text="")
                    page.wait_for("v.retraces >= %d" % (n + i + 1))
                if steps:
                    self.assertEqual(page.evaluate("vz.afterJump.length"), 2 * 48000 // 60 * steps)
                    page.key("F5", "F5", text="")
                page.wait_for("v.afterJump.length >= 2 * 48000 * %d" % seconds)
                mixes.append((steps, n, page.evaluate(
                    "vz.afterJump.slice(0, 2 * 48000 * %d)" % seconds)))
        last = max(n for _, n, _ in mixes)
        with tempfile.TemporaryDirectory() as d:
            wav = os.path.join(d, "music.wav")
            native(["--audio", wav, "--max-retraces", str(last + (seconds + 1) * 60)])
            with open(wav, "rb") as f:
                data = f.read()
        pcm = data[data.index(b"data") + 8:]
        for steps, n, got in mixes:
            first = n * 48000 // 60
            want = list(struct.unpack("<%dh" % len(got), pcm[first * 4:first * 4 + len(got) * 2]))
            self.assertEqual(len(got), 2 * 48000 * seconds)
            self.assertNotEqual(want.count(0), len(want), "the native mix is silent there")
            if got != want:
                i = first_difference(got, want) // 2
                self.fail("retrace %d, %d steps: the samples differ first at frame %d (%.3f s)" %
                          (n, steps, i, i / 48000))

    def test_play_again_in_the_same_page(self):
        """Play again runs the show afresh in the same page: the same texts and
        status as the first run."""
        with webpage.Page() as page:
            page.open(self.server.url("?key=30"))
            page.click("play")
            first = page.wait_for("false")
            # The page scrolls to its panel at the end; the button is pressed
            # where it is, wherever the scroll has got to.
            page.evaluate("document.getElementById('again').click()")
            self.assertEqual(page.evaluate("vz.runs"), 2)
            page.evaluate("vz.when(v => v.state === 'ended')", await_promise=True)
            second = page.wait_for("true")
            self.assertEqual(second["status"], first["status"])
            seconds = "Temps calcul\u00e9 de l'execution: "
            strip = lambda t: "\n".join(line for line in t.split("\n")
                                        if not line.startswith(seconds))
            self.assertEqual(strip(second["console"]), strip(first["console"]))
            self.assertEqual(second["errors"], first["errors"])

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

    # How far the music at the speakers is ahead of the pictures, in seconds: the
    # music mixed (or left out) less what is still queued, against the retraces
    # fired and the time since the last animation frame.
    # The median of five looks, one at each of five animation frames, so that
    # a busy machine's one late audio callback is not taken for the page's.
    MUSIC_MINUS_PICTURES = (
        "new Promise(resolve => { const looks = [];"
        " const look = () => { const now = audioCtx.currentTime;"
        " looks.push((mixedSince / 48000 - (nextTime - now))"
        " - (vz.retraces / timerRate + (acc + performance.now() - lastFrame) / 1000));"
        " if (looks.length < 5) requestAnimationFrame(look);"
        " else resolve(looks.sort((a, b) => a - b)[2]); };"
        " requestAnimationFrame(look); })")

    def stall(self, page, ms):
        page.evaluate("(() => { const t = performance.now();"
                      " while (performance.now() - t < %d); })()" % ms)

    def hidden_tab(self, page, ms):
        other = page.hide()
        page.evaluate("new Promise(r => { const look = () =>"
                      " document.hidden ? r() : setTimeout(look, 10); look(); })", await_promise=True)
        # Hidden, the show stands still (a retrace or so in flight apart).
        hidden_at = page.evaluate("vz.retraces")
        page.evaluate("new Promise(r => setTimeout(r, %d))" % ms, await_promise=True)
        self.assertLessEqual(page.evaluate("vz.retraces") - hidden_at, 1, "the show ran on hidden")
        page.show(other)

    def test_music_stays_in_step_after_stalls(self):
        """After the page stalls (a long task: 400 ms; as long as a tab hidden for a
        while: 3 s) and after its tab is hidden for 2 s, the music is back in step
        with the pictures within a second, and the retraces of the gap are not
        raced through at once."""
        with webpage.Page() as page:
            page.open(self.server.url(""))
            page.click("play")
            page.wait_for("v.retraces >= 180 && v.mixedFrames > 48000")
            before = page.evaluate(self.MUSIC_MINUS_PICTURES, await_promise=True)
            for gap, ms in ((self.stall, 400), (self.stall, 3000), (self.hidden_tab, 2000)):
                drops = page.evaluate("vz.drops.length")
                gap(page, ms)
                after = page.evaluate("vz.retraces")
                s = page.wait_for("v.retraces >= %d" % (after + 60))
                self.assertEqual(s["state"], "running", s)
                self.assertGreater(page.evaluate("vz.drops.length"), drops, "no gap seen")
                off = page.evaluate(self.MUSIC_MINUS_PICTURES, await_promise=True) - before
                self.assertLess(abs(off), 0.02, "music %.3f s off the pictures a second after"
                                " %s of %d ms" % (off, gap.__name__, ms))
            counts = page.evaluate("vz.frameRetraces")
            most = max(b - a for a, b in zip(counts, counts[1:]))
            self.assertLessEqual(most, 7, "%d retraces in one tick" % most)

    def test_no_music_left_out_while_playing_on(self):
        """Playing on, the page leaves out music only for what a stall cost: the
        steps in which the browser's audio clock moves (in Firefox, 19 ms apart)
        are not taken for the music falling behind."""
        with webpage.Page() as page:
            page.open(self.server.url(""))
            page.click("play")
            page.wait_for("v.retraces >= 300")
            skipped, drops = page.evaluate("[vz.skippedFrames, vz.drops.length]")
            s = page.wait_for("v.retraces >= 900")
            self.assertEqual(s["state"], "running", s)
            now, stalls = page.evaluate("[vz.skippedFrames, vz.drops.slice(%d)]" % drops)
            # A stall's time past what the clock goes on by, and the music
            # queued ahead that ran dry within it.
            allowed = sum(ms / 1000 + 0.12 for _, ms in stalls) + 0.05
            left_out = (now - skipped) / 48000
            self.assertLessEqual(left_out, allowed, "%.3f s of music left out in 10 s of play,"
                                 " %d stalls" % (left_out, len(stalls)))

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
            # before the show; so does the page, on its panel.
            show_err = b"".join(l for l in err.splitlines(keepends=True)
                                if not l.startswith(b"vzdemo-render: "))
            named = "vzdemo: Ruziv1.xm in your files: missing\n"
            self.assertEqual(s["errors"], named + cp437(show_err))
            self.assertEqual(s["trace"], want_trace)
            self.assertEqual(page.panel_text(),
                             named + cp437(out) + cp437(show_err) + "\n[exit status 255]\n")
            # A failure looks like one, and says why; the page offers another go.
            status = page.evaluate("(() => { const e = document.getElementById('status');"
                                   " return [e.textContent, e.className]; })()")
            self.assertEqual(status[1], "failed")
            self.assertIn("exit status 255: MIDAS Error: ", status[0])
            self.assertEqual(page.evaluate("document.querySelector('#console .exit').className"),
                             "exit failed")
            self.assertEqual(page.evaluate("[document.getElementById('again').hidden,"
                                           " document.getElementById('other').hidden]"), [False, False])

    def test_start_screen_edges(self):
        """Opened from disk the page says how to serve it. A pick without the show's
        files can go back to the free kit; a second pick replaces the first; start
        waits while files are read. A tap on the picture is the show's key, the sound
        turned off by the browser has its sign, the end panel fits a phone."""
        with webpage.Page() as page:
            page.open("file://" + os.path.join(SITE, "index.html"))
            s = page.wait_for("v.state === 'blocked'")
            self.assertEqual(s["state"], "blocked")
            self.assertIn("make web-serve", page.evaluate("document.getElementById('status').textContent"))
        with tempfile.TemporaryDirectory() as d, webpage.Page(390, 844) as page:
            page.set_viewport(390, 844, 3, mobile=True)
            empty, parent = os.path.join(d, "empty"), os.path.join(d, "parent")
            os.mkdir(empty)
            shutil.copytree(KIT, os.path.join(parent, "kit"))
            with open(os.path.join(parent, "notes.txt"), "w") as f:
                f.write("not the show's\n")
            page.open(self.server.url("?pick"))
            page.wait_for("v.state === 'ready'")
            # The parent of a kit: its folder's own files only, none of the show's.
            # (Firefox's remote protocol picks a folder's own files only, not
            # the folders inside it.)
            page.set_files("#folder", [parent])
            s = page.wait_for("pickNumber === 1 && v.missing !== null && !v.reading")
            info = page.evaluate("document.getElementById('owninfo').textContent")
            self.assertTrue(info.startswith("1 file taken."), info)
            if page.engine != "firefox":
                self.assertIn("left out", info)
            # Then an empty folder: it replaces the pick before.
            page.set_files("#folder", [empty])
            # The second pick read to its end (the first one's state until it starts).
            page.wait_for("pickNumber === 2 && v.missing !== null && !v.reading")
            self.assertTrue(page.evaluate("document.getElementById('owninfo').textContent")
                            .startswith("0 files taken"))
            self.assertFalse(page.evaluate("document.getElementById('kit').hidden"))
            page.click("kit")
            self.assertEqual(page.evaluate("startWith"), "/show")
            self.assertTrue(page.evaluate("document.getElementById('kit').hidden"))
            page.click("play")
            page.wait_for("v.retraces >= 60")
            # The browser keeps the sound off: the page says how to turn it on.
            page.evaluate("audioCtx.suspend()", await_promise=True)
            page.wait_for("v.soundOff")
            self.assertFalse(page.evaluate("document.getElementById('sound').hidden"))
            page.click("sound")
            page.wait_for("!v.soundOff")
            # A tap on the picture shows the controls; a tap while they show ends
            # the show as a key does.
            box = page.evaluate("(() => { const r = document.getElementById('screen')"
                                ".getBoundingClientRect(); return [r.x + r.width / 2,"
                                " r.y + r.height / 4]; })()")
            page.tap(box[0], box[1])
            self.assertFalse(page.evaluate("document.getElementById('controls').hidden"))
            self.assertEqual(page.evaluate("vz.keys"), 0)
            page.tap(box[0], box[1])
            s = page.wait_for("false")
            self.assertEqual(s["status"], 0)
            self.assertEqual(page.evaluate("vz.keys"), 1)
            fits = page.evaluate("(() => { const p = document.getElementById('console'),"
                                 " de = document.documentElement; return [p.scrollWidth <= p.clientWidth,"
                                 " de.scrollWidth <= de.clientWidth]; })()")
            self.assertEqual(fits, [True, True])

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
                if page.engine == "chromium":   # (only Chromium tells)
                    self.assertEqual(page.installability_errors(), [])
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
