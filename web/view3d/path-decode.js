// The toolpath's samples decoded into the segment table the 3-D view draws:
// one entry per drawn segment, in time order, as parallel typed arrays, with
// both colourings and the bounds. Plain data and no page or library
// dependencies, so that a worker (path-decode-worker.js) can build it too.

import { AT, AXIS_SCALE, KIND, STRIDE, fits } from '../lib/toolpath-format.js';

export const CAUSE_STYLE = [
  { key: 'programmed_feed', label: '程式指令進給', color: '#22c95e' },
  { key: 'axis_velocity', label: '逐軸速度上限', color: '#3aa8ff' },
  { key: 'arc_clamp', label: '圓弧加速度夾制', color: '#7b57f7' },
  { key: 'corner', label: '轉角減速', color: '#ffaaf0' },
  { key: 'accel', label: '加速度／jerk', color: '#f2dd1a' },
  { key: 'block_rate', label: '程式段處理時間', color: '#ff9612' },
];
export const MOTION_STYLE = [
  { label: '快速移動', color: '#ffcf2b' },
  { label: '直線切削', color: '#22c95e' },
  { label: '圓弧切削', color: '#7b7bff' },
];
// Motion mode to legend slot: both arc directions share one slot.
export const MOTION_SLOT = [0, 1, 2, 2];

// "#rrggbb" to linear red, green, blue (the working space of the renderer; vertex
// colours are not converted on the way in).
export function hexToLinear(hex) {
  const v = parseInt(hex.slice(1), 16);
  const lin = (c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return [lin((v >> 16) & 255), lin((v >> 8) & 255), lin(v & 255)];
}

const CAUSE_LIN = CAUSE_STYLE.map((c) => hexToLinear(c.color));
const MOTION_LIN = MOTION_STYLE.map((c) => hexToLinear(c.color));
const DEFAULT_PALETTE = { rapid: hexToLinear('#79828a'), accent: hexToLinear('#2f7d5f') };

export function motionSlot(mode) {
  return mode >= 0 && mode < MOTION_SLOT.length ? MOTION_SLOT[mode] : 1;
}

// Decodes the samples into the segment table: one entry per drawn segment,
// in time order, as parallel typed arrays. Returns null when there is nothing
// to draw (fewer than 2 samples, or no two consecutive motion samples). A
// field that does not fit into a shorter stride reads as its neutral value
// instead of running into the next sample.
export function buildGeometry(bytes, stride = STRIDE, palette = DEFAULT_PALETTE) {
  const b = geometryBuilder(bytes, stride, palette);
  if (!b) return null;
  b.step(Infinity);
  return b.finish();
}

// The same table built a slice at a time: between slices of about `sliceMs`
// milliseconds the caller's `pause()` (a promise) lets the page handle its
// events, so that a long toolpath never holds the main thread for long. When
// `stale()` turns true between slices the build stops and answers null.
export async function buildGeometrySliced(bytes, stride = STRIDE, palette = DEFAULT_PALETTE,
  { sliceMs = 25, pause = yieldToPage, stale = () => false } = {}) {
  const b = geometryBuilder(bytes, stride, palette);
  if (!b) return null;
  // Samples per slice, measured on the first one and kept between 4,096 and
  // the whole path.
  let chunk = 16384;
  for (;;) {
    const t0 = performance.now();
    if (b.step(chunk)) break;
    const took = performance.now() - t0;
    chunk = Math.max(4096, Math.floor(chunk * Math.min(4, sliceMs / Math.max(took, 0.5))));
    await pause();
    if (stale()) return null;
  }
  await pause();
  return b.finish();
}

// A macrotask boundary: the browser may run input, rendering and other
// tasks before the promise settles.
export function yieldToPage() {
  if (globalThis.scheduler?.yield) return globalThis.scheduler.yield();
  return new Promise((ok) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => {
      ch.port1.close();
      ok();
    };
    ch.port2.postMessage(null);
  });
}

// The samples as bytes, whatever view of them was given.
function asBytes(bytes) {
  return bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes?.buffer ?? bytes ?? [], bytes?.byteOffset ?? 0, bytes?.byteLength);
}

// The decoder behind both builds: `step(count)` decodes up to `count` more
// samples and says whether all are done; `finish()` gives the table (or null).
function geometryBuilder(bytes, stride, palette) {
  const u8 = asBytes(bytes);
  const n = Math.floor(u8.length / stride);
  if (n < 2) return null;
  const dv = new DataView(u8.buffer, u8.byteOffset, n * stride);
  const hXyz = fits('z', stride);
  const hKind = fits('kind', stride);
  const hLimit = fits('limit', stride);
  const hLine = fits('line', stride);
  const hSec = fits('seconds', stride);
  const hDist = fits('distance', stride);
  const hTool = fits('tool', stride);
  const hFeed = fits('feed', stride);
  const hRpm = fits('rpm', stride);
  const hMode = fits('motionMode', stride);
  const hPlane = fits('plane', stride);
  const hSmooth = fits('smoothing', stride);
  const hAxis = fits('axisZ', stride);
  const kindOf = (s) => (hKind ? dv.getUint8(s * stride + AT.kind) : 0);
  const XYZ = [AT.x, AT.y, AT.z];
  const AXIS = [AT.axisX, AT.axisY, AT.axisZ];

  const cap = n - 1;
  const positions = new Float32Array(cap * 6);
  const segLineFrom = new Uint32Array(cap);
  const segLineTo = new Uint32Array(cap);
  const segSeconds = new Float32Array(cap);
  const segDwell = new Float32Array(cap);
  const segKind = new Uint8Array(cap);
  const segCause = new Uint8Array(cap);
  const segDist = new Float32Array(cap);
  const segTool = new Uint16Array(cap);
  const segFeed = new Float32Array(cap);
  const segRpm = new Float32Array(cap);
  const segMotionMode = new Uint8Array(cap);
  const segPlane = new Uint8Array(cap);
  const segSmoothing = new Uint8Array(cap);
  const segAxis = new Float32Array(cap * 6);
  const byCause = new Float32Array(cap * 6);
  const byMotion = new Float32Array(cap * 6);
  const causeSeen = new Uint8Array(CAUSE_LIN.length);
  const slotSeen = new Uint8Array(MOTION_LIN.length);
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];

  let m = 0;
  let pendingDwell = 0;
  let prev = 0;
  let prevKind = kindOf(0);
  let next = 1;
  const step = (count) => {
    const stop = Math.min(n, next + count);
    for (let cur = next; cur < stop; ++cur) {
      const bc = cur * stride;
      const bp = prev * stride;
      const kind = hKind ? dv.getUint8(bc + AT.kind) : 0;
      if (kind !== KIND.NON_MOTION && prevKind !== KIND.NON_MOTION) {
        const p = m * 6;
        let finite = true;
        for (let k = 0; k < 3; ++k) {
          const a = hXyz ? dv.getFloat32(bp + XYZ[k], true) : 0;
          const e = hXyz ? dv.getFloat32(bc + XYZ[k], true) : 0;
          positions[p + k] = a;
          positions[p + 3 + k] = e;
          segAxis[p + k] = hAxis ? dv.getInt16(bp + AXIS[k], true) / AXIS_SCALE : k === 2 ? 1 : 0;
          segAxis[p + 3 + k] = hAxis ? dv.getInt16(bc + AXIS[k], true) / AXIS_SCALE : k === 2 ? 1 : 0;
          // A segment that is not finite everywhere stays out of the bounds, so
          // one bad sample can never give the camera a NaN.
          if (!Number.isFinite(a) || !Number.isFinite(e)) finite = false;
        }
        if (finite) {
          for (let k = 0; k < 6; ++k) {
            const v = positions[p + k];
            const axis = k % 3;
            if (v < min[axis]) min[axis] = v;
            if (v > max[axis]) max[axis] = v;
          }
        }
        segDwell[m] = pendingDwell;
        pendingDwell = 0;
        const lc = hLine ? dv.getUint32(bc + AT.line, true) : 0;
        const lp = hLine ? dv.getUint32(bp + AT.line, true) : 0;
        segLineTo[m] = lc;
        segLineFrom[m] = lc > lp && lp > 0 ? lp + 1 : lc;
        const secs = hSec ? dv.getFloat32(bc + AT.seconds, true) : 0;
        segSeconds[m] = secs > 0 ? secs : 0;
        const cause = hLimit ? dv.getUint8(bc + AT.limit) : 0;
        const mode = hMode ? dv.getUint8(bc + AT.motionMode) : 0;
        segKind[m] = kind;
        segCause[m] = cause;
        segDist[m] = hDist ? dv.getFloat32(bc + AT.distance, true) : 0;
        segTool[m] = hTool ? dv.getUint16(bc + AT.tool, true) : 0;
        segFeed[m] = hFeed ? dv.getFloat32(bc + AT.feed, true) : 0;
        segRpm[m] = hRpm ? dv.getFloat32(bc + AT.rpm, true) : 0;
        segMotionMode[m] = mode;
        segPlane[m] = hPlane ? dv.getUint8(bc + AT.plane) : 0;
        segSmoothing[m] = hSmooth ? dv.getUint8(bc + AT.smoothing) : 0;

        let c;
        if (kind === KIND.RAPID) c = palette.rapid;
        else if (cause < CAUSE_LIN.length) {
          c = CAUSE_LIN[cause];
          causeSeen[cause] = 1;
        } else c = palette.accent;
        const slot = motionSlot(mode);
        slotSeen[slot] = 1;
        const mc = MOTION_LIN[slot];
        for (let k = 0; k < 3; ++k) {
          byCause[p + k] = byCause[p + 3 + k] = c[k];
          byMotion[p + k] = byMotion[p + 3 + k] = mc[k];
        }
        ++m;
      } else {
        const secs = hSec ? dv.getFloat32(bc + AT.seconds, true) : 0;
        if (secs > 0) pendingDwell += secs;
      }
      prev = cur;
      prevKind = kind;
    }
    next = stop;
    return next >= n;
  };

  const finish = () => {
    if (m === 0) return null;

    const found = min[0] <= max[0];
    const lo = found ? min : [0, 0, 0];
    const hi = found ? max : [0, 0, 0];
    const centre = [0, 1, 2].map((k) => (lo[k] + hi[k]) / 2);
    let r2 = 0;
    for (let s = 0; s < m * 2; ++s) {
      const x = positions[3 * s] - centre[0];
      const y = positions[3 * s + 1] - centre[1];
      const z = positions[3 * s + 2] - centre[2];
      const d = x * x + y * y + z * z;
      if (Number.isFinite(d) && d > r2) r2 = d;
    }
    return {
      segments: m,
      positions: positions.subarray(0, m * 6),
      segLineFrom: segLineFrom.subarray(0, m),
      segLineTo: segLineTo.subarray(0, m),
      segSeconds: segSeconds.subarray(0, m),
      segDwell: segDwell.subarray(0, m),
      segKind: segKind.subarray(0, m),
      segCause: segCause.subarray(0, m),
      segDist: segDist.subarray(0, m),
      segTool: segTool.subarray(0, m),
      segFeed: segFeed.subarray(0, m),
      segRpm: segRpm.subarray(0, m),
      segMotionMode: segMotionMode.subarray(0, m),
      segPlane: segPlane.subarray(0, m),
      segSmoothing: segSmoothing.subarray(0, m),
      segAxis: segAxis.subarray(0, m * 6),
      byCause: byCause.subarray(0, m * 6),
      byMotion: byMotion.subarray(0, m * 6),
      causesSeen: [...causeSeen.keys()].filter((k) => causeSeen[k]),
      motionsSeen: [...slotSeen.keys()].filter((k) => slotSeen[k]),
      // Non-motion time after the last segment: played as a pause after it.
      trailingDwell: pendingDwell,
      bounds: { min: lo, max: hi, centre, radius: Math.sqrt(r2) },
    };
  };
  return { step, finish };
}

// A decode worker started ahead (bootDecoder), waiting for a path; taken
// by the next long one and given back after it.
let waiting = null;

function startDecoder() {
  try {
    const worker = new Worker(new URL('./path-decode-worker.js', import.meta.url), { type: 'module' });
    // One that fails to load while it waits is not handed a path.
    worker.addEventListener('error', () => {
      if (waiting === worker) waiting = null;
    });
    return worker;
  } catch {
    return null;
  }
}

// Starts the decode worker before the first long path needs it: loading
// its module then costs the path no time.
export function bootDecoder() {
  if (typeof Worker === 'function') waiting ??= startDecoder();
}

// The table of a long toolpath (at least `asideFrom` samples) built by a
// worker (path-decode-worker.js) while the page's thread does other work.
// The samples are moved to it: a copy made already (`copy`, a view of the
// same bytes), else one made here (`sliceBytes` per task); its arrays come
// back moved, not copied. A shorter path, or one where no worker starts or
// it fails, is built here in slices (buildGeometrySliced). Answers null once
// `stale()` turns true (checked every `staleMs`), the worker then stopped.
export async function buildGeometryAside(bytes, stride = STRIDE, palette = DEFAULT_PALETTE,
  { stale = () => false, staleMs = 50, asideFrom = 50000, sliceBytes = 4 << 20, copy: given = null } = {}) {
  const here = () => buildGeometrySliced(bytes, stride, palette, { stale });
  const u8 = asBytes(bytes);
  // Not in the caller's task: that one has the page to draw.
  await yieldToPage();
  if (stale()) return null;
  if (typeof Worker !== 'function' || u8.length < asideFrom * stride) return here();
  let copy = ArrayBuffer.isView(given) && given.byteLength === u8.length ? asBytes(given) : null;
  if (!copy) {
    copy = new Uint8Array(u8.length);
    for (let at = 0; at < u8.length; at += sliceBytes) {
      if (at > 0) await yieldToPage();
      if (stale()) return null;
      copy.set(u8.subarray(at, at + sliceBytes), at);
    }
  }
  const worker = waiting ?? startDecoder();
  waiting = null;
  if (!worker) return here();
  const answer = await new Promise((resolve) => {
    const timer = setInterval(() => {
      if (stale()) end(null);
    }, staleMs);
    const end = (value) => {
      clearInterval(timer);
      worker.onmessage = worker.onerror = worker.onmessageerror = null;
      resolve(value);
    };
    worker.onmessage = (e) => end({ table: e.data });
    worker.onerror = (e) => {
      e.preventDefault();
      end({ failed: true });
    };
    worker.onmessageerror = () => end({ failed: true });
    worker.postMessage({ bytes: copy, stride, palette }, [copy.buffer]);
  });
  if (answer?.table !== undefined && !waiting) waiting = worker;
  else worker.terminate();
  if (stale()) return null;
  return answer.failed ? here() : answer.table;
}
