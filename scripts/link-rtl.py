#!/usr/bin/env python3
"""Links WebAssembly object files with the runtime library into a WASI module.

    link-rtl.py --rtl DIR -o program.wasm program.o [unit.o ...]

DIR is the folder of the compiled runtime library (<build>/rtl/wasm32-wasip1);
every object file in it takes part except the library start-up's (si_dll.o),
which would define a second entry.  Given twice, the last --rtl counts, so
a command that names the default library can be pointed at another one (the
library of the legacy exception mode, <build>/rtl/wasm32-wasip1-legacy).  The linker is wasm-ld of LLVM 14
(wasm-ld-14, else wasm-ld on the PATH).  The module's entry "_start" is exported by
si_prc itself, and the module exports its memory as "memory", as WASI runners expect; the
host routines come in as the imports the objects declare, so an unresolved
symbol is an error of the link, never a silent import.

The exit code is the linker's; a link that fails leaves no module behind.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys

# Objects of the runtime library that a program never links.
EXCLUDED_OBJECTS = {"si_dll.o"}
LINKER_NAMES = ("wasm-ld-14", "wasm-ld")


def find_linker():
    for name in LINKER_NAMES:
        path = shutil.which(name)
        if path is not None:
            return path
    return None


def rtl_objects(folder):
    objects = sorted(glob.glob(os.path.join(glob.escape(folder), "*.o")))
    return [o for o in objects if os.path.basename(o) not in EXCLUDED_OBJECTS]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rtl", required=True,
                        help="the folder of the compiled runtime library")
    parser.add_argument("-o", dest="output", required=True, help="the module to write")
    parser.add_argument("objects", nargs="+", help="the program's object files")
    args = parser.parse_args()

    linker = find_linker()
    if linker is None:
        print("link-rtl: no WebAssembly linker found (wasm-ld-14 or wasm-ld); "
              "scripts/setup.sh installs lld", file=sys.stderr)
        return 2
    missing = [o for o in args.objects if not os.path.isfile(o)]
    if missing:
        print("link-rtl: no such object file: " + ", ".join(missing), file=sys.stderr)
        return 2
    library = rtl_objects(args.rtl)
    if not library:
        print(f"link-rtl: no runtime library objects in {args.rtl}", file=sys.stderr)
        return 2
    # An object given on the command line that is also one of the library's
    # (a test that links system.o itself) is linked once.
    given = {os.path.realpath(o) for o in args.objects}
    library = [o for o in library if os.path.realpath(o) not in given]

    # wasm-ld exports the memory as "memory" by default; the start-up unit
    # exports "_start" itself, so the module needs no entry of the linker's.
    command = [linker, "--no-entry", "-o", args.output] + list(args.objects) + library
    result = subprocess.run(command)
    if result.returncode != 0:
        try:
            os.remove(args.output)
        except FileNotFoundError:
            pass
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
