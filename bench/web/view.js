// Served as /_bench/view.js beside the site: times the 3-D view from the
// trajectory bytes in hand to the first presented frame, and the frame
// intervals during playback. The view module is loaded on demand, as the
// estimate page loads it, before any clock starts.
import { loadEngine } from '../tarn.js';

const host = document.getElementById('viewport');
let viewer = null;
let view3d = null;

const frame = () => new Promise((ok) => requestAnimationFrame(ok));

// A seeded toolpath of `segments` moves: short cutting steps on a wandering
// surface, a rapid now and then, arcs, several limit causes and tool changes.
function generated(segments, seed) {
  let s = seed >>> 0;
  const rnd = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const stride = 45;
  const n = segments + 1;
  const bytes = new Uint8Array(n * stride);
  const dv = new DataView(bytes.buffer);
  let x = 0;
  let y = 0;
  let z = 0;
  let line = 1;
  for (let i = 0; i < n; ++i) {
    const o = i * stride;
    const rapid = i > 0 && rnd() < 0.002;
    const step = rapid ? 20 : 0.3;
    const px = x;
    const py = y;
    const pz = z;
    x += (rnd() - 0.5) * step;
    y += (rnd() - 0.5) * step;
    z = Math.sin(x * 0.05) * Math.cos(y * 0.05) * 10 + (rapid ? 15 : 0);
    const dist = Math.hypot(x - px, y - py, z - pz);
    dv.setFloat32(o, x, true);
    dv.setFloat32(o + 4, y, true);
    dv.setFloat32(o + 8, z, true);
    dv.setUint8(o + 12, rapid ? 1 : 0);
    dv.setUint8(o + 13, Math.floor(rnd() * 6));
    if (rnd() < 0.7) line += 1;
    dv.setUint32(o + 14, line, true);
    dv.setFloat32(o + 18, i === 0 ? 0 : dist / (rapid ? 500 : 30), true);
    dv.setFloat32(o + 22, i === 0 ? 0 : dist, true);
    dv.setUint16(o + 26, 1, true);
    dv.setFloat32(o + 28, 1800, true);
    dv.setFloat32(o + 32, 12000, true);
    dv.setUint8(o + 36, rapid ? 0 : 1 + Math.floor(rnd() * 3));
    dv.setUint8(o + 37, 17);
    dv.setInt16(o + 43, 32767, true);
  }
  return { bytes, stride };
}

async function firstFrame(bytes, stride) {
  viewer?.dispose();
  viewer = null;
  await frame();
  const t0 = performance.now();
  viewer = view3d.createViewer(host, bytes, stride);
  const built = performance.now();
  while (viewer.state.frames === 0) await frame();
  // The frame is presented once the GPU work behind it is done: one pixel read
  // waits for it.
  const gl = host.querySelector('canvas').getContext('webgl2');
  gl?.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  const t1 = performance.now();
  return { segments: viewer.segments, createMs: built - t0, firstFrameMs: t1 - t0, drawCalls: viewer.state.drawCalls };
}

globalThis.bench = {
  async sample(program) {
    view3d ??= await import('../view3d.js');
    const engine = await loadEngine('/tarn_wasm.wasm');
    engine.estimate(new TextEncoder().encode(program), {});
    const total = engine.summary().total;
    const bytes = engine.trajectory().slice();
    const stride = engine.trajectoryStride();
    return { total, blocks: program.split('\n').length, ...(await firstFrame(bytes, stride)) };
  },
  async generated(segments, seed) {
    view3d ??= await import('../view3d.js');
    const { bytes, stride } = generated(segments, seed);
    return firstFrame(bytes, stride);
  },
  // Picking, highlighting and the visible set on the open view (milliseconds,
  // mean of a few runs); `lines` highlighted lines, `hideFrom` the first line
  // of a hidden range for the playback that follows, when given.
  interaction(lines, hideFrom) {
    const canvas = host.querySelector('canvas');
    const rect = canvas.getBoundingClientRect();
    const time = (fn, reps = 5) => {
      fn();
      const t0 = performance.now();
      for (let k = 0; k < reps; ++k) fn();
      return (performance.now() - t0) / reps;
    };
    const list = Array.from({ length: lines }, (_, k) => k + 1);
    const pickMs = time(() => viewer.pickAt(rect.width / 2, rect.height / 2, rect, 'mouse'));
    let hi = null;
    const highlightMs = time(() => {
      hi = viewer.highlightLines(list);
    });
    const visibleMs = time(() => viewer.setVisibleLineRanges([[1, 1e9]]), 3);
    viewer.setVisibleLineRanges(hideFrom ? [[1, hideFrom - 1]] : null);
    return { segments: viewer.segments, pickMs, highlightMs, highlighted: hi, visibleMs };
  },
  // Frame intervals while the view plays for `seconds` of wall time.
  async playback(seconds) {
    const times = [];
    host.focus();
    host.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true }));
    const end = performance.now() + seconds * 1000;
    const framesBefore = viewer.state.frames;
    while (performance.now() < end && viewer.state.playing) {
      times.push(await frame());
    }
    const drawn = viewer.state.frames - framesBefore;
    const state = viewer.state;
    const gaps = times.slice(1).map((t, k) => t - times[k]).sort((a, b) => a - b);
    const median = gaps.length ? gaps[Math.floor(gaps.length / 2)] : NaN;
    const p95 = gaps.length ? gaps[Math.floor(gaps.length * 0.95)] : NaN;
    return { frames: gaps.length, drawn, medianMs: median, p95Ms: p95, playT: state.playT, total: state.playTotal, speed: state.playSpeed };
  },
};
