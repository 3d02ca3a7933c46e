"""The results screen in the real window: hostile names shown as text, ticks
reaching the footer and the session storage, Check copying a command that
keeps the path one argument, and Keep writing the keep list once."""

import json
import os
import subprocess

from cleaning import scan, selected, show_results
from harness import KiB, MiB, ROOT, Fixture, expect, parts

# Names that must reach the screen literally and never act.
HOSTILE = [
    "it's mine.pdf",
    'say "hi".pdf',
    "line\nbreak.pdf",
    "$(touch x).pdf",
    "`touch y`.pdf",
    "<img src=x onerror=window.__pwned=1>.pdf",
    "n" * 251 + ".pdf",  # 255 bytes, the longest name a folder entry holds
    "caf\udce9.pdf",  # the byte 0xE9 alone: not UTF-8
]
BIG = "it's $(touch x) \"big\".mov"


def hostile(h):
    for i, name in enumerate(HOSTILE):
        h.file("Downloads/" + name, 64 * KiB + i * 4 * KiB, age_days=200)
    h.file("Documents/" + BIG, 101 * MiB + 4 * KiB, age_days=5)


FIXTURE = Fixture(contents=parts.STANDARD + [hostile])


def row_of(app, name):
    """The element of the result row whose title is `name`."""
    return app.wait(lambda: app.js(
        "return [...document.querySelectorAll('.list-item-card')].find("
        " c => c.querySelector('.list-item-title').textContent === arguments[0]) || null", name),
        f"the row {name!r}")


def within(app, row, sel, label=None):
    return app.js("return [...arguments[0].querySelectorAll(arguments[1])].find("
                  " e => arguments[2] === null || e.getAttribute('aria-label') === arguments[2]) || null",
                  row, sel, label)


def footer(app):
    return app.js("const f = document.querySelector('.results-footer');"
                  " return f && [f.querySelector('.selected-size-value').textContent,"
                  " (f.querySelector('.selected-scope-note') || {}).textContent || '',"
                  " f.querySelector('.btn-clean').textContent, f.querySelector('.btn-clean').disabled]")


def clipboard():
    """The text on the X clipboard, read the way another program would."""
    script = ("import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, Gdk;"
              "t = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text();"
              "import sys; sys.stdout.write(t or '')")
    return subprocess.run(["/usr/bin/python3", "-c", script], capture_output=True, text=True, timeout=20).stdout


def test_results_screen_shows_the_goal(app):
    """a scan's results open on the goal of the stored category, largest first"""
    app.results = scan(app)
    show_results(app, app.results, "largeFiles", [])
    app.wait_text(".panel-header h1", "Find what is hogging")
    names = app.texts(".list-item-card .list-item-title")
    expect(names[0] == "holiday.mov" and BIG in names, f"rows: {names}")
    chips = app.texts(".results-chip-label")
    expect(chips and chips[0].startswith("Large & Old Files · "), f"chips: {chips}")
    app.screenshot("results-clutter")


def test_hostile_names_shown_literally(app):
    """names with quotes, $(), backticks, markup, line breaks, 255 bytes and non-UTF-8 bytes show as text and do nothing"""
    shown = app.js("return [...document.querySelectorAll('.sub-item-name')].map(e => e.textContent)")
    for name in HOSTILE:
        # A line break draws nothing of its own: it is shown as a mark.
        want = name.encode("utf-8", "surrogateescape").decode("utf-8", "replace").replace("\n", "U+000A")
        expect(want in shown, f"{want!r} is not shown as it is; sub-items: {shown}")
    expect(app.js("return document.querySelectorAll('.panel-content img').length") == 0, "an img element was made")
    expect(app.js("return window.__pwned === undefined"), "a name ran script")
    for where in (app.home.home, app.home.root, ROOT, os.getcwd()):
        for made in ("x", "y"):
            expect(not os.path.exists(os.path.join(where, made)), f"a name created {where}/{made}")


def test_ticks_reach_footer_and_session(app):
    """a tick shows in the footer and in session storage; a second tick adds a category"""
    expect(footer(app) == ["0 B", "", "Clean Selected", True], f"footer before any tick: {footer(app)}")
    movie = app.home.path("Documents/Footage/holiday.mov")
    app.wd.click(within(app, row_of(app, "holiday.mov"), ".checkbox-native"))
    app.wait(lambda: movie in selected(app), "the file in session storage")
    app.wait(lambda: footer(app) == ["125.8 MB", "across 1 category", "Clean 125.8 MB", False],
             f"the footer for one file (it is {footer(app)})")
    downloads = [r for r in app.texts(".list-item-card .list-item-title") if r.startswith("Downloads not touched")]
    app.wd.click(within(app, row_of(app, downloads[0]), ".checkbox-native", downloads[0]))
    app.wait(lambda: (footer(app) or [""] * 2)[1] == "across 2 categories", f"two categories (it is {footer(app)})")
    app.screenshot("results-ticked")


def test_check_copies_a_command_that_keeps_the_path_one_argument(app):
    """Check from a real click copies du -sh with the path quoted for the shell"""
    path = app.home.path("Documents/" + BIG)
    button = within(app, row_of(app, BIG), ".keep-path-btn", f"Copy command to check the size of {BIG}")
    app.wd.click(button)
    app.wait(lambda: app.js("return arguments[0].textContent", button) == "Copied",
             f"the label \"Copied\" (it is {app.js('return arguments[0].textContent', button)!r})")
    text = app.wait(clipboard, "the command on the clipboard")
    expect(text == app.js("return arguments[0].title", button), f"clipboard {text!r} and tooltip differ")
    args = subprocess.run(["sh", "-c", 'du() { printf "%s\\0" "$@"; }; ' + text], capture_output=True, text=True,
                          cwd=app.home.root, timeout=10).stdout.split("\0")[:-1]
    expect(args == ["-sh", path], f"the shell gave du {args}")
    expect(not os.path.exists(os.path.join(app.home.root, "x")), "the copied command created a file")
    app.wait(lambda: app.js("return arguments[0].textContent", button) == "Check", "the label back to \"Check\"")


def test_keep_writes_the_keep_list_once(app):
    """Keep adds the finding's path to the stored keep list once, unticks it, and the next scan leaves it out"""
    name = [r for r in app.texts(".list-item-card .list-item-title") if r.startswith("Downloads not touched")][0]
    item = next(i for i in app.results["downloadsClutter"]["items"] if i["categoryName"] == name)
    keep = within(app, row_of(app, name), ".keep-path-btn", f"Always keep {name}")
    app.wd.click(keep)
    kept = lambda: json.loads(app.local()["tolvaSettings"])["keepPaths"]
    app.wait(lambda: kept() == [item["path"]], f"the keep list (it is {kept()})")
    expect(not set(selected(app)) & {s["path"] for s in item["subItems"]}, f"kept paths stay ticked: {selected(app)}")
    app.wd.click(keep)
    app.wd.click(within(app, row_of(app, "holiday.mov"), ".checkbox-native"))
    app.wait(lambda: app.home.path("Documents/Footage/holiday.mov") not in selected(app), "the untick")
    expect(kept() == [item["path"]], f"a second Keep changed the list: {kept()}")
    # What the page stored is what the core's scan takes.
    again = scan(app, keepPaths=kept())
    expect(all(i["path"] != item["path"] for i in again["downloadsClutter"]["items"]),
           f"the next scan still lists {item['path']}")


def test_dashboard_card_opens_its_goal_and_the_next_scan_leaves_kept_out(app):
    """a dashboard card opens its goal's results with its chip on; the next scan carries the keep list"""
    app.click(".sidebar .nav-item", "Dashboard")
    app.click(".card-widget", "Stale Downloads")
    app.wait_text(".panel-header h1", "Find what is hogging")
    on = app.texts(".results-chip.active .results-chip-label")
    expect(len(on) == 1 and on[0].startswith("Stale Downloads · "), f"chips on: {on}")
    kinds = set(app.texts(".list-item-card .row-type-chip"))
    expect(kinds == {"Stale Downloads"}, f"rows shown under the chip: {kinds}")
    kept = json.loads(app.local()["tolvaSettings"])["keepPaths"]
    app.screenshot("results-from-card")

    app.mark_calls()
    app.click(".sidebar .nav-item", "Dashboard")
    app.click(".scan-hero-actions .btn-done", "Scan Again")
    app.wait(lambda: "start_scan" in app.calls(), "the next scan")

    def rescanned():
        s = app.session()
        return s.get("activeTab") == "dashboard" and "scanResults" in s and json.loads(s["scanResults"])

    fresh = app.wait(rescanned, "the next scan's results", timeout=90)
    paths = [i["path"] for i in fresh["downloadsClutter"]["items"]]
    expect(kept and all(p not in kept for p in paths), f"the kept {kept} is listed again: {paths}")
    expect(json.loads(app.local()["tolvaSettings"])["keepPaths"] == kept, "the scan changed the keep list")
