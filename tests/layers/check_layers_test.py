#!/usr/bin/env python3
"""Plants one fault at a time in a copy of the source tree (or of the target
map) and checks that the layer check fails on it, naming it; the clean copy
passes."""
import os
import shutil
import subprocess
import sys
import tempfile

CHECK, MAP, SOURCE = sys.argv[1], sys.argv[2], sys.argv[3]


def add_line(path, line):
    def plant(root, map_lines):
        full = os.path.join(root, path)
        with open(full, encoding="utf-8") as f:
            text = f.read()
        with open(full, "w", encoding="utf-8") as f:
            f.write(line + "\n" + text)
        return map_lines
    return plant


def edit_map(edit):
    def plant(root, map_lines):
        return [edit(line) for line in map_lines]
    return plant


def map_target_links(target, extra):
    def edit(line):
        fields = line.split("\t")
        if fields[0] == "target" and fields[1] == target:
            fields[4] = fields[4] + ";" + extra
        return "\t".join(fields)
    return edit_map(edit)


def map_uses(target, extra):
    def edit(line):
        fields = line.split("\t")
        if fields[0] == "uses" and fields[1] == target:
            fields[3] = (fields[3] + ";" if fields[3] else "") + extra
        return "\t".join(fields)
    return edit_map(edit)


def map_new_target(name, folder):
    def plant(root, map_lines):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        with open(os.path.join(root, folder, "main.cpp"), "w", encoding="utf-8") as f:
            f.write('#include "pc/pc.h"\nint main() { return 0; }\n')
        src = os.path.join(SOURCE, folder)
        return map_lines + [f"target\t{name}\t{src}\tmain.cpp\ttavrek_pc\t"]
    return plant


# name, plant, a piece of the message the check must print ("" : it passes)
CASES = [
    ("clean copy", lambda root, lines: lines, ""),
    ("graphics includes the headless host (sideways)",
     add_line("graphics/graphics.cpp", '#include "hosts/headless/headless_host.h"'),
     "graphics/graphics.cpp: includes hosts/headless/headless_host.h"),
    ("a header of pc includes the chart (upward, no source includes it)",
     add_line("pc/keys.h", '#include "chart/period_chart.h"'),
     "pc/keys.h: includes chart/period_chart.h"),
    ("the web host includes the terminal host (not built here)",
     add_line("hosts/web/web_host.cpp", '#include "hosts/terminal/term_keys.h"'),
     "hosts/web/web_host.cpp: includes hosts/terminal/term_keys.h"),
    ("graphics links the headless host", map_target_links("tavrek_graphics", "tavrek_host_headless"),
     "tavrek_graphics links tavrek_host_headless"),
    ("pc declares graphics, which uses pc", map_uses("tavrek_pc", "tavrek_graphics"),
     "cycle"),
    ("a new program declares nothing", map_new_target("tavrek_new", "newprog"),
     "tavrek_new (newprog/) declares no uses"),
]


def main():
    with open(MAP, encoding="utf-8") as f:
        map_lines = f.read().splitlines()
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, plant, expected in CASES:
            root = os.path.join(tmp, "tree")
            shutil.rmtree(root, ignore_errors=True)
            shutil.copytree(SOURCE, root, ignore=shutil.ignore_patterns("build", ".git", "*.png"))
            lines = plant(root, list(map_lines))
            map_copy = os.path.join(tmp, "map.txt")
            with open(map_copy, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            run = subprocess.run([sys.executable, CHECK, map_copy, root], capture_output=True,
                                 text=True)
            ok = run.returncode == 0 if not expected else (
                run.returncode != 0 and expected in run.stdout)
            print(("ok    " if ok else "FAIL  ") + name)
            if not ok:
                print(run.stdout + run.stderr)
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
