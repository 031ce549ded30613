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
