// Calls one export of a WebAssembly module that runs without an operating
// system (the embedded target), after its initialisation "PASCALMAIN",
// and prints its result:
//   node embedded-run.mjs module.wasm export [integer arguments...]
// Every function the module imports is given a stub that traps when it is
// called, so a module that reaches its host fails loudly instead of going
// on with a made-up answer.  A module that imports anything but functions
// is refused.  Exit code 0 after a call that returned, 1 when the call
// trapped, 2 for a wrong command line or module.
import { readFile } from 'node:fs/promises';
import process from 'node:process';

const [file, exportName, ...args] = process.argv.slice(2);
if (!file || !exportName) {
  console.error('usage: embedded-run.mjs module.wasm export [integer arguments...]');
  process.exit(2);
}
const module = await WebAssembly.compile(await readFile(file));
const imports = {};
for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
  if (kind !== 'function') {
    console.error(`embedded-run: the module imports the ${kind} ${from}.${name}, which is not provided`);
    process.exit(2);
  }
  imports[from] ??= {};
  imports[from][name] = () => {
    throw new Error(`the imported function ${from}.${name} was called`);
  };
}
const instance = await WebAssembly.instantiate(module, imports);
const entry = instance.exports[exportName];
if (typeof entry !== 'function') {
  console.error(`embedded-run: the module exports no function "${exportName}"`);
  process.exit(2);
}
const values = args.map((text) => {
  if (!/^-?[0-9]+$/.test(text)) {
    console.error(`embedded-run: "${text}" is not an integer`);
    process.exit(2);
  }
  return Number(text);
});
try {
  // The library's initialisation (its units' and its own) comes first, as
  // a host runs it once before any other export.
  const init = instance.exports.PASCALMAIN;
  if (exportName !== 'PASCALMAIN' && typeof init === 'function') init();
  const result = entry(...values);
  if (result !== undefined) console.log(String(result));
} catch (error) {
  console.error(`embedded-run: ${error.message}`);
  process.exit(1);
}
