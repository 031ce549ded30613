#!/usr/bin/env python3
"""Dialogs in the real window, by real key presses and a real wheel (xdotool) on the display that DISPLAY
names, under a window manager: a wallet's details open with the focused Copy button in view; no dialog, nor
anything in one, scrolls sideways, by its widths or by a sideways wheel turned over it, while the rings of
the fields at the body's edges stay whole; Add wallet's key field lies still in every frame while a key, or a
text long enough for its ten lines, is typed into it and deleted; a wallet refused by the back end (a
test-network key, then a descriptor with a wrong checksum) shows its error line in view in the dialog's
body at once while Add wallet keeps the focus, and its toast shows its whole text; the question before a
sync through someone else's server, chosen by a click in the palette, shows its focused checkbox's ring
and its label whole. In
each dialog visited the pointer reaches every control all over (no scroll bar lies over one), and a dialog
that scrolls has used the window's height first; in Add node connection as Bitcoin Core RPC a real click on
the cookie folder's icon opens the file chooser. Tab and Shift+Tab go twice round each of these dialogs and
Add wallet's import help, with its tab list, meeting the same stops either way, each whole in view with the
application's ring, also where the key wraps round after a click in the dialog.
    desktop_dialogs.py <path to pelto-smoke> <scratch folder>"""
import json
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # importing the other runs leaves no cache in the source tree
from desktop_cookie_picker import COOKIE_PICKER, open_cookie_field
from desktop_keys import BOUND_S, PASSPHRASE, App, Failure, click, page_settled, press, run_in_window, window_of
from desktop_fields import click_on
from desktop_window import open_palette

XPUB = "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8"
# Ten lines of the key field and more: four cosigners' keys with their origins.
LONG_TEXT = "wsh(sortedmulti(2," + ",".join(f"[0000000{i}/48'/0'/0'/2']{XPUB}/0/*" for i in range(4)) + "))"

# Shared by the scripts below, after desktop_keys' PRELUDE.
HELPERS = """
// The button on show in the main area whose text is `text`.
const mainButton = (text) => [...document.querySelectorAll("main button")].find((b) => b.textContent.trim() === text && b.getClientRects().length);
const dialog = () => [...document.querySelectorAll('[role="dialog"]')].at(-1) ?? null;
const named = (el) => `${el.tagName.toLowerCase()}${el.getAttribute("role") ? "[" + el.getAttribute("role") + "]" : ""} `
  + (el.getAttribute("aria-label") ?? (el.id ? `#${el.id}` : el.textContent.trim().slice(0, 40)));
// What of `el` is cut off: by the window, or by a box around it in the dialog that cuts off what overflows
// it. Answers "" when it shows whole, else where it is cut and by what.
const cutOff = (el) => {
  const r = el.getBoundingClientRect();
  const boxes = [["the window", { top: 0, left: 0, bottom: innerHeight, right: innerWidth }]];
  for (let a = el.parentElement; a && dialog()?.contains(a); a = a.parentElement) {
    if (getComputedStyle(a).overflowY === "visible") continue;
    const b = a.getBoundingClientRect();
    const top = b.top + a.clientTop, left = b.left + a.clientLeft;
    boxes.push([named(a).slice(0, 30), { top, left, bottom: top + a.clientHeight, right: left + a.clientWidth }]);
  }
  const cut = boxes.find(([, v]) => r.top < v.top - 0.5 || r.bottom > v.bottom + 0.5 || r.left < v.left - 0.5 || r.right > v.right + 0.5);
  return cut ? `${named(el)} at ${Math.round(r.top)}..${Math.round(r.bottom)}, ${cut[0]} shows ${Math.round(cut[1].top)}..${Math.round(cut[1].bottom)}` : "";
};
// Where the focus ring of `el` (its outline, drawn outside its edge) is cut off by a box around it in the
// dialog that cuts off what overflows it: "" when it shows whole, or when `el` draws none.
const ringCut = (el) => {
  const s = getComputedStyle(el);
  if (s.outlineStyle === "none") return "";
  const out = parseFloat(s.outlineOffset) + parseFloat(s.outlineWidth);
  const r = el.getBoundingClientRect();
  const ring = { top: r.top - out, left: r.left - out, bottom: r.bottom + out, right: r.right + out };
  for (let a = el.parentElement; a && dialog()?.contains(a); a = a.parentElement) {
    if (getComputedStyle(a).overflowX === "visible") continue;
    const b = a.getBoundingClientRect();
    const left = b.left + a.clientLeft, top = b.top + a.clientTop;
    if (ring.left < left - 0.5 || ring.right > left + a.clientWidth + 0.5 || ring.top < top - 0.5 || ring.bottom > top + a.clientHeight + 0.5)
      return `${named(el)}'s ring ${Math.round(ring.left)}..${Math.round(ring.right)}, ${named(a).slice(0, 30)} shows ${Math.round(left)}..${Math.round(left + a.clientWidth)}`;
  }
  return "";
};
// The dialog and what in it scrolls sideways: wider inside than its view, or scrolled across.
const sideways = () => [dialog(), ...dialog().querySelectorAll("*")]
  .filter((e) => ["auto", "scroll"].includes(getComputedStyle(e).overflowX))
  .filter((e) => e.scrollWidth > e.clientWidth || e.scrollLeft !== 0)
  .map((e) => `${named(e).slice(0, 40)}: scroll width ${e.scrollWidth}, view ${e.clientWidth}, across ${e.scrollLeft}`);
const closeAt = () => Math.round(dialog().querySelector("button > .sr-only").parentElement.getBoundingClientRect().left);
// Whether the toast `t` shows less than its whole title and text.
const toastCut = (t) => [t, ...t.querySelectorAll("div.grid > *")].some((p) => p.scrollHeight > p.clientHeight + 1);
""" + open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "lib", "room.mjs")).read().replace(
    "export function", "function")


def js(app, body):
    return app.js(HELPERS + body)


def wait(app, condition, what):
    """Waits until `condition` holds in the page (with HELPERS); answers the page's state then."""
    return app.wait(f"(() => {{ {HELPERS} return {condition}; }})()", what)


def open_by_keyboard(app, opener, title):
    """Focuses `opener` (an expression for the control) and presses Enter: the dialog titled `title` opens,
    its place recorded from its first frame on (recordPlaces, tests/e2e/lib/room.mjs)."""
    js(app, f"({opener}).focus(); recordPlaces(); return true;")
    wait(app, f"document.activeElement === ({opener})", f'the opener of "{title}" focused')
    press(app, "Return")
    wait(app, f'dialog()?.querySelector("h2")?.textContent.trim() === {json.dumps(title)}', f'"{title}" opening')


def check_placed(app, title):
    """The open dialog has not moved since its first frame, but as it or the window changed size."""
    if moved := js(app, "return placesMoved();"):
        raise Failure(f'"{title}" moved while neither it nor the window changed size: {moved}')


def close_by_keyboard(app, opener, title):
    """The dialog has stayed where it first showed; Escape closes it and gives the focus back to `opener`."""
    check_placed(app, title)
    press(app, "Escape")
    wait(app, f"!dialog() && document.activeElement === ({opener})", f'"{title}" closing, its opener focused')


def check_sideways(app, title):
    """The open dialog is as wide inside as its view, and a sideways wheel turned over it moves nothing."""
    wide = js(app, "return sideways();")
    if wide:
        raise Failure(f'"{title}" scrolls sideways: {wide}')
    x, y, close = js(app, """
const r = dialog().getBoundingClientRect();
window.__wheels = 0;
document.addEventListener("wheel", (e) => { if (e.deltaX && dialog()?.contains(e.target)) window.__wheels++; }, true);
return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2), closeAt()];""")
    subprocess.run(["xdotool", "mousemove", "--window", window_of(app), str(x), str(y)], check=True)
    subprocess.run(["xdotool", "click", "--repeat", "3", "7"], check=True)
    wait(app, "window.__wheels >= 3", f'the sideways wheel over "{title}"')
    # A scroll the wheel started has ended when the dialog has stood still over four looks.
    js(app, """
const seen = [];
await until(() => (seen.push(JSON.stringify([sideways(), closeAt()])), seen.length >= 4 && seen.slice(-4).every((s) => s === seen.at(-1))));
return true;""")
    moved = js(app, "return [sideways(), closeAt()];")
    if moved != [[], close]:
        raise Failure(f'a sideways wheel moved "{title}": {moved[0]}; its Close from x {close} to {moved[1]}')


def check_room(app, title):
    """Every control of the open dialog can be reached all over by the pointer, and the dialog, when
    something in it scrolls, has grown to the window's height first (roomProblems, tests/e2e/lib/room.mjs)."""
    if problems := js(app, "return roomProblems(dialog());"):
        raise Failure(f'"{title}": {problems}')


def settled_cut(app):
    """Once the focused control has stood still over four looks: where it or its ring is cut off, or ""."""
    return js(app, """
const seen = [];
const place = () => JSON.stringify(document.activeElement.getBoundingClientRect());
await until(() => (seen.push(place()), seen.length >= 4 && seen.slice(-4).every((p) => p === seen.at(-1))));
return cutOff(document.activeElement) || ringCut(document.activeElement);""")


def ring_at_rest(app):
    """Whether the focused control shows the application's ring, as it ends up once its colours have faded in."""
    return js(app, "for (const a of document.getAnimations()) if (a instanceof CSSTransition) a.finish(); "
                   "return ringShown(document.activeElement);")


def go_round(app, key, title, laps=2):
    """Presses `key` from the focused control until the focus has gone `laps` times round the dialog, each lap
    meeting the first one's stops in the same order; each stop shows whole in view with the application's
    ring. Answers the first lap's stops, each as [its number, the same on every walk of the page, its name]."""
    js(app, "window.__stopIds ??= new WeakMap(); return true;")
    met, lap = [], None
    for _ in range(30 * laps):
        js(app, "window.__before = document.activeElement; return true;")
        press(app, key)
        wait(app, "document.activeElement !== window.__before", f"{key} moving the focus from {met[-1:] or 'the start'}")
        stop = js(app, """
const el = document.activeElement;
if (!window.__stopIds.has(el)) window.__stopIds.set(el, (window.__stopCount = (window.__stopCount ?? 0) + 1));
return [window.__stopIds.get(el), named(el)];""")
        where = f'{key} in "{title}" after {[name for _, name in met]}'
        if cut := settled_cut(app):
            raise Failure(f"{where}: {cut}")
        if not ring_at_rest(app):
            raise Failure(f"{where}: {stop[1]} shows no ring")
        if lap is None and met and stop == met[0]:
            lap = list(met)
        elif lap is None and stop in met:
            raise Failure(f"{where}: came back to {stop[1]}, leaving the stops after it unwalked")
        if lap and stop != lap[(len(met) - len(lap)) % len(lap)]:
            raise Failure(f"{where}: met {stop[1]} where the first lap met {lap[(len(met) - len(lap)) % len(lap)][1]}")
        met.append(stop)
        if lap and len(met) == len(lap) * laps:
            return lap
    raise Failure(f'{key} never went round "{title}" {laps} times: it met {[name for _, name in met]}')


def check_round(app, title):
    """Tab and Shift+Tab go twice round the open dialog, Shift+Tab meeting Tab's stops the other way round,
    each stop whole in view and ringed (see go_round). After a click on the dialog's title, which gives the
    dialog itself the focus, Shift+Tab goes round to its Close and Tab on to the stop after it, each showing
    its ring; when that stop is a text field, a click there and Shift+Tab reach the Close ringed too."""
    forward = go_round(app, "Tab", title)
    backward = go_round(app, "shift+Tab", title)
    turned = list(reversed(backward))
    if forward[0] in turned:
        at = turned.index(forward[0])
        turned = turned[at:] + turned[:at]
    if turned != forward:
        raise Failure(f'in "{title}" Tab met {[n for _, n in forward]}, Shift+Tab {[n for _, n in backward]}')
    close = js(app, "return window.__stopIds.get(dialog().querySelector('button > .sr-only').parentElement);")
    ids = [number for number, _ in forward]
    first = forward[(ids.index(close) + 1) % len(forward)] if close in ids else [None, "(Close never met)"]
    click_on(app, '[...document.querySelectorAll("[role=dialog] h2")].at(-1)')
    wait(app, "document.activeElement === dialog()", f'a click on the title of "{title}" giving it the focus')
    for key, to in [("shift+Tab", close), ("Tab", first[0])]:
        js(app, "window.__before = document.activeElement; return true;")
        press(app, key)
        wait(app, "document.activeElement !== window.__before", f'{key} after a click in "{title}"')
        at = js(app, "return [window.__stopIds.get(document.activeElement), named(document.activeElement)];") + [ring_at_rest(app)]
        if at[0] != to or not at[2]:
            raise Failure(f'after a click in "{title}", {key} reached {at[1]} ({"ringed" if at[2] else "no ring"})')
    if js(app, 'return document.activeElement.matches("input, textarea");'):
        click_on(app, "document.activeElement")
        press(app, "shift+Tab")
        wait(app, f"window.__stopIds.get(document.activeElement) === {close}", f'shift+Tab after a click on {first[1]} in "{title}" reaching Close')
        if not ring_at_rest(app):
            raise Failure(f'after a click on {first[1]} in "{title}", shift+Tab reached Close with no ring')


def check_details(app):
    """A wallet's details open from its row by Enter, the focused Copy button whole in view."""
    open_by_keyboard(app, 'mainButton("Cold card")', "Cold card")
    at = js(app, "return [focused(), cutOff(document.activeElement)];")
    if at[0] != "button Copy xpub" or at[1]:
        raise Failure(f"the wallet's details should open with Copy xpub focused and in view: {at}")
    check_sideways(app, "Cold card")
    check_room(app, "Cold card")
    check_round(app, "Cold card")
    close_by_keyboard(app, 'mainButton("Cold card")', "Cold card")


def tab_to(app, arrived, what, limit=12):
    """Presses Tab until the page's expression `arrived` holds (the focus on `what`); each stop on the way
    shows its ring whole. Answers the stops."""
    stops = []
    for _ in range(limit):
        at, cut, there = js(app, f"return [focused(), ringCut(document.activeElement), {arrived}];")
        stops.append(at)
        if cut:
            raise Failure(f"the ring is cut off: {cut}")
        if there:
            return stops
        press(app, "Tab")
        wait(app, f"focused() !== {json.dumps(at)}", f"Tab moving the focus from {at}")
    raise Failure(f"Tab never reached {what}: it met {stops}")


def refused(app, key, message):
    """Types `key` into the emptied key field and presses Add wallet from the keyboard: the back end's
    `message` shows in the dialog's body, in view, while Add wallet keeps the focus; the toast that says the
    same shows its whole text."""
    js(app, 'document.getElementById("wallet-source").focus(); return true;')
    press(app, "ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "5", key], check=True)
    wait(app, f'document.getElementById("wallet-source").value === {json.dumps(key)} && '
         '[...dialog().querySelectorAll("p")].some((p) => p.textContent.startsWith("Detected: ") && p.textContent !== "Detected: unknown" && !p.hasAttribute("aria-busy"))',
         "the key typed and its type detected")
    tab_to(app, 'focused() === "button Add wallet"', "Add wallet")
    press(app, "Return")
    wait(app, f'dialog().querySelector(\'[role="alert"]\')?.textContent.includes({json.dumps(message)})',
         f'the refusal "{message}"')
    # The newest toast, in front of any older ones.
    at = js(app, f"""
const toast = [...document.querySelectorAll("li[data-variant]")].at(-1);
const says = toast?.innerText.includes({json.dumps(message)}) ? (toastCut(toast) ? "cut short" : "whole") : "missing";
return [focused(), cutOff(dialog().querySelector('[role="alert"]')), says, toast?.innerText];""")
    if at[:3] != ["button Add wallet", "", "whole"]:
        raise Failure(f'after the refusal "{message}": the focus on {at[0]}, the error line {at[1] or "in view"}, '
                      f"its toast {at[2]}: {at[3]}")


def check_typed_in_place(app):
    """The key field, focused and empty, lies in the same place in every frame while a key is typed into it
    by real keys a little over a frame apart (the lines that go with its kind coming), then deleted by
    Backspace and a whole select (the lines going), and while a text long enough for the field's ten lines
    is typed in and deleted (recordPlaces, tests/e2e/lib/room.mjs): no move but for a window of a new size."""
    source = 'document.getElementById("wallet-source")'
    origin = '!!dialog().querySelector(\'[aria-label="Derivation path"]\')'
    found = ('[...dialog().querySelectorAll("p")].some((p) => p.textContent.startsWith("Detected: ") && '
             '!p.hasAttribute("aria-busy"))')
    js(app, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); return true;")
    js(app, 'recordPlaces("#wallet-source"); return true;')
    subprocess.run(["xdotool", "type", "--delay", "20", XPUB], check=True)
    wait(app, f'{source}.value === {json.dumps(XPUB)} && {origin} && '
         '[...dialog().querySelectorAll("p")].some((p) => p.textContent === "Detected: xpub" && !p.hasAttribute("aria-busy"))',
         "the key typed and found to be an xpub")
    subprocess.run(["xdotool", "key", "--delay", "20"] + ["BackSpace"] * 8 + ["ctrl+a", "BackSpace"], check=True)
    wait(app, f'{source}.value === "" && !{origin}', "the key deleted and its origin fields gone")
    # Typed a cosigner at a time, each part heard whole before the next is sent. The page takes its keys far more
    # slowly than xdotool sends them (about 10 ms a key event on a quiet 8-core machine: the dialog rendered and
    # drawn again, and the text's kind asked afresh), so on a loaded machine the whole text's 751 key events can
    # still be on their way when a bound meant for a hang runs out. A part's keys are a quarter of those.
    typed = ""
    for part in re.findall(r"[^,]*,|[^,]+$", LONG_TEXT):
        subprocess.run(["xdotool", "type", "--delay", "5", part], check=True)
        typed += part
        wait(app, f"{source}.value === {json.dumps(typed)}", f"the long text typed up to {part[-12:]!r}")
    wait(app, f"{source}.rows === 10 && {found}", "the long text in ten lines, and its kind found")
    subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True)
    wait(app, f'{source}.value === "" && !{found}', "the long text deleted")
    js(app, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); return true;")
    if moved := js(app, "return placesMoved(true);"):
        raise Failure(f"the key field moved while a key or a long text was typed into it and deleted, in a page of "
                      f"{js(app, 'return `${innerWidth}x${innerHeight}`;')}: {moved}")
    # The dialog's own record again, for the checks of its place that follow.
    js(app, "recordPlaces(); return true;")


def check_import_help(app):
    """Add wallet's "Where do I find this?" opens the import help, whose tab list Tab and Shift+Tab go round
    with the rest; Escape gives the focus back to the button."""
    helper = '[...dialog().querySelectorAll("button")].find((b) => b.textContent.trim() === "Where do I find this?")'
    open_by_keyboard(app, helper, "How to export a watch-only key")
    check_round(app, "How to export a watch-only key")
    press(app, "Escape")
    wait(app, f'dialog()?.querySelector("h2")?.textContent.trim() === "Add a wallet" && document.activeElement === ({helper})',
         "the import help closing, its opener focused")


def check_list(app, trigger, pick):
    """The select `trigger` (an expression for it) opened by a real click shows its whole list inside the
    window with each option in the pointer's reach (listProblems, tests/e2e/lib/room.mjs); Home and Down
    bring each option whole into the list's view; the real wheel turns the list to its end and back; a
    real click picks the option named `pick`; the first option, picked before, is picked again by the keys."""
    the_list = 'document.querySelector(\'[role="listbox"]\')'
    scroller = f'{the_list}.querySelector("[data-radix-select-viewport]")'
    options = f'[...{the_list}.querySelectorAll(\'[role="option"]\')]'
    shown = (f"((o) => {{ const b = {scroller}.getBoundingClientRect(), r = o.getBoundingClientRect(); "
             "return r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5; })")
    was = js(app, f"return ({trigger}).textContent;")
    click_on(app, trigger)
    wait(app, "listPlaced()", f"the list of {trigger} opening")
    if problems := js(app, f"return listProblems({the_list});"):
        raise Failure(f"the list of {trigger} in {js(app, 'return `${innerWidth}x${innerHeight}`;')}: {problems}")
    # The pointer leaves the list's way, so that it picks out no option while the keys scroll the list.
    subprocess.run(["xdotool", "mousemove", "--window", window_of(app), "0", "0"], check=True)
    count = js(app, f"return {options}.length;")
    press(app, "Home")
    for i in range(count):
        if i:
            press(app, "Down")
        wait(app, f"document.activeElement === {options}[{i}] && {shown}(document.activeElement)",
             f"option {i + 1} of {count} focused whole in the list's view by the keys")
    press(app, "Escape")
    wait(app, f"!{the_list}", "the list closing")
    click_on(app, trigger)
    wait(app, "listPlaced()", f"the list of {trigger} opening again")
    x, y = js(app, f"const r = {the_list}.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];")
    subprocess.run(["xdotool", "mousemove", "--window", window_of(app), str(x), str(y)], check=True)
    for button, end, what in (("5", f"{options}.at(-1)", "down to its end"), ("4", f"{options}[0]", "up to its start")):
        subprocess.run(["xdotool", "click", "--repeat", "12", button], check=True)
        try:
            wait(app, f"{shown}({end})", f"the wheel turning the list {what}")
        except Failure as failure:
            raise Failure(f"{failure}; the list scrolled, shown and long: "
                          f"{js(app, f'return [{scroller}.scrollTop, {scroller}.clientHeight, {scroller}.scrollHeight];')}")
    click_on(app, f"{options}.find((o) => o.textContent === {json.dumps(pick)})")
    wait(app, f"!{the_list} && ({trigger}).textContent === {json.dumps(pick)}", f'"{pick}" picked by the pointer')
    js(app, f"({trigger}).focus(); return true;")
    press(app, "Return")
    wait(app, "listPlaced()", f"the list of {trigger} opened by the keys")
    press(app, "Home")
    wait(app, f"document.activeElement === {options}[0]", "the first option focused by Home")
    press(app, "Return")
    wait(app, f"!{the_list} && ({trigger}).textContent === {json.dumps(was)}", f'"{was}" picked again by the keys')


def check_refusals(app):
    open_by_keyboard(app, 'mainButton("Add wallet")', "Add a wallet")
    subprocess.run(["xdotool", "type", "--delay", "5", "Test key"], check=True)
    wait(app, 'document.getElementById("wallet-name").value === "Test key"', "the name typed")
    check_sideways(app, "Add a wallet")
    check_room(app, "Add a wallet")
    check_list(app, 'document.getElementById("wallet-custody")', "Multisig vault")
    check_round(app, "Add a wallet")
    check_import_help(app)
    # Opened afresh, as it opens for a key to be typed in: the lists and rounds above have had it at its
    # tallest, from where it keeps its place.
    close_by_keyboard(app, 'mainButton("Add wallet")', "Add a wallet")
    open_by_keyboard(app, 'mainButton("Add wallet")', "Add a wallet")
    # The name field, the two selects side by side and the key field reach the body's edges.
    tab_to(app, 'document.activeElement.id === "wallet-source"', "the key field")
    check_typed_in_place(app)
    refused(app, f"wpkh({XPUB}/<0;1;2>/*)", "this descriptor has 3 branches; Pelto takes a receive/change pair")
    refused(app, f"wpkh({XPUB}/0/*)#qqqqqqqq", "the checksum does not match")
    close_by_keyboard(app, 'mainButton("Add wallet")', "Add a wallet")


def check_node_connection(app):
    """Add node connection as Bitcoin Core RPC, the tallest dialog: the pointer reaches every control, a
    click on the cookie folder's icon opens the file chooser, and Tab and Shift+Tab round the dialog from
    its Close, with its body scrolled to the end, keep each control they reach in view."""
    title = "Add node connection"
    open_cookie_field(app)
    check_room(app, title)
    icon = "dialog().querySelector(\"button[aria-label='Choose the cookie file'] svg\")"
    js(app, f'{icon}.scrollIntoView({{ block: "nearest" }}); return true;')
    if not click(app, icon, HELPERS):
        raise Failure("the click on the cookie folder's icon landed elsewhere")
    try:
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", COOKIE_PICKER], check=True,
                       capture_output=True, timeout=BOUND_S)
    except subprocess.TimeoutExpired:
        raise Failure(f"a click on the cookie folder's icon opened no file chooser; the page stands at "
                      f"{json.dumps(js(app, 'return [focused(), dialog().querySelector(`[role=dialog] > div.grid`)?.scrollTop];'))}")
    press(app, "Escape")
    # The picker's button waits while its chooser is open, and takes presses again once the answer is taken.
    wait(app, "window.__answers.length === 1 && window.__answers[0] === null && document.hasFocus() && "
         "!dialog().querySelector(\"button[aria-label='Choose the cookie file']\").matches(':disabled, [aria-disabled=true]')",
         "the file chooser closed with Escape")

    js(app, """
dialog().querySelector("button > .sr-only").parentElement.focus();
for (const e of dialog().querySelectorAll("*")) e.scrollTop = e.scrollHeight;
return true;""")
    check_round(app, title)
    press(app, "Escape")
    wait(app, '!dialog() && focused() !== "body"', f'"{title}" closing')


def check_public_server(app):
    """Sync chosen by a click in the palette, through a server that is someone else's: the question opens
    with its checkbox focused and ringed, though the pointer made the last move, and its label whole in view."""
    question = "Sync through a server that isn't yours?"
    open_palette(app)
    subprocess.run(["xdotool", "type", "--delay", "20", "sync cold card"], check=True)
    item = '[...document.querySelectorAll("[cmdk-item]")].find((i) => i.textContent === "Sync Cold card")'
    wait(app, f"!!({item})", "Sync Cold card offered in the palette")
    click_on(app, item)
    wait(app, f'dialog()?.querySelector("h2")?.textContent.trim() === {json.dumps(question)} && '
         'document.activeElement?.id === "public-server-understood"', "the question opening on its checkbox")
    at = js(app, """
const box = document.activeElement;
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
return [ringShown(box), ringCut(box), cutOff(document.querySelector('label[for="public-server-understood"]'))];""")
    if at != [True, "", ""]:
        raise Failure(f"the question's checkbox should show its ring whole ({at[0]}, {at[1] or 'whole'}) and its "
                      f"label whole in view ({at[2] or 'whole'})")
    check_round(app, question)
    press(app, "Escape")
    wait(app, "!dialog() && document.activeElement !== document.body", "the question closing, the focus handed back")


def set_up(binary, data, errors):
    """A vault and a wallet watched from its extended key, with the key's origin, and an Electrum server that
    is someone else's (nothing listens there: the question comes before any connection)."""
    app = App(binary, data, errors)
    try:
        app.js(f"""
await window.__PELTO__.invoke("vault_init", {{ passphrase: "{PASSPHRASE}", remember: false }});
await window.__PELTO__.invoke("add_wallet", {{ input: {{ name: "Cold card", custody_type: "cold_storage",
  risk_level: "low", source_type: "xpub", network: "bitcoin", xpub: "{XPUB}", master_fingerprint: "73c5da0a",
  derivation_path: "84'/0'/0'" }} }});
await window.__PELTO__.invoke("add_node_config", {{ input: {{ kind: "electrum", label: "Far", host: "::ffff:127.0.0.1",
  port: 1, use_tls: false, use_tor: false }} }});
return true;""")
    finally:
        app.end()


def check_dialogs(app):
    """From Portfolio: a wallet's details, then Add wallet refused twice."""
    js(app, 'document.querySelector(`nav[aria-label=Main] a[href="#/portfolio"]`).focus(); return true;')
    press(app, "Return")
    page_settled(app, "Portfolio", "#/portfolio")
    wait(app, '!!mainButton("Cold card")', "the wallet's row")
    check_details(app)
    check_refusals(app)
    check_public_server(app)
    check_node_connection(app)
    print(f"desktop dialogs: details, sideways wheels, refusals, the public-server question, the pointer's reach, the "
          f"cookie folder's click and Tab and Shift+Tab round five dialogs checked in {js(app, 'return `${innerWidth}x${innerHeight}`;')}")


if __name__ == "__main__":
    # What the file chooser would keep of its own settings stays in this run.
    os.environ["GSETTINGS_BACKEND"] = "memory"
    run_in_window("desktop dialogs", set_up, check_dialogs)
