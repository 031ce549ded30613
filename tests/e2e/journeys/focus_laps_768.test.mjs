// Tab and Shift+Tab go round every dialog at 1024x768, every stop ringed (lib/dialog_walks.mjs).
// Wallets sync from the "spendcheck" chain of tests/fixtures on 127.0.0.1.
import { shellMissing } from "../lib/app.mjs";
import { dialogLapsJourney } from "../lib/dialog_walks.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { SIZES } from "../lib/focus_journeys.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("spendcheck", { skip });
dialogLapsJourney(SIZES[0], fixture, skip);
