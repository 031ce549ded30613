// A private D-Bus session whose Secret Service (gnome-keyring, started on demand as on a desktop) has no
// keyring yet, so it answers but has no default keyring to remember a passphrase in: a plain desktop where
// none was ever made. The bus and the keyring daemon live in a home of their own; the user's are never touched.
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startChild } from "./child.mjs";

const SECRETS_SERVICE = "/usr/share/dbus-1/services/org.freedesktop.secrets.service";

// Why such a session cannot be made here, or false when it can.
export function bareKeyringMissing() {
  for (const path of ["/usr/bin/dbus-daemon", "/usr/bin/dbus-send", SECRETS_SERVICE]) {
    if (!existsSync(path)) return `${path} is missing`;
  }
  return false;
}

// Starts the session; answers { env } (what a test host needs to use it) and stop().
export async function startBareKeyring() {
  const home = await mkdtemp(join(tmpdir(), "pelto-e2e-keyring-"));
  const run = join(home, "run");
  await mkdir(run, { mode: 0o700 });
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: run,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
  };
  let bus;
  try {
    bus = await startChild("dbus-daemon", "/usr/bin/dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      env,
      keepStderr: true,
    });
    const address = bus.line.trim();
    // Starts the keyring daemon now and waits for its answer however long a loaded machine takes, so that the
    // host's own short probe finds it answering.
    await promisify(execFile)(
      "/usr/bin/dbus-send",
      ["--session", "--print-reply", "--reply-timeout=120000", "--dest=org.freedesktop.secrets",
        "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer.Ping"],
      { env: { ...env, DBUS_SESSION_BUS_ADDRESS: address } },
    );
    return {
      env: { DBUS_SESSION_BUS_ADDRESS: address },
      stop: async () => {
        await bus.stop();
        await rm(home, { recursive: true, force: true });
      },
    };
  } catch (e) {
    await bus?.stop();
    await rm(home, { recursive: true, force: true });
    throw e;
  }
}
