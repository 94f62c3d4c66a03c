#!/usr/bin/env python3
"""Compiles a program against damaged copies of compiled-unit files.

Each copy differs from the original in one way, chosen with a fixed seed:
one byte replaced, one bit flipped, or the file cut short.  With
--damage references, a stored reference to a definition or a symbol of the
unit names another one of the unit instead: a file that passes every check
of its bytes, yet whose objects are of other kinds than their users expect.  The damaged copy
goes into a folder of its own that comes first in the unit path, so that the
compiler loads it instead of the original.  A damaged unit file must end in a
numbered message: a run that ends with an internal error, a signal, a
"Runtime error", exit code 202 or more memory than the limit is reported.

  damage-units.py --zek build/zek --rtl build/rtl/wasm32-wasip1 \\
      --unit system --count 200 --seed 1

With --unit-source, a unit is first compiled from that Pascal source (into
a scratch folder, against the runtime library) and its unit file is damaged
instead.  The program compiled against each copy uses the unit; --program
gives one of its own.  The exit code is 1 when a run was reported, 0 when
every run ended with a message, 2 on a setup failure.
"""

import argparse
import os
import random
import re
import resource
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from wasm_bytes import damage_bytes

# Messages that end a compile on purpose are numbered; these texts are not.
BAD_OUTPUT = [
    (re.compile(r"Internal error"), "internal error"),
    (re.compile(r"Runtime error"), "runtime error"),
    (re.compile(r"terminate called"), "uncaught exception"),
    (re.compile(r"Stack Overflow"), "stack overflow"),
    (re.compile(r"AddressSanitizer|LeakSanitizer|runtime error:"), "sanitizer report"),
]


# A reference path of the unit's own: its length 5, the kind (2 a symbol,
# 3 a definition) and the number, four bytes with the high end first.
REFERENCE_PATH = re.compile(rb"\x05([\x02\x03])(\x00\x00..)", re.S)


def damage_reference(data, rng):
    """(description, damaged bytes): one reference path names another
    definition or symbol, one that another path names too."""
    paths = [(m.start(), m.group(1)[0], m.group(2)) for m in REFERENCE_PATH.finditer(data)]
    if not paths:
        return damage_bytes(data, rng, "byte")
    at, kind, number = rng.choice(paths)
    others = sorted({p[2] for p in paths if p[1] == kind and p[2] != number})
    other = rng.choice(others) if others else bytes(4)
    copy = bytearray(data)
    copy[at + 2:at + 6] = other
    what = "symbol" if kind == 2 else "definition"
    return (f"{what} {int.from_bytes(number, 'big')} at {at} named "
            f"{int.from_bytes(other, 'big')}", bytes(copy))


def damage(data, rng, kind="bytes"):
    """Answers (description, damaged bytes)."""
    if kind == "references":
        return damage_reference(data, rng)
    return damage_bytes(data, rng, rng.choice(("byte", "bit", "cut")))


def limit_memory(megabytes):
    if megabytes <= 0:
        return None

    def apply():
        limit = megabytes * 1024 * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


def run_zek(zek, args, cwd, megabytes, timeout):
    env = dict(os.environ)
    env.pop("ZEKDIR", None)
    try:
        done = subprocess.run([zek] + args, cwd=cwd, env=env, capture_output=True,
                              timeout=timeout, preexec_fn=limit_memory(megabytes))
    except subprocess.TimeoutExpired:
        return None, "", ""
    return (done.returncode, done.stdout.decode("latin-1"),
            done.stderr.decode("latin-1"))


def judge(code, out, err):
    """Answers why a run is bad, or None for a run that ended well."""
    if code is None:
        return "time limit"
    if code < 0:
        return f"signal {-code}"
    if code == 202:
        return "exit 202"
    text = out + err
    for pattern, reason in BAD_OUTPUT:
        if pattern.search(text):
            return reason
    # Running out of the memory limit shows as a failed allocation.
    if "bad_alloc" in text or "out of memory" in text.lower():
        return "memory limit"
    if code not in (0, 1):
        return f"exit {code}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zek", required=True, help="the compiler")
    parser.add_argument("--rtl", required=True, help="folder of the runtime library's unit files")
    parser.add_argument("--unit", default="system", help="the runtime library's unit to damage")
    parser.add_argument("--unit-source", help="compile this unit and damage its file instead")
    parser.add_argument("--program", help="the program to compile (default: one using the unit)")
    parser.add_argument("--damage", choices=("bytes", "references"), default="bytes",
                        help="bytes: a byte, a bit or the end; references: a stored reference")
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--memory-mb", type=int, default=100, help="address-space limit per run")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds per run")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--keep", help="copy every reported unit file into this folder")
    parser.add_argument("-v", "--verbose", action="store_true", help="print every run")
    options = parser.parse_args()

    zek = os.path.abspath(options.zek)
    rtl = os.path.abspath(options.rtl)
    # AddressSanitizer reserves terabytes of address space at start, so a
    # sanitizer build cannot run under the limit; its own checks stand in.
    with open(zek, "rb") as binary:
        if b"__asan_init" in binary.read():
            options.memory_mb = 0
    scratch = tempfile.mkdtemp(prefix="zek-damage-")
    try:
        return run(options, zek, rtl, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def run(options, zek, rtl, scratch):
    unit = options.unit.lower()
    unit_folder = rtl
    if options.unit_source:
        source = os.path.abspath(options.unit_source)
        unit = os.path.splitext(os.path.basename(source))[0].lower()
        unit_folder = os.path.join(scratch, "unit")
        os.mkdir(unit_folder)
        code, out, err = run_zek(zek, ["-n", f"-Fu{rtl}", f"-FU{unit_folder}",
                                       f"-FE{unit_folder}", source],
                                 scratch, 1024, 120)
        if code != 0:
            print(f"compiling {source} failed:\n{out}{err}", file=sys.stderr)
            return 2
    original_path = os.path.join(unit_folder, unit + ".zaz")
    if not os.path.isfile(original_path):
        print(f"no unit file {original_path}", file=sys.stderr)
        return 2
    with open(original_path, "rb") as f:
        original = f.read()

    program = os.path.join(scratch, "damaged.pp")
    if options.program:
        shutil.copy(options.program, program)
    else:
        with open(program, "w") as f:
            uses = "" if unit == "system" else f"uses {unit};\n"
            f.write(f"program damaged;\n{uses}begin\nend.\n")

    # Every copy is made before any run, so that the choice of damage does not
    # depend on the order in which runs finish.
    rng = random.Random(options.seed)
    cases = []
    for index in range(options.count):
        description, data = damage(original, rng, options.damage)
        folder = os.path.join(scratch, f"copy{index}")
        os.mkdir(folder)
        with open(os.path.join(folder, unit + ".zaz"), "wb") as f:
            f.write(data)
        cases.append((index, description, folder))

    def one(case):
        index, description, folder = case
        out_folder = os.path.join(folder, "out")
        os.mkdir(out_folder)
        args = ["-n", f"-Fu{folder}", f"-Fu{unit_folder}", f"-Fu{rtl}",
                f"-FU{out_folder}", f"-FE{out_folder}", program]
        code, out, err = run_zek(zek, args, folder, options.memory_mb, options.timeout)
        return index, description, folder, code, out, err, judge(code, out, err)

    reported = 0
    messages = {}
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for index, description, folder, code, out, err, reason in pool.map(one, cases):
            # The message that ended the run, not the "Compilation aborted"
            # that follows it.
            lines = [line for line in (out + err).strip().splitlines()
                     if re.match(r"(Fatal|Error|Panic):", line.split(") ", 1)[-1])
                     and "Compilation aborted" not in line]
            if not lines:
                lines = (out + err).strip().splitlines()
            last_line = lines[0] if lines else ""
            if reason is None:
                key = last_line.split(":", 1)[-1].strip() if last_line else f"exit {code}"
                messages[key] = messages.get(key, 0) + 1
                if options.verbose:
                    print(f"ok   {index:4} {description}: exit {code}: {last_line}")
                continue
            reported += 1
            print(f"FAIL {index:4} {description}: {reason} (exit {code}): {last_line}")
            if options.keep:
                os.makedirs(options.keep, exist_ok=True)
                shutil.copy(os.path.join(folder, unit + ".zaz"),
                            os.path.join(options.keep, f"{unit}-{options.seed}-{index}.zaz"))
    print(f"{unit}.zaz: {options.count} damaged copies, seed {options.seed}: "
          f"{options.count - reported} ended with a message, {reported} reported")
    if options.verbose:
        for key, count in sorted(messages.items(), key=lambda item: -item[1]):
            print(f"  {count:4}  {key}")
    return 1 if reported else 0


if __name__ == "__main__":
    sys.exit(main())
