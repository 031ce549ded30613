// Portfolio's list with archiving, the Map's tree with its search, and amounts as they are laid out and
// grouped.
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";
import { ADDRESS, manual, walletRow } from "../lib/wallets.mjs";

const skip = await shellMissing();
const unlocked = unlockVault;

journey("archiving hides a wallet until archived wallets are shown", async ({ page, host, open }) => {
  await unlocked(host);
  await host.invoke("add_wallet", manual("Exchange A"));
  await host.invoke("add_wallet", manual("Exchange B", "exchange", 25_000_000));
  await open("/portfolio");
  await walletRow(page, "Exchange B").getByRole("button", { name: "Archive" }).click();
  await page.getByRole("dialog", { name: "Archive “Exchange B”?" }).getByRole("button", { name: "Archive" }).click();
  await walletRow(page, "Exchange B").waitFor({ state: "detached" });
  await page.getByTestId("total-holdings").filter({ hasText: "1.00000000 BTC" }).waitFor();

  await page.getByRole("switch", { name: "Show archived" }).click();
  const row = walletRow(page, "Exchange B");
  await row.getByText("archived", { exact: true }).waitFor();
  await row.getByText("0.25000000 BTC").waitFor();
  await row.getByRole("button", { name: "Unarchive" }).click();
  await page.getByRole("dialog", { name: "Unarchive “Exchange B”?" }).getByRole("button", { name: "Unarchive" }).click();
  await row.getByText("archived", { exact: true }).waitFor({ state: "detached" });
  assert.equal((await host.invoke("list_wallets")).length, 2);
}, { skip });

journey("the Map groups wallets by custody type and its search hides the rest", async ({ page, host, open }) => {
  await unlocked(host);
  await host.invoke("add_wallet", manual("Broker", "exchange", 10_000_000));
  await host.invoke("add_wallet", manual("Pension", "retirement", 20_000_000));
  await host.invoke("add_wallet", {
    input: { name: "Spending", custody_type: "hot_wallet", risk_level: "high", source_type: "address", network: "bitcoin", descriptor: ADDRESS },
  });
  await open("/asset-map");
  const nodes = page.getByTestId("map-node");
  await nodes.filter({ hasText: "Pension" }).waitFor();
  const labels = async () => (await nodes.allInnerTexts()).map((t) => t.split("\n")[0].trim());
  assert.deepEqual(await labels(), [
    "Bitcoin", "Exchange", "Broker", "Retirement account", "Pension", "Hot wallet", "Spending",
  ]);
  await nodes.filter({ hasText: "Bitcoin" }).getByText("0.3000 BTC").waitFor();

  await page.getByPlaceholder("Search wallets, UTXOs, addresses…").fill("pens");
  await nodes.filter({ hasText: "Broker" }).waitFor({ state: "detached" });
  assert.deepEqual(await labels(), ["Bitcoin", "Retirement account", "Pension"]);

  // A search that matches nothing says so.
  const search = page.getByPlaceholder("Search wallets, UTXOs, addresses…");
  await search.fill("no such wallet");
  await page.getByTestId("map-no-match").waitFor();
  assert.equal(await nodes.count(), 0);
  await search.fill("pens");

  await nodes.filter({ hasText: "Pension" }).click();
  const detail = page.getByTestId("map-detail");
  await detail.getByText("Wallet", { exact: true }).waitFor();
  await detail.getByText("not on file").waitFor();
  await detail.getByText("Master fingerprint", { exact: true }).waitFor();
  await detail.getByRole("button", { name: "Archive" }).waitFor();
}, { skip });

journey("at the smallest window every amount stays on one line and the wallet table fits", async ({ page, host, open }) => {
  await unlocked(host);
  await host.invoke("add_wallet", manual("Long-term savings held with the family trust", "retirement", 2_099_999_999_999_999));
  await host.invoke("add_wallet", manual("Broker", "exchange", 123_456_789_012));
  await host.invoke("add_wallet", manual("Pocket", "hot_wallet", 1));
  for (const [width, height] of [[1024, 768], [1280, 800]]) {
    await page.setViewportSize({ width, height });
    await open("/portfolio");
    await walletRow(page, "Pocket").waitFor();
    const layout = await page.evaluate(() => {
      // The most lines any one text inside the element is laid out on.
      const lines = (el) => {
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        let most = 0;
        for (let text = walker.nextNode(); text; text = walker.nextNode()) {
          if (text.textContent.trim() === "") continue;
          const range = document.createRange();
          range.selectNodeContents(text);
          most = Math.max(most, new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size);
        }
        return most;
      };
      const rows = [...document.querySelectorAll("[data-testid=wallet-row]")];
      const wrapped = rows.flatMap((row) =>
        [...row.querySelectorAll("td")]
          .slice(1) // the name may wrap
          .filter((td) => td.offsetParent !== null && td.innerText.trim() !== "" && lines(td) > 1)
          .map((td) => td.innerText),
      );
      const headers = [...document.querySelectorAll("th")].filter((th) => th.offsetParent !== null && lines(th) > 1);
      const scroller = rows[0].closest("table").parentElement;
      return { wrapped, headers: headers.length, overflow: scroller.scrollWidth - scroller.clientWidth };
    });
    assert.deepEqual(layout.wrapped, [], `wrapped cells at ${width}x${height}`);
    assert.equal(layout.headers, 0, `wrapped headings at ${width}x${height}`);
    assert.ok(layout.overflow <= 0, `the table is ${layout.overflow}px wider than its card at ${width}x${height}`);
  }
  await walletRow(page, "Long-term savings").getByText("20999999.99999999 BTC").waitFor();
}, { skip });

// The fiat value follows the bitcoin amounts' grouping whatever the locale the page runs in: not German
// points, nor Indian groups of two (the real window's run checks a process started under LANG=C.UTF-8).
for (const locale of ["de-DE", "en-IN"]) {
  journey(`fiat values are grouped like bitcoin amounts in the ${locale} locale`, async ({ page, host, open, problems }) => {
    await unlocked(host);
    await host.invoke("add_wallet", manual("Jar", "exchange", 348_984_900));
    await host.invoke("set_preference", { key: "fiat_price_per_btc", value: "1000000" });
    await open("/portfolio");
    await page.getByTestId("total-holdings").filter({ hasText: "3.48984900 BTC" }).waitFor();
    await page.getByText("$3,489,849", { exact: true }).waitFor();
    await open("/");
    await page.getByTestId("net-holdings").waitFor();
    await page.getByText("$3,489,849", { exact: true }).waitFor();
    assert.deepEqual(await problems(), []);
  }, { skip, locale });
}
