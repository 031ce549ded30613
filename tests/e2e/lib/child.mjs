// The journeys' child processes (the test host, the fixture servers): started, waited for while they come
// up, and always ended, also when their start fails, so that a failed set-up ends the file at once.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

// How long a child that is alive may take to print its first line. A few seconds on a quiet machine, many
// times that on a loaded one; only a hung child takes this long.
export const START_BOUND_MS = 180_000;
// How long a child may take to end once asked to, before it is killed.
const STOP_GRACE_MS = 20_000;

// Spawns `command args` with stdin and stdout as pipes and answers { child, line, stderr(), stop(), exited } once it
// printed its first line; `exited` settles with the child's exit status or the signal that ended it. stderr is kept
// for stderr() when `keepStderr`, else passed through. stop() closes stdin and sends SIGTERM, and kills the child if
// it has not ended after a grace period. A child that exits first, or prints nothing within START_BOUND_MS, is ended
// and the start throws.
export async function startChild(name, command, args, { env, keepStderr = false } = {}) {
  const child = spawn(command, args, { env, stdio: ["pipe", "pipe", keepStderr ? "pipe" : "inherit"] });
  child.stdin.on("error", () => {});  // a child that ended before its stdin was closed
  let stderr = "";
  if (keepStderr) child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolveExit) => child.once("exit", (code, signal) => resolveExit(signal ?? code)));
  const stop = async () => {
    if (child.pid !== undefined && child.exitCode === null && child.signalCode === null) {
      child.stdin.end();
      child.kill("SIGTERM");
      let timer;
      const late = new Promise((r) => (timer = setTimeout(r, STOP_GRACE_MS, "late")));
      if ((await Promise.race([exited, late])) === "late") {
        child.kill("SIGKILL");
        await exited;
      }
      clearTimeout(timer);
    }
  };

  let timer;
  try {
    const line = await new Promise((resolveLine, reject) => {
      timer = setTimeout(
        () => reject(new Error(`${name} printed nothing within ${START_BOUND_MS / 1000} s: ${stderr}`)),
        START_BOUND_MS,
      );
      child.once("error", reject);
      exited.then((how) => reject(new Error(`${name} ended (${how}) before it printed a line: ${stderr}`)));
      createInterface({ input: child.stdout }).once("line", resolveLine);
    });
    return { child, line, stderr: () => stderr, stop, exited };
  } catch (e) {
    await stop();
    throw e;
  } finally {
    clearTimeout(timer);
  }
}
