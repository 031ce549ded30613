// The add-wallet dialog's key field lies still while keys are typed into it.
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";
import { placesMoved, recordPlaces } from "../lib/room.mjs";
import { detected, KEY_A, KEY_B, openAddWallet } from "../lib/wallets.mjs";

const skip = await shellMissing();
const unlocked = unlockVault;

// The lines that go with a key's kind (the kind found, the key's origin) stay while each key's answer is on
// its way, come as the key is recognised and go as it is deleted, and a long text's field grows to its ten
// lines; the field being typed in lies in the same place in every frame, key by key, in a dialog with room
// to spare below it (1440x900), in one that opens high enough for the key's lines (1024x768, and 1024x743
// as the real window's page at that screen size) and in one that takes the window's height (1024x640). Some
// 2,800 keys, each a round trip to the browser: a loaded machine takes minutes over them.
const twoFrames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
// Ten lines of the key field and more, a little longer than any key the dialog grows for by name.
const LONG_TEXT = `wsh(sortedmulti(2,${[KEY_A, KEY_B, KEY_A, KEY_B].map((k, i) => `[0000000${i}/48'/0'/0'/2']${k}/0/*`).join(",")}))`;
journey("the key field lies still in every frame while a key or a long text is typed into it and deleted (1440x900, 1024x768, 1024x743, 1024x640)", async ({ page, host, open, problems }) => {
  await unlocked(host);
  await open("/portfolio");
  for (const [width, height] of [[1440, 900], [1024, 768], [1024, 743], [1024, 640]]) {
    const at = `${width}x${height}`;
    await page.setViewportSize({ width, height });
    const dialog = await openAddWallet(page, "Typed");
    const origin = dialog.getByLabel("Derivation path");
    const field = dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address");
    await field.focus();
    await page.evaluate(twoFrames);
    await page.evaluate(recordPlaces, "#wallet-source");
    // A key a little over a frame after the last, as a quick typist's.
    await page.keyboard.type(KEY_A, { delay: 20 });
    await detected(dialog, "xpub");
    await origin.waitFor();
    for (let left = 8; left > 0; --left) await page.keyboard.press("Backspace", { delay: 20 });
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    await origin.waitFor({ state: "detached" });
    await page.keyboard.type(LONG_TEXT);
    await dialog.locator("p:not([aria-busy])", { hasText: "Detected: " }).waitFor();
    assert.equal(await field.getAttribute("rows"), "10", `the long text's lines at ${at}`);
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    await dialog.getByText("Detected: ").waitFor({ state: "detached" });
    // The frame after the last change, recorded.
    await page.evaluate(twoFrames);
    assert.deepEqual(await page.evaluate(placesMoved, true), [], `the key field moved at ${at}`);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
  }
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 480000 });
