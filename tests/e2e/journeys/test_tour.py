"""The first-run tour in the real window: it opens by itself on a first
start at step 1 of 9, moves with the keys, points at its anchors, and its
last step starts the first scan."""

from harness import Fixture, expect

FIXTURE = Fixture(local=None)

RIGHT = "\ue014"
LEFT = "\ue012"


def progress(app):
    return app.js("const p = document.querySelector('.tour-progress'); return p && p.textContent")


def press(app, key):
    app.wd.send_keys(app.js("return document.activeElement"), key)


def test_tour_opens_on_first_start(app):
    """a first start opens the tour at "1 of 9" with the primary button focused"""
    app.wait(lambda: progress(app) == "1 of 9", "the tour at step 1")
    expect(app.texts(".tour-title") == ["Welcome to Tolva"], f"title {app.texts('.tour-title')}")
    focused = app.js("return document.activeElement.textContent")
    expect(focused == "Show me around", f"the focus is on {focused!r}")
    expect(app.js("return !!document.querySelector('.tour-backdrop-dim') && !document.querySelector('.tour-spotlight')"),
           "the first step is centred over a dimmed window")


def test_keys_move_and_spotlight_follows(app):
    """the arrow keys move through the steps; the spotlight surrounds each step's anchor"""
    press(app, LEFT)
    expect(progress(app) == "1 of 9", "Left on the first step stays")
    press(app, RIGHT)
    press(app, RIGHT)
    app.wait(lambda: progress(app) == "3 of 9", "step 3")
    # The spotlight glides to its place (a 0.3 s transition).
    around = """const s = document.querySelector('.tour-spotlight').getBoundingClientRect();
                const a = document.querySelector('[data-tour=storage]').getBoundingClientRect();
                return [s.left - a.left, s.top - a.top, s.width - a.width, s.height - a.height].map(Math.round);"""
    app.wait(lambda: app.js(around) == [-6, -6, 12, 12], "the spotlight 6 px around the meter")
    card = app.js("const c = document.querySelector('.tour-card').getBoundingClientRect();"
                  "return [c.left, c.right, window.innerWidth]")
    expect(card[0] >= 12 and card[1] <= card[2] - 12, f"the card stays 12 px inside the window: {card}")
    app.screenshot("tour-storage-step")
    press(app, LEFT)
    app.wait(lambda: progress(app) == "2 of 9", "back to step 2")


def test_last_step_starts_the_first_scan(app):
    """"Start my first scan" on the last step closes the tour and starts a scan"""
    app.home.retime()
    for _ in range(7):
        press(app, RIGHT)
    app.wait(lambda: progress(app) == "9 of 9", "the last step")
    expect(app.js("return document.querySelector('[data-primary]').textContent") == "Start my first scan",
           "the finish button's text")
    # The card glides to its place (a 0.3 s transition): a click while it
    # moves can land on the backdrop it just left.
    settled = """const c = document.querySelector('.tour-card');
                 const r = c.getBoundingClientRect();
                 return c.style.left !== '' && Math.round(r.left) === Math.round(parseFloat(c.style.left))
                        && Math.round(r.top) === Math.round(parseFloat(c.style.top));"""
    app.wait(lambda: app.js(settled), "the card at its place")
    app.click("[data-primary]", "Start my first scan")
    app.wait(lambda: app.js("return !document.querySelector('.tour-root')"), "the tour to close")
    app.wait(lambda: "start_scan" in app.calls(), "the scan call")
    expect(app.local().get("tolvaTourSeen") == "1", "the tour is remembered")
    app.wait(lambda: app.texts(".scan-hero-title") and app.texts(".scan-hero-title")[0].endswith("safe to clean"),
             "the after-scan dashboard", timeout=120)
