#!/usr/bin/env bash
# Answers reach the page while it animates: the desktop binary at 1440x900 on a virtual X display with no
# window manager (where drawing gets the most room), the page turning a spinner without pause, runs one
# command after another and each answers, for at least the number of commands given and at least 3 s, so
# that a fast back end still answers across many frames. The page's figures are printed: how long each
# answer took, and how many frames the page drew meanwhile. The page must have kept drawing throughout, as
# judged against the run's own length, which grows with a busy machine's slow answers: a frame a second or
# more on average, and no pause between two frames of half the run or more (a page at 60 frames a second
# draws some 180 in 3 s; a page that stops drawing draws none). A run without an answer fails at the test's
# time limit; one answer held past 10 s fails too (one without the page drawing answers in milliseconds, so
# that bound is far from a busy machine's slow answer).
#   desktop_answers.sh <path to pelto-smoke> [commands]
set -euo pipefail
bin="$1"; count="${2:-100}"
work="$(mktemp -d)"
fail() { echo "desktop answers: $*" >&2; echo "--- stdout"; cat "$work/out" 2>/dev/null; echo "--- stderr"; tail -40 "$work/err" 2>/dev/null; exit 1; }
. "$(dirname "$0")/virtual_display.sh"
trap end_run EXIT

start_virtual_display 1440x900
PELTO_DEBUG_EVAL='
for (let i = 0; i < 1200 && !document.getElementById("root")?.childElementCount; i++) {
  await new Promise((r) => setTimeout(r, 50));
}
const spinner = document.body.appendChild(document.createElement("div"));
Object.assign(spinner.style, { position: "fixed", left: "40px", top: "40px", width: "48px", height: "48px",
  border: "6px solid #888", borderTopColor: "transparent", borderRadius: "50%" });
spinner.animate([{ transform: "rotate(0deg)" }, { transform: "rotate(360deg)" }], { duration: 800, iterations: Infinity });
let frames = 0;
let counting = true;
let last = 0;
let longest = 0;
const count = (now) => {
  frames++;
  if (last) longest = Math.max(longest, now - last);
  last = now;
  if (counting) requestAnimationFrame(count);
};
requestAnimationFrame(count);
for (let i = 0; i < 500 && frames < 10; i++) await new Promise((r) => setTimeout(r, 20));
frames = 0;
longest = 0;
const started = performance.now();
last = started;
const took = [];
for (let i = 0; i < '"$count"' || performance.now() - started < 3000; i++) {
  const t = performance.now();
  await window.__PELTO__.invoke("get_all_preferences", {});
  took.push(performance.now() - t);
}
counting = false;
longest = Math.max(longest, performance.now() - last);
return { took, frames, longest, seconds: (performance.now() - started) / 1000 };' \
  XDG_DATA_HOME="$work/data" NO_AT_BRIDGE=1 "$bin" >"$work/out" 2>"$work/err" &
app_pid=$!
wait_for_eval "$work/out" "$app_pid" "${PELTO_ANSWERS_WAIT:-280}"

python3 - "$work/out" <<'PY' || fail "the figures above fall short"
import json, statistics, sys
r = json.loads(next(l for l in open(sys.argv[1]) if l.startswith("EVAL "))[5:])
took = sorted(r["took"])
pick = lambda q: took[min(len(took) - 1, int(q * len(took)))]
fps = r["frames"] / r["seconds"]
print(f"{len(took)} answers in {r['seconds']:.1f} s while the page drew {r['frames']} frames ({fps:.0f} a second, "
      f"the longest pause {r['longest']:.0f} ms): median {statistics.median(took):.1f} ms, p95 {pick(0.95):.1f} ms, "
      f"max {took[-1]:.1f} ms")
assert fps >= 1, f"the page stopped animating: {r['frames']} frames in {r['seconds']:.1f} s"
assert r["longest"] < r["seconds"] * 500, f"the page stopped animating: no frame for {r['longest']:.0f} ms of {r['seconds']:.1f} s"
assert took[-1] < 10000, "an answer was held for more than 10 s"
PY
echo "desktop answers: passed"
