// What the scenario form, the link, the result and the class view share:
// the trainer's conversions and clamps of every answer, its transcript's
// lines, the link's fragment, the per-trainee seed and the result code.
// No screen here: node runs it in the tests.
'use strict';

(function (exports) {
  // An element of the page with its attributes (text: its text) and
  // children; no markup is parsed.
  function element(tag, attributes, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attributes || {})) {
      if (k === 'text') e.textContent = v;
      else if (v !== false && v !== undefined && v !== null) e.setAttribute(k, v === true ? '' : v);
    }
    e.append(...children);
    return e;
  }

  // ------------------------------------------------------------ C's conversions

  // strtod on what a keyboard field lets through: the value of the longest
  // number at the start (blanks skipped), or null when none converts.
  function cReal(text, withExponent) {
    const m = /^[ \t\n\v\f\r]*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)/.exec(text);
    if (!m) return null;
    const number = withExponent || !m[3] ? m[1] : m[1].slice(0, m[1].length - m[3].length);
    const v = Number(number);
    if (!Number.isFinite(v)) return null;
    return v === 0 ? 0 : v;  // "-0" is 0
  }

  // strtoll into 32 bits, saturating, or null.
  function cInteger(text) {
    const m = /^[ \t\n\v\f\r]*([+-]?\d+)/.exec(text);
    if (!m) return null;
    const v = BigInt(m[1]);
    if (v > 2147483647n) return 2147483647;
    if (v < -2147483648n) return -2147483648;
    return Number(v);
  }

  // printf's "%W.Pf": the exact binary value rounded to P decimals, an exact
  // tie to the even digit, as the C library does (toFixed rounds ties up).
  function cFixed(value, precision, width) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, value);
    const high = view.getUint32(0), low = view.getUint32(4);
    const negative = high >>> 31 === 1;
    const biased = (high >>> 20) & 0x7ff;
    let mantissa = (BigInt(high & 0xfffff) << 32n) | BigInt(low);
    let exponent;
    if (biased === 0) {
      exponent = -1074;
    } else {
      mantissa |= 1n << 52n;
      exponent = biased - 1075;
    }
    const scale = 10n ** BigInt(precision);
    let q;
    if (exponent >= 0) {
      q = (mantissa << BigInt(exponent)) * scale;
    } else {
      const num = mantissa * scale, den = 1n << BigInt(-exponent);
      q = num / den;
      const twice = 2n * (num % den);
      if (twice > den || (twice === den && q % 2n === 1n)) q += 1n;
    }
    let digits = q.toString();
    if (precision > 0) {
      digits = digits.padStart(precision + 1, '0');
      digits = digits.slice(0, digits.length - precision) + '.' + digits.slice(-precision);
    }
    return ((negative ? '-' : '') + digits).padStart(width || 0, ' ');
  }

  // ------------------------------------------------------------ the dialogue

  // What each answer may be at the keyboard: its characters and length.
  const FIELDS = {
    seed: { chars: /^[0-9+-]*$/, length: 6 },
    width: { chars: /^[0-9+-]*$/, length: 2 },
    factor: { chars: /^[0-9+.-]*$/, length: 8 },
    speed: { chars: /^[0-9+.-]*$/, length: 4 },
    history: { chars: /^[0-9+-]*$/, length: 2 },
    historyPeriod: { chars: /^[0-9+.-]*$/, length: 8 },
    chartPeriod: { chars: /^[0-9.]*$/, length: 10 },
    constant: { chars: /^[0-9+.eE-]*$/, length: 12 },
  };
  const PLOTTED = 12;
  const SEED_MAX = 32767;
  const PARAM_LINES = { Q: 7, W: 5 };
  const PARAM_FILE = { Q: 'QMP-PARM.SET', W: 'TELSPARM.SET' };
  const PARAM_DEFAULTS = {
    Q: ['0.4', '0.4', '0', '0.55', '2.2', '0', '1.0'],
    W: ['0.1', '0.1', '1.0', '0.35', '1.0'],
  };

  // The text of a method parameter file, one value a line.
  function paramFileText(values) {
    return values.map(v => String(v).trim() + '\n').join('');
  }

  // The default signalling speed a parameter file gives: its last line's
  // value, 1.0 without the file or without a number there.
  function paramSpeed(method, values) {
    if (!values) return 1.0;
    const last = values[PARAM_LINES[method] - 1];
    const v = last === undefined ? null : cReal(String(last), true);
    return v === null ? 1.0 : v;
  }

  // The answers typed at the trainer's dialogue, as the form holds them:
  //   { method: 'Q'|'W', distribution: 'P'|'G', seed, width, factor, speed,
  //     history (the count), historyPeriods: [[entered, trueIndex], ...],
  //     plotted: 12 x [entered, trueIndex],
  //     params: null or the parameter file's values (strings) }
  // Every field a string as typed. Returns the values in force, the message
  // each answer gives (null: none), and the .sim the transcript holds.
  function scenarioFromAnswers(a) {
    const notes = {};
    // "%c": the first character decides.
    const method = /^[qQ]/.test(a.method || '') ? 'Q' : 'W';
    const distribution = /^[gG]/.test(a.distribution || '') ? 'G' : 'P';

    let seed = cInteger(a.seed || '');
    if (seed === null) seed = 0;
    seed = Math.max(-32768, Math.min(32767, seed));
    notes.seed = seed === 0 ? 'Using Clock to get Seed...' : null;

    let width = cInteger(a.width || '');
    if (width === null) width = 6;
    if (width <= 0) {
      notes.width = 'Your Window Width will be 6; zero & negative are NOT allowed!';
      width = 6;
    } else if (width > 12) {
      notes.width = 'Your Window Width will be 12...the maximum allowed here.';
      width = 12;
    } else {
      notes.width = null;
    }

    let factor = cReal(a.factor || '', false);
    if (factor === null) factor = 1.0;
    notes.factor = null;
    if (factor >= 1.0 || factor < 0.0) {
      notes.factor = 'efactor = 1...enter exact Defect Expectancy.';
      factor = 1.0;
    }
    if (factor < 0.001) factor = 0.001;
    if (factor < 1.0) notes.factor = 'efactor = ' + cFixed(factor, 3, 5) +
                                     '...enter Sample Sizes ...calculate Expectancy.';

    const fileSpeed = paramSpeed(method, a.params);
    let speed = fileSpeed;
    const typedSpeed = cReal(a.speed || '', false);
    if (speed > 0.0 && typedSpeed !== null) speed = typedSpeed;
    if (speed < 0.0) speed = 0.0;
    if (speed > 2.0) speed = 2.0;
    notes.speed = fileSpeed > 0.0 ? null : 'The parameter file switches the signal off.';

    let history = cInteger(a.history || '');
    if (history === null) history = 0;
    notes.history = null;
    if (history < 0) {
      notes.history = 'A negative number of History Periods is not allowed.';
      history = 0;
    }
    if (history > width - 1) {
      notes.history = 'More History than ( Window Size - 1 ) is useless.';
      history = width - 1;
    }

    const periods = [];
    const historyAnswers = a.historyPeriods || [];
    for (let k = 0; k < history; ++k) {
      periods.push(period(historyAnswers[k] || ['', ''], factor, false));
    }
    for (let k = 0; k < PLOTTED; ++k) {
      periods.push(period((a.plotted || [])[k] || ['', ''], factor, true));
    }

    let sim = method + '       ...Moving Aaverage Type, QMP or TELSAR\n';
    sim += distribution + '       ...Distribution, Gamma or Poisson\n';
    sim += '0       ...Use Clock to get Startup SEED\n';
    sim += width + '       ...Window Width\n';
    sim += cFixed(factor, 3) + '   ...Expectancy Factor\n';
    sim += cFixed(speed, 1) + '     ...Audible Signaling\n';
    sim += history + '       ...History Periods\n';
    for (const p of periods) sim += p.lines;

    return { method, distribution, seed, width, factor, speed, history, periods, notes, sim,
             params: a.params ? paramFileText(a.params) : null,
             paramsName: a.params ? PARAM_FILE[method] : null };
  }

  // One period's answers: the expectancy (or sample size) and the true
  // index, converted and limited as the history prompts (onChart false) or
  // the chart's prompts do, and its transcript lines.
  function period(answers, factor, onChart) {
    const [enteredText, indexText] = answers;
    const notes = { entered: null, trueIndex: null };
    let entered = cReal(enteredText, false);
    if (entered === null) {
      entered = 1 / factor;
      if (onChart) notes.entered = 'Expectancy = 1 assumed...';
    }
    let expectancy = entered * factor;
    if (!(expectancy >= 0.0)) {
      notes.entered = onChart ? ' 0.0 <= expectancy <= 999.0' : 'Negative expectancy not allowed.';
      expectancy = 0.0;
    }
    if (expectancy > 999.0) {
      notes.entered = onChart ? ' 0.0 <= expectancy <= 999.0' : 'Expectancy > 999.0 not allowed.';
      expectancy = 999.0;
    }
    // What the transcript records as 0.00 is taken as no expectancy, so
    // that the replay reads the same periods.
    if (expectancy > 0.0 && !(Number(cFixed(expectancy / factor, 2)) * factor > 0.0)) {
      notes.entered = onChart ? 'Recorded as 0.00: expectancy 0...' : 'Recorded as 0.00: Expectancy = 0.';
      expectancy = 0.0;
    }
    let trueIndex = 1.0;
    const asked = expectancy > 0.0;
    if (asked) {
      const v = cReal(indexText, false);
      if (v === null) {
        if (onChart) notes.trueIndex = 'True Index = 1 assumed...';
      } else {
        trueIndex = v;
      }
      if (!(trueIndex >= 0.1)) {
        notes.trueIndex = onChart ? ' 0.1 <= true index <= 6.0' : 'True Index < 0.1 not allowed.';
        trueIndex = 0.1;
      }
      if (trueIndex > 6.0) {
        notes.trueIndex = onChart ? ' 0.1 <= true index <= 6.0' : 'True Index > 6.0 not allowed.';
        trueIndex = 6.0;
      }
    }
    let lines = cFixed(expectancy / factor, 2, 6) + '\n';
    if (asked) lines += cFixed(trueIndex, 2, 6) + '\n';
    return { expectancy, trueIndex, asked, notes, lines };
  }

  // A .sim's third line carries the start-up seed: the transcript writes 0
  // (the clock's); a fixed seed replaces only the number.
  function withSeed(sim, seed) {
    const lines = sim.split('\n');
    lines[2] = String(seed).padEnd(8) + '...Use Clock to get Startup SEED';
    return lines.join('\n');
  }

  // The seed written in a .sim's third line (0: the clock's).
  function simSeed(sim) {
    const v = cInteger(sim.split('\n')[2] || '');
    return v === null ? 0 : v;
  }

  // ------------------------------------------------------------ a trainee's seed

  // The trainee's name as it counts for the seed: blanks at the ends and
  // runs of blanks inside are dropped, letters are taken in lower case.
  function normalName(name) {
    return String(name).normalize('NFC').trim().replace(/\s+/g, ' ').toLowerCase();
  }

  // FNV-1a, 32 bits, over the UTF-8 bytes.
  function fnv1a(text) {
    let h = 0x811c9dc5;
    for (const b of new TextEncoder().encode(text)) {
      h ^= b;
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return h;
  }

  // A trainee's seed: 1 + (FNV-1a(name) + base) mod 32767, from 1 to 32767,
  // the range of seeds that the trainer tells apart.
  function traineeSeed(name, base) {
    return 1 + (fnv1a(normalName(name)) + base) % SEED_MAX;
  }

  // ------------------------------------------------------------ bytes and text

  function latin1Bytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  }
  function latin1Text(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return s;
  }
  function base64url(bytes) {
    const b64 = typeof btoa === 'function' ? btoa(latin1Text(bytes))
                                           : Buffer.from(bytes).toString('base64');
    return b64.replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
    const b64 = text.replace(/-/g, '+').replace(/_/g, '/');
    if (typeof atob === 'function') return latin1Bytes(atob(b64));
    return new Uint8Array(Buffer.from(b64, 'base64'));
  }

  // Raw DEFLATE back, refusing more than `limit` bytes (a link is small; a
  // crafted one must not fill the memory).
  function inflateLimited(pako, bytes, limit) {
    const inflater = new pako.Inflate({ raw: true, chunkSize: 4096 });
    const parts = [];
    let size = 0, tooBig = false;
    inflater.onData = chunk => {
      size += chunk.length;
      if (size > limit) tooBig = true;
      else parts.push(chunk);
    };
    inflater.push(bytes, true);
    if (tooBig || inflater.err || !inflater.ended) return null;
    const out = new Uint8Array(size);
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  }

  // ------------------------------------------------------------ the link

  const FILE_LIMIT = 16384;
  const DOS_NAME = /^[A-Za-z0-9_\-$~!%&{}@^'`]{1,8}$/;

  // The fragment: #sim=NAME.sim:DATA[&set=FILE:DATA][&seed=name][&predict=M],
  // DATA the file's bytes as raw DEFLATE in base64url without padding; M the
  // month (1 to 12) that a prediction is asked for besides the overall one.
  function makeFragment(pako, s) {
    let f = 'sim=' + s.name + '.sim:' + base64url(pako.deflateRaw(latin1Bytes(s.sim), { level: 9 }));
    if (s.params) {
      f += '&set=' + s.paramsName + ':' +
           base64url(pako.deflateRaw(latin1Bytes(s.params), { level: 9 }));
    }
    if (s.seedPerTrainee) f += '&seed=name';
    if (s.predictMonth) f += '&predict=' + s.predictMonth;
    return '#' + f;
  }

  // The scenario a fragment carries, or { error } saying what is wrong.
  function readFragment(pako, fragment) {
    const text = fragment.replace(/^#/, '');
    if (!/^sim=/.test(text)) return null;
    const parts = text.split('&');
    const result = { seedPerTrainee: false, params: null, paramsName: null, predictMonth: 0 };
    for (const part of parts) {
      const at = part.indexOf('=');
      const key = part.slice(0, at), value = part.slice(at + 1);
      if (key === 'seed') {
        if (value !== 'name') return { error: 'The link asks for an unknown seed: ' + value };
        result.seedPerTrainee = true;
        continue;
      }
      if (key === 'predict') {
        const month = /^\d{1,2}$/.test(value) ? Number(value) : 0;
        if (month < 1 || month > PLOTTED) return { error: 'The link asks a prediction for no month: ' + value };
        result.predictMonth = month;
        continue;
      }
      if (key !== 'sim' && key !== 'set') return { error: 'The link holds an unknown part: ' + key };
      const colon = value.indexOf(':');
      let fileName = '';
      try { fileName = colon < 0 ? '' : decodeURIComponent(value.slice(0, colon)); } catch (e) { fileName = ''; }
      const data = colon < 0 ? null : fromBase64url(value.slice(colon + 1));
      const bytes = data && inflateLimited(pako, data, FILE_LIMIT);
      if (!bytes) return { error: 'The link\'s ' + key + ' part is damaged (was it cut short?).' };
      if (key === 'sim') {
        const m = /^(.+)\.sim$/i.exec(fileName);
        if (!m || !DOS_NAME.test(m[1])) {
          return { error: 'The link names no scenario file of up to 8 letters or digits: ' + fileName };
        }
        result.name = m[1];
        result.sim = latin1Text(bytes);
      } else {
        const upper = fileName.toUpperCase();
        if (upper !== 'QMP-PARM.SET' && upper !== 'TELSPARM.SET') {
          return { error: 'The link carries an unknown parameter file: ' + fileName };
        }
        result.paramsName = upper;
        result.params = latin1Text(bytes);
      }
    }
    if (result.sim === undefined) return { error: 'The link carries no scenario.' };
    return result;
  }

  // ------------------------------------------------------------ hash

  // SHA-256 of bytes, as hex: the scenario's fingerprint in a result. (The
  // browser's own digest exists only on secure origins; a class's server
  // may be plain http.)
  const K = new Uint32Array([
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2]);
  function sha256(bytes) {
    const length = bytes.length;
    const padded = new Uint8Array(((length + 9 + 63) >> 6) << 6);
    padded.set(bytes);
    padded[length] = 0x80;
    const view = new DataView(padded.buffer);
    view.setUint32(padded.length - 8, Math.floor(length / 0x20000000));
    view.setUint32(padded.length - 4, (length * 8) >>> 0);
    const h = new Uint32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
    const w = new Uint32Array(64);
    const rotr = (x, n) => (x >>> n) | (x << (32 - n));
    for (let at = 0; at < padded.length; at += 64) {
      for (let i = 0; i < 16; ++i) w[i] = view.getUint32(at + 4 * i);
      for (let i = 16; i < 64; ++i) {
        const s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >>> 3);
        const s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >>> 10);
        w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
      }
      let [a, b, c, d, e, f, g, k] = h;
      for (let i = 0; i < 64; ++i) {
        const t1 = (k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i]) | 0;
        const t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) | 0;
        k = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
      }
      h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += k;
    }
    return Array.from(h, v => v.toString(16).padStart(8, '0')).join('');
  }

  // A scenario's fingerprint: SHA-256 of the .sim's bytes as the link
  // carries them, then, with a parameter file, of its name and bytes.
  function scenarioHash(scenario) {
    let text = scenario.sim;
    if (scenario.params) text += '\0' + scenario.paramsName + '\0' + scenario.params;
    return sha256(latin1Bytes(text));
  }

  // ------------------------------------------------------------ results

  // What the trainer's coverage table says: its settings and each row.
  function readCoverage(text) {
    const settings = {}, rows = {};
    let header = null;
    for (const line of text.split(/\r?\n/)) {
      const setting = /^# ([a-z_0-9]+) = (.*)$/.exec(line);
      if (setting) { settings[setting[1]] = setting[2]; continue; }
      if (!line) continue;
      const fields = line.split(',');
      if (!header) { header = fields; continue; }
      const row = {};
      header.forEach((h, i) => { row[h] = fields[i]; });
      rows[row.period] = row;
    }
    return { settings, rows };
  }

  // The result: the trainer's table with the trainee, the scenario and the
  // prediction added as settings before its header row.
  function resultCsv(coverage, fields) {
    const lines = coverage.split('\r\n');
    let at = 0;
    while (at < lines.length && lines[at].startsWith('# ')) ++at;
    const added = Object.entries(fields).filter(([, v]) => v !== '' && v !== null)
      .map(([k, v]) => '# ' + k + ' = ' + String(v).replace(/[\r\n]+/g, ' '));
    return lines.slice(0, at).concat(added, lines.slice(at)).join('\r\n');
  }

  // The result as a code to paste: the table's UTF-8 bytes as raw DEFLATE
  // in base64url, after a prefix that finds it in any pasted text.
  const RESULT_PREFIX = 'TAVREK-RESULT:';
  function resultCode(pako, csv) {
    return RESULT_PREFIX + base64url(pako.deflateRaw(new TextEncoder().encode(csv), { level: 9 }));
  }

  // The results' tables in pasted text (line breaks inside a code are
  // dropped, as mail and chats put them in), each as text, or null where a
  // code is damaged.
  function resultsFromCodes(pako, text) {
    return text.replace(/\s+/g, '').split(RESULT_PREFIX).slice(1).map(code => {
      const m = /^[A-Za-z0-9_-]+/.exec(code);
      const bytes = m && fromBase64url(m[0]);
      const csv = bytes && inflateLimited(pako, bytes, FILE_LIMIT * 4);
      return csv ? new TextDecoder().decode(csv) : null;
    });
  }

  // RFC 4180 rows of fields.
  function parseCsv(text) {
    const rows = [];
    let row = [], field = '', quoted = false;
    for (let i = 0; i < text.length; ++i) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; }
        else if (c === '"') quoted = false;
        else field += c;
      } else if (c === '"') {
        quoted = true;
      } else if (c === ',') {
        row.push(field); field = '';
      } else if (c === '\n' || c === '\r') {
        if (c === '\r' && text[i + 1] === '\n') ++i;
        row.push(field); rows.push(row); row = []; field = '';
      } else {
        field += c;
      }
    }
    if (field || row.length) { row.push(field); rows.push(row); }
    return rows;
  }


  // ------------------------------------------------------------ pooling

  // The class module's pooling (tavrek-class.js, the same code as the
  // command line's): tables [{ source, csv }] and the long run's table (or
  // null) to { status, message, text, csv, svg }.
  function poolClass(module, tables, truthCsv) {
    let request = '';
    const clean = s => String(s).replace(/[\x1e\x1f]/g, ' ');
    for (const t of tables) request += clean(t.source) + '\x1f' + clean(t.csv) + '\x1e';
    if (truthCsv) request += '(truth)\x1f' + clean(truthCsv) + '\x1e';
    const size = module.lengthBytesUTF8(request) + 1;
    const at = module._malloc(size);
    module.stringToUTF8(request, at, size);
    const reply = module.UTF8ToString(module._class_pool(at)).split('\x1f');
    module._free(at);
    return { status: Number(reply[0]), message: reply[1], text: reply[2], csv: reply[3], svg: reply[4] };
  }

  Object.assign(exports, {
    element, poolClass, readCoverage, resultCsv, resultCode, resultsFromCodes, parseCsv, RESULT_PREFIX,
    cReal, cInteger, cFixed, FIELDS, PLOTTED, SEED_MAX, PARAM_LINES, PARAM_FILE, PARAM_DEFAULTS,
    paramFileText, scenarioFromAnswers, withSeed, simSeed, normalName, traineeSeed,
    latin1Bytes, latin1Text, base64url, fromBase64url, inflateLimited, makeFragment, readFragment,
    sha256, scenarioHash, DOS_NAME,
  });
})(typeof module !== 'undefined' ? module.exports : (window.tavrekClass = {}));
