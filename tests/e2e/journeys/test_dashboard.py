"""The dashboard and the scan flow in the real window: the before-scan face,
a scan with its advancing steps, the after-scan face with its cards and the
stored results and preselection, Cancel, a second Start Scan right after a
Cancel, and a goal asking for a scan before any scan."""

import json
import re

from harness import Fixture, expect, parts

KIB = 1024


def toolchains(h):
    """A toolchains folder: the scan asks rustup about it, and the fake rustup
    is where a journey holds the scan (it answers nothing, so nothing is found)."""
    h.dir(".rustup/toolchains")


# A 500 GB disk (488,281,250 KiB) with 312.5 GB used, to the nearest KiB above.
FIXTURE = Fixture(contents=parts.STANDARD + [toolchains], df=(488281250, 183105468))

# The step at which a held scan waits: the toolchains step asks rustup (the
# program gives it a minute), and the statuses go out in order, so the page
# has been told every step before it.
HELD_AT = "Step 16 of 23"

# Records each text the scanning screen shows, so that a fast scan's steps can be read afterwards.
WATCH = """
window.__seen = [];
const note = () => {
  const m = document.querySelector('.scan-progress-meta');
  const t = m && m.textContent;
  if (t && window.__seen[window.__seen.length - 1] !== t) window.__seen.push(t);
};
new MutationObserver(note).observe(document.body, {subtree: true, childList: true, characterData: true});
"""


# Each segment of the meter drawn at its full width (they grow over 0.45 s).
SETTLED = """
const track = document.querySelector('.header-storage-track').getBoundingClientRect().width;
return [...document.querySelectorAll('.header-storage-segment')].every(s =>
  Math.abs(s.getBoundingClientRect().width - Math.max(2, track * parseFloat(s.style.width) / 100)) < 4);
"""


def header(app):
    return app.js("return document.querySelector('.panel-title h1').textContent")


def face(app):
    """The header, the hero's first title and whether the scanning screen
    shows, read at one moment (a scan may end between two reads)."""
    return app.js("const t = document.querySelector('.scan-hero-title');"
                  " return [document.querySelector('.panel-title h1').textContent, t ? t.textContent : null,"
                  " !!document.querySelector('.scanning-layout')]")


def after_scan(app):
    head, hero, scanning = face(app)
    return head == "Dashboard" and not scanning and hero is not None and hero.endswith("safe to clean")


def labels(app):
    return app.texts(".header-storage-labels span")


def cards(app):
    return app.texts(".card-widget .widget-title")


def stored(app):
    s = app.session()
    results = json.loads(s["scanResults"]) if "scanResults" in s else None
    return results, set(json.loads(s.get("selectedPaths", "[]")))


def preselection(results):
    """Every sub-item of a free item, in every block, and the confirmed App Leftovers."""
    out = set()
    for block in results.values():
        for item in block.get("items", []):
            if item.get("reclaim") == "free":
                out |= {s["path"] for s in item.get("subItems", [])}
    for item in results["appLeftovers"]["items"]:
        out |= {s["path"] for s in item["subItems"] if s.get("confidence") == "confirmed"}
    return out


def theme_shots(app, name):
    for value in ("light", "dark"):
        app.seed(local={"tolvaTheme": value})
        app.wait(lambda: app.js("return document.documentElement.getAttribute('data-theme')") == value, value)
        app.wait_css(".scan-hero")
        app.wait(lambda: app.js(SETTLED), "the meter's segments to finish growing")
        app.screenshot(f"{name}-{value}")


def test_before_scan(app):
    """before a scan: the disk in the meter, the invitation, 18 cards reading Ready"""
    app.wait(lambda: labels(app) == ["187.5 GB free", "63% of 500 GB"], f"the meter's labels (they read {labels(app)})")
    expect(app.texts(".scan-hero-title") == ["Reclaim your disk space"], f"hero: {app.texts('.scan-hero-title')}")
    expect(app.texts(".scan-hero-actions button") == ["Start Scan"], f"buttons: {app.texts('.scan-hero-actions button')}")
    expect(len(cards(app)) == 18 and set(app.texts(".widget-size")) == {"Ready"}, f"cards: {cards(app)}")
    widths = app.js("return [...document.querySelectorAll('.header-storage-segment')].map(s => parseFloat(s.style.width))")
    expect([round(w, 3) for w in widths] == [62.5, 37.5], f"segment widths {widths}")
    expect(not app.texts(".header-purgeable"), "no purgeable line without a figure")
    theme_shots(app, "dashboard-before")


def test_scan_to_after_scan_dashboard(app):
    """Start Scan: the scanning screen with advancing steps, then the after-scan dashboard and the stored results"""
    app.js(WATCH)
    release = start_held_scan(app, ".scan-hero-actions .btn-scan-main", "Start Scan")
    app.wait_text(".scan-progress-meta", HELD_AT)
    release()
    app.wait(lambda: after_scan(app), "the after-scan dashboard", timeout=120)
    seen = app.js("return window.__seen")
    steps = [int(t.split()[1]) for t in seen if t.startswith("Step ")]
    # Two looks may find the same step (the bytes go on); none may find an earlier one.
    expect(steps[:1] == [1] and 16 in steps and steps == sorted(steps)
           and all(re.fullmatch(r"Step \d+ of 23 · .+ checked", t) for t in seen),
           f"the step counter only advances: {seen}")
    # Stored in the same commit as the screen: a reload now restores it.
    results, selected = stored(app)
    expect(results is not None and len(results) == 25, "the results are stored in the session")
    expect(selected == preselection(results) and selected, f"the stored selection is the preselection ({len(selected)} paths)")
    shown = cards(app)
    for label in ("System", "Developer & IDEs", "Trash", "Idle Projects", "Stale Downloads", "Git Dead Refs",
                  "Large & Old Files", "Duplicate Files"):
        expect(label in shown, f"a card for {label} (cards: {shown})")
    expect("Local Snapshots" not in shown, "no snapshot card without snapshot scanning")
    review = app.js("return [...document.querySelectorAll('.card-widget')]"
                    ".filter(c => c.querySelector('.card-review-badge')).map(c => c.querySelector('.widget-title').textContent)")
    expect("Trash" not in review and "Stale Downloads" in review, f"Review badges on {review}")
    expect(labels(app)[0].endswith(" safe to clean") and labels(app)[1] == "187.5 GB free", f"meter: {labels(app)}")
    expect(app.texts(".scan-hero-actions button") == ["Scan Again", "Review & Clean"], "the after-scan buttons")
    app.reload()
    app.wait_css(".scan-hero")
    expect(stored(app) == (results, selected), "a reload keeps the results and the selection")
    expect(app.texts(".scan-hero-title")[0].endswith("safe to clean"), "a reload keeps the after-scan face")
    theme_shots(app, "dashboard-after")


# A fake rustup that waits until the journey lets it go holds the scan open,
# however fast the walk, until the journey has seen what it looks for.
def start_held_scan(app, button, label):
    """Clicks this scan button, the call log started afresh, with the scan
    held at rustup; the function that lets it go."""
    app.home.retime()
    wait, release = app.gate("rustup")
    app.set_tool("rustup", wait + "exit 1\n")
    app.mark_calls()
    app.click(button, label)
    app.wait_css(".scanning-layout")
    return release


def wait_held(app, release):
    """Until the scan is held at rustup: its step shown and its call at the gate."""
    app.wait_text(".scan-progress-meta", HELD_AT)
    app.wait(lambda: release.came() == 1, "the scan's rustup call at the gate")


def wait_for_scan_answers(app, n, what):
    """Until the page has dealt with n start_scan answers since mark_calls:
    a run's last act, once its answer is in, is to let go of its two
    progress subscriptions, so their unlisten calls mark its end."""
    app.wait(lambda: app.replies().count("start_scan") >= n
             and app.calls().count("plugin:event|unlisten") >= 2 * n, what, timeout=60)


def test_cancel(app):
    """Cancel: the before-scan face at once, no notice, and no results later"""
    release = start_held_scan(app, ".scan-hero-actions .btn-done", "Scan Again")
    wait_held(app, release)
    app.click(".scan-cancel", "Cancel")
    app.wait(lambda: header(app) == "Dashboard", "the dashboard after Cancel")
    expect(app.texts(".scan-hero-title") == ["Reclaim your disk space"], f"hero: {app.texts('.scan-hero-title')}")
    calls = app.calls()
    expect("cancel_scan" in calls, f"cancel_scan was not sent: {calls}")
    # The cancel ends the scan's running tools, the held one too; the run
    # then rejects with "cancelled", and nothing of it may show once that
    # answer is back in the page.
    app.wait(lambda: release.ended() == 1, "the held rustup ended by the cancel")
    release(expect_ended=1)
    wait_for_scan_answers(app, 1, "the cancelled run's answer")
    expect(not app.texts(".app-notice"), f"a notice after Cancel: {app.texts('.app-notice')}")
    expect(stored(app)[0] is None and app.texts(".scan-hero-title") == ["Reclaim your disk space"],
           "no results arrived after Cancel")


def test_cancel_then_start_again(app):
    """Cancel, then Start Scan at once: the first run's late answer changes nothing; the second run's result counts"""
    release = start_held_scan(app, ".scan-hero-actions .btn-scan-main", "Start Scan")
    wait_held(app, release)
    app.click(".scan-cancel", "Cancel")
    app.click(".scan-hero-actions .btn-scan-main", "Start Scan")
    app.wait_css(".scanning-layout")
    app.wait(lambda: app.calls().count("start_scan") == 2, "two scan calls")
    # The cancel ended the first run's held rustup; the second run's waits.
    app.wait(lambda: release.ended() == 1, "the first run's rustup ended by the cancel")
    release(expect_ended=1)
    app.wait(lambda: after_scan(app), "the after-scan dashboard of the second run", timeout=120)
    wait_for_scan_answers(app, 2, "the answers of both runs")
    results, selected = stored(app)
    expect(results["systemJunk"]["size"] > 0 and results["largeFiles"]["items"] and results["gitRefs"]["items"],
           "the second run's complete result")
    expect(selected == preselection(results), "its preselection")
    expect(not app.texts(".app-notice"), f"a notice: {app.texts('.app-notice')}")


def test_goal_before_any_scan(app):
    """a goal before any scan: "No scan data yet", then Start Scan opens that goal's results"""
    app.home.retime()
    app.seed(session={"scanResults": None, "selectedPaths": None, "activeTab": "dashboard"})
    app.click(".sidebar .nav-item", "Find what is hogging")
    app.wait_text(".results-empty-state h2", "No scan data yet")
    app.click(".results-empty-state .btn-scan-main", "Start Scan")
    # One look at the header and the screen: the scanning screen, which
    # hides the empty state too, may come between two.
    app.wait(lambda: app.js("return document.querySelector('.panel-title h1').textContent === 'Find what is hogging'"
                            " && !!document.querySelector('.results-layout')"
                            " && !document.querySelector('.scanning-layout, .results-empty-state')"),
             "that goal's results after the scan", timeout=120)
    expect(stored(app)[0] is not None, "the results are stored")
    app.screenshot("goal-results-after-scan")
