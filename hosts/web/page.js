// The page around the web build's module: the screen, the keyboard, the
// speaker, the status line, the help and the Files panel over the run folder
// (folder.js). The module calls in through web_glue.js (Module.tavrekPage).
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

// Whole device pixels for the screen: a whole-number enlargement of the
// native picture in each axis where the shown size is one, else the smallest
// whole-number enlargement above it, smoothed down to the shown size, so
// that no stroke of a letter is lost.
function screenLayout(availableW, availableH, nativeW, nativeH) {
  let w = availableW, h = Math.floor(availableW * 3 / 4);
  if (h > availableH) {
    h = availableH;
    w = Math.floor(availableH * 4 / 3);
  }
  // Never below the text screen's own size: the page scrolls instead.
  if (w < 640) {
    w = 640;
    h = 480;
  }
  // A width a little above a multiple of 640 shows the text columns exactly.
  const multiple = Math.floor(w / 640) * 640;
  if (multiple > 0 && w - multiple <= w * 0.05) {
    w = multiple;
    h = w * 3 / 4;
  }
  return {
    w, h,
    backingW: nativeW * Math.max(1, Math.ceil(w / nativeW)),
    backingH: nativeH * Math.max(1, Math.ceil(h / nativeH)),
  };
}

const tavrekPage = {
  inKeyWait: false,
  keysTaken: 0,
  exitStatus: null,   // the status shown, once the run's files are put away
  steadyPhase: false,
  firstFrameMs: null,
  lastKeyMs: 0,       // when the program took its last key
  keyWaitMs: 0,       // when it last began to wait for one
  lastKeyDownMs: 0,   // when the last key came from the keyboard
  tones: [],          // the pitches switched on, for the tests
  storageFailed: null,  // why the browser did not keep the files, once it did not
  aborted: null,      // why the module stopped, if it did
  mode: 'loading',    // 'waiting' (another tab runs), 'running', 'ended', 'failed'
  frame: null,        // the native picture, a canvas of its own
  program: null,      // 'tavrek-mt' (with threads) or 'tavrek', once loaded
  threads: 1,         // the threads the cycles may run on
  threadsRun: 0,      // the threads the cycles of this run ran on
};
window.tavrekPage = tavrekPage;  // for the tests

function startPage() {
  const page = tavrekPage;
  const $ = id => document.getElementById(id);
  const canvas = $('screen'), screenBox = $('screen-box');
  const status = $('status'), note = $('note'), banner = $('banner');
  const fileList = $('file-list'), filesPanel = $('files'), filesMode = $('files-mode');
  const mute = $('mute'), newRun = $('new-run'), startLater = $('start-later');
  const help = $('help'), helpButton = $('help-button');
  let module = null;
  let folder = null;      // the folder's storage, null when the browser keeps none
  let stored = new Map(); // what the storage holds: name -> record (without data, running)
  let runOpen = false;
  const runTouched = new Set();  // files the running run changed
  const uploaded = new Set();    // files put in by the user since the last sync
  const carried = new Set();     // incomplete files renamed into backups
  const renamed = new Map();     // new name -> old, since the last sync

  function fail(text, detail) {
    page.mode = 'failed';
    status.textContent = text;
    if (detail) status.title = detail;
    console.error(text + (detail ? ' (' + detail + ')' : ''));
    // Another tab may have the folder, once what this one has is kept.
    syncFiles().then(() => runEnded());
  }
  function showBanner(text) {
    banner.textContent = text;
    banner.hidden = false;
  }

  // ---------------------------------------------------------- status line and title
  const NOTE_TITLE_MS = 4000;
  let titleNote = '', titleTimer = 0;
  function updateTitle() {
    let title = 'TAVREK';
    if (mute.checked) title += ' [MUTED]';
    if (titleNote) title += ' - ' + titleNote;
    document.title = title;
  }
  page.statusMessage = text => {
    // The browser's storage decides whether a file is kept.
    if (page.storageFailed && /saved/.test(text)) text += ' (in this tab only: not kept)';
    note.textContent = text;
    titleNote = text;
    updateTitle();
    clearTimeout(titleTimer);
    titleTimer = setTimeout(() => { titleNote = ''; updateTitle(); }, NOTE_TITLE_MS);
  };

  // ---------------------------------------------------------- help
  helpButton.addEventListener('click', () => {
    help.hidden = !help.hidden;
    helpButton.setAttribute('aria-expanded', String(!help.hidden));
  });

  // ---------------------------------------------------------- the screen
  const frame = document.createElement('canvas');
  const frameContext = frame.getContext('2d');
  const context = canvas.getContext('2d');
  page.frame = frame;
  function drawScreen() {
    if (!frame.width) return;
    if (canvas.width !== layout.backingW || canvas.height !== layout.backingH) {
      canvas.width = layout.backingW;
      canvas.height = layout.backingH;
    }
    context.imageSmoothingEnabled = false;
    context.drawImage(frame, 0, 0, canvas.width, canvas.height);
  }
  let layout = { w: 640, h: 480, backingW: 640, backingH: 400 };
  function layOut() {
    const dpr = window.devicePixelRatio || 1;
    const top = screenBox.getBoundingClientRect().top + window.scrollY;
    const controls = $('controls').getBoundingClientRect().height + 24;
    const availableW = Math.floor(screenBox.clientWidth * dpr);
    const availableH = Math.floor(Math.max(240, window.innerHeight - top - controls) * dpr);
    layout = screenLayout(Math.max(320, availableW), availableH, frame.width || 640,
                          frame.height || 400);
    canvas.style.width = layout.w / dpr + 'px';
    canvas.style.height = layout.h / dpr + 'px';
    canvas.classList.toggle('exact', layout.w === layout.backingW && layout.h === layout.backingH);
    drawScreen();
    page.laidOutFor = window.innerWidth + 'x' + window.innerHeight;  // for the tests
  }
  window.addEventListener('resize', layOut);
  layOut();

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

  // ---------------------------------------------------------- the run folder
  // The files as the panel shows them: the module's while it runs (and
  // after, when the browser did not keep them), else the storage's.
  function memoryFiles() {
    const FS = module.FS, files = [];
    for (const name of FS.readdir(RUN_FOLDER)) {
      const path = RUN_FOLDER + '/' + name;
      const stat = FS.stat(path);
      if (!FS.isFile(stat.mode)) continue;
      files.push({ name, size: stat.size, mtime: stat.mtime.getTime(),
                   data: () => FS.readFile(path) });
    }
    return files;
  }
  let records = new Map();  // the storage's files, with their data, when shown from it
  function fromMemory() {
    return module && (page.mode === 'running' || page.storageFailed);
  }
  function shownFiles() {
    if (fromMemory()) {
      return memoryFiles().map(f => {
        const kept = stored.get(f.name);
        const same = kept && kept.size === f.size && kept.mtime === f.mtime;
        f.mark = page.storageFailed && !same ? 'not kept'
          : (kept && kept.incomplete && !(runOpen && runTouched.has(f.name))) || carried.has(f.name)
            ? 'incomplete' : '';
        return f;
      });
    }
    return Array.from(records.values(), r => ({
      name: r.name, size: r.data.length, mtime: r.mtime, data: () => r.data,
      mark: r.incomplete ? 'incomplete' : '',
    }));
  }
  // The name a file is downloaded under: a cut file says so.
  function downloadName(f) {
    if (f.mark !== 'incomplete') return f.name;
    const dot = f.name.lastIndexOf('.');
    return dot > 0 ? f.name.slice(0, dot) + '-incomplete' + f.name.slice(dot)
                   : f.name + '-incomplete';
  }
  // The files the running program has open: not to be replaced or deleted.
  function inUse(name) {
    if (!module || page.mode !== 'running') return false;
    const path = RUN_FOLDER + '/' + name;
    return module.FS.streams.some(s => s && s.path === path);
  }

  // The module's files into the storage: what changed since the last time,
  // in one transaction. While the run is open its files are kept marked
  // incomplete, so that leaving the page mid-run is seen at the next visit.
  let syncChain = Promise.resolve(), lastSync = 0, syncTimer = 0;
  function syncFiles() {
    syncChain = syncChain.then(writeChanges);
    return syncChain;
  }
  async function writeChanges() {
    if (!folder || !module) return;
    lastSync = performance.now();
    const puts = [], sizes = new Map(), files = memoryFiles();
    const present = new Set(files.map(f => f.name));
    const deletes = Array.from(stored.keys()).filter(name => !present.has(name));
    for (const [to, from] of renamed) {
      const kept = stored.get(from);
      if ((kept && kept.incomplete && !runTouched.has(from)) || carried.has(from)) carried.add(to);
    }
    renamed.clear();
    for (const f of files) {
      const kept = stored.get(f.name);
      const changed = !kept || kept.size !== f.size || kept.mtime !== f.mtime;
      if (changed && runOpen && !uploaded.has(f.name) && !carried.has(f.name)) {
        runTouched.add(f.name);
      }
      // What this run writes is incomplete until it ends; what it left
      // alone stays as it was kept.
      const incomplete = carried.has(f.name) ||
        (runTouched.has(f.name) ? runOpen : Boolean(kept && kept.incomplete));
      if (!changed && kept.incomplete === incomplete) continue;
      puts.push({ name: f.name, data: f.data(), mtime: f.mtime, incomplete });
      sizes.set(f.name, f.size);
    }
    uploaded.clear();
    if (puts.length || deletes.length) {
      try {
        await folder.write(puts, deletes);
        for (const r of puts) {
          stored.set(r.name, { size: sizes.get(r.name), mtime: r.mtime, incomplete: r.incomplete });
        }
        for (const name of deletes) stored.delete(name);
      } catch (reason) {
        storageFailure(reason);
      }
    }
    listFiles();
  }
  function filesChangedSoon() {
    if (syncTimer) return;
    const due = Math.max(0, 1000 - (performance.now() - lastSync));
    syncTimer = setTimeout(() => { syncTimer = 0; syncFiles(); }, due);
  }
  function storageFailure(reason) {
    if (!page.storageFailed) {
      page.storageFailed = reason;
      showBanner('The browser did not keep TAVREK\'s files: ' + reason + '. The files marked ' +
                 '"not kept" are lost when you leave or reload this page: download them now ' +
                 '(Download all), and delete old files to make room.');
    }
    listFiles();
  }

  const urls = [];
  function listFiles() {
    for (const url of urls.splice(0)) URL.revokeObjectURL(url);
    fileList.textContent = '';
    const files = page.mode === 'loading' || page.mode === 'failed' ? [] : shownFiles();
    files.sort((a, b) => a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
    for (const f of files) {
      const url = URL.createObjectURL(new Blob([f.data()]));
      urls.push(url);
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = url;
      link.download = downloadName(f);
      link.textContent = f.name;
      const first = document.createElement('span');
      first.append(link);
      if (f.mark) {
        const mark = document.createElement('span');
        mark.className = 'mark';
        mark.textContent = '(' + f.mark + ')';
        first.append(mark);
      }
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = f.size < 10240 ? f.size + ' B' : Math.round(f.size / 1024) + ' KB';
      const date = document.createElement('span');
      date.className = 'date';
      date.textContent = new Date(f.mtime).toLocaleString();
      const remove = document.createElement('button');
      remove.className = 'delete';
      remove.textContent = '\u00d7';
      remove.title = 'Delete ' + f.name;
      remove.setAttribute('aria-label', 'Delete ' + f.name);
      remove.addEventListener('click', () => deleteFiles([f.name]));
      item.dataset.name = f.name;
      item.append(first, size, remove, date);
      fileList.append(item);
    }
    if (!files.length) {
      const empty = document.createElement('li');
      empty.className = 'empty';
      empty.textContent = page.mode === 'loading' ? '' : 'No files yet.';
      fileList.append(empty);
    }
  }
  page.listFiles = listFiles;
  page.keptNames = () => Array.from(stored.keys());  // for the tests
  // The files as their links give them (the page's policy keeps a test from
  // fetching the links themselves).
  page.offeredFiles = () => shownFiles().map(f => ({
    name: f.name, download: downloadName(f), mark: f.mark, data: f.data() }));
  page.zipFiles = () => TavrekZip.make(shownFiles().map(f => ({
    name: downloadName(f), data: f.data(), mtime: f.mtime })));

  // Changes by the user. Running, on the module's files (then kept with
  // theirs); otherwise straight on the storage, with the folder's lock.
  async function changeFolder(puts, deletes) {
    if (fromMemory()) {
      for (const name of deletes) module.FS.unlink(RUN_FOLDER + '/' + name);
      for (const f of puts) {
        module.FS.writeFile(RUN_FOLDER + '/' + f.name, f.data);
        uploaded.add(f.name);
      }
      await syncFiles();
      return true;
    }
    if (!folder) return false;
    const changed = await TavrekFolder.withLock(folder, true, async lock => {
      if (!lock) return false;
      try {
        await folder.write(puts.map(f => ({ name: f.name, data: f.data, mtime: Date.now(),
                                             incomplete: false })), deletes);
      } catch (reason) {
        storageFailure(reason);
      }
      return true;
    });
    if (!changed) status.textContent = 'TAVREK is running in another tab: change the files there.';
    await readRecords();
    return changed;
  }
  async function readRecords() {
    if (!folder) return;
    try {
      records = await folder.readAll();
    } catch (reason) {
      storageFailure(reason);
    }
    listFiles();
  }

  async function deleteFiles(names) {
    const busy = names.filter(inUse);
    if (busy.length) {
      status.textContent = busy.join(', ') + ' is in use by the run: delete it when the run has ended.';
      names = names.filter(n => !busy.includes(n));
    }
    if (names.length) await changeFolder([], names);
  }
  $('delete-all').addEventListener('click', () => {
    const names = shownFiles().map(f => f.name);
    if (!names.length) return;
    if (!window.confirm('Delete all ' + names.length + ' files of this page from the browser? ' +
                        'They cannot be brought back.')) return;
    deleteFiles(names);
  });
  $('download-all').addEventListener('click', () => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(page.zipFiles());
    link.download = 'tavrek-files.zip';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });

  // An uploaded file keeps its own name, without any folder part, in the
  // run folder; names the DOS side cannot reach are refused.
  async function addFiles(files) {
    const refused = [], busy = [], puts = [];
    const present = new Set(shownFiles().map(f => f.name));
    for (const file of files) {
      const name = file.name.split(/[\\/]/).pop();
      if (!/^[A-Za-z0-9_\-$~!#%&(){}@^'`]{1,8}\.(sim|set)$/i.test(name)) {
        refused.push(file.name);
        continue;
      }
      // The run reads its scenario as it goes: a new one would mix the two.
      if (inUse(name)) {
        busy.push(name);
        continue;
      }
      // Nothing is replaced unasked: the folder holds the runs' own files.
      if (present.has(name) && !window.confirm(name + ' is in the folder already. Replace it?')) {
        continue;
      }
      puts.push({ name, data: new Uint8Array(await file.arrayBuffer()) });
    }
    const said = [];
    if (refused.length) {
      said.push('Not added (a .sim or .set file with a name of up to 8 letters or digits): ' +
                refused.join(', '));
    }
    if (busy.length) said.push(busy.join(', ') + ' is in use by the run: replace it when the run has ended.');
    status.textContent = said.join(' ');
    if (puts.length) await changeFolder(puts, []);
  }
  $('upload').addEventListener('change', e => {
    addFiles(Array.from(e.target.files));
    e.target.value = '';
  });
  filesPanel.addEventListener('dragover', e => { e.preventDefault(); filesPanel.classList.add('dragging'); });
  filesPanel.addEventListener('dragleave', () => filesPanel.classList.remove('dragging'));
  filesPanel.addEventListener('drop', e => {
    e.preventDefault();
    filesPanel.classList.remove('dragging');
    if (filesPanel.classList.contains('read-only')) return;
    addFiles(Array.from(e.dataTransfer.files));
  });

  // ---------------------------------------------------------- the module's calls
  Object.assign(page, {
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
      if (frame.width !== width || frame.height !== height) {
        frame.width = width;
        frame.height = height;
        layOut();
      }
      frameContext.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      drawScreen();
      if (page.firstFrameMs === null) page.firstFrameMs = performance.now();
    },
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
    // A key for the program from elsewhere than the keyboard's events
    // (a11y.js: the key bar, the phone's keyboard).
    pressKey(key) {
      startAudio();
      if (page.mode !== 'running') return;
      page.lastKeyDownMs = performance.now();
      keys.push(key);
      wakeNow();
    },
    exited(status_) {
      if (page.program === 'tavrek-mt') {
        console.info('TAVREK: the cycles ran on ' + page.threadsRun + ' of ' + page.threads +
                     ' threads');
      }
      runOpen = false;
      page.mode = 'ended';
      newRun.hidden = false;
      syncFiles().then(async () => {
        runEnded();  // the folder's lock goes to a tab that waits for it
        await readRecords();
        // A run whose files the browser did not keep lost data, as a
        // native run whose writes failed.
        const shown = page.storageFailed && (status_ === 0 || status_ === 1) ? 5 : status_;
        status.textContent = 'TAVREK has ended (status ' + shown + ').' +
          (shown === 5 ? ' The browser did not keep all of its files.' : '');
        page.exitStatus = shown;
        callHooks('exited', status_);
      });
    },
  });
  let runEnded = () => {};
  // Class hook: the class panel (link.js) hears when the run folder is
  // ready and when the run has ended.
  function callHooks(what, detail) {
    for (const hook of window.tavrekHooks || []) {
      if (hook[what]) hook[what]({ FS: module.FS, folder: RUN_FOLDER, sync: syncFiles, status }, detail);
    }
  }
  newRun.addEventListener('click', () => location.reload());
  mute.addEventListener('change', () => {
    if (gain && mute.checked) gain.gain.value = 0;
    updateTitle();
    canvas.focus();  // the keys are the screen's again
  });

  // Keys go to TAVREK wherever the focus is, but for the page's own controls.
  document.addEventListener('keydown', e => {
    if (e.target !== canvas && e.target.closest &&
        e.target.closest('input, button, a, select, textarea, summary')) return;
    startAudio();
    const key = keyFromEvent(e);
    if (!key) return;
    // The browser keeps the shortcuts the program has no use for: Ctrl with
    // anything but the interrupt keys, and F11 (full screen) and F12.
    if (e.ctrlKey && key.mods !== MOD.interrupt) return;
    if (key.name === 'F11' || key.name === 'F12') return;
    if (page.mode !== 'running') return;
    e.preventDefault();
    page.pressKey(key);
  });
  canvas.addEventListener('pointerdown', () => { canvas.focus(); startAudio(); });
  if (window.tavrekAccess) tavrekAccess.attach(page, canvas);  // a11y.js
  // The module ends the program by throwing its exit status; that is no error.
  window.addEventListener('error', e => {
    if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
  });
  // Leaving mid-run loses what was written since the last key wait.
  window.addEventListener('beforeunload', e => {
    if (page.mode !== 'running') return;
    e.preventDefault();
    e.returnValue = '';
  });
  window.addEventListener('pagehide', () => { if (page.mode === 'running') syncFiles(); });

  // ---------------------------------------------------------- start
  function startRun() {
    page.mode = 'loading';
    status.textContent = 'Loading\u2026';
    filesPanel.classList.remove('read-only');
    filesMode.hidden = true;
    startLater.hidden = true;
    // Threads need shared memory, which a browser gives only a cross-origin
    // isolated page; elsewhere the program without threads.
    loadProgram(self.crossOriginIsolated === true);
    return new Promise(resolve => { runEnded = resolve; });
  }

  // A worker of the program with threads that cannot start (its file
  // missing on the server) stops nothing: the program without them starts.
  let threadsFailed = null, threadsGaveUp = false;
  window.addEventListener('error', e => {
    if (!(e.error instanceof Event)) return;  // a worker's, not the page's own
    if (threadsGaveUp) e.preventDefault();  // the rest of the pool's
    if (page.mode !== 'loading' || !threadsFailed) return;
    e.preventDefault();
    const fallBack = threadsFailed;
    threadsFailed = null;
    threadsGaveUp = true;
    fallBack();
  });

  function loadProgram(threaded) {
    const program = threaded ? 'tavrek-mt' : 'tavrek';
    page.program = program;
    // One a core, at most 16 (each is a worker with the module's code);
    // ?threads=N in the address asks for fewer or more.
    const asked = Number(new URLSearchParams(location.search).get('threads'));
    const wanted = Number.isInteger(asked) && asked >= 1 ? asked : navigator.hardwareConcurrency;
    page.threads = threaded ? Math.max(1, Math.min(wanted || 1, 16)) : 1;
    page.threadsRun = 0;
    const script = document.createElement('script');
    script.src = program + '.js';
    script.onerror = () => fail('The page could not load TAVREK\'s program (' + program + '.js) ' +
                                'from the server: all the page\'s files must be in one folder there.');
    threadsFailed = threaded ? () => {
      console.warn('TAVREK: the program with threads did not start; the cycles run on one thread');
      loadProgram(false);
    } : null;
    script.onload = () => {
      if (typeof createTavrek !== 'function') {
        fail('TAVREK\'s program (' + program + '.js) on the server is damaged: copy it there again.');
        return;
      }
      createTavrek({
        tavrekPage: page,
        tavrekThreads: page.threads,  // the module's pool of workers
        preRun: [function (Module) {
          module = Module;
          if (threaded) {
            Module.ENV.TAVREK_THREADS = String(page.threads);
            // A thread joined hands its worker back to the pool.
            const pool = Module.PThread;
            const giveBack = pool.returnWorkerToPool;
            pool.returnWorkerToPool = worker => { ++page.threadsRun; giveBack.call(pool, worker); };
          }
          const FS = Module.FS;
          // A backup is the old file renamed: it keeps what it was.
          const rename = FS.rename;
          const inFolder = path => {
            const full = path.startsWith('/') ? path : FS.cwd() + '/' + path;
            const dir = full.slice(0, full.lastIndexOf('/'));
            return dir === RUN_FOLDER ? full.slice(dir.length + 1) : null;
          };
          FS.rename = (from, to) => {
            rename(from, to);
            const a = inFolder(from), b = inFolder(to);
            if (a && b) renamed.set(b, a);
          };
          FS.mkdir(RUN_FOLDER);
          for (const r of records.values()) {
            const path = RUN_FOLDER + '/' + r.name;
            FS.writeFile(path, r.data);
            FS.utime(path, r.mtime, r.mtime);
            stored.set(r.name, { size: r.data.length, mtime: FS.stat(path).mtime.getTime(),
                                 incomplete: r.incomplete });
          }
          records = new Map();
          FS.chdir(RUN_FOLDER);
          Module.ENV.TAVREK_HOST = 'web';
          callHooks('folderReady');
        }],
        onRuntimeInitialized() {
          threadsFailed = null;
          page.mode = 'running';
          runOpen = true;
          status.textContent = '';
          listFiles();
          canvas.focus();
        },
        onAbort(what) {
          page.aborted = String(what);
          if (page.mode === 'running') {
            // The run's files stay marked incomplete.
            fail('TAVREK stopped on an internal error: download its files now; reload the ' +
                 'page to start again.', String(what));
            return;
          }
          fail('This browser could not start TAVREK\'s program (' + program + '.wasm): use a ' +
               'current browser, and if the page is on a server, check that ' + program +
               '.wasm is there and ' +
               'sent as application/wasm.', String(what));
        },
        printErr(text) { console.warn(text); },
      }).catch(() => {});
    };
    document.body.append(script);
  }

  async function openFolder() {
    try {
      folder = await TavrekFolder.open();
      folder.onChange(() => { if (!fromMemory()) readRecords(); });
      records = await folder.readAll();
    } catch (reason) {
      folder = null;
      records = new Map();
      storageFailure(reason);
      showBanner('This browser keeps no files for this page: ' + reason + '. TAVREK runs, but ' +
                 'its files are lost when you leave or reload the page: download them from the ' +
                 'Files panel first (Download all).');
    }
  }

  // Where the folder can be locked neither way, two tabs could destroy each
  // other's files: the page says so rather than run as if guarded.
  function unguarded(lock) {
    $('unguarded').hidden = !lock.unguarded;
  }

  async function start() {
    if (location.protocol === 'file:') {
      fail('The browser does not run TAVREK from a file on this computer: put the page\'s ' +
           'folder on a web server (or run ./run web) and open its address.');
      return;
    }
    status.textContent = 'Loading\u2026';
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch(e => console.warn('no offline copy: ' + e));
    }
    await openFolder();
    let started = false;
    await TavrekFolder.withLock(folder, true, async lock => {
      if (!lock) return;
      started = true;
      unguarded(lock);
      if (folder) records = await folder.readAll();
      await startRun();
    });
    if (started) return;
    // Another tab runs on these files: look, or wait for its end.
    page.mode = 'waiting';
    status.textContent = 'TAVREK is running in another tab of this browser, on the same files.';
    filesPanel.classList.add('read-only');
    filesMode.hidden = false;
    filesMode.textContent = 'Read only while the other tab runs; it shows the files as that ' +
                            'tab keeps them.';
    startLater.hidden = false;
    listFiles();
    startLater.addEventListener('click', () => {
      startLater.disabled = true;
      status.textContent = 'TAVREK starts here when the run in the other tab ends.';
      TavrekFolder.withLock(folder, false, async lock => {
        unguarded(lock);
        if (folder) records = await folder.readAll();
        await startRun();
      });
    }, { once: true });
  }
  start();
}

startPage();
