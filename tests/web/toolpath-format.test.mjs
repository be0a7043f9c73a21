// The sample layout against the built engine module: a trajectory it writes
// for a short program, decoded with nothing but toolpath-format's offsets,
// gives the program's own lines and kinds, and its seconds add up to the
// engine's summary per time class.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { sharedEngine, skip } from './lib/engine-module.mjs';
import { AT, AXIS_SCALE, KIND, SIZE, STRIDE, fits, strideOf } from '../../web/lib/toolpath-format.js';

const PROGRAM = [
  '%', // 1
  'O1000', // 2
  'G21 G90 G17 G94', // 3
  'G0 X0. Y0. Z5.', // 4
  'G1 Z-1. F300.', // 5
  'G1 X40. F1200.', // 6
  'G4 P1000', // 7
  'G0 Z20.', // 8
  'M30', // 9
  '%', // 10
].join('\n') + '\n';

test('the fields tile the record without gaps, in the order of the layout', () => {
  let end = 0;
  for (const field of Object.keys(AT)) {
    assert.equal(AT[field], end, field);
    end += SIZE[field];
  }
  assert.equal(end, STRIDE);
  assert.deepEqual([fits('axisZ', 45), fits('axisX', 39), fits('smoothing', 39)], [true, false, true]);
  for (const [reported, want] of [[45, 45], [39, 39], [0, 45], [undefined, 45], [-45, 45], [4.5, 45], [NaN, 45]])
    assert.equal(strideOf(reported), want, String(reported));
});

test('a trajectory of the engine decodes to its lines, kinds and seconds', { skip }, () => {
  const engine = sharedEngine();
  engine.estimate(new TextEncoder().encode(PROGRAM), {});
  const summary = engine.summary();
  const bytes = engine.trajectory().slice();
  const stride = engine.trajectoryStride();
  assert.equal(stride, STRIDE);
  assert.equal(bytes.length % stride, 0);
  const dv = new DataView(bytes.buffer);
  const samples = [];
  for (let o = 0; o < bytes.length; o += stride) {
    samples.push({
      line: dv.getUint32(o + AT.line, true),
      kind: dv.getUint8(o + AT.kind),
      seconds: dv.getFloat32(o + AT.seconds, true),
      distance: dv.getFloat32(o + AT.distance, true),
      tip: [AT.x, AT.y, AT.z].map((at) => dv.getFloat32(at + o, true)),
      feed: dv.getFloat32(o + AT.feed, true),
      mode: dv.getUint8(o + AT.motionMode),
      axis: [AT.axisX, AT.axisY, AT.axisZ].map((at) => dv.getInt16(at + o, true) / AXIS_SCALE),
    });
  }
  // Every line that moves or waits, and the kind of its samples.
  const kinds = new Map();
  for (const s of samples) if (s.line !== 0) kinds.set(s.line, [...(kinds.get(s.line) ?? []), s.kind]);
  assert.deepEqual([...kinds.keys()], [4, 5, 6, 7, 8]);
  const only = (line) => [...new Set(kinds.get(line))];
  assert.deepEqual([4, 5, 6, 7, 8].map(only), [[KIND.RAPID], [KIND.CUT], [KIND.CUT], [KIND.NON_MOTION], [KIND.RAPID]]);
  // The cut along X ends at X40 after 40 mm at the programmed feed, straight down the tool axis.
  const cut = samples.findLast((s) => s.line === 6);
  assert.deepEqual(cut.tip, [40, 0, -1]);
  assert.ok(Math.abs(cut.distance - 40) < 1e-4, String(cut.distance));
  assert.deepEqual([cut.feed, cut.mode, cut.axis], [1200, 1, [0, 0, 1]]);
  // Seconds per kind are the summary's cut, rapid and non-motion time (written with 3 decimals).
  const sum = (kind) => samples.filter((s) => kind === undefined || s.kind === kind).reduce((a, s) => a + s.seconds, 0);
  const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-3, `${what}: ${a} against ${b}`);
  near(sum(KIND.CUT), summary.cut, 'cut');
  near(sum(KIND.RAPID), summary.rapid, 'rapid');
  near(sum(KIND.NON_MOTION), summary.nonMotion, 'non-motion');
  near(sum(), summary.total, 'total');
  // The dwell is one second of its own line.
  near(samples.filter((s) => s.line === 7).reduce((a, s) => a + s.seconds, 0), 1, 'dwell');
});
