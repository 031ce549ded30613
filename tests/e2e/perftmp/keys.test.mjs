import { journey, unlockVault } from "../lib/app.mjs";
const ZPUB = "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";
const CHX = "xpub68Gmy5EVb2LeZifakwivEoQT7Awc3YE7JtVqACv7AFF1Mb7iPN4Lwzprv2jwrScELiNLaBm8PSmjf6Ypdro21WTmxoCxPCWHuazkC7UxLBD";
journey("key press timing", async ({ page, host, open }) => {
  await unlockVault(host);
  await open("/portfolio");
  await page.getByRole("button", { name: "Add wallet" }).first().click();
  const dialog = page.getByRole("dialog", { name: "Add a wallet" });
  await dialog.getByLabel("Name").fill("Timing");
  const key = dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address");
  await page.evaluate(() => {
    let t0 = 0;
    document.addEventListener("keydown", () => (t0 = performance.now()), { capture: true });
    window.addEventListener("input", () => queueMicrotask(() => window.__times.push(performance.now() - t0)));
  });
  for (const [what, text] of [
    ["empty", ""],
    ["448-char multisig descriptor", `wsh(sortedmulti(2,[aaaaaaaa/48'/0'/0'/2']${ZPUB}/<0;1>/*,[bbbbbbbb/48'/0'/0'/2']${CHX}/<0;1>/*,[cccccccc/48'/0'/0'/2']${ZPUB}/<0;1>/*))`],
    ["10 KB of chance xpubs", (CHX + " ").repeat(90)],
  ]) {
    await key.fill(text);
    await key.press("End");
    await page.evaluate(() => (window.__times = []));
    for (let i = 0; i < 40; i++) await page.keyboard.press(i % 2 ? "Backspace" : "a");
    await page.waitForFunction(() => window.__times.length >= 40);
    const times = (await page.evaluate(() => window.__times)).sort((a, b) => a - b);
    console.log(`${what}: median ${times[20].toFixed(1)} ms, 90th ${times[36].toFixed(1)} ms, max ${times[39].toFixed(1)} ms (keydown to the end of the render its input makes)`);
  }
});
