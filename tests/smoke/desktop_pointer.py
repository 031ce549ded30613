#!/usr/bin/env python3
"""The real pointer over lists and toasts in the real window, with real key presses and a real pointer
(xdotool) under a window manager.
Lists steered by the keys while the pointer rests on them: WebKitGTK sends a resting pointer a move each
time the list scrolls under it, and only a real move of the pointer may highlight an option. On Security's
"Applies to" and Coins' Wallet, fifteen options each, and Add a wallet's Custody type: an option chosen by a
click, the list opened again by Enter under the pointer left there, at the list's top and at its foot (each
reached by a real move, which highlights the option under it); End, Home, Down (to the end and past it,
from where the click left the pointer), Up and a typed name each highlight the option the keys say, and
Enter chooses it, the focus back on the field. A list that scrolls over which the page heard no move of the
resting pointer fails the run: the checks would have shown nothing about such moves.
Toasts: a click aimed at a control on Security that a toast lies over reaches that control.
    desktop_pointer.py <path to pelto-smoke> <scratch folder>"""
import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # importing the other runs leaves no cache in the source tree
from desktop_keys import PASSPHRASE, App, Failure, page_settled, press, run_in_window, window_of
from desktop_fields import click_on

JARS = [f"Jar {i:02d}" for i in range(14)]

# Helpers the checks below call in the page, put there once: tests/e2e/lib/room.mjs's and these.
HELPERS = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "lib", "room.mjs")).read().replace(
    "export function", "function") + """
const buttonNamed = (name) => [...document.querySelectorAll("main button")].find((b) => b.textContent.trim() === name);
const theList = () => document.querySelector('[role="listbox"]');
const optionTexts = () => [...theList().querySelectorAll('[role="option"]')].map((o) => o.textContent);
const highlighted = () => document.activeElement?.getAttribute("role") === "option" ? document.activeElement.textContent : null;
// The option under the page's point, by the engine's own hit test.
const optionAt = (x, y) => document.elementFromPoint(x, y)?.closest('[role="option"]')?.textContent ?? null;
// Whether the list has stood still over the last four looks (a scroll the keys started has ended).
const listTops = [];
const listStill = () => {
  listTops.push(theList().querySelector("[data-radix-select-viewport]").scrollTop);
  return listTops.length >= 4 && listTops.slice(-4).every((t) => t === listTops.at(-1));
};
// The pointer's moves the page hears that leave it where it was: those WebKitGTK sends as a list scrolls.
window.restingMoves = 0;
let lastMove = null;
window.addEventListener("pointermove", (e) => {
  if (lastMove?.[0] === e.screenX && lastMove[1] === e.screenY) window.restingMoves++;
  lastMove = [e.screenX, e.screenY];
}, true);
// The next press of the pointer's button: the control it reached and whether a toast lay over its point
// then (a select's field opens its list as the button goes down, and what the release reaches is the page).
const noteNextClick = () => {
  window.clicked = null;
  document.addEventListener("pointerdown", (e) => {
    const c = e.target.closest("button, a, input, [role=combobox]");
    const over = [...document.querySelectorAll("li[data-variant]")].some((t) => {
      const r = t.getBoundingClientRect();
      return r.left <= e.clientX && e.clientX <= r.right && r.top <= e.clientY && e.clientY <= r.bottom;
    });
    window.clicked = { control: c?.getAttribute("aria-label") || c?.textContent.trim() || null, underToast: over };
  }, { capture: true, once: true });
};
Object.assign(window, { listPlaced, theList, optionTexts, highlighted, optionAt, listStill, buttonNamed,
  controlsThroughToasts, noteNextClick });
return true;
"""


def set_up(binary, data, errors):
    """A vault and fourteen wallets kept by hand, Jar 00 to Jar 13, so Security's and Coins' lists scroll."""
    app = App(binary, data, errors)
    try:
        app.js(f"""
await window.__PELTO__.invoke("vault_init", {{ passphrase: "{PASSPHRASE}", remember: false }});
for (const name of {json.dumps(JARS)}) {{
  await window.__PELTO__.invoke("add_wallet", {{ input: {{ name, custody_type: "other", risk_level: "low",
    source_type: "manual", network: "bitcoin", manual_balance_sats: 1000 }} }});
}}
return true;""")
    finally:
        app.end()


def move_to(app, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window_of(app), str(round(x)), str(round(y))], check=True)


def key_lands(app, key, option, what):
    """Presses `key` in the open list: the option named `option` is highlighted, and stays so once the list
    has stopped scrolling."""
    press(app, key)
    app.wait(f"listStill() && highlighted() === {json.dumps(option)}",
             f"{key} highlighting {option!r} ({what})")


def chosen(app, trigger, option, what):
    """Enter in the open list chooses `option`: the list closes, the field shows it and has the focus."""
    press(app, "Return")
    app.wait(f"!theList() && ({trigger}).textContent === {json.dumps(option)} && document.activeElement === ({trigger})",
             f"Enter choosing {option!r} ({what})")


def check_list(app, trigger, pick, typed):
    """The select `trigger` (an expression for it): `pick` chosen by a click, then the keys over the list
    opened again under the pointer resting where the click left it, near the list's top and near its foot;
    `typed`, typed over the list, names the option it highlights. The checks stand on the moves WebKitGTK
    sends the resting pointer as the list scrolls under it: a list that scrolls and over which the page heard
    none proved nothing, and fails. Answers how many it heard, or None for a list whole in its view."""
    heard_before = app.js("return window.restingMoves;")
    app.js(f"({trigger}).scrollIntoView({{ block: 'center' }}); return true;")
    app.wait("still()", "the page brought to the field")
    click_on(app, trigger)
    app.wait("listPlaced()", f"the list of {trigger} opening")
    click_on(app, f"[...theList().querySelectorAll('[role=option]')].find((o) => o.textContent === {json.dumps(pick)})")
    app.wait(f"!theList() && ({trigger}).textContent === {json.dumps(pick)} && document.activeElement === ({trigger})",
             f"{pick!r} chosen by a click")
    for rest in ["where the click left it", "near the list's top", "near the list's foot"]:
        value = app.js(f"return ({trigger}).textContent;")
        press(app, "Return")
        app.wait(f"listPlaced() && listStill() && highlighted() === {json.dumps(value)}",
                 f"the list opening by Enter on {value!r}, the pointer resting {rest}")
        options = app.js("return optionTexts();")
        scrolls = app.js('const v = theList().querySelector("[data-radix-select-viewport]"); '
                         "return v.scrollHeight > v.clientHeight + 1;")
        if rest != "where the click left it":
            # A real move: the option under the pointer takes the highlight.
            x, y = app.js(f"""const r = theList().getBoundingClientRect();
return [r.left + r.width / 2, {"r.top + 12" if "top" in rest else "r.bottom - 12"}];""")
            move_to(app, x, y)
            app.wait(f"listStill() && highlighted() !== null && highlighted() === optionAt({x}, {y})",
                     f"a real move {rest} highlighting the option under the pointer")
        what = f"the pointer resting {rest}"
        key_lands(app, "End", options[-1], what)
        key_lands(app, "Home", options[0], what)
        # Down to the end and past it once where the click left the pointer; a few steps elsewhere.
        walk = len(options) if rest == "where the click left it" else 4
        for option in options[1:walk]:
            key_lands(app, "Down", option, what)
        if walk == len(options):
            key_lands(app, "Down", options[-1], what)
            key_lands(app, "Up", options[-2], what)
        else:
            key_lands(app, "Up", options[walk - 2], what)
        if rest == "where the click left it":
            key_lands(app, "End", options[-1], what)
            chosen(app, trigger, options[-1], what)
        elif "top" in rest:
            subprocess.run(["xdotool", "type", "--delay", "20", typed], check=True)
            app.wait(f"listStill() && highlighted() === {json.dumps(typed)}",
                     f"typing {typed!r} highlighting it ({what})")
            chosen(app, trigger, typed, what)
        else:
            key_lands(app, "Home", options[0], what)
            chosen(app, trigger, options[0], what)
    heard = app.js("return window.restingMoves;") - heard_before
    if not scrolls:
        return None
    if heard == 0:
        raise Failure(f"the page heard no move of the pointer at rest while the keys steered the list of {trigger}: "
                      "nothing showed that such a move leaves the keys' option highlighted")
    return heard


def check_click_through_toast(app):
    """On Security, Save's toast: the main area scrolled to where the toast lies over a control, a real click
    at a point of that control under the toast's body reaches the control. A toast gone before the click
    leaves nothing to show, so the run tries again with the next toast."""
    for _ in range(5):
        app.wait('document.querySelectorAll("li[data-variant]").length === 0', "the toasts going")
        app.wait('!buttonNamed("Save").disabled && (buttonNamed("Save").focus(), document.activeElement === buttonNamed("Save"))',
                 "Save taking the focus")
        press(app, "Return")
        app.wait('!!document.querySelector("li[data-variant]")', "Save's toast")
        under = app.js("noteNextClick(); return controlsThroughToasts();")
        if not under:
            raise Failure("no control on Security lies under the toast at any place of the main area")
        name, x, y, _ = under[0]
        move_to(app, x, y)
        subprocess.run(["xdotool", "click", "1"], check=True)
        app.wait("window.clicked !== null", f"the click aimed at {name!r} under the toast")
        clicked = app.js("return window.clicked;")
        if not clicked["underToast"]:
            continue
        if clicked["control"] != name:
            raise Failure(f"a click aimed at {name!r} under the toast reached {clicked['control']!r}")
        # A list the click opened closes again.
        if app.js("return !!theList();"):
            press(app, "Escape")
            app.wait("!theList()", "the list closing")
        return name
    raise Failure("each toast went before the click reached the page")


def go_to(app, href, heading):
    app.js(f'document.querySelector(`nav[aria-label=Main] a[href="{href}"]`).focus(); return true;')
    press(app, "Return")
    page_settled(app, heading, href)


def check_pointer(app):
    app.js(HELPERS)
    go_to(app, "#/security", "Security")
    heard = [check_list(app, 'document.getElementById("security-applies-to")', "Jar 07", "Jar 12")]
    through = check_click_through_toast(app)
    go_to(app, "#/utxos", "Coins")
    heard.append(check_list(app, 'document.querySelector("main [role=combobox][aria-label=Wallet]")', "Jar 07", "Jar 12"))
    go_to(app, "#/portfolio", "Portfolio")
    app.js('[...document.querySelectorAll("main button")].find((b) => b.textContent.trim() === "Add wallet").focus(); return true;')
    press(app, "Return")
    app.wait('!!document.getElementById("wallet-custody")', "Add a wallet opening")
    heard.append(check_list(app, 'document.getElementById("wallet-custody")', "Mining", "Hot wallet"))
    size = app.js("return `${innerWidth}x${innerHeight}`;")
    if not any(heard):
        raise Failure(f"no list scrolled under the resting pointer in {size}: nothing showed that its moves "
                      "leave the keys' option highlighted")
    moves = ", ".join("none (the list whole in its view)" if n is None else str(n) for n in heard)
    print(f"desktop pointer: three lists steered by the keys under a resting pointer in {size}, "
          f"the page hearing {moves} moves of the pointer at rest over them; "
          f"a click under a toast reached {through!r}")


if __name__ == "__main__":
    run_in_window("desktop pointer", set_up, check_pointer)
