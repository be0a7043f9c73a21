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
import { existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { siteAndBrowser } from './lib/browser.mjs';
import { closeQuickstart, program } from './lib/estimate-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const realEngine = existsSync(join(site, 'engine-client.js')) && existsSync(join(site, 'tarn_wasm.wasm'));

const WIDTHS = [360, 390, 480, 600, 700, 768, 820, 840, 841, 860, 880, 900, 920, 960, 980, 1000, 1024, 1100, 1280,
  1366, 1440, 1600, 1920];
// The run states as the page writes them, by language.
const STATES = {
  '/': ['就緒', '載入中…', '計算中…', '模擬完成'],
  '/en/': ['Ready', 'Loading…', 'Estimating…', 'Simulation done'],
  '/ja/': ['準備完了', '読み込み中…', '計算中…', 'シミュレーション完了'],
};
const LONG_NAME = 'a-rather-long-program-name-for-the-second-spindle-roughing-pass.nc';

const env = siteAndBrowser(site, !realEngine);

// Runs in the page: each cell of the bar with its whole text, the text that
// shows (the characters inside the cell's box, and "…" when some are cut
// off), its width and whether a cut shows an ellipsis.
function cells() {
  const bar = document.querySelector('.app-statusbar');
  const out = [];
  for (const cell of bar.children) {
    if (cell.getAttribute('aria-hidden') === 'true') continue;
    const box = cell.getBoundingClientRect();
    const whole = cell.textContent.replace(/\s+/g, ' ').trim();
    const walk = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    let shown = '';
    let cut = false;
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      for (let i = 0; i < node.length; ++i) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const r = range.getBoundingClientRect();
        if (r.width === 0) {
          shown += node.data[i];
          continue;
        }
        if (r.right <= box.right + 0.5 && r.left >= box.left - 0.5) shown += node.data[i];
        else cut = true;
      }
    }
    shown = shown.replace(/\s+/g, ' ').trim();
    out.push({
      key: cell.id || cell.className || whole,
      whole,
      shown: cut ? `${shown}…` : shown,
      cut,
      width: box.width,
      ellipsis: getComputedStyle(cell).textOverflow === 'ellipsis',
      inside: box.top >= bar.getBoundingClientRect().top - 0.5 && box.bottom <= bar.getBoundingClientRect().bottom + 0.5,
    });
  }
  return out;
}

// What is wrong with one measurement, as a list of sentences.
function problems(measured, width) {
  const out = [];
  const by = (key) => measured.find((c) => c.key === key || c.key.split(' ').includes(key));
  for (const key of ['sb-file', 'sb-controller', 'sb-machine', 'sb-status', 'sb-note', 'sb-version']) {
    if (!by(key)) out.push(`no cell ${key}`);
  }
  const status = by('sb-status');
  if (!status || status.cut || status.shown !== status.whole || status.width < 1) {
    out.push(`the run state shows ${JSON.stringify(status?.shown)} of ${JSON.stringify(status?.whole)}`);
  }
  for (const c of measured) {
    if (!c.inside) out.push(`${c.key} leaves the bar`);
    if (c.cut && !c.ellipsis) out.push(`${c.key} is cut without "…"`);
  }
  // One row from 841 px: what gives way, in order.
  if (width > 840) {
    const note = by('sb-note');
    const version = by('sb-version');
    const given = (c) => c !== undefined && (c.cut || c.width < 0.5);
    const gone = (c) => c !== undefined && c.width < 0.5;
    if (given(version) && !gone(note)) out.push('the version gives way before the privacy note is gone');
    for (const key of ['sb-file', 'sb-controller', 'sb-machine']) {
      if (given(by(key)) && !(gone(note) && gone(version))) out.push(`${key} gives way before the note and the version are gone`);
    }
  }
  return out;
}

test('the run state shows whole at every width in every language; the note and the version give way first', { skip: !realEngine && 'no engine in the site' }, async () => {
  const wrong = [];
  let checked = 0;
  for (const path of ['/', '/en/', '/ja/']) {
    const page = await env.browser.newPage();
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(env.server.origin + path);
    await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
    await closeQuickstart(page);
    // A real run first: the page's own texts in every cell.
    await page.locator('#file').setInputFiles([program(LONG_NAME, 'G90 G0 X0 Y0\nG1 X50 F600\nM30\n')]);
    await page.locator('#run:enabled').click();
    await page.locator('#v-engine').filter({ hasText: /\d/ }).waitFor();
    assert.equal(await page.locator('#sb-status').textContent(), STATES[path][3], path);
    await page.evaluate(() => document.fonts.ready);
    for (const state of STATES[path]) {
      await page.evaluate((s) => { document.getElementById('sb-status').textContent = s; }, state);
      for (const width of WIDTHS) {
        await page.setViewportSize({ width, height: 800 });
        const measured = await page.evaluate(cells);
        ++checked;
        const found = problems(measured, width);
        if (found.length) {
          wrong.push(`${path} ${width} px "${state}": ${found.join('; ')} | ${measured.map((c) => c.shown).join(' | ')}`);
        }
      }
    }
    await page.close();
  }
  assert.deepEqual(wrong, []);
  assert.equal(checked, 3 * 4 * WIDTHS.length);
});

// At the named widths, in English and Japanese, each cell's visible text as
// the page shows it after a run: the run state whole, and the cells that give
// way in order. The named widths hold the whole privacy note at none of them
// beside a long file name; at 1920 px nothing is cut.
test('at 841, 880, 960 and 1000 px in English and Japanese each cell shows what it should', { skip: !realEngine && 'no engine in the site' }, async () => {
  for (const path of ['/en/', '/ja/']) {
    const page = await env.browser.newPage();
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.goto(env.server.origin + path);
    await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
    await closeQuickstart(page);
    await page.locator('#file').setInputFiles([program(LONG_NAME, 'G90 G0 X0 Y0\nG1 X50 F600\nM30\n')]);
    await page.locator('#run:enabled').click();
    await page.locator('#v-engine').filter({ hasText: /\d/ }).waitFor();
    await page.evaluate(() => document.fonts.ready);
    for (const width of [841, 880, 960, 1000, 1920]) {
      await page.setViewportSize({ width, height: 800 });
      const measured = await page.evaluate(cells);
      const at = `${path} ${width} px: ${measured.map((c) => c.shown).join(' | ')}`;
      assert.deepEqual(problems(measured, width), [], at);
      const status = measured.find((c) => c.key.includes('sb-status'));
      assert.equal(status?.shown, STATES[path][3], at);
      if (width === 1920) for (const c of measured) assert.equal(c.shown, c.whole, at);
    }
    await page.close();
  }
});
