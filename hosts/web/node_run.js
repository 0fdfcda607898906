// Runs the web build's module in node, as the native program runs: in the
// current folder (mounted into the module's file system), with the TAVREK_*
// settings of the environment and the program's exit status. For the tests.
//   node --no-experimental-fetch node_run.js path/to/tavrek.js [ARGUMENTS...]
// The module with threads (tavrek-mt.js) gets a pool of TAVREK_THREADS
// workers (else one a core, at most 16); with TAVREK_NODE_THREADS_FILE set,
// the number of threads its cycles ran on is written there at the end.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

const cwd = process.cwd();
const asked = Number(process.env.TAVREK_THREADS);
const threads = Number.isInteger(asked) && asked >= 1 ? Math.min(asked, 64)
                                                      : Math.min(os.cpus().length, 16);
const createTavrek = require(path.resolve(process.argv[2]));
let threadsRun = 0;
createTavrek({
  arguments: process.argv.slice(3),
  tavrekThreads: threads,
  preRun: [function (Module) {
    const FS = Module.FS;
    FS.mkdirTree(cwd);
    FS.mount(Module.NODEFS, { root: cwd }, cwd);
    FS.chdir(cwd);
    for (const [name, value] of Object.entries(process.env)) {
      if (name.startsWith('TAVREK_')) Module.ENV[name] = value;
    }
    Module.ENV.TAVREK_THREADS = String(threads);
    // A thread joined hands its worker back to the pool.
    const pool = Module.PThread;
    if (pool) {
      const giveBack = pool.returnWorkerToPool;
      pool.returnWorkerToPool = worker => { ++threadsRun; giveBack.call(pool, worker); };
    }
  }],
  onExit() {
    const file = process.env.TAVREK_NODE_THREADS_FILE;
    if (file) fs.writeFileSync(file, String(threadsRun) + '\n');
  },
});
