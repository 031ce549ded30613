#!/usr/bin/env python3
"""The main area by keyboard alone in the real window, driven by real key presses (xdotool) on the display
that DISPLAY names, under a window manager, on a desktop whose keyring service has no keyring: a wrong
passphrase's error line leaves Unlock where it was; unlocked by typing with "Remember on this computer" ticked
and Enter pressed on it, Pelto opens and says why the passphrase was not remembered, and the keyboard starts
at the page's heading;
Shift+Tab reaches the sidebar's Privacy, and after Enter there the keys that scroll a page scroll the main
area while the sidebar item keeps the focus; Tab reaches the main area itself, named, where the same keys
scroll it (the item and the area each show the application's own focus ring, not the engine's); on every
page, End brings its end into view and Home its start; on Coins, Shift+Tab to the coin-size chart, which lies
partly above the main area's view, brings it whole into that view. The focus never falls to the page's body.
    desktop_keys.py <path to pelto-smoke> <scratch folder>"""
import base64
import contextlib
import json
import os
import queue
import sqlite3
import subprocess
import sys
import threading

PASSPHRASE = "correct horse battery staple"
BOUND_S = 90  # only a hang reaches it

# Shared by every script run in the page.
PRELUDE = """
const main = () => document.querySelector("main");
const focused = () => {
  const el = document.activeElement;
  if (!el || el === document.body) return "body";
  return `${el.tagName.toLowerCase()} ${el.getAttribute("aria-label") ?? el.textContent.trim()}`;
};
const state = () => ({
  focus: focused(),
  hash: location.hash,
  top: main()?.scrollTop,
  view: main()?.clientHeight,
  height: main()?.scrollHeight,
  windowFocused: document.hasFocus(),
  keys: (window.__keys ?? []).slice(-4),
});
// Whether `el` shows the application's own focus ring (a solid outline of 2 px or more), not the engine's.
const ringShown = (el) => {
  const s = getComputedStyle(el);
  return el.matches(":focus-visible") && s.outlineStyle === "solid" && parseFloat(s.outlineWidth) >= 2;
};
const atEnd = () => main().scrollTop + main().clientHeight >= main().scrollHeight - 1;
// Whether the main area has stood still over the last four looks (a scroll the keys animate has ended).
const tops = [];
const still = () => {
  tops.push(main().scrollTop);
  return tops.length >= 4 && tops.slice(-4).every((t) => t === tops.at(-1));
};
// Polls `condition` every 50 ms until it holds; answers whether it did before the bound.
const until = async (condition) => {
  for (const end = Date.now() + %d; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    if (condition()) return true;
  }
  return false;
};
""" % ((BOUND_S - 10) * 1000)


class Failure(Exception):
    pass


class App:
    """pelto-smoke on the data home `data`, answering scripts written to its standard input. The probe's lines
    about windows ("WINDOW asks …", "WINDOW focused …") go to `windows`, in order."""

    def __init__(self, binary, data, errors):
        env = dict(os.environ, XDG_DATA_HOME=data, NO_AT_BRIDGE="1", PELTO_DEBUG_EVAL_LINES="1")
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors,
                                     env=env, text=True)
        self.lines = queue.Queue()
        self.windows = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("WINDOW "):
                self.windows.put(line[len("WINDOW "):].rstrip("\n"))
            else:
                self.lines.put(line)
        self.lines.put(None)

    def js(self, body):
        """Runs `body` (an async function's body, with PRELUDE before it) in the page; answers its result."""
        self.proc.stdin.write(base64.b64encode((PRELUDE + body).encode()).decode() + "\n")
        self.proc.stdin.flush()
        while True:
            try:
                line = self.lines.get(timeout=BOUND_S)
            except queue.Empty:
                raise Failure("no answer from the page")
            if line is None:
                raise Failure(f"the application ended (status {self.proc.wait()})")
            if line.startswith("EVAL-ERROR "):
                raise Failure(f"the page's script failed: {line[11:].strip()}")
            if line.startswith("EVAL "):
                return json.loads(line[5:])

    def wait(self, condition, what):
        """Waits until the page's expression `condition` holds; answers the page's state then."""
        # When a focused control goes, the page hands the focus on from a task of its own queued as the
        # control goes; a look that lands between the two would take the hand-over for a fall to the body.
        # A focus still on the body once a few more tasks have run has fallen there.
        answer = self.js(f"const ok = await until(() => {condition}); "
                         "for (let i = 0; ok && focused() === 'body' && i < 3; i++) await new Promise((r) => setTimeout(r, 0)); "
                         "return { ok, ...state() };")
        if not answer.pop("ok"):
            raise Failure(f"{what} did not happen; the page stands at {json.dumps(answer)}")
        if answer["focus"] == "body":
            raise Failure(f"the focus fell to the page's body ({what})")
        return answer

    def end(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def press(app, key):
    """Presses `key` ("Next", or a chord such as "shift+Tab") in the window. A chord's Shift goes down, and the
    page hears it, before its key goes down, so the key never arrives without it."""
    if not key.startswith("shift+"):
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
        return
    heard = app.js("return window.__keys.length;")
    subprocess.run(["xdotool", "keydown", "Shift_L"], check=True)
    try:
        app.wait(f'window.__keys.slice({heard}).includes("Shift+Shift")', "the page hearing Shift go down")
        subprocess.run(["xdotool", "key", key.removeprefix("shift+")], check=True)
    finally:
        subprocess.run(["xdotool", "keyup", "Shift_L"], check=True)


def set_up(binary, data, errors):
    """A vault and eight wallets kept by hand, so the pages are taller than the window, the first holding a
    coin of each size, so the Coins page's chart draws a bar for each."""
    app = App(binary, data, errors)
    try:
        first = app.js(f"""
await window.__PELTO__.invoke("vault_init", {{ passphrase: "{PASSPHRASE}", remember: false }});
const ids = [];
for (let i = 1; i <= 8; i++) {{
  ids.push((await window.__PELTO__.invoke("add_wallet", {{ input: {{ name: `Jar ${{i}}`, custody_type: "other",
    risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 1000 * i }} }})).id);
}}
return ids[0];""")
    finally:
        app.end()
    with sqlite3.connect(os.path.join(data, "com.pelto.app", "pelto.db")) as db:
        for i, sats in enumerate([5_000, 50_000, 500_000, 5_000_000, 50_000_000]):
            db.execute("INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, confirmations) VALUES (?, ?, ?, 0, ?, 6)",
                       (f"coin-{i}", first, f"{i:02x}" * 32, sats))


def start_vault(app):
    """Sets up a new vault under PASSPHRASE, not remembered."""
    app.js(f'await window.__PELTO__.invoke("vault_init", {{ passphrase: "{PASSPHRASE}", remember: false }});'
           "return true;")


def window_of(app):
    """The id of the application's visible window, waiting until it shows."""
    # xdotool's search ends with an X error when a window goes while it looks through them (those of a run
    # that has just ended), so it looks again. The window is the one named Pelto: once text has been dragged,
    # the process keeps windows of a pixel off the screen that carry drags between programs.
    for _ in range(3):
        found = subprocess.run(["xdotool", "search", "--sync", "--all", "--onlyvisible", "--pid", str(app.proc.pid),
                                "--name", "^Pelto$"], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split()[0]
    raise Failure(f"the window was not found: {found.stderr.strip()}")


HEARD_S = 30  # a press the page has not heard by then went elsewhere; a busy machine's page hears one within seconds


def focus_holder():
    """The name of the window that has the keys, for failure messages."""
    named = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], capture_output=True, text=True)
    return repr(named.stdout.strip()) if named.returncode == 0 else f"none ({named.stderr.strip()})"


def click(app, element, helpers="", into_view=False):
    """Clicks the middle of the page's `element` (a page expression, after `helpers`) with the pointer, once
    the window has the keys: while another of the application's windows has them (a chooser that Enter has
    not closed yet), GTK hands a press on the main window to that window's grab and the page never hears it.
    `into_view` first scrolls the element to the middle of its view. The page must hear the press within
    HEARD_S; answers whether it landed on the element (a disabled button's goes to what holds it)."""
    at = app.js(f"""{helpers}
const end = Date.now() + {HEARD_S * 1000};
while (!document.hasFocus() && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
if (!document.hasFocus()) return null;
if (!window.__pressWatch) {{
  window.__pressWatch = true;
  const named = (n) => n.nodeType === 1
    ? `${{n.localName}}${{n.id ? "#" + n.id : ""}}${{n.getAttribute("aria-label") ? `[aria-label="${{n.getAttribute("aria-label")}}"]` : ""}}`
    : String(n);
  document.addEventListener("pointerdown", (e) => {{
    window.__pressed.push(e.target);
    const r = window.__clickedOn?.getBoundingClientRect();
    window.__pressedAt.push(`${{named(e.target)}} at (${{e.clientX}}, ${{e.clientY}}) while the element lay at ` +
      (r ? `${{Math.round(r.left)}}..${{Math.round(r.right)}} x ${{Math.round(r.top)}}..${{Math.round(r.bottom)}}` : "nowhere"));
  }}, true);
}}
const el = {element};
if ({json.dumps(into_view)}) el.scrollIntoView({{ block: "center", behavior: "instant" }});
// Two frames drawn: a dialog placed anew as its content changed size (its observer answers as a frame is
// drawn) lies where it will be clicked.
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
window.__pressed = [];
window.__pressedAt = [];
window.__clickedOn = el;
const r = el.getBoundingClientRect();
return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];""")
    if at is None:
        raise Failure(f"the window did not take the keys back within {HEARD_S} s for a click on {element}; "
                      f"they are with the window {focus_holder()}")
    x, y = at
    subprocess.run(["xdotool", "mousemove", "--window", window_of(app), str(x), str(y), "click", "1"], check=True)
    holder = focus_holder()
    landed = app.js(f"""const el = window.__clickedOn;
const end = Date.now() + {HEARD_S * 1000};
while (!window.__pressed.length && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
return window.__pressed.length ? [window.__pressed.every((t) => el.contains(t)), window.__pressedAt] : null;""")
    if landed is None:
        raise Failure(f"the page heard no press within {HEARD_S} s of a click at ({x}, {y}) on {element}; "
                      f"as it was made the keys were with the window {holder}, now with {focus_holder()}")
    landed, heard = landed
    if not landed:
        # The caller tells what it expected; what the page heard is printed for the failure's reader.
        print(f"a click at ({x}, {y}) on {element} was heard on {'; '.join(heard)}", file=sys.stderr)
    return landed


def to_unlock_screen(app):
    """Brings the window forward until the unlock screen's passphrase field has the keys; from then on the page
    records the keys it hears. Answers the window's id."""
    window = window_of(app)
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
    app.wait('document.hasFocus() && document.activeElement?.matches("input[type=password]")',
             "the passphrase field taking the keys")
    # The keys the page hears, for the failure messages.
    app.js('window.__keys = []; document.addEventListener("keydown", (e) => '
           'window.__keys.push(`${e.shiftKey ? "Shift+" : ""}${e.key}`), true); return true;')
    return window


def unlock_by_keyboard(app):
    """Brings the window forward, types the passphrase and presses Enter: Today's heading has the focus.
    Answers the window's id."""
    window = to_unlock_screen(app)
    subprocess.run(["xdotool", "type", "--delay", "20", PASSPHRASE], check=True)
    app.wait(f'document.activeElement.value === "{PASSPHRASE}"', "the passphrase typed")
    press(app, "Return")
    app.wait('document.activeElement?.matches("main h1") && document.activeElement.textContent === "Today"',
             "Today's heading taking the focus after the unlock")
    return window


NOT_REMEMBERED = ("Your passphrase could not be remembered on this computer (keychain error: there is no default "
                  "keyring). Pelto is unlocked; it will ask for the passphrase at the next start.")


def unlock_with_remember_ticked(app):
    """On a desktop whose keyring service has no keyring (bare_keyring): a wrong passphrase's error line comes
    without moving Unlock; the passphrase typed, Tab to "Remember on this computer", Space ticks it and Enter
    there unlocks: Today's heading has the focus and a toast says why the passphrase was not remembered.
    Answers the window's id."""
    window = to_unlock_screen(app)
    unlock_at = 'JSON.stringify(document.querySelector("button[type=submit]").getBoundingClientRect())'
    before = app.js(f"return {unlock_at};")
    subprocess.run(["xdotool", "type", "--delay", "20", "not the passphrase"], check=True)
    app.wait('document.activeElement.value === "not the passphrase"', "the wrong passphrase typed")
    press(app, "Return")
    app.wait('document.querySelector("[role=alert]")?.textContent === "incorrect passphrase"', "the refusal shown")
    after = app.js(f"return {unlock_at};")
    if after != before:
        raise Failure(f"Unlock moved as the error line came: from {before} to {after}")

    press(app, "ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "20", PASSPHRASE], check=True)
    app.wait(f'document.activeElement.value === "{PASSPHRASE}"', "the passphrase typed")
    step_focus(app, "Tab", "#unlock-remember")
    press(app, "space")
    app.wait('document.activeElement.getAttribute("aria-checked") === "true"', "Space ticking Remember")
    press(app, "Return")
    opened_without_remembering(app)
    return window


def opened_without_remembering(app):
    """After Enter on the ticked Remember: Today's heading has the focus, a toast says why the passphrase was not
    remembered, and the vault is open, not remembered, with a keyring service answering."""
    app.wait('document.activeElement?.matches("main h1") && document.activeElement.textContent === "Today"',
             "Today's heading taking the focus after Enter on the ticked Remember")
    app.wait(f'[...document.querySelectorAll("[data-variant]")].some((t) => t.textContent.includes({json.dumps(NOT_REMEMBERED)}))',
             "the toast saying why the passphrase was not remembered")
    status = app.js('return await window.__PELTO__.invoke("vault_status");')
    if not status["initialized"] or not status["unlocked"] or status["keychain_remembered"] or not status["keychain_supported"]:
        raise Failure(f"the vault should be open, not remembered, with a keyring service answering: {status}")


@contextlib.contextmanager
def bare_keyring(work):
    """A D-Bus session of the run's own whose Secret Service (the desktop's keyring daemon, started on demand)
    has no keyring yet, as on a desktop where none was ever made; the application started inside it finds the
    service answering with no default keyring. The daemon keeps to a home of its own under `work` and leaves
    with the bus."""
    home = os.path.join(work, "keyring")
    run = os.path.join(home, "run")
    os.makedirs(run, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=run, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    log = open(os.path.join(work, "bus.log"), "w")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=log, env=env, text=True)
    try:
        address = bus.stdout.readline().strip()
        if not address:
            raise Failure(f"the session bus did not start (status {bus.wait()})")
        # Starts the keyring daemon now, however long a busy machine takes, so the application's short probe
        # finds it answering.
        subprocess.run(["dbus-send", "--session", "--print-reply", f"--reply-timeout={BOUND_S * 1000}",
                        "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer.Ping"],
                       env=dict(env, DBUS_SESSION_BUS_ADDRESS=address), check=True, capture_output=True)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        yield
    finally:
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        bus.terminate()
        bus.wait()
        log.close()


def step_focus(app, key, arrive, limit=20):
    """Presses `key` until the focus is on `arrive` (a CSS selector); answers the stops it met."""
    stops = []
    for _ in range(limit):
        before = app.js("return focused();")
        press(app, key)
        stop = app.wait(f"focused() !== {json.dumps(before)}", f"{key} moving the focus from {before}")["focus"]
        stops.append(stop)
        if app.js(f"return !!document.activeElement?.matches({json.dumps(arrive)});"):
            return stops
    raise Failure(f"{key} never reached {arrive}; it met {stops}; the page heard {app.js('return state().keys;')}")


def page_settled(app, heading, hash_):
    """Waits for the page at `hash_` with its heading (which holds the page's name), its height the same over
    five looks in a row."""
    app.wait(f'location.hash === {json.dumps(hash_)} && main().querySelector("h1")?.textContent.toLowerCase()'
             f'.includes({json.dumps(heading.lower())})', f"the page {heading}")
    app.js("""
const seen = [];
await until(() => (seen.push(main().scrollHeight), seen.length >= 5 && seen.slice(-5).every((h) => h === seen.at(-1))));
return true;""")


def scrolls(app, key, where, what):
    conditions = {"top": "main().scrollTop === 0", "end": "atEnd()", "off the end": "!atEnd()",
                  "down": "main().scrollTop > 0"}
    press(app, key)
    # The next key waits for this one's scroll to end: one pressed while it runs may be overtaken by it.
    app.wait(f"still() && {conditions[where]}", f"{key} scrolling the main area {where} ({what})")


def check_scroll_keys(app, what):
    """From the top each key that scrolls down moves the main area; from its end each that scrolls up."""
    for key in ["Next", "space", "Down"]:
        scrolls(app, key, "down", what)
        scrolls(app, "Home", "top", what)
    for key in ["Prior", "shift+space", "Up"]:
        scrolls(app, "End", "end", what)
        scrolls(app, key, "off the end", what)
    scrolls(app, "Home", "top", what)


def run_in_window(name, set_up, check, unlock=unlock_by_keyboard, session=contextlib.nullcontext):
    """The run of a script of this folder, given its scratch folder and pelto-smoke on its command line:
    `set_up(binary, data, errors)` fills the data folder, then `check(app)` runs in the window unlocked by the
    keyboard (`unlock(app)`), all inside `session(work)`. A failed check ends the process with its message
    after `name`."""
    binary, work = sys.argv[1], sys.argv[2]
    data = os.path.join(work, "data")
    try:
        with session(work), open(os.path.join(work, "err"), "w") as errors:
            set_up(binary, data, errors)
            app = App(binary, data, errors)
            try:
                unlock(app)
                check(app)
            finally:
                app.end()
    except (Failure, subprocess.CalledProcessError) as e:
        sys.exit(f"{name}: {e}")


def check_main_area(app):
    """From Today's heading: the sidebar, the main area and every page by keys (see the top of this file)."""
    stops = step_focus(app, "shift+Tab", 'nav[aria-label="Main"] a[href="#/privacy"]')
    if stops[0] != "main Today page":
        raise Failure(f"Shift+Tab from Today's heading met {stops}, not first the main area; "
                      f"the page heard {app.js('return window.__keys.slice(-12);')}")

    press(app, "Return")
    page_settled(app, "Privacy", "#/privacy")
    at = app.js("return state();")
    if at["height"] - at["view"] <= 50 or at["top"] != 0:
        raise Failure(f"Privacy should open at its top, taller than the window: {at}")
    check_scroll_keys(app, "from the sidebar")
    at = app.js("return state();")
    if at["focus"] != "a Privacy":
        raise Failure(f"the sidebar item should keep the focus, not {at['focus']}")
    if not app.js("return ringShown(document.activeElement);"):
        raise Failure("the sidebar item should show the application's focus ring")

    step_focus(app, "Tab", "main")
    ring = app.js("return [focused(), ringShown(main())];")
    if ring != ["main Privacy page", True]:
        raise Failure(f"the main area should be a named stop showing the ring: {ring}")
    check_scroll_keys(app, "on the main area")

    pages = app.js('return [...document.querySelectorAll("nav[aria-label=Main] a")].map((a) => '
                   '[a.textContent.trim(), a.getAttribute("href")]);')
    if len(pages) != 12:
        raise Failure(f"the sidebar lists {pages}")
    for name, href in pages:
        app.js(f'document.querySelector(`nav[aria-label=Main] a[href="{href}"]`).focus(); return true;')
        press(app, "Return")
        page_settled(app, name, href)
        if app.js("return main().scrollTop;") != 0:
            raise Failure(f"{name} did not open at its top")
        scrolls(app, "End", "end", f"on {name}")
        scrolls(app, "Home", "top", f"on {name}")
        if app.js("return focused();") != f"a {name}":
            raise Failure(f"the sidebar's {name} lost the focus")
    check_chart_in_view(app)
    print(f"{len(pages)} pages scrolled end to end by keys; Shift+Tab met {stops}; the coin-size chart brought whole into view")


def check_chart_in_view(app):
    """On Coins, Shift+Tab from the page's last stop up to the coin-size chart brings the chart, when it is
    reached, whole into the main area's view with its scroll margin (which holds its ring), as every stop is."""
    app.js('document.querySelector(`nav[aria-label=Main] a[href="#/utxos"]`).focus(); return true;')
    press(app, "Return")
    page_settled(app, "Coins", "#/utxos")
    app.js("""
const stops = [...main().querySelectorAll("a[href], button, input, [tabindex]")].filter((e) => e.tabIndex >= 0 && !e.disabled);
stops.at(-1).focus();
return true;""")
    chart = 'document.activeElement?.matches("svg.recharts-surface")'
    for _ in range(60):
        if app.js(f"return {chart};"):
            break
        before = app.js("return focused();")
        press(app, "shift+Tab")
        app.wait(f"focused() !== {json.dumps(before)}", f"Shift+Tab moving the focus from {before}")
    app.wait(f'{chart} && still()', "Shift+Tab reaching the chart")
    at = app.js("""
const r = document.activeElement.getBoundingClientRect();
const top = main().getBoundingClientRect().top + main().clientTop;
const s = getComputedStyle(document.activeElement);
return [r.top - parseFloat(s.scrollMarginTop), r.bottom + parseFloat(s.scrollMarginBottom), top, top + main().clientHeight,
  main().scrollTop].map(Math.round).concat(ringShown(document.activeElement));""")
    if not (at[0] >= at[2] and at[1] <= at[3] and at[5]):
        raise Failure(f"the chart with its scroll margin at {at[0]}..{at[1]} ({'ringed' if at[5] else 'no ring'}), "
                      f"the main area shows {at[2]}..{at[3]} scrolled {at[4]}")

if __name__ == "__main__":
    run_in_window("desktop keys", set_up, check_main_area, unlock_with_remember_ticked, bare_keyring)
