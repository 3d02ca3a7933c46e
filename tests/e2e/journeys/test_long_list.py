"""A results list of 3,000 findings in the real window: a few dozen rows
drawn wherever it is scrolled, the last one reached by scrolling to the end,
and a focused box and a tick that survive their row leaving the view; and
Explore Disk's rows of a folder of 1,000 entries, inside the scrolling page."""

import json

from harness import KiB, Fixture, expect, headless_scan, parts

ENTRIES = 1_000


def bulk(h):
    """A folder of ENTRIES files, each of its own size: "e0" the smallest, listed last."""
    for i in range(ENTRIES):
        h.file(f"Bulk/e{i}", (i + 1) * 4 * KiB)


FIXTURE = Fixture(contents=parts.STANDARD + [bulk])
MANY = 3_000
BOUND = 60  # rows drawn at once, at most, on a window of 1280 × 900


def long_result(app):
    """The fixture home's scan with MANY findings of one folder each added to the caches,
    larger than the fixture's own so they come first."""
    r = headless_scan(app.home, app.env)
    block = r["systemJunk"]
    for i in range(MANY):
        path = f"/long/app-{i}"
        sub = {"name": f"f{i}", "path": f"{path}/f{i}", "size": 10 ** 9 - i * 1000, "type": "file"}
        block["items"].append({"categoryName": f"Long {i}", "path": path, "size": sub["size"],
                               "subItems": [sub], "reclaim": "free"})
        block["size"] += sub["size"]
    return r


DRAWN = """const rows = [...document.querySelectorAll('.item-list-container .windowed-row')];
return rows.map(r => Number(r.dataset.index));"""


# Whether the first row drawn starts above the list's view and the last ends below it.
COVER = """const l = document.querySelector('.item-list-container');
const rows = [...l.querySelectorAll('.windowed-row')], v = l.getBoundingClientRect();
return [rows[0].getBoundingClientRect().top <= v.top, rows[rows.length - 1].getBoundingClientRect().bottom >= v.bottom];"""


def scroll_to(app, top):
    app.js("const l = document.querySelector('.item-list-container'); l.scrollTop = arguments[0];", top)


def list_height(app):
    return app.js("const l = document.querySelector('.item-list-container'); return [l.scrollHeight, l.clientHeight]")


def test_window_of_rows(app):
    """A long list draws a bounded number of rows at the top, the middle and the end, and the last is reached"""
    app.seed(session={"scanResults": json.dumps(long_result(app)), "activeTab": "results", "resultsTab": "system"})
    app.wait_css(".list-item-card .list-item-title", "Long 0")
    count = int(app.wait(lambda: app.texts(".category-detail-count"), "the count")[0].split()[0].replace(",", ""))
    expect(count > MANY, f"every row counts: {count}")
    drawn = app.js(DRAWN)
    expect(0 < len(drawn) <= BOUND, f"{len(drawn)} rows drawn at the top")
    full, view = list_height(app)
    expect(full > MANY * 60, f"the list keeps its full height: {full} px")
    scroll_to(app, full // 2)
    app.wait(lambda: min(app.js(DRAWN)) > 100, "the middle's rows")
    expect(len(app.js(DRAWN)) <= BOUND, "rows drawn in the middle")
    expect(app.js(COVER) == [True, True], f"the rows drawn cover the list's view: {app.js(COVER)}")
    # The list's height settles as rows are measured: scrolled to its end until the last row shows.
    def at_end():
        scroll_to(app, list_height(app)[0])
        return max(app.js(DRAWN)) == count - 1 and app.js(
            "const l = document.querySelector('.item-list-container');"
            " return l.scrollTop + l.clientHeight >= l.scrollHeight - 1")
    app.wait(at_end, "the last row drawn at the end")
    expect(len(app.js(DRAWN)) <= BOUND, "rows drawn at the end")
    last = app.js("const rows = document.querySelectorAll('.item-list-container .windowed-row');"
                  " const r = rows[rows.length - 1].getBoundingClientRect();"
                  " const l = document.querySelector('.item-list-container').getBoundingClientRect();"
                  " return [r.bottom, l.bottom]")
    expect(last[0] <= last[1] + 1, f"the last row lies inside the list's view at the end: {last}")
    scroll_to(app, 0)
    app.wait(lambda: min(app.js(DRAWN)) == 0, "the first rows again")


def test_focus_and_ticks_survive(app):
    """A focused box stays focused while its row is scrolled away, and a tick shows again when it returns"""
    app.wait(lambda: min(app.js(DRAWN)) == 0, "the list at its top")
    box = app.find(".checkbox-native[aria-label='Long 0']")
    app.wd.click(box)
    app.wait(lambda: app.js("return arguments[0].checked", box), "the tick")
    app.js("arguments[0].focus()", box)
    full, _ = list_height(app)
    scroll_to(app, full // 2)
    app.wait(lambda: max(app.js(DRAWN)) > 100, "the middle's rows")
    expect(app.js("return document.activeElement === arguments[0] && arguments[0].isConnected", box),
           "the focused box is still focused with its row out of view")
    expect(len(app.js(DRAWN)) <= BOUND + 1, "the focused row is drawn beside the window, not a range")
    scroll_to(app, 0)
    app.wait(lambda: min(app.js(DRAWN)) == 0, "the first rows again")
    # Tab goes on from the box to the next control, inside the list.
    app.wd.send_keys(box, "\ue004")
    expect(app.js("const a = document.activeElement; return !!a.closest('.windowed-row') && a !== arguments[0]", box),
           "Tab moves on from the box within the rows")
    # Focus elsewhere: the row leaves like any other, and is drawn again ticked.
    app.js("document.querySelector('.results-search').focus()")
    scroll_to(app, full // 2)
    app.wait(lambda: 0 not in app.js(DRAWN), "the first row gone")
    scroll_to(app, 0)
    app.wait(lambda: min(app.js(DRAWN)) == 0, "the first rows again")
    expect(app.js("return document.querySelector(\".checkbox-native[aria-label='Long 0']\").checked"),
           "the tick shows again")


EXPLORER_ROWS = """return [...document.querySelectorAll('.explorer-list .windowed-row')].map(r =>
  r.querySelector('.explorer-label').textContent);"""


def test_explorer_window(app):
    """Explore Disk draws a bounded number of a large folder's rows as the page scrolls, and reaches the last"""
    app.click(".nav-item", "Explore Disk")
    app.click(".explorer-name", "Bulk")
    app.wait(lambda: (app.js(EXPLORER_ROWS) or [None])[0] == f"e{ENTRIES - 1}", "the folder's largest entry first")
    expect(len(app.js(EXPLORER_ROWS)) <= BOUND + 20, f"{len(app.js(EXPLORER_ROWS))} rows drawn at the top")

    def at_end():
        app.js("const p = document.querySelector('.panel-content'); p.scrollTop = p.scrollHeight")
        return "e0" in app.js(EXPLORER_ROWS) and app.js(
            "const p = document.querySelector('.panel-content'); return p.scrollTop + p.clientHeight >= p.scrollHeight - 1")
    app.wait(at_end, "the last entry drawn at the page's end")
    expect(len(app.js(EXPLORER_ROWS)) <= BOUND + 20, "rows drawn at the end")
    # The last entry lies in the page's view, its box can be ticked.
    app.wd.click(app.find(".checkbox-native[aria-label='e0']"))
    app.wait_text(".explorer-footer", "1 selected")
