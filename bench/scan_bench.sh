#!/usr/bin/env bash
# A whole scan (start_scan through build/tolva-headless) against `du -sk`
# and `gdu -n -p` of the same home, warm, on all the CPUs and under
# `taskset -c 0,1`. The runs are interleaved (one of each tool in turn, so
# load from other work on the machine falls on all of them) after one
# warm-up pass, and the best of --runs is kept. Prints the times, the ratios
# and the driver's own peak memory (VmHWM) for each home.
#
#   bench/scan_bench.sh [--runs N] HOME...
#
# Homes: bench/walk_tree.py OUT (generated), bench/real_home.sh OUT (copies of
# real trees). Goals: scan <= 0.15 x du and <= 0.3 x gdu on 8 CPUs,
# <= 0.5 x du on 2 CPUs; peak memory <= 64 MB at 1.5 M files.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
while [[ $# -gt 0 && "$1" == --* ]]; do
  case "$1" in
    --runs) runs="$2"; shift ;;
    *) echo "usage: $0 [--runs N] HOME..." >&2; exit 2 ;;
  esac
  shift
done
(($#)) || { echo "usage: $0 [--runs N] HOME..." >&2; exit 2; }
command -v gdu >/dev/null || { echo "gdu is missing (apt-get install gdu)" >&2; exit 2; }
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tolva-headless >/dev/null
data=$(mktemp -d /tmp/tolva-scan-bench-XXXXXX)
trap 'rm -rf "$data"' EXIT

python3 - "$runs" "$data" "$@" <<'PY'
import json, os, subprocess, sys, time

runs, data, homes = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
two = ["taskset", "-c", "0,1"]
request = (b'{"id":1,"cmd":"start_scan","args":{"skipNodeModules":false,'
           b'"scanSnapshots":false,"keepPaths":[]}}\n')


def run(cmd, env=None, stdin=b""):
    t0 = time.perf_counter()
    p = subprocess.run(cmd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    t = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("%s failed (%d)" % (" ".join(cmd), p.returncode))
    return t, p.stdout


def scan(home, prefix):
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=data, TOLVA_HEADLESS_PEAK_MEMORY="1")
    t, out = run(prefix + ["build/tolva-headless"], env, request)
    peak, keys = 0, 0
    for line in out.splitlines():
        j = json.loads(line)
        if "peakMemoryKiB" in j:
            peak = j["peakMemoryKiB"]
        if j.get("id") == 1:
            if "ok" not in j:
                sys.exit("scan failed: %s" % j)
            keys = len(j["ok"])
    return t, peak, keys


print(os.popen("uptime").read().strip(), "; %d CPUs" % os.cpu_count())
for home in homes:
    files = int(subprocess.run(["find", home, "-type", "f"], stdout=subprocess.PIPE).stdout.count(b"\n"))
    tools = {
        "du": lambda p: run(p + ["du", "-sk", home])[0],
        "gdu": lambda p: run(p + ["gdu", "-n", "-p", home])[0],
        "scan": lambda p: scan(home, p)[0],
    }
    best = {}
    peak = 0
    for r in range(runs + 1):  # the first pass warms the page cache
        for cpus, prefix in (("8", []), ("2", two)):
            for name in ("du", "gdu", "scan"):
                if name == "scan":
                    t, pk, keys = scan(home, prefix)
                    peak = max(peak, pk)
                else:
                    t = tools[name](prefix)
                if r:
                    key = (name, cpus)
                    best[key] = min(best.get(key, t), t)
    print("%s: %d files; warm, best of %d, interleaved" % (home, files, runs))
    for cpus in ("8", "2"):
        du, gdu, sc = best[("du", cpus)], best[("gdu", cpus)], best[("scan", cpus)]
        print("  %s CPUs: scan %.3f s, du -sk %.3f s, gdu -n -p %.3f s;  scan/du %.2f  scan/gdu %.2f"
              % (cpus, sc, du, gdu, sc / du, sc / gdu))
    print("  driver peak memory %.1f MB (%d keys in the answer)" % (peak / 1024, keys))
    ok8 = best[("scan", "8")] / best[("du", "8")] <= 0.15 and best[("scan", "8")] / best[("gdu", "8")] <= 0.3
    ok2 = best[("scan", "2")] / best[("du", "2")] <= 0.5
    print("  goals: 8 CPUs %s, 2 CPUs %s" % ("met" if ok8 else "NOT met", "met" if ok2 else "NOT met"))
PY
