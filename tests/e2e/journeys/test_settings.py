"""The settings screen in the real window: the preference switches and the
keep list change the next scan, launch at login writes and removes the
autostart entry, and the support mails reach the opener with their exact
addresses."""

import json
import os
import platform
import urllib.parse

from cleaning import history, stored_results
from harness import BINARY, expect


def scan(app):
    """Runs a scan from the dashboard and waits for its end."""
    app.click(".nav-item", "Dashboard")
    app.home.retime()
    app.mark_calls()
    app.click("button", "Scan Again" if app.session().get("scanResults") else "Start Scan")
    app.wait(lambda: "start_scan" in app.calls(), "a start_scan call")
    app.wait(lambda: "scanResults" in app.session() and not app.js("return !!document.querySelector('.scanning-layout')"),
             "the scan to end", timeout=90)
    return stored_results(app)


def switch(app, label):
    return app.js("return document.querySelector(`input[aria-label=\"${arguments[0]}\"]`).checked", label)


def flip(app, label):
    app.js("document.querySelector(`input[aria-label=\"${arguments[0]}\"]`).closest('label').click()", label)


def autostart_entry(app):
    return os.path.join(app.env["XDG_CONFIG_HOME"], "autostart", "com.tolva.app.desktop")


def test_preferences_reach_the_next_scan(app):
    """the switches and the keep list change what the next scan does; Linux offers no snapshot switch"""
    app.click(".nav-item", "Settings")
    app.wait_css(".settings-container")
    expect([switch(app, n) for n in ("Skip Node Modules & Git Repositories", "Ignore System Write Failures")]
           == [True, True], "the first-start preferences")
    expect(app.js("return !document.querySelector('input[aria-label=\"Scan Local Snapshots\"]')"),
           "local snapshots are not offered on Linux")
    app.screenshot("settings-light")
    results = scan(app)
    expect(not app.tool_calls("tmutil"), f"no snapshot step: {app.tool_calls('tmutil')}")
    pick = results["largeFiles"]["items"][0]["path"]

    app.click(".nav-item", "Settings")
    flip(app, "Skip Node Modules & Git Repositories")
    app.wait(lambda: not switch(app, "Skip Node Modules & Git Repositories"), "the node_modules switch off")
    settings = json.loads(app.local()["tolvaSettings"])
    app.seed(local={"tolvaSettings": {**settings, "keepPaths": [pick]}})
    app.click(".nav-item", "Settings")
    app.wait_text(".keep-list-path", pick)
    results = scan(app)
    expect(not app.tool_calls("tmutil"), f"still no snapshot step: {app.tool_calls('tmutil')}")
    listed = [i["path"] for i in results["largeFiles"]["items"]]
    expect(pick not in listed, f"the kept {pick} is not reported again: {listed}")


def test_launch_at_login_writes_the_autostart_entry(app):
    """the launch-at-login switch creates and removes the autostart entry"""
    app.click(".nav-item", "Settings")
    app.wait_css(".settings-container")
    expect(not os.path.exists(autostart_entry(app)) and not switch(app, "Launch Tolva at Login"), "off at first")
    flip(app, "Launch Tolva at Login")
    app.wait(lambda: switch(app, "Launch Tolva at Login"), "the switch on")
    app.wait(lambda: os.path.exists(autostart_entry(app)), "the autostart entry")
    with open(autostart_entry(app)) as f:
        text = f.read()
    expect("--hidden" in text and "[Desktop Entry]" in text, f"the entry: {text}")
    # Named in TryExec, the program takes the entry with it when it is removed.
    expect(f"\nTryExec={os.path.realpath(BINARY)}\n" in text, f"the entry names the program in TryExec: {text}")
    flip(app, "Launch Tolva at Login")
    app.wait(lambda: not switch(app, "Launch Tolva at Login"), "the switch off")
    app.wait(lambda: not os.path.exists(autostart_entry(app)), "the autostart entry removed")


def test_mails_reach_the_opener(app):
    """Email Support and Report a problem open exact mailto addresses through xdg-open"""
    version = app.wait(lambda: app.js(
        "const d = [...document.querySelectorAll('.settings-row-desc')].find(e => e.textContent.startsWith('You are currently'));"
        "return d && d.textContent.match(/ v(\\S+)\\.$/)[1]"), "the version line")
    app.click("button", "Email Support")
    want = f"mailto:support@tolva.example?subject=Tolva%20support%20(v{version})"
    app.wait(lambda: ("xdg-open", [want]) in app.tool_calls("xdg-open"), f"xdg-open {want} ({app.tool_calls('xdg-open')})")
    app.click("button.btn-done", "Report a problem")
    cleans = len(history(app))
    system = urllib.parse.quote(f"{platform.freedesktop_os_release()['PRETTY_NAME']}, Linux {os.uname().release}",
                                safe="-_.!~*'()")
    body = (f"Version%3A%20{version}%0ASystem%3A%20{system}%0ALast%20error%3A%20none%0ACleans%20so%20far%3A%20{cleans}"
            "%0A%0AWhat%20happened%3A%0A")
    want = f"mailto:support@tolva.example?subject=Tolva%20problem%20(v{version})&body={body}"
    app.wait(lambda: ("xdg-open", [want]) in app.tool_calls("xdg-open"), f"xdg-open {want} ({app.tool_calls('xdg-open')})")


def test_dark_screenshot(app):
    """Settings in the dark theme"""
    app.click(".theme-btn", "Dark")
    app.wait(lambda: app.js("return document.documentElement.getAttribute('data-theme')") == "dark", "the dark theme")
    app.screenshot("settings-dark")
    app.click(".theme-btn", "System")
