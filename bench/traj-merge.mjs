#!/usr/bin/env node
// Joins 200,000 toolpath samples in 10 operations with mergeTrajectories, as
// the browser routes do after a several-operation run, and prints the time.
// Target: under 15 ms.
//
// usage: node bench/traj-merge.mjs [samples] [parts]

import { performance } from 'node:perf_hooks';
import { mergeTrajectories } from '../web/traj-merge.js';

const STRIDE = 45;
const samples = Number(process.argv[2] ?? 200000);
const count = Number(process.argv[3] ?? 10);

// Every sample carries a source line, so every line of every later part is
// shifted (the most work the merge can have).
const parts = [];
let offset = 0;
for (let p = 0; p < count; ++p) {
  const n = Math.floor(samples / count) + (p < samples % count ? 1 : 0);
  const bytes = new Uint8Array(n * STRIDE);
  const v = new DataView(bytes.buffer);
  for (let i = 0; i < n; ++i) {
    const o = i * STRIDE;
    bytes[o + 12] = 1;
    v.setUint32(o + 14, 1 + (i % 5000), true);
    v.setFloat32(o + 18, 0.01, true);
    v.setFloat32(o + 22, 0.5, true);
  }
  parts.push({ bytes, lineOffset: offset });
  offset += 5000;
}

const RUNS = 30;
const times = [];
let out;
for (let r = 0; r < RUNS; ++r) {
  const t0 = performance.now();
  out = mergeTrajectories(parts, STRIDE);
  times.push(performance.now() - t0);
}
const cold = times[0];
const warm = times.slice(1).sort((a, b) => a - b);
console.log(`mergeTrajectories: ${samples} samples in ${count} parts -> ${out.length / STRIDE} samples (${(out.length / 1e6).toFixed(1)} MB)`);
console.log(`  first run ${cold.toFixed(2)} ms; later runs median ${warm[warm.length >> 1].toFixed(2)} ms, max ${warm.at(-1).toFixed(2)} ms (target < 15 ms)`);
