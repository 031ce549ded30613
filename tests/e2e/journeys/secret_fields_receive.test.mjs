// A receive label and an address list's name, new or in its settings, warn about a pasted secret before
// anything is sent, with the button disabled, and forget it once the page is left; ordinary text passes, and
// twelve ordinary words are warned about as a phrase, as the back end screens a field beside keys (the page
// fields no journey visits are held in web/src/features/fieldScreens.test.tsx).
import { journey, shellMissing } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { KEY, ORDINARY, leave, listSettings, receive, savedTab, walkFields } from "../lib/secret_fields.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

// Where each field is: the page, how it is shown (and made ready to save but for the field), the field, the
// button it keeps disabled, the secret pasted into it, and the back end's screen of it.
const FIELDS = [
  ["a receive label", { ...receive, field: "Label (optional)", button: "New address", secret: "seed24", screen: KEY }],
  ["a new address list's name", { ...receive, show: savedTab, field: "New list", button: "Create", secret: "seed", screen: KEY }],
  ["an address list's name, in its settings", {
    ...receive,
    show: async (page) => {
      await savedTab(page);
      await listSettings(page);
    },
    field: "Name",
    button: "Save",
    secret: "seed24",
    screen: KEY,
    // A list's name holds 60 characters at most: the longest ordinary text would be refused as too long.
    ordinary: ORDINARY[1],
    // The settings close as they opened, and the page is left.
    close: async (page) => {
      await listSettings(page);
      await leave(page);
    },
  }],
];

journey("a secret pasted into a receive label or an address list's name is warned about with its button disabled, never sent, and forgotten; ordinary text passes", (j) =>
  walkFields(j, fixture, FIELDS), { skip, timeout: 300000 });
