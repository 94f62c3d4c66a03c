#!/usr/bin/env python3
"""Compile-speed benchmark of the compiler.

Writes a program of N small functions plus a main block that calls them,
compiles and links it with the built compiler (the whole compile: -n only
leaves the configuration files out) and prints the lines per second (user time of the compiler process) and the peak memory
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
Four more are shapes of real programs that once took a square of their
size: --form=unitchain compiles, from their sources, a chain of N units
each using the next in its interface; --form=setctor a call nested N deep
in the set constructor of another call's argument (f([f([..1..])]));
--form=arrayctor the same with an open-array parameter instead of a set;
--form=classchain N classes each derived from the one before, each
overriding a virtual method that calls the inherited one.  In each form
twice the size should take about twice the time.

Then it compares the whole compiler with a C compiler: it writes a program
of about 100,000 lines (--lines) in the default form and the same program
in C, compiles and links the first with zek and compiles the second with
`clang -O0 -c` for wasm32 and for the host, and prints the user times
(resource usage of the child processes, the tools they start included) and
the ratios.  A second, ordinary shape of about as many lines is compared
the same way (scripts/bench_ordinary.py: several hundred routines of
different sizes, record types, case statements, strings).  The compilers
take turns in --repeat rounds, and each time and ratio printed is the
median of the rounds, so that one slow run does not decide it.  Last it prints
the size of hello.wasm as `zek hello.pp` and `zek -XX hello.pp` write it.
The whole compile is timed at --lines and at twice as many, with the peak
memory of each compiler; the time should at most double.

Then the run-time kernels of tests/bench/ (sieve, matrix multiply, recursive
fib, string building, linked-list walk, binary trees with New and Dispose
and with class instances, a word count over a generated text read line by
line; --kernels picks some of them): each is compiled by `zek -O2` and,
in C, by `clang -O2 --target=wasm32-wasi` (with the WASI sysroot of
Debian's wasi-libc and libclang-rt-14-dev-wasm32), and run under Node; it
prints the user and system time of each run, the time of the module's own
run (net of Node's start-up and of compiling the module: a runner of its
own times the module's start) and the ratio of those net times, and
checks that both print the same.  zek links with its own
linker (--linker=zek), or with the external linker (-Xe) when
--linker=external is given.
Without clang the C side is left out.

Last, the same program of large files is compiled by `zek -O2` for WASI
preview 1 and for preview 2 and run under Node (preview 2 as a component
made once, with jco and the preview 2 shim that scripts/setup.sh installs
into the build folder's wasip2/, as for scripts/wasip2-run.mjs): a 20 MB
typed file written one LongInt at a time and read back, then 1,000,000
text lines written and read back.  It prints, for each of the four phases
alone and for the whole program, the module's own run on each target (net
of Node's start-up, of compiling the module and, on preview 2, of making
the component and of starting the shim's thread of host calls) and their
ratio, which the preview 2 host's costly calls
make larger than 1; the aim for the whole program is 3 or less.
--no-wasip2-files leaves this part out, --only-wasip2-files runs it alone;
without the preview 2 tools it is left out.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import bench_ordinary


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


def unit_chain(n):
    """The units of a chain of N units, each using the next in its
    interface, as (name, text) pairs; the program uses the first."""
    units = []
    for k in range(n):
        uses = f"uses u{k + 1};\n" if k < n - 1 else ""
        units.append((f"u{k}", f"unit u{k};\ninterface\n{uses}var v{k}: longint;\n"
                               f"implementation\ninitialization\n  v{k} := {k};\nend.\n"))
    return units


def nested_set_constructor_calls(n):
    """A call nested N deep in the set constructor of another call's
    argument."""
    return ("program bench;\n\ntype ts = set of byte;\n\n"
            "function f(s: ts): byte;\nbegin\n  f := 1\nend;\n\nbegin\n  writeln(" +
            "f([" * n + "1" + "])" * n + ");\nend.\n")


def nested_array_constructor_calls(n):
    """A call nested N deep in the array constructor of another call's
    open-array argument."""
    return ("program bench;\n\n"
            "function f(const a: array of byte): byte;\nbegin\n  f := high(a) + 1\nend;\n\n"
            "begin\n  writeln(" + "f([" * n + "1" + ", 2])" * n + ");\nend.\n")


def class_chain(n):
    """N classes each derived from the one before, each overriding a
    virtual method that calls the inherited one."""
    parts = ["{$mode objzek}\nprogram bench;\n\ntype\n  TC0 = class\n"
             "    function V: longint; virtual;\n  end;\n"]
    parts.extend(f"  TC{k} = class(TC{k - 1})\n    function V: longint; override;\n  end;\n"
                 for k in range(1, n + 1))
    parts.append("\nfunction TC0.V: longint;\nbegin\n  Result := 0;\nend;\n")
    parts.extend(f"\nfunction TC{k}.V: longint;\nbegin\n  Result := inherited V + 1;\nend;\n"
                 for k in range(1, n + 1))
    parts.append(f"\nvar o: TC0;\n\nbegin\n  o := TC{n}.Create;\n  writeln(o.V);\n"
                 "  o.Free;\nend.\n")
    return "".join(parts)


def program(n, form):
    """The whole program: N functions, then a main block calling each."""
    if form == "records":
        return nested_records(n)
    if form == "strings":
        return joined_strings(n)
    if form == "unitchain":
        return "program bench;\n\nuses u0;\n\nbegin\n  writeln(v0);\nend.\n"
    if form == "setctor":
        return nested_set_constructor_calls(n)
    if form == "arrayctor":
        return nested_array_constructor_calls(n)
    if form == "classchain":
        return class_chain(n)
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


def c_routine(k):
    """The text of function fK in C, the same as routine(k, "for")."""
    return (
        f"int f{k}(int a, int b)\n"
        "{\n"
        "  int i, s;\n"
        "  s = 0;\n"
        "  for (i = 1; i <= 9; i++)\n"
        "  {\n"
        "    if ((a + i) % 7 == 0)\n"
        "      s = s + b * i;\n"
        "    else\n"
        "      s = s - (a ^ i) + 3;\n"
        "  }\n"
        "  return s + a - b;\n"
        "}\n"
        "\n")


def c_program(n):
    """The program of program(n, "for") in C."""
    parts = ["/* bench */\n\n"]
    parts.extend(c_routine(k) for k in range(1, n + 1))
    parts.append("int main(void)\n{\n  int total;\n\n  total = 0;\n")
    parts.extend(f"  total = total + f{k}({k}, {k % 13});\n" for k in range(1, n + 1))
    parts.append("  total = total + 1;\n  return total == 0;\n}\n")
    return "".join(parts)


def routines_for_lines(lines):
    """The number of routines whose program has about the given lines."""
    fixed = program(0, "for").count("\n")
    per_routine = program(1, "for").count("\n") - fixed
    return max(1, (lines - fixed) // per_routine)


def run_child(args, env=None, cwd=None):
    """Runs args; returns (exit code, resource usage, output).  The usage
    counts the processes the child started and waited for too."""
    child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                             cwd=cwd)
    output = child.stdout.read()
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), usage, output.decode(errors="replace")


class ZekLinker:
    """Compiles and links programs with zek: with its own linker, or with
    external=True with -Xe."""

    def __init__(self, zek, env, external):
        self.zek = zek
        self.env = env
        self.external = external

    def name(self):
        return "zek -Xe" if self.external else "zek"

    def build(self, source, out_dir, extra=()):
        """Compiles and links source into out_dir; returns (user seconds, the
        module written, peak memory in KiB)."""
        program_file = os.path.join(
            out_dir, os.path.splitext(os.path.basename(source))[0] + ".wasm")
        if os.path.exists(program_file):
            os.remove(program_file)
        args = [self.zek] + (["-Xe"] if self.external else []) + list(extra) + [
            "-FE" + out_dir, "-FU" + out_dir, source]
        code, usage, text = run_child(args, self.env)
        failed = code != 0 or "Error:" in text or "Fatal:" in text
        if failed or not os.path.exists(program_file):
            raise RuntimeError(f"{' '.join(args)} failed (exit {code}):\n{text}")
        return usage.ru_utime, program_file, usage.ru_maxrss


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    if len(ordered) % 2:
        return ordered[middle]
    return (ordered[middle - 1] + ordered[middle]) / 2


def compare_shape(options, linker, clang, work, name, pascal_text, c_text):
    """Compiles one shape with zek and, in C, with clang -O0 -c for wasm32
    and for the host, in rounds that take each compiler in turn, so that a
    slow moment of the machine falls on all of them alike; prints the
    median times, the peak memory and the median of each round's ratio.
    Returns the median time of zek."""
    source = os.path.join(work, name + ".pp")
    with open(source, "w") as file:
        file.write(pascal_text)
    c_source = os.path.join(work, name + ".c")
    with open(c_source, "w") as file:
        file.write(c_text)
    repeat = max(1, options.repeat)
    out_dir = os.path.join(work, name + "-out")
    os.makedirs(out_dir, exist_ok=True)
    # clang compiling for wasm32 (no sysroot needed for -c) is the fair
    # comparison; the host's code generator is given beside it.
    targets = (("wasm32", ["--target=wasm32"]), ("host", [])) if clang else ()
    times = {"zek": []}
    peaks = {"zek": 0}
    for label, _ in targets:
        times[label], peaks[label] = [], 0
    for _ in range(repeat):
        user, _, peak = linker.build(source, out_dir)
        times["zek"].append(user)
        peaks["zek"] = max(peaks["zek"], peak)
        for label, target in targets:
            args = [clang, *target, "-O0", "-c", c_source,
                    "-o", os.path.join(out_dir, name + "_c.o")]
            code, usage, text = run_child(args)
            if code != 0:
                raise RuntimeError(f"{' '.join(args)} failed (exit {code}):\n{text}")
            times[label].append(usage.ru_utime)
            peaks[label] = max(peaks[label], usage.ru_maxrss)
    zek_time = median(times["zek"])
    print(f"  {linker.name() + ', compile and link:':<32} {zek_time:>8.3f} s user "
          f"{peaks['zek'] / 1024:>8.1f} MiB peak (aim: under 100)")
    for label, _ in targets:
        print(f"  {'clang -O0 -c (' + label + '), compile:':<32} "
              f"{median(times[label]):>8.3f} s user {peaks[label] / 1024:>8.1f} MiB peak")
        ratios = [c / z for c, z in zip(times[label], times["zek"]) if z > 0]
        if ratios:
            print(f"  clang ({label}) / zek: {median(ratios):.2f} "
                  "(median of the rounds; aim: 3 or more)")
        else:
            print(f"  clang ({label}) / zek: no ratio (zek took no measurable time)")
    return zek_time


def compare_with_c(options, zek, env, work):
    """Times zek against clang on two shapes of about options.lines lines,
    then measures hello.wasm; prints the numbers."""
    linker = ZekLinker(zek, env, options.linker == "external")
    clang = shutil.which(options.clang)
    repeat = max(1, options.repeat)
    n = routines_for_lines(options.lines)
    pascal_text = program(n, "for")
    lines = pascal_text.count("\n")

    print()
    print(f"zek against clang -O0 -c, medians of {repeat} rounds that take each compiler in turn")
    if clang is None:
        print(f"  {options.clang}: not installed (scripts/setup.sh bench installs it); "
              "no C time")
    print(f"one small routine repeated: {lines} lines, {n} routines")
    zek_time = compare_shape(options, linker, clang, work, "compare", pascal_text, c_program(n))

    # Twice the program: the time should at most double.
    out_dir = os.path.join(work, "compare-out")
    double_source = os.path.join(work, "compare2.pp")
    double_text = program(2 * n, "for")
    with open(double_source, "w") as file:
        file.write(double_text)
    double_times, double_peak = [], 0
    for _ in range(repeat):
        user, _, peak = linker.build(double_source, out_dir)
        double_times.append(user)
        double_peak = max(double_peak, peak)
    double_time = median(double_times)
    print(f"  {'the same at ' + str(double_text.count(chr(10))) + ' lines:':<32} "
          f"{double_time:>8.3f} s user {double_peak / 1024:>8.1f} MiB peak")
    if zek_time > 0:
        print(f"  time ratio for twice the lines: {double_time / zek_time:.2f} (aim: 2 or less)")

    ordinary = bench_ordinary.pascal_program(options.lines)
    print(f"an ordinary program: {ordinary.count(chr(10))} lines, "
          f"{bench_ordinary.routines_for_lines(options.lines)} routines of different sizes, "
          f"{bench_ordinary.RECORD_TYPES} record types, case statements, strings")
    compare_shape(options, linker, clang, work, "ordinary", ordinary,
                  bench_ordinary.c_program(options.lines))

    hello_dir = os.path.join(work, "hello")
    os.makedirs(hello_dir, exist_ok=True)
    hello = os.path.join(hello_dir, "hello.pp")
    shutil.copyfile(os.path.join(options.source_root, "samples", "hello.pp"), hello)
    _, hello_wasm, _ = linker.build(hello, hello_dir)
    print(f"hello.wasm from `{linker.name()} hello.pp`: {os.path.getsize(hello_wasm)} bytes "
          "(aim: under 16 KiB, 16384 bytes)")
    _, hello_wasm, _ = linker.build(hello, hello_dir, ["-XX"])
    print(f"hello.wasm from `{linker.name()} -XX hello.pp`: {os.path.getsize(hello_wasm)} bytes")


# The run-time kernels of tests/bench/, each a Pascal and a C twin.
KERNELS = ("sieve", "matmul", "fib", "strings", "list", "bintrees", "bintreesobj",
           "wordcount")

# The text the kernel wordcount reads, written into the folder the kernels
# run in: about 20 MB of lines of words of 1 to 14 letters, always the same.
WORDS_FILE = "words.txt"
WORDS_SIZE = 20 * 1024 * 1024


def write_words(path):
    """Writes the text of the kernel wordcount to path, unless it is there."""
    if os.path.exists(path) and os.path.getsize(path) >= WORDS_SIZE:
        return
    import random
    rng = random.Random(89)
    letters = "etaoinshrdlucmfwypvbgkjqxz"
    weights = [26 - k for k in range(len(letters))]
    vocabulary = ["".join(rng.choices(letters, weights, k=rng.choice(
        (1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 7, 7, 8, 9, 10, 11, 12, 14))))
        for _ in range(5000)]
    lines, size = [], 0
    while size < WORDS_SIZE:
        if rng.random() < 0.02:
            line = ""
        else:
            line = " ".join(rng.choices(vocabulary, k=rng.randint(3, 16)))
            if rng.random() < 0.05:
                line = "  " + line + " "
        lines.append(line)
        size += len(line) + 1
    with open(path, "w") as file:
        file.write("\n".join(lines) + "\n")


# Runs a module as scripts/wasi-run.mjs does and writes how long the
# module's own run took (from its start to its end, in seconds) into the
# file named second: Node's start-up and the compile of the module stay
# out of that figure.
TIMED_RUNNER = """\
import { readFile, writeFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';
import process from 'node:process';
const [file, timing, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [file, ...args], env: {},
                        preopens: { '.': '.' }, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(file));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
const start = process.hrtime.bigint();
const code = wasi.start(instance);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
await writeFile(timing, String(seconds));
process.exit(code ?? 0);
"""


def run_module(module, env, cwd, args=()):
    """Runs a module under Node's WASI in the folder cwd (which it may read
    and write) with the arguments args; returns (user + system seconds of
    the whole process, the seconds of the module's own run, its output)."""
    runner = os.path.join(cwd, "timed-run.mjs")
    if not os.path.exists(runner):
        with open(runner, "w") as file:
            file.write(TIMED_RUNNER)
    timing = os.path.join(cwd, "timing.txt")
    # The flags of the runners: see scripts/node-restart.mjs.
    command = ["node", "--no-warnings", "--no-flush-bytecode", "--no-turbo-fast-api-calls",
               runner, module, timing] + list(args)
    code, usage, text = run_child(command, env, cwd)
    if code != 0:
        raise RuntimeError(f"{' '.join(command)} failed (exit {code}):\n{text}")
    with open(timing) as file:
        run = float(file.read())
    return usage.ru_utime + usage.ru_stime, run, text


def best_run(module, env, cwd, repeat):
    """Runs a module repeat times; returns the least process time, the least
    run time and the output."""
    total, run, output = None, None, ""
    for _ in range(max(1, repeat)):
        seconds, run_seconds, output = run_module(module, env, cwd)
        total = seconds if total is None else min(total, seconds)
        run = run_seconds if run is None else min(run, run_seconds)
    return total, run, output


def compare_kernels(options, zek, env, work):
    """Compiles each kernel with zek -O2 and clang -O2, runs both and prints
    their times and ratio."""
    kernels = os.path.join(options.source_root, "tests", "bench")
    out_dir = os.path.join(work, "kernels")
    os.makedirs(out_dir, exist_ok=True)
    clang = shutil.which(options.clang)
    sysroot = options.wasi_sysroot
    have_c = clang is not None and os.path.isdir(os.path.join(sysroot, "include", "wasm32-wasi"))
    print()
    print("run time of the kernels under Node (fastest of "
          f"{max(1, options.repeat)}): the whole process (user + system s) and, net of")
    print("Node's start-up and of compiling the module, the module's own run (s), "
          "whose ratio counts")
    if not have_c:
        print(f"  (no clang or no WASI sysroot at {sysroot}: the C side is left out; "
              "scripts/setup.sh bench installs them)")
    linker = ZekLinker(zek, env, options.linker == "external")
    print(f"  {'kernel':<12} {'zek -O2':>9} {'clang -O2':>10} {'net zek':>9} {'net clang':>10} "
          f"{'zek / clang (net)':>18}")
    write_words(os.path.join(out_dir, WORDS_FILE))
    for name in options.kernel_names:
        _, module, _ = linker.build(os.path.join(kernels, name + ".pp"), out_dir, ["-O2"])
        zek_time, net_zek, zek_output = best_run(module, env, out_dir, options.repeat)
        line = f"  {name:<12} {zek_time:>9.3f}"
        if have_c:
            c_module = os.path.join(out_dir, name + "_c.wasm")
            args = [clang, "--target=wasm32-wasi", "--sysroot=" + sysroot, "-O2",
                    os.path.join(kernels, name + ".c"), "-o", c_module]
            code, _, text = run_child(args)
            if code != 0:
                raise RuntimeError(f"{' '.join(args)} failed (exit {code}):\n{text}")
            c_time, net_c, c_output = best_run(c_module, env, out_dir, options.repeat)
            ratio = f"{net_zek / net_c:.2f}" if net_c > 0.0005 else "-"
            line += f" {c_time:>10.3f} {net_zek:>9.3f} {net_c:>10.3f} {ratio:>18}"
            if c_output != zek_output:
                line += f"  (outputs differ: {zek_output.strip()!r} and {c_output.strip()!r})"
        else:
            line += f" {'':>10} {net_zek:>9.3f}"
        print(line, flush=True)


# The program of large files: with arguments, only the phases they name
# (tw, tr, xw, xr), each reading what the one before wrote; without, all.
LARGE_FILES_PROGRAM = """\
program largefiles;
const
  Records = 5000000;
  Lines = 1000000;
var
  f: file of LongInt;
  t: Text;
  i, v: LongInt;
  sum: Int64;
  s: string[40];

function Wanted(const phase: string): Boolean;
var
  k: LongInt;
begin
  Wanted := ParamCount = 0;
  for k := 1 to ParamCount do
    if ParamStr(k) = phase then
      Wanted := True;
end;

begin
  if Wanted('tw') then
  begin
    Assign(f, 'big.dat');
    Rewrite(f);
    for i := 0 to Records - 1 do
    begin
      v := i xor $5A5A;
      Write(f, v);
    end;
    Close(f);
  end;
  if Wanted('tr') then
  begin
    Assign(f, 'big.dat');
    Reset(f);
    sum := 0;
    while not Eof(f) do
    begin
      Read(f, v);
      sum := sum + v;
    end;
    Close(f);
    WriteLn('typed sum ', sum);
  end;
  if Wanted('xw') then
  begin
    Assign(t, 'big.txt');
    Rewrite(t);
    for i := 1 to Lines do
      WriteLn(t, 'line ', i);
    Close(t);
  end;
  if Wanted('xr') then
  begin
    Assign(t, 'big.txt');
    Reset(t);
    sum := 0;
    v := 0;
    while not Eof(t) do
    begin
      ReadLn(t, s);
      Inc(v);
      sum := sum + Length(s);
    end;
    Close(t);
    WriteLn('text lines ', v, ' chars ', sum);
  end;
end.
"""

LARGE_FILES_PHASES = (("tw", "typed write"), ("tr", "typed read"), ("xw", "text write"),
                      ("xr", "text read"), ("", "whole program"))

# Runs a preview 2 component transpiled into out/ as scripts/wasip2-run.mjs
# does (arguments and folder from ZEK_WASIP2_ARGS) and writes how long its
# run took into the file ZEK_WASIP2_TIMING names: the command ends the
# process itself, so the time is taken as it exits.
TIMED_WASIP2_RUNNER = """\
import { writeFileSync } from 'node:fs';
import process from 'node:process';
import { _setArgs, _setEnv } from '@bytecodealliance/preview2-shim/cli';
import { _setPreopens } from '@bytecodealliance/preview2-shim/filesystem';
const [cwd, ...args] = JSON.parse(process.env.ZEK_WASIP2_ARGS);
const timing = process.env.ZEK_WASIP2_TIMING;
_setArgs(args);
_setEnv({});
_setPreopens({ '.': cwd });
const { run } = await import('./out/component.js');
// The shim's thread of host calls is ready before the clock starts: its
// first call waits for it.  The component takes the same stream.
const { stdin } = await import('@bytecodealliance/preview2-shim/cli');
stdin.getStdin();
const start = process.hrtime.bigint();
process.on('exit', () => {
  writeFileSync(timing, String(Number(process.hrtime.bigint() - start) / 1e9));
});
run.run();
process.exit(0);
"""


def wasip2_tools(options):
    """The folder holding node_modules with jco and the preview 2 shim, or
    None."""
    candidates = [options.wasip2_tools] if options.wasip2_tools else [
        os.environ.get("ZEK_WASIP2_TOOLS"),
        os.path.join(os.path.abspath(options.build), "wasip2"),
        os.path.join(options.source_root, "build", "wasip2")]
    for folder in candidates:
        if folder and os.path.isfile(os.path.join(
                folder, "node_modules", "@bytecodealliance", "jco", "dist", "jco.js")) and \
                os.path.isfile(os.path.join(folder, "node_modules", "@bytecodealliance",
                                            "preview2-shim", "package.json")):
            return os.path.abspath(folder)
    return None


def make_component(module, tools, folder):
    """Wraps a preview 1 command module into a component and transpiles it
    into folder/out, with the timed runner beside it; returns the runner."""
    os.makedirs(folder, exist_ok=True)
    modules = os.path.join(tools, "node_modules")
    link = os.path.join(folder, "node_modules")
    if not os.path.exists(link):
        os.symlink(modules, link)
    jco = os.path.join(modules, "@bytecodealliance", "jco", "dist", "jco.js")
    component = os.path.join(folder, "component.wasm")
    for step in (["new", module, "--wasi-command", "-o", component],
                 ["transpile", component, "--name", "component", "--no-typescript", "--quiet",
                  "-o", os.path.join(folder, "out")]):
        args = ["node", "--no-warnings", jco] + step
        code, _, text = run_child(args)
        if code != 0:
            raise RuntimeError(f"{' '.join(args)} failed (exit {code}):\n{text}")
    runner = os.path.join(folder, "timed-run.mjs")
    with open(runner, "w") as file:
        file.write(TIMED_WASIP2_RUNNER)
    return runner


def run_component(runner, env, cwd, args):
    """Runs a component made by make_component in the folder cwd; returns
    the seconds of its own run and its output."""
    timing = os.path.join(cwd, "timing.txt")
    child_env = dict(env, ZEK_WASIP2_ARGS=json.dumps([cwd, "largefiles.wasm"] + list(args)),
                     ZEK_WASIP2_TIMING=timing)
    command = ["node", "--no-warnings", "--no-flush-bytecode", "--no-turbo-fast-api-calls",
               runner]
    code, _, text = run_child(command, child_env, cwd)
    if code != 0:
        raise RuntimeError(f"{' '.join(command)} failed (exit {code}):\n{text}")
    with open(timing) as file:
        return float(file.read()), text


def compare_wasip2_files(options, zek, env, work):
    """Runs the program of large files on preview 1 and on preview 2, phase
    by phase and whole, and prints the net times and their ratios."""
    print()
    tools = wasip2_tools(options)
    if tools is None:
        print("large files on preview 2: left out (no jco and preview 2 shim in the build "
              "folder's wasip2/; scripts/setup.sh installs them)")
        return
    folder = os.path.join(work, "wasip2-files")
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(folder, "largefiles.pp")
    with open(source, "w") as file:
        file.write(LARGE_FILES_PROGRAM)
    linker = ZekLinker(zek, env, options.linker == "external")
    modules = {}
    for target in ("wasip1", "wasip2"):
        out_dir = os.path.join(folder, target)
        os.makedirs(out_dir, exist_ok=True)
        _, modules[target], _ = linker.build(source, out_dir, ["-O2", "-T" + target])
    runner = make_component(modules["wasip2"], tools, os.path.join(folder, "component"))
    repeat = max(1, options.repeat)
    print(f"large files, preview 1 against preview 2 (fastest of {repeat}), the module's own "
          "run net of Node's")
    print("start-up, of compiling the module and of making the component (s): a 20 MB typed "
          "file and")
    print("1,000,000 text lines, each written and read back")
    print(f"  {'phase':<15} {'preview 1':>10} {'preview 2':>10} {'2 / 1':>7}")
    for phase, title in LARGE_FILES_PHASES:
        args = [phase] if phase else []
        best = {"wasip1": None, "wasip2": None}
        outputs = {}
        for _ in range(repeat):
            for target in ("wasip1", "wasip2"):
                cwd = os.path.join(folder, "run-" + target)
                os.makedirs(cwd, exist_ok=True)
                if target == "wasip1":
                    _, seconds, text = run_module(modules[target], env, cwd, args)
                else:
                    seconds, text = run_component(runner, env, cwd, args)
                outputs[target] = text
                if best[target] is None or seconds < best[target]:
                    best[target] = seconds
        ratio = f"{best['wasip2'] / best['wasip1']:.2f}" if best["wasip1"] > 0.0005 else "-"
        line = f"  {title:<15} {best['wasip1']:>10.3f} {best['wasip2']:>10.3f} {ratio:>7}"
        if not phase:
            line += "  (aim: 3 or less)"
        if outputs["wasip1"] != outputs["wasip2"]:
            line += (f"  (outputs differ: {outputs['wasip1'].strip()!r} and "
                     f"{outputs['wasip2'].strip()!r})")
        print(line, flush=True)
    for target in ("wasip1", "wasip2"):
        shutil.rmtree(os.path.join(folder, "run-" + target), ignore_errors=True)


def run_once(zek, rtl, source, env, extra=()):
    """Compiles source once, from clean; returns (user seconds, max RSS in
    KiB, output)."""
    with tempfile.TemporaryDirectory() as out_dir:
        args = [zek, "-n", "-Fu" + rtl] + list(extra) + ["-FE" + out_dir, "-FU" + out_dir, source]
        code, usage, text = run_child(args, env)
    if code != 0 or "Error:" in text or "Fatal:" in text:
        raise RuntimeError(f"{' '.join(args)} failed (exit {code}):\n{text}")
    return usage.ru_utime, usage.ru_maxrss, text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the build folder (holds zek and rtl/)")
    parser.add_argument("--form",
                        choices=("for", "while", "records", "strings", "unitchain", "setctor",
                                 "arrayctor", "classchain"),
                        default="for",
                        help="for loops and calls (default), while loops and assignments, "
                             "nested record types, joined string literals, a chain of units, "
                             "calls nested in set or open-array constructors or a chain of "
                             "derived classes")
    parser.add_argument("--sizes",
                        help="comma-separated sizes N: numbers of routines (default "
                             "1000,10000), record nesting depths (default 1000,3000), "
                             "numbers of string literals (default 256,1024), units in the "
                             "chain (default 200,400), nesting depths of the calls (default "
                             "2000,4000) or classes in the chain (default 1000,2000)")
    parser.add_argument("--repeat", type=int, default=3,
                        help="compiles per size, the fastest counting, and rounds of the "
                             "comparison with clang, the median counting (default 3)")
    parser.add_argument("--keep", metavar="FOLDER",
                        help="write the generated programs into FOLDER and keep them")
    parser.add_argument("--lines", type=int, default=100000,
                        help="lines of the program compiled by zek and, in C, by clang "
                             "(default 100000; 0 leaves the comparison and hello.wasm out)")
    parser.add_argument("--linker", choices=("zek", "external"), default="zek",
                        help="zek links with its own linker (default), or with -Xe")
    parser.add_argument("--clang", default="clang",
                        help="the C compiler to compare with (default clang)")
    parser.add_argument("--wasi-sysroot", default="/usr",
                        help="the WASI sysroot clang links the C kernels with (default /usr, "
                             "where Debian's wasi-libc puts it)")
    parser.add_argument("--no-kernels", action="store_true",
                        help="leave out the run-time kernels")
    parser.add_argument("--kernels", metavar="NAMES",
                        help="comma-separated kernels to run (default all: "
                             + ",".join(KERNELS) + ")")
    parser.add_argument("--only-kernels", action="store_true",
                        help="run only the kernels, without the compile-speed parts")
    parser.add_argument("--no-wasip2-files", action="store_true",
                        help="leave out the large files on preview 1 against preview 2")
    parser.add_argument("--only-wasip2-files", action="store_true",
                        help="run only the large files on preview 1 against preview 2")
    parser.add_argument("--wasip2-tools", metavar="FOLDER",
                        help="the folder whose node_modules holds jco and the preview 2 shim "
                             "(default: ZEK_WASIP2_TOOLS, else wasip2/ in the build folder, "
                             "else build/wasip2)")
    options = parser.parse_args()
    options.kernel_names = KERNELS
    if options.kernels:
        options.kernel_names = [k.strip() for k in options.kernels.split(",") if k.strip()]
        unknown = [k for k in options.kernel_names if k not in KERNELS]
        if unknown:
            parser.error(f"unknown kernels: {', '.join(unknown)}")
    options.source_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    build = os.path.abspath(options.build)
    zek = os.path.join(build, "zek")
    rtl = os.path.join(build, "rtl", "wasm32-wasip1")
    if not os.access(zek, os.X_OK):
        sys.exit(f"bench: no compiler at {zek}; build it first")
    default_sizes = {"records": "1000,3000", "strings": "256,1024", "unitchain": "200,400",
                     "setctor": "2000,4000", "arrayctor": "2000,4000",
                     "classchain": "1000,2000"}
    size_text = options.sizes or default_sizes.get(options.form, "1000,10000")
    sizes = [int(n) for n in size_text.split(",") if n.strip()]
    env = dict(os.environ, ZEKDIR=build)

    work = options.keep or tempfile.mkdtemp(prefix="zek-bench-")
    os.makedirs(work, exist_ok=True)
    if options.only_kernels or options.only_wasip2_files:
        sizes = []
        options.lines = 0
    if options.only_kernels:
        options.no_wasip2_files = True
    if options.only_wasip2_files:
        options.no_kernels = True
    if sizes:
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
            extra = []
            if options.form == "unitchain":
                units = os.path.join(work, f"units{n}")
                os.makedirs(units, exist_ok=True)
                for name, unit_text in unit_chain(n):
                    with open(os.path.join(units, name + ".pp"), "w") as file:
                        file.write(unit_text)
                    lines += unit_text.count("\n")
                extra = ["-Fu" + units]
            best_time, peak = None, 0
            for _ in range(max(1, options.repeat)):
                user, rss, _ = run_once(zek, rtl, source, env, extra)
                best_time = user if best_time is None else min(best_time, user)
                peak = max(peak, rss)
            times[n] = best_time
            rate = lines / best_time if best_time > 0 else float("inf")
            print(f"{n:>9} {lines:>9} {best_time:>8.3f} {rate:>10.0f} {peak / 1024:>9.1f}")
        if len(sizes) >= 2 and times[sizes[0]] > 0:
            small, large = sizes[0], sizes[-1]
            print(f"time ratio N={large} / N={small}: {times[large] / times[small]:.2f} "
                  f"(sizes ratio {large / small:g})")
        if options.lines > 0:
            compare_with_c(options, zek, env, work)
        if not options.no_kernels:
            compare_kernels(options, zek, env, work)
        if not options.no_wasip2_files:
            compare_wasip2_files(options, zek, env, work)
    except RuntimeError as failure:
        print(f"bench: {failure}", file=sys.stderr)
        return 1
    finally:
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
