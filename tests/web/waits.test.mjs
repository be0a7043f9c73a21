// Page checks wait for what they read: a sweep of every page-check file for
// a read that follows an action (click, key, typed text, selection, toggle,
// drop, resize) with no wait in between (lib/unwaited-reads.mjs), and the
// sweep's own cases.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { test } from 'node:test';
import { actingHelpers, readingHelpers, unwaitedReads, waitingHelpers } from './lib/unwaited-reads.mjs';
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

test('eventually answers once the page says it, and fails as the assert would', async () => {
  let n = 0;
  assert.equal(await eventually(async () => ++n, 3), 3);
  assert.equal(await eventually(async () => 'ab', /b$/), 'ab');
  assert.deepEqual(await eventually(async () => ({ a: [1] }), { a: [1] }), { a: [1] });
  await assert.rejects(eventually(async () => '3 格要填', '要填的都填了', { timeout: 30 }), { name: 'AssertionError' });
  await assert.rejects(eventually(async () => 1, (v) => v > 1, { timeout: 30, message: 'never above 1' }), /never above 1/);
});
