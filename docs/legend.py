#!/usr/bin/env python3
"""Draws the chart legend: labels and arrows over a real chart snapshot.

    legend.py CHART.png RUN.out OUT.svg

CHART.png is the headless snapshot of the chart that docs/legend.sim
draws, already scaled to three times its 320 x 200 (so that it stays sharp
in any renderer); RUN.out is that run's detailed output file, from
which the marks' places are worked out the way the chart places them. The
snapshot is embedded, so the SVG stands on its own.
"""
import base64
import sys

SCALE = 3  # the snapshot is shown at three times its size
LEFT, TOP = 390, 70  # where the snapshot lies on the canvas
WIDTH, HEIGHT = 1760, 760


def column_x(period):
    # Plot window: world x 0..1300 on device columns 45..273.
    return 45 + int(100 * period * (228 / 1300))


def index_y(value):
    # World y -20..520 on device rows 46..196; index v at world y 100 v.
    return 46 + int((int(value * 100) + 20) * (150 / 540))


def read_periods(path):
    """The plotted periods' values from the detailed output file, by period."""
    periods, on = {}, False
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith(" truei") and ("pfac" in line or "Cpoint" in line):
                on = True
                continue
            if not on:
                continue
            if len(line) < 53 or line[52] not in "XN":
                break
            n = len(periods) + 1
            periods[n] = {
                "truei": float(line[0:6]),
                "q95": float(line[21:27]),
                "q5": float(line[27:33]),
                "best": float(line[33:39]),
                "pavg": float(line[39:45]),
                "indx": float(line[45:51]),
            }
    return periods


def main():
    chart, out_file, svg_path = sys.argv[1:4]
    p = read_periods(out_file)
    x = column_x

    # (label lines, side, label row on the canvas, device point of the mark)
    marks = [
        (["Upper end bar: q5, the 5 % point", "of the rated index"], "left", 270,
         (x(5) + 3, index_y(p[5]["q5"]))),
        (["Box: the rated 5 % to 95 % interval", "of the period's quality index"], "left", 330,
         (x(5), index_y((p[5]["q5"] + p[5]["q95"]) / 2) - 4)),
        (["Wider bar: the best estimate"], "left", 390,
         (x(5) - 5, index_y(p[5]["best"]))),
        (["White X: the observed index,", "defects / expectancy"], "left", 440,
         (x(5) + 3, index_y(p[5]["indx"]) + 2)),
        (["Lower end bar: q95, the 95 % point"], "left", 500,
         (x(5) - 3, index_y(p[5]["q95"]))),
        (["White T: the true index you entered", "(the letter sits just left of and", "below its level)"], "left", 560,
         (x(5) - 6, index_y(p[5]["truei"]) + 4)),
        (["Below: the true index is greater than q95,", "so its T is drawn below the box", "(period 1: 'True Index Below I')"], "left", 150,
         (x(1) - 6, index_y(p[1]["truei"]) + 4)),
        (["Magenta N: no expectancy,", "the period was not rated"], "left", 60,
         (x(3), 57)),
        (["Magenta circle and line:", "the process average"], "right", 180,
         (x(6) + 4, index_y(p[6]["pavg"]))),
        (["Standard line: index 1.00 (Std)"], "right", 95,
         (268, index_y(1.0))),
        (["Above: the true index is smaller than q5,", "so its T is drawn above the box", "(period A: 'True Index Above I')"], "right", 300,
         (x(11), index_y(p[11]["q5"]))),
        (["Box cut at index 5: no lower end bar"], "right", 410,
         (x(6), 186)),
        (["Sideways magenta number: q5 when the", "whole box lies below index 5"], "right", 480,
         (x(7) + 3, 168)),
        (["Magenta T: a true index at the bottom", "edge, pinned there"], "right", 570,
         (x(8) - 6, 187)),
    ]

    with open(chart, "rb") as f:
        picture = base64.b64encode(f.read()).decode("ascii")
    svg = [
        f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
        f'width="{WIDTH}" height="{HEIGHT}" viewBox="0 0 {WIDTH} {HEIGHT}" '
        f'font-family="DejaVu Sans, sans-serif" font-size="16">',
        '<defs><marker id="head" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" '
        'markerHeight="7" orient="auto"><path d="M0,0 L10,5 L0,10 z" fill="#e07000"/></marker></defs>',
        f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
        f'<image x="{LEFT}" y="{TOP}" width="{320 * SCALE}" height="{200 * SCALE}" '
        f'preserveAspectRatio="none" '
        f'xlink:href="data:image/png;base64,{picture}"/>',
        f'<text x="{WIDTH // 2}" y="34" text-anchor="middle" font-size="22" font-weight="bold">'
        "The TAVREK chart: one column per month, the index scale growing downward</text>",
        f'<text x="{WIDTH // 2}" y="{HEIGHT - 40}" text-anchor="middle">'
        "Top strip, after the twelfth month: how often the true index lay above, within and "
        "below the box (I).</text>",
        f'<text x="{WIDTH // 2}" y="{HEIGHT - 16}" text-anchor="middle">'
        "Column labels 1 ... 9, 0, A, B are the plotted months 1 to 12; "
        "the cycles after the chart count the same way.</text>",
    ]
    for lines, side, row, (dx, dy) in marks:
        px, py = LEFT + dx * SCALE + SCALE // 2, TOP + dy * SCALE + SCALE // 2
        if side == "left":
            tx, anchor, ax = LEFT - 20, "end", LEFT - 14
        else:
            tx, anchor, ax = LEFT + 320 * SCALE + 20, "start", LEFT + 320 * SCALE + 14
        for i, text in enumerate(lines):
            svg.append(f'<text x="{tx}" y="{row + 18 * i}" text-anchor="{anchor}">{text}</text>')
        ay = row - 5
        svg.append(f'<line x1="{ax}" y1="{ay}" x2="{px}" y2="{py}" stroke="#e07000" '
                   f'stroke-width="2" marker-end="url(#head)"/>')
    svg.append("</svg>")
    with open(svg_path, "w", encoding="utf-8") as f:
        f.write("\n".join(svg) + "\n")


if __name__ == "__main__":
    main()
