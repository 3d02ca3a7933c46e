"""The desktop shell around the page: hidden start and second launch, the
page's policy, the command bridge, links, navigation, events, the tray, the
low-space notice and a silent run."""

import json
import os
import subprocess
import time

from harness import BINARY, NOTICES, Fixture, ended, expect, tolva_pid, tray_click

# The monitor starts switched on, and the startup disk reads nearly full
# (512 MiB available); the page's storage is left as a first start has it.
FIXTURE = Fixture(contents=[], local=None, monitor=True, df=(488245288, 524288), args=["--hidden"])

# Calls through the page's own script module, as the page does.
INVOKE = """
const [cmd, args, done] = arguments;
import('/assets/main-9rqriXox.js')
  .then((m) => m.invoke(cmd, args))
  .then((v) => done({ ok: v }), (e) => done({ err: String(e) }));
"""


def test_hidden_start_then_second_launch(app):
    """a hidden start stays hidden; a second launch shows the first window"""
    state = app.js("return document.visibilityState")
    expect(state == "hidden", f"started with --hidden, the page is {state}")
    second = subprocess.run([BINARY], env=app.env, timeout=60, capture_output=True)
    expect(second.returncode == 0, f"the second launch exited {second.returncode}")
    expect(second.stdout == b"" and second.stderr == b"", f"the second launch printed {second.stderr[:200]!r}")
    app.wait(lambda: app.js("return document.visibilityState") == "visible", "the page to be visible")


def test_page_loads_under_policy(app):
    """the page loads under its policy; an inline script is refused"""
    wd = app.wd
    expect(wd.url() == "tolva://localhost/index.html", f"start address is {wd.url()}")
    csp = app.js_async(
        "const done = arguments[0];"
        "fetch('/index.html').then(r => done([r.status, r.headers.get('content-type'),"
        " r.headers.get('content-security-policy')]), e => done(String(e)));"
    )
    expect(csp[0] == 200 and csp[1].startswith("text/html"), f"index.html answered {csp}")
    expect("script-src 'self' 'sha256-" in csp[2], f"policy lacks the script digests: {csp[2]}")
    ran = app.js(
        "window.__inlineRan = false;"
        "const s = document.createElement('script'); s.textContent = 'window.__inlineRan = true';"
        "document.head.appendChild(s); return window.__inlineRan;"
    )
    expect(ran is False, "an inline script ran")
    # Remote requests: the maker's host is admitted, any other origin is
    # refused by the policy before anything leaves the machine. The maker's
    # host is asked first: the reports come in the order of the refusals, so
    # once the other origin's is in, one for the maker's host would be too.
    app.js("window.__refused = [];"
           "document.addEventListener('securitypolicyviolation', e => window.__refused.push(e.blockedURI));"
           "fetch('https://tolva.example/version.json').catch(() => null)"
           ".then(() => fetch('https://elsewhere.example/x')).catch(() => null);")
    try:
        app.wait(lambda: any("elsewhere.example" in u for u in app.js("return window.__refused")),
                 "the refusal of a request to another origin")
    finally:
        blocked = app.js("return window.__refused")
    expect(any("elsewhere.example" in u for u in blocked), f"a request to another origin was not refused: {blocked}")
    expect(not any("tolva.example/" in u and "elsewhere" not in u for u in blocked), f"the maker's host was refused: {blocked}")
    # The analytics script ran, captured nothing and requested no tag.
    analytics = app.js(
        "return [typeof window.tolvaTrack, typeof window.gtag, localStorage.getItem('tolva_attribution'),"
        " document.querySelectorAll('script[src*=\"gtag\"]').length]"
    )
    expect(analytics == ["function", "function", None, 0], f"analytics state {analytics}")
    # The page's own module and stylesheet did load.
    styled = app.js("return getComputedStyle(document.body).margin")
    expect(styled == "0px", f"the stylesheet did not apply (body margin {styled})")


def test_command_round_trip(app):
    """a command round trip reaches the core and back"""
    r = app.js_async(INVOKE, "cancel_scan", {})
    expect(r == {"ok": None}, f"cancel_scan answered {r}")
    r = app.js_async(
        "const done = arguments[0];"
        "import('/assets/app-m4pxrFb1.js').then(m => m.getVersion()).then(v => done(v), e => done('E' + e));"
    )
    expect(r == "0.9.14", f"version answered {r}")
    r = app.js_async(INVOKE, "no_such_command", {})
    expect(r == {"err": "Command no_such_command not found"}, f"unknown command answered {r}")
    r = app.js_async(INVOKE, "plugin:window|set_title", {"title": "x"})
    expect(r == {"err": "Command plugin:window|set_title not allowed by ACL"}, f"refused call answered {r}")
    r = app.js_async(INVOKE, "plugin:opener|open_url", {"url": "file:///etc/passwd"})
    expect(r == {"err": "Not allowed to open url file:///etc/passwd"}, f"opener answered {r}")


def test_links_open_in_default_handler(app):
    """links meant for outside open in the default handler, within the opener's scope"""
    app.js(
        "for (const [id, href, target] of [['a1', 'https://tolva.example/download', '_blank'],"
        " ['a2', 'mailto:help@tolva.example?subject=Hi', '_blank'], ['a3', 'file:///etc/passwd', '_blank']]) {"
        " const a = document.createElement('a'); a.id = id; a.href = href; a.target = target;"
        " a.textContent = id; document.body.appendChild(a); a.click(); }"
    )
    r = app.js_async(INVOKE, "plugin:opener|open_url", {"url": "tel:+441234"})
    expect(r == {"ok": None}, f"open_url answered {r}")
    opened = lambda: [a[0] for _, a in app.tool_calls("xdg-open")]  # noqa: E731
    # The file link is turned down at the click, before anything is asked:
    # once the three others are open, nothing more comes.
    try:
        app.wait(lambda: len(opened()) >= 3, "three opened links")
    except AssertionError:
        pass
    expect(
        sorted(opened()) == sorted(["https://tolva.example/download", "mailto:help@tolva.example?subject=Hi", "tel:+441234"]),
        f"the default handler was asked to open {opened()}; calls {app.calls()}",
    )
    expect(app.wd.url() == "tolva://localhost/index.html", f"the window navigated to {app.wd.url()}")


def test_call_without_key_gets_no_answer(app):
    """a call without the launch's key gets no answer"""
    # The shell takes the page's messages in turn: once a keyed call sent
    # after it has its answer, the one without a key has had its turn.
    r = app.js_async(
        "const done = arguments[0];"
        "const p = window.webkit.messageHandlers.tolva.postMessage(JSON.stringify({cmd: 'cancel_scan', args: {}}));"
        "let settled = false; p.then(() => { settled = true; }, () => { settled = true; });"
        "import('/assets/main-9rqriXox.js').then((m) => m.invoke('cancel_scan', {}))"
        "  .then(() => setTimeout(() => done(settled), 500), (e) => done(String(e)));"
    )
    expect(r is False, "a call without the invocation key was answered" if r is True else f"the keyed call failed: {r}")


OWN_PAGE = "tolva://localhost/index.html"


def refused_then_known(app, script, known):
    """Runs `script`, which asks for a navigation the shell must refuse, then
    navigates to `known`, an address of the page's own, and waits until that
    has loaded: the shell decides navigations in turn, so by then it had
    decided the first. Returns every address the window requested since."""
    app.mark_calls()
    app.js(script)
    app.js("location.href = arguments[0]", known)
    app.wait(lambda: known in app.loads() and app.wd.url() == known, f"the navigation to {known}")
    app.wait_page()
    return app.loads()


def test_other_origins_are_refused(app):
    """navigation to other origins and new windows are refused"""
    wd = app.wd
    handles = wd.request("GET", wd.s("/window/handles"))
    for script, known in [
        ("location.href = 'https://elsewhere.example/'", OWN_PAGE + "?after=href"),
        ("window.open('https://elsewhere.example/', '_self')", OWN_PAGE + "?after=open-self"),
        ("window.open('tolva://localhost/index.html', '_blank')", OWN_PAGE),
    ]:
        loads = refused_then_known(app, script, known)
        expect(not any("elsewhere.example" in u for u in loads), f"after {script}: requested {loads}")
        expect(wd.request("GET", wd.s("/window/handles")) == handles, f"after {script}: a second window was opened")


def test_event_reaches_page(app):
    """an event from the core reaches the page (tray toggle)"""
    # Resolves once the shell has taken the subscription.
    listening = app.js_async(
        "const done = arguments[0]; window.__events = [];"
        "import('/assets/main-9rqriXox.js').then(m => m.listen('monitor-config-changed',"
        " e => window.__events.push(e.payload))).then(() => done(true), (e) => done(String(e)));"
    )
    expect(listening is True, f"the page could not subscribe: {listening}")
    expect(tray_click("Monitor disk space"), "the tray host found no \"Monitor disk space\" item")
    got = app.wait(lambda: app.js("return window.__events"), "the event")
    expect(got == [False], f"the page received {got}")  # the monitor was on


def test_scan_events_arrive_in_order(app):
    """a scan's status events reach the page in order (from its worker thread)"""
    r = app.js_async(
        "const done = arguments[0];"
        "import('/assets/main-9rqriXox.js').then(async (m) => {"
        "  window.__steps = [];"
        "  window.__stopSteps = await m.listen('scan-status', (e) => window.__steps.push(e.payload));"
        "  try {"
        "    const res = await m.invoke('start_scan', {skipNodeModules: false, scanSnapshots: false, keepPaths: []});"
        "    done({keys: Object.keys(res).length});"
        "  } catch (e) { done({err: String(e)}); }"
        "});"
    )
    expect("err" not in r, f"start_scan rejected: {r}")
    expect(r["keys"] == 25, f"the results hold {r['keys']} keys")
    # The events and the answer come by different ways: the last events may come after it.
    last = "Checking repositories for dead git refs..."
    try:
        app.wait(lambda: last in app.js("return window.__steps"), "the scan's last status")
    finally:
        steps = app.js("window.__stopSteps(); return window.__steps")
    expect(len(steps) == 23, f"{len(steps)} scan-status events: {steps}")
    expect(steps[0] == "Scanning System Junk..." and steps[-1] == "Checking repositories for dead git refs...",
           f"steps out of order: {steps}")


def test_low_space_notice(app):
    """the low-space notice reaches the desktop ("Low disk space")"""
    switched_on = time.time()
    expect(tray_click("Monitor disk space"), "the tray host found no \"Monitor disk space\" item")
    # The monitor checks once a minute; switched on, its next check posts the
    # notice. Only a notice posted since counts (earlier ones in the log may
    # be of another program, or of this one before it was switched off).
    def notices():
        if not os.path.exists(NOTICES):
            return []
        with open(NOTICES) as f:
            return [json.loads(line)["notify"] for line in f if line.strip()]

    try:
        app.wait(lambda: any(n["summary"] == "Low disk space" and n["at"] >= switched_on for n in notices()),
                 "the low-space notice", timeout=180)
    except AssertionError:
        raise AssertionError(f"no low-space notice since the monitor was switched on; notices seen: {notices()}")


def test_local_storage_survives_restart(app):
    """local storage survives a restart"""
    app.js("localStorage.setItem('tolvaE2E', 'kept')")
    app.restart()
    v = app.js("return localStorage.getItem('tolvaE2E')")
    expect(v == "kept", f"after the restart local storage holds {v!r}")


def test_screenshot(app):
    """a screenshot of the window is saved"""
    app.screenshot("window")


def test_tray_quit_ends_the_program(app):
    """the tray's "Quit Tolva" ends the program"""
    pid = tolva_pid()
    expect(pid is not None, "no running program found")
    expect(tray_click("Quit Tolva"), "the tray host found no \"Quit Tolva\" item")
    app.wait(lambda: ended(app.env, pid), "the program to end and let go of its lock", timeout=60)
    app.wd.session = None


def test_runs_silently(app):
    """the running program prints nothing"""
    plain = {k: v for k, v in app.env.items() if k not in ("TOLVA_AUTOMATION", "TOLVA_TEST_LOG")}
    # Started while the one before still holds the lock, it would be a
    # second launch and end at once.
    app.wait(lambda: ended(app.env), "the program before to let go of its lock", timeout=60)
    proc = subprocess.Popen([BINARY], env=plain, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        # Its tray item may take a while to register on a busy machine.
        deadline = time.time() + 120
        while not tray_click("Quit Tolva"):
            expect(proc.poll() is None, f"the program ended by itself with status {proc.returncode}")
            expect(time.time() < deadline, "the tray host found no \"Quit Tolva\" item")
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    expect(proc.returncode == 0, f"exit status {proc.returncode}")
    expect(out == b"" and err == b"", f"the program printed {(out + err)[:300]!r}")
