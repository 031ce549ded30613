#!/usr/bin/env python3
"""One export at a time in the real window, with real clicks and keys (xdotool) under a window manager: an
encrypted backup whose last step is held (hold_rename.c, preloaded) keeps "Export encrypted backup…"
spinning and every control that starts an export disabled, on Settings and on Inheritance, after the user
has gone to Portfolio and back; a click on it then opens no second chooser. Once let go, the export ends
with its toast, the file is written, and the controls take presses again. The focus never falls to the
page's body.
    desktop_export.py <path to pelto-smoke> <scratch folder>"""
import json
import os
import queue
import subprocess
import sys

from desktop_keys import Failure, press, run_in_window
from desktop_save_dialog import focused, own_home, set_up
from desktop_sync import click, go_to

HERE = os.path.dirname(os.path.abspath(__file__))

# Page helpers: every control on the page that starts an export, as [its words, held, spinning].
HELPERS = """
const EXPORTS = ["Export encrypted backup…", "Make a local copy now", "Download simple letter (for family)",
  "Printable PDF, with blanks to fill in by hand", "Download advanced packet (Sparrow / helper)",
  "Printable recovery packet (PDF)"];
const button = (words) => [...document.querySelectorAll("main button")].find((b) => b.textContent.trim() === words);
const exportControls = () => EXPORTS.filter(button).map((words) => {
  const b = button(words);
  return [words, b.disabled || b.getAttribute("aria-disabled") === "true", !!b.querySelector(".animate-spin")];
});
const toastShown = (title) => [...document.querySelectorAll("li[data-variant]")].some((t) => t.textContent.includes(title));
"""


EXPORT_BUTTON = ('[...document.querySelectorAll("main button")]'
                 '.find((b) => b.textContent.trim() === "Export encrypted backup…")')
RUNNING = [["Export encrypted backup…", True, True], ["Make a local copy now", True, False]]


def controls(app, expected, where):
    """Waits until the page's export controls read `expected`."""
    answer = app.js(f"""{HELPERS}
const want = {json.dumps(expected)};
await until(() => JSON.stringify(exportControls()) === JSON.stringify(want));
return exportControls();""")
    if answer != expected:
        raise Failure(f"{where}: the export controls read {answer}, not {expected}")


def choosers_shown(app):
    """How many save choosers have taken the keys since the last look."""
    shown = 0
    while True:
        try:
            shown += app.windows.get_nowait() == "focused GtkFileChooserDialog"
        except queue.Empty:
            return shown


def check_export(app, release, saved):
    go_to(app, "Settings", "#/settings")
    choosers_shown(app)
    if not click(app, EXPORT_BUTTON):
        raise Failure("the click on Export encrypted backup landed elsewhere")
    # The chooser: a name typed and Enter; the export then runs until its last step is let go.
    focused(app, "GtkFileChooserDialog", "the backup's chooser")
    press(app, "ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "20", "slow"], check=True)
    press(app, "Return")
    # The page shows the export running from the moment it asked for the chooser, so only the window's taking
    # the keys back tells that the chooser has gone.
    focused(app, "GtkWindow", "the window after the chooser closed")
    controls(app, RUNNING, "Settings while the export runs")

    go_to(app, "Portfolio", "#/portfolio")
    go_to(app, "Inheritance", "#/inheritance")
    packet = ["Download simple letter (for family)", "Printable PDF, with blanks to fill in by hand",
              "Download advanced packet (Sparrow / helper)", "Printable recovery packet (PDF)"]
    controls(app, [[words, True, False] for words in packet], "Inheritance while the export runs")
    go_to(app, "Settings", "#/settings")
    controls(app, RUNNING, "Settings again, after Portfolio and Inheritance")
    # The press goes past a held button; the page's state and the windows tell what it did.
    click(app, EXPORT_BUTTON)
    controls(app, RUNNING, "Settings after a second click")

    with open(release, "w"):
        pass
    app.wait(f'(() => {{ {HELPERS} return toastShown("Encrypted backup saved") && '
             'exportControls().every(([, held, spins]) => !held && !spins); })()',
             "the export's end: its toast, and every export control taking presses")
    if not os.path.exists(saved):
        raise Failure(f"the export answered, but {saved} is not there")
    if (shown := choosers_shown(app)) != 0:
        raise Failure(f"{shown} more save choosers opened while one export ran")
    print("desktop export: a held encrypted backup showed running on Settings and Inheritance after Portfolio "
          "and back, a second click opened no chooser, and the export ended with its toast and its file")


if __name__ == "__main__":
    work = sys.argv[2]
    hold = os.path.join(work, "hold_rename.so")
    subprocess.run(["cc", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC", "-o", hold,
                    os.path.join(HERE, "hold_rename.c"), "-ldl"], check=True)
    release = os.path.join(work, "release")
    home = own_home(work, LD_PRELOAD=hold, HOLD_RENAME_SUFFIX=".peltobak", HOLD_RENAME_UNTIL=release)
    run_in_window("desktop export", set_up, lambda app: check_export(app, release, os.path.join(home, "slow.peltobak")))
