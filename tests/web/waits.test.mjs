// Page checks wait for what they read: a sweep of every page-check file for
// a read that follows an action (click, key, typed text, selection, toggle,
// drop, resize) with no wait in between (lib/unwaited-reads.mjs), and for a
// wait right after an action for a state that already held before it (it
// passes before the action's handlers have run, so it cannot fail; a wait
// for an element to show counts as having seen it visible, and a state never
// read before proves no effect right after a script the test ran in the
// page, which may have set it); the
// same sweep over the desktop window's checks (C++), and the sweeps' own
// cases.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { test } from 'node:test';
import {
  actingHelpers, foregoneWaits, readingHelpers, unwaitedReads, unwaitedWindowReads, waitingHelpers, windowHelpers,
} from './lib/unwaited-reads.mjs';
import { eventually } from './lib/eventually.mjs';

const here = new URL('./', import.meta.url);
const read = (name) => readFileSync(new URL(name, here), 'utf8');

// What the helpers of lib/ do, as the page checks use them.
function libraryHelpers() {
  let waits = new Set();
  let reads = new Set();
  let acts = new Set();
  for (const name of readdirSync(new URL('lib/', here))) {
    if (!/\.m?js$/.test(name) || name === 'unwaited-reads.mjs') continue;
    const source = read(`lib/${name}`);
    waits = waitingHelpers(source, waits);
    reads = readingHelpers(source, reads);
    acts = actingHelpers(source, acts);
  }
  return [waits, reads, acts];
}

test('no page check reads a state at once after it acts', () => {
  const files = readdirSync(here).filter((name) => /browser.*\.test\.mjs$/.test(name));
  assert.ok(files.length >= 10, files.join(' '));
  const [waits, reads, acts] = libraryHelpers();
  const found = files.flatMap((name) => unwaitedReads(read(name), waits, reads, acts)
    .map((f) => `${name}:${f.line} reads after the action on line ${f.after} without waiting: ${f.read.trim()}`));
  assert.deepEqual(found, []);
});

const lines = (...l) => l.join('\n');
const CASES = [
  ['the toggle handler not waited for', lines(
    "test('g54', async () => {",
    "  await group.locator('summary').focus();",
    "  await page.keyboard.press('Enter');",
    "  await eventually(() => group.evaluate((d) => d.open), true);",
    "  assert.equal(await text(page, '#step3state'), '3 格要填');",
    '});'), [5]],
  ['every read after the action, not only the first', lines(
    "  await page.keyboard.press('Enter');",
    "  assert.equal(await group.evaluate((d) => d.open), true);",
    "  assert.equal(await text(page, '#step3state'), '3 格要填');"), [2, 3]],
  ['each read after the action waits', lines(
    "test('g54', async () => {",
    "  await page.keyboard.press('Enter');",
    "  await eventually(() => group.evaluate((d) => d.open), true);",
    "  await eventually(() => text(page, '#step3state'), '3 格要填');",
    '});'), []],
  ['a wait for the end of the action', lines(
    "  await page.locator('#run').click();",
    "  await page.locator('#runstatus:not(:empty)').waitFor();",
    "  assert.equal(await text(page, 'runstatus'), '完成');"), []],
  ['a helper that waits', lines(
    'const run = async (page) => {',
    "  await page.locator('#run').click();",
    "  await page.waitForFunction(() => globalThis.done);",
    '};',
    "test('x', async () => {",
    "  await page.locator('#file').setInputFiles([one]);",
    '  await run(page);',
    "  assert.equal(await page.locator('#total').textContent(), '1 分');",
    '});'), []],
  ['a read through a helper, over several lines', lines(
    "const value = (page, id) => page.locator(`#${id}`).inputValue();",
    "test('x', async () => {",
    "  await page.locator('#machineaxes').selectOption('4');",
    '  assert.deepEqual(',
    "    await value(page, 'machineaxes'),",
    "    '4');",
    '});'), [4]],
  ['a resize, then a call into the page', lines(
    '  await page.setViewportSize({ width: 400, height: 800 });',
    '  const m = await page.evaluate(() => document.body.scrollWidth);'), [2]],
  ['a drop dispatched in the page, then a read', lines(
    "  await page.locator('#drop').dispatchEvent('drop', { dataTransfer });",
    "  const hint = await text(page, 'hint');"), [2]],
  ['a read marked as settled at once, with its reason', lines(
    "  await page.locator('#f-x').fill('12');",
    '  // at once: fill sets the value before it returns.',
    "  assert.equal(await page.locator('#f-x').inputValue(), '12');"), []],
  ['words in strings and comments are no actions', lines(
    "  const note = 'press .click() to go on';",
    '  // page.keyboard.press(\'Enter\') is what a user does',
    "  assert.equal(await text(page, 'hint'), note);"), []],
  ['a loop that asks the page until it answers', lines(
    "  await page.keyboard.press('Tab');",
    "  for (let i = 0; i < 60 && !(await page.evaluate(() => document.activeElement?.id === 'x')); ++i) await page.keyboard.press('Tab');",
    "  assert.equal(await page.evaluate(() => document.activeElement.id), 'x');"), []],
];

test('the sweep: reads that follow an action without a wait, and the waits it knows', () => {
  for (const [what, source, want] of CASES) {
    assert.deepEqual(unwaitedReads(source).map((f) => f.line), want, what);
  }
});

test('no page check waits right after an action for a state that held before it', () => {
  const files = readdirSync(here).filter((name) => /browser.*\.test\.mjs$/.test(name));
  const [waits, , acts] = libraryHelpers();
  const found = files.flatMap((name) => foregoneWaits(read(name), waits, acts)
    .map((f) => `${name}:${f.line} waits after the action on line ${f.after} for a state that held before it: ${f.read.trim()}`));
  assert.deepEqual(found, []);
});

const FOREGONE_CASES = [
  ['a state asserted before the key, waited for first after it', lines(
    "test('x', async () => {",
    "  assert.match(await brk.getAttribute('class'), /\\bbrk\\b/);",
    "  await page.keyboard.press('Control+b');",
    "  await eventually(() => brk.getAttribute('class'), /\\bbrk\\b/);",
    "  await eventually(() => page.evaluate(() => document.body.classList.contains('sidebar-collapsed')), true);",
    '});'), [4]],
  ['the same after an earlier wait for the same state, and every one before the effect', lines(
    "  await eventually(() => text(page, '#note'), 'big.nc');",
    "  await eventually(() => focused(), 'apply');",
    "  await page.locator('#all').click();",
    "  await eventually(() => text(page, '#note'), 'big.nc');",
    "  await eventually(async () => focused(), 'apply');",
    "  await eventually(() => text(page, '#ncl8'), '1 G1 X9');"), [4, 5]],
  ['a value read and kept before the action, waited for after it', lines(
    "  const before = await page.locator('#machine').inputValue();",
    "  await page.locator('#card').click();",
    "  await eventually(() => page.locator('#machine').inputValue(), before);",
    "  await eventually(() => text(page, 'hint'), 'busy');"), [3]],
  ['through a helper that acts, over several lines', lines(
    'const press = async (id) => {',
    '  await page.locator(`#${id}`).focus();',
    "  await page.keyboard.press('Enter');",
    '};',
    "test('x', async () => {",
    "  await eventually(() => text(page, '#status'), 'err');",
    "  await press('apply');",
    '  await eventually(',
    "    () => text(page, '#status'),",
    "    'err');",
    '});'), [8]],
  ['a wait for an element to show, then the same element waited for as visible after the action', lines(
    "  await page.locator('#worknote', { hasText: 'E-19' }).waitFor();",
    "  await page.locator('#machineclass').selectOption('large');",
    "  await eventually(() => page.locator('#worknote').isVisible(), true);"), [3]],
  ['the same after the change is seen', lines(
    "  await page.locator('#worknote', { hasText: 'E-19' }).waitFor();",
    "  const machine = await page.locator('#sb-machine').textContent();",
    "  await page.locator('#machineclass').selectOption('large');",
    "  await eventually(() => page.locator('#sb-machine').textContent(), (shown) => shown !== machine);",
    "  await eventually(() => page.locator('#worknote').isVisible(), true);"), []],
  ['a wait for another state of the element is no visibility', lines(
    "  await page.locator('#worknote').waitFor({ state: 'hidden' });",
    "  await page.locator('#run').click();",
    "  await eventually(() => page.locator('#worknote').isVisible(), true);"), []],
  ['a failure driven by a script: a state it set, then a state that stays, waited for after the action', lines(
    "test('the failure note and status last until the next run', async () => {",
    '  await startRun(page);',
    "  await page.evaluate(() => globalThis.__fail('E-19'));",
    "  await page.locator('#worknote', { hasText: 'E-19' }).waitFor();",
    '  // A class change is no new outcome: the failure stays in sight.',
    "  await page.locator('#machineclass').selectOption('large');",
    "  await eventually(() => page.locator('#sb-status').textContent(), 'Estimate failed');",
    "  await eventually(() => page.locator('#worknote').isVisible(), true);",
    '});'), [8]],
  ['the same once the change the action makes is seen', lines(
    "test('the failure note and status last until the next run', async () => {",
    '  await startRun(page);',
    "  await page.evaluate(() => globalThis.__fail('E-19'));",
    "  await page.locator('#worknote', { hasText: 'E-19' }).waitFor();",
    "  const machine = await page.locator('#sb-machine').textContent();",
    "  await page.locator('#machineclass').selectOption('large');",
    "  await eventually(() => page.locator('#sb-machine').textContent(), (shown) => shown !== machine);",
    "  await eventually(() => page.locator('#sb-status').textContent(), 'Estimate failed');",
    "  await eventually(() => page.locator('#worknote').isVisible(), true);",
    '});'), []],
  ['a count kept before the action, waited for one more', lines(
    "  await page.evaluate(() => globalThis.__fail('E-19'));",
    "  await eventually(() => text(page, '#note'), 'big.nc');",
    "  const templates = (await calls(page, 'setTemplate')).length;",
    "  await page.locator('#machineclass').selectOption('large');",
    "  await eventually(async () => (await calls(page, 'setTemplate')).length, templates + 1);",
    "  await eventually(() => text(page, '#note'), 'big.nc');"), []],
  ['a state never read before is the effect of an action after the first one since the script', lines(
    "  await page.evaluate((x) => globalThis.__answer(x), 61);",
    "  await page.locator('#tab1').click();",
    "  await eventually(() => text(page, '#note'), 'big.nc');",
    "  await page.locator('#tab2').click();",
    "  await eventually(() => text(page, '#ncl8'), '1 G1 X9');",
    "  await eventually(() => text(page, '#note'), 'big.nc');"), []],
  ['the state that stays, read after the effect is seen', lines(
    "  assert.match(await brk.getAttribute('class'), /\\bbrk\\b/);",
    "  await page.keyboard.press('Control+b');",
    "  await eventually(() => page.evaluate(() => document.body.classList.contains('sidebar-collapsed')), true);",
    "  await eventually(() => brk.getAttribute('class'), /\\bbrk\\b/);"), []],
  ['a wait for the effect in between', lines(
    "  await eventually(() => text(page, '#note'), 'big.nc');",
    "  await page.locator('#all').click();",
    "  await page.locator('#ncl8').waitFor();",
    "  await eventually(() => text(page, '#note'), 'big.nc');"), []],
  ['a state that the action changes', lines(
    "  await eventually(() => text(page, '#note'), 'big.nc');",
    "  await page.locator('#tail').click();",
    "  await eventually(() => text(page, '#note'), 'tail.nc');"), []],
  ['another read, or the same read with another state', lines(
    "  assert.equal(await page.locator('#a').count(), 1);",
    "  assert.equal(await page.locator('#b').count(), 1);",
    "  await page.mouse.click(3, 4);",
    "  await eventually(() => page.locator('#a').count(), 2);",
    "  await eventually(() => page.locator('#c').count(), 1);"), []],
  ['a script in the page that changes the state in between', lines(
    "  await eventually(() => page.evaluate(() => globalThis.picks.length), 1);",
    '  const picks = await page.evaluate(() => globalThis.picks.splice(0));',
    '  await page.mouse.click(3, 4);',
    '  await eventually(() => page.evaluate(() => globalThis.picks.length), 1);'), []],
  ['a new test knows nothing', lines(
    "test('a', async () => {",
    "  assert.equal(await text(page, 'hint'), 'busy');",
    '});',
    "test('b', async () => {",
    "  await page.locator('#run').click();",
    "  await eventually(() => text(page, 'hint'), 'busy');",
    '});'), []],
];

test('the sweep: waits right after an action for a state that held before it', () => {
  for (const [what, source, want] of FOREGONE_CASES) {
    assert.deepEqual(foregoneWaits(source).map((f) => f.line), want, what);
  }
});

test('eventually answers once the page says it, and fails as the assert would', async () => {
  let n = 0;
  assert.equal(await eventually(async () => ++n, 3), 3);
  assert.equal(await eventually(async () => 'ab', /b$/), 'ab');
  assert.deepEqual(await eventually(async () => ({ a: [1] }), { a: [1] }), { a: [1] });
  await assert.rejects(eventually(async () => '3 格要填', '要填的都填了', { timeout: 30 }), { name: 'AssertionError' });
  await assert.rejects(eventually(async () => 1, (v) => v > 1, { timeout: 30, message: 'never above 1' }), /never above 1/);
});

// The desktop window's checks: every C++ source beside them.
const windowDir = new URL('../../apps/desktop-shell/tests/', here);
const windowSource = (name) => readFileSync(new URL(name, windowDir), 'utf8');

test('no window check reads a state at once after it acts', () => {
  const files = readdirSync(windowDir).filter((name) => name.endsWith('.cpp'));
  assert.ok(files.includes('window_test.cpp'), files.join(' '));
  const found = files.flatMap((name) => unwaitedWindowReads(windowSource(name))
    .map((f) => `${name}:${f.line} reads after the action on line ${f.after} without waiting: ${f.read}`));
  assert.deepEqual(found, []);
});

const WINDOW_CASES = [
  ['a script read at once after a click', lines(
    'TEST_F(WindowTest, Run) {',
    '    click_element(view(), "run");',
    `    EXPECT_EQ(js_json(view(), "return document.getElementById('sb-status').textContent;"), "計算中…");`,
    '}'), [3]],
  ['a pause is no wait, and every read after the action counts', lines(
    '    window_->dispatch_drop(uri_list);',
    '    pump_for(0.5);',
    '    const Json shown = js_json(view(), R"(',
    "        return document.getElementById('hint').textContent;",
    '    )");',
    '    EXPECT_EQ(shown, "part.nc");'), [3, 6]],
  ['a state of the window after an action', lines(
    '    webkit_web_view_terminate_web_process(view());',
    '    EXPECT_EQ(loads.count, 1);'), [2]],
  ['a script that acts, then a read', lines(
    `    js(view(), "document.getElementById('run').click(); return true;");`,
    `    const Json total = js_json(view(), "return document.getElementById('v-engine').textContent;");`), [2]],
  ['a script that acts and answers what the page shows at once', lines(
    `    const Json r = js_json(view(), "document.getElementById('run').click(); return document.getElementById('v-engine').textContent;");`,
    `    js(view(), "document.getElementById('mode-ops').click(); return true;");`), [1]],
  ['a command sent and not awaited, then a read', lines(
    "    js_json(view(), \"window.__TARN_SHELL__.invoke('estimate', {}).then(() => {}); return true;\");",
    '    EXPECT_EQ(g_gate.held(), 1);'), [2]],
  ['a wait for the state on the loop', lines(
    '    gtk_window_resize(gtk, 960, 600);',
    '    ASSERT_TRUE(pump_until([&] { return js(view(), "return innerWidth;") == "960"; }));',
    '    EXPECT_EQ(js_json(view(), "return innerHeight;"), 600);'), []],
  ['a script that asks the page until a deadline', lines(
    '    window_->dispatch_drop(uri_list);',
    '    const Json shown = js_json(view(), R"(',
    "        for (const end = Date.now() + 90000; $('hint').textContent === '' && Date.now() < end;)",
    '          await new Promise((r) => setTimeout(r, 25));',
    "        return $('hint').textContent;",
    '    )");',
    '    EXPECT_EQ(shown, "part.nc");'), []],
  ['a helper of the file that waits, and a lambda that does', lines(
    'bool settled(WebKitWebView* view) {',
    '    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(9);',
    '    return js(view, "return 1;") == "1" || std::chrono::steady_clock::now() > end;',
    '}',
    'TEST_F(WindowTest, Helpers) {',
    '    const auto shown = [&](const std::string& id) {',
    '        return js_json(view(), "for (const end = Date.now() + 900; !done() && Date.now() < end;) await tick(); return " + id + ";");',
    '    };',
    '    click_element(view(), "run");',
    '    ASSERT_TRUE(settled(view()));',
    '    click_element(view(), "mode-ops");',
    '    EXPECT_EQ(shown("total"), "1 分");',
    '}'), []],
  ["a command's own awaited answer", lines(
    '    g_gate.open();',
    `    const Json init = js_json(view(), "return await window.__TARN_SHELL__.invoke('init', {});");`,
    '    EXPECT_EQ(init["version"], "0.3.1");'), []],
  ['a read marked as settled at once, with its reason', lines(
    '    window_->dispatch_drop("file:///tmp/late.nc\\n");',
    '    // at once: with no listener the shell sends the page nothing.',
    '    EXPECT_EQ(js_json(view(), "return window.drops.length;"), 0);'), []],
  ['words in strings and comments are no actions', lines(
    '    // click_element(view(), "run") is what a user does',
    '    const std::string note = "dispatch_drop( and .click() are words here";',
    '    EXPECT_EQ(js_json(view(), "return 1;"), 1);'), []],
  ['a test begins with nothing done', lines(
    '    click_element(view(), "run");',
    '}',
    '',
    'TEST_F(WindowTest, Next) {',
    '    EXPECT_EQ(js_json(view(), "return document.title;"), "Tarnwick");',
    '}'), []],
];

test('the window sweep: reads that follow an action without a wait, and the waits it knows', () => {
  // The cases use the window checks' own helpers (pump_until, load, ...).
  const known = windowHelpers(windowSource('window_test.cpp'));
  for (const [what, source, want] of WINDOW_CASES) {
    assert.deepEqual(unwaitedWindowReads(source, known).map((f) => f.line), want, what);
  }
});
