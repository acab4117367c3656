#!/usr/bin/env python3
"""Fails when an include goes up the layers (docs/architecture.md, "Folders").

Each layer may include itself and the layers listed before it; the folders at the end
(tests, fuzz, bench) may include anything. Inside host/, a subfolder includes only the
subfolders before it, apart from the exceptions named below.
"""
import os
import pathlib
import re
import subprocess
import sys

# Lowest first; a folder path maps to its layer (the longest prefix wins: host/ui before host).
LAYERS = [
    ["runtime"],
    ["platform"],
    ["zip"],
    ["host"],
    ["classlib"],
    ["host/ui"],
    ["resources"],
    ["foundation"],
    ["backup", "restore"],  # side by side: neither includes the other
    ["online"],
    ["backup_ui"],
    ["restore_ui"],
    ["apps", "libs"],
]
FREE = ("tests/", "fuzz/", "bench/")

HOST_ORDER = ["utility", "installation", "folders", "eventlog", "tools", "inet"]
# Includes inside host/ that go against HOST_ORDER, each with its reason in docs/architecture.md.
HOST_EXCEPTIONS = {
    ("host/utility/SpecialZAVPath.cpp", "installation"),  # the current installation's special directories
    ("host/installation/Installation.cpp", "folders"),  # registers the folders it creates
    ("host/installation/Installation.cpp", "eventlog"),  # and writes their event logs
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    best, rank = None, None
    for index, names in enumerate(LAYERS):
        for name in names:
            if (path == name or path.startswith(name + "/")) and (best is None or len(name) > len(best)):
                best, rank = name, index
    return best, rank


def problems_of(source):
    if source.startswith(FREE):
        return []
    own, own_rank = layer_of(source)
    if own is None:
        return []
    found = []
    text = pathlib.Path(source).read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match or "/" not in match.group(1):
            continue
        target = match.group(1)
        other, other_rank = layer_of(target)
        if other is None:
            continue
        if other_rank > own_rank or (other_rank == own_rank and other != own):
            found.append(f"{source}:{number}: {own}/ includes {target} ({other}/ is not below it)")
        elif own == "host" and other == "host":
            mine, theirs = source.split("/")[1], target.split("/")[1]
            if mine in HOST_ORDER and theirs in HOST_ORDER and HOST_ORDER.index(theirs) > HOST_ORDER.index(mine):
                if (source, theirs) not in HOST_EXCEPTIONS:
                    found.append(f"{source}:{number}: host/{mine}/ includes {target} (host/{theirs}/ comes after it)")
    return found


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h", "*.c"], cwd=root, capture_output=True, text=True,
                           check=True).stdout.split()
    os.chdir(root)
    problems = [p for f in files for p in problems_of(f)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
