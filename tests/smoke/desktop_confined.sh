#!/usr/bin/env bash
# The desktop binary keeps to itself, on a virtual X display.
#   inspector: with WebKit's inspector settings in its environment (each on its own: WebKit serves the two
#              apart) neither the application nor any process it started listens on a port, and the page
#              still answers; the shipped binary too, once its web view's processes run.
#   home:      a first start and close with an empty home folder and no XDG folder settings leaves nothing
#              outside the data folder, under the home or the runtime folder, that names Pelto; and the page
#              works meanwhile, the clipboard included. It runs in a session bus of its own, as on a desktop.
#   desktop_confined.sh <path to pelto-smoke> <path to pelto> inspector|home
set -euo pipefail
smoke_bin="$1"; bin="$2"; mode="$3"
here="$(cd "$(dirname "$0")" && pwd)"
if [ "$mode" = home ] && [ -z "${PELTO_CONFINED_WORK:-}" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
  unset DBUS_SESSION_BUS_ADDRESS XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PELTO_CONFINED_WORK="$work"
  dbus-run-session -- bash "$0" "$@"
  exit 0
fi
work="${PELTO_CONFINED_WORK:-$(mktemp -d)}"
keep_work="${PELTO_CONFINED_WORK:-}"
fail() { echo "desktop confined: $*" >&2; echo "--- stdout"; cat "$work/out" 2>/dev/null; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }
. "$here/virtual_display.sh"
trap end_run EXIT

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
return [await window.__PELTO__.version(), await window.__PELTO__.invoke("get_all_preferences", {})];'
      wait_for_eval "$work/out" "$app_pid" 120
      # The version, then the preferences (an array: the order of an object's keys is not kept on the way).
      grep -qxF 'EVAL ["0.6.0",[]]' "$work/out" || fail "$row: unexpected answer"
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

[ "$mode" = home ] || fail "unknown mode $mode"
data="$HOME/.local/share/com.pelto.app"
start "$smoke_bin" PELTO_DEBUG_EVAL='
for (let i = 0; i < 1200 && !document.getElementById("root")?.childElementCount; i++) {
  await new Promise((r) => setTimeout(r, 50));
}
const marker = "copied " + Math.random();
const copied = await navigator.clipboard.writeText(marker).then(() => navigator.clipboard.readText())
  .then((text) => text === marker, (err) => String(err));
return {
  rendered: document.getElementById("root")?.childElementCount > 0,
  secure: window.isSecureContext,
  copied,
  vault: await window.__PELTO__.invoke("vault_status", {}).then((s) => typeof s.unlocked, (err) => String(err)),
};'
wait_for_eval "$work/out" "$app_pid" 120
python3 - "$work/out" <<'PY' || fail "unexpected answer"
import json, sys
r = json.loads(next(l for l in open(sys.argv[1]) if l.startswith("EVAL "))[5:])
assert r == {"rendered": True, "secure": True, "copied": True, "vault": "boolean"}, r
print("page answered:", json.dumps(r))
PY

# Closed as the user closes it; it and its web view's processes end.
tree="$(process_tree "$app_pid")"
python3 "$here/close_window.py" "$app_pid" >/dev/null || fail "no window to close"
status=0; wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "closing the window ended the application with status $status"
for _ in $(seq 600); do
  alive="$(commands_of "$tree")"
  [ -z "$alive" ] && break
  sleep 0.1
done
[ -z "$alive" ] || fail "processes of the application outlived its window: $alive"

[ -f "$data/pelto.db" ] || fail "no database in the data folder $data"
outside="$(find "$HOME" "$XDG_RUNTIME_DIR" -mindepth 1 -not -path "$data" -not -path "$data/*" | sort)"
echo "outside the data folder:"; echo "$outside" | sed 's/^/  /'
named="$(echo "$outside" | grep -i pelto || true)"
while read -r f; do
  [ -f "$f" ] && grep -qai pelto "$f" && named+=$'\n'"$f (its content)"
done <<<"$outside"
named="$(echo "$named" | sed '/^$/d')"
[ -z "$named" ] || fail "outside the data folder, these name Pelto:"$'\n'"$named"
echo "desktop confined (home): passed"
