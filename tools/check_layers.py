#!/usr/bin/env python3
"""Fails when an include points where the build does not allow it.

Reads the target map that CMake writes (tavrek_layer_map.txt) and checks
every #include "folder/..." of the project's sources:
  - the header's target must be the including file's own target, one it
    links directly, or one those pass on publicly (what CMake would give it
    as include paths if each target had only its own);
  - a layer folder may include and link only its own folder and the layers
    below it, in the order the root CMakeLists.txt adds them.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_map(path):
    layers, targets = [], {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "layers":
                layers = fields[1].split(";")
            elif fields[0] == "target":
                name, folder, sources, links, public = fields[1:6]
                targets[name] = {
                    "folder": folder,
                    "sources": [s for s in sources.split(";") if s],
                    "links": [l for l in links.split(";") if l],
                    "public": [l for l in public.split(";") if l],
                }
    return layers, targets


def main():
    map_path, root = sys.argv[1], os.path.realpath(sys.argv[2])
    layers, targets = read_map(map_path)
    rank = {layer: i for i, layer in enumerate(layers)}

    def rel(path):
        return os.path.relpath(os.path.realpath(path), root)

    # A header belongs to the targets whose folder is its nearest parent.
    folders = {}
    for name, t in targets.items():
        folders.setdefault(rel(t["folder"]), set()).add(name)

    def owners_of(header):
        d = os.path.dirname(header)
        while d:
            if d in folders:
                return folders[d]
            d = os.path.dirname(d)
        return set()

    def public_closure(name, seen):
        for dep in targets.get(name, {}).get("public", []):
            if dep in targets and dep not in seen:
                seen.add(dep)
                public_closure(dep, seen)
        return seen

    def allowed(name):
        out = {name} | public_closure(name, set())
        for dep in targets[name]["links"]:
            if dep in targets:
                out.add(dep)
                public_closure(dep, out)
        return out

    def layer_of(name):
        return rel(targets[name]["folder"]).split("/")[0]

    faults = []
    for name, t in sorted(targets.items()):
        ok = allowed(name)
        top = layer_of(name)
        for dep in t["links"]:
            if dep in targets and top in rank and rank.get(layer_of(dep), -1) > rank[top]:
                faults.append(f"{name} ({top}/) links {dep} of {layer_of(dep)}/, a layer above it")
        for src in t["sources"]:
            if not os.path.isabs(src):
                src = os.path.join(t["folder"], src)
            src_rel = rel(src)
            if src_rel.startswith(".."):
                continue  # generated sources
            files = [src_rel]
            # The target's own headers beside its sources are checked with it.
            base = os.path.splitext(src_rel)[0] + ".h"
            if os.path.exists(os.path.join(root, base)):
                files.append(base)
            for f in files:
                with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
                    text = fh.read()
                for inc in INCLUDE.findall(text):
                    if not os.path.exists(os.path.join(root, inc)):
                        continue  # a header beside the file or a generated one
                    deps = owners_of(inc)
                    if not deps or inc.split("/")[0] in ("tests", "bench", "fuzz"):
                        continue
                    if not deps & ok:
                        dep = " or ".join(sorted(deps))
                        faults.append(f"{f}: includes {inc} of {dep}, which {name} does not link")
                    top, inc_top = f.split("/")[0], inc.split("/")[0]
                    if top in rank and inc_top in rank and rank[inc_top] > rank[top]:
                        faults.append(f"{f}: {top}/ includes {inc}, a layer above it")
    # Headers that no source of their folder includes are still checked by folder.
    for folder in folders:
        top = folder.split("/")[0]
        if top not in rank:
            continue
        for entry in os.listdir(os.path.join(root, folder)):
            if not entry.endswith(".h"):
                continue
            f = os.path.join(folder, entry)
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
                for inc in INCLUDE.findall(fh.read()):
                    inc_top = inc.split("/")[0]
                    if inc_top in rank and rank[inc_top] > rank[top]:
                        faults.append(f"{f}: {top}/ includes {inc}, a layer above it")
    for fault in sorted(set(faults)):
        print(fault)
    if faults:
        print(f"{len(set(faults))} include(s) break the layers; order: {' < '.join(layers)}")
        return 1
    print(f"layers ok: {' < '.join(layers)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
