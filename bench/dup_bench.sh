#!/usr/bin/env bash
# Duplicate-search benchmark: Tolva's search against jdupes and rdfind on the
# same seeded tree (bench/dup_tree.py), warm and, with --cold, with the page
# cache dropped before every timed run (needs root). Prints each wall time
# (best of --runs), the ratio to the fastest other tool, and whether every
# tool found the same groups. Goal: Tolva at most 0.8 times the fastest.
#
#   bench/dup_bench.sh [--cold] [--runs N] [--dir DIR] [--keep]
set -euo pipefail
cd "$(dirname "$0")/.."

cold=0 runs=3 dir=/work/tmp-dup-bench keep=0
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
roots=("$home/Downloads" "$home/Desktop" "$home/Documents")
min=10485760
out="$dir/out"
mkdir -p "$out"
trap '((keep)) || rm -rf "$dir"' EXIT

drop() {
  ((cold)) || return 0
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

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

timeit() {  # name, command...: best wall time of $runs runs, in seconds
  local name=$1 best="" t
  shift
  ((cold)) || "$@" >/dev/null 2>&1 || true  # warm the cache once
  for ((i = 0; i < runs; i++)); do
    drop
    local t0 t1
    t0=$(date +%s.%N)
    "$@"
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [[ -z "$best" ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
  done
  printf '%s %.3f\n' "$name" "$best"
}

run_tolva() { "$bin" "$home" >"$out/tolva.txt"; }
run_jdupes() { jdupes -r -q -X size+=:10MiB "${roots[@]}" >"$out/jdupes.txt" 2>/dev/null || true; }
run_rdfind() { rdfind -dryrun true -minsize $min -outputname "$out/rdfind.txt" "${roots[@]}" >/dev/null 2>&1; }

mode=warm; ((cold)) && mode=cold
echo "duplicate search, $mode cache, best of $runs; tree: $(du -sh "$home" | cut -f1) in $(find "$home" -type f | wc -l) files"
results=$(timeit tolva run_tolva; timeit jdupes run_jdupes; timeit rdfind run_rdfind)
echo "$results"

expected=$(sort "$dir/expected.txt")
same=1
for t in tolva jdupes rdfind; do
  if [[ "$(groups_$t)" == "$expected" ]]; then
    echo "$t: the expected $(echo "$expected" | wc -l) groups"
  else
    echo "$t: groups differ from the expected ones"; same=0
  fi
done
python3 - "$results" <<'PY'
import sys
t = dict((l.split()[0], float(l.split()[1])) for l in sys.argv[1].splitlines())
ref = min(t["jdupes"], t["rdfind"])
name = "jdupes" if t["jdupes"] <= t["rdfind"] else "rdfind"
print(f"ratio tolva/jdupes {t['tolva'] / t['jdupes']:.2f}, tolva/rdfind {t['tolva'] / t['rdfind']:.2f}; "
      f"against the fastest ({name}) {t['tolva'] / ref:.2f} (goal <= 0.80)")
PY
((same))
