// Runs a WebAssembly module under Node's WASI preview 1 implementation:
//   node wasi-run.mjs module.wasm [arguments...]
// The module's exit code becomes this process's exit code; a trap ends
// the process with its error on standard error and exit code 1.
//
// The module runs in a worker thread whose engine stack is many times the
// program's own stack, so that a deep recursion meets the program's own
// limit first: its stack check (-Ct), or the end of its stack.  A program
// that runs out of stack ends as a run-time error 202 does ("Runtime error
// 202" on standard error, exit code 202), also where the engine's own
// stack ran out first or a trap came with the stack pointer outside the
// program's stack (without stack checks the stack runs into the free area
// below it, then out of the memory).  Where the module's name section
// names the runtime library's routine of run-time errors, the runner calls
// it, as the stack check would: the exit procedures and finalisations run
// and buffered output and files are written.  In a module without that
// name (another runtime's, or one stripped of its names) only the
// engine's stack running out is told from other traps.
import { readFile } from 'node:fs/promises';
import { Worker, isMainThread, parentPort } from 'node:worker_threads';
import { WASI } from 'node:wasi';
import process from 'node:process';
import { isEngineStackOverflow, runWithRunnerFlags, stackOverflowMessage } from './node-restart.mjs';
import {
  KIND_FUNCTION, KIND_GLOBAL, functionSignature, moduleSections, namedIndex, stackPointer, withExports,
} from './wasm-module.mjs';

// The layout of the runtime library: the main stack lies above a free
// area of 64 KiB, and its stack check keeps 16 KiB below a frame for the
// report of the error.
const STACK_BOTTOM = 65536;
const STACK_RESERVE = 16384;
const RUN_ERROR_ROUTINE = 'SYSTEM_$$_ZEK_RUN_ERROR$LONGINT';
// The names under which the runner exports what it needs.
const STACK_POINTER_EXPORT = 'zek-runner:stack-pointer';
const RUN_ERROR_EXPORT = 'zek-runner:run-error';
// The engine's stack: this many times the program's, within these bounds
// (MiB); the thread's stack is reserved, not used, until it is needed.
const ENGINE_STACK_FACTOR = 16;
const ENGINE_STACK_MIN_MB = 64;
const ENGINE_STACK_MAX_MB = 1024;

// The module with the stack pointer and the runtime library's routine of
// run-time errors exported, and the layout {top} of the program's stack;
// the module unchanged and null when it is not one of the runtime
// library's (no such routine in its name section, or no stack above the
// free area).
function prepareModule(bytes) {
  try {
    const sections = moduleSections(bytes);
    const pointer = stackPointer(bytes, sections);
    const index = namedIndex(bytes, 1, RUN_ERROR_ROUTINE, sections);
    if (pointer === null || pointer.top <= STACK_BOTTOM || index === undefined) return { bytes, layout: null };
    const signature = functionSignature(bytes, index, sections);
    if (signature === undefined || signature.params.join() !== 'i32' || signature.results.length !== 0)
      return { bytes, layout: null };
    const added = [
      { name: STACK_POINTER_EXPORT, kind: KIND_GLOBAL, index: pointer.index },
      { name: RUN_ERROR_EXPORT, kind: KIND_FUNCTION, index },
    ];
    return { bytes: withExports(bytes, added, sections), layout: { top: pointer.top } };
  } catch {
    // Not a module this runner understands: WebAssembly.compile says why.
    return { bytes, layout: null };
  }
}

function engineStackMb(layout) {
  if (layout === null) return ENGINE_STACK_MIN_MB;
  const wanted = Math.ceil((layout.top - STACK_BOTTOM) * ENGINE_STACK_FACTOR / 2 ** 20);
  return Math.min(ENGINE_STACK_MAX_MB, Math.max(ENGINE_STACK_MIN_MB, wanted));
}

async function main() {
  // With the flags that keep Node 20 from crashing (see node-restart.mjs).
  runWithRunnerFlags();
  const [file, ...args] = process.argv.slice(2);
  if (!file) {
    console.error('usage: wasi-run.mjs module.wasm [arguments...]');
    process.exit(2);
  }
  const { bytes, layout } = prepareModule(await readFile(file));
  // The worker starts while the module compiles; it gets the module in a
  // message.
  const compiled = WebAssembly.compile(bytes);
  const start = (stackSizeMb) => {
    const options = {};
    if (stackSizeMb !== undefined) options.resourceLimits = { stackSizeMb };
    const worker = new Worker(new URL(import.meta.url), options);
    let started = false;
    worker.on('online', () => { started = true; });
    worker.on('message', ({ code, text }) => {
      if (text) process.stderr.write(text);
      process.exit(code);
    });
    worker.on('error', (error) => {
      // A thread with that large a stack could not be made: the engine's
      // usual stack then.
      if (!started && stackSizeMb !== undefined) {
        start(undefined);
        return;
      }
      process.stderr.write(`wasi-run.mjs: ${error && error.stack || error}\n`);
      process.exit(1);
    });
    compiled.then((module) => worker.postMessage({ module, args: [file, ...args], layout }));
  };
  try {
    start(engineStackMb(layout));
  } catch {
    start(undefined);
  }
  // A module that does not compile ends the process with its error.
  await compiled;
}

// Thrown through the module's frames to end the program at proc_exit.
class ProcExit {
  constructor(code) { this.code = code; }
}

// Runs the program; its outcome {code, text}, text for standard error.
function runProgram({ module, args, layout }) {
  const wasi = new WASI({ version: 'preview1', args, env: {}, preopens: { '.': '.' }, returnOnExit: true });
  const wasiImports = wasi.getImportObject().wasi_snapshot_preview1;
  // Whether the program wrote to standard error while the runner ended it.
  let ending = false;
  let wroteError = false;
  const imports = {
    wasi_snapshot_preview1: {
      ...wasiImports,
      proc_exit(code) { throw new ProcExit(code >>> 0); },
      fd_write(fd, iovs, count, written) {
        if (ending && fd === 2) wroteError = true;
        return wasiImports.fd_write(fd, iovs, count, written);
      },
    },
  };
  const instance = new WebAssembly.Instance(module, imports);
  const pointer = layout === null ? null : instance.exports[STACK_POINTER_EXPORT];

  // Whether the program ran out of stack: the engine's, or its own with
  // the stack pointer left below the stack (or wrapped around to the top
  // of the address space).
  const ranOutOfStack = (error) => {
    if (isEngineStackOverflow(error)) return true;
    if (pointer === null || !(error instanceof WebAssembly.RuntimeError)) return false;
    const value = pointer.value >>> 0;
    return value < STACK_BOTTOM || value > layout.top;
  };

  // Ends the program with run-time error 202 through the runtime library
  // where the module lets the runner call it.  No frame of the program is
  // left: the routine may use the stack from where the program left it,
  // or, where that is outside the stack or too close to its end, from
  // the reserve above the end.
  const endWithStackOverflow = () => {
    if (layout !== null) {
      const value = pointer.value >>> 0;
      if (value < STACK_BOTTOM + STACK_RESERVE || value > layout.top)
        pointer.value = Math.min(STACK_BOTTOM + STACK_RESERVE, layout.top) | 0;
      ending = true;
      try {
        instance.exports[RUN_ERROR_EXPORT](202);
      } catch (error) {
        if (error instanceof ProcExit) return { code: error.code };
      }
    }
    return { code: 202, text: wroteError ? undefined : stackOverflowMessage };
  };

  try {
    return { code: wasi.start(instance) ?? 0 };
  } catch (error) {
    if (error instanceof ProcExit) return { code: error.code };
    if (ranOutOfStack(error)) return endWithStackOverflow();
    return { code: 1, text: `${error && error.stack || error}\n` };
  }
}

if (isMainThread) {
  await main();
} else {
  parentPort.once('message', (data) => parentPort.postMessage(runProgram(data)));
}
