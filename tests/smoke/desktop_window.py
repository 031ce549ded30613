#!/usr/bin/env python3
"""The frame's rings, the toasts' F8 and the palette's jump, Privacy's sync line and the Node page's rows in
the real window, driven by real key presses and a real pointer (xdotool) under a window manager, with the
pixels read back from the X server:
- the main area's ring shows whole along its four edges while a card lies across its foot;
- F8 with no toast leaves the focus where it is; with a toast it reaches the toasts, whose ring shows whole
  inside the window; a jump made from the palette opened there lands on the new page's heading;
- the sync source line on Privacy breaks between words (only its host may break anywhere);
- "Use as primary" pressed with the pointer leaves no other control under the pointer, and the row's other
  buttons where they were.
    desktop_window.py <path to pelto-smoke> <scratch folder> <path to node>"""
import ctypes
import ctypes.util
import json
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # importing the other runs leaves no cache in the source tree
from desktop_fields import click_on
from desktop_keys import PASSPHRASE, App, Failure, page_settled, press, run_in_window, step_focus, window_of
from desktop_sync import Fixture


class Screen:
    """The X server's picture of the screen (DISPLAY), read pixel by pixel through libX11."""

    def __init__(self):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        for size in (x11.XDisplayWidth, x11.XDisplayHeight):
            size.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11 = x11
        display = self._open()
        self.width, self.height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
        x11.XCloseDisplay(display)

    def _open(self):
        display = self.x11.XOpenDisplay(None)
        if not display:
            raise Failure("cannot open the X display")
        return display

    def pixels(self, x, y, width, height):
        """The colours (r, g, b) of the rectangle (inside the screen), row by row."""
        x11 = self.x11
        display = self._open()
        try:
            image = x11.XGetImage(display, x11.XDefaultRootWindow(display), x, y, width, height, 0xFFFFFFFF, 2)
            if not image:
                raise Failure(f"cannot read the screen at {width}x{height}+{x}+{y}")
            try:
                rows = [[x11.XGetPixel(image, i, j) for i in range(width)] for j in range(height)]
            finally:
                x11.XDestroyImage(image)
        finally:
            x11.XCloseDisplay(display)
        return [[(p >> 16 & 255, p >> 8 & 255, p & 255) for p in row] for row in rows]


def ring_coloured(rgb):
    """Whether a pixel has the ring's orange (hsl(27 96% 53%)), give or take the screen's rounding."""
    r, g, b = rgb
    return r >= 230 and 100 <= g <= 150 and b <= 50


def spans(xs):
    """Runs of consecutive numbers, as [first, last] pairs."""
    runs = []
    for x in xs:
        if runs and x == runs[-1][1] + 1:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return runs


class Window:
    """The application's window on the screen: where its page lies, its pixels and the pointer over it."""

    def __init__(self, app):
        self.app = app
        self.screen = Screen()
        self.id = window_of(app)

    def origin(self):
        """Where the page's top left corner is on the screen (the window manager places the window)."""
        info = subprocess.run(["xwininfo", "-id", self.id], check=True, capture_output=True, text=True).stdout
        at = [re.search(rf"Absolute upper-left {axis}:\s+(-?\d+)", info) for axis in "XY"]
        if not all(at):
            raise Failure(f"xwininfo says nothing of the window's place: {info}")
        return int(at[0].group(1)), int(at[1].group(1))

    def unringed(self, box):
        """The pixels of a 2 px band just inside `box` (the page's left, top, right and bottom) that do not
        show the ring, by side, as runs of page coordinates along it; {} when the band is ring-coloured all
        round. A part of the window beyond the screen's edge (its frame can push it a pixel past) is left out."""
        ox, oy = self.origin()
        left, top, right, bottom = (round(v) for v in box)
        sides = {
            "top": (left, top, right, top + 2),
            "bottom": (left, bottom - 2, right, bottom),
            "left": (left, top, left + 2, bottom),
            "right": (right - 2, top, right, bottom),
        }
        missing = {}
        for side, (x0, y0, x1, y1) in sides.items():
            # On the screen, clipped to it.
            sx0, sy0 = max(ox + x0, 0), max(oy + y0, 0)
            sx1, sy1 = min(ox + x1, self.screen.width), min(oy + y1, self.screen.height)
            if sx1 <= sx0 or sy1 <= sy0:
                continue
            rows = self.screen.pixels(sx0, sy0, sx1 - sx0, sy1 - sy0)
            if side in ("top", "bottom"):
                bad = [sx0 - ox + i for i in range(sx1 - sx0) if not all(ring_coloured(row[i]) for row in rows)]
            else:
                bad = [sy0 - oy + j for j, row in enumerate(rows) if not all(ring_coloured(p) for p in row)]
            if bad:
                missing[side] = spans(bad)
        return missing

    def wait_for_ring(self, box_js, what, unless="false"):
        """Waits until the ring shows whole just inside the box the page's expression `box_js` answers
        ([left, top, right, bottom]); fails naming the stretches where it does not. Answers False at once
        when the page's expression `unless` holds first."""
        missing = None
        for _ in range(100):
            box = self.app.js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); "
                              f"return ({unless}) ? null : {box_js};")
            if box is None:
                return False
            missing = self.unringed(box)
            if not missing:
                return True
        raise Failure(f"{what}: the ring does not show at {json.dumps(missing)} (page pixels, by side)")



def set_up(binary, data, errors, fixture):
    """A vault, two tested connections to the fixture server ("Home", the primary, and "Spare") and a wallet
    synced through them, so Privacy shows its cards and the Node page offers "Use as primary" on Spare."""
    app = App(binary, data, errors)
    wallet = fixture.wallet
    try:
        app.js(f"""
const call = window.__PELTO__.invoke;
await call("vault_init", {{ passphrase: "{PASSPHRASE}", remember: false }});
for (const label of ["Home", "Spare"]) {{
  const config = await call("add_node_config", {{ input: {{ kind: "electrum", label, host: "127.0.0.1",
    port: {fixture.port}, use_tls: false, use_tor: false }} }});
  await call("test_node_connection", {{ id: config.id }});
}}
const wallet = await call("add_wallet", {{ input: {{ name: "Fixture", custody_type: "cold_storage",
  risk_level: "low", source_type: "descriptor", descriptor: {json.dumps(wallet["descriptor"])},
  change_descriptor: {json.dumps(wallet["change_descriptor"])}, network: "regtest" }} }});
await call("sync_wallet", {{ id: wallet.id }});
return true;""")
    finally:
        app.end()


# The sync source line's words that are broken across lines (the host left out), its lines, and whether it
# runs past its card.
SYNC_LINE = """
const line = [...main().querySelectorAll("p")].find((p) => / · (last|never) connected/.test(p.textContent));
if (!line) return null;
const host = line.querySelector("span");
const broken = [];
const rows = new Set();
const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
for (let node; (node = walker.nextNode()); ) {
  for (const word of node.data.matchAll(/\\S+/g)) {
    const range = document.createRange();
    range.setStart(node, word.index);
    range.setEnd(node, word.index + word[0].length);
    const on = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
    on.forEach((t) => rows.add(t));
    if (on.size > 1 && !host?.contains(node)) broken.push(word[0]);
  }
}
return { broken, lines: rows.size, text: line.textContent, overflows: line.scrollWidth > line.clientWidth };
"""



def box_of(selector):
    """A page expression answering [left, top, right, bottom] of the element `selector` finds."""
    return (f"(() => {{ const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect(); "
            "return [r.left, r.top, r.right, r.bottom]; })()")


def check_privacy(app, window):
    page_settled(app, "Privacy", "#/privacy")
    app.wait("main().querySelector('[data-testid=privacy-fact]')", "the Privacy cards")
    line = app.js(SYNC_LINE)
    if not line or line["lines"] < 2:
        raise Failure(f"the sync source line should wrap in its card here: {line}")
    if line["broken"] or line["overflows"]:
        raise Failure(f"the sync source line breaks inside {line['broken']} or runs past its card: {line}")

    # The main area's ring, with a card lying across its foot.
    step_focus(app, "Tab", "main")
    app.js("""
const card = [...main().querySelectorAll("h3")].find((h) => h.textContent === "Breakdown").parentElement.parentElement;
main().scrollTop += card.getBoundingClientRect().top + card.offsetHeight / 2 - main().getBoundingClientRect().bottom;
return true;""")
    covered = app.js("""
const r = main().getBoundingClientRect();
return !!document.elementFromPoint((r.left + r.right) / 2, r.bottom - 4)?.closest("[data-testid], .border");""")
    if not covered:
        raise Failure("a card should lie across the main area's foot")
    window.wait_for_ring(box_of("main"), "the main area")


def open_palette(app):
    press(app, "ctrl+k")
    app.wait('document.activeElement?.matches("[cmdk-input]")', "the palette's field")


def choose_in_palette(app, typed, item):
    """Types `typed` in the open palette and presses Enter once `item` is the one chosen."""
    subprocess.run(["xdotool", "type", "--delay", "20", typed], check=True)
    app.wait(f'document.querySelector("[cmdk-item][data-selected=true]")?.textContent === {json.dumps(item)}',
             f"{item} chosen in the palette")
    press(app, "Return")


def check_toasts_and_jump(app, window):
    """From the focused main area: F8 with no toast, then with one, then a jump from the palette opened in
    the toasts."""
    heard = app.js("return window.__keys.length;")
    press(app, "F8")
    at = app.wait(f'window.__keys.slice({heard}).includes("F8")', "the page hearing F8")
    if at["focus"] != "main Privacy page":
        raise Failure(f"F8 with no toast moved the focus to {at['focus']}")

    hold_toasts_life(app)
    try:
        jump_from_the_toasts(app, window)
    finally:
        let_toasts_go(app)


IN_TOASTS = 'document.activeElement?.matches("[data-toast-pile]")'
A_TOAST = 'document.querySelector("li[data-variant]")'
# How long a toast stays, as the page has it.
TOAST_LIFE_MS = int(re.search(r"TOAST_DURATION_MS = (\d+);", open(os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "../../web/src/components/ui/toast-store.ts")).read()).group(1))


def hold_toasts_life(app):
    """A toast goes a few seconds after it came, the keyboard in the toasts or not, and a busy machine can
    take longer than that from the toast to the palette: the page's timers of a toast's life are held from
    here until let_toasts_go, so that the toast stays whatever the machine's pace."""
    app.js(f"""
window.__heldTimers = [];
window.__setTimeout ??= window.setTimeout;
window.setTimeout = (fn, ms, ...args) => {{
  if (ms !== {TOAST_LIFE_MS}) return window.__setTimeout(fn, ms, ...args);
  window.__heldTimers.push(() => fn(...args));
  return 0;
}};
return true;""")


def let_toasts_go(app):
    """Gives the page its timers back and runs those held, so the toasts held go."""
    app.js("""
window.setTimeout = window.__setTimeout;
for (const run of window.__heldTimers.splice(0)) run();
return true;""")


def jump_from_the_toasts(app, window):
    """Makes a toast, and F8 gives the toasts the focus, showing their ring; Ctrl+K opens the palette there
    and "Node" is chosen: the Node page's heading takes the focus, straight from the palette."""
    open_palette(app)
    choose_in_palette(app, "run local backup", "Run local backup")
    # The palette hands the focus back a moment after it closed.
    app.wait(f'{A_TOAST}?.textContent.includes("Backup created") && document.activeElement !== document.body',
             "the toast Backup created")
    if not app.js("return window.__heldTimers.length > 0;"):
        raise Failure("the toast Backup created came with no timer of its life held")
    press(app, "F8")
    app.wait(IN_TOASTS, "F8 reaching the toasts")
    if not window.wait_for_ring(box_of("[data-toast-pile]"), "the toasts", f"!{IN_TOASTS}"):
        raise Failure("the keyboard left the toasts before their ring showed")

    # Where the palette opens from, and where the focus goes from there.
    app.js("""
window.__landed = [];
window.__openedFrom = null;
if (!window.__watching) {
  window.__watching = true;
  document.addEventListener("focusin", () => window.__landed.push(focused()), { capture: true });
  document.addEventListener("keydown", (e) => {
    if (e.ctrlKey && e.key === "k") window.__openedFrom ??= focused();
  }, { capture: true });
}
return true;""")
    open_palette(app)
    opened_from = app.js("return window.__openedFrom;")
    if not opened_from.startswith("ol "):
        raise Failure(f"the palette opened from {opened_from}, not from the toasts")
    choose_in_palette(app, "go node", "Node")
    app.wait('location.hash === "#/node" && document.activeElement?.matches("main h1") && '
             'document.activeElement.textContent === "Node"', "the Node page's heading taking the focus after the jump")
    landed = app.js("return window.__landed;")
    if landed[-1:] != ["h1 Node"] or any(not stop.startswith("input") for stop in landed[:-1]):
        raise Failure(f"after the jump the focus went to {landed}, not straight to the Node page's heading")


# Spare's row: where each of its buttons lies, by its text (the connection's own button by what it does, since its
# text shows the connection's state).
SPARE_BUTTONS = """
const row = [...document.querySelectorAll("[data-testid=connection-row]")].find((r) => r.textContent.includes("Spare"));
return Object.fromEntries([...row.querySelectorAll("button")].map((b) => {
  const r = b.getBoundingClientRect();
  const name = b.textContent.trim();
  return [name.startsWith("Edit connection") ? "Edit connection" : name, [r.left, r.top, r.right, r.bottom].map(Math.round)];
}));"""


PROMOTE = "Use as primary"


def check_use_as_primary(app, window):
    app.wait('[...document.querySelectorAll("[data-testid=connection-row] button")]'
             '.some((b) => b.textContent === "Use as primary")', "Spare's Use as primary")
    app.js("""
const row = [...document.querySelectorAll("[data-testid=connection-row]")].find((r) => r.textContent.includes("Spare"));
row.scrollIntoView({ block: "center" });
return true;""")
    app.wait("still()", "the Node page at rest")
    before = app.js(SPARE_BUTTONS)
    promote = before.pop(PROMOTE)
    left, top, right, bottom = promote
    x, y = (left + right) / 2, (top + bottom) / 2
    click_on(app, '[...[...document.querySelectorAll("[data-testid=connection-row]")].find((r) => r.textContent.includes("Spare"))'
                  f'.querySelectorAll("button")].find((b) => b.textContent.trim() === "{PROMOTE}")')
    app.wait('[...document.querySelectorAll("[data-testid=connection-row]")].find((r) => '
             'r.textContent.includes("Spare"))?.textContent.includes("Primary") && '
             '[...document.querySelectorAll("li[data-variant]")].some((t) => t.textContent.includes("Primary updated"))',
             "Spare becoming the primary")
    under = app.js(f"""
const el = document.elementFromPoint({x}, {y});
const control = el?.closest("button, a, input, [role=switch], [role=combobox]");
return control ? control.textContent.trim() || control.getAttribute("aria-label") : null;""")
    after = app.js(SPARE_BUTTONS)
    moved = {name: [before.get(name), box] for name, box in after.items() if before.get(name) != box}
    if under or moved:
        raise Failure(f'after "Use as primary" the pointer is over {under!r}; Spare\'s buttons moved: {moved}')


def check(app):
    window = Window(app)
    step_focus(app, "shift+Tab", 'nav[aria-label="Main"] a[href="#/privacy"]')
    press(app, "Return")
    check_privacy(app, window)
    check_toasts_and_jump(app, window)
    check_use_as_primary(app, window)
    print("the rings, F8, the palette's jump, the sync line and Use as primary hold in the window")


if __name__ == "__main__":
    try:
        fixture = Fixture(sys.argv[3], os.path.join(sys.argv[2], "certs"))
    except Failure as e:
        sys.exit(f"desktop window: {e}")
    try:
        run_in_window("desktop window", lambda binary, data, errors: set_up(binary, data, errors, fixture), check)
    finally:
        fixture.end()
