// The scenario's long run for the class view, in a worker so that the page
// stays live: the trainer's batch replay of the .sim without a screen, in
// the class module, and its coverage table back.
'use strict';
importScripts('tavrek-class.js');

// Bytes as they are into the module's memory, NUL-ended.
function bytesIn(module, text) {
  const at = module._malloc(text.length + 1);
  for (let i = 0; i < text.length; ++i) module.HEAPU8[at + i] = text.charCodeAt(i) & 0xff;
  module.HEAPU8[at + text.length] = 0;
  return at;
}

onmessage = event => {
  const { sim, qmp, telsar, cycles } = event.data;
  createTavrekClass().then(module => {
    const args = [sim, qmp || '', telsar || ''].map(text => bytesIn(module, text));
    const reply = module.UTF8ToString(module._class_truth(args[0], args[1], args[2], cycles,
                                                          Math.floor(Date.now() / 1000)));
    for (const at of args) module._free(at);
    const [status, csv] = reply.split('\x1f');
    postMessage({ done: true, status: Number(status), csv });
  }, error => postMessage({ done: true, status: -1, csv: '', error: String(error) }));
};
