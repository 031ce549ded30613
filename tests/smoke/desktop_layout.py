#!/usr/bin/env python3
"""What the window lays out, in the real window under a window manager, on a desktop whose keyring service has
no keyring, driven by real key presses and the clipboard (xdotool, xclip):
- set up by keys with "Remember on this computer" ticked, the vault is created and opened all the same, and a
  toast says why the passphrase was not remembered;
- in Settings, turning the keyring helper on fails, with a wrong passphrase and with the right one: each time
  the switch shows off again, its passphrase field goes with what was typed, and the switch has the focus;
- with long names, a balance of 18,000.5 BTC, a balance alert and a sync long ago, every page shows its texts
  whole and nothing scrolls sideways, with amounts in bitcoin and in sats (unreadable,
  tests/e2e/lib/readable.mjs);
- a seed phrase pasted by Ctrl+V into Add a wallet's name and key field, a new node connection's label, the
  family letter and an address list's name in its settings is warned about, and no control moves as the
  warning comes or goes (controlPlaces, tests/e2e/lib/room.mjs). How far each moved is printed.
    desktop_layout.py <path to pelto-smoke> <scratch folder>"""
import base64
import itertools
import json
import os
import queue
import sqlite3
import subprocess
import sys
import time

from desktop_fields import copy
from desktop_keys import (BOUND_S, PASSPHRASE, PRELUDE, Failure, bare_keyring, click, opened_without_remembering, page_settled, press,
                          run_in_window, step_focus, to_unlock_screen)

LIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "lib")
HELPERS = "".join(open(os.path.join(LIB, name)).read().replace("export function", "function")
                  for name in ["readable.mjs", "room.mjs"]) + """
const buttonNamed = (name, root = document) => [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
const dialog = () => document.querySelector("[role=dialog]");
const warned = () => [...document.querySelectorAll("[role=alert]")].some((a) => a.textContent.startsWith("This looks like a seed phrase"));
const toastSays = (text) => [...document.querySelectorAll("li[data-variant]")].some((t) => t.innerText.includes(text));
Object.assign(window, { unreadable, controlPlaces, buttonNamed, dialog, warned, toastSays });
return true;
"""

SEED = "legal winner thank year wave sausage worth useful legal winner thank yellow"
LONG_NAME = "Retirement savings with the family office, second key in the bank's deposit box"
LIST_NAME = "Copied from the phone wallet my sister set up for me in 2021"
ADDRESS = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"
PAGES = ["#/", "#/portfolio", "#/health", "#/security", "#/privacy", "#/inheritance", "#/receive?tab=wallet",
         "#/receive?tab=saved", "#/receive?tab=alerts", "#/utxos", "#/spend", "#/asset-map", "#/node", "#/settings"]


def set_up(binary, data, errors):
    """Nothing: the run starts at the set-up screen."""


def set_up_remembering(app):
    """The set-up screen by keys: the passphrase twice, Tab to "Remember on this computer", Space ticks it and
    Enter there creates the vault: Today's heading has the focus and a toast says why the passphrase was not
    remembered."""
    to_unlock_screen(app)
    for field in ["#setup-passphrase", "#setup-confirm"]:
        if field != "#setup-passphrase":
            step_focus(app, "Tab", field)
        subprocess.run(["xdotool", "type", "--delay", "20", PASSPHRASE], check=True)
        app.wait(f'document.activeElement.value === "{PASSPHRASE}"', f"the passphrase typed into {field}")
    step_focus(app, "Tab", "#setup-remember")
    press(app, "space")
    app.wait('document.activeElement.getAttribute("aria-checked") === "true"', "Space ticking Remember")
    press(app, "Return")
    opened_without_remembering(app)


def go_to(app, hash_):
    """Opens the page at `hash_`: its sidebar item marked current, its heading drawn, nothing left loading."""
    app.js(f"location.hash = {json.dumps(hash_)}; return true;")
    item = hash_.split("?")[0]
    app.wait(f'document.querySelector(`nav[aria-label=Main] a[aria-current=page]`)?.getAttribute("href") === {json.dumps(item)}'
             ' && !!document.querySelector("main h1") && !document.querySelector("main .animate-pulse")', f"the page {hash_}")
    page_settled(app, "", hash_)


def check_helper_switch(app):
    """Settings' keyring helper, turned on with a wrong passphrase and then the right one, fails both times: the
    switch shows off, its passphrase field has gone, and the switch has the focus."""
    go_to(app, "#/settings")
    switch = 'document.getElementById("keychain-helper")'
    app.wait(f"!!{switch}", "the keyring helper's switch")
    for passphrase, why in [("not the passphrase", "that isn't the vault passphrase"), (PASSPHRASE, "there is no default keyring")]:
        if not click(app, switch, into_view=True):
            raise Failure("the click on the keyring helper's switch landed elsewhere")
        app.wait('document.querySelector("[aria-label=\'Vault passphrase\']")?.value === ""', "the passphrase field, empty")
        app.js('document.querySelector("[aria-label=\'Vault passphrase\']").focus(); return true;')
        subprocess.run(["xdotool", "type", "--delay", "20", passphrase], check=True)
        app.wait(f"document.activeElement.value === {json.dumps(passphrase)}", "the passphrase typed")
        app.js('buttonNamed("Turn on").focus(); return true;')
        press(app, "Return")
        app.wait(f'toastSays({json.dumps(why)}) && !document.querySelector("[aria-label=\'Vault passphrase\']")',
                 f'the helper refused with "{why}" and the passphrase field gone')
        state = app.js(f"return [{switch}.getAttribute('aria-checked'), document.activeElement === {switch}];")
        if state != ["false", True]:
            raise Failure(f'after "{why}" the switch should show off and have the focus: {state}')


def add_long_values(app):
    app.js(f"""const P = window.__PELTO__;
const add = (name, custody, more) => P.invoke("add_wallet", {{ input: {{ name, custody_type: custody, risk_level: "low",
  network: "bitcoin", ...more }} }});
await add({json.dumps(LONG_NAME)}, "retirement", {{ source_type: "manual", manual_balance_sats: 1800050000000, risk_level: "medium" }});
await add("Pension", "retirement", {{ source_type: "manual", manual_balance_sats: 150000000 }});
const held = await add("Savings kept on the hardware wallet in the home safe", "cold_storage",
  {{ source_type: "address", descriptor: {json.dumps(ADDRESS)} }});
await P.invoke("set_balance_alert", {{ walletId: held.id, thresholdSats: 1800050000000 }});
await P.invoke("create_address_list", {{ name: {json.dumps(LIST_NAME)} }});
return true;""")
    # Synced long ago, so the wallets table shows the date, the longest form of "Last synced".
    with sqlite3.connect(os.path.join(sys.argv[2], "data", "com.pelto.app", "pelto.db")) as db:
        db.execute("UPDATE wallets SET last_synced_at = '2024-11-17T10:00:00Z' WHERE source_type <> 'manual'")
    reload(app)


def reload(app):
    """Loads the page again (it read the wallets and lists before they were added behind its back), with the
    helpers. A script running as the old page goes may be cut off with an error or never answer at all, so the
    new page is looked for by short looks, each with its own mark, until one answers with its mark; what the old
    page answers late is passed over."""
    app.js("window.__leaving = true; setTimeout(() => location.reload(), 50); return true;")
    end = time.monotonic() + BOUND_S
    for look in itertools.count():
        if time.monotonic() > end:
            raise Failure("the page did not load again")
        mark = f"loaded again {look}"
        body = f'return !window.__leaving && !!document.querySelector("main h1") ? {json.dumps(mark)} : null;'
        app.proc.stdin.write(base64.b64encode((PRELUDE + body).encode()).decode() + "\n")
        app.proc.stdin.flush()
        answers = {f"EVAL {json.dumps(mark)}", "EVAL null"}
        try:
            # An earlier look's mark, come late, is passed over; an error or "not yet" means look again.
            while (line := app.lines.get(timeout=10)) is not None and line.strip() not in answers \
                    and not line.startswith("EVAL-ERROR "):
                pass
        except queue.Empty:
            continue  # this look was lost with the old page
        if line is None:
            raise Failure(f"the application ended (status {app.proc.wait()})")
        if line.strip() == f"EVAL {json.dumps(mark)}":
            break
        time.sleep(0.1)
    app.js(HELPERS)


def check_pages_readable(app):
    """Every page read whole, with amounts in bitcoin and then in sats (their longest form); answers the
    wallets table's width and the width of its box on Portfolio, in each unit."""
    found = []
    widths = []
    for unit in ["btc", "sats"]:
        if unit != "btc":
            app.js(f'await window.__PELTO__.invoke("set_preference", {{ key: "display_unit", value: "{unit}" }}); return true;')
            reload(app)
        for page in PAGES:
            go_to(app, page)
            found += [f"{page} in {unit}: {p}" for p in app.js("return unreadable();")]
            if page == "#/portfolio":
                # The least width the table can take, beside the width its box gives it.
                widths.append(app.js('const t = document.querySelector("main table"); t.style.width = "min-content"; '
                                     'const least = t.scrollWidth; t.style.width = ""; '
                                     'return `needs ${least} px of ${t.parentElement.clientWidth} in ' + unit + '`;'))
    if found:
        raise Failure("texts cut short or boxes scrolling sideways:\n  " + "\n  ".join(found))
    return ", ".join(widths)


def moved(before, after):
    """The most pixels any control moved between two looks of controlPlaces, or the changed lists."""
    if [b.split(": ")[0] for b in before] != [a.split(": ")[0] for a in after]:
        raise Failure(f"the controls themselves changed:\n  {before}\n  {after}")
    at = lambda entry: [int(v) for v in entry.rsplit(": ", 1)[1].split(",")]
    return max((max(abs(p - q) for p, q in zip(at(b), at(a))) for b, a in zip(before, after)), default=0)


def paste_over(app, field, text):
    """Ctrl+A and Ctrl+V in `field` (a page expression) with `text` on the clipboard."""
    app.js(f"{field}.focus(); return true;")
    app.wait(f"document.activeElement === {field}", "the field taking the focus")
    copy(text)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+v"], check=True)
    app.wait(f"{field}.value === {json.dumps(text)}", f"{text[:20]!r}… pasted")


def warning_moves(app, root, field, ordinary, what):
    """Pastes SEED over `ordinary` in `field`, then `ordinary` back: answers how far the controls of `root` moved
    as the warning came and as it went."""
    paste_over(app, field, ordinary)
    app.wait(f"!warned() && !!{root}", f"{what} holding ordinary text")
    settled = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
    before = app.js(f"{settled} return controlPlaces({root});")
    paste_over(app, field, SEED)
    app.wait("warned()", f"the seed phrase warned about in {what}")
    came = moved(before, app.js(f"{settled} return controlPlaces({root});"))
    paste_over(app, field, ordinary)
    app.wait("!warned()", f"the warning gone from {what}")
    went = moved(before, app.js(f"{settled} return controlPlaces({root});"))
    return came, went


def check_warnings(app):
    figures = {}
    go_to(app, "#/portfolio")
    app.js('buttonNamed("Add wallet", document.querySelector("main")).click(); return true;')
    app.wait('!!document.getElementById("wallet-source")', "Add a wallet opening")
    figures["Add a wallet's name"] = warning_moves(app, "dialog()", 'document.getElementById("wallet-name")', "Jar", "the name")
    figures["Add a wallet's key field"] = warning_moves(app, "dialog()", 'document.getElementById("wallet-source")', ADDRESS,
                                                        "the key field")
    press(app, "Escape")
    app.wait("!dialog()", "Add a wallet closing")

    go_to(app, "#/node")
    app.js('buttonNamed("Add connection", document.querySelector("main")).click(); return true;')
    app.wait('!!document.getElementById("node-label")', "the node dialog opening")
    figures["the node dialog's label"] = warning_moves(app, "dialog()", 'document.getElementById("node-label")', "My node",
                                                       "the node's label")
    press(app, "Escape")
    app.wait("!dialog()", "the node dialog closing")

    go_to(app, "#/inheritance")
    letter = 'document.querySelector("textarea[aria-label=Letter]")'
    app.js(f"{letter}.scrollIntoView({{ block: 'center' }}); return true;")
    figures["the letter"] = warning_moves(app, 'document.querySelector("main")', letter, "The keys are in the safe.", "the letter")

    go_to(app, "#/receive?tab=saved")
    app.js('buttonNamed("Settings", document.querySelector("main")).click(); return true;')
    name = 'document.querySelector("main input[id^=name-]")'
    app.wait(f"!!{name}", "the list's settings opening")
    figures["an address list's name"] = warning_moves(app, 'document.querySelector("main")', name, "Cake", "the list's name")

    line = "; ".join(f"{what} {came} px as it came, {went} px as it went" for what, (came, went) in figures.items())
    if any(came or went for came, went in figures.values()):
        raise Failure(f"controls moved as a secret's warning came or went: {line}")
    return line


def check_layout(app):
    add_long_values(app)
    check_helper_switch(app)
    widths = check_pages_readable(app)
    moves = check_warnings(app)
    print(f"set up with Remember ticked where nothing can be remembered, and the helper's switch off after each refusal; "
          f"{len(PAGES)} pages read whole in each unit (Portfolio's wallets table {widths}); "
          f"controls under a seed phrase's warning: {moves}")


if __name__ == "__main__":
    run_in_window("desktop layout", set_up, check_layout, set_up_remembering, bare_keyring)
