#!/usr/bin/env bash
# Start-up with a large size index: the time from exec of build/tolva-headless
# until it answers its first request (get_prescan_status), with a seeded
# prescan_cache.json of 3,000, 12,000, 24,880 and 50,000 folders (the index's
# cap) against the same start with no index. Runs are interleaved across the
# sizes (so load from other work on the machine spreads over all of them) and
# the best of --runs is kept. Prints each size's time, its ratio to the
# start with no index, and the growth from one size to the next against the
# growth of the folder count (linear: about 1).
#
#   bench/startup_bench.sh [--runs N]        goal: <= 0.3 s at 50,000 folders
set -euo pipefail
cd "$(dirname "$0")/.."
runs=7
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift ;;
    *) echo "usage: $0 [--runs N]" >&2; exit 2 ;;
  esac
  shift
done

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tolva-headless >/dev/null
work=$(mktemp -d /tmp/tolva-startup-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
sizes=(0 3000 12000 24880 50000)
for n in "${sizes[@]}"; do
  mkdir -p "$work/data-$n/com.tolva.app"
  ((n == 0)) || python3 bench/index_file.py "$work/data-$n/com.tolva.app/prescan_cache.json" "$n"
done

echo "$(uptime)"
python3 - "$work" "$runs" "${sizes[@]}" <<'PY'
import json, os, subprocess, sys, time

work, runs, sizes = sys.argv[1], int(sys.argv[2]), [int(s) for s in sys.argv[3:]]
best = {n: float("inf") for n in sizes}
for _ in range(runs):
    for n in sizes:
        env = dict(os.environ, HOME=work + "/home", XDG_DATA_HOME=work + "/data-%d" % n)
        t0 = time.perf_counter()
        p = subprocess.Popen(["build/tolva-headless"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        p.stdin.write(b'{"id":1,"cmd":"get_prescan_status","args":{}}\n')
        p.stdin.flush()
        line = p.stdout.readline()
        t = time.perf_counter() - t0
        p.stdin.close()
        p.wait()
        got = json.loads(line)["ok"]["indexedDirs"]
        if got != n:
            sys.exit("index of %d folders loaded as %d" % (n, got))
        best[n] = min(best[n], t)
base = best[sizes[0]]
print("start-up, best of %d:" % runs)
prev = None
for n in sizes:
    size = os.path.getsize(work + "/data-%d/com.tolva.app/prescan_cache.json" % n) if n else 0
    line = "  %6d folders %5.1f MB  %6.3f s  %5.1f x no index" % (n, size / 1e6, best[n], best[n] / base)
    if prev and prev[0]:
        grow_t = (best[n] - base) / max(best[prev[0]] - base, 1e-6)
        line += "   growth %.2f for %.2f x the folders" % (grow_t, n / prev[0])
    print(line)
    prev = (n, best[n])
ok = best[sizes[-1]] <= 0.3
print("largest index: %.3f s (goal <= 0.3 s): %s" % (best[sizes[-1]], "met" if ok else "NOT met"))
sys.exit(0 if ok else 1)
PY
