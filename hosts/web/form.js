// The scenario form: a teacher fills in what the trainer's dialogue asks and
// gets the .sim its keyboard transcript would hold, a link that carries it,
// and a QR code of the link. Nothing leaves the page.
'use strict';

(function () {
  const lib = window.tavrekClass;
  const PERIODS_HINT = 'expectancy 0 to 999 (times the factor); true index 0.1 to 6.0';

  const element = lib.element;

  // A text field that lets through what the keyboard field does.
  function field(id, kind, value, label, hint) {
    const limits = lib.FIELDS[kind];
    const input = element('input', { id, type: 'text', value, maxlength: limits.length,
                                     size: Math.min(8, Math.max(4, limits.length)), autocomplete: 'off',
                                     inputmode: kind === 'seed' || kind === 'width' ||
                                                kind === 'history' ? 'numeric' : 'decimal' });
    input.dataset.kind = kind;
    let last = value;
    input.addEventListener('input', () => {
      if (!lib.FIELDS[input.dataset.kind].chars.test(input.value)) input.value = last;
      last = input.value;
    });
    const note = element('span', { class: 'tf-note', id: id + '-note', 'aria-live': 'polite' });
    input.setAttribute('aria-describedby', id + '-hint ' + id + '-note');
    return {
      input, note,
      row: element('div', { class: 'tf-row' },
                   element('label', { for: id, text: label }), input,
                   element('span', { class: 'tf-hint', id: id + '-hint', text: hint }), note),
    };
  }

  function build() {
    const root = element('details', { id: 'class-form', class: 'tf-panel' });
    root.append(element('summary', { text: 'Scenario form: give a class one scenario' }));
    const body = element('div', { class: 'tf-body' });
    root.append(body);

    const name = element('input', { id: 'tf-name', type: 'text', value: 'lesson', maxlength: 8,
                                    size: 9, autocomplete: 'off' });
    body.append(element('div', { class: 'tf-row' },
                        element('label', { for: 'tf-name', text: 'Scenario name' }), name,
                        element('span', { class: 'tf-hint', text: '.sim; up to 8 letters or digits' })));

    const method = element('select', { id: 'tf-method' },
                           element('option', { value: 'W', text: 'W: TELSAR' }),
                           element('option', { value: 'Q', text: 'Q: QMP' }));
    const distribution = element('select', { id: 'tf-distribution' },
                                 element('option', { value: 'P', text: 'P: Poisson' }),
                                 element('option', { value: 'G', text: 'G: Gamma' }));
    body.append(element('div', { class: 'tf-row' },
                        element('label', { for: 'tf-method', text: 'Method' }), method),
                element('div', { class: 'tf-row' },
                        element('label', { for: 'tf-distribution', text: 'Distribution' }),
                        distribution));

    const seedMode = element('select', { id: 'tf-seed-mode' },
                             element('option', { value: 'clock', text: 'from each trainee\'s clock' }),
                             element('option', { value: 'fixed', text: 'the same for everyone' }),
                             element('option', { value: 'name', text: 'one per trainee, from the name' }));
    const seed = field('tf-seed', 'seed', '4711', 'Seed', '1 to 32767');
    body.append(element('div', { class: 'tf-row' },
                        element('label', { for: 'tf-seed-mode', text: 'Seed' }), seedMode));
    seed.row.querySelector('label').textContent = 'Seed (base)';
    body.append(seed.row);

    const width = field('tf-width', 'width', '6', 'Window width', '1 to 12; 6 is typical');
    const factor = field('tf-factor', 'factor', '1', 'Expectancy factor',
                         '1: expectancies; 0.001 to below 1: sample sizes');
    const speed = field('tf-speed', 'speed', '1', 'Signalling speed', '0.0 (off) to 2.0');
    const history = field('tf-history', 'history', '0', 'History months',
                          '0 to the window width - 1');
    for (const f of [width, factor, speed, history]) body.append(f.row);

    const paramsOn = element('input', { id: 'tf-params-on', type: 'checkbox' });
    const paramsBox = element('div', { class: 'tf-params', hidden: true });
    body.append(element('div', { class: 'tf-row' }, paramsOn,
                        element('label', { for: 'tf-params-on', id: 'tf-params-label',
                                           text: 'Give a method parameter file' })),
                paramsBox);

    const months = element('table', { class: 'tf-months' });
    body.append(element('p', { class: 'tf-hint', text: 'Months: ' + PERIODS_HINT }), months);

    const predict = element('input', { id: 'tf-predict', type: 'checkbox' });
    const predictMonth = element('select', { id: 'tf-predict-month' });
    for (let m = 1; m <= lib.PLOTTED; ++m) predictMonth.append(element('option', { value: m, text: m }));
    body.append(element('div', { class: 'tf-row' }, predict,
                        element('label', { for: 'tf-predict',
                                           text: 'Predict, then reveal: ask each trainee first, for month' }),
                        predictMonth));

    const simText = element('pre', { id: 'tf-sim', class: 'tf-sim' });
    const link = element('input', { id: 'tf-link', type: 'text', readonly: true, size: 40 });
    const copy = element('button', { type: 'button', id: 'tf-copy', text: 'Copy the link' });
    const download = element('a', { id: 'tf-download', text: 'Download the .sim' });
    const paramsDownload = element('a', { id: 'tf-params-download', hidden: true });
    const classView = element('a', { id: 'tf-class-view', target: '_blank',
                                     text: 'Open the class view for this scenario' });
    const linkLength = element('span', { class: 'tf-hint', id: 'tf-link-length' });
    const qr = element('canvas', { id: 'tf-qr', width: 1, height: 1,
                                   'aria-label': 'QR code of the link' });
    body.append(element('div', { id: 'tf-share' },
                        element('h3', { text: 'The link' }),
                        element('div', { class: 'tf-row' }, link, copy),
                        element('div', { class: 'tf-row' }, linkLength),
                        qr,
                        element('div', { class: 'tf-row' }, download, paramsDownload, classView)),
                element('details', {}, element('summary', { text: 'The .sim file' }), simText));

    const monthFields = {};
    let paramFields = [];
    let paramMethod = null;

    function rebuildParams() {
      if (paramMethod === method.value) return;
      paramMethod = method.value;
      paramsBox.textContent = '';
      paramFields = lib.PARAM_DEFAULTS[paramMethod].map((v, i) => {
        const f = field('tf-param-' + (i + 1), 'constant', v, lib.PARAM_FILE[paramMethod] +
                        ' line ' + (i + 1), i === lib.PARAM_LINES[paramMethod] - 1
                          ? 'the default signalling speed' : '');
        paramsBox.append(f.row);
        f.input.addEventListener('input', update);
        return f;
      });
      document.getElementById('tf-params-label').textContent =
        'Give a method parameter file (' + lib.PARAM_FILE[paramMethod] + ')';
    }

    // History month k is 'h' + k, plotted month k 'p' + k: a month keeps its
    // values when the history count changes.
    function monthRow(key) {
      if (monthFields[key]) return monthFields[key];
      const kind = key[0] === 'h' ? 'historyPeriod' : 'chartPeriod';
      const entered = field('tf-e' + key, kind, '10', '', '');
      const trueIndex = field('tf-t' + key, kind, '1', '', '');
      const label = element('th', { scope: 'row' });
      const row = element('tr', {}, label,
                          element('td', {}, entered.input, entered.note),
                          element('td', {}, trueIndex.input, trueIndex.note));
      for (const f of [entered, trueIndex]) f.input.addEventListener('input', update);
      monthFields[key] = { row, label, entered, trueIndex };
      return monthFields[key];
    }

    function answers() {
      const count = Math.max(0, Math.min(11, lib.scenarioFromAnswers({
        width: width.input.value, history: history.input.value }).history));
      const rows = monthKeys(count).map(monthRow);
      return {
        method: method.value, distribution: distribution.value, seed: seed.input.value,
        width: width.input.value, factor: factor.input.value, speed: speed.input.value,
        history: history.input.value,
        historyPeriods: rows.slice(0, count).map(r => [r.entered.input.value, r.trueIndex.input.value]),
        plotted: rows.slice(count).map(r => [r.entered.input.value, r.trueIndex.input.value]),
        params: paramsOn.checked ? paramFields.map(f => f.input.value) : null,
      };
    }

    function monthKeys(history) {
      return Array.from({ length: history }, (_, k) => 'h' + k)
        .concat(Array.from({ length: lib.PLOTTED }, (_, k) => 'p' + k));
    }

    function showNote(f, text) {
      f.note.textContent = text ? '\u2192 ' + text : '';
      f.input.classList.toggle('tf-clamped', !!text);
    }

    function scenario() {
      const a = answers();
      const s = lib.scenarioFromAnswers(a);
      const typedSeed = lib.cInteger(seed.input.value);
      const seedValue = Math.max(1, Math.min(lib.SEED_MAX, typedSeed === null ? 0 : Math.abs(typedSeed)));
      const mode = seedMode.value;
      const sim = mode === 'clock' ? s.sim : lib.withSeed(s.sim, seedValue);
      return { a, s, sim, mode, seedValue };
    }

    function update() {
      rebuildParams();
      paramsBox.hidden = !paramsOn.checked;
      const { s, sim, mode, seedValue } = scenario();
      seed.row.hidden = mode === 'clock';
      seed.row.querySelector('label').textContent = mode === 'name' ? 'Base seed' : 'Seed';
      showNote(seed, typedSeedNote(seedValue));
      showNote(width, s.notes.width ? s.notes.width + ' (' + s.width + ')' : '');
      showNote(factor, s.notes.factor && lib.cReal(factor.input.value, false) !== s.factor
        ? s.notes.factor : '');
      showNote(speed, s.notes.speed || (lib.cReal(speed.input.value, false) !== s.speed
        ? 'Audible Signaling = ' + lib.cFixed(s.speed, 1) : ''));
      showNote(history, s.notes.history ? s.notes.history + ' (' + s.history + ')' : '');

      months.textContent = '';
      months.append(element('tr', {}, element('th', { text: 'Month' }),
                            element('th', { text: Number(s.factor) < 1 ? 'Sample size' : 'Expectancy' }),
                            element('th', { text: 'True index' })));
      const keys = monthKeys(s.history);
      s.periods.forEach((p, i) => {
        const m = monthRow(keys[i]);
        m.label.textContent = i < s.history ? 'History ' + (i + 1) : String(i - s.history + 1);
        showNote(m.entered, p.notes.entered ? p.notes.entered.trim() + ' (' +
          lib.cFixed(p.expectancy / s.factor, 2) + ')' : '');
        m.trueIndex.input.disabled = !p.asked;
        showNote(m.trueIndex, !p.asked ? 'not asked: nothing expected'
          : p.notes.trueIndex ? p.notes.trueIndex.trim() + ' (' + lib.cFixed(p.trueIndex, 2) + ')' : '');
        months.append(m.row);
      });

      simText.textContent = sim;
      const nameOk = lib.DOS_NAME.test(name.value);
      name.classList.toggle('tf-clamped', !nameOk);
      const base = nameOk ? name.value : 'lesson';
      const fragment = lib.makeFragment(window.pako, {
        name: base, sim, params: s.params, paramsName: s.paramsName,
        seedPerTrainee: mode === 'name', predictMonth: predict.checked ? predictMonth.value : 0 });
      const address = location.href.replace(/#.*$/, '');
      link.value = address + fragment;
      linkLength.textContent = link.value.length + ' characters; opening it sends nothing anywhere';
      classView.href = new URL('classview.html', address).href + fragment;
      setDownload(download, base + '.sim', sim);
      paramsDownload.hidden = !s.params;
      if (s.params) setDownload(paramsDownload, s.paramsName, s.params, 'Download ' + s.paramsName);
      drawQr(qr, link.value);
    }

    function typedSeedNote(value) {
      const typed = lib.cInteger(seed.input.value);
      if (seedMode.value === 'clock') return '';
      return typed === null || Math.abs(typed) !== value ? 'seed ' + value : '';
    }

    for (const e of [name, method, distribution, seedMode, paramsOn, predict, predictMonth]) {
      e.addEventListener('change', update);
      e.addEventListener('input', update);
    }
    for (const f of [seed, width, factor, speed, history]) f.input.addEventListener('input', update);
    copy.addEventListener('click', () => {
      link.select();
      if (navigator.clipboard) navigator.clipboard.writeText(link.value).catch(() => {});
    });
    root.addEventListener('toggle', () => { if (root.open) update(); });
    return root;
  }

  const urls = new Map();
  function setDownload(a, fileName, text, label) {
    if (urls.has(a)) URL.revokeObjectURL(urls.get(a));
    const url = URL.createObjectURL(new Blob([lib.latin1Bytes(text)], { type: 'text/plain' }));
    urls.set(a, url);
    a.href = url;
    a.download = fileName;
    if (label) a.textContent = label;
  }

  function drawQr(canvas, text) {
    if (typeof qrcode !== 'function') return;
    const code = qrcode(0, 'L');
    code.addData(text, 'Byte');
    code.make();
    const count = code.getModuleCount();
    const cell = Math.max(2, Math.floor(320 / (count + 8)));
    const size = (count + 8) * cell;
    canvas.width = canvas.height = size;
    const g = canvas.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, size, size);
    g.fillStyle = '#000';
    for (let r = 0; r < count; ++r) {
      for (let c = 0; c < count; ++c) {
        if (code.isDark(r, c)) g.fillRect((c + 4) * cell, (r + 4) * cell, cell, cell);
      }
    }
  }

  function start() {
    const main = document.querySelector('main') || document.body;
    main.append(build());
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
