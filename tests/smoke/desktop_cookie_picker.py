#!/usr/bin/env python3
"""The cookie-file picker leaves the user's own hidden-files choice as it found it, in the real window with
real key presses (xdotool) under a window manager. The picker lists hidden files for its own sake (the node's
~/.bitcoin/.cookie), and GTK's file chooser saves what it showed as the user's choice when it closes. The
choice lives in a GSettings key file of the run's own (GSETTINGS_BACKEND=keyfile, XDG_CONFIG_HOME in the
scratch folder) and is read with `gsettings` after each way of closing the picker: a file chosen from the
list after Enter on ~/.bitcoin, a path typed after Ctrl+L, Cancel, Escape, the picker's window closed, and
Pelto's window closed while the picker is open, then Pelto ended. After the file chosen in ~/.bitcoin, the
backup picker (which hides hidden files) must neither list them nor keep them shown once the user goes up a
folder with Alt+Up. A first run starts with the choice never made, a second with "shown" chosen.
    desktop_cookie_picker.py <path to pelto-smoke> <scratch folder>"""
import os
import queue
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_keys import BOUND_S, App, Failure, press, start_vault, unlock_by_keyboard  # noqa: E402

COOKIE_PICKER = "Select bitcoin.conf's .cookie file"
BACKUP_PICKER = "Choose an encrypted Pelto backup"
CHOICE = ["org.gtk.Settings.FileChooser", "show-hidden"]
CLOSE_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "close_window.py")


class ChooserApp(App):
    """App whose file choosers report each selection (the page probe's lines "CHOOSER selected <path>")."""

    def __init__(self, binary, data, errors):
        self.selections = queue.Queue()
        super().__init__(binary, data, errors)

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("CHOOSER selected "):
                self.selections.put(line[len("CHOOSER selected "):].rstrip("\n"))
            else:
                self.lines.put(line)
        self.lines.put(None)

    def selected_in(self, folder, what, other_than=None):
        """Waits until the open chooser selects an entry of `folder` (any folder when None) other than
        `other_than`; answers its path. A chooser selects its list's first entry once it has listed a folder."""
        seen = []
        while True:
            try:
                path = self.selections.get(timeout=BOUND_S)
            except queue.Empty:
                raise Failure(f"{what}: the chooser selected nothing new in {folder}, only {seen}")
            if path and (folder is None or os.path.dirname(path) == folder) and path != other_than:
                return path
            seen.append(path)

    def forget_selections(self):
        """Drops the selections reported so far: those of choosers that have closed, once the page has
        answered a script after they closed (the probe's lines arrive in order)."""
        while not self.selections.empty():
            self.selections.get_nowait()


def stored_choice():
    """The user's hidden-files choice as the settings store holds it."""
    return subprocess.run(["gsettings", "get", *CHOICE], check=True, capture_output=True, text=True).stdout.strip()


def check_choice(expected, what):
    if (found := stored_choice()) != expected:
        raise Failure(f"after {what} the user's hidden-files choice is {found}, not {expected}")


def open_cookie_field(app):
    """Add connection on the Node page, with Bitcoin Core chosen by keys: the cookie file's field shows. Each
    answer of a native open-file dialog that the page gets afterwards is noted in window.__answers."""
    app.js('document.querySelector(`nav[aria-label=Main] a[href="#/node"]`).focus(); return true;')
    press(app, "Return")
    add = '[...document.querySelectorAll("main button")].find((b) => b.textContent.includes("Add connection"))'
    app.wait(add, "the Node page")
    app.js(f"{add}.click(); return true;")
    app.wait('document.querySelector("#node-kind")', "the Add connection dialog")
    app.js('document.querySelector("#node-kind").focus(); return true;')
    press(app, "Down")
    app.wait('document.activeElement?.getAttribute("role") === "option"', "the Type list")
    app.js('[...document.querySelectorAll("[role=option]")].find((o) => o.textContent === "Bitcoin Core RPC")'
           '.focus(); return true;')
    press(app, "Return")
    app.wait('document.querySelector("#node-cookie") && document.activeElement?.id === "node-kind"',
             "the cookie file's field")
    app.js("""
// The engine makes the handler's script object anew once none refers to it, and the new one would not have
// this wrapper: the page keeps it.
const handler = (window.__openAnswersHandler = window.webkit.messageHandlers.pelto);
const post = handler.postMessage.bind(handler);
window.__answers = [];
handler.postMessage = (message) => {
  const reply = post(message);
  if (message.kind === "open") reply.then((a) => window.__answers.push(a), (e) => window.__answers.push(`error ${e}`));
  return reply;
};
return true;""")


def open_picker(app, folder, what):
    """Presses Enter on "Choose the cookie file"; answers the entry the picker selects first in `folder`."""
    picker = "document.querySelector(\"button[aria-label='Choose the cookie file']\")"
    # The button waits while a chooser is open, until the page has taken the chooser's answer.
    app.wait(f"!{picker}.matches(':disabled, [aria-disabled=true]') && ({picker}.focus(), document.activeElement === {picker})",
             f"the cookie picker taking presses ({what})")
    app.wait("document.hasFocus()", f"the window taking the keys again ({what})")
    app.forget_selections()
    press(app, "Return")
    return app.selected_in(folder, f"the cookie picker ({what})")


def choose_in_list(app, at, target, what):
    """Moves the list's selection down from `at` to `target` and presses Enter on it."""
    for _ in range(5):
        if at == target:
            press(app, "Return")
            return
        press(app, "Down")
        at = app.selected_in(os.path.dirname(target), what, other_than=at)
    raise Failure(f"{what}: Down never reached {target}")


def answer(app, count, what):
    """Waits for the page's answer number `count` from an open-file dialog; answers it."""
    app.wait(f"window.__answers.length >= {count}", f"the page's answer ({what})")
    return app.js(f"return window.__answers[{count - 1}];")


def expect_answer(app, count, expected, what):
    if (got := answer(app, count, what)) != expected:
        raise Failure(f"{what}: the page got {got!r}, not {expected!r}")


def close_window(pid, title):
    subprocess.run([sys.executable, CLOSE_WINDOW, str(pid), title], check=True, capture_output=True)


def every_way_of_closing(app, home, choice):
    bitcoin = os.path.join(home, ".bitcoin")
    cookie, signet_cookie = os.path.join(bitcoin, ".cookie"), os.path.join(bitcoin, "signet", ".cookie")
    unlock_by_keyboard(app)
    open_cookie_field(app)

    at = open_picker(app, home, "chosen from the list")
    choose_in_list(app, at, bitcoin, "Enter on .bitcoin")
    choose_in_list(app, app.selected_in(bitcoin, "the list of .bitcoin"), cookie, "Enter on .cookie")
    expect_answer(app, 1, cookie, "a file chosen from the list")
    check_choice(choice, "a file chosen from the list in .bitcoin")

    # The backup picker, which hides hidden files, neither opens in .bitcoin nor lists it; going up a folder
    # from where it opens leaves the choice alone.
    app.forget_selections()
    app.js('window.__PELTO__.invoke("pick_backup_to_restore", {}).then((a) => window.__answers.push(a), '
           '(e) => window.__answers.push(`error ${e}`)); return true;')
    first = app.selected_in(None, "the backup picker")
    if choice == "false" and first != os.path.join(home, "backups"):
        raise Failure(f"the backup picker listed {first} first, not home without its hidden entries")
    press(app, "alt+Up")
    app.selected_in(None, "Alt+Up in the backup picker", other_than=first)
    press(app, "Escape")
    expect_answer(app, 2, None, "the backup picker closed")
    check_choice(choice, "the backup picker opened after the cookie picker")

    open_picker(app, bitcoin, "a typed path")
    press(app, "ctrl+l")
    press(app, "ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "20", signet_cookie], check=True)
    press(app, "Return")
    expect_answer(app, 3, signet_cookie, "a path typed after Ctrl+L")
    check_choice(choice, "a path typed after Ctrl+L")

    for count, (what, close) in enumerate([
        ("Cancel", lambda: press(app, "alt+c")),
        ("Escape", lambda: press(app, "Escape")),
        ("the picker's window closed", lambda: close_window(app.proc.pid, COOKIE_PICKER)),
    ], start=4):
        open_picker(app, os.path.dirname(signet_cookie), what)
        close()
        expect_answer(app, count, None, what)
        check_choice(choice, what)

    # Pelto's window stays while its picker is open (the picker is modal); the session's end (SIGTERM) ends
    # it with the picker still open.
    open_picker(app, os.path.dirname(signet_cookie), "Pelto's window closed")
    close_window(app.proc.pid, "Pelto")
    app.end()
    check_choice(choice, "Pelto ended while the picker was open")


def main():
    binary, work = sys.argv[1], sys.argv[2]
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".bitcoin", "signet"))
    os.makedirs(os.path.join(home, "backups"))
    for cookie in [os.path.join(home, ".bitcoin", ".cookie"), os.path.join(home, ".bitcoin", "signet", ".cookie")]:
        with open(cookie, "w") as f:
            f.write("__cookie__:" + "ab" * 32)
    # The settings store, home and caches are the run's own.
    os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(work, "config"), GSETTINGS_BACKEND="keyfile",
                      MESA_SHADER_CACHE_DISABLE="true")
    data = os.path.join(work, "data")
    with open(os.path.join(work, "err"), "w") as errors:
        app = ChooserApp(binary, data, errors)
        try:
            start_vault(app)
        finally:
            app.end()

        for choice in ["false", "true"]:
            if choice == "true":
                subprocess.run(["gsettings", "set", *CHOICE, "true"], check=True)
            app = ChooserApp(binary, data, errors)
            try:
                every_way_of_closing(app, home, choice)
            except Failure as e:
                raise Failure(f"with the choice {choice} beforehand: {e}")
            finally:
                app.end()
    print("the hidden-files choice stayed false, and true, through every way of closing the cookie picker")


if __name__ == "__main__":
    try:
        main()
    except (Failure, subprocess.CalledProcessError) as e:
        sys.exit(f"desktop cookie picker: {e}")
