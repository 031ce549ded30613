#!/usr/bin/env bash
# Measures the desktop binary on a virtual X display: time from launch to the first painted frame of the
# front end (the root element rendered, then two animation frames), and resident memory a few seconds
# after start-up (the application process and WebKit's helper processes).
#   measure_startup.sh <path to pelto-smoke> [runs]
set -euo pipefail
bin="$1"; runs="${2:-5}"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"

probe='
await new Promise((done) => {
  const ready = () => document.getElementById("root")?.childElementCount > 0;
  if (ready()) return done();
  new MutationObserver((_, o) => { if (ready()) { o.disconnect(); done(); } })
    .observe(document.documentElement, { childList: true, subtree: true });
});
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
return Date.now();'

kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/$3" 2>/dev/null || echo 0; }
for i in $(seq "$runs"); do
  rm -rf "$work/data"
  start=$(date +%s%3N)
  PELTO_DEBUG_EVAL="$probe" XDG_DATA_HOME="$work/data" NO_AT_BRIDGE=1 "$bin" >"$work/out" 2>/dev/null &
  pid=$!
  for _ in $(seq 600); do grep -q '^EVAL' "$work/out" && break; sleep 0.05; done
  painted=$(sed -n 's/^EVAL //p' "$work/out")
  sleep 5
  children=$(pgrep -P "$pid" || true)
  app_rss=$(kib "$pid" VmRSS status); app_pss=$(kib "$pid" Pss smaps_rollup)
  total_rss=$app_rss; total_pss=$app_pss
  for c in $children; do
    total_rss=$((total_rss + $(kib "$c" VmRSS status))); total_pss=$((total_pss + $(kib "$c" Pss smaps_rollup)))
  done
  echo "run $i: first paint $((painted - start)) ms; app RSS $((app_rss / 1024)) MiB (PSS $((app_pss / 1024))); with $(echo $children | wc -w) WebKit processes RSS $((total_rss / 1024)) MiB (PSS $((total_pss / 1024)))"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
