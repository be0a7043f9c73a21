// The estimate page's work area is never an empty box: in each language at
// 1280 and 1920 px, before any run, during one, after a run that failed,
// was cancelled or was dropped by a settings change (as the first run and
// after a result), and after another program was opened following a run, it
// shows the welcome panel, what the engine is doing, or the run's outcome
// with what to try; the status bar names a failed or cancelled run until the
// next one. Runs are held by the stand-in engine client; a failure of the real
// engine shows its own message in the page's language.
//
// usage: node --test tests/web/workarea-browser.test.mjs   (TARN_SITE_DIR=<staged site>)
// TARN_SCREENSHOTS=<dir> also writes a screenshot of every state there.

import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fakeAndRealSites } from './lib/browser.mjs';
import { closeQuickstart, estimatePages, program } from './lib/estimate-page.mjs';
import { eventually } from './lib/eventually.mjs';
import { keptTabs } from './lib/kept-tabs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const realEngine = existsSync(join(site, 'engine-client.js')) && existsSync(join(site, 'tarn_wasm.wasm'));
const withView = existsSync(join(site, 'vendor', 'three', 'three.module.min.js'));
const shots = process.env.TARN_SCREENSHOTS || '';

const env = fakeAndRealSites(site, join(here, 'fixtures', 'fake-engine-client.js'));
before(async () => { await env.ready; });

function control() {
  globalThis.__fakeEngine = { calls: [], pending: [], canCancel: true, ready: Promise.resolve(), refuse: {} };
  globalThis.__result = (total) => ({
    report: '', summary: { total, cut: total / 2, rapid: total / 4, nonMotion: total / 4, toolChanges: 1, ideal: total },
    limits: [], requirements: null, semantics: [], hasMachine: false, travel: [], html: '<p>r</p>', xlsx: null,
    diagnosis: { configHash: 'h', sourceLines: 3, blocks: 3, semantic: [], diagnostics: [] }, diagnosticLines: [],
    calibration: '', traj: globalThis.__traj([{ x: 0, line: 1 }, { x: 50, line: 2, dist: 50, feed: 600 }]), stride: 45,
  });
  globalThis.__answer = (total) => globalThis.__fakeEngine.pending.shift().resolve(globalThis.__result(total));
  globalThis.__answerNoPath = (total) => globalThis.__fakeEngine.pending.shift().resolve({ ...globalThis.__result(total), traj: new Uint8Array(0) });
  globalThis.__fail = (msg) => globalThis.__fakeEngine.pending.shift().reject(new Error(msg));
}
const { openPage, done } = estimatePages(env, control, {}, keptTabs(() => env.browser));

// The texts each state shows, by page.
const TEXTS = {
  '/': {
    welcome: '工時預估、分析報告與 3D 軌跡將在此呈現', computing: '計算中…', failed: '計算失敗', cancelled: '已取消。',
    dropped: '設定在計算途中改了，這次的結果沒有採用', tryAgain: '再按「計算工時」重算', cancelStatus: '已取消',
    done: '模擬完成', ready: '就緒', engineFailure: '這一行讓工時超出算得出來的範圍', noPath: '沒有路徑可畫。',
  },
  '/en/': {
    welcome: 'The cycle time, the analysis report and the 3-D toolpath appear here', computing: 'Estimating…',
    failed: 'Estimate failed', cancelled: 'Cancelled.', dropped: 'A setting changed while this was being computed',
    tryAgain: 'then press “Estimate” again', cancelStatus: 'Cancelled', done: 'Simulation done', ready: 'Ready',
    engineFailure: 'This line takes the time beyond what can be computed', noPath: 'so there is no path to draw.',
  },
  '/ja/': {
    welcome: 'サイクルタイム、解析レポート、3D 工具経路がここに表示されます', computing: '計算中…', failed: '計算失敗',
    cancelled: 'キャンセルしました。', dropped: '計算中に設定が変わったため', tryAgain: 'もう一度「サイクルタイム算出」を押してください',
    cancelStatus: 'キャンセルしました', done: 'シミュレーション完了', ready: '準備完了',
    engineFailure: 'この行で時間が計算できる範囲を超えました', noPath: '描く経路がありません。',
  },
};

// The work area as the user sees it: the visible one of the welcome panel,
// the run's note and the run's panes, with its visible text and size, and
// each visible pane of the run's panes with its text.
const workArea = (page) => page.evaluate(() => {
  const seen = (el) => el && el.checkVisibility() && el.getBoundingClientRect().height > 0;
  const shown = ['resultbay', 'worknote', 'workspace'].filter((id) => seen(document.getElementById(id)));
  const panes = ['viewport', 'inspect'].filter((id) => seen(document.getElementById(id)))
    .map((id) => ({ id, text: document.getElementById(id).innerText.trim() }));
  const box = shown.length === 1 ? document.getElementById(shown[0]) : null;
  const r = box?.getBoundingClientRect();
  return {
    shown, panes, text: box ? box.innerText.replace(/\s+/g, ' ').trim() : '',
    width: r?.width ?? 0, height: r?.height ?? 0, status: document.getElementById('sb-status').textContent,
  };
});

const pending = (page, n = 1) => page.waitForFunction((k) => globalThis.__fakeEngine.pending.length === k, n);
async function startRun(page) {
  await page.locator('#run:enabled').click();
  await pending(page);
}
async function answered(page) {
  await startRun(page);
  await page.evaluate(() => globalThis.__answer(75));
  await page.locator('#v-engine').filter({ hasText: /\d/ }).waitFor();
}

// The states in the order one page goes through them, each reached from the
// one before: how, what the work area's text holds, and what the status bar
// says. Each outcome comes once as the first run's (no result on screen) and
// the failure also after a result.
const STATES = [
  { name: 'before any run', go: async () => {}, has: ['welcome'], status: 'ready' },
  { name: 'during a run', go: startRun, has: ['computing'], status: 'computing', pane: 'viewport' },
  { name: 'a first run dropped by a class change', go: async (page) => {
    await page.locator('#machineclass').selectOption('large');
    await page.evaluate(() => globalThis.__answer(30));
    await page.locator('#run:enabled').waitFor();
  }, has: ['dropped'], status: 'ready' },
  { name: 'a failed first run', go: async (page) => {
    await startRun(page);
    await page.evaluate(() => globalThis.__fail('E-17'));
  }, has: ['failed', 'tryAgain'], message: 'E-17', status: 'failed' },
  { name: 'a cancelled first run', go: async (page) => {
    await startRun(page);
    await page.locator('#cancel').click();
    await page.locator('#run:enabled').waitFor();
  }, has: ['cancelled'], status: 'cancelStatus' },
  { name: 'a run failed after a result', go: async (page) => {
    await answered(page);
    await startRun(page);
    await page.evaluate(() => globalThis.__fail('E-18'));
  }, has: ['failed', 'tryAgain'], message: 'E-18', status: 'failed' },
  { name: 'a result without a path', go: async (page) => {
    await startRun(page);
    await page.evaluate(() => globalThis.__answerNoPath(12));
    await page.locator('#v-engine').filter({ hasText: /\d/ }).waitFor();
    await page.locator('#viewport > .view-failed').waitFor();
  }, has: ['noPath'], status: 'done', pane: 'viewport', needsView: true },
  { name: 'another program opened after a run', go: async (page) => {
    await answered(page);
    await page.locator('#file').setInputFiles([program('second.nc', 'G0 X1\nM30\n')]);
    await page.locator('#hint', { hasText: 'second.nc' }).waitFor();
  }, has: ['welcome'], status: 'ready' },
];

// The page at each width in turn; the checks are of the layout, so one page
// goes through the states and is looked at in each of them at every width.
const WIDTHS = [1280, 1920];
async function atEachWidth(page, look) {
  for (const width of WIDTHS) {
    await page.setViewportSize({ width, height: 900 });
    // Two frames: what resize observers change in the first is laid out in the second.
    await page.evaluate(() => new Promise((ok) => { requestAnimationFrame(() => requestAnimationFrame(ok)); }));
    await look(width);
  }
}

test('the work area shows the welcome panel, the run or its outcome in every state, language and width; the status names a failed or cancelled run', async () => {
  const wrong = [];
  for (const path of Object.keys(TEXTS)) {
    const texts = TEXTS[path];
    const page = await openPage(path, { webgl: true, size: { width: WIDTHS[0], height: 900 } });
    await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
    await closeQuickstart(page);
    await page.locator('#file').setInputFiles([program('first.nc', 'G1 X50 F600\nM30\n')]);
    await page.locator('#run:enabled').waitFor();
    for (const state of STATES.filter((x) => withView || !x.needsView)) {
      await state.go(page);
      await atEachWidth(page, async (width) => {
        // at once: atEachWidth waited the two frames the resize observers take.
      const seen = await workArea(page);
        const where = `${path} ${width} px, ${state.name}`;
        if (seen.shown.length !== 1) wrong.push(`${where}: ${seen.shown.length} parts shown (${seen.shown.join(', ')})`);
        for (const key of state.has) if (!seen.text.includes(texts[key])) wrong.push(`${where}: no "${texts[key]}" in "${seen.text}"`);
        if (state.message && !seen.text.includes(state.message)) wrong.push(`${where}: the message is not shown: "${seen.text}"`);
        // Wide and tall enough to be the work area, not a line in a corner.
        if (seen.width < width / 2 || seen.height < 200) wrong.push(`${where}: ${seen.width}×${seen.height}`);
        if (state.pane && !seen.panes.some((p) => p.id === state.pane && p.text !== '')) wrong.push(`${where}: ${JSON.stringify(seen.panes)}`);
        // The run's panes never stand empty: each one shown holds text or the view.
        for (const p of seen.panes) if (p.text === '' && p.id !== 'viewport') wrong.push(`${where}: empty ${p.id}`);
        const status = state.status === 'computing' ? texts.computing : texts[state.status];
        if (seen.status !== status) wrong.push(`${where}: status "${seen.status}", not "${status}"`);
        // at once: the picture of what was just checked.
        if (shots) await page.screenshot({ path: join(shots, `workarea${path.replaceAll('/', '-')}${width}-${state.name.replaceAll(' ', '-')}.png`) });
      });
      await page.setViewportSize({ width: WIDTHS[0], height: 900 });
    }
    await done(page);
  }
  assert.deepEqual(wrong, []);
});

test('the failure note and status last until the next run, which replaces them', async () => {
  const page = await openPage('/en/', { size: { width: 1280, height: 900 } });
  await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('first.nc', 'G1 X50 F600\nM30\n')]);
  await startRun(page);
  await page.evaluate(() => globalThis.__fail('E-19'));
  await page.locator('#worknote', { hasText: 'E-19' }).waitFor();
  // A class change is no new outcome: the failure stays in sight, read once
  // the change is seen (the status bar names the new class).
  const machine = await page.locator('#sb-machine').textContent();
  await page.locator('#machineclass').selectOption('large');
  await eventually(() => page.locator('#sb-machine').textContent(), (shown) => shown !== machine);
  await eventually(() => page.locator('#sb-status').textContent(), 'Estimate failed');
  await eventually(() => page.locator('#worknote').isVisible(), true);
  await startRun(page);
  assert.equal(await page.locator('#worknote').isVisible(), false);
  assert.equal(await page.locator('#sb-status').textContent(), 'Estimating…');
  await page.evaluate(() => globalThis.__answer(61));
  await page.locator('#v-engine', { hasText: '1 min 01 s' }).waitFor();
  assert.equal(await page.locator('#sb-status').textContent(), 'Simulation done');
  assert.equal(await page.locator('#worknote').isVisible(), false);
  await done(page);
});

test('a language switch while a failure is shown, and Back to the template during a run, leave no empty work area', async () => {
  const page = await openPage('/', { size: { width: 1920, height: 900 } });
  await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
  await closeQuickstart(page);
  await page.locator('#machinefile').setInputFiles([{ name: 'm.toml', mimeType: 'application/toml', buffer: Buffer.from('[[axes]]\nname = "X"\n') }]);
  await page.locator('#machineloaded:not([hidden])').waitFor();
  await page.locator('#file').setInputFiles([program('first.nc', 'G1 X50 F600\nM30\n')]);
  // Back to the template while the first run is on its way: its answer is dropped, and says so.
  await startRun(page);
  await page.locator('#clearmachine').click();
  await page.evaluate(() => globalThis.__answer(30));
  await page.locator('#run:enabled').waitFor();
  let seen = await workArea(page);
  assert.deepEqual(seen.shown, ['worknote'], JSON.stringify(seen));
  assert.ok(seen.text.includes(TEXTS['/'].dropped), seen.text);
  await startRun(page);
  await page.evaluate(() => globalThis.__fail('E-20'));
  await page.locator('#worknote', { hasText: 'E-20' }).waitFor();
  await page.locator('.langswitch a[hreflang="en"]').click();
  await page.waitForURL(/\/en\//);
  await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
  seen = await workArea(page);
  assert.deepEqual(seen.shown, ['resultbay'], JSON.stringify(seen));
  assert.ok(seen.text.includes(TEXTS['/en/'].welcome), seen.text);
  assert.equal(seen.status, TEXTS['/en/'].ready);
  await done(page);
});

test('a run the real engine fails shows its finding in the page\'s language, with what to try, at 1280 and 1920 px', { skip: !realEngine && 'no engine in the site' }, async () => {
  for (const path of Object.keys(TEXTS)) {
    const page = await openPage(path, { server: env.real, size: { width: WIDTHS[0], height: 900 } });
    await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
    await closeQuickstart(page);
    await page.locator('#file').setInputFiles([program('dwell.nc', 'G4 X99999999999999999999.\nG0 X10.\nM30\n')]);
    await page.locator('#run:enabled').click();
    await page.locator('#worknote', { hasText: TEXTS[path].engineFailure }).waitFor();
    await atEachWidth(page, async (width) => {
      // at once: atEachWidth waited the two frames the resize observers take.
      const seen = await workArea(page);
      assert.deepEqual(seen.shown, ['worknote'], `${path} ${width}`);
      for (const key of ['failed', 'tryAgain']) assert.ok(seen.text.includes(TEXTS[path][key]), `${path} ${width}: ${seen.text}`);
      assert.equal(seen.status, TEXTS[path].failed);
      // The engine's finding as a whole sentence of the page's language.
      // at once: atEachWidth waited the two frames the resize observers take.
      const message = await page.locator('#worknote-msg').textContent();
      assert.match(message, path === '/en/' ? /^[A-Z].*\.$/ : /。$/, message);
      // at once: the picture of what was just checked.
      if (shots) await page.screenshot({ path: join(shots, `workarea-real${path.replaceAll('/', '-')}${width}.png`) });
    });
    await done(page);
  }
});
