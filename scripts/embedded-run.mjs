// Calls one export of a WebAssembly module that runs without an operating
// system (the embedded target), after its initialisation "PASCALMAIN",
// and prints its result:
//   node embedded-run.mjs module.wasm export [arguments...]
// The arguments are converted by the export's parameter types, read from
// the module: a decimal integer for an i32 (from -2147483648 to 4294967295,
// the values above 2147483647 as their two's complement) or an i64 (from
// -2^63 to 2^64-1 likewise), a decimal number with or without a fraction
// and exponent for an f32 or f64 ("inf", "-inf" and "nan" too).  The result
// is printed in the same form: integers in decimal, signed; a float as the
// shortest decimal that reads back as the same value; several results on
// one line, separated by blanks.
// Every function the module imports is given a stub that traps when it is
// called, so a module that reaches its host fails loudly instead of going
// on with a made-up answer.  A module that imports anything but functions
// is refused.  Exit code 0 after a call that returned, 1 when the call
// trapped (a recursion that ran out of stack among them), 2 for a wrong
// command line or module.
import { readFile } from 'node:fs/promises';
import process from 'node:process';
import { isEngineStackOverflow } from './node-restart.mjs';
import { KIND_FUNCTION, functionSignature, moduleExports, moduleSections } from './wasm-module.mjs';

function usageError(text) {
  console.error(`embedded-run: ${text}`);
  process.exit(2);
}

const INTEGER_RANGES = {
  i32: [-(2n ** 31n), 2n ** 32n - 1n],
  i64: [-(2n ** 63n), 2n ** 64n - 1n],
};

// The argument text as a value of the parameter type, or a usage error.
function convertArgument(text, type, position) {
  const what = `argument ${position} ("${text}")`;
  switch (type) {
    case 'i32':
    case 'i64': {
      if (!/^[-+]?[0-9]+$/.test(text)) usageError(`${what} is not an integer, as the ${type} parameter needs`);
      const value = BigInt(text);
      const [low, high] = INTEGER_RANGES[type];
      if (value < low || value > high) usageError(`${what} is outside the range of an ${type} parameter`);
      return type === 'i64' ? BigInt.asIntN(64, value) : Number(BigInt.asIntN(32, value));
    }
    case 'f32':
    case 'f64': {
      const special = { inf: Infinity, '+inf': Infinity, '-inf': -Infinity, nan: NaN };
      if (Object.hasOwn(special, text.toLowerCase())) return special[text.toLowerCase()];
      if (!/^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/.test(text))
        usageError(`${what} is not a number, as the ${type} parameter needs`);
      return Number(text);
    }
    default:
      return usageError(`the export's parameter ${position} is of type ${type}, which a command line cannot give`);
  }
}

// The shortest decimal of an f32 that reads back as the same f32.
function f32Text(value) {
  for (let digits = 1; digits < 17; digits++) {
    const text = value.toPrecision(digits);
    if (Math.fround(Number(text)) === value) return String(Number(text));
  }
  return String(value);
}

function resultText(value, type) {
  if (typeof value === 'number' && !Number.isFinite(value))
    return Number.isNaN(value) ? 'nan' : value > 0 ? 'inf' : '-inf';
  return type === 'f32' ? f32Text(value) : String(value);
}

const [file, exportName, ...args] = process.argv.slice(2);
if (!file || !exportName) usageError('usage: embedded-run.mjs module.wasm export [arguments...]');
const bytes = await readFile(file);
let module;
try {
  module = await WebAssembly.compile(bytes);
} catch (error) {
  usageError(`${file} is not a valid module: ${error.message}`);
}
const imports = {};
for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
  if (kind !== 'function')
    usageError(`the module imports the ${kind} ${from}.${name}, which is not provided`);
  imports[from] ??= {};
  imports[from][name] = () => {
    throw new Error(`the imported function ${from}.${name} was called`);
  };
}
// The export's signature, from the module's type, import, function and
// export sections.
let signature;
try {
  const sections = moduleSections(bytes);
  const exported = moduleExports(bytes, sections).find((entry) => entry.name === exportName);
  if (exported !== undefined && exported.kind === KIND_FUNCTION)
    signature = functionSignature(bytes, exported.index, sections);
} catch (error) {
  usageError(`${file}: ${error.message}`);
}
if (signature === undefined) usageError(`the module exports no function "${exportName}"`);
if (args.length !== signature.params.length)
  usageError(`"${exportName}" takes ${signature.params.length} argument(s) (${signature.params.join(', ') || 'none'}), not ${args.length}`);
const values = args.map((text, i) => convertArgument(text, signature.params[i], i + 1));

const instance = await WebAssembly.instantiate(module, imports);
const entry = instance.exports[exportName];
try {
  // The library's initialisation (its units' and its own) comes first, as
  // a host runs it once before any other export.
  const init = instance.exports.PASCALMAIN;
  if (exportName !== 'PASCALMAIN' && typeof init === 'function') init();
  const result = entry(...values);
  const results = signature.results.length > 1 ? result : [result];
  if (signature.results.length > 0)
    console.log(results.map((value, i) => resultText(value, signature.results[i])).join(' '));
} catch (error) {
  if (isEngineStackOverflow(error)) console.error('embedded-run: the call ran out of stack');
  else console.error(`embedded-run: ${error.message}`);
  process.exit(1);
}
