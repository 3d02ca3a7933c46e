"""An accessibility checker (axe-core, from the page's own node_modules) run
in the real window on every screen and dialog, in both looks: it finds no
fault beyond the palette's contrast (color-contrast), which the README lists."""

import os
import sys

from cleaning import confirm, file_paths, open_review, scan, screenshot, show_results, sub_paths, wait_success
from harness import QUIET, ROOT, Fixture, expect, parts

AXE = os.path.join(ROOT, "ui", "node_modules", "axe-core", "axe.min.js")
SPOTIFY = "Library/Caches/com.spotify.client"
LOOKS = ("light", "dark")
# The palette's known shortfall; every other rule must hold.
KNOWN = {"color-contrast"}


def spotify(h):
    h.file(f"{SPOTIFY}/Data/0a/blob", 2 * 1024 * 1024 + 36 * 1024)


def toolchains(h):
    """A toolchains folder: the scan asks rustup about it, which holds the scan where the journey needs it."""
    h.dir(".rustup/toolchains")


FIXTURE = Fixture(contents=parts.STANDARD + [spotify, toolchains], running=["com.spotify.client"],
                  local={**QUIET, "tolvaMonitorIntroSeen": None}, drives=["Stick"])

FAULTS = []
SEEN = set()

RUN = """
const done = arguments[arguments.length - 1];
axe.run(document).then(
  r => done({passes: r.passes.length,
             violations: r.violations.map(v => ({id: v.id, impact: v.impact, help: v.help,
                                                 nodes: v.nodes.slice(0, 4).map(n => n.target.join(' '))}))}),
  e => done({error: String(e)}));
"""


def check(app, where):
    """Runs the checker in each look on what the window shows now; notes every fault beyond the known one."""
    if not app.js("return typeof axe !== 'undefined'"):
        with open(AXE) as f:
            app.js(f.read() + "\nreturn true;")
    look = app.js("return document.documentElement.getAttribute('data-theme')")
    for theme in LOOKS:
        app.js("document.documentElement.setAttribute('data-theme', arguments[0])", theme)
        found = app.js_async(RUN)
        expect("error" not in found and found["passes"] > 0, f"{where}: the checker did not run: {found}")
        for v in found["violations"]:
            SEEN.add(v["id"])
            if v["id"] not in KNOWN:
                FAULTS.append(f"{where} ({theme}): {v['id']} ({v['impact']}): {v['help']} at {v['nodes']}")
        screenshot(app, f"a11y-{where.replace(' ', '-')}-{theme}")
    app.js("document.documentElement.setAttribute('data-theme', arguments[0])", look)


def test_the_dashboard_and_the_tour(app):
    """the dashboard before and after a scan, its prompt shown, and the tour over it"""
    app.wait_css(".monitor-intro")
    check(app, "dashboard before a scan")
    results = scan(app)
    app.results = results
    app.seed(session={"scanResults": results, "activeTab": "dashboard"})
    app.wait_css(".scan-hero-actions .btn-scan-main")
    check(app, "dashboard")
    app.click(".nav-item", "Settings")
    app.click("button", "Start Tour")
    app.wait_css(".tour-card[style*='top']")
    check(app, "tour")
    app.click(".tour-skip")
    app.wait_gone(".tour-root")


def test_the_results_and_their_dialogs(app):
    """each goal's results, the review and the running-apps dialog"""
    h = app.home
    picks = [h.path(SPOTIFY)] + sub_paths(app.results, "systemJunk")
    show_results(app, app.results, "system", picks)
    for goal in ("Clean up after apps", "Find what is hogging", "Free up space now"):
        app.click(".nav-item", goal)
        app.wait_text(".panel-header h1", goal)
        app.wait_css(".results-footer")
        check(app, f"results of {goal}")
    open_review(app)
    check(app, "review")
    confirm(app)
    app.wait_text(".running-warning h2", "Close these apps first")
    check(app, "running apps")
    app.click(".running-warning .btn-done", "Cancel")
    app.wait_gone(".running-warning")


def test_explore_disk_and_its_review(app):
    """Explore Disk and the review of its picks"""
    app.click(".nav-item", "Explore Disk")
    app.wait_css(".explorer-row .explorer-name")
    check(app, "Explore Disk")
    app.js("document.querySelector('.explorer-row label.checkbox').click()")
    app.click(".explorer-footer .btn-clean", "Clean Selected")
    app.wait_css(".clean-confirm-modal .explorer-confirm-path")
    check(app, "Explore Disk review")
    app.click(".clean-confirm-modal .btn-done", "Cancel")
    app.wait_gone(".clean-confirm-modal")


def test_settings_scanning_and_the_summary(app):
    """Settings, the disk picker (where a test may mount a drive), a scan held at one step, and the summary after a clean"""
    app.click(".nav-item", "Settings")
    app.wait_css(".keep-list-empty")
    check(app, "settings")
    app.click(".nav-item", "Dashboard")
    app.home.retime()
    wait, release = app.gate("rustup")
    app.set_tool("rustup", wait + "exit 1\n")
    app.click(".scan-hero-actions .btn-done", "Scan Again")
    if app.drives:
        app.wait_css(".volume-picker .volume-row")
        check(app, "disk picker")
        app.click(".volume-picker .btn-scan-main", "Start Scan")
    else:
        print("  (the disk picker passed over: this machine lets no test mount a drive)", file=sys.stderr)
    app.wait_css(".scanning-layout")
    app.wait(lambda: release.came() == 1, "the scan's rustup call at the gate")
    check(app, "scanning")
    release()
    app.wait_text(".panel-header h1", "Dashboard", timeout=120)
    results = scan(app)
    show_results(app, results, "largeFiles", file_paths(results, "largeFiles")[:1])
    open_review(app)
    confirm(app)
    wait_success(app)
    check(app, "summary")


def test_no_fault_beyond_the_palette(app):
    """every screen and dialog above, in both looks, holds every rule but the palette's contrast"""
    expect(not FAULTS, "the checker found:\n" + "\n".join(FAULTS))
    print(f"  (the checker's findings, all known: {sorted(SEEN) or 'none'})", file=sys.stderr)
