// The Node page: saving Electrum and Bitcoin Core connections, testing them, choosing the primary, the
// status cards and fee tiles, archiving, and the cookie-file picker through the scripted dialog. The
// servers are the loopback fixtures of tests/fixtures/http.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { assert, frontEndMissing, journey, PASSPHRASE, startHost, until } from "../lib/app.mjs";
import { startChild } from "../lib/child.mjs";

const here = dirname(fileURLToPath(import.meta.url));

// Starts a fixture server and answers the ports it prints.
async function startFixture(script, args = []) {
  const server = await startChild(script, "node", [resolve(here, "../../fixtures/http", script), ...args, "--exit-with-stdin"]);
  if (!server.line.startsWith("PORTS ")) {
    await server.stop();
    throw new Error(`${script}: ${server.line}`);
  }
  return { ports: JSON.parse(server.line.slice(6)), stop: server.stop };
}

async function missingPieces() {
  const host = await startHost();
  try {
    if (await frontEndMissing(host)) return "the front end is not built";
    for (const command of ["vault_init", "list_node_configs", "get_node_status", "test_node_connection"]) {
      const answer = await host.call(command, command === "vault_init" ? { passphrase: PASSPHRASE, remember: false } : {});
      if (answer.err?.endsWith("is not built yet")) return answer.err;
    }
    return false;
  } finally {
    await host.stop();
  }
}
const skip = await missingPieces();

let folder;
let core;
let electrum;
before(async () => {
  folder = await mkdtemp(join(tmpdir(), "pelto-e2e-node-"));
  core = await startFixture("core_rpc_server.js", ["--cookie-file", join(folder, ".cookie")]);
  electrum = await startFixture("electrum_stub.js");
});
after(async () => {
  await core?.stop();
  await electrum?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

const cookiePath = () => join(folder, ".cookie");

async function openNodePage(host, open) {
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  const page = await open("/node");
  await page.getByRole("heading", { name: "Node" }).waitFor();
  return page;
}

// Fills and saves the edit dialog for a new connection.
async function addConnection(page, { kind, label, port, tls, cookie }) {
  await page.getByRole("button", { name: "Add connection" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("heading", { name: "Add node connection" }).waitFor();
  if (kind === "core") {
    await dialog.getByRole("combobox", { name: "Type" }).click();
    await page.getByRole("option", { name: "Bitcoin Core RPC" }).click();
    assert.equal(await dialog.getByLabel("Port").inputValue(), "8332");
  }
  await dialog.getByLabel("Label").fill(label);
  await dialog.getByLabel("Host").fill("127.0.0.1");
  await dialog.getByLabel("Port").fill(String(port));
  if (kind === "electrum" && !tls) await dialog.getByRole("switch", { name: "Use TLS/SSL" }).click();
  if (cookie) await cookie(dialog);
  await dialog.getByRole("button", { name: "Save" }).click();
  await page.getByText(`${label} connection saved`, { exact: true }).first().waitFor();
  await dialog.waitFor({ state: "detached" });
}

const row = (page, label) => page.getByTestId("connection-row").filter({ hasText: label });

journey("connections are added, tested and made primary; status cards and fee tiles follow", async ({ page: _p, host, open, problems }) => {
  const page = await openNodePage(host, open);
  await page.getByText("No Bitcoin Core node connected.").waitFor();
  await page.getByText("No Electrum server connected.").waitFor();
  await page.getByText("No connections configured yet.").waitFor();

  await addConnection(page, { kind: "electrum", label: "Stub A", port: electrum.ports.ok, tls: false });
  await addConnection(page, {
    kind: "core",
    label: "Home node",
    port: core.ports.modern,
    cookie: async (dialog) => {
      // The picker goes through the host's open-file dialog; the chosen path fills the field.
      await host.queueDialog(cookiePath());
      await dialog.getByRole("button", { name: "Choose the cookie file" }).click();
      await page.waitForFunction(
        (p) => document.querySelector("#node-cookie")?.value === p,
        cookiePath(),
      );
    },
  });
  const [asked] = (await host.dialogs()).filter((d) => d.kind === "open");
  assert.deepEqual(asked.filters, [{ name: "Cookie file", extensions: ["cookie", "*"] }]);
  assert.equal(asked.title, "Select bitcoin.conf's .cookie file");
  assert.equal(asked.show_hidden, true, "the picker lists .cookie and ~/.bitcoin, both hidden");
  await addConnection(page, { kind: "electrum", label: "Stub B", port: electrum.ports.negatives, tls: false });

  // Status cards: the primary of each kind (the oldest while none is chosen).
  await page.getByText("870,000 / 870,000").waitFor();
  await page.getByText("4 in / 8 out").waitFor();
  await page.getByText("4,321 txs").waitFor();
  await page.getByText("ElectrumX 1.16.0").waitFor();
  await page.getByText("1.4.2").waitFor();
  assert.equal(await row(page, "Stub A").getByText("Primary").count(), 1);
  assert.equal(await row(page, "Home node").getByText("Primary").count(), 1);
  assert.equal(await row(page, "Stub B").getByText("Primary").count(), 0);

  // Testing Stub B stamps it and offers it as primary.
  const stubB = row(page, "Stub B");
  assert.match(await stubB.innerText(), /last connected never/);
  assert.equal(await stubB.getByRole("button", { name: "Use as primary" }).count(), 0);
  // Where each of a row's buttons lies, but Use as primary, which comes and goes in a room kept for it.
  const places = (r) =>
    r.locator("button").evaluateAll((buttons) =>
      Object.fromEntries(
        buttons
          .filter((b) => b.textContent !== "Use as primary")
          // The row's own button by its action alone: its badges and last connection change.
          .map((b) => [b.textContent.startsWith("Edit connection") ? "Edit connection" : b.textContent,
            JSON.stringify(b.getBoundingClientRect())]),
      ),
    );
  await stubB.getByRole("button", { name: "Test connection" }).scrollIntoViewIfNeeded();
  const untested = await places(stubB);
  await stubB.getByRole("button", { name: "Test connection" }).click();
  await stubB.getByLabel("passed").waitFor();
  // The test's mark moves none of the row's buttons, Test connection's edges included.
  const promote = stubB.getByRole("button", { name: "Use as primary" });
  await promote.waitFor();
  assert.deepEqual(await places(stubB), untested, "Stub B's buttons after its test passed");
  // Pressed with the pointer, it goes without moving the row's other buttons, so none lands under the pointer.
  const before = await places(stubB);
  const at = await promote.boundingBox();
  await promote.click();
  await page.getByText("Stub B is now the primary Electrum server", { exact: true }).waitFor();
  await stubB.getByText("Primary").waitFor();
  await row(page, "Stub A").getByText("Primary").waitFor({ state: "detached" });
  assert.deepEqual(await places(stubB), before, "Stub B's buttons after Use as primary");
  const under = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest("button")?.textContent ?? null, [at.x + at.width / 2, at.y + at.height / 2]);
  assert.equal(under, null, "the control under the pointer after Use as primary");

  // A failing test marks the row without showing the error.
  await host.invoke("update_node_config", {
    id: (await host.invoke("list_node_configs")).find((c) => c.label === "Stub A").id,
    input: { kind: "electrum", label: "Stub A", host: "127.0.0.1", port: 1, use_tls: false, use_tor: false },
  });
  await page.reload();
  await row(page, "Stub A").getByRole("button", { name: "Test connection" }).scrollIntoViewIfNeeded();
  const stubAUntested = await places(row(page, "Stub A"));
  await row(page, "Stub A").getByRole("button", { name: "Test connection" }).click();
  await row(page, "Stub A").getByLabel("failed").waitFor();
  assert.deepEqual(await places(row(page, "Stub A")), stubAUntested, "Stub A's buttons after its test failed");

  // Fees come from the node: six tiles, one per target.
  await page.getByText("Source: bitcoin_core").waitFor();
  const tiles = page.getByTestId("fee-tile");
  assert.equal(await tiles.count(), 6);
  assert.deepEqual(
    (await tiles.allInnerTexts()).map((t) => t.replace(/\s+/g, " ").trim()),
    ["25.0 1 block", "12.0 3 blocks", "10.0 6 blocks", "8.0 12 blocks", "5.0 24 blocks", "1.0 144 blocks"],
  );
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 90000 });

journey("archiving hides a connection until Show archived is on", async ({ host, open, problems }) => {
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  for (const label of ["One", "Two"]) {
    await host.invoke("add_node_config", {
      input: { kind: "electrum", label, host: "127.0.0.1", port: electrum.ports.ok, use_tls: false, use_tor: false },
    });
  }
  const page = await open("/node");
  await row(page, "Two").getByText("duplicate").waitFor();
  assert.equal(await row(page, "One").getByText("duplicate").count(), 0);

  for (const label of ["One", "Two"]) {
    await row(page, label).getByRole("button", { name: "Archive", exact: true }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("heading", { name: `Archive “${label}”?` }).waitFor();
    await dialog.getByRole("button", { name: "Archive", exact: true }).click();
    await dialog.waitFor({ state: "detached" });
  }
  await page.getByText("No active connections. Turn on Show archived to see the 2 archived.").waitFor();
  await page.getByText("Show archived (2)").waitFor();
  await page.getByRole("switch").click();
  await row(page, "One").getByText("archived").waitFor();
  assert.equal(await row(page, "One").getByRole("button", { name: "Test connection" }).count(), 0);

  await row(page, "One").getByRole("button", { name: "Unarchive" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByText("It will not become primary on its own.").waitFor();
  await dialog.getByRole("button", { name: "Unarchive" }).click();
  await page.getByText("Show archived (1)").waitFor();
  await row(page, "One").getByText("Primary").waitFor();

  // A closed picker changes nothing.
  await page.getByRole("button", { name: "Add connection" }).click();
  const add = page.getByRole("dialog");
  await add.getByRole("combobox", { name: "Type" }).click();
  await page.getByRole("option", { name: "Bitcoin Core RPC" }).click();
  await add.getByLabel(".cookie file path").fill("/kept/path");
  const before = (await host.dialogs()).length;
  await host.queueDialog(null);
  await add.getByRole("button", { name: "Choose the cookie file" }).click();
  await until(async () => (await host.dialogs()).length > before, "the cookie file dialog");
  await page.waitForTimeout(200);
  assert.equal(await add.getByLabel(".cookie file path").inputValue(), "/kept/path");
  assert.deepEqual(await problems(), []);
}, { skip });

journey("a saved connection refreshes the fee estimates; the public-server note lists what the server sees", async ({ host, open, problems }) => {
  const page = await openNodePage(host, open);
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.getByText(/^Source: none/).waitFor();
  // The first node is saved from the dialog: the fee card asks again without any other action.
  await addConnection(page, {
    kind: "core",
    label: "Home node",
    port: core.ports.modern,
    cookie: (dialog) => dialog.getByLabel(".cookie file path").fill(cookiePath()),
  });
  await page.getByText("Source: bitcoin_core").waitFor();
  assert.equal(await page.getByTestId("fee-tile").count(), 6);

  // The public preset shows the same five points as the sync-time dialog, the host in bold.
  await page.getByRole("button", { name: "Add connection" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("button", { name: "Use a public server" }).click();
  const note = dialog.getByTestId("public-server-note");
  await note.waitFor();
  assert.equal(await note.locator("li").count(), 5);
  const host_ = await dialog.getByLabel("Host").inputValue();
  assert.equal(await note.locator("li").first().locator("strong").innerText(), host_);
  await note.getByText("Pelto asks you to confirm this again before the first sync.").waitFor();
  // Typing another host hides it.
  await dialog.getByLabel("Host").fill("127.0.0.1");
  await note.waitFor({ state: "detached" });
  assert.deepEqual(await problems(), []);
}, { skip });
