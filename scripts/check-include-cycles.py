#!/usr/bin/env python3
"""Reports include cycles between the files of src/, and includes that cross
the layer map (README, "Layout"), with exit status 1 when there is any.

A header and the sources that implement it count as one unit: x.cpp belongs
to the header it includes first when that header's name starts like its own
(odbc_text_calls_narrow.cpp implements odbc_text_calls.h), so a header that
includes a second header whose source includes the first one is a cycle too.
Only the project's own "..." includes are read; system headers are leaves.

Usage: scripts/check-include-cycles.py [SRC_FOLDER]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

# Which folders each folder of src/ may include besides itself; a folder not
# named here is a leaf that none may include. Keep it as the README's map.
LAYERS = {
    "platform": set(),
    "settings": {"platform"},
    "audit": {"settings", "platform"},
    "database": {"platform"},
    "attachment": {"database", "settings", "platform"},
    "configured_database": {"database", "settings", "platform"},
    "driver": {"audit", "attachment", "configured_database", "database", "settings", "platform"},
    "import/records": {"attachment", "settings", "platform"},
    "import/results": {"import/records", "audit", "settings", "platform"},
    "import/database": {"import/results", "import/records", "attachment", "configured_database", "database",
                        "settings", "platform"},
    "import": {"import/records", "import/results", "import/database", "attachment", "audit", "configured_database",
               "database", "settings", "platform"},
    "encoder": {"settings", "platform"},
}


def layer_of(relative):
    """The folder of the layer map that a path below src/ belongs to."""
    parts = relative.split(os.sep if os.sep in relative else "/")
    if len(parts) > 2 and parts[0] == "import" and "import/" + parts[1] in LAYERS:
        return "import/" + parts[1]
    return parts[0]


def read_includes(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        return INCLUDE.findall(handle.read())


def unit_of(relative, includes):
    """The header a file belongs to: itself, or the header its source implements."""
    stem, extension = os.path.splitext(relative)
    if extension == ".h" or not includes:
        return relative
    first = includes[0]
    first_stem = os.path.splitext(first)[0]
    if os.path.dirname(first) == os.path.dirname(relative) and os.path.basename(stem).startswith(
        os.path.basename(first_stem)
    ):
        return first
    return relative


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src"))
    graph = {}
    crossings = []
    files = 0
    for folder, _, names in os.walk(root):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            includes = read_includes(path)
            files += 1
            unit = unit_of(relative, includes)
            edges = graph.setdefault(unit, set())
            for included in includes:
                if included != unit and os.path.exists(os.path.join(root, included)):
                    edges.add(included)
            for included in includes:
                graph.setdefault(included, set())
                source, target = layer_of(relative), layer_of(included)
                if source != target and os.path.exists(os.path.join(root, included)):
                    if target not in LAYERS.get(source, set()):
                        crossings.append(f"{relative} includes {included} ({source} may not include {target})")

    # Tarjan's strongly connected components: any component with more than one unit is a cycle.
    index = {}
    low = {}
    stack = []
    on_stack = set()
    cycles = []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                cycles.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)

    for cycle in cycles:
        print("include cycle: " + " <-> ".join(cycle))
    for crossing in crossings:
        print("layer crossing: " + crossing)
    print(f"{files} files, {len(graph)} units, {len(cycles)} cycles, {len(crossings)} layer crossings")
    return 1 if cycles or crossings else 0


if __name__ == "__main__":
    sys.exit(main())
