// The wrong-controller hint on the estimate page with the real engine: a
// sample read with another controller shows it, with or without errors, and
// offers the sample's own controller first; the sample read with its own
// controller shows none. Every sample under every controller is checked on
// the engine module in samples-engine.test.mjs; this is the page's share.
//
// usage: node --test tests/web/hint-browser.test.mjs   (TARN_SITE_DIR=<staged site>)

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { siteAndBrowser } from './lib/browser.mjs';
import { closeQuickstart } from './lib/estimate-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const realEngine = existsSync(join(site, 'engine-client.js')) && existsSync(join(site, 'tarn_wasm.wasm'));
const samples = join(site, 'samples');
const env = siteAndBrowser(site, !realEngine);

// Loads a sample file under `controller` and runs it; answers the hint line
// and the names on its buttons. The run button and the result of the file
// before stay on the page until the new file is read and its run answers:
// the file's name in the hint and the run's status line are waited for.
async function hintOf(page, controller, file) {
  await page.selectOption('#controller', controller);
  const buffer = readFileSync(join(samples, file));
  const name = file.split('/').at(-1);
  await page.locator('#file').setInputFiles([{ name, mimeType: 'text/plain', buffer }]);
  await page.locator('#hint', { hasText: `${name} · ` }).waitFor();
  await page.evaluate(() => { document.getElementById('runstatus').textContent = ''; });
  await page.locator('#run:enabled').click();
  await page.locator('#runstatus:not(:empty)').waitFor({ timeout: 60000 });
  await page.locator('#v-engine').filter({ hasText: /\d/ }).waitFor();
  await page.waitForFunction(() => document.getElementById('sb-status').textContent !== '計算中…');
  return page.evaluate(() => {
    const line = document.getElementById('v-errors');
    return { shown: !line.hidden, text: line.textContent, offers: [...line.querySelectorAll('button')].map((b) => b.textContent) };
  });
}

test('another controller\'s sample shows the hint with its own controller first; its own controller none', { skip: !realEngine && 'no engine in the site' }, async () => {
  const page = await env.browser.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(env.server.origin + '/');
  await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
  await closeQuickstart(page);
  const HINT = '看起來不是所選控制器的程式';
  // A HEIDENHAIN sample as Fanuc: thousands of errors, HEIDENHAIN first.
  let h = await hintOf(page, 'fanuc', 'heidenhain/03-arc-interpolated-holes.h');
  assert.ok(h.shown && h.text.includes(HINT) && /處沒有被正確處理/.test(h.text), JSON.stringify(h));
  assert.match(h.offers[0], /^改用 HEIDENHAIN/, JSON.stringify(h));
  // A Siemens sample as HEIDENHAIN reads without an error: the hint alone, Siemens first.
  h = await hintOf(page, 'heidenhain', 'siemens/01-cover-plate.mpf');
  assert.ok(h.shown && h.text.includes(HINT), JSON.stringify(h));
  assert.doesNotMatch(h.text, /處沒有被正確處理/, JSON.stringify(h));
  assert.match(h.offers[0], /^改用 Siemens/, JSON.stringify(h));
  // A Fanuc sample as Siemens: Fanuc first.
  h = await hintOf(page, 'siemens', '01-cover-plate.nc');
  assert.match(h.offers[0] ?? '', /^改用 Fanuc/, JSON.stringify(h));
  // Each with its own controller: no hint.
  for (const [controller, file] of [['heidenhain', 'heidenhain/03-arc-interpolated-holes.h'],
    ['siemens', 'siemens/01-cover-plate.mpf'], ['fanuc', '01-cover-plate.nc']]) {
    h = await hintOf(page, controller, file);
    assert.ok(!h.text.includes(HINT), `${file} as ${controller}: ${JSON.stringify(h)}`);
  }
  await page.close();
});
