"""Shared ground of the end-to-end journeys: a fixture home, fake macOS
tools, the real program under WebKitWebDriver, and helpers to read and
drive the page.

A journey file is tests/e2e/journeys/test_<name>.py. The runner (e2e.py)
imports each one in name order, builds its fixture, starts the program
once for the whole file and calls its test_* functions in file order,
each with the running `App`; every function is one reported check and the
checks of a file share that program (and whatever the earlier ones did).

    from harness import Fixture, expect, parts

    FIXTURE = Fixture(contents=[parts.caches, parts.downloads])  # optional

    def test_dashboard_shows_free_space(app):
        app.wait_text(".storage-meter", "free")
        app.screenshot("dashboard")

Fixture(...) knobs (all optional):
  contents   list of builders, each `fn(home)` (see `parts`; default
             parts.STANDARD); a journey may write its own with the Home
             builders below
  local      page local storage to seed before the checks (default
             QUIET: tour and both prompts answered); None: leave the
             storage as a first start finds it (no reload either)
  session    page session storage to seed (default none)
  theme      GTK appearance: "dark" to prefer the dark look; None: light
  reduced_motion  True: GTK animations off (prefers-reduced-motion)
  df         (total_kib, available_kib) the fake df reports
  running    app identifiers the fake lsappinfo lists and process names
             the fake pgrep finds
  monitor    the monitor switch's stored state (None: no state file)
  args       command-line arguments of the program ("--hidden")
  tray       False: no tray host on the session bus while the file runs
             (a desktop without a tray, as stock GNOME)
  drives     names of attached drives: each a small tmpfs at
             /media/$USER/NAME, seen by the program alone (a mount namespace
             of its own); app.drives lists them, empty where the machine
             allows a test no mounts
  start      False: the file needs no program; its checks then get a
             Setup (home, env, tool_calls) instead of an App

Seeding storage takes one reload after the first load; the first start's
own writes (the settings record) have happened by then.

App (the running program):
  app.home                       the Home (paths, disk assertions)
  app.wd                         the WebDriver client, for anything else
  app.js(script, *args)          run script, return its value
  app.js_async(script, *args)    the same; the script calls arguments[-1]
  app.wait(fn, what, timeout)    poll fn() until truthy; returns its value
  app.wait_css(sel, text=None)   wait for a shown element (text: contained
                                 in its text, white space squeezed)
  app.wait_text(sel, text)       the same, text required
  app.wait_gone(sel, text=None)
  app.texts(sel)                 the texts of every element matching sel
  app.click(sel, text=None)      click it with real pointer events, once
                                 it has stopped moving
  app.type(sel, text, text_of=None)  type into a field
  app.local() / app.session()    the page storages as dicts (raw strings)
  app.seed(local=, session=)     write keys (None value: remove), reload
  app.reload()                   reload the page and wait for it
  app.restart(args=())           end the program and start it again
  app.calls()                    keys of the page's calls, in order, as
                                 the native side received them
  app.replies()                  keys of the calls whose answers the shell
                                 handed back, in order
  app.loads()                    every address the web view requested
  app.mark_calls()               forget all three so far
  app.tool_calls(name=None)      the fake tools' calls: [(tool, [args])]
  app.set_tool(name, body)       a fake tool runs this shell body from now on
                                 (lsappinfo_listing(ids) gives one for lsappinfo)
  app.gate(name)                 (wait, release): shell for a fake tool's body
                                 that waits until release() is called; release()
                                 returns once every waiting call went through
  app.screenshot(name)           build/e2e/<name>.png of the X screen

Home (the fixture home; paths relative to it):
  home.path(rel), home.dir(rel), home.file(rel, size=, text=, age_days=,
  atime_days=), home.symlink(rel, target), home.git_repo(rel, dead_stash=)
  home.retime()                  set every recorded time again; call right
                                 before a scan from the page (reading resets
                                 access times; headless_scan does it itself)
  home.exists(rel), home.expect_present(*rels), home.expect_gone(*rels)
  home.trash_names()             names in the home Trash
"""

import base64
import fcntl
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
HEADLESS = os.path.join(ROOT, "build", "tolva-headless")
OUT_DIR = os.path.join(ROOT, "build", "e2e")
REQUEST_TIMEOUT = 30  # seconds, for every WebDriver request
WAIT = 30  # seconds, the default for every wait: reached only when a check fails
SESSION_TRIES = 4  # a busy machine now and then fails to create a session
DESKTOP = os.path.join(ROOT, "tests", "e2e", "fake_desktop.py")
NOTICES = os.path.join(OUT_DIR, "desktop.jsonl")

KiB = 1024
MiB = 1024 * KiB
GiB = 1024 * MiB
DAY = 86400


def expect(cond, text):
    if not cond:
        raise AssertionError(text)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# --- WebDriver -------------------------------------------------------------

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


# Mounts a tmpfs over /media, then one at /media/$USER/NAME for each name
# given, and runs the web driver (and so the program it starts) in that view.
DRIVES_SCRIPT = """set -e
port=$1; shift
user=$(id -un)
mount -t tmpfs -o size=1m tmpfs /media
for name in "$@"; do
  mkdir -p "/media/$user/$name"
  mount -t tmpfs -o size=16m tmpfs "/media/$user/$name"
done
exec WebKitWebDriver --port="$port"
"""
PRIVATE_MOUNTS = ["unshare", "--mount", "--propagation", "private"]


def private_mounts_allowed():
    """Whether this process may make a mount namespace of its own and mount in it."""
    try:
        return subprocess.run(PRIVATE_MOUNTS + ["mount", "-t", "tmpfs", "tmpfs", "/mnt"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


class WebDriver:
    def __init__(self, env, drives=()):
        self.env = env
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        command = ["WebKitWebDriver", f"--port={self.port}"]
        if drives:
            # The drives exist for this program only: no other program on
            # the machine sees them.
            command = PRIVATE_MOUNTS + ["sh", "-c", DRIVES_SCRIPT, "sh", str(self.port), *drives]
        self.proc = subprocess.Popen(
            command,
            env=env,
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(OUT_DIR, "webdriver.log"), "a"),
        )
        self.session = None
        deadline = time.time() + 60  # a busy machine starts it slowly
        while time.time() < deadline:
            try:
                self.request("GET", "/status")
                return
            except Exception:
                time.sleep(0.2)
        raise RuntimeError("WebKitWebDriver did not start")

    def request(self, method, path, body=None, timeout=REQUEST_TIMEOUT):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method)
        req.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{method} {path}: {e.code} {e.read()[:500]!r}")

    def start(self, args=()):
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": BINARY, "args": list(args)}}}}
        for attempt in range(1, SESSION_TRIES + 1):
            try:
                v = self.request("POST", "/session", caps, timeout=90)  # a start on a busy machine
                self.session = v["sessionId"]
                return
            except Exception as e:  # noqa: BLE001 - "500 session not created" or a timeout: tried again
                if attempt == SESSION_TRIES:
                    raise
                print(f"  (WebDriver session not created, try {attempt} of {SESSION_TRIES}: {str(e)[:200]})",
                      file=sys.stderr)
                # A program the failed try started would hold the
                # single-instance lock and take the next start for a second launch.
                end_program(self.env)

    def s(self, path):
        return f"/session/{self.session}{path}"

    def execute(self, script, *args):
        return self.request("POST", self.s("/execute/sync"), {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.request("POST", self.s("/execute/async"), {"script": script, "args": list(args)})

    def url(self):
        return self.request("GET", self.s("/url"))

    def refresh(self):
        self.request("POST", self.s("/refresh"), {})

    def click(self, element):
        self.request("POST", self.s(f"/element/{element[ELEMENT]}/click"), {})

    def send_keys(self, element, text):
        self.request("POST", self.s(f"/element/{element[ELEMENT]}/value"), {"text": text})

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


# --- the fixture home --------------------------------------------------------


class Home:
    """A fake home folder under a private temporary root; the fake tools,
    their log and the program's runtime folder live beside it."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tolva-e2e-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.timed = {}  # path -> (atime_days, mtime_days)

    def path(self, rel):
        return rel if os.path.isabs(rel) else os.path.join(self.home, rel)

    def dir(self, rel):
        p = self.path(rel)
        os.makedirs(p, exist_ok=True)
        return p

    def file(self, rel, size=None, text=None, age_days=None, atime_days=None):
        """A file of `size` allocated bytes (fallocate, so every block is
        allocated; all such files read as zeros) or holding `text`; aged
        `age_days` (modified and opened that long ago; atime_days apart)."""
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            if text is not None:
                f.write(text.encode() if isinstance(text, str) else text)
            elif size:
                os.posix_fallocate(f.fileno(), 0, size)
        if age_days is not None or atime_days is not None:
            m = age_days or 0
            self.timed[p] = (atime_days if atime_days is not None else m, m)
            self._set_time(p)
        return p

    def symlink(self, rel, target):
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        os.symlink(target, p)
        return p

    def age(self, rel, days, atime_days=None):
        p = self.path(rel)
        self.timed[p] = (atime_days if atime_days is not None else days, days)
        self._set_time(p)

    def git_repo(self, rel, dead_stash=False):
        """A repository with one commit; dead_stash adds a refs/stash whose
        stash list is empty (the ref outlived its reflog)."""
        p = self.dir(rel)
        env = dict(os.environ, HOME=self.home, GIT_CONFIG_NOSYSTEM="1", GIT_AUTHOR_NAME="e2e",
                   GIT_AUTHOR_EMAIL="e2e@tolva.example", GIT_COMMITTER_NAME="e2e",
                   GIT_COMMITTER_EMAIL="e2e@tolva.example")

        def git(*args):
            subprocess.run(["git", "-C", p, *args], env=env, check=True, capture_output=True)

        git("init", "-q", "-b", "main")
        self.file(os.path.join(p, "README.md"), text="# project\n")
        git("add", "README.md")
        git("-c", "commit.gpgsign=false", "commit", "-q", "-m", "first")
        if dead_stash:
            git("update-ref", "refs/stash", "HEAD")
            log = os.path.join(p, ".git", "logs", "refs", "stash")
            if os.path.exists(log):
                os.remove(log)
        return p

    def _set_time(self, p):
        a, m = self.timed[p]
        now = time.time()
        os.utime(p, (now - a * DAY, now - m * DAY), follow_symlinks=False)

    def retime(self):
        for p in self.timed:
            if os.path.lexists(p):
                self._set_time(p)

    # disk assertions
    def exists(self, rel):
        return os.path.lexists(self.path(rel))

    def expect_present(self, *rels):
        missing = [r for r in rels if not self.exists(r)]
        expect(not missing, f"missing from disk: {missing}")

    def expect_gone(self, *rels):
        left = [r for r in rels if self.exists(r)]
        expect(not left, f"still on disk: {left}")

    def trash_names(self):
        files = os.path.join(self.home, ".local", "share", "Trash", "files")
        return sorted(os.listdir(files)) if os.path.isdir(files) else []

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class parts:
    """Fixture builders. Each fills one corner of a home; sizes are distinct
    per length so that only the intended duplicates share one (fallocated
    files all read as zeros)."""

    @staticmethod
    def caches(h):
        h.file("Library/Caches/com.example.editor/Cache.db", 3 * MiB + 4 * KiB)
        h.file("Library/Caches/com.example.editor/blobs/a1", 1 * MiB + 8 * KiB)
        h.file("Library/Caches/Homebrew/downloads/wget.tar.gz", 2 * MiB + 12 * KiB)
        h.file(".npm/_cacache/content-v2/sha512/ab/cdef", 5 * MiB + 16 * KiB)
        h.file("Library/Logs/com.example.editor/editor.log", 256 * KiB)
        # A link in a cache folder to a file outside the home: counted as
        # a link, never followed by a clean.
        h.file(os.path.join(h.root, "outside", "precious.txt"), text="keep me\n")
        h.symlink("Library/Caches/com.example.editor/outside-link", os.path.join(h.root, "outside", "precious.txt"))

    @staticmethod
    def downloads(h):
        h.file("Downloads/old-invoice.pdf", 400 * KiB, age_days=200)
        h.file("Downloads/setup-2023.pkg", 3 * MiB + 20 * KiB, age_days=500)
        h.file("Downloads/ancient.zip", 1 * MiB + 24 * KiB, age_days=900)
        h.file("Downloads/fresh-notes.txt", text="today\n")

    @staticmethod
    def large_old(h):
        h.file("Documents/Footage/holiday.mov", 120 * MiB, age_days=10)
        h.file("Documents/Archive/backup-2022.tar", 60 * MiB, age_days=400)

    @staticmethod
    def duplicates(h):
        h.file("Documents/report-final.pdf", 12 * MiB, age_days=20)
        h.file("Desktop/report-final copy.pdf", 12 * MiB, age_days=20)

    @staticmethod
    def project(h):
        """An idle project with node_modules and a git repository with a
        dead stash ref."""
        p = "Projects/old-site"
        h.git_repo(p, dead_stash=True)
        h.file(f"{p}/package.json", text='{"name": "old-site"}\n', age_days=60)
        h.file(f"{p}/index.js", text="console.log('hi')\n", age_days=60)
        h.file(f"{p}/node_modules/left-pad/index.js", 2 * MiB + 28 * KiB, age_days=60)
        h.file(f"{p}/node_modules/big-lib/dist.js", 4 * MiB + 32 * KiB, age_days=60)
        for rel in ("README.md", ".git/HEAD", ".git/index"):
            h.age(f"{p}/{rel}", 60)

    @staticmethod
    def trash(h):
        h.file(".local/share/Trash/files/old-draft.txt", 700 * KiB)

    STANDARD = None  # set below


parts.STANDARD = [parts.caches, parts.downloads, parts.large_old, parts.duplicates, parts.project, parts.trash]

# Local storage that keeps the tour and both dashboard prompts shut.
QUIET = {"tolvaTourSeen": "1", "tolvaMonitorIntroSeen": "1", "tolvaFdaNoticeDismissed": "1"}


class Fixture:
    def __init__(self, contents=None, local=QUIET, session=None, theme=None, reduced_motion=False,
                 df=(488245288, 210000000), running=(), monitor=None, args=(), start=True, tray=True, drives=()):
        self.contents = parts.STANDARD if contents is None else contents
        self.local = local
        self.session = session
        self.theme = theme
        self.reduced_motion = reduced_motion
        self.df = df
        self.running = list(running)
        self.monitor = monitor
        self.args = list(args)
        self.start = start
        self.tray = tray
        self.drives = list(drives)


TOOLS = ("df", "osascript", "tmutil", "lsappinfo", "pgrep", "xdg-open", "open")


def write_tools(home, fixture):
    """The fake macOS tools, first on the program's search path. Each logs
    its call (tool and arguments, tab-separated) to tools.log."""
    bindir = os.path.join(home.root, "bin")
    os.makedirs(bindir, exist_ok=True)
    log = os.path.join(home.root, "tools.log")
    total, avail = fixture.df
    bodies = {
        "df": "echo 'Filesystem 1024-blocks Used Available Capacity Mounted on'\n"
              f"echo '/dev/disk1s1 {total} {total - avail} {avail} {100 * (total - avail) // total}% /'\n",
        "osascript": "exit 1\n",  # no purgeable figure
        "tmutil": "exit 0\n",  # no local snapshots
        "lsappinfo": lsappinfo_listing(fixture.running),
        "pgrep": "".join(f'[ "$2" = "{n}" ] && exit 0\n' for n in fixture.running) + "exit 1\n",
        "xdg-open": "exit 0\n",
        "open": "exit 0\n",
    }
    for tool in TOOLS:
        write_tool(bindir, log, tool, bodies[tool])
    return bindir, log


def lsappinfo_listing(ids):
    """A fake lsappinfo body that lists these app identifiers as running."""
    return "".join(f"echo '\"App\" ASN:0x0-0x{i}: bundleID=\"{a}\" bundle path=\"/x\"'\n"
                   for i, a in enumerate(ids)) + "exit 0\n"


def write_tool(bindir, log, tool, body):
    """One fake tool: it logs its call, then runs `body` (shell)."""
    p = os.path.join(bindir, tool)
    with open(p + ".new", "w") as f:
        f.write("#!/bin/sh\n"
                f'line={tool}; for a in "$@"; do line="$line$(printf "\\t%s" "$a")"; done\n'
                f'printf "%s\\n" "$line" >> "{log}"\n'
                + body)
    os.chmod(p + ".new", 0o755)
    os.replace(p + ".new", p)  # a run that starts meanwhile sees the old tool or the new one


def environment(home, fixture, bindir):
    runtime = os.path.join(home.root, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    config = os.path.join(home.home, ".config")
    env = dict(os.environ)
    env.update(
        HOME=home.home,
        XDG_RUNTIME_DIR=runtime,
        XDG_CONFIG_HOME=config,
        XDG_DATA_HOME=os.path.join(home.home, ".local", "share"),
        XDG_CACHE_HOME=os.path.join(home.home, ".cache"),
        LANG="en_US.UTF-8",
        LANGUAGE="en_US",
        TOLVA_AUTOMATION="1",
        TOLVA_TEST_LOG=os.path.join(home.root, "shell.log"),
        WEBKIT_DISABLE_COMPOSITING_MODE="1",
        NO_AT_BRIDGE="1",
        PATH=bindir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
    )
    env.pop("LC_ALL", None)
    settings = []
    if fixture.theme == "dark":
        settings.append("gtk-application-prefer-dark-theme=1")
    if fixture.reduced_motion:
        settings.append("gtk-enable-animations=0")
    if settings:
        os.makedirs(os.path.join(config, "gtk-3.0"), exist_ok=True)
        with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as f:
            f.write("[Settings]\n" + "\n".join(settings) + "\n")
    if fixture.monitor is not None:
        data = os.path.join(env["XDG_DATA_HOME"], "com.tolva.app")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "monitor_config.json"), "w") as f:
            json.dump({"monitorEnabled": bool(fixture.monitor)}, f)
    return env


def build_home(fixture):
    home = Home()
    for build in fixture.contents:
        build(home)
    return home


# --- the running program -----------------------------------------------------

FIND = """
const [sel, text] = arguments;
const squeeze = (s) => s.replace(/\\s+/g, ' ').trim();
for (const el of document.querySelectorAll(sel)) {
  const r = el.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) continue;
  if (text === null || squeeze(el.textContent).includes(text)) return el;
}
return null;
"""

# The element's box, and whether an animation that ends is still running on
# it or on an element around it.
AT_REST = """
const el = arguments[0];
const r = el.getBoundingClientRect();
let moving = false;
for (let n = el; n && !moving; n = n.parentElement)
  moving = n.getAnimations().some(a => a.playState === 'running'
    && a.effect && a.effect.getComputedTiming().iterations !== Infinity);
return [r.x, r.y, r.width, r.height, moving];
"""


class Setup:
    """A fixture made ready without the program: the home, the fake tools
    and the environment (for the headless driver, or a benchmark)."""

    def __init__(self, fixture):
        self.fixture = fixture
        self.home = build_home(fixture)
        self.bindir, self.tools_log = write_tools(self.home, fixture)
        self.env = environment(self.home, fixture, self.bindir)
        self.shell_log = self.env["TOLVA_TEST_LOG"]

    def set_tool(self, name, body):
        """Gives a fake tool a new body (shell) from now on, the call log kept."""
        write_tool(self.bindir, self.tools_log, name, body)

    def gate(self, name):
        """A gate a fake tool waits at: (shell that waits until it opens; the
        function that opens it). Each name is one gate, shut again by this
        call. Opening it waits until every call that came to it has gone
        through: a call the program ended first (its time limit for the
        tool) fails the journey, which then did not hold what it meant to,
        unless the journey expects that many calls ended (a cancel ends the
        scan's tools). `came()` counts the calls that came to it, `ended()`
        those whose process is gone without having gone through."""
        path = os.path.join(self.home.root, f"gate-{name}")
        came, through = path + ".came", path + ".through"
        for p in (path, came, through):
            if os.path.exists(p):
                os.remove(p)
        # The cap only ends a tool of a journey that failed before opening the gate.
        wait = (f'echo $$ >> "{came}"\n'
                f'i=0; while [ ! -e "{path}" ] && [ $i -lt 1800 ]; do sleep 0.1; i=$((i+1)); done\n'
                f'[ -e "{path}" ] && echo $$ >> "{through}"\n')

        def pids(p):
            if not os.path.exists(p):
                return []
            with open(p) as f:
                return [int(line) for line in f if line.strip().isdigit()]

        def alive(pid):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    return f.read().rsplit(")", 1)[1].split()[0] != "Z"
            except (OSError, IndexError):
                return False

        def ended():
            done = set(pids(through))
            return sum(1 for pid in pids(came) if pid not in done and not alive(pid))

        def release(expect_ended=0):
            open(path, "w").close()
            if not wait_until(lambda: len(pids(through)) + ended() >= len(pids(came)), WAIT):
                raise AssertionError(f"the calls of the {name} gate did not go through once it opened")
            if ended() != expect_ended:
                raise AssertionError(f"{ended()} call(s) of the {name} gate ended before it opened, "
                                     f"{expect_ended} expected")

        release.ended = ended
        release.came = lambda: len(pids(came))
        return wait, release

    def tool_calls(self, name=None):
        if not os.path.exists(self.tools_log):
            return []
        out = []
        with open(self.tools_log) as f:
            for line in f:
                tool, *args = line.rstrip("\n").split("\t")
                if name is None or tool == name:
                    out.append((tool, args))
        return out

    def _shell_log(self, kind):
        if not os.path.exists(self.shell_log):
            return []
        with open(self.shell_log) as f:
            return [line[len(kind) + 1:].rstrip("\n") for line in f if line.startswith(kind + " ")]

    def calls(self):
        return self._shell_log("call")

    def replies(self):
        """The commands whose answers the shell handed back to the page, in order."""
        return self._shell_log("reply")

    def loads(self):
        return self._shell_log("load")

    def mark_calls(self):
        """Forgets the calls, replies and loads so far: later ones start from here."""
        open(self.shell_log, "w").close()


class App(Setup):
    def __init__(self, fixture):
        super().__init__(fixture)
        # The attached drives made for it; none where the machine lets no
        # test mount (the checks that need one say so and pass over it).
        self.drives = fixture.drives if fixture.drives and private_mounts_allowed() else []
        self.wd = WebDriver(self.env, self.drives)
        self.started_at = None
        self.start(fixture.args)
        if fixture.local is not None or fixture.session:
            self.seed(local=fixture.local or {}, session=fixture.session or {})

    def start(self, args=()):
        self.started_at = time.time()
        self.wd.start(args)
        self.wait_page()

    def restart(self, args=()):
        pid = tolva_pid()
        self.wd.stop_session()
        if not wait_until(lambda: ended(self.env, pid), 30):
            # Still running, it would hold the single-instance lock and
            # take the new start for a second launch.
            if pid:
                os.kill(pid, signal.SIGTERM)
            expect(wait_until(lambda: ended(self.env, pid), 30), "the program did not end")
        self.start(args)

    def close(self):
        self.wd.quit()
        self.home.remove()

    def wait_page(self, timeout=30):
        def ready():
            try:
                return self.js("return [document.readyState, !!document.getElementById('root'),"
                               " typeof window.__TOLVA_IPC__]") == ["complete", True, "object"]
            except Exception:
                return False

        self.wait(ready, "the page to load", timeout)

    def reload(self):
        self.wd.refresh()
        self.wait_page()

    def js(self, script, *args):
        return self.wd.execute(script, *args)

    def js_async(self, script, *args):
        return self.wd.execute_async(script, *args)

    def wait(self, fn, what, timeout=WAIT):
        deadline = time.time() + timeout
        last = None
        while True:
            try:
                v = fn()
                if v:
                    return v
            except Exception as e:  # noqa: BLE001 - retried until the deadline
                last = e
            if time.time() > deadline:
                raise AssertionError(f"timed out waiting for {what}" + (f" ({last})" if last else ""))
            time.sleep(0.1)

    def find(self, sel, text=None):
        return self.js(FIND, sel, text)

    def wait_css(self, sel, text=None, timeout=WAIT):
        return self.wait(lambda: self.find(sel, text), f"{sel!r}" + (f" with {text!r}" if text else ""), timeout)

    def wait_text(self, sel, text, timeout=WAIT):
        return self.wait_css(sel, text, timeout)

    def wait_gone(self, sel, text=None, timeout=WAIT):
        self.wait(lambda: self.find(sel, text) is None, f"{sel!r} to go", timeout)

    def texts(self, sel):
        return self.js("return [...document.querySelectorAll(arguments[0])]"
                       ".map(e => e.textContent.replace(/\\s+/g, ' ').trim())", sel)

    def click(self, sel, text=None):
        el = self.wait_css(sel, text)
        # A moving element (a transition, a card being placed) is clicked
        # where it comes to rest, not where it was when found. A page short
        # of time draws no new frame between two looks, so an unchanged box
        # alone does not say it rests: no animation of it or of a box around
        # it may still run (the endless ones, spinners, move nothing).
        last = [None]

        def at_rest():
            now = self.js(AT_REST, el)
            still = now == last[0]
            last[0] = now
            return still and not now[4]

        self.wait(at_rest, f"{sel!r} to come to rest")
        self.wd.click(el)

    def type(self, sel, text, text_of=None):
        self.wd.send_keys(self.wait_css(sel, text_of), text)

    def _storage(self, which):
        return self.js(f"const s = {which}; const o = {{}};"
                       " for (let i = 0; i < s.length; i++) o[s.key(i)] = s.getItem(s.key(i)); return o;")

    def local(self):
        return self._storage("localStorage")

    def session(self):
        return self._storage("sessionStorage")

    def seed(self, local=None, session=None):
        """Writes the keys (a value that is not a string is written as JSON;
        None removes the key), then reloads so the page starts from them."""
        self.js("""
            const [local, session] = arguments;
            for (const [store, keys] of [[localStorage, local], [sessionStorage, session]])
              for (const [k, v] of Object.entries(keys || {})) {
                if (v === null) store.removeItem(k);
                else store.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
              }""", local or {}, session or {})
        self.reload()

    def screenshot(self, name):
        # A dialog still fading in shows what lies beneath it: the picture
        # is taken once no animation that ends is running (a spinner's
        # does not end and does not count).
        still = """return !document.getAnimations().some(a => a.playState === 'running'
          && a.effect && a.effect.getComputedTiming().iterations !== Infinity)"""
        if not wait_until(lambda: self.js(still), WAIT):
            print(f"  (the screenshot {name} was taken while an animation ran)", file=sys.stderr)
        return screenshot(name)


def screenshot(name):
    """The X screen as build/e2e/<name>.png (WebDriver's own screenshot
    hangs under Xvfb)."""
    shot = os.path.join(OUT_DIR, f"{name}.png")
    subprocess.run(["/usr/bin/python3", DESKTOP, "--screenshot", shot], check=True, timeout=60)
    expect(os.path.getsize(shot) > 1000, f"the screenshot {name} is empty")
    return shot


def wait_until(fn, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if fn():
            return True
        time.sleep(0.1)
    return False


def alive(pid):
    return os.path.exists(f"/proc/{pid}") and not is_zombie(pid)


def instance_free(env):
    """Whether no program of this runtime folder holds the single-instance
    lock: its process may read as ended (a zombie) while its last threads,
    and the lock, are still going."""
    path = os.path.join(env["XDG_RUNTIME_DIR"], "tolva", "instance.lock")
    try:
        fd = os.open(path, os.O_RDWR | os.O_CLOEXEC | os.O_NOFOLLOW)
    except FileNotFoundError:
        return True
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False
    finally:
        os.close(fd)  # the probe's lock goes with it


def ended(env, pid=None):
    """Whether the program (this process, when given) has ended and let go
    of the lock: a start now is a first start, not a second launch."""
    return (pid is None or not alive(pid)) and instance_free(env)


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


def end_program(env):
    """Ends the running program, if any (by its process id), and waits
    until it has let go of the single-instance lock."""
    pid = tolva_pid()
    if pid is not None:
        try:
            os.kill(pid, signal.SIGTERM)
            if not wait_until(lambda: not alive(pid), 10):
                os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    expect(wait_until(lambda: ended(env, pid), 60), "the program did not end")


def click_notice():
    """Clicks the newest notice on the fake desktop (its default action)."""
    out = subprocess.run(["/usr/bin/python3", DESKTOP, "--click-notice"], capture_output=True, timeout=30)
    return out.returncode == 0


def tray_icon(name):
    """Draws the registered tray item's icon on a dark and a light panel
    into build/e2e/<name>.png; returns the item's {id, iconName, title},
    or None when no item (or no icon of its name) was found."""
    shot = os.path.join(OUT_DIR, f"{name}.png")
    out = subprocess.run(["/usr/bin/python3", DESKTOP, "--tray-icon", shot], capture_output=True, text=True,
                         timeout=120)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout.strip().splitlines()[-1])


def tray_click(label):
    """Asks the fake tray host to click the menu item with this label; the
    host looks for it for up to 60 s (a busy machine registers it late)."""
    out = subprocess.run(["/usr/bin/python3", DESKTOP, "--click", label], capture_output=True, text=True, timeout=120)
    return out.returncode == 0


class Desktop:
    """The fake notification service and tray host on the session bus."""

    def __init__(self):
        if os.path.exists(NOTICES):
            os.remove(NOTICES)
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", DESKTOP, NOTICES],
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(OUT_DIR, "desktop.log"), "w"),
        )
        # The program looks for the tray host and the notification service
        # once, at start: both must be on the bus before any start.
        ready = subprocess.run(["/usr/bin/python3", DESKTOP, "--wait-ready"], timeout=90)
        if ready.returncode != 0:
            raise RuntimeError("the fake desktop did not come up on the session bus")

    def set_tray(self, on):
        """Puts the tray host on the session bus, or takes it off."""
        if getattr(self, "tray", True) == on:
            return
        subprocess.run(["/usr/bin/python3", DESKTOP, "--tray", "on" if on else "off"], check=True, timeout=60)
        self.tray = on

    def notices(self):
        if not os.path.exists(NOTICES):
            return []
        with open(NOTICES) as f:
            return [json.loads(line)["notify"] for line in f if line.strip()]

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def headless_scan(home, env, **args):
    """Runs start_scan through the headless driver on the home, its recorded
    times set again first; its result. `args` replace the page's first-start
    arguments (keepPaths=[...], scanSnapshots=True)."""
    home.retime()
    req = {"id": 1, "cmd": "start_scan",
           "args": {"skipNodeModules": True, "scanSnapshots": False, "keepPaths": [], **args}}
    out = subprocess.run([HEADLESS], input=json.dumps(req) + "\n", env=env, capture_output=True, text=True,
                         timeout=120)
    for line in out.stdout.splitlines():
        msg = json.loads(line)
        if msg.get("id") == 1:
            if "ok" not in msg:
                raise AssertionError(f"start_scan rejected: {msg}")
            return msg["ok"]
    raise AssertionError(f"no answer from the headless driver: {out.stderr[:300]}")


if __name__ == "__main__":
    print(__doc__)
    sys.exit(0)
