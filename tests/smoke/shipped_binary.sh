#!/usr/bin/env bash
# The binary that the run command builds, on its own. Without a display it ends at once, with status 1 and
# the run command's own words (naming the display that could not be opened, where one was named), before
# it touches the data folder. It holds no page probe: nothing in it reads PELTO_DEBUG_EVAL or runs page
# script for an answer, as the smoke runs' build does.
#   shipped_binary.sh <path to pelto> <path to pelto-smoke> <source folder>
set -euo pipefail
bin="$1"; smoke_bin="$2"; src="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "shipped binary: $*" >&2; exit 1; }

# A local X display that nothing serves: no socket (named or abstract) and no server lock file.
n=900
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix; do
  n=$((n + 1))
done
dead_x=":$n"
mkdir -m 700 "$work/run"

# The run command's words for a session without a display, as it prints them before building anything.
run_status=0
env -u DISPLAY -u WAYLAND_DISPLAY bash "$src/scripts/run.sh" >/dev/null 2>"$work/run.err" || run_status=$?
[ "$run_status" -eq 1 ] && [ -s "$work/run.err" ] || fail "the run command did not refuse a session without a display"
unset_text="$(cat "$work/run.err")"
opened() {
  printf '%s\n%s' "Pelto is a desktop application and needs a graphical session, but it could not open the" \
    "display named by $1. Run this command from a terminal inside the desktop session."
}

# Display settings (none, a dead X display, a dead Wayland display, both), and the expected text.
while IFS='|' read -r name x11 wayland; do
  case "$name" in
    none) expected="$unset_text" ;;
    x11) expected="$(opened "DISPLAY=$dead_x")" ;;
    wayland) expected="$(opened "WAYLAND_DISPLAY=$wayland")" ;;
    both) expected="$(opened "DISPLAY=$dead_x or WAYLAND_DISPLAY=$wayland")" ;;
  esac
  settings=(-u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data-$name")
  [ -n "$x11" ] && settings+=(DISPLAY="$dead_x")
  [ -n "$wayland" ] && settings+=(WAYLAND_DISPLAY="$wayland")
  status=0
  env "${settings[@]}" timeout 60 "$bin" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  [ "$status" -eq 1 ] || fail "$name: ended with status $status, not 1"
  [ "$(cat "$work/$name.err")" = "$expected" ] ||
    fail "$name: said"$'\n'"$(cat "$work/$name.err")"$'\n'"instead of"$'\n'"$expected"
  [ ! -s "$work/$name.out" ] || fail "$name: printed on the output stream"
  [ ! -e "$work/data-$name" ] || fail "$name: made the data folder"
done <<'CASES'
none||
x11|dead|
wayland||pelto-no-such-wayland
both|dead|pelto-no-such-wayland
CASES

# The probe is the smoke build's alone: its variable's name and the call that answers with the page's
# result are in pelto-smoke (so the check below looks for the right things), never in pelto.
for b in "$smoke_bin" "$bin"; do
  hooks=$(grep -c -a PELTO_DEBUG_EVAL "$b" || true)
  calls=$(nm -D --undefined-only "$b" | grep -c webkit_web_view_call_async_javascript_function || true)
  if [ "$b" = "$bin" ]; then
    [ "$hooks" -eq 0 ] && [ "$calls" -eq 0 ] || fail "pelto holds the page probe ($hooks, $calls)"
  else
    [ "$hooks" -gt 0 ] && [ "$calls" -gt 0 ] || fail "pelto-smoke has no page probe: the check finds nothing"
  fi
done
echo "shipped binary: passed"
