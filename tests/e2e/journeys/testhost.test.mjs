// The test host itself: its access checks, the page bridge as the front end sees it, and how it ends.
import { assert, journey, PASSPHRASE, startHost, unlockVault, until } from "../lib/app.mjs";
import { test } from "node:test";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer, request } from "node:http";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";

// Sends raw bytes and answers the status line the host sends back ("" when it just closes).
const rawBytes = (port, bytes) =>
  new Promise((done, fail) => {
    const socket = connect(port, "127.0.0.1");
    let got = "";
    socket.on("data", (d) => (got += d));
    socket.on("error", () => done(got.split("\r\n")[0]));
    socket.on("close", () => done(got.split("\r\n")[0]));
    socket.setTimeout(5000, () => fail(new Error("no answer")));
    socket.end(bytes);
  });

// A raw request, so the Host header can be anything.
const raw = (port, path, headers = {}, method = "GET") =>
  new Promise((done, fail) => {
    const req = request({ host: "127.0.0.1", port, path, method, headers }, (res) => {
      res.resume();
      res.on("end", () => done(res.statusCode));
    });
    req.on("error", fail);
    req.end();
  });

test("every request needs the token and a loopback Host", async () => {
  const host = await startHost();
  try {
    const token = { "X-Pelto-Token": host.token };
    const cases = [
      ["no token", "/", {}, 403],
      ["wrong token", "/", { "X-Pelto-Token": "0".repeat(32) }, 403],
      ["token", "/", token, 200],
      ["token as query", `/?token=${host.token}`, {}, 200],
      ["token as cookie", "/", { Cookie: `pelto_token=${host.token}` }, 200],
      ["foreign Host", "/", { ...token, Host: `example.com:${host.port}` }, 403],
      ["Host on another port", "/", { ...token, Host: `127.0.0.1:${host.port + 1}` }, 403],
      ["localhost Host", "/", { ...token, Host: `localhost:${host.port}` }, 200],
      ["events without token", "/__events", {}, 403],
      ["dialog log without token", "/__test/dialogs", {}, 403],
      ["missing asset", "/assets/missing.js", token, 404],
      ["the sans font's licence beside it", "/assets/inter-OFL.txt", token, 200],
      ["the mono font's licence", "/assets/jetbrains-mono-OFL.txt", token, 200],
      ["invoke by GET", "/__invoke/vault_status", token, 405],
    ];
    for (const [name, path, headers, status] of cases) {
      assert.equal(await raw(host.port, path, headers), status, name);
    }
    assert.equal(await raw(host.port, "/__invoke/vault_status", {}, "POST"), 403, "invoke without token");
    // The cookie, which a browser adds to requests from every page of 127.0.0.1, runs a command only with
    // the Origin of the host's own page.
    const cookie = { Cookie: `pelto_token=${host.token}` };
    const posts = [
      ["cookie without Origin", cookie, 403],
      ["cookie from another port", { ...cookie, Origin: `http://127.0.0.1:${host.port + 1}` }, 403],
      ["cookie from an opaque origin", { ...cookie, Origin: "null" }, 403],
      ["cookie from the host's page", { ...cookie, Origin: host.origin }, 200],
      ["cookie from the page by name", { ...cookie, Origin: `http://localhost:${host.port}`, Host: `localhost:${host.port}` }, 200],
      ["token as query", {}, 200, `?token=${host.token}`],
    ];
    for (const [name, headers, status, query = ""] of posts) {
      assert.equal(await raw(host.port, `/__invoke/vault_status${query}`, headers, "POST"), status, name);
    }
    assert.deepEqual(await host.call("no_such_command"), { err: "unknown command: no_such_command" });

    // Malformed requests get a clear refusal, and the host keeps serving.
    const hostLine = `Host: 127.0.0.1:${host.port}\r\nX-Pelto-Token: ${host.token}\r\n`;
    const malformed = [
      ["no request line", "\r\n\r\n", "HTTP/1.1 400 Bad Request"],
      ["head too large", `GET / HTTP/1.1\r\n${hostLine}X-Big: ${"a".repeat(70000)}\r\n\r\n`, "HTTP/1.1 431 Request Header Fields Too Large"],
      ["chunked body", `POST /__invoke/vault_status HTTP/1.1\r\n${hostLine}Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n`, "HTTP/1.1 411 Length Required"],
      ["negative length", `POST /__invoke/vault_status HTTP/1.1\r\n${hostLine}Content-Length: -1\r\n\r\n`, "HTTP/1.1 413 Payload Too Large"],
      ["huge length", `POST /__invoke/vault_status HTTP/1.1\r\n${hostLine}Content-Length: 99999999999999999999\r\n\r\n`, "HTTP/1.1 413 Payload Too Large"],
      ["body cut short", `POST /__invoke/vault_status HTTP/1.1\r\n${hostLine}Content-Length: 10\r\n\r\n{}`, ""],
      ["invalid JSON", `POST /__invoke/get_all_preferences HTTP/1.1\r\n${hostLine}Content-Length: 1\r\n\r\n{`, "HTTP/1.1 200 OK"],
    ];
    for (const [name, bytes, status] of malformed) assert.equal(await rawBytes(host.port, bytes), status, name);
    assert.ok((await host.call("get_all_preferences", "{")).err, "a body that is not an object is refused");
    assert.ok("ok" in (await host.call("get_all_preferences")), "still serving");
    assert.ok((await host.call("get_all_preferences", [1])).err.startsWith("invalid args"));
  } finally {
    await host.stop();
  }
});

journey("the page runs under the policy and reaches the back end through the bridge", async ({ page, host, open, problems }) => {
  await open("/");
  const headers = (await page.request.get(host.url("/"))).headers();
  const csp = headers["content-security-policy"];
  assert.match(csp, /^default-src 'self'; img-src 'self' data:; style-src 'self' 'nonce-[^']+'; connect-src 'self';/);
  assert.match(csp, /; frame-ancestors 'none'$/);
  assert.equal(headers["x-frame-options"], "DENY");
  const bridge = await page.evaluate(async () => {
    const p = window.__PELTO__;
    const outcome = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err, type: typeof err }));
    return {
      version: await p.version(),
      unknown: await outcome(p.invoke("no_such_command", {})),
      badArgs: await outcome(p.invoke("get_all_preferences", [1])),
    };
  });
  assert.equal(bridge.version, "0.6.0");
  assert.deepEqual(bridge.unknown, { err: "unknown command: no_such_command", type: "string" });
  assert.equal(bridge.badArgs.type, "string");

  // Yes/no goes to the scripted dialog and is logged.
  await host.queueDialog(true);
  assert.equal(await page.evaluate(() => window.__PELTO__.ask("Archive it?", { title: "Archive", kind: "warning" })), true);
  assert.equal(await page.evaluate(() => window.__PELTO__.ask("Again?", { title: "Archive" })), false);
  assert.deepEqual(await host.dialogs(), [
    { kind: "message", title: "Archive", message: "Archive it?" },
    { kind: "message", title: "Archive", message: "Again?" },
  ]);

  // Events reach listeners until they stop listening.
  await page.evaluate(async () => {
    window.__got = [];
    window.__stop = window.__PELTO__.listen("vault-locked", (payload) => window.__got.push(payload));
  });
  // An event sent before the page subscribed is not replayed, so it is sent until one arrives.
  await until(async () => {
    await host.sendEvent("vault-locked", "idle");
    return page.evaluate(() => window.__got.length > 0);
  }, "the first event");
  assert.equal(await page.evaluate(() => window.__got[0]), "idle");
  await page.evaluate(() => window.__stop());
  const seen = await page.evaluate(() => window.__got.length);
  // Events come in the order sent: once a listener that came after the stop has one, the stopped listener
  // has been passed over.
  await page.evaluate(() => {
    window.__later = [];
    window.__PELTO__.listen("vault-locked", (payload) => window.__later.push(payload));
  });
  await until(async () => {
    await host.sendEvent("vault-locked", "idle");
    return page.evaluate(() => window.__later.length > 0);
  }, "an event after the stop");
  assert.equal(await page.evaluate(() => window.__got.length), seen);

  assert.deepEqual(await problems(), []);
});

journey("a page of another port cannot run commands through the browser's cookie", async ({ page, host, open }) => {
  await host.invoke("set_preference", { key: "kept", value: "yes" });
  await open("/"); // the browser now holds the host's cookie
  const other = createServer((req, res) => res.end("<!doctype html><title>another page</title>"));
  await new Promise((r) => other.listen(0, "127.0.0.1", r));
  try {
    await page.goto(`http://127.0.0.1:${other.address().port}/`);
    // Plain POSTs need no preflight: they reach the host with the cookie, and settle once it has answered.
    await page.evaluate(async (origin) => {
      const post = (command, args) =>
        fetch(`${origin}/__invoke/${command}`, {
          method: "POST",
          mode: "no-cors",
          credentials: "include",
          headers: { "Content-Type": "text/plain" },
          body: JSON.stringify(args),
        });
      await post("set_preference", { key: "planted", value: "yes" });
      await post("erase_all_data", { confirm: "ERASE" });
    }, host.origin);
    assert.deepEqual(await host.invoke("get_all_preferences"), [["kept", "yes"]]);
  } finally {
    other.closeAllConnections();
    await new Promise((r) => other.close(r));
  }

  // The host's own page still reaches the back end with the cookie alone.
  await open("/");
  assert.deepEqual(
    await page.evaluate(() => window.__PELTO__.invoke("set_preference", { key: "from_page", value: "yes" })),
    null,
  );
  assert.deepEqual(await host.invoke("get_all_preferences"), [["kept", "yes"], ["from_page", "yes"]]);
});

journey("a page of another port cannot show the host's pages in a frame", async ({ page, host, open }) => {
  await open("/"); // the browser now holds the host's cookie, which it sends to a frame of the same site
  const framed = `${host.origin}/#/settings`;
  const other = createServer((req, res) =>
    res.end(`<!doctype html><title>another page</title><iframe src="${framed}" onload="document.title = 'framed'"></iframe>`),
  );
  await new Promise((r) => other.listen(0, "127.0.0.1", r));
  try {
    await page.goto(`http://127.0.0.1:${other.address().port}/`);
    await page.waitForFunction(() => document.title === "framed");
    const frame = page.frames().find((f) => f !== page.mainFrame());
    // The browser shows its own error page in the frame: none of the host's page, its bridge or its script ran.
    assert.notEqual(frame.url(), framed);
    assert.equal(await frame.evaluate(() => typeof window.__PELTO__), "undefined");
    assert.equal((await host.invoke("vault_status")).initialized, false);
  } finally {
    other.closeAllConnections();
    await new Promise((r) => other.close(r));
  }
});

// Python's sqlite3 (the e2e folder has no SQLite module of its own) reads the preferences of pelto.db.
const storedPreferences = (db) =>
  execFileSync("python3", ["-c", "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(" +
    "'SELECT key, value FROM preferences ORDER BY key').fetchall())", db], { encoding: "utf8" }).trim();

test("SIGTERM, SIGINT and SIGHUP end the host with its database closed", async () => {
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
    const host = await startHost();
    try {
      await host.invoke("set_preference", { key: "kept", value: signal });
      assert.equal(await host.end(signal), 0, signal);
      // Every commit is in pelto.db itself: no -wal or -shm beside it.
      assert.deepEqual(readdirSync(host.dataDir).filter((f) => f.startsWith("pelto.db")), ["pelto.db"], signal);
      assert.equal(storedPreferences(join(host.dataDir, "pelto.db")), `[('kept', '${signal}')]`, signal);
    } finally {
      await host.stop();
    }
  }
});

// An export that the host's end cuts short, held at each of its steps (PELTO_TESTHOST_HOLD_AT): its working
// copies and the file beside the chosen one go with the host, the chosen file does not appear, and pelto.db
// alone, without its log, holds what was stored. Each row: where the export is held, and the signal.
test("an export cut short by the host's end leaves nothing of its own behind", async () => {
  const rows = [
    ["export-copied", "SIGTERM"], // the working copy made, about to be read, screened and sealed
    ["renaming vault.peltobak", "SIGHUP"], // the sealed file written beside the chosen one, about to replace it
  ];
  const database = ["pelto.db", "pelto.db-wal", "pelto.db-shm", "backups"];
  for (const [step, signal] of rows) {
    const saveTo = await mkdtemp(join(tmpdir(), "pelto-e2e-save-"));
    const host = await startHost({ env: { PELTO_TESTHOST_HOLD_AT: step } });
    try {
      await unlockVault(host);
      await host.invoke("set_preference", { key: "kept", value: step });
      await host.queueDialog(join(saveTo, "vault.peltobak"));
      host.call("export_encrypted_backup").catch(() => {}); // never answered: the host ends under it
      await until(() => host.stderr().includes(`HELD ${step}`), `the export held at ${step}`);
      assert.equal(await host.end(signal), 0, step);
      assert.deepEqual(readdirSync(saveTo), [], `${step}: beside the chosen file`);
      assert.deepEqual(readdirSync(host.dataDir).filter((f) => !database.includes(f)), [], `${step}: in the data folder`);
      copyFileSync(join(host.dataDir, "pelto.db"), join(saveTo, "alone.db"));
      const stored = storedPreferences(join(saveTo, "alone.db"));
      assert.ok(stored.includes(`('kept', '${step}')`), `${step}: pelto.db alone holds ${stored}`);
    } finally {
      await host.stop();
      await rm(saveTo, { recursive: true, force: true });
    }
  }
});

// A save whose rename a stalled folder holds (hold_rename.c, preloaded, holds it inside the system's call)
// never keeps the host from ending: SIGTERM ends it within 2 s, the note names the working file left beside
// the chosen one, and the next start removes that file, leaving the chosen one as it was.
test("SIGTERM ends the host within 2 s while a save's rename is held in its folder", async () => {
  const work = await mkdtemp(join(tmpdir(), "pelto-e2e-hold-"));
  const home = join(work, "home");
  const saveTo = join(work, "save");
  mkdirSync(home);
  mkdirSync(saveTo);
  const hold = join(work, "hold_rename.so");
  const source = fileURLToPath(new URL("../../smoke/hold_rename.c", import.meta.url));
  execFileSync("cc", ["-shared", "-fPIC", "-o", hold, source, "-ldl"]);
  writeFileSync(join(saveTo, "vault.peltobak"), "as it was");
  try {
    const host = await startHost({
      dataHome: home,
      env: { LD_PRELOAD: hold, HOLD_RENAME_SUFFIX: "vault.peltobak", HOLD_RENAME_UNTIL: join(work, "never") },
    });
    try {
      await unlockVault(host);
      await host.queueDialog(join(saveTo, "vault.peltobak"));
      host.call("export_encrypted_backup").catch(() => {}); // never answered: the host ends under it
      await until(() => host.stderr().includes("HELD renameat vault.peltobak"), "the export's rename held");
      const started = performance.now();
      const ended = await Promise.race([host.end("SIGTERM"), delay(10_000).then(() => "still running after 10 s")]);
      const took = Math.round(performance.now() - started);
      console.log(`# SIGTERM to the host's exit with a save's rename held: ${took} ms`);
      assert.equal(ended, 0);
      assert.ok(took < 2000, `the host took ${took} ms to end`);
      const left = readdirSync(saveTo).filter((f) => f !== "vault.peltobak");
      assert.equal(left.length, 1, `the working file left beside the chosen one: ${left}`);
      const note = readFileSync(join(host.dataDir, "pelto.unfinished-saves"), "latin1");
      assert.ok(note.includes(join(saveTo, left[0])), `the note names ${left[0]}: ${JSON.stringify(note)}`);
    } finally {
      await host.stop();
    }
    const again = await startHost({ dataHome: home });
    try {
      assert.deepEqual(readdirSync(saveTo), ["vault.peltobak"]);
      assert.equal(readFileSync(join(saveTo, "vault.peltobak"), "utf8"), "as it was");
      assert.ok(!existsSync(join(again.dataDir, "pelto.unfinished-saves")), "the note outlived the start");
    } finally {
      await again.stop();
    }
  } finally {
    await rm(work, { recursive: true, force: true });
  }
});

// A save killed outright (the out-of-memory killer, a power cut) as its file, written whole beside the chosen
// one, is about to replace it: the next start removes that file and nothing of the user's, and the chosen
// file is as it was. Each row: the command, its arguments, and the name it saves under.
test("a save killed outright leaves nothing beside the chosen file once the host starts again", async () => {
  const rows = [
    ["export_encrypted_backup", {}, "vault.peltobak"],
    ["export_inheritance_packet", { format: "letter", includeNotes: true, includeArchived: false }, "letter.md"],
    ["export_inheritance_packet", { format: "json", includeNotes: true, includeArchived: false }, "packet.json"],
  ];
  const mine = [".pelto-save-abc123DEF4", "notes.txt"]; // the first has the form of a working name, never noted
  for (const [command, args, file] of rows) {
    const home = await mkdtemp(join(tmpdir(), "pelto-e2e-data-"));
    const saveTo = await mkdtemp(join(tmpdir(), "pelto-e2e-save-"));
    try {
      for (const name of [...mine, file]) writeFileSync(join(saveTo, name), "as it was");
      const step = `renaming ${file}`;
      const host = await startHost({ dataHome: home, env: { PELTO_TESTHOST_HOLD_AT: step } });
      try {
        await unlockVault(host);
        await host.invoke("save_inheritance_instructions", { instructions: "the key is in the blue box" });
        await host.queueDialog(join(saveTo, file));
        host.call(command, args).catch(() => {}); // never answered: the host is killed under it
        await until(() => host.stderr().includes(`HELD ${step}`), `${command} held at ${step}`);
        assert.equal(await host.end("SIGKILL"), "SIGKILL", file);
      } finally {
        await host.stop();
      }
      const left = readdirSync(saveTo).filter((f) => !mine.includes(f) && f !== file);
      assert.equal(left.length, 1, `${file}: the working file the kill left: ${left}`);
      const again = await startHost({ dataHome: home });
      try {
        assert.deepEqual(readdirSync(saveTo).sort(), [...mine, file].sort(), file);
        for (const name of [...mine, file]) assert.equal(readFileSync(join(saveTo, name), "utf8"), "as it was", name);
        await again.invoke("vault_unlock", { passphrase: PASSPHRASE, remember: false });
        assert.equal(await again.invoke("get_inheritance_instructions"), "the key is in the blue box");
      } finally {
        await again.stop();
      }
    } finally {
      await rm(home, { recursive: true, force: true });
      await rm(saveTo, { recursive: true, force: true });
    }
  }
});

test("the host's start removes what work cut short left in the data folder, and nothing else", async () => {
  const home = await mkdtemp(join(tmpdir(), "pelto-e2e-data-"));
  const dir = join(home, "com.pelto.app");
  const leftovers = [
    "pelto.db.export-tmp", "pelto.db.export-tmp-wal", "pelto.db.export-tmp-shm",
    "pelto.db.export-tmp.tmp", "pelto.db.export-tmp.tmp-journal", "pelto.db.compact-tmp", "pelto.db.compact-tmp-journal",
    "pelto.db.restore-tmp", "pelto.db.verify-tmp", "pelto.db.verify-tmp-wal", "pelto.db.pre-restore-bak.tmp",
    "pelto.db.export-tmp-Ab3dE9", "pelto.db.export-tmp-Ab3dE9-wal", "pelto.db.compact-tmp-zz0000-journal",
    "pelto.db.restore-tmp-QQQQQQ", "pelto.db.verify-tmp-a1B2c3-shm",
  ];
  const others = [
    "notes.txt", "pelto.db.export-tmp.old", "pelto.db.export-tmp2", "pelto.db.compact-tmp.tmp",
    "pelto.db.pre-restore-bak", "pelto.db.export-tmp-Ab3dE", "pelto.db.export-tmp-Ab3dE9.old",
    "pelto.db.verify-tmp-a1B2c-3", "pelto.db.restore-tmp_Ab3dE9",
  ];
  mkdirSync(dir, { mode: 0o700 });
  for (const name of [...leftovers, ...others]) writeFileSync(join(dir, name), "x", { mode: 0o600 });
  const host = await startHost({ dataHome: home });
  try {
    assert.deepEqual(readdirSync(dir).filter((f) => leftovers.includes(f) || others.includes(f)), others.sort());
  } finally {
    await host.stop();
    await rm(home, { recursive: true, force: true });
  }
});
