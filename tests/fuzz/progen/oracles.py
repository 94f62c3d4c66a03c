"""Oracles over the programs of progen.py: one program compiled under two
configurations must compile, validate, run and print the same, and print the
values its {=...} comments give.

A configuration is a name and its options; "base" is -O- and the others are
compared with it.  A finding is a (kind, detail) pair:

  internal-error   the compiler reported an internal error (detail: its number)
  crash            the compiler died of a signal
  refusal          the compiler refused the program (detail: first message number)
  invalid-module   wasm-validate rejected the module
  trap             the module trapped or ended with a run-time error
  timeout          the module ran past the time limit
  value            a line differs from the value its {=...} comment gives
  difference       the output differs from the base configuration's
"""

import json
import os
import re
import select
import shutil
import subprocess
import tempfile
import threading

CONFIGS = {
    'base': ['-O-'],
    'O1': ['-O1'],
    'O2': ['-O2'],
    'O3': ['-O3'],
    'O4': ['-O4'],
    'legacy': ['-O-', '-CTLEGACYEXCEPTIONS'],
    'xe': ['-O-', '-Xe'],
    'llvm-mc': ['-O-', '-Allvm-mc'],
    'checks': ['-O-', '-Cr', '-Co'],
}
# The configurations compared with the base, in the order a campaign rotates
# through them.
OTHERS = ['O1', 'O2', 'O3', 'O4', 'legacy', 'xe', 'llvm-mc', 'checks']
# Lines of real arithmetic ("R...") are compared everywhere but at -O4.
REALS_APART = {'O4'}

EXPECT_RE = re.compile(r"writeln\('([A-Z]\d+) ', [^;]*\);\s*\{=(-?\d+)\}")
HEADER_RE = re.compile(r'\{ progen seed=(\d+) safe=(\d)[^}]*\}')
INTERNAL_RE = re.compile(r'[Ii]nternal error (\d+)')
MSGNUM_RE = re.compile(r'\((\d{4,})\)|Error: (.*)')


NODE_FLAGS = ['--no-warnings', '--no-flush-bytecode', '--no-turbo-fast-api-calls']


class ModuleRunner:
    """One Node process (run-server.mjs) that runs modules one after another
    for one thread; started again after a run it had to stop."""

    def __init__(self, script):
        self.script = script
        self.proc = None

    def stop(self):
        if self.proc is not None:
            self.proc.kill()
            self.proc.wait()
            self.proc = None

    def run(self, module, work, timeout):
        """(exit code, stdout, stderr) of the module, or None after `timeout`
        seconds."""
        if self.proc is None:
            self.proc = subprocess.Popen(['node'] + NODE_FLAGS + [self.script], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out_file = os.path.join(work, 'run.out')
        err_file = os.path.join(work, 'run.err')
        request = {'module': module, 'dir': work, 'stdout': out_file, 'stderr': err_file}
        try:
            self.proc.stdin.write((json.dumps(request) + '\n').encode())
            self.proc.stdin.flush()
            ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
            line = self.proc.stdout.readline() if ready else b''
        except OSError:
            line = b''
        if not line:
            # Past the time limit, or Node itself died: the process goes and
            # the next run starts another.
            died = self.proc.poll() is not None
            self.stop()
            if not ready:
                return None
            if died:
                return 139, read_text(out_file), 'run-server died'
        answer = json.loads(line)
        err = read_text(err_file)
        if 'error' in answer:
            err += '\n' + answer['error']
        return answer['code'], read_text(out_file), err


def read_text(path):
    try:
        with open(path, 'rb') as f:
            return f.read().decode('utf-8', 'replace')
    except OSError:
        return ''


class Tools:
    def __init__(self, build, root, timeout=10.0):
        self.build = os.path.abspath(build)
        self.root = os.path.abspath(root)
        self.zek = os.path.join(self.build, 'zek')
        self.server = os.path.join(self.root, 'tests', 'fuzz', 'progen', 'run-server.mjs')
        self.timeout = timeout
        self.env = dict(os.environ, ZEKDIR=self.build)
        # A Node process per thread; each ends when the campaign does (its
        # input closes).
        self.local = threading.local()

    def run_module(self, module, work):
        runner = getattr(self.local, 'runner', None)
        if runner is None:
            runner = self.local.runner = ModuleRunner(self.server)
        return runner.run(module, work, self.timeout)


def program_info(text):
    m = HEADER_RE.search(text)
    safe = bool(m and m.group(2) == '1')
    expects = {tag: val for tag, val in EXPECT_RE.findall(text)}
    return safe, expects


def applicable(config, text):
    """-Cr -Co only for programs that stay in range."""
    if config == 'checks':
        return program_info(text)[0]
    return True


class Result:
    def __init__(self):
        self.finding = None      # (kind, detail) of this configuration alone
        self.output = ''
        self.messages = ''

    def lines(self, reals=True):
        out = self.output.splitlines()
        if not reals:
            out = [l for l in out if not l.startswith('R')]
        return out


def compile_and_run(tools, text, config, work):
    """Compiles and runs the program under one configuration in `work`."""
    res = Result()
    os.makedirs(work, exist_ok=True)
    src = os.path.join(work, 'prog.pp')
    with open(src, 'w') as f:
        f.write(text)
    module = os.path.join(work, 'prog.wasm')
    if os.path.exists(module):
        os.unlink(module)
    cmd = [tools.zek] + CONFIGS[config] + ['-FE' + work, '-FU' + work, src]
    try:
        p = subprocess.run(cmd, env=tools.env, cwd=work, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=120)
    except subprocess.TimeoutExpired:
        res.finding = ('crash', 'compile timeout')
        return res
    res.messages = p.stdout.decode('utf-8', 'replace')
    m = INTERNAL_RE.search(res.messages)
    if m:
        res.finding = ('internal-error', m.group(1))
        return res
    if p.returncode < 0:
        res.finding = ('crash', 'signal %d' % -p.returncode)
        return res
    if p.returncode != 0 or not os.path.exists(module):
        detail = 'exit %d' % p.returncode
        for line in res.messages.splitlines():
            if 'Error' in line or 'Fatal' in line:
                detail = re.sub(r'^.*?(Error|Fatal)', r'\1', line).strip()[:120]
                break
        res.finding = ('refusal', detail)
        return res
    features = ['--enable-exceptions'] if 'LEGACYEXCEPTIONS' in ' '.join(CONFIGS[config]) else []
    v = subprocess.run(['wasm-validate'] + features + [module], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    if v.returncode != 0:
        out = v.stdout.decode('utf-8', 'replace').strip().splitlines()
        detail = out[0] if out else 'invalid'
        m = re.search(r'error: .*', detail)
        res.finding = ('invalid-module', (m.group(0) if m else detail)[:120])
        return res
    ran = tools.run_module(module, work)
    if ran is None:
        res.finding = ('timeout', '')
        return res
    code, res.output, err = ran
    if code != 0:
        m = re.search(r'RuntimeError: ([^\n]*)', err)
        if m:
            detail = m.group(1)
        else:
            m = re.search(r'Runtime error (\d+)', res.output + err)
            detail = 'runtime error %s' % m.group(1) if m else 'exit %d' % code
        res.finding = ('trap', detail[:120])
    return res


def value_mismatch(text, res, reals=True):
    """The first tag whose printed value differs from its {=...}, or None."""
    _, expects = program_info(text)
    seen = {}
    for line in res.lines(reals):
        parts = line.split(' ', 1)
        if len(parts) == 2:
            seen.setdefault(parts[0], parts[1].strip())
    for tag, val in expects.items():
        if seen.get(tag) != val:
            return tag
    return None


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return x.split(' ', 1)[0]
    if len(a) != len(b):
        return 'length'
    return None


def check(tools, text, configs, work, results=None):
    """Runs the base and the given configurations; returns (findings,
    results), each finding a (kind, detail, config)."""
    findings = []
    results = {} if results is None else results
    for cfg in ['base'] + [c for c in configs if c != 'base']:
        if cfg not in results:
            results[cfg] = compile_and_run(tools, text, cfg, os.path.join(work, cfg))
        res = results[cfg]
        if res.finding:
            findings.append(res.finding + (cfg,))
            continue
        reals = cfg not in REALS_APART
        tag = value_mismatch(text, res, reals)
        if tag and cfg == 'base':
            findings.append(('value', tag, cfg))
            continue
        base = results['base']
        if cfg != 'base' and not base.finding:
            d = first_difference(base.lines(reals), res.lines(reals))
            if d:
                findings.append(('difference', d, cfg))
    return findings, results


def same_finding(f, g):
    """Whether a finding of a reduced program is the one being reduced."""
    if f[0] != g[0] or f[2] != g[2]:
        return False
    if f[0] in ('internal-error', 'invalid-module', 'crash'):
        return f[1] == g[1]
    if f[0] == 'refusal':
        # The same message, places apart.
        return re.sub(r'\d+', '', f[1]) == re.sub(r'\d+', '', g[1])
    return True


def reproduces(tools, text, finding, work):
    """Whether `text` still shows `finding` (and compiles in the base
    configuration, unless the finding is the base's own)."""
    kind, detail, cfg = finding
    shutil.rmtree(work, ignore_errors=True)
    results = {}
    base = compile_and_run(tools, text, 'base', os.path.join(work, 'base'))
    results['base'] = base
    if cfg != 'base' and base.finding:
        return False
    if cfg == 'base':
        if kind == 'value':
            return not base.finding and value_mismatch(text, base) is not None
        return base.finding is not None and same_finding(base.finding + ('base',), finding)
    if kind == 'value':
        return False
    findings, _ = check(tools, text, [cfg], work, results)
    return any(same_finding(f, finding) for f in findings if f[2] == cfg)


def scratch_dir(parent=None):
    return tempfile.mkdtemp(prefix='progen-', dir=parent)
