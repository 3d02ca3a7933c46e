#!/usr/bin/env bash
# A whole scan (start_scan through build/tolva-headless) against its floor
# and against `du -sk` and `gdu -n -p` of the same home, on all the CPUs and
# under `taskset -c 0,1`, warm and cold: the page cache dropped before every
# timed run where this machine allows it (root, a writable
# /proc/sys/vm/drop_caches; it slows everything else on the machine while it
# runs), else only the Docker client's own pages (posix_fadvise), with a line
# that says so.
#
# The floor is the scan's own work done by the simplest means: one traced
# scan (strace) names the folders it lists, and bench/scan_floor.cpp lists
# exactly those, once each, reading the status of their files, on the CPUs
# it may use. Beside it, "floor+tools" also runs the outside programs that
# traced scan started (`docker system df`, `mount`, ...), all at once while
# it lists: a scan cannot end before the programs it asks, however fast it
# walks. du and gdu read the whole home; the scan reads part of it.
#
# The scan runs three ways, through the driver's TOLVA_HEADLESS_DOCKER: with
# a Docker client and no engine ("scan", as on most machines with the client
# installed), with no client at all ("scan, no client"), and with the client
# made to be asked although no engine answers ("scan, client asked":
# DOCKER_HOST names a socket that is not there, as every scan did before the
# engine was looked for). The client is the installed one when there is one,
# else bench/docker_standin.c (a 40 MB program that cannot connect). Goal:
# scan / scan without a client <= 1.05, warm and cold, all CPUs and 2.
#
# Runs are interleaved in rounds (each tool once per round, in an order
# shuffled afresh each round, so load from other work on the machine, and
# what one tool leaves behind for the next, falls on all of them) and each ratio is taken within its round; the median of
# the rounds is reported, with the load average before and after. Also
# printed: how often the scan lists each folder it lists (the trace), its
# own peak memory (VmHWM) and a digest of its whole answer, which must not
# change between builds that only make it faster.
#
#   bench/scan_bench.sh [--runs N] [--warm] [--docker-only] HOME...
#
# --warm leaves the cold rows out (--cold, which they once needed, is still
# taken); --docker-only times only the scan's three ways, so that more
# rounds fit in the same time. Homes: bench/walk_tree.py OUT (generated), bench/real_home.sh OUT
# (copies of real trees). Goals: scan <= 1.2 x the floor, warm and cold, all
# CPUs and 2; peak memory <= 16 MB at 150 k files and <= 48 MB at 1.5 M, printed
# beside the floor's own peak (ru_maxrss), which holds the paths it lists.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5 cold=1 docker_only=0
usage="usage: $0 [--runs N] [--warm] [--docker-only] HOME..."
while [[ $# -gt 0 && "$1" == --* ]]; do
  case "$1" in
    --runs) runs="$2"; shift ;;
    --cold) cold=1 ;;
    --warm) cold=0 ;;
    --docker-only) docker_only=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
(($#)) || { echo "$usage" >&2; exit 2; }
missing=()
for t in gdu strace; do command -v "$t" >/dev/null || missing+=("$t"); done
if ((${#missing[@]})); then
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tolva-headless >/dev/null
g++ -std=c++20 -O2 bench/scan_floor.cpp -lpthread -o build/scan_floor
data=$(mktemp -d /tmp/tolva-scan-bench-XXXXXX)
trap 'rm -rf "$data"' EXIT
client=""
for c in /usr/local/bin/docker /opt/homebrew/bin/docker "$(command -v docker || true)"; do
  if [[ -n "$c" && -x "$c" ]]; then client=$c; break; fi
done
if [[ -z "$client" ]]; then
  client="$data/standin/docker"
  mkdir -p "$data/standin"
  gcc -O1 bench/docker_standin.c -o "$client"
fi

python3 - "$runs" "$cold" "$data" "$client" "$docker_only" "$@" <<'PY'
import hashlib, json, os, random, statistics, subprocess, sys, time

runs, cold, data, client, docker_only = int(sys.argv[1]), sys.argv[2] == "1", sys.argv[3], sys.argv[4], sys.argv[5] == "1"
homes = sys.argv[6:]
absent = os.path.join(data, "no-client", "docker")  # no such file: no client at all
ways = {  # the scan's three ways, by the environment its driver gets
    "scan": dict(TOLVA_HEADLESS_DOCKER=client),
    "scan, no client": dict(TOLVA_HEADLESS_DOCKER=absent),
    "scan, client asked": dict(TOLVA_HEADLESS_DOCKER=client,
                               DOCKER_HOST="unix://" + os.path.join(data, "no-engine.sock")),
}
two = ["taskset", "-c", "0,1"]
request = (b'{"id":1,"cmd":"start_scan","args":{"skipNodeModules":false,'
           b'"scanSnapshots":false,"keepPaths":[]}}\n')


def load():
    return os.getloadavg()[0]


def can_drop():
    try:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("1\n")
        return True
    except OSError as e:
        return e.strerror


def drop(whole):
    """The page cache, or where it cannot be dropped, the client's pages."""
    if whole:
        subprocess.run(["sync"], check=True)
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
    else:
        fd = os.open(client, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)


def run(cmd, env=None, stdin=b""):
    """The run's time and output; its peak resident memory in run.peak."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    p.stdin.write(stdin)  # a line or none: it fits the pipe before the program reads it
    p.stdin.close()
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    t = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("%s failed (%d)" % (" ".join(cmd), p.returncode))
    run.peak = usage.ru_maxrss  # KiB, the program's own and its children's
    return t, out


def scan_env(home, **extra):
    return dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(data, "xdg"), **extra)


def scan(home, prefix, way):
    t, out = run(prefix + ["build/tolva-headless"],
                 scan_env(home, TOLVA_HEADLESS_PEAK_MEMORY="1", TOLVA_HEADLESS_TIMES="1", **ways[way]), request)
    peak, answer, own = 0, None, None
    for line in out.splitlines():
        if line.startswith(b'{"peakMemoryKiB"'):
            peak = json.loads(line)["peakMemoryKiB"]
        elif line.startswith(b'{"id":1,"seconds":'):
            own = json.loads(line)["seconds"]
        elif line.startswith(b'{"id":1,'):
            answer = line
    if answer is None or not answer.startswith(b'{"id":1,"ok":'):
        sys.exit("scan failed: %r" % (answer or b"no answer")[:300])
    return t, own, peak, answer


def met(ratio):
    return "met" if ratio <= 1.2 else "NOT met"


def round_ratio(mine, theirs):
    """The median of the ratios taken within each round."""
    return statistics.median(s / o for s, o in zip(mine, theirs))


floor_peak = [0]  # the plain floor's largest peak resident memory (KiB), for the home being timed


def floor(cmd, prefix, env=None):
    """The floor's whole run and its own time (the last field it prints)."""
    t, out = run(prefix + cmd, env)
    if env is None:  # the floor alone: no tools' memory in it
        floor_peak[0] = max(floor_peak[0], run.peak)
    return t, float(out.split()[3])


def folders_of(home):
    """The folders a scan of the home lists: one traced scan."""
    trace = os.path.join(data, "trace")
    subprocess.run(["rm", "-rf", trace], check=True)
    os.makedirs(trace)
    subprocess.run(["strace", "-ff", "-qq", "-ttt", "-y", "-s", "4096",
                    "-e", "trace=openat,getdents64,close,execve,clone,clone3,vfork",
                    "-o", os.path.join(trace, "t"), "build/tolva-headless"],
                   input=request, stdout=subprocess.DEVNULL, env=scan_env(home), check=True)
    listed, tools = os.path.join(data, "folders"), os.path.join(data, "tools")
    p = subprocess.run(["python3", "bench/scan_folders.py", os.path.join(trace, "t"), home, listed, tools],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    subprocess.run(["rm", "-rf", trace], check=True)
    out = p.stdout.split()
    started = [l[len(b"tool: "):].decode(errors="replace") for l in p.stderr.splitlines() if l.startswith(b"tool: ")]
    return listed, tools, started, int(out[0]), int(out[1])


modes = ["warm"] + (["cold"] if cold else [])
whole = can_drop() is True if cold else False
print("%d CPUs; load average %.1f at the start; Docker client %s (%.1f MB)"
      % (len(os.sched_getaffinity(0)), load(), client, os.path.getsize(client) / 1e6))
if cold and not whole:
    print("  cold rows: the page cache cannot be dropped here (%s); only the Docker client's own pages are"
          " dropped before every run (posix_fadvise), as after a login that did not start it yet" % can_drop())
for home in homes:
    home = os.path.abspath(home)
    files = int(subprocess.run(["find", home, "-type", "f"], stdout=subprocess.PIPE).stdout.count(b"\n"))
    listed, tool_list, started, distinct, listings = folders_of(home)
    if distinct == 0:
        sys.exit("%s: the scan lists no folder there: name the home itself (bench/real_home.sh OUT makes OUT/home)"
                 % home)
    floor_entries = run(["build/scan_floor", listed])[1].split()[1]
    tools = {
        "floor": lambda p: floor(["build/scan_floor", listed], p),
        "floor+tools": lambda p: floor(["build/scan_floor", listed, tool_list], p, scan_env(home)),
        "du": lambda p: (run(p + ["du", "-sk", home])[0], None),
        "gdu": lambda p: (run(p + ["gdu", "-n", "-p", home])[0], None),
    }
    names = ["scan", "scan, no client", "scan, client asked"]
    if not docker_only:
        names += ["floor", "floor+tools", "du", "gdu"]
    peak, digests = 0, set()
    floor_peak[0] = 0
    print("%s: %d files; the scan lists %d folders (%s entries), %.3f listings each"
          % (home, files, distinct, floor_entries.decode(), listings / distinct))
    print("  programs it starts: %s" % ("; ".join(started) or "none"))
    for mode in modes:
        load0 = load()
        times = {}  # (cpus, tool) -> [seconds per round]
        owns = {}  # the same, each program's own time (its start-up left out)
        for r in range(runs + (mode == "warm")):  # a first pass warms the page cache
            for cpus, prefix in (("all", []), ("2", two)):
                # A fresh order each round (seeded): in a turning order each
                # tool would always follow the same one, and a tool that
                # leaves the machine busy (gdu) would always slow the same.
                turn = list(names)
                random.Random(r * 2 + (cpus == "2")).shuffle(turn)
                for name in turn:
                    if mode == "cold":
                        drop(whole)
                    if name in ways:
                        t, own, pk, answer = scan(home, prefix, name)
                        peak = max(peak, pk)
                        digests.add(hashlib.sha256(answer).hexdigest()[:16])
                    else:
                        t, own = tools[name](prefix)
                    if mode == "cold" or r:
                        times.setdefault((cpus, name), []).append(t)
                        if own is not None:
                            owns.setdefault((cpus, name), []).append(own)
        label = mode if mode == "warm" or whole else "cold client"
        print("  %s, median of %d interleaved rounds, load average %.1f -> %.1f" % (label, runs, load0, load()))
        for cpus in ("all", "2"):
            sc = times[(cpus, "scan")]
            none = times[(cpus, "scan, no client")]
            print("    %3s CPUs: scan with the client %.3f s, without it %.3f s, the client asked %.3f s;"
                  "  with / without %.3f (goal <= 1.05: %s), asked / without %.3f;"
                  "  own time with / without %.3f, asked / without %.3f"
                  % (cpus, statistics.median(sc), statistics.median(none),
                     statistics.median(times[(cpus, "scan, client asked")]), round_ratio(sc, none),
                     "met" if round_ratio(sc, none) <= 1.05 else "NOT met",
                     round_ratio(times[(cpus, "scan, client asked")], none),
                     round_ratio(owns[(cpus, "scan")], owns[(cpus, "scan, no client")]),
                     round_ratio(owns[(cpus, "scan, client asked")], owns[(cpus, "scan, no client")])))
            if docker_only:
                continue
            ratio = {n: round_ratio(sc, times[(cpus, n)]) for n in names[1:]}
            med = {n: statistics.median(times[(cpus, n)]) for n in names}
            print("    %3s CPUs: scan %.3f s, floor %.3f s, floor+tools %.3f s, du -sk %.3f s, gdu -n -p %.3f s;"
                  "  scan/floor %.2f  scan/(floor+tools) %.2f  scan/du %.2f  scan/gdu %.2f"
                  "  (goal <= 1.2: against the floor %s, against the floor with its tools %s)"
                  % (cpus, med["scan"], med["floor"], med["floor+tools"], med["du"], med["gdu"], ratio["floor"],
                     ratio["floor+tools"], ratio["du"], ratio["gdu"], met(ratio["floor"]), met(ratio["floor+tools"])))
            own = {n: owns[(cpus, n)] for n in ("scan", "floor", "floor+tools")}
            own_ratio = {n: round_ratio(own["scan"], own[n]) for n in ("floor", "floor+tools")}
            print("             own time, start-up left out (the scan from its command to its answer): scan %.3f s,"
                  " floor %.3f s, floor+tools %.3f s;  scan/floor %.2f  scan/(floor+tools) %.2f"
                  "  (goal <= 1.2: against the floor %s, against the floor with its tools %s)"
                  % (statistics.median(own["scan"]), statistics.median(own["floor"]),
                     statistics.median(own["floor+tools"]), own_ratio["floor"], own_ratio["floor+tools"],
                     met(own_ratio["floor"]), met(own_ratio["floor+tools"])))
    if docker_only:
        print("  driver peak memory %.1f MB; answer digest %s" % (peak / 1024, " ".join(sorted(digests))))
    else:
        print("  driver peak memory %.1f MB, the floor's own %.1f MB (it holds the path of every folder the scan"
              " lists): %.2f x; answer digest %s"
              % (peak / 1024, floor_peak[0] / 1024, peak / floor_peak[0], " ".join(sorted(digests))))
PY
