#!/usr/bin/env bash
# Duplicate-search benchmark: Tolva's search against jdupes and rdfind on the
# same seeded tree (bench/dup_tree.py), warm and, with --cold, also with the
# page cache dropped before every timed run (needs root). The tools run
# interleaved in rounds (each once per round, the order turning from round to
# round, so load from other work on the machine falls on all of them); each
# ratio is taken within its round and the median of the rounds is printed,
# with the load average. Also checks that every tool found the same groups.
# Goal: Tolva at most 0.7 times jdupes, warm and cold.
#
#   bench/dup_bench.sh [--cold] [--runs N] [--dir DIR] [--keep]
set -euo pipefail
cd "$(dirname "$0")/.."

cold=0 runs=5 dir=/work/tmp-dup-bench keep=0
while (($#)); do
  case "$1" in
    --cold) cold=1 ;;
    --runs) runs="$2"; shift ;;
    --dir) dir="$2"; shift ;;
    --keep) keep=1 ;;
    *) echo "usage: $0 [--cold] [--runs N] [--dir DIR] [--keep]" >&2; exit 2 ;;
  esac
  shift
done

# Set-up: the two reference tools from Debian, and the bench binary.
missing=()
for t in jdupes rdfind; do command -v "$t" >/dev/null || missing+=("$t"); done
if ((${#missing[@]})); then
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tolva_core >/dev/null
bin=build/dup_bench
g++ -std=c++20 -O2 -Isrc bench/dup_bench.cpp build/libtolva_core.a \
  $(pkg-config --libs libplist-2.0 libbrotlidec libbrotlienc) -lcrypto -lpthread -o "$bin" 2>&1

if [[ ! -f "$dir/expected.txt" ]]; then
  avail=$(df --output=avail -k "$(dirname "$dir")" | tail -1)
  ((avail > 6 * 1024 * 1024)) || { echo "need 6 GiB free under $(dirname "$dir")" >&2; exit 1; }
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "writing the tree under $dir ..."
  python3 bench/dup_tree.py "$dir"
  sync
fi
home="$dir/home"
min=10485760
out="$dir/out"
mkdir -p "$out"
trap '((keep)) || rm -rf "$dir"' EXIT

# Each tool's groups, one line each: tab-separated sorted paths, lines sorted.
groups_tolva() { tail -n +2 "$out/tolva.txt" | sort; }
groups_jdupes() {
  python3 - "$out/jdupes.txt" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8", errors="surrogateescape").read()
groups = [sorted(b.split("\n")) for b in text.strip("\n").split("\n\n") if b.strip()]
for paths in sorted("\t".join(g) for g in groups):
    print(paths)
PY
}
groups_rdfind() {
  python3 - "$out/rdfind.txt" <<'PY'
import sys, collections
g = collections.defaultdict(list)
for line in open(sys.argv[1], encoding="utf-8", errors="surrogateescape"):
    if line.startswith("#") or not line.strip():
        continue
    f = line.rstrip("\n").split(" ", 7)
    g[f[1].lstrip("-")].append(f[7])
for paths in sorted("\t".join(sorted(p)) for p in g.values() if len(p) > 1):
    print(paths)
PY
}

run_tolva() { "$bin" "$home" >"$out/tolva.txt"; }
run_jdupes() { jdupes -r -q -X size+=:10MiB "$home/Downloads" "$home/Desktop" "$home/Documents" >"$out/jdupes.txt" 2>/dev/null || true; }
run_rdfind() { rdfind -dryrun true -minsize $min -outputname "$out/rdfind.txt" "$home/Downloads" "$home/Desktop" "$home/Documents" >/dev/null 2>&1; }

modes=warm; ((cold)) && modes="warm cold"
echo "duplicate search; tree: $(du -sh "$home" | cut -f1) in $(find "$home" -type f | wc -l) files"
export -f run_tolva run_jdupes run_rdfind
export bin home out min
python3 - "$runs" $modes <<'PY'
import os, statistics, subprocess, sys, time

runs, modes = int(sys.argv[1]), sys.argv[2:]
names = ["tolva", "jdupes", "rdfind"]


def timed(name):
    t0 = time.perf_counter()
    subprocess.run(["bash", "-c", "run_" + name], check=True)
    return time.perf_counter() - t0


for mode in modes:
    load0 = os.getloadavg()[0]
    times = {n: [] for n in names}
    for r in range(runs + (mode == "warm")):  # a first pass warms the page cache
        for name in names[r % 3:] + names[:r % 3]:
            if mode == "cold":
                subprocess.run(["sync"], check=True)
                with open("/proc/sys/vm/drop_caches", "w") as f:
                    f.write("3\n")
            t = timed(name)
            if mode == "cold" or r:
                times[name].append(t)
    med = {n: statistics.median(times[n]) for n in names}
    ratio = {n: statistics.median(a / b for a, b in zip(times["tolva"], times[n])) for n in ("jdupes", "rdfind")}
    print(f"{mode}, median of {runs} interleaved rounds, load average {load0:.1f} -> {os.getloadavg()[0]:.1f}: "
          f"tolva {med['tolva']:.3f} s, jdupes {med['jdupes']:.3f} s, rdfind {med['rdfind']:.3f} s; "
          f"tolva/jdupes {ratio['jdupes']:.2f} (goal <= 0.70: {'met' if ratio['jdupes'] <= 0.7 else 'NOT met'}), "
          f"tolva/rdfind {ratio['rdfind']:.2f}")
PY

expected=$(sort "$dir/expected.txt")
same=1
for t in tolva jdupes rdfind; do
  if [[ "$(groups_$t)" == "$expected" ]]; then
    echo "$t: the expected $(echo "$expected" | wc -l) groups"
  else
    echo "$t: groups differ from the expected ones"; same=0
  fi
done
((same))
