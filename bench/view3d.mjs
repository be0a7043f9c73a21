#!/usr/bin/env node
// The 3-D toolpath view in headless Debian chromium with software GL:
//  (a) the trajectory of the dense-finishing sample (about 9,000 blocks) from
//      a real estimate of the WebAssembly engine, and
//  (b) a seeded generated toolpath of 1,000,000 segments:
// time to the first presented frame (from the bytes in hand), then frame
// intervals during time-true playback of (a) for 10 s with a highlight and a
// hidden range; picking, highlighting and the visible set on (b) and on (c), a
// generated toolpath of 200,000 segments.
// Targets: first frame at most 1 s for (a) and 3 s for (b); playback of (a)
// at least 30 frames/s (median interval at most 33.3 ms).
// (d) runs the estimate page 50 times after its first run: one live WebGL
// context at the end and heap growth after garbage collection, counted from
// the first run, under 2 MB. The growth after the first 5 of the 50 is
// printed too: the part left once the page's scripts are compiled and warm.
//
// usage: node bench/view3d.mjs [staged site] [node_modules dir]
//   defaults: build/host/site, node_modules (npm ci in the source tree)
//   (the site must hold tarn_wasm.wasm: a host build with TARN_WASM_BUILD_DIR)

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const site = resolve(process.argv[2] ?? 'build/host/site');
const modules = resolve(process.argv[3] ?? 'node_modules');
const require = createRequire(pathToFileURL(`${modules}/`).href);
const { chromium } = require('playwright-core');
const { startServer } = await import(pathToFileURL(resolve('tests/web/lib/server.mjs')).href);
const { countWebglContexts } = await import(pathToFileURL(resolve('tests/web/lib/webgl-count.mjs')).href);
const bench = resolve('bench/web');

const server = await startServer(site, {
  extra: {
    '/_bench/view': { file: `${bench}/view.html`, as: '/' },
    '/_bench/view.js': { file: `${bench}/view.js`, as: '/tarn.js' },
    '/_bench/view.css': { file: `${bench}/view.css`, as: '/style.css' },
  },
});
const browser = await chromium.launch({
  executablePath: process.env.TARN_CHROMIUM || '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
const verdict = (ok) => (ok ? 'within target' : 'OVER TARGET');
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 720 } });
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  await page.goto(`${server.origin}/_bench/view`);
  await page.waitForFunction(() => globalThis.bench);
  const program = readFileSync(resolve(site, 'samples/04-dense-finishing.nc'), 'utf8');

  const a = await page.evaluate((p) => globalThis.bench.sample(p), program);
  console.log(`(a) sample 04: ${a.blocks} lines, ${a.segments} segments, report total ${a.total.toFixed(1)} s`);
  console.log(`    viewer built in ${a.createMs.toFixed(0)} ms; first frame after ${a.firstFrameMs.toFixed(0)} ms ` +
    `(target 1000 ms: ${verdict(a.firstFrameMs <= 1000)}); draw calls ${a.drawCalls}`);
  const h = await page.evaluate(() => globalThis.bench.interaction(400, 4000));
  console.log(`    with ${h.highlighted.shown} segments highlighted and the lines from 4000 on hidden:`);
  const p = await page.evaluate(() => globalThis.bench.playback(10));
  const fps = 1000 / p.medianMs;
  console.log(`    playback at x${p.speed}, 10 s: ${p.frames} frames, ${p.drawn} drawn, median interval ${p.medianMs.toFixed(1)} ms ` +
    `(${fps.toFixed(1)} frames/s, target 30: ${verdict(fps >= 30)}), 95th percentile ${p.p95Ms.toFixed(1)} ms; ` +
    `cursor at ${p.playT.toFixed(1)} of ${p.total.toFixed(1)} s`);

  const b = await page.evaluate(() => globalThis.bench.generated(1000000, 20261212));
  console.log(`(b) generated: ${b.segments} segments; viewer built in ${b.createMs.toFixed(0)} ms; first frame after ` +
    `${b.firstFrameMs.toFixed(0)} ms (target 3000 ms: ${verdict(b.firstFrameMs <= 3000)}); draw calls ${b.drawCalls}`);
  const bi = await page.evaluate(() => globalThis.bench.interaction(14000));
  console.log(`    pick ${bi.pickMs.toFixed(1)} ms (target 50: ${verdict(bi.pickMs <= 50)}); highlight of ${bi.highlighted.total} segments ` +
    `${bi.highlightMs.toFixed(1)} ms (target 16: ${verdict(bi.highlightMs <= 16)}); visible set ${bi.visibleMs.toFixed(1)} ms ` +
    `(target 100: ${verdict(bi.visibleMs <= 100)})`);
  const c = await page.evaluate(() => globalThis.bench.generated(200000, 7));
  const ci = await page.evaluate(() => globalThis.bench.interaction(14000));
  console.log(`(c) generated: ${c.segments} segments; pick ${ci.pickMs.toFixed(1)} ms (target 10: ${verdict(ci.pickMs <= 10)})`);
  await page.close();

  // (d) the estimate page run 50 times on the dense-finishing sample: WebGL
  // contexts still alive and the page's heap after a garbage collection.
  const est = await browser.newPage({ viewport: { width: 1100, height: 800 } });
  est.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  let glWarnings = 0;
  est.on('console', (m) => { if (/too many active webgl contexts/i.test(m.text())) glWarnings += 1; });
  await est.addInitScript(countWebglContexts);
  await est.goto(`${server.origin}/`);
  await est.locator('#qs-enter-btn').click();
  await est.locator('#file').setInputFiles([{ name: '04-dense-finishing.nc', mimeType: 'text/plain', buffer: Buffer.from(program) }]);
  const cdp = await est.context().newCDPSession(est);
  const heapAfterGc = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const settled = (n) => est.waitForFunction((k) => globalThis.__webgl.made() === k && !document.getElementById('run').disabled
    && document.querySelector('#viewport canvas'), n, { timeout: 180000, polling: 250 });
  // The batch runs by itself when it arrived before the engine was ready; else it is started here.
  await est.waitForFunction(() => !document.getElementById('run').disabled, null, { timeout: 180000, polling: 250 });
  if (await est.evaluate(() => globalThis.__webgl.made() === 0)) await est.locator('#run').click();
  await settled(1);
  const WARM = 5;
  const RUNS = 50;
  const runTo = async (k) => {
    await est.locator('#run').click();
    await settled(1 + k);
  };
  const heap0 = await heapAfterGc();
  for (let k = 1; k <= WARM; ++k) await runTo(k);
  const heapWarm = await heapAfterGc();
  for (let k = WARM + 1; k <= RUNS; ++k) await runTo(k);
  const heap1 = await heapAfterGc();
  const live = await est.evaluate(() => globalThis.__webgl.live());
  const mb = (bytes) => (bytes / 1048576).toFixed(2);
  const growth = (heap1 - heap0) / 1048576;
  console.log(`(d) estimate page, ${RUNS} runs after the first: ${live} live WebGL context(s) (target 1: ${verdict(live === 1)}), `
    + `${glWarnings} context warnings; heap after GC ${mb(heap0)} -> ${mb(heap1)} MB `
    + `(growth ${growth.toFixed(2)} MB, target under 2 MB: ${verdict(growth < 2)}); `
    + `of it after the first ${WARM}: ${mb(heap1 - heapWarm)} MB, ${((heap1 - heapWarm) / (RUNS - WARM) / 1024).toFixed(1)} KB a run`);
} finally {
  await browser.close();
  await server.close();
}
