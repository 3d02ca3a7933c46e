"""The page from the keyboard alone, in the real window and in both looks:
each dialog takes the focus when it opens, keeps Tab and Shift+Tab inside
itself while the page beneath is inert, closes on Escape and gives the focus
back to the control that opened it; each change of screen puts the focus on
the new screen's heading."""

from cleaning import scan, screenshot, show_results, sub_paths
from harness import Fixture, expect, parts

TAB = "\ue004"
SHIFT = "\ue008"
ENTER = "\ue007"
ESCAPE = "\ue00c"
SPOTIFY = "Library/Caches/com.spotify.client"


def spotify(h):
    h.file(f"{SPOTIFY}/Data/0a/blob", 2 * 1024 * 1024 + 36 * 1024)


FIXTURE = Fixture(contents=parts.STANDARD + [spotify], running=["com.spotify.client"])

# What has the focus: its tag, classes and text, and whether it lies in an open dialog.
FOCUSED = """
const el = document.activeElement;
if (!el || el === document.body) return null;
const card = el.closest('[role="dialog"]');
return {tag: el.tagName.toLowerCase(), cls: el.className, text: el.textContent.replace(/\\s+/g, ' ').trim(),
        dialog: card ? card.className : null};
"""


def press(app, key, shift=False):
    """One key pressed and released, as the keyboard sends it to whatever has the focus."""
    down = [{"type": "keyDown", "value": SHIFT}] if shift else []
    up = [{"type": "keyUp", "value": SHIFT}] if shift else []
    app.wd.request("POST", app.wd.s("/actions"), {"actions": [
        {"type": "key", "id": "keyboard",
         "actions": down + [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}] + up}]})


def focused(app):
    return app.js(FOCUSED)


def tab_to(app, matches, what, shift=False, presses=400):
    """Tabs (or Shift+Tabs) until the focused control matches; returns it."""
    for _ in range(presses):
        f = focused(app)
        if f and matches(f):
            return f
        press(app, TAB, shift)
    raise AssertionError(f"Tab never reached {what}; the focus is on {focused(app)}")


def wait_focus(app, matches, what):
    return app.wait(lambda: (lambda f: f if f and matches(f) else None)(focused(app)), f"the focus on {what} ({focused(app)})")


def wait_heading(app, title):
    wait_focus(app, lambda f: f["tag"] == "h1" and f["text"] == title, f"the heading {title!r}")


def holds_focus(app, card, name):
    """Tab and Shift+Tab go round the dialog's controls only; the page beneath is inert."""
    expect(app.js("return 'inert' in HTMLElement.prototype"), "this web view knows the inert attribute")
    inert = app.js("return ['.sidebar', '.main-panel'].map(s => document.querySelector(s).inert)")
    expect(inert == [True, True], f"{name}: the sidebar and the main panel are inert: {inert}")
    seen = set()
    for shift in (False, True):
        for i in range(10):
            press(app, TAB, shift)
            f = focused(app)
            expect(f and f["dialog"] and card in f["dialog"],
                   f"{name}: {'Shift+' if shift else ''}Tab {i + 1} left the dialog for {f}")
            seen.add(f["text"])
    expect(len(seen) > 1, f"{name}: Tab goes round its controls: {seen}")


def test_the_review_holds_the_focus(app):
    """Enter on Clean opens the review on Cancel; Tab stays inside; Escape gives the focus back to Clean"""
    h = app.home
    results = scan(app)
    app.results = results
    picks = [p for p in sub_paths(results, "appJunk") if p == h.path(SPOTIFY)] + sub_paths(results, "systemJunk")
    expect(h.path(SPOTIFY) in picks, f"appJunk: {sub_paths(results, 'appJunk')}")
    app.picks = picks
    for look in ("light", "dark"):
        show_results(app, results, "system", picks)
        if look == "dark":
            app.seed(local={"tolvaTheme": "dark"})
            app.wait_css(".results-footer .btn-clean")
        tab_to(app, lambda f: "btn-clean" in f["cls"] and not f["dialog"], "the footer's Clean", shift=True)
        press(app, ENTER)
        wait_focus(app, lambda f: f["dialog"] and f["text"] == "Cancel", "the review's Cancel")
        screenshot(app, f"keyboard-review-{look}")
        holds_focus(app, "clean-confirm-modal", "the review")
        press(app, ESCAPE)
        app.wait_gone(".clean-confirm-modal")
        wait_focus(app, lambda f: "btn-clean" in f["cls"] and not f["dialog"], "the footer's Clean again")
        inert = app.js("return document.querySelector('.sidebar').inert")
        expect(inert is False, "the sidebar is no longer inert")


def test_screens_put_the_focus_on_their_heading(app):
    """Back, the sidebar, Start Tour and the tour's Escape each leave the focus on the new screen's heading"""
    app.seed(local={"tolvaTheme": "light"})
    app.wait_css(".results-footer .btn-done")
    tab_to(app, lambda f: "btn-done" in f["cls"] and f["text"] == "Back", "the footer's Back", shift=True)
    press(app, ENTER)
    wait_heading(app, "Dashboard")
    tab_to(app, lambda f: "nav-item" in f["cls"] and f["text"].startswith("Settings"), "the sidebar's Settings")
    press(app, ENTER)
    wait_heading(app, "Settings & Safety")
    tab_to(app, lambda f: f["text"] == "Start Tour", "Start Tour")
    press(app, ENTER)
    wait_focus(app, lambda f: f["dialog"] and "tour-card" in f["dialog"] and f["text"] == "Show me around", "the tour's first button")
    holds_focus(app, "tour-card", "the tour")
    press(app, ESCAPE)
    app.wait_gone(".tour-root")
    wait_heading(app, "Dashboard")
    tab_to(app, lambda f: "nav-item" in f["cls"] and f["text"].startswith("Explore Disk"), "the sidebar's Explore Disk")
    press(app, ENTER)
    wait_heading(app, "Explore Disk")
    app.wait_css(".explorer-row .explorer-name")
    tab_to(app, lambda f: "explorer-name" in f["cls"] and "Library" in f["text"], "the Library folder's row")
    press(app, ENTER)
    app.wait(lambda: "Library" in " ".join(app.texts(".explorer-crumb")), "the Library listing")
    wait_heading(app, "Explore Disk")
    screenshot(app, "keyboard-explore-folder-light")


def test_the_running_apps_dialog_takes_the_focus(app):
    """the running-apps dialog opens on its first control, holds the focus, and Escape gives it back to Clean"""
    show_results(app, app.results, "apps", [app.home.path(SPOTIFY)])
    tab_to(app, lambda f: "btn-clean" in f["cls"] and not f["dialog"], "the footer's Clean", shift=True)
    press(app, ENTER)
    wait_focus(app, lambda f: f["dialog"] and f["text"] == "Cancel", "the review's Cancel")
    tab_to(app, lambda f: f["dialog"] and "btn-clean" in f["cls"], "the review's Clean")
    press(app, ENTER)
    app.wait_text(".running-warning h2", "Close these apps first")
    wait_focus(app, lambda f: f["dialog"] and "running-warning" in f["dialog"], "a control of the running-apps dialog")
    screenshot(app, "keyboard-running-apps-light")
    holds_focus(app, "running-warning", "the running-apps dialog")
    press(app, ESCAPE)
    app.wait_gone(".running-warning")
    wait_focus(app, lambda f: "btn-clean" in f["cls"] and not f["dialog"], "the footer's Clean again")
    app.home.expect_present(SPOTIFY + "/Data/0a/blob")
