#!/usr/bin/env bash
# Installs the locked npm dependencies of each folder given, only when they are missing or the lock file
# changed since the last complete install.
#   npm_deps.sh <folder>...
# A folder's install is complete when node_modules/.pelto-lock-stamp names the lock file's digest and the
# Node.js major version it was installed under. npm ci empties node_modules before it fills it, and the stamp
# is written only after it succeeded, so an interrupted install leaves no stamp and is redone next time; a
# package npm listed as installed that has gone since is installed again too.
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
  # npm records what it installed in node_modules/.package-lock.json: a package deleted since (a folder
  # half cleaned by hand) makes the install incomplete again, whatever the stamp says.
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && node -e '
      const fs = require("fs"), path = require("path");
      const modules = path.join(process.argv[1], "node_modules");
      let installed = {};
      try { installed = JSON.parse(fs.readFileSync(path.join(modules, ".package-lock.json"))).packages || {}; } catch {}
      const missing = Object.keys(installed).some((p) => p.startsWith("node_modules/") && !installed[p].link &&
        !fs.existsSync(path.join(process.argv[1], p, "package.json")));
      process.exit(missing ? 1 : 0);' "$dir"; then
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
