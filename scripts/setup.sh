#!/usr/bin/env bash
# Installs on a Debian 12 machine what building and running the application need ("app"), and with "test"
# (the default) what the tests need as well.
#   setup.sh [app|test]
# Only what is missing is installed: Debian packages that dpkg does not list, and a folder's npm packages
# when they are not all there or its lock file changed. On a machine already set up it asks neither apt nor
# the npm registry anything, so it needs no network.
# A node on PATH older than the npm packages need (Debian 12's nodejs is 18) only installs the pinned Node.js
# of tools/node, which then installs and runs everything else (scripts/node.sh). The pinned Node.js counts as
# installed only once it runs and calls itself the version its lock file pins; an install that failed (no
# network and nothing in npm's cache, a broken download, an integrity mismatch) is named with its reason,
# nothing of it is kept, and the next run tries again (scripts/npm_deps.sh).
# A SIGHUP, SIGINT or SIGTERM (a closed terminal, Ctrl+C, a logout) ends what the set-up runs before the
# set-up itself ends.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
. scripts/node.sh
. scripts/signals.sh

# Runs a command as a child and returns its exit status. A signal that ends the set-up meanwhile is passed on
# to the child (as SIGTERM: a child run in the background ignores SIGINT), and the set-up waits for it.
child=""
run_child() {
  local rc=0
  child="starting ${!:-}"
  "$@" <&0 &
  child=$!
  wait "$child" || rc=$?
  child=""
  return "$rc"
}
stop_child() {
  pelto_job_started child  # the signal came as the child started
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
}
pelto_on_signals stop_child

scope="${1:-test}"
case "$scope" in
  app|test) ;;
  *) echo "usage: setup.sh [app|test]" >&2; exit 2 ;;
esac

apt_packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libsqlite3-dev libsecp256k1-dev libssl-dev libargon2-dev nlohmann-json3-dev
  libcurl4-openssl-dev libqrcodegencpp-dev libsecret-1-dev libidn2-dev libbrotli-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xdg-utils
)
npm_folders=(web)
if [ "$scope" = test ]; then
  apt_packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev sqlite3
    xvfb xauth x11-utils xdotool xclip openbox dbus dbus-x11 gnome-keyring libsecret-tools
    chromium
    python3 python3-argon2 python3-cryptography python3-cryptography-vectors
    poppler-utils qpdf time zbar-tools
    iproute2 procps
  )
  npm_folders+=(tests/fixtures tests/e2e tests/crosscheck)
fi
# A node new enough from another packaging (it ships npm itself) is used as it is. Otherwise the node and npm
# on PATH, Debian's when there are none, install the pinned Node.js.
pinned_node=0
if ! pelto_node_fits "$(pelto_node_version node)"; then
  pinned_node=1
  command -v npm >/dev/null 2>&1 || apt_packages+=(nodejs npm)
fi

declare -A installed=()
while read -r name status; do
  [ "$status" != "install ok installed" ] || installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${apt_packages[@]}" 2>/dev/null || true)
missing=()
for p in "${apt_packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  as_root="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Install them as root, then run this command again:" >&2
      echo "  $as_root" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "==> Installing the missing Debian packages: ${missing[*]}"
  # A registry that does not answer fails in a minute instead of retrying for many.
  net=(-o Acquire::http::Timeout=30 -o Acquire::https::Timeout=30 -o Acquire::Retries=1)
  if ! run_child "${sudo[@]}" apt-get update -q "${net[@]}" ||
     ! run_child "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
         apt-get install -y -q --no-install-recommends "${net[@]}" "${missing[@]}"; then
    echo "Installing the Debian packages failed (is the network reachable?). As root, run:" >&2
    echo "  $as_root" >&2
    exit 1
  fi
fi

if [ "$pinned_node" = 1 ]; then
  echo "==> Node.js $(pelto_node_version node) on PATH is older than the npm packages need (^20.19, ^22.13 or 24+):" \
       "using the pinned one in tools/node"
  run_child bash scripts/npm_deps.sh tools/node
  # The install above ran the pinned node when one is built for this machine, so here none is.
  if ! pelto_use_node; then
    echo "No pinned Node.js in tools/node is built for this machine ($(uname -m))." >&2
    echo "Install Node.js 22.13 or later (or 20.19 or later) so that it comes first on PATH." >&2
    exit 1
  fi
fi
run_child bash scripts/npm_deps.sh "${npm_folders[@]}"
