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
import { listenerLedger } from './lib/listeners.mjs';
import { eventually } from './lib/eventually.mjs';
import { keptTabs } from './lib/kept-tabs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const skip = !existsSync(join(site, 'tarn_wasm.wasm')) && 'the staged site has no engine';

const env = siteAndBrowser(site, skip);
const tabs = keptTabs(() => env.browser);

async function open(dir = '') {
  const page = await tabs.open('', () => env.browser.newPage());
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
// Chooses a template; with entered work the page asks first, and `accept`
// answers 換範本.
async function choose(page, id, { accept = false } = {}) {
  await page.locator('#template').selectOption(id);
  if (accept) await page.locator('#templateask-yes').click();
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
  await eventually(() => text(page, '#e-non_cutting-tool_change'), '要填數字，不能有逗號或單位');
  await eventually(() => text(page, '#status'), '有 1 格還沒填好，下面的內容不含那幾格的新值。');
  await eventually(() => disabled(page), true);
  await eventually(() => text(page, '#preview'), before);
  await type(page, 'f-non_cutting-tool_change', '');
  await eventually(() => text(page, '#e-non_cutting-tool_change'), '這一格不能留空');

  // The template's own value back: not hand-entered.
  const own = before.match(/^tool_change = (\S+)$/m)[1];
  await type(page, 'f-non_cutting-tool_change', '9.5');
  await eventually(() => text(page, '#preview'), /^#   non_cutting\.tool_change$/m);
  await eventually(() => text(page, '#status'), /^合法。手動修改 1 個欄位。$/);
  await type(page, 'f-non_cutting-tool_change', own);
  await eventually(() => text(page, '#preview'), (v) => !/^#   non_cutting\.tool_change$/m.test(v));
  await eventually(() => text(page, '#status'), '合法。目前與所選範本相同。');

  await type(page, 'f-non_cutting-tool_change', '-3');
  await eventually(() => text(page, '#status'), /^設定不合法：.+/);
  await eventually(() => page.locator('#status').getAttribute('class'), 'err');
  await eventually(() => disabled(page), true);

  // Five axes: a blank pivot keeps its value, an invalid one blocks; three
  // axes clear the mark.
  const { five, three } = await pickTemplates(page);
  await choose(page, five, { accept: true });
  await eventually(() => text(page, '#status'), '合法。目前與所選範本相同。');
  await page.locator('#sec-pivot summary').click();
  const pivot = page.locator('[id^="f-joint-"][id$="-pivot_x"]').first();
  const kept = await eventually(() => pivot.inputValue(), (v) => v !== '');
  // A blank pivot keeps the value in force: nothing on the page changes.
  // What stays is read once the document has heard the field's input event,
  // which the page's own handlers take first.
  await page.evaluate(() => {
    globalThis.__inputs = 0;
    document.addEventListener('input', () => { globalThis.__inputs += 1; });
  });
  await pivot.fill('');
  await eventually(() => page.evaluate(() => globalThis.__inputs), 1);
  await eventually(() => disabled(page), false);
  await eventually(() => text(page, '#status'), '合法。目前與所選範本相同。');
  await pivot.fill('abc');
  await eventually(() => disabled(page), true);
  await eventually(() => pivot.getAttribute('aria-invalid'), 'true');
  await pivot.fill(kept === '' ? '0' : kept);
  await eventually(() => disabled(page), false);
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#download').click()]);
  const file = readFileSync(await download.path(), 'utf8');
  assert.equal(download.suggestedFilename(), `${file.match(/^id = "([^"]+)"$/m)[1]}.toml`);
  assert.ok(download.suggestedFilename().startsWith(five));
  assert.match(file, /^\[kinematics\]$/m);
  assert.match(file, /^\[\[joint\]\]$/m);
  assert.equal(file, await text(page, '#preview'));

  await pivot.fill('x1');
  await eventually(() => disabled(page), true);
  await choose(page, three, { accept: true });
  await eventually(() => page.locator('#sec-pivot').count(), 0);
  await eventually(() => disabled(page), false);
  await eventually(() => text(page, '#status'), '合法。目前與所選範本相同。');
  await tabs.done(page);
});

// A P1 print of a control that reads parameters.
const P1_OUTPUT = 'TARN_P1_V1\nAXES  3\nMODAL   0  17  90  21  54\nSETTING      1      0\nPRM_YES\n' +
  'P_1772     32.000\nP_5114      1.500\nP_5115      0.800\nA_1660  1  1    1500.000\n';

// The question of a template change, in each language: [dir, question of
// the next template with m, p, c filled, 換範本, 保留, valid status with
// nothing entered].
const ASK = [
  ['', (name) => `換成「${name}」會丟掉量到的 2 個、探測讀入的 0 個、手動修改的 1 個欄位。`, '換範本', '保留', '合法。目前與所選範本相同。'],
  ['/en', (name) => `Switching to “${name}” drops these fields: 2 measured, 0 read by the probe, 1 changed by hand.`, 'Switch template', 'Keep',
    'Valid. Same as the selected template.'],
  ['/ja', (name) => `「${name}」に切り替えると、実測した 2 個、プローブで読み込んだ 0 個、手動で変更した 1 個の項目が失われます。`,
    'テンプレートを切り替える', 'そのまま', '有効です。現在は選択したテンプレートと同じです。'],
];

test('a template change keeps entered work: the question under the list, kept twice, then switched; nothing entered switches at once', { skip }, async () => {
  for (const [dir, question, yes, no, same] of ASK) {
    const page = await open(dir);
    const at = dir || '/';
    const select = page.locator('#template');
    const first = await select.inputValue();
    const ids = await templateIds(page);
    const next = ids[ids.indexOf(first) + 1];
    const nextName = await page.locator(`#template option[value="${next}"]`).textContent();
    // Nothing entered: the arrow key changes the template at once, no question.
    await select.focus();
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction((id) => document.getElementById('template').value === id, next);
    assert.equal(await text(page, '#templateask-text'), '', at);
    assert.equal(await page.locator('#templateask-yes').isVisible(), false, at);
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction((id) => document.getElementById('template').value === id, first);
    assert.equal(await text(page, '#status'), same, at);

    // Calibrated and named.
    await page.locator('#sec-cal summary').click();
    await type(page, 'cal-p2a', '2.6');
    await type(page, 'cal-p2b', '108.6');
    await page.locator('#cal-apply').click();
    await type(page, 'f-name', 'VMC-7');
    const status = await eventually(() => text(page, '#status'), /手動修改 1 個欄位|1 field changed by hand|手動で 1 項目を変更/, { message: at });
    // at once: the preview is written in the refresh that wrote the status.
    const preview = await text(page, '#preview');
    assert.match(preview, /^\[\[measured\]\]$/m, at);
    const kept = async (what) => {
      assert.equal(await select.inputValue(), first, `${at} ${what}: the list shows the template in force`);
      assert.equal(await text(page, '#status'), status, `${at} ${what}`);
      assert.equal(await page.locator('#f-name').inputValue(), 'VMC-7', `${at} ${what}`);
      assert.equal(await text(page, '#preview'), preview, `${at} ${what}`);
    };
    // Declined twice: nothing changes.
    for (let round = 0; round < 2; round++) {
      await select.focus();
      await page.keyboard.press('ArrowDown');
      await page.locator('#templateask-yes').waitFor();
      assert.equal(await text(page, '#templateask-text'), question(nextName), at);
      assert.equal(await page.locator('#templateask-text').getAttribute('role'), 'status');
      assert.equal(await text(page, '#templateask-yes'), yes, at);
      assert.equal(await text(page, '#templateask-no'), no, at);
      await kept('asked');
      await page.locator('#templateask-no').click();
      await eventually(() => page.locator('#templateask-yes').isVisible(), false, { message: at });
      await eventually(() => text(page, '#templateask-text'), '', { message: at });
      await eventually(() => page.evaluate(() => document.activeElement?.id), 'template', { message: at });
      // at once: nothing is to change; the answer above has settled.
      await kept('kept');
    }
    // Accepted: the template, nothing of the entered work. Work entered
    // while the question stands counts in it.
    await select.focus();
    await page.keyboard.press('ArrowDown');
    await page.locator('#templateask-yes').waitFor();
    await type(page, 'f-non_cutting-tool_change', '9.5');
    await eventually(() => text(page, '#templateask-text'), question(nextName).replace(/1(?=\D*$)/, '2'), { message: at });
    await page.locator('#templateask-yes').click();
    await eventually(() => select.inputValue(), next, { message: at });
    await eventually(() => text(page, '#status'), same, { message: at });
    await eventually(() => page.locator('#f-name').inputValue(), (v) => v !== 'VMC-7', { message: at });
    await eventually(() => text(page, '#preview'), (v) => !/^\[\[measured\]\]$/m.test(v), { message: at });
    await eventually(() => text(page, '#templateask-text'), '', { message: at });
    // Readings typed but not applied are no entered work: no question, and
    // they stay in their fields.
    await type(page, 'cal-p2a', '3');
    await select.selectOption(first);
    await eventually(() => select.inputValue(), first, { message: at });
    await eventually(() => text(page, '#templateask-text'), '', { message: at });
    await eventually(() => page.locator('#cal-p2a').inputValue(), '3', { message: at });
    assert.deepEqual(await accessibilityProblems(page), [], at);
    await tabs.done(page);
  }
});

test('after 套用讀數 the focus stays on the button, accepted or refused, and Tab goes on from there', { skip }, async () => {
  const page = await open();
  await page.locator('#sec-cal summary').click();
  await page.locator('#probe-box summary').click();
  const focused = () => page.evaluate(() => document.activeElement?.id ?? '');
  const press = async (id) => {
    await page.locator(`#${id}`).focus();
    await page.keyboard.press('Enter');
  };
  // Refused: no rebuild, the focus stays, the message in the status line.
  await type(page, 'cal-p2a', '2.6');
  await press('cal-apply');
  await eventually(() => text(page, '#cal-status'), /^每一組都要兩趟/);
  await eventually(() => focused(), 'cal-apply');
  // Accepted: the form is rebuilt; its new button has the focus.
  await type(page, 'cal-p2b', '108.6');
  const old = await page.locator('#cal-apply').elementHandle();
  await press('cal-apply');
  await eventually(() => old.evaluate((b) => b.isConnected), false, { message: 'the form was rebuilt' });
  await eventually(() => focused(), 'cal-apply');
  await eventually(() => text(page, '#cal-status'), /^程式起訖 .*換刀 /);
  await eventually(() => page.locator('#cal-status').getAttribute('role'), 'status');
  await page.keyboard.press('Tab');
  await eventually(() => page.evaluate(() => document.activeElement?.closest('details')?.id), 'probe-box');

  await type(page, 'probe-input', 'hello');
  await press('probe-apply');
  await eventually(() => page.locator('#probe-status').getAttribute('class'), 'err');
  await eventually(() => focused(), 'probe-apply');
  await type(page, 'probe-input', P1_OUTPUT);
  await press('probe-apply');
  await eventually(() => text(page, '#probe-status'), /^讀入 \d+ 個欄位（受控軸 3 軸）/);
  await eventually(() => focused(), 'probe-apply');
  await page.keyboard.press('Tab');
  await eventually(() => focused(), 'probe-clear');
  await tabs.done(page);
});

// The editor's status lines and a field hint after calibrating (P2 and a P3
// that asks for more repeats), reading a P1 print and naming the machine.
const LINES = [
  ['', {
    status: '合法。校正量到 3 個欄位，探測讀入 6 個欄位，手動修改 1 個欄位。',
    cal: /^程式起訖 2\.60 秒 ±\d+\.\d%　換刀 5\.30 秒 ±\d+\.\d%　段處理 1\.500 ms ±\d+\.\d%　兩趟的差值太小。把 O3010／O3011 的 M98 那一行改成 L5，兩支都跑一次再填。$/,
    probe: '讀入 6 個欄位（受控軸 3 軸）。',
    hint: '換刀（切屑到切屑） （秒 · 參數 碼錶量一次）',
  }],
  ['/en', {
    status: 'Valid. Calibration measured 3 fields, probe read 6 fields, 1 field changed by hand.',
    cal: /^Program start and end 2\.60 s ±\d+\.\d%; tool change 5\.30 s ±\d+\.\d%; block processing 1\.500 ms ±\d+\.\d%; the two runs differ too little\. Change the M98 line of O3010 \/ O3011 to L5, run both once more and enter them again\.$/,
    probe: 'Read 6 fields (3 controlled axes).',
    hint: 'Tool change (chip to chip) (s · parameter time it once with a stopwatch)',
  }],
  ['/ja', {
    status: '有効です。校正で 3 項目を計測、プローブで 6 項目を読み込み、手動で 1 項目を変更。',
    cal: /^プログラム開始・終了 2\.60 秒 ±\d+\.\d%　工具交換 5\.30 秒 ±\d+\.\d%　ブロック処理 1\.500 ms ±\d+\.\d%　2 回の差が小さすぎます。O3010／O3011 の M98 の行を L5 に変え、両方をもう一度実行して入力してください。$/,
    probe: '6 項目を読み込み（制御軸 3 軸）。',
    hint: '工具交換（切粉から切粉まで） （秒 · パラメータ ストップウォッチで 1 回計測）',
  }],
];

test('status lines and field hints in the page language: no Chinese punctuation on /en/', { skip }, async () => {
  for (const [dir, want] of LINES) {
    const page = await open(dir);
    await page.locator('#sec-cal summary').click();
    await page.locator('#probe-box summary').click();
    for (const [k, v] of [['p2a', '2.6'], ['p2b', '108.6'], ['p3a', '10'], ['p3b', '22']]) await type(page, `cal-${k}`, v);
    await page.locator('#cal-apply').click();
    await type(page, 'probe-input', P1_OUTPUT);
    await page.locator('#probe-apply').click();
    await type(page, 'f-name', 'VMC-7');
    const got = {
      status: await eventually(() => text(page, '#status'), want.status, { message: dir }),
      cal: await eventually(() => text(page, '#cal-status'), want.cal, { message: dir }),
      probe: await eventually(() => text(page, '#probe-status'), want.probe, { message: dir }),
      hint: await eventually(() => text(page, 'label[for="f-non_cutting-tool_change"]'), want.hint, { message: dir }),
    };
    const at = dir || '/';
    assert.equal(got.status, want.status, at);
    assert.match(got.cal, want.cal, at);
    assert.equal(got.probe, want.probe, at);
    assert.equal(got.hint, want.hint, at);
    if (dir === '/en') {
      const pivotHints = [];
      await choose(page, (await pickTemplates(page)).five, { accept: true });
      await page.locator('.pivot-row p').first().waitFor({ state: 'attached' });
      pivotHints.push(...await page.locator('.pivot-row p').allTextContents());
      assert.ok(pivotHints.length > 0);
      for (const line of [...Object.values(got), ...pivotHints]) {
        assert.doesNotMatch(line, /[，；。　（）]/, line);
        // No capitalised word after a comma or semicolon.
        assert.doesNotMatch(line, /[,;] [A-Z][a-z]/, line);
      }
    }
    await tabs.done(page);
  }
});

test('timing calibration and the P1 section', { skip }, async () => {
  const page = await open();
  await page.locator('#sec-cal summary').click();
  await type(page, 'cal-p2a', '5');
  await page.locator('#cal-apply').click();
  await eventually(() => text(page, '#cal-status'), '每一組都要兩趟：P2 要 O2001 與 O2002，P3 要 O3010 與 O3011，P9 要 O9001 與 O9002。');
  await type(page, 'cal-p2b', '1,5');
  await page.locator('#cal-apply').click();
  await eventually(() => text(page, '#cal-status'), 'O2002 的秒數 不是一個數字。');

  // A typed tool change, then P2: the calibrated key leaves the typed list.
  await type(page, 'f-non_cutting-tool_change', '7');
  await eventually(() => text(page, '#preview'), /^#   non_cutting\.tool_change$/m);
  await type(page, 'cal-p2b', '125');
  for (let round = 0; round < 2; round++) {
    await page.locator('#cal-apply').click();
    const line = await eventually(() => text(page, '#cal-status'), /程式起訖 \d+\.\d\d 秒/);
    assert.match(line, /程式起訖 \d+\.\d\d 秒 ±\d+\.\d%/);
    assert.match(line, /換刀 \d+\.\d\d 秒 ±\d+\.\d%/);
    // Readings and the open section survive the rebuild.
    await eventually(() => page.locator('#cal-p2a').inputValue(), '5');
    await eventually(() => page.locator('#sec-cal').evaluate((d) => d.open), true);
  }
  const preview = await eventually(() => text(page, '#preview'), (v) => !/^#   non_cutting\.tool_change$/m.test(v));
  assert.match(preview, /^\[\[measured\]\]$/m);
  // Measured on the machine: probed (T2), and the header names what was measured.
  assert.match(preview, /^calibration = "T2"$/m);
  assert.match(preview, /^# 在機台上量到的欄位（來源等級 T2 實測校正）：\n#   program_overhead\n#   tool_change\n#$/m);
  assert.doesNotMatch(preview, /尚未修改任何欄位/);
  await eventually(() => text(page, '#status'), /^合法。校正量到 \d+ 個欄位/);

  // Readings too close together: the engine's refusal, the model kept.
  await type(page, 'cal-p3a', '1.60');
  await type(page, 'cal-p3b', '1.62');
  await page.locator('#cal-apply').click();
  // The refusal names the page's field for the repeat count.
  await eventually(() => text(page, '#cal-status'), '段處理時間 ±2041.2%，超過 20% —— 兩趟的差值太小，沒有寫入。' +
    '把 O3010 與 O3011 的 M98 那一行改成 L999，兩支都跑一次，把「O3010／O3011 的 L 值」改成 999 再算。');
  await eventually(() => page.locator('#cal-status').getAttribute('class'), 'err');
  await eventually(() => text(page, '#preview'), preview);
  await type(page, 'cal-p3a', '');
  await type(page, 'cal-p3b', '');

  // P1: the axis count hint, a text without the header, missed paths.
  await page.locator('#probe-box summary').click();
  await eventually(() => text(page, '#probe-box'), /#500 = 3\./);
  // All three switches at the top of P1, as probes/README.md names them.
  await eventually(() => text(page, '#probe-box'), /#500 是軸數.*#501 是單位.*#502 是控制器能不能用 PRM\[\] 讀參數（能填 1，不能填 0；不確定就填 0）/);
  await type(page, 'probe-input', 'hello');
  await page.locator('#probe-apply').click();
  await eventually(() => page.locator('#probe-status').getAttribute('class'), 'err');
  await eventually(() => text(page, '#probe-status'), (v) => v !== '');
  await page.locator('#probe-clear').click();
  await eventually(() => page.locator('#probe-input').inputValue(), '');
  await page.locator('#probe-apply').click();
  await eventually(() => text(page, '#probe-status'), '請先貼上探測程式的輸出。');
  await tabs.done(page);
});

// The editor restarted on the real engine whose templates lack [canned], so
// that the probe's cycle rows have no place to go.
async function withoutCanned(page) {
  await page.evaluate(async () => {
    const { MachineEditor } = await import('/machine.js');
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
    new MachineEditor(document, engine).start();
  });
}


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

  // Five axes (the probed fields given up): the hint names 5.
  const { five } = await pickTemplates(page);
  await choose(page, five, { accept: true });
  assert.match(await text(page, '#probe-box'), /#500 = 5\./);
  await tabs.done(page);
});

// The language switch of the page keeps the work: values typed (one of them
// no number), the name, readings applied and not, the pasted print and the
// open sections come back on the other copy, which words them in its own
// language; back on the first copy the file and the status are the same as
// when it was left. A name never typed follows the page's language.
test('the language switch keeps the editor\'s work and words it in the other language', { skip }, async () => {
  const page = await open();
  await page.locator('#sec-cal summary').click();
  await page.locator('#probe-box summary').click();
  for (const [k, v] of [['p2a', '2.6'], ['p2b', '108.6']]) await type(page, `cal-${k}`, v);
  await page.locator('#cal-apply').click();
  await page.locator('#cal-status.ok').waitFor();
  await type(page, 'probe-input', P1_OUTPUT);
  await page.locator('#probe-apply').click();
  await page.locator('#probe-status.ok').waitFor();
  await type(page, 'cal-p9a', '3');
  await type(page, 'f-name', 'VMC-7');
  await type(page, 'f-non_cutting-spindle_orient', '1.25');
  await type(page, 'f-canned-peck_clearance', '1,5');
  await page.locator('#status.err').waitFor();
  const left = {
    status: await text(page, '#status'),
    preview: await text(page, '#preview'),
    template: await page.locator('#template').inputValue(),
  };
  assert.match(left.status, /^有 1 格還沒填好/);
  const values = (p) => p.split('\n').filter((l) => !l.startsWith('#'));
  const fields = async (p) => ({
    name: await p.locator('#f-name').inputValue(),
    orient: await p.locator('#f-non_cutting-spindle_orient').inputValue(),
    peck: await p.locator('#f-canned-peck_clearance').inputValue(),
    readings: await p.locator('#sec-cal input').evaluateAll((all) => all.map((e) => e.value)),
    pasted: await p.locator('#probe-input').inputValue(),
    open: await p.locator('details').evaluateAll((all) => all.filter((d) => d.open).map((d) => d.id)),
  });
  const typed = await fields(page);
  assert.deepEqual(typed.readings, ['2.6', '108.6', '', '', '', '3', '', '']);
  const copies = [
    ['EN', /\/en\/machine\.html$/, '1 field is not valid yet; the content below leaves out its new value.', 'Enter a number, without commas or units'],
    ['日本語', /\/ja\/machine\.html$/, null, null],
    ['中文', /\/machine\.html$/, left.status, '要填數字，不能有逗號或單位'],
  ];
  for (const [link, url, status, fieldError] of copies) {
    await page.locator('nav.langswitch a', { hasText: link }).click();
    await page.waitForURL(url);
    await page.locator('#status:not(:empty)').waitFor();
    assert.deepEqual(await fields(page), typed, link);
    assert.equal(await page.locator('#template').inputValue(), left.template, link);
    assert.deepEqual(values(await text(page, '#preview')), values(left.preview), link);
    assert.equal(await page.locator('#f-canned-peck_clearance').getAttribute('aria-invalid'), 'true', link);
    if (status !== null) assert.equal(await text(page, '#status'), status, link);
    if (fieldError !== null) assert.equal(await text(page, '#e-canned-peck_clearance'), fieldError, link);
  }
  assert.equal(await text(page, '#preview'), left.preview);
  // Mended here, the next copy has nothing to mend.
  await type(page, 'f-canned-peck_clearance', '1.5');
  await page.locator('#status.ok').waitFor();
  await page.locator('nav.langswitch a', { hasText: 'EN' }).click();
  await page.waitForURL(/\/en\/machine\.html$/);
  await page.locator('#status.ok').waitFor();
  assert.equal(await text(page, '#status'), 'Valid. Calibration measured 2 fields, probe read 5 fields, 3 fields changed by hand.');
  assert.equal(await page.locator('#download').isEnabled(), true);
  await tabs.done(page);

  // Only a reading typed: the name is the template's own in each language.
  const zh = await open();
  await zh.locator('#sec-cal summary').click();
  await type(zh, 'cal-p2a', '2.6');
  const zhName = await zh.locator('#f-name').inputValue();
  await zh.locator('nav.langswitch a', { hasText: 'EN' }).click();
  await zh.waitForURL(/\/en\/machine\.html$/);
  await zh.locator('#status:not(:empty)').waitFor();
  const fresh = await open('/en');
  assert.equal(await zh.locator('#f-name').inputValue(), await fresh.locator('#f-name').inputValue());
  assert.notEqual(await zh.locator('#f-name').inputValue(), zhName);
  assert.equal(await zh.locator('#cal-p2a').inputValue(), '2.6');
  assert.equal(await text(zh, '#preview'), await text(fresh, '#preview'));
  assert.equal(await text(zh, '#status'), 'Valid. Same as the selected template.');
  await tabs.done(zh);
  await tabs.done(fresh);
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
    await tabs.done(page);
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
    await tabs.done(page);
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
  await tabs.done(page);
});

test('an editor let go hears no field and leaves no listener', { skip }, async () => {
  const page = await open();
  await page.evaluate(listenerLedger);
  const booked = await page.evaluate(async () => {
    const { MachineEditor } = await import('/machine.js');
    const { loadEngine } = await import('/tarn.js');
    const engine = await loadEngine('');
    const typeInto = (id, value) => {
      const input = document.getElementById(id);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    let editor;
    const ledger = await globalThis.__listeners(() => {
      editor = new MachineEditor(document, engine);
      editor.start();
      typeInto('f-non_cutting-tool_change', '7.5');
      editor.dispose();
    });
    const preview = document.getElementById('preview').textContent;
    typeInto('f-non_cutting-tool_change', '8.5');
    return {
      ...ledger,
      value: editor.model.get('non_cutting').get('tool_change'),
      changed: [...editor.changed],
      previewKept: document.getElementById('preview').textContent === preview,
      question: document.getElementById('templateask') !== null,
    };
  });
  // The template list, the download, the form (input, click, toggle) and the
  // question's two buttons.
  assert.equal(booked.added, 7, JSON.stringify(booked));
  assert.deepEqual(booked.left, []);
  assert.equal(booked.value, 7.5);
  assert.deepEqual(booked.changed, ['non_cutting.tool_change']);
  assert.equal(booked.previewKept, true);
  assert.equal(booked.question, false);
  await tabs.done(page);
});
