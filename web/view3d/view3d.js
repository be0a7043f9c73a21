// The 3-D toolpath view: the recorded samples of a run drawn as one buffer of
// line segments (one upload, one draw call at any size), coloured by motion
// or by the cause that limited the speed, under an orthographic camera with
// free rotation, with a tool model, an optional STL workpiece and playback in
// program time. Drawing happens only when something visible changed.
//
// `createViewer` owns the scene, the camera, the renderer, the controls and
// the render loop, and composes the parts: PathLayers (the path and its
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
import { strideOf } from '../lib/toolpath-format.js';
import { PathLayers, buildGeometry, buildGeometrySliced, describeSegment } from './path-layers.js';
import { Furniture } from './furniture.js';
import { Picker } from './picker.js';
import { Playback, PlayBar } from './play-bar.js';
import { ToolOverlay, axisAtOf } from './tool-overlay.js';
import { ViewToolbar, storedColorMode } from './view-toolbar.js';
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

// The segment table of a toolpath built in slices, the page handling its
// events between them; handed to createViewer as `geometry`. The build stops
// (answering null) once `stale()` says the view is no longer wanted.
export function prepareGeometry(bytes, stride, stale = () => false) {
  return buildGeometrySliced(bytes, strideOf(stride), paletteOf(readTheme()), { stale });
}

// `stride` is the run's bytes per sample (0 or absent: today's layout);
// `opts.geometry`, when given, is the table prepareGeometry built for them.
export function createViewer(host, bytes, stride, opts = {}) {
  const steps = viewerSteps(host, bytes, stride, opts);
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
// for the link) in the next, the browser compiling them in between; where
// it reports links as they finish (KHR_parallel_shader_compile), a program
// is read once it is linked. The textures of the materials' maps are sent
// in a task of their own. Gives up once `stale()` says the view is no
// longer wanted.
async function warmPrograms(renderer, views, stale) {
  const gl = renderer.getContext();
  const parallel = renderer.extensions.has('KHR_parallel_shader_compile');
  const textures = new Set();
  let made = [];
  const readMade = async () => {
    await nextTask();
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
      // The compile starts now, not at the next wait.
      gl.flush();
      if (!(await readMade())) return;
    }
  }
  await nextTask();
  if (stale()) return;
  for (const texture of textures) renderer.initTexture(texture);
}

// createViewer in steps, each in a task of its own: the WebGL context, the
// library's renderer over it, its drawing buffer at the view's size, the
// scene around the path, the shader programs and textures of the first frame
// (warmPrograms), the parts on the page, so that no task builds the whole
// view or waits for every program at once. The canvas is shown, and the
// first frame asked for, once the view is complete. Answers null, with
// nothing of the view left behind, once `stale()` says the view is no
// longer wanted.
export async function openViewer(host, bytes, stride, opts = {}, stale = () => false) {
  await nextTask();
  if (stale()) return null;
  const steps = viewerSteps(host, bytes, stride, opts);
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

// The body of createViewer: a bare `yield` separates two steps; a yielded
// function of `stale` answers a promise of work that may run before the next
// step (the programs), which createViewer leaves to the first frame.
// Whatever ends the steps early (an error, `return`) takes the partial view
// down again.
function* viewerSteps(host, bytes, stride, opts) {
  const theme = readTheme();
  const geo = opts?.geometry !== undefined ? opts.geometry : buildGeometry(bytes, strideOf(stride), paletteOf(theme));
  if (!geo) throw noPath();
  const n = geo.segments;
  const r = Math.max(geo.bounds.radius, 1);
  const centre = new THREE.Vector3(...geo.bounds.centre);
  const size = [0, 1, 2].map((k) => geo.bounds.max[k] - geo.bounds.min[k]);
  const spans = Array.isArray(opts?.travelSpans) ? opts.travelSpans : [];
  const overTravel = [0, 1, 2].some((k) => Number(spans[k]) > 0 && size[k] > Number(spans[k]));

  let dirty = true;
  const invalidate = () => {
    dirty = true;
  };

  // What takeDown() takes down; a part not made yet is left alone.
  let layers = null;
  let tool = null;
  let context = null;
  let renderer = null;
  let controls = null;
  let furniture = null;
  let picker = null;
  let toolbar = null;
  let playBar = null;
  let bottom = null;
  let connected = false;
  let disconnect = () => {};
  let raf = 0;
  let disposed = false;
  // The view's parts and its own elements, the host's other children left
  // alone: a view given up between its steps may share the host with the
  // next one already.
  function takeDown() {
    if (disposed) return;
    disposed = true;
    cancelAnimationFrame(raf);
    if (connected) disconnect();
    for (const part of [layers, tool, picker, furniture, playBar, toolbar]) part?.dispose();
    if (controls) {
      controls.removeEventListener('change', invalidate);
      controls.dispose();
    }
    bottom?.remove();
    if (renderer) {
      renderer.dispose();
      // dispose() frees what three.js allocated but keeps the context alive;
      // browsers allow only a few, so each view gives its own back.
      renderer.forceContextLoss();
      renderer.domElement.remove();
    } else {
      context?.getExtension('WEBGL_lose_context')?.loseContext();
    }
  }
  function dispose() {
    if (disposed) return;
    takeDown();
    host.replaceChildren();
  }
  let finished = false;
  try {
    const scene = new THREE.Scene();
    scene.background = theme['--scene-bg'];
    layers = new PathLayers(scene, geo, theme, invalidate);
    tool = new ToolOverlay(scene, r, invalidate);
    const axisAt = (i, frac) => axisAtOf(geo, i, frac);

    // Camera, renderer, controls.
    let width = host.clientWidth || 800;
    let height = host.clientHeight || 480;
    const createW = width;
    const createH = height;
    const half = r * 1.15;
    const camera = new THREE.OrthographicCamera(-half * width / height, half * width / height, half, -half, -1000000, 1000000);
    camera.up.set(0, 0, 1);
    // The context is made in a step of its own, with the attributes the
    // library asks for; without one the library tries and reports failure.
    const canvas = document.createElement('canvas');
    canvas.style.display = 'block';
    context = canvas.getContext('webgl2', {
      alpha: true, depth: true, stencil: false, antialias: true, premultipliedAlpha: true,
      preserveDrawingBuffer: false, powerPreference: 'default', failIfMajorPerformanceCaveat: false,
    });
    yield;
    renderer = new THREE.WebGLRenderer({ antialias: true, canvas, context });
    // Given a context, the library takes its alpha channel for a transparent
    // background; the view's renderer, like one making its own, has none.
    renderer.setClearAlpha(1);
    yield;
    // The drawing buffer made again at the view's size.
    renderer.setPixelRatio(Math.min(globalThis.devicePixelRatio || 1, 2));
    renderer.setSize(width, height);
    canvas.style.touchAction = 'none';
    canvas.className = 'view-canvas';
    // Laid out but not shown until the view is ready to draw.
    canvas.style.visibility = 'hidden';
    host.append(canvas);
    yield;

    controls = new TrackballControls(camera, canvas);
    // The view zooms on the wheel itself (toward the cursor); the middle-button
    // drag and the two-finger pinch of the controls keep zooming.
    if (controls._onMouseWheel) canvas.removeEventListener('wheel', controls._onMouseWheel);
    controls.target.copy(centre);
    controls.staticMoving = true;
    controls.rotateSpeed = 3.0;
    controls.minZoom = 0.001;
    controls.maxZoom = 10000;
    controls.mouseButtons = { LEFT: THREE.MOUSE.PAN, MIDDLE: THREE.MOUSE.DOLLY, RIGHT: THREE.MOUSE.ROTATE };
    controls.addEventListener('change', invalidate);

    const ndc = new THREE.Vector3();
    const before = new THREE.Vector3();
    const onWheel = (e) => {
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
    };
    const wheelOptions = { passive: false, capture: true };

    furniture = new Furniture(scene, { camera, controls, theme, bounds: geo.bounds, r, size, overTravel, invalidate });
    layers.addOverlays();
    picker = new Picker(scene, canvas, camera, layers, theme['--scene-ink'], () => ({ width, height }), invalidate);

    // The programs of both scenes, made before the first frame needs them and
    // before the parts below change the page, which has the browser draw it.
    yield (stale) => warmPrograms(renderer, [[scene, camera], [furniture.triadScene, furniture.triadCam]], stale);

    // Bottom stack: the legend over the play bar; its height keeps the triad clear.
    bottom = document.createElement('div');
    bottom.className = 'view-bottom';
    let bottomH = 0;
    const measureBottom = () => {
      bottomH = bottom.offsetHeight;
    };

    let onPick = null;
    const setColorMode = (mode) => {
      toolbar.setColorMode(layers.setColorMode(mode));
    };
    toolbar = new ViewToolbar(host, {
      geo,
      rapidHex: '#' + theme['--scene-rapid'].getHexString(),
      views: furniture.views,
      onColorMode: setColorMode,
      onToggle: (id, on) => {
        if (id === 'ahead') layers.setAhead(on);
        else furniture.setShown(id, on);
        invalidate();
      },
      onLegend: measureBottom,
    });
    for (const id of ['grid', 'box', 'origin']) furniture.setShown(id, toolbar.shown[id]);
    layers.ahead = toolbar.shown.ahead;
    host.append(toolbar.el);

    const playback = new Playback(geo, {
      arm: () => {
        layers.armed = true;
      },
      cut: (shown, seg, frac) => layers.cutAt(shown, seg, frac),
      tool: (seg, frac) => tool.place(layers.truePointAt(seg, frac), axisAt(seg, frac)),
      whole: () => {
        layers.showWhole();
        tool.place(null);
      },
      describe: (i) => describeSegment(geo, i),
      invalidate,
    });
    playBar = new PlayBar(host, playback);
    bottom.append(toolbar.swatches, playBar.el);
    host.append(bottom);

    // A tool that stood for the playback cursor goes back to it; otherwise away.
    const toolToCursorOrAway = () => {
      if (playback.armed) playback.seek(playback.playT);
      else tool.place(null);
    };
    picker.active = () => onPick !== null;
    picker.onSelect = (i) => {
      if (i < 0) {
        layers.setHighlightSegments([]);
        toolToCursorOrAway();
        onPick(null);
        return;
      }
      const info = describeSegment(geo, i);
      layers.setHighlightSegments(info.sameSegments);
      tool.place(layers.truePointAt(i, 1), axisAt(i, 1));
      onPick(info);
    };

    const setVisibleLineRanges = (ranges) => {
      const order = layers.setVisibleLineRanges(ranges);
      tool.place(null);
      picker.showHover(-1);
      playback.rebuild(order);
      layers.setHighlightSegments(layers.hiWanted);
      invalidate();
    };
    const placeToolAtLine = (line) => {
      const ln = Number(line);
      const last = layers.lastVisibleCovering(ln);
      if (last < 0) {
        toolToCursorOrAway();
        return { placed: false, exact: false, from: ln, to: ln };
      }
      tool.place(layers.truePointAt(last, 1), axisAt(last, 1));
      return { placed: true, exact: geo.segLineTo[last] === ln, from: geo.segLineFrom[last], to: geo.segLineTo[last] };
    };

    // Resize: the view keeps its height in model units.
    const resize = () => {
      width = host.clientWidth || createW;
      height = host.clientHeight || createH;
      camera.left = -half * width / height;
      camera.right = half * width / height;
      camera.updateProjectionMatrix();
      renderer.setSize(width, height);
      controls.handleResize();
      measureBottom();
      invalidate();
    };
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(() => resize()) : null;
    // A click on the view gives the host the keyboard.
    const onCanvasDown = () => {
      if (document.activeElement !== host) host.focus({ preventScroll: true });
    };

    const connect = () => {
      canvas.addEventListener('wheel', onWheel, wheelOptions);
      canvas.addEventListener('pointerdown', onCanvasDown);
      toolbar.connect();
      playBar.connect();
      picker.connect();
      observer?.observe(host);
      window.addEventListener('resize', resize);
      connected = true;
    };
    disconnect = () => {
      connected = false;
      canvas.removeEventListener('wheel', onWheel, wheelOptions);
      canvas.removeEventListener('pointerdown', onCanvasDown);
      toolbar.disconnect();
      playBar.disconnect();
      picker.disconnect();
      observer?.disconnect();
      window.removeEventListener('resize', resize);
    };
    connect();

    // Stored colour mode, starting view.
    setColorMode(storedColorMode());
    furniture.views.ISO();
    measureBottom();

    // Markers of constant screen size, from the world size of one pixel.
    const sizeMarkers = () => {
      const ch = canvas.clientHeight || height;
      const wpp = (camera.top - camera.bottom) / (camera.zoom * ch);
      if (!(Number.isFinite(wpp) && wpp > 0)) return;
      tool.sizeMarkers(wpp, MARKER_PX.tip);
      picker.sizeMarkers(wpp, MARKER_PX.arrow);
      furniture.sizeMarkers(wpp, MARKER_PX.origin);
    };

    // Render loop: on demand.
    let drawCalls = 0;
    let frames = 0;
    const frame = () => {
      if (disposed) return;
      raf = requestAnimationFrame(frame);
      if (playback.playing) playback.advance();
      const dist = camera.position.distanceTo(controls.target);
      const cw = canvas.clientWidth;
      if (cw > 0 && dist > 0) controls.panSpeed = cw / dist;
      controls.update();
      if (dirty) {
        dirty = false;
        sizeMarkers();
        renderer.render(scene, camera);
        drawCalls = renderer.info.render.calls;
        furniture.renderTriad(renderer, canvas.clientWidth || width, canvas.clientHeight || height, bottomH);
        frames += 1;
      }
    };
    raf = requestAnimationFrame(frame);
    canvas.style.visibility = '';

    finished = true;
    return {
      segments: n,
      extents: size,
      overTravel,
      set onPick(fn) {
        onPick = typeof fn === 'function' ? fn : null;
      },
      set onPlay(fn) {
        playback.onPlay = typeof fn === 'function' ? fn : null;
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
      seekToSegment: (i) => playback.seekToSegment(i),
      seekToLine: (line) => playback.seekToLine(line),
      setBreakLines: (lines) => playback.setBreakLines(lines),
      highlightLines: (lines) => layers.highlightLines(lines),
      clearHighlight() {
        layers.setHighlightSegments([]);
      },
      setVisibleLineRanges,
      isSegmentVisible: (i) => layers.isSegmentVisible(i),
      placeToolAtLine,
      pickAt: (px, py, rect, kind) => picker.pickAt(px, py, rect, kind),
      setToolDiameter: (mm) => tool.setDiameter(mm),
      loadWorkpiece: (positions) => tool.loadWorkpiece(positions),
      clearWorkpiece: () => tool.clearWorkpiece(),
      setWorkpieceOffset: (x, y, z) => tool.setWorkpieceOffset(x, y, z),
      dispose,
      // Inside the view, for picking and playback; also what the tests drive.
      placeTool: (point, axis) => tool.place(point, axis),
      axisAt,
      setColorMode,
      invalidate,
      get state() {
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
          drawCalls,
          frames,
          highlight: layers.hiIndices.length,
          hover: picker.hoverSeg,
          triad: furniture.triadSize,
          shown: { ...furniture.shown, ahead: layers.ahead },
          boxRed: overTravel,
          view: { dir: camera.position.clone().sub(controls.target).normalize().toArray(), up: camera.up.toArray() },
          ...tool.state,
        };
      },
    };
  } finally {
    if (!finished) takeDown();
  }
}
