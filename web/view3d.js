// The 3-D toolpath view: the recorded samples of a run drawn as one buffer of
// line segments (one upload, one draw call at any size), coloured by motion
// or by the cause that limited the speed, under an orthographic camera with
// free rotation, with a tool model, an optional STL workpiece and playback in
// program time. Drawing happens only when something visible changed.
//
// Loaded on demand by the estimate page (dynamic import); three.js comes from
// the vendored copy beside this module.

import * as THREE from './vendor/three/three.module.min.js';
import { TrackballControls } from './vendor/three/TrackballControls.js';
import { t } from './i18n.js';
import { rangeHits } from './ncfind.js';
import { createTapDetector, kindOf, PICK_R } from './gesture.js';
import {
  buildBreakTimes, buildTimeline, clk, defaultSpeed, drawnCutoff, drawnMask, drawnSlots, locate, nextBreakAfter, orderIndexOf, playStep, prefixCount,
} from './playback.js';

// Bytes per sample; replaced by every non-zero stride the engine reports and
// kept for later viewers of the page.
export let STRIDE = 45;
export const RAPID = 1;
export const NON_MOTION = 2;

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

export const SELECT_RED = '#ff4438';
const TOOL_COLOR = 0x7f9ec4;
const WORKPIECE_COLOR = 0xb9bec4;
// Screen heights in pixels of the markers kept at constant size.
export const MARKER_PX = Object.freeze({ origin: 46, tip: 9, arrow: 15 });
export const MAX_HIGHLIGHT = 20000;
const HOVER_MS = 50;
const HOVER_SLOP = 3;
const COLOR_KEY = 'tarn.view3d_color';
const SHOW_KEY = 'tarn.view3d_show';
const REPORT_MS = 160;

export const THEME_FALLBACK = {
  '--scene-bg': '#23272b',
  '--scene-rapid': '#79828a',
  '--accent': '#2f7d5f',
  '--scene-grid': '#363b41',
  '--scene-frame': '#4d555d',
  '--scene-ink': '#ffffff',
  '--scene-ahead': '#9aa3ab',
  '--scene-halo': '#0b0d0f',
};

// A theme colour from the custom properties of the style sheet, or the fallback.
export function cssColor(name, fallback) {
  let value = '';
  try {
    value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  } catch {
    value = '';
  }
  return value || fallback;
}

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
const DEFAULT_PALETTE = { rapid: hexToLinear(THEME_FALLBACK['--scene-rapid']), accent: hexToLinear(THEME_FALLBACK['--accent']) };

export function motionSlot(mode) {
  return mode >= 0 && mode < MOTION_SLOT.length ? MOTION_SLOT[mode] : 1;
}

// Field offsets of a sample; a field that does not fit into a shorter stride
// reads as its neutral value instead of running into the next sample.
const F = { x: 0, kind: 12, limit: 13, line: 14, sec: 18, dist: 22, tool: 26, feed: 28, rpm: 32, mode: 36, plane: 37, smooth: 38, axis: 39 };

// Decodes the samples into the segment table: one entry per drawn segment,
// in time order, as parallel typed arrays. Returns null when there is nothing
// to draw (fewer than 2 samples, or no two consecutive motion samples).
export function buildGeometry(bytes, stride = STRIDE, palette = DEFAULT_PALETTE) {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes?.buffer ?? bytes ?? [], bytes?.byteOffset ?? 0, bytes?.byteLength);
  const n = Math.floor(u8.length / stride);
  if (n < 2) return null;
  const dv = new DataView(u8.buffer, u8.byteOffset, n * stride);
  const fits = (off, size) => off + size <= stride;
  const hXyz = fits(0, 12);
  const hKind = fits(12, 1);
  const hLimit = fits(13, 1);
  const hLine = fits(14, 4);
  const hSec = fits(18, 4);
  const hDist = fits(22, 4);
  const hTool = fits(26, 2);
  const hFeed = fits(28, 4);
  const hRpm = fits(32, 4);
  const hMode = fits(36, 1);
  const hPlane = fits(37, 1);
  const hSmooth = fits(38, 1);
  const hAxis = fits(39, 6);
  const kindOf = (s) => (hKind ? dv.getUint8(s * stride + F.kind) : 0);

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
  for (let cur = 1; cur < n; ++cur) {
    const bc = cur * stride;
    const bp = prev * stride;
    const kind = hKind ? dv.getUint8(bc + F.kind) : 0;
    if (kind !== NON_MOTION && prevKind !== NON_MOTION) {
      const p = m * 6;
      let finite = true;
      for (let k = 0; k < 3; ++k) {
        const a = hXyz ? dv.getFloat32(bp + 4 * k, true) : 0;
        const e = hXyz ? dv.getFloat32(bc + 4 * k, true) : 0;
        positions[p + k] = a;
        positions[p + 3 + k] = e;
        segAxis[p + k] = hAxis ? dv.getInt16(bp + F.axis + 2 * k, true) / 32767 : k === 2 ? 1 : 0;
        segAxis[p + 3 + k] = hAxis ? dv.getInt16(bc + F.axis + 2 * k, true) / 32767 : k === 2 ? 1 : 0;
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
      const lc = hLine ? dv.getUint32(bc + F.line, true) : 0;
      const lp = hLine ? dv.getUint32(bp + F.line, true) : 0;
      segLineTo[m] = lc;
      segLineFrom[m] = lc > lp && lp > 0 ? lp + 1 : lc;
      const secs = hSec ? dv.getFloat32(bc + F.sec, true) : 0;
      segSeconds[m] = secs > 0 ? secs : 0;
      const cause = hLimit ? dv.getUint8(bc + F.limit) : 0;
      const mode = hMode ? dv.getUint8(bc + F.mode) : 0;
      segKind[m] = kind;
      segCause[m] = cause;
      segDist[m] = hDist ? dv.getFloat32(bc + F.dist, true) : 0;
      segTool[m] = hTool ? dv.getUint16(bc + F.tool, true) : 0;
      segFeed[m] = hFeed ? dv.getFloat32(bc + F.feed, true) : 0;
      segRpm[m] = hRpm ? dv.getFloat32(bc + F.rpm, true) : 0;
      segMotionMode[m] = mode;
      segPlane[m] = hPlane ? dv.getUint8(bc + F.plane) : 0;
      segSmoothing[m] = hSmooth ? dv.getUint8(bc + F.smooth) : 0;

      let c;
      if (kind === RAPID) c = palette.rapid;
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
      const secs = hSec ? dv.getFloat32(bc + F.sec, true) : 0;
      if (secs > 0) pendingDwell += secs;
    }
    prev = cur;
    prevKind = kind;
  }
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

// Tool model length: readable as a tool on any part, never a flat disc.
export function toolLength(radius, dia) {
  return Math.max(radius * 0.3, dia * 2.5);
}

// A tool axis as a unit vector: missing components read as 0, 0, 1; a
// vector of (almost) no length stands upright.
export function unitAxis(axis) {
  let x = Number(axis?.[0] ?? 0);
  let y = Number(axis?.[1] ?? 0);
  let z = Number(axis?.[2] ?? 1);
  if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(z)) [x, y, z] = [0, 0, 1];
  const len2 = x * x + y * y + z * z;
  if (len2 < 1e-9) return [0, 0, 1];
  const len = Math.sqrt(len2);
  return [x / len, y / len, z / len];
}

// Tool axis along segment i at frac (linear; placeTool normalises).
export function axisAtOf(geo, i, frac) {
  if (!geo?.segAxis || !(i >= 0) || i >= geo.segments) return null;
  const f = Math.min(1, Math.max(0, Number.isFinite(frac) ? frac : 0));
  const a = geo.segAxis;
  return [0, 1, 2].map((k) => a[6 * i + k] + (a[6 * i + 3 + k] - a[6 * i + k]) * f);
}

function readStorage(key) {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeStorage(key, value) {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // A blocked storage only loses the remembered setting.
  }
}

function readShow() {
  try {
    const v = JSON.parse(readStorage(SHOW_KEY) ?? 'null');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

function noPath() {
  const e = new Error(t('這支程式沒有運動指令（只有換刀、暫停或 M 碼），沒有路徑可畫'));
  e.code = 'no-path';
  return e;
}

const SVG = 'http://www.w3.org/2000/svg';

function icon(parts) {
  const svg = document.createElementNS(SVG, 'svg');
  for (const [k, v] of [['viewBox', '0 0 16 16'], ['width', '16'], ['height', '16'], ['fill', 'none'], ['stroke', 'currentColor'],
    ['stroke-width', '1.3'], ['stroke-linejoin', 'round'], ['stroke-linecap', 'round'], ['aria-hidden', 'true'], ['focusable', 'false']])
    svg.setAttribute(k, v);
  for (const part of parts) {
    const filled = part.startsWith('F ');
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', filled ? part.slice(2) : part);
    if (filled) path.setAttribute('fill', 'currentColor');
    svg.append(path);
  }
  return svg;
}

function button(text, title, onClick, pressed, aria) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'view-btn';
  if (typeof text === 'string') b.textContent = text;
  else {
    b.append(text);
    b.classList.add('view-btn-icon');
  }
  if (title) b.title = title;
  if (aria) b.setAttribute('aria-label', aria);
  b.addEventListener('click', onClick);
  if (pressed !== undefined) {
    b.setPressed = (v) => {
      b.classList.toggle('on', !!v);
      b.setAttribute('aria-pressed', v ? 'true' : 'false');
    };
    b.setPressed(pressed);
  }
  return b;
}

function group(label) {
  const g = document.createElement('div');
  g.className = 'view-group';
  g.setAttribute('role', 'group');
  g.setAttribute('aria-label', label);
  return g;
}

const CUBE = 'M8 1.6L13.5 4.8L13.5 11.2L8 14.4L2.5 11.2L2.5 4.8Z M8 8L2.5 4.8 M8 8L13.5 4.8 M8 8L8 14.4';
const ICONS = {
  iso: [CUBE],
  top: ['F M8 1.6L13.5 4.8L8 8L2.5 4.8Z', CUBE],
  front: ['F M2.5 4.8L8 8L8 14.4L2.5 11.2Z', CUBE],
  right: ['F M8 8L13.5 4.8L13.5 11.2L8 14.4Z', CUBE],
  flip: ['F M6.9 2.8L6.9 13.2L1.9 8Z', 'M9.1 2.8L9.1 13.2L14.1 8Z', 'M8 1.4V14.6'],
  fit: ['M2 5.5V2h3.5 M10.5 2H14v3.5 M14 10.5V14h-3.5 M5.5 14H2v-3.5'],
  home: ['M4 3.4v9.2', 'F M12.6 3.4L6.2 8l6.4 4.6z'],
  back: ['M10 4.2L6.2 8 10 11.8'],
  play: ['F M5.2 3.4L12.6 8 5.2 12.6z'],
  pause: ['F M5.6 3.7h1.7v8.6H5.6z', 'F M8.7 3.7h1.7v8.6H8.7z'],
  forward: ['M6.2 4.2L10 8l-3.8 3.8'],
  step: ['M2.6 4.3h6', 'M2.6 8h6', 'M2.6 11.7h6', 'F M10.6 5.6L13.2 8l-2.6 2.4z'],
  stop: ['F M4.2 4.2h7.6v7.6H4.2z'],
};

// Nearest segment to canvas point (sx, sy) within maxPx, in screen space, or
// -1. `visible` masks segments out (0 = hidden) or is null. A segment with an
// end at or behind the camera plane is skipped: its projection would land on
// the far side of the screen as a false near hit. Of equal distances the lower
// index wins. Nothing is allocated per segment.
const pickM = new THREE.Matrix4();
const pickInv = new THREE.Matrix4();
export function pickSegment(positions, camera, width, height, sx, sy, maxPx, visible) {
  pickInv.copy(camera.matrixWorld).invert();
  pickM.multiplyMatrices(camera.projectionMatrix, pickInv);
  const e = pickM.elements;
  const hw = width / 2;
  const hh = height / 2;
  const count = Math.floor(positions.length / 6);
  let best = maxPx * maxPx;
  let found = -1;
  for (let i = 0; i < count; ++i) {
    if (visible && !visible[i]) continue;
    const o = i * 6;
    const ax = positions[o], ay = positions[o + 1], az = positions[o + 2];
    const bx = positions[o + 3], by = positions[o + 4], bz = positions[o + 5];
    const aw = e[3] * ax + e[7] * ay + e[11] * az + e[15];
    const bw = e[3] * bx + e[7] * by + e[11] * bz + e[15];
    if (!(aw > 1e-6) || !(bw > 1e-6)) continue;
    const x0 = ((e[0] * ax + e[4] * ay + e[8] * az + e[12]) / aw) * hw + hw;
    const y0 = (-(e[1] * ax + e[5] * ay + e[9] * az + e[13]) / aw) * hh + hh;
    const x1 = ((e[0] * bx + e[4] * by + e[8] * bz + e[12]) / bw) * hw + hw;
    const y1 = (-(e[1] * bx + e[5] * by + e[9] * bz + e[13]) / bw) * hh + hh;
    const dx = x1 - x0;
    const dy = y1 - y0;
    const len2 = dx * dx + dy * dy;
    let u = len2 > 0 ? ((sx - x0) * dx + (sy - y0) * dy) / len2 : 0;
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    const qx = x0 + u * dx - sx;
    const qy = y0 + u * dy - sy;
    const d2 = qx * qx + qy * qy;
    if (d2 < best) {
      best = d2;
      found = i;
    }
  }
  return found;
}

// Every non-zero stride the engine reports replaces STRIDE for this and later
// viewers; a value that is not a positive whole number is ignored.
export function useStride(stride) {
  if (Number.isInteger(stride) && stride > 0) STRIDE = stride;
  return STRIDE;
}

export function createViewer(host, bytes, stride, opts = {}) {
  useStride(stride);

  // Theme colours, read once.
  const theme = {};
  for (const [name, fallback] of Object.entries(THEME_FALLBACK)) {
    // A value the library cannot read leaves the fallback in place.
    const c = new THREE.Color(fallback);
    const value = cssColor(name, fallback);
    if (value !== fallback) c.setStyle(value);
    theme[name] = c;
  }
  const linear = (c) => [c.r, c.g, c.b];
  const geo = buildGeometry(bytes, STRIDE, { rapid: linear(theme['--scene-rapid']), accent: linear(theme['--accent']) });
  if (!geo) throw noPath();
  const n = geo.segments;
  const r = Math.max(geo.bounds.radius, 1);
  const centre = new THREE.Vector3(...geo.bounds.centre);
  const size = [0, 1, 2].map((k) => geo.bounds.max[k] - geo.bounds.min[k]);
  const spans = Array.isArray(opts?.travelSpans) ? opts.travelSpans : [];
  const overTravel = [0, 1, 2].some((k) => Number(spans[k]) > 0 && size[k] > Number(spans[k]));

  const disposers = [];
  const listen = (target, type, fn, options) => {
    target.addEventListener(type, fn, options);
    disposers.push(() => target.removeEventListener(type, fn, options));
  };

  // Scene and path.
  const scene = new THREE.Scene();
  scene.background = theme['--scene-bg'];
  const pathGeo = new THREE.BufferGeometry();
  const posAttr = new THREE.BufferAttribute(geo.positions, 3);
  posAttr.setUsage(THREE.DynamicDrawUsage);
  pathGeo.setAttribute('position', posAttr);
  const colorAttr = new THREE.BufferAttribute(new Float32Array(n * 6), 3);
  pathGeo.setAttribute('color', colorAttr);
  pathGeo.boundingSphere = new THREE.Sphere(centre.clone(), r);
  const pathMat = new THREE.LineBasicMaterial({ vertexColors: true });
  const path = new THREE.LineSegments(pathGeo, pathMat);
  scene.add(path);

  // Not-yet-played layer and its stub from the tip to the true segment end.
  const aheadGeo = new THREE.BufferGeometry();
  aheadGeo.setAttribute('position', posAttr);
  const aheadMat = new THREE.LineBasicMaterial({ color: theme['--scene-ahead'], transparent: true, opacity: 0.35, depthWrite: false });
  const aheadLine = new THREE.LineSegments(aheadGeo, aheadMat);
  aheadLine.frustumCulled = false;
  aheadLine.visible = false;
  scene.add(aheadLine);
  const stubGeo = new THREE.BufferGeometry();
  stubGeo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(6), 3));
  const aheadStub = new THREE.LineSegments(stubGeo, aheadMat);
  aheadStub.frustumCulled = false;
  aheadStub.visible = false;
  scene.add(aheadStub);

  // Lights for the tool and the workpiece (the path is unlit).
  const ambient = new THREE.AmbientLight(0xffffff, 0.75);
  const sun = new THREE.DirectionalLight(0xffffff, 0.6);
  sun.position.set(1, -1, 1);
  scene.add(ambient, sun);

  // Tool model: a red tip ball of constant screen size and a translucent
  // schematic cylinder along the tool axis.
  let toolDia = 10;
  const tipGeo = new THREE.SphereGeometry(0.5, 16, 12);
  const tipMat = new THREE.MeshBasicMaterial({ color: SELECT_RED });
  const tip = new THREE.Mesh(tipGeo, tipMat);
  tip.visible = false;
  scene.add(tip);
  let cylGeo = null;
  let cylMat = null;
  let cyl = null;
  let arrow = null;
  const UP_Y = new THREE.Vector3(0, 1, 0);

  // Workpiece.
  let workpiece = null;
  const wpOffset = [0, 0, 0];

  // Camera, renderer, controls.
  let width = host.clientWidth || 800;
  let height = host.clientHeight || 480;
  const createW = width;
  const createH = height;
  const half = r * 1.15;
  const camera = new THREE.OrthographicCamera(-half * width / height, half * width / height, half, -half, -1000000, 1000000);
  camera.up.set(0, 0, 1);
  const renderer = new THREE.WebGLRenderer({ antialias: true });
  renderer.setPixelRatio(Math.min(globalThis.devicePixelRatio || 1, 2));
  renderer.setSize(width, height);
  const canvas = renderer.domElement;
  canvas.style.touchAction = 'none';
  canvas.className = 'view-canvas';
  host.append(canvas);

  const controls = new TrackballControls(camera, canvas);
  // The view zooms on the wheel itself (toward the cursor); the middle-button
  // drag and the two-finger pinch of the controls keep zooming.
  if (controls._onMouseWheel) canvas.removeEventListener('wheel', controls._onMouseWheel);
  controls.target.copy(centre);
  controls.staticMoving = true;
  controls.rotateSpeed = 3.0;
  controls.minZoom = 0.001;
  controls.maxZoom = 10000;
  controls.mouseButtons = { LEFT: THREE.MOUSE.PAN, MIDDLE: THREE.MOUSE.DOLLY, RIGHT: THREE.MOUSE.ROTATE };

  let dirty = true;
  const invalidate = () => {
    dirty = true;
  };
  controls.addEventListener('change', invalidate);

  const ndc = new THREE.Vector3();
  const before = new THREE.Vector3();
  listen(canvas, 'wheel', (e) => {
    e.preventDefault();
    e.stopImmediatePropagation();
    const rect = canvas.getBoundingClientRect();
    if (!(rect.width > 0 && rect.height > 0)) return;
    ndc.set(((e.clientX - rect.left) / rect.width) * 2 - 1, -((e.clientY - rect.top) / rect.height) * 2 + 1, 0);
    camera.updateMatrixWorld();
    before.copy(ndc).unproject(camera);
    const dy = Number(e.deltaY) || 0;
    const factor = Math.exp(-Math.sign(dy) * Math.min(Math.abs(dy) / 100, 3) * 0.12);
    camera.zoom = Math.min(10000, Math.max(0.001, camera.zoom * factor));
    camera.updateProjectionMatrix();
    const after = ndc.clone().unproject(camera);
    before.sub(after);
    camera.position.add(before);
    controls.target.add(before);
    controls.update();
    invalidate();
  }, { passive: false, capture: true });

  // Views (direction from the target to the camera, up vector).
  function view(dir, up) {
    camera.up.copy(up);
    camera.position.copy(centre).addScaledVector(dir, 3 * r);
    camera.zoom = 1;
    camera.updateProjectionMatrix();
    controls.target.copy(centre);
    camera.lookAt(centre);
    controls.update();
    invalidate();
  }
  const Z = new THREE.Vector3(0, 0, 1);
  const VIEWS = {
    ISO: () => view(new THREE.Vector3(0.7, -0.9, 0.7), Z),
    TOP: () => view(new THREE.Vector3(0, 0, 1), new THREE.Vector3(0, 1, 0)),
    FRONT: () => view(new THREE.Vector3(0, -1, 0), Z),
    RIGHT: () => view(new THREE.Vector3(1, 0, 0), Z),
    FLIP: () => {
      const d = camera.position.clone().sub(controls.target);
      // No direction, or one along the up vector, gives no defined view.
      if (!(d.lengthSq() > 0) || d.clone().normalize().cross(camera.up).lengthSq() < 1e-12) return VIEWS.ISO();
      return view(d.normalize().negate(), camera.up.clone());
    },
    FIT: () => {
      const d = camera.position.clone().sub(controls.target);
      if (d.lengthSq() === 0) return VIEWS.ISO();
      return view(d.normalize(), camera.up.clone());
    },
  };

  // Scene furniture: ground grid, the program's box, the origin marker.
  const furniture = [];
  const gridColor = theme['--scene-grid'];
  const grid = new THREE.GridHelper(r * 4, 20, gridColor, gridColor);
  grid.rotation.x = Math.PI / 2;
  grid.position.set(centre.x, centre.y, centre.z - r);
  scene.add(grid);
  furniture.push(grid);
  const boxCentre = [0, 1, 2].map((k) => (Number.isFinite(geo.bounds.min[k]) ? (geo.bounds.min[k] + geo.bounds.max[k]) / 2 : 0));
  const boxShape = new THREE.BoxGeometry(...size.map((v) => Math.max(Number.isFinite(v) ? v : 0, 0.000001)));
  const boxEdges = new THREE.EdgesGeometry(boxShape);
  boxShape.dispose();
  const boxMat = new THREE.LineBasicMaterial(overTravel
    ? { color: new THREE.Color(SELECT_RED), transparent: true, opacity: 0.9 }
    : { color: theme['--scene-frame'], transparent: true, opacity: 0.5 });
  const box = new THREE.LineSegments(boxEdges, boxMat);
  box.position.set(...boxCentre);
  scene.add(box);
  furniture.push(box);
  const AXIS_COLORS = [0xff5b4d, 0x3ddc7a, 0x4aa8ff];
  const turn = (obj, axis) => {
    if (axis === 0) obj.rotation.z = -Math.PI / 2;
    if (axis === 2) obj.rotation.x = Math.PI / 2;
  };
  const originMarker = new THREE.Group();
  {
    const halo = new THREE.MeshBasicMaterial({ color: theme['--scene-halo'], side: THREE.BackSide });
    const piece = (geom, mat, at) => {
      const m = new THREE.Mesh(geom, mat);
      m.position.y = at;
      return m;
    };
    const pieces = [halo];
    for (let a = 0; a < 3; ++a) {
      const core = new THREE.MeshBasicMaterial({ color: AXIS_COLORS[a] });
      const g = new THREE.Group();
      g.add(piece(new THREE.CylinderGeometry(0.026, 0.026, 0.9, 10), core, 0.45), piece(new THREE.CylinderGeometry(0.056, 0.056, 0.93, 10), halo, 0.45),
        piece(new THREE.ConeGeometry(0.095, 0.26, 14), core, 1), piece(new THREE.ConeGeometry(0.15, 0.33, 14), halo, 1));
      turn(g, a);
      originMarker.add(g);
      pieces.push(core);
    }
    const ballMat = new THREE.MeshBasicMaterial({ color: 0xe8ecf0 });
    pieces.push(ballMat);
    originMarker.add(new THREE.Mesh(new THREE.SphereGeometry(0.055, 16, 12), ballMat), new THREE.Mesh(new THREE.SphereGeometry(0.095, 16, 12), halo));
    disposers.push(() => {
      originMarker.traverse((o) => o.geometry?.dispose());
      for (const m of pieces) m.dispose();
    });
  }
  scene.add(originMarker);
  furniture.push(originMarker);
  disposers.push(() => {
    grid.geometry.dispose();
    grid.material.dispose();
    boxEdges.dispose();
    boxMat.dispose();
  });

  // Axis triad in the bottom-right corner: its own scene and camera.
  const triadScene = new THREE.Scene();
  const triadCam = new THREE.OrthographicCamera(-1.8, 1.8, 1.8, -1.8, 0.1, 10);
  {
    const owned = [];
    for (let a = 0; a < 3; ++a) {
      const color = AXIS_COLORS[a];
      const end = [0, 0, 0];
      end[a] = 1;
      const lg = new THREE.BufferGeometry().setAttribute('position', new THREE.Float32BufferAttribute([0, 0, 0, ...end], 3));
      const lm = new THREE.LineBasicMaterial({ color });
      const cg = new THREE.ConeGeometry(0.09, 0.26, 12);
      const cm = new THREE.MeshBasicMaterial({ color });
      const head = new THREE.Mesh(cg, cm);
      head.position.set(...end);
      turn(head, a);
      const letter = document.createElement('canvas');
      letter.width = 64;
      letter.height = 64;
      const g2 = letter.getContext('2d');
      if (g2) {
        g2.font = 'bold 44px system-ui, sans-serif';
        g2.textAlign = 'center';
        g2.textBaseline = 'middle';
        g2.fillStyle = '#' + new THREE.Color(color).getHexString();
        g2.fillText('XYZ'[a], 32, 34);
      }
      const tex = new THREE.CanvasTexture(letter);
      tex.colorSpace = THREE.SRGBColorSpace;
      const sm = new THREE.SpriteMaterial({ map: tex, depthTest: false, depthWrite: false });
      const sprite = new THREE.Sprite(sm);
      sprite.position.set(...end.map((v) => v * 1.45));
      sprite.scale.setScalar(0.62);
      triadScene.add(new THREE.Line(lg, lm), head, sprite);
      owned.push(lg, lm, cg, cm, tex, sm);
      // All sprites share one geometry of the library; every renderer that
      // drew it listens for its dispose event and stays reachable until then.
      if (a === 0) owned.push(sprite.geometry);
    }
    disposers.push(() => owned.forEach((o) => o.dispose()));
  }
  let triadSize = 0;
  const triadDir = new THREE.Vector3();
  function renderTriad() {
    const w = canvas.clientWidth || width;
    const h = canvas.clientHeight || height;
    const sizePx = Math.min(96, Math.max(64, Math.round(Math.min(w, h) * 0.14)));
    const pad = 6;
    const lift = Math.min(bottomH + 8 + pad, Math.max(0, h - sizePx - pad));
    triadSize = sizePx;
    camera.getWorldDirection(triadDir);
    triadCam.position.copy(triadDir).multiplyScalar(-3);
    triadCam.up.copy(camera.up);
    triadCam.lookAt(0, 0, 0);
    renderer.autoClear = false;
    renderer.setViewport(w - sizePx - pad, lift, sizePx, sizePx);
    renderer.setScissor(w - sizePx - pad, lift, sizePx, sizePx);
    renderer.setScissorTest(true);
    renderer.clearDepth();
    renderer.render(triadScene, triadCam);
    renderer.setViewport(0, 0, w, h);
    renderer.setScissor(0, 0, w, h);
    renderer.setScissorTest(false);
    renderer.autoClear = true;
  }

  // Tool placement.
  function sizeMarkers() {
    const ch = canvas.clientHeight || height;
    const wpp = (camera.top - camera.bottom) / (camera.zoom * ch);
    if (tip.visible && Number.isFinite(wpp) && wpp > 0) tip.scale.setScalar(wpp * MARKER_PX.tip);
    if (arrow?.visible && Number.isFinite(wpp) && wpp > 0) arrow.scale.setScalar(wpp * MARKER_PX.arrow);
    if (originMarker.visible && Number.isFinite(wpp) && wpp > 0) originMarker.scale.setScalar(wpp * MARKER_PX.origin);
  }
  function placeTool(point, axis) {
    if (!point) {
      tip.visible = false;
      if (cyl) cyl.visible = false;
      invalidate();
      return;
    }
    tip.position.set(point[0], point[1], point[2]);
    tip.visible = true;
    if (!cyl) {
      cylGeo = new THREE.CylinderGeometry(1, 1, 1, 28, 1, false);
      cylMat = new THREE.MeshLambertMaterial({ color: TOOL_COLOR, transparent: true, opacity: 0.3, side: THREE.DoubleSide, depthWrite: false });
      cyl = new THREE.Mesh(cylGeo, cylMat);
      scene.add(cyl);
    }
    const len = toolLength(r, toolDia);
    cyl.scale.set(toolDia / 2, len, toolDia / 2);
    const a = new THREE.Vector3(...unitAxis(axis));
    cyl.quaternion.setFromUnitVectors(UP_Y, a);
    cyl.position.set(point[0], point[1], point[2]).addScaledVector(a, len / 2);
    cyl.visible = true;
    invalidate();
  }
  const axisAt = (i, frac) => axisAtOf(geo, i, frac);
  function pointAt(i, frac) {
    const p = geo.positions;
    return [0, 1, 2].map((k) => p[6 * i + k] + (p[6 * i + 3 + k] - p[6 * i + k]) * frac);
  }

  // Colour modes and legend.
  const swatches = document.createElement('div');
  swatches.className = 'view-swatches';
  const bottom = document.createElement('div');
  bottom.className = 'view-bottom';
  let bottomH = 0;
  const measureBottom = () => {
    bottomH = bottom.offsetHeight;
  };
  let colorMode = 'motion';
  const modeButtons = {};
  function swatch(colorHex, label) {
    const s = document.createElement('span');
    s.className = 'view-swatch';
    const i = document.createElement('i');
    i.style.background = colorHex;
    s.append(i, document.createTextNode(label));
    return s;
  }
  function renderLegend(mode) {
    swatches.replaceChildren();
    if (mode === 'cause') {
      for (const c of geo.causesSeen) swatches.append(swatch(CAUSE_STYLE[c].color, t(CAUSE_STYLE[c].label)));
      swatches.append(swatch('#' + theme['--scene-rapid'].getHexString(), t('快速移動（不參與歸因）')));
    } else {
      for (const s of geo.motionsSeen) swatches.append(swatch(MOTION_STYLE[s].color, t(MOTION_STYLE[s].label)));
    }
    measureBottom();
  }
  function setColorMode(mode) {
    colorMode = mode === 'cause' ? 'cause' : 'motion';
    colorAttr.array.set(colorMode === 'cause' ? geo.byCause : geo.byMotion);
    colorAttr.needsUpdate = true;
    modeButtons.motion?.setPressed(colorMode === 'motion');
    modeButtons.cause?.setPressed(colorMode === 'cause');
    renderLegend(colorMode);
    invalidate();
    writeStorage(COLOR_KEY, colorMode);
  }

  // Toolbar.
  const bar = document.createElement('div');
  bar.className = 'view-bar';
  const modes = group(t('上色模式'));
  modeButtons.motion = button(t('運動'), t('依動作上色（快速移動／直線切削／圓弧切削）—— CAM 的慣用配色'), () => setColorMode('motion'), false);
  modeButtons.cause = button(t('進給分析'), t('依主導限制上色 —— 一眼看出哪一段在拖時間'), () => setColorMode('cause'), false);
  modes.append(modeButtons.motion, modeButtons.cause);
  const sep = document.createElement('span');
  sep.className = 'view-sep';
  bar.append(modes, sep);
  for (const [key, ic, title, aria] of [
    ['ISO', ICONS.iso, '等角視圖', '等角'], ['TOP', ICONS.top, '上視（沿 -Z 看）', '上'],
    ['FRONT', ICONS.front, '前視（沿 +Y 看）', '前'], ['RIGHT', ICONS.right, '右視（沿 -X 看）', '右'],
    ['FLIP', ICONS.flip, '從對面看（上↔下、前↔後、右↔左）', '反轉'], ['FIT', ICONS.fit, '把全部路徑擺回畫面裡（角度不變）', '全部'],
  ]) bar.append(button(icon(ic), t(title), () => VIEWS[key](), undefined, t(aria)));

  // Display toggles; only the not-yet-played layer has scene content so far.
  let showAhead = true;
  const stored = readShow();
  const toggles = [
    ['grid', '格線', '顯示或隱藏地面格線'], ['box', '外框', '顯示或隱藏路徑的外接方框'],
    ['origin', '工件原點', '顯示或隱藏程式座標的原點（G54 的零點）'],
    ['ahead', '未走', '播放中把還沒走到的路徑畫成淡色（看得到才點得到）'],
  ];
  const shown = {};
  const toggled = { grid, box, origin: originMarker };
  for (const [id, label, title] of toggles) {
    shown[id] = typeof stored[id] === 'boolean' ? stored[id] : true;
    if (toggled[id]) toggled[id].visible = shown[id];
    const b = button(t(label), t(title), () => {
      shown[id] = !shown[id];
      b.setPressed(shown[id]);
      const obj = readShow();
      obj[id] = shown[id];
      writeStorage(SHOW_KEY, JSON.stringify(obj));
      if (toggled[id]) toggled[id].visible = shown[id];
      if (id === 'ahead') {
        showAhead = shown[id];
        syncAhead();
      }
      invalidate();
    }, shown[id]);
    bar.append(b);
  }
  showAhead = shown.ahead;

  const hint = document.createElement('span');
  hint.className = 'view-legend';
  bar.append(hint);
  const coarse = globalThis.matchMedia ? globalThis.matchMedia('(pointer: coarse)') : null;
  const pointerHint = () => (coarse?.matches ? t('單指旋轉 · 雙指平移縮放') : t('左鍵平移 · 右鍵旋轉 · 滾輪縮放（往游標方向）'));
  let focusTitle = '';
  const renderHint = () => {
    hint.textContent = focusTitle || pointerHint();
  };
  if (coarse) listen(coarse, 'change', renderHint);
  renderHint();
  host.append(bar);

  // Playback state.
  let armed = false;
  let playing = false;
  let playT = 0;
  let playShown = 0;
  let playOrder = null;
  let playTimeline = null;
  let playTotal = 0;
  let playSpeed = 1;
  let playLast = 0;
  let breakLines = null;
  let breakTimes = new Float64Array(0);
  let lastStopT = 0;
  let sinceLast = null;
  let tipSeg = -1;
  let tipFrac = 0;
  let lastReport = 0;
  let lastReportSeg = -1;
  let onPlay = null;
  let onPick = null;

  const locateAt = (sec) => locate(playTimeline, geo.segDwell, geo.segSeconds, playOrder, sec);
  const playedAt = (k) => (playOrder ? playOrder[k] : k);
  const playedCount = () => (playOrder ? playOrder.length : n);
  const startOf = (k) => (k > 0 ? playTimeline.cum[k - 1] : 0);

  function setDrawn(count) {
    if (count === null) pathGeo.setDrawRange(0, Infinity);
    else pathGeo.setDrawRange(0, count * 2);
  }
  // Only the end vertices that change are uploaded: three numbers per frame,
  // whatever the size of the path.
  function setTip(i, frac) {
    const p = geo.positions;
    if (tipSeg >= 0 && tipSeg !== i) {
      p.set(tipTrueEnd, tipSeg * 6 + 3);
      posAttr.addUpdateRange(tipSeg * 6 + 3, 3);
    }
    if (i >= 0 && i !== tipSeg) tipTrueEnd.set(p.subarray(i * 6 + 3, i * 6 + 6));
    tipSeg = i;
    tipFrac = frac;
    if (i >= 0) {
      for (let k = 0; k < 3; ++k) p[i * 6 + 3 + k] = p[i * 6 + k] + (tipTrueEnd[k] - p[i * 6 + k]) * frac;
      posAttr.addUpdateRange(i * 6 + 3, 3);
    }
    if (posAttr.updateRanges.length > 0) posAttr.needsUpdate = true;
  }
  const tipTrueEnd = new Float32Array(3);
  // The true end of segment i, even while its end vertex is pulled to the tip.
  const trueEnd = (i, k) => (i === tipSeg ? tipTrueEnd[k] : geo.positions[i * 6 + 3 + k]);
  const truePointAt = (i, frac) => [0, 1, 2].map((k) => geo.positions[6 * i + k] + (trueEnd(i, k) - geo.positions[6 * i + k]) * frac);

  function syncAhead() {
    const visible = armed && showAhead;
    aheadLine.visible = visible;
    if (visible) aheadGeo.setDrawRange(playShown * 2, Infinity);
    aheadStub.visible = visible && tipSeg >= 0;
    if (aheadStub.visible) {
      const a = stubGeo.getAttribute('position');
      const from = truePointAt(tipSeg, tipFrac);
      a.array.set(from, 0);
      a.array.set([trueEnd(tipSeg, 0), trueEnd(tipSeg, 1), trueEnd(tipSeg, 2)], 3);
      a.needsUpdate = true;
    }
    applyHighlightRange();
    invalidate();
  }

  function seek(sec) {
    if (!playTimeline || !(playTotal > 0)) return;
    playT = Math.min(playTotal, Math.max(0, Number.isFinite(sec) ? sec : 0));
    const at = locateAt(playT);
    if (at.seg < 0) return;
    if (armed) {
      playShown = drawnSlots(at);
      setDrawn(playShown);
      setTip(at.frac > 0 && at.frac < 1 ? at.seg : -1, at.frac);
      syncAhead();
      placeTool(truePointAt(at.seg, at.frac), axisAt(at.seg, at.frac));
    }
    onPlayTick();
    invalidate();
  }
  function arm() {
    if (!armed) {
      armed = true;
      seek(playT);
    }
  }
  function play() {
    if (!playTimeline || !(playTotal > 0)) return;
    if (playT >= playTotal) playT = 0;
    arm();
    playing = true;
    playLast = performance.now();
    lastStopT = playT;
    sinceLast = null;
    seek(playT);
  }
  function pause() {
    playing = false;
    onPlayTick();
    invalidate();
  }
  function stopPlayback() {
    playing = false;
    armed = false;
    sinceLast = null;
    lastStopT = 0;
    playShown = 0;
    playT = 0;
    setTip(-1, 0);
    setDrawn(null);
    syncAhead();
    placeTool(null);
    lastReportSeg = -1;
    onPlayTick();
    invalidate();
  }
  function report(force) {
    if (!onPlay) return;
    const at = locateAt(playT);
    if (at.seg < 0) return;
    const now = performance.now();
    if (!force && (now - lastReport < REPORT_MS || at.seg === lastReportSeg)) return;
    lastReport = now;
    lastReportSeg = at.seg;
    onPlay(describeSegment(geo, at.seg));
  }
  function advance() {
    const now = performance.now();
    const dt = Math.min((now - playLast) / 1000, 0.25);
    playLast = now;
    if (playT >= playTotal) {
      pause();
      return;
    }
    const next = playT + dt * playSpeed;
    const hit = nextBreakAfter(breakTimes, playT);
    if (hit !== null && hit <= next) {
      seek(hit);
      playing = false;
      sinceLast = hit - lastStopT;
      lastStopT = hit;
      report(true);
      onPlayTick();
      return;
    }
    seek(next);
    report(false);
  }
  function rebuildBreakTimes() {
    const times = [];
    if (playTimeline && breakLines) {
      for (const line of breakLines) {
        const i = firstCovering(line);
        if (i < 0) continue;
        const k = orderIndexOf(playOrder, i);
        if (k >= 0) times.push(startOf(k));
      }
    }
    breakTimes = buildBreakTimes(times);
  }
  function firstCovering(line) {
    for (let i = 0; i < n; ++i) if (geo.segLineFrom[i] <= line && line <= geo.segLineTo[i]) return i;
    return -1;
  }
  function rebuildTimeline() {
    const lastPlayed = playedCount() > 0 && playedAt(playedCount() - 1) === n - 1;
    playTimeline = buildTimeline(geo.segDwell, geo.segSeconds, playOrder, lastPlayed ? geo.trailingDwell : 0);
    playTotal = playTimeline.total;
    rebuildBreakTimes();
    playT = Math.min(playT, playTotal);
    if (armed) seek(playT);
    onPlayTick();
  }
  function seekToSegment(i) {
    if (!playTimeline || !(playTotal > 0) || !(i >= 0) || i >= n) return false;
    const k = orderIndexOf(playOrder, i);
    if (k < 0) return false;
    playing = false;
    seek(startOf(k));
    return true;
  }
  function seekToLine(line) {
    const i = firstCovering(line);
    return i < 0 ? false : seekToSegment(i);
  }
  function stepLine() {
    if (!playTimeline || !(playTotal > 0)) return false;
    const at = locateAt(playT);
    if (at.seg < 0) return false;
    let k = orderIndexOf(playOrder, at.seg) + (at.frac >= 1 ? 1 : 0);
    if (k < 0 || k >= playedCount()) return false;
    const here = geo.segLineTo[playedAt(k)];
    for (; k < playedCount(); ++k) {
      const i = playedAt(k);
      if (geo.segLineTo[i] !== here) return seekToSegment(i);
    }
    return false;
  }
  const step = () => playStep(playTotal);

  // Play bar.
  const playBar = document.createElement('div');
  playBar.className = 'view-play';
  const moveBy = (d) => {
    arm();
    seek(playT + d);
    report(true);
  };
  const home = button(icon(ICONS.home), t('回到開頭（Home）'), () => {
    arm();
    seek(0);
    report(true);
  }, undefined, t('回到開頭'));
  const back = button(icon(ICONS.back), t('往回一步（←，整支的 5%）'), () => moveBy(-step()), undefined, t('往回一步'));
  const playIcon = icon(ICONS.play);
  playIcon.classList.add('pi-play');
  const pauseIcon = icon(ICONS.pause);
  pauseIcon.classList.add('pi-pause');
  const playBtn = button(playIcon, t('播放刀具路徑（空白鍵）—— 時間是等比例的，慢的地方真的會慢'), () => (playing ? pause() : play()), undefined, t('播放'));
  playBtn.append(pauseIcon);
  playBtn.classList.add('view-btn-play');
  const fwd = button(icon(ICONS.forward), t('往前一步（→，整支的 5%）'), () => moveBy(step()), undefined, t('往前一步'));
  const stepBtn = button(icon(ICONS.step), t('單步：跳到下一行 NC 的開頭'), () => {
    arm();
    stepLine();
    report(true);
  }, undefined, t('單步'));
  const scrub = document.createElement('input');
  scrub.type = 'range';
  scrub.className = 'view-scrub';
  scrub.min = '0';
  scrub.max = '1000';
  scrub.step = '1';
  scrub.value = '0';
  scrub.setAttribute('aria-label', t('播放進度'));
  listen(scrub, 'input', () => {
    playing = false;
    arm();
    seek((Number(scrub.value) / 1000) * playTotal);
    report(true);
  });
  const clock = document.createElement('span');
  clock.className = 'view-clock';
  const since = document.createElement('span');
  since.className = 'view-since';
  const speeds = group(t('播放速度'));
  const speedButtons = [1, 10, 100].map((s) => {
    const b = button('×' + s, t('播放速度（相對於真實時間）'), () => setSpeed(s), false);
    b.speed = s;
    return b;
  });
  speeds.append(...speedButtons);
  function setSpeed(s) {
    playSpeed = s;
    for (const b of speedButtons) b.setPressed(b.speed === s);
  }
  const stopBtn = button(icon(ICONS.stop), t('停止播放，放回整條路徑（Esc）'), () => stopPlayback(), undefined, t('停止播放'));
  stopBtn.classList.add('view-btn-stop');
  playBar.append(home, back, playBtn, fwd, stepBtn, scrub, clock, since, speeds, stopBtn);
  bottom.append(swatches, playBar);
  host.append(bottom);

  // Play-bar refresh; runs every playing frame, so the page is only touched
  // where something changed (a style or text write costs a layout).
  function onPlayTick() {
    const label = playing ? t('暫停') : t('播放');
    if (playBtn.getAttribute('aria-label') !== label) playBtn.setAttribute('aria-label', label);
    playBtn.classList.toggle('on', playing);
    const v = String(playTotal > 0 ? Math.round((playT / playTotal) * 1000) : 0);
    if (scrub.value !== v || scrub.style.getPropertyValue('--pct') === '') {
      scrub.value = v;
      scrub.style.setProperty('--pct', String(Number(v) / 10));
    }
    const text = clk(playT) + ' / ' + clk(playTotal);
    if (clock.textContent !== text) clock.textContent = text;
    since.hidden = sinceLast === null;
    const note = sinceLast === null ? '' : t('距上一停點 {t}', { t: clk(sinceLast) });
    if (since.textContent !== note) since.textContent = note;
    stopBtn.hidden = !armed;
  }

  // Keyboard, on the host only: keys typed elsewhere never start playback.
  const onKey = (e) => {
    const fromChild = e.target !== host;
    const isSpace = e.key === ' ' || e.key === 'Spacebar';
    if (fromChild && (isSpace || e.target === scrub)) return;
    if (isSpace) playing ? pause() : play();
    else if (e.key === 'ArrowLeft') moveBy(-step());
    else if (e.key === 'ArrowRight') moveBy(step());
    else if (e.key === 'Home') {
      arm();
      seek(0);
      report(true);
    } else if (e.key === 'Escape' && (playing || armed)) stopPlayback();
    else return;
    e.preventDefault();
    invalidate();
  };
  const onFocusIn = (e) => {
    const el = e.target;
    focusTitle = el instanceof HTMLElement && el.tagName === 'BUTTON' && el.title ? el.title : '';
    renderHint();
  };
  const onFocusOut = () => {
    focusTitle = '';
    renderHint();
  };
  listen(host, 'keydown', onKey);
  listen(host, 'focusin', onFocusIn);
  listen(host, 'focusout', onFocusOut);
  // A click on the view gives the host the keyboard.
  listen(canvas, 'pointerdown', () => {
    if (document.activeElement !== host) host.focus({ preventScroll: true });
  });

  // Picking, hover, highlight and the visible set. What cannot be seen cannot
  // be clicked or highlighted.
  let segVisible = null;
  let hiWanted = [];
  let hiIndices = new Uint32Array(0);
  const hiGeo = new THREE.BufferGeometry();
  hiGeo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(0), 3));
  const hiMat = new THREE.LineBasicMaterial({ color: new THREE.Color(SELECT_RED), depthTest: false, transparent: true, opacity: 0.95 });
  const hiLine = new THREE.LineSegments(hiGeo, hiMat);
  hiLine.renderOrder = 1;
  hiLine.frustumCulled = false;
  hiLine.visible = false; // an empty overlay would still cost a draw call
  scene.add(hiLine);
  const ink = theme['--scene-ink'];
  const hoverGeo = new THREE.BufferGeometry();
  hoverGeo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(0), 3));
  const hoverMat = new THREE.LineBasicMaterial({ color: ink, depthTest: false, transparent: true, opacity: 0.7 });
  const hoverLine = new THREE.LineSegments(hoverGeo, hoverMat);
  hoverLine.renderOrder = 2;
  hoverLine.frustumCulled = false;
  hoverLine.visible = false;
  scene.add(hoverLine);
  const coneGeo = new THREE.ConeGeometry(0.34, 1, 14);
  const coneMat = new THREE.MeshBasicMaterial({ color: ink, depthTest: false });
  const cone = new THREE.Mesh(coneGeo, coneMat);
  cone.position.y = -0.5;
  cone.renderOrder = 3;
  arrow = new THREE.Group();
  arrow.add(cone);
  arrow.visible = false;
  scene.add(arrow);
  let hoverSeg = -1;
  const hoverAt = { x: NaN, y: NaN, t: -Infinity };
  const taps = createTapDetector();

  const shownMask = () => (!armed || showAhead ? segVisible : drawnMask(playOrder, n, playShown));
  function pickAt(px, py, rect, kind) {
    const mask = shownMask();
    const live = armed && !showAhead;
    const p = geo.positions;
    // The true positions unless only the played path is drawn: the end of the
    // segment in progress is put back for the search and pulled again after.
    const pulled = !live && tipSeg >= 0 ? tipSeg : -1;
    const keep = pulled >= 0 ? [p[pulled * 6 + 3], p[pulled * 6 + 4], p[pulled * 6 + 5]] : null;
    if (keep) p.set(tipTrueEnd, pulled * 6 + 3);
    const w = rect.width || width;
    const h = rect.height || height;
    let i = pickSegment(p, camera, w, h, px, py, PICK_R.mouse, mask);
    const wide = PICK_R[kind] ?? PICK_R.mouse;
    if (i < 0 && wide > PICK_R.mouse) i = pickSegment(p, camera, w, h, px, py, wide, mask);
    if (keep) p.set(keep, pulled * 6 + 3);
    return i;
  }
  function toolToCursorOrAway() {
    if (armed) seek(playT);
    else placeTool(null);
  }
  function setHighlightSegments(indices) {
    hiWanted = indices;
    let list = segVisible ? indices.filter((i) => segVisible[i] === 1) : indices;
    const total = list.length;
    const capped = total > MAX_HIGHLIGHT;
    if (capped) list = list.slice(0, MAX_HIGHLIGHT);
    const arr = new Float32Array(list.length * 6);
    const p = geo.positions;
    list.forEach((i, k) => {
      for (let c = 0; c < 6; ++c) arr[k * 6 + c] = c >= 3 ? trueEnd(i, c - 3) : p[i * 6 + c];
    });
    hiGeo.setAttribute('position', new THREE.BufferAttribute(arr, 3));
    hiIndices = Uint32Array.from(list);
    hiLine.visible = list.length > 0;
    applyHighlightRange();
    invalidate();
    return { shown: list.length, total, capped };
  }
  function applyHighlightRange() {
    if (!armed || showAhead) hiGeo.setDrawRange(0, Infinity);
    else hiGeo.setDrawRange(0, 2 * prefixCount(hiIndices, drawnCutoff(playOrder, n, playShown)));
  }
  // Ascending, unique, integer lines only; the page's lists are trusted no further.
  function cleanLines(lines) {
    if (!Array.isArray(lines) && !ArrayBuffer.isView(lines)) return [];
    const out = Array.from(lines, Number).filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
    return out.filter((x, k) => k === 0 || x !== out[k - 1]);
  }
  function highlightLines(lines) {
    const sorted = cleanLines(lines);
    if (sorted.length === 0) return setHighlightSegments([]);
    const list = [];
    const first = sorted[0];
    const last = sorted[sorted.length - 1];
    const from = geo.segLineFrom;
    const to = geo.segLineTo;
    for (let i = 0; i < n; ++i) if (to[i] >= first && from[i] <= last && rangeHits(sorted, from[i], to[i])) list.push(i);
    return setHighlightSegments(list);
  }
  function setVisibleLineRanges(ranges) {
    const pairs = Array.isArray(ranges)
      ? ranges.filter((r) => Array.isArray(r) && r.length >= 2 && Number.isFinite(Number(r[0])) && Number.isFinite(Number(r[1])))
        .map((r) => [Math.min(Number(r[0]), Number(r[1])), Math.max(Number(r[0]), Number(r[1]))])
      : null;
    if (pairs === null) {
      segVisible = null;
      playOrder = null;
      pathGeo.setIndex(null);
      aheadGeo.setIndex(null);
    } else {
      segVisible = new Uint8Array(n);
      const flat = Float64Array.from(pairs.flat());
      const from = geo.segLineFrom;
      const to = geo.segLineTo;
      let count = 0;
      for (let i = 0; i < n; ++i) {
        const f = from[i];
        const e = to[i];
        for (let k = 0; k < flat.length; k += 2) {
          if (f <= flat[k + 1] && e >= flat[k]) {
            segVisible[i] = 1;
            ++count;
            break;
          }
        }
      }
      const order = new Uint32Array(count);
      const idx = new Uint32Array(count * 2);
      for (let i = 0, k = 0; i < n; ++i) {
        if (!segVisible[i]) continue;
        order[k] = i;
        idx[2 * k] = 2 * i;
        idx[2 * k + 1] = 2 * i + 1;
        ++k;
      }
      const index = new THREE.BufferAttribute(idx, 1);
      pathGeo.setIndex(index);
      aheadGeo.setIndex(index);
      playOrder = order;
    }
    placeTool(null);
    showHover(-1);
    rebuildTimeline();
    setHighlightSegments(hiWanted);
    invalidate();
  }
  const isSegmentVisible = (i) => Number.isInteger(i) && i >= 0 && i < n && (!segVisible || segVisible[i] === 1);
  function placeToolAtLine(line) {
    const ln = Number(line);
    let last = -1;
    for (let i = n - 1; i >= 0; --i) {
      if (geo.segLineFrom[i] <= ln && ln <= geo.segLineTo[i] && isSegmentVisible(i)) {
        last = i;
        break;
      }
    }
    if (last < 0) {
      toolToCursorOrAway();
      return { placed: false, exact: false, from: ln, to: ln };
    }
    placeTool(truePointAt(last, 1), axisAt(last, 1));
    return { placed: true, exact: geo.segLineTo[last] === ln, from: geo.segLineFrom[last], to: geo.segLineTo[last] };
  }
  function showHover(i) {
    if (i === hoverSeg) return;
    hoverSeg = i;
    if (i < 0) {
      hoverGeo.setDrawRange(0, 0);
      hoverLine.visible = false;
      arrow.visible = false;
      invalidate();
      return;
    }
    const from = geo.segLineFrom[i];
    const to = geo.segLineTo[i];
    const same = (k) => geo.segLineFrom[k] <= to && geo.segLineTo[k] >= from;
    let lo = i;
    let hi = i;
    while (lo > 0 && same(lo - 1)) --lo;
    while (hi < n - 1 && same(hi + 1)) ++hi;
    const count = hi - lo + 1;
    let attr = hoverGeo.getAttribute('position');
    if (attr.array.length < count * 6) {
      attr = new THREE.BufferAttribute(new Float32Array(count * 6), 3);
      hoverGeo.setAttribute('position', attr);
    }
    const p = geo.positions;
    for (let k = 0; k < count; ++k) {
      const s = lo + k;
      for (let c = 0; c < 6; ++c) attr.array[k * 6 + c] = c >= 3 ? trueEnd(s, c - 3) : p[s * 6 + c];
    }
    attr.needsUpdate = true;
    hoverGeo.setDrawRange(0, count * 2);
    hoverLine.visible = true;
    // The arrow points along the last segment of the line that has a length.
    let dir = null;
    for (let s = hi; s >= lo && !dir; --s) {
      const d = new THREE.Vector3(trueEnd(s, 0) - p[s * 6], trueEnd(s, 1) - p[s * 6 + 1], trueEnd(s, 2) - p[s * 6 + 2]);
      if (d.lengthSq() > 0) dir = d.normalize();
    }
    arrow.visible = dir !== null;
    if (dir) {
      arrow.position.set(trueEnd(hi, 0), trueEnd(hi, 1), trueEnd(hi, 2));
      arrow.quaternion.setFromUnitVectors(UP_Y, dir);
    }
    invalidate();
  }
  function canvasPoint(e) {
    const rect = canvas.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top, rect };
  }
  listen(canvas, 'pointerdown', (e) => taps.down(e));
  listen(canvas, 'pointercancel', (e) => taps.cancel(e));
  listen(canvas, 'pointerleave', () => showHover(-1));
  listen(canvas, 'pointermove', (e) => {
    taps.move(e);
    if (!onPick) return;
    if (taps.pointerCount > 0) {
      showHover(-1);
      return;
    }
    const now = performance.now();
    if (now - hoverAt.t < HOVER_MS || Math.hypot(e.clientX - hoverAt.x, e.clientY - hoverAt.y) < HOVER_SLOP) return;
    hoverAt.x = e.clientX;
    hoverAt.y = e.clientY;
    hoverAt.t = now;
    const at = canvasPoint(e);
    showHover(pickAt(at.x, at.y, at.rect, kindOf(e.pointerType)));
  });
  listen(canvas, 'pointerup', (e) => {
    const tap = taps.up(e);
    if (!tap || !onPick) return;
    const at = canvasPoint({ clientX: tap.x, clientY: tap.y });
    const i = pickAt(at.x, at.y, at.rect, tap.kind);
    showHover(-1);
    if (i < 0) {
      setHighlightSegments([]);
      toolToCursorOrAway();
      onPick(null);
      return;
    }
    const info = describeSegment(geo, i);
    setHighlightSegments(info.sameSegments);
    placeTool(truePointAt(i, 1), axisAt(i, 1));
    onPick(info);
  });

  // Timeline, default speed, stored colour mode, starting view.
  rebuildTimeline();
  setSpeed(defaultSpeed(playTotal));
  setColorMode(readStorage(COLOR_KEY) === 'cause' ? 'cause' : 'motion');
  VIEWS.ISO();
  measureBottom();

  // Resize: the view keeps its height in model units.
  function resize() {
    width = host.clientWidth || createW;
    height = host.clientHeight || createH;
    camera.left = -half * width / height;
    camera.right = half * width / height;
    camera.updateProjectionMatrix();
    renderer.setSize(width, height);
    controls.handleResize();
    measureBottom();
    invalidate();
  }
  let observer = null;
  if (typeof ResizeObserver === 'function') {
    observer = new ResizeObserver(() => resize());
    observer.observe(host);
  }
  listen(window, 'resize', resize);

  // Render loop: on demand.
  let raf = 0;
  let disposed = false;
  let drawCalls = 0;
  function frame() {
    if (disposed) return;
    raf = requestAnimationFrame(frame);
    if (playing) advance();
    const dist = camera.position.distanceTo(controls.target);
    const cw = canvas.clientWidth;
    if (cw > 0 && dist > 0) controls.panSpeed = cw / dist;
    controls.update();
    if (dirty) {
      dirty = false;
      sizeMarkers();
      renderer.render(scene, camera);
      drawCalls = renderer.info.render.calls;
      renderTriad();
      frames += 1;
    }
  }
  let frames = 0;
  raf = requestAnimationFrame(frame);

  function releaseWorkpiece() {
    if (!workpiece) return;
    scene.remove(workpiece);
    workpiece.geometry.dispose();
    workpiece.material.dispose();
    workpiece = null;
  }

  const viewer = {
    segments: n,
    extents: size,
    overTravel,
    set onPick(fn) {
      onPick = typeof fn === 'function' ? fn : null;
    },
    set onPlay(fn) {
      onPlay = typeof fn === 'function' ? fn : null;
    },
    snapshot() {
      try {
        if (renderer.getContext().isContextLost()) return null;
        renderer.render(scene, camera);
        const url = canvas.toDataURL('image/png');
        return url.startsWith('data:image/png;base64,') ? url : null;
      } catch {
        return null;
      }
    },
    seekToSegment,
    seekToLine,
    setBreakLines(lines) {
      breakLines = Array.isArray(lines) ? lines.slice() : null;
      rebuildBreakTimes();
      invalidate();
    },
    highlightLines,
    clearHighlight() {
      setHighlightSegments([]);
    },
    setVisibleLineRanges,
    isSegmentVisible,
    placeToolAtLine,
    pickAt,
    setToolDiameter(mm) {
      const v = typeof mm === 'number' ? mm : typeof mm === 'string' && mm.trim() !== '' ? Number(mm) : NaN;
      if (!Number.isFinite(v) || v <= 0) return;
      toolDia = v;
      if (cyl?.visible) {
        const a = UP_Y.clone().applyQuaternion(cyl.quaternion);
        placeTool([tip.position.x, tip.position.y, tip.position.z], [a.x, a.y, a.z]);
      }
    },
    loadWorkpiece(positions) {
      releaseWorkpiece();
      const count = Math.floor((positions?.length ?? 0) / 9) * 9;
      const g = new THREE.BufferGeometry();
      g.setAttribute('position', new THREE.BufferAttribute(Float32Array.from(positions.subarray ? positions.subarray(0, count) : positions.slice(0, count)), 3));
      g.computeVertexNormals();
      g.computeBoundingBox();
      const mat = new THREE.MeshLambertMaterial({ color: WORKPIECE_COLOR, transparent: true, opacity: 0.55, side: THREE.DoubleSide });
      workpiece = new THREE.Mesh(g, mat);
      workpiece.position.set(...wpOffset);
      scene.add(workpiece);
      invalidate();
      const b = g.boundingBox;
      return { triangles: count / 9, size: [b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z] };
    },
    clearWorkpiece() {
      if (!workpiece) return;
      releaseWorkpiece();
      invalidate();
    },
    setWorkpieceOffset(x, y, z) {
      [x, y, z].forEach((v, k) => {
        const num = Number(v);
        wpOffset[k] = Number.isFinite(num) ? num : 0;
      });
      if (workpiece) workpiece.position.set(...wpOffset);
      invalidate();
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      cancelAnimationFrame(raf);
      for (const g of [pathGeo, aheadGeo, stubGeo, tipGeo, cylGeo, hiGeo, hoverGeo, coneGeo]) g?.dispose();
      for (const m of [pathMat, aheadMat, tipMat, cylMat, hiMat, hoverMat, coneMat]) m?.dispose();
      releaseWorkpiece();
      observer?.disconnect();
      for (const off of disposers) off();
      controls.removeEventListener('change', invalidate);
      controls.dispose();
      bottom.remove();
      renderer.dispose();
      // dispose() frees what three.js allocated but keeps the context alive;
      // browsers allow only a few, so each view gives its own back.
      renderer.forceContextLoss();
      host.replaceChildren();
    },
    // Inside the view, for picking and playback; also what the tests drive.
    placeTool,
    axisAt,
    setColorMode,
    invalidate,
    get state() {
      const axis = cyl ? UP_Y.clone().applyQuaternion(cyl.quaternion) : null;
      return {
        armed, playing, playT, playTotal, playSpeed, playShown, tipSeg, sinceLast, colorMode, drawCalls, frames, toolDia,
        highlight: hiIndices.length, hover: hoverSeg, triad: triadSize,
        shown: { grid: grid.visible, box: box.visible, origin: originMarker.visible, ahead: showAhead },
        boxRed: overTravel,
        view: { dir: camera.position.clone().sub(controls.target).normalize().toArray(), up: camera.up.toArray() },
        tool: cyl?.visible ? { tip: tip.position.toArray(), axis: axis.toArray(), scale: cyl.scale.toArray() } : null,
        workpiece: workpiece ? workpiece.position.toArray() : null,
      };
    },
  };
  return viewer;
}
