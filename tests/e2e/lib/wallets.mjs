// What the wallet journeys share: the keys they type, a manual wallet for add_wallet, and the add-wallet
// dialog's steps.
export const ZPUB =
  "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";
export const XPUB_OF_ZPUB =
  "xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V";
export const KEY_A =
  "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8";
export const KEY_B =
  "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB";
export const ADDRESS = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
export const SEED = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

export const manual = (name, custody = "exchange", sats = 100_000_000) => ({
  input: { name, custody_type: custody, risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: sats },
});

// Opens the add-wallet dialog from Portfolio (its empty state or its header) and names the wallet.
export async function openAddWallet(page, name) {
  await page.getByRole("button", { name: "Add wallet" }).first().click();
  const dialog = page.getByRole("dialog", { name: "Add a wallet" });
  await dialog.getByLabel("Name").fill(name);
  return dialog;
}

// Waits for the kind found for the text now in the key field (its line, and what follows it for an unknown
// kind). While a new text's answer is on its way the dialog still shows the last text's kind, marked busy:
// that line answers an earlier text.
export const detected = (dialog, kind) =>
  dialog.getByText(new RegExp(`^Detected: ${kind}(\\. .*)?$`)).and(dialog.locator("p:not([aria-busy])")).waitFor();

export async function chooseCustody(page, dialog, label) {
  await dialog.getByRole("combobox", { name: "Custody type" }).click();
  await page.getByRole("option", { name: label, exact: true }).click();
}

export async function save(page, dialog) {
  await dialog.getByRole("button", { name: "Add wallet" }).click();
  await page.getByText("Wallet saved", { exact: true }).first().waitFor();
  await dialog.waitFor({ state: "hidden" });
}

export const walletRow = (page, name) => page.getByTestId("wallet-row").filter({ hasText: name });
