// Shared by the runners of WebAssembly modules.
//
// Node 20's engine can crash (SIGSEGV) flushing the bytecode of functions
// while a program's exit unwinds the WebAssembly stack; without bytecode
// flushing it does not.  A runner started without --no-flush-bytecode
// starts itself again with it, so that running it with plain `node` works;
// the child's exit code (or signal) becomes the runner's.
import process from 'node:process';
import { spawnSync } from 'node:child_process';

export function runWithoutBytecodeFlushing() {
  if (process.execArgv.includes('--no-flush-bytecode')) return;
  const again = spawnSync(process.execPath,
    ['--no-flush-bytecode', ...process.execArgv, process.argv[1], ...process.argv.slice(2)],
    { stdio: 'inherit' });
  if (again.error) {
    console.error(`${process.argv[1]}: cannot start node again: ${again.error.message}`);
    process.exit(1);
  }
  if (again.signal) process.kill(process.pid, again.signal);
  process.exit(again.status ?? 1);
}
