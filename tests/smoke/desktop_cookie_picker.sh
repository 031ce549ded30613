#!/usr/bin/env bash
# The cookie-file picker and the user's hidden-files choice in the real window (see
# desktop_cookie_picker.py): a virtual X display at 1024x768, a window manager that gives the windows the
# focus, and real key presses.
#   desktop_cookie_picker.sh <path to pelto-smoke>
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
fail() { echo "desktop cookie picker: $*" >&2; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }
. "$(dirname "$0")/virtual_display.sh"
trap end_run EXIT

start_virtual_display 1024x768
start_window_manager

python3 "$(dirname "$0")/desktop_cookie_picker.py" "$bin" "$work" || fail "see above"
echo "desktop cookie picker: passed"
