// Tab and Shift+Tab go round every dialog at the smallest window, 1024x640, every stop ringed
// (lib/dialog_walks.mjs).
// Wallets sync from the "spendcheck" chain of tests/fixtures on 127.0.0.1.
import { shellMissing } from "../lib/app.mjs";
import { dialogLapsJourney } from "../lib/dialog_walks.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("spendcheck", { skip });
dialogLapsJourney({ width: 1024, height: 640 }, fixture, skip);
