#!/usr/bin/env python3
"""The folders a scan lists, from a trace of it.

Reads the per-thread files PREFIX.* that `strace -ff -ttt -y -e
trace=openat,getdents64,close -o PREFIX` wrote of one scan, and writes to OUT the
distinct folders under HOME that the scan listed (read with getdents64),
each ended by a NUL byte, in the order they were first listed: the floor
tool (bench/scan_floor.cpp) lists them again. Prints one line:
"<distinct folders> <listings>", a listing being an open folder read from
its start, so listings / distinct is how often each folder was read.

With TOOLS, also writes there the outside programs the scan itself started
(not those its programs started in turn), for the floor to run beside its
listing: each as the program's path and its arguments, every word ended by
a NUL byte and one more NUL after the last. The trace must then also hold
execve and the clone calls (`-e trace=...,execve,clone,clone3,vfork -s 4096`).

  bench/scan_folders.py PREFIX HOME OUT [TOOLS]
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


EXECVE = re.compile(rb'^\d+\.\d+ execve\("((?:[^"\\]|\\.)*)", \[(.*?)\](?:, 0x[0-9a-f]+| \.\.\.).*= 0$')
WORD = re.compile(rb'"((?:[^"\\]|\\.)*)"')
CHILD = re.compile(rb"(?:clone3?|vfork)\b.*\) = (\d+)$")


def tools_of(prefix, out):
    """The programs the scan started: children of its own threads."""
    program, children = {}, {}  # pid -> first program run, pid -> the pids it started
    for name in glob.glob(glob.escape(prefix) + ".*"):
        pid = int(name.rsplit(".", 1)[1])
        with open(name, "rb") as f:
            for line in f:
                line = line.rstrip(b"\n")
                m = EXECVE.match(line)
                if m and pid not in program:
                    program[pid] = (unescape(m.group(1)), [unescape(w) for w in WORD.findall(m.group(2))])
                    continue
                c = CHILD.search(line)
                if c:
                    children.setdefault(pid, []).append(int(c.group(1)))
    # The scan is the process that ran the driver, and its threads (which run nothing).
    scan = {pid for pid, (path, _) in program.items() if path.endswith(b"tolva-headless")}
    for name in glob.glob(glob.escape(prefix) + ".*"):
        pid = int(name.rsplit(".", 1)[1])
        if pid not in program:
            scan.add(pid)
    started = sorted(c for p in scan for c in children.get(p, []) if c in program and c not in scan)
    with open(out, "wb") as f:
        for pid in started:
            path, argv = program[pid]
            f.write(b"".join(w + b"\0" for w in [path] + argv[1:]) + b"\0")
    return [b" ".join([program[p][0]] + program[p][1][1:]) for p in started]


def main():
    prefix, home, out = sys.argv[1], sys.argv[2].encode().rstrip(b"/"), sys.argv[3]
    if len(sys.argv) > 4:
        for line in tools_of(prefix, sys.argv[4]):
            sys.stderr.write("tool: %s\n" % line.decode(errors="replace"))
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
