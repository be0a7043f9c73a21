// The estimate page's logic that needs no page: the several-files choice,
// durations, the verdict's arithmetic and the stored preferences and records.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileChoice, keepOnce } from '../../web/estimate/program-end.js';
import { hms } from '../../web/lib/format.js';
import { breakdown, factRows, factsLine, multiNote, offeredControllers, overTravel } from '../../web/estimate/verdict.js';
import { stagedSiteUrl } from './lib/staged-site.mjs';

// A fake storage installed before prefs.js loads; `blocked` makes every call throw.
const store = new Map();
let blocked = false;
globalThis.localStorage = {
  getItem: (k) => { if (blocked) throw new Error('blocked'); return store.has(k) ? store.get(k) : null; },
  setItem: (k, v) => { if (blocked) throw new Error('blocked'); store.set(k, String(v)); },
};
store.set('tarn.workspace_layout', JSON.stringify({ report: true, inspect: 2000, h: 5000, open: 'x', keep: { a: 1 } }));
const prefsModule = await import('../../web/estimate/prefs.js');
const { prefs, isOpen, setOpen, loadPrefs, clampPane, applyPanes, nextUsage, countRun, lastRunDigest, recordLastRun } = prefsModule;

test('program-end: only the user\'s choice; the engine orders and numbers the files', () => {
  assert.deepEqual(fileChoice(null, null), { mode: null, main: null });
  assert.deepEqual(fileChoice('main', 2), { mode: 'main', main: 2 });
  assert.deepEqual(fileChoice('ops', 0), { mode: 'ops', main: 0 });
  for (const [mode, main] of [['other', -1], [undefined, 1.5], ['MAIN', '1']]) {
    assert.deepEqual(fileChoice(mode, main), { mode: null, main: null }, `${mode} ${main}`);
  }
});

test('program-end: a file given again is kept once, whatever the order', () => {
  // Browser files: the same when name, size and text agree; desktop files:
  // as the back end found them (`sameAs`), never by their looks.
  const a = { name: 'a.nc', text: 'G1 X1\nM30\n' };
  const b = { name: 'b.nc', text: 'O1000\nM99\n' };
  const aAgain = { ...a };
  const renamed = { name: 'c.nc', text: a.text };
  const edited = { name: 'a.nc', text: 'G1 X2\nM30\n' };
  const cases = [
    [[a, b], [12, 11], [a, b], 0],
    [[a, aAgain], [12, 12], [a], 1],
    [[a, b, aAgain, { ...b }, { ...a }], [12, 11, 12, 11, 12], [a, b], 3],
    [[a, renamed], [12, 12], [a, renamed], 0],
    [[a, edited], [12, 12], [a, edited], 0],
    [[a, aAgain], [12, 13], [a, aAgain], 0],
  ];
  for (const [files, sizes, kept, repeated] of cases) {
    // Every order of the files keeps one of each, the first given.
    const once = keepOnce(files, sizes);
    assert.deepEqual(once, { files: kept, repeated });
    const reversed = keepOnce([...files].reverse(), [...sizes].reverse());
    assert.equal(reversed.repeated, repeated);
    assert.equal(reversed.files.length, kept.length);
  }
  const p = { path: '/p/a.nc', name: 'a.nc', text: a.text };
  const link = { path: '/p/link.nc', name: 'link.nc', text: a.text, sameAs: 0 };
  const copy = { path: '/q/a.nc', name: 'a.nc', text: a.text };
  assert.deepEqual(keepOnce([p, link, copy]), { files: [p, copy], repeated: 1 });
});

test('hms: whole seconds, minutes not folded into hours', () => {
  const cases = [[3725, '62 分 05 秒'], [0, '0 分 00 秒'], [59.5, '1 分 00 秒'], [61.4, '1 分 01 秒'], [NaN, '—']];
  for (const [s, want] of cases) assert.equal(hms(s), want, String(s));
});

test('verdict: breakdown shares are clamped and the idle share is the remainder', () => {
  const cases = [
    // summary, cut%, rapid%, idle%, idle seconds
    [{ total: 100, cut: 50, rapid: 30, nonMotion: 20 }, 50, 30, 20, 20],
    [{ total: 100, cut: 60, rapid: 30, nonMotion: 0 }, 60, 30, 10, 0],
    [{ total: 100, cut: 130, rapid: 30, nonMotion: 5 }, 100, 0, 0, 5],
    [{ total: 100, cut: 70, rapid: 50 }, 70, 30, 0, 0],
    [{ total: 100, cut: -5, rapid: 20 }, 0, 20, 80, 85],
    [{ total: 10, cut: NaN, rapid: NaN, nonMotion: NaN }, 0, 0, 100, 10],
  ];
  for (const [summary, c, r, i, idle] of cases) {
    const b = breakdown(summary);
    assert.deepEqual([b.cutPct, b.rapidPct, b.idlePct, b.idle], [c, r, i, idle], JSON.stringify(summary));
  }
  assert.equal(breakdown({ total: 0, cut: 0 }), null);
  assert.equal(breakdown(null), null);
});

test('verdict: the several-operations note says what the browser report covers', () => {
  assert.equal(multiNote(3, true), '這份報告涵蓋全部 3 道工序。');
  // The browser's summed run covers every operation too.
  assert.equal(multiNote(3, false), '這份報告涵蓋全部 3 道工序。');
});

test('verdict: the controllers offered for another controller\'s program, the likeliest first', () => {
  const menu = [{ value: 'siemens', text: 'Siemens' }, { value: 'heidenhain', text: 'HEIDENHAIN' }];
  const order = (foreign) => offeredControllers(menu, foreign).map((c) => c.value);
  assert.deepEqual(order({ family: 'heidenhain' }), ['heidenhain', 'siemens']);
  assert.deepEqual(order({ family: 'siemens' }), ['siemens', 'heidenhain']);
  // Nothing points to one, or it points to the controller chosen (not in
  // the list): the menu's order.
  assert.deepEqual(order({ family: null }), ['siemens', 'heidenhain']);
  assert.deepEqual(order({ family: 'fanuc' }), ['siemens', 'heidenhain']);
  assert.deepEqual(menu.map((c) => c.value), ['siemens', 'heidenhain'], 'the menu is left as it was');
});

const req = {
  wcs: [54, 55], h: [1, 2], tools: [1, 2], toolNames: ['BALL 6'], cutterComp: [0, 3], cycles: [81, 83],
  maxSpindleRpm: 7999.6, maxFeed: 1200.5, referenceReturns: 2, features: ['tilt', 'rtcp', 'other'],
  axes: [{ name: 'X', min: -10, max: 510 }, { name: 'Y', min: 0, max: 100 }, { name: '3', min: 0, max: 1 }],
};

test('verdict: facts, detail rows and the travel warning', () => {
  assert.equal(factsLine(req, { toolChanges: 4 }, ['remark']), '3 把刀 · 2 軸 · 換刀 4 次 · remark');
  assert.equal(factsLine(req, null), '3 把刀 · 2 軸');
  const rows = Object.fromEntries(factRows(req, { extents: { dx: 520, dy: 100.04, dz: 3 }, diagnosis: { sourceLines: 12, blocks: 40 } }));
  assert.deepEqual(rows, {
    刀具: 'T1 T2 BALL 6', 刀長補正: 'H1 H2', 刀徑補正: '（沒寫 D 號） D3', 工件座標系: 'G54 G55', 固定循環: 'G81 G83',
    動過的軸: 'X Y', 用到的功能: '傾斜面（G68.2） · RTCP 刀具中心點控制（G43.4） · other', 回參考點: '2 次',
    最高轉速: 'S8000', 最大進給: 'F1200.5', 路徑外框: '520.0 × 100.0 × 3.0 mm', 程式規模: '12 行 · 展開後 40 個程式段',
  });
  const empty = { ...req, tools: [], toolNames: [], h: [], cutterComp: [], wcs: [], cycles: [], features: [], axes: [], referenceReturns: 0, maxSpindleRpm: 0, maxFeed: 0 };
  assert.deepEqual(factRows(empty, { diagnosis: { sourceLines: 0, blocks: 0 } }), []);
  assert.equal(Object.fromEntries(factRows({ ...empty, maxFeed: 0.12345 }))['最大進給'], 'F0.123');
  // Inch programs arrive as programmed; mixed units arrive in mm/min without a factor.
  assert.equal(Object.fromEntries(factRows({ ...empty, maxFeed: 20, feedFactor: 25.4 }))['最大進給'], 'F20');
  assert.equal(Object.fromEntries(factRows({ ...empty, maxFeed: 508, feedFactor: null }))['最大進給'], '508 mm/min');

  // X spans 520 mm on a machine with 500 mm of X travel, wherever the program sits.
  const travel = [{ name: 'X', min: 0, max: 500 }, { name: 'Y', min: -200, max: 200 }];
  assert.deepEqual(overTravel(req, travel), ['X']);
  assert.deepEqual(overTravel({ axes: [{ name: 'X', min: 1000, max: 1500 }] }, travel), []);
  assert.deepEqual(overTravel(req, []), []);
});

test('prefs: a stored object is cleaned, clamped on load and kept otherwise', () => {
  assert.equal(prefs.report, undefined, 'the boolean report field is dropped');
  assert.deepEqual(prefs.keep, { a: 1 });
  assert.deepEqual(prefs.open, {});
  assert.equal(loadPrefs(JSON.stringify({ report: 300 })).report, 300, 'only a boolean report goes');
  for (const bad of [null, 'not json', '[1,2]', '7', '"x"', 'null']) assert.deepEqual(loadPrefs(bad), { open: {} }, String(bad));

  const vars = new Map();
  const host = { style: { setProperty: (k, v) => vars.set(k, v) } };
  applyPanes(host, 900);
  assert.deepEqual([...vars], [['--work-h', '900px'], ['--col-inspect', '900px']]);
  assert.deepEqual([clampPane('inspect', 100), clampPane('inspect', 433.6), clampPane('h', 99999)], [280, 434, 1600]);
  const saved = JSON.parse(store.get('tarn.workspace_layout'));
  assert.equal(saved.inspect, 900);
  assert.deepEqual(saved.keep, { a: 1 });

  assert.equal(isOpen('step:machine', true), true);
  setOpen('step:machine', false);
  assert.equal(isOpen('step:machine', true), false);
  assert.equal(JSON.parse(store.get('tarn.workspace_layout')).open['step:machine'], false);

  blocked = true;
  try {
    setOpen('step:nc', false); // ignored, never throws
    countRun();
    recordLastRun({ limits: [], total: 1 });
  } finally {
    blocked = false;
  }
});

test('usage counter: counts shown runs from the first date, and leaves an unreadable record', () => {
  const d1 = new Date('2026-03-04T23:59:00Z');
  let rec = null;
  for (let i = 0; i < 3; ++i) rec = JSON.stringify(nextUsage(rec, i === 0 ? d1 : new Date('2026-05-01T00:00:00Z')));
  assert.deepEqual(JSON.parse(rec), { runs: 3, first_used_on: '2026-03-04' });
  assert.deepEqual(nextUsage('{"runs":"x"}', d1), { runs: 1, first_used_on: '2026-03-04' });

  store.set('tarn.usage', 'garbage');
  countRun(d1);
  assert.equal(store.get('tarn.usage'), 'garbage');
  store.set('tarn.usage', '[]');
  countRun(d1);
  assert.equal(store.get('tarn.usage'), '[]');
  store.delete('tarn.usage');
  countRun(d1);
  countRun(d1);
  assert.deepEqual(JSON.parse(store.get('tarn.usage')), { runs: 2, first_used_on: '2026-03-04' });
});

test('last-run digest: ten fields in order, template id and machine file exclusive, no messages', () => {
  const diagnosis = {
    configHash: 'abcdef0123456789', sourceLines: 10, blocks: 12,
    semantic: [{ key: 'k', kind: 'assumed', name: 'n', note: 'x' }],
    diagnostics: [{ code: 'parse.bad', severity: 'error', count: 2, message: 'N10 G999 quoted' }],
  };
  const now = new Date('2026-01-02T03:04:05Z');
  const limits = [{ key: 'corner', seconds: 1.5, count: 3 }];
  const a = lastRunDigest({ limits, version: '0.3.1', diagnosis, machineId: '3axis+compact', machineToml: null, total: 42, now });
  assert.deepEqual(Object.keys(a), ['limits', 'engine_version', 'config_hash', 'block_count', 'semantic_source_levels',
    'diagnostics', 'machine_template_id', 'machine_config', 'total_s', 'at']);
  assert.equal(a.machine_template_id, '3axis+compact');
  assert.equal(a.machine_config, null);
  assert.deepEqual(a.diagnostics, [{ code: 'parse.bad', severity: 'error', count: 2 }]);
  assert.equal(a.at, '2026-01-02T03:04:05.000Z');
  const b = lastRunDigest({ limits, version: '0.3.1', diagnosis, machineId: '3axis+compact', machineToml: '[machine]\n', total: 42, now });
  assert.deepEqual([b.machine_template_id, b.machine_config], [null, '[machine]\n']);
  const c = lastRunDigest({ limits: [], version: '0.3.1', diagnosis: null, machineId: '3axis', total: 1, now });
  assert.deepEqual([c.config_hash, c.block_count, c.semantic_source_levels, c.diagnostics], [null, null, null, null]);
  recordLastRun({ limits, version: '0.3.1', diagnosis, machineId: '3axis', total: 42, now });
  assert.ok(!store.get('tarn.last_run').includes('quoted'));
});

// The copies name the page's modules ahead for the browser, so that they are
// fetched beside app.js and not one import level after another. A preload of
// a module that app.js does not import would be a wasted fetch; a module left
// out is fetched only after the one that imports it.
test('module preloads: the same in the three copies, exactly the modules app.js imports', () => {
  const web = stagedSiteUrl();
  const imported = new Set();
  for (const todo = ['app.js']; todo.length;) {
    const f = todo.pop();
    if (imported.has(f)) continue;
    imported.add(f);
    const src = readFileSync(new URL(f, web), 'utf8');
    for (const m of src.matchAll(/^(?:import|export)\s[^;]*?\sfrom\s+'\.\/([^']+)'/gms)) todo.push(m[1]);
  }
  const preloads = (page, prefix) => {
    const html = readFileSync(new URL(page, web), 'utf8');
    const links = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
    for (const href of links) assert.ok(href.startsWith(prefix), `${page}: ${href}`);
    // Before the one script, so that the fetches start with it.
    assert.ok(links.length === 0 || html.indexOf('modulepreload') < html.indexOf('<script'), page);
    return links.map((href) => href.slice(prefix.length));
  };
  const root = preloads('index.html', './');
  assert.ok(root.length > 0);
  for (const m of root) assert.ok(imported.has(m) && m !== 'app.js', `index.html preloads ${m}, which app.js does not import`);
  for (const m of imported) assert.ok(m === 'app.js' || root.includes(m), `index.html does not preload ${m}, which app.js imports`);
  assert.deepEqual(preloads('en/index.html', '../'), root);
  assert.deepEqual(preloads('ja/index.html', '../'), root);
});

