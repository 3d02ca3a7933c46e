"""Explore Disk in the real window: the home folder largest first, a folder
opened and left through Up, a folder outside the home refused with the
core's text while the crumbs stay, Keep marking a row and what lies inside
it, and a revisit answered from the index."""

import json
import os

from harness import expect

OUTSIDE = "That folder is outside the areas Tolva can manage"


def rows(app):
    return app.js(
        "return [...document.querySelectorAll('.explorer-row')].map(r => ({"
        " name: r.querySelector('.explorer-label').textContent,"
        " kept: r.classList.contains('kept'),"
        " disabled: r.querySelector('input').disabled,"
        " tag: !!r.querySelector('.explorer-kept-tag')}))"
    )


def crumbs(app):
    return app.texts(".explorer-crumb")


def open_row(app, name):
    app.click(".explorer-name", name)


def listed(app, names_first):
    return app.wait(lambda: not app.js("return !!document.querySelector('.explorer-working')")
                    and [r["name"] for r in rows(app)][:len(names_first)] == names_first and rows(app),
                    f"the listing to start with {names_first} (it shows {[r['name'] for r in rows(app)]})")


def sizes_on_disk(home, names):
    def du(p):
        if os.path.islink(p):
            return os.lstat(p).st_blocks * 512
        if os.path.isfile(p):
            return os.stat(p).st_blocks * 512
        total = os.lstat(p).st_blocks * 512
        for entry in os.scandir(p):
            total += du(entry.path)
        return total
    return {n: du(os.path.join(home, n)) for n in names}


def test_lists_home_largest_first(app):
    """the sidebar's Explore Disk lists the home folder, largest first, Up disabled"""
    app.click(".nav-item", "Explore Disk")
    app.wait(lambda: rows(app), "the home folder's rows")
    listed(app, [])
    names = [r["name"] for r in rows(app)]
    expect(names[0] == "Documents", f"the largest child comes first: {names}")
    sizes = sizes_on_disk(app.home.home, names)
    order = [sizes[n] for n in names]
    expect(order == sorted(order, reverse=True), f"largest first: {list(zip(names, order))}")
    expect(app.js("return document.querySelector('.explorer-up').disabled"), "Up is disabled at the home folder")
    widths = app.js("return [...document.querySelectorAll('.explorer-bar-fill')].map(e => e.style.width)")
    expect(widths[0] == "100%", f"the first bar is full: {widths}")
    expect(crumbs(app)[-1] == os.path.basename(app.home.home), f"the crumbs end at the home folder: {crumbs(app)}")
    app.screenshot("explore-light")


def test_opens_a_folder_and_goes_up(app):
    """a folder's name opens it; Up lists the home folder again"""
    open_row(app, "Documents")
    listed(app, [])
    app.wait(lambda: crumbs(app)[-1] == "Documents", f"the crumbs end at Documents ({crumbs(app)})")
    names = [r["name"] for r in rows(app)]
    expect(names[:2] == ["Footage", "Archive"], f"Documents lists its folders largest first: {names}")
    app.click(".explorer-up")
    app.wait(lambda: crumbs(app)[-1] == os.path.basename(app.home.home), "back at the home folder")


def test_refuses_a_folder_outside(app):
    """the crumb above the home folder is refused with the core's text; the crumbs stay"""
    before = crumbs(app)
    parent = os.path.basename(os.path.dirname(app.home.home))
    app.click(".explorer-crumb", parent)
    app.wait_text(".explorer-error", OUTSIDE)
    expect(app.texts(".explorer-error") == [OUTSIDE], f"the error line: {app.texts('.explorer-error')}")
    expect(crumbs(app) == before, f"the crumbs stay {before}: {crumbs(app)}")
    expect(not rows(app) and not app.texts(".explorer-empty"), "no rows and no empty line under the error")


def test_keep_marks_the_row_and_its_children(app):
    """Keep on a row shows Kept, and the rows inside that folder are kept too"""
    # The crumb of the folder shown reads it again after the refusal.
    app.click(".explorer-crumb", os.path.basename(app.home.home))
    listed(app, ["Documents"])
    app.js("[...document.querySelectorAll('.explorer-row')].find(r => r.textContent.includes('Downloads'))"
           ".querySelector('.keep-path-btn').click()")
    row = app.wait(lambda: next((r for r in rows(app) if r["name"] == "Downloads" and r["tag"]), None), "Downloads kept")
    expect(row["kept"] and row["disabled"], f"the kept row is dimmed and cannot be picked: {row}")
    keep = json.loads(app.local()["tolvaSettings"])["keepPaths"]
    expect(keep == [os.path.join(app.home.home, "Downloads")], f"the keep list: {keep}")
    open_row(app, "Downloads")
    app.wait(lambda: crumbs(app)[-1] == "Downloads" and rows(app), "the Downloads listing")
    inside = rows(app)
    expect(inside and all(r["tag"] and r["disabled"] for r in inside), f"every row inside is kept: {inside}")
    app.screenshot("explore-kept")


def test_revisit_from_the_index(app):
    """a small folder listed live is answered from the index when it is listed again"""
    app.click(".explorer-up")
    listed(app, ["Documents"])
    open_row(app, "Projects")
    app.wait(lambda: crumbs(app)[-1] == "Projects" and rows(app), "the Projects listing")
    app.click(".explorer-up")
    listed(app, ["Documents"])
    open_row(app, "Projects")
    app.wait_text(".explorer-cached", "Shown from Tolva’s background index — no waiting.")


def test_two_picks_go_to_the_trash(app):
    """two picks go through the explorer review into the freedesktop Trash"""
    app.click(".explorer-crumb", os.path.basename(app.home.home))
    listed(app, ["Documents"])
    open_row(app, "Documents")
    app.wait(lambda: crumbs(app)[-1] == "Documents" and rows(app), "the Documents listing")
    for name in ("Archive", "report-final.pdf"):
        app.js("[...document.querySelectorAll('.explorer-row')].find(r => r.querySelector('.explorer-label').textContent === arguments[0])"
               ".querySelector('label.checkbox').click()", name)
    app.wait_text(".explorer-footer", "2 selected")
    app.click(".explorer-footer .btn-clean", "Clean Selected")
    app.wait_css(".clean-confirm-modal")
    paths = app.texts(".clean-confirm-modal .explorer-confirm-path")
    want = [os.path.join(app.home.home, "Documents", n) for n in ("Archive", "report-final.pdf")]
    expect(paths == want, f"the review lists {paths}")
    app.screenshot("explore-review")
    app.click(".clean-confirm-modal .btn-clean")
    app.wait(lambda: sorted(app.home.trash_names()) == ["Archive", "old-draft.txt", "report-final.pdf"],
             f"the picks in the Trash ({app.home.trash_names()})")
    app.home.expect_gone("Documents/Archive", "Documents/report-final.pdf")
    app.home.expect_present("Documents/Footage/holiday.mov", "Desktop/report-final copy.pdf")
    info = os.path.join(app.home.home, ".local", "share", "Trash", "info")
    expect(os.path.exists(os.path.join(info, "Archive.trashinfo")), f"a Trash record: {os.listdir(info)}")
    # The clean ends on its summary; the next step must not start before it.
    app.wait_css(".success-layout")


def test_dark_screenshot(app):
    """Explore Disk in the dark theme"""
    app.click(".nav-item", "Settings")
    app.click(".theme-btn", "Dark")
    app.click(".nav-item", "Explore Disk")
    app.wait(lambda: app.js("return document.documentElement.getAttribute('data-theme')") == "dark", "the dark theme")
    app.wait(lambda: rows(app), "rows")
    app.screenshot("explore-dark")
