#!/usr/bin/env bash
# Sets up a Debian 12 machine for the desktop application, builds it and starts it. On a tree already set
# up and built, nothing is installed or rebuilt and the window opens within seconds, without a network.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build="${PELTO_BUILD_DIR:-$here/build}"
jobs="${PELTO_JOBS:-$(nproc)}"  # PELTO_JOBS caps the parallel build jobs

# The application is a window: without a graphical session it could only fail once built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Pelto is a desktop application and needs a graphical session, but neither DISPLAY nor" >&2
  echo "WAYLAND_DISPLAY is set. Run this command from a terminal inside the desktop session." >&2
  exit 1
fi

bash scripts/setup.sh app
# The front-end build runs under the node that the set-up chose (scripts/node.sh).
. scripts/node.sh
pelto_use_node || true
# A first configure leaves out the tests and benchmarks, whose libraries only the test command installs;
# scripts/test.sh turns them on in the same build folder.
options=()
[ -f "$build/CMakeCache.txt" ] || options=(-DPELTO_TESTS=OFF -DPELTO_BENCH=OFF -DPELTO_TESTHOST=OFF)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
echo "==> Building the application"
cmake --build "$build" -j "$jobs" --target pelto
exec "$build/pelto" "$@"
