// Runs a WASI module whose program imports host values of WebAssembly
// reference types from "env":
//   node reference-host.mjs module.wasm
// host_object gives one JavaScript object (an externref that is not null),
// host_same(a, b) tells whether two externrefs are the same value,
// host_start gives the module's own exported _start (a funcref that is not
// null) and host_is_start(f) tells whether a funcref is that function.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';
import process from 'node:process';

const [file] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [file], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(file));
const object = { name: 'host object' };
let instance = null;
const env = {
  host_object: () => object,
  host_same: (a, b) => (a === b ? 1 : 0),
  host_start: () => instance.exports._start,
  host_is_start: (f) => (f === instance.exports._start ? 1 : 0),
};
instance = await WebAssembly.instantiate(module, { ...wasi.getImportObject(), env });
process.exit(wasi.start(instance) ?? 0);
