"""Damages a WebAssembly object file written by zek, in place.

  damage-object.py FILE body          the first opcode of the first function
                                      body becomes 0xFF
  damage-object.py FILE feature       the first byte of the first feature
                                      name of "target_features" becomes 0xFF
  damage-object.py FILE i32           the first R_WASM_MEMORY_ADDR_LEB of the
                                      code becomes R_WASM_MEMORY_ADDR_I32
  damage-object.py FILE memarg        the first R_WASM_MEMORY_ADDR_LEB of the
                                      code moves one byte back, onto the
                                      alignment of its load or store
  damage-object.py FILE tls NAME      the data symbol NAME gets the
                                      thread-local flag (0x100)
  damage-object.py FILE rename A B    the symbol A is named B
  damage-object.py FILE flags A F     the flags of the symbol A become F
  damage-object.py FILE tls-debug     a symbol of kind SYMTAB_ZEK_CUSTOM with
                                      the thread-local flag is appended to the
                                      symbol table, in the section .debug_info
  damage-object.py FILE drop NAME     the custom section NAME is left out

Sections and entries are written again with their new sizes.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "..", "scripts"))
from wasm_bytes import join_sections, put_uleb, sections, uleb  # noqa: E402


def name_field(text):
    return put_uleb(len(text)) + text


def content_start(payload):
    length, start = uleb(payload, 0)
    return start + length


def find(parts, name):
    return next(p for p in parts if p[1] == name)


def code_relocations(parts):
    """(payload, [(entry start, type, offset)]) of reloc.CODE."""
    payload = find(parts, "reloc.CODE")[2]
    _, at = uleb(payload, content_start(payload))
    count, at = uleb(payload, at)
    entries = []
    for _ in range(count):
        start, rtype = at, payload[at]
        offset, at = uleb(payload, at + 1)
        _, at = uleb(payload, at)
        if rtype in (3, 4, 5, 8, 9):
            while payload[at] & 0x80:
                at += 1
            at += 1
        entries.append((start, rtype, offset))
    return payload, entries


def symbol_table(payload):
    """(body start of the symbol subsection, its end, [(entry start, kind,
    flags end, entry end, name)]) in the linking payload."""
    _, at = uleb(payload, content_start(payload))  # version
    while at < len(payload):
        kind = payload[at]
        size, body = uleb(payload, at + 1)
        if kind == 8:
            count, pos = uleb(payload, body)
            entries = []
            for _ in range(count):
                start, sym_kind = pos, payload[pos]
                flags, pos = uleb(payload, pos + 1)
                flags_end, name = pos, None
                name_at = None
                if sym_kind in (0, 2, 4, 5):
                    _, pos = uleb(payload, pos)
                    if not flags & 0x10 or flags & 0x40:
                        name_at = pos
                        length, pos = uleb(payload, pos)
                        name, pos = payload[pos:pos + length], pos + length
                elif sym_kind == 3:
                    _, pos = uleb(payload, pos)
                else:
                    name_at = pos
                    length, pos = uleb(payload, pos)
                    name, pos = payload[pos:pos + length], pos + length
                    if not flags & 0x10:
                        for _ in range(3):
                            _, pos = uleb(payload, pos)
                entries.append((start, sym_kind, flags, flags_end, pos, name, name_at))
            return at, body + size, count, entries
        at = body + size
    sys.exit("no symbol table")


def with_symbols(payload, at, end, count, body):
    return payload[:at] + bytes([8]) + put_uleb(len(put_uleb(count) + body)) + \
        put_uleb(count) + body + payload[end:]


def main():
    path, kind = sys.argv[1], sys.argv[2]
    data = bytearray(open(path, "rb").read())
    parts = sections(data)
    if kind == "body":
        code = next(p for p in parts if p[0] == 10)
        payload = bytearray(code[2])
        _, at = uleb(payload, 0)  # body count
        _, at = uleb(payload, at)  # first body's size
        groups, at = uleb(payload, at)
        for _ in range(groups):
            _, at = uleb(payload, at)
            at += 1
        payload[at] = 0xFF
        code[2] = bytes(payload)
    elif kind == "feature":
        part = find(parts, "target_features")
        payload = bytearray(part[2])
        _, at = uleb(payload, content_start(payload))  # feature count
        _, at = uleb(payload, at + 1)  # after the prefix, the name's length
        payload[at] = 0xFF
        part[2] = bytes(payload)
    elif kind in ("i32", "memarg"):
        part = find(parts, "reloc.CODE")
        payload, entries = code_relocations(parts)
        start, rtype, offset = next(e for e in entries if e[1] == 3)
        payload = bytearray(payload)
        if kind == "i32":
            payload[start] = 5
        else:
            _, after = uleb(payload, start + 1)
            payload[start + 1:after] = put_uleb(offset - 1)
        part[2] = bytes(payload)
    elif kind in ("tls", "tls-debug", "rename", "flags"):
        part = find(parts, "linking")
        payload = part[2]
        at, end, count, entries = symbol_table(payload)
        first = entries[0][0] if entries else end
        body = payload[first:end]
        if kind == "tls":
            wanted = sys.argv[3].encode()
            start, _, flags, flags_end, entry_end, _, _ = next(
                e for e in entries if e[1] == 1 and e[5] == wanted)
            entry = bytes([1]) + put_uleb(flags | 0x100) + payload[flags_end:entry_end]
            body = payload[first:start] + entry + payload[entry_end:end]
        elif kind == "flags":
            wanted = sys.argv[3].encode()
            start, sym_kind, _, flags_end, entry_end, _, _ = next(
                e for e in entries if e[5] == wanted)
            entry = bytes([sym_kind]) + put_uleb(int(sys.argv[4], 0)) + payload[flags_end:entry_end]
            body = payload[first:start] + entry + payload[entry_end:end]
        elif kind == "rename":
            wanted = sys.argv[3].encode()
            start, _, _, _, entry_end, name, name_at = next(e for e in entries if e[5] == wanted)
            name_end = name_at + len(put_uleb(len(name))) + len(name)
            entry = payload[start:name_at] + name_field(sys.argv[4].encode()) + \
                payload[name_end:entry_end]
            body = payload[first:start] + entry + payload[entry_end:end]
        else:
            index = next(i for i, p in enumerate(parts) if p[1] == ".debug_info")
            body += bytes([6]) + put_uleb(0x100) + name_field(b"tlsdebug") + \
                put_uleb(index) + put_uleb(0) + put_uleb(0)
            count += 1
        part[2] = with_symbols(payload, at, end, count, body)
    elif kind == "drop":
        parts.remove(find(parts, sys.argv[3]))
    else:
        sys.exit(f"unknown damage {kind}")
    open(path, "wb").write(join_sections(data, parts))


if __name__ == "__main__":
    main()
