#!/usr/bin/env python3
"""Links programs of the corpus against damaged objects and unit files,
through the internal linker and through wasm-ld (-Xe).

Each program with units (a folder of tests/programs) is compiled once into
a folder of good files.  Each trial then damages one file, chosen with a
fixed seed: an object of one of the program's units or of the runtime
library, or a unit file of either.  The damage to an object is one of

  byte      one byte anywhere set to another value
  code      one byte of the code section changed (often to 0xFF)
  cut       the file cut short
  reloc     one relocation entry with another type, offset or index
  symflags  the flags of one symbol-table entry changed
  symedit   the kind or the index of one symbol-table entry changed
  symname   the name of one symbol-table entry replaced by another's, so
            that a reference may be bound to a symbol of another kind
  insert    one byte more anywhere
  delete    one byte anywhere left out
  dropsect  one section left out (the sizes of the others kept)
  dupsect   one section given twice
  sectsize  the size field of one section raised or lowered by one
  overlong  one LEB128 field (a section's size, the first field of its
            payload, a relocation's offset or index, a symbol's index)
            written with 1 to 5 continuation bytes more; past 5 bytes a
            32-bit field is no longer one that a reader may take

and the damage to a unit file one of

  byte, bit, cut  one byte changed, one bit flipped, the file cut short
  entrysize       the size field of one entry raised or lowered by one

(with the unit's source beside the unit file or not).  The program is then
compiled against the damaged file, once with each linker, in a folder of
its own, and each run is counted by its outcome:

  linked    exit code 0 and a module that wasm-validate accepts
  refused   exit code 1 with a message naming the damaged file, no module,
            no internal error
  elsewhere the same with messages that name only other files or the
            source (a symbol that the damage renamed is undefined where
            it is used, a unit file that reads as another interface)
  invalid   exit code 0 and a module that wasm-validate refuses
  nomodule  exit code 0 and no module
  left      exit code 1 and a module left behind
  internal  an internal error
  unnamed   a message about a unit file that names no file
  crash     a signal, an exit code other than 0 and 1, or no end in time

The last six are faults: each is listed with its trial, and the exit code
is 1 when there is any.

  damage-trial.py --zek build/zek --count 1000 --seed 1 --jobs 3
  damage-trial.py --zek build/zek --count 500 --kinds dropsect,dupsect,overlong

--kinds takes only the kinds listed (of objects and unit files alike).

The runtime library is taken from the folder of the compiler (rtl/<target>),
the programs from tests/programs.  Exit code 2 on a setup failure.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from wasm_bytes import custom_body, damage_bytes, join_sections, put_uleb, sections, sleb, uleb

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (program folder, options, runtime library folder)
CONFIGS = [
    ("tp_units_stock", [], "wasm32-wasip1"),
    ("delphi_units_registry", ["-CTLEGACYEXCEPTIONS"], "wasm32-wasip1-legacy"),
    ("objzek_units_toolbox", [], "wasm32-wasip1"),
    ("delphi_units_geometry", [], "wasm32-wasip1"),
    ("objzek_units_shop", ["-Twasip1threads"], "wasm32-wasip1threads"),
]
RTL_OBJECTS = ["system.o", "si_prc.o"]
RTL_UNITS = ["system.zaz", "si_prc.zaz"]
LINKERS = [("internal", []), ("wasm-ld", ["-Xe"])]
VALIDATE = ["wasm-validate", "--enable-threads", "--enable-exceptions", "--enable-tail-call"]

INTERNAL_ERROR = re.compile(r"Internal error")
# "Error reading ZAZ-File" with nothing after it, and the unnamed form of an
# invalid entry.
UNNAMED_UNIT = re.compile(r"Error reading ZAZ-File\s*$|Invalid ZAZ-File entry \d+\s*$|"
                          r"searched but\s+found", re.M)
OUTCOMES = ["linked", "refused", "elsewhere", "invalid", "nomodule", "left", "internal", "unnamed",
            "crash"]
FAULTS = OUTCOMES[3:]

# ---------------------------------------------------------------------------
# WebAssembly object files

RELOC_ADDEND = {3, 4, 5, 8, 9, 11, 14, 15, 16, 17, 21, 22}
SYMTAB_FUNCTION, SYMTAB_DATA, SYMTAB_GLOBAL, SYMTAB_SECTION, SYMTAB_EVENT, SYMTAB_TABLE = range(6)
UNDEFINED, EXPLICIT_NAME = 0x10, 0x40
KNOWN_FLAGS = [0x01, 0x02, 0x04, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200]


def parse_symbols(content):
    """(start of the symbol subsection's entries, end, [(entry start,
    flags start, flags end, entry end)]) within the linking content."""
    _, at = uleb(content, 0)  # version
    while at < len(content):
        kind = content[at]
        size, body = uleb(content, at + 1)
        if kind != 8:
            at = body + size
            continue
        count, pos = uleb(content, body)
        entries = []
        for _ in range(count):
            start = pos
            sym_kind = content[pos]
            flags, flags_end = uleb(content, pos + 1)
            pos = flags_end
            name_span = None
            if sym_kind in (SYMTAB_FUNCTION, SYMTAB_GLOBAL, SYMTAB_EVENT, SYMTAB_TABLE):
                _, pos = uleb(content, pos)
                if not (flags & UNDEFINED) or (flags & EXPLICIT_NAME):
                    name_at = pos
                    length, pos = uleb(content, pos)
                    pos += length
                    name_span = (name_at, pos)
            elif sym_kind == SYMTAB_SECTION:
                _, pos = uleb(content, pos)
            else:  # data and the compiler's custom kind
                name_at = pos
                length, pos = uleb(content, pos)
                pos += length
                name_span = (name_at, pos)
                if not (flags & UNDEFINED):
                    for _ in range(3):
                        _, pos = uleb(content, pos)
            entries.append((start, start + 1, flags_end, pos, sym_kind, flags, name_span))
        return at, body + size, entries
    return None


def rebuild_linking(content, at, end, new_entries_bytes):
    """The linking content with the symbol subsection's body replaced."""
    kind = content[at]
    return content[:at] + bytes([kind]) + put_uleb(len(new_entries_bytes)) + new_entries_bytes + \
        content[end:]


def damage_symbols(data, rng, what):
    parts = sections(data)
    for index, (sid, name, payload) in enumerate(parts):
        if name != "linking":
            continue
        prefix, content = custom_body(payload)
        found = parse_symbols(content)
        if not found or not found[2]:
            return None
        sub_at, sub_end, entries = found
        _, body = uleb(content, sub_at + 1)
        count, first = uleb(content, body)
        pick = rng.randrange(len(entries))
        start, flags_start, flags_end, entry_end, kind, flags, name_span = entries[pick]
        if what == "symname":
            named = [e for e in entries if e[6]]
            if len(named) < 2:
                return None
            target = rng.choice(named)
            other = rng.choice([e for e in named if e is not target])
            start, _, _, entry_end, kind, _, (name_at, name_end) = target
            new_name = content[other[6][0]:other[6][1]]
            entry = content[start:name_at] + new_name + content[name_end:entry_end]
            length, name_start = uleb(new_name, 0)
            text = (f"symbol {entries.index(target)} (kind {kind}) named like symbol "
                    f"{entries.index(other)} (kind {other[4]}): "
                    f"{bytes(new_name[name_start:]).decode('latin-1')}")
        elif what == "symflags":
            if rng.random() < 0.7:
                new_flags = flags ^ rng.choice(KNOWN_FLAGS)
            else:
                new_flags = rng.randrange(0x400)
            if new_flags == flags:
                new_flags ^= 0x100
            entry = bytes([kind]) + put_uleb(new_flags) + content[flags_end:entry_end]
            text = f"symbol {pick} (kind {kind}): flags {flags:#x} -> {new_flags:#x}"
        elif rng.random() < 0.5:
            new_kind = rng.choice([k for k in range(7) if k != kind])
            entry = bytes([new_kind]) + content[flags_start:entry_end]
            text = f"symbol {pick}: kind {kind} -> {new_kind}"
        else:
            # The first field after the flags: an index, a name length or a
            # section index.
            value, value_end = uleb(content, flags_end)
            new_value = value + rng.choice([-1, 1, 2, rng.randrange(1, 50)])
            if new_value < 0:
                new_value = value + 1
            entry = content[start:flags_end] + put_uleb(new_value) + content[value_end:entry_end]
            text = f"symbol {pick} (kind {kind}): first field {value} -> {new_value}"
        body_bytes = put_uleb(count) + content[first:start] + entry + content[entry_end:sub_end]
        new_content = rebuild_linking(content, sub_at, sub_end, body_bytes)
        parts[index] = (sid, name, prefix + new_content)
        return text, join_sections(data, parts)
    return None


def damage_relocation(data, rng):
    parts = sections(data)
    candidates = [i for i, (_, name, _) in enumerate(parts) if name and name.startswith("reloc.")]
    if not candidates:
        return None
    index = rng.choice(candidates)
    sid, name, payload = parts[index]
    prefix, content = custom_body(payload)
    _, at = uleb(content, 0)
    count, at = uleb(content, at)
    if count == 0:
        return None
    entries = []
    for _ in range(count):
        start = at
        rtype = content[at]
        offset, at = uleb(content, at + 1)
        rindex, at = uleb(content, at)
        if rtype in RELOC_ADDEND:
            _, at = sleb(content, at)
        entries.append((start, at, rtype, offset, rindex))
    start, end, rtype, offset, rindex = entries[rng.randrange(count)]
    what = rng.choice(["type", "offset", "index"])
    if what == "type":
        new_type = rng.choice([t for t in (0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 13) if t != rtype])
        entry = bytes([new_type]) + content[start + 1:end]
        text = f"{name}: type {rtype} -> {new_type} at offset {offset}"
    elif what == "offset":
        new_offset = max(0, offset + rng.choice([-3, -2, -1, 1, 2, 3, rng.randrange(-200, 200)]))
        _, index_at = uleb(content, start + 1)
        entry = bytes([rtype]) + put_uleb(new_offset) + content[index_at:end]
        text = f"{name}: offset {offset} -> {new_offset} (type {rtype})"
    else:
        new_index = max(0, rindex + rng.choice([-1, 1, rng.randrange(-20, 20)]))
        _, index_at = uleb(content, start + 1)
        _, after_index = uleb(content, index_at)
        entry = content[start:index_at] + put_uleb(new_index) + content[after_index:end]
        text = f"{name}: index {rindex} -> {new_index} (type {rtype}, offset {offset})"
    new_content = content[:start] + entry + content[end:]
    parts[index] = (sid, name, prefix + new_content)
    return text, join_sections(data, parts)


def damage_code(data, rng):
    for sid, _, payload in sections(data):
        if sid == 10 and payload:
            # The position of the payload in the file.
            at = data.find(payload)
            offset = at + rng.randrange(len(payload))
            copy = bytearray(data)
            value = 0xFF if rng.random() < 0.4 else copy[offset] ^ rng.randrange(1, 256)
            old = copy[offset]
            copy[offset] = value
            return f"code byte at {offset}: {old:#x} -> {value:#x}", bytes(copy)
    return None


def section_spans(data):
    """[(start, id, size field start, payload start, end)] of each section."""
    spans, at = [], 8
    while at < len(data):
        size, body = uleb(data, at + 1)
        spans.append((at, data[at], at + 1, body, body + size))
        at = body + size
    return spans


def section_name(data, span):
    start, sid, _, body, end = span
    if sid != 0:
        return f"section {sid}"
    length, at = uleb(data, body)
    return f"custom section {bytes(data[at:at + length]).decode('latin-1')}"


def damage_sections(data, rng, kind):
    spans = section_spans(data)
    pick = rng.randrange(len(spans))
    start, sid, size_at, body, end = spans[pick]
    name = section_name(data, spans[pick])
    if kind == "dropsect":
        return f"{name} at {start} dropped", data[:start] + data[end:]
    if kind == "dupsect":
        return f"{name} at {start} given twice", data[:end] + data[start:end] + data[end:]
    size = end - body
    new_size = size + rng.choice([-1, 1]) if size > 0 else 1
    return (f"{name} at {start}: size {size} -> {new_size}",
            data[:size_at] + put_uleb(new_size) + data[body:])


def overlong(data, at, extra):
    """The data with the LEB128 field at `at` written `extra` bytes longer,
    and its old end."""
    value, end = uleb(data, at)
    return data[:at] + put_uleb(value, end - at + extra) + data[end:], end


def damage_overlong(data, rng):
    extra = rng.randrange(1, 6)
    spans = section_spans(data)
    where = rng.choice(["size", "first", "reloc", "symbol"])
    if where in ("reloc", "symbol"):
        parts = sections(data)
        names = [i for i, (_, name, _) in enumerate(parts)
                 if name and (name.startswith("reloc.") if where == "reloc" else name == "linking")]
        if not names:
            return None
        index = rng.choice(names)
        sid, name, payload = parts[index]
        prefix, content = custom_body(payload)
        if where == "reloc":
            _, at = uleb(content, 0)
            count, at = uleb(content, at)
            fields = []
            for _ in range(count):
                rtype = content[at]
                fields.append(at + 1)  # the offset
                _, at = uleb(content, at + 1)
                fields.append(at)  # the index
                _, at = uleb(content, at)
                if rtype in RELOC_ADDEND:
                    _, at = sleb(content, at)
            if not fields:
                return None
            field = rng.choice(fields)
            new_content, _ = overlong(content, field, extra)
        else:
            found = parse_symbols(content)
            if not found or not found[2]:
                return None
            sub_at, sub_end, entries = found
            entry = rng.choice(entries)
            _, body = uleb(content, sub_at + 1)
            # The field after the flags: an index, a name's length or a
            # section index; the subsection's size follows it.
            longer, _ = overlong(content, entry[2], extra)
            new_body = longer[body:sub_end + extra]
            new_content = content[:sub_at + 1] + put_uleb(len(new_body)) + new_body + \
                longer[sub_end + extra:]
            field = entry[2]
        parts[index] = (sid, name, prefix + new_content)
        return f"{name}: field at {field} {extra} bytes longer", join_sections(data, parts)
    start, sid, size_at, body, end = rng.choice(spans)
    if where == "size":
        damaged, _ = overlong(data, size_at, extra)
        return f"section at {start}: size field {extra} bytes longer", damaged
    if body == end:
        return None
    # The first field of the payload: a count, or a custom section's name
    # length.
    longer, _ = overlong(data, body, extra)
    new_payload = longer[body:end + extra]
    return (f"section at {start}: first field {extra} bytes longer",
            data[:size_at] + put_uleb(len(new_payload)) + new_payload + data[end:])


OBJECT_KINDS = ["byte", "code", "cut", "reloc", "symflags", "symedit", "symname", "insert",
                "delete", "dropsect", "dupsect", "sectsize", "overlong"]
UNIT_KINDS = ["byte", "bit", "cut", "entrysize", "entrysize"]


def damage_object(data, rng, kinds=OBJECT_KINDS):
    for _ in range(20):
        kind = rng.choice(kinds)
        try:
            if kind in ("byte", "cut", "insert", "delete"):
                done = damage_bytes(data, rng, kind)
            elif kind == "code":
                done = damage_code(data, rng)
            elif kind == "reloc":
                done = damage_relocation(data, rng)
            elif kind in ("dropsect", "dupsect", "sectsize"):
                done = damage_sections(data, rng, kind)
            elif kind == "overlong":
                done = damage_overlong(data, rng)
            else:
                done = damage_symbols(data, rng, kind)
        except IndexError:
            done = None
        if done and done[1] != data:
            return kind, done[0], done[1]
    raise SystemExit("no damage could be made")


# ---------------------------------------------------------------------------
# Unit files: a 40-byte header, then entries of a 6-byte header (size in 4
# bytes, little-endian; kind; number) and their data.

def damage_unit(data, rng, kinds=UNIT_KINDS):
    kind = rng.choice(kinds)
    if kind != "entrysize":
        text, damaged = damage_bytes(data, rng, kind)
        return kind, text, damaged
    entries = []
    at = 40
    while at + 6 <= len(data):
        size = int.from_bytes(data[at:at + 4], "little")
        entries.append((at, data[at + 5], size))
        at += 6 + size
    # Half of the time one of the module's first entries (its name, its
    # sources, the units it uses), which are read before any other.
    at, number, size = rng.choice(entries[:6] if rng.random() < 0.5 else entries)
    new_size = size + rng.choice([-1, 1]) if size > 0 else 1
    copy = bytearray(data)
    copy[at:at + 4] = new_size.to_bytes(4, "little")
    return kind, f"entry {number} at {at}: size {size} -> {new_size}", bytes(copy)


# ---------------------------------------------------------------------------
# Runs

def program_options(source):
    with open(source, encoding="utf-8", errors="replace") as f:
        first = f.readline()
    match = re.match(r"^\s*\{\s*zek-options:\s*(.*?)\s*\}", first)
    return match.group(1).split() if match else []


def run(command, cwd, timeout):
    env = dict(os.environ)
    env.pop("ZEKDIR", None)
    try:
        done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, ""
    return done.returncode, (done.stdout + done.stderr).decode("latin-1")


def setup(zek, work, timeout):
    """The good files of each program: {name: (folder, options, rtl, main,
    [unit names])}; each program must compile and link with every linker."""
    rtl_root = os.path.join(os.path.dirname(os.path.abspath(zek)), "rtl")
    configs = {}
    for name, options, library in CONFIGS:
        source_dir = os.path.join(ROOT, "tests", "programs", name)
        rtl = os.path.join(rtl_root, library)
        if not os.path.isdir(source_dir) or not os.path.isdir(rtl):
            print(f"setup: no {source_dir} or {rtl}")
            sys.exit(2)
        good = os.path.join(work, "good", name)
        os.makedirs(os.path.join(good, "lib"))
        os.makedirs(os.path.join(good, "out"))
        for entry in os.listdir(source_dir):
            if entry.endswith(".pp") or entry.endswith(".inc"):
                shutil.copy2(os.path.join(source_dir, entry), os.path.join(good, "lib", entry))
        main = os.path.join(good, "lib", name + ".pp")
        shutil.move(main, os.path.join(good, name + ".pp"))
        options = options + program_options(os.path.join(good, name + ".pp"))
        code, text = run([zek, "-n", "-Fu" + rtl, "-Fulib", "-FUlib", "-FEout"] + options +
                         [name + ".pp"], good, timeout)
        if code != 0:
            print(f"setup: {name} does not compile:\n{text}")
            sys.exit(2)
        units = sorted(e[:-4] for e in os.listdir(os.path.join(good, "lib")) if e.endswith(".zaz"))
        for linker, extra in LINKERS:
            code, text = run([zek, "-n", "-Fu" + rtl, "-Fulib", "-FUout", "-FEout"] + options +
                             extra + [name + ".pp"], good, timeout)
            module = os.path.join(good, "out", name + ".wasm")
            if code == 0 and os.path.exists(module) and \
                    subprocess.run(VALIDATE + [module], capture_output=True).returncode == 0:
                continue
            print(f"setup: {name} does not link with {linker}:\n{text}")
            sys.exit(2)
        shutil.rmtree(os.path.join(good, "out"))
        configs[name] = (good, options, rtl, name + ".pp", units)
    return configs


def make_trial(number, configs, rng, object_kinds=OBJECT_KINDS, unit_kinds=UNIT_KINDS):
    """(config name, which file, damage kind, description, damaged bytes,
    source kept)."""
    name = rng.choice(sorted(configs))
    good, _, rtl, _, units = configs[name]
    roll = rng.random()
    # Without kinds for unit files only objects are damaged, and the other
    # way round.
    if not unit_kinds:
        roll *= 0.72
    elif not object_kinds:
        roll = 0.72 + roll * 0.28
    if roll < 0.62:
        file = os.path.join("lib", rng.choice(units) + ".o")
        data = open(os.path.join(good, file), "rb").read()
        kind, text, damaged = damage_object(data, rng, object_kinds)
    elif roll < 0.72:
        file = os.path.join("rtl", rng.choice(RTL_OBJECTS))
        data = open(os.path.join(rtl, os.path.basename(file)), "rb").read()
        kind, text, damaged = damage_object(data, rng, object_kinds)
    elif roll < 0.94:
        file = os.path.join("lib", rng.choice(units) + ".zaz")
        data = open(os.path.join(good, file), "rb").read()
        kind, text, damaged = damage_unit(data, rng, unit_kinds)
    else:
        file = os.path.join("rtl", rng.choice(RTL_UNITS))
        data = open(os.path.join(rtl, os.path.basename(file)), "rb").read()
        kind, text, damaged = damage_unit(data, rng, unit_kinds)
    keep_source = file.endswith(".zaz") and file.startswith("lib") and rng.random() < 0.5
    return (number, name, file, kind, text, damaged, keep_source)


def run_trial(zek, work, configs, trial, timeout):
    number, name, file, kind, text, damaged, keep_source = trial
    good, options, rtl, main, units = configs[name]
    results = []
    for linker, extra in LINKERS:
        case = os.path.join(work, "cases", f"{number}-{linker}")
        shutil.rmtree(case, ignore_errors=True)
        shutil.copytree(good, case)
        os.makedirs(os.path.join(case, "out"))
        search = ["-Fu" + rtl]
        if file.startswith("rtl"):
            shutil.copytree(rtl, os.path.join(case, "rtl"))
            search = ["-Fu" + os.path.join(case, "rtl")]
        # The sources of the units stay only where a unit file's damage may
        # be mended by compiling its unit again.
        if not keep_source:
            for entry in os.listdir(os.path.join(case, "lib")):
                if entry.endswith(".pp"):
                    os.remove(os.path.join(case, "lib", entry))
        with open(os.path.join(case, file), "wb") as f:
            f.write(damaged)
        code, output = run([zek, "-n"] + search + ["-Fulib", "-FUout", "-FEout"] + options +
                           extra + [main], case, timeout)
        module = os.path.join(case, "out", main[:-3] + ".wasm")
        has_module = os.path.exists(module)
        if code is None or code not in (0, 1):
            outcome = "crash"
        elif INTERNAL_ERROR.search(output):
            outcome = "internal"
        elif UNNAMED_UNIT.search(output):
            outcome = "unnamed"
        elif code == 0 and not has_module:
            outcome = "nomodule"
        elif code == 0:
            valid = subprocess.run(VALIDATE + [module], capture_output=True, text=True)
            outcome = "linked" if valid.returncode == 0 else "invalid"
            if outcome == "invalid":
                output += "\nwasm-validate: " + valid.stderr.strip()
        elif has_module:
            outcome = "left"
        elif os.path.basename(file) in output:
            outcome = "refused"
        else:
            outcome = "elsewhere"
        detail = ""
        if outcome in FAULTS:
            detail = f"(exit code {code}) " + output.strip()[-600:]
        else:
            shutil.rmtree(case, ignore_errors=True)
        results.append((linker, outcome, detail))
    return trial, results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--zek", required=True)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--keep", help="a folder to work in, kept afterwards")
    parser.add_argument("--only", type=int, action="append",
                        help="runs only this trial (of those the seed makes); may be repeated")
    parser.add_argument("--kinds", help="only these kinds of damage, separated by commas")
    args = parser.parse_args()
    object_kinds, unit_kinds = OBJECT_KINDS, UNIT_KINDS
    if args.kinds:
        wanted = args.kinds.split(",")
        unknown = [k for k in wanted if k not in OBJECT_KINDS + UNIT_KINDS]
        if unknown:
            parser.error(f"unknown kinds of damage: {', '.join(unknown)}")
        object_kinds = [k for k in OBJECT_KINDS if k in wanted]
        unit_kinds = [k for k in UNIT_KINDS if k in wanted]
    zek = os.path.abspath(args.zek)
    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="damage-trial-")
    if args.keep:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    try:
        configs = setup(zek, work, args.timeout)
        if not configs:
            print("setup: no program to try")
            return 2
        rng = random.Random(args.seed)
        trials = [make_trial(n, configs, rng, object_kinds, unit_kinds)
                  for n in range(args.count)]
        if args.only:
            trials = [t for t in trials if t[0] in args.only]
        counts = {linker: {o: 0 for o in OUTCOMES} for linker, _ in LINKERS}
        by_kind = {}
        faults = []
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for trial, results in pool.map(
                    lambda t: run_trial(zek, work, configs, t, args.timeout), trials):
                number, name, file, kind, text, _, keep_source = trial
                where = "object" if file.endswith(".o") else "unit file"
                for linker, outcome, detail in results:
                    counts[linker][outcome] += 1
                    by_kind.setdefault((where, kind), {o: 0 for o in OUTCOMES})[outcome] += 1
                    if detail:
                        source = ", source kept" if keep_source else ""
                        faults.append(f"{outcome} with {linker}: trial {number}, {name}, {file} "
                                      f"({kind}: {text}{source}): {detail}")
        for fault in faults:
            print(fault)
        print(f"trials: {len(trials)} damaged files, seed {args.seed}")
        for linker, _ in LINKERS:
            line = ", ".join(f"{o} {counts[linker][o]}" for o in OUTCOMES)
            print(f"{linker}: {line}")
        for (where, kind), kind_counts in sorted(by_kind.items()):
            line = ", ".join(f"{o} {kind_counts[o]}" for o in OUTCOMES if kind_counts[o])
            print(f"  {where} {kind}: {line}")
        print(f"faults: {len(faults)}")
        return 1 if faults else 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
