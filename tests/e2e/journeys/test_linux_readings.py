"""On Linux the page names no place, setting or tool that only macOS has:
the dashboard with the monitoring prompt, and Settings (the user-folder
line with the real home folder, no Full Disk Access permission, local
snapshots not available, the system tray)."""

import re

from harness import Fixture, expect

# The tour answered, the monitoring prompt not: it shows on the dashboard.
FIXTURE = Fixture(local={"tolvaTourSeen": "1"})

MACOS_ONLY = re.compile(r"Full Disk Access|System Settings|\bDock\b|/Users/|macOS|menu bar|startup disk|Login Items")


def shown_text(app):
    return app.js("return document.body.innerText")


def expect_no_macos(app, where):
    found = sorted({m.group(0) for m in MACOS_ONLY.finditer(shown_text(app))})
    expect(not found, f"{where} names {found}")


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
