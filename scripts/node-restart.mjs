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
