// Runs a WebAssembly module of the WASI preview 1 threads target under
// Node:
//   node wasi-threads-run.mjs [--timeout=SECONDS] module.wasm [arguments...]
//
// The module imports its memory as "env"."memory"; this script makes a
// shared WebAssembly.Memory with the limits the import names.  Every thread
// of the program, the main one too, runs in a worker thread with its own
// instance of the module on that memory.  "wasi"."thread-spawn" takes a
// thread id and asks this (main) thread for a new worker, which calls the
// export wasi_thread_start(thread id, start argument).
//
// All threads share one table of descriptors, as a WASI host with threads
// has it: a file one thread opens can be read, written and closed by every
// other.  One worker of its own (the file server) holds the one WASI
// preview 1 implementation (node:wasi, as wasi-run.mjs uses it) with the
// preopened folder; the calls of every thread on descriptors and paths go
// to it, one at a time, through a channel in shared memory, and the
// calling thread waits for the answer.  The buffers the calls name lie in
// the program's memory, which the server shares, so nothing is copied.
// The standard input, output and error, which are the process's own in
// every worker, and the calls on no descriptor (arguments, clocks, random
// bytes, polling) are answered in the calling worker itself.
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
import { memoryImport } from './wasm-module.mjs';

// With the flags that keep Node 20 from crashing (see node-restart.mjs).
if (isMainThread) runWithRunnerFlags();

// The baseline WebAssembly compiler of Node 20's V8 loses a local that is
// live across a memory.atomic.wait32 that blocks (the function returns
// with the local's value gone); the optimising compiler alone keeps it.
v8.setFlagsFromString('--no-liftoff');

// Thread ids are positive and below 2^29 (the wasi-threads limit).
const MAX_THREAD_ID = 0x1fffffff;

// --- The file server: one table of descriptors for every thread -----------

// The calls that name a descriptor (their first argument) or a path below
// a preopened folder's descriptor: the file server answers them.
const FILE_CALLS = [
  'fd_advise', 'fd_allocate', 'fd_close', 'fd_datasync', 'fd_fdstat_get',
  'fd_fdstat_set_flags', 'fd_fdstat_set_rights', 'fd_filestat_get',
  'fd_filestat_set_size', 'fd_filestat_set_times', 'fd_pread', 'fd_prestat_get',
  'fd_prestat_dir_name', 'fd_pwrite', 'fd_read', 'fd_readdir', 'fd_renumber',
  'fd_seek', 'fd_sync', 'fd_tell', 'fd_write',
  'path_create_directory', 'path_filestat_get', 'path_filestat_set_times',
  'path_link', 'path_open', 'path_readlink', 'path_remove_directory',
  'path_rename', 'path_symlink', 'path_unlink_file',
  'sock_accept', 'sock_recv', 'sock_send', 'sock_shutdown',
];

// The channel: a SharedArrayBuffer of 32-bit words, then the arguments of
// the call as numbers and as 64-bit integers (a call has at most 9).
const CH_LOCK = 0;      // 0 free, 1 held, 2 held with threads waiting
const CH_STATE = 1;     // CH_IDLE, CH_ASKED or CH_ANSWERED
const CH_CALL = 2;      // index in FILE_CALLS
const CH_COUNT = 3;     // number of arguments
const CH_BIGINTS = 4;   // bit i: argument i is a 64-bit integer
const CH_RESULT = 5;    // the WASI error number the call answered
const CH_FAILED = 6;    // 1 when the call threw instead of answering
const CH_STARTED = 7;   // 1 once a thread asked for the server
const CH_IDLE = 0;
const CH_ASKED = 1;
const CH_ANSWERED = 2;
const CH_MAX_ARGUMENTS = 12;
const CH_NUMBERS_AT = 64;
const CH_BIGINTS_AT = CH_NUMBERS_AT + 8 * CH_MAX_ARGUMENTS;
const CH_BYTES = CH_BIGINTS_AT + 8 * CH_MAX_ARGUMENTS;

// Each side looks at the channel this many times (some tens of
// microseconds) before it sleeps: a call is answered in about that time,
// and a program that reads or writes a file makes its calls close to one
// another, so the two seldom pay for being woken.
const SPIN_ROUNDS = 20000;

function spinUntil(words, state) {
  for (let round = 0; round < SPIN_ROUNDS && Atomics.load(words, CH_STATE) !== state; round++);
}

function channelViews(channel) {
  return {
    words: new Int32Array(channel, 0, CH_NUMBERS_AT / 4),
    numbers: new Float64Array(channel, CH_NUMBERS_AT, CH_MAX_ARGUMENTS),
    bigints: new BigInt64Array(channel, CH_BIGINTS_AT, CH_MAX_ARGUMENTS),
  };
}

// The file server's worker: answers one call after another, for ever (the
// process ends with the program).
function serveFiles() {
  const { memory, args, channel } = workerData;
  const { words, numbers, bigints } = channelViews(channel);
  const wasi = new WASI({ version: 'preview1', args, env: {}, preopens: { '.': '.' }, returnOnExit: true });
  wasi.initialize({ exports: { memory } });
  const calls = wasi.getImportObject().wasi_snapshot_preview1;
  const table = FILE_CALLS.map((name) => calls[name]);
  const argumentsOfCall = [];
  for (;;) {
    let state;
    spinUntil(words, CH_ASKED);
    while ((state = Atomics.load(words, CH_STATE)) !== CH_ASKED) Atomics.wait(words, CH_STATE, state);
    const count = words[CH_COUNT];
    const bigintMask = words[CH_BIGINTS];
    argumentsOfCall.length = count;
    for (let i = 0; i < count; i++) argumentsOfCall[i] = bigintMask & (1 << i) ? bigints[i] : numbers[i];
    try {
      const call = table[words[CH_CALL]];
      words[CH_RESULT] = call === undefined ? 52 : call(...argumentsOfCall);  // 52: nosys
      words[CH_FAILED] = 0;
    } catch (error) {
      process.stderr.write(`wasi-threads-run.mjs: ${FILE_CALLS[words[CH_CALL]]}: ${error && error.stack || error}\n`);
      words[CH_FAILED] = 1;
    }
    Atomics.store(words, CH_STATE, CH_ANSWERED);
    Atomics.notify(words, CH_STATE);
  }
}

// The calling side of the channel, in a worker that runs threads.
function fileClient(channel) {
  const { words, numbers, bigints } = channelViews(channel);

  function lock() {
    let c = Atomics.compareExchange(words, CH_LOCK, 0, 1);
    if (c === 0) return;
    do {
      if (c === 2 || Atomics.compareExchange(words, CH_LOCK, 1, 2) !== 0) Atomics.wait(words, CH_LOCK, 2);
    } while ((c = Atomics.compareExchange(words, CH_LOCK, 0, 2)) !== 0);
  }

  function unlock() {
    if (Atomics.sub(words, CH_LOCK, 1) !== 1) {
      Atomics.store(words, CH_LOCK, 0);
      Atomics.notify(words, CH_LOCK, 1);
    }
  }

  return function call(index, args) {
    // The coordinator starts the server when the first call comes.
    if (Atomics.compareExchange(words, CH_STARTED, 0, 1) === 0) parentPort.postMessage({ kind: 'files' });
    lock();
    try {
      let bigintMask = 0;
      for (let i = 0; i < args.length; i++) {
        const value = args[i];
        if (typeof value === 'bigint') {
          bigints[i] = value;
          bigintMask |= 1 << i;
        } else {
          numbers[i] = value;
        }
      }
      words[CH_CALL] = index;
      words[CH_COUNT] = args.length;
      words[CH_BIGINTS] = bigintMask;
      Atomics.store(words, CH_STATE, CH_ASKED);
      Atomics.notify(words, CH_STATE);
      spinUntil(words, CH_ANSWERED);
      while (Atomics.load(words, CH_STATE) === CH_ASKED) Atomics.wait(words, CH_STATE, CH_ASKED);
      const failed = words[CH_FAILED] !== 0;
      const result = words[CH_RESULT];
      Atomics.store(words, CH_STATE, CH_IDLE);
      if (failed) throw new Error(`the host's ${FILE_CALLS[index]} failed`);
      return result;
    } finally {
      unlock();
    }
  };
}

// The wasi_snapshot_preview1 imports of a thread: the calls on the
// standard descriptors and on none answered by the worker's own
// implementation, the others by the file server.
function threadWasiImports(localCalls, channel) {
  const imports = { ...localCalls };
  const forward = fileClient(channel);
  FILE_CALLS.forEach((name, index) => {
    const local = localCalls[name];
    if (local === undefined) return;
    imports[name] = name === 'fd_renumber'
      ? (...args) => forward(index, args)
      : (...args) => ((args[0] >>> 0) <= 2 ? local(...args) : forward(index, args));
  });
  return imports;
}

// --- One thread of the program (a worker) ----------------------------------

// Thrown through the module's frames to end a thread at proc_exit.
class ProcExit {
  constructor(code) { this.code = code; }
}

// The preview 1 implementation of this worker and its imports, made once:
// the threads this worker runs one after another all use them.
let workerWasi = null;
let workerWasiImports = null;
let workerWasiBound = false;

// Runs one thread of the program in a new instance of the module; answers
// the message for the coordinator.
function runThread(tid, startArg) {
  const { module, memory, args, control, channel } = workerData;
  const controlWords = new Int32Array(control);
  if (workerWasi === null) {
    if (memory === null) {
      // The module's memory is its own, so it has one thread: the
      // descriptors are its own too.
      workerWasi = new WASI({ version: 'preview1', args, env: {}, preopens: { '.': '.' }, returnOnExit: true });
      workerWasiImports = workerWasi.getImportObject().wasi_snapshot_preview1;
    } else {
      workerWasi = new WASI({ version: 'preview1', args, env: {}, returnOnExit: true });
      workerWasiImports = threadWasiImports(workerWasi.getImportObject().wasi_snapshot_preview1, channel);
    }
  }
  const imports = {
    wasi_snapshot_preview1: {
      ...workerWasiImports,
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
    if (!workerWasiBound) {
      workerWasi.initialize({ exports: { memory: memory ?? instance.exports.memory } });
      workerWasiBound = true;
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
  const channel = new SharedArrayBuffer(CH_BYTES);
  const common = { module, memory, args: [file, ...args], control, channel };
  let ended = false;

  function end(code) {
    if (ended) return;
    ended = true;
    process.exit(code);
  }

  // The file server, started when a thread first calls it.
  let fileServer = null;

  function startFileServer() {
    if (fileServer !== null) return;
    fileServer = new Worker(new URL(import.meta.url),
      { workerData: { role: 'files', memory, args: common.args, channel } });
    fileServer.on('error', (error) => {
      process.stderr.write(`wasi-threads-run.mjs: file server: ${error && error.stack || error}\n`);
      end(1);
    });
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
        case 'files': startFileServer(); break;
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
} else if (workerData.role === 'files') {
  serveFiles();
} else {
  serveThreads();
}
