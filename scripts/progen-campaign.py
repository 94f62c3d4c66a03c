#!/usr/bin/env python3
"""Runs a campaign of random self-checking programs (tests/fuzz/progen).

Each program is compiled and run at -O- (the base) and under a rotating
sample of the other configurations (at least two per program, all of them
equally often over a campaign), and every module is validated.  A program
whose configurations disagree, or that is refused, crashes the compiler,
makes an invalid module, traps or prints a value other than the one the
generator worked out, is a finding: it goes with its outputs into
OUT/findings/<kind>-<seed>-<config>/ and is cut down to a small program
there (reduced.pp).  The summary gives the programs run per configuration,
the findings by kind and the counts of the constructs made.

  scripts/progen-campaign.py --seeds 1000:1100 -j4
  scripts/progen-campaign.py --new 500 -j4
  scripts/progen-campaign.py --replay tests/fuzz/regressions/progen
"""

import argparse
import json
import os
import shutil
import sys
import threading
import time
from collections import Counter
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'fuzz', 'progen'))

import oracles  # noqa: E402
import progen  # noqa: E402
import reduce as reducer  # noqa: E402


def configs_for(seed, text, per_program):
    """The configurations besides the base a program runs under."""
    others = [c for c in oracles.OTHERS if oracles.applicable(c, text)]
    first = seed * per_program
    return [others[(first + i) % len(others)] for i in range(min(per_program, len(others)))]


def parse_seeds(seed_range):
    a, _, b = seed_range.partition(':')
    return range(int(a), int(b)) if b else [int(a)]


def check_in_scratch(tools, text, configs, scratch):
    """Runs the oracles on one program in a folder of its own, removed after."""
    work = oracles.scratch_dir(scratch)
    try:
        return oracles.check(tools, text, configs, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def write_finding(out, seed, text, finding, results, configs):
    kind, detail, cfg = finding
    name = '%s-%s-%s' % (kind, seed, cfg)
    folder = os.path.join(out, 'findings', name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'prog.pp'), 'w') as f:
        f.write(text)
    info = {'seed': seed, 'with_known': progen.WITH_KNOWN_FLAG in text, 'kind': kind, 'detail': detail, 'config': cfg,
            'options': oracles.CONFIGS[cfg], 'configs': ['base'] + configs,
            'outputs': {c: r.output for c, r in results.items()},
            'messages': {c: r.messages for c, r in results.items()}}
    with open(os.path.join(folder, 'finding.json'), 'w') as f:
        json.dump(info, f, indent=1)
    return folder


def write_summary(out, args, programs, per_config, findings, constructs, start):
    by_cause = Counter((f[0], f[1], f[2]) for _, f, _ in findings)
    summary = {'programs': programs, 'seeds': args.seeds, 'per_config': per_config,
               'findings': len(findings),
               'by_cause': {'%s | %s | %s' % k: n for k, n in by_cause.items()},
               'constructs': constructs, 'seconds': round(time.time() - start)}
    with open(os.path.join(out, 'summary.json'), 'w') as f:
        json.dump(summary, f, indent=1, sort_keys=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', default=os.path.join(ROOT, 'build'), help='build folder with zek and rtl')
    ap.add_argument('--seeds', default='1:101', help='FIRST:END (END not included), or one seed')
    ap.add_argument('--new', type=int, metavar='N',
                    help='N programs of seeds not used before (from the clock), instead of --seeds')
    ap.add_argument('-j', '--jobs', type=int, default=2)
    ap.add_argument('--out', help='folder for findings and the summary (default BUILD/progen)')
    ap.add_argument('--per-program', type=int, default=2, help='configurations besides the base per program')
    ap.add_argument('--configs', help='comma-separated configurations to use instead of the rotation')
    ap.add_argument('--timeout', type=float, default=10.0, help='seconds a module may run')
    ap.add_argument('--no-reduce', action='store_true', help='keep findings as they are')
    ap.add_argument('--reduce-per-cause', type=int, default=1,
                    help='findings reduced per cause (kind, detail, configuration)')
    ap.add_argument('--reduce-budget', type=int, default=150, help='checks the reducer may run per finding')
    ap.add_argument('--with-known', action='store_true', help='also make constructs of faults already known')
    ap.add_argument('--replay', help='folder of kept programs: run each under every configuration')
    ap.add_argument('--quiet', action='store_true')
    args = ap.parse_args()

    tools = oracles.Tools(args.build, ROOT, args.timeout)
    if not os.path.exists(tools.zek):
        sys.exit('progen-campaign: no zek in %s (build first)' % tools.build)
    out = os.path.abspath(args.out or os.path.join(tools.build, 'progen'))
    os.makedirs(out, exist_ok=True)
    scratch = os.path.join(out, 'work')
    os.makedirs(scratch, exist_ok=True)

    if args.replay:
        return replay(tools, args, scratch)

    if args.new:
        first = int(time.time() * 1000) % (1 << 40) * 1000
        args.seeds = '%d:%d' % (first, first + args.new)
    seeds = list(parse_seeds(args.seeds))
    lock = threading.Lock()
    per_config = Counter()
    constructs = Counter()
    findings = []
    done = [0]
    start = time.time()

    # Making a program is Python work: it goes to processes of its own, so
    # that the threads that wait on the compiler and Node do not queue
    # behind one another for the interpreter.
    makers = ProcessPoolExecutor(max_workers=args.jobs)

    def one(seed):
        try:
            text, counts, _ = makers.submit(progen.generate, seed, args.with_known).result()
        except Exception as ex:  # a fault of the generator: say so and go on
            with lock:
                print('generator failed for seed %d: %r' % (seed, ex), flush=True)
                per_config['generator-failed'] += 1
            return
        if args.configs:
            configs = [c for c in args.configs.split(',') if c != 'base' and oracles.applicable(c, text)]
        else:
            configs = configs_for(seed, text, args.per_program)
        found, results = check_in_scratch(tools, text, configs, scratch)
        with lock:
            done[0] += 1
            constructs.update(counts)
            for c in ['base'] + configs:
                per_config[c] += 1
            for f in found:
                folder = write_finding(out, seed, text, f, results, configs)
                findings.append((seed, f, folder))
                if not args.quiet:
                    print('finding: %s %s (%s) seed %d -> %s' % (f[0], f[2], f[1], seed, folder), flush=True)
            if done[0] % 50 == 0:
                write_summary(out, args, done[0], per_config, findings, constructs, start)
            if not args.quiet and done[0] % 50 == 0:
                print('%d programs, %d findings, %.0f s' % (done[0], len(findings), time.time() - start),
                      flush=True)

    with makers, ThreadPoolExecutor(max_workers=args.jobs) as pool:
        list(pool.map(one, seeds))

    by_cause = Counter((f[0], f[1], f[2]) for _, f, _ in findings)
    reduced = {}
    if not args.no_reduce:
        todo = []
        seen = Counter()
        for seed, f, folder in findings:
            cause = (f[0], f[1], f[2])
            if seen[cause] < args.reduce_per_cause:
                seen[cause] += 1
                todo.append((seed, f, folder))

        def red(item):
            seed, f, folder = item
            work = oracles.scratch_dir(scratch)
            try:
                with open(os.path.join(folder, 'prog.pp')) as fh:
                    original = fh.read()
                text = reducer.reduce_finding(tools, seed, args.with_known, f, work, args.reduce_budget,
                                              original)
            finally:
                shutil.rmtree(work, ignore_errors=True)
            with open(os.path.join(folder, 'reduced.pp'), 'w') as fh:
                fh.write(text)
            with lock:
                reduced[folder] = text.count('\n')
                if not args.quiet:
                    print('reduced %s to %d lines' % (folder, reduced[folder]), flush=True)

        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            list(pool.map(red, todo))

    write_summary(out, args, len(seeds), per_config, findings, constructs, start)
    print('programs: %d (%s), %.0f s' % (len(seeds), args.seeds, time.time() - start))
    print('runs per configuration: ' + ', '.join('%s %d' % kv for kv in sorted(per_config.items())))
    print('findings: %d' % len(findings))
    for (kind, detail, cfg), n in sorted(by_cause.items()):
        print('  %-15s %-8s %4d  %s' % (kind, cfg, n, detail))
    if findings:
        print('findings are in %s' % os.path.join(out, 'findings'))
    return 1 if findings else 0


def replay(tools, args, scratch):
    """Runs each kept program under every configuration that applies."""
    failed = 0
    names = sorted(n for n in os.listdir(args.replay) if n.endswith('.pp')) \
        if os.path.isdir(args.replay) else []
    lock = threading.Lock()

    def one(name):
        nonlocal failed
        with open(os.path.join(args.replay, name)) as f:
            text = f.read()
        configs = [c for c in oracles.OTHERS if oracles.applicable(c, text)]
        found, _ = check_in_scratch(tools, text, configs, scratch)
        with lock:
            if found:
                failed += 1
                for kind, detail, cfg in found:
                    print('FAIL %s: %s under %s (%s)' % (name, kind, cfg, detail), flush=True)
            elif not args.quiet:
                print('ok %s' % name, flush=True)

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        list(pool.map(one, names))
    print('%d programs replayed, %d failed' % (len(names), failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
