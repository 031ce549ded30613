// The Coins page's first render over 10,000 coins: the test host on a fresh data folder, the coins written
// straight into its database with the sqlite3 tool, then the page opened in chromium at 1024x768 until its
// first coin rows and the size chart are drawn. Prints the median of a few runs.
//
//   node bench/coins_page.mjs [build/pelto-testhost]
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { openBrowser, startHost, unlockVault } from "../tests/e2e/lib/app.mjs";

const COINS = 10_000;
const WALLETS = 5;
const RUNS = 5;
const root = resolve(fileURLToPath(import.meta.url), "../..");
process.env.PELTO_TESTHOST ??= process.argv[2] ?? join(root, "build/pelto-testhost");

function seed(dbFile) {
  let sql = "BEGIN;\n";
  for (let w = 0; w < WALLETS; w++) {
    sql += `INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('w${w}', 'Wallet ${w}', 'cold_storage', 'descriptor');\n`;
  }
  for (let n = 0; n < COINS; n++) {
    const txid = n.toString(16).padStart(64, "0");
    const amount = (500 + ((n * 7919) % 5000)) * 2 ** (n % 14);
    const basis = n % 4 === 0 ? `, acquisition_cost_fiat = ${n}, acquisition_date = '2024-01-01'` : "";
    sql += `INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, confirmations, is_frozen, label) VALUES ('c${n}', 'w${n % WALLETS}', '${txid}', ${n % 3}, ${amount}, ${n % 900}, ${n % 10 === 0 ? 1 : 0}, ${n % 3 === 0 ? `'label ${n}'` : "NULL"});\n`;
    if (basis) sql += `UPDATE utxos SET ${basis.slice(2)} WHERE id = 'c${n}';\n`;
  }
  sql += "COMMIT;\n";
  execFileSync("sqlite3", [dbFile], { input: sql });
}

const host = await startHost();
const browser = await openBrowser();
const timings = [];
try {
  await unlockVault(host);
  seed(join(host.dataDir, "pelto.db"));
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1024, height: 768 });
  for (let run = 0; run < RUNS; run++) {
    await page.goto("about:blank");
    const start = Date.now();
    await page.goto(host.url("/utxos"), { waitUntil: "load" });
    await page.getByTestId("coin-row").first().waitFor({ timeout: 60000 });
    await page.getByTestId("size-distribution").getByText(`${COINS} UTXOs`, { exact: false }).waitFor({ timeout: 60000 });
    timings.push(Date.now() - start);
  }
  const rows = await page.getByTestId("coin-row").count();
  timings.sort((a, b) => a - b);
  console.log(`Coins page, ${COINS} coins in ${WALLETS} wallets, ${rows} rows drawn: first render median ${timings[Math.floor(RUNS / 2)]} ms (runs: ${timings.join(", ")} ms)`);
} finally {
  await browser.close();
  await host.stop();
}
