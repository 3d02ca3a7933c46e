"""What the page shows against what is on disk and what a clean does: a
folder two findings hold (Homebrew's cache, a part of User Caches and also
its own row) counted once in every total and in the bytes freed, the Trash's
own line in the review, a name holding a right-to-left override drawn as it
is stored, two long picks of one folder shown whole in the Explore Disk
review, and the dialogs and the notice opaque in both looks."""

import os

from cleaning import confirm, format_bytes, open_review, scan, screenshot, show_results, sub_paths, wait_success
from harness import Fixture, expect, parts

RIGHT = "\ue014"
ESCAPE = "\ue00c"
EVIL = "\u200fevil\u202egpj.exe"
EVIL_DRAWN = "U+200FevilU+202Egpj.exe"
LONG_STEM = "quarterly-statement-" + "0123456789" * 17
LONG = [LONG_STEM + "-final.pdf", LONG_STEM + "-draft.pdf"]  # 200 and 200 characters


def hostile(h):
    h.file(f"Documents/{EVIL}", 110 * 1024 * 1024, age_days=5)
    for i, name in enumerate(LONG):
        h.file(f"Documents/Statements/{name}", (300 + i) * 1024)


FIXTURE = Fixture(contents=parts.STANDARD + [hostile])
CLEANUP = ("systemJunk", "developerJunk", "ideJunk", "simulators", "aiJunk", "aiAppJunk", "appJunk", "creativeJunk",
           "trash")


def allocated(path):
    """The bytes the files under a path hold on disk (links and folders aside)."""
    st = os.lstat(path)
    if os.path.isdir(path) and not os.path.islink(path):
        return sum(allocated(e.path) for e in os.scandir(path))
    return st.st_blocks * 512 if not os.path.islink(path) else 0


def once(paths):
    """The paths without those that lie in another of them."""
    distinct = sorted(set(p.rstrip("/") for p in paths))
    return [p for p in distinct if not any(p != q and p.startswith(q + "/") for q in distinct)]


def test_totals_count_each_path_once(app):
    """safe to clean, the goal's sidebar figure, the footer, the review and its Clean label count the bytes on disk once"""
    results = scan(app)
    app.results = results
    paths = [p for key in CLEANUP for p in sub_paths(results, key)]
    brew = app.home.path("Library/Caches/Homebrew")
    expect(brew in paths and f"{brew}/downloads" in paths, f"the fixture lists Homebrew's cache twice: {paths}")
    on_disk = format_bytes(sum(allocated(p) for p in once(paths)))
    twice = format_bytes(sum(results[k]["size"] for k in CLEANUP))
    expect(on_disk != twice, f"the fixture's overlap shows in the figures ({on_disk} against {twice})")
    app.seed(session={"scanResults": results, "activeTab": "dashboard", "selectedPaths": paths})
    app.wait_text(".scan-hero-title", f"{on_disk} safe to clean")
    expect(app.texts(".header-storage-free") == [f"{on_disk} safe to clean"], f"meter: {app.texts('.header-storage-free')}")
    goal = app.js("return [...document.querySelectorAll('.nav-item')].find(n => n.textContent.includes('Free up space now'))"
                  ".querySelector('.nav-item-size').textContent")
    expect(goal == on_disk, f"the sidebar's figure {goal}, on disk {on_disk}")
    show_results(app, results, "system", paths)
    expect(app.texts(".selected-size-value") == [on_disk], f"footer: {app.texts('.selected-size-value')}")
    expect(app.texts(".results-footer .btn-clean") == [f"Clean {on_disk}"], "the footer's Clean label")
    open_review(app)
    total = app.texts(".clean-confirm-row.total .clean-confirm-row-size")
    label = app.texts(".clean-confirm-modal .clean-confirm-actions .btn-clean")
    expect(total == [on_disk] and label == [f"Clean {on_disk}"], f"review total {total}, label {label}, on disk {on_disk}")
    app.on_disk = on_disk


def test_the_trash_has_its_own_line(app):
    """the review of a selection with the Trash says the Trash is emptied for good, beside the caches line"""
    modes = app.texts(".clean-confirm-modes li")
    expect(modes == ["Files in the Trash are deleted permanently. They cannot be restored afterwards.",
                     "Caches are deleted permanently. The apps and tools that made them rebuild them when needed."],
           f"mode lines: {modes}")
    screenshot(app, "true-figures-review-trash")


def test_freed_once(app):
    """the clean frees the bytes on disk once, and the summary says so"""
    confirm(app)
    wait_success(app)
    app.home.expect_gone("Library/Caches/Homebrew", "Library/Caches/com.example.editor", ".npm/_cacache")
    expect(app.texts(".success-size") == [app.on_disk], f"freed {app.texts('.success-size')}, on disk {app.on_disk}")


def test_a_name_with_direction_controls(app):
    """a file named with a right-to-left override reads in its stored order, its controls shown as marks"""
    results = scan(app)
    evil = app.home.path(f"Documents/{EVIL}")
    show_results(app, results, "largeFiles", [])
    drawn = app.wait(lambda: app.js(
        "const t = [...document.querySelectorAll('.list-item-title')].find(e => e.textContent.includes('evil'));"
        " if (!t) return null;"
        " const card = t.closest('.list-item-card');"
        " return {name: t.textContent, dir: t.getAttribute('dir'), marks: [...t.querySelectorAll('.format-mark')].map(m => m.textContent),"
        "  path: card.querySelector('.list-item-path').textContent}"), "the file's row")
    expect(drawn == {"name": EVIL_DRAWN, "dir": "ltr", "marks": ["U+200F", "U+202E"],
                     "path": app.home.path(f"Documents/{EVIL_DRAWN}")}, f"the row draws {drawn}")
    # The mark stands between the two halves, left to right, as stored.
    order = app.js(
        "const t = [...document.querySelectorAll('.list-item-title')].find(e => e.textContent.includes('evil'));"
        " const marks = t.querySelectorAll('.format-mark');"
        " const r = document.createRange(); const text = [...t.childNodes].filter(n => n.nodeType === 3);"
        " const x = n => { r.selectNodeContents(n); return r.getBoundingClientRect().left; };"
        " return [x(marks[0]), x(text[0]), x(marks[1]), x(text[1])];")
    expect(order == sorted(order), f"drawn left to right in stored order: {order}")
    screenshot(app, "true-figures-hostile-name")
    app.evil = evil


def test_long_picks_are_shown_whole(app):
    """two picks of one folder with 200-character names are listed whole inside the Explore Disk review"""
    app.click(".nav-item", "Explore Disk")
    app.wait(lambda: app.js("return !!document.querySelector('.explorer-row')"), "the home folder's rows")
    app.click(".explorer-name", "Documents")
    app.wait(lambda: "Statements" in app.texts(".explorer-label"), "the Documents listing")
    app.click(".explorer-name", "Statements")
    app.wait(lambda: sorted(app.texts(".explorer-label")) == sorted(LONG), "the Statements listing")
    for name in LONG:
        app.js("[...document.querySelectorAll('.explorer-row')].find(r => r.querySelector('.explorer-label').textContent === arguments[0])"
               ".querySelector('label.checkbox').click()", name)
    app.wait_text(".explorer-footer", "2 selected")
    app.click(".explorer-footer .btn-clean", "Clean Selected")
    app.wait_css(".clean-confirm-modal")
    want = [app.home.path(f"Documents/Statements/{n}") for n in LONG]
    shown = app.js("""
        const dialog = document.querySelector('.clean-confirm-modal').getBoundingClientRect();
        return [...document.querySelectorAll('.clean-confirm-modal .explorer-confirm-path')].map(p => {
          // Every line of the path's text lies inside the dialog, and nothing of it is clipped.
          const r = document.createRange(); r.selectNodeContents(p);
          const lines = [...r.getClientRects()];
          const inside = lines.every(l => l.left >= dialog.left && l.right <= dialog.right && l.bottom <= dialog.bottom);
          const label = p.closest('.clean-confirm-row-label');
          return {text: p.textContent, lines: lines.length, inside, clipped: label.scrollWidth > label.clientWidth};
        });""")
    expect(sorted(s["text"] for s in shown) == sorted(want), f"the review lists {[s['text'] for s in shown]}")
    expect(all(s["inside"] and not s["clipped"] and s["lines"] > 1 for s in shown), f"each path whole and wrapped: {shown}")
    screenshot(app, "true-figures-explore-review-light")
    app.click(".clean-confirm-modal .btn-done", "Cancel")
    app.wait_gone(".clean-confirm-modal")


def test_history_shows_the_stored_order(app):
    """the name with direction controls, moved to the Trash from Explore Disk, reads as stored in the history"""
    app.click(".explorer-up")
    app.wait(lambda: "Statements" in app.texts(".explorer-label"), "the Documents listing")
    if app.js("return !!document.querySelector('.explorer-footer')"):
        app.click(".explorer-footer .btn-secondary", "Clear")
    app.js("[...document.querySelectorAll('.explorer-row')].find(r => r.querySelector('.explorer-label').textContent === arguments[0])"
           ".querySelector('label.checkbox').click()", EVIL_DRAWN)
    app.click(".explorer-footer .btn-clean", "Clean Selected")
    app.wait_css(".clean-confirm-modal")
    expect(app.texts(".clean-confirm-modal .explorer-confirm-path") == [app.home.path(f"Documents/{EVIL_DRAWN}")],
           f"the review: {app.texts('.clean-confirm-modal .explorer-confirm-path')}")
    confirm(app)
    wait_success(app)
    expect(EVIL in app.home.trash_names(), f"the file went to the Trash: {app.home.trash_names()}")
    app.click(".nav-item", "Settings")
    app.wait_css(".history-item")
    app.js("document.querySelectorAll('details').forEach(d => d.open = true)")
    paths = app.texts(".history-path")
    expect(app.home.path(f"Documents/{EVIL_DRAWN}") in paths, f"the history lists {paths}")
    app.js("const p = [...document.querySelectorAll('.history-path')].find(e => e.querySelector('.format-mark'));"
           " p.scrollIntoView({block: 'center'})")
    screenshot(app, "true-figures-history-light")


def test_opaque_surfaces_in_both_looks(app):
    """the error notice over the results footer and the review hide what lies beneath, in both looks"""
    for theme in ("light", "dark"):
        app.click(".nav-item", "Settings")
        app.click(".theme-btn", theme.capitalize())
        app.wait(lambda: app.js("return document.documentElement.getAttribute('data-theme')") == theme, f"the {theme} look")
        show_results(app, app.results, "duplicates", sub_paths(app.results, "duplicates"))
        app.click(".results-footer .btn-clean")
        app.wait_css(".app-notice.error")
        fill = app.js("return getComputedStyle(document.querySelector('.app-notice')).backgroundColor")
        expect(fill.startswith("rgb("), f"the notice's fill is opaque: {fill}")
        screenshot(app, f"true-figures-notice-{theme}")
        app.click(".app-notice")
        show_results(app, app.results, "system", [])
        open_review_any(app)
        fill = app.js("return getComputedStyle(document.querySelector('.clean-confirm-modal')).backgroundColor")
        expect(fill.startswith("rgb("), f"the dialog's fill is opaque: {fill}")
        screenshot(app, f"true-figures-review-{theme}")
        app.click(".clean-confirm-modal .btn-done", "Cancel")
        # The tour's card, at the step that lies beside the meter and over the page.
        # It opens by itself only on a first start, which writes the default settings: the look is set again.
        app.seed(local={"tolvaTourSeen": None, "tolvaSettings": None})
        tour_step = "const p = document.querySelector('.tour-progress'); return p && p.textContent"
        app.wait(lambda: app.js(tour_step) == "1 of 9", "the tour")
        app.js("document.documentElement.setAttribute('data-theme', arguments[0])", theme)
        for step in ("2 of 9", "3 of 9"):
            app.wd.send_keys(app.js("return document.activeElement"), RIGHT)
            app.wait(lambda: app.js(tour_step) == step, f"the tour at {step}")
        fill = app.js("return getComputedStyle(document.querySelector('.tour-card')).backgroundColor")
        expect(fill.startswith("rgb("), f"the tour card's fill is opaque: {fill}")
        screenshot(app, f"true-figures-tour-{theme}")
        app.wd.send_keys(app.js("return document.activeElement"), ESCAPE)
        app.wait_gone(".tour-card")


def open_review_any(app):
    """The review of one ticked cache, for a look at the dialog over the results."""
    app.js("document.querySelector('.sub-item-row input[type=checkbox]').click()")
    open_review(app)
