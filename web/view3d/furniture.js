// What makes the toolpath readable around it: a ground grid below the path,
// the program's bounding box (red when it exceeds the machine's travel), the
// marker of the program origin, the axis triad in the corner and the
// standard views of the camera.

import * as THREE from './vendor/three/three.module.min.js';
import { SELECT_RED } from './view-widgets.js';
import { AXIS_COLORS, drawLetters } from './triad-letters.js';

// Shapes are built along +Y: X is turned onto +X, Z onto +Z.
function turn(obj, axis) {
  if (axis === 0) obj.rotation.z = -Math.PI / 2;
  if (axis === 2) obj.rotation.x = Math.PI / 2;
}

export class Furniture {
  // `bounds` of the path, r its radius (at least 1), `size` its box;
  // `overTravel` colours the box red.
  constructor(scene, { camera, controls, theme, bounds, r, size, overTravel, invalidate }) {
    this.camera = camera;
    this.controls = controls;
    this.invalidate = invalidate;
    const centre = new THREE.Vector3(...bounds.centre);
    this.centre = centre;
    this.r = r;
    this.owned = [];

    const gridColor = theme['--scene-grid'];
    this.grid = new THREE.GridHelper(r * 4, 20, gridColor, gridColor);
    this.grid.rotation.x = Math.PI / 2;
    this.grid.position.set(centre.x, centre.y, centre.z - r);
    scene.add(this.grid);
    this.owned.push(this.grid.geometry, this.grid.material);

    const boxCentre = [0, 1, 2].map((k) => (Number.isFinite(bounds.min[k]) ? (bounds.min[k] + bounds.max[k]) / 2 : 0));
    const boxShape = new THREE.BoxGeometry(...size.map((v) => Math.max(Number.isFinite(v) ? v : 0, 0.000001)));
    const boxEdges = new THREE.EdgesGeometry(boxShape);
    boxShape.dispose();
    const boxMat = new THREE.LineBasicMaterial(overTravel
      ? { color: new THREE.Color(SELECT_RED), transparent: true, opacity: 0.9 }
      : { color: theme['--scene-frame'], transparent: true, opacity: 0.5 });
    this.box = new THREE.LineSegments(boxEdges, boxMat);
    this.box.position.set(...boxCentre);
    scene.add(this.box);
    this.owned.push(boxEdges, boxMat);

    this.origin = this.buildOrigin(theme['--scene-halo']);
    scene.add(this.origin);

    this.triadScene = new THREE.Scene();
    this.triadCam = new THREE.OrthographicCamera(-1.8, 1.8, 1.8, -1.8, 0.1, 10);
    this.buildTriad();
    this.triadSize = 0;
    this.triadDir = new THREE.Vector3();

    const Z = new THREE.Vector3(0, 0, 1);
    // Direction from the target to the camera, and the up vector.
    this.views = {
      ISO: () => this.view(new THREE.Vector3(0.7, -0.9, 0.7), Z),
      TOP: () => this.view(new THREE.Vector3(0, 0, 1), new THREE.Vector3(0, 1, 0)),
      FRONT: () => this.view(new THREE.Vector3(0, -1, 0), Z),
      RIGHT: () => this.view(new THREE.Vector3(1, 0, 0), Z),
      FLIP: () => {
        const d = camera.position.clone().sub(controls.target);
        // No direction, or one along the up vector, gives no defined view.
        if (!(d.lengthSq() > 0) || d.clone().normalize().cross(camera.up).lengthSq() < 1e-12) return this.views.ISO();
        return this.view(d.normalize().negate(), camera.up.clone());
      },
      FIT: () => {
        const d = camera.position.clone().sub(controls.target);
        if (d.lengthSq() === 0) return this.views.ISO();
        return this.view(d.normalize(), camera.up.clone());
      },
    };
  }

  // An unlit core and a slightly larger hull of back faces in the halo
  // colour, so a dark rim separates the marker from a path of its colour.
  buildOrigin(haloColor) {
    const marker = new THREE.Group();
    const halo = new THREE.MeshBasicMaterial({ color: haloColor, side: THREE.BackSide });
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
      marker.add(g);
      pieces.push(core);
    }
    const ballMat = new THREE.MeshBasicMaterial({ color: 0xe8ecf0 });
    pieces.push(ballMat);
    marker.add(new THREE.Mesh(new THREE.SphereGeometry(0.055, 16, 12), ballMat), new THREE.Mesh(new THREE.SphereGeometry(0.095, 16, 12), halo));
    marker.traverse((o) => { if (o.geometry) this.owned.push(o.geometry); });
    this.owned.push(...pieces);
    return marker;
  }

  buildTriad() {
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
      const tex = new THREE.CanvasTexture(drawLetters()[a]);
      tex.colorSpace = THREE.SRGBColorSpace;
      const sm = new THREE.SpriteMaterial({ map: tex, depthTest: false, depthWrite: false });
      const sprite = new THREE.Sprite(sm);
      sprite.position.set(...end.map((v) => v * 1.45));
      sprite.scale.setScalar(0.62);
      this.triadScene.add(new THREE.Line(lg, lm), head, sprite);
      this.owned.push(lg, lm, cg, cm, tex, sm);
      // All sprites share one geometry of the library; every renderer that
      // drew it listens for its dispose event and stays reachable until then.
      if (a === 0) this.owned.push(sprite.geometry);
    }
  }

  view(dir, up) {
    const { camera, controls, centre } = this;
    camera.up.copy(up);
    camera.position.copy(centre).addScaledVector(dir, 3 * this.r);
    camera.zoom = 1;
    camera.updateProjectionMatrix();
    controls.target.copy(centre);
    camera.lookAt(centre);
    controls.update();
    this.invalidate();
  }

  // Display toggles: "grid", "box" or "origin".
  setShown(id, on) {
    const obj = { grid: this.grid, box: this.box, origin: this.origin }[id];
    if (obj) obj.visible = on;
  }

  get shown() {
    return { grid: this.grid.visible, box: this.box.visible, origin: this.origin.visible };
  }

  // The origin marker keeps its screen size; wpp is world units per pixel.
  sizeMarkers(wpp, px) {
    if (this.origin.visible) this.origin.scale.setScalar(wpp * px);
  }

  // The triad in the bottom-right corner of a w x h canvas, clear of the
  // bottom stack of height bottomH; it turns with the camera's direction only.
  renderTriad(renderer, w, h, bottomH) {
    const sizePx = Math.min(96, Math.max(64, Math.round(Math.min(w, h) * 0.14)));
    const pad = 6;
    const lift = Math.min(bottomH + 8 + pad, Math.max(0, h - sizePx - pad));
    this.triadSize = sizePx;
    const { camera, triadCam, triadDir } = this;
    camera.getWorldDirection(triadDir);
    triadCam.position.copy(triadDir).multiplyScalar(-3);
    triadCam.up.copy(camera.up);
    triadCam.lookAt(0, 0, 0);
    renderer.autoClear = false;
    renderer.setViewport(w - sizePx - pad, lift, sizePx, sizePx);
    renderer.setScissor(w - sizePx - pad, lift, sizePx, sizePx);
    renderer.setScissorTest(true);
    renderer.clearDepth();
    renderer.render(this.triadScene, triadCam);
    renderer.setViewport(0, 0, w, h);
    renderer.setScissor(0, 0, w, h);
    renderer.setScissorTest(false);
    renderer.autoClear = true;
  }

  dispose() {
    for (const o of this.owned) o.dispose();
    this.owned = [];
  }
}
