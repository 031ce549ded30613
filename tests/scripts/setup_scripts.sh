#!/usr/bin/env bash
# The set-up scripts on a throw-away copy of the tree: a folder's npm packages are installed again only when
# they are incomplete (an install interrupted, a package deleted since, or one that npm left out or that lost
# its command) or their lock file changed, the front-end build installs a half-filled node_modules again
# rather than building with it, the run command without a graphical session says so before it sets anything
# up, and a node older than the npm packages need only installs the pinned one, which then installs the rest;
# an install of the pinned Node.js that failed is named with its reason, leaves nothing behind, and the next
# set-up installs it and goes on. The user's npm settings leave nothing out of an install; a signal during
# `npm ci` ends npm before the set-up ends, and the next set-up works. npm's log of a failed install stays in
# TMPDIR only where the set-up's message names it. npm, dpkg-query and apt-get are stand-ins on PATH (npm
# installs what the lock file lists and logs its calls, dpkg-query lists every package as installed, apt-get
# fails), so nothing here installs anything or needs the network.
#   setup_scripts.sh <source dir> [part...]
# Each part (PARTS at the end) is a CTest test of its own, so that they run side by side; with none given,
# all run. Each check passed is printed with the seconds since the start, so a run that times out shows where
# it was.
set -euo pipefail
src="$1"
shift
work="$(mktemp -d)"
# Process groups of set-ups started in the background, ended here should a check fail while they run.
groups=""
trap 'for g in $groups; do kill -KILL -- "-$g" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "setup scripts: $*" >&2; exit 1; }
mkdir -p "$work/tmp" "$work/home"
export TMPDIR="$work/tmp" HOME="$work/home"

# The lock file of the web folder: a package, a development and a peer package, a native build for each Linux
# machine and one for another system (which this machine does not need); version names the web package itself.
web_lock() {
  local native='"version":"1.0.0","optional":true,"os":["linux"]'
  printf '{"name":"web","lockfileVersion":3,"packages":{"":{"name":"web","version":"%s"},%s}}\n' "$1" \
    "\"node_modules/dep\":{\"version\":\"1.0.0\"},
     \"node_modules/dev-tool\":{\"version\":\"1.0.0\",\"dev\":true,\"bin\":{\"dev-tool\":\"bin/tool\"}},
     \"node_modules/peer-dep\":{\"version\":\"1.0.0\",\"peer\":true},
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
arch="$(node -p process.arch)"

# Stand-ins for Node.js: one that calls itself 22.24.0 (what `npm ci` in tools/node installs) and one that
# calls itself 18.20.4 (Debian 12's); both run the real node for anything else.
real_node="$(command -v node)"
stand_in_node() { printf '#!/bin/sh\n[ "$1" != --version ] || exec echo v%s\nexec %s "$@"\n' "$2" "$real_node" >"$1"; }
stand_in_node "$work/pinned-node" 22.24.0
# `ci` empties node_modules and fills it with every package the lock file lists (a command `node` is a copy of
# PINNED_NODE, any other an empty file), and logs the folder and the version of the node first on PATH to
# NODE_LOG. As npm does, it leaves out the kinds of packages that NODE_ENV=production, npm_config_omit,
# npm_config_legacy_peer_deps or the same in ~/.npmrc name, unless the command line includes them again. As npm
# does when something fails, it writes NPM_SAYS to its log file and then with NPM_FAIL set stops halfway with
# an error; with NPM_SKIP naming packages it leaves them out and exits 0. With NPM_HANG naming a file it writes
# its process id there and goes on writing into node_modules, as does an install script it started, until it
# is ended; a signal has it write a while longer first (npm undoes an install it was stopped in). `ping` fails
# with the error code NPM_PING_FAILS when that is set. A call that would let npm print its update notice is
# logged to NOTICE_LOG.
cat >"$work/bin/npm" <<'SH'
#!/bin/sh
[ "$1" = ping ] || echo "$1" >>"$NPM_LOG"
[ "${NPM_CONFIG_UPDATE_NOTIFIER:-}" = false ] || echo "$PWD: npm $*" >>"$NOTICE_LOG"
case "$1" in
  ci) echo "${PWD#"$TREE"/} $(node --version)" >>"$NODE_LOG"
      rm -rf node_modules && mkdir -p node_modules/dep
      for arg; do
        case "$arg" in --logs-dir=*) printf '%b\n' "${NPM_SAYS:-}" >"${arg#--logs-dir=}/2026-debug-0.log" ;; esac
      done
      if [ -n "${NPM_FAIL:-}" ]; then echo "npm error the stand-in fails" >&2; exit 1; fi
      if [ -n "${NPM_HANG:-}" ]; then
        (while :; do mkdir -p node_modules/script; sleep 0.05; done) &
        trap 'for i in 1 2 3 4 5 6 7 8 9 10; do mkdir -p node_modules/undone; sleep 0.05; done; exit 1' HUP INT TERM
        echo $$ >"$NPM_HANG"
        while :; do mkdir -p node_modules/dep; sleep 0.05; done
      fi
      exec node -e '
        const fs = require("fs"), path = require("path");
        const skip = (process.env.NPM_SKIP || "").split(" ");
        const omit = new Set();
        let legacyPeers = process.env.npm_config_legacy_peer_deps === "true";
        if (process.env.NODE_ENV === "production") omit.add("dev");
        for (const kind of (process.env.npm_config_omit || "").split(/[ ,]/)) omit.add(kind);
        let npmrc = "";
        try { npmrc = fs.readFileSync(path.join(process.env.HOME, ".npmrc"), "utf8"); } catch {}
        for (const [key, value] of npmrc.split("\n").map((line) => line.split("=").map((s) => s.trim()))) {
          if (key === "omit") omit.add(value);
          if (key === "legacy-peer-deps") legacyPeers = value === "true";
        }
        for (const arg of process.argv) {
          if (arg.startsWith("--include=")) omit.delete(arg.slice("--include=".length));
          if (arg === "--legacy-peer-deps=false") legacyPeers = false;
        }
        const leftOut = (info) => (info.dev && omit.has("dev")) || (info.optional && omit.has("optional")) ||
          (info.peer && (legacyPeers || omit.has("peer")));
        for (const [where, info] of Object.entries(JSON.parse(fs.readFileSync("package-lock.json")).packages)) {
          const name = where.slice(where.lastIndexOf("node_modules/") + 13);
          if (!where || skip.includes(name) || leftOut(info)) continue;
          fs.mkdirSync(where, { recursive: true });
          fs.writeFileSync(path.join(where, "package.json"), JSON.stringify({ name, version: info.version }));
          for (const [command, file] of Object.entries(info.bin || {})) {
            fs.mkdirSync(path.dirname(path.join(where, file)), { recursive: true });
            if (command === "node") fs.copyFileSync(process.env.PINNED_NODE, path.join(where, file));
            else fs.writeFileSync(path.join(where, file), "");
          }
        }' -- "$@" ;;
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
  echo "setup scripts: ${SECONDS}s: $1"
}
# Fails unless every folder left in TMPDIR is named in the output (npm's log of a failed install); then
# removes them, so that each run is checked alone.
tmp_named() {
  local left log
  log="$(grep -o "npm's log of this install: .*" "$work/out" || true)"
  [ -z "$log" ] || [ -f "${log#*: }" ] || fail "$1 named npm's log ${log#*: }, which is not there"
  for left in "$TMPDIR"/* "$TMPDIR"/.[!.]*; do
    [ -e "$left" ] || continue
    grep -qF "$left/" "$work/out" || fail "$1 left $left in TMPDIR without naming it: $(cat "$work/out")"
    rm -rf "$left"
  done
}
setup() {
  local rc=0
  bash "$tree/scripts/setup.sh" app >"$work/out" 2>&1 || rc=$?
  tmp_named "the set-up"
  return "$rc"
}
# The front-end build (its own `npm run build` is not the set-up's, so its update notice is not checked).
build_web() {
  local rc=0
  cmake -DWEB_DIR="$web" -DNPM="$work/bin/npm" -P "$src/cmake/build_web.cmake" >"$work/out" 2>&1 || rc=$?
  sed -i '/: npm run /d' "$NOTICE_LOG"
  tmp_named "the front-end build"
  return "$rc"
}


# Debian 12's node 18, first on PATH for the set-ups under an old node; a pinned node of another version and
# one that does not run, for npm to install in its place.
old="$work/old-node"
mkdir -p "$old"
stand_in_node "$old/node" 18.20.4
chmod +x "$old/node"
old_setup() { PATH="$old:$PATH" TREE="$tree" NPM="$work/bin/npm" setup; }
stand_in_node "$work/other-node" 22.23.0
printf '#!/bin/sh\nexit 126\n' >"$work/broken-node"
chmod +x "$work/other-node" "$work/broken-node"
pinned="node-linux-$arch@22.24.0"

# Exits 0 when a process of the process group $1 still runs (not one that ended, waiting to be reaped).
group_runs() {
  ps -e -o pgid=,stat= | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# A folder is installed again exactly when its install is incomplete or its lock file changed.
installs() {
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
}

# npm settings leave nothing out; the run command without a display stops first; which Node.js versions fit.
npm_settings() {

  # npm settings that leave packages out on purpose, in the environment or in ~/.npmrc, leave none out of the
  # set-up's install: each row is the environment settings and the lines of ~/.npmrc.
  while IFS='|' read -r name settings npmrc; do
    rm -rf "$web/node_modules"
    printf '%b' "$npmrc" >"$HOME/.npmrc"
    # shellcheck disable=SC2086 # the settings are words
    env $settings bash "$tree/scripts/setup.sh" app >"$work/out" 2>&1 ||
      fail "set-up with $name failed: $(cat "$work/out")"
    tmp_named "the set-up with $name"
    npm_ran "set-up with $name" "ci"
    for package in dep dev-tool peer-dep "native-linux-$arch"; do
      [ -f "$web/node_modules/$package/package.json" ] || fail "set-up with $name did not install $package"
    done
  done <<'ROWS'
NODE_ENV=production|NODE_ENV=production|
omit=optional,peer in the environment|npm_config_omit=optional,peer|
omit and legacy-peer-deps in ~/.npmrc||omit=dev\nomit=optional\nlegacy-peer-deps=true\n
ROWS
  rm "$HOME/.npmrc"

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
}

signals() {
  # A signal during npm ci ends npm and what it started before the set-up ends, keeps nothing of the install,
  # and the next set-up works. The set-up runs in a session of its own, as in a terminal; each row is the signal
  # and whom it is sent to: the whole process group (a closed terminal, Ctrl+C) or the set-up alone (a logout).
  for row in "HUP group" "INT group" "TERM set-up"; do
    signal="${row% *}" to="${row#* }"
    rm -rf "$web/node_modules" "$work/npm.pid"
    NPM_HANG="$work/npm.pid" setsid env --default-signal=INT bash "$tree/scripts/setup.sh" app >"$work/out" 2>&1 &
    set_up=$!
    groups+=" $set_up"
    until [ -s "$work/npm.pid" ]; do
      kill -0 "$set_up" 2>/dev/null || fail "SIG$signal: the set-up ended before npm ran: $(cat "$work/out")"
      sleep 0.1
    done
    read -r npm_pid <"$work/npm.pid"
    groups+=" $npm_pid"
    if [ "$to" = group ]; then kill -s "$signal" -- "-$set_up"; else kill -s "$signal" "$set_up"; fi
    rc=0
    { wait "$set_up" || rc=$?; } 2>/dev/null  # not bash's own notice of how it ended
    [ "$rc" -ne 0 ] || fail "SIG$signal to the $to: the set-up exited 0"
    ! group_runs "$set_up" || fail "SIG$signal to the $to: a process of the set-up outlived it"
    ! group_runs "$npm_pid" || fail "SIG$signal to the $to: npm or a process it started outlived the set-up"
    [ ! -e "$web/node_modules" ] || fail "SIG$signal to the $to: the interrupted install was kept"
    grep -qF "The install in web was interrupted, and nothing of it was kept" "$work/out" ||
      fail "SIG$signal to the $to: the set-up said: $(cat "$work/out")"
    tmp_named "the set-up ended by SIG$signal"
    npm_ran "set-up ended by SIG$signal" "ci"
    setup || fail "the set-up right after SIG$signal to the $to failed: $(cat "$work/out")"
    npm_ran "set-up right after SIG$signal" "ci"
  done

  # A signal that comes after a script marked a background job as starting but before bash started it, when no
  # job has run yet ($! unset under set -u), still ends the script by that signal, with what it says on one.
  # The signal is sent from a DEBUG trap that BASH_ENV sets up, so it comes exactly there. Each row: the script
  # and its arguments, the signal, and what it says.
  cat >"$work/signal_as_job_starts.sh" <<'SH'
set -T
trap '[ "$BASHPID" != "$$" ] || [ -n "${signal_sent:-}" ] || case "$BASH_COMMAND" in
        *starting*) signal_armed=1 ;;
        *) [ -z "${signal_armed:-}" ] || { signal_sent=1; kill -s "$SIGNAL_AS_JOB_STARTS" "$$"; } ;;
      esac' DEBUG
SH
  while IFS='|' read -r script signal number expected; do
    rm -rf "$web/node_modules"
    rc=0
    # shellcheck disable=SC2086 # the script's arguments are words
    { (cd "$tree" && BASH_ENV="$work/signal_as_job_starts.sh" SIGNAL_AS_JOB_STARTS="$signal" \
         env --default-signal=INT bash $script) >"$work/out" 2>&1 || rc=$?; } 2>/dev/null
    [ "$rc" -eq $((128 + number)) ] || fail "SIG$signal as $script started a job: exit $rc: $(cat "$work/out")"
    [ -z "$expected" ] || grep -qF "$expected" "$work/out" || fail "SIG$signal as $script started a job said: $(cat "$work/out")"
    [ ! -e "$web/node_modules" ] || fail "SIG$signal as $script started a job: an install was kept"
    tmp_named "$script ended by SIG$signal as a job started"
    npm_ran "$script ended by SIG$signal as a job started" ""
  done <<'ROWS'
scripts/setup.sh app|HUP|1|
scripts/npm_deps.sh web|INT|2|The install in web was interrupted, and nothing of it was kept
scripts/npm_deps.sh web|TERM|15|The install in web was interrupted, and nothing of it was kept
ROWS
}

failures() {
  # npm ci failing in the web folder ends the set-up with the reason npm's log gives, keeps nothing of the
  # install, and names the log. Each row: the packages npm left out, what its log says, how asking whether the
  # registry answers fails, whether npm failed, and what the set-up says. Only where npm's own "report this
  # error" is no fault of npm does the set-up say so.
  while IFS='|' read -r name skip says ping broken expected; do
    rm -rf "$web/node_modules"
    NPM_SKIP="$skip" NPM_SAYS="$says" NPM_PING_FAILS="$ping" NPM_FAIL="$broken" setup &&
      fail "$name: the set-up passed"
    npm_ran "$name" "ci"
    grep -qF -- "$expected" "$work/out" || fail "$name: the set-up said [$(cat "$work/out")], not [$expected]"
    [[ "$expected" == *"report this error"* ]] || ! grep -q "report this error" "$work/out" ||
      fail "$name: the set-up said npm's report text is not the cause: $(cat "$work/out")"
    grep -qF "Nothing of this install in web was kept, and the next run of this command tries it again. npm's log" \
      "$work/out" || fail "$name: the set-up named no log: $(cat "$work/out")"
    [ ! -e "$web/node_modules" ] || fail "$name: the failed install was kept"
  done <<ROWS
npm failing offline||11 error code EAI_AGAIN\\n12 error request to https://registry.npmjs.org/zustand failed, reason: getaddrinfo EAI_AGAIN registry.npmjs.org||1|npm ci failed in web: the npm registry could not be reached (EAI_AGAIN), and npm's cache does not hold every package it needs.
npm failing offline without an error of its own (npm 11)||8 http fetch GET https://registry.npmjs.org/zustand/-/zustand-5.1.0.tgz attempt 2 failed with ETIMEDOUT\\n9 error Exit handler never called!\\n10 error This is an error with npm itself. Please report this error at:||1|npm ci failed in web: the npm registry could not be reached (ETIMEDOUT), and npm's cache does not hold every package it needs. npm's own "report this error" text above is not the cause.
npm failing and logging no reason, offline|||ENOTFOUND|1|npm ci failed in web: the npm registry could not be reached (ENOTFOUND)
npm failing on a full disk||20 error code ENOSPC\\n21 error syscall write\\n22 error path /home/u/.npm/_cacache/tmp/1f2e||1|npm ci failed in web: no space was left on the disk for /home/u/.npm/_cacache/tmp/1f2e (ENOSPC).
npm refused a permission||20 error code EACCES\\n21 error syscall mkdir\\n22 error path /home/u/.npm/_cacache||1|npm ci failed in web: permission was refused for /home/u/.npm/_cacache (EACCES).
npm passing on a full disk||40702 warn tar TAR_ENTRY_ERROR ENOSPC: no space left on device, write|||npm ci in web could not write every file of its packages: no space was left on the disk (ENOSPC).
ROWS
}

old_node() {
  # Under Debian 12's node 18 the set-up installs the pinned Node.js with it, then the web folder under the
  # pinned one; the pinned node is chosen from then on.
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

  # The same tree, its pinned node installed:
  # A pinned node that lost its bin/node after a complete install is installed again, offline from npm's cache.
  rm "$tree/tools/node/node_modules/node-linux-$arch/bin/node"
  old_setup || fail "set-up after the pinned node lost its bin/node failed: $(cat "$work/out")"
  npm_ran "set-up after the pinned node lost its bin/node" "ci"
  [ "$("$tree/tools/node/bin/node" --version)" = v22.24.0 ] || fail "the lost bin/node was not installed again"
}

# The web folder's packages for this machine under node 18, the pinned node installed.
old_node_web() {
  tree="$work/old-web-tree"
  make_tree "$tree"
  old_setup || fail "set-up under node 18 failed: $(cat "$work/out")"
  npm_ran "set-up under node 18" "ci ci"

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
}

# Under node 18, an install of the pinned Node.js that failed ends the set-up naming the package and why, keeps
# nothing of it, and the next set-up with a working npm installs it and goes on. Each row: what went wrong (the
# packages npm left out, what its log says, how asking whether the registry answers fails, whether npm failed,
# the node it installed) and what the set-up says.
pinned_failure_rows() {
  cat <<ROWS
offline, nothing cached|node-linux-$arch|http fetch GET https://registry.npmjs.org/node-linux-$arch attempt 2 failed with EAI_AGAIN||||npm ci in tools/node left out $pinned: it could not be downloaded (EAI_AGAIN): the npm registry could not be reached
offline, and npm logs no reason (npm 9)|node-linux-$arch||EAI_AGAIN|||npm ci in tools/node left out $pinned: it could not be downloaded (EAI_AGAIN): the npm registry could not be reached
download broken part-way|node-linux-$arch|warn tarball tarball data for $pinned (sha512-x) seems to be corrupted. Trying again.||||npm ci in tools/node left out $pinned: the copy npm had of it was damaged and did not unpack (downloaded
damaged copy in the cache, offline|node-linux-$arch|warn tarball tarball data for $pinned (sha512-x) seems to be corrupted. Trying again.|EAI_AGAIN|||left out $pinned: the copy npm had of it was damaged and did not unpack, and it could not be downloaded (EAI_AGAIN)
integrity mismatch|node-linux-$arch|||||npm ci in tools/node left out $pinned: npm gave no reason, though the registry answers: its download does not match the integrity hash
integrity mismatch, from a mirror without npm ping|node-linux-$arch||E404|||npm ci in tools/node left out $pinned: npm gave no reason, though the registry answers
npm failing for a reason of its own||||1||npm ci failed in tools/node (npm's error is above).
pinned node of another version|||||$work/other-node|npm ci in tools/node installed $pinned, but it calls itself "v22.23.0", not v22.24.0
pinned node that does not run|||||$work/broken-node|npm ci in tools/node installed $pinned, but it does not run on this machine
ROWS
}
# Runs the rows of pinned_failure_rows numbered $1 (a sed range).
pinned_failures() {
  local name skip says ping broken installed expected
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
  done < <(pinned_failure_rows | sed -n "$1p")
}
# The pinned node left out by npm: not downloaded, damaged, not matching its hash; npm failing, or installing
# a node that is not the pinned one.
pinned_offline() { pinned_failures 1,3; }
pinned_damaged() { pinned_failures 4,6; }
pinned_wrong() { pinned_failures 7,9; }

PARTS=(installs npm_settings signals failures old_node old_node_web pinned_offline pinned_damaged pinned_wrong)
[ "$#" -gt 0 ] || set -- "${PARTS[@]}"
for part; do
  [[ " ${PARTS[*]} " == *" $part "* ]] || fail "no part named $part (the parts: ${PARTS[*]})"
  echo "setup scripts: ${SECONDS}s: $part"
  "$part"
done
[ ! -s "$NOTICE_LOG" ] || fail "npm was run with its update notice on: $(head -n 2 "$NOTICE_LOG")"
echo "setup scripts: ${SECONDS}s: passed $*"
