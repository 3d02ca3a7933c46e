#!/usr/bin/env bash
# Keep-list cost in a clean (bench/clean_bench.cpp): clean_files of N paths
# with a keep list of N entries against the same clean with an empty keep
# list, in one run, best of --runs each, on a tmpfs when /dev/shm has one
# (the rules' cost, not the disk's). Prints the times and the ratio per N,
# and beside them the same removals with no rule at all, the floor.
# Goal: the keep list costs at most 1.5 times the clean without it, at every
# size (the page sends the whole keep list with every clean).
#
# With --trash, the move to the Trash instead (bench/trash_bench.cpp): N
# files (10,000 by default) moved as a clean moves them against `gio trash`
# of as many (Debian's libglib2.0-bin), each on a fresh home on the same
# tmpfs, in --runs interleaved rounds (5 by default). Goal: the move takes at
# most as long as gio's own (its start-up left out), --goal 1.0.
#
#   bench/clean_bench.sh [--runs N] [--goal X] [N...]     (defaults: 3, 1.5, 2000 20000)
#   bench/clean_bench.sh --trash [--runs N] [--goal X] [N]
set -euo pipefail
cd "$(dirname "$0")/.."

runs="" goal="" sizes=() program=clean_bench
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift ;;
    --goal) goal="$2"; shift ;;
    --trash) program=trash_bench ;;
    [0-9]*) sizes+=("$1") ;;
    *) echo "usage: $0 [--trash] [--runs N] [--goal X] [N...]" >&2; exit 2 ;;
  esac
  shift
done
if [[ $program == trash_bench ]]; then
  command -v gio >/dev/null || { echo "gio is missing (Debian: libglib2.0-bin)" >&2; exit 2; }
  : "${runs:=5}" "${goal:=1.0}"
  ((${#sizes[@]})) || sizes=(10000)
else
  : "${runs:=3}" "${goal:=1.5}"
  ((${#sizes[@]})) || sizes=(2000 20000)
fi

base=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && base=/dev/shm
work=$(mktemp -d "$base/tolva-clean-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tolva_core >/dev/null
g++ -std=c++20 -O2 -Isrc "bench/$program.cpp" build/libtolva_core.a \
  $(pkg-config --libs libplist-2.0 libbrotlidec libbrotlienc) -lcrypto -lpthread -o "$work/$program"

if [[ $program == trash_bench ]]; then
  echo "the move to the Trash against gio trash, under $base; $(nproc) CPUs"
  "$work/trash_bench" "$work" "$runs" "$goal" "${sizes[0]}"
else
  echo "clean with and without a keep list, best of $runs, under $base; $(nproc) CPUs"
  "$work/clean_bench" "$work" "$runs" "$goal" "${sizes[@]}"
fi
