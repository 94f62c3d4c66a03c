"""Writes a program that compares, for every single-byte code page the
compiler has a built-in map of, the conversions the compiler makes of
constants with those the runtime library makes of the same text:

- cpNNN.pp, a unit in the code page (its {$codepage}), holds the bytes 32 to
  255 (the quote doubled) as a UnicodeString constant, decoded by the
  compiler; the program builds the same bytes at run time in a string of
  that code page and converts it;
- the program itself, in UTF-8, holds one text of many characters (those of
  the upper halves of all these code pages, ASCII, and some that none of
  them has) both as a constant of the code page, encoded by the compiler,
  and as a UnicodeString, which it encodes at run time.

    codepage_agreement.py FOLDER
"""

import os
import sys

# The code pages with a built-in map in the compiler, and the codec that
# gives some of their characters here.
CODE_PAGES = [
    (437, "cp437"), (646, "ascii"), (850, "cp850"), (852, "cp852"), (856, "cp856"),
    (866, "cp866"), (874, "cp874"), (1250, "cp1250"), (1251, "cp1251"), (1252, "cp1252"),
    (1253, "cp1253"), (1254, "cp1254"), (1255, "cp1255"), (1256, "cp1256"),
    (1257, "cp1257"), (1258, "cp1258"), (20127, "ascii"), (28591, "latin1"),
    (28592, "iso8859_2"), (28595, "iso8859_5"),
]


def pascal_literal(text):
    """A Pascal string literal of text, in lines the scanner accepts."""
    parts = []
    for start in range(0, len(text), 60):
        parts.append("'" + text[start:start + 60].replace("'", "''") + "'")
    return " +\n    ".join(parts) if parts else "''"


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    characters = set(chr(c) for c in range(32, 127))
    for _, codec in CODE_PAGES:
        characters.update(bytes(range(128, 256)).decode(codec, errors="ignore"))
    # Characters none of them has, and a pair of surrogates.
    characters.update("\u4e2d\u2603\uffff\U0001F600")
    text = "".join(sorted(characters))

    upper = bytes(b for b in range(32, 256))
    for number, _ in CODE_PAGES:
        with open(os.path.join(folder, "cp%d.pp" % number), "wb") as unit:
            unit.write(b"{$codepage cp%d}\nunit cp%d;\ninterface\nconst\n  upper%d: UnicodeString = '"
                       % (number, number, number))
            unit.write(upper.replace(b"'", b"''"))
            unit.write(b"';\nimplementation\nend.\n")

    lines = ["{$mode objzek}{$h+}{$codepage utf8}", "program agree;", "uses"]
    lines.append("  " + ", ".join("cp%d" % number for number, _ in CODE_PAGES) + ";")
    lines.append("type")
    for number, _ in CODE_PAGES:
        lines.append("  TCp%d = type AnsiString(%d);" % (number, number))
    lines.append("const")
    lines.append("  text: UnicodeString = %s;" % pascal_literal(text))
    for number, _ in CODE_PAGES:
        lines.append("  encoded%d: TCp%d = %s;" % (number, number, pascal_literal(text)))
    lines += [
        "",
        "{ The bytes 32 to 255 in a string of code page cp, made at run time. }",
        "function upper_bytes(cp: Word): RawByteString;",
        "var",
        "  i: LongInt;",
        "begin",
        "  SetLength(upper_bytes, 224);",
        "  for i := 1 to 224 do",
        "    upper_bytes[i] := Chr(31 + i);",
        "  SetCodePage(upper_bytes, cp, False);",
        "end;",
        "",
        "procedure check_decoded(cp: Word; const constant: UnicodeString);",
        "var",
        "  run: UnicodeString;",
        "  i, bad: LongInt;",
        "begin",
        "  run := UnicodeString(upper_bytes(cp));",
        "  bad := 0;",
        "  if Length(run) <> Length(constant) then",
        "    bad := -1",
        "  else",
        "    for i := 1 to Length(run) do",
        "      if run[i] <> constant[i] then",
        "      begin",
        "        if bad = 0 then",
        "          writeln('  byte ', 31 + i, ': run time ', Ord(run[i]), ', compiler ', Ord(constant[i]));",
        "        bad := bad + 1;",
        "      end;",
        "  write('cp ', cp, ' decoded ', bad);",
        "end;",
        "",
        "procedure check_encoded(const run, constant: RawByteString);",
        "var",
        "  i, bad: LongInt;",
        "begin",
        "  bad := 0;",
        "  if Length(run) <> Length(constant) then",
        "    bad := -1",
        "  else",
        "    for i := 1 to Length(run) do",
        "      if run[i] <> constant[i] then",
        "        bad := bad + 1;",
        "  writeln(' encoded ', bad, ' of ', Length(constant), ' page ', StringCodePage(run));",
        "end;",
        "",
        "var",
    ]
    for number, _ in CODE_PAGES:
        lines.append("  run%d: TCp%d;" % (number, number))
    lines.append("begin")
    for number, _ in CODE_PAGES:
        lines.append("  check_decoded(%d, upper%d);" % (number, number))
        lines.append("  run%d := TCp%d(text);" % (number, number))
        lines.append("  check_encoded(run%d, encoded%d);" % (number, number))
    lines.append("end.")
    with open(os.path.join(folder, "agree.pp"), "w", encoding="utf-8") as program:
        program.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
