# The command-line test suite of the compiler.
import os
import sys
import lit.formats

config.name = "zek"
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".test", ".pas", ".pp"]
config.excludes = ["Inputs", "lit.cfg.py", "lit.site.cfg.py.in"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = os.path.join(config.zek_binary_dir, "tests", "lit")

config.environment["PATH"] = os.pathsep.join(
    [config.llvm_tools_dir, config.environment.get("PATH", os.environ.get("PATH", ""))])
# Keep the tests independent of the developer's own configuration and locale.
config.environment["HOME"] = config.test_exec_root
for name in ("QUR_CONFIG_PATH", "QUR_EXEC_PATH", "QUR_ERROR_FILE",
             "LC_ALL", "LC_CTYPE", "LANG"):
    config.environment.pop(name, None)
# The compiler finds the runtime library built beside it: ZEKDIR names the
# build folder, whose rtl/<target>/ holds the compiled units.  Tests that
# leave the defaults out with -n name that folder themselves: -Fu%rtl.
config.environment["ZEKDIR"] = config.zek_binary_dir
# The runtime library compiled for the legacy native exception mode, for
# tests that compile with -CTLEGACYEXCEPTIONS: -n -Fu%rtl-legacy, and
# %link-rtl --rtl %rtl-legacy.  (Before %rtl, which is a prefix of it.)
config.substitutions.append(("%rtl-legacy", config.zek_rtl_legacy_dir))
config.substitutions.append(("%rtl", config.zek_rtl_dir))

config.substitutions.append(("%zek", config.zek_binary))
# The build folder, which ZEKDIR names and `cmake --install` installs from.
config.substitutions.append(("%builddir", config.zek_binary_dir))
# A compiler built with AddressSanitizer: tests that limit a run's address
# space cannot run it.
with open(config.zek_binary, "rb") as binary:
    if b"__asan_init" in binary.read():
        config.available_features.add("asan")
# The check of the includes against the README's layer table.
config.substitutions.append(
    ("%check-layers", sys.executable + " " +
     os.path.join(config.zek_source_root, "scripts", "check-layers.py")))
# The check that every internal error goes through a named constant.
config.substitutions.append(
    ("%check-internal-errors", sys.executable + " " +
     os.path.join(config.zek_source_root, "scripts", "check-internal-errors.py")))
config.substitutions.append(("%python", sys.executable))
# Compiles a program against damaged copies of a unit file.
config.substitutions.append(
    ("%damage-units", sys.executable + " " +
     os.path.join(config.zek_source_root, "scripts", "damage-units.py")))
# Links corpus programs against damaged objects and unit files through both
# linkers.
config.substitutions.append(
    ("%damage-trial", sys.executable + " " +
     os.path.join(config.zek_source_root, "scripts", "damage-trial.py")))
# Runs a linked WASI module under Node's WASI implementation.  The runners
# start node again with the flags of scripts/node-restart.mjs when one is
# missing (Node 20 may crash after a program's output without them); given
# here, they need not.
config.substitutions.append(
    ("%wasi-run", "node --no-warnings --no-flush-bytecode --no-turbo-fast-api-calls " + os.path.join(config.zek_source_root, "scripts", "wasi-run.mjs")))
# Runs a linked module of the WASI threads target: shared memory with the
# limits of its import, each thread in a worker of its own:
# %wasi-threads-run [--timeout=SECONDS] module.wasm [arguments...]
config.substitutions.append(
    ("%wasi-threads-run", "node --no-warnings --no-flush-bytecode --no-turbo-fast-api-calls " +
     os.path.join(config.zek_source_root, "scripts", "wasi-threads-run.mjs")))
# Calls an export of a module of the embedded target and prints its result:
# %embedded-run module.wasm export [integer arguments...]
config.substitutions.append(
    ("%embedded-run", "node --no-warnings " +
     os.path.join(config.zek_source_root, "scripts", "embedded-run.mjs")))
# Test programs built with the tests.
config.substitutions.append(
    ("%write-hello-object", os.path.join(config.zek_test_tools_dir, "write_hello_object")))
config.substitutions.append(
    ("%dump-wasm-object", os.path.join(config.zek_test_tools_dir, "dump_wasm_object")))
# Links object files with the runtime library's objects into a WASI module:
# %link-rtl -o program.wasm program.o [unit.o ...]
config.substitutions.append(
    ("%link-rtl", sys.executable + " " +
     os.path.join(config.zek_source_root, "scripts", "link-rtl.py") +
     " --rtl " + config.zek_rtl_dir))
# Runs a WASI preview 1 command module as a preview 2 component (jco and
# preview2-shim, which scripts/setup.sh installs into the build folder's
# wasip2/): %wasip2-run module.wasm [arguments...].  Tests that use it say
# REQUIRES: wasip2-run.
wasip2_tools = os.path.join(config.zek_binary_dir, "wasip2")
config.substitutions.append(
    ("%wasip2-run", "node --no-warnings " +
     os.path.join(config.zek_source_root, "scripts", "wasip2-run.mjs") +
     " --tools " + wasip2_tools))
if all(os.path.isfile(os.path.join(wasip2_tools, "node_modules", "@bytecodealliance", *parts))
       for parts in (("jco", "dist", "jco.js"), ("preview2-shim", "package.json"))):
    config.available_features.add("wasip2-run")
# The DWARF reader of Debian's llvm-14 (scripts/setup.sh installs it):
# %llvm-dwarfdump; tests that read debug information say
# REQUIRES: llvm-dwarfdump.
import shutil
dwarfdump = shutil.which("llvm-dwarfdump-14") or shutil.which(
    "llvm-dwarfdump", path=config.llvm_tools_dir)
if dwarfdump:
    config.available_features.add("llvm-dwarfdump")
    config.substitutions.append(("%llvm-dwarfdump", dwarfdump))
# llvm-mc 14 assembles the text of the llvm-mc writers (tests that use it
# say REQUIRES: llvm-mc).
if shutil.which("llvm-mc-14", path=config.environment["PATH"]) or \
        shutil.which("llvm-mc", path=config.environment["PATH"]):
    config.available_features.add("llvm-mc")
# LLVM's symbol lister, under its plain or a versioned name, which symbol
# liveness runs over a linked module (tests that gather it say
# REQUIRES: llvm-nm).
if shutil.which("llvm-nm", path=config.environment["PATH"]) or any(
        shutil.which("llvm-nm-%d" % version, path=config.environment["PATH"])
        for version in range(11, 31)):
    config.available_features.add("llvm-nm")
