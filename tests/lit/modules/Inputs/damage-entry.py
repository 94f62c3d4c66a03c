"""Damages one entry of a unit file in place, found by its number.

  damage-entry.py FILE renumber N M    entry N gets the number M
  damage-entry.py FILE kind-after N    the entry after entry N gets a kind
                                       no entry has
  damage-entry.py FILE cut-after N     the file ends in the middle of the
                                       entry after entry N
  damage-entry.py FILE resize N D      the size of entry N grows by D (which
                                       may be negative); its data stay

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


def main():
    name, action, number = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(name, "rb") as f:
        data = bytearray(f.read())
    at, size = find(data, number)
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
