"""Steps the results, settings and clean journeys share: a scan through the
headless driver, the results screen on its findings with chosen ticks, the
review, the clean, and what the page stored."""

import json
import math

from harness import expect, headless_scan


def format_bytes(n):
    """The page's size format: decimal units, one decimal, an exact half up."""
    if not n:
        return "0 B"
    u = min(int(math.log(n) / math.log(1000)), 5)
    v = math.floor(n / 1000 ** u * 10 + 0.5) / 10
    return f"{v:g} {['B', 'KB', 'MB', 'GB', 'TB', 'PB'][u]}"


def sub_paths(results, key):
    """Every sub-item path of one block, in order."""
    return [s["path"] for i in results[key]["items"] for s in i["subItems"]]


def file_paths(results, key):
    return [i["path"] for i in results[key]["items"]]


def scan(app, **args):
    """A scan of the fixture home through the headless driver."""
    return headless_scan(app.home, app.env, **args)


def show_results(app, results, category, selected):
    """The results screen of the goal that holds `category`, with `selected` ticked."""
    app.seed(session={"scanResults": results, "activeTab": "results", "resultsTab": category,
                      "selectedPaths": selected})
    app.wait_css(".results-footer .btn-clean")


def open_review(app):
    app.click(".results-footer .btn-clean")
    app.wait_text(".clean-confirm-modal h2", "Review what will be removed")


def review_rows(app):
    return app.texts(".clean-confirm-modal .clean-confirm-row")


def confirm(app):
    app.click(".clean-confirm-modal .clean-confirm-actions .btn-clean")


def wait_success(app, timeout=30):
    app.wait_text(".panel-header h1", "Cleanup Completed", timeout)
    return app.wait_css(".success-layout")


def selected(app):
    return json.loads(app.session().get("selectedPaths", "[]"))


def stored_results(app):
    return json.loads(app.session()["scanResults"])


def history(app):
    return json.loads(app.local().get("tolvaCleanHistory", "[]"))


def expect_listed(results, key, paths):
    listed = sub_paths(results, key) if key not in ("largeFiles", "oldFiles") else file_paths(results, key)
    missing = [p for p in paths if p not in listed]
    expect(not missing, f"{key} no longer lists {missing} (it lists {listed})")


def screenshot(app, name):
    """A screenshot once every entrance animation has finished (the spinning ones run on)."""
    app.wait(lambda: app.js("return document.getAnimations().every(a => a.playState !== 'running'"
                            " || a.effect.getComputedTiming().iterations === Infinity)"),
             "the entrance animations to finish")
    app.screenshot(name)
