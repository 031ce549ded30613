#!/usr/bin/env python3
"""A running sync in the real window, with real clicks (xdotool) on the display that DISPLAY names, under a
window manager, against the fixture Electrum server on loopback answering one request every 300 ms: Sync on
a Portfolio row spins that row's button and disables every row's; after going to Node and back the sync
still shows so, and a click on the same Sync then starts no second one; once the server answers at full
speed the sync ends with its toast and every Sync is enabled again. Before that, a slow sync started by
Receive's Sync now and joined by the palette's Sync of the same wallet, chosen by real keys, ends with the
palette's own toast (Receive shows what it found on the page and says nothing), and one sync reached the
server. Then, the pointer resting on the first row's Sync until a tooltip comes, a click on the next row's
Sync made as the pointer arrives there reaches it: no tooltip of the window lies over it. The focus never
falls to the page's body.
    desktop_sync.py <path to pelto-smoke> <path to node> <scratch folder>"""
import hashlib
import json
import os
import shutil
import socket
import subprocess
import sys

from desktop_keys import App, Failure, PASSPHRASE, page_settled, press, unlock_by_keyboard, window_of
from desktop_keys import click as keys_click

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "fixtures", "electrum-server.js")
PACE_MS = 300  # the sync takes the best part of a minute at this pace

# Page helpers, after desktop_keys's PRELUDE.
HELPERS = """
const row = (name) => [...document.querySelectorAll("[data-testid=wallet-row]")].find((r) => r.textContent.includes(name));
const syncOf = (name) => [...(row(name)?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim() === "Sync");
// Whether the page's own tooltip is open (shown or not at this width: tooltip.tsx).
const pageTipOpen = () => !!document.querySelector("[data-page-tooltip][data-state$=open]");
const spins = (name) => !!syncOf(name)?.querySelector(".animate-spin");
const off = (b) => !!b && (b.disabled || b.getAttribute("aria-disabled") === "true");
const toastShown = (title) => [...document.querySelectorAll("li[data-variant]")].some((t) => t.textContent.includes(title));
const syncNow = () => [...document.querySelectorAll("main button")].find((b) => b.textContent.trim() === "Sync now");
"""


class Fixture:
    """The fixture Electrum server for a scenario ("gap" unless named), on 127.0.0.1; ends when its standard
    input closes."""

    def __init__(self, node, certs, scenario="gap"):
        self.proc = subprocess.Popen([node, FIXTURE, "--scenario", scenario, "--cert-dir", certs],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("LISTENING "):
            raise Failure(f"the fixture Electrum server said {line!r}")
        ports = json.loads(line[len("LISTENING "):])
        self.port = ports["tcp"]
        self.scratch = os.path.dirname(ports["expect_file"])
        with open(ports["expect_file"]) as f:
            self.wallets = json.load(f)["wallets"]
        self.wallet = self.wallets["wpkh"]
        script = bytes.fromhex(self.wallet["scripts"][0][0])
        self.first_script = hashlib.sha256(script).digest()[::-1].hex()

    def control(self, method, params=()):
        with socket.create_connection(("127.0.0.1", self.port), timeout=60) as s:
            s.sendall((json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": list(params)}) + "\n").encode())
            answer = json.loads(s.makefile().readline())
        if "error" in answer:
            raise Failure(f"{method}: {answer['error']}")
        return answer["result"]

    def scans(self):
        """How many syncs have asked for the history of the wallet's first script: one each."""
        return self.control("fixture.stats")["histories"].count(self.first_script)

    def end(self):
        self.proc.stdin.close()
        self.proc.wait()
        # The folder of what the scenario expects, which the server leaves behind.
        shutil.rmtree(self.scratch, ignore_errors=True)


def set_up(binary, data, errors, fixture):
    """A vault, two wallets of the fixture's chain and the fixture server as the Electrum server."""
    app = App(binary, data, errors)
    wallet = fixture.wallet
    try:
        app.js(f"""
const invoke = window.__PELTO__.invoke;
await invoke("vault_init", {{ passphrase: "{PASSPHRASE}", remember: false }});
for (const name of ["Fixture wallet", "Second wallet"]) {{
  await invoke("add_wallet", {{ input: {{ name, custody_type: "cold_storage", risk_level: "low",
    source_type: "descriptor", descriptor: {json.dumps(wallet["descriptor"])},
    change_descriptor: {json.dumps(wallet["change_descriptor"])}, network: "regtest" }} }});
}}
await invoke("add_node_config", {{ input: {{ kind: "electrum", label: "Fixture", host: "127.0.0.1",
  port: {fixture.port}, use_tls: false, use_tor: false }} }});
return true;""")
    finally:
        app.end()


def click(app, element):
    """Clicks the element that the page expression `element` names, brought into view (see desktop_keys)."""
    return keys_click(app, element, HELPERS, into_view=True)


def go_to(app, name, hash_):
    if not click(app, f'document.querySelector(`nav[aria-label=Main] a[href="{hash_}"]`)'):
        raise Failure(f"the click on the sidebar's {name} landed elsewhere")
    page_settled(app, name, hash_)


def check_running(app, where):
    app.wait(f'(() => {{ {HELPERS} return spins("Fixture wallet"); }})()', f"the running sync's spinner ({where})")
    seen = app.js(f"""{HELPERS}
return {{ spins: [spins("Fixture wallet"), spins("Second wallet")],
         disabled: [off(syncOf("Fixture wallet")), off(syncOf("Second wallet"))] }};""")
    if seen != {"spins": [True, False], "disabled": [True, True]}:
        raise Failure(f"while the sync runs ({where}), the rows' Sync buttons show {seen}")


def check_joined_from_palette(app, fixture):
    """Receive's Sync now starts a slow sync, the palette's "Sync Fixture wallet" chosen by keys joins it, and
    when it ends the palette's toast alone tells what it found."""
    go_to(app, "Receive", "#/receive")
    app.wait(f'(() => {{ {HELPERS} return !!syncNow(); }})()', "Receive's Sync now for the wallet never synced")
    # Every toast shown from here on, as its text.
    app.js("""window.__toasts = [];
new MutationObserver((changes) => { for (const c of changes) for (const n of c.addedNodes)
  if (n instanceof HTMLLIElement && n.dataset.variant) window.__toasts.push(n.innerText.replace(/\\s+/g, " ").trim()); })
  .observe(document.body, { childList: true, subtree: true });
return true;""")
    before = fixture.scans()
    fixture.control("fixture.pace", [PACE_MS])
    if not click(app, "syncNow()"):
        raise Failure("the click on Receive's Sync now landed elsewhere")
    app.wait(f'(() => {{ {HELPERS} return off(syncNow()) && !!syncNow().querySelector(".animate-spin"); }})()',
             "Receive's Sync now showing its sync running")
    press(app, "ctrl+k")
    app.wait('document.activeElement?.matches("[cmdk-input]")', "the palette's field taking the keys")
    subprocess.run(["xdotool", "type", "--delay", "20", "sync fixture"], check=True)
    app.wait('document.querySelector("[cmdk-item][data-selected=true]")?.textContent === "Sync Fixture wallet"',
             "the palette choosing Sync Fixture wallet")
    press(app, "Return")
    app.wait('!document.querySelector("[cmdk-input]")', "the palette closing")
    fixture.control("fixture.pace", [0])
    app.wait(f'(() => {{ {HELPERS} return !syncNow() && window.__toasts.length > 0; }})()',
             "the sync's end: Receive showing the synced wallet's addresses, and a toast")
    toasts = app.js("return window.__toasts;")
    if len(toasts) != 1 or not toasts[0].startswith("Synced Fixture wallet "):
        raise Failure(f"the joined sync ended with the toasts {toasts}, not the palette's one")
    if fixture.scans() - before != 1:
        raise Failure(f"{fixture.scans() - before} syncs reached the server for Sync now and the palette's Sync")


def window_tooltips(app):
    """The application's visible windows but its own and the one-pixel ones a drag leaves, as "x,y wxh": the
    window's own tooltips."""
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.proc.pid)],
                           capture_output=True, text=True).stdout.split()
    shown = []
    for window in set(found) - {window_of(app)}:
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True)
        if geometry.returncode != 0:
            continue  # gone while it was looked at
        g = dict(line.split("=", 1) for line in geometry.stdout.split())
        if int(g["WIDTH"]) > 1 and int(g["HEIGHT"]) > 1:
            shown.append(f"{g['X']},{g['Y']} {g['WIDTH']}x{g['HEIGHT']}")
    return shown


def check_next_row_sync(app):
    """The pointer comes onto the first row's Sync and rests there until a tooltip opens, the page's own or
    the window's; then a click on the next row's Sync, made as the pointer arrives, reaches that button and
    syncs its wallet. A tooltip of the window's own would lie over the next row and take the click."""
    first, second = (app.js(f"{HELPERS} const r = syncOf({json.dumps(n)}).getBoundingClientRect(); "
                            "return [r.x + r.width / 2, r.y + r.height / 2].map(Math.round);")
                     for n in ("Fixture wallet", "Second wallet"))
    window = window_of(app)
    # Off the button and back, so the page hears the pointer come onto it; then it rests there.
    subprocess.run(["xdotool", "mousemove", "--window", window, str(first[0] - 200), str(first[1])], check=True)
    subprocess.run(["xdotool", "mousemove", "--window", window, str(first[0]), str(first[1])], check=True)
    shown = []
    for _ in range(600):
        shown = window_tooltips(app)
        if shown or app.js(f"{HELPERS} return pageTipOpen();"):
            break
    else:
        raise Failure("no tooltip opened over the first row's Sync")
    app.js(f"""{HELPERS}
window.__pressed = null;
document.addEventListener("pointerdown", (e) => (window.__pressed = e.target.closest("[data-testid=wallet-row]")?.textContent
  .includes("Second wallet") && !!e.target.closest("button") && syncOf("Second wallet").contains(e.target)), {{ capture: true, once: true }});
return true;""")
    subprocess.run(["xdotool", "mousemove", "--window", window, str(second[0]), str(second[1]), "click", "1"], check=True)
    landed = app.js(f"{HELPERS} const ok = await until(() => window.__pressed !== null); return ok && window.__pressed;")
    if shown or not landed:
        raise Failure(f"a click on the next row's Sync, made as the pointer arrived from the first row's, "
                      f"{'reached it' if landed else 'never reached it'}; the window's own tooltips showed at {shown}")
    app.wait(f'(() => {{ {HELPERS} return toastShown("Synced Second wallet") && !off(syncOf("Second wallet")); }})()',
             "the next row's sync ending with its toast")


def main():
    binary, node, work = sys.argv[1], sys.argv[2], sys.argv[3]
    data = os.path.join(work, "data")
    fixture = Fixture(node, os.path.join(work, "certs"))
    try:
        with open(os.path.join(work, "err"), "w") as errors:
            set_up(binary, data, errors, fixture)
            app = App(binary, data, errors)
            try:
                unlock_by_keyboard(app)
                check_joined_from_palette(app, fixture)
                scans_before = fixture.scans()
                go_to(app, "Portfolio", "#/portfolio")
                fixture.control("fixture.pace", [PACE_MS])
                if not click(app, 'syncOf("Fixture wallet")'):
                    raise Failure("the click on the row's Sync landed elsewhere")
                check_running(app, "where it started")

                go_to(app, "Node", "#/node")
                go_to(app, "Portfolio", "#/portfolio")
                check_running(app, "back from Node")
                # The press goes past a disabled button; the page's state and the server tell what it did.
                click(app, 'syncOf("Fixture wallet")')
                check_running(app, "after a second click")
                if fixture.scans() - scans_before != 1:
                    raise Failure(f"{fixture.scans() - scans_before} syncs reached the server while one should run")

                fixture.control("fixture.pace", [0])
                app.wait(f'(() => {{ {HELPERS} return toastShown("Synced Fixture wallet") && !off(syncOf("Fixture wallet")) '
                         '&& !off(syncOf("Second wallet")) && !document.querySelector("main .animate-spin"); })()',
                         "the sync's end: its toast, and every Sync enabled without a spinner")
                if fixture.scans() - scans_before != 1:
                    raise Failure(f"{fixture.scans() - scans_before} syncs reached the server, not one")
                check_next_row_sync(app)
                size = app.js("return `${innerWidth}x${innerHeight}`;")
                print(f"at {size}, a sync started by Receive's Sync now and joined from the palette ended with the palette's "
                      "toast; a sync through a server answering every 300 ms showed running on Portfolio, after "
                      "Node and a second click, and ended with its toast; one sync reached the server each time; "
                      "the next row's Sync took a click made as the pointer arrived, no tooltip of the window's own shown")
            finally:
                app.end()
    finally:
        fixture.end()


if __name__ == "__main__":
    try:
        main()
    except (Failure, subprocess.CalledProcessError) as e:
        sys.exit(f"desktop sync: {e}")
