#!/usr/bin/env bash
# Installs the locked npm dependencies of each folder given, only when they are missing or the lock file
# changed since the last complete install.
#   npm_deps.sh <folder>...
# A folder's install is complete when node_modules/.pelto-lock-stamp names the lock file's digest and the
# Node.js major version it was installed under, and every package of the lock file that this machine needs
# is there with its commands (scripts/npm_deps_check.cjs). npm skips an optional package it cannot fetch,
# verify or unpack (the native builds for each machine, the pinned Node.js itself) and still exits 0, so the
# packages are checked after `npm ci` too, and a package that provides `node` must run and print the version
# the lock file pins. The stamp is written only after all of that held; a failed install is removed whole,
# named with the reason npm's log gives, and redone next time.
# Every package of the lock file is installed whatever the user's npm settings say: NODE_ENV=production, an
# omit of dev, optional or peer packages, or legacy-peer-deps, in the environment or in an .npmrc, would have
# npm leave some out on purpose.
# A SIGHUP, SIGINT or SIGTERM (a closed terminal, Ctrl+C, a logout) ends npm and whatever it started before
# this script ends, and removes the install under way.
# NPM names the npm to run (default: the one on PATH).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/signals.sh"
npm="${NPM:-npm}"
# npm's "New major version of npm available" notice is not the set-up's business.
export NPM_CONFIG_UPDATE_NOTIFIER=false
stamp_name=.pelto-lock-stamp
node_major="$(node -p 'process.versions.node.split(".")[0]')"

# The folder whose node_modules an install is filling, npm's log folder for it (removed when this script
# ends unless a message named it), and the npm running, the leader of a process group of its own.
installing="" logs="" keep_logs="" npm_group=""
trap '[ -z "$logs" ] || [ -n "$keep_logs" ] || rm -rf "$logs"' EXIT

# Prints one line for each package of the folder's lock file that this machine needs and that is not whole,
# "<name>@<version><tab><what is wrong>", and a line for them all when the check itself fails.
not_whole() {
  node "$here/npm_deps_check.cjs" "$1" ||
    printf 'its packages\tthey could not be checked (node exited with %s)\n' "$?"
}

# Exits 0 while a process of the group $1 runs. One that has ended but that nobody has reaped yet (npm until
# this script waits for it, an orphan where nothing reaps them) no longer counts.
group_running() {
  local stat state group
  for stat in /proc/[0-9]*/stat; do
    read -r stat 2>/dev/null <"$stat" || continue
    stat="${stat##*) }"  # the fields after the command name: state, parent, group, ...
    state="${stat%% *}"
    group="${stat#* * }"
    group="${group%% *}"
    [ "$group" != "$1" ] || [ "$state" = Z ] || return 0
  done
  return 1
}

# Waits up to $2 tenths of a second for every process of the group $1 to end.
group_ends() {
  local tries="$2"
  while group_running "$1"; do
    [ "$tries" -gt 0 ] || return 1
    tries=$((tries - 1))
    sleep 0.1
  done
}

# Ends the npm that run_npm started and every process it started in turn: asks them, and after five seconds
# makes them. After a signal npm goes on writing for a while (it undoes what it had installed), which must
# be over before this script ends and a next run installs into the same folder.
stop_npm() {
  local group
  pelto_job_started npm_group  # a signal came as npm started
  group="$npm_group"
  [ -n "$group" ] || return 0
  if kill -TERM -- "-$group" 2>/dev/null && ! group_ends "$group" 50; then
    kill -KILL -- "-$group" 2>/dev/null || true
    group_ends "$group" 50 || true
  fi
  wait "$group" 2>/dev/null || true
  npm_group=""
}

# Runs npm with the arguments given in folder $1 and returns its exit status. It leads a process group of its
# own, which stop_npm ends whole: a signal meant for this script reaches it only through this script. It reads
# nothing, and is given no terminal to read from (node, ending, fails on the terminal of a closed window).
run_npm() {
  local dir="$1" rc=0
  shift
  npm_group="starting ${!:-}"
  env -C "$dir" setsid "$npm" "$@" </dev/null &
  npm_group=$!
  wait "$npm_group" || rc=$?
  stop_npm
  return "$rc"
}

# On a signal: npm ended first, then nothing of the install under way kept.
interrupted() {
  stop_npm
  [ -z "$installing" ] || rm -rf "$installing/node_modules"
  [ -z "$logs" ] || rm -rf "$logs"
  logs=""
  [ -z "$installing" ] || echo "The install in $installing was interrupted, and nothing of it was kept; the" \
                              "next run of this command installs it again." >&2 || true
}
pelto_on_signals interrupted

# Prints the error code of asking the npm registry whether it answers (run in the folder given, so that its
# npm settings hold), or nothing when it answers, if only with an HTTP error (a mirror without npm ping).
registry_unreachable() {
  local said code
  said="$(cd "$1" && "$npm" ping --loglevel=error --fetch-retries=0 --fetch-timeout=15000 --logs-dir="$2" 2>&1)" &&
    return 0
  code="$(grep -oE '(ERR!|error) code [A-Za-z0-9_]+' <<<"$said" | head -n 1)"
  code="${code##* }"
  [[ "$code" =~ ^E[0-9]{3}$ ]] || echo "${code:-npm ping failed}"
}

unreachable_cause() {
  echo "the npm registry could not be reached ($1), and npm's cache does not hold every package it needs"
}

# What npm's log $1 says of this machine that stopped it: a full disk or a refused permission (with the path
# npm names, when it names one); nothing when it says neither.
machine_cause() {
  local code path
  code="$(grep -oE '(error code|TAR_ENTRY_ERROR) (ENOSPC|EACCES|EPERM)' "$1" 2>/dev/null | tail -n 1)" || true
  path="$(grep -E '^[0-9]+ error path ' "$1" 2>/dev/null | tail -n 1)" || true
  path="${path#* error path }"
  case "${code##* }" in
    ENOSPC) echo "no space was left on the disk${path:+ for $path} (ENOSPC)" ;;
    EACCES|EPERM) echo "permission was refused${path:+ for $path} (${code##* })" ;;
  esac
}

# Why npm ci failed, from its log $1: what machine_cause finds, else a download that failed (the last one
# logged, or the request npm's error names); nothing when the log names neither.
ci_cause() {
  local log="$1" cause code
  [ -f "$log" ] || return 0
  cause="$(machine_cause "$log")"
  if [ -n "$cause" ]; then echo "$cause"; return 0; fi
  code="$(grep -oE '^[0-9]+ error code [A-Za-z0-9_]+' "$log" | tail -n 1)" || true
  if [ -n "$code" ]; then
    # An error of npm's own (an HTTP error, a lock file out of date) is above, in npm's words.
    grep -qE '^[0-9]+ error request to .* failed, reason: ' "$log" || return 0
  else
    # npm that stops without an error of its own ("Exit handler never called!") still logs its downloads.
    code="$(grep -oE ' failed with [A-Za-z0-9_]+$' "$log" | tail -n 1)" || true
  fi
  [ -z "$code" ] || unreachable_cause "${code##* }"
}

# Why npm left the package named out of an install: what the log given says of its download, else whether
# the registry answered (the code given when it did not; npm 9 logs no failed download).
skip_reason() {
  local name="$1" log="$2" unreachable="$3" fetch damaged=""
  fetch="$(grep -F " failed with " "$log" 2>/dev/null | grep -iF -e "/$name" -e "/${name/\//%2f}" | tail -n 1)"
  [ -z "$fetch" ] || unreachable="${fetch##* failed with }"
  ! grep -qF "tarball data for $name@" "$log" 2>/dev/null ||
    damaged="the copy npm had of it was damaged and did not unpack"
  if [ -n "$unreachable" ]; then
    echo "${damaged:+$damaged, and }it could not be downloaded ($unreachable): the npm registry could not be" \
         "reached, and npm's cache does not hold it whole"
  elif [ -n "$damaged" ]; then
    echo "$damaged (downloaded from the registry, or kept in npm's cache)"
  else
    echo "npm gave no reason, though the registry answers: its download does not match the integrity hash in" \
         "package-lock.json, or broke off"
  fi
}

# Ends this script after a failed install of the folder $1, saying so in the lines given: removes what the
# install left, and keeps npm's log only to name it.
give_up() {
  local dir="$1"
  shift
  rm -rf "$dir/node_modules"
  printf '%s\n' "$@" >&2
  local kept="Nothing of this install in $dir was kept, and the next run of this command tries it again."
  [ -z "$log" ] || { keep_logs=1; kept+=" npm's log of this install: $log"; }
  echo "$kept" >&2
  exit 1
}

for dir in "$@"; do
  lock="$dir/package-lock.json"
  [ -f "$lock" ] || continue
  stamp="$dir/node_modules/$stamp_name"
  want="lock $(sha256sum <"$lock" | cut -d' ' -f1)
node $node_major"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -z "$(not_whole "$dir")" ]; then
    continue
  fi
  echo "==> Installing the locked npm packages in $dir (npm ci)"
  installing="$dir"
  rm -f "$stamp"
  logs="$(mktemp -d)"
  # Packages already in npm's cache are taken from it without asking the registry, and an unreachable
  # registry fails within a minute or so instead of retrying for many.
  rc=0
  run_npm "$dir" ci --no-audit --no-fund --loglevel=error --prefer-offline \
    --include=dev --include=optional --include=peer --legacy-peer-deps=false \
    --fetch-retries=1 --fetch-retry-mintimeout=2000 --fetch-retry-maxtimeout=10000 --fetch-timeout=30000 \
    --logs-dir="$logs" || rc=$?
  log="$(find "$logs" -type f -name '*.log' | sort | tail -n 1)"
  if [ "$rc" -ne 0 ]; then
    cause="$(ci_cause "$log")"
    if [ -z "$cause" ]; then
      code="$(registry_unreachable "$dir" "$logs")"
      [ -z "$code" ] || cause="$(unreachable_cause "$code")"
    fi
    if [ -z "$cause" ]; then
      give_up "$dir" "npm ci failed in $dir (npm's error is above)."
    elif grep -qF "Exit handler never called" "$log" 2>/dev/null; then
      give_up "$dir" \
        "npm ci failed in $dir: $cause. npm's own \"report this error\" text above is not the cause."
    else
      give_up "$dir" "npm ci failed in $dir: $cause."
    fi
  fi
  # npm that could not write a file while unpacking warns and still exits 0, with the package looking whole.
  if grep -qE 'TAR_ENTRY_ERROR (ENOSPC|EACCES)' "$log" 2>/dev/null; then
    give_up "$dir" "npm ci in $dir could not write every file of its packages: $(machine_cause "$log")."
  fi
  problems="$(not_whole "$dir")"
  if [ -n "$problems" ]; then
    unreachable=""
    ! grep -q $'\tis not installed$' <<<"$problems" || unreachable="$(registry_unreachable "$dir" "$logs")"
    lines=()
    while IFS=$'\t' read -r package what; do
      if [ "$what" = "is not installed" ]; then
        lines+=("npm ci in $dir left out $package: $(skip_reason "${package%@*}" "$log" "$unreachable").")
      else
        lines+=("npm ci in $dir installed $package, but $what.")
      fi
    done < <(head -n 10 <<<"$problems")
    count="$(wc -l <<<"$problems")"
    [ "$count" -le 10 ] || lines+=("... and $((count - 10)) more packages of $lock.")
    give_up "$dir" "${lines[@]}"
  fi
  mkdir -p "$dir/node_modules"
  { printf '%s\n' "$want" >"$stamp.tmp" && mv "$stamp.tmp" "$stamp"; } 2>/dev/null ||
    give_up "$dir" \
      "npm ci in $dir installed every package, but $stamp could not be written (is the disk full?)."
  installing=""
  rm -rf "$logs"
  logs=""
done
