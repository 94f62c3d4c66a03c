// Runs WebAssembly modules under Node's WASI preview 1, one after another,
// in one Node process, so that a campaign does not pay for starting Node
// for every run.  Each line read is a request, in JSON:
//   {"module": path, "dir": folder, "stdout": file, "stderr": file}
// The module runs with `dir` as its preopened ".", its standard output and
// error going to the two files; the answer is one line of JSON:
//   {"code": exit code} or {"code": 1, "error": "RuntimeError: ..."}
// Started with the flags of node-restart.mjs (the caller passes them).
import { closeSync, openSync, readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { WASI } from 'node:wasi';
import process from 'node:process';

async function runOne(request) {
  const out = openSync(request.stdout, 'w');
  const err = openSync(request.stderr, 'w');
  try {
    const wasi = new WASI({
      version: 'preview1', args: [request.module], env: {}, preopens: { '.': request.dir },
      returnOnExit: true, stdout: out, stderr: err,
    });
    const module = await WebAssembly.compile(readFileSync(request.module));
    const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
    return { code: wasi.start(instance) ?? 0 };
  } catch (e) {
    return { code: 1, error: `${e?.name ?? 'Error'}: ${e?.message ?? e}` };
  } finally {
    closeSync(out);
    closeSync(err);
  }
}

for await (const line of createInterface({ input: process.stdin })) {
  if (line.trim() === '') continue;
  const answer = await runOne(JSON.parse(line));
  process.stdout.write(JSON.stringify(answer) + '\n');
}
