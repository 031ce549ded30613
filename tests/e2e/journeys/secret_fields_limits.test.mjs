// No field with a limit cuts what it is given: a text over it, typed or pasted, stays whole, is said to be too
// long in place with its button disabled, and a long phrase is warned about whole.
import { assert, journey, shellMissing, until } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { listSettings, paste, receive, savedTab, setUp } from "../lib/secret_fields.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

// Twenty-four words of eight letters: cut where a label (100 characters) or a list's name (60) ends, no phrase
// is left (eleven words and a letter, six words and a part), so a field that cut what it is given would take
// the cut part without a word.
const LONG_WORDS =
  "struggle mushroom mosquito cupboard kangaroo surprise daughter broccoli remember question distance purchase " +
  "electric marriage tomorrow midnight business increase surround original material envelope scissors document";
const LONG_TEXT =
  "Invoice 2041 for the garden work at the summer house, paid in two parts: the first in May, the rest in June";
// Each field with a limit, its button, the element right below its line, and the line that says a text is over.
const LIMITED = [
  ["a receive label", {
    show: receive.show,
    field: "Label (optional)",
    button: "New address",
    below: (page) => page.getByLabel("Amount in sats (optional)"),
    tooLong: "Keep the label under 100 characters.",
  }],
  ["a new address list's name", {
    show: savedTab,
    field: "New list",
    button: "Create",
    below: (page) => page.locator("div[aria-label='Cake']"),
    tooLong: "Give the list a name of 1 to 60 characters.",
  }],
  ["an address list's name, in its settings", {
    show: async (page) => {
      await savedTab(page);
      await listSettings(page);
    },
    field: "Name",
    button: "Save",
    below: (page) => page.getByRole("button", { name: "Delete list" }),
    tooLong: "Give the list a name of 1 to 60 characters.",
  }],
];

journey("no field cuts what it is given: a text over its limit, typed or pasted, stays whole, is said to be too long in place and its button disabled; a long phrase is warned about whole", async ({ page, host, context, open, problems }) => {
  const { sent } = await setUp(page, host, context, fixture, ["mosquito", "garden work"]);
  const top = (locator) => locator.evaluate((el) => el.getBoundingClientRect().top);
  for (const [what, f] of LIMITED) {
    await open("/receive");
    await f.show(page);
    const scope = page.locator("main");
    const field = scope.getByLabel(f.field, { exact: true });
    const button = scope.getByRole("button", { name: f.button, exact: true });
    const line = scope.getByRole("alert").filter({ hasText: f.tooLong });
    await field.fill("Cake");
    await until(() => button.isEnabled(), `${f.button} enabled for a short text in ${what}`);
    const below = await top(f.below(page));

    // Typed key by key, by Ctrl+V, the text is kept whole; its line comes in the room kept for it.
    for (const [how, text, warning] of [
      ["typed", LONG_TEXT, line],
      ["typed", LONG_WORDS, scope.getByRole("alert").filter({ hasText: "This looks like a seed phrase" })],
      ["pasted", LONG_TEXT, line],
      ["pasted", LONG_WORDS, scope.getByRole("alert").filter({ hasText: "This looks like a seed phrase" })],
    ]) {
      if (how === "pasted") await paste(page, field, text);
      else {
        await field.focus();
        await page.keyboard.press("Control+A");
        await page.keyboard.type(text);
      }
      await warning.waitFor();
      assert.equal(await field.inputValue(), text, `${what}, ${how}`);
      assert.equal(await button.isDisabled(), true, `${f.button} with a long text ${how} in ${what}`);
      if (text === LONG_TEXT) assert.equal(await top(f.below(page)), below, `what lies below ${what} as it is said too long`);
    }
    await field.fill("");
    await line.waitFor({ state: "detached" });
  }
  assert.deepEqual(sent, []);
  assert.deepEqual((await host.invoke("list_address_lists")).map((l) => l.name), ["Cake"]);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 300000 });
