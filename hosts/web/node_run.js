// Runs the web build's module in node, as the native program runs: in the
// current folder (mounted into the module's file system), with the TAVREK_*
// settings of the environment and the program's exit status. For the tests.
//   node --no-experimental-fetch node_run.js path/to/tavrek.js [ARGUMENTS...]
'use strict';
const path = require('path');

const cwd = process.cwd();
const createTavrek = require(path.resolve(process.argv[2]));
createTavrek({
  arguments: process.argv.slice(3),
  preRun: [function (Module) {
    const FS = Module.FS;
    FS.mkdirTree(cwd);
    FS.mount(Module.NODEFS, { root: cwd }, cwd);
    FS.chdir(cwd);
    for (const [name, value] of Object.entries(process.env)) {
      if (name.startsWith('TAVREK_')) Module.ENV[name] = value;
    }
  }],
});
