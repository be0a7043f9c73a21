// The machine editor's way out of a refused probe reading, its download over
// the template's own text, and the engine's words in the page's language, in
// chromium on the built engine; skips when the staged site has none.
//
// usage: TARN_SITE_DIR=<staged site> [TARN_CLI=<tarn>] node --test editor-files-browser.test.mjs

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accessibilityProblems, siteAndBrowser } from './lib/browser.mjs';
import { eventually } from './lib/eventually.mjs';
import { keptTabs } from './lib/kept-tabs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const skip = !existsSync(join(site, 'tarn_wasm.wasm')) && 'the staged site has no engine';
const CLI = process.env.TARN_CLI;

const env = siteAndBrowser(site, skip);
const tabs = keptTabs(() => env.browser);

async function open(dir = '', { scheme } = {}) {
  const page = await tabs.open('', () => env.browser.newPage());
  if (scheme) await page.emulateMedia({ colorScheme: scheme });
  await page.goto(`${env.server.origin}${dir}/machine.html`);
  await page.locator('#f-name').waitFor();
  return page;
}
const text = (page, sel) => page.locator(sel).evaluate((e) => e.textContent);
const disabled = (page) => page.locator('#download').evaluate((e) => e.disabled);
async function download(page) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.locator('#download').click()]);
  const path = await file.path();
  return { path, text: readFileSync(path, 'utf8') };
}
// The real console program must read every file the page hands out.
function readBack(path) {
  if (CLI) execFileSync(CLI, ['machine', path], { stdio: 'pipe' });
}

// A normal P1 print of a control whose parameter 1671 is 0 (rapid
// acceleration taken from 1660), between its tape marks.
const P1_ZERO = ['%', 'TARN_P1_V1', 'AXES 3', 'PRM_YES', 'P_3401_0 1', 'A_1660 1 1 1250.000', 'A_1671 1 1 0.000', '%'].join('\n');

const WORDS = {
  '': {
    probe: '讀入 1 個欄位（受控軸 3 軸）；不帶小數點的 X1 讀成 1 mm（計算器型，參數 3401#0 = 1）；'
      + 'axes.0.rapid_accel（參數 1671） 的讀值不合法，沒有填進去（',
    ok: '合法。',
  },
  '/en': {
    probe: 'Read 1 field (3 controlled axes); X1 without a decimal point reads as 1 mm (calculator type, parameter 3401#0 = 1); '
      + 'the readings of axes.0.rapid_accel (parameter 1671) are not valid and were not filled in (axes[0].rapid_accel: Line',
    ok: 'Valid.',
  },
  '/ja': {
    probe: '1 項目を読み込み（制御軸 3 軸）。小数点なしの X1 は 1 mm と読まれます（電卓型、パラメータ 3401#0 = 1）。'
      + 'axes.0.rapid_accel（パラメータ 1671） の読み取り値は不正なため、入力しませんでした（axes[0].rapid_accel：',
    ok: '有効です。',
  },
};

test('a P1 reading the engine refuses is named, the rest stored, the form never locked', { skip }, async () => {
  for (const dir of ['', '/en', '/ja']) {
    const page = await open(dir);
    await page.locator('#probe-box summary').click();
    await page.locator('#probe-input').fill(P1_ZERO);
    await page.locator('#probe-apply').click();
    const line = await eventually(() => text(page, '#probe-status'), (v) => v.startsWith(WORDS[dir].probe), { message: dir });
    assert.match(line, /axes\.0\.rapid_accel/, dir);
    assert.match(line, /1671/, dir);
    assert.doesNotMatch(line, /判讀不出來|could not be read|読み取れない/, `${dir}: the tape marks are no rows`);
    await eventually(() => page.locator('#probe-status').getAttribute('class'), 'warn', { message: dir });
    await eventually(() => text(page, '#status'), (status) => status.startsWith(WORDS[dir].ok), { message: dir });
    // at once: the status, the download button and the preview are written in one refresh.
    assert.equal(await disabled(page), false, dir);
    // at once: the same refresh.
    const preview = await text(page, '#preview');
    assert.match(preview, /^cut_accel = 1250$/m);
    assert.doesNotMatch(preview, /^rapid_accel = 0$/m);
    assert.match(preview, /^#   axes\.0\.cut_accel/m);
    // A corrected paste is taken as well.
    await page.locator('#probe-input').fill(P1_ZERO.replace('A_1671 1 1 0.000', 'A_1671 1 1 2500.000'));
    await page.locator('#probe-apply').click();
    await eventually(() => page.locator('#probe-status').getAttribute('class'), 'ok', { message: dir });
    await eventually(() => text(page, '#preview'), /^rapid_accel = 2500$/m);
    readBack((await download(page)).path);
    await tabs.done(page);
  }
});

test('a paste far beyond a probe print is refused at once, nothing changes', { skip }, async () => {
  const page = await open();
  await page.locator('#probe-box summary').click();
  // at once: the preview is written before the section opens and the summary changes nothing in it.
  const before = await text(page, '#preview');
  await page.locator('#probe-input').evaluate((el) => {
    el.value = `TARN_P1_V1\n${'P_1772 32\n'.repeat(7000)}`;
    el.dispatchEvent(new Event('input'));
  });
  await page.locator('#probe-apply').click();
  await eventually(() => text(page, '#probe-status'), /^貼上的內容有 \d+ KB/);
  await eventually(() => page.locator('#probe-status').getAttribute('class'), 'err');
  await eventually(() => text(page, '#preview'), before);
  await tabs.done(page);
});

test('the download is the template text with the values patched in, under one header', { skip }, async () => {
  const page = await open();
  const template = await page.evaluate(async () => {
    const { loadEngine } = await import('/tarn.js');
    const engine = await loadEngine('');
    return engine.templateToml(document.getElementById('template').value);
  });
  const comments = template.split('\n').filter((l) => l.startsWith('#'));
  assert.ok(comments.length > 50, String(comments.length));
  await page.locator('#f-non_cutting-tool_change').fill('6.25');
  const { path, text: file } = await download(page);
  readBack(path);
  const lines = file.split('\n');
  // The comments of the template, in order, all there.
  let at = 0;
  for (const c of comments) {
    const found = lines.indexOf(c, at);
    assert.ok(found >= at, `comment missing or out of order: ${c}`);
    at = found + 1;
  }
  assert.equal(lines.filter((l) => l === '# 由 Tarnwick 的機台建立頁面產生。').length, 1);
  assert.equal(lines[0], '# 由 Tarnwick 的機台建立頁面產生。');
  assert.match(file, /^tool_change = 6\.25$/m);
  assert.equal(file.split('\n').length, template.split('\n').length + (lines.indexOf('') + 1), 'header lines plus the template');
  await tabs.done(page);
});

test('engine texts follow the page language; Chinese stays', { skip }, async () => {
  const cases = [
    // The line counts in the text the engine was given: the download (with
    // its header) for the status, the settings alone for the probe; each
    // shown as a sentence of the page's language.
    ['', '三軸 · 一般', (n) => `non_cutting.tool_change：第 ${n} 行：必須在 0~3600 秒之間，實際是 -3。`],
    ['/en', '3-axis · General', (n) => `non_cutting.tool_change: Line ${n}: must be between 0 and 3600 s, but is -3.`],
    ['/ja', '3軸 · 一般', (n) => `non_cutting.tool_change：${n} 行目：0~3600 秒の範囲でなければなりません。実際は -3。`],
  ];
  const refusals = { '': '目前的機台設定有問題：', '/en': 'The current machine settings have a problem: ', '/ja': '現在の機械設定に問題があります：' };
  for (const [dir, name, message] of cases) {
    const page = await open(dir);
    assert.equal(await page.locator('#f-name').inputValue(), name, dir);
    await page.locator('#f-non_cutting-tool_change').fill('-3');
    await eventually(() => text(page, '#status'), (status) => status.endsWith(message(148)), { message: dir });
    // The probe's refusal of the broken settings comes in the page's language too.
    await page.locator('#probe-box summary').click();
    await page.locator('#probe-input').fill('TARN_P1_V1\nAXES 3\n');
    await page.locator('#probe-apply').click();
    await eventually(() => text(page, '#probe-status'), `${refusals[dir]}${message(140)}`, { message: dir });
    await tabs.done(page);
  }
});

test('the calibration refuses readings too close together in the page language', { skip }, async () => {
  const refusals = {
    '': '段處理時間 ±2041.2%，超過 20% —— 兩趟的差值太小，沒有寫入。把 O3010 與 O3011 的 M98 那一行改成 L999，'
      + '兩支都跑一次，把「O3010／O3011 的 L 值」改成 999 再算。',
    '/en': 'Block processing time ±2041.2%, over 20% — the two runs differ too little, so it was not written. '
      + 'Change the M98 line of O3010 and O3011 to L999, run both once, then set “L value of O3010 / O3011” to 999 and calculate again.',
    '/ja': 'ブロック処理時間 ±2041.2%、20% を超えています —— 2回の差が小さすぎるため、書き込みませんでした。'
      + 'O3010 と O3011 の M98 の行を L999 に変え、両方を1回ずつ実行し、「O3010／O3011 の L 値」を 999 にしてから計算し直してください。',
  };
  for (const [dir, refusal] of Object.entries(refusals)) {
    const page = await open(dir);
    const before = await text(page, '#preview');
    await page.locator('#sec-cal summary').click();
    await page.locator('#cal-p3a').fill('1.60');
    await page.locator('#cal-p3b').fill('1.62');
    await page.locator('#cal-apply').click();
    await eventually(() => text(page, '#cal-status'), refusal, { message: dir });
    await eventually(() => page.locator('#cal-status').getAttribute('class'), 'err', { message: dir });
    await eventually(() => text(page, '#preview'), before, { message: dir });
    await tabs.done(page);
  }
});

test('the editor, fresh, probed and refused, light and dark: no serious accessibility finding', { skip }, async () => {
  const problems = [];
  for (const scheme of ['light', 'dark']) {
    const page = await open('', { scheme });
    await page.locator('details').evaluateAll((all) => all.forEach((d) => { d.open = true; }));
    for (const p of await accessibilityProblems(page)) problems.push(`${scheme} fresh: ${p}`);
    await page.locator('#probe-input').fill(P1_ZERO);
    await page.locator('#probe-apply').click();
    for (const p of await accessibilityProblems(page)) problems.push(`${scheme} probed: ${p}`);
    await page.locator('#f-non_cutting-tool_change').fill('x');
    for (const p of await accessibilityProblems(page)) problems.push(`${scheme} invalid: ${p}`);
    await tabs.done(page);
  }
  assert.deepEqual(problems, []);
});
