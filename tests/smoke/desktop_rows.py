#!/usr/bin/env python3
"""The end of a sync moves nothing under the pointer on Portfolio, in the real window with a real pointer
(xdotool) under a window manager, against the fixture Electrum server on loopback: five wallets of five
custody types, the last with a last-known balance from a letter, each row's Sync clicked in turn, the main
area scrolled to its end as a user reaching the lower rows leaves it. Each click lands on its row and syncs
that wallet; once the sync has ended (its toast, the row synced, every Sync enabled again, the custody type's
new balance in the legend, the letter's note gone with the last) every control of the main area lies where it
lay before the click.
    desktop_rows.py <path to pelto-smoke> <scratch folder> <path to node>"""
import json
import os
import sqlite3
import sys

sys.dont_write_bytecode = True  # importing the other runs leaves no cache in the source tree
from desktop_keys import PASSPHRASE, App, Failure, page_settled, press, run_in_window
from desktop_keys import click as keys_click
from desktop_sync import Fixture

# One wallet of each script type of the fixture's chain, each of its own custody type (as the page names it).
WALLETS = [("pkh", "Drawer", "cold_storage", "Cold storage"), ("sh-wpkh", "Vault", "multisig_vault", "Multisig vault"),
           ("wpkh", "Pocket", "hot_wallet", "Hot wallet"), ("tr", "Miner", "mining", "Mining"),
           ("wsh-multi", "Broker", "exchange", "Exchange")]

HELPERS = """
const row = (name) => [...document.querySelectorAll("[data-testid=wallet-row]")].find((r) => r.textContent.includes(name));
const syncOf = (name) => row(name)?.querySelector("button[title='Sync wallet']");
const off = (b) => !b || b.disabled || b.getAttribute("aria-disabled") === "true";
const toastShown = (title) => [...document.querySelectorAll("li[data-variant]")].some((t) => t.textContent.includes(title));
const legendHolds = (custody) => [...document.querySelectorAll("ul[aria-label='Custody types'] li")]
  .some((li) => li.textContent.includes(custody) && !li.textContent.includes("0.0000 BTC"));
const letterNoted = () => main().textContent.includes("last-known balance from an imported letter");
// Where every control of the main area lies in the window (x, y, width, height), by its name and its place
// among those so named.
const controlBoxes = () => {
  const boxes = {};
  const seen = {};
  for (const el of main().querySelectorAll("button, input, a[href], [role=combobox]")) {
    if (!el.checkVisibility({ visibilityProperty: true })) continue;
    const name = (el.getAttribute("aria-label") || el.textContent || el.tagName).trim();
    seen[name] = (seen[name] ?? 0) + 1;
    const r = el.getBoundingClientRect();
    boxes[`${name} #${seen[name]}`] = [r.x, r.y, r.width, r.height];
  }
  return boxes;
};
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
"""


def same_place(a, b):
    """Whether two boxes lie at one place to the eye: the engine's layout units move a box by a fraction of a
    pixel as the widths of a table's columns are shared out anew, which no pointer can tell."""
    return b is not None and all(abs(x - y) < 0.5 for x, y in zip(a, b))


def shown_box(box):
    return "gone" if box is None else ",".join(f"{v:g}" for v in box)


def set_up_with(fixture):
    def set_up(binary, data, errors):
        """A vault, the five wallets and the fixture server; the last wallet holds a letter's balance of
        nothing (so no custody type holds anything before the first sync)."""
        app = App(binary, data, errors)
        try:
            wallets = [{"name": name, "custody_type": custody, "descriptor": fixture.wallets[kind]["descriptor"],
                        "change_descriptor": fixture.wallets[kind]["change_descriptor"]}
                       for kind, name, custody, _ in WALLETS]
            last = app.js(f"""
const invoke = window.__PELTO__.invoke;
await invoke("vault_init", {{ passphrase: "{PASSPHRASE}", remember: false }});
let id = null;
for (const w of {json.dumps(wallets)}) {{
  id = (await invoke("add_wallet", {{ input: {{ ...w, risk_level: "low", source_type: "descriptor", network: "regtest" }} }})).id;
}}
await invoke("add_node_config", {{ input: {{ kind: "electrum", label: "Fixture", host: "127.0.0.1",
  port: {fixture.port}, use_tls: false, use_tor: false }} }});
return id;""")
        finally:
            app.end()
        with sqlite3.connect(os.path.join(data, "com.pelto.app", "pelto.db")) as db:
            db.execute("INSERT INTO wallet_snapshots (wallet_id, balance_sats, utxo_count, as_of) VALUES (?, 0, 0, ?)",
                       (last, "2024-12-31"))
    return set_up


def check_rows(app):
    app.js('document.querySelector(`nav[aria-label=Main] a[href="#/portfolio"]`).focus(); return true;')
    press(app, "Return")
    page_settled(app, "Portfolio", "#/portfolio")
    names = json.dumps([name for _, name, _, _ in WALLETS])
    app.wait(f"(() => {{ {HELPERS} return {names}.every((n) => row(n)?.textContent.includes('never')) && letterNoted(); }})()",
             "the five wallets, never synced, and the letter's note")
    size = app.js("return `${innerWidth}x${innerHeight}`;")
    for i, (_, name, _, shown) in enumerate(WALLETS):
        # Scrolled to the end, the row's Sync brought into view when the end leaves it out.
        before = app.js(f"""{HELPERS}
main().scrollTop = main().scrollHeight;
const r = syncOf({json.dumps(name)}).getBoundingClientRect();
const view = main().getBoundingClientRect();
if (r.top < view.top || r.bottom > view.bottom) syncOf({json.dumps(name)}).scrollIntoView({{ block: "center" }});
await frames();
return controlBoxes();""")
        if not keys_click(app, f"syncOf({json.dumps(name)})", HELPERS):
            raise Failure(f"the click on {name}'s Sync landed elsewhere ({size})")
        ended = (f"toastShown('Synced {name}') && !row('{name}').textContent.includes('never') && "
                 f"{names}.every((n) => !off(syncOf(n))) && !main().querySelector('.animate-spin') && "
                 f"legendHolds('{shown}')" + (" && !letterNoted()" if i == len(WALLETS) - 1 else ""))
        app.wait(f"(() => {{ {HELPERS} return {ended}; }})()", f"the end of {name}'s sync ({size})")
        after = app.js(f"{HELPERS} await frames(); return controlBoxes();")
        moved = [f"{k}: {shown_box(box)} -> {shown_box(after.get(k))}" for k, box in before.items()
                 if not same_place(box, after.get(k))]
        if moved:
            raise Failure(f"the end of {name}'s sync ({i + 1} of {len(WALLETS)}) at {size} moved {moved}")
    print(f"desktop rows: five wallets synced by clicks on their rows at {size}, each landing on its row; "
          "no sync's end moved a control of the main area")


def main():
    binary, work, node = sys.argv[1], sys.argv[2], sys.argv[3]
    fixture = Fixture(node, os.path.join(work, "certs"), "receive")
    # run_in_window reads the binary and the scratch folder from the command line, and ends the run with the
    # message of a failed check.
    sys.argv = [sys.argv[0], binary, work]
    try:
        run_in_window("desktop rows", set_up_with(fixture), check_rows)
    finally:
        fixture.end()


if __name__ == "__main__":
    main()
