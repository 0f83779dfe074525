#!/usr/bin/env python3
"""Reports include cycles under runtime/: between folders and between files.

A file's dependencies are the headers it includes plus, for a header, the source of the
same name (a header stands for its implementation). Exit status 1 if any cycle exists.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"(runtime/[^"]+)"', re.M)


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
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
