"""On Linux the page names no place, setting or tool that only macOS has:
the dashboard with the monitoring prompt and its cards' tooltips, Settings
(the user-folder line with the real home folder, no Full Disk Access
permission, local snapshots not available, the system tray), the tour's
step on the storage meter, the disk picker with a USB stick attached, and
the duplicates' explanation."""

import os
import pwd
import re
import sys

from cleaning import scan, show_results
from harness import Fixture, expect

# The tour answered, the monitoring prompt not: it shows on the dashboard.
# A stick is attached where Linux mounts it.
FIXTURE = Fixture(local={"tolvaTourSeen": "1"}, drives=["Stick"])

MACOS_ONLY = re.compile(r"Full Disk Access|System Settings|\bDock\b|/Users/|macOS|menu bar|[Ss]tartup disk|Login Items"
                        r"|\bMac\b|Finder|installer apps")
RIGHT = "\ue014"
ESCAPE = "\ue00c"


def shown_text(app):
    return app.js("return document.body.innerText")


def expect_no_macos(app, where, text=None):
    found = sorted({m.group(0) for m in MACOS_ONLY.finditer(shown_text(app) if text is None else text)})
    expect(not found, f"{where} names {found}")


def press(app, key):
    app.wd.send_keys(app.js("return document.activeElement"), key)


def tour_progress(app):
    return app.js("const p = document.querySelector('.tour-progress'); return p && p.textContent")


def test_dashboard_and_settings_say_what_is_true_here(app):
    """the dashboard and Settings name nothing of macOS; Settings names the home folder"""
    app.click(".nav-item", "Dashboard")
    app.wait_text(".monitor-intro-title", "Tolva can watch your disk space")
    expect_no_macos(app, "the dashboard")
    expect("system tray" in shown_text(app), "the monitoring prompt says system tray")

    app.click(".nav-item", "Settings")
    app.wait_css(".settings-container")
    expect_no_macos(app, "Settings")
    codes = app.texts(".settings-row-desc code")
    expect(app.home.home in codes, f"the user-folder line names the home folder: {codes}")
    expect(app.js("return !document.querySelector('input[aria-label=\"Scan Local Snapshots\"]')"),
           "no local-snapshot switch is offered")
    expect("Not available" in app.texts(".settings-badge-unavailable"), "local snapshots read as not available")
    expect(not app.js("return [...document.querySelectorAll('button')].some(b => b.textContent === 'Open Settings')"),
           "no Full Disk Access button")


def test_card_tooltips_and_the_tour_say_what_is_true_here(app):
    """the dashboard cards' tooltips and the tour's steps name nothing of macOS; the meter's step has no second line"""
    app.click(".nav-item", "Dashboard")
    app.wait_css(".card-widget")
    tooltips = app.js("return [...document.querySelectorAll('.card-widget')].map(b => b.title)")
    expect(len(tooltips) == 18 and all(tooltips), f"every card has a tooltip: {tooltips}")
    expect_no_macos(app, "the cards' tooltips", "\n".join(tooltips))

    app.click(".nav-item", "Settings")
    app.click("button", "Start Tour")
    app.wait(lambda: tour_progress(app) == "1 of 9", "the tour at step 1")
    for step in range(2, 10):
        press(app, RIGHT)
        app.wait(lambda: tour_progress(app) == f"{step} of 9", f"step {step}")
        expect_no_macos(app, f"tour step {step}", app.js("return document.querySelector('.tour-card').innerText"))
        if step == 3:
            texts = app.texts(".tour-card .tour-text")
            expect(len(texts) == 1 and texts[0].startswith("Free space right now."), f"the meter's step says {texts}")
    press(app, ESCAPE)
    app.wait_gone(".tour-card")


def test_disk_picker_says_what_is_true_here(app):
    """the disk picker names the system disk as Linux does and calls the stick external"""
    if not app.drives:
        print("  (passed over: this machine lets no test mount a drive)", file=sys.stderr)
        return
    app.click(".nav-item", "Dashboard")
    app.click("button", "Scan Again" if app.session().get("scanResults") else "Start Scan")
    app.wait_css(".volume-picker .volume-row")
    rows = app.texts(".volume-picker .volume-row")
    stick = f"/media/{pwd.getpwuid(os.getuid()).pw_name}/Stick"
    expect(len(rows) == 2 and rows[0].startswith("ComputerSystem disk — always scanned")
           and rows[1].startswith(f"StickExternal — {stick}"), f"the picker's rows: {rows}")
    expect_no_macos(app, "the disk picker", app.js("return document.querySelector('.volume-picker').innerText"))
    app.screenshot("linux-disk-picker")
    app.click(".volume-picker button", "Cancel")
    app.wait_gone(".volume-picker")


def test_duplicates_explanation_says_what_is_true_here(app):
    """the duplicates' explanation speaks of reflink copies, not of Finder"""
    show_results(app, scan(app), "duplicates", [])
    app.wait_css(".list-item-explanation")
    texts = app.texts(".list-item-explanation")
    expect(any("cp --reflink" in t for t in texts), f"the explanations: {texts}")
    expect_no_macos(app, "the duplicates' explanation", "\n".join(texts))
