#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds everything in Release and runs every test stage through CTest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build="${PELTO_BUILD_DIR:-$here/build}"
jobs="${PELTO_JOBS:-$(nproc)}"  # PELTO_JOBS caps the parallel build and test jobs

stage_start=0
stage() { stage_start=$(date +%s); echo "==> $1"; }
stage_done() { echo "==> $1 took $(( $(date +%s) - stage_start )) s"; }

stage "set-up"; bash scripts/setup.sh test; stage_done "set-up"
# The front-end build and the tests run under the node that the set-up chose (scripts/node.sh).
. scripts/node.sh
pelto_use_node || true

stage "configure"
# The test stages are turned on explicitly: the build folder may come from scripts/run.sh, which leaves them out.
# A stage that runs its own workers (web_unit) takes no more of them than the jobs given to CTest.
PELTO_JOBS="$jobs" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DPELTO_TESTS=ON -DPELTO_BENCH=ON -DPELTO_TESTHOST=ON >/dev/null
stage_done "configure"

stage "build"; cmake --build "$build" -j "$jobs"; stage_done "build"

# CTest's summary closes the output, so nothing is printed after it.
echo "==> tests"
cd "$build"
exec ctest --output-on-failure -j "$jobs" --timeout 600
