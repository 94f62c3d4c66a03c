#!/usr/bin/env python3
"""Compiles one program of tests/programs with the built compiler.

A program is either a single source file (name.pp) or a folder holding
name.pp and its units.  The compile fails when the compiler exits with a
code other than 0 or prints an error, fatal or internal-error line.
Options a program needs beyond its own directives are given in its first
line as a comment: { zek-options: -Sxyz }.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

FAILURE_LINE = re.compile(r"Error:|Fatal:|Internal error")
OPTIONS_LINE = re.compile(r"^\s*\{\s*zek-options:\s*(.*?)\s*\}")


def main_source(path):
    if os.path.isdir(path):
        return os.path.join(path, os.path.basename(os.path.normpath(path)) + ".pp")
    return path


def extra_options(source):
    with open(source, encoding="utf-8", errors="replace") as f:
        match = OPTIONS_LINE.match(f.readline())
    return match.group(1).split() if match else []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zek", required=True, help="the compiler to run")
    parser.add_argument("--zekdir", required=True,
                        help="the build folder that holds the runtime library")
    parser.add_argument("program", help="a program source or a program folder")
    args = parser.parse_args()

    zek = os.path.abspath(args.zek)
    zekdir = os.path.abspath(args.zekdir)
    source = os.path.abspath(main_source(args.program))
    if not os.path.isfile(source):
        print(f"no program source {source}", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="zek-program-")
    try:
        command = [zek, f"-FE{work}", f"-FU{work}"] + extra_options(source) + [source]
        env = dict(os.environ, ZEKDIR=zekdir)
        result = subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.stdout.write(result.stdout)
    failures = [line for line in result.stdout.splitlines() if FAILURE_LINE.search(line)]
    if result.returncode != 0 or failures:
        print(f"FAILED: {os.path.basename(source)}: exit code {result.returncode}, "
              f"{len(failures)} error line(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
