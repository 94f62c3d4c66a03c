#!/usr/bin/env python3
"""Checks that a change of the compiler leaves what it writes unchanged.

`save FOLDER` compiles every program of tests/programs and samples/hello.pp
with the built compiler, each into a folder of its own under FOLDER, and
copies the runtime library's objects and unit files there too.  `check
FOLDER` does the same into a fresh folder and compares it with FOLDER
byte for byte: every object file, unit file and module must be the same,
and no file may be missing or added.  It prints the files that differ and
fails when any does.

The programs are compiled as scripts/compile-program.py compiles them (the
options of their { zek-options: ... } line, the legacy runtime library for
-CTLEGACYEXCEPTIONS) but into a folder whose name does not change from run
to run, so that nothing that names a path differs.  -j N compiles N
programs at a time.
"""

import argparse
import concurrent.futures
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(SCRIPTS)
SETTING_LINE = re.compile(r"^\s*\{\s*zek-([a-z-]+):\s*(.*?)\s*\}\s*$")
KEPT_SUFFIXES = (".o", ".zaz", ".wasm", ".a")


def main_source(path):
    if os.path.isdir(path):
        return os.path.join(path, os.path.basename(os.path.normpath(path)) + ".pp")
    return path


def program_options(source):
    with open(source, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = SETTING_LINE.match(line)
            if not match:
                break
            if match.group(1) == "options":
                return match.group(2).split()
    return []


def programs():
    folder = os.path.join(ROOT, "tests", "programs")
    found = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isdir(path) or name.endswith(".pp"):
            found.append((os.path.splitext(name)[0], main_source(path)))
    found.append(("hello", os.path.join(ROOT, "samples", "hello.pp")))
    return found


def compile_one(zek, build, out_root, name, source):
    """Compiles one program into out_root/name; returns a failure text or None."""
    out_dir = os.path.join(out_root, name)
    os.makedirs(out_dir, exist_ok=True)
    options = program_options(source)
    if any(option.upper() == "-CTLEGACYEXCEPTIONS" for option in options):
        options = ["-Fu" + os.path.join(build, "rtl", "wasm32-wasip1-legacy")] + options
    command = [zek, "-FE" + out_dir, "-FU" + out_dir] + options + [source]
    result = subprocess.run(command, cwd=out_dir, env=dict(os.environ, ZEKDIR=build),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    for entry in os.listdir(out_dir):
        if not entry.endswith(KEPT_SUFFIXES):
            os.remove(os.path.join(out_dir, entry))
    if result.returncode != 0:
        return f"{name}: exit code {result.returncode}"
    return None


def produce(zek, build, out_root, jobs):
    os.makedirs(out_root, exist_ok=True)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(compile_one, zek, build, out_root, name, source)
                   for name, source in programs()]
        for future in futures:
            failure = future.result()
            if failure:
                failures.append(failure)
    rtl = os.path.join(build, "rtl")
    for library in sorted(os.listdir(rtl)) if os.path.isdir(rtl) else []:
        source = os.path.join(rtl, library)
        if not os.path.isdir(source):
            continue
        target = os.path.join(out_root, "rtl-" + library)
        os.makedirs(target, exist_ok=True)
        for entry in os.listdir(source):
            if entry.endswith(KEPT_SUFFIXES):
                shutil.copyfile(os.path.join(source, entry), os.path.join(target, entry))
    return failures


def files_under(folder):
    result = set()
    for path, _, names in os.walk(folder):
        for name in names:
            result.add(os.path.relpath(os.path.join(path, name), folder))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=("save", "check"))
    parser.add_argument("folder", help="the folder of the saved outputs")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"),
                        help="the build folder (holds zek and rtl/)")
    parser.add_argument("-j", type=int, default=3, dest="jobs")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    zek = os.path.join(build, "zek")
    folder = os.path.abspath(options.folder)

    if options.action == "save":
        shutil.rmtree(folder, ignore_errors=True)
        failures = produce(zek, build, folder, options.jobs)
        for failure in failures:
            print("compile failed:", failure)
        print(f"saved {len(files_under(folder))} files in {folder}")
        return 0

    # The fresh outputs go to a folder of the same name length beside the
    # saved one, so that paths written into them cannot differ.
    fresh = folder.rstrip("/") + ".new"
    shutil.rmtree(fresh, ignore_errors=True)
    # Programs are compiled under the same folder name as the saved ones:
    # the saved folder is moved aside while the fresh outputs are made.
    aside = tempfile.mkdtemp(prefix="compare-", dir=os.path.dirname(folder))
    os.rmdir(aside)
    os.rename(folder, aside)
    try:
        failures = produce(zek, build, folder, options.jobs)
        os.rename(folder, fresh)
    finally:
        os.rename(aside, folder)
    for failure in failures:
        print("compile failed:", failure)
    saved_files = files_under(folder)
    fresh_files = files_under(fresh)
    differing = sorted(name for name in saved_files & fresh_files
                       if not filecmp.cmp(os.path.join(folder, name),
                                          os.path.join(fresh, name), shallow=False))
    for name in sorted(saved_files - fresh_files):
        print("missing:", name)
    for name in sorted(fresh_files - saved_files):
        print("added:", name)
    for name in differing:
        print("differs:", name)
    bad = len(differing) + len(saved_files ^ fresh_files)
    print(f"{len(saved_files & fresh_files) - len(differing)} files identical, {bad} not")
    if bad == 0:
        shutil.rmtree(fresh, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
