#!/usr/bin/env python3
"""Fails on any C or C++ source of the tree that its .clang-format would
change: the files git knows, formatted with clang-format --dry-run."""
import os
import shutil
import subprocess
import sys

EXTENSIONS = (".c", ".cc", ".h")


def tracked_sources(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                          "--exclude-standard"], check=True, capture_output=True).stdout
    names = [n for n in out.decode().split("\0") if n.endswith(EXTENSIONS)]
    return sorted(n for n in names if os.path.isfile(os.path.join(root, n)))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    tool = shutil.which("clang-format")
    if tool is None:
        print("clang-format is not installed (scripts/setup.sh installs it)", file=sys.stderr)
        return 1
    files = tracked_sources(root)
    bad = []
    for start in range(0, len(files), 50):
        batch = files[start:start + 50]
        result = subprocess.run([tool, "--dry-run", "-Werror", *batch], cwd=root,
                                capture_output=True, text=True)
        if result.returncode != 0:
            for line in result.stderr.splitlines():
                if ": error:" in line:
                    name = line.split(":", 1)[0]
                    if name not in bad:
                        bad.append(name)
    for name in bad:
        print(f"{name}: not formatted as .clang-format says (clang-format -i {name})")
    print(f"{len(files)} files checked, {len(bad)} not formatted")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
