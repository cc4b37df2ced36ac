#!/usr/bin/python3
"""What embedview's web page costs, in headless Chromium: the page's size
(raw and gzipped), the time from the start of loading to the first menu
frame, a line move from the key to the pixels put on the canvas, and the
browser's processor time while the page is idle (menu: a key wait; pager:
the program polls the mouse) over 10 s. Prints figures, asserts nothing.

    bench_web.py PAGES_DIR"""
import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from browser import Browser  # noqa: E402

IDLE_S = 10


def cpu_seconds(b):
    """Processor time of every process of the browser, in seconds."""
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in b.processes():
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            continue
    return total / tick


def idle_percent(b):
    before = cpu_seconds(b)
    time.sleep(IDLE_S)
    return 100 * (cpu_seconds(b) - before) / IDLE_S


# The time from a synthetic keydown to the next frame put on the canvas.
KEY_TO_PIXELS = """
const done = arguments[arguments.length - 1];
const dox = Module.dox, show = dox.show;
const t0 = performance.now();
dox.show = function () { show.apply(this, arguments); dox.show = show; done(performance.now() - t0); };
document.dispatchEvent(new KeyboardEvent("keydown", {key: arguments[0], bubbles: true}));
"""


def main():
    pages = sys.argv[1]
    page = os.path.join(pages, "embedview.html")
    with open(page, "rb") as f:
        raw = f.read()
    wasm = os.path.getsize(os.path.join(pages, "embedview.wasm"))
    js = os.path.getsize(os.path.join(pages, "embedview.js"))
    print("embedview.html (the carried manual): %d bytes, %d gzipped (WebAssembly %d, its JavaScript %d)"
          % (len(raw), len(gzip.compress(raw, 9)), wasm, js))
    loads = []
    for _ in range(5):
        with Browser() as b:
            b.open("file://" + os.path.abspath(page))
            b.wait_text("Use our own viewer")
            loads.append(b.js("return Module.dox.firstFrameMs"))
    print("load to the first menu frame: median %.1f ms (of %s)" % (statistics.median(loads),
                                                                  ", ".join("%.0f" % v for v in loads)))
    with Browser() as b:
        b.open("about:blank")
        blank = idle_percent(b)
    with Browser() as b:
        b.open("file://" + os.path.abspath(page))
        b.wait_text("Use our own viewer")
        menu = idle_percent(b)
        b.keys("enter")
        b.wait_text("% Read")
        moves = []
        for i in range(40):
            moves.append(b.driver.execute_async_script(KEY_TO_PIXELS, "ArrowDown" if i % 2 == 0 else "ArrowUp"))
        print("line move, key to pixels: median %.2f ms, max %.2f ms (%d moves)"
              % (statistics.median(moves), max(moves), len(moves)))
        pager = idle_percent(b)
    print("idle, processor time of the browser in %% of one core over %d s: menu %.2f, pager %.2f"
          " (an empty page: %.2f)" % (IDLE_S, menu, pager, blank))


if __name__ == "__main__":
    main()
