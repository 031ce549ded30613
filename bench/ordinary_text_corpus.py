#!/usr/bin/env python3
"""Ordinary text for measuring what the secret screen refuses: the paragraphs of the machine's documentation
(/usr/share/doc, gunzipped where compressed), of its manual pages (their roff source with the requests and
escapes taken out), of this project's own *.md files, the translated interface texts of the machine's message
catalogues (every translation of every *.mo file, one a paragraph: Spanish, French, Italian, Portuguese and Czech
among some hundred languages), and the Markdown and HTML documents elsewhere on the machine and in the npm
packages of the page and its browser tests, written to one file, each paragraph ended by a NUL.

    python3 bench/ordinary_text_corpus.py /tmp/ordinary.txt
    build/bench_secret_screen_corpus /tmp/ordinary.txt
"""
import gettext
import gzip
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Paragraphs longer than this are mostly tables and logs; a field holds far less.
LONGEST = 64 * 1024


def read(path):
    try:
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rb") as f:
            data = f.read(8 * 1024 * 1024)
    except (OSError, EOFError):
        return None
    if b"\0" in data[:4096]:
        return None  # not text
    return data.decode("utf-8", errors="replace")


ROFF_BREAK = re.compile(r"^[.'](?:PP|P|LP|IP|TP|SH|SS|HP|sp|br|Sh|Ss|Pp|It|Bl|El|Bd|Ed|TH|Dt|nf|fi)\b.*$", re.M)
ROFF_REQUEST = re.compile(r"^[.'].*$", re.M)
ROFF_ESCAPE = re.compile(r"\\(?:f(?:\[[^\]]*\]|\(..|.)|s[-+]?\d+|\(..|\[[^\]]*\]|\*(?:\(..|\[[^\]]*\]|.)|[-&e|^ 0c])")


def roff_text(source):
    """The roff source's running text: paragraph macros become blank lines, other requests go."""
    text = ROFF_BREAK.sub("\n", source)
    text = ROFF_REQUEST.sub("", text)
    return ROFF_ESCAPE.sub(lambda m: "-" if m.group(0) == "\\-" else " " if m.group(0) == "\\ " else "", text)


def paragraphs(text):
    for p in re.split(r"\n[ \t]*\n", text):
        p = p.strip()
        if p and len(p) <= LONGEST:
            yield p


def files(top, skip=()):
    for folder, dirs, names in os.walk(top):
        dirs[:] = [d for d in dirs if d not in skip]
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                yield path


def translations(path):
    """The translated texts of a message catalogue (a .mo file), each plural form apart."""
    try:
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
    except Exception:  # a catalogue the reader cannot parse (a broken header, an unknown charset) is left out
        return []
    return [text for key, text in catalog.items() if key and isinstance(text, str) and text.strip()]


MARKUP = (".md", ".markdown", ".html", ".htm")


def main(out_path):
    count = {"doc": 0, "man": 0, "project": 0, "translations": 0, "markup": 0}
    with open(out_path, "w", encoding="utf-8") as out:
        def put(kind, text):
            for p in paragraphs(text):
                out.write(p.replace("\0", " ") + "\0")
                count[kind] += 1

        for path in files("/usr/share/doc"):
            text = read(path)
            if text is not None:
                put("doc", text)
        for path in files("/usr/share/man"):
            text = read(path)
            if text is not None:
                put("man", roff_text(text))
        for path in files(ROOT, skip={"node_modules", "build", ".git", "dist"}):
            if path.endswith(".md"):
                text = read(path)
                if text is not None:
                    put("project", text)
        for top in ("/usr/share", "/usr/lib"):
            for path in files(top, skip={"doc", "man"}):
                if path.endswith(".mo"):
                    for text in translations(path):
                        put("translations", text)
                elif path.lower().endswith(MARKUP):
                    text = read(path)
                    if text is not None:
                        put("markup", text)
        # The npm packages of the page and the browser tests; those of the cross-checks and fixtures are bitcoin
        # libraries whose READMEs quote real example keys, which the screen rightly refuses.
        for folder in ("web", "tests/e2e"):
            for path in files(os.path.join(ROOT, folder, "node_modules")):
                if path.lower().endswith(MARKUP):
                    text = read(path)
                    if text is not None:
                        put("markup", text)
    print(", ".join(f"{k}: {v} paragraphs" for k, v in count.items()), file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/tmp/ordinary.txt")
