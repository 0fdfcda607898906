// The class view: the teacher pastes the trainees' result codes or drops
// their files; the page pools them with the scenario's long-run coverage,
// computed here, into a table, a plot and a CSV. It needs no server beyond
// the one that serves it, and sends nothing.
'use strict';

(function () {
  const lib = window.tavrekClass;
  const $ = id => document.getElementById(id);
  const message = $('cv-message');
  const scenario = lib.readFragment(window.pako, location.hash);
  let module = null;
  let results = [];   // { source, csv }
  let truthCsv = null;
  const urls = {};

  function say(text, isError) {
    message.textContent = text;
    message.classList.toggle('tf-error', !!isError);
  }

  if (!scenario || scenario.error) {
    say(scenario ? scenario.error
      : 'Open the class view from the scenario form: its link carries the scenario.', true);
    for (const id of ['cv-add', 'cv-files', 'cv-clear', 'cv-codes']) $(id).disabled = true;
    return;
  }
  const hash = lib.scenarioHash(scenario);
  const storeKey = 'tavrek-class-view:' + hash;
  $('cv-scenario').textContent = 'Scenario ' + scenario.name + '.sim' +
    (scenario.params ? ' with ' + scenario.paramsName : '') + ', fingerprint ' +
    hash.slice(0, 12) + '\u2026';
  try { results = JSON.parse(localStorage.getItem(storeKey)) || []; } catch (e) { results = []; }
  try { truthCsv = localStorage.getItem(storeKey + ':truth'); } catch (e) { truthCsv = null; }

  function keep() {
    try { localStorage.setItem(storeKey, JSON.stringify(results)); } catch (e) { /* kept for this visit */ }
  }

  function download(id, name, text, type) {
    const a = $(id);
    if (urls[id]) URL.revokeObjectURL(urls[id]);
    urls[id] = URL.createObjectURL(new Blob([text], { type }));
    a.href = urls[id];
    a.download = name;
    a.hidden = false;
  }

  function renderTable(csv) {
    const rows = lib.parseCsv(csv);
    const table = document.createElement('table');
    table.className = 'cv-table';
    const head = ['Trainee', 'Seed', 'Cycles', 'All'];
    for (let m = 1; m <= lib.PLOTTED; ++m) head.push(String(m));
    head.push('Predicted, all', 'Month asked', 'Predicted, month');
    const header = table.insertRow();
    for (const h of head) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = h;
      header.append(th);
    }
    for (const row of rows.slice(1)) {
      const tr = table.insertRow();
      if (row[0] === '(truth)') tr.className = 'cv-truth';
      row.forEach((value, i) => {
        const td = tr.insertCell();
        const number = Number(value);
        td.textContent = i >= 3 && i <= 15 && value !== '' && Number.isFinite(number)
          ? number.toFixed(1) : value;
        if (i >= 3 && i <= 15) td.title = value;
      });
    }
    const box = $('cv-table');
    box.textContent = '';
    box.append(table);
  }

  function renderPlot(svgText) {
    const doc = new DOMParser().parseFromString(svgText, 'image/svg+xml');
    const box = $('cv-plot');
    box.textContent = '';
    if (doc.documentElement.nodeName === 'svg') box.append(document.importNode(doc.documentElement, true));
  }

  // Pools what is kept; false with the message when the module refuses.
  function pool(candidates) {
    if (!module) return true;
    const pooled = lib.poolClass(module, candidates, truthCsv);
    if (pooled.status !== 0) return pooled;
    renderTable(pooled.csv);
    renderPlot(pooled.svg);
    download('cv-csv', scenario.name + '-class.csv', pooled.csv, 'text/csv');
    download('cv-svg', scenario.name + '-class.svg', pooled.svg, 'image/svg+xml');
    window.tavrekClassView.csv = pooled.csv;
    return pooled;
  }

  // Adds result tables one by one: another scenario's is refused, the same
  // result twice is kept once.
  function add(tables) {
    const said = [];
    let added = 0;
    for (const { source, csv } of tables) {
      if (csv === null) { said.push(source + ': the code is damaged (was it cut short?)'); continue; }
      const coverage = lib.readCoverage(csv);
      const who = coverage.settings.trainee || source;
      const theirs = coverage.settings.scenario_sha256;
      if (theirs !== hash) {
        said.push(who + '\'s result is of another scenario (' + (coverage.settings.scenario || 'no name') +
                  (theirs ? ', fingerprint ' + theirs.slice(0, 12) + '\u2026' : ', no fingerprint') +
                  '), not of ' + scenario.name + '.sim: not added.');
        continue;
      }
      if (results.some(r => r.csv === csv)) { said.push(who + '\'s result is here already.'); continue; }
      const candidate = results.concat([{ source: who, csv }]);
      const pooled = pool(candidate);
      if (pooled.status) { said.push(pooled.message + ': not added.'); continue; }
      results = candidate;
      ++added;
    }
    keep();
    pool(results);
    say((added ? added + (added === 1 ? ' result added. ' : ' results added. ') : '') + said.join(' '),
        said.length > 0);
  }

  $('cv-add').addEventListener('click', () => {
    const text = $('cv-codes').value;
    const found = lib.resultsFromCodes(window.pako, text);
    if (!found.length) { say('No result code found: each begins with ' + lib.RESULT_PREFIX, true); return; }
    add(found.map((csv, i) => ({ source: 'code ' + (i + 1), csv })));
    $('cv-codes').value = '';
  });
  async function addFiles(files) {
    const tables = [];
    for (const f of files) {
      if (f.size > 65536) { tables.push({ source: f.name, csv: null }); continue; }
      tables.push({ source: f.name, csv: new TextDecoder().decode(await f.arrayBuffer()) });
    }
    add(tables);
  }
  $('cv-files').addEventListener('change', e => { addFiles(Array.from(e.target.files)); e.target.value = ''; });
  document.addEventListener('dragover', e => { e.preventDefault(); $('cv-drop').classList.add('dragging'); });
  document.addEventListener('dragleave', () => $('cv-drop').classList.remove('dragging'));
  document.addEventListener('drop', e => {
    e.preventDefault();
    $('cv-drop').classList.remove('dragging');
    addFiles(Array.from(e.dataTransfer.files));
  });
  $('cv-clear').addEventListener('click', () => {
    if (!results.length || !window.confirm('Forget the ' + results.length + ' results of this scenario?')) return;
    results = [];
    keep();
    $('cv-table').textContent = '';
    $('cv-plot').textContent = '';
    say('');
  });

  // The scenario's long run, once per scenario: kept with the results.
  const TRUTH_CYCLES = 250000;
  function computeTruth() {
    const note = $('cv-truth');
    if (truthCsv) {
      note.textContent = 'The black marks are the scenario\'s coverage over ' +
        TRUTH_CYCLES.toLocaleString('en') + ' cycles, computed in this page.';
      window.tavrekClassView.truthReady = true;
      return;
    }
    note.textContent = 'Computing the scenario\'s coverage over ' +
      TRUTH_CYCLES.toLocaleString('en') + ' cycles in this page\u2026';
    const worker = new Worker('classtruth.js');
    worker.onmessage = e => {
      if (!e.data.done) {
        note.textContent = 'Computing the scenario\'s coverage over ' +
          TRUTH_CYCLES.toLocaleString('en') + ' cycles in this page: ' +
          e.data.cycle.toLocaleString('en') + ' done\u2026';
        return;
      }
      worker.terminate();
      if (e.data.status !== 0 || !e.data.csv) {
        note.textContent = 'The scenario\'s long run ended early (status ' + e.data.status +
          (e.data.error ? ', ' + e.data.error : '') + '): the table shows the trainees alone.';
        return;
      }
      truthCsv = e.data.csv;
      try { localStorage.setItem(storeKey + ':truth', truthCsv); } catch (err) { /* kept for this visit */ }
      computeTruth();
      pool(results);
    };
    const params = scenario.params || '';
    worker.postMessage({ sim: scenario.sim, cycles: TRUTH_CYCLES,
                         qmp: scenario.paramsName === 'QMP-PARM.SET' ? params : '',
                         telsar: scenario.paramsName === 'TELSPARM.SET' ? params : '' });
  }

  window.tavrekClassView = { csv: null, truthReady: false };
  createTavrekClass().then(m => {
    module = m;
    pool(results);
    say(results.length ? results.length + ' results kept from before.' : '');
    computeTruth();
  }, e => say('The class module did not load: ' + e, true));
})();
