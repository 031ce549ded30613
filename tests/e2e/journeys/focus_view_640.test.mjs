// Every dialog at the smallest window, 1024x640, opens with its focused control in view and keeps its header,
// its buttons and the control Tab or Shift+Tab reaches in view while its body scrolls (lib/dialog_walks.mjs).
// Wallets sync from the "spendcheck" chain of tests/fixtures on 127.0.0.1.
import { shellMissing } from "../lib/app.mjs";
import { dialogsInViewJourney } from "../lib/dialog_walks.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("spendcheck", { skip });
dialogsInViewJourney({ width: 1024, height: 640 }, fixture, skip);
