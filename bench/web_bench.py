# SPDX-License-Identifier: MIT
"""The web page's figures in headless Chromium, with their targets.

    web_bench.py SITE_DIR [--cpu] [--runs=N] [--query=?SETTINGS]     (make web-bench)

--cpu: the CPU row alone; --runs: how many side-by-side runs its figures are
the median of (default 3); --query: address settings for its page (e.g.
?renderer=2d).

- size: the script and the wasm, gzipped (the packed kit apart)
- start: the first picture after navigation from a local server
- memory: what the page holds after a whole show on the ideal clock (the wasm
  memory up to its heap's high-water mark, the script's heap, the packed kit)
  against the native player's peak resident memory in the CPU row's run,
  with the same kit
- real time: at R = 60 and 70 Hz, the retraces after 10 s of wall time, and
  over the 30 s after the first second (in which the show loads its first
  pictures, reported apart) how many retraces were fired more than one tick
  of the page's timer after they fell due
- CPU: the page's renderer process (and the GPU and audio processes) over 30 s
  of the main part, beside the native player at scale 1 over the same 30 s
  of its own run (under Xvfb when there is one, else SDL's dummy video; SDL's
  dummy audio), both running at once; the median of --runs such runs, each
  with the load average at its start

Wall-clock figures depend on the machine's load: run this on a quiet one.
"""
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import webpage  # noqa: E402

ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
# --query=?renderer=webgl and the like: the CPU row's page address settings.
QUERY = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--query=")), "")
RUNS = next((int(a.split("=", 1)[1]) for a in sys.argv[1:] if a.startswith("--runs=")), 3)
SITE = os.path.abspath(ARGS[0] if ARGS else "build/web")
BUILD = os.path.dirname(SITE)   # the native player: BUILD/vzdemo, the kit BUILD/web-kit
rows = []


def target(name, value, limit, ok, unit=""):
    rows.append((name, value, limit, ok, unit))
    print("  %-46s %12s   target %-12s %s" % (name, value, limit, "ok" if ok else "MISSED"))


def gz(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), 9))


def sizes():
    print("size")
    code = sum(gz(os.path.join(SITE, f)) for f in ("vzdemo.js", "vzdemo.wasm", "page.js",
                                                      "index.html", "page.css"))
    data = gz(os.path.join(SITE, "vzdemo.data"))
    print("  wasm %d bytes (%d gzipped), vzdemo.js %d, packed kit %d (%d gzipped)" % (
        os.path.getsize(os.path.join(SITE, "vzdemo.wasm")), gz(os.path.join(SITE, "vzdemo.wasm")),
        os.path.getsize(os.path.join(SITE, "vzdemo.js")),
        os.path.getsize(os.path.join(SITE, "vzdemo.data")), data))
    target("page, script and wasm, gzipped", "%.0f KB" % (code / 1024), "<= 1024 KB",
           code <= 1024 * 1024)


def start_and_memory(server):
    print("start-up and memory")
    firsts, readies = [], []
    for _ in range(5):
        with webpage.ChromiumPage() as page:
            page.open(server.url("?ideal&stop=2"))
            s = page.wait_for("false")
            firsts.append(s["firstPicture"])
        with webpage.ChromiumPage() as page:
            page.open(server.url(""))
            page.wait_for("v.state === 'ready'")
            readies.append(page.evaluate("vz.readyAt"))
            page.click("play")
            s = page.wait_for("v.firstPicture !== null")
            readies[-1] = (readies[-1], s["firstPicture"])
    first = statistics.median(firsts)
    print("  ideal clock, first picture after navigation: %s ms" % ", ".join("%.0f" % f for f in firsts))
    print("  real time: start screen ready / first picture after the click: %s ms" %
          ", ".join("%.0f/%.0f" % r for r in readies))
    target("first picture after navigation (median)", "%.0f ms" % first, "<= 500 ms", first <= 500)
    with webpage.ChromiumPage() as page:
        t = time.monotonic()
        page.open(server.url("?ideal"))
        s = page.wait_for("false")
        took = time.monotonic() - t
        used = memory_in_use(page)
    print("  whole show on the ideal clock: %d retraces in %.1f s (%.0fx real time)" % (
        s["retraces"], took, s["retraces"] / 60 / took))
    mb = 2 ** 20
    total = used["wasm"] + used["script"] + used["kit"]
    print("  in use after the whole show: wasm %.1f MB (static data and stack %.1f MB, heap's "
          "largest footprint %.1f MB, %.1f MB allocated at the end), script heap %.1f MB, "
          "packed kit %.1f MB; the wasm memory is %.0f MB (configured initial memory %.0f MB)" % (
              used["wasm"] / mb, used["static"] / mb, used["footprint"] / mb,
              used["allocated"] / mb, used["script"] / mb, used["kit"] / mb, used["size"] / mb,
              INITIAL_MEMORY / mb))
    parts = "wasm %.1f + script %.1f + kit %.1f MB" % (
        used["wasm"] / mb, used["script"] / mb, used["kit"] / mb)
    if native_peak:
        target("memory in use / native player's peak", "%.2fx (%s / %.1f MB)" % (
            total / native_peak, parts, native_peak / mb), "<= 64 MB used", total <= 64 * mb)
    else:
        target("memory in use", "%.1f MB (%s)" % (total / mb, parts), "<= 64 MB", total <= 64 * mb)


# The page's memory as configured (cmake/web.cmake): what it starts with.
INITIAL_MEMORY = 32 * 2 ** 20
# The native player's peak resident memory in the CPU row's run (bytes; 0:
# not measured), the yardstick of the memory row.
native_peak = 0


def memory_in_use(page):
    """What the page holds, in bytes: the wasm memory up to its heap's
    high-water mark (the heap's top: it never shrinks), the script's own heap
    (V8's, over the developer protocol), and the kit as the page's file system
    holds it (the packed files, kept apart from the wasm memory)."""
    heap_base, top, footprint, allocated, size = page.evaluate(
        "(() => { const at = Module._web_memory(), d = new DataView(Module.HEAPU8.buffer);"
        " return [0, 1, 2, 3, 4].map(i => d.getUint32(at + 4 * i, true)); })()")
    kit = page.evaluate(
        "(() => { const fs = Module.FS; let n = 0; const walk = dir => {"
        " for (const e of fs.readdir(dir)) { if (e === '.' || e === '..') continue;"
        " const p = dir + '/' + e, st = fs.stat(p);"
        " if (fs.isDir(st.mode)) walk(p); else n += st.size; } }; walk('/show'); return n; })()")
    page.call("HeapProfiler.collectGarbage")
    script = page.call("Runtime.getHeapUsage")["usedSize"]
    return {"wasm": top, "static": heap_base, "footprint": footprint, "allocated": allocated,
            "size": size, "script": script, "kit": kit}


def real_time(server, rate):
    print("real time at %d Hz" % rate)
    with webpage.ChromiumPage() as page:
        page.open(server.url("?refresh=%d" % rate))
        page.click("play")
        page.wait_for("v.timerStart !== null && v.frameTimes.length > 0")
        time.sleep(32)   # wall time is what is measured here
        t0, times, counts, drops = page.evaluate(
            "[vz.timerStart, vz.frameTimes, vz.frameRetraces, vz.drops]")
    at10 = max(c for t, c in zip(times, counts) if t <= t0 + 10000)
    intervals = [b - a for a, b in zip(times, times[1:])]
    monitor = statistics.median(intervals)
    # In its first second the show loads its first pictures and module on
    # the page's one thread: the retraces due then are told apart. Due times
    # move on by the time the clock skipped after long gaps.
    late, worst, n = 0, -1e9, 0
    startup_late, startup_worst = 0, 0.0
    late_list = []
    for t, c in zip(times, counts):
        if t > t0 + 31000:
            break
        skipped = sum(ms for when, ms in drops if when <= t)
        while n < c:
            n += 1
            due = t0 + skipped + n * 1000 / rate
            lateness = t - due
            if due < t0 + 1000:
                if lateness > monitor + 0.5:
                    startup_late += 1
                    startup_worst = max(startup_worst, lateness)
                continue
            worst = max(worst, lateness)
            if lateness > monitor + 0.5:
                late += 1
                if late <= 8:
                    late_list.append("%d (%.0f ms)" % (n, lateness))
    if late_list:
        print("  late: retraces " + ", ".join(late_list))
    print("  first second (start-up loads): %d retraces more than a tick late, "
          "at most %.0f ms" % (startup_late, startup_worst))
    print("  tick %.2f ms (%.1f Hz); seconds 1-31: latest %.2f ms after due" % (
        monitor, 1000 / monitor, worst))
    target("retraces after 10 s at %d Hz" % rate, "%d" % at10, "%d +- 2%%" % (10 * rate),
           abs(at10 - 10 * rate) <= 0.02 * 10 * rate)
    target("retraces > 1 tick late, s 1-31, %d Hz" % rate, "%d" % late, "0", late == 0)


def cpu_seconds(pid):
    """User and system CPU time of a process, in seconds (/proc/PID/stat)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def browser_processes(root):
    """Chromium's processes under `root`, by kind: renderer, gpu, audio, ..."""
    kinds = {}
    for pid in descendants(root):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                args = f.read().decode("utf-8", "replace").replace("\0", " ").split()
        except OSError:
            continue
        kind = next((a.split("=", 1)[1] for a in args if a.startswith("--type=")), "browser")
        if kind == "utility":
            kind = next((a.split("=", 1)[1] for a in args if a.startswith("--utility-sub-type=")),
                        "utility")
            kind = "audio" if "audio" in kind else kind
        kinds.setdefault(kind, []).append(pid)
    return kinds


def peak_resident(pid):
    """A process's peak resident memory in bytes (VmHWM; 0 once it is gone)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def descendants(root):
    """A process and all its descendants (by the parents in /proc/*/stat)."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo += children.get(pid, [])
    return found


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


CPU_FROM, CPU_SECONDS = 12.0, 30.0   # seconds of show: inside the main part


def cpu_run(server, argv, env):
    """One side-by-side run: (renderer name, wall seconds, CPU seconds by process kind, the
    native player's CPU seconds)."""
    with webpage.ChromiumPage() as page:
        page.open(server.url(QUERY))
        renderer = page.evaluate("vz.renderer")
        page.click("play")
        page.wait_for("v.timerStart !== null")
        native = subprocess.Popen(argv, cwd=os.path.join(BUILD, "web-kit"), env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            started, pid = time.monotonic(), None
            while pid is None and time.monotonic() - started < 30:
                pid = next((p for p in descendants(native.pid) if process_name(p) == "vzdemo"),
                           None)
                time.sleep(0.05)
            page.wait_for("v.retraces >= %d" % int(CPU_FROM * 60))
            kinds = browser_processes(page.proc.pid)
            before = {k: sum(cpu_seconds(p) for p in v) for k, v in kinds.items()}
            before_renderers = [cpu_seconds(p) for p in kinds["renderer"]]
            n0 = cpu_seconds(pid)
            w0 = time.monotonic()
            page.wait_for("v.retraces >= %d" % int((CPU_FROM + CPU_SECONDS) * 60))
            n1 = cpu_seconds(pid)
            wall = time.monotonic() - w0
            after = {k: sum(cpu_seconds(p) for p in v) for k, v in kinds.items()}
            after_renderers = [cpu_seconds(p) for p in kinds["renderer"]]
            # Its peak resident memory, read until it ends.
            peak = 0
            while native.poll() is None:
                peak = max(peak, peak_resident(pid))
                time.sleep(0.1)
        finally:
            native.wait(timeout=120)
    global native_peak
    native_peak = peak
    used = {k: after[k] - before[k] for k in after}
    # The page's own renderer is the busy one (others hold about:blank and the like).
    used["renderer"] = max(r1 - r0 for r0, r1 in zip(before_renderers, after_renderers))
    return renderer, wall, used, n1 - n0


def cpu(server):
    print("CPU over %g s of the main part, page and native player side by side, median of %d"
          % (CPU_SECONDS, RUNS))
    player, kit = os.path.join(BUILD, "vzdemo"), os.path.join(BUILD, "web-kit")
    if not os.path.exists(player) or not os.path.isdir(kit):
        print("  no %s or %s: skipped" % (player, kit))
        return
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", VZDEMO_SCALE="1",
               VZDEMO_KEY_AFTER="%g" % (CPU_FROM + CPU_SECONDS + 2))
    argv = [player]
    if shutil.which("xvfb-run"):
        argv = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"] + argv
    else:
        env["SDL_VIDEODRIVER"] = "dummy"
    ratios = []
    for _ in range(RUNS):
        load = os.getloadavg()[0]
        renderer, wall, used, native = cpu_run(server, argv, env)
        ratio = used.get("renderer", 0) / max(native, 1e-3)
        ratios.append((ratio, used.get("renderer", 0), native))
        print("  load %.1f; page (%s, %.1f s of wall time): %s; native player at scale 1: "
              "%.2f s; %.2fx" % (load, renderer, wall, ", ".join(
                  "%s %.2f s" % (k, used[k]) for k in sorted(used) if used[k] >= 0.01),
                  native, ratio))
    ratio, page, native = sorted(ratios)[len(ratios) // 2]
    target("page's renderer / native player, CPU", "%.2fx (%.2f / %.2f s)" % (
        ratio, page, native), "<= 2x", ratio <= 2)


def main():
    server = webpage.Server(SITE)
    try:
        sizes()
        cpu(server)
        if "--cpu" not in sys.argv:
            start_and_memory(server)
            for rate in (60, 70):
                real_time(server, rate)
    finally:
        server.close()
    missed = [r for r in rows if not r[3]]
    print("\n%d of %d targets met" % (len(rows) - len(missed), len(rows)))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
