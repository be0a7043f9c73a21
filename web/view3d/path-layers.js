// The toolpath as the 3-D view draws it: the samples decoded into the
// segment table, both colourings, and the layers over one shared position
// buffer: the path itself (cut at the playback cursor while playback is
// armed), the faint not-yet-played layer with its stub to the tip, and the
// red highlight. Hiding files swaps an index buffer; nothing here rebuilds
// the geometry after creation.

import * as THREE from './vendor/three/three.module.min.js';
import { t } from '../lib/i18n.js';
import { drawnCutoff, drawnMask, prefixCount } from './playback.js';
import { rangeHits } from '../lib/sorted.js';
import { AT, AXIS_SCALE, KIND, STRIDE, fits } from '../lib/toolpath-format.js';
import { SELECT_RED } from './view-widgets.js';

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

export const MAX_HIGHLIGHT = 20000;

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

// The decoder behind both builds: `step(count)` decodes up to `count` more
// samples and says whether all are done; `finish()` gives the table (or null).
function geometryBuilder(bytes, stride, palette) {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes?.buffer ?? bytes ?? [], bytes?.byteOffset ?? 0, bytes?.byteLength);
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

// The segment description handed to the page for a clicked or playing segment.
export function describeSegment(geo, i) {
  const lineFrom = geo.segLineFrom[i];
  const lineTo = geo.segLineTo[i];
  const sameSegments = [];
  let lineSeconds = 0;
  for (let k = 0; k < geo.segments; ++k) {
    if (geo.segLineFrom[k] <= lineTo && geo.segLineTo[k] >= lineFrom) {
      sameSegments.push(k);
      lineSeconds += geo.segSeconds[k];
    }
  }
  const cause = geo.segCause[i];
  const mode = geo.segMotionMode[i];
  const dist = geo.segDist[i];
  const secs = geo.segSeconds[i];
  return {
    segment: i,
    lineFrom,
    lineTo,
    seconds: secs,
    sameSegments,
    lineSeconds,
    lineSegments: sameSegments.length,
    kind: geo.segKind[i],
    cause,
    causeLabel: cause < CAUSE_STYLE.length ? t(CAUSE_STYLE[cause].label) : t('未知'),
    tool: geo.segTool[i],
    feed: geo.segFeed[i],
    rpm: geo.segRpm[i],
    motionMode: mode,
    plane: geo.segPlane[i],
    smoothing: geo.segSmoothing[i],
    motionLabel: t(MOTION_STYLE[motionSlot(mode)].label),
    actualFeed: dist > 0 && secs > 0 ? (dist / secs) * 60 : null,
  };
}

// Ascending, unique, finite lines only; the page's lists are trusted no further.
function cleanLines(lines) {
  if (!Array.isArray(lines) && !ArrayBuffer.isView(lines)) return [];
  const out = Array.from(lines, Number).filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return out.filter((x, k) => k === 0 || x !== out[k - 1]);
}

// Pairs [first, last] with finite ends, each ordered; null stays null.
function cleanRanges(ranges) {
  if (!Array.isArray(ranges)) return null;
  return ranges.filter((r) => Array.isArray(r) && r.length >= 2 && Number.isFinite(Number(r[0])) && Number.isFinite(Number(r[1])))
    .map((r) => [Math.min(Number(r[0]), Number(r[1])), Math.max(Number(r[0]), Number(r[1]))]);
}

export class PathLayers {
  // `geo` is the segment table, `theme` the viewer's colours, `invalidate`
  // asks for a frame.
  constructor(scene, geo, theme, invalidate) {
    this.scene = scene;
    this.geo = geo;
    this.n = geo.segments;
    this.invalidate = invalidate;
    const r = Math.max(geo.bounds.radius, 1);

    const pathGeo = new THREE.BufferGeometry();
    const posAttr = new THREE.BufferAttribute(geo.positions, 3);
    posAttr.setUsage(THREE.DynamicDrawUsage);
    pathGeo.setAttribute('position', posAttr);
    const colorAttr = new THREE.BufferAttribute(new Float32Array(this.n * 6), 3);
    pathGeo.setAttribute('color', colorAttr);
    pathGeo.boundingSphere = new THREE.Sphere(new THREE.Vector3(...geo.bounds.centre), r);
    this.pathGeo = pathGeo;
    this.posAttr = posAttr;
    this.colorAttr = colorAttr;
    this.pathMat = new THREE.LineBasicMaterial({ vertexColors: true });
    scene.add(new THREE.LineSegments(pathGeo, this.pathMat));

    // Not-yet-played layer and its stub from the tip to the true segment end.
    this.aheadGeo = new THREE.BufferGeometry();
    this.aheadGeo.setAttribute('position', posAttr);
    this.aheadMat = new THREE.LineBasicMaterial({ color: theme['--scene-ahead'], transparent: true, opacity: 0.35, depthWrite: false });
    this.aheadLine = new THREE.LineSegments(this.aheadGeo, this.aheadMat);
    this.aheadLine.frustumCulled = false;
    this.aheadLine.visible = false;
    scene.add(this.aheadLine);
    this.stubGeo = new THREE.BufferGeometry();
    this.stubGeo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(6), 3));
    this.aheadStub = new THREE.LineSegments(this.stubGeo, this.aheadMat);
    this.aheadStub.frustumCulled = false;
    this.aheadStub.visible = false;
    scene.add(this.aheadStub);

    // The highlight: its own copy of the highlighted segments' positions.
    this.hiGeo = new THREE.BufferGeometry();
    this.hiGeo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(0), 3));
    this.hiMat = new THREE.LineBasicMaterial({ color: new THREE.Color(SELECT_RED), depthTest: false, transparent: true, opacity: 0.95 });
    this.hiLine = new THREE.LineSegments(this.hiGeo, this.hiMat);
    this.hiLine.renderOrder = 1;
    this.hiLine.frustumCulled = false;
    this.hiLine.visible = false; // an empty overlay would still cost a draw call

    // Visible set: one byte per segment (null = all) and the ascending play
    // order of the visible segments (null = index order).
    this.visible = null;
    this.order = null;
    // Highlight as asked for (kept unfiltered, so un-hiding a file brings
    // it back) and as drawn.
    this.hiWanted = [];
    this.hiIndices = new Uint32Array(0);
    // Playback cut: while armed the first `shown` played segments are drawn
    // and the end of segment `tipSeg` is pulled to the tip; `ahead` draws
    // the rest faintly.
    this.armed = false;
    this.shown = 0;
    this.ahead = true;
    this.tipSeg = -1;
    this.tipFrac = 0;
    this.tipTrueEnd = new Float32Array(3);
    this.colorMode = 'motion';
  }

  // The highlight goes on top of everything else in the scene.
  addOverlays() {
    this.scene.add(this.hiLine);
  }

  setColorMode(mode) {
    this.colorMode = mode === 'cause' ? 'cause' : 'motion';
    this.colorAttr.array.set(this.colorMode === 'cause' ? this.geo.byCause : this.geo.byMotion);
    this.colorAttr.needsUpdate = true;
    this.invalidate();
    return this.colorMode;
  }

  // The true end of segment i, even while its end vertex is pulled to the tip.
  trueEnd(i, k) {
    return i === this.tipSeg ? this.tipTrueEnd[k] : this.geo.positions[i * 6 + 3 + k];
  }

  truePointAt(i, frac) {
    const p = this.geo.positions;
    return [0, 1, 2].map((k) => p[6 * i + k] + (this.trueEnd(i, k) - p[6 * i + k]) * frac);
  }

  // Only the end vertices that change are uploaded: three numbers per frame,
  // whatever the size of the path.
  setTip(i, frac) {
    const p = this.geo.positions;
    const attr = this.posAttr;
    if (this.tipSeg >= 0 && this.tipSeg !== i) {
      p.set(this.tipTrueEnd, this.tipSeg * 6 + 3);
      attr.addUpdateRange(this.tipSeg * 6 + 3, 3);
    }
    if (i >= 0 && i !== this.tipSeg) this.tipTrueEnd.set(p.subarray(i * 6 + 3, i * 6 + 6));
    this.tipSeg = i;
    this.tipFrac = frac;
    if (i >= 0) {
      for (let k = 0; k < 3; ++k) p[i * 6 + 3 + k] = p[i * 6 + k] + (this.tipTrueEnd[k] - p[i * 6 + k]) * frac;
      attr.addUpdateRange(i * 6 + 3, 3);
    }
    if (attr.updateRanges.length > 0) attr.needsUpdate = true;
  }

  // Playback moved: draw the first `shown` played segments, the one in
  // progress pulled to the tip (seg -1 for none).
  cutAt(shown, seg, frac) {
    this.shown = shown;
    this.pathGeo.setDrawRange(0, shown * 2);
    this.setTip(seg, frac);
    this.syncAhead();
  }

  // Playback stopped: the whole path again.
  showWhole() {
    this.armed = false;
    this.shown = 0;
    this.setTip(-1, 0);
    this.pathGeo.setDrawRange(0, Infinity);
    this.syncAhead();
  }

  setAhead(on) {
    this.ahead = on;
    this.syncAhead();
  }

  syncAhead() {
    const visible = this.armed && this.ahead;
    this.aheadLine.visible = visible;
    if (visible) this.aheadGeo.setDrawRange(this.shown * 2, Infinity);
    this.aheadStub.visible = visible && this.tipSeg >= 0;
    if (this.aheadStub.visible) {
      const a = this.stubGeo.getAttribute('position');
      const i = this.tipSeg;
      a.array.set(this.truePointAt(i, this.tipFrac), 0);
      a.array.set([this.trueEnd(i, 0), this.trueEnd(i, 1), this.trueEnd(i, 2)], 3);
      a.needsUpdate = true;
    }
    this.applyHighlightRange();
    this.invalidate();
  }

  // Only the played part is drawn (armed, faint layer off).
  liveOnly() {
    return this.armed && !this.ahead;
  }

  // The segments that can be clicked: what is drawn.
  shownMask() {
    return !this.armed || this.ahead ? this.visible : drawnMask(this.order, this.n, this.shown);
  }

  // Runs fn over the positions with the true end of the segment in progress
  // put back, and pulls it to the tip again afterwards.
  withTrueEnds(fn) {
    const p = this.geo.positions;
    const i = this.tipSeg;
    if (i < 0) return fn(p);
    const keep = [p[i * 6 + 3], p[i * 6 + 4], p[i * 6 + 5]];
    p.set(this.tipTrueEnd, i * 6 + 3);
    try {
      return fn(p);
    } finally {
      p.set(keep, i * 6 + 3);
    }
  }

  setHighlightSegments(indices) {
    this.hiWanted = indices;
    const vis = this.visible;
    let list = vis ? indices.filter((i) => vis[i] === 1) : indices;
    const total = list.length;
    const capped = total > MAX_HIGHLIGHT;
    if (capped) list = list.slice(0, MAX_HIGHLIGHT);
    const arr = new Float32Array(list.length * 6);
    const p = this.geo.positions;
    list.forEach((i, k) => {
      for (let c = 0; c < 6; ++c) arr[k * 6 + c] = c >= 3 ? this.trueEnd(i, c - 3) : p[i * 6 + c];
    });
    this.hiGeo.setAttribute('position', new THREE.BufferAttribute(arr, 3));
    this.hiIndices = Uint32Array.from(list);
    this.hiLine.visible = list.length > 0;
    this.applyHighlightRange();
    this.invalidate();
    return { shown: list.length, total, capped };
  }

  // While only the played part is drawn the highlight is cut with it: its
  // vertices are in ascending segment order, so one binary search per frame.
  applyHighlightRange() {
    if (!this.armed || this.ahead) this.hiGeo.setDrawRange(0, Infinity);
    else this.hiGeo.setDrawRange(0, 2 * prefixCount(this.hiIndices, drawnCutoff(this.order, this.n, this.shown)));
  }

  highlightLines(lines) {
    const sorted = cleanLines(lines);
    if (sorted.length === 0) return this.setHighlightSegments([]);
    const list = [];
    const first = sorted[0];
    const last = sorted[sorted.length - 1];
    const from = this.geo.segLineFrom;
    const to = this.geo.segLineTo;
    for (let i = 0; i < this.n; ++i) if (to[i] >= first && from[i] <= last && rangeHits(sorted, from[i], to[i])) list.push(i);
    return this.setHighlightSegments(list);
  }

  // Shows only the segments within the line ranges (null = all) by swapping
  // the index buffer shared with the faint layer; returns the new play order.
  setVisibleLineRanges(ranges) {
    const pairs = cleanRanges(ranges);
    const n = this.n;
    if (pairs === null) {
      this.visible = null;
      this.order = null;
      this.pathGeo.setIndex(null);
      this.aheadGeo.setIndex(null);
      return null;
    }
    const visible = new Uint8Array(n);
    const flat = Float64Array.from(pairs.flat());
    const from = this.geo.segLineFrom;
    const to = this.geo.segLineTo;
    let count = 0;
    for (let i = 0; i < n; ++i) {
      const f = from[i];
      const e = to[i];
      for (let k = 0; k < flat.length; k += 2) {
        if (f <= flat[k + 1] && e >= flat[k]) {
          visible[i] = 1;
          ++count;
          break;
        }
      }
    }
    const order = new Uint32Array(count);
    const idx = new Uint32Array(count * 2);
    for (let i = 0, k = 0; i < n; ++i) {
      if (!visible[i]) continue;
      order[k] = i;
      idx[2 * k] = 2 * i;
      idx[2 * k + 1] = 2 * i + 1;
      ++k;
    }
    const index = new THREE.BufferAttribute(idx, 1);
    this.pathGeo.setIndex(index);
    this.aheadGeo.setIndex(index);
    this.visible = visible;
    this.order = order;
    return order;
  }

  isSegmentVisible(i) {
    return Number.isInteger(i) && i >= 0 && i < this.n && (!this.visible || this.visible[i] === 1);
  }

  // The highest-indexed visible segment covering line n, or -1.
  lastVisibleCovering(line) {
    const { segLineFrom: from, segLineTo: to } = this.geo;
    for (let i = this.n - 1; i >= 0; --i) if (from[i] <= line && line <= to[i] && this.isSegmentVisible(i)) return i;
    return -1;
  }

  dispose() {
    for (const g of [this.pathGeo, this.aheadGeo, this.stubGeo, this.hiGeo]) g.dispose();
    for (const m of [this.pathMat, this.aheadMat, this.hiMat]) m.dispose();
  }
}
