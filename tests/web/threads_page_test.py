#!/usr/bin/env python3
"""The page's cycles on threads, in headless Chromium: served cross-origin
isolated, the page loads the module with threads, a run's cycles run on more
than one thread and give the native program's files, and a key halts them
at a cycle whose files are those of the native run halted there, and the
copy the service worker keeps starts so with the server gone; served
without isolation, or without the threads' worker file, it loads the module
without threads.

    threads_page_test.py PAGE_DIR NATIVE_TAVREK [SCREENSHOT_DIR]

Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""

import os
import shutil
import sys
import tempfile

import browser_test
from browser_test import Keys, ActionChains, answers, run_native, expect_same_files

CYCLES = 20000


def run_script(name, cycles):
    """A keyboard run into files NAME.*, up to the number of cycles typed."""
    s = "key k\n" + answers([name] * 3) + "key Space\n"
    s += answers(["W", "P", "4711", "6", "1", "0", "2", "5", "1", "7", "0.9"]) + "key Space\n"
    plotted = [("4", "1"), ("10", "0.5"), ("20", "2"), ("6", "1"), ("4", "1"), ("8", "1"),
               ("12", "1.5"), ("30", "1.5"), ("6", "0.8"), ("4", "1"), ("50", "3"), ("40", "0.3")]
    for e, t in plotted:
        s += answers([e, t])
    return s + "key Space\nkey Space\ntype %d\n" % cycles


def threads_line(page):
    return [e["message"] for e in page.driver.get_log("browser")
            if "the cycles ran on" in e["message"]]


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    page_dir, native = sys.argv[1], os.path.abspath(sys.argv[2])
    for tool in ("chromium", "chromedriver"):
        if not shutil.which(tool):
            browser_test.skip(tool + " is not installed")
    for module in ("tavrek.wasm", "tavrek-mt.wasm"):
        if not os.path.exists(os.path.join(page_dir, module)):
            browser_test.skip("the web page was not built (emscripten is not installed)")
    work = tempfile.mkdtemp(prefix="tavrek-threads-")
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    native_dir = os.path.join(work, "native")
    os.makedirs(native_dir)

    server, base = browser_test.serve(page_dir, isolated=True)
    page = None
    try:
        page = browser_test.Page(base, os.path.join(work, "profile"))
        page.load()
        program, threads = page.js("return [tavrekPage.program, tavrekPage.threads]")
        if not page.js("return self.crossOriginIsolated") or program != "tavrek-mt":
            raise AssertionError("the isolated page did not load the module with threads: %s"
                                 % program)
        if threads < 2:
            raise AssertionError("the page offers the cycles %d thread(s)" % threads)
        errors = page.console_errors()
        if errors:
            raise AssertionError("the page reports errors: %s" % errors)

        # A whole run: the files of the native program on one thread.
        script = run_script("thr", CYCLES) + "key Enter\nsnapshot summary\nkey Space\n"
        run_native(native, native_dir, script)
        page.run_script(script, shots, os.path.join(native_dir, "snap"))
        ran = page.js("return tavrekPage.threadsRun")
        if ran != threads:
            raise AssertionError("the cycles ran on %d threads, not %d" % (ran, threads))
        expect_same_files(page.files(), native_dir, ["thr.sim", "thr.out", "thr.win", "thr.csv"])
        print("the isolated page's cycles ran on %d threads: %s" % (ran, threads_line(page)))

        # A key halts the cycles while the page computes, at a cycle the
        # native program halted there agrees with; on the threads the
        # page's address asks for.
        page.url = base + "?threads=3"
        page.load()
        page.run_script(run_script("halt", 250000), shots, None, expect_end=False)
        # On every core the page's cycles end within a second: the key
        # comes right after the one that starts them.
        pressed = page.js("return performance.now()")
        ActionChains(page.driver).send_keys(Keys.ENTER).send_keys(" ").perform()
        page.until(lambda: page.js("return tavrekPage.inKeyWait && tavrekPage.keyWaitMs > "
                                   "arguments[0]", pressed), "the summary after the halting key")
        out = page.files()["halt.out"].decode("latin-1")
        cycles = int(out.split("Summary of TAVREK Results in ")[1].split(" ")[0])
        if not 1 <= cycles < 250000:
            raise AssertionError("the key did not halt the cycles: %d" % cycles)
        page.press(" ")
        run_native(native, native_dir, run_script("halt", 250000) +
                   "key Enter\npoll %d\nkey Space\nkey Space\n" % cycles)
        expect_same_files(page.files(), native_dir, ["halt.out", "halt.win", "halt.csv"])
        ran = page.js("return tavrekPage.threadsRun")
        if ran != 3:
            raise AssertionError("?threads=3: the cycles ran on %d threads" % ran)
        print("a key halted the cycles on 3 threads after %d cycles, as the native run" % cycles)

        # With the server gone, the kept copy starts the module with threads.
        page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            navigator.serviceWorker.ready.then(() => done());""")
        server.stopped = True
        page.driver.refresh()
        page.load()
        kept = page.js("return [navigator.serviceWorker.controller !== null, "
                       "self.crossOriginIsolated, tavrekPage.program]")
        if kept != [True, True, "tavrek-mt"]:
            raise AssertionError("offline, the kept copy started as %s" % kept)
        server.stopped = False
        page.driver.quit()
        page = None
        server.shutdown()

        # Without isolation: the module without threads, one thread.
        server, base = browser_test.serve(page_dir)
        page = browser_test.Page(base, os.path.join(work, "profile-plain"))
        page.load()
        program, threads = page.js("return [tavrekPage.program, tavrekPage.threads]")
        if program != "tavrek" or threads != 1:
            raise AssertionError("the page without isolation loaded %s on %d threads"
                                 % (program, threads))
        print("without isolation the page loads the module without threads")
        page.driver.quit()
        page = None
        server.shutdown()

        # Isolated, but the threads' worker missing on the server: the
        # module without threads, and no error.
        partial = os.path.join(work, "page-without-worker")
        shutil.copytree(page_dir, partial, ignore=shutil.ignore_patterns("tavrek-mt.worker.js"))
        server, base = browser_test.serve(partial, isolated=True)
        page = browser_test.Page(base, os.path.join(work, "profile-partial"))
        page.load()
        program, threads = page.js("return [tavrekPage.program, tavrekPage.threads]")
        errors = page.console_errors()
        if program != "tavrek" or threads != 1 or errors:
            raise AssertionError("without the threads' worker the page loaded %s on %d threads: %s"
                                 % (program, threads, errors))
        print("without the threads' worker the page falls back to the module without threads")
        return 0
    finally:
        if page:
            page.driver.quit()
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
