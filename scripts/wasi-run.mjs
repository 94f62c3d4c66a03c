// Runs a WebAssembly module under Node's WASI preview 1 implementation:
//   node wasi-run.mjs module.wasm [arguments...]
// The module's exit code becomes this process's exit code.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';
import process from 'node:process';
import { runWithRunnerFlags } from './node-restart.mjs';

// With the flags that keep Node 20 from crashing (see node-restart.mjs).
runWithRunnerFlags();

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
