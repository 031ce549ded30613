#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the desktop application and starts it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build="${PELTO_BUILD_DIR:-$here/build}"
bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target pelto
exec "$build/pelto" "$@"
