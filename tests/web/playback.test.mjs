// Timeline arithmetic of the toolpath playback: 64-bit sums, positions with
// dwell, boundaries, breakpoints, draw masks, speeds, steps and the clock.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  buildBreakTimes, buildTimeline, clk, defaultSpeed, drawnCutoff, drawnMask, drawnSlots, locate,
  nextBreakAfter, orderIndexOf, playStep, prefixCount, segmentAt,
} from '../../web/view3d/playback.js';

const f32 = (a) => Float32Array.from(a);

test('a dwell plays as a pause at the segment start, then the move draws', () => {
  // Segment 0: 4 s of motion. Segment 1: 6 s dwell then 2 s motion, starting at t = 4.
  const dwell = f32([0, 6]);
  const seconds = f32([4, 2]);
  const tl = buildTimeline(dwell, seconds, null);
  assert.deepEqual(Array.from(tl.cum), [4, 12]);
  assert.equal(tl.total, 12);
  const at = (sec) => locate(tl, dwell, seconds, null, sec);
  assert.deepEqual(at(4 + 3), { seg: 1, drawn: 1, frac: 0 });
  assert.deepEqual(at(4 + 7), { seg: 1, drawn: 1, frac: 0.5 });
  assert.deepEqual(at(4 + 8), { seg: 1, drawn: 2, frac: 1 });
  // An exact boundary returns the segment that just ended, complete.
  assert.deepEqual(at(4), { seg: 0, drawn: 1, frac: 1 });
  assert.deepEqual(at(0), { seg: 0, drawn: 0, frac: 0 });
  assert.deepEqual(at(99), { seg: 1, drawn: 2, frac: 1 });
  assert.equal(drawnSlots(at(4 + 7)), 2);
  assert.equal(drawnSlots(at(4 + 3)), 1);
  assert.equal(drawnSlots(at(4)), 1);
});

test('a segment of 0 seconds is complete once its dwell has passed', () => {
  const dwell = f32([0, 1.5]);
  const seconds = f32([1, 0]);
  const tl = buildTimeline(dwell, seconds, null);
  assert.deepEqual(locate(tl, dwell, seconds, null, 2), { seg: 1, drawn: 1, frac: 0 });
  assert.deepEqual(locate(tl, dwell, seconds, null, 2.5), { seg: 1, drawn: 2, frac: 1 });
});

test('empty timelines and the ends of segmentAt', () => {
  const tl = buildTimeline(f32([]), f32([]), null);
  assert.equal(tl.total, 0);
  assert.equal(segmentAt(tl.cum, 0), -1);
  assert.deepEqual(locate(tl, f32([]), f32([]), null, 1), { seg: -1, drawn: 0, frac: 0 });
  assert.equal(drawnSlots(locate(tl, f32([]), f32([]), null, 1)), 0);
  assert.equal(drawnSlots(undefined), 0);
  const cum = Float64Array.from([1, 3, 6]);
  for (const [sec, k] of [[-5, 0], [0, 0], [1, 0], [1.0001, 1], [3, 1], [5, 2], [6, 2], [60, 2]])
    assert.equal(segmentAt(cum, sec), k, `sec ${sec}`);
});

test('200,000 segments of 0.1 s add up in 64 bits', () => {
  const n = 200000;
  const tl = buildTimeline(new Float32Array(n), new Float32Array(n).fill(0.1), null);
  // 0.1 as a 32-bit float is 0.100000001490116...; the sum must not drift beyond that.
  assert.ok(Math.abs(tl.total - n * Math.fround(0.1)) < 1e-6, `total ${tl.total}`);
  assert.ok(Math.abs(tl.total - 20000) < 0.001);
});

test('a play order skips hidden segments; a pause after the last segment extends the total', () => {
  const dwell = f32([1, 0, 2, 0]);
  const seconds = f32([1, 5, 1, 1]);
  const order = Uint32Array.from([0, 2, 3]);
  const tl = buildTimeline(dwell, seconds, order);
  assert.deepEqual(Array.from(tl.cum), [2, 5, 6]);
  assert.deepEqual(locate(tl, dwell, seconds, order, 3), { seg: 2, drawn: 1, frac: 0 });
  assert.deepEqual(locate(tl, dwell, seconds, order, 4.5), { seg: 2, drawn: 1, frac: 0.5 });
  for (const [i, k] of [[0, 0], [1, -1], [2, 1], [3, 2], [4, -1]]) assert.equal(orderIndexOf(order, i), k);
  assert.equal(orderIndexOf(null, 7), 7);
  const withTail = buildTimeline(dwell, seconds, order, 3);
  assert.equal(withTail.total, 9);
  assert.deepEqual(locate(withTail, dwell, seconds, order, 8), { seg: 3, drawn: 3, frac: 1 });
  for (const bad of [-1, NaN, Infinity]) assert.equal(buildTimeline(dwell, seconds, order, bad).total, 6);
  assert.equal(buildTimeline(f32([]), f32([]), null, 5).total, 0);
});

test('break times: sorted, unique, and the next one strictly after the cursor', () => {
  const times = buildBreakTimes([5, 3, 5]);
  assert.ok(times instanceof Float64Array);
  assert.deepEqual(Array.from(times), [3, 5]);
  assert.deepEqual(Array.from(buildBreakTimes(null)), []);
  // After a stop at 5, playing on does not stop at 5 again; a break at 0 does
  // not stop a playback starting at 0.
  for (const [sec, next] of [[0, 3], [2.9, 3], [3, 5], [4.99, 5], [5, null], [7, null]])
    assert.equal(nextBreakAfter(times, sec), next, `after ${sec}`);
  assert.equal(nextBreakAfter(buildBreakTimes([0, 4]), 0), 4);
  assert.equal(nextBreakAfter(new Float64Array(0), 0), null);
});

test('drawn masks, cut-offs and prefix counts over a play order', () => {
  const order = Uint32Array.from([1, 3, 4]);
  assert.deepEqual(Array.from(drawnMask(order, 6, 2)), [0, 1, 0, 1, 0, 0]);
  assert.deepEqual(Array.from(drawnMask(order, 6, 99)), [0, 1, 0, 1, 1, 0]);
  assert.deepEqual(Array.from(drawnMask(null, 4, 2)), [1, 1, 0, 0]);
  assert.deepEqual(Array.from(drawnMask(null, 3, -1)), [0, 0, 0]);
  for (const [ord, n, count, want] of [[order, 6, 2, 3], [order, 6, 99, 4], [order, 6, 0, -1], [null, 4, 3, 2],
    [null, 4, 9, 3], [null, 0, 2, -1], [Uint32Array.from([]), 3, 1, -1]])
    assert.equal(drawnCutoff(ord, n, count), want);
  const sorted = [2, 4, 4, 9];
  for (const [cut, want] of [[1, 0], [2, 1], [4, 3], [8, 3], [9, 4], [100, 4]]) assert.equal(prefixCount(sorted, cut), want);
});

test('default speeds, steps and the clock', () => {
  for (const [total, speed] of [[60, 1], [61, 10], [600, 10], [601, 100], [0, 1]]) assert.equal(defaultSpeed(total), speed);
  for (const [total, step] of [[2, 0.2], [720, 36], [0, 0.2]]) assert.equal(playStep(total), step);
  for (const [sec, text] of [[3725, '62:05'], [0, '0:00'], [59.5, '1:00'], [-3, '0:00'], [725, '12:05']]) assert.equal(clk(sec), text);
});
