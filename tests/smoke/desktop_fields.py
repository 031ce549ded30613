#!/usr/bin/env python3
"""Fields in the real window, reached by real key presses, clicks, drags and pastes (xdotool, xclip) under a
window manager:
Add wallet, reopened with its key kept, selects that key whole as its field takes the focus by Tab, by
Shift+Tab and by a click, so what is typed replaces it, and keeps what was typed without saving anything,
but for a seed phrase, which it forgets as it closes, leaving none of it in the page, whether typed into the key
field or Derivation path, or cut short by Backspace after its warning; a multisig vault's
kept cosigner key is selected whole the same by a click, and once the vault is saved, Add wallet opens
again at its start, its kind and its cosigners' rows too; the date fields (the review date on
Inheritance, the date a coin was acquired in its cost basis dialog) show the application's ring when Tab or
Shift+Tab reaches them, and Tab brings it on to the next field; Home, Left, Right, Backspace, Delete and
digits edit each in place, the caret staying where the edit was made; a date pasted by Ctrl+V from the
clipboard, or by the middle button from the primary selection, replaces the whole date wherever the caret is
and is saved, one whose day and month could be either way round is refused in place; the first drag over
each selects the whole date, also as it brings the window back from another program; each refuses in place a
date typed only in part, or one the calendar lacks, when its form is saved, and nothing is stored, and drops
the refusal as Backspace clears the part;
clicked, each takes the digits typed next as its date, and leaves the next click to land where it is aimed;
a cost basis saved by a click hands the focus back to its coin's Basis button as the dialog goes;
numbers typed with a decimal comma read as typed: "1,25" typed into an exchange holding's balance stores
125,000,000 sats, "18,000" there is refused in place with Add wallet off, a fee rate of "0,5" on Spend is taken
with a line that older nodes may not relay it, and one of "10,5" plans a transaction that pays 10.5 sat/vB;
a vault's threshold over the cosigners given a key is refused in place with Add wallet off;
in the cost basis dialog a cost "250.125" is refused with both readings while "1.250.000" reads, a date typed
day first keeps its digits as typed with a line asking for the year first until it can be only one date, and a
note typed past 500 characters says so with Save and Clear basis off, nothing below moving and nothing stored;
the new address list's name keeps a text over its limit whole, typed by keys or pasted by the middle button
from the primary selection, says it is too long on a line whose room it kept, and keeps Create disabled; a
seed phrase longer than the limit, typed, pasted by Ctrl+V or by the middle button, is warned about whole.
Run under LANG=C.UTF-8, fiat amounts are grouped with commas like the bitcoin amounts.
    desktop_fields.py <path to pelto-smoke> <scratch folder>"""
import base64
import json
import math
import os
import sqlite3
import subprocess
import sys
import time

from desktop_keys import PASSPHRASE, App, Failure, click, press, run_in_window, step_focus, window_of

ADDRESS = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"
SEED = "legal winner thank year wave sausage worth useful legal winner thank yellow"
ZPUB = "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs"
SEED_REFUSED = ('[...document.querySelectorAll("[role=dialog] [role=alert]")]'
                '.some((a) => a.textContent.startsWith("This looks like a seed phrase"))')
FIAT_PRICE = "348984900000"
UNFINISHED = "Finish the date or clear it"
THRESHOLD_OVER = "At most 2: 2 cosigners have a key"
LOW_FEE = "Under 1 sat/vB, older nodes may not relay it"
# A cosigner's key as the field keeps it (its check comes only as the vault is saved); short, to type quickly.
COSIGNER_KEY = "Zpub75kept"
# The first receiving address of ZPUB, whose master key's fingerprint is 73c5da0a.
FIRST_ADDRESS = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"
VAULT_KEYS = [
    "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8",
    "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB",
]

# Helpers the checks below call in the page, put there once.
HELPERS = """
const byId = (id) => document.getElementById(id);
const buttonNamed = (name) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
const dialogOpen = () => !!document.querySelector("[role=dialog]");
// Whether `el` draws the application's ring: a solid outline of 2 px or more in the ring's colour.
const ringOn = (el) => {
  const probe = document.createElement("i");
  probe.style.color = "var(--color-ring)";
  document.body.append(probe);
  const ring = getComputedStyle(probe).color;
  probe.remove();
  const s = getComputedStyle(el);
  return s.outlineStyle === "solid" && parseFloat(s.outlineWidth) >= 2 && s.outlineColor === ring;
};
// The stop Tab meets next after `el` (before it, given -1) among the page's visible stops.
const stopBeside = (el, step) => {
  const stops = [...document.querySelectorAll("a[href], button, input, textarea, select, [tabindex]")]
    .filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0);
  return stops[stops.indexOf(el) + step];
};
// A field's focus, text and selection (the key field's unless given), once the engine has drawn two frames
// since it took the focus.
const keyField = async (f = byId("wallet-source")) => {
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  return { focused: f === document.activeElement, value: f.value, selected: f.value.slice(f.selectionStart, f.selectionEnd) };
};
const labelled = (name) => document.querySelector(`[aria-label="${name}"]`);
// Whether the add-wallet dialog shows `kind` found for the text now in its key field: while a new text's
// answer is on its way, the last text's kind stays in view, marked busy.
const detected = (kind) =>
  [...document.querySelectorAll("[role=dialog] p")].some((p) =>
    (p.textContent === `Detected: ${kind}` || p.textContent.startsWith(`Detected: ${kind}. `)) && !p.hasAttribute("aria-busy"));
// Where the page still holds `needle`: the document, its fields, the components' state and props (both
// copies React keeps of each), the query client's queries and mutations.
const holding = (needle) => {
  const where = new Set();
  if (document.documentElement.outerHTML.includes(needle)) where.add("document");
  for (const f of document.querySelectorAll("input, textarea")) if (f.value.includes(needle)) where.add(`field #${f.id}`);
  const root = byId("root");
  const stack = [root[Object.keys(root).find((k) => k.startsWith("__reactContainer$"))]];
  const seen = new Set();
  let client = null;
  while (stack.length > 0 && seen.size < 1e6) {
    const v = stack.pop();
    if (typeof v === "string" && v.includes(needle)) where.add("components");
    if (v === null || typeof v !== "object" || v instanceof Node || seen.has(v)) continue;
    seen.add(v);
    if (typeof v.getQueryCache === "function") client = v;
    try {
      for (const e of v instanceof Map || v instanceof Set ? v.values() : Object.values(v)) stack.push(e);
    } catch {}
  }
  const cached = (items, read) => items.some((item) => (JSON.stringify(read(item)) ?? "").includes(needle));
  if (cached(client.getQueryCache().getAll(), (q) => q.state.data)) where.add("queries");
  if (cached(client.getMutationCache().getAll(), (m) => m.state.variables)) where.add("mutations");
  return [...where];
};
Object.assign(window, { byId, buttonNamed, dialogOpen, ringOn, stopBeside, keyField, labelled, detected, holding });
return true;
"""


def set_up(binary, data, errors):
    """A vault and one wallet kept by hand holding one coin, so the Coins page has a row to give a basis, and
    a price that puts the wallet's 1,000 sats at $3,489,849."""
    app = App(binary, data, errors)
    try:
        wallet = app.js(f"""
await window.__PELTO__.invoke("vault_init", {{ passphrase: "{PASSPHRASE}", remember: false }});
await window.__PELTO__.invoke("set_preference", {{ key: "fiat_price_per_btc", value: "{FIAT_PRICE}" }});
await window.__PELTO__.invoke("add_wallet", {{ input: {{ name: "Keys", custody_type: "cold_storage",
  risk_level: "low", source_type: "zpub", network: "bitcoin", xpub: "{ZPUB}", master_fingerprint: "73c5da0a",
  derivation_path: "m/84'/0'/0'" }} }});
return await window.__PELTO__.invoke("add_wallet", {{ input: {{ name: "Jar", custody_type: "other",
  risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 1000 }} }});""")
    finally:
        app.end()
    with sqlite3.connect(os.path.join(data, "com.pelto.app", "pelto.db")) as db:
        db.execute("INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, confirmations) VALUES (?, ?, ?, 0, 50000, 6)",
                   ("coin-1", wallet["id"], "ab" * 32))


def add_spendable_coin(data):
    """Gives the wallet of keys a coin on its first address, so Spend can plan from it: put in the database as
    a sync would, without a server."""
    with sqlite3.connect(os.path.join(data, "com.pelto.app", "pelto.db")) as db:
        [wallet_id] = db.execute("SELECT id FROM wallets WHERE name = 'Keys'").fetchone()
        db.execute("INSERT INTO addresses (id, wallet_id, address, derivation_path, keychain, address_index, is_used)"
                   " VALUES ('address-1', ?, ?, ?, 'external', 0, 1)", (wallet_id, FIRST_ADDRESS, "m/84'/0'/0'/0/0"))
        db.execute("INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, confirmations)"
                   " VALUES ('coin-2', ?, 'address-1', ?, 0, 1000000, 6)", (wallet_id, "cd" * 32))


def psbt_fee(text):
    """The fee an unsigned PSBT of P2WPKH inputs pays, in sats, and the virtual size of its transaction once
    signed (a 72-byte signature and a 33-byte key per input); read here, apart from the application."""
    data, at = base64.b64decode(text), 5
    if data[:5] != b"psbt\xff":
        raise Failure("the plan's PSBT does not start as one")

    def varint():
        nonlocal at
        first, at = data[at], at + 1
        size = {0xfd: 2, 0xfe: 4, 0xff: 8}.get(first, 0)
        at += size
        return first if size == 0 else int.from_bytes(data[at - size:at], "little")

    def entries():
        nonlocal at
        found = {}
        while (length := varint()) != 0:
            key, at = data[at:at + length], at + length
            size = varint()
            found[key[0]], at = data[at:at + size], at + size
        return found

    tx = entries()[0x00]
    count, pos = tx[4], 5
    for _ in range(count):
        pos += 36 + 1 + tx[pos + 36] + 4
    outputs, pos = tx[pos], pos + 1
    paid_out = 0
    for _ in range(outputs):
        paid_out += int.from_bytes(tx[pos:pos + 8], "little")
        pos += 8 + 1 + tx[pos + 8]
    paid_in = sum(int.from_bytes(entries()[0x01][:8], "little") for _ in range(count))
    return paid_in - paid_out, math.ceil((4 * len(tx) + 2 + count * 108) / 4)


def go_to(app, href, ready):
    """Opens the page at `href` from the sidebar by Enter, and waits until `ready` holds there."""
    app.js(f'document.querySelector(`nav[aria-label=Main] a[href="{href}"]`).focus(); return true;')
    press(app, "Return")
    app.wait(f"location.hash === {json.dumps(href)} && !!({ready})", f"the page {href}")


def open_by_keyboard(app, opener, what):
    """Gives the button named `opener` the focus and presses Enter on it: a dialog opens and takes the focus."""
    app.js(f"buttonNamed({json.dumps(opener)}).focus(); return true;")
    press(app, "Return")
    app.wait("dialogOpen() && !!document.activeElement?.closest('[role=dialog]')", what)


def click_on(app, element):
    """Clicks the middle of the page's `element` with the first button (see desktop_keys.click): the page
    hears the press land on it."""
    if not click(app, element):
        raise Failure(f"the click on {element} landed elsewhere")


def type_text(app, text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)
    app.wait(f"document.activeElement.value.includes({json.dumps(text)})", f"{text!r} typed")


def check_kept_key(app):
    """Reopened with its key kept, the key field selects it whole on entry by Tab, Shift+Tab and click."""
    go_to(app, "#/portfolio", 'buttonNamed("Add wallet")')
    open_by_keyboard(app, "Add wallet", "Add wallet opening")
    type_text(app, "Second try")
    step_focus(app, "Tab", "#wallet-source")
    type_text(app, ADDRESS)
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")
    press(app, "Return")
    app.wait('dialogOpen() && document.activeElement === byId("wallet-name") && byId("wallet-name").value === "Second try"',
             "Add wallet opening again on its kept name")

    kept = ADDRESS
    # Tab comes from the name; each other way from where the one before left the focus, in the key field.
    for how in ["Tab", "Shift+Tab", "a click"]:
        if how == "Tab":
            step_focus(app, "Tab", "#wallet-source")
        else:
            press(app, "Tab")
            app.wait('document.activeElement?.id !== "wallet-source"', "Tab leaving the key field")
            if how == "Shift+Tab":
                press(app, "shift+Tab")
            else:
                click_on(app, 'byId("wallet-source")')
        app.wait('document.activeElement?.id === "wallet-source"', f"the key field taking the focus by {how}")
        field = app.js("return await keyField();")
        if field != {"focused": True, "value": kept, "selected": kept}:
            raise Failure(f"entered by {how}, the key field should hold its kept text, all of it selected: {field}")
        typed = f"typed after {how}"
        type_text(app, typed)
        value = app.js('return byId("wallet-source").value;')
        if value != typed:
            raise Failure(f"what was typed after {how} should replace the kept text, not give {value!r}")
        kept = typed

    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")
    press(app, "Return")
    app.wait('dialogOpen() && byId("wallet-source")?.value === ' + json.dumps(kept), "Add wallet keeping the last text")
    names = app.js('return (await window.__PELTO__.invoke("list_wallets", { includeArchived: true })).map((w) => w.name);')
    if names != ["Keys", "Jar"]:
        raise Failure(f"nothing should have been saved: {names}")
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")


def check_forgotten_seed(app):
    """A seed phrase typed into Add wallet's key field is refused, and forgotten as the dialog closes: it opens
    again on its kept name with the key field empty, and nothing in the page holds any of the phrase."""
    press(app, "Return")
    app.wait('dialogOpen() && document.activeElement === byId("wallet-name")', "Add wallet opening")
    step_focus(app, "Tab", "#wallet-source")
    type_text(app, SEED)
    app.wait('[...document.querySelectorAll("[role=alert]")].some((a) => a.textContent.startsWith("This looks like a seed phrase"))',
             "the seed phrase refused")
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")
    press(app, "Return")
    app.wait('dialogOpen() && byId("wallet-name")?.value === "Second try"', "Add wallet opening again on its kept name")
    held = app.js(f'return {{ key: byId("wallet-source").value, held: [...new Set(["legal winner", "sausage"].flatMap(holding))] }};')
    if held != {"key": "", "held": []}:
        raise Failure(f"a refused seed phrase should be forgotten as Add wallet closes: {held}")
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")


def reopen_add_wallet(app):
    """Closes Add wallet by Escape and opens it again by Enter on the button that keeps the focus."""
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")
    press(app, "Return")
    app.wait('dialogOpen() && byId("wallet-name")?.value === "Second try"', "Add wallet opening again on its kept name")


def check_forgotten_derivation_path(app):
    """A seed phrase typed into Derivation path beside a valid key is refused before Add, and forgotten as the
    dialog closes: the path opens empty, the key stays, and nothing in the page holds any of the phrase."""
    press(app, "Return")
    app.wait('dialogOpen() && document.activeElement === byId("wallet-name")', "Add wallet opening")
    step_focus(app, "Tab", "#wallet-source")
    type_text(app, ZPUB)
    app.wait(f'byId("wallet-source").value === {json.dumps(ZPUB)} && detected("zpub")', "the key detected as a zpub")
    step_focus(app, "Tab", '[aria-label="Derivation path"]')
    type_text(app, SEED)
    app.wait(SEED_REFUSED, "the seed phrase in Derivation path refused")
    add = '[...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent.trim() === "Add wallet")'
    if not app.js(f"return {add}.disabled;"):
        raise Failure("Add wallet should be off while Derivation path holds a seed phrase")
    reopen_add_wallet(app)
    held = app.js('return { path: labelled("Derivation path")?.value, key: byId("wallet-source").value,'
                  ' held: [...new Set(["legal winner", "sausage"].flatMap(holding))] };')
    if held != {"path": "", "key": ZPUB, "held": []}:
        raise Failure(f"a seed phrase refused in Derivation path should be forgotten as Add wallet closes, and the key kept: {held}")
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")


def check_forgotten_edited_phrase(app):
    """A seed phrase typed into the key field and then cut short by five Backspaces loses its warning, but the
    field was refused, and it is forgotten as the dialog closes all the same."""
    press(app, "Return")
    app.wait('dialogOpen() && document.activeElement === byId("wallet-name")', "Add wallet opening")
    step_focus(app, "Tab", "#wallet-source")
    type_text(app, SEED)
    app.wait(SEED_REFUSED, "the seed phrase refused")
    for _ in range(5):
        press(app, "BackSpace")
    app.wait(f'byId("wallet-source").value === {json.dumps(SEED[:-5])} && !({SEED_REFUSED})'
             ' && detected("unknown")',
             "the phrase cut short by five Backspaces, its warning gone")
    reopen_add_wallet(app)
    held = app.js('return { key: byId("wallet-source").value, held: [...new Set(["legal winner", "sausage"].flatMap(holding))] };')
    if held != {"key": "", "held": []}:
        raise Failure(f"a seed phrase edited after its warning should still be forgotten as Add wallet closes: {held}")
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")


def highlight_multisig(app):
    """Opens the custody types' list by Enter and types the start of Multisig vault: the list picks it out."""
    app.js('byId("wallet-custody").focus(); return true;')
    press(app, "Return")
    app.wait('!!document.querySelector("[role=listbox]")', "the custody types listed")
    subprocess.run(["xdotool", "type", "--delay", "20", "Multisig"], check=True)
    app.wait('document.querySelector("[role=option][data-highlighted]")?.textContent === "Multisig vault"',
             "Multisig vault chosen in the list")


def check_kept_cosigner_key(app):
    """A multisig vault's cosigner key, kept when Add wallet closes, is selected whole by a click on its field
    as Add wallet opens again, so what is typed replaces it."""
    open_by_keyboard(app, "Add wallet", "Add wallet opening")
    highlight_multisig(app)
    # Every task of the page from the key on finds the focus on a control, never on the body.
    app.js('window.__bodyTurns = 0; window.__sampling = true; const ticks = new MessageChannel();'
           ' ticks.port1.onmessage = () => { if (document.activeElement === document.body) window.__bodyTurns++;'
           ' if (window.__sampling) ticks.port2.postMessage(0); }; ticks.port2.postMessage(0); return true;')
    press(app, "Return")
    app.wait('document.activeElement === byId("wallet-custody") && byId("wallet-custody").textContent === "Multisig vault"',
             "Multisig vault chosen, the custody type keeping the focus")
    body_turns = app.js('window.__sampling = false; return window.__bodyTurns;')
    if body_turns:
        raise Failure(f"the focus lay on the body for {body_turns} of the page's turns as the custody types' list closed")
    key = 'labelled("Cosigner 1 xpub")'
    # The rows lie below the fold of the dialog's body at this size: scrolled into view, as by the wheel.
    app.js(f'{key}.scrollIntoView({{ block: "nearest" }}); return true;')
    click_on(app, key)
    type_text(app, COSIGNER_KEY)
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")
    press(app, "Return")
    app.wait(f"dialogOpen() && document.activeElement === byId('wallet-name') && {key}?.value === {json.dumps(COSIGNER_KEY)}",
             "Add wallet opening again with the cosigner's key kept")
    app.js(f'{key}.scrollIntoView({{ block: "nearest" }}); return true;')
    click_on(app, key)
    app.wait(f"document.activeElement === {key}", "the cosigner's key field taking the focus by a click")
    field = app.js(f"return await keyField({key});")
    if field != {"focused": True, "value": COSIGNER_KEY, "selected": COSIGNER_KEY}:
        raise Failure(f"clicked, the cosigner's key field should hold its kept key, all of it selected: {field}")
    type_text(app, "typed after a click")
    if app.js(f"return {key}.value;") != "typed after a click":
        raise Failure(f"what was typed after the click should replace the kept key, not give {app.js(f'return {key}.value;')!r}")
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")


def check_saved_vault_starts_clean(app):
    """A multisig vault typed in by real keys and saved from the keyboard: Add a wallet opens again at its
    start, its name empty, Cold storage and Medium risk chosen, and, chosen again, the vault's three rows
    empty but for their labels."""
    press(app, "Return")
    app.wait("dialogOpen() && document.activeElement === byId('wallet-name')", "Add wallet opening")
    cosigners = [(1, VAULT_KEYS[0], "aaaaaaaa"), (2, VAULT_KEYS[1], "bbbbbbbb")]
    for field, text in [('byId("wallet-name")', "Vault one")] + [
            (f'labelled("Cosigner {n} {what}")', value) for n, key, print_ in cosigners
            for what, value in (("xpub", key), ("fingerprint", print_), ("derivation path", "48'/0'/0'/2'"))]:
        app.js(f'{field}.scrollIntoView({{ block: "nearest" }}); {field}.focus(); return true;')
        app.wait(f"document.activeElement === {field}", "the field taking the focus")
        press(app, "ctrl+a")
        type_text(app, text)
    save = '[...document.querySelector("[role=dialog]").querySelectorAll("button")].find((b) => b.textContent.trim() === "Add wallet")'
    # Two of the three rows hold a key: a threshold of 3 is refused in place, judged against those two.
    threshold = 'byId("wallet-threshold")'
    for typed, line in [("3", THRESHOLD_OVER), ("2", None)]:
        app.js(f'{threshold}.scrollIntoView({{ block: "nearest" }}); return true;')
        retype(app, threshold, typed)
        app.wait(f"{threshold}.value === {json.dumps(typed)}", f"the threshold {typed} typed")
        shown = {"line": line_of(app, "wallet-threshold"), "off": app.js(f"return ({save}).disabled;")}
        if shown != {"line": line, "off": line is not None}:
            raise Failure(f"with two of three cosigners given a key, a threshold of {typed} should show "
                          f"{line!r} with Add wallet {'off' if line else 'on'}: {shown}")
    app.wait(f"!({save}).disabled && (({save}).focus(), document.activeElement === ({save}))", "the vault ready to be saved")
    press(app, "Return")
    app.wait('!dialogOpen() && document.body.innerText.includes("Vault one")', "the vault saved and listed")
    app.js('buttonNamed("Add wallet").focus(); return true;')
    press(app, "Return")
    app.wait("dialogOpen() && document.activeElement === byId('wallet-name')", "Add wallet opening again")
    shown = app.js("""return { name: byId("wallet-name").value, custody: byId("wallet-custody").textContent,
  risk: byId("wallet-risk").textContent, keyField: !!byId("wallet-source") };""")
    if shown != {"name": "", "custody": "Cold storage", "risk": "Medium risk", "keyField": True}:
        raise Failure(f"after a save, Add a wallet should open at its start: {shown}")
    highlight_multisig(app)
    press(app, "Return")
    app.wait('!!labelled("Cosigner 1 xpub")', "the cosigners' rows")
    rows = app.js('return [...document.querySelectorAll("[role=dialog] input")].slice(1).map((f) => f.value);')
    if rows != ["2"] + [t for n in (1, 2, 3) for t in (f"Cosigner {n}", "", "", "")]:
        raise Failure(f"after a save, the vault's rows should start empty: {rows}")
    press(app, "Escape")
    app.wait('!dialogOpen() && document.activeElement === buttonNamed("Add wallet")', "Add wallet closing")
    # Closed, so that the checks that follow see only toasts of their own.
    app.js('document.querySelectorAll("li[data-variant] button[aria-label=Close]").forEach((b) => b.click()); return true;')
    app.wait("document.querySelectorAll('li[data-variant]').length === 0", "the saved vault's toast closing")


def key_to(app, key, field_id, limit=4):
    """Presses `key` until the element `field_id` has the focus, waiting each time for the focus to move (a
    stop between may have been disabled while its page loaded, and have come back since)."""
    for _ in range(limit):
        app.js("window.__before = document.activeElement; return true;")
        press(app, key)
        app.wait("document.activeElement !== window.__before", f"{key} moving the focus")
        if app.js(f"return document.activeElement?.id === {json.dumps(field_id)};"):
            return
    raise Failure(f"{key} did not reach #{field_id}; the focus is on {app.js('return focused();')}")


def check_date_ring(app, field_id, where):
    """Shift+Tab from the stop after the date field, and Tab from the stop before it, give it the ring; Tab
    from it brings the ring to the stop after it."""
    field = f"byId({json.dumps(field_id)})"
    for key, step in [("shift+Tab", 1), ("Tab", -1)]:
        app.js(f"stopBeside({field}, {step}).focus(); return true;")
        key_to(app, key, field_id)
        if not app.js(f"return ringOn({field});"):
            style = app.js(f"const s = getComputedStyle({field}); "
                           "return `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor}`;")
            raise Failure(f"{where}, reached by {key}, should show the application's ring, not an outline {style}")
    app.js(f"window.__after = stopBeside({field}, 1); return true;")
    press(app, "Tab")
    app.wait("document.activeElement === window.__after && ringOn(window.__after)", f"Tab from {where} ringing the stop after it")


def type_into(app, field, text, typed=None):
    """Gives the page's `field` the focus and types `text` into it with real keys, then waits until the page
    has them all: until `typed` holds, or the field's value holds `text`."""
    app.js(f"{field}.focus(); return true;")
    app.wait(f"document.activeElement === {field}", "the field taking the focus")
    if typed is None:
        type_text(app, text)
        return
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)
    app.wait(typed, f"{text!r} typed")


def press_button(app, name):
    """Brings the button named `name` into view and clicks it with the pointer."""
    button = f"buttonNamed({json.dumps(name)})"
    app.js(f"{button}.scrollIntoView({{ block: 'center', behavior: 'instant' }}); return true;")
    app.wait(f"(({{ top, bottom }}) => top >= 0 && bottom <= innerHeight)({button}.getBoundingClientRect())",
             f"{name} coming into view")
    click_on(app, button)


def check_unfinished_date(app, field_id, button, where):
    """With only the first part of the date field typed, a click on `button` shows the field's refusal in place
    instead of sending the form; cleared by Backspace (its value "" all along), the field loses the refusal
    at once."""
    field = f"byId({json.dumps(field_id)})"
    heard = app.js("return window.__keys.length;")
    type_into(app, field, "06", f"window.__keys.length >= {heard} + 2 && {field}.value === '06'")
    press_button(app, button)
    refused = f"[...document.querySelectorAll('[role=alert]')].some((a) => a.textContent === {json.dumps(UNFINISHED)})"
    toasted = "document.querySelectorAll('li[data-variant]').length > 0"
    app.wait(f"{refused} || {toasted}", f"{button} answering")
    shown = app.js(f"return {{ refused: {refused}, invalid: {field}.getAttribute('aria-invalid'), "
                   "toasts: [...document.querySelectorAll('li[data-variant]')].map((t) => t.innerText) };")
    if shown != {"refused": True, "invalid": "true", "toasts": []}:
        raise Failure(f"{where}, holding part of a date, should be refused in place when {button} is pressed, "
                      f"with nothing sent: {shown}")
    app.js(f"{field}.focus(); return true;")
    app.wait(f"document.activeElement === {field}", f"{where} taking the focus")
    press(app, "BackSpace")
    app.wait(f"{field}.value === '' && !{refused} && !{field}.hasAttribute('aria-invalid')",
             f"{where}, cleared by Backspace, losing its refusal")


def check_click_and_type(app, field_id, digits, value, next_id, where):
    """A click on the date field leaves the next click to land where it is aimed (the field `next_id`); after a
    click on the field its digits typed give the date `value`, and a click then on the next field takes what is
    typed there."""
    field, after = f"byId({json.dumps(field_id)})", f"byId({json.dumps(next_id)})"
    click_on(app, field)
    app.wait(f"document.activeElement === {field}", f"{where} taking the focus by a click")
    click_on(app, after)
    app.wait(f"document.activeElement === {after}", f"a click on #{next_id} after one on {where} reaching it")
    click_on(app, field)
    app.wait(f"document.activeElement === {field}", f"{where} taking the focus by a click")
    subprocess.run(["xdotool", "type", "--delay", "20", digits], check=True)
    app.wait(f"{field}.value === {json.dumps(value)}", f"{digits!r} typed after a click on {where} giving {value}")
    click_on(app, after)
    app.wait(f"document.activeElement === {after}", f"a click on #{next_id} after the date typed reaching it")
    type_text(app, " kept")


# Edits of a date field by real keys: the digits typed first, the keys pressed then, and the field's text
# after them with its caret as "|". Each changes only the place where it is made.
DATE_EDITS = [
    ("a digit inside replaces the one after the caret", "20240301", ["Home"] + ["Right"] * 6 + ["4"], "2024-04|-01"),
    ("Backspace empties one place; the next digit fills it", "20310630", ["End", "Left", "Left", "Left", "BackSpace", "7"],
     "2031-07|-30"),
    ("a digit after Home replaces the first", "20240301", ["Home", "1"], "1|024-03-01"),
    ("Delete before a dash empties the place after it", "20240301", ["Home"] + ["Right"] * 4 + ["Delete"], "2024-_|3-01"),
    ("Backspace after a dash empties the place before it", "20240301", ["Home"] + ["Right"] * 5 + ["BackSpace"], "202|_-03-01"),
    ("three Backspaces before the day, then digits", "20241215", ["End", "Left", "Left"] + ["BackSpace"] * 3 + ["4", "0", "1"],
     "2024-01|-15"),
]
NO_SUCH_DATE = "There is no such date"
# In the page: the date field's text with its caret as "|" (a selection in brackets); and, for each key
# pressed in a field since the probe was put on, by the field's id, how long the page took from the key going
# down to the end of its handling (a task queued as the key went down), and, by the id and " script", how long
# the page's own script took over the edit it made, in ms.
DATE_PROBE = """
window.dateState = (f) => f.selectionStart === f.selectionEnd
  ? `${f.value.slice(0, f.selectionStart)}|${f.value.slice(f.selectionStart)}`
  : `${f.value.slice(0, f.selectionStart)}[${f.value.slice(f.selectionStart, f.selectionEnd)}]${f.value.slice(f.selectionEnd)}`;
if (!window.__keyTimes) {
  window.__keyTimes = {};
  document.addEventListener("keydown", (e) => {
    if (e.target.tagName !== "INPUT") return;
    const [start, times] = [performance.now(), (window.__keyTimes[e.target.id] ??= [])];
    const done = new MessageChannel();
    done.port1.onmessage = () => times.push(performance.now() - start);
    done.port2.postMessage(0);
  }, true);
  // The page's own script for an edit: from the edit's first listener to its last, React's render between.
  let edited = 0;
  document.addEventListener("beforeinput", () => (edited = performance.now()), true);
  window.addEventListener("beforeinput", (e) => (window.__keyTimes[`${e.target.id} script`] ??= []).push(performance.now() - edited));
}
return true;
"""


def check_date_edits(app, field_id, button, where):
    """Real keys edit the date field in place, the caret staying where the edit was made (DATE_EDITS); a
    place left empty is refused as part of a date when `button` is pressed, and a whole date the calendar
    lacks is refused as no such date. Nothing is sent."""
    field = f"byId({json.dumps(field_id)})"
    app.js(DATE_PROBE)
    for what, digits, keys, after in DATE_EDITS:
        app.js(f"{field}.focus(); {field}.select(); return true;")
        type_into(app, field, digits, f"{field}.value.replaceAll('-', '') === {json.dumps(digits)}")
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)
        answer = app.js(f"return {{ ok: await until(() => dateState({field}) === {json.dumps(after)}), state: dateState({field}) }};")
        if not answer["ok"]:
            raise Failure(f"{where}: {what} should leave {after!r}, not {answer['state']!r}")
    refused = "[...document.querySelectorAll('[role=alert]')].some((a) => a.textContent === %s)"
    for digits, keys, shown, refusal in [("20240301", ["End", "Left", "Left", "Left", "BackSpace"], "2024-0_-01", UNFINISHED),
                                         ("20230230", [], "2023-02-30", NO_SUCH_DATE)]:
        app.js(f"{field}.focus(); {field}.select(); return true;")
        type_into(app, field, digits, f"{field}.value.replaceAll('-', '') === {json.dumps(digits)}")
        if keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)
        app.wait(f"{field}.value === {json.dumps(shown)}", f"{where} reading {shown}")
        press_button(app, button)
        app.wait(f"{refused % json.dumps(refusal)} && {field}.getAttribute('aria-invalid') === 'true'",
                 f"{where} holding {shown} refused with {refusal!r}")


PASTE_YEAR_FIRST = "Paste the date year first, as yyyy-mm-dd"


def copy(text, selection="clipboard"):
    """Puts `text` on the clipboard (or the primary selection), as another program's copy does, and waits
    until it holds it. xclip's process that serves the selection takes it over after the one started here
    has ended, and the window may still claim the primary selection for a selection it made just before
    (a field reached by Tab selects its text): the selection is read until it holds the text, and given
    again when something else took it, a few times at most."""
    held = None
    for _ in range(5):
        subprocess.run(["xclip", "-selection", selection], input=text.encode(), check=True)
        for _ in range(20):
            # Read before anything owns the selection, it fails.
            held = subprocess.run(["xclip", "-o", "-selection", selection], capture_output=True).stdout.decode()
            if held == text:
                return
            time.sleep(0.05)
    raise Failure(f"the {selection} selection should hold {text!r}, not {held!r}")


def middle_click(app, element, across):
    """Presses the middle button on the page's `element`, `across` its width from its left edge and halfway down:
    X pastes its primary selection there."""
    x, y = app.js(f"const r = {element}.getBoundingClientRect(); "
                  f"return [Math.round(r.x + r.width * {across}), Math.round(r.y + r.height / 2)];")
    subprocess.run(["xdotool", "mousemove", "--window", window_of(app), str(x), str(y), "click", "2"], check=True)


def check_date_paste(app, field_id, where, final, date):
    """Dates pasted into the date field from the clipboard by Ctrl+V, and from the primary selection by the
    middle button (whose paste event in WebKitGTK reads the clipboard, not the selection), into the field or
    from another: a whole date replaces the whole field, wherever the caret is or whatever is selected; one whose day and month could be
    either way round is refused in place with a line asking for the year first, which goes with the next paste taken. The field
    holds a whole date as it starts; it ends holding `final` pasted over all of it by Ctrl+A, read as `date`."""
    field = f"byId({json.dumps(field_id)})"
    line = f"[...document.querySelectorAll('[role=alert]')].some((a) => a.textContent === {json.dumps(PASTE_YEAR_FIRST)})"
    app.js(f"{field}.focus(); return true;")
    app.wait(f"document.activeElement === {field}", f"{where} taking the focus")
    for pasted, keys, by, after, refused in [("2025/1/2", ["Home"], "ctrl+v", "2025-01-02|", False),
                                             ("1/2/2025", ["Home"] + ["Right"] * 6, "ctrl+v", "2025-0|1-02", True),
                                             ("2026.7.8", ["End"], "the middle button", "2026-07-08|", False),
                                             ("2027-8-9", ["Tab"], "the middle button", "2027-08-09|", False),
                                             (final, ["ctrl+a"], "ctrl+v", f"{date}|", False)]:
        if by == "ctrl+v":
            copy(pasted)
            subprocess.run(["xdotool", "key", "--clearmodifiers", *keys, "ctrl+v"], check=True)
        else:
            # After End the field has the caret; after Tab the focus is on the next stop, and the middle button
            # brings it back to the field.
            subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)
            app.wait(f"document.activeElement !== {field}" if keys == ["Tab"] else f"{field}.selectionStart === {field}.value.length",
                     f"{' '.join(keys)} in {where}")
            copy(pasted, "primary")
            # Each press lands at a place of its own, lest the engine take two for a double click.
            middle_click(app, field, 0.3 if keys == ["Tab"] else 0.7)
        answer = app.js(f"return {{ ok: await until(() => dateState({field}) === {json.dumps(after)} && {line} === {json.dumps(refused)}), "
                        f"state: dateState({field}), line: {line} }};")
        if not answer["ok"]:
            raise Failure(f"{where}: {pasted!r} pasted by {by} after {' '.join(keys)} should leave {after!r}"
                          f"{', refused with a line asking for the year first' if refused else ''}, not {answer}")


def drag_across(app, element, start, end):
    """Drags the pointer with the first button down across the middle of the page's `element`, from `start`
    to `end` pixels from its left edge."""
    x, y = app.js(f"const r = {element}.getBoundingClientRect(); return [Math.round(r.x), Math.round(r.y + r.height / 2)];")
    window = window_of(app)
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x + start), str(y), "mousedown", "1"], check=True)
    for step in range(1, 6):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x + start + (end - start) * step // 5), str(y)], check=True)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)


def check_date_drag(app, field_id, other_id, where):
    """The first drag over the date field selects the whole date: with the focus on another field, and with
    the caret in the date as the user left the window for another program and came back to it by the drag
    (WebKitGTK gives the field the focus back, with its caret, before the press); once it has the focus, a drag
    from the caret selects the part it crosses."""
    field, other = f"byId({json.dumps(field_id)})", f"byId({json.dumps(other_id)})"
    whole = f"document.hasFocus() && document.activeElement === {field} && {field}.selectionStart === 0 && {field}.selectionEnd === {field}.value.length"
    app.js(f"{other}.focus(); return true;")
    drag_across(app, field, 20, 80)
    app.wait(whole, f"a drag over {where} from #{other_id} selecting the whole date")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Home", "Right", "Right", "Right"], check=True)
    app.wait(f"{field}.selectionStart === 3 && {field}.selectionEnd === 3", f"the caret put inside {where}")
    leave = subprocess.Popen(["xmessage", "-name", "pelto-other", "-geometry", "+600+400", "Another program"],
                             stderr=subprocess.DEVNULL)
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname", "pelto-other"],
                               capture_output=True, text=True, check=True).stdout.split()
        subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], check=True)
        app.wait("!document.hasFocus()", "another program taking the keys")
        drag_across(app, field, 20, 80)
        app.wait(whole, f"a drag over {where} on coming back to the window selecting the whole date")
    finally:
        leave.terminate()
        leave.wait()
    # A press on the selection would drag the date away: the caret first. Pressed away from where the last
    # drag started, lest the engine take the two for a double click, which selects the date whole.
    subprocess.run(["xdotool", "key", "--clearmodifiers", "End"], check=True)
    app.wait(f"{field}.selectionStart === {field}.value.length", f"End in {where}")
    drag_across(app, field, 45, 80)
    app.wait(f"{field}.selectionStart > 0 && {field}.selectionEnd > {field}.selectionStart && {field}.selectionEnd < {field}.value.length",
             f"a drag over {where} with the focus selecting the part it crosses")


# In the page: where the letter `at` of the one-line field `f` (or of a text area's first line) lies in the
# window, measured in the field's own font; the drags the page hears, by the field's id, and what the last move of a drag was over; and how
# many moves of the pointer it has heard, dragging or not.
DROP_PROBE = """
window.letterAt = (f, at) => {
  const s = getComputedStyle(f);
  const pen = document.createElement("canvas").getContext("2d");
  pen.font = s.font;
  const r = f.getBoundingClientRect();
  const left = r.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft) - f.scrollLeft;
  // A text area's first line.
  const y = f.tagName === "TEXTAREA" ? r.top + parseFloat(s.borderTopWidth) + parseFloat(s.paddingTop) - f.scrollTop + parseFloat(s.lineHeight) / 2
    : r.top + r.height / 2;
  return [left + pen.measureText(f.value.slice(0, at)).width + pen.measureText(f.value[at]).width / 2, y].map(Math.round);
};
if (!window.__drags) {
  window.__drags = [];
  window.__moves = 0;
  for (const kind of ["dragstart", "dragover", "drop", "dragend"]) {
    document.addEventListener(kind, (e) => window.__drags.push(`${kind} ${e.target.id}`), true);
  }
  for (const kind of ["mousemove", "drag", "dragover"]) document.addEventListener(kind, () => window.__moves++, true);
  document.addEventListener("dragover", (e) => (window.__overOn = e.target), true);
  window.__releases = 0;
  document.addEventListener("mouseup", () => window.__releases++, true);
}
return true;
"""


def drag_text(app, source, start, length, target, at=None, ctrl=False):
    """Selects `length` letters of the page's one-line field `source` (or of a text area's first line) from `start`
    by real keys, and drags them
    with the real pointer onto the field `target`, at its point `at` of the window (its middle unless given), at
    a hand's pace: pressed on the selection's second letter, moved in steps, each heard by the page before the
    next, and let go once the page has heard the drag over the target, so the window knows the target takes
    drops before the button comes up. With `ctrl`, Ctrl is held from the drag's first step until it ends."""
    app.js(f"{source}.focus(); return true;")
    app.wait(f"document.activeElement === {source}", "the field taking the focus")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+Home"] + ["Right"] * start + ["shift+Right"] * length, check=True)
    app.wait(f"{source}.selectionStart === {start} && {source}.selectionEnd === {start + length}", "the text selected by keys")
    x, y, under = app.js(f"window.__drags = []; window.__overOn = null; const [x, y] = letterAt({source}, {start + 1}); "
                         f"return [x, y, document.elementFromPoint(x, y) === {source}];")
    if not under:
        raise Failure(f"the selection's second letter, at ({x}, {y}), should lie on its field")
    to_x, to_y = at or app.js(f"const r = {target}.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2].map(Math.round);")
    window = window_of(app)

    def move_until(at, heard, what):
        """Moves the pointer to `at`, and a pixel back and forth about it, until the page has heard `heard`."""
        for nudge in range(100):
            subprocess.run(["xdotool", "mousemove", "--window", window, str(at[0] + nudge % 2), str(at[1])], check=True)
            if app.js(f"return {heard};"):
                return
        raise Failure(f"{what} did not happen; the page heard {app.js('return window.__drags.slice(-6);')}")

    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "mousedown", "1"], check=True)
    try:
        for step in range(1, 11):
            moves = app.js("return window.__moves;")
            move_until((x + (to_x - x) * step // 10, y + (to_y - y) * step // 10), f"window.__moves > {moves}",
                       "the page hearing the pointer move")
            if ctrl and step == 1:
                subprocess.run(["xdotool", "keydown", "Control_L"], check=True)
        move_until((to_x, to_y), f"window.__overOn === {target}", "the drag heard over the target")
    finally:
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        if ctrl:
            subprocess.run(["xdotool", "keyup", "Control_L"], check=True)
    app.wait("window.__drags.some((d) => d.startsWith('dragend'))", "the drag's end")


# Text dragged from a field onto the date field beside it: the field's text, the part dragged, and the date
# the drop gives (None for one refused).
DATE_DROPS = [("some junk words here", "junk words", None),
              ("call 2027-03-15 10:00 sharp", "2027-03-15 10:00", "2027-03-15"),
              ("due 05/06/2027", "05/06/2027", None)]


def check_date_drop(app, field_id, other_id, where, drops):
    """Text of the field `other_id` dragged onto the date field with the real pointer (`drops`, as DATE_DROPS):
    a drop the date refuses, with its line asking for the year first, leaves both fields as they were; one it
    takes moves the text, out of the field it came from, as any drag of text does."""
    field, other = f"byId({json.dumps(field_id)})", f"byId({json.dumps(other_id)})"
    line = f"[...document.querySelectorAll('[role=alert]')].some((a) => a.textContent === {json.dumps(PASTE_YEAR_FIRST)})"
    app.js(DROP_PROBE)
    app.js(f"{field}.scrollIntoView({{ block: 'center', behavior: 'instant' }}); return true;")
    for text, dragged, taken in drops:
        date = app.js(f"return {field}.value;")
        app.js(f"{other}.focus(); {other}.select(); return true;")
        type_text(app, text)
        drag_text(app, other, text.index(dragged), len(dragged), field)
        app.wait(line if taken is None else f"{field}.value === {json.dumps(taken)}",
                 f"{dragged!r} dropped on {where} {'refused' if taken is None else 'taken'}")
        after = app.js(f"return {{ drags: window.__drags.filter((d) => !d.startsWith('dragover')), "
                       f"fields: [{other}.value, {field}.value], line: {line} }};")
        expected = [text, date] if taken is None else [text.replace(dragged, "", 1), taken]
        if after["fields"] != expected or after["line"] != (taken is None):
            raise Failure(f"{where}: {dragged!r} dragged from {text!r} should leave the fields {expected}"
                          f"{', refused with a line asking for the year first' if taken is None else ''}, not {after}")
    # WebKitGTK gives the first press after a drag no pointerdown (the drag cancelled the pointer, and the
    # release that ended it never reached the page): a press on the date field ends that, so the checks that
    # follow hear their presses whole.
    releases = app.js("return window.__releases;")
    x, y = app.js(f"const r = {field}.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2].map(Math.round);")
    subprocess.run(["xdotool", "mousemove", "--window", window_of(app), str(x), str(y), "click", "1"], check=True)
    app.wait(f"window.__releases > {releases}", f"a press on {where} after the drags")


def close_toasts(app):
    app.js('document.querySelectorAll("li[data-variant] button[aria-label=Close]").forEach((b) => b.click()); return true;')
    app.wait("document.querySelectorAll('li[data-variant]').length === 0", "the toasts closing")


def key_times(app, fields):
    """How long the page took over the keys pressed in `fields`, in ms: how many, the median and the longest."""
    times = sorted(app.js(f"return {json.dumps(fields)}.flatMap((id) => window.__keyTimes[id] ?? []);"))
    return f"{len(times)} keys, {times[len(times) // 2]:.1f} ms median, {times[-1]:.1f} ms at most"


def choose(app, select_id, typed, option):
    """Opens the list of the select `select_id` by Enter, types the start of `option` and takes it by Enter."""
    app.js(f"byId({json.dumps(select_id)}).focus(); return true;")
    press(app, "Return")
    app.wait('!!document.querySelector("[role=listbox]")', f"the list of #{select_id} open")
    subprocess.run(["xdotool", "type", "--delay", "20", typed], check=True)
    app.wait(f'document.querySelector("[role=option][data-highlighted]")?.textContent === {json.dumps(option)}', f"{option} picked out")
    press(app, "Return")
    app.wait(f"byId({json.dumps(select_id)}).textContent === {json.dumps(option)}", f"{option} chosen")


def retype(app, field, text):
    """Clicks the page's `field`, selects all it holds by Ctrl+A and types `text` over it with real keys."""
    click_on(app, field)
    app.wait(f"document.activeElement === {field}", "the field taking the focus by a click")
    press(app, "ctrl+a")
    type_into(app, field, text)


def line_of(app, field_id):
    """The line under the number field `field_id` that describes it, or None."""
    return app.js(f'const f = byId({json.dumps(field_id)}); return f.hasAttribute("aria-describedby") ? '
                  'byId(f.getAttribute("aria-describedby")).textContent : null;')


def check_decimal_comma(app, data):
    """A balance typed "1,25" is 1.25 BTC; "18,000", which could be 18 or 18000, is refused in place; a fee rate
    typed "10,5" plans at 10.5 sat/vB."""
    go_to(app, "#/portfolio", 'buttonNamed("Add wallet")')
    open_by_keyboard(app, "Add wallet", "Add wallet opening")
    type_text(app, "Broker")
    choose(app, "wallet-custody", "Exchange", "Exchange (watch-only)")
    add = '[...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent.trim() === "Add wallet")'
    retype(app, 'byId("wallet-balance")', "18,000")
    app.wait(f'document.querySelector("[role=dialog] [role=alert]")?.textContent === "Write 18000 or 18" && ({add}).disabled',
             "18,000 refused in place, Add wallet off")
    retype(app, 'byId("wallet-balance")', "1,25")
    shown = app.js('return byId("wallet-balance").value;')
    if shown != "1,25" or line_of(app, "wallet-balance") is not None:
        raise Failure(f"the balance should show 1,25 as typed, with no line under it: {shown!r}, {line_of(app, 'wallet-balance')!r}")
    app.js(f"({add}).focus(); return true;")
    app.wait(f"document.activeElement === ({add}) && !({add}).disabled", "Add wallet ready")
    press(app, "Return")
    app.wait('!dialogOpen() && document.body.innerText.includes("Broker")', "the holding saved and listed")
    stored = app.js('return (await window.__PELTO__.invoke("list_wallets")).find((w) => w.name === "Broker")?.manual_balance_sats;')
    if stored != 125_000_000:
        raise Failure(f"a balance typed 1,25 should store 125000000 sats, not {stored}")

    add_spendable_coin(data)
    go_to(app, "#/spend", 'byId("spend-fee")')
    choose(app, "spend-wallet", "Keys", "Keys")
    type_into(app, 'byId("spend-destination")', ADDRESS)
    type_into(app, 'byId("spend-amount")', "0,001")
    # Under 1 sat/vB a rate is taken, the field saying that older nodes may not relay it.
    retype(app, 'byId("spend-fee")', "0,5")
    shown = app.js('return { invalid: byId("spend-fee").getAttribute("aria-invalid"), off: buttonNamed("Generate plan").disabled };')
    if shown != {"invalid": None, "off": False} or line_of(app, "spend-fee") != LOW_FEE:
        raise Failure(f"a fee rate typed 0,5 should be taken with the line {LOW_FEE!r}: {shown}, {line_of(app, 'spend-fee')!r}")
    retype(app, 'byId("spend-fee")', "10,5")
    press_button(app, "Generate plan")
    app.wait('!!document.querySelector("[aria-label^=\'Unsigned PSBT\']")?.value', "the plan made")
    fee, vbytes = psbt_fee(app.js('return document.querySelector("[aria-label^=\'Unsigned PSBT\']").value;'))
    if abs(fee / 10.5 - vbytes) > 2:
        raise Failure(f"a fee rate typed 10,5 should pay 10.5 sat/vB: {fee} sats on {vbytes} vB")
    return fee, vbytes


# A cost read two ways, the line it is refused with, and a grouping that reads one way only.
COST_TWO_WAYS = ("250.125", "Write 250125, or round 250.125 to 2 decimals")
TYPE_YEAR_FIRST = "Type the date year first, as yyyy-mm-dd"
NOTE_TOO_LONG = "Keep the note to 500 characters at most."


def check_basis_read_as_typed(app):
    """In a coin's cost basis dialog, opened by the keyboard, with real keys: a cost "250.125" is refused with
    both its readings and "1.250.000" reads; a date typed day first keeps its digits as typed, refused in
    place as it is typed, and becomes the one date it can be once whole, while "1/2/2025" stays refused with
    both; a note typed past 500 characters says so in place, Save and Clear basis off. Nothing below moves,
    and nothing is stored as the dialog closes."""
    stored = app.js('return (await window.__PELTO__.invoke("list_utxos", { filter: {} }))[0];')
    open_by_keyboard(app, "Basis", "the cost basis dialog opening")
    buttons = "[buttonNamed('Save'), buttonNamed('Clear basis')]"
    tops = f"{buttons}.map((b) => b.getBoundingClientRect().top)"
    at = app.js(f"return {tops};")

    def shown(field_id):
        return app.js(f"return {{ value: byId({json.dumps(field_id)}).value, line: null, "
                      f"off: {buttons}.map((b) => b.disabled), tops: {tops} }};") | {"line": line_of(app, field_id)}

    cost = 'byId("basis-cost")'
    for typed, line in [COST_TWO_WAYS, ("1.250.000", None)]:
        retype(app, cost, typed)
        answer = shown("basis-cost")
        if answer["line"] != line or answer["off"][0] != (line is not None) or answer["tops"] != at:
            raise Failure(f"a cost typed {typed!r} should {'be refused with ' + repr(line) if line else 'read'}, Save "
                          f"{'off' if line else 'on'}, nothing moving from {at}: {answer}")

    date = 'byId("basis-date")'
    for typed, value, line in [("15.11.202", "15.11.202", TYPE_YEAR_FIRST), ("3", "2023-11-15", None),
                               ("1/2/2025", "1/2/2025", "Year first: 2025-02-01 or 2025-01-02")]:
        if typed != "3":
            click_on(app, cost)
            click_on(app, date)
            app.wait(f"document.activeElement === {date} && {date}.selectionEnd - {date}.selectionStart === {date}.value.length",
                     "the date field taking the focus by a click, its date selected")
        type_into(app, date, typed, f"{date}.value === {json.dumps(value)}")
        answer = shown("basis-date")
        if answer["line"] != line or answer["tops"] != at:
            raise Failure(f"typed {typed!r}, the date should read {value!r} with the line {line!r}, nothing moving from "
                          f"{at}: {answer}")

    note = 'byId("basis-note")'
    click_on(app, note)
    copy("n" * 499)
    press(app, "ctrl+a")
    press(app, "ctrl+v")
    app.wait(f"{note}.value.length === 499", "499 characters pasted into the note")
    for typed, length, line in [("a", 500, None), ("b", 501, NOTE_TOO_LONG)]:
        type_into(app, note, typed, f"{note}.value.length === {length}")
        answer = shown("basis-note")
        answer["value"] = f"{len(answer['value'])} characters"
        if answer["line"] != line or answer["off"] != [line is not None] * 2 or answer["tops"] != at:
            raise Failure(f"a note of {length} characters should {'say ' + repr(line) if line else 'show no line'}, "
                          f"Save and Clear basis {'off' if line else 'on'}, nothing moving from {at}: {answer}")
    press(app, "Escape")
    app.wait("!dialogOpen()", "the cost basis dialog closing")
    after = app.js('return (await window.__PELTO__.invoke("list_utxos", { filter: {} }))[0];')
    if after != stored:
        raise Failure(f"a dialog closed without saving should store nothing: {stored} became {after}")


# Longer than a list's name may be (60 characters); SEED, cut there, would be ten words and a part, no phrase
# to the screen, and stored.
LONG_NAME = "Cake wallet on the old phone, the one with the cracked screen and the blue case"
TOO_LONG = "Give the list a name of 1 to 60 characters."
SEED_WARNED = ('[...document.querySelectorAll("[role=alert]")]'
               '.some((a) => a.textContent.startsWith("This looks like a seed phrase"))')


def check_list_name_limit(app):
    """The new list's name keeps all it is given, by real keys, Ctrl+V and the middle button: a text over the
    limit is said to be too long, on a line whose room was kept (nothing below it moves), a phrase is warned
    about, and Create stays disabled; nothing is created."""
    tab = '[...document.querySelectorAll("[role=tab]")].find((t) => t.textContent.startsWith("Saved addresses"))'
    go_to(app, "#/receive", tab)
    click_on(app, tab)
    field = 'byId("new-list")'
    app.wait(f"!!{field}", "the Saved addresses tab")
    below = '[...document.querySelectorAll("h2")].find((h) => h.textContent === "No lists yet")'
    app.wait(f"!!({below})", "the empty list's card")
    top = app.js(f"return {below}.getBoundingClientRect().top;")
    line = f"[...document.querySelectorAll('[role=alert]')].some((a) => a.textContent === {json.dumps(TOO_LONG)})"
    for text, by, shown in [(LONG_NAME, "keys", line), (LONG_NAME, "the middle button", line),
                            (SEED, "keys", SEED_WARNED), (SEED, "ctrl+v", SEED_WARNED),
                            (SEED, "the middle button", SEED_WARNED)]:
        app.js(f"{field}.focus(); return true;")
        app.wait(f"document.activeElement === {field}", "the new list's name taking the focus")
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], check=True)
        app.wait(f"{field}.value === '' && !({line}) && !({SEED_WARNED})", "the new list's name emptied")
        if by == "keys":
            subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)
        elif by == "ctrl+v":
            copy(text)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+v"], check=True)
        else:
            copy(text, "primary")
            middle_click(app, field, 0.5)
        answer = app.js(f"return {{ ok: await until(() => {field}.value.length >= {len(text)} && ({shown})), value: {field}.value, "
                        f"create: buttonNamed('Create').disabled, top: {below}.getBoundingClientRect().top }};")
        if not answer["ok"] or answer["value"] != text or not answer["create"]:
            raise Failure(f"{text!r} given by {by} should stay whole in the new list's name, be "
                          f"{'said too long' if shown == line else 'warned about'}, and keep Create disabled: {answer}")
        # A phrase's warning comes on a line of its own below; the line of a text too long has its room kept.
        if shown == line and answer["top"] != top:
            raise Failure(f"what lies below the new list's name moved from {top} to {answer['top']} as {by} gave it {text!r}")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], check=True)
    app.wait(f"{field}.value === ''", "the new list's name emptied")
    lists = app.js('return await window.__PELTO__.invoke("list_address_lists");')
    if lists != []:
        raise Failure(f"no list should have been created: {lists}")


def check_fields(app):
    app.js(HELPERS)
    check_kept_key(app)
    check_forgotten_seed(app)
    check_forgotten_derivation_path(app)
    check_forgotten_edited_phrase(app)
    check_kept_cosigner_key(app)
    check_saved_vault_starts_clean(app)
    go_to(app, "#/inheritance", 'byId("review-by")')
    check_date_ring(app, "review-by", "Review this packet by")
    check_date_edits(app, "review-by", "Save reminder", "Review this packet by")
    type_into(app, 'byId("review-note")', "half a date")
    check_unfinished_date(app, "review-by", "Save reminder", "Review this packet by")
    stored = app.js('return await window.__PELTO__.invoke("get_review_reminder");')
    if stored["review_by"] is not None or stored["note"] is not None:
        raise Failure(f"a refused review date should store nothing: {stored}")
    check_click_and_type(app, "review-by", "20311215", "2031-12-15", "review-note", "Review this packet by")
    press_button(app, "Save reminder")
    app.wait('[...document.querySelectorAll("li[data-variant]")].some((t) => t.innerText.includes("Reminder saved"))',
             "the reminder saved")
    stored = app.js('return await window.__PELTO__.invoke("get_review_reminder");')
    if stored != {"review_by": "2031-12-15", "note": "half a date kept", "overdue": False}:
        raise Failure(f"the review date typed after a click should be saved: {stored}")
    # Closed, so that the next checks see only toasts of their own.
    close_toasts(app)
    check_date_drag(app, "review-by", "review-note", "Review this packet by")
    check_date_paste(app, "review-by", "Review this packet by", "15.03.2024", "2024-03-15")
    press_button(app, "Save reminder")
    app.wait('[...document.querySelectorAll("li[data-variant]")].some((t) => t.innerText.includes("Reminder saved"))',
             "the reminder saved")
    stored = app.js('return await window.__PELTO__.invoke("get_review_reminder");')
    if stored["review_by"] != "2024-03-15":
        raise Failure(f"the review date pasted should be saved: {stored}")
    close_toasts(app)
    check_date_drop(app, "review-by", "review-note", "Review this packet by", DATE_DROPS)

    go_to(app, "#/utxos", 'buttonNamed("Basis")')
    open_by_keyboard(app, "Basis", "the cost basis dialog opening")
    check_date_ring(app, "basis-date", "Date acquired")
    check_date_edits(app, "basis-date", "Save", "Date acquired")
    type_into(app, 'byId("basis-cost")', "3489849")
    check_unfinished_date(app, "basis-date", "Save", "Date acquired")
    coin = app.js('return (await window.__PELTO__.invoke("list_utxos", { filter: {} }))[0];')
    if coin["acquisition_cost_fiat"] is not None:
        raise Failure(f"a refused cost basis date should store nothing: {coin}")
    check_click_and_type(app, "basis-date", "20240315", "2024-03-15", "basis-note", "Date acquired")
    press_button(app, "Save")
    shown = 'document.body.innerText.includes("3,489,849 USD · 2024-03-15")'
    closed = app.js(f"return {{ ok: await until(() => !dialogOpen() && {shown}), focus: focused() }};")
    if not closed["ok"]:
        coin = app.js('return (await window.__PELTO__.invoke("list_utxos", { filter: {} }))[0];')
        rows = app.js("return [...document.querySelectorAll('tbody tr')].map((r) => r.innerText);")
        raise Failure(f"the saved cost should show grouped in the coin's row: rows {rows}, stored "
                      f"{coin['acquisition_cost_fiat']} {coin['acquisition_date']}, {app.js('return state();')}")
    # Looked at in the same turn as the dialog is seen gone: the focus is back on the coin's Basis button.
    if closed["focus"] != "button Basis":
        raise Failure(f"once the cost basis dialog has gone, the focus should be on the coin's Basis button, not {closed['focus']}")
    press(app, "Return")
    app.wait('dialogOpen() && byId("basis-date")?.value === "2024-03-15"', "the cost basis dialog opening again")
    check_date_drag(app, "basis-date", "basis-cost", "Date acquired")
    check_date_drop(app, "basis-date", "basis-note", "Date acquired", [("bought at the shop", "ught", None)])
    check_date_paste(app, "basis-date", "Date acquired", "March 16, 2023", "2023-03-16")
    press_button(app, "Save")
    app.wait('!dialogOpen() && document.body.innerText.includes("3,489,849 USD · 2023-03-16")', "the pasted date saved")
    coin = app.js('return (await window.__PELTO__.invoke("list_utxos", { filter: {} }))[0];')
    if coin["acquisition_date"] != "2023-03-16":
        raise Failure(f"the cost basis date pasted should be saved: {coin['acquisition_date']}")

    check_basis_read_as_typed(app)

    print(f"handled: date fields {key_times(app, ['review-by', 'basis-date'])}, their script "
          f"{key_times(app, ['review-by script', 'basis-date script'])}; "
          f"plain fields {key_times(app, ['review-note', 'basis-cost', 'basis-note'])}")

    check_list_name_limit(app)

    # Fiat amounts, in a process whose locale groups nothing.
    go_to(app, "#/portfolio", 'buttonNamed("Add wallet")')
    app.wait('document.body.innerText.includes("$3,489,849")', "the holdings' fiat value grouped")
    fee, vbytes = check_decimal_comma(app, os.path.join(sys.argv[2], "data"))
    print("the kept key selected whole by Tab, Shift+Tab and a click, a refused seed phrase forgotten (in the key field, in "
          "Derivation path, and cut short after its warning), a kept cosigner's key selected by a click, a saved vault "
          "leaving Add a wallet at its start; "
          "both date fields ringed by Tab and Shift+Tab, edited in place by Home, Left, Right, Backspace, Delete and digits, "
          "taking a whole date pasted by Ctrl+V or the middle button wherever the caret is and refusing one of "
          "uncertain order, selecting the whole date on a first drag, also on coming back to the window, "
          "refusing a date typed in part until Backspace clears it, taking the digits "
          "typed after a click, the next click landing where aimed; "
          "fiat amounts grouped under LANG=C.UTF-8; "
          "the new list's name keeping a text over its limit whole, typed or pasted by the middle button, said too long "
          "with Create off, and a phrase over it warned about whole by keys, Ctrl+V and the middle button; "
          "a vault's threshold judged against the cosigners with a key; a cost read two ways refused with both, a date typed "
          "day first kept as typed and refused in place, a note over 500 characters said too long with Save off, nothing moving; "
          f"a balance typed 1,25 stored as 125000000 sats, 18,000 refused in place, a fee rate of 0,5 taken with its line, "
          f"one typed 10,5 paying {fee} sats on {vbytes} vB")


if __name__ == "__main__":
    # The C locale groups no digits: the fiat amounts must not take their grouping from it.
    for name in [n for n in os.environ if n.startswith("LC_")]:
        del os.environ[name]
    os.environ["LANG"] = "C.UTF-8"
    run_in_window("desktop fields", set_up, check_fields)
