// The estimate page's status bar over a table of window widths and the three
// languages, with each run state the page writes into it and a long program
// name: the run state is always shown whole; the privacy note gives way
// first, then the version, then the file, controller and machine; a cell
// that is cut ends in "…". Each cell's visible text is measured from where
// its characters land, not from whether the bar wraps.
//
// usage: node --test tests/web/statusbar-browser.test.mjs   (TARN_SITE_DIR=<staged site>)

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { existsSync, readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { siteAndBrowser, withoutWebGL } from './lib/browser.mjs';
import { closeQuickstart, program } from './lib/estimate-page.mjs';
import { keptTabs } from './lib/kept-tabs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const realEngine = existsSync(join(site, 'engine-client.js')) && existsSync(join(site, 'tarn_wasm.wasm'));

const WIDTHS = [360, 390, 480, 600, 700, 768, 820, 840, 841, 860, 880, 900, 920, 960, 980, 1000, 1024, 1100, 1280,
  1366, 1440, 1600, 1920];
// The run states as the page writes them, by language.
const STATES = {
  '/': ['就緒', '載入中…', '計算中…', '模擬完成', '計算失敗', '已取消'],
  '/en/': ['Ready', 'Loading…', 'Estimating…', 'Simulation done', 'Estimate failed', 'Cancelled'],
  '/ja/': ['準備完了', '読み込み中…', '計算中…', 'シミュレーション完了', '計算失敗', 'キャンセルしました'],
};
const LONG_NAME = 'a-rather-long-program-name-for-the-second-spindle-roughing-pass.nc';

const env = siteAndBrowser(site, !realEngine);
const tabs = keptTabs(() => env.browser);

// The cells of the bar and what is wrong with them, measured in the page.
const CELLS = readFileSync(join(here, 'lib', 'statusbar-cells.js'), 'utf8');
const measure = (page) => page.evaluate(`(() => {\n${CELLS}\n})()`);
// The bar measured with each of `states` written into its run state cell in
// turn, in one call into the page.
const measureEach = (page, states) => page.evaluate(`(${JSON.stringify(states)}).map((s) => {
  document.getElementById('sb-status').textContent = s;
  return (() => {\n${CELLS}\n})();
})`);
const shownText = (m) => Object.values(m.cells).map((c) => c.shown).join(' | ');

// The page in `path` after a run of a long-named program, its fonts loaded.
// The bar is measured alone: the page has no WebGL, so no 3-D view is drawn
// again at each of the widths.
async function afterARun(path, width) {
  const page = await tabs.open('', async () => {
    const tab = await env.browser.newPage();
    await withoutWebGL(tab);
    return tab;
  });
  await page.setViewportSize({ width, height: 800 });
  await page.goto(env.server.origin + path);
  await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program(LONG_NAME, 'G90 G0 X0 Y0\nG1 X50 F600\nM30\n')]);
  await page.locator('#run:enabled').click();
  await page.locator('#v-engine').filter({ hasText: /\d/ }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

// At the named widths, in English and Japanese, each cell's visible text as
// the page shows it after a run: the run state whole, and the cells that give
// way in order; at 1920 px nothing is cut. Read on the page of the check
// above, after its run and before it writes other states into the bar.
async function namedWidths(page, path) {
  for (const width of [841, 880, 960, 1000, 1920]) {
    await page.setViewportSize({ width, height: 800 });
    // at once: the bar gives way by its style alone; measuring lays it out.
    const m = await measure(page);
    const at = `${path} ${width} px: ${shownText(m)}`;
    assert.deepEqual(m.problems, [], at);
    assert.equal(m.cells['sb-status']?.shown, STATES[path][3], at);
    if (width === 1920) for (const c of Object.values(m.cells)) assert.equal(c.shown, c.whole, at);
  }
}

test('the run state shows whole at every width in every language; the note and the version give way first', { skip: !realEngine && 'no engine in the site' }, async (t) => {
  const wrong = [];
  let checked = 0;
  for (const path of ['/', '/en/', '/ja/']) {
    // A real run first: the page's own texts in every cell.
    const page = await afterARun(path, 1440);
    assert.equal(await page.locator('#sb-status').textContent(), STATES[path][3], path);
    if (path !== '/') await t.test(`at 841, 880, 960 and 1000 px in ${path === '/en/' ? 'English' : 'Japanese'} each cell shows what it should`, () => namedWidths(page, path));
    // Each width once (a resize lays out the whole page and draws its view
    // again), every state at it: the bar gives way by its style alone.
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 800 });
      // at once: the bar gives way by its style alone; measuring lays it out.
      const measured = await measureEach(page, STATES[path]);
      for (const [k, state] of STATES[path].entries()) {
        const m = measured[k];
        ++checked;
        if (m.problems.length) wrong.push(`${path} ${width} px "${state}": ${m.problems.join('; ')} | ${shownText(m)}`);
      }
    }
    await tabs.done(page);
  }
  assert.deepEqual(wrong, []);
  assert.equal(checked, 3 * STATES['/'].length * WIDTHS.length);
});
