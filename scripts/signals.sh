# shellcheck shell=bash
# Sourced by the set-up scripts, so that a closed terminal (SIGHUP), Ctrl+C (SIGINT) or a logout (SIGTERM)
# leaves nothing of theirs running.
#   pelto_on_signals <function>
# On any of those signals the script runs the function given, with further ones ignored, and then ends by
# the same signal (or with its status, 128 + its number, when the signal was ignored as the script started).
# shellcheck disable=SC2064 # the function's name is the one given now
pelto_on_signals() {
  trap "pelto_end_by HUP 129 $1" HUP
  trap "pelto_end_by INT 130 $1" INT
  trap "pelto_end_by TERM 143 $1" TERM
}

pelto_end_by() {
  trap '' HUP INT TERM
  "$3"
  trap - "$1"
  kill -s "$1" "$$"
  exit "$2"
}

# For a background job whose process id a variable of the caller's keeps: set the variable to "starting ${!:-}"
# just before `job &` (the job started before it, if any) and to $! right after, and a signal's function calls
#   pelto_job_started <variable>
# which leaves the variable the job's id when bash had started it, or empties it when the signal came before
# (when $! is still the job before it, or, with no job started yet, unset).
pelto_job_started() {
  local mark="${!1}"
  [[ "$mark" == "starting "* ]] || return 0
  if [ "${!:-}" = "${mark#starting }" ]; then printf -v "$1" ''; else printf -v "$1" '%s' "$!"; fi
}
