#!/usr/bin/env python3
"""Fails when a file includes a header of a folder that comes after its own in LAYERS.

Usage: check_layers.py [SOURCE_DIR]. Prints each include that points up the order, and exits
with 1 when there is one, 2 when a folder of LAYERS is missing or a file's folder is unlisted.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
layers = [l.strip() for l in (root / "LAYERS").read_text().splitlines()
          if l.strip() and not l.startswith("#")]
rank = {name: i for i, name in enumerate(layers)}
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path: str):
    """The longest listed folder that path lies in, or None."""
    best = None
    for name in layers:
        if path == name or path.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c")
# Folders whose files may include anything: the tests, the benchmarks, and build trees.
FREE = ("tests", "bench", "build")

status = 0
for name in layers:
    if not (root / name).is_dir():
        print(f"LAYERS names {name}, which is not a folder")
        status = 2
for f in sorted(root.rglob("*")):
    rel = f.relative_to(root).as_posix()
    top = rel.split("/")[0]
    if (f.suffix not in SOURCES or not f.is_file() or top.startswith(".")
            or top.startswith(FREE)):
        continue
    if layer_of(rel) is None:
        print(f"{rel}: its folder is not in LAYERS")
        status = 2
for name in layers:
    folder = root / name
    if not folder.is_dir():
        continue
    for f in sorted(folder.rglob("*")):
        if f.suffix not in SOURCES or not f.is_file():
            continue
        rel = f.relative_to(root).as_posix()
        own = layer_of(rel)
        for lineno, line in enumerate(f.read_text(errors="replace").splitlines(), 1):
            m = include.match(line)
            if not m:
                continue
            target = m.group(1)
            if "/" not in target:
                continue  # a header beside the file, or a generated one in the build tree
            to = layer_of(target)
            if to is None:
                print(f"{rel}:{lineno}: includes {target}, which is in no folder of LAYERS")
                status = max(status, 1)
            elif rank[to] > rank[own]:
                print(f"{rel}:{lineno}: {own} includes {target} of {to}, which comes after it")
                status = max(status, 1)
sys.exit(status)
