#!/usr/bin/env node
// Builds the pre-setup machine file for a program that uses 48 work offsets
// and 200 H numbers, all filled, plus travel and tuning entries, on the
// five-axis table-table template, and prints the time per build.
// Target: at most 10 ms.
//
// usage: node bench/setup-build.mjs [path/to/tarn_wasm.wasm]
// (the module supplies the template text; default build/wasm's)

import { performance } from 'node:perf_hooks';
import { readFileSync } from 'node:fs';
import { Engine } from '../web/engine/tarn.js';
import { buildMachineToml } from '../web/estimate/setup-panel.js';
import { readToml } from '../web/lib/toml-lite.js';

const module = process.argv[2] ?? process.env.TARN_WASM_MODULE ?? new URL('../build/wasm/apps/tarn-wasm/tarn_wasm.wasm', import.meta.url);
const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(module)), {});
instance.exports._initialize?.();
const engine = new Engine(instance.exports);
const baseToml = engine.templateToml('5axis-table-table');

// 48 work offset rows (the panel asks one row per code the program selects;
// codes past G59 stand in for a long list, the engine itself reads G54 to G59
// only, so the text is not handed to it here).
const wcs = Array.from({ length: 48 }, (_, i) => 54 + (i % 6) + 100 * Math.floor(i / 6));
const h = Array.from({ length: 200 }, (_, i) => i + 1);
const axes = readToml(baseToml).get('axes').map((a) => a.get('name').toLowerCase());
const filled = new Map();
wcs.forEach((_, i) => axes.forEach((a, k) => filled.set(`work_offset.${i}.${a}`, String(i + k * 0.5))));
h.forEach((_, i) => filled.set(`tool_length.${i}.length`, String(100 + i / 8)));
const travel = axes.map((name) => ({ name: name.toUpperCase(), min: -1, max: 1 }));
filled.set('axes.0.travel_min', '-600');
filled.set('axes.0.travel_max', '600');
for (const [k, v] of [['cut_velocity_max', '9000'], ['block_processing_time', '1.2'], ['tool_change', '5']]) filled.set(`tune.${k}`, v);
const args = { baseToml, reqs: { wcs, h, toolOffsets: [], cycles: [] }, travel, filled };

const RUNS = 50;
const times = [];
let out;
for (let r = 0; r < RUNS; ++r) {
  const t0 = performance.now();
  out = buildMachineToml(args);
  times.push(performance.now() - t0);
}
if (out.error) throw new Error(out.error);
times.sort((a, b) => a - b);
console.log(`buildMachineToml: ${out.changed} values, ${out.toml.length} characters`);
console.log(`median ${times[RUNS >> 1].toFixed(2)} ms, best ${times[0].toFixed(2)} ms, worst ${times[RUNS - 1].toFixed(2)} ms (target ≤ 10 ms)`);
