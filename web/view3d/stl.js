// STL reader for the workpiece overlay of the toolpath view: binary or ASCII
// triangle files in, x, y, z per vertex (three vertices per triangle, in file
// order) out as 32-bit floats. The file is parsed on the page and goes nowhere.

import { t } from '../lib/i18n.js';

export const BIN_HEADER = 84;
export const BIN_TRI = 50;

const VERTEX = /vertex\s+(-?[\d.eE+-]+)\s+(-?[\d.eE+-]+)\s+(-?[\d.eE+-]+)/g;

function asBytes(buf) {
  if (buf instanceof Uint8Array) return buf;
  if (ArrayBuffer.isView(buf)) return new Uint8Array(buf.buffer, buf.byteOffset, buf.byteLength);
  return new Uint8Array(buf);
}

// Binary when the length is exactly the header plus the triangles it
// announces. The length, not a leading "solid", decides: many binary files
// start their comment with that word.
function isBinary(bytes) {
  if (bytes.length < BIN_HEADER) return false;
  const count = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(80, true);
  return bytes.length === BIN_HEADER + BIN_TRI * count;
}

function readBinary(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = view.getUint32(80, true);
  const out = new Float32Array(count * 9);
  for (let tri = 0; tri < count; ++tri) {
    const at = BIN_HEADER + tri * BIN_TRI + 12;
    for (let k = 0; k < 9; ++k) out[tri * 9 + k] = view.getFloat32(at + 4 * k, true);
  }
  return out;
}

function readAscii(bytes) {
  const text = new TextDecoder('utf-8').decode(bytes);
  const values = [];
  for (const m of text.matchAll(VERTEX)) values.push(Number(m[1]), Number(m[2]), Number(m[3]));
  return Float32Array.from(values);
}

export function parseStl(buf) {
  const bytes = asBytes(buf);
  const out = isBinary(bytes) ? readBinary(bytes) : readAscii(bytes);
  if (out.length === 0) throw new Error(t('這個檔案裡沒有三角形 —— 確認它是 STL（二進位或 ASCII 都可以）'));
  if (out.length % 9 !== 0) throw new Error(t('頂點數不是 3 的倍數（{n} 個）—— 檔案可能不完整', { n: out.length / 3 }));
  for (const v of out) {
    // One NaN would make every bounding volume NaN and blank the scene.
    if (!Number.isFinite(v)) throw new Error(t('檔案裡有非數值的座標 —— 檔案可能損壞'));
  }
  return out;
}
