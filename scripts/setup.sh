#!/usr/bin/env bash
# Installs everything the build, the application and the tests need on a fresh Debian 12 machine.
# Idempotent: packages already present are skipped by apt, npm ci reuses its lock file.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

apt_packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  libsecp256k1-dev libssl-dev libargon2-dev nlohmann-json3-dev
  libcurl4-openssl-dev libqrcodegencpp-dev libsecret-1-dev libidn2-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  chromium
  python3 python3-argon2 python3-cryptography python3-cryptography-vectors
  poppler-utils qpdf time zbar-tools
)

missing=()
# Node.js may come from another packaging (it ships npm itself); Debian's only when none is there.
command -v node >/dev/null 2>&1 || apt_packages+=(nodejs npm)
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Front-end and test-fixture dependencies (locked).
for dir in web tests/fixtures tests/e2e tests/crosscheck; do
  if [ -f "$here/$dir/package-lock.json" ]; then
    (cd "$here/$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
