#!/usr/bin/env bash
# The main area by keyboard alone in the real window (see desktop_keys.py), or another run of real key presses
# given as a script (desktop_window.py) with its own arguments after the scratch folder: a virtual X display
# of the size given, a window manager that gives the window the focus, and real key presses.
#   desktop_keys.sh <path to pelto-smoke> <screen size, e.g. 1024x768> [script [arguments…]]
set -euo pipefail
bin="$1"; size="$2"; script="${3:-desktop_keys.py}"
shift $(($# < 3 ? $# : 3))
work="$(mktemp -d)"
fail() { echo "${script%.py} ($size): $*" >&2; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }
. "$(dirname "$0")/virtual_display.sh"
trap end_run EXIT

for tool in xdotool openbox xprop xwininfo; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed (bash scripts/setup.sh test installs it: Debian packages xdotool, openbox, x11-utils)"
done

start_virtual_display "$size"
start_window_manager

python3 "$(dirname "$0")/$script" "$bin" "$work" "$@" || fail "see above"
echo "${script%.py} ($size): passed"
