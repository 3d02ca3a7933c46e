#!/usr/bin/env python3
"""Writes a seeded tree for the duplicate-search benchmark.

Under OUT/home: Downloads, Desktop and Documents, nested up to three folders
deep, about 3 GiB in some 175 files of 10 MiB to 250 MiB:
  - single files with contents of their own;
  - a fifth of the files duplicated, in groups of two to five copies;
  - families of same-length files that differ only in their last byte;
  - pairs of same-length files whose first MiB differs;
  - a few hard-linked pairs (two names, one file: not duplicates).
Every file's first MiB is seeded random; the rest repeats a random pool from
a seeded offset, so writing is fast and contents never collide by accident.
Prints the expected duplicate groups (tab-separated paths, one group a line)
to OUT/expected.txt.
"""
import argparse
import os
import random

MiB = 1 << 20
POOL = 32 * MiB


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=20261216)
    args = ap.parse_args()
    r = random.Random(args.seed)
    pool = r.randbytes(POOL)
    home = os.path.join(args.out, "home")
    roots = ["Downloads", "Desktop", "Documents"]
    used = set()
    counter = [0]

    def place(name):
        parts = [r.choice(roots)] + [f"dir{r.randrange(6)}" for _ in range(r.randrange(4))]
        counter[0] += 1
        path = os.path.join(home, *parts, f"{counter[0]:04d}-{name}")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    def length():
        x = r.random()
        if x < 0.90:
            n = r.randrange(10 * MiB + MiB // 2, 14 * MiB)
        else:
            n = r.randrange(14 * MiB, 40 * MiB)
        while n in used:
            n += 1
        used.add(n)
        return n

    def write(path, header, offset, n, last=None):
        with open(path, "wb") as f:
            f.write(header)
            left = n - len(header)
            pos = offset
            while left > 0:
                chunk = pool[pos:pos + min(left, POOL - pos)]
                if last is not None and len(chunk) == left:
                    chunk = chunk[:-1] + bytes([last])
                f.write(chunk)
                left -= len(chunk)
                pos = (pos + len(chunk)) % POOL

    def content(n):
        return r.randbytes(MiB), r.randrange(POOL)

    groups = []
    for i in range(90):  # singles
        n = length()
        h, o = content(n)
        write(place("single.bin"), h, o, n)
    n = 180 * MiB + 7
    h, o = content(n)
    write(place("big-single.mov"), h, o, n)
    sizes = [250 * MiB + 3] + [None] * 9
    for s in sizes:  # duplicate groups of two to five copies
        n = s or length()
        h, o = content(n)
        copies = 2 if s else r.randrange(2, 6)
        group = []
        for c in range(copies):
            p = place("dup.bin")
            write(p, h, o, n)
            group.append(p)
        groups.append(group)
    for fam in range(8):  # same length, differ in the last byte only
        n = 110 * MiB + 11 if fam == 0 else length()
        h, o = content(n)
        for k in range(2 if fam == 0 else r.randrange(3, 5)):
            write(place("near.bin"), h, o, n, last=k)
    for pair in range(5):  # same length, first MiB differs
        n = length()
        for k in range(2):
            h, o = content(n)
            write(place("prefix.bin"), h, o, n)
    for hl in range(4):  # hard links: one file, two names
        n = length()
        h, o = content(n)
        p = place("linked.bin")
        write(p, h, o, n)
        q = place("linked-too.bin")
        os.link(p, q)

    with open(os.path.join(args.out, "expected.txt"), "w") as f:
        for g in groups:
            f.write("\t".join(sorted(g)) + "\n")


if __name__ == "__main__":
    main()
