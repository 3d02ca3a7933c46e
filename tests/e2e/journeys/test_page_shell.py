"""The page shell in the real window: a first start, the start-up calls, the
bundled font, no outside requests, the theme, and a reload that restores the
results screen."""

import os

from harness import Fixture, expect, headless_scan

# A first start: the page's storage is empty, the system appearance light.
FIXTURE = Fixture(local=None)

DEFAULT_SETTINGS = {"skipNodeModules": True, "ignoreSystemWriteFailures": True, "scanSnapshots": False, "keepPaths": []}
STARTUP = ["get_monitor_config", "get_prescan_status", "has_full_disk_access", "get_disk_status"]
# The update check asks the maker's host for its feed; the policy admits it.
UPDATE_FEED = "https://tolva.example/version.json"


def theme(app):
    return app.js("return document.documentElement.getAttribute('data-theme')")


def header_title(app):
    return app.js("const h = document.querySelector('.panel-header .panel-title h1'); return h && h.textContent")


def test_first_start(app):
    """a first start shows the dashboard, writes the default settings and follows the system theme"""
    import json

    app.wait_css(".app-container .sidebar")
    app.wait_css(".main-panel .panel-header")
    app.wait_css(".main-panel .panel-content")
    app.wait(lambda: header_title(app) == "Dashboard", "the header title \"Dashboard\"")
    active = app.texts(".sidebar .nav-item.active")
    expect(len(active) == 1 and active[0].startswith("Dashboard"), f"the active sidebar entry is {active}")
    local = app.wait(lambda: "tolvaSettings" in app.local() and app.local(), "the settings record to be written")
    expect(json.loads(local["tolvaSettings"]) == DEFAULT_SETTINGS, f"settings written: {local['tolvaSettings']}")
    expect(local.get("tolvaTheme", "system") == "system", f"the stored theme is {local.get('tolvaTheme')!r}")
    expect(theme(app) == "light", f"theme \"system\" on a light desktop gives data-theme {theme(app)!r}")
    session = app.wait(lambda: "activeTab" in app.session() and app.session(), "the session keys")
    expect(session.get("activeTab") == "dashboard" and session.get("resultsTab") == "system",
           f"session storage holds {session}")
    expect(json.loads(session.get("selectedPaths", "null")) == [] and "scanResults" not in session,
           f"a first start has no results or selection: {session}")
    app.screenshot("first-start-light")


def test_startup_calls_in_order(app):
    """the four start-up commands reach the core in their order"""
    calls = app.wait(lambda: all(c in app.calls() for c in STARTUP) and app.calls(), "the start-up calls")
    seen = [c for c in calls if c in STARTUP]
    expect(seen[:4] == STARTUP, f"the core received {seen[:4]} (all calls: {calls})")
    expect("plugin:app|version" in calls, f"the version was not asked: {calls}")
    # Linux measures the file system that holds the home folder.
    expect(("df", ["-k", app.home.home]) in app.tool_calls("df"), f"df was run as {app.tool_calls('df')}")


def test_bundled_font_in_use(app):
    """the page draws in the bundled Outfit face, loaded from the page's own origin"""
    faces = app.js_async(
        "const done = arguments[0];"
        "document.fonts.ready.then(() => done({"
        " family: getComputedStyle(document.querySelector('.app-container')).fontFamily,"
        " loaded: [...document.fonts].filter(f => f.status === 'loaded').map(f => f.family.replace(/\"/g, '')),"
        " check: document.fonts.check('16px Outfit')}));"
    )
    expect(faces["family"].replace('"', "").startswith("Outfit"), f"the page's font family is {faces['family']}")
    expect("Outfit" in faces["loaded"] and faces["check"], f"Outfit is not loaded: {faces}")
    fonts = [u for u in app.loads() if u.endswith(".woff2")]
    expect(fonts and all(u.startswith("tolva://localhost/assets/") for u in fonts), f"font requests: {fonts}")


def test_no_outside_requests(app):
    """loading the page requests nothing from any outside origin"""
    outside = [u for u in app.loads() if not u.startswith("tolva://localhost/") and u != UPDATE_FEED]
    expect(app.loads() and not outside, f"requests to outside origins: {outside}")


def test_theme_follows_setting(app):
    """the data-theme attribute follows the stored theme"""
    for value, want in (("dark", "dark"), ("light", "light"), ("system", "light")):
        app.seed(local={"tolvaTheme": value})
        app.wait(lambda: theme(app) == want, f"data-theme {want!r} for the theme {value!r} (it is {theme(app)!r})")
        if value == "dark":
            app.wait_css(".app-container")
            app.screenshot("dashboard-dark")


def test_reload_restores_results(app):
    """a reload on the results screen reopens it with the results and the selection"""
    import json

    results = headless_scan(app.home, app.env)
    pick = results["largeFiles"]["items"][0]["path"]
    app.seed(session={"scanResults": results, "activeTab": "results", "resultsTab": "leftovers",
                      "selectedPaths": [pick]})
    app.wait(lambda: header_title(app) == "Clean up after apps", f"the results header (it is {header_title(app)!r})")
    active = app.texts(".sidebar .nav-item.active")
    expect(len(active) == 1 and active[0].startswith("Clean up after apps"), f"the active sidebar entry is {active}")
    session = app.session()
    expect(json.loads(session["selectedPaths"]) == [pick], f"the selection after the reload: {session['selectedPaths']}")
    expect(json.loads(session["scanResults"]) == results, "the results were not kept")
    app.screenshot("results-restored")
    # A reload in the middle of a scan opens the dashboard.
    app.seed(session={"activeTab": "scanning"})
    app.wait(lambda: header_title(app) == "Dashboard", f"the dashboard after a reload while scanning ({header_title(app)!r})")


def test_system_theme_follows_dark_desktop(app):
    """theme "system" on a dark desktop gives the dark look"""
    config = os.path.join(app.env["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")
    app.restart()
    app.wait(lambda: theme(app) == "dark", f"data-theme \"dark\" (it is {theme(app)!r})")
