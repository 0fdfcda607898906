#!/usr/bin/env python3
"""The web page in headless Chromium, as a user works with it: a whole
keyboard run typed at the page, then a new run that replays an uploaded
scenario through the picker. The screens read back from the canvas must equal
the native headless program's snapshots pixel for pixel, and the files the
Files panel offers must equal the native program's run files.

    browser_test.py PAGE_DIR NATIVE_TAVREK [SCREENSHOT_DIR]

Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""

import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
WAIT_SECONDS = 120  # generous: the machine may be loaded


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.common.exceptions import NoAlertPresentException
except ImportError:
    skip("python3-selenium is not installed")


# ------------------------------------------------------------------ the runs

def answers(values):
    return "".join("line %s\n" % v for v in values)


def keyboard_script():
    """A whole keyboard run: the dialogue, 3 history periods, 12 plotted
    periods with an interrupt (Ctrl+C) in the middle, an E print, 2000 cycles
    and the summary."""
    s = "key k\nline\nline\nline\nsnapshot dialogue\nkey Space\n"
    s += answers(["W", "P", "4711", "6", "1", "0.1", "3"])
    s += answers(["4", "1", "5", "1.2", "7", "0.9"])
    s += "key Space\n"
    plotted = [("4", "1"), ("10", "0.5"), ("20", "2"), ("6", "1"), ("4", "1"), ("8", "1"),
               ("12", "1.5"), ("30", "1.5"), ("6", "0.8"), ("4", "1"), ("50", "3"),
               ("40", "0.3")]
    for k, (e, t) in enumerate(plotted):
        if k == 6:
            s += "interrupt\nsnapshot interrupted\nkey Space\n"
        s += answers([e, t])
    s += "snapshot chart\nkey e\nsnapshot counts\nkey Space\nline 2000\nsnapshot summary\nkey Space\n"
    return s


def halting_script():
    """A keyboard run into files of its own, up to the start of 250,000
    cycles that a key is to halt."""
    s = "key k\nline halt\nline halt\nline halt\nkey Space\n"
    s += answers(["Q", "G", "99", "6", "1", "0", "0"]) + "key Space\n"
    s += answers(["20", "1"] * 12)
    return s + "key Space\nkey Space\ntype 250000\n"


def batch_script():
    # B, the picker (case.sim comes first), both file names, both quit
    # points, the end of the chart, the cycles and the last key.
    return ("key b\nkey Enter\nline\nline\nkey Space\nkey Space\nsnapshot batch-chart\n"
            "key Space\nkey Space\nline 500\nsnapshot batch-summary\nkey Space\n")


CASE_SIM = ("Q       ...Moving Aaverage Type, QMP or TELSAR\n"
            "G       ...Distribution, Gamma or Poisson\n"
            "314     ...seed\n"
            "5       ...Window Width\n"
            "1.000   ...Expectancy Factor\n"
            "0       ...Audible Signaling\n"
            "1       ...History Periods\n"
            "  5.00\n  1.00\n" + "".join("  %d.00\n  %s\n" % (3 + p * 2, "1.30" if p % 4 else "0.60")
                                         for p in range(12)))


def run_native(binary, folder, script):
    with open(os.path.join(folder, "script.keys"), "w") as f:
        f.write(script)
    env = dict(os.environ, TAVREK_HOST="headless", TAVREK_SCRIPT="script.keys",
               TAVREK_SNAPSHOTS="snap", TAVREK_PRINTER="lpt1.prn")
    done = subprocess.run([binary], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=WAIT_SECONDS)
    if done.returncode != 0:
        raise AssertionError("native run failed: %d\n%s" % (done.returncode, done.stderr.decode()))


def without_clock(data):
    return [line for line in data.decode("latin-1").splitlines()
            if "Date/Time Stamp" not in line and "Elapsed Simulation Time" not in line]


# ------------------------------------------------------------------ PNG

def png_rgb(path):
    """The pixels of a non-interlaced PNG (palette, RGB or RGBA) as RGB bytes."""
    data = open(path, "rb").read()
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    channels = {2: 3, 6: 4}.get(colour, 1)
    bpp = max(1, depth * channels // 8)
    stride = (width * depth * channels + 7) // 8
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    out = bytearray()
    for line in rows:
        if colour == 2:
            out += line[:width * 3]
            continue
        if colour == 6:
            out += bytes(v for i, v in enumerate(line[:width * 4]) if i % 4 != 3)
            continue
        for x in range(width):
            bit = x * depth
            v = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
            out += palette[v * 3:v * 3 + 3]
    return width, height, bytes(out)


# ------------------------------------------------------------------ the page

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import serve_web  # noqa: E402  (the page's server, as ./run web starts it)

CSP = serve_web.CSP


class QuietHandler(serve_web.Handler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.server.stopped:  # as a server gone away
            self.send_error(503)
            return
        super().do_GET()


def serve(page_dir, isolated=False):
    """A static server of the page on 127.0.0.1 with the strict policy (and
    the isolation headers if asked), in a thread: the server (shutdown()
    stops it; stopped = True makes it answer every request with an error)
    and the page's address."""
    server = serve_web.server(page_dir, 0, isolated=isolated, handler=QuietHandler)
    server.stopped = False
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


class Page:
    def __init__(self, url, profile, prefs=None, prompts="dismiss and notify", mobile=None,
                 args=()):
        """`mobile`: the device metrics of a phone to emulate (touch included);
        `args`: more of Chromium's switches."""
        options = webdriver.ChromeOptions()
        if mobile:
            options.add_experimental_option("mobileEmulation", {"deviceMetrics": mobile})
        options.binary_location = shutil.which("chromium")
        for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--window-size=1280,900",
                    "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + profile,
                    *args):
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        options.set_capability("unhandledPromptBehavior", prompts)
        if prefs:
            options.add_experimental_option("prefs", prefs)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        self.driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")),
                                       options=options)
        self.driver.set_script_timeout(WAIT_SECONDS)
        self.url = url

    def load(self):
        start = time.monotonic()
        self.driver.get(self.url)
        self.until(lambda: self.js("return window.tavrekPage && tavrekPage.inKeyWait"),
                   "the first key wait")
        self.js("tavrekPage.steadyPhase = true")
        self.screen = self.driver.find_element(By.ID, "screen")
        self.screen.click()
        return time.monotonic() - start

    def keep_blobs(self):
        """Remembers the page's download links' contents from now on: the
        page's policy keeps a test from fetching the links themselves."""
        self.js("""
            if (window.keptBlobs) return;
            window.keptBlobs = new Map();
            const make = URL.createObjectURL;
            URL.createObjectURL = blob => {
                const url = make(blob);
                keptBlobs.set(url, blob);
                return url;
            };""")

    def link_text(self, element_id):
        """The text a download link of the page gives (after keep_blobs)."""
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            keptBlobs.get(document.getElementById(arguments[0]).href).text().then(done);""",
                                                element_id)

    def wait_alert(self):
        """The question the page asks (a confirm, or whether to leave)."""
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            try:
                return self.driver.switch_to.alert
            except NoAlertPresentException:
                if time.monotonic() > deadline:
                    raise AssertionError("the page asked nothing")
                time.sleep(0.05)

    def console_errors(self):
        """What the page said on the console at the level of errors: a
        policy violation among them."""
        return [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    def js(self, code, *args):
        return self.driver.execute_script(code, *args)

    def until(self, test, what, may_stop=False):
        deadline = time.monotonic() + WAIT_SECONDS
        while not test():
            # A wait that does not yield (a function left out of ASYNCIFY's
            # instrumentation on the way to it) stops the module at once.
            stopped = not may_stop and self.js("return window.tavrekPage && tavrekPage.aborted")
            if stopped:
                raise AssertionError("the module stopped before %s: %s" % (what, stopped))
            if time.monotonic() > deadline:
                raise AssertionError("the page never reached " + what)
            time.sleep(0.02)

    def press(self, keys, modifier=None):
        """One key, as the headless script hands it out: at a key wait, and
        the next only when the program waits again."""
        taken = self.js("return tavrekPage.keysTaken")
        actions = ActionChains(self.driver)
        if modifier:
            actions.key_down(modifier).send_keys(keys).key_up(modifier)
        else:
            actions.send_keys(keys)
        actions.perform()
        self.until(lambda: self.js("return tavrekPage.exitStatus !== null || "
                                   "(tavrekPage.keysTaken > arguments[0] && tavrekPage.inKeyWait)",
                                   taken), "the key wait after %r" % keys)

    def canvas_rgb(self):
        w, h, data = self.js("""
            const c = tavrekPage.frame;
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            return [c.width, c.height, btoa(s)];""")
        return w, h, base64.b64decode(data)

    def offered(self):
        """The Files panel's entries: name, download name, mark and bytes."""
        result = self.js("""
            tavrekPage.listFiles();
            return tavrekPage.offeredFiles().map(f => {
                let s = '';
                for (const v of f.data) s += String.fromCharCode(v);
                return [f.name, f.download, f.mark, btoa(s)];
            });""")
        return {name: (download, mark, base64.b64decode(data))
                for name, download, mark, data in result}

    def files(self):
        """The Files panel: name to the bytes its download link gives."""
        return {name: data for name, (_, _, data) in self.offered().items()}

    def run_script(self, script, shots, native_snap, expect_end=True):
        for line in script.splitlines():
            word, _, rest = line.partition(" ")
            if word == "interrupt":
                self.press("c", Keys.CONTROL)
            elif word == "key":
                names = {"Space": " ", "Enter": Keys.ENTER, "Esc": Keys.ESCAPE}
                self.press(names.get(rest, rest))
            elif word in ("line", "type"):
                for ch in rest:
                    self.press(ch)
                if word == "line":
                    self.press(Keys.ENTER)
            elif word == "snapshot":
                self.driver.save_screenshot(os.path.join(shots, rest + ".png"))
                got = self.canvas_rgb()
                want = png_rgb(os.path.join(native_snap, rest + ".png"))
                if got != want:
                    raise AssertionError("screen %s differs from the native snapshot (%dx%d vs %dx%d)"
                                         % (rest, got[0], got[1], want[0], want[1]))
        if not expect_end:
            return
        self.until(lambda: self.js("return tavrekPage.exitStatus !== null"), "the end of the run")
        if self.js("return tavrekPage.exitStatus") != 0:
            raise AssertionError("the run ended with status %s" % self.js("return tavrekPage.exitStatus"))


def expect_same_files(page_files, native_dir, names):
    for name in names:
        if name not in page_files:
            raise AssertionError("the Files panel does not offer %s: %s" % (name, sorted(page_files)))
        native = open(os.path.join(native_dir, name), "rb").read()
        same = (page_files[name] == native if name.endswith(".prn") else
                without_clock(page_files[name]) == without_clock(native))
        if not same:
            raise AssertionError("%s differs from the native program's" % name)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    page_dir, native = sys.argv[1], sys.argv[2]
    for tool in ("chromium", "chromedriver"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    if not os.path.exists(os.path.join(page_dir, "tavrek.wasm")):
        skip("the web page was not built (emscripten is not installed)")
    work = tempfile.mkdtemp(prefix="tavrek-browser-")
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)

    server, base = serve(page_dir)
    page = None
    try:
        native_dir = os.path.join(work, "native")
        os.makedirs(native_dir)
        run_native(native, native_dir, keyboard_script())
        page = Page(base, os.path.join(work, "profile"))
        print("first key wait %.2f s after loading" % page.load())
        errors = page.console_errors()
        if errors:
            raise AssertionError("the page reports errors (under the policy %s): %s" % (CSP, errors))
        page.run_script(keyboard_script(), shots, os.path.join(native_dir, "snap"))
        expect_same_files(page.files(), native_dir,
                          ["tavrek.sim", "tavrek.out", "tavrek.win", "lpt1.prn"])
        # The tunes reached the speaker: every note the native run played
        # (its length depends on the real clock here, so only the pitch).
        played = set(round(hz) for hz in page.js("return tavrekPage.tones"))
        wanted = set(int(line.split()[0]) for line in
                     open(os.path.join(native_dir, "snap", "tones.txt")) if line.strip())
        if not wanted or not wanted <= played:
            raise AssertionError("notes missing from the speaker: %s" % sorted(wanted - played))
        if "lpt1-001.png" not in page.files():
            raise AssertionError("no printed page among the files")
        # The printer's note on the status line beside the screen, as in
        # the desktop window's title.
        note = page.js("return document.getElementById('note').textContent")
        if "lpt1-001.png" not in note:
            raise AssertionError("the status line does not name the printed page: %r" % note)

        # A new run on the kept files: upload a scenario and replay it.
        with open(os.path.join(native_dir, "case.sim"), "w") as f:
            f.write(CASE_SIM)
        run_native(native, native_dir, batch_script())
        page.driver.find_element(By.ID, "new-run").click()
        page.load()
        if "tavrek.out" not in page.files():
            raise AssertionError("the run files did not survive the reload")
        page.driver.find_element(By.ID, "upload").send_keys(os.path.join(native_dir, "case.sim"))
        page.until(lambda: "case.sim" in page.files(), "the uploaded file in the Files panel")
        page.screen.click()
        page.run_script(batch_script(), shots, os.path.join(native_dir, "snap"))
        expect_same_files(page.files(), native_dir, ["case.out", "case.win"])
        page.driver.save_screenshot(os.path.join(shots, "ended.png"))

        # A key halts the cycles while the page computes.
        page.driver.find_element(By.ID, "new-run").click()
        page.load()
        page.run_script(halting_script(), shots, None, expect_end=False)
        taken = page.js("return tavrekPage.keysTaken")
        ActionChains(page.driver).send_keys(Keys.ENTER).perform()
        page.until(lambda: page.js("return tavrekPage.keysTaken > arguments[0]", taken),
                   "the start of the cycles")
        pressed = page.js("return performance.now()")
        ActionChains(page.driver).send_keys(" ").perform()
        page.until(lambda: page.js("return tavrekPage.inKeyWait && tavrekPage.keyWaitMs > arguments[0]",
                                   pressed), "the summary after the halting key")
        halted_ms = page.js("return tavrekPage.keyWaitMs - tavrekPage.lastKeyDownMs")
        out = page.files()["halt.out"].decode("latin-1")
        cycles = int(out.split("Summary of TAVREK Results in ")[1].split(" ")[0])
        if not 1 <= cycles < 250000:
            raise AssertionError("the key did not halt the cycles: %d" % cycles)
        print("a key halted the cycles after %d cycles; the summary came %.0f ms after the key"
              % (cycles, halted_ms))
        print("browser runs equal the native ones; screenshots in " + shots)
        return 0
    finally:
        if page:
            page.driver.quit()
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
