#!/usr/bin/env bash
# Smoke run of the desktop binary on a virtual X display: it starts on an empty data folder, creates its
# database, answers commands through the real page bridge, fits its window into a small screen and keeps
# running until stopped. Where the GL is software (here: no GPU render node), its page is drawn without GL,
# but for a start whose user set WebKit's own setting to draw with it. With "autolock", it sets the vault
# up, sets one minute of auto-lock and waits for the "vault-locked" event to reach the page through the
# watchdog and the main loop. With "close", it is ended each way a user or a desktop ends it (the title
# bar's close button, SIGTERM, SIGINT, SIGHUP), and each time pelto.db alone, copied away from what lay
# beside it, holds the whole database.
#   desktop_smoke.sh <path to pelto-smoke> [autolock|close]
set -euo pipefail
bin="$1"; mode="${2:-start}"
work="$(mktemp -d)"
fail() { echo "desktop smoke: $*" >&2; echo "--- stdout"; cat "$work/out" 2>/dev/null; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }
. "$(dirname "$0")/virtual_display.sh"
trap end_run EXIT

# A 1280x720 screen: smaller than the window's 1440x900, so the start-up fit must shrink it.
start_virtual_display 1280x720

# Starts the application on the data home $data_home with `probe` and waits up to $2 seconds for the page's
# answer.
data_home="$work/data"
launch() {
  PELTO_DEBUG_EVAL="$1" XDG_DATA_HOME="$data_home" NO_AT_BRIDGE=1 "$bin" >"$work/out" 2>"$work/err" &
  app_pid=$!
  wait_for_eval "$work/out" "$app_pid" "$2"
}

if [ "$mode" = autolock ]; then
  launch '
const pelto = window.__PELTO__;
await pelto.invoke("vault_init", { passphrase: "correct horse battery staple", remember: false });
await pelto.invoke("set_auto_lock", { minutes: 1 });
const started = Date.now();
const payload = await new Promise((r) => { pelto.listen("vault-locked", r); setTimeout(() => r(null), 100000); });
const status = await pelto.invoke("vault_status", {});
return { payload, unlocked: status.unlocked, seconds: (Date.now() - started) / 1000 };' 150
  python3 - "$work/out" <<'PY' || fail "unexpected answer"
import json, sys
r = json.loads(next(l for l in open(sys.argv[1]) if l.startswith("EVAL "))[5:])
assert r["payload"] == "idle" and r["unlocked"] is False and 55 <= r["seconds"] <= 80, r
print("locked after idle:", json.dumps(r))
PY
  echo "desktop auto-lock smoke: passed"
  exit 0
fi
if [ "$mode" = close ]; then
  command -v sqlite3 >/dev/null || fail "sqlite3 is not installed (bash scripts/setup.sh test installs it)"
  for way in window TERM INT HUP; do
    data_home="$work/data-$way"
    folder="$data_home/com.pelto.app"
    # A change committed once the page has drawn the set-up screen.
    launch '
for (let i = 0; i < 1200 && !document.getElementById("root")?.childElementCount; i++) {
  await new Promise((r) => setTimeout(r, 50));
}
await window.__PELTO__.invoke("set_preference", { key: "closed_by", value: "'"$way"'" });
return "changed";' 120
    started="$(date +%s%N)"
    if [ "$way" = window ]; then
      python3 "$(dirname "$0")/close_window.py" "$app_pid" >/dev/null || fail "$way: no window to close"
    else
      kill -s "$way" "$app_pid"
    fi
    for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app_pid" 2>/dev/null && fail "$way: still running 30 s after it was asked to end"
    status=0; wait "$app_pid" || status=$?; app_pid=""
    ended="$(( ($(date +%s%N) - started) / 1000000 ))"
    [ "$status" -eq 0 ] || fail "$way: ended with status $status"

    # Closed as SQLite closes its last connection: the log folded into the file and removed with its index.
    beside="$(find "$folder" -name '*-wal' -o -name '*-shm' -o -name '*-journal')"
    [ -z "$beside" ] || fail "$way: left beside the database: $beside"
    mkdir "$work/alone-$way" && cp "$folder/pelto.db" "$work/alone-$way/"
    read_back="$(sqlite3 -readonly "$work/alone-$way/pelto.db" "PRAGMA integrity_check;
      SELECT count(*) >= 10 FROM sqlite_schema WHERE type = 'table';
      SELECT value FROM preferences WHERE key = 'closed_by';")" || fail "$way: sqlite3 could not read the copy"
    [ "$read_back" = "ok"$'\n'"1"$'\n'"$way" ] || fail "$way: the copy of pelto.db alone reads as: $read_back"
    # A local copy is a file of its own: read where it lies, even by a read-only reader, nothing appears
    # beside it.
    copies=("$folder/backups/"*.db)
    [ -f "${copies[0]}" ] || fail "$way: no local copy in backups/"
    [ "$(sqlite3 -readonly "${copies[0]}" "SELECT count(*) >= 10 FROM sqlite_schema WHERE type = 'table'")" = 1 ] ||
      fail "$way: the local copy ${copies[0]} does not read"
    beside="$(find "$folder/backups" -mindepth 1 -not -name '*.db')"
    [ -z "$beside" ] || fail "$way: beside the local copies: $beside"
    echo "$way: ended in $ended ms; pelto.db alone holds the tables and the change"
  done
  echo "desktop close smoke: passed"
  exit 0
fi
# The threads of the application's page process that draw with GL (WebKit's compositor, Skia's GPU
# painters, Mesa's llvmpipe), one name a line.
gl_threads() {
  local web
  web="$(ps -o pid=,comm= --ppid "$app_pid" | awk '$2 ~ /^WebKitWebProc/ { print $1 }')"
  [ "$(echo "$web" | wc -w)" = 1 ] || fail "not one page process below the application: '$web'"
  cat /proc/"$web"/task/*/comm | grep -E 'Compositor|SkiaGPU|llvmpipe' || true
}

probe='
const outcome = (p) => p.then((ok) => ({ ok }), (err) => ({ err, type: typeof err }));
// The module script has rendered into the root element (or the page is the placeholder).
for (let i = 0; i < 1200 && !document.getElementById("root")?.childElementCount; i++) {
  await new Promise((r) => setTimeout(r, 50));
}
return {
  rendered: document.getElementById("root")?.childElementCount > 0,
  styled: [...document.styleSheets].some((s) => s.href && s.cssRules.length > 0),
  version: await window.__PELTO__.version(),
  unknown: await outcome(window.__PELTO__.invoke("no_such_command", {})),
  preferences: await outcome(window.__PELTO__.invoke("get_all_preferences", {})),
  notAnObject: await outcome(window.__PELTO__.invoke("get_all_preferences", [1])),
  // A broken string reaches the same argument reader as on the test host, and is never repeated back.
  brokenText: await outcome(window.__PELTO__.invoke("vault_unlock", { passphrase: "SECRET-\ud800", remember: false })),
  wrongKey: await window.webkit.messageHandlers.pelto
    .postMessage({ kind: "invoke", key: "not the key", command: "get_all_preferences", args: {} })
    .then((ok) => ({ ok }), (e) => ({ err: e.message })),
  styleNonce: document.getElementById("csp-nonce")?.nonce ?? "",
  width: window.innerWidth,
  height: window.innerHeight,
};'
launch "$probe" 120
[ -f "$work/data/com.pelto.app/pelto.db" ] || fail "no database in the data folder"

python3 - "$work/out" <<'PY' || fail "unexpected answer"
import json, sys
line = next(l for l in open(sys.argv[1]) if l.startswith("EVAL "))
r = json.loads(line[5:])
assert r["version"] == "0.6.0", r
assert r["unknown"] == {"err": "unknown command: no_such_command", "type": "string"}, r
assert r["preferences"] == {"ok": []}, r   # a real command answered through the bridge
assert r["notAnObject"]["type"] == "string" and r["notAnObject"]["err"].startswith("invalid args"), r
assert r["brokenText"]["err"].startswith("invalid args for command `vault_unlock`: not valid JSON at byte "), r
assert "SECRET" not in r["brokenText"]["err"], r
assert r["wrongKey"]["err"].startswith("refused"), r   # a message without this launch's key never runs
assert r["rendered"] and r["styled"], r   # script bundle and style sheet both loaded under the policy
assert len(r["styleNonce"]) == 24 and "%" not in r["styleNonce"], r
assert r["width"] <= 1280 and r["height"] <= 720 and r["width"] >= 1000, r
print("page answered:", json.dumps(r))
PY

# Drawn without GL where there is no render node; where there is one, as the start says it chose.
said="$(grep -c "^Pelto draws its page on the processor" "$work/err" || true)"
if ! compgen -G '/dev/dri/renderD*' >/dev/null; then
  [ "$said" = 1 ] || fail "with no render node, the start should say once that it draws on the processor"
fi
threads="$(gl_threads)"
if [ "$said" = 1 ]; then
  [ -z "$threads" ] || fail "drawn on the processor, the page process still draws with GL: $(echo $threads)"
else
  [ -n "$threads" ] || fail "the page process draws without GL though the start did not choose it"
fi

sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the application did not keep running"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""

# The user's own setting wins: WebKit's GL drawing, with nothing said.
WEBKIT_DISABLE_COMPOSITING_MODE=0 launch '
for (let i = 0; i < 1200 && !document.getElementById("root")?.childElementCount; i++) {
  await new Promise((r) => setTimeout(r, 50));
}
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
return "drawn";' 120
[ -n "$(gl_threads)" ] || fail "with WEBKIT_DISABLE_COMPOSITING_MODE=0, the page process should draw with GL"
grep -q "^Pelto draws its page" "$work/err" && fail "with the user's setting, the start should say nothing of its drawing"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
echo "drawn without GL: $([ "$said" = 1 ] && echo yes || echo no); with WEBKIT_DISABLE_COMPOSITING_MODE=0, with GL"

# Without a usable data folder the application ends at once, with status 101 and the set-up message that
# says the folder could not be created, and why.
mkdir -p "$work/blocked" && echo "a file, not a folder" >"$work/blocked/file"
status=0
XDG_DATA_HOME="$work/blocked/file" NO_AT_BRIDGE=1 timeout 60 "$bin" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 101 ] || fail "a blocked data folder ended with status $status, not 101"
grep -qxF "Failed to setup app: error encountered during setup hook: the data folder $work/blocked/file/com.pelto.app could not be created (Not a directory)" "$work/err" ||
  fail "no set-up message naming the folder that could not be created"
echo "desktop smoke: passed"
