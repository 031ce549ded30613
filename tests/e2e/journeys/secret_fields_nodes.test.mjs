// A node connection's label, new or edited, warns about a pasted secret before anything is sent, with the
// button disabled, and forgets it once the dialog closes; ordinary text passes, and so do twelve ordinary
// words, which the back end screens as the user's own words.
import { journey, shellMissing } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { NOTE, ORDINARY, dialog, walkFields } from "../lib/secret_fields.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

// Where each field is: the page, how it is shown (and made ready to save but for the field), the field, the
// button it keeps disabled, the secret pasted into it, and the back end's screen of it.
const FIELDS = [
  ["a new node connection's label", {
    route: "/node",
    show: (page) => page.getByRole("button", { name: "Add connection" }).click(),
    scope: dialog("Add node connection"),
    field: "Label",
    button: "Save",
    secret: "wif",
    screen: NOTE,
    ordinary: ORDINARY[1],
  }],
  ["a node connection's label, edited", {
    route: "/node",
    show: (page) => page.getByRole("button", { name: /^Edit connection / }).first().click(),
    scope: dialog("Edit connection"),
    field: "Label",
    button: "Save",
    secret: "seed",
    screen: NOTE,
    ordinary: ORDINARY[2],
  }],
];

journey("a secret pasted into a node connection's label is warned about with its button disabled, never sent, and forgotten; ordinary text passes", (j) =>
  walkFields(j, fixture, FIELDS), { skip, timeout: 300000 });
