#!/usr/bin/env bash
# Installs the locked npm dependencies of each folder given, only when they are missing or the lock file
# changed since the last complete install.
#   npm_deps.sh <folder>...
# A folder's install is complete when node_modules/.pelto-lock-stamp names the lock file's digest and the
# Node.js major version it was installed under. npm ci empties node_modules before it fills it, and the stamp
# is written only after it succeeded, so an interrupted install leaves no stamp and is redone next time.
# NPM names the npm to run (default: the one on PATH).
set -euo pipefail
npm="${NPM:-npm}"
stamp_name=.pelto-lock-stamp
node_major="$(node -p 'process.versions.node.split(".")[0]')"

for dir in "$@"; do
  lock="$dir/package-lock.json"
  [ -f "$lock" ] || continue
  stamp="$dir/node_modules/$stamp_name"
  want="lock $(sha256sum <"$lock" | cut -d' ' -f1)
node $node_major"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    continue
  fi
  echo "==> Installing the locked npm packages in $dir (npm ci)"
  rm -f "$stamp"
  # Packages already in npm's cache are taken from it without asking the registry, and an unreachable
  # registry fails within a minute or so instead of retrying for many.
  if ! (cd "$dir" && "$npm" ci --no-audit --no-fund --loglevel=error --prefer-offline \
          --fetch-retries=1 --fetch-retry-mintimeout=2000 --fetch-retry-maxtimeout=10000 \
          --fetch-timeout=30000); then
    echo "npm ci failed in $dir (npm's error is above). Packages that are not in npm's cache are fetched" >&2
    echo "from the registry, which needs the network. Run the command again to retry the install." >&2
    exit 1
  fi
  mkdir -p "$dir/node_modules"
  printf '%s\n' "$want" >"$stamp.tmp"
  mv "$stamp.tmp" "$stamp"
done
