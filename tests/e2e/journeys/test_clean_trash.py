"""A clean of own files in "Find what is hogging" (dark look): a large file
and a stale download move to the freedesktop Trash with their .trashinfo
records, the summary says so, and "Empty Trash now" empties the Trash,
records included."""

import os
from urllib.parse import quote

from cleaning import confirm, history, open_review, review_rows, scan, screenshot, show_results, wait_success
from harness import QUIET, Fixture, expect, parts

FIXTURE = Fixture(contents=[parts.downloads, parts.large_old, parts.trash], theme="dark",
                  local={**QUIET, "tolvaTheme": "dark"})
MOVIE = "Documents/Footage/holiday.mov"
SETUP = "Downloads/setup-2023.pkg"
TRASH = ".local/share/Trash"


def test_review_of_own_files(app):
    """the review lists both categories and says the files go to the Trash"""
    h = app.home
    results = scan(app)
    show_results(app, results, "largeFiles", [h.path(MOVIE), h.path(SETUP)])
    open_review(app)
    rows = review_rows(app)
    expect(rows == ["Stale Downloads3.2 MB", "Large & Old Files125.8 MB", "Total129 MB"], f"review rows: {rows}")
    modes = app.texts(".clean-confirm-modes li")
    expect(modes == ["Your own files go to the Trash, so you can still restore them."], f"mode lines: {modes}")
    screenshot(app, "clean-review-dark")


def test_moved_to_the_trash(app):
    """Clean moves both files to the Trash, each with its record; nothing else moves"""
    h = app.home
    confirm(app)
    wait_success(app)
    h.expect_gone(MOVIE, SETUP)
    h.expect_present("Downloads/old-invoice.pdf", "Downloads/ancient.zip", "Documents/Archive/backup-2022.tar")
    expect(h.trash_names() == ["holiday.mov", "old-draft.txt", "setup-2023.pkg"], f"the Trash holds {h.trash_names()}")
    for rel, name in ((MOVIE, "holiday.mov"), (SETUP, "setup-2023.pkg")):
        info = open(h.path(f"{TRASH}/info/{name}.trashinfo")).read()
        expect(info.startswith("[Trash Info]\n") and f"Path={quote(h.path(rel))}\n" in info, f"{name}: {info!r}")
    expect(os.path.getsize(h.path(f"{TRASH}/files/holiday.mov")) == 120 * 1024 * 1024, "the moved file changed")


def test_summary_of_a_trash_only_clean(app):
    """the summary shows the trashed amount "moved to the Trash" and offers to empty it"""
    expect(app.texts(".success-size") == ["129 MB"], f"amount: {app.texts('.success-size')}")
    expect(app.texts(".success-title") == ["moved to the Trash on your computer"], f"title: {app.texts('.success-title')}")
    box = app.texts(".success-trash-box p")
    expect(box == ["Your files are in the Trash, so you can still restore them. "
                   "That space comes back once the Trash is emptied."], f"Trash box: {box}")
    entry = history(app)[0]
    expect(entry["freedBytes"] == 0 and entry["trashedBytes"] > 0 and
           sorted(i["mode"] for i in entry["items"]) == ["trash", "trash"], f"history entry: {entry}")
    screenshot(app, "clean-success-dark")


def test_empty_trash_now(app):
    """"Empty Trash now" empties the Trash, records included, and the summary counts it as freed"""
    h = app.home
    app.click(".success-trash-box .btn-done", "Empty Trash now")
    app.wait_gone(".success-trash-box")
    expect(app.texts(".success-title") == ["freed on your computer"], f"title: {app.texts('.success-title')}")
    leftover = [os.path.join(d, n) for d in ("files", "info") if os.path.isdir(h.path(f"{TRASH}/{d}"))
                for n in os.listdir(h.path(f"{TRASH}/{d}"))]
    expect(not leftover, f"the Trash still holds {leftover}")
    # The clean's bytes plus all the Trash held, the file that was there before included.
    expect(app.texts(".success-size") == ["129.7 MB"], f"amount: {app.texts('.success-size')}")
    expect(history(app)[0]["freedBytes"] == 0, "emptying the Trash changed the history entry")
