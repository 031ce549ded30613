#!/usr/bin/env python3
"""Key presses in a long note in the real window: the family letter on Inheritance holds a note of 4,000
characters of ordinary text, pasted by Ctrl+V from the clipboard, and real keys (xdotool) type at its end.
For each key, the time from the key going down to the end of the page's handling of it (its listeners,
React's render, the secret check of the whole note), and to the start of the next frame. Prints the median,
the 95th percentile and the longest of each, in ms; a frame at 60 Hz lasts 16.7 ms.

    bash tests/smoke/desktop_keys.sh build/pelto-smoke 1024x768 ../../bench/letter_keys_window.py"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "smoke"))

from desktop_keys import Failure, press, run_in_window  # noqa: E402
from desktop_save_dialog import set_up  # noqa: E402  (a new vault, nothing else)

KEYS = 120
SENTENCE = ("The blue folder in the study holds the card for the safe deposit box at the bank on Main Street; "
            "Anna has the second key and knows the branch manager. ")


def figures(times):
    ordered = sorted(times)
    at = lambda q: ordered[min(len(ordered) - 1, int(q * len(ordered)))]
    return f"median {at(0.5):.1f}, 95th percentile {at(0.95):.1f}, longest {ordered[-1]:.1f}"


def check(app):
    app.js('document.querySelector(`nav[aria-label=Main] a[href="#/inheritance"]`).focus(); return true;')
    press(app, "Return")
    app.wait('location.hash === "#/inheritance" && !!document.querySelector("textarea[aria-label=Letter]")',
             "the Inheritance page")
    note = (SENTENCE * (4000 // len(SENTENCE) + 1))[:4000]
    subprocess.run(["xclip", "-selection", "clipboard"], input=note.encode(), check=True)
    app.js('const f = document.querySelector("textarea[aria-label=Letter]"); f.focus(); f.select(); return true;')
    press(app, "ctrl+v")
    app.wait('document.querySelector("textarea[aria-label=Letter]").value.length === 4000', "the note pasted")
    app.js("""const f = document.querySelector("textarea[aria-label=Letter]");
f.setSelectionRange(f.value.length, f.value.length);
window.__times = { handled: [], framed: [] };
f.addEventListener("keydown", () => {
  const start = performance.now();
  const done = new MessageChannel();
  done.port1.onmessage = () => window.__times.handled.push(performance.now() - start);
  done.port2.postMessage(0);
  requestAnimationFrame(() => window.__times.framed.push(performance.now() - start));
}, true);
return true;""")
    text = ("and the letter goes on " * (KEYS // 23 + 1))[:KEYS]
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)
    app.wait(f"window.__times.framed.length >= {KEYS} && window.__times.handled.length >= {KEYS}", "every key timed")
    times = app.js("return window.__times;")
    length = app.js('return document.querySelector("textarea[aria-label=Letter]").value.length;')
    if length != 4000 + KEYS:
        raise Failure(f"the note should hold {4000 + KEYS} characters, not {length}")
    print(f"letter of 4,000 characters, {KEYS} keys: key handled {figures(times['handled'])}; "
          f"next frame begun {figures(times['framed'])} (ms)")


if __name__ == "__main__":
    run_in_window("letter keys", set_up, check)
