#!/usr/bin/env node
// Splits a desktop estimate reply with 200,000 toolpath samples and a 1 MB
// workbook into a RunResult with unpack, as the desktop route does after
// every estimate, and prints the time. Target: under 20 ms.
//
// usage: node bench/client-unpack.mjs [samples] [workbook bytes]

import { performance } from 'node:perf_hooks';
import { unpack } from '../web/engine/desktop.js';

const STRIDE = 45;
const samples = Number(process.argv[2] ?? 200000);
const xlsxLen = Number(process.argv[3] ?? 1 << 20);

// A header the size of a real one: the reports are its largest members.
const row = 'error\tinterp.work-offset-unknown\t120\t3\t121 122\tG59.9 is not set on this machine\n';
const header = {
  calibration: 'T0 controller-family default',
  diagnosis: 'HASH\t0123456789abcdef\nSCALE\t300000\t290000\n',
  diagnosticLines: row.repeat(200),
  hasMachine: true,
  html: `<!doctype html><html><body>${'<tr><td>T1</td><td>12.5</td></tr>'.repeat(2000)}</body></html>`,
  limits: 'programmed_feed\t120.5\t30000\ncorner\t8.25\t1200\n',
  report: 'NC cycle time estimate\n'.repeat(300),
  requirements: 'WCS\t54 55\nTOOL\t1 2 3 4 5 6\n',
  semantics: 'spindle\tassumed\tSpindle\tnote\n'.repeat(10),
  stride: STRIDE,
  summary: '1234.5\t1000\t200\t34.5\t6\t900',
  travel: 'X\t0\t500\nY\t0\t400\nZ\t-300\t0\n',
  xlsxLen,
};
const headerBytes = new TextEncoder().encode(JSON.stringify(header));
const reply = new Uint8Array(4 + headerBytes.length + xlsxLen + samples * STRIDE);
new DataView(reply.buffer).setUint32(0, headerBytes.length, true);
reply.set(headerBytes, 4);
for (let i = 4 + headerBytes.length; i < reply.length; i += 97) reply[i] = i & 0xff;

const RUNS = 30;
const times = [];
let r;
for (let k = 0; k < RUNS; ++k) {
  const t0 = performance.now();
  r = unpack(reply.buffer);
  times.push(performance.now() - t0);
}
const cold = times[0];
const warm = times.slice(1).sort((a, b) => a - b);
console.log(`unpack: ${(reply.length / 1e6).toFixed(1)} MB reply, ${r.traj.length / r.stride} samples, ${r.xlsx.length} workbook bytes, ${headerBytes.length} header bytes`);
console.log(`  first run ${cold.toFixed(2)} ms; later runs median ${warm[warm.length >> 1].toFixed(2)} ms, max ${warm.at(-1).toFixed(2)} ms (target < 20 ms)`);
