// Runs a WASI preview 1 command module as a WASI preview 2 component under
// Node:
//   node wasip2-run.mjs [--tools FOLDER] module.wasm [arguments...]
// In a temporary folder it wraps the module into a component with
// `jco new --wasi-command` (the command adapter turns the preview 1 imports
// into preview 2 calls), transpiles the component to JavaScript with
// `jco transpile`, then runs the component's `run` export in a child Node
// process with @bytecodealliance/preview2-shim as its host: the arguments
// are the module's name and the arguments given, the environment is empty
// and the current folder is preopened as ".", as with wasi-run.mjs.
//
// FOLDER holds node_modules with both packages (scripts/setup.sh installs
// them into build/wasip2); the default is ZEK_WASIP2_TOOLS when set, else
// the folder wasip2 beside this script when it holds node_modules (an
// installed runner: `npm ci` there installs them), else the build folder
// beside this script.
//
// Exit codes: the component's; a preview 2 command ends only with success
// or failure, so a program's non-zero exit code becomes 1.  2 for a usage
// error, 3 when the tools are missing or a step before the run fails.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mainThreadStackFlags, nodeRunnerFlags } from './node-restart.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
let argv = process.argv.slice(2);
const installedTools = path.join(here, 'wasip2');
let tools = process.env.ZEK_WASIP2_TOOLS ||
  (existsSync(path.join(installedTools, 'node_modules')) ? installedTools
    : path.join(here, '..', 'build', 'wasip2'));
if (argv[0] === '--tools') {
  if (argv.length < 2) {
    console.error('wasip2-run: --tools needs a folder');
    process.exit(2);
  }
  tools = argv[1];
  argv = argv.slice(2);
} else if (argv[0]?.startsWith('--tools=')) {
  tools = argv[0].slice('--tools='.length);
  argv = argv.slice(1);
}
const [file, ...args] = argv;
if (!file) {
  console.error('usage: wasip2-run.mjs [--tools FOLDER] module.wasm [arguments...]');
  process.exit(2);
}
if (!existsSync(file)) {
  console.error(`wasip2-run: no module ${file}`);
  process.exit(3);
}
const modules = path.resolve(tools, 'node_modules');
const jco = path.join(modules, '@bytecodealliance', 'jco', 'dist', 'jco.js');
const shim = path.join(modules, '@bytecodealliance', 'preview2-shim', 'package.json');
if (!existsSync(jco) || !existsSync(shim)) {
  console.error(`wasip2-run: jco and preview2-shim are not installed in ${modules} (scripts/setup.sh installs them into the build folder; for an installed runner, \`npm ci\` in the folder wasip2 beside it does)`);
  process.exit(3);
}

const work = mkdtempSync(path.join(tmpdir(), 'zek-wasip2-'));
let code = 3;
try {
  // The transpiled component and the runner below import the shim by its
  // package name; Node finds it through this link.
  symlinkSync(modules, path.join(work, 'node_modules'), 'dir');
  const component = path.join(work, 'component.wasm');
  const out = path.join(work, 'out');
  const steps = [
    ['new', path.resolve(file), '--wasi-command', '-o', component],
    ['transpile', component, '--name', 'component', '--no-typescript', '--quiet', '-o', out],
  ];
  let failed = false;
  for (const step of steps) {
    // Only the tool's own messages: its output goes to stderr, so that the
    // program's output stays alone on stdout.
    const result = spawnSync(process.execPath, ['--no-warnings', jco, ...step],
      { stdio: ['ignore', 2, 2] });
    if (result.status !== 0) {
      console.error(`wasip2-run: jco ${step[0]} failed (${result.error ?? `exit ${result.status ?? result.signal}`})`);
      failed = true;
      break;
    }
  }
  if (!failed) {
    const runner = path.join(work, 'run.mjs');
    writeFileSync(runner, [
      "import process from 'node:process';",
      `import { isEngineStackOverflow, stackOverflowMessage } from ${JSON.stringify(pathToFileURL(path.join(here, 'node-restart.mjs')).href)};`,
      "import { _setArgs, _setEnv } from '@bytecodealliance/preview2-shim/cli';",
      "import { _setPreopens } from '@bytecodealliance/preview2-shim/filesystem';",
      'const [cwd, ...args] = JSON.parse(process.env.ZEK_WASIP2_ARGS);',
      '_setArgs(args);',
      '_setEnv({});',
      "_setPreopens({ '.': cwd });",
      "const { run } = await import('./out/component.js');",
      // A recursion that runs out of the engine's stack ends as the
      // program's own stack check ends it (exit code 1, as any failure).
      'try {',
      '  run.run();',
      '} catch (error) {',
      '  if (!isEngineStackOverflow(error)) throw error;',
      '  process.stderr.write(stackOverflowMessage);',
      '  process.exit(1);',
      '}',
      'process.exit(0);',
      '',
    ].join('\n'));
    // The arguments travel in the environment, which the shim is told to
    // hide from the program.
    const env = { ...process.env, ZEK_WASIP2_ARGS: JSON.stringify([process.cwd(), file, ...args]) };
    const result = spawnSync(process.execPath,
      ['--no-warnings', ...nodeRunnerFlags, ...mainThreadStackFlags(), runner],
      { stdio: 'inherit', env });
    code = result.status ?? 1;
    if (result.status === null)
      console.error(`wasip2-run: the program ended by ${result.signal ?? result.error}`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
process.exit(code);
