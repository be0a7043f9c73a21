// Decoding of the recorded samples into the view's segment table, the
// segment description, the tool model's rules and picking. The view's parts
// are read from the staged site (TARN_SITE_DIR), where its vendored three.js
// sits beside them.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { stagedSiteUrl } from './lib/staged-site.mjs';

const site = process.env.TARN_SITE_DIR;
const ready = site && existsSync(join(site, 'vendor', 'three', 'three.module.min.js'));
const skip = !ready && 'no staged site with vendor/three (TARN_SITE_DIR)';
const part = (name) => import(pathToFileURL(join(site, name)).href);
const v = ready ? { ...(await part('path-decode.js')), ...(await part('path-layers.js')), ...(await part('tool-overlay.js')), ...(await part('picker.js')) } : null;

// One sample per record; fields default to a cutting move on line 0.
export function samples(list, stride = 45) {
  const bytes = new Uint8Array(list.length * stride);
  const dv = new DataView(bytes.buffer);
  list.forEach((s, k) => {
    const o = k * stride;
    const put = (off, size, fn) => {
      if (off + size <= stride) fn(o + off);
    };
    put(0, 12, (at) => [s.x ?? 0, s.y ?? 0, s.z ?? 0].forEach((c, j) => dv.setFloat32(at + 4 * j, c, true)));
    put(12, 1, (at) => dv.setUint8(at, s.kind ?? 0));
    put(13, 1, (at) => dv.setUint8(at, s.limit ?? 0));
    put(14, 4, (at) => dv.setUint32(at, s.line ?? 0, true));
    put(18, 4, (at) => dv.setFloat32(at, s.sec ?? 0, true));
    put(22, 4, (at) => dv.setFloat32(at, s.dist ?? 0, true));
    put(26, 2, (at) => dv.setUint16(at, s.tool ?? 0, true));
    put(28, 4, (at) => dv.setFloat32(at, s.feed ?? 0, true));
    put(32, 4, (at) => dv.setFloat32(at, s.rpm ?? 0, true));
    put(36, 1, (at) => dv.setUint8(at, s.mode ?? 1));
    put(37, 1, (at) => dv.setUint8(at, s.plane ?? 17));
    put(38, 1, (at) => dv.setUint8(at, s.smooth ?? 0));
    put(39, 6, (at) => (s.axis ?? [0, 0, 32767]).forEach((c, j) => dv.setInt16(at + 2 * j, c, true)));
  });
  return bytes;
}

const close = (a, b) => Math.abs(a - b) < 1e-6;

test('non-motion samples between moves: their seconds become the next segment\'s dwell, no line is drawn to them', { skip }, () => {
  const geo = v.buildGeometry(samples([
    { x: 0, line: 1 },
    { x: 10, line: 2, sec: 1, dist: 10, kind: 1, mode: 0 },
    { x: 10, kind: 2, sec: 3, line: 3 },
    { x: 10, kind: 2, sec: 2, line: 3 },
    { x: 10, y: 5, line: 4, sec: 0.5 },
    { x: 20, y: 5, line: 5, sec: 2, dist: 10, tool: 3, feed: 600, rpm: 8000, mode: 3, plane: 18, smooth: 1 },
    { x: 20, y: 5, kind: 2, sec: 4, line: 6 },
  ]), 45);
  assert.equal(geo.segments, 2);
  assert.deepEqual(Array.from(geo.positions), [0, 0, 0, 10, 0, 0, 10, 5, 0, 20, 5, 0]);
  assert.deepEqual(Array.from(geo.segDwell), [0, 5.5]);
  assert.deepEqual(Array.from(geo.segSeconds), [1, 2]);
  assert.equal(geo.trailingDwell, 4);
  assert.deepEqual([geo.segKind[1], geo.segTool[1], geo.segFeed[1], geo.segRpm[1], geo.segMotionMode[1], geo.segPlane[1], geo.segSmoothing[1]],
    [0, 3, 600, 8000, 3, 18, 1]);
  assert.deepEqual(geo.motionsSeen, [0, 2]);
  assert.deepEqual(geo.causesSeen, [0]);
  assert.deepEqual(Array.from(geo.byMotion.slice(0, 3)), v.hexToLinear('#ffcf2b').map(Math.fround));
  assert.deepEqual(Array.from(geo.byMotion.slice(9, 12)), v.hexToLinear('#7b7bff').map(Math.fround));
  // In cause mode a rapid takes the rapid colour, not its limit's colour.
  assert.deepEqual(Array.from(geo.byCause.slice(0, 3)), v.hexToLinear('#79828a').map(Math.fround));
  assert.deepEqual(geo.bounds.min, [0, 0, 0]);
  assert.deepEqual(geo.bounds.max, [20, 5, 0]);
  assert.ok(close(geo.bounds.radius, Math.hypot(10, 2.5)));
});

test('the table built in slices equals the one built at once, dwells and bounds across slice edges included', { skip }, async () => {
  // 40,001 samples: arcs, rapids and runs of non-motion samples wherever they fall.
  const list = [];
  for (let k = 0; k <= 40000; ++k) {
    const a = k / 500;
    list.push(k % 97 === 0 || k % 4096 === 1 ? { kind: 2, sec: 0.25, line: k }
      : { x: 40 * Math.cos(a), y: 40 * Math.sin(a), z: -k / 1e4, line: k, sec: 0.01, dist: 0.08, kind: k % 13 === 0 ? 1 : 0,
        limit: k % 7, mode: k % 4, feed: 1000 + k % 9 });
  }
  list.push({ kind: 2, sec: 3, line: 40001 });
  const bytes = samples(list);
  const palette = { rapid: [0.1, 0.2, 0.3], accent: [0.4, 0.5, 0.6] };
  const whole = v.buildGeometry(bytes, 45, palette);
  let pauses = 0;
  const sliced = await v.buildGeometrySliced(bytes, 45, palette, { sliceMs: 0, pause: async () => { ++pauses; } });
  assert.ok(pauses >= 4, `${pauses} pauses`);
  const plain = (geo) => Object.fromEntries(Object.entries(geo).map(([k, x]) => [k, ArrayBuffer.isView(x) ? Array.from(x) : x]));
  assert.deepEqual(plain(sliced), plain(whole));
  assert.ok(whole.trailingDwell === 3 && whole.segDwell.some((d) => d > 0));
  // A build no longer wanted stops at the next slice.
  let asked = 0;
  assert.equal(await v.buildGeometrySliced(bytes, 45, palette, { sliceMs: 0, pause: async () => {}, stale: () => ++asked === 2 }), null);
  assert.equal(asked, 2);
  assert.equal(await v.buildGeometrySliced(samples([{ x: 1 }])), null);
  assert.equal(await v.buildGeometrySliced(samples([{ kind: 2 }, { kind: 2 }, { kind: 2 }]), 45, palette, { pause: async () => {} }), null);
});

test('line ranges of a segment', { skip }, () => {
  for (const [from, to, lo, hi] of [[49, 50, 50, 50], [20, 120, 21, 120], [120, 20, 20, 20], [0, 7, 7, 7], [5, 0, 0, 0]]) {
    const geo = v.buildGeometry(samples([{ line: from }, { x: 1, line: to }]));
    assert.deepEqual([geo.segLineFrom[0], geo.segLineTo[0]], [lo, hi], `${from} then ${to}`);
  }
});

test('nothing to draw, whole samples only, and bad values', { skip }, () => {
  assert.equal(v.buildGeometry(samples([{ x: 1 }])), null);
  assert.equal(v.buildGeometry(new Uint8Array(0)), null);
  assert.equal(v.buildGeometry(samples([{}, { kind: 2, sec: 1 }, { x: 1 }])), null, 'no two consecutive motion samples');
  assert.equal(v.buildGeometry(samples([{ kind: 2 }, { kind: 2 }, { kind: 2 }])), null);
  // A tail shorter than a sample is ignored.
  const bytes = samples([{}, { x: 1 }, { x: 2 }]);
  const longer = new Uint8Array(bytes.length + 30);
  longer.set(bytes);
  longer.fill(0xff, bytes.length);
  assert.equal(v.buildGeometry(longer).segments, 2);
  // Unknown cause and motion mode: fallback colours, unknown label, linear slot.
  const geo = v.buildGeometry(samples([{}, { x: 1, limit: 9, mode: 7, sec: 0, dist: 1 }, { x: 2, limit: 2, sec: 0.5, dist: 0 }, { x: 3, sec: 0.5, dist: 1 }]));
  assert.deepEqual(geo.causesSeen, [0, 2]);
  assert.deepEqual(geo.motionsSeen, [1]);
  assert.deepEqual(Array.from(geo.byCause.slice(0, 3)), v.hexToLinear('#2f7d5f').map(Math.fround));
  const d0 = v.describeSegment(geo, 0);
  assert.equal(d0.causeLabel, '未知');
  assert.equal(d0.motionLabel, '直線切削');
  assert.equal(d0.actualFeed, null, 'zero seconds');
  assert.equal(v.describeSegment(geo, 1).actualFeed, null, 'zero distance');
  assert.equal(v.describeSegment(geo, 1).causeLabel, '圓弧加速度夾制');
  assert.equal(v.describeSegment(geo, 2).actualFeed, 120);
  // Non-finite coordinates stay out of the bounds.
  const nan = v.buildGeometry(samples([{ x: 0 }, { x: 4, y: 2 }, { x: NaN }, { x: Infinity, y: 1 }]));
  assert.equal(nan.segments, 3);
  assert.deepEqual([nan.bounds.min, nan.bounds.max], [[0, 0, 0], [4, 2, 0]]);
  assert.ok(Number.isFinite(nan.bounds.radius));
  const allNan = v.buildGeometry(samples([{ x: NaN }, { x: NaN }]));
  assert.deepEqual([allNan.bounds.centre, allNan.bounds.radius], [[0, 0, 0], 0]);
});

test('a segment description covers every segment overlapping its lines', { skip }, () => {
  const geo = v.buildGeometry(samples([{ line: 10 }, { x: 1, line: 12, sec: 1 }, { x: 2, line: 12, sec: 2 }, { x: 3, line: 13, sec: 4 },
    { x: 4, line: 11, sec: 8 }]));
  // Ranges: [11,12], [12,12], [13,13], [11,11].
  const d = v.describeSegment(geo, 1);
  assert.deepEqual([d.segment, d.lineFrom, d.lineTo, d.seconds], [1, 12, 12, 2]);
  assert.deepEqual(d.sameSegments, [0, 1]);
  assert.deepEqual([d.lineSeconds, d.lineSegments], [3, 2]);
  assert.deepEqual(v.describeSegment(geo, 0).sameSegments, [0, 1, 3]);
});

// Each viewer reads its own run's stride; none is kept for later viewers
// (every run reports one, so the page-wide stride went).
test('the stride: records are read with the stride given, shorter records read neutral values', { skip }, () => {
  const geo = v.buildGeometry(samples([{ line: 3 }, { x: 1, line: 4, sec: 1, axis: [100, 0, 0] }], 39), 39);
  assert.equal(geo.segments, 1);
  assert.deepEqual(Array.from(geo.segAxis), [0, 0, 1, 0, 0, 1]);
  assert.equal(geo.segLineTo[0], 4);
  // The same bytes read with 45 are one sample and a tail.
  assert.equal(v.buildGeometry(samples([{}, { x: 1 }], 39), 45), null);
  assert.equal(v.buildGeometry(samples([{}, { x: 1 }], 39)), null, 'the default is the layout of today');
});

test('tool length, tool axis and its interpolation', { skip }, () => {
  assert.equal(v.toolLength(5, 10), 25);
  assert.equal(v.toolLength(500, 10), 150);
  for (const [axis, want] of [[[0, 0, 0], [0, 0, 1]], [[], [0, 0, 1]], [undefined, [0, 0, 1]], [[3, 0, 4], [0.6, 0, 0.8]],
    [[1e-6, 0, 0], [0, 0, 1]], [[NaN, 0, 1], [0, 0, 1]], [[0, 2], [0, 2 / Math.sqrt(5), 1 / Math.sqrt(5)]]])
    assert.deepEqual(v.unitAxis(axis), want, JSON.stringify(axis));
  const geo = v.buildGeometry(samples([{ axis: [0, 0, 32767] }, { x: 1, axis: [32767, 0, 0] }]));
  assert.deepEqual(v.axisAtOf(geo, 0, 0.5), [0.5, 0, 0.5]);
  assert.deepEqual(v.axisAtOf(geo, 0, 7), [1, 0, 0]);
  for (const i of [-1, 1, NaN]) assert.equal(v.axisAtOf(geo, i, 0), null);
});

test('picking in screen space: radius, second wider pass, ties, ends behind the camera, hidden segments', { skip }, async () => {
  const THREE = await import(pathToFileURL(join(site, 'vendor', 'three', 'three.module.min.js')).href);
  // 90 degrees, square: a point (x, y, -d) lands at (100 + 100 x / d, 100 - 100 y / d) on 200 x 200.
  const camera = new THREE.PerspectiveCamera(90, 1, 0.1, 100);
  camera.updateMatrixWorld();
  const pick = (list, px, mask = null, at = [100, 100]) => v.pickSegment(Float32Array.from(list.flat()), camera, 200, 200, at[0], at[1], px, mask);
  const above = (y) => [-5, y, -10, 5, y, -10];
  // 13 px away: no mouse pick, a touch's second pass (24 px) finds it; 20 px too.
  assert.equal(pick([above(1.3)], 12), -1);
  assert.equal(pick([above(1.3)], 24), 0);
  assert.equal(pick([above(2.0)], 24), 0);
  assert.equal(pick([above(2.5)], 24), -1);
  // Equal distances: the lower index wins, whichever side it lies on.
  assert.equal(pick([above(1), above(-1)], 12), 0);
  assert.equal(pick([above(-1), above(1)], 12), 0);
  // The nearer one wins otherwise; a hidden segment is never picked.
  assert.equal(pick([above(1), above(0.5)], 12), 1);
  assert.equal(pick([above(1), above(0.5)], 12, Uint8Array.of(1, 0)), 0);
  assert.equal(pick([above(0.5)], 12, Uint8Array.of(0)), -1);
  // One end behind the camera (and one on its plane): skipped, though the line crosses the point.
  assert.equal(pick([[0, 0, -10, 0, 0, 10]], 12), -1);
  assert.equal(pick([[0, 0, -10, 0, 0, 0]], 12), -1);
  // A zero-length segment measures from its point; the distance to the ends is clamped.
  assert.equal(pick([[0.5, 0, -10, 0.5, 0, -10]], 6), 0);
  assert.equal(pick([above(0)], 12, null, [160, 100]), 0);
  assert.equal(pick([above(0)], 12, null, [163, 100]), -1);
});

// The view's parts are fetched with view3d.js, not one import level later:
// every module that a module of its graph imports is imported by view3d.js
// itself.
test('view3d.js imports every module of its graph directly', async () => {
  const { readFileSync } = await import('node:fs');
  const web = stagedSiteUrl();
  const importsOf = (f) => [...readFileSync(new URL(f, web), 'utf8')
    .matchAll(/^(?:import|export)\s(?:[^;]*?\sfrom\s+)?'\.\/([^']+)'/gms)].map((m) => m[1]);
  const direct = new Set(importsOf('view3d.js'));
  const graph = new Set();
  for (const todo = [...direct]; todo.length;) {
    const f = todo.pop();
    if (graph.has(f) || f.startsWith('vendor/')) continue;
    graph.add(f);
    todo.push(...importsOf(f));
  }
  for (const f of ['path-layers.js', 'furniture.js', 'picker.js', 'play-bar.js', 'tool-overlay.js', 'view-toolbar.js'])
    assert.ok(direct.has(f), f);
  for (const f of graph) assert.ok(direct.has(f), `${f} is imported by a part but not by view3d.js`);
});
