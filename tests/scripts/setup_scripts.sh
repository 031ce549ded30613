#!/usr/bin/env bash
# The set-up scripts on a throw-away copy of the tree: a folder's npm packages are installed again only when
# they are incomplete (an install interrupted, a package deleted since, or one that npm left out or that lost
# its command) or their lock file changed, the front-end build installs a half-filled node_modules again
# rather than building with it, the run command without a graphical session says so before it sets anything
# up, and a node older than the npm packages need only installs the pinned one, which then installs the rest;
# an install of the pinned Node.js that failed is named with its reason, leaves nothing behind, and the next
# set-up installs it and goes on. npm, dpkg-query and apt-get are stand-ins on PATH (npm installs what the
# lock file lists and logs its calls, dpkg-query lists every package as installed, apt-get fails), so nothing
# here installs anything or needs the network.
#   setup_scripts.sh <source dir>
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "setup scripts: $*" >&2; exit 1; }

# The lock file of the web folder: a package, a native build for each Linux machine and one for another system
# (which this machine does not need); version names the web package itself.
web_lock() {
  local native='"version":"1.0.0","optional":true,"os":["linux"]'
  printf '{"name":"web","lockfileVersion":3,"packages":{"":{"name":"web","version":"%s"},%s}}\n' "$1" \
    "\"node_modules/dep\":{\"version\":\"1.0.0\"},
     \"node_modules/native-linux-x64\":{$native,\"cpu\":[\"x64\"],\"bin\":{\"native\":\"bin/native\"}},
     \"node_modules/native-linux-arm64\":{$native,\"cpu\":[\"arm64\"],\"bin\":{\"native\":\"bin/native\"}},
     \"node_modules/native-darwin\":{\"version\":\"1.0.0\",\"optional\":true,\"os\":[\"darwin\"]}"
}
# A copy of the set-up scripts and the pinned Node.js folder, with a web folder to install.
make_tree() {
  mkdir -p "$1/web" "$1/tools"
  cp -r "$src/scripts" "$1/"
  mkdir -p "$1/tools/node"
  cp -r "$src/tools/node/bin" "$src/tools/node/package.json" "$src/tools/node/package-lock.json" "$1/tools/node/"
  web_lock 1.0.0 >"$1/web/package-lock.json"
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
# `ci` empties node_modules and fills it with every package the lock file lists (a command `node` is a copy of
# PINNED_NODE, any other an empty file), and logs the folder and the version of the node first on PATH to
# NODE_LOG. As npm does when a download fails: with NPM_FAIL set it stops halfway with an error; with NPM_SKIP
# naming packages it leaves them out and exits 0, writing NPM_SAYS to its log file. `ping` fails with the
# error code NPM_PING_FAILS when that is set. A call that would let npm print its update notice is logged to
# NOTICE_LOG.
cat >"$work/bin/npm" <<'SH'
#!/bin/sh
[ "$1" = ping ] || echo "$1" >>"$NPM_LOG"
[ "${NPM_CONFIG_UPDATE_NOTIFIER:-}" = false ] || echo "$PWD: npm $*" >>"$NOTICE_LOG"
case "$1" in
  ci) echo "${PWD#"$TREE"/} $(node --version)" >>"$NODE_LOG"
      rm -rf node_modules && mkdir -p node_modules/dep
      if [ -n "${NPM_FAIL:-}" ]; then echo "npm error code ECONNRESET" >&2; exit 1; fi
      for arg; do
        case "$arg" in --logs-dir=*) printf '%s\n' "${NPM_SAYS:-}" >"${arg#--logs-dir=}/2026-debug-0.log" ;; esac
      done
      exec node -e '
        const fs = require("fs"), path = require("path");
        const skip = (process.env.NPM_SKIP || "").split(" ");
        for (const [where, info] of Object.entries(JSON.parse(fs.readFileSync("package-lock.json")).packages)) {
          const name = where.slice(where.lastIndexOf("node_modules/") + 13);
          if (!where || skip.includes(name)) continue;
          fs.mkdirSync(where, { recursive: true });
          fs.writeFileSync(path.join(where, "package.json"), JSON.stringify({ name, version: info.version }));
          for (const [command, file] of Object.entries(info.bin || {})) {
            fs.mkdirSync(path.dirname(path.join(where, file)), { recursive: true });
            if (command === "node") fs.copyFileSync(process.env.PINNED_NODE, path.join(where, file));
            else fs.writeFileSync(path.join(where, file), "");
          }
        }' ;;
  run) mkdir -p dist ;;
  ping) [ -z "${NPM_PING_FAILS:-}" ] || { echo "npm error code $NPM_PING_FAILS" >&2; exit 1; } ;;
esac
SH
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
for a; do case "$a" in -*) ;; *) echo "$a install ok installed" ;; esac; done
SH
printf '#!/bin/sh\necho "apt-get was called" >&2\nexit 1\n' >"$work/bin/apt-get"
chmod +x "$work/bin/"* "$work/pinned-node"
export PATH="$work/bin:$PATH" NPM_LOG="$work/npm.log" NODE_LOG="$work/node.log" TREE="$tree" \
       PINNED_NODE="$work/pinned-node" NOTICE_LOG="$work/notice.log"
: >"$NPM_LOG"
: >"$NOTICE_LOG"

# Checks the npm commands run since the last check (their first words, space-separated).
npm_ran() {
  local got
  got="$(tr '\n' ' ' <"$NPM_LOG" | sed 's/ $//')"
  : >"$NPM_LOG"
  [ "$got" = "$2" ] || fail "$1: npm ran [$got], expected [$2]"
}
setup() { bash "$tree/scripts/setup.sh" app >"$work/out" 2>&1; }
# The front-end build (its own `npm run build` is not the set-up's, so its update notice is not checked).
build_web() {
  local rc=0
  cmake -DWEB_DIR="$web" -DNPM="$work/bin/npm" -P "$src/cmake/build_web.cmake" >"$work/out" 2>&1 || rc=$?
  sed -i '/: npm run /d' "$NOTICE_LOG"
  return "$rc"
}

setup || fail "first set-up failed: $(cat "$work/out")"
npm_ran "first set-up" "ci"
setup || fail "second set-up failed: $(cat "$work/out")"
npm_ran "second set-up of an unchanged tree" ""

web_lock 2.0.0 >"$web/package-lock.json"
NPM_FAIL=1 setup && fail "an interrupted install passed as complete"
npm_ran "set-up after the lock file changed" "ci"
build_web || fail "front-end build failed: $(cat "$work/out")"
npm_ran "front-end build over a half-filled node_modules" "ci run"
[ -f "$web/node_modules/dep/package.json" ] || fail "the front-end build did not complete the install"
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

# Under node 18, an install of the pinned Node.js that failed ends the set-up naming the package and why, keeps
# nothing of it, and the next set-up with a working npm installs it and goes on. Each row: what went wrong (the
# packages npm left out, what its log says, how asking whether the registry answers fails, whether npm failed,
# the node it installed) and what the set-up says.
arch="$(node -p process.arch)"
pinned="node-linux-$arch@22.24.0"
stand_in_node "$work/other-node" 22.23.0
printf '#!/bin/sh\nexit 126\n' >"$work/broken-node"
chmod +x "$work/other-node" "$work/broken-node"
old_setup() { PATH="$old:$PATH" TREE="$tree" NPM="$work/bin/npm" setup; }
while IFS='|' read -r name skip says ping broken installed expected; do
  tree="$work/failed-tree"
  rm -rf "$tree"
  make_tree "$tree"
  NPM_SKIP="$skip" NPM_SAYS="$says" NPM_PING_FAILS="$ping" NPM_FAIL="$broken" PINNED_NODE="${installed:-$PINNED_NODE}" \
    old_setup && fail "$name: the set-up passed"
  npm_ran "$name" "ci"
  grep -qF -- "$expected" "$work/out" || fail "$name: the set-up said [$(cat "$work/out")], not [$expected]"
  ! grep -q "Install Node.js" "$work/out" || fail "$name: the set-up advised another Node.js: $(cat "$work/out")"
  [ ! -e "$tree/tools/node/node_modules" ] || fail "$name: the failed install was kept"
  ! PATH="$old:$PATH" bash "$tree/scripts/node.sh" dir >/dev/null || fail "$name: node.sh chose the failed install"
  old_setup || fail "$name: the next set-up failed: $(cat "$work/out")"
  npm_ran "$name, the next set-up" "ci ci"
  [ -f "$tree/tools/node/node_modules/.pelto-lock-stamp" ] || fail "$name: the next set-up left no stamp"
  [ "$(PATH="$old:$PATH" bash "$tree/scripts/node.sh" dir)" = "$tree/tools/node/bin" ] ||
    fail "$name: the next set-up did not choose the pinned node"
done <<ROWS
offline, nothing cached|node-linux-$arch|http fetch GET https://registry.npmjs.org/node-linux-$arch attempt 2 failed with EAI_AGAIN||||npm ci in tools/node left out $pinned: it could not be downloaded (EAI_AGAIN): the npm registry could not be reached
offline, and npm logs no reason (npm 9)|node-linux-$arch||EAI_AGAIN|||npm ci in tools/node left out $pinned: it could not be downloaded (EAI_AGAIN): the npm registry could not be reached
download broken part-way|node-linux-$arch|warn tarball tarball data for $pinned (sha512-x) seems to be corrupted. Trying again.||||npm ci in tools/node left out $pinned: the copy npm had of it was damaged and did not unpack (downloaded
damaged copy in the cache, offline|node-linux-$arch|warn tarball tarball data for $pinned (sha512-x) seems to be corrupted. Trying again.|EAI_AGAIN|||left out $pinned: the copy npm had of it was damaged and did not unpack, and it could not be downloaded (EAI_AGAIN)
integrity mismatch|node-linux-$arch|||||npm ci in tools/node left out $pinned: npm gave no reason, though the registry answers: its download does not match the integrity hash
integrity mismatch, from a mirror without npm ping|node-linux-$arch||E404|||npm ci in tools/node left out $pinned: npm gave no reason, though the registry answers
npm failing||||1||npm ci failed in tools/node (npm's error is above), and nothing of this install was kept
pinned node of another version|||||$work/other-node|npm ci in tools/node installed $pinned, but it calls itself "v22.23.0", not v22.24.0
pinned node that does not run|||||$work/broken-node|npm ci in tools/node installed $pinned, but it does not run on this machine
ROWS

# A pinned node that lost its bin/node after a complete install is installed again, offline from npm's cache.
rm "$tree/tools/node/node_modules/node-linux-$arch/bin/node"
old_setup || fail "set-up after the pinned node lost its bin/node failed: $(cat "$work/out")"
npm_ran "set-up after the pinned node lost its bin/node" "ci"
[ "$("$tree/tools/node/bin/node" --version)" = v22.24.0 ] || fail "the lost bin/node was not installed again"

# The web folder's native build for this machine, left out by npm, fails the install; another system's does not.
rm -rf "$tree/web/node_modules"
NPM_SKIP="native-linux-$arch" old_setup && fail "a web install without this machine's native build passed"
grep -qF "npm ci in web left out native-linux-$arch@1.0.0: npm gave no reason, though the registry" "$work/out" ||
  fail "web install without this machine's native build said: $(cat "$work/out")"
[ ! -e "$tree/web/node_modules" ] || fail "the failed web install was kept"
npm_ran "web install without this machine's native build" "ci"
NPM_SKIP="native-darwin" old_setup || fail "a web install without another system's build failed: $(cat "$work/out")"
npm_ran "web install without another system's build" "ci"
rm "$tree/web/node_modules/native-linux-$arch/bin/native"
old_setup || fail "set-up after a web package lost its command failed: $(cat "$work/out")"
npm_ran "set-up after a web package lost its command" "ci"

# Empty os and cpu fields leave no machine out, as npm reads them: such a package left out fails the install
# with its name, keeps nothing, and is not passed over as some other machine's.
printf '{"lockfileVersion":3,"packages":{"":{"name":"web"},"node_modules/dep":{"version":"1.0.0"},%s}}\n' \
  '"node_modules/any-os":{"version":"1.0.0","optional":true,"os":null},"node_modules/any-cpu":{"version":"1.0.0","optional":true,"cpu":""}' \
  >"$tree/web/package-lock.json"
NPM_SKIP="any-os any-cpu" old_setup && fail "a web install without its packages for any machine passed"
for package in any-os any-cpu; do
  grep -qF "npm ci in web left out $package@1.0.0: npm gave no reason" "$work/out" ||
    fail "web install without $package said: $(cat "$work/out")"
done
[ ! -e "$tree/web/node_modules" ] || fail "the web install without its packages for any machine was kept"
npm_ran "web install without its packages for any machine" "ci"
old_setup || fail "set-up of a lock file with empty os and cpu failed: $(cat "$work/out")"
npm_ran "set-up of a lock file with empty os and cpu" "ci"

[ ! -s "$NOTICE_LOG" ] || fail "npm was run with its update notice on: $(head -n 2 "$NOTICE_LOG")"
echo "setup scripts: passed"
