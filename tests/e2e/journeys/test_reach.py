"""What the page lets a user reach and read, at 1280 × 900 and at 800 × 480,
in both looks: a review of many picks with long names reaches each one
inside its list while its Total and buttons stay in view; keyboard focus is
drawn on the review's and the footer's buttons; the error notice covers no
control; a name or path cut with an ellipsis keeps its whole text as a
tooltip; the dashboard names the Trash apart from the caches; rows of a
review and cards of the dashboard that hold one folder twice say why they
add up to more than their total."""

import re

from cleaning import format_bytes, open_review, scan, screenshot, show_results, sub_paths
from harness import KiB, Fixture, expect, parts

TAB = "\ue004"
SIZES = [(1280, 900), (800, 480)]
PICTURES = [f"{i:02d}-" + "summer-holiday-at-the-lake-with-the-whole-family-" * 3 + f"{i:02d}.jpg" for i in range(12)]


def pictures(h):
    # Sizes of their own, so that no two read as duplicates.
    for i, name in enumerate(PICTURES):
        h.file(f"Pictures/{name}", (40 + i) * KiB)


def more_caches(h):
    """A cache of each safe category the standard home lacks: five rows in the review."""
    h.file("Library/Caches/pip/http/0/1a2b", 1 * 1024 * KiB + 36 * KiB)
    h.file("Library/Application Support/Google/Chrome/Default/Code Cache/js/index", 2 * 1024 * KiB + 44 * KiB)


FIXTURE = Fixture(contents=parts.STANDARD + [pictures, more_caches])


def set_size(app, width, height):
    app.wd.request("POST", app.wd.s("/window/rect"), {"width": width, "height": height})
    app.wait(lambda: app.js("return [innerWidth, innerHeight]") == [width, height], f"a window of {width} × {height}")


def set_theme(app, theme):
    app.click(".nav-item", "Settings")
    app.click(".theme-btn", theme.capitalize())
    app.wait(lambda: app.js("return document.documentElement.getAttribute('data-theme')") == theme, f"the {theme} look")


def press(app, key):
    """One key pressed and released, as the keyboard sends it to whatever has the focus."""
    app.wd.request("POST", app.wd.s("/actions"), {"actions": [
        {"type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})


# Whether an element is drawn whole inside the window and inside every box
# around it that clips, and is the element the pointer would reach at its middle.
SHOWN = """
const el = arguments[0];
const r = el.getBoundingClientRect();
if (r.width === 0 || r.height === 0) return 'not drawn';
if (r.top < 0 || r.left < 0 || r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5) return 'outside the window';
for (let a = el.parentElement; a; a = a.parentElement) {
  const s = getComputedStyle(a);
  if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
  const c = a.getBoundingClientRect();
  if (r.top < c.top - 0.5 || r.bottom > c.bottom + 0.5 || r.left < c.left - 0.5 || r.right > c.right + 0.5)
    return 'cut by ' + a.className;
}
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return hit && (hit === el || el.contains(hit)) ? true : 'covered by ' + (hit ? hit.className : 'nothing');
"""


def shown(app, element):
    return app.js(SHOWN, element)


def reach_every_row(app, sel):
    """Scrolls each element of `sel` in the open dialog into view inside its list and reads it; the
    dialog's Total and buttons must stay in view meanwhile. Returns the texts read."""
    read = []
    count = app.js("return document.querySelectorAll(arguments[0]).length", sel)
    expect(count > 0, f"the review lists {sel}")
    for i in range(count):
        row = app.js("const e = document.querySelectorAll(arguments[0])[arguments[1]];"
                     " e.scrollIntoView({block: 'nearest'}); return e;", sel, i)
        where = app.wait(lambda: shown(app, row) is True and row, f"row {i + 1} of {count} in view ({shown(app, row)})")
        read.append(app.js("return arguments[0].textContent", where))
        for fixed in (".clean-confirm-row.total", ".clean-confirm-actions .btn-done", ".clean-confirm-actions .btn-clean"):
            el = app.js("return document.querySelector('.clean-confirm-modal ' + arguments[0])", fixed)
            state = shown(app, el)
            expect(state is True, f"{fixed} stays in view beside row {i + 1} of {count}: {state}")
    return read


def test_the_dashboard_names_the_trash(app):
    """after a scan the hero line gives the caches and the Trash each their share of what is safe to clean"""
    results = scan(app)
    app.results = results
    app.seed(session={"scanResults": results, "activeTab": "dashboard"})
    title = app.wait_css(".scan-hero-title")
    title = app.js("return arguments[0].textContent", title)
    sub = app.texts(".scan-hero-sub")[0]
    trash = format_bytes(results["trash"]["size"])
    m = re.match(r"^(.+) of caches your apps and tools rebuild on their own, across (\d+) categor(y|ies), and (.+) of files in the"
                 r" Trash, which are deleted permanently\.", sub)
    expect(m and m.group(4) == trash, f"the hero line names the Trash's {trash} apart: {sub!r}")
    expect(not sub.startswith("Caches"), f"the Trash is not called caches: {sub!r}")
    # Homebrew's cache is a card of its own and a part of User Caches: the cards add up to more.
    note = app.texts(".scan-hero-note")
    expect(note == ["Some of the findings below lie inside others, so this figure counts those bytes once."],
           f"the hero says why its cards add up to more: {note}")
    app.dashboard = (title, sub)
    screenshot(app, "reach-dashboard-light")


def pick_every_picture(app):
    """Explore Disk on ~/Pictures with each of its files picked."""
    app.click(".nav-item", "Explore Disk")
    app.wait(lambda: "Pictures" in app.texts(".explorer-label"), "the home folder's rows")
    app.click(".explorer-name", "Pictures")
    app.wait(lambda: sorted(app.texts(".explorer-label")) == sorted(PICTURES), "the Pictures listing")
    app.js("document.querySelectorAll('.explorer-row label.checkbox').forEach(l => l.click())")
    app.wait_text(".explorer-footer", f"{len(PICTURES)} selected")


def test_an_explore_review_reaches_every_pick(app):
    """twelve picks with long names are each reached and read inside the Explore Disk review, its Total and buttons in view"""
    pick_every_picture(app)
    want = sorted(app.home.path(f"Pictures/{n}") for n in PICTURES)
    for width, height in SIZES:
        set_size(app, width, height)
        app.click(".explorer-footer .btn-clean", "Clean Selected")
        app.wait_css(".clean-confirm-modal .explorer-confirm-path")
        read = reach_every_row(app, ".clean-confirm-modal .explorer-confirm-path")
        expect(sorted(read) == want, f"at {width} × {height} the review reads {len(read)} paths: {read}")
        scrolls = app.js("const l = document.querySelector('.clean-confirm-modal .clean-confirm-list');"
                         " return l.scrollHeight > l.clientHeight")
        expect(scrolls or width == 1280, f"at {width} × {height} the list scrolls inside the dialog")
        screenshot(app, f"reach-explore-review-{width}x{height}-light")
        app.click(".clean-confirm-modal .btn-done", "Cancel")
        app.wait_gone(".clean-confirm-modal")


def test_a_results_review_reaches_every_row(app):
    """at 800 × 480 the review of the results reaches each category row, its Total and buttons in view"""
    keys = ("systemJunk", "developerJunk", "aiJunk", "appJunk", "trash")
    paths = [p for k in keys for p in sub_paths(app.results, k)]
    show_results(app, app.results, "system", paths)
    for width, height in SIZES:
        set_size(app, width, height)
        open_review(app)
        read = reach_every_row(app, ".clean-confirm-modal .clean-confirm-row:not(.total)")
        expect(len(read) == 5 and any(r.startswith("Trash") for r in read), f"the review's rows: {read}")
        screenshot(app, f"reach-results-review-{width}x{height}-light")
        app.click(".clean-confirm-modal .btn-done", "Cancel")
        app.wait_gone(".clean-confirm-modal")


def test_rows_inside_others_say_why(app):
    """a review whose rows hold one folder twice says why they add up to more than the Total"""
    paths = [p for k in ("systemJunk", "developerJunk") for p in sub_paths(app.results, k)]
    show_results(app, app.results, "system", paths)
    open_review(app)
    note = app.texts(".clean-confirm-modal .clean-confirm-overlap")
    expect(note == ["Some of these lie inside others, so the Total counts those bytes once."], f"the note: {note}")
    expect(shown(app, app.js("return document.querySelector('.clean-confirm-overlap')")) is True, "the note is in view")
    app.click(".clean-confirm-modal .btn-done", "Cancel")
    app.wait_gone(".clean-confirm-modal")


FOCUS_STYLE = """
const e = document.activeElement;
const s = getComputedStyle(e);
const probe = document.createElement('span');
probe.style.color = 'var(--accent)';
document.body.appendChild(probe);
const accent = getComputedStyle(probe).color;
probe.remove();
return {cls: e.className, text: e.textContent.trim(), style: s.outlineStyle, width: s.outlineWidth,
        colour: s.outlineColor, accent, visible: e.matches(':focus-visible')};
"""


def settled_focus(app):
    """The focused element's drawn focus once its transitions (a button's colours, its ring) have run."""
    app.wait(lambda: app.js("return document.activeElement.getAnimations().length === 0"), "the focus ring's transition to end")
    return app.js(FOCUS_STYLE)


# Whether the focus is on a control of `scope` that Tab has not reached yet since
# the walk began (a dialog holds the focus: its Tab comes round to its first control).
NEW_STOP = """
const el = document.activeElement;
const seen = window.__tabbed || (window.__tabbed = new Set());
if (!el.closest(arguments[0]) || seen.has(el)) return false;
seen.add(el);
return true;
"""


def tab_through(app, scope):
    """Presses Tab while the focus goes on to new controls inside `scope`; returns each stop's drawn focus."""
    app.js("window.__tabbed = new Set([document.activeElement])")
    stops = []
    for _ in range(12):
        press(app, TAB)
        if not app.js(NEW_STOP, scope):
            break
        stops.append(settled_focus(app))
    return stops


def expect_drawn(stops, where):
    expect(stops, f"Tab reaches a control of {where}")
    for s in stops:
        expect(s["visible"] and s["style"] == "solid" and s["width"] == "2px" and s["colour"] == s["accent"],
               f"{where}: focus on {s['cls']} {s['text'][:30]!r} is drawn as a 2px accent ring: {s}")


def tab_to_clean(app, scope, shot):
    """From the focus where it is, Tab runs through `scope` to its Back or Cancel, then its Clean, each drawn
    focused; the screenshot shows Clean focused from the keyboard, the moment Enter would clean."""
    stops = tab_through(app, scope)
    expect_drawn(stops, shot)
    back, clean = f"{scope} .btn-done", f"{scope} .btn-clean"
    want = [app.texts(back)[0], app.texts(clean)[0]]
    expect([s["text"] for s in stops][-2:] == want, f"{shot}: Tab reaches {want}: {stops}")
    app.js("document.querySelector(arguments[0]).focus()", back)
    press(app, TAB)
    expect("btn-clean" in settled_focus(app)["cls"], f"{shot}: Tab from {want[0]} reaches Clean")
    screenshot(app, shot)


def test_focus_is_drawn_in_the_review_and_the_footer(app):
    """Tab through a review and the results footer draws the focus on each button, in both looks"""
    paths = sub_paths(app.results, "systemJunk")
    for theme in ("light", "dark"):
        set_theme(app, theme)
        set_size(app, 1280, 900)
        show_results(app, app.results, "system", paths)
        open_review(app)
        # From the close button, the first control, through the list to Cancel and Clean.
        app.js("document.querySelector('.clean-confirm-modal .modal-close').focus()")
        tab_to_clean(app, ".clean-confirm-modal", f"reach-focus-review-{theme}")
        app.click(".clean-confirm-modal .btn-done", "Cancel")
        app.wait_gone(".clean-confirm-modal")
        # The footer: from the list's last control, Tab goes on to Back and Clean.
        app.js("const all = document.querySelectorAll('.item-list-container button, .item-list-container input');"
               " all[all.length - 1].focus()")
        tab_to_clean(app, ".results-footer", f"reach-focus-footer-{theme}")


def test_the_notice_covers_no_control(app):
    """the error notice after a Clean with both copies of a duplicate ticked leaves every control visible and reachable"""
    for width, height in SIZES:
        set_size(app, width, height)
        show_results(app, app.results, "duplicates", sub_paths(app.results, "duplicates"))
        app.click(".results-footer .btn-clean")
        notice = app.wait_css(".app-notice.error")
        covered = app.js("""
            const n = arguments[0].getBoundingClientRect();
            return [...document.querySelectorAll('button, input, a[href], summary, [tabindex]:not([tabindex="-1"])')]
              .filter(e => e.closest('.app-notice') === null)
              .filter(e => {
                // What of the control shows: its box inside every box around it that clips
                // (a control scrolled out of its list shows nowhere).
                let r = e.getBoundingClientRect();
                let [top, bottom, left, right] = [r.top, r.bottom, r.left, r.right];
                for (let a = e.parentElement; a; a = a.parentElement) {
                  const s = getComputedStyle(a);
                  if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
                  const c = a.getBoundingClientRect();
                  [top, bottom, left, right] = [Math.max(top, c.top), Math.min(bottom, c.bottom), Math.max(left, c.left), Math.min(right, c.right)];
                }
                return right > left && bottom > top && right > n.left && left < n.right && bottom > n.top && top < n.bottom; })
              .map(e => e.className + ' ' + e.textContent.trim().slice(0, 30));""", notice)
        expect(covered == [], f"at {width} × {height} the notice covers {covered}")
        for button in (".results-footer .btn-done", ".results-footer .btn-clean"):
            state = shown(app, app.js("return document.querySelector(arguments[0])", button))
            expect(state is True, f"at {width} × {height} {button} is in view beside the notice: {state}")
        whole = app.js("const n = arguments[0]; return n.scrollHeight <= n.clientHeight + 1", notice)
        expect(whole and shown(app, notice) is True, f"at {width} × {height} the notice is shown whole: {shown(app, notice)}")
        screenshot(app, f"reach-notice-{width}x{height}-dark")
        app.click(".app-notice")
        app.wait_gone(".app-notice")


def test_cut_text_keeps_its_whole_text(app):
    """every name or path the window cuts with an ellipsis has its whole text as a tooltip, at 800 × 480"""
    set_size(app, 800, 480)
    bare = []
    for category in ("system", "largeFiles", "duplicates", "projects"):
        show_results(app, app.results, category, [])
        bare += app.js("""
            const out = [];
            for (const e of document.querySelectorAll('.panel-content *')) {
              const s = getComputedStyle(e);
              if (s.textOverflow !== 'ellipsis' || e.scrollWidth <= e.clientWidth) continue;
              const text = e.textContent.trim();
              let t = e;
              while (t && !(t.title && t.title.replace(/<(U\\+[0-9A-F]{4,6})>/g, '$1').includes(text))) t = t.parentElement;
              if (!t) out.push(e.className + ': ' + text.slice(0, 60));
            }
            return out;""")
    expect(bare == [], f"cut without a tooltip: {bare}")
    cut = app.js("return [...document.querySelectorAll('.panel-content *')].filter(e =>"
                 " getComputedStyle(e).textOverflow === 'ellipsis' && e.scrollWidth > e.clientWidth).length")
    expect(cut > 0, "the window cuts some text at 800 × 480")
    screenshot(app, "reach-cut-800x480-dark")


def test_dark_screenshots(app):
    """the dashboard and the Explore Disk review in the dark look"""
    set_size(app, 800, 480)
    app.seed(session={"scanResults": app.results, "activeTab": "dashboard"})
    app.wait_css(".scan-hero-sub")
    expect(app.texts(".scan-hero-sub")[0] == app.dashboard[1], "the hero line reads the same in the dark look")
    screenshot(app, "reach-dashboard-dark")
    pick_every_picture(app)
    app.click(".explorer-footer .btn-clean", "Clean Selected")
    app.wait_css(".clean-confirm-modal .explorer-confirm-path")
    screenshot(app, "reach-explore-review-800x480-dark")
    app.click(".clean-confirm-modal .btn-done", "Cancel")
