"""The page's start-up time and the program's memory, on the real window.

Run by bench/page_bench.sh inside xvfb-run and dbus-run-session, on the
standard fixture home of the end-to-end journeys (tests/e2e/harness.py).

First draw: from the program's process start (its start time in /proc) to
the page's "tolva-first-draw" mark (set after its first painted frame),
read through WebDriver; the first start on a fresh home, then the median
of later starts. The reference is a bare WebKitGTK window (Python) painting
a one-line page, measured the same way.

Memory: what the program and every process below it (the web and network
processes) hold resident, each shared mapping counted once (the libraries
they all map count in full, once), beside the plain RSS sum and the PSS sum:
idle after a hidden start, idle shown (a second launch shows the window),
and idle hidden again (the window's close button, with the monitor on,
hides it). The bare window's figure is the floor WebKitGTK itself sets.

Results at 20,000 items: a generated result of 20,000 findings (the blocks
of a real scan of the fixture home, filled as the page benchmarks fill them)
put in session storage, the page reloaded onto the results screen of its
largest goal. The web process's memory (VmRSS and Pss) before the result is
loaded, with the list at its top, after a scroll to its end as a user scrolls
(200 px a frame, so every row is drawn once), and after a second pass up and
down the same way. Then timed in the web view, each to the frame painted
after it: a scroll to the end of the list in 100 steps (each step a jump of
1/100 of the list), a tick to the updated footer and a search keystroke to
the updated count, against JSON.parse of the result's text in the same web
view (measured before, between and after them, the median of all).

Explore Disk at 20,000 folders: a folder of 20,000 folders (one small file
each) in the fixture home, made before the program starts, opened in Explore Disk, and the web process's memory with its
list at the top, after a scroll to its end and after a second pass up and
down, scrolled the same way (the page's content scrolls there).

Goals: first draw <= 1.0 s; idle memory <= 400 MB (resident, shared once);
at 20,000 items a scroll step (the median), a tick and a keystroke each
<= 1 x the result's parse; in both lists the web process after the scroll to
the end <= 1.2 x its memory with the list at its top (garbage not yet
collected counts), and after a second pass up and down <= 1.1 x after the
first (nothing a pass draws stays).
"""

import argparse
import gzip
import json
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import harness  # noqa: E402

IDLE = 8  # seconds of quiet before a memory reading

REFERENCE = r"""
import sys, time, gi
gi.require_version("Gtk", "3.0"); gi.require_version("WebKit2", "4.1")
from gi.repository import Gtk, GLib, WebKit2
win = Gtk.Window(); win.set_default_size(800, 600)
view = WebKit2.WebView(); win.add(view)
view.load_html("<!doctype html><body><h1>Reference</h1><script>requestAnimationFrame(() => setTimeout("
               "() => performance.mark('first-draw'), 0))</script>", "about:blank")
win.show_all()
def poll():
    def done(v, res):
        r = v.evaluate_javascript_finish(res)
        if r.is_number() and r.to_double() > 0:
            print(repr(r.to_double()), flush=True)
            if sys.argv[1:] == ["--stay"]:
                return
            Gtk.main_quit()
        else:
            GLib.timeout_add(10, poll)
    view.evaluate_javascript("(() => { const m = performance.getEntriesByName('first-draw')[0];"
                             " return m ? performance.timeOrigin + m.startTime : 0 })()", -1, None, None, None, done)
    return False
GLib.timeout_add(10, poll)
Gtk.main()
"""

MARK = ("const m = performance.getEntriesByName('tolva-first-draw')[0];"
        " return m ? [performance.timeOrigin, m.startTime] : null")


def start_epoch(pid):
    """The process's start as Unix seconds (from its start in clock ticks since boot)."""
    with open(f"/proc/{pid}/stat") as f:
        ticks = int(f.read().rsplit(")", 1)[1].split()[19])
    since_boot = time.clock_gettime(time.CLOCK_BOOTTIME)
    return time.time() - (since_boot - ticks / os.sysconf("SC_CLK_TCK"))


def tree(pid):
    children = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open(f"/proc/{d}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(ppid, []).append(int(d))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def per_process(pids):
    """[(name, RSS, PSS)] in bytes for each of the processes."""
    out = []
    for p in pids:
        rss = pss = 0
        name = comm(p)
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    k, v = line.split(":", 1)[0], line.split()[1:2]
                    if k == "Rss":
                        rss = int(v[0]) * 1024
                    elif k == "Pss":
                        pss = int(v[0]) * 1024
        except OSError:
            continue
        out.append((name, rss, pss))
    return out


def resident_parts(pid):
    """(private bytes, {mapped object: shared resident bytes}) of the
    process; an object is (device, inode, offset), or the process and
    address range for anonymous memory."""
    private, shared = 0, {}
    try:
        with open(f"/proc/{pid}/smaps") as f:
            key = None
            for line in f:
                head = line.split()
                if not line[0].isupper():
                    # a mapping line: range perms offset dev inode [path]
                    key = (head[3], head[4], head[2]) if head[4] != "0" else (pid, head[0])
                    continue
                if head[0] in ("Private_Clean:", "Private_Dirty:"):
                    private += int(head[1]) * 1024
                elif head[0] in ("Shared_Clean:", "Shared_Dirty:"):
                    shared[key] = shared.get(key, 0) + int(head[1]) * 1024
    except OSError:
        pass
    return private, shared


def memory(pid):
    """(resident, RSS sum, PSS sum) in bytes over the process and its descendants."""
    pids = tree(pid)
    procs = per_process(pids)
    # Shared amounts per object: the largest of any one process.
    private, best = 0, {}
    for p in pids:
        priv, shared = resident_parts(p)
        private += priv
        for k, v in shared.items():
            best[k] = max(best.get(k, 0), v)
    return private + sum(best.values()), sum(r for _, r, _ in procs), sum(p for _, _, p in procs)


def first_draws(runs):
    setup_fixture = harness.Fixture(local=None, monitor=True)
    app = harness.Setup(setup_fixture)
    wd = harness.WebDriver(app.env)
    times, splits, webstarts = [], [], []
    try:
        for _ in range(runs):
            wd.start()
            pid = harness.tolva_pid()
            deadline = time.time() + 30
            mark = None
            while mark is None and time.time() < deadline:
                mark = wd.execute(MARK)
                if mark is None:
                    time.sleep(0.01)
            if mark is None:
                raise SystemExit("page_bench: the page never set its first-draw mark")
            origin, since_origin = mark
            start = start_epoch(pid)
            times.append((origin + since_origin) / 1000 - start)
            splits.append((origin / 1000 - start, since_origin / 1000))
            web = [start_epoch(c) - start for c in tree(pid)[1:] if comm(c).startswith("WebKitWebProces")]
            webstarts.append(min(web) if web else float("nan"))
            wd.stop_session()
            harness.wait_until(lambda: not harness.alive(pid), 10)
    finally:
        wd.quit()
    return app, times, splits, webstarts


def reference_draws(runs, env):
    times = []
    for _ in range(runs):
        proc = subprocess.Popen([sys.executable, "-c", REFERENCE], env=env, stdout=subprocess.PIPE, text=True)
        line = proc.stdout.readline()
        start = start_epoch(proc.pid)
        proc.wait(timeout=30)
        times.append(float(line) / 1000 - start)
    return times


def memories(setup):
    plain = {k: v for k, v in setup.env.items() if k not in ("TOLVA_AUTOMATION", "TOLVA_TEST_LOG")}
    proc = subprocess.Popen([harness.BINARY, "--hidden"], env=plain)
    try:
        time.sleep(IDLE)
        hidden = memory(proc.pid)
        subprocess.run([harness.BINARY], env=plain, timeout=20, check=True)
        time.sleep(IDLE)
        shown = memory(proc.pid)
        breakdown = per_process(tree(proc.pid))
        subprocess.run(["/usr/bin/python3", harness.DESKTOP, "--close", "Tolva"], check=True, timeout=20)
        time.sleep(IDLE)
        if proc.poll() is not None:
            raise SystemExit("page_bench: closing the window ended the program (the monitor should keep it)")
        hidden_again = memory(proc.pid)
    finally:
        proc.terminate()
        proc.wait(timeout=10)
    ref = subprocess.Popen([sys.executable, "-c", REFERENCE, "--stay"], env=plain, stdout=subprocess.PIPE, text=True)
    try:
        ref.stdout.readline()
        time.sleep(IDLE)
        reference = memory(ref.pid)
    finally:
        ref.terminate()
        ref.wait(timeout=10)
    return hidden, shown, hidden_again, reference, breakdown


def module_sizes():
    assets = os.path.join(ROOT, "ui", "dist", "assets")
    name = next(n for n in sorted(os.listdir(assets)) if n.startswith("main-") and n.endswith(".js"))
    with open(os.path.join(assets, name), "rb") as f:
        raw = f.read()
    br = subprocess.run(
        ["node", "-e", "const z = require('zlib'); const b = require('fs').readFileSync(0);"
         " process.stdout.write(String(z.brotliCompressSync(b, {params: {[z.constants.BROTLI_PARAM_QUALITY]: 11}}).length))"],
        input=raw, capture_output=True, check=True).stdout
    return name, len(raw), len(gzip.compress(raw, 9)), int(br)


SCALE_ITEMS = 20_000
SUBS_PER_ITEM = 2
STEPS = 100


def generated_result(base):
    """`base` (a real scan's answer) with SCALE_ITEMS findings spread over its
    finding blocks, SUBS_PER_ITEM sub-items each; short paths keep the text
    within what session storage takes (about 5 M characters)."""
    r = json.loads(json.dumps(base))
    blocks = sorted(k for k, v in r.items() if isinstance(v, dict) and isinstance(v.get("items"), list)
                    and k not in ("largeFiles", "oldFiles", "snapshots"))
    for k in blocks:
        r[k]["items"], r[k]["size"] = [], 0
    reclaims = ("free", "costly", "judgment")
    for i in range(SCALE_ITEMS):
        key = blocks[i % len(blocks)]
        subs = [{"name": f"f{j}", "path": f"/c/app-{i}/f{j}", "size": 4096 * (j + 1), "type": "file"}
                for j in range(SUBS_PER_ITEM)]
        item = {"categoryName": f"App {i}", "path": f"/c/app-{i}", "size": sum(x["size"] for x in subs),
                "subItems": subs, "reclaim": reclaims[i % 3]}
        r[key]["items"].append(item)
        r[key]["size"] += item["size"]
    return r


def web_memory(pid):
    """(VmRSS, Pss) in bytes of the program's web process."""
    web = [c for c in tree(pid)[1:] if comm(c).startswith("WebKitWebProces")]
    if not web:
        raise SystemExit("page_bench: no web process under the program")
    p = web[0]
    rss = pss = 0
    with open(f"/proc/{p}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) * 1024
    with open(f"/proc/{p}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1]) * 1024
    return rss, pss


# Each runs in the web view and answers after the frame painted after it.
FRAME = "const frame = (f) => requestAnimationFrame(() => setTimeout(f, 0));"

PARSE = """const done = arguments[arguments.length - 1];
const text = sessionStorage.getItem('scanResults');
const t0 = performance.now(); JSON.parse(text); done([performance.now() - t0, text.length]);"""

STEP = FRAME + """const [top, done] = arguments;
const list = document.querySelector('.item-list-container');
const t0 = performance.now();
list.scrollTop = top;
frame(() => { const rows = document.querySelectorAll('.windowed-row');
  done([performance.now() - t0, rows.length, rows.length ? Number(rows[rows.length - 1].dataset.index) : -1,
        list.scrollTop, list.scrollHeight - list.clientHeight]); });"""

# A user's scroll: `dy` px a frame until the scroller's end (or its top, for a
# negative `dy`), or until `budget` ms have gone (called again to go on). Answers
# whether it got there, the frames it took and the highest row index drawn.
SCROLL = FRAME + """const [sel, dy, budget, done] = arguments;
const s = document.querySelector(sel);
const t0 = performance.now();
let frames = 0, highest = -1;
const step = () => {
  for (const r of document.querySelectorAll('.windowed-row')) highest = Math.max(highest, Number(r.dataset.index));
  const there = dy > 0 ? s.scrollTop >= s.scrollHeight - s.clientHeight - 1 : s.scrollTop <= 0;
  if (there || performance.now() - t0 > budget) return done([there, frames, highest]);
  s.scrollTop += dy; frames++;
  frame(step);
};
frame(step);"""

USER_PX = 200


def user_scroll(app, sel, dy):
    """(frames, highest row drawn) of a scroll at `dy` px a frame to the end or the top."""
    frames, highest = 0, -1
    while True:
        there, n, h = app.js_async(SCROLL, sel, dy, 10_000)
        frames, highest = frames + n, max(highest, h)
        if there:
            return frames, highest


def passes(app, pid, sel):
    """The web process's memory after a user's scroll to the end, and after a
    second pass up and down; with the frames and the rows reached."""
    down = user_scroll(app, sel, USER_PX)
    time.sleep(IDLE / 2)
    end = web_memory(pid)
    user_scroll(app, sel, -USER_PX)
    second = user_scroll(app, sel, USER_PX)
    time.sleep(IDLE / 2)
    again = web_memory(pid)
    return {"end": end, "again": again, "frames": down[0], "reached": max(down[1], second[1])}


# The same wait with nothing changed: the part of each figure that is the frame itself.
IDLE_FRAME = FRAME + """const done = arguments[arguments.length - 1];
const t0 = performance.now(); frame(() => done(performance.now() - t0));"""

TICK = FRAME + """const done = arguments[arguments.length - 1];
const value = () => document.querySelector('.selected-size-value').textContent;
const before = value();
const box = document.querySelector('.list-item-card .checkbox-native');
const t0 = performance.now();
box.click();
frame(() => done([performance.now() - t0, before !== value()]));"""

KEY = FRAME + """const [text, done] = arguments;
const count = () => document.querySelector('.category-detail-count').textContent;
const before = count();
const field = document.querySelector('.results-search');
const t0 = performance.now();
field.value = text;
field.dispatchEvent(new Event('input', { bubbles: true }));
frame(() => done([performance.now() - t0, before, count()]));"""


def results_at_scale():
    fixture = harness.Fixture(contents=harness.parts.STANDARD)
    app = harness.App(fixture)
    try:
        base = harness.headless_scan(app.home, app.env)
        text = json.dumps(generated_result(base), separators=(",", ":"))
        pid = harness.tolva_pid()
        time.sleep(IDLE / 2)
        idle = web_memory(pid)
        # The goal the results benchmark opens too: the largest by size.
        app.seed(session={"scanResults": text, "activeTab": "results", "resultsTab": "system"})
        app.wait_css(".list-item-card")
        goal = app.texts(".category-detail-count")
        parses = [app.js_async(PARSE) for _ in range(5)]
        parse = statistics.median(p[0] for p in parses)
        floor = statistics.median(app.js_async(IDLE_FRAME) for _ in range(10))
        time.sleep(IDLE / 2)
        top = web_memory(pid)
        user = passes(app, pid, ".item-list-container")
        app.js_async(STEP, 0)
        full = app.js("const l = document.querySelector('.item-list-container'); return l.scrollHeight - l.clientHeight")
        # The parse is measured between the steps too, so the reference sees the load the steps see.
        steps = []
        for k in range(1, STEPS + 1):
            steps.append(app.js_async(STEP, full * k / STEPS))
            if k % 10 == 0:
                parses.append(app.js_async(PARSE))
        # The list's height grows or shrinks as its rows are measured: the last steps go to its end as it then is.
        for _ in range(3):
            steps.append(app.js_async(STEP, 10 ** 9))
        last = steps[-1]
        app.js_async(STEP, 0)
        tick = statistics.median(app.js_async(TICK)[0] for _ in range(3))
        keys = [app.js_async(KEY, q) for q in ("app 1", "app 12", "app 1", "")]
        key = statistics.median(k[0] for k in keys[:3])
        rows = app.js("return document.querySelectorAll('.windowed-row').length")
        parses += [app.js_async(PARSE) for _ in range(5)]
        parse = statistics.median(p[0] for p in parses)
    finally:
        app.close()
    return {"chars": parses[0][1], "goal": goal, "parse": parse, "floor": floor, "idle": idle, "top": top, "user": user,
            "steps": [st[0] for st in steps], "drawn": max(st[1] for st in steps), "last": last,
            "tick": tick, "keys": keys, "key": key, "rows": rows}


def print_scale(r):
    n = len(r["steps"])
    step_med, step_max = statistics.median(r["steps"]), max(r["steps"])
    p = r["parse"]
    print(f"results at {SCALE_ITEMS:,} items ({r['chars'] / 1e6:.1f} M characters), the largest goal"
          f" ({r['goal'][0] if r['goal'] else '?'}); the result's parse in the web view {p:.1f} ms;"
          f" each figure below is to the frame painted after it, of which the frame alone takes {r['floor']:.1f} ms")
    print(f"  scroll to the end in {n} steps: {sum(r['steps']) / 1000:.2f} s in all; a step median {step_med:.1f} ms"
          f" ({step_med / p:.2f} x), at most {step_max:.1f} ms ({step_max / p:.2f} x);"
          f" at most {r['drawn']} rows drawn at once")
    _, count, last_index, at, end = r["last"]
    print(f"  at the end: row {last_index + 1} drawn last, scrolled to {at:.0f} of {end:.0f} px;"
          f" {r['rows']} rows drawn back at the top")
    print(f"  a tick to the footer {r['tick']:.1f} ms ({r['tick'] / p:.2f} x); a search keystroke"
          f" {r['key']:.1f} ms ({r['key'] / p:.2f} x); counts {' / '.join(k[2] for k in r['keys'])}")
    irss, ipss = r["idle"]
    print(f"  web process before the result, VmRSS / Pss: {mb(irss)} / {mb(ipss)}")
    print_memory(r["top"], r["user"])
    worst = max(step_med, r["tick"], r["key"]) / p
    print(f"  goal a step (median), a tick and a keystroke <= 1 x the parse: {'met' if worst <= 1 else 'NOT met'} ({worst:.2f} x);"
          f" load average {os.getloadavg()[0]:.1f}")


def print_memory(top, user):
    """The web process's memory over a user's scroll, against the goals."""
    (trss, tpss), (erss, epss), (arss, apss) = top, user["end"], user["again"]
    print(f"  web process VmRSS / Pss over a scroll of {USER_PX} px a frame ({user['frames']} frames to the end,"
          f" row {user['reached'] + 1} reached): the list at its top {mb(trss)} / {mb(tpss)}; after the scroll to"
          f" the end {mb(erss)} / {mb(epss)} ({erss / trss:.2f} x / {epss / tpss:.2f} x the top); after a second pass"
          f" up and down {mb(arss)} / {mb(apss)} ({arss / erss:.2f} x / {apss / epss:.2f} x the first)")
    grown, again = erss / trss, arss / erss
    print(f"  goal memory after the scroll <= 1.2 x the top: {'met' if grown <= 1.2 else 'NOT met'}, and <= 1.1 x after"
          f" a second pass: {'met' if again <= 1.1 else 'NOT met'}; load average {os.getloadavg()[0]:.1f}")


EXPLORE_FOLDERS = 20_000


def many_folders(h):
    """A folder of EXPLORE_FOLDERS folders of one small file each, made before
    the program starts so its index of the home holds it too (a folder of
    nothing but empty folders weighs nothing, and is not listed)."""
    many = h.dir("Many")
    for i in range(EXPLORE_FOLDERS):
        folder = os.path.join(many, f"folder-{i:05d}")
        os.mkdir(folder)
        with open(os.path.join(folder, "f"), "w") as f:
            f.write("x")


def explore_at_scale():
    app = harness.App(harness.Fixture(contents=harness.parts.STANDARD + [many_folders]))
    try:
        pid = harness.tolva_pid()
        app.click(".nav-item", "Explore Disk")
        # The home's listing measures the 20,000 folders too: slow on a busy machine.
        app.wait_css(".explorer-name", "Many", timeout=300)
        app.click(".explorer-name", "Many")
        # Listed whole: the rows' block holds every folder's row.
        app.wait(lambda: app.js("const b = document.querySelector('.explorer-list .windowed-rows');"
                                " return !!b && b.offsetHeight > arguments[0]", EXPLORE_FOLDERS * 30),
                 "the folder of many", timeout=300)
        time.sleep(IDLE / 2)
        top = web_memory(pid)
        user = passes(app, pid, ".panel-content")
    finally:
        app.close()
    return top, user


def print_explore(top, user):
    print(f"Explore Disk over a folder of {EXPLORE_FOLDERS:,} folders")
    print_memory(top, user)


def mb(n):
    return f"{n / 1e6:6.0f} MB"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--results", action="store_true", help="only the results screen and Explore Disk at 20,000 rows")
    opts = ap.parse_args()
    os.makedirs(harness.OUT_DIR, exist_ok=True)
    desktop = harness.Desktop()
    if opts.results:
        try:
            print_scale(results_at_scale())
            print_explore(*explore_at_scale())
        finally:
            desktop.stop()
        return
    try:
        setup, draws, splits, webstarts = first_draws(opts.runs)
        try:
            ref = reference_draws(opts.runs, setup.env)
            hidden, shown, hidden_again, reference, breakdown = memories(setup)
        finally:
            setup.home.remove()
    finally:
        desktop.stop()
    later = draws[1:] or draws
    med, ref_med = statistics.median(later), statistics.median(ref)
    print(f"first draw (process start to the page's first painted frame), {opts.runs} starts")
    print(f"  first start on a fresh home   {draws[0]:.3f} s")
    print(f"  later starts                  median {med:.3f} s (min {min(later):.3f}, max {max(later):.3f})")
    print(f"  bare WebKitGTK page           median {ref_med:.3f} s; ratio {med / ref_med:.2f}")
    print(f"  of which: process start to the page's load start median"
          f" {statistics.median(a for a, _ in splits[1:] or splits):.3f} s, load start to first draw median"
          f" {statistics.median(b for _, b in splits[1:] or splits):.3f} s")
    print(f"  the web process starts {statistics.median(webstarts[1:] or webstarts):.3f} s after the program (median)")
    print(f"  each start: {' '.join(f'{t:.3f}' for t in draws)}; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    print(f"  goal <= 1.0 s (median of later starts): {'met' if med <= 1.0 else 'NOT met'}")
    print("resident memory of the program and its web processes: resident (each shared mapping once)"
          " / RSS sum / PSS sum")
    for label, (res, rss, pss) in (("idle, started hidden", hidden), ("idle, shown", shown),
                                   ("idle, hidden again", hidden_again), ("bare WebKitGTK page, shown", reference)):
        print(f"  {label:<28}  {mb(res)} / {mb(rss)} / {mb(pss)}")
    worst = max(hidden[0], shown[0], hidden_again[0])
    print(f"  goal idle <= 400 MB (resident, each shared library once): {'met' if worst <= 400e6 else 'NOT met'}")
    print("  per process, shown (RSS / PSS):")
    for name, rss, pss in breakdown:
        print(f"    {name:<26}  {mb(rss)} / {mb(pss)}")
    print("  (the RSS sum counts the WebKit libraries once per process; PSS shares them with every other"
          " process mapping them, other WebKit programs included)")
    name, raw, gz, br = module_sizes()
    print(f"script module {name}: {raw / 1e3:.1f} kB raw, {gz / 1e3:.1f} kB gzip -9, {br / 1e3:.1f} kB brotli 11")
    desktop = harness.Desktop()
    try:
        print_scale(results_at_scale())
        print_explore(*explore_at_scale())
    finally:
        desktop.stop()


if __name__ == "__main__":
    main()
