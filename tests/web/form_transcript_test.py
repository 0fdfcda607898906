#!/usr/bin/env python3
"""The scenario form's .sim against the trainer's own transcript: for a table
of scenarios, the native program in the headless host types the same answers
at its dialogue and chart, and the .sim it writes must equal the form's byte
for byte. Also: the link of the longest scenario the form can make stays
within 2,000 characters, and every link reads back as its files.

    form_transcript_test.py NATIVE_TAVREK CLASSLIB_JS PAKO_DIR

Exits 77 (skipped) when node or pako is missing."""

import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
LINK_LIMIT = 2000


def answer(text, length):
    # A full field ends by itself: no Enter after it.
    return ("type " if len(text) >= length else "line ") + text + "\n"


def key_script(case, result):
    s = "key k\nline\nline\nline\nkey Space\n"
    s += answer(case["method"], 2) + answer(case["distribution"], 2) + answer(case["seed"], 6)
    s += answer(case["width"], 2) + answer(case["factor"], 8) + answer(case["speed"], 4)
    s += answer(case["history"], 2)
    asked = result["asked"]
    for k in range(result["history"]):
        e, t = (case.get("historyPeriods") or [])[k] if k < len(case.get("historyPeriods") or []) else ("", "")
        s += answer(e, 8)
        if asked[k]:
            s += answer(t, 8)
    s += "key Space\n"
    for k in range(12):
        e, t = case["plotted"][k] if k < len(case["plotted"]) else ("", "")
        entered_note, index_note = result["chartNotes"][k]
        s += answer(e, 10) + ("key Space\n" if entered_note else "")
        if asked[result["history"] + k]:
            s += answer(t, 10) + ("key Space\n" if index_note else "")
    return s + "key Space\nkey Space\nline 3\nkey Space\n"


def periods(*pairs):
    return [list(p) for p in pairs]


CASES = [
    # Every answer empty: the defaults, and "assumed" on the chart.
    dict(method="", distribution="", seed="", width="", factor="", speed="", history="",
         plotted=[]),
    # Clamped settings; sample sizes, one empty, one cut at 999 expected.
    dict(method="q", distribution="g", seed="4711", width="13", factor="0.05", speed="3",
         history="10", historyPeriods=periods(("100", "1"), ("", ""), ("40000", "7"), ("-3", ""),
                                              ("20", "0.05"), ("60", "1.5"), ("80", "2"),
                                              ("+5", "-1"), ("1.2.3", "."), ("0.004", "2")),
         plotted=periods(("40", "1"), ("200000", "1.25"), ("", ""), ("0", ""), ("10", "6.5"),
                         ("12.125", "0.125"), ("3", "0"), (".", "2.375"), ("100", "0.625"))),
    # Ties of the decimal rounding, the factor's floor, a lone plus sign.
    dict(method="W", distribution="P", seed="-25", width="+", factor="0", speed="0.25",
         history="2", historyPeriods=periods(("0.125", "2.375"), ("1000", "0.625")),
         plotted=periods(*[("%d.125" % (k * 100 + 7), "1.%03d" % (k * 125)) for k in range(12)])),
    # Limits the other way; a width of 1 leaves no history.
    dict(method="Wq", distribution="Gp", seed="99999", width="1", factor="1.5", speed="0.75",
         history="3", plotted=periods(("1000", "1"), ("999.99", "0.09"), ("0.001", "1"))),
    dict(method="Q", distribution="P", seed="0", width="-3", factor="0.5", speed="",
         history="-1", plotted=periods(("3000", "1"), ("1997.995", "3"), ("0", ""), ("1", "1"))),
    # A parameter file whose speed switches the signal off: a typed speed is
    # kept out.
    dict(method="Q", distribution="G", seed="12", width="12", factor="0.001", speed="1.5",
         history="11", params=["0.5", "0.3", "0", "0.6", "2.5", "0", "0"],
         historyPeriods=periods(*[("%d" % (k * 9000 + 500), "0.%d" % (k + 2)) for k in range(11)]),
         plotted=periods(*[("%d" % (k * 70000 + 999), "%d.5" % (k % 5)) for k in range(12)])),
    dict(method="W", distribution="P", seed="7", width="6", factor="1", speed="2",
         history="0", params=["0.2", "0.15", "1.5", "0.4", "1.5"], plotted=[]),
]


def longest_cases():
    """Scenarios of the most bytes and the least repetition the form allows:
    every field full of digits that deflate cannot fold."""
    rng = random.Random(20261231)
    out = []
    for method, names in (("Q", 7), ("W", 5)):
        for _ in range(20):
            def digits(n):
                return "".join(rng.choice("0123456789") for _ in range(n))
            out.append(dict(
                method=method, distribution="G", seed=digits(5), width="12",
                factor="0.001" + digits(3), speed=digits(1) + "." + digits(2), history="11",
                params=["0." + digits(10) for _ in range(names)],
                historyPeriods=[[digits(6) + "." + digits(1), "0." + digits(6)] for _ in range(11)],
                plotted=[[digits(6) + "." + digits(3), "0." + digits(8)] for _ in range(12)],
                fixedSeed=rng.randint(1, 32767)))
    return out


def form_results(classlib, pako, cases, work):
    path = os.path.join(work, "answers.json")
    with open(path, "w") as f:
        json.dump(cases, f)
    done = subprocess.run(["node", os.path.join(HERE, "form_sim.js"), classlib, pako, path],
                          capture_output=True, check=True)
    return json.loads(done.stdout)


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    native, classlib, pako = (os.path.abspath(p) for p in sys.argv[1:4])
    if not shutil.which("node"):
        print("skipped: node is not installed")
        return SKIP
    if not os.path.exists(os.path.join(pako, "index.js")):
        print("skipped: pako is not installed")
        return SKIP
    work = tempfile.mkdtemp(prefix="tavrek-form-")
    failures = []
    results = form_results(classlib, pako, CASES, work)
    for number, (case, result) in enumerate(zip(CASES, results)):
        folder = os.path.join(work, "case%d" % number)
        os.makedirs(folder)
        if result["params"] is not None:
            with open(os.path.join(folder, result["paramsName"]), "w") as f:
                f.write(result["params"])
        with open(os.path.join(folder, "script.keys"), "w") as f:
            f.write(key_script(case, result))
        env = dict(os.environ, TAVREK_HOST="headless", TAVREK_SCRIPT="script.keys",
                   TAVREK_SNAPSHOTS="snap")
        done = subprocess.run([native], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=300)
        transcript = open(os.path.join(folder, "tavrek.sim"), "rb").read().decode("latin-1")
        if done.returncode != 0:
            failures.append("case %d: the native run ended with %d: %s"
                            % (number, done.returncode, done.stderr.decode()[-400:]))
        elif transcript != result["sim"]:
            failures.append("case %d: the form's .sim differs from the transcript:\n--- form\n%s"
                            "--- transcript\n%s" % (number, result["sim"], transcript))
        if not result["roundTrip"]:
            failures.append("case %d: the link does not read back as its files" % number)

    longest = max(form_results(classlib, pako, longest_cases(), work),
                  key=lambda r: r["linkLength"])
    print("the longest link's fragment: %d characters" % longest["linkLength"])
    if longest["linkLength"] > LINK_LIMIT - 200:  # room for the page's address
        failures.append("a link of %d characters" % longest["linkLength"])
    if not longest["roundTrip"]:
        failures.append("the longest link does not read back as its files")
    for f in failures:
        print(f)
    if failures:
        print("kept: " + work)
        return 1
    shutil.rmtree(work)
    print("%d form scenarios equal their keyboard transcripts" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
