#!/usr/bin/env bash
# Folder explorer speed: a live explore_path of the benchmark home's largest
# folder against `du -sk` of the same folder, and the same request answered
# from the size index against the live listing. All three run in one go on a
# warm page cache; the figures are ratios, so the machine's speed cancels out.
#
#   bench/explore_bench.sh [build-dir] [files]     (defaults: build, 60000)
#
# Goal: the answer from the index costs under 1% of the live listing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
FILES=${2:-60000}
WORK=$(mktemp -d /tmp/tolva-explore-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

python3 - "$BUILD/tolva-headless" "$WORK" "$FILES" <<'PY'
import json, os, random, subprocess, sys, time

driver, work, files = sys.argv[1], sys.argv[2], int(sys.argv[3])
home = os.path.join(work, "home")
rng = random.Random(20261216)

# A seeded fake home: a few small folders and one large tree (about 80% of
# the files) under Projects, whose top level holds 40 folders so the index
# keeps its listing.
def make_tree(root, count, fanout, depth):
    os.makedirs(root, exist_ok=True)
    if depth == 0 or count <= fanout:
        for i in range(count):
            with open(os.path.join(root, "f%05d.dat" % i), "wb") as f:
                f.write(b"x" * rng.choice((0, 100, 1500, 5000, 20000)))
        return
    share = count // fanout
    for i in range(fanout):
        make_tree(os.path.join(root, "d%02d" % i), share, fanout, depth - 1)

make_tree(os.path.join(home, "Projects"), int(files * 0.8), 40, 3)
for name in ("Documents", "Downloads", "Library/Caches"):
    make_tree(os.path.join(home, name), int(files * 0.2 / 3), 10, 2)

largest = os.path.join(home, "Projects")
env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(work, "data"))
env.pop("TOLVA_HEADLESS_BACKGROUND", None)
proc = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

def request(rid, cmd, args):
    start = time.perf_counter()
    proc.stdin.write(json.dumps({"id": rid, "cmd": cmd, "args": args}) + "\n")
    proc.stdin.flush()
    while True:
        msg = json.loads(proc.stdout.readline())
        if msg.get("id") == rid:
            return time.perf_counter() - start, msg

def du():
    start = time.perf_counter()
    subprocess.run(["du", "-sk", largest], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

du()  # warm the page cache for both sides
t_live, live = request(1, "explore_path", {"path": largest})
t_du = du()
t_index, cached = request(2, "explore_path", {"path": largest})
proc.stdin.close()
proc.wait()

assert "ok" in live and not live["ok"]["fromCache"], live
assert "ok" in cached and cached["ok"]["fromCache"], cached
assert cached["ok"]["entries"] == live["ok"]["entries"]
ratio_du = t_live / t_du
ratio_index = t_index / t_live
print("files: %d in %s (%d children)" % (files, largest, len(live["ok"]["entries"])))
print("live explore_path: %.1f ms; du -sk: %.1f ms; ratio live/du: %.2f" % (t_live * 1e3, t_du * 1e3, ratio_du))
print("explore_path from the index: %.3f ms; ratio index/live: %.4f (goal < 0.01): %s"
      % (t_index * 1e3, ratio_index, "met" if ratio_index < 0.01 else "NOT MET"))
sys.exit(0 if ratio_index < 0.01 else 1)
PY
