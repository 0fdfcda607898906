#!/usr/bin/env python3
"""The page for everyone, in headless Chromium: axe-core finds no WCAG 2.1
A/AA violation on the start screen, a dialogue screen, the chart, the summary
and the page's panels; a whole keyboard run is said in the live region, every
prompt and answer in order and nothing twice, with one line a month that
holds the .out's numbers; the month and summary tables equal the .out; the
focus key leaves the screen and comes back; and on a phone (390 x 844, touch)
a whole run goes through the key bar and the phone's keyboard.

    access_test.py PAGE_DIR NATIVE_TAVREK AXE_JS [SCREENSHOT_DIR]

Exits 77 (skipped) when Chromium, its driver, Selenium or the page is missing."""

import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test as bt  # noqa: E402  (skips when Selenium is missing)
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

WCAG = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]


class AccessPage(bt.Page):
    def __init__(self, url, profile, axe, mobile=None):
        self.axe = axe
        super().__init__(url, profile, mobile=mobile)
        self.said_before = 0


    def load(self):
        seconds = super().load()
        # Every text the live region is given, as a screen reader gets it,
        # from here on.
        self.said_before = len(transcript(self))
        self.js("""
            window.said = [];
            const region = document.getElementById('announce');
            new MutationObserver(() => said.push(region.textContent))
                .observe(region, {childList: true, characterData: true, subtree: true});
            window.notesSaid = [];
            const note = document.getElementById('note');
            new MutationObserver(() => { if (note.getAttribute('aria-hidden') !== 'true')
                                             notesSaid.push(note.textContent); })
                .observe(note, {childList: true, characterData: true, subtree: true});
            window.verdicts = [];
            const verdict = document.getElementById('verdict');
            new MutationObserver(() => { if (!verdict.hidden) verdicts.push(verdict.textContent); })
                .observe(verdict, {childList: true, attributes: true, subtree: true});""")
        return seconds

    def check_axe(self, where):
        self.js(self.axe)
        result = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}})
               .then(r => done(r.violations.map(v => v.id + ': ' + v.help + ' ' +
                    v.nodes.map(n => n.target.join(' ')).join(', '))))
               .catch(e => done(['axe failed: ' + e]));""", WCAG)
        if result:
            raise AssertionError("WCAG violations on %s:\n  %s" % (where, "\n  ".join(result)))

    def wait_taken(self, taken, what):
        self.until(lambda: self.js("return tavrekPage.exitStatus !== null || "
                                   "(tavrekPage.keysTaken > arguments[0] && tavrekPage.inKeyWait)",
                                   taken), "the key wait after " + what)

    def tap(self, element):
        """A finger's tap on the element's middle."""
        rect = self.js("arguments[0].scrollIntoView({block: 'nearest'});"
                       "const r = arguments[0].getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];", element)
        point = [{"x": rect[0], "y": rect[1]}]
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchStart", "touchPoints": point})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchEnd", "touchPoints": []})


def spoken_lines(page):
    """What the live region said since the page was loaded and watched."""
    lines = []
    for text in page.js("return said"):
        if text:
            lines.extend(text.split("\n"))
    return lines


def transcript(page):
    return page.js("return Array.from(document.querySelectorAll('#transcript li'))"
                   ".map(li => [li.className, li.textContent])")


def table(page, name):
    return page.js("return Array.from(document.querySelectorAll('#%s tbody tr'))"
                   ".map(r => Array.from(r.cells).map(c => c.textContent))" % name)


def out_periods(out):
    """The plotted periods' lines of the .out: their printed fields."""
    lines = out.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith(" truei") and "symb" in l)
    rows = []
    for line in lines[start + 1:]:
        if not re.match(r"^\s*-?\d+\.\d\d ", line):
            break
        rows.append(re.findall(r"-?\d+\.\d{3}|-?\d+\.\d\d|[XN]|-?\d+", line))
    return rows


def out_summary(out):
    tail = out.split("Expect TruIdx  Below Within  Above")[-1]
    periods = [l.split() for l in tail.splitlines() if re.match(r"^ +-?\d", l)][:12]
    overall = re.search(r"Overall % :\s+(\S+) +(\S+) +(\S+)", tail).groups()
    precision = re.search(r"Precision \+/-\s*(\d+\.\d{3}) *(\d+\.\d{3}) *(\d+\.\d{3})", tail).groups()
    return periods, list(overall), list(precision)


def typed_answers(script):
    """The answers a key script types, as the page says them."""
    answers = []
    for line in script.splitlines():
        word, _, rest = line.partition(" ")
        if word == "line":
            answers.append("Answer: " + rest if rest else "Answer: Enter, the default")
    return answers


def keyboard_run(page, native_dir, shots):
    """The browser test's whole keyboard run, muted, with axe at its screens."""
    page.check_axe("the start screen")
    # The focus key leaves the screen and comes back; keys meanwhile stay
    # the page's.
    taken = page.js("return tavrekPage.keysTaken")
    bt.ActionChains(page.driver).send_keys(Keys.F2).perform()
    if page.js("return document.activeElement.id") != "transcript":
        raise AssertionError("the focus key did not leave the screen")
    bt.ActionChains(page.driver).send_keys("k" + Keys.ARROW_DOWN).perform()
    bt.ActionChains(page.driver).send_keys(Keys.F2).perform()
    if page.js("return document.activeElement.id") != "screen":
        raise AssertionError("the focus key did not come back to the screen")
    if page.js("return tavrekPage.keysTaken") != taken:
        raise AssertionError("keys typed outside the screen reached the program")
    bt.ActionChains(page.driver).send_keys(Keys.TAB).perform()
    if page.js("return document.activeElement.id") == "screen":
        raise AssertionError("Tab did not leave the screen")
    described = page.js("return document.getElementById("
                        "document.getElementById('screen').getAttribute('aria-describedby'))"
                        ".textContent")
    if "F2" not in described or "Tab" not in described:
        raise AssertionError("the screen's description does not name the focus key: " + described)
    page.driver.find_element(By.ID, "mute").click()
    page.screen.click()

    script = bt.keyboard_script()
    for line in script.splitlines():
        word, _, rest = line.partition(" ")
        if word == "snapshot":
            page.driver.save_screenshot(os.path.join(shots, "access-" + rest + ".png"))
            if rest in ("dialogue", "chart", "summary"):
                page.check_axe("the %s screen" % rest)
            continue
        page.run_script(line, shots, None, expect_end=False)
    page.until(lambda: page.js("return tavrekPage.exitStatus !== null"), "the end of the run")
    page.check_axe("the ended run with its Files panel and help")
    page.driver.save_screenshot(os.path.join(shots, "access-ended.png"))
    return script


def check_words(page, script):
    said = spoken_lines(page)
    kept = transcript(page)
    if not kept[:page.said_before] or said != [text for _, text in kept[page.said_before:]]:
        raise AssertionError("the live region and the transcript differ (something said twice "
                             "or never):\n%s\n---\n%s" % (said, [t for _, t in kept]))
    answers = [t for t in said if t.startswith("Answer: ")]
    if answers != typed_answers(script):
        raise AssertionError("the answers said are not those typed: %s" % answers)
    if [t for _, t in kept[:3]] != ["KORVA Poisson/Gamma Simulations", "TAVREK.EXE...Version 9403",
                                    "A Quality Assurance Training Tool:"]:
        raise AssertionError("the transcript does not begin with the banner: %s" % kept[:3])
    kinds = [k for k, _ in kept]
    for i, kind in enumerate(kinds):
        if kind == "answer" and (i == 0 or kinds[i - 1] != "prompt"):
            raise AssertionError("an answer without its prompt: %s" % kept[i - 1:i + 1])
    prompts = [t for k, t in kept if k == "prompt"]
    for wanted in ["Which (W or Q) is your choice ? [W] :", "PERIOD 1: Defect Expectancy =",
                   "PERIOD 12: True Index  =", "Maximum Cycles ? [5000] :",
                   "ESC = Quit; Other Key = Continue...", "Press Any Key to Exit TAVREK..."]:
        if wanted not in prompts:
            raise AssertionError("prompt %r was not said: %s" % (wanted, prompts))
    for wanted in ["REMINDER(S) :", "Summary of TAVREK Results in 2000 Cycles..."]:
        if wanted not in said:
            raise AssertionError("%r was not said" % wanted)

    out = page.files()["tavrek.out"].decode("latin-1")
    periods = out_periods(out)
    months = [t for k, t in kept if k == "month"]
    if len(periods) != 12 or len(months) != 12:
        raise AssertionError("%d months said for %d rated" % (len(months), len(periods)))
    for p, (words, fields) in enumerate(zip(months, periods), 1):
        truei, q95, q5, best = fields[0], fields[3], fields[4], fields[5]
        want = "Month %d: box %s to %s, best estimate %s, true index %s, " % (p, q5, q95, best,
                                                                              truei)
        if not words.startswith(want):
            raise AssertionError("month %d said %r, the .out has %s" % (p, words, fields))
        where = ("above" if float(q5) > float(truei) else
                 "below" if float(q95) < float(truei) else "within")
        verdict = ("good month" if float(q95) <= 1.0 else "bad month" if float(q5) > 1.0 else "")
        if not words[len(want):].startswith(where + " the box") or not words.endswith(verdict):
            raise AssertionError("month %d: %r" % (p, words))
    rows = table(page, "months")
    if [r[1:13] for r in rows] != periods:
        raise AssertionError("the month table differs from the .out:\n%s\n%s" % (rows, periods))
    good_or_bad = [m.split(": ")[0] + ": " + m.rsplit(": ", 1)[1] for m in months
                   if m.endswith(" month")]
    if not good_or_bad or page.js("return verdicts") != good_or_bad:
        raise AssertionError("the verdicts shown (muted) %s are not %s"
                             % (page.js("return verdicts"), good_or_bad))

    said_twice = [n for n in page.js("return notesSaid") if n.endswith(")") and " month (" in n]
    if said_twice:
        raise AssertionError("the status line said the verdicts again: %s" % said_twice)

    summary_periods, overall, precision = out_summary(out)
    rows = table(page, "summary")
    if [r[1:] for r in rows[:12]] != summary_periods or rows[12][3:] != overall or \
            rows[13][3:] != precision:
        raise AssertionError("the summary table differs from the .out:\n%s\n%s %s %s"
                             % (rows, summary_periods, overall, precision))

    # The month table is a grid the arrows walk.
    first = page.driver.find_element(By.CSS_SELECTOR, "#months [tabindex='0']")
    first.click()
    bt.ActionChains(page.driver).send_keys(Keys.ARROW_DOWN, Keys.ARROW_RIGHT,
                                           Keys.ARROW_RIGHT).perform()
    at = page.js("const c = document.activeElement; return [c.parentElement.rowIndex, c.cellIndex,"
                 " c.textContent]")
    if at[:2] != [1, 2] or at[2] != periods[0][1]:
        raise AssertionError("the arrows in the month table reached %s" % at)


def phone_run(page, shots):
    """A whole run by touch: the key bar and the phone's keyboard."""
    width = page.js("return [innerWidth, innerHeight]")
    if width != [390, 844]:
        raise AssertionError("the phone's screen is %s, not 390 x 844" % width)
    page.tap(page.screen)
    page.until(lambda: page.js("return document.activeElement.id === 'phone-keys'"),
               "the phone's keyboard after a tap on the screen")
    if not page.js("return getComputedStyle(document.getElementById('keybar')).display !== 'none'"):
        raise AssertionError("no key bar on a touch screen")
    page.driver.save_screenshot(os.path.join(shots, "phone-portrait.png"))
    fits = page.js("""const r = document.getElementById('screen').getBoundingClientRect();
        return [r.left >= 0 && r.right <= innerWidth, document.documentElement.scrollWidth <= innerWidth];""")
    if fits != [True, True]:
        raise AssertionError("the screen does not fit %s: %s" % (width, fits))

    def bar(label):
        button = page.driver.find_element(By.CSS_SELECTOR,
                                          "#keybar button[aria-label='%s'], #keybar button" % label)
        for b in page.driver.find_elements(By.CSS_SELECTOR, "#keybar button"):
            if (b.get_attribute("aria-label") or b.text) == label:
                button = b
        taken = page.js("return tavrekPage.keysTaken")
        page.tap(button)
        page.wait_taken(taken, label)
        if page.js("return document.activeElement.id") != "phone-keys":
            raise AssertionError("the key bar took the focus from the phone's keyboard")

    def phone(text):
        for c in text:
            taken = page.js("return tavrekPage.keysTaken")
            page.driver.execute_cdp_cmd("Input.insertText", {"text": c})
            page.wait_taken(taken, repr(c))

    def answer(text):
        phone(text)
        bar("Enter")

    bar("K")
    for _ in range(3):
        bar("Enter")
    phone(" ")
    for a in ["Q", "P", "77", "6", "1", "0", "0"]:
        answer(a)
    phone(" ")
    for p in range(12):
        answer(str(3 + p))
        answer("1.5" if p % 3 == 0 else "0.8")
    page.driver.save_screenshot(os.path.join(shots, "phone-chart.png"))
    # Landscape: the chart still fits.
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 844, "height": 390, "deviceScaleFactor": 3, "mobile": True})
    page.until(lambda: page.js("return tavrekPage.laidOutFor === '844x390'"),
               "the landscape screen")
    fits = page.js("""const r = document.getElementById('screen').getBoundingClientRect();
        return [r.right <= innerWidth, r.bottom <= innerHeight, r.height > 150,
                document.documentElement.scrollWidth <= innerWidth];""")
    page.driver.save_screenshot(os.path.join(shots, "phone-landscape.png"))
    if fits != [True, True, True, True]:
        raise AssertionError("the screen does not fit 844 x 390: %s" % fits)
    phone(" ")
    phone(" ")
    answer("100")
    bar("Q")
    page.until(lambda: page.js("return tavrekPage.exitStatus !== null"), "the end of the phone run")
    if page.js("return tavrekPage.exitStatus") != 0:
        raise AssertionError("the phone run ended with %s" % page.js("return tavrekPage.exitStatus"))
    if len(table(page, "summary")) != 14:
        raise AssertionError("the phone run has no summary table")


def zoomed(page, shots):
    """200 % zoom of a 1280-pixel window: nothing is cut off sideways."""
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 640, "height": 450, "deviceScaleFactor": 2, "mobile": False})
    page.until(lambda: page.js("return tavrekPage.laidOutFor === '640x450'"), "the zoomed page")
    # The screen is sized at a resize; the page's height (and with it a
    # scroll bar) may settle after the first.
    page.until(lambda: page.js("dispatchEvent(new Event('resize'));"
                               "return document.documentElement.scrollWidth <= innerWidth"),
               "a zoomed page that does not scroll sideways")
    page.driver.save_screenshot(os.path.join(shots, "zoom-200.png"))
    if not page.js("return document.documentElement.scrollWidth <= innerWidth"):
        wide = page.js("return Array.from(document.querySelectorAll('body *')).filter(e => "
                       "e.getBoundingClientRect().right > innerWidth + 1).slice(0, 5)"
                       ".map(e => e.tagName + '#' + e.id + '.' + e.className + ' ' + "
                       "e.getBoundingClientRect().right)")
        raise AssertionError("at 200 %% the page scrolls sideways: %s" % wide)
    page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    page_dir, native, axe_path = sys.argv[1:4]
    for tool in ("chromium", "chromedriver"):
        if not shutil.which(tool):
            bt.skip(tool + " is not installed")
    if not os.path.exists(os.path.join(page_dir, "tavrek.wasm")):
        bt.skip("the web page was not built (emscripten is not installed)")
    if not os.path.exists(axe_path):
        raise AssertionError("axe-core is not installed at " + axe_path)
    axe = open(axe_path).read()
    work = tempfile.mkdtemp(prefix="tavrek-access-")
    shots = sys.argv[4] if len(sys.argv) > 4 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    server, url = bt.serve(page_dir)
    pages = []
    try:
        native_dir = os.path.join(work, "native")
        os.makedirs(native_dir)
        page = AccessPage(url, os.path.join(work, "profile"), axe)
        pages.append(page)
        page.load()
        script = keyboard_run(page, native_dir, shots)
        check_words(page, script)
        zoomed(page, shots)
        print("a keyboard run said every prompt, answer and month; its tables equal the .out")

        phone_page = AccessPage(url, os.path.join(work, "phone-profile"), axe,
                                mobile={"width": 390, "height": 844, "pixelRatio": 3.0,
                                        "touch": True})
        pages.append(phone_page)
        phone_page.load()
        phone_run(phone_page, shots)
        print("a phone run went through with the key bar; screenshots in " + shots)
        return 0
    finally:
        for p in pages:
            p.driver.quit()
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
