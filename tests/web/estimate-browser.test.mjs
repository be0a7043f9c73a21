// The estimate page as a new user meets it: every window size with an error
// list and every fold open, runs in flight overtaken by clicks and changes,
// an empty file, an inch program and thirty runs in a row. Runs in flight are
// held by the stand-in engine client; the inch program, the empty file and
// the WebGL contexts run on the real engine when the staged site has it.
//
// usage: node --test tests/web/estimate-browser.test.mjs   (TARN_SITE_DIR=<staged site>)
// TARN_UPDATE_SCREENSHOTS=1 writes the stored layout screenshots anew.

import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accessibilityProblems, compareStructure, fakeAndRealSites, withoutWebGL } from './lib/browser.mjs';
import { closeQuickstart, estimatePages, program, text } from './lib/estimate-page.mjs';
import { countWebglContexts } from './lib/webgl-count.mjs';
import { eventually } from './lib/eventually.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const realEngine = existsSync(join(site, 'engine-client.js')) && existsSync(join(site, 'tarn_wasm.wasm'));
const withView = existsSync(join(site, 'vendor', 'three', 'three.module.min.js'));
const update = process.env.TARN_UPDATE_SCREENSHOTS === '1';

const env = fakeAndRealSites(site, join(here, 'fixtures', 'fake-engine-client.js'));
let fake;
let real;
let browser;
before(async () => {
  await env.ready;
  ({ fake, real, browser } = env);
});

// The stand-in's control object, and a result maker: `__result(total, over)`
// (its toolpath written by the shared __traj). `holdCancel` holds each cancel
// until the check calls `__fakeEngine.cancelDone()`.
function control({ holdCancel = false } = {}) {
  let release;
  const gate = new Promise((ok) => { release = ok; });
  release();
  globalThis.__fakeEngine = { calls: [], pending: [], canCancel: true, ready: gate, release, refuse: {}, holdCancel };
  const traj = () => globalThis.__traj([{ x: 0, line: 1, sec: 0 }, { x: 0, z: -1, line: 2, dist: 1 },
    { x: 60, y: 20, z: -1, line: 3, dist: 63, feed: 200 }, { x: 60, y: 20, z: 5, line: 4, dist: 6, kind: 1, mode: 0 }]
    .map((p) => ({ sec: 0.5, tool: 1, ...p })));
  globalThis.__result = (total, over = {}) => ({
    report: '', summary: { total, cut: total / 2, rapid: total / 4, nonMotion: total / 4, toolChanges: 1, ideal: total },
    limits: [{ key: 'corner', seconds: 1, count: 2 }],
    requirements: { wcs: [54], h: [], tools: [1], toolNames: [], toolOffsets: [], cycles: [], cutterComp: [], maxSpindleRpm: 0,
      maxFeed: 200, feedFactor: 1, referenceReturns: 0, axes: [{ name: 'X', min: 0, max: 60 }], absentAxes: [], features: [] },
    semantics: [], hasMachine: false, travel: [{ name: 'X', min: 0, max: 500, span: 500 }], html: '<p>r</p>', xlsx: null,
    diagnosis: { configHash: 'h', sourceLines: 4, blocks: 4, semantic: [],
      diagnostics: [{ code: 'lex.bad-number', severity: 'error', count: 1 }, { code: 'parse.missing-value', severity: 'error', count: 1 }] },
    diagnosticLines: [
      { severity: 'error', code: 'lex.bad-number', line: 3, count: 1, also: [], message: '數字寫錯了' },
      { severity: 'error', code: 'parse.missing-value', line: 3, count: 1, also: [], message: 'F 沒有值' },
    ],
    calibration: 'T0 · 範本', traj: traj(), stride: 45, ...over,
  });
  globalThis.__answer = (total, over) => globalThis.__fakeEngine.pending.shift().resolve(globalThis.__result(total, over));
}

const { openPage, done } = estimatePages(env, control, { size: { width: 1440, height: 900 }, scheme: 'light' });
const calls = (page, name) => page.evaluate((n) => globalThis.__fakeEngine.calls.filter((c) => c.name === n), name);
const ERROR_PROGRAM = 'G90 G54 G00 X0 Y0 Z5.\nG01 Z-1. F200\nG01 X1.2.3 Y20 F\nM30\n';

// Boxes of the page: toolbar labels on one line, no two toolbar items over
// each other, nothing wider than the window, the status bar at the bottom.
function measure() {
  const box = (el) => el.getBoundingClientRect();
  // Rows of boxes: a box that starts below every box of the current row opens the next.
  const rowsOf = (boxes) => {
    let rows = 0;
    let bottom = -Infinity;
    for (const b of [...boxes].sort((x, y) => x.top - y.top)) {
      if (b.top >= bottom - 1) {
        rows += 1;
        bottom = b.bottom;
      } else {
        bottom = Math.max(bottom, b.bottom);
      }
    }
    return rows;
  };
  // Text clipped away for screen readers only is not on screen.
  const onScreen = (node) => {
    for (let e = node.parentElement; e; e = e.parentElement) if (getComputedStyle(e).clipPath !== 'none') return false;
    return true;
  };
  const oneLine = (el) => {
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const tops = new Set();
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      if (!onScreen(node)) continue;
      const r = document.createRange();
      r.selectNodeContents(node);
      for (const q of r.getClientRects()) if (q.width > 0) tops.add(Math.round(q.top));
    }
    return tops.size <= 1;
  };
  const visible = (el) => el && !el.closest('[hidden]') && box(el).width > 0;
  const items = [...document.querySelectorAll('.app-toolbar .tb-btn, .app-toolbar .brand, .app-toolbar .filebadge, .langswitch > *')]
    .filter(visible);
  const overlaps = [];
  for (let i = 0; i < items.length; ++i) {
    for (let j = i + 1; j < items.length; ++j) {
      const a = box(items[i]);
      const b = box(items[j]);
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) {
        overlaps.push(`${items[i].id || items[i].className} / ${items[j].id || items[j].className}`);
      }
    }
  }
  const wrapped = [...document.querySelectorAll('.app-toolbar .tb-btn, .langswitch > *, #v-engine')].filter(visible)
    .filter((el) => !oneLine(el)).map((el) => el.id || el.textContent);
  const src = document.getElementById('ncsrc');
  const row = src.querySelector('.ncline');
  const bar = box(document.querySelector('.app-statusbar'));
  return {
    scrollWidth: document.documentElement.scrollWidth,
    width: innerWidth,
    height: innerHeight,
    overlaps,
    wrapped,
    toolbarRows: rowsOf(items.map(box)),
    view: visible(document.getElementById('viewport')) ? box(document.getElementById('viewport')).height : 0,
    lines: row && visible(src) ? src.clientHeight / box(row).height : 0,
    barBottom: bar.bottom,
    barGap: bar.top - box(document.getElementById('cols')).bottom,
    colin: box(document.getElementById('colin')),
    colout: box(document.getElementById('colout')),
  };
}

const SIZES = [[1440, 900], [1100, 800], [820, 1180], [390, 844], [360, 740]];
const shotFile = (state, w) => join(here, 'fixtures', `estimate-${state}-${w}.png`);

// Waits until the page has come to rest: its fonts loaded, every image
// decoded, and no element's box and no text changed over two drawn frames
// (the second frame also shows what resize observers did in the first).
async function settled(page) {
  await page.evaluate(() => {
    globalThis.__rest = { last: null, same: 0 };
    return document.fonts.ready.then(() => undefined);
  });
  await page.waitForFunction(() => {
    const boxes = [...document.querySelectorAll('*')].map((e) => {
      const r = e.getBoundingClientRect();
      return `${r.left},${r.top},${r.width},${r.height}`;
    });
    const now = `${boxes.join(';')}|${document.body.textContent}`;
    const rest = globalThis.__rest;
    rest.same = now === rest.last && [...document.images].every((img) => img.complete) ? rest.same + 1 : 0;
    rest.last = now;
    return rest.same >= 2;
  }, undefined, { polling: 'raf' });
}

async function compareShot(page, state, w) {
  // The engine started and the menus filled: the picture no longer depends on timing.
  await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy')
    && document.getElementById('machineaxes').options.length > 0);
  await settled(page);
  const shot = await page.screenshot({ animations: 'disabled', caret: 'hide' });
  const file = shotFile(state, w);
  if (update || !existsSync(file)) {
    writeFileSync(file, shot);
    return [];
  }
  return compareStructure(() => browser.newPage(), readFileSync(file), shot);
}

for (const [w, h] of SIZES) {
  test(`every screen size: ${w}×${h} with the quick start, empty, and errors with every fold open`, { skip: !withView && 'no 3-D library in the site' }, async () => {
    const phone = w < 700;
    const page = await openPage('/', { webgl: true, size: { width: w, height: h } });
    // Quick start at load: it fits, ✕ in sight, nothing sideways.
    await page.locator('#quickstart-modal').waitFor();
    const qs = await page.evaluate(() => {
      const m = document.getElementById('quickstart-modal').getBoundingClientRect();
      const x = document.getElementById('qs-close-btn').getBoundingClientRect();
      return { left: m.left, right: m.right, x, sw: document.documentElement.scrollWidth, w: innerWidth, h: innerHeight };
    });
    assert.ok(qs.left >= 0 && qs.right <= qs.w, `quick start inside the window: ${qs.left}..${qs.right}`);
    assert.ok(qs.x.top >= 0 && qs.x.bottom <= qs.h && qs.x.right <= qs.w, 'the close button is in sight');
    assert.ok(qs.sw <= qs.w, 'no sideways scroll under the quick start');
    assert.deepEqual(await compareShot(page, 'quickstart', w), [], 'quick start picture');

    await closeQuickstart(page);
    const empty = await page.evaluate(measure);
    assert.ok(empty.scrollWidth <= empty.width, `no sideways scroll: ${empty.scrollWidth} > ${empty.width}`);
    assert.deepEqual(empty.overlaps, []);
    assert.deepEqual(empty.wrapped, []);
    if (!phone) {
      assert.ok(Math.abs(empty.barBottom - empty.height) < 1 && Math.abs(empty.barGap) < 1, 'the status bar closes the window, no band');
    }
    assert.deepEqual(await compareShot(page, 'empty', w), [], 'empty picture');

    await page.locator('#file').setInputFiles([program('err.nc', ERROR_PROGRAM)]);
    await page.locator('#run').click();
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await page.evaluate(() => globalThis.__answer(4.2));
    await page.locator('#viewport canvas').first().waitFor();
    await page.evaluate(() => { for (const id of ['v-breakdown', 'v-factbox', 'diagbox']) document.getElementById(id).open = true; });
    await settled(page);
    const m = await page.evaluate(measure);
    assert.ok(m.scrollWidth <= m.width, `no sideways scroll: ${m.scrollWidth} > ${m.width}`);
    assert.deepEqual(m.overlaps, []);
    assert.deepEqual(m.wrapped, []);
    assert.ok(m.toolbarRows <= 2, `toolbar rows: ${m.toolbarRows}`);
    if (w === 1440) assert.ok(m.view >= 320, `3-D view ${m.view} px`);
    if (w >= 820) {
      assert.ok(m.view >= 300, `3-D view ${m.view} px`);
      assert.ok(m.lines >= 10, `${m.lines.toFixed(1)} NC lines`);
    }
    if (phone) {
      assert.ok(m.colout.top >= m.colin.bottom - 1, 'one column: the result below the steps');
      assert.ok(m.view >= 300 && m.lines >= 10, `view ${m.view} px, ${m.lines.toFixed(1)} lines`);
    }
    // L3 in the diagnostics brings line 3 into sight.
    await page.locator('#diaglist .diagline', { hasText: 'L3' }).first().click();
    await eventually(() => page.evaluate(() => {
      const r = document.getElementById('ncl3')?.getBoundingClientRect();
      return r ? { top: r.top, bottom: r.bottom, h: innerHeight } : null;
    }), (line3) => line3 && line3.top >= -1 && line3.bottom <= line3.h + 1, { message: 'line 3 in sight' });
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      assert.deepEqual(await accessibilityProblems(page), [], scheme);
    }
    await done(page);
  });
}

test('at 360, 720 and 820 px the toolbar keeps two rows in every language: idle, with a run in flight and with a result', async () => {
  const WIDTHS = [[360, 740], [720, 900], [820, 1180]];
  for (const [k, path] of ['/', '/en/', '/ja/'].entries()) {
    // One load per language, each at another width, so that every width is
    // met at load as well as by a resize; each state is measured at all three.
    const sizes = [...WIDTHS.slice(k), ...WIDTHS.slice(0, k)];
    const page = await openPage(path, { size: { width: sizes[0][0], height: sizes[0][1] } });
    await closeQuickstart(page);
    await page.locator('#file').setInputFiles([program('err.nc', ERROR_PROGRAM)]);
    const check = async (state, shown) => {
      for (const [width, height] of sizes) {
        await page.setViewportSize({ width, height });
        await page.locator(shown).waitFor();
        await settled(page);
        const m = await page.evaluate(measure);
        const at = `${path} ${width} px ${state}`;
        assert.equal(m.toolbarRows, 2, `${at}: toolbar rows`);
        assert.deepEqual(m.overlaps, [], at);
        assert.deepEqual(m.wrapped, [], at);
        assert.ok(m.scrollWidth <= m.width, `${at}: no sideways scroll`);
      }
    };
    await check('idle', '#run:enabled');
    await page.locator('#run').click();
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await check('running', '#cancel');
    await page.evaluate(() => globalThis.__answer(4.2));
    await check('result', '#run:enabled');
    await done(page);
  }
  // The short labels of a narrow window keep the whole label as the button's name.
  const page = await openPage('/en/', { size: { width: 360, height: 740 } });
  await closeQuickstart(page);
  for (const name of ['Open File', 'Quick Start', 'Export Report', 'Export Excel']) {
    assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, name);
  }
  await done(page);
});

test('a stored work-area height is honoured and one too tall is cut to the window', async () => {
  // One page, reloaded after each stored height.
  const page = await openPage();
  for (const [stored, want] of [[700, 700], [5000, 900], [100, 320]]) {
    await page.evaluate((h) => localStorage.setItem('tarn.workspace_layout', JSON.stringify({ h })), stored);
    await browser.collect(page);
    await page.reload();
    await closeQuickstart(page);
    await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
    await page.locator('#run').click();
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await page.evaluate(() => globalThis.__answer(3));
    await page.locator('#workspace').waitFor();
    const height = await page.evaluate(() => document.getElementById('workspace').getBoundingClientRect().height);
    assert.equal(Math.round(height), want, `stored ${stored}`);
  }
  await done(page);
});

test('computing shows at once; a machine or controller change mid-run says the answer was dropped', async () => {
  const page = await openPage();
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('big.nc', 'G1 X5 F100\n')]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  assert.equal(await page.locator('#verdict').isVisible(), true);
  assert.equal(await text(page, 'v-engine'), '—');
  assert.equal(await text(page, 'v-file'), 'big.nc');
  assert.equal(await text(page, 'v-state'), '計算中…');
  assert.equal(await text(page, 'sb-status'), '計算中…');
  // The work area says so too, instead of standing empty.
  const working = page.locator('#viewport > .view-loading');
  assert.equal(await working.isVisible(), true);
  assert.equal(await working.textContent(), '計算中…');
  // The parts the answer opens, laid out ahead in the idle moments of the
  // wait, are still hidden after them.
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestIdleCallback(() => requestIdleCallback(() => requestIdleCallback(ok))))));
  for (const id of ['inspect', 'v-breakdown', 'v-factbox', 'diagbox']) {
    assert.equal(await page.locator(`#${id}`).isVisible(), false, id);
  }

  const dropped = '設定在計算途中改了，這次的結果沒有採用 —— 按「計算工時」重算。';
  // No result yet: the class changes, the answer is dropped and the verdict
  // says so. Until the answer comes the engine is still at work, and the
  // work area says that; then, with nothing to show, it goes.
  const templates = (await calls(page, 'setTemplate')).length;
  await page.locator('#machineclass').selectOption('large');
  // The change reaches the engine; the work area still says the engine is at work.
  await eventually(async () => (await calls(page, 'setTemplate')).length, templates + 1);
  await eventually(() => working.textContent(), '計算中…');
  await page.evaluate(() => globalThis.__answer(10));
  await page.locator('#run:enabled').waitFor();
  assert.equal(await page.locator('#workspace').isVisible(), false);
  assert.equal(await text(page, 'v-engine'), '—');
  assert.equal(await text(page, 'v-state'), dropped);
  assert.equal(await page.locator('#v-state').getAttribute('class'), 'small err');
  assert.equal(await text(page, 'runstatus'), dropped);
  assert.notEqual(await text(page, 'sb-status'), '計算中…');

  // With a result on screen: a controller change keeps it, stale, under the same line.
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => globalThis.__answer(125));
  await page.locator('#v-engine', { hasText: '2 分 05 秒' }).waitFor();
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.locator('#controller').selectOption('siemens');
  await page.locator('#stalenote').waitFor();
  await page.evaluate(() => globalThis.__answer(99));
  await page.locator('#run:enabled').waitFor();
  assert.equal(await text(page, 'v-engine'), '2 分 05 秒');
  assert.equal(await text(page, 'v-state'), dropped);
  assert.equal(await page.locator('#stalenote').isVisible(), true);
  await done(page);
});

test('Cancel then Run, four times: the cancelled run draws nothing, Run comes back with the engine and answers', async () => {
  const page = await openPage('/', { webgl: true, holdCancel: true });
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('big.nc', 'G1 X5 F100\n')]);
  for (let round = 1; round <= 4; ++round) {
    await page.locator('#run').click();
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await page.locator('#cancel').click();
    // At the click: the answer slot is empty, the note is no failure, the work area is gone.
    await page.locator('#v-state', { hasText: '已取消。' }).waitFor();
    assert.equal(await text(page, 'v-engine'), '—');
    assert.equal(await page.locator('#v-state').getAttribute('class'), 'small');
    assert.equal(await page.locator('#workspace').isVisible(), false);
    assert.equal(await page.locator('#run').isDisabled(), true, 'Run waits for the engine');
    await page.evaluate(() => globalThis.__fakeEngine.cancelDone());
    await page.locator('#run:enabled').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'run');
    assert.equal(await text(page, 'v-state'), '已取消。');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await page.evaluate((n) => globalThis.__answer(60 * n), round);
    await page.locator('#v-engine', { hasText: `${round} 分 00 秒` }).waitFor();
    assert.equal(await page.locator('#v-state').isVisible(), false);
    assert.equal(await page.locator('#cancel').isVisible(), false);
    assert.equal(await page.locator('#run').isEnabled(), true);
  }
  assert.equal((await calls(page, 'cancel')).length, 4);
  await done(page);
});

test('the stale note names the two controllers after a controller change, in each language', async () => {
  const cases = [
    ['/', '這份報告與這條路徑是用「Fanuc」讀的，現在選的是「Siemens」—— 重算才會更新。'],
    ['/en/', 'This report and path were read as "Fanuc"; "Siemens" is selected now — recalculate to update them.'],
    ['/ja/', 'このレポートと経路は「Fanuc」として読んだものです。現在は「Siemens」を選択中です —— 再計算すると更新されます。'],
  ];
  for (const [path, want] of cases) {
    const page = await openPage(path);
    await closeQuickstart(page);
    await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
    await page.locator('#run:enabled').click();
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await page.evaluate(() => globalThis.__answer(125));
    await page.locator('#run:enabled').waitFor();
    // Once the view is drawn: a change while it is built drops the run.
    await page.waitForFunction(() => !document.querySelector('#viewport > .view-loading'));
    await page.locator('#controller').selectOption('siemens');
    await page.locator('#stalenote').waitFor();
    assert.equal(await text(page, 'stalenote'), want, path);
    // A machine change names the machines, never one name twice.
    await page.locator('#machineclass').selectOption('large');
    await page.waitForFunction((w) => document.getElementById('stalenote').textContent !== w, want);
    const note = await text(page, 'stalenote');
    const names = [...note.matchAll(/[「"]([^」"]+)[」"]/g)].map((m) => m[1]);
    assert.equal(names.length, 2, note);
    assert.notEqual(names[0], names[1], note);
    await done(page);
  }
});

// Two operations: each one's tool, offsets, work offset and speed and feed
// are in the summary, in either order; the breakdown adds up to the total.
const OP_A = 'O10\nT1 M06\nG55 G00 X-60. Y-40. S3000 M03\nG43 H01 Z5.\nG01 Z0. F1500.\nX60.\nG00 Z50.\nM30\n';
const OP_B = 'O20\nT2 M06\nG54 G00 X-20. Y0. S2500 M03\nG43 H02 Z20.\nG99 G81 X-20. Y0. Z-10. R2. F300.\nX0.\nG80 G00 Z50.\nM30\n';
test('two operations in either order: facts, detail, step 3 and the breakdown cover both', { skip: !realEngine && 'no engine in the site' }, async () => {
  for (const files of [[program('a.nc', OP_A), program('b.nc', OP_B)], [program('b.nc', OP_B), program('a.nc', OP_A)]]) {
    const page = await openPage('/', { server: real });
    await closeQuickstart(page);
    await page.locator('#file').setInputFiles(files);
    await page.locator('#run:enabled').click();
    await page.locator('#runstatus', { hasText: '完成' }).waitFor({ timeout: 60000 });
    const shown = await page.evaluate(() => {
      const list = [...document.querySelectorAll('#v-factlist dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]);
      return {
        facts: document.getElementById('v-facts').textContent,
        detail: Object.fromEntries(list),
        breakdown: !document.getElementById('v-breakdown').hidden,
        parts: ['v-valcut', 'v-valrapid', 'v-valnon'].map((id) => document.getElementById(id).textContent),
        paths: [...document.querySelectorAll('#setup input[data-path]')].map((i) => i.dataset.path),
      };
    });
    const order = files.map((f) => f.name).join(' ');
    assert.match(shown.facts, /^2 把刀 · 3 軸 · 換刀 2 次/, order);
    assert.equal(shown.detail['刀具'], 'T1 T2', order);
    assert.equal(shown.detail['刀長補正'], 'H1 H2', order);
    assert.equal(shown.detail['工件座標系'], 'G54 G55', order);
    assert.equal(shown.detail['固定循環'], 'G81', order);
    assert.equal(shown.detail['最高轉速'], 'S3000', order);
    assert.equal(shown.detail['最大進給'], 'F1500', order);
    for (const p of ['work_offset.0.x', 'work_offset.1.x', 'tool_length.0.length', 'tool_length.1.length']) {
      assert.ok(shown.paths.includes(p), `${order}: ${p}`);
    }
    assert.equal(shown.breakdown, true, order);
    const seconds = (v) => {
      const m = /(\d+) 分 (\d+) 秒/.exec(v);
      return Number(m[1]) * 60 + Number(m[2]);
    };
    const sum = shown.parts.map(seconds).reduce((a, b) => a + b, 0);
    assert.ok(Math.abs(sum - seconds(await text(page, 'v-engine'))) <= 2, `${order}: ${shown.parts} against the total`);
    await done(page);
  }
});

// A program of about `bytes`: sample 04's blocks repeated.
function denseProgram(bytes) {
  const body = readFileSync(join(site, 'samples', '04-dense-finishing.nc'), 'utf8').split('\n')
    .filter((l) => !/^\s*%|\bM(30|0?2)\b/.test(l)).join('\n') + '\n';
  return `${body.repeat(Math.max(1, Math.floor((bytes - 8) / body.length)))}M30\n`;
}

test('Cancel then Run on the real worker, four times: every second run answers', { skip: !realEngine && 'no engine in the site' }, async () => {
  const page = await openPage('/', { server: real });
  await closeQuickstart(page);
  // A megabyte keeps the worker at work well past the Cancel, which comes in
  // the same task as the click; each answered run reads all of it again.
  await page.locator('#file').setInputFiles([program('dense.nc', denseProgram(1_000_000))]);
  for (let round = 1; round <= 4; ++round) {
    await page.locator('#run:enabled').waitFor();
    // Cancel as soon as the button is shown: in the microtask after the
    // change, before any later task (the run's answer among them) can run.
    // A timer would wait behind the page's long tasks on a busy host, and the
    // run could end first.
    const cancelled = await page.evaluate(() => new Promise((ok) => {
      const cancel = document.getElementById('cancel');
      const shown = new MutationObserver(() => {
        if (cancel.hidden) return;
        shown.disconnect();
        clearTimeout(limit);
        cancel.click();
        ok(true);
      });
      shown.observe(cancel, { attributes: true, attributeFilter: ['hidden'] });
      const limit = setTimeout(() => {
        shown.disconnect();
        ok([document.getElementById('run').disabled, document.getElementById('sb-status').textContent,
          document.getElementById('runstatus').textContent, document.getElementById('hint').textContent].join(' | '));
      }, 30000);
      document.getElementById('run').click();
    }));
    assert.equal(cancelled, true, `round ${round}: the run ended before Cancel`);
    await page.locator('#v-state', { hasText: '已取消。' }).waitFor();
    await page.locator('#run:enabled').click({ timeout: 60000 });
    await page.locator('#runstatus', { hasText: '完成' }).waitFor({ timeout: 120000 });
    assert.notEqual(await text(page, 'v-engine'), '—', `round ${round}`);
    assert.equal(await page.locator('#v-state').getAttribute('class').then((c) => c.includes('err')), false);
  }
  await done(page);
});

test('a class change while the view is built drops the run at once; until drawn the work area says the view is loading', { skip: !withView && 'no 3-D library in the site' }, async () => {
  const page = await openPage('/', { webgl: true });
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  // The answer, and in the next task (the view still building) a class change.
  const during = await page.evaluate(async () => {
    globalThis.__answer(125);
    await new Promise((ok) => { setTimeout(ok, 0); });
    const note = document.querySelector('#viewport > .view-loading');
    const seen = { total: document.getElementById('v-engine').textContent, note: note?.textContent ?? null,
      noteShown: note ? note.checkVisibility({ visibilityProperty: true }) : false };
    const select = document.getElementById('machineclass');
    select.value = 'large';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return seen;
  });
  assert.deepEqual(during, { total: '2 分 05 秒', note: '載入檢視器…', noteShown: true });
  const dropped = '設定在計算途中改了，這次的結果沒有採用 —— 按「計算工時」重算。';
  await page.locator('#v-state', { hasText: dropped }).waitFor();
  assert.equal(await text(page, 'v-engine'), '—');
  assert.equal(await page.locator('#workspace').isVisible(), false);
  assert.equal(await page.locator('#stalenote').isVisible(), false);
  await page.waitForTimeout(500);
  assert.equal(await page.locator('#viewport canvas').count(), 0, 'the view was given up');
  assert.equal(await page.locator('#viewport > .view-loading').count(), 0);
  // The next run is drawn in full, its view too.
  await page.locator('#run:enabled').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => globalThis.__answer(60));
  await page.locator('#viewport canvas').waitFor();
  await page.waitForFunction(() => document.getElementById('viewport').style.visibility === '');
  assert.equal(await text(page, 'v-engine'), '1 分 00 秒');
  assert.equal(await page.locator('#viewport > .view-loading').count(), 0);
  await done(page);
});

test('a graphics process that never reports caught up only delays the view', { skip: !withView && 'no 3-D library in the site' }, async () => {
  const page = await openPage('/', { webgl: true });
  await closeQuickstart(page);
  // Fences on the view's context never signal: each wait runs to its limit.
  await page.evaluate(() => {
    WebGL2RenderingContext.prototype.getSyncParameter = function never() { return this.UNSIGNALED; };
  });
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  // Each wait runs to its limit on the page's clock, which the check moves
  // on a second at a time (a wait is a second at most): the view comes once
  // every wait has given up, and the check does not sit out their seconds.
  await page.clock.install();
  await page.evaluate(() => globalThis.__answer(60));
  const shown = () => page.evaluate(() => document.querySelector('#viewport canvas')?.style.visibility === ''
    && document.getElementById('viewport').style.visibility === '');
  for (let k = 0; k < 60 && !(await shown()); k++) await page.clock.runFor(1000);
  assert.equal(await shown(), true, 'the view is shown');
  assert.equal(await page.locator('#viewport > .view-loading').count(), 0);
  assert.equal(await text(page, 'v-engine'), '1 分 00 秒');
  await done(page);
});

test('samples clicked during a run change nothing; a controller change then reloads no sample', async () => {
  const page = await openPage();
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('mine.nc', 'G1 X5 F100\n')]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  const machineBefore = await page.locator('#machine').inputValue();
  const templatesBefore = (await calls(page, 'setTemplate')).length;
  for (const label of ['圓弧插補搪孔', '五軸連動（RTCP）']) {
    await page.locator('#tb-quickstart').click();
    // The hint cleared, so that each click's own answer is seen.
    await page.evaluate(() => { document.getElementById('hint').textContent = ''; });
    await page.locator('.qs-sample-card', { hasText: label }).click();
    await eventually(() => text(page, 'hint'), '計算中，請先按取消。', { message: label });
    await eventually(() => page.locator('.qs-sample-card.active').count(), 0, { message: label });
  }
  await eventually(() => page.locator('#machine').inputValue(), machineBefore);
  await eventually(async () => (await calls(page, 'setTemplate')).length, templatesBefore, { message: 'no machine switch' });
  // The run goes on and is shown; the hint names the user's program again.
  await page.evaluate(() => globalThis.__answer(60));
  await page.locator('#v-engine', { hasText: '1 分 00 秒' }).waitFor();
  assert.equal(await text(page, 'hint'), 'mine.nc · 1 KB');
  await page.waitForFunction(() => !document.querySelector('#viewport > .view-loading'));
  // The change is taken once the status bar names the new controller; by
  // then a reload of a sample would have asked for its machine or its file.
  await page.evaluate(() => {
    const fetchNow = globalThis.fetch;
    globalThis.__fetched = [];
    globalThis.fetch = (...args) => {
      globalThis.__fetched.push(String(args[0]));
      return fetchNow.apply(globalThis, args);
    };
  });
  await page.locator('#controller').selectOption('heidenhain');
  await page.locator('#sb-controller', { hasText: 'HEIDENHAIN' }).waitFor();
  assert.deepEqual(await page.evaluate(() => globalThis.__fetched), [], 'no sample fetched');
  assert.equal((await calls(page, 'setTemplate')).length, templatesBefore, 'no machine switch after the change');
  assert.equal(await text(page, 'hint'), 'mine.nc · 1 KB');
  assert.equal((await calls(page, 'estimate')).length, 1);
  assert.equal(await text(page, 'tb-filename'), 'mine.nc');

  // A sample taken while idle is marked, and a controller change re-runs it.
  await page.locator('#tb-quickstart').click();
  await page.locator('.qs-sample-card', { hasText: '圓弧插補搪孔' }).click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  assert.equal(await page.locator('.qs-sample-card.active').count(), 1);
  await page.evaluate(() => globalThis.__answer(30));
  await page.locator('#run:enabled').waitFor();
  // Once the view is drawn: a change while it is built drops the run.
  await page.waitForFunction(() => !document.querySelector('#viewport > .view-loading'));
  await page.locator('#controller').selectOption('fanuc');
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  assert.match(await text(page, 'hint'), /^03-arc-interpolated-holes\.nc · /);
  await page.evaluate(() => globalThis.__answer(31));
  await done(page);
});

test('a file still being read when the engine starts is not lost to the template the start applies', async () => {
  const page = await browser.newPage();
  await withoutWebGL(page);
  await page.addInitScript(control);
  await page.addInitScript(() => {
    // The engine waits, and so does every file read, each until the test lets it go.
    let release;
    globalThis.__fakeEngine.ready = new Promise((ok) => { release = ok; });
    globalThis.__fakeEngine.release = release;
    const read = Blob.prototype.arrayBuffer;
    const held = [];
    globalThis.__reads = held;
    Blob.prototype.arrayBuffer = function waiting() {
      return new Promise((ok) => held.push(() => ok(read.call(this))));
    };
  });
  await page.goto(fake.origin + '/');
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('early.nc', 'G1 X5 F100\n')]);
  await page.waitForFunction(() => globalThis.__reads.length === 1);
  await page.evaluate(() => globalThis.__fakeEngine.release());
  await page.waitForFunction(() => globalThis.__fakeEngine.calls.some((c) => c.name === 'setTemplate'));
  await page.evaluate(() => globalThis.__reads.shift()());
  await page.locator('#hint', { hasText: 'early.nc · 1 KB' }).waitFor();
  assert.equal(await page.locator('#run').isEnabled(), true);
  await done(page);
});

test('a program dropped while the engine starts is shown as computed on the template in force, not stale', { skip: !realEngine && 'no engine in the site' }, async () => {
  const page = await browser.newPage();
  await withoutWebGL(page);
  // The engine module waits until the program is in.
  let dropped;
  const inHand = new Promise((ok) => { dropped = ok; });
  await page.route('**/tarn_wasm.wasm', async (route) => {
    await inHand;
    await route.continue();
  });
  await page.goto(real.origin + '/');
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('early.nc', 'G0 X1\nM30\n')]);
  // The engine goes on once the page has read the program and named it.
  await page.locator('#hint', { hasText: 'early.nc · ' }).waitFor();
  dropped();
  await page.locator('#v-engine', { hasText: '秒' }).waitFor({ timeout: 60000 });
  // The template's sketch is drawn in the step that would mark the result.
  await page.locator('#machineshape svg').waitFor();
  assert.equal(await page.locator('#stalenote').isHidden(), true, await text(page, 'stalenote'));
  assert.equal(await page.locator('#colout').getAttribute('class').then((c) => /\bstale\b/.test(c ?? '')), false);
  await done(page);
});

test('Escape on the quick start opened at load leaves the focus on the drop zone', async () => {
  const page = await openPage();
  await page.locator('#quickstart-modal').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'drop');
  await done(page);
});

test('the workpiece row and note return to their first state after a failed load, a removal and a new run', { skip: !withView && 'no 3-D library in the site' }, async () => {
  const page = await openPage('/', { webgl: true });
  await closeQuickstart(page);
  const initial = await text(page, 'scenenote');
  await page.locator('#file').setInputFiles([program('a.nc', ERROR_PROGRAM)]);
  const runOnce = async (total) => {
    await page.locator('#run').click();
    await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
    await page.evaluate((t) => globalThis.__answer(t), total);
    await page.locator('#viewport canvas').first().waitFor();
  };
  await runOnce(5);
  const stl = 'solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 10 0\nendloop\nendfacet\nendsolid t\n';
  await page.locator('#wpfile').setInputFiles([program('part.stl', stl)]);
  await page.locator('#wpmove').waitFor();
  await page.locator('#wpfile').setInputFiles([program('bad.stl', 'not an stl')]);
  await page.locator('#scenenote .err').waitFor();
  await page.locator('#wpclear').click();
  await eventually(() => text(page, 'scenenote'), initial);
  await eventually(() => page.locator('#wpmove').isHidden(), true);

  await page.locator('#wpfile').setInputFiles([program('part.stl', stl)]);
  await page.locator('#wpmove').waitFor();
  await runOnce(6);
  assert.equal(await text(page, 'scenenote'), initial);
  assert.equal(await page.locator('#wpmove').isHidden(), true);
  await done(page);
});

// The scene bar's controls and what a second host adds to them and takes away.
test('a viewer host listens on the scene bar once connected and nowhere once disposed, its view given back too', { skip: !withView && 'no 3-D library in the site' }, async () => {
  const page = await openPage('/', { webgl: true });
  await closeQuickstart(page);
  const cdp = await page.context().newCDPSession(page);
  const ids = ['tooldia', 'wpload', 'wpfile', 'wpx', 'wpy', 'wpz', 'wpclear', 'viewport'];
  const listeners = async () => {
    const out = {};
    for (const id of ids) {
      const { result } = await cdp.send('Runtime.evaluate', { expression: `document.getElementById(${JSON.stringify(id)})` });
      const { listeners: list } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
      out[id] = list.map((l) => l.type).sort().join(' ');
    }
    const { result } = await cdp.send('Runtime.evaluate', { expression: 'window' });
    out.window = (await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId })).listeners.length;
    return out;
  };
  const page0 = await listeners();
  await page.evaluate(() => import('/viewer-host.js').then(({ ViewerHost }) => {
    const none = () => null;
    globalThis.__host = new ViewerHost(document, {
      run: none, fileMap: none, srcLines: () => [], breakLines: () => [], markSource: none, refind: none,
      segmentPicked: none, fillBrkHint: none, redrawFacts: none,
    });
    globalThis.__host.connect();
  }));
  const connected = await listeners();
  for (const id of ['tooldia', 'wpx', 'wpy', 'wpz']) assert.equal(connected[id], `${page0[id]} input`.trim().split(' ').sort().join(' '), id);
  for (const id of ['wpload', 'wpclear']) assert.equal(connected[id], `${page0[id]} click`.trim().split(' ').sort().join(' '), id);
  assert.equal(connected.wpfile, `${page0.wpfile} change`.trim().split(' ').sort().join(' '));
  // A view opened by the second host: its canvas, controls and window handlers go with it.
  await page.evaluate(() => globalThis.__host.openViewer({ traj: globalThis.__result(5).traj, stride: 45, travel: [] }));
  assert.equal(await page.locator('#viewport canvas').count(), 1);
  assert.ok((await listeners()).window > page0.window);
  await page.evaluate(() => globalThis.__host.dispose());
  assert.deepEqual(await listeners(), page0);
  assert.equal(await page.locator('#viewport canvas').count(), 0);
  await done(page);
});

test('English counts of one read singular on the page', async () => {
  const page = await openPage('/en/');
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('one.nc', ERROR_PROGRAM)]);
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate(() => globalThis.__answer(4, {
    diagnosis: { configHash: 'h', sourceLines: 4, blocks: 4, semantic: [], diagnostics: [{ code: 'interp.x', severity: 'warning', count: 1 }] },
    diagnosticLines: [{ severity: 'warning', code: 'interp.x', line: 3, count: 1, also: [2], message: 'w' }],
  }));
  await page.locator('#diagbox').waitFor();
  const seen = await page.evaluate(() => ['v-facts', 'diagcount', 'diaglist', 'v-breakdown'].map((id) => document.getElementById(id).textContent).join(' | '));
  assert.doesNotMatch(seen, /\b1 (?:more )?(?:tools|axes|tool changes|warnings|places)\b/, seen);
  assert.match(seen, /1 tool\b/);
  assert.match(seen, /Idle/);
  await done(page);
});

test('a dark run button is readable', async () => {
  const page = await openPage('/', { size: { width: 1100, height: 800 }, scheme: 'dark' });
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('a.nc', 'G1 X5 F100\n')]);
  await page.locator('#run:enabled').waitFor();
  const ratio = await page.evaluate(() => {
    const rgb = (s) => s.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
    const lum = (c) => {
      const [r, g, b] = c.map((v) => {
        const x = v / 255;
        return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const s = getComputedStyle(document.getElementById('run'));
    const [a, b] = [lum(rgb(s.color)), lum(rgb(s.backgroundColor))].sort((x, y) => y - x);
    return (a + 0.05) / (b + 0.05);
  });
  assert.ok(ratio >= 4.5, `contrast ${ratio.toFixed(2)}:1`);
  await done(page);
});

// The sidebar and the status bar of a page with a result: nothing scrolls
// sideways, no element of the sidebar reaches past it, every status cell on
// one line inside the bar, and the bar in one row above 840 px.
function sidebarAndBar() {
  const side = document.getElementById('colin').getBoundingClientRect();
  const past = [...document.querySelectorAll('#colin *')].filter((e) => {
    if (e.closest('[hidden]')) return false;
    const r = e.getBoundingClientRect();
    return r.width > 0 && (r.right > side.right + 0.5 || r.left < side.left - 0.5);
  }).map((e) => e.id || `${e.tagName.toLowerCase()}.${e.className}`);
  const fields = [...document.querySelectorAll('#colin .setup-field')].filter((e) => !e.closest('[hidden]'));
  const bar = document.querySelector('.app-statusbar').getBoundingClientRect();
  const cells = [...document.querySelectorAll('.app-statusbar > span')];
  const broken = cells.filter((c) => {
    const r = c.getBoundingClientRect();
    const tops = new Set();
    const range = document.createRange();
    range.selectNodeContents(c);
    for (const q of range.getClientRects()) if (q.width > 0) tops.add(Math.round(q.top));
    return tops.size > 1 || r.bottom > bar.bottom + 0.5 || r.top < bar.top - 0.5 || r.right > bar.right + 0.5 || c.scrollHeight > c.clientHeight + 1;
  }).map((c) => c.textContent);
  const rows = new Set(cells.map((c) => Math.round(c.getBoundingClientRect().top))).size;
  return { scrollWidth: document.documentElement.scrollWidth, width: innerWidth, past, fields: fields.length, broken, rows,
    barBottom: bar.bottom, height: innerHeight };
}

test('samples 01 and 02 and an error program in three languages from 360 to 1440 px: nothing sideways, the sidebar holds its fields, status cells on one line', { skip: !realEngine && 'no engine in the site' }, async () => {
  const WIDTHS = [[360, 740], [390, 844], [820, 1180], [1100, 800], [1440, 900]];
  for (const path of ['/', '/en/', '/ja/']) {
    // One page per language: the programs are opened in it one after the
    // other, each from the same window size, and read once its own run ended.
    const page = await openPage(path, { server: real, size: { width: 820, height: 1180 } });
    await page.waitForFunction(() => !document.getElementById('drop').hasAttribute('aria-busy'));
    for (const [k, what] of ['01', '02', 'errors'].entries()) {
      await page.setViewportSize({ width: 820, height: 1180 });
      await page.evaluate(() => { document.getElementById('runstatus').textContent = ''; });
      if (what === 'errors') {
        if (await page.locator('#quickstart-modal').isVisible()) await closeQuickstart(page);
        // The sample stays loaded, Run enabled, until the file is read: Run
        // is pressed once the page names the file (the hint emptied first).
        await page.evaluate(() => { document.getElementById('hint').textContent = ''; });
        await page.locator('#file').setInputFiles([program('errors.nc', ERROR_PROGRAM)]);
        await page.locator('#hint', { hasText: 'errors.nc · ' }).waitFor();
        await page.locator('#run:enabled').click();
      } else {
        if (k > 0) await page.locator('#tb-quickstart').click();
        await page.locator('.qs-sample-card').nth(Number(what) - 1).click();
      }
      await page.locator('#runstatus:not(:empty)').waitFor();
      await page.locator('#v-engine').filter({ hasText: /\d/ }).waitFor();
      await page.locator('#setup .setup-field, #setup p.ok').first().waitFor({ state: 'attached' });
      await page.evaluate(() => { for (const d of document.querySelectorAll('#colin details')) d.open = true; });
      // Texts of the sidebar in the page's language: the suits line closes
      // with a full stop, the controller note starts with a capital.
      assert.match(await text(page, 'machinesuits'), path === '/en/' ? /^Suits: .+[^.]\.$/ : /^適用：.+[^。]。$/, path);
      if (path === '/en/') assert.match(await text(page, 'dialectnote'), /^Milling programs\. In the browser /);
      for (const [width, height] of WIDTHS) {
        await page.setViewportSize({ width, height });
        await settled(page);
        const m = await page.evaluate(sidebarAndBar);
        const at = `${path} ${what} ${width} px`;
        assert.equal(m.scrollWidth, m.width, `${at}: no sideways scroll`);
        assert.deepEqual(m.past, [], `${at}: inside the sidebar`);
        if (what !== 'errors') assert.ok(m.fields > 0, `${at}: step 3 asks something`);
        assert.deepEqual(m.broken, [], `${at}: status cells`);
        // One row from 841 px, two at most on a tablet; a phone's page
        // scrolls down and its bar takes what rows its cells need.
        if (width > 840) assert.equal(m.rows, 1, `${at}: one status row`);
        else if (width > 700) assert.ok(m.rows <= 2, `${at}: ${m.rows} status rows`);
        if (width > 700) assert.ok(Math.abs(m.barBottom - m.height) < 1, `${at}: the bar closes the window`);
        // Stored pictures of the tightest cases: the sidebar's step 3 in
        // Japanese at 390 px and the status bar at 820 px in English and Japanese.
        if (what === '01' && ((path === '/ja/' && width === 390) || (path !== '/' && width === 820))) {
          const name = width === 390 ? `setup-${path.slice(1, 3)}` : `statusbar-${path.slice(1, 3)}`;
          const shot = await page.locator(width === 390 ? '#setupbox' : '.app-statusbar').screenshot({ animations: 'disabled', caret: 'hide' });
          const file = shotFile(name, width);
          if (update || !existsSync(file)) writeFileSync(file, shot);
          else assert.deepEqual(await compareStructure(() => browser.newPage(), readFileSync(file), shot, { grid: 24 }), [], `${at} picture`);
        }
      }
    }
    await done(page);
  }
});

test('an empty file is refused as the console refuses it: the run fails naming the file, no time', { skip: !realEngine && 'no engine in the site' }, async () => {
  // One page: the second file is opened over the first one's refusal.
  const page = await openPage('/', { server: real });
  await closeQuickstart(page);
  for (const body of ['', '   \n\n']) {
    // The file before stays loaded, Run enabled, until this one is read: Run
    // is pressed once the page names it (the hint emptied first).
    await page.evaluate(() => {
      document.getElementById('v-state').textContent = '';
      document.getElementById('hint').textContent = '';
    });
    await page.locator('#file').setInputFiles([program('empty.nc', body)]);
    await page.locator('#hint', { hasText: 'empty.nc · ' }).waitFor();
    await page.locator('#run:enabled').click();
    const refused = '計算失敗：empty.nc 不是 NC 程式（裡面沒有任何程式字）—— 沒有讀進去';
    await page.locator('#v-state', { hasText: refused }).waitFor();
    assert.equal(await page.locator('#v-state').getAttribute('class'), 'small err');
    const status = await text(page, 'runstatus');
    assert.ok(status.startsWith(refused), status);
    assert.ok(!status.includes('完成'), status);
  }
  await done(page);
});

test('the verdict\'s total is in the window once the run is drawn: brought up on a phone, also above a long list of findings, left where it is on a wide screen', { skip: (!realEngine || !withView) && 'no engine or 3-D library in the site' }, async () => {
  // Sample 01 from its card, or a file: a Siemens program read as Fanuc opens
  // hundreds of findings below the total.
  for (const [width, height, file, scrolled] of [[390, 700, null, true], [1280, 600, null, false], [390, 700, 'siemens/01-cover-plate.mpf', true]]) {
    const page = await openPage('/', { server: real, webgl: true, size: { width, height } });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    if (file === null) {
      await page.locator('.qs-sample-card').first().click();
    } else {
      await closeQuickstart(page);
      const body = await (await fetch(`${real.origin}/samples/${file}`)).text();
      await page.locator('#file').setInputFiles([program(file.split('/').pop(), body)]);
      await page.locator('#run:enabled').waitFor();
      if (!(await page.evaluate(() => document.querySelector('#viewport canvas, #viewport > .view-loading')))) await page.locator('#run').click();
    }
    await page.waitForFunction(() => document.querySelector('#viewport canvas')?.style.visibility === '');
    // Where the verdict landed is read from an observer's first report, which
    // comes with a frame the browser draws; a busy machine draws late. Waited
    // for as a state (two frames on, then the total in the window, scrolled
    // or not as expected), not as a time.
    await page.evaluate(() => new Promise((ok) => { requestAnimationFrame(() => requestAnimationFrame(ok)); }));
    await page.waitForFunction((wanted) => {
      const r = document.getElementById('v-engine').getBoundingClientRect();
      return r.top >= 0 && r.bottom <= innerHeight && (scrollY > 0) === wanted;
    }, scrolled, { timeout: 60000 }).catch(() => {});
    const at = await page.evaluate(() => {
      const r = document.getElementById('v-engine').getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, scrollY, height: innerHeight };
    });
    const where = `${file ?? 'sample 01'} at ${width} x ${height}: ${JSON.stringify(at)}`;
    assert.ok(at.top >= 0 && at.bottom <= at.height, where);
    assert.equal(at.scrollY > 0, scrolled, where);
    await done(page);
  }
});

test('a time beyond what can be computed ends the run failed, with the engine finding', { skip: !realEngine && 'no engine in the site' }, async () => {
  const page = await openPage('/', { server: real });
  await closeQuickstart(page);
  await page.locator('#file').setInputFiles([program('dwell.nc', 'G4 X99999999999999999999.\nG0 X10.\nM30\n')]);
  await page.locator('#run:enabled').click();
  const failed = '計算失敗：第 1 行：這一行讓工時超出算得出來的範圍';
  await page.locator('#v-state', { hasText: failed }).waitFor();
  assert.equal(await page.locator('#v-state').getAttribute('class'), 'small err');
  const status = await text(page, 'runstatus');
  assert.ok(status.startsWith(failed), status);
  assert.ok(!status.includes('沒有任何運動指令'), status);
  await done(page);
});

test('inch feeds show in inch: the summary and the picked segment', { skip: (!realEngine || !withView) && 'no engine or 3-D library in the site' }, async () => {
  const page = await openPage('/', { server: real, webgl: true });
  await closeQuickstart(page);
  const inch = 'G20 G90 G94\nG54 G00 X0. Y0. Z1.\nG01 Z-0.1 F10.\nX4. F20.\nM30\n';
  await page.locator('#file').setInputFiles([program('inch.nc', inch)]);
  await page.locator('#run:enabled').click();
  await page.locator('#viewport canvas').first().waitFor();
  const facts = await page.evaluate(() => {
    const dl = document.getElementById('v-factlist');
    return Object.fromEntries([...dl.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));
  });
  assert.equal(facts['最大進給'], 'F20');
  // Line 4 in the source list, then its segment from the 3-D view's top.
  await page.locator('#ncl4').click();
  const rows = await page.evaluate(async () => {
    const c = document.querySelector('#viewport canvas');
    const r = c.getBoundingClientRect();
    for (let fx = 0.2; fx <= 0.8; fx += 0.05) {
      for (let fy = 0.2; fy <= 0.8; fy += 0.05) {
        const at = { clientX: r.left + r.width * fx, clientY: r.top + r.height * fy, bubbles: true, pointerId: 1, button: 0 };
        c.dispatchEvent(new PointerEvent('pointerdown', at));
        c.dispatchEvent(new PointerEvent('pointerup', at));
        c.dispatchEvent(new MouseEvent('click', at));
        await new Promise((ok) => requestAnimationFrame(ok));
        const dl = document.querySelector('#segpanel .segrows');
        if (!dl) continue;
        const rows = Object.fromEntries([...dl.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));
        if (rows['位置'] === 'L4') return rows;
      }
    }
    return null;
  });
  assert.ok(rows, 'the X4. segment was picked');
  assert.equal(rows['程式進給'], 'F20');
  if ('實際跑到' in rows) assert.match(rows['實際跑到'], /^F\d+(\.\d{1,2})?$/);
  await done(page);
});

// Each canvas notes when its WebGL context was made (data-made-at).
function stampWebglCanvases() {
  const made = [];
  globalThis.__canvases = made;
  globalThis.__canvas2d = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function stamped(kind, ...rest) {
    if (/webgl/i.test(String(kind)) && this.dataset.madeAt === undefined) {
      this.dataset.madeAt = String(performance.now());
      made.push(this);
    }
    if (String(kind) === '2d') globalThis.__canvas2d.push(performance.now());
    return getContext.call(this, kind, ...rest);
  };
  // The last change of a WebGL canvas's size: its drawing buffer made anew.
  for (const side of ['width', 'height']) {
    const own = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, side);
    Object.defineProperty(HTMLCanvasElement.prototype, side, {
      ...own,
      set(value) {
        if (this.dataset.madeAt !== undefined && Number(value) !== own.get.call(this)) this.dataset.sizedAt = String(performance.now());
        own.set.call(this, value);
      },
    });
  }
  // The 3-D library's renderer asks for the shader precisions as it is set up.
  const precision = WebGL2RenderingContext.prototype.getShaderPrecisionFormat;
  WebGL2RenderingContext.prototype.getShaderPrecisionFormat = function stampedSetUp(...args) {
    const c = this.canvas;
    if (c instanceof HTMLCanvasElement && c.dataset.setUpAt === undefined) c.dataset.setUpAt = String(performance.now());
    return precision.apply(this, args);
  };
  // The shader programs linked on a WebGL canvas, counted.
  const link = WebGL2RenderingContext.prototype.linkProgram;
  WebGL2RenderingContext.prototype.linkProgram = function countedLink(...args) {
    const c = this.canvas;
    if (c instanceof HTMLCanvasElement) c.dataset.linked = String(Number(c.dataset.linked ?? 0) + 1);
    return link.apply(this, args);
  };
}

test('thirty-one runs: each view draws with the context, renderer, drawing buffer and shader programs made ahead of its run (at another window size, the buffer made again), two stay live and no warning; the graphics are warmed once by a worker that ends, the triad\'s letters drawn once, before any program', { skip: (!realEngine || !withView) && 'no engine or 3-D library in the site' }, async () => {
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1100, height: 800 });
  const warnings = [];
  page.on('console', (m) => { if (/too many active webgl contexts/i.test(m.text())) warnings.push(m.text()); });
  const warmers = [];
  page.on('worker', (w) => { if (w.url().endsWith('/gl-warm.js')) warmers.push(new Promise((ended) => { w.on('close', ended); })); });
  await page.addInitScript(countWebglContexts);
  await page.addInitScript(stampWebglCanvases);
  await page.goto(real.origin + '/');
  await closeQuickstart(page);
  // Warmed, then one context made ahead for the first view and the triad's
  // letters drawn, before any program arrives.
  await page.waitForFunction(() => globalThis.__webgl.made() === 1 && globalThis.__canvas2d.length === 3);
  assert.equal(warmers.length, 1);
  await warmers[0];
  const sent = await page.evaluate(() => performance.now());
  await page.locator('#file').setInputFiles([program('p.nc', 'G90 G54 G00 X0 Y0 Z5.\nG01 Z-1. F200\nX50. Y20.\nM30\n')]);
  // The batch runs by itself when it arrived before the engine was ready.
  await page.locator('#run:enabled').waitFor();
  if (!(await page.evaluate(() => document.querySelector('#viewport canvas, #viewport > .view-loading')))) await page.locator('#run').click();
  const view = page.locator('#viewport canvas');
  await page.waitForFunction(() => document.querySelector('#viewport canvas')?.style.visibility === '' && !document.getElementById('run').disabled);
  assert.ok(Number(await view.getAttribute('data-made-at')) < sent);
  // The drawing buffer at the view's size, in device pixels.
  const fits = () => page.evaluate(() => {
    const c = document.querySelector('#viewport canvas');
    const port = document.getElementById('viewport');
    return c.width === port.clientWidth * devicePixelRatio && c.height === port.clientHeight * devicePixelRatio;
  });
  assert.ok(await fits());
  const programs = await view.getAttribute('data-linked');
  assert.ok(Number(programs) > 3, programs);
  // Each view takes the context, its renderer, its drawing buffer and the
  // programs its parts draw with, made while the page was idle after the
  // last; the one it replaces is given back. A window made larger just
  // before a run: that view makes its buffer again, the next finds it made.
  for (let k = 1; k <= 30; ++k) {
    await page.waitForFunction((linked) => {
      const next = globalThis.__canvases.at(-1);
      const port = document.getElementById('viewport');
      return globalThis.__webgl.live() === 2 && next.dataset.setUpAt !== undefined && next.dataset.linked === linked
        && next.width === port.clientWidth * devicePixelRatio && next.height === port.clientHeight * devicePixelRatio;
    }, programs);
    if (k === 15) await page.setViewportSize({ width: 1300, height: 860 });
    const clicked = await page.evaluate(() => {
      globalThis.__lastView = document.querySelector('#viewport canvas');
      document.getElementById('run').click();
      return performance.now();
    });
    await page.waitForFunction(() => {
      const c = document.querySelector('#viewport canvas');
      return c && c !== globalThis.__lastView && c.style.visibility === '' && !document.getElementById('run').disabled;
    });
    // The new view's stamps and size, read in one visit to the page.
    const seen = await page.evaluate(() => {
      const all = document.querySelectorAll('#viewport canvas');
      const c = all[0];
      const port = document.getElementById('viewport');
      const stamp = (name) => c.getAttribute(name);
      return { views: all.length, madeAt: stamp('data-made-at'), setUpAt: stamp('data-set-up-at'), sizedAt: stamp('data-sized-at'),
        linked: stamp('data-linked'),
        fits: c.width === port.clientWidth * devicePixelRatio && c.height === port.clientHeight * devicePixelRatio };
    });
    assert.equal(seen.views, 1, `run ${k}`);
    assert.ok(Number(seen.madeAt) < clicked, `run ${k}`);
    assert.ok(Number(seen.setUpAt) < clicked, `run ${k}`);
    assert.equal(Number(seen.sizedAt) < clicked, k !== 15, `run ${k}`);
    assert.equal(seen.linked, programs, `run ${k}`);
    assert.ok(seen.fits, `run ${k}`);
  }
  await page.waitForFunction(() => globalThis.__webgl.live() === 2);
  assert.equal(await page.evaluate(() => globalThis.__webgl.made()), 32);
  assert.equal(await page.evaluate(() => globalThis.__canvas2d.length), 3);
  assert.deepEqual(warnings, []);
  await done(page);
});

// Records in the page the program bytes of every engine message: per message
// its command and one byte list per program in it (a set's files, else the
// one program; a file sent as text counts as that text's UTF-8).
function recordEngineBytes() {
  const seen = [];
  globalThis.__engineBytes = seen;
  const enc = new TextEncoder();
  const raw = (b) => [...(b instanceof Uint8Array ? b : ArrayBuffer.isView(b) ? new Uint8Array(b.buffer, b.byteOffset, b.byteLength) : new Uint8Array(b))];
  // Bytes sent once are named by their number afterwards.
  const kept = new Map();
  const list = (b) => {
    if (b?.ref !== undefined) return kept.get(b.ref);
    if (b?.keep !== undefined) {
      kept.set(b.keep, raw(b.bytes));
      return kept.get(b.keep);
    }
    return raw(b);
  };
  const Original = globalThis.Worker;
  globalThis.Worker = class extends Original {
    postMessage(msg, ...rest) {
      const { cmd, arg } = msg ?? {};
      if (cmd === 'scan') seen.push({ cmd, programs: [list(arg)] });
      else if (cmd === 'estimate') seen.push({ cmd, programs: [list(arg.bytes)] });
      else if (cmd === 'describeSet' || cmd === 'estimateSet' || cmd === 'estimateMulti' || cmd === 'scanSet') {
        seen.push({ cmd, programs: arg.files.map((f) => (f.bytes ? list(f.bytes) : [...enc.encode(f.text)])) });
      }
      return super.postMessage(msg, ...rest);
    }
  };
}

// Files as a user drops them onto the drop zone: `files` are [name, byte list].
function dropFiles(files) {
  const dt = new DataTransfer();
  for (const [name, bytes] of files) dt.items.add(new File([new Uint8Array(bytes)], name, { type: 'text/plain' }));
  document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
}

test('dropped programs reach the engine as their decoded text\'s UTF-8, whatever their bytes', { skip: !realEngine && 'no engine in the site' }, async () => {
  const ascii = (s) => [...Buffer.from(s, 'latin1')];
  const BOM = [0xEF, 0xBB, 0xBF];
  const cases = [
    { why: 'clean', files: [['clean.nc', ascii('(plate)\nG0 X1\nG1 X5 F100\nM30\n')]] },
    { why: 'clean, with characters beyond ASCII', files: [['中文.nc', [...Buffer.from('(蓋板 ⌀6)\nG1 X5 F100\nM30\n')]]] },
    { why: 'invalid UTF-8', files: [['bad.nc', ascii('(bad \xff\xc3\x28 \xe2\x82)\nG1 X5 F100\nM30\n')]] },
    { why: 'a byte-order mark', files: [['bom.nc', [...BOM, ...ascii('G1 X5 F100\nM30\n')]]] },
    { why: 'no final line feed', files: [['open.nc', ascii('G1 X5 F100\nM30')]] },
    { why: 'a byte-order mark and no final line feed', files: [['both.nc', [...BOM, ...ascii('G1 X5 F100\nM30')]]] },
    { why: 'empty', files: [['empty.nc', []]], none: true },
    // Its machining lies in calls left out: not empty, and the note says so.
    { why: 'a master of calls loaded alone', files: [['master.nc', ascii('T1 M6\nM98 P2001\nM98 P2002\nM30\n')]] },
    { why: 'several operations, clean', files: [['op10.nc', ascii('G1 X5 F100\nM30\n')], ['op20.nc', ascii('G1 Y5 F100\nM30')]] },
    { why: 'several operations: a byte-order mark, invalid UTF-8', files: [['op10.nc', [...BOM, ...ascii('G1 X5 F100\nM30')]], ['op20.nc', ascii('(\xff)\nG1 Y5 F100\nM30\n')]] },
    { why: 'a main program moved first and its subprogram', files: [['sub.nc', [...BOM, ...ascii('O1000\nG1 Y5\nM99')]], ['main.nc', ascii('G1 X5 F100\nM98 P1000\nM30\n')]],
      order: [1, 0] },
  ];
  // The bytes the page has always sent: each file decoded (invalid sequences
  // replaced, a leading mark dropped) and its text encoded; one program with a
  // final line feed; several, in run order (`order`, else as dropped), each
  // file's text as it is for the set's scan and run.
  const decode = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
  const utf8 = (s) => [...new TextEncoder().encode(s)];
  // One page and engine for every case: each case's drop replaces the last
  // one's files, and the record starts empty for it.
  const page = await browser.newPage();
  await withoutWebGL(page);
  await page.addInitScript(recordEngineBytes);
  await page.goto(real.origin + '/');
  await page.locator('#hint', { hasText: '準備好了' }).waitFor({ timeout: 60000 });
  await closeQuickstart(page);
  for (const c of cases) {
    // The files before stay loaded, Run enabled, until the drop is read: Run
    // is pressed once the page names the new batch (the hint emptied first).
    await page.evaluate(() => {
      globalThis.__engineBytes.length = 0;
      document.getElementById('runstatus').textContent = '';
      document.getElementById('hint').textContent = '';
    });
    await page.evaluate(dropFiles, c.files);
    await page.locator('#hint:not(:empty)').waitFor();
    await page.locator('#run:enabled').click();
    await page.waitForFunction(() => /^完成|^計算失敗/.test(document.getElementById('runstatus').textContent));
    const status = await text(page, 'runstatus');
    if (c.none) assert.match(status, /^計算失敗：empty\.nc 不是 NC 程式/, c.why);
    else assert.match(status, /^完成/, `${c.why}: ${status}`);
    const sent = await page.evaluate(() => globalThis.__engineBytes);
    const given = c.files.map(([, b]) => decode(b));
    const texts = (c.order ?? given.map((_, i) => i)).map((i) => given[i]);
    const single = texts.length === 1;
    const whole = single ? utf8(texts[0].endsWith('\n') ? texts[0] : `${texts[0]}\n`) : null;
    const scans = sent.filter((m) => m.cmd === (single ? 'scan' : 'scanSet'));
    assert.ok(scans.length >= 1, c.why);
    for (const m of scans) assert.deepEqual(m.programs, single ? [whole] : texts.map(utf8), `${c.why}: scan`);
    const runs = sent.filter((m) => m.cmd.startsWith('estimate'));
    assert.equal(runs.length, 1, c.why);
    if (single) assert.deepEqual(runs[0], { cmd: 'estimate', programs: [whole] }, c.why);
    else {
      assert.equal(runs[0].cmd, c.order ? 'estimateSet' : 'estimateMulti', c.why);
      assert.deepEqual(runs[0].programs, texts.map(utf8), `${c.why}: set`);
    }
    // The files are described in the order they were dropped.
    const described = sent.filter((m) => m.cmd === 'describeSet');
    assert.ok(described.length >= 1, c.why);
    for (const m of described) assert.deepEqual(m.programs, given.map(utf8), `${c.why}: description`);
  }
  await done(page);
});
