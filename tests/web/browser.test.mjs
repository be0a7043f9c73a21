// Browser checks of the shared style sheet, the icon and the harness itself,
// all in one browser. The staged site tree is the first argument (or
// TARN_SITE_DIR); fixture pages are served under the policy of a real page.
//
// usage: node --test tests/web/browser.test.mjs   (TARN_SITE_DIR=<staged site>)

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accessibilityProblems, compareStructure, openBrowser } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.TARN_SITE_DIR || join(here, '..', '..', 'web');
const fixtures = join(here, 'fixtures');
const scratch = mkdtempSync(join(tmpdir(), 'tarn-web-fixtures-'));

// The icon with its embedded style taken out, as a renderer that ignores it sees it.
const plainIcon = join(scratch, 'icon-plain.svg');
writeFileSync(plainIcon, readFileSync(join(site, 'icon.svg'), 'utf8').replace(/<style>[\s\S]*?<\/style>/, ''));

let server;
let browser;
before(async () => {
  server = await startServer(site, {
    extra: {
      '/_fixture/theme': { file: join(fixtures, 'theme.html'), as: '/codes' },
      '/_fixture/fixture.css': { file: join(fixtures, 'fixture.css'), as: '/style.css' },
      '/_fixture/icon-plain.svg': { file: plainIcon, as: '/icon.svg' },
      '/_fixture/inline-style': { file: join(fixtures, 'inline-style.html'), as: '/codes' },
      '/_fixture/no-policy': { file: join(fixtures, 'plain.html'), as: '/_fixture/no-policy' },
      '/_fixture/config-shape': { file: join(fixtures, 'config-shape.html'), as: '/machine' },
      '/_fixture/config-shape.js': { file: join(fixtures, 'config-shape.js'), as: '/tarn.js' },
    },
  });
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

async function open(path, scheme = 'light') {
  const page = await browser.newPage();
  await page.emulateMedia({ colorScheme: scheme });
  const response = await page.goto(server.origin + path);
  assert.equal(response.status(), 200, path);
  return page;
}

const rootProps = (page, names) => page.evaluate((list) => {
  const s = getComputedStyle(document.documentElement);
  return Object.fromEntries(list.map((n) => [n, s.getPropertyValue(n).trim()]));
}, names);

const SCENE = ['--scene-bg', '--scene-grid', '--scene-frame', '--scene-ink', '--scene-rapid', '--scene-ahead', '--scene-halo'];

test('dark mode switches the theme but not the viewport palette', async () => {
  const light = await open('/_fixture/theme', 'light');
  const dark = await open('/_fixture/theme', 'dark');
  const l = await rootProps(light, ['--bg', '--fg', '--err', '--accent', ...SCENE]);
  const d = await rootProps(dark, ['--bg', '--fg', '--err', '--accent', ...SCENE]);
  assert.deepEqual([l['--bg'], l['--fg'], l['--err'], l['--accent']], ['#fbfbfa', '#1a1a18', '#b4392f', '#1f5f4f']);
  assert.deepEqual([d['--bg'], d['--fg'], d['--err'], d['--accent']], ['#16181a', '#e8e8e4', '#d87269', '#6fd0b4']);
  for (const n of SCENE) assert.equal(d[n], l[n], n);
  assert.equal(l['--scene-bg'], '#23272b');
  assert.equal(await dark.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(22, 24, 26)');
  for (const p of [light, dark]) {
    await browser.collect(p);
    await p.close();
  }
});

test('the hidden attribute beats a class that sets display grid', async () => {
  const page = await open('/_fixture/theme');
  const display = await page.evaluate(() => ['hidden-grid', 'hidden-dock', 'shown-grid']
    .map((id) => getComputedStyle(document.getElementById(id)).display));
  assert.deepEqual(display, ['none', 'none', 'grid']);
  assert.deepEqual(await accessibilityProblems(page), []);
  await browser.collect(page);
  await page.close();
});

test('icon.svg keeps its shape with its style ignored, and takes the dark colours', async () => {
  const light = await open('/_fixture/theme', 'light');
  const dark = await open('/_fixture/theme', 'dark');
  const shot = (page, id) => page.locator(`#${id}`).screenshot();
  const plain = await shot(light, 'icon-plain');
  const styledLight = await shot(light, 'icon');
  const styledDark = await shot(dark, 'icon');
  const newPage = () => browser.newPage();
  assert.deepEqual(await compareStructure(newPage, styledLight, plain, { colours: ['#1f5f4f', '#ffffff'] }), []);
  assert.deepEqual(await compareStructure(newPage, styledLight, styledDark, { colours: ['#6fd0b4', '#16181a'] }), []);
  // The comparison is not blind: a different shape fails it.
  const blank = await light.locator('#shown-grid').screenshot();
  assert.notDeepEqual(await compareStructure(newPage, styledLight, blank), []);
  for (const p of [light, dark]) {
    await browser.collect(p);
    await p.close();
  }
});

test('the guards catch a policy violation and a request off the machine', async () => {
  const before = browser.problems.length;
  const page = await browser.newPage();
  const reported = page.waitForEvent('console');
  await page.goto(server.origin + '/_fixture/inline-style');
  await reported;
  await browser.collect(page);
  await page.close();
  const caught = browser.problems.splice(before);
  assert.ok(caught.some((p) => /style-src/.test(p)), caught.join('\n'));

  const loose = await open('/_fixture/no-policy');
  const n = browser.problems.length;
  await loose.evaluate(() => fetch('http://192.0.2.1/').catch(() => null));
  await loose.close();
  const off = browser.problems.splice(n);
  assert.ok(off.some((p) => p.includes('192.0.2.1')), off.join('\n'));
});

test('the server answers redirects and unknown addresses the way the host does', async () => {
  const page = await browser.newPage();
  const moved = await page.request.get(`${server.origin}/about.html`, { maxRedirects: 0 });
  assert.equal(moved.status(), 301);
  assert.equal(moved.headers().location, '/intro');
  const missing = await page.request.get(`${server.origin}/no-such-page`);
  assert.equal(missing.status(), 404);
  const icon = await page.request.get(`${server.origin}/icon.svg`);
  assert.equal(icon.headers()['x-content-type-options'], 'nosniff');
  assert.equal(icon.headers()['content-security-policy'], undefined);
  await page.close();
});

test('the configuration sketch renders under the machine page policy with its accessible names', async () => {
  const page = await open('/_fixture/config-shape');
  await page.waitForSelector('body[data-ready="1"]');
  const caption = '工件側 A 繞 X 擺、C 繞 Z 轉 · 刀具只平移';
  const sketch = page.getByRole('img', { name: `構型示意圖：${caption}`, exact: true });
  assert.equal(await sketch.count(), 1);
  assert.equal(await page.locator('#shape .cfg-caption').textContent(), caption);
  assert.equal(await page.locator('#shape').isVisible(), true);
  const pivot = page.getByRole('img', { name: '旋轉軸心示意圖：從機械原點到旋轉軸線上一點的向量', exact: true });
  assert.equal(await pivot.count(), 1);
  const box = await sketch.boundingBox();
  assert.ok(box.width > 100 && Math.abs(box.height / box.width - 0.7) < 0.02, JSON.stringify(box));
  // The colours come from the style sheet's classes.
  const fills = await page.evaluate(() => ['cfg-head', 'cfg-tip', 'cfg-arrow']
    .map((c) => getComputedStyle(document.querySelector(`#shape .${c}`)).fill));
  assert.deepEqual(fills, ['rgb(31, 95, 79)', 'rgb(26, 26, 24)', 'none']);
  assert.deepEqual(await accessibilityProblems(page), []);
  await browser.collect(page);
  await page.close();
});

test('no page broke the policy or left the machine', () => {
  assert.deepEqual(browser.problems, []);
});
