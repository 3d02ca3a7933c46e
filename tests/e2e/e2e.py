"""End-to-end journeys of the desktop program, driven by WebKitWebDriver.

Run by tests/e2e/run inside xvfb-run and dbus-run-session:

    tests/e2e/run                 every journey file
    tests/e2e/run page_shell ...  only the files whose names hold these words

Each file tests/e2e/journeys/test_*.py is one program start on its own
fixture home (harness.py tells how to write one). A fake desktop on the
private session bus (fake_desktop.py) plays the notification service and
the tray host for the whole run; a file whose fixture says tray=False runs
with the tray host off the bus, as on a desktop without a tray.
"""

import importlib.util
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

JOURNEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "journeys")


def discover(words):
    names = sorted(n for n in os.listdir(JOURNEYS) if n.startswith("test_") and n.endswith(".py"))
    if words:
        names = [n for n in names if any(w in n for w in words)]
    for n in names:
        spec = importlib.util.spec_from_file_location(f"journeys.{n[:-3]}", os.path.join(JOURNEYS, n))
        mod = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(mod)
        yield n[5:-3], mod


def title(fn):
    doc = (fn.__doc__ or "").strip().splitlines()
    return doc[0].strip() if doc else fn.__name__[5:].replace("_", " ")


def main(words):
    os.makedirs(harness.OUT_DIR, exist_ok=True)
    results = []

    def report(name, error):
        results.append((name, error))
        if error is None:
            print(f"e2e: ok   {name}", flush=True)
        else:
            print(f"e2e: FAIL {name}: {error}", flush=True)

    desktop = harness.Desktop()
    try:
        for file_name, mod in discover(words):
            fixture = getattr(mod, "FIXTURE", None) or harness.Fixture()
            checks = [fn for n, fn in vars(mod).items() if n.startswith("test_") and callable(fn)]
            desktop.set_tray(fixture.tray)
            try:
                app = None
                try:
                    app = harness.App(fixture) if fixture.start else harness.Setup(fixture)
                except Exception as e:  # noqa: BLE001 - every check of the file fails with it
                    for fn in checks:
                        report(f"{file_name}: {title(fn)}", f"the program did not start: {e}")
                    continue
                try:
                    for fn in checks:
                        try:
                            fn(app)
                            report(f"{file_name}: {title(fn)}", None)
                        except Exception as e:  # noqa: BLE001 - reported, then the file goes on
                            if not isinstance(e, AssertionError):
                                traceback.print_exc()
                            report(f"{file_name}: {title(fn)}", e)
                finally:
                    if app:
                        (app.close if fixture.start else app.home.remove)()
            finally:
                desktop.set_tray(True)
    finally:
        desktop.stop()

    failed = [n for n, e in results if e]
    print(f"e2e: {len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
