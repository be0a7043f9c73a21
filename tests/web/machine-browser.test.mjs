// The machine editor in chromium under the machine page's policy, on the
// built engine: start-up, field edits, template switches, the download, the
// timing calibration and the P1 probe section, in the three language copies.
// Skips when the staged site has no engine.
//
// usage: TARN_SITE_DIR=<staged site> node --test machine-env.browser.test.mjs

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accessibilityProblems, siteAndBrowser } from './lib/browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const skip = !existsSync(join(site, 'tarn_wasm.wasm')) && 'the staged site has no engine';

const env = siteAndBrowser(site, skip);

async function open(dir = '') {
  const page = await env.browser.newPage();
  await page.goto(`${env.server.origin}${dir}/machine.html`);
  await page.locator('#f-name').waitFor();
  return page;
}
const text = (page, sel) => page.locator(sel).evaluate((e) => e.textContent);
const disabled = (page) => page.locator('#download').evaluate((e) => e.disabled);
async function type(page, id, value) {
  await page.locator(`#${id}`).fill(value);
}
// Templates by their joint count: the 5-axis table-table one and a 3-axis one.
async function templateIds(page) {
  return page.evaluate(() => [...document.querySelectorAll('#template option')].map((o) => o.value));
}
async function choose(page, id) {
  await page.locator('#template').selectOption(id);
}
async function pickTemplates(page) {
  const ids = await templateIds(page);
  const five = ids.find((id) => /table.?table|tt/i.test(id)) ?? ids.find((id) => /5/.test(id));
  const three = ids.find((id) => /3/.test(id)) ?? ids[0];
  return { five, three };
}

test('start-up, edits, template switch and download', { skip }, async () => {
  const page = await open();
  assert.equal(await text(page, '#status'), '合法。目前與所選範本相同。');
  assert.equal(await disabled(page), false);
  const options = await page.locator('#template option').count();
  assert.ok(options > 1);
  assert.equal(await page.locator('#template option:checked').count(), 1);

  const before = await text(page, '#preview');
  await type(page, 'f-non_cutting-tool_change', '1,000');
  assert.equal(await text(page, '#e-non_cutting-tool_change'), '要填數字，不能有逗號或單位');
  assert.equal(await text(page, '#status'), '有 1 格還沒填好，下面的內容不含那幾格的新值。');
  assert.equal(await disabled(page), true);
  assert.equal(await text(page, '#preview'), before);
  await type(page, 'f-non_cutting-tool_change', '');
  assert.equal(await text(page, '#e-non_cutting-tool_change'), '這一格不能留空');

  // The template's own value back: not hand-entered.
  const own = before.match(/^tool_change = (\S+)$/m)[1];
  await type(page, 'f-non_cutting-tool_change', '9.5');
  assert.match(await text(page, '#preview'), /^#   non_cutting\.tool_change$/m);
  assert.match(await text(page, '#status'), /^合法。手動修改 1 個欄位。$/);
  await type(page, 'f-non_cutting-tool_change', own);
  assert.doesNotMatch(await text(page, '#preview'), /^#   non_cutting\.tool_change$/m);
  assert.equal(await text(page, '#status'), '合法。目前與所選範本相同。');

  await type(page, 'f-non_cutting-tool_change', '-3');
  assert.match(await text(page, '#status'), /^設定不合法：.+/);
  assert.equal(await page.locator('#status').getAttribute('class'), 'err');
  assert.equal(await disabled(page), true);

  // Five axes: a blank pivot keeps its value, an invalid one blocks; three
  // axes clear the mark.
  const { five, three } = await pickTemplates(page);
  await choose(page, five);
  assert.equal(await text(page, '#status'), '合法。目前與所選範本相同。');
  await page.locator('#sec-pivot summary').click();
  const pivot = page.locator('[id^="f-joint-"][id$="-pivot_x"]').first();
  const kept = await pivot.inputValue();
  await pivot.fill('');
  assert.equal(await disabled(page), false);
  assert.equal(await text(page, '#status'), '合法。目前與所選範本相同。');
  await pivot.fill('abc');
  assert.equal(await disabled(page), true);
  assert.equal(await pivot.getAttribute('aria-invalid'), 'true');
  await pivot.fill(kept === '' ? '0' : kept);
  assert.equal(await disabled(page), false);
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#download').click()]);
  const file = readFileSync(await download.path(), 'utf8');
  assert.equal(download.suggestedFilename(), `${file.match(/^id = "([^"]+)"$/m)[1]}.toml`);
  assert.ok(download.suggestedFilename().startsWith(five));
  assert.match(file, /^\[kinematics\]$/m);
  assert.match(file, /^\[\[joint\]\]$/m);
  assert.equal(file, await text(page, '#preview'));

  await pivot.fill('x1');
  assert.equal(await disabled(page), true);
  await choose(page, three);
  assert.equal(await page.locator('#sec-pivot').count(), 0);
  assert.equal(await disabled(page), false);
  assert.equal(await text(page, '#status'), '合法。目前與所選範本相同。');
  await page.close();
});

test('timing calibration and the P1 section', { skip }, async () => {
  const page = await open();
  await page.locator('#sec-cal summary').click();
  await type(page, 'cal-p2a', '5');
  await page.locator('#cal-apply').click();
  assert.equal(await text(page, '#cal-status'),
    '每一組都要兩趟：P2 要 O2001 與 O2002，P3 要 O3010 與 O3011，P9 要 O9001 與 O9002。');
  await type(page, 'cal-p2b', '1,5');
  await page.locator('#cal-apply').click();
  assert.equal(await text(page, '#cal-status'), 'O2002 的秒數 不是一個數字');

  // A typed tool change, then P2: the calibrated key leaves the typed list.
  await type(page, 'f-non_cutting-tool_change', '7');
  assert.match(await text(page, '#preview'), /^#   non_cutting\.tool_change$/m);
  await type(page, 'cal-p2b', '125');
  for (let round = 0; round < 2; round++) {
    await page.locator('#cal-apply').click();
    const line = await text(page, '#cal-status');
    assert.match(line, /程式起訖 \d+\.\d\d 秒 ±\d+\.\d%/);
    assert.match(line, /換刀 \d+\.\d\d 秒 ±\d+\.\d%/);
    // Readings and the open section survive the rebuild.
    assert.equal(await page.locator('#cal-p2a').inputValue(), '5');
    assert.equal(await page.locator('#sec-cal').evaluate((d) => d.open), true);
  }
  const preview = await text(page, '#preview');
  assert.doesNotMatch(preview, /^#   non_cutting\.tool_change$/m);
  assert.match(preview, /^\[\[measured\]\]$/m);
  // Measured on the machine: probed (T2), and the header names what was measured.
  assert.match(preview, /^calibration = "T2"$/m);
  assert.match(preview, /^# 在機台上量到的欄位（來源等級 T2 實測校正）：\n#   program_overhead\n#   tool_change\n#$/m);
  assert.doesNotMatch(preview, /尚未修改任何欄位/);
  assert.match(await text(page, '#status'), /^合法。校正量到 \d+ 個欄位/);

  // Readings too close together: the engine's refusal, the model kept.
  await type(page, 'cal-p3a', '1.60');
  await type(page, 'cal-p3b', '1.62');
  await page.locator('#cal-apply').click();
  // The refusal names the page's field for the repeat count.
  assert.equal(await text(page, '#cal-status'), '段處理時間 ±2041.2%，超過 20% —— 兩趟的差值太小，沒有寫入。' +
    '把 O3010 與 O3011 的 M98 那一行改成 L999，兩支都跑一次，把「O3010／O3011 的 L 值」改成 999 再算。');
  assert.equal(await page.locator('#cal-status').getAttribute('class'), 'err');
  assert.equal(await text(page, '#preview'), preview);
  await type(page, 'cal-p3a', '');
  await type(page, 'cal-p3b', '');

  // P1: the axis count hint, a text without the header, missed paths.
  await page.locator('#probe-box summary').click();
  assert.match(await text(page, '#probe-box'), /#500 = 3\./);
  // All three switches at the top of P1, as probes/README.md names them.
  assert.match(await text(page, '#probe-box'), /#500 是軸數.*#501 是單位.*#502 是控制器能不能用 PRM\[\] 讀參數（能填 1，不能填 0；不確定就填 0）/);
  await type(page, 'probe-input', 'hello');
  await page.locator('#probe-apply').click();
  assert.equal(await page.locator('#probe-status').getAttribute('class'), 'err');
  assert.notEqual(await text(page, '#probe-status'), '');
  await page.locator('#probe-clear').click();
  assert.equal(await page.locator('#probe-input').inputValue(), '');
  await page.locator('#probe-apply').click();
  assert.equal(await text(page, '#probe-status'), '請先貼上探測程式的輸出。');
  await page.close();
});

// The editor restarted on the real engine whose templates lack [canned], so
// that the probe's cycle rows have no place to go.
async function withoutCanned(page) {
  await page.evaluate(async () => {
    const { createEditor } = await import('/machine.js');
    const { loadEngine } = await import('/tarn.js');
    const real = await loadEngine('');
    const engine = {
      templates: () => real.templates(),
      templateToml: (id) => real.templateToml(id)?.replace(/\n\[canned\]\n(?:[^[\n][^\n]*\n|\n)*/, '\n') ?? null,
      checkMachine: (text) => real.checkMachine(text),
      applyProbe: (a, b) => real.applyProbe(a, b),
      calibrate: (a, b) => real.calibrate(a, b),
    };
    for (const id of ['template', 'download']) {
      const old = document.getElementById(id);
      old.replaceWith(old.cloneNode(true));
    }
    createEditor(document, engine).start();
  });
}

const P1_OUTPUT = 'TARN_P1_V1\nAXES  3\nMODAL   0  17  90  21  54\nSETTING      1      0\nPRM_YES\n' +
  'P_1772     32.000\nP_5114      1.500\nP_5115      0.800\nA_1660  1  1    1500.000\n';

test('reply wording: repeat warnings, instant spindle, missed paths, no parameter readout', { skip }, async () => {
  const page = await open();
  await page.locator('#sec-cal summary').click();
  const cal = async (values) => {
    for (const [k, v] of Object.entries(values)) await type(page, `cal-${k}`, v);
    await page.locator('#cal-apply').click();
    return [await text(page, '#cal-status'), await page.locator('#cal-status').getAttribute('class')];
  };
  let [line, cls] = await cal({ p3a: '10', p3b: '22' });
  assert.match(line, /^段處理 1\.500 ms ±\d+\.\d%　兩趟的差值太小。把 O3010／O3011 的 M98 那一行改成 L5，兩支都跑一次再填。$/);
  assert.equal(cls, 'warn');
  [line, cls] = await cal({ p3a: '', p3b: '', p9a: '40', p9b: '41' });
  assert.equal(line, '這台機台不等主軸到速 —— 升速視為瞬時');
  assert.equal(cls, 'ok');
  [line] = await cal({ p9b: '46' });
  assert.match(line, /^主軸升速 \d+\.\d\d rpm\/s ±\d+\.\d%　.*O9001／O9002.*L\d+/);

  await withoutCanned(page);
  assert.equal(await page.locator('#f-canned-peck_clearance').count(), 0);
  await page.locator('#probe-box summary').click();
  await type(page, 'probe-input', P1_OUTPUT);
  await page.locator('#probe-apply').click();
  assert.equal(await text(page, '#probe-status'),
    '讀入 4 個欄位（受控軸 3 軸）；這份設定沒有 canned.peck_clearance、canned.high_speed_retract 這幾格，那些值沒有填進去。');
  assert.equal(await page.locator('#probe-status').getAttribute('class'), 'ok');
  const preview = await text(page, '#preview');
  assert.match(preview, /^#   axes\.0\.jerk {2}← 參數 1772$/m);
  assert.match(preview, /^calibration = "T1"$/m);
  assert.match(await text(page, '#status'), /^合法。探測讀入 4 個欄位。$/);
  // The pasted text survives the rebuild; a control without PRM[] reads nothing.
  assert.equal(await page.locator('#probe-input').inputValue(), P1_OUTPUT);
  await type(page, 'probe-input', 'TARN_P1_V1\nAXES 3\nPRM_NO\nB_DELTA 0.001\n');
  await page.locator('#probe-apply').click();
  // The line now also says how a bare X1 reads, from the print's B_DELTA row.
  assert.equal(await text(page, '#probe-status'),
    '讀入 0 個欄位（受控軸 3 軸）；不帶小數點的 X1 實際走了 0.001（1 是計算器型，0.001 是最小設定單位型）；此控制器不支援 PRM[] 讀取，只能取得行為推斷，讀不到參數值。');
  assert.equal(await page.locator('#probe-status').getAttribute('class'), 'err');

  // Binary bytes: the engine's message, the model kept. (Several megabytes
  // go through the engine in the node tests; here chromium would spend
  // seconds laying out the text area.)
  const before = await text(page, '#preview');
  await page.locator('#probe-input').evaluate((el) => {
    el.value = 'X1.\u0000\u00ff\n'.repeat(5000);
    el.dispatchEvent(new Event('input'));
    document.getElementById('probe-apply').click();
  });
  assert.equal(await page.locator('#probe-status').getAttribute('class'), 'err');
  assert.equal(await text(page, '#preview'), before);

  // Five axes: the hint names 5.
  const { five } = await pickTemplates(page);
  await choose(page, five);
  assert.match(await text(page, '#probe-box'), /#500 = 5\./);
  await page.close();
});

test('language copies: own texts, the same probe files, no serious accessibility finding', { skip }, async () => {
  const bytes = [];
  const problems = [];
  for (const dir of ['', '/en', '/ja']) {
    const page = await open(dir);
    await page.locator('details').evaluateAll((all) => all.forEach((d) => { d.open = true; }));
    const hrefs = await page.locator('a[download$=".nc"]').evaluateAll((all) => all.map((a) => a.href));
    assert.equal(hrefs.length, 4, dir);
    const got = [];
    for (const href of hrefs) got.push(await page.evaluate((u) => fetch(u).then((r) => r.text()), href));
    bytes.push(got);
    assert.ok(got.every((s) => /^O\d{4} /m.test(s)), dir);
    const unlabelled = await page.evaluate(() => [...document.querySelectorAll('input, select, textarea')]
      .filter((e) => (!e.labels || e.labels.length === 0) && !e.getAttribute('aria-label')).map((e) => e.id));
    assert.deepEqual(unlabelled, [], dir);
    for (const p of await accessibilityProblems(page)) problems.push(`${dir || '/'}: ${p}`);
    if (dir === '/en') assert.match(await text(page, '#status'), /^Valid\./);
    if (dir === '') {
      // By keyboard alone: from the selector, Tab reaches every field of the
      // form and then the download button; Enter on a summary toggles it.
      const wanted = await page.evaluate(() =>
        [...document.querySelectorAll('#form input, #form textarea, #form button, #download')].map((e) => e.id));
      await page.locator('#template').focus();
      const reached = new Set();
      for (let i = 0; i < 200 && !reached.has('download'); i++) {
        await page.keyboard.press('Tab');
        reached.add(await page.evaluate(() => document.activeElement?.id ?? ''));
      }
      assert.deepEqual(wanted.filter((id) => !reached.has(id)), []);
      await page.locator('#sec-cal summary').focus();
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('#sec-cal').evaluate((d) => d.open), false);
    }
    await page.close();
  }
  assert.deepEqual(bytes[1], bytes[0]);
  assert.deepEqual(bytes[2], bytes[0]);
  assert.deepEqual(problems, []);
});

test('a value beyond its range marks its field in the page language and stops the download', { skip }, async () => {
  const cases = [
    ['', /^第 \d+ 行：必須在 0~3600 秒之間，實際是 1e308$/, /^設定不合法：/],
    ['/en', /^Line \d+: must be between 0 and 3600 s, but is 1e308$/, /^The settings are not valid: /],
  ];
  for (const [dir, message, status] of cases) {
    const page = await open(dir);
    const field = page.locator('#f-non_cutting-tool_change');
    await type(page, 'f-non_cutting-tool_change', '1e308');
    assert.equal(await field.getAttribute('aria-invalid'), 'true');
    assert.match(await text(page, '#e-non_cutting-tool_change'), message);
    assert.match(await text(page, '#status'), status);
    assert.equal(await disabled(page), true);
    // Back in range: the mark and the message go, the download returns.
    await type(page, 'f-non_cutting-tool_change', '5');
    assert.equal(await field.getAttribute('aria-invalid'), null);
    assert.equal(await text(page, '#e-non_cutting-tool_change'), '');
    assert.equal(await disabled(page), false);
    await page.close();
  }
});

test('a parameter print after the timing probes keeps the measured level', { skip }, async () => {
  const page = await open();
  await page.locator('#sec-cal summary').click();
  for (const [k, v] of Object.entries({ p2a: '5', p2b: '125', p3a: '10', p3b: '70', p9a: '40', p9b: '46' })) {
    await type(page, `cal-${k}`, v);
  }
  await page.locator('#cal-apply').click();
  assert.match(await text(page, '#preview'), /^calibration = "T2"$/m);
  await page.locator('#probe-box summary').click();
  await type(page, 'probe-input', P1_OUTPUT);
  await page.locator('#probe-apply').click();
  assert.equal(await page.locator('#probe-status').getAttribute('class'), 'ok');
  const preview = await text(page, '#preview');
  assert.match(preview, /^#   axes\.0\.jerk {2}← 參數 1772$/m);
  assert.match(preview, /^calibration = "T2"$/m);
  await page.close();
});
