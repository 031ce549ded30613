#!/usr/bin/env bash
# A running sync in the real window (see desktop_sync.py): a virtual X display of the size given (1024x768
# unless given), a window manager that gives the window the focus, real clicks, and the fixture Electrum
# server on loopback.
#   desktop_sync.sh <path to pelto-smoke> <path to node> [screen size]
set -euo pipefail
bin="$1"; node="$2"; size="${3:-1024x768}"
work="$(mktemp -d)"
fail() { echo "desktop sync: $*" >&2; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }
. "$(dirname "$0")/virtual_display.sh"
trap end_run EXIT

start_virtual_display "$size"
start_window_manager

python3 "$(dirname "$0")/desktop_sync.py" "$bin" "$node" "$work" || fail "see above"
echo "desktop sync ($size): passed"
