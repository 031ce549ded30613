// Every screen of the application is built: walking through all of them, with a wallet in the vault,
// nothing reads "Not available yet" and no command answers "… is not built yet".
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";

const skip = await shellMissing();
const ROUTES = ["/", "/portfolio", "/health", "/security", "/privacy", "/inheritance", "/receive?tab=wallet",
  "/receive?tab=saved", "/receive?tab=alerts", "/utxos", "/spend", "/asset-map", "/node", "/settings"];
const PLACEHOLDERS = ["Not available yet", "is not built yet"];

async function placeholdersOn(page, host, route, unbuiltAnswers) {
  await page.goto(host.url(route));
  await page.getByRole("button", { name: "Lock vault", exact: true }).waitFor();
  await page.getByRole("heading", { level: 1 }).waitFor();
  await page.waitForLoadState("networkidle");
  await page.waitForTimeout(300);
  const text = await page.evaluate(() => document.body.innerText);
  return [...PLACEHOLDERS.filter((p) => text.includes(p)).map((p) => `${route} shows "${p}"`), ...unbuiltAnswers.splice(0)];
}

async function walk(page, host, routes) {
  const unbuiltAnswers = [];
  page.on("response", async (r) => {
    if (!r.url().includes("/__invoke/")) return;
    const body = await r.json().catch(() => null);
    if (typeof body?.err === "string" && body.err.endsWith("is not built yet")) unbuiltAnswers.push(body.err);
  });
  await unlockVault(host);
  await host.invoke("add_wallet", {
    input: { name: "Exchange", custody_type: "exchange", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 100000 },
  });
  const found = [];
  for (const route of routes) found.push(...(await placeholdersOn(page, host, route, unbuiltAnswers)));
  return found;
}

journey("every screen is built and no command it calls is unbuilt", async ({ page, host, problems }) => {
  assert.deepEqual(await walk(page, host, ROUTES), []);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 180000 });
