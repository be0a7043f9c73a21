// The machine editor's page-free parts: the number reading of its fields, the
// field identifiers, the readings check before calibration and the wording of
// the calibration reply; with a built engine (TARN_WASM_MODULE), the probe
// and calibration calls on large and binary input.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readFileSync } from 'node:fs';
import { calibrationLine, collectReadings, errorId, fieldId, invalidMachineText, keptEditor, readNumber } from '../../web/machine/machine.js';
import { machineRefusal } from '../../web/estimate/machine-step.js';
import { asSentence } from '../../web/lib/format.js';
import { setLang } from '../../web/lib/i18n.js';
import { Engine } from '../../web/engine/tarn.js';
import { spacingProblems } from './lib/text-form.mjs';

test('field entries read as plain decimals only', () => {
  const cases = [
    ['3', 3], [' 2.5 ', 2.5], ['-0.75', -0.75], ['+4', 4], ['.5', 0.5], ['5.', 5], ['1e3', 1000], ['0', 0],
    ['', null], ['  ', null], ['1,000', null], ['1,5', null], ['2 s', null], ['0x10', null], ['Infinity', null],
    ['NaN', null], ['1e999', null], ['1.2.3', null], ['−3', null], ['３', null],
  ];
  for (const [text, want] of cases) assert.equal(readNumber(text), want, JSON.stringify(text));
});

test('field identifiers keep ASCII letters, digits, _ and -', () => {
  assert.equal(fieldId('non_cutting.tool_change'), 'f-non_cutting-tool_change');
  assert.equal(errorId('joint.1.pivot_x'), 'e-joint-1-pivot_x');
  assert.equal(fieldId('a b"é<'), 'f-a-b---');
});

test('readings: blanks skipped, the first unusable one named, a probe needs both runs', () => {
  const cases = [
    [{ p2a: '5', p2b: '125' }, { readings: [['p2a', 5], ['p2b', 125]] }],
    [{ p2a: ' 5 ', p2b: '', p3a: '10', p3b: '22', p3_repeats: '5' }, { readings: [['p2a', 5], ['p3a', 10], ['p3b', 22], ['p3_repeats', 5]] }],
    [{ p2a: '5' }, { error: '每一組都要兩趟：P2 要 O2001 與 O2002，P3 要 O3010 與 O3011，P9 要 O9001 與 O9002。' }],
    [{ p2a: '5', p3b: '9', p9a: '1' }, { error: '每一組都要兩趟：P2 要 O2001 與 O2002，P3 要 O3010 與 O3011，P9 要 O9001 與 O9002。' }],
    [{}, { error: '每一組都要兩趟：P2 要 O2001 與 O2002，P3 要 O3010 與 O3011，P9 要 O9001 與 O9002。' }],
    [{ p2a: '5', p2b: '1,5', p3a: 'x' }, { error: 'O2002 的秒數 不是一個數字。' }],
    [{ p9a: '40', p9b: '41', p9_repeats: 'Infinity' }, { error: 'O9001／O9002 的 L 值 不是一個數字。' }],
  ];
  for (const [texts, want] of cases) assert.deepEqual(collectReadings(texts), want, JSON.stringify(texts));
});

test('calibration reply: two or three decimals, the error in per cent, the first repeat suggestion', () => {
  const row = (key, value, error, suggested = 0, note = '') => ({ key, value, error, suggested, note });
  assert.deepEqual(calibrationLine([row('program_overhead', 5.1, 0.025), row('tool_change', 7.3, 0.002)]),
    { text: '程式起訖 5.10 秒 ±2.5%　換刀 7.30 秒 ±0.2%', warning: false });
  assert.deepEqual(calibrationLine([row('block_processing_time', 0.001875, 0.027, 4), row('spindle_accel_rpm_per_s', 60000, 0, 0, 'instant')]),
    { text: '段處理 1.875 ms ±2.7%　這台機台不等主軸到速 —— 升速視為瞬時　兩趟的差值太小。把 O3010／O3011 的 M98 那一行改成 L4，兩支都跑一次再填。', warning: true });
  assert.deepEqual(calibrationLine([row('spindle_accel_rpm_per_s', 50000, 0.068, 500), row('block_processing_time', 0.0015, 0.03, 5)]),
    { text: '主軸升速 50000.00 rpm/s ±6.8%　段處理 1.500 ms ±3.0%　兩趟的差值太小。把 O9001／O9002 的 M98 那一行改成 L500，兩支都跑一次再填。', warning: true });
  assert.deepEqual(calibrationLine([row('new_key', 1.234, 0.5)]), { text: 'new_key 1.23 ±50.0%', warning: false });
  // An O2001 of 0 on a whole-second screen: under half a second, its spread in seconds.
  assert.deepEqual(calibrationLine([row('program_overhead', 0, Infinity), row('tool_change', 7.3, 0.002)]),
    { text: '程式起訖 0.00 秒 ±0.5 秒　換刀 7.30 秒 ±0.2%', warning: false });
});

const modulePath = process.env.TARN_WASM_MODULE;
test('engine: several megabytes and binary bytes of probe text give its message quickly', { skip: !modulePath && 'no engine module' }, async () => {
  const { instance } = await WebAssembly.instantiate(readFileSync(modulePath), {
    wasi_snapshot_preview1: new Proxy({}, { get: () => () => 0 }),
  });
  instance.exports._initialize?.();
  const engine = new Engine(instance.exports);
  const toml = engine.templateToml('3axis');
  assert.equal(engine.checkMachine(toml), null);
  for (const text of ['X1.\u0000\u00ff\n'.repeat(600000), '\u0000'.repeat(3_000_000), 'TARN_P1_V1\nAXES 3\n' + 'P_\u0001 9\n'.repeat(400000)]) {
    let result;
    try {
      result = engine.applyProbe(text, toml);
    } catch (e) {
      result = e;
    }
    if (result instanceof Error) assert.ok(result.message.length > 0 && result.message.length < 2000);
    else assert.deepEqual(result.sets, []);
  }
});

// The editor's work kept for the tab, as a page reads it back: a record
// without a template is none; each damaged part is dropped on its own.
test('a kept editor record: without a template none, each damaged part dropped, the rest kept', () => {
  assert.equal(keptEditor(null), null);
  assert.equal(keptEditor({}), null);
  assert.equal(keptEditor({ template: '' }), null);
  const got = keptEditor({
    template: '3axis', signature: 7, model: 'id = "x"\n', base: null,
    changed: ['name', 3, 'non_cutting.tool_change'], probed: [['canned.peck_clearance', '5115'], ['x'], 'y', ['a', 1]],
    unusable: [['canned.peck_clearance', '1,5'], [1, 2]], open: ['cal', 'bogus', 'pivot'],
    readings: { p2a: '2.6', p2b: 108.6, zz: '1' }, pasted: ['no'],
  });
  assert.deepEqual(got, {
    template: '3axis', signature: null, model: 'id = "x"\n', base: null,
    changed: ['name', 'non_cutting.tool_change'], probed: [['canned.peck_clearance', '5115']],
    unusable: [['canned.peck_clearance', '1,5']], open: ['cal', 'pivot'], readings: { p2a: '2.6' }, pasted: '',
  });
});

// What is wrong with the form of a message the page shows on its own, in
// the page language `lang`: a reading named by its key instead of the label
// the page shows, a blank after a full stop of Chinese or Japanese or before
// a particle, Chinese punctuation in English, a missing capital or full stop,
// two sentences run together.
function formProblems(text, lang) {
  const out = [];
  if (/\bP[239][AB]\b/.test(text)) out.push('a reading named by its key');
  out.push(...spacingProblems(text, lang));
  if (lang === 'en') {
    if (/[、。，：]/.test(text)) out.push('Chinese punctuation');
    if (!/^[A-Z0-9“"(]/.test(text)) out.push('no capital');
    if (!/[.!?]$/.test(text)) out.push('no full stop');
    if (/[a-z)][.:][A-Z]/.test(text)) out.push('sentences run together');
  } else if (!/[。！？]$/.test(text)) out.push('no full stop');
  return out;
}

// Calibration requests that the engine refuses, generated per probe pair:
// a negative reading on either side, the runs swapped, equally long, too
// close to say anything (some machines take these), and so far apart that the value breaks the machine
// file; then a machine file without the fields the pair writes.
function refusedCalibrations(template) {
  const pairs = [['p2a', 'p2b', 10, 'tool_change'], ['p3a', 'p3b', 10, 'block_processing_time'], ['p9a', 'p9b', 40, 'spindle_accel_rpm_per_s']];
  const out = [];
  for (const [a, b, base, key] of pairs) {
    for (const [va, vb, sure] of [[-1, base, true], [base, -1, true], [base, base / 2, true], [base, base], [base, base + 0.05], [base, base * 1e6]]) {
      out.push({ readings: [[a, va], [b, vb]], toml: template, sure });
    }
    const without = template.split('\n').filter((l) => !new RegExp(`^${key}\\s*=`).test(l)).join('\n');
    out.push({ readings: [[a, base], [b, base * 3]], toml: without });
  }
  return out;
}

// Machine texts the engine refuses, generated from the template: every
// number made negative, then made a word; a misspelt key, an unknown
// section, a line that is no setting, a key given twice.
function refusedMachines(template) {
  const lines = template.split('\n');
  const out = [];
  lines.forEach((l, i) => {
    const m = /^([a-z_]+)\s*=\s*-?[\d.]+/.exec(l);
    if (!m) return;
    for (const value of ['-1', '"x"']) out.push(lines.map((x, j) => (j === i ? `${m[1]} = ${value}` : x)).join('\n'));
  });
  out.push(template.replace(/^tool_change/m, 'tool_chnage'), `${template}\n[bogus]\nx = 1\n`,
    template.replace(/^tool_change.*$/m, 'tool_change'), template.replace(/^(tool_change.*)$/m, '$1\n$1'));
  return out;
}

test('every refusal of the calibration and machine-file checks reads as a whole sentence of the page language', { skip: !modulePath && 'no engine module' }, async () => {
  const { instance } = await WebAssembly.instantiate(readFileSync(modulePath), {
    wasi_snapshot_preview1: new Proxy({}, { get: () => () => 0 }),
  });
  instance.exports._initialize?.();
  const engine = new Engine(instance.exports);
  const template = readFileSync(new URL('../../web/machine-template.toml', import.meta.url), 'utf8');
  const wrong = [];
  let walked = 0;
  const check = (where, text, lang) => {
    walked += 1;
    const problems = formProblems(text, lang);
    if (problems.length > 0) wrong.push(`${lang} ${where}: ${problems.join(', ')}: ${text}`);
  };
  try {
    for (const [tag, lang] of [['zh-Hant', 'zh'], ['en', 'en'], ['ja', 'ja']]) {
      setLang(tag);
      engine.setLanguage(tag);
      for (const c of refusedCalibrations(template)) {
        const reply = engine.calibrate(c.readings, c.toml);
        if (c.sure) assert.equal(reply.ok, false, JSON.stringify(c.readings));
        if (reply.ok) continue;
        // As the calibration section's status line shows it.
        check(`calibrate ${JSON.stringify(c.readings)}`, asSentence(reply.error), lang);
      }
      for (const texts of [{ p2a: '5', p2b: '1,5' }, { p9a: '40', p9b: '41', p9_repeats: 'x' }, { p2a: '5' }]) {
        check(`readings ${JSON.stringify(texts)}`, collectReadings(texts).error, lang);
      }
      for (const text of refusedMachines(template)) {
        const error = engine.checkMachine(text);
        // Some keys take a negative number (a travel limit).
        if (error === null) continue;
        // The editor's status line, and step 2 of the estimate page with what stays in force.
        check('editor', invalidMachineText(error), lang);
        for (const hadFile of [false, true]) {
          const { message, fallback } = machineRefusal('my-vmc.toml', error, hadFile);
          check('estimate page', message + fallback, lang);
        }
      }
    }
  } finally {
    setLang('zh-Hant');
  }
  assert.deepEqual(wrong, []);
  assert.ok(walked > 300, `only ${walked} messages`);
});
