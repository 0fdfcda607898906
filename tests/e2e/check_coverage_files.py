#!/usr/bin/env python3
"""Checks a run's coverage table and plot against its output file.

usage: check_coverage_files.py RUN_FOLDER [NAME]

NAME.csv must read back with Python's csv module (its comment lines
skipped) to the summary's values in NAME.out, printed the way the summary
prints them; NAME-coverage.svg must be valid SVG 1.1 (xmllint, offline) with
one bar a period and one overall, each part as high as its share.
"""

import csv
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

UNITS_PER_PERCENT = 4.0
METHODS = {"Q": "QMP", "W": "TELSAR"}
DISTRIBUTIONS = {"P": "Poisson", "G": "Gamma"}


def fail(message):
    print("check_coverage_files: " + message, file=sys.stderr)
    sys.exit(1)


def expect(condition, message):
    if not condition:
        fail(message)


def read_output(path):
    """The header settings and the summary of a detailed output file."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    header = {}
    for line in lines[:10]:
        m = re.match(r"^\s*(\S+)\s+\.\.\.(.*)$", line)
        if m:
            header[m.group(2).strip()] = m.group(1)
    start = next(i for i, l in enumerate(lines) if l.startswith("Summary of TAVREK Results"))
    cycles = int(re.search(r"in (\d+) Cycles", lines[start]).group(1))
    rows = []
    overall = precision = None
    for line in lines[start + 1:]:
        if line.startswith(" Overall % :"):
            overall = line[len(" Overall % :"):].split()
        elif line.startswith(" Precision +/-"):
            text = line[len(" Precision +/-"):]
            precision = [text[i:i + 7] for i in range(0, 21, 7)]
        elif re.match(r"^ +-?\d+\.\d\d( +-?\d+\.\d\d){4}$", line):
            rows.append(line.split())
    return header, cycles, rows, overall, precision


def read_table(path):
    """The comment settings and the rows of a table, as the csv module reads them."""
    with open(path, newline="", encoding="utf-8") as f:
        text = f.read()
    expect(text.endswith("\r\n"), "the table's lines end in CRLF")
    lines = text.split("\r\n")[:-1]
    settings = {}
    for line in lines:
        if line.startswith("#"):
            m = re.match(r"^# (\w+) = (.*)$", line)
            expect(m is not None, "comment line %r is not '# key = value'" % line)
            settings[m.group(1)] = m.group(2)
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(row for row in f if not row.startswith("#")))
    return settings, rows


def check_table(folder, name):
    header, cycles, out_rows, overall, precision = read_output(os.path.join(folder, name + ".out"))
    settings, rows = read_table(os.path.join(folder, name + ".csv"))

    expect(METHODS[header["Moving Average Type, QMP or TELSAR"]] == settings["method"], "method")
    expect(DISTRIBUTIONS[header["Distribution, Gamma or Poisson"]] == settings["distribution"],
           "distribution")
    expect(int(header["Actual Startup Seed"]) == int(settings["seed"]), "seed")
    expect(int(header["Window Width"]) == int(settings["window_width"]), "window width")
    expect("%5.3f" % float(settings["expectancy_factor"]) == header["Expectancy Factor"],
           "expectancy factor")
    expect(int(header["History Periods"]) == int(settings["history_count"]), "history count")

    expect(len(out_rows) == 12, "the output file has %d period rows" % len(out_rows))
    expect(len(rows) == 13, "the table has %d rows, not 12 periods and the overall" % len(rows))
    shares = ("below_pct", "within_pct", "above_pct")
    for k, (row, printed) in enumerate(zip(rows, out_rows)):
        expect(row["period"] == str(k + 1), "period %d is called %r" % (k + 1, row["period"]))
        values = [row["expectancy"], row["true_index"]] + [row[s] for s in shares]
        for value, text in zip(values, printed):
            expect("%.2f" % float(value) == text,
                   "period %d: %s prints as %.2f, the summary says %s" %
                   (k + 1, value, float(value), text))
        expect(int(row["cycles"]) == cycles, "period %d: cycles" % (k + 1))
    last = rows[12]
    expect(last["period"] == "overall", "the last row is the overall one")
    expect(last["expectancy"] == "" and last["true_index"] == "", "the overall row has no period")
    for key, text in zip(shares, overall):
        expect("%.2f" % float(last[key]) == text, "overall %s: %s against %s" % (key, last[key],
                                                                               text))
    for key, text in zip(("precision_below", "precision_within", "precision_above"), precision):
        expect("%7.3f" % float(last[key]) == text, "overall %s: %s against %r" % (key, last[key],
                                                                                 text))
    expect(int(last["cycles"]) == cycles, "overall cycles")
    # The summary's order of subtraction: below first for a period, above
    # first overall (as the cycles' interim blocks).
    for row in rows:
        below, above = float(row["below_pct"]), float(row["above_pct"])
        if row["period"] == "overall":
            within, order = 100.0 - above - below, "100 - above - below"
        else:
            within, order = 100.0 - below - above, "100 - below - above"
        expect(float(row["within_pct"]) == max(within, 0.0),
               "row %s: within is not %s" % (row["period"], order))
    return settings, rows, cycles


def check_plot(folder, name, settings, rows, cycles):
    path = os.path.join(folder, name + "-coverage.svg")
    lint = subprocess.run(["xmllint", "--noout", "--nonet", "--valid", path],
                          capture_output=True, text=True)
    expect(lint.returncode == 0, "xmllint: " + lint.stderr)

    ns = {"svg": "http://www.w3.org/2000/svg"}
    root = ET.parse(path).getroot()
    title = root.find("svg:title", ns).text
    for word in (settings["method"], settings["distribution"], "%d cycle" % cycles):
        expect(word in title, "the title %r names %r" % (title, word))
    bars = [g for g in root.iter("{http://www.w3.org/2000/svg}g")
            if g.find("svg:rect[@class='within']", ns) is not None]
    expect(len(bars) == 13, "%d bars, not 12 periods and the overall" % len(bars))
    for bar, row in zip(bars, rows):
        parts = {r.get("class"): r for r in bar.findall("svg:rect", ns)}
        expect(sorted(parts) == ["above", "below", "within"], "bar %s parts" % row["period"])
        for part in ("below", "within", "above"):
            height = float(parts[part].get("height"))
            expect(height == UNITS_PER_PERCENT * float(row[part + "_pct"]),
                   "bar %s: %s is %s high for %s %%" % (row["period"], part, height,
                                                        row[part + "_pct"]))
        # The parts stack: each one starts where the one under it ends.
        for lower, upper in (("below", "within"), ("within", "above")):
            top = float(parts[upper].get("y")) + float(parts[upper].get("height"))
            expect(abs(top - float(parts[lower].get("y"))) < 1e-9,
                   "bar %s: %s does not sit on %s" % (row["period"], upper, lower))
    nominal = root.findall(".//svg:line[@class='nominal']", ns)
    expect(len(nominal) == 2, "the nominal 5 % and 95 % marks")


def main():
    if len(sys.argv) not in (2, 3):
        fail("usage: check_coverage_files.py RUN_FOLDER [NAME]")
    folder = sys.argv[1]
    name = sys.argv[2] if len(sys.argv) == 3 else "tavrek"
    settings, rows, cycles = check_table(folder, name)
    check_plot(folder, name, settings, rows, cycles)


if __name__ == "__main__":
    main()
