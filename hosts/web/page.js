// The page around the web build's module: the canvas, the keyboard, the
// speaker, the Files panel and the run folder kept in IndexedDB. The module
// calls in through web_glue.js (Module.tavrekPage).
'use strict';

const RUN_FOLDER = '/tavrek';

// Keys by their place on the keyboard (KeyboardEvent.code) to the names the
// PC keyboard knows (pc/keys.h); letters come from the layout instead.
const KEY_NAMES = {
  Enter: 'Enter', NumpadEnter: 'Enter', Escape: 'Esc', Space: 'Space', Backspace: 'Backspace',
  Tab: 'Tab', Delete: 'Delete', Insert: 'Insert', Home: 'Home', End: 'End', PageUp: 'PgUp',
  PageDown: 'PgDn', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
  Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\',
  IntlBackslash: '\\', Semicolon: ';', Quote: "'", Backquote: '`', Comma: ',', Period: '.',
  Slash: '/', NumpadAdd: '+', NumpadSubtract: '-', NumpadMultiply: '*', NumpadDivide: '/',
  NumpadDecimal: '.',
};
for (let i = 1; i <= 12; ++i) KEY_NAMES['F' + i] = 'F' + i;
for (let i = 0; i <= 9; ++i) {
  KEY_NAMES['Digit' + i] = String(i);
  KEY_NAMES['Numpad' + i] = String(i);
}
const MOD = { shift: 1, ctrl: 2, alt: 4, capsLock: 8, interrupt: 16 };

function keyFromEvent(e) {
  const altGraph = e.getModifierState && e.getModifierState('AltGraph');
  const ctrl = e.ctrlKey && !altGraph;
  const alt = e.altKey && !altGraph;
  let name = KEY_NAMES[e.code];
  // The keypad without Num Lock: its arrows and the keys above them.
  if (e.code.startsWith('Numpad') && KEY_NAMES[e.key]) name = KEY_NAMES[e.key];
  if (/^Key[A-Z]$/.test(e.code)) {
    name = /^[a-zA-Z]$/.test(e.key) ? e.key.toLowerCase() : e.code.slice(3).toLowerCase();
  }
  if (ctrl && (e.code === 'Pause' || e.code === 'ScrollLock' || e.key === 'Cancel' ||
               name === 'c')) {
    return { name: 'Break', codePoint: 0, mods: MOD.interrupt };
  }
  const chars = Array.from(e.key);
  const codePoint = chars.length === 1 && !ctrl && !alt ? e.key.codePointAt(0) : 0;
  if (!name && !codePoint) return null;
  let mods = 0;
  if (e.shiftKey) mods |= MOD.shift;
  if (ctrl) mods |= MOD.ctrl;
  if (alt) mods |= MOD.alt;
  if (e.getModifierState && e.getModifierState('CapsLock')) mods |= MOD.capsLock;
  return { name: name || '', codePoint, mods };
}

function startTavrek(createTavrek) {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const status = document.getElementById('status');
  const fileList = document.getElementById('file-list');
  const filesPanel = document.getElementById('files');
  const mute = document.getElementById('mute');
  const newRun = document.getElementById('new-run');
  let module = null;

  // ---------------------------------------------------------- waits and keys
  const keys = [];
  let wake = null;  // the program's wake-up while it waits
  let waitTimer = 0;
  const channel = new MessageChannel();
  let yieldWake = null;
  channel.port1.onmessage = () => { const w = yieldWake; yieldWake = null; if (w) w(); };

  function wakeNow() {
    if (!wake) return;
    const w = wake;
    wake = null;
    clearTimeout(waitTimer);
    page.inKeyWait = false;
    w();
  }

  // ---------------------------------------------------------- speaker
  let audio = null, gain = null, oscillator = null, audioOffset = null;
  function startAudio() {
    if (audio) { if (audio.state === 'suspended') audio.resume(); return; }
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return;
    audio = new AudioContext();
    oscillator = audio.createOscillator();
    oscillator.type = 'square';
    gain = audio.createGain();
    gain.gain.value = 0;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start();
  }

  // ---------------------------------------------------------- files
  let syncing = false, syncAgain = false, lastSync = 0, syncTimer = 0;
  function syncFiles() {
    if (!module) return;
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    lastSync = performance.now();
    module.FS.syncfs(false, () => {
      syncing = false;
      if (syncAgain) { syncAgain = false; syncFiles(); }
    });
    listFiles();
  }
  function filesChangedSoon() {
    if (syncTimer) return;
    const due = Math.max(0, 1000 - (performance.now() - lastSync));
    syncTimer = setTimeout(() => { syncTimer = 0; syncFiles(); }, due);
  }
  const urls = [];
  function listFiles() {
    const FS = module.FS;
    for (const url of urls.splice(0)) URL.revokeObjectURL(url);
    fileList.textContent = '';
    const names = FS.readdir(RUN_FOLDER).filter(n => n !== '.' && n !== '..').sort();
    for (const name of names) {
      const path = RUN_FOLDER + '/' + name;
      const stat = FS.stat(path);
      if (!FS.isFile(stat.mode)) continue;
      const url = URL.createObjectURL(new Blob([FS.readFile(path)]));
      urls.push(url);
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.textContent = name;
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = stat.size < 10240 ? stat.size + ' B' : Math.round(stat.size / 1024) + ' KB';
      item.append(link, size);
      fileList.append(item);
    }
  }
  // An uploaded file keeps its own name, without any folder part, in the
  // run folder; names the DOS side cannot reach are refused.
  async function addFiles(files) {
    const refused = [];
    for (const file of files) {
      const name = file.name.split(/[\\/]/).pop();
      if (!/^[A-Za-z0-9_\-$~!#%&(){}@^'`]{1,8}\.(sim|set)$/i.test(name)) {
        refused.push(file.name);
        continue;
      }
      const path = RUN_FOLDER + '/' + name;
      // Nothing is replaced unasked: the folder holds the runs' own files.
      if (module.FS.analyzePath(path).exists &&
          !window.confirm(name + ' is in the folder already. Replace it?')) continue;
      module.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
    }
    status.textContent = refused.length
      ? 'Not added (a .sim or .set file with a name of up to 8 letters or digits): ' +
        refused.join(', ')
      : '';
    syncFiles();
  }
  document.getElementById('upload').addEventListener('change', e => {
    addFiles(Array.from(e.target.files));
    e.target.value = '';
  });
  filesPanel.addEventListener('dragover', e => { e.preventDefault(); filesPanel.classList.add('dragging'); });
  filesPanel.addEventListener('dragleave', () => filesPanel.classList.remove('dragging'));
  filesPanel.addEventListener('drop', e => {
    e.preventDefault();
    filesPanel.classList.remove('dragging');
    addFiles(Array.from(e.dataTransfer.files));
  });

  // ---------------------------------------------------------- the module's calls
  const page = {
    inKeyWait: false,
    keysTaken: 0,
    exitStatus: null,
    steadyPhase: false,
    firstFrameMs: null,
    lastKeyMs: 0,   // when the program took its last key
    keyWaitMs: 0,   // when it last began to wait for one
    lastKeyDownMs: 0,  // when the last key came from the keyboard
    waitForEvent(timeoutMs, forKey, wakeUp) {
      wake = wakeUp;
      if (forKey && keys.length === 0 && page.keyWaitMs <= page.lastKeyMs) {
        page.keyWaitMs = performance.now();
      }
      page.inKeyWait = forKey && keys.length === 0;
      waitTimer = setTimeout(wakeNow, timeoutMs);
      if (keys.length) wakeNow();
    },
    yieldNow(wakeUp) {
      yieldWake = wakeUp;
      channel.port2.postMessage(0);
    },
    takeKey() {
      const key = keys.shift();
      if (key) {
        ++page.keysTaken;
        page.lastKeyMs = performance.now();
      }
      return key;
    },
    present(rgba, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      if (page.firstFrameMs === null) page.firstFrameMs = performance.now();
    },
    tones: [],      // the pitches switched on, for the tests
    speaker(frequencyHz, on, atMs) {
      if (on && page.tones.length < 10000) page.tones.push(frequencyHz);
      if (!audio || audio.state !== 'running') return;
      // The program's clock to the audio clock, a little ahead so that the
      // notes keep their lengths.
      let when = atMs / 1000 + (audioOffset ?? 0);
      if (audioOffset === null || when < audio.currentTime) {
        audioOffset = audio.currentTime + 0.05 - atMs / 1000;
        when = atMs / 1000 + audioOffset;
      }
      const audible = on && frequencyHz <= 18000 && !mute.checked;
      if (audible) oscillator.frequency.setValueAtTime(frequencyHz, when);
      gain.gain.setTargetAtTime(audible ? 0.15 : 0, when, 0.001);
    },
    filesChanged: filesChangedSoon,
    listFiles() { listFiles(); },
    exited(status_) {
      page.exitStatus = status_;
      status.textContent = 'TAVREK has ended (status ' + status_ + ').';
      newRun.hidden = false;
      syncFiles();
      callHooks('exited', status_);
    },
  };
  // Class hook: the class panel (link.js) hears when the run folder is
  // ready and when the run has ended.
  function callHooks(what, detail) {
    for (const hook of window.tavrekHooks || []) {
      if (hook[what]) hook[what]({ FS: module.FS, folder: RUN_FOLDER, sync: syncFiles, status }, detail);
    }
  }
  newRun.addEventListener('click', () => location.reload());
  mute.addEventListener('change', () => { if (gain && mute.checked) gain.gain.value = 0; });

  // Keys go to TAVREK wherever the focus is, but for the page's own controls.
  document.addEventListener('keydown', e => {
    if (e.target !== canvas && e.target.closest && e.target.closest('input, button, a')) return;
    startAudio();
    const key = keyFromEvent(e);
    if (!key) return;
    // The browser keeps the shortcuts the program has no use for: Ctrl with
    // anything but the interrupt keys, and F11 (full screen) and F12.
    if (e.ctrlKey && key.mods !== MOD.interrupt) return;
    if (key.name === 'F11' || key.name === 'F12') return;
    e.preventDefault();
    if (page.exitStatus !== null) return;
    page.lastKeyDownMs = performance.now();
    keys.push(key);
    wakeNow();
  });
  canvas.addEventListener('pointerdown', () => { canvas.focus(); startAudio(); });
  // The module ends the program by throwing its exit status; that is no error.
  window.addEventListener('error', e => {
    if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
  });
  window.tavrekPage = page;  // for the tests

  createTavrek({
    tavrekPage: page,
    preRun: [function (Module) {
      module = Module;
      const FS = Module.FS;
      FS.mkdir(RUN_FOLDER);
      FS.mount(Module.IDBFS, {}, RUN_FOLDER);
      Module.addRunDependency('run-folder');
      FS.syncfs(true, error => {
        if (error) status.textContent = 'The browser keeps no files for this page: ' + error;
        FS.chdir(RUN_FOLDER);
        Module.ENV.TAVREK_HOST = 'web';
        listFiles();
        callHooks('folderReady');
        Module.removeRunDependency('run-folder');
      });
    }],
    onRuntimeInitialized() { status.textContent = ''; canvas.focus(); },
    onAbort(what) {
      status.textContent = location.protocol === 'file:'
        ? 'The browser does not load TAVREK from a file: serve this folder from a web server.'
        : 'TAVREK could not start: ' + what;
    },
    printErr(text) { console.warn(text); },
  });
}
