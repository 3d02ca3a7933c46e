"""At 800 × 480, the smallest window the page is laid out for, and at the
first start's 800 × 600, in both looks: each goal's title keeps one line
in a smaller header, and (once the chips and the search have scrolled away
in the smaller window) each goal's results list has room for its tallest
row, whole, above the footer."""

from cleaning import scan, screenshot, show_results
from harness import Fixture, expect, parts

FIXTURE = Fixture(contents=parts.STANDARD)
GOALS = [("Free up space now", "system"), ("Clean up after apps", "leftovers"), ("Find what is hogging", "largeFiles")]

# Heights of what the results screen draws, once the screen is scrolled to
# its end (the chips and the search gone where the window is short): the
# list's box, its tallest row, the footer's bottom, the title's lines.
MEASURE = """
const panel = document.querySelector('.panel-content');
panel.scrollTop = panel.scrollHeight;
const list = document.querySelector('.results-content-panel .item-list-container');
const rows = [...document.querySelectorAll('.item-list-container .list-item-card')];
const h1 = document.querySelector('.panel-title h1');
const line = parseFloat(getComputedStyle(h1).lineHeight) || parseFloat(getComputedStyle(h1).fontSize) * 1.2;
const footer = document.querySelector('.results-footer').getBoundingClientRect();
const box = list.getBoundingClientRect();
return {list: list.clientHeight, listTop: box.top, listBottom: box.bottom,
        tallest: Math.max(0, ...rows.map(r => r.getBoundingClientRect().height)), rows: rows.length,
        heights: rows.map(r => [r.querySelector('.list-item-name')?.textContent, Math.round(r.getBoundingClientRect().height)]),
        titleLines: Math.round(h1.getBoundingClientRect().height / line), footerBottom: footer.bottom,
        window: innerHeight};
"""


def leftovers(results, home):
    """The scan's results with an App Leftovers finding of several parts, the tallest row that goal draws."""
    base = home.path("Library/Application Support/OldEditor")
    subs = [{"name": n, "path": f"{base}/{n}", "size": s, "type": "directory", "confidence": c}
            for n, s, c in (("Cache", 48_000_000, "confirmed"), ("Backups", 9_000_000, "review"),
                            ("Logs", 2_000_000, "review"), ("State", 40_000, "review"))]
    item = {"categoryName": "OldEditor", "path": base, "size": sum(s["size"] for s in subs), "subItems": subs,
            "reclaim": "judgment",
            "explanation": "Support files of an app that is no longer installed. Check that you no longer need them."}
    block = results.get("appLeftovers") or {"size": 0, "items": []}
    block = {**block, "items": block["items"] + [item], "size": block["size"] + item["size"]}
    return {**results, "appLeftovers": block}


def set_size(app, width, height):
    app.wd.request("POST", app.wd.s("/window/rect"), {"width": width, "height": height})
    app.wait(lambda: app.js("return [innerWidth, innerHeight]") == [width, height], f"a window of {width} × {height}")


def test_each_goal_keeps_room_for_a_row(app):
    """at 800 × 480 and 800 × 600 each goal's title keeps one line and its list holds its tallest row above the footer"""
    results = leftovers(scan(app), app.home)
    for (width, height), look in (((800, 480), "light"), ((800, 480), "dark"), ((800, 600), "light")):
        set_size(app, width, height)
        for title, category in GOALS:
            show_results(app, results, category, [])
            app.seed(local={"tolvaTheme": look})
            app.wait_text(".panel-title h1", title)
            app.wait_css(".item-list-container .list-item-card")
            m = app.js(MEASURE)
            screenshot(app, f"small-window-{category}-{width}x{height}-{look}")
            at = f"{title} at {width} × {height}"
            expect(m["titleLines"] == 1, f"{at}: the title takes {m['titleLines']} lines")
            expect(m["rows"] > 0 and m["list"] >= m["tallest"],
                   f"{at}: the list has {m['list']} px for a row of {m['tallest']} px ({m})")
            expect(m["listTop"] >= 0 and m["footerBottom"] <= m["window"] + 0.5,
                   f"{at}: the list and the footer lie inside the window ({m})")
