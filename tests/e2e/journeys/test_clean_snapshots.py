"""A clean of local snapshots only (fake tmutil and osascript): no file is
touched, the cleaning screen waits on the administrator prompt, the user's
cancel comes back as the reason on the summary, and the history gets an
entry without items. Run twice, in the light and the dark look."""

import os

from cleaning import confirm, history, open_review, review_rows, scan, screenshot, selected, show_results, \
    wait_success
from harness import Fixture, expect, parts

NEW, OLD = "2026-11-30-101500", "2026-11-29-091200"
TMUTIL = f"""case "$1" in
listlocalsnapshots) echo "Snapshots for disk /:"
  echo "com.apple.TimeMachine.{NEW}.local"; echo "com.apple.TimeMachine.{OLD}.local" ;;
deletelocalsnapshots) echo "Failed to delete local snapshot" >&2; exit 1 ;;
esac
exit 0
"""
FIXTURE = Fixture(contents=[parts.downloads])


def admin_prompt(wait):
    """osascript: the purgeable query fails at once; the administrator request
    waits at the journey's gate, then reports the user's cancel."""
    return '[ "$1" = "-e" ] || exit 1\n' + wait + 'echo "0:0: execution error: User canceled. (-128)" >&2; exit 1\n'


def clean_one(app, snap, theme):
    wait, release = app.gate(f"osascript-{snap}")
    app.set_tool("osascript", admin_prompt(wait))
    show_results(app, app.results, "snapshots", [f"snapshot://{snap}"])
    open_review(app)
    rows = review_rows(app)
    expect(rows == ["Local Snapshots1 snapshot", "Total1 snapshot"], f"review rows: {rows}")
    expect(app.texts(".clean-confirm-actions .btn-clean") == ["Clean 1 Snapshot"], "the Clean button's label")
    expect(not app.texts(".clean-confirm-modes li"), f"mode lines: {app.texts('.clean-confirm-modes li')}")
    confirm(app)
    app.wait_text(".cleaning-sub", "Waiting for administrator approval to remove snapshots...")
    expect(not app.texts(".cleaning-layout .scanning-path") and not app.texts(".scan-progress-meta"),
           "a path or count line for a clean of snapshots only")
    screenshot(app, f"clean-cleaning-{theme}")
    release()
    wait_success(app)


def test_snapshot_clean_cancelled_at_the_prompt(app):
    """tmutil fails, the administrator request is cancelled; the summary says so and the snapshot stays ticked"""
    app.set_tool("tmutil", TMUTIL)
    app.results = scan(app, scanSnapshots=True)
    expect([s["id"] for s in app.results["snapshots"]["items"]] == [NEW, OLD], f"snapshots: {app.results['snapshots']}")
    before = sorted(os.listdir(app.home.path("Downloads")))
    clean_one(app, NEW, "light")
    expect(("tmutil", ["deletelocalsnapshots", NEW]) in app.tool_calls("tmutil"), f"{app.tool_calls('tmutil')}")
    script = f'do shell script "tmutil deletelocalsnapshots {NEW}" with administrator privileges'
    expect(("osascript", ["-e", script]) in app.tool_calls("osascript"), f"{app.tool_calls('osascript')}")
    expect("clean_files" not in app.calls(), "clean_files was called for snapshots only")
    expect(app.texts(".success-size") == ["0 B"] and app.texts(".success-title") == ["freed on your computer"],
           f"summary: {app.texts('.success-size')} {app.texts('.success-title')}")
    left = app.texts(".cleanup-error-list li")
    expect(left == [f"{NEW} Deletion cancelled (admin password not provided)"], f"left in place: {left}")
    expect(selected(app) == [f"snapshot://{NEW}"], f"ticks: {selected(app)}")
    entry = history(app)[0]
    expect(entry["items"] == [] and entry["failed"] == 1 and entry["freedBytes"] == 0, f"history entry: {entry}")
    expect(sorted(os.listdir(app.home.path("Downloads"))) == before, "a file was touched")
    screenshot(app, "clean-success-snapshots-light")


def test_second_clean_in_the_dark_look(app):
    """the same road in the dark look adds a second history entry, newest first"""
    app.seed(local={"tolvaTheme": "dark"})
    clean_one(app, OLD, "dark")
    entries = history(app)
    expect(len(entries) == 2 and entries[0]["at"] >= entries[1]["at"], f"history: {entries}")
    left = app.texts(".cleanup-error-list li")
    expect(left == [f"{OLD} Deletion cancelled (admin password not provided)"], f"left in place: {left}")
