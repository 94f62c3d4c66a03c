"""The compiler's own source files, as the checks over the sources walk them."""

import os

# Folders that are no part of the compiler's layers.
# The runtime library is Pascal: its ".inc" files are parts of the system unit.
UNCHECKED = {"tests", "scripts", "build", "rtl"}
SOURCE_SUFFIXES = (".cpp", ".h", ".inc")


def source_files(root):
    """Yields (top folder, path) of every C++ source below root, in a fixed
    order, leaving out the unchecked folders."""
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder)
        if folder.startswith(".") or folder in UNCHECKED or not os.path.isdir(path):
            continue
        # Build folders (the sanitizer and fuzz builds among them) hold
        # generated sources, not the compiler's own.
        if os.path.exists(os.path.join(path, "CMakeCache.txt")):
            continue
        for directory, subdirs, files in os.walk(path):
            subdirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield folder, os.path.join(directory, name)
