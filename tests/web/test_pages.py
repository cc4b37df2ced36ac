#!/usr/bin/python3
"""The web pages in a real browser (headless Chromium through
chromium-driver): keys, the mouse, the canvas against ansilove's rendering of
the same video memory, the pager, search, export, printing, the end.

    test_pages.py --pages DIR --bin DIR --compare PROGRAM [unittest arguments]

DIR of --pages holds the web build (embedview.html, fileview.html); --bin
the Linux programs (for the export to compare with, and doxpack)."""
import argparse
import base64
import functools
import http.server
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, WAIT_S  # noqa: E402

ARGS = None


def page_url(name):
    return "file://" + os.path.join(ARGS.pages, name)


def cells(b):
    """The 4000 bytes of the visible text cells, read from the page."""
    data = b.js("const p = Module._web_text_cells();"
                "return btoa(String.fromCharCode.apply(null, Module.HEAPU8.subarray(p, p + 4000)));")
    return base64.b64decode(data)


def mismatch(b, tries=10):
    """The cells where the canvas differs from ansilove's drawing of the
    video memory (empty when it shows just that); looked at again while the
    page may be between drawing and showing."""
    out = ""
    for _ in range(tries):
        with tempfile.TemporaryDirectory(prefix="dox-web-shot-") as d:
            before = cells(b)
            shot = b.canvas_png()
            if cells(b) != before:
                continue
            for name, content in (("cells.bin", before), ("shot.png", shot)):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(content)
            r = subprocess.run([ARGS.compare, os.path.join(d, "cells.bin"), os.path.join(d, "shot.png")],
                               capture_output=True, text=True)
            if r.returncode == 0:
                return ""
            out = r.stdout + r.stderr
        time.sleep(0.2)
    return out or "the screen kept changing"


def linux_export(tmp):
    """ASCII.DOX as the Linux embedview writes it, driven in a terminal."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(tmp)
        os.environ.update(TERM="xterm-256color", LANG="C.UTF-8", DOX_DISPLAY="terminal")
        os.execv(os.path.join(ARGS.bin, "embedview"), ["embedview"])
    seen = b""

    def until(what, timeout=WAIT_S):
        nonlocal seen
        end = time.monotonic() + timeout
        while what not in seen:
            if time.monotonic() > end:
                raise AssertionError("the Linux embedview did not show %r" % what)
            r, _, _ = select.select([fd], [], [], 0.2)
            if r:
                try:
                    seen += os.read(fd, 65536)
                except OSError:
                    break

    try:
        until(b"Create ASCII DoX")
        os.write(fd, b"\x1b[B")
        time.sleep(0.3)  # the bar moves before Enter comes, as a user types
        os.write(fd, b"\r")
        until(b"Press any key")
        os.write(fd, b"x")
        time.sleep(0.3)
        os.write(fd, b"x")
        until(b"Thanks")
    finally:
        os.kill(pid, 9) if os.waitpid(pid, os.WNOHANG) == (0, 0) else None
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
        os.close(fd)
    with open(os.path.join(tmp, "ASCII.DOX"), "rb") as f:
        return f.read()


class PageTest(unittest.TestCase):
    def setUp(self):
        self.b = Browser()

    def tearDown(self):
        try:
            errors = self.b.console_errors()
        finally:
            self.b.close()
        self.assertEqual(errors, [], "errors in the browser's console")

    def ended(self):
        """The exit status, once the program has ended."""
        self.b.wait_for("the program's end", lambda: self.b.js("return Module.dox.status") is not None)
        return self.b.js("return Module.dox.status")

    def console_text(self):
        return self.b.js("return document.getElementById('console').textContent")


class Embedview(PageTest):
    def open_menu(self):
        self.b.open(page_url("embedview.html"))
        self.b.wait_text("Use our own viewer")

    def enter_pager(self):
        self.open_menu()
        self.b.keys("enter")
        return self.b.wait_for("the pager", lambda: "% Read" in self.b.screen_text())

    def percent(self):
        status = next(r for r in self.b.rows() if "% Read" in r)
        return int(status.split("% Read")[1].split()[0])

    def test_menu_drawn_as_ansilove_draws_it(self):
        self.open_menu()
        self.assertEqual(mismatch(self.b), "")

    def test_pager_keys_and_percentage(self):
        self.enter_pager()
        first_line = self.b.rows()[3]
        start = self.percent()
        self.b.keys("pgdn")
        self.b.wait_for("a page further", lambda: self.b.rows()[3] != first_line)
        self.assertGreater(self.percent(), start)
        self.b.keys("end")
        self.b.wait_for("the end of the document", lambda: self.percent() == 100)
        self.assertEqual(mismatch(self.b), "")
        self.b.keys("home")
        self.b.wait_for("the start again", lambda: self.b.rows()[3] == first_line)
        self.assertEqual(self.percent(), start)

    def test_mouse_motion_and_wheel_scroll(self):
        self.enter_pager()
        first_line = self.b.rows()[3]
        canvas = self.b.driver.find_element("id", "screen")
        from selenium.webdriver.common.action_chains import ActionChains
        # Downward motion over the screen, in small steps.
        chain = ActionChains(self.b.driver).move_to_element_with_offset(canvas, 0, -150)
        for _ in range(20):
            chain.move_by_offset(0, 15)
        chain.perform()
        self.b.wait_for("scrolling by the mouse", lambda: self.b.rows()[3] != first_line)
        moved = self.b.rows()[3]
        self.b.js("document.getElementById('screen').dispatchEvent(new WheelEvent('wheel', "
                  "{deltaY: 100, bubbles: true, cancelable: true}))")
        self.b.wait_for("scrolling by the wheel", lambda: self.b.rows()[3] != moved)

    def test_search_shows_hits(self):
        self.enter_pager()
        self.b.keys("f1")
        self.b.wait_text("Enter text string to search for")
        self.b.keys("printer")
        self.b.wait_text("printer\u2591")
        self.b.keys("enter")
        self.b.wait_text("Case-sensitive search?")
        self.b.keys("enter")
        self.b.wait_text("SEARCH MODE")
        self.b.wait_for("a page with the hits highlighted", lambda: self.highlighted("printer"))
        self.assertEqual(mismatch(self.b), "")
        self.b.keys("esc")
        self.b.wait_text("% Read")

    def highlighted(self, word):
        """Whether some occurrence of word on rows 4-25 has other colours
        than the text around it."""
        c = cells(self.b)
        for row in range(3, 25):
            text = bytes(c[2 * (row * 80 + i)] for i in range(80)).decode("cp437")
            at = text.find(word)
            if at > 0 and c[2 * (row * 80 + at) + 1] != c[2 * (row * 80 + at - 1) + 1]:
                return True
        return False

    def test_export_downloads_the_linux_bytes(self):
        with tempfile.TemporaryDirectory(prefix="dox-web-linux-") as tmp:
            want = linux_export(tmp)
        self.open_menu()
        self.b.keys("down", "enter")
        with open(self.b.download("ASCII.DOX"), "rb") as f:
            got = f.read()
        self.assertEqual(len(got), len(want))
        self.assertEqual(got, want)
        self.b.wait_text("Press any key")
        self.b.keys("x")
        self.b.wait_for("the closing screen", lambda: "Press any key" not in self.b.screen_text())
        self.assertEqual(mismatch(self.b), "")
        self.b.keys("x")
        self.assertEqual(self.ended(), 0)
        self.assertIn("Thanks for choosing", self.console_text())
        # The last screen stays: the thanks line on it, drawn as ever.
        self.assertIn("Thanks for choosing", self.b.screen_text())
        self.assertEqual(mismatch(self.b), "")

    def test_print_opens_the_printed_text(self):
        self.enter_pager()
        # The browser's print, counted instead of shown.
        self.b.js("window.printCalls = 0; window.print = () => { ++window.printCalls; };")
        self.b.keys("f2")
        printed = self.b.wait_for("the printed text", lambda: self.b.js("return Module.dox.printed.join('')"))
        with open(os.path.join(ARGS.source, "embedview", "manual.txt"), encoding="utf-8") as f:
            manual = f.read()
        lines = [l.rstrip() for l in printed.replace("\f", "").split("\n") if l.strip()]
        want = [l.rstrip() for l in manual.split("\n") if l.strip()]
        self.assertEqual(lines, want)
        self.assertGreater(self.b.js("return document.querySelectorAll('#printout .page').length"), 0)
        self.b.wait_for("the browser's print", lambda: self.b.js("return window.printCalls") == 1)


class Fileview(PageTest):
    def open_page(self):
        self.b.open(page_url("fileview.html"))
        return self.b.wait_text("A SAMPLE DOCUMENT FOR THE DOX VIEWERS")

    def test_banner_keys_search_and_end(self):
        self.open_page()
        # The banner, written before the program took the screen, is below it.
        self.assertIn("Loading doc file...", self.console_text())
        first = self.b.screen_text()
        self.assertEqual(mismatch(self.b), "")
        self.b.keys("pgdn")
        self.b.wait_for("a page further", lambda: self.b.screen_text() != first)
        self.b.keys("s")
        self.b.wait_text("Enter search string:")
        self.b.keys("lighthouse", "enter")
        self.b.wait_text("Search again? [Y/N]:")
        self.assertIn("lighthouse", self.b.screen_text())
        self.assertEqual(mismatch(self.b), "")
        self.b.keys("n")
        self.b.wait_for("the question gone", lambda: "Search again?" not in self.b.screen_text())
        self.b.keys("esc")
        self.assertEqual(self.ended(), 0)

    def test_file_chosen_or_dropped_is_opened(self):
        with tempfile.TemporaryDirectory(prefix="dox-web-open-") as d:
            path = os.path.join(d, "NOTES.DOX")
            with open(path, "wb") as f:
                f.write(b"".join(b"Line %03d of a chosen document\r\n" % n for n in range(1, 41)) + b"\x0c")
            self.open_page()
            self.b.driver.find_element("id", "open-file").send_keys(path)
            self.b.wait_text("Line 001 of a chosen document")
            self.assertNotIn("A SAMPLE DOCUMENT", self.b.screen_text())
            self.b.keys("pgdn")
            self.b.wait_text("Line 015 of a chosen document")
            self.assertEqual(mismatch(self.b), "")
            # A drop opens it as well.
            with open(path, "wb") as f:
                f.write(b"Dropped here\r\n\x0c")
            self.b.js("""
                const dt = new DataTransfer();
                dt.items.add(new File([arguments[0]], "DROP.DOX"));
                document.dispatchEvent(new DragEvent("drop", {dataTransfer: dt, bubbles: true, cancelable: true}));
            """, "Dropped here\r\n\x0c")
            self.b.wait_text("Dropped here")


    def test_picture_at_four_to_three(self):
        self.open_page()
        self.b.keys("f1")
        self.b.wait_for("the picture", lambda: self.b.js("return document.getElementById('screen').width") == 640)
        canvas = self.b.driver.find_element("id", "screen")
        self.assertEqual((canvas.size["width"], canvas.size["height"]), (640, 480))
        with tempfile.TemporaryDirectory(prefix="dox-web-pcx-") as d:
            pcx = os.path.join(ARGS.source, "share", "doc", "doxviewers", "examples", "SUNSET.PCX")
            want = subprocess.run(["convert", pcx, "-sample", "640x480!", "-depth", "8", "rgb:-"],
                                  capture_output=True, check=True).stdout
            shot = os.path.join(d, "shot.png")

            def same():
                with open(shot, "wb") as f:
                    f.write(self.b.canvas_png())
                got = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], capture_output=True).stdout
                # The DAC keeps 6 bits a colour: the low two may differ.
                return len(got) == len(want) and all(abs(a - b) <= 3 for a, b in zip(got, want))
            self.b.wait_for("the picture as ImageMagick draws it", same, timeout=20)
        self.b.keys("x")
        self.b.wait_for("the text screen again", lambda: self.b.js("return document.getElementById('screen').width") == 720)
        self.b.wait_text("A SAMPLE DOCUMENT")
        self.assertEqual(mismatch(self.b), "")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Doxpack(PageTest):
    def test_page_made_from_a_text_shows_it_from_file_url(self):
        gpl = "/usr/share/common-licenses/GPL-3"
        with open(gpl, encoding="utf-8") as f:
            lines = [l.rstrip() for l in f.read().split("\n")]
        with tempfile.TemporaryDirectory(prefix="dox-web-doxpack-") as d:
            page = os.path.join(d, "gpl.html")
            r = subprocess.run([os.path.join(ARGS.bin, "doxpack"), gpl, "-o", page], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            # One file: nothing else was written beside it.
            self.assertEqual(os.listdir(d), ["gpl.html"])
            self.b.open("file://" + page)
            self.b.wait_text("Use our own viewer")
            self.b.keys("enter")
            self.b.wait_text("% Read")
            shown = [r.rstrip() for r in self.b.rows()[3:25]]
            self.assertEqual(shown, lines[:len(shown)])
            self.b.keys("end")
            self.b.wait_text("% Read 100")
            tail = [l for l in lines if l]
            self.assertIn(tail[-1], self.b.screen_text())
            self.assertEqual(mismatch(self.b), "")

    def test_page_from_a_web_server(self):
        with tempfile.TemporaryDirectory(prefix="dox-web-served-") as d:
            page = os.path.join(d, "manual.html")
            r = subprocess.run([os.path.join(ARGS.bin, "doxpack"), os.path.join(ARGS.source, "embedview", "manual.txt"),
                                "--thanks", "|10So long from the page!", "-o", page], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            server = http.server.ThreadingHTTPServer(
                ("127.0.0.1", 0), functools.partial(QuietHandler, directory=d))
            threading.Thread(target=server.serve_forever, daemon=True).start()
            try:
                self.b.open("http://127.0.0.1:%d/manual.html" % server.server_address[1])
                self.b.wait_text("Use our own viewer")
                self.b.keys("enter")
                self.b.wait_text("DoX Viewer - User Manual")
                self.assertEqual(mismatch(self.b), "")
                # The author's thanks line at the end.
                self.b.keys("esc")
                self.b.wait_for("the closing screen", lambda: "% Read" not in self.b.screen_text())
                self.b.keys("x")
                self.assertEqual(self.ended(), 0)
                self.assertIn("So long from the page!", self.console_text())
                self.assertNotIn("Thanks for choosing", self.console_text())
            finally:
                server.shutdown()
                server.server_close()

    def test_refused_without_a_web_build(self):
        with tempfile.TemporaryDirectory(prefix="dox-web-doxpack-") as d:
            # doxpack and embedview copied where no web build lies beside them.
            os.mkdir(os.path.join(d, "bin"))
            for p in ("doxpack", "embedview"):
                subprocess.run(["cp", os.path.join(ARGS.bin, p), os.path.join(d, "bin", p)], check=True)
            r = subprocess.run([os.path.join(d, "bin", "doxpack"), "/usr/share/common-licenses/GPL-3", "-o",
                                os.path.join(d, "gpl.html")], capture_output=True, text=True)
            self.assertNotEqual(r.returncode, 0)
            self.assertIn("no web build found", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(d, "gpl.html")))


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--pages", required=True)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--compare", required=True)
    ap.add_argument("--source", required=True)
    ARGS, rest = ap.parse_known_args()
    for k in ("pages", "bin", "compare", "source"):
        setattr(ARGS, k, os.path.abspath(getattr(ARGS, k)))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
