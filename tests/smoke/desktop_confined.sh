#!/usr/bin/env bash
# The desktop binary keeps to itself, on a virtual X display.
#   inspector: with WebKit's inspector settings in its environment (each on its own: WebKit serves the two
#              apart) neither the application nor any process it started listens on a port, and the page
#              still answers; the shipped binary too, once its web view's processes run.
#   desktop_confined.sh <path to pelto-smoke> <path to pelto> inspector
set -euo pipefail
smoke_bin="$1"; bin="$2"; mode="$3"
here="$(cd "$(dirname "$0")" && pwd)"
work="${PELTO_CONFINED_WORK:-$(mktemp -d)}"
xvfb_pid=""; app_pid=""
stop_all() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${PELTO_CONFINED_WORK:-}" ] || rm -rf "$work"
}
trap stop_all EXIT
fail() { echo "desktop confined: $*" >&2; echo "--- stdout"; cat "$work/out" 2>/dev/null; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }

. "$here/virtual_display.sh"
start_virtual_display 1280x800
export NO_AT_BRIDGE=1

# The process $1 and every process below it.
process_tree() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q]; if (q == root) print p } }'
}

# The command names of the processes $1 (one pid a line) that are still there, one a line.
commands_of() { [ -z "$1" ] || ps -o comm= -p "$(echo "$1" | paste -sd,)" || true; }

# Starts `$1` with the environment settings that follow; its pid in $app_pid.
start() {
  local b="$1"; shift
  env "$@" "$b" >"$work/out" 2>"$work/err" &
  app_pid=$!
}

# Fails when a process of the application's tree (its pids in $1) listens on a TCP or UDP port.
no_listener_in() {
  local listening
  listening="$(ss -Hltunp | grep -E "pid=($(echo "$1" | paste -sd'|'))," || true)"
  [ -z "$listening" ] || fail "$2: the application listens:"$'\n'"$listening"
}

if [ "$mode" = inspector ]; then
  while read -r row binary setting; do
    port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    if [ "$binary" = smoke ]; then
      start "$smoke_bin" XDG_DATA_HOME="$work/data-$row" "$setting=127.0.0.1:$port" PELTO_DEBUG_EVAL='
return { version: await window.__PELTO__.version(), preferences: await window.__PELTO__.invoke("get_all_preferences", {}) };'
      wait_for_eval "$work/out" "$app_pid" 120
      grep -qx 'EVAL {"version":"0.6.0","preferences":\[\]}' "$work/out" || fail "$row: unexpected answer"
    else
      # The shipped binary has no probe: its web process running means WebKit has started, and with it any
      # inspector server it would serve.
      start "$bin" XDG_DATA_HOME="$work/data-$row" "$setting=127.0.0.1:$port"
      for _ in $(seq 1200); do
        commands_of "$(process_tree "$app_pid")" | grep -q '^WebKitWebProces' && break
        kill -0 "$app_pid" 2>/dev/null || fail "$row: the application exited early"
        sleep 0.1
      done
      commands_of "$(process_tree "$app_pid")" | grep -q '^WebKitWebProces' || fail "$row: no web process"
    fi
    tree="$(process_tree "$app_pid")"
    [ "$(echo "$tree" | wc -l)" -ge 3 ] || fail "$row: the web view's processes are missing: $tree"
    no_listener_in "$tree" "$row ($setting=127.0.0.1:$port)"
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "$row: port $port takes connections"; fi
    kill -0 "$app_pid" 2>/dev/null || fail "$row: the application did not keep running"
    kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
    echo "$row: nothing listens with $setting set"
  done <<'ROWS'
smoke-server smoke WEBKIT_INSPECTOR_SERVER
smoke-http smoke WEBKIT_INSPECTOR_HTTP_SERVER
shipped-http shipped WEBKIT_INSPECTOR_HTTP_SERVER
ROWS
  echo "desktop confined (inspector): passed"
  exit 0
fi
fail "unknown mode $mode"
