// The pre-setup panel's pure parts: machine fit and fitting templates, the
// machine file built from the entries (all-or-nothing work offsets, blank is
// not zero, paired travel, cycle and tuning values) and the ranking of the
// tuning rows. With TARN_WASM_MODULE set, the built files also go through the
// engine's own machine-file reader.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  buildMachineToml, disclosureGroups, displayFactor, downloadName, fitPickId, fittingTemplates, fmt3, machineFit,
  probeHref, readEntry, toolOffsetLabel, tuneLayout, tuneRows, valueSource,
} from '../../web/estimate/setup-panel.js';
import { getByPath, readToml } from '../../web/lib/toml-lite.js';
import { parseRequirements } from '../../web/engine/tarn.js';
import { sharedEngine, skip } from './lib/engine-module.mjs';

// A small machine: three linear axes and A, two motion models (continuous
// path, exact stop), [non_cutting] and [canned], one work offset.
const axis = (name, kind, lo, hi, cut) => `[[axes]]\nname = "${name}"\nkind = "${kind}"\ntravel_min = ${lo}\ntravel_max = ${hi}\n`
  + `rapid_velocity = 30000\ncut_velocity_max = ${cut}\nrapid_accel = 3000\ncut_accel = 2000\njerk = 50000\n`;
const MODELS = '[[motion_models]]\nname = "G64"\ncorner_axis_velocity_delta = 300\narc_accel_clamp = 2500\nblock_processing_time = 0.0008\n'
  + '\n[[motion_models]]\nname = "G61"\ncorner_axis_velocity_delta = 0\narc_accel_clamp = 2500\nblock_processing_time = 0.0008\n';
const SECTIONS = '[non_cutting]\ntool_change = 4.0\nspindle_accel_rpm_per_s = 3000\nspindle_orient = 0.8\nprogram_overhead = 2.0\n'
  + '\n[canned]\npeck_clearance = 1.0\nhigh_speed_retract = 1.0\ntap_return_feed_factor = 1.0\n';
const M4 = `schema = 1\nid = "shop m4/1"\nname = "M4"\n\n${axis('X', 'linear', -400, 400, 2000)}\n${axis('Y', 'linear', -250, 250, 2000)}\n`
  + `${axis('Z', 'linear', -300, 0, 1600)}\n${axis('A', 'rotary', -360, 360, 5000)}\n${MODELS}\n`
  + '[[work_offset]]\ncode = "G59"\nx = 0\ny = 0\nz = 0\n\n' + SECTIONS;
const M3 = `schema = 1\n\n${axis('X', 'linear', 0, 500, 2000)}\n${axis('Y', 'linear', 0, 400, 2000)}\n${axis('Z', 'linear', -300, 0, 1600)}\n${MODELS}`;

const reqs = (over) => ({ ...parseRequirements(''), ...over });
const tree = (text) => readToml(text);
const build = (base, r, filled, travel = []) => buildMachineToml({ baseToml: base, reqs: reqs(r), travel, filled: new Map(Object.entries(filled)) });

test('machine fit: missing axes from moved and absent ones, overruns of linear axes only, fitting candidates in order', () => {
  const r = reqs({ absentAxes: ['A'], axes: [{ name: 'X', min: -10, max: 610 }, { name: 'A', min: -400, max: 400 }] });
  // A scanned program with an A address on a three-axis machine, X too wide for it.
  assert.deepEqual(machineFit(r, M3), { missing: ['A'], overrun: [{ name: 'X', span: 620, travel: 500 }], waiting: false });
  // A 800-degree turn on a ±360 rotary axis is no overrun; the record tree serves as well as the text.
  assert.deepEqual(machineFit(r, tree(M4)), { missing: [], overrun: [], waiting: false });
  // Own file too small: overrun lines only.
  assert.deepEqual(machineFit(reqs({ axes: [{ name: 'Y', min: 0, max: 501 }] }), M4), { missing: [], overrun: [{ name: 'Y', span: 501, travel: 500 }], waiting: false });
  // Names are compared case-insensitively; a machine without [[axes]] lacks every axis.
  assert.deepEqual(machineFit(reqs({ absentAxes: ['a', 'A'] }), 'schema = 1\n'), { missing: ['A'], overrun: [], waiting: false });
  // Offsets or lengths the file lacks, among two or more: the widths mix origins, so no overrun yet;
  // one unknown offset alone shifts every coordinate alike and the width stands.
  const wide = [{ name: 'Z', min: -609, max: 0 }];
  for (const [over, waiting] of [[{ wcs: [54, 55, 56] }, true], [{ h: [1, 2, 3] }, true], [{ wcs: [59, 54] }, true],
    [{ wcs: [54] }, false], [{ h: [1] }, false],
    [{ toolOffsets: [{ tool: 1, d: 1 }, { tool: 2, d: 1 }] }, true]]) {
    const fit = machineFit(reqs({ axes: wide, ...over }), M4);
    assert.equal(fit.waiting, waiting, JSON.stringify(over));
    assert.equal(fit.overrun.length, waiting ? 0 : 1, JSON.stringify(over));
  }
  // The file places G59 and G54 is asked: still waiting; with both placed the width is judged.
  assert.equal(machineFit(reqs({ axes: wide, wcs: [59] }), M4).overrun.length, 1);
  const candidates = [{ id: '3axis+large', name: 'three', toml: M3 }, { id: 'm4', name: 'four', toml: M4 }, { id: 'x', name: 'no text' }];
  assert.deepEqual(fittingTemplates(r, candidates).map((c) => c.id), ['m4']);
  assert.deepEqual(fittingTemplates(reqs({}), candidates).map((c) => c.id), ['3axis+large', 'm4']);
  assert.equal(fitPickId('3axis+large'), 'fit-pick-3axis--large');
  assert.equal(fitPickId('5axis-table-table'), 'fit-pick-5axis-table-table');
});

test('entries: plain decimals only, three decimals shown, labels and names', () => {
  const cases = [['12.5', 12.5], [' -3 ', -3], ['.5', 0.5], ['1e3', 1000], ['1,5', NaN], ['', NaN], ['inf', NaN], ['0x10', NaN], ['1e999', NaN], ['١٢', NaN]];
  for (const [text, want] of cases) assert.ok(Object.is(readEntry(text), want), text);
  assert.deepEqual([fmt3(1.23456), fmt3(2), fmt3(-0.0001), fmt3(NaN), fmt3(Infinity), fmt3(0.8)], ['1.235', '2', '0', '—', '—', '0.8']);
  assert.equal(toolOffsetLabel({ tool: 'END MILL 6', d: 2 }), 'T="END MILL 6" D2');
  assert.equal(toolOffsetLabel({ tool: 12, d: 1 }), 'T12 D1');
  assert.equal(downloadName(M4), 'shop_m4_1.toml');
  assert.equal(downloadName(M3), 'machine.toml');
  assert.deepEqual(['P2', 'P3', 'P9'].map(probeHref), ['/probes/P2-noncut.nc', '/probes/P3-blocktime.nc', '/probes/P9-spindle.nc']);
});

test('work offsets: all or nothing on the linear axes, rotary blanks as 0, appended after those in the file', () => {
  const three = { wcs: [54, 55, 56] };
  // The file has G59 already, so the program's offsets are asked from index 1.
  const partial = build(M4, three, { 'work_offset.1.x': '1', 'work_offset.1.y': '2', 'work_offset.1.z': '3' });
  assert.deepEqual(partial, { error: '工件座標系原點要全部填齊（這支程式用 3 組，每組的 X／Y／Z 都要填）—— 只填一部分會讓工時錯一倍。' });
  // Only a rotary value does not start a row.
  assert.equal(build(M4, three, { 'work_offset.1.a': '5' }).changed, 0);
  // A typed text that is no number stops the build and names its field (it used to count as not filled).
  assert.deepEqual(build(M4, three, { 'work_offset.1.a': '5', 'work_offset.2.x': 'abc' }),
    { error: '「G55 X」填的「abc」不是數字 —— 小數點用「.」，不加千分位或單位。', path: 'work_offset.2.x' });
  const two = build(M4, { wcs: [55, 54, 59] }, {
    'work_offset.1.x': '10', 'work_offset.1.y': '20', 'work_offset.1.z': '-30',
    'work_offset.2.x': '-1.5', 'work_offset.2.y': '0', 'work_offset.2.z': '0', 'work_offset.2.a': '90',
  });
  assert.equal(two.changed, 2);
  const offsets = tree(two.toml).get('work_offset').map((m) => Object.fromEntries(m));
  assert.deepEqual(offsets, [
    { code: 'G59', x: 0, y: 0, z: 0 },
    { code: 'G55', x: 10, y: 20, z: -30, a: 0 },
    { code: 'G54', x: -1.5, y: 0, z: 0, a: 90 },
  ]);
  // The typed paths are listed in the estimate page's own block, not the editor's header.
  assert.match(two.toml, /^# 以下欄位是在工時估算頁面填入的[^\n]*\n#   work_offset\n/);
  // Without [[axes]] the axes asked are x, y and z.
  const bare = build('schema = 1\n', { wcs: [54] }, { 'work_offset.0.x': '1', 'work_offset.0.y': '2', 'work_offset.0.z': '3' });
  assert.deepEqual(Object.fromEntries(tree(bare.toml).get('work_offset')[0]), { code: 'G54', x: 1, y: 2, z: 3 });
});

test('tool lengths and Siemens tool offsets: each on its own, blank is never 0', () => {
  const base = `${M3}\n[[tool_length]]\nh = 7\nlength = 100\n`;
  const r = build(base, { h: [1, 7, 2, 3], toolOffsets: [{ tool: 'DRILL', d: 1 }, { tool: 5, d: 2 }, { tool: '5', d: 2 }] }, {
    // indices from the count before appending: 1 + position among the asked (1, 2, 3)
    'tool_length.1.length': '120.5', 'tool_length.2.length': '  ', 'tool_length.3.length': '80',
    'tool_offset.0.length': '33', 'tool_offset.2.length': '44',
  });
  assert.equal(r.changed, 4);
  const t = tree(r.toml);
  assert.deepEqual(t.get('tool_length').map((m) => Object.fromEntries(m)), [{ h: 7, length: 100 }, { h: 1, length: 120.5 }, { h: 3, length: 80 }]);
  assert.deepEqual(t.get('tool_offset').map((m) => Object.fromEntries(m)), [{ tool: 'DRILL', d: 1, length: 33 }, { tool: '5', d: 2, length: 44 }]);
});

test('travel: both limits or neither, upper above lower, stored at the listing position', () => {
  const travel = [{ name: 'X', min: 0, max: 500 }, { name: 'Y', min: 0, max: 400 }, { name: 'Z', min: -300, max: 0 }];
  const message = (a) => ({ error: `${a} 軸的行程要填上下兩個值，而且上限要大於下限。` });
  const cases = [
    [{ 'axes.1.travel_min': '-5' }, message('Y')],
    [{ 'axes.0.travel_min': '10', 'axes.0.travel_max': '10' }, message('X')],
    // A decimal comma is named as such now, not as a missing limit.
    [{ 'axes.2.travel_min': '-1', 'axes.2.travel_max': '1,5' },
      { error: '「Z 軸行程上限」填的「1,5」不是數字 —— 小數點用「.」，不加千分位或單位。', path: 'axes.2.travel_max' }],
    [{ 'axes.0.travel_min': ' ', 'axes.0.travel_max': '' }, null],
  ];
  for (const [filled, want] of cases) {
    const r = build(M3, {}, filled, travel);
    if (want) assert.deepEqual(r, want, JSON.stringify(filled));
    else assert.equal(r.changed, 0);
  }
  const ok = build(M3, {}, { 'axes.1.travel_min': '-10', 'axes.1.travel_max': '610.25' }, travel);
  assert.equal(ok.changed, 1);
  assert.deepEqual([getByPath(tree(ok.toml), 'axes.1.travel_min'), getByPath(tree(ok.toml), 'axes.1.travel_max')], [-10, 610.25]);
  // Entries for a travel listing that is gone (a machine change) are not applied.
  assert.equal(build(M3, {}, { 'axes.1.travel_min': '-10', 'axes.1.travel_max': '610' }, []).changed, 0);
});

test('cycle values: at least 0, applied again when the program no longer asks them, a missing section created', () => {
  const again = build(M4, { cycles: [81] }, { 'canned.peck_clearance': '2.5' });
  assert.equal(again.changed, 1);
  assert.equal(getByPath(tree(again.toml), 'canned.peck_clearance'), 2.5);
  assert.deepEqual(build(M4, { cycles: [73] }, { 'canned.high_speed_retract': '-0.1' }), { error: 'G73 退刀量 要填一個不小於零的數字。' });
  // Texts that are no number are named as such.
  for (const bad of ['1,5', 'x', 'inf']) {
    assert.deepEqual(build(M4, { cycles: [73] }, { 'canned.high_speed_retract': bad }),
      { error: `「G73 退刀量」填的「${bad}」不是數字 —— 小數點用「.」，不加千分位或單位。`, path: 'canned.high_speed_retract' }, bad);
  }
  assert.equal(build(M4, {}, { 'canned.tap_return_feed_factor': '0' }).changed, 1);
  // M3 has neither [canned] nor [non_cutting]: the entry's section comes with the defaults.
  const made = build(M3, {}, { 'canned.tap_return_feed_factor': '1.4', 'tune.tool_change': '6' });
  assert.equal(made.changed, 2);
  const t = tree(made.toml);
  assert.deepEqual(Object.fromEntries(t.get('canned')), { peck_clearance: 1, high_speed_retract: 1, tap_return_feed_factor: 1.4 });
  assert.deepEqual(Object.fromEntries(t.get('non_cutting')), { tool_change: 6, spindle_accel_rpm_per_s: 3000, spindle_orient: 0.8, program_overhead: 2 });
});

test('nothing entered: the base machine written back, count 0', () => {
  const r = build(M4, { wcs: [54], h: [1] }, {});
  // The file in force comes back byte for byte, not rewritten under the editor's header.
  assert.deepEqual(r, { toml: M4, changed: 0 });
  // A Requirements text with lines this reader does not know asks the same.
  const odd = parseRequirements('WCS\t54\nSOMETHING\tnew\nH\t1\n');
  const filled = new Map([['work_offset.1.x', '1'], ['work_offset.1.y', '2'], ['work_offset.1.z', '3'], ['tool_length.0.length', '9']]);
  assert.equal(buildMachineToml({ baseToml: M4, reqs: odd, travel: [], filled }).changed, 2);
});

test('tuning entries: scaled per axis, every model, corner in the first model only, above zero', () => {
  const r = build(M4, {}, {
    'tune.cut_velocity_max': '1800', 'tune.block_processing_time': '1.2', 'tune.corner_axis_velocity_delta': '450',
    'tune.program_overhead': '3', 'tune.arc_min_feedrate': '100',
  });
  // arc_min_feedrate is in no model of this file: passed over, not counted.
  assert.equal(r.changed, 4);
  const t = tree(r.toml);
  assert.deepEqual(t.get('axes').map((a) => a.get('cut_velocity_max')), [1800, 1800, 1440, 4500]);
  assert.deepEqual(t.get('motion_models').map((m) => m.get('block_processing_time')), [0.0012, 0.0012]);
  assert.deepEqual(t.get('motion_models').map((m) => m.get('corner_axis_velocity_delta')), [450, 0]);
  assert.equal(getByPath(t, 'non_cutting.program_overhead'), 3);
  for (const p of ['axes.*.cut_velocity_max', 'motion_models.*.block_processing_time', 'motion_models.0.corner_axis_velocity_delta', 'non_cutting.program_overhead']) {
    assert.ok(r.toml.includes(`#   ${p}\n`), p);
  }
  // The same entries again: the factor is 1, the values stay.
  assert.equal(buildMachineToml({ baseToml: r.toml, reqs: reqs({}), travel: [], filled: new Map([['tune.cut_velocity_max', '1800']]) }).toml
    .includes('cut_velocity_max = 1440'), true);
  for (const bad of ['0', '-5']) {
    assert.deepEqual(build(M4, {}, { 'tune.cut_velocity_max': bad }), { error: '最大切削進給 要填一個大於零的數字。' }, bad);
  }
  // Texts that are no number are named as such.
  for (const bad of ['1,5', 'fast', '1e309']) {
    assert.equal(build(M4, {}, { 'tune.cut_velocity_max': bad }).path, 'tune.cut_velocity_max', bad);
  }
});

test('entries without a field on the panel: a bad one is skipped, a good one still applied', () => {
  // Entries outlive the program they were typed for; only the fields on the
  // panel now may refuse a run.
  const filled = new Map([['canned.peck_clearance', '-1'], ['tune.tool_change', '0'], ['tune.program_overhead', '3'],
    ['axes.0.travel_min', '5'], ['canned.high_speed_retract', '1e309'], ['tune.jerk', 'abc']]);
  const run = (shown) => buildMachineToml({ baseToml: M4, reqs: reqs({}), travel: [{ name: 'X', min: -400, max: 400 }], filled, shown: new Set(shown) });
  const cases = [
    [[], null],
    [['canned.peck_clearance'], 'G83 間隙量 要填一個不小於零的數字。'],
    // Shown, an entry that is no finite number is refused as such, naming its field.
    [['canned.high_speed_retract'], { error: '「G73 退刀量」填的「1e309」不是數字 —— 小數點用「.」，不加千分位或單位。', path: 'canned.high_speed_retract' }],
    [['tune.tool_change'], '換刀（切屑到切屑） 要填一個大於零的數字。'],
    [['tune.jerk'], { error: '「jerk」填的「abc」不是數字 —— 小數點用「.」，不加千分位或單位。', path: 'tune.jerk' }],
    [['axes.0.travel_min', 'axes.0.travel_max'], 'X 軸的行程要填上下兩個值，而且上限要大於下限。'],
  ];
  for (const [shown, error] of cases) {
    const r = run(shown);
    if (error === null) {
      assert.equal(r.changed, 1, 'the valid earlier entry is applied');
      assert.equal(getByPath(tree(r.toml), 'non_cutting.program_overhead'), 3);
      assert.equal(getByPath(tree(r.toml), 'non_cutting.tool_change'), 4);
    } else {
      assert.deepEqual(r, typeof error === 'string' ? { error } : error, shown.join(' '));
    }
  }
  // Without a list of shown fields every entry counts, as before.
  assert.ok(buildMachineToml({ baseToml: M4, reqs: reqs({}), travel: [], filled }).error);
});

test('where a step-4 value comes from: measured, typed here, the user\'s file, the template', () => {
  const cases = [
    [{ measured: true, typed: true, fileLoaded: true }, '量到的'],
    [{ measured: false, typed: true, fileLoaded: true }, '你填的'],
    [{ measured: false, typed: false, fileLoaded: true }, '你的設定檔'],
    [{ measured: false, typed: false, fileLoaded: false }, '範本假設'],
  ];
  for (const [from, want] of cases) assert.equal(valueSource(from), want, JSON.stringify(from));
});

const LIMITS = (rows) => rows.map(([key, seconds]) => ({ key, seconds, count: 1 }));
const SUMMARY = (over) => ({ total: 100, cut: 60, rapid: 10, nonMotion: 0, toolChanges: 0, ideal: 50, ...over });

test('tuning rows: shares from the limits and the summary, one row per key, largest first', () => {
  const corner = tuneRows(LIMITS([['corner', 62], ['programmed_feed', 20], ['accel', 11], ['nonsense', 50]]),
    SUMMARY({ nonMotion: 2 + 4 * 2 + 3, toolChanges: 2 }), M4);
  assert.deepEqual(corner.map((r) => [r.key, Number(r.share.toFixed(4))]), [
    ['corner_axis_velocity_delta', 0.62], ['cut_accel', 0.11], ['rapid_accel', 0.11], ['jerk', 0.11],
    ['tool_change', 0.08], ['spindle_accel_rpm_per_s', 0.03], ['program_overhead', 0.02],
  ]);
  assert.deepEqual(corner.map((r) => r.reason), [
    '轉角減速 佔 62.0%', '加速度／jerk 佔 11.0%', '加速度／jerk 佔 11.0%', '加速度／jerk 佔 11.0%',
    '這支程式換刀 2 次', '其餘非切削時間（主軸升速、暫停）', '每支程式一次',
  ]);
  assert.equal(corner[0].label, '轉角允許進給差');
  assert.equal(corner[0].current, 300);
  assert.equal(corner[0].measured, false);
  // Open: the corner row and the tool change; the three acceleration rows fold in order.
  const { shown, rest } = tuneLayout(corner);
  assert.deepEqual(shown.map((r) => r.key), ['corner_axis_velocity_delta', 'tool_change']);
  assert.deepEqual(rest.slice(0, 3).map((r) => r.label), ['切削加速度', '快速加速度', 'jerk']);

  // A key keeps its first share; a measured key says so; the programmed feed adds nothing.
  const measured = `${M4}\n[[measured]]\nkey = "block_processing_time"\n`;
  const rows = tuneRows(LIMITS([['programmed_feed', 80], ['block_rate', 5], ['axis_velocity', 3], ['block_rate', 9]]), SUMMARY({}), measured);
  assert.deepEqual(rows.map((r) => r.key), ['block_processing_time', 'cut_velocity_max', 'rapid_velocity', 'program_overhead']);
  assert.equal(rows[0].share, 0.05);
  assert.equal(rows[0].measured, true);
  assert.equal(rows[0].current * displayFactor(rows[0].key), 0.8);
  // A value the file lacks gives no row; no total, no rows.
  assert.deepEqual(tuneRows(LIMITS([['arc_clamp', 40]]), SUMMARY({}), M3).map((r) => r.key), ['arc_accel_clamp']);
  assert.deepEqual(tuneRows(LIMITS([['corner', 40]]), SUMMARY({ total: 0 }), M4), []);
});

test('disclosures: the canned-cycle row counts as having a field only when a cycle asks a parameter', () => {
  const sem = [{ key: 'canned-cycle', kind: 'assumed' }, { key: 'decimal', kind: 'assumed' }, { key: 'probe', kind: 'not-modelled' }];
  const count = (g) => [g.withField.length, g.confirm.length, g.notModelled.length];
  assert.deepEqual(count(disclosureGroups(sem, reqs({ cycles: [84] }))), [1, 1, 1]);
  assert.deepEqual(count(disclosureGroups(sem, reqs({ cycles: [81] }))), [0, 2, 1]);
  assert.deepEqual(count(disclosureGroups(sem.slice(0, 1), reqs({ cycles: [84] }))), [1, 0, 0]);
});

// --- through the engine -----------------------------------------------------------


test('built files are accepted by the engine, travel listed in the order of [[axes]]', { skip }, () => {
  const e = sharedEngine();
  for (const id of ['3axis', '5axis-table-table+large', '5axis-head-head-ca']) {
    const base = e.templateToml(id);
    assert.ok(base, id);
    const names = tree(base).get('axes').map((a) => a.get('name'));
    e.setMachine(base);
    e.estimate(new TextEncoder().encode('G90 G21 G17\nG0 X1. Y1. Z1.\nM30\n'));
    const travel = e.travel().map((a) => a.name);
    assert.deepEqual(travel, names, id);
    const listing = names.map((name) => ({ name, min: 0, max: 1 }));
    const filled = {
      'work_offset.0.x': '1', 'work_offset.0.y': '2', 'work_offset.0.z': '-3', 'work_offset.1.x': '4', 'work_offset.1.y': '5', 'work_offset.1.z': '6',
      'tool_length.0.length': '100', 'tool_length.1.length': '90', 'tool_offset.0.length': '50',
      'axes.0.travel_min': '-700', 'axes.0.travel_max': '700', 'canned.peck_clearance': '0.5',
      'tune.cut_velocity_max': '1800', 'tune.block_processing_time': '1.2', 'tune.corner_axis_velocity_delta': '200',
      'tune.tool_change': '6.5', 'tune.spindle_accel_rpm_per_s': '2500', 'tune.jerk': '40000', 'tune.arc_min_feedrate': '50',
    };
    const r = build(base, { wcs: [54, 55], h: [1, 2], toolOffsets: [{ tool: 'CUTTER', d: 1 }] }, filled, listing);
    assert.ok(r.changed >= 12, `${id}: ${r.changed}`);
    assert.equal(e.checkMachine(r.toml), null, id);
    assert.equal(e.checkMachine(build(base, {}, {}).toml), null, id);
  }
});
