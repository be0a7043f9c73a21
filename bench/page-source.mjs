#!/usr/bin/env node
// The estimate page's NC source column and diagnostics fold in headless
// chromium, on a generated 300,000-line program in three files (the stand-in
// engine client answers at once, so only the page's own work is measured):
//  1. rows kept in the page at the top, the middle and the end of the list;
//  2. re-laying the list after one scroll step of OVERSCAN rows;
//  3. a find over all lines;
//  4. highlighting during playback (a segment's two lines, followed gently):
//     the time per step and the rows it touches;
//  5. drawing the diagnostics of the engine's capped list (50 rows, each
//     repeated with five further lines).
// Targets: at most one screen + 80 rows; a scroll step within 4 ms; a find
// within 100 ms; playback touches only the hit rows; diagnostics within 20 ms.
//
// usage: node bench/page-source.mjs [staged site] [node_modules dir]
//   defaults: build/host/site, build/host/tests/web/browser/node_modules

import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const site = resolve(process.argv[2] ?? 'build/host/site');
const modules = resolve(process.argv[3] ?? 'build/host/tests/web/browser/node_modules');
const require = createRequire(pathToFileURL(`${modules}/`).href);
const { chromium } = require('playwright-core');
const { startServer } = await import(pathToFileURL(resolve('tests/web/lib/server.mjs')).href);

// A desktop file record as the back end's inspect gives it, with its text.
function file(name, from, count) {
  const out = [];
  for (let i = 0; i < count; ++i) {
    const n = from + i;
    out.push(n % 50 === 0 ? `N${n} G02 X${(n % 97) / 3} Y1. R5. (ARC ${n})` : `N${n} G01 X${(n % 89) * 0.5} Y${(n % 61) * 0.25} F1200`);
  }
  const text = out.join('\n') + '\n';
  return { path: `/bench/${name}`, name, bytes: Buffer.byteLength(text), lines: count, hasProgramEnd: false, text };
}

// The stand-in engine and a stand-in desktop bridge (a browser batch is
// limited to 5,120,000 bytes; the desktop road is not).
function control(records) {
  globalThis.__fakeEngine = { calls: [], pending: [], canCancel: true, fail: null, ready: Promise.resolve(), release() {} };
  globalThis.__TARN_SHELL__ = {
    callback: () => 1,
    async invoke(cmd) {
      if (cmd === 'shell:open_dialog') return records.map((r) => r.path);
      if (cmd === 'inspect') return records;
      return null;
    },
  };
}

const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const max = (a) => Math.max(...a);
const p95 = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length * 0.95)];

const server = await startServer(site, {
  extra: { '/engine-client.js': { file: resolve('tests/web/fixtures/fake-engine-client.js'), as: '/engine-client.js' } },
});
const browser = await chromium.launch({ executablePath: process.env.TARN_CHROMIUM || '/usr/bin/chromium', args: ['--headless', '--no-sandbox'] });
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(control, [file('a.nc', 1, 100000), file('b.nc', 100001, 100000), file('c.nc', 200001, 100000)]);
  await page.goto(server.origin + '/');
  await page.locator('#drop').click();
  await page.locator('#run:enabled').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => globalThis.__fakeEngine.pending.shift().resolve({
    rows: [], total: 60,
    report: '', summary: { total: 60, cut: 30, rapid: 15, nonMotion: 15, toolChanges: 1, ideal: 60 }, limits: [], requirements: null,
    semantics: [], hasMachine: false, travel: [], html: '', xlsx: null,
    diagnosis: { configHash: 'h', sourceLines: 300000, blocks: 300000, semantic: [], diagnostics: [] },
    diagnosticLines: [], calibration: '', traj: new Uint8Array(0), stride: 45,
  }));
  await page.locator('#runstatus', { hasText: /./ }).waitFor();
  await page.locator('#filetabs [role="tab"]').first().click();

  const figures = await page.evaluate(async () => {
    const sp = await import('./source-panel.js');
    const dg = await import('./diagnostics.js');
    const list = document.getElementById('ncsrc');
    const h = parseFloat(getComputedStyle(list).lineHeight) || 17.4;
    const screen = Math.ceil(list.clientHeight / h);
    const rows = () => list.querySelectorAll('.ncline').length;
    const kept = {};
    for (const [where, top] of [['top', 0], ['middle', list.scrollHeight / 2], ['end', list.scrollHeight]]) {
      list.scrollTop = top;
      sp.renderWindow();
      kept[where] = rows();
    }
    // Scroll steps of 40 rows from the top: each one crosses the overscan.
    const steps = [];
    list.scrollTop = 0;
    sp.renderWindow(true);
    for (let k = 0; k < 200; ++k) {
      list.scrollTop += 40 * h;
      const t0 = performance.now();
      sp.renderWindow();
      steps.push(performance.now() - t0);
    }
    // Find: a code on every 50th line, and one on every line.
    const finds = {};
    for (const q of ['G02', 'G01', 'X1']) {
      const input = document.getElementById('ncfind');
      input.value = q;
      const t0 = performance.now();
      const hits = sp.runFind('hard');
      finds[q] = { ms: performance.now() - t0, hits: hits.length };
    }
    document.getElementById('ncfind').value = '';
    sp.runFind('none');
    // Playback: a segment's two lines at a time, followed gently; rows whose
    // class changed are counted by a mutation observer.
    const touched = new Set();
    const obs = new MutationObserver((m) => { for (const r of m) if (r.attributeName === 'class') touched.add(r.target.id); });
    const play = [];
    let perStep = 0;
    let relays = 0;
    const start = 150000;
    sp.scrollToLine(start, 'top');
    for (let k = 0; k < 400; ++k) {
      const a = start + 2 * k;
      const before = list.querySelector('.ncline')?.id;
      obs.observe(list, { attributes: true, subtree: true, attributeFilter: ['class'] });
      const t0 = performance.now();
      sp.markSource([a, a + 1], 'gentle');
      play.push(performance.now() - t0);
      obs.takeRecords().forEach((r) => touched.add(r.target.id));
      obs.disconnect();
      if (list.querySelector('.ncline')?.id !== before) ++relays;
      else perStep = Math.max(perStep, touched.size);
      touched.clear();
    }
    // Diagnostics: the engine's list of 50 rows.
    const rowsD = Array.from({ length: 50 }, (_, i) => ({
      severity: i % 3 === 0 ? 'error' : 'warning', code: `interp.x.n${i}`, line: 1000 + i * 3000, count: 120,
      also: [1001 + i, 1002 + i, 1003 + i, 1004 + i, 1005 + i, 1006 + i], message: `finding ${i} on a long line of text`,
    }));
    const diag = [];
    for (let k = 0; k < 20; ++k) {
      const t0 = performance.now();
      dg.renderDiagnostics(rowsD, { error: 17 * 120, warning: 33 * 120, ignored: 0, info: 0 });
      diag.push(performance.now() - t0);
    }
    return { screen, kept, steps, finds, play, perStep, relays, diag };
  });

  const f = figures;
  console.log(`rows per screen ${f.screen}; rows kept: top ${f.kept.top}, middle ${f.kept.middle}, end ${f.kept.end} (target <= ${f.screen + 80})`);
  console.log(`scroll step of 40 rows: median ${median(f.steps).toFixed(2)} ms, 95th percentile ${p95(f.steps).toFixed(2)} ms, max ${max(f.steps).toFixed(2)} ms (target <= 4 ms)`);
  for (const [q, r] of Object.entries(f.finds)) console.log(`find "${q}" over 300,000 lines: ${r.ms.toFixed(1)} ms, ${r.hits} hits (target <= 100 ms)`);
  console.log(`playback highlight: median ${median(f.play).toFixed(3)} ms, 95th percentile ${p95(f.play).toFixed(2)} ms, max ${max(f.play).toFixed(2)} ms; at most ${f.perStep} rows touched per step without a re-lay (hits 2 + 2 cleared); ${f.relays} re-lays in 400 steps`);
  console.log(`renderDiagnostics of 50 rows: median ${median(f.diag).toFixed(2)} ms, max ${max(f.diag).toFixed(2)} ms (target <= 20 ms)`);
} finally {
  await browser.close();
  await server.close();
}
