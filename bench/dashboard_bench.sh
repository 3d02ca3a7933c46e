#!/usr/bin/env bash
# The after-scan dashboard over the page's fake bridge (happy-dom, Node):
# from the scan's answer to the dashboard drawn, and the result's write to
# session storage, for the fixture result and a generated one of 20,000
# items with 100,000 sub-items, as ratios against JSON.parse of the answer
# (the bridge's own delivery cost) measured in the same run.
#
#   bench/dashboard_bench.sh
#
# Goal: the large result's dashboard within 200 ms; the ratio tells how much
# the page adds to the delivery of its answer.
set -euo pipefail
cd "$(dirname "$0")/page"
[[ -d ../../ui/node_modules ]] || { echo "dashboard_bench: run npm ci in ui/ first" >&2; exit 1; }
ln -sfn ../../ui/node_modules node_modules
trap 'rm -f node_modules' EXIT
# Without arguments: the dashboard benchmark only (results_bench.sh names its own).
node_modules/.bin/vitest run --reporter=verbose "${@:-dashboard_bench}"
