// The 3-D toolpath view in chromium under the estimate page's policy, on
// trajectories from real estimates of the WebAssembly engine: the drawing
// against committed references in both colour modes, one draw call at any
// size, the stored colour mode, time-true playback under a controlled clock,
// the keyboard, dispose and accessibility. One browser for all of it.
//
// usage: node --test tests/web/view-browser.test.mjs   (TARN_SITE_DIR=<staged site>)
// TARN_UPDATE_REFERENCES=1 rewrites the reference images.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accessibilityProblems, compareStructure, openBrowser } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';
import { eventually } from './lib/eventually.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const fixtures = join(here, 'fixtures');
const ready = existsSync(join(site, 'tarn_wasm.wasm')) && existsSync(join(site, 'vendor', 'three', 'three.module.min.js'));
const skip = !ready && 'the staged site has no engine module or no vendor/three';
// Synthetic paths need the library only, no engine.
const pickReady = existsSync(join(site, 'vendor', 'three', 'three.module.min.js'));
const updating = process.env.TARN_UPDATE_REFERENCES === '1';

// Arcs, lines, rapids and a tool change: every motion slot and a dwell.
const PROGRAM = `%
O1000
G21 G90 G17 G94
T1 M6
S6000 M3
G0 X0 Y0 Z5
G1 Z-1 F300
G1 X40 F1200
G2 X40 Y30 R15
G1 X0
G3 X0 Y0 R15
G0 Z20
T2 M6
G0 X20 Y15 Z5
G1 Z-2 F200
G0 Z20
M30
%
`;
const SAMPLE = readFileSync(join(site, 'samples', '03-arc-interpolated-holes.nc'), 'utf8');

let server;
let browser;
before(async () => {
  if (!pickReady) return;
  server = await startServer(site, {
    extra: {
      '/_fixture/view': { file: join(fixtures, 'view.html'), as: '/' },
      '/_fixture/view.js': { file: join(fixtures, 'view.js'), as: '/tarn.js' },
      '/_fixture/view.css': { file: join(fixtures, 'view.css'), as: '/style.css' },
    },
  });
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function viewPage({ clock = false } = {}) {
  const page = await browser.newPage();
  const start = Date.UTC(2030, 0, 1);
  if (clock) await page.clock.install({ time: start });
  const response = await page.goto(`${server.origin}/_fixture/view`);
  assert.equal(response.status(), 200);
  await page.waitForFunction(() => globalThis.fixture);
  // From here on the page's time moves only when the test runs the clock.
  if (clock) await page.clock.pauseAt(start + 60000);
  return page;
}
const openView = (page, program = PROGRAM, opts = {}) => page.evaluate(([p, o]) => globalThis.fixture.open(p, o), [program, opts]);
const state = (page) => page.evaluate(() => globalThis.viewer.state);
async function done(page) {
  await browser.collect(page);
  await page.close();
}

// Pixels of the snapshot within a small distance of each colour.
const colourCounts = (page, url, colours) => page.evaluate(async ([src, list]) => {
  const img = new Image();
  await new Promise((ok, fail) => {
    img.onload = ok;
    img.onerror = fail;
    img.src = src;
  });
  const c = document.createElement('canvas');
  c.width = img.width;
  c.height = img.height;
  const g = c.getContext('2d', { willReadFrequently: true });
  g.drawImage(img, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  const want = list.map((hex) => [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16)));
  const counts = want.map(() => 0);
  for (let p = 0; p < d.length; p += 4) {
    want.forEach((w, j) => {
      if (Math.abs(d[p] - w[0]) + Math.abs(d[p + 1] - w[1]) + Math.abs(d[p + 2] - w[2]) < 36) counts[j] += 1;
    });
  }
  return counts;
}, [url, colours]);

test('a sample\'s trajectory draws in one call, like the references in both colour modes', { skip }, async () => {
  const page = await viewPage();
  try {
    // The path alone: grid, box and origin marker are switched off here.
    await page.evaluate(() => localStorage.setItem('tarn.view3d_show', JSON.stringify({ grid: false, box: false, origin: false })));
    const opened = await openView(page, SAMPLE);
    assert.ok(opened.segments > 100, JSON.stringify(opened));
    await page.waitForFunction(() => globalThis.viewer.state.frames > 0);
    assert.equal((await state(page)).drawCalls, 1);
    for (const [mode, colours] of [['motion', ['#ffcf2b', '#7b7bff']], ['cause', ['#545c64', '#7b57f7']]]) {
      await page.getByRole('button', { name: mode === 'motion' ? '運動' : '進給分析' }).click();
      // at once: snapshot() draws the scene in the mode just chosen before it reads it.
      const url = await page.evaluate(() => globalThis.viewer.snapshot());
      assert.match(url, /^data:image\/png;base64,/);
      const png = Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
      const ref = join(fixtures, `view-${mode}.png`);
      if (updating) writeFileSync(ref, png);
      assert.ok(existsSync(ref), `no reference ${ref}; make it with TARN_UPDATE_REFERENCES=1`);
      assert.deepEqual(await compareStructure(browser.newPage, readFileSync(ref), png, { grid: 24, agreement: 0.9 }), [], mode);
      // at once: the colours of the snapshot taken above.
      const counts = await colourCounts(page, url, colours);
      for (const [k, n] of counts.entries()) assert.ok(n > 20, `${mode}: colour ${colours[k]} on ${n} pixels`);
      const legend = await eventually(() => page.locator('.view-swatches .view-swatch').allTextContents(),
        mode === 'motion' ? ['快速移動', '直線切削', '圓弧切削'] : (l) => l.at(-1) === '快速移動（不參與歸因）');
      if (mode === 'motion') assert.deepEqual(legend, ['快速移動', '直線切削', '圓弧切削']);
      else assert.equal(legend.at(-1), '快速移動（不參與歸因）');
    }
    // A generated path of 200,000 segments is still one draw call.
    // at once: the path is made, drawn and counted in the one call into the page.
    const big = await page.evaluate(async () => {
      const n = 200001;
      const bytes = new Uint8Array(n * 45);
      const dv = new DataView(bytes.buffer);
      for (let i = 0; i < n; ++i) {
        const a = i * 0.01;
        dv.setFloat32(i * 45, 50 * Math.cos(a), true);
        dv.setFloat32(i * 45 + 4, 50 * Math.sin(a), true);
        dv.setFloat32(i * 45 + 8, i * 0.0001, true);
        dv.setUint8(i * 45 + 36, 1 + (i % 3));
        dv.setFloat32(i * 45 + 18, 0.01, true);
      }
      const r = await globalThis.fixture.openBytes(bytes, 45);
      const before = globalThis.viewer.state.frames;
      await new Promise((ok) => {
        const wait = () => (globalThis.viewer.state.frames > before ? ok() : requestAnimationFrame(wait));
        requestAnimationFrame(wait);
      });
      return { segments: r.segments, calls: globalThis.viewer.state.drawCalls };
    });
    assert.deepEqual(big, { segments: 200000, calls: 1 });
  } finally {
    await done(page);
  }
});

test('no path to draw: the no-path error; the colour mode persists across reloads', { skip }, async () => {
  const page = await viewPage();
  try {
    const none = await openView(page, '%\nO1\nT1 M6\nG4 P1000\nM30\n%\n');
    assert.equal(none.code, 'no-path');
    assert.match(none.error, /沒有運動指令/);
    await page.evaluate(() => localStorage.setItem('tarn.view3d_color', 'kind'));
    await openView(page);
    assert.equal((await state(page)).colorMode, 'motion');
    await page.getByRole('button', { name: '進給分析' }).click();
    await eventually(() => page.evaluate(() => localStorage.getItem('tarn.view3d_color')), 'cause');
    await page.reload();
    await page.waitForFunction(() => globalThis.fixture);
    await openView(page);
    assert.equal((await state(page)).colorMode, 'cause');
    assert.equal(await page.getByRole('button', { name: '進給分析' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByRole('button', { name: '運動' }).getAttribute('aria-pressed'), 'false');
  } finally {
    await done(page);
  }
});

const fmt = (sec) => {
  const s = Math.max(0, Math.round(sec));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};

test('the open view has no serious accessibility problem; dispose leaves no listener on the host or in the library', { skip }, async () => {
  const page = await viewPage();
  try {
    const cdp = await page.context().newCDPSession(page);
    const listenersOf = async (expression) => {
      const { result } = await cdp.send('Runtime.evaluate', { expression });
      const { listeners: list } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
      return list.map((l) => l.type).sort();
    };
    // The engine loaded first: its own listeners are not the view's.
    await page.evaluate((p) => globalThis.fixture.estimate(p).then(() => null), PROGRAM);
    const onWindow = await listenersOf('window');
    await openView(page);
    assert.deepEqual(await accessibilityProblems(page), []);
    // Every play-bar button has a name and is reachable by Tab.
    const names = await page.locator('.view-play button:visible').evaluateAll((list) => list.map((b) => b.getAttribute('aria-label') || b.textContent));
    assert.deepEqual(names, ['回到開頭', '往回一步', '播放', '往前一步', '單步', '×1', '×10', '×100']);
    // Tool model: placed with a tilted axis, resized by a positive diameter
    // only, never straightened; the workpiece offset is kept across loads.
    const tool = await page.evaluate(() => {
      const v = globalThis.viewer;
      const out = {};
      v.placeTool([1, 2, 3], [0, 0, 0]);
      out.upright = v.state.tool;
      v.placeTool([1, 2, 3], [1, 0, 1]);
      for (const bad of ['abc', 0, -3, NaN, Infinity]) v.setToolDiameter(bad);
      out.afterBad = v.state.tool;
      v.setToolDiameter(6);
      out.resized = v.state.tool;
      v.setWorkpieceOffset(10, 'x', 0);
      const tri = Float32Array.from([0, 0, 0, 4, 0, 0, 0, 2, 1]);
      out.first = v.loadWorkpiece(tri);
      out.firstAt = v.state.workpiece;
      v.loadWorkpiece(tri);
      out.secondAt = v.state.workpiece;
      v.clearWorkpiece();
      out.cleared = v.state.workpiece;
      v.placeTool(null);
      out.hidden = v.state.tool;
      return out;
    });
    const near = (a, b) => a.every((x, k) => Math.abs(x - b[k]) < 1e-6);
    assert.ok(near(tool.upright.axis, [0, 0, 1]), JSON.stringify(tool.upright));
    assert.ok(near(tool.afterBad.axis, [Math.SQRT1_2, 0, Math.SQRT1_2]));
    assert.equal(tool.afterBad.scale[0], 5);
    assert.ok(near(tool.resized.axis, [Math.SQRT1_2, 0, Math.SQRT1_2]));
    assert.deepEqual([tool.resized.scale[0], tool.resized.scale[2]], [3, 3]);
    assert.deepEqual(tool.resized.tip, [1, 2, 3]);
    assert.deepEqual(tool.first, { triangles: 1, size: [4, 2, 1] });
    assert.deepEqual([tool.firstAt, tool.secondAt, tool.cleared, tool.hidden], [[10, 0, 0], [10, 0, 0], null, null]);
    const listeners = () => listenersOf('document.getElementById("viewport")');
    const onCanvas = () => listenersOf('document.querySelector("#viewport canvas")');
    assert.deepEqual(await listeners(), ['focusin', 'focusout', 'keydown']);
    assert.ok((await onCanvas()).includes('wheel'));
    assert.ok((await listenersOf('window')).includes('resize'));
    await page.evaluate(() => { globalThis.__canvas = document.querySelector('#viewport canvas'); globalThis.fixture.dispose(); });
    assert.deepEqual(await listeners(), []);
    // The accessibility check above leaves axe's listener for messages from frames.
    assert.deepEqual((await listenersOf('window')).filter((type) => type !== 'message'), onWindow);
    // The view's own canvas, no longer on the page, keeps none either (the
    // library's controls included).
    assert.deepEqual(await listenersOf('globalThis.__canvas'), []);
    assert.equal(await page.locator('#viewport *').count(), 0);
    // The library's one geometry of all sprites keeps no listener of the
    // disposed renderer, which would keep that renderer's state reachable.
    const spriteListeners = await page.evaluate(async () => {
      const THREE = await import('/vendor/three/three.module.min.js');
      return new THREE.Sprite().geometry._listeners?.dispose?.length ?? 0;
    });
    assert.equal(spriteListeners, 0);
  } finally {
    await done(page);
  }
});

// Picking, highlight and visibility on a synthetic path that needs no engine:
// a grid of short cutting moves, one source line each, with one jump of two
// lines (a decimation merge covering lines 29 to 30).
test('highlight cap, hidden files, picking only what is drawn, tool at a merged line', { skip: !pickReady && 'no vendor/three' }, async () => {
  const page = await viewPage();
  const opened = await page.evaluate(async () => {
    const count = 25001;
    const stride = 45;
    const bytes = new Uint8Array(count * stride);
    const dv = new DataView(bytes.buffer);
    for (let k = 0; k < count; ++k) {
      const o = k * stride;
      const row = Math.floor(k / 100);
      dv.setFloat32(o, row % 2 ? 99 - (k % 100) : k % 100, true);
      dv.setFloat32(o + 4, row, true);
      dv.setUint32(o + 14, k < 28 ? k + 1 : k + 2, true);
      dv.setFloat32(o + 18, k ? 0.01 : 0, true);
      dv.setUint8(o + 36, 1);
      dv.setInt16(o + 43, 32767, true);
    }
    globalThis.picks = [];
    const r = await globalThis.fixture.openBytes(bytes, stride);
    globalThis.viewer.onPick = (info) => globalThis.picks.push(info ? info.segment : null);
    return r;
  });
  assert.equal(opened.segments, 25000);
  const lines = Array.from({ length: 25003 }, (_, k) => k);
  const hi = await page.evaluate((l) => globalThis.viewer.highlightLines(l), lines);
  assert.deepEqual(hi, { shown: 20000, total: 25000, capped: true });
  // Unsorted, duplicate and out-of-range lines: the segments of the lines that exist.
  assert.deepEqual(await page.evaluate(() => globalThis.viewer.highlightLines([5, 3, 5, -7, 1e9])), { shown: 2, total: 2, capped: false });
  // Hide the file holding lines 1..4, show everything again: the highlight returns.
  await page.evaluate(() => globalThis.viewer.setVisibleLineRanges([[10, 20], [20, 10], [15, 12]]));
  assert.equal((await state(page)).highlight, 0);
  assert.deepEqual(await page.evaluate(() => [globalThis.viewer.isSegmentVisible(0), globalThis.viewer.isSegmentVisible(10)]), [false, true]);
  await page.evaluate(() => globalThis.viewer.setVisibleLineRanges(null));
  assert.equal((await state(page)).highlight, 2);
  await page.evaluate(() => globalThis.viewer.setVisibleLineRanges([]));
  assert.deepEqual(await page.evaluate(() => [globalThis.viewer.isSegmentVisible(0), globalThis.viewer.highlightLines([3]).total]), [false, 0]);
  await page.evaluate(() => globalThis.viewer.setVisibleLineRanges(null));
  // The merged line: the segment ending on line 30 covers 29 too.
  assert.deepEqual(await page.evaluate(() => globalThis.viewer.placeToolAtLine(29)), { placed: true, exact: false, from: 29, to: 30 });
  assert.deepEqual(await page.evaluate(() => globalThis.viewer.placeToolAtLine(30)), { placed: true, exact: true, from: 29, to: 30 });
  assert.deepEqual(await page.evaluate(() => globalThis.viewer.placeToolAtLine(0)), { placed: false, exact: false, from: 0, to: 0 });
  // A point on the path, found through the picking the click uses.
  const at = await page.evaluate(() => {
    const c = document.querySelector('#viewport canvas');
    const rect = c.getBoundingClientRect();
    for (let y = rect.height * 0.45; y < rect.height; y += 3) {
      for (let x = rect.width * 0.5; x < rect.width; x += 3) {
        if (globalThis.viewer.pickAt(x, y, rect, 'mouse') > 20000) return { x: rect.left + x, y: rect.top + y };
      }
    }
    return null;
  });
  assert.ok(at, 'a late segment on screen');
  // Hover: the line under the pointer is marked; a second move within 50 ms is
  // not picked; leaving the path clears it; an idle hover draws no more frames.
  const hover = await page.evaluate(async (p) => {
    const c = document.querySelector('#viewport canvas');
    const move = (x, y) => c.dispatchEvent(new PointerEvent('pointermove', { clientX: x, clientY: y, pointerType: 'mouse', bubbles: true }));
    const frame = () => new Promise((ok) => requestAnimationFrame(ok));
    const wait = (ms) => new Promise((ok) => setTimeout(ok, ms));
    const hoverNow = () => globalThis.viewer.state.hover;
    const rect = c.getBoundingClientRect();
    await wait(60);
    // The second move comes at the same instant as the first, however long
    // the first pick took on a busy machine.
    const clock = performance.now();
    performance.now = () => clock;
    move(p.x, p.y);
    const first = hoverNow();
    move(rect.left + 2, rect.top + 2);
    const throttled = hoverNow();
    delete performance.now;
    await frame();
    await frame();
    const frames = globalThis.viewer.state.frames;
    await frame();
    await frame();
    const idle = globalThis.viewer.state.frames === frames;
    await wait(60);
    move(rect.left + 2, rect.top + 2);
    const off = hoverNow();
    await wait(60);
    move(p.x, p.y);
    c.dispatchEvent(new PointerEvent('pointerleave', { pointerType: 'mouse' }));
    return { first, throttled, idle, off, left: hoverNow(), pick: globalThis.viewer.pickAt(p.x - rect.left, p.y - rect.top, rect, 'mouse') };
  }, at);
  assert.deepEqual(hover, { first: hover.pick, throttled: hover.pick, idle: true, off: -1, left: -1, pick: hover.pick });
  assert.ok(hover.pick > 20000);
  await page.mouse.click(at.x, at.y);
  await page.mouse.click(at.x, at.y, { button: 'right' });
  await eventually(() => page.evaluate(() => globalThis.picks.length), 1);
  // at once: the pick waited for above.
  let picks = await page.evaluate(() => globalThis.picks.splice(0));
  assert.equal(picks.length, 1);
  assert.notEqual(picks[0], null);
  await eventually(() => (async () => (await state(page)).highlight >= 1)(), Boolean);
  // Armed at the start with the not-yet-played layer off: the unplayed path is not there to click.
  await page.evaluate(() => {
    document.querySelector('#viewport').focus();
    [...document.querySelectorAll('#viewport button')].find((b) => b.getAttribute('aria-pressed') === 'true' && /未走|ahead|not/i.test(b.textContent + b.title))?.click();
  });
  await page.keyboard.press('Home');
  await eventually(async () => (await state(page)).armed, true);
  await page.mouse.click(at.x, at.y);
  await eventually(() => page.evaluate(() => globalThis.picks.length), 1);
  // at once: the pick waited for above.
  picks = await page.evaluate(() => globalThis.picks.splice(0));
  assert.deepEqual(picks, [null]);
  await eventually(() => (async () => (await state(page)).highlight)(), 0);
  await eventually(() => (async () => (await state(page)).tool)(), (v) => v !== null, { message: 'armed: the tool stays at the cursor' });
  await done(page);
});

// A synthetic path of straight moves through the given points, one line each.
const openPoints = (page, points, opts = {}) => page.evaluate(async ([pts, o]) => {
  const stride = 45;
  const bytes = new Uint8Array(pts.length * stride);
  const dv = new DataView(bytes.buffer);
  pts.forEach((p, k) => {
    p.forEach((c, j) => dv.setFloat32(k * stride + 4 * j, c, true));
    dv.setUint32(k * stride + 14, k + 1, true);
    dv.setFloat32(k * stride + 18, k ? 0.5 : 0, true);
    dv.setUint8(k * stride + 36, 1);
    dv.setInt16(k * stride + 43, 32767, true);
  });
  return globalThis.fixture.openBytes(bytes, stride, o);
}, [points, opts]);

test('furniture: over-travel, stored toggles, standard views, triad size, snapshots, keyboard', { skip: !pickReady && 'no vendor/three' }, async () => {
  const page = await viewPage();
  const long = [[0, 0, 0], [520, 100, 50]];
  for (const [spans, red] of [[[500, 400, 300], true], [[0, 400, 300], false], [undefined, false]]) {
    await openPoints(page, long, { travelSpans: spans });
    assert.deepEqual(await page.evaluate(() => [globalThis.viewer.extents, globalThis.viewer.overTravel]), [[520, 100, 50], red], String(spans));
  }
  // Stored toggles: only booleans count; a bad store is empty.
  for (const [stored, grid] of [['{"grid": false}', false], ['{"grid": "no"}', true], ['not json', true], ['[false]', true]]) {
    await page.evaluate((v) => localStorage.setItem('tarn.view3d_show', v), stored);
    await openPoints(page, long);
    const st = await state(page);
    assert.deepEqual(st.shown, { grid, box: true, origin: true, ahead: true }, stored);
    assert.equal(await page.getByRole('button', { name: '格線' }).getAttribute('aria-pressed'), String(grid));
  }
  // Toggling the box keeps the other stored members.
  await page.evaluate(() => localStorage.setItem('tarn.view3d_show', '{"grid": false}'));
  await openPoints(page, long);
  await page.getByRole('button', { name: '外框' }).click();
  await eventually(async () => JSON.parse(await page.evaluate(() => localStorage.getItem('tarn.view3d_show'))), { grid: false, box: false });
  await page.evaluate(() => localStorage.removeItem('tarn.view3d_show'));

  // Views: FLIP twice returns; TOP looks down with +Y up.
  const square = [[0, 0, 0], [40, 0, 0], [40, 30, 0], [0, 30, 0], [0, 0, -5], [20, 15, -5]];
  await openPoints(page, square);
  const round = (v) => v.map((x) => Math.round(x * 1000) / 1000 + 0);
  // at once: openPoints answers once the new view is set up.
  const start = (await state(page)).view;
  await page.getByRole('button', { name: '反轉' }).click();
  await eventually(async () => round((await state(page)).view.dir), round(start.dir.map((x) => -x)));
  await page.getByRole('button', { name: '反轉' }).click();
  await eventually(async () => round((await state(page)).view.dir), round(start.dir));
  await page.getByRole('button', { name: '上', exact: true }).click();
  await eventually(async () => (await state(page)).view, { dir: [0, 0, 1], up: [0, 1, 0] });

  // Snapshots of ISO and TOP: not the plain background, like the references.
  for (const name of ['TOP', 'ISO']) {
    if (name === 'ISO') await page.getByRole('button', { name: '等角', exact: true }).click();
    // at once: snapshot() draws the scene before it reads it.
    const url = await page.evaluate(() => globalThis.viewer.snapshot());
    assert.match(url, /^data:image\/png;base64,/);
    const png = Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
    const ref = join(fixtures, `view-furniture-${name.toLowerCase()}.png`);
    if (updating) writeFileSync(ref, png);
    assert.deepEqual(await compareStructure(browser.newPage, readFileSync(ref), png, { grid: 160, agreement: 0.95 }), [], name);
    // at once: the colours of the snapshot taken above.
    const [bg] = await colourCounts(page, url, ['#23272b']);
    assert.ok(bg < 480 * 320 * 0.99, `${name}: ${bg} background pixels`);
  }

  // The toolbar by keyboard alone: Tab to the top view, Enter.
  await page.getByRole('button', { name: '等角', exact: true }).click();
  await page.locator('#viewport').focus();
  let reached = false;
  for (let k = 0; k < 20 && !reached; ++k) {
    await page.keyboard.press('Tab');
    // at once: Tab moves the focus before the key press returns.
    reached = await page.evaluate(() => document.activeElement?.getAttribute('aria-label') === '上');
  }
  assert.ok(reached, 'the top view button is reachable by Tab');
  await page.keyboard.press('Enter');
  await eventually(async () => (await state(page)).view.up, [0, 1, 0]);

  // The triad: 64 px in 400 x 300, 96 px in 1000 x 800.
  for (const [w, h, want] of [[400, 300, 64], [1000, 800, 96]]) {
    await page.evaluate(([ww, hh]) => Object.assign(document.getElementById('viewport').style, { width: `${ww}px`, height: `${hh}px` }), [w, h]);
    await openPoints(page, square);
    await page.waitForFunction(() => globalThis.viewer.state.frames > 0);
    assert.equal((await state(page)).triad, want, `${w} x ${h}`);
  }
  // A lost context gives no image.
  assert.equal(await page.evaluate(() => {
    document.querySelector('#viewport canvas').getContext('webgl2')?.getExtension('WEBGL_lose_context')?.loseContext();
    return globalThis.viewer.snapshot();
  }), null);
  await done(page);
});

test('a view opened in steps draws what createViewer draws; given up after any step it leaves nothing behind', { skip }, async () => {
  const page = await viewPage();
  try {
    await openView(page);
    await page.waitForFunction(() => globalThis.viewer.state.frames > 0);
    const whole = await page.evaluate(() => globalThis.viewer.snapshot());
    const stepped = await page.evaluate((p) => globalThis.fixture.openStepped(p), PROGRAM);
    assert.equal(stepped.opened, true);
    assert.ok(stepped.asked > 4, JSON.stringify(stepped));
    await page.waitForFunction(() => globalThis.viewer.state.frames > 0);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#viewport canvas')).visibility), 'visible');
    assert.equal(await page.evaluate(() => globalThis.viewer.snapshot()), whole);
    // Given up at each question in turn, until the build asks no more than
    // it is allowed: how often it asks while it waits for the graphics varies.
    let k = 0;
    for (; k < 4 * stepped.asked + 50; ++k) {
      const { opened, children, canvases } = await page.evaluate(([p, n]) => globalThis.fixture.openStepped(p, n), [PROGRAM, k]);
      if (opened) break;
      assert.deepEqual({ children, canvases }, { children: 0, canvases: 0 }, `given up after ${k} questions`);
    }
    assert.ok(k > 4 && k < 4 * stepped.asked + 50, `opened once allowed ${k} questions`);
  } finally {
    await done(page);
  }
});

test('a long path reaches the graphics process a slice at a time, and what is drawn there stays the path: playback\'s tip, a colour change, the whole path again, a lost context back', { skip: !pickReady && 'no vendor/three' }, async () => {
  const page = await viewPage();
  const warned = [];
  // The library's complaints and a buffer used on a context it is not of (reading a
  // buffer back stalls the graphics, as the driver says; the library logs the loss).
  page.on('console', (m) => {
    if (m.type() !== 'log' && /THREE\.|does not belong/.test(m.text())) warned.push(m.text());
  });
  try {
    const r = await page.evaluate(async (limit) => {
      // Every wait on the page is bounded and names what did not happen: a
      // loaded machine draws this path in seconds, a lost graphics process
      // never does.
      const within = (promise, what) => Promise.race([promise, new Promise((_, fail) => {
        setTimeout(() => fail(new Error(`${what}: not within ${limit / 1000} s`)), limit);
      })]);
      const frameUntil = async (done, what) => {
        const end = performance.now() + limit;
        while (!done()) {
          if (performance.now() > end) throw new Error(`${what}: not within ${limit / 1000} s`);
          await within(new Promise(requestAnimationFrame), what);
        }
      };
      // 250,000 segments: 6 MB of positions and as many of colours.
      const count = 250001;
      const stride = 45;
      const bytes = new Uint8Array(count * stride);
      const dv = new DataView(bytes.buffer);
      for (let k = 0; k < count; ++k) {
        const o = k * stride;
        const row = Math.floor(k / 500);
        dv.setFloat32(o, row % 2 ? 499 - (k % 500) : k % 500, true);
        dv.setFloat32(o + 4, row, true);
        dv.setFloat32(o + 8, (k % 7) * 0.25, true);
        dv.setUint32(o + 14, k + 1, true);
        dv.setFloat32(o + 18, k ? 0.01 : 0, true);
        dv.setUint8(o + 36, k % 3 ? 1 : 0);
        dv.setInt16(o + 43, 32767, true);
      }
      // The bytes each call sends while the view opens and draws its first frame.
      const sent = [];
      const proto = WebGL2RenderingContext.prototype;
      const { bufferData, bufferSubData } = proto;
      proto.bufferData = function (target, data, ...rest) {
        if (typeof data !== 'number') sent.push(data.byteLength);
        return bufferData.call(this, target, data, ...rest);
      };
      proto.bufferSubData = function (target, at, data, from = 0, length = 0) {
        sent.push((length || data.length - from) * data.BYTES_PER_ELEMENT);
        return bufferSubData.call(this, target, at, data, from, length);
      };
      try {
        await within(globalThis.fixture.openBytes(bytes, stride, { stepped: true }), 'the long path opened');
        await frameUntil(() => globalThis.viewer.state.frames > 0, 'the first frame of the long path');
      } finally {
        Object.assign(proto, { bufferData, bufferSubData });
      }
      const v = globalThis.viewer;
      const gl = v.renderer.getContext();
      const { positions, colors } = v.layers;
      const held = (buffer) => {
        const out = new Float32Array(buffer.array.length);
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer.buffer);
        gl.getBufferSubData(gl.ARRAY_BUFFER, 0, out);
        return out;
      };
      const differ = (a, b) => a.reduce((n, x, i) => n + (x !== b[i]), 0);
      const path = v.geo.positions.slice();
      const out = {
        segments: v.segments,
        largest: Math.max(...sent),
        total: sent.reduce((a, b) => a + b, 0),
        opened: [differ(held(positions), path), differ(held(colors), v.state.colorMode === 'cause' ? v.geo.byCause : v.geo.byMotion)],
      };
      // The tip of playback in the last slice, half-way along its segment.
      v.playback.arm();
      v.playback.seek(v.playback.total * 0.99 + 0.005);
      const tip = v.state.tipSeg;
      out.tip = [tip, differ(held(positions), v.geo.positions), differ(held(positions), path)];
      // Drawn with the faint layer of what is still to play.
      const frames = v.state.frames;
      await frameUntil(() => v.state.frames !== frames, 'a frame with playback\'s tip');
      v.setColorMode(v.state.colorMode === 'cause' ? 'motion' : 'cause');
      out.recoloured = differ(held(colors), v.state.colorMode === 'cause' ? v.geo.byCause : v.geo.byMotion);
      v.playback.stop();
      out.whole = differ(held(positions), path);
      // The context lost and back: the path drawn again, unasked, from buffers made anew.
      const lose = gl.getExtension('WEBGL_lose_context');
      const back = new Promise((ok) => { v.canvas.addEventListener('webglcontextrestored', ok, { once: true }); });
      lose.loseContext();
      await new Promise((ok) => { setTimeout(ok, 50); });
      lose.restoreContext();
      await within(back, 'the lost context restored');
      const since = v.state.frames;
      await frameUntil(() => v.state.frames > since, 'a frame after the context came back').catch(() => {});
      out.redrawn = v.state.frames > since;
      out.restored = [differ(held(positions), path), differ(held(colors), v.state.colorMode === 'cause' ? v.geo.byCause : v.geo.byMotion)];
      return out;
    }, 180000);
    assert.equal(r.segments, 250000);
    // Nothing sent in one piece of more than 2 MB, and all of it sent.
    assert.ok(r.largest <= 2 << 20, JSON.stringify(r));
    assert.ok(r.total >= 2 * 250000 * 24, JSON.stringify(r));
    assert.deepEqual(r.opened, [0, 0]);
    assert.ok(r.tip[0] > 240000, JSON.stringify(r));
    // Drawn as the page holds it: the end of the segment in progress pulled to the tip.
    assert.equal(r.tip[1], 0);
    assert.ok(r.tip[2] >= 1 && r.tip[2] <= 3, JSON.stringify(r));
    assert.equal(r.recoloured, 0);
    assert.equal(r.whole, 0);
    assert.ok(r.redrawn);
    assert.deepEqual(r.restored, [0, 0]);
    assert.deepEqual(warned, []);
  } finally {
    await done(page);
  }
});

test('a long path decoded by a worker (the samples copied for it, or a copy made already moved to it) gives the table decoded on the page; a failing worker leaves it to the page', { skip }, async () => {
  const page = await viewPage();
  const started = [];
  page.on('worker', (w) => { if (w.url().endsWith('/path-decode-worker.js')) started.push(w); });
  try {
    const decode = (opts) => page.evaluate(([p, o]) => globalThis.fixture.decodeBoth(p, o), [PROGRAM, opts]);
    // Started ahead, then kept for the next path.
    const first = await decode({ boot: true });
    assert.ok(first.here && first.here.segments > 10, 'the program has a path');
    assert.deepEqual(first.aside, first.here);
    assert.deepEqual(await decode({}), first);
    assert.equal(started.length, 1);
    // A copy made already goes to the worker as it is, moved.
    assert.deepEqual(await decode({ given: true }), { ...first, copyLeft: 0 });
    for (const [what, opts, aside] of [
      ['a worker that fails to load', { broken: true }, first.here],
      ['given up while the worker decodes', { staleAfter: 1 }, null],
      ['given up while the samples are copied', { staleAfter: 0 }, null],
    ]) assert.deepEqual((await decode(opts)).aside, aside, what);
    // The path of a program without motion is no table either way.
    assert.deepEqual(await page.evaluate(() => globalThis.fixture.decodeBoth('G4 P1\nM30\n', {})), { here: null, aside: null });
  } finally {
    await done(page);
  }
});

// Last: the controlled clock belongs to the browser context and stays paused
// for every page opened after it.
test('playback lasts total / speed under a controlled clock; keys drive it from the host', { skip }, async () => {
  const page = await viewPage({ clock: true });
  try {
    const opened = await openView(page);
    const total = opened.summary.total;
    const s0 = await state(page);
    assert.ok(Math.abs(s0.playTotal - total) < 1e-3, `timeline ${s0.playTotal} against the report's ${total}`);
    assert.equal(s0.playSpeed, total > 60 ? 10 : 1);
    await page.getByRole('button', { name: '×10', exact: true }).click();
    await page.focus('#viewport');
    await page.keyboard.press('Space');
    await eventually(async () => (await state(page)).playing, true);
    const wall = (total / 10) * 1000;
    await page.clock.runFor(Math.max(0, wall - 250));
    let s = await state(page);
    assert.equal(s.playing, true, JSON.stringify({ s, total }));
    assert.ok(s.playT < total && s.playT > total - 4, `at ${s.playT} of ${total}`);
    await page.clock.runFor(400);
    s = await state(page);
    assert.equal(s.playing, false);
    assert.equal(s.armed, true);
    assert.equal(s.playT, s.playTotal);
    assert.equal(await page.locator('.view-clock').textContent(), `${fmt(total)} / ${fmt(total)}`);
    // Arrows step by 5 % of the program, Home goes back to the start.
    const stepSec = Math.max(0.2, s.playTotal * 0.05);
    await page.keyboard.press('Home');
    await eventually(async () => (await state(page)).playT, 0);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await eventually(async () => Math.abs((await state(page)).playT - 2 * stepSec) < 1e-9, Boolean);
    await page.keyboard.press('ArrowLeft');
    await eventually(async () => Math.abs((await state(page)).playT - stepSec) < 1e-9, Boolean);
    await eventually(() => page.locator('.view-btn-stop').isVisible(), true);
    // A breakpoint crossed inside one ×100 frame stops playback exactly at
    // it; playing on does not stop there again.
    await page.evaluate(() => globalThis.viewer.setBreakLines([10]));
    await page.getByRole('button', { name: '×100' }).click();
    await page.focus('#viewport');
    await page.keyboard.press('Home');
    await page.keyboard.press('Space');
    await page.clock.runFor(500);
    const stopped = await state(page);
    assert.equal(stopped.playing, false);
    assert.ok(stopped.playT > 1, `stopped at ${stopped.playT}`);
    assert.equal(stopped.sinceLast, stopped.playT);
    assert.equal(await page.locator('.view-since').isVisible(), true);
    await page.keyboard.press('Space');
    await page.clock.runFor(500);
    const ended = await state(page);
    assert.deepEqual([ended.playing, ended.playT, ended.sinceLast], [false, ended.playTotal, null]);
    // The stop was the start of the first segment of line 10.
    const lineStart = await page.evaluate(() => globalThis.viewer.seekToLine(10) && globalThis.viewer.state.playT);
    assert.equal(stopped.playT, lineStart);
    assert.notEqual((await state(page)).tool, null, 'the tool rides the cursor while armed');
    // Escape stops and puts the whole path back; a second Escape is not taken.
    await page.keyboard.press('Escape');
    s = await eventually(() => state(page), (v) => !v.armed && !v.playing);
    assert.deepEqual([s.armed, s.playing, s.playT, s.playShown, s.tool], [false, false, 0, 0, null]);
    await eventually(() => page.locator('.view-btn-stop').isVisible(), false);
    const taken = await page.evaluate(() => {
      const e = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
      document.getElementById('viewport').dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(taken, false);
    // Keys typed elsewhere never start playback.
    await page.focus('#find');
    await page.locator('#find').fill('');
    await page.keyboard.press('Space');
    await eventually(() => page.locator('#find').inputValue(), ' ');
    await eventually(async () => (await state(page)).playing, false);
  } finally {
    await done(page);
  }
});
