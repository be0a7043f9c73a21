// The files of a batch that no sample falls in. (The engine joins the
// toolpaths of several operations; its own tests cover the merge.)

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { filesMissingFromTrajectory } from '../../web/engine/traj-merge.js';

const STRIDE = 45;

// Samples of { kind, line, seconds, distance, tag }; `tag` fills the bytes
// the merge never touches (0-11 and 26-44) so a copy can be told apart.
function samples(list) {
  const out = new Uint8Array(list.length * STRIDE);
  const v = new DataView(out.buffer);
  list.forEach((s, i) => {
    const o = i * STRIDE;
    out.fill(s.tag ?? i + 1, o, o + STRIDE);
    out[o + 12] = s.kind ?? 0;
    out[o + 13] = s.tag ?? 0;
    v.setUint32(o + 14, s.line, true);
    v.setFloat32(o + 18, s.seconds ?? 0.5, true);
    v.setFloat32(o + 22, s.distance ?? 2, true);
  });
  return out;
}

test('filesMissingFromTrajectory', () => {
  const map = [{ startLine: 1, lines: 40 }, { startLine: 41, lines: 15 }];
  const lines = (list) => samples(list.map((line) => ({ line })));
  const CASES = [
    [lines([3, 10, 38]), map, [1]],
    [lines([0, 40]), map, [1]],
    [lines([41]), map, [0]],
    [lines([41, 0, 40]), map, []],
    [lines([56, 0]), map, [0, 1]],
    [lines([]), map, [0, 1]],
    [lines([2]), [{ startLine: 1, lines: 40 }], []],
    [lines([2]), null, []],
    [lines([2, 60]), [...map, { startLine: 56, lines: 10 }, { startLine: 66 }], [1, 3]],
    [null, map, []],
  ];
  for (const [traj, fileMap, want] of CASES) assert.deepEqual(filesMissingFromTrajectory(traj, STRIDE, fileMap), want, JSON.stringify([fileMap, want]));
  // A view into a larger buffer, with a partial sample at its end.
  const big = new Uint8Array(7 + 2 * STRIDE + 20);
  big.set(lines([41, 2]), 7);
  assert.deepEqual(filesMissingFromTrajectory(big.subarray(7), STRIDE, map), []);
  assert.deepEqual(filesMissingFromTrajectory(lines([2]), 0, map), []);
});

test('a one-entry map or no map is answered without reading the samples', () => {
  const poison = new Proxy(new Uint8Array(STRIDE), { get() { throw new Error('read'); } });
  assert.deepEqual(filesMissingFromTrajectory(poison, STRIDE, [{ startLine: 1, lines: 3 }]), []);
  assert.deepEqual(filesMissingFromTrajectory(poison, STRIDE, undefined), []);
});
