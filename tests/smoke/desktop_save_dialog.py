#!/usr/bin/env python3
"""A save never replaces a file the user did not say it may, in the real window with real key presses
(xdotool) under a window manager. In the save chooser a name typed without its extension, over a file that
has it, is asked about, naming that file; the question's Cancel leaves the file byte for byte and goes back
to the chooser, where Enter asks again, and Replace replaces it (the letter, then the encrypted backup). A
name typed with its extension is asked about once.
    desktop_save_dialog.py <path to pelto-smoke> <scratch folder>"""
import json
import os
import queue
import subprocess
import sys
import time

from desktop_keys import BOUND_S, App, Failure, press, run_in_window, start_vault

OWN = b"my own notes, kept nowhere else\n"
LETTER = {"format": "letter", "includeNotes": False, "includeArchived": False}
LETTER_PDF = {"format": "letter_pdf", "includeNotes": False, "includeArchived": False}


def next_event(app, what):
    """The next of the probe's lines about windows ("asks …", "focused …"), or ("answered", the export's
    answer) once that has come."""
    end = time.monotonic() + BOUND_S
    while time.monotonic() < end:
        try:
            return app.windows.get(timeout=0.2)
        except queue.Empty:
            if answers := app.js("return window.__answers;"):
                return ("answered", answers[0])
    raise Failure(f"{what}: no window showed or took the keys, and the export has not answered")


def focused(app, kind, what):
    """Waits until a window of the GTK type `kind` takes the keys."""
    while (event := next_event(app, what)) != f"focused {kind}":
        if event[0] == "answered" or event.startswith("asks "):
            raise Failure(f"{what}: {event} before the {kind} took the keys")


def asked(app, name, what):
    """Waits for the question about replacing `name`, then for it to take the keys."""
    while not isinstance(event := next_event(app, what), str) or not event.startswith("asks "):
        if event[0] == "answered":
            raise Failure(f"{what}: the export answered {event[1]!r} without a question")
    expected = f"A file named “{name}” already exists.  Do you want to replace it?"
    if event[5:] != expected:
        raise Failure(f"{what}: the question says {event[5:]!r}, not {expected!r}")
    focused(app, "GtkMessageDialog", f"{what}, the question")


def answered(app, path, what):
    """Waits for the export's answer, `path`, with no further question."""
    while (event := next_event(app, what))[0] != "answered":
        if event.startswith("asks "):
            raise Failure(f"{what}: a second question came: {event[5:]}")
    if event[1] != path:
        raise Failure(f"{what}: the export answered {event[1]!r}, not {path!r}")


def export(app, command, args):
    """Starts an export, whose answer goes to window.__answers, and waits for its chooser to take the keys."""
    # The lines of windows gone before the page answers come before its answer.
    app.js("window.__answers = []; return true;")
    while not app.windows.empty():
        app.windows.get_nowait()
    app.js(f'window.__PELTO__.invoke("{command}", {json.dumps(args)})'
           '.then((a) => window.__answers.push(a), (e) => window.__answers.push(`error ${e}`)); return true;')
    focused(app, "GtkFileChooserDialog", f"the chooser of {command}")


def type_name(app, name):
    """Replaces the chooser's name with `name` and presses Enter."""
    press(app, "ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "20", name], check=True)
    press(app, "Return")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_saves(app):
    home = os.environ["HOME"]
    notes, vault, pdf = (os.path.join(home, n) for n in ("mynotes.md", "myvault.peltobak", "mynotes.pdf"))
    for path in (notes, vault, pdf):
        with open(path, "wb") as f:
            f.write(OWN)

    export(app, "export_inheritance_packet", LETTER)
    type_name(app, "mynotes")
    asked(app, "mynotes.md", "mynotes typed over mynotes.md")
    press(app, "alt+c")
    focused(app, "GtkFileChooserDialog", "Cancel on the question")
    if read(notes) != OWN or app.js("return window.__answers.length;") != 0:
        raise Failure("Cancel on the question wrote or answered")
    press(app, "Return")
    asked(app, "mynotes.md", "Enter again in the chooser")
    press(app, "alt+r")
    answered(app, notes, "Replace")
    if not read(notes).startswith(b"# "):
        raise Failure(f"Replace left mynotes.md holding {read(notes)[:60]!r}, not the letter")

    export(app, "export_encrypted_backup", {})
    type_name(app, "myvault")
    asked(app, "myvault.peltobak", "myvault typed over myvault.peltobak")
    press(app, "alt+r")
    answered(app, vault, "Replace of the backup")
    if read(vault) == OWN:
        raise Failure("Replace left myvault.peltobak as it was")

    export(app, "export_inheritance_packet", LETTER_PDF)
    type_name(app, "mynotes.pdf")
    asked(app, "mynotes.pdf", "mynotes.pdf typed over itself")
    press(app, "alt+r")
    answered(app, pdf, "Replace of the PDF")
    if not read(pdf).startswith(b"%PDF"):
        raise Failure("Replace left mynotes.pdf without the letter")
    print("desktop save dialog: a name typed without its extension asked about, Cancel kept the file, "
          "Replace replaced it; a name with it asked once")


def set_up(binary, data, errors):
    app = App(binary, data, errors)
    try:
        start_vault(app)
    finally:
        app.end()


def own_home(work, **env):
    """Makes home, the chooser's settings and caches the run's own, in the scratch folder `work`, with `env`
    set too for the application; answers home, where the chooser starts."""
    home = os.path.join(work, "home")
    os.makedirs(home)
    os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(work, "config"), GSETTINGS_BACKEND="memory",
                      MESA_SHADER_CACHE_DISABLE="true", **env)
    return home


if __name__ == "__main__":
    own_home(sys.argv[2])
    run_in_window("desktop save dialog", set_up, check_saves)
