#!/usr/bin/env python3
"""A new user's day in the real window, counting how often the page's process ends: rounds of real clicks
(xdotool) on every page of the sidebar in turn, and on each round the forms a new user fills with real keys:
Add wallet opened and filled on Portfolio, a label and an amount on Receive, a coin's cost basis opened and
filled on Coins, a plan on Spend with its amount and fee rate typed, Add connection opened and filled on Node.
The application notices an ended page process and loads the page again (a second end within a minute asks
first; the day answers "Load again"); an end is seen here, without the application's own log, as the web
process under the application changing, and the day goes on from the page loaded again. Prints the page
changes and forms done, the ends seen and the loads that followed, and how the page was drawn (the page
process's threads: WebKit's GL compositor, Skia's GPU painters, Mesa's llvmpipe). Under Xvfb there is no
GPU: run it as it is for Pelto's own choice, and with WEBKIT_DISABLE_COMPOSITING_MODE=0 in the environment
(the user's setting, which Pelto leaves to WebKit) for WebKit's GL drawing on the software GL.

    bash tests/smoke/desktop_keys.sh build/pelto-smoke 1024x768 ../../bench/page_process_day.py [rounds, 25]"""
import collections
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "smoke"))

from desktop_keys import Failure, click, press, run_in_window  # noqa: E402
from desktop_fields import ADDRESS, HELPERS, add_spendable_coin, type_into  # noqa: E402
from desktop_fields import set_up as set_up_fields  # noqa: E402

ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 25
PAGES = [("#/", "Today"), ("#/portfolio", "Portfolio"), ("#/health", "Health"), ("#/security", "Security"),
         ("#/privacy", "Privacy"), ("#/inheritance", "Inheritance"), ("#/receive", "Receive"), ("#/utxos", "Coins"),
         ("#/spend", "Spend"), ("#/asset-map", "Map"), ("#/node", "Node"), ("#/settings", "Settings")]
STOPPED_AGAIN = "Pelto: the page stopped"


def set_up(binary, data, errors):
    """desktop_fields' vault with a wallet of keys and a jar of one coin; the wallet of keys gets a coin Spend
    can plan from."""
    set_up_fields(binary, data, errors)
    add_spendable_coin(data)


def web_processes(app):
    listed = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(app.proc.pid)], capture_output=True, text=True)
    return [int(pid) for pid, comm in (line.split(None, 1) for line in listed.stdout.splitlines())
            if comm.strip().startswith("WebKitWebProc")]


def drawing_threads(pid):
    """The page process's threads that draw with GL, counted by kind."""
    kinds = collections.Counter()
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            for kind, mark in [("GL compositor", "Compositor"), ("Skia GPU painters", "SkiaGPU"), ("llvmpipe", "llvmpipe")]:
                if mark in name:
                    kinds[kind] += 1
    except OSError:
        pass
    return dict(kinds)


class Day:
    def __init__(self, app, errors_path):
        self.app = app
        self.errors_path = errors_path
        self.seen = []          # every page process seen, in order
        self.threads = set()    # their threads' ids, as the kernel's log names them
        self.page_changes = 0
        self.forms = 0
        self.cut_short = 0      # steps an end cut short
        self.failed = 0         # steps that failed with the page process running
        self.answered = 0       # "Load again" answered
        self.drawing = {}

    def web(self):
        for _ in range(600):
            pids = web_processes(self.app)
            if pids:
                for pid in pids:
                    if pid not in self.seen:
                        self.seen.append(pid)
                    try:
                        self.threads.update(int(t) for t in os.listdir(f"/proc/{pid}/task"))
                    except OSError:
                        pass
                return pids[0]
            time.sleep(0.1)
        raise Failure("no page process under the application for a minute")

    def causes(self):
        """What the kernel said of the page processes' threads that faulted ("SkiaGPUWorker general protection
        fault … in swrast_dri.so"), counted; empty when its log cannot be read."""
        log = subprocess.run(["dmesg"], capture_output=True, text=True).stdout
        found = collections.Counter()
        faults = re.findall(r"traps: (.+?)\[(\d+)\] (.+?) ip:.* in ([^\[ ]+)", log)
        faults += [(name, tid, "segfault", where)
                   for name, tid, where in re.findall(r"\] (.+?)\[(\d+)\]: segfault at .* in ([^\[ ]+)", log)]
        for name, tid, what, where in faults:
            if int(tid) in self.threads:
                found[f"{name} {what} in {where}"] += 1
        return found

    def step(self, what, run):
        """Runs one step; an end of the page's process meanwhile cuts it short, and the day goes on once the
        page is back. A step that fails while the process runs (a page slow to follow real keys on a busy
        machine) is counted, its list or dialog closed, and the day goes on."""
        before = self.web()
        try:
            run()
        except (Failure, subprocess.CalledProcessError) as e:
            if self.web() == before and before in web_processes(self.app):
                self.failed += 1
                print(f"{what} failed with the page process running: {e}", file=sys.stderr, flush=True)
                for _ in range(3):
                    if not self.app.js('return dialogOpen() || !!document.querySelector("[role=listbox]");'):
                        break
                    press(self.app, "Escape")
                    time.sleep(0.5)
                return False
            self.cut_short += 1
            self.back_to_the_page()
            return False
        if self.web() != before:
            self.cut_short += 1
            self.back_to_the_page()
            return False
        return True

    def back_to_the_page(self):
        """Waits for the page loaded again, answering "Load again" when the application asks first."""
        end = time.time() + 120
        while time.time() < end:
            while not self.app.windows.empty():
                if self.app.windows.get().startswith("asks Pelto's page stopped again"):
                    self.answer_load_again()
            try:
                if self.app.js('return !!document.querySelector("main h1");'):
                    self.app.js(HELPERS)
                    return
            except Failure:
                pass
            time.sleep(0.5)
        raise Failure("the page did not come back within two minutes of its process ending")

    def answer_load_again(self):
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{STOPPED_AGAIN}$"],
                               capture_output=True, text=True)
        window = found.stdout.split()[0]
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "--window", window, "alt+l"], check=True)
        self.answered += 1

    def ends_logged(self):
        with open(self.errors_path) as f:
            return sum("The process that shows Pelto's page ended" in line for line in f)


def click_on(app, element):
    """Clicks the middle of the page's `element`, brought into view first, with the real pointer."""
    if not click(app, element, into_view=True):
        raise Failure(f"the click on {element} landed elsewhere")


def retype(app, field, text):
    """Clicks the page's `field`, selects what it holds by Ctrl+A and types `text` over it with real keys."""
    click_on(app, field)
    app.wait(f"document.activeElement === {field}", "the field taking the focus by a click")
    press(app, "ctrl+a")
    type_into(app, field, text)


def choose(app, select_id, option):
    """Opens the list of the select `select_id` by Enter, steps to `option` by Down and takes it by Enter."""
    app.js(f"byId({json.dumps(select_id)}).focus(); return true;")
    press(app, "Return")
    app.wait('!!document.querySelector("[role=listbox] [role=option][data-highlighted]")', f"the list of #{select_id} open")
    highlighted = 'document.querySelector("[role=option][data-highlighted]")?.textContent'
    for _ in range(20):
        if app.js(f"return {highlighted};") == option:
            break
        before = app.js(f"return {highlighted};")
        press(app, "Down")
        app.wait(f"{highlighted} !== {json.dumps(before)}", f"Down moving on from {before}")
    press(app, "Return")
    app.wait(f"byId({json.dumps(select_id)}).textContent === {json.dumps(option)}", f"{option} chosen")


def visit(app, href, heading):
    click_on(app, f'document.querySelector(`nav[aria-label=Main] a[href="{href}"]`)')
    app.wait(f'location.hash === {json.dumps(href)} && main()?.querySelector("h1")?.textContent.includes({json.dumps(heading)})',
             f"the page {heading}")


def open_dialog(app, opener, first_field):
    click_on(app, f'[...document.querySelectorAll("main button")].find((b) => b.textContent.trim().includes({json.dumps(opener)}))')
    app.wait(f'dialogOpen() && !!byId({json.dumps(first_field)})', f"{opener} opening")


def close_dialog(app):
    press(app, "Escape")
    app.wait("!dialogOpen()", "the dialog closing")


def add_wallet_form(app, n):
    open_dialog(app, "Add wallet", "wallet-name")
    retype(app, 'byId("wallet-name")', f"Broker {n}")
    choose(app, "wallet-custody", "Exchange (watch-only)")
    retype(app, 'byId("wallet-balance")', f"0,{n}5")
    close_dialog(app)


def receive_form(app, n):
    choose(app, "receive-wallet", "Keys")
    retype(app, 'byId("receive-label")', f"tip from round {n}")
    retype(app, 'byId("receive-amount")', f"0,000{n % 9 + 1}")


def basis_form(app, n):
    open_dialog(app, "Basis", "basis-cost")
    retype(app, 'byId("basis-cost")', f"{1200 + n}")
    retype(app, 'byId("basis-note")', f"bought at the shop, round {n}")
    close_dialog(app)


def spend_form(app, n):
    choose(app, "spend-wallet", "Keys")
    retype(app, 'byId("spend-destination")', ADDRESS)
    retype(app, 'byId("spend-amount")', f"0,00{n % 9 + 1}")
    retype(app, 'byId("spend-fee")', f"1{n % 10},5")
    click_on(app, 'buttonNamed("Generate plan")')
    app.wait('!!document.querySelector("[aria-label^=\'Unsigned PSBT\']")?.value', "the plan made")


def node_form(app, n):
    open_dialog(app, "Add connection", "node-label")
    retype(app, 'byId("node-label")', f"Home node {n}")
    retype(app, 'byId("node-host")', f"192.168.1.{20 + n}")
    close_dialog(app)


FORMS = {"Portfolio": add_wallet_form, "Receive": receive_form, "Coins": basis_form, "Spend": spend_form,
         "Node": node_form}


def check(app):
    app.js(HELPERS)
    day = Day(app, os.path.join(sys.argv[2], "err"))
    day.drawing = drawing_threads(day.web())
    started = time.time()
    for n in range(1, ROUNDS + 1):
        for href, heading in PAGES:
            if day.step(f"to {heading}", lambda: visit(app, href, heading)):
                day.page_changes += 1
            else:
                continue
            form = FORMS.get(heading)
            if form and day.step(f"the form on {heading}", lambda: form(app, n)):
                day.forms += 1
        later = drawing_threads(day.web())
        for kind, count in later.items():
            day.drawing[kind] = max(day.drawing.get(kind, 0), count)
        print(f"round {n}: {day.page_changes} page changes, {day.forms} forms, {len(day.seen) - 1} page process ends "
              f"after {time.time() - started:.0f} s", flush=True)
    drawn = ", ".join(f"{count} {kind}" for kind, count in sorted(day.drawing.items())) or "no GL thread"
    causes = "; ".join(f"{count} x {cause}" for cause, count in day.causes().items()) or "none in the kernel's log"
    print(f"page process day: {ROUNDS} rounds, {day.page_changes} page changes and {day.forms} forms typed in "
          f"{time.time() - started:.0f} s; page process ends {len(day.seen) - 1} (the application said "
          f"{day.ends_logged()}; faults: {causes}), steps cut short {day.cut_short}, \"Load again\" answered "
          f"{day.answered}, steps failed with the page process running {day.failed}; drawn with {drawn}")


if __name__ == "__main__":
    run_in_window("page process day", set_up, check)
