#!/usr/bin/env bash
# The binary that the run command builds, on its own. It holds no page probe: nothing in it reads
# PELTO_DEBUG_EVAL or runs page script for an answer, as the smoke runs' build does.
#   shipped_binary.sh <path to pelto> <path to pelto-smoke> <source folder>
set -euo pipefail
bin="$1"; smoke_bin="$2"
fail() { echo "shipped binary: $*" >&2; exit 1; }

# The probe is the smoke build's alone: its variable's name and the call that answers with the page's
# result are in pelto-smoke (so the check below looks for the right things), never in pelto.
for b in "$smoke_bin" "$bin"; do
  hooks=$(grep -c -a PELTO_DEBUG_EVAL "$b" || true)
  calls=$(nm -D --undefined-only "$b" | grep -c webkit_web_view_call_async_javascript_function || true)
  if [ "$b" = "$bin" ]; then
    [ "$hooks" -eq 0 ] && [ "$calls" -eq 0 ] || fail "pelto holds the page probe ($hooks, $calls)"
  else
    [ "$hooks" -gt 0 ] && [ "$calls" -gt 0 ] || fail "pelto-smoke has no page probe: the check finds nothing"
  fi
done
echo "shipped binary: passed"
