#!/usr/bin/env python3
"""Drops of text in the real window, dragged with the real pointer (xdotool) under a window manager: in and
between the text and number fields of pages and dialogs, a drop moves exactly the text dragged, or copies it
with Ctrl held, to the place it lands; a number field refuses words in place, with a line, and neither field
changes; Ctrl+Z then undoes a move in both fields at once, and Ctrl+Shift+Z makes it again; text dragged from
another program's window goes in whole.
    desktop_drops.py <path to pelto-smoke> <scratch folder> <path to pelto-text-source>"""
import json
import subprocess
import sys
from typing import NamedTuple

from desktop_fields import DROP_PROBE, HELPERS, choose, drag_text, go_to, open_by_keyboard, set_up
from desktop_keys import Failure, press, run_in_window, window_of

# In the page: the point of the window at the gap before the letter `at` of the one-line field `f`, measured in
# the field's own font apart from the application's code; "end" for a point past its text; "line 2" for the
# start of the second line of a text area.
POINTS = """
window.dropPoint = (f, at) => {
  const s = getComputedStyle(f);
  const r = f.getBoundingClientRect();
  const left = r.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft);
  if (at === "end") return [r.right - parseFloat(s.paddingRight) - 4, r.top + r.height / 2].map(Math.round);
  if (at === "line 2") return [left + 2, r.top + parseFloat(s.borderTopWidth) + parseFloat(s.paddingTop) - f.scrollTop
    + 1.5 * parseFloat(s.lineHeight)].map(Math.round);
  const pen = document.createElement("canvas").getContext("2d");
  pen.font = s.font;
  return [left - f.scrollLeft + pen.measureText(f.value.slice(0, at)).width, r.top + r.height / 2].map(Math.round);
};
return true;
"""
DROP_A_NUMBER = "Only a number can be dropped here"


class Drop(NamedTuple):
    """A drag of the first `dragged` in `text`, the text of the field `source` (a page expression), onto the field
    `target` holding `holding`, at `at` (see POINTS), with Ctrl held or not; `after`, the two fields' texts after
    the drop, and `line`, the line the field dropped on shows then, if any."""
    what: str
    source: str
    text: str
    dragged: str
    target: str
    holding: str
    at: object
    ctrl: bool
    after: tuple
    line: str | None = None


def field(field_id):
    return f"byId({json.dumps(field_id)})"


SPEND, FEE = field("spend-destination"), field("spend-fee")
LABEL, AMOUNT = field("receive-label"), field("receive-amount")
NODE_LABEL, HOST = field("node-label"), field("node-host")
NOTE, COST = field("basis-note"), field("basis-cost")
CUSTOM, PRICE = field("receive-check-custom"), field("fiat-price")
LETTER = 'labelled("Letter")'

# Where each group of drops is made, how it is reached, and the drops.
DROPS = [
    ("Spend", lambda app: go_to(app, "#/spend", FEE), [
        Drop("text onto a number field, between its digits", SPEND, "fee 12 please", "12", FEE, "15", 1, False,
             ("fee  please", "1125")),
        Drop("words onto a number field, refused", SPEND, "fee abc please", "abc", FEE, "15", "end", False,
             ("fee abc please", "15"), DROP_A_NUMBER),
    ]),
    ("Receive", lambda app: go_to(app, "#/receive", LABEL), [
        Drop("text onto an empty number field", LABEL, "for 2500 sats tip", "2500", AMOUNT, "", "end", False,
             ("for  sats tip", "2500")),
        Drop("a word to the end of its own field", LABEL, "call Anna soon", "Anna", LABEL, "call Anna soon", "end", False,
             ("call  soonAnna", "call  soonAnna")),
    ]),
    ("the connection dialog", lambda app: (go_to(app, "#/node", 'buttonNamed("Add connection")'),
                                           open_by_keyboard(app, "Add connection", "the connection dialog opening")), [
        Drop("text to the start of another text field", NODE_LABEL, "Pi on 50001", "on", HOST, "pi.lan", 0, False,
             ("Pi  50001", "onpi.lan")),
        Drop("text copied with Ctrl", NODE_LABEL, "Pi on 50001", "50001", HOST, "pi.lan", "end", True,
             ("Pi on 50001", "pi.lan50001")),
    ]),
    ("the cost basis dialog", lambda app: (close_dialog(app), go_to(app, "#/utxos", 'buttonNamed("Basis")'),
                                           open_by_keyboard(app, "Basis", "the cost basis dialog opening")), [
        Drop("an amount with a decimal comma onto a number field", NOTE, "paid 1,25 cash", "1,25", COST, "", "end", False,
             ("paid  cash", "1,25")),
    ]),
    ("Settings", lambda app: (close_dialog(app), go_to(app, "#/settings", PRICE),
                              choose(app, "receive-check", "Custom", "Custom amount…")), [
        Drop("a grouped number onto the end of another", CUSTOM, "5 000", "5 000", PRICE, "18,000", "end", False,
             ("", "18,0005 000")),
    ]),
    ("Inheritance", lambda app: go_to(app, "#/inheritance", LETTER), [
        Drop("a word to the start of its text area's next line", LETTER, "Seeds: safe\nDevice: drawer", "safe", LETTER,
             "Seeds: safe\nDevice: drawer", "line 2", False, ("Seeds: \nsafeDevice: drawer",) * 2),
    ]),
]


def set_text(app, element, text):
    """Gives the page's field `element` the focus and types `text` over all it holds with real keys, its lines
    with Return between them."""
    app.js(f"{element}.focus(); {element}.select(); return true;")
    app.wait(f"document.activeElement === {element}", "the field taking the focus")
    press(app, "BackSpace")
    app.wait(f"{element}.value === ''", "the field emptied")
    for i, part in enumerate(text.split("\n")):
        if i:
            press(app, "Return")
        subprocess.run(["xdotool", "type", "--delay", "20", part], check=True)
    app.wait(f"{element}.value === {json.dumps(text)}", f"{text!r} typed")


def close_dialog(app):
    press(app, "Escape")
    app.wait("!dialogOpen()", "the dialog closing")


def holds(texts, *fields):
    """A page expression: whether the `fields` hold the `texts`."""
    return f"[{', '.join(f'{f}.value' for f in fields)}].every((t, i) => t === {json.dumps(texts)}[i])"


# The line under the field `f`, if it shows one.
LINE = "((f) => f.hasAttribute('aria-describedby') ? byId(f.getAttribute('aria-describedby')).textContent : null)"


def make_drop(app, drop):
    """Types the drop's texts into its fields, drags the part with the real pointer, and checks both fields and
    the line under the field dropped on: a refusal's, or none saying the drop was refused."""
    if drop.target != drop.source:
        set_text(app, drop.target, drop.holding)
    set_text(app, drop.source, drop.text)
    at, on = app.js(f"const at = dropPoint({drop.target}, {json.dumps(drop.at)}); "
                    f"return [at, document.elementFromPoint(...at) === {drop.target}];")
    if not on:
        raise Failure(f"{drop.what}: the point {at} to drop on should lie on the field dropped on, in view")
    try:
        drag_text(app, drop.source, drop.text.index(drop.dragged), len(drop.dragged), drop.target, at, drop.ctrl)
    except Failure as e:
        raise Failure(f"{drop.what}: {e}")
    expected = list(drop.after)
    done = f"{LINE}({drop.target}) === {json.dumps(drop.line)}" if drop.line else f"{drop.target} === document.activeElement"
    answer = app.js(f"return {{ ok: await until(() => {holds(expected, drop.source, drop.target)} && {done}), "
                    f"fields: [{drop.source}.value, {drop.target}.value], "
                    f"line: {LINE}({drop.target}), focus: focused() }};")
    if not answer["ok"] or (drop.line is None and answer["line"] == DROP_A_NUMBER):
        raise Failure(f"{drop.what}: {drop.dragged!r} dragged from {drop.text!r} onto {drop.holding!r} at {drop.at}"
                      f"{' with Ctrl' if drop.ctrl else ''} should leave {expected}"
                      f"{f' with the line {drop.line!r}' if drop.line else ', taken'}, not {answer}")


def check_undo(app):
    """After a move between two fields, Ctrl+Z brings both back as they were, and Ctrl+Shift+Z makes the move
    again."""
    go_to(app, "#/spend", FEE)
    drop = DROPS[0][2][0]
    make_drop(app, drop)
    for key, texts in [("ctrl+z", [drop.text, drop.holding]), ("ctrl+shift+z", list(drop.after))]:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
        answer = app.js(f"return {{ ok: await until(() => {holds(texts, SPEND, FEE)}), fields: [{SPEND}.value, {FEE}.value] }};")
        if not answer["ok"]:
            raise Failure(f"{key} after {drop.dragged!r} moved from {drop.text!r} onto {drop.holding!r} should leave "
                          f"{texts}, not {answer['fields']}")


def check_other_program(app, text_source):
    """Text dragged from another program's entry into the basis note goes in whole at the place it lands."""
    go_to(app, "#/utxos", 'buttonNamed("Basis")')
    open_by_keyboard(app, "Basis", "the cost basis dialog opening")
    set_text(app, NOTE, "bought for")
    given, dragged, expected = "paid 1,25 cash today", "1,25 cash ", "bought 1,25 cash for"
    # The other window lies at the screen's bottom left, over nothing the drag needs.
    start = given.index(dragged)
    other = subprocess.Popen([text_source, given, str(start), str(start + len(dragged)), "0", "560"],
                             stdout=subprocess.PIPE, text=True)
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^pelto-text-source$"],
                               capture_output=True, text=True, check=True).stdout.split()
        subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], check=True)
        ready = other.stdout.readline().split()
        if not ready or ready[0] != "READY":
            raise Failure(f"the other program did not show its text: {ready}")
        x, y = int(ready[1]), int(ready[2])
        app.js("window.__overOn = null; return true;")
        to_x, to_y = app.js(f"return dropPoint({NOTE}, {len('bought ')});")
        window = window_of(app)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], check=True)
        try:
            # Moved in steps from below the note, then about the point until the page hears the drag there.
            for step in range(10):
                subprocess.run(["xdotool", "mousemove", "--window", window, str(to_x), str(to_y + 200 - 20 * step)], check=True)
            for nudge in range(100):
                subprocess.run(["xdotool", "mousemove", "--window", window, str(to_x + nudge % 2), str(to_y)], check=True)
                if app.js(f"return window.__overOn === {NOTE};"):
                    break
            else:
                raise Failure("the drag from the other program was never heard over the basis note")
        finally:
            subprocess.run(["xdotool", "mouseup", "1"], check=True)
        answer = app.js(f"return {{ ok: await until(() => {NOTE}.value === {json.dumps(expected)}), note: {NOTE}.value }};")
        if not answer["ok"]:
            raise Failure(f"{dragged!r} dragged from another program into the basis note {'bought for'!r} after its "
                          f"first word should give {expected!r}, not {answer['note']!r}")
    finally:
        other.terminate()
        other.wait()


def check_drops(app):
    app.js(HELPERS)
    app.js(DROP_PROBE)
    app.js(POINTS)
    for where, reach, drops in DROPS:
        reach(app)
        for drop in drops:
            make_drop(app, drop)
    check_undo(app)
    check_other_program(app, sys.argv[3])
    print(f"{sum(len(d) for _, _, d in DROPS)} drops in {len(DROPS)} places moved or copied exactly what was dragged "
          "or were refused in place; Ctrl+Z undid a move in both fields and Ctrl+Shift+Z made it again; "
          "text from another program went in whole")


if __name__ == "__main__":
    run_in_window("desktop drops", set_up, check_drops)
