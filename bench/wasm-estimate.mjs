#!/usr/bin/env node
// The 1,000,000-block circle program (the one bench_estimate generates)
// estimated through tarn_estimate of the built module in node, beside the
// native Session::estimate with the same outputs (toolpath, HTML report and
// workbook) from bench_estimate's case BM_Estimate_G1_1M_AllOutputs.
// Then the seven Fanuc samples of web/samples as one set of operations, in
// one tarn_program_set_run as the page runs several operations (each
// operation once, the last again with the reports, the toolpaths merged).
//
// Last, BM_Estimate_OneLine5M's two one-line texts of 5,000,000 bytes that
// are no program (X letters; Base64 of random bytes), each in a fresh
// module: the time of the call and the module's memory after it.
// Targets: at most 5 s and 128 MiB each.
//
// Two figures: the first call of a freshly compiled module, as a page meets
// it on its first visit (every function starts in the baseline tier, and the
// optimised code is compiled while the call runs), and the median of three
// calls in one warm instance. The fresh first calls alternate with native
// runs, so both see the same machine load.
// Targets: the first call at most 1.5 times, warm calls at most twice the
// native time.
//
// usage: node bench/wasm-estimate.mjs [tarn_wasm.wasm] [bench_estimate] [rounds]
//   defaults: build/wasm/apps/tarn-wasm/tarn_wasm.wasm, build/host/bench/bench_estimate, 3

import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { Engine } from '../web/engine/tarn.js';

const modulePath = process.argv[2] ?? 'build/wasm/apps/tarn-wasm/tarn_wasm.wasm';
const nativeBench = process.argv[3] ?? 'build/host/bench/bench_estimate';
const RUNS = 3;
const ROUNDS = Math.max(1, Number(process.argv[4] ?? 3));

// N1 G1 X49.999 Y0.157 ...: `moves` chords of a 50 mm circle, 2000 per turn,
// written as the native generator writes them (three decimals).
function circleProgram(moves) {
  const parts = ['G90 G21 G17 G94\nG0 X50. Y0. Z0.\nG1 F3000.\n'];
  for (let i = 1; i <= moves; ++i) {
    const angle = (2 * Math.PI * (i % 2000)) / 2000;
    parts.push(`N${i} G1 X${(50 * Math.cos(angle)).toFixed(3)} Y${(50 * Math.sin(angle)).toFixed(3)}\n`);
  }
  parts.push('M30\n');
  return new TextEncoder().encode(parts.join(''));
}

// The texts of bench_estimate's BM_Estimate_OneLine5M, byte for byte.
function oneLineProgram(kind) {
  if (kind === 0) return new TextEncoder().encode(`G${'X'.repeat(5_000_000)}\n`);
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  const out = new Uint8Array(5_000_000);
  const mask = (1n << 64n) - 1n;
  let x = 0x9E3779B97F4A7C15n;
  for (let i = 0, o = 0; i < 3_750_000 / 3; ++i) {
    x ^= (x << 13n) & mask;
    x ^= x >> 7n;
    x ^= (x << 17n) & mask;
    const bits = Number(x & 0xFFFFFFn);
    for (let k = 3; k >= 0; --k) out[o++] = alphabet.charCodeAt((bits >> (6 * k)) & 63);
  }
  return out;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// One call of tarn_estimate on the program; milliseconds.
function estimateOnce(e, program) {
  const ptr = e.tarn_alloc(program.length);
  if (ptr === 0) throw new Error(`tarn_alloc(${program.length}) answered 0`);
  new Uint8Array(e.memory.buffer, ptr, program.length).set(program);
  const start = performance.now();
  try {
    e.tarn_estimate(ptr, program.length, 0);
  } finally {
    e.tarn_free(ptr, program.length);
  }
  return performance.now() - start;
}

// The module's bytes with a custom section of their own appended: node (as a
// browser) keeps the code it compiled for a module's bytes, optimised
// functions included, and gives it to a module compiled from the same bytes
// again, so without it every fresh module after the first would start warm.
let compiled = 0;
function freshBytes() {
  const name = new TextEncoder().encode(`fresh-${++compiled}-${process.pid}-${Date.now()}`);
  return Buffer.concat([readFileSync(modulePath), Buffer.from([0, name.length + 1, name.length]), name]);
}

function newInstance() {
  const { exports: e } = new WebAssembly.Instance(new WebAssembly.Module(freshBytes()), {});
  e._initialize?.();
  return e;
}

function wasmTimes(program) {
  const e = newInstance();
  const times = [];
  let summary = '';
  for (let run = 0; run < RUNS; ++run) {
    times.push(estimateOnce(e, program));
    const length = e.tarn_summary_len();
    summary = new TextDecoder().decode(new Uint8Array(e.memory.buffer, e.tarn_result_ptr(), length));
  }
  return { times, summary, memoryMB: e.memory.buffer.byteLength / 1048576 };
}

// The Fanuc samples as operations, one set run each time.
function sampleSetTimes() {
  const folder = join(dirname(fileURLToPath(import.meta.url)), '..', 'web', 'samples');
  const files = readdirSync(folder).filter((n) => n.endsWith('.nc')).sort()
    .map((name) => ({ name, bytes: readFileSync(join(folder, name)) }));
  const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(modulePath)), {});
  instance.exports._initialize?.();
  const engine = new Engine(instance.exports);
  const times = [];
  let rows = null;
  for (let run = 0; run < RUNS + 1; ++run) {
    const start = performance.now();
    engine.runSet(files, { mode: 'ops' });
    if (run > 0) times.push(performance.now() - start); // the first run warms the module up
    rows = engine.setRows();
  }
  return { files, times, rows, trajBytes: engine.trajectory().length };
}

function nativeTime() {
  const out = execFileSync(nativeBench, ['--benchmark_filter=^BM_Estimate_G1_1M_AllOutputs/', '--benchmark_format=json'], {
    maxBuffer: 16 << 20,
  });
  const result = JSON.parse(out.toString()).benchmarks.find((b) => b.run_type === 'iteration');
  const toMs = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[result.time_unit];
  return result.real_time * toMs;
}

const program = circleProgram(1_000_000);
console.log(`program                ${(program.length / 1048576).toFixed(1)} MB, 1,000,004 blocks; load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);

// Fresh modules, each compiled anew, alternating with native runs.
const first = [];
const nativeRuns = [];
for (let round = 0; round < ROUNDS; ++round) {
  first.push(estimateOnce(newInstance(), program));
  nativeRuns.push(nativeTime());
}
const nativeMedian = median(nativeRuns);
console.log(`first call (fresh)     ${first.map((t) => t.toFixed(0)).join(' / ')} ms, median ${median(first).toFixed(0)}, min ${Math.min(...first).toFixed(0)} ms`);
console.log(`Session::estimate      ${nativeRuns.map((t) => t.toFixed(0)).join(' / ')} ms (native), median ${nativeMedian.toFixed(0)} ms`);
console.log(`first-call ratio       median ${(median(first) / nativeMedian).toFixed(2)}, worst ${(Math.max(...first) / nativeMedian).toFixed(2)} (target: at most 1.5)`);

const wasm = wasmTimes(program);
console.log(`tarn_estimate (warm)   ${wasm.times.map((t) => t.toFixed(0)).join(' / ')} ms, median ${median(wasm.times).toFixed(0)} ms; memory ${wasm.memoryMB.toFixed(0)} MB`);
console.log(`summary                ${wasm.summary}`);
console.log(`warm ratio             ${(median(wasm.times) / nativeMedian).toFixed(2)} (target: at most 2)`);
const set = sampleSetTimes();
console.log(`sample operations      ${set.files.length} Fanuc samples, ${set.files.reduce((n, f) => n + f.bytes.length, 0)} bytes, `
  + `total ${set.rows.total.toFixed(1)} s, merged toolpath ${set.trajBytes} bytes`);
console.log(`tarn_program_set_run   ${set.times.map((t) => t.toFixed(0)).join(' / ')} ms, median ${median(set.times).toFixed(0)} ms`);

for (const [kind, name] of [[0, 'G and 5,000,000 X'], [1, '5 MB of Base64']]) {
  const text = oneLineProgram(kind);
  const e = newInstance();
  const ms = estimateOnce(e, text);
  const mib = e.memory.buffer.byteLength / 1048576;
  const length = e.tarn_summary_len();
  const report = new TextDecoder().decode(new Uint8Array(e.memory.buffer, e.tarn_result_ptr(), length));
  console.log(`one line: ${name.padEnd(18)} ${ms.toFixed(0)} ms, memory ${mib.toFixed(0)} MiB (targets: at most 5000 ms, 128 MiB); summary ${report.slice(0, 80)}`);
}
