#!/usr/bin/env python3
"""Prints the folder include graph of src/ (which folder includes which) and its cycles.

A folder is src/<layer>/<concern> (core/masks, ui/canvas); files directly under a layer
count as the layer itself. Exits 1 when the graph has a cycle, so the test script can
fail on one. Usage: include_graph.py [--cycles-only] [SRC_DIR]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_EXT = ('.h', '.hpp', '.cpp', '.cc', '.cxx')


def folder_of(rel_path):
    parts = rel_path.split('/')
    if len(parts) >= 3:
        return parts[0] + '/' + parts[1]
    return parts[0]


def build_graph(src):
    edges = {}
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_EXT):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, '/')
            here = folder_of(rel)
            edges.setdefault(here, {})
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                if not os.path.isfile(os.path.join(src, inc)):
                    continue  # same-folder or generated includes carry no folder edge
                there = folder_of(inc)
                if there != here:
                    edges[here].setdefault(there, []).append(rel)
    return edges


def strongly_connected(edges):
    """Tarjan's algorithm; returns the components with more than one folder."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                result.append(sorted(comp))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return result


def main(argv):
    cycles_only = '--cycles-only' in argv
    args = [a for a in argv if not a.startswith('--')]
    src = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
    edges = build_graph(os.path.normpath(src))
    if not cycles_only:
        for folder in sorted(edges):
            targets = sorted(edges[folder])
            print(f"{folder} -> {', '.join(targets) if targets else '(none)'}")
    cycles = strongly_connected(edges)
    for comp in cycles:
        members = set(comp)
        print('cycle: ' + ' <-> '.join(comp))
        for a in comp:
            for b in sorted(edges[a]):
                if b in members:
                    files = sorted(set(edges[a][b]))
                    shown = ', '.join(files[:4]) + (' ...' if len(files) > 4 else '')
                    print(f"  {a} -> {b}: {shown}")
    if not cycles:
        print('no folder cycle')
    return 1 if cycles else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
