// The family letter, a wallet's note for an heir and the review reminder's note warn about a pasted secret
// before anything is sent, with the button disabled, and forget it once the page is left; ordinary text
// passes, and so do twelve ordinary words, which the back end screens as the user's own words.
import { journey, shellMissing } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { NOTE, leave, onPage, walkFields } from "../lib/secret_fields.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

const plan = {
  route: "/inheritance",
  show: (page) => page.getByRole("link", { name: "Inheritance", exact: true }).click(),
  scope: onPage,
  close: leave,
};

// Where each field is: the page, how it is shown (and made ready to save but for the field), the field, the
// button it keeps disabled, the secret pasted into it, and the back end's screen of it.
const FIELDS = [
  ["the family letter", { ...plan, field: "Letter", button: "Save instructions", secret: "wif", screen: NOTE }],
  ["a wallet's note for an heir", { ...plan, field: "Note for this wallet (encrypted)", button: "Save note", secret: "seed", screen: NOTE }],
  ["the review reminder's note", { ...plan, field: "Note (encrypted)", button: "Save reminder", secret: "xprv", screen: NOTE }],
];

journey("a secret pasted into the inheritance plan is warned about with its button disabled, never sent, and forgotten; ordinary text passes", (j) =>
  walkFields(j, fixture, FIELDS), { skip, timeout: 300000 });
