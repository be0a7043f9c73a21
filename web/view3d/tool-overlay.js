// The display aids of the 3-D view: the tool model (an exact red tip ball of
// constant screen size and a schematic translucent cylinder along the tool
// axis) and an STL workpiece shown beside the path, with the two lights that
// only these lit materials use. Display only: nothing reads them.

import * as THREE from './vendor/three/three.module.min.js';
import { SELECT_RED } from './view-widgets.js';

const TOOL_COLOR = 0x7f9ec4;
const WORKPIECE_COLOR = 0xb9bec4;
const UP_Y = new THREE.Vector3(0, 1, 0);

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

// Tool axis along segment i at frac (linear; placing normalises).
export function axisAtOf(geo, i, frac) {
  if (!geo?.segAxis || !(i >= 0) || i >= geo.segments) return null;
  const f = Math.min(1, Math.max(0, Number.isFinite(frac) ? frac : 0));
  const a = geo.segAxis;
  return [0, 1, 2].map((k) => a[6 * i + k] + (a[6 * i + 3 + k] - a[6 * i + k]) * f);
}

export class ToolOverlay {
  // `radius` is the path's bounding radius (for the tool's length).
  constructor(scene, radius, invalidate) {
    this.scene = scene;
    this.radius = radius;
    this.invalidate = invalidate;
    this.dia = 10;
    this.lights = [new THREE.AmbientLight(0xffffff, 0.75), new THREE.DirectionalLight(0xffffff, 0.6)];
    this.lights[1].position.set(1, -1, 1);
    scene.add(...this.lights);
    this.tipGeo = new THREE.SphereGeometry(0.5, 16, 12);
    this.tipMat = new THREE.MeshBasicMaterial({ color: SELECT_RED });
    this.tip = new THREE.Mesh(this.tipGeo, this.tipMat);
    this.tip.visible = false;
    scene.add(this.tip);
    // The cylinder is made at the first placement.
    this.cyl = null;
    this.workpiece = null;
    this.offset = [0, 0, 0];
  }

  // Tip at the point, body up the tool axis; no point hides the tool.
  place(point, axis) {
    const { tip } = this;
    if (!point) {
      tip.visible = false;
      if (this.cyl) this.cyl.visible = false;
      this.invalidate();
      return;
    }
    tip.position.set(point[0], point[1], point[2]);
    tip.visible = true;
    if (!this.cyl) {
      const geom = new THREE.CylinderGeometry(1, 1, 1, 28, 1, false);
      const mat = new THREE.MeshLambertMaterial({ color: TOOL_COLOR, transparent: true, opacity: 0.3, side: THREE.DoubleSide, depthWrite: false });
      this.cyl = new THREE.Mesh(geom, mat);
      this.scene.add(this.cyl);
    }
    const cyl = this.cyl;
    const len = toolLength(this.radius, this.dia);
    cyl.scale.set(this.dia / 2, len, this.dia / 2);
    const a = new THREE.Vector3(...unitAxis(axis));
    cyl.quaternion.setFromUnitVectors(UP_Y, a);
    cyl.position.set(point[0], point[1], point[2]).addScaledVector(a, len / 2);
    cyl.visible = true;
    this.invalidate();
  }

  // The axis the shown tool has now.
  axis() {
    return this.cyl ? UP_Y.clone().applyQuaternion(this.cyl.quaternion) : null;
  }

  // A positive diameter resizes the shown tool without straightening it.
  setDiameter(mm) {
    const v = typeof mm === 'number' ? mm : typeof mm === 'string' && mm.trim() !== '' ? Number(mm) : NaN;
    if (!Number.isFinite(v) || v <= 0) return;
    this.dia = v;
    if (this.cyl?.visible) {
      const a = this.axis();
      this.place([this.tip.position.x, this.tip.position.y, this.tip.position.z], [a.x, a.y, a.z]);
    }
  }

  loadWorkpiece(positions) {
    this.releaseWorkpiece();
    const count = Math.floor((positions?.length ?? 0) / 9) * 9;
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(Float32Array.from(positions.subarray ? positions.subarray(0, count) : positions.slice(0, count)), 3));
    // Normals stored in files are often 0, 0, 0 and would render black.
    g.computeVertexNormals();
    g.computeBoundingBox();
    const mat = new THREE.MeshLambertMaterial({ color: WORKPIECE_COLOR, transparent: true, opacity: 0.55, side: THREE.DoubleSide });
    this.workpiece = new THREE.Mesh(g, mat);
    this.workpiece.position.set(...this.offset);
    this.scene.add(this.workpiece);
    this.invalidate();
    const b = g.boundingBox;
    return { triangles: count / 9, size: [b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z] };
  }

  clearWorkpiece() {
    if (!this.workpiece) return;
    this.releaseWorkpiece();
    this.invalidate();
  }

  // The offset stays for later loads; a value that is no number counts as 0.
  setWorkpieceOffset(x, y, z) {
    [x, y, z].forEach((v, k) => {
      const num = Number(v);
      this.offset[k] = Number.isFinite(num) ? num : 0;
    });
    if (this.workpiece) this.workpiece.position.set(...this.offset);
    this.invalidate();
  }

  releaseWorkpiece() {
    if (!this.workpiece) return;
    this.scene.remove(this.workpiece);
    this.workpiece.geometry.dispose();
    this.workpiece.material.dispose();
    this.workpiece = null;
  }

  // The tip ball keeps its screen size; wpp is world units per pixel.
  sizeMarkers(wpp, px) {
    if (this.tip.visible) this.tip.scale.setScalar(wpp * px);
  }

  get state() {
    const cyl = this.cyl;
    return {
      toolDia: this.dia,
      tool: cyl?.visible ? { tip: this.tip.position.toArray(), axis: this.axis().toArray(), scale: cyl.scale.toArray() } : null,
      workpiece: this.workpiece ? this.workpiece.position.toArray() : null,
    };
  }

  dispose() {
    this.tipGeo.dispose();
    this.tipMat.dispose();
    this.cyl?.geometry.dispose();
    this.cyl?.material.dispose();
    this.releaseWorkpiece();
  }
}
