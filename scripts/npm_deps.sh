#!/usr/bin/env bash
# Installs the locked npm dependencies of each folder given, only when they are missing or the lock file
# changed since the last complete install.
#   npm_deps.sh <folder>...
# A folder's install is complete when node_modules/.pelto-lock-stamp names the lock file's digest and the
# Node.js major version it was installed under, and every package of the lock file that this machine needs
# is there with its commands (scripts/npm_deps_check.cjs). npm skips an optional package it cannot fetch,
# verify or unpack (the native builds for each machine, the pinned Node.js itself) and still exits 0, so the
# packages are checked after `npm ci` too, and a package that provides `node` must run and print the version
# the lock file pins. The stamp is written only after all of that held; a failed install is removed whole and
# redone next time.
# NPM names the npm to run (default: the one on PATH).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
npm="${NPM:-npm}"
# npm's "New major version of npm available" notice is not the set-up's business.
export NPM_CONFIG_UPDATE_NOTIFIER=false
stamp_name=.pelto-lock-stamp
node_major="$(node -p 'process.versions.node.split(".")[0]')"

# Prints one line for each package of the folder's lock file that this machine needs and that is not whole,
# "<name>@<version><tab><what is wrong>", and a line for them all when the check itself fails.
not_whole() {
  node "$here/npm_deps_check.cjs" "$1" ||
    printf 'its packages\tthey could not be checked (node exited with %s)\n' "$?"
}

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
  rm -f "$stamp"
  logs="$(mktemp -d)"
  # Packages already in npm's cache are taken from it without asking the registry, and an unreachable
  # registry fails within a minute or so instead of retrying for many.
  if ! (cd "$dir" && "$npm" ci --no-audit --no-fund --loglevel=error --prefer-offline \
          --fetch-retries=1 --fetch-retry-mintimeout=2000 --fetch-retry-maxtimeout=10000 \
          --fetch-timeout=30000 --logs-dir="$logs"); then
    rm -rf "$dir/node_modules"
    echo "npm ci failed in $dir (npm's error is above), and nothing of this install was kept. Packages that are" >&2
    echo "not in npm's cache are fetched from the registry, which needs the network; the next run of this" >&2
    echo "command tries the install again." >&2
    exit 1
  fi
  log="$(find "$logs" -type f -name '*.log' | sort | tail -n 1)"
  problems="$(not_whole "$dir")"
  if [ -n "$problems" ]; then
    unreachable=""
    ! grep -q $'\tis not installed$' <<<"$problems" || unreachable="$(registry_unreachable "$dir" "$logs")"
    while IFS=$'\t' read -r package what; do
      if [ "$what" = "is not installed" ]; then
        echo "npm ci in $dir left out $package: $(skip_reason "${package%@*}" "$log" "$unreachable")." >&2
      else
        echo "npm ci in $dir installed $package, but $what." >&2
      fi
    done < <(head -n 10 <<<"$problems")
    count="$(wc -l <<<"$problems")"
    [ "$count" -le 10 ] || echo "... and $((count - 10)) more packages of $lock." >&2
    rm -rf "$dir/node_modules"
    echo "Nothing of this install in $dir was kept, and the next run of this command tries it again (with the" >&2
    echo "network reachable for what npm's cache does not hold). npm's log of this install: ${log:-none}" >&2
    exit 1
  fi
  rm -rf "$logs"
  mkdir -p "$dir/node_modules"
  printf '%s\n' "$want" >"$stamp.tmp"
  mv "$stamp.tmp" "$stamp"
done
