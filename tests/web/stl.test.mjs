// The STL reader: the length decides binary against ASCII, vertex lines with
// exponent forms, and the three failures in their order.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseStl } from '../../web/view3d/stl.js';

function binary(triangles, header = 'solid exported by a CAM system') {
  const bytes = new Uint8Array(84 + 50 * triangles.length);
  bytes.set(new TextEncoder().encode(header).slice(0, 80));
  const view = new DataView(bytes.buffer);
  view.setUint32(80, triangles.length, true);
  triangles.forEach((tri, k) => {
    view.setFloat32(84 + 50 * k, 9, true); // a normal that must be skipped
    tri.forEach((v, j) => view.setFloat32(84 + 50 * k + 12 + 4 * j, v, true));
    view.setUint16(84 + 50 * k + 48, 7, true);
  });
  return bytes;
}
const ascii = (text) => new TextEncoder().encode(text);
const TRI = [0, 0, 0, 1, 0, 0, 0, 1, 0];
const NO_TRIANGLES = /沒有三角形/;

test('a binary file whose comment starts with "solid" is read as binary, in file order', () => {
  const out = parseStl(binary([TRI, [1, 2, 3, 4, 5, 6, 7, 8, 9.5]]));
  assert.ok(out instanceof Float32Array);
  assert.deepEqual(Array.from(out), [...TRI, 1, 2, 3, 4, 5, 6, 7, 8, 9.5]);
  // An ArrayBuffer and a view into a larger buffer read the same.
  const buf = binary([TRI]);
  assert.deepEqual(Array.from(parseStl(buf.buffer)), TRI);
  const padded = new Uint8Array(buf.length + 10);
  padded.set(buf, 10);
  assert.deepEqual(Array.from(parseStl(padded.subarray(10))), TRI);
});

test('ASCII vertex lines, exponent forms included', () => {
  const text = `solid part
  facet normal 0 0 1
    outer loop
      vertex 1.5e-3 -2E+1 0
      vertex 1 0 0
      vertex\t0  1\t-0.5
    endloop
  endfacet
endsolid part`;
  const out = parseStl(ascii(text));
  assert.equal(out.length, 9);
  assert.ok(Math.abs(out[0] - 0.0015) < 1e-9);
  assert.deepEqual(Array.from(out.slice(1)), [-20, 0, 1, 0, 0, 0, 1, -0.5]);
});

test('failures, checked in order', () => {
  const cases = [
    ['empty file', new Uint8Array(0), NO_TRIANGLES],
    ['binary cut short in its last triangle', binary([TRI, TRI]).slice(0, 84 + 50 + 30), NO_TRIANGLES],
    ['binary announcing no triangles', binary([]), NO_TRIANGLES],
    ['four vertex lines', ascii('vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 0 0 1\n'), /頂點數不是 3 的倍數（4 個）/],
    ['1.2.3', ascii('vertex 1.2.3 0 0\nvertex 1 0 0\nvertex 0 1 0\n'), /非數值的座標/],
    ['a value too large for 32 bits', ascii('vertex 1e39 0 0\nvertex 1 0 0\nvertex 0 1 0\n'), /非數值的座標/],
    ['binary NaN', binary([[NaN, 0, 0, 1, 0, 0, 0, 1, 0]]), /非數值的座標/],
    ['count before finiteness', ascii('vertex 1.2.3 0 0\n'), /（1 個）/],
  ];
  for (const [name, bytes, message] of cases) assert.throws(() => parseStl(bytes), message, name);
});
