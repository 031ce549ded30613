// Checks a folder's node_modules against its package-lock.json, for scripts/npm_deps.sh.
//   node npm_deps_check.cjs <folder>
// Prints one line for each package of the lock file that this machine needs and that is not whole in
// node_modules: "<name>@<version><tab><what is wrong>". Prints nothing when every one is whole, and a line
// for the lock file itself when it cannot be read, so that nothing unchecked passes as whole.
// A package is needed unless its os, cpu or libc leave this machine out (as npm decides); it is whole when
// its package.json and the files of its commands are there, and a package that provides `node` runs and
// calls itself the version the lock file pins.
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");

const dir = process.argv[2];
let packages;
try {
  packages = JSON.parse(fs.readFileSync(path.join(dir, "package-lock.json"), "utf8")).packages || {};
} catch (e) {
  console.log(`package-lock.json\tcannot be read (${e.message})`);
  process.exit(0);
}

let libc;
const machineLibc = () => libc ??= process.platform !== "linux" ? "" :
  process.report.getReport().header.glibcVersionRuntime ? "glibc" : "musl";

// One of os, cpu or libc: "any", names to allow, or "!name"s to leave out; an empty one allows all.
function allows(list, value) {
  if (!list || value === "") return true;
  list = [].concat(list).map(String);
  if (list.length === 1 && list[0] === "any") return true;
  if (list.includes("!" + value)) return false;
  return list.includes(value) || list.every((entry) => entry.startsWith("!"));
}

const nameAt = (where) => where.slice(where.lastIndexOf("node_modules/") + "node_modules/".length);

function check(where, info) {
  if (info.link) return;
  const needed = allows(info.os, process.platform) && allows(info.cpu, process.arch) &&
    allows(info.libc, info.libc && machineLibc());
  if (!needed) return;
  const name = info.name || nameAt(where);
  const say = (what) => console.log(`${name}@${info.version}\t${what}`);
  const home = path.join(dir, where);
  if (!fs.existsSync(path.join(home, "package.json"))) { say("is not installed"); return; }
  const bins = typeof info.bin === "object" && info.bin !== null ? info.bin : {};
  const lost = Object.values(bins).find((file) => !fs.existsSync(path.join(home, file)));
  if (lost !== undefined) { say(`it has no ${lost}`); return; }
  if (bins.node === undefined) return;
  let version = "";
  try {
    version = execFileSync(path.join(home, bins.node), ["--version"], { encoding: "utf8", timeout: 60000 }).trim();
  } catch (e) {
    say(`it does not run on this machine (${e.code || e.signal || "exit " + e.status})`);
    return;
  }
  const pinned = `v${info.version}`;
  if (version !== pinned) say(`it calls itself ${JSON.stringify(version.slice(0, 40))}, not ${pinned}`);
}

for (const [where, info] of Object.entries(packages)) {
  if (!where.includes("node_modules/")) continue;
  try {
    check(where, info);
  } catch (e) {
    console.log(`${nameAt(where)}@${info?.version}\tit cannot be checked against package-lock.json (${e.message})`);
  }
}
