#!/usr/bin/env python3
"""Compile-speed benchmark of the front end.

Writes a program of N small functions plus a main block that calls them,
compiles it with the built compiler (front end only: -n) and prints the
lines per second (user time of the compiler process) and the peak memory
(maximum resident set size) for each N, then the ratio of the times of the
largest and the smallest N.  It is a measurement, not a test: nothing fails
on a number; only a compile that fails makes the script fail.

The default program uses for loops and calls with arguments.  --form=while
writes while loops and plain assignments of the same size and shape
instead, for compilers that do not read for statements or call arguments
yet.

Two further forms measure how the time grows with inputs that were once
far worse than linear, with N their size instead of a number of routines:
--form=records declares one record type whose fields nest N record types
deep, and --form=strings declares a constant of N string literals of 1,000
characters each joined by "+", which the compiler folds into one.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time


def routine(k, form):
    """The text of function fK in the chosen form."""
    if form == "for":
        return (
            f"function f{k}(a, b: longint): longint;\n"
            "var i, s: longint;\n"
            "begin\n"
            "  s := 0;\n"
            "  for i := 1 to 9 do\n"
            "  begin\n"
            "    if (a + i) mod 7 = 0 then\n"
            "      s := s + b * i\n"
            "    else\n"
            "      s := s - (a xor i) + 3\n"
            "  end;\n"
            f"  f{k} := s + a - b\n"
            "end;\n"
            "\n")
    return (
        f"function f{k}(a, b: longint): longint;\n"
        "var i, s: longint;\n"
        "begin\n"
        "  s := 0; i := 1;\n"
        "  while i <= 9 do\n"
        "  begin\n"
        "    if (a + i) mod 7 = 0 then\n"
        "      s := s + b * i\n"
        "    else\n"
        "      s := s - (a xor i) + 3; i := i + 1\n"
        "  end;\n"
        f"  f{k} := s + a - b\n"
        "end;\n"
        "\n")


def nested_records(n):
    """One record type whose fields nest N record types deep."""
    parts = ["program bench;\n\ntype\n  TNested = record\n"]
    parts.extend(f"    f{k}: record\n" for k in range(1, n + 1))
    parts.append("    leaf: longint;\n")
    parts.extend("    end;\n" for _ in range(n))
    parts.append("  end;\n\nvar v: TNested;\n\nbegin\nend.\n")
    return "".join(parts)


def joined_strings(n):
    """A constant of N string literals of 1,000 characters joined by "+"."""
    literals = (f"  '{chr(ord('a') + k % 26) * 1000}'" for k in range(n))
    return ("program bench;\n\nconst joined =\n" + " +\n".join(literals) +
            ";\n\nbegin\nend.\n")


def program(n, form):
    """The whole program: N functions, then a main block calling each."""
    if form == "records":
        return nested_records(n)
    if form == "strings":
        return joined_strings(n)
    parts = ["program bench;\n\n"]
    parts.extend(routine(k, form) for k in range(1, n + 1))
    parts.append("var total: longint;\n\nbegin\n  total := 0;\n")
    for k in range(1, n + 1):
        if form == "for":
            parts.append(f"  total := total + f{k}({k}, {k % 13});\n")
        else:
            parts.append(f"  total := total + {k} - {k % 13};\n")
    parts.append("  total := total + 1\nend.\n")
    return "".join(parts)


def run_once(zek, rtl, source, env):
    """Compiles source once; returns (user seconds, max RSS in KiB, output)."""
    with tempfile.TemporaryDirectory() as out_dir:
        args = [zek, "-n", "-Fu" + rtl, "-FE" + out_dir, "-FU" + out_dir, source]
        child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 env=env)
        output = child.stdout.read()
        child.stdout.close()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    text = output.decode(errors="replace")
    if child.returncode != 0 or "Error:" in text or "Fatal:" in text:
        raise RuntimeError(f"{' '.join(args)} failed (exit {child.returncode}):\n{text}")
    return usage.ru_utime, usage.ru_maxrss, text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the build folder (holds zek and rtl/)")
    parser.add_argument("--form", choices=("for", "while", "records", "strings"), default="for",
                        help="for loops and calls (default), while loops and assignments, "
                             "nested record types or joined string literals")
    parser.add_argument("--sizes",
                        help="comma-separated sizes N: numbers of routines (default "
                             "1000,10000), record nesting depths (default 1000,3000) or "
                             "numbers of string literals (default 256,1024)")
    parser.add_argument("--repeat", type=int, default=3,
                        help="compiles per size; the fastest counts (default 3)")
    parser.add_argument("--keep", metavar="FOLDER",
                        help="write the generated programs into FOLDER and keep them")
    options = parser.parse_args()

    build = os.path.abspath(options.build)
    zek = os.path.join(build, "zek")
    rtl = os.path.join(build, "rtl", "wasm32-wasip1")
    if not os.access(zek, os.X_OK):
        sys.exit(f"bench: no compiler at {zek}; build it first")
    default_sizes = {"records": "1000,3000", "strings": "256,1024"}
    size_text = options.sizes or default_sizes.get(options.form, "1000,10000")
    sizes = [int(n) for n in size_text.split(",") if n.strip()]
    env = dict(os.environ, ZEKDIR=build)

    work = options.keep or tempfile.mkdtemp(prefix="zek-bench-")
    os.makedirs(work, exist_ok=True)
    print(f"form: {options.form}; compiles per size: {options.repeat}")
    print(f"{'N':>9} {'lines':>9} {'user s':>8} {'lines/s':>10} {'peak MiB':>9}")
    times = {}
    try:
        for n in sizes:
            text = program(n, options.form)
            source = os.path.join(work, f"bench{n}.pp")
            with open(source, "w") as file:
                file.write(text)
            lines = text.count("\n")
            best_time, peak = None, 0
            for _ in range(max(1, options.repeat)):
                user, rss, _ = run_once(zek, rtl, source, env)
                best_time = user if best_time is None else min(best_time, user)
                peak = max(peak, rss)
            times[n] = best_time
            rate = lines / best_time if best_time > 0 else float("inf")
            print(f"{n:>9} {lines:>9} {best_time:>8.3f} {rate:>10.0f} {peak / 1024:>9.1f}")
    except RuntimeError as failure:
        print(f"bench: {failure}", file=sys.stderr)
        return 1
    finally:
        if not options.keep:
            for name in os.listdir(work):
                os.remove(os.path.join(work, name))
            os.rmdir(work)
    if len(sizes) >= 2 and times[sizes[0]] > 0:
        small, large = sizes[0], sizes[-1]
        print(f"time ratio N={large} / N={small}: {times[large] / times[small]:.2f} "
              f"(sizes ratio {large / small:g})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
