#!/usr/bin/env python3
"""The folders a scan lists, from a trace of it.

Reads the per-thread files PREFIX.* that `strace -ff -ttt -y -e
trace=openat,getdents64,close -o PREFIX` wrote of one scan, and writes to OUT the
distinct folders under HOME that the scan listed (read with getdents64),
each ended by a NUL byte, in the order they were first listed: the floor
tool (bench/scan_floor.cpp) lists them again. Prints one line:
"<distinct folders> <listings>", a listing being an open folder read from
its start, so listings / distinct is how often each folder was read.

  bench/scan_folders.py PREFIX HOME OUT
"""
import glob
import re
import sys

ESCAPE = re.compile(rb"\\(x[0-9a-fA-F]{2}|[0-7]{1,3}|[nrtvf\\\"])")
SIMPLE = {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"v": b"\v", b"f": b"\f", b"\\": b"\\", b'"': b'"'}


def unescape(raw):
    def one(m):
        s = m.group(1)
        if s[:1] == b"x":
            return bytes([int(s[1:], 16)])
        if s[:1].isdigit():
            return bytes([int(s, 8)])
        return SIMPLE[s]

    return ESCAPE.sub(one, raw)


CALL = re.compile(rb"^(\d+\.\d+) (openat|getdents64|close)\((\d+)?(?:<(.*?)>)?")


def main():
    prefix, home, out = sys.argv[1], sys.argv[2].encode().rstrip(b"/"), sys.argv[3]
    calls = []
    for name in glob.glob(glob.escape(prefix) + ".*"):
        with open(name, "rb") as f:
            for line in f:
                m = CALL.match(line)
                if not m:
                    continue
                what = m.group(2)
                if what == b"openat":  # the descriptor it returns starts afresh
                    r = re.search(rb"\) = (\d+)", line)
                    if r:
                        calls.append((float(m.group(1)), b"close", r.group(1), None))
                elif m.group(3):
                    calls.append((float(m.group(1)), what, m.group(3), m.group(4)))
    # The descriptors are the process's, shared by its threads: one order.
    calls.sort(key=lambda c: c[0])
    reading, first, listings = set(), {}, 0
    for _, what, fd, path in calls:
        if what == b"close":
            reading.discard(fd)
            continue
        if fd in reading or path is None:
            continue
        reading.add(fd)
        path = unescape(path)
        if path != home and not path.startswith(home + b"/"):
            continue
        listings += 1
        first.setdefault(path, len(first))
    with open(out, "wb") as f:
        for path in first:
            f.write(path + b"\0")
    print(len(first), listings)


if __name__ == "__main__":
    main()
