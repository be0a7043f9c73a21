// The estimate page's NC source column and diagnostics fold in chromium under
// the site's policy, with the stand-in engine client deciding each result.
// The desktop road runs through a stand-in shell bridge injected before the
// page's scripts.
//
// usage: node --test tests/web/source-browser.test.mjs   (TARN_SITE_DIR=<staged site>)

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accessibilityProblems, openBrowser } from './lib/browser.mjs';
import { listenerLedger } from './lib/listeners.mjs';
import { startServer } from './lib/server.mjs';
import { eventually } from './lib/eventually.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');

let server;
let browser;
before(async () => {
  server = await startServer(site, {
    extra: { '/engine-client.js': { file: join(here, 'fixtures', 'fake-engine-client.js'), as: '/engine-client.js' } },
  });
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The stand-in's control object; `desktop` adds a shell bridge whose open
// dialog answers `paths` and whose inspect answers `records`.
function control({ desktop }) {
  // Each page starts from empty storage; a reload keeps it.
  if (!sessionStorage.getItem('started')) {
    localStorage.clear();
    sessionStorage.setItem('started', '1');
  }
  globalThis.__fakeEngine = { calls: [], pending: [], canCancel: true, fail: null, ready: Promise.resolve(), release() {} };
  globalThis.__result = (extra = {}) => ({
    report: '', summary: { total: 60, cut: 30, rapid: 15, nonMotion: 15, toolChanges: 1, ideal: 60 },
    limits: [], requirements: null, semantics: [], hasMachine: false, travel: [], html: '<p>r</p>', xlsx: null,
    diagnosis: { configHash: 'h', sourceLines: 3, blocks: 3, semantic: [], diagnostics: [] }, diagnosticLines: [],
    calibration: '', traj: new Uint8Array(0), stride: 45, ...extra,
  });
  globalThis.__answer = (extra) => globalThis.__fakeEngine.pending.shift().resolve(globalThis.__result(extra));
  if (desktop) {
    globalThis.__TARN_SHELL__ = {
      callback: () => 1,
      async invoke(cmd) {
        if (cmd === 'shell:open_dialog') return desktop.paths;
        if (cmd === 'inspect') return desktop.records;
        return null;
      },
    };
  }
}

async function openPage(opts = {}) {
  const page = await browser.newPage();
  await page.addInitScript(control, { desktop: opts.desktop ?? null });
  await page.goto(server.origin + '/');
  if (!opts.desktop) {
    await page.locator('#qs-enter-btn').click();
    await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });
  }
  return page;
}

const done = async (page) => {
  await browser.collect(page);
  await page.close();
};
const text = (page, sel) => page.locator(sel).textContent();
const nc = (name, lines) => ({ name, mimeType: 'text/plain', buffer: Buffer.from(lines.join('\n') + '\n') });
const numbered = (prefix, n) => Array.from({ length: n }, (_, i) => `${prefix}${i + 1} G1 X${i}`);

// Loads the files, runs them and answers with `extra` fields of the result.
async function runFiles(page, files, extra = {}) {
  await page.locator('#file').setInputFiles(files);
  await page.locator('#run:enabled').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate((x) => globalThis.__answer(x), extra);
  await page.locator('#runstatus', { hasText: /./ }).waitFor();
}

test('three files: tabs, separators, keys, find, breakpoints out of view and a pick in another file', async () => {
  const page = await openPage();
  const a = numbered('A', 100);
  a[9] = '(粗銑 G02 圓弧)';
  a[10] = 'G02 X1 Y2 R5';
  const b = numbered('B', 1500);
  const c = numbered('C', 20);
  await runFiles(page, [nc('a.nc', a), nc('b.nc', b), nc('c.nc', c)]);
  await page.locator('#ncsrc .ncline').first().waitFor();

  // The first file's tab is shown; the tablist has all programs first.
  const tabs = page.locator('#filetabs [role="tab"]');
  assert.deepEqual(await tabs.allTextContents(), ['全部程式', 'a.nc', 'b.nc', 'c.nc']);
  const firstPage = await page.locator('#ncsrc .ncline').evaluateAll((r) => r.map((x) => Number(x.id.slice(3))));
  assert.equal(firstPage[0], 1);
  assert.ok(firstPage.at(-1) <= 100);

  // Keyboard on the tabs: left to all programs, right twice to b.nc.
  await tabs.nth(1).focus();
  await page.keyboard.press('ArrowLeft');
  await eventually(() => page.evaluate(() => document.activeElement.textContent), '全部程式');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await eventually(() => page.evaluate(() => document.activeElement.getAttribute('aria-selected')), 'true');
  await eventually(() => page.evaluate(() => document.activeElement.textContent), 'b.nc');

  // The list of b.nc: only a screen and the overscan are laid out.
  const laid = () => page.locator('#ncsrc .ncline').evaluateAll((r) => r.map((x) => Number(x.id.slice(3))));
  let rows = await eventually(laid, (r) => r[0] === 101);
  assert.equal(rows[0], 101);
  assert.ok(rows.length < 200, `laid out ${rows.length}`);
  // Keys: Down from no cursor takes the first line, Page Down ten more, End the last.
  await page.locator('#ncsrc').focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('PageDown');
  await eventually(() => page.locator('#ncsrc').getAttribute('aria-activedescendant'), 'ncl111');
  await eventually(() => page.locator('#ncl111').getAttribute('aria-selected'), 'true');
  await page.keyboard.press('End');
  await page.keyboard.press('b');
  const brk = page.locator('#ncl1600');
  // Line 1600 of the batch is b.nc's line 1500, and is named so.
  await eventually(() => brk.getAttribute('aria-label'), '第 1500 行（中斷點）：B1500 G1 X1499');
  await page.keyboard.press('Home');
  await eventually(() => brk.count(), 0);
  // Scrolled back into view by hand, the breakpoint is marked again.
  await page.locator('#ncsrc').evaluate((l) => { l.scrollTop = l.scrollHeight; });
  await brk.waitFor();
  assert.match(await brk.getAttribute('class'), /\bbrk\b/);
  // Home left the cursor on the first line, which is out of view now; End
  // takes the last line again and Enter activates it.
  await eventually(() => page.locator('#ncsrc').getAttribute('aria-activedescendant'), null);
  await page.keyboard.press('End');
  await eventually(() => page.locator('#ncsrc').getAttribute('aria-activedescendant'), 'ncl1600');
  // Ctrl+B on the line under the cursor is the sidebar's key, not a
  // breakpoint. The sidebar's change is seen first: the line's class is read
  // after it.
  await page.keyboard.press('Control+b');
  await eventually(() => page.evaluate(() => document.body.classList.contains('sidebar-collapsed')), true);
  await eventually(() => brk.getAttribute('class'), /\bbrk\b/);
  await page.keyboard.press('Control+b');
  await eventually(() => page.evaluate(() => document.body.classList.contains('sidebar-collapsed')), false);
  await page.keyboard.press('Enter');
  await eventually(() => page.locator('#ncfind').inputValue(), 'b.nc:L1500');
  await eventually(() => text(page, '#findhint'), '原文 1 行命中（3D 未開啟）');

  // All programs: separators before each file, the list scrolled to the end
  // holds the last line with no gap below it.
  await tabs.nth(0).click();
  await page.locator('#ncsrc').evaluate((l) => { l.scrollTop = l.scrollHeight; });
  await page.locator('#ncl1620').waitFor();
  assert.deepEqual(await page.locator('#ncsrc .ncfilehead').allTextContents(), ['─── c.nc ───\n']);
  const gap = await page.locator('#ncsrc').evaluate((l) => {
    const last = document.getElementById('ncl1620').getBoundingClientRect();
    return Math.round(l.getBoundingClientRect().bottom - last.bottom);
  });
  assert.ok(Math.abs(gap) <= 2, `gap ${gap}`);

  // Find by keyboard (back from the list to the field): G02 outside comments
  // only, scrolled to the hit, 120 ms after typing.
  await page.locator('#ncsrc').focus();
  await page.keyboard.press('Shift+Tab');
  await eventually(() => page.evaluate(() => document.activeElement.id), 'ncfind');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('g02');
  await page.locator('#findhint', { hasText: '原文 1 行命中（3D 未開啟）' }).waitFor();
  await page.locator('#ncl11.on').waitFor();
  assert.equal(await page.locator('#ncl10.on').count(), 0);
  // The jump button, enabled while a segment is picked, is the next stop.
  await page.evaluate(async () => (await import('./source-panel.js')).setJumpLine(1500));
  await page.keyboard.press('Tab');
  await eventually(() => page.evaluate(() => document.activeElement.id), 'ncjump');
  await page.keyboard.press('Enter');
  await page.locator('#ncl1500').waitFor();
  assert.equal(await page.locator('#ncsrc').evaluate((l) => {
    const r = document.getElementById('ncl1500').getBoundingClientRect();
    return Math.round(r.top - l.getBoundingClientRect().top);
  }), 8);

  // A pick in file three while b.nc's tab is shown switches to c.nc.
  await tabs.nth(2).click();
  await page.evaluate(async () => (await import('./source-panel.js')).markSource([1605, 1606], 'none'));
  await eventually(() => page.locator('#filetabs [aria-selected="true"]').textContent(), 'c.nc');
  await eventually(() => page.locator('#ncl1605').getAttribute('class'), /\bon\b/);

  // A coarse pointer: the breakpoint mode shows, and while it is on a click
  // anywhere on a row toggles that row's breakpoint.
  await eventually(() => page.locator('#brkmode').isHidden(), true);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  await page.locator('#brkmode:visible').waitFor();
  assert.match(await text(page, '#brkhint'), /^按「中斷點」之後點某一行/);
  await page.locator('#brkmode').click();
  await eventually(() => page.locator('#brkmode').getAttribute('aria-pressed'), 'true');
  await page.locator('#ncl1610').click();
  await eventually(() => page.locator('#ncl1610').getAttribute('class'), /\bbrk\b/);
  await eventually(() => page.locator('#ncfind').inputValue(), 'g02');
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: false });
  await page.locator('#brkmode').waitFor({ state: 'hidden' });
  assert.equal(await page.locator('#brkmode').getAttribute('aria-pressed'), 'false');
  await cdp.detach();

  // The eye hides a file's path in 3-D and says so on its tab; its symbol
  // is drawn, not a character of some font.
  const description = (i) => page.locator(`#filetabs .filetab[data-file="${i}"]`).getAttribute('aria-description');
  assert.equal(await description(0), 'a.nc 的路徑顯示在 3D 裡；按 H 隱藏。');
  await page.locator('#filetabs .fileeye').nth(0).click();
  await eventually(() => text(page, '#filetabs .filetab.off'), 'a.nc');
  await eventually(() => description(0), 'a.nc 的路徑在 3D 裡隱藏了；按 H 顯示。');
  await eventually(() => page.locator('#filetabs .filetab.off .fileeye svg.eye-shut').count(), 1);
  await eventually(() => page.locator('#filetabs [aria-selected="true"]').textContent(), 'c.nc');
  await eventually(() => page.locator('#filetabs [aria-selected="true"] .fileeye svg.eye-open').count(), 1);
  await eventually(() => page.locator('#filetabs button, #filetabs [role="button"]').count(), 0, { message: 'nothing clickable nested in a tab' });
  // H on the focused tab: its own file, the focus kept; H on "all programs" does nothing.
  await page.locator('#filetabs [aria-selected="true"]').focus();
  await page.keyboard.press('h');
  await eventually(() => description(2), 'c.nc 的路徑在 3D 裡隱藏了；按 H 顯示。');
  await eventually(() => page.evaluate(() => document.activeElement?.dataset.file), '2');
  await page.keyboard.press('H');
  await eventually(() => description(2), 'c.nc 的路徑顯示在 3D 裡；按 H 隱藏。');
  await eventually(() => page.locator('#filetabs .filetab.off').count(), 1);

  assert.deepEqual(await accessibilityProblems(page), []);
  await done(page);
});

const row = (severity, line, message, count = 1, also = []) => ({ severity, code: `interp.x.${severity}`, line, count, also, message });
const digest = (list) => ({ configHash: 'h', sourceLines: 9, blocks: 9, semantic: [], diagnostics: list });

test('diagnostics: levels, filters, repeats, truncation, line buttons, and the choices kept over a reload', async () => {
  const page = await openPage();
  const prog = [nc('p.nc', numbered('N', 300))];
  // Warnings only: closed, in the warning style.
  await runFiles(page, prog, {
    diagnosticLines: [row('warning', 3, 'w <b>one</b>'), row('warning', 0, 'w two'), row('odd', 4, 'other level')],
    diagnosis: digest([{ code: 'interp.x.warning', severity: 'warning', count: 2 }]),
  });
  const box = page.locator('#diagbox');
  assert.equal(await box.getAttribute('class'), 'more diagbox warn');
  assert.equal(await box.evaluate((d) => d.open), false);
  assert.equal(await text(page, '#diagcount'), '2 處警告');
  assert.deepEqual(await page.locator('#diaglist .diagmsg').allTextContents(), ['w <b>one</b>', 'w two', 'other level']);
  assert.deepEqual(await page.locator('#diaglist .diagsev').evaluateAll((s) => s.map((x) => `${x.className}:${x.textContent}`)),
    ['diagsev warning:警告', 'diagsev warning:警告', 'diagsev odd:警告']);
  assert.deepEqual(await page.locator('#diaglist .diagline').evaluateAll((b) => b.map((x) => [x.textContent, x.disabled])),
    [['L3', false], ['—', true], ['L4', false]]);
  // A level of its own is listed whatever the filter says.
  await box.locator('summary').click();
  await page.locator('#diagfilter input').uncheck();
  await eventually(() => page.locator('#diaglist .diagmsg').allTextContents(), ['other level']);
  await page.locator('#diagfilter input').check();
  await eventually(() => page.locator('#diagmore').isHidden(), true);

  // 3 errors and 40 infos: open, info offered but not ticked, not listed;
  // a finding repeated 120 times; the engine's list shorter than the digest.
  const infos = Array.from({ length: 40 }, (_, i) => row('info', 10 + i, `i${i}`));
  await page.locator('#run').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate((x) => globalThis.__answer(x), {
    diagnosticLines: [row('error', 5, 'e1', 120, [6, 7, 8, 9, 10, 11, 12]), row('error', 280, 'e2'), ...infos],
    diagnosis: digest([{ code: 'interp.x.error', severity: 'error', count: 3 }, { code: 'interp.x.info', severity: 'info', count: 40 }]),
  });
  await page.locator('#diagcount', { hasText: '處錯誤' }).waitFor();
  assert.equal(await box.getAttribute('class'), 'more diagbox');
  assert.equal(await box.evaluate((d) => d.open), true);
  assert.equal(await text(page, '#diagcount'), '3 處錯誤 · 40 則資訊');
  assert.deepEqual(await page.locator('#diagfilter label').evaluateAll((l) => l.map((x) => [x.textContent, x.querySelector('input').checked])),
    [[' 錯誤 3', true], [' 資訊 40', false]]);
  assert.equal(await page.locator('#diaglist > li').count(), 2);
  assert.equal(await text(page, '#diaglist .diagalso'), '另外 119 處 L6 L7 L8 L9 L10');
  assert.equal(await page.locator('#diaglist .diagalso .diagline').count(), 5);
  assert.equal(await text(page, '#diagmore'), '只列出前 42 則 —— 完整清單在下載的報告裡。');
  // A line button activates its line in the source.
  await page.locator('#diaglist .diagalso .diagline', { hasText: 'L7' }).click();
  await eventually(() => page.locator('#ncfind').inputValue(), '7');
  await page.locator('#ncl7.on').waitFor();
  // One far below the view is scrolled to the list's top (8 px margin).
  await page.locator('#diaglist .diagline', { hasText: 'L280' }).click();
  await page.locator('#ncl280.on').waitFor();
  const below = await page.evaluate(() => document.getElementById('ncl280').getBoundingClientRect().top
    - document.getElementById('ncsrc').getBoundingClientRect().top);
  assert.ok(Math.abs(below - 8) < 2, String(below));

  // Ticking info lists the infos; unticking errors leaves nothing.
  await page.locator('#diagfilter input').nth(1).check();
  await eventually(() => page.locator('#diaglist > li').count(), 42);
  await page.locator('#diagfilter input').nth(0).uncheck();
  await page.locator('#diagfilter input').nth(1).uncheck();
  await eventually(() => page.locator('#diaglist > li').allTextContents(), ['目前的篩選沒有任何一則。']);
  await page.locator('#diagfilter input').nth(1).check();
  await box.locator('summary').click();
  await eventually(() => box.evaluate((d) => d.open), false);
  assert.deepEqual(await accessibilityProblems(page), []);

  // After a reload the next run keeps the filter and the closed fold.
  await page.reload();
  await page.locator('#qs-enter-btn').click();
  await runFiles(page, prog, {
    diagnosticLines: [row('error', 5, 'e1'), row('info', 6, 'i1')],
    diagnosis: digest([{ code: 'a', severity: 'error', count: 1 }, { code: 'b', severity: 'info', count: 1 }]),
  });
  await page.locator('#diagbox:not([hidden])').waitFor();
  assert.equal(await box.evaluate((d) => d.open), false);
  assert.deepEqual(await page.locator('#diagfilter input').evaluateAll((i) => i.map((x) => x.checked)), [false, true]);
  assert.deepEqual(await page.locator('#diaglist .diagmsg').allTextContents(), ['i1']);
  await done(page);
});

test('desktop files that came without text: their lines cannot jump, the note names them, numbers stay', async () => {
  const big = { path: '/p/big.nc', name: 'big.nc', bytes: 17000000, lines: 4, hasProgramEnd: false, text: null };
  const main = { path: '/p/main.nc', name: 'main.nc', bytes: 20, lines: 3, hasProgramEnd: true, text: 'G0 X1\nM98 P2\nM30\n' };
  const tail = { path: '/p/tail.nc', name: 'tail.nc', bytes: 10, lines: 2, hasProgramEnd: false, text: 'G1 X9\nM99\n' };
  const page = await openPage({ desktop: { paths: ['/p/big.nc', '/p/main.nc', '/p/tail.nc'], records: [big, main, tail] } });
  await page.locator('#drop').click();
  await page.locator('#run:enabled').click();
  await page.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await page.evaluate((x) => globalThis.__answer(x), {
    diagnosticLines: [row('error', 2, 'in main'), row('error', 5, 'in big', 2, [9]), row('error', 8, 'in tail')],
    diagnosis: digest([{ code: 'a', severity: 'error', count: 4 }]),
  });
  await page.locator('#diagbox:not([hidden])').waitFor();
  // main.nc was moved first: lines 1-3, big.nc 4-7, tail.nc 8-9; each
  // button names the line as its own file numbers it.
  assert.deepEqual(await page.locator('#diaglist .diagline').evaluateAll((b) => b.map((x) => `${x.textContent}:${x.disabled}`)),
    ['main.nc:L2:false', 'big.nc:L2:true', 'tail.nc:L2:false', 'tail.nc:L1:false']);
  const note = '太大，原文沒有載進面板 —— 分析與 3D 都照常，少的只有「點行號跳到那一段」。';
  // main.nc's tab: its text, no note.
  assert.equal(await page.locator('#ncsrcnote').isHidden(), true);
  assert.deepEqual(await page.locator('#ncsrc .ncline').allTextContents(), ['    1 G0 X1\n', '    2 M98 P2\n', '    3 M30\n']);
  // big.nc's tab: the note and an empty list.
  await page.locator('#filetabs [role="tab"]', { hasText: 'big.nc' }).click();
  await eventually(() => text(page, '#ncsrcnote'), `big.nc ${note}`);
  await eventually(() => page.locator('#ncsrc .ncline').count(), 0);
  // All programs: the note names big.nc; tail.nc keeps its place after the
  // textless lines (line 8 of the batch) and shows its own line numbers.
  await page.locator('#filetabs [role="tab"]', { hasText: '全部程式' }).click();
  await eventually(() => text(page, '#ncl8'), '    1 G1 X9\n');
  await eventually(() => text(page, '#ncsrcnote'), `big.nc ${note}`);
  await page.locator('#ncfind').fill('M99');
  await page.locator('#ncl9.on').waitFor();
  await done(page);

  // One program without text: every line button disabled, the panel's note.
  const alone = await openPage({ desktop: { paths: ['/p/big.nc'], records: [{ ...big, hasProgramEnd: true }] } });
  await alone.locator('#drop').click();
  await alone.locator('#run:enabled').click();
  await alone.waitForFunction(() => globalThis.__fakeEngine.pending.length === 1);
  await alone.evaluate((x) => globalThis.__answer(x), {
    diagnosticLines: [row('error', 2, 'e', 3, [3, 4])], diagnosis: digest([{ code: 'a', severity: 'error', count: 3 }]),
  });
  await alone.locator('#diagbox:not([hidden])').waitFor();
  assert.deepEqual(await alone.locator('#diaglist .diagline').evaluateAll((b) => b.map((x) => x.disabled)), [true, true, true]);
  assert.equal(await text(alone, '#ncsrcnote'), `這份程式${note}`);
  assert.equal(await alone.locator('#ncsrc .ncline').count(), 0);
  await done(alone);
});

test('a panel let go leaves no listener behind', async () => {
  const page = await openPage();
  await page.evaluate(listenerLedger);
  // at once: the panel is made, let go and counted in the one call into the page.
  const booked = await page.evaluate(async () => {
    const { SourcePanel } = await import('./source-panel.js');
    return globalThis.__listeners(() => {
      const panel = new SourcePanel(document);
      panel.connect();
      panel.setSource([{ name: 'a.nc', text: 'G0 X1\nG1 X2\n' }], null);
      panel.disconnect();
      panel.connect();
      panel.dispose();
    });
  });
  // The list, the tabs, the find box, the jump and breakpoint buttons and the
  // pointer query, twice; every one of them let go again.
  assert.ok(booked.added >= 18, JSON.stringify(booked));
  assert.deepEqual(booked.left, []);
  await done(page);
});
