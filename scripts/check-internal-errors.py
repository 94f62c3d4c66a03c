#!/usr/bin/env python3
"""Checks that every internal error of the compiler names its number once.

Every call of report_internal_error (and of its _with_text, _in_destructor
and _in_cleanup forms, and of the base's internal_error_proc) must pass its number through a named constant
(`inline constexpr int32_t ie_... = ...;`), never as a bare number, so that a
reported number leads to one name and from there to its places.  The same
holds for the wrappers: a function or lambda that hands one of its integer
parameters on as the number of an internal error (directly or through
another wrapper) is found by itself, and its calls are checked at that
argument.  A local variable handed on as the number must not be set to a
bare number either (0, for "no error yet", excepted).

No number may be defined by two constants, unless each of the definitions
carries a comment, on its line or in the comment lines right above it, that
says which other place raises "the same number on purpose".

Prints one line per finding, naming the file and the line, and exits with 1
when there is any.  The tests/, scripts/ and rtl/ folders and build folders
are not checked.

    scripts/check-internal-errors.py [--root DIR]
"""

import argparse
import os
import re
import sys

from source_tree import source_files

MARKER = "the same number on purpose"

REPORTERS = ("report_internal_error", "report_internal_error_with_text",
             "report_internal_error_in_destructor", "report_internal_error_in_cleanup",
             "internal_error_proc")
DEFINITION = re.compile(r"\bconstexpr\s+int32_t\s+(ie_\w+)\s*=\s*([0-9][0-9']*)\s*;")
NUMBER = re.compile(r"(?<![\w.'])(?:0[xX][0-9a-fA-F']+|[0-9][0-9']*)(?:[uU]?[lL]{0,2}|[lL]{1,2}[uU]?)(?![\w.'])")
# A function or lambda definition: its name (or the lambda's capture), its
# parameters (without nested parentheses) and the brace of its body.
FUNCTION = re.compile(
    r"(?:\b(?P<name>[A-Za-z_]\w*)|(?P<lambda>\[[^\[\]]*\]))\s*\((?P<params>[^()]*)\)\s*"
    r"(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->\s*[\w:<>*&\s]+?)?\s*\{")
LAMBDA_NAME = re.compile(r"\b([A-Za-z_]\w*)\s*=\s*$")
PARAMETER = re.compile(r"\bint(?:32|64)_t\s+([A-Za-z_]\w*)\s*(?:=[^,]*)?$")
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype",
            "alignof", "static_assert", "noexcept"}


# Comments, raw strings, strings and character literals (a quote right
# after a digit or letter is a digit separator or a prefix, not a literal).
LITERAL = re.compile(r"//[^\n]*|/\*.*?(?:\*/|\Z)|\bR\"([^(\s\"]*)\(.*?\)\1\""
                     r"|\"(?:\\.|[^\"\\\n])*\"?|(?<![0-9A-Za-z_])'(?:\\.|[^'\\\n])*'?", re.S)


def blank_out(text):
    """The text with comments, strings and character literals as spaces,
    keeping every newline, so that offsets still give the same lines."""
    def spaces(m):
        found = m.group(0)
        if "\n" in found:
            return re.sub(r"[^\n]", " ", found)
        return " " * len(found)
    return LITERAL.sub(spaces, text)


def arguments(text, open_paren):
    """The arguments of the call whose "(" is at open_paren, as (start, end)
    pairs, split at the commas outside brackets; None when unclosed."""
    depth = 0
    start = open_paren + 1
    spans = []
    for i in range(open_paren, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                spans.append((start, i))
                return spans
        elif c == "," and depth == 1:
            spans.append((start, i))
            start = i + 1
    return None


def matching_braces(text):
    """Maps the offset of every "{" to that of its "}" (the end of the text
    when it has none)."""
    match = {}
    stack = []
    for m in re.finditer(r"[{}]", text):
        if m.group(0) == "{":
            stack.append(m.start())
        elif stack:
            match[stack.pop()] = m.start()
    for start in stack:
        match[start] = len(text)
    return match


def calls_of(names):
    """A pattern for the calls of the named functions."""
    return re.compile(r"\b(%s)\s*\(" % "|".join(sorted(map(re.escape, names))))


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def numbers_handed_on(body, calls, wrappers):
    """Yields (reporter, argument text, offset of the call) for each argument
    of a call in body that a reporter or wrapper takes as an internal error's
    number."""
    for call in calls.finditer(body):
        indexes = wrappers.get(call.group(1))
        if not indexes:
            continue
        spans = arguments(body, call.end() - 1)
        if spans is None:
            continue
        for index in sorted(indexes):
            if index < len(spans):
                yield (call.group(1), body[spans[index][0]:spans[index][1]].strip(),
                       call.start())


def find_wrappers(sources):
    """Maps the name of every function that passes one of its parameters on
    as an internal error's number to the indexes of those parameters."""
    wrappers = {name: {0} for name in REPORTERS}
    definitions = []
    for text in sources.values():
        braces = matching_braces(text)
        for m in FUNCTION.finditer(text):
            name = m.group("name")
            if name is None:
                before = text[max(0, m.start() - 200):m.start()]
                named = LAMBDA_NAME.search(before.replace("const ", " ").replace("auto ", " "))
                if named is None:
                    continue
                name = named.group(1)
            elif name in KEYWORDS:
                continue
            parameters = {}
            for index, parameter in enumerate(m.group("params").split(",")):
                p = PARAMETER.search(parameter.strip())
                if p:
                    parameters[p.group(1)] = index
            brace = m.end() - 1
            definitions.append((name, parameters, text, brace, braces[brace]))
    changed = True
    while changed:
        changed = False
        calls = calls_of(wrappers)
        for name, parameters, text, start, end in definitions:
            if not parameters:
                continue
            for _, argument, _ in numbers_handed_on(text[start:end], calls, wrappers):
                if argument in parameters:
                    known = wrappers.setdefault(name, set())
                    if parameters[argument] not in known:
                        known.add(parameters[argument])
                        changed = True
    return wrappers, definitions


def local_number_faults(wrappers, definitions, relative_of):
    """Local variables handed on as an internal error's number and set to a
    bare number in the same function."""
    faults = []
    calls = calls_of(wrappers)
    for name, parameters, text, start, end in definitions:
        body = text[start:end]
        handed_on = set()
        for reporter, argument, _ in numbers_handed_on(body, calls, wrappers):
            if re.fullmatch(r"[A-Za-z_]\w*", argument) and argument not in parameters \
                    and not argument.startswith("ie_"):
                handed_on.add((argument, reporter))
        for variable, reporter in sorted(handed_on):
            for m in re.finditer(r"\b%s\s*=(?!=)\s*([^;]*);" % re.escape(variable), body):
                value = " ".join(m.group(1).split())
                if value != "0" and NUMBER.search(value):
                    faults.append((relative_of[id(text)], line_of(text, start + m.start()),
                                   f"{variable} is set to a bare number for {reporter}: {value}"))
    return faults


def check(root):
    sources = {}
    originals = {}
    for _, file in source_files(root):
        relative = os.path.relpath(file, root).replace(os.sep, "/")
        with open(file, encoding="utf-8", errors="replace") as f:
            originals[relative] = f.read()
        sources[relative] = blank_out(originals[relative])
    wrappers, definitions = find_wrappers(sources)
    relative_of = {id(text): relative for relative, text in sources.items()}
    faults = local_number_faults(wrappers, definitions, relative_of)
    defined = {}
    calls = calls_of(wrappers)
    for relative, text in sources.items():
        for reporter, argument, offset in numbers_handed_on(text, calls, wrappers):
            if NUMBER.search(argument):
                faults.append((relative, line_of(text, offset),
                               f"{reporter} is passed a bare number: "
                               f"{' '.join(argument.split())}"))
        lines = originals[relative].splitlines()
        for m in DEFINITION.finditer(text):
            number = int(m.group(2).replace("'", ""))
            line = line_of(text, m.start())
            defined.setdefault(number, []).append((relative, line, m.group(1),
                                                   marked(lines, line)))
    for number, places in defined.items():
        if len(places) < 2:
            continue
        for relative, line, name, is_marked in places:
            if is_marked:
                continue
            others = ", ".join(f"{o} in {r}:{l}" for r, l, o, _ in places
                               if (r, l) != (relative, line))
            faults.append((relative, line, f"{name} = {number} is defined again as {others}"))
    faults.sort()
    return [f"{relative}:{line}: {what}" for relative, line, what in faults]


def marked(lines, line):
    """The definition on the line (counted from 1) carries the marker, on its
    own line or in the comment lines right above it."""
    if MARKER in lines[line - 1]:
        return True
    index = line - 2
    while index >= 0 and lines[index].strip().startswith("//"):
        if MARKER in lines[index]:
            return True
        index -= 1
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."),
                        help="the repository to check (default: this one)")
    args = parser.parse_args()
    faults = check(os.path.abspath(args.root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-internal-errors: {len(faults)} finding(s)")
        return 1
    print("check-internal-errors: every internal error goes through a named constant")
    return 0


if __name__ == "__main__":
    sys.exit(main())
