#!/usr/bin/env bash
# What a whole scan offers on a generated Linux home (bench/linux_home.py),
# against what is there. Prints, by place, the bytes there, the bytes the
# scan offers and the bytes it preselects; then the shares of the home's
# reclaimable bytes (all but the user's own places) that it offers and that
# it preselects; and the bytes a clean of the preselection would remove that nothing
# regenerates (the "own" and "judgment" places), which must be 0. Exits 1
# when a place a row names in its Linux reading is not offered whole, or
# when the preselection would remove anything not regenerable.
#
#   bench/linux_offer.sh [--scale X] [OUT]   (OUT: where the home is made; a temporary folder by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scale=0.02
if [[ ${1:-} == --scale ]]; then scale=$2; shift 2; fi
out=${1:-}
if [[ -z $out ]]; then
  out=$(mktemp -d /tmp/tolva-linux-home-XXXXXX)
  trap 'rm -rf "$out"' EXIT
fi
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tolva-headless >/dev/null
python3 bench/linux_home.py "$out" --scale "$scale"

python3 - "$out" <<'PY'
import json, os, subprocess, sys

out = sys.argv[1]
manifest = json.load(open(os.path.join(out, "manifest.json")))
home = manifest["home"]
env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
env.update(HOME=home)
request = (b'{"id":1,"cmd":"start_scan","args":{"skipNodeModules":false,'
           b'"scanSnapshots":false,"keepPaths":[]}}\n')
p = subprocess.run(["build/tolva-headless"], input=request, stdout=subprocess.PIPE,
                   stderr=subprocess.DEVNULL, env=env, check=True)
answer = None
for line in p.stdout.splitlines():
    if line.startswith(b'{"id":1,'):
        answer = json.loads(line)
if not answer or "ok" not in answer:
    sys.exit("scan failed: %r" % answer)

# Every path the scan offers, and whether the page preselects it: the parts
# of a "free" finding and the confirmed app leftovers; a finding that lists
# no parts, and anything else with a path and a size, is offered for the
# user to choose.
offered, ticked = set(), set()


def walk(node, block):
    if isinstance(node, dict):
        if "categoryName" in node:
            if not node.get("subItems"):
                offered.add(node["path"])
            for s in node.get("subItems") or []:
                offered.add(s["path"])
                if node.get("reclaim") == "free" or (block == "appLeftovers" and s.get("confidence") == "confirmed"):
                    ticked.add(s["path"])
            return
        if isinstance(node.get("path"), str) and "size" in node:
            offered.add(node["path"])
        for v in node.values():
            walk(v, block)
    elif isinstance(node, list):
        for v in node:
            walk(v, block)


for key, block in answer["ok"].items():
    walk(block, key)


def under(paths, f):
    while True:
        if f in paths:
            return True
        up = os.path.dirname(f)
        if up == f:
            return False
        f = up


def allocated(f):
    return os.lstat(f).st_blocks * 512


rows, failures = [], []
totals = {"reclaimable": 0, "offered": 0, "preselected": 0, "not_regenerable_removed": 0}
for place in manifest["places"]:
    there = offer = tick = 0
    for root, dirs, files in os.walk(os.path.join(home, place["place"])):
        for name in files:
            f = os.path.join(root, name)
            size = allocated(f)
            there += size
            offer += size if under(offered, f) else 0
            tick += size if under(ticked, f) else 0
    rows.append((place["place"], place["class"], place["row"], there, offer, tick))
    if place["class"] != "own":
        totals["reclaimable"] += there
        totals["offered"] += offer
        totals["preselected"] += tick
    if place["class"] in ("own", "judgment"):
        totals["not_regenerable_removed"] += tick
    if place["row"] and offer != there:
        failures.append("%s: %d of %d bytes offered" % (place["place"], offer, there))
    if place["class"] in ("own", "judgment") and tick:
        failures.append("%s: %d bytes of the user's own preselected" % (place["place"], tick))

MB = 1 << 20
print("%-58s %-8s %-4s %10s %10s %10s" % ("place", "holds", "row", "there MB", "offered", "preselect"))
for rel, kind, row, there, offer, tick in rows:
    print("%-58s %-8s %-4s %10.1f %10.1f %10.1f" % (rel, kind, "yes" if row else "", there / MB, offer / MB, tick / MB))
for what in ("offered", "preselected"):
    share = 100.0 * totals[what] / totals["reclaimable"] if totals["reclaimable"] else 0
    print("%s: %.1f of %.1f MB reclaimable (%.0f %%)" % (what, totals[what] / MB, totals["reclaimable"] / MB, share))
print("not regenerable, removed by a clean of the preselection: %d bytes" % totals["not_regenerable_removed"])
for f in failures:
    print("NOT MET: " + f)
sys.exit(1 if failures else 0)
PY
