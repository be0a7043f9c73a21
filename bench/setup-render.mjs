#!/usr/bin/env node
// The pre-setup panel drawn in headless Debian chromium on the estimate page
// for a program using 48 work offsets and 200 H numbers, with travel, limits,
// summary and disclosures of an estimate, on the five-axis table-table
// template; prints the time of renderSetup (including layout).
// Target: at most 50 ms.
//
// usage: node bench/setup-render.mjs [staged site] [node_modules dir]
//   defaults: build/host/site, node_modules (npm ci in the source tree)
//   (the site must hold tarn_wasm.wasm: a host build with TARN_WASM_BUILD_DIR)

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Engine } from '../web/engine/tarn.js';

const site = resolve(process.argv[2] ?? 'build/host/site');
const modules = resolve(process.argv[3] ?? 'node_modules');
const require = createRequire(pathToFileURL(`${modules}/`).href);
const { chromium } = require('playwright-core');
const { startServer } = await import(pathToFileURL(resolve('tests/web/lib/server.mjs')).href);

const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(resolve(site, 'tarn_wasm.wasm'))), {});
instance.exports._initialize?.();
const baseToml = new Engine(instance.exports).templateToml('5axis-table-table');

const server = await startServer(site);
const browser = await chromium.launch({ executablePath: process.env.TARN_CHROMIUM || '/usr/bin/chromium', args: ['--headless', '--no-sandbox'] });
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  await page.goto(`${server.origin}/`);
  await page.locator('#loadmachine:not([disabled])').waitFor({ timeout: 60000 });
  const r = await page.evaluate(async (base) => {
    const { renderSetup } = (await import('/setup-panel.js')).setupPanel();
    const reqs = {
      wcs: Array.from({ length: 48 }, (_, i) => 54 + i), h: Array.from({ length: 200 }, (_, i) => i + 1),
      tools: Array.from({ length: 200 }, (_, i) => i + 1), toolNames: [], toolOffsets: [], cycles: [73, 84, 83, 81],
      cutterComp: [1, 2], maxSpindleRpm: 12000, maxFeed: 5000, referenceReturns: 3, absentAxes: [], features: [],
      axes: [{ name: 'X', min: -200, max: 200 }, { name: 'Y', min: -150, max: 150 }, { name: 'Z', min: -100, max: 0 }],
    };
    const args = {
      reqs, baseToml: base,
      travel: ['X', 'Y', 'Z', 'A', 'C'].map((name) => ({ name, min: -300, max: 300, span: 600 })),
      limits: ['corner', 'accel', 'block_rate', 'axis_velocity', 'arc_clamp', 'programmed_feed'].map((key, i) => ({ key, seconds: 30 - 4 * i, count: 10 })),
      summary: { total: 200, cut: 120, rapid: 20, nonMotion: 60, toolChanges: 199, ideal: 100 },
      semantics: Array.from({ length: 12 }, (_, i) => ({ key: `k${i}`, kind: i % 3 ? 'assumed' : 'not-modelled', name: `n${i}`, note: 'x' })),
    };
    const times = [];
    for (let i = 0; i < 20; ++i) {
      const t0 = performance.now();
      renderSetup(args);
      document.body.getBoundingClientRect();
      void document.getElementById('setup').offsetHeight;
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    return { median: times[10], worst: times[19], fields: document.querySelectorAll('#setup input, #params input').length };
  }, baseToml);
  console.log(`renderSetup: ${r.fields} fields; median ${r.median.toFixed(1)} ms, worst ${r.worst.toFixed(1)} ms (target ≤ 50 ms: ${r.median <= 50 ? 'within target' : 'OVER TARGET'})`);
} finally {
  await browser.close();
  await server.close();
}
