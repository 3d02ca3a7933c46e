#!/usr/bin/env bash
# The results screen of the largest goal over the page's fake bridge
# (happy-dom, Node): first drawing, a tick to the updated footer, a scroll
# step to the list's middle and a scroll to its end, and a search keystroke
# to the updated list, for the fixture result and a
# generated one of 20,000 items with 100,000 sub-items, as ratios against
# JSON.parse of the result measured in the same run.
#
#   bench/results_bench.sh
#
# Goals in the real window: first draw 300 ms, a tick 50 ms, a keystroke 100 ms.
set -euo pipefail
exec "$(dirname "$0")/dashboard_bench.sh" results_bench "$@"
