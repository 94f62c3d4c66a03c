// Runs a WebAssembly module of the WASI preview 1 threads target under
// Node:
//   node wasi-threads-run.mjs [--timeout=SECONDS] module.wasm [arguments...]
//
// The module imports its memory as "env"."memory"; this script makes a
// shared WebAssembly.Memory with the limits the import names.  Every thread
// of the program, the main one too, runs in a worker thread with its own
// instance of the module on that memory and its own WASI preview 1
// implementation (node:wasi, as wasi-run.mjs uses it).  "wasi"."thread-spawn"
// takes a thread id and asks this (main) thread for a new worker, which
// calls the export wasi_thread_start(thread id, start argument).
//
// The process ends with the program: with the code given to proc_exit by
// any thread, with 0 when _start returns, with 202 ("Runtime error 202" on
// standard error) when a thread's recursion runs out of the engine's stack
// before its own, and with 1 when a thread traps (its error goes to
// standard error).  A program still running after the timeout (default
// 120 seconds, 0 for none) ends with code 124.
import { readFile } from 'node:fs/promises';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { WASI } from 'node:wasi';
import process from 'node:process';
import v8 from 'node:v8';
import { isEngineStackOverflow, runWithRunnerFlags, stackOverflowMessage } from './node-restart.mjs';

// With the flags that keep Node 20 from crashing (see node-restart.mjs).
if (isMainThread) runWithRunnerFlags();

// The baseline WebAssembly compiler of Node 20's V8 loses a local that is
// live across a memory.atomic.wait32 that blocks (the function returns
// with the local's value gone); the optimising compiler alone keeps it.
v8.setFlagsFromString('--no-liftoff');

// Thread ids are positive and below 2^29 (the wasi-threads limit).
const MAX_THREAD_ID = 0x1fffffff;

// --- Reading the memory import's limits from the module's bytes -----------

function readUleb(bytes, state) {
  let result = 0n;
  let shift = 0n;
  for (;;) {
    if (state.pos >= bytes.length) throw new Error('module ends inside a number');
    const byte = bytes[state.pos++];
    result |= BigInt(byte & 0x7f) << shift;
    shift += 7n;
    if ((byte & 0x80) === 0) return result;
    if (shift > 70n) throw new Error('number too long');
  }
}

function readName(bytes, state) {
  const length = Number(readUleb(bytes, state));
  const end = state.pos + length;
  if (end > bytes.length) throw new Error('module ends inside a name');
  const name = new TextDecoder().decode(bytes.subarray(state.pos, end));
  state.pos = end;
  return name;
}

function skipLimits(bytes, state) {
  const flags = bytes[state.pos++];
  readUleb(bytes, state);
  if (flags & 1) readUleb(bytes, state);
}

// The memory import {module, name, initial, maximum, shared}, or null.
export function memoryImport(bytes) {
  const state = { pos: 8 };
  while (state.pos < bytes.length) {
    const id = bytes[state.pos++];
    const size = Number(readUleb(bytes, state));
    const end = state.pos + size;
    if (id !== 2) {
      state.pos = end;
      continue;
    }
    const count = Number(readUleb(bytes, state));
    for (let i = 0; i < count; i++) {
      const module = readName(bytes, state);
      const name = readName(bytes, state);
      const kind = bytes[state.pos++];
      switch (kind) {
        case 0: readUleb(bytes, state); break;                 // function: type index
        case 1: state.pos++; skipLimits(bytes, state); break;  // table: type, limits
        case 2: {
          const flags = bytes[state.pos++];
          const initial = Number(readUleb(bytes, state));
          const maximum = flags & 1 ? Number(readUleb(bytes, state)) : undefined;
          return { module, name, initial, maximum, shared: (flags & 2) !== 0 };
        }
        case 3: state.pos += 2; break;                          // global: type, mutability
        case 4: state.pos++; readUleb(bytes, state); break;     // tag: attribute, type index
        default: throw new Error(`unknown import kind ${kind}`);
      }
    }
    return null;
  }
  return null;
}

// --- One thread of the program (a worker) ----------------------------------

// Thrown through the module's frames to end a thread at proc_exit.
class ProcExit {
  constructor(code) { this.code = code; }
}

// Runs one thread of the program in a new instance of the module; answers
// the message for the coordinator.
// One WASI implementation per worker, bound to the shared memory once: the
// threads this worker runs one after another all use it.
let workerWasi = null;

function runThread(tid, startArg) {
  const { module, memory, args, control } = workerData;
  const controlWords = new Int32Array(control);
  const wasi = workerWasi ?? new WASI({ version: 'preview1', args, env: {}, preopens: { '.': '.' }, returnOnExit: true });
  const wasiImports = wasi.getImportObject().wasi_snapshot_preview1;
  const imports = {
    wasi_snapshot_preview1: {
      ...wasiImports,
      proc_exit(code) { throw new ProcExit(code >>> 0); },
    },
    wasi: {
      'thread-spawn'(arg) {
        if (memory === null) return -1;
        const id = Atomics.add(controlWords, 0, 1) + 1;
        if (id > MAX_THREAD_ID) return -1;
        parentPort.postMessage({ kind: 'spawn', tid: id, startArg: arg });
        return id;
      },
    },
  };
  for (const entry of WebAssembly.Module.imports(module)) {
    if (entry.kind === 'memory' && memory !== null) {
      imports[entry.module] ??= {};
      imports[entry.module][entry.name] = memory;
    }
  }
  try {
    const instance = new WebAssembly.Instance(module, imports);
    // node:wasi takes the memory from an instance; this one only lends it.
    if (workerWasi === null) {
      wasi.initialize({ exports: { memory: memory ?? instance.exports.memory } });
      workerWasi = wasi;
    }
    if (tid === 0) {
      instance.exports._start();
      return { kind: 'exit', code: 0 };
    }
    instance.exports.wasi_thread_start(tid, startArg);
    return { kind: 'done', tid };
  } catch (error) {
    if (error instanceof ProcExit) return { kind: 'exit', code: error.code };
    if (isEngineStackOverflow(error)) return { kind: 'stack-overflow', tid };
    return { kind: 'trap', tid, text: String(error && error.stack || error) };
  }
}

// A worker runs one thread after another: starting a worker costs far
// more than a new instance, so the coordinator hands an idle worker the
// next thread.
function serveThreads() {
  parentPort.on('message', ({ tid, startArg }) => {
    parentPort.postMessage(runThread(tid, startArg));
  });
}

// --- The coordinator (the main thread of Node) ------------------------------

async function main() {
  let argv = process.argv.slice(2);
  let timeout = 120;
  while (argv.length > 0 && argv[0].startsWith('--timeout=')) {
    timeout = Number(argv[0].slice('--timeout='.length));
    if (!Number.isFinite(timeout) || timeout < 0) {
      console.error('wasi-threads-run.mjs: the timeout must be a number of seconds');
      process.exit(2);
    }
    argv = argv.slice(1);
  }
  const [file, ...args] = argv;
  if (!file) {
    console.error('usage: wasi-threads-run.mjs [--timeout=SECONDS] module.wasm [arguments...]');
    process.exit(2);
  }
  const bytes = await readFile(file);
  const module = await WebAssembly.compile(bytes);
  const limits = memoryImport(bytes);
  let memory = null;
  if (limits !== null) {
    if (limits.module !== 'env' || limits.name !== 'memory') {
      console.error(`wasi-threads-run.mjs: the module imports its memory as "${limits.module}"."${limits.name}", not "env"."memory"`);
      process.exit(2);
    }
    memory = new WebAssembly.Memory({ initial: limits.initial, maximum: limits.maximum, shared: limits.shared });
  }
  const control = new SharedArrayBuffer(4);
  const common = { module, memory, args: [file, ...args], control };
  let ended = false;

  function end(code) {
    if (ended) return;
    ended = true;
    process.exit(code);
  }

  const idle = [];

  function start(tid, startArg) {
    const worker = idle.pop();
    if (worker !== undefined) {
      worker.postMessage({ tid, startArg });
      return;
    }
    // An engine stack of 128 MiB (reserved, used as needed): a thread's
    // recursion meets its own stack's limit first.
    const fresh = new Worker(new URL(import.meta.url),
      { workerData: common, resourceLimits: { stackSizeMb: 128 } });
    fresh.on('message', (message) => {
      switch (message.kind) {
        case 'spawn': start(message.tid, message.startArg); break;
        case 'done': idle.push(fresh); break;
        case 'exit': end(message.code); break;
        case 'trap':
          process.stderr.write(`wasi-threads-run.mjs: thread ${message.tid}: ${message.text}\n`);
          end(1);
          break;
        case 'stack-overflow':
          process.stderr.write(stackOverflowMessage);
          end(202);
          break;
        default: break;
      }
    });
    fresh.on('error', (error) => {
      process.stderr.write(`wasi-threads-run.mjs: ${error && error.stack || error}\n`);
      end(1);
    });
    fresh.postMessage({ tid, startArg });
  }

  if (timeout > 0) {
    setTimeout(() => {
      process.stderr.write(`wasi-threads-run.mjs: ${file} still running after ${timeout} seconds\n`);
      end(124);
    }, timeout * 1000).unref();
  }
  start(0, 0);
}

if (isMainThread) {
  await main();
} else {
  serveThreads();
}
