// The scenario form's results for the answers in a JSON file: the .sim, the
// messages each answer gives, and the link's length.
//   node form_sim.js CLASSLIB PAKO ANSWERS.json
'use strict';
const fs = require('fs');
const lib = require(process.argv[2]);
const pako = require(process.argv[3]);
const cases = JSON.parse(fs.readFileSync(process.argv[4], 'utf8'));
const out = cases.map(answers => {
  const s = lib.scenarioFromAnswers(answers);
  const sim = answers.fixedSeed ? lib.withSeed(s.sim, answers.fixedSeed) : s.sim;
  const fragment = lib.makeFragment(pako, { name: 'LONGNAME', sim, params: s.params,
                                           paramsName: s.paramsName, seedPerTrainee: true });
  const back = lib.readFragment(pako, fragment);
  return { sim, params: s.params, paramsName: s.paramsName,
           chartNotes: s.periods.slice(s.history).map(p => [p.notes.entered !== null,
                                                            p.notes.trueIndex !== null]),
           asked: s.periods.map(p => p.asked), history: s.history,
           linkLength: fragment.length,
           roundTrip: back.sim === sim && back.params === s.params && back.seedPerTrainee };
});
process.stdout.write(JSON.stringify(out));
