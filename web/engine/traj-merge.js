// Holds filesMissingFromTrajectory: the files of a batch no toolpath sample reaches.
//
// The engine joins the toolpaths of several operations in the files' line
// space. No page or 3-D dependencies.
//
// A sample is `stride` bytes (toolpath-format.js); line 0 means "unknown"
// and belongs to no file.

import { AT, SIZE } from '../lib/toolpath-format.js';

// The records reach at least past the distance.
const MIN_STRIDE = AT.distance + SIZE.distance;

function asBytes(b) {
  if (b instanceof Uint8Array) return b;
  if (ArrayBuffer.isView(b)) return new Uint8Array(b.buffer, b.byteOffset, b.byteLength);
  if (b instanceof ArrayBuffer) return new Uint8Array(b);
  return new Uint8Array(0);
}

const validStride = (stride) => Number.isInteger(stride) && stride >= MIN_STRIDE;

// Ascending indices of the file-map entries ({ startLine, lines }) that no
// sample's line falls in. Walks the samples only while some entry is unseen.
export function filesMissingFromTrajectory(traj, stride, fileMap) {
  if (!Array.isArray(fileMap) || fileMap.length < 2 || !traj || !stride || !validStride(stride)) return [];
  const bytes = asBytes(traj);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const ranges = fileMap.map((e) => {
    const start = Number(e?.startLine);
    const n = Number(e?.lines);
    return { start, end: start + (Number.isFinite(n) ? n : 0) };
  });
  const seen = new Array(ranges.length).fill(false);
  let unseen = ranges.length;
  for (let o = 0; unseen > 0 && o + stride <= bytes.length; o += stride) {
    const line = view.getUint32(o + AT.line, true);
    if (line === 0) continue;
    for (let i = 0; i < ranges.length; ++i) {
      if (!seen[i] && ranges[i].start <= line && line < ranges[i].end) {
        seen[i] = true;
        unseen -= 1;
        break;
      }
    }
  }
  const missing = [];
  seen.forEach((s, i) => { if (!s) missing.push(i); });
  return missing;
}
