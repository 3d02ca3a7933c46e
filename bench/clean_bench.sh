#!/usr/bin/env bash
# Keep-list cost in a clean (bench/clean_bench.cpp): clean_files of N paths
# with a keep list of N entries against the same clean with an empty keep
# list, in one run, best of --runs each, on a tmpfs when /dev/shm has one
# (the rules' cost, not the disk's). Prints the times and the ratio per N,
# and beside them the same removals with no rule at all, the floor.
# Goal: the keep list costs at most 1.5 times the clean without it, at every
# size (the page sends the whole keep list with every clean).
#
#   bench/clean_bench.sh [--runs N] [--goal X] [N...]     (defaults: 3, 1.5, 2000 20000)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3 goal=1.5 sizes=()
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift ;;
    --goal) goal="$2"; shift ;;
    [0-9]*) sizes+=("$1") ;;
    *) echo "usage: $0 [--runs N] [--goal X] [N...]" >&2; exit 2 ;;
  esac
  shift
done
((${#sizes[@]})) || sizes=(2000 20000)

base=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && base=/dev/shm
work=$(mktemp -d "$base/tolva-clean-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tolva_core >/dev/null
g++ -std=c++20 -O2 -Isrc bench/clean_bench.cpp build/libtolva_core.a \
  $(pkg-config --libs libplist-2.0 libbrotlidec libbrotlienc) -lcrypto -lpthread -o "$work/clean_bench"

echo "clean with and without a keep list, best of $runs, under $base; $(nproc) CPUs"
"$work/clean_bench" "$work" "$runs" "$goal" "${sizes[@]}"
