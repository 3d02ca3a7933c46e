#!/usr/bin/env bash
# Folder explorer speed: a live explore_path of the benchmark home's largest
# folder against `du -sk` of the same folder, and the same request answered
# from the size index against the live listing, all in one process
# (bench/explore_bench.cpp) on a warm page cache. The figures are ratios of
# medians (3 live listings, 3 du runs, 101 answers from the index), so the
# machine's speed cancels out.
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

cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target tolva_core >/dev/null
g++ -std=c++20 -O2 -Isrc bench/explore_bench.cpp "$BUILD/libtolva_core.a" \
  $(pkg-config --libs libplist-2.0 libbrotlidec libbrotlienc) -lcrypto -lpthread -o "$WORK/explore_bench"

LARGEST=$(python3 - "$WORK" "$FILES" <<'PY'
import os, random, sys

work, files = sys.argv[1], int(sys.argv[2])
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

print(os.path.join(home, "Projects"))
PY
)
"$WORK/explore_bench" "$WORK/home" "$LARGEST" "$WORK/data"
