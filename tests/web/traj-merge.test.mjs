// Joining the toolpaths of several operations into one line space, and the
// files of a batch that no sample falls in.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { NON_MOTION, filesMissingFromTrajectory, mergeTrajectories } from '../../web/traj-merge.js';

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

function read(bytes) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = [];
  for (let o = 0; o + STRIDE <= bytes.length; o += STRIDE) {
    out.push({ kind: bytes[o + 12], line: v.getUint32(o + 14, true), seconds: v.getFloat32(o + 18, true),
      distance: v.getFloat32(o + 22, true), tag: bytes[o], rest: bytes[o + 44] });
  }
  return out;
}

test('A(3), B(0), C(2) at 0, 40, 55: a separator before C, C shifted by 55', () => {
  const A = samples([{ line: 1, tag: 10 }, { line: 2, tag: 11, kind: 1 }, { line: 0, tag: 12 }]);
  const C = samples([{ line: 3, tag: 20, kind: 1, seconds: 1.5, distance: 4 }, { line: 0, tag: 21 }]);
  const out = mergeTrajectories([
    { bytes: A, lineOffset: 0 }, { bytes: new Uint8Array(0), lineOffset: 40 }, { bytes: C.buffer, lineOffset: 55 },
  ], STRIDE);
  assert.equal(out.length, 6 * STRIDE);
  assert.deepEqual(out.subarray(0, 3 * STRIDE), A, 'A unchanged');
  const s = read(out);
  assert.deepEqual(s[3], { kind: NON_MOTION, line: 58, seconds: 0, distance: 0, tag: 20, rest: 20 });
  assert.deepEqual(s.slice(4).map((x) => [x.kind, x.line, x.seconds, x.distance, x.tag]), [[1, 58, 1.5, 4, 20], [0, 0, 0.5, 2, 21]]);
  // Every byte the merge does not own is copied.
  assert.deepEqual(out.subarray(5 * STRIDE), C.subarray(STRIDE));
  assert.deepEqual(read(C).map((x) => x.line), [3, 0], 'the input is not changed');
});

test('parts that stand alone, are empty or are not whole samples', () => {
  const one = samples([{ line: 5 }, { line: 0 }]);
  const CASES = [
    // [parts, lines of the merged samples, kinds]
    [[{ bytes: new Uint8Array(10), lineOffset: 0 }, { bytes: one, lineOffset: 30 }, { bytes: null, lineOffset: 60 }], [35, 0], [0, 0]],
    [[{ bytes: new Uint8Array([...one, 9, 9, 9]), lineOffset: 0 }, { bytes: one.subarray(0, 50), lineOffset: 7 }], [5, 0, 12, 12], [0, 0, NON_MOTION, 0]],
    [[{ bytes: one, lineOffset: -4 }, { bytes: one, lineOffset: NaN }], [5, 0, 5, 5, 0], [0, 0, NON_MOTION, 0, 0]],
    [[{ bytes: samples([{ line: 0xfffffff0 }]), lineOffset: 100 }], [0xffffffff], [0]],
  ];
  for (const [parts, lines, kinds] of CASES) {
    const s = read(mergeTrajectories(parts, STRIDE));
    assert.deepEqual([s.map((x) => x.line), s.map((x) => x.kind)], [lines, kinds]);
  }
  for (const [parts, stride] of [[[], STRIDE], [undefined, STRIDE], [[{ bytes: new Uint8Array(44) }], STRIDE],
    [[{ bytes: one }], 0], [[{ bytes: one }], 10], [[{ bytes: one }], 4.5]]) {
    const out = mergeTrajectories(parts, stride);
    assert.ok(out instanceof Uint8Array && out.length === 0, JSON.stringify(stride));
  }
});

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
