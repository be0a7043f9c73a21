#!/usr/bin/env node
// Estimates each of the twenty sample programs through the WebAssembly engine
// module on one core, as the estimate page does when a sample is clicked, and
// prints the engine time per sample and in all (targets: at most 1 s each,
// 5 s for all twenty). Then times translateNcComments on the dense finishing
// sample in English and Japanese (target: at most 20 ms).
//
// usage: node bench/samples.mjs <tarn_wasm.wasm> [repeats]

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { Engine } from '../web/engine/tarn.js';
import { translateNcComments } from '../web/estimate/nc-comments.js';

const [modulePath, repeatArg] = process.argv.slice(2);
if (!modulePath) {
  console.error('usage: node bench/samples.mjs <tarn_wasm.wasm> [repeats]');
  process.exit(2);
}
const repeats = Math.max(1, Number(repeatArg ?? 3));
const web = join(dirname(fileURLToPath(import.meta.url)), '..', 'web');

const STEMS = ['01-cover-plate', '02-canned-cycles', '03-arc-interpolated-holes', '04-dense-finishing',
  '05-macro-family', '06-smoothing-modes', '07-5axis-rtcp'];
const SAMPLES = [];
for (const [dialect, dir, ext] of [['fanuc', '', 'nc'], ['siemens', 'siemens/', 'mpf'], ['heidenhain', 'heidenhain/', 'h']]) {
  for (const stem of STEMS) {
    if (dialect === 'heidenhain' && stem.startsWith('06')) continue;
    SAMPLES.push({ dialect, stem, path: `samples/${dir}${stem}.${ext}` });
  }
}

const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(modulePath)), {});
instance.exports._initialize?.();
const engine = new Engine(instance.exports);

let total = 0;
let worst = { ms: 0 };
console.log('sample                                       best of %d (ms)', repeats);
for (const s of SAMPLES) {
  const bytes = readFileSync(join(web, s.path));
  engine.setController(s.dialect);
  if (s.stem.startsWith('07')) engine.setTemplate('5axis-table-table');
  else engine.clearMachine();
  let best = Infinity;
  for (let r = 0; r < repeats; r++) {
    const t0 = performance.now();
    engine.estimate(bytes);
    best = Math.min(best, performance.now() - t0);
  }
  total += best;
  if (best > worst.ms) worst = { ms: best, path: s.path };
  console.log(`${s.path.padEnd(44)} ${best.toFixed(1).padStart(8)}`);
}
console.log(`all ${SAMPLES.length} samples${' '.repeat(29)} ${total.toFixed(1).padStart(8)}   (target 5000)`);
console.log(`slowest: ${worst.path} ${worst.ms.toFixed(1)} ms   (target 1000 each)`);

const dense = readFileSync(join(web, 'samples/04-dense-finishing.nc'), 'utf8');
for (const lang of ['en', 'ja']) {
  let best = Infinity;
  for (let r = 0; r < Math.max(5, repeats); r++) {
    const t0 = performance.now();
    translateNcComments(dense, lang);
    best = Math.min(best, performance.now() - t0);
  }
  console.log(`translateNcComments(04-dense-finishing.nc, ${lang}): ${best.toFixed(2)} ms   (target 20)`);
}
