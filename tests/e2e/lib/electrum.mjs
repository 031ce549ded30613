// The fixture Electrum server of tests/fixtures for the browser journeys: one scenario on 127.0.0.1,
// its plain TCP port, what the scenario's builder expects a sync to store, and its test-only requests.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { startChild } from "./child.mjs";

const here = dirname(fileURLToPath(import.meta.url));

// Starts `electrum-server.js --scenario {scenario}`; answers { tcp, describe, control(method, params), stop() }.
export async function startElectrumFixture(scenario) {
  const folder = await mkdtemp(join(tmpdir(), "pelto-e2e-electrum-"));
  const script = resolve(here, "../../fixtures/electrum-server.js");
  let server;
  let ports;
  let describe;
  try {
    server = await startChild("the fixture Electrum server", "node", [script, "--scenario", scenario, "--cert-dir", folder]);
    if (!server.line.startsWith("LISTENING ")) throw new Error(`fixture Electrum server: ${server.line}`);
    ports = JSON.parse(server.line.slice("LISTENING ".length));
    describe = JSON.parse(await readFile(ports.expect_file, "utf8"));
  } catch (e) {
    await server?.stop();
    if (ports) await rm(dirname(ports.expect_file), { recursive: true, force: true });
    await rm(folder, { recursive: true, force: true });
    throw e;
  }

  // One test-only request ("fixture.advance", "fixture.stats", "fixture.pace") over its own plain connection.
  const control = (method, params = []) =>
    new Promise((ok, fail) => {
      const socket = connect({ host: "127.0.0.1", port: ports.tcp });
      // Only a hung fixture is this slow to answer.
      socket.setTimeout(60000, () => socket.destroy(new Error(`${method}: no answer`)));
      socket.once("error", fail);
      socket.once("connect", () => socket.write(JSON.stringify({ jsonrpc: "2.0", id: 1, method, params }) + "\n"));
      createInterface({ input: socket }).once("line", (l) => {
        socket.end();
        const answer = JSON.parse(l);
        if (answer.error) fail(new Error(`${method}: ${JSON.stringify(answer.error)}`));
        else ok(answer.result);
      });
    });

  const stop = async () => {
    await server.stop();
    await rm(dirname(ports.expect_file), { recursive: true, force: true });
    await rm(folder, { recursive: true, force: true });
  };
  return { tcp: ports.tcp, describe, control, stop };
}

// One server for all of a file's journeys: started before the first, stopped after the last (not at all
// when `skip`). Answers the object startElectrumFixture answers, filled in once the server is up.
export function electrumFixtureForFile(scenario, { skip } = {}) {
  const fixture = {};
  before(async () => {
    if (!skip) Object.assign(fixture, await startElectrumFixture(scenario));
  });
  after(async () => {
    await fixture.stop?.();
  });
  return fixture;
}

// Adds one of the scenario's wallets, named `name`, through the back end (the add-wallet dialog only
// takes main-network wallets; the fixture chain is regtest). Answers the stored wallet.
export function addFixtureWallet(host, info, name = "Fixture wallet", custody = "cold_storage") {
  return host.invoke("add_wallet", {
    input: {
      name,
      custody_type: custody,
      risk_level: "low",
      source_type: "descriptor",
      descriptor: info.descriptor,
      change_descriptor: info.change_descriptor,
      network: "regtest",
    },
  });
}
