#!/usr/bin/env python3
"""Checks the includes of the compiler's folders against the layer table.

The table is the one in the "Layers" section of README.md: each row names
one or more folders and what their files may include besides their own
folder and the C++ and C libraries.  An entry is a folder ("symbols", every
header of it) or one header ("wasm/cpubase.h").  Every folder that holds
sources must have a row; the tests/ and scripts/ folders are not checked.

The rows are in order, bottom to top.  Besides what each row may include,
no new cycle between rows may appear: where a row includes a header of a
later row, that later row must not reach it back through the includes,
directly or through other rows.  The rows that include each other today
are listed once in a second table of the section, the knot ("| row |
reaches the later rows |"): each row with the later rows it reaches; an
include from a row into a later row that the knot does not list, and that
closes a cycle, is named with the way back.

Prints one line per include against the table, naming the file, the line
and the include, and exits with 1 when there is any; exits with 2 when the
table cannot be read.

    scripts/check-layers.py [--root DIR]
"""

import argparse
import os
import re
import sys

from source_tree import source_files

# Headers made by the build from base/messages.msg.
GENERATED = {"msgidx.h": "base", "msgtxt.inc": "base"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
NAME = re.compile(r"`([^`]+)`")


class TableError(Exception):
    pass


def read_layer_table(readme):
    """Maps each folder to the set of entries it may include."""
    return read_layers(readme)[0]


def read_layers(readme):
    """The layer table, each folder's row number (bottom first) and the knot:
    the pairs (folder, later folder) of includes up that are known."""
    try:
        with open(readme, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise TableError(f"{readme}: cannot be read: {e.strerror}")
    try:
        start = next(i for i, l in enumerate(lines) if l.strip() == "## Layers")
    except StopIteration:
        raise TableError(f'{readme}: no "## Layers" section')
    table = {}
    rank = {}
    row = 0
    in_table = False
    end = len(lines)
    for number, line in enumerate(lines[start + 1:], start + 2):
        if line.startswith("## "):
            end = number - 1
            break
        if not line.startswith("|"):
            if in_table:
                end = number - 1
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not in_table:
            # The header row, then the separator row.
            if len(cells) != 2 or cells[0] != "folders" or cells[1] != "may include":
                raise TableError(f'{readme}:{number}: the layer table must have the columns '
                                 f'"folders" and "may include"')
            in_table = True
            continue
        if set(cells[0]) <= set("-: "):
            continue
        if len(cells) != 2:
            raise TableError(f"{readme}:{number}: a row needs two cells")
        folders = NAME.findall(cells[0])
        if not folders:
            raise TableError(f"{readme}:{number}: a row names no folder")
        allowed = set(NAME.findall(cells[1]))
        for folder in folders:
            if "/" in folder:
                raise TableError(f"{readme}:{number}: `{folder}` is not a folder")
            if folder in table:
                raise TableError(f"{readme}:{number}: `{folder}` has two rows")
            table[folder] = allowed | {folder}
            rank[folder] = row
        row += 1
    if not table:
        raise TableError(f'{readme}: the "Layers" section has no layer table')
    return table, rank, read_knot(readme, lines, end, rank)


def read_knot(readme, lines, start, rank):
    """The pairs of the knot table that follows the layer table, if any."""
    knot = set()
    in_knot = False
    for number, line in enumerate(lines[start:], start + 1):
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if in_knot:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not in_knot:
            if len(cells) != 2 or cells[0] != "row" or cells[1] != "reaches the later rows":
                continue
            in_knot = True
            continue
        if set(cells[0]) <= set("-: "):
            continue
        rows = NAME.findall(cells[0])
        if len(cells) != 2 or len(rows) != 1:
            raise TableError(f"{readme}:{number}: a row of the knot names one folder and "
                             f"the later ones it reaches")
        for later in NAME.findall(cells[1]):
            if rows[0] not in rank or later not in rank or rank[later] <= rank[rows[0]]:
                raise TableError(f"{readme}:{number}: `{rows[0]}` to `{later}` is no "
                                 f"include into a later row of the layer table")
            knot.add((rows[0], later))
    return knot


def included_path(root, file, written, quoted, folders):
    """The include as a path from the root, or None for a library header."""
    if written in GENERATED and quoted:
        return GENERATED[written] + "/" + written
    candidates = [written]
    local = os.path.normpath(os.path.join(os.path.dirname(file), written))
    if quoted and (written.startswith(".") or os.path.isfile(local)):
        # Relative to the including file, where the compiler looks first.
        candidates.insert(0, os.path.relpath(local, root).replace(os.sep, "/"))
    for path in candidates:
        first = path.split("/", 1)[0]
        if "/" in path and first in folders:
            return path
    return None


def allows(allowed, path):
    folder = path.split("/", 1)[0]
    return folder in allowed or path in allowed


def path_back(edges, start, goal):
    """The folders from start to goal along the edges, or None."""
    previous = {start: None}
    queue = [start]
    for folder in queue:
        if folder == goal:
            way = []
            while folder is not None:
                way.append(folder)
                folder = previous[folder]
            return list(reversed(way))
        for to in sorted(edges.get(folder, ())):
            if to not in previous:
                previous[to] = folder
                queue.append(to)
    return None


def cycle_faults(edges, first_include, rank, knot):
    """One line per include into a later row, not in the knot, that closes
    a cycle between rows."""
    faults = []
    for (folder, to), (relative, number, path) in sorted(first_include.items()):
        if rank[to] <= rank[folder] or (folder, to) in knot:
            continue
        way = path_back(edges, to, folder)
        if way is not None:
            faults.append(f"{relative}:{number}: includes {path}, which closes a cycle "
                          f"of the layers: {folder}/ -> " +
                          " -> ".join(f"{f}/" for f in way))
    return faults


def check(root):
    table, rank, knot = read_layers(os.path.join(root, "README.md"))
    edges = {}
    first_include = {}
    known = set(table)
    for folder in os.listdir(root):
        if os.path.isdir(os.path.join(root, folder)):
            known.add(folder)
    faults = []
    unlisted = set()
    for folder, file in source_files(root):
        relative = os.path.relpath(file, root).replace(os.sep, "/")
        if folder not in table:
            if folder not in unlisted:
                unlisted.add(folder)
                faults.append(f"{relative}: the folder {folder}/ has no row in the layer table")
            continue
        with open(file, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quoted, written = m.group(1) == '"', m.group(2)
                path = included_path(root, file, written, quoted, known)
                if path is None:
                    continue
                if not allows(table[folder], path):
                    faults.append(f"{relative}:{number}: includes {path}, "
                                  f"which {folder}/ may not include")
                to = path.split("/", 1)[0]
                if to in rank and rank[to] != rank[folder]:
                    edges.setdefault(folder, set()).add(to)
                    first_include.setdefault((folder, to), (relative, number, path))
    return faults + cycle_faults(edges, first_include, rank, knot)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."),
                        help="the repository to check (default: this one)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    try:
        faults = check(root)
    except TableError as e:
        print(f"check-layers: {e}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} include(s) against the layers of README.md")
        return 1
    print("check-layers: every include keeps to the layers of README.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
