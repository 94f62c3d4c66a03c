#!/usr/bin/env python3
"""Runs the counting build of the compiler over real programs.

The release build is optimised by the counts a counting build of the
compiler (CMake option ZEK_PGO=GENERATE) leaves as it runs.  This script
gives that build its work: it compiles and links every program of
tests/programs, at the default optimisation level and at -O3, as
scripts/compile-program.py does (the options of each program's
{ zek-options: ... } line, the runtime library it needs), several at a
time.  The counts are what is wanted, not the programs: a program that does
not compile is only counted, and the script fails only when the compiler
cannot be run at all.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(SCRIPTS)


def programs():
    folder = os.path.join(ROOT, "tests", "programs")
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isdir(path) or name.endswith(".pp"):
            yield path


def compile_one(zek, build, program, level):
    args = [sys.executable, os.path.join(SCRIPTS, "compile-program.py"),
            "--zek", zek, "--zekdir", build]
    if level:
        args.append("--optimize=" + level)
    args.append(program)
    return subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="the counting build (holds zek and rtl/)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    zek = os.path.join(build, "zek")
    if not os.access(zek, os.X_OK):
        print(f"no compiler {zek}", file=sys.stderr)
        return 2
    work = [(program, level) for program in programs() for level in ("", "-O3")]
    with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as pool:
        codes = list(pool.map(lambda item: compile_one(zek, build, *item), work))
    failed = sum(1 for code in codes if code != 0)
    print(f"profile training: {len(work) - failed} of {len(work)} compiles succeeded")
    return 0


if __name__ == "__main__":
    sys.exit(main())
