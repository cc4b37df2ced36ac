#!/usr/bin/env python3
"""Makes one self-contained page of a program of the web build.

    make_page.py DIR PROGRAM OUT [--title TEXT] [--file NAME=PATH]...

DIR holds the web build's parts (PROGRAM.js, PROGRAM.wasm, page.html,
page.js). The page carries the WebAssembly and the files given for the
program's working folder, all inline, so that it opens from file:// as well
as from any web server. A page of embedview with another document is
doxpack's (doxpack DOC -o PAGE.html), which also fills the reserved areas.
"""
import argparse
import base64
import html
import json
import os
import sys


def b64(data):
    return base64.b64encode(data).decode("ascii")


def script_text(text):
    # Nothing inside a script element may close it.
    return text.replace("</script", "<\\/script").replace("<!--", "<\\!--")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("program")
    ap.add_argument("out")
    ap.add_argument("--title", default=None)
    ap.add_argument("--file", action="append", default=[])
    ap.add_argument("--document", default=None,
                    help="the program's document file (the page then opens any file chosen or dropped)")
    a = ap.parse_args()

    def read(path, mode="rb"):
        with open(path, mode) as f:
            return f.read()

    def pairs(items):
        out = {}
        for item in items:
            name, sep, path = item.partition("=")
            if not sep or not name:
                sys.exit("make_page: expected NAME=PATH, got " + item)
            out[name] = b64(read(path))
        return out

    data = {
        "program": b64(read(os.path.join(a.dir, a.program + ".wasm"))),
        "files": pairs(a.file),
        "areas": {},
    }
    if a.document:
        data["document"] = a.document
    page = read(os.path.join(a.dir, "page.html"), "r")
    parts = {
        "@TITLE@": html.escape(a.title or a.program),
        "@DATA@": script_text(json.dumps(data, separators=(",", ":"))),
        "@PAGE_JS@": script_text(read(os.path.join(a.dir, "page.js"), "r")),
        "@PROGRAM_JS@": script_text(read(os.path.join(a.dir, a.program + ".js"), "r")),
    }
    # From the last marker to the first, so that no text put in is searched.
    for marker, text in reversed(list(parts.items())):
        page = page.replace(marker, text, 1)
    with open(a.out, "w") as f:
        f.write(page)


if __name__ == "__main__":
    main()
