#!/usr/bin/env bash
# Which Node.js the front-end build and the tests run under. The locked npm packages (Vite, Tailwind's native
# binding and others) need Node.js ^20.19, ^22.13 or 24 and later. The node on PATH is used when it is one of
# those; otherwise the pinned one in tools/node (installed there by `npm ci`, which the older node on PATH,
# such as Debian 12's nodejs 18, is still able to run).
#   node.sh fits <version>   exits 0 when a node of that version (v22.13.0 or 22.13.0) is new enough
#   node.sh dir              prints the folder of the node (and npm) to use; exits 1 when none is new enough
# scripts/setup.sh, run.sh and test.sh source it for the functions below.

# Exits 0 when Node.js of the version given is new enough for every locked package's engines.
pelto_node_fits() {
  [[ "$1" =~ ^v?([0-9]+)\.([0-9]+)\.[0-9]+$ ]] || return 1
  local major=$((10#${BASH_REMATCH[1]})) minor=$((10#${BASH_REMATCH[2]}))
  (( major >= 24 || (major == 22 && minor >= 13) || (major == 20 && minor >= 19) ))
}

# The folder of the pinned node and npm (wrappers over tools/node/node_modules).
pelto_pinned_node_dir() {
  echo "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/node/bin"
}

# Prints the version of the node given (a path or a name on PATH); prints nothing when it does not run.
pelto_node_version() {
  "$1" --version 2>/dev/null || true
}

# Prints the folder of the node to use: the one on PATH when it is new enough, else the pinned one once
# installed. Exits 1 when neither is.
pelto_node_dir() {
  local path_node pinned
  path_node="$(command -v node 2>/dev/null || true)"
  if [ -n "$path_node" ] && pelto_node_fits "$(pelto_node_version "$path_node")"; then
    dirname "$path_node"
    return 0
  fi
  pinned="$(pelto_pinned_node_dir)"
  pelto_node_fits "$(pelto_node_version "$pinned/node")" || return 1
  echo "$pinned"
}

# Puts the folder of the node to use first on PATH, unless its node is already the one found there.
pelto_use_node() {
  local dir
  dir="$(pelto_node_dir)" || return 1
  [ "$(command -v node 2>/dev/null)" = "$dir/node" ] || export PATH="$dir:$PATH"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    fits) pelto_node_fits "${2:-}" ;;
    dir) pelto_node_dir ;;
    *) echo "usage: node.sh fits <version> | node.sh dir" >&2; exit 2 ;;
  esac
fi
