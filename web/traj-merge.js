// Joins the toolpaths of a several-operation run into one sample stream in
// the line space of the concatenated files, and finds the files of a batch
// that no sample of a toolpath falls in. No page or 3-D dependencies.
//
// A sample is `stride` bytes; the merge touches only its kind (u8 at 12),
// source line (u32 LE at 14), seconds (f32 LE at 18) and distance (f32 LE at
// 22) and copies every other byte. Line 0 means "unknown" and is never
// shifted.

export const NON_MOTION = 2;

const KIND = 12;
const LINE = 14;
const SECONDS = 18;
const DISTANCE = 22;
const MIN_STRIDE = DISTANCE + 4;

function asBytes(b) {
  if (b instanceof Uint8Array) return b;
  if (ArrayBuffer.isView(b)) return new Uint8Array(b.buffer, b.byteOffset, b.byteLength);
  if (b instanceof ArrayBuffer) return new Uint8Array(b);
  return new Uint8Array(0);
}

const validStride = (stride) => Number.isInteger(stride) && stride >= MIN_STRIDE;

function shiftLine(view, at, offset) {
  const line = view.getUint32(at + LINE, true);
  if (line !== 0) view.setUint32(at + LINE, Math.min(line + offset, 0xffffffff), true);
}

// `parts`: records { bytes, lineOffset } in operation order. A part shorter
// than one sample is left out, a trailing partial sample is dropped. Every
// part after the first kept one is preceded by a separator: a copy of its
// first sample turned into a non-motion sample with no time and no distance,
// so the view never draws a path from one operation's end to the next one's
// start.
export function mergeTrajectories(parts, stride) {
  if (!validStride(stride)) return new Uint8Array(0);
  const kept = [];
  let total = 0;
  for (const part of parts ?? []) {
    const bytes = asBytes(part?.bytes);
    const whole = bytes.length - (bytes.length % stride);
    if (whole < stride) continue;
    const off = Number(part.lineOffset);
    kept.push({ bytes: bytes.subarray(0, whole), offset: Number.isFinite(off) && off > 0 ? Math.floor(off) : 0 });
    total += whole;
  }
  if (kept.length === 0) return new Uint8Array(0);
  const out = new Uint8Array(total + (kept.length - 1) * stride);
  const view = new DataView(out.buffer);
  let at = 0;
  kept.forEach(({ bytes, offset }, i) => {
    if (i > 0) {
      out.set(bytes.subarray(0, stride), at);
      out[at + KIND] = NON_MOTION;
      shiftLine(view, at, offset);
      view.setFloat32(at + SECONDS, 0, true);
      view.setFloat32(at + DISTANCE, 0, true);
      at += stride;
    }
    out.set(bytes, at);
    const end = at + bytes.length;
    if (offset !== 0) for (let o = at; o < end; o += stride) shiftLine(view, o, offset);
    at = end;
  });
  return out;
}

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
    const line = view.getUint32(o + LINE, true);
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
