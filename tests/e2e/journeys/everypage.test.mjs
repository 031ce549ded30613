// Every screen of the application is built: walking through all of them, with a wallet in the vault,
// nothing reads "Not available yet" and no command answers "… is not built yet".
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";

const skip = await shellMissing();
const ROUTES = ["/", "/portfolio", "/health", "/security", "/privacy", "/inheritance", "/receive?tab=wallet",
  "/receive?tab=saved", "/receive?tab=alerts", "/utxos", "/spend", "/asset-map", "/node", "/settings"];
const PLACEHOLDERS = ["Not available yet", "is not built yet"];

// The commands' answers are read as they come; a route is judged once the network has gone quiet and every
// answer that came is read.
async function placeholdersOn(page, host, route, unbuiltAnswers, reading) {
  await page.goto(host.url(route));
  await page.getByRole("button", { name: "Lock vault", exact: true }).waitFor();
  await page.getByRole("heading", { level: 1 }).waitFor();
  await page.waitForLoadState("networkidle");
  await Promise.all(reading);
  const text = await page.evaluate(() => document.body.innerText);
  return [...PLACEHOLDERS.filter((p) => text.includes(p)).map((p) => `${route} shows "${p}"`), ...unbuiltAnswers.splice(0)];
}

async function walk(page, host, routes) {
  const unbuiltAnswers = [];
  const reading = [];
  page.on("response", (r) => {
    if (!r.url().includes("/__invoke/")) return;
    reading.push(r.json().then(
      (body) => typeof body?.err === "string" && body.err.endsWith("is not built yet") && unbuiltAnswers.push(body.err),
      () => null,
    ));
  });
  await unlockVault(host);
  await host.invoke("add_wallet", {
    input: { name: "Exchange", custody_type: "exchange", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 100000 },
  });
  const found = [];
  for (const route of routes) found.push(...(await placeholdersOn(page, host, route, unbuiltAnswers, reading)));
  return found;
}

journey("every screen is built and no command it calls is unbuilt", async ({ page, host, problems }) => {
  assert.deepEqual(await walk(page, host, ROUTES), []);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 180000 });
