#!/usr/bin/env python3
"""Fails when a target includes or links what it has not declared.

Reads the target map that CMake writes (tavrek_layer_map.txt):
  - every target of the program (all but tests/, bench/ and fuzz/) declares
    the targets it may use with tavrek_uses(); the declarations must form a
    graph without cycles;
  - such a target links only targets it declared, and its sources and the
    headers of its folder include only headers of its own target and of the
    targets it declared, sideways as well as upward;
  - a test, benchmark or fuzz target includes only headers of the targets it
    links (or that those pass on publicly);
  - a target declared but not built here (the web host in a native build)
    has the files of its folder checked against its declaration.

usage: check_layers.py MAP ROOT   (ROOT may be a copy of the source tree)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LINK_ONLY = re.compile(r"^\$<LINK_ONLY:(.*)>$")
FREE_FOLDERS = ("tests", "bench", "fuzz")


def split(field):
    out = []
    for item in field.split(";"):
        m = LINK_ONLY.match(item)
        if m:
            item = m.group(1)
        if item:
            out.append(item)
    return out


def read_map(path, root):
    source_dir, targets, uses = None, {}, {}

    def rebase(p):
        # The map names the tree CMake configured; ROOT may be a copy of it.
        if source_dir and (p == source_dir or p.startswith(source_dir + "/")):
            return os.path.relpath(p, source_dir)
        return p

    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "source_dir":
                source_dir = fields[1]
            elif fields[0] == "target":
                name, folder, sources, links, public = fields[1:6]
                folder = rebase(folder)
                targets[name] = {
                    "folder": folder,
                    "sources": [rebase(s) if os.path.isabs(s) else os.path.join(folder, s)
                                for s in split(sources)],
                    "links": split(links),
                    "public": split(public),
                }
            elif fields[0] == "uses":
                name, folder, deps = fields[1:4]
                uses[name] = {"folder": rebase(folder), "deps": split(deps)}
    return targets, uses


def norm(p):
    return os.path.normpath(p) if p not in ("", ".") else ""


def check(targets, uses, root):
    faults = []
    # A header belongs to the targets whose folder is its nearest parent.
    folders = {}
    for name, t in list(targets.items()) + list(uses.items()):
        folders.setdefault(norm(t["folder"]), set()).add(name)
    # Targets of the root folder are build settings (warnings) that all use.
    free = folders.get("", set())

    def owners_of(header):
        d = os.path.dirname(header)
        while d:
            if d in folders:
                return folders[d]
            d = os.path.dirname(d)
        return set()

    def is_free(name):
        folder = norm(targets[name]["folder"] if name in targets else uses[name]["folder"])
        return folder.split("/")[0] in FREE_FOLDERS or name in free

    def includes_of(path):
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            return []
        with open(full, encoding="utf-8", errors="replace") as fh:
            return INCLUDE.findall(fh.read())

    def check_file(name, path, ok, what):
        for inc in includes_of(path):
            if not os.path.exists(os.path.join(root, inc)):
                continue  # a header beside the file or a generated one
            deps = owners_of(inc)
            if not deps or inc.split("/")[0] in FREE_FOLDERS:
                continue
            if not deps & ok:
                dep = " or ".join(sorted(deps))
                faults.append(f"{path}: includes {inc} of {dep}, which {name} does not {what}")

    # The declarations themselves.
    for name, t in sorted(targets.items()):
        if not is_free(name) and name not in uses:
            faults.append(f"{name} ({norm(t['folder'])}/) declares no uses: add "
                          f"tavrek_uses({name} ...) after it in its CMakeLists.txt")
    for name, u in sorted(uses.items()):
        for dep in u["deps"]:
            if dep not in targets and dep not in uses:
                faults.append(f"{name} declares it uses {dep}, which is no target")
    state = {}

    def visit(name, path):
        if state.get(name) == "done":
            return
        if state.get(name) == "open":
            cycle = path[path.index(name):] + [name]
            faults.append("the uses make a cycle: " + " -> ".join(cycle))
            return
        state[name] = "open"
        for dep in uses.get(name, {}).get("deps", []):
            visit(dep, path + [name])
        state[name] = "done"

    for name in sorted(uses):
        visit(name, [])

    def public_closure(name, seen):
        for dep in targets.get(name, {}).get("public", []):
            if dep in targets and dep not in seen:
                seen.add(dep)
                public_closure(dep, seen)
        return seen

    def linked(name):
        out = {name} | public_closure(name, set())
        for dep in targets[name]["links"]:
            if dep in targets:
                out.add(dep)
                public_closure(dep, out)
        return out

    checked_headers = set()
    for name, t in sorted(targets.items()):
        files = []
        for src in t["sources"]:
            if os.path.isabs(src) or src.startswith(".."):
                continue  # generated sources
            files.append(norm(src))
            # The target's own headers beside its sources are checked with it.
            base = os.path.splitext(norm(src))[0] + ".h"
            if os.path.exists(os.path.join(root, base)):
                files.append(base)
        if is_free(name):
            ok = linked(name)
            for f in files:
                check_file(name, f, ok, "link")
            continue
        declared = set(uses.get(name, {}).get("deps", []))
        for dep in t["links"]:
            if dep in targets and dep not in declared and dep not in free:
                faults.append(f"{name} links {dep}, which it does not declare it uses")
        ok = {name} | declared | free
        for f in files:
            check_file(name, f, ok, "declare it uses")
            checked_headers.add(f)

    # Headers no source includes, and the folders of targets not built here,
    # against what their folder's targets declare.
    for folder, names in sorted(folders.items()):
        if not folder or folder.split("/")[0] in FREE_FOLDERS:
            continue
        ok = set(names) | free
        for n in names:
            ok |= set(uses.get(n, {}).get("deps", []))
        built = any(n in targets for n in names)
        who = " or ".join(sorted(names))
        full = os.path.join(root, folder)
        if not os.path.isdir(full):
            continue
        for entry in sorted(os.listdir(full)):
            if not entry.endswith(".h") and (built or not entry.endswith(".cpp")):
                continue
            f = os.path.join(folder, entry)
            if f not in checked_headers:
                check_file(who, f, ok, "declare it uses")
    return sorted(set(faults))


def main():
    root = os.path.realpath(sys.argv[2])
    targets, uses = read_map(sys.argv[1], root)
    faults = check(targets, uses, root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in the layers")
        return 1
    print(f"layers ok: {len(uses)} targets, each using only what it declares")
    return 0


if __name__ == "__main__":
    sys.exit(main())
