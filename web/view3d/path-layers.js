// The toolpath as the 3-D view draws it: the layers over the one shared
// position buffer of the segment table (built by path-decode.js): the path
// itself (cut at the playback cursor while playback is armed), the faint
// not-yet-played layer with its stub to the tip, and the red highlight.
// Hiding files swaps an index buffer; nothing here rebuilds the geometry
// after creation. The path's positions and colours live in buffers of the
// layers' own (PathBuffer), sent to the graphics process in slices.

import * as THREE from './vendor/three/three.module.min.js';
import { t } from '../lib/i18n.js';
import { drawnCutoff, drawnMask, prefixCount } from './playback.js';
import { rangeHits } from '../lib/sorted.js';
import { CAUSE_STYLE, MOTION_STYLE, motionSlot } from './path-decode.js';
import { SELECT_RED } from './view-widgets.js';

export const MAX_HIGHLIGHT = 20000;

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

// Bytes of a path buffer sent to the graphics process in one call, and the
// time a task spends sending them before it gives the page its turn.
const SLICE_BYTES = 1 << 20;
const FILL_TASK_MS = 8;

// Three floats per vertex of the path in a WebGL buffer of its own. The
// library, given the array, would send it whole in one call at the first
// frame, and for a long path (tens of megabytes) that call holds the page;
// this one is made empty at once and filled a slice at a time (sendSlice),
// before the first frame. Later changes send only what changed.
class PathBuffer {
  constructor(gl, array, usage) {
    this.gl = gl;
    this.array = array;
    this.usage = usage;
    // Floats sent so far, from the start.
    this.sent = 0;
    this.make(array.byteLength);
    this.attr = new THREE.GLBufferAttribute(this.buffer, gl.FLOAT, 3, 4, array.length / 3);
  }

  // A new buffer holding `data`: a size (empty) or the array.
  make(data) {
    const { gl } = this;
    this.buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, data, this.usage);
  }

  // A lost context takes the buffer with it; once the context is back the
  // buffer is made again from the array, which holds what was sent and what
  // was still to send.
  restore() {
    this.make(this.array);
    this.sent = this.array.length;
    this.attr.setBuffer(this.buffer);
    this.attr.needsUpdate = true;
  }

  send(start, count) {
    const { gl } = this;
    if (count <= 0) return;
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferSubData(gl.ARRAY_BUFFER, start * 4, this.array, start, count);
  }

  full() {
    return this.sent >= this.array.length;
  }

  sendSlice() {
    const count = Math.min(SLICE_BYTES / 4, this.array.length - this.sent);
    this.send(this.sent, count);
    this.sent += count;
  }

  // Floats [start, start + count) changed: sent now if the fill has passed them.
  changed(start, count) {
    this.send(start, Math.min(start + count, this.sent) - start);
  }

  dispose() {
    this.gl.deleteBuffer(this.buffer);
  }
}

export class PathLayers {
  // `geo` is the segment table, `theme` the viewer's colours, `invalidate`
  // asks for a frame; the path's buffers are made on `gl`, the renderer's
  // context, and filled by fill().
  constructor(scene, geo, theme, invalidate, gl) {
    this.scene = scene;
    this.geo = geo;
    this.n = geo.segments;
    this.invalidate = invalidate;
    const r = Math.max(geo.bounds.radius, 1);

    const pathGeo = new THREE.BufferGeometry();
    this.positions = new PathBuffer(gl, geo.positions, gl.DYNAMIC_DRAW);
    this.colors = new PathBuffer(gl, new Float32Array(this.n * 6), gl.STATIC_DRAW);
    const posAttr = this.positions.attr;
    pathGeo.setAttribute('position', posAttr);
    pathGeo.setAttribute('color', this.colors.attr);
    pathGeo.boundingSphere = new THREE.Sphere(new THREE.Vector3(...geo.bounds.centre), r);
    this.pathGeo = pathGeo;
    this.pathMat = new THREE.LineBasicMaterial({ vertexColors: true });
    scene.add(new THREE.LineSegments(pathGeo, this.pathMat));
    // The library makes its own buffers again when a lost context comes
    // back; these are the layers' to make, and the view is drawn anew.
    this.canvas = gl.canvas;
    this.restored = () => {
      this.positions.restore();
      this.colors.restore();
      invalidate();
    };
    this.canvas.addEventListener('webglcontextrestored', this.restored);

    // Not-yet-played layer and its stub from the tip to the true segment end.
    this.aheadGeo = new THREE.BufferGeometry();
    this.aheadGeo.setAttribute('position', posAttr);
    // The library sorts transparent layers by their sphere, and cannot work
    // one out from a buffer it does not hold.
    this.aheadGeo.boundingSphere = pathGeo.boundingSphere.clone();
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
    // None yet: the first setColorMode fills the colours.
    this.colorMode = null;
  }

  // The path's positions and colours sent, slice after slice, a step ending
  // once it has sent for FILL_TASK_MS; the colour mode is set before, so that
  // the colours are sent once.
  *fill() {
    let since = performance.now();
    for (const buffer of [this.positions, this.colors]) {
      while (!buffer.full()) {
        if (performance.now() - since >= FILL_TASK_MS) {
          yield;
          since = performance.now();
        }
        buffer.sendSlice();
      }
    }
  }

  // The highlight goes on top of everything else in the scene.
  addOverlays() {
    this.scene.add(this.hiLine);
  }

  setColorMode(mode) {
    const next = mode === 'cause' ? 'cause' : 'motion';
    if (next !== this.colorMode) {
      this.colorMode = next;
      const { colors } = this;
      colors.array.set(next === 'cause' ? this.geo.byCause : this.geo.byMotion);
      colors.changed(0, colors.array.length);
    }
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

  // Only the end vertices that change are sent: three numbers per frame,
  // whatever the size of the path.
  setTip(i, frac) {
    const p = this.geo.positions;
    const { positions } = this;
    if (this.tipSeg >= 0 && this.tipSeg !== i) {
      p.set(this.tipTrueEnd, this.tipSeg * 6 + 3);
      positions.changed(this.tipSeg * 6 + 3, 3);
    }
    if (i >= 0 && i !== this.tipSeg) this.tipTrueEnd.set(p.subarray(i * 6 + 3, i * 6 + 6));
    this.tipSeg = i;
    this.tipFrac = frac;
    if (i >= 0) {
      for (let k = 0; k < 3; ++k) p[i * 6 + 3 + k] = p[i * 6 + k] + (this.tipTrueEnd[k] - p[i * 6 + k]) * frac;
      positions.changed(i * 6 + 3, 3);
    }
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
    this.canvas.removeEventListener('webglcontextrestored', this.restored);
    this.positions.dispose();
    this.colors.dispose();
  }
}
