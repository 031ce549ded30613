#!/usr/bin/env bash
# One window per data folder, with the desktop binary on a virtual X display and no window manager (there,
# bringing a window to the front raises it to the top of the stacking order). A start on a folder that is
# already open must end at once without opening its database: through the session bus it brings the
# running window to the front and ends with status 0; where it cannot reach the running one (no bus, or
# another bus) it ends with status 101 and says why. A start on another folder opens its own window.
# It runs in a session bus of its own, with its own home and runtime folders: the keychain's secret
# service, started on the bus when the page first looks at it, never touches the user's keyrings.
#   desktop_instance.sh <path to pelto-smoke>
set -euo pipefail
bin="$1"
if [ -z "${PELTO_INSTANCE_WORK:-}" ]; then
  work="$(mktemp -d)"
  # The web views' helper processes outlive the windows for a moment and may still write their caches
  # here: the folder is removed once they have let go, and a folder left behind fails nothing.
  remove_work() {
    for _ in $(seq 100); do rm -rf "$work" 2>/dev/null && return 0; sleep 0.1; done
    echo "desktop instance: left $work behind" >&2
  }
  trap remove_work EXIT
  mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
  export XDG_CACHE_HOME="$work/home/.cache" PELTO_INSTANCE_WORK="$work"
  unset DBUS_SESSION_BUS_ADDRESS
  dbus-run-session -- bash "$0" "$bin"
  exit 0
fi
work="$PELTO_INSTANCE_WORK"
xvfb_pid=""; pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "desktop instance: $*" >&2
  for f in "$work"/*.err; do [ -f "$f" ] && { echo "--- $(basename "$f")"; tail -20 "$f"; }; done
  exit 1
}

. "$(dirname "$0")/virtual_display.sh"
start_virtual_display 1280x720
export NO_AT_BRIDGE=1
no_bus="unix:path=$work/no-bus"

# Starts the application on the data folder $2 as run $1, in the background (pid in $started); further
# arguments are environment settings for it.
start() {
  local run="$1" folder="$2"; shift 2
  env XDG_DATA_HOME="$work/$folder" "$@" "$bin" >"$work/$run.out" 2>"$work/$run.err" &
  started=$!
  pids+=("$started")
}

# Waits for the page of run $1 (process $2) to answer its probe.
wait_for_page() {
  for _ in $(seq 1200); do
    grep -q '^EVAL' "$work/$1.out" && return 0
    kill -0 "$2" 2>/dev/null || fail "run $1 ended early"
    sleep 0.1
  done
  fail "no answer from the page of run $1"
}

# The process ids behind the application's viewable top-level windows, top of the stack first.
windows() {
  xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Pelto": .*/\1/p' | while read -r id; do
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" || continue
    xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/^_NET_WM_PID(CARDINAL) = //p'
  done | paste -sd' '
}

# Waits until the windows are exactly $1 (pids, top first).
wait_for_windows() {
  for _ in $(seq 600); do [ "$(windows)" = "$1" ] && return 0; sleep 0.1; done
  fail "windows (pids, top first): '$(windows)', expected '$1'"
}

# Entries named as the lock file of old (a folder, a dangling link) lie in both folders: they change nothing.
mkdir -p "$work/one/com.pelto.app/pelto.lock" "$work/two/com.pelto.app"
ln -s "$work/gone" "$work/two/com.pelto.app/pelto.lock"

# The first run, on the bus, holds folder "one".
start first one PELTO_DEBUG_EVAL='return true;'
first=$started
wait_for_page first "$first"
wait_for_windows "$first"

# A run on folder "two" without a bus opens its own window, above the first. Its lock on the folder does
# not count as the database being in use: erasing everything goes ahead.
start other two DBUS_SESSION_BUS_ADDRESS="$no_bus" PELTO_DEBUG_EVAL='
return await window.__PELTO__.invoke("erase_all_data", { confirm: "ERASE" }).then((ok) => ({ ok }), (err) => ({ err }));'
other=$started
wait_for_page other "$other"
grep -q '^EVAL {"ok":' "$work/other.out" || fail "erase refused: $(grep '^EVAL' "$work/other.out")"
wait_for_windows "$other $first"
[ -d "$work/one/com.pelto.app/backups" ] && [ ! -e "$work/two/com.pelto.app/backups" ] ||
  fail "the start-up copy of the first run, or the erase of the other, is missing"
touch "$work/before-second-starts"

# Second starts: folder, bus, expected status. None may open a window or a database.
while read -r folder bus expected; do
  run="second-$folder-$bus"
  if [ "$bus" = bus ]; then start "$run" "$folder"; else start "$run" "$folder" DBUS_SESSION_BUS_ADDRESS="$no_bus"; fi
  pid=$started
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "run $run did not end within 60 s (windows: $(windows))"
  status=0; wait "$pid" || status=$?
  [ "$status" -eq "$expected" ] || fail "run $run ended with status $status, not $expected"
  if [ "$expected" -eq 101 ]; then
    grep -q "^Pelto is already running on the data folder $work/$folder/com.pelto.app" "$work/$run.err" ||
      fail "run $run did not say why it ended"
  fi
  if [ "$folder $bus" = "one bus" ]; then
    wait_for_windows "$first $other"   # the first window came to the front
  else
    [ "$(windows)" = "$first $other" ] || fail "windows after run $run: '$(windows)'"
  fi
  kill -0 "$first" 2>/dev/null && kill -0 "$other" 2>/dev/null || fail "a running window ended after run $run"
done <<'CASES'
one bus 0
one none 101
two none 101
two bus 101
CASES

# Nothing of the second starts reached a database: no start-up copy in either folder.
[ -z "$(find "$work/one" "$work/two" -path '*/backups*' -newer "$work/before-second-starts")" ] &&
  [ ! -e "$work/two/com.pelto.app/backups" ] || fail "a second start made a start-up copy"

# The folder is free again once its application has ended: a start after it opens its own window.
kill "$first"; wait "$first" 2>/dev/null || true
start again one PELTO_DEBUG_EVAL='return true;'
again=$started
wait_for_page again "$again"
wait_for_windows "$again $other"
echo "desktop instance: passed"
