# Shared by the desktop smoke runs, which source it once `work` (their scratch folder) and `fail` exist.

xvfb_pid=""; app_pid=""; wm_pid=""

# The clean-up of a run, for `trap end_run EXIT`: the application's process (app_pid), the window manager
# and the X server are stopped, and `work` is removed unless keep_work is set (an outer run that owns it
# removes it).
end_run() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${keep_work:-}" ] || rm -rf "$work"
}

# Starts an X server with one screen of the size $1 (for example 1280x720) on a free display; sets
# xvfb_pid and exports DISPLAY. The server never resets: by default it does whenever its last client leaves,
# and a client connecting meanwhile (the window manager, as the first look for it ends) is turned away.
# Its keys never repeat (-r): on a busy machine a key that xdotool presses can stay down past the repeat
# delay before its release is handled, and the application would get it twice.
start_virtual_display() {
  Xvfb -displayfd 3 -noreset -r -screen 0 "${1}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
}

# Starts a window manager that frames the windows and gives them the focus (openbox), with settings of its
# own, on the display started; sets wm_pid and returns once it names itself on the root window.
start_window_manager() {
  mkdir -p "$work/wm-config"
  XDG_CONFIG_HOME="$work/wm-config" openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended: $(cat "$work/wm.log")"
    sleep 0.1
  done
  fail "openbox did not start"
}

# Waits up to $3 seconds for the page probe's answer, a line "EVAL <json>" in the file $1, while the
# application's process $2 runs.
wait_for_eval() {
  for _ in $(seq $(($3 * 10))); do
    grep -q '^EVAL' "$1" && break
    kill -0 "$2" 2>/dev/null || fail "the application exited early"
    sleep 0.1
  done
  grep -q '^EVAL ' "$1" || fail "no answer from the page"
}
