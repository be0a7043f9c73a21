// The 3-D toolpath view: the recorded samples of a run drawn as one buffer of
// line segments (one upload, one draw call at any size), coloured by motion
// or by the cause that limited the speed, under an orthographic camera with
// free rotation, with a tool model, an optional STL workpiece and playback in
// program time. Drawing happens only when something visible changed.
//
// `Viewer` owns the scene, the camera, the renderer, the controls and the
// render loop, and composes the parts: PathLayers (the path and its
// layers), Furniture (grid, box, origin, triad, views), Picker (click and
// hover), Playback and PlayBar, ToolOverlay (tool and workpiece) and
// ViewToolbar (toolbar, legend, hint).
//
// Loaded on demand by the estimate page (dynamic import); three.js comes from
// the vendored copy beside this module. Every module the parts import is
// imported here too, so that all of them are fetched with this one.

import * as THREE from './vendor/three/three.module.min.js';
import { TrackballControls } from './vendor/three/TrackballControls.js';
import './gesture.js';
import './playback.js';
import '../lib/sorted.js';
import './view-widgets.js';
import './triad-letters.js';
import { AT, STRIDE, strideOf } from '../lib/toolpath-format.js';
import { buildGeometry, buildGeometryAside, bootDecoder } from './path-decode.js';
import { PathLayers, describeSegment } from './path-layers.js';
import { Furniture } from './furniture.js';
import { Picker } from './picker.js';
import { Playback, PlayBar } from './play-bar.js';
import { ToolOverlay, axisAtOf } from './tool-overlay.js';
import { ViewToolbar, storedColorMode } from './view-toolbar.js';
import { loseContext, usableSurface, viewSurface } from './gl-context.js';
import { t } from '../lib/i18n.js';

// Screen heights in pixels of the markers kept at constant size.
export const MARKER_PX = Object.freeze({ origin: 46, tip: 9, arrow: 15 });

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

// The theme colours, read once per viewer; a value the library cannot read
// leaves the fallback in place.
function readTheme() {
  const theme = {};
  for (const [name, fallback] of Object.entries(THEME_FALLBACK)) {
    const c = new THREE.Color(fallback);
    const value = cssColor(name, fallback);
    if (value !== fallback) c.setStyle(value);
    theme[name] = c;
  }
  return theme;
}

function noPath() {
  const e = new Error(t('這支程式沒有運動指令（只有換刀、暫停或 M 碼），沒有路徑可畫'));
  e.code = 'no-path';
  return e;
}

// The colours of the segment table that come from the theme.
function paletteOf(theme) {
  const linear = (c) => [c.r, c.g, c.b];
  return { rapid: linear(theme['--scene-rapid']), accent: linear(theme['--accent']) };
}

// The segment table of a toolpath, a promise: a long path is built by a
// worker, a short one here in slices, the page handling its events between
// them (buildGeometryAside). Handed to openViewer as `geometry`; the view
// takes it once its context and drawing buffer are made. Answers null once
// `stale()` says the view is no longer wanted. `copy`, when given, is a copy
// of the samples the worker may have as it is.
export function prepareGeometry(bytes, stride, stale = () => false, copy = null) {
  return buildGeometryAside(bytes, strideOf(stride), paletteOf(readTheme()), { stale, copy });
}

// The worker that decodes long paths, started before a path needs it.
export { bootDecoder };

// The view's renderer on `context`, as the view wants it.
function viewRenderer(canvas, context) {
  const renderer = new THREE.WebGLRenderer({ antialias: true, canvas, context });
  // Given a context, the library takes its alpha channel for a transparent
  // background; the view's renderer, like one making its own, has none.
  renderer.setClearAlpha(1);
  return renderer;
}

// The renderer of a context made ahead, made while the page is idle: the
// library's set-up asks the graphics process one thing after another, each
// a wait. The view built on the context takes it. A lost context, or one
// the library cannot set up, is left without; the view then tries itself.
export function readySurface(surface) {
  if (!usableSurface(surface) || surface.renderer) return;
  try {
    surface.renderer = viewRenderer(surface.canvas, surface.context);
  } catch {
    surface.renderer = null;
  }
}

// The view's pixels per CSS pixel.
const viewPixelRatio = () => Math.min(globalThis.devicePixelRatio || 1, 2);

// The renderer's drawing buffer made at `width` × `height` CSS pixels,
// unless it has that size already. Each change of the canvas's width or
// height makes the browser build it anew and wait for it, so the width goes
// first, against a one-pixel height, and the full buffer is made once; the
// caller waits for the graphics process to catch up at each `yield`.
function* sizeBuffer(renderer, width, height) {
  const canvas = renderer.domElement;
  const ratio = viewPixelRatio();
  const pixels = [Math.floor(width * ratio), Math.floor(height * ratio)];
  renderer.setPixelRatio(ratio);
  if (canvas.width !== pixels[0] || canvas.height !== pixels[1]) {
    yield;
    canvas.width = pixels[0];
    yield;
  }
  renderer.setSize(width, height);
}

// The drawing buffer of a context made ahead, with its renderer, made at
// the size its view will have, the page handling its events meanwhile. The
// view built on it finds its buffer made; at another size it makes it
// again. Stops once `stale()` says the surface was taken or given up.
export async function sizeSurface(surface, width, height, stale) {
  const { renderer, context } = surface;
  if (!renderer || !(width > 0 && height > 0)) return;
  const gone = () => stale() || !usableSurface(surface);
  for (const _ of sizeBuffer(renderer, width, height)) {
    await graphicsCaughtUp(context, gone);
    if (gone()) return;
  }
}

// Two samples of one cut, in the samples' own layout: the path of a rehearsal.
function rehearsalSamples() {
  const bytes = new Uint8Array(2 * STRIDE);
  new DataView(bytes.buffer).setFloat32(STRIDE + AT.x, 1, true);
  return bytes;
}

// The shader programs of a view made on a context made ahead, with its
// renderer, before there is a path: a scene of the view's own parts around
// a path of one segment is built, a part a task (furnish), and its programs
// compiled and read there (warmPrograms), from the task after. The
// renderer keeps a program while a material uses it and gives it to every
// material that needs the same one, so the view built on the context finds
// its programs made; just after a run, when the graphics process is busy
// drawing the page, it would wait for each. The rehearsal is kept on the
// surface until that view has its programs (`rehearsal.release`, which also
// stops it), and a view built while it runs waits for it to end
// (`rehearsal.done`).
export function rehearseSurface(surface) {
  const { renderer } = surface;
  if (!renderer || surface.rehearsal || !usableSurface(surface)) return;
  const theme = readTheme();
  const parts = { canvas: surface.canvas, renderer, r: 1, extents: [1, 1, 1], overTravel: false, width: 1, height: 1 };
  const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, -1, 1);
  let released = false;
  const gone = () => released || !usableSurface(surface);
  const rehearse = async () => {
    // Each part, and then the first compile, in a task of its own.
    const steps = furnish(parts, buildGeometry(rehearsalSamples(), STRIDE, paletteOf(theme)), theme, camera, null, () => {});
    for (let built = false; !built;) {
      built = steps.next().done;
      await nextTask();
      if (gone()) return;
    }
    const { scene, furniture } = parts;
    await warmPrograms(renderer, [[scene, camera], [furniture.triadScene, furniture.triadCam]], gone);
  };
  surface.rehearsal = {
    done: rehearse().catch(() => {}),
    release: () => {
      released = true;
      for (const part of [parts.layers, parts.tool, parts.picker, parts.furniture]) part?.dispose();
    },
  };
}

// The parts of a view's scene around the segment table `geo`, made into
// `view` one by one (so that whatever takes the view down finds those
// made), in steps separated by a bare `yield`: the scene and the path's
// layers; the tool and the furniture; the picker's overlays and the picker,
// drawn through `camera` on `view.canvas` by `view.renderer`. The view's
// radius `r`, box `extents` and `overTravel` size and colour them.
function* furnish(view, geo, theme, camera, controls, invalidate) {
  const { r } = view;
  const scene = new THREE.Scene();
  view.scene = scene;
  scene.background = theme['--scene-bg'];
  view.layers = new PathLayers(scene, geo, theme, invalidate, view.renderer.getContext());
  yield;
  view.tool = new ToolOverlay(scene, r, invalidate);
  view.furniture = new Furniture(scene, {
    camera, controls, theme, bounds: geo.bounds, r, size: view.extents, overTravel: view.overTravel, invalidate,
  });
  yield;
  view.layers.addOverlays();
  view.picker = new Picker(scene, view.canvas, camera, view.layers, theme['--scene-ink'],
    () => ({ width: view.width, height: view.height }), invalidate);
}

// The view built at once. `stride` is the run's bytes per sample (0 or
// absent: today's layout); `opts.geometry`, when given, is the table built
// for them (not a promise of it).
export function createViewer(host, bytes, stride, opts = {}) {
  const steps = new Viewer(host, bytes, stride, opts).build();
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// A macrotask later: the page handles its events and draws in between.
const nextTask = () => new Promise((resolve) => { setTimeout(resolve, 0); });

// The shader programs and textures of each [scene, camera] pair made ahead
// of the first frame, object by object: the programs an object brings are
// compiled in one task and read (their first use in three.js, which waits
// for the link) in a later one, once the graphics process has caught up
// with the compile (graphicsCaughtUp); where it reports links as they
// finish (KHR_parallel_shader_compile), a program is read once it is
// linked. Each question about a program waits for the graphics process, and
// just after a run that process is busy drawing the page. The textures of
// the materials' maps are sent once it has caught up with the last program
// (sending them asks it nothing). Gives up once `stale()` says the view is
// no longer wanted.
async function warmPrograms(renderer, views, stale) {
  const gl = renderer.getContext();
  const parallel = renderer.extensions.has('KHR_parallel_shader_compile');
  const textures = new Set();
  let made = [];
  let compiled = false;
  const readMade = async () => {
    await graphicsCaughtUp(gl, stale);
    // isReady() is null on a lost context: nothing to wait for then.
    while (parallel && !stale() && made.some((program) => program.isReady() === false)) {
      await new Promise((resolve) => { setTimeout(resolve, 10); });
    }
    if (stale()) return false;
    for (const program of made) program.getUniforms();
    made = [];
    return true;
  };
  for (const [scene, camera] of views) {
    const objects = [];
    scene.traverse((object) => { if (object.material) objects.push(object); });
    for (const object of objects) {
      if (object.material.map?.isTexture) textures.add(object.material.map);
      const known = renderer.info.programs.length;
      renderer.compile(object, camera, scene);
      if (renderer.info.programs.length === known) continue;
      made = renderer.info.programs.slice(known);
      compiled = true;
      // The compile starts now, not at the next wait.
      gl.flush();
      if (!(await readMade())) return;
    }
  }
  if (compiled) await graphicsCaughtUp(gl, stale);
  if (stale()) return;
  for (const texture of textures) renderer.initTexture(texture);
}

// Waits, without holding the page, until the graphics process has done the
// work queued on `gl` so far (a fence, polled between tasks), at most `limit`
// ms; without fences, a task. A step that must ask the graphics process
// something waits for its answer behind everything queued before; after
// this wait it does not.
async function graphicsCaughtUp(gl, stale, limit = 1000) {
  const sync = gl?.fenceSync?.(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!sync) return nextTask();
  gl.flush();
  try {
    for (const end = performance.now() + limit; performance.now() < end && !stale();) {
      await new Promise((resolve) => { setTimeout(resolve, 4); });
      if (gl.isContextLost() || gl.getSyncParameter(sync, gl.SYNC_STATUS) === gl.SIGNALED) break;
    }
  } finally {
    gl.deleteSync(sync);
  }
}

// createViewer in steps, each in a task of its own: the WebGL context, the
// library's renderer over it, its drawing buffer at the view's size, the
// scene around the path, the shader programs and textures of the first frame
// (warmPrograms), the path's buffers (PathLayers.fill), the parts on the
// page, so that no task builds the whole view, sends the whole path or waits
// for every program at once. The steps that ask the graphics
// process something start once it has caught up (graphicsCaughtUp): it may
// be busy drawing the page the answer just changed. The canvas is shown,
// and the first frame asked for, once the view is complete. Answers null,
// with nothing of the view left behind, once `stale()` says the view is no
// longer wanted.
export async function openViewer(host, bytes, stride, opts = {}, stale = () => false) {
  await nextTask();
  if (stale()) {
    loseContext(opts.surface?.context);
    return null;
  }
  let view;
  try {
    view = new Viewer(host, bytes, stride, opts);
  } catch (e) {
    loseContext(opts.surface?.context);
    throw e;
  }
  const steps = view.build();
  for (let step = steps.next(); ; step = steps.next()) {
    if (step.done) return step.value;
    if (typeof step.value === 'function') await step.value(stale);
    await nextTask();
    if (stale()) {
      steps.return(null);
      return null;
    }
  }
}

// The view of one toolpath in `host`. The constructor decodes the path (or
// takes `opts.geometry`, or a promise of it, which build() waits for) and
// makes nothing on the page; build() makes the view in steps and answers the
// view itself once it draws.
export class Viewer {
  constructor(host, bytes, stride, opts) {
    this.host = host;
    this.theme = readTheme();
    this.travelSpans = Array.isArray(opts?.travelSpans) ? opts.travelSpans : [];
    this.geo = null;
    const given = opts?.geometry !== undefined ? opts.geometry : buildGeometry(bytes, strideOf(stride), paletteOf(this.theme));
    this.pending = typeof given?.then === 'function' ? given : null;
    if (!this.pending) this.takeGeometry(given);

    // A context made ahead for this view, taken when the view is built, and
    // the rehearsal of its programs there (rehearseSurface).
    this.surface = opts?.surface ?? null;
    this.rehearsal = null;
    this.dirty = true;
    this.invalidate = () => {
      this.dirty = true;
    };
    // What takeDown() takes down; a part not made yet is left alone.
    this.scene = null;
    this.layers = null;
    this.tool = null;
    this.camera = null;
    this.canvas = null;
    this.context = null;
    this.renderer = null;
    this.controls = null;
    this.furniture = null;
    this.picker = null;
    this.toolbar = null;
    this.playback = null;
    this.playBar = null;
    this.bottom = null;
    this.connected = false;
    this.raf = 0;
    this.disposed = false;
    this.finished = false;
    // The canvas size in pixels, and the size it was made at.
    this.width = host.clientWidth || 800;
    this.height = host.clientHeight || 480;
    this.createW = this.width;
    this.createH = this.height;
    this.bottomH = 0;
    this.pickFn = null;
    this.drawCalls = 0;
    this.frames = 0;
    this.ndc = new THREE.Vector3();
    this.before = new THREE.Vector3();

    this.measureBottom = () => {
      this.bottomH = this.bottom.offsetHeight;
    };
    this.resize = () => {
      const { camera, half } = this;
      this.width = host.clientWidth || this.createW;
      this.height = host.clientHeight || this.createH;
      camera.left = -half * this.width / this.height;
      camera.right = half * this.width / this.height;
      camera.updateProjectionMatrix();
      this.renderer.setSize(this.width, this.height);
      this.controls.handleResize();
      this.measureBottom();
      this.invalidate();
    };
    this.observer = typeof ResizeObserver === 'function' ? new ResizeObserver(() => this.resize()) : null;
    // Render loop: on demand.
    this.frame = () => {
      if (this.disposed) return;
      this.raf = requestAnimationFrame(this.frame);
      const { camera, controls, canvas, renderer, playback } = this;
      if (playback.playing) playback.advance();
      const dist = camera.position.distanceTo(controls.target);
      const cw = canvas.clientWidth;
      if (cw > 0 && dist > 0) controls.panSpeed = cw / dist;
      controls.update();
      if (this.dirty) {
        this.dirty = false;
        this.sizeMarkers();
        renderer.render(this.scene, camera);
        this.drawCalls = renderer.info.render.calls;
        this.furniture.renderTriad(renderer, canvas.clientWidth || this.width, canvas.clientHeight || this.height, this.bottomH);
        this.frames += 1;
      }
      if (canvas.style.visibility !== '') canvas.style.visibility = '';
    };
    this.wheelOptions = { passive: false, capture: true };
    this.handlers = {
      // The view zooms on the wheel itself, toward the cursor.
      wheel: (e) => {
        e.preventDefault();
        e.stopImmediatePropagation();
        const { camera, controls, ndc, before } = this;
        const rect = this.canvas.getBoundingClientRect();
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
        this.invalidate();
      },
      // A click on the view gives the host the keyboard.
      pointerdown: () => {
        if (document.activeElement !== host) host.focus({ preventScroll: true });
      },
    };
  }

  // The path's segment table and what follows from it: the view's size,
  // centre and whether the path overruns the machine's travel.
  takeGeometry(geo) {
    if (!geo) throw noPath();
    this.geo = geo;
    this.segments = geo.segments;
    this.r = Math.max(geo.bounds.radius, 1);
    this.centre = new THREE.Vector3(...geo.bounds.centre);
    const size = [0, 1, 2].map((k) => geo.bounds.max[k] - geo.bounds.min[k]);
    this.extents = size;
    const spans = this.travelSpans;
    this.overTravel = [0, 1, 2].some((k) => Number(spans[k]) > 0 && size[k] > Number(spans[k]));
    this.half = this.r * 1.15;
  }

  // The steps of the view: a bare `yield` separates two steps; a yielded
  // function of `stale` answers a promise of work that may run before the
  // next step (the programs, a wait for the graphics process or for the
  // segment table), which createViewer leaves to the first frame or skips.
  // Whatever ends the steps early (an error, `return`) takes the partial
  // view down again.
  *build() {
    const { host, theme, invalidate } = this;
    const { width, height } = this;
    const caughtUp = (stale) => graphicsCaughtUp(this.context, stale);
    try {
      // The context the page made ahead (`opts.surface`), else one made in a
      // step of its own; without one the library tries and reports failure.
      // Its drawing buffer is one pixel: the full-size one is made once, in a
      // step of its own below.
      // A context made ahead may come with its renderer (readySurface).
      const surface = usableSurface(this.surface) ? this.surface : viewSurface();
      this.surface = null;
      this.rehearsal = surface.rehearsal ?? null;
      const { canvas } = surface;
      this.canvas = canvas;
      this.context = surface.context;
      this.renderer = surface.renderer ?? null;
      canvas.style.display = 'block';
      if (!this.renderer) {
        yield caughtUp;
        this.renderer = viewRenderer(canvas, this.context);
      }
      const { renderer } = this;
      // The drawing buffer at the view's size, unless it was made at that
      // size ahead (sizeSurface).
      for (const _ of sizeBuffer(renderer, width, height)) yield caughtUp;
      canvas.style.touchAction = 'none';
      canvas.className = 'view-canvas';
      // Laid out but not shown until the view is ready to draw.
      canvas.style.visibility = 'hidden';
      host.append(canvas);
      yield;

      // The segment table, when it was still being built (by a worker,
      // meanwhile): the scene around the path follows from it.
      if (this.pending) {
        let failure = null;
        yield async () => {
          try {
            this.takeGeometry(await this.pending);
          } catch (e) {
            failure = e;
          }
        };
        if (!this.geo) throw failure ?? noPath();
      }
      const { geo, half } = this;
      const camera = new THREE.OrthographicCamera(-half * width / height, half * width / height, half, -half, -1000000, 1000000);
      this.camera = camera;
      camera.up.set(0, 0, 1);

      const controls = new TrackballControls(camera, canvas);
      this.controls = controls;
      // The view zooms on the wheel itself (toward the cursor); the middle-button
      // drag and the two-finger pinch of the controls keep zooming.
      if (controls._onMouseWheel) canvas.removeEventListener('wheel', controls._onMouseWheel);
      controls.target.copy(this.centre);
      controls.staticMoving = true;
      controls.rotateSpeed = 3.0;
      controls.minZoom = 0.001;
      controls.maxZoom = 10000;
      controls.mouseButtons = { LEFT: THREE.MOUSE.PAN, MIDDLE: THREE.MOUSE.DOLLY, RIGHT: THREE.MOUSE.ROTATE };
      controls.addEventListener('change', invalidate);

      yield* furnish(this, geo, theme, camera, controls, invalidate);
      const { scene, layers, tool, furniture, picker } = this;
      // The stored colour mode before the path's colours are sent.
      layers.setColorMode(storedColorMode());

      // The programs of both scenes, made before the first frame needs them and
      // before the parts below change the page, which has the browser draw it;
      // a rehearsal on this context made them already, unless it still runs.
      yield async (stale) => {
        await this.rehearsal?.done;
        if (!stale()) await warmPrograms(renderer, [[scene, camera], [furniture.triadScene, furniture.triadCam]], stale);
      };
      this.endRehearsal();

      // The path's buffers filled, a few slices per task.
      for (const _ of layers.fill()) yield;

      // Bottom stack: the legend over the play bar; its height keeps the triad clear.
      this.bottom = document.createElement('div');
      this.bottom.className = 'view-bottom';

      this.toolbar = new ViewToolbar(host, {
        geo,
        rapidHex: '#' + theme['--scene-rapid'].getHexString(),
        views: furniture.views,
        onColorMode: (mode) => this.setColorMode(mode),
        onToggle: (id, on) => {
          if (id === 'ahead') layers.setAhead(on);
          else furniture.setShown(id, on);
          invalidate();
        },
        onLegend: this.measureBottom,
      });
      const toolbar = this.toolbar;
      for (const id of ['grid', 'box', 'origin']) furniture.setShown(id, toolbar.shown[id]);
      layers.ahead = toolbar.shown.ahead;
      host.append(toolbar.el);

      this.playback = new Playback(geo, {
        arm: () => {
          layers.armed = true;
        },
        cut: (shown, seg, frac) => layers.cutAt(shown, seg, frac),
        tool: (seg, frac) => tool.place(layers.truePointAt(seg, frac), this.axisAt(seg, frac)),
        whole: () => {
          layers.showWhole();
          tool.place(null);
        },
        describe: (i) => describeSegment(geo, i),
        invalidate,
      });
      this.playBar = new PlayBar(host, this.playback);
      this.bottom.append(toolbar.swatches, this.playBar.el);
      host.append(this.bottom);

      picker.active = () => this.pickFn !== null;
      picker.onSelect = (i) => {
        if (i < 0) {
          layers.setHighlightSegments([]);
          this.toolToCursorOrAway();
          this.pickFn(null);
          return;
        }
        const info = describeSegment(geo, i);
        layers.setHighlightSegments(info.sameSegments);
        tool.place(layers.truePointAt(i, 1), this.axisAt(i, 1));
        this.pickFn(info);
      };

      this.connect();

      // Stored colour mode, starting view.
      this.setColorMode(storedColorMode());
      furniture.views.ISO();

      // The page lays out and paints the view's own parts (and what the
      // caller changes once the view is built) in one frame, and the first
      // render of the scene comes in the next, so that no frame does both.
      // The bottom stack is measured in the first, as the page lays it out
      // anyway, and the canvas is shown with the render (frame).
      this.raf = requestAnimationFrame(() => {
        if (this.disposed) return;
        this.measureBottom();
        this.raf = requestAnimationFrame(this.frame);
      });

      this.finished = true;
      return this;
    } finally {
      if (!this.finished) this.takeDown();
    }
  }

  connect() {
    const { canvas, handlers } = this;
    canvas.addEventListener('wheel', handlers.wheel, this.wheelOptions);
    canvas.addEventListener('pointerdown', handlers.pointerdown);
    this.toolbar.connect();
    this.playBar.connect();
    this.picker.connect();
    this.observer?.observe(this.host);
    window.addEventListener('resize', this.resize);
    this.connected = true;
  }

  disconnect() {
    const { canvas, handlers } = this;
    this.connected = false;
    canvas.removeEventListener('wheel', handlers.wheel, this.wheelOptions);
    canvas.removeEventListener('pointerdown', handlers.pointerdown);
    this.toolbar.disconnect();
    this.playBar.disconnect();
    this.picker.disconnect();
    this.observer?.disconnect();
    window.removeEventListener('resize', this.resize);
  }

  // The programs the rehearsal made are the view's own from now on.
  endRehearsal() {
    this.rehearsal?.release();
    this.rehearsal = null;
  }

  // The view's parts and its own elements, the host's other children left
  // alone: a view given up between its steps may share the host with the
  // next one already.
  takeDown() {
    if (this.disposed) return;
    this.disposed = true;
    cancelAnimationFrame(this.raf);
    if (this.connected) this.disconnect();
    this.endRehearsal();
    for (const part of [this.layers, this.tool, this.picker, this.furniture, this.playBar, this.toolbar]) part?.dispose();
    if (this.controls) {
      this.controls.removeEventListener('change', this.invalidate);
      this.controls.dispose();
    }
    this.bottom?.remove();
    loseContext(this.surface?.context);
    this.surface = null;
    if (this.renderer) {
      this.renderer.dispose();
      // dispose() frees what three.js allocated but keeps the context alive;
      // browsers allow only a few, so each view gives its own back.
      this.renderer.forceContextLoss();
      this.renderer.domElement.remove();
    } else {
      loseContext(this.context);
    }
  }

  dispose() {
    if (this.disposed) return;
    this.takeDown();
    this.host.replaceChildren();
  }

  axisAt(i, frac) {
    return axisAtOf(this.geo, i, frac);
  }

  setColorMode(mode) {
    this.toolbar.setColorMode(this.layers.setColorMode(mode));
  }

  // A tool that stood for the playback cursor goes back to it; otherwise away.
  toolToCursorOrAway() {
    if (this.playback.armed) this.playback.seek(this.playback.playT);
    else this.tool.place(null);
  }

  // Markers of constant screen size, from the world size of one pixel.
  sizeMarkers() {
    const { camera } = this;
    const ch = this.canvas.clientHeight || this.height;
    const wpp = (camera.top - camera.bottom) / (camera.zoom * ch);
    if (!(Number.isFinite(wpp) && wpp > 0)) return;
    this.tool.sizeMarkers(wpp, MARKER_PX.tip);
    this.picker.sizeMarkers(wpp, MARKER_PX.arrow);
    this.furniture.sizeMarkers(wpp, MARKER_PX.origin);
  }

  set onPick(fn) {
    this.pickFn = typeof fn === 'function' ? fn : null;
  }

  set onPlay(fn) {
    this.playback.onPlay = typeof fn === 'function' ? fn : null;
  }

  snapshot() {
    try {
      if (this.renderer.getContext().isContextLost()) return null;
      this.renderer.render(this.scene, this.camera);
      const url = this.canvas.toDataURL('image/png');
      return url.startsWith('data:image/png;base64,') ? url : null;
    } catch {
      return null;
    }
  }

  seekToSegment(i) {
    return this.playback.seekToSegment(i);
  }

  seekToLine(line) {
    return this.playback.seekToLine(line);
  }

  setBreakLines(lines) {
    return this.playback.setBreakLines(lines);
  }

  highlightLines(lines) {
    return this.layers.highlightLines(lines);
  }

  clearHighlight() {
    this.layers.setHighlightSegments([]);
  }

  setVisibleLineRanges(ranges) {
    const { layers } = this;
    const order = layers.setVisibleLineRanges(ranges);
    this.tool.place(null);
    this.picker.showHover(-1);
    this.playback.rebuild(order);
    layers.setHighlightSegments(layers.hiWanted);
    this.invalidate();
  }

  isSegmentVisible(i) {
    return this.layers.isSegmentVisible(i);
  }

  placeToolAtLine(line) {
    const { layers, geo } = this;
    const ln = Number(line);
    const last = layers.lastVisibleCovering(ln);
    if (last < 0) {
      this.toolToCursorOrAway();
      return { placed: false, exact: false, from: ln, to: ln };
    }
    this.tool.place(layers.truePointAt(last, 1), this.axisAt(last, 1));
    return { placed: true, exact: geo.segLineTo[last] === ln, from: geo.segLineFrom[last], to: geo.segLineTo[last] };
  }

  pickAt(px, py, rect, kind) {
    return this.picker.pickAt(px, py, rect, kind);
  }

  setToolDiameter(mm) {
    return this.tool.setDiameter(mm);
  }

  loadWorkpiece(positions) {
    return this.tool.loadWorkpiece(positions);
  }

  clearWorkpiece() {
    return this.tool.clearWorkpiece();
  }

  setWorkpieceOffset(x, y, z) {
    return this.tool.setWorkpieceOffset(x, y, z);
  }

  // Inside the view, for picking and playback; also what the tests drive.
  placeTool(point, axis) {
    return this.tool.place(point, axis);
  }

  get state() {
    const { playback, layers, camera, controls, furniture } = this;
    return {
      armed: playback.armed,
      playing: playback.playing,
      playT: playback.playT,
      playTotal: playback.total,
      playSpeed: playback.speed,
      playShown: playback.shown,
      tipSeg: layers.tipSeg,
      sinceLast: playback.sinceLast,
      colorMode: layers.colorMode,
      drawCalls: this.drawCalls,
      frames: this.frames,
      highlight: layers.hiIndices.length,
      hover: this.picker.hoverSeg,
      triad: furniture.triadSize,
      shown: { ...furniture.shown, ahead: layers.ahead },
      boxRed: this.overTravel,
      view: { dir: camera.position.clone().sub(controls.target).normalize().toArray(), up: camera.up.toArray() },
      ...this.tool.state,
    };
  }
}
