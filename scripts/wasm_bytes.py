"""Byte helpers of the damage scripts: LEB128 values, the sections of a
WebAssembly object file, and one byte of a file damaged at random.

Imported by damage-trial.py, damage-units.py and the damage helpers of the
command-line tests.
"""


def uleb(data, at):
    """(unsigned LEB128 value at `at`, offset after it)."""
    value, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            return value, at


def sleb(data, at):
    """(signed LEB128 value at `at`, offset after it)."""
    value, end = uleb(data, at)
    if data[end - 1] & 0x40:
        value -= 1 << (7 * (end - at))
    return value, end


def put_uleb(value, length=0):
    """The unsigned LEB128 of the value, padded with continuation bytes to
    `length` bytes when it is shorter."""
    out = bytearray()
    while True:
        b = value & 0x7F
        value >>= 7
        more = value or len(out) + 1 < length
        out.append(b | 0x80 if more else b)
        if not more:
            return bytes(out)


def sections(data):
    """[section id, name or None, payload bytes] of each section of an
    object file, in order; a custom section's name is text."""
    result, at = [], 8
    while at < len(data):
        size, body = uleb(data, at + 1)
        payload = bytes(data[body:body + size])
        name = None
        if data[at] == 0:
            length, start = uleb(payload, 0)
            name = payload[start:start + length].decode("latin-1")
        result.append([data[at], name, payload])
        at = body + size
    return result


def join_sections(data, parts):
    """The object file of `data`'s header and `parts`, with new sizes."""
    out = bytearray(data[:8])
    for section_id, _, payload in parts:
        out += bytes([section_id]) + put_uleb(len(payload)) + payload
    return bytes(out)


def custom_body(payload):
    """(name prefix bytes, content) of a custom section's payload."""
    length, start = uleb(payload, 0)
    return payload[:start + length], payload[start + length:]


def damage_bytes(data, rng, kind):
    """(description, damaged bytes): "cut" cuts the file short, "bit" flips
    one bit, "byte" sets one byte to another value, "insert" puts one byte
    more before a byte, "delete" leaves one byte out."""
    at = rng.randrange(0, len(data))
    if kind == "cut":
        return f"cut at {at} of {len(data)}", data[:at]
    if kind == "insert":
        value = rng.randrange(256)
        return f"byte {value} inserted at {at}", data[:at] + bytes([value]) + data[at:]
    if kind == "delete":
        return f"byte {at} ({data[at]}) deleted", data[:at] + data[at + 1:]
    copy = bytearray(data)
    if kind == "bit":
        bit = rng.randrange(8)
        copy[at] ^= 1 << bit
        return f"bit {bit} of byte {at} flipped", bytes(copy)
    value = rng.randrange(255)
    if value >= copy[at]:
        value += 1
    copy[at] = value
    return f"byte {at} set to {value}", bytes(copy)
