#!/usr/bin/env python3
"""Writes a seeded fake home of long folder chains for the scan benchmark.

Under OUT/home, chains of 40 folders (past the walks' 16-level limit) in the
places a scan sizes (caches, logs, the Trash, developer caches, the
everyday folders, projects with node_modules, .git and build output), with
a few files at every level, side folders at some levels, and node_modules
and .git folders inside the caches, so the answer differs with the skip
flag. A chain gives a walk little to share between threads: the home is
for checking that the scan's answer (bench/scan_bench.sh prints its digest)
stays the same, not for timing. Prints the number of files written.

  bench/deep_home.py OUT
"""
import os
import random
import sys

PLACES = ["Library/Caches/Deep", "Library/Caches/Homebrew", "Library/Caches/CocoaPods", ".npm/_cacache",
          "go/pkg/mod/github.com", ".gradle/caches/x", ".cargo/registry/src", ".cache/pip/http",
          "Library/Application Support/Code/Cache", "Library/Logs/deep", "Documents/deep", "Downloads/deep",
          "Desktop/deep", ".local/share/Trash/files/deep", "Library/Developer/Xcode/DerivedData/x"]


class Writer:
    def __init__(self, home):
        self.home = home
        self.r = random.Random(7)
        self.files = 0

    def files_in(self, folder, count, prefix):
        os.makedirs(folder, exist_ok=True)
        for i in range(count):
            with open(os.path.join(folder, f"{prefix}{i}"), "wb") as f:
                f.write(os.urandom(self.r.randrange(1, 9000)))
            self.files += 1

    def chain(self, rel, depth, side_at, optional_at=()):
        p = os.path.join(self.home, rel)
        for d in range(depth):
            self.files_in(p, 3, "f")
            if d in side_at:
                for b in range(4):
                    self.files_in(os.path.join(p, f"side{b}"), 20, "g")
            if d in optional_at:
                for name in ("node_modules", ".git"):
                    self.files_in(os.path.join(p, name, "x"), 10, "h")
            p = os.path.join(p, f"d{d}")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: deep_home.py OUT")
    w = Writer(os.path.join(sys.argv[1], "home"))
    for rel in PLACES:
        w.chain(rel, 40, side_at=(3, 10, 15, 16, 17, 30), optional_at=(5, 14))
    for i in range(4):
        p = f"Projects/app{i}"
        os.makedirs(os.path.join(w.home, p), exist_ok=True)
        with open(os.path.join(w.home, p, "package.json"), "w") as f:
            f.write("{}")
        w.chain(p + "/node_modules/a", 30, side_at=(2, 14, 15))
        w.chain(p + "/.git/objects", 25, side_at=(1, 12))
        w.chain(p + "/dist", 25, side_at=(1, 16))
    print(f"{w.files} files under {w.home}")


if __name__ == "__main__":
    main()
