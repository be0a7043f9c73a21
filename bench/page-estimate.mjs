#!/usr/bin/env node
// The estimate page in headless chromium on the worker route:
//  1. how soon the page takes a file after navigation, before the engine is ready;
//  2. a generated 5,000,000-byte Fanuc program dropped and estimated: the
//     page's own work around the engine (read, decode, line space, file map
//     before the estimate is posted to the worker; drawing the result after
//     its answer arrives) and the longest main-thread task during the whole
//     estimate (long-task observer).
// Targets: interactive within 300 ms; page work at most 1 s; no task over 200 ms.
//
// usage: node bench/page-estimate.mjs [staged site] [node_modules dir]
//   defaults: build/host/site, build/host/tests/web/browser/node_modules
//   (the site must hold tarn_wasm.wasm: a host build with TARN_WASM_BUILD_DIR)

import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const site = resolve(process.argv[2] ?? 'build/host/site');
const modules = resolve(process.argv[3] ?? 'build/host/tests/web/browser/node_modules');
const require = createRequire(pathToFileURL(`${modules}/`).href);
const { chromium } = require('playwright-core');
const { startServer } = await import(pathToFileURL(resolve('tests/web/lib/server.mjs')).href);

// Straight and arc moves with feeds, about 5,000,000 bytes.
function program(size) {
  const parts = ['%\nO1000\nG90 G21 G17 G54\nT1 M6\nS8000 M3\nG0 X0 Y0 Z5.\nG1 Z-1. F800\n'];
  let n = parts[0].length;
  for (let i = 1; n < size - 10; ++i) {
    const a = (i % 720) * (Math.PI / 360);
    const line = i % 10 === 0
      ? `N${i} G2 X${(40 * Math.cos(a)).toFixed(3)} Y${(40 * Math.sin(a)).toFixed(3)} R40. F1200\n`
      : `N${i} G1 X${(40 * Math.cos(a)).toFixed(3)} Y${(40 * Math.sin(a)).toFixed(3)}\n`;
    parts.push(line);
    n += line.length;
  }
  parts.push('M30\n');
  return Buffer.from(parts.join(''));
}

// Marks the page's moments: the first sample card (the module body has
// wired the page), estimate messages to and answers from the worker, long
// tasks and the outcome sentence.
function instrument() {
  const m = { tasks: [], posted: null, answered: null, id: null, picked: null };
  globalThis.__bench = m;
  document.addEventListener('change', (e) => { if (e.target?.id === 'file') m.picked = performance.now(); }, true);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) m.tasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  new MutationObserver(() => {
    if (m.wired === undefined && document.querySelector('.qs-sample-card')) {
      m.wired = performance.now();
      m.hintAtWired = document.getElementById('hint')?.textContent;
    }
    const status = document.getElementById('runstatus');
    if (status && status.textContent && m.outcome === undefined && m.answered !== null) m.outcome = performance.now();
  }).observe(document, { childList: true, subtree: true, characterData: true });
  const Original = globalThis.Worker;
  globalThis.Worker = class extends Original {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => { if (e.data?.id === m.id && m.answered === null) m.answered = performance.now(); });
    }
    postMessage(msg, ...rest) {
      if (msg?.cmd === 'estimate') {
        m.posted = performance.now();
        m.id = msg.id;
      }
      return super.postMessage(msg, ...rest);
    }
  };
}

const server = await startServer(site);
const browser = await chromium.launch({ executablePath: process.env.TARN_CHROMIUM || '/usr/bin/chromium', args: ['--headless', '--no-sandbox'] });
try {
  const page = await browser.newPage();
  await page.addInitScript(instrument);
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => globalThis.__bench.wired !== undefined);
  const wired = await page.evaluate(() => globalThis.__bench);
  console.log(`interactive after navigation: ${wired.wired.toFixed(0)} ms (hint then: "${wired.hintAtWired}")`);
  await page.locator('#hint', { hasText: '準備好了' }).waitFor({ timeout: 60000 });
  await page.locator('#qs-enter-btn').click();

  const bytes = program(5000000);
  await page.locator('#file').setInputFiles([{ name: 'big.nc', mimeType: 'text/plain', buffer: bytes }]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__bench.outcome !== undefined, null, { timeout: 600000 });
  const r = await page.evaluate(() => globalThis.__bench);
  const before = r.posted - r.picked;
  const afterAnswer = r.outcome - r.answered;
  const during = r.tasks.filter((x) => x.start >= r.picked);
  const longest = Math.max(0, ...during.map((x) => x.duration));
  console.log(`program: ${bytes.length} bytes; outcome: ${await page.locator('#runstatus').textContent()}`);
  console.log(`page work before the estimate (file chosen to estimate posted): ${before.toFixed(0)} ms`);
  console.log(`engine in the worker: ${(r.answered - r.posted).toFixed(0)} ms`);
  console.log(`page work after the answer (to the outcome sentence): ${afterAnswer.toFixed(0)} ms`);
  console.log(`longest main-thread task from the file chosen to the outcome: ${longest.toFixed(0)} ms (${during.length} tasks over 50 ms)`);
} finally {
  await browser.close();
  await server.close();
}
