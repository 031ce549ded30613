#!/usr/bin/env bash
# Runs the credential-store tests against a real gnome-keyring in a private D-Bus session, with its own
# home and runtime folders so the user's keyring is never touched.
set -euo pipefail
binary="$1"
tmp="$(mktemp -d -t pelto-keychain-XXXXXX)"
cleanup() { rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

# First with no session bus at all, so that no credential store answers.
PELTO_KEYCHAIN_TEST=none "$binary" --gtest_filter="KeychainErase.*:KeychainRefusing.*" --gtest_brief=0

# Then a session whose Secret Service starts on demand with no keyring made yet (a fresh home of its own), so
# that it answers but has no default keyring; the daemon leaves with the session bus.
mkdir -p "$tmp/bare/home" "$tmp/bare/run"
chmod 700 "$tmp/bare/run"
HOME="$tmp/bare/home" XDG_RUNTIME_DIR="$tmp/bare/run" XDG_DATA_HOME="$tmp/bare/home/.local/share" \
  XDG_CONFIG_HOME="$tmp/bare/home/.config" XDG_CACHE_HOME="$tmp/bare/home/.cache" PELTO_KEYCHAIN_TEST=no-default \
  dbus-run-session -- "$binary" --gtest_filter="KeychainRefusing.*" --gtest_brief=0

dbus-run-session -- bash -c '
  set -euo pipefail
  # Creates and unlocks a "login" keyring with this password; the daemon leaves with the session bus.
  printf "%s" "pelto-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  PELTO_KEYCHAIN_TEST=1 "$1" --gtest_filter="KeychainLive.*:KeychainLocked.*:KeychainErase.*" --gtest_brief=0
' keychain "$binary"
