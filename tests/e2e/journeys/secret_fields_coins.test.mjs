// A coin's basis note warns about a pasted secret before anything is sent, with the button disabled, and
// forgets it once the dialog closes; ordinary text passes, and so do twelve ordinary words, which the back end
// screens as the user's own words.
import { journey, shellMissing } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { NOTE, dialog, walkFields } from "../lib/secret_fields.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

// Where each field is: the page, how it is shown (and made ready to save but for the field), the field, the
// button it keeps disabled, the secret pasted into it, and the back end's screen of it.
const FIELDS = [
  ["a coin's basis note", {
    route: "/utxos",
    show: (page) => page.getByTestId("coin-row").first().getByRole("button", { name: "Basis" }).click(),
    scope: dialog("Cost basis"),
    field: "Note (optional)",
    button: "Save",
    secret: "seed",
    screen: NOTE,
  }],
];

journey("a secret pasted into a coin's basis note is warned about with its button disabled, never sent, and forgotten; ordinary text passes", (j) =>
  walkFields(j, fixture, FIELDS), { skip, timeout: 300000 });
