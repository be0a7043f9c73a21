// The estimate page in chromium under the site's policy, all in one browser.
// Most checks run against a stand-in engine client served in place of
// engine-client.js, so that the test decides when the engine is ready and
// when each estimate answers; the sample, route and no-upload checks run on
// the real client and WebAssembly engine when the staged site has them.
//
// usage: node --test tests/web/page-browser.test.mjs   (TARN_SITE_DIR=<staged site>)

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accessibilityProblems, openBrowser } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const realEngine = existsSync(join(site, 'engine-client.js')) && existsSync(join(site, 'tarn_wasm.wasm'));

let fake;
let real;
let browser;
before(async () => {
  fake = await startServer(site, {
    extra: { '/engine-client.js': { file: join(here, 'fixtures', 'fake-engine-client.js'), as: '/engine-client.js' } },
  });
  real = await startServer(site);
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  await fake?.close();
  await real?.close();
});

// The stand-in's control object, before any script of the page runs.
function control({ ready = true, canCancel = true, fail = null, storage = true } = {}) {
  return ({ ready, canCancel, fail, storage }) => {
    let release;
    const gate = new Promise((ok) => { release = ok; });
    globalThis.__fakeEngine = { calls: [], pending: [], canCancel, fail, ready: gate, release };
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
  };
}

async function openPage(path, opts = {}, server = fake) {
  const page = await browser.newPage();
  if (server === fake) await page.addInitScript(control(), { ready: true, canCancel: true, fail: null, storage: true, ...opts });
  if (opts.noWorker) await page.addInitScript(() => { delete globalThis.Worker; });
  const response = await page.goto(server.origin + path);
  assert.equal(response.status(), 200, path);
  return page;
}

const done = async (page) => {
  await browser.collect(page);
  await page.close();
};
const calls = (page, name) => page.evaluate((n) => globalThis.__fakeEngine.calls.filter((c) => c.name === n).map((c) => c.arg), name);
const text = (page, id) => page.locator(`#${id}`).textContent();
const program = (name, body) => ({ name, mimeType: 'text/plain', buffer: Buffer.from(body) });

async function closeQuickstart(page) {
  await page.locator('#qs-enter-btn').click();
  await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });
}

test('a file dropped before the engine is ready runs by itself; a stale answer is dropped', async () => {
  const page = await openPage('/', { ready: false });
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('part.nc', 'G0 X1\nM30')]);
  assert.equal(await text(page, 'hint'), 'part.nc · 0 KB');
  assert.equal(await page.locator('#run').isDisabled(), true);
  assert.deepEqual(await calls(page, 'estimate'), []);
  await page.evaluate(() => globalThis.__fakeEngine.release());
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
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
  assert.equal(await press('F5', false), false, 'F5 keeps its meaning with nothing loaded');
  assert.equal(await press('Enter', true), false);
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
      w.resolve(globalThis.__result(60, { summary: { total: 30 }, rows: [['op10.nc', 30], ['op20.nc', 30]], total: 60 }));
    });
    await page.locator('#run:enabled').waitFor();
  }
  assert.deepEqual((await calls(page, 'estimateMulti'))[0],
    [{ name: 'op10.nc', startLine: 1, lines: 2 }, { name: 'op20.nc', startLine: 3, lines: 2 }]);
  assert.equal(await text(page, 'v-engine'), '1 分 00 秒');
  assert.equal(await page.locator('#v-breakdown').isHidden(), true);
  assert.match(await text(page, 'v-multinote'), /全 2 工程の合計/);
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
  assert.equal(await page.evaluate(() => document.body.classList.contains('sidebar-collapsed')), true);
  assert.equal(await page.locator('#tb-sidebar-toggle').getAttribute('title'), 'Expand sidebar (Ctrl+B)');
  await done(page);
});

test('an engine that cannot start: error row, samples disabled, a dropped file still accepted', async () => {
  const page = await openPage('/', { fail: 'no engine' });
  await page.locator('#engineerror').waitFor();
  assert.equal(await text(page, 'engineerrmsg'), '無法啟動計算：no engine');
  assert.equal(await page.locator('.qs-sample-card:disabled').count(), 7);
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  assert.equal(await text(page, 'hint'), 'a.nc · 0 KB');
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
  assert.equal(await tracks(), 3);
  await page.setViewportSize({ width: 1100, height: 800 });
  assert.equal(await tracks(), 1);
  await page.emulateMedia({ media: 'print' });
  const shown = await page.evaluate(() => ['run', 'drop', 'colgrip2'].map((id) => getComputedStyle(document.getElementById(id)).display));
  assert.deepEqual(shown, ['none', 'none', 'none']);
  await done(page);
});

test('accessibility and keyboard: three copies, empty, quick-start and result states', async () => {
  for (const path of ['/', '/en/', '/ja/']) {
    const page = await openPage(path);
    await page.locator('#quickstart-backdrop').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'qs-close-btn', path);
    assert.deepEqual(await accessibilityProblems(page), [], `${path} quick start`);
    // Tab stays inside the open dialog, both ways.
    for (let i = 0; i < 14; ++i) {
      await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
      assert.ok(await page.evaluate(() => document.getElementById('quickstart-modal').contains(document.activeElement)), path);
    }
    await page.keyboard.press('Escape');
    await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });
    assert.deepEqual(await accessibilityProblems(page), [], `${path} empty`);
    // Every input and select has a label; the toolbar comes first in Tab order.
    const unlabelled = await page.evaluate(() => [...document.querySelectorAll('input, select')]
      .filter((el) => !(el.labels?.length || el.getAttribute('aria-label') || el.getAttribute('aria-labelledby'))).map((el) => el.id));
    assert.deepEqual(unlabelled, [], path);
    await page.evaluate(() => document.activeElement?.blur());
    const order = [];
    for (let i = 0; i < 4; ++i) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement?.id || document.activeElement?.className));
    }
    assert.deepEqual(order, ['tb-sidebar-toggle', 'brand', 'tb-openfile', 'tb-quickstart'], path);

    await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
    await page.locator('#run').click();
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await page.evaluate(() => {
      const w = globalThis.__fakeEngine.pending.shift();
      w.resolve(globalThis.__result(99, { diagnosis: { configHash: '', sourceLines: 1, blocks: 1, semantic: [],
        diagnostics: [{ code: 'lex.bad', severity: 'error', count: 2 }] } }));
    });
    await page.locator('#v-errors button').first().waitFor();
    assert.equal(await page.locator('#v-errors button').count(), 2);
    assert.deepEqual(await accessibilityProblems(page), [], `${path} result`);
    await done(page);
  }
});

test('samples run on the real engine in each language, on the worker and the inline route, without upload', { skip: !realEngine }, async () => {
  const facts = {};
  for (const [path, noWorker] of [['/', false], ['/en/', true], ['/ja/', false]]) {
    const page = await openPage(path, { noWorker }, real);
    const requests = [];
    page.on('request', (r) => requests.push({ url: r.url(), method: r.method(), body: r.postDataBuffer() }));
    await page.locator('.qs-sample-card').nth(1).click();
    await page.locator('#runstatus:not(:empty)').waitFor({ timeout: 60000 });
    assert.match(await text(page, 'v-engine'), /\d/);
    facts[path] = [await text(page, 'v-engine'), await page.locator('#v-factlist dd').last().textContent()];

    await page.locator('#file').setInputFiles([program('drop.nc', 'G90 G54\nG1 X10 Y10 F500\nM30\n')]);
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

test('no page broke the policy or left the machine', () => {
  assert.deepEqual(browser.problems, []);
});
