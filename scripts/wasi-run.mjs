// Runs a WebAssembly module under Node's WASI preview 1 implementation:
//   node wasi-run.mjs module.wasm [arguments...]
// The module's exit code becomes this process's exit code.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';
import process from 'node:process';
import { spawnSync } from 'node:child_process';

// Node 20's engine can crash (SIGSEGV) flushing the bytecode of functions
// while a program's exit unwinds the WebAssembly stack; without bytecode
// flushing it does not.  Started without --no-flush-bytecode, this runner
// starts itself again with it, so that running it with plain `node` works.
if (!process.execArgv.includes('--no-flush-bytecode')) {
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

const [file, ...args] = process.argv.slice(2);
if (!file) {
  console.error('usage: wasi-run.mjs module.wasm [arguments...]');
  process.exit(2);
}
const wasi = new WASI({ version: 'preview1', args: [file, ...args], env: {}, preopens: { '.': '.' }, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(file));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
const code = wasi.start(instance);
process.exit(code ?? 0);
