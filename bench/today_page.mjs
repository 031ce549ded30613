// Today's time from navigation to the last card filled, over 50 wallets, 100,000 coins and 365 score
// snapshots written straight into the test host's database with the sqlite3 tool; the page opened in
// chromium at 1024x768. Then each of the page's queries alone, to see which one costs most. Prints
// medians of a few runs.
//
//   node bench/today_page.mjs [build/pelto-testhost]
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { openBrowser, startHost, unlockVault } from "../tests/e2e/lib/app.mjs";

const WALLETS = 50;
const COINS = 100_000;
const ADDRESSES = 80_000; // some addresses hold more than one coin
const SNAPSHOTS = 365;
const RUNS = 5;
const root = resolve(fileURLToPath(import.meta.url), "../..");
process.env.PELTO_TESTHOST ??= process.argv[2] ?? join(root, "build/pelto-testhost");

const QUERIES = [
  ["portfolio_summary", {}],
  ["list_wallets", { includeArchived: false }],
  ["snapshot_wallets", {}],
  ["get_health_history", { limit: 1 }],
  ["get_privacy_score", {}],
  ["get_security_score", {}],
  ["get_privacy_dashboard", {}],
  ["get_tax_readiness", {}],
  ["get_inheritance_config", {}],
  ["get_review_reminder", {}],
  ["list_node_configs", {}],
  ["get_node_status", {}],
];

function seed(dbFile) {
  const sql = `
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${WALLETS - 1})
INSERT INTO wallets (id, name, custody_type, source_type, network, last_synced_at)
  SELECT 'w' || i, 'Wallet ' || i, 'cold_storage', 'descriptor', 'bitcoin',
         strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || i || ' minutes') FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${ADDRESSES - 1})
INSERT INTO addresses (id, wallet_id, address, keychain, address_index, is_used)
  SELECT 'a' || i, 'w' || (i % ${WALLETS}), 'bc1qbench' || i, CASE WHEN i % 3 = 0 THEN 'internal' ELSE 'external' END,
         i / ${WALLETS}, 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${COINS - 1})
INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, confirmations, block_height, is_frozen,
                   acquisition_cost_fiat, acquisition_date)
  SELECT 'c' || i, 'w' || (i % ${WALLETS}), 'a' || (i % ${ADDRESSES}), printf('%064x', i), i % 3,
         (500 + (i * 7919) % 5000) * (1 << (i % 14)), 1 + i % 900, 800000 + i % 900, i % 10 = 0,
         CASE WHEN i % 4 = 0 THEN i ELSE NULL END, CASE WHEN i % 4 = 0 THEN '2024-01-01' ELSE NULL END FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${SNAPSHOTS - 1})
INSERT INTO health_score_snapshots (id, taken_at, security_score, privacy_score, liquidity_score, inheritance_score,
                                    redundancy_score, tax_readiness_score, composite_score)
  SELECT 's' || i, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || i || ' days'), 50, 60, 70, 40, 30, 25, 50 + i % 40 FROM n;
COMMIT;
`;
  execFileSync("sqlite3", [dbFile], { input: sql });
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const host = await startHost();
const browser = await openBrowser();
try {
  await unlockVault(host);
  seed(join(host.dataDir, "pelto.db"));
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1024, height: 768 });
  const filled = async () => {
    await page.getByTestId("net-holdings").waitFor({ timeout: 60000 });
    for (const label of ["Health", "Privacy", "Security"]) {
      await page.getByRole("img", { name: new RegExp(`^${label}: \\d+ out of 100$`) }).waitFor({ timeout: 60000 });
    }
    await page.getByText(/^Health as of /).waitFor({ timeout: 60000 });
    await page.getByRole("list", { name: "Inheritance checklist" }).waitFor({ timeout: 60000 });
    await page.waitForFunction(
      () =>
        [...document.querySelectorAll('[data-testid="service-row"]')].every((r) => r.dataset.state !== "checking") &&
        document.querySelectorAll("[data-recommendation]").length > 0,
      null,
      { timeout: 60000 },
    );
  };
  const pageRuns = [];
  for (let run = 0; run < RUNS; run++) {
    await page.goto("about:blank");
    const start = Date.now();
    await page.goto(host.url("/"), { waitUntil: "load" });
    await filled();
    pageRuns.push(Date.now() - start);
  }
  console.log(
    `Today page, ${WALLETS} wallets, ${COINS} coins, ${SNAPSHOTS} snapshots: navigation to last card filled median ` +
      `${median(pageRuns)} ms (runs: ${pageRuns.join(", ")} ms)`,
  );

  const costs = [];
  for (const [command, args] of QUERIES) {
    const runs = [];
    for (let run = 0; run < RUNS; run++) {
      const start = performance.now();
      await host.invoke(command, args);
      runs.push(performance.now() - start);
    }
    costs.push([command, median(runs)]);
  }
  costs.sort((a, b) => b[1] - a[1]);
  for (const [command, ms] of costs) console.log(`  ${command.padEnd(24)} ${ms.toFixed(1)} ms alone (median of ${RUNS})`);
} finally {
  await browser.close();
  await host.stop();
}
