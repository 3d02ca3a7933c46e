"""A clean of caches in "Free up space now": the ticked caches are deleted
for good and nothing goes to the Trash; a kept folder sent anyway, an
unticked one, and the file outside the home that a link in a deleted cache
pointed at stay on disk."""

import json
import os

from cleaning import confirm, history, open_review, review_rows, scan, screenshot, selected, show_results, \
    stored_results, sub_paths, wait_success
from harness import QUIET, Fixture, expect, parts

KEPT = "Library/Caches/Homebrew/downloads"
FIXTURE = Fixture(contents=[parts.caches, parts.downloads, parts.trash],
                  local={**QUIET, "tolvaSettings": json.dumps({"keepPaths": []})})


def test_review_of_caches(app):
    """the review lists the ticked caches and says they are deleted permanently"""
    h = app.home
    app.results = scan(app)
    app.ticked = [h.path("Library/Caches/com.example.editor"), h.path("Library/Logs/com.example.editor"),
                  h.path(".npm/_cacache"), h.path(KEPT)]
    for p in app.ticked:
        expect(p in sub_paths(app.results, "systemJunk") + sub_paths(app.results, "developerJunk"),
               f"the scan did not find {p}")
    # The Homebrew folder goes on the keep list after the ticks were made.
    app.seed(local={"tolvaSettings": json.dumps({"keepPaths": [h.path("Library/Caches/Homebrew")]})})
    show_results(app, app.results, "system", app.ticked)
    app.trash_before = h.trash_names()
    open_review(app)
    rows = review_rows(app)
    expect(any(r.startswith("System") for r in rows) and any(r.startswith("Developer & IDEs") for r in rows),
           f"review rows: {rows}")
    expect(rows[-1].startswith("Total"), f"the last row is {rows[-1]!r}")
    modes = app.texts(".clean-confirm-modes li")
    expect(modes == ["Caches are deleted permanently. The apps and tools that made them rebuild them when needed."],
           f"mode lines: {modes}")
    focused = app.js("return document.activeElement && document.activeElement.textContent")
    expect(focused == "Cancel", f"the focus is on {focused!r}")
    screenshot(app, "clean-review-light")


def test_caches_deleted_for_good(app):
    """Clean deletes the ticked caches at once; the kept, the unticked and the outside file stay"""
    h = app.home
    confirm(app)
    wait_success(app)
    h.expect_gone("Library/Caches/com.example.editor", "Library/Logs/com.example.editor", ".npm/_cacache")
    h.expect_present(KEPT + "/wget.tar.gz", ".npm", "Library/Caches", "Downloads/old-invoice.pdf",
                     os.path.join(h.root, "outside", "precious.txt"))
    expect(open(os.path.join(h.root, "outside", "precious.txt")).read() == "keep me\n", "the outside file changed")
    expect(h.trash_names() == app.trash_before, f"the Trash holds {h.trash_names()}, before {app.trash_before}")
    screenshot(app, "clean-success-light")


def test_summary_and_history(app):
    """the summary names what was freed and the kept folder left in place; the history lists the deleted paths"""
    h = app.home
    expect(app.texts(".success-title") == ["freed on your computer"], f"title: {app.texts('.success-title')}")
    expect(not app.texts(".success-trash-box"), "a Trash box after a clean that trashed nothing")
    box = app.texts(".cleanup-warning-body")
    expect(box and box[0].startswith("1 item was left in place:") and "downloads" in box[0],
           f"left in place: {box}")
    entry = history(app)[0]
    items = [(i["path"], i["mode"]) for i in entry["items"]]
    want = [(p, "deleted") for p in app.ticked if p != h.path(KEPT)]
    expect(all(i in items for i in want) and h.path(KEPT) not in [p for p, _ in items],
           f"history items: {items}")
    expect(entry["failed"] == 1 and entry["trashedBytes"] == 0 and entry["freedBytes"] > 0, f"entry: {entry}")


def test_results_trimmed(app):
    """the stored results and ticks lose the deleted caches and keep the one left in place"""
    h = app.home
    expect(selected(app) == [h.path(KEPT)], f"ticks left: {selected(app)}")
    left = sub_paths(stored_results(app), "systemJunk") + sub_paths(stored_results(app), "developerJunk")
    expect(h.path(KEPT) in left and h.path(".npm/_cacache") not in left, f"results list {left}")
    app.click(".success-layout > .btn-done", "Done")
    app.wait_text(".panel-header h1", "Dashboard")
