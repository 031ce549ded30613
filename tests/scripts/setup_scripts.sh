#!/usr/bin/env bash
# The set-up scripts on a throw-away copy of the tree: a folder's npm packages are installed again only when
# they are incomplete (an install interrupted, or a package deleted since) or their lock file changed, the front-end build installs a half-filled node_modules
# again rather than building with it, and the run command without a graphical session says so before it
# sets anything up. npm, dpkg-query and apt-get are stand-ins on PATH (npm logs its calls, dpkg-query lists
# every package as installed, apt-get fails), so nothing here installs anything or needs the network.
#   setup_scripts.sh <source dir>
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "setup scripts: $*" >&2; exit 1; }

tree="$work/tree"
mkdir -p "$tree/web" "$work/bin"
cp -r "$src/scripts" "$tree/"
web="$tree/web"
printf '{"name":"web","lockfileVersion":3,"packages":{"":{"name":"web"}}}\n' >"$web/package-lock.json"

# `ci` empties node_modules and fills it, listing what it installed as npm does; with NPM_FAIL set it stops
# halfway, as an interrupted install does.
cat >"$work/bin/npm" <<'SH'
#!/bin/sh
echo "$1" >>"$NPM_LOG"
case "$1" in
  ci) rm -rf node_modules && mkdir -p node_modules/dep
      [ -z "${NPM_FAIL:-}" ] || exit 1
      touch node_modules/dep/index.js && echo '{"name":"dep"}' >node_modules/dep/package.json
      echo '{"packages":{"node_modules/dep":{"version":"1.0.0"}}}' >node_modules/.package-lock.json ;;
  run) mkdir -p dist ;;
esac
SH
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
for a; do case "$a" in -*) ;; *) echo "$a install ok installed" ;; esac; done
SH
printf '#!/bin/sh\necho "apt-get was called" >&2\nexit 1\n' >"$work/bin/apt-get"
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" NPM_LOG="$work/npm.log"
: >"$NPM_LOG"

# Checks the npm commands run since the last check (their first words, space-separated).
npm_ran() {
  local got
  got="$(tr '\n' ' ' <"$NPM_LOG" | sed 's/ $//')"
  : >"$NPM_LOG"
  [ "$got" = "$2" ] || fail "$1: npm ran [$got], expected [$2]"
}
setup() { bash "$tree/scripts/setup.sh" app >"$work/out" 2>&1; }
build_web() { cmake -DWEB_DIR="$web" -DNPM="$work/bin/npm" -P "$src/cmake/build_web.cmake" >"$work/out" 2>&1; }

setup || fail "first set-up failed: $(cat "$work/out")"
npm_ran "first set-up" "ci"
setup || fail "second set-up failed: $(cat "$work/out")"
npm_ran "second set-up of an unchanged tree" ""

printf '{"name":"web","lockfileVersion":3,"packages":{"":{"name":"web","version":"2.0.0"}}}\n' \
  >"$web/package-lock.json"
NPM_FAIL=1 setup && fail "an interrupted install passed as complete"
npm_ran "set-up after the lock file changed" "ci"
build_web || fail "front-end build failed: $(cat "$work/out")"
npm_ran "front-end build over a half-filled node_modules" "ci run"
[ -f "$web/node_modules/dep/index.js" ] || fail "the front-end build did not complete the install"
build_web || fail "front-end build failed: $(cat "$work/out")"
npm_ran "front-end build over a complete install" "run"
setup || fail "set-up after the build failed: $(cat "$work/out")"
npm_ran "set-up after the front-end build installed" ""
rm -rf "$web/node_modules/dep"
setup || fail "set-up after a package was deleted failed: $(cat "$work/out")"
npm_ran "set-up after a package was deleted by hand" "ci"

# Without a graphical session the run command stops before set-up, configure or build.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY PELTO_BUILD_DIR="$work/build" \
  bash "$tree/scripts/run.sh" >"$work/out" 2>&1 || rc=$?
[ "$rc" -ne 0 ] || fail "run.sh without a display exited 0"
grep -q "graphical session" "$work/out" || fail "run.sh without a display said: $(cat "$work/out")"
npm_ran "run.sh without a display" ""
[ ! -e "$work/build" ] || fail "run.sh without a display configured a build"
echo "setup scripts: passed"
