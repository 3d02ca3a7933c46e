"""A clean of an app's cache while the app runs: "Close these apps first"
holds the clean back until the (fake) lsappinfo no longer lists the app;
then "Check again" cleans at once."""

from cleaning import confirm, open_review, scan, screenshot, show_results, sub_paths, wait_success
from harness import Fixture, expect, lsappinfo_listing

SPOTIFY = "Library/Caches/com.spotify.client"


def spotify(h):
    h.file(f"{SPOTIFY}/Data/0a/blob", 2 * 1024 * 1024 + 36 * 1024)
    h.file("Library/Caches/com.example.other/cache.db", 1024 * 1024 + 40 * 1024)


FIXTURE = Fixture(contents=[spotify], running=["com.spotify.client"])


def test_running_app_holds_the_clean(app):
    """with the app running the dialog names it and nothing is removed"""
    h = app.home
    results = scan(app)
    expect(h.path(SPOTIFY) in sub_paths(results, "appJunk"), f"appJunk: {sub_paths(results, 'appJunk')}")
    show_results(app, results, "apps", [h.path(SPOTIFY)])
    open_review(app)
    confirm(app)
    app.wait_text(".running-warning h2", "Close these apps first")
    apps = app.texts(".running-warning .clean-confirm-row")
    expect(apps == ["Spotify Cache"], f"the dialog lists {apps}")
    expect(("lsappinfo", ["list"]) in app.tool_calls("lsappinfo"), "lsappinfo was not asked")
    screenshot(app, "clean-running-apps-light")
    asked = len(app.tool_calls("lsappinfo"))
    app.click(".running-warning .btn-clean", "Check again")
    # The button reads "Checking…" from the click until the answer is in.
    app.wait(lambda: len(app.tool_calls("lsappinfo")) > asked, "lsappinfo asked again")
    app.wait_css(".running-warning .btn-clean", "Check again")
    h.expect_present(SPOTIFY + "/Data/0a/blob")
    expect(app.texts(".panel-header h1") == ["Free up space now"], f"header: {app.texts('.panel-header h1')}")


def test_check_again_cleans_once_closed(app):
    """once the app has quit, "Check again" closes the dialog and the clean runs"""
    h = app.home
    app.set_tool("lsappinfo", lsappinfo_listing([]))
    app.click(".running-warning .btn-clean", "Check again")
    wait_success(app)
    app.wait_gone(".running-warning")
    h.expect_gone(SPOTIFY)
    h.expect_present("Library/Caches/com.example.other/cache.db")
    expect("clean_files" in app.calls(), f"calls: {app.calls()}")
