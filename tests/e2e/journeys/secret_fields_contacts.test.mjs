// A recovery contact's name, relationship and method warn about a pasted secret before anything is sent, with
// the button disabled, and forget it once the dialog closes; ordinary text passes, and twelve ordinary words
// are warned about as a phrase, as the back end screens a field beside keys.
import { journey, shellMissing } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { KEY, dialog, walkFields } from "../lib/secret_fields.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

const contact = {
  route: "/inheritance",
  show: (page) => page.getByRole("button", { name: "Add", exact: true }).click(),
  scope: dialog("Add recovery contact"),
  button: "Add contact",
};
const nameContact = (page, scope) => scope.getByLabel("Name", { exact: true }).fill("Ann");

// Where each field is: the page, how it is shown (and made ready to save but for the field), the field, the
// button it keeps disabled, the secret pasted into it, and the back end's screen of it.
const FIELDS = [
  ["a recovery contact's name", { ...contact, field: "Name", secret: "xprv", screen: KEY }],
  ["a recovery contact's relationship", { ...contact, ready: nameContact, field: "Relationship", secret: "seed", screen: KEY }],
  ["a recovery contact's method", { ...contact, ready: nameContact, field: "Contact method", secret: "wif", screen: KEY }],
];

journey("a secret pasted into a recovery contact is warned about with its button disabled, never sent, and forgotten; ordinary text passes", (j) =>
  walkFields(j, fixture, FIELDS), { skip, timeout: 300000 });
