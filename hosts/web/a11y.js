// The page for everyone: the program's own text beside the screen (a polite
// live region and a transcript), the chart in words and as a month table,
// the summary as a table, the keyboard's way out of the screen and back,
// and the keys of a phone (its keyboard through a hidden input, and a key
// bar for what it lacks). page.js calls tavrekAccess.attach(page, canvas).
'use strict';

window.tavrekAccess = (() => {
  // The kinds of Host::text_line (pc/host.h), in its order.
  const KIND = ['text', 'prompt', 'answer', 'choice', 'month', 'month-row', 'summary-row'];
  // The key that moves the focus out of the screen and back.
  const FOCUS_KEY = 'F2';
  const MONTH_COLUMNS = [
    'Month', 'True index (truei)', 'Defects (defct)', 'Expectancy (exptc)', 'Box to (q95)',
    'Box from (q5)', 'Best estimate (best)', 'Process average (pavg)', 'Observed index (indx)',
    'Rated (symb)', 'Process variance (pvar)', 'Variance of best (bvar)', null,
    'True index lies', 'Signal',
  ];
  const SUMMARY_COLUMNS = ['Month', 'Expectancy', 'True index', 'Below %', 'Within %', 'Above %'];
  const KEY_BAR = [
    ['Enter', { name: 'Enter', codePoint: 0, mods: 0 }],
    ['Esc', { name: 'Esc', codePoint: 0, mods: 0 }],
    ['Backspace', { name: 'Backspace', codePoint: 0, mods: 0 }],
    ['Left arrow', { name: 'Left', codePoint: 0, mods: 0 }, '\u2190'],
    ['Up arrow', { name: 'Up', codePoint: 0, mods: 0 }, '\u2191'],
    ['Down arrow', { name: 'Down', codePoint: 0, mods: 0 }, '\u2193'],
    ['Right arrow', { name: 'Right', codePoint: 0, mods: 0 }, '\u2192'],
    ['Ctrl+C', { name: 'Break', codePoint: 0, mods: 16 }],
    ['Y', letter('y')], ['N', letter('n')], ['K', letter('k')], ['B', letter('b')],
    ['Q', letter('q')],
  ];
  // Keys a phone keyboard sends without a character.
  const NAMED_KEYS = {
    Enter: 'Enter', Backspace: 'Backspace', Escape: 'Esc', Tab: null, ArrowUp: 'Up',
    ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Delete: 'Delete',
  };

  function letter(c) { return { name: c, codePoint: c.codePointAt(0), mods: 0 }; }
  function charKey(c) {
    const name = /^[a-zA-Z]$/.test(c) ? c.toLowerCase() : /^[0-9]$/.test(c) ? c :
      c === ' ' ? 'Space' : c === '.' ? '.' : c === '-' ? '-' : '';
    return { name, codePoint: c.codePointAt(0), mods: /^[A-Z]$/.test(c) ? 1 : 0 };
  }

  function element(tag, attributes, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attributes || {})) {
      if (k === 'text') e.textContent = v;
      else if (k === 'className') e.className = v;
      else e.setAttribute(k, v);
    }
    e.append(...children);
    return e;
  }

  function attach(page, canvas) {
    const box = canvas.parentElement;
    const main = box.closest('main') || document.body;
    let lastOutside = null;  // where the focus key goes back to

    // ------------------------------------------------------------ what is built
    if (!document.querySelector('h1')) {
      main.before(element('h1', { className: 'visually-hidden', text: 'TAVREK' }));
    }
    canvas.setAttribute('role', 'application');
    canvas.setAttribute('aria-roledescription', 'emulated screen');
    canvas.setAttribute('aria-label', 'TAVREK screen');
    const howTo = element('p', { id: 'screen-keys', className: 'note' });
    howTo.textContent = 'On the screen, keys go to TAVREK. Tab leaves it for the page, ' +
      FOCUS_KEY + ' goes to the transcript and back. What TAVREK writes is read out and ' +
      'kept in the transcript below.';
    canvas.setAttribute('aria-describedby', 'screen-keys');

    const verdict = element('p', { id: 'verdict', className: 'verdict' });
    verdict.hidden = true;
    const keyBar = element('div', { id: 'keybar', role: 'toolbar', 'aria-label': 'Keys for TAVREK' });
    for (const [label, key, shown] of KEY_BAR) {
      const button = element('button', shown ? { type: 'button', 'aria-label': label } : { type: 'button' });
      button.textContent = shown || label;
      // Tapping a key keeps the phone's keyboard where it was.
      button.addEventListener('pointerdown', e => { if (e.pointerType !== 'mouse') e.preventDefault(); });
      button.addEventListener('click', () => page.pressKey(key));
      keyBar.append(button);
    }
    const phoneKeys = element('input', {
      id: 'phone-keys', type: 'text', 'aria-label': 'Type to TAVREK', autocomplete: 'off',
      autocapitalize: 'off', autocorrect: 'off', spellcheck: 'false', tabindex: '-1',
      enterkeyhint: 'enter',
    });
    const announce = element('div', {
      id: 'announce', className: 'visually-hidden', role: 'status', 'aria-live': 'polite',
      'aria-atomic': 'true',
    });
    canvas.after(phoneKeys, verdict, keyBar, howTo, announce);

    const transcript = element('ol', { id: 'transcript', tabindex: '0', 'aria-labelledby': 'transcript-title' });
    const monthTable = element('table', { id: 'months', role: 'grid', 'aria-labelledby': 'months-title' });
    const summaryTable = element('table', { id: 'summary', 'aria-labelledby': 'summary-title' });
    const monthBody = element('tbody');
    const summaryBody = element('tbody');
    let lastColumn = 'pfac or Cpoint';
    function headerRow(names) {
      return element('thead', {}, element('tr', {}, ...names.map(n =>
        element('th', { scope: 'col', text: n === null ? lastColumn : n }))));
    }
    monthTable.append(headerRow(MONTH_COLUMNS), monthBody);
    summaryTable.append(headerRow(SUMMARY_COLUMNS), summaryBody);
    const section = element('section', { id: 'text-view', 'aria-labelledby': 'text-view-title' },
      element('h2', { id: 'text-view-title', text: 'The run in words' }),
      element('h3', { id: 'transcript-title', text: 'Transcript' }), transcript,
      element('h3', { id: 'months-title', text: 'Months' }),
      element('p', { className: 'note', text: 'Arrow keys move from cell to cell; -1.000 means ' +
        'not available, as in the .out file.' }),
      element('div', { className: 'table-scroll' }, monthTable),
      element('h3', { id: 'summary-title', text: 'Summary' }),
      element('div', { className: 'table-scroll', tabindex: '0', role: 'region',
        'aria-labelledby': 'summary-title' }, summaryTable));
    main.append(section);
    const help = document.getElementById('help');
    const helpKeys = help && (help.querySelector('ul') || help);
    if (helpKeys) {
      helpKeys.append(element(helpKeys.tagName === 'UL' ? 'li' : 'p', { text: 'Tab leaves the ' +
        'screen for the page\u2019s controls; ' + FOCUS_KEY + ' moves from the screen to the ' +
        'transcript (or where you were on the page) and back. What TAVREK writes is read out ' +
        'and kept in the transcript under the screen, with the months and the summary as ' +
        'tables. On a phone, tap the screen for the keyboard; the key bar has the other keys.' }));
    }

    // ------------------------------------------------------------ the program's text
    // Lines wait a little and go to the page together: each change of the
    // page costs the cycles a layout, and their progress lines come many a
    // second. A line after a quiet spell goes in 50 ms, a stream of them at
    // most four times a second.
    let pending = [];
    let kept = document.createDocumentFragment();
    let flushTimer = 0;
    let lastFlush = -Infinity;
    function speak(text) {
      pending.push(text);
      if (!flushTimer) {
        flushTimer = setTimeout(flush, Math.max(50, lastFlush + 250 - performance.now()));
      }
    }
    // What came together is said together, once; the region holds only it.
    function flush() {
      flushTimer = 0;
      lastFlush = performance.now();
      if (!pending.length) return;
      announce.textContent = pending.join('\n');
      pending = [];
      transcript.append(kept);
      kept = document.createDocumentFragment();
      // Once a flush: reading the height lays the page out, and the cycles'
      // progress lines come many a second.
      transcript.scrollTop = transcript.scrollHeight;
    }
    function keep(kind, text) {
      kept.append(element('li', { className: kind, text }));
    }
    function monthRow(fields) {
      const [month, ...values] = fields;
      lastColumn = values[12];
      monthTable.querySelector('thead th:nth-child(13)').textContent = lastColumn;
      const row = element('tr', {}, element('th', { scope: 'row', text: 'Month ' + month }));
      const cells = values.slice(0, 12).concat([values[13] ? values[13] + ' the box' : '',
        values[14] || '']);
      for (const v of cells) row.append(element('td', { text: v }));
      monthBody.append(row);
      grid.refresh();
    }
    function summaryRow(fields) {
      const row = element('tr', {}, element('th', { scope: 'row', text: fields[0] }));
      for (const v of fields.slice(1)) row.append(element('td', { text: v }));
      summaryBody.append(row);
    }
    page.textLine = (kindNumber, text) => {
      const kind = KIND[kindNumber] || 'text';
      if (kind === 'month-row') return monthRow(text.split('\t'));
      if (kind === 'summary-row') return summaryRow(text.split('\t'));
      let said = text;
      if (kind === 'answer') said = text === '' ? 'Answer: Enter, the default' : 'Answer: ' + text;
      if (kind === 'choice') said = 'Highlighted: ' + text;
      if (kind === 'month') {
        const judged = / (good|bad) month$/.exec(text);
        verdict.hidden = !judged;
        if (judged) {
          verdict.textContent = text.split(':')[0] + ': ' + judged[1] + ' month';
          verdict.className = 'verdict ' + judged[1];
        }
      }
      keep(kind, said);
      speak(said);
    };

    // The status line's note of a month's verdict is shown, not said: the
    // month's line has said it.
    const note = document.getElementById('note');
    const showNote = page.statusMessage;
    if (note && showNote) {
      page.statusMessage = text => {
        if (/^(good|bad) month \(\d+\)$/.test(text)) note.setAttribute('aria-hidden', 'true');
        else note.removeAttribute('aria-hidden');
        showNote(text);
      };
    }

    // ------------------------------------------------------------ the month table
    // One cell at a time takes the focus (a grid): the arrows, Home and End
    // move it, Ctrl+Home and Ctrl+End to the corners.
    const grid = {
      row: 0, column: 0,
      cells() { return Array.from(monthTable.rows).map(r => Array.from(r.cells)); },
      refresh() {
        const cells = grid.cells();
        for (const r of cells) for (const c of r) c.tabIndex = -1;
        grid.row = Math.min(grid.row, cells.length - 1);
        grid.column = Math.min(grid.column, cells[grid.row].length - 1);
        cells[grid.row][grid.column].tabIndex = 0;
      },
      go(row, column) {
        const cells = grid.cells();
        grid.row = Math.max(0, Math.min(row, cells.length - 1));
        grid.column = Math.max(0, Math.min(column, cells[grid.row].length - 1));
        grid.refresh();
        cells[grid.row][grid.column].focus();
      },
    };
    grid.refresh();
    monthTable.addEventListener('keydown', e => {
      const moves = {
        ArrowUp: [grid.row - 1, grid.column], ArrowDown: [grid.row + 1, grid.column],
        ArrowLeft: [grid.row, grid.column - 1], ArrowRight: [grid.row, grid.column + 1],
        Home: e.ctrlKey ? [0, 0] : [grid.row, 0],
        End: e.ctrlKey ? [Infinity, Infinity] : [grid.row, Infinity],
        PageUp: [grid.row - 5, grid.column], PageDown: [grid.row + 5, grid.column],
      };
      if (!moves[e.key]) return;
      e.preventDefault();
      grid.go(...moves[e.key]);
    });
    monthTable.addEventListener('focusin', e => {
      const cell = e.target.closest('td, th');
      if (!cell) return;
      grid.row = cell.parentElement.rowIndex;
      grid.column = cell.cellIndex;
      grid.refresh();
    });

    // ------------------------------------------------------------ the keyboard's way out
    // Tab is the page's: it leaves the screen. The focus key goes from the
    // screen to where the focus was outside it (the transcript at first)
    // and back. Keys at the page's own parts never reach the program.
    window.addEventListener('keydown', e => {
      const onScreen = e.target === canvas || e.target === phoneKeys;
      if (e.key === FOCUS_KEY && !e.ctrlKey && !e.altKey && !e.metaKey) {
        e.preventDefault();
        e.stopPropagation();
        if (onScreen) (lastOutside && lastOutside.isConnected ? lastOutside : transcript).focus();
        else canvas.focus();
        return;
      }
      if (e.key === 'Tab' && onScreen) e.stopPropagation();
    }, true);
    for (const part of [section, keyBar]) part.addEventListener('keydown', e => e.stopPropagation());
    document.addEventListener('focusin', e => {
      if (e.target !== canvas && e.target !== phoneKeys && e.target !== document.body) {
        lastOutside = e.target;
      }
    });

    // ------------------------------------------------------------ phones and tablets
    // A tap on the screen (not a scroll, which never clicks) opens the
    // phone's keyboard: the hidden input takes its keys to the program.
    let touched = false;
    canvas.addEventListener('pointerdown', e => { touched = e.pointerType !== 'mouse'; });
    canvas.addEventListener('click', () => {
      if (!touched) return;
      document.body.classList.add('touch');
      phoneKeys.focus();
    });
    window.addEventListener('touchstart', () => document.body.classList.add('touch'),
      { once: true, passive: true });
    if (window.matchMedia && matchMedia('(pointer: coarse)').matches) {
      document.body.classList.add('touch');
    }
    phoneKeys.addEventListener('keydown', e => {
      if (e.key === FOCUS_KEY || e.key === 'Tab') return;
      let key = null;
      if (e.ctrlKey && (e.key === 'c' || e.key === 'C')) key = { name: 'Break', codePoint: 0, mods: 16 };
      else if (e.key in NAMED_KEYS) key = NAMED_KEYS[e.key] && { name: NAMED_KEYS[e.key], codePoint: 0, mods: 0 };
      else if (Array.from(e.key).length === 1 && !e.ctrlKey && !e.altKey) key = charKey(e.key);
      if (!key) return;  // a keyboard that tells only through its input events
      e.preventDefault();
      page.pressKey(key);
    });
    phoneKeys.addEventListener('input', e => {
      if (e.inputType === 'deleteContentBackward') page.pressKey({ name: 'Backspace', codePoint: 0, mods: 0 });
      else if (e.inputType === 'insertLineBreak') page.pressKey({ name: 'Enter', codePoint: 0, mods: 0 });
      else for (const c of Array.from(e.data || '')) page.pressKey(charKey(c));
      phoneKeys.value = '';
    });
  }

  return { attach };
})();
