#!/usr/bin/env bash
# The main area by keyboard alone in the real window (see desktop_keys.py), or what another script of this
# folder checks with real key presses: a virtual X display of the size given, a window manager that gives
# the window the focus, and the script.
#   desktop_keys.sh <path to pelto-smoke> <screen size, e.g. 1024x768> [script, desktop_keys.py unless given
#                   [arguments of the script after its scratch folder…]]
set -euo pipefail
bin="$1"; size="$2"; script="${3:-desktop_keys.py}"
shift $(($# < 3 ? $# : 3))
work="$(mktemp -d)"
fail() { echo "$script ($size): $*" >&2; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }
. "$(dirname "$0")/virtual_display.sh"
trap end_run EXIT

for tool in xdotool openbox xprop; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed (bash scripts/setup.sh test installs it: Debian packages xdotool, openbox, x11-utils)"
done

start_virtual_display "$size"
start_window_manager

python3 "$(dirname "$0")/$script" "$bin" "$work" "$@" || fail "see above"
echo "$script ($size): passed"
