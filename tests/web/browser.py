"""A headless Chromium driven through chromium-driver, for the page tests and
the page's benchmark: a fresh profile each time, downloads into a folder of
the caller's, and waits on conditions (the machine may be busy)."""
import base64
import os
import shutil
import signal
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

WAIT_S = 60  # the longest wait for anything the page should do

# The PC keys as the browser types them.
KEYS = {
    "up": Keys.ARROW_UP, "down": Keys.ARROW_DOWN, "left": Keys.ARROW_LEFT, "right": Keys.ARROW_RIGHT,
    "pgup": Keys.PAGE_UP, "pgdn": Keys.PAGE_DOWN, "home": Keys.HOME, "end": Keys.END,
    "enter": Keys.ENTER, "esc": Keys.ESCAPE, "backspace": Keys.BACKSPACE,
    **{"f%d" % n: getattr(Keys, "F%d" % n) for n in range(1, 11)},
}


class Browser:
    def __init__(self, downloads=None, width=1024, height=768):
        self.profile = tempfile.mkdtemp(prefix="dox-web-profile-")
        self.own_downloads = downloads is None
        self.downloads = downloads or tempfile.mkdtemp(prefix="dox-web-downloads-")
        opts = webdriver.ChromeOptions()
        opts.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for a in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height),
                  "--force-device-scale-factor=1", "--hide-scrollbars"):
            opts.add_argument(a)
        if os.geteuid() == 0:
            opts.add_argument("--no-sandbox")
        opts.add_experimental_option("prefs", {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
        })
        opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver", log_output=subprocess.DEVNULL)
        self.driver = webdriver.Chrome(service=service, options=opts)
        self.driver.set_script_timeout(WAIT_S)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})
        self.log = []

    def close(self):
        try:
            self.driver.quit()
        finally:
            # The browser's processes end a little after the driver's answer
            # (until then they may write into the profile); any still there
            # after a while are ended, by their ids.
            for sig in (None, signal.SIGTERM, signal.SIGKILL):
                for pid in self.processes() if sig else []:
                    try:
                        os.kill(pid, sig)
                    except OSError:
                        pass
                end = time.monotonic() + 5
                while self.processes() and time.monotonic() < end:
                    time.sleep(0.05)
                if not self.processes():
                    break
            shutil.rmtree(self.profile, ignore_errors=True)
            if self.own_downloads:
                shutil.rmtree(self.downloads, ignore_errors=True)

    def processes(self):
        """The ids of the browser's processes (those started with its profile)."""
        pids = []
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    with open("/proc/%s/cmdline" % pid, "rb") as f:
                        if self.profile.encode() in f.read():
                            pids.append(int(pid))
                except OSError:
                    pass
        return pids

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def open(self, url):
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, what, check, timeout=WAIT_S):
        """Polls check() until it gives a true value, which it returns."""
        end = time.monotonic() + timeout
        while True:
            v = check()
            if v:
                return v
            if time.monotonic() > end:
                raise AssertionError("timed out waiting for " + what)
            time.sleep(0.05)

    def screen_text(self):
        return self.js("return document.getElementById('screen-text').textContent")

    def rows(self):
        return self.screen_text().split("\n")

    def wait_text(self, text, timeout=WAIT_S):
        return self.wait_for(repr(text) + " on the screen", lambda: text in self.screen_text(), timeout)

    def frames(self):
        return self.js("return Module.dox.frames")

    def keys(self, *names):
        """Types keys: names from KEYS, or text as it is."""
        chain = ActionChains(self.driver)
        for n in names:
            chain.send_keys(KEYS.get(n, n))
        chain.perform()

    def canvas_png(self):
        return self.driver.find_element("id", "screen").screenshot_as_png

    def console_errors(self):
        self.log += self.driver.get_log("browser")
        return [e for e in self.log if e.get("level") == "SEVERE"]

    def download(self, name, timeout=WAIT_S):
        path = os.path.join(self.downloads, name)
        self.wait_for("the download " + name,
                      lambda: os.path.exists(path) and not os.path.exists(path + ".crdownload"), timeout)
        return path
