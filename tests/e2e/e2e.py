"""End-to-end checks of the desktop program, driven by WebKitWebDriver.

Run by tests/e2e/run inside xvfb-run and dbus-run-session. The program runs
with a private HOME and runtime folder, and with TOLVA_AUTOMATION=1, the
test-only switch that lets WebDriver control its one web view. A fake
desktop on the private session bus (tests/e2e/fake_desktop.py) plays the
notification service and the tray host.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.path.join(ROOT, "build", "tolva")
OUT_DIR = os.path.join(ROOT, "build", "e2e")
REQUEST_TIMEOUT = 30  # seconds, for every WebDriver request

results = []


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    def __init__(self, env):
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.proc = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"],
            env=env,
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(OUT_DIR, "webdriver.log"), "w"),
        )
        self.session = None
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                self.request("GET", "/status")
                return
            except Exception:
                time.sleep(0.2)
        raise RuntimeError("WebKitWebDriver did not start")

    def request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method)
        req.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(req, timeout=REQUEST_TIMEOUT) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{method} {path}: {e.code} {e.read()[:500]!r}")

    def start(self, args=()):
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": BINARY, "args": list(args)}}}}
        v = self.request("POST", "/session", caps)
        self.session = v["sessionId"]

    def s(self, path):
        return f"/session/{self.session}{path}"

    def execute(self, script, *args):
        return self.request("POST", self.s("/execute/sync"), {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.request("POST", self.s("/execute/async"), {"script": script, "args": list(args)})

    def url(self):
        return self.request("GET", self.s("/url"))

    def screenshot(self, path):
        import base64

        png = self.request("GET", self.s("/screenshot"))
        with open(path, "wb") as f:
            f.write(base64.b64decode(png))

    def stop_session(self):
        if self.session:
            try:
                self.request("DELETE", self.s(""))
            except Exception:
                pass
            self.session = None

    def quit(self):
        self.stop_session()
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def check(name, fn):
    try:
        fn()
        results.append((name, None))
        print(f"e2e: ok   {name}", flush=True)
    except Exception as e:  # noqa: BLE001 - every failure is reported, then the run goes on
        results.append((name, e))
        print(f"e2e: FAIL {name}: {e}", flush=True)


def expect(cond, text):
    if not cond:
        raise AssertionError(text)


# Calls through the page's own script module, as the page does.
INVOKE = """
const [cmd, args, done] = arguments;
import('/assets/main-9rqriXox.js')
  .then((m) => m.invoke(cmd, args))
  .then((v) => done({ ok: v }), (e) => done({ err: String(e) }));
"""


def wait_for_page(wd):
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            state = wd.execute("return [document.readyState, !!document.getElementById('root'), typeof window.__TOLVA_IPC__]")
            if state == ["complete", True, "object"]:
                return
        except Exception:
            pass
        time.sleep(0.25)
    raise AssertionError("the page did not load")


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    home = tempfile.mkdtemp(prefix="tolva-e2e-home-")
    runtime = tempfile.mkdtemp(prefix="tolva-e2e-run-")
    os.chmod(runtime, 0o700)
    env = dict(os.environ)
    env.update(
        HOME=home,
        XDG_RUNTIME_DIR=runtime,
        XDG_CONFIG_HOME=os.path.join(home, ".config"),
        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
        XDG_CACHE_HOME=os.path.join(home, ".cache"),
        TOLVA_AUTOMATION="1",
        WEBKIT_DISABLE_COMPOSITING_MODE="1",
    )
    # The monitor starts switched on, and the startup disk reads nearly
    # full: a fake df first on the search path prints 512 MiB available.
    fakebin = os.path.join(home, "fakebin")
    os.makedirs(fakebin)
    with open(os.path.join(fakebin, "df"), "w") as f:
        f.write(
            "#!/bin/sh\n"
            "echo 'Filesystem 1024-blocks Used Available Capacity Mounted on'\n"
            "echo '/dev/disk1s1 488245288 487721000 524288 100% /'\n"
        )
    os.chmod(os.path.join(fakebin, "df"), 0o755)
    # The desktop's default handler: records what it was asked to open.
    opened_log = os.path.join(home, "opened.txt")
    with open(os.path.join(fakebin, "xdg-open"), "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{opened_log}"\n')
    os.chmod(os.path.join(fakebin, "xdg-open"), 0o755)
    env["PATH"] = fakebin + ":" + env.get("PATH", "/usr/bin:/bin")
    data = os.path.join(env["XDG_DATA_HOME"], "com.tolva.app")
    os.makedirs(data)
    with open(os.path.join(data, "monitor_config.json"), "w") as f:
        json.dump({"monitorEnabled": True}, f)
    notices = os.path.join(OUT_DIR, "desktop.jsonl")
    if os.path.exists(notices):
        os.remove(notices)

    desktop = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(ROOT, "tests", "e2e", "fake_desktop.py"), os.path.join(OUT_DIR, "desktop.jsonl")],
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(OUT_DIR, "desktop.log"), "w"),
    )
    time.sleep(0.5)
    wd = WebDriver(env)
    try:
        started = time.time()
        wd.start(["--hidden"])
        wait_for_page(wd)

        def hidden_start_then_second_launch_shows_it():
            state = wd.execute("return document.visibilityState")
            expect(state == "hidden", f"started with --hidden, the page is {state}")
            second = subprocess.run([BINARY], env=env, timeout=20, capture_output=True)
            expect(second.returncode == 0, f"the second launch exited {second.returncode}")
            expect(second.stdout == b"" and second.stderr == b"", f"the second launch printed {second.stderr[:200]!r}")
            deadline = time.time() + 10
            while time.time() < deadline and state != "visible":
                time.sleep(0.2)
                state = wd.execute("return document.visibilityState")
            expect(state == "visible", f"after a second launch the page is {state}")

        check("a hidden start stays hidden; a second launch shows the first window", hidden_start_then_second_launch_shows_it)

        def page_loads_under_policy():
            expect(wd.url() == "tolva://localhost/index.html", f"start address is {wd.url()}")
            csp = wd.execute_async(
                "const done = arguments[0];"
                "fetch('/index.html').then(r => done([r.status, r.headers.get('content-type'),"
                " r.headers.get('content-security-policy')]), e => done(String(e)));"
            )
            expect(csp[0] == 200 and csp[1].startswith("text/html"), f"index.html answered {csp}")
            expect("script-src 'self' 'sha256-" in csp[2], f"policy lacks the script digests: {csp[2]}")
            ran = wd.execute(
                "window.__inlineRan = false;"
                "const s = document.createElement('script'); s.textContent = 'window.__inlineRan = true';"
                "document.head.appendChild(s); return window.__inlineRan;"
            )
            expect(ran is False, "an inline script ran")
            # Remote requests: the maker's host is admitted, any other origin
            # is refused by the policy before anything leaves the machine.
            blocked = wd.execute_async(
                "const done = arguments[0]; const seen = [];"
                "document.addEventListener('securitypolicyviolation', e => seen.push(e.blockedURI));"
                "Promise.allSettled([fetch('https://elsewhere.example/x'), fetch('https://tolva.example/version.json')])"
                ".then(() => setTimeout(() => done(seen), 200));"
            )
            expect(any("elsewhere.example" in u for u in blocked), f"a request to another origin was not refused: {blocked}")
            expect(not any("tolva.example/" in u and "elsewhere" not in u for u in blocked), f"the maker's host was refused: {blocked}")
            # The analytics script ran, captured nothing and requested no tag.
            analytics = wd.execute(
                "return [typeof window.tolvaTrack, typeof window.gtag, localStorage.getItem('tolva_attribution'),"
                " document.querySelectorAll('script[src*=\"gtag\"]').length]"
            )
            expect(analytics == ["function", "function", None, 0], f"analytics state {analytics}")
            # The page's own module and stylesheet did load.
            styled = wd.execute("return getComputedStyle(document.body).margin")
            expect(styled == "0px", f"the stylesheet did not apply (body margin {styled})")

        check("the page loads under its policy; an inline script is refused", page_loads_under_policy)

        def command_round_trip():
            r = wd.execute_async(INVOKE, "cancel_scan", {})
            expect(r == {"ok": None}, f"cancel_scan answered {r}")
            r = wd.execute_async(
                "const done = arguments[0];"
                "import('/assets/app-m4pxrFb1.js').then(m => m.getVersion()).then(v => done(v), e => done('E' + e));"
            )
            expect(r == "0.9.14", f"version answered {r}")
            r = wd.execute_async(INVOKE, "no_such_command", {})
            expect(r == {"err": "Command no_such_command not found"}, f"unknown command answered {r}")
            r = wd.execute_async(INVOKE, "plugin:window|set_title", {"title": "x"})
            expect(r == {"err": "Command plugin:window|set_title not allowed by ACL"}, f"refused call answered {r}")
            r = wd.execute_async(INVOKE, "plugin:opener|open_url", {"url": "file:///etc/passwd"})
            expect(r == {"err": "Not allowed to open url file:///etc/passwd"}, f"opener answered {r}")

        check("a command round trip reaches the core and back", command_round_trip)

        def links_for_outside_open_in_the_default_handler():
            wd.execute(
                "for (const [id, href, target] of [['a1', 'https://tolva.example/download', '_blank'],"
                " ['a2', 'mailto:help@tolva.example?subject=Hi', '_blank'], ['a3', 'file:///etc/passwd', '_blank']]) {"
                " const a = document.createElement('a'); a.id = id; a.href = href; a.target = target;"
                " a.textContent = id; document.body.appendChild(a); a.click(); }"
            )
            r = wd.execute_async(INVOKE, "plugin:opener|open_url", {"url": "tel:+441234"})
            expect(r == {"ok": None}, f"open_url answered {r}")
            deadline = time.time() + 5
            opened = []
            while time.time() < deadline:
                if os.path.exists(opened_log):
                    with open(opened_log) as f:
                        opened = f.read().split()
                if len(opened) >= 3:
                    break
                time.sleep(0.2)
            expect(
                sorted(opened) == sorted(["https://tolva.example/download", "mailto:help@tolva.example?subject=Hi", "tel:+441234"]),
                f"the default handler was asked to open {opened}",
            )
            expect(wd.url() == "tolva://localhost/index.html", f"the window navigated to {wd.url()}")

        check("links meant for outside open in the default handler, within the opener's scope", links_for_outside_open_in_the_default_handler)

        def call_without_key_gets_no_answer():
            r = wd.execute_async(
                "const done = arguments[0];"
                "const p = window.webkit.messageHandlers.tolva.postMessage(JSON.stringify({cmd: 'cancel_scan', args: {}}));"
                "let settled = false; p.then(() => { settled = true; }, () => { settled = true; });"
                "setTimeout(() => done(settled), 500);"
            )
            expect(r is False, "a call without the invocation key was answered")

        check("a call without the launch's key gets no answer", call_without_key_gets_no_answer)

        def other_origins_are_refused():
            wd.execute("location.href = 'https://elsewhere.example/'")
            time.sleep(0.5)
            expect(wd.url().startswith("tolva://localhost/"), f"navigated to {wd.url()}")
            wd.execute("window.open('https://elsewhere.example/', '_self')")
            time.sleep(0.5)
            expect(wd.url().startswith("tolva://localhost/"), f"navigated to {wd.url()}")
            handles = wd.request("GET", wd.s("/window/handles"))
            wd.execute("window.open('tolva://localhost/index.html', '_blank')")
            time.sleep(0.5)
            expect(wd.request("GET", wd.s("/window/handles")) == handles, "a second window was opened")

        check("navigation to other origins and new windows are refused", other_origins_are_refused)

        def event_reaches_page():
            wd.execute(
                "window.__events = [];"
                "import('/assets/main-9rqriXox.js').then(m => m.listen('monitor-config-changed',"
                " e => window.__events.push(e.payload)));"
            )
            time.sleep(0.3)
            clicked = tray_click("Monitor disk space")
            expect(clicked, "the tray host found no \"Monitor disk space\" item")
            deadline = time.time() + 10
            while time.time() < deadline:
                got = wd.execute("return window.__events")
                if got:
                    break
                time.sleep(0.2)
            expect(got == [False], f"the page received {got}")  # the monitor was on

        check("an event from the core reaches the page (tray toggle)", event_reaches_page)

        def scan_events_arrive_in_order():
            r = wd.execute_async(
                "const done = arguments[0];"
                "import('/assets/main-9rqriXox.js').then(async (m) => {"
                "  const steps = [];"
                "  const stop = await m.listen('scan-status', (e) => steps.push(e.payload));"
                "  try {"
                "    const res = await m.invoke('start_scan', {skipNodeModules: false, scanSnapshots: false, keepPaths: []});"
                "    setTimeout(() => { stop(); done({keys: Object.keys(res).length, steps}); }, 300);"
                "  } catch (e) { done({err: String(e)}); }"
                "});"
            )
            expect("err" not in r, f"start_scan rejected: {r}")
            expect(r["keys"] == 25, f"the results hold {r['keys']} keys")
            steps = r["steps"]
            expect(len(steps) == 23, f"{len(steps)} scan-status events: {steps}")
            expect(steps[0] == "Scanning System Junk..." and steps[-1] == "Checking repositories for dead git refs...",
                   f"steps out of order: {steps}")

        check("a scan's status events reach the page in order (from its worker thread)", scan_events_arrive_in_order)

        def low_space_notice():
            # The monitor's first check comes a minute after the start.
            deadline = started + 90
            summaries = []
            while time.time() < deadline:
                if os.path.exists(notices):
                    with open(notices) as f:
                        summaries = [json.loads(line)["notify"]["summary"] for line in f if line.strip()]
                if "Low disk space" in summaries:
                    return
                time.sleep(1)
            raise AssertionError(f"no low-space notice; notices seen: {summaries}")

        def low_space_notice_after_switching_back_on():
            expect(tray_click("Monitor disk space"), "the tray host found no \"Monitor disk space\" item")
            low_space_notice()

        check("the low-space notice reaches the desktop (\"Low disk space\")", low_space_notice_after_switching_back_on)

        def local_storage_survives_restart():
            wd.execute("localStorage.setItem('tolvaE2E', 'kept')")
            wd.stop_session()
            time.sleep(1.0)
            wd.start()
            wait_for_page(wd)
            v = wd.execute("return localStorage.getItem('tolvaE2E')")
            expect(v == "kept", f"after the restart local storage holds {v!r}")

        check("local storage survives a restart", local_storage_survives_restart)

        def screenshot():
            shot = os.path.join(OUT_DIR, "window.png")
            subprocess.run(
                ["/usr/bin/python3", os.path.join(ROOT, "tests", "e2e", "fake_desktop.py"), "--screenshot", shot],
                check=True,
                timeout=20,
            )
            expect(os.path.getsize(shot) > 1000, "the screenshot is empty")

        check("a screenshot of the window is saved", screenshot)

        def tray_quit_ends_the_program():
            pid = tolva_pid()
            expect(pid is not None, "no running program found")
            expect(tray_click("Quit Tolva"), "the tray host found no \"Quit Tolva\" item")
            deadline = time.time() + 10
            while time.time() < deadline and os.path.exists(f"/proc/{pid}") and not is_zombie(pid):
                time.sleep(0.2)
            expect(not os.path.exists(f"/proc/{pid}") or is_zombie(pid), "the program still runs")
            wd.session = None

        check("the tray's \"Quit Tolva\" ends the program", tray_quit_ends_the_program)

        def runs_silently():
            plain = {k: v for k, v in env.items() if k != "TOLVA_AUTOMATION"}
            proc = subprocess.Popen([BINARY], env=plain, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                time.sleep(2)
                expect(tray_click("Quit Tolva"), "the tray host found no \"Quit Tolva\" item")
                out, err = proc.communicate(timeout=15)
            finally:
                if proc.poll() is None:
                    proc.kill()
            expect(proc.returncode == 0, f"exit status {proc.returncode}")
            expect(out == b"" and err == b"", f"the program printed {(out + err)[:300]!r}")

        check("the running program prints nothing", runs_silently)
    finally:
        wd.quit()
        desktop.send_signal(signal.SIGTERM)
        try:
            desktop.wait(timeout=5)
        except subprocess.TimeoutExpired:
            desktop.kill()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)

    failed = [n for n, e in results if e]
    print(f"e2e: {len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


def tolva_pid():
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{d}/exe")
        except OSError:
            continue
        if exe == BINARY and not is_zombie(int(d)):
            return int(d)
    return None


def is_zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1].startswith("Z")
    except OSError:
        return False


def tray_click(label):
    """Asks the fake tray host to click the menu item with this label."""
    out = subprocess.run(
        ["/usr/bin/python3", os.path.join(ROOT, "tests", "e2e", "fake_desktop.py"), "--click", label],
        capture_output=True,
        text=True,
        timeout=20,
    )
    return out.returncode == 0


if __name__ == "__main__":
    sys.exit(main())
