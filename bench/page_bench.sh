#!/usr/bin/env bash
# The page's first draw, the program's idle memory and the results screen at
# 20,000 items on the real window (bench/page_bench.py tells what is
# measured), under a virtual X server and a private session bus, on the
# end-to-end fixture home.
#
#   bench/page_bench.sh [--runs N]      (default: 5 starts)
#   bench/page_bench.sh --results       (the lists at 20,000 rows only)
#
# Goals: first draw <= 1.0 s; idle memory <= 400 MB; at 20,000 items a scroll
# step, a tick and a keystroke <= 1 x the result's parse; in the results list
# and in Explore Disk over 20,000 folders, the web process after a scroll to
# the end as a user scrolls <= 1.2 x its memory at the top, and after a second
# pass <= 1.1 x after the first.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/tolva ]]; then
  echo "page_bench: build/tolva is missing; run scripts/build first" >&2
  exit 1
fi
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- /usr/bin/python3 bench/page_bench.py "$@" 2> >(grep -v '^dbus-daemon' >&2)
