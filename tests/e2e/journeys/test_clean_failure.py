"""A clean with "Ignore System Write Failures" off that meets a file it
cannot move (made immutable): it stops there, the summary lists the file
and the stop notice, and the file and the one after it stay on disk,
listed and ticked."""

import json
import subprocess

from cleaning import confirm, expect_listed, open_review, scan, screenshot, selected, show_results, stored_results, \
    wait_success
from harness import QUIET, Fixture, expect, parts

FIXTURE = Fixture(contents=[parts.downloads, parts.large_old],
                  local={**QUIET, "tolvaSettings": json.dumps({"ignoreSystemWriteFailures": False})})
MOVIE = "Documents/Footage/holiday.mov"
INVOICE = "Downloads/old-invoice.pdf"
STUCK = "Downloads/setup-2023.pkg"
AFTER = "Downloads/ancient.zip"


def chattr(flag, path):
    subprocess.run(["chattr", flag, path], check=True)


def test_clean_stops_at_the_failure(app):
    """the clean moves what comes before the immutable file and touches nothing after it"""
    h = app.home
    results = scan(app)
    app.ticked = [h.path(p) for p in (MOVIE, INVOICE, STUCK, AFTER)]
    show_results(app, results, "downloads", app.ticked)
    chattr("+i", h.path(STUCK))
    try:
        open_review(app)
        confirm(app)
        wait_success(app)
        h.expect_gone(MOVIE, INVOICE)
        h.expect_present(STUCK, AFTER)
        expect(h.trash_names() == ["holiday.mov", "old-invoice.pdf"], f"the Trash holds {h.trash_names()}")
    finally:
        chattr("-i", h.path(STUCK))


def test_summary_lists_the_failure_and_the_stop(app):
    """the summary lists the file with its reason, then the stop notice without a name"""
    head = app.texts(".cleanup-warning-body > div")
    expect(head == ["2 items were left in place:"], f"heading: {head}")
    names = app.texts(".cleanup-error-list .cleanup-error-path")
    expect(names == ["setup-2023.pkg"], f"names: {names}")
    errors = app.texts(".cleanup-error-list .cleanup-error-text")
    expect(len(errors) == 2 and errors[1] == (
        "Stopped after the first failure, so 1 remaining item was not touched. Turn on "
        "\"Ignore System Write Failures\" in Settings to skip failures and keep going."), f"errors: {errors}")
    screenshot(app, "clean-failure-light")


def test_untouched_stay_listed_and_ticked(app):
    """the failed and the untouched files stay in the results and stay ticked; the moved ones go"""
    h = app.home
    expect(sorted(selected(app)) == sorted([h.path(AFTER), h.path(STUCK)]), f"ticks: {selected(app)}")
    expect_listed(stored_results(app), "downloadsClutter", [h.path(STUCK), h.path(AFTER)])
    app.click(".sidebar .nav-item", "Find what is hogging")
    app.wait_css(".list-item-card")
    rows = app.texts(".list-item-card .list-item-title")
    expect(not any("holiday.mov" in r for r in rows), f"rows still list the moved movie: {rows}")
    footer = app.texts(".results-footer .selected-size-value")
    expect(footer == ["4.2 MB"], f"the footer shows {footer}")
