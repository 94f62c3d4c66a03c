// Shared by the runners of WebAssembly modules.
//
// Node 20's engine has two faults that can end a program's run with a
// crash (SIGSEGV) after its correct output, so that the exit code is not
// the program's:
// - flushing the bytecode of functions while a program's exit unwinds the
//   WebAssembly stack (--no-flush-bytecode avoids it);
// - a garbage collection inside a fast API call of node:wasi (fd_write of a
//   program with a large heap) reaching the WASI object's destructor while
//   wasi.start still runs (--no-turbo-fast-api-calls avoids it).
// A runner started without these flags starts itself again with them, so
// that running it with plain `node` works; the child's exit code (or
// signal) becomes the runner's.
import process from 'node:process';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

// The flags every runner needs; the runners that start Node themselves
// pass them on.
export const nodeRunnerFlags = ['--no-flush-bytecode', '--no-turbo-fast-api-calls'];

export function runWithRunnerFlags() {
  const missing = nodeRunnerFlags.filter((flag) => !process.execArgv.includes(flag));
  if (missing.length === 0) return;
  const again = spawnSync(process.execPath,
    [...missing, ...process.execArgv, process.argv[1], ...process.argv.slice(2)],
    { stdio: 'inherit' });
  if (again.error) {
    console.error(`${process.argv[1]}: cannot start node again: ${again.error.message}`);
    process.exit(1);
  }
  if (again.signal) process.kill(process.pid, again.signal);
  process.exit(again.status ?? 1);
}

// What a program that ran out of stack writes, as the runtime library's
// stack check writes it (run-time error 202).
export const stackOverflowMessage = 'Runtime error 202\n';

// Whether error is the engine's own call stack running out: a recursion
// deeper than Node's stack, whatever the program's own stack still holds.
export function isEngineStackOverflow(error) {
  return error instanceof RangeError && /Maximum call stack size exceeded/.test(error.message);
}

// The flag that gives the engine on Node's main thread the stack that the
// thread itself really has: the soft limit on a process's stack
// (/proc/self/limits, inherited by a child), less 1 MiB for what Node and
// the C++ code below the engine use, at most 64 MiB.  None where the limit
// cannot be read or leaves no more than the engine's usual stack: a
// --stack-size beyond the thread's stack would crash the process.
export function mainThreadStackFlags() {
  let text;
  try {
    text = readFileSync('/proc/self/limits', 'utf8');
  } catch {
    return [];
  }
  const line = /^Max stack size\s+(\S+)/m.exec(text);
  if (line === null) return [];
  const mib = 1024 * 1024;
  const limit = line[1] === 'unlimited' ? Infinity : Number(line[1]);
  if (!Number.isFinite(limit) && line[1] !== 'unlimited') return [];
  const kib = Math.floor(Math.min(limit - mib, 64 * mib) / 1024);
  return kib > 1024 ? [`--stack-size=${kib}`] : [];
}
