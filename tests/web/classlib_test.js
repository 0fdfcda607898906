// The class code's own pieces in node: links that are damaged or crafted are
// refused with a message, never written; the fingerprint is SHA-256; result
// codes survive the line breaks that mail puts in; the seeds are those the
// README documents.
//   node classlib_test.js CLASSLIB PAKO
'use strict';
const assert = require('assert');
const crypto = require('crypto');
const lib = require(process.argv[2]);
const pako = require(process.argv[3]);

const sim = 'W       ...Moving Aaverage Type, QMP or TELSAR\n';
const good = lib.makeFragment(pako, { name: 'lesson', sim, seedPerTrainee: true, predictMonth: 3 });
const data = good.split(':')[1].split('&')[0];
const bomb = lib.base64url(pako.deflateRaw(new Uint8Array(1 << 20), { level: 9 }));

const refused = [
  ['#sim=lesson.sim:' + data.slice(0, data.length - 6), 'damaged'],
  ['#sim=lesson.sim:' + data + '*', 'damaged'],
  ['#sim=lesson.sim', 'damaged'],
  ['#sim=../../etc.sim:' + data, 'up to 8 letters'],
  ['#sim=toolongname.sim:' + data, 'up to 8 letters'],
  ['#sim=lesson.txt:' + data, 'up to 8 letters'],
  ['#sim=%E0%A4%A.sim:' + data, 'up to 8 letters'],
  ['#sim=lesson.sim:' + data + '&set=AUTOEXEC.BAT:' + data, 'unknown parameter file'],
  ['#sim=lesson.sim:' + data + '&seed=42', 'unknown seed'],
  ['#sim=lesson.sim:' + data + '&predict=13', 'no month'],
  ['#sim=lesson.sim:' + data + '&run=now', 'unknown part'],
  ['#sim=big.sim:' + bomb, 'damaged'],
];
for (const [fragment, says] of refused) {
  const r = lib.readFragment(pako, fragment);
  assert(r && r.error && r.error.includes(says), fragment.slice(0, 60) + ': ' + JSON.stringify(r));
}
assert.strictEqual(lib.readFragment(pako, '#view'), null, 'a fragment without a scenario is left alone');
const back = lib.readFragment(pako, good);
assert.deepStrictEqual([back.name, back.sim, back.seedPerTrainee, back.predictMonth],
                       ['lesson', sim, true, 3]);

for (const size of [0, 1, 55, 56, 63, 64, 65, 1000, 100000]) {
  const bytes = crypto.randomBytes(size);
  assert.strictEqual(lib.sha256(new Uint8Array(bytes)),
                     crypto.createHash('sha256').update(bytes).digest('hex'), 'SHA-256 of ' + size);
}

const table = '# method = QMP\r\n# trainee = Åsa\r\nperiod,within_pct\r\noverall,90\r\n';
const code = lib.resultCode(pako, table);
const wrapped = 'Here it is:\n' + code.replace(/(.{30})/g, '$1\n  ') + '\nand again ' + code;
assert.deepStrictEqual(lib.resultsFromCodes(pako, wrapped), [table, table]);
assert.deepStrictEqual(lib.resultsFromCodes(pako, code.slice(0, -8) + '!'), [null]);

// 1 + (FNV-1a(name) + base) mod 32767, the name trimmed, blanks folded, in lower case.
const fnv = s => {
  let h = 0x811c9dc5;
  for (const b of Buffer.from(s, 'utf8')) h = Number((BigInt(h ^ b) * 0x01000193n) & 0xffffffffn);
  return h;
};
for (const [name, base] of [['Anna Berg', 4711], ['  anna   BERG ', 4711], ['Ünal', 1], ['x', 32767]]) {
  const want = 1 + (fnv(name.trim().replace(/\s+/g, ' ').toLowerCase()) + base) % 32767;
  assert.strictEqual(lib.traineeSeed(name, base), want, name);
  assert(want >= 1 && want <= 32767);
}
assert.strictEqual(lib.traineeSeed('Anna Berg', 4711), lib.traineeSeed('  anna   BERG ', 4711));
console.log('class library: links, fingerprints, result codes and seeds as documented');
