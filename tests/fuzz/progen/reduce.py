#!/usr/bin/env python3
"""Cuts a finding of progen down to a small program that still shows it.

Delta debugging in three rounds, each step kept only when the finding stays
the same (same kind, configuration and, for internal errors and invalid
modules, the same number or message):
  1. whole test routines are dropped;
  2. in the routines of random statements, statements are dropped or
     replaced by the statements they hold, and expressions by one of their
     operands; the expected values are worked out again for every try;
  3. single lines and runs of lines of the text are dropped (lines marked
     {I} stay; for a wrong value only other checked lines go).

Usage: reduce.py FINDING_FOLDER [--build BUILD]   (writes reduced.pp there)
"""

import argparse
import hashlib
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import oracles  # noqa: E402
import progen  # noqa: E402


class Checker:
    def __init__(self, tools, finding, work, budget):
        self.tools, self.finding, self.work, self.budget = tools, finding, work, budget
        self.cache = {}
        self.runs = 0

    def __call__(self, text):
        if text is None:
            return False
        key = hashlib.sha1(text.encode()).hexdigest()
        if key in self.cache:
            return self.cache[key]
        if self.runs >= self.budget:
            return False
        self.runs += 1
        ok = oracles.reproduces(self.tools, text, self.finding, os.path.join(self.work, 'r'))
        self.cache[key] = ok
        return ok


def ddmin_list(items, test):
    """Removes chunks of `items` (halves down to single items) while
    test(remaining) holds; returns the remaining items."""
    n = 2
    while len(items) >= 1:
        chunk = max(1, len(items) // n)
        removed = False
        i = 0
        while i < len(items):
            cand = items[:i] + items[i + chunk:]
            if test(cand):
                items = cand
                removed = True
            else:
                i += chunk
        if chunk == 1 and not removed:
            break
        if not removed:
            n = min(len(items), n * 2)
    return items


def reduce_model(model, ok):
    # 1. Whole tests.
    def try_tests(tests):
        saved = model.tests
        model.tests = tests
        good = bool(tests) and ok(model.render())
        if not good:
            model.tests = saved
        return good
    model.tests = ddmin_list(list(model.tests), try_tests)

    # 2. Statements and expressions of the random-statement tests.
    for t in model.tests:
        if isinstance(t, progen.IntTest):
            reduce_stmts(model, t, 'body', t, ok)
            reduce_exprs(model, t.body, ok)
    return model


def stmt_lists(s):
    """(object, attribute) of every statement list a statement holds."""
    out = []
    for attr in ('then', 'els', 'body', 'fin', 'handler'):
        if isinstance(getattr(s, attr, None), list):
            out.append((s, attr))
    if isinstance(s, progen.Case):
        for i in range(len(s.arms)):
            out.append((s.arms[i], 1))
    return out


def reduce_stmts(model, test, attr, owner, ok):
    def get():
        return owner[attr] if isinstance(owner, (list, tuple)) else getattr(owner, attr)

    def put(v):
        if isinstance(owner, list):
            owner[attr] = v
        elif isinstance(owner, tuple):
            owner[1][:] = v
        else:
            setattr(owner, attr, v)

    def try_list(cand):
        saved = get()
        put(cand)
        good = ok(model.render())
        if not good:
            put(saved)
        return good
    put(ddmin_list(list(get()), try_list))
    # A compound statement replaced by what it holds.
    i = 0
    while i < len(get()):
        s = get()[i]
        replaced = False
        for holder, a in stmt_lists(s):
            inner = holder[a] if isinstance(holder, tuple) else getattr(holder, a)
            cur = list(get())
            if try_list(cur[:i] + list(inner) + cur[i + 1:]):
                replaced = True
                break
        if not replaced:
            i += 1
    for s in list(get()):
        for holder, a in stmt_lists(s):
            if isinstance(holder, tuple):
                reduce_stmts(model, test, 1, holder, ok)
            else:
                reduce_stmts(model, test, a, holder, ok)


BOOLEAN_KINDS = ('cmp', 'band', 'bor', 'bxor', 'bnot', 'side')


def subexprs(e):
    k = e[0]
    if k in ('bin', 'cmp'):
        return [e[2], e[3]]
    if k in ('neg', 'not', 'shl', 'shr', 'bnot'):
        return [e[1]]
    if k in ('band', 'bor', 'bxor'):
        return [e[1], e[2]]
    if k == 'side':
        return [e[2]]
    if k == 'call':
        return list(e[5])
    return []


def reduce_exprs(model, stmts, ok):
    for s in progen.walk(stmts):
        for attr in ('expr', 'cond'):
            if not hasattr(s, attr) or not isinstance(getattr(s, attr), tuple):
                continue
            changed = True
            while changed:
                changed = False
                e = getattr(s, attr)
                for sub in subexprs(e):
                    if (attr == 'cond' or e[0] in BOOLEAN_KINDS) and sub[0] not in BOOLEAN_KINDS:
                        continue
                    setattr(s, attr, sub)
                    if ok(model.render()):
                        changed = True
                        break
                    setattr(s, attr, e)
        if isinstance(s, progen.GotoBlock):
            pass


def reduce_lines(text, ok, value_kind):
    lines = text.split('\n')

    def removable(line):
        if '{I}' in line or line.startswith('{ progen'):
            return False
        if value_kind:
            return '{=' in line
        return line.strip() != ''

    idx = [i for i, l in enumerate(lines) if removable(l)]

    def test(keep_idx):
        keep = set(keep_idx)
        cand = [l for i, l in enumerate(lines) if i not in idx or i in keep]
        return ok('\n'.join(cand))
    kept = set(ddmin_list(idx, test))
    out = []
    for i, l in enumerate(lines):
        if (i not in idx or i in kept) and not (l.strip() == '' and out and out[-1].strip() == ''):
            out.append(l)
    return '\n'.join(out)


def reduce_finding(tools, seed, with_known, finding, work, budget, original=None):
    """The reduced text of a finding of program `seed` (or of `original`,
    when the generator now makes another program for that seed: then only
    lines are dropped)."""
    text, _, model = progen.generate(seed, with_known)
    ok = Checker(tools, finding, work, budget)
    if original is not None and original != text:
        text = original
        if not ok(text):
            return text
    else:
        if not ok(text):
            return text
        reduce_model(model, ok)
        text = model.render()
    return reduce_lines(text, ok, finding[0] == 'value')


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('folder', help='a finding folder written by the campaign runner')
    ap.add_argument('--build', default=None)
    ap.add_argument('--budget', type=int, default=300)
    args = ap.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    with open(os.path.join(args.folder, 'finding.json')) as f:
        info = json.load(f)
    tools = oracles.Tools(args.build or os.path.join(root, 'build'), root)
    work = oracles.scratch_dir()
    try:
        with open(os.path.join(args.folder, 'prog.pp')) as f:
            original = f.read()
        text = reduce_finding(tools, info['seed'], info.get('with_known', False),
                              (info['kind'], info['detail'], info['config']), work, args.budget, original)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(os.path.join(args.folder, 'reduced.pp'), 'w') as f:
        f.write(text)
    print('%s: %d lines' % (os.path.join(args.folder, 'reduced.pp'), text.count('\n')))


if __name__ == '__main__':
    main()
