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
} finally {
  await browser.close();
  await server.close();
}
