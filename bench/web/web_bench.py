#!/usr/bin/env python3
"""Speed of the web page against the native program, side by side: 250,000
cycles of the standard scenario (3 history periods, 12 plotted, width 6,
Poisson) in headless Chromium and in the native headless program, and the
time from loading the page to its first screen.

    web_bench.py PAGE_DIR NATIVE_TAVREK [ROUNDS]
    web_bench.py --isolated PAGE_DIR NATIVE_TAVREK [ROUNDS]

Targets: the page's cycles within 1.5 times the native program's time; the
first screen within a second of loading. With --isolated the page is served
cross-origin isolated and its cycles run on threads: one thread and all of
them (the page's threads, the native program's cores), each beside the
native program on as many threads."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "web"))
import browser_test  # noqa: E402  (the page driver of the browser test)

CYCLES = 250000


def standard_script():
    s = "key k\nline\nline\nline\nkey Space\n"
    s += browser_test.answers(["W", "P", "1", "6", "1", "0", "3", "4", "1", "4", "1", "4", "1"])
    s += "key Space\n" + browser_test.answers(["4", "1"] * 12)
    return s + "key Space\nkey Space\nline %d\nkey Space\n" % CYCLES


def native_seconds(binary, work):
    folder = tempfile.mkdtemp(dir=work)
    start = time.monotonic()
    browser_test.run_native(binary, folder, standard_script())
    return time.monotonic() - start


def page_seconds(url, work):
    page = browser_test.Page(url, tempfile.mkdtemp(dir=work))
    try:
        page.load()
        first = page.js("return tavrekPage.firstFrameMs") / 1000.0
        for line in standard_script().splitlines():
            word, _, rest = line.partition(" ")
            if word == "key":
                page.press({"Space": " "}.get(rest, rest))
            elif word == "line":
                for ch in rest:
                    page.press(ch)
                page.press(browser_test.Keys.ENTER)
                if rest == str(CYCLES):
                    cycles = (page.js("return tavrekPage.keyWaitMs - tavrekPage.lastKeyMs")
                              / 1000.0)
        return cycles, first
    finally:
        page.driver.quit()


def isolated_sweep(page_dir, native, rounds):
    server, url = browser_test.serve(page_dir, isolated=True)
    work = tempfile.mkdtemp(prefix="tavrek-web-bench-")
    probe = browser_test.Page(url, tempfile.mkdtemp(dir=work))
    probe.load()
    every = probe.js("return tavrekPage.threads")
    probe.driver.quit()
    times = {}
    for r in range(rounds):
        for threads in (1, every):
            os.environ["TAVREK_THREADS"] = str(threads)
            n = native_seconds(native, work)
            p, _ = page_seconds(url + "?threads=%d" % threads, work)
            times.setdefault(threads, []).append((n, p))
            print("round %d, %d thread(s): native %.2f s, page %.2f s (%.2f x)"
                  % (r + 1, threads, n, p, p / n))
    server.shutdown()
    one = statistics.median(p for _, p in times[1])
    for threads, runs in times.items():
        page = statistics.median(p for _, p in runs)
        print("%d thread(s), median of %d: native %.2f s, page %.2f s (%.2f x the native time; "
              "%.2f x faster than the page on one thread)"
              % (threads, rounds, statistics.median(n for n, _ in runs), page,
                 statistics.median(p / n for n, p in runs), one / page))
    return 0


def main():
    isolated = "--isolated" in sys.argv[1:]
    args = [a for a in sys.argv[1:] if a != "--isolated"]
    if len(args) < 2:
        print(__doc__)
        return 2
    page_dir, native = args[0], os.path.abspath(args[1])
    if isolated:
        return isolated_sweep(page_dir, native, int(args[2]) if len(args) > 2 else 5)
    # The page's cycles run on one thread: so do the native program's here.
    os.environ["TAVREK_THREADS"] = "1"
    rounds = int(args[2]) if len(args) > 2 else 5

    server, url = browser_test.serve(page_dir)
    work = tempfile.mkdtemp(prefix="tavrek-web-bench-")
    natives, pages, firsts = [], [], []
    for r in range(rounds):
        natives.append(native_seconds(native, work))
        cycles, first = page_seconds(url, work)
        pages.append(cycles)
        firsts.append(first)
        print("round %d: native %.2f s, page %.2f s (%.2f x), first screen %.2f s"
              % (r + 1, natives[-1], cycles, cycles / natives[-1], first))
    server.shutdown()
    # Each round's two runs share the machine's load of the moment.
    ratio = statistics.median(p / n for p, n in zip(pages, natives))
    print("median of %d rounds: %.2f x the native time (target <= 1.5); best: native %.2f s, "
          "page %.2f s; first screen %.2f s (target <= 1)"
          % (rounds, ratio, min(natives), min(pages), min(firsts)))
    return 0 if ratio <= 1.5 and min(firsts) <= 1.0 else 1


if __name__ == "__main__":
    sys.exit(main())
