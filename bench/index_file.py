#!/usr/bin/env python3
"""Writes a seeded prescan_cache.json holding FOLDERS stored folders, shaped
like the file a burst leaves: a fake home's folders at levels 0 to 5, child
lists (at most 40 children) on levels 0 to 3.

    bench/index_file.py OUT FOLDERS
"""
import json
import random
import sys

out, folders = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261216)
home = "/home/bench"
dirs = {}
t = 1_797_000_000


def add(path, level):
    if len(dirs) >= folders:
        return 0
    entry = {"sz": 0, "at": t, "mt": t - rng.randrange(1, 10_000_000)}
    dirs[path] = entry
    kids = []
    if level < 5:
        for i in range(rng.randrange(2, 12)):
            if len(dirs) >= folders:
                break
            name = "%s%03d" % (rng.choice(("com.app", "d", "pkg", "cache")), rng.randrange(1000))
            child = path + "/" + name
            if child in dirs:
                continue
            size = add(child, level + 1)
            kids.append({"n": name, "s": size, "d": True})
    for i in range(rng.randrange(0, 6)):
        size = rng.randrange(0, 5_000_000)
        kids.append({"n": "file%02d.dat" % i, "s": size})
    total = sum(k["s"] for k in kids)
    entry["sz"] = total
    if level <= 3:
        kids.sort(key=lambda k: -k["s"])
        entry["ch"] = kids
    return total


top = 0
while len(dirs) < folders:
    add("%s/Top%04d" % (home, top), 1)
    top += 1
dirs = dict(list(dirs.items())[:folders])
with open(out, "w") as f:
    f.write(json.dumps({"dirs": dirs}, separators=(",", ":")))
