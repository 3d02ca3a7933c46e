"""The steps the desktop journeys share: the window closed into the
background (the monitor is on), and each way that brings it back."""

import json
import os
import subprocess
import tempfile
import time

from harness import BINARY, DESKTOP, NOTICES, ROOT, alive, click_notice, expect, tolva_pid

TITLE = "Tolva"


def shown(app):
    return app.js("return document.visibilityState") == "visible"


def close_to_background(app):
    """Closes the window as its close button does: with the monitor on it
    hides, and the program keeps running."""
    app.wait(lambda: shown(app), "the window to be shown")
    pid = tolva_pid()
    out = subprocess.run(["/usr/bin/python3", DESKTOP, "--close", TITLE], capture_output=True, timeout=30)
    expect(out.returncode == 0, "no window titled Tolva to close")
    app.wait(lambda: not shown(app), "the window to hide")
    expect(pid is not None and alive(pid), "the program ended when its window was closed")


def expect_back(app, how):
    app.wait(lambda: shown(app), f"the window to come back ({how})")


def second_start(app):
    """Starts the program again; the running one shows its window and the
    new one ends at once, printing nothing."""
    second = subprocess.run([BINARY], env=app.env, timeout=60, capture_output=True)
    expect(second.returncode == 0, f"the second start exited {second.returncode}")
    expect(second.stdout == b"" and second.stderr == b"", f"the second start printed {second.stderr[:200]!r}")
    expect_back(app, "a second start")


def install(app):
    """Installs the build under a temporary prefix; the prefix."""
    prefix = tempfile.mkdtemp(prefix="prefix-", dir=app.home.root)
    # One component's install writes its own manifest: the build's
    # install_manifest.txt, which an uninstall reads, stays as it was.
    subprocess.run(["cmake", "--install", os.path.join(ROOT, "build"), "--prefix", prefix, "--component", "Unspecified"],
                   check=True, capture_output=True, timeout=120)
    manifest = os.path.join(ROOT, "build", "install_manifest_Unspecified.txt")
    if os.path.exists(manifest):
        os.remove(manifest)
    return prefix


def launch_menu_entry(app, prefix):
    """Launches the installed menu entry as a desktop's menu does (its Exec
    line, found on the search path); the running program's window comes back."""
    entry = os.path.join(prefix, "share", "applications", "com.tolva.app.desktop")
    expect(os.path.exists(entry), f"no menu entry at {entry}")
    env = dict(app.env, PATH=os.path.join(prefix, "bin") + ":" + app.env["PATH"])
    env.pop("TOLVA_AUTOMATION", None)
    out = subprocess.run(["gio", "launch", entry], env=env, capture_output=True, timeout=60)
    expect(out.returncode == 0, f"gio launch failed: {out.stderr[:300]!r}")
    expect_back(app, "the menu entry")


def wait_notice(app):
    """The low-space notice (the monitor's first check comes a minute after
    the program's start, which may itself take a while on a busy machine);
    returns it."""
    def low():
        return [n for n in notices() if n["summary"] == "Low disk space" and n["at"] >= app.started_at]

    deadline = app.started_at + 300
    try:
        return app.wait(low, "the low-space notice", timeout=max(30, deadline - time.time()))[-1]
    except AssertionError:
        raise AssertionError(f"no low-space notice; notices seen: {notices()}")


def notices():
    if not os.path.exists(NOTICES):
        return []
    with open(NOTICES) as f:
        return [json.loads(line)["notify"] for line in f if line.strip()]


def click_notice_back(app):
    """The notice names the desktop entry and offers a default action; a
    click on it brings the window back."""
    notice = wait_notice(app)
    expect(notice["desktopEntry"] == "com.tolva.app", f"the notice's desktop-entry hint is {notice['desktopEntry']!r}")
    expect("default" in notice["actions"][::2], f"the notice offers no default action: {notice['actions']}")
    expect(click_notice(), "no notice to click")
    expect_back(app, "a click on the notice")


# The checks both desktop journeys make, with a tray host and without one.

def check_second_start(app):
    """a second start shows the window closed into the background"""
    close_to_background(app)
    second_start(app)


def check_menu_entry(app):
    """the installed menu entry, launched, shows the window closed into the background"""
    prefix = install(app)
    close_to_background(app)
    launch_menu_entry(app, prefix)


def check_notice_click(app):
    """the low-space notice names the desktop entry; its click shows the window closed into the background"""
    close_to_background(app)
    click_notice_back(app)
