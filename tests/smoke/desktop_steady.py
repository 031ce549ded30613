#!/usr/bin/env python3
"""What the user's own action changes moves nothing else under the pointer, in the real window with a real
pointer and real keys (xdotool) under a window manager, against the fixture Electrum server on loopback.
Portfolio: five wallets of five custody types, the last with a last-known balance from a letter, each row's
Sync clicked in turn, the main area scrolled to its end as a user reaching the lower rows leaves it. Each
click lands on its row and syncs that wallet; once the sync has ended (its toast, the row synced, every Sync
enabled again, the custody type's new balance in the legend, the letter's note gone with the last) every
control of the main area lies where it lay before the click. Spend, with a cost basis recorded: each
strategy clicked in turn, its hint shown, moves no control. Receive's Alerts: an amount typed and saved,
then removed, moves no control but the row's own Remove.
    desktop_steady.py <path to pelto-smoke> <scratch folder> <path to node>"""
import json
import os
import sqlite3
import subprocess
import sys

sys.dont_write_bytecode = True  # importing the other runs leaves no cache in the source tree
from desktop_keys import PASSPHRASE, App, Failure, unlock_by_keyboard
from desktop_keys import click as keys_click
from desktop_pointer import go_to
from desktop_sync import Fixture

# One wallet of each script type of the fixture's chain, each of its own custody type (as the page names it).
WALLETS = [("pkh", "Drawer", "cold_storage", "Cold storage"), ("sh-wpkh", "Vault", "multisig_vault", "Multisig vault"),
           ("wpkh", "Pocket", "hot_wallet", "Hot wallet"), ("tr", "Miner", "mining", "Mining"),
           ("wsh-multi", "Broker", "exchange", "Exchange")]

HELPERS = """
const row = (name) => [...document.querySelectorAll("[data-testid=wallet-row]")].find((r) => r.textContent.includes(name));
const syncOf = (name) => [...(row(name)?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim() === "Sync");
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
const buttonNamed = (name) => [...main().querySelectorAll("button")].find((b) => b.textContent.trim() === name);
const alertRow = (name) => main().querySelector(`input[aria-label="Alert amount for ${name}"]`)?.closest("li");
const alertButton = (name, label) => [...(alertRow(name)?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim() === label);
"""


def same_place(a, b):
    """Whether two boxes lie at one place to the eye: the engine's layout units move a box by a fraction of a
    pixel as the widths of a table's columns are shared out anew, which no pointer can tell."""
    return b is not None and all(abs(x - y) < 0.5 for x, y in zip(a, b))


def shown_box(box):
    return "gone" if box is None else ",".join(f"{v:g}" for v in box)


def set_up(binary, data, errors, fixture):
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


def boxes(app):
    """The controls' boxes once two frames have been drawn."""
    return app.js(f"{HELPERS} await frames(); return controlBoxes();")


def check_still(before, after, what, but=()):
    """Fails naming every control of `before` that `after` has elsewhere, those named in `but` aside."""
    moved = [f"{k}: {shown_box(box)} -> {shown_box(after.get(k))}" for k, box in before.items()
             if k.rsplit(" #", 1)[0] not in but and not same_place(box, after.get(k))]
    if moved:
        raise Failure(f"{what} moved {moved}")


def click(app, element, what):
    if not keys_click(app, element, HELPERS):
        raise Failure(f"the click on {what} landed elsewhere")


def check_rows(app):
    go_to(app, "#/portfolio", "Portfolio")
    names = json.dumps([name for _, name, _, _ in WALLETS])
    app.wait(f"(() => {{ {HELPERS} return {names}.every((n) => row(n)?.textContent.includes('never')) && letterNoted(); }})()",
             "the five wallets, never synced, and the letter's note")
    size = app.js("return `${innerWidth}x${innerHeight}`;")
    for i, (_, name, _, shown) in enumerate(WALLETS):
        # Scrolled to the end, the row's Sync brought into view when the end leaves it out.
        app.js(f"""{HELPERS}
main().scrollTop = main().scrollHeight;
const r = syncOf({json.dumps(name)}).getBoundingClientRect();
const view = main().getBoundingClientRect();
if (r.top < view.top || r.bottom > view.bottom) syncOf({json.dumps(name)}).scrollIntoView({{ block: "center" }});
return true;""")
        before = boxes(app)
        click(app, f"syncOf({json.dumps(name)})", f"{name}'s Sync ({size})")
        ended = (f"toastShown('Synced {name}') && !row('{name}').textContent.includes('never') && "
                 f"{names}.every((n) => !off(syncOf(n))) && !main().querySelector('.animate-spin') && "
                 f"legendHolds('{shown}')" + (" && !letterNoted()" if i == len(WALLETS) - 1 else ""))
        app.wait(f"(() => {{ {HELPERS} return {ended}; }})()", f"the end of {name}'s sync ({size})")
        check_still(before, boxes(app), f"the end of {name}'s sync ({i + 1} of {len(WALLETS)}) at {size}")


# Each strategy and the start of its hint, longest and shortest in turn, back to where it began.
HINTS = {"Highest privacy": "One script type per tx", "Lowest tax impact": "HIFO: spends the coins",
         "Lowest fees": "Fewest inputs / vbytes", "Least fragmentation": "Cleans up dust"}
STRATEGIES = ["Lowest tax impact", "Least fragmentation", "Lowest tax impact", "Lowest fees", "Highest privacy"]


def check_strategies(app):
    go_to(app, "#/spend", "Spend")
    hint = f"main().textContent.includes({json.dumps(HINTS['Highest privacy'])})"
    app.wait(f"(() => {{ {HELPERS} return !!buttonNamed('Lowest tax impact') && {hint}; }})()",
             "Spend with the tax strategy available")
    app.js(f"{HELPERS} buttonNamed('Generate plan').scrollIntoView({{ block: 'center' }}); return true;")
    before = boxes(app)
    for label in STRATEGIES:
        click(app, f"buttonNamed({json.dumps(label)})", f"the strategy {label}")
        shown = f"buttonNamed({json.dumps(label)}).getAttribute('aria-pressed') === 'true'"
        hint = (f"[...main().querySelectorAll('p')].some((p) => p.checkVisibility({{ visibilityProperty: true }}) "
                f"&& p.textContent.startsWith({json.dumps(HINTS[label])}))")
        app.wait(f"(() => {{ {HELPERS} return {shown} && {hint}; }})()", f"{label} chosen, with its hint")
        check_still(before, boxes(app), f"choosing {label}")


def check_alert(app):
    go_to(app, "#/receive", "Receive")
    app.wait("!!document.querySelector('[role=tab]')", "Receive's tabs")
    click(app, "[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.trim() === 'Alerts')", "the Alerts tab")
    app.wait(f"(() => {{ {HELPERS} return !!alertRow('Vault') && alertRow('Vault').textContent.includes('Holds 0.'); }})()",
             "the balance alerts' rows")
    app.js(f"{HELPERS} alertRow('Vault').scrollIntoView({{ block: 'center' }}); return true;")
    click(app, "alertRow('Vault').querySelector('input')", "Vault's alert amount")
    subprocess.run(["xdotool", "type", "--delay", "20", "123456789"], check=True)
    app.wait("document.activeElement?.value === '123456789'", "the amount typed")
    before = boxes(app)
    click(app, "alertButton('Vault', 'Save')", "Vault's Save")
    app.wait(f"(() => {{ {HELPERS} return toastShown('Alert set for Vault') && alertRow('Vault').textContent.includes('alert at') "
             "&& !!alertButton('Vault', 'Remove'); })()", "the alert saved")
    check_still(before, boxes(app), "saving Vault's alert", but=["Remove"])
    click(app, "alertButton('Vault', 'Remove')", "Vault's Remove")
    app.wait(f"(() => {{ {HELPERS} return toastShown('Alert removed for Vault') && !alertButton('Vault', 'Remove'); }})()",
             "the alert removed")
    check_still(before, boxes(app), "removing Vault's alert", but=["Remove"])


def check_rows_then_record_basis(app):
    """The rows on Portfolio, then a cost basis for one coin, which makes every strategy one to choose. The
    page read the coins' basis as it showed Portfolio: the next window reads it anew. Answers the page's size."""
    check_rows(app)
    app.js("""const invoke = window.__PELTO__.invoke;
const [coin] = await invoke("list_utxos", {});
await invoke("set_utxo_basis", { id: coin.id, costFiat: 200, acquiredAt: "2021-03-01" });
return true;""")
    return app.js("return `${innerWidth}x${innerHeight}`;")


def in_window(binary, data, errors, check):
    """Runs `check(app)` in a window unlocked by the keyboard; answers what it answers."""
    app = App(binary, data, errors)
    try:
        unlock_by_keyboard(app)
        return check(app)
    finally:
        app.end()


def main():
    binary, work, node = sys.argv[1], sys.argv[2], sys.argv[3]
    data = os.path.join(work, "data")
    fixture = Fixture(node, os.path.join(work, "certs"), "receive")
    try:
        with open(os.path.join(work, "err"), "w") as errors:
            set_up(binary, data, errors, fixture)
            size = in_window(binary, data, errors, check_rows_then_record_basis)
            in_window(binary, data, errors, lambda app: (check_strategies(app), check_alert(app)))
    except (Failure, subprocess.CalledProcessError) as e:
        sys.exit(f"desktop steady: {e}")
    finally:
        fixture.end()
    print(f"desktop steady: at {size}, five wallets synced by clicks on their rows, each landing on its row, no "
          "sync's end moving a control; each spending strategy and a balance alert saved and removed moved none")


if __name__ == "__main__":
    main()
