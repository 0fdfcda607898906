// The trainee's side of a class link: the scenario of the fragment goes into
// the Files (with the trainee's own seed when the link asks for a name), the
// prediction is taken before the run, and after the summary the result is
// offered as a code to paste and as a file. Nothing is sent anywhere.
'use strict';

(function () {
  const lib = window.tavrekClass;

  const element = lib.element;

  function safeFilePart(name) {
    return lib.normalName(name).replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 24) || 'trainee';
  }

  function start() {
    const scenario = lib.readFragment(window.pako, location.hash);
    if (!scenario) return;
    const panel = element('section', { id: 'class-panel', class: 'tf-panel', 'aria-label': 'Class' });
    (document.querySelector('main') || document.body).prepend(panel);
    if (scenario.error) {
      panel.append(element('p', { class: 'tf-error', role: 'alert', text: scenario.error }));
      return;
    }
    const month = scenario.predictMonth;
    const fileName = scenario.name + '.sim';
    const hash = lib.scenarioHash(scenario);
    const stateKey = 'tavrek-class:' + hash;
    let state = null;
    try { state = JSON.parse(sessionStorage.getItem(stateKey)); } catch (e) { state = null; }
    let folder = null;

    panel.append(element('h2', { text: 'Your teacher\'s scenario: ' + fileName }));
    const message = element('p', { class: 'tf-message', role: 'status' });
    const form = element('form', { class: 'tf-ask' });
    const name = element('input', { id: 'cp-name', type: 'text', maxlength: 40, autocomplete: 'name',
                                    required: scenario.seedPerTrainee });
    form.append(element('div', { class: 'tf-row' },
                        element('label', { for: 'cp-name', text: 'Your name' }), name,
                        element('span', { class: 'tf-hint', text: scenario.seedPerTrainee
                          ? 'your run\'s seed comes from it' : 'it goes with your result' })));
    const predictOverall = element('input', { id: 'cp-predict', type: 'number', min: 0, max: 100,
                                              step: 'any', required: true });
    const predictPeriod = element('input', { id: 'cp-predict-month', type: 'number', min: 0,
                                             max: 100, step: 'any', required: true });
    if (month) {
      form.append(element('p', { text: 'Before you run it: in what share of the cycles will the ' +
                                       'boxes cover the true index?' }),
                  element('div', { class: 'tf-row' },
                          element('label', { for: 'cp-predict', text: 'Overall, %' }), predictOverall),
                  element('div', { class: 'tf-row' },
                          element('label', { for: 'cp-predict-month', text: 'In month ' + month + ', %' }),
                          predictPeriod));
    }
    form.append(element('button', { type: 'submit', id: 'cp-put', text: 'Put ' + fileName + ' in my Files' }));
    const result = element('div', { id: 'cp-result', hidden: true });
    panel.append(form, message, result);

    function traineeSim() {
      if (!scenario.seedPerTrainee) return scenario.sim;
      return lib.withSeed(scenario.sim, lib.traineeSeed(state.name, lib.simSeed(scenario.sim)));
    }

    function put() {
      const FS = folder.FS;
      const files = [[fileName, traineeSim()]];
      if (scenario.params) files.push([scenario.paramsName, scenario.params]);
      for (const [file, text] of files) {
        const path = folder.folder + '/' + file;
        const bytes = lib.latin1Bytes(text);
        if (FS.analyzePath(path).exists) {
          const old = FS.readFile(path);
          const same = old.length === bytes.length && old.every((b, i) => b === bytes[i]);
          if (!same && !window.confirm(file + ' is in your Files already. Replace it with the teacher\'s?')) {
            message.textContent = file + ' was left as it was.';
            return;
          }
        }
        FS.writeFile(path, bytes);
      }
      state.putAt = Date.now();
      sessionStorage.setItem(stateKey, JSON.stringify(state));
      folder.sync();
      form.hidden = true;
      message.textContent = fileName + ' is in your Files' +
        (scenario.seedPerTrainee ? ' with your seed ' + lib.simSeed(traineeSim()) : '') +
        '. Click the screen, press B, then Enter on ' + fileName + '.';
    }

    function ready() {
      if (state && folder) put();
    }

    form.addEventListener('submit', e => {
      e.preventDefault();
      state = { name: name.value.trim(), overall: month ? predictOverall.value : '',
                period: month ? predictPeriod.value : '' };
      ready();
    });
    if (state) {
      name.value = state.name;
      form.hidden = true;
    } else if (!scenario.seedPerTrainee && !month) {
      state = { name: '', overall: '', period: '' };
    }

    function showResult(coverageText) {
      const coverage = lib.readCoverage(coverageText);
      const overall = coverage.rows.overall;
      result.hidden = false;
      result.textContent = '';
      if (month && state.overall !== '') {
        const got = coverage.rows[String(month)];
        result.append(element('p', { class: 'tf-reveal', text:
          'You predicted ' + state.overall + ' % overall and ' + state.period + ' % in month ' + month +
          '. Your run: ' + Number(overall.within_pct).toFixed(2) + ' % overall and ' +
          Number(got.within_pct).toFixed(2) + ' % in month ' + month + '.' }));
      }
      const who = element('input', { id: 'cp-result-name', type: 'text', maxlength: 40, value: state.name });
      const code = element('textarea', { id: 'cp-code', readonly: true, rows: 4, cols: 40 });
      const file = element('a', { id: 'cp-file' });
      const copy = element('button', { type: 'button', text: 'Copy the code' });
      let url = null;
      function render() {
        const csv = lib.resultCsv(coverageText, {
          trainee: who.value.trim(), scenario: fileName, scenario_sha256: hash,
          prediction_overall_pct: state.overall, prediction_period: month || '',
          prediction_period_pct: state.period });
        code.value = lib.resultCode(window.pako, csv);
        if (url) URL.revokeObjectURL(url);
        url = URL.createObjectURL(new Blob([csv], { type: 'text/csv' }));
        file.href = url;
        file.download = scenario.name + '-' + safeFilePart(who.value) + '.csv';
        file.textContent = 'Download your result (' + file.download + ')';
      }
      who.addEventListener('input', render);
      copy.addEventListener('click', () => {
        code.select();
        if (navigator.clipboard) navigator.clipboard.writeText(code.value).catch(() => {});
      });
      result.append(element('h3', { text: 'Your result for the teacher' }),
                    element('div', { class: 'tf-row' },
                            element('label', { for: 'cp-result-name', text: 'Your name' }), who),
                    code, element('div', { class: 'tf-row' }, copy, file));
      render();
    }

    window.tavrekHooks = window.tavrekHooks || [];
    window.tavrekHooks.push({
      folderReady(f) { folder = f; ready(); },
      exited(f, exitStatus) {
        if (!state || !state.putAt) return;
        const path = f.folder + '/' + scenario.name + '.csv';
        const stat = f.FS.analyzePath(path).exists ? f.FS.stat(path) : null;
        if (exitStatus !== 0 || !stat || stat.mtime.getTime() < state.putAt - 2000) {
          result.hidden = false;
          result.textContent = 'This run left no coverage table ' + scenario.name +
            '.csv (keep the file names the run offers, and let it reach the summary).';
          return;
        }
        showResult(lib.latin1Text(f.FS.readFile(path)));
      },
    });
  }

  start();
})();
