#!/usr/bin/env python3
"""The page as a class uses it, in headless Chromium under the strict
policy: two tabs on one folder (also on plain http), storage that is blocked
or full, leaving mid-run, the Files panel's delete, clear and zip, the help
panel, keys after Mute, a start with the server gone, a sharp screen at three
window sizes, and a page that cannot start or has JavaScript off.

    page_test.py PAGE_DIR [SCREENSHOT_DIR]

Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""

import io
import math
import os
import shutil
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402  (the page driver and its server)
from browser_test import Page, skip, answers  # noqa: E402

try:
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    skip("python3-selenium is not installed")

# Into the chart: the dialogue and the history, then two plotted periods,
# so that the run files exist and the run is open.
INTO_CHART = ("key k\nline\nline\nline\nkey Space\n" +
              answers(["Q", "P", "7", "6", "1", "0", "1", "5", "1"]) + "key Space\n" +
              answers(["4", "1", "6", "1"]))
# The rest of that run: ten more periods, the end, 100 cycles, the summary.
TO_END = answers(["4", "1"] * 10) + "key Space\nkey Space\nline 100\nkey Space\n"
# The shortest run: the file names and Q at the first quit point.
QUIT_EARLY = "key k\nline\nline\nline\nkey q\n"


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def type_script(page, script):
    page.run_script(script, None, None, expect_end=False)


def wait_end(page):
    page.until(lambda: page.js("return tavrekPage.exitStatus !== null"), "the end of the run")
    return page.js("return tavrekPage.exitStatus")


def text(page, element_id):
    return page.js("return document.getElementById(arguments[0]).textContent", element_id)


def visible(page, element_id):
    return page.js("const e = document.getElementById(arguments[0]);"
                   "return !e.hidden && e.getClientRects().length > 0", element_id)


def second_tab_waits(page, url, meanwhile=lambda: None):
    """With a run open in the page's tab, a second tab of its folder is told,
    shows the files read only and starts when that run ends, on its files,
    none lost. `meanwhile` runs while both tabs are open, in the second.
    Returns the second tab's handle."""
    type_script(page, INTO_CHART)
    driver = page.driver
    tab1 = driver.current_window_handle
    driver.switch_to.new_window("tab")
    tab2 = driver.current_window_handle
    driver.get(url)
    page.until(lambda: page.js("return tavrekPage.mode") == "waiting", "the waiting tab")
    check("running in another tab" in text(page, "status"), "the second tab is not told")
    check(visible(page, "start-later"), "the second tab offers no later start")
    # Read only: its keys reach nothing, its panel deletes nothing.
    check(page.js("return document.getElementById('files').classList.contains('read-only')"),
          "the second tab's Files panel is not read only")
    page.until(lambda: "tavrek.sim" in page.files(), "the first tab's files in the second")
    driver.find_element(By.TAG_NAME, "body").send_keys("k\n")
    driver.find_element(By.ID, "start-later").click()
    meanwhile()

    driver.switch_to.window(tab1)
    page.js("tavrekPage.steadyPhase = true")
    type_script(page, TO_END)
    check(wait_end(page) == 0, "the first tab's run did not end with status 0")
    ended = page.files()
    check("Summary of TAVREK Results" in ended["tavrek.out"].decode("latin-1"),
          "the first tab's output has no summary")

    # The waiting tab starts now, on the first tab's files, none lost.
    driver.switch_to.window(tab2)
    page.until(lambda: page.js("return tavrekPage.mode === 'running' && tavrekPage.inKeyWait"),
               "the second tab's start after the first run ended")
    got = page.files()
    check(got == ended, "the second tab lost files: %s against %s" % (sorted(got), sorted(ended)))
    check(not visible(page, "unguarded"), "the page says it runs unguarded")
    return tab2


def tabs_and_folders(base, profile):
    """A second tab of the folder waits and loses nothing; a copy of the page
    at another address has a folder of its own."""
    first = Page(base + "class1/", profile)

    def elsewhere():
        # A copy of the page elsewhere on the server runs at once, on its own folder.
        first.driver.switch_to.new_window("tab")
        first.driver.get(base + "class2/")
        first.until(lambda: first.js("return tavrekPage.inKeyWait"), "the run at /class2/")
        check(first.files() == {}, "the page at /class2/ sees the files of /class1/")
        first.driver.close()
    try:
        first.load()
        second_tab_waits(first, base + "class1/", elsewhere)
    finally:
        first.driver.quit()


def insecure_tabs(port, profile):
    """On plain http from another machine (no Web Locks there) two tabs keep
    off each other's files all the same: a tab that vanished without a word
    leaves the folder after a while, the second tab waits for the first, and
    a tab closed mid-run leaves the folder to a tab that waits. Where the
    folder cannot be held, the page says so."""
    url = "http://tavrek.test:%d/" % port
    page = Page(url, profile, prompts="accept",
                args=["--host-resolver-rules=MAP tavrek.test 127.0.0.1"])
    try:
        driver = page.driver
        driver.get(url + "icon.svg")
        check(page.js("return window.isSecureContext === false && navigator.locks === undefined"),
              "%s is a secure context, or has Web Locks" % url)
        # Full storage refuses the lease: the page runs, and says it is unguarded.
        driver.execute_cdp_cmd("Storage.overrideQuotaForOrigin",
                               {"origin": url.rstrip("/"), "quotaSize": 1})
        page.load()
        check(visible(page, "unguarded"), "the page does not say that it runs unguarded")
        driver.execute_cdp_cmd("Storage.overrideQuotaForOrigin", {"origin": url.rstrip("/")})
        # The lease of a tab that went without giving it up, long ago.
        page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const opening = indexedDB.open('tavrek /', 1);
            opening.onsuccess = () => {
                const t = opening.result.transaction('files', 'readwrite');
                t.objectStore('files').put({ name: 0, owner: 'gone', renewed: Date.now() - 60000 });
                t.oncomplete = () => { opening.result.close(); done(); };
            };""")
        driver.refresh()
        page.load()
        tab2 = second_tab_waits(page, url)
        # The third tab waits for the second, whose run is open; the second closes.
        driver.switch_to.new_window("tab")
        driver.get(url)
        page.until(lambda: page.js("return tavrekPage.mode") == "waiting", "the third tab waiting")
        ended = page.files()
        driver.find_element(By.ID, "start-later").click()
        tab3 = driver.current_window_handle
        driver.switch_to.window(tab2)
        driver.close()
        driver.switch_to.window(tab3)
        page.until(lambda: page.js("return tavrekPage.mode === 'running' && tavrekPage.inKeyWait"),
                   "the third tab's start after the second closed")
        check(page.files() == ended, "the third tab lost files")
    finally:
        page.driver.quit()


def no_script(base, profile):
    """With JavaScript off the page says so, in a user's words, and shows
    nothing that cannot work without it."""
    page = Page(base, profile, prefs={"profile.managed_default_content_settings.javascript": 2})
    try:
        page.driver.get(base)
        shown = page.driver.find_element(By.TAG_NAME, "body").text
        check("TAVREK needs JavaScript: allow scripts for this page" in shown,
              "the page without JavaScript says %r" % shown)
        for said in ("Loading", "Files", "Mute", "Help", "Download"):
            check(said not in shown, "the page without JavaScript shows %r: %r" % (said, shown))
    finally:
        page.driver.quit()


def blocked_storage(base, profile):
    """With site data blocked the banner stays, the files are marked and the
    run ends with status 5."""
    page = Page(base, profile, prefs={"profile.default_content_setting_values.cookies": 2})
    try:
        page.load()
        check(visible(page, "banner"), "no banner when the browser keeps no files")
        type_script(page, QUIT_EARLY)
        check(wait_end(page) == 5, "a run whose files were not kept did not end with status 5")
        check(visible(page, "banner"), "the banner did not stay")
        marks = {name: mark for name, (_, mark, _) in page.offered().items()}
        check(marks and all(m == "not kept" for m in marks.values()),
              "the files are not marked as not kept: %s" % marks)
        check("saved" not in text(page, "status") + text(page, "note"), "the page says saved")
    finally:
        page.driver.quit()


def full_quota(base, profile):
    page = Page(base, profile)
    try:
        origin = base.rstrip("/")
        page.driver.get(base + "icon.svg")
        page.driver.execute_cdp_cmd("Storage.overrideQuotaForOrigin",
                                    {"origin": origin, "quotaSize": 1})
        page.load()
        type_script(page, INTO_CHART)
        page.until(lambda: page.js("return tavrekPage.storageFailed !== null"),
                   "the failed write of the full storage")
        check(visible(page, "banner"), "no banner when the storage is full")
        type_script(page, TO_END)
        check(wait_end(page) == 5, "a run into full storage did not end with status 5")
        marks = {name: mark for name, (_, mark, _) in page.offered().items()}
        check(marks.get("tavrek.out") == "not kept", "tavrek.out is not marked: %s" % marks)
        out = page.files()["tavrek.out"].decode("latin-1")
        check("Summary of TAVREK Results" in out, "the page offers a cut tavrek.out")
    finally:
        page.driver.quit()


def click_settled(page, selector):
    """Clicks what the selector finds, again if the list it is in was drawn
    anew between finding and clicking."""
    from selenium.common.exceptions import StaleElementReferenceException
    for _ in range(100):
        try:
            page.driver.find_element(By.CSS_SELECTOR, selector).click()
            return
        except StaleElementReferenceException:
            time.sleep(0.05)
    raise AssertionError("%s never held still to be clicked" % selector)


def leaving_mid_run(base, profile):
    """Leaving asks; what is left of the files is marked at the next visit,
    in the panel and in the download's name."""
    page = Page(base, profile, prompts="accept")
    try:
        page.load()
        type_script(page, INTO_CHART)
        page.until(lambda: "tavrek.out" in page.js("return tavrekPage.keptNames()"),
                   "the run's files in the browser's storage")
        # The browser asks before leaving when the page's handler says so
        # (the driver's own reload answers the question itself).
        asks = page.js("""
            const e = new Event('beforeunload', { cancelable: true });
            window.dispatchEvent(e);
            return e.defaultPrevented;""")
        check(asks, "leaving mid-run asks nothing")
        page.driver.refresh()
        page.load()
        offered = page.offered()
        check(offered["tavrek.out"][1] == "incomplete", "the cut tavrek.out is not marked")
        check(offered["tavrek.out"][0] == "tavrek-incomplete.out",
              "the cut tavrek.out downloads as %s" % offered["tavrek.out"][0])
        check("incomplete" in page.js(
            "return document.querySelector('#file-list li[data-name=\"tavrek.out\"]').textContent"),
            "the panel does not say incomplete")

        # This run's files are whole again at its end.
        page.screen.click()
        # (each file name is asked to be overwritten: the old file becomes its backup)
        type_script(page, "key k\nline\nkey y\nline\nkey y\nline\nkey y\nkey Space\n" +
                    answers(["Q", "P", "7", "6", "1", "0", "1", "5", "1"]) + "key Space\n" +
                    answers(["4", "1"] * 12) + "key Space\nkey Space\nline 100\nkey Space\n")
        check(wait_end(page) == 0, "the run after leaving did not end with status 0")
        offered = page.offered()
        check(offered["tavrek.out"][1] == "", "the whole tavrek.out is still marked")
        check(offered["tavrek.out.~1~"][1] == "incomplete", "the cut file's backup is not marked")

        # Delete one, download all, delete all (it asks first).
        names = sorted(page.files())
        click_settled(page, '#file-list li[data-name="tavrek.win"] .delete')
        page.until(lambda: "tavrek.win" not in page.files(), "the deleted file gone")
        files = page.files()
        check(sorted(files) == [n for n in names if n != "tavrek.win"], "delete took more")
        data = page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const reader = new FileReader();
            reader.onload = () => done(reader.result.split(',')[1]);
            reader.readAsDataURL(tavrekPage.zipFiles());""")
        import base64
        archive = zipfile.ZipFile(io.BytesIO(base64.b64decode(data)))
        check(archive.testzip() is None, "the zip is damaged")
        # Each file under the name its own link gives it.
        wanted = {download: data for download, _, data in page.offered().values()}
        check({n: archive.read(n) for n in archive.namelist()} == wanted,
              "the zip's contents differ from the files")
        page.driver.refresh()
        page.load()
        check(page.files() == files, "the files after a reload differ")
        page.driver.find_element(By.ID, "delete-all").click()
        page.wait_alert().dismiss()
        check(page.files() == files, "a declined delete-all deleted")
        page.driver.find_element(By.ID, "delete-all").click()
        page.wait_alert().accept()
        page.until(lambda: page.files() == {}, "the empty folder")
        page.driver.refresh()
        page.load()
        check(page.files() == {}, "deleted files came back")
    finally:
        page.driver.quit()


def replayed_scenario(base, profile, work):
    """The scenario a run replays, and the transcript a run writes, cannot
    be replaced while the run is open; afterwards they can."""
    folder = os.path.join(work, "upload")
    os.makedirs(folder, exist_ok=True)
    case = os.path.join(folder, "case.sim")
    with open(case, "w") as f:
        f.write(browser_test.CASE_SIM)
    page = Page(base, profile, prompts="accept")
    try:
        page.load()
        upload = page.driver.find_element(By.ID, "upload")
        upload.send_keys(case)
        page.until(lambda: "case.sim" in page.files(), "the uploaded scenario")
        page.screen.click()
        # B, the picker's first file, both file names: the chart begins.
        type_script(page, "key b\nkey Enter\nline\nline\nkey Space\n")
        with open(case, "w") as f:
            f.write(browser_test.CASE_SIM.replace("314 ", "999 "))
        upload.send_keys(case)
        page.until(lambda: "in use by the run" in text(page, "status"), "the refusal")
        check(page.files()["case.sim"].decode("latin-1") == browser_test.CASE_SIM,
              "the replayed scenario was replaced mid-run")
        page.screen.click()
        type_script(page, "key Space\nkey Space\nline 100\nkey Space\n")
        check(wait_end(page) == 0, "the replay did not end with status 0")
        upload.send_keys(case)
        page.until(lambda: b"999 " in page.files()["case.sim"], "the replacement after the run")
    finally:
        page.driver.quit()


def help_and_mute(base, profile):
    page = Page(base, profile)
    try:
        page.load()
        check(not visible(page, "help"), "the help is open at the start")
        page.driver.find_element(By.ID, "help-button").click()
        check(visible(page, "help"), "Help does not open the help")
        for size in ((800, 600), (1280, 720), (1920, 1080)):
            page.driver.set_window_size(*size)
            overlap = page.js("""
                const a = document.getElementById('help').getBoundingClientRect();
                const b = document.getElementById('screen').getBoundingClientRect();
                return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;""")
            check(not overlap, "the help covers the screen at %dx%d" % size)
        check("Enter takes the default" in text(page, "help"), "the help lacks the rules")
        page.driver.find_element(By.ID, "help-button").click()
        check(not visible(page, "help"), "Help does not close the help")
        page.driver.find_element(By.ID, "mute").click()
        check(page.js("return document.title").startswith("TAVREK [MUTED]"), "no muted title")
        page.press("k")
        check(page.js("return tavrekPage.keysTaken") == 1, "a key after Mute did not reach TAVREK")
    finally:
        page.driver.quit()


def offline_and_new_build(page_dir, profile, work):
    """After a first visit the page starts with the server gone; a new build
    replaces the kept one."""
    site = os.path.join(work, "site")
    shutil.copytree(page_dir, site)
    server, base = browser_test.serve(site)
    page = Page(base, profile, prompts="accept")
    try:
        page.load()
        page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            navigator.serviceWorker.ready.then(() => done());""")
        server.stopped = True
        page.driver.refresh()
        page.load()
        check(page.js("return navigator.serviceWorker.controller !== null"),
              "the page did not come from its kept copy")
        page.press("k")
        # A new build: another page and another worker.
        server.stopped = False
        with open(os.path.join(site, "index.html")) as f:
            html = f.read()
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write(html.replace("<h1>TAVREK</h1>", "<h1>TAVREK</h1><span id=\"new-build\"></span>"))
        with open(os.path.join(site, "sw.js")) as f:
            worker = f.read()
        with open(os.path.join(site, "sw.js"), "w") as f:
            f.write(worker.replace("const BUILD = '", "const BUILD = 'new"))
        for _ in range(2):
            page.driver.refresh()
            page.load()
            if page.js("return document.getElementById('new-build') !== null"):
                break
            page.driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                navigator.serviceWorker.getRegistration().then(r => r.update()).then(
                    () => setTimeout(done, 500), () => done());""")
        check(page.js("return document.getElementById('new-build') !== null"),
              "the new build did not replace the kept one")
    finally:
        page.driver.quit()
        server.shutdown()


def cannot_start(page_dir, profile, work):
    """A page that cannot start says why, in words for a user: from a file,
    without its program, with a program the browser cannot compile."""
    cases = [("tavrek.js", None, "could not load TAVREK's program (tavrek.js)"),
             ("tavrek.wasm", None, "could not start TAVREK's program (tavrek.wasm)"),
             ("tavrek.wasm", b"\0asm\1\0\0\0broken", "could not start TAVREK's program")]
    page = None
    try:
        for k, (name, content, said) in enumerate(cases):
            site = os.path.join(work, "broken-%d" % k)
            shutil.copytree(page_dir, site, ignore=shutil.ignore_patterns("sw.js"))
            os.remove(os.path.join(site, name))
            if content is not None:
                with open(os.path.join(site, name), "wb") as f:
                    f.write(content)
            server, url = browser_test.serve(site)
            try:
                page = page or Page(url, profile)
                page.driver.get(url)
                page.until(lambda: page.js("return tavrekPage.mode") == "failed",
                           "the failure without %s" % name, may_stop=True)
                check(said in text(page, "status"),
                      "the page without %s says %r" % (name, text(page, "status")))
            finally:
                server.shutdown()
        page.driver.get("file://" + os.path.abspath(os.path.join(page_dir, "index.html")))
        page.until(lambda: page.js("return tavrekPage.mode") == "failed", "the file:// failure")
        check("from a file" in text(page, "status"), "the file:// page says %r" % text(page, "status"))
    finally:
        if page:
            page.driver.quit()


def lum(rgb, i):
    return (rgb[i] * 299 + rgb[i + 1] * 587 + rgb[i + 2] * 114) // 1000


def footprint(i, native, shown, offset):
    """The shown pixels whose centres lie on native pixel i, at least one."""
    first = math.ceil(i * shown / native - 0.5)
    end = math.ceil((i + 1) * shown / native - 0.5)
    if end <= first:
        first = min(shown - 1, round((i + 0.5) * shown / native - 0.5))
        end = first + 1
    return offset + first, offset + end


def sharp_at(page, size, shots):
    """Every native pixel of the start screen keeps its stroke on the page:
    some shown pixel over it is nearer its own shade than its neighbours'."""
    page.driver.set_window_size(*size)
    page.until(lambda: page.js("return tavrekPage.laidOutFor === innerWidth + 'x' + innerHeight"),
               "the screen laid out for the window")
    page.driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
    box = page.js("""
        document.getElementById('screen').scrollIntoView();
        const r = document.getElementById('screen').getBoundingClientRect();
        const d = window.devicePixelRatio;
        return [r.left * d, r.top * d, r.width * d, r.height * d];""")
    path = os.path.join(shots, "size-%dx%d.png" % size)
    page.driver.save_screenshot(path)
    sw, sh, shot = browser_test.png_rgb(path)
    nw, nh, native = page.canvas_rgb()
    left, top, w, h = (int(round(v)) for v in box)
    check(w >= 640 and abs(w * 3 - h * 4) <= 4, "the screen is %dx%d at %dx%d" % (w, h, *size))
    # A small window scrolls: what is in view is checked.
    check(left + w <= sw and top + h // 2 <= sh, "the screen is out of view at %dx%d" % size)
    lost, worst = 0, 0.0
    for y in range(nh):
        y0, y1 = footprint(y, nh, h, top)
        if y1 > sh:
            break
        for x in range(nw):
            i = (y * nw + x) * 3
            v = lum(native, i)
            contrast = 0
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                if 0 <= x + dx < nw and 0 <= y + dy < nh:
                    contrast = max(contrast, abs(v - lum(native, ((y + dy) * nw + x + dx) * 3)))
            if contrast < 48:
                continue
            x0, x1 = footprint(x, nw, w, left)
            nearest = min(abs(lum(shot, (sy * sw + sx) * 3) - v)
                          for sy in range(y0, y1) for sx in range(x0, x1))
            worst = max(worst, nearest / contrast)
            # Smoothing leaves at least about half the contrast; a lost
            # stroke leaves none of it.
            if nearest * 4 > contrast * 3:
                lost += 1
    check(lost == 0, "%d native pixels lose their stroke at %dx%d (screen %dx%d, worst %.2f)" % (lost, *size, w, h, worst))
    print("%dx%d: the screen %dx%d, the least kept contrast %.0f %%" % (*size, w, h, 100 - 100 * worst))


def sharp_sizes(base, profile, shots):
    page = Page(base, profile)
    try:
        page.load()
        for size in ((1280, 720), (1366, 768), (1920, 1080), (800, 600)):
            sharp_at(page, size, shots)
    finally:
        page.driver.quit()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    page_dir = sys.argv[1]
    for tool in ("chromium", "chromedriver"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    if not os.path.exists(os.path.join(page_dir, "tavrek.wasm")):
        skip("the web page was not built (emscripten is not installed)")
    work = tempfile.mkdtemp(prefix="tavrek-page-")
    shots = sys.argv[2] if len(sys.argv) > 2 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    # Two copies of the page on one server.
    site = os.path.join(work, "two")
    os.makedirs(site)
    for copy in ("class1", "class2"):
        os.symlink(os.path.abspath(page_dir), os.path.join(site, copy))
    server, base = browser_test.serve(page_dir)
    two, two_base = browser_test.serve(site)
    try:
        cases = [
            ("two tabs and two folders",
             lambda p: tabs_and_folders(two_base, p)),
            ("two tabs on plain http", lambda p: insecure_tabs(server.server_address[1], p)),
            ("the page with JavaScript off", lambda p: no_script(base, p)),
            ("blocked storage", lambda p: blocked_storage(base, p)),
            ("full storage", lambda p: full_quota(base, p)),
            ("leaving mid-run, delete, zip and clear", lambda p: leaving_mid_run(base, p)),
            ("help and Mute", lambda p: help_and_mute(base, p)),
            ("the scenario a run replays", lambda p: replayed_scenario(base, p, work)),
            ("offline start and a new build", lambda p: offline_and_new_build(page_dir, p, work)),
            ("sharp at three sizes", lambda p: sharp_sizes(base, p, shots)),
            ("a page that cannot start", lambda p: cannot_start(page_dir, p, work)),
        ]
        only = os.environ.get("TAVREK_PAGE_CASE")
        for k, (name, case) in enumerate(cases):
            if only and only not in name:
                continue
            case(os.path.join(work, "profile-%d" % k))
            print("ok: " + name)
        return 0
    finally:
        server.shutdown()
        two.shutdown()


if __name__ == "__main__":
    sys.exit(main())
