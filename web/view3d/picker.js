// Picking on the 3-D view: a tap on the path selects it, a hover shows
// beforehand what a click would select (the segments of the line under the
// pointer and an arrow at its end). Picking runs in screen space over the
// positions without the library's ray caster, and only what is drawn can be
// picked.

import * as THREE from './vendor/three/three.module.min.js';
import { createTapDetector, kindOf, PICK_R } from './gesture.js';

const HOVER_MS = 50;
const HOVER_SLOP = 3;
const UP_Y = new THREE.Vector3(0, 1, 0);

// Scratch matrices of pickSegment; no per-viewer state.
const pickM = new THREE.Matrix4();
const pickInv = new THREE.Matrix4();

// Nearest segment to canvas point (sx, sy) within maxPx, in screen space, or
// -1. `visible` masks segments out (0 = hidden) or is null. A segment with an
// end at or behind the camera plane is skipped: its projection would land on
// the far side of the screen as a false near hit. Of equal distances the lower
// index wins. Nothing is allocated per segment.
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

export class Picker {
  // `layers` holds the positions and what is drawn; `onSelect(i)` receives a
  // tap's segment (-1 beside the path), and the hover runs only while
  // `active()` says a callback listens.
  constructor(scene, canvas, camera, layers, ink, size, invalidate) {
    this.canvas = canvas;
    this.camera = camera;
    this.layers = layers;
    this.size = size;
    this.invalidate = invalidate;
    this.onSelect = null;
    this.active = () => false;

    this.hoverGeo = new THREE.BufferGeometry();
    this.hoverGeo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(0), 3));
    this.hoverMat = new THREE.LineBasicMaterial({ color: ink, depthTest: false, transparent: true, opacity: 0.7 });
    this.hoverLine = new THREE.LineSegments(this.hoverGeo, this.hoverMat);
    this.hoverLine.renderOrder = 2;
    this.hoverLine.frustumCulled = false;
    this.hoverLine.visible = false;
    scene.add(this.hoverLine);
    // The arrow's cone is moved inside its group so that its tip is the group's origin.
    this.coneGeo = new THREE.ConeGeometry(0.34, 1, 14);
    this.coneMat = new THREE.MeshBasicMaterial({ color: ink, depthTest: false });
    const cone = new THREE.Mesh(this.coneGeo, this.coneMat);
    cone.position.y = -0.5;
    cone.renderOrder = 3;
    this.arrow = new THREE.Group();
    this.arrow.add(cone);
    this.arrow.visible = false;
    scene.add(this.arrow);

    this.hoverSeg = -1;
    this.hoverAt = { x: NaN, y: NaN, t: -Infinity };
    this.taps = createTapDetector();
    const point = (x, y) => {
      const rect = canvas.getBoundingClientRect();
      return { x: x - rect.left, y: y - rect.top, rect };
    };
    this.handlers = {
      pointerdown: (e) => this.taps.down(e),
      pointercancel: (e) => this.taps.cancel(e),
      pointerleave: () => this.showHover(-1),
      pointermove: (e) => {
        this.taps.move(e);
        if (!this.active()) return;
        if (this.taps.pointerCount > 0) {
          this.showHover(-1);
          return;
        }
        const now = performance.now();
        const at = this.hoverAt;
        if (now - at.t < HOVER_MS || Math.hypot(e.clientX - at.x, e.clientY - at.y) < HOVER_SLOP) return;
        at.x = e.clientX;
        at.y = e.clientY;
        at.t = now;
        const p = point(e.clientX, e.clientY);
        this.showHover(this.pickAt(p.x, p.y, p.rect, kindOf(e.pointerType)));
      },
      pointerup: (e) => {
        const tap = this.taps.up(e);
        if (!tap || !this.active()) return;
        const p = point(tap.x, tap.y);
        const i = this.pickAt(p.x, p.y, p.rect, tap.kind);
        this.showHover(-1);
        this.onSelect?.(i);
      },
    };
  }

  connect() {
    for (const [type, fn] of Object.entries(this.handlers)) this.canvas.addEventListener(type, fn);
  }

  disconnect() {
    for (const [type, fn] of Object.entries(this.handlers)) this.canvas.removeEventListener(type, fn);
  }

  // The segment at a canvas point: first within the mouse's radius, then
  // within the pointer kind's wider one. Click and hover share it, so the
  // preview and the click never disagree.
  pickAt(px, py, rect, kind) {
    const layers = this.layers;
    const mask = layers.shownMask();
    const w = rect.width || this.size().width;
    const h = rect.height || this.size().height;
    const pick = (p) => {
      let i = pickSegment(p, this.camera, w, h, px, py, PICK_R.mouse, mask);
      const wide = PICK_R[kind] ?? PICK_R.mouse;
      if (i < 0 && wide > PICK_R.mouse) i = pickSegment(p, this.camera, w, h, px, py, wide, mask);
      return i;
    };
    // The true positions unless only the played path is drawn.
    return layers.liveOnly() ? pick(layers.geo.positions) : layers.withTrueEnds(pick);
  }

  // The hover shows the segments of the line under the pointer: a walk over
  // i's neighbours only, because it runs every 50 ms.
  showHover(i) {
    if (i === this.hoverSeg) return;
    this.hoverSeg = i;
    const { hoverGeo, arrow, layers } = this;
    if (i < 0) {
      hoverGeo.setDrawRange(0, 0);
      this.hoverLine.visible = false;
      arrow.visible = false;
      this.invalidate();
      return;
    }
    const geo = layers.geo;
    const from = geo.segLineFrom[i];
    const to = geo.segLineTo[i];
    const same = (k) => geo.segLineFrom[k] <= to && geo.segLineTo[k] >= from;
    let lo = i;
    let hi = i;
    while (lo > 0 && same(lo - 1)) --lo;
    while (hi < geo.segments - 1 && same(hi + 1)) ++hi;
    const count = hi - lo + 1;
    let attr = hoverGeo.getAttribute('position');
    if (attr.array.length < count * 6) {
      attr = new THREE.BufferAttribute(new Float32Array(count * 6), 3);
      hoverGeo.setAttribute('position', attr);
    }
    const p = geo.positions;
    for (let k = 0; k < count; ++k) {
      const s = lo + k;
      for (let c = 0; c < 6; ++c) attr.array[k * 6 + c] = c >= 3 ? layers.trueEnd(s, c - 3) : p[s * 6 + c];
    }
    attr.needsUpdate = true;
    hoverGeo.setDrawRange(0, count * 2);
    this.hoverLine.visible = true;
    // The arrow points along the last segment of the line that has a length.
    let dir = null;
    for (let s = hi; s >= lo && !dir; --s) {
      const d = new THREE.Vector3(layers.trueEnd(s, 0) - p[s * 6], layers.trueEnd(s, 1) - p[s * 6 + 1], layers.trueEnd(s, 2) - p[s * 6 + 2]);
      if (d.lengthSq() > 0) dir = d.normalize();
    }
    arrow.visible = dir !== null;
    if (dir) {
      arrow.position.set(layers.trueEnd(hi, 0), layers.trueEnd(hi, 1), layers.trueEnd(hi, 2));
      arrow.quaternion.setFromUnitVectors(UP_Y, dir);
    }
    this.invalidate();
  }

  // The arrow keeps its screen size; wpp is world units per pixel.
  sizeMarkers(wpp, px) {
    if (this.arrow.visible) this.arrow.scale.setScalar(wpp * px);
  }

  dispose() {
    this.disconnect();
    this.hoverGeo.dispose();
    this.hoverMat.dispose();
    this.coneGeo.dispose();
    this.coneMat.dispose();
  }
}
