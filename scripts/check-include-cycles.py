#!/usr/bin/env python3
"""Reports include cycles between the files of src/, and includes that cross
the layer map, with exit status 1 when there is any.

The layer map is the table between the layer-map markers of README.md
("Architecture"): a row per folder of src/ and the folders it may include
besides itself. It is the only copy; a map that cannot be read (markers
missing, a row out of shape, a folder named that has no row of its own) ends
the check with status 2 before any file is read.

A header and the sources that implement it count as one unit: x.cpp belongs
to the header it includes first when that header's name starts like its own
(odbc_text_calls_narrow.cpp implements odbc_text_calls.h), so a header that
includes a second header whose source includes the first one is a cycle too.
Only the project's own "..." includes are read; system headers are leaves.

Usage: scripts/check-include-cycles.py [--map README] [SRC_FOLDER]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

MAP_BEGIN = "<!-- layer map begin -->"
MAP_END = "<!-- layer map end -->"
FOLDER = re.compile(r"^[a-z_]+(/[a-z_]+)*$")


class LayerMapError(Exception):
    pass


def read_layer_map(path):
    """Which folders each folder of src/ may include besides itself, from the
    table between the markers. A folder the map does not name is a leaf that
    none may include."""
    try:
        with open(path, encoding="utf-8") as handle:
            text = handle.read()
    except OSError as error:
        raise LayerMapError(f"cannot read {path}: {error.strerror}")
    if text.count(MAP_BEGIN) != 1 or text.count(MAP_END) != 1 or text.index(MAP_BEGIN) > text.index(MAP_END):
        raise LayerMapError(f"{path} must hold the lines {MAP_BEGIN} and {MAP_END} once each, in that order")
    block = text[text.index(MAP_BEGIN) + len(MAP_BEGIN):text.index(MAP_END)]
    layers = {}
    for line in block.splitlines():
        line = line.strip()
        if not line:
            continue
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if len(cells) != 2 or not line.startswith("|") or not line.endswith("|"):
            raise LayerMapError(f"not a row of two cells: {line}")
        folder, allowed = (cell.replace("`", "") for cell in cells)
        if folder == "folder" or set(folder) <= set("-: "):
            continue  # the table's head and its rule
        if not FOLDER.match(folder):
            raise LayerMapError(f"not a folder of src/: {folder!r} in: {line}")
        if folder in layers:
            raise LayerMapError(f"{folder} has two rows")
        # "(nothing else)" and the like: a folder that includes none of the others
        names = [] if allowed.startswith("(") else [name.strip() for name in allowed.split(",")]
        for name in names:
            if not FOLDER.match(name):
                raise LayerMapError(f"not a folder of src/: {name!r} in: {line}")
        layers[folder] = set(names)
    if not layers:
        raise LayerMapError(f"no rows between {MAP_BEGIN} and {MAP_END} in {path}")
    for folder, allowed in sorted(layers.items()):
        unknown = sorted(allowed - set(layers))
        if unknown:
            raise LayerMapError(f"{folder} may include {', '.join(unknown)}, which has no row of its own")
    return layers


def layer_of(relative, layers):
    """The folder of the layer map that a path below src/ belongs to."""
    parts = relative.split(os.sep if os.sep in relative else "/")
    if len(parts) > 2 and parts[0] == "import" and "import/" + parts[1] in layers:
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
    arguments = sys.argv[1:]
    map_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
    if len(arguments) >= 2 and arguments[0] == "--map":
        map_path = arguments[1]
        arguments = arguments[2:]
    elif arguments and arguments[0].startswith("--map="):
        map_path = arguments[0][len("--map="):]
        arguments = arguments[1:]
    try:
        layers = read_layer_map(map_path)
    except LayerMapError as error:
        print(f"layer map: {error}")
        return 2
    root = os.path.abspath(arguments[0] if arguments else os.path.join(os.path.dirname(__file__), "..", "src"))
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
                source, target = layer_of(relative, layers), layer_of(included, layers)
                if source != target and os.path.exists(os.path.join(root, included)):
                    if target not in layers.get(source, set()):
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
