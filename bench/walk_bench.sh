#!/usr/bin/env bash
# Walk and scan benchmark on a seeded fake home (bench/walk_tree.py, about
# 300,000 files). In one run it times, best of --runs each:
#   (a) get_dir_size_recursive over the whole home on one thread, and on the
#       default number of walk threads (for information);
#   (b) a minimal single-threaded walker (openat, readdir, fstatat);
#   (c) du -sk of the home;
#   (d) a whole start_scan through build/tolva-headless with HOME at the tree,
#       with the driver's peak memory.
# and prints the wall times, the ratios a/b (goal <= 1.15) and d/c (goal
# <= 0.5) and the peak memory (goal <= 150 MB). --cold drops the page cache
# before every timed run (needs root).
#
#   bench/walk_bench.sh [--cold] [--runs N] [--dir DIR] [--scale X] [--keep]
set -euo pipefail
cd "$(dirname "$0")/.."

cold=0 runs=3 dir=/work/tmp-walk-bench keep=0 scale=0.85
while (($#)); do
  case "$1" in
    --cold) cold=1 ;;
    --runs) runs="$2"; shift ;;
    --dir) dir="$2"; shift ;;
    --scale) scale="$2"; shift ;;
    --keep) keep=1 ;;
    *) echo "usage: $0 [--cold] [--runs N] [--dir DIR] [--scale X] [--keep]" >&2; exit 2 ;;
  esac
  shift
done
if ((cold)) && [[ $(id -u) -ne 0 ]]; then echo "--cold needs root (drop_caches)" >&2; exit 2; fi

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tolva_core tolva-headless >/dev/null
bin=build/walk_bench
g++ -std=c++20 -O2 -Isrc bench/walk_bench.cpp build/libtolva_core.a \
  $(pkg-config --libs libplist-2.0 libbrotlidec libbrotlienc) -lcrypto -lpthread -o "$bin"

if [[ ! -f "$dir/home/.complete" ]]; then
  avail=$(df --output=avail -k "$(dirname "$dir")" | tail -1)
  ((avail > 8 * 1024 * 1024)) || { echo "need 8 GiB free under $(dirname "$dir")" >&2; exit 1; }
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "writing the tree under $dir ..."
  python3 bench/walk_tree.py "$dir" --scale "$scale"
  touch "$dir/home/.complete"
  sync
fi
home="$dir/home"
((keep)) || trap 'rm -rf "$dir"' EXIT

drop() {
  ((cold)) || return 0
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

best() {  # name, args...: the walk_bench line of the fastest of $runs runs
  local out best_line="" best_t=""
  ((cold)) || "$bin" "$@" >/dev/null  # warm the cache once
  for ((i = 0; i < runs; i++)); do
    drop
    out=$("$bin" "$@")
    local t
    t=$(echo "$out" | cut -d' ' -f2)
    if [[ -z "$best_t" ]] || (($(echo "$t < $best_t" | bc -l))); then best_t=$t best_line=$out; fi
  done
  echo "$best_line"
}

mode=warm; ((cold)) && mode=cold
echo "tree: $(find "$home" -type f | wc -l) files, $(find "$home" -type d | wc -l) folders; $mode cache, best of $runs; $(nproc) CPUs"
results=$(
  best minimal "$home"
  best recursive "$home" 1
  best recursive "$home" 0
  best du "$home"
  best scan "$home" build/tolva-headless
)
echo "$results" | awk '{ printf "  %-12s %8.3f s   %s\n", $1, $2, ($1 == "scan" ? $3 " keys, peak " int($4 / 1024) " MB" : $3 " bytes") }'
python3 - "$results" <<'PY'
import sys
rows = {l.split()[0]: l.split() for l in sys.argv[1].splitlines()}
t = {k: float(v[1]) for k, v in rows.items()}
a, b, a_n, c, d = t["recursive1"], t["minimal"], t["recursive0"], t["du"], t["scan"]
same = rows["recursive1"][2] == rows["minimal"][2] == rows["recursive0"][2]
peak = int(rows["scan"][3]) / 1024
print(f"a/b {a / b:.2f} (goal <= 1.15)   threads speed-up {a / a_n:.1f}x   d/c {d / c:.2f} (goal <= 0.5)   "
      f"peak {peak:.0f} MB (goal <= 150)   same bytes: {'yes' if same else 'NO'}   keys: {rows['scan'][2]}")
ok = a / b <= 1.15 and d / c <= 0.5 and peak <= 150 and same and rows["scan"][2] == "25"
sys.exit(0 if ok else 1)
PY
