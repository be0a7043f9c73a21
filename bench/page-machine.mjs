#!/usr/bin/env node
// The machine editor in headless chromium on the 5-axis table-table template:
//  1. one field edit (the input event's whole handling: write, engine check,
//     preview and status), the median and the worst of a run of edits;
//  2. the engine's applyProbe and calibrate calls with the current text;
//  3. "套用讀數" on a 10 MB paste (a wrong file): the click's whole handling
//     until the status line answers, and a P1 print's for comparison.
// Targets: an edit at most 30 ms; applyProbe and calibrate at most 50 ms
// each; the 10 MB paste at most 1 s.
//
// usage: node bench/page-machine.mjs [staged site] [node_modules dir]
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

const P1_OUTPUT = 'TARN_P1_V1\nAXES  5\nMODAL   0  17  90  21  54\nSETTING      1      0\nPRM_YES\n' +
  'P_1772     32.000\nP_1732     300.000\nP_5114      1.500\nP_5115      0.800\nA_1660  1  1    1500.000\n' +
  'A_1671  1  1    3000.000\n';

const server = await startServer(site);
const browser = await chromium.launch({ executablePath: process.env.TARN_CHROMIUM || '/usr/bin/chromium', args: ['--headless', '--no-sandbox'] });
try {
  const page = await browser.newPage();
  await page.goto(`${server.origin}/machine.html`);
  await page.locator('#f-name').waitFor();
  const id = await page.evaluate(() => [...document.querySelectorAll('#template option')].map((o) => o.value)
    .find((v) => v === '5axis-table-table'));
  if (!id) throw new Error('no 5axis-table-table template');
  await page.locator('#template').selectOption(id);
  const edits = await page.evaluate(() => {
    const input = document.getElementById('f-non_cutting-tool_change');
    const times = [];
    for (let i = 0; i < 60; i++) {
      input.value = String(5 + (i % 7) / 10);
      const t0 = performance.now();
      input.dispatchEvent(new Event('input'));
      times.push(performance.now() - t0);
    }
    return times.sort((a, b) => a - b);
  });
  const median = edits[edits.length >> 1];
  console.log(`edit on ${id} (write + checkMachine + preview + status): median ${median.toFixed(2)} ms, worst ${edits[edits.length - 1].toFixed(2)} ms over ${edits.length} edits (target 30 ms)`);
  const calls = await page.evaluate(async (probe) => {
    const { loadEngine } = await import('/tarn.js');
    const engine = await loadEngine('');
    const text = document.getElementById('preview').textContent;
    const time = (fn) => {
      const runs = [];
      for (let i = 0; i < 20; i++) {
        const t0 = performance.now();
        fn();
        runs.push(performance.now() - t0);
      }
      runs.sort((a, b) => a - b);
      return [runs[runs.length >> 1], runs[runs.length - 1]];
    };
    return {
      probe: time(() => engine.applyProbe(probe, text)),
      calibrate: time(() => engine.calibrate([['p2a', 5.1], ['p2b', 151.1], ['p3a', 10], ['p3b', 25], ['p9a', 40], ['p9b', 46]], text)),
    };
  }, P1_OUTPUT);
  for (const [name, [med, worst]] of Object.entries(calls))
    console.log(`${name}: median ${med.toFixed(2)} ms, worst ${worst.toFixed(2)} ms over 20 calls (target 50 ms)`);
  const pastes = await page.evaluate((probe) => {
    document.querySelector('#probe-box').open = true;
    const area = document.getElementById('probe-input');
    const apply = document.getElementById('probe-apply');
    const time = (value) => {
      area.value = value;
      area.dispatchEvent(new Event('input'));
      const t0 = performance.now();
      apply.click();
      return [performance.now() - t0, document.getElementById('probe-status').textContent.slice(0, 40)];
    };
    const line = 'A_1660  1  1    1500.000\n';
    return { big: time(line.repeat(Math.ceil(10e6 / line.length))), p1: time(probe) };
  }, P1_OUTPUT);
  console.log(`apply a 10 MB paste: ${pastes.big[0].toFixed(2)} ms ("${pastes.big[1]}…") (target 1000 ms)`);
  console.log(`apply a P1 print: ${pastes.p1[0].toFixed(2)} ms ("${pastes.p1[1]}…")`);
} finally {
  await browser.close();
  await server.close();
}
