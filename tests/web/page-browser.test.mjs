// The estimate page in chromium under the site's policy, all in one browser.
// Most checks run against a stand-in engine client served in place of
// engine-client.js, so that the test decides when the engine is ready and
// when each estimate answers; the sample, route and no-upload checks run on
// the real client and WebAssembly engine when the staged site has them.
//
// usage: node --test tests/web/page-browser.test.mjs   (TARN_SITE_DIR=<staged site>)

import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accessibilityProblems, fakeAndRealSites } from './lib/browser.mjs';
import { closeQuickstart, estimatePages, program, text } from './lib/estimate-page.mjs';
import { listenerLedger } from './lib/listeners.mjs';
import { eventually } from './lib/eventually.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const realEngine = existsSync(join(site, 'engine-client.js')) && existsSync(join(site, 'tarn_wasm.wasm'));

const env = fakeAndRealSites(site, join(here, 'fixtures', 'fake-engine-client.js'));
let real;
let browser;
before(async () => {
  await env.ready;
  ({ real, browser } = env);
});

// The stand-in's control object, before any script of the page runs.
function control({ ready = true, canCancel = true, fail = null, storage = true, refuse, templates } = {}) {
  let release;
  const gate = new Promise((ok) => { release = ok; });
  globalThis.__fakeEngine = { calls: [], pending: [], canCancel, fail, ready: gate, release, refuse: refuse ?? {}, templates };
  if (ready) release();
  globalThis.__result = (total, extra = {}) => ({
    report: '', summary: { total, cut: total / 2, rapid: total / 4, nonMotion: total / 4, toolChanges: 1, ideal: total },
    limits: [{ key: 'corner', seconds: 1, count: 2 }],
    requirements: { wcs: [54], h: [], tools: [1], toolNames: [], toolOffsets: [], cycles: [], cutterComp: [], maxSpindleRpm: 0,
      maxFeed: 0, referenceReturns: 0, axes: [{ name: 'X', min: 0, max: 10 }], absentAxes: [], features: [] },
    semantics: [], hasMachine: false, travel: [{ name: 'X', min: 0, max: 500, span: 500 }], html: '<p>r</p>', xlsx: null,
    diagnosis: { configHash: 'h', sourceLines: 3, blocks: 3, semantic: [], diagnostics: [] }, diagnosticLines: [],
    calibration: '', traj: new Uint8Array(0), stride: 45, ...extra,
  });
  globalThis.__answer = (total) => globalThis.__fakeEngine.pending.shift().resolve(globalThis.__result(total));
  if (!storage) Object.defineProperty(globalThis, 'localStorage', { get() { throw new Error('storage blocked'); } });
}

const { openPage, done } = estimatePages(env, control);
const calls = (page, name) => page.evaluate((n) => globalThis.__fakeEngine.calls.filter((c) => c.name === n).map((c) => c.arg), name);

test('a file dropped before the engine is ready runs by itself; a stale answer is dropped', async () => {
  const page = await openPage('/', { ready: false });
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('part.nc', 'G0 X1\nM30')]);
  // The file is read before the page names it.
  await page.locator('#hint', { hasText: 'part.nc · 1 KB' }).waitFor();
  assert.equal(await text(page, 'hint'), 'part.nc · 1 KB');
  assert.equal(await page.locator('#run').isDisabled(), true);
  assert.deepEqual(await calls(page, 'estimate'), []);
  await page.evaluate(() => globalThis.__fakeEngine.release());
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  // The file's text with its final line feed.
  assert.deepEqual(await calls(page, 'estimate'), [{ size: 10 }]);
  assert.deepEqual((await calls(page, 'setFileMap')).at(-1), [{ name: 'part.nc', startLine: 1, lines: 2 }]);
  await page.evaluate(() => globalThis.__answer(3725));
  await page.locator('#v-engine', { hasText: '62 分 05 秒' }).waitFor();
  assert.equal(await text(page, 'runstatus'), '完成，預估工時 62 分 05 秒');
  assert.equal(await page.locator('#savehtml').isEnabled(), true);

  // A class change while the next run is in flight: its answer is discarded.
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.locator('#machineclass').selectOption('large');
  await page.locator('#stalenote').waitFor();
  assert.match(await text(page, 'stalenote'), /三軸立式 · 小型.*三軸立式 · 大型/);
  await page.evaluate(() => globalThis.__answer(10));
  await page.locator('#run:enabled').waitFor();
  assert.equal(await text(page, 'v-engine'), '62 分 05 秒');
  assert.equal(await page.locator('#cancel').isHidden(), true);
  await done(page);
});

test('F5 and Ctrl+Enter run only when the run button is enabled and idle', async () => {
  const page = await openPage('/');
  await closeQuickstart(page);
  const press = (key, ctrl) => page.evaluate(([k, c]) => {
    const e = new KeyboardEvent('keydown', { key: k, ctrlKey: c, cancelable: true, bubbles: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  }, [key, ctrl]);
  await eventually(() => press('F5', false), false, { message: 'F5 keeps its meaning with nothing loaded' });
  await eventually(() => press('Enter', true), false);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  await page.locator('#run:enabled').waitFor();
  assert.equal(await press('F5', false), true);
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  assert.equal(await press('F5', false), false, 'no second run while one is in flight');
  assert.equal(await press('Enter', true), false);
  await page.evaluate(() => globalThis.__answer(5));
  await page.locator('#run:enabled').waitFor();
  assert.equal(await press('Enter', true), true);
  await page.waitForFunction(() => globalThis.__fakeEngine.calls.filter((c) => c.name === 'estimate').length === 2);
  await done(page);
});

test('what the run left out of its total stands beside it in the verdict and the status line', async () => {
  const page = await openPage('/');
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  const note = '沒有計入：循環 251、252、253 的加工（3 處），實際會更久';
  const answer = (leftOut) => page.evaluate((l) => {
    const r = globalThis.__result(12);
    if (l) r.summary.leftOut = { places: 3, note: l };
    globalThis.__fakeEngine.pending.shift().resolve(r);
  }, leftOut);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await answer(note);
  await page.locator('#v-leftout', { hasText: note }).waitFor();
  assert.equal(await text(page, 'v-leftout'), note);
  await page.locator('#runstatus', { hasText: note }).waitFor();
  assert.equal(await text(page, 'runstatus'), `完成，預估工時 0 分 12 秒 —— ${note}`);

  await page.locator('#run:enabled').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await answer(null);
  await page.locator('#runstatus', { hasText: /^完成，預估工時 0 分 12 秒$/ }).waitFor();
  assert.equal(await page.locator('#v-leftout').isHidden(), true);

  // A run that stopped at an alarm before its first move is not an empty file.
  const stopped = '沒有計入：執行停下之後的路徑（1 處），實際會更久';
  await page.locator('#run:enabled').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate((l) => {
    const r = globalThis.__result(12);
    r.summary.cut = 0;
    r.summary.rapid = 0;
    r.summary.leftOut = { places: 1, note: l, stopped: true };
    globalThis.__fakeEngine.pending.shift().resolve(r);
  }, stopped);
  await page.locator('#runstatus', { hasText: stopped }).waitFor();
  assert.equal(await text(page, 'runstatus'), `完成，預估工時 0 分 12 秒 —— ${stopped}`);
  assert.ok(!(await text(page, 'v-state')).includes('沒有任何運動指令'));
  await done(page);
});

test('cancel ends in the cancelled state with the run button usable', async () => {
  const page = await openPage('/');
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  await page.locator('#run').click();
  await page.locator('#cancel:visible').click();
  await page.locator('#v-state', { hasText: '已取消。' }).waitFor();
  assert.equal(await text(page, 'runstatus'), '已取消。');
  assert.equal(await text(page, 'v-engine'), '—');
  assert.equal(await page.locator('#run').isEnabled(), true);
  assert.equal(await page.locator('#cancel').isHidden(), true);
  assert.equal(await page.locator('#inspect').isHidden(), true);
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'run');
  await done(page);
});

test('a batch over the limit is refused; two files run as operations; usage counts shown runs', async () => {
  const page = await openPage('/ja/');
  await page.evaluate(() => localStorage.clear());
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('big.nc', 'x'.repeat(5120001))]);
  await page.locator('#hint .err').waitFor();
  assert.match(await text(page, 'hint'), /4\.9 MB/);
  assert.equal(await page.locator('#hint a').getAttribute('href'), './contact.html');
  assert.equal(await page.locator('#run').isDisabled(), true);
  assert.equal(await page.locator('#cols').getAttribute('class'), 'app-workspace empty');

  await page.locator('#file').setInputFiles([program('op10.nc', 'G0 X1\nM30\n'), program('op20.nc', 'G0 X2\nM30')]);
  await page.locator('#filesrow').waitFor();
  assert.equal(await page.locator('#mode-ops').isChecked(), true);
  for (let i = 0; i < 3; ++i) {
    await page.locator('#run').click();
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await page.evaluate(() => {
      const w = globalThis.__fakeEngine.pending.shift();
      w.resolve(globalThis.__result(60, { summary: { total: 60, cut: 30, rapid: 20, nonMotion: 10, toolChanges: 2 },
        rows: [['op10.nc', 30], ['op20.nc', 30]], total: 60 }));
    });
    await page.locator('#run:enabled').waitFor();
  }
  assert.deepEqual((await calls(page, 'estimateMulti'))[0],
    [{ name: 'op10.nc', startLine: 1, lines: 2 }, { name: 'op20.nc', startLine: 3, lines: 2 }]);
  assert.equal(await text(page, 'v-engine'), '1 分 00 秒');
  // The summary covers every operation: its breakdown is shown.
  assert.equal(await page.locator('#v-breakdown').isHidden(), false);
  assert.match(await text(page, 'v-multinote'), /全 2 工程を対象/);
  const usage = await page.evaluate(() => JSON.parse(localStorage.getItem('tarn.usage')));
  assert.equal(usage.runs, 3);
  assert.match(usage.first_used_on, /^\d{4}-\d{2}-\d{2}$/);
  const last = await page.evaluate(() => localStorage.getItem('tarn.last_run'));
  assert.ok(!last.includes('op10'), 'no file name is stored');
  await page.evaluate(() => localStorage.clear());
  await done(page);
});

test('with storage blocked the page still runs', async () => {
  const page = await openPage('/en/', { storage: false });
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => globalThis.__answer(125));
  await page.locator('#v-engine', { hasText: '2 min 05 s' }).waitFor();
  await page.keyboard.press('Control+b');
  await eventually(() => page.evaluate(() => document.body.classList.contains('sidebar-collapsed')), true);
  await eventually(() => page.locator('#tb-sidebar-toggle').getAttribute('title'), 'Expand sidebar (Ctrl+B)');
  await done(page);
});

test('an engine that cannot start: error row, samples disabled, a dropped file still accepted', async () => {
  const page = await openPage('/', { fail: 'no engine' });
  await page.locator('#engineerror').waitFor();
  assert.equal(await text(page, 'engineerrmsg'), '無法啟動計算：no engine');
  assert.equal(await page.locator('.qs-sample-card:disabled').count(), 7);
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  // The file is read before the page names it.
  await page.locator('#hint', { hasText: 'a.nc · 1 KB' }).waitFor();
  assert.equal(await text(page, 'hint'), 'a.nc · 1 KB');
  assert.equal(await page.locator('#run').isDisabled(), true);
  await done(page);
});

test('layout switch at 1100 px and the print rule', async () => {
  const page = await openPage('/');
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => globalThis.__answer(5));
  await page.locator('#workspace').waitFor();
  const tracks = () => page.evaluate(() => getComputedStyle(document.getElementById('workspace')).gridTemplateColumns.split(' ').length);
  await page.setViewportSize({ width: 1101, height: 800 });
  await eventually(() => tracks(), 3);
  await page.setViewportSize({ width: 1100, height: 800 });
  await eventually(() => tracks(), 1);
  await page.emulateMedia({ media: 'print' });
  await eventually(() => page.evaluate(() => ['run', 'drop', 'colgrip2'].map((id) => getComputedStyle(document.getElementById(id)).display)),
    ['none', 'none', 'none']);
  await done(page);
});

test('accessibility and keyboard: three copies, empty, quick-start and result states', async () => {
  for (const path of ['/', '/en/', '/ja/']) {
    const page = await openPage(path, { webgl: true });
    await page.locator('#quickstart-backdrop').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'qs-close-btn', path);
    assert.deepEqual(await accessibilityProblems(page), [], `${path} quick start`);
    // Tab stays inside the open dialog, both ways.
    for (let i = 0; i < 14; ++i) {
      await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
      await eventually(() => page.evaluate(() => document.getElementById('quickstart-modal').contains(document.activeElement)), Boolean, { message: path });
    }
    await page.keyboard.press('Escape');
    await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });
    // Closed at load the dialog hands the focus to the drop zone, no longer to nothing.
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'drop', path);
    assert.deepEqual(await accessibilityProblems(page), [], `${path} empty`);
    // Every input and select has a label; the toolbar comes first in Tab order.
    const unlabelled = await page.evaluate(() => [...document.querySelectorAll('input, select')]
      .filter((el) => !(el.labels?.length || el.getAttribute('aria-label') || el.getAttribute('aria-labelledby'))).map((el) => el.id));
    assert.deepEqual(unlabelled, [], path);
    // Tab from the top of the page: a focused mark at the start of the body, then gone.
    await page.evaluate(() => {
      const mark = document.createElement('span');
      mark.tabIndex = -1;
      document.body.prepend(mark);
      mark.focus();
      mark.remove();
    });
    const order = [];
    for (let i = 0; i < 4; ++i) {
      await page.keyboard.press('Tab');
      // at once: Tab moves the focus before the key press returns, and no handler of the page moves it.
      order.push(await page.evaluate(() => document.activeElement?.id || document.activeElement?.className));
    }
    assert.deepEqual(order, ['tb-sidebar-toggle', 'brand', 'tb-openfile', 'tb-quickstart'], path);

    await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
    await page.locator('#run').click();
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await page.evaluate(() => {
      const w = globalThis.__fakeEngine.pending.shift();
      w.resolve(globalThis.__result(99, { diagnosis: { configHash: '', sourceLines: 1, blocks: 1, semantic: [],
        diagnostics: [{ code: 'lex.bad', severity: 'error', count: 12 },
          { code: 'dialect.looks-siemens', severity: 'warning', count: 1 }] } }));
    });
    await page.locator('#v-errors button').first().waitFor();
    assert.equal(await page.locator('#v-errors button').count(), 2);
    // Sentences joined in code read as sentences: no blank after "。", one
    // blank after an English full stop.
    const errorsText = await text(page, 'v-errors');
    assert.ok(!/。 /.test(errorsText) && !/\.[A-Z]/.test(errorsText), errorsText);
    assert.ok(/(次數。看起來不是|often\. This does not|回数があります。|。[^ ])/.test(errorsText), errorsText);
    assert.deepEqual(await accessibilityProblems(page), [], `${path} result`);
    await done(page);
  }
});

// A machine text with the named axes only, enough for the panel and the sketch.
const MACHINE = (names) => names.split(' ').map((n) => `[[axes]]\nname = "${n}"\nkind = "${'XYZ'.includes(n) ? 'linear' : 'rotary'}"\n`
  + 'travel_min = -500\ntravel_max = 500\n').join('\n');
const REQS = { wcs: [54], h: [], tools: [], toolNames: [], toolOffsets: [], cycles: [], cutterComp: [], maxSpindleRpm: 0,
  maxFeed: 0, referenceReturns: 0, axes: [], absentAxes: [], features: [] };

test('the panel host: entries that form no machine file and a panel machine the engine refuses stop the run', async () => {
  const page = await openPage('/');
  await closeQuickstart(page);
  await page.evaluate(({ toml, reqs }) => {
    Object.assign(globalThis.__fakeEngine, { toml: { '3axis+compact': toml, '3axis+large': toml }, scanReply: reqs });
  }, { toml: MACHINE('X Y Z'), reqs: REQS });
  await page.locator('#file').setInputFiles([program('a.nc', 'G54 G1 X5 F100\n')]);
  await page.locator('#setup-work_offset-0-x').waitFor({ state: 'attached' });
  await page.locator('details.setup-group[data-group="work-offset"] > summary').click();
  const started = async () => (await calls(page, 'estimate')).length;

  // Half a work offset: the panel's error, no run, nothing on the machine.
  await page.locator('#setup-work_offset-0-x').fill('10');
  await page.locator('#run').click();
  await page.locator('#setupstatus.err').waitFor();
  assert.match(await text(page, 'setupstatus'), /^工件座標系原點要全部填齊/);
  assert.equal(await started(), 0);
  assert.deepEqual(await calls(page, 'setMachine'), []);

  // A full offset whose machine the engine refuses: its message, no run, the template stays.
  await page.locator('#setup-work_offset-0-y').fill('20');
  await page.locator('#setup-work_offset-0-z').fill('-30');
  await page.evaluate(() => { globalThis.__fakeEngine.refuse = { setMachine: '第 9 行：不收' }; });
  await page.locator('#run').click();
  await page.locator('#setupstatus', { hasText: '你填的設定無法套用：第 9 行：不收' }).waitFor();
  assert.equal(await started(), 0);
  assert.equal(await page.locator('#machineloaded').isHidden(), true);
  assert.equal(await page.locator('#machineaxes').isEnabled(), true);

  // Accepted: the built file is in force under its own name, then the run.
  await page.evaluate(() => { globalThis.__fakeEngine.refuse = {}; });
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  assert.match((await calls(page, 'setMachine')).at(-1), /\[\[work_offset\]\]/);
  assert.equal(await text(page, 'machinename'), '已套用你填的設定。');
  assert.equal(await text(page, 'step2state'), '你填的設定');
  assert.equal(await page.locator('#machineaxes').isDisabled(), true);
  await page.evaluate(() => globalThis.__answer(30));
  await page.locator('#run:enabled').waitFor();

  // Back to the template: the menus' machine, not the engine's default.
  await page.locator('#clearmachine').click();
  await page.locator('#machinehint').waitFor();
  assert.equal((await calls(page, 'setTemplate')).at(-1), '3axis+compact');
  assert.equal(await text(page, 'step2state'), '三軸立式 · 小型');

  // A template change is one engine call; its text, fetched once, serves the sketch and the panel.
  const count = async () => [(await calls(page, 'setTemplate')).length, (await calls(page, 'templateToml')).length];
  const start = await count();
  for (const [cls, want] of [['large', [1, 1]], ['compact', [2, 1]], ['large', [3, 1]]]) {
    await page.locator('#machineclass').selectOption(cls);
    await page.locator('#machineshape .cfg-caption').waitFor();
    await page.locator('#setup .setup-uses').waitFor();
    const now = await count();
    assert.deepEqual([now[0] - start[0], now[1] - start[1]], want, cls);
  }
  await done(page);
});

test('menus that cannot be filled; a refused template leaves the machine and the result as they were', async () => {
  let page = await openPage('/', { refuse: { templates: '範本清單壞了' } });
  await page.locator('#machinesuits .err').waitFor();
  assert.equal(await text(page, 'machinesuits'), '機台範本載入失敗：範本清單壞了');
  assert.deepEqual(await page.locator('#controller option').evaluateAll((o) => o.map((x) => x.value)), ['fanuc', 'siemens', 'heidenhain']);
  assert.equal(await page.locator('#loadmachine').isEnabled(), true);
  await done(page);

  // A listing with no default template: the smallest axes count and its first entry.
  page = await openPage('/', { templates: [
    { id: '5axis-table-table', name: '五軸', suits: '', isDefault: false, axes: 5, rotary: 'A/C 工作台' },
    { id: '3axis', name: '三軸立式', suits: '', isDefault: false, axes: 3, rotary: '' },
  ] });
  await page.waitForFunction(() => globalThis.__fakeEngine.calls.some((c) => c.name === 'setTemplate'));
  assert.deepEqual(await calls(page, 'setTemplate'), ['3axis+compact']);
  assert.equal(await page.locator('#machineaxes').inputValue(), '3');
  await done(page);

  page = await openPage('/');
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => globalThis.__answer(65));
  await page.locator('#run:enabled').waitFor();
  // Once the view is drawn: a change while it is built drops the run.
  await page.waitForFunction(() => !document.querySelector('#viewport > .view-loading'));
  await page.evaluate(() => { globalThis.__fakeEngine.refuse = { setTemplate: '沒有這個級別。可用的是：compact' }; });
  await page.locator('#machineclass').selectOption('large');
  await page.locator('#machinesuits', { hasText: '範本載入失敗：' }).waitFor();
  // A sentence of its own: the step's note follows it without a blank.
  assert.equal(await text(page, 'machinesuits'), '範本載入失敗：沒有這個級別。可用的是：compact。');
  assert.equal(await page.locator('#stalenote').isHidden(), true);
  assert.equal(await text(page, 'v-engine'), '1 分 05 秒');
  await done(page);
});

test('a controller change relabels the samples and runs the active one again in the new dialect', async () => {
  const page = await openPage('/');
  const card = page.locator('.qs-sample-card').nth(5);
  await eventually(() => card.locator('.qs-sample-name').textContent(), 'G61 vs G64');
  await card.click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => globalThis.__answer(40));
  await page.locator('#run:enabled').waitFor();
  assert.match(await text(page, 'hint'), /^06-smoothing-modes\.nc · /);
  // Once the view is drawn: a change while it is built drops the run.
  await page.waitForFunction(() => !document.querySelector('#viewport > .view-loading'));

  await page.locator('#controller').selectOption('siemens');
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  assert.deepEqual(await calls(page, 'setController'), ['siemens']);
  assert.equal(await card.locator('.qs-sample-name').textContent(), 'G60 vs G64');
  assert.match(await text(page, 'hint'), /^06-smoothing-modes\.mpf · /);
  assert.equal(await text(page, 'sb-controller'), 'Siemens');
  await page.evaluate(() => globalThis.__answer(41));
  await page.locator('#run:enabled').waitFor();

  // No such sample for the third controller: the card goes and so does the active mark.
  await page.locator('#controller').selectOption('heidenhain');
  await page.waitForFunction(() => globalThis.__fakeEngine.calls.filter((c) => c.name === 'setController').length === 2);
  await card.waitFor({ state: 'hidden' });
  assert.equal(await page.locator('.qs-sample-card.active').count(), 0);
  assert.equal((await calls(page, 'estimate')).length, 2);
  await done(page);
});

// A class change the engine answers late, and a controller chosen meanwhile:
// the template's answer leaves the menu alone, the choice stays and is in force.
test('a controller chosen while a machine change is on its way stays chosen', async () => {
  const page = await openPage('/');
  await page.evaluate(() => {
    const c = globalThis.__fakeEngine;
    c.templateController = 'fanuc';
    c.templateGate = new Promise((ok) => { c.openTemplate = ok; });
  });
  await page.locator('#machineclass').selectOption('large');
  await page.waitForFunction(() => globalThis.__fakeEngine.calls.some((c) => c.name === 'setTemplate'));
  await page.locator('#controller').selectOption('siemens');
  await page.evaluate(() => globalThis.__fakeEngine.openTemplate());
  await page.waitForFunction(() => globalThis.__fakeEngine.calls.some((c) => c.name === 'setController'));
  await page.waitForFunction(() => document.getElementById('sb-controller').textContent === 'Siemens');
  assert.equal(await page.locator('#controller').inputValue(), 'siemens');
  assert.deepEqual(await calls(page, 'setController'), ['siemens']);
  await done(page);
});

// A machine file still being read when "Back to the template" is pressed:
// the template is in force in the engine as on the page, and the file never
// reaches the engine.
test('a machine file still being read when the way back to the template is pressed stays out of the engine', async () => {
  const page = await openPage('/');
  await closeQuickstart(page);
  const file = (name, body) => ({ name, mimeType: 'application/toml', buffer: Buffer.from(body) });
  await page.locator('#machinefile').setInputFiles([file('a.toml', 'id = "a"\n')]);
  await page.locator('#machineloaded').waitFor();
  // The next file's text is held until the test lets it go.
  await page.evaluate(() => {
    const read = File.prototype.text;
    const gate = new Promise((ok) => { globalThis.__readFile = ok; });
    File.prototype.text = async function held() {
      await gate;
      return read.call(this);
    };
  });
  await page.locator('#machinefile').setInputFiles([file('b.toml', 'id = "b"\n')]);
  await page.locator('#clearmachine').click();
  await page.waitForFunction(() => {
    const names = globalThis.__fakeEngine.calls.map((c) => c.name);
    const at = names.lastIndexOf('clearMachine');
    return at >= 0 && names.slice(at).includes('setTemplate');
  });
  await page.evaluate(() => globalThis.__readFile());
  // The file's read is over once the page has emptied its input.
  await page.waitForFunction(() => document.getElementById('machinefile').value === '');
  assert.deepEqual(await calls(page, 'setMachine'), ['id = "a"\n']);
  assert.equal(await page.locator('#machineloaded').isHidden(), true);
  assert.equal(await page.locator('#machineaxes').isEnabled(), true);
  await done(page);
});

// The desktop route: the real client over a stand-in of the window's bridge.
function shell() {
  const templates = '3axis\t三軸立式\t一般\t1\t3\t\n5axis-table-table\t五軸\t\t0\t5\tA/C 工作台\n5axis-head-head\t五軸頭\t\t0\t5\tA/C 主軸頭\n';
  const classes = 'general\t一般\t\t1\t0\t\nlarge\t大型\t\t0\t0\t\n';
  const seen = [];
  globalThis.__shellCalls = seen;
  globalThis.__TARN_SHELL__ = {
    callback: () => seen.length,
    invoke: async (cmd, args) => {
      seen.push([cmd, args]);
      switch (cmd) {
        case 'init':
          return { version: '0.3.1', templates, classes, controller: 'fanuc',
            controllers: [{ key: 'fanuc', name: 'Fanuc' }, { key: 'siemens', name: 'Siemens' }] };
        case 'set_template': case 'clear_machine': return 'fanuc';
        case 'set_controller': throw '不支援這個控制器：siemens';
        case 'set_machine': throw '第 2 行：缺少 [[axes]]';
        default: return null;
      }
    },
  };
}

test('desktop route: a refused controller returns the menu, a refused machine file shows the back end text', async () => {
  const page = await browser.newPage();
  await page.addInitScript(shell);
  assert.equal((await page.goto(`${real.origin}/`)).status(), 200);
  await page.locator('#loadmachine:enabled').waitFor();
  assert.deepEqual(await page.locator('#controller option').allTextContents(), ['Fanuc', 'Siemens']);
  assert.equal(await page.locator('#rotaryfield').isHidden(), true);
  await page.locator('#controller').selectOption('siemens');
  await page.locator('#hint .err').waitFor();
  assert.equal(await text(page, 'hint'), '計算發生錯誤：不支援這個控制器：siemens');
  assert.equal(await page.locator('#controller').inputValue(), 'fanuc');
  assert.equal(await text(page, 'sb-controller'), 'Fanuc');

  await page.locator('#machinefile').setInputFiles([program('m.toml', 'schema = 1\n')]);
  await page.locator('#machineerror').waitFor();
  // The back end's text ends a sentence before the fallback's.
  assert.equal(await text(page, 'machineerrmsg'), '無法載入 m.toml：第 2 行：缺少 [[axes]]。');
  assert.equal(await text(page, 'machinefallback'), '目前仍使用構型範本。設定檔的欄位名稱有誤時一律回報，不會套用預設值。');
  assert.equal(await page.locator('#machinehint').isHidden(), true);
  assert.equal(await page.locator('#machineaxes').isEnabled(), true);
  assert.equal(await page.locator('#machineloaded').isHidden(), true);
  // A menu change puts the template's line back in place of the refusal.
  await page.locator('#machineclass').selectOption('large');
  await page.locator('#machinehint').waitFor();
  assert.equal(await page.locator('#machineerror').isHidden(), true);
  assert.deepEqual(await page.evaluate(() => globalThis.__shellCalls.filter(([c]) => c === 'set_machine').map(([, a]) => a)),
    [{ toml: 'schema = 1\n' }]);
  assert.deepEqual(await accessibilityProblems(page), []);
  await done(page);
});

// A window whose back end takes a machine file but not its controller word,
// and says so for the controller in force.
function warningShell() {
  const templates = '3axis\t三軸立式\t一般\t1\t3\t\n';
  const classes = 'general\t一般\t\t1\t0\t\n';
  const seen = [];
  globalThis.__shellCalls = seen;
  let controller = 'fanuc';
  let file = false;
  globalThis.__TARN_SHELL__ = {
    callback: () => seen.length,
    invoke: async (cmd, args) => {
      seen.push([cmd, args]);
      switch (cmd) {
        case 'init':
          return { version: '0.3.1', templates, classes, controller,
            controllers: [{ key: 'fanuc', name: 'Fanuc' }, { key: 'siemens', name: 'Siemens' }] };
        case 'set_template': case 'clear_machine': file = false; return controller;
        case 'set_controller': controller = args.key; return controller;
        case 'set_machine': file = true; return controller;
        case 'machine_warning':
          return file ? `機台設定檔的 controller「mazak」不是認得的控制器 —— 只能是 fanuc、siemens、heidenhain 或留空；這次改用 ${controller} 讀程式。` : null;
        default: return null;
      }
    },
  };
}

test('desktop route: a machine file whose controller word is not taken says so beside its name', async () => {
  const page = await browser.newPage();
  await page.addInitScript(warningShell);
  assert.equal((await page.goto(`${real.origin}/`)).status(), 200);
  await page.locator('#loadmachine:enabled').waitFor();
  await page.locator('#machinefile').setInputFiles([program('m.toml', 'controller = "mazak"\n')]);
  await page.locator('#machinename.warn').waitFor();
  assert.equal(await text(page, 'machinename'),
    '已載入設定檔 m.toml。機台設定檔的 controller「mazak」不是認得的控制器 —— 只能是 fanuc、siemens、heidenhain 或留空；這次改用 fanuc 讀程式。');
  // The controller the programs are read in follows the menu.
  await page.locator('#controller').selectOption('siemens');
  await page.locator('#machinename', { hasText: '這次改用 siemens 讀程式' }).waitFor();
  // Back to the template: nothing to say.
  await page.locator('#clearmachine').click();
  await page.locator('#machinehint').waitFor();
  assert.equal(await page.locator('#machineloaded').isHidden(), true);
  await done(page);
});

test('samples run on the real engine in each language, on the worker and the inline route, without upload', { skip: !realEngine }, async () => {
  const facts = {};
  for (const [path, noWorker] of [['/', false], ['/en/', true], ['/ja/', false]]) {
    const page = await openPage(path, { server: real, noWorker });
    const requests = [];
    page.on('request', (r) => requests.push({ url: r.url(), method: r.method(), body: r.postDataBuffer() }));
    await page.locator('.qs-sample-card').nth(1).click();
    await page.locator('#runstatus:not(:empty)').waitFor({ timeout: 60000 });
    assert.match(await text(page, 'v-engine'), /\d/);
    facts[path] = [await text(page, 'v-engine'), await page.locator('#v-factlist dd').last().textContent()];

    await page.locator('#file').setInputFiles([program('drop.nc', 'G90 G54\nG1 X10 Y10 F500\nM30\n')]);
    // The sample stays loaded, Run enabled, until the file is read: Run is
    // pressed once the page names the file, so that it runs the file.
    await page.locator('#hint', { hasText: 'drop.nc · ' }).waitFor();
    await page.evaluate(() => { document.getElementById('runstatus').textContent = ''; });
    await page.locator('#run').click();
    await page.locator('#runstatus:not(:empty)').waitFor({ timeout: 60000 });
    for (const r of requests) {
      assert.equal(new URL(r.url).origin, real.origin, r.url);
      assert.equal(r.method, 'GET', r.url);
      assert.equal(r.body, null, r.url);
    }
    await done(page);
  }
  // Comments are translated in place: the same lines and the same time in every language.
  assert.deepEqual(facts['/en/'][0].replace(/\D+/g, ' '), facts['/'][0].replace(/\D+/g, ' '));
  assert.deepEqual(facts['/ja/'][0], facts['/'][0]);
  assert.equal(facts['/en/'][1].match(/\d+/g).join(' '), facts['/'][1].match(/\d+/g).join(' '));
});

// The desktop window's bridge object, faked: the open dialog answers the
// given files (or the paths of globalThis.__dialog), `inspect` describes them, the save dialog answers
// globalThis.__savePath and `save_report` fails with globalThis.__saveFail.
function desktopBridge() {
  return (files) => {
    const log = [];
    globalThis.__bridgeLog = log;
    globalThis.__savePath = null;
    globalThis.__saveFail = null;
    globalThis.__TARN_SHELL__ = {
      callback: () => 1,
      async invoke(cmd, args) {
        log.push({ cmd, args });
        if (cmd === 'shell:listen') return null;
        if (cmd === 'shell:open_dialog') return globalThis.__dialog ?? files.map((f) => f.path);
        if (cmd === 'inspect') return args.paths.map((p) => files.find((f) => f.path === p));
        if (cmd === 'shell:save_dialog') return globalThis.__savePath;
        if (cmd === 'save_report') {
          if (globalThis.__saveFail) throw globalThis.__saveFail;
          return null;
        }
        throw `no command ${cmd}`;
      },
    };
  };
}

// Paths dropped on the drop zone (or on the middle of the element `where`
// names) as the system drops them: chromium reads them from the disk,
// folders included.
async function dropPaths(page, paths, where = '#drop') {
  const box = await page.locator(where).boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const cdp = await page.context().newCDPSession(page);
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
  await cdp.detach();
}

// A drop holding folders: its files are taken whatever else it holds, each
// folder is named with what to do, and a drop with no program leaves the
// batch on screen; no error escapes the page.
test('a drop with folders: the files beside them taken, the folders named; folders alone change nothing', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tarn-drop-'));
  const at = (name) => join(dir, name);
  mkdirSync(at('job1'));
  writeFileSync(at('job1/inner.nc'), 'G1 X1 F100\nM30\n');
  mkdirSync(at('job.nc'));
  writeFileSync(at('empty.nc'), '');
  writeFileSync(at('a.nc'), 'G1 X5 F100\nM30\n');
  mkdirSync(at('ops'));
  const ops = Array.from({ length: 200 }, (_, i) => at(`ops/op${String(i + 1).padStart(3, '0')}.nc`));
  ops.forEach((f, i) => writeFileSync(f, `G1 X${i} F100\n`));
  for (const f of ['f1', 'f2', 'f3']) mkdirSync(at(`ops/${f}`));
  const page = await openPage('/');
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await closeQuickstart(page);
  try {
    await dropPaths(page, [at('a.nc')]);
    await page.locator('#hint', { hasText: 'a.nc · 1 KB' }).waitFor();
    const before = { file: await text(page, 'sb-file'), run: await page.locator('#run').isEnabled() };
    await dropPaths(page, [at('job1')]);
    await page.locator('#hint .err').waitFor();
    assert.equal(await text(page, 'hint'), '拖進來的是資料夾 job1 —— 請把裡面的程式檔拖進來');
    assert.deepEqual({ file: await text(page, 'sb-file'), run: await page.locator('#run').isEnabled() }, before);
    // A folder named like a program, beside an empty file.
    await dropPaths(page, [at('job.nc'), at('empty.nc')]);
    await page.locator('#hint', { hasText: 'empty.nc' }).waitFor();
    assert.equal(await text(page, 'hint'), 'empty.nc · 0 KB · 拖進來的是資料夾 job.nc —— 請把裡面的程式檔拖進來');
    await dropPaths(page, [...ops.slice(0, 100), at('ops/f1'), ...ops.slice(100), at('ops/f2'), at('ops/f3')]);
    await page.locator('#hint', { hasText: '200 道工序' }).waitFor();
    assert.match(await text(page, 'hint'), /^200 道工序 · \d+ KB · 拖進來的是資料夾 f1、f2、f3 —— 請把裡面的程式檔拖進來$/);
    const described = (await calls(page, 'describeSet')).at(-1);
    assert.deepEqual(described.names, ops.map((f) => f.split('/').pop()));
    assert.deepEqual(errors, []);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  await done(page);
});

// Files dropped outside the two drop zones are taken as dropped on them, as
// the desktop window takes a drop anywhere: on the quick start's backdrop
// (the dialog closes), and on the page behind it once it is closed.
test('a file dropped anywhere on the page is taken as dropped on the drop zone', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tarn-drop-'));
  writeFileSync(join(dir, 'a.nc'), 'G1 X5 F100\nM30\n');
  writeFileSync(join(dir, 'b.nc'), 'G1 X7 F100\nM30\n');
  const page = await openPage('/');
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    await page.locator('#quickstart-backdrop').waitFor();
    // The backdrop's corner lies outside both the dialog and its drop zone.
    const box = await page.locator('#quickstart-backdrop').boundingBox();
    const cdp = await page.context().newCDPSession(page);
    const data = { items: [], files: [join(dir, 'a.nc')], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await cdp.send('Input.dispatchDragEvent', { type, x: box.x + 4, y: box.y + 4, data });
    }
    await cdp.detach();
    await page.locator('#hint', { hasText: 'a.nc · 1 KB' }).waitFor();
    await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });
    for (const [where, name] of [['#tb-filename', 'b.nc'], ['#sb-file', 'a.nc']]) {
      await dropPaths(page, [join(dir, name)], where);
      await page.locator('#sb-file', { hasText: name }).waitFor();
      assert.equal(await text(page, 'hint'), `${name} · 1 KB`, where);
    }
    assert.deepEqual(errors, []);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  await done(page);
});

// Folders given with program files, on the desktop (the open dialog and the
// window's drop hand the page paths; the back end describes a folder as one):
// the files are taken, each folder is named with what to do, in the page's
// language; folders alone leave the batch on screen as it was.
test('desktop: folders among the paths are named, the files beside them taken; folders alone change nothing', async () => {
  const prog = (name, text) => ({ path: `/jobs/${name}`, name, bytes: text.length, lines: text.split('\n').length - 1,
    hasProgramEnd: /M30/.test(text), calls: '', held: '', text });
  const folder = (name) => ({ path: `/jobs/${name}`, name, folder: true });
  const files = [prog('a.nc', 'G1 X5 F100\nM30\n'), folder('job1'), folder('job.nc'), prog('empty.nc', ''), folder('old')];
  const CASES = [
    ['/', '拖進來的是資料夾 job1 —— 請把裡面的程式檔拖進來',
      'a.nc 等 2 個檔案 · 1 KB · 拖進來的是資料夾 job1、job.nc、old —— 請把裡面的程式檔拖進來'],
    ['/en/', 'Folders are not opened: job1 — drag the program files inside them here instead',
      'a.nc and others, 2 files · 1 KB · Folders are not opened: job1, job.nc, old — drag the program files inside them here instead'],
    ['/ja/', 'ドロップされたのはフォルダ job1 です —— 中のプログラムファイルをドロップしてください', null],
  ];
  for (const [path, alone, mixed] of CASES) {
    const page = await openPage(path, { init: [[desktopBridge(), files]] });
    const pick = async (paths) => {
      await page.evaluate((p) => { globalThis.__dialog = p; }, paths);
      await page.locator('#drop').click();
    };
    await pick(['/jobs/a.nc']);
    await page.locator('#hint', { hasText: 'a.nc · 1 KB' }).waitFor();
    const before = { file: await text(page, 'sb-file'), run: await page.locator('#run').isEnabled() };
    await pick(['/jobs/job1']);
    await page.locator('#hint .err', { hasText: alone }).waitFor();
    assert.equal(await text(page, 'hint'), alone, path);
    // The step's header says what the hint says, no longer that it loads.
    assert.equal(await text(page, 'step1state'), alone, path);
    assert.deepEqual({ file: await text(page, 'sb-file'), run: await page.locator('#run').isEnabled() }, before, path);
    if (mixed) {
      // Files first or a folder first, the files are taken in their order.
      await pick(files.map((f) => f.path));
      await page.locator('#hint', { hasText: mixed }).waitFor();
      assert.equal(await text(page, 'hint'), mixed, path);
      const described = (await calls(page, 'describeSet')).at(-1);
      assert.deepEqual(described.names, ['a.nc', 'empty.nc'], path);
    }
    await done(page);
  }
});

// A page the desktop window shows again (after a language switch or a crash
// of its web process) puts back the machine the window kept, and draws its
// note in its own language: the record keeps names, never drawn texts.
test('desktop: a kept machine comes back with its note in the page\'s language', async () => {
  const toml = 'id = "my-vmc"\n';
  const kept = (machine) => JSON.stringify({ paths: null, mode: null, main: null, machine, chosen: false, controller: null });
  const cases = [
    ['/en/', { toml, file: toml, name: 'my-vmc.toml', applied: false, id: '3axis' }, 'Loaded the machine file my-vmc.toml.', 'my-vmc.toml'],
    ['/ja/', { toml, file: toml, name: 'my-vmc.toml', applied: false, id: '3axis' }, '設定ファイル my-vmc.toml を読み込みました。', 'my-vmc.toml'],
    ['/en/', { toml, file: null, name: '', applied: true, id: '3axis' }, 'Your settings have been applied.', 'Your settings'],
    ['/ja/', { toml, file: toml, name: 'my-vmc.toml', applied: true, id: '3axis' }, '入力した設定を適用しました。', '入力した設定'],
  ];
  for (const [path, machine, note, label] of cases) {
    const page = await openPage(path, { init: [[desktopBridge(), []], [(text) => sessionStorage.setItem('tarn.session', text), kept(machine)]] });
    await page.locator('#machineloaded:not([hidden])').waitFor();
    assert.equal(await text(page, 'machinename'), note, `${path} ${machine.applied}`);
    assert.equal(await text(page, 'step2state'), label);
    // What the window keeps now holds the names again, never the drawn note.
    const record = JSON.parse(await page.evaluate(() => sessionStorage.getItem('tarn.session')));
    assert.deepEqual([record.machine.name, record.machine.applied, record.machine.label], [machine.name, machine.applied, undefined]);
    await done(page);
  }
});

const threeStaged = existsSync(join(site, 'vendor', 'three', 'three.module.min.js'));

test('3-D host: segment panel from a pick, extents in the facts, tool diameter, STL workpiece, downloads', { skip: !threeStaged && 'no vendor/three' }, async () => {
  const page = await openPage('/', { webgl: true });
  await page.evaluate(() => localStorage.clear());
  await closeQuickstart(page);
  const lines = Array.from({ length: 50 }, (_, i) => `  N${i + 1} G1 X${i} F1000  `).join('\n');
  await page.locator('#file').setInputFiles([program('part.nc', lines)]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  const xlsx = Array.from({ length: 256 }, (_, i) => i);
  const html = '<!doctype html><p>報告 ü — 工時</p>\n';
  await page.evaluate(([xlsx, html]) => {
    const req = { ...globalThis.__result(1).requirements, toolNames: ['FACE 50', 'BALL 6'] };
    // Lines 10 to 40 in two segments, the first at 97 % of F1000 and
    // through the middle of the path's box.
    const traj = globalThis.__traj([
      { x: 0, line: 9 },
      { x: 80, line: 40, dist: 80, sec: (80 * 60) / 970, feed: 1000, tool: 65281 },
      { x: 100, line: 40, dist: 20, sec: (20 * 60) / 990, feed: 1000, tool: 65281 },
    ]);
    globalThis.__fakeEngine.pending.shift().resolve(globalThis.__result(12, { requirements: req, traj, html, xlsx: Uint8Array.from(xlsx) }));
  }, [xlsx, html]);
  await page.locator('#viewport canvas').first().waitFor();
  assert.equal(await page.locator('#scenebar').isVisible(), true);
  assert.equal(await text(page, 'viewhint'), '');
  assert.match(await page.locator('#v-factlist').textContent(), /路徑外框100\.0 × 0\.0 × 0\.0 mm/);

  // A click on the middle of the first segment.
  const box = await page.locator('#viewport canvas').first().boundingBox();
  const at = await page.evaluate(() => {
    const c = document.querySelector('#viewport canvas');
    const r = c.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  assert.ok(box.width > 0);
  await page.mouse.click(at.x, at.y);
  await page.locator('#segpanel .segrows').waitFor();
  const rows = await page.evaluate(() => {
    const dl = document.querySelector('#segpanel .segrows');
    return Object.fromEntries([...dl.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));
  });
  assert.equal(rows['位置'], 'L10–L40（涵蓋 31 行）');
  assert.equal(rows['刀具'], 'BALL 6');
  assert.equal(rows['實際跑到'], 'F970');
  assert.match(rows['這幾行'], /^\d+\.\d\d 秒（2 段）$/);
  assert.ok('點到的那一段' in rows && !('這一段' in rows));
  assert.equal(await page.locator('#segpanel .segcode').textContent(), 'N10 G1 X9 F1000\nN11 G1 X10 F1000\nN12 G1 X11 F1000\n…');
  assert.equal(await page.locator('#ncjump').isDisabled(), false);
  // An empty spot clears the panel back to its prompt.
  await page.mouse.click(box.x + 4, box.y + 4);
  await page.locator('#segpanel', { hasText: '點一下 3D 路徑上的任何一段。' }).waitFor();
  assert.equal(await page.locator('#ncjump').isDisabled(), true);
  // A line chosen in the source: found in the path, the tool placed at an
  // estimate inside the sampled segment that holds it.
  await page.locator('#ncl20').click();
  await eventually(() => page.locator('#ncfind').inputValue(), '20');
  await eventually(() => text(page, 'findhint'), /^原文 1 行 · 路徑 \d+ 段　· L20 的位置是估計的（抽樣把 L10–L40 併成一段）$/);

  // Tool diameter: stored only when it is a positive number.
  await page.locator('#tooldia').fill('6');
  await page.locator('#tooldia').fill('-1');
  await page.locator('#tooldia').fill('abc');
  await eventually(() => page.evaluate(() => localStorage.getItem('tarn.view3d_tool')), '6');

  // STL: the same file twice loads twice; a broken one says why.
  const stl = { name: 'w.stl', mimeType: 'model/stl',
    buffer: Buffer.from('solid w\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 20 5\nendloop\nendfacet\nendsolid w\n') };
  for (let i = 0; i < 2; ++i) {
    await page.evaluate(() => { document.getElementById('scenenote').textContent = ''; });
    await page.locator('#wpfile').setInputFiles([stl]);
    await page.locator('#scenenote', { hasText: 'w.stl：1 個三角形 · 外框 10.0 × 20.0 × 5.0 mm。STL 沒有座標系' }).waitFor();
  }
  assert.equal(await page.locator('#wpmove').isVisible(), true);
  await page.locator('#wpclear').click();
  await eventually(() => page.locator('#wpmove').isHidden(), true);
  await page.locator('#wpfile').setInputFiles([{ name: 'bad.stl', mimeType: 'model/stl', buffer: Buffer.from('solid nothing\n') }]);
  await page.locator('#scenenote .err', { hasText: /^工件載入失敗：./ }).waitFor();

  // Downloads carry the result's bytes unchanged, under the export name.
  for (const [button, name, want] of [['savexlsx', 'part.nc 工時預估.xlsx', Buffer.from(xlsx)], ['savehtml', 'part.nc 工時預估.html', Buffer.from(html)]]) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator(`#${button}`).click()]);
    assert.equal(download.suggestedFilename(), name);
    const chunks = [];
    for await (const c of await download.createReadStream()) chunks.push(c);
    assert.deepEqual(Buffer.concat(chunks), want, name);
  }
  assert.deepEqual(await calls(page, 'setReportOptions'), [], 'a browser sends no report settings');

  // A stored diameter is the field's text at the next load.
  await page.reload();
  assert.equal(await page.locator('#tooldia').inputValue(), '6');
  await page.evaluate(() => localStorage.clear());
  await done(page);
});

test('3-D host: a pick in the third file shows its tab; hiding that file clears the panel and keeps the search', { skip: !threeStaged && 'no vendor/three' }, async () => {
  const page = await openPage('/', { webgl: true });
  await closeQuickstart(page);
  const file = (name, k) => program(name, Array.from({ length: 10 }, (_, i) => `N${k * 10 + i + 1} G1 X${i}`).join('\n') + '\n');
  await page.locator('#file').setInputFiles([file('a.nc', 0), file('b.nc', 1), file('c.nc', 2)]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => {
    // A square around the box, closed by a segment of lines 22 to 25
    // through the box's middle.
    const traj = globalThis.__traj([
      { x: 0, y: 0, line: 2 }, { x: 0, y: 100, line: 5, dist: 100 }, { x: 100, y: 100, line: 14, dist: 100 },
      { x: 100, y: 0, line: 20, dist: 100 }, { x: 100, y: 50, line: 21, dist: 50 }, { x: 0, y: 50, line: 25, dist: 100 },
    ]);
    globalThis.__fakeEngine.pending.shift().resolve(globalThis.__result(30, { traj, rows: [['a.nc', 10], ['b.nc', 10], ['c.nc', 10]], total: 30 }));
  });
  await page.locator('#viewport canvas').first().waitFor();
  assert.equal(await page.locator('#filetabs [aria-selected="true"]').textContent(), 'a.nc');
  const at = await page.evaluate(() => {
    const r = document.querySelector('#viewport canvas').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.click(at.x, at.y);
  await page.locator('#segpanel .segrows').waitFor();
  assert.match(await page.locator('#segpanel .segrows').textContent(), /L22–L25（涵蓋 4 行）/);
  assert.equal(await page.locator('#filetabs [aria-selected="true"]').textContent(), 'c.nc');
  assert.match(await page.locator('#ncl22').getAttribute('class'), /\bon\b/);

  await page.locator('#ncfind').fill('N24');
  await page.locator('#findhint', { hasText: /^原文 1 行 · 路徑 \d+ 段/ }).waitFor();
  // H on the focused tab of c.nc hides its path: the picked segment goes, and
  // the same spot picks nothing while it is hidden.
  const tabC = page.locator('#filetabs .filetab[data-file="2"]');
  await tabC.focus();
  await page.keyboard.press('h');
  await page.locator('#segpanel', { hasText: '點一下 3D 路徑上的任何一段。' }).waitFor();
  assert.equal(await tabC.getAttribute('aria-description'), 'c.nc 的路徑在 3D 裡隱藏了；按 H 顯示。');
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.file), '2', 'the redrawn tab keeps the focus');
  assert.match(await page.locator('#ncl24').getAttribute('class'), /\bon\b/, 'the search hit stays marked');
  assert.match(await text(page, 'findhint'), /^原文 1 行 · 路徑 \d+ 段/);
  // The panel emptied first: the pick of nothing draws it again, and what it
  // holds is read once it has.
  await page.evaluate(() => { document.getElementById('segpanel').textContent = ''; });
  await page.mouse.click(at.x, at.y);
  await page.locator('#segpanel', { hasText: '點一下 3D 路徑上的任何一段。' }).waitFor();
  await eventually(() => page.locator('#segpanel .segrows').count(), 0, { message: 'a hidden path is not drawn, so not picked' });
  await page.keyboard.press('Tab');
  await tabC.focus();
  await page.keyboard.press('H');
  await eventually(() => tabC.getAttribute('aria-description'), 'c.nc 的路徑顯示在 3D 裡；按 H 隱藏。');
  await page.mouse.click(at.x, at.y);
  await page.locator('#segpanel .segrows').waitFor();
  assert.match(await page.locator('#segpanel .segrows').textContent(), /L22–L25（涵蓋 4 行）/);
  // The pointer's eye does the same.
  await page.locator('#filetabs .fileeye').nth(2).click();
  await page.locator('#segpanel', { hasText: '點一下 3D 路徑上的任何一段。' }).waitFor();
  await done(page);
});

test('3-D host: a view that cannot start leaves the source usable and says so', { skip: !threeStaged && 'no vendor/three' }, async () => {
  const noWebgl = () => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /webgl/.test(kind) ? null : get.call(this, kind, ...rest);
    };
  };
  const page = await openPage('/', { init: [[noWebgl]] });
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\nG1 X9\n')]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => {
    const traj = globalThis.__traj([{ x: 0, line: 1 }, { x: 5, line: 2, dist: 5 }]);
    globalThis.__fakeEngine.pending.shift().resolve(globalThis.__result(3, { traj }));
  });
  await page.locator('#viewhint .err', { hasText: /^檢視器載入失敗：./ }).waitFor();
  assert.match(await text(page, 'viewhint'), /NC 原文與查詢仍然可用。$/);
  assert.match(await text(page, 'v-facts'), /3D 開不起來/);
  assert.equal(await page.locator('#v-factbox').evaluate((d) => d.open), true);
  // The pane of the view says why it stays empty; the scene bar goes.
  assert.equal(await page.locator('#viewport').innerText(), '3D 開不起來。NC 原文與查詢仍然可用。');
  assert.equal(await page.locator('#scenebar').isHidden(), true);
  await page.locator('#ncfind').fill('X9');
  await page.locator('#findhint', { hasText: '原文 1 行命中（3D 未開啟）' }).waitFor();
  await done(page);
});

test('desktop report settings: stored and restored, per-operation images, save dialog outcomes', { skip: !threeStaged && 'no vendor/three' }, async () => {
  const files = ['op10.nc', 'op20.nc', 'op30.nc'].map((name, k) => ({
    path: `C:\\jobs\\${name}`, name, bytes: 40, lines: 10, hasProgramEnd: false,
    text: Array.from({ length: 10 }, (_, i) => `N${k * 10 + i + 1} G1 X${i}`).join('\n') + '\n',
  }));
  const page = await openPage('/', { webgl: true, init: [[desktopBridge(), files]] });
  await page.evaluate(() => localStorage.removeItem('tarn.report'));
  await page.reload();
  await page.locator('#reportbox').waitFor();
  await page.waitForFunction(() => globalThis.__fakeEngine.calls.some((c) => c.name === 'setReportOptions'));
  assert.deepEqual((await calls(page, 'setReportOptions'))[0],
    { company: '', customer: '', job: '', author: '', date: '', note: '', hide: [], trajectoryPng: null });

  // A typed company and an unticked section are sent and stored, and survive a reload.
  await page.locator('#reportbox summary').click();
  await page.locator('#adv-company').fill('  ACME 精機  ');
  await page.locator('#adv-company').press('Tab');
  await page.locator('#adv-diagnostics').uncheck();
  await page.waitForFunction(() => globalThis.__fakeEngine.calls.filter((c) => c.name === 'setReportOptions').length === 3);
  const last = (await calls(page, 'setReportOptions')).at(-1);
  assert.deepEqual([last.company, last.hide], ['ACME 精機', ['diagnostics']]);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('tarn.report'))).hide, ['diagnostics']);
  await page.reload();
  await page.locator('#reportbox').waitFor();
  assert.equal(await page.locator('#adv-company').inputValue(), 'ACME 精機');
  assert.equal(await page.locator('#adv-diagnostics').isChecked(), false);
  assert.equal(await page.locator('#adv-limits').isChecked(), true);
  // Broken settings leave the form as the markup has it.
  await page.evaluate(() => localStorage.setItem('tarn.report', '{"hide":['));
  await page.reload();
  await page.locator('#reportbox').waitFor();
  assert.equal(await page.locator('#adv-diagnostics').isChecked(), true);
  assert.equal(await page.locator('#adv-company').inputValue(), '');

  // Step 5 open with the bridge: no serious accessibility finding.
  await page.locator('#reportbox summary').click();
  assert.deepEqual(await accessibilityProblems(page), []);

  // Three operations; the first answer has no path, so there is no view.
  await page.locator('#drop').click();
  await page.locator('#filesrow').waitFor();
  await page.locator('#adv-png').check();
  const answer = (traj) => page.evaluate((traj) => {
    const w = globalThis.__fakeEngine.pending.shift();
    w.resolve(globalThis.__result(90, { rows: [['op10.nc', 30], ['op20.nc', 30], ['op30.nc', 30]], total: 90,
      xlsx: Uint8Array.of(80, 75), traj: traj ? globalThis.__traj(traj) : new Uint8Array(0) }));
  }, traj);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await answer(null);
  await page.locator('#viewhint', { hasText: '沒有路徑可畫' }).waitFor();
  assert.equal(await page.locator('#viewhint .err').count(), 0);
  assert.match(await text(page, 'v-facts'), /這支程式沒有路徑/);
  await page.evaluate(() => { globalThis.__savePath = 'C:\\out\\r.html'; });
  await page.locator('#savehtml').click();
  await page.locator('#hint', { hasText: '已存到 C:\\out\\r.html（3D 沒開著，所以沒有路徑截圖）' }).waitFor();
  assert.deepEqual(await calls(page, 'setOpPngs'), []);

  // With the view open: one image per operation, then the view as before.
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await answer([
    { x: 0, line: 1 }, { x: 30, line: 5, dist: 30 }, { x: 30, y: 30, line: 12, dist: 30 }, { x: 0, y: 30, line: 16, dist: 30 },
    { x: 0, y: 30, z: 20, line: 25, dist: 20 }, { x: 30, y: 30, z: 20, line: 28, dist: 30 },
  ]);
  await page.locator('#viewport canvas').first().waitFor();
  await page.evaluate(() => { globalThis.__savePath = 'C:\\out\\r.xlsx'; });
  const before = (await calls(page, 'setReportOptions')).length;
  await page.locator('#savexlsx').click();
  await page.locator('#hint', { hasText: '已存到 C:\\out\\r.xlsx' }).waitFor();
  const pngs = (await calls(page, 'setOpPngs')).at(-1);
  assert.equal(pngs.length, 3);
  for (const p of pngs) assert.match(p, /^data:image\/png;base64,/);
  assert.equal(new Set(pngs).size, 3, 'each operation alone');
  const whole = (await calls(page, 'setReportOptions'))[before].trajectoryPng;
  assert.match(whole, /^data:image\/png;base64,/);
  assert.ok(!pngs.includes(whole));
  await page.locator('#adv-job').fill('Q-1');
  await page.locator('#adv-job').press('Tab');
  await page.waitForFunction((n) => globalThis.__fakeEngine.calls.filter((c) => c.name === 'setReportOptions').length === n + 2, before);
  assert.equal((await calls(page, 'setReportOptions')).at(-1).trajectoryPng, whole, 'the view shows every file again');
  const saves = () => page.evaluate(() => globalThis.__bridgeLog.filter((c) => c.cmd === 'save_report').map((c) => c.args));
  assert.deepEqual((await saves()).at(-1), { path: 'C:\\out\\r.xlsx', kind: 'xlsx' });
  const dialog = (await page.evaluate(() => globalThis.__bridgeLog.filter((c) => c.cmd === 'shell:save_dialog').map((c) => c.args))).at(-1);
  assert.deepEqual(dialog, { defaultPath: '3 道工序 工時預估.xlsx', filters: [{ name: 'Excel', extensions: ['xlsx'] }] });

  // A cancelled dialog does nothing; a refused save and refused images say why.
  const count = (await saves()).length;
  await page.evaluate(() => { globalThis.__savePath = null; document.getElementById('hint').textContent = 'x'; });
  await page.locator('#savehtml').click();
  await page.waitForFunction(() => globalThis.__bridgeLog.filter((c) => c.cmd === 'shell:save_dialog').length === 3);
  assert.equal((await saves()).length, count);
  assert.equal(await text(page, 'hint'), 'x');
  await page.evaluate(() => {
    globalThis.__savePath = 'C:\\out\\r.html';
    globalThis.__saveFail = '寫不了 C:\\out\\r.html：拒絕存取';
    globalThis.__fakeEngine.rejectPngs = 'too many images';
  });
  await page.locator('#savehtml').click();
  await page.locator('#hint .err', { hasText: '寫不了 C:\\out\\r.html：拒絕存取' }).waitFor();
  assert.equal((await saves()).length, count + 1, 'the export goes on after refused images');
  // A field still being edited goes with the export; refused settings stop it.
  await page.evaluate(() => { globalThis.__saveFail = null; globalThis.__fakeEngine.rejectPngs = null; });
  await page.locator('#adv-author').fill('林工');
  await page.locator('#savehtml').click();
  await page.waitForFunction((n) => globalThis.__bridgeLog.filter((c) => c.cmd === 'save_report').length === n, count + 2);
  assert.equal((await calls(page, 'setReportOptions')).at(-1).author, '林工');
  await page.evaluate(() => { globalThis.__fakeEngine.rejectReport = '報告設定不對'; });
  await page.locator('#savexlsx').click();
  await page.locator('#hint .err', { hasText: '報告設定不對' }).waitFor();
  assert.equal((await saves()).length, count + 2);
  await page.evaluate(() => localStorage.removeItem('tarn.report'));
  await done(page);
});

test('a machine step let go hears no control and leaves no listener', async () => {
  const page = await openPage('/');
  await closeQuickstart(page);
  await page.evaluate(listenerLedger);
  const booked = await page.evaluate(async () => {
    const { MachineStep } = await import('./machine-step.js');
    const heard = [];
    const change = (id) => document.getElementById(id).dispatchEvent(new Event('change'));
    const ledger = await globalThis.__listeners(() => {
      const step = new MachineStep({ machineChosen: false }, { engine: () => { heard.push('engine'); return null; } });
      step.connect();
      change('machineclass');
      step.dispose();
      change('machineclass');
      change('controller');
    });
    return { ...ledger, heard };
  });
  // Three levels, the controller, the load button, the file input and the
  // way back; the step heard the one change made while it was connected.
  assert.equal(booked.added, 7, JSON.stringify(booked));
  assert.deepEqual(booked.left, []);
  assert.deepEqual(booked.heard, ['engine']);
  await done(page);
});

// The page at `path` on the real engine, the quick start closed and the
// engine started; runOf(files) opens the files, runs them and gives the total.
async function realRuns(path) {
  const page = await openPage(path, { server: real });
  await closeQuickstart(page);
  await page.locator('#drop:not([aria-busy])').waitFor({ timeout: 60000 });
  // The files before stay loaded, Run enabled, until the new ones are read:
  // Run is pressed once the page names the new batch (the hint emptied first).
  const runOf = async (files) => {
    await page.evaluate(() => { document.getElementById('hint').textContent = ''; });
    await page.locator('#file').setInputFiles(files);
    await page.locator('#hint:not(:empty)').waitFor({ timeout: 60000 });
    await page.locator('#run:enabled').waitFor({ timeout: 60000 });
    await page.evaluate(() => { document.getElementById('runstatus').textContent = ''; });
    await page.locator('#run').click();
    await page.locator('#runstatus:not(:empty)').waitFor({ timeout: 60000 });
    await page.locator('#run:enabled').waitFor({ timeout: 60000 });
    return text(page, 'v-engine');
  };
  return { page, runOf };
}

// On the real engine the note comes from the engine in the page's language,
// beside the total; the same program without the call shows none.
test('the real engine says beside the total what the run left out', { skip: !realEngine }, async () => {
  const body = 'G90 G21 G17\nT1 M6\nS1000 M3\nG0 X0. Y0. Z5.\nG1 Z-1. F200.\nG1 X50. F500.\n';
  const calls = program('part.nc', `${body}IF[#1000NE0]GOTO10\nG1 Y20.\nN10 G0 Z50.\nM30\n`);
  const plain = program('plain.nc', `${body}G1 Y20.\nG0 Z50.\nM30\n`);
  for (const [path, note] of [
    ['/', '沒有計入：由機台輸入 #1000 決定的分支（1 處），實際可能不同'],
    ['/en/', 'Not counted: the branch decided by machine input #1000 (1 place) — the real time may differ'],
  ]) {
    const { page, runOf } = await realRuns(path);
    await runOf([calls]);
    await page.locator('#v-leftout:visible').waitFor();
    assert.equal(await text(page, 'v-leftout'), note);
    assert.ok((await text(page, 'runstatus')).endsWith(` ${note}`), await text(page, 'runstatus'));
    await runOf([plain]);
    assert.equal(await page.locator('#v-leftout').isHidden(), true);
    await done(page);
  }
});

// A file given twice is read once and the engine's note on the batch says
// so, in the page's language; a program held by two files is a warning in the
// diagnostics, as in the reports.
test('a file given twice on the real engine is read once', { skip: !realEngine }, async () => {
  const part = program('part.nc', 'G90 G21 G17\nT1 M6\nS1000 M3\nG0 X0. Y0. Z5.\nG1 Z-1. F200.\nG1 X50. F500.\n'
    + 'M98 P1000\nG0 Z50.\nM30\n');
  const sub = program('O1000.nc', 'O1000\nG1 Y20. F400.\nG1 X0.\nM99\n');
  const other = program('O1000b.nc', 'O1000\nG1 Y40. F400.\nG1 X0.\nM99\n');
  const alone = program('alone.nc', 'G90 G21 G17\nT1 M6\nS1000 M3\nG0 X0. Y0. Z5.\nG1 X50. F500.\nM30\n');
  for (const [path, once, twice, shared] of [
    ['/', '有一個檔案給了兩次 —— 只讀一次。', '有檔案重複給了 2 次 —— 同一個檔案只讀一次。', 'O1000 在 O1000.nc、O1000b.nc 都有 —— 呼叫的是 O1000.nc。'],
    ['/en/', 'One file was given twice — it is read once.', 'Files were given again 2 times — each file is read once.',
      'O1000 is in O1000.nc, O1000b.nc — calls run the one in O1000.nc.'],
  ]) {
    const { page, runOf } = await realRuns(path);
    const single = await runOf([part, sub]);
    assert.equal(await text(page, 'filesnote').then((n) => n.includes(once)), false);
    for (const files of [[part, sub, sub], [sub, part, sub], [part, sub, part]]) {
      assert.equal(await runOf(files), single, `${path} ${files.map((f) => f.name)}`);
      assert.ok((await text(page, 'filesnote')).endsWith(once), await text(page, 'filesnote'));
      assert.equal(await page.locator('#filetabs [role="tab"]').count(), 3);
    }
    assert.equal(await runOf([sub, part, sub, part]), single);
    assert.ok((await text(page, 'filesnote')).endsWith(twice), await text(page, 'filesnote'));
    // One file given twice: one program, and the hint says it is read once.
    const one = await runOf([alone]);
    assert.equal(await runOf([alone, alone]), one);
    assert.ok((await page.locator('#hint').textContent()).endsWith(` · ${once}`), await page.locator('#hint').textContent());
    assert.equal(await page.locator('#filesrow').isHidden(), true);
    // Two files holding O1000: the call runs the first; the diagnostics say so.
    await runOf([part, sub, other]);
    assert.ok((await text(page, 'filesnote')).includes(shared), await text(page, 'filesnote'));
    assert.match(await page.locator('#diaglist').textContent(), new RegExp(shared.replace(/[.]/g, '\\.')));
    await done(page);
  }
});

// A note whose whole bound is a small share of the total is said, but not
// as an alarm; the same legs in a short program are most of its time.
test('on the real engine a note with a small bound is no alarm', { skip: !realEngine }, async () => {
  const head = 'G90 G21 G17\nG0 X0. Y0. Z5.\nG91 G28 Z0.\nG90\n';
  const long = program('long.nc', `${head}G1 Z-1. F200.\nG1 X300. Y300. F100.\nM30\n`);
  const short = program('short.nc', `${head}G1 X10. F500.\nM30\n`);
  const { page, runOf } = await realRuns('/');
  await runOf([long]);
  await page.locator('#v-leftout.muted', { hasText: /最多約 [\d.]+ 秒/ }).waitFor();
  assert.equal(await page.locator('#v-leftout').getAttribute('class'), 'muted');
  await runOf([short]);
  await page.locator('#v-leftout.err', { hasText: /最多約 [\d.]+ 秒/ }).waitFor();
  assert.equal(await page.locator('#v-leftout').getAttribute('class'), 'err');
  await done(page);
});

// A subprogram file the run calls that moves nothing (it only sets a
// parameter) is a file the run runs, not one left out; a file nothing calls
// is said to be off the path.
test('on the real engine a called stub subprogram is not said to be off the path', { skip: !realEngine }, async () => {
  const main = program('main.nc', 'G90 G21 G17\nT1 M6\nS1000 M3\nG0 X0. Y0. Z5.\nM98 P2000\nG1 Z-1. F200.\n'
    + 'G1 X50. F500.\nM30\n');
  const stub = program('O2000.nc', 'O2000\n#1=5\nM99\n');
  const idle = program('O3000.nc', 'O3000\nG1 Y20. F400.\nM99\n');
  const { page, runOf } = await realRuns('/');
  await runOf([main, stub, idle]);
  await page.locator('#filesnote', { hasText: '路徑裡沒有' }).waitFor();
  const note = await text(page, 'filesnote');
  assert.ok(note.includes('O2000.nc 是子程式檔'), note);
  assert.ok(note.includes('路徑裡沒有 O3000.nc 的任何一行'), note);
  assert.ok(!note.includes('O2000.nc 的任何一行') && !note.includes('O2000.nc、O3000.nc'), note);
  await done(page);
});

test('no page broke the policy or left the machine', () => {
  assert.deepEqual(browser.problems, []);
});

// Several files on the real engine: the engine decides which end the
// program, runs operations as one summed set (every operation in the
// diagnostics) and writes the file map from names with TABs and line breaks.
test('program sets on the real engine: main program in either order, operations, odd names', { skip: !realEngine }, async () => {
  const { page, runOf } = await realRuns('/');
  const part = program('part.nc', '(PART 4711 MAIN)\nG90 G21 G17\nT1 M6\nS1000 M3\nG0 X0. Y0. Z5.\nG1 Z-1. F200.\n'
    + 'G1 X50. F500.\nM98 P1000\nG0 Z50.\nM30\n');
  const sub = program('O1000.nc', 'O1000\nG1 Y20. F400.\nG1 X0.\nM99\n');
  assert.equal(await runOf([sub, part]), '0 分 25 秒');
  assert.equal(await page.locator('#mode-main').isChecked(), true);
  // The engine's main file is the one picked; the other goes after it.
  assert.equal(await page.locator('#mainpick').inputValue(), '1');
  assert.deepEqual(await page.locator('#filetabs [role="tab"]').allTextContents(), ['全部程式', 'part.nc', 'O1000.nc']);
  assert.equal(await runOf([part, sub]), '0 分 25 秒');

  const op10 = program('op10.nc', 'O0010\nG21 G90 G17\nT1 M06\nG54 G00 X-60. Y-40. S3000 M03\nG43 H01 Z5.\n'
    + 'G01 Z0. F1500.\nX60.\nY40.\nX-60.\nG00 Z50.\nM30\n');
  const op20 = program('op20.nc', 'O0020\nT2 M06\nG54 G00 X-20. Y0. S2500 M03\nG43 H02 Z20.\n'
    + 'G99 G81 X-20. Y0. Z-10. R2. F300.\nX0.\nX20.\nG80 G00 Z50.\nM30\n');
  const op30 = program('op30.nc', 'O0030\nT3 M06\nG01 X1.2.3 Y20 F\nM30\n');
  // The exported report, as the page hands it over.
  const exported = async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#savehtml').click()]);
    const chunks = [];
    for await (const c of await download.createReadStream()) chunks.push(c);
    return Buffer.concat(chunks).toString('utf8');
  };
  assert.equal(await runOf([op10, op20]), '0 分 38 秒');
  assert.equal(await page.locator('#mode-ops').isChecked(), true);
  assert.match(await text(page, 'v-multinote'), /涵蓋全部 2 道工序/);
  const ops = await exported();
  for (const want of ['0 分 38 秒', '2 道工序', '>T1<', '>T2<']) assert.ok(ops.includes(want), want);
  assert.ok(!ops.includes('串接'));
  // Two operations calling one subprogram file: a row each, the subprogram
  // file run inside them and named nowhere as an operation.
  const calling = 'G90 G21 G17\nT1 M6\nS1000 M3\nG0 X0. Y0. Z5.\nG1 Z-1. F200.\nG1 X50. F500.\nM98 P1000\n'
    + 'G0 Z50.\nM30\n';
  assert.equal(await runOf([sub, program('c10.nc', calling), program('c20.nc', calling)]), '0 分 51 秒');
  assert.equal(await page.locator('#mode-ops').isChecked(), true);
  assert.match(await text(page, 'v-multinote'), /涵蓋全部 2 道工序/);
  assert.match(await page.locator('#hint').textContent(), /^2 道工序 · /);
  const shared = await exported();
  assert.ok(shared.includes('<td>c20.nc</td>') && !shared.includes('<td>O1000.nc</td>'));
  assert.ok(!shared.includes('subprogram-not-found'));
  await runOf([op10, op20, op30]);
  // Line 3 of op30.nc as that file numbers it; the button still reaches
  // line 23 of the source panel (op10 takes 11 lines, op20 9).
  assert.match(await page.locator('#diaglist').textContent(), /^op30\.nc:L3 錯誤/);
  await page.locator('#diaglist .diagline').first().click();
  await page.locator('#ncl23.on').waitFor();
  // The source panel and the find box number it as op30.nc does.
  assert.equal(await page.locator('#filetabs [aria-selected="true"]').textContent(), 'op30.nc');
  assert.equal(await text(page, 'ncl23'), '    3 G01 X1.2.3 Y20 F\n');
  assert.equal(await page.locator('#ncfind').inputValue(), 'op30.nc:L3');
  assert.equal(await text(page, 'filesnote'), '偵測到 3 個檔案，各自含程式結束 —— 視為獨立工序，逐一分析後加總。');

  const ab = program('a\tb.nc', 'G1 X10. F600\nM30\n');
  const cd = program('c\nd.nc', 'G1 Y10. F600\nM30\n');
  assert.match(await runOf([ab, cd]), /\d/);
  const odd = await exported();
  assert.ok(odd.includes('a b.nc') && odd.includes('c d.nc'), 'the names as the engine writes them in the map');
  await page.screenshot({ path: process.env.TARN_SHOT ?? '/tmp/program-sets.png' });

  // HEIDENHAIN files loaded under Fanuc end nothing in its words; once the
  // controller is HEIDENHAIN the same files are described again, each
  // ending with END PGM.
  const pgm = (name) => program(`${name}.H`, `BEGIN PGM ${name} MM\nL X+10 F600\nEND PGM ${name} MM\n`);
  await page.locator('#file').setInputFiles([pgm('OP1'), pgm('OP2')]);
  await page.waitForFunction(() => document.getElementById('filesnote').textContent.includes('M02／M30'));
  assert.equal(await text(page, 'filesnote'),
    '偵測到 2 個檔案，沒有一個含程式結束（M02／M30）—— 視為各自獨立的工序程式（以 M99 收尾的那一種），逐一分析後加總。');
  await page.locator('#controller').selectOption('heidenhain');
  await page.waitForFunction(() => document.getElementById('filesnote').textContent.includes('各自含程式結束'));
  assert.equal(await text(page, 'filesnote'), '偵測到 2 個檔案，各自含程式結束 —— 視為獨立工序，逐一分析後加總。');
  await page.locator('#controller').selectOption('fanuc');
  await page.waitForFunction(() => document.getElementById('filesnote').textContent.includes('M02／M30'));
  assert.equal(await page.locator('#v-errors').isHidden(), true);
  await done(page);
});
