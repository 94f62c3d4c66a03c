#!/usr/bin/env python3
"""Compiles one program of tests/programs with the built compiler.

A program is either a single source file (name.pp) or a folder holding
name.pp and its units.  The compile fails when the compiler exits with a
code other than 0 or prints an error, fatal or internal-error line.
Options a program needs beyond its own directives are given in a comment
line at its top: { zek-options: -Sxyz }.

The compiler links the program itself (its internal linker reads the
program's object files, those of its units and the runtime library's).
With --expected FILE the program also runs: the module the compiler wrote
runs under Node's WASI (scripts/wasi-run.mjs), and its standard
output must equal FILE and its exit code be 0, or the one a comment line
at the top of the program names: { zek-exit-code: 201 }.  The program runs
in a fresh temporary folder, which is its current folder, and gets the
arguments a comment line at its top names, split at blanks:
{ zek-args: ledger.txt }; a file name among them is thus a file of that folder.
A program whose options hold -CTLEGACYEXCEPTIONS is compiled against and
linked with the runtime library built for that exception mode.  A program
whose options hold -Twasip1threads runs under scripts/wasi-threads-run.mjs,
each of its threads in a worker of its own on a shared memory.

With --optimize LEVEL (for example -O3) the program is compiled at that
optimisation level as well (given before the program's own options), so
that one corpus checks that every level prints the same.

With --assembler-text the compiler keeps the assembler text (-a) and
assembles it with the external assembler instead of writing the object
files itself; the program is only compiled and linked, not run.

Each --option OPTION is given before the program's own options (after the
optimisation level), for example --option=-Allvm-mc --option=-g, so that
the corpus checks that another assembler or debug information leaves the
output unchanged; an exception mode given this way chooses the runtime
library of that mode as the program's own options do.
"""

import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

FAILURE_LINE = re.compile(r"Error:|Fatal:|Internal error")
# The settings of a program: comment lines at its top, one setting each.
SETTING_LINE = re.compile(r"^\s*\{\s*zek-([a-z-]+):\s*(.*?)\s*\}\s*$")


def main_source(path):
    if os.path.isdir(path):
        return os.path.join(path, os.path.basename(os.path.normpath(path)) + ".pp")
    return path


def program_settings(source):
    """The settings named in the comment lines that open the program."""
    settings = {}
    with open(source, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = SETTING_LINE.match(line)
            if not match:
                break
            settings[match.group(1)] = match.group(2)
    return settings


SCRIPTS = os.path.dirname(os.path.abspath(__file__))
# How long a program may run before it counts as hanging.
RUN_SECONDS = 60


def run_program(work, source, expected_file, exit_code, arguments, runner):
    """Runs the module the compiler linked in work with the runner script;
    0 when its output and exit code are the expected ones."""
    name = os.path.splitext(os.path.basename(source))[0]
    module = os.path.join(work, name + ".wasm")
    if not os.path.isfile(module):
        print(f"FAILED: {name}: the compiler wrote no {name}.wasm")
        return 1
    try:
        # With the flags the runners need, so that they do not start Node
        # a second time to add them (scripts/node-restart.mjs).
        run = subprocess.run(["node", "--no-warnings", "--no-flush-bytecode",
                              "--no-turbo-fast-api-calls", os.path.join(SCRIPTS, runner),
                              module] + arguments,
                             cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        print(f"FAILED: {name}: the program did not end within {RUN_SECONDS} seconds")
        return 1
    with open(expected_file, "rb") as f:
        expected = f.read()
    failed = False
    if run.stdout != expected:
        failed = True
        print(f"FAILED: {name}: the output differs from {os.path.basename(expected_file)}")
        diff = difflib.unified_diff(
            expected.decode("utf-8", "replace").splitlines(keepends=True),
            run.stdout.decode("utf-8", "replace").splitlines(keepends=True),
            "expected", "output")
        sys.stdout.writelines(diff)
    if run.returncode != exit_code:
        failed = True
        print(f"FAILED: {name}: the program ended with exit code {run.returncode}, "
              f"not {exit_code}")
        sys.stdout.write(run.stderr.decode("utf-8", "replace"))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zek", required=True, help="the compiler to run")
    parser.add_argument("--zekdir", required=True,
                        help="the build folder that holds the runtime library")
    parser.add_argument("--expected",
                        help="the program's expected output: link and run it as well")
    parser.add_argument("--rtl", help="the compiled runtime library to compile against "
                        "(default: the build folder's rtl/wasm32-wasip1)")
    parser.add_argument("--optimize", metavar="LEVEL",
                        help="an optimisation option such as -O3, given before the "
                        "program's own options")
    parser.add_argument("--option", action="append", default=[], metavar="OPTION",
                        help="a compiler option given before the program's own options")
    parser.add_argument("--assembler-text", action="store_true",
                        help="write and assemble the assembler text (-a); do not run")
    parser.add_argument("program", help="a program source or a program folder")
    args = parser.parse_args()

    zek = os.path.abspath(args.zek)
    zekdir = os.path.abspath(args.zekdir)
    source = os.path.abspath(main_source(args.program))
    if not os.path.isfile(source):
        print(f"no program source {source}", file=sys.stderr)
        return 2
    settings = program_settings(source)
    for option in args.option:
        if not option.startswith("-"):
            print(f"not a compiler option: {option}", file=sys.stderr)
            return 2
    options = args.option + settings.get("options", "").split()
    # A program compiled for the legacy exception frames needs the runtime
    # library compiled the same way, both to compile against and to link.
    legacy = any(option.upper() == "-CTLEGACYEXCEPTIONS" for option in options)
    # A program of the threads target runs with a shared memory, each
    # thread in a worker of its own.
    threads = "-Twasip1threads" in options
    target = "wasip1threads" if threads else "wasip1"
    library = f"wasm32-{target}-legacy" if legacy else f"wasm32-{target}"
    rtl = os.path.abspath(args.rtl or os.path.join(zekdir, "rtl", library))
    if legacy:
        options = [f"-Fu{rtl}"] + options
    if args.optimize:
        if not re.fullmatch(r"-O[0-9a-zA-Z-]+", args.optimize):
            print(f"not an optimisation option: {args.optimize}", file=sys.stderr)
            return 2
        options = [args.optimize] + options
    if args.assembler_text:
        options = ["-a"] + options
    work = tempfile.mkdtemp(prefix="zek-program-")
    try:
        command = [zek, f"-FE{work}", f"-FU{work}"] + options + [source]
        env = dict(os.environ, ZEKDIR=zekdir)
        result = subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace")
        sys.stdout.write(result.stdout)
        failures = [line for line in result.stdout.splitlines() if FAILURE_LINE.search(line)]
        if result.returncode != 0 or failures:
            print(f"FAILED: {os.path.basename(source)}: exit code {result.returncode}, "
                  f"{len(failures)} error line(s)")
            return 1
        if args.expected and not args.assembler_text:
            return run_program(work, source, os.path.abspath(args.expected),
                               int(settings.get("exit-code", "0")),
                               settings.get("args", "").split(),
                               "wasi-threads-run.mjs" if threads else "wasi-run.mjs")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
