#!/usr/bin/env python3
"""Checks the tree's #include "dir/..." lines against its table of layers.

    check_includes.py [--root DIR] [--table FILE]

The table (default cmake/layers.txt under the root) names each layer, its
directories or files, the layers its code includes and the layers its tests
include besides. The check fails, one line per finding, on:
  - an include of a layer that the including file's layer may not include
    (upward, or sideways between two tops), named by file and line;
  - a layer named on a line that no file of the layer includes, so that the
    libraries link exactly what their code uses;
  - a cycle among the layers the table declares;
  - a directory with C or C++ sources and a CMakeLists.txt in no layer.
Exit code 0 when the tree keeps its layers, 1 when not, 2 when the table
cannot be read.
"""

import argparse
import os
import re
import sys

SOURCE_EXTENSIONS = (".h", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LINE = re.compile(r"^(?P<name>[\w/.-]+)\s*(?:=(?P<paths>[^:]*))?:(?P<uses>[^|]*)(?:\|(?P<tests>.*))?$")


class TableError(Exception):
    pass


class Layer:
    def __init__(self, name, paths, uses, test_uses, line):
        self.name = name
        self.paths = paths
        self.uses = uses
        self.test_uses = test_uses
        self.line = line


def read_table(text, where):
    """The layers of a table's text, in their order; where names it in errors."""
    rows = []  # (first line number, joined text)
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        if line[0].isspace():
            if not rows:
                raise TableError(f"{where}:{number}: a continuation with no line above")
            rows[-1][1] += " " + line.strip()
        else:
            rows.append([number, line])
    layers = []
    names = set()
    for number, row in rows:
        m = LINE.match(row)
        if not m:
            raise TableError(f"{where}:{number}: not LAYER [= PATH ...] : LAYERS [| LAYERS]")
        name = m["name"]
        if name in names:
            raise TableError(f"{where}:{number}: layer {name} declared twice")
        names.add(name)
        paths = (m["paths"] or "").split() or [name]
        layers.append(Layer(name, paths, (m["uses"] or "").split(), (m["tests"] or "").split(), number))
    for layer in layers:
        for used in layer.uses + layer.test_uses:
            if used not in names:
                raise TableError(f"{where}:{layer.line}: {layer.name} names {used}, which is no layer")
    return layers


def find_cycle(layers):
    """A cycle among the layers' code uses, as a list of names, or None."""
    uses = {layer.name: layer.uses for layer in layers}
    state = {}  # name -> "open" while on the path, "done" after

    def visit(name, path):
        state[name] = "open"
        path.append(name)
        for used in uses[name]:
            if state.get(used) == "open":
                return path[path.index(used):] + [used]
            if used not in state:
                cycle = visit(used, path)
                if cycle:
                    return cycle
        path.pop()
        state[name] = "done"
        return None

    for layer in layers:
        if layer.name not in state:
            cycle = visit(layer.name, [])
            if cycle:
                return cycle
    return None


class Tree:
    """The layers' source files under a root and what each includes."""

    def __init__(self, root, layers):
        self.root = root
        self.layers = {layer.name: layer for layer in layers}
        self.by_dir = {}   # "dir" -> layer name
        self.by_file = {}  # "dir/stem" -> layer name
        for layer in layers:
            for path in layer.paths:
                if os.path.isdir(os.path.join(root, path)):
                    self.by_dir[path] = layer.name
                else:
                    self.by_file[path] = layer.name
        self.includes = {}  # file -> [(line, text, resolved path)]
        for directory in sorted(set(self.by_dir) | {os.path.dirname(f) for f in self.by_file}):
            full = os.path.join(root, directory)
            if not os.path.isdir(full):
                continue
            for entry in sorted(os.listdir(full)):
                if entry.endswith(SOURCE_EXTENSIONS):
                    path = f"{directory}/{entry}"
                    if self.layer_of(path):
                        self.includes[path] = self._read_includes(path)

    def layer_of(self, path):
        stem = os.path.splitext(path)[0]
        if stem in self.by_file:
            return self.by_file[stem]
        return self.by_dir.get(os.path.dirname(path))

    def _read_includes(self, path):
        found = []
        with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m:
                    text = m[1]
                    resolved = text if "/" in text else f"{os.path.dirname(path)}/{text}"
                    found.append((number, text, os.path.normpath(resolved)))
        return found

    def test_files(self):
        """The *_test.cc and *_fuzz.cc files, and the headers that only
        those of their own layer include."""
        tests = {f for f in self.includes if f.endswith(("_test.cc", "_fuzz.cc"))}
        includers = {}
        for f, found in self.includes.items():
            for _, _, target in found:
                includers.setdefault(target, set()).add(f)
        changed = True
        while changed:
            changed = False
            for header in self.includes:
                if header in tests or not header.endswith(".h"):
                    continue
                users = includers.get(header, set())
                layer = self.layer_of(header)
                if users and all(u in tests and self.layer_of(u) == layer for u in users):
                    tests.add(header)
                    changed = True
        return tests

    def unlayered_dirs(self):
        """Directories with sources and a CMakeLists.txt that no layer holds."""
        held = set(self.by_dir) | {os.path.dirname(f) for f in self.by_file}
        found = []
        for directory, subdirs, files in os.walk(self.root):
            # Installed packages (the browser tests' npm modules) are no layer.
            subdirs[:] = sorted(d for d in subdirs
                                if not d.startswith(".") and d != "node_modules")
            if "CMakeCache.txt" in files:
                subdirs[:] = []  # a build directory
                continue
            rel = os.path.relpath(directory, self.root)
            if (rel != "." and rel not in held and "CMakeLists.txt" in files
                    and any(f.endswith(SOURCE_EXTENSIONS) for f in files)):
                found.append(rel)
        return found


def check(root, table_path):
    """The findings for the tree at root, one line each; raises TableError."""
    with open(table_path, encoding="utf-8") as f:
        layers = read_table(f.read(), os.path.relpath(table_path, root))
    where = os.path.relpath(table_path, root)
    findings = []
    cycle = find_cycle(layers)
    if cycle:
        findings.append(f"{where}: the layers include each other in a cycle: {' -> '.join(cycle)}")
    tree = Tree(root, layers)
    tests = tree.test_files()
    used = {layer.name: set() for layer in layers}
    test_used = {layer.name: set() for layer in layers}
    for path, found in sorted(tree.includes.items()):
        layer = tree.layers[tree.layer_of(path)]
        is_test = path in tests
        allowed = {layer.name, *layer.uses, *(layer.test_uses if is_test else [])}
        for number, text, target in found:
            target_layer = tree.layer_of(target)
            if target_layer is None:
                findings.append(f'{path}:{number}: includes "{text}", which is in no layer')
            elif target_layer not in allowed:
                whose = f"{layer.name}'s tests" if is_test else layer.name
                findings.append(f'{path}:{number}: includes "{text}" of layer {target_layer}, '
                                f"which {whose} may not include")
            elif target_layer != layer.name:
                (test_used if is_test else used)[layer.name].add(target_layer)
    for layer in layers:
        for name in layer.uses:
            if name not in used[layer.name]:
                findings.append(f"{where}:{layer.line}: {layer.name} names {name}, "
                                f"but its code includes nothing of it")
        for name in layer.test_uses:
            if name not in test_used[layer.name] | used[layer.name]:
                findings.append(f"{where}:{layer.line}: {layer.name}'s tests name {name}, "
                                f"but include nothing of it")
    for layer in layers:
        for path in layer.paths:
            if path not in tree.by_dir and not any(f.startswith(path + ".") for f in tree.includes):
                findings.append(f"{where}:{layer.line}: {layer.name}'s {path} is no directory "
                                f"and no source file")
    for directory in tree.unlayered_dirs():
        findings.append(f"{directory}: sources in no layer of {where}")
    return findings


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default_root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--root", default=default_root)
    parser.add_argument("--table")
    args = parser.parse_args(argv)
    table = args.table or os.path.join(args.root, "cmake", "layers.txt")
    try:
        findings = check(args.root, table)
    except (TableError, OSError) as e:
        print(f"check_includes: {e}", file=sys.stderr)
        return 2
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
