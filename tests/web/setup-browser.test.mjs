// The pre-setup panel on the estimate page, in chromium under the site's
// policy, on the real client and WebAssembly engine (skipped when the staged
// site has none). One browser for all checks.
//
// usage: node --test tests/web/setup-env.browser.test.mjs   (TARN_SITE_DIR=<staged site>)

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accessibilityProblems, siteAndBrowser, withoutWebGL } from './lib/browser.mjs';
import { eventually } from './lib/eventually.mjs';
import { keptTabs } from './lib/kept-tabs.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const skip = existsSync(join(site, 'tarn_wasm.wasm')) ? false : 'the staged site has no engine module';

const env = siteAndBrowser(site, skip);
const tabs = keptTabs(() => env.browser);

const program = (name, body) => ({ name, mimeType: 'text/plain', buffer: Buffer.from(body) });
const TOOL_CHANGES = 'G90 G21 G17 G54\nT1 M06\nS3000 M03\nG0 X10. Y10. Z5.\nG1 Z-1. F300\nG1 X60. Y20. F800\n'
  + 'T2 M06\nG0 X0. Y0.\nG1 X40. F800\nT3 M06\nG1 Y40. F800\nG0 Z50.\nM30\n';
// The operations of a job: b.nc and a.nc each select their own work offset
// and tool; c.nc alone turns an A axis.
const OP_A = 'G90 G21 G17 G54\nT1 M06\nS2000 M03\nG0 X0. Y0. Z10.\nG81 X10. Y10. Z-5. R2. F200\nG80\nG0 Z50.\nM30\n';
const OP_B = 'G90 G21 G17 G55\nT2 M06\nS3000 M03\nG0 X0. Y0. Z5.\nG1 Z-1. F300\nG1 X40. F800\nG0 Z50.\nM30\n';
const OP_C = 'G90 G21 G17 G54\nT1 M06\nS2000 M03\nG0 X0. Y0. Z5.\nG1 X20. A90. F600\nG0 Z50.\nM30\n';
const G54_ONLY = 'G90 G21 G17 G94 G40 G49 G80 G54\nT1 M06\nS3000 M03\nG0 X10. Y10. Z5.\nG1 Z-1. F300\nG1 X60. Y20. F800\nG0 Z5.\nM30\n';
const CYCLES = 'G90 G21 G17 G54\nT1 M06\nS2000 M03\nG0 X0. Y0. Z10.\nG73 X10. Y10. Z-10. R2. Q2. F200\nG80\n'
  + 'G84 X20. Y10. Z-8. R2. F500\nG80\nG0 Z50.\nM30\n';

// With `heldAnswers` the engine worker's answers wait while the page sets
// `__engineAnswers.hold` (only the answers of runs while `runsOnly` is set
// too), and `__engineAnswers.release()` hands them over in order: a slow
// engine, at the moment the check chooses. Without `view` the page has no
// WebGL, so it draws no 3-D view after a run.
async function openPage({ noWorker = false, heldAnswers = false, view = false } = {}) {
  const page = await tabs.open(JSON.stringify([noWorker, heldAnswers, view]), () => newTab({ noWorker, heldAnswers, view }));
  assert.equal((await page.goto(`${env.server.origin}/`)).status(), 200);
  if (await page.locator('#qs-enter-btn').isVisible()) {
    await page.locator('#qs-enter-btn').click();
    await page.locator('#quickstart-backdrop').waitFor({ state: 'hidden' });
  }
  await page.locator('#loadmachine:not([disabled])').waitFor({ timeout: 60000 });
  return page;
}

// A tab with the init scripts of openPage's options, on no page yet.
async function newTab({ noWorker, heldAnswers, view }) {
  const page = await env.browser.newPage();
  if (!view) await withoutWebGL(page);
  if (noWorker) await page.addInitScript(() => { delete globalThis.Worker; });
  if (heldAnswers) {
    await page.addInitScript(() => {
      const Real = globalThis.Worker;
      const held = [];
      globalThis.__engineAnswers = {
        hold: false,
        release() {
          this.hold = false;
          for (const deliver of held.splice(0)) deliver();
        },
      };
      globalThis.Worker = class extends Real {
        addEventListener(type, listener, options) {
          if (type !== 'message') return super.addEventListener(type, listener, options);
          return super.addEventListener(type, (e) => {
            const a = globalThis.__engineAnswers;
            if (a.hold && (!a.runsOnly || e.data?.ok?.traj !== undefined)) held.push(() => listener.call(this, e));
            else listener.call(this, e);
          }, options);
        }
      };
    });
  }
  return page;
}

// Marks what step 3 shows now, so that a wait for what an action draws there
// is met only by the blocks drawn after it (`#setup .setup-uses:not([data-before])`).
const markSetup = (page) => page.evaluate(() => { for (const e of document.querySelectorAll('#setup > *')) e.dataset.before = ''; });

// Loads one program and waits for step 3 to show what the page read of it,
// not what it showed of the program before.
const load = async (page, name, body) => {
  await markSetup(page);
  await page.locator('#file').setInputFiles([program(name, body)]);
  await page.locator('#setup .setup-uses:not([data-before])').waitFor({ timeout: 60000 });
};

// Presses "計算工時" and waits for the run's status line. When none comes,
// the failure says what the page showed instead.
async function estimate(page) {
  await page.evaluate(() => { document.getElementById('runstatus').textContent = ''; });
  await page.locator('#run').click();
  try {
    await page.locator('#runstatus:not(:empty)').waitFor({ timeout: 60000 });
  } catch (e) {
    const shown = await page.evaluate(() => ({
      run: document.getElementById('run')?.disabled ? 'disabled' : 'enabled',
      status: document.getElementById('sb-status')?.textContent,
      setupstatus: document.getElementById('setupstatus')?.textContent,
      step3: document.getElementById('step3state')?.textContent,
      hint: document.getElementById('hint')?.textContent,
      fields: Object.fromEntries([...document.querySelectorAll('#setup input[data-path], #params input[data-path]')]
        .filter((i) => i.value !== '').map((i) => [i.id, i.value])),
      focus: document.activeElement?.id || document.activeElement?.tagName,
    })).catch((why) => `unreadable: ${why}`);
    throw new Error(`${e.message.split('\n')[0]}; the page: ${JSON.stringify(shown)}`);
  }
}

// A machine file with the named axes only (enough for the fit test).
const MACHINE = (names) => names.split(' ').map((n) => `[[axes]]\nname = "${n}"\nkind = "${'XYZ'.includes(n) ? 'linear' : 'rotary'}"\n`
  + 'travel_min = -500\ntravel_max = 500\n').join('\n');

const text = (page, sel) => page.locator(sel).first().textContent();

test('a G54-only program: the closed work-offset group, the entries across a machine change, the change line once',
  { skip }, async () => {
    const page = await openPage();
    await load(page, 'g54.nc', G54_ONLY);
    const group = page.locator('details.setup-group[data-group="work-offset"]');
    assert.equal(await group.evaluate((d) => d.open), false);
    assert.match(await text(page, 'details.setup-group[data-group="work-offset"] > summary'), /不影響這支程式的工時/);
    assert.equal(await text(page, '#step3state'), '要填的都填了');
    // Every field has a visible label tied to it.
    const unlabelled = await page.evaluate(() => [...document.querySelectorAll('#setup input, #params input')]
      .filter((el) => !(el.labels?.length && el.labels[0].textContent.trim() !== '')).map((el) => el.id));
    assert.deepEqual(unlabelled, []);

    // Keyboard only: open the group from its summary, then fill X, Y and Z.
    await group.locator('summary').focus();
    await page.keyboard.press('Enter');
    await eventually(() => group.evaluate((d) => d.open), true);
    await eventually(() => text(page, '#step3state'), '3 格要填');
    for (const v of ['10', '20', '-30']) {
      await page.keyboard.press('Tab');
      await page.keyboard.type(v);
    }
    await eventually(() => page.evaluate(() => ['x', 'y', 'z'].map((a) => document.getElementById(`setup-work_offset-0-${a}`).value)), ['10', '20', '-30']);
    await eventually(() => text(page, '#step3state'), '要填的都填了');

    // A machine change redraws the panel with the entries in place.
    // The field before the change is still on the page until the panel is redrawn.
    // at once: the class list does not change with the entries.
    const classes = await page.locator('#machineclass option').evaluateAll((o) => o.map((x) => x.value));
    const before = await page.locator('#setup-work_offset-0-x').elementHandle();
    await page.locator('#machineclass').selectOption(classes.find((c) => c !== 'general'));
    await page.waitForFunction((old) => {
      const x = document.getElementById('setup-work_offset-0-x');
      return x?.isConnected && x !== old;
    }, before);
    await before.dispose();
    assert.equal(await page.locator('#setup-work_offset-0-x').inputValue(), '10');

    // An estimate with the fields emptied applies nothing. Then a fresh apply
    // compares the totals; pressing again with the same entries shows no line.
    for (const a of ['x', 'y', 'z']) await page.locator(`#setup-work_offset-0-${a}`).fill('');
    await estimate(page);
    assert.equal(await page.locator('#setup-delta').count(), 0);
    for (const [a, v] of [['x', '11'], ['y', '20'], ['z', '-30']]) await page.locator(`#setup-work_offset-0-${a}`).fill(v);
    await estimate(page);
    await page.locator('#setup-delta').waitFor();
    assert.match(await text(page, '#setup-delta'), /^你剛才填的那幾格/);
    await estimate(page);
    assert.equal(await page.locator('#setup-delta').count(), 0);
    // The entries go onto the template under them each time: the group stays,
    // showing the values in force.
    assert.equal(await page.locator('#setup-work_offset-0-x').inputValue(), '11');
    await tabs.done(page);
  });

test('a run stopped by the entries says why; a machine change the engine answers late: keys typed meanwhile reach the redrawn field, '
  + 'a run pressed meanwhile uses the machine the menus show',
  { skip }, async () => {
    const page = await openPage({ heldAnswers: true });
    await load(page, 'g54.nc', G54_ONLY);
    const group = page.locator('details.setup-group[data-group="work-offset"]');
    if (!(await group.evaluate((d) => d.open))) await group.locator('summary').click();
    const x = page.locator('#setup-work_offset-0-x');
    await x.fill('12');
    // One field of three stops the run: the run's status says why, and the
    // reason below the fields is brought into view.
    await estimate(page);
    const why = await text(page, '#setupstatus');
    assert.match(why, /^工件座標系原點要全部填齊/);
    assert.equal(await text(page, '#runstatus'), why);
    assert.equal(await page.locator('#setupstatus').evaluate((e) => {
      const r = e.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= innerHeight;
    }), true);
    // The engine has not answered the change yet: the user goes on typing
    // between the 1 and the 2 ...
    await page.evaluate(() => { globalThis.__engineAnswers.hold = true; });
    const before = await x.elementHandle();
    const classes = await page.locator('#machineclass option').evaluateAll((o) => o.map((v) => v.value));
    const now = await page.locator('#machineclass').inputValue();
    await page.locator('#machineclass').selectOption(classes.find((c) => c !== now));
    await x.focus();
    await x.evaluate((input) => input.setSelectionRange(1, 1));
    await page.keyboard.type('5');
    await eventually(() => x.inputValue(), '152');
    // ... and the panel is redrawn when it answers; the next keys land in the new field.
    await page.evaluate(() => globalThis.__engineAnswers.release());
    await page.waitForFunction((old) => {
      const field = document.getElementById('setup-work_offset-0-x');
      return field?.isConnected && field !== old;
    }, before);
    await before.dispose();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'setup-work_offset-0-x');
    await page.keyboard.type('7');
    await eventually(() => x.inputValue(), '1572');
    await page.keyboard.press('Tab');
    await page.keyboard.type('20');
    await page.keyboard.press('Tab');
    await page.keyboard.type('-30');
    // Back to the first class, and "計算工時" pressed before the engine has
    // answered the change: the entries go onto the machine the menus show.
    await page.evaluate(() => { globalThis.__engineAnswers.hold = true; });
    await page.locator('#machineclass').selectOption(now);
    await page.evaluate(() => { document.getElementById('runstatus').textContent = ''; });
    await page.locator('#run').click();
    await page.evaluate(() => globalThis.__engineAnswers.release());
    await page.locator('#runstatus:not(:empty)').waitFor();
    assert.match(await text(page, '#runstatus'), /^完成/);
    assert.equal(await text(page, '#machinename'), '已套用你填的設定。');
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#setupdl').click()]);
    const inForce = readFileSync(await download.path(), 'utf8');
    assert.ok(inForce.includes(`\`${await page.locator('#machine').inputValue()}+${now}\``), inForce.slice(0, 300));
    assert.match(inForce, /x = 1572/);
    await tabs.done(page);
  });

test('cycle parameters of G73 and G84, a rejected entry, the download, step 4 and accessibility', { skip }, async () => {
  const page = await openPage();
  await load(page, 'cycles.nc', CYCLES);
  const group = page.locator('details.setup-group[data-group="canned"]');
  assert.equal(await group.evaluate((d) => d.open), true);
  const labels = await group.locator('label').allTextContents();
  assert.deepEqual(labels.map((l) => l.split(' ')[0]), ['G73', '攻牙回程倍率']);
  assert.match(labels[0], /^G73 退刀量 （mm · 參數 5114）$/);

  // Nothing entered: the download is the machine in force.
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#setupdl').click()]);
  const name = download.suggestedFilename();
  assert.match(name, /^[A-Za-z0-9_.-]+\.toml$/);
  assert.equal(await text(page, '#setupstatus'), `已下載 ${name}。這一份就是目前生效的設定。`);
  assert.match(readFileSync(await download.path(), 'utf8'), /\[\[axes\]\]/);

  await page.locator('#setup-canned-high_speed_retract').fill('-1');
  await page.locator('#run').click();
  await page.waitForFunction(() => document.getElementById('setupstatus')?.textContent !== '' && document.getElementById('setupstatus').className === 'err');
  assert.equal(await text(page, '#setupstatus'), 'G73 退刀量 要填一個不小於零的數字。');
  assert.equal(await page.locator('#verdict').isVisible(), false);

  await page.locator('#setup-canned-high_speed_retract').fill('');
  await estimate(page);
  await page.locator('#step-params:not([hidden]) #params .setup-actions').waitFor();
  assert.match(await text(page, '#step4state'), /佔 \d+%$/);
  await page.evaluate(() => { for (const d of document.querySelectorAll('#setup details, #params details')) d.open = true; });
  assert.deepEqual(await accessibilityProblems(page), []);

  // The fit box for a program with an A address on a three-axis machine,
  // drawn by the page's panel of the module the page loaded.
  const fit = await page.evaluate(async (texts) => {
    const m = (await import('/setup-panel.js')).setupPanel();
    globalThis.__picked = [];
    const reqs = { wcs: [], h: [], tools: [], toolNames: [], toolOffsets: [], cycles: [], cutterComp: [], axes: [], absentAxes: ['A'] };
    m.renderSetup({ reqs, baseToml: texts.three, candidates: [{ id: '3axis+large', name: 'three', toml: texts.three },
      { id: 'four+large', name: '<b>four</b>', toml: texts.four }], pick: (id) => globalThis.__picked.push(id) });
    return [...document.querySelectorAll('#setup .setup-fit p')].map((p) => p.textContent);
  }, { three: MACHINE('X Y Z'), four: MACHINE('X Y Z A') });
  // No run yet: the advice speaks of a time to come, not of one below.
  assert.deepEqual(fit, [
    '這支程式用到 A，而目前這台機器沒有那幾軸。那幾個位址會被忽略 —— 在這台機器上算出來的工時不會是這支程式的工時。',
    '裝得下的構型： <b>four</b>',
    '旋轉軸在刀具側還是工件側，程式裡看不出來 —— 對照選單旁的構型圖。',
  ]);
  await page.locator('#fit-pick-four--large').click();
  await eventually(() => page.evaluate(() => globalThis.__picked), ['four+large']);
  // After a run the advice points at its time.
  // at once: the panel is drawn anew and read in the one call into the page.
  const afterRun = await page.evaluate(async (three) => {
    const m = (await import('/setup-panel.js')).setupPanel();
    const reqs = { wcs: [], h: [], tools: [], toolNames: [], toolOffsets: [], cycles: [], cutterComp: [], axes: [], absentAxes: ['A'] };
    m.renderSetup({ reqs, baseToml: three, limits: [], summary: { total: 10 } });
    return document.querySelector('#setup .setup-fit p').textContent;
  }, MACHINE('X Y Z'));
  assert.equal(afterRun, '這支程式用到 A，而目前這台機器沒有那幾軸。那幾個位址被忽略了 —— 下面這個工時不是這支程式的工時。');
  assert.deepEqual(await accessibilityProblems(page), []);
  await tabs.done(page);
});

// --- step 2: the machine and the controller --------------------------------------------

const shown = (page, id) => page.locator(`#${id}`).isVisible();
const value = (page, id) => page.locator(`#${id}`).inputValue();
const fitIds = (page) => page.locator('#setup .setup-fit button').evaluateAll((b) => b.map((x) => x.id));
const estimates = (page) => page.evaluate(() => document.getElementById('runstatus').textContent);

async function loadMachine(page, name, body) {
  await page.locator('#machinefile').setInputFiles([{ name, mimeType: 'application/toml', buffer: Buffer.from(body) }]);
}

test('levels, a machine file naming its controller, refused files and the way back, by keyboard (inline route)',
  { skip }, async () => {
    const page = await openPage({ noWorker: true });
    // The menus come from the engine: three axes alone hide the configuration select.
    await eventually(() => page.locator('#controller option').evaluateAll((o) => o.map((x) => x.value)), ['fanuc', 'siemens', 'heidenhain']);
    await eventually(() => page.locator('#machineaxes option').allTextContents(), ['3 軸', '4 軸', '5 軸']);
    await eventually(() => value(page, 'machineaxes'), '3');
    await eventually(async () => [await shown(page, 'rotaryfield'), await shown(page, 'machinehatch'), await shown(page, 'classfield')], [false, false, true]);
    await page.locator('#machineshape svg').waitFor();
    assert.match(await text(page, '#machineshape .cfg-caption'), /沒有旋轉軸/);
    assert.match(await text(page, '#machinesuits'), /^適用：/);
    assert.deepEqual(await accessibilityProblems(page), [], 'template state');

    // Keyboard alone: the axes, configuration and class selects.
    await page.locator('#machineaxes').focus();
    await page.keyboard.press('ArrowDown');
    await eventually(() => value(page, 'machineaxes'), '4');
    await page.locator('#rotaryfield').waitFor();
    assert.equal(await shown(page, 'machinehatch'), true);
    assert.equal(await page.locator('#machinehatch a').getAttribute('download'), 'machine.toml');
    await page.locator('#machineshape .cfg-caption', { hasText: '側' }).waitFor();
    const firstConf = await value(page, 'machine');
    await page.keyboard.press('Tab');
    await eventually(() => page.evaluate(() => document.activeElement.id), 'machine');
    await page.keyboard.press('ArrowDown');
    await eventually(() => value(page, 'machine'), (v) => v !== firstConf);
    await page.keyboard.press('Tab');
    await eventually(() => page.evaluate(() => document.activeElement.id), 'machineclass');
    // at once: the class has not been touched; it only chooses the next key.
    const cls = await value(page, 'machineclass');
    await page.keyboard.press(cls === 'large' ? 'ArrowUp' : 'ArrowDown');
    await eventually(() => value(page, 'machineclass'), (v) => v !== cls);
    await page.locator('#machineaxes').selectOption('3');
    await eventually(async () => [await shown(page, 'rotaryfield'), await shown(page, 'machinehatch')], [false, false]);
    const template = await eventually(() => text(page, '#step2state'), (v) => v !== '');

    // The load button by keyboard asks the file input for its chooser (held back here).
    await page.evaluate(() => {
      globalThis.__chooser = 0;
      document.getElementById('machinefile').addEventListener('click', (e) => { ++globalThis.__chooser; e.preventDefault(); });
    });
    await page.locator('#loadmachine').focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Space');
    await eventually(() => page.evaluate(() => globalThis.__chooser), 2);
    const siemens = readFileSync(join(site, 'machine-template.toml'), 'utf8').replace(/^controller = ""/m, 'controller = "siemens"');
    await loadMachine(page, 'mill<b>.toml', siemens);
    await page.locator('#machineloaded').waitFor();
    assert.equal(await value(page, 'controller'), 'siemens');
    assert.equal(await text(page, '#machinename'), '已載入設定檔 mill<b>.toml。');
    assert.equal(await page.locator('#machinename b').count(), 0);
    assert.deepEqual(await page.locator('#machineaxes, #machine, #machineclass').evaluateAll((s) => s.map((x) => x.disabled)),
      [true, true, true]);
    assert.equal(await shown(page, 'machinehint'), false);
    assert.equal(await text(page, '#step2state'), 'mill<b>.toml');
    assert.deepEqual(await accessibilityProblems(page), [], 'loaded state');

    // Refused files: the engine's message, the file in force stays.
    const bad = [
      ['empty.toml', ''],
      ['binary.toml', Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 131) % 256))],
      ['huge.toml', `${siemens}\n${'# filler line of a machine file that grew far too large\n'.repeat(70000)}[[nothing]]\n`],
      ['range.toml', siemens.replace(/^tool_change\s*=\s*[\d.]+/m, 'tool_change = 1e308'),
        /non_cutting\.tool_change：第 \d+ 行：必須在 0~3600 秒之間，實際是 1e308/],
    ];
    for (const [name, body, why] of bad) {
      await loadMachine(page, name, body);
      await page.locator('#machineerror').waitFor();
      assert.match(await text(page, '#machineerrmsg'), new RegExp(`^無法載入 ${name.replace('.', '\\.')}：.+`), name);
      if (why) assert.match(await text(page, '#machineerrmsg'), why, name);
      assert.equal(await text(page, '#machinefallback'), '先前載入的設定仍然有效。', name);
      assert.equal(await shown(page, 'machineloaded'), true, name);
      assert.equal(await text(page, '#step2state'), 'mill<b>.toml', name);
      await page.evaluate(() => { document.getElementById('machineerror').hidden = true; });
    }
    await page.evaluate(() => { document.getElementById('machineerror').hidden = false; });
    assert.deepEqual(await accessibilityProblems(page), [], 'error state');

    // Back to the template, by keyboard: the menus' template is in force again.
    // mill.toml is in force first (the row of the file before shows until then).
    await loadMachine(page, 'mill.toml', siemens);
    await page.locator('#machinename', { hasText: '已載入設定檔 mill.toml。' }).waitFor();
    await page.locator('#clearmachine').focus();
    await page.keyboard.press('Enter');
    await page.locator('#machinehint').waitFor();
    assert.deepEqual(await page.locator('#machineaxes, #machine, #machineclass').evaluateAll((s) => s.map((x) => x.disabled)),
      [false, false, false]);
    assert.equal(await text(page, '#step2state'), template);
    assert.equal(await shown(page, 'machineloaded'), false);
    await page.locator('#machineshape .cfg-caption', { hasText: '沒有旋轉軸' }).waitFor();
    await tabs.done(page);
  });

test('rotary axes the machine lacks: advice for several fits, the switch for one, advice after a hand choice; '
  + 'a travel overrun offers classes of the same configuration; a class change dims the result', { skip }, async () => {
  const page = await openPage({ view: true });
  await load(page, 'ac.nc', 'G90 G54\nG0 X0 Y0 Z10.\nG0 A30. C90.\nM30\n');
  await page.locator('#setup .setup-fit').waitFor();
  assert.equal(await value(page, 'machineaxes'), '3');
  const several = await fitIds(page);
  assert.ok(several.length > 1, several.join(' '));
  assert.ok(several.every((id) => id.startsWith('fit-pick-5axis-')), several.join(' '));

  // Exactly one configuration has A and B: the menus switch without a run.
  await load(page, 'ab.nc', 'G90 G54\nG0 X0 Y0 Z10.\nG0 A30. B20.\nM30\n');
  await page.waitForFunction(() => document.getElementById('machine').value === '5axis-head-head-ab');
  await page.locator('#setup p', { hasText: '已依程式用到的軸換成「' }).waitFor();
  assert.equal(await value(page, 'machineaxes'), '5');
  assert.equal(await page.locator('#setup .setup-fit').count(), 0);
  assert.equal(await estimates(page), '');
  assert.equal(await shown(page, 'verdict'), false);

  // After a touch of the axes select only advice shows.
  await page.locator('#machineaxes').selectOption('3');
  await page.locator('#setup .setup-fit').waitFor();
  assert.equal(await value(page, 'machine'), '3axis');
  assert.deepEqual(await fitIds(page), ['fit-pick-5axis-head-head-ab--general']);
  assert.equal(await page.locator('#setup p', { hasText: '已依程式用到的軸換成「' }).count(), 0);
  assert.equal(await estimates(page), '');

  // Too wide for the general class: only classes of the same configuration.
  await load(page, 'wide.nc', 'G90 G54\nG0 X-700. Y0 Z10.\nG1 X700. F5000\nM30\n');
  await estimate(page);
  await page.locator('#setup .setup-fit').waitFor();
  assert.match(await text(page, '#setup .setup-fit'), /X 軸裝不下/);
  assert.deepEqual(await fitIds(page), ['fit-pick-3axis--large']);
  const total = await text(page, '#v-engine');

  // A class change once the view is drawn keeps the result, dimmed, with both
  // machines named (while the view is built it drops the run).
  await page.waitForFunction(() => !document.querySelector('#viewport > .view-loading'));
  const before = await text(page, '#step2state');
  await page.locator('#machineclass').selectOption('large');
  await page.locator('#stalenote').waitFor();
  const after = await text(page, '#step2state');
  assert.notEqual(after, before);
  assert.equal(await text(page, '#stalenote'), `這份報告與這條路徑是用「${before}」算的，現在選的是「${after}」—— 重算才會更新。`);
  assert.equal(await page.locator('#colout').evaluate((c) => c.classList.contains('stale')), true);
  assert.equal(await text(page, '#v-engine'), total);
  await page.locator('#setup .setup-uses').waitFor();
  assert.equal(await page.locator('#setup .setup-fit').count(), 0);
  await tabs.done(page);
});

test('step 4 calls a value typed only when its entry reached the engine for the result on screen', { skip }, async () => {
  const page = await openPage();
  const toolRow = () => page.locator('.setup-tune', { has: page.locator('#setup-tune-tool_change') }).locator('p').first().textContent();
  await load(page, 'one.nc', G54_ONLY);
  await estimate(page);
  await page.locator('#setup-tune-tool_change').waitFor({ timeout: 60000 });
  assert.match(await toolRow(), /目前 [\d.]+ 秒（範本假設）/);
  await page.locator('#setup-tune-tool_change').fill('7');
  await estimate(page);
  await page.locator('.setup-tune p', { hasText: /目前 7 秒（你填的）/ }).first().waitFor();
  // Refused: nothing reaches the engine.
  await page.locator('#setup-tune-tool_change').fill('0');
  await page.locator('#run').click();
  await page.locator('#setupstatus.err, #setupstatus .err').first().waitFor({ timeout: 60000 }).catch(() => {});
  // A program without a tool change runs without the entry; then a machine file sets the value.
  await load(page, 'plain.nc', 'G90 G0 X0. Y0. Z5.\nG1 X40. F600\nM30\n');
  await estimate(page);
  const blank = readFileSync(join(site, 'machine-template.toml'), 'utf8').replace(/^tool_change\s*=\s*[\d.]+/m, 'tool_change = 2.2');
  // The file in force redraws step 3 for the program on screen after its
  // name shows: the next load waits for its own blocks, not for those.
  await markSetup(page);
  await loadMachine(page, 'machine.toml', blank);
  await page.locator('#clearmachine').waitFor();
  await page.locator('#setup .setup-uses:not([data-before])').waitFor({ timeout: 60000 });
  await load(page, 'one.nc', G54_ONLY);
  await estimate(page);
  await page.locator('.setup-tune p', { hasText: /目前 2\.2 秒/ }).first().waitFor({ timeout: 60000 });
  assert.match(await toolRow(), /目前 2\.2 秒（你的設定檔）/);
  await tabs.done(page);
});

// Type, Run, empty, Run: the emptied entry gives the next run the value of
// the machine under it, for the template and for a loaded file, and the row
// names that machine with that value. Then the same after a cancel, and with
// a machine file loaded between typing and emptying.
test('an emptied step-4 entry gives the next run the value of the machine under it', { skip }, async () => {
  const page = await openPage({ heldAnswers: true });
  const tool = page.locator('#setup-tune-tool_change');
  const toolRow = () => page.locator('.setup-tune', { has: tool }).locator('p').first().textContent();
  const total = () => text(page, '#v-engine');
  const rowSays = (what) => page.locator('.setup-tune p', { hasText: what }).first().waitFor({ timeout: 60000 });
  await load(page, 'one.nc', TOOL_CHANGES);
  await estimate(page);
  await tool.waitFor({ timeout: 60000 });
  const templateTotal = await total();
  const [, assumed] = (await toolRow()).match(/目前 ([\d.]+) 秒（範本假設）/);
  const templateLabel = await text(page, '#step2state');

  await tool.fill('7');
  await estimate(page);
  await rowSays('目前 7 秒（你填的）');
  const typedTotal = await total();
  assert.notEqual(typedTotal, templateTotal);
  assert.equal(await text(page, '#machinename'), '已套用你填的設定。');
  await tool.fill('');
  await estimate(page);
  await rowSays(`目前 ${assumed} 秒（範本假設）`);
  assert.equal(await total(), templateTotal);
  assert.equal(await text(page, '#step2state'), templateLabel);
  assert.deepEqual(await page.locator('#machineaxes, #machine, #machineclass').evaluateAll((s) => s.map((x) => x.disabled)),
    [false, false, false]);
  assert.match(await text(page, '#setup-delta'), /^你剛才填的那幾格讓答案從/);

  // Emptied, then a run cancelled: the next run still goes back to the template.
  await tool.fill('7');
  await estimate(page);
  await rowSays('目前 7 秒（你填的）');
  await tool.fill('');
  await page.evaluate(() => Object.assign(globalThis.__engineAnswers, { hold: true, runsOnly: true }));
  await page.locator('#run').click();
  await page.locator('#cancel:not([hidden])').click();
  await page.locator('#run:enabled').waitFor({ timeout: 60000 });
  await page.evaluate(() => { globalThis.__engineAnswers.runsOnly = false; globalThis.__engineAnswers.release(); });
  await estimate(page);
  await rowSays(`目前 ${assumed} 秒（範本假設）`);
  assert.equal(await total(), templateTotal);

  // A file of 2.2 s: typed 5, emptied, the file's 2.2 s again.
  const file = readFileSync(join(site, 'machine-template.toml'), 'utf8').replace(/^tool_change\s*=\s*[\d.]+/m, 'tool_change = 2.2');
  await loadMachine(page, 'my-vmc.toml', file);
  await page.locator('#clearmachine').waitFor();
  await estimate(page);
  await rowSays('目前 2.2 秒（你的設定檔）');
  const fileTotal = await total();
  await tool.fill('5');
  await estimate(page);
  await rowSays('目前 5 秒（你填的）');
  await tool.fill('');
  await estimate(page);
  await rowSays('目前 2.2 秒（你的設定檔）');
  assert.equal(await total(), fileTotal);
  assert.equal(await text(page, '#machinename'), '已載入設定檔 my-vmc.toml。');
  assert.equal(await text(page, '#step2state'), 'my-vmc.toml');

  // Typed 6 and applied, then back to the template and another file loaded
  // before the field is emptied: the run after emptying has that file's value.
  await tool.fill('6');
  await estimate(page);
  await rowSays('目前 6 秒（你填的）');
  await loadMachine(page, 'other.toml', file.replace(/^tool_change = 2\.2/m, 'tool_change = 3.5'));
  await page.locator('#machinename', { hasText: 'other.toml' }).waitFor();
  await estimate(page);
  await rowSays('目前 6 秒（你填的）');
  await tool.fill('');
  await estimate(page);
  await rowSays('目前 3.5 秒（你的設定檔）');
  await tabs.done(page);
});

// A step-4 entry typed (and run or not), then one action: Back to the
// template, another machine file, another class, another language or a
// cancelled run. Afterwards the entry is either in sight with its value, as
// one the next run applies, or gone; the next run's row and total follow what
// was shown: the typed value's row, and a total that emptying the field moves
// to the machine's own value.
test('a typed step-4 entry the next run applies is in sight after each action, and the run follows what was shown', { skip }, async () => {
  const template = readFileSync(join(site, 'machine-template.toml'), 'utf8');
  const vmc = template.replace(/^tool_change\s*=\s*[\d.]+/m, 'tool_change = 2.2');
  const other = template.replace(/^tool_change\s*=\s*[\d.]+/m, 'tool_change = 3.5');
  // A machine change redraws step 3 once the engine has taken the machine,
  // after the menus and the name say so: what the page shows of the entry is
  // read from that panel, not from the one drawn before the change.
  const redrawn = (page) => page.locator('#setup .setup-uses:not([data-before])').waitFor({ timeout: 60000 });
  const backToTemplate = async (page) => {
    await markSetup(page);
    await page.locator('#clearmachine').click();
    await page.locator('#machineloaded').waitFor({ state: 'hidden' });
    await redrawn(page);
  };
  const loadFile = (name, body) => async (page) => {
    await markSetup(page);
    await loadMachine(page, name, body);
    await page.locator('#machinename', { hasText: name }).waitFor();
    await redrawn(page);
  };
  const changeClass = async (page) => {
    const next = await page.locator('#machineclass option:not(:checked)').first().getAttribute('value');
    await markSetup(page);
    await page.locator('#machineclass').selectOption(next);
    await page.locator('#step2state', { hasText: await page.locator(`#machineclass option[value="${next}"]`).textContent() }).waitFor();
    await redrawn(page);
  };
  const cancelRun = async (page) => {
    await page.evaluate(() => Object.assign(globalThis.__engineAnswers, { hold: true, runsOnly: true }));
    await page.locator('#run').click();
    await page.locator('#cancel:not([hidden])').click();
    await page.locator('#run:enabled').waitFor({ timeout: 60000 });
    await page.evaluate(() => { globalThis.__engineAnswers.runsOnly = false; globalThis.__engineAnswers.release(); });
  };
  const switchLanguage = async (page) => {
    await page.locator('.langswitch a[href*="en/"]').click();
    await page.waitForURL(/\/en\//);
    await page.locator('#loadmachine:not([disabled])').waitFor({ timeout: 60000 });
    if (await page.locator('#qs-enter-btn').isVisible()) await page.locator('#qs-enter-btn').click();
    await load(page, 'one.nc', TOOL_CHANGES);
  };
  const TEMPLATE_ROW = /(?:目前|Current) [\d.]+ (?:秒|s)（範本假設）|\(Template assumption\)/;
  // base: the machine before the entry; ran: the entry went into a run before
  // the action; own: the row of the machine in force after the action, the
  // entry emptied; kept: whether the entry stays in force.
  const CASES = [
    { base: null, ran: true, action: 'Back to the template', go: backToTemplate, own: TEMPLATE_ROW, kept: true },
    { base: null, ran: false, action: 'a machine file', go: loadFile('my-vmc.toml', vmc), own: /目前 2\.2 秒（你的設定檔）/, kept: true },
    { base: null, ran: true, action: 'a machine file', go: loadFile('my-vmc.toml', vmc), own: /目前 2\.2 秒（你的設定檔）/, kept: true },
    { base: null, ran: false, action: 'another class', go: changeClass, own: TEMPLATE_ROW, kept: true },
    { base: null, ran: false, action: 'a cancelled run', go: cancelRun, own: TEMPLATE_ROW, kept: true },
    { base: null, ran: false, action: 'English', go: switchLanguage, own: TEMPLATE_ROW, kept: false },
    { base: vmc, ran: true, action: 'Back to the template', go: backToTemplate, own: TEMPLATE_ROW, kept: true },
    { base: vmc, ran: false, action: 'Back to the template', go: backToTemplate, own: TEMPLATE_ROW, kept: true },
    { base: vmc, ran: false, action: 'another machine file', go: loadFile('other.toml', other), own: /目前 3\.5 秒（你的設定檔）/, kept: true },
    { base: vmc, ran: true, action: 'a cancelled run', go: cancelRun, own: /目前 2\.2 秒（你的設定檔）/, kept: true },
    { base: vmc, ran: false, action: 'English', go: switchLanguage, own: TEMPLATE_ROW, kept: false },
  ];
  const wrong = [];
  for (const c of CASES) {
    const where = `${c.base ? 'a machine file' : 'the template'}, typed${c.ran ? ' and run' : ''}, then ${c.action}`;
    const page = await openPage({ heldAnswers: true });
    const tool = page.locator('#setup-tune-tool_change');
    const row = () => page.locator('.setup-tune', { has: tool }).locator('p').first().textContent();
    await load(page, 'one.nc', TOOL_CHANGES);
    if (c.base) {
      await loadFile('my-vmc.toml', c.base)(page);
      // The menus a machine file holds fixed look it.
      const menus = await page.locator('#machineaxes, #machineclass').evaluateAll((s) => s.map((x) => [x.disabled, Number(getComputedStyle(x).opacity)]));
      if (!menus.every(([off, opacity]) => off && opacity < 0.7)) wrong.push(`${where}: the menus do not look disabled: ${JSON.stringify(menus)}`);
    }
    await estimate(page);
    await tool.waitFor({ timeout: 60000 });
    await tool.fill('5');
    if (c.ran) {
      await estimate(page);
      await page.locator('.setup-tune p', { hasText: /5 秒（你填的）/ }).first().waitFor({ timeout: 60000 });
    }
    await c.go(page);
    // What the page shows of the entry: its field and whether it says the next run applies it.
    const seen = await page.evaluate(() => {
      const f = document.getElementById('setup-tune-tool_change');
      const pending = document.getElementById('setup-pending');
      return {
        value: f && f.checkVisibility({ visibilityProperty: true }) ? f.value : null,
        applies: Boolean(pending && pending.checkVisibility() && pending.contains(f) && /會套用|will be applied/.test(pending.textContent)),
        ranked: Boolean(f?.closest('.setup-tune')),
      };
    });
    if (c.kept && (seen.value !== '5' || !(seen.applies || seen.ranked))) wrong.push(`${where}: the entry is not in sight: ${JSON.stringify(seen)}`);
    if (!c.kept && seen.value === '5') wrong.push(`${where}: the entry is shown but was dropped`);
    await estimate(page);
    await tool.waitFor({ timeout: 60000 });
    const typedRow = await row();
    const typedTotal = await text(page, '#v-engine');
    if (c.kept !== /5 (?:秒|s)\s*[（(](?:你填的|Entered by you)/.test(typedRow)) wrong.push(`${where}: the run's row: ${typedRow}`);
    // The run's total is the typed value's: emptying the field gives the machine's own row and another total.
    if (c.kept) {
      await tool.fill('');
      await estimate(page);
      await page.locator('.setup-tune p', { hasText: c.own }).first().waitFor({ timeout: 60000 }).catch(() => {});
      const own = await row();
      if (!c.own.test(own)) wrong.push(`${where}: emptied, the row is ${own}`);
      if (await text(page, '#v-engine') === typedTotal) wrong.push(`${where}: emptying the entry left the total at ${typedTotal}`);
    } else if (!c.own.test(typedRow)) wrong.push(`${where}: the run's row is ${typedRow}`);
    await tabs.done(page);
  }
  assert.deepEqual(wrong, []);
});

// Before any run the operations of a job are read whole: step 3 shows what
// every operation refers to, in either order; an A axis in any of them asks
// for a machine that has it, as in a single program.
test('an operations job is read whole before its first run, in any file order', { skip }, async () => {
  const page = await openPage();
  // What step 3 shows of the files before is marked, so each wait below is
  // met only by what the page drew for the files just loaded.
  const loadAll = async (files) => {
    await markSetup(page);
    await page.locator('#file').setInputFiles(files.map(([name, body]) => program(name, body)));
    await page.locator('#setup .setup-uses:not([data-before])').waitFor({ timeout: 60000 });
  };
  const digest = () => text(page, '#setup .setup-uses summary .muted');
  const offsetFields = () => page.locator('#setup input[data-path^="work_offset."]').evaluateAll((f) => f.map((x) => x.dataset.path));
  for (const files of [[['b.nc', OP_B], ['a.nc', OP_A]], [['a.nc', OP_A], ['b.nc', OP_B]]]) {
    await loadAll(files);
    assert.equal(await text(page, '#filesnote').then((n) => /2 個檔案/.test(n)), true);
    assert.equal(await page.locator('#mode-ops').isChecked(), true);
    assert.equal(await digest(), 'G54 G55 · 2 把刀 · G81');
    assert.deepEqual(await offsetFields(), ['work_offset.0.x', 'work_offset.0.y', 'work_offset.0.z',
      'work_offset.1.x', 'work_offset.1.y', 'work_offset.1.z']);
    assert.equal(await estimates(page), '');
  }
  // A single A-axis program is offered the machines that have an A axis;
  // so is a job whose third operation alone has it.
  await loadAll([['c.nc', OP_C]]);
  await page.locator('#setup .setup-fit:not([data-before])').waitFor({ timeout: 60000 });
  const single = await fitIds(page);
  assert.ok(single.length > 0);
  assert.match(await text(page, '#setup .setup-fit'), /這支程式用到 A/);
  await loadAll([['a.nc', OP_A], ['b.nc', OP_B], ['c.nc', OP_C]]);
  await page.locator('#setup .setup-fit:not([data-before])').waitFor({ timeout: 60000 });
  assert.equal(await digest(), 'G54 G55 · 2 把刀 · G81');
  assert.deepEqual(await fitIds(page), single);
  assert.equal(await value(page, 'machineaxes'), '3');
  assert.equal(await estimates(page), '');
  await tabs.done(page);
});

// The search field's placeholder is read whole beside the 3-D view of a
// 1280 px window, in each language.
test('the source search placeholder is not cut at 1280 px', { skip }, async () => {
  for (const prefix of ['', 'en/', 'ja/']) {
    const page = await tabs.open(JSON.stringify([false, false, true]), () => newTab({ view: true }));
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.equal((await page.goto(`${env.server.origin}/${prefix}index.html`)).status(), 200);
    if (await page.locator('#qs-enter-btn').isVisible()) await page.locator('#qs-enter-btn').click();
    await page.locator('#loadmachine:not([disabled])').waitFor({ timeout: 60000 });
    await load(page, 'one.nc', G54_ONLY);
    await estimate(page);
    await page.locator('#ncfind').waitFor();
    const m = await page.locator('#ncfind').evaluate((i) => {
      const cs = getComputedStyle(i);
      const c = document.createElement('canvas').getContext('2d');
      c.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      return { need: c.measureText(i.placeholder).width, have: i.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight) };
    });
    assert.ok(m.need <= m.have, `${prefix || 'zh'}: ${JSON.stringify(m)}`);
    await tabs.done(page);
  }
});

test('no page broke the policy', { skip }, () => {
  assert.deepEqual(env.browser.problems, []);
});

// The machine file in force and a program with two work offsets and two tool
// lengths it lacks; the tool change from step 4.
const TWO_OFFSETS = 'T1 M6\nG54 G0 X0 Y0\nG43 H1 Z50.\nT2 M6\nG55 G0 X10. Y10.\nG43 H2 Z50.\nM30\n';
const CLI = process.env.TARN_CLI;

test('downloads keep the file in force: byte for byte with nothing typed, every base line with entries', { skip }, async () => {
  const blank = readFileSync(join(site, 'machine-template.toml'), 'utf8');
  const page = await openPage();
  await loadMachine(page, 'machine.toml', blank);
  await page.locator('#clearmachine').waitFor();
  await load(page, 'two.nc', TWO_OFFSETS);
  // While the offsets and lengths are unknown, the travel is not judged.
  await page.locator('#setup-fit-waiting').waitFor();
  assert.equal(await page.locator('#setup .setup-fit').count(), 0);

  const downloadText = async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#setupdl').click()]);
    return { name: download.suggestedFilename(), text: readFileSync(await download.path(), 'utf8'), path: await download.path() };
  };
  const first = await downloadText();
  assert.equal(first.name, 'my-machine.toml');
  assert.equal(first.text, blank);

  // A decimal comma stops the run and names its field.
  await page.locator('details.setup-group[data-group="tool-length"]').evaluate((d) => { d.open = true; });
  await page.locator('details.setup-group[data-group="work-offset"]').evaluate((d) => { d.open = true; });
  await page.locator('#setup-tool_length-1-length').fill('95,2');
  await eventually(() => page.locator('#setup-tool_length-1-length').getAttribute('aria-invalid'), 'true');
  await page.locator('#run').click();
  await page.waitForFunction(() => /「H2」填的「95,2」不是數字/.test(document.getElementById('setupstatus')?.textContent ?? ''));
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'setup-tool_length-1-length');

  for (const [path, v] of [['work_offset-0-x', '-300'], ['work_offset-0-y', '-200'], ['work_offset-0-z', '-400'],
    ['work_offset-1-x', '-100'], ['work_offset-1-y', '-200'], ['work_offset-1-z', '-400'],
    ['tool_length-0-length', '120'], ['tool_length-1-length', '95.2']]) {
    await page.locator(`#setup-${path}`).fill(v);
  }
  await estimate(page);
  await page.locator('#setup-tune-tool_change').waitFor({ timeout: 60000 });
  await page.locator('#setup-tune-tool_change').fill('6.25');
  await estimate(page);
  // Paper gets the run's text report and no toolbar; the screen shows neither change.
  assert.equal(await page.locator('#printreport').isVisible(), false);
  assert.match(await page.locator('#printreport').textContent(), /\S/);
  await page.emulateMedia({ media: 'print' });
  assert.equal(await page.locator('#printreport').isVisible(), true);
  assert.equal(await page.locator('.app-toolbar').isVisible(), false);
  await page.emulateMedia({ media: 'screen' });
  const second = await downloadText();
  const base = blank.split('\n');
  const out = second.text.split('\n');
  // One block on top names the typed paths; nothing claims the editor or T0.
  assert.equal(out[0], '# 以下欄位是在工時估算頁面填入的（來源等級 user_entered）：');
  assert.doesNotMatch(second.text, /建立頁面|（T0）。/);
  assert.equal(out.filter((l) => l === out[0]).length, 1);
  for (const p of ['non_cutting.tool_change', 'tool_length', 'work_offset']) assert.ok(out.includes(`#   ${p}`), p);
  // Every base line, in order, the tool change value aside, its comment kept.
  const toolLine = base.find((l) => /^tool_change\s*=/.test(l));
  let at = 0;
  for (const line of base) {
    const want = line === toolLine ? line.replace(/=\s*\S+/, (m) => m.replace(/\S+$/, '6.25')) : line;
    const found = out.indexOf(want, at);
    assert.ok(found >= at, `base line missing or out of order: ${want}`);
    at = found + 1;
  }
  assert.match(out.find((l) => /^tool_change\s*=/.test(l)), /^tool_change\s*=\s*6\.25\s+#/);
  // The new records come after the last real record, not after the commented-out examples.
  const firstOffset = out.indexOf('[[work_offset]]');
  const lastExample = out.findLastIndex((l) => /^#\s*\[\[/.test(l));
  assert.ok(firstOffset > 0 && firstOffset < lastExample, `${firstOffset} < ${lastExample}`);
  // The real console program reads both downloads.
  if (CLI) {
    const { execFileSync } = await import('node:child_process');
    for (const f of [first, second]) execFileSync(CLI, ['machine', f.path], { stdio: 'pipe' });
  }
  await tabs.done(page);
});

// A sample card opened after step-4 work runs what the page shows: the
// entry typed (listed as applied by the next run) or applied before goes
// into the card's run, whose row names the value and where it comes from;
// with no entry, the machine in force alone. Each total is the console's for
// the same sample and the machine file the page offers for download.
test('a sample card runs with the entries in sight, its rows name them, and its total is the console\'s', { skip: skip || (!CLI && 'no console program') }, async () => {
  const { execFileSync } = await import('node:child_process');
  const template = readFileSync(join(site, 'machine-template.toml'), 'utf8');
  const vmc = template.replace(/^tool_change\s*=\s*[\d.]+/m, 'tool_change = 2.2');
  const cards = [['蓋板・六支刀', '01-cover-plate.nc'], ['固定循環・78 孔', '02-canned-cycles.nc']];
  const totalLine = (report) => report.split('\n').find((l) => l.startsWith('預估總工時')) ?? `no total in: ${report.slice(0, 200)}`;
  const wrong = [];
  const cases = cards.flatMap(([label, file]) => ['template', 'file'].flatMap((base) =>
    ['none', 'typed', 'applied'].map((entry) => ({ label, file, base, entry }))));
  for (const { label, file, base, entry } of cases) {
    const where = `${file}, ${base}, ${entry === 'none' ? 'no entry' : `an entry ${entry}`}`;
    const page = await openPage();
    const tool = page.locator('#setup-tune-tool_change');
    if (base === 'file') {
      await loadMachine(page, 'my-vmc.toml', vmc);
      await page.locator('#machinename', { hasText: 'my-vmc.toml' }).waitFor();
    }
    await load(page, 'one.nc', TOOL_CHANGES);
    await estimate(page);
    await tool.waitFor({ timeout: 60000 });
    if (entry !== 'none') await tool.fill('5');
    if (entry === 'applied') {
      await estimate(page);
      await page.locator('.setup-tune p', { hasText: '目前 5 秒（你填的）' }).first().waitFor({ timeout: 60000 });
    }
    await page.evaluate(() => { document.getElementById('runstatus').textContent = ''; });
    await page.locator('#tb-quickstart').click();
    await page.locator('.qs-sample-card', { hasText: label }).click();
    await page.locator('#hint', { hasText: file }).waitFor({ timeout: 60000 });
    await page.locator('#runstatus:not(:empty)').waitFor({ timeout: 60000 });
    // The ranked rows come with the card's run (the batch's scan draws none).
    await page.locator('.setup-tune #setup-tune-tool_change').waitFor({ state: 'attached', timeout: 60000 });
    const row = await page.locator('.setup-tune', { has: tool }).locator('p').first().textContent();
    const want = entry !== 'none' ? /目前 5 秒（你填的）/ : base === 'file' ? /目前 2\.2 秒（你的設定檔）/ : /目前 [\d.]+ 秒（範本假設）/;
    if (!want.test(row)) wrong.push(`${where}: the card's row: ${row}`);
    // The machine the page says is in force, as a file the console reads.
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#setupdl').click()]);
    const machine = await download.path();
    const toolChange = readFileSync(machine, 'utf8').match(/^tool_change\s*=\s*([\d.]+)/m)?.[1];
    const wantTool = row.match(/目前 ([\d.]+) 秒/)?.[1];
    if (!(Number(toolChange) === Number(wantTool))) wrong.push(`${where}: the machine in force has tool_change ${toolChange}`);
    const cli = execFileSync(CLI, ['estimate', join(site, 'samples', file), '--machine', machine], { encoding: 'utf8' });
    const shown = totalLine(await page.locator('#printreport').textContent());
    if (shown !== totalLine(cli)) wrong.push(`${where}: the page's ${shown}, the console's ${totalLine(cli)}`);
    await tabs.done(page);
  }
  assert.deepEqual(wrong, []);
});
