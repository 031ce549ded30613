// The fixture Electrum server of tests/fixtures for the browser journeys: one scenario on 127.0.0.1,
// its plain TCP port, what the scenario's builder expects a sync to store, and its test-only requests.
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

// Starts `electrum-server.js --scenario {scenario}`; answers { tcp, describe, control(method), stop() }.
export async function startElectrumFixture(scenario) {
  const folder = await mkdtemp(join(tmpdir(), "pelto-e2e-electrum-"));
  const child = spawn("node", [resolve(here, "../../fixtures/electrum-server.js"), "--scenario", scenario, "--cert-dir", folder], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const line = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error("the fixture Electrum server did not start")), 30000);
    child.once("exit", (code) => fail(new Error(`the fixture Electrum server exited with ${code}`)));
    createInterface({ input: child.stdout }).once("line", (l) => {
      clearTimeout(timer);
      ok(l);
    });
  });
  if (!line.startsWith("LISTENING ")) throw new Error(`fixture Electrum server: ${line}`);
  const ports = JSON.parse(line.slice("LISTENING ".length));
  const describe = JSON.parse(await readFile(ports.expect_file, "utf8"));

  // One test-only request ("fixture.advance", "fixture.stats") over its own plain connection.
  const control = (method) =>
    new Promise((ok, fail) => {
      const socket = connect({ host: "127.0.0.1", port: ports.tcp });
      socket.setTimeout(10000, () => socket.destroy(new Error(`${method}: no answer`)));
      socket.once("error", fail);
      socket.once("connect", () => socket.write(JSON.stringify({ jsonrpc: "2.0", id: 1, method, params: [] }) + "\n"));
      createInterface({ input: socket }).once("line", (l) => {
        socket.end();
        const answer = JSON.parse(l);
        if (answer.error) fail(new Error(`${method}: ${JSON.stringify(answer.error)}`));
        else ok(answer.result);
      });
    });

  const stop = async () => {
    const exited = new Promise((r) => child.once("exit", r));
    child.stdin.end();
    await exited;
    await rm(dirname(ports.expect_file), { recursive: true, force: true });
    await rm(folder, { recursive: true, force: true });
  };
  return { tcp: ports.tcp, describe, control, stop };
}

// Adds one of the scenario's wallets, named `name`, through the back end (the add-wallet dialog only
// takes main-network wallets; the fixture chain is regtest). Answers the stored wallet.
export function addFixtureWallet(host, info, name = "Fixture wallet") {
  return host.invoke("add_wallet", {
    input: {
      name,
      custody_type: "cold_storage",
      risk_level: "low",
      source_type: "descriptor",
      descriptor: info.descriptor,
      change_descriptor: info.change_descriptor,
      network: "regtest",
    },
  });
}
