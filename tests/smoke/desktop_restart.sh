#!/usr/bin/env bash
# The window outlives its web process, with the desktop binary on a virtual X display at 1024x768 under a
# window manager that frames its windows (openbox). The web process is killed as the system's out-of-memory
# killer does: the window loads its page again, which answers, says that it had stopped and was reloaded,
# and finds the vault still unlocked and what was saved still there. Killed again at once, the window does
# not load the page again but asks; closing that question closes the application, with pelto.db whole.
#   desktop_restart.sh <path to pelto-smoke>
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
fail() { echo "desktop restart: $*" >&2; echo "--- stdout"; cat "$work/out" 2>/dev/null; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }
. "$here/virtual_display.sh"
trap end_run EXIT

start_virtual_display 1024x768
start_window_manager

# Each load of the page runs this. The first sets the vault up and saves a preference; a load after that
# reports what the page shows and finds.
PELTO_DEBUG_EVAL='
for (let i = 0; i < 1200 && !document.getElementById("root")?.childElementCount; i++) {
  await new Promise((r) => setTimeout(r, 50));
}
const pelto = window.__PELTO__;
const status = await pelto.invoke("vault_status", {});
if (!status.initialized) {
  await pelto.invoke("vault_init", { passphrase: "correct horse battery staple", remember: false });
  await pelto.invoke("set_preference", { key: "kept", value: "before the end" });
  return { load: "first" };
}
const notice = () => [...document.querySelectorAll("[data-toast-pile] li")].map((li) => li.textContent).join(" ");
for (let i = 0; i < 600 && !notice(); i++) await new Promise((r) => setTimeout(r, 50));
const preferences = await pelto.invoke("get_all_preferences", {});
return { load: "again", unlocked: status.unlocked, notice: notice(), address: location.href,
  kept: preferences.find(([key]) => key === "kept")?.[1] ?? null };' \
  XDG_DATA_HOME="$work/data" NO_AT_BRIDGE=1 "$bin" >"$work/out" 2>"$work/err" &
app_pid=$!

# Waits up to $2 seconds for the page's answer number $1.
wait_for_answer() {
  for _ in $(seq $(($2 * 10))); do
    [ "$(grep -c '^EVAL' "$work/out")" -ge "$1" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited early"
    sleep 0.1
  done
  fail "no answer number $1 from the page"
}

# Kills the window's web process as the out-of-memory killer would; prints its pid.
kill_web_process() {
  local web
  web="$(ps -o pid=,comm= --ppid "$app_pid" | awk '$2 ~ /^WebKitWebProc/ { print $1 }')"
  [ "$(echo "$web" | wc -w)" = 1 ] || fail "not one web process below the application: '$web'"
  kill -KILL "$web"
  echo "$web"
}

wait_for_answer 1 120
grep -q '^EVAL {"load":"first"}' "$work/out" || fail "the first load answered: $(grep '^EVAL' "$work/out")"
kill_web_process >/dev/null
wait_for_answer 2 120
python3 - "$work/out" <<'PY' || fail "unexpected answer after the reload"
import json, sys
r = json.loads([l for l in open(sys.argv[1]) if l.startswith("EVAL ")][1][5:])
assert r["load"] == "again" and r["unlocked"] is True and r["kept"] == "before the end", r
assert "The page stopped and was reloaded" in r["notice"], r
assert "restarted" not in r["address"], r   # said once: the mark left the address
print("answered after the reload:", json.dumps(r))
PY
grep -q "The process that shows Pelto's page ended (it crashed or was killed); the page is loaded again." "$work/err" ||
  fail "nothing said on stderr about the first end"

# Again at once: no reload, a question instead; closing it closes the application.
kill_web_process >/dev/null
title="Pelto: the page stopped"
for _ in $(seq 600); do python3 "$here/close_window.py" "$app_pid" "$title" >/dev/null && break; sleep 0.1; done
for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app_pid" 2>/dev/null && fail "still running 30 s after its question was closed"
status=0; wait "$app_pid" || status=$?; app_pid=""
[ "$status" -eq 0 ] || fail "ended with status $status"
[ "$(grep -c '^EVAL' "$work/out")" = 2 ] || fail "the page was loaded again after the second end"
grep -q "ended twice within a minute, so the user is asked before it is loaded again." "$work/err" ||
  fail "nothing said on stderr about the second end"
folder="$work/data/com.pelto.app"
[ -z "$(find "$folder" -name '*-wal' -o -name '*-shm')" ] || fail "the database was not closed"
[ "$(sqlite3 -readonly "$folder/pelto.db" "SELECT value FROM preferences WHERE key = 'kept'")" = "before the end" ] ||
  fail "pelto.db lost the preference"
echo "desktop restart: passed"
