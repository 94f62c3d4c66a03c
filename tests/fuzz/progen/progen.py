#!/usr/bin/env python3
"""Generator of random valid programs that check themselves.

Each program is made from a seed and is always the same for the same seed
and options.  It terminates, never reads an undefined value and prints, per
test routine, a line "T<k> <checksum>" (and "R<k> ..." lines for results of
real arithmetic, which the oracles leave out where the optimiser may change
rounding).  Integer work is also run here by a small interpreter, so that a
line of the form

    writeln('V3 ', x);  {=1234}

carries the value the program must print; the runner checks every such
line.  Lines marked {I} are initialisations the reducer keeps.

The first line of a program names its seed and whether it stays in range
("safe=1": no integer operation wraps and no range is left, so that it runs
the same with -Cr -Co as without).

Usage: progen.py SEED [--out FILE] [--counts FILE] [--with-known]
"""

import argparse
import json
import random
import sys
from collections import Counter

# ---------------------------------------------------------------------------
# Integer types and the arithmetic of the compiler's type rules

INT_TYPES = {
    'ShortInt': (8, True), 'Byte': (8, False),
    'SmallInt': (16, True), 'Word': (16, False),
    'LongInt': (32, True), 'LongWord': (32, False),
    'Int64': (64, True), 'QWord': (64, False),
}
TYPE_NAMES = list(INT_TYPES)


def bits(t):
    return INT_TYPES[t][0]


def signed(t):
    return INT_TYPES[t][1]


def lo(t):
    return -(1 << (bits(t) - 1)) if signed(t) else 0


def hi(t):
    return (1 << (bits(t) - 1)) - 1 if signed(t) else (1 << bits(t)) - 1


def wrap(t, v):
    m = 1 << bits(t)
    v &= m - 1
    if signed(t) and v >= m >> 1:
        v -= m
    return v


def fits(t, v):
    return lo(t) <= v <= hi(t)


class Invalid(Exception):
    """The expression would trap or leave its range where it must not."""


def union_type(a, b):
    """The smallest predefined type holding both ranges."""
    l, h = min(lo(a), lo(b)), max(hi(a), hi(b))
    for t in ('ShortInt', 'Byte', 'SmallInt', 'Word', 'LongInt', 'LongWord', 'Int64', 'QWord'):
        if lo(t) <= l and h <= hi(t):
            return t
    return 'Int64'


def general_type(op, a, b):
    """Common type of + - * and of or/xor outside the same-signedness rule."""
    if a == 'Int64' or b == 'Int64':
        return 'Int64'
    if a == 'QWord' or b == 'QWord':
        return 'QWord'
    if a == 'LongWord' or b == 'LongWord':
        if signed(a) or signed(b) or op == '-':
            return 'Int64'
        return 'LongWord'
    if not signed(a) and not signed(b) and op != '-':
        return 'LongWord'
    return 'LongInt'


def logic_type(op, a, b):
    """Common type of and/or/xor and of comparisons."""
    both64 = bits(a) == 64 or bits(b) == 64
    if op == 'and' or (not both64 and signed(a) == signed(b)):
        if bits(b) >= 32 and bits(b) >= bits(a) and not signed(b) and signed(a):
            return b
        if bits(a) >= 32 and bits(a) >= bits(b) and not signed(a) and signed(b):
            return a
        return union_type(a, b)
    return general_type(op, a, b)


def div_type(a, b):
    """(operand type, result type) of div and mod."""
    if not signed(b) and not signed(a) and bits(b) >= bits(a):
        t = 'LongWord' if bits(b) < 32 else b
        return t
    if not signed(a) and not signed(b) and bits(a) >= bits(b):
        t = 'LongWord' if bits(a) < 32 else a
        return t
    if bits(a) == 64 or bits(b) == 64:
        return 'Int64' if signed(a) or signed(b) else 'QWord'
    if (a == 'LongWord' and signed(b)) or (b == 'LongWord' and signed(a)):
        return 'Int64'
    return 'LongInt'


def shift_type(a):
    if bits(a) == 64 or a == 'LongWord':
        return a
    return 'LongInt' if signed(a) else 'LongWord'


class Val:
    __slots__ = ('t', 'v', 'exact')

    def __init__(self, t, v, exact=True):
        self.t, self.v, self.exact = t, v, exact


def conv(val, t, ctx):
    v = wrap(t, val.v)
    if v != val.v:
        if ctx.strict:
            raise Invalid('conversion leaves range')
        return Val(t, v, False)
    return Val(t, v, val.exact)


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def tmod(a, b):
    return a - b * tdiv(a, b)


# Expression nodes: tuples
#   ('var', name, type)   ('lit', value)
#   ('bin', op, l, r)     ('neg', e)  ('not', e)
#   ('shl'|'shr', e, count)   ('rot', func, type, var, count)
#   ('sar', func, type, var, count)   ('cmp', op, l, r)

CMP_OPS = ['<', '<=', '>', '>=', '=', '<>']


class Ctx:
    def __init__(self, env, strict, st=None):
        self.env, self.strict, self.st = env, strict, st


def evaluate(e, ctx):
    k = e[0]
    if k == 'var':
        t, v = ctx.env[e[1]]
        return Val(t, v)
    if k == 'lit':
        v = e[1]
        t = 'Byte' if 0 <= v <= 255 else 'ShortInt' if -128 <= v < 0 else \
            'LongInt' if fits('LongInt', v) else 'Int64'
        return Val(t, v)
    if k == 'bin':
        op = e[1]
        a, b = evaluate(e[2], ctx), evaluate(e[3], ctx)
        if op in ('div', 'mod'):
            t = div_type(a.t, b.t)
            a, b = conv(a, t, ctx), conv(b, t, ctx)
            if b.v == 0:
                raise Invalid('division by zero')
            if op == 'div':
                if signed(t) and a.v == lo(t) and b.v == -1:
                    raise Invalid('division overflow')
                r = tdiv(a.v, b.v)
            else:
                r = tmod(a.v, b.v)
            return Val(t, r, a.exact and b.exact)
        if op in ('and', 'or', 'xor'):
            t = logic_type(op, a.t, b.t)
            a, b = conv(a, t, ctx), conv(b, t, ctx)
            r = {'and': a.v & b.v, 'or': a.v | b.v, 'xor': a.v ^ b.v}[op]
            return Val(t, wrap(t, r), a.exact and b.exact)
        t = general_type(op, a.t, b.t)
        a, b = conv(a, t, ctx), conv(b, t, ctx)
        r = {'+': a.v + b.v, '-': a.v - b.v, '*': a.v * b.v}[op]
        return conv(Val(t, r, a.exact and b.exact), t, ctx)
    if k == 'cmp':
        a, b = evaluate(e[2], ctx), evaluate(e[3], ctx)
        t = logic_type(e[1], a.t, b.t)
        a, b = conv(a, t, ctx), conv(b, t, ctx)
        r = {'<': a.v < b.v, '<=': a.v <= b.v, '>': a.v > b.v, '>=': a.v >= b.v,
             '=': a.v == b.v, '<>': a.v != b.v}[e[1]]
        return Val('Boolean', int(r))
    if k == 'call':
        _, name, params, rt, body, args = e
        inner = {}
        for (pn, pt), a in zip(params, args):
            inner[pn] = (pt, conv(evaluate(a, ctx), pt, ctx).v)
        return conv(evaluate(body, Ctx(inner, ctx.strict)), rt, ctx)
    if k == 'band':
        a = evaluate(e[1], ctx)
        return a if not a.v else evaluate(e[2], ctx)
    if k == 'bor':
        a = evaluate(e[1], ctx)
        return a if a.v else evaluate(e[2], ctx)
    if k == 'bxor':
        a, b = evaluate(e[1], ctx), evaluate(e[2], ctx)
        return Val('Boolean', a.v ^ b.v)
    if k == 'bnot':
        return Val('Boolean', 1 - evaluate(e[1], ctx).v)
    if k == 'side':
        a = evaluate(e[2], ctx)
        if ctx.st is not None:
            ctx.st.cs = mix(ctx.st.cs, e[1])
        return a
    if k == 'neg':
        a = evaluate(e[1], ctx)
        t = 'Int64' if bits(a.t) == 64 else 'LongInt'
        a = conv(a, t, ctx)
        return conv(Val(t, -a.v, a.exact), t, ctx)
    if k == 'not':
        a = evaluate(e[1], ctx)
        return Val(a.t, wrap(a.t, ~a.v), a.exact)
    if k in ('shl', 'shr'):
        a = evaluate(e[1], ctx)
        t = shift_type(a.t)
        a = conv(a, t, ctx)
        c = (e[2] if isinstance(e[2], int) else ctx.env[e[2]][1]) & (bits(t) - 1)
        u = a.v & ((1 << bits(t)) - 1)
        if k == 'shl':
            r = wrap(t, u << c)
            if ctx.strict and r != a.v * (1 << c):
                raise Invalid('shift leaves range')
        else:
            r = wrap(t, u >> c)
        return Val(t, r, a.exact)
    if k == 'rot':
        _, func, t, name, c = e
        n = bits(t)
        u = ctx.env[name][1] & ((1 << n) - 1)
        c %= n
        if func.startswith('Rol'):
            r = ((u << c) | (u >> (n - c))) & ((1 << n) - 1)
        else:
            r = ((u >> c) | (u << (n - c))) & ((1 << n) - 1)
        return Val(t, r)
    if k == 'sar':
        _, func, t, name, c = e
        return Val(t, ctx.env[name][1] >> c)
    raise AssertionError(k)


def render(e):
    k = e[0]
    if k == 'var':
        return e[1]
    if k == 'lit':
        return str(e[1]) if e[1] >= 0 else '(%d)' % e[1]
    if k == 'bin' or k == 'cmp':
        return '(%s %s %s)' % (render(e[2]), e[1], render(e[3]))
    if k == 'call':
        return '%s(%s)' % (e[1], ', '.join(render(a) for a in e[5]))
    if k in ('band', 'bor', 'bxor'):
        return '(%s %s %s)' % (render(e[1]), k[1:], render(e[2]))
    if k == 'bnot':
        return '(not %s)' % render(e[1])
    if k == 'side':
        return 'Side(%d, %s)' % (e[1], render(e[2]))
    if k == 'neg':
        return '(-%s)' % render(e[1])
    if k == 'not':
        return '(not %s)' % render(e[1])
    if k in ('shl', 'shr'):
        return '(%s %s %s)' % (render(e[1]), k, e[2])
    if k in ('rot', 'sar'):
        return '%s(%s, %d)' % (e[1], e[3], e[4])
    raise AssertionError(k)


ROT_FUNCS = {'Byte': ('RolByte', 'RorByte'), 'Word': ('RolWord', 'RorWord'),
             'LongWord': ('RolDWord', 'RorDWord'), 'QWord': ('RolQWord', 'RorQWord')}
SAR_FUNCS = {'ShortInt': 'SarShortint', 'SmallInt': 'SarSmallint',
             'LongInt': 'SarLongint', 'Int64': 'SarInt64'}


def interesting_value(rng, t):
    r = rng.random()
    if r < 0.25:
        return rng.choice([lo(t), hi(t), 0, 1, -1 if signed(t) else 2, lo(t) + 1, hi(t) - 1])
    if r < 0.5:
        return rng.randint(max(lo(t), -100), min(hi(t), 100))
    if r < 0.65:
        b = rng.randint(1, bits(t) - 1)
        v = (1 << b) + rng.randint(-2, 2)
        return v if fits(t, v) else 1
    return rng.randint(lo(t), hi(t))


# ---------------------------------------------------------------------------
# Statements, run here while they are made

class BreakEx(Exception):
    pass


class ContinueEx(Exception):
    pass


class ExitEx(Exception):
    pass


class GotoEx(Exception):
    def __init__(self, label):
        self.label = label


class RaiseEx(Exception):
    def __init__(self, code):
        self.code = code


MASK64 = (1 << 64) - 1
# In the first line of programs made with the known faults' constructs
# (a switch for faults found but not yet mended; none is held back now).
WITH_KNOWN_FLAG = 'known=1'
FNV = 1099511628211


def mix(cs, v):
    return wrap('Int64', ((cs ^ v) & MASK64) * FNV)


class State:
    def __init__(self, env):
        self.env = env
        self.cs = 0
        self.steps = 0

    def copy(self):
        s = State(dict(self.env))
        s.cs, s.steps = self.cs, self.steps
        return s


class Stmt:
    pass


class Assign(Stmt):
    def __init__(self, name, expr):
        self.name, self.expr = name, expr

    def run(self, st, strict):
        val = evaluate(self.expr, Ctx(st.env, strict))
        t = st.env[self.name][0]
        v = wrap(t, val.v)
        if v != val.v and strict:
            raise Invalid('assignment leaves range')
        st.env[self.name] = (t, v)

    def lines(self):
        return ['%s := %s;' % (self.name, render(self.expr))]


class MixStmt(Stmt):
    def __init__(self, expr, t):
        self.expr, self.t = expr, t

    def run(self, st, strict):
        val = evaluate(self.expr, Ctx(st.env, strict))
        v = val.v
        if val.t == 'QWord' and v > hi('Int64'):
            v = wrap('Int64', v)
        st.cs = mix(st.cs, v)

    def lines(self):
        e = render(self.expr)
        return ['%s(%s);' % ('MixU' if self.t == 'QWord' else 'Mix', e)]


class If(Stmt):
    def __init__(self, cond, then, els):
        self.cond, self.then, self.els = cond, then, els

    def run(self, st, strict):
        c = evaluate(self.cond, Ctx(st.env, strict, st)).v
        run_list(self.then if c else self.els, st, strict)

    def lines(self):
        out = ['if %s then' % render(self.cond), 'begin']
        out += indent(list_lines(self.then))
        if self.els:
            out += ['end', 'else', 'begin'] + indent(list_lines(self.els))
        out.append('end;')
        return out


class For(Stmt):
    def __init__(self, var, a, b, down, body):
        self.var, self.a, self.b, self.down, self.body = var, a, b, down, body

    def run(self, st, strict):
        t = st.env[self.var][0]
        a = self.a if isinstance(self.a, int) else st.env[self.a][1]
        b = self.b if isinstance(self.b, int) else st.env[self.b][1]
        if not (fits(t, a) and fits(t, b)):
            raise Invalid('bound outside the counter type')
        if (a - b if self.down else b - a) > 2000:
            raise Invalid('too many turns')
        rng_ = range(a, b - 1, -1) if self.down else range(a, b + 1)
        for i in rng_:
            st.env[self.var] = (t, i)
            tick(st)
            try:
                run_list(self.body, st, strict)
            except ContinueEx:
                pass
            except BreakEx:
                break

    def lines(self):
        out = ['for %s := %s %s %s do' % (self.var, self.a, 'downto' if self.down else 'to', self.b),
               'begin']
        out += indent(list_lines(self.body))
        out.append('end;')
        return out


class While(Stmt):
    """while/repeat over a counter of its own, which the body never writes."""

    def __init__(self, var, n, body, repeat):
        self.var, self.n, self.body, self.repeat = var, n, body, repeat

    def run(self, st, strict):
        t = st.env[self.var][0]
        st.env[self.var] = (t, 0)
        while True:
            if not self.repeat and not st.env[self.var][1] < self.n:
                break
            st.env[self.var] = (t, st.env[self.var][1] + 1)
            tick(st)
            stop = False
            try:
                run_list(self.body, st, strict)
            except ContinueEx:
                pass
            except BreakEx:
                stop = True
            if stop:
                break
            if self.repeat and st.env[self.var][1] >= self.n:
                break

    def lines(self):
        if self.repeat:
            out = ['%s := 0;' % self.var, 'repeat',
                   '  %s := %s + 1;' % (self.var, self.var)]
            out += indent(list_lines(self.body))
            out.append('until %s >= %d;' % (self.var, self.n))
            return out
        out = ['%s := 0;' % self.var, 'while %s < %d do' % (self.var, self.n), 'begin',
               '  %s := %s + 1;' % (self.var, self.var)]
        out += indent(list_lines(self.body))
        out.append('end;')
        return out


class Case(Stmt):
    def __init__(self, expr, arms, els):
        self.expr, self.arms, self.els = expr, arms, els

    def run(self, st, strict):
        v = evaluate(self.expr, Ctx(st.env, strict)).v
        for labels, body in self.arms:
            if any(a <= v <= b for a, b in labels):
                run_list(body, st, strict)
                return
        run_list(self.els, st, strict)

    def lines(self):
        out = ['case %s of' % render(self.expr)]
        for labels, body in self.arms:
            lab = ', '.join(str(a) if a == b else '%d..%d' % (a, b) for a, b in labels)
            out += ['  %s:' % lab, '    begin'] + indent(list_lines(body), 6) + ['    end;']
        if self.els:
            out += ['else', '  begin'] + indent(list_lines(self.els), 4) + ['  end;']
        out.append('end;')
        return out


class Jump(Stmt):
    """if cond then break/continue/exit/goto/raise."""

    def __init__(self, cond, kind, arg=None):
        self.cond, self.kind, self.arg = cond, kind, arg

    def run(self, st, strict):
        if evaluate(self.cond, Ctx(st.env, strict, st)).v:
            if self.kind == 'break':
                raise BreakEx()
            if self.kind == 'continue':
                raise ContinueEx()
            if self.kind == 'exit':
                raise ExitEx()
            if self.kind == 'goto':
                raise GotoEx(self.arg)
            if self.kind == 'raise':
                raise RaiseEx(self.arg)

    def lines(self):
        c = render(self.cond)
        if self.kind == 'goto':
            return ['if %s then goto %s;' % (c, self.arg)]
        if self.kind == 'raise':
            return ['if %s then raise EProgen.Create(%d);' % (c, self.arg)]
        return ['if %s then %s;' % (c, self.kind)]


class Label(Stmt):
    def __init__(self, name):
        self.name = name

    def run(self, st, strict):
        pass

    def lines(self):
        return ['%s:' % self.name]


class TryFinally(Stmt):
    def __init__(self, body, fin):
        self.body, self.fin = body, fin

    def run(self, st, strict):
        try:
            run_list(self.body, st, strict)
        except Invalid:
            raise
        except (BreakEx, ContinueEx, ExitEx, GotoEx, RaiseEx):
            run_list(self.fin, st, strict)
            raise
        run_list(self.fin, st, strict)

    def lines(self):
        return (['try'] + indent(list_lines(self.body)) + ['finally'] +
                indent(list_lines(self.fin)) + ['end;'])


class TryExcept(Stmt):
    def __init__(self, body, handler):
        self.body, self.handler = body, handler

    def run(self, st, strict):
        try:
            run_list(self.body, st, strict)
        except RaiseEx as ex:
            st.cs = mix(st.cs, ex.code)
            run_list(self.handler, st, strict)

    def lines(self):
        return (['try'] + indent(list_lines(self.body)) + ['except', '  on E: EProgen do',
                                                           '  begin', '    Mix(E.Code);'] +
                indent(list_lines(self.handler), 4) + ['  end;', 'end;'])


def tick(st):
    st.steps += 1
    if st.steps > 20000:
        raise Invalid('too long')


def run_list(stmts, st, strict):
    i = 0
    while i < len(stmts):
        try:
            stmts[i].run(st, strict)
            i += 1
        except GotoEx as g:
            for j in range(i + 1, len(stmts)):
                if isinstance(stmts[j], Label) and stmts[j].name == g.label:
                    i = j + 1
                    break
            else:
                raise


def list_lines(stmts):
    out = []
    for s in stmts:
        out += s.lines()
    return out


def indent(lines, n=2):
    return [' ' * n + l for l in lines]


# ---------------------------------------------------------------------------
# The generator

class Gen:
    def __init__(self, seed, with_known=False):
        self.seed = seed
        self.rng = random.Random(seed)
        self.counts = Counter()
        self.with_known = with_known
        self.safe = self.rng.random() < 0.5
        self.checks_in_source = self.safe and self.rng.random() < 0.5
        self.types = []      # global type declarations
        self.tests = []      # routine texts
        self.ntest = 0
        self.nv = 0
        self.count_vars = []
        self.funcs = []

    def add_test(self, t):
        t.types, self.types = self.types, []
        self.tests.append(t)

    def add_text(self, k, lines):
        self.add_test(TextTest(k, lines, []))

    def count(self, what, n=1):
        self.counts[what] += n

    # -- integer expressions -------------------------------------------------

    def expr(self, vars_, depth, allow_rot=True):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.25:
            name = rng.choice(vars_)
            return ('var', name[0], name[1])
        r = rng.random()
        if r < 0.45:
            op = rng.choice(['+', '-', '*', '+', '-'])
            self.count('int_arith')
            return ('bin', op, self.expr(vars_, depth - 1), self.expr(vars_, depth - 1))
        if r < 0.58:
            op = rng.choice(['div', 'mod'])
            self.count('div_mod')
            return ('bin', op, self.expr(vars_, depth - 1), self.expr(vars_, depth - 1))
        if r < 0.7:
            op = rng.choice(['and', 'or', 'xor'])
            self.count('bitwise')
            return ('bin', op, self.expr(vars_, depth - 1), self.expr(vars_, depth - 1))
        if r < 0.82:
            sub = self.expr(vars_, depth - 1)
            self.count('shift')
            if self.count_vars and rng.random() < 0.4:
                self.count('shift_variable_count')
                return (rng.choice(['shl', 'shr']), sub, rng.choice(self.count_vars))
            return (rng.choice(['shl', 'shr']), sub, rng.randint(0, 63))
        if r < 0.9 and allow_rot:
            cands = [v for v in vars_ if v[1] in ROT_FUNCS or v[1] in SAR_FUNCS]
            if cands:
                name, t = rng.choice(cands)
                if t in ROT_FUNCS:
                    self.count('rotate')
                    return ('rot', rng.choice(ROT_FUNCS[t]), t, name, rng.randint(0, bits(t) - 1))
                self.count('shift')
                return ('sar', SAR_FUNCS[t], t, name, rng.randint(0, bits(t) - 1))
        if r < 0.93 and self.funcs:
            name, params, rt, body = rng.choice(self.funcs)
            self.count('call_in_expression')
            return ('call', name, params, rt, body,
                    tuple(self.expr(vars_, depth - 1) for _ in params))
        if r < 0.95:
            return ('neg', self.expr(vars_, depth - 1))
        return ('not', self.expr(vars_, depth - 1))

    def fix_shift_counts(self, e, ctx):
        """Keeps every shift count below the width of its value's type."""
        k = e[0]
        if k in ('shl', 'shr'):
            sub = self.fix_shift_counts(e[1], ctx)
            try:
                t = shift_type(evaluate(sub, Ctx(ctx.env, False)).t)
            except Invalid:
                # The stand-in values of a function's parameters divide by
                # zero: a count below 32 fits a value of either width.
                t = 'LongInt'
            if isinstance(e[2], int):
                return (k, sub, e[2] % bits(t))
            if ctx.env[e[2]][1] >= bits(t):
                return (k, sub, self.count_vars[0])
            return (k, sub, e[2])
        if k in ('bin', 'cmp'):
            return (k, e[1], self.fix_shift_counts(e[2], ctx), self.fix_shift_counts(e[3], ctx))
        if k in ('neg', 'not', 'bnot'):
            return (k, self.fix_shift_counts(e[1], ctx))
        if k in ('band', 'bor', 'bxor'):
            return (k, self.fix_shift_counts(e[1], ctx), self.fix_shift_counts(e[2], ctx))
        if k == 'side':
            return (k, e[1], self.fix_shift_counts(e[2], ctx))
        if k == 'call':
            return e[:5] + (tuple(self.fix_shift_counts(a, ctx) for a in e[5]),)
        return e

    def valid_expr(self, vars_, env, strict, depth, tries=30):
        for _ in range(tries):
            saved = Counter(self.counts)
            e = self.expr(vars_, depth)
            try:
                e = self.fix_shift_counts(e, Ctx(env, False))
                evaluate(e, Ctx(env, strict))
                return e
            except Invalid:
                self.counts = saved
                continue
        name = self.rng.choice(vars_)
        return ('var', name[0], name[1])

    def cond(self, vars_, env, strict):
        rng = self.rng
        for _ in range(30):
            c = self.bool_expr(vars_, rng.choice([0, 0, 1, 2]))
            try:
                c = self.fix_shift_counts(c, Ctx(env, False))
                evaluate(c, Ctx(env, strict))
                self.count('comparison')
                return c
            except Invalid:
                continue
        return ('cmp', '=', ('var',) + vars_[0], ('var',) + vars_[0])

    def bool_expr(self, vars_, depth, side=True):
        """A condition; calls with side effects only where the order of
        evaluation is fixed (not under xor)."""
        rng = self.rng
        if depth <= 0:
            c = ('cmp', rng.choice(CMP_OPS), self.expr(vars_, 1), self.expr(vars_, 1))
            if side and rng.random() < 0.2:
                self.count('boolean_side_effect')
                return ('side', rng.randint(1, 99), c)
            return c
        self.count('boolean_operator')
        r = rng.random()
        if r < 0.15:
            return ('bnot', self.bool_expr(vars_, depth - 1, side))
        op = 'band' if r < 0.55 else 'bor' if r < 0.9 else 'bxor'
        side = side and op != 'bxor'
        return (op, self.bool_expr(vars_, depth - 1, side), self.bool_expr(vars_, depth - 1, side))

    # -- tests -----------------------------------------------------------------

    def new_test(self):
        self.ntest += 1
        return self.ntest

    def tag(self, prefix='V'):
        self.nv += 1
        return '%s%d' % (prefix, self.nv)

    def test_int_statements(self):
        """Random integer statements in a nested routine, run here as well."""
        rng = self.rng
        k = self.new_test()
        strict = self.safe
        for attempt in range(20):
            saved = Counter(self.counts)
            nvars = rng.randint(3, 7)
            vars_ = []
            env = {}
            init = []
            globals_ = set()
            aggregates = []
            names = ['v%d' % i for i in range(nvars)]
            if rng.random() < 0.4:
                at = rng.choice(TYPE_NAMES)
                aggregates.append('  a: array[0..3] of %s;' % at)
                names += ['a[%d]' % i for i in range(4)]
                self.count('array_element')
            if rng.random() < 0.4:
                ft = [rng.choice(TYPE_NAMES) for _ in range(2)]
                aggregates.append('  r: record f0: %s; f1: %s; end;' % tuple(ft))
                names += ['r.f0', 'r.f1']
                self.count('record_field')
            for i, name in enumerate(names):
                if name.startswith('a['):
                    t = at
                elif name.startswith('r.'):
                    t = ft[int(name[-1])]
                else:
                    t = rng.choice(TYPE_NAMES)
                if name[0] == 'v' and rng.random() < 0.25:
                    name = 'g%d_%d' % (k, i)
                    globals_.add(name)
                    self.count('global_variable')
                vars_.append((name, t))
                v = interesting_value(rng, t)
                env[name] = (t, v)
                self.count('type_' + t)
                if t == 'QWord' and v > hi('Int64'):
                    init.append('%s := QWord(%d); {I}' % (name, wrap('Int64', v)))
                elif rng.random() < 0.3:
                    init.append('%s := OpI(%d); {I}' % (name, v))
                else:
                    init.append('%s := %d; {I}' % (name, v))
            # Shift counts held in variables: one below 32, one below 64.
            self.assignable = set(n for n, _ in vars_)
            self.count_vars = ['k0', 'k1']
            for name, top in (('k0', 31), ('k1', 63)):
                v = rng.randint(0, top)
                env[name] = ('LongInt', v)
                vars_.append((name, 'LongInt'))
                init.append('%s := OpI(%d); {I}' % (name, v))
            self.funcs = []
            func_lines = []
            count_vars, self.count_vars = self.count_vars, []
            for j in range(rng.randint(0, 2)):
                fname = 'F%d_%d' % (k, j)
                params = tuple(('p%d' % i, rng.choice(TYPE_NAMES)) for i in range(rng.randint(1, 2)))
                rt = rng.choice(TYPE_NAMES)
                dummy = {pn: (pt, 1) for pn, pt in params}
                body = self.fix_shift_counts(self.expr(list(params), 2, allow_rot=False), Ctx(dummy, False))
                inline = rng.random() < 0.6
                self.count('inline_function' if inline else 'function')
                func_lines += ['function %s(%s): %s;%s' % (fname, '; '.join('%s: %s' % p for p in params), rt,
                                                           ' inline;' if inline else ''),
                               'begin', '  Result := %s;' % render(body), 'end;', '']
                self.funcs.append((fname, params, rt, body))
            self.count_vars = count_vars
            counters = ['i%d' % j for j in range(3)]
            counter_types = {'i0': 'LongInt', 'i1': 'LongInt', 'i2': rng.choice(TYPE_NAMES)}
            st = State(dict(env))
            for c in counters:
                st.env[c] = (counter_types[c], 0)
            self.loop_depth = 0
            self.counter_pool = list(counters)
            self.label_pool = []
            self.in_try = 0
            # Gotos and try blocks may meet in one routine.
            self.allow_goto = True
            self.allow_try = True
            body = self.stmt_list(vars_, st, strict, depth=3, top=True)
            final = State(dict(env))
            for c in counters:
                final.env[c] = (counter_types[c], 0)
            try:
                run_list(body, final, strict)
            except ExitEx:
                pass
            except (Invalid, BreakEx, ContinueEx, GotoEx, RaiseEx, RecursionError):
                self.counts = saved
                continue
            break
        else:
            body, final = [], State(dict(env))
        self.count_vars = []
        self.funcs = []
        t = IntTest(k, vars_, init, counter_types, self.label_pool, body, env, strict)
        t.globals_ = sorted(globals_)
        t.aggregates = aggregates
        t.func_lines = func_lines
        t.tags = [self.tag() for _ in vars_]
        self.count('int_statements')
        self.count('nested_routine')
        self.add_test(t)

    def stmt_list(self, vars_, st, strict, depth, top=False):
        rng = self.rng
        out = []
        n = rng.randint(1, 5 if depth > 1 else 3)
        for _ in range(n):
            for _ in range(20):
                saved = Counter(self.counts)
                labels = len(self.label_pool)
                s = self.stmt(vars_, st, strict, depth, top)
                if s is None:
                    self.counts = saved
                    continue
                trial = st.copy()
                try:
                    run_list([s], trial, strict)
                except (Invalid, RecursionError):
                    self.counts = saved
                    del self.label_pool[labels:]
                    continue
                except (BreakEx, ContinueEx, ExitEx, GotoEx, RaiseEx):
                    # The control transfer leaves this list: keep it, stop here.
                    out.append(s)
                    return out
                out.append(s)
                st.env, st.cs, st.steps = trial.env, trial.cs, trial.steps
                break
        return out

    def stmt(self, vars_, st, strict, depth, top):
        rng = self.rng
        r = rng.random()
        targets = [v for v in vars_ if v[0] in self.assignable]
        if r < 0.35 or depth <= 0:
            name, t = rng.choice(targets)
            e = self.valid_expr(vars_, st.env, strict, rng.randint(1, 3))
            return Assign(name, e)
        if r < 0.45:
            self.count('checksum')
            e = self.valid_expr(vars_, st.env, strict, 2)
            return MixStmt(e, evaluate(e, Ctx(st.env, False)).t)
        if r < 0.55:
            self.count('if')
            c = self.cond(vars_, st.env, strict)
            then = self.stmt_list(vars_, st.copy(), strict, depth - 1)
            els = self.stmt_list(vars_, st.copy(), strict, depth - 1) if rng.random() < 0.5 else []
            return If(c, then, els)
        if r < 0.67 and self.counter_pool:
            var = self.counter_pool.pop()
            ct = st.env[var][0]
            down = rng.random() < 0.3
            if ct != 'LongInt' and rng.random() < 0.6:
                # Near the ends of the counter's type.
                self.count('for_counter_at_type_bound')
                if down:
                    a, b = lo(ct) + rng.randint(0, 4), lo(ct) + rng.randint(0, 1)
                else:
                    a, b = hi(ct) - rng.randint(0, 4), hi(ct) - rng.randint(0, 1)
                self.count('for_typed_counter')
            else:
                a = rng.randint(-3, 6) if signed(ct) else rng.randint(0, 6)
                b = a + rng.randint(-2, 6)
                b = max(b, 0) if not signed(ct) else b
                if down:
                    a, b = b, a
            cands = [n for n, t in vars_ if lo(t) >= lo(ct) and hi(t) <= hi(ct) and n[0] == 'v']
            if cands and rng.random() < 0.25:
                self.count('for_variable_bound')
                if rng.random() < 0.5:
                    a = rng.choice(cands)
                else:
                    b = rng.choice(cands)
            elif (a > b) if not down else (a < b):
                self.count('for_empty')
            self.count('for_down' if down else 'for_up')
            self.loop_depth += 1
            body = self.stmt_list(vars_ + ([(var, ct)] if rng.random() < 0.6 else []),
                                  st.copy(), strict, depth - 1)
            self.loop_depth -= 1
            self.counter_pool.append(var)
            if not any(var in '\n'.join(s.lines()) for s in body):
                self.count('for_counter_unused')
            return For(var, a, b, down, body)
        if r < 0.74 and self.counter_pool:
            var = self.counter_pool.pop()
            rep = rng.random() < 0.5
            self.count('repeat' if rep else 'while')
            self.loop_depth += 1
            body = self.stmt_list(vars_, st.copy(), strict, depth - 1)
            self.loop_depth -= 1
            self.counter_pool.append(var)
            return While(var, rng.randint(0 if not rep else 1, 5), body, rep)
        if r < 0.8:
            self.count('case')
            e = ('bin', 'and', self.valid_expr(vars_, st.env, strict, 1), ('lit', 15))
            try:
                evaluate(e, Ctx(st.env, strict))
            except Invalid:
                return None
            arms = []
            used = set()
            for _ in range(rng.randint(1, 4)):
                a = rng.randint(0, 15)
                b = a + (rng.randint(0, 4) if rng.random() < 0.5 else 0)
                if any(x in used for x in range(a, b + 1)):
                    continue
                used.update(range(a, b + 1))
                if a != b:
                    self.count('case_range')
                arms.append(([(a, min(b, 15))], self.stmt_list(vars_, st.copy(), strict, depth - 1)))
            if not arms:
                return None
            els = self.stmt_list(vars_, st.copy(), strict, depth - 1) if rng.random() < 0.5 else []
            return Case(e, arms, els)
        if r < 0.88:
            c = self.cond(vars_, st.env, strict)
            kinds = ['exit']
            if self.loop_depth:
                kinds += ['break', 'continue']
            if self.in_try_except():
                kinds.append('raise')
            kind = rng.choice(kinds)
            self.count(kind)
            if kind == 'raise':
                return Jump(c, kind, rng.randint(1, 999))
            return Jump(c, kind)
        if top and self.allow_goto and (r < 0.92 or not self.allow_try):
            # goto forward within the routine's outer list
            lab = 'L%d' % (len(self.label_pool) + 1)
            self.label_pool.append(lab)
            self.count('goto')
            self.pending_label = lab
            return GotoBlock(self.cond(vars_, st.env, strict), lab,
                             self.stmt_list(vars_, st.copy(), strict, depth - 1))
        if not self.allow_try:
            return None
        if r < 0.96:
            self.count('try_finally')
            body = self.stmt_list(vars_, st.copy(), strict, depth - 1)
            name, t = rng.choice(vars_)
            fin = [MixStmt(('var', name, t), t)]
            if any(isinstance(s, Jump) for s in body):
                self.count('jump_through_finally')
            return TryFinally(body, fin)
        self.count('try_except')
        self.in_try += 1
        body = self.stmt_list(vars_, st.copy(), strict, depth - 1)
        self.in_try -= 1
        if any(isinstance(s, Jump) and s.kind == 'raise' for s in walk(body)):
            self.count('raise')
        handler = self.stmt_list(vars_, st.copy(), strict, 0)
        return TryExcept(body, handler)

    def in_try_except(self):
        return self.in_try > 0


class IntTest:
    """A test routine of random integer statements; its expected values are
    worked out again each time it is written, so that the reducer may change
    its statements."""

    def __init__(self, k, vars_, init, counters, labels, body, env, strict):
        self.k, self.vars_, self.init, self.counters = k, vars_, init, counters
        self.labels, self.body, self.env, self.strict = labels, body, env, strict
        self.types = []
        self.tags = []
        self.globals_ = []
        self.func_lines = []
        self.aggregates = []

    def global_lines(self):
        return ['  %s: %s;' % (n, t) for n, t in self.vars_ if n in self.globals_]

    def lines(self):
        final = State(dict(self.env))
        for c, t in self.counters.items():
            final.env[c] = (t, 0)
        try:
            run_list(self.body, final, self.strict)
        except ExitEx:
            pass
        except (Invalid, BreakEx, ContinueEx, GotoEx, RaiseEx, RecursionError):
            return None
        text = '\n'.join(list_lines(self.body))
        labels = [l for l in self.labels if l + ':' in text]
        lines = self.func_lines + ['procedure Test%d;' % self.k, 'var']
        for name, t in self.vars_:
            if name not in self.globals_ and name[0] in 'vk':
                lines.append('  %s: %s;' % (name, t))
        lines += self.aggregates
        lines.append('')
        lines.append('  procedure Body;')
        if labels:
            lines.append('  label %s;' % ', '.join(labels))
        lines.append('  var')
        for c, t in self.counters.items():
            lines.append('    %s: %s;' % (c, t))
        lines.append('  begin')
        lines += indent(['%s := 0; {I}' % c for c in self.counters], 4)
        lines += indent(list_lines(self.body), 4)
        lines.append('  end;')
        lines.append('')
        lines.append('begin')
        lines.append('  cs := 0;')
        lines += indent(self.init)
        lines.append('  Body;')
        for (name, t), tag in zip(self.vars_, self.tags):
            lines.append("  writeln('%s ', %s); {=%d}" % (tag, name, final.env[name][1]))
        lines.append("  writeln('T%d ', cs); {=%d}" % (self.k, final.cs))
        lines.append('end;')
        return lines


class TextTest:
    def __init__(self, k, lines, types):
        self.k, self.text, self.types = k, lines, types

    def lines(self):
        return self.text


class GotoBlock(Stmt):
    """if cond then goto L; statements; L:"""

    def __init__(self, cond, label, body):
        self.jump = Jump(cond, 'goto', label)
        self.body = body
        self.label = Label(label)

    def run(self, st, strict):
        run_list([self.jump] + self.body + [self.label], st, strict)

    def lines(self):
        return self.jump.lines() + list_lines(self.body) + [self.label.name + ': ;']


def walk(stmts):
    for s in stmts:
        yield s
        for attr in ('then', 'els', 'body', 'fin', 'handler'):
            sub = getattr(s, attr, None)
            if isinstance(sub, list):
                yield from walk(sub)
        if isinstance(s, Case):
            for _, b in s.arms:
                yield from walk(b)


# ---------------------------------------------------------------------------
# Tests written from templates, with random values

def _fmt_set(xs):
    return '[' + ', '.join(str(x) for x in xs) + ']'


class Templates:
    """Mixed into Gen: each method adds one test routine."""

    def test_const_fold(self):
        """The same expression folded by the compiler and computed at run time."""
        rng = self.rng
        k = self.new_test()
        lines_c, lines_v, decls, init = [], [], [], []
        for j in range(rng.randint(2, 5)):
            for _ in range(40):
                nleaf = rng.randint(2, 5)
                leaves = []
                env = {}
                for i in range(nleaf):
                    t = rng.choice(['ShortInt', 'SmallInt', 'LongInt', 'Int64', 'Byte', 'Word'])
                    v = rng.choice([rng.randint(-100, 100), interesting_value(rng, t)])
                    if not fits(t, v):
                        v = 0
                    name = 'c%d_%d' % (j, i)
                    leaves.append((name, t))
                    env[name] = (t, v)
                e = self.cexpr(leaves, 3)
                try:
                    e = self.fix_shift_counts(e, Ctx(env, False))
                    val = evaluate(e, Ctx(env, True))
                    lit = subst_lits(e, env)
                    exact = exact_value(lit)
                except Invalid:
                    continue
                if exact is None or exact != val.v:
                    continue
                break
            else:
                continue
            for name, t in leaves:
                decls.append('  %s: %s;' % (name, t))
                init.append('  %s := OpI(%d); {I}' % (name, env[name][1]))
            lines_c.append("  writeln('%s ', %s); {=%d}" % (self.tag('C'), render(lit), val.v))
            lines_v.append("  writeln('%s ', %s); {=%d}" % (self.tag(), render(e), val.v))
            self.count('const_fold')
        lines = ['procedure Test%d;' % k]
        if decls:
            lines += ['var'] + decls
        lines += ['begin'] + init + lines_c + lines_v + ['end;']
        self.add_text(k, lines)

    def cexpr(self, leaves, depth):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.3:
            n, t = rng.choice(leaves)
            return ('var', n, t)
        op = rng.choice(['+', '-', '*', 'div', 'mod', '+', '*', 'shl', 'shr', 'and', 'or'])
        if op in ('shl', 'shr'):
            return (op, self.cexpr(leaves, depth - 1), rng.randint(0, 12))
        return ('bin', op, self.cexpr(leaves, depth - 1), self.cexpr(leaves, depth - 1))

    def test_enums(self):
        rng = self.rng
        k = self.new_test()
        n = rng.randint(3, 8)
        names = ['e%d_%d' % (k, i) for i in range(n)]
        a = rng.randint(0, n - 2)
        b = rng.randint(a, n - 1)
        rl = rng.randint(-50, 50)
        rh = rl + rng.randint(0, 20)
        self.types += ['  TEnum%d = (%s);' % (k, ', '.join(names)),
                       '  TSub%d = %s..%s;' % (k, names[a], names[b]),
                       '  TRange%d = %d..%d;' % (k, rl, rh)]
        mid = names[rng.randint(1, n - 1)]
        lines = ['procedure Test%d;' % k, 'var', '  e: TEnum%d;' % k, '  s: TSub%d;' % k,
                 '  r: TRange%d;' % k, '  n: LongInt;', 'begin', '  cs := 0;',
                 '  for e := Low(TEnum%d) to High(TEnum%d) do' % (k, k), '    Mix(Ord(e) * 7 + 1);',
                 '  for s := High(TSub%d) downto Low(TSub%d) do' % (k, k), '    Mix(Ord(s));',
                 '  n := 0;', '  for r := Low(TRange%d) to High(TRange%d) do' % (k, k),
                 '  begin', '    n := n + r;', '    Mix(r);', '  end;', '  Mix(n);',
                 '  e := %s;' % mid, '  e := Pred(e);', '  Mix(Ord(e));',
                 '  if e < High(TEnum%d) then e := Succ(e);' % k,
                 '  case e of',
                 '    %s: Mix(100);' % names[0],
                 '    %s..%s: Mix(200);' % (names[1], names[max(1, n // 2)])]
        if n // 2 + 1 < n:
            lines.append('    %s: Mix(300);' % names[n - 1] if n - 1 > n // 2 else '')
        lines += ['  else', '    Mix(400);', '  end;',
                  '  s := %s;' % names[b], '  Mix(Ord(s) - Ord(Low(TSub%d)));' % k,
                  '  Mix(Ord(High(TRange%d)) - Ord(Low(TRange%d)));' % (k, k),
                  "  writeln('T%d ', cs);" % k, 'end;']
        self.count('enumeration')
        self.count('subrange')
        self.count('for_subrange_counter')
        self.count('case_range')
        self.add_text(k, [l for l in lines if l])

    def test_sets(self):
        rng = self.rng
        k = self.new_test()
        def rs(m):
            return sorted(rng.sample(range(m), rng.randint(0, min(m, 8))))
        s1, s2 = rs(64), rs(64)
        chars = ''.join(rng.sample('abcdefghijklmnopqrstuvwxyz', rng.randint(2, 8)))
        ins = rng.sample(range(64), 3)
        self.types.append('  TSet%d = set of 0..63;' % k)
        self.types.append('  TSmall%d = set of 0..7;' % k)
        lines = ['procedure Test%d;' % k, 'var', '  a, b, c: TSet%d;' % k, '  sm: TSmall%d;' % k,
                 '  cset: set of Char;', '  i: LongInt;', '  ch: Char;', 'begin', '  cs := 0;',
                 '  a := %s;' % _fmt_set(s1), '  b := %s;' % _fmt_set(s2),
                 '  Include(a, %d);' % ins[0], '  Exclude(b, %d);' % ins[1],
                 '  c := a + b;', '  for i := 0 to 63 do if i in c then Mix(i);',
                 '  c := a * b;', '  for i := 0 to 63 do if i in c then Mix(i + 100);',
                 '  c := a - b;', '  for i := 0 to 63 do if i in c then Mix(i + 200);',
                 '  c := a >< b;', '  for i := 0 to 63 do if i in c then Mix(i + 300);',
                 '  Mix(Ord(a <= c) + 2 * Ord(a >= b) + 4 * Ord(a = b) + 8 * Ord(a <> c));',
                 '  sm := [%s];' % ', '.join(str(x) for x in rng.sample(range(8), rng.randint(0, 5))),
                 '  for i := 0 to 7 do if i in sm then Mix(i * 3);',
                 "  cset := [];",
                 "  for ch in '%s' do Include(cset, ch);" % chars,
                 "  for ch := 'a' to 'z' do if ch in cset then Mix(Ord(ch));",
                 "  if %d in [%d..%d, %d] then Mix(1) else Mix(2);" % (
                     rng.randint(0, 40), rng.randint(0, 10), rng.randint(11, 30), rng.randint(31, 40)),
                 "  writeln('T%d ', cs);" % k, 'end;']
        self.count('set')
        self.add_text(k, lines)

    def test_records_arrays(self):
        rng = self.rng
        k = self.new_test()
        n = rng.randint(1, 9)
        vals = [rng.randint(-1000, 1000) for _ in range(n)]
        dn = rng.randint(0, 12)
        self.types += ['  TRec%d = record' % k, '    A: LongInt;', '    B: Int64;', '    S: string;',
                       '    W: Word;', '  end;', '  TArr%d = array[1..%d] of LongInt;' % (k, n),
                       '  TRecs%d = array of TRec%d;' % (k, k), '  TInts%d = array of Int64;' % k]
        lines = ['function Sum%d(const x: array of LongInt): Int64;' % k, 'var', '  i: LongInt;',
                 'begin', '  Result := 0;', '  for i := Low(x) to High(x) do',
                 '    Result := Result + x[i] * (i + 1);', 'end;', '',
                 'procedure Fill%d(var x: array of Int64; base: Int64);' % k, 'var', '  i: LongInt;',
                 'begin', '  for i := 0 to High(x) do', '    x[i] := base + i * i;', 'end;', '',
                 'procedure Test%d;' % k, 'var', '  a: TArr%d;' % k, '  r: TRec%d;' % k,
                 '  rs: TRecs%d;' % k, '  d, d2: TInts%d;' % k, '  i: LongInt;', 'begin', '  cs := 0;']
        for i, v in enumerate(vals):
            lines.append('  a[%d] := %d;' % (i + 1, v))
        lines += ['  Mix(Sum%d(a));' % k, '  Mix(Sum%d(Slice(a, %d)));' % (k, rng.randint(0, n)),
                  '  Mix(Sum%d([%s]));' % (k, ', '.join(str(rng.randint(-9, 9)) for _ in range(rng.randint(0, 4)))),
                  '  r.A := %d;' % rng.randint(-99, 99), '  r.B := %d;' % rng.randint(-10**12, 10**12),
                  "  r.S := 'rec%d';" % rng.randint(0, 99), '  r.W := %d;' % rng.randint(0, 65535),
                  '  SetLength(rs, %d);' % dn, '  for i := 0 to High(rs) do', '  begin',
                  '    rs[i] := r;', '    rs[i].A := rs[i].A + i;', "    rs[i].S := rs[i].S + Chr(65 + i);",
                  '  end;', '  for i := 0 to High(rs) do', '  begin',
                  '    Mix(rs[i].A + rs[i].B);', '    Mix(Length(rs[i].S));', '    Mix(rs[i].W);', '  end;',
                  '  SetLength(d, %d);' % rng.randint(0, 10), '  Fill%d(d, %d);' % (k, rng.randint(-50, 50)),
                  '  d2 := Copy(d, %d, %d);' % (rng.randint(0, 3), rng.randint(0, 5)),
                  '  SetLength(d, Length(d) + 2);', '  d[High(d)] := 7;',
                  '  for i := 0 to High(d2) do Mix(d2[i]);', '  Mix(Length(d2));',
                  '  for i := 0 to High(d) do Mix(d[i] * 3);',
                  "  writeln('T%d ', cs);" % k, 'end;']
        self.count('record')
        self.count('static_array')
        self.count('dynamic_array')
        self.count('open_array')
        self.add_text(k, lines)

    def test_strings(self):
        rng = self.rng
        k = self.new_test()
        alpha = 'abcdefghijXYZ 0123'
        latin = ['\\u00e9', '\\u00fc', '\\u00df', '\\u00c5']
        w1 = ''.join(rng.choice(alpha) for _ in range(rng.randint(0, 12)))
        w2 = ''.join(rng.choice(alpha) for _ in range(rng.randint(1, 6)))
        lc = rng.choice([0xe9, 0xfc, 0xdf, 0xc5, 0xe4, 0xf1])
        p = rng.randint(1, 8)
        c = rng.randint(0, 8)
        self.types += ['  TUtf8Str%d = type AnsiString(65001);' % k, '  TLatin%d = type AnsiString(1252);' % k]
        lines = ['procedure Test%d;' % k, 'var', '  ss: ShortString;', '  s5: string[5];', '  a: AnsiString;',
                 '  u8: TUtf8Str%d;' % k, '  l1: TLatin%d;' % k, '  us: UnicodeString;', '  i: LongInt;',
                 'begin', '  cs := 0;',
                 "  ss := '%s';" % w1, "  a := ss + '%s';" % w2,
                 "  writeln('%s ', Length(a)); {=%d}" % (self.tag(), len(w1 + w2)),
                 "  s5 := a;", "  writeln('%s ', Length(s5)); {=%d}" % (self.tag(), min(5, len(w1 + w2))),
                 "  writeln('%s ', Pos('%s', a)); {=%d}" % (self.tag(), w2[:1], (w1 + w2).find(w2[:1]) + 1), "  Insert('<>', a, %d);" % p, '  Delete(a, %d, %d);' % (p + 1, c),
                 '  for i := 1 to Length(a) do Mix(Ord(a[i]) * i);',
                 '  a := Copy(a, %d, %d) + IntToStrP(%d);' % (rng.randint(1, 4), rng.randint(0, 9), rng.randint(-999, 999)),
                 '  for i := 1 to Length(a) do Mix(Ord(a[i]));',
                 "  us := UnicodeString(a) + #%d;" % lc, '  Mix(Length(us));', '  Mix(Ord(us[Length(us)]));',
                 '  u8 := us;', '  Mix(Length(u8));', '  l1 := us;', '  Mix(Length(l1));',
                 '  Mix(Ord(l1[Length(l1)]));', '  Mix(StringCodePage(u8));', '  Mix(StringCodePage(l1));',
                 '  us := u8;', '  Mix(Ord(us[Length(us)]));', '  u8 := l1;', '  Mix(Length(u8));',
                 "  Mix(Ord(a < '%s') + 2 * Ord(a = ss) + 4 * Ord(us > 'm'));" % w2,
                 "  ss := ss + ss;", "  writeln('%s ', Length(ss)); {=%d}" % (self.tag(), 2 * len(w1)),
                 "  writeln('T%d ', cs);" % k, 'end;']
        self.count('shortstring')
        self.count('ansistring_codepages')
        self.count('unicodestring')
        self.count('string_conversion')
        self.add_text(k, lines)

    def test_reals(self):
        rng = self.rng
        k = self.new_test()
        xs = [rng.choice([rng.uniform(-1000, 1000), rng.randint(-50, 50), rng.uniform(-1, 1)]) for _ in range(4)]
        cy = [rng.randint(-10**8, 10**8) / 10000 for _ in range(3)]
        lines = ['procedure Test%d;' % k, 'var', '  d, e: Double;', '  s: Single;', '  c1, c2, c3: Currency;',
                 '  i: LongInt;', 'begin', '  cs := 0;',
                 '  d := %r;' % xs[0], '  e := %r;' % xs[1], '  s := %r;' % float(xs[2]),
                 '  for i := 1 to %d do' % rng.randint(1, 6), '  begin',
                 '    d := d * 0.5 + e / (i + 1);', '    e := e - d * %r;' % (xs[3] / 1000),
                 '    s := s * 0.75 + i;', '  end;',
                 "  writeln('R%d ', Trunc(d * 1000), ' ', Round(e * 100), ' ', Trunc(s * 100));" % k,
                 '  c1 := %s;' % repr(cy[0]), '  c2 := %s;' % repr(cy[1]), '  c3 := c1 * 3 + c2;',
                 '  Mix(Trunc(c3));',
                 '  c3 := c3 - c1;', '  c2 := c2 * %d;' % rng.randint(-9, 9),
                 '  if c3 > c2 then Mix(1) else Mix(2);',
                 "  writeln('T%d ', cs, ' ', c3:0:4, ' ', c2:0:4);" % k, 'end;']
        self.count('real')
        self.count('currency')
        self.add_text(k, lines)

    def test_params(self):
        rng = self.rng
        k = self.new_test()
        a, b = rng.randint(-10**6, 10**6), rng.randint(-10**6, 10**6)
        c, l0, q0, p0 = rng.randint(0, 99), rng.randint(-9, 9), rng.randint(0, 6), rng.randint(-99, 99)
        z = b * 2 + (a + 1) + (a + 3)
        outer = l0 + p0 * sum(range(q0 + 1))
        lines = ['procedure ByVal%d(x: Int64; const y: Int64; var z: Int64; out w: Int64);' % k,
                 'begin', '  x := x + 1;', '  z := z * 2 + x + y;', '  w := z - %d;' % c, 'end;', '',
                 'function Outer%d(p: LongInt): Int64;' % k, 'var', '  local: Int64;', '',
                 '  procedure Inner(q: LongInt);', '  begin', '    local := local + p * q;',
                 '    if q > 0 then Inner(q - 1);', '  end;', '',
                 'begin', '  local := %d;' % l0, '  Inner(%d);' % q0,
                 '  Result := local;', 'end;', '',
                 'procedure Test%d;' % k, 'var', '  x, z, w: Int64;', 'begin', '  cs := 0;',
                 '  x := %d;' % a, '  z := %d;' % b, '  ByVal%d(x, x + 3, z, w);' % k,
                 "  writeln('%s ', x); {=%d}" % (self.tag(), a),
                 "  writeln('%s ', z); {=%d}" % (self.tag(), z),
                 "  writeln('%s ', w); {=%d}" % (self.tag(), z - c),
                 "  writeln('%s ', Outer%d(%d)); {=%d}" % (self.tag(), k, p0, outer),
                 "  writeln('T%d ', cs);" % k, 'end;']
        self.count('param_value')
        self.count('param_var')
        self.count('param_const')
        self.count('param_out')
        self.count('nested_routine')
        self.add_text(k, lines)

    def test_closures(self):
        rng = self.rng
        k = self.new_test()
        self.types += ['  TIntFn%d = reference to function(x: Int64): Int64;' % k,
                       '  TProc%d = reference to procedure;' % k,
                       '  TCl%d = class' % k, '    F: Int64;', '    function Make: TIntFn%d;' % k, '  end;']
        n = rng.randint(1, 5)
        t0, n0, f0 = rng.randint(-50, 50), rng.randint(-9, 9), rng.randint(0, 99)
        total = t0
        for _ in range(n):
            total = total * 3 + 1
        vals = [10 + n0 + 1, 20 + n0 + 2, total + n0 + 3, (f0 + 5) * 2, (f0 + 11) * 2, f0 + 11]
        lines = ['function TCl%d.Make: TIntFn%d;' % (k, k), 'begin',
                 '  Result := function(x: Int64): Int64', '  begin', '    F := F + x;', '    Result := F * 2;',
                 '  end;', 'end;', '',
                 'function MakeAdder%d(n: Int64): TIntFn%d;' % (k, k), 'begin',
                 '  Result := function(x: Int64): Int64', '  begin', '    n := n + 1;',
                 '    Result := x + n;', '  end;', 'end;', '',
                 'procedure Test%d;' % k, 'var', '  total: Int64;', '  f, g: TIntFn%d;' % k, '  p: TProc%d;' % k,
                 '  o: TCl%d;' % k, '  i: LongInt;', 'begin', '  cs := 0;', '  total := %d;' % t0,
                 '  p := procedure', '  begin', '    total := total * 3 + 1;', '  end;',
                 '  for i := 1 to %d do p();' % n, "  writeln('%s ', total); {=%d}" % (self.tag(), total),
                 '  f := MakeAdder%d(%d);' % (k, n0), '  g := f;',
                 "  writeln('%s ', f(10)); {=%d}" % (self.tag(), vals[0]),
                 "  writeln('%s ', g(20)); {=%d}" % (self.tag(), vals[1]),
                 "  writeln('%s ', f(total)); {=%d}" % (self.tag(), vals[2]),
                 '  o := TCl%d.Create;' % k, '  o.F := %d;' % f0, '  f := o.Make;',
                 "  writeln('%s ', f(5)); {=%d}" % (self.tag(), vals[3]),
                 "  writeln('%s ', f(6)); {=%d}" % (self.tag(), vals[4]),
                 "  writeln('%s ', o.F); {=%d}" % (self.tag(), vals[5]), '  f := nil;', '  o.Free;',
                 "  writeln('T%d ', cs);" % k, 'end;']
        self.count('closure_local')
        self.count('closure_param')
        self.count('closure_self')
        self.add_text(k, lines)

    def test_with_closure(self):
        """A closure made inside a with statement."""
        k = self.new_test()
        self.types += ['  TWRec%d = record' % k, '    N: LongInt;', '  end;',
                       '  TWProc%d = reference to procedure;' % k]
        n = self.rng.randint(0, 99)
        lines = ['procedure Test%d;' % k, 'var', '  r: TWRec%d;' % k, '  p: TWProc%d;' % k, 'begin',
                 '  cs := 0;', '  r.N := %d;' % n, '  with r do',
                 '    p := procedure begin N := N + 41 end;', '  p();',
                 "  writeln('%s ', r.N); {=%d}" % (self.tag(), n + 41),
                 "  writeln('T%d ', cs);" % k, 'end;']
        self.count('closure_with_target')
        self.add_text(k, lines)

    def test_classes(self):
        rng = self.rng
        k = self.new_test()
        self.types += [
            '  TBase%d = class' % k, '  private', '    FV: Int64;', '    procedure SetV(x: Int64);',
            '  public', '    function Calc(x: Int64): Int64; virtual;',
            '    property V: Int64 read FV write SetV;', '  end;',
            '  TDer%d = class(TBase%d)' % (k, k), '    function Calc(x: Int64): Int64; override;', '  end;',
            '  ICnt%d = interface' % k, "    ['{%08X-1234-4321-ABCD-%012X}']" % (rng.getrandbits(32), rng.getrandbits(48)),
            '    function Get: Int64;', '  end;',
            '  TCnt%d = class(TInterfacedObject, ICnt%d)' % (k, k), '    N: Int64;',
            '    function Get: Int64;', '    destructor Destroy; override;', '  end;',
            '  TBox%d<T> = class' % k, '    Item: T;', '    constructor Create(const x: T);',
            '    function Swap(const x: T): T;', '  end;']
        lines = [
            'procedure TBase%d.SetV(x: Int64);' % k, 'begin', '  FV := x * 2;', 'end;', '',
            'function TBase%d.Calc(x: Int64): Int64;' % k, 'begin', '  Result := x + FV;', 'end;', '',
            'function TDer%d.Calc(x: Int64): Int64;' % k, 'begin', '  Result := inherited Calc(x) * %d;' % rng.randint(2, 9), 'end;', '',
            'function TCnt%d.Get: Int64;' % k, 'begin', '  Result := N;', 'end;', '',
            'destructor TCnt%d.Destroy;' % k, 'begin', '  Mix(N + 1000);', '  inherited;', 'end;', '',
            'constructor TBox%d<T>.Create(const x: T);' % k, 'begin', '  Item := x;', 'end;', '',
            'function TBox%d<T>.Swap(const x: T): T;' % k, 'begin', '  Result := Item;', '  Item := x;', 'end;', '',
            'procedure Test%d;' % k, 'var', '  b: TBase%d;' % k, '  i1, i2: ICnt%d;' % k, '  c: TCnt%d;' % k,
            '  bx: TBox%d<Int64>;' % k, '  bs: TBox%d<string>;' % k, '  j: LongInt;', 'begin', '  cs := 0;',
            '  for j := 0 to %d do' % rng.randint(1, 4), '  begin',
            '    if Odd(j) then b := TDer%d.Create else b := TBase%d.Create;' % (k, k),
            '    b.V := j + %d;' % rng.randint(-9, 9), '    Mix(b.Calc(j));', '    Mix(b.V);', '    b.Free;', '  end;',
            '  c := TCnt%d.Create;' % k, '  c.N := %d;' % rng.randint(0, 99), '  i1 := c;', '  i2 := i1;',
            '  Mix(i2.Get);', '  i1 := nil;', '  Mix(i2.Get * 2);', '  i2 := nil;',
            '  bx := TBox%d<Int64>.Create(%d);' % (k, rng.randint(-99, 99)), '  Mix(bx.Swap(5));', '  Mix(bx.Item);', '  bx.Free;',
            "  bs := TBox%d<string>.Create('abc');" % k, "  Mix(Length(bs.Swap('xy')));", '  Mix(Length(bs.Item));', '  bs.Free;',
            "  writeln('T%d ', cs);" % k, 'end;']
        self.count('class_virtual')
        self.count('property')
        self.count('interface_refcount')
        self.count('generic')
        self.add_text(k, lines)

    def test_exceptions(self):
        rng = self.rng
        k = self.new_test()
        n = rng.randint(2, 8)
        m = rng.randint(1, n)
        lines = [
            'function Fin%d(x: LongInt): LongInt;' % k, 'begin', '  Result := x;', '  try',
            '    if x > %d then' % m, '      Exit(x * 2);', '    Result := x + 1;', '  finally',
            '    Mix(x + 500);', '  end;', 'end;', '',
            'procedure Test%d;' % k, 'var', '  i, j: LongInt;', 'begin', '  cs := 0;',
            '  for i := 0 to %d do' % n, '  begin', '    try', '      if i = %d then' % rng.randint(0, n),
            '        continue;', '      if i = %d then' % rng.randint(m, n + 2), '        break;',
            '      Mix(i);', '    finally', '      Mix(i * 10);', '    end;', '  end;',
            '  for i := 0 to %d do' % n, '    Mix(Fin%d(i));' % k,
            '  j := 0;', '  while j < %d do' % n, '  begin', '    Inc(j);', '    try', '      try',
            '        if j mod %d = 0 then' % rng.randint(2, 3), '          raise EProgen.Create(j);',
            '        Mix(j);', '      finally', '        Mix(-j);', '      end;', '    except',
            '      on E: EProgen do', '        Mix(E.Code * 7);', '    end;', '  end;',
            "  writeln('T%d ', cs);" % k, 'end;']
        self.count('try_finally')
        self.count('try_except')
        self.count('raise')
        self.count('exit_through_finally')
        self.count('break_through_finally')
        self.count('continue_through_finally')
        self.add_text(k, lines)


def subst_lits(e, env):
    k = e[0]
    if k == 'var':
        v = env[e[1]][1]
        return ('lit', v)
    if k in ('bin', 'cmp'):
        return (k, e[1], subst_lits(e[2], env), subst_lits(e[3], env))
    if k in ('neg', 'not'):
        return (k, subst_lits(e[1], env))
    if k in ('shl', 'shr'):
        return (k, subst_lits(e[1], env), e[2])
    return e


def exact_value(e):
    """The mathematical value, or None where the constant form may be typed
    otherwise than the run-time form (negative shifts and logic)."""
    k = e[0]
    if k == 'lit':
        return e[1]
    if k == 'bin':
        a, b = exact_value(e[2]), exact_value(e[3])
        if a is None or b is None:
            return None
        op = e[1]
        if op in ('div', 'mod'):
            if b == 0:
                return None
            return tdiv(a, b) if op == 'div' else tmod(a, b)
        if op in ('and', 'or'):
            if a < 0 or b < 0:
                return None
            return a & b if op == 'and' else a | b
        r = {'+': a + b, '-': a - b, '*': a * b}[op]
        return r if fits('LongInt', r) else None
    if k in ('shl', 'shr'):
        a = exact_value(e[1])
        if a is None or a < 0:
            return None
        r = a << e[2] if k == 'shl' else a >> e[2]
        return r if fits('LongInt', r) else None
    return None


class Program(Gen, Templates):
    KINDS = ['int_statements', 'int_statements', 'int_statements', 'const_fold', 'enums', 'sets',
             'records_arrays', 'strings', 'reals', 'params', 'closures', 'classes', 'exceptions']

    def build(self):
        rng = self.rng
        kinds = [rng.choice(self.KINDS) for _ in range(rng.randint(3, 6))]
        if rng.random() < 0.3:
            kinds.append('with_closure')
        for kind in kinds:
            getattr(self, 'test_' + kind)()
        self.count('programs')
        if self.safe:
            self.count('programs_safe')
        if self.checks_in_source:
            self.count('programs_checks_in_source')
        return self.render()

    def render(self):
        """The program's text, or None when a test's statements no longer run."""
        # The helpers wrap; the tests run with the checks of the command line
        # (safe programs), with the checks on, or wrapping.
        on = '{$POP}' + ('{$R+}{$Q+}' if self.checks_in_source else '' if self.safe else '{$R-}{$Q-}')
        out = ['{ progen seed=%d safe=%d%s }' % (self.seed, int(self.safe),
                                                  ' ' + WITH_KNOWN_FLAG if self.with_known else ''),
               '{$mode delphi}{$H+}',
               'program progen;', '', '{$PUSH}{$R-}{$Q-}', 'type',
               '  EProgen = class(TObject)', '    Code: Int64;', '    constructor Create(c: Int64);', '  end;']
        for t in self.tests:
            out += t.types
        out += ['', 'var', '  cs: Int64;', '  gSink: Int64;']
        for t in self.tests:
            out += t.global_lines() if isinstance(t, IntTest) else []
        out += ['',
                'constructor EProgen.Create(c: Int64);', 'begin', '  Code := c;', 'end;', '',
                'procedure Mix(v: Int64);', 'begin', '  cs := (cs xor v) * %d;' % FNV, 'end;', '',
                'procedure MixU(v: QWord);', 'begin', '  cs := (cs xor Int64(v)) * %d;' % FNV, 'end;', '',
                'function Side(n: Int64; b: Boolean): Boolean;', 'begin', '  Mix(n);', '  Result := b;', 'end;', '',
                'function OpI(v: Int64): Int64;', 'begin', '  gSink := v;', '  Result := gSink;', 'end;', '',
                'function IntToStrP(v: Int64): string;', 'begin', '  Str(v, Result);', 'end;', '', on, '']
        for t in self.tests:
            lines = t.lines()
            if lines is None:
                return None
            out += lines + ['']
        out += ['begin'] + ['  Test%d;' % t.k for t in self.tests] + ['end.']
        return '\n'.join(out) + '\n'


def generate(seed, with_known=False):
    """(text, counts of constructs, the program's model for the reducer)."""
    p = Program(seed, with_known)
    text = p.build()
    return text, p.counts, p


def main():
    ap = argparse.ArgumentParser(description='Writes a random self-checking program.')
    ap.add_argument('seed', type=int)
    ap.add_argument('--out', help='file to write (default: standard output)')
    ap.add_argument('--counts', help='file for the counts of constructs, as JSON')
    ap.add_argument('--with-known', action='store_true',
                    help='also make constructs of faults already known')
    args = ap.parse_args()
    text, counts, _ = generate(args.seed, args.with_known)
    if args.out:
        with open(args.out, 'w') as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    if args.counts:
        with open(args.counts, 'w') as f:
            json.dump(counts, f)


if __name__ == '__main__':
    main()
