#!/usr/bin/env python3
"""Reports include cycles and broken layers under runtime/.

Cycles: between folders and between files. A file's dependencies are the headers it
includes plus, for a header, the source of the same name (a header stands for its
implementation).

Layers, from the bottom: the system interfaces (runtime/platform/*.h) and one folder per
system (runtime/platform/<system>/); the common folders (control, values, screen, files,
display, startup); the renderers (runtime/renderers/<name>/); the front ends
(runtime/frontends/<name>/). Folders depend downward only:
  - a common folder or the interfaces include no front end, renderer or system folder, and
    no system header (only the C++ standard library's);
  - no front end includes another front end;
  - a system folder includes no front end, no renderer and no other system's folder;
  - a renderer includes no front end;
  - a window system's names (platform_x11, glut, GLX, HWND, emscripten, terminfo) appear
    only in the folders that own them.
Exit status 1 if any cycle or layer violation exists.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"(runtime/[^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
COMMON = {"control", "values", "screen", "files", "display", "startup"}
# Each name, and the folders it belongs to.
OWNED_NAMES = [
    (re.compile(r"platform_x11|glut|glx", re.I), {"frontend:x11_window"}),
    (re.compile(r"\bHWND\b"), {"frontend:win32_window", "system:win32"}),
    (re.compile(r"emscripten", re.I), {"frontend:web_page", "system:web"}),
    (re.compile(r"terminfo", re.I), {"frontend:terminal"}),
]


def layer(path):
    """The layer of a file or header under runtime/: 'interface', 'common:<folder>',
    'system:<name>', 'renderer:<name>' or 'frontend:<name>'."""
    parts = path.replace(os.sep, "/").split("/")
    if len(parts) < 3 or parts[0] != "runtime":
        return "other"
    if parts[1] == "platform":
        return f"system:{parts[2]}" if len(parts) > 3 else "interface"
    if parts[1] in ("renderers", "frontends") and len(parts) > 3:
        return f"{parts[1][:-1]}:{parts[2]}"
    return f"common:{parts[1]}" if parts[1] in COMMON else "other"


def layer_violation(here, there):
    """Why an include from layer `here` to layer `there` breaks the layers, or None."""
    kind, there_kind = here.split(":")[0], there.split(":")[0]
    if kind in ("common", "interface") and there_kind in ("frontend", "renderer", "system"):
        return f"a common folder includes a {there_kind} folder"
    if kind == "frontend" and there_kind == "frontend" and here != there:
        return "a front end includes another front end"
    if kind == "system" and there_kind in ("frontend", "renderer"):
        return f"a system folder includes a {there_kind} folder"
    if kind == "system" and there_kind == "system" and here != there:
        return "a system folder includes another system's folder"
    if kind == "renderer" and there_kind == "frontend":
        return "a renderer includes a front end"
    return None


def standard_header(name):
    """The C++ standard library's headers: no extension, no folder."""
    return "/" not in name and "." not in name


def layer_report(root):
    """Every layer violation under runtime/, one line each."""
    lines = []
    for folder, _, names in os.walk(os.path.join(root, "runtime")):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            with open(os.path.join(root, path), encoding="utf-8") as f:
                text = f.read()
            here = layer(path)
            for included in INCLUDE.findall(text):
                why = layer_violation(here, layer(included))
                if why:
                    lines.append(f"layer: {path} includes {included}: {why}")
            if here.split(":")[0] in ("common", "interface"):
                for header in SYSTEM_INCLUDE.findall(text):
                    if not standard_header(header):
                        lines.append(f"layer: {path} includes <{header}>: a common folder includes a system header")
            for pattern, owners in OWNED_NAMES:
                if here in owners:
                    continue
                found = pattern.search(text)
                if found:
                    lines.append(f"layer: {path} names {found.group(0)}: it belongs to {', '.join(sorted(owners))}")
    return lines


def collect(root):
    files = {}
    for folder, _, names in os.walk(os.path.join(root, "runtime")):
        for name in names:
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(folder, name), root)
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    files[path] = INCLUDE.findall(f.read())
    return files


def find_cycle(graph):
    """Returns one cycle as a list of nodes, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def all_cycles(graph):
    """Every strongly connected group with more than one node, each as a sorted list."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]

    def strong(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                strong(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            strong(v)
    return groups


def unit(path):
    return os.path.splitext(path)[0]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = collect(root)
    # File level: a header and its source are one unit.
    units = {}
    for path, includes in files.items():
        deps = units.setdefault(unit(path), set())
        deps.update(unit(i) for i in includes if unit(i) != unit(path))
    folders = {}
    for name, deps in units.items():
        here = os.path.dirname(name)
        mine = folders.setdefault(here, set())
        mine.update(os.path.dirname(d) for d in deps if os.path.dirname(d) != here)
    failed = False
    for kind, graph in (("folders", folders), ("files", units)):
        for group in all_cycles(graph):
            failed = True
            sub = {n: graph[n] & set(group) for n in group}
            print(f"include cycle between {kind}: {' -> '.join(find_cycle(sub))}"
                  f" (in a group of {', '.join(group)})")
    for line in layer_report(root):
        failed = True
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
