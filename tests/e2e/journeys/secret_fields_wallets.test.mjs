// A wallet's name and a cosigner's label, in the add-wallet dialog, warn about a pasted secret before anything
// is sent, with the button disabled, and forget it once the dialog closes; ordinary text passes. Twelve
// ordinary words pass in a name, which the back end screens as the user's own words, and are warned about as
// a phrase in a label beside keys.
import { journey, shellMissing } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { KEY, NOTE, dialog, walkFields } from "../lib/secret_fields.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

const ZPUB =
  "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";
const KEY_A =
  "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8";
const KEY_B =
  "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB";

const addWallet = async (page) => page.getByRole("button", { name: "Add wallet" }).first().click();
async function keyEntry(page, scope) {
  await scope.getByLabel("Name", { exact: true }).fill("Vault");
  await scope.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill(ZPUB);
  await scope.getByText("Detected: zpub").waitFor();
}
async function multisig(page, scope) {
  await scope.getByLabel("Name", { exact: true }).fill("Vault");
  await scope.getByRole("combobox", { name: "Custody type" }).click();
  await page.getByRole("option", { name: "Multisig vault", exact: true }).click();
  for (const [n, key, print] of [[1, KEY_A, "aaaaaaaa"], [2, KEY_B, "bbbbbbbb"]]) {
    await scope.getByLabel(`Cosigner ${n} xpub`).fill(key);
    await scope.getByLabel(`Cosigner ${n} fingerprint`).fill(print);
    await scope.getByLabel(`Cosigner ${n} derivation path`).fill("48'/0'/0'/2'");
  }
}
const wallet = { route: "/portfolio", show: addWallet, scope: dialog("Add a wallet"), button: "Add wallet" };

// Where each field is: the page, how it is shown (and made ready to save but for the field), the field, the
// button it keeps disabled, the secret pasted into it, and the back end's screen of it.
const FIELDS = [
  ["Add a wallet's name, with a key", { ...wallet, ready: keyEntry, field: "Name", secret: "seed", screen: NOTE }],
  ["a multisig vault's name", { ...wallet, ready: multisig, field: "Name", secret: "xprv", screen: NOTE }],
  ["a cosigner's label", { ...wallet, ready: multisig, field: "Cosigner 1 label", secret: "wif", screen: KEY }],
];

journey("a secret pasted into a wallet's name or label is warned about with its button disabled, never sent, and forgotten; ordinary text passes", (j) =>
  walkFields(j, fixture, FIELDS), { skip, timeout: 300000 });
