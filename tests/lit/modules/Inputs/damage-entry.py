"""Damages one entry of a unit file in place, found by its number.

  damage-entry.py FILE renumber N M    entry N gets the number M
  damage-entry.py FILE kind-after N    the entry after entry N gets a kind
                                       no entry has
  damage-entry.py FILE cut-after N     the file ends in the middle of the
                                       entry after entry N
  damage-entry.py FILE resize N D      the size of entry N grows by D (which
                                       may be negative); its data stay
  damage-entry.py FILE nil-type NAME   the type name NAME (a type symbol
                                       without a pretty name) refers to the
                                       first reference path of the file that
                                       leads to nothing
  damage-entry.py FILE param-options NAME MASK
                                       the options of the parameter NAME
                                       (a set of 32 bits) xor MASK
  damage-entry.py FILE param-zero NAME N
                                       the last N bytes of the parameter
                                       NAME's entry become zeros
  damage-entry.py FILE visibility NAME V
                                       the symbol NAME gets visibility V

Entries follow the 40-byte header, each a 6-byte header (size in 4 bytes,
little-endian; kind; number) and its data.
"""

import sys

HEADER = 40


def entries(data):
    at = HEADER
    while at + 6 <= len(data):
        size = int.from_bytes(data[at:at + 4], "little")
        yield at, data[at + 5], size
        at += 6 + size


def find(data, number):
    for at, found, size in entries(data):
        if found == number:
            return at, size
    sys.exit(f"no entry {number}")


def nil_path_offset(data):
    """The offset of the first path [1, 0] (one item, nil) in the reference
    data (entry 17), whose paths follow each other: a count, then items."""
    at, size = find(data, 17)
    paths = data[at + 6:at + 6 + size]
    pos = 0
    while pos < len(paths):
        count = paths[pos]
        if count == 1 and paths[pos + 1] == 0:
            return pos
        pos += 1 + count
    sys.exit("no nil path")


def find_symbol(data, wanted, numbers):
    """The offset and size of the data of the symbol entry named `wanted`
    among the entries of those numbers; its data begin with the name."""
    for at, found, size in entries(data):
        body = data[at + 6:at + 6 + size]
        length = int.from_bytes(body[:4], "little")
        if found in numbers and body[4:4 + length] == wanted.encode():
            return at + 6, size
    sys.exit(f"no symbol {wanted}")


def visibility_offset(data, start):
    """The offset of a symbol's visibility byte: after the name, the id
    and the position (a flag byte, then three fields of 1 to 4 bytes)."""
    at = start + 4 + int.from_bytes(data[start:start + 4], "little") + 4
    flags = data[at]
    return at + 1 + sum((flags >> shift & 3) + 1 for shift in (0, 2, 4))


def main():
    name, action, number = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(name, "rb") as f:
        data = bytearray(f.read())
    if action in ("param-options", "param-zero", "visibility"):
        # A parameter entry ends with its options (4 bytes), the reference
        # of its default (4), its number (2) and three bytes of state.
        start, size = find_symbol(data, number, range(20, 36) if action == "visibility" else [34])
        if action == "param-options":
            at = start + size - 13
            options = int.from_bytes(data[at:at + 4], "little") ^ int(sys.argv[4], 0)
            data[at:at + 4] = options.to_bytes(4, "little")
        elif action == "param-zero":
            count = int(sys.argv[4])
            data[start + size - count:start + size] = bytes(count)
        else:
            data[visibility_offset(data, start)] = int(sys.argv[4])
        with open(name, "wb") as f:
            f.write(data)
        return
    if action == "nil-type":
        wanted = sys.argv[3].encode()
        for at, found, size in entries(data):
            body = data[at + 6:at + 6 + size]
            length = int.from_bytes(body[:4], "little")
            if found == 20 and body[4:4 + length] == wanted:
                # The reference, then the empty pretty name.
                assert body[-4:] == bytes(4)
                data[at + 6 + size - 8:at + 6 + size - 4] = nil_path_offset(data).to_bytes(4, "little")
                break
        else:
            sys.exit(f"no type symbol {sys.argv[3]}")
        with open(name, "wb") as f:
            f.write(data)
        return
    at, size = find(data, int(number))
    if action == "renumber":
        data[at + 5] = int(sys.argv[4])
    elif action == "resize":
        data[at:at + 4] = (size + int(sys.argv[4])).to_bytes(4, "little")
    else:
        after = at + 6 + size
        if action == "kind-after":
            data[after + 4] = 0x7F
        elif action == "cut-after":
            next_size = int.from_bytes(data[after:after + 4], "little")
            data = data[:after + 6 + next_size // 2]
        else:
            sys.exit(f"unknown action {action}")
    with open(name, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
