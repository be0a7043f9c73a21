// Machine files written by the form writer, judged by the built engine
// module: every template kind and kind+class composition read and written
// again, a file with values the form reader keeps as written, and the blank
// machine file. Field values are compared through the engine's own reading
// (estimates of a program that touches every timing value, the travel table
// and the toolpath), not through the form reader. TARN_WASM_MODULE names the
// module; without it these tests are skipped.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readFileSync } from 'node:fs';
import { sharedEngine, skip } from './lib/engine-module.mjs';
import { getByPath, readToml, setByPath, writeToml } from '../../web/lib/toml-lite.js';
import { chainShape, shapeText } from '../../web/machine/config-shape.js';

const BLANK = readFileSync(new URL('../../web/machine-template.toml', import.meta.url), 'utf8');


// Rapids and cuts on every axis, an arc small enough for the arc clamp,
// corners under both motion models, a tool change, spindle run-up and
// orientation, a dwell, drilling, pecking, tapping, a reference return, and a
// tool-tip move on the rotary axes of the machine.
function program(rotary) {
  const turn = rotary.length === 0 ? ''
    : `G0 ${rotary.map((a, i) => `${a}${10 + 5 * i}.`).join(' ')}\nG43.4 H1\nG1 X20. ${rotary.map((a, i) => `${a}${-15 - 5 * i}.`).join(' ')} F2000\nG49\n`;
  return 'G90 G21 G94 G17\nT2 M06\nS8000 M03\nG0 X10. Y10. Z5.\nG1 Z-2. F600\nG2 X12. Y12. R2.\n'
    + 'G1 X40. Y10. F3000\nG61\nG1 X40. Y40.\nG1 X10.\nG64\nG81 X20. Y20. Z-5. R2. F200\nG83 X30. Z-12. R2. Q3.\n'
    + 'G73 X40. Z-12. R2. Q2.\nG84 X50. Z-10. R2. F500\nG80\nG4 X1.5\nM19\nG91 G28 Z0\nG90\n'
    + `${turn}M30\n`;
}

// What the engine makes of a machine text: its verdict, and with the
// machine set, everything an estimate reports about it.
function reading(text, rotary) {
  const e = sharedEngine();
  const error = e.checkMachine(text);
  if (error !== null) return { error };
  e.setMachine(text);
  const report = e.estimate(new TextEncoder().encode(program(rotary)));
  // The hash of the machine text differs between two texts by design.
  const { configHash, ...diagnosis } = e.diagnosis();
  assert.match(configHash, /^[0-9a-f]{16}$/);
  return {
    report, summary: e.summary(), limits: e.limits(), travel: e.travel(), requirements: e.requirements(),
    diagnosis, calibration: e.calibrationLevel(), trajectory: Buffer.from(e.trajectory()).toString('base64'),
  };
}

const rotaryOf = (text) => (readToml(text).get('axes') ?? []).filter((a) => a.get('kind') === 'rotary').map((a) => a.get('name'));

test('every template and composition, written again by the form writer, reads the same in the engine', { skip }, () => {
  const e = sharedEngine();
  const kinds = e.templates().map((x) => x.id);
  const classes = e.classes().map((x) => x.id);
  assert.equal(kinds.length, 11);
  assert.deepEqual(classes, ['compact', 'general', 'large']);
  const ids = [...kinds, ...kinds.flatMap((k) => classes.map((c) => `${k}+${c}`))];
  let largest = '';
  for (const id of ids) {
    const original = e.templateToml(id);
    assert.ok(original, id);
    if (original.length > largest.length) largest = original;
    const written = writeToml(readToml(original), [], {});
    const want = reading(original, rotaryOf(original));
    assert.equal(want.error, undefined, `${id}: the template itself`);
    assert.deepEqual(reading(written, rotaryOf(original)), want, id);
    assert.match(written, /^# .*\n(#.*\n)*\nschema = 1\n/, id);
    assert.deepEqual(chainShape(written), chainShape(original), id);
  }
  const t0 = performance.now();
  writeToml(readToml(largest), [], {});
  console.log(`readToml + writeToml of the largest template (${largest.length} characters): ${(performance.now() - t0).toFixed(2)} ms`);
});

test('a value changed through the form writer reaches the engine, and a refused store does not', { skip }, () => {
  const original = sharedEngine().templateToml('3axis');
  const tree = readToml(original);
  assert.equal(setByPath(tree, 'non_cutting.tool_change', 9), true);
  assert.equal(setByPath(tree, 'axes.7.cut_accel', 1), false);
  const before = reading(original, []);
  const after = reading(writeToml(tree, ['non_cutting.tool_change']), []);
  assert.equal(after.error, undefined);
  assert.ok(Math.abs(after.summary.nonMotion - before.summary.nonMotion - 5) < 1e-6, `${after.summary.nonMotion} vs ${before.summary.nonMotion}`);
});

test('inf, a backslash, a quote and a tab survive the round trip, and a second one changes nothing', { skip }, () => {
  const base = sharedEngine().templateToml('3axis');
  const text = base
    .replace(/^name = .*$/m, 'name = "C:\\\\cnc \\"VMC\\"\\t5 # not a comment"')
    .replace(/^(\[\[axes\]\]\nname = "X"\nkind = "linear"\ntravel_min = )\S+/m, '$1-inf')
    .replace(/^cut_velocity_max = 20000/m, 'cut_velocity_max = 20_000');
  assert.notEqual(text, base);
  const want = reading(text, []);
  assert.equal(want.error, undefined, 'the engine reads the edited template');
  assert.match(want.report, /C:\\cnc "VMC"\t5 # not a comment/);
  const once = writeToml(readToml(text), []);
  assert.match(once, /\ntravel_min = -inf\n/);
  assert.deepEqual(reading(once, []), want);
  assert.equal(writeToml(readToml(once), []), once);
});

test('a controller and two acceleration sets are kept', { skip }, () => {
  const text = sharedEngine().templateToml('3axis').replace(/^(calibration = .*)$/m, '$1\ncontroller = "siemens"')
    + '\n[[dynamics]]\nset = 3\naxis = "X"\ncut_accel = 1200.0\njerk = 40000.0\n'
    + '\n[[dynamics]]\nset = 5\naxis = "X"\ncut_accel = 600.0\njerk = 15000.0\n';
  const written = writeToml(readToml(text), []);
  assert.equal(getByPath(readToml(written), 'controller'), 'siemens');
  assert.deepEqual(readToml(written).get('dynamics').map((d) => [d.get('set'), d.get('cut_accel')]), [[3, 1200], [5, 600]]);
  const e = sharedEngine();
  for (const t of [text, written]) assert.equal(e.checkMachine(t), null);
  const run = (t) => {
    e.setMachine(t);
    e.setController('siemens');
    e.estimate(new TextEncoder().encode('G90 G17\nG0 X0 Y0\nDYNROUGH\nG1 X100 F5000\nDYNFINISH\nG1 X0\nM30\n'));
    return [e.summary(), e.limits(), e.controller()];
  };
  assert.deepEqual(run(written), run(text));
});

test('the blank machine file is accepted as it is and estimates like its listed values', { skip }, () => {
  const tree = readToml(BLANK);
  assert.equal(sharedEngine().checkMachine(BLANK), null);
  // The listed values written out by the form writer, without a comment.
  const plain = new Map([['schema', 1], ['id', 'my-machine'], ['name', '廠商 型號'], ['calibration', 'T0'], ['controller', ''],
    ['rapid_in_position_time', 0.06]]);
  const axis = (name, lo, hi, rapid, cut, ra, ca, jerk) => new Map([['name', name], ['kind', 'linear'], ['travel_min', lo],
    ['travel_max', hi], ['rapid_velocity', rapid], ['cut_velocity_max', cut], ['rapid_accel', ra], ['cut_accel', ca], ['jerk', jerk]]);
  plain.set('axes', [axis('X', -350, 350, 48000, 20000, 4000, 2000, 100000), axis('Y', -250, 250, 48000, 20000, 4000, 2000, 100000),
    axis('Z', -300, 0, 36000, 15000, 3000, 1500, 75000)]);
  const model = (name, cascade, look, corner, check, wait) => new Map([['name', name], ['cascade', cascade], ['lookahead_blocks', look],
    ['corner_axis_velocity_delta', corner], ['arc_accel_clamp', 2000], ['arc_min_feedrate', 300], ['block_processing_time', 0.0008],
    ['in_position_check', check], ['in_position_time', wait]]);
  plain.set('motion_models', [model('continuous', 2, 200, 600, false, 0), model('exact_stop', 1, 1, 0, true, 0.01)]);
  plain.set('non_cutting', new Map([['tool_change', 4], ['spindle_accel_rpm_per_s', 3000], ['spindle_orient', 0.8], ['program_overhead', 2]]));
  plain.set('canned', new Map([['peck_clearance', 1], ['high_speed_retract', 1], ['tap_return_feed_factor', 1]]));
  assert.deepEqual(tree, plain, 'the active content is the listed values, nothing else');
  assert.deepEqual(reading(BLANK, []), reading(writeToml(plain), []));
  assert.equal(shapeText(chainShape(BLANK)), '3 個直線軸，沒有旋轉軸');
});

test('un-commenting the rotary joint example without an A axis is refused by the engine', { skip }, () => {
  const lines = BLANK.split('\n');
  const start = lines.findIndex((l) => /^#\s*\[kinematics\]/.test(l));
  assert.ok(start > 0, 'the blank file has a commented [kinematics] example');
  const rotary = lines.findIndex((l, i) => i > start && /^#\s*kind = "rotary"/.test(l));
  let from = rotary;
  while (!/^#\s*\[\[joint\]\]/.test(lines[from])) from--;
  let to = rotary;
  while (to + 1 < lines.length && /^#\s*[a-z_]+ = /.test(lines[to + 1])) to++;
  const uncomment = (l) => l.replace(/^#\s?/, '');
  const kinematics = [];
  for (let i = start; /^#\s*(\[kinematics\]|[a-z_]+ = )/.test(lines[i]); i++) kinematics.push(i);
  const edited = lines.map((l, i) => (kinematics.includes(i) || (i >= from && i <= to) ? uncomment(l) : l)).join('\n');
  assert.match(edited, /\n\[\[joint\]\]\nchain = "work"\nkind = "rotary"\naxis = "A"/);
  const message = sharedEngine().checkMachine(edited);
  assert.ok(message !== null, 'refused');
  assert.equal(message, 'joint[0].axis：找不到名為 "A" 的軸。這台機器的軸是：X、Y、Z');
});
