#!/usr/bin/env bash
# The set-up scripts on a throw-away copy of the tree: a folder's npm packages are installed again only when
# they are incomplete (an install interrupted, or a package deleted since) or their lock file changed, the
# front-end build installs a half-filled node_modules again rather than building with it, the run command
# without a graphical session says so before it sets anything up, and a node older than the npm packages
# need only installs the pinned one, which then installs the rest. npm, dpkg-query and apt-get are stand-ins
# on PATH (npm logs its calls, dpkg-query lists every package as installed, apt-get fails), so nothing here
# installs anything or needs the network.
#   setup_scripts.sh <source dir>
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "setup scripts: $*" >&2; exit 1; }

# A copy of the set-up scripts and the pinned Node.js folder, with a web folder to install.
make_tree() {
  mkdir -p "$1/web" "$1/tools"
  cp -r "$src/scripts" "$1/"
  cp -r "$src/tools/node" "$1/tools/"
  rm -rf "$1/tools/node/node_modules"
  printf '{"name":"web","lockfileVersion":3,"packages":{"":{"name":"web"}}}\n' >"$1/web/package-lock.json"
}
tree="$work/tree"
make_tree "$tree"
mkdir -p "$work/bin"
web="$tree/web"

# Stand-ins for Node.js: one that calls itself 22.24.0 (what `npm ci` in tools/node installs) and one that
# calls itself 18.20.4 (Debian 12's); both run the real node for anything else.
real_node="$(command -v node)"
stand_in_node() { printf '#!/bin/sh\n[ "$1" != --version ] || exec echo v%s\nexec %s "$@"\n' "$2" "$real_node" >"$1"; }
stand_in_node "$work/pinned-node" 22.24.0
# `ci` empties node_modules and fills it, listing what it installed as npm does, and logs the folder and the
# version of the node first on PATH to NODE_LOG; with NPM_FAIL set it stops halfway, as an interrupted
# install does.
cat >"$work/bin/npm" <<'SH'
#!/bin/sh
echo "$1" >>"$NPM_LOG"
case "$1" in
  ci) echo "${PWD#"$TREE"/} $(node --version)" >>"$NODE_LOG"
      rm -rf node_modules && mkdir -p node_modules/dep
      [ -z "${NPM_FAIL:-}" ] || exit 1
      touch node_modules/dep/index.js && echo '{"name":"dep"}' >node_modules/dep/package.json
      echo '{"packages":{"node_modules/dep":{"version":"1.0.0"}}}' >node_modules/.package-lock.json
      if [ "${PWD%/tools/node}" != "$PWD" ]; then
        for arch in x64 arm64; do
          mkdir -p "node_modules/node-linux-$arch/bin"
          cp "$PINNED_NODE" "node_modules/node-linux-$arch/bin/node"
        done
      fi ;;
  run) mkdir -p dist ;;
esac
SH
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
for a; do case "$a" in -*) ;; *) echo "$a install ok installed" ;; esac; done
SH
printf '#!/bin/sh\necho "apt-get was called" >&2\nexit 1\n' >"$work/bin/apt-get"
chmod +x "$work/bin/"* "$work/pinned-node"
export PATH="$work/bin:$PATH" NPM_LOG="$work/npm.log" NODE_LOG="$work/node.log" TREE="$tree" \
       PINNED_NODE="$work/pinned-node"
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

# Which Node.js versions the npm packages' engines allow.
for case in "v18.20.4 no" "20.18.3 no" "v20.19.0 yes" "v20.20.2 yes" "v21.7.3 no" "v22.12.0 no" "v22.13.0 yes" \
            "v23.11.0 no" "v24.0.0 yes" "v26.15.0 yes" "v22.13 no" "v22 no" " no" "none no"; do
  version="${case% *}" want="${case##* }" got=no
  bash "$tree/scripts/node.sh" fits "$version" && got=yes
  [ "$got" = "$want" ] || fail "node.sh fits '$version' answered $got"
done

# Under Debian 12's node 18 the set-up installs the pinned Node.js with it, then the web folder under the
# pinned one; the pinned node is chosen from then on.
old="$work/old-node"
mkdir -p "$old"
stand_in_node "$old/node" 18.20.4
chmod +x "$old/node"
tree="$work/old-tree"
make_tree "$tree"
: >"$NODE_LOG"
PATH="$old:$PATH" TREE="$tree" NPM="$work/bin/npm" setup || fail "set-up under node 18 failed: $(cat "$work/out")"
npm_ran "set-up under node 18" "ci ci"
got="$(tr '\n' ',' <"$NODE_LOG")"
[ "$got" = "tools/node v18.20.4,web v22.24.0," ] || fail "set-up under node 18 installed [$got]"
got="$(PATH="$old:$PATH" bash "$tree/scripts/node.sh" dir)" || fail "no node chosen after the set-up under node 18"
[ "$got" = "$tree/tools/node/bin" ] || fail "node 18 on PATH: node.sh chose $got"
PATH="$old:$PATH" TREE="$tree" NPM="$work/bin/npm" setup || fail "second set-up under node 18 failed: $(cat "$work/out")"
npm_ran "second set-up under node 18" ""
got="$(bash "$tree/scripts/node.sh" dir)"
[ "$got" = "$(dirname "$real_node")" ] || fail "with node $("$real_node" --version) on PATH, node.sh chose $got"
echo "setup scripts: passed"
