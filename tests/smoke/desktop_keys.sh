#!/usr/bin/env bash
# A run by real key presses in the real window: a virtual X display of the size given, a window manager that
# gives the window the focus, and the run's script (desktop_keys.py, the main area by keyboard alone, unless
# another is named, such as desktop_dialogs.py).
#   desktop_keys.sh <path to pelto-smoke> <screen size, e.g. 1024x768> [script in this folder]
set -euo pipefail
bin="$1"; size="$2"; script="${3:-desktop_keys.py}"
name="${script%.py}"; name="${name//_/ }"
work="$(mktemp -d)"
fail() { echo "$name ($size): $*" >&2; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }
. "$(dirname "$0")/virtual_display.sh"
trap end_run EXIT

for tool in xdotool openbox xprop; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed (bash scripts/setup.sh test installs it: Debian packages xdotool, openbox, x11-utils)"
done

start_virtual_display "$size"
start_window_manager

python3 "$(dirname "$0")/$script" "$bin" "$work" || fail "see above"
echo "$name ($size): passed"
